// Whether two trees are the same content, and where they first part.
#pragma once

#include <tinyxml.h>

namespace ambrel::xml {

// True when the two nodes and everything below them are the same content:
// the same kinds of nodes in the same order, with the same values (CDATA or
// not for text), the same attributes in the same order and the same
// declaration settings. The value of the nodes themselves is not compared
// when both are documents (it is a file name). Walks without recursion.
bool SameContent(const TiXmlNode& left, const TiXmlNode& right);

// The node in or below left where the comparison of SameContent first finds
// the two apart (the last node alike when right goes on beyond it), or null
// when they are the same content.
const TiXmlNode* FirstDifference(const TiXmlNode& left, const TiXmlNode& right);

}  // namespace ambrel::xml
