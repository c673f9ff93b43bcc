/*
 * Turns names from dialogs into full paths, and keeps the last save folder in a function-local
 * static that NoteSavedFile sets and SaveDialogPath reads.
 */
#include "UserFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
// The user-interface thread's alone: only dialogs save through here.
QString& LastSaveFolder()
{
    static QString folder;
    return folder;
}
} // namespace

QString DocumentsFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir().mkpath(folder);
    return folder;
}

QString UserFilePath(const QString& typed)
{
    // Cleaning works on the text alone: "/data/x/../a.db" becomes "/data/a.db".
    if (QDir::isAbsolutePath(typed))
        return QDir::cleanPath(typed);
    return QDir::cleanPath(QDir(DocumentsFolder()).absoluteFilePath(typed));
}

QString SaveDialogPath(const QString& name)
{
    const QString& last = LastSaveFolder();
    // An absolute name comes back from filePath unchanged, whatever the folder.
    return QDir(last.isEmpty() ? DocumentsFolder() : last).filePath(name);
}

void NoteSavedFile(const QString& path)
{
    LastSaveFolder() = QFileInfo(path).absolutePath();
}
