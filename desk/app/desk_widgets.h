// SPDX-License-Identifier: Apache-2.0
// The window's own kinds of control: desk faders, flash buttons, text fields, banner, shapes.
#pragma once

#include <QFrame>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <functional>

namespace tolva6 {

// A vertical scroll bar whose value runs from 100 at the top to 0 at the bottom. Underneath it is
// a plain scroll bar holding 100 - value, so arrows, trough, keys and wheel all raise the value
// when they move the thumb up. change: value changed (also by code) and at the end of a drag;
// scroll: while the thumb is dragged.
class DeskFader : public QScrollBar {
  public:
    explicit DeskFader(QWidget* parent);
    int deskValue() const { return 100 - value(); }
    void setDeskValue(int deskValue) { setValue(100 - deskValue); }

    std::function<void()> change;
    std::function<void()> scroll;
};

// Flashes with any mouse button, press and release; Space and Enter do nothing.
class FlashButton : public QPushButton {
  public:
    FlashButton(const QString& caption, QWidget* parent);
    // The face drawn flat in `face` with the caption in `caption`, a raised border that sinks
    // while the button is held: Fusion would draw its own lighter gradient over the colour.
    void setFace(const QColor& face, const QColor& caption);
    std::function<void(int button, int shift, float x, float y)> mouseDown;
    std::function<void(int button, int shift, float x, float y)> mouseUp;

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
};

// A borderless right-aligned field: at most three characters can be typed, while text set by
// the program shows whole. keyDown runs before the field handles a key and does not swallow it.
class DeskTextField : public QLineEdit {
  public:
    explicit DeskTextField(QWidget* parent);
    std::function<void(int keyCode, int shift)> keyDown;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// A picture box: single border, a bitmap unscaled from its top-left corner and cut off at the
// box; click means press and release on the box.
class PictureBox : public QFrame {
  public:
    PictureBox(const QPixmap& picture, QWidget* parent);
    std::function<void()> click;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QPixmap picture_;
    bool pressed_ = false;
};

// A filled rectangle with a one-pixel border, or (at one pixel high) a line, drawn beneath the
// controls in the system's window-text colour.
class Shape : public QWidget {
  public:
    Shape(const QColor& fill, bool filled, QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor fill_;
    bool filled_;
};

// The key code and shift state of the platform the handlers expect: 38 Up, 40 Down, ...;
// shift 1, ctrl 2, alt 4. Keys without such a code give 0.
int virtualKeyCode(const QKeyEvent& event);
int shiftState(Qt::KeyboardModifiers modifiers);

}  // namespace tolva6
