// SPDX-License-Identifier: Apache-2.0
// The numbers of Tolva6p.exe's resources, shared by Tolva6p.rc and the window.
#pragma once

#define kProgramIcon 1
#define kBannerBitmap 2
