// OpenSSL's MD5, the reference the digest benchmarks and the tests of the
// multi-buffer MD5 hold the program's own against.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/file_stream.h"

namespace morvalin::bench {

// OpenSSL's MD5 of `data` as 32 lowercase hexadecimal digits; empty, which
// matches no digest, if OpenSSL fails. Written out here rather than with the
// program's own hexadecimal routine, which it serves to check.
inline std::string OpenSslMd5(std::span<const uint8_t> data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr) != 1) return {};
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 15];
  }
  return hex;
}

// Digests the file at `path` with `context`, in reads of `buffer`'s size.
inline void OpenSslDigestFile(EVP_MD_CTX* context, const std::string& path,
                              std::vector<uint8_t>& buffer,
                              unsigned char (&digest)[EVP_MAX_MD_SIZE]) {
  TFileStream stream(path);
  EVP_DigestInit_ex(context, EVP_md5(), nullptr);
  for (size_t got; (got = stream.Read(buffer.data(), buffer.size())) > 0;) {
    EVP_DigestUpdate(context, buffer.data(), got);
  }
  unsigned int length = 0;
  EVP_DigestFinal_ex(context, digest, &length);
}

}  // namespace morvalin::bench
