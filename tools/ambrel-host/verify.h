// ambrel-host verify FILE: judges a store file as Open would, offline, and
// tells whether it loads and why not, or what it holds.
#pragma once

namespace ambrel::host {

// Exit status: 0 loadable, 1 not loadable, 2 a usage error or a file that
// cannot be read (which Open takes for a read failure, not for damage).
int RunVerify(int argc, char** argv);

}  // namespace ambrel::host
