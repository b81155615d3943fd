// MarkupDelegate: markup captions with live params in any Qt item view, over any model.
//
//   view->setItemDelegate(new corvela::MarkupDelegate(view));
//
// Each item's text (Qt::DisplayRole, or the role set with setCaptionRole) is a caption in
// the markup TCorvela uses. The delegate paints it with the markup engine in the view's
// font and palette, sizes the item to it, and makes its anchors params: the hand cursor
// and the hovered look over one, and a click on it opens the same value menu or popup editor as TCorvela opens, at the
// param. A chosen value is written back as a whole new caption with
// setData(index, caption, Qt::EditRole) (or the caption role, when one is set), and
// paramChanged follows. A model that does not
// flag an item Qt::ItemIsEditable gets nothing opened on it.
//
// Keys, on the view's current item: Tab and Shift+Tab move a dotted focus frame from param
// to param of the item and leave it past its last (first) param, as they would leave it
// without params; Enter, Space, F2 and Alt+Down open the framed param (the first one when
// none is framed). With an undo stack set, each change is a command of it, and Ctrl+Z,
// Ctrl+Shift+Z and Ctrl+Y on the view take changes back and again.
//
// The delegate turns on mouse tracking of the views it paints in and watches their keys;
// it may serve several views at once. GUI thread only.
#pragma once

#include "corvela/corvela_export.h"

#include "corvela/control/param_request.h"

#include <QColor>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>
#include <string>

class QAbstractItemView;
class QKeyEvent;
class QUndoStack;

namespace corvela {

class TCustomImageList;
class TStringList;

class CORVELA_EXPORT MarkupDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit MarkupDelegate(QObject* parent = nullptr);
    ~MarkupDelegate() override;

    // ---- looks
    // The role that holds the caption. Captions are written with Qt::EditRole while it is
    // Qt::DisplayRole, else with the caption role itself, so a write lands where it is read.
    int captionRole() const { return captionRole_; }
    void setCaptionRole(int role);
    int writeRole() const { return captionRole_ == Qt::DisplayRole ? int(Qt::EditRole) : captionRole_; }
    // Params are painted in this colour (green by default); selected items paint them in
    // the palette's highlighted text colour, as the rest of the caption.
    QColor paramColor() const { return paramColor_; }
    void setParamColor(const QColor& color);
    // The param under the pointer is underlined, and painted in this colour when it is
    // valid (by default it is not: the param keeps its colour).
    QColor hoverColor() const { return hoverColor_; }
    void setHoverColor(const QColor& color);
    // Pictures named "idx:N" in captions come from this list (not owned; may be null).
    const TCustomImageList* images() const { return images_; }
    void setImages(const TCustomImageList* images);
    // Value lists of the menu and the list editor are sorted, without case duplicates.
    bool paramListSorted() const { return paramListSorted_; }
    void setParamListSorted(bool sorted) { paramListSorted_ = sorted; }
    // The stack users' changes go on as commands (not owned; null, the default: no undo). A
    // command leaves the stack once its row is gone, the model is reset, or the row's caption
    // is changed by anything but the delegate: undo never writes over the host's change.
    QUndoStack* undoStack() const;
    void setUndoStack(QUndoStack* stack);

    // ---- host hooks, the control's events for an item instead of a node. The index is the
    // view's (a proxy's, when the view shows a proxy model); values are in stored
    // (entity-encoded) form; an unset hook is skipped. A hook may write into the item (what
    // onParamChanging writes stays) and may delete the view or the delegate.
    using ValueHook = std::function<void(const QModelIndex& index, const std::string& href, std::string& value)>;
    using ListHook =
        std::function<void(const QModelIndex& index, const std::string& href, TStringList& values, bool& show)>;
    // First thing a click does: a value changed here is written at once.
    ValueHook onParamClick;
    // Values of the menu (onParamPopup) and of the list editor (onParamList) for params
    // whose class does not name them; set show to open it.
    ListHook onParamPopup;
    ListHook onParamList;
    // Before an editor or the menu opens: the value it starts from may be changed.
    ValueHook onParamPrepare;
    // Before a user's change is written; set allow to false to refuse it.
    std::function<void(const QModelIndex& index, const std::string& href, const std::string& oldValue,
                       const std::string& newValue, bool& allow)>
        onParamChanging;

    // ---- params of an item, by id (compared ignoring ASCII case)
    // The decoded value; empty when the caption has no such param.
    QString param(const QModelIndex& index, const QString& href) const;
    // Writes the value (plain, encoded here) into the caption through setData with
    // writeRole(). False when the param is not there or the model refused; no signal.
    bool setParam(const QModelIndex& index, const QString& href, const QString& value) const;
    // The param under a point of the view's viewport: its item and href (empty: none), and
    // its rectangle in viewport coordinates.
    QString paramAt(const QAbstractItemView* view, const QPoint& pos, QModelIndex* index = nullptr,
                    QRect* rect = nullptr) const;
    // Where the param href of the item is drawn in view, in viewport coordinates. A param
    // that wraps gives the rectangle holding all of its lines. Empty when the item has no
    // such param or is not laid out in view.
    QRect paramRect(const QAbstractItemView* view, const QModelIndex& index, const QString& href) const;
    // Opens what a click on the param href of the item opens, at the param (the first param
    // when href is empty). False when nothing could open: no such param, or the item is
    // not editable.
    bool activateParam(QAbstractItemView* view, const QModelIndex& index, const QString& href = QString());

    // ---- QStyledItemDelegate
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Captions are edited through their params only: no line editor over the markup.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;

Q_SIGNALS:
    // Values in the signals are plain text, decoded ("A&B"); the hooks above get the stored
    // form ("A&amp;B").
    //
    // Before a user's change is written, after onParamChanging: request->value is the new
    // value (read only), request->isAccepted() what the hook decided; refuse() keeps the
    // caption as it is, accept() lets the change through. Connect it directly (the default).
    void paramChanging(const QModelIndex& index, const QString& href, const QString& oldValue,
                       corvela::TParamRequest* request);
    // A value was written by the user (or by undo and redo). index names the row in the
    // source model behind any proxy (the view's own model without one), taken when the editor
    // opened: it stays valid when the new value makes a filter drop the row from the view.
    void paramChanged(const QPersistentModelIndex& index, const QString& href, const QString& oldValue,
                      const QString& newValue);
    // The pointer moved over a param (at every move).
    void paramEntered(const QModelIndex& index, const QString& href, const QString& value);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void connectNotify(const QMetaMethod& signal) override;
    void disconnectNotify(const QMetaMethod& signal) override;

private:
    // The accessibility of the cells it paints reads their params and opens them.
    friend struct MarkupDelegateAccess;
    struct Layout;
    struct Hit;
    class Site;
    class Session;
    struct Private;
    Layout LayOut(const QStyleOptionViewItem& option, const QModelIndex& index, bool forSize) const;
    // The kept layout of a hovered cell (or of the one the pointer left); null for others.
    const Layout* PaintLayout(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    Hit HitAt(const QAbstractItemView* view, const QPoint& pos) const;
    // The param href of the item (the first when empty), or its param number anchor (1-based)
    // when that is given; count receives how many anchors the item has.
    Hit ParamOf(const QAbstractItemView* view, const QModelIndex& index, const QString& href, int anchor = 0,
                  int* count = nullptr) const;
    bool KeyPress(QAbstractItemView* view, QKeyEvent* key);
    int FocusAnchor(const QAbstractItemView* view, const QModelIndex& index) const;
    void SetFocusAnchor(QAbstractItemView* view, const QModelIndex& index, int anchor);
    class ChangeCommand;
    struct UndoRow;
    std::string CaptionOf(const QModelIndex& index) const;
    std::shared_ptr<UndoRow> UndoRowOf(const QPersistentModelIndex& index);
    // Drops the commands of rows that are gone, and of rows (in [first, last] when given)
    // whose caption the host changed.
    void DropStaleCommands(const QModelIndex* first = nullptr, const QModelIndex* last = nullptr);
    void DropCommands(QUndoStack& stack, const std::function<bool(const ChangeCommand&)>& drop);
    bool Activate(QAbstractItemView* view, const Hit& hit);
    void Watch(const QWidget* widget) const;
    // rect: where the item is in the viewport, when known.
    void SetHover(QAbstractItemView* view, const QModelIndex& index, int anchor, const QRect* rect = nullptr);

    int captionRole_ = Qt::DisplayRole;
    QColor paramColor_ = QColor(0, 0x80, 0);
    QColor hoverColor_;
    const TCustomImageList* images_ = nullptr;
    bool paramListSorted_ = false;
    std::unique_ptr<Private> d_;
};

} // namespace corvela
