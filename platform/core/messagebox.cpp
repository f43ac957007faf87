#include "messagebox.h"
#include "messagebox_testing.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QStringDecoder>
#include <QTimer>
#include <QWidget>

namespace platform {
namespace {

MessageBoxHook g_hook;

// Message texts are 8-bit: mostly ASCII and file names (UTF-8 here), but a message may quote a
// single byte of a file, which is no UTF-8; such a text is shown byte for byte as Latin-1.
QString MessageText(const std::string& text) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    return utf8.hasError() ? QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())) : decoded;
}

// A box that places itself in the middle of its owner, or of the screen when it has none, once it
// knows its size and before it is mapped. Left to itself it would be placed by the window manager,
// which may put it in a corner, away from a splash it belongs to. Some window managers place a box
// that belongs to another window as they map it, whatever the box asked for (openbox may centre it
// on the owner's corner, or at the screen's edge): while it appears, the box moves back to where it
// belongs whenever it is moved elsewhere. "While it appears" is counted from its first paint, when
// it is on the screen: on a busy machine the window manager may take its time to map it.
class CentredBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        QWidget* owner = parentWidget();
        // A window that the window manager has not yet framed may give a frame of 1 x 1 at its
        // place; its own size then stands in.
        QRect area;
        if (owner) area = QRect(owner->frameGeometry().topLeft(), owner->frameGeometry().size().expandedTo(owner->size()));
        if (area.isEmpty() && screen()) area = screen()->availableGeometry();
        if (area.isEmpty()) return;
        target_ = area.center() - QPoint(width() / 2, height() / 2);
        move(target_);
        placing_ = true;
    }
    void paintEvent(QPaintEvent* event) override {
        QMessageBox::paintEvent(event);
        if (!placing_ || placingEnds_) return;
        placingEnds_ = true;
        QTimer::singleShot(PlacingMilliseconds, this, [this] { placing_ = false; });
    }
    void moveEvent(QMoveEvent* event) override {
        QMessageBox::moveEvent(event);
        if (placing_ && pos() != target_) move(target_);
    }

private:
    static constexpr int PlacingMilliseconds = 1500;
    QPoint target_;
    bool placing_ = false;
    bool placingEnds_ = false;  // the timer that ends the placing is set
};

bool AnyVisibleWindowOnTop() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && (window->windowFlags() & Qt::WindowStaysOnTopHint)) return true;
    return false;
}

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
    CentredBox box(QMessageBox::NoIcon, MessageText(title), MessageText(text), QMessageBox::Ok, owner);
    // A box of no window still must not open beneath a window of ours that stays on top (the
    // splash, before the window manager has made it the active window).
    if (!owner && AnyVisibleWindowOnTop()) box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.setWindowModality(Qt::ApplicationModal);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}

}  // namespace platform
