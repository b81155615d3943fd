// What assistive technology sees of the cells a MarkupDelegate paints, in a QTableView,
// QTreeView or QListView:
//
//   table (the view: Qt's own interface, as Qt numbers its children)
//    +- cell "Case : Desktop and Yes"       named by the caption's plain text, unless the
//        |                                  model gives Qt::AccessibleTextRole itself
//        +- combo box "Case" = "Desktop"    one per param, as TCorvela's params: role by
//        +- combo box "and" = "Yes"         class, value, rectangle as painted, actions
//
// Everything else (headers, selection, states, the view's own focus and selection events)
// is Qt's: the view's interface is Qt's, wrapped; its cells are Qt's, wrapped, with the
// name and the params added where a MarkupDelegate paints them.
//
// A view is wrapped when its interface is first asked for and a MarkupDelegate is then its
// item delegate, the delegate of one of its columns, or a child of it (made with the view as
// parent, as in `new MarkupDelegate(view)`). Internal header.
#pragma once

#include <QRect>

#include <string>
#include <vector>

class QAbstractItemView;
class QModelIndex;

namespace corvela {

class MarkupDelegate;

// What the delegate tells of an item's params, found as its keys and clicks find them.
struct MarkupDelegateAccess {
    struct Place {
        int anchor = 0; // the delegate's number of the anchor (1-based)
        std::string href;
        QRect rect;               // viewport coordinates, holding every line of it
        std::vector<QRect> lines; // each line's part, in reading order (AnchorRects)
    };
    // The caption, as the delegate reads it.
    static std::string Caption(const MarkupDelegate& delegate, const QModelIndex& index);
    // The params of the item, in caption order, where they are painted.
    static std::vector<Place> Params(const MarkupDelegate& delegate, const QAbstractItemView* view,
                                     const QModelIndex& index);
    // Opens the param at anchor as a click on it does; false when nothing opened.
    static bool Open(MarkupDelegate& delegate, QAbstractItemView* view, const QModelIndex& index, int anchor);
    // The anchor the keys are on (0: none).
    static int KeysOn(const MarkupDelegate& delegate, const QAbstractItemView* view, const QModelIndex& index);
};

class TParamActivation;

// The keys went to the param at anchor of the item: readers hear it as the focus.
void NotifyCellParamFocus(QAbstractItemView* view, const QModelIndex& index, int anchor);
// The editors of activation carry the name of the item's param at anchor, which is opening.
void NameCellParamEditors(const MarkupDelegate& delegate, const QAbstractItemView* view, const QModelIndex& index,
                          int anchor, TParamActivation& activation);

// Installs the factory of the interfaces above (once per process; the delegate's
// constructor calls it).
void InstallMarkupDelegateAccessibility();

} // namespace corvela
