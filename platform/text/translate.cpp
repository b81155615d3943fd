/*
 * Loads the translation for a locale into the Qt application and builds message texts from it. Tr
 * asks the application at each call and gets the source text back when no translation is found.
 */
#include "platform/text/translate.h"

#include <QCoreApplication>
#include <QTranslator>

#include <memory>

namespace corvela {

#ifndef CORVELA_TRANSLATIONS_INSTALL_DIR
#define CORVELA_TRANSLATIONS_INSTALL_DIR ""
#endif

QString TranslationsDirectory() {
    return QStringLiteral(CORVELA_TRANSLATIONS_INSTALL_DIR);
}

bool InstallTranslation(const QLocale& locale, const QString& directory) {
    auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
    for (const QString& dir : {directory, TranslationsDirectory()}) {
        if (dir.isEmpty()) continue;
        if (translator->load(locale, QStringLiteral("corvela"), QStringLiteral("_"), dir)) {
            // installTranslator takes no ownership; after release the application owns the
            // translator as its parent.
            QCoreApplication::installTranslator(translator.release());
            return true;
        }
    }
    return false;
}

std::string Tr(const char* source, std::initializer_list<std::string_view> args) {
    const std::string text = QCoreApplication::translate("corvela", source).toStdString();
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        const std::size_t n = static_cast<std::size_t>(next - '1');
        // Only one digit is read, and a marker without an argument stays as written: with one
        // argument, "%2" remains. Inserted text is not scanned again, so a "%1" inside an argument
        // is kept literally.
        if (text[i] == '%' && next >= '1' && next <= '9' && n < args.size()) {
            out.append(args.begin()[n]);
            ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

} // namespace corvela
