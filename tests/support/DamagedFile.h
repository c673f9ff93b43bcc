#pragma once

#include <QString>

// Records one page into the database at path, then overwrites the root page of Observations' key (the
// table itself, keyed on each station's instants) with bytes no page has, as a failing disk would: opening
// the file and reading its stations still works, the next observation written does not.
void DamageObservationsIndex(const QString& path);
