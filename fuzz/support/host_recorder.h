// The host side of a fuzz target: a host callback that checks every message
// record as it arrives and keeps a copy of its text, and calls of the entry
// points with records filled like a host's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ambrel/host_abi.h"

namespace ambrel::fuzz {

// Texts received since the last ClearReceivedTexts, in order.
const std::vector<std::string>& ReceivedTexts();
void ClearReceivedTexts();

// Accepts every message after checking its record: size, fixed words, a text
// of the given length followed by a NUL byte, and the reply as prepared.
int32_t RecordingCallback(HostMessage* message, HostMessageReply* reply, int32_t replyLength);

// Load with RecordingCallback; checks the reply's module id.
void LoadWithRecordingCallback();

// Open; checks the status word and returns the reply's result.
int32_t OpenStoreThroughEntryPoint();

// IOCTL request code 2 with exactly these bytes (in a buffer of exactly their
// length, so that a read past the end is seen). Checks the return value and
// the reply's zero word and returns the reply's result.
int32_t SendDelta(const std::string& bytes);

}  // namespace ambrel::fuzz
