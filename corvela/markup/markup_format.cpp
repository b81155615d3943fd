/*
 * Supplies the text primitives for markup: case-insensitive comparing and searching, colour and
 * integer parsing, and entity decoding. Case is folded one byte at a time, so a folded string
 * keeps its length and a position found in it is valid in the original. The searches all end in
 * one scan that expects an upper-case needle; the other entry points raise the needle first or
 * turn its result into a 1-based position. Parsers report no errors: malformed input still yields
 * a number.
 */
#include "corvela/markup/markup_format.h"

#include "platform/graphics/colors.h"

#include <climits>
#include <cstring>

namespace corvela {

std::string UpperCase(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = UpCase(c);
    return r;
}

std::string LowerCase(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = LoCase(c);
    return r;
}

bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (UpCase(a[i]) != UpCase(b[i])) return false;
    return true;
}

// upperNeedle must already be in upper case, since only the haystack's bytes are raised; a
// lower-case letter in its tail would never match. An empty needle is found nowhere.
std::size_t FindUpperNeedle(std::string_view haystack, std::string_view upperNeedle, std::size_t from) {
    const std::size_t n = upperNeedle.size();
    // The order matters: from is checked against the size before the subtraction, which is
    // unsigned and would wrap to a huge length.
    if (n == 0 || from > haystack.size() || haystack.size() - from < n) return std::string_view::npos;
    const char first = upperNeedle[0];
    const char firstLower = LoCase(first);
    const std::size_t last = haystack.size() - n;
    for (std::size_t i = from; i <= last; ++i) {
        const char c = haystack[i];
        if (c != first && c != firstLower) continue;
        std::size_t k = 1;
        while (k < n && UpCase(haystack[i + k]) == upperNeedle[k]) ++k;
        if (k == n) return i;
    }
    return std::string_view::npos;
}

std::size_t FindNoCase(std::string_view haystack, std::string_view needle, std::size_t from) {
    // Short needles are raised in a stack buffer, sparing an allocation per search; longer ones go
    // through a temporary string that lives until the call returns.
    if (needle.size() <= 16) {
        char buf[16];
        for (std::size_t i = 0; i < needle.size(); ++i) buf[i] = UpCase(needle[i]);
        return FindUpperNeedle(haystack, std::string_view(buf, needle.size()), from);
    }
    return FindUpperNeedle(haystack, UpperCase(needle), from);
}

namespace {

// '0'-'9' and 'A'-'F' as usual, and 'a'-'f' too; any other character keeps the plain
// arithmetic (code - 55 from 'A' on, code - 48 below), so odd input still gives a number.
int HexDigit(char c) {
    // Through unsigned char, bytes above 127 stay positive and take the "from 'A' on" branch. 'G'
    // gives 71 - 55 = 16.
    const int code = static_cast<unsigned char>(c);
    if (c >= 'a' && c <= 'f') return code - 'a' + 10;
    return code >= 65 ? code - 55 : code - 48;
}
} // namespace

// An unknown name gives 0, which a caller can't tell from an entry whose value is 0.
TColor ColorFromName(std::string_view name) {
    // Exact comparison with the name in lower case: the caller has lowered the value.
    for (const TColorName& nc : ColorNames()) {
        if (!nc.InMarkup) continue;
        std::string_view n(nc.Name);
        if (n.size() != name.size()) continue;
        std::size_t i = 0;
        while (i < n.size() && LoCase(n[i]) == name[i]) ++i;
        if (i == n.size()) return nc.Value;
    }
    return 0;
}

int HexByteValue(std::string_view pair) {
    if (pair.size() < 2) return 0;
    return HexDigit(pair[0]) * 16 + HexDigit(pair[1]);
}

// The character at position 0 is skipped unread and red lands in the lowest byte: "#FF8000" gives
// 255 + 128 * 256 + 0 = 33023. A pair that is missing or cut to one character counts as 0.
TColor HexToColor(std::string_view value) {
    auto pairAt = [&](std::size_t pos) { return pos < value.size() ? value.substr(pos, 2) : std::string_view(); };
    const long long r = HexByteValue(pairAt(1));
    const long long g = HexByteValue(pairAt(3));
    const long long b = HexByteValue(pairAt(5));
    return static_cast<TColor>(static_cast<std::uint32_t>(r + g * 256 + b * 65536));
}

// 1-based, with 0 for "not found"; the needle comes first here, the reverse of the Find functions.
int PosText(std::string_view needle, std::string_view haystack) {
    const std::size_t p = FindNoCase(haystack, needle);
    return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

int PosInUpper(std::string_view upperNeedle, std::string_view haystack) {
    const std::size_t p = FindUpperNeedle(haystack, upperNeedle);
    return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

// Accepts leading spaces, one sign, then '$' for hexadecimal: "-$10" gives -16. Reading stops at
// the first other character, so "12px" returns 12 with whole false; a trailing space clears whole
// too.
int MarkupIntValue(std::string_view value, bool& whole) {
    std::size_t i = 0;
    while (i < value.size() && value[i] == ' ') ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) {
        negative = value[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < value.size() && value[i] == '$') {
        hex = true;
        ++i;
    }
    long long v = 0;
    std::size_t digits = 0;
    for (; i < value.size(); ++i) {
        const char c = value[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            break;
        v = v * (hex ? 16 : 10) + d;
        // One past INT_MAX, so that "-2147483648" still reaches INT_MIN; the positive returns
        // bring it back to INT_MAX.
        if (v > INT_MAX) v = static_cast<long long>(INT_MAX) + 1; // saturate, keep reading
        ++digits;
    }
    whole = digits > 0 && i == value.size();
    if (!whole) return static_cast<int>(v > INT_MAX ? INT_MAX : v);
    if (negative) return static_cast<int>(-v < INT_MIN ? INT_MIN : -v);
    return static_cast<int>(v > INT_MAX ? INT_MAX : v);
}

int MarkupIntValue(std::string_view value) {
    bool whole;
    return MarkupIntValue(value, whole);
}

bool ReplaceFirstText(std::string_view oldText, std::string_view newText, std::string& s) {
    const std::size_t p = FindNoCase(s, oldText);
    if (p == std::string::npos) return false;
    // oldText's length fits the match whatever its case, as folding never changes the length.
    s.replace(p, oldText.size(), newText);
    return true;
}

// Strips only the angle brackets of the first "<#...>" and keeps the '#': "a<#b>c" becomes "a#bc".
// Without a closing '>' just the '<' goes.
std::string ResolveHashTag(std::string_view text) {
    const std::size_t lt = text.find("<#");
    if (lt == std::string_view::npos) return std::string(text);
    std::string r;
    r.reserve(text.size());
    r.append(text.substr(0, lt));
    const std::size_t gt = text.find('>', lt + 2);
    if (gt == std::string_view::npos) {
        r.append(text.substr(lt + 1));
    } else {
        r.append(text.substr(lt + 1, gt - lt - 1));
        r.append(text.substr(gt + 1));
    }
    return r;
}

namespace {
// i must not exceed s.size(), or the unsigned subtraction wraps; upper must be in upper case.
bool MatchAt(std::string_view s, std::size_t i, std::string_view upper) {
    if (s.size() - i < upper.size()) return false;
    for (std::size_t k = 0; k < upper.size(); ++k)
        if (UpCase(s[i + k]) != upper[k]) return false;
    return true;
}
} // namespace

void ResolveBlockEntities(std::string& text) {
    if (text.find('&') == std::string::npos) return;
    // Replacing "&amp;" leaves an '&' that may start a new entity with what follows
    // ("&amp;amp;" -> "&amp;" -> "&"); no replacement can form an entity that starts
    // earlier, so scanning once from left to right and looking at a produced '&' again
    // gives what repeated first-occurrence replacement gives.
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '&') {
            if (MatchAt(text, i, "&AMP;")) {
                // Moves onto the entity's ';' and overwrites it with '&', so the next round reads
                // the produced '&' together with what follows: "&amp;quot;" ends as a single quote
                // mark.
                i += 4;
                text[i] = '&';
                continue;
            }
            if (MatchAt(text, i, "&QUOT;")) {
                out.push_back('"');
                i += 6;
                continue;
            }
        }
        out.push_back(text[i]);
        ++i;
    }
    text.swap(out);
}

// Appends to out without clearing it. Decoded characters are not scanned again, and entities other
// than these two pass through as written.
void AppendRunEntities(std::string_view run, std::string& out) {
    std::size_t i = 0;
    while (i < run.size()) {
        const std::size_t amp = run.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(run.substr(i));
            return;
        }
        out.append(run.substr(i, amp - i));
        if (MatchAt(run, amp, "&LT;")) {
            out.push_back('<');
            i = amp + 4;
        } else if (MatchAt(run, amp, "&GT;")) {
            out.push_back('>');
            i = amp + 4;
        } else {
            out.push_back('&');
            // Steps over the '&' alone, so an entity right behind it is still seen: "&&lt;" gives
            // "&<".
            i = amp + 1;
        }
    }
}

} // namespace corvela
