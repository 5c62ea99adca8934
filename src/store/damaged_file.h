// Keeping store files that cannot be loaded. Such a file may be an operator's
// only copy of years of configuration that some tool or fault has harmed, so
// the open sequence moves it out of the way of the next save instead of
// letting the save overwrite or remove it.
#pragma once

#include <string>

#include "store/file_system.h"

namespace ambrel {

// Renames damagedPath (the store file storePath or one of its companions) to
// the first free name of UnreadableFileName(storePath, 0), (storePath, 1),
// ..., leaving its bytes untouched; a name is free when no entry of that name
// exists, so a copy kept earlier is never replaced.
//
// Returns true when the file now lies under that name. Returns false, with
// the file still at damagedPath, when a name's existence cannot be told or
// the rename fails. Nothing is synced: the next save's directory sync makes
// the new name durable, and until then a power loss only brings the file back
// under its old name, where the next open finds it again.
bool MoveDamagedFileAside(FileSystem& fileSystem, const std::string& storePath,
                          const std::string& damagedPath);

}  // namespace ambrel
