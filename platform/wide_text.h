// Windows only: conversion between the program's UTF-8 text and the UTF-16
// of the Windows API, for the layers that call the API themselves (the
// Windows window and the tests of the Windows layer). Names on Windows are sequences of UTF-16
// units that need not be well-formed, so a lone surrogate is carried as its 3-byte form (WTF-8):
// every name the system lists comes back to the very same units.
#pragma once

#include <string>
#include <string_view>

namespace morvalin::win32 {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

// Writes into `out`, reusing its storage.
void WidenInto(std::string_view utf8, std::wstring& out);

// `path` made absolute (from the current folder) and normalised: "/" read as
// "\", "." and empty parts folded, ".." taking the part before it. Every
// name stays as the listing gave it: the system's own full-path rules would
// read "CON.dds" as a device and drop the full stop of a folder "sub.".
std::wstring FullPathAsListed(std::wstring_view path);

// The name every file operation gives the system: the full path above in the
// extended-length form ("\\?\C:\...", "\\?\UNC\server\share\..."),
// which the system takes as it is, of any length.
std::wstring ExtendedPath(std::wstring_view path);
std::wstring ExtendedPath(std::string_view utf8);

}  // namespace morvalin::win32
