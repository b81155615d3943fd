// Per-caption costs under callgrind, every measure of one caption in one process. Each
// measure runs with instrumentation on and is dumped on its own (CALLGRIND_DUMP_STATS_AT),
// so start valgrind with --instr-atstart=no; callgrind.sh reads the dumps.
//
//   corvela_callgrind_driver list                       caption ids and lengths
//   corvela_callgrind_driver caption <id> <iterations>  the measures below for one caption
//   corvela_callgrind_driver hit <id> <iterations>      only the hit tests (for gen1k, gen1m)
//   corvela_callgrind_driver script <id> <iterations>   cold.corvela and cold.drawtext of a
//                                                       caption in another script or font
//
// Measures, each dumped as "<id>/<measure>" with the iteration count in the dump name:
//   warm.corvela    the same caption again, as the control paints it: from its kept layout,
//                   over a row it filled with one colour, so from the drawing's picture
//   warm.corvela.alt  the same over alternating backgrounds: the row's colour changes from one
//                   paint to the next (hover, selection); a picture is kept for each
//   warm.runs       the same over a background not known to be one colour (as the delegate
//                   paints): the kept painting's runs drawn
//   warm.static     a prepared QStaticText of the plain text, only drawn (the glyph-blit floor)
//   warm.static.rich      a prepared QStaticText of the caption as rich text (colours,
//                   underlines and bold as HTML), only drawn
//   warm.static.rich.alt  the same over alternating backgrounds
//   warm.image      the caption rendered once (by a laid-out QTextDocument) into a transparent
//                   ARGB32_Premultiplied QImage as large as the text, then only drawImage: the
//                   pixel cache a Qt program would keep
//   warm.image.alt  the same over alternating backgrounds
//   warm.document   a QTextDocument laid out once, only drawn
//   cold.corvela    the renderer on a stream of captions never seen (fresh words and numbers)
//   cold.drawtext   QPainter::drawText of each such caption's plain text
//   cold.document   a QTextDocument built fresh for each such caption
//   hit.corvela     one hit test as the control does it on a mouse move over the row
//   hit.anchorat    QTextDocument::documentLayout()->anchorAt on a laid-out document
// Every warm way fills the row's background first, as a repaint does; the ".alt" ones fill it
// white and light blue by turns. Every cold stream uses its own seeds, so no way profits from another's caches; one
// uninstrumented run of each warm measure comes first (more for the control's, which keeps
// a caption's painting when it is painted a second time, joins a line's words when the runs
// are first drawn, and makes a picture when one is asked for again), and of each cold way on a warm-up
// stream of its own (glyph images are rendered once per process, and not by whichever way
// happens to run first).

#include "bench/bench_support.h"

#include "platform/graphics/qtcanvas.h"

#include <QAbstractTextDocumentLayout>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QStaticText>
#include <QTextDocument>

#include <valgrind/callgrind.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace corvela;
using namespace corvela::bench;

namespace {

// The hit-test-only captions: about 1 KB and 1 MB of generated markup.
const std::vector<Caption>& HitCaptions() {
    static const std::vector<Caption> captions = {
        {"gen1k", GenerateCaption(1000, 1000), true},
        {"gen1m", GenerateCaption(1000000, 1000001), true},
    };
    return captions;
}

const Caption* Find(std::string_view id) {
    if (const Caption* c = FindCaption(id)) return c;
    for (const Caption& c : HitCaptions())
        if (c.Id == id) return &c;
    return nullptr;
}

void Measure(const std::string& id, const char* measure, int iterations,
             const std::function<void(int)>& run) {
    CALLGRIND_START_INSTRUMENTATION;
    for (int i = 0; i < iterations; ++i)
        run(i);
    CALLGRIND_STOP_INSTRUMENTATION;
    const std::string name = id + "/" + measure + "/" + std::to_string(iterations);
    CALLGRIND_DUMP_STATS_AT(name.c_str());
}

std::unique_ptr<QTextDocument> LaidOutDocument(const std::string& markup, const QFont& font) {
    auto doc = std::make_unique<QTextDocument>();
    doc->setDefaultFont(font);
    doc->setHtml(QString::fromUtf8(MarkupToHtml(markup)));
    doc->setTextWidth(kBlockWidth);
    (void)doc->size(); // lays it out
    return doc;
}

// The first point along the middle of the first lines where hit(x, y) finds an anchor;
// (1, middle of the first line) when there is none.
template <class Hit> QPoint FindAnchorPoint(int lineHeight, Hit hit) {
    for (int y = lineHeight / 2; y < 8 * lineHeight; y += lineHeight)
        for (int x = 1; x < kBlockWidth; x += 2)
            if (hit(x, y)) return {x, y};
    return {1, lineHeight / 2};
}

void RunHits(const Caption& caption, int iterations) {
    const TFont font = BenchFont();
    const QFont qfont = QtCanvas::ToQFont(font);
    const int lineHeight = QFontMetrics(qfont).height();
    // A row as tall as the control's, wide as the block: the caption wraps inside it.
    const TRect row = Rect(0, 0, kBlockWidth, lineHeight + 5);
    const std::string& markup = caption.Markup;
    // The row's kept layout, as the control has it after the first mouse move.
    TMarkupLayout kept(markup);
    const QPoint at = FindAnchorPoint(
        row.Bottom, [&](int x, int y) { return !HitWithRenderer(kept, row, x, y, font).empty(); });
    std::string href;
    Measure(caption.Id, "hit.corvela", iterations,
            [&](int) { href = HitWithRenderer(kept, row, at.x(), at.y(), font); });
    std::fprintf(stderr, "%s hit.corvela at %d,%d: '%s'\n", caption.Id.c_str(), at.x(), at.y(), href.c_str());

    const auto doc = LaidOutDocument(markup, qfont);
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    const QPoint docAt =
        FindAnchorPoint(lineHeight, [&](int x, int y) { return !layout->anchorAt(QPointF(x, y)).isEmpty(); });
    QString anchor;
    Measure(caption.Id, "hit.anchorat", iterations, [&](int) { anchor = layout->anchorAt(QPointF(docAt)); });
    std::fprintf(stderr, "%s hit.anchorat at %d,%d: '%s'\n", caption.Id.c_str(), docAt.x(), docAt.y(),
                 anchor.toUtf8().constData());
}

// The row's background of paint i over alternating backgrounds.
QColor Alternating(int i) { return i % 2 ? QColor(0xe8, 0xf0, 0xfe) : QColor(Qt::white); }

// The cold measures of a caption: cold.corvela and cold.drawtext, and cold.document with
// withDocument; qfont is what drawText and the document are given, font the renderer's.
void RunCold(const std::string& id, const std::string& markup, const TFont& font, const QFont& qfont,
             int iterations, bool withDocument, QImage& image, const TRect& rect) {
    const int height = rect.Bottom;
    // Cold: a stream per way, made before measuring. Each way first runs unmeasured on a
    // stream of its own, so the glyph images Qt renders once per process are there for all
    // three alike; the measured streams still bring only captions never seen.
    auto variants = [&](unsigned stream) {
        std::vector<std::string> list;
        for (int i = 0; i < iterations; ++i)
            list.push_back(ColdVariant(markup, stream * 100000u + static_cast<unsigned>(i)));
        return list;
    };
    auto cold = [&](const char* measure, unsigned stream, auto prepare, auto run) {
        const auto warmUp = prepare(variants(stream + 10));
        for (int i = 0; i < iterations; ++i)
            run(warmUp[i]);
        const auto list = prepare(variants(stream));
        Measure(id, measure, iterations, [&](int i) { run(list[i]); });
    };
    const auto markupAsIs = [](std::vector<std::string> list) { return list; };
    // Each caption as the way takes it, made before measuring.
    const auto as = [](QString (*convert)(const std::string&)) {
        return [convert](const std::vector<std::string>& list) {
            std::vector<QString> out;
            for (const std::string& v : list)
                out.push_back(convert(v));
            return out;
        };
    };
    cold("cold.corvela", 1, markupAsIs, [&](const std::string& v) {
        QPainter painter(&image);
        TMarkupLayout layout(v); // a caption never seen has no layout yet
        PaintWithRenderer(painter, layout, rect, font);
    });
    cold("cold.drawtext", 2,
         as([](const std::string& v) { return QtCanvas::DecodeText(MarkupToPlainText(v)); }),
         [&](const QString& text) {
             QPainter painter(&image);
             painter.setFont(qfont);
             painter.drawText(QRect(0, 0, kBlockWidth, height), Qt::TextWordWrap, text);
         });
    if (!withDocument) return;
    cold("cold.document", 3, as([](const std::string& v) { return QString::fromUtf8(MarkupToHtml(v)); }),
         [&](const QString& html) {
             QTextDocument doc;
             doc.setDefaultFont(qfont);
             doc.setHtml(html);
             doc.setTextWidth(kBlockWidth);
             QPainter painter(&image);
             doc.drawContents(&painter);
         });
}

void RunCaption(const Caption& caption, int iterations) {
    const TFont font = BenchFont();
    const QFont qfont = QtCanvas::ToQFont(font);
    const std::string& markup = caption.Markup;
    const int height = BlockHeightFor(markup, qfont) * 5 / 4; // room for the cold variants too
    const TRect rect = Rect(0, 0, kBlockWidth, height);
    QImage image(kBlockWidth, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    // A warm paint is a repaint: the row's background, then the caption, alike for every way.
    const QRect row(0, 0, kBlockWidth, height);
    // Each warm way is measured on one background, then (where named) on alternating ones.
    auto warm = [&](const char* measure, const char* alternating, auto draw) {
        auto one = [&](int) { draw(QColor(Qt::white)); };
        auto turns = [&](int i) { draw(Alternating(i)); };
        one(0);
        Measure(caption.Id, measure, iterations, one);
        if (!alternating) return;
        for (int i = 0; i < 4; ++i) turns(i); // each colour's picture is made when it is asked for again
        Measure(caption.Id, alternating, iterations, turns);
    };

    // Warm: the node's kept layout, as it is once the row has been painted three times (the
    // first paint is the renderer's own, the second keeps the drawing, the third joins the
    // words of a line into one run), as QStaticText is prepared and the document laid out
    // before they are measured.
    {
        // As the control paints a row it filled with one colour: from the drawing's picture
        // (one per background colour, so alternating rows keep two).
        TMarkupLayout layout(markup);
        auto paint = [&](const QColor& background) {
            QPainter painter(&image);
            painter.fillRect(row, background);
            const TPlainBackground under{RGB(background.red(), background.green(), background.blue()), rect};
            PaintWithRenderer(painter, layout, rect, font, &under);
        };
        // With warm's own first paint, four: the renderer's, kept, drawn from its runs, pictured.
        for (int i = 0; i < 3; ++i) paint(Qt::white);
        warm("warm.corvela", "warm.corvela.alt", paint);
    }
    {
        // Over a background not known to be one colour (as the delegate paints): the kept
        // painting's runs drawn every time.
        TMarkupLayout layout(markup);
        auto paint = [&](const QColor& background) {
            QPainter painter(&image);
            painter.fillRect(row, background);
            PaintWithRenderer(painter, layout, rect, font);
        };
        for (int i = 0; i < 3; ++i) paint(Qt::white); // kept, then the words of a line joined
        warm("warm.runs", nullptr, paint);
    }
    {
        QStaticText text(QtCanvas::DecodeText(MarkupToPlainText(markup)));
        text.setTextFormat(Qt::PlainText);
        text.setTextWidth(kBlockWidth);
        text.prepare(QTransform(), qfont);
        warm("warm.static", nullptr, [&](const QColor& background) {
            QPainter painter(&image);
            painter.fillRect(row, background);
            painter.setFont(qfont);
            painter.drawStaticText(0, 0, text);
        });
    }
    {
        QStaticText text(QString::fromUtf8(MarkupToHtml(markup)));
        text.setTextFormat(Qt::RichText);
        text.setTextWidth(kBlockWidth);
        text.prepare(QTransform(), qfont);
        warm("warm.static.rich", "warm.static.rich.alt", [&](const QColor& background) {
            QPainter painter(&image);
            painter.fillRect(row, background);
            painter.setFont(qfont);
            painter.drawStaticText(0, 0, text);
        });
    }
    const auto doc = LaidOutDocument(markup, qfont);
    {
        // The pixel cache: only as large as the text reaches (these captions run left to
        // right from the left edge), drawn into by the document once.
        const QSizeF size = doc->size();
        const int cachedWidth = std::min(kBlockWidth, static_cast<int>(std::ceil(doc->idealWidth())) + 1);
        QImage cached(std::max(1, cachedWidth), std::max(1, static_cast<int>(std::ceil(size.height()))),
                      QImage::Format_ARGB32_Premultiplied);
        cached.fill(Qt::transparent);
        {
            QPainter painter(&cached);
            doc->drawContents(&painter);
        }
        warm("warm.image", "warm.image.alt", [&](const QColor& background) {
            QPainter painter(&image);
            painter.fillRect(row, background);
            painter.drawImage(0, 0, cached);
        });
        std::fprintf(stderr, "%s warm.image: %dx%d pixels kept\n", caption.Id.c_str(), cached.width(),
                     cached.height());
    }
    warm("warm.document", nullptr, [&](const QColor& background) {
        QPainter painter(&image);
        painter.fillRect(row, background);
        doc->drawContents(&painter);
    });

    RunCold(caption.Id, markup, font, qfont, iterations, true, image, rect);
    RunHits(caption, iterations);
}

// A caption in another script or font: cold only, against drawText in the caption's font.
void RunScript(const ScriptCaption& caption, int iterations) {
    const TFont font = BenchFont();
    TFont family = font;
    if (!caption.Family.empty()) family.SetName(caption.Family);
    const QFont qfont = QtCanvas::ToQFont(family);
    std::fprintf(stderr, "%s: drawText in '%s' (asked for '%s')\n", caption.Id.c_str(),
                 QFontInfo(qfont).family().toUtf8().constData(), qfont.family().toUtf8().constData());
    const int height = BlockHeightFor(caption.Markup, qfont) * 5 / 4;
    const TRect rect = Rect(0, 0, kBlockWidth, height);
    QImage image(kBlockWidth, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    RunCold(caption.Id, caption.Markup, font, qfont, iterations, false, image, rect);
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    if (argc == 2 && std::string(argv[1]) == "list") { // kind, id, characters (code points), font
        for (const Caption& c : Captions())
            std::printf("caption\t%s\t%zu\n", c.Id.c_str(), CodePoints(c.Markup));
        for (const Caption& c : HitCaptions())
            std::printf("hit\t%s\t%zu\n", c.Id.c_str(), CodePoints(c.Markup));
        for (const ScriptCaption& c : ScriptCaptions())
            std::printf("script\t%s\t%zu\t%s\n", c.Id.c_str(), CodePoints(c.Markup),
                        c.Family.empty() ? BenchFont().Name().c_str() : c.Family.c_str());
        return 0;
    }
    const std::string what = argc == 4 ? argv[1] : "";
    const int iterations = argc == 4 ? std::atoi(argv[3]) : 0;
    if (what == "script") {
        const ScriptCaption* script = FindScriptCaption(argv[2]);
        if (script && iterations >= 1) {
            RunScript(*script, iterations);
            return 0;
        }
    }
    const Caption* caption = argc == 4 ? Find(argv[2]) : nullptr;
    if ((what != "caption" && what != "hit") || !caption || iterations < 1) {
        std::fprintf(stderr,
                     "usage: %s list | caption <id> <iterations> | hit <id> <iterations> | script <id> <iterations>\n",
                     argv[0]);
        return 2;
    }
    if (what == "caption")
        RunCaption(*caption, iterations);
    else
        RunHits(*caption, iterations);
    return 0;
}
