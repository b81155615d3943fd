#include "platform/graphics/qtfontstate.h"

#include <QChar>
#include <QTextLayout>

#include <atomic>
#include <cmath>
#include <vector>

namespace corvela {

TextCache& Cache() {
    thread_local TextCache cache(QtCanvas::kDefaultCacheBudget);
    return cache;
}

std::size_t GlyphRunBytes(const GlyphRuns& runs) {
    std::size_t bytes = static_cast<std::size_t>(runs.size()) * (sizeof(QGlyphRun) + 256);
    for (const QGlyphRun& r : runs)
        bytes += static_cast<std::size_t>(r.glyphIndexes().size()) * (sizeof(quint32) + sizeof(QPointF));
    return bytes;
}

namespace {

// A font state's own size: the Qt font and metrics objects and their private data, and
// the plain-text glyph table. The glyph tables behind them are Qt's, shared by all states
// of one face.
constexpr std::size_t kFontStateBytes = 2048 + sizeof(TPlainShaper);

} // namespace

// Its key: the name in lower case, then size and style as bytes, built where the last one
// was (every new canvas looks its fonts up).
std::shared_ptr<const QtFontState> FontStateOf(const TFont& font) {
    thread_local std::string key;
    key.clear();
    AppendAsciiLower(key, font.Name());
    const int size = font.Size();
    const TFontStyles style = font.Style();
    key += '\x1f';
    key.append(reinterpret_cast<const char*>(&size), sizeof size);
    key.append(reinterpret_cast<const char*>(&style), sizeof style);
    const TextKeyView view{0, CacheKind::Font, key};
    if (auto hit = Cache().Find(view)) return std::get<std::shared_ptr<const QtFontState>>(*hit);
    static std::atomic<std::uint64_t> serials{0};
    auto state = std::make_shared<const QtFontState>(font, ++serials);
    Cache().Put(TextKey{0, CacheKind::Font, key}, state, TextBytes(key) + kFontStateBytes);
    return state;
}

} // namespace corvela
