// What the speed programs share: the captions, their HTML and plain-text forms, and the
// three ways of painting a caption that we compare.
//
//   Captions()   the demo tree's node captions, then generated captions of growing length
//   Scene        one caption ready to paint 320 pixels wide:
//                  Renderer()      (a) the control's per-node work: measure, then paint
//                  TextDocument()  (b) the same caption as HTML in a fresh QTextDocument
//                  DrawText()      (c) the floor: the stripped text with QPainter::drawText
#pragma once

#include "corvela/markup/markup_layout.h"
#include "platform/graphics/canvas.h"
#include "platform/graphics/types.h"

#include <QFont>
#include <QImage>
#include <QString>

class QPainter;

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvela::bench {

constexpr int kBlockWidth = 320;

struct Caption {
    std::string Id; // "demo0".."demo10", "gen400", "gen20k", "gen100k"
    std::string Markup;
    bool Generated = false;
};

// Every caption the programs measure, in report order. Deterministic.
const std::vector<Caption>& Captions();
const Caption* FindCaption(std::string_view id);

// Captions in other scripts, and one in a font that joins most of its letters, measured
// cold against drawText. Family is the font the whole caption is written in (a FONT face
// around it), the one drawText is given; empty: BenchFont's.
struct ScriptCaption {
    std::string Id; // "cyrillic", "greek", "hebrew", "arabic", "vietnamese", "cjk", "nastaliq"
    std::string Markup;
    std::string Family;
};
const std::vector<ScriptCaption>& ScriptCaptions();
const ScriptCaption* FindScriptCaption(std::string_view id);
// The code points of UTF-8 text (bytes that are no part of a valid sequence count one each).
std::size_t CodePoints(std::string_view text);

// About Length characters of words, B, I, FONT COLOR and anchors, always the same for a seed.
std::string GenerateCaption(std::size_t length, unsigned seed);

// The caption as HTML a QTextDocument understands: B, I, U, FONT COLOR, A HREF and BR;
// other tags (pictures) are left out.
std::string MarkupToHtml(std::string_view markup);
// The visible text of the caption, line breaks as '\n'.
std::string MarkupToPlainText(std::string_view markup);

// The font every way paints with.
TFont BenchFont();

// The caption with every letter and digit outside its tags replaced, the same for a seed:
// the same shape (tags, word lengths, line breaks), but words and numbers never seen before.
// Letters of Cyrillic, Greek, Hebrew, Arabic (Urdu's included), Vietnamese and CJK are
// replaced by letters of their own script.
std::string ColdVariant(std::string_view markup, unsigned seed);

// What the control does for one node on a paint: place the caption in rect, then paint it,
// with the layout the control keeps for the node (a fresh one for a caption never seen).
void PaintWithRenderer(QPainter& painter, TMarkupLayout& layout, const TRect& rect, const TFont& font,
                       const TPlainBackground* under = nullptr);
// What the control does for one mouse move over a row: place the caption in row on a
// measuring canvas and return the href of the anchor under (x, y), empty for none.
std::string HitWithRenderer(TMarkupLayout& layout, const TRect& row, int x, int y, const TFont& font);
// The height a caption needs at kBlockWidth, the tallest of the three ways, plus a line.
int BlockHeightFor(const std::string& markup, const QFont& qfont);

enum class Op { Renderer, TextDocument, DrawText };
// 'a', 'b' or 'c'; false for anything else.
bool ParseOp(std::string_view text, Op& op);
const char* OpName(Op op);

class Scene {
  public:
    explicit Scene(const Caption& caption);

    void Renderer();
    void TextDocument();
    void DrawText();
    void Run(Op op);

    std::size_t Chars() const { return markup_.size(); }
    int BlockHeight() const { return rect_.Bottom; }

  private:
    std::string markup_;
    QString html_;
    QString plain_;
    TFont font_;
    QFont qfont_;
    TRect rect_;
    QImage image_;
};

} // namespace corvela::bench
