// The markup renderer as it was before the caption layout object and right-to-left text,
// kept to check the current one against: tests/oracle/test_oracle.cpp and the Qt render fuzz
// target paint, measure and hit-test every input both ways and want the same answers. The
// library does not use it, and nothing here is to be fixed or improved: it stays the
// renderer that the current one must still agree with, wherever the current one has not
// been changed on purpose (right-to-left text; the blank a wrapped line breaks at, changed
// in both).
//
// A copy of corvela/markup/render.cpp at that time, in its own namespace, with the drawing
// state it shared with the line renderer moved in here. Left out are only what the kept
// layouts needed of it and that no painting or hit test reads: the recorded hit events and
// the one pass that frames every anchor. It depends on the lower layers alone (the canvas,
// colours, bitmaps, the markup text helpers and pictures), not on render.h or
// markup_layout.h.
//
//   1. Small helpers: attribute values, run cutting
//   2. Text runs
//   3. Tags: styles, fonts, line ends, rotation
//   4. Tags: anchors, pictures, lists, indents, paragraphs, body
//   5. RenderMarkupLine: the item loop
//   6. RenderMarkupBlock: two passes per line (old_render_block.cpp)

#include "tests/oracle/old_render.h"
#include "tests/oracle/old_render_internal.h"

#include "corvela/markup/images.h"
#include "corvela/markup/markup_format.h"
#include "platform/graphics/graphics.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>

namespace corvela::oracle {

namespace {

using detail::CreateRotatedFont;
using detail::kMarkupDrawFormat;
using detail::RestoreRotatedFont;
using detail::TMarkupCursor;
using detail::TMarkupDrawState;

// ---------------------------------------------------------------------------------------
// 1. Small helpers
// ---------------------------------------------------------------------------------------

constexpr std::size_t npos = std::string_view::npos;

// The value of an attribute in a tag: the text between the first double quote after the
// name and the next one. With fallback, a tag that lacks the name yields its first quoted
// value (the anchor's "<A "id">" form).
bool TagAttr(std::string_view tag, std::string_view upperName, std::string_view& value, bool fallback = false) {
    std::size_t from = FindUpperNeedle(tag, upperName);
    if (from == npos) {
        if (!fallback) return false;
        from = 0;
    } else {
        from += upperName.size();
    }
    const std::size_t q1 = tag.find('"', from);
    if (q1 == npos) {
        value = {};
        return true;
    }
    std::size_t q2 = tag.find('"', q1 + 1);
    if (q2 == npos) {
        q2 = tag.size();
        if (q2 > q1 + 1 && tag[q2 - 1] == '>') --q2;
    }
    value = tag.substr(q1 + 1, q2 - q1 - 1);
    return true;
}

// Same search on an already upper-cased tag with a case-sensitive name (FONT and P).
bool UpperTagAttr(std::string_view upperTag, std::string_view name, std::string_view& value) {
    const std::size_t at = upperTag.find(name);
    if (at == npos) return false;
    return TagAttr(upperTag.substr(at), name, value);
}

TColor BrushColorOrNone(const TCanvas& c) {
    return c.Brush.Style() == TBrushStyle::bsClear ? clNone : c.Brush.Color();
}

void SetBrushOrClear(TCanvas& c, TColor color) {
    c.Brush.SetColor(color);
    if (color == clNone) c.Brush.SetStyle(TBrushStyle::bsClear);
}

// The next '<' at or after pos in [pos, end), remembering what earlier searches found:
// the first pass walks forward and the second pass walks each line again, so a plain
// search from every run would scan long tag-free stretches over and over.
std::size_t NextTag(TMarkupDrawState& s, const TMarkupCursor& c) {
    const char* base = c.Text.data();
    const std::size_t size = c.Text.size();
    // NextTagFrom: start of a stretch known to hold no '<' up to NextTagCache.
    if (s.NextTagText != base || c.Pos > s.NextTagCache || s.NextTagFrom == npos) {
        const void* hit = std::memchr(base + c.Pos, '<', size - c.Pos);
        s.NextTagText = base;
        s.NextTagFrom = c.Pos;
        s.NextTagCache = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - base) : size;
    } else if (c.Pos < s.NextTagFrom) {
        const void* hit = std::memchr(base + c.Pos, '<', s.NextTagFrom - c.Pos);
        if (hit) s.NextTagCache = static_cast<std::size_t>(static_cast<const char*>(hit) - base);
        s.NextTagFrom = c.Pos;
    }
    return s.NextTagCache < c.End ? s.NextTagCache : npos;
}

struct LineState {
    TRect local;        // the line's rectangle, bottom on the common baseline
    TRect work;         // the working rectangle: its left edge is the pen while drawing
    bool lineDone = false;
    bool itemLeftOver = false;
    bool listItemSeen = false;
    int trailingSpace = 0;
};

// All the by-reference values of one RenderMarkupLine call, so the item handlers below
// can share them without long parameter lists.
struct LineCall {
    TCanvas& canvas;
    TMarkupDrawState& s;
    TMarkupCursor& text;
    TMarkupCursor& markup;
    const TRect& lineRect;
    bool measuring;
    int& lineWidth;
    int& lineHeight;
    int& subExtra;
    int& supExtra;
    int& imageLift;
    unsigned char& lineAlign;
    int hitX;
    int hitY;
    bool& hit;
    LineState ls;
    std::string runBuf;

    void Consume(std::size_t n) {
        text.Pos += n;
        markup.End = text.Pos;
    }
    int GhHeight() { return canvas.TextHeight("gh"); }
    bool HoverStyled() const { return !s.HoverOnly || s.HoverAnchor == *s.AnchorCount; }
    bool FocusIsCurrent() const { return s.FocusAnchor >= 0 && s.FocusAnchor == *s.AnchorCount - 1; }

    void TextRun(std::string_view run);
    void Tag();
    void AnchorStart(std::string_view tag);
    void AnchorEnd();
    void Picture(std::string_view tag);
    void ListItem();
    void Indent(std::string_view tag);
    void Paragraph(std::string_view tag);
    void ParagraphEnd();
    void Body(std::string_view tag);
    void Font(std::string_view tag);
    void FontEnd();
};

// ---------------------------------------------------------------------------------------
// 2. Text runs
// ---------------------------------------------------------------------------------------

void LineCall::TextRun(std::string_view run) {
    const std::size_t n = run.size();
    std::string_view resolved = run;
    if (run.find('&') != npos) {
        runBuf.clear();
        AppendRunEntities(run, runBuf);
        resolved = runBuf;
    }

    const int h = canvas.TextHeight(resolved);
    if (s.InSub && subExtra < h / 4) subExtra = h / 4;
    if (s.InSup && supExtra < h / 4) supExtra = h / 4;
    if (h > lineHeight) lineHeight = h;

    const std::size_t plainBefore = s.PlainText->size();
    s.PlainText->append(resolved);

    if (s.Hidden) {
        Consume(n);
        return;
    }

    int w;
    if (measuring) {
        ls.work = ls.local;
        canvas.DrawText(resolved, ls.work, s.DrawFormat | DT_CALCRECT);
        w = ls.work.Width();
        lineWidth = SatAdd(lineWidth, w);
        const int x = SatSub(hitX, lineRect.Left);
        if (s.InAnchor && SatSub(lineWidth, w) <= x && x <= lineWidth) {
            hit = true;
            if (ls.work.Top < hitY && hitY < ls.work.Bottom) {
                *s.HitHref = s.AnchorHref;
                s.AnchorHitPending = true;
                s.AnchorHitNumber = *s.AnchorCount;
            }
        }
    } else {
        if (s.InSup) ls.work.Bottom = SatSub(ls.work.Bottom, supExtra);
        if (s.InSub) ls.work.Bottom = SatAdd(ls.work.Bottom, subExtra);
        ls.work.Bottom = SatSub(ls.work.Bottom, imageLift);
        if (s.InShadow) {
            OffsetRect(ls.work, s.ShadowOffset, s.ShadowOffset);
            const TColor saved = canvas.Font.Color();
            canvas.Font.SetColor(s.ShadowColor);
            canvas.DrawTextEx(resolved, ls.work, s.DrawFormat);
            OffsetRect(ls.work, SatSub(0, s.ShadowOffset), SatSub(0, s.ShadowOffset));
            canvas.Font.SetColor(saved);
        }
        canvas.DrawTextEx(resolved, ls.work, s.DrawFormat);
        canvas.DrawTextEx(resolved, ls.work, s.DrawFormat | DT_CALCRECT);
        w = ls.work.Width();
        if (s.InAnchor && FocusIsCurrent()) *s.FocusHref = s.AnchorHref;
        ls.work.Left = ls.work.Right;
        ls.work.Top = ls.local.Top;
        ls.work.Right = ls.local.Right;
        ls.work.Bottom = ls.local.Bottom;
    }

    // A run fits while the line still has room after it; a run that ends exactly on the
    // right edge does not, unless it is wider than the whole line (then nothing would).
    const int avail = lineRect.Width();
    const bool fits = avail > lineWidth || avail <= w;
    // Changed on purpose in both: the blank a line breaks at ends that line.
    const bool blank = run == " ";
    if (!fits && s.WordWrap && !blank) {
        ls.lineDone = true;
        lineWidth = SatSub(lineWidth, w);
        // The run begins the next line and is collected there: keep it out of this one.
        s.PlainText->resize(plainBefore);
        return;
    }
    Consume(n);
    if (!fits && s.WordWrap)
        ls.lineDone = true;
    else if (!fits && measuring)
        text.Pos = text.End; // no wrap: the block ends, drawn with an ellipsis
    ls.trailingSpace = run.back() == ' ' ? canvas.TextWidth(" ") : 0;
}

// ---------------------------------------------------------------------------------------
// 3. Tags
// ---------------------------------------------------------------------------------------

void LineCall::Font(std::string_view tag) {
    const std::string upper = UpperCase(tag);
    std::string_view v;
    if (UpperTagAttr(upper, "FACE", v)) canvas.Font.SetName(v);
    if (UpperTagAttr(upper, "SIZE", v)) canvas.Font.SetSize(MarkupIntValue(v));
    if (measuring || s.AsSelected) return;
    auto colorOf = [](std::string_view value, TColor current) {
        if (!value.empty() && value[0] == 'C') return ColorFromName(LowerCase(value));
        if (value.find('#') != npos) return HexToColor(value);
        return current;
    };
    if (UpperTagAttr(upper, " COLOR", v)) canvas.Font.SetColor(colorOf(v, canvas.Font.Color()));
    if (UpperTagAttr(upper, "BGCOLOR", v)) {
        s.FontSavedBrush = BrushColorOrNone(canvas);
        canvas.Brush.SetColor(colorOf(v, canvas.Brush.Color()));
    }
}

void LineCall::FontEnd() {
    canvas.Font.SetName(s.BaseFont.Name());
    canvas.Font.SetSize(s.BaseFont.Size());
    if (measuring || s.AsSelected) return;
    canvas.Font.SetColor(s.BaseFont.Color());
    SetBrushOrClear(canvas, s.FontSavedBrush);
}

// ---------------------------------------------------------------------------------------
// 4. Anchors, pictures, lists, indents, paragraphs, body
// ---------------------------------------------------------------------------------------

void LineCall::AnchorStart(std::string_view tag) {
    if (!measuring && s.FocusAnchor >= 0 && s.FocusAnchor == *s.AnchorCount) {
        s.FocusRect.Left = ls.work.Left;
        s.FocusRect.Top = ls.work.Top;
    }
    *s.AnchorCount += 1;
    if (HoverStyled()) {
        canvas.Font.Include(fsUnderline);
        if (s.HoverBackColor != clNone) {
            s.AnchorSavedBrush = BrushColorOrNone(canvas);
            canvas.Brush.SetColor(s.HoverBackColor);
        }
        if (s.HoverColor != clNone) {
            s.AnchorSavedFontColor = canvas.Font.Color();
            canvas.Font.SetColor(s.HoverColor);
        }
    }
    const bool keepsHoverColor = s.HoverColor != clNone && s.HoverAnchor == *s.AnchorCount && s.HoverOnly;
    if (!s.AsSelected && !keepsHoverColor) canvas.Font.SetColor(s.AnchorColor);
    std::string_view href;
    TagAttr(tag, "HREF", href, /*fallback=*/true);
    s.AnchorHref.assign(href);
    s.InAnchor = true;
    s.AnchorRect.Left = lineWidth;
    s.AnchorRect.Top = lineRect.Top;
}

void LineCall::AnchorEnd() {
    if (HoverStyled()) {
        canvas.Font.Exclude(fsUnderline);
        if (s.HoverBackColor != clNone) SetBrushOrClear(canvas, s.AnchorSavedBrush);
        if (s.HoverColor != clNone) canvas.Font.SetColor(s.AnchorSavedFontColor);
    }
    if (!s.AsSelected) canvas.Font.SetColor(s.BaseFont.Color());
    s.InAnchor = false;
    // Only the end of the anchor that was hit reports it: a hit found by a first pass may
    // still be pending when the second pass meets the end of an earlier anchor.
    if (s.AnchorHitPending && *s.AnchorCount == s.AnchorHitNumber) {
        s.AnchorRect.Bottom = ls.local.Bottom;
        s.AnchorRect.Right = SatAdd(lineWidth, lineRect.Left);
        if (s.AnchorRect.Top != lineRect.Top) { // the anchor began on an earlier line
            s.AnchorRect.Left = lineRect.Left;
            s.AnchorRect.Top = lineRect.Top;
        }
        *s.HitRect = s.AnchorRect;
        *s.HitAnchor = *s.AnchorCount;
        s.AnchorHitPending = false;
    }
    if (FocusIsCurrent()) {
        TRect& focusRect = s.FocusRect;
        focusRect.Right = ls.work.Left;
        focusRect.Bottom = SatSub(ls.work.Bottom, imageLift);
        focusRect.Top = SatSub(focusRect.Bottom, GhHeight());
        InflateRect(focusRect, 1, 0);
        if (!measuring) canvas.DrawFocusRect(focusRect);
    }
}

void LineCall::Picture(std::string_view tag) {
    std::string_view v;
    const int wantW = TagAttr(tag, "WIDTH", v) ? MarkupIntValue(v) : 0;
    const int wantH = TagAttr(tag, "HEIGHT", v) ? MarkupIntValue(v) : 0;
    s.ImageWidth = s.ImageHeight = 0;

    std::string_view src;
    if (!TagAttr(tag, "SRC", src)) src = {};
    const int penX = ls.work.Left;
    const int top = ls.work.Top;
    auto target = [&](int w, int h) {
        return TRect{penX, top, SatAdd(penX, ScaleSize(w, s.ImageScale)), SatAdd(top, ScaleSize(h, s.ImageScale))};
    };
    // Every scheme found is cut off the front of what is left, in this order.
    auto scheme = [&](std::string_view upperScheme) {
        if (FindUpperNeedle(src, upperScheme) == npos) return false;
        src.remove_prefix(std::min(src.size(), upperScheme.size()));
        return true;
    };

    if (scheme("IDX:")) {
        const int n = MarkupIntValue(src);
        if (s.Images && n < s.Images->Count()) {
            s.ImageWidth = s.Images->Width();
            s.ImageHeight = s.Images->Height();
            if (!measuring && !s.ScaleImages) {
                s.Images->Draw(canvas, penX, top, n);
            } else if (!measuring) {
                TBitmap bmp;
                if (s.Images->GetBitmap(n, bmp)) StretchBitmap(canvas, target(s.ImageWidth, s.ImageHeight), bmp);
            }
        }
    }
    if (scheme("SSYS:")) {
        TPoint size;
        DrawSystemIcon(canvas, penX, top, src, false, !measuring, s.ScaleImages, s.ImageScale, size);
        s.ImageWidth = size.X;
        s.ImageHeight = size.Y;
    }
    if (scheme("LSYS:")) {
        TPoint size;
        DrawSystemIcon(canvas, penX, top, src, true, !measuring, s.ScaleImages, s.ImageScale, size);
        s.ImageWidth = size.X;
        s.ImageHeight = size.Y;
    }
    if (scheme("RES://")) {
        TBitmap bmp;
        if (bmp.LoadFromResourceName(src)) {
            s.ImageWidth = bmp.Width();
            s.ImageHeight = bmp.Height();
            if (!measuring && !s.ScaleImages)
                canvas.Draw(penX, top, bmp);
            else if (!measuring)
                StretchBitmap(canvas, target(bmp.Width(), bmp.Height()), bmp);
        }
    }
    if (scheme("FILE://")) {
        const std::string path(src);
        int width = 0, height = 0;
        // A file that is missing or is not a readable picture takes no room. The size comes
        // from the picture cache once the file has been read; a large picture is decoded
        // once at the size it is drawn, and stretched from there.
        if (FileExists(path) && TBitmap::PictureFileSize(path, width, height)) {
            const bool forced = wantW > 0 && wantH > 0;
            s.ImageWidth = forced ? wantW : width;
            s.ImageHeight = forced ? wantH : height;
            const TRect at = s.ScaleImages ? target(s.ImageWidth, s.ImageHeight)
                                           : TRect{penX, top, SatAdd(penX, s.ImageWidth), SatAdd(top, s.ImageHeight)};
            TBitmap bmp;
            if (!measuring && bmp.LoadFromFile(path, at.Width(), at.Height())) {
                const bool whole = bmp.Width() == width && bmp.Height() == height;
                if (s.ScaleImages)
                    StretchBitmap(canvas, at, bmp);
                else if (forced || !whole)
                    canvas.StretchDraw(at, bmp);
                else
                    canvas.Draw(penX, top, bmp);
            }
        }
    }

    // Hit test on the unscaled picture, in every pass.
    const int x = SatSub(hitX, lineRect.Left);
    if (s.InAnchor && x > lineWidth && SatAdd(lineWidth, s.ImageWidth) > x && ls.work.Top < hitY &&
        hitY < ls.work.Bottom) {
        hit = true;
        *s.HitHref = s.AnchorHref;
    }
    if (s.ScaleImages) {
        s.ImageWidth = ScaleSize(s.ImageWidth, s.ImageScale);
        s.ImageHeight = ScaleSize(s.ImageHeight, s.ImageScale);
    }
    // A picture that ends exactly on the right edge fits; one wider than the line is placed.
    const int avail = lineRect.Width();
    if (SatAdd(lineWidth, s.ImageWidth) > avail && avail > s.ImageWidth) {
        ls.itemLeftOver = true;
    } else {
        lineWidth = SatAdd(lineWidth, s.ImageWidth);
        ls.work.Left = SatAdd(ls.work.Left, s.ImageWidth);
        if (s.ImageHeight > lineHeight) lineHeight = s.ImageHeight;
    }
    if (FindUpperNeedle(tag, "ALIGN") != npos) {
        const int g = GhHeight();
        if (FindUpperNeedle(tag, "\"TOP") != npos)
            imageLift = SatSub(lineHeight, g);
        else if (FindUpperNeedle(tag, "\"MIDDLE") != npos)
            imageLift = SatSub(lineHeight, g) / 2;
    }
}

//   <UL><LI>a            level 1:   |  * a          bullet at 0, text at 12
//   <UL><UL><LI>b        level 2:   |     o b       bullet at 12, text at 24
void LineCall::ListItem() {
    if (ls.listItemSeen) {
        ls.itemLeftOver = true;
        return;
    }
    ls.listItemSeen = true;
    lineWidth = SatAdd(lineWidth, SatMul(s.ListLevel, 12));
    ls.work.Left = SatAdd(ls.work.Left, SatMul(s.ListLevel - 1, 12));
    if (!measuring) {
        const std::string savedName = canvas.Font.Name();
        canvas.Font.SetName("Symbol");
        const char bullet = (s.ListLevel % 2 == 1) ? '\xB7' : 'o';
        TRect r{ls.work.Left, ls.work.Top, SatAdd(ls.work.Left, 12), ls.work.Bottom};
        canvas.DrawText(std::string_view(&bullet, 1), r, 0);
        canvas.Font.SetName(savedName);
    }
    ls.work.Left = SatAdd(ls.work.Left, 12);
}

void LineCall::Indent(std::string_view tag) {
    std::string_view v;
    if (!TagAttr(tag, "X", v)) return;
    bool whole = false;
    const int n = MarkupIntValue(v, whole);
    if (!whole) return;
    if (measuring) {
        if (lineWidth < n) {
            lineWidth = n;
            ls.work.Left = SatAdd(s.ARect.Left, n);
        }
    } else if (SatSub(ls.work.Left, s.ARect.Left) < n) {
        // While drawing, the pen (which has seen the text) decides, so that the text after
        // an indent lands where the measuring pass put it.
        if (lineWidth < n) lineWidth = n;
        ls.work.Left = SatAdd(s.ARect.Left, n);
    }
}

void LineCall::Paragraph(std::string_view tag) {
    const std::string upper = UpperCase(tag);
    std::string_view v;
    if (UpperTagAttr(upper, "ALIGN", v)) {
        if (v.find("RIGHT") != npos)
            lineAlign = 1;
        else if (v.find("LEFT") != npos)
            lineAlign = 0;
        else if (v.find("CENTER") != npos)
            lineAlign = 2;
    }
    if (measuring || !UpperTagAttr(upper, "BGCOLOR", v)) return;
    TColor c = clNone;
    if (v.find("CL") != npos) c = ColorFromName(LowerCase(v));
    if (v.find('#') != npos) c = HexToColor(v);
    s.ParaBackground = true;
    s.ParaSavedBrush = BrushColorOrNone(canvas);
    canvas.Brush.SetColor(c);
    s.SavedPenColor = canvas.Pen.Color;
    canvas.Pen.Color = c;
    canvas.Rectangle(s.ARect.Left, lineRect.Top, s.ARect.Right, ls.local.Bottom);
    canvas.Pen.Color = s.SavedPenColor;
}

void LineCall::ParagraphEnd() {
    ls.lineDone = true;
    if (measuring) return;
    SetBrushOrClear(canvas, s.ParaSavedBrush);
    s.ParaBackground = false;
}

void LineCall::Body(std::string_view tag) {
    if (measuring) return;
    std::string_view v;
    if (TagAttr(tag, "BACKGROUND", v) && FindUpperNeedle(v, "FILE://") != npos) {
        const std::string path(v.substr(std::min<std::size_t>(7, v.size())));
        TBitmap picture;
        int width = 0, height = 0;
        if (FileExists(path) && TBitmap::PictureFileSize(path, width, height) && picture.LoadFromFile(path) &&
            !picture.Empty()) {
            // A large picture comes decoded smaller: its tiles are stretched to its own size.
            const bool whole = picture.Width() == width && picture.Height() == height;
            TClipGuard clip(canvas, s.ARect);
            // A picture thin on a side is repeated into a larger tile first: a one-pixel
            // background must not cost one draw per pixel.
            const bool thin = whole && (picture.Width() < 16 || picture.Height() < 16);
            const TBitmap bmp = thin ? picture.Tiled(64, 64) : picture;
            // Tiles from the block's corner, but only those over what can be seen.
            const TRect seen = canvas.VisibleBounds();
            const long long left = std::max<long long>(s.ARect.Left, seen.Left);
            const long long top = std::max<long long>(s.ARect.Top, seen.Top);
            const long long right = std::min<long long>(s.ARect.Right, seen.Right);
            const long long bottom = std::min<long long>(s.ARect.Bottom, seen.Bottom);
            const long long bw = whole ? bmp.Width() : width, bh = whole ? bmp.Height() : height;
            for (long long y = s.ARect.Top + (top - s.ARect.Top) / bh * bh; y < bottom; y += bh)
                for (long long x = s.ARect.Left + (left - s.ARect.Left) / bw * bw; x < right; x += bw)
                    if (whole)
                        canvas.Draw(static_cast<int>(x), static_cast<int>(y), bmp);
                    else
                        canvas.StretchDraw(TRect{static_cast<int>(x), static_cast<int>(y), SatAdd(static_cast<int>(x), width),
                                                 SatAdd(static_cast<int>(y), height)},
                                           bmp);
        }
    }
    if (TagAttr(tag, "BGCOLOR", v)) {
        if (v.find("cl") != npos) canvas.Brush.SetColor(ColorFromName(LowerCase(v)));
        if (v.find('#') != npos) canvas.Brush.SetColor(HexToColor(v));
        s.FontSavedBrush = canvas.Brush.Color();
        s.SavedPenColor = canvas.Pen.Color;
        canvas.Pen.Color = canvas.Brush.Color();
        canvas.Rectangle(s.ARect);
        canvas.Pen.Color = s.SavedPenColor;
    }
}

// The tag at the front of the line's text. The first letter after '<' (or after "</")
// decides, and for a few letters the character after it:
//
//   <A  <B> <BR <BL <BO <F  <H  <I> <IN <IM <L  <P  <R  <S> <SH <SUB> <SUP> <U> <UL <Z
//   </A </B> </B.. </F </I </P </R </S </SU </SH </U> </U.. </Z
void LineCall::Tag() {
    const std::string_view rest = text.Rest();
    const std::size_t gt = rest.find('>');
    const bool closed = gt != npos;
    const std::string_view tag = closed ? rest.substr(0, gt + 1) : rest;
    const char c1 = UpCase(rest[1]);
    const char c2 = rest.size() > 2 ? rest[2] : '\0';

    if (c1 == '/' && rest.size() > 3) {
        const char k = UpCase(c2);
        const char k2 = rest[3];
        switch (k) {
        case 'A': AnchorEnd(); break;
        case 'B':
            if (k2 == '>')
                canvas.Font.Exclude(fsBold);
            else
                canvas.Font.SetColor(s.BaseFont.Color());
            break;
        case 'F': FontEnd(); break;
        case 'I': canvas.Font.Exclude(fsItalic); break;
        case 'P': ParagraphEnd(); break;
        case 'R':
            RestoreRotatedFont(canvas, s);
            break;
        case 'S':
            if (UpCase(k2) == 'U') {
                s.InSub = s.InSup = false;
            } else if (UpCase(k2) == 'H') {
                s.InShadow = false;
            } else {
                canvas.Font.Exclude(fsStrikeOut);
            }
            break;
        case 'U':
            if (k2 == '>')
                canvas.Font.Exclude(fsUnderline);
            else if (s.ListLevel > 0)
                --s.ListLevel;
            else
                canvas.Font.Exclude(fsUnderline);
            break;
        case 'Z': s.Hidden = false; break;
        default: break;
        }
    } else {
        const char u2 = UpCase(c2);
        switch (c1) {
        case 'A': AnchorStart(tag); break;
        case 'B':
            if (c2 == '>') {
                canvas.Font.Include(fsBold);
            } else if (u2 == 'R') {
                ls.lineDone = true;
                s.PlainText->push_back('\r');
            } else if (u2 == 'L') {
                if (!s.BlinkVisible) canvas.Font.SetColor(s.EntryBrushColor);
            } else if (u2 == 'O') {
                Body(tag);
            }
            break;
        case 'F':
            if (closed) Font(tag);
            break;
        case 'H':
            ls.lineDone = true;
            if (!measuring) {
                s.SavedPenColor = canvas.Pen.Color;
                canvas.Pen.Color = clBlack;
                const int b = ls.work.Bottom;
                canvas.MoveTo(lineRect.Left, SatAdd(b, 1));
                canvas.LineTo(lineRect.Right, SatAdd(b, 1));
                canvas.Pen.Color = s.SavedPenColor;
            }
            break;
        case 'I':
            if (c2 == '>')
                canvas.Font.Include(fsItalic);
            else if (u2 == 'N')
                Indent(tag);
            else if (u2 == 'M')
                Picture(tag);
            break;
        case 'L': ListItem(); break;
        case 'P':
            if (closed) Paragraph(tag);
            break;
        case 'R': {
            int angle = 0;
            const std::size_t a = FindUpperNeedle(tag, "A");
            std::string_view v;
            if (a != npos && TagAttr(tag.substr(a), "A", v)) angle = MarkupIntValue(v);
            CreateRotatedFont(canvas, s, angle);
            break;
        }
        case 'S':
            if (c2 == '>') {
                canvas.Font.Include(fsStrikeOut);
            } else if (u2 == 'H') {
                s.InShadow = true;
            } else if (FindUpperNeedle(rest.substr(0, 5), "<SUB>") == 0) {
                s.InSub = true;
            } else if (FindUpperNeedle(rest.substr(0, 5), "<SUP>") == 0) {
                s.InSup = true;
            }
            break;
        case 'U':
            if (c2 == '>')
                canvas.Font.Include(fsUnderline);
            else
                ++s.ListLevel;
            break;
        case 'Z': s.Hidden = true; break;
        default: break;
        }
    }

    if (ls.itemLeftOver) return; // the item begins the next line
    if (closed)
        Consume(gt + 1);
    else
        text.Pos = text.End; // an unterminated tag ends the text
}

} // namespace

// ---------------------------------------------------------------------------------------
// Rotation
// ---------------------------------------------------------------------------------------

void detail::CreateRotatedFont(TCanvas& Canvas, TMarkupDrawState& State, int Angle) {
    if (State.SavedFontHandle) RestoreRotatedFont(Canvas, State);
    Canvas.SelectRotatedFont(Angle);
    State.SavedFontHandle = true;
}

void detail::RestoreRotatedFont(TCanvas& Canvas, TMarkupDrawState& State) {
    if (!State.SavedFontHandle) return;
    Canvas.RestoreRotatedFont();
    State.SavedFontHandle = false;
}

// ---------------------------------------------------------------------------------------
// 5. RenderMarkupLine
// ---------------------------------------------------------------------------------------

void detail::RenderMarkupLine(TCanvas& Canvas, TMarkupDrawState& State, TMarkupCursor& LineText, TRect LineRect,
                              bool Measuring, int& LineWidth, int& LineHeight, int& SubExtra, int& SupExtra,
                              int& ImageLift, unsigned char& LineAlign, int HitX, int HitY, bool& Hit,
                              TMarkupCursor& LineMarkup) {
    LineMarkup = TMarkupCursor{LineText.Text, LineText.Pos, LineText.Pos};
    LineCall L{Canvas, State,     LineText,  LineMarkup, LineRect, Measuring, LineWidth, LineHeight,
               SubExtra, SupExtra, ImageLift, LineAlign, HitX, HitY, Hit, LineState{}, std::string()};
    TMarkupDrawState& s = State;
    L.ls.local = LineRect;
    L.ls.local.Bottom = SatSub(L.ls.local.Bottom, SubExtra);
    LineWidth = 0;
    LineHeight = L.GhHeight();
    Hit = false;
    L.ls.work = L.ls.local;

    if (!Measuring && s.ParaBackground) {
        s.SavedPenColor = Canvas.Pen.Color;
        Canvas.Pen.Color = Canvas.Brush.Color();
        Canvas.Rectangle(s.ARect.Left, LineRect.Top, s.ARect.Right, SatAdd(LineRect.Top, L.GhHeight()));
        Canvas.Pen.Color = s.SavedPenColor;
    }

    while (!LineText.Empty() && !L.ls.lineDone && !L.ls.itemLeftOver) {
        // Cut a run: with word wrap every word is a run with the blank after it; without,
        // a run reaches to the next tag.
        //
        //     "Brand : <U>"   ->  "Brand ", ": ", then the tag <U>
        const std::size_t l = NextTag(s, LineText);
        std::size_t b = npos;
        if (s.WordWrap) {
            const std::size_t limit = l == npos ? LineText.End : l;
            const void* sp = std::memchr(LineText.Text.data() + LineText.Pos, ' ', limit - LineText.Pos);
            if (sp) b = static_cast<std::size_t>(static_cast<const char*>(sp) - LineText.Text.data());
        }
        std::size_t runEnd;
        if (l != npos && (b == npos || b > l))
            runEnd = l;
        else if (b != npos)
            runEnd = b + 1;
        else
            runEnd = LineText.End;
        if (runEnd > LineText.Pos) L.TextRun(LineText.Text.substr(LineText.Pos, runEnd - LineText.Pos));

        if (!L.ls.lineDone && !LineText.Empty() && LineText.Text[LineText.Pos] == '<') {
            if (LineText.End - LineText.Pos > 2)
                L.Tag();
            else
                LineText.Pos = LineText.End; // a '<' with too little after it ends the text
        }
    }

    LineWidth = SatSub(LineWidth, L.ls.trailingSpace);
    if (LineWidth > *s.BlockWidth) *s.BlockWidth = LineWidth;
    // The focus anchor goes on in the next line: frame this line's part now.
    if (!Measuring && s.InAnchor && L.FocusIsCurrent()) {
        TRect& focusRect = s.FocusRect;
        focusRect.Right = L.ls.work.Left;
        focusRect.Bottom = L.ls.work.Bottom;
        InflateRect(focusRect, 1, 0);
        Canvas.DrawFocusRect(focusRect);
        focusRect.Left = SatAdd(LineRect.Left, 1);
        focusRect.Top = focusRect.Bottom;
    }
}

} // namespace corvela::oracle
