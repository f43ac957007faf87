#include "libraries.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>

#include "internal.h"
#include "object_table.h"

namespace platform {

// The exports of the pseudo-library "Gdi32.dll" (fonts.cpp).
void* GdiExport(const std::string& name);

namespace {

struct OpenedLibrary {
    void* handle = nullptr;  // null for the pseudo-library
    ~OpenedLibrary() {
        if (handle) dlclose(handle);
    }
};

NumberedTable<OpenedLibrary> g_libraries;

bool IsGdiName(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name == "gdi32.dll" || name == "gdi32";
}

}  // namespace

bool OpenLibrary(int n, const std::string& path) {
    g_libraries.Free(n);
    auto library = std::make_unique<OpenedLibrary>();
    if (!IsGdiName(path)) {
        // A path without a slash would make dlopen search the system's library path; the program
        // means the file it names, so look at exactly that file.
        std::string file = path.find('/') == std::string::npos ? "./" + path : path;
        library->handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library->handle) return false;
    }
    g_libraries.Create(n, std::move(library));
    return true;
}

void CloseLibrary(int n) { g_libraries.Free(n); }
bool IsLibrary(int n) { return g_libraries.Get(n) != nullptr; }

void* LibraryFunction(int n, const std::string& name) {
    OpenedLibrary* library = g_libraries.Get(n);
    if (!library) return nullptr;
    if (!library->handle) return GdiExport(name);
    return dlsym(library->handle, name.c_str());
}

void ReleaseAllLibraries() { g_libraries.FreeAll(); }

}  // namespace platform
