// The program-wide callback, the wait for the next event, timers and the modal message box.
#include <chrono>
#include <thread>
#include <vector>

#include <QApplication>
#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include "platform/core/messagebox.h"
#include "platform/core/messagebox_testing.h"
#include "platform/core/messages.h"
#include "platform/core/timers.h"
#include "platform/ui/window_internals.h"
#include "platform/ui/windows.h"
#include "test_support.h"

namespace {

// The tests send messages by posting, direct dispatch, a closing widget or a timer, and compare
// two views of them: what the program-wide callback recorded and what the wait for the next event
// returned. The recording callback appends to a shared list and answers either handled or not
// handled, which decides the kind of event reported. The fixture empties that list and the pending
// events before each test, so counts start from zero. Timers are not part of its clean-up, so a
// test that starts one must kill it.
struct Seen {
    int window;
    unsigned message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
};
std::vector<Seen> g_seen;
unsigned g_handledMessage = 0;  // the callback answers 0 for this one

// Records the message before choosing the answer, so handled messages are counted too.
std::intptr_t RecordingCallback(int window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    g_seen.push_back({window, message, wParam, lParam});
    return message == g_handledMessage ? 0 : platform::NotHandled;
}

class Messages : public ::testing::Test {
protected:
    void SetUp() override {
        g_seen.clear();
        g_handledMessage = 0;
        platform::ClearPendingEvents();
        platform::SetWindowCallback(RecordingCallback);
    }
    void TearDown() override {
        // The callback goes first, so that closing window 5 adds nothing to the record. Only some
        // tests open that window, but it is closed after each of them.
        platform::SetWindowCallback(nullptr);
        platform::ClearPendingEvents();
        platform::CloseWindow(5);
    }
};

// Exactly one recorded message per wait shows that a wait does not run ahead through the queue.
// For WM_COMMAND the lParam decides: 8 with lParam 1 is tool bar item 8, while 8 with lParam 0 is
// Other with number -1.
TEST_F(Messages, TheWaitReportsEachKindAfterTheCallbackSawIt) {
    struct Case {
        unsigned message;
        std::uintptr_t wParam;
        std::intptr_t lParam;
        platform::EventKind kind;
        int number;
    } const cases[] = {
        {platform::WM_CLOSE, 0, 0, platform::EventKind::Close, -1},
        {platform::WM_PAINT, 0, 0, platform::EventKind::Paint, -1},
        {platform::WM_COMMAND, 8, 1, platform::EventKind::ToolBar, 8},
        {platform::WM_COMMAND, 8, 0, platform::EventKind::Other, -1},  // not from a tool bar
        {platform::WM_NOTIFY, 11, 0, platform::EventKind::Control, 11},
        {platform::WM_TIMER, 1, 0, platform::EventKind::Other, -1},
        {platform::MM_WOM_DONE, 0, 0, platform::EventKind::Other, -1},
    };
    for (const auto& c : cases) {
        g_seen.clear();
        platform::PostMessage(1, c.message, c.wParam, c.lParam);
        const platform::Event event = platform::WaitForEvent();
        ASSERT_EQ(g_seen.size(), 1u) << c.message;
        EXPECT_EQ(g_seen[0].message, c.message);
        EXPECT_EQ(g_seen[0].wParam, c.wParam);
        EXPECT_EQ(event.kind, c.kind) << c.message;
        EXPECT_EQ(event.number, c.number) << c.message;
        EXPECT_EQ(event.window, 1);
        EXPECT_EQ(event.message, c.message);
    }
}

TEST_F(Messages, AMessageTheCallbackHandledGetsNoDefaultHandling) {
    g_handledMessage = platform::WM_CLOSE;
    // Dispatching calls the callback at once and returns its answer, yet still leaves an event for
    // the next wait. A handled close arrives there as Other, an unhandled one as Close.
    EXPECT_EQ(platform::DispatchMessage(2, platform::WM_CLOSE), 0);
    EXPECT_EQ(platform::WaitForEvent().kind, platform::EventKind::Other);
    g_handledMessage = 0;
    EXPECT_EQ(platform::DispatchMessage(2, platform::WM_CLOSE), platform::NotHandled);
    EXPECT_EQ(platform::WaitForEvent().kind, platform::EventKind::Close);
}

TEST_F(Messages, ClosingAWindowAsksTheProgramAndLeavesTheWindowOpen) {
    ASSERT_TRUE(platform::OpenWindow(5, 0, 0, 80, 40, "closing", platform::WindowCaption | platform::WindowSystemMenu));
    platform::WindowWidget(5)->close();
    const platform::Event event = platform::WaitForEvent();
    EXPECT_EQ(event.kind, platform::EventKind::Close);
    EXPECT_EQ(event.window, 5);
    EXPECT_TRUE(platform::IsWindow(5));
    EXPECT_TRUE(platform::WindowWidget(5)->isVisible());
}

TEST_F(Messages, MessagesPostedFromAnotherThreadArriveInOrderOnTheLoop) {
    std::thread poster([] {
        for (int i = 0; i < 50; ++i) platform::PostMessage(3, platform::MM_WOM_DONE, static_cast<std::uintptr_t>(i));
    });
    // Joining before the first wait means all 50 messages are already queued, so none may be lost
    // or merged while nobody is waiting.
    poster.join();
    for (int i = 0; i < 50; ++i) {
        const platform::Event event = platform::WaitForEvent();
        EXPECT_EQ(event.window, 3);
        EXPECT_EQ(event.message, platform::MM_WOM_DONE);
    }
    ASSERT_EQ(g_seen.size(), 50u);
    // The wParam values 0 to 49 carry the posting order, which the window and message alone could
    // not show.
    for (int i = 0; i < 50; ++i) EXPECT_EQ(g_seen[i].wParam, static_cast<std::uintptr_t>(i));
}

TEST_F(Messages, TimersTickAsTimerMessagesUntilKilled) {
    platform::SetTimer(4, 1, 5);
    for (int i = 0; i < 3; ++i) {
        const platform::Event event = platform::WaitForEvent();
        EXPECT_EQ(event.message, platform::WM_TIMER);
        EXPECT_EQ(event.window, 4);
    }
    platform::KillTimer(4, 1);
    const std::size_t ticks = g_seen.size();
    // The paint gives the wait something to end on. Were the timer still running, a tick would
    // come within the 60 ms and the wait would return Other instead of Paint.
    QTimer::singleShot(60, [] { platform::PostMessage(4, platform::WM_PAINT); });
    EXPECT_EQ(platform::WaitForEvent().kind, platform::EventKind::Paint);
    EXPECT_EQ(g_seen.size(), ticks + 1);  // only the paint; no tick after the kill
}

// When each tick began and ended, and how the first tick keeps the thread from its loop.
struct TimedTick {
    std::chrono::steady_clock::time_point began, ended;
};
std::vector<TimedTick> g_ticks;
std::chrono::milliseconds g_firstTickTakes{0};

std::intptr_t TimingCallback(int, unsigned message, std::uintptr_t, std::intptr_t) {
    if (message != platform::WM_TIMER) return platform::NotHandled;
    const auto began = std::chrono::steady_clock::now();
    // The point: a tick that takes this long to handle.
    if (g_ticks.empty()) std::this_thread::sleep_for(g_firstTickTakes);
    g_ticks.push_back({began, std::chrono::steady_clock::now()});
    return 0;
}

// A tick that was handled slowly, or reached late because the thread was away from its loop, is
// not followed at once by another that keeps to the timer's first beat: each tick begins a whole
// interval after the last one ended, so a fade driven by it never shows two steps as one.
TEST_F(Messages, ATimerTicksAWholeIntervalAfterItsLastTickEvenWhenThatCameLate) {
    struct Case {
        const char* name;
        int handlingMilliseconds;  // the first tick's
        int awayMilliseconds;      // the thread away from its loop after the first tick
    } const cases[] = {
        {"handled in 12 ms", 12, 0},
        {"handled in 8 ms", 8, 0},
        {"away for 8 ms", 0, 8},
        {"away for 9 ms", 0, 9},
    };
    platform::SetWindowCallback(TimingCallback);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_ticks.clear();
        g_firstTickTakes = std::chrono::milliseconds(c.handlingMilliseconds);
        platform::SetTimer(6, 1, 5);
        while (g_ticks.empty()) platform::WaitForEvent();
        // The point: the thread kept from its loop, as a loaded machine keeps it.
        std::this_thread::sleep_for(std::chrono::milliseconds(c.awayMilliseconds));
        while (g_ticks.size() < 5) platform::WaitForEvent();
        platform::KillTimer(6, 1);
        for (std::size_t i = 1; i < g_ticks.size(); ++i)
            EXPECT_GE(g_ticks[i].began - g_ticks[i - 1].ended, std::chrono::milliseconds(4)) << "tick " << i + 1;
    }
}

// A tick may end its own timer, or replace it with one of another interval.
TEST_F(Messages, ATickThatKillsOrReplacesItsTimerLeavesNoTickOfTheOldOne) {
    static int s_ticks = 0;
    static bool s_replace = false;
    platform::SetWindowCallback([](int window, unsigned message, std::uintptr_t id, std::intptr_t) -> std::intptr_t {
        if (message != platform::WM_TIMER) return platform::NotHandled;
        if (++s_ticks == 1) {
            if (s_replace) platform::SetTimer(window, static_cast<int>(id), 40);
            else platform::KillTimer(window, static_cast<int>(id));
        }
        return 0;
    });
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replaced" : "killed");
        s_ticks = 0;
        s_replace = replace;
        platform::SetTimer(7, 1, 5);
        const auto started = std::chrono::steady_clock::now();
        // What the loop does in the 100 ms after the first tick.
        QTimer::singleShot(100, [] { platform::PostMessage(7, platform::WM_PAINT); });
        while (platform::WaitForEvent().kind != platform::EventKind::Paint) {
        }
        const auto elapsed = std::chrono::steady_clock::now() - started;
        if (replace) {
            EXPECT_GE(s_ticks, 2) << "the new timer never ticked";
            // 40 ms apart, not 5: at most the first, then one every 40 ms.
            EXPECT_LE(s_ticks, 1 + elapsed / std::chrono::milliseconds(40)) << "the old timer ticked on";
            platform::KillTimer(7, 1);
        } else {
            EXPECT_EQ(s_ticks, 1) << "the killed timer ticked on";
        }
    }
}

// The real box, not the test seam: while it waits for OK, other windows take no input and timer
// messages keep reaching the callback.
TEST_F(Messages, AModalBoxKeepsDispatchingAndBlocksTheOtherWindows) {
    ASSERT_TRUE(platform::OpenWindow(5, 0, 0, 80, 40, "behind the box", platform::WindowCaption));
    // Without a hook the call shows a real box and returns only once it is answered, so the closer
    // below must already be running.
    platform::SetMessageBoxHook(nullptr);
    platform::SetTimer(5, 2, 10);
    QStringList titles, texts;
    bool otherWindowBlocked = false;
    std::size_t ticksWhileOpen = 0;
    QTimer closer;
    closer.setInterval(20);
    // Runs inside the box's own event loop. It finds no box before one is shown or between two,
    // and otherwise leaves it open until five timer messages have been recorded.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        ticksWhileOpen = 0;
        for (const auto& seen : g_seen) ticksWhileOpen += seen.message == platform::WM_TIMER;
        if (ticksWhileOpen < 5) return;
        titles << box->windowTitle();
        texts << box->text();
        // Blocking is judged from the box's modality, not by sending input to window 5. Each box
        // overwrites the result.
        otherWindowBlocked = QApplication::activeModalWidget() != platform::WindowWidget(5) &&
                             box->windowModality() == Qt::ApplicationModal;
        // Emptying the record makes the next box gather five ticks of its own.
        g_seen.clear();
        box->button(QMessageBox::Ok)->click();
    });
    closer.start();
    platform::MessageBox("Error", "Something failed: 3");
    EXPECT_TRUE(otherWindowBlocked);
    // A byte of a file quoted in a message is no UTF-8: it shows as that byte, not as a mark;
    // a UTF-8 file name stays as it is.
    platform::MessageBox("TORVView Vantle", "Unknown char: \xC8(-56), get teh code right");
    // The bytes C3 A9 form one valid UTF-8 character, U+00E9; taken one by one they would show as
    // two.
    platform::MessageBox("Error", "Fichier \xC3\xA9t\xC3\xA9.ans");
    closer.stop();
    platform::KillTimer(5, 2);
    // The hook is program-wide, so without one a box raised by a later test would wait for a click
    // that never comes.
    platform::SetMessageBoxHook([](const std::string& t, const std::string& x) {
        torvtest::RecordedBoxes().push_back({t, x});
    });
    EXPECT_EQ(titles, QStringList({"Error", "TORVView Vantle", "Error"}));
    // In the second text C8 would start a two-byte UTF-8 sequence, but the "(" after it cannot
    // continue one, so the byte stands for U+00C8.
    EXPECT_EQ(texts, QStringList({"Something failed: 3",
                                  QString::fromUtf8("Unknown char: \u00C8(-56), get teh code right"),
                                  QString::fromUtf8("Fichier \u00E9t\u00E9.ans")}));
    EXPECT_GE(ticksWhileOpen, 5u);
}

}  // namespace
