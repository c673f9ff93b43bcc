#pragma once

#include <QString>

// Records one page into the database at path, then overwrites the root page of an index that every page
// written reads (that of Observations in a file of earlier versions, else that of LatestReadings) with
// bytes no page has, as a failing disk would: reading the file still works, the next observation written
// does not.
void DamageObservationsIndex(const QString& path);
