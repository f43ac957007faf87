// The fixture of every end-to-end suite: one private X server with a window manager for the suite,
// ended in the suite's tear-down (the test runner ends the process without running static
// destructors), and a home of each test's own for the built program.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "program_launcher.h"
#include "test_support.h"
#include "x_display.h"

namespace torvtest {

// `Base` is the suite's other fixture, set up first (::testing::Test when there is none).
template <class Base = ::testing::Test>
class OnDisplay : public Base {
protected:
    static void SetUpTestSuite() { display_ = new XDisplay; }
    static void TearDownTestSuite() {
        delete display_;
        display_ = nullptr;
    }

    void SetUp() override {
        Base::SetUp();
        if (this->HasFatalFailure()) return;
        ASSERT_FALSE(BuiltProgram().empty());
        ASSERT_TRUE(display_->ready) << display_->failure;
        home_ = PrivateHome();
    }

    // The built program on the suite's display, with the test's home.
    pid_t StartProgram(const Launch& launch) const { return StartProgramOnDisplay(*display_, home_, launch); }

    static inline XDisplay* display_ = nullptr;
    std::string home_;
};

using OnDisplayTest = OnDisplay<>;

}  // namespace torvtest
