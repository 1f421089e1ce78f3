// platform.h: the little that differs between systems for the host: loading
// a shared library and finding a symbol in it.
#ifndef MEXHOST_PLATFORM_H
#define MEXHOST_PLATFORM_H

#include <string>

namespace mexhost::platform {

// A handle to the loaded library, or NULL with the system's reason in error.
void* open_library(const std::string& path, std::string& error);
// The address of an exported symbol, or NULL.
void* find_symbol(void* handle, const char* name);
void close_library(void* handle);

}  // namespace mexhost::platform

#endif  // MEXHOST_PLATFORM_H
