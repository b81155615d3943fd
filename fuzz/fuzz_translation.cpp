// Fuzz target for the translation file check: a file it lets through is one Qt's translator
// reads every message of without reading outside it.
//
// Input: the bytes of a .qm file. When the check accepts them, a translator is loaded from an
// exact copy (so that AddressSanitizer sees any read past them) and asked for the library's
// messages, with and without a count, and for a source text taken from the input.
#include "fuzz_check.h"
#include "platform/text/qm_check.h"

#include <QString>
#include <QTranslator>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

using namespace corvela;

namespace {

constexpr const char* kSources[] = {"%1 is not a valid integer value", "%1 is not a valid date",
                                    "'%1' is outside the dates the date editor can show (%2 to %3)",
                                    "Change %1 to %2"};

// Placeholders in a translation as the check counts them.
bool PlaceholdersBounded(const QString& text) {
    int uses[10] = {};
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        const QChar next = text[i + 1];
        if (text[i] == u'%' && next >= u'1' && next <= u'9' &&
            ++uses[next.unicode() - u'0'] > kMaxPlaceholderUses)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (!CheckTranslationFile(bytes).empty()) return 0;
    const auto copy = std::make_unique<uchar[]>(size);
    std::copy(data, data + size, copy.get());
    QTranslator translator;
    // Qt's own reading of the sections may still refuse what the check let through; that is harmless.
    if (!translator.load(copy.get(), static_cast<int>(size))) return 0;
    const std::string probe(bytes.substr(size / 2, 24));
    for (const char* context : {"corvela", "other"}) {
        for (const char* source : kSources) {
            for (int n : {-1, 0, 1, 2, 11, 101, 1001}) {
                const QString text = translator.translate(context, source, nullptr, n);
                FUZZ_CHECK(static_cast<std::size_t>(text.size()) * 2 <= size);
                FUZZ_CHECK(PlaceholdersBounded(text));
            }
        }
        translator.translate(context, probe.c_str(), nullptr, 3);
        translator.translate(context, probe.c_str(), probe.c_str());
    }
    return 0;
}
