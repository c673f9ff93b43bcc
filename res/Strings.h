#pragma once

#include <QString>

#include "Resource.h"

// The string table: the text of a string id, or the empty text for an id the table does not hold.
QString LoadString(int id);
