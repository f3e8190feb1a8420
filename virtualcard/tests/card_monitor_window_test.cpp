// SPDX-License-Identifier: Apache-2.0
// The monitor window shows what a snapshot holds, and its outputs panel follows the stage's list.
#include "card_monitor_window.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPalette>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QScrollArea>
#include <QStringList>
#include <QTableWidget>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "channel_grid.h"
#include "paced_looks.h"

namespace kvt {
namespace {

// A running card with a different value in nearly every field, so that a mixed-up field shows. The
// firmware details stay unset: only the byte count is known. Tests copy it and change just what
// they are about.
CardSnapshot deskSnapshot() {
    CardSnapshot s;
    s.base = 0x120;
    s.typeCode = 1;
    s.running = true;
    s.frames = 4711;
    s.firmwareBytes = 100;
    s.parameterBlock = {60, 0, 30, 100, 0, 0, 0};
    s.channels[0] = 255;
    s.channels[99] = 128;
    return s;
}

TEST(CardMonitorWindow, ShowsTheCardsFields) {
    CardMonitorWindow window;
    window.showSnapshot(deskSnapshot());
    EXPECT_EQ(window.fieldText("base"), "0x120 (288)");
    EXPECT_EQ(window.fieldText("type"), "1");
    EXPECT_TRUE(window.fieldText("output").contains("läuft"));
    EXPECT_EQ(window.fieldText("frames"), "4711");
    // Only the start is pinned here; the exact wording after the byte count is checked in the next
    // test.
    EXPECT_TRUE(window.fieldText("firmware").startsWith("100 Bytes"));
    EXPECT_EQ(window.fieldText("parameters"), "60 0 30 100 0 0 0");
    EXPECT_EQ(window.grid().shownChannels()[99], 128);
    EXPECT_TRUE(window.windowTitle().contains("0x120"));

    CardSnapshot stopped = deskSnapshot();
    stopped.running = false;
    window.showSnapshot(stopped);
    EXPECT_TRUE(window.fieldText("output").contains("gestoppt"));
}

// Feeds one window several snapshots in a row, so a field that is filled once and then kept would
// fail. Each field checked again has a new value by then.
TEST(CardMonitorWindow, FieldsFollowEachChangeOfTheCard) {
    CardMonitorWindow window;
    CardSnapshot s = deskSnapshot();
    s.frames = 0;
    window.showSnapshot(s);
    EXPECT_EQ(window.fieldText("frames"), "0");
    s.base = 0x300;
    s.typeCode = 128;
    s.parameterBlock[6] = 9;
    // Without firmware details the text is the bare count, with the plural form even for 1.
    s.firmwareBytes = 1;
    window.showSnapshot(s);
    EXPECT_EQ(window.fieldText("base"), "0x300 (768)");
    EXPECT_TRUE(window.windowTitle().contains("0x300"));
    EXPECT_EQ(window.fieldText("type"), "128");
    EXPECT_EQ(window.fieldText("parameters"), "60 0 30 100 0 0 9");
    EXPECT_EQ(window.fieldText("firmware"), "1 Bytes");
    s.firmwareBytes = 60;
    s.firmware = FirmwareInfo{16, 60, 512, 22668, "KVT"};
    window.showSnapshot(s);
    EXPECT_EQ(window.fieldText("firmware"), "60 Bytes – KVTDMX16.BIN, Prüfsumme stimmt");
    // Only the model changes while the byte count stays at 60, so the text has to be rebuilt for
    // the details as well and not just for a new size.
    s.firmware->model = 12;
    window.showSnapshot(s);
    EXPECT_EQ(window.fieldText("firmware"), "60 Bytes – KVTDMX12.BIN, Prüfsumme stimmt");
}

TEST(CardMonitorWindow, CounterHasRoomForTwelveDigitsInEveryFont) {
    CardMonitorWindow window;
    const auto* counter = window.findChild<QLabel*>(QStringLiteral("frames"));
    // The font changes after the window is built, so a width worked out once in the constructor
    // would fail at 40 pixels. The measure is taken with the label's own font, as it stands after
    // the change has reached it.
    for (int pixels : {10, 40}) {
        QFont font = window.font();
        font.setPixelSize(pixels);
        window.setFont(font);
        EXPECT_GE(counter->width(), QFontMetrics(counter->font()).horizontalAdvance("999999999999"))
            << pixels;
        EXPECT_GE(counter->height(), QFontMetrics(counter->font()).height()) << pixels;
    }
}

TEST(CardMonitorWindow, ThreeDigitValuesFitCellsOfEveryWidth) {
    // Cells of a roomy monitor, of one at its narrowest (24 px) beside the desk, and flat ones.
    // And tall ones, of a monitor beside the desk on a tall screen.
    for (const QSizeF cell :
         {QSizeF(34, 30), QSizeF(24, 28), QSizeF(24, 37), QSizeF(60, 18), QSizeF(22, 60)}) {
        const QFont number = ChannelGrid::numberFont(QApplication::font(), cell);
        // Four pixels of the width stay free, so a 24 pixel cell leaves 20 for "512".
        EXPECT_LE(QFontMetricsF(number).horizontalAdvance(QStringLiteral("512")), cell.width() - 4)
            << cell.width() << "x" << cell.height();
        const QFont value = ChannelGrid::valueFont(QApplication::font(), cell);
        EXPECT_LE(QFontMetricsF(value).horizontalAdvance(QStringLiteral("255")), cell.width() - 4)
            << cell.width() << "x" << cell.height();
        // The height sets a ceiling of 0.4 of the cell: 7 pixels for the flat 60x18 cell, 24 for
        // the tall 22x60 one, where the width is then the tighter limit. The floor of 6 takes over
        // for cells lower than 15 pixels.
        EXPECT_LE(value.pixelSize(), std::max(6, static_cast<int>(cell.height() * 0.4)));
        EXPECT_TRUE(value.bold());
    }
}

TEST(CardMonitorWindow, OutputsPanelListsProtocolTargetStateAndInterface) {
    CardMonitorWindow window;
    CardSnapshot s = deskSnapshot();
    s.outputs = {
        {"sACN", "239.255.0.1:5568, Universum 1", {OutputState::Sending, {}}, "eth1 (10.0.0.2)"},
        {"OLA", "localhost:9010", {OutputState::Error, "olad antwortet nicht"}, ""}};
    window.showSnapshot(s);
    // A reference to the live table, so the later row count is read from the same widget after the
    // second snapshot.
    const QTableWidget& table = window.outputTable();
    ASSERT_EQ(table.rowCount(), 2);
    EXPECT_EQ(table.item(0, 0)->text(), "sACN");
    EXPECT_EQ(table.item(0, 1)->text(), "239.255.0.1:5568, Universum 1");
    EXPECT_EQ(table.item(0, 2)->text(), "sendet");
    EXPECT_EQ(table.item(1, 2)->text(), "Fehler: olad antwortet nicht");
    EXPECT_EQ(table.item(0, 3)->text(), "eth1 (10.0.0.2)");
    // An output without an interface still needs an item in its cell; a cell left unset would give
    // a null pointer here.
    EXPECT_EQ(table.item(1, 3)->text(), "");

    // An empty list has to take away the rows of the one before.
    s.outputs.clear();
    window.showSnapshot(s);
    EXPECT_EQ(table.rowCount(), 0);
}

// Counts the paint events a widget gets and the area they cover.
class PaintCounter final : public QObject {
  public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    // Sees the events of the one widget it was installed on, not those of its children, and the
    // region it collects is in that widget's own coordinates.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            painted += static_cast<QPaintEvent*>(event)->region();
        }
        // False passes the event on; true would swallow it and keep the widget from painting.
        return false;
    }
    int paints = 0;
    QRegion painted;
};

// A shown window that has drawn itself once, fed 25 snapshots a second as the monitor does.
class ShownWindow : public ::testing::Test {
  protected:
    // Three rounds let the first layout and its repaints settle, so a PaintCounter made in a test
    // starts from a quiet window and counts only what the test causes.
    ShownWindow() {
        window.resize(1280, 600);
        window.show();
        for (int i = 0; i < 3; ++i) show(snapshot);
    }
    void show(const CardSnapshot& s) {
        // The time is made up and moves 40 ms per snapshot, so pacing inside the window can be
        // tested without waiting for it.
        now += std::chrono::milliseconds(40);
        window.showSnapshot(s, now);
        // Twice: a layout change posts its repaints while the first round runs.
        QApplication::processEvents();
        QApplication::processEvents();
    }

    CardMonitorWindow window;
    CardSnapshot snapshot = deskSnapshot();
    std::chrono::steady_clock::time_point now{};
};

TEST_F(ShownWindow, RunningCardWithUnchangedChannelsRepaintsOnlyItsCounter) {
    PaintCounter grid(window.findChild<QWidget*>(QStringLiteral("channels")));
    PaintCounter whole(&window);
    QStringList shownCounts;
    // Two seconds of frames going out, every value as it was.
    for (int i = 0; i < 50; ++i) {
        snapshot.frames += 2;
        show(snapshot);
        // Notes a text only when it differs from the last one, so the list's length is the number
        // of times the counter changed on screen.
        if (shownCounts.isEmpty() || shownCounts.back() != window.fieldText("frames")) {
            shownCounts << window.fieldText("frames");
        }
    }
    EXPECT_EQ(grid.paints, 0);
    const auto* counter = window.findChild<QLabel*>(QStringLiteral("frames"));
    // Mapped into the window's coordinates, because the painted region it is taken from is
    // measured in those.
    const QRect counterArea(counter->mapTo(&window, QPoint(0, 0)), counter->size());
    EXPECT_TRUE((whole.painted - QRegion(counterArea)).isEmpty())
        << "the window repaints more than its frame counter";
    // The counter follows a few times a second, not with every frame.
    EXPECT_GE(shownCounts.size(), 4);
    // 50 looks of 40 ms make two seconds. A refresh due after 250 ms falls on every seventh look,
    // at 280 ms, which gives about 7 texts; the bounds leave room around that.
    EXPECT_LE(shownCounts.size(), 9);
}

TEST_F(ShownWindow, ChangedChannelRepaintsItsCellAlone) {
    PaintCounter grid(window.findChild<QWidget*>(QStringLiteral("channels")));
    snapshot.channels[99] = 7;
    show(snapshot);
    EXPECT_EQ(grid.paints, 1);
    // The bounding rectangle must equal the cell exactly: a larger one means neighbours were
    // repainted, a smaller one that part of the cell kept its old picture.
    EXPECT_EQ(grid.painted.boundingRect(), window.grid().cellRect(99));
    EXPECT_EQ(window.grid().shownChannels()[99], 7);
}

TEST_F(ShownWindow, UnchangedCardRepaintsNothing) {
    std::vector<std::unique_ptr<PaintCounter>> counters;
    counters.push_back(std::make_unique<PaintCounter>(&window));
    // findChildren searches the whole tree by default, so widgets nested in boxes and scroll areas
    // are counted too.
    for (QWidget* child : window.findChildren<QWidget*>()) {
        counters.push_back(std::make_unique<PaintCounter>(child));
    }
    // One second of looks, longer than the counter's quarter-second pace: even when a refresh
    // falls due, an unchanged count must not be drawn again.
    for (int i = 0; i < 25; ++i) show(snapshot);
    int paints = 0;
    for (const auto& counter : counters) paints += counter->paints;
    EXPECT_EQ(paints, 0);
}

TEST_F(ShownWindow, CounterIsRedrawnAloneAndLooksAsIfDrawnOnItsBox) {
    auto* counter = window.findChild<QLabel*>(QStringLiteral("frames"));
    auto* box = qobject_cast<QWidget*>(counter->parent());
    PaintCounter boxPaints(box);
    // Ten looks span 400 ms, enough for the paced counter to take on a new value at least once.
    for (int i = 0; i < 10; ++i) {
        snapshot.frames += 11;
        show(snapshot);
    }
    EXPECT_EQ(boxPaints.paints, 0) << "a new count repaints the box behind it";

    // Its empty right end against the box beside it, for the palette of the day and a dark one.
    for (const QColor background : {window.palette().color(QPalette::Window), QColor(40, 40, 40)}) {
        // Changing the palette at run time shows whether the counter's background follows it; a
        // colour stored once would fail with the dark one.
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, background);
        window.setPalette(palette);
        QApplication::processEvents();
        const QImage shown = window.grab().toImage();
        // Two pixels left of the counter lies the box, two pixels inside its right edge lies the
        // counter's own background, clear of the digits. Both points sit at half height, so equal
        // colours mean that no edge shows.
        const QPoint left = counter->mapTo(&window, QPoint(-2, counter->height() / 2));
        const QPoint right =
            counter->mapTo(&window, QPoint(counter->width() - 2, counter->height() / 2));
        EXPECT_EQ(shown.pixelColor(right).name().toStdString(),
                  shown.pixelColor(left).name().toStdString())
            << background.name().toStdString();
    }
}

// What the monitor's look rate follows: a look reports a change for anything shown, and not for
// the frame counter, which moves with every frame while the card is otherwise left alone.
TEST_F(ShownWindow, ReportsAChangeForEveryShownFieldButTheCounter) {
    // Each edit touches one field of the baseline, so a field left out of the comparison in
    // showSnapshot is named by its failing line.
    const std::vector<std::pair<std::string, std::function<void(CardSnapshot&)>>> edits = {
        {"channel", [](CardSnapshot& s) { s.channels[511] = 1; }},
        {"base", [](CardSnapshot& s) { s.base = 0x140; }},
        {"type", [](CardSnapshot& s) { s.typeCode = 16; }},
        {"output", [](CardSnapshot& s) { s.running = false; }},
        {"firmware bytes", [](CardSnapshot& s) { s.firmwareBytes = 101; }},
        {"firmware",
         [](CardSnapshot& s) {
             s.firmware = FirmwareInfo{12, 100, 512, 22668, ""};
         }},
        {"parameters", [](CardSnapshot& s) { s.parameterBlock[3] = 1; }},
        {"an output",
         [](CardSnapshot& s) {
             s.outputs = {{"sACN", "127.0.0.1:5568", {}, ""}};
         }},
    };
    for (const auto& [what, edit] : edits) {
        CardSnapshot changed = snapshot;
        edit(changed);
        now += std::chrono::milliseconds(40);
        EXPECT_TRUE(window.showSnapshot(changed, now)) << what;
        now += std::chrono::milliseconds(40);
        // The same snapshot again must count as unchanged; otherwise one change would keep the
        // look rate high for good.
        EXPECT_FALSE(window.showSnapshot(changed, now)) << what << ", once more";
        // Back to the baseline, so that the next edit differs from what is shown in its own field
        // alone. The answer is not checked, as going back is a change too.
        window.showSnapshot(snapshot, now);
    }
    // A second of frames, the counter shown anew every quarter second.
    for (int i = 0; i < 25; ++i) {
        snapshot.frames += 2;
        now += std::chrono::milliseconds(40);
        EXPECT_FALSE(window.showSnapshot(snapshot, now)) << "frames " << snapshot.frames;
    }
}

// Runs the event loop until `done` or 5 s have passed.
bool processEventsUntil(const std::function<bool()>& done) {
    // The time limit of 20 ms does not make processEvents wait: with nothing pending it returns at
    // once, and the loop polls. done() is asked once more at the end, so a condition met in the
    // last round still counts.
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// The callback's return value says whether the look found a change, and the timer's next interval
// follows from it. This test runs on real time, unlike the window tests with their made-up clock.
TEST(PacedLooks, QuietLooksComeAQuarterSecondApartAndAChangeQuickensThem) {
    bool changes = false;
    int looks = 0;
    PacedLooks paced([&](std::chrono::steady_clock::time_point) {
        ++looks;
        return changes;
    });
    paced.start();
    EXPECT_EQ(looks, 1) << "the first look comes at once";
    ASSERT_TRUE(paced.timer().isActive());
    EXPECT_GT(paced.timer().interval(), 200);
    EXPECT_LE(paced.timer().interval(), 250);

    changes = true;
    // The change is noticed only when the quiet interval has run out, so this look is still a slow
    // one and just the interval after it is short. The count is compared exactly: two looks in one
    // round would step past 2 and run into the 5 s limit.
    ASSERT_TRUE(processEventsUntil([&] { return looks == 2; }));
    ASSERT_TRUE(paced.timer().isActive());
    EXPECT_LE(paced.timer().interval(), 40);
    // It stays lively for a while after the change, and never looks twice in a burst.
    changes = false;
    ASSERT_TRUE(processEventsUntil([&] { return looks == 3; }));
    EXPECT_LE(paced.timer().interval(), 40);
    // The lower bound keeps the lively pace from turning into a timer that fires without pause.
    EXPECT_GT(paced.timer().interval(), 20);
}

// The longest texts the window shows: a professional card's image and outputs in error.
CardSnapshot wideSnapshot() {
    CardSnapshot s = deskSnapshot();
    // Twelve digits, the width the counter keeps room for.
    s.frames = 123456789012;
    s.firmwareBytes = 32766;
    s.firmware = FirmwareInfo{};
    s.firmware->model = 16;
    s.outputs = {{"sACN",
                  "lighting-node-7.example.org (192.168.100.200), Universum 63999",
                  {OutputState::Error, "Name wird aufgelöst …"},
                  "enp0s31f6 (192.168.100.100), vom System gewählt"},
                 {"Art-Net",
                  "192.168.100.255:6454 (Broadcast, bis ein Node per ArtPoll "
                  "antwortet), Port-Adresse 32767",
                  {OutputState::Sending, {}},
                  "enp0s31f6 (192.168.100.100), die erste mit Broadcast-Adresse"},
                 {"OLA",
                  "olad 127.0.0.1:9010, Universum 1",
                  {OutputState::Error, "olad läuft nicht (keine Verbindung zu 127.0.0.1:9010)"},
                  ""}};
    return s;
}

// The screen the window is shown on, as the test was started with it (QT_QPA_PLATFORM's
// offscreen configfile and QT_SCALE_FACTOR), in logical pixels: KVT_SCREEN=WxH.
TEST(CardMonitorWindow, FitsTheScreenAndShowsEveryFieldByScrolling) {
    CardMonitorWindow window;
    window.showSnapshot(wideSnapshot());
    window.resize(window.sizeHint());
    window.show();
    QApplication::processEvents();
    const QRect room = window.screen()->availableGeometry();
    const QByteArray expected = qgetenv("KVT_SCREEN");
    // When set, it proves that the intended screen really took effect; otherwise a run meant for a
    // small screen could pass on a large one. When unset, the checks below apply to whatever
    // screen there is.
    if (!expected.isEmpty()) {
        EXPECT_EQ(QStringLiteral("%1x%2").arg(room.width()).arg(room.height()),
                  QString::fromLatin1(expected));
    }
    EXPECT_LE(window.sizeHint().width(), room.width());
    EXPECT_LE(window.sizeHint().height(), room.height());
    // The smallest size has to fit as well, because the user cannot shrink the window below it.
    EXPECT_LE(window.minimumSizeHint().width(), room.width());
    EXPECT_LE(window.minimumSizeHint().height(), room.height());
    // The frame geometry includes the title bar and borders where the platform draws them, so
    // position and decoration count too.
    EXPECT_TRUE(room.contains(window.frameGeometry()))
        << window.frameGeometry().width() << "x" << window.frameGeometry().height();

    // Whatever does not fit is reached by scrolling.
    auto* scroll = window.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    std::vector<QWidget*> shown;
    for (const char* name : {"base", "type", "output", "frames", "firmware", "parameters"})
        shown.push_back(window.findChild<QLabel*>(QString::fromLatin1(name)));
    // outputTable() hands out a const reference, while ensureWidgetVisible wants a pointer it may
    // write through; the test itself changes nothing in the table.
    shown.push_back(const_cast<QTableWidget*>(&window.outputTable()));
    for (QWidget* w : shown) {
        ASSERT_NE(w, nullptr);
        scroll->ensureWidgetVisible(w, 0, 0);
        QApplication::processEvents();
        // Taken after scrolling and relative to the viewport, so it tells where the widget now
        // lies in the visible part.
        const QRect at(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
        const QRect visible = scroll->viewport()->rect();
        EXPECT_TRUE(visible.intersects(at)) << w->objectName().toStdString();
        // The table may be larger than the viewport, so for it a visible part is enough; every
        // label must be visible whole.
        if (w != &window.outputTable()) {
            EXPECT_TRUE(visible.contains(at)) << w->objectName().toStdString();
        }
    }
    // The grid's last cell too.
    const QRect last = window.grid().cellRect(static_cast<int>(kDmxSlots) - 1);
    // ensureVisible takes a point in the scrolled widget's coordinates, whereas the check below
    // needs the viewport's; hence the two different mapTo targets.
    scroll->ensureVisible(window.grid().mapTo(scroll->widget(), last.center()).x(),
                          window.grid().mapTo(scroll->widget(), last.center()).y());
    QApplication::processEvents();
    EXPECT_TRUE(scroll->viewport()->rect().contains(
        window.grid().mapTo(scroll->viewport(), last.center())));
}

// Answers the message box that comes up next with button; asked says whether one came.
class BoxAnswer final {
  public:
    // Has to be made before the call that opens the box: close() does not return while the box is
    // up, and the timer fires inside the box's own event loop.
    explicit BoxAnswer(QMessageBox::StandardButton button) {
        QTimer::singleShot(0, [this, button] { answer(button); });
    }
    bool asked = false;
    QString text;
    QStringList buttons;

  private:
    void answer(QMessageBox::StandardButton button) {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            // Not up yet, or none comes: the close below returns meanwhile.
            if (++tries_ < 50) QTimer::singleShot(10, [this, button] { answer(button); });
            return;
        }
        asked = true;
        // Text and button labels are copied before the click, which ends the box; afterwards it
        // may no longer exist.
        text = box->text();
        for (QAbstractButton* b : box->buttons()) buttons << b->text();
        box->button(button)->click();
    }
    int tries_ = 0;
};

TEST(CardMonitorWindow, ClosingWhileOutputRunsAsksFirst) {
    CardMonitorWindow window;
    CardSnapshot running = deskSnapshot();
    running.running = true;
    window.showSnapshot(running);
    window.show();
    QApplication::processEvents();
    {
        BoxAnswer cancel(QMessageBox::Cancel);
        // Cancelling must make close() return false and leave the window shown, which also lets
        // the next block close the same window again.
        EXPECT_FALSE(window.close());
        EXPECT_TRUE(cancel.asked);
        EXPECT_TRUE(cancel.text.contains(QStringLiteral("Karte gezogen")))
            << cancel.text.toStdString();
        // In the window's language, not Qt's untranslated English.
        EXPECT_TRUE(cancel.buttons.contains(QStringLiteral("Schließen")))
            << cancel.buttons.join(',').toStdString();
        EXPECT_TRUE(cancel.buttons.contains(QStringLiteral("Abbrechen")))
            << cancel.buttons.join(',').toStdString();
        EXPECT_TRUE(window.isVisible());
    }
    {
        BoxAnswer close(QMessageBox::Close);
        EXPECT_TRUE(window.close());
        EXPECT_TRUE(close.asked);
    }
    // Stopped, the window closes without a word.
    CardMonitorWindow stopped;
    CardSnapshot idle = deskSnapshot();
    idle.running = false;
    stopped.showSnapshot(idle);
    stopped.show();
    QApplication::processEvents();
    BoxAnswer none(QMessageBox::Cancel);
    EXPECT_TRUE(stopped.close());
    // close() returned without an event loop of its own, so the queued answer has not run yet.
    // These rounds let it look for a box; without them asked would be false whether or not one
    // came up.
    for (int i = 0; i < 5; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(none.asked);
}

}  // namespace
}  // namespace kvt
