#pragma once

#include <string>

#include "commands/front_end.h"

namespace morvalin {

enum class ScanMode { Test, Move };

// "Test run" / "Move all dups to recycle bin": reports (and in move mode
// trashes) every texture of a chosen tree whose digest is in the hash list.
void ScanForDuplicates(FrontEnd& ui, const std::string& appPath, ScanMode mode);

}  // namespace morvalin
