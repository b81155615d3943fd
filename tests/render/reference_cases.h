// The captions of the reference renders (test_reference_renders.cpp), one per group of
// tags, with the two pictures their IDX: tags name.
#pragma once

#include "platform/graphics/graphics.h"

#include <QImage>
#include <QPainter>

#include <memory>
#include <ostream>

namespace corvela::testing {

struct RenderCase {
    const char* name;
    const char* markup;
    int width = 300;
    int height = 60;
    bool selected = false;
    int hoverAnchor = -1; // 1-based; styles only that anchor, in red
    int focusAnchor = -1; // 0-based
    bool wordWrap = true;
};

// The case's name, so that the test names ctest lists do not change from run to run (the
// default printout shows the addresses of the strings).
inline void PrintTo(const RenderCase& c, std::ostream* os) {
    *os << c.name;
}

// One caption per group of tags, so that a failing picture points at the tags it shows.
inline const RenderCase kCases[] = {
    {"styles",
     "<B>bold</B> <I>italic</I> <U>underline</U> <S>strike</S> H<SUB>2</SUB>O x<SUP>2</SUP> "
     "<SH>shadow</SH> <Z>hidden</Z>after hidden<BR>"
     "<FONT color=\"clRed\" size=\"12\">red 12 pt</FONT> "
     "<FONT face=\"DejaVu Sans Mono\" color=\"#0000C0\">mono navy</FONT> "
     "<FONT bgcolor=\"clYellow\">on yellow</FONT> plain",
     300, 60},
    {"paragraphs",
     "<P align=\"center\" bgcolor=\"clAqua\">centred on aqua</P>still centred<HR>"
     "under the rule<BR><P align=\"right\">right aligned</P><P align=\"left\">left again",
     300, 80},
    {"lists",
     "Items<UL><LI>first<LI>second<UL><LI>nested</UL><LI>level one again</UL><BR><IN x=\"80\">indent 80", 300,
     90},
    {"anchors", "Brand : <U><A href=\"mm\">IBM</A></U>, <A href=\"b\">hovered</A> and <A href=\"c\">focused</A>", 300,
     30, false, 2, 2},
    {"anchors-selected", "Brand : <U><A href=\"mm\">IBM</A></U>, <A href=\"b\">second</A> <FONT color=\"clRed\">red</FONT>",
     300, 30, true},
    {"pictures",
     "<IMG src=\"idx:0\">bottom <IMG src=\"idx:1\" align=\"middle\">middle<BR>"
     "<IMG src=\"idx:1\" align=\"top\">top <IMG src=\"idx:7\">no picture 7",
     300, 60},
    {"body", "<BODY bgcolor=\"#FFE0C0\">on the body colour<BR><FONT color=\"clNavy\">navy</FONT> <B>bold</B>", 300, 40},
    {"nowrap", "A caption far too long for its narrow rectangle ends in an ellipsis", 150, 20, false, -1, -1, false},
};

// Two pictures for IDX: a red square with a white diagonal, and a green disc on a
// transparent background (the caption's background shows around it).
inline std::unique_ptr<TImageList> MakeImages() {
    QImage square(16, 16, QImage::Format_ARGB32);
    square.fill(Qt::red);
    {
        QPainter p(&square);
        p.setPen(Qt::white);
        p.drawLine(0, 0, 15, 15);
    }
    QImage disc(16, 16, QImage::Format_ARGB32);
    disc.fill(Qt::transparent);
    {
        QPainter p(&disc);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 160, 0));
        p.drawEllipse(1, 1, 14, 14);
    }
    auto list = std::make_unique<TImageList>(16, 16);
    list->Add(TBitmap(square));
    list->Add(TBitmap(disc));
    return list;
}

} // namespace corvela::testing
