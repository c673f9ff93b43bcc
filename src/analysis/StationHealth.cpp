#include "StationHealth.h"
