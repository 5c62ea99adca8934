// The registration document the module sends first in every Open.
#pragma once

#include <string>

#include "ambrel/version.h"

namespace ambrel {

// Sent in the registration document: the project's version.
inline constexpr const char* ModuleVersion = AMBREL_VERSION;

// The registration text in the compact form:
// <?xml ?><Kalmo Delta="0"><Modules><Module Name="Ambrel" ID="720896" Version="20.06.8.0"
// /></Modules></Kalmo>
std::string RegistrationText();

}  // namespace ambrel
