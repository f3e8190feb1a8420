// SPDX-License-Identifier: Apache-2.0
// The real window driven with Qt Test: layout in twips, menus, tab order, faders, flash buttons,
// patch fields and the ways the program ends.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSignalSpy>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <cmath>

#include "controls_model.h"
#include "image_directory.h"
#include "pictures.h"
#include "recording_card_library.h"
#include "scripted_platform.h"
#include "tolva6/desk_layout.h"
#include "tolva6/desk_texts.h"
#include "tolva6_window.h"

// Readable QStrings in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace tolva6::testing {
namespace {

// Drives a real Tolva6Window against a scripted platform and a recording card, so a test can read
// back which message boxes opened and which card functions ran. A test first sets up `card` and
// `platform`, then calls start() or startWithCard(), which runs the program's start-up, and only
// then sends keys, clicks or wheel turns through Qt Test. Results are read from the widgets, from
// the form's values, or from the two doubles. Widgets are looked up by object name, array members
// under names such as "Fader(0)".
class WindowTest : public ::testing::Test {
  protected:
    // Card memory, the probe result and hooks such as whileBoxOpen must be set before this call,
    // because load() already probes the card and the start-up message opens on the way. Waiting
    // until the window is active matters for the tests that press shortcut keys or look at the
    // focus: Qt matches a window's shortcuts only while that window is active.
    void start() {
        platform.directory = images.path();
        window = std::make_unique<Tolva6Window>(platform, card);
        window->load();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    // With these two values the start-up finds a card, names it in the caption and switches the
    // output on, so a test begins with DMX Start checked and the timer running.
    void startWithCard() {
        card.base = 256;
        card.memory[1017] = 128;
        start();
    }
    // Looks the widget up by object name and type together: a wrong name and a name that belongs
    // to another widget class both give null, reported as a failure with the name. Ask for the
    // concrete class only when its own methods are needed.
    template <typename W = QWidget>
    W* control(const QString& name) {
        W* widget = window->findChild<W*>(name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }
    QScrollBar* fader(int i) { return control<QScrollBar>(QStringLiteral("Fader(%1)").arg(i)); }
    // The scroll bar counts from the top down while the desk counts from the bottom up, so the two
    // add up to 100: a bar at 89 is a desk value of 11, and a bar at 100 is a closed fader.
    int deskValue(QScrollBar* bar) { return 100 - bar->value(); }
    QString output(int i) {
        return control<QLineEdit>(QStringLiteral("AUSGABE(%1)").arg(i))->text();
    }
    // Asks the style where it draws one part of the bar, so that clicks hit the arrow, trough or
    // thumb in whatever style is set. The option is filled by hand because
    // QScrollBar::initStyleOption is protected. The thumb and the trough beside it move with the
    // value, so call this again after each change instead of keeping a point.
    QPoint centreOf(QScrollBar* bar, QStyle::SubControl part) {
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = bar->orientation();
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = bar->sliderPosition();
        option.sliderValue = bar->value();
        option.singleStep = bar->singleStep();
        option.pageStep = bar->pageStep();
        option.upsideDown = bar->invertedAppearance();
        return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar).center();
    }

    // Members are destroyed in reverse order, so the window goes first, while the card, the
    // platform and the image folder it was given still exist. Keep `window` last.
    ImageDirectory images{16, 8};
    ScriptedPlatform platform;
    RecordingCardLibrary card;
    std::unique_ptr<Tolva6Window> window;
};

// A twip is 1/1440 inch. At 96 dpi one pixel is 15 twips, so 8145 twips give 543 pixels and 5370
// give 358; at other resolutions the result is rounded to the nearest pixel.
int px(int twips) {
    const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInch();
    return static_cast<int>(std::lround(twips * dpi / 1440.0));
}

TEST_F(WindowTest, EveryControlSitsAtItsPlaceInTheLayoutTable) {
    start();
    const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInch();
    for (const auto& c : layout::kControls) {
        // A negative index marks a control that stands alone and goes by its plain name, such as
        // "MASTER"; the others carry their index in brackets.
        const QString name = c.index < 0 ? QString::fromUtf8(c.name)
                                         : QStringLiteral("%1(%2)").arg(c.name).arg(c.index);
        const auto p = layout::pixelPlace(c, dpi);
        // A control sized to its text gets its width and height from the font, so only its top
        // left corner can be held against the table.
        if (c.sizedToText) {
            EXPECT_EQ(control(name)->pos(), QPoint(p.left, p.top)) << name.toStdString();
        } else {
            EXPECT_EQ(control(name)->geometry(), QRect(p.left, p.top, p.width, p.height))
                << name.toStdString();
        }
    }
    EXPECT_EQ(window->centralWidget()->size(), QSize(px(8145), px(5370)));

    // Nothing moves when the window is resized.
    const QRect before = control("MASTER")->geometry();
    // Doubling both sides would show up in the geometry if a Qt layout managed the controls; the
    // events are processed first so that a pending layout pass has had its chance to move them.
    window->resize(window->width() * 2, window->height() * 2);
    QApplication::processEvents();
    EXPECT_EQ(control("MASTER")->geometry(), before);
}

TEST_F(WindowTest, MenusHaveTheirCaptionsShortcutsAndStates) {
    start();
    struct Item {
        MenuItem item;
        const char* menu;
        const char* caption;
        QKeySequence key;
    };
    // The captions are UTF-8 literals, hence fromUtf8 in the comparisons below. The ampersand
    // marks the access key and is part of the text that QAction and QMenu return.
    const Item items[] = {
        {MenuItem::Programmende, "&Datei", "Ende", QKeySequence(Qt::CTRL | Qt::Key_F4)},
        {MenuItem::DMXINIT, "&DMX", "Karte &initalisieren", QKeySequence(Qt::CTRL | Qt::Key_I)},
        {MenuItem::DMXSTART, "&DMX", "DMX Start", QKeySequence(Qt::Key_F5)},
        {MenuItem::DMXSTOP, "&DMX", "DMX Stop", QKeySequence(Qt::Key_F6)},
        {MenuItem::AboutProgram, "Über...", "Info zum Programm", QKeySequence(Qt::Key_F7)},
        {MenuItem::AboutCard, "Über...", "Info zur Karte", QKeySequence(Qt::Key_F8)},
    };
    QStringList menus;
    for (QAction* menu : window->menuBar()->actions()) menus << menu->text();
    EXPECT_EQ(menus, QStringList({"&Datei", "&DMX", "Über..."}));
    for (const auto& it : items) {
        QAction* action = window->menuItem(it.item);
        EXPECT_EQ(action->text(), QString::fromUtf8(it.caption));
        EXPECT_EQ(action->shortcut(), it.key) << it.caption;
        EXPECT_FALSE(action->isChecked()) << it.caption;
        // The menu is found through the action's parent, so this also requires each action to be
        // created as a child of the menu it belongs to.
        auto* menu = qobject_cast<QMenu*>(action->parent());
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->title(), QString::fromUtf8(it.menu));
    }
    // Without a card start and stop are off; everything else stays on.
    EXPECT_FALSE(window->menuItem(MenuItem::DMXSTART)->isEnabled());
    EXPECT_FALSE(window->menuItem(MenuItem::DMXSTOP)->isEnabled());
    EXPECT_TRUE(window->menuItem(MenuItem::DMXINIT)->isEnabled());
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8(texts::kLoadCaption));
}

TEST_F(WindowTest, CheckMarksFollowTheHandlersNotTheClicks) {
    startWithCard();
    EXPECT_EQ(window->windowTitle(),
              "K40B-LC KVT Internet Karte als Demo-Lichtsteuerpult mit Patching");
    QAction* dmxStart = window->menuItem(MenuItem::DMXSTART);
    QAction* dmxStop = window->menuItem(MenuItem::DMXSTOP);
    EXPECT_TRUE(dmxStart->isChecked());
    dmxStart->trigger();  // a click on a checked item would uncheck it by itself
    EXPECT_TRUE(dmxStart->isChecked());
    EXPECT_FALSE(dmxStop->isChecked());
    // The key goes to the window and not to a menu, so it is the action's shortcut that gets
    // tested. The stop must move the mark and also halt the timer that sends the output.
    QTest::keyClick(window.get(), Qt::Key_F6);
    EXPECT_FALSE(dmxStart->isChecked());
    EXPECT_TRUE(dmxStop->isChecked());
    EXPECT_FALSE(window->autoXMit().isActive());
    QTest::keyClick(window.get(), Qt::Key_F5);
    EXPECT_TRUE(dmxStart->isChecked());
    EXPECT_TRUE(window->autoXMit().isActive());
    EXPECT_EQ(window->autoXMit().interval(), 50);
}

TEST_F(WindowTest, ChecksShowWhileTheStartUpMessageIsOpen) {
    // The information box opens after output has started; a real box runs an event loop.
    std::vector<std::pair<bool, bool>> shown;
    // The hook has to be in place before startWithCard(), since the box opens during start-up.
    // `window` is already assigned when the box opens, so the hook may read its menu items. The
    // zero timer ends the nested loop after the events waiting at that moment, enough for a
    // delayed update of the marks to run.
    platform.whileBoxOpen = [&](const ShownBox&) {
        QEventLoop box;
        QTimer::singleShot(0, &box, &QEventLoop::quit);
        box.exec();
        shown.emplace_back(window->menuItem(MenuItem::DMXSTART)->isChecked(),
                           window->menuItem(MenuItem::DMXSTOP)->isChecked());
    };
    startWithCard();
    // Exactly one box may open; its entry reads start checked, stop unchecked.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], std::make_pair(true, false));
}

TEST_F(WindowTest, TicksLeaveTheCheckMarksAndTheMenuAlone) {
    startWithCard();
    QAction* dmxStart = window->menuItem(MenuItem::DMXSTART);
    QAction* dmxStop = window->menuItem(MenuItem::DMXSTOP);
    // QAction::changed fires whenever a property such as the check mark is set to a new value,
    // even if it is set back at once. A count of zero therefore proves more than an unchanged mark
    // at the end. The spies are created after start-up so that its own changes are not counted.
    QSignalSpy startChanged(dmxStart, &QAction::changed);
    QSignalSpy stopChanged(dmxStop, &QAction::changed);
    // A tick calls vbDMXStop, so the recorded calls serve as a tick counter. Start-up may have
    // added some of its own, which is why the wait below compares with a count taken beforehand.
    const auto stops = [&] {
        const auto names = card.functionNames();
        return std::count(names.begin(), names.end(), "vbDMXStop");
    };
    const auto before = stops();
    ASSERT_TRUE(QTest::qWaitFor([&] { return stops() >= before + 3; }));
    EXPECT_TRUE(dmxStart->isChecked());
    EXPECT_FALSE(dmxStop->isChecked());
    // A tick flips the marks and back inside its handler: nothing for the menu to redraw.
    EXPECT_EQ(startChanged.count(), 0);
    EXPECT_EQ(stopChanged.count(), 0);
    // A stop from the menu between ticks shows at once.
    dmxStop->trigger();
    EXPECT_FALSE(dmxStart->isChecked());
    EXPECT_TRUE(dmxStop->isChecked());
}

TEST_F(WindowTest, ClickOnStartThatDoesNothingLeavesTheCheckMarkOff) {
    card.base = 17;  // a probe result below 256: the menus stay enabled, start does nothing
    start();
    QAction* dmxStart = window->menuItem(MenuItem::DMXSTART);
    ASSERT_TRUE(dmxStart->isEnabled());
    dmxStart->trigger();
    EXPECT_FALSE(dmxStart->isChecked());
    // The complete list of card calls is two address probes, so the click reached neither
    // vbDMXStart nor a byte read or write.
    EXPECT_TRUE(card.functionNames() == std::vector<std::string>({"vbCardAdr", "vbCardAdr"}));
}

TEST_F(WindowTest, TabOrderStartsAtTheFirstFaderWhichHoldsTheFocus) {
    start();
    EXPECT_EQ(QApplication::focusWidget(), fader(0));
    QStringList order;
    QWidget* widget = fader(0);
    // Follows Qt's focus chain for as many steps as the expected list has names. The chain also
    // runs through widgets that take no focus, such as containers, and through hidden ones; the
    // inner loop passes over them just as the Tab key would.
    for (int n = 0; n < 25; ++n) {
        order << widget->objectName();
        do widget = widget->nextInFocusChain();
        while (widget->focusPolicy() == Qt::NoFocus || !widget->isVisible());
    }
    EXPECT_EQ(order,
              QStringList({"Fader(0)",   "Flash(0)",   "MASTER",     "AUSGABE(0)", "Bild2",
                           "Flash(5)",   "Flash(4)",   "Flash(3)",   "Flash(2)",   "Flash(1)",
                           "Fader(5)",   "Fader(4)",   "Fader(3)",   "Fader(2)",   "Fader(1)",
                           "PATCH(0)",   "AUSGABE(1)", "AUSGABE(2)", "AUSGABE(3)", "AUSGABE(4)",
                           "AUSGABE(5)", "PATCH(1)",   "PATCH(2)",   "PATCH(3)",   "PATCH(4)"}));
}

TEST_F(WindowTest, TabReachesTheBannerWhereEnterAndSpaceDoNothing) {
    start();
    // AUSGABE(0) stands directly before the banner in the tab order, so a single Tab must land on
    // it.
    control("AUSGABE(0)")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* banner = control("Bild2");
    ASSERT_EQ(QApplication::focusWidget(), banner);
    // The focus shows: the banner looks different while it has it.
    const QImage focused = banner->grab().toImage();
    // Moving the focus away gives the second picture to compare with. The focus then returns to
    // the banner, because the keys below must reach it as the focused control.
    fader(3)->setFocus(Qt::TabFocusReason);
    EXPECT_NE(banner->grab().toImage(), focused);
    banner->setFocus(Qt::TabFocusReason);
    // Qt tells the main Return key from the keypad's Enter, so both are tried.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        QTest::keyClick(banner, key);
    }
    EXPECT_EQ(platform.boxes.size(), 1u);  // the start-up message only
    EXPECT_EQ(QApplication::focusWidget(), banner);
    // A click shows the telephone message but leaves the focus where it was.
    fader(3)->setFocus();
    QTest::mouseClick(banner, Qt::LeftButton);
    ASSERT_EQ(platform.boxes.size(), 2u);
    EXPECT_EQ(platform.boxes[1].text, "KORVANT Tel. 0999-4815 162");
    EXPECT_EQ(QApplication::focusWidget(), fader(3));
}

// Follows one fader through keys, arrows, trough and wheel. A line is 1 and a page is 10, so Up
// and Page Up give 1 and 11, then Down and Page Down give 10 and 0. The bar's own value falls
// while the desk value rises, which is why each step is read through deskValue().
TEST_F(WindowTest, EverythingThatMovesTheThumbUpRaisesTheValue) {
    start();
    QScrollBar* bar = fader(2);
    bar->setFocus();
    QTest::keyClick(bar, Qt::Key_Up);
    EXPECT_EQ(deskValue(bar), 1);
    QTest::keyClick(bar, Qt::Key_PageUp);
    EXPECT_EQ(deskValue(bar), 11);
    EXPECT_EQ(output(2), " 11%");
    QTest::keyClick(bar, Qt::Key_Down);
    EXPECT_EQ(deskValue(bar), 10);
    QTest::keyClick(bar, Qt::Key_PageDown);
    EXPECT_EQ(deskValue(bar), 0);

    // SubLine is the arrow at the top and SubPage the trough above the thumb; clicking them must
    // act like Up and Page Up, giving 1 and then 11.
    QTest::mouseClick(bar, Qt::LeftButton, {}, centreOf(bar, QStyle::SC_ScrollBarSubLine));
    EXPECT_EQ(deskValue(bar), 1);
    QTest::mouseClick(bar, Qt::LeftButton, {}, centreOf(bar, QStyle::SC_ScrollBarSubPage));
    EXPECT_EQ(deskValue(bar), 11);
    EXPECT_EQ(output(2), " 11%");
    // The thumb stands low: its top is below the middle of the bar.
    EXPECT_GT(centreOf(bar, QStyle::SC_ScrollBarSlider).y(), bar->height() / 2);

    const QPoint at = bar->rect().center();
    // An angle delta of 120 is one notch away from the user. How many lines a notch scrolls is a
    // system setting, so the test asks only for a rise above 11 and for an output field that
    // agrees with it.
    QWheelEvent away(at, bar->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(bar, &away);
    EXPECT_GT(deskValue(bar), 11);
    EXPECT_EQ(output(2), QStringLiteral(" %1%").arg(deskValue(bar)));
}

TEST_F(WindowTest, DraggingTheThumbUpdatesTheLevelWhileDragging) {
    start();
    QScrollBar* bar = fader(0);
    const QPoint thumb = centreOf(bar, QStyle::SC_ScrollBarSlider);
    QTest::mousePress(bar, Qt::LeftButton, {}, thumb);
    QTest::mouseMove(bar, thumb - QPoint(0, 60));
    // Read before the button is released, so a bar that reported its value only at the end of a
    // drag would fail here. The exact level for 60 pixels depends on the bar's length and the
    // style, hence only a lower bound.
    const int whileDragging = deskValue(bar);
    EXPECT_GT(whileDragging, 0);
    EXPECT_EQ(output(0), QStringLiteral(" %1%").arg(whileDragging));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, thumb - QPoint(0, 60));
    EXPECT_EQ(output(0), QStringLiteral(" %1%").arg(deskValue(bar)));
}

TEST_F(WindowTest, FlashWorksWithAnyMouseButtonButNotWithTheKeyboard) {
    start();
    auto* flash = control<QPushButton>("Flash(1)");
    // Each round ends with the fader back at 0, so the next button starts from the same state.
    // While held, the output field shows "FF" in place of a percentage.
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        QTest::mousePress(flash, button);
        EXPECT_EQ(deskValue(fader(1)), 100);
        EXPECT_EQ(output(1), "FF");
        QTest::mouseRelease(flash, button);
        EXPECT_EQ(deskValue(fader(1)), 0);
        EXPECT_EQ(output(1), " 0%");
    }
    flash->setFocus();
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        // Checked between press and release, because a QPushButton normally goes down on Space and
        // a flash set off that way would be gone again after the release.
        QTest::keyPress(flash, key);
        EXPECT_EQ(deskValue(fader(1)), 0);
        QTest::keyRelease(flash, key);
    }
}

// The share of a picture's pixels that are exactly `colour`.
double shareOf(const QImage& image, QRgb colour) {
    int matching = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) matching += image.pixel(x, y) == colour;
    }
    // The cast comes before the division, which would otherwise be done in integers and give 0 for
    // anything but a full match.
    return static_cast<double>(matching) / (image.width() * image.height());
}

TEST_F(WindowTest, FlashButtonFaceIsFlatInItsColourAndSinksWhileHeld) {
    start();
    auto* flash = control<QPushButton>("Flash(2)");
    const QRgb green = qRgb(0, 192, 0);
    // In RGB32 pixel() returns fully opaque values, the same form qRgb() builds, so colours can be
    // compared for equality.
    const QImage released = flash->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // All but the border and the caption: the face is one flat colour.
    EXPECT_GT(shareOf(released, green), 0.6);
    // Inside the border, at the corners: never a gradient's lighter shade.
    const QRect face = released.rect().adjusted(3, 3, -3, -3);
    for (const QPoint corner :
         {face.topLeft(), face.topRight(), face.bottomLeft(), face.bottomRight()})
        EXPECT_EQ(released.pixel(corner), green) << corner.x() << "," << corner.y();
    QTest::mousePress(flash, Qt::LeftButton);
    // Grabbed while the button is down and checked only after the release, so a failed check
    // cannot leave the button pressed.
    const QImage held = flash->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QTest::mouseRelease(flash, Qt::LeftButton);
    EXPECT_GT(shareOf(held, green), 0.6);
    EXPECT_NE(held, released) << "the held button looks like the released one";
}

TEST_F(WindowTest, PatchFieldKeysStepThenTheFieldTakesTheKey) {
    start();
    auto* field = control<QLineEdit>("PATCH(0)");
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(window->form().values().Patch[0], 7);
    EXPECT_EQ(field->text(), " 7");
    // Each key first rewrites the field, then types: what was typed before is gone.
    QTest::keyClicks(field, "5");
    EXPECT_EQ(field->text(), " 75");
    QTest::keyClicks(field, "6");
    EXPECT_EQ(field->text(), " 76");
    // '&' and '(' are no arrow keys, whatever their character codes.
    QTest::keyClicks(field, "&(");
    EXPECT_EQ(window->form().values().Patch[0], 7);

    // Builds on the first half: PATCH(0) has moved to 7, so channel 1 is free and one step down
    // lands on it, with Shift held making no difference. The next step down from 1 wraps round to
    // 100.
    auto* second = control<QLineEdit>("PATCH(1)");
    second->setFocus();
    QTest::keyClick(second, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(second->text(), " 1");
    QTest::keyClick(second, Qt::Key_Down);
    EXPECT_EQ(second->text(), " 100");  // set by the program: shown whole
    QTest::keyClicks(second, "9");
    EXPECT_EQ(second->text(), " 100");  // but nothing more can be typed
    EXPECT_EQ(window->form().values().Patch[1], 100);
}

TEST_F(WindowTest, CtrlF4WithoutCardShowsTheExitMessageAndEnds) {
    start();
    QTest::keyClick(window.get(), Qt::Key_F4, Qt::ControlModifier);
    // The first box is the start-up message, the second the one shown on leaving.
    ASSERT_EQ(platform.boxes.size(), 2u);
    EXPECT_EQ(platform.boxes[1].text, texts::kExitMessage);
    EXPECT_TRUE(window->form().ended());
    EXPECT_FALSE(window->isVisible());
}

TEST_F(WindowTest, ClosingTheWindowOtherwiseShowsNoMessage) {
    start();
    // Unlike Ende in the menu, this path must add no box to the one from start-up.
    window->close();
    EXPECT_EQ(platform.boxes.size(), 1u);  // the start-up message only
    EXPECT_FALSE(window->autoXMit().isActive());
}

TEST_F(WindowTest, BannerShowsUnscaledFromItsTopLeftAndCutOff) {
    start();
    auto* box = control<QFrame>("Bild2");
    const QImage shown = box->grab().toImage();
    const QImage banner = QPixmap(pictures::banner()).toImage();
    ASSERT_EQ(banner.size(), QSize(281, 51));
    const QRect inside = box->contentsRect();
    ASSERT_LT(inside.width(), banner.width());  // so the banner must be cut
    // Counting the differing pixels gives one failure with a number instead of one for each pixel.
    // The comparison needs a banner without focus, since the focus changes its look; after start()
    // the first fader holds it.
    int differing = 0;
    for (int y = 0; y < inside.height(); ++y) {
        for (int x = 0; x < inside.width(); ++x) {
            differing += shown.pixel(inside.left() + x, inside.top() + y) != banner.pixel(x, y);
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_TRUE(window->windowIcon().availableSizes().contains(QSize(32, 32)));
}

TEST_F(WindowTest, BannerReactsToAClickNotToAPressAlone) {
    start();
    auto* banner = control("Bild2");
    // Press and release are sent separately, so the box count between them shows that the message
    // waits for the release.
    QTest::mousePress(banner, Qt::LeftButton);
    EXPECT_EQ(platform.boxes.size(), 1u);
    QTest::mouseRelease(banner, Qt::LeftButton);
    ASSERT_EQ(platform.boxes.size(), 2u);
    EXPECT_EQ(platform.boxes[1].text, "KORVANT Tel. 0999-4815 162");
}

}  // namespace
}  // namespace tolva6::testing
