/*
 * Makes hostile input as byte strings in memory. RandomBytes output can be passed through
 * WithoutEscapeAndEnd, which brings it into the form RowsOfPlainText can count. The module
 * functions take a complete module of the named format: they read and patch header fields at fixed
 * offsets, so a shorter string breaks their precondition. Patching leaves the length as it was,
 * while cutting follows the header to the first pattern.
 */
#include "hostile_fixtures.h"

#include <algorithm>
#include <random>

namespace torvtest {
namespace {

constexpr char Escape = 27;
constexpr char Substitute = 26;
constexpr int LastRow = 32767;

// The casts matter where char is signed: a byte such as 0x90 would otherwise turn negative and
// spoil the sum. Bytes 0x14 0x01 give 276.
std::size_t Little16(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint8_t>(bytes[at]) | (static_cast<std::uint8_t>(bytes[at + 1]) << 8);
}

std::size_t Little32(const std::string& bytes, std::size_t at) {
    return Little16(bytes, at) | (Little16(bytes, at + 2) << 16);
}

void PutLittle16(std::string& bytes, std::size_t at, int value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

// Where the first pattern's data starts, as the header says.
std::size_t FirstPatternAt(ModuleFormat format, const std::string& module) {
    switch (format) {
    case ModuleFormat::Mod: return 1084;  // title, 31 samples, orders and signature come first
    case ModuleFormat::Xm: return 60 + Little32(module, 60);  // the header size counts from offset 60
    case ModuleFormat::S3m: {
        const std::size_t orders = Little16(module, 0x20), samples = Little16(module, 0x22);
        // The pointer table follows the orders and the two-byte sample entries. An entry of 0x50
        // means offset 1280.
        return Little16(module, 0x60 + orders + samples * 2) * 16;  // paragraphs
    }
    case ModuleFormat::It: {
        const std::size_t orders = Little16(module, 0x20), instruments = Little16(module, 0x22),
                          samples = Little16(module, 0x24);
        return Little32(module, 0xC0 + orders + instruments * 4 + samples * 4);
    }
    }
    return 0;
}

}  // namespace

std::string RandomBytes(std::uint32_t seed, std::size_t size) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    // A size that is no multiple of four drops the high bytes of the last output: size 6 uses two
    // outputs, the second for two bytes.
    for (std::size_t at = 0; at < size; at += 4) {
        const std::uint32_t value = generator();
        for (std::size_t i = 0; i < 4 && at + i < size; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
    }
    return bytes;
}

std::string WithoutEscapeAndEnd(std::string bytes) {
    for (char& byte : bytes)
        if (byte == Escape || byte == Substitute) byte = 'x';
    return bytes;
}

int RowsOfPlainText(const std::string& bytes) {
    long long row = 0;
    int column = 0;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        // Wrapping waits for the next byte, so 80 letters end on row 0 and the 81st moves to row
        // 1. A CR after 80 letters counts twice, once for the wrap and once for itself.
        if (column >= 80) {
            ++row;
            column -= 80;
        }
        if (bytes[at] == '\r') {
            ++row;
            column = 0;
            ++at;  // the LF of a CR LF pair, whatever it is
        } else if (bytes[at] == '\t') {
            column = column - column % 8 + 8;
        } else {
            ++column;
        }
    }
    return static_cast<int>(std::min<long long>(row, LastRow));
}

std::string WithPatternsBeyondTheEnd(ModuleFormat format, std::string module) {
    switch (format) {
    case ModuleFormat::Mod: module[952] = 63; break;  // the first order
    case ModuleFormat::S3m: PutLittle16(module, 0x24, 64); break;
    case ModuleFormat::Xm: PutLittle16(module, 70, 64); break;
    case ModuleFormat::It: PutLittle16(module, 0x26, 64); break;
    }
    return module;
}

std::string CutInsideFirstPattern(ModuleFormat format, const std::string& module) {
    // substr throws when the pattern offset lies past the end, and returns less than 20 pattern
    // bytes when the module ends sooner.
    return module.substr(0, FirstPatternAt(format, module) + 20);
}

}  // namespace torvtest
