// Module utf16: conversion between the program's UTF-8 texts and UTF-16 texts, as the Windows
// conversion calls do it without error flags: a byte run that is not UTF-8 becomes U+FFFD, and
// so does a lone surrogate on the way back. Only the Windows calls take UTF-16: the platform's
// and the environment reads of the switches.
#pragma once

#include <string>
#include <string_view>

namespace korrin::sysutil {
std::u16string utf8_to_utf16(std::string_view text);  // empty for empty
std::string utf16_to_utf8(std::u16string_view text);  // empty for empty
#ifdef _WIN32
// The same with the wide texts the Windows calls take (wchar_t is a UTF-16 unit there).
std::wstring widen(std::string_view text);
std::string narrow(std::wstring_view text);
#endif
}  // namespace korrin::sysutil
