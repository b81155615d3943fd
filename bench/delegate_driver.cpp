// Item views under callgrind: one repaint of a 45-row viewport of a QTableView whose cells
// are captions painted by MarkupDelegate, against the same view painting the captions'
// plain text with Qt's default delegate (what a program would show without us).
//
//   corvela_delegate_driver <op> <iterations> [cold]
//
//   markup   MarkupDelegate over the captions
//   plain    QStyledItemDelegate over the stripped captions
//
// Rows have one fixed height in both, so no size hint is asked while painting. Measure:
//
//   valgrind --tool=callgrind --instr-atstart=no build/bench/corvela_delegate_driver markup 10
//   valgrind --tool=callgrind --instr-atstart=no build/bench/corvela_delegate_driver plain 10
//
// and divide the two totals ("totals:" in each callgrind.out file). One uninstrumented
// repaint runs first (warm caches); with "cold" (and 1 iteration) it does not, and the
// first repaint of captions never seen before is measured.
#include "corvela/delegate/markup_delegate.h"
#include "corvela/markup/markup_text.h"
#include "platform/graphics/qtcanvas.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QStandardItemModel>
#include <QTableView>

#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace corvela;

namespace {

constexpr int kRows = 45;
constexpr int kRowHeight = 18;

// Sentences like a program's settings: text, a bold word now and then, one or two params.
const char* const kCaptions[] = {
    R"(Case : <A href="case" class="MENU" props="Desktop,Midi tower">Desktop</A>)",
    R"(CPU : <A href="cpu" class="LIST" props="Pentium 750,Athlon">Pentium 750</A> at <A href="mhz" class="SPIN">750</A> MHz)",
    R"(<B>Keyboard</B> : <A href="keyb">Cherry</A>)",
    R"(Brand : <A href="mm" class="LIST" props="Compaq,Dell,IBM">IBM</A>)",
    R"(OS installed : <A href="os">Yes</A>, licence <A href="lic" class="EDIT">none</A>)",
    R"(Order date : <A href="date" class="DATE">17/07/2001</A>)",
    R"(Number of users : <A href="users" class="SPIN">1</A>)",
    R"(Ship by <A href="carrier" class="LIST" props="post,courier">courier</A> to <I>reception</I>)",
};

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string op = argc >= 3 ? argv[1] : "";
    const bool cold = argc == 4 && std::string(argv[3]) == "cold";
    const int iterations = argc >= 3 ? std::atoi(argv[2]) : 0;
    if ((op != "markup" && op != "plain") || iterations <= 0 || (argc == 4 && !cold) || argc > 4) {
        std::fprintf(stderr, "usage: %s markup|plain ITERATIONS [cold]\n", argv[0]);
        return 2;
    }

    QStandardItemModel model;
    constexpr int count = sizeof kCaptions / sizeof kCaptions[0];
    for (int row = 0; row < 2 * kRows; ++row) {
        const std::string caption = kCaptions[row % count];
        model.appendRow(new QStandardItem(op == "markup" ? QtCanvas::DecodeText(caption)
                                                         : QtCanvas::DecodeText(StripMarkup(caption))));
    }
    QTableView view;
    view.setModel(&model);
    if (op == "markup") view.setItemDelegate(new MarkupDelegate(&view));
    view.horizontalHeader()->hide();
    view.verticalHeader()->hide();
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.verticalHeader()->setDefaultSectionSize(kRowHeight);
    view.setColumnWidth(0, 400);
    view.resize(404, kRows * kRowHeight + 4);
    // Shown but not painted yet: the first render below is the first time the captions are laid out.
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();

    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    if (!cold) view.viewport()->render(&image);
    CALLGRIND_START_INSTRUMENTATION;
    for (int i = 0; i < iterations; ++i) view.viewport()->render(&image);
    CALLGRIND_STOP_INSTRUMENTATION;
    std::printf("%s %d rows %d\n", op.c_str(), kRows, iterations);
    return 0;
}
