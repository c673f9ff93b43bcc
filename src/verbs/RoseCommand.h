#pragma once

struct CommandLineInfo;

// zephyrix --wind-rose: counts the station's observations over the days the command line gives and writes
// the file, the table or the picture by its ending; 0 when it is written, else 1 with one line on stderr.
// Draws on the offscreen platform, so that it needs no display. The database is the settings' one unless
// the command line names another.
int RunWindRoseCommand(const CommandLineInfo& info, int& argc, char** argv);
