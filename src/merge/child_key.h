// How the stored children of one parent that share one element name are
// identified: by the value of one attribute, and optionally by whether they
// carry a second one.
#pragma once

namespace ambrel::merge {

struct ChildKey {
  // Element name of the children.
  const char* childName;
  // Attribute whose value (an exact byte string) identifies a child. A child
  // without it is keyless: it never matches, but RemoveNamesakes removes it.
  const char* keyAttribute;
  // When not null, whether a child carries this attribute is part of its
  // identity (its value is not compared): "Map" tells map groups from plain
  // groups of the same name.
  const char* variantAttribute = nullptr;
  // When not null, a second attribute whose value identifies a child on its
  // own, as a user's tree is found by its "Username" or by its "ID". Only
  // ChildIndex reads it.
  const char* alternateKeyAttribute = nullptr;
};

}  // namespace ambrel::merge
