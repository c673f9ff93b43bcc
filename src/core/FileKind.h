#pragma once

#include <QString>

// Whether something other than a regular file is at path, a link followed: a pipe, a device or a folder.
// Opening a pipe waits for a program at its other end, for ever when none comes; a device or a folder is
// no file to read or to replace. False when nothing is at path.
bool NotARegularFile(const QString& path);
