// Texts a host receives from the module whatever its store holds: the
// registration and the fresh store, as sent (compact) and as the store file
// holds it (indented).
#pragma once

namespace ambrel::host_double {

extern const char* const RegistrationText;
extern const char* const FreshStorePublished;
extern const char* const FreshStoreFile;

}  // namespace ambrel::host_double
