// SPDX-License-Identifier: Apache-2.0
// The window's own kinds of control.
#include "desk_widgets.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include "tolva6/desk_layout.h"

namespace tolva6 {

// --- DeskFader ---

DeskFader::DeskFader(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {
    // QScrollBar puts its minimum at the top, so a value() of 0 there is a deskValue() of 100, and
    // 30 is a deskValue() of 70.
    setRange(0, 100);
    setSingleStep(1);
    setPageStep(10);
    setFocusPolicy(Qt::StrongFocus);
    // With tracking on the value follows the thumb: a change while the thumb is held is a drag
    // step; the release of the thumb is the change. (sliderMoved comes before the value moves.)
    connect(this, &QScrollBar::valueChanged, this, [this] {
        // Outside a drag every change of value goes to change, whether it comes from a key, the
        // wheel or setDeskValue(). Setting the value the bar already has emits nothing.
        const auto& handler = isSliderDown() ? scroll : change;
        if (handler) handler();
    });
    // The values passed during the drag went to scroll, so the last one is announced here, even if
    // the thumb came back to where it started.
    connect(this, &QScrollBar::sliderReleased, this, [this] {
        if (change) change();
    });
}

// --- FlashButton ---

namespace {

// Buttons other than these three still reach the handlers, with code 0.
int mouseButtonCode(Qt::MouseButton button) {
    switch (button) {
        case Qt::LeftButton:
            return 1;
        case Qt::RightButton:
            return 2;
        case Qt::MiddleButton:
            return 4;
        default:
            return 0;
    }
}

bool isSpaceOrEnter(const QKeyEvent& event) {
    return event.key() == Qt::Key_Space || event.key() == Qt::Key_Return ||
           event.key() == Qt::Key_Enter || event.key() == Qt::Key_Select;
}

}  // namespace

FlashButton::FlashButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
    setAutoDefault(false);
    setDefault(false);
}

void FlashButton::setFace(const QColor& face, const QColor& caption) {
    // %1 is filled in twice, for face and border. name() gives #rrggbb, so an alpha value is
    // dropped.
    const QString colours =
        QStringLiteral("background-color: %1; color: %2; border: 2px outset %1;")
            .arg(face.name(), caption.name());
    // Held: the border sinks and the caption moves a pixel down and right, as on a raised key.
    setStyleSheet(
        QStringLiteral("QPushButton { %1 }"
                       "QPushButton:pressed { border-style: inset; padding: 1px 0 0 1px; }")
            .arg(colours));
}

// The base class is not called, as it answers the left button only. setDown() gives the pressed
// look for whichever button it was and emits no clicked().
void FlashButton::mousePressEvent(QMouseEvent* event) {
    setDown(true);
    if (focusPolicy() != Qt::NoFocus) setFocus(Qt::MouseFocusReason);
    const QPointF at = event->position();
    if (mouseDown) {
        // The position is in pixels from the button's own top-left corner, not in twips.
        mouseDown(mouseButtonCode(event->button()), shiftState(event->modifiers()),
                  static_cast<float>(at.x()), static_cast<float>(at.y()));
    }
    event->accept();
}

void FlashButton::mouseReleaseEvent(QMouseEvent* event) {
    // buttons() holds what is still down after this release. With left and right held, letting one
    // go runs mouseUp but leaves the key sunk until the other goes too.
    if (event->buttons() == Qt::NoButton) setDown(false);
    const QPointF at = event->position();
    if (mouseUp) {
        mouseUp(mouseButtonCode(event->button()), shiftState(event->modifiers()),
                static_cast<float>(at.x()), static_cast<float>(at.y()));
    }
    event->accept();
}

// Accepted so that the move does not travel on to the parent. The button stays down when the
// pointer leaves it, until the release.
void FlashButton::mouseMoveEvent(QMouseEvent* event) { event->accept(); }

void FlashButton::keyPressEvent(QKeyEvent* event) {
    // Accepting ends the key here: the base class would press the button on Space, and an ignored
    // key would go on to the parent.
    if (isSpaceOrEnter(*event)) {
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void FlashButton::keyReleaseEvent(QKeyEvent* event) {
    if (isSpaceOrEnter(*event)) {
        event->accept();
        return;
    }
    QPushButton::keyReleaseEvent(event);
}

// --- DeskTextField ---

DeskTextField::DeskTextField(QWidget* parent) : QLineEdit(parent) {
    setFrame(false);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Paste from the standard context menu would not pass through keyPressEvent() and so would
    // escape the limit kept there.
    setContextMenuPolicy(Qt::NoContextMenu);
    setCursor(Qt::ArrowCursor);
    setText(QString::fromUtf8(layout::kFieldDesignText));
}

void DeskTextField::keyPressEvent(QKeyEvent* event) {
    // Called before the limit is checked and before the edit, so the handler finds the old text
    // and also hears of keys that are refused below.
    if (keyDown) keyDown(virtualKeyCode(*event), shiftState(event->modifiers()));
    // The limit holds for typing and pasting only; text set by the program may be longer.
    qsizetype inserted = 0;
    // A paste is counted by the clipboard's whole length. Keys that insert nothing, such as
    // Backspace or the arrows, leave inserted at 0 and pass even when the text is over the limit.
    if (event->matches(QKeySequence::Paste)) {
        inserted = QApplication::clipboard()->text().size();
    } else if (!event->text().isEmpty() && event->text().at(0).isPrint() &&
               !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        inserted = event->text().size();
    }
    // Selected text counts as gone, because the new text replaces it. With three characters and
    // one selected, a typed one gives 3 - 1 + 1 = 3 and passes; with none selected it gives 4 and
    // is refused. An oversized paste is refused whole, not cut.
    if (inserted > 0 && text().size() - selectedText().size() + inserted > layout::kTypedLimit) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

// --- PictureBox ---

PictureBox::PictureBox(const QPixmap& picture, QWidget* parent)
    : QFrame(parent), picture_(picture) {
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setAutoFillBackground(true);
    // A stop of the Tab key, but a click must not pull the focus away from a fader.
    setFocusPolicy(Qt::TabFocus);
}

void PictureBox::paintEvent(QPaintEvent* event) {
    // The base class draws the border. The picture goes inside contentsRect(), and the clip keeps
    // a larger bitmap from painting over that border.
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect inside = contentsRect();
    painter.setClipRect(inside);
    painter.drawPixmap(inside.topLeft(), picture_);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = inside.adjusted(1, 1, -1, -1);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

void PictureBox::mousePressEvent(QMouseEvent* event) {
    // Accepting the press makes this box the receiver of the release too, even when the pointer
    // has left it by then.
    pressed_ = true;
    event->accept();
}

void PictureBox::mouseReleaseEvent(QMouseEvent* event) {
    // The flag is cleared before click runs, so a handler with an event loop of its own, such as a
    // message box, leaves no press pending.
    const bool wasPressed = pressed_;
    pressed_ = false;
    event->accept();
    // Letting go outside the box cancels the click. In a box 100 pixels wide, x = 99.4 rounds to
    // 99 and counts, while 99.6 rounds to 100 and does not.
    if (wasPressed && rect().contains(event->position().toPoint()) && click) click();
}

void PictureBox::keyPressEvent(QKeyEvent* event) {
    // The banner answers a click only; Enter and Space on it do nothing, and go nowhere else.
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            event->accept();
            return;
        default:
            QFrame::keyPressEvent(event);
    }
}

// --- Shape ---

Shape::Shape(const QColor& fill, bool filled, QWidget* parent)
    : QWidget(parent), fill_(fill), filled_(filled) {
    // Clicks on a shape fall through to the widget behind it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Shape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor ink = palette().color(QPalette::WindowText);
    // A line is the whole widget filled with ink, so its thickness is the widget's height; fill_
    // plays no part.
    if (!filled_) {
        painter.fillRect(rect(), ink);
        return;
    }
    painter.fillRect(rect(), fill_);
    painter.setPen(ink);
    // A one-pixel pen draws one pixel beyond the rectangle's width and height. Shrunk by one, the
    // border of a shape 10 wide covers x = 0 to 9 and its right edge stays visible.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// --- Keys ---

int virtualKeyCode(const QKeyEvent& event) {
    // Qt numbers the digits, the letters and the F keys without gaps, so an offset is enough:
    // Key_C gives 65 + 2 = 67 and Key_F5 gives 112 + 4 = 116.
    const int key = event.key();
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return 48 + (key - Qt::Key_0);
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return 65 + (key - Qt::Key_A);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F16) return 112 + (key - Qt::Key_F1);
    switch (key) {
        case Qt::Key_Backspace:
            return 8;
        case Qt::Key_Tab:
        // Qt reports Shift+Tab as a key of its own; the Shift shows in shiftState() instead.
        case Qt::Key_Backtab:
            return 9;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return 13;
        case Qt::Key_Shift:
            return 16;
        case Qt::Key_Control:
            return 17;
        case Qt::Key_Alt:
            return 18;
        case Qt::Key_Pause:
            return 19;
        case Qt::Key_CapsLock:
            return 20;
        case Qt::Key_Escape:
            return 27;
        case Qt::Key_Space:
            return 32;
        case Qt::Key_PageUp:
            return 33;
        case Qt::Key_PageDown:
            return 34;
        case Qt::Key_End:
            return 35;
        case Qt::Key_Home:
            return 36;
        case Qt::Key_Left:
            return 37;
        case Qt::Key_Up:
            return 38;
        case Qt::Key_Right:
            return 39;
        case Qt::Key_Down:
            return 40;
        case Qt::Key_Insert:
            return 45;
        case Qt::Key_Delete:
            return 46;
        default:
            return 0;
    }
}

int shiftState(Qt::KeyboardModifiers modifiers) {
    // The bits add up: Shift with Alt gives 1 + 4 = 5. Other modifiers, such as the keypad's, are
    // dropped.
    return (modifiers & Qt::ShiftModifier ? 1 : 0) | (modifiers & Qt::ControlModifier ? 2 : 0) |
           (modifiers & Qt::AltModifier ? 4 : 0);
}

}  // namespace tolva6
