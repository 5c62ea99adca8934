// ambrel-host gen: the benchmarks' generated stores and deltas, to a file.
#pragma once

namespace ambrel::host {

// Runs "gen store|delta [options]" (argv[0] is "gen"); returns the exit status.
int RunGenerator(int argc, char** argv);

}  // namespace ambrel::host
