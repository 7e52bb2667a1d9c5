#pragma once
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

