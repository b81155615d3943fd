// The renderer checked against the renderer as it was (old_render.h): every caption below is
// painted, measured and hit-tested both ways and must give the same answers.
//
//   paint      RenderMarkupBlock, and the kept layouts the control paints with
//              (TMarkupLayoutCache / TMarkupLayout::Paint: cold, recorded, replayed, and
//              replayed at another place): the same pixels and the same outputs (block
//              width and height, plain text, anchor count, focus href)
//   focus      painted with each anchor focused in turn: the same pixels and focus href
//   measure    TMarkupLayout::MeasureHeight (twice: the second answer is kept)
//   hits       at every point of a grid over the block: RenderMarkupBlock's hit-test mode,
//              and TMarkupLayout::HitTest against a measuring hit test with the control's
//              limit: the same href, anchor number and hit rectangle
//
// on the Qt canvas (into a QImage, offscreen, scale 1) and, for the drawing calls themselves
// and a finer grid of hits, on the fixed-metrics canvas of tests/unit/fixed_canvas.h.
//
// Inputs: the demo's captions, the captions of the reference renders, the render fuzz
// target's seed corpus (read as the target reads it, fuzz/render_input.h) and generated
// captions (oracle_inputs.h). Captions with right-to-left text are left out and counted:
// their layout is being changed on purpose.
//
// A difference names the input and the first differing pixel or hit point. With
// CORVELA_ORACLE_DIFF_DIR=<folder> both pictures of a differing paint are saved there
// (<input>-now.png, <input>-was.png).
#include "corvela/markup/markup_layout.h"
#include "corvela/markup/render.h"
#include "fuzz/render_input.h"
#include "platform/graphics/colors.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/qtcanvas.h"
#include "tests/oracle/old_render.h"
#include "tests/oracle/oracle_compare.h"
#include "tests/oracle/oracle_inputs.h"
#include "tests/render/reference_cases.h"
#include "tests/unit/demo_tree.h"
#include "tests/unit/fixed_canvas.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iostream>
#include <limits>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace corvela;
using namespace corvela::oracle_inputs;
using corvela::testing::FixedCanvas;

namespace {

// The sanitizer and Debug builds run the same checks on fewer generated captions.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSlowBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSlowBuild = true;
#else
// A compiler with __has_feature ends here when the address sanitizer is off, and the NDEBUG test
// below is not reached: a Debug build there gets false from this chain.
constexpr bool kSlowBuild = false;
#endif
#elif !defined(NDEBUG)
constexpr bool kSlowBuild = true;
#else
constexpr bool kSlowBuild = false;
#endif
#if !defined(NDEBUG)
// Asked apart from the chain above, so that a Debug build counts as one on a compiler with
// __has_feature too.
constexpr bool kDebugBuild = true;
#else
constexpr bool kDebugBuild = false;
#endif
// Brings the generated captions down from 400 and 300 to 40 a test; the demo, reference and corpus
// inputs are run in full either way.
constexpr bool kFewer = kSlowBuild || kDebugBuild;

// The outputs of one block call.
struct Outputs {
    // The defaults are what a comparison sees when a call does not fill a field. Outputs made from
    // a TMarkupPaint keep the four hit fields at these values, so they must be compared without
    // them.
    bool Hit = false;
    std::string HitHref, PlainText, FocusHref;
    int BlockWidth = 0, BlockHeight = 0, AnchorCount = 0, HitAnchor = -1;
    TRect HitRect;
};

std::string Show(const TRect& r) {
    std::ostringstream os;
    os << "[" << r.Left << " " << r.Top << " " << r.Right << " " << r.Bottom << "]";
    return os.str();
}

// Control bytes are written as \xNN (a line feed as \x0A), which keeps a caption on one line of
// the message. The cut counts bytes, not characters: of a 200-byte caption the first 160 are
// shown, then "... (200 bytes)".
std::string Quoted(std::string_view s, std::size_t most = 160) {
    std::string out = "\"";
    for (const char c : s.substr(0, most)) {
        // Without the cast a UTF-8 byte such as 0xC3 would be negative where char is signed, fall
        // under 0x20 and be escaped as a control byte.
        if (static_cast<unsigned char>(c) < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned char>(c));
            out += buf;
        } else {
            out += c;
        }
    }
    out += "\"";
    if (s.size() > most) out += "... (" + std::to_string(s.size()) + " bytes)";
    return out;
}

// What differs between two outputs, field by field; empty when nothing does.
std::string Differences(const Outputs& now, const Outputs& was, bool withHit = true) {
    std::ostringstream os;
    // Asks no more of a type than == and <<, so it serves int and bool alike. The strings and
    // rectangles below are written out by hand because they go through Quoted and Show.
    auto field = [&os](const char* name, const auto& a, const auto& b) {
        if (!(a == b)) os << " " << name << " " << a << ", was " << b << ";";
    };
    field("BlockWidth", now.BlockWidth, was.BlockWidth);
    field("BlockHeight", now.BlockHeight, was.BlockHeight);
    field("AnchorCount", now.AnchorCount, was.AnchorCount);
    if (now.PlainText != was.PlainText) os << " PlainText " << Quoted(now.PlainText) << ", was " << Quoted(was.PlainText) << ";";
    if (now.FocusHref != was.FocusHref) os << " FocusHref " << Quoted(now.FocusHref) << ", was " << Quoted(was.FocusHref) << ";";
    if (withHit) {
        field("hit", now.Hit, was.Hit);
        if (now.HitHref != was.HitHref) os << " HitHref " << Quoted(now.HitHref) << ", was " << Quoted(was.HitHref) << ";";
        field("HitAnchor", now.HitAnchor, was.HitAnchor);
        if (!(now.HitRect == was.HitRect)) os << " HitRect " << Show(now.HitRect) << ", was " << Show(was.HitRect) << ";";
    }
    return os.str();
}

// The two TMarkupStyle types are unrelated to the compiler, so the settings are carried over one
// by one. A setting missed here would leave the old renderer at its own default, and the two would
// then be compared under different styles.
oracle::TMarkupStyle OldStyle(const TMarkupStyle& s) {
    oracle::TMarkupStyle o;
    o.Images = s.Images;
    o.FocusAnchor = s.FocusAnchor;
    o.HoverAnchor = s.HoverAnchor;
    o.ShadowOffset = s.ShadowOffset;
    o.ScaleImages = s.ScaleImages;
    o.AsSelected = s.AsSelected;
    o.BlinkVisible = s.BlinkVisible;
    o.HoverOnly = s.HoverOnly;
    o.WordWrap = s.WordWrap;
    o.ImageScale = s.ImageScale;
    o.AnchorColor = s.AnchorColor;
    o.HoverBackColor = s.HoverBackColor;
    o.HoverColor = s.HoverColor;
    o.ShadowColor = s.ShadowColor;
    return o;
}

// A block call of the renderer as it was, and the same of the current one.
Outputs WasBlock(TCanvas& c, const std::string& markup, const TRect& r, const TMarkupStyle& st, int x, int y,
                 bool hitTestOnly, bool measureOnly, int limit = kNoLimit) {
    const oracle::TMarkupStyle s = OldStyle(st);
    Outputs o;
    // The arguments go by position, with runs of neighbouring bools, ints and colours that the
    // compiler would not tell apart if swapped. NowBlock passes the same list in the same order; a
    // change to one call has to be made in the other.
    o.Hit = oracle::RenderMarkupBlock(c, markup, r, s.Images, x, y, s.FocusAnchor, s.HoverAnchor, s.ShadowOffset,
                                      hitTestOnly, measureOnly, s.ScaleImages, s.AsSelected, s.BlinkVisible,
                                      s.HoverOnly, s.WordWrap, s.ImageScale, s.AnchorColor, s.HoverBackColor,
                                      s.HoverColor, s.ShadowColor, o.HitHref, o.PlainText, o.FocusHref,
                                      o.BlockWidth, o.BlockHeight, o.AnchorCount, o.HitAnchor, o.HitRect, limit);
    return o;
}

// Takes the same parameters as WasBlock, so a check calls both with one argument list and hands
// the two results straight to Differences. Without a limit given, both run with kNoLimit.
Outputs NowBlock(TCanvas& c, const std::string& markup, const TRect& r, const TMarkupStyle& s, int x, int y,
                 bool hitTestOnly, bool measureOnly, int limit = kNoLimit) {
    Outputs o;
    o.Hit = RenderMarkupBlock(c, markup, r, s.Images, x, y, s.FocusAnchor, s.HoverAnchor, s.ShadowOffset, hitTestOnly,
                              measureOnly, s.ScaleImages, s.AsSelected, s.BlinkVisible, s.HoverOnly, s.WordWrap,
                              s.ImageScale, s.AnchorColor, s.HoverBackColor, s.HoverColor, s.ShadowColor, o.HitHref,
                              o.PlainText, o.FocusHref, o.BlockWidth, o.BlockHeight, o.AnchorCount, o.HitAnchor,
                              o.HitRect, limit);
    return o;
}

// Carries over the five fields that a kept layout's painting shares with a block call. The hit
// fields stay at their defaults, which is why the callers compare this with withHit false.
Outputs FromPaint(const TMarkupPaint& p) {
    Outputs o;
    o.PlainText = p.PlainText;
    o.FocusHref = p.FocusHref;
    o.BlockWidth = p.BlockWidth;
    o.BlockHeight = p.BlockHeight;
    o.AnchorCount = p.AnchorCount;
    return o;
}

// The canvas as the control sets it up for a row: its font, the caption's colours.
void SetUpCanvas(TCanvas& c, const Case& k) {
    // An empty name leaves the canvas the font it was made with; the corpus cases use that.
    if (!k.fontName.empty()) c.Font.SetName(k.fontName);
    c.Font.SetSize(k.fontSize);
    c.Font.SetColor(k.style.AsSelected ? clHighlightText : clWindowText);
    c.Brush.SetColor(k.style.AsSelected ? clHighlight : clWindow);
    c.Pen.Color = k.style.AsSelected ? clHighlight : clWindow;
}

// Has to choose the same colour as the brush in SetUpCanvas, since it fills the image that the
// caption is then painted over.
QColor Background(const Case& k) {
    const std::uint32_t rgb = ColorToRGB(k.style.AsSelected ? clHighlight : clWindow);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

// Letters, digits, '-' and '_' stay and the rest become '_': "demo caption 3 width 48 plain" gives
// "demo_caption_3_width_48_plain". The name comes by value, so the caller's string is left as it
// was.
std::string FileName(std::string name) {
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') c = '_';
    return name;
}

// What the drawing calls on the fixed canvas were; the first difference, empty when none.
std::string DrawingDifference(const FixedCanvas& now, const FixedCanvas& was) {
    // Each kind of call is compared in its own list: first the entries both canvases have, in
    // order, then the two counts. A differing entry ends the search at once, while a differing
    // count is noted and the search goes on to the next kind. With 5 texts against 6 and the first
    // five equal, the result begins "texts: 5 drawn, was 6; ". How calls of different kinds were
    // interleaved is not seen here; the pixels of the Qt canvas show that where they overlap.
    std::ostringstream os;
    auto count = [&os](const char* what, std::size_t a, std::size_t b) {
        if (a != b) os << what << ": " << a << " drawn, was " << b << "; ";
    };
    const std::size_t texts = std::min(now.texts.size(), was.texts.size());
    for (std::size_t i = 0; i < texts; ++i) {
        const auto &a = now.texts[i], &b = was.texts[i];
        // The font is compared by name, size, style and colour, the same parts the message prints,
        // so a reader of a failure can find the one that changed.
        if (a.text != b.text || !(a.rect == b.rect) || a.format != b.format || a.font.Name() != b.font.Name() ||
            a.font.Size() != b.font.Size() || a.font.Style() != b.font.Style() || a.font.Color() != b.font.Color() ||
            a.filled != b.filled || a.background != b.background || a.rotation != b.rotation) {
            os << "text " << i << ": " << Quoted(a.text) << " at " << Show(a.rect) << " format " << a.format
               << " font " << a.font.Name() << " " << a.font.Size() << " style " << a.font.Style() << " colour "
               << a.font.Color() << " background " << a.background << " turned " << a.rotation << ", was "
               << Quoted(b.text) << " at " << Show(b.rect) << " format " << b.format << " font " << b.font.Name() << " "
               << b.font.Size() << " style " << b.font.Style() << " colour " << b.font.Color() << " background "
               << b.background << " turned " << b.rotation;
            return os.str();
        }
    }
    count("texts", now.texts.size(), was.texts.size());
    for (std::size_t i = 0; i < std::min(now.rects.size(), was.rects.size()); ++i) {
        const auto &a = now.rects[i], &b = was.rects[i];
        if (!(a.rect == b.rect) || a.brush != b.brush || a.pen != b.pen) {
            os << "rectangle " << i << ": " << Show(a.rect) << " brush " << a.brush << " pen " << a.pen << ", was "
               << Show(b.rect) << " brush " << b.brush << " pen " << b.pen;
            return os.str();
        }
    }
    count("rectangles", now.rects.size(), was.rects.size());
    for (std::size_t i = 0; i < std::min(now.lines.size(), was.lines.size()); ++i) {
        const auto &a = now.lines[i], &b = was.lines[i];
        if (!(a.from == b.from) || !(a.to == b.to) || a.pen != b.pen) {
            os << "line " << i << " differs";
            return os.str();
        }
    }
    count("lines", now.lines.size(), was.lines.size());
    for (std::size_t i = 0; i < std::min(now.focusRects.size(), was.focusRects.size()); ++i)
        if (!(now.focusRects[i] == was.focusRects[i])) {
            os << "focus frame " << i << ": " << Show(now.focusRects[i]) << ", was " << Show(was.focusRects[i]);
            return os.str();
        }
    count("focus frames", now.focusRects.size(), was.focusRects.size());
    // Compares where a picture went and whether it was stretched, not which picture it was; the
    // contents are left to the pixel comparison on the Qt canvas.
    for (std::size_t i = 0; i < std::min(now.bitmaps.size(), was.bitmaps.size()); ++i)
        if (!(now.bitmaps[i].rect == was.bitmaps[i].rect) || now.bitmaps[i].stretched != was.bitmaps[i].stretched) {
            os << "picture " << i << ": " << Show(now.bitmaps[i].rect) << ", was " << Show(was.bitmaps[i].rect);
            return os.str();
        }
    count("pictures", now.bitmaps.size(), was.bitmaps.size());
    for (std::size_t i = 0; i < std::min(now.clips.size(), was.clips.size()); ++i)
        if (!(now.clips[i] == was.clips[i])) {
            os << "clip " << i << ": " << Show(now.clips[i]) << ", was " << Show(was.clips[i]);
            return os.str();
        }
    count("clips", now.clips.size(), was.clips.size());
    // Equal clip lists can still end with a different number of clips in force, so the depth at
    // the end is compared as well.
    if (now.clipDepth != was.clipDepth) os << "clips left open: " << now.clipDepth << ", was " << was.clipDepth;
    return os.str();
}

// The counts one group of inputs prints.
struct Counts {
    // captions counts the cases let in by Admit, whether or not they pass later. paints counts
    // picture comparisons and includes those of focusPaints; drawings goes up by two for each
    // style drawn on the fixed canvas.
    int captions = 0, skippedRightToLeft = 0, paints = 0, focusPaints = 0, drawings = 0;
    long long pixels = 0, hitPoints = 0, anchorHits = 0;
    std::set<int> widths;
    // Goes on counting after Fail has stopped printing, so the closing check of a test sees the
    // full number.
    int failures = 0;
};

// Compares one case after another, counting; stops reporting a case at its first difference.
class Oracle {
public:
    // Keeps the pointer, not a copy, so group must outlive the object; the tests pass string
    // literals.
    explicit Oracle(const char* group) : group_(group), start_(std::chrono::steady_clock::now()) {}
    // The summary is printed on destruction, so it also appears when a test leaves early through a
    // failed assertion, as the corpus test does when it finds no inputs.
    ~Oracle() {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_);
        std::cout << "[oracle] " << group_ << ": " << counts.captions << " captions compared at " << counts.widths.size()
                  << " widths, " << counts.skippedRightToLeft << " skipped (right-to-left text); " << counts.paints
                  << " paints (" << counts.pixels << " pixels), " << counts.focusPaints << " focused paints, "
                  << counts.drawings << " fixed-canvas drawings; " << counts.hitPoints << " hit points ("
                  << counts.anchorHits << " on an anchor); " << ms.count() << " ms" << std::endl;
    }

    // False when the caption is left out (right-to-left text).
    bool Admit(const Case& k) {
        // To be asked before a case is run: the callers skip the case on false. The count is of
        // cases, not captions, so a right-to-left demo caption adds 12, one for each of its widths
        // and looks.
        if (oracle::HasStrongRightToLeft(k.markup)) {
            ++counts.skippedRightToLeft;
            return false;
        }
        ++counts.captions;
        counts.widths.insert(k.rect.Width());
        return true;
    }

    void OnQtCanvas(const Case& k) { QtChecks(k); }
    void OnFixedCanvas(const Case& k) { FixedChecks(k); }

    Counts counts;

private:
    void Fail(const Case& k, const std::string& what, const QImage* now = nullptr, const QImage* was = nullptr) {
        // Counted before the cut-off below, so a difference past the twelfth still fails the test,
        // though it is neither printed nor saved as pictures.
        ++counts.failures;
        if (counts.failures > 12) return; // the first few say enough
        std::string saved;
        const QByteArray dir = qgetenv("CORVELA_ORACLE_DIFF_DIR");
        if (now && was && !dir.isEmpty()) {
            QDir().mkpath(QString::fromUtf8(dir));
            // The case's name is enough for a file name, without the step that failed: a case
            // stops at its first difference and so saves one pair at most.
            const QString base = QString::fromUtf8(dir) + "/" + QString::fromStdString(FileName(k.name));
            now->save(base + "-now.png", "PNG");
            was->save(base + "-was.png", "PNG");
            saved = "\n  pictures: " + (base + "-now.png").toStdString() + " and " + (base + "-was.png").toStdString();
        } else if (now && was) {
            saved = "\n  (CORVELA_ORACLE_DIFF_DIR=<folder> saves both pictures)";
        }
        ADD_FAILURE() << group_ << ": " << k.name << " differs from the renderer as it was\n  markup: " << Quoted(k.markup)
                      << "\n  rect " << Show(k.rect) << ", font " << k.fontName << " " << k.fontSize << ", wrap "
                      << k.style.WordWrap << ", selected " << k.style.AsSelected << ", hover " << k.style.HoverAnchor
                      << (k.style.HoverOnly ? " only" : "") << ", focus " << k.style.FocusAnchor << "\n  " << what
                      << saved;
    }

    QSize PictureSize(const Case& k) const {
        // A picture size given by the case wins. The corpus cases give one for every input, so
        // their far-out rectangles do not reach the additions below. Otherwise the image is the
        // rectangle's right and bottom edges plus a margin, within bounds: {3, 2, 303, 122} gives
        // 327 x 138.
        if (!k.picture.isEmpty()) return k.picture;
        return QSize(std::clamp(k.rect.Right + 24, 1, 1200), std::clamp(k.rect.Bottom + 16, 1, 900));
    }

    // Makes a new image, painter and canvas for each picture, so a font, brush or clip left behind
    // by one drawing cannot reach the next. What does pass from one painting to another is the
    // layout cache that the caller's draw function captures.
    QImage Paint(const Case& k, const std::function<void(TCanvas&)>& draw) {
        QImage image(PictureSize(k), QImage::Format_RGB32);
        // Filled before the painter starts, because a caption does not cover the whole image and
        // the untouched pixels are compared too.
        image.fill(Background(k));
        QPainter painter(&image);
        QtCanvas canvas(&painter);
        SetUpCanvas(canvas, k);
        draw(canvas);
        return image;
    }

    // False (and reported) when the pictures differ.
    bool SamePixels(const Case& k, const std::string& what, const QImage& now, const QImage& was) {
        // Counted before comparing, so a picture that differs is in the totals as well.
        ++counts.paints;
        counts.pixels += static_cast<long long>(now.width()) * now.height();
        QPoint at;
        if (!oracle::FirstDifference(now, was, at)) return true;
        char buf[96];
        // A negative x means that the images differ in size or format, so there is no pixel to
        // read and both colours print as #000000. The mask drops the alpha byte and leaves six hex
        // digits.
        std::snprintf(buf, sizeof buf, "first differing pixel (%d, %d): #%06X, was #%06X", at.x(), at.y(),
                      at.x() < 0 ? 0u : now.pixel(at) & 0xFFFFFFu, at.x() < 0 ? 0u : was.pixel(at) & 0xFFFFFFu);
        Fail(k, what + ": " + buf, &now, &was);
        return false;
    }

    // Reports through Fail itself; a caller only has to stop on false. No pictures are passed on,
    // so a difference in the outputs saves none.
    bool SameOutputs(const Case& k, const std::string& what, const Outputs& now, const Outputs& was, bool withHit) {
        const std::string d = Differences(now, was, withHit);
        if (d.empty()) return true;
        Fail(k, what + ":" + d);
        return false;
    }

    // Painted with style at rect: the renderer, then the kept layout as the control paints
    // (first time, recorded, replayed), the same pixels and outputs as the renderer as it was.
    bool PaintChecks(const Case& k, const TMarkupStyle& style, const std::string& label, TMarkupLayoutCache& cache,
                     std::uint64_t key, Outputs& was) {
        // Painted first and written to the caller's was: QtChecks takes the number of anchors to
        // focus from it, and the size of the hit grid. The three kept paintings below are held
        // against this same picture.
        QImage wasImage = Paint(k, [&](TCanvas& c) { was = WasBlock(c, k.markup, k.rect, style, 0, 0, false, false); });
        Outputs now;
        QImage nowImage = Paint(k, [&](TCanvas& c) { now = NowBlock(c, k.markup, k.rect, style, 0, 0, false, false); });
        if (!SameOutputs(k, label + "RenderMarkupBlock painting", now, was, true)) return false;
        if (!SamePixels(k, label + "RenderMarkupBlock painting", nowImage, wasImage)) return false;
        static const char* const kTimes[] = {"first", "second (recorded)", "third (replayed)"};
        // The turns run the same code; what changes is the state the cache has reached under this
        // key. That is why the cache comes from the caller and is not made anew here. In the focus
        // passes the layout has been painted before, so "first" there means the first time with
        // that focus.
        for (const char* time : kTimes) {
            TMarkupPaint out;
            QImage kept = Paint(k, [&](TCanvas& c) {
                // Get is asked anew in each turn and Used follows the painting; no reference to
                // the layout is kept from one turn to the next.
                cache.Get(key, k.markup).Paint(c, k.rect, style, out);
                cache.Used(key);
            });
            const std::string what = label + "TMarkupLayout::Paint, " + time + " time";
            // TMarkupPaint has no hit fields, so was.Hit and its companions, filled for the point
            // (0, 0), are left out.
            if (!SameOutputs(k, what, FromPaint(out), was, false)) return false;
            if (!SamePixels(k, what, kept, wasImage)) return false;
        }
        return true;
    }

    void QtChecks(const Case& k) {
        // One cache and one key serve the whole case: plain paints, the moved rectangle, the
        // measurements and the focus passes. An answer kept for one of these and wrongly given to
        // another therefore shows up as a difference. A new cache for each step would hide it.
        TMarkupLayoutCache cache;
        const std::uint64_t key = 1;
        Outputs was;
        if (!PaintChecks(k, k.style, "", cache, key, was)) return;

        // Replayed where the rectangle has moved (a row scrolled), where there is room.
        TRect moved = k.rect;
        OffsetRect(moved, 7, 5);
        // Both edges must really have grown; a rectangle whose edges did not is not compared as
        // moved.
        if (moved.Left > k.rect.Left && moved.Top > k.rect.Top) {
            Case m = k;
            m.rect = moved;
            // The image keeps the size it had at the old place. The default margins of 24 and 16
            // are wider than the shift: {3, 2, 303, 122} moves to {10, 7, 310, 127} and still lies
            // within 327 x 138. Where the case sets a tighter picture, what moves out of it is not
            // compared.
            m.picture = PictureSize(k);
            Outputs wasMoved;
            const QImage wasImage =
                Paint(m, [&](TCanvas& c) { wasMoved = WasBlock(c, m.markup, moved, m.style, 0, 0, false, false); });
            // The cache already holds this layout from the paintings at the old place, so the
            // first turn has to reuse or rebuild it for the new one, and the second repeats that
            // at the same place.
            for (int time = 1; time <= 2; ++time) {
                TMarkupPaint out;
                const QImage kept = Paint(m, [&](TCanvas& c) {
                    cache.Get(key, k.markup).Paint(c, moved, k.style, out);
                    cache.Used(key);
                });
                const std::string what = "TMarkupLayout::Paint moved by (7, 5), " + std::to_string(time) + ". time";
                if (!SameOutputs(k, what, FromPaint(out), wasMoved, false)) return;
                if (!SamePixels(k, what, kept, wasImage)) return;
            }
        }

        // Measured as the control measures a row (the second answer is the kept one).
        {
            // Made without a painter: measuring needs the fonts but draws nothing.
            QtCanvas canvas;
            SetUpCanvas(canvas, k);
            // The case's own limit comes first and no limit second, so a height kept for the
            // shorter measurement must not be handed out for the full one. For a case without a
            // limit both rounds ask the same.
            const int limits[] = {k.limit, kNoLimit};
            for (const int limit : limits) {
                const int wasHeight = oracle::MeasureMarkupHeight(canvas, k.markup, k.rect, k.style.Images,
                                                                  k.style.ScaleImages, k.style.WordWrap,
                                                                  k.style.ImageScale, limit);
                // Holds just the four settings that MeasureHeight takes and leaves the others at
                // their defaults, so the block call below is asked the same question, without
                // selection, hover or focus.
                TMarkupStyle measuring;
                measuring.Images = k.style.Images;
                measuring.ScaleImages = k.style.ScaleImages;
                measuring.WordWrap = k.style.WordWrap;
                measuring.ImageScale = k.style.ImageScale;
                // MeasureMarkupHeight returns a height and no width; the width to compare with
                // comes from this measuring block call under the same limit.
                const Outputs wasOut = WasBlock(canvas, k.markup, k.rect, measuring, 0, 0, false, true, limit);
                for (int time = 1; time <= 2; ++time) {
                    // Starts at -1 so that a width MeasureHeight did not write is not taken for a
                    // measured one.
                    int width = -1;
                    const int height = cache.Get(key, k.markup)
                                           .MeasureHeight(canvas, k.rect, k.style.Images, k.style.ScaleImages,
                                                          k.style.WordWrap, k.style.ImageScale, limit, &width);
                    if (height != wasHeight || width != wasOut.BlockWidth) {
                        Fail(k, "TMarkupLayout::MeasureHeight with limit " + std::to_string(limit) + ", " +
                                    std::to_string(time) + ". time: " + std::to_string(width) + " x " +
                                    std::to_string(height) + ", was " + std::to_string(wasOut.BlockWidth) + " x " +
                                    std::to_string(wasHeight));
                        return;
                    }
                }
            }
        }

        // Each anchor focused in turn, and one past the last (no frame).
        const int focusCount = std::min(was.AnchorCount, k.maxFocus);
        // Runs one turn past focusCount, and that last turn focuses the number after the last
        // anchor. With 10 anchors and maxFocus 8 the turns focus 0 to 7 and then 10. With no
        // anchors there is a single turn, focusing number 0, which does not exist.
        for (int f = 0; f <= focusCount; ++f) {
            // The first PaintChecks has already painted the case with its own focus.
            if (f == k.style.FocusAnchor) continue;
            TMarkupStyle focused = k.style;
            focused.FocusAnchor = f == focusCount ? was.AnchorCount : f;
            Outputs wasFocused;
            const int before = counts.paints;
            if (!PaintChecks(k, focused, "focus " + std::to_string(focused.FocusAnchor) + ": ", cache, key, wasFocused))
                return;
            // A pass that succeeds compares four pictures, one from RenderMarkupBlock and three
            // from the kept layout, so this adds 4 for each focus.
            counts.focusPaints += counts.paints - before;
        }

        // Runs last, as the grid needs the block's size and anchor count from the first painting.
        // One canvas without a painter serves the whole grid, so whatever state a call leaves in
        // it is what the next call starts from.
        HitChecks(k, was, [](const Case& c, const std::function<void(TCanvas&)>& run) {
            QtCanvas canvas;
            SetUpCanvas(canvas, c);
            run(canvas);
        });
    }

    // At every point of a grid over the block and a little around it.
    void HitChecks(const Case& k, const Outputs& painted,
                   const std::function<void(const Case&, const std::function<void(TCanvas&)>&)>& onCanvas) {
        // The caller supplies the canvas through onCanvas, which sets one up and runs this body on
        // it. The same grid thus serves both the Qt and the fixed canvas.
        onCanvas(k, [&](TCanvas& canvas) {
            // One layout answers the whole grid, so from the second point on it is asked with
            // whatever it kept from the points before.
            TMarkupLayout layout(k.markup);
            // The bounds are worked out in 64 bits, since a rectangle at the end of the int range
            // would overflow on the margins. With Left 3 and a block 100 wide, x runs from 0 to
            // 108. A negative block size counts as 0.
            const long long left = static_cast<long long>(k.rect.Left) - 3;
            const long long top = static_cast<long long>(k.rect.Top) - 3;
            const long long right = static_cast<long long>(k.rect.Left) + std::max(painted.BlockWidth, 0) + 5;
            const long long bottom = static_cast<long long>(k.rect.Top) + std::max(painted.BlockHeight, 0) + 3;
            // Points without an anchor to find are cheaper to miss: a coarser grid there.
            const long long step = std::max<long long>(1, painted.AnchorCount > 0 ? k.hitStep : k.hitStep * 3LL);
            // The case's own points come first and are tested even when there is no grid.
            std::vector<TPoint> points = k.points;
            // Zero means no grid. It has to be asked here, because step is at least 1 and would
            // turn a zero into a grid of every single pixel.
            if (k.hitStep > 0)
                for (long long y = top; y <= bottom; y += step)
                    for (long long x = left; x <= right; x += step)
                        points.push_back(TPoint{static_cast<int>(std::clamp<long long>(x, INT_MIN, INT_MAX)),
                                                static_cast<int>(std::clamp<long long>(y, INT_MIN, INT_MAX))});
            for (const TPoint& point : points) {
                const int px = point.X, py = point.Y;
                ++counts.hitPoints;
                const std::string at = "(" + std::to_string(px) + ", " + std::to_string(py) + ")";
                // The first pair of calls is a plain hit test without a limit. The pair further
                // down adds measuring and k.limit on the old side, which is what
                // TMarkupLayout::HitTest is held against. Both answers can differ for one point,
                // so was cannot stand in for wasLimited.
                const Outputs was = WasBlock(canvas, k.markup, k.rect, k.style, px, py, true, false);
                const Outputs now = NowBlock(canvas, k.markup, k.rect, k.style, px, py, true, false);
                // Goes by the old renderer's href, so a hit on an anchor with an empty href is not
                // counted. ExpectWork relies on this number to show that the grid reached anchors.
                if (!was.HitHref.empty()) ++counts.anchorHits;
                if (!SameOutputs(k, "RenderMarkupBlock hit test at " + at, now, was, true)) return;
                const Outputs wasLimited = WasBlock(canvas, k.markup, k.rect, k.style, px, py, true, true, k.limit);
                const TMarkupHit hit = layout.HitTest(canvas, k.rect, k.style, px, py, k.limit);
                if (hit.Href != wasLimited.HitHref || hit.Anchor != wasLimited.HitAnchor ||
                    !(hit.Rect == wasLimited.HitRect)) {
                    Fail(k, "TMarkupLayout::HitTest at " + at + " with limit " + std::to_string(k.limit) +
                                ": href " + Quoted(hit.Href) + " anchor " + std::to_string(hit.Anchor) + " rect " +
                                Show(hit.Rect) + ", was href " + Quoted(wasLimited.HitHref) + " anchor " +
                                std::to_string(wasLimited.HitAnchor) + " rect " + Show(wasLimited.HitRect));
                    return;
                }
            }
        });
    }

    void FixedChecks(const Case& fixedCase) {
        Case k = fixedCase;
        // Replaces the case's font on a copy, so that the three canvases start from the same name
        // and a failure message shows the font really used.
        k.fontName = "Fixed";
        // Draws one style on three new canvases, old renderer, current renderer and layout, and
        // holds the last two against the first. On a difference it has already reported through
        // Fail, and the caller just stops.
        auto draw = [&](const TMarkupStyle& style, const char* label, Outputs& was) {
            FixedCanvas wasCanvas, nowCanvas, keptCanvas;
            for (FixedCanvas* c : {&wasCanvas, &nowCanvas, &keptCanvas}) SetUpCanvas(*c, k);
            was = WasBlock(wasCanvas, k.markup, k.rect, style, 0, 0, false, false);
            const Outputs now = NowBlock(nowCanvas, k.markup, k.rect, style, 0, 0, false, false);
            // A new layout for each style, so this is a cold painting; the recorded and replayed
            // ones are checked on the Qt canvas.
            TMarkupLayout layout(k.markup);
            TMarkupPaint out;
            layout.Paint(keptCanvas, k.rect, style, out);
            // Two drawings are checked against the old one: the block call's and the layout's.
            counts.drawings += 2;
            const std::string l = std::string(label) + "fixed canvas, ";
            if (!SameOutputs(k, l + "RenderMarkupBlock painting", now, was, true)) return false;
            if (const std::string d = DrawingDifference(nowCanvas, wasCanvas); !d.empty()) {
                Fail(k, l + "RenderMarkupBlock painting: " + d);
                return false;
            }
            if (!SameOutputs(k, l + "TMarkupLayout::Paint", FromPaint(out), was, false)) return false;
            if (const std::string d = DrawingDifference(keptCanvas, wasCanvas); !d.empty()) {
                Fail(k, l + "TMarkupLayout::Paint: " + d);
                return false;
            }
            return true;
        };
        Outputs was;
        if (!draw(k.style, "", was)) return;
        // Unlike QtChecks, this stops at the last anchor and does not try the number after it.
        for (int f = 0; f < std::min(was.AnchorCount, k.maxFocus); ++f) {
            TMarkupStyle focused = k.style;
            focused.FocusAnchor = f;
            Outputs ignored;
            // The temporary string lives until the call has returned, so the pointer from c_str()
            // holds for as long as draw reads it. The outputs are dropped, since the hit grid
            // below is sized by the unfocused painting.
            if (!draw(focused, ("focus " + std::to_string(f) + ": ").c_str(), ignored)) return;
        }
        HitChecks(k, was, [](const Case& c, const std::function<void(TCanvas&)>& run) {
            FixedCanvas canvas;
            SetUpCanvas(canvas, c);
            run(canvas);
        });
    }

    const char* group_;
    std::chrono::steady_clock::time_point start_;
};

// Carries what the tests share: the picture folder, made once for the suite, the font check before
// each test and the closing check that work was done.
class OracleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { fuzz::MakePictureFolder(); } // the pictures FILE:// names
    // A fatal failure here keeps googletest from running the body of the test, so a missing font
    // gives one clear message instead of a run on substitute glyphs.
    void SetUp() override {
        // Other fonts would still compare, but not the glyphs the reference renders show.
        ASSERT_TRUE(QFontDatabase::families().contains("DejaVu Sans"))
            << "the DejaVu fonts are missing: install fonts-dejavu-core";
    }
    // Something was compared, and the grid did reach anchors: a check that runs on nothing
    // would pass whatever the renderer does.
    static void ExpectWork(const Oracle& o) {
        EXPECT_GT(o.counts.captions, 0);
        // Added together because the generated tests use one canvas each: the Qt one leaves
        // drawings at 0, the fixed one leaves paints at 0.
        EXPECT_GT(o.counts.paints + o.counts.drawings, 0);
        EXPECT_GT(o.counts.anchorHits, 0);
    }
};

// Twelve cases for each caption, three widths by four looks, and each case runs on both canvases.
TEST_F(OracleTest, DemoCaptions) {
    Oracle o("demo captions");
    int n = 0;
    for (const auto& node : corvela::testing::DemoNodes()) {
        for (const int width : {300, 120, 48}) {
            for (const Look look : kLooks) {
                Case k;
                k.markup = node.caption;
                // A row of the demo's control (16 pixels), or room for every line.
                const int height = look == Look::Plain ? 120 : 16;
                k.rect = TRect{3, 2, 3 + width, 2 + height};
                k.style = StyleOf(look);
                // The same height bounds the rectangle and the measuring, so under the looks other
                // than Plain a caption that wraps is measured against a single row of 16.
                k.limit = height;
                k.name = "demo caption " + std::to_string(n) + " width " + std::to_string(width) + " " + Name(look);
                if (!o.Admit(k)) continue;
                o.OnQtCanvas(k);
                o.OnFixedCanvas(k);
            }
        }
        // Counts captions, not cases, and goes up even when the caption was skipped. The number in
        // a message is thus the caption's place in DemoNodes, from 0.
        ++n;
    }
    ExpectWork(o);
    EXPECT_EQ(o.counts.failures, 0);
}

TEST_F(OracleTest, ReferenceRenderCaptions) {
    Oracle o("reference render captions");
    for (const auto& c : corvela::testing::kCases) {
        // The width of the reference render, half of it and a fixed narrow one: a case 300 wide is
        // laid out at 300, 150 and 70, so the same caption is broken in different places.
        for (const int width : {c.width, c.width / 2, 70}) {
            Case k;
            k.markup = c.markup;
            k.rect = TRect{0, 0, width, c.height};
            k.style.Images = Images();
            k.style.AsSelected = c.selected;
            k.style.HoverAnchor = c.hoverAnchor;
            // A positive hoverAnchor switches on both the hover-only style and its red colour;
            // otherwise the case is painted without either.
            k.style.HoverOnly = c.hoverAnchor > 0;
            k.style.HoverColor = c.hoverAnchor > 0 ? clRed : clNone;
            k.style.FocusAnchor = c.focusAnchor;
            k.style.WordWrap = c.wordWrap;
            k.limit = c.height;
            k.name = std::string("reference render ") + c.name + " width " + std::to_string(width);
            if (!o.Admit(k)) continue;
            o.OnQtCanvas(k);
            o.OnFixedCanvas(k);
        }
    }
    ExpectWork(o);
    EXPECT_EQ(o.counts.failures, 0);
}

TEST_F(OracleTest, FuzzCorpus) {
    Oracle o("render fuzz corpus");
    const std::vector<FuzzInput> inputs = FuzzCorpus();
    // Stops the test at once: with a wrong or empty folder the loop would run on nothing.
    ASSERT_FALSE(inputs.empty()) << "no inputs in " CORVELA_FUZZ_CORPUS;
    for (const FuzzInput& in : inputs) {
        const fuzz::TParams& p = in.params;
        Case k;
        k.markup = in.markup;
        k.rect = p.R;
        // An input may ask to run without an image list, so both renderers are also compared on
        // pictures they cannot look up.
        k.style.Images = p.WithImages ? Images() : nullptr;
        k.style.FocusAnchor = p.FocusAnchor;
        k.style.HoverAnchor = p.HoverAnchor;
        k.style.ShadowOffset = p.ShadowOffset;
        k.style.ScaleImages = p.ScaleImages;
        k.style.AsSelected = p.AsSelected;
        k.style.BlinkVisible = p.BlinkVisible;
        k.style.HoverOnly = p.HoverOnly;
        k.style.WordWrap = p.WordWrap;
        k.style.ImageScale = p.ImageScale;
        k.style.AnchorColor = p.AnchorColor;
        k.style.HoverBackColor = p.HoverBackColor;
        k.style.HoverColor = p.HoverColor;
        // Overrides the default "DejaVu Sans" of Case, so SetUpCanvas leaves the canvas its own
        // font.
        k.fontName = "";
        k.fontSize = p.FontSize;
        // The header can give a rectangle of zero or negative height, which is no use as a limit;
        // such an input is measured to its end.
        k.limit = p.R.Height() > 0 ? p.R.Height() : kNoLimit;
        // The image the Qt target paints into: the rectangle's visible part.
        k.picture = QSize(std::clamp(p.R.Right, 1, 640), std::clamp(p.R.Bottom, 1, 480));
        // Long and far-out inputs: a coarser grid keeps the run short.
        k.hitStep = in.markup.size() > 4096 ? 97 : in.markup.size() > 512 ? 13 : 4;
        // A rectangle far out (the extreme values of the header): its grid would be out of
        // reach, so only the input's own hit point.
        if (k.rect.Width() > 2000 || k.rect.Height() > 2000 || k.rect.Left < -1000 || k.rect.Top < -1000) k.hitStep = 0;
        // The input's own point is tested whatever the grid does, and with hitStep 0 it is the
        // sole point. For the grid, an input of 600 bytes gets a step of 13, which HitChecks
        // widens to 39 when the caption has no anchors.
        k.points.push_back(TPoint{p.HitX, p.HitY});
        k.maxFocus = in.markup.size() > 4096 ? 1 : 4;
        k.name = "fuzz corpus input " + in.file;
        if (!o.Admit(k)) continue;
        // On the Qt canvas only: the fixed canvas's sizes are not bounded for fonts of
        // SIZE="2147483647" as the fuzz target's own canvas bounds them.
        o.OnQtCanvas(k);
    }
    ExpectWork(o);
    EXPECT_EQ(o.counts.failures, 0);
}

// The captions follow from kSeed alone. A slow build makes the first 40 of the same row of 400, so
// a caption has the same number in both.
TEST_F(OracleTest, GeneratedCaptions) {
    constexpr std::uint32_t kSeed = 20240607;
    const int count = kFewer ? 40 : 400;
    Oracle o("generated captions, Qt canvas");
    CaptionMaker maker(kSeed);
    for (int n = 0; n < count; ++n) {
        const Case k = Generated(maker, n, kSeed);
        if (!o.Admit(k)) continue;
        o.OnQtCanvas(k);
    }
    std::cout << "[oracle] " << count << " captions generated with seed " << kSeed << std::endl;
    ExpectWork(o);
    // Ties the seed to the count. A right-to-left word is one piece in 189 (one in 21 times one in
    // 9), and a caption has 9.5 pieces on average, so about one caption in twenty holds one. That
    // is some two among the 40 of a slow build. After a change to the seed or the generator, those
    // 40 may hold none.
    EXPECT_GT(o.counts.skippedRightToLeft, 0) << "the generator makes some right-to-left captions, to be left out";
    EXPECT_EQ(o.counts.failures, 0);
}

TEST_F(OracleTest, GeneratedCaptionsOnFixedCanvas) {
    // A seed different from the Qt test's, so the two tests run on different captions.
    constexpr std::uint32_t kSeed = 7;
    const int count = kFewer ? 40 : 300;
    Oracle o("generated captions, fixed canvas");
    CaptionMaker maker(kSeed);
    for (int n = 0; n < count; ++n) {
        Case k = Generated(maker, n, kSeed);
        // Finer than what Generated sets (a step of 3 and 3 anchors): hits are tried at every
        // second pixel and up to 8 anchors are focused.
        k.hitStep = 2;
        k.maxFocus = 8;
        if (!o.Admit(k)) continue;
        o.OnFixedCanvas(k);
    }
    std::cout << "[oracle] " << count << " captions generated with seed " << kSeed << std::endl;
    ExpectWork(o);
    EXPECT_EQ(o.counts.failures, 0);
}

} // namespace

int main(int argc, char** argv) {
    // Has to come before the QApplication, which picks its platform when it is constructed. A
    // value already set in the environment is kept; an unset or empty one becomes offscreen, so
    // the test runs without a display.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                    : qgetenv("QT_QPA_PLATFORM"));
    // A widgets application: the system icons of SSYS: and LSYS: come from its style.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // The result becomes the exit code, so one failed check makes the program fail for whatever
    // runs it.
    return RUN_ALL_TESTS();
}
