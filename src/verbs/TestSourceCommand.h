#pragma once

struct CommandLineInfo;

// zephyrix --test-source: fetches the address once, as a source of the format would, and writes what it
// would record as CSV on standard output; gives the exit code, 0 when the address was read, else 1 with
// one line on stderr. Neither the settings' sources nor the database are read or touched.
int RunTestSourceCommand(const CommandLineInfo& info, int& argc, char** argv);
