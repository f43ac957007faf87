// The file name is the second argument of the command line; double quotes group spaces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"

namespace {

TEST(CommandLine, TakesTheFirstArgumentAfterTheProgramName) {
    struct Case {
        const char* commandLine;
        const char* fileName;
    } const cases[] = {
        {"torvview", ""},
        {"torvview ", ""},
        {"torvview \"\"", ""},                                  // an empty quoted argument
        {"torvview a.ans", "a.ans"},
        {"torvview    a.ans", "a.ans"},                         // runs of spaces separate
        {"torvview a.ans b.xm c", "a.ans"},                     // extra arguments are ignored
        {"torvview C:\\My Files\\a.ans", "C:\\My"},             // unquoted: cut at the space
        {"torvview \"C:\\My Files\\a.ans\"", "C:\\My Files\\a.ans"},
        {"torvview \"/tmp/with space/a.ans\" more", "/tmp/with space/a.ans"},
        {"torvview \"unterminated name", "unterminated name"},  // to the end of the line
        {"torvview a\tb.nfo", "a\tb.nfo"},                      // a tab is an ordinary character
        {"\"/opt/my torv/torvview\" song.xm", "song.xm"},       // a quoted program name
    };
    for (const auto& c : cases) EXPECT_EQ(CommandLineFileName(c.commandLine), c.fileName) << c.commandLine;
}

}  // namespace

#include "platform/core/process.h"
#include "platform/ui/application.h"

namespace {

// The platform turns argv into a command line from which the parser gives back argv[1] exactly.
TEST(CommandLine, ArgvRoundTripsThroughThePlatformCommandLine) {
    const std::vector<std::string> argument = {"plain.ans", "with space.nfo", "", "  lead.xm",
                                               "C:\\dir.v\\file"};
    for (const auto& first : argument) {
        std::vector<std::string> argv = {"/opt/torv view/torvview", first, "extra one"};
        std::vector<char*> pointers;
        for (auto& a : argv) pointers.push_back(a.data());
        platform::InitPlatform(static_cast<int>(pointers.size()), pointers.data());
        EXPECT_EQ(CommandLineFileName(platform::CommandLine()), first) << platform::CommandLine();
    }
}

}  // namespace
