// The host side of a fuzz target, on the shared host double: the recording
// callback with every record checked (a broken record is a broken property),
// and calls of the linked entry points with records filled like a host's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ambrel/host_abi.h"

namespace ambrel::fuzz {

// Texts received since the last ClearReceivedTexts, in order.
std::vector<std::string> ReceivedTexts();
void ClearReceivedTexts();

// Load with the checking recording callback; checks the reply's module id.
void LoadWithRecordingCallback();

// Open; checks the status word and returns the reply's result.
int32_t OpenStoreThroughEntryPoint();

// IOCTL request code 2 with exactly these bytes (in a buffer of exactly their
// length, so that a read past the end is seen). Checks the return value and
// the reply's zero word and returns the reply's result.
int32_t SendDelta(const std::string& bytes);

}  // namespace ambrel::fuzz
