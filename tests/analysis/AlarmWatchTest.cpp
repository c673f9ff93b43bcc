#include <gtest/gtest.h>

#include "analysis/AlarmWatch.h"
