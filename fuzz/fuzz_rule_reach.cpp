// Fuzz target for the font-table reader of the fast shaper (ReadRuleReach): arbitrary GSUB
// and GPOS bytes and a list of plain glyphs.
//
// Input: byte 0 bit 0: kerning counts as a rule; bytes 1-2 (big-endian) the number of plain
// glyphs n (at most 1024), then n glyph ids of 2 bytes, then bytes 2 more (big-endian) the
// GSUB length g, g bytes of GSUB and the rest as GPOS. Short inputs stop where they end.
//
// Checks: the work stays within the budget (so a run is bounded whatever the tables ask),
// and what a readable table gives is sorted, without duplicates, and made of plain glyphs
// only. libFuzzer's -timeout is the time limit per input (the smoke run gives this target
// a short one).
#include "fuzz_check.h"
#include "platform/graphics/plain_shaper.h"

#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <vector>

using namespace corvela;

namespace {

struct Reader {
    const std::uint8_t* data;
    std::size_t size, at = 0;
    unsigned U16() {
        if (at + 2 > size) {
            at = size;
            return 0;
        }
        const unsigned v = unsigned(data[at]) << 8 | data[at + 1];
        at += 2;
        return v;
    }
    QByteArray Bytes(std::size_t n) {
        n = std::min(n, size - at);
        QByteArray b(reinterpret_cast<const char*>(data + at), static_cast<qsizetype>(n));
        at += n;
        return b;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return -1;
    Reader in{data, size, 1};
    const bool kerning = data[0] & 1;
    const unsigned n = std::min(in.U16(), 1024u);
    std::vector<quint32> plain;
    for (unsigned i = 0; i < n && in.at < size; ++i)
        plain.push_back(in.U16());
    const QByteArray gsub = in.Bytes(in.U16());
    const QByteArray gpos = in.Bytes(size - in.at);

    const TRuleReach reach = ReadRuleReach(gsub, gpos, plain, kerning);
    // The last charge may pass the budget by one class table's setting up (65536 / 64).
    FUZZ_CHECK(reach.work <= TRuleReach::kMaxRuleWork + 1024);
    if (!reach.readable) return 0;
    std::vector<quint32> sortedPlain = plain;
    std::sort(sortedPlain.begin(), sortedPlain.end());
    const auto isPlain = [&](quint32 g) { return std::binary_search(sortedPlain.begin(), sortedPlain.end(), g); };
    FUZZ_CHECK(std::is_sorted(reach.starts.begin(), reach.starts.end()));
    FUZZ_CHECK(std::adjacent_find(reach.starts.begin(), reach.starts.end()) == reach.starts.end());
    FUZZ_CHECK(std::all_of(reach.starts.begin(), reach.starts.end(), isPlain));
    FUZZ_CHECK(std::is_sorted(reach.pairs.begin(), reach.pairs.end()));
    FUZZ_CHECK(std::adjacent_find(reach.pairs.begin(), reach.pairs.end()) == reach.pairs.end());
    for (const auto& [a, b] : reach.pairs)
        FUZZ_CHECK(isPlain(a) && isPlain(b));
    // The same tables read again give the same answer: nothing is kept between calls.
    const TRuleReach again = ReadRuleReach(gsub, gpos, plain, kerning);
    FUZZ_CHECK(again.readable && again.starts == reach.starts && again.pairs == reach.pairs && again.work == reach.work);
    return 0;
}
