#pragma once

#include <QString>

// Where the files that a person names in the window's dialogs go. A relative name is taken in the user's
// documents folder, never in the process's working folder, which under make run is the source tree. The
// command-line verbs keep a shell's meaning of a relative name and do not come here.

// The user's documents folder, made when it is missing, so that a save dialog opens there and a bare name
// can be written.
QString DocumentsFolder();

// The absolute, clean path that typed names: a relative one in the documents folder.
QString UserFilePath(const QString& typed);

// Where a save dialog for a file called name starts: in the folder of the file last saved in this run,
// else in the documents folder.
QString SaveDialogPath(const QString& name);

// Notes the folder of path, a file just written, as the one the next save dialog starts in.
void NoteSavedFile(const QString& path);
