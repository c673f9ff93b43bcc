/*
 * Asks the file system about the path without opening it, so a pipe cannot block the check.
 */
#include "FileKind.h"

#include <QFileInfo>

bool NotARegularFile(const QString& path)
{
    const QFileInfo target(path);
    return target.exists() && !target.isFile();
}
