// TCanvas over QPainter. Without a painter the canvas only measures (hit tests, layout).
#pragma once

#include "corvela/corvela_export.h"

#include "platform/graphics/canvas.h"

#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QRect>
#include <QString>

#include <array>
#include <cstddef>
#include <memory>
#include <optional>

class QPainter;

namespace corvela {

struct QtFontState;

class CORVELA_EXPORT QtCanvas final : public TCanvas {
public:
    explicit QtCanvas(QPainter* painter = nullptr);
    ~QtCanvas() override;

    int TextWidth(std::string_view text) override;
    int TextHeight(std::string_view text) override;
    int DrawText(std::string_view text, TRect& rect, unsigned format) override;
    void Rectangle(int x1, int y1, int x2, int y2) override;
    void LineTo(int x, int y) override;
    void DrawFocusRect(const TRect& r) override;
    void DrawFocusFrame(const TRect& r, TColor color) override;
    void Draw(int x, int y, const TBitmap& bitmap) override;
    void StretchDraw(const TRect& r, const TBitmap& bitmap) override;
    void PushClipRect(const TRect& r) override;
    void PopClip() override;
    TRect VisibleBounds() const override;
    bool Keepable() const override { return true; }
    std::shared_ptr<TPreparedText> PrepareText(std::string_view text, const TRect& rect, unsigned format) override;
    void DrawPrepared(const TPreparedText& prepared, int dx, int dy, const TRect& seen) override;
    bool JoinPrepared(TPreparedText& first, const TPreparedText& second) override;
    // When the first of the words needs a layout, lays out those that would each need one in
    // one go, and keeps them as measuring and drawing each would; only a canvas that draws.
    void ShapeAhead(std::string_view text) override;
    // Orders a line with right-to-left text by the Unicode bidirectional algorithm (ICU).
    bool PlaceBidiLine(const std::vector<TLinePiece>& pieces, std::vector<int>& lefts) override;

    QPainter* Painter() const { return painter_; }

    // The Qt font this canvas uses for a font description: sizes in points at 96 pixels
    // per inch, missing families fall back to the sans default.
    static QFont ToQFont(const TFont& font);
    // A rectangle (Right and Bottom the first pixels outside) as Qt writes it.
    static QRect ToQtRect(const TRect& r);
    // A Qt font (a view's, the application's) as a font description: its family, its size in
    // whole points at 96 pixels per inch, its style; the colour is the description's default.
    static TFont FromQFont(const QFont& font);
    // Caption bytes as display text: UTF-8 when valid, else Windows-1252.
    static QString DecodeText(std::string_view bytes);

    // Font states, text widths and shaped text are kept for the GUI thread's canvases in
    // one cache of at most CacheBudget() bytes, least recently used entries going first.
    // A canvas holds shared ownership of what it uses, so eviction never pulls anything
    // from under a live canvas. Setting a smaller budget evicts at once.
    static void SetCacheBudget(std::size_t bytes);
    static std::size_t CacheBudget();
    static std::size_t CacheBytes();
    static constexpr std::size_t kDefaultCacheBudget = 4u << 20;

private:
    const QtFontState& Metrics();
    void PaintText(const QtFontState& m, std::string_view text, const QList<QGlyphRun>* whole, int x, int y, int w,
                   const TRect& rect, std::optional<QColor> fill, const QColor& foreground, const TRect& seen);

    QPainter* painter_;
    // The states of the fonts used last, Font's first (while fontShape_ is Font's shape
    // version): markup goes back and forth between a few shapes.
    std::array<std::shared_ptr<const QtFontState>, 8> fonts_;
    std::uint64_t fontShape_ = ~std::uint64_t{0};
    int clipDepth_ = 0;
};

} // namespace corvela
