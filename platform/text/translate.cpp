#include "platform/text/translate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QStandardPaths>
#include <QTranslator>

#include <dlfcn.h>

#include <memory>

namespace corvela {

// Set by the build: the install folder, the same folder relative to the installed library
// folder (so any prefix the files were moved to works), and the build tree's own.
#ifndef CORVELA_TRANSLATIONS_INSTALL_DIR
#define CORVELA_TRANSLATIONS_INSTALL_DIR ""
#endif
#ifndef CORVELA_TRANSLATIONS_FROM_LIBDIR
#define CORVELA_TRANSLATIONS_FROM_LIBDIR "../share/corvela/translations"
#endif
#ifndef CORVELA_TRANSLATIONS_BUILD_DIR
#define CORVELA_TRANSLATIONS_BUILD_DIR ""
#endif

namespace {

// The folder of the file this code was loaded from: libcorvela.so, or the program that
// linked the static libraries.
QString ModuleFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&TranslationsDirectory), &info) && info.dli_fname &&
        info.dli_fname[0] == '/')
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).canonicalPath();
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
}

// Where a translation may be, most specific first.
QStringList TranslationFolders() {
    QStringList folders;
    const QString module = ModuleFolder();
    if (!module.isEmpty()) {
        const QDir dir(module);
        // libdir/../../share (multiarch), bindir/../share (a static program), and the same
        // folder beside a shared library of a build tree.
        for (const QString& relative :
             {QStringLiteral(CORVELA_TRANSLATIONS_FROM_LIBDIR),
              QStringLiteral("../share/corvela/translations"), QStringLiteral("translations")})
            folders << QDir::cleanPath(dir.absoluteFilePath(relative));
    }
    // A program linked with the static libraries is not beside them: the install folder, Qt's,
    // the data folders (XDG_DATA_DIRS: /usr/share for the package), then this build tree's.
    folders << QStringLiteral(CORVELA_TRANSLATIONS_INSTALL_DIR)
            << QLibraryInfo::path(QLibraryInfo::TranslationsPath)
            << QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
                                         QStringLiteral("corvela/translations"),
                                         QStandardPaths::LocateDirectory)
            << QStringLiteral(CORVELA_TRANSLATIONS_BUILD_DIR);
    folders.removeAll(QString());
    folders.removeDuplicates();
    return folders;
}

} // namespace

QString TranslationsDirectory() {
    for (const QString& folder : TranslationFolders())
        if (!QDir(folder).entryList({QStringLiteral("corvela_*.qm")}, QDir::Files).isEmpty()) return folder;
    return QStringLiteral(CORVELA_TRANSLATIONS_INSTALL_DIR);
}

bool InstallTranslation(const QLocale& locale, const QString& directory) {
    auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
    QStringList folders = TranslationFolders();
    folders.prepend(directory);
    for (const QString& dir : folders) {
        if (dir.isEmpty()) continue;
        if (translator->load(locale, QStringLiteral("corvela"), QStringLiteral("_"), dir)) {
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
