// The desktop's file icons: the icon of a file or folder, of a file type, or a standard
// icon by index.
//
// An icon is looked up, in this order, in the icon theme the desktop configured for Qt,
// in the icon themes installed on the machine (the XDG icon folders), in the application
// style's standard icons (only when a QApplication runs), and finally in a set of icons
// drawn here, so that something recognisable shows even on a bare machine. Lookups are
// slow, so the finished images are kept in a small bounded cache.
//
// Every image returned is exactly size x size pixels, with a transparent background.
#pragma once

#include "platform/graphics/graphics.h"

#include <string_view>

namespace corvela {

// The standard icons an index picks, in index order.
enum class TShellIcon {
    File,         // 0: a file of no known type
    Document,     // 1: a text document
    Executable,   // 2: a program
    Folder,       // 3
    OpenFolder,   // 4
    Removable,    // 5: a removable drive
    HardDisk,     // 6
    Optical,      // 7: an optical drive
    NetworkDrive, // 8
    Computer,     // 9
    Trash,        // 10
    Desktop,      // 11
};
constexpr int ShellIconCount = 12;

// The icon size of the small and the large icon set.
constexpr int SmallShellIconSize = 16;
constexpr int LargeShellIconSize = 32;
inline int ShellIconSize(bool large) {
    return large ? LargeShellIconSize : SmallShellIconSize;
}

// The standard icon of that index; false (and an empty bitmap) when the index is outside
// the table or size is not positive.
bool ShellIndexIcon(int index, int size, TBitmap& out);
// The icon of an existing file or folder (its type read from its contents and name).
bool ShellFileIcon(std::string_view path, int size, TBitmap& out);
// The icon of the file type a name's extension implies; the file need not exist.
bool ShellFileTypeIcon(std::string_view name, int size, TBitmap& out);

// The drawn icon of the last lookup step, whatever themes are installed; false when the
// index is outside the table.
bool BuiltInShellIcon(int index, int size, TBitmap& out);

// Forgets the cached icons (after the icon theme changed).
void ClearShellIconCache();

} // namespace corvela
