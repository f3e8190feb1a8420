// SPDX-License-Identifier: Apache-2.0
// The main of every Qt test binary (kvt_add_test(... QT)): the tests run inside a QApplication.
// A binary that sets its application up as its program does registers a ::testing::Environment
// that does it (its SetUp runs once the application exists).
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the cases (CTest asks for them at build time) needs no display.
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
