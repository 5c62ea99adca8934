// Companion file names: suffixes appended to the store file's path, so the
// companions always lie in its directory.
#include "store/file_names.h"

namespace ambrel {

std::string PendingFileName(const std::string& path) { return path + ".pending"; }

std::string BackupFileName(const std::string& path) { return path + ".bak"; }

}  // namespace ambrel
