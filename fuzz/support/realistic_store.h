// A store file such as a site of a few dozen cameras builds up: plain and map
// groups, view trees of two users and a user group with folders and layouts,
// saved layouts and entries in every section. The delta target starts every
// input from it.
#pragma once

namespace ambrel::fuzz {

// The file's bytes, in the indented text form the module writes.
extern const char RealisticStoreFile[];

}  // namespace ambrel::fuzz
