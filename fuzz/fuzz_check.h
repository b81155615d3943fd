// What the fuzz targets share: a check that stops the run with a message (libFuzzer saves
// the input that did it), and cutting an input into parts at a separator byte.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#define FUZZ_CHECK(cond)                                                                                     \
    do {                                                                                                     \
        if (!(cond)) {                                                                                       \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);                   \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (0)

namespace corvela::fuzz {

// The separator between the parts of an input (a caption, an href, a value, ...). A byte
// that captions do not use, so the seed files stay readable in an editor.
constexpr char kSeparator = '\x01';

// Splits at kSeparator into exactly n parts; missing parts are empty and the last part
// takes the rest, separators included.
inline std::vector<std::string_view> SplitParts(std::string_view in, std::size_t n) {
    std::vector<std::string_view> parts;
    while (parts.size() + 1 < n) {
        const std::size_t at = in.find(kSeparator);
        if (at == std::string_view::npos) break;
        parts.push_back(in.substr(0, at));
        in.remove_prefix(at + 1);
    }
    parts.push_back(in);
    parts.resize(n);
    return parts;
}

} // namespace corvela::fuzz
