// The library's own messages (conversion errors, what an editor cannot show) go through
// Qt's translation system in the context "corvela". The English texts are the sources; the
// package installs the translations (corvela_<language>.qm) for InstallTranslation to load.
#pragma once

#include "corvela/corvela_export.h"

#include <QLocale>
#include <QString>

#include <initializer_list>
#include <string>
#include <string_view>

namespace corvela {

// Loads corvela_<language>.qm for locale's UI languages from directory, or else from the
// translations folder beside the library that is running (share/corvela/translations of its
// prefix, wherever that was moved), the configured install folder, Qt's translations folder,
// the data folders (XDG_DATA_DIRS) or the build tree's, and adds it to the application's
// translators (the application object must exist). False, adding nothing, when there is no
// translation for the locale.
CORVELA_EXPORT bool InstallTranslation(const QLocale& locale = QLocale(), const QString& directory = {});

// The first of those folders that holds a translation (the configured install folder when none does).
CORVELA_EXPORT QString TranslationsDirectory();

// The translation of source (marked QT_TRANSLATE_NOOP("corvela", ...) where it is written)
// with %1, %2, ... replaced by args. The arguments go in as bytes: a value that is no UTF-8
// reaches the message unchanged.
std::string Tr(const char* source, std::initializer_list<std::string_view> args = {});

} // namespace corvela
