// Fuzz target for the colour, number and text helpers every piece of markup code shares.
//
// Input: "A \x01 B \x01 C". A and B feed the searches and conversions, C is the text the
// entity and hash steps and ReplaceFirstText work on. The first four bytes also make an
// int for the number round trip.
//
// Where a helper has a simple slow formulation (search every position, replace the first
// occurrence again and again) the fast one is compared with it on short inputs.
#include "corvela/markup/markup_format.h"
#include "fuzz_check.h"

#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

using namespace corvela;
using corvela::fuzz::SplitParts;

namespace {

constexpr std::size_t kShort = 512; // the slow references run on inputs up to this size

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// First 1-based position of needle in haystack, ignoring ASCII case, by trying every offset.
int NaivePos(std::string_view needle, std::string_view haystack) {
    if (needle.empty() || needle.size() > haystack.size()) return 0;
    for (std::size_t i = 0; i + needle.size() <= haystack.size(); ++i)
        if (SameText(haystack.substr(i, needle.size()), needle)) return static_cast<int>(i) + 1;
    return 0;
}

// Replace the first occurrence of each entity in turn until neither is left.
std::string NaiveEntities(std::string s, std::string_view e1, char r1, std::string_view e2, char r2) {
    for (;;) {
        bool any = false;
        for (const auto& [entity, by] : {std::pair{e1, r1}, std::pair{e2, r2}}) {
            const int p = NaivePos(entity, s);
            if (p == 0) continue;
            s.replace(static_cast<std::size_t>(p - 1), entity.size(), 1, by);
            any = true;
        }
        if (!any) return s;
    }
}

void CheckColors(std::string_view a) {
    const TColor named = ColorFromName(a);
    // Only the lower-case names of the table give a colour; everything else is black.
    if (named != 0) {
        FUZZ_CHECK(a.size() >= 4 && a.substr(0, 2) == "cl");
        FUZZ_CHECK(LowerCase(a) == a);
    }

    const int byte = HexByteValue(a);
    if (a.size() < 2) FUZZ_CHECK(byte == 0);
    else if (IsHexDigit(a[0]) && IsHexDigit(a[1])) {
        int expected = 0;
        std::from_chars(a.data(), a.data() + 2, expected, 16);
        FUZZ_CHECK(byte == expected);
    }

    const TColor hex = HexToColor(a);
    if (a.size() >= 7 && a[0] == '#') {
        bool plain = true;
        for (std::size_t i = 1; i < 7; ++i) plain = plain && IsHexDigit(a[i]);
        if (plain) {
            unsigned rgb = 0;
            std::from_chars(a.data() + 1, a.data() + 7, rgb, 16);
            // "#RRGGBB" is stored with red in the low byte.
            const unsigned expected = (rgb >> 16) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
            FUZZ_CHECK(static_cast<unsigned>(hex) == expected);
        }
    }
}

void CheckSearch(std::string_view needle, std::string_view haystack) {
    const int p = PosText(needle, haystack);
    FUZZ_CHECK(p == PosInUpper(UpperCase(needle), haystack));
    if (needle.size() + haystack.size() <= kShort) FUZZ_CHECK(p == NaivePos(needle, haystack));
    else if (p > 0) FUZZ_CHECK(SameText(haystack.substr(static_cast<std::size_t>(p - 1), needle.size()), needle));
}

// Every int written in decimal, or as '$' and hexadecimal digits, reads back as itself.
void CheckIntRoundTrip(int v) {
    struct Written {
        std::string text;
        int value;
    };
    char hex[16];
    const unsigned magnitude = v < 0 ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v);
    std::snprintf(hex, sizeof hex, "%X", magnitude);
    const Written cases[] = {
        {std::to_string(v), v},
        {"  " + std::to_string(v), v},
        {v >= 0 ? "+" + std::to_string(v) : std::to_string(v), v},
        {(v < 0 ? "-$" : "$") + std::string(hex), v},
    };
    for (const Written& c : cases) {
        bool whole = false;
        FUZZ_CHECK(MarkupIntValue(c.text, whole) == c.value);
        FUZZ_CHECK(whole);
    }
}

void CheckIntValue(std::string_view a) {
    bool whole = false;
    const int v = MarkupIntValue(a, whole);
    FUZZ_CHECK(v == MarkupIntValue(a));
    // Only a whole number keeps its sign.
    if (!whole) FUZZ_CHECK(v >= 0);
    if (whole && v > INT_MIN && v < INT_MAX) {
        // A whole number in range is what a plain parse of it gives.
        std::size_t i = a.find_first_not_of(' ');
        const bool negative = a[i] == '-';
        if (a[i] == '+' || a[i] == '-') ++i;
        const bool isHex = a[i] == '$';
        if (isHex) ++i;
        long long expected = 0;
        const auto [end, ec] = std::from_chars(a.data() + i, a.data() + a.size(), expected, isHex ? 16 : 10);
        FUZZ_CHECK(ec == std::errc() && end == a.data() + a.size());
        FUZZ_CHECK(v == (negative ? -expected : expected));
    }
}

void CheckReplaceFirstText(std::string_view oldText, std::string_view newText, std::string_view text) {
    std::string s(text);
    const bool replaced = ReplaceFirstText(oldText, newText, s);
    const int p = PosText(oldText, text);
    FUZZ_CHECK(replaced == (p > 0));
    if (!replaced) {
        FUZZ_CHECK(s == text);
        return;
    }
    const auto at = static_cast<std::size_t>(p - 1);
    FUZZ_CHECK(s == std::string(text.substr(0, at)).append(newText).append(text.substr(at + oldText.size())));
}

void CheckHashTag(std::string_view text) {
    std::string expected(text);
    if (const std::size_t lt = expected.find("<#"); lt != std::string::npos) {
        expected.erase(lt, 1);
        if (const std::size_t gt = expected.find('>', lt + 1); gt != std::string::npos) expected.erase(gt, 1);
    }
    FUZZ_CHECK(ResolveHashTag(text) == expected);
}

void CheckEntities(std::string_view text) {
    std::string block(text);
    ResolveBlockEntities(block);
    FUZZ_CHECK(block.size() <= text.size());
    if (text.size() <= kShort) FUZZ_CHECK(block == NaiveEntities(std::string(text), "&amp;", '&', "&quot;", '"'));

    std::string run = "kept:";
    AppendRunEntities(text, run);
    FUZZ_CHECK(run.compare(0, 5, "kept:") == 0);
    if (text.size() <= kShort) FUZZ_CHECK(run.substr(5) == NaiveEntities(std::string(text), "&lt;", '<', "&gt;", '>'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const auto parts = SplitParts(in, 3);
    const std::string_view a = parts[0], b = parts[1], c = parts[2];

    CheckColors(a);
    CheckColors(b);
    CheckSearch(a, b);
    CheckSearch(a, c);
    CheckIntValue(a);
    CheckIntValue(b);
    if (size >= 4) {
        std::int32_t v;
        std::memcpy(&v, data, sizeof v);
        CheckIntRoundTrip(v);
    }
    CheckReplaceFirstText(a, b, c);
    CheckHashTag(c);
    CheckEntities(c);
    CheckEntities(in);
    return 0;
}
