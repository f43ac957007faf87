/*
 * Runs the test suite with message boxes recorded and process end turned into a ProcessEnded
 * exception, both hooks being in place before the first test.
 */
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/core/messagebox.h"
#include "platform/core/messagebox_testing.h"
#include "platform/core/process.h"
#include "platform/core/process_testing.h"
#include "platform/ui/application.h"
#include "test_support.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The 0 keeps a QT_QPA_PLATFORM already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    platform::InitPlatform(argc, argv);
    platform::SetMessageBoxHook([](const std::string& title, const std::string& text) {
        torvtest::RecordedBoxes().push_back({title, text});
    });
    platform::SetProcessEndHook([] { throw torvtest::ProcessEnded{}; });
    const int result = RUN_ALL_TESTS();
    // End as the program does: objects released, no static tear-down of the toolkit.
    platform::ReleaseAllObjects();
    torvtest::RemoveTemporaryDirectories();
    // _Exit need not flush stdio buffers.
    std::fflush(nullptr);
    std::_Exit(result);
}
