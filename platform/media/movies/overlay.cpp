// The picture on X: the sink draws each frame into a native child window of the program's window
// through GstVideoOverlay, without a copy through the toolkit.
#include <gst/video/videooverlay.h>

#include <atomic>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "picture.h"

namespace movie_module {
namespace {

class OverlayPicture;

// A native window the toolkit never paints: the sink does.
class OverlayArea : public QWidget {
public:
    explicit OverlayArea(OverlayPicture* owner) : owner_(owner) {
        setAttribute(Qt::WA_NativeWindow);
        setAttribute(Qt::WA_DontCreateNativeAncestors);
        setAttribute(Qt::WA_PaintOnScreen);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    ~OverlayArea() override;
    void Disown() { owner_ = nullptr; }
    QPaintEngine* paintEngine() const override { return nullptr; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    OverlayPicture* owner_;
};

class OverlayPicture : public Picture {
public:
    explicit OverlayPicture(GstElement* sink) : sink_(GST_ELEMENT(gst_object_ref(sink))) {
        // The sink only draws when the toolkit asks it (Exposed): left to itself it would redraw
        // the load's frame whenever the window is mapped.
        g_object_set(sink_, "handle-events", FALSE, "force-aspect-ratio", FALSE, nullptr);
        DrawIn(HiddenXWindow());
        GstPad* pad = gst_element_get_static_pad(sink_, "sink");
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, CountFrame, this, nullptr);
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, KeepWindow, this, nullptr);
        gst_object_unref(pad);
    }
    ~OverlayPicture() override {
        if (area_) {
            area_->Disown();
            delete area_.data();
        }
        gst_object_unref(sink_);
    }

    GstElement* Sink() override { return sink_; }

    void Show(QWidget* client, const QRect& placement, bool loadsFrame) override {
        // The toolkit would otherwise give the area's siblings native windows too, the window's
        // drawing surface above it among them, which would cover the picture.
        QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
        if (!area_) area_ = new OverlayArea(this);
        if (area_->parentWidget() != client) {
            area_->setParent(client);
            area_->setGeometry(placement);
        }
        framesSinceShown_ = 0;
        showLoadsFrame_ = loadsFrame;
        area_->show();
        DrawIn(area_->winId());
        // At the next turn of the event loop, unless the movie has moved on meanwhile (the
        // browser's Play after Pause plays and moves at once).
        if (loadsFrame) QTimer::singleShot(0, area_.data(), [this] { Exposed(); });
    }

    void Place(const QRect& placement) override {
        if (area_) area_->setGeometry(placement);
    }

    void DropLoadsFrame() override { showLoadsFrame_ = false; }

    // The window needs its picture again: the sink draws its latest frame, unless that is the
    // load's and the movie has moved on from it.
    void Exposed() {
        if (showLoadsFrame_ || framesSinceShown_ > 0) gst_video_overlay_expose(GST_VIDEO_OVERLAY(sink_));
    }
    // Its window is about to go (the toolkit's window was closed): the sink draws out of sight.
    void AreaGoing() { DrawIn(HiddenXWindow()); }

private:
    void DrawIn(guintptr window) {
        window_ = window;
        gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(sink_), window);
    }

    // A pipeline that starts anew takes its sink down to NULL, where the sink forgets the window
    // and would open a window of its own on the desktop: the window is given again before the
    // sink sees the format of the new run's frames, which is when it looks for one.
    static GstPadProbeReturn KeepWindow(GstPad*, GstPadProbeInfo* info, gpointer self) {
        if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_CAPS) {
            auto* picture = static_cast<OverlayPicture*>(self);
            gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(picture->sink_), picture->window_.load());
        }
        return GST_PAD_PROBE_OK;
    }

    static GstPadProbeReturn CountFrame(GstPad*, GstPadProbeInfo*, gpointer self) {
        ++static_cast<OverlayPicture*>(self)->framesSinceShown_;
        return GST_PAD_PROBE_OK;
    }

    GstElement* sink_;
    QPointer<OverlayArea> area_;
    bool showLoadsFrame_ = false;
    std::atomic<int> framesSinceShown_{0};  // counted on the streaming thread
    std::atomic<guintptr> window_{0};       // where the sink draws, read on the streaming thread
};

OverlayArea::~OverlayArea() {
    if (owner_) owner_->AreaGoing();
}

void OverlayArea::paintEvent(QPaintEvent*) {
    if (owner_) owner_->Exposed();
}

// Xv scales in the display's hardware; the X server of the tests (Xvfb) has none, and then the
// plain X sink serves. Which one works is found once.
GstElement* MakeXSink() {
    static const char* chosen = nullptr;
    static bool tried = false;
    if (tried) return chosen ? gst_element_factory_make(chosen, nullptr) : nullptr;
    tried = true;
    for (const char* name : {"xvimagesink", "ximagesink"}) {
        GstElement* sink = gst_element_factory_make(name, nullptr);
        if (!sink) continue;
        gst_object_ref_sink(sink);
        const bool works = gst_element_set_state(sink, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE;
        gst_element_set_state(sink, GST_STATE_NULL);
        gst_object_unref(sink);
        if (works) {
            chosen = name;
            return gst_element_factory_make(name, nullptr);
        }
    }
    return nullptr;
}

}  // namespace

unsigned long HiddenXWindow() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return 0;
    // Never shown, never freed: sinks of movies not yet shown draw here.
    static QWidget* hidden = [] {
        auto* widget = new QWidget;
        widget->setAttribute(Qt::WA_NativeWindow);
        widget->setAttribute(Qt::WA_DontShowOnScreen);
        widget->winId();
        return widget;
    }();
    return static_cast<unsigned long>(hidden->winId());
}

std::unique_ptr<Picture> MakeOverlayPicture() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    GstElement* sink = MakeXSink();
    if (!sink) return nullptr;
    gst_object_ref_sink(sink);
    auto picture = std::make_unique<OverlayPicture>(sink);
    gst_object_unref(sink);
    return picture;
}

}  // namespace movie_module
