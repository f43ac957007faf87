#include "libraries.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>

#include "platform/core/object_table.h"
#include "platform/core/release_order.h"
#include "regular_files.h"

namespace platform {

namespace {

struct OpenedLibrary {
    void* handle = nullptr;                            // null for a pseudo-library
    void* (*exportOf)(const std::string&) = nullptr;  // a pseudo-library's look-up
    // A library loaded through its descriptor keeps it open while loaded, so that no other library
    // can come to be loaded under the same descriptor name meanwhile.
    int descriptor = -1;
    // Exports looked up before, found or not: the player asks for its decoder on every buffer, and
    // the dynamic linker's look-up costs far more than this. Kept for loaded files only.
    std::map<std::string, void*, std::less<>> exports;
    ~OpenedLibrary() {
        if (handle) dlclose(handle);
        if (descriptor >= 0) ::close(descriptor);
    }
};

NumberedTable<OpenedLibrary> g_libraries;

std::map<std::string, void* (*)(const std::string&)>& PseudoLibraries() {
    static std::map<std::string, void* (*)(const std::string&)> libraries;
    return libraries;
}

// "Gdi32.dll", "GDI32" and "gdi32.dll" name the same library.
std::string PseudoName(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (name.size() > 4 && name.ends_with(".dll")) name.resize(name.size() - 4);
    return name;
}

}  // namespace

bool OpenLibrary(int n, const std::string& path) {
    g_libraries.Free(n);
    auto library = std::make_unique<OpenedLibrary>();
    const auto pseudo = PseudoLibraries().find(PseudoName(path));
    if (pseudo != PseudoLibraries().end()) {
        library->exportOf = pseudo->second;
    } else {
        library->handle = dlopen(ExactFilePath(path).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library->handle) return false;
    }
    g_libraries.Create(n, std::move(library));
    return true;
}

bool OpenPrivateLibrary(int n, const std::string& path) {
    g_libraries.Free(n);
    struct stat info {};
    const int fd = OpenRegularFile(path, info);
    if (fd < 0) return false;
    const bool trusted = info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    void* handle = nullptr;
    if (trusted) {
        // Loading through the descriptor leaves no moment in which the file could be swapped.
        const std::string descriptorPath = "/proc/self/fd/" + std::to_string(fd);
        handle = dlopen(descriptorPath.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle && ::access("/proc/self/fd", F_OK) != 0) {
            // Without /proc: load by name, then make sure the name still holds the file checked.
            const std::string file = ExactFilePath(path);
            handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
            struct stat now {};
            if (handle && (::stat(file.c_str(), &now) != 0 || now.st_dev != info.st_dev || now.st_ino != info.st_ino)) {
                dlclose(handle);
                handle = nullptr;
            }
        }
    }
    if (!handle) {
        ::close(fd);
        return false;
    }
    auto library = std::make_unique<OpenedLibrary>();
    library->handle = handle;
    library->descriptor = fd;
    g_libraries.Create(n, std::move(library));
    return true;
}

bool ProvidePseudoLibrary(const std::string& name, void* (*exportOf)(const std::string& name)) {
    PseudoLibraries()[PseudoName(name)] = exportOf;
    return true;
}

void CloseLibrary(int n) { g_libraries.Free(n); }
bool IsLibrary(int n) { return g_libraries.Get(n) != nullptr; }

void* LibraryFunction(int n, const std::string& name) {
    OpenedLibrary* library = g_libraries.Get(n);
    if (!library) return nullptr;
    // A pseudo-library answers from its own table, which may change; only the linker's answers are kept.
    if (!library->handle) return library->exportOf(name);
    if (const auto known = library->exports.find(name); known != library->exports.end()) return known->second;
    void* address = dlsym(library->handle, name.c_str());
    library->exports.emplace(name, address);
    return address;
}

namespace {

void ReleaseAllLibraries() { g_libraries.FreeAll(); }

// Signed up as the program starts: only a program that links this file can hold what it frees.
[[maybe_unused]] const bool g_releaseSignedUp = ReleaseWith(ReleaseStep::Libraries, ReleaseAllLibraries);

}  // namespace

}  // namespace platform
