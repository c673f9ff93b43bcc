#include <gtest/gtest.h>

#include "analysis/AlarmTexts.h"
