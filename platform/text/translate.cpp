#include "platform/text/translate.h"

#include "platform/forms/application.h"
#include "platform/text/qm_check.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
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

namespace {

// A translator over bytes it holds: Qt's translator reads its messages from them for as long
// as it lives, and they are the bytes that were checked (a file changed later changes nothing).
class TCheckedTranslator : public QTranslator {
  public:
    TCheckedTranslator(QByteArray bytes, QObject* parent) : QTranslator(parent), bytes_(std::move(bytes)) {}
    bool Load(const QString& directory) {
        return load(reinterpret_cast<const uchar*>(bytes_.constData()), static_cast<int>(bytes_.size()),
                    directory);
    }

  private:
    QByteArray bytes_;
};

// Larger than any translation of the library's few messages.
constexpr qint64 kMaxTranslationBytes = 16 << 20;

enum class TLoad { Missing, Refused, Loaded };

void Refuse(const QString& path, const std::string& why) {
    ShowError("The translation " + path.toStdString() + " is not used: " + why + ".");
}

// The file of locale in dir that Qt's translator would have read, when it refused every one:
// a language's name, then shorter by a part at a time ("de_DE", "de").
QString RefusedFile(const QLocale& locale, const QString& dir) {
    for (QString name : locale.uiLanguages()) {
        name.replace(u'-', u'_');
        for (;;) {
            const QString path = dir + QStringLiteral("/corvela_") + name + QStringLiteral(".qm");
            if (QFile::exists(path)) return path;
            const qsizetype cut = name.lastIndexOf(u'_');
            if (cut <= 0) break;
            name.truncate(cut);
        }
    }
    return {};
}

// The translation of locale in dir, checked, into translator; a file that fails the check is
// reported through the error handler and not used.
TLoad LoadChecked(const QLocale& locale, const QString& dir, std::unique_ptr<QTranslator>& translator) {
    // Qt's translator finds the file for the locale's languages; its bytes are read again,
    // checked, and only then given to the translator that is installed.
    QTranslator finder;
    if (!finder.load(locale, QStringLiteral("corvela"), QStringLiteral("_"), dir)) {
        const QString refused = RefusedFile(locale, dir);
        if (refused.isEmpty()) return TLoad::Missing;
        Refuse(refused, "it is not a sound translation file");
        return TLoad::Refused;
    }
    const QString path = finder.filePath();
    QFile file(path);
    std::string why;
    QByteArray bytes;
    if (!file.open(QIODevice::ReadOnly))
        why = "it cannot be read";
    else if (file.size() > kMaxTranslationBytes)
        why = "it is too large";
    else {
        bytes = file.readAll();
        why =
            CheckTranslationFile(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    }
    auto checked = std::make_unique<TCheckedTranslator>(bytes, QCoreApplication::instance());
    if (why.empty() && !checked->Load(dir)) why = "it cannot be loaded";
    if (!why.empty()) {
        Refuse(path, why);
        return TLoad::Refused;
    }
    translator = std::move(checked);
    return TLoad::Loaded;
}

} // namespace

bool InstallTranslation(const QLocale& locale, const QString& directory) {
    std::unique_ptr<QTranslator> translator;
    QStringList folders = TranslationFolders();
    folders.prepend(directory);
    for (const QString& dir : folders) {
        if (dir.isEmpty()) continue;
        const TLoad load = LoadChecked(locale, dir, translator);
        if (load == TLoad::Refused) return false; // the English texts stay
        if (load == TLoad::Loaded) {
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
    // A translation installed without the file check (the host's own translator) may still
    // repeat a placeholder: past kMaxPlaceholderUses its uses are left out.
    int uses[9] = {};
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        const std::size_t n = static_cast<std::size_t>(next - '1');
        if (text[i] == '%' && next >= '1' && next <= '9' && n < args.size()) {
            if (++uses[n] <= kMaxPlaceholderUses) out.append(args.begin()[n]);
            ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

} // namespace corvela
