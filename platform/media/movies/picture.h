// The picture of a movie: the video sink its pipeline draws with, and the area of a window that
// shows it. On X the sink draws straight into a native child window of its own (GstVideoOverlay);
// elsewhere (the toolkit's offscreen platform, Wayland) the frames come to the GUI thread and an
// ordinary child widget paints them. Either area lies below the window's drawing surface.
#pragma once

#include <gst/gst.h>

#include <memory>

#include <QRect>

class QWidget;

namespace movie_module {

class Picture {
public:
    // The kind the window system allows; null when the framework has no sink for it.
    static std::unique_ptr<Picture> Make();
    virtual ~Picture() = default;

    // The sink for the pipeline, which keeps a reference of its own.
    virtual GstElement* Sink() = 0;
    // Puts the area into `client` at `placement` and shows it. With `loadsFrame`, the frame the
    // load decoded is shown at once; without, the area waits for the next frame.
    virtual void Show(QWidget* client, const QRect& placement, bool loadsFrame) = 0;
    virtual void Place(const QRect& placement) = 0;
    // The movie has moved on: the load's frame, if shown, and any frame from before the move are
    // not where it goes on from.
    virtual void DropLoadsFrame() = 0;
};

// An X window of the program's that no one sees: where an X sink draws until its movie is shown,
// and again once the area it drew in has gone. 0 off X.
unsigned long HiddenXWindow();

std::unique_ptr<Picture> MakeOverlayPicture();  // null when X has no sink for it
std::unique_ptr<Picture> MakeFramePicture();

}  // namespace movie_module
