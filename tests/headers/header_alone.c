/* Compiles the public header alone as C. */
#include "ambrel/host_abi.h"

int ambrel_header_alone_c(void) { return (int)sizeof(HostMessage); }
