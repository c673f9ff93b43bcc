#include <gtest/gtest.h>

#include "analysis/AlarmRule.h"
