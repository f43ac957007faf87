#include "module_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "module_engine.h"

namespace engine {
namespace {

// No tracker module comes near this; a bigger file is not read into memory at all.
constexpr std::uint64_t LargestModule = 256u << 20;

struct FileDescriptor {
    int fd;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// Bounds-checked little-endian reads over the module's bytes.
struct ByteView {
    const std::uint8_t* data;
    std::uint64_t size;

    bool Has(std::uint64_t offset, std::uint64_t count) const { return offset <= size && count <= size - offset; }
    std::uint32_t U8(std::uint64_t at) const { return data[at]; }
    std::uint32_t U16(std::uint64_t at) const { return data[at] | (data[at + 1] << 8); }
    std::uint32_t U32(std::uint64_t at) const { return U16(at) | (U16(at + 2) << 16); }
    bool Matches(std::uint64_t at, const char* text) const {
        const std::size_t length = std::strlen(text);
        return Has(at, length) && std::memcmp(data + at, text, length) == 0;
    }
};

// Channels of a 31-sample MOD by the signature at 1080; 0 for a signature that is not known here.
int ModChannels(const ByteView& bytes) {
    if (!bytes.Has(1080, 4)) return 0;
    const char* tag = reinterpret_cast<const char*>(bytes.data + 1080);
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (!std::memcmp(tag, "M.K.", 4) || !std::memcmp(tag, "M!K!", 4) || !std::memcmp(tag, "M&K!", 4) ||
        !std::memcmp(tag, "FLT4", 4))
        return 4;
    if (!std::memcmp(tag, "FLT8", 4) || !std::memcmp(tag, "CD81", 4) || !std::memcmp(tag, "OKTA", 4) ||
        !std::memcmp(tag, "OCTA", 4))
        return 8;
    if (digit(tag[0]) && !std::memcmp(tag + 1, "CHN", 3)) return tag[0] - '0';
    if (digit(tag[0]) && digit(tag[1]) && tag[2] == 'C' && (tag[3] == 'H' || tag[3] == 'N'))
        return (tag[0] - '0') * 10 + (tag[1] - '0');
    if (!std::memcmp(tag, "TDZ", 3) && digit(tag[3])) return tag[3] - '0';
    return 0;
}

bool ModFits(const ByteView& bytes, int channels) {
    const std::uint32_t songLength = bytes.U8(950);
    if (songLength == 0 || songLength > 128) return true;  // not a layout to judge here
    std::uint32_t patterns = 0;
    for (std::uint32_t i = 0; i < songLength; ++i) patterns = std::max(patterns, bytes.U8(952 + i) + 1);
    return bytes.Has(1084, std::uint64_t{patterns} * 64 * static_cast<std::uint64_t>(channels) * 4);
}

bool S3mFits(const ByteView& bytes) {
    const std::uint64_t orders = bytes.U16(0x20), samples = bytes.U16(0x22), patterns = bytes.U16(0x24);
    const std::uint64_t samplePointers = 0x60 + orders;
    const std::uint64_t patternPointers = samplePointers + samples * 2;
    if (!bytes.Has(0, patternPointers + patterns * 2)) return false;
    for (std::uint64_t i = 0; i < samples; ++i) {
        const std::uint64_t at = std::uint64_t{bytes.U16(samplePointers + i * 2)} * 16;
        if (at != 0 && !bytes.Has(at, 80)) return false;
    }
    for (std::uint64_t i = 0; i < patterns; ++i) {
        const std::uint64_t at = std::uint64_t{bytes.U16(patternPointers + i * 2)} * 16;
        if (at == 0) continue;  // an empty pattern
        if (!bytes.Has(at, 2) || !bytes.Has(at, bytes.U16(at))) return false;
    }
    return true;
}

// Walks the chain of pattern and instrument headers. Only the sample data of the last instrument may
// be cut short; header sizes outside what trackers write are left for libopenmpt to judge.
bool XmFits(const ByteView& bytes) {
    if (!bytes.Has(60, 20)) return false;
    const std::uint32_t patterns = bytes.U16(70), instruments = bytes.U16(72);
    std::uint64_t at = 60 + std::uint64_t{bytes.U32(60)};
    for (std::uint32_t i = 0; i < patterns; ++i) {
        if (!bytes.Has(at, 9)) return false;
        const std::uint64_t headerSize = bytes.U32(at);
        // A header that runs past the end is damage, whatever its size says of the tracker.
        if (!bytes.Has(at, headerSize)) return false;
        if (headerSize < 9 || headerSize > 0x10000) return true;
        at += headerSize + bytes.U16(at + 7);
        if (at > bytes.size) return false;
    }
    for (std::uint32_t i = 0; i < instruments; ++i) {
        if (!bytes.Has(at, 29)) return false;
        const std::uint64_t headerSize = bytes.U32(at);
        const std::uint32_t samples = bytes.U16(at + 27);
        if (headerSize < 29 || headerSize > 0x10000) return true;
        if (samples == 0) {
            at += headerSize;
            if (at > bytes.size) return false;
            continue;
        }
        if (!bytes.Has(at, 33)) return false;
        const std::uint64_t sampleHeaderSize = bytes.U32(at + 29);
        if (sampleHeaderSize < 40 || sampleHeaderSize > 0x10000) return true;
        at += headerSize;
        std::uint64_t sampleData = 0;
        for (std::uint32_t s = 0; s < samples; ++s) {
            if (!bytes.Has(at, sampleHeaderSize)) return false;
            sampleData += bytes.U32(at);
            at += sampleHeaderSize;
        }
        at += sampleData;
        if (at > bytes.size && i + 1 < instruments) return false;
    }
    return true;
}

bool ItFits(const ByteView& bytes) {
    const std::uint64_t orders = bytes.U16(0x20), instruments = bytes.U16(0x22), samples = bytes.U16(0x24),
                        patterns = bytes.U16(0x26);
    const bool newInstruments = bytes.U16(0x2A) >= 0x200;
    const std::uint64_t instrumentOffsets = 0xC0 + orders;
    const std::uint64_t sampleOffsets = instrumentOffsets + instruments * 4;
    const std::uint64_t patternOffsets = sampleOffsets + samples * 4;
    if (!bytes.Has(0, patternOffsets + patterns * 4)) return false;
    for (std::uint64_t i = 0; i < instruments; ++i) {
        const std::uint64_t at = bytes.U32(instrumentOffsets + i * 4);
        if (at != 0 && !bytes.Has(at, newInstruments ? 554 : 4)) return false;
    }
    for (std::uint64_t i = 0; i < samples; ++i) {
        const std::uint64_t at = bytes.U32(sampleOffsets + i * 4);
        if (at != 0 && !bytes.Has(at, 80)) return false;
    }
    for (std::uint64_t i = 0; i < patterns; ++i) {
        const std::uint64_t at = bytes.U32(patternOffsets + i * 4);
        if (at == 0) continue;  // an empty pattern
        if (!bytes.Has(at, 8) || !bytes.Has(at + 8, bytes.U16(at))) return false;
    }
    return true;
}

}  // namespace

int ReadModuleFile(const char* path, std::uint64_t offset, std::uint64_t length, std::vector<std::uint8_t>& bytes) {
    if (!path) return EngineErrorFileOpen;
    FileDescriptor file{::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK)};  // a FIFO must not block
    struct stat info {};
    if (file.fd < 0 || ::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) return EngineErrorFileOpen;
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (offset > size) return EngineErrorParameter;
    if (length == 0) length = size - offset;
    if (length > size - offset) return EngineErrorParameter;
    if (length > LargestModule) return EngineErrorFormat;
    bytes.resize(static_cast<std::size_t>(length));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::pread(file.fd, bytes.data() + done, bytes.size() - done,
                                    static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return EngineErrorFileOpen;  // the file shrank or cannot be read
        done += static_cast<std::size_t>(got);
    }
    return EngineOk;
}

bool DeclaredStructureFits(const std::uint8_t* data, std::size_t size) {
    const ByteView bytes{data, size};
    if (bytes.Matches(0, "IMPM")) return bytes.Has(0, 0xC0) && ItFits(bytes);
    if (bytes.Matches(0, "Extended Module: ")) {
        if (!bytes.Has(0, 60)) return false;
        return bytes.U16(58) != 0x0104 || XmFits(bytes);  // older layouts are libopenmpt's to judge
    }
    if (bytes.Matches(0x2C, "SCRM") && bytes.U8(0x1D) == 16) return bytes.Has(0, 0x60) && S3mFits(bytes);
    if (const int channels = ModChannels(bytes); channels > 0) return ModFits(bytes, channels);
    return true;
}

}  // namespace engine
