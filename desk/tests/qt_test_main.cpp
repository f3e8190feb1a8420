// SPDX-License-Identifier: Apache-2.0
// Runs the window tests inside a QApplication set up as the program sets it up.
#include <gtest/gtest.h>

#include <QApplication>

#include "application_setup.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    tolva6::setUpApplication(app);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
