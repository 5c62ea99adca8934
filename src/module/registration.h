// The registration document the module sends first in every Open.
#pragma once

#include <string>

namespace ambrel {

// Sent in the registration document.
inline constexpr const char* ModuleVersion = "20.06.8.0";

// The registration text in the compact form:
// <?xml ?><Kalmo Delta="0"><Modules><Module Name="Ambrel" ID="720896" Version="20.06.8.0" /></Modules></Kalmo>
std::string RegistrationText();

}  // namespace ambrel
