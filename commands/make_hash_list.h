#pragma once

#include <string>

#include "commands/front_end.h"

namespace morvalin {

// "Make new hash list": digests every texture of a chosen tree and saves the
// distinct digests as `appPath` + HashList.db.
void MakeNewHashList(FrontEnd& ui, const std::string& appPath);

}  // namespace morvalin
