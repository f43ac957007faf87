// Packs written by the tests: zip and LHA files put together byte by byte, so a test can give an
// entry any name, flag or kind a hostile pack could carry, and packs of every format libarchive
// writes (zip, 7z, tar plain and compressed).
#pragma once

#include <string>
#include <vector>

namespace torvtest {

struct ZipItem {
    std::string name;  // the bytes stored as the name
    std::string data;
    bool utf8Name = false;   // the flag that says the name is UTF-8 (else code page 437)
    bool encrypted = false;  // the flag that says the data is encrypted
    bool symlink = false;    // a Unix symbolic link whose target is `data`
    bool deflated = false;   // compressed (deflate) instead of stored
    long long declaredSize = -1;  // the expanded size the headers claim; -1: the true one
};

// A zip file with these entries in this order and a valid directory.
std::string ZipBytes(const std::vector<ZipItem>& items);

struct PackItem {
    std::string name;
    std::string data;
};

// An LHA pack of level-0 headers with stored (-lh0-) entries, as DOS packers wrote them: the names
// are bytes of no stated character set. No tool on the system writes LHA, so it is put together here.
std::string LhaBytes(const std::vector<PackItem>& items);

// A pack libarchive writes: format "zip", "7zip", "ustar" or "pax"; filter "" (none), "gzip",
// "bzip2", "xz" or "zstd".
std::string LibarchivePack(const std::string& format, const std::string& filter, const std::vector<PackItem>& items);

}  // namespace torvtest
