// Accessibility of the cells a MarkupDelegate paints.
//
//   1. The interfaces: view, cell, param
//   2. The factory
//
// Which params a cell has, where, and how to open one, the delegate tells
// (MarkupDelegateAccess, in markup_delegate.cpp).
//
// Qt's interfaces of its item views are not public, and they would name a cell by its raw
// markup and give it no children. So the view's interface is Qt's own wrapped in ours: the
// factory asks Qt for the view's interface (once, with itself out of the way), and hands
// out a wrapper that passes every question on and wraps each cell Qt gives back. Qt's child
// numbers, headers, selection and the view's focus and selection events (sent by child
// number, answered through the wrapper) are thus Qt's exactly; a wrapped cell adds the
// plain-text name and the params where a MarkupDelegate paints it.
//
// A wrapped cell lives as long as the Qt cell it wraps (Qt drops its cells when the model
// changes), a param as long as its cell. What a cell reads is kept until its caption, its
// delegate or its rectangle changes.
#include "corvela/delegate/markup_delegate_accessible.h"

#include "corvela/control/corvela.h"
#include "corvela/control/corvela_accessible.h"
#include "corvela/control/param_accessible.h"
#include "corvela/delegate/markup_delegate.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QHash>
#include <QListView>
#include <QPointer>
#include <QSet>
#include <QTableView>
#include <QTreeView>

#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <string>
#include <vector>

namespace corvela {

namespace {

// ---------------------------------------------------------------------------------------
// 1. The interfaces
// ---------------------------------------------------------------------------------------

bool IsCellRole(QAccessible::Role role) {
    return role == QAccessible::Cell || role == QAccessible::TreeItem || role == QAccessible::ListItem;
}

class ViewAccessible;

class CellAccessible final : public QAccessibleInterface {
  public:
    CellAccessible(ViewAccessible* table, QAccessible::Id inner, const QModelIndex& index)
        : table_(table), inner_(inner), index_(index) {}
    ~CellAccessible() override {
        for (const auto& [anchor, id] : params_)
            QAccessible::deleteAccessibleInterface(id);
    }
    // Qt's cell, while Qt keeps it.
    QAccessibleInterface* Inner() const { return QAccessible::accessibleInterface(inner_); }
    // Another of Qt's cells for the same item, when Qt has dropped the one wrapped.
    void Rebind(QAccessible::Id inner) { inner_ = inner; }
    QAbstractItemView* View() const;
    QModelIndex Index() const { return index_; }
    // The delegate that paints the cell, when it is a MarkupDelegate.
    MarkupDelegate* Delegate() const {
        QAbstractItemView* view = View();
        return view && index_.isValid() ? qobject_cast<MarkupDelegate*>(view->itemDelegateForIndex(index_)) : nullptr;
    }

    struct Reading {
        std::string caption;
        QRect cell;
        const MarkupDelegate* delegate = nullptr;
        std::vector<MarkupDelegateAccess::Place> places;
        std::vector<ParamReading> params; // one per place
    };
    // The params as painted now (none where no MarkupDelegate paints).
    const Reading& Read() const;
    const ParamReading& ReadingOf(int anchor) const {
        static const ParamReading none;
        const Reading& r = Read();
        for (std::size_t i = 0; i < r.places.size(); ++i)
            if (r.places[i].anchor == anchor) return r.params[i];
        return none;
    }
    // Tells readers of each param they know whose value is not what they were told.
    void Announce() const;
    // Where the param at anchor is, viewport coordinates: all of it, or (lines) each line's part.
    QRect PlaceOf(int anchor) const {
        const MarkupDelegateAccess::Place* p = Find(anchor);
        return p ? p->rect : QRect();
    }
    std::vector<QRect> LinesOf(int anchor) const {
        const MarkupDelegateAccess::Place* p = Find(anchor);
        return p ? p->lines : std::vector<QRect>();
    }
    QAccessibleInterface* Param(int anchor) const;

    bool isValid() const override {
        QAccessibleInterface* inner = Inner();
        return inner && inner->isValid() && index_.isValid();
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        QAccessibleInterface* inner = Inner();
        return inner ? inner->window() : nullptr;
    }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation match) const override {
        QAccessibleInterface* inner = Inner();
        return inner ? inner->relations(match) : QList<QPair<QAccessibleInterface*, QAccessible::Relation>>();
    }
    QAccessibleInterface* focusChild() const override {
        QAbstractItemView* view = View();
        MarkupDelegate* delegate = Delegate();
        if (!view || !delegate || !view->hasFocus() || view->currentIndex() != index_) return nullptr;
        const int anchor = MarkupDelegateAccess::KeysOn(*delegate, view, index_);
        return anchor > 0 ? Param(anchor) : nullptr;
    }
    QAccessibleInterface* childAt(int x, int y) const override { return ChildAt(*this, x, y); }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override {
        const Reading& r = Read();
        if (index < 0 || index >= static_cast<int>(r.places.size())) return nullptr;
        return Param(r.places[static_cast<std::size_t>(index)].anchor);
    }
    int childCount() const override { return static_cast<int>(Read().places.size()); }
    int indexOfChild(const QAccessibleInterface* child) const override;
    QString text(QAccessible::Text t) const override {
        // The model's own accessible text wins, as it does in Qt's cells.
        if (t == QAccessible::Name)
            if (MarkupDelegate* delegate = Delegate()) {
                const QString own = index_.data(Qt::AccessibleTextRole).toString();
                return own.isEmpty() ? PlainText(MarkupDelegateAccess::Caption(*delegate, index_)) : own;
            }
        QAccessibleInterface* inner = Inner();
        return inner ? inner->text(t) : QString();
    }
    void setText(QAccessible::Text t, const QString& text) override {
        if (QAccessibleInterface* inner = Inner()) inner->setText(t, text);
    }
    QRect rect() const override {
        QAccessibleInterface* inner = Inner();
        return inner ? inner->rect() : QRect();
    }
    QAccessible::Role role() const override {
        QAccessibleInterface* inner = Inner();
        return inner ? inner->role() : QAccessible::Cell;
    }
    QAccessible::State state() const override {
        QAccessibleInterface* inner = Inner();
        return inner ? inner->state() : QAccessible::State();
    }
    QColor foregroundColor() const override {
        QAccessibleInterface* inner = Inner();
        return inner ? inner->foregroundColor() : QColor();
    }
    QColor backgroundColor() const override {
        QAccessibleInterface* inner = Inner();
        return inner ? inner->backgroundColor() : QColor();
    }
    // The table cell, action and other interfaces are Qt's cell's: their answers (row,
    // column, headers, the table) are the same through either.
    void* interface_cast(QAccessible::InterfaceType t) override {
        QAccessibleInterface* inner = Inner();
        return inner ? inner->interface_cast(t) : nullptr;
    }

  private:
    const MarkupDelegateAccess::Place* Find(int anchor) const {
        for (const auto& p : Read().places)
            if (p.anchor == anchor) return &p;
        return nullptr;
    }
    ViewAccessible* table_;
    QAccessible::Id inner_;
    QPersistentModelIndex index_;
    mutable std::map<int, QAccessible::Id> params_; // by anchor
    mutable Reading reading_;
    mutable bool read_ = false;
};

class CellParamAccessible final : public ParamAccessibleBase {
  public:
    CellParamAccessible(const CellAccessible* cell, int anchor) : cell_(cell), anchor_(anchor) {}
    bool isValid() const override { return cell_->isValid() && !cell_->ReadingOf(anchor_).href.empty(); }
    QWindow* window() const override { return cell_->window(); }
    QAccessibleInterface* parent() const override { return const_cast<CellAccessible*>(cell_); }
    QRect rect() const override {
        QAbstractItemView* view = cell_->View();
        const QRect r = cell_->PlaceOf(anchor_);
        if (!view || r.isNull()) return {};
        return QRect(view->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    std::vector<QRect> LineRects() const override {
        QAbstractItemView* view = cell_->View();
        if (!view) return {};
        std::vector<QRect> lines = cell_->LinesOf(anchor_);
        for (QRect& line : lines)
            line.moveTopLeft(view->viewport()->mapToGlobal(line.topLeft()));
        return lines;
    }
    int Anchor() const { return anchor_; }
    const CellAccessible* Cell() const { return cell_; }
    // The value a reader was last told of (or found when it first asked).
    std::optional<QString> announced;

  protected:
    bool Attached() const override { return cell_->View() != nullptr; }
    const ParamReading& Read() const override { return cell_->ReadingOf(anchor_); }
    bool HasKeys() const override {
        QAbstractItemView* view = cell_->View();
        MarkupDelegate* delegate = cell_->Delegate();
        return view && delegate && view->hasFocus() && view->currentIndex() == cell_->Index() &&
               MarkupDelegateAccess::KeysOn(*delegate, view, cell_->Index()) == anchor_;
    }
    void Open() override {
        QAbstractItemView* view = cell_->View();
        if (MarkupDelegate* delegate = cell_->Delegate(); view && delegate)
            MarkupDelegateAccess::Open(*delegate, view, cell_->Index(), anchor_);
    }

  private:
    const CellAccessible* cell_;
    int anchor_;
};

// Qt's interface of the view, wrapped. Cells are wrapped as Qt hands them out; headers and
// the corner button are passed on as they are.
class ViewAccessible final : public QAccessibleInterface, public QAccessibleTableInterface {
  public:
    ViewAccessible(QAbstractItemView* view, QAccessible::Id inner) : view_(view), inner_(inner) {
        // A commit, an undo or the host's write all change the item: its params known to a
        // reader tell their new values.
        if (QAbstractItemModel* model = view->model())
            announcing_ = QObject::connect(model, &QAbstractItemModel::dataChanged, view,
                                           [this](const QModelIndex& from, const QModelIndex& to) { Announce(from, to); });
    }
    ~ViewAccessible() override {
        QObject::disconnect(announcing_);
        DropRows();
        for (const QAccessible::Id id : std::as_const(byIndex_))
            QAccessible::deleteAccessibleInterface(id);
        QAccessible::deleteAccessibleInterface(inner_);
    }
    QAbstractItemView* View() const { return view_; }

    // Our cell for one of Qt's; anything else as it is.
    // Qt may make several cells for one item (a tree makes one at each cellAt): the item
    // keeps one of ours, so a reader sees the same cell whichever way it came.
    QAccessibleInterface* Wrap(QAccessibleInterface* iface) const {
        if (!iface || !IsCellRole(iface->role())) return iface;
        const QAccessible::Id innerId = QAccessible::uniqueId(iface);
        if (auto it = cells_.find(innerId); it != cells_.end()) return QAccessible::accessibleInterface(it->second);
        QAccessibleTableCellInterface* cell = iface->tableCellInterface();
        if (!cell) return iface;
        const QModelIndex index = IndexAt(cell->rowIndex(), cell->columnIndex());
        if (!index.isValid()) return iface;
        if (const auto it = byIndex_.constFind(QPersistentModelIndex(index)); it != byIndex_.constEnd())
            if (auto* ours = static_cast<CellAccessible*>(QAccessible::accessibleInterface(it.value()))) {
                if (!ours->Inner()) ours->Rebind(innerId);
                cells_[innerId] = it.value();
                return ours;
            }
        auto* ours = new CellAccessible(const_cast<ViewAccessible*>(this), innerId, index);
        const QAccessible::Id id = QAccessible::registerAccessibleInterface(ours);
        cells_[innerId] = id;
        byIndex_.insert(QPersistentModelIndex(index), id);
        return ours;
    }
    // What Qt's interface knows of a child of ours.
    const QAccessibleInterface* Unwrap(const QAccessibleInterface* iface) const {
        if (const auto* cell = dynamic_cast<const CellAccessible*>(iface)) return cell->Inner();
        if (dynamic_cast<const ParamAccessibleBase*>(iface)) return nullptr;
        return iface;
    }
    QList<QAccessibleInterface*> WrapAll(QList<QAccessibleInterface*> list) const {
        for (QAccessibleInterface*& iface : list)
            iface = Wrap(iface);
        return list;
    }

    // ---- QAccessibleInterface, passed on
    QAccessibleInterface* Inner() const { return QAccessible::accessibleInterface(inner_); }
    bool isValid() const override {
        QAccessibleInterface* inner = Inner();
        return view_ && inner && inner->isValid();
    }
    QObject* object() const override { return view_; }
    QWindow* window() const override { return Inner() ? Inner()->window() : nullptr; }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation match) const override {
        return Inner() ? Inner()->relations(match) : QList<QPair<QAccessibleInterface*, QAccessible::Relation>>();
    }
    QAccessibleInterface* focusChild() const override { return Inner() ? Wrap(Inner()->focusChild()) : nullptr; }
    QAccessibleInterface* childAt(int x, int y) const override {
        return Inner() ? Wrap(Inner()->childAt(x, y)) : nullptr;
    }
    QAccessibleInterface* parent() const override { return Inner() ? Inner()->parent() : nullptr; }
    // Qt's children, then the editor or menu open now (Qt's interface knows only its cells
    // and headers, and warns of any other child it is asked about).
    QAccessibleInterface* child(int index) const override {
        QAccessibleInterface* inner = Inner();
        if (!inner || index < 0) return nullptr;
        const int n = inner->childCount();
        if (index < n) return Wrap(inner->child(index));
        const std::vector<QWidget*> open = OpenPopups(view_);
        return index - n < static_cast<int>(open.size())
                   ? QAccessible::queryAccessibleInterface(open[static_cast<std::size_t>(index - n)])
                   : nullptr;
    }
    int childCount() const override {
        return Inner() ? Inner()->childCount() + static_cast<int>(OpenPopups(view_).size()) : 0;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        QAccessibleInterface* inner = Inner();
        if (!inner || !child) return -1;
        if (const int popup = IndexOfPopup(view_, child); popup >= 0) return inner->childCount() + popup;
        const QAccessibleInterface* own = Unwrap(child);
        if (!own) return -1;
        const QAccessible::Role r = own->role();
        if (!IsCellRole(r) && r != QAccessible::ColumnHeader && r != QAccessible::RowHeader && r != QAccessible::Pane)
            return -1;
        return inner->indexOfChild(own);
    }
    QString text(QAccessible::Text t) const override { return Inner() ? Inner()->text(t) : QString(); }
    void setText(QAccessible::Text t, const QString& text) override {
        if (Inner()) Inner()->setText(t, text);
    }
    QRect rect() const override { return Inner() ? Inner()->rect() : QRect(); }
    QAccessible::Role role() const override { return Inner() ? Inner()->role() : QAccessible::Table; }
    QAccessible::State state() const override { return Inner() ? Inner()->state() : QAccessible::State(); }
    QColor foregroundColor() const override { return Inner() ? Inner()->foregroundColor() : QColor(); }
    QColor backgroundColor() const override { return Inner() ? Inner()->backgroundColor() : QColor(); }
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TableInterface) return Table() ? static_cast<QAccessibleTableInterface*>(this) : nullptr;
        return Inner() ? Inner()->interface_cast(t) : nullptr;
    }

    // ---- QAccessibleTableInterface, passed on
    QAccessibleInterface* caption() const override { return Table() ? Table()->caption() : nullptr; }
    QAccessibleInterface* summary() const override { return Table() ? Table()->summary() : nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override {
        return Table() ? Wrap(Table()->cellAt(row, column)) : nullptr;
    }
    int selectedCellCount() const override { return Table() ? Table()->selectedCellCount() : 0; }
    QList<QAccessibleInterface*> selectedCells() const override {
        return Table() ? WrapAll(Table()->selectedCells()) : QList<QAccessibleInterface*>();
    }
    QString columnDescription(int column) const override { return Table() ? Table()->columnDescription(column) : QString(); }
    QString rowDescription(int row) const override { return Table() ? Table()->rowDescription(row) : QString(); }
    int selectedColumnCount() const override { return Table() ? Table()->selectedColumnCount() : 0; }
    int selectedRowCount() const override { return Table() ? Table()->selectedRowCount() : 0; }
    int columnCount() const override { return Table() ? Table()->columnCount() : 0; }
    int rowCount() const override { return Table() ? Table()->rowCount() : 0; }
    QList<int> selectedColumns() const override { return Table() ? Table()->selectedColumns() : QList<int>(); }
    QList<int> selectedRows() const override { return Table() ? Table()->selectedRows() : QList<int>(); }
    bool isColumnSelected(int column) const override { return Table() && Table()->isColumnSelected(column); }
    bool isRowSelected(int row) const override { return Table() && Table()->isRowSelected(row); }
    bool selectRow(int row) override { return Table() && Table()->selectRow(row); }
    bool selectColumn(int column) override { return Table() && Table()->selectColumn(column); }
    bool unselectRow(int row) override { return Table() && Table()->unselectRow(row); }
    bool unselectColumn(int column) override { return Table() && Table()->unselectColumn(column); }
    // Qt drops and renumbers its cells here; ours go with the ones it dropped.
    void modelChange(QAccessibleTableModelChangeEvent* event) override {
        rowsValid_ = false;
        if (Table()) Table()->modelChange(event);
        std::erase_if(cells_, [](const auto& entry) { return !QAccessible::accessibleInterface(entry.first); });
        for (auto it = byIndex_.begin(); it != byIndex_.end();) {
            auto* ours = static_cast<CellAccessible*>(QAccessible::accessibleInterface(it.value()));
            if (ours && ours->Inner() && ours->Index().isValid()) {
                ++it;
                continue;
            }
            QAccessible::deleteAccessibleInterface(it.value());
            it = byIndex_.erase(it);
        }
    }

    // Our cell of the item, as Qt numbers its rows and columns.
    QAccessibleInterface* CellOf(const QModelIndex& index) const {
        if (!Table() || !index.isValid()) return nullptr;
        int row = index.row(), column = index.column();
        if (auto* tree = qobject_cast<QTreeView*>(view_.data())) {
            const std::vector<QPersistentModelIndex>& rows = Rows(*tree);
            const QModelIndex first = index.sibling(index.row(), 0);
            const auto it = std::find(rows.begin(), rows.end(), QPersistentModelIndex(first));
            if (it == rows.end()) return nullptr;
            row = static_cast<int>(it - rows.begin());
        } else if (qobject_cast<QListView*>(view_.data())) {
            column = 0;
        }
        return cellAt(row, column);
    }

  private:
    QAccessibleTableInterface* Table() const { return Inner() ? Inner()->tableInterface() : nullptr; }
    void Announce(const QModelIndex& from, const QModelIndex& to) const {
        for (auto it = byIndex_.cbegin(); it != byIndex_.cend(); ++it) {
            const QModelIndex i = it.key();
            if (!i.isValid() || i.parent() != from.parent() || i.row() < from.row() || i.row() > to.row() ||
                i.column() < from.column() || i.column() > to.column())
                continue;
            if (auto* cell = static_cast<CellAccessible*>(QAccessible::accessibleInterface(it.value())))
                cell->Announce();
        }
    }

    // The item of a cell by the row and column Qt's cell gives: the model's for a table or
    // a list, the shown row's for a tree (Qt counts a tree's rows as shown, top to bottom).
    QModelIndex IndexAt(int row, int column) const {
        QAbstractItemModel* model = view_ ? view_->model() : nullptr;
        if (!model || row < 0 || column < 0) return {};
        auto* tree = qobject_cast<QTreeView*>(view_.data());
        if (!tree) return model->index(row, column, view_->rootIndex());
        const std::vector<QPersistentModelIndex>& rows = Rows(*tree);
        return row < static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(row)].sibling(
                                                         rows[static_cast<std::size_t>(row)].row(), column)
                                                   : QModelIndex();
    }
    // A tree's shown rows, kept until rows change, open or close.
    const std::vector<QPersistentModelIndex>& Rows(QTreeView& tree) const {
        if (rowsValid_ && rowsModel_ == tree.model()) return rows_;
        DropRows();
        rows_.clear();
        QAbstractItemModel* model = tree.model();
        for (QModelIndex i = model->index(0, 0, tree.rootIndex()); i.isValid(); i = tree.indexBelow(i))
            rows_.emplace_back(i);
        const auto stale = [this] { rowsValid_ = false; };
        watches_ = {
            QObject::connect(model, &QAbstractItemModel::rowsInserted, view_, stale),
            QObject::connect(model, &QAbstractItemModel::rowsRemoved, view_, stale),
            QObject::connect(model, &QAbstractItemModel::rowsMoved, view_, stale),
            QObject::connect(model, &QAbstractItemModel::layoutChanged, view_, stale),
            QObject::connect(model, &QAbstractItemModel::modelReset, view_, stale),
            QObject::connect(&tree, &QTreeView::expanded, view_, stale),
            QObject::connect(&tree, &QTreeView::collapsed, view_, stale),
        };
        rowsModel_ = model;
        rowsValid_ = true;
        return rows_;
    }
    void DropRows() const {
        for (const auto& c : watches_)
            QObject::disconnect(c);
        watches_.clear();
    }

    QPointer<QAbstractItemView> view_;
    QAccessible::Id inner_;
    mutable std::map<QAccessible::Id, QAccessible::Id> cells_; // Qt's cell -> ours
    mutable QHash<QPersistentModelIndex, QAccessible::Id> byIndex_; // ours, one per item
    mutable std::vector<QPersistentModelIndex> rows_;
    mutable QPointer<QAbstractItemModel> rowsModel_;
    mutable bool rowsValid_ = false;
    mutable std::vector<QMetaObject::Connection> watches_;
    QMetaObject::Connection announcing_;
};

// ---- cell

QAbstractItemView* CellAccessible::View() const {
    return table_->View();
}
QAccessibleInterface* CellAccessible::parent() const {
    return table_;
}
const CellAccessible::Reading& CellAccessible::Read() const {
    QAbstractItemView* view = View();
    MarkupDelegate* delegate = Delegate();
    if (!view || !delegate) {
        reading_ = Reading();
        read_ = true;
        return reading_;
    }
    std::string caption = MarkupDelegateAccess::Caption(*delegate, index_);
    const QRect cell = view->visualRect(index_);
    if (read_ && reading_.delegate == delegate && reading_.cell == cell && reading_.caption == caption)
        return reading_;
    reading_.places = MarkupDelegateAccess::Params(*delegate, view, index_);
    std::vector<std::string> hrefs;
    for (const auto& p : reading_.places)
        hrefs.push_back(p.href);
    reading_.params = ReadParams(caption, hrefs);
    reading_.caption = std::move(caption);
    reading_.cell = cell;
    reading_.delegate = delegate;
    read_ = true;
    return reading_;
}
QAccessibleInterface* CellAccessible::Param(int anchor) const {
    if (auto it = params_.find(anchor); it != params_.end()) return QAccessible::accessibleInterface(it->second);
    auto* iface = new CellParamAccessible(this, anchor);
    params_[anchor] = QAccessible::registerAccessibleInterface(iface);
    if (iface->isValid()) iface->announced = iface->Value();
    return iface;
}
void CellAccessible::Announce() const {
    std::vector<int> renewed;
    for (const auto& [anchor, id] : params_) {
        auto* param = static_cast<CellParamAccessible*>(QAccessible::accessibleInterface(id));
        if (!param || !param->isValid()) continue;
        const QString now = param->Value();
        if (param->announced && *param->announced == now) continue;
        const QString before = param->announced.value_or(QString());
        param->announced = now;
        SendParamValueChange(param, before, now);
        if (RenewOnChange(param)) renewed.push_back(anchor);
    }
    // A new interface in place of each, told to readers as the focus (RenewOnChange).
    for (const int anchor : renewed) {
        QAccessible::deleteAccessibleInterface(params_[anchor]);
        params_.erase(anchor);
        QAccessibleEvent focus(Param(anchor), QAccessible::Focus);
        SendParamEvent(focus);
    }
}
int CellAccessible::indexOfChild(const QAccessibleInterface* child) const {
    const auto* p = dynamic_cast<const CellParamAccessible*>(child);
    if (!p || p->Cell() != this) return -1;
    const Reading& r = Read();
    for (std::size_t i = 0; i < r.places.size(); ++i)
        if (r.places[i].anchor == p->Anchor()) return static_cast<int>(i);
    return -1;
}

// ---------------------------------------------------------------------------------------
// 2. The factory
// ---------------------------------------------------------------------------------------

// The views whose own interface is being asked of Qt.
QSet<QObject*>& Asking() {
    static QSet<QObject*> asking;
    return asking;
}

bool PaintsMarkup(const QAbstractItemView& view) {
    if (qobject_cast<MarkupDelegate*>(view.itemDelegate())) return true;
    if (const QAbstractItemModel* model = view.model())
        for (int c = 0, n = model->columnCount(view.rootIndex()); c < n; ++c)
            if (qobject_cast<MarkupDelegate*>(view.itemDelegateForColumn(c))) return true;
    return view.findChild<MarkupDelegate*>(QString(), Qt::FindDirectChildrenOnly) != nullptr;
}

QAccessibleInterface* MarkupViewFactory(const QString&, QObject* object) {
    auto* view = qobject_cast<QAbstractItemView*>(object);
    // Only the views Qt answers with a table interface; the control answers for itself.
    if (!view || Asking().contains(object) || qobject_cast<TCorvela*>(view)) return nullptr;
    if (!qobject_cast<QTableView*>(view) && !qobject_cast<QTreeView*>(view) && !qobject_cast<QListView*>(view))
        return nullptr;
    if (!PaintsMarkup(*view)) return nullptr;
    // Qt's own interface, made and kept by Qt's factory while this one stands aside.
    Asking().insert(object);
    QAccessibleInterface* inner = QAccessible::queryAccessibleInterface(object);
    Asking().remove(object);
    if (!inner) return nullptr;
    return new ViewAccessible(view, QAccessible::uniqueId(inner));
}

} // namespace

void NotifyCellParamFocus(QAbstractItemView* view, const QModelIndex& index, int anchor) {
    if (!view || anchor <= 0 || !view->hasFocus() || (!QAccessible::isActive() && !ParamEventObserved())) return;
    auto* table = dynamic_cast<ViewAccessible*>(QAccessible::queryAccessibleInterface(view));
    auto* cell = table ? dynamic_cast<CellAccessible*>(table->CellOf(index)) : nullptr;
    if (!cell) return;
    QAccessibleEvent e(cell->Param(anchor), QAccessible::Focus);
    SendParamEvent(e);
}

void NameCellParamEditors(const MarkupDelegate& delegate, const QAbstractItemView* view, const QModelIndex& index,
                          int anchor, TParamActivation& activation) {
    const std::vector<MarkupDelegateAccess::Place> places = MarkupDelegateAccess::Params(delegate, view, index);
    std::vector<std::string> hrefs;
    for (const auto& p : places)
        hrefs.push_back(p.href);
    const std::vector<ParamReading> read = ReadParams(MarkupDelegateAccess::Caption(delegate, index), hrefs);
    for (std::size_t i = 0; i < places.size(); ++i)
        if (places[i].anchor == anchor)
            return NameEditors(activation, read[i].cls, read[i].name, const_cast<QAbstractItemView*>(view));
}

void InstallMarkupDelegateAccessibility() {
    // The focus reports of views without the keys (a date editor's hidden calendar) are
    // dropped as in programs with a TCorvela.
    InstallCorvelaAccessibility();
    static const bool installed = [] {
        QAccessible::installFactory(MarkupViewFactory);
        return true;
    }();
    (void)installed;
}

} // namespace corvela
