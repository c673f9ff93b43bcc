#pragma once

struct CommandLineInfo;

// zephyrix --wind-graph FILE: asks the running program, over the session bus and without starting one, to
// write its graph to the file: 0 when it was written, 1 when it was not, 2 when no program answers. Tells
// why on stderr.
int RunWindGraphCommand(const CommandLineInfo& info, int& argc, char** argv);
