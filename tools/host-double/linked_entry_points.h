// The entry points of the module's code linked into this program (the
// in-process tests and the fuzz targets link ambrel_core).
#pragma once

#include "ambrel/host_abi.h"
#include "host_double.h"

namespace ambrel::host_double {

inline EntryPoints LinkedEntryPoints() {
  return EntryPoints{&Load, &Open, &Close, &Read, &Write, &Seek, &IOCTL, &Unload};
}

}  // namespace ambrel::host_double
