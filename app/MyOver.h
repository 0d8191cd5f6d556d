// The notice box and the count-to-text routine the commands' messages use.
#pragma once

#include <cstdint>
#include <string>

// Shows `Text` in a modal box captioned with the application title, without
// an icon, with one default "OK" button; returns once it is dismissed.
void ShowNotice(const std::string& Text);

// Decimal text of a 32-bit integer.
std::string IntToText(int32_t Value);
