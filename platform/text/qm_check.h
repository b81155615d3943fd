// The check a translation file (.qm, as lrelease writes it) passes before it is installed.
// Qt's translator trusts the lengths and offsets inside the file when it looks a message up:
// a file with a few bytes changed loads, and the program dies at the first message asked
// for. The check walks what a lookup can reach: the sections, the context table, the hash
// table and every message record, each read within its section.
#pragma once

#include <string>
#include <string_view>

namespace corvela {

// At most this many uses of each placeholder (%1 to %9) in a translation: a message with one
// placeholder repeated thousands of times would make every text built from it as many times
// as long as its value.
constexpr int kMaxPlaceholderUses = 4;

// Empty when bytes are a sound translation file, else what is wrong with it (in English, for
// a message). A file that depends on other translation files is refused: those are read
// later, unchecked.
std::string CheckTranslationFile(std::string_view bytes);

} // namespace corvela
