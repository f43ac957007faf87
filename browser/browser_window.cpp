/*
 * Builds the browser's window with its controls once, then refits them whenever the preview's
 * content changes size. CreateBrowserWindow uses fixed numbers that equal LayoutBrowser's results
 * for 640 x 480 without a scroll bar, so a change to a margin belongs in both. LayoutBrowser needs
 * the window and its controls to exist already. The two share BrowserState, whose ScrollAllowance
 * also tells the event code whether a scroll bar can be read.
 */
#include "browser_window.h"

#include <string>

#include "browser_state.h"
#include "platform/core/process.h"
#include "platform/draw/images.h"
#include "platform/ui/controls.h"
#include "platform/ui/folder_tree.h"
#include "platform/ui/folder_tree_tips.h"
#include "platform/ui/windows.h"
#include "shell/icons.h"
#include "shell/shared_state.h"
#include "textart/sauce_description.h"

BrowserStateFields BrowserState;

// Cell.height is set by InstallTextFont, so the result counts only after that has run.
int PageWidth() { return Cell.height == 12 ? 640 : 720; }

namespace {

constexpr int StartWidth = 842;
constexpr int StartHeight = 529;
constexpr int TreeWidth = 200;

struct ToolBarButton {
    int number;
    const unsigned char* icon;
    const std::size_t& iconSize;
    const char* toolTip;
};

void AddButtons() {
    const ToolBarButton buttons[] = {
        {Browser::PreviousButton, PreviousIcon, PreviousIconSize, "Previous"},
        {Browser::PlayButton, PlayIcon, PlayIconSize, "Play"},
        {Browser::PauseButton, PauseIcon, PauseIconSize, "Pause"},
        {Browser::StopButton, StopIcon, StopIconSize, "Stop"},
        {Browser::NextButton, NextIcon, NextIconSize, "Next"},
    };
    // Each button's icon goes into the image of the button's own number.
    for (const ToolBarButton& button : buttons) {
        // This fills images 6 to 10. Number 9 was also the splash's picture, whose window is
        // closed before any mode starts.
        platform::LoadImageMemory(button.number, button.icon, button.iconSize);
        platform::AddToolBarImageButton(Browser::ToolBar, button.number, button.number);
        platform::SetToolBarButtonToolTip(Browser::ToolBar, button.number, button.toolTip);
    }
    platform::AddToolBarSeparator(Browser::ToolBar);
}

}  // namespace

void CreateBrowserWindow() {
    if (!platform::OpenWindow(Browser::Window, 0, 0, StartWidth, StartHeight, AppTitle,
                              platform::WindowCaption | platform::WindowSystemMenu))
        return;
    if (platform::CreateStatusBar(Browser::StatusBar, Browser::Window))
        platform::AddStatusBarField(Browser::StatusBar, StartWidth);
    if (!platform::IsWindow(Browser::Window)) return;

    std::string startFolder = platform::CurrentDirectory();
    // The patterns are appended straight to the folder, so it must end in exactly one slash:
    // "/art" becomes "/art/", "/" stays as it is, and an empty answer becomes "/".
    if (startFolder.empty() || startFolder.back() != '/') startFolder += '/';
    platform::FolderTree(Browser::FolderTree, Browser::Window, 0, 27, TreeWidth, 484, startFolder + BrowserPatterns);

    platform::CreateToolBar(Browser::ToolBar, Browser::Window);
    AddButtons();

    platform::Frame(Browser::PreviewFrame, Browser::Window, 200, 21, 643, 490);
    // Only the top frame's lower edge lies inside the window: a line under the tool bar.
    platform::Frame(Browser::TopFrame, Browser::Window, -5, -10, 850, 37);
    platform::TrackBar(Browser::VolumeBar, Browser::Window, 242, 2, 100, 20, 1, 8192);
    // The event code treats this bar as a percentage of the movie: 50 seeks to duration x 50 /
    // 100, the middle.
    platform::TrackBar(Browser::PositionBar, Browser::Window, 342, 2, 100, 20, 1, 100);
    platform::ClickableBox(Browser::ScopeBox, Browser::Window, 121, 2, 122, 20);

    platform::SetControlToolTip(Browser::VolumeBar, "Volume");
    platform::SetControlToolTip(Browser::PositionBar, "Amplification");
    // A file's item in the tree shows the SAUCE record at the file's end, read when asked for.
    platform::SetFolderTreeTips(Browser::FolderTree, &SauceDescriptionOfFile);

    platform::MoveControlIntoToolBar(Browser::ScopeBox, Browser::ToolBar);
    platform::MoveControlIntoToolBar(Browser::VolumeBar, Browser::ToolBar);
    platform::MoveControlIntoToolBar(Browser::PositionBar, Browser::ToolBar);
}

// A contentWidth of 0 asks for the standard preview area. For example, (0, 0, 1) with a 720-pixel
// page gives a frame of 723 x 490, a tree 484 high and 16 more pixels of window for the scroll
// bar.
void LayoutBrowser(std::int32_t contentWidth, std::int32_t contentHeight, std::uint8_t withScrollBar) {
    if (withScrollBar == 1) {
        BrowserState.ScrollAllowance = 16;
        if (contentHeight == 0) contentHeight = StandardPreviewHeight;
        platform::ScrollBar(Browser::PreviewScrollBar, Browser::Window,
                            (contentWidth != 0 ? contentWidth : PageWidth()) + PreviewLeft, PreviewTop, 16,
                            contentHeight, 0, 100, 1);
    } else {
        if (platform::IsControl(Browser::PreviewScrollBar)) platform::FreeControl(Browser::PreviewScrollBar);
        // With 0 here the event code takes the offset as 0 and no longer asks the freed bar for
        // its position.
        BrowserState.ScrollAllowance = 0;
    }

    // The field's width is given when it is added, so the bar is made anew below at the new width;
    // its text must be set again afterwards.
    platform::FreeStatusBar(Browser::StatusBar);

    const int extra = BrowserState.ScrollAllowance;
    const int width = contentWidth == 0 ? PageWidth() : contentWidth;
    // The width decides here too: with contentWidth 0 a passed height of 900 is ignored and 480 is
    // used.
    const int height = contentWidth == 0 ? StandardPreviewHeight : contentHeight;

    platform::SetWindowClientSize(Browser::Window, width + extra + PreviewLeft, height + ToolAndStatusBarsHeight);
    platform::MoveControl(Browser::FolderTree, 0, 27, TreeWidth, height + 4);
    platform::MoveControl(Browser::PreviewFrame, 200, 21, width + 3, height + 10);
    // The lower edge stays at -10 + 37 = 27, the top of the tree.
    platform::MoveControl(Browser::TopFrame, -5, -10, width + extra + 210, 37);

    platform::CreateStatusBar(Browser::StatusBar, Browser::Window);
    platform::AddStatusBarField(Browser::StatusBar, width + extra + PreviewLeft);
}
