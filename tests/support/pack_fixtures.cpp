/*
 * Builds archive files in memory and returns their bytes as strings. The LHA and zip writers
 * append each header field by hand through Put16 and Put32, which fix the byte order to
 * little-endian whatever the machine. The zip writer fills two strings in step, local entries and
 * central directory, and joins them at the end. The third writer leaves the format to libarchive
 * and reports errors as exceptions.
 */
#include "pack_fixtures.h"

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <cstdint>
#include <stdexcept>

namespace torvtest {
namespace {

void Put16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}
// Low half first: 0x5A2E0000 becomes the bytes 00 00 2E 5A.
void Put32(std::string& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

}  // namespace

std::string LhaBytes(const std::vector<PackItem>& items) {
    // CRC-16 with the polynomial 0xA001, as LHA checks each entry's data.
    auto crc16 = [](const std::string& data) {
        std::uint16_t crc = 0;
        for (unsigned char byte : data) {
            crc ^= byte;
            for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
        }
        return crc;
    };
    std::string pack;
    for (const PackItem& item : items) {
        // This string starts at the method id. The two bytes before it, header size and checksum,
        // depend on its finished content and are therefore written afterwards.
        std::string header = "-lh0-";
        Put32(header, static_cast<std::uint32_t>(item.data.size()));  // packed size
        Put32(header, static_cast<std::uint32_t>(item.data.size()));  // original size
        Put32(header, 0x5A2E0000u);                                    // DOS time and date: 2025-01-14
        header += '\x20';                                              // attribute: archive
        header += '\0';                                                // header level 0
        header += static_cast<char>(item.name.size());
        header += item.name;
        // The CRC covers the data alone, while the sum below covers the header bytes, this CRC
        // included.
        Put16(header, crc16(item.data));
        std::uint8_t sum = 0;
        for (unsigned char byte : header) sum = static_cast<std::uint8_t>(sum + byte);
        // The size counts from the method id through the CRC: 22 bytes plus the name, so a 5-byte
        // name gives 27. It is one byte wide, which limits a name to 233 bytes.
        pack += static_cast<char>(header.size());
        pack += static_cast<char>(sum);
        pack += header + item.data;
    }
    return pack + '\0';  // the end of the pack
}

std::string ZipBytes(const std::vector<ZipItem>& items) {
    std::string out;
    std::string directory;
    for (const ZipItem& item : items) {
        // Where this entry's local header starts; the directory record below points back to it.
        const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
        // Taken over the data before compression, as zip requires.
        const std::uint32_t crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(item.data.data()), static_cast<uInt>(item.data.size())));
        // The encrypted flag changes this bit alone; the data is still written as it is.
        const std::uint32_t flags = (item.encrypted ? 0x0001 : 0) | (item.utf8Name ? 0x0800 : 0);
        std::string stored = item.data;
        if (item.deflated) {
            // Raw deflate, as zip keeps it: no zlib header or trailer.
            z_stream z{};
            deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
            // deflateBound gives the worst-case size, so one deflate call with Z_FINISH can
            // complete the stream. The string is cut to the real length afterwards.
            stored.assign(deflateBound(&z, static_cast<uLong>(item.data.size())), '\0');
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(item.data.data()));
            z.avail_in = static_cast<uInt>(item.data.size());
            z.next_out = reinterpret_cast<Bytef*>(stored.data());
            z.avail_out = static_cast<uInt>(stored.size());
            deflate(&z, Z_FINISH);
            stored.resize(z.total_out);
            deflateEnd(&z);
        }
        const std::uint32_t method = item.deflated ? 8 : 0;
        const auto packed = static_cast<std::uint32_t>(stored.size());
        // A declared size of 0 or more goes into both headers in place of the true one. The packed
        // size stays true, so a reader still finds the next entry.
        const auto size = static_cast<std::uint32_t>(item.declaredSize >= 0 ? item.declaredSize : item.data.size());
        out += "PK\x03\x04";
        // Version needed, flags, method, time and date; 0x21 is 1980-01-01, the first day a DOS
        // date can hold.
        Put16(out, 20), Put16(out, flags), Put16(out, method), Put16(out, 0), Put16(out, 0x21);
        Put32(out, crc), Put32(out, packed), Put32(out, size);
        Put16(out, static_cast<std::uint32_t>(item.name.size())), Put16(out, 0);
        out += item.name + stored;
        directory += "PK\x01\x02";
        Put16(directory, item.symlink ? (3 << 8) | 20 : 20);  // made on Unix: the mode is in the attributes
        Put16(directory, 20), Put16(directory, flags), Put16(directory, method), Put16(directory, 0),
            Put16(directory, 0x21);
        Put32(directory, crc), Put32(directory, packed), Put32(directory, size);
        Put16(directory, static_cast<std::uint32_t>(item.name.size()));
        // Extra field length, comment length, disk number and internal attributes, all zero.
        Put16(directory, 0), Put16(directory, 0), Put16(directory, 0), Put16(directory, 0);
        // The Unix mode sits in the upper 16 bits: octal 0120000 marks a symbolic link and 0777
        // its permissions.
        Put32(directory, item.symlink ? 0120777u << 16 : 0);
        Put32(directory, offset);
        directory += item.name;
    }
    // The directory follows the last entry directly, so the length so far is its offset.
    const auto directoryOffset = static_cast<std::uint32_t>(out.size());
    out += directory;
    out += "PK\x05\x06";
    Put16(out, 0), Put16(out, 0);
    Put16(out, static_cast<std::uint32_t>(items.size() & 0xFFFF)),
        Put16(out, static_cast<std::uint32_t>(items.size() & 0xFFFF));
    Put32(out, static_cast<std::uint32_t>(directory.size())), Put32(out, directoryOffset);
    Put16(out, 0);
    return out;
}

std::string LibarchivePack(const std::string& format, const std::string& filter, const std::vector<PackItem>& items) {
    archive* a = archive_write_new();
    if (archive_write_set_format_by_name(a, format.c_str()) != ARCHIVE_OK ||
        (!filter.empty() && archive_write_add_filter_by_name(a, filter.c_str()) != ARCHIVE_OK))
        throw std::runtime_error("libarchive cannot write " + format + " " + filter);
    std::string out(64 << 20, '\0');
    std::size_t used = 0;
    // The memory writer needs room for the whole pack; a large buffer trimmed afterwards.
    archive_write_set_bytes_in_last_block(a, 1);
    if (archive_write_open_memory(a, out.data(), out.size(), &used) != ARCHIVE_OK)
        throw std::runtime_error(archive_error_string(a));
    for (const PackItem& item : items) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname_utf8(entry, item.name.c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        // The size must be known before the header is written, since formats such as ustar store
        // it there.
        archive_entry_set_size(entry, static_cast<la_int64_t>(item.data.size()));
        archive_entry_set_mtime(entry, 1700000000, 0);
        if (archive_write_header(a, entry) != ARCHIVE_OK) throw std::runtime_error(archive_error_string(a));
        if (!item.data.empty() &&
            archive_write_data(a, item.data.data(), item.data.size()) != static_cast<la_ssize_t>(item.data.size()))
            throw std::runtime_error(archive_error_string(a));
        archive_entry_free(entry);
    }
    // Closing writes out what libarchive still holds, and only then is the used count final for
    // the resize below.
    if (archive_write_close(a) != ARCHIVE_OK) throw std::runtime_error(archive_error_string(a));
    archive_write_free(a);
    out.resize(used);
    return out;
}

}  // namespace torvtest
