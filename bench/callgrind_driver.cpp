// Runs one way of painting one caption under callgrind, with instrumentation on only
// around the measured iterations (start valgrind with --instr-atstart=no):
//
//   corvela_callgrind_driver list                          caption ids and lengths
//   corvela_callgrind_driver <a|b|c> <caption-id> <iterations>
//
// a = the renderer (measure, then paint), b = QTextDocument, c = QPainter::drawText.
// One warm-up operation runs uninstrumented first, so font loading and filling the glyph
// and width caches are not counted.

#include "bench/bench_support.h"

#include <QGuiApplication>

#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    using namespace corvela::bench;

    if (argc == 2 && std::string(argv[1]) == "list") {
        for (const Caption& c : Captions())
            std::printf("%s\t%zu\n", c.Id.c_str(), c.Markup.size());
        return 0;
    }
    Op op;
    const Caption* caption = argc == 4 ? FindCaption(argv[2]) : nullptr;
    const int iterations = argc == 4 ? std::atoi(argv[3]) : 0;
    if (argc != 4 || !ParseOp(argv[1], op) || !caption || iterations < 1) {
        std::fprintf(stderr, "usage: %s list | <a|b|c> <caption-id> <iterations>\n", argv[0]);
        return 2;
    }

    Scene scene(*caption);
    scene.Run(op);
    CALLGRIND_START_INSTRUMENTATION;
    for (int i = 0; i < iterations; ++i)
        scene.Run(op);
    CALLGRIND_STOP_INSTRUMENTATION;
    std::printf("%s %s %d\n", OpName(op), caption->Id.c_str(), iterations);
    return 0;
}
