// Where two trees first part.
#pragma once

#include <tinyxml.h>

namespace ambrel::xml {

// The node in or below left where the two trees first part (the last node
// alike when right goes on beyond it), or null when they are the same
// content: the same kinds of nodes in the same order, with the same values
// (CDATA or not for text), the same attributes in the same order and the
// same declaration settings. The value of the nodes themselves is not
// compared when both are documents (it is a file name). Walks without
// recursion.
const TiXmlNode* FirstDifference(const TiXmlNode& left, const TiXmlNode& right);

}  // namespace ambrel::xml
