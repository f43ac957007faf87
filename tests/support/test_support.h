// Shared by all test executables: the platform runs offscreen, message boxes are recorded instead
// of shown, and the end of the process becomes an exception the test can expect.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace torvtest {

// Thrown where the program would end the process.
struct ProcessEnded {};

struct RecordedBox {
    std::string title;
    std::string text;
    bool operator==(const RecordedBox&) const = default;
};

std::vector<RecordedBox>& RecordedBoxes();
void ClearRecordedBoxes();

// The built program, for end-to-end tests that run it as a subprocess.
std::string BuiltProgram();
// A path inside the source tree.
std::string SourcePath(const std::string& relative);
// A fresh empty directory that is removed at the end of the test executable.
std::string TemporaryDirectory();
// Removes every directory TemporaryDirectory made; the mains call it before they end the process,
// which skips the static tear-down that would otherwise do it.
void RemoveTemporaryDirectories();

// Runs the toolkit's event loop until `done` holds or `timeoutMilliseconds` have passed; true when
// it holds. Events the loop reports meanwhile are dropped.
bool PumpUntil(const std::function<bool()>& done, int timeoutMilliseconds);
// Runs the event loop for a while.
void PumpFor(int milliseconds);

// Largest difference between two sample sequences of the same length; 65536 when the lengths differ.
int MaxDifference(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b);

// What the call printed on standard error, from any thread, while it ran.
std::string StandardErrorOf(const std::function<void()>& call);

// What the call printed on standard error with the toolkit's logging rules (QT_LOGGING_RULES's
// syntax, e.g. "torv.*=true") in force; "" for none, as in a normal run. The rules are cleared
// afterwards.
std::string LoggedBy(const std::string& rules, const std::function<void()>& call);

// Writes bytes to a file, creating it.
void WriteFile(const std::string& path, const std::string& bytes);
// The bytes of a file; "" when it cannot be read.
std::string ReadWholeFile(const std::string& path);

// The folder in the per-user data folder that holds a build of the module engine: "engine-" and
// the first 12 hexadecimal digits of the SHA-256 of the engine's bytes.
std::string EngineFolderOf(const std::string& engine);

struct ProcessResult {
    int exitCode = -1;   // -1 when it did not end normally (signal, or killed on time-out)
    bool timedOut = false;
    std::string output;  // stdout and stderr together
};
// Runs the program with arguments and extra environment ("NAME=value" sets, a bare "NAME"
// removes), waiting at most
// `timeoutSeconds`; a process still running then is killed.
ProcessResult RunProgram(const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment = {}, int timeoutSeconds = 20);

}  // namespace torvtest

std::ostream& operator<<(std::ostream& out, const torvtest::RecordedBox& box);
