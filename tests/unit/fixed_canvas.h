// A canvas with fixed glyph metrics that records what is drawn on it, so that layout
// can be checked with exact arithmetic:
//
//   every character is Size * 3 / 4 pixels wide (6 at 8 pt), one more when bold;
//   every text is Size + 5 pixels high (13 at 8 pt).
#pragma once

#include "platform/graphics/canvas.h"
#include "platform/graphics/graphics.h"

#include <string>
#include <vector>

namespace corvela::testing {

struct TextOut {
    std::string text;
    TRect rect;
    unsigned format;
    TFont font;
    bool filled; // cells filled with the brush colour
    TColor background;
    int rotation;
};

struct RectOut {
    TRect rect;
    TColor brush; // clNone when the brush does not fill
    TColor pen;
};

struct LineOut {
    TPoint from, to;
    TColor pen;
};

struct BitmapOut {
    TRect rect;
    bool stretched;
};

class FixedCanvas : public TCanvas {
public:
    FixedCanvas() {
        Font.SetName("Fixed");
        Font.SetSize(8);
        Font.SetColor(clBlack);
    }

    static int CharWidth(const TFont& f) { return f.Size() * 3 / 4 + ((f.Style() & fsBold) ? 1 : 0); }
    static int Height(const TFont& f) { return f.Size() + 5; }

    int TextWidth(std::string_view text) override { return static_cast<int>(text.size()) * CharWidth(Font); }
    int TextHeight(std::string_view) override { return Height(Font); }

    int DrawText(std::string_view text, TRect& rect, unsigned format) override {
        const int w = TextWidth(text), h = TextHeight(text);
        if (format & DT_CALCRECT) {
            rect.Right = SatAdd(rect.Left, w);
            rect.Bottom = SatAdd(rect.Top, h);
            return h;
        }
        texts.push_back(TextOut{std::string(text), rect, format, Font, Brush.FillsText(),
                                Brush.FillsText() ? Brush.Color() : clNone, EffectiveRotation()});
        return h;
    }
    void Rectangle(int x1, int y1, int x2, int y2) override {
        rects.push_back(RectOut{TRect{x1, y1, x2, y2},
                                Brush.Style() == TBrushStyle::bsSolid ? Brush.Color() : clNone, Pen.Color});
    }
    void LineTo(int x, int y) override {
        lines.push_back(LineOut{penPos_, TPoint{x, y}, Pen.Color});
        penPos_ = {x, y};
    }
    void DrawFocusRect(const TRect& r) override { focusRects.push_back(r); }
    void Draw(int x, int y, const TBitmap& b) override {
        bitmaps.push_back(BitmapOut{TRect{x, y, SatAdd(x, b.Width()), SatAdd(y, b.Height())}, false});
    }
    void StretchDraw(const TRect& r, const TBitmap&) override { bitmaps.push_back(BitmapOut{r, true}); }
    void PushClipRect(const TRect& r) override { clips.push_back(r); ++clipDepth; }
    void PopClip() override { --clipDepth; }

    // The texts drawn, joined, for quick checks.
    std::string Drawn() const {
        std::string s;
        for (const auto& t : texts) s += t.text;
        return s;
    }
    // The first drawn text output containing needle.
    const TextOut* Find(std::string_view needle) const {
        for (const auto& t : texts)
            if (t.text.find(needle) != std::string::npos) return &t;
        return nullptr;
    }

    std::vector<TextOut> texts;
    std::vector<RectOut> rects;
    std::vector<LineOut> lines;
    std::vector<TRect> focusRects;
    std::vector<BitmapOut> bitmaps;
    std::vector<TRect> clips;
    int clipDepth = 0;
};

} // namespace corvela::testing
