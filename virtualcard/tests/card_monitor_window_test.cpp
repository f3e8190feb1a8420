// The monitor window shows what a snapshot holds, and its outputs panel follows the stage's list.
#include "card_monitor_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QTableWidget>

#include "channel_grid.h"

namespace kvt {
namespace {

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
    EXPECT_TRUE(window.fieldText("firmware").startsWith("100 Bytes"));
    EXPECT_EQ(window.fieldText("parameters"), "60 0 30 100 0 0 0");
    EXPECT_EQ(window.grid().shownChannels()[99], 128);
    EXPECT_TRUE(window.windowTitle().contains("0x120"));

    CardSnapshot stopped = deskSnapshot();
    stopped.running = false;
    window.showSnapshot(stopped);
    EXPECT_TRUE(window.fieldText("output").contains("gestoppt"));
}

TEST(CardMonitorWindow, ThreeDigitValuesFitCellsOfEveryWidth) {
    // Cells of a roomy monitor, of one at its narrowest (24 px) beside the desk, and flat ones.
    for (const QSizeF cell : {QSizeF(34, 30), QSizeF(24, 28), QSizeF(24, 37), QSizeF(60, 18)}) {
        const QFont value = ChannelGrid::valueFont(QApplication::font(), cell);
        EXPECT_LE(QFontMetricsF(value).horizontalAdvance(QStringLiteral("255")), cell.width() - 4)
            << cell.width() << "x" << cell.height();
        EXPECT_LE(value.pixelSize(), std::max(6, static_cast<int>(cell.height() * 0.4)));
        EXPECT_TRUE(value.bold());
    }
}

TEST(CardMonitorWindow, OutputsPanelListsProtocolTargetAndState) {
    CardMonitorWindow window;
    CardSnapshot s = deskSnapshot();
    s.outputs = {{"sACN", "239.255.0.1:5568, Universum 1", {OutputState::Sending, {}}},
                 {"OLA", "localhost:9010", {OutputState::Error, "olad antwortet nicht"}}};
    window.showSnapshot(s);
    const QTableWidget& table = window.outputTable();
    ASSERT_EQ(table.rowCount(), 2);
    EXPECT_EQ(table.item(0, 0)->text(), "sACN");
    EXPECT_EQ(table.item(0, 1)->text(), "239.255.0.1:5568, Universum 1");
    EXPECT_EQ(table.item(0, 2)->text(), "sendet");
    EXPECT_EQ(table.item(1, 2)->text(), "Fehler: olad antwortet nicht");

    s.outputs.clear();
    window.showSnapshot(s);
    EXPECT_EQ(table.rowCount(), 0);
}

}  // namespace
}  // namespace kvt

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
