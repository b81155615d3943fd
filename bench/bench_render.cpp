// Time of painting one caption 320 pixels wide, three ways, for every demo caption and for
// generated captions of growing length:
//   a_renderer       RenderMarkup measuring, then RenderMarkupBlock painting (the control's
//                    work per node and paint)
//   b_qtextdocument  the same caption as HTML in a new QTextDocument, laid out and drawn
//   c_drawtext       QPainter::drawText of the stripped text with word wrap (the floor)
// After the run: a/b and a/c per caption, and nanoseconds per character at each length.
// With --benchmark_repetitions=N the fastest repetition counts (the machine runs at two
// speeds, and load only ever slows a run down); add --benchmark_report_aggregates_only=true
// for a shorter listing.

#include "bench/bench_support.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using corvela::bench::Caption;
using corvela::bench::Op;
using corvela::bench::Scene;

// Benchmark name ("a_renderer/demo1") -> the fastest CPU time per iteration seen for it.
std::map<std::string, double> gNanoseconds;

class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    explicit SummaryReporter(bool color) : ConsoleReporter(color ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Single runs, and the "min" statistic when only aggregates are reported.
            const bool useful = run.run_type == Run::RT_Iteration || run.aggregate_name == "min";
            if (!useful || run.error_occurred) continue;
            const double ns =
                run.GetAdjustedCPUTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
            const std::string& name = run.run_name.function_name;
            auto it = gNanoseconds.find(name);
            if (it == gNanoseconds.end() || ns < it->second) gNanoseconds[name] = ns;
        }
    }
};

const double* Time(const Caption& caption, Op op) {
    auto it = gNanoseconds.find(std::string(corvela::bench::OpName(op)) + "/" + caption.Id);
    return it == gNanoseconds.end() ? nullptr : &it->second;
}

void PrintRatio(const double* num, const double* den) {
    if (num && den && *den > 0)
        std::printf(" %9.2f", *num / *den);
    else
        std::printf(" %9s", "-");
}

void PrintValue(const double* v, double scale) {
    if (v)
        std::printf(" %12.1f", *v / scale);
    else
        std::printf(" %12s", "-");
}

void PrintSummary() {
    std::printf("\nPer caption (CPU time, microseconds per operation):\n");
    std::printf("%-8s %7s %12s %12s %12s %9s %9s\n", "caption", "chars", "a", "b", "c", "a/b", "a/c");
    for (const Caption& c : corvela::bench::Captions()) {
        const double* a = Time(c, Op::Renderer);
        const double* b = Time(c, Op::TextDocument);
        const double* d = Time(c, Op::DrawText);
        if (!a && !b && !d) continue;
        std::printf("%-8s %7zu", c.Id.c_str(), c.Markup.size());
        PrintValue(a, 1000.0);
        PrintValue(b, 1000.0);
        PrintValue(d, 1000.0);
        PrintRatio(a, b);
        PrintRatio(a, d);
        std::printf("\n");
    }

    const double* a20k = nullptr;
    const double* a100k = nullptr;
    bool header = false;
    for (const Caption& c : corvela::bench::Captions()) {
        if (!c.Generated) continue;
        const double* a = Time(c, Op::Renderer);
        const double* b = Time(c, Op::TextDocument);
        const double* d = Time(c, Op::DrawText);
        if (!a && !b && !d) continue;
        if (!header) {
            std::printf("\nPer character (nanoseconds per character of markup):\n");
            std::printf("%-8s %7s %12s %12s %12s\n", "caption", "chars", "a", "b", "c");
            header = true;
        }
        const double n = static_cast<double>(c.Markup.size());
        std::printf("%-8s %7zu", c.Id.c_str(), c.Markup.size());
        PrintValue(a, n);
        PrintValue(b, n);
        PrintValue(d, n);
        std::printf("\n");
        if (c.Id == "gen20k") a20k = a;
        if (c.Id == "gen100k") a100k = a;
    }
    if (a20k && a100k) {
        const double per20k =
            *a20k / static_cast<double>(corvela::bench::FindCaption("gen20k")->Markup.size());
        const double per100k =
            *a100k / static_cast<double>(corvela::bench::FindCaption("gen100k")->Markup.size());
        std::printf("a per character, 100k / 20k: %.2f\n", per100k / per20k);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    // A custom display reporter does not see --benchmark_color: colour only on a terminal
    // and only when not turned off.
    bool color = isatty(STDOUT_FILENO) != 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--benchmark_color=false" || arg == "--benchmark_color=no") color = false;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    std::vector<std::unique_ptr<Scene>> scenes;
    for (const Caption& caption : corvela::bench::Captions()) {
        Scene* scene = scenes.emplace_back(std::make_unique<Scene>(caption)).get();
        for (Op op : {Op::Renderer, Op::TextDocument, Op::DrawText}) {
            const std::string name = std::string(corvela::bench::OpName(op)) + "/" + caption.Id;
            benchmark::RegisterBenchmark(
                name.c_str(),
                [scene, op](benchmark::State& state) {
                    for (auto _ : state)
                        scene->Run(op);
                    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(scene->Chars()));
                    state.counters["chars"] = static_cast<double>(scene->Chars());
                })
                ->Unit(benchmark::kMicrosecond)
                ->ComputeStatistics("min", [](const std::vector<double>& v) {
                    return *std::min_element(v.begin(), v.end());
                });
        }
    }

    SummaryReporter reporter(color);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    PrintSummary();
    return 0;
}
