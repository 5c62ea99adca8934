// What changed between two publications, for a reviewer: elements added,
// removed and replaced, and attributes changed, each as one line naming the
// element by its path from the root ("Groups/Group[Name="Lobby"]").
#pragma once

#include <string>
#include <vector>

namespace ambrel::host {

// The changes from before to after (two documents in the compact text form
// the host receives). An element is matched by its name and its Name or ID
// attribute, in order among its namesakes; its attributes are compared and
// its children matched in turn. Lines begin with "+" (added), "-" (removed)
// or "~" (changed: attributes, text, or replaced with other content).
std::vector<std::string> DescribeChanges(const std::string& before, const std::string& after);

}  // namespace ambrel::host
