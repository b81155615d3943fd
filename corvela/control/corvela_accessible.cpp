// Accessibility of TCorvela.
//
//   1. The interfaces: tree, item, param
//   2. The factory, the events, the editors' names
//
// Items and params are not widgets: the tree's interface makes them on demand, keeps one per
// node (and per node and anchor) so that an event and a later query see the same object,
// and drops them when their node leaves the model. What they read is kept only as long as
// what it was read from: the rows until rows change or open or close, a caption's params
// until the caption (its serial) or its layout changes.
#include "corvela/control/corvela_accessible.h"
#include "corvela/markup/markup_layout.h"

#include "corvela/control/corvela.h"
#include "corvela/control/param_accessible.h"
#include "corvela/control/param_activation.h"
#include "corvela/editors/popup_editors.h"
#include "corvela/markup/markup_format.h"
#include "corvela/markup/markup_text.h"
#include "platform/graphics/qtcanvas.h"
#include "platform/text/strings.h"
#include "platform/text/translate.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace corvela {

// ---------------------------------------------------------------------------------------
// 1. The interfaces
// ---------------------------------------------------------------------------------------

namespace {

QString Q(const std::string& s) {
    return QtCanvas::DecodeText(s);
}

QRect ToScreen(QWidget* client, const TRect& r) {
    return QRect(client->mapToGlobal(QPoint(r.Left, r.Top)), QSize(r.Width(), r.Height()));
}

class TreeAccessible;

// What items and params share: the control they live in and the tree interface that owns them.
class NodePartAccessible : public QAccessibleInterface {
  public:
    NodePartAccessible(TreeAccessible* tree, TTreeNode* node) : tree_(tree), node_(node) {}
    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    TTreeNode* Node() const { return node_; }
    TCorvela* Control() const;

  protected:
    TreeAccessible* tree_;
    TTreeNode* node_;
};

class ItemAccessible final : public NodePartAccessible {
  public:
    using NodePartAccessible::NodePartAccessible;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::TreeItem; }
    QAccessible::State state() const override;
};

// A param of a node; the reading, role, values and actions are the shared ones.
class ParamAccessible final : public ParamAccessibleBase {
  public:
    ParamAccessible(TreeAccessible* tree, TTreeNode* node, int anchor) : tree_(tree), node_(node), anchor_(anchor) {}
    bool isValid() const override;
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QRect rect() const override;
    std::vector<QRect> LineRects() const override;
    TTreeNode* Node() const { return node_; }
    int Anchor() const { return anchor_; }

    // The value a client was last told of (or could read when the interface was made).
    std::optional<QString> announced;

    using Reading = ParamReading;

  protected:
    bool Attached() const override { return Control() != nullptr; }
    const Reading& Read() const override;
    bool HasKeys() const override;
    void Open() override;

  private:
    TCorvela* Control() const;
    std::string Href() const;
    TreeAccessible* tree_;
    TTreeNode* node_;
    int anchor_;
};

class TreeAccessible final : public QAccessibleWidget {
  public:
    explicit TreeAccessible(TCorvela* control)
        : QAccessibleWidget(control, QAccessible::Tree), control_(control) {
        QAbstractItemModel* model = control->model();
        if (!model) return;
        // Interfaces of nodes that go away go with them, never to be handed out for a new
        // node at the same address.
        removed_ = QObject::connect(
            model, &QAbstractItemModel::rowsAboutToBeRemoved, model,
            [this, model](const QModelIndex& parent, int first, int last) {
                for (int r = first; r <= last; ++r)
                    DropSubtree(static_cast<TTreeNode*>(model->index(r, 0, parent).internalPointer()));
            });
        reset_ =
            QObject::connect(model, &QAbstractItemModel::modelAboutToBeReset, model, [this] { DropAll(); });
        // The rows are kept between questions (a reader walks them all, one question at a
        // time) and made again after anything that can add, remove, move, show or hide one.
        const auto stale = [this] { rowsValid_ = false; };
        watches_ = {
            QObject::connect(model, &QAbstractItemModel::rowsInserted, model, stale),
            QObject::connect(model, &QAbstractItemModel::rowsRemoved, model, stale),
            QObject::connect(model, &QAbstractItemModel::rowsMoved, model, stale),
            QObject::connect(model, &QAbstractItemModel::layoutChanged, model, stale),
            QObject::connect(model, &QAbstractItemModel::modelReset, model, stale),
            QObject::connect(control, &QTreeView::expanded, control, stale),
            QObject::connect(control, &QTreeView::collapsed, control, stale),
            // A caption changed: tell of the new values of the params a reader knows.
            QObject::connect(model, &QAbstractItemModel::dataChanged, model,
                             [this](const QModelIndex& first, const QModelIndex& last) {
                                 if (params_.empty() || first.parent() != last.parent()) return;
                                 for (int r = first.row(); r <= last.row(); ++r)
                                     Announce(static_cast<TTreeNode*>(
                                         first.sibling(r, 0).internalPointer()));
                             }),
        };
    }
    ~TreeAccessible() override {
        QObject::disconnect(removed_);
        QObject::disconnect(reset_);
        for (const auto& c : watches_)
            QObject::disconnect(c);
        DropAll();
    }

    TCorvela* Control() const { return control_; }

    // The visible nodes in reading order: the rows of the view.
    const std::vector<TTreeNode*>& Rows() const {
        // Qt's expandAll and collapseAll tell of no node: a new layout of the rows says it.
        if (rowsValid_ && (!control_ || rowsSerial_ == control_->RowsSerial())) return rows_;
        rows_.clear();
        rowOf_.clear();
        if (control_)
            for (QModelIndex i = control_->model()->index(0, 0); i.isValid(); i = control_->indexBelow(i)) {
                rowOf_.emplace(static_cast<TTreeNode*>(i.internalPointer()), static_cast<int>(rows_.size()));
                rows_.push_back(static_cast<TTreeNode*>(i.internalPointer()));
            }
        rowsValid_ = true;
        if (control_) rowsSerial_ = control_->RowsSerial();
        return rows_;
    }
    // The row of node, or -1 when it is not visible.
    int RowOf(TTreeNode* node) const {
        Rows();
        const auto it = rowOf_.find(node);
        return it == rowOf_.end() ? -1 : it->second;
    }
    ItemAccessible* Item(TTreeNode* node) {
        auto it = items_.find(node);
        if (it != items_.end())
            return static_cast<ItemAccessible*>(QAccessible::accessibleInterface(it->second));
        auto* iface = new ItemAccessible(this, node);
        items_[node] = QAccessible::registerAccessibleInterface(iface);
        return iface;
    }
    ParamAccessible* Param(TTreeNode* node, int anchor, bool* made = nullptr) {
        if (made) *made = false;
        const auto key = std::make_pair(node, anchor);
        auto it = params_.find(key);
        if (it != params_.end())
            return static_cast<ParamAccessible*>(QAccessible::accessibleInterface(it->second));
        auto* iface = new ParamAccessible(this, node, anchor);
        iface->announced = iface->Value();
        params_[key] = QAccessible::registerAccessibleInterface(iface);
        if (made) *made = true;
        return iface;
    }
    // A new interface in place of the param's, told to readers as the focus (RenewOnChange).
    void Renew(TTreeNode* node, int anchor) {
        if (auto it = params_.find(std::make_pair(node, anchor)); it != params_.end()) {
            QAccessible::deleteAccessibleInterface(it->second);
            params_.erase(it);
        }
        QAccessibleEvent focus(Param(node, anchor), QAccessible::Focus);
        SendParamEvent(focus);
    }
    // Sends the value change of each param of node a reader knows whose value is not what
    // the reader was last told.
    void Announce(TTreeNode* node);
    // What the caption of node says of its anchor: read once per caption for all its
    // params (a reader asks for the name, value, role and text of every param in turn, and
    // each would scan the whole caption).
    const ParamAccessible::Reading& ReadingOf(TTreeNode* node, int anchor) {
        static const ParamAccessible::Reading none;
        const NodeReading& r = Read(node);
        return anchor >= 0 && anchor < static_cast<int>(r.anchors.size()) ? r.anchors[static_cast<std::size_t>(anchor)]
                                                                            : none;
    }
    // The anchors of node that are params, in caption order.
    const std::vector<int>& ParamAnchors(TTreeNode* node) { return Read(node).params; }
    bool Knows(TTreeNode* node) const { return items_.count(node) || ParamsOf(node) != params_.end(); }

    // The rows, then the editor or menu open now.
    int childCount() const override {
        return static_cast<int>(Rows().size() + OpenPopups(control_).size());
    }
    QAccessibleInterface* child(int index) const override {
        const std::vector<TTreeNode*>& rows = Rows();
        const int n = static_cast<int>(rows.size());
        if (index < 0) return nullptr;
        if (index < n) return const_cast<TreeAccessible*>(this)->Item(rows[static_cast<std::size_t>(index)]);
        const std::vector<QWidget*> open = OpenPopups(control_);
        return index - n < static_cast<int>(open.size())
                   ? QAccessible::queryAccessibleInterface(open[static_cast<std::size_t>(index - n)])
                   : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (const auto* item = dynamic_cast<const ItemAccessible*>(child)) return RowOf(item->Node());
        const int popup = IndexOfPopup(control_, child);
        return popup < 0 ? -1 : static_cast<int>(Rows().size()) + popup;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        if (!control_) return nullptr;
        const QPoint p = control_->viewport()->mapFromGlobal(QPoint(x, y));
        TTreeNode* node = control_->GetNodeAt(p.x(), p.y());
        if (!node) return nullptr;
        return const_cast<TreeAccessible*>(this)->Item(node);
    }
    QAccessibleInterface* focusChild() const override {
        if (!control_ || !control_->Selected()) return nullptr;
        auto* self = const_cast<TreeAccessible*>(this);
        if (control_->FocusedAnchor() >= 0)
            return self->Param(control_->Selected(), control_->FocusedAnchor());
        return self->Item(control_->Selected());
    }

  private:
    std::map<std::pair<TTreeNode*, int>, QAccessible::Id>::const_iterator ParamsOf(TTreeNode* node) const {
        auto it = params_.lower_bound(std::make_pair(node, INT_MIN));
        return it != params_.end() && it->first.first == node ? it : params_.end();
    }
    void Drop(TTreeNode* node) {
        readings_.erase(node);
        if (auto it = items_.find(node); it != items_.end()) {
            QAccessible::deleteAccessibleInterface(it->second);
            items_.erase(it);
        }
        for (auto it = params_.lower_bound(std::make_pair(node, INT_MIN));
             it != params_.end() && it->first.first == node;) {
            QAccessible::deleteAccessibleInterface(it->second);
            it = params_.erase(it);
        }
    }
    void DropSubtree(TTreeNode* top) {
        rowsValid_ = false;
        if (!top) return;
        std::vector<TTreeNode*> pending{top};
        while (!pending.empty()) {
            TTreeNode* n = pending.back();
            pending.pop_back();
            Drop(n);
            for (int i = 0; i < n->Count(); ++i)
                pending.push_back(n->Item(i));
        }
    }
    void DropAll() {
        rowsValid_ = false;
        readings_.clear();
        for (const auto& [node, id] : items_)
            QAccessible::deleteAccessibleInterface(id);
        for (const auto& [key, id] : params_)
            QAccessible::deleteAccessibleInterface(id);
        items_.clear();
        params_.clear();
    }

    QPointer<TCorvela> control_;
    QMetaObject::Connection removed_, reset_;
    std::vector<QMetaObject::Connection> watches_;
    mutable std::vector<TTreeNode*> rows_;
    mutable std::unordered_map<TTreeNode*, int> rowOf_;
    mutable bool rowsValid_ = false;
    mutable std::uint64_t rowsSerial_ = 0;
    struct NodeReading {
        std::uint64_t serial = 0;
        const void* places = nullptr; // the places it was read with (made afresh when the layout changes)
        std::size_t placeCount = 0;
        std::vector<ParamAccessible::Reading> anchors;
        std::vector<int> params; // the anchors that are params
    };
    const NodeReading& Read(TTreeNode* node) {
        static const NodeReading empty;
        if (!control_) return empty;
        const auto keptPlaces = control_->CaptionLayout(node);
        const std::vector<TCaptionAnchor>& places = keptPlaces->Anchors();
        NodeReading& r = readings_[node];
        if (r.places == places.data() && r.placeCount == places.size() && r.serial == node->TextSerial() &&
            r.places)
            return r;
        std::vector<std::string> hrefs;
        for (const auto& place : places)
            hrefs.push_back(place.Href);
        r.anchors = ReadParams(node->Text(), hrefs);
        r.params.clear();
        for (std::size_t i = 0; i < places.size(); ++i)
            if (!places[i].Href.empty()) r.params.push_back(static_cast<int>(i));
        r.serial = node->TextSerial();
        r.places = places.empty() ? &places : static_cast<const void*>(places.data());
        r.placeCount = places.size();
        return r;
    }
    std::unordered_map<TTreeNode*, NodeReading> readings_;
    std::unordered_map<TTreeNode*, QAccessible::Id> items_;
    std::map<std::pair<TTreeNode*, int>, QAccessible::Id> params_;
};

// ---- shared

TCorvela* NodePartAccessible::Control() const {
    return tree_->Control();
}
bool NodePartAccessible::isValid() const {
    return Control() && tree_->Knows(node_);
}
QWindow* NodePartAccessible::window() const {
    return tree_->window();
}

// ---- item

QAccessibleInterface* ItemAccessible::parent() const {
    return tree_;
}
int ItemAccessible::childCount() const {
    return static_cast<int>(tree_->ParamAnchors(node_).size());
}
QAccessibleInterface* ItemAccessible::child(int index) const {
    const std::vector<int>& anchors = tree_->ParamAnchors(node_);
    if (index < 0 || index >= static_cast<int>(anchors.size())) return nullptr;
    return tree_->Param(node_, anchors[static_cast<std::size_t>(index)]);
}
int ItemAccessible::indexOfChild(const QAccessibleInterface* child) const {
    const auto* p = dynamic_cast<const ParamAccessible*>(child);
    if (!p || p->Node() != node_) return -1;
    const std::vector<int>& anchors = tree_->ParamAnchors(node_);
    const auto it = std::find(anchors.begin(), anchors.end(), p->Anchor());
    return it == anchors.end() ? -1 : static_cast<int>(it - anchors.begin());
}
QAccessibleInterface* ItemAccessible::childAt(int x, int y) const {
    return ChildAt(*this, x, y);
}
QAccessibleInterface* ItemAccessible::focusChild() const {
    TCorvela* c = Control();
    if (!c || c->Selected() != node_ || c->FocusedAnchor() < 0) return nullptr;
    return tree_->Param(node_, c->FocusedAnchor());
}
QString ItemAccessible::text(QAccessible::Text t) const {
    TCorvela* c = Control();
    if (!c || t != QAccessible::Name) return {};
    return PlainText(node_->Text());
}
QRect ItemAccessible::rect() const {
    TCorvela* c = Control();
    return c ? ToScreen(c->viewport(), node_->DisplayRect(false)) : QRect();
}
QAccessible::State ItemAccessible::state() const {
    QAccessible::State s;
    TCorvela* c = Control();
    if (!c) return s;
    s.selectable = true;
    s.focusable = true;
    s.selected = node_->Selected();
    s.focused = node_->Selected() && c->hasFocus() && c->FocusedAnchor() < 0;
    s.expandable = node_->HasChildren();
    s.expanded = node_->HasChildren() && node_->Expanded();
    s.collapsed = node_->HasChildren() && !node_->Expanded();
    return s;
}

// ---- param

TCorvela* ParamAccessible::Control() const {
    return tree_->Control();
}
bool ParamAccessible::isValid() const {
    return Control() && tree_->Knows(node_) && !Href().empty();
}
QWindow* ParamAccessible::window() const {
    return tree_->window();
}
std::string ParamAccessible::Href() const {
    TCorvela* c = Control();
    if (!c) return {};
    const auto keptPlaces = c->CaptionLayout(node_);
        const std::vector<TCaptionAnchor>& places = keptPlaces->Anchors();
    return anchor_ < static_cast<int>(places.size()) ? places[static_cast<std::size_t>(anchor_)].Href
                                                     : std::string();
}
const ParamAccessible::Reading& ParamAccessible::Read() const {
    return tree_->ReadingOf(node_, anchor_);
}
QAccessibleInterface* ParamAccessible::parent() const {
    return tree_->Item(node_);
}
QRect ParamAccessible::rect() const {
    TCorvela* c = Control();
    if (!c) return {};
    const TAnchorRects rects = AnchorRects(*c->CaptionLayout(node_), anchor_);
    return rects.Drawn() ? ToScreen(c->viewport(), rects.Union) : QRect();
}
std::vector<QRect> ParamAccessible::LineRects() const {
    TCorvela* c = Control();
    if (!c) return {};
    std::vector<QRect> lines;
    for (const TRect& line : AnchorRects(*c->CaptionLayout(node_), anchor_).Lines)
        lines.push_back(ToScreen(c->viewport(), line));
    return lines;
}
bool ParamAccessible::HasKeys() const {
    TCorvela* c = Control();
    return c && c->hasFocus() && c->Selected() == node_ && c->FocusedAnchor() == anchor_;
}
void ParamAccessible::Open() {
    TCorvela* c = Control();
    if (c && c->FocusParam(node_, anchor_)) c->ActivateFocusedParam();
}

// ---------------------------------------------------------------------------------------
// 2. Factory and events
// ---------------------------------------------------------------------------------------

QAccessibleInterface* CorvelaFactory(const QString& key, QObject* object) {
    if (key == QLatin1String(TCorvela::staticMetaObject.className()))
        if (auto* control = qobject_cast<TCorvela*>(object)) return new TreeAccessible(control);
    return ParamMenuAccessible(object);
}

TreeAccessible* TreeOf(TCorvela& control) {
    return dynamic_cast<TreeAccessible*>(QAccessible::queryAccessibleInterface(&control));
}

// What reaches the platform's bridge about focus. The control tells of its focused param
// or row itself, so the reports Qt makes for it are turned into that or dropped:
//  - the tree view's report of its current row (by child number, before the control has
//    moved its param focus): dropped;
//  - the control taking the keyboard focus (after the control told of its param): the
//    focused param or row, once;
//  - an item view reporting a current cell while the keys are elsewhere (the date editor's
//    calendar, set while hidden): dropped.
QAccessible::UpdateHandler& PlatformHandler() {
    static QAccessible::UpdateHandler handler = nullptr;
    return handler;
}
QAccessible::Id& LastFocus() {
    static QAccessible::Id id = 0;
    return id;
}
void FilterUpdate(QAccessibleEvent* e);
void PassOn(QAccessibleEvent* e) {
    QAccessible::installUpdateHandler(PlatformHandler());
    QAccessible::updateAccessibility(e);
    QAccessible::installUpdateHandler(FilterUpdate);
}
// A param's value menu that opens takes the focus a reader follows, telling how many
// values it offers, as an opening list does (Qt's menus get the focus only at their first
// item, when the user moves to one).
void AnnounceMenu(QMenu& menu) {
    const auto n = static_cast<long long>(menu.actions().size());
    menu.setAccessibleDescription(QString::fromStdString(
        n == 1 ? Tr(QT_TRANSLATE_NOOP("corvela", "1 item"))
               : Tr(QT_TRANSLATE_NOOP("corvela", "%1 items"), {std::to_string(n)})));
    if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&menu)) {
        QAccessibleEvent focus(iface, QAccessible::Focus);
        FilterUpdate(&focus);
    }
}

void FilterUpdate(QAccessibleEvent* e) {
    if (e->type() == QAccessible::PopupMenuStart) {
        PassOn(e);
        if (auto* menu = qobject_cast<QMenu*>(e->object()); menu && menu->property(kParamMenuOwner).isValid())
            AnnounceMenu(*menu);
        return;
    }
    if (e->type() != QAccessible::Focus) return PassOn(e);
    QObject* object = e->object();
    if (auto* control = qobject_cast<TCorvela*>(object)) {
        if (e->child() >= 0) return;
        TreeAccessible* tree = TreeOf(*control);
        if (QAccessibleInterface* part = tree ? tree->focusChild() : nullptr) {
            if (QAccessible::uniqueId(part) == LastFocus()) return;
            QAccessibleEvent focus(part, QAccessible::Focus);
            return FilterUpdate(&focus);
        }
    } else if (auto* view = qobject_cast<QAbstractItemView*>(object)) {
        if (!view->hasFocus()) return;
        // A view's cell whose param has the keys (the focus back from its editor): the param.
        QAccessibleInterface* cell = e->accessibleInterface();
        if (cell && e->child() < 0) cell = cell->focusChild();
        if (QAccessibleInterface* param = cell ? cell->focusChild() : nullptr;
            param && dynamic_cast<ParamAccessibleBase*>(param)) {
            if (QAccessible::uniqueId(param) == LastFocus()) return;
            QAccessibleEvent focus(param, QAccessible::Focus);
            return FilterUpdate(&focus);
        }
    }
    QAccessibleInterface* iface = e->accessibleInterface();
    LastFocus() = iface ? QAccessible::uniqueId(iface) : 0;
    PassOn(e);
}

} // namespace

void InstallCorvelaAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(CorvelaFactory);
        PlatformHandler() = QAccessible::installUpdateHandler(FilterUpdate);
        return true;
    }();
    (void)installed;
}

namespace {
// Nobody to tell: no interfaces are made, no caption laid out.
bool Heard() {
    return QAccessible::isActive() || ParamEventObserved();
}
void Send(QAccessibleEvent& e) {
    SendParamEvent(e);
}
} // namespace

void TreeAccessible::Announce(TTreeNode* node) {
    if (!node || !Heard() || ParamsOf(node) == params_.end()) return;
    std::vector<ParamAccessible*> known;
    for (auto it = ParamsOf(node); it != params_.end() && it->first.first == node; ++it)
        if (auto* p = static_cast<ParamAccessible*>(QAccessible::accessibleInterface(it->second))) known.push_back(p);
    for (ParamAccessible* p : known) {
        if (!p->isValid()) continue;
        const QString now = p->Value();
        if (p->announced && *p->announced == now) continue;
        const QString before = p->announced.value_or(QString());
        p->announced = now;
        SendParamValueChange(p, before, now);
        if (RenewOnChange(p)) Renew(p->Node(), p->Anchor());
    }
}

void NotifyParamFocus(TCorvela& control, TTreeNode* node, int anchor) {
    if (!node || !Heard()) return;
    if (TreeAccessible* tree = TreeOf(control)) {
        QAccessibleInterface* part = anchor >= 0 ? static_cast<QAccessibleInterface*>(tree->Param(node, anchor))
                                                 : tree->Item(node);
        QAccessibleEvent e(part, QAccessible::Focus);
        Send(e);
    }
}

void NotifyParamValue(TCorvela& control, TTreeNode* node, const std::string& href, const std::string& value) {
    if (!node || !Heard()) return;
    TreeAccessible* tree = TreeOf(control);
    if (!tree) return;
    int anchor = -1;
    const auto keptPlaces = control.CaptionLayout(node);
        const std::vector<TCaptionAnchor>& places = keptPlaces->Anchors();
    for (std::size_t k = 0; k < places.size() && anchor < 0; ++k)
        if (!places[k].Href.empty() && CompareText(places[k].Href, href) == 0) anchor = static_cast<int>(k);
    if (anchor < 0) return;
    bool made = false;
    ParamAccessible* param = tree->Param(node, anchor, &made);
    const QString now = Q(DecodeParamValue(value));
    // A param a reader already knows was told of when its caption changed.
    if (!made && param->announced && *param->announced == now) return;
    const QString before = made ? QString() : param->announced.value_or(QString());
    param->announced = now;
    SendParamValueChange(param, before, now);
    if (RenewOnChange(param)) tree->Renew(node, anchor);
}

void NameParamEditors(TCorvela& control, TTreeNode* node, const std::string& href) {
    if (!node) return;
    std::string value, cls, props;
    control.GetParamInfo(node, href, value, cls, props);
    // The name the param has in the tree.
    QString name = Q(DecodeParamValue(href));
    if (TreeAccessible* tree = TreeOf(control)) {
        const auto keptPlaces = control.CaptionLayout(node);
        const std::vector<TCaptionAnchor>& places = keptPlaces->Anchors();
        for (std::size_t k = 0; k < places.size(); ++k)
            if (!places[k].Href.empty() && CompareText(places[k].Href, href) == 0) {
                name = tree->ReadingOf(node, static_cast<int>(k)).name;
                break;
            }
    }
    NameEditors(control.Activation(), cls, name, &control);
}

} // namespace corvela
