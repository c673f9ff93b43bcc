#pragma once

#include <QString>

// Records one page into the database at path, then overwrites the root page of the index of Observations
// with bytes no page has, as a failing disk would: reading the file still works, the next observation
// written does not.
void DamageObservationsIndex(const QString& path);
