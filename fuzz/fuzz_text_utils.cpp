// Fuzz target for the param utilities: StripMarkup, FindParamValue, FindParamInfo,
// ReplaceParamValue and ReplaceFirst.
//
// Input: "caption \x01 href \x01 value". The href is looked up in the caption and the value
// written into it; ReplaceFirst replaces the href text by the value.
#include "corvela/markup/markup_text.h"
#include "fuzz_check.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

using namespace corvela;
using corvela::fuzz::SplitParts;

namespace {

bool Contains(std::string_view hay, std::string_view needle) { return hay.find(needle) != std::string_view::npos; }
bool HasMarkupChars(std::string_view s) { return s.find_first_of("<>\"") != std::string_view::npos; }

void CheckStrip(std::string_view caption) {
    const std::string plain = StripMarkup(caption);
    FUZZ_CHECK(!Contains(plain, "<"));
    FUZZ_CHECK(plain.size() <= caption.size());
    FUZZ_CHECK(StripMarkup(plain) == plain);
}

void CheckFind(std::string_view caption, std::string_view href) {
    std::string value = "untouched";
    if (FindParamValue(caption, href, value)) {
        FUZZ_CHECK(!Contains(value, "<"));
        FUZZ_CHECK(Contains(caption, value));
    } else {
        FUZZ_CHECK(value == "untouched");
    }

    std::string cls = "c", info = "v", props = "p";
    if (FindParamInfo(caption, href, cls, info, props)) {
        FUZZ_CHECK(!Contains(info, "</"));
        FUZZ_CHECK(Contains(caption, info) && Contains(caption, props));
        FUZZ_CHECK(!Contains(props, "\""));
        for (const char c : cls) FUZZ_CHECK(!(c >= 'a' && c <= 'z'));
    } else {
        FUZZ_CHECK(cls.empty() && info.empty() && props.empty());
    }
}

void CheckReplaceParam(std::string_view caption, std::string_view href, std::string_view newValue) {
    std::string oldValue;
    const bool found = FindParamValue(caption, href, oldValue);

    std::string s(caption);
    const bool replaced = ReplaceParamValue(s, href, newValue);
    // Both use the same lookup, and a caption changes only when the result says so.
    if (!found) FUZZ_CHECK(!replaced);
    if (!replaced) FUZZ_CHECK(s == caption);
    if (s == caption) return;

    // The caption changed: exactly one ">old</" became ">new</".
    const std::string oldPattern = ">" + oldValue + "</";
    const std::string newPattern = ">" + std::string(newValue) + "</";
    FUZZ_CHECK(s.size() == caption.size() - oldPattern.size() + newPattern.size());
    // The replaced copy starts at or before the first byte that differs.
    const std::size_t differs =
        static_cast<std::size_t>(std::mismatch(s.begin(), s.end(), caption.begin(), caption.end()).first - s.begin());
    bool explained = false;
    for (std::size_t at = caption.find(oldPattern); !explained && at <= differs;
         at = caption.find(oldPattern, at + 1))
        explained = s.compare(at, newPattern.size(), newPattern) == 0 &&
                    std::string_view(s).substr(at + newPattern.size()) == caption.substr(at + oldPattern.size());
    FUZZ_CHECK(explained);

    // With no markup characters in the href and the value, the param still reads back: its
    // new value, or its old one when a later copy of the value was the one rewritten.
    if (!HasMarkupChars(href) && !HasMarkupChars(newValue)) {
        std::string after;
        FUZZ_CHECK(FindParamValue(s, href, after));
        FUZZ_CHECK(after == newValue || after == oldValue);
    }
}

void CheckReplaceFirst(std::string_view text, std::string_view oldPattern, std::string_view newPattern) {
    const std::string s(text);
    const std::string r = ReplaceFirst(s, oldPattern, newPattern);
    const std::size_t at = oldPattern.empty() ? std::string::npos : s.find(oldPattern);
    if (at == std::string::npos) {
        FUZZ_CHECK(r == s);
        return;
    }
    FUZZ_CHECK(r == s.substr(0, at) + std::string(newPattern) + s.substr(at + oldPattern.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = SplitParts(std::string_view(reinterpret_cast<const char*>(data), size), 3);
    const std::string_view caption = parts[0], href = parts[1], value = parts[2];

    CheckStrip(caption);
    CheckFind(caption, href);
    CheckReplaceParam(caption, href, value);
    CheckReplaceFirst(caption, href, value);
    // Long, self-similar patterns take the other search path of ReplaceFirst.
    CheckReplaceFirst(caption, caption.substr(caption.size() / 2), value);
    return 0;
}
