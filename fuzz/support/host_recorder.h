// The host side of a fuzz target: a host callback that checks every message
// record as it arrives and keeps a copy of its text, and the one module of
// the fuzz process, driven as the entry points drive it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ambrel/host_abi.h"
#include "module/module.h"

namespace ambrel::fuzz {

// Texts received since the last ClearReceivedTexts, in order.
const std::vector<std::string>& ReceivedTexts();
void ClearReceivedTexts();

// Accepts every message after checking its record: size, fixed words, a text
// of the given length followed by a NUL byte, and the reply as prepared.
int32_t RecordingCallback(HostMessage* message, HostMessageReply* reply, int32_t replyLength);

// The fuzz process's module.
ambrel::Module& FuzzModule();

// Load with RecordingCallback.
void LoadWithRecordingCallback();

// Open; returns its result.
int32_t OpenStoreThroughEntryPoint();

// A delta of exactly these bytes (in a buffer of exactly their length, so
// that a read past the end is seen); returns its result.
int32_t SendDelta(const std::string& bytes);

// Opens a module of its own, as a new host process would, over the working
// directory (Load with RecordingCallback, then Open) and returns what it
// published; the received texts are cleared before and after.
std::string PublicationOfAFreshOpen();

// The module's store in memory.
const ambrel::xml::Document& StoreInMemory();

}  // namespace ambrel::fuzz
