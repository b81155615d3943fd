/*
 * Describes the open editors as lines of text for a test to read, and can save a picture of one of
 * them. Each widget is sorted by its type, which decides the record written and whose coordinates
 * its rectangles are mapped from.
 */
#include "demo/editor_state.h"

#include "corvela/editors/popup_editors.h"

#include <QMenu>
#include <QPixmap>
#include <QSaveFile>

namespace corvela {

// Only the corner is mapped; the size passes through. With w's origin at 100,50 on the screen, a
// local rectangle at 5,10 sized 80 by 20 gives "105 60 80 20".
QString StateRect(const QWidget* w, const QRect& local) {
    const QPoint at = w->mapToGlobal(local.topLeft());
    return QStringLiteral("%1 %2 %3 %4").arg(at.x()).arg(at.y()).arg(local.width()).arg(local.height());
}

QString EditorRecords(const std::vector<QWidget*>& editors, const QString& picture) {
    QString out;
    const QWidget* shown = nullptr;
    for (QWidget* w : editors) {
        // Callers may pass null for an editor that does not exist.
        if (!w || !w->isVisible()) continue;
        if (!shown) shown = w;
        if (auto* list = qobject_cast<QListWidget*>(w)) {
            out += QStringLiteral("list %1 %2\n").arg(StateRect(list, list->rect())).arg(list->currentRow());
            for (int i = 0; i < list->count(); ++i) {
                const QRect r = list->visualItemRect(list->item(i));
                // Item rectangles are relative to the viewport, not the list. A partly scrolled
                // row still counts, and rows keep their real index, so the first item line need
                // not be 0.
                if (r.intersects(list->viewport()->rect()))
                    out += QStringLiteral("item %1 %2 %3\n")
                               .arg(i)
                               .arg(StateRect(list->viewport(), r))
                               .arg(list->item(i)->text());
            }
        } else if (auto* menu = qobject_cast<QMenu*>(w)) {
            out += QStringLiteral("menu %1\n").arg(StateRect(menu, menu->rect()));
            const QList<QAction*> actions = menu->actions();
            for (int i = 0; i < actions.size(); ++i)
                out += QStringLiteral("action %1 %2 %3\n")
                           .arg(i)
                           .arg(StateRect(menu, menu->actionGeometry(actions[i])))
                           .arg(actions[i]->text());
        } else {
            const char* kind = dynamic_cast<TPopupDatePicker*>(w) ? "date"
                               : dynamic_cast<TPopupSpinEdit*>(w) ? "spin"
                               : dynamic_cast<TPopupEdit*>(w)     ? "edit"
                                                                  : nullptr;
            if (!kind) continue;
            // The second cast relies on the kind check above: what is not a TPopupEdit here is a
            // date or spin editor.
            const QString text = dynamic_cast<TPopupEdit*>(w) ? static_cast<TPopupEdit*>(w)->text()
                                                              : static_cast<QAbstractSpinBox*>(w)->text();
            out += QStringLiteral("%1 %2 %3\n").arg(QLatin1String(kind), StateRect(w, w->rect()), text);
        }
    }
    if (shown && !picture.isEmpty()) {
        // Whole or not at all: a test reads it while it is rewritten.
        QSaveFile f(picture);
        // If painting or saving fails, commit is not reached and an earlier picture stays as it
        // was; the records are returned regardless.
        if (f.open(QIODevice::WriteOnly) && const_cast<QWidget*>(shown)->grab().save(&f, "PNG")) f.commit();
    }
    return out;
}

} // namespace corvela
