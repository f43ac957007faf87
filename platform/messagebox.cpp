#include "messagebox.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

#include "internal.h"

namespace platform {
namespace {

MessageBoxHook g_hook;

}  // namespace

void SetMessageBoxHook(MessageBoxHook hook) { g_hook = std::move(hook); }

void MessageBox(const std::string& title, const std::string& text) {
    if (g_hook) {
        g_hook(title, text);
        return;
    }
    // Owned by the active window when it is one of ours, by none otherwise. Application-modal:
    // the other windows take no input, but their messages (sound, timers) keep being dispatched.
    QWidget* owner = QApplication::activeWindow();
    QMessageBox box(QMessageBox::NoIcon, QString::fromLocal8Bit(title.c_str()),
                    QString::fromLocal8Bit(text.c_str()), QMessageBox::Ok, owner);
    box.setWindowModality(Qt::ApplicationModal);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}

}  // namespace platform
