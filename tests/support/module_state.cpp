#include "support/module_state.h"

#include <cstring>

#include "host/host_message.h"
#include "host_loader.h"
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
  LoadRequest request;
  std::memset(&request, 0, sizeof request);
  request.callback = &host::RecordingHostCallback;
  LoadReply reply;
  Load(&request, &reply);
}

}  // namespace ambrel::test
