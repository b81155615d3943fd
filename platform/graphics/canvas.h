// The drawing surface the renderer and the control paint on.
//
//   TFont, TBrush, TPen   the canvas's current drawing objects (plain values with setters)
//   TCanvas               abstract surface: text measuring and output with the DT_* rules,
//                         rectangles, lines, focus frames, bitmaps, clipping, turned fonts
//
// QtCanvas (qtcanvas.h) implements it over QPainter; the tests use a canvas with fixed
// glyph widths so that layout arithmetic can be checked exactly.
#pragma once

#include "corvela/corvela_export.h"

#include "platform/graphics/colors.h"
#include "platform/graphics/types.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvela {

class TBitmap;

// Text drawing flags, with the values the stored formats and callers know them by.
enum : unsigned {
    DT_TOP = 0x0,
    DT_LEFT = 0x0,
    DT_BOTTOM = 0x8,
    DT_SINGLELINE = 0x20,
    DT_EXPANDTABS = 0x40,
    DT_EXTERNALLEADING = 0x200,
    DT_CALCRECT = 0x400,
    DT_NOPREFIX = 0x800,
    DT_END_ELLIPSIS = 0x8000,
};

enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;

// A font description. Every change bumps Version(), which a canvas uses to notice that
// its selected font is stale (see TCanvas::SelectRotatedFont).
class CORVELA_EXPORT TFont {
public:
    const std::string& Name() const { return name_; }
    int Size() const { return size_; }
    TFontStyles Style() const { return style_; }
    TColor Color() const { return color_; }
    std::uint64_t Version() const { return version_; }
    // Bumped only by changes of name, size or style: what the glyphs look like.
    std::uint64_t ShapeVersion() const { return shapeVersion_; }

    // A write that changes nothing is no change: the version stays, and with it a turned
    // font selected for the current one.
    void SetName(std::string_view name) {
        if (name_ == name) return;
        name_.assign(name);
        ++version_;
        ++shapeVersion_;
    }
    void SetSize(int points) {
        if (size_ == points) return;
        size_ = points;
        ++version_;
        ++shapeVersion_;
    }
    void SetStyle(TFontStyles style) {
        if (style_ == style) return;
        style_ = style;
        ++version_;
        ++shapeVersion_;
    }
    void Include(TFontStyle s) { SetStyle(style_ | s); }
    void Exclude(TFontStyle s) { SetStyle(style_ & ~static_cast<unsigned>(s)); }
    void SetColor(TColor color) {
        if (color_ == color) return;
        color_ = color;
        ++version_;
    }
    void Assign(const TFont& other) {
        if (this == &other || (SameShape(other) && color_ == other.color_)) return;
        if (!SameShape(other)) ++shapeVersion_;
        name_ = other.name_;
        size_ = other.size_;
        style_ = other.style_;
        color_ = other.color_;
        ++version_;
    }
    // Same glyph shapes (name, size, style); colour does not count.
    bool SameShape(const TFont& o) const { return size_ == o.size_ && style_ == o.style_ && name_ == o.name_; }

private:
    std::string name_ = "MS Sans Serif";
    int size_ = 8;
    TFontStyles style_ = 0;
    TColor color_ = clWindowText;
    std::uint64_t version_ = 0;
    std::uint64_t shapeVersion_ = 0;
};

enum class TBrushStyle { bsSolid, bsClear };

// Writing a colour makes a clear brush solid, as callers of this canvas expect.
class CORVELA_EXPORT TBrush {
public:
    TColor Color() const { return color_; }
    TBrushStyle Style() const { return style_; }
    void SetColor(TColor c) {
        color_ = c;
        style_ = TBrushStyle::bsSolid;
    }
    void SetStyle(TBrushStyle s) { style_ = s; }
    // Text output fills its cells only with a solid brush of a real colour.
    bool FillsText() const { return style_ == TBrushStyle::bsSolid && color_ != clNone; }

private:
    TColor color_ = clWindow; // white in a light palette
    TBrushStyle style_ = TBrushStyle::bsSolid;
};

struct CORVELA_EXPORT TPen {
    TColor Color = clWindowText; // black in a light palette
};

// Text made ready to be drawn again: what a canvas worked out for one DrawText call (its
// glyphs, place, colours and clip), so that drawing it once more costs only the drawing.
struct CORVELA_EXPORT TPreparedText {
    virtual ~TPreparedText() = default;
    virtual std::size_t Bytes() const = 0; // what it holds, for caches with a byte budget
    // The pixels drawing it can reach, unmoved: ink, fill and lines; false when not known.
    virtual bool Reach(TRect& /*out*/) const { return false; }
};

// One piece of a line as the renderer lays it out, in reading order: a run of text in a
// font, or an object (a picture) that takes width pixels.
struct CORVELA_EXPORT TLinePiece {
    std::string Text; // UTF-8; empty for an object
    TFont Font;
    int Width = 0; // as the canvas measured it
};

// Whether UTF-8 text holds a character that reads right to left, or a control that makes
// text read so: a line without one needs no bidirectional layout.
CORVELA_EXPORT bool HasRightToLeft(std::string_view utf8);

class CORVELA_EXPORT TCanvas {
public:
    virtual ~TCanvas() = default;

    TFont Font;
    TBrush Brush;
    TPen Pen;

    // Width and height of a text in the current font (measured along the baseline, also
    // while a turned font is selected).
    virtual int TextWidth(std::string_view text) = 0;
    virtual int TextHeight(std::string_view text) = 0;

    // Draws text into rect by the DT_* flags, or with DT_CALCRECT moves rect's right edge
    // to left + width and its bottom to top + height and draws nothing. Returns the height.
    virtual int DrawText(std::string_view text, TRect& rect, unsigned format) = 0;
    int DrawTextEx(std::string_view text, TRect& rect, unsigned format) { return DrawText(text, rect, format); }
    // A hint: the canvas is about to be asked to measure and then draw the words of text, in
    // its current font, one by one (each word with the blank after it). It may shape them in
    // one go (now, or when the first of them needs it), so that each word costs less; what
    // it measures and draws stays the same. Does nothing by default.
    virtual void ShapeAhead(std::string_view /*text*/) {}

    // Filled with the brush (unless clear), outlined with the pen; right and bottom excluded.
    virtual void Rectangle(int x1, int y1, int x2, int y2) = 0;
    void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
    void MoveTo(int x, int y) { penPos_ = {x, y}; }
    // A one-pixel line in the pen colour from the pen position to (x, y), end point excluded.
    virtual void LineTo(int x, int y) = 0;
    TPoint PenPos() const { return penPos_; }
    // Dotted frame drawn by inverting pixels: drawing it twice restores the picture.
    virtual void DrawFocusRect(const TRect& r) = 0;
    // The keyboard focus as desktops show it: a frame in color around r, just outside it, two
    // device pixels wide (here, on a canvas that knows no device pixels: two pixels).
    // Brush and pen are left as they were.
    virtual void DrawFocusFrame(const TRect& r, TColor color) {
        const TBrush brush = Brush;
        const TColor pen = Pen.Color;
        Brush.SetColor(color);
        Pen.Color = color;
        Rectangle(r.Left - 2, r.Top - 2, r.Right + 2, r.Top);
        Rectangle(r.Left - 2, r.Bottom, r.Right + 2, r.Bottom + 2);
        Rectangle(r.Left - 2, r.Top, r.Left, r.Bottom);
        Rectangle(r.Right, r.Top, r.Right + 2, r.Bottom);
        Brush = brush;
        Pen.Color = pen;
    }

    virtual void Draw(int x, int y, const TBitmap& bitmap) = 0;
    virtual void StretchDraw(const TRect& r, const TBitmap& bitmap) = 0;

    // Clipping: the new clip is the intersection with the one in force; PopClip restores it.
    virtual void PushClipRect(const TRect& r) = 0;
    virtual void PopClip() = 0;
    // What can still be drawn on: the clip in force within the surface, so that repeated
    // or stretched drawing (tiles, huge pictures) need only cover that. Unbounded by default.
    virtual TRect VisibleBounds() const { return TRect{INT_MIN, INT_MIN, INT_MAX, INT_MAX}; }
    // Whether work done on this canvas may be kept and done again without it: what it measures
    // depends only on the fonts, and drawing the same again draws the same. A canvas that
    // watches each call (a test's) says no.
    virtual bool Keepable() const { return false; }

    // What DrawText(text, rect, format) would draw now with the current font, brush and
    // turned font, ready to be drawn again by DrawPrepared moved by (dx, dy); null when this
    // canvas cannot prepare such a call (the caller then draws the text itself).
    virtual std::shared_ptr<TPreparedText> PrepareText(std::string_view, const TRect&, unsigned) { return nullptr; }
    // Draws text prepared by this kind of canvas; seen is VisibleBounds() as it is now.
    virtual void DrawPrepared(const TPreparedText&, int /*dx*/, int /*dy*/, const TRect& /*seen*/) {}
    // Makes first draw second too, after what it draws (the next word on the same line, in
    // the same font and colours); false, changing nothing, when they cannot be one.
    virtual bool JoinPrepared(TPreparedText& /*first*/, const TPreparedText& /*second*/) { return false; }

    // Where the pieces of a line go when the line is laid out by the Unicode bidirectional
    // algorithm: lefts[i] is the x, from the line's start, at which piece i drawn on its own
    // puts its ink where the line's layout puts that text. False, leaving lefts alone, when
    // this canvas lays lines out left to right only (each piece then follows the one before).
    virtual bool PlaceBidiLine(const std::vector<TLinePiece>& /*pieces*/, std::vector<int>& /*lefts*/) {
        return false;
    }

    // The turned font: text is drawn with the current font turned angle degrees counter-
    // clockwise until the font changes in any way (the canvas then selects its own font
    // again) or RestoreRotatedFont is called. One rotation at a time.
    void SelectRotatedFont(int angleDegrees) {
        rotated_ = true;
        rotationAngle_ = angleDegrees;
        rotationFontVersion_ = Font.Version();
    }
    void RestoreRotatedFont() { rotated_ = false; }
    bool RotationSelected() const { return rotated_; }
    // The angle text is drawn at now: 0 once the font has changed since the rotation.
    int EffectiveRotation() const { return rotated_ && rotationFontVersion_ == Font.Version() ? rotationAngle_ : 0; }

protected:
    TPoint penPos_;

private:
    bool rotated_ = false;
    int rotationAngle_ = 0;
    std::uint64_t rotationFontVersion_ = 0;
};

// Restores the clip in force when it was made, also when the work in between throws.
class CORVELA_EXPORT TClipGuard {
public:
    TClipGuard(TCanvas& canvas, const TRect& r) : canvas_(canvas) { canvas_.PushClipRect(r); }
    ~TClipGuard() { canvas_.PopClip(); }
    TClipGuard(const TClipGuard&) = delete;
    TClipGuard& operator=(const TClipGuard&) = delete;

private:
    TCanvas& canvas_;
};

} // namespace corvela
