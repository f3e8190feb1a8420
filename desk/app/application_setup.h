// SPDX-License-Identifier: Apache-2.0
// What every run of the desk sets on the application: names, version, fonts and style.
#pragma once

class QApplication;

namespace tolva6 {

void setUpApplication(QApplication& app);

}  // namespace tolva6
