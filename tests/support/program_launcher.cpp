/*
 * Turns a Launch into the arguments, environment and ChildSetup that StartProcess takes, so a test
 * gets the built program on its own display and home. The overload for a single file goes through
 * the general one, and ProgramCouldRead sends a shell through StartProcess with the same
 * permission setting, so its answer holds for the program too.
 */
#include "program_launcher.h"

#include <sys/stat.h>

#include <filesystem>

#include <QColor>
#include <QImage>

#include "test_support.h"

namespace torvtest {

std::string PrivateHome() {
    const std::string home = TemporaryDirectory();
    if (!home.empty()) chmod(home.c_str(), 0700);
    return home;
}

std::string BrowserStartFolder() {
    const std::string folder = FreshStartFolder();
    if (folder.empty()) return {};
    // The picture's path is built from StartFolderRoot, not from the folder returned, and the
    // picture is written only when nothing is there, so later calls reuse it.
    const std::string past = StartFolderRoot() + "/" + PastTheStartFolder;
    if (!std::filesystem::exists(past)) {
        QImage picture(PastTheStartFolderWidth, PastTheStartFolderHeight, QImage::Format_RGB32);
        picture.fill(QColor(255, 0, 255));
        picture.save(QString::fromStdString(past), "PNG");
    }
    return folder;
}

pid_t StartProgramOnDisplay(const XDisplay& display, const std::string& home, const Launch& launch) {
    std::vector<std::string> arguments = {BuiltProgram()};
    arguments.insert(arguments.end(), launch.arguments.begin(), launch.arguments.end());
    std::vector<std::string> environment = {"DISPLAY=" + display.name, "QT_QPA_PLATFORM=xcb", "HOME=" + home,
                                            "XDG_DATA_HOME=" + home + "/data", "XDG_RUNTIME_DIR=" + home};
    if (!launch.soundServer.empty()) environment.push_back("PULSE_SERVER=" + launch.soundServer);
    // StartProcess applies settings in turn, so these must come last to win: "HOME=/x" here
    // replaces the home set above, and a bare "HOME" removes it.
    environment.insert(environment.end(), launch.environment.begin(), launch.environment.end());
    // Never the test's own folder, which may be the build's: the browser would list it.
    const std::string folder = launch.folder.empty() ? TemporaryDirectory() : launch.folder;
    return StartProcess(arguments, environment, {folder, launch.addressSpace, true});
}

pid_t StartProgramOnDisplay(const XDisplay& display, const std::string& file, const std::string& home,
                            const std::vector<std::string>& extraEnvironment) {
    return StartProgramOnDisplay(display, home, {.arguments = {file}, .environment = extraEnvironment});
}

bool ProgramCouldRead(const std::string& path) {
    // The shell opens the file for the redirection and fails when it cannot.
    const pid_t probe = StartProcess({"/bin/sh", "-c", ": < \"$1\"", "sh", path}, {}, {.withoutPermissionOverride = true});
    // A probe that could not be started counts as readable; one still running after 10 seconds
    // gives -1 and counts as unreadable.
    return probe < 0 || WaitForExit(probe, 10) == 0;
}

}  // namespace torvtest
