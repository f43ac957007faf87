// Numbered files: only regular files open for reading, and opening never blocks.
#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/sys/files.h"
#include "test_support.h"

namespace {

// Each test makes its own temporary folder, opens paths from it under file number 0 and closes
// that number before it ends or tries the next path. The first compares what opening returns with
// what the number then reports, and the second reads a four-byte file through to its end and moves
// back into it.
TEST(Files, OnlyRegularFilesOpenForReading) {
    const std::string dir = torvtest::TemporaryDirectory();
    torvtest::WriteFile(dir + "/page.ans", "AB");
    torvtest::WriteFile(dir + "/empty.ans", "");
    ASSERT_EQ(mkdir((dir + "/folder.ans").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((dir + "/pipe.ans").c_str(), 0644), 0);  // no writer: a blocking open would hang
    struct Case {
        const char* name;
        bool opens;
    } const cases[] = {
        {"page.ans", true}, {"empty.ans", true}, {"folder.ans", false}, {"pipe.ans", false}, {"missing.ans", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::OpenFileRead(0, dir + "/" + c.name), c.opens) << c.name;
        EXPECT_EQ(platform::IsFile(0), c.opens) << c.name;
        platform::CloseFile(0);
    }
}

TEST(Files, BytesComeInOrderThenZerosAtTheEnd) {
    const std::string dir = torvtest::TemporaryDirectory();
    torvtest::WriteFile(dir + "/f", std::string("\x1b[m\xff", 4));
    ASSERT_TRUE(platform::OpenFileRead(0, dir + "/f"));
    EXPECT_EQ(platform::FileLength(0), 4);
    std::string read;
    while (!platform::AtEndOfFile(0)) read += static_cast<char>(platform::ReadByte(0));
    // The explicit length of 4 and the byte 0xFF check that high bytes come through unchanged and
    // do not pass for the end.
    EXPECT_EQ(read, std::string("\x1b[m\xff", 4));
    EXPECT_EQ(platform::ReadByte(0), 0);  // past the end: zero, never blocks
    // Positions count from zero, so 1 is the second byte, and moving back works after the end was
    // reached.
    platform::SetFilePosition(0, 1);
    EXPECT_EQ(platform::ReadByte(0), '[');
    platform::CloseFile(0);
}

}  // namespace
