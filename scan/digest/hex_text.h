// Digest bytes as hexadecimal text: the engines' upper-case form and the
// lower-case form of the lists share one writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace morvalin {

enum class HexLetters { Upper, Lower };

// Every byte as two hexadecimal digits, high four bits first.
std::string BytesToHex(const uint8_t* bytes, size_t count, HexLetters letters = HexLetters::Upper);

// The 16 digest bytes of the MD5 chaining words `state` (A, B, C, D, least
// significant byte first) as 32 lowercase hexadecimal characters.
std::string Md5StateToLowerHex(const uint32_t state[4]);

}  // namespace morvalin
