// Fuzz target for the stretch shaper: the words of a stretch measured and prepared after the
// canvas was told of the stretch (ShapeAhead, which may shape several words in one layout)
// give what they give shaped alone.
//
// Input: one byte choosing the font (family, size, style), then the stretch as UTF-8 text.
// Each word is taken with the blank after it, as the renderer asks for them.
//
// Checks: every word measures the same both ways, never below zero, the same on a canvas
// that only measures, and its prepared drawing reaches the same rectangle.
#include "corvela/markup/render.h"
#include "fuzz_check.h"
#include "platform/graphics/qtcanvas.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using namespace corvela;

namespace {

constexpr const char* kFamilies[] = {"DejaVu Sans", "Noto Sans Hebrew", "Noto Sans Arabic", "Noto Nastaliq Urdu"};

struct Word {
    int width = 0, measured = 0;
    bool reachKnown = false;
    TRect reach;
};

void SetFont(QtCanvas& canvas, unsigned char choice) {
    canvas.Font.SetName(kFamilies[choice % 4]);
    canvas.Font.SetSize(8 + (choice >> 2) % 16);
    canvas.Font.SetStyle((choice & 0x40) ? fsBold : 0);
    canvas.Font.SetColor(clBlack);
}

// The words measured and prepared one by one on an emptied cache; with ahead, the canvas is
// told of the stretch first.
std::vector<Word> Measure(unsigned char choice, std::string_view stretch, bool ahead) {
    QtCanvas::SetCacheBudget(0);
    QtCanvas::SetCacheBudget(QtCanvas::kDefaultCacheBudget);
    static QImage scratch(8, 8, QImage::Format_RGB32);
    QPainter painter(&scratch);
    QtCanvas canvas(&painter), measuring;
    SetFont(canvas, choice);
    SetFont(measuring, choice);
    if (ahead) canvas.ShapeAhead(stretch);
    std::vector<Word> words;
    for (std::size_t at = 0, end; at < stretch.size(); at = end) {
        const std::size_t blank = stretch.find(' ', at);
        end = blank == std::string_view::npos ? stretch.size() : blank + 1;
        const std::string_view text = stretch.substr(at, end - at);
        Word w;
        w.width = canvas.TextWidth(text);
        w.measured = measuring.TextWidth(text);
        TRect rect{10, 10, 10 + w.width, 40};
        if (const auto prepared = canvas.PrepareText(text, rect, kMarkupDrawFormat)) w.reachKnown = prepared->Reach(w.reach);
        words.push_back(w);
    }
    return words;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_shaper";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv); // lives until the process ends
    (void)app;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > 600) return -1;
    const unsigned char choice = data[0];
    const std::string stretch(reinterpret_cast<const char*>(data) + 1, size - 1);
    // Markup holds no tag in a stretch, and the renderer cuts lines before a control character.
    for (char c : stretch)
        if (c == '<' || c == '>' || static_cast<unsigned char>(c) < 0x20) return -1;
    const std::vector<Word> alone = Measure(choice, stretch, false);
    const std::vector<Word> ahead = Measure(choice, stretch, true);
    FUZZ_CHECK(alone.size() == ahead.size());
    for (std::size_t i = 0; i < alone.size(); ++i) {
        FUZZ_CHECK(alone[i].width >= 0);
        FUZZ_CHECK(ahead[i].width == alone[i].width);
        FUZZ_CHECK(alone[i].measured == alone[i].width);
        FUZZ_CHECK(ahead[i].reachKnown == alone[i].reachKnown);
        FUZZ_CHECK(ahead[i].reach == alone[i].reach);
    }
    return 0;
}
