#pragma once

#include <optional>

#include "core/Instant.h"

class CDaoDatabase;

// The instant of the last page the file accepted, so that "newer than the last page" holds across
// restarts and whoever records. A file that keeps only the stamp's text (as earlier versions wrote it)
// gives that text read in this computer's zone; one without the table LastPage, recorded before it was
// kept, its latest reading's time; none when the table is empty or the file holds no reading at all.
std::optional<Instant> ReadLastPageInstant(CDaoDatabase& db);

// Keeps the page's instant as the last page's unless the file holds a later one, in the caller's
// transaction, so that it is kept exactly when the page's rows are; the stamp's text beside it is the
// instant's local time on this computer, for earlier versions. Makes the table LastPage in a file that has
// none, and its column for the instant in one that has the table without it.
void WriteLastPageInstant(CDaoDatabase& db, Instant at);

// Makes the table LastPage, empty, where the file has none, in the caller's transaction: whoever records
// rows of another source does, so that the first source's next page is not judged by their times.
void MakeLastPageTable(CDaoDatabase& db);
