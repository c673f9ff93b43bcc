#include <gtest/gtest.h>

#include "analysis/StationHealth.h"
