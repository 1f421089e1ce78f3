/* pe_exports: a tiny Windows DLL whose export table the symbol reader is
 * tested on, when a MinGW compiler is at hand. Two functions are exported;
 * the third is not. */
__declspec(dllexport) int pe_first(void) { return 1; }
__declspec(dllexport) int pe_second(int x) { return x + 1; }
int pe_internal(int x) { return x - 1; }
