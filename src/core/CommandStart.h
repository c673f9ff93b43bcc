#pragma once

#include <QString>

struct CommandLineInfo;

// What a command-line verb does before its work, once its application object exists: the settings store's
// place, as the window's, and the trace file of the command line. False, with the line on stderr, when the
// trace file cannot be opened.
bool StartCommand(const CommandLineInfo& info);

// Writes the one line of a refused verb on stderr and gives its exit code, 1.
int RefuseCommand(const QString& line);
