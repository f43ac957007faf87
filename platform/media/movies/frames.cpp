// The picture where the sink cannot draw on a window of its own (the toolkit's offscreen platform,
// Wayland): each frame is converted to 32-bit pixels, handed to the GUI thread and painted by an
// ordinary child widget, scaled to the area.
#include <gst/video/video.h>

#include <mutex>

#include <QImage>
#include <QMetaObject>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include "picture.h"

namespace movie_module {
namespace {

class FrameArea : public QWidget {
public:
    FrameArea() { setAttribute(Qt::WA_OpaquePaintEvent); }
    QImage latest;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (latest.isNull())
            painter.fillRect(rect(), Qt::black);
        else
            painter.drawImage(rect(), latest);
    }
};

class FramePicture : public Picture {
public:
    FramePicture(GstElement* bin, GstElement* sink) : bin_(bin) {
        g_object_set(sink, "signal-handoffs", TRUE, "sync", TRUE, "enable-last-sample", FALSE, nullptr);
        g_signal_connect(sink, "handoff", G_CALLBACK(Arrived), this);
        g_signal_connect(sink, "preroll-handoff", G_CALLBACK(Arrived), this);
    }
    // The pipeline, and with it every streaming thread, has stopped before the picture goes.
    ~FramePicture() override {
        delete area_.data();
        gst_object_unref(bin_);
    }

    GstElement* Sink() override { return bin_; }

    void Show(QWidget* client, const QRect& placement, bool loadsFrame) override {
        // The load may have ended before its first frame was delivered here.
        Deliver();
        if (!area_) area_ = new FrameArea;
        if (area_->parentWidget() != client) {
            area_->setParent(client);
            area_->setGeometry(placement);
        }
        area_->latest = loadsFrame ? unshown_ : QImage();
        showingLoadsFrame_ = loadsFrame;
        unshown_ = QImage();
        area_->show();
        area_->update();
    }

    void Place(const QRect& placement) override {
        if (area_) area_->setGeometry(placement);
    }

    // Called once the move has been made: a frame handed over and not yet delivered is from
    // before it.
    void DropLoadsFrame() override {
        {
            std::lock_guard lock(mutex_);
            arrived_ = QImage();
        }
        unshown_ = QImage();
        if (!showingLoadsFrame_ || !area_) return;
        area_->latest = QImage();
        area_->update();
        showingLoadsFrame_ = false;
    }

private:
    // On the streaming thread: the frame is copied and the GUI thread told.
    static void Arrived(GstElement*, GstBuffer* buffer, GstPad* pad, gpointer self) {
        auto* picture = static_cast<FramePicture*>(self);
        GstCaps* caps = gst_pad_get_current_caps(pad);
        GstVideoInfo info;
        const bool known = caps && gst_video_info_from_caps(&info, caps);
        if (caps) gst_caps_unref(caps);
        GstMapInfo map;
        if (!known || !gst_buffer_map(buffer, &map, GST_MAP_READ)) return;
        const int width = GST_VIDEO_INFO_WIDTH(&info), height = GST_VIDEO_INFO_HEIGHT(&info);
        const int stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
        QImage frame;
        if (map.size >= static_cast<gsize>(stride) * static_cast<gsize>(height))
            frame = QImage(map.data, width, height, stride, QImage::Format_RGB32).copy();
        gst_buffer_unmap(buffer, &map);
        if (frame.isNull()) return;
        std::lock_guard lock(picture->mutex_);
        const bool told = !picture->arrived_.isNull();
        picture->arrived_ = std::move(frame);
        if (!told) QMetaObject::invokeMethod(&picture->receiver_, [picture] { picture->Deliver(); }, Qt::QueuedConnection);
    }

    // On the GUI thread: the latest frame to the area, or kept for the first play.
    void Deliver() {
        QImage frame;
        {
            std::lock_guard lock(mutex_);
            frame = std::move(arrived_);
            arrived_ = QImage();
        }
        if (frame.isNull()) return;
        if (area_) {
            area_->latest = std::move(frame);
            area_->update();
            showingLoadsFrame_ = false;
        } else {
            unshown_ = std::move(frame);
        }
    }

    GstElement* bin_;
    QObject receiver_;  // the GUI thread's end of the hand-over; its pending calls go with it
    std::mutex mutex_;
    QImage arrived_;  // handed over, not yet delivered
    QPointer<FrameArea> area_;
    QImage unshown_;  // the latest frame while no area showed it: the load's first
    bool showingLoadsFrame_ = false;
};

}  // namespace

std::unique_ptr<Picture> MakeFramePicture() {
    GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
    GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    if (!convert || !filter || !sink) {
        for (GstElement* element : {convert, filter, sink})
            if (element) gst_object_unref(gst_object_ref_sink(element));
        return nullptr;
    }
    GstCaps* caps = gst_caps_from_string("video/x-raw,format=BGRx");
    g_object_set(filter, "caps", caps, nullptr);
    gst_caps_unref(caps);
    GstElement* bin = gst_bin_new("frames");
    gst_bin_add_many(GST_BIN(bin), convert, filter, sink, nullptr);
    gst_element_link_many(convert, filter, sink, nullptr);
    GstPad* input = gst_element_get_static_pad(convert, "sink");
    gst_element_add_pad(bin, gst_ghost_pad_new("sink", input));
    gst_object_unref(input);
    gst_object_ref_sink(bin);
    return std::make_unique<FramePicture>(bin, sink);
}

std::unique_ptr<Picture> Picture::Make() {
    if (std::unique_ptr<Picture> overlay = MakeOverlayPicture()) return overlay;
    return MakeFramePicture();
}

}  // namespace movie_module
