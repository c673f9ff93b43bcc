#pragma once

struct CommandLineInfo;

// zephyrix --serve [--listen ADDR:PORT] [--database PATH]: the read-only web view of a record that another
// process writes, without recording and without a window or a display, until SIGTERM, SIGINT or SIGHUP.
// On an address other than loopback it makes a key and prints it with the addresses to open. Exit 0 after
// the signal, 1 with one line on stderr when it cannot serve.
int RunServeCommand(const CommandLineInfo& info, int& argc, char** argv);
