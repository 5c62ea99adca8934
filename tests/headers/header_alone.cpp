// Compiles the public header alone as C++.
#include "ambrel/host_abi.h"

int ambrel_header_alone_cpp() { return static_cast<int>(sizeof(HostMessage)); }
