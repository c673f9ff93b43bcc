#include "AlarmTexts.h"
