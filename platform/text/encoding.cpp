#include "platform/text/encoding.h"

namespace corvela {

namespace {

// 0x80..0x9F; the five bytes that Windows-1252 leaves undefined keep their own code.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

bool IsContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

void AppendUtf8(std::string& out, char16_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

bool IsValidUtf8(std::string_view s) {
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        unsigned cp;
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + static_cast<std::size_t>(extra) >= n) return false;
        for (int k = 1; k <= extra; ++k) {
            const char cc = s[i + static_cast<std::size_t>(k)];
            if (!IsContinuation(cc)) return false;
            cp = (cp << 6) | (static_cast<unsigned char>(cc) & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

char16_t Windows1252ToUnicode(unsigned char c) {
    return c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : static_cast<char16_t>(c);
}

std::string StoredTextToUtf8(std::string_view bytes) {
    if (IsValidUtf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes)
        AppendUtf8(out, Windows1252ToUnicode(static_cast<unsigned char>(c)));
    return out;
}

std::size_t Utf8PrefixLength(std::string_view s, std::size_t maxBytes) {
    if (s.size() <= maxBytes) return s.size();
    // s[maxBytes] is the first byte left out; while it continues a character, that
    // character started inside the prefix and goes too. A character has at most three
    // continuation bytes: a longer run is not UTF-8 and may be cut anywhere.
    std::size_t cut = maxBytes;
    while (cut > 0 && maxBytes - cut < 3 && IsContinuation(s[cut]))
        --cut;
    return IsContinuation(s[cut]) ? maxBytes : cut;
}

std::string ShortenText(std::string_view s, std::size_t maxChars) {
    std::size_t chars = 0, cut = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (IsContinuation(s[i])) continue; // each character starts at a byte that continues none
        if (chars + 1 == maxChars) cut = i; // where the ellipsis goes if more follow
        if (++chars > maxChars) return std::string(s.substr(0, cut)) + "\xE2\x80\xA6";
    }
    return std::string(s);
}

} // namespace corvela
