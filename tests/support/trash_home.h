// Points the user's trash at a temporary folder for the whole test process.
// GIO reads XDG_DATA_HOME once, so this must run before any trash call: link
// it into a test with a main that calls UseTemporaryTrash() first.
#pragma once

#include <string>

namespace morvalin::testing {

// Sets XDG_DATA_HOME to a fresh temporary folder and returns it.
const std::string& UseTemporaryTrash();
// $XDG_DATA_HOME/Trash.
std::string TrashFolder();

}  // namespace morvalin::testing
