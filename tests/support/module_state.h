// Puts the module-wide state back to what it is when the library has just
// been loaded, with the recording host callback ready to be registered.
#pragma once

namespace ambrel::test {

// Empties StoreDocument and SectionTable, clears the registered callback,
// the messages received so far and the callback's answer.
void ResetModuleState();

// Runs Load with the recording host callback, as a host does first.
void LoadWithRecordingCallback();

}  // namespace ambrel::test
