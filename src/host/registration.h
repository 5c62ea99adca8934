// The registration document the module sends first in every Open.
#pragma once

#include <string>

namespace ambrel {

// The registration text in the compact form:
// <?xml ?><Kalmo Delta="0"><Modules><Module Name="Ambrel" ID="720896" Version="20.06.8.0" /></Modules></Kalmo>
std::string RegistrationText();

// Sends the registration text to the host; whether it was accepted is not
// looked at.
void RegisterModule();

}  // namespace ambrel
