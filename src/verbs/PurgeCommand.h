#pragma once

struct CommandLineInfo;

// zephyrix --purge-before: deletes the observations from before the day in short transactions, oldest
// first, as the window's purge does, so that a recorder or a window goes on recording into the file
// meanwhile. On a terminal it asks the window's question first, unless --yes; without one it needs --yes.
// Prints "N Records deleted!" and gives 0; a refusal, a "no" or a failure gives 1 with one line on stderr,
// and a refusal or a "no" leaves the file as it was. SIGINT, SIGTERM and SIGHUP stop it after the chunk
// under way: what is deleted stays deleted, the count so far is printed, and the process ends by the
// signal. The database is the settings' one unless the command line names another.
int RunPurgeCommand(const CommandLineInfo& info, int& argc, char** argv);
