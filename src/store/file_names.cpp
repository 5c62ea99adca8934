// Companion file names: suffixes appended to the store file's path, so the
// companions always lie in its directory.
#include "store/file_names.h"

namespace ambrel {

std::string PendingFileName(const std::string& path) { return path + AMBREL_PENDING_SUFFIX; }

std::string BackupFileName(const std::string& path) { return path + AMBREL_BACKUP_SUFFIX; }

std::string UnreadableFileName(const std::string& path, unsigned long copy) {
  if (copy == 0) return path + AMBREL_UNREADABLE_SUFFIX;
  return path + AMBREL_UNREADABLE_SUFFIX "." + std::to_string(copy);
}

}  // namespace ambrel
