// The markup renderer.
//
//   1. Small helpers: attribute values, run cutting
//   2. Text runs
//   3. Tags: styles, fonts, line ends, rotation
//   4. Tags: anchors, pictures, lists, indents, paragraphs, body
//   5. MeasureMarkupLine / PlaceMarkupLine: the item loop
//   6. RenderMarkupBlock / RenderMarkup: two passes per line (render_block.cpp)
//
// A caption is read strictly left to right as runs of text and tags; nothing is parsed
// into a tree. The block renderer lays each line out twice: a measuring sweep that
// decides where the line breaks, and a placing (or hit-testing) sweep over exactly the
// markup the first sweep consumed, at the line's aligned position:
//
//     working text:  |<B>Brand</B> : <A href="mm">IBM</A> and more words ...|
//     sweep 1:       |<B>Brand</B> : <A href="mm">IBM</A> and |   -> LineMarkup, width
//     sweep 2:       places LineMarkup at Left (+ alignment offset)
//
// Nothing here draws. The placing sweep of a painting call writes the line's runs (text,
// fills, rules, pictures, focus frames) and the style changes between them (TCaptionRuns);
// a paint applies the style changes in its look (ApplyStyleOp, the same function the sweeps
// use) and draws the runs (caption_paint.cpp).
//
// Every search runs on windows of one string (TMarkupCursor), never by erasing from the
// front, so a 100,000-character caption lays out in linear time.

#include "corvela/markup/render.h"

#include "corvela/markup/caption_layout.h"
#include "corvela/markup/caption_paint.h"

#include "corvela/markup/images.h"
#include "corvela/markup/markup_format.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/shellicons.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>

namespace corvela {

bool TMarkupStyle::operator==(const TMarkupStyle&) const = default;

namespace {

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

// All the by-reference values of one line call (MarkupLine), so the item handlers below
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
    // A painting call frames every anchor: the current one is the last begun.
    bool FocusIsCurrent() const { return s.Runs && *s.AnchorCount > 0; }
    std::size_t CurrentAnchor() {
        const auto k = static_cast<std::size_t>(*s.AnchorCount - 1);
        if (s.Runs->Hrefs.size() <= k) {
            s.Runs->Hrefs.resize(k + 1);
            s.Runs->Frames.resize(k + 1);
        }
        return k;
    }
    // The focus frame being built for anchor k (by a painting call: FocusIsCurrent).
    TRect& FocusRectOf(int k) {
        auto& rects = s.AnchorFocusRects;
        const auto i = static_cast<std::size_t>(std::max(k, 0));
        if (rects.size() <= i) rects.resize(i + 1);
        return rects[i];
    }
    TCaptionRun& Emit(TCaptionRun::Kind kind) {
        TCaptionRun& run = s.Runs->Runs.emplace_back();
        run.kind = kind;
        return run;
    }
    void Frame(const TRect& r) {
        const std::size_t k = CurrentAnchor();
        s.Runs->Frames[k].push_back(r);
        TCaptionRun& run = Emit(TCaptionRun::Frame);
        run.anchor = static_cast<int>(k);
        run.rect = r;
    }
    // A tag's style change, applied now and, by a painting call, kept among the runs so that
    // a paint in any look applies it again.
    void Style(const TStyleOp& op, std::string_view face = {}) {
        ApplyStyleOp(canvas, op, s, s.Styles, measuring);
        if (!s.Runs) return;
        // Of the measuring sweep's changes, those that can touch the brush or a colour are kept
        // too: the brush and the colours the changes saved carry from it into the drawing sweep
        // (its font's shape does not: each sweep goes on from its own font).
        if (measuring && op.kind != TStyleOp::AnchorStart && op.kind != TStyleOp::AnchorEnd &&
            op.kind != TStyleOp::BaseColor && op.kind != TStyleOp::Blink)
            return;
        TCaptionRun& run = Emit(TCaptionRun::Style);
        run.measured = measuring;
        run.style = op;
        run.style.face = {};
        run.text.assign(face);
    }
    void Style(TStyleOp::Kind kind, bool on = false) {
        TStyleOp op;
        op.kind = kind;
        op.on = on;
        op.anchor = *s.AnchorCount;
        Style(op);
    }
    // A picture at the pen: drawn as it is, or stretched into at.
    void Picture(const TBitmap& bmp, const TRect& at, bool stretched) {
        if (bmp.Empty()) return;
        TCaptionRun& run = Emit(stretched ? TCaptionRun::Stretched : TCaptionRun::Picture);
        run.rect = at;
        run.bitmap = std::make_shared<const TBitmap>(stretched ? StretchSource(bmp) : bmp);
    }

    // Lines with right-to-left text: a piece's left edge from the line's start where the
    // bidirectional layout puts it, else where reading order puts it (logical).
    bool Bidi() const { return s.PieceLefts != nullptr; }
    int PieceStart(int logical) const {
        if (s.PieceLefts && s.PieceIndex < s.PieceLefts->size()) return (*s.PieceLefts)[s.PieceIndex];
        return logical;
    }
    // The piece [left, left + w) of the line is taken: counted, gathered when a pass gathers
    // them, and on a laid-out line part of the current anchor's extent.
    void TakePiece(std::string_view text, int left, int w) {
        ++s.PieceIndex;
        if (s.CollectPieces) {
            TLinePiece piece;
            piece.Text.assign(text);
            piece.Font.Assign(canvas.Font);
            piece.Width = w;
            s.CollectPieces->push_back(std::move(piece));
        }
        if (!Bidi() || !s.InAnchor) return;
        const int right = SatAdd(left, w);
        if (!s.AnchorInkSeen) {
            s.AnchorInkLeft = left;
            s.AnchorInkRight = right;
            s.AnchorInkSeen = true;
        } else {
            s.AnchorInkLeft = std::min(s.AnchorInkLeft, left);
            s.AnchorInkRight = std::max(s.AnchorInkRight, right);
        }
    }
    bool AnchorInk() const { return Bidi() && s.AnchorInkSeen; }

    std::size_t ShapeAhead(std::size_t tag, std::size_t blank);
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

// A long text is told of a part at a time, in whole words: measuring may stop after a few
// lines of it.
constexpr std::size_t kShapeAheadBytes = 1024;

// With word wrap, the words from here to the next tag (at tag, or the end; the first blank
// at blank) are measured next, one by one, in one font: the canvas is told of them once, so
// that it may shape them in one go. Text with an entity is not (entities are resolved run by
// run), nor a single word. Returns where the text told of ends.
std::size_t LineCall::ShapeAhead(std::size_t tag, std::size_t blank) {
    const std::size_t from = text.Pos;
    std::size_t end = tag == npos ? text.End : tag;
    if (blank == npos || blank + 1 >= end) return end;
    if (end - from > kShapeAheadBytes) {
        std::size_t cut = from + kShapeAheadBytes;
        while (cut > from && text.Text[cut - 1] != ' ') --cut;
        if (cut == from) return from + 1; // a word longer than that: what follows it is told of after it
        end = cut;
    }
    if (!std::memchr(text.Text.data() + from, '&', end - from)) canvas.ShapeAhead(text.Text.substr(from, end - from));
    return end;
}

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

    int w, pieceLeft;
    if (measuring) {
        ls.work = ls.local;
        canvas.DrawText(resolved, ls.work, s.DrawFormat | DT_CALCRECT);
        w = ls.work.Width();
        lineWidth = SatAdd(lineWidth, w);
        // Looked for only in a caption that holds right-to-left text somewhere.
        if (s.CollectPieces && !s.LineRightToLeft && HasRightToLeft(resolved)) s.LineRightToLeft = true;
        pieceLeft = PieceStart(SatSub(lineWidth, w));
        const int end = SatAdd(pieceLeft, w); // the run's right edge, from the line's start
        if (s.Layout && s.InAnchor)
            s.Layout->AddPlace(false, *s.AnchorCount, s.AnchorHref, lineRect.Left, pieceLeft, end, ls.work.Top,
                               ls.work.Bottom);
        if (s.InAnchor && TCaptionLayout::Across(false, pieceLeft, end, SatSub(hitX, lineRect.Left))) {
            hit = true;
            if (TCaptionLayout::Down(ls.work.Top, ls.work.Bottom, hitY)) {
                *s.HitHref = s.AnchorHref;
                s.AnchorHitPending = true;
                s.AnchorHitNumber = *s.AnchorCount;
            }
        }
    } else {
        if (Bidi()) ls.work.Left = SatAdd(lineRect.Left, PieceStart(0));
        pieceLeft = SatSub(ls.work.Left, lineRect.Left);
        if (s.InSup) ls.work.Bottom = SatSub(ls.work.Bottom, supExtra);
        if (s.InSub) ls.work.Bottom = SatAdd(ls.work.Bottom, subExtra);
        ls.work.Bottom = SatSub(ls.work.Bottom, imageLift);
        const int rotation = canvas.EffectiveRotation();
        TRect shadowAt;
        if (s.InShadow) {
            // The shadow is drawn moved and in its own colour: the move back is exact only short
            // of the ends of int, and the colour change ends a turned font, as drawing does.
            OffsetRect(ls.work, s.ShadowOffset, s.ShadowOffset);
            shadowAt = ls.work;
            OffsetRect(ls.work, SatSub(0, s.ShadowOffset), SatSub(0, s.ShadowOffset));
            const TColor saved = canvas.Font.Color();
            canvas.Font.SetColor(s.ShadowColor);
            canvas.Font.SetColor(saved);
        }
        if (!resolved.empty()) {
            TCaptionRun& r = Emit(TCaptionRun::Text);
            r.text.assign(resolved);
            r.rect = ls.work;
            r.format = s.DrawFormat;
            r.shadow = s.InShadow;
            r.shadowRect = shadowAt;
            r.shadowOffset = s.ShadowOffset;
            r.rotation = rotation;
        }
        canvas.DrawTextEx(resolved, ls.work, s.DrawFormat | DT_CALCRECT);
        w = ls.work.Width();
        if (s.InAnchor && FocusIsCurrent()) s.Runs->Hrefs[CurrentAnchor()] = s.AnchorHref;
        ls.work.Left = ls.work.Right;
        ls.work.Top = ls.local.Top;
        ls.work.Right = ls.local.Right;
        ls.work.Bottom = ls.local.Bottom;
    }

    // A run fits while the line still has room after it; a run that ends exactly on the
    // right edge does not, unless it is wider than the whole line (then nothing would).
    const int avail = lineRect.Width();
    const bool fits = avail > lineWidth || avail <= w;
    // The blank a line breaks at ends that line, as a word's own blank does: the next line
    // begins with the word after it.
    //
    //     "Sent <B>it</B> by"  ->  "Sent it " | "by",  not  "Sent it" | " by"
    const bool blank = run == " ";
    if (!fits && s.WordWrap && !blank) {
        ls.lineDone = true;
        lineWidth = SatSub(lineWidth, w);
        // The run begins the next line and is collected there: keep it out of this one.
        s.PlainText->resize(plainBefore);
        return;
    }
    Consume(n);
    TakePiece(resolved, pieceLeft, w);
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
    std::string_view v, face;
    TStyleOp op;
    op.kind = TStyleOp::FontTag;
    if (UpperTagAttr(upper, "FACE", v)) {
        op.hasFace = true;
        face = v;
    }
    if (UpperTagAttr(upper, "SIZE", v)) {
        op.hasSize = true;
        op.size = MarkupIntValue(v);
    }
    if (!measuring) { // colours count only where the text is drawn
        // A value that names no colour keeps the current one.
        const auto colorOf = [](std::string_view value, bool& named, TColor& color) {
            named = true;
            if (!value.empty() && value[0] == 'C')
                color = ColorFromName(LowerCase(value));
            else if (value.find('#') != npos)
                color = HexToColor(value);
            else
                named = false;
        };
        if (UpperTagAttr(upper, " COLOR", v)) {
            op.hasColor = true;
            colorOf(v, op.colorNamed, op.color);
        }
        if (UpperTagAttr(upper, "BGCOLOR", v)) {
            op.hasBg = true;
            colorOf(v, op.bgNamed, op.bg);
        }
    }
    op.face = face;
    Style(op, face);
}

void LineCall::FontEnd() {
    Style(TStyleOp::FontEnd);
}

// ---------------------------------------------------------------------------------------
// 4. Anchors, pictures, lists, indents, paragraphs, body
// ---------------------------------------------------------------------------------------

void LineCall::AnchorStart(std::string_view tag) {
    if (!measuring && s.Runs) {
        TRect& focusRect = FocusRectOf(*s.AnchorCount);
        focusRect.Left = ls.work.Left;
        focusRect.Top = ls.work.Top;
    }
    *s.AnchorCount += 1;
    Style(TStyleOp::AnchorStart);
    std::string_view href;
    TagAttr(tag, "HREF", href, /*fallback=*/true);
    s.AnchorHref.assign(href);
    s.InAnchor = true;
    s.AnchorOpen = true;
    s.AnchorRect.Left = lineWidth;
    s.AnchorRect.Top = lineRect.Top;
    s.AnchorInkSeen = false;
}

void LineCall::AnchorEnd() {
    Style(TStyleOp::AnchorEnd);
    s.InAnchor = false;
    s.AnchorOpen = false;
    // The rectangle a hit in the anchor reports at its end: Top, Right and Bottom in place;
    // Left, when the anchor began on this line, its offset in the line, else the line's left.
    const bool leftRelative = s.AnchorRect.Top == lineRect.Top;
    const auto hitRect = [&] {
        const int left = AnchorInk() ? s.AnchorInkLeft : s.AnchorRect.Left;
        return TRect{leftRelative ? left : lineRect.Left, lineRect.Top,
                     SatAdd(AnchorInk() ? s.AnchorInkRight : lineWidth, lineRect.Left), ls.local.Bottom};
    };
    if (s.Layout && measuring) s.Layout->EndAnchor(*s.AnchorCount, lineRect.Left, hitRect(), leftRelative);
    // Only the end of the anchor that was hit reports it: a hit found by a first pass may
    // still be pending when the second pass meets the end of an earlier anchor.
    if (s.AnchorHitPending && *s.AnchorCount == s.AnchorHitNumber) {
        s.AnchorRect = hitRect();
        *s.HitRect = s.AnchorRect;
        *s.HitAnchor = *s.AnchorCount;
        s.AnchorHitPending = false;
    }
    if (FocusIsCurrent()) {
        TRect& focusRect = FocusRectOf(*s.AnchorCount - 1);
        focusRect.Right = ls.work.Left;
        if (AnchorInk()) {
            focusRect.Left = SatAdd(lineRect.Left, s.AnchorInkLeft);
            focusRect.Right = SatAdd(lineRect.Left, s.AnchorInkRight);
        }
        focusRect.Bottom = SatSub(ls.work.Bottom, imageLift);
        focusRect.Top = SatSub(focusRect.Bottom, GhHeight());
        InflateRect(focusRect, 1, 0);
        if (!measuring) Frame(focusRect);
    }
}

void LineCall::Picture(std::string_view tag) {
    std::string_view v;
    const int wantW = TagAttr(tag, "WIDTH", v) ? MarkupIntValue(v) : 0;
    const int wantH = TagAttr(tag, "HEIGHT", v) ? MarkupIntValue(v) : 0;
    s.ImageWidth = s.ImageHeight = 0;

    std::string_view src;
    if (!TagAttr(tag, "SRC", src)) src = {};
    const int penX = Bidi() ? SatAdd(lineRect.Left, PieceStart(0)) : ls.work.Left;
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
                TCaptionRun& r = Emit(TCaptionRun::ListPicture);
                r.rect = TRect{penX, top, SatAdd(penX, s.ImageWidth), SatAdd(top, s.ImageHeight)};
                r.images = s.Images;
                r.index = n;
            } else if (!measuring) {
                TBitmap bmp;
                if (s.Images->GetBitmap(n, bmp)) Picture(bmp, target(s.ImageWidth, s.ImageHeight), true);
            }
        }
    }
    for (const bool large : {false, true}) {
        if (!scheme(large ? "LSYS:" : "SSYS:")) continue;
        s.ImageWidth = s.ImageHeight = ShellIconSize(large);
        TBitmap icon;
        TRect at;
        bool stretched = false;
        if (!measuring && SystemIconPicture(penX, top, src, large, s.ScaleImages, s.ImageScale, icon, at, stretched)) {
            TCaptionRun& r = Emit(stretched ? TCaptionRun::Stretched : TCaptionRun::Picture);
            r.rect = at;
            r.bitmap = std::make_shared<const TBitmap>(std::move(icon));
        }
    }
    if (scheme("RES://")) {
        TBitmap bmp;
        if (bmp.LoadFromResourceName(src)) {
            s.ImageWidth = bmp.Width();
            s.ImageHeight = bmp.Height();
            if (!measuring && !s.ScaleImages)
                Picture(bmp, TRect{penX, top, penX, top}, false);
            else if (!measuring)
                Picture(bmp, target(bmp.Width(), bmp.Height()), true);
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
                    Picture(bmp, at, true);
                else if (forced || !whole) {
                    TCaptionRun& r = Emit(TCaptionRun::Stretched);
                    r.rect = at;
                    r.bitmap = std::make_shared<const TBitmap>(bmp);
                }
                else
                    Picture(bmp, TRect{penX, top, penX, top}, false);
            }
        }
    }

    // Hit test on the unscaled picture, in every pass.
    const int start = measuring ? PieceStart(lineWidth) : SatSub(penX, lineRect.Left);
    if (s.Layout && s.InAnchor && measuring)
        s.Layout->AddPlace(true, *s.AnchorCount, s.AnchorHref, lineRect.Left, start,
                           SatAdd(start, s.ImageWidth), ls.work.Top, ls.work.Bottom);
    if (s.InAnchor && TCaptionLayout::Across(true, start, SatAdd(start, s.ImageWidth), SatSub(hitX, lineRect.Left)) &&
        TCaptionLayout::Down(ls.work.Top, ls.work.Bottom, hitY)) {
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
        TakePiece({}, start, s.ImageWidth);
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
        TCaptionRun& r = Emit(TCaptionRun::Bullet);
        r.text.assign(1, (s.ListLevel % 2 == 1) ? '\xB7' : 'o');
        r.rect = TRect{ls.work.Left, ls.work.Top, SatAdd(ls.work.Left, 12), ls.work.Bottom};
        r.rotation = canvas.EffectiveRotation();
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
    TStyleOp op;
    op.kind = TStyleOp::ParaBg;
    if (v.find("CL") != npos) op.color = ColorFromName(LowerCase(v));
    if (v.find('#') != npos) op.color = HexToColor(v);
    s.ParaBackground = true;
    Style(op);
    Emit(TCaptionRun::Fill).rect = TRect{s.ARect.Left, lineRect.Top, s.ARect.Right, ls.local.Bottom};
}

void LineCall::ParagraphEnd() {
    ls.lineDone = true;
    if (measuring) return;
    Style(TStyleOp::ParaEnd);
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
            // A picture thin on a side is repeated into a larger tile first: a one-pixel
            // background must not cost one draw per pixel.
            const bool thin = whole && (picture.Width() < 16 || picture.Height() < 16);
            TCaptionRun& r = Emit(TCaptionRun::Tiles);
            r.rect = s.ARect;
            r.bitmap = std::make_shared<const TBitmap>(thin ? picture.Tiled(64, 64) : picture);
            r.whole = whole;
            r.size = TPoint{width, height};
        }
    }
    if (TagAttr(tag, "BGCOLOR", v)) {
        TStyleOp op;
        op.kind = TStyleOp::BodyBg;
        if (v.find("cl") != npos) {
            op.setsColor = true;
            op.color = ColorFromName(LowerCase(v));
        }
        if (v.find('#') != npos) {
            op.setsColor = true;
            op.color = HexToColor(v);
        }
        Style(op);
        Emit(TCaptionRun::Fill).rect = s.ARect;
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
                Style(TStyleOp::Bold, false);
            else
                Style(TStyleOp::BaseColor);
            break;
        case 'F': FontEnd(); break;
        case 'I': Style(TStyleOp::Italic, false); break;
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
                Style(TStyleOp::Strike, false);
            }
            break;
        case 'U':
            if (k2 == '>')
                Style(TStyleOp::Underline, false);
            else if (s.ListLevel > 0)
                --s.ListLevel;
            else
                Style(TStyleOp::Underline, false);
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
                Style(TStyleOp::Bold, true);
            } else if (u2 == 'R') {
                ls.lineDone = true;
                s.PlainText->push_back('\r');
            } else if (u2 == 'L') {
                Style(TStyleOp::Blink);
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
                const int y = SatAdd(ls.work.Bottom, 1);
                Emit(TCaptionRun::Rule).rect = TRect{lineRect.Left, y, lineRect.Right, y};
            }
            break;
        case 'I':
            if (c2 == '>')
                Style(TStyleOp::Italic, true);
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
            s.LineTurned = true;
            break;
        }
        case 'S':
            if (c2 == '>') {
                Style(TStyleOp::Strike, true);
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
                Style(TStyleOp::Underline, true);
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

void CreateRotatedFont(TCanvas& Canvas, TMarkupDrawState& State, int Angle) {
    if (State.SavedFontHandle) RestoreRotatedFont(Canvas, State);
    Canvas.SelectRotatedFont(Angle);
    State.SavedFontHandle = true;
}

void RestoreRotatedFont(TCanvas& Canvas, TMarkupDrawState& State) {
    if (!State.SavedFontHandle) return;
    Canvas.RestoreRotatedFont();
    State.SavedFontHandle = false;
}

// ---------------------------------------------------------------------------------------
// 5. MeasureMarkupLine / PlaceMarkupLine: the item loop
// ---------------------------------------------------------------------------------------

namespace {

// One line, measured (Measuring) or placed: the two sweeps share every item handler.
void MarkupLine(TCanvas& Canvas, TMarkupDrawState& State, TMarkupCursor& LineText, TRect LineRect, bool Measuring,
                int& LineWidth, int& LineHeight, int& SubExtra, int& SupExtra, int& ImageLift,
                unsigned char& LineAlign, int HitX, int HitY, bool& Hit, TMarkupCursor& LineMarkup) {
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
    s.PieceIndex = 0;
    s.AnchorInkSeen = false;

    if (!Measuring && s.ParaBackground)
        L.Emit(TCaptionRun::LineFill).rect =
            TRect{s.ARect.Left, LineRect.Top, s.ARect.Right, SatAdd(LineRect.Top, L.GhHeight())};

    // Measuring with word wrap, the canvas is told of each stretch of words (LineCall::ShapeAhead).
    const bool tellsAhead = Measuring && s.WordWrap;
    std::size_t toldTo = s.ShapedAheadTo;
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
        if (tellsAhead && LineText.Pos >= toldTo && !s.Hidden) toldTo = L.ShapeAhead(l, b);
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

    s.ShapedAheadTo = toldTo;
    LineWidth = SatSub(LineWidth, L.ls.trailingSpace);
    if (LineWidth > *s.BlockWidth) *s.BlockWidth = LineWidth;
    // The focus anchor goes on in the next line: frame this line's part now.
    if (!Measuring && s.InAnchor && L.FocusIsCurrent()) {
        TRect& focusRect = L.FocusRectOf(*s.AnchorCount - 1);
        focusRect.Right = L.ls.work.Left;
        if (L.AnchorInk()) {
            focusRect.Left = SatAdd(LineRect.Left, s.AnchorInkLeft);
            focusRect.Right = SatAdd(LineRect.Left, s.AnchorInkRight);
        }
        focusRect.Bottom = L.ls.work.Bottom;
        InflateRect(focusRect, 1, 0);
        L.Frame(focusRect);
        focusRect.Left = SatAdd(LineRect.Left, 1);
        focusRect.Top = focusRect.Bottom;
    }
}

} // namespace

void MeasureMarkupLine(TCanvas& Canvas, TMarkupDrawState& State, TMarkupCursor& LineText, TRect LineRect,
                       int& LineWidth, int& LineHeight, int& SubExtra, int& SupExtra, int& ImageLift,
                       unsigned char& LineAlign, int HitX, int HitY, bool& Hit, TMarkupCursor& LineMarkup) {
    MarkupLine(Canvas, State, LineText, LineRect, true, LineWidth, LineHeight, SubExtra, SupExtra, ImageLift,
               LineAlign, HitX, HitY, Hit, LineMarkup);
}

void PlaceMarkupLine(TCanvas& Canvas, TMarkupDrawState& State, TMarkupCursor LineText, TRect LineRect,
                     int& LineWidth, int& LineHeight, int& SubExtra, int& SupExtra, int& ImageLift,
                     unsigned char& LineAlign, int HitX, int HitY, bool& Hit) {
    TMarkupCursor unused;
    MarkupLine(Canvas, State, LineText, LineRect, false, LineWidth, LineHeight, SubExtra, SupExtra, ImageLift,
               LineAlign, HitX, HitY, Hit, unused);
}

} // namespace corvela
