// SPDX-License-Identifier: Apache-2.0
// The window TOLVA6: layout in twips, colours, fonts, menus, tab order and event forwarding.
#include "tolva6_window.h"

#include <QAbstractEventDispatcher>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <string_view>

#include "pictures.h"
#include "tolva6/desk_texts.h"

namespace tolva6 {

namespace {

QFont deskFont(const layout::Font& font) {
    QFont qfont(QString::fromUtf8(layout::kFontFace));
    qfont.setPointSizeF(font.points);
    qfont.setBold(true);
    qfont.setItalic(font.italic);
    return qfont;
}

QColor colour(const layout::Rgb& rgb) { return {rgb.red, rgb.green, rgb.blue}; }

// Fields paint with Base and Text, labels with Window and WindowText, buttons with the Button
// pair. Setting all three pairs lets one function serve different kinds of control.
void setColours(QWidget* widget, const QColor& back, const QColor& text) {
    QPalette palette = widget->palette();
    for (auto role : {QPalette::Base, QPalette::Window, QPalette::Button}) {
        palette.setColor(role, back);
    }
    for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) {
        palette.setColor(role, text);
    }
    widget->setPalette(palette);
    // With a transparent background the fill is switched off, and what lies behind the control
    // shows through.
    widget->setAutoFillBackground(back.alpha() != 0);
}

Qt::Alignment alignment(layout::Align align) {
    switch (align) {
        case layout::Align::Centre:
            return Qt::AlignCenter;
        case layout::Align::Right:
            return Qt::AlignRight | Qt::AlignVCenter;
        case layout::Align::Left:
            break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

// The object name of an array element, such as "PATCH(3)". buildControl() gives the name and
// buildTabOrder() searches for it, so both must build it here.
QString indexed(const char* name, int index) {
    return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(index);
}

double screenDpi() { return QGuiApplication::primaryScreen()->logicalDotsPerInch(); }

}  // namespace

Tolva6Window::Tolva6Window(DeskPlatform& platform, CardLibrary& card) {
    setObjectName("TOLVA6");
    setWindowTitle(QString::fromUtf8(texts::kLoadCaption));
    setWindowIcon(QPixmap(pictures::programIcon()));
    // Made before the controls, because the handlers wired below call into it.
    form_ = std::make_unique<Tolva6Form>(*this, platform, card);

    auto* client = new QWidget(this);
    client->setObjectName("client");
    setColours(client, colour(layout::kWindowBack), Qt::black);
    setCentralWidget(client);
    // Qt puts later siblings above earlier ones, so the order of kControls is also the stacking
    // order.
    for (const auto& control : layout::kControls) buildControl(client, control);
    buildMenus();
    buildTabOrder();

    autoXMit_.setObjectName("AutoXMit");
    // Only prepared here; setTimerEnabled() starts it.
    autoXMit_.setInterval(layout::kTimerInterval);
    connect(&autoXMit_, &QTimer::timeout, this,
            [this] { dispatch([this] { form_->AutoXMit_Timer(); }); });

    // Also before the event loop waits inside a handler, as in a message box: the menu then shows
    // the marks set so far.
    if (auto* dispatcher = QAbstractEventDispatcher::instance()) {
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                &Tolva6Window::showCheckMarks);
    }

    const double dpi = screenDpi();
    // The menu bar lies inside the window's size, so its height is added to the client area's.
    // buildMenus() has to come first, or the hint would not count the entries.
    resize(layout::toPixels(layout::kClientWidth, dpi),
           layout::toPixels(layout::kClientHeight, dpi) + menuBar()->sizeHint().height());
}

Tolva6Window::~Tolva6Window() {
    closing_ = true;
    // Stopped while form_ still exists, since each timeout calls into it.
    autoXMit_.stop();
}

// Makes the widget, connects its handlers and keeps a typed pointer for the DeskControls methods.
// The client owns the widget as its parent, so the kept pointers must not be deleted.
QWidget* Tolva6Window::createControl(QWidget* client, const layout::ControlLayout& control) {
    const std::string_view name = control.name;
    const auto index = static_cast<std::int16_t>(control.index);
    // A control that stands alone has a negative index, which would turn into a huge slot. The
    // MASTER and picture box branches therefore leave slot alone.
    const auto slot = static_cast<std::size_t>(control.index);
    switch (control.kind) {
        case layout::Kind::Rectangle:
            return new Shape(colour(control.back), true, client);
        case layout::Kind::Line:
            return new Shape(colour(control.back), false, client);
        case layout::Kind::Label: {
            auto* label = new QLabel(QString::fromUtf8(control.caption), client);
            label->setAlignment(alignment(control.align));
            return label;
        }
        case layout::Kind::TextField: {
            auto* field = new DeskTextField(client);
            if (name == "PATCH") {
                // index is captured by value because the handler outlives this call. The inner
                // lambda refers to the handler's locals, so dispatch() has to run it before
                // returning.
                field->keyDown = [this, index](int key, int shift) {
                    dispatch([&] { form_->PATCH_KeyDown(index, key, shift); });
                };
                patch_[slot] = field;
            } else {
                // A text field with any name but PATCH is taken as an output field and gets no key
                // handler.
                ausgabe_[slot] = field;
            }
            return field;
        }
        case layout::Kind::ScrollBar: {
            auto* fader = new DeskFader(client);
            if (name == "MASTER") {
                fader->setDeskValue(100);
                fader->change = [this] { dispatch([this] { form_->Master_Change(); }); };
                fader->scroll = [this] { dispatch([this] { form_->MASTER_Scroll(); }); };
                master_ = fader;
            } else {
                // A new scroll bar stands at 0, which is desk value 100, so this call moves the
                // thumb and emits valueChanged. change is still empty at that point, so
                // Fader_Change() does not run during construction; keep the assignment below it.
                fader->setDeskValue(0);
                fader->change = [this, index] { dispatch([&] { form_->Fader_Change(index); }); };
                fader->scroll = [this, index] { dispatch([&] { form_->Fader_Scroll(index); }); };
                fader_[slot] = fader;
            }
            return fader;
        }
        case layout::Kind::PushButton: {
            auto* flash = new FlashButton(QString::fromUtf8(control.caption), client);
            flash->mouseDown = [this, index](int button, int shift, float x, float y) {
                dispatch([&] { form_->Flash_MouseDown(index, button, shift, x, y); });
            };
            flash->mouseUp = [this, index](int button, int shift, float x, float y) {
                dispatch([&] { form_->Flash_MouseUp(index, button, shift, x, y); });
            };
            flash_[slot] = flash;
            return flash;
        }
        case layout::Kind::PictureBox:
            bild2_ = new PictureBox(QPixmap(pictures::banner()), client);
            bild2_->click = [this] { dispatch([this] { form_->Bild2_Click(); }); };
            return bild2_;
    }
    // buildControl() uses the result without a test, so a new kind needs its own case above.
    return nullptr;
}

void Tolva6Window::buildControl(QWidget* client, const layout::ControlLayout& control) {
    QWidget* widget = createControl(client, control);
    widget->setObjectName(control.index < 0 ? QString::fromUtf8(control.name)
                                            : indexed(control.name, control.index));
    // A twip is 1/1440 inch, so at 96 dpi 15 twips make one pixel. The place is worked out once,
    // from the primary screen's resolution at this moment.
    const auto place = layout::pixelPlace(control, screenDpi());
    widget->setGeometry(place.left, place.top, place.width, place.height);
    // Shapes keep the palette inherited from the client, whose black window text is the ink of
    // their borders and lines.
    if (control.kind != layout::Kind::Line && control.kind != layout::Kind::Rectangle) {
        widget->setFont(deskFont(control.font));
        if (control.kind == layout::Kind::PushButton) {
            // setFace() colours the button by style sheet, so the palette is left alone for this
            // kind.
            static_cast<FlashButton*>(widget)->setFace(colour(control.back), colour(control.text));
        } else {
            setColours(widget, control.transparent ? QColor(Qt::transparent) : colour(control.back),
                       colour(control.text));
        }
    }
    // Comes after setFont(), because the text is measured in that font. It replaces the laid-out
    // width and height and keeps the position.
    if (control.sizedToText) widget->adjustSize();
    if (control.tooltip != nullptr) widget->setToolTip(QString::fromUtf8(control.tooltip));
}

void Tolva6Window::buildMenus() {
    // Kept in the order of kMenus, because item.menu is a position in that table.
    std::vector<QMenu*> menus;
    for (const auto& menu : layout::kMenus) {
        menus.push_back(menuBar()->addMenu(QString::fromUtf8(menu.caption)));
        menus.back()->setObjectName(QString::fromUtf8(menu.name));
    }
    for (const auto& item : layout::kMenuItems) {
        QAction* action =
            menus[static_cast<std::size_t>(item.menu)]->addAction(QString::fromUtf8(item.caption));
        action->setObjectName(QString::fromUtf8(item.name));
        action->setShortcut(qtShortcut(item.shortcut));
        action->setCheckable(item.checkable);
        // A pointer to a member of Tolva6Form, looked up once here and called on form_ at each
        // click.
        const auto handler = Tolva6Form::clickHandler(item.item);
        connect(action, &QAction::triggered, this, [this, action, which = item.item, handler] {
            // Qt toggles a checkable item on a click; only the handlers set check marks here.
            if (action->isCheckable()) action->setChecked(checked_[which]);
            dispatch([&] { (form_.get()->*handler)(); });
        });
        actions_[item.item] = action;
    }
}

QKeySequence Tolva6Window::qtShortcut(const layout::Shortcut& shortcut) {
    // Windows' codes of F1..F24 follow one another, and a letter's code is its capital.
    const int key = shortcut.virtualKey >= layout::kKeyF1
                        ? Qt::Key_F1 + (shortcut.virtualKey - layout::kKeyF1)
                        : shortcut.virtualKey;
    return QKeySequence(shortcut.control ? QKeyCombination(Qt::CTRL, Qt::Key(key))
                                         : QKeyCombination(Qt::Key(key)));
}

void Tolva6Window::buildTabOrder() {
    // Labels take no focus; the rest, the banner among them, follow their tab indexes.
    std::vector<QWidget*> order;
    for (const layout::ControlLayout* control : layout::tabOrder()) {
        if (control->kind == layout::Kind::Label) continue;
        // Found by object name, so the controls must have been built and named before this runs.
        order.push_back(findChild<QWidget*>(control->index < 0
                                                ? QString::fromUtf8(control->name)
                                                : indexed(control->name, control->index)));
    }
    // Each call puts the second widget right after the first, so the pairs must run from front to
    // back: A-B, then B-C.
    for (std::size_t n = 1; n < order.size(); ++n) setTabOrder(order[n - 1], order[n]);
    fader_[0]->setFocus(Qt::OtherFocusReason);
}

void Tolva6Window::load() {
    // Kept out of the constructor so that main() can first give the platform its window, and
    // afterwards ask the form whether start-up ended the program.
    dispatch([this] { form_->Form_Load(); });
}

// --- DeskControls ---

std::int16_t Tolva6Window::faderValue(int index) const {
    // index must be one for which createControl() stored a fader. The cast loses nothing, as the
    // value lies between 0 and 100.
    return static_cast<std::int16_t>(fader_[index]->deskValue());
}

void Tolva6Window::setFaderValue(int index, std::int16_t value) {
    // A new value calls the fader's change handler before this returns; an unchanged one does not.
    // Values outside the range are clamped: 120 becomes -20 on the scroll bar, is held at 0 and
    // reads back as 100.
    fader_[index]->setDeskValue(value);
}

std::int16_t Tolva6Window::masterValue() const {
    return static_cast<std::int16_t>(master_->deskValue());
}

void Tolva6Window::setPatchText(int index, const std::string& text) {
    patch_[index]->setText(QString::fromStdString(text));
}

void Tolva6Window::setOutputText(int index, const std::string& text) {
    ausgabe_[index]->setText(QString::fromStdString(text));
}

void Tolva6Window::setMenuEnabled(MenuItem item, bool enabled) {
    // at() throws for an item that buildMenus() gave no action, where [] would quietly add a null
    // one.
    actions_.at(item)->setEnabled(enabled);
}

void Tolva6Window::setMenuChecked(MenuItem item, bool checked) {
    // Only noted here. showCheckMarks() carries it to the menu before the event loop next waits,
    // so several changes in one handler appear together, and a click on the item restores this
    // value.
    checked_[item] = checked;
    checkMarksPending_ = true;
}

void Tolva6Window::showCheckMarks() {
    // The event loop announces each wait, so without pending marks this must cost next to nothing.
    if (!checkMarksPending_) return;
    checkMarksPending_ = false;
    for (const auto& [item, checked] : checked_) {
        QAction* action = actions_.at(item);
        if (action->isChecked() != checked) action->setChecked(checked);
    }
}

void Tolva6Window::setTimerEnabled(bool enabled) {
    // start() on a running timer starts a fresh interval.
    if (enabled)
        autoXMit_.start();
    else
        autoXMit_.stop();
}

void Tolva6Window::setCaption(const std::string& caption) {
    setWindowTitle(QString::fromStdString(caption));
}

void Tolva6Window::endProgram() {
    // Set before close(), which runs closeEvent() within the call.
    closing_ = true;
    autoXMit_.stop();
    close();
    // Has no effect before exec() has started; an end during load() is noticed by main() through
    // ended().
    QCoreApplication::quit();
}

void Tolva6Window::closeEvent(QCloseEvent* event) {
    // Closing by the frame, Alt+F4 or the system menu ends without the exit message and leaves
    // the card's output running.
    closing_ = true;
    autoXMit_.stop();
    event->accept();
    // Asked for outright, so the end does not depend on this being the last open window.
    QCoreApplication::quit();
}

}  // namespace tolva6
