/*
 * The linked entry points keep their state in globals that outlive a test, so they are cleared by
 * hand; reset before loading, since the reset drops the callback.
 */
#include "support/module_state.h"

#include "host/host_message.h"
#include "host_double.h"
#include "linked_entry_points.h"
#include "store/store_document.h"

namespace ambrel::test {

void ResetModuleState() {
  StoreDocument.Clear();
  SectionTable.clear();
  RegisteredHostCallback = nullptr;
  StoreSaveFailure = SaveFailure{};
  host::ReceivedMessages().clear();
  host::NextCallbackAnswer() = host::CallbackAnswer{};
}

void LoadWithRecordingCallback() {
  host::CallLoad(host::LinkedEntryPoints(), &host::RecordingHostCallback);
}

}  // namespace ambrel::test
