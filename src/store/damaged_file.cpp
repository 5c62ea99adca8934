// Moving an unloadable store file to the first free ".unreadable" name.
#include "store/damaged_file.h"

#include "store/file_names.h"

namespace ambrel {

bool MoveDamagedFileAside(FileSystem& fileSystem, const std::string& storePath,
                          const std::string& damagedPath) {
  for (unsigned long copy = 0;; ++copy) {
    const std::string keptName = UnreadableFileName(storePath, copy);
    const Status existing = fileSystem.CheckExists(keptName);
    if (existing.ok()) continue;
    // A name whose state cannot be told might hold an earlier copy; renaming
    // over it could destroy that copy.
    if (!existing.IsNotFound()) return false;
    return fileSystem.Rename(damagedPath, keptName).ok();
  }
}

}  // namespace ambrel
