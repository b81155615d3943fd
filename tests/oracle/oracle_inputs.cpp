// The oracle test's inputs (oracle_inputs.h): the looks, the fuzz corpus as the Qt target
// reads it, and the generated cases.
#include "tests/oracle/oracle_inputs.h"

#include "platform/graphics/colors.h"
#include "tests/render/reference_cases.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <memory>
#include <string_view>
#include <utility>

namespace corvela::oracle_inputs {


// The list is made on the first call and lives in a function-local static until the program ends,
// so a style may hold the raw pointer without owning it.
const TImageList* Images() {
    static const std::unique_ptr<TImageList> images = corvela::testing::MakeImages();
    return images.get();
}

const char* Name(Look l) {
    switch (l) {
    case Look::Plain: return "plain";
    case Look::Selected: return "selected";
    case Look::Hovered: return "hovered";
    case Look::NoWrap: return "nowrap";
    }
    return "?";
}

TMarkupStyle StyleOf(Look look) {
    TMarkupStyle s;
    s.Images = Images();
    s.AnchorColor = clGreen; // the demo's param colour
    switch (look) {
    case Look::Plain: break;
    case Look::Selected:
        s.AsSelected = true;
        s.AnchorColor = clHighlightText;
        break;
    case Look::Hovered:
        s.HoverOnly = true;
        s.HoverAnchor = 1;
        s.HoverColor = clRed;
        s.HoverBackColor = clYellow;
        break;
    case Look::NoWrap: s.WordWrap = false; break;
    }
    return s;
}

// Files come in name order, so the cases keep their order from run to run. The size test has to
// stand before ReadParams, which gets a bare pointer and no length. Files that cannot be opened,
// are shorter than the header or name special files are passed over without a message.
std::vector<FuzzInput> FuzzCorpus() {
    std::vector<FuzzInput> inputs;
    const QDir dir(QStringLiteral(CORVELA_FUZZ_CORPUS));
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QByteArray bytes = f.readAll();
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
        const auto size = static_cast<std::size_t>(bytes.size());
        if (size < fuzz::kHeader) continue;
        FuzzInput in;
        in.file = name.toStdString();
        in.params = fuzz::ReadParams(data, true);
        if (fuzz::NamesSpecialFiles(std::string_view(bytes.constData() + fuzz::kHeader, size - fuzz::kHeader))) continue;
        in.markup = fuzz::InputMarkup(data, size, in.params);
        if (in.markup.size() > 64 * 1024) in.markup.resize(64 * 1024); // as the Qt target cuts it
        inputs.push_back(std::move(in));
    }
    return inputs;
}

// Every choice is drawn from the maker's one generator, so a Pick added, removed or moved here
// changes this case and the captions made after it for the same seed. n and seed go into the name
// alone.
Case Generated(CaptionMaker& maker, int n, std::uint32_t seed) {
    static const int kWidths[] = {36, 80, 150, 300};
    Case k;
    k.markup = maker.Next();
    const int width = kWidths[maker.Pick(0, 3)];
    const int height = maker.Pick(0, 3) == 0 ? 16 : 120;
    k.rect = TRect{3, 2, 3 + width, 2 + height};
    k.style = StyleOf(kLooks[maker.Pick(0, 3)]);
    // One case in four turns wrapping round, whatever the look chose: a NoWrap look then wraps,
    // and the others do not.
    if (maker.Pick(0, 3) == 0) k.style.WordWrap = !k.style.WordWrap;
    if (maker.Pick(0, 4) == 0) {
        k.style.ScaleImages = true;
        k.style.ImageScale = 1.5;
    }
    if (maker.Pick(0, 4) == 0) k.style.ShadowOffset = 2;
    if (maker.Pick(0, 5) == 0) k.fontSize = 11;
    // Half the cases measure without a limit; the others stop at the rectangle's own height, 16 or
    // 120.
    k.limit = maker.Pick(0, 1) ? height : kNoLimit;
    k.hitStep = 3;
    k.maxFocus = 3;
    k.name = "generated caption " + std::to_string(n) + " (seed " + std::to_string(seed) + ") width " +
             std::to_string(width);
    return k;
}

} // namespace corvela::oracle_inputs
