// The host side of a fuzz target, on the shared host double: the recording
// callback with every record checked (a broken record is a broken property),
// and the one module of the fuzz process, driven as the entry points drive it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ambrel/host_abi.h"
#include "module/module.h"

namespace ambrel::fuzz {

// Texts received since the last ClearReceivedTexts, in order.
std::vector<std::string> ReceivedTexts();
void ClearReceivedTexts();

// The fuzz process's module.
ambrel::Module& FuzzModule();

// Load with the checking recording callback.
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
