/*
 * Turns one ModuleSong description into the bytes of a MOD, S3M, XM or IT file, held in a
 * std::string. Each writer first has PatternCount check the order list, then appends its sections
 * front to back to a Bytes buffer, with RowCells laying a pattern's loose note list out as rows of
 * channels. Sizes and positions known only later are written as zeros and overwritten once the
 * data is in place, so the order of the appends matters. The writers share no state between calls
 * and leave the song unchanged.
 */
#include "module_writer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace torvtest {
namespace {

// Little-endian by default; MOD files are big-endian and say so.
struct Bytes {
    // The length doubles as the current file offset, which is why the writers read Size() just
    // before appending anything they must point at or patch.
    std::string data;

    std::size_t Size() const { return data.size(); }
    // Keeps the low eight bits only. A negative value comes out in two's complement, so -5 is
    // stored as 0xFB, which the signed sample data and the XM differences depend on.
    void U8(int value) { data.push_back(static_cast<char>(value & 0xFF)); }
    void U16(int value) {
        U8(value);
        U8(value >> 8);
    }
    void U32(std::uint32_t value) {
        U16(static_cast<int>(value & 0xFFFF));
        U16(static_cast<int>(value >> 16));
    }
    void U16BigEndian(int value) {
        U8(value >> 8);
        U8(value);
    }
    // Fixed-width field: longer text is cut, shorter text is filled with zeros. "torvtest" at
    // width 20 gets 12 zero bytes, while text that fills the field has no terminator.
    void Text(const std::string& text, std::size_t width) {
        std::string field = text.substr(0, width);
        field.resize(width, '\0');
        data += field;
    }
    void Zeros(std::size_t count) { data.append(count, '\0'); }
    // Pads with zeros up to the next multiple, so 97 bytes become 112 for a boundary of 16. An
    // aligned buffer stays as it is; the boundary must not be 0.
    void AlignTo(std::size_t boundary) {
        while (data.size() % boundary != 0) U8(0);
    }
    // Overwrites two bytes that must already be in the buffer; it does not grow it. Callers
    // reserve the place first with Zeros or U16(0).
    void PutU16At(std::size_t offset, int value) {
        data[offset] = static_cast<char>(value & 0xFF);
        data[offset + 1] = static_cast<char>((value >> 8) & 0xFF);
    }
    void PutU32At(std::size_t offset, std::uint32_t value) {
        PutU16At(offset, static_cast<int>(value & 0xFFFF));
        PutU16At(offset + 2, static_cast<int>(value >> 16));
    }
};

// Counts up to the highest pattern in the order list, not all the patterns in the song: orders 0,
// 1, 0 give 2, and later patterns that no order names are left out of the file. An empty order
// list still gives 1, so a song without patterns throws in either case.
int PatternCount(const ModuleSong& song) {
    int highest = 0;
    for (int order : song.orders) highest = std::max(highest, order);
    if (highest >= static_cast<int>(song.patterns.size()))
        throw std::invalid_argument("an order names a pattern the song does not have");
    return highest + 1;
}

// The notes of one row of a pattern, one slot per channel (null for an empty cell).
std::vector<const ModuleNote*> RowCells(const ModuleSong& song, const std::vector<ModuleNote>& pattern,
                                        int row) {
    // The pointers refer into the caller's pattern and hold only while that vector lives
    // unchanged. Notes on channels outside the song are skipped, and of two notes in the same cell
    // the later one in the list wins.
    std::vector<const ModuleNote*> cells(static_cast<std::size_t>(song.channels), nullptr);
    for (const ModuleNote& note : pattern)
        if (note.row == row && note.channel >= 0 && note.channel < song.channels)
            cells[static_cast<std::size_t>(note.channel)] = &note;
    return cells;
}

// Amiga periods of three octaves; index 12 is the middle C, which plays a sample at ~8,363 Hz.
constexpr int AmigaPeriods[36] = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                                  428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
                                  214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

}  // namespace

// The channel count keeps its default of 4 although notes are placed on channels 0 and 1 only, so
// the other two are written as empty cells.
ModuleSong DemoSong(const std::string& title) {
    ModuleSong song;
    song.title = title;
    ModuleSample sine{"sine", {}, true, 48};
    ModuleSample square{"square", {}, true, 40};
    constexpr double Pi = 3.14159265358979323846;
    // Both waves repeat every 32 values, so 256 values hold exactly 8 cycles and the loop joins
    // without a jump. At 8,363 Hz that is about 261 Hz, a middle C. The even length also fits MOD,
    // which counts in pairs of bytes.
    for (int i = 0; i < 256; ++i) {
        sine.data.push_back(static_cast<std::int8_t>(std::lround(100 * std::sin(2 * Pi * i / 32.0))));
        square.data.push_back(static_cast<std::int8_t>((i / 16) % 2 == 0 ? 60 : -60));
    }
    // The samples are copied here, so their data has to be filled in before. Their order gives the
    // numbers used by the notes: sine is 1, square is 2.
    song.samples = {sine, square};

    std::vector<ModuleNote> first, second;
    // One note every 8 rows fills rows 0 to 56. The second pattern plays the melody backwards and
    // two semitones higher: it starts at 5 + 2 = 7 and peaks at 12 + 2 = 14, inside the allowed
    // range of pitches.
    const int melody[8] = {0, 4, 7, 12, 7, 4, 2, 5};
    for (int i = 0; i < 8; ++i) {
        first.push_back({i * 8, 0, melody[i], 1});
        second.push_back({i * 8, 0, melody[7 - i] + 2, 1});
    }
    // Low notes on the square sample, each lasting half a pattern. Pitch -12 is the lowest allowed
    // and lands on the first entry of the Amiga period table.
    first.push_back({0, 1, -12, 2});
    first.push_back({32, 1, -5, 2});
    second.push_back({0, 1, -10, 2});
    second.push_back({32, 1, -7, 2});
    song.patterns = {first, second};
    song.orders = {0, 1, 0};
    return song;
}

// MOD holds no pointers: a reader finds patterns and sample data by counting, and takes the number
// of patterns from the highest order. The sections must therefore follow each other without gaps,
// and the number written must match PatternCount.
std::string WriteMod(const ModuleSong& song) {
    const int patterns = PatternCount(song);
    Bytes out;
    out.Text(song.title, 20);
    for (int i = 0; i < 31; ++i) {
        if (i < static_cast<int>(song.samples.size())) {
            const ModuleSample& sample = song.samples[static_cast<std::size_t>(i)];
            // Lengths are in 16-bit words, so 256 bytes are stored as 128 and an odd last byte is
            // dropped. The sample data loop at the end rounds down in the same way; if the two
            // differed, the samples after it would be read from the wrong place.
            const int words = static_cast<int>(sample.data.size() / 2);
            out.Text(sample.name, 22);
            out.U16BigEndian(words);
            out.U8(0);  // finetune
            out.U8(sample.volume);
            out.U16BigEndian(0);
            // The loop starts at word 0, written just above. A loop length of one word is the
            // format's way of saying that the sample does not loop.
            out.U16BigEndian(sample.looped ? words : 1);
        } else {
            // An unused slot takes the same 30 bytes as a used one, because the order list is
            // expected at a fixed offset after 31 headers.
            out.Zeros(22 + 2 + 1 + 1 + 2);
            out.U16BigEndian(1);
        }
    }
    out.U8(static_cast<int>(song.orders.size()));
    out.U8(127);
    for (int i = 0; i < 128; ++i)
        out.U8(i < static_cast<int>(song.orders.size()) ? song.orders[static_cast<std::size_t>(i)] : 0);
    // The tag must be exactly four bytes, such as "M.K." or "6CHN", so other channel counts need
    // to be a single digit.
    out.data += song.channels == 4 ? std::string("M.K.") : std::to_string(song.channels) + "CHN";
    for (int p = 0; p < patterns; ++p) {
        for (int row = 0; row < 64; ++row) {
            for (const ModuleNote* note : RowCells(song, song.patterns[static_cast<std::size_t>(p)], row)) {
                // Pitch 0 becomes index 12 and period 428; pitches outside the table are held at
                // its ends. Period 0 and sample 0 stand for an empty cell.
                const int period = note ? AmigaPeriods[std::clamp(note->pitch + 12, 0, 35)] : 0;
                const int sample = note ? note->sample : 0;
                // The sample number is split around the 12-bit period. Sample 2 at pitch -12 has
                // period 856, or 0x358, and gives the bytes 03 58 20 00.
                out.U8((sample & 0xF0) | (period >> 8));
                out.U8(period);
                out.U8((sample & 0x0F) << 4);
                out.U8(0);
            }
        }
    }
    for (const ModuleSample& sample : song.samples)
        for (std::size_t i = 0; i < sample.data.size() / 2 * 2; ++i) out.U8(sample.data[i]);
    return out.data;
}

// S3M finds its parts through pointers counted in units of 16 bytes. The pointer tables are
// reserved first and filled while headers and patterns are written; the sample data comes last,
// and each header is patched then.
std::string WriteS3m(const ModuleSong& song) {
    const int patterns = PatternCount(song);
    const int samples = static_cast<int>(song.samples.size());
    std::vector<int> orders = song.orders;
    // 255 marks the end of the song, so orders 0, 1, 0 are stored as four entries, while a list
    // that is already even gets no marker.
    if (orders.size() % 2 != 0) orders.push_back(255);  // the order count is even

    Bytes out;
    out.Text(song.title, 28);
    out.U8(0x1A);
    out.U8(16);  // module type
    out.Zeros(2);
    out.U16(static_cast<int>(orders.size()));
    out.U16(samples);
    out.U16(patterns);
    out.U16(0);       // flags
    out.U16(0x1320);  // written by version 3.20
    out.U16(2);       // unsigned samples
    out.data += "SCRM";
    out.U8(64);         // global volume
    out.U8(6);          // speed
    out.U8(125);        // tempo
    out.U8(0x80 | 48);  // stereo, master volume 48
    out.U8(0);
    out.U8(0);  // no panning table
    out.Zeros(8 + 2);
    // Values 0 to 7 are left channels and 8 to 15 right ones, so channels 0, 1, 2, 3 become 0, 8,
    // 1, 9 and alternate between the sides. 255 switches a channel off.
    for (int channel = 0; channel < 32; ++channel)
        out.U8(channel < song.channels ? (channel % 2 == 0 ? channel / 2 : 8 + channel / 2) : 255);
    for (int order : orders) out.U8(order);
    const std::size_t samplePointers = out.Size();
    out.Zeros(static_cast<std::size_t>(samples) * 2);
    const std::size_t patternPointers = out.Size();
    out.Zeros(static_cast<std::size_t>(patterns) * 2);

    std::vector<std::size_t> headerAt;
    for (int i = 0; i < samples; ++i) {
        // Must come before the position is taken: the shift by 4 drops the low bits, so an
        // unaligned header would be pointed at too early.
        out.AlignTo(16);
        headerAt.push_back(out.Size());
        out.PutU16At(samplePointers + static_cast<std::size_t>(i) * 2, static_cast<int>(out.Size() >> 4));
        const ModuleSample& sample = song.samples[static_cast<std::size_t>(i)];
        out.U8(1);  // a sample
        out.Text(sample.name, 12);
        out.Zeros(3);  // data pointer, filled in below
        out.U32(static_cast<std::uint32_t>(sample.data.size()));
        out.U32(0);
        out.U32(static_cast<std::uint32_t>(sample.data.size()));
        out.U8(sample.volume);
        out.U8(0);
        out.U8(0);  // not packed
        out.U8(sample.looped ? 1 : 0);
        out.U32(8363);
        out.Zeros(12);
        out.Text(sample.name, 28);
        out.data += "SCRS";
    }
    for (int p = 0; p < patterns; ++p) {
        out.AlignTo(16);
        out.PutU16At(patternPointers + static_cast<std::size_t>(p) * 2, static_cast<int>(out.Size() >> 4));
        const std::size_t start = out.Size();
        // Room for the packed length. It is counted from `start`, so it includes these two bytes:
        // a pattern without notes has 2 + 64 = 66.
        out.U16(0);
        for (int row = 0; row < 64; ++row) {
            const auto cells = RowCells(song, song.patterns[static_cast<std::size_t>(p)], row);
            for (int channel = 0; channel < song.channels; ++channel) {
                const ModuleNote* note = cells[static_cast<std::size_t>(channel)];
                if (!note) continue;
                const int key = note->pitch + 48;  // octave 4 holds the middle C
                // The low five bits hold the channel and 0x20 says that a note and a sample number
                // follow. Empty cells need no bytes, since the channel is named and a zero byte
                // ends the row.
                out.U8(0x20 | channel);
                // Octave in the high half, semitone in the low half: pitch 0 gives 0x40, pitch -5
                // gives key 43 and so 0x37.
                out.U8(((key / 12) << 4) | (key % 12));
                out.U8(note->sample);
            }
            out.U8(0);
        }
        out.PutU16At(start, static_cast<int>(out.Size() - start));
    }
    for (int i = 0; i < samples; ++i) {
        out.AlignTo(16);
        const std::size_t pointer = out.Size() >> 4;
        // The 24-bit pointer sits 13 bytes into the header, after the type and the 12-byte name,
        // with its highest byte first and then the low 16 bits: 0x12345 is stored as 01 45 23.
        out.data[headerAt[static_cast<std::size_t>(i)] + 13] = static_cast<char>((pointer >> 16) & 0xFF);
        out.PutU16At(headerAt[static_cast<std::size_t>(i)] + 14, static_cast<int>(pointer & 0xFFFF));
        // Flipping the top bit turns signed into unsigned values, as the header announced: -60
        // becomes 68 and 0 becomes 128.
        for (std::int8_t value : song.samples[static_cast<std::size_t>(i)].data) out.U8(value ^ 0x80);
    }
    return out.data;
}

std::string WriteXm(const ModuleSong& song) {
    const int patterns = PatternCount(song);
    Bytes out;
    out.data += "Extended Module: ";
    out.Text(song.title, 20);
    out.U8(0x1A);
    out.Text("torvtest", 20);
    out.U16(0x0104);
    // The sum of this 4-byte field, eight 16-bit fields and the 256-byte order table. Adding a
    // field here would mean changing it.
    out.U32(276);  // header size, counted from this field
    out.U16(static_cast<int>(song.orders.size()));
    out.U16(0);  // restart position
    out.U16(song.channels);
    out.U16(patterns);
    out.U16(static_cast<int>(song.samples.size()));  // one instrument per sample
    out.U16(1);                                      // linear frequencies
    out.U16(6);
    out.U16(125);
    for (int i = 0; i < 256; ++i)
        out.U8(i < static_cast<int>(song.orders.size()) ? song.orders[static_cast<std::size_t>(i)] : 0);

    for (int p = 0; p < patterns; ++p) {
        // Length of the pattern header itself: 4 + 1 + 2 + 2 bytes.
        out.U32(9);
        out.U8(0);
        out.U16(64);
        const std::size_t sizeAt = out.Size();
        out.U16(0);
        // Taken after the size field, so unlike in S3M the stored size covers the cells alone.
        const std::size_t start = out.Size();
        for (int row = 0; row < 64; ++row) {
            for (const ModuleNote* note : RowCells(song, song.patterns[static_cast<std::size_t>(p)], row)) {
                // Cells carry no channel number in XM, so an empty one still needs its byte to
                // keep the following channels in place.
                if (!note) {
                    out.U8(0x80);  // packed, empty
                    continue;
                }
                out.U8(0x80 | 0x01 | 0x02);
                out.U8(note->pitch + 49);  // C-4 is the middle C
                out.U8(note->sample);
            }
        }
        out.PutU16At(sizeAt, static_cast<int>(out.Size() - start));
    }
    for (const ModuleSample& sample : song.samples) {
        const std::size_t start = out.Size();
        out.U32(263);
        out.Text(sample.name, 22);
        out.U8(0);
        out.U16(1);  // one sample
        out.U32(40);
        out.Zeros(96);            // every key plays sample 1
        out.Zeros(48 + 48);       // envelopes
        out.Zeros(2 + 3 + 3 + 2);  // envelope points, sustain and loops, types
        out.Zeros(4);              // vibrato
        out.U16(0);                // fade-out
        // The fields so far take 241 bytes, so 22 zeros complete the 263 announced at the start.
        // The fields must not outgrow that total, as the subtraction is unsigned.
        out.Zeros(start + 263 - out.Size());
        out.U32(static_cast<std::uint32_t>(sample.data.size()));
        out.U32(0);
        out.U32(sample.looped ? static_cast<std::uint32_t>(sample.data.size()) : 0);
        out.U8(sample.volume);
        out.U8(0);                       // finetune
        out.U8(sample.looped ? 1 : 0);  // forward loop, 8-bit
        out.U8(128);                     // panning
        out.U8(0);                       // relative note
        out.U8(0);
        out.Text(sample.name, 22);
        // Starts again at 0 for each sample. Differences may wrap, because a reader adds them up
        // in eight bits too: a step from 60 to -60 is stored as -120, or 0x88.
        int previous = 0;
        for (std::int8_t value : sample.data) {  // stored as differences
            out.U8(value - previous);
            previous = value;
        }
    }
    return out.data;
}

// IT pointers are plain 32-bit file offsets, so nothing needs aligning. As in S3M, the tables are
// reserved, then filled, and the sample data follows the patterns.
std::string WriteIt(const ModuleSong& song) {
    const int patterns = PatternCount(song);
    const int samples = static_cast<int>(song.samples.size());
    std::vector<int> orders = song.orders;
    // The end marker is added whatever the length, as IT does not need an even count.
    orders.push_back(255);

    Bytes out;
    out.data += "IMPM";
    out.Text(song.title, 26);
    out.U16(0x1004);
    out.U16(static_cast<int>(orders.size()));
    out.U16(0);  // no instruments: samples are played directly
    out.U16(samples);
    out.U16(patterns);
    out.U16(0x0214);
    out.U16(0x0214);
    out.U16(1 | 8);  // stereo, linear slides
    out.U16(0);
    out.U8(128);  // global volume
    out.U8(48);   // mixing volume
    out.U8(6);
    out.U8(125);
    out.U8(128);  // panning separation
    out.U8(0);
    out.U16(0);  // no message
    out.U32(0);
    out.U32(0);
    // 32 is the centre position, and adding 128 disables the channels the song does not use.
    for (int channel = 0; channel < 64; ++channel) out.U8(channel < song.channels ? 32 : 32 | 128);
    for (int channel = 0; channel < 64; ++channel) out.U8(64);
    for (int order : orders) out.U8(order);
    const std::size_t samplePointers = out.Size();
    out.Zeros(static_cast<std::size_t>(samples) * 4);
    const std::size_t patternPointers = out.Size();
    out.Zeros(static_cast<std::size_t>(patterns) * 4);

    std::vector<std::size_t> headerAt;
    for (int i = 0; i < samples; ++i) {
        headerAt.push_back(out.Size());
        out.PutU32At(samplePointers + static_cast<std::size_t>(i) * 4, static_cast<std::uint32_t>(out.Size()));
        const ModuleSample& sample = song.samples[static_cast<std::size_t>(i)];
        const auto length = static_cast<std::uint32_t>(sample.data.size());
        out.data += "IMPS";
        out.Text(sample.name, 12);
        out.U8(0);
        out.U8(64);                            // global volume
        out.U8(1 | (sample.looped ? 0x10 : 0));  // sample present, looped
        out.U8(sample.volume);
        out.Text(sample.name, 26);
        out.U8(1);  // signed
        out.U8(0);
        out.U32(length);
        out.U32(0);
        out.U32(length);
        out.U32(8363);
        out.U32(0);
        out.U32(0);
        out.U32(0);  // data pointer, filled in below
        out.Zeros(4);
    }
    for (int p = 0; p < patterns; ++p) {
        out.PutU32At(patternPointers + static_cast<std::size_t>(p) * 4, static_cast<std::uint32_t>(out.Size()));
        const std::size_t start = out.Size();
        out.U16(0);
        out.U16(64);
        out.Zeros(4);
        for (int row = 0; row < 64; ++row) {
            const auto cells = RowCells(song, song.patterns[static_cast<std::size_t>(p)], row);
            for (int channel = 0; channel < song.channels; ++channel) {
                const ModuleNote* note = cells[static_cast<std::size_t>(channel)];
                if (!note) continue;
                // Channels count from 1 because a zero byte ends the row. The high bit says that a
                // mask byte follows, here announcing a note and a sample number.
                out.U8((channel + 1) | 0x80);
                out.U8(0x01 | 0x02);
                out.U8(note->pitch + 60);  // C-5 is the middle C
                out.U8(note->sample);
            }
            out.U8(0);
        }
        // The 8-byte pattern header is not counted, so a pattern without notes has length 64, one
        // end byte per row.
        out.PutU16At(start, static_cast<int>(out.Size() - start - 8));
    }
    for (int i = 0; i < samples; ++i) {
        // 0x48 is where the data pointer lies in the sample header, 72 bytes after "IMPS" begins;
        // it moves if fields before it change.
        out.PutU32At(headerAt[static_cast<std::size_t>(i)] + 0x48, static_cast<std::uint32_t>(out.Size()));
        for (std::int8_t value : song.samples[static_cast<std::size_t>(i)].data) out.U8(value);
    }
    return out.data;
}

std::string WriteModule(ModuleFormat format, const ModuleSong& song) {
    switch (format) {
        case ModuleFormat::Mod: return WriteMod(song);
        case ModuleFormat::S3m: return WriteS3m(song);
        case ModuleFormat::Xm: return WriteXm(song);
        case ModuleFormat::It: return WriteIt(song);
    }
    // Reached only with a value that is none of the enumerators. Without a default case, compilers
    // can warn when a new format is not handled.
    return {};
}

// The extension comes without a dot.
const char* FormatExtension(ModuleFormat format) {
    switch (format) {
        case ModuleFormat::Mod: return "mod";
        case ModuleFormat::S3m: return "s3m";
        case ModuleFormat::Xm: return "xm";
        case ModuleFormat::It: return "it";
    }
    return "";
}

}  // namespace torvtest
