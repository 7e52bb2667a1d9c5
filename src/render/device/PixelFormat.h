#pragma once
// The engine-wide pixel format values and their table belong to the
// foundation (base/3d/PixelFormatUtil.h); the device uses them as they are.
#include "base/3d/PixelFormatUtil.h"
