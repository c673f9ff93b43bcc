#pragma once

struct CommandLineInfo;

// zephyrix --export-csv: writes the file the command line asks for and gives the exit code, 0 when it is
// written, else 1 with one line on stderr. Units are knots and C unless the command line names others,
// whatever the settings show, so that a script gets the same file everywhere; the database is the
// settings' one unless the command line names another.
int RunExportCommand(const CommandLineInfo& info, int& argc, char** argv);
