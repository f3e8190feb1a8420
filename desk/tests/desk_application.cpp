// SPDX-License-Identifier: Apache-2.0
// The window tests' QApplication set up as the program sets it up (style, fonts, names).
#include <gtest/gtest.h>

#include <QApplication>

#include "application_setup.h"

namespace {

class DeskApplication final : public ::testing::Environment {
  public:
    void SetUp() override { tolva6::setUpApplication(*qobject_cast<QApplication*>(qApp)); }
};

const auto* const kDeskApplication = ::testing::AddGlobalTestEnvironment(new DeskApplication);

}  // namespace
