#include "AlarmRule.h"
