// The inputs of the oracle test (test_oracle.cpp): what one case is, the looks a caption is
// painted in, the render fuzz target's seed corpus, and the seeded caption generator.
#pragma once

#include "corvela/markup/render.h"
#include "fuzz/render_input.h"
#include "platform/graphics/graphics.h"

#include <QSize>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace corvela::oracle_inputs {

inline constexpr int kNoLimit = std::numeric_limits<int>::max();

// One input: a caption, where it is laid out and how.
struct Case {
    std::string name; // where the caption came from, for the messages
    std::string markup;
    TRect rect;
    TMarkupStyle style;
    std::string fontName = "DejaVu Sans"; // empty: the canvas's own
    int fontSize = 8;
    int limit = kNoLimit; // the measuring limit of the hit tests (the control's: the row's height)
    int hitStep = 2;      // the hit grid's spacing
    QSize picture;        // the painted image; empty: the rectangle and a margin
    int maxFocus = 8;     // anchors focused in turn, at most
    std::vector<TPoint> points; // hit points besides the grid
};

// The image list of the captions' IDX: pictures, made once.
const TImageList* Images();

// The looks a caption is painted in: as the control paints it, selected, with the hovered
// anchor styled, and without word wrap.
enum class Look { Plain, Selected, Hovered, NoWrap };
inline constexpr Look kLooks[] = {Look::Plain, Look::Selected, Look::Hovered, Look::NoWrap};
const char* Name(Look l);

// The style a caption is painted in with that look.
TMarkupStyle StyleOf(Look look);

// The render fuzz target's seed corpus, read as the Qt target reads an input.
struct FuzzInput {
    std::string file;
    fuzz::TParams params;
    std::string markup;
};

std::vector<FuzzInput> FuzzCorpus();

// Generated captions: words, entities, styles, fonts, anchors (closed, open, nested in
// styles), pictures, lists, indents, paragraphs, line breaks and rules, drawn from a seeded
// generator so that a failure names a caption that can be made again.
class CaptionMaker {
public:
    explicit CaptionMaker(std::uint32_t seed) : rng_(seed) {}

    std::string Next() {
        std::string s;
        const int items = Pick(1, 18);
        int open = 0; // anchors begun and not ended
        for (int i = 0; i < items; ++i) {
            switch (Pick(0, 20)) {
            case 0: case 1: case 2: case 3: case 4: s += Word(); break;
            case 5: s += Pick(0, 1) ? "<B>" + Word() + "</B>" : "<I>" + Word() + "</I> "; break;
            case 6: s += Pick(0, 1) ? "<U>" + Word() + "</U>" : "<S>" + Word() + "</S>"; break;
            case 7: s += Pick(0, 1) ? "x<SUB>" + Word() + "</SUB>" : "y<SUP>" + Word() + "</SUP> "; break;
            case 8: s += Pick(0, 1) ? "<SH>" + Word() + "</SH>" : "<Z>" + Word() + "</Z>"; break;
            case 9: s += Font() + Word() + (Pick(0, 3) ? "</FONT> " : ""); break;
            case 10:
            case 11: {
                s += "<A href=\"" + Href() + "\">" + (Pick(0, 3) ? Word() : "<B>" + Word() + "</B>");
                if (Pick(0, 4)) s += (Pick(0, 1) ? " " + Word() : "") + "</A>";
                else ++open;
                s += Pick(0, 1) ? " " : "";
                break;
            }
            case 12: s += Pick(0, 2) ? "<BR>" : "<HR>"; break;
            case 13: s += Picture(); break;
            case 14: s += "<UL><LI>" + Word() + (Pick(0, 1) ? "<LI>" + Word() : "") + (Pick(0, 2) ? "</UL>" : ""); break;
            case 15: s += "<IN x=\"" + std::to_string(Pick(0, 120)) + "\">" + Word(); break;
            case 16: s += Paragraph() + Word() + (Pick(0, 1) ? "</P>" : ""); break;
            case 17: s += Entity(); break;
            case 18: s += Pick(0, 1) ? "<#" + Word() + "> " : "&amp;amp; "; break;
            case 19:
                // Now and then what the layout leaves out (and counts): right-to-left text.
                if (Pick(0, 8) == 0) s += Pick(0, 1) ? "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D " : "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 ";
                else s += Pick(0, 1) ? "caf\xC3\xA9 " : "</A>";
                break;
            default: s += Pick(0, 1) ? "<BODY bgcolor=\"#FFE0C0\">" : "<BL>" + Word() + "</BL>"; break;
            }
        }
        while (open-- > 0 && Pick(0, 1)) s += "</A>";
        return s;
    }

    int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

private:
    std::string Word() {
        static const char* const kWords[] = {"Brand", "CPU", "750", "a", "Keyboard", "supplies", "of", "the",
                                             "WWWWWWWW", "iii", "longer-word", "x,", "Order", "date", ":", "17/07/2001"};
        std::string w = kWords[Pick(0, 15)];
        if (Pick(0, 2)) w += ' ';
        return w;
    }
    std::string Href() {
        static const char* const kHrefs[] = {"case", "cpu", "mm", "os", "name", "", "a b"};
        return kHrefs[Pick(0, 6)];
    }
    std::string Entity() {
        static const char* const kEntities[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&LT;b&GT;", "&amp;lt;", "&nbsp;"};
        return kEntities[Pick(0, 6)];
    }
    std::string Font() {
        static const char* const kFaces[] = {"DejaVu Sans Mono", "DejaVu Serif", "DejaVu Sans"};
        static const char* const kColors[] = {"clRed", "#0000C0", "clNavy", "#00A000"};
        std::string f = "<FONT";
        if (Pick(0, 1)) f += std::string(" face=\"") + kFaces[Pick(0, 2)] + "\"";
        if (Pick(0, 1)) f += " size=\"" + std::to_string(Pick(6, 16)) + "\"";
        if (Pick(0, 1)) f += std::string(" color=\"") + kColors[Pick(0, 3)] + "\"";
        if (Pick(0, 3) == 0) f += " bgcolor=\"clYellow\"";
        return f + ">";
    }
    std::string Picture() {
        static const char* const kSources[] = {"idx:0", "idx:1", "idx:7", "res://dot", "file:///tmp/corvela-fuzz/pic.png",
                                               "file:///tmp/corvela-fuzz/pic.bmp", "file:///tmp/corvela-fuzz/junk.png"};
        static const char* const kAligns[] = {"", " align=\"top\"", " align=\"middle\""};
        std::string p = std::string("<IMG src=\"") + kSources[Pick(0, 6)] + "\"" + kAligns[Pick(0, 2)];
        if (Pick(0, 3) == 0) p += " width=\"20\" height=\"10\"";
        return p + ">";
    }
    std::string Paragraph() {
        static const char* const kParagraphs[] = {"<P align=\"center\">", "<P align=\"right\">", "<P align=\"left\">",
                                                  "<P bgcolor=\"clAqua\">", "<P align=\"center\" bgcolor=\"#E0E0FF\">"};
        return kParagraphs[Pick(0, 4)];
    }

    std::mt19937 rng_;
};

// A generated case: the caption, a width, with or without word wrap, selected or hovered.
Case Generated(CaptionMaker& maker, int n, std::uint32_t seed);

} // namespace corvela::oracle_inputs
