// The pack reader: packs of each format listed and read in place, names decoded (code page 437 for
// zip names without the UTF-8 flag), paths into packs and packs in packs, and hostile packs refused
// entry by entry or whole, within the limits.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pack_fixtures.h"
#include "platform/sys/packs.h"
#include "test_support.h"

namespace {

using torvtest::ZipItem;

// Builds small archives with the torvtest writers, hands them to the platform listing and reading
// calls as bytes in memory or through a file in a temporary directory, and compares the names and
// contents that come back with those that went in. Bytes, Paths and Text convert between strings
// and the reader's vectors; a refusal stays nullopt on the way, so it cannot pass for an empty
// listing or an empty entry. Tables of cases cover the broad rules, and tests written step by step
// cover limits, nesting, logging and the listing that must come between two rounds of reading.
std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The order of the entries is kept, so a comparison checks the order of the listing as well as its
// names. A pack refused whole gives nullopt, which differs from a pack listed with nothing in it.
std::optional<std::vector<std::string>> Paths(const std::optional<std::vector<platform::PackEntry>>& entries) {
    if (!entries) return std::nullopt;
    std::vector<std::string> paths;
    for (const auto& entry : *entries) paths.push_back(entry.path);
    return paths;
}

// Copies by iterators, so zero bytes and bytes above 0x7F in the contents survive. An entry of no
// bytes gives "", not nullopt.
std::optional<std::string> Text(const std::optional<std::vector<std::uint8_t>>& bytes) {
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

// A plain tar whose names are any bytes. The library writes only names it can convert, so each
// entry is written under a stand-in name of the same length, and its header is then given the
// real bytes and its checksum again.
std::string TarWithNames(const std::vector<torvtest::PackItem>& items) {
    std::vector<torvtest::PackItem> standIns = items;
    for (auto& item : standIns) item.name.assign(item.name.size(), 'n');
    std::string tar = torvtest::LibarchivePack("ustar", "", standIns);
    std::size_t header = 0;
    for (const auto& item : items) {
        tar.replace(header, item.name.size(), item.name);
        tar.replace(header + 148, 8, 8, ' ');
        unsigned sum = 0;
        for (std::size_t i = header; i < header + 512; ++i) sum += static_cast<unsigned char>(tar[i]);
        char field[8];
        std::snprintf(field, sizeof field, "%06o", sum);
        tar.replace(header + 148, 7, field, 7);  // six digits and a NUL; the space after stays
        header += 512 + (item.data.size() + 511) / 512 * 512;
    }
    return tar;
}

// The test creates none of these files, so the answer has to come from the name alone.
TEST(PackNames, PackExtensionsInAnyCase) {
    for (const char* name : {"a.zip", "A.ZIP", "x.lha", "x.LZH", "x.rar", "x.7z", "x.tar", "x.tgz", "x.tar.gz",
                             "x.tbz2", "x.tar.bz2", "x.txz", "x.tar.xz", "x.tar.zst"})
        EXPECT_TRUE(platform::IsPackName(name)) << name;
    // Near misses: ".zip" has nothing before the extension, "a.zip.ans" ends in another one, and
    // "a.gz" is one compressed file without a tar inside, while "x.tar.gz" above counts as a pack.
    for (const char* name : {"zip", ".zip", "a.zip.ans", "a.gz", "azip", "page.ans", "a.z"})
        EXPECT_FALSE(platform::IsPackName(name)) << name;
}

TEST(PackNames, EntryNamesMadeSafe) {
    struct Case {
        std::string name;
        std::optional<std::string> path;
    } const cases[] = {
        {"page.ans", "page.ans"},
        {"sub/page.ans", "sub/page.ans"},
        {"/etc/page.ans", "etc/page.ans"},  // absolute: made relative
        {"//a//./b/", "a/b"},
        {"../page.ans", std::nullopt},
        {"sub/../../page.ans", std::nullopt},
        {"..", std::nullopt},
        {"/", std::nullopt},
        {"./", std::nullopt},
        {"", std::nullopt},
        {"a..b/..c", "a..b/..c"},
        {"\xc3\x84rt.ans", "\xc3\x84rt.ans"},
        {"\xff\xfe.ans", std::nullopt},      // not UTF-8
        {"\xc0\xaf.ans", std::nullopt},      // overlong '/'
        {"\xe0\x80\xaf.ans", std::nullopt},  // overlong '/' in three bytes
        {"\xe0\x9f\xbf.ans", std::nullopt},  // U+07FF in three bytes
        {"\xe0\xa0\x80.ans", "\xe0\xa0\x80.ans"},  // U+0800, the first three-byte one
        {"\xf0\x80\x80\xaf.ans", std::nullopt},  // overlong '/' in four bytes
        {"\xf0\x8f\xbf\xbf.ans", std::nullopt},  // U+FFFF in four bytes
        {"\xf0\x90\x80\x80.ans", "\xf0\x90\x80\x80.ans"},  // U+10000, the first four-byte one
        {"\xf4\x8f\xbf\xbf.ans", "\xf4\x8f\xbf\xbf.ans"},  // U+10FFFF, the last code point
        {"\xf4\x90\x80\x80.ans", std::nullopt},  // past U+10FFFF
        {"\xed\xa0\x80.ans", std::nullopt},  // a surrogate
        {"\xe2\x96", std::nullopt},          // cut short
    };
    for (const auto& c : cases) EXPECT_EQ(platform::SafeEntryPath(c.name), c.path) << c.name;
}

TEST(Packs, EveryWrittenFormatListsAndReadsInPlace) {
    const std::string dir = torvtest::TemporaryDirectory();
    // The CR LF and the bytes above 0x7F would come back changed if contents were treated as text
    // or converted from code page 437 as names are.
    const std::string page = "\x1b[1;33mPAGE\x1b[0m\r\n\xdb\xb0";
    // No real PNG is needed here: the test compares the bytes of the entry and decodes nothing.
    const std::string picture(3000, '\x42');
    // The format and filter are libarchive's names for the container and for the compression
    // around it; an empty filter adds none. The tar packs go through each of the four filters.
    struct Case {
        const char* format;
        const char* filter;
        const char* file;
    } const cases[] = {
        {"zip", "", "art.zip"},      {"7zip", "", "art.7z"},         {"ustar", "", "art.tar"},
        {"pax", "gzip", "art.tgz"},  {"pax", "bzip2", "art.tar.bz2"}, {"pax", "xz", "art.tar.xz"},
        {"pax", "zstd", "art.tar.zst"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string pack = dir + "/" + c.file;
        torvtest::WriteFile(pack, torvtest::LibarchivePack(c.format, c.filter,
                                                           {{"page.ans", page}, {"sub/pic.png", picture}}));
        // Only the two files are expected: the folder "sub" shows in the second path but is not
        // listed as an entry of its own.
        EXPECT_EQ(Paths(platform::ListPack(pack)), (std::vector<std::string>{"page.ans", "sub/pic.png"}));
        EXPECT_TRUE(platform::IsPackPath(pack + "/page.ans"));
        EXPECT_EQ(Text(platform::ReadPackFile(pack + "/page.ans")), page);
        EXPECT_EQ(Text(platform::ReadPackFile(pack + "/sub/pic.png")), picture);
        // A missing entry gives nullopt just as a refused one does, so the result alone does not
        // tell a caller which it was.
        EXPECT_EQ(platform::ReadPackFile(pack + "/sub/missing.png"), std::nullopt);
        EXPECT_EQ(platform::ReadPackFile(pack + "/sub"), std::nullopt);  // a folder is no entry
    }
}

// Worked through for the first name: 0x8E is Ä and becomes C3 84, 0xB0 is ░ and becomes E2 96 91,
// 0xDB is █ and becomes E2 96 88. The second name already holds C3 84 and carries the flag, so it
// must pass unchanged; read as code page 437 it would begin with "├ä". The literal "\x81" "ber" is
// split because b and e are hex digits and would be taken into the escape.
TEST(Packs, ZipNamesWithoutTheUtf8FlagAreCodePage437) {
    const auto pack = Bytes(torvtest::ZipBytes({
        {"\x8e\x52T\xb0\xdb.ANS", "dos"},                          // ÄRT░█.ANS
        {"\xc3\x84rt.ans", "unicode", /*utf8Name=*/true},         // Ärt.ans
        {"\x81" "ber/\xe1.diz", "nested"},                            // über/ß.diz
    }));
    EXPECT_EQ(Paths(platform::ListPackMemory(pack)),
              (std::vector<std::string>{"\xc3\x84RT\xe2\x96\x91\xe2\x96\x88.ANS", "\xc3\x84rt.ans",
                                        "\xc3\xbc" "ber/\xc3\x9f.diz"}));
    // Entries are asked for by the decoded UTF-8 name that the listing gave, not by the raw bytes
    // stored in the pack.
    EXPECT_EQ(Text(platform::ReadPackMemory(pack, "\xc3\x84RT\xe2\x96\x91\xe2\x96\x88.ANS")), "dos");
    EXPECT_EQ(Text(platform::ReadPackMemory(pack, "\xc3\xbc" "ber/\xc3\x9f.diz")), "nested");
}

// The names are converted from code page 437 while the contents are not: 0xB0 in the second name
// becomes ░, yet the same byte at the end of the page must come back as it was.
TEST(Packs, LhaPacksOfDosListAndReadWithCodePage437Names) {
    const std::string dir = torvtest::TemporaryDirectory();
    const std::string page = "\x1b[1;33mPAGE\x1b[0m\r\n\xdb\xb0";
    for (const char* file : {"art.lzh", "art.LHA"}) {
        SCOPED_TRACE(file);
        const std::string pack = dir + "/" + file;
        torvtest::WriteFile(pack, torvtest::LhaBytes({{"PAGE.ANS", page}, {"\x8e\x52T\xb0.DIZ", "dos"}}));
        EXPECT_EQ(Paths(platform::ListPack(pack)),
                  (std::vector<std::string>{"PAGE.ANS", "\xc3\x84RT\xe2\x96\x91.DIZ"}));  // ÄRT░.DIZ
        EXPECT_EQ(Text(platform::ReadPackFile(pack + "/PAGE.ANS")), page);
        EXPECT_EQ(Text(platform::ReadPackFile(pack + "/\xc3\x84RT\xe2\x96\x91.DIZ")), "dos");
    }
    // Data that does not match its check is refused.
    std::string damaged = torvtest::LhaBytes({{"PAGE.ANS", page}});
    // XOR with 0x55 changes the byte whatever it held, and the pack keeps its length, so the
    // refusal cannot come from a pack cut short.
    damaged[damaged.size() - 3] ^= 0x55;
    EXPECT_EQ(platform::ReadPackMemory(Bytes(damaged), "PAGE.ANS"), std::nullopt);
}

TEST(Packs, HostilePacksAreRefusedEntryByEntryOrWhole) {
    const std::string valid = torvtest::ZipBytes({{"a.ans", std::string(400, 'a')}, {"b.ans", std::string(400, 'b')}});
    std::vector<ZipItem> many;
    for (int i = 0; i < 100000; ++i) many.push_back({"e" + std::to_string(i) + ".ans", ""});
    struct Case {
        const char* what;
        std::string pack;
        std::optional<std::vector<std::string>> listed;  // nothing: the pack is refused whole
        std::string read;                                 // an entry to read...
        std::optional<std::string> gives;                 // ...and what it gives
    } const cases[] = {
        {"climbing names", torvtest::ZipBytes({{"../../evil.ans", "x"}, {"sub/../../evil2.ans", "y"}, {"ok.ans", "z"}}),
         std::vector<std::string>{"ok.ans"}, "evil.ans", std::nullopt},
        {"absolute names", torvtest::ZipBytes({{"/etc/abs.ans", "abs"}}), std::vector<std::string>{"etc/abs.ans"},
         "etc/abs.ans", "abs"},
        {"duplicate names", torvtest::ZipBytes({{"dup.ans", "first"}, {"./dup.ans", "second"}}),
         std::vector<std::string>{"dup.ans"}, "dup.ans", "first"},
        {"names in no encoding", torvtest::ZipBytes({{"\xff\xfe.ans", "bad", true}, {"ok.ans", "ok"}}),
         std::vector<std::string>{"ok.ans"}, "ok.ans", "ok"},
        // Tar names carry no character set: the library hands their bytes on as they are.
        {"tar names that are overlong or past U+10FFFF",
         TarWithNames({{"\xe0\x80\xaf.ans", "3"}, {"\xf0\x80\x80\xaf.ans", "4"},
                       {"\xf4\x90\x80\x80.ans", "big"}, {"ok.ans", "ok"}}),
         std::vector<std::string>{"ok.ans"}, "\xe0\x80\xaf.ans", std::nullopt},
        {"encrypted entry", torvtest::ZipBytes({{"secret.ans", "ciphertext", false, true}}),
         std::vector<std::string>{"secret.ans"}, "secret.ans", std::nullopt},
        {"symbolic link", torvtest::ZipBytes({{"link.ans", "/etc/passwd", false, false, true}, {"ok.ans", "ok"}}),
         std::vector<std::string>{"ok.ans"}, "link.ans", std::nullopt},
        {"something else", "\x1b[1;31mnot a pack at all\r\n", std::nullopt, "a.ans", std::nullopt},
        {"empty file", "", std::nullopt, "a.ans", std::nullopt},
        {"truncated directory", valid.substr(0, valid.size() - 30), std::vector<std::string>{"a.ans", "b.ans"},
         "b.ans", std::string(400, 'b')},
        {"truncated data", valid.substr(0, 300), std::nullopt, "a.ans", std::nullopt},
        {"100,000 entries", torvtest::ZipBytes(many), std::nullopt, "e99999.ans", std::nullopt},
        {"expands 1000 times its size",
         torvtest::LibarchivePack("pax", "bzip2", {{"bomb.ans", std::string(20 << 20, '\0')}}),
         std::vector<std::string>{"bomb.ans"}, "bomb.ans", std::nullopt},
        {"expands past its size in passing",
         torvtest::LibarchivePack("pax", "bzip2", {{"bomb.ans", std::string(20 << 20, '\0')}, {"after.ans", "x"}}),
         std::nullopt, "after.ans", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto pack = Bytes(c.pack);
        EXPECT_EQ(Paths(platform::ListPackMemory(pack)), c.listed);
        EXPECT_EQ(Text(platform::ReadPackMemory(pack, c.read)), c.gives);
    }
}

// A tiny pack of zeros: 1,000 times its size is a few dozen KB, yet an entry may always expand to
// 1 MB, and past both it is refused. Read from disk and from memory alike.
TEST(Packs, ATinyPackExpandsToOneMegabyteAndNoFurther) {
    const std::string dir = torvtest::TemporaryDirectory();
    struct Case {
        const char* what;
        std::size_t zeros;
        bool readWhole;
    } const cases[] = {
        {"300 KB", 300 << 10, true},
        {"1 MB exactly", 1 << 20, true},
        {"1.1 MB", 1100 << 10, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string zeros(c.zeros, '\0');
        const std::string bytes = torvtest::LibarchivePack("ustar", "bzip2", {{"zeros.ans", zeros}});
        ASSERT_LT(bytes.size() * 1000, c.zeros) << "the pack is too large to show the floor";
        const std::string path = dir + "/" + std::to_string(c.zeros) + ".tar.bz2";
        torvtest::WriteFile(path, bytes);
        // How many zeros came back (a byte that is not a zero counts as none read right).
        const auto zerosRead = [](const std::optional<std::vector<std::uint8_t>>& read) -> std::optional<std::size_t> {
            if (!read) return std::nullopt;
            return std::all_of(read->begin(), read->end(), [](std::uint8_t b) { return b == 0; }) ? read->size() : 0;
        };
        const std::optional<std::size_t> expected = c.readWhole ? std::optional(c.zeros) : std::nullopt;
        EXPECT_EQ(zerosRead(platform::ReadPackMemory(Bytes(bytes), "zeros.ans")), expected);
        EXPECT_EQ(zerosRead(platform::ReadPackFile(path + "/zeros.ans")), expected);
    }
}

// One entry over the limit does not cost the others: 5000 bytes are refused at 4096 while
// small.ans in the same pack is still read.
TEST(Packs, AnEntryLargerThanTheLimitIsNotRead) {
    const auto pack = Bytes(torvtest::ZipBytes({{"big.ans", std::string(5000, 'x')}, {"small.ans", "s"}}));
    platform::PackLimits limits;
    limits.entryBytes = 4096;
    EXPECT_EQ(platform::ReadPackMemory(pack, "big.ans", limits), std::nullopt);
    EXPECT_EQ(Text(platform::ReadPackMemory(pack, "small.ans", limits)), "s");
    // The limit is inclusive: an entry of exactly 5000 bytes passes a limit of 5000.
    limits.entryBytes = 5000;
    EXPECT_EQ(Text(platform::ReadPackMemory(pack, "big.ans", limits)), std::string(5000, 'x'));

    // A header that understates the size: the expansion itself is counted and stopped.
    ZipItem liar{"liar.ans", std::string(3 << 20, '\0')};
    liar.deflated = true;
    // With 100 declared, a check of the header alone would let the entry through the 1 MiB limit
    // set below, although its contents come to 3 MiB.
    liar.declaredSize = 100;
    const auto lying = Bytes(torvtest::ZipBytes({liar}));
    limits.entryBytes = 1 << 20;
    EXPECT_EQ(platform::ReadPackMemory(lying, "liar.ans", limits), std::nullopt);
    // Within every limit, but more than its header says: refused as soon as it passes the declared
    // size, not once it has all been unpacked (a bomb behind a small size would fill the limit).
    ZipItem smallLiar{"small liar.ans", std::string(900 << 10, '\0')};
    smallLiar.deflated = true;
    smallLiar.declaredSize = 100;
    const auto smallLying = Bytes(torvtest::ZipBytes({smallLiar}));
    // Each refusal gives the same nullopt, so only the logged reason shows which check stopped the
    // entry.
    const std::string logged = torvtest::LoggedBy("torv.pack=true", [&] {
        EXPECT_EQ(platform::ReadPackMemory(smallLying, "small liar.ans"), std::nullopt);
    });
    EXPECT_NE(logged.find("small liar.ans: expands past the 100 bytes its pack declares"), std::string::npos) << logged;
    // The counterpart: a deflated entry with no false size set is read in full, so the refusals
    // above are not due to deflate itself.
    ZipItem honest{"honest.ans", std::string(4000, 'h')};
    honest.deflated = true;
    EXPECT_EQ(Text(platform::ReadPackMemory(Bytes(torvtest::ZipBytes({honest})), "honest.ans")), honest.data);
}

// Packs are built from the inside out: c goes into b, and b goes into a.zip, the only one written
// to disk.
TEST(Packs, PathsIntoPacksAndPacksInPacksToTheirDepth) {
    const std::string dir = torvtest::TemporaryDirectory();
    const std::string c = torvtest::ZipBytes({{"deep.ans", "three deep"}});
    const std::string b = torvtest::LibarchivePack("7zip", "", {{"mid.ans", "two deep"}, {"c.zip", c}});
    torvtest::WriteFile(dir + "/a.zip", torvtest::ZipBytes({{"top.ans", "one deep"}, {"inner/b.7z", b}}));
    // A folder with a pack's name, for the table below, where a path through it must not count as
    // a path into a pack.
    ASSERT_EQ(mkdir((dir + "/folder.zip").c_str(), 0755), 0);
    EXPECT_EQ(Text(platform::ReadPackFile(dir + "/a.zip/top.ans")), "one deep");
    EXPECT_EQ(Text(platform::ReadPackFile(dir + "/a.zip/inner/b.7z/mid.ans")), "two deep");
    EXPECT_EQ(Paths(platform::ListPack(dir + "/a.zip/inner/b.7z")), (std::vector<std::string>{"mid.ans", "c.zip"}));
    // By default two packs may be opened on the way: a.zip is the first, b.7z the second, and
    // c.zip would be the third. The listing of b.7z above still names c.zip, since naming it does
    // not open it.
    EXPECT_EQ(platform::ReadPackFile(dir + "/a.zip/inner/b.7z/c.zip/deep.ans"), std::nullopt);  // third pack
    EXPECT_EQ(platform::ListPack(dir + "/a.zip/inner/b.7z/c.zip"), std::nullopt);
    platform::PackLimits deeper;
    deeper.depth = 3;
    EXPECT_EQ(Text(platform::ReadPackFile(dir + "/a.zip/inner/b.7z/c.zip/deep.ans", deeper)), "three deep");

    // The pack must exist as a file, but the entry need not: "no/such.ans" in a.zip still counts.
    // The pack itself, with or without a slash after it, is not a path into it.
    struct Case {
        std::string path;
        bool inPack;
    } const cases[] = {
        {dir + "/a.zip/top.ans", true}, {dir + "/a.zip/no/such.ans", true}, {dir + "/a.zip", false},
        {dir + "/folder.zip/x.ans", false}, {dir + "/missing.zip/x.ans", false}, {dir + "/a.zip/", false},
    };
    for (const auto& k : cases) EXPECT_EQ(platform::IsPackPath(k.path), k.inPack) << k.path;
}

// After a zip's listing its entries are read from where the listing found them: each gives what it
// gave before the listing, limits included, also once the pack was rewritten in place with the
// same size and time and its entries moved.
TEST(Packs, EntriesReadAfterTheListingGiveWhatTheyGaveBefore) {
    const std::string dir = torvtest::TemporaryDirectory();
    const std::string path = dir + "/art.zip";
    // The names a.ans and b.ans are equally long and their data equally large, so exchanging them
    // later leaves the pack's size unchanged. In tricky.ans the signature and 26 zeros make up a
    // full 30-byte local header with no name and no data, which a search for signatures would take
    // for an entry.
    std::vector<ZipItem> items = {
        {"a.ans", std::string(300, 'a')},
        {"b.ans", std::string(300, 'b')},
        {"sub/deep.ans", std::string(2000, 'd'), false, false, false, true},
        {"\x8e\x52T.ANS", "dos name"},
        {"\xc3\x84rt.ans", "utf-8 name", true},
        {"dup.ans", "first"},
        {"./dup.ans", "second"},
        {"link.ans", "/etc/passwd", false, false, true},
        {"secret.ans", "ciphertext", false, true},
        // Data that holds a local header's signature, before the next entry's real header.
        {"tricky.ans", std::string("PK\x03\x04") + std::string(26, '\0') + "PK\x03\x04 and more"},
        {"big.ans", std::string(5000, 'x'), false, false, false, true},
        {"after.ans", "the last one"},
    };
    torvtest::WriteFile(path, torvtest::ZipBytes(items));
    const std::vector<std::string> names = {"a.ans", "b.ans", "sub/deep.ans", "\xc3\x84RT.ANS", "\xc3\x84rt.ans",
                                            "dup.ans", "link.ans", "secret.ans", "tricky.ans", "big.ans",
                                            "after.ans", "missing.ans"};
    platform::PackLimits small;
    small.entryBytes = 4096;
    // Gives one result for each name, in order, and a last one for big.ans under the small limit,
    // so index 5 is dup.ans, 6 is link.ans and back() is the refused big.ans.
    const auto readAll = [&] {
        std::vector<std::optional<std::string>> read;
        for (const std::string& name : names) read.push_back(Text(platform::ReadPackFile(path + "/" + name)));
        read.push_back(Text(platform::ReadPackFile(path + "/big.ans", small)));
        return read;
    };
    // Must run before ListPack, because the listing is what changes how later reads find their
    // entries. The checks on single results below keep two equally wrong rounds from passing as
    // equal.
    const auto before = readAll();
    EXPECT_EQ(before[5], "first");
    EXPECT_EQ(before[6], std::nullopt);
    EXPECT_EQ(before.back(), std::nullopt) << "larger than the limit";
    ASSERT_TRUE(platform::ListPack(path));
    EXPECT_EQ(readAll(), before);

    // Rewritten in place: a and b change places, with the same size and modification time.
    struct stat listed {};
    ASSERT_EQ(::stat(path.c_str(), &listed), 0);
    // Now b.ans comes first with the 300 a's and a.ans second with the 300 b's. A read of a.ans
    // from its old place would give a's.
    std::swap(items[0].name, items[1].name);
    torvtest::WriteFile(path, torvtest::ZipBytes(items));
    // The order is access time, then modification time, as utimensat expects. The file's change
    // time cannot be set this way and still moves on.
    const timespec times[2] = {listed.st_atim, listed.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    struct stat rewritten {};
    ASSERT_EQ(::stat(path.c_str(), &rewritten), 0);
    // Guards the premise: with another inode or size the file would plainly be a different one,
    // and the reads below would prove nothing about a rewrite in place.
    ASSERT_EQ(rewritten.st_ino, listed.st_ino);
    ASSERT_EQ(rewritten.st_size, listed.st_size);
    EXPECT_EQ(Text(platform::ReadPackFile(path + "/a.ans")), std::string(300, 'b'));
    EXPECT_EQ(Text(platform::ReadPackFile(path + "/b.ans")), std::string(300, 'a'));
}

TEST(Packs, RefusalsAreLoggedToTorvPackOnlyWhenAsked) {
    const auto pack = Bytes(torvtest::ZipBytes({{"secret.ans", "x", false, true}}));
    const auto read = [&] { EXPECT_EQ(platform::ReadPackMemory(pack, "secret.ans"), std::nullopt); };
    // A pack read from memory has no path, so "(memory)" stands in its place, followed by the
    // entry and the reason.
    EXPECT_NE(torvtest::LoggedBy("torv.pack=true", read).find("torv.pack: (memory): secret.ans: encrypted"),
              std::string::npos);
    EXPECT_EQ(torvtest::LoggedBy("", read), "");
}

}  // namespace
