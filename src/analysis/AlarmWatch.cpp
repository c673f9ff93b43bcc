#include "AlarmWatch.h"
