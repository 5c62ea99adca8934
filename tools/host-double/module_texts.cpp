/*
 * Holds the texts as string literals, so each is fixed at compile time and a change in what the
 * module sends or writes has to be carried over here by hand.
 */
#include "module_texts.h"

namespace ambrel::host_double {

// The version is the project's, from the build.
const char* const RegistrationText =
    "<?xml ?><Kalmo Delta=\"0\"><Modules><Module Name=\"Ambrel\" ID=\"720896\" "
    "Version=\"" AMBREL_MODULE_VERSION "\" /></Modules></Kalmo>";

// Views and Layouts carry no IsSupported, unlike the other seven containers.
const char* const FreshStorePublished =
    "<?xml ?><Kalmo Delta=\"0\"><Groups ID=\"720896\" IsSupported=\"1\" /><Views ID=\"720896\" />"
    "<Layouts ID=\"720896\" /><SuspectTracking ID=\"720896\" IsSupported=\"1\" />"
    "<Associations ID=\"720896\" IsSupported=\"1\" /><Alerts ID=\"720896\" IsSupported=\"1\" />"
    "<Metadata ID=\"720896\" IsSupported=\"1\" /><WebViews ID=\"720896\" IsSupported=\"1\" />"
    "<ApplicationLayouts ID=\"720896\" IsSupported=\"1\" /></Kalmo>";

// Same nine containers in the same order as FreshStorePublished; only line breaks, four-space
// indents and the final newline differ, so edit both together.
const char* const FreshStoreFile =
    "<?xml ?>\n"
    "<Kalmo Delta=\"0\">\n"
    "    <Groups ID=\"720896\" IsSupported=\"1\" />\n"
    "    <Views ID=\"720896\" />\n"
    "    <Layouts ID=\"720896\" />\n"
    "    <SuspectTracking ID=\"720896\" IsSupported=\"1\" />\n"
    "    <Associations ID=\"720896\" IsSupported=\"1\" />\n"
    "    <Alerts ID=\"720896\" IsSupported=\"1\" />\n"
    "    <Metadata ID=\"720896\" IsSupported=\"1\" />\n"
    "    <WebViews ID=\"720896\" IsSupported=\"1\" />\n"
    "    <ApplicationLayouts ID=\"720896\" IsSupported=\"1\" />\n"
    "</Kalmo>\n";

}  // namespace ambrel::host_double
