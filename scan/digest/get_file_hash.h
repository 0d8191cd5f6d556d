// The content digest of one file.
#pragma once

#include <string>

#include "platform/env.h"
#include "scan/digest/id_hash_message_digest.h"
#include "scan/digest/id_stream.h"

namespace morvalin {

// The MD5 digest of the file's whole content as 32 lowercase hexadecimal
// characters. EFOpenError when it cannot be opened, EReadError when a read
// fails part-way. The file is opened through `env`.
std::string GetFileHash(const std::string& path, Env& env = Env::Default());

// The engine's digest of the rest of `stream`, in the lowercase form above.
std::string GetStreamHash(TIdHashMessageDigest5& engine, TIdStream& stream);

}  // namespace morvalin
