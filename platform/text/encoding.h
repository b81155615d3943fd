// Text encoding. Captions and every other text in memory are UTF-8; bytes that come from a
// store (node data, a stored form) and are not valid UTF-8 were written as Windows-1252 and
// are converted as they are read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvela {

// Well-formed UTF-8: no overlong forms, surrogates or values past U+10FFFF.
bool IsValidUtf8(std::string_view s);

// The character a Windows-1252 byte stands for (bytes without one map to the same code).
char16_t Windows1252ToUnicode(unsigned char c);

// Stored bytes as UTF-8: unchanged when they are valid UTF-8, else read as Windows-1252.
std::string StoredTextToUtf8(std::string_view bytes);

// The length of the longest start of s that fits in maxBytes without splitting a UTF-8
// character.
std::size_t Utf8PrefixLength(std::string_view s, std::size_t maxBytes);

// s when it has at most maxChars (above 0) characters, else its first maxChars - 1 and an
// ellipsis. A character starts at every byte that does not continue one.
std::string ShortenText(std::string_view s, std::size_t maxChars);

} // namespace corvela
