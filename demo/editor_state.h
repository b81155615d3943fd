// What a test that drives a window with real input sees of its param editors (the demo's
// state report, and the delegate table of tests/e2e): one record a line, rectangles in
// screen coordinates as Qt maps them.
//
//   list <x> <y> <w> <h> <current row>          the value list, while it is open
//   item <row> <x> <y> <w> <h> <text>           its items that are in view
//   menu <x> <y> <w> <h>                        the value menu, while it is open
//   action <row> <x> <y> <w> <h> <text>         its items
//   date|spin|edit <x> <y> <w> <h> <text>       that editor, while it is open
#pragma once

#include <QRect>
#include <QString>

#include <vector>

class QWidget;

namespace corvela {

// "x y w h" of a rectangle of w's own coordinates, on the screen.
QString StateRect(const QWidget* w, const QRect& local);

// The records of those of editors that are open. With picture set, the first open one's
// own painting is saved there (PNG), to be found again in a screenshot.
QString EditorRecords(const std::vector<QWidget*>& editors, const QString& picture = QString());

} // namespace corvela
