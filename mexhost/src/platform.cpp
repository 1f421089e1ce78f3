// platform.cpp: dlopen on POSIX systems, LoadLibrary on Windows.
#include "platform.h"

#include <cstring>

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <dlfcn.h>
#endif

namespace mexhost::platform {

#if defined(_WIN32)

void* open_library(const std::string& path, std::string& error)
{
    HMODULE h = LoadLibraryA(path.c_str());
    if (!h)
        error = "LoadLibrary failed with error " +
                std::to_string(static_cast<unsigned long>(GetLastError()));
    return reinterpret_cast<void*>(h);
}

void* find_symbol(void* handle, const char* name)
{
    FARPROC p = GetProcAddress(static_cast<HMODULE>(handle), name);
    // A function address held as a data pointer; both are one machine word.
    void* address = nullptr;
    static_assert(sizeof p == sizeof address, "code and data pointers differ");
    std::memcpy(&address, &p, sizeof address);
    return address;
}

void close_library(void* handle)
{
    FreeLibrary(static_cast<HMODULE>(handle));
}

#else

void* open_library(const std::string& path, std::string& error)
{
    // A relative name without a slash would be searched on the library
    // path; a MEX file is always named by its path.
    const std::string name =
        path.find('/') == std::string::npos ? "./" + path : path;
    void* h = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* reason = dlerror();
        error = reason ? reason : "dlopen failed";
    }
    return h;
}

void* find_symbol(void* handle, const char* name)
{
    return dlsym(handle, name);
}

void close_library(void* handle)
{
    dlclose(handle);
}

#endif

}  // namespace mexhost::platform
