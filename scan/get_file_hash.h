// The content digest of one file.
#pragma once

#include <string>

namespace morvalin {

// The MD5 digest of the file's whole content as 32 lowercase hexadecimal
// characters. EFOpenError when it cannot be opened, EReadError when a read
// fails part-way.
std::string GetFileHash(const std::string& path);

}  // namespace morvalin
