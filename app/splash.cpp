#include "splash.h"

#include <chrono>
#include <cstddef>
#include <utility>

#include "platform/core/messages.h"
#include "platform/core/process.h"
#include "platform/core/timers.h"
#include "platform/draw/images.h"
#include "platform/ui/application.h"
#include "platform/ui/controls.h"
#include "platform/ui/windows.h"

extern "C" const unsigned char SplashImage[];
extern const std::size_t SplashImageSize;

std::int32_t SplashAlpha = 0;

namespace {

constexpr int FadeStep = 5;
constexpr int TickMilliseconds = 5;
constexpr int HoldMilliseconds = 500;
// The region leaves out 3 pixels at the left and top edges, none at the right and bottom.
constexpr int RegionInset = 3;
constexpr int CornerEllipse = 20;

std::function<void()> g_whileHeld;

// The half second the splash stays opaque: the program's own preparations, then a wait for the rest.
void HoldSplash() {
    const auto start = std::chrono::steady_clock::now();
    if (auto work = std::exchange(g_whileHeld, {})) work();
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    if (spent.count() < HoldMilliseconds) platform::SleepMilliseconds(HoldMilliseconds - static_cast<int>(spent.count()));
}

}  // namespace

void ShowSplash() {
    platform::LoadImageMemory(SplashPicture, SplashImage, SplashImageSize);
    const int width = platform::ImageWidth(SplashPicture);
    const int height = platform::ImageHeight(SplashPicture);

    // Created hidden with the styles it keeps: no frame, off the task bar, above normal windows.
    platform::OpenWindow(SplashWindow, 0, 0, width, height, "",
                         platform::WindowBorderless | platform::WindowHidden | platform::WindowToolWindow |
                             platform::WindowTopMost);
    // Each half is taken on its own, so odd sizes round the same way as the screen's.
    platform::SetWindowGeometry(SplashWindow, (platform::ScreenWidth() >> 1) - (width >> 1),
                                (platform::ScreenHeight() >> 1) - (height >> 1), width, height);
    // No alpha 0 while hidden: an X window takes its opacity to the screen with it, so it would
    // appear transparent until the next call. The splash is opaque from the moment it appears.
    platform::SetWindowRoundRegion(SplashWindow, RegionInset, RegionInset, width, height, CornerEllipse,
                                   CornerEllipse);
    platform::ImageView(SplashView, SplashWindow, 0, 0, SplashPicture);
    platform::ShowWindow(SplashWindow);

    SplashAlpha = 255;
    platform::SetWindowAlpha(SplashWindow, SplashAlpha);
}

void FadeOutSplash(std::function<void()> whileHeld) {
    g_whileHeld = std::move(whileHeld);
    platform::SetWindowCallback(SplashCallback);
    platform::SetTimer(SplashWindow, SplashTimer, TickMilliseconds);
    // The fade happens in the callback as the loop dispatches the timer's ticks.
    while (SplashAlpha != -1) platform::WaitForEvent();
    platform::CloseWindow(SplashWindow);
}

std::intptr_t SplashCallback(int window, unsigned message, std::uintptr_t wParam, std::intptr_t) {
    if (window != SplashWindow) return platform::NotHandled;
    switch (message) {
    case platform::WM_NCHITTEST:
        return platform::HTCAPTION;
    case platform::WM_TIMER:
        if (wParam != SplashTimer) return 0;
        if (SplashAlpha == 255) HoldSplash();
        if (SplashAlpha > 0) {
            SplashAlpha -= FadeStep;
            platform::SetWindowAlpha(SplashWindow, SplashAlpha);
        } else {
            platform::KillTimer(SplashWindow, SplashTimer);
            SplashAlpha = -1;
        }
        return 0;
    default:
        return platform::NotHandled;
    }
}
