#include "windows.h"
#include "windows_testing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QBackingStore>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QMouseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include "platform/core/messages.h"
#include "platform/core/object_table.h"
#include "platform/core/release_order.h"
#include "platform/draw/drawing_target.h"
#include "window_internals.h"

namespace platform {
namespace {

// Window systems that take no window opacity or shape from the program (Wayland) leave both to be
// drawn into the window's own pixels, over a transparent background.
bool WindowSystemTakesOpacityAndShape() { return !QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

// The drawing surface: a transparent layer over the client area that shows what was drawn
// straight onto the window. It takes no input and its repaints are never reported.
// Painted last, over all the controls, it is also where a window that draws its own opacity and
// shape applies them to everything beneath.
class SurfaceLayer : public QWidget {
public:
    explicit SurfaceLayer(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    QImage image;
    bool drawsOpacityAndShape = false;
    int alpha = 255;
    QRegion shape;  // empty: the whole window

protected:
    void paintEvent(QPaintEvent* event) override {
        if (image.isNull() && !drawsOpacityAndShape) return;
        QPainter painter(this);
        if (!image.isNull()) painter.drawImage(event->rect(), image, event->rect());
        if (!drawsOpacityAndShape) return;
        if (alpha < 255) {
            painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            painter.fillRect(event->rect(), QColor(0, 0, 0, alpha));
        }
        if (!shape.isEmpty()) {
            painter.setCompositionMode(QPainter::CompositionMode_Clear);
            painter.setClipRegion(QRegion(event->rect()) - shape);
            painter.fillRect(event->rect(), Qt::transparent);
        }
    }
};

class TopWindow : public QWidget {
public:
    TopWindow(int number, unsigned flags) : number_(number) {
        Qt::WindowFlags qtFlags = Qt::Window;
        if (flags & WindowBorderless) {
            qtFlags = Qt::Window | Qt::FramelessWindowHint;
        } else {
            qtFlags |= Qt::CustomizeWindowHint;
            if (flags & WindowCaption) qtFlags |= Qt::WindowTitleHint;
            if (flags & WindowSystemMenu) qtFlags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        }
        if (flags & WindowToolWindow) qtFlags |= Qt::Tool;
        if (flags & WindowTopMost) qtFlags |= Qt::WindowStaysOnTopHint;
        setWindowFlags(qtFlags);
        setAttribute(Qt::WA_DeleteOnClose, false);
        layer_ = new SurfaceLayer(this);
        // Only the borderless splash fades and is rounded.
        if ((flags & WindowBorderless) && !WindowSystemTakesOpacityAndShape()) {
            setAttribute(Qt::WA_TranslucentBackground);
            layer_->drawsOpacityAndShape = true;
        }
    }

    int number() const { return number_; }
    SurfaceLayer* layer() const { return layer_; }
    int alpha = 255;

    void FitLayer() {
        layer_->setGeometry(0, 0, width(), height());
        if (layer_->image.size() != size()) {
            QImage fresh(size(), QImage::Format_ARGB32_Premultiplied);
            fresh.fill(Qt::transparent);
            layer_->image = fresh;
        }
        layer_->raise();
    }

protected:
    // A press the callback hit-tests as the caption moves the window: the window manager's own
    // move where it offers one, else the window follows the mouse until the button is released.
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        const QPoint at = event->globalPosition().toPoint();
        if (DispatchMessage(number_, WM_NCHITTEST, 0, PointParam(at.x(), at.y())) != HTCAPTION) return;
        if (windowHandle() && windowHandle()->startSystemMove()) return;
        dragging_ = true;
        dragOffset_ = at - pos();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (dragging_) move(event->globalPosition().toPoint() - dragOffset_);
    }
    void mouseReleaseEvent(QMouseEvent*) override { dragging_ = false; }

    void closeEvent(QCloseEvent* event) override {
        // Only the program's loop closes a window; the request becomes WM_CLOSE.
        event->ignore();
        DispatchMessage(number_, WM_CLOSE);
    }
    void resizeEvent(QResizeEvent*) override { FitLayer(); }
    // Sent to the callback, as a move is; the loop never sees it.
    void moveEvent(QMoveEvent*) override {
        if (WindowCallback callback = CurrentWindowCallback()) callback(number_, WM_MOVE, 0, 0);
    }
    void childEvent(QChildEvent* event) override {
        QWidget::childEvent(event);
        // Controls added later must stay below the surface.
        if (event->type() == QEvent::ChildPolished && layer_) layer_->raise();
    }

public:
    void WatchExposes() {
        winId();  // creates the native window now
        if (windowHandle()) windowHandle()->installEventFilter(&exposeWatch_);
    }

private:
    // The window system uncovering the window is what the program sees as a paint request.
    class ExposeWatch : public QObject {
    public:
        explicit ExposeWatch(TopWindow* window) : window_(window) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Expose && window_->windowHandle() &&
                window_->windowHandle()->isExposed()) {
                window_->layer()->image.fill(Qt::transparent);
                PostMessage(window_->number(), WM_PAINT);
            }
            return false;
        }

    private:
        TopWindow* window_;
    };

    int number_;
    SurfaceLayer* layer_;
    bool dragging_ = false;
    QPoint dragOffset_;
    ExposeWatch exposeWatch_{this};
};

NumberedTable<TopWindow> g_windows;

// X window sides are limited to 32767 pixels, and the toolkit makes no X window larger. A larger
// request would still size the widget and its drawing surface to the full request: gigabytes for
// a page window whose lower part no window can show.
constexpr int LargestWindowSide = 32767;

constexpr int ShowTimeoutMilliseconds = 2000;

QSize ClientSize(int width, int height) {
    return {std::clamp(width, 0, LargestWindowSide), std::clamp(height, 0, LargestWindowSide)};
}

// The toolkit queues its requests to the X server until its event loop next runs, and a caller
// may block the thread before then: sends them now. Nothing to do without X.
void SendToWindowSystem() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (xcb_connection_t* connection = x11 ? x11->connection() : nullptr) xcb_flush(connection);
}

}  // namespace

std::intptr_t PointParam(int x, int y) {
    return static_cast<std::intptr_t>((static_cast<std::uint32_t>(y & 0xffff) << 16) |
                                      static_cast<std::uint32_t>(x & 0xffff));
}

QRegion RoundRectRegion(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    ellipseWidth = std::min(std::abs(ellipseWidth), right - left);
    ellipseHeight = std::min(std::abs(ellipseHeight), bottom - top);
    if (ellipseWidth < 2 || ellipseHeight < 2) return QRegion(left, top, right - left, bottom - top);

    // A pixel belongs to the region when its centre lies inside the rounded rectangle whose sides
    // run along left, top, right and bottom and whose corners are quarters of the ellipse.
    const double radiusX = ellipseWidth / 2.0;
    const double radiusY = ellipseHeight / 2.0;
    QRegion region;
    for (int y = top; y < bottom; ++y) {
        const double centreY = y + 0.5;
        double intoCorner = 0;  // how far the row lies inside the top or bottom corners
        if (centreY < top + radiusY) intoCorner = top + radiusY - centreY;
        else if (centreY > bottom - radiusY) intoCorner = centreY - (bottom - radiusY);
        const double ratio = intoCorner / radiusY;
        const double halfWidth = radiusX * std::sqrt(std::max(0.0, 1.0 - ratio * ratio));
        const int first = static_cast<int>(std::ceil(left + radiusX - halfWidth - 0.5));
        const int last = static_cast<int>(std::floor(right - radiusX + halfWidth - 0.5));
        if (last >= first) region += QRect(first, y, last - first + 1, 1);
    }
    return region;
}

bool OpenWindow(int n, int x, int y, int clientWidth, int clientHeight, const std::string& title,
                unsigned flags) {
    auto& window = g_windows.Create(n, std::make_unique<TopWindow>(n, flags));
    window.setWindowTitle(QString::fromLocal8Bit(title.c_str()));
    window.setFixedSize(ClientSize(clientWidth, clientHeight));
    window.move(x, y);
    window.FitLayer();
    window.WatchExposes();
    if (flags & WindowToolWindow) KeepOffTaskBar(&window);
    if (!(flags & WindowHidden)) window.show();
    return true;
}

void CloseWindow(int n) { g_windows.Free(n); }
bool IsWindow(int n) { return g_windows.Get(n) != nullptr; }

void ShowWindow(int n) {
    auto* window = g_windows.Get(n);
    if (!window) return;
    window->show();
    window->activateWindow();
    // On screen means the window system has mapped and uncovered it; a window manager that never
    // does is not waited for long.
    QDeadlineTimer deadline(ShowTimeoutMilliseconds);
    while (window->windowHandle() && !window->windowHandle()->isExposed() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
}

void SetWindowGeometry(int n, int x, int y, int clientWidth, int clientHeight) {
    if (auto* window = g_windows.Get(n)) {
        window->setFixedSize(ClientSize(clientWidth, clientHeight));
        window->move(x, y);
    }
}

void SetWindowClientSize(int n, int clientWidth, int clientHeight) {
    if (auto* window = g_windows.Get(n)) window->setFixedSize(ClientSize(clientWidth, clientHeight));
}

void RedrawWindow(int n, bool erase) {
    auto* window = g_windows.Get(n);
    if (!window) return;
    if (erase) window->layer()->image.fill(Qt::transparent);
    window->update();
    PostMessage(n, WM_PAINT);
}

int WindowX(int n) {
    auto* window = g_windows.Get(n);
    return window ? window->x() : 0;
}
int WindowY(int n) {
    auto* window = g_windows.Get(n);
    return window ? window->y() : 0;
}
int WindowClientWidth(int n) {
    auto* window = g_windows.Get(n);
    return window ? window->width() : 0;
}
int WindowClientHeight(int n) {
    auto* window = g_windows.Get(n);
    return window ? window->height() : 0;
}
std::string WindowTitle(int n) {
    auto* window = g_windows.Get(n);
    return window ? window->windowTitle().toLocal8Bit().toStdString() : std::string();
}

void SetWindowAlpha(int n, int alpha) {
    if (auto* window = g_windows.Get(n)) {
        const bool changed = window->alpha != alpha;
        window->alpha = alpha;
        if (window->layer()->drawsOpacityAndShape) {
            // The next frame draws it, at the compositor's pace; the layer's repaint takes the
            // controls beneath with it, as everything under a change of a translucent window is
            // drawn again.
            window->layer()->alpha = std::clamp(alpha, 0, 255);
            if (changed) window->layer()->update();
            return;
        }
        window->setWindowOpacity(alpha / 255.0);
        // A change is at the server now: a fade's steps come from timer ticks, between which
        // nothing else sends the toolkit's queue. (The toolkit sends nothing for an unchanged value.)
        if (changed) SendToWindowSystem();
    }
}

int WindowAlpha(int n) {
    auto* window = g_windows.Get(n);
    return window ? window->alpha : 0;
}

void SetWindowRoundRegion(int n, int left, int top, int right, int bottom, int ellipseWidth,
                          int ellipseHeight) {
    auto* window = g_windows.Get(n);
    if (!window) return;
    const QRegion region = RoundRectRegion(left, top, right, bottom, ellipseWidth, ellipseHeight);
    // Where the window system takes no shape, the mask still bounds where the window takes input.
    window->setMask(region);
    if (window->layer()->drawsOpacityAndShape) {
        window->layer()->shape = region;
        window->layer()->update();
    }
}

bool WindowRegionHolds(int n, int x, int y) {
    auto* window = g_windows.Get(n);
    if (!window) return false;
    return window->mask().isEmpty() || window->mask().contains(QPoint(x, y));
}

void ClearWindowSurface(int n) {
    if (auto* window = g_windows.Get(n)) {
        window->layer()->image.fill(Qt::transparent);
        window->layer()->update();
    }
}

QWidget* WindowWidget(int n) { return g_windows.Get(n); }
QWidget* WindowClientArea(int n) { return g_windows.Get(n); }

int WindowNumberOf(const QWidget* widget) {
    auto* window = dynamic_cast<const TopWindow*>(widget);
    return window ? window->number() : -1;
}

QImage* WindowSurface(int n) {
    auto* window = g_windows.Get(n);
    return window ? &window->layer()->image : nullptr;
}

QImage* WindowSurfacePixels(int n) { return WindowSurface(n); }

bool StartWindowDrawing(int n) { return StartSurfaceDrawing(WindowSurface(n), n, WindowSurfaceChanged); }

namespace {

// True when every pixel of the rectangle of the surface is opaque: there it alone decides what the
// window shows, whatever lies beneath.
bool OpaqueOnSurface(const QImage& image, const QRect& rect) {
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (qAlpha(line[x]) != 255) return false;
    }
    return true;
}

// The backing store's image when its pixels are 32-bit words of the surface's layout.
QImage* SameLayoutImage(QPaintDevice* device) {
    auto* image = device && device->devType() == QInternal::Image ? static_cast<QImage*>(device) : nullptr;
    // Opaque premultiplied pixels are the same 32-bit values in any of the 32-bit RGB formats.
    const bool sameLayout = image && (image->format() == QImage::Format_RGB32 ||
                                      image->format() == QImage::Format_ARGB32_Premultiplied ||
                                      image->format() == QImage::Format_ARGB32);
    return sameLayout ? image : nullptr;
}

void CopyRows(const QImage& from, QImage& to, const QRect& rect) {
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        std::memcpy(to.scanLine(y) + rect.left() * 4, from.constScanLine(y) + rect.left() * 4,
                    static_cast<std::size_t>(rect.width()) * 4);
}

// Puts an opaque rectangle of the surface straight into the window's backing store and shows just
// that: no repaint of the controls beneath, no composition of the window. The scopes draw 25 to
// 50 times a second, and a repaint through the widgets costs several times the drawing.
bool ShowOpaqueRectangle(TopWindow& window, const QRect& rect) {
    QWindow* handle = window.windowHandle();
    QBackingStore* store = window.backingStore();
    if (!handle || !handle->isExposed() || !store || !window.isVisible() || handle->devicePixelRatio() != 1.0)
        return false;
    const QImage& image = window.layer()->image;
    if (!image.rect().contains(rect) || !OpaqueOnSurface(image, rect)) return false;

    // A small rectangle goes to the X window itself. The backing store takes the same pixels
    // without waiting for the server, which read them last a frame ago or more, so that an expose
    // shows them too.
    QImage* stored = SameLayoutImage(store->paintDevice());
    if (stored && stored->rect().contains(rect) && PutOnWindow(&window, image, rect)) {
        CopyRows(image, *stored, rect);
        return true;
    }

    const QRegion region(rect);
    store->beginPaint(region);
    QPaintDevice* device = store->paintDevice();
    if (!device) {
        store->endPaint();
        return false;
    }
    QImage* target = SameLayoutImage(device);
    if (target && target->rect().contains(rect)) {
        CopyRows(image, *target, rect);
    } else {
        QPainter painter(device);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(rect.topLeft(), image, rect);
    }
    store->endPaint();
    store->flush(region, handle);
    return true;
}

}  // namespace

void WindowSurfaceChanged(int n, int x, int y, int width, int height) {
    auto* window = g_windows.Get(n);
    if (!window) return;
    const QRect rect(x, y, width, height);
    if (!ShowOpaqueRectangle(*window, rect)) window->layer()->update(rect);
}

namespace {

void ReleaseAllWindows() { g_windows.FreeAll(); }

// Signed up as the program starts: only a program that links this file can hold what it frees.
[[maybe_unused]] const bool g_releaseSignedUp = ReleaseWith(ReleaseStep::Windows, ReleaseAllWindows);

}  // namespace

}  // namespace platform
