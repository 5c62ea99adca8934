// Every file name the store creates comes from these functions.
#pragma once

#include <string>

#include "ambrel/store_files.h"

namespace ambrel {

// The store file, relative to the host process's working directory.
inline constexpr const char* StoreFileName = AMBREL_STORE_FILE;

// The new text of a save while it is being written.
std::string PendingFileName(const std::string& path);

// The previous store file while a save moves the new one into place.
std::string BackupFileName(const std::string& path);

// Where a store file that exists but cannot be loaded is kept: copy 0 is
// path + ".unreadable", copy n > 0 is path + ".unreadable." + n.
std::string UnreadableFileName(const std::string& path, unsigned long copy);

}  // namespace ambrel
