// The small string, number and colour functions every piece of markup code shares.
// Positions are 1-based, 0 = not found. Case folding touches ASCII letters only.
#pragma once

#include "platform/graphics/types.h"

#include <string>
#include <string_view>

namespace corvela {

// ASCII case helpers.
inline char UpCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
inline char LoCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
bool SameText(std::string_view a, std::string_view b);

// Offset (0-based) of needle in haystack from `from` on, ignoring ASCII case; npos if absent.
std::size_t FindNoCase(std::string_view haystack, std::string_view needle, std::size_t from = 0);
// The same for a needle already in upper case (cheaper: only the haystack is folded).
std::size_t FindUpperNeedle(std::string_view haystack, std::string_view upperNeedle, std::size_t from = 0);

// A colour name from the table of forty (Name already lower case); 0 (black) when unknown.
TColor ColorFromName(std::string_view name);
// Two hexadecimal digit characters as one number (either letter case); other characters
// count code - 55 from 'A' on and code - 48 below it; 0 when fewer than two are given.
int HexByteValue(std::string_view pair);
// "#RRGGBB" as red + green * 256 + blue * 65536; missing pairs count 0.
TColor HexToColor(std::string_view value);

// Position of Needle in Haystack, both upper-cased first.
int PosText(std::string_view needle, std::string_view haystack);
// Position of Needle (given in upper case) in the upper-cased Haystack.
int PosInUpper(std::string_view upperNeedle, std::string_view haystack);

// Lenient integer conversion: leading blanks, optional sign, '$' for hexadecimal.
// A whole number gives its value; otherwise the digits read before the first bad
// character, without the sign; empty gives 0. Values are saturated to the int range.
int MarkupIntValue(std::string_view value);
// As MarkupIntValue, also telling whether the text was a whole number.
int MarkupIntValue(std::string_view value, bool& whole);

// Replaces the first occurrence of Old (found with PosText) in S by New.
bool ReplaceFirstText(std::string_view oldText, std::string_view newText, std::string& s);

// The first "<#" of a text turned into plain text: '<' removed, '#' kept, and the first
// '>' after it removed.
std::string ResolveHashTag(std::string_view text);

// The block's entity step: "&amp;" and "&quot;" (any case), repeated until neither is
// left, so that "&amp;amp;" ends as "&". Runs in one pass over the text.
void ResolveBlockEntities(std::string& text);
// A text run's entity step: "&lt;" and "&gt;" (any case). Appends the result to out.
void AppendRunEntities(std::string_view run, std::string& out);

} // namespace corvela
