/*
 * Makes Qt widgets answer to numbers the caller picks, kept in three tables: controls, tool bars
 * and status bars. A creating call first looks up the window's client area and returns false, with
 * the tables untouched, when there is none. Later calls find the object by number and do nothing,
 * or return an empty value, when the number is unknown. User input goes the other way: Qt signals
 * and the double-click handler become DispatchMessage calls to the window the widget lies in at
 * that moment. Qt may delete a widget together with its parent, so the tables hold guarded
 * pointers that are tested before use.
 */
#include "controls.h"
#include "controls_testing.h"

#include <algorithm>
#include <map>

#include <QAction>
#include <QGroupBox>
#include <QIcon>
#include <QLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScrollBar>
#include <QSlider>
#include <QStatusBar>
#include <QToolBar>
#include <QWidget>

#include "platform/core/messages.h"
#include "platform/core/object_table.h"
#include "platform/core/release_order.h"
#include "platform/draw/images.h"
#include "window_internals.h"

namespace platform {
namespace {

// A control dies with its window; the table only keeps a guarded pointer to it.
struct Control {
    QPointer<QWidget> widget;
    // Works in either order of destruction: if the parent went first, the QPointer is already null
    // and the delete does nothing; if the control goes first, Qt takes the widget out of its
    // parent.
    ~Control() { delete widget.data(); }
};

struct ToolBarObject {
    QPointer<QToolBar> bar;
    // Button id to action. The actions belong to the bar, so they are not deleted here.
    std::map<int, QAction*> buttons;
    ~ToolBarObject() { delete bar.data(); }
};

struct StatusBarObject {
    QPointer<QStatusBar> bar;
    // Labels in the order they were added; a field's number is its index here. They are children
    // of the bar and die with it, which is why the accessors test `bar` before they touch a label.
    std::vector<QLabel*> fields;
    ~StatusBarObject() { delete bar.data(); }
};

NumberedTable<Control> g_controls;
NumberedTable<ToolBarObject> g_toolBars;
NumberedTable<StatusBarObject> g_statusBars;

// The common last step for a new control: enters the widget under its number, which hands its
// deletion to the table, and returns it so that a caller can go on with it, as Frame does with
// lower().
QWidget* Place(int n, QWidget* widget) {
    auto control = std::make_unique<Control>();
    control->widget = widget;
    g_controls.Create(n, std::move(control));
    // A child added to a parent that is already visible stays hidden until it is shown itself.
    widget->show();
    return widget;
}

// An image view: the image at its own size, each of its pixels a block of the screen's pixels at
// any scale factor. A label would smooth the picture to the screen's scale, and art is drawn
// with hard pixel edges.
class PictureBox : public QWidget {
public:
    explicit PictureBox(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

    // Takes a snapshot of the image as a pixmap, so later changes to the image appear only after
    // another Show. An unknown image clears the picture and leaves the size as it was.
    void Show(int image) {
        QImage* pixels = ImagePixels(image);
        picture_ = pixels ? QPixmap::fromImage(*pixels) : QPixmap();
        // The opaque attribute tells Qt not to fill the background before a paint. It must be off
        // while there is no picture, because paintEvent then draws nothing and stale pixels would
        // remain.
        setAttribute(Qt::WA_OpaquePaintEvent, !picture_.isNull());
        if (pixels) resize(pixels->size());
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (picture_.isNull()) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawPixmap(0, 0, picture_);
    }

private:
    QPixmap picture_;
};

// Looked up afresh for each message rather than stored, so a control that has been given another
// parent still reports to the window it is in.
int WindowOf(QWidget* widget) {
    return widget ? WindowNumberOf(widget->window()) : -1;
}

class DoubleClickBox : public QLabel {
public:
    DoubleClickBox(int number, QWidget* parent) : QLabel(parent), number_(number) {}

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        // The number shares wParam with the notification code, so it has to fit the low 16 bits:
        // box 7 sends (1 << 16) | 7 = 65543.
        DispatchMessage(WindowOf(this), WM_COMMAND, (std::uintptr_t{STN_DBLCLK} << 16) | static_cast<std::uintptr_t>(number_), 0);
    }

private:
    int number_;
};

// Null for an unknown number, for a widget that has gone with its window, and for a control of
// another kind, so a scroll bar call on a track bar's number has no effect.
template <class Widget>
Widget* ControlAs(int n) {
    Control* control = g_controls.Get(n);
    return control ? qobject_cast<Widget*>(control->widget.data()) : nullptr;
}

}  // namespace

// For widgets built elsewhere: from here on the number finds them like any other control, and
// freeing the number deletes them.
void RegisterControl(int n, QWidget* widget) { Place(n, widget); }

QWidget* ControlWidget(int n) {
    Control* control = g_controls.Get(n);
    return control ? control->widget.data() : nullptr;
}

ControlRect ControlGeometry(int n) {
    QWidget* widget = ControlWidget(n);
    if (!widget) return {};
    const QRect r = widget->geometry();
    return {r.x(), r.y(), r.width(), r.height()};
}

void MoveControl(int n, int x, int y, int width, int height) {
    if (QWidget* widget = ControlWidget(n)) widget->setGeometry(x, y, width, height);
}

void FocusControl(int n) {
    if (QWidget* widget = ControlWidget(n)) widget->setFocus(Qt::OtherFocusReason);
}

void MoveControlIntoToolBar(int n, int toolBar) {
    QWidget* widget = ControlWidget(n);
    ToolBarObject* object = g_toolBars.Get(toolBar);
    if (!widget || !object || !object->bar) return;
    const QRect geometry = widget->geometry();
    // Changing the parent hides the widget and moves it to (0, 0). The geometry is therefore read
    // before this line, then set again, and the widget shown again.
    widget->setParent(object->bar);
    widget->setGeometry(geometry);
    widget->show();
}

bool Frame(int n, int window, int x, int y, int width, int height) {
    QWidget* parent = WindowClientArea(window);
    if (!parent) return false;
    // Frees the old holder of the number only once the window is known to exist, so a call that
    // fails leaves the earlier control in place. The other control makers keep the same order.
    g_controls.Free(n);
    auto* frame = new QGroupBox(parent);
    frame->setGeometry(x, y, width, height);
    // Frames lie under the other controls, as they were made before them.
    Place(n, frame)->lower();
    return true;
}

bool ClickableBox(int n, int window, int x, int y, int width, int height) {
    QWidget* parent = WindowClientArea(window);
    if (!parent) return false;
    g_controls.Free(n);
    auto* box = new DoubleClickBox(n, parent);
    box->setGeometry(x, y, width, height);
    Place(n, box);
    return true;
}

bool ScrollBar(int n, int window, int x, int y, int width, int height, int minimum, int maximum,
               int pageSize) {
    QWidget* parent = WindowClientArea(window);
    if (!parent) return false;
    g_controls.Free(n);
    auto* bar = new QScrollBar(Qt::Vertical, parent);
    bar->setGeometry(x, y, width, height);
    // Range and start value are set before the signal is connected. With a range of 5 to 20, this
    // line already moves the value from 0 to 5, which would otherwise send a WM_COMMAND for a bar
    // that is not in the table yet.
    bar->setRange(minimum, maximum);
    bar->setSingleStep(1);
    bar->setPageStep(pageSize);
    bar->setTracking(true);
    bar->setValue(minimum);
    // The lambda may hold the bare pointer because the bar is the sender: the connection ends when
    // the bar is destroyed.
    QObject::connect(bar, &QScrollBar::valueChanged, [bar, n](int) {
        DispatchMessage(WindowOf(bar), WM_COMMAND, static_cast<std::uintptr_t>(n), 0);
    });
    Place(n, bar);
    return true;
}

// Returns 0 when there is no such scroll bar, which can also be a real position; IsControl tells
// whether the number is in use.
int ScrollBarPosition(int n) {
    auto* bar = ControlAs<QScrollBar>(n);
    return bar ? bar->value() : 0;
}

// Qt clamps the position to the range and signals only a real change, so a move made here sends
// the same WM_COMMAND as one by the user, while setting the current position sends nothing.
void SetScrollBarPosition(int n, int position) {
    if (auto* bar = ControlAs<QScrollBar>(n)) bar->setValue(position);
}

bool ImageView(int n, int window, int x, int y, int image) {
    QWidget* parent = WindowClientArea(window);
    if (!parent) return false;
    g_controls.Free(n);
    auto* box = new PictureBox(parent);
    box->move(x, y);
    // Sizes the view to the image before Place shows it. An image that does not exist still gives
    // a control, only a blank one, and the call returns true.
    box->Show(image);
    Place(n, box);
    return true;
}

bool TrackBar(int n, int window, int x, int y, int width, int height, int minimum, int maximum) {
    QWidget* parent = WindowClientArea(window);
    if (!parent) return false;
    g_controls.Free(n);
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setGeometry(x, y, width, height);
    // Set before the connection is made, as in ScrollBar, so that a minimum above 0 does not
    // notify during creation.
    slider->setRange(minimum, maximum);
    QObject::connect(slider, &QSlider::valueChanged, [slider, n](int) {
        DispatchMessage(WindowOf(slider), WM_NOTIFY, static_cast<std::uintptr_t>(n), 0);
    });
    Place(n, slider);
    return true;
}

// Sends one WM_NOTIFY per call whether or not the slider moves. On a range of 0 to 10 with the
// slider at 10, a request for 15 clamps to 10; setValue would signal nothing, so the message is
// dispatched directly. A handler that calls this again without a condition would recurse.
void SetTrackBarPosition(int n, int position) {
    auto* slider = ControlAs<QSlider>(n);
    if (!slider) return;
    // Setting a track bar repaints it, and a repaint notifies, even when the position stays.
    if (slider->value() == std::clamp(position, slider->minimum(), slider->maximum()))
        DispatchMessage(WindowOf(slider), WM_NOTIFY, static_cast<std::uintptr_t>(n), 0);
    else
        slider->setValue(position);
}

int TrackBarPosition(int n) {
    Control* control = g_controls.Get(n);
    auto* slider = control ? qobject_cast<QSlider*>(control->widget.data()) : nullptr;
    return slider ? slider->value() : 0;
}

// The text is read in the system's 8-bit encoding and ends at its first zero byte; ControlToolTip
// converts back the same way.
void SetControlToolTip(int n, const std::string& text) {
    if (Control* control = g_controls.Get(n); control && control->widget)
        control->widget->setToolTip(QString::fromLocal8Bit(text.c_str()));
}

std::string ControlToolTip(int n) {
    QWidget* widget = ControlWidget(n);
    return widget ? widget->toolTip().toLocal8Bit().toStdString() : std::string();
}

bool IsControl(int n) {
    Control* control = g_controls.Get(n);
    // The record can outlive its widget when the window is destroyed first, so both are tested.
    return control && control->widget;
}

void FreeControl(int n) { g_controls.Free(n); }

bool CreateToolBar(int n, int window) {
    QWidget* parent = WindowClientArea(window);
    if (!parent) return false;
    auto object = std::make_unique<ToolBarObject>();
    object->bar = new QToolBar(parent);
    object->bar->setIconSize(QSize(16, 16));
    object->bar->setMovable(false);
    object->bar->setContentsMargins(0, 0, 0, 0);
    if (object->bar->layout()) {
        object->bar->layout()->setContentsMargins(0, 2, 0, 2);
        object->bar->layout()->setSpacing(0);
    }
    // Placed by hand across the client area's width at this moment. The height adds up from the
    // layout's margins and the fixed button height: 2 + 22 + 2 = 26.
    object->bar->setGeometry(0, 0, parent->width(), 26);
    object->bar->show();
    g_toolBars.Create(n, std::move(object));
    return true;
}

void AddToolBarImageButton(int toolBar, int buttonId, int image) {
    ToolBarObject* object = g_toolBars.Get(toolBar);
    if (!object || !object->bar) return;
    QImage* pixels = ImagePixels(image);
    // An unknown image still adds a button, with an empty icon, so its id works for the other
    // calls. The bar owns the action.
    QAction* action = object->bar->addAction(pixels ? QIcon(QPixmap::fromImage(*pixels)) : QIcon(), QString());
    QToolBar* bar = object->bar;
    // The 1 in lParam sets a button's WM_COMMAND apart from a scroll bar's or box's, which send 0,
    // so button ids and control numbers may overlap.
    QObject::connect(action, &QAction::triggered, [bar, buttonId] {
        DispatchMessage(WindowOf(bar), WM_COMMAND, static_cast<std::uintptr_t>(buttonId), 1);
    });
    // A button for a 16 x 16 image is 23 x 22, so controls placed beside the buttons by number
    // stand clear of them.
    if (QWidget* button = bar->widgetForAction(action)) button->setFixedSize(23, 22);
    object->buttons[buttonId] = action;
}

void AddToolBarSeparator(int toolBar) {
    if (ToolBarObject* object = g_toolBars.Get(toolBar); object && object->bar) object->bar->addSeparator();
}

void SetToolBarButtonToolTip(int toolBar, int buttonId, const std::string& text) {
    ToolBarObject* object = g_toolBars.Get(toolBar);
    if (!object) return;
    auto it = object->buttons.find(buttonId);
    if (it != object->buttons.end()) it->second->setToolTip(QString::fromLocal8Bit(text.c_str()));
}

void DisableToolBarButton(int toolBar, int buttonId, bool disabled) {
    ToolBarObject* object = g_toolBars.Get(toolBar);
    if (!object) return;
    auto it = object->buttons.find(buttonId);
    if (it != object->buttons.end()) it->second->setEnabled(!disabled);
}

// False also for an unknown tool bar or button, so the answer alone does not prove that the button
// exists.
bool ToolBarButtonDisabled(int toolBar, int buttonId) {
    ToolBarObject* object = g_toolBars.Get(toolBar);
    if (!object) return false;
    auto it = object->buttons.find(buttonId);
    return it != object->buttons.end() && !it->second->isEnabled();
}

void ClickToolBarButton(int toolBar, int buttonId) {
    ToolBarObject* object = g_toolBars.Get(toolBar);
    if (!object) return;
    auto it = object->buttons.find(buttonId);
    if (it != object->buttons.end()) it->second->trigger();
}

bool CreateStatusBar(int n, int window) {
    QWidget* parent = WindowClientArea(window);
    if (!parent) return false;
    auto object = std::make_unique<StatusBarObject>();
    object->bar = new QStatusBar(parent);
    object->bar->setSizeGripEnabled(false);
    const int height = object->bar->sizeHint().height();
    // Sits on the bottom edge: in a client area 400 high, a bar whose size hint is 22 starts at y
    // = 378.
    object->bar->setGeometry(0, parent->height() - height, parent->width(), height);
    object->bar->show();
    g_statusBars.Create(n, std::move(object));
    return true;
}

void FreeStatusBar(int n) { g_statusBars.Free(n); }

void AddStatusBarField(int statusBar, int width) {
    StatusBarObject* object = g_statusBars.Get(statusBar);
    if (!object || !object->bar) return;
    auto* field = new QLabel(object->bar);
    field->setFixedWidth(width);
    object->bar->addWidget(field);
    object->fields.push_back(field);
}

// A field number outside the fields added so far is ignored. The negative test comes before the
// indexing, and the size is cast so that the comparison is made between signed numbers.
void SetStatusBarText(int statusBar, int field, const std::string& text) {
    StatusBarObject* object = g_statusBars.Get(statusBar);
    if (!object || !object->bar || field < 0 || field >= static_cast<int>(object->fields.size())) return;
    object->fields[field]->setText(QString::fromLocal8Bit(text.c_str()));
}

std::string StatusBarText(int statusBar, int field) {
    StatusBarObject* object = g_statusBars.Get(statusBar);
    if (!object || !object->bar || field < 0 || field >= static_cast<int>(object->fields.size())) return {};
    return object->fields[field]->text().toLocal8Bit().toStdString();
}

int StatusBarFieldWidth(int statusBar, int field) {
    StatusBarObject* object = g_statusBars.Get(statusBar);
    if (!object || !object->bar || field < 0 || field >= static_cast<int>(object->fields.size())) return 0;
    return object->fields[field]->width();
}

namespace {

// Controls go before the tool bars that may hold some of them as children. The guarded pointers
// keep a child from being deleted twice.
void ReleaseAllControls() {
    g_controls.FreeAll();
    g_toolBars.FreeAll();
    g_statusBars.FreeAll();
}

// Signed up as the program starts: only a program that links this file can hold what it frees.
[[maybe_unused]] const bool g_releaseSignedUp = ReleaseWith(ReleaseStep::Controls, ReleaseAllControls);

}  // namespace

}  // namespace platform
