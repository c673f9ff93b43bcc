#pragma once

#include "core/DateTime.h"

class CDaoDatabase;

// The stamp of the last page the file accepted, so that "newer than the last page" holds across restarts
// and whoever records. A file that has none kept yet gives its latest reading's time, invalid when it
// holds no reading at all.
DateTime ReadLastPageStamp(CDaoDatabase& db);

// Keeps stamp as the last page's unless the file holds a later one, in the caller's transaction, so that
// it is kept exactly when the page's rows are; makes the table LastPage in a file that has none.
void WriteLastPageStamp(CDaoDatabase& db, const DateTime& stamp);
