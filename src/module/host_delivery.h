// Delivery of texts to the host: every text the module sends goes through
// SendToHost, which wraps it in a HostMessage and calls the host's callback.
#pragma once

#include <cstddef>
#include <string>

#include "ambrel/host_abi.h"

namespace ambrel {

// Hands the text to the host through callback, synchronously. Returns 0 when
// the callback returned 0 and left the reply status at 0; -1 otherwise, and
// -1 without any call when callback is null. The text lives only for the
// call.
int SendToHost(HostCallback callback, const char* text, size_t length);
int SendToHost(HostCallback callback, const std::string& text);

}  // namespace ambrel
