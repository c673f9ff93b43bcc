#pragma once

#include <QString>

// Builds a new observations database at path: the four tables with their checks, the unique index of
// Observations, the sixteen directions and the two saved queries. False, with a trace, when any step
// fails, and why in error when it is given; what was built before the failure stays in the file.
bool CreateDatabase(const QString& path, QString* error = nullptr);
