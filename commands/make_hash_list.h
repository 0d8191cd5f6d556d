#pragma once

#include <string>

#include "commands/front_end.h"
#include "platform/env.h"

namespace morvalin {

// "Make new hash list": digests every texture of a chosen tree and saves the
// distinct digests as `appPath` + HashList.db.
void MakeNewHashList(FrontEnd& ui, const std::string& appPath, Env& env = Env::Default());

}  // namespace morvalin
