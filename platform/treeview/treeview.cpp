// Sections: the model · nodes · the node list and its stored data · the view (properties,
// geometry and hit tests, painting, events) · published properties.
#include "platform/treeview/treeview.h"

#include "platform/graphics/graphics.h"
#include "platform/graphics/qtcanvas.h"

#include <QAbstractItemModel>
#include <QFocusEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>

namespace corvela {

// ---------------------------------------------------------------------------------------
// The model: one column over the node list, the node itself as internal pointer.
// ---------------------------------------------------------------------------------------

class TreeModel : public QAbstractItemModel {
  public:
    // Only the reference is kept here. The list creates its model inside its own constructor, when
    // it is not yet complete, so nothing may be called on it at this point.
    explicit TreeModel(TTreeNodes& nodes) : nodes_(nodes) {}

    // The inverse of NodeOf. The hidden root becomes the invalid index, which is Qt's way to name
    // the top of a tree. The row comes from the stored index_ without a search, so siblings must
    // be renumbered before an index is made for them.
    QModelIndex IndexOf(const TTreeNode* n) const {
        if (!n || n == nodes_.root_.get()) return {};
        return createIndex(n->index_, 0, const_cast<TTreeNode*>(n));
    }
    // The invalid index gives the hidden root, so the methods below need no special case for the
    // top level. The view's own NodeOf answers nullptr there instead.
    TTreeNode* NodeOf(const QModelIndex& i) const {
        return i.isValid() ? static_cast<TTreeNode*>(i.internalPointer()) : nodes_.root_.get();
    }

    // The bounds are checked before children_ is touched, as Qt's model interface expects an
    // invalid index for a cell that does not exist. With three children, rows 0 to 2 of column 0
    // are valid.
    QModelIndex index(int row, int column, const QModelIndex& parent) const override {
        const TTreeNode* p = NodeOf(parent);
        if (column != 0 || row < 0 || row >= p->Count()) return {};
        return createIndex(row, 0, p->children_[static_cast<std::size_t>(row)].get());
    }
    // For a top-level node parent_ is the hidden root, which IndexOf turns into the invalid index,
    // so Qt never gets an index for the root.
    QModelIndex parent(const QModelIndex& child) const override {
        if (!child.isValid()) return {};
        return IndexOf(NodeOf(child)->parent_);
    }
    // By Qt's convention only column 0 has children. The invalid index has column -1, so it passes
    // the test and gives the number of top-level nodes.
    int rowCount(const QModelIndex& parent) const override {
        if (parent.column() > 0) return 0;
        return NodeOf(parent)->Count();
    }
    int columnCount(const QModelIndex&) const override { return 1; }
    bool hasChildren(const QModelIndex& parent) const override { return NodeOf(parent)->HasChildren(); }
    // Only the text is answered here. Fonts, colours and images are not offered as roles, because
    // PaintRow draws the rows from the nodes directly.
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || role != Qt::DisplayRole) return {};
        TTreeNode* n = NodeOf(index);
        // The label goes through the view's text request, as type-ahead search reads it here.
        return QtCanvas::DecodeText(nodes_.view_ ? nodes_.view_->GetNodeText(n) : n->Text());
    }
    // Both flags are needed for a row to become current and selected. Leaving out the editable and
    // drag flags keeps Qt from starting an edit or a drag.
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    // Must run before children_ changes, with EndInsert after the change; row is the place the new
    // node will take. Rows are added one at a time, so first and last are the same number.
    void BeginInsert(TTreeNode* parent, int row) { beginInsertRows(IndexOf(parent), row, row); }
    void EndInsert() { endInsertRows(); }
    // Must run while the row is still in children_, because views move their current row and drop
    // their indexes in response. EndRemove follows once the row is out.
    void BeginRemove(TTreeNode* parent, int row) { beginRemoveRows(IndexOf(parent), row, row); }
    void EndRemove() { endRemoveRows(); }
    void BeginReset() { beginResetModel(); }
    void EndReset() { endResetModel(); }
    void Changed(TTreeNode* n) {
        const QModelIndex i = IndexOf(n);
        emit dataChanged(i, i);
    }

    // Reorders children while views keep their selection and expanded rows.
    template <class Sorter> void Reorder(Sorter sort) {
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        // A persistent index stores a row number, which the sort makes stale. The nodes behind the
        // indexes are noted first, and their new rows are read afterwards: a selected node that
        // moves from row 2 to row 0 stays selected.
        const QModelIndexList before = persistentIndexList();
        std::vector<TTreeNode*> nodes;
        nodes.reserve(static_cast<std::size_t>(before.size()));
        for (const QModelIndex& i : before)
            nodes.push_back(NodeOf(i));
        // The sort has to leave index_ correct on every node it moved, since the IndexOf calls
        // below read the new row from there.
        sort();
        QModelIndexList after;
        after.reserve(before.size());
        for (TTreeNode* n : nodes)
            after.push_back(IndexOf(n));
        // The two lists run in parallel: entry i of after replaces entry i of before. This has to
        // happen before layoutChanged, when the views look at their indexes again.
        changePersistentIndexList(before, after);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

  private:
    TTreeNodes& nodes_;
};

// Supplies row sizes only. The view overrides drawRow and paints the row itself, so the delegate's
// painting is not used.
class TreeDelegate : public QStyledItemDelegate {
  public:
    // The view is passed as QObject parent, so Qt deletes the delegate together with it and the
    // view keeps a plain pointer.
    explicit TreeDelegate(TCustomTreeView* view) : QStyledItemDelegate(view), view_(view) {}

    // Width past the view's own indentation, so that the column (and the horizontal scroll
    // range) covers the widest label; the height is the item height.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        TTreeNode* n = view_->NodeOf(index);
        // The sum has to reach the label's right edge as LayoutRow computes it. With a 16 pixel
        // image and 50 pixels of text the label ends 16 + 1 + 2 + 50 + 2 = 71 pixels past the
        // indentation, and the width here is 72.
        int w = 2 + view_->LabelTextWidth(n) + 4;
        if (view_->images_) w += view_->images_->Width();
        if (view_->stateImages_) w += view_->stateImages_->Width();
        return QSize(w, view_->itemHeight_);
    }

  private:
    TCustomTreeView* view_;
};

// ---------------------------------------------------------------------------------------
// Nodes
// ---------------------------------------------------------------------------------------

TTreeNode::~TTreeNode() {
    // Iteratively, so that a very deep tree cannot exhaust the stack.
    std::vector<std::unique_ptr<TTreeNode>> pending = std::move(children_);
    while (!pending.empty()) {
        // The children of n move to pending before n dies, so its own destructor finds an empty
        // list and the nesting of destructor calls stays at one level whatever the depth of the
        // tree.
        std::unique_ptr<TTreeNode> n = std::move(pending.back());
        pending.pop_back();
        for (auto& c : n->children_)
            pending.push_back(std::move(c));
        n->children_.clear();
    }
}

// The text is stored first, because both following calls read it. The change is announced while
// the node is still at its old row, and only then may the sort move it.
void TTreeNode::SetText(std::string_view text) {
    text_.assign(text);
    RowChanged();
    if (owner_) owner_->SortAfterInsert(this);
}

void TTreeNode::RowChanged() {
    // A node without a list, a list whose model is not set and the hidden root have no row to
    // announce, so they stop here.
    if (!owner_ || !owner_->model_ || parent_ == nullptr) return;
    owner_->model_->Changed(this);
    // Measuring the column looks at the labels, so it is left out between BeginUpdate and
    // EndUpdate; EndUpdate measures once for all changes.
    if (TCustomTreeView* v = owner_->view_; v && owner_->updateCount_ == 0)
        v->header()->resizeSections(QHeaderView::ResizeToContents);
}

// Counting starts at -1 to leave out the hidden root. A top-level node has one ancestor, the root,
// and gets 0; its child gets 1; the root itself would get -1.
int TTreeNode::Level() const {
    int level = -1;
    for (const TTreeNode* p = parent_; p; p = p->parent_)
        ++level;
    return level;
}

// The hidden root is the one node with a null parent_, so the second test keeps it from callers: a
// top-level node has no Parent.
TTreeNode* TTreeNode::Parent() const {
    return parent_ && parent_->parent_ ? parent_ : nullptr;
}

TCustomTreeView* TTreeNode::TreeView() const {
    return owner_ ? owner_->view_ : nullptr;
}

// Answers nullptr outside 0..Count()-1. The sibling methods rely on this when they ask for the row
// before the first or after the last.
TTreeNode* TTreeNode::Item(int index) const {
    return index >= 0 && index < Count() ? children_[static_cast<std::size_t>(index)].get() : nullptr;
}

TTreeNode* TTreeNode::GetNextSibling() const {
    return parent_ ? parent_->Item(index_ + 1) : nullptr;
}
TTreeNode* TTreeNode::GetPrevSibling() const {
    return parent_ ? parent_->Item(index_ - 1) : nullptr;
}

// The next node in top-to-bottom order, whether or not it is shown: the first child, else the next
// sibling of the node or of its nearest ancestor that has one. With A holding B, and C after A, B
// has no sibling, so the loop climbs to A and returns C. The last node gives nullptr.
TTreeNode* TTreeNode::GetNext() const {
    if (!children_.empty()) return children_.front().get();
    for (const TTreeNode* n = this; n && n->parent_; n = n->parent_)
        if (TTreeNode* s = n->GetNextSibling()) return s;
    return nullptr;
}

// The number is worked out for the whole list at once and kept until the list changes, so reading
// it for many nodes in a row costs one walk. A node without a list gives -1.
int TTreeNode::AbsoluteIndex() const {
    if (!owner_) return -1;
    owner_->EnsureFlat();
    return absoluteIndex_;
}

void TTreeNode::SetImageIndex(int v) {
    imageIndex_ = v;
    RowChanged();
}
void TTreeNode::SetSelectedIndex(int v) {
    selectedIndex_ = v;
    RowChanged();
}
void TTreeNode::SetStateIndex(int v) {
    stateIndex_ = v;
    RowChanged();
}
void TTreeNode::SetOverlayIndex(int v) {
    overlayIndex_ = v;
    RowChanged();
}

// The list keeps one selected pointer instead of a flag per node, so two nodes cannot be selected
// together.
bool TTreeNode::Selected() const {
    return owner_ && owner_->selected_ == this;
}

void TTreeNode::SetSelected(bool selected) {
    if (!owner_) return;
    // Deselecting a node that is not selected must not disturb the one that is, so the current
    // selection is passed back in. The view's path ends in the currentChanged handler, which sets
    // selected_; without a view the pointer is written directly.
    if (TCustomTreeView* v = owner_->view_)
        v->SetSelected(selected ? this : (Selected() ? nullptr : owner_->selected_));
    else if (selected)
        owner_->selected_ = this;
    else if (Selected())
        owner_->selected_ = nullptr;
}

bool TTreeNode::Focused() const {
    const TCustomTreeView* v = TreeView();
    return Selected() && v && v->hasFocus();
}

void TTreeNode::SetExpanded(bool expanded) {
    // A node without children has nothing to show expanded.
    expanded = expanded && HasChildren();
    // The flag is written before the view is told, so it is also right in a list without a view.
    // With one, the expanded and collapsed signals write the same value again.
    expanded_ = expanded;
    if (TCustomTreeView* v = TreeView()) v->setExpanded(v->IndexOf(this), expanded);
}

// The node opens before its descendants. Leaves are visited too, but SetExpanded turns the request
// into false for them.
void TTreeNode::Expand(bool recurse) {
    SetExpanded(true);
    if (recurse)
        for (auto& c : children_)
            c->Expand(true);
}

// Without recurse the descendants keep their own flags, so opening the node again brings back the
// same open branches below it.
void TTreeNode::Collapse(bool recurse) {
    SetExpanded(false);
    if (recurse)
        for (auto& c : children_)
            c->Collapse(true);
}

// Tells whether every ancestor is open, not whether the row is scrolled into view. The node's own
// expanded state plays no part, and a top-level node is always visible in this sense.
bool TTreeNode::IsVisible() const {
    for (const TTreeNode* p = Parent(); p; p = p->Parent())
        if (!p->expanded_) return false;
    return true;
}

TRect TTreeNode::DisplayRect(bool textOnly) const {
    TCustomTreeView* v = TreeView();
    if (!v || !IsVisible()) return {};
    // The rectangle is in viewport coordinates and is invalid when the view has no row for the
    // index; the caller then gets an empty TRect.
    const QRect cell = v->visualRect(v->IndexOf(this));
    if (!cell.isValid()) return {};
    // The row counts as client-wide whatever the scroll position. QRect's bottom is the last pixel
    // inside while TRect's lies one past it: a 16 pixel row from y 32 has bottom() 47 and gives
    // 48.
    if (!textOnly) return TRect{0, cell.top(), v->viewport()->width(), cell.bottom() + 1};
    const auto lay = v->LayoutRow(const_cast<TTreeNode*>(this));
    return TRect{lay.labelLeft, cell.top(), lay.labelRight, cell.bottom() + 1};
}

void TTreeNode::Delete() {
    if (owner_) owner_->Delete(this);
}

void TTreeNode::DeleteChildren() {
    // Delete takes the node out of children_ on each turn, which ends the loop. Going from the
    // back means no remaining sibling has to be renumbered.
    while (!children_.empty())
        owner_->Delete(children_.back().get());
}

// ---------------------------------------------------------------------------------------
// The node list
// ---------------------------------------------------------------------------------------

ENodeDataError::ENodeDataError(std::size_t offset, const std::string& what)
    : std::runtime_error("node data: " + what + " at byte offset " + std::to_string(offset)),
      offset_(offset) {}

// view may be null for a list that stands alone. The root is created with a null parent, the mark
// by which the code recognises it, and it is never given to callers as a node.
TTreeNodes::TTreeNodes(TCustomTreeView* view)
    : view_(view), root_(new TTreeNode(this, nullptr)), model_(std::make_unique<TreeModel>(*this)) {}

// Defined here because destroying the model needs the complete TreeModel, which exists only in
// this source.
TTreeNodes::~TTreeNodes() = default;

// All Add and Insert variants end here. parent must not be null and row must lie in 0..Count().
// The list owns the new node; the returned pointer stays good until the node is deleted, since
// sorting moves only the owning pointers.
TTreeNode* TTreeNodes::InsertAt(TTreeNode* parent, int row, std::string_view text) {
    model_->BeginInsert(parent, row);
    auto owned = std::unique_ptr<TTreeNode>(new TTreeNode(this, parent));
    TTreeNode* n = owned.get();
    n->text_.assign(text);
    parent->children_.insert(parent->children_.begin() + row, std::move(owned));
    // Only the new node and those after it change place. Inserting at row 1 among three nodes
    // writes the indexes 1, 2 and 3 and leaves row 0 alone.
    for (std::size_t i = static_cast<std::size_t>(row); i < parent->children_.size(); ++i)
        parent->children_[i]->index_ = static_cast<int>(i);
    ++count_;
    // Comes before EndInsert, because the view reacts to EndInsert at once and may already ask for
    // absolute positions.
    FlatChanged();
    model_->EndInsert();
    // Sorting is a layout change of its own and may start only after the insertion has been
    // closed.
    SortAfterInsert(n);
    return n;
}

// The node goes to the end of the sibling's level, not directly behind the sibling. A null sibling
// means the top level.
TTreeNode* TTreeNodes::Add(TTreeNode* sibling, std::string_view text) {
    TTreeNode* parent = sibling ? sibling->parent_ : root_.get();
    return InsertAt(parent, parent->Count(), text);
}

TTreeNode* TTreeNodes::AddFirst(TTreeNode* sibling, std::string_view text) {
    return InsertAt(sibling ? sibling->parent_ : root_.get(), 0, text);
}

// Places the node directly before sibling. With no sibling there is no such place, so it is
// appended to the top level.
TTreeNode* TTreeNodes::Insert(TTreeNode* sibling, std::string_view text) {
    if (!sibling) return Add(nullptr, text);
    return InsertAt(sibling->parent_, sibling->index_, text);
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* parent, std::string_view text) {
    TTreeNode* p = parent ? parent : root_.get();
    return InsertAt(p, p->Count(), text);
}

TTreeNode* TTreeNodes::AddChildFirst(TTreeNode* parent, std::string_view text) {
    return InsertAt(parent ? parent : root_.get(), 0, text);
}

// Walks up from node, so the cost is its depth and not the size of the subtree. A node counts as
// part of its own subtree.
bool TTreeNodes::InSubtree(const TTreeNode* node, const TTreeNode* top) const {
    for (const TTreeNode* n = node; n; n = n->parent_)
        if (n == top) return true;
    return false;
}

void TTreeNodes::Delete(TTreeNode* node) {
    // Null, a node of another list and the hidden root are ignored.
    if (!node || node->owner_ != this || !node->parent_) return;
    TTreeNode* parent = node->parent_;
    const int row = node->index_;
    // The view moves its current row off the removed rows (to a neighbour, as a classic
    // tree view does) while the rows are still there.
    model_->BeginRemove(parent, row);
    // gone keeps the whole subtree alive until the method returns. The counting and the selection
    // test below still read these nodes, and the view may do so until EndRemove.
    std::unique_ptr<TTreeNode> gone = std::move(parent->children_[static_cast<std::size_t>(row)]);
    parent->children_.erase(parent->children_.begin() + row);
    for (std::size_t i = static_cast<std::size_t>(row); i < parent->children_.size(); ++i)
        parent->children_[i]->index_ = static_cast<int>(i);
    // The count covers nodes at every level, so the subtree is walked to subtract each one. An
    // explicit stack keeps deep trees off the call stack.
    std::vector<const TTreeNode*> stack{gone.get()};
    while (!stack.empty()) {
        const TTreeNode* t = stack.back();
        stack.pop_back();
        --count_;
        for (auto& c : t->children_)
            stack.push_back(c.get());
    }
    // With a view, the selection has normally moved away during BeginRemove. This covers what
    // remains, such as a list without a view, so that selected_ cannot point at a freed node.
    if (selected_ && InSubtree(selected_, gone.get())) selected_ = nullptr;
    FlatChanged();
    model_->EndRemove();
    // Keeps the rule of SetExpanded that a node without children is not expanded. Otherwise a
    // child added later would belong to a node already marked open.
    if (parent->children_.empty() && parent != root_.get()) parent->expanded_ = false;
}

void TTreeNodes::Clear() {
    model_->BeginReset();
    // The old nodes are parked here and freed on return, after EndReset. Until then the view may
    // hold indexes whose internal pointers lead to them.
    std::vector<std::unique_ptr<TTreeNode>> gone = std::move(root_->children_);
    root_->children_.clear();
    // Has to be done by hand: when a model resets, Qt's selection model drops its state without a
    // signal, so the currentChanged handler does not run.
    selected_ = nullptr;
    count_ = 0;
    FlatChanged();
    model_->EndReset();
}

int TTreeNodes::Count() const {
    return count_;
}

// Rebuilds the list of all nodes in display order, with expansion ignored, only when something
// changed since the last walk. It also writes each node's position into absoluteIndex_, so Item
// and AbsoluteIndex agree.
void TTreeNodes::EnsureFlat() const {
    if (flatValid_) return;
    flat_.clear();
    flat_.reserve(static_cast<std::size_t>(count_));
    // Siblings are pushed last to first so that they pop first to last. For A with children B and
    // C, followed by D, the stack starts as D, A; popping A pushes C and B, which gives A 0, B 1,
    // C 2, D 3.
    std::vector<TTreeNode*> stack;
    for (auto it = root_->children_.rbegin(); it != root_->children_.rend(); ++it)
        stack.push_back(it->get());
    while (!stack.empty()) {
        TTreeNode* n = stack.back();
        stack.pop_back();
        n->absoluteIndex_ = static_cast<int>(flat_.size());
        flat_.push_back(n);
        for (auto it = n->children_.rbegin(); it != n->children_.rend(); ++it)
            stack.push_back(it->get());
    }
    flatValid_ = true;
}

TTreeNode* TTreeNodes::Item(int absoluteIndex) const {
    // count_ is checked first, so a bad index costs no walk. After EnsureFlat the list holds
    // count_ entries, which makes the access below valid.
    if (absoluteIndex < 0 || absoluteIndex >= count_) return nullptr;
    EnsureFlat();
    return flat_[static_cast<std::size_t>(absoluteIndex)];
}

void TTreeNodes::BeginUpdate() {
    // Calls nest, and only the outermost one switches painting off. The counter also runs without
    // a view, so pairs stay balanced either way.
    if (updateCount_++ == 0 && view_) view_->setUpdatesEnabled(false);
}

void TTreeNodes::EndUpdate() {
    // An EndUpdate without a matching BeginUpdate is ignored, so the counter cannot pass below
    // zero. Only the call that brings it to 0 goes on.
    if (updateCount_ == 0 || --updateCount_ > 0 || !view_) return;
    view_->setUpdatesEnabled(true);
    // Makes up for the column measurements that RowChanged left out during the update.
    view_->header()->resizeSections(QHeaderView::ResizeToContents);
    view_->Invalidate();
}

// Must run inside TreeModel::Reorder, which protects the view's indexes while rows move. With a
// view the order comes from CompareNodes, so an override in a derived control applies; without one
// the texts are compared byte by byte.
void TTreeNodes::SortChildren(TTreeNode* parent, bool recurse) {
    auto less = [this](const std::unique_ptr<TTreeNode>& a, const std::unique_ptr<TTreeNode>& b) {
        if (view_) return view_->CompareNodes(a.get(), b.get()) < 0;
        return a->text_ < b->text_;
    };
    std::vector<TTreeNode*> todo{parent};
    while (!todo.empty()) {
        TTreeNode* p = todo.back();
        todo.pop_back();
        // A stable sort leaves nodes that compare equal in their previous order, so sorting again
        // does not shuffle them.
        std::stable_sort(p->children_.begin(), p->children_.end(), less);
        for (std::size_t i = 0; i < p->children_.size(); ++i) {
            // The new row must be recorded at once, as Reorder builds the new indexes from it.
            p->children_[i]->index_ = static_cast<int>(i);
            if (recurse) todo.push_back(p->children_[i].get());
        }
    }
    FlatChanged();
}

// Starts at the hidden root: without recurse just the top level is ordered, with it each level
// below as well.
void TTreeNodes::AlphaSort(bool recurse) {
    model_->Reorder([&] { SortChildren(root_.get(), recurse); });
}

void TTreeNodes::SortAfterInsert(TTreeNode* node) {
    // Without a view there is no sort type, and the hidden root has no siblings. During an update
    // no sort is made per node.
    if (!view_ || updateCount_ > 0 || !node->parent_) return;
    const TSortType t = view_->SortType();
    if (t == TSortType::stNone) return;
    // Only the level the node belongs to can have become unordered, so its siblings are sorted and
    // their subtrees are left alone.
    model_->Reorder([&] { SortChildren(node->parent_, false); });
}

// ---- Stored node data -------------------------------------------------------------------

namespace {

constexpr std::size_t kRecordFixed = 25; // five numbers, the child count, the text length
// The text length is stored in a single byte, which ends at 255.
constexpr std::size_t kMaxText = 255;

// Puts four bytes together lowest first, whatever the byte order of the machine. The bytes 1C 00
// 00 00 give 28, and FF FF FF FF gives -1. The caller must have checked that at + 4 does not pass
// the end.
std::int32_t Read32(std::span<const std::uint8_t> d, std::size_t at) {
    const std::uint32_t v = static_cast<std::uint32_t>(d[at]) | static_cast<std::uint32_t>(d[at + 1]) << 8 |
                            static_cast<std::uint32_t>(d[at + 2]) << 16 |
                            static_cast<std::uint32_t>(d[at + 3]) << 24;
    return static_cast<std::int32_t>(v);
}

// The inverse of Read32: appends the lowest byte first. Negative numbers arrive cast to unsigned
// and come back unchanged.
void Write32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 24));
}

} // namespace

// Parses the whole block into a detached tree under a fresh hidden root; nothing of the
// list is touched, so a failure leaves it as it was. Iterative: nesting depth is bounded
// only by the data.
std::unique_ptr<TTreeNode> TTreeNodes::ParseData(std::span<const std::uint8_t> d, TTreeNodes* owner,
                                                 int& count) {
    const std::size_t n = d.size();
    // The shortest valid block is the four-byte root count; an empty block is refused here, so
    // callers treat it separately.
    if (n < 4) throw ENodeDataError(0, "the data ends before the root count");
    const std::int32_t roots = Read32(d, 0);
    if (roots < 0) throw ENodeDataError(0, "negative root count " + std::to_string(roots));
    std::unique_ptr<TTreeNode> top(new TTreeNode(owner, nullptr));
    count = 0;

    struct Pending {
        TTreeNode* parent;
        std::int32_t left; // records still to read under parent
    };
    // The top entry is the parent whose children come next in the data. A node's children follow
    // its own record directly, so it is pushed after being read and its siblings resume once it is
    // used up.
    std::vector<Pending> stack{{top.get(), roots}};
    std::size_t pos = 4;
    while (!stack.empty()) {
        // A finished parent is dropped. With a root count of 0 this empties the stack at once, and
        // the result is an empty tree.
        if (stack.back().left == 0) {
            stack.pop_back();
            continue;
        }
        // The count is lowered and the parent copied out before anything is pushed, because a push
        // may move the stack's storage and make references into it invalid.
        --stack.back().left;
        TTreeNode* parent = stack.back().parent;
        if (pos + 4 > n)
            throw ENodeDataError(pos, parent == top.get()
                                          ? "the data ends where a root node record was expected"
                                          : "the data ends where a child node record was expected "
                                            "(child count larger than what follows)");
        const std::int32_t size = Read32(d, pos);
        // The size excludes its own four bytes and must lie in 25..280, the fixed part plus 0 to
        // 255 bytes of text. Checking this first also keeps a negative size from turning into a
        // huge unsigned number below.
        if (size < static_cast<std::int32_t>(kRecordFixed) ||
            size > static_cast<std::int32_t>(kRecordFixed + kMaxText))
            throw ENodeDataError(pos, "node record size " + std::to_string(size) + " is outside 25..280");
        if (pos + 4 + static_cast<std::size_t>(size) > n)
            throw ENodeDataError(pos, "node record size " + std::to_string(size) +
                                          " runs past the end of the data");
        // b is where the fixed part begins: five numbers at offsets 0 to 16, the child count at
        // 20, the text length at 24 and the text from 25. A three-byte text makes the size 28, and
        // the next record starts 32 bytes after pos.
        const std::size_t b = pos + 4;
        const std::size_t len = d[b + 24];
        // The size and the text length say the same thing twice, so they must agree; otherwise the
        // next record would be looked for in the wrong place.
        if (kRecordFixed + len != static_cast<std::size_t>(size))
            throw ENodeDataError(pos, "node record size " + std::to_string(size) +
                                          " does not match its text length " + std::to_string(len));
        const std::int32_t children = Read32(d, b + 20);
        // A count that is too large is not caught here. Nothing is reserved for it, and reading
        // stops with an error at the record that is not there.
        if (children < 0) throw ENodeDataError(b + 20, "negative child count " + std::to_string(children));

        auto owned = std::unique_ptr<TTreeNode>(new TTreeNode(owner, parent));
        TTreeNode* node = owned.get();
        node->imageIndex_ = Read32(d, b);
        node->selectedIndex_ = Read32(d, b + 4);
        node->stateIndex_ = Read32(d, b + 8);
        node->overlayIndex_ = Read32(d, b + 12);
        // Goes through an unsigned type so that a value with the top bit set is not extended with
        // sign bits.
        node->data_ = static_cast<std::uint32_t>(Read32(d, b + 16));
        node->text_.assign(reinterpret_cast<const char*>(d.data() + b + 25), len);
        // Taken before the node is appended, when the number of children equals the row it is
        // about to get.
        node->index_ = parent->Count();
        parent->children_.push_back(std::move(owned));
        ++count;
        pos = b + static_cast<std::size_t>(size);
        if (children > 0) stack.push_back({node, children});
    }
    // The records have to fill the block exactly. On this and every other error, top frees the
    // nodes read so far.
    if (pos != n) throw ENodeDataError(pos, "unexpected bytes after the last node");
    return top;
}

// Runs the same parser as ReadData and throws the tree away, so data that passes here also parses
// there. Bad data is reported by the ENodeDataError that ParseData throws.
void TTreeNodes::CheckData(std::span<const std::uint8_t> data) {
    int count = 0;
    (void)ParseData(data, nullptr, count);
}

void TTreeNodes::ReadData(std::span<const std::uint8_t> data) {
    int count = 0;
    // Parsing comes before BeginReset: if it throws, neither the list nor the view has been
    // touched.
    std::unique_ptr<TTreeNode> fresh = ParseData(data, this, count);
    model_->BeginReset();
    // As in Clear, the replaced nodes live until the method returns, after the view has let go of
    // its indexes.
    std::vector<std::unique_ptr<TTreeNode>> gone = std::move(root_->children_);
    root_->children_ = std::move(fresh->children_);
    // The top-level nodes still point at the temporary root, which is about to be freed. Deeper
    // nodes need no change, because their parents stayed at the same address.
    for (auto& c : root_->children_)
        c->parent_ = root_.get();
    selected_ = nullptr;
    count_ = count;
    FlatChanged();
    model_->EndReset();
    if (view_) view_->header()->resizeSections(QHeaderView::ResizeToContents);
}

// Writes what ParseData reads: the number of top-level nodes, then one record per node with its
// children directly behind it. Expansion and selection are not stored.
std::vector<std::uint8_t> TTreeNodes::WriteData() const {
    std::vector<std::uint8_t> out;
    Write32(out, static_cast<std::uint32_t>(root_->Count()));
    std::vector<const TTreeNode*> stack;
    for (auto it = root_->children_.rbegin(); it != root_->children_.rend(); ++it)
        stack.push_back(it->get());
    while (!stack.empty()) {
        const TTreeNode* n = stack.back();
        stack.pop_back();
        // The length byte allows 255 bytes, so of a longer text the first 255 are written: 300
        // bytes of text give a record size of 280.
        const std::size_t len = std::min(n->text_.size(), kMaxText);
        Write32(out, static_cast<std::uint32_t>(kRecordFixed + len));
        Write32(out, static_cast<std::uint32_t>(n->imageIndex_));
        Write32(out, static_cast<std::uint32_t>(n->selectedIndex_));
        Write32(out, static_cast<std::uint32_t>(n->stateIndex_));
        Write32(out, static_cast<std::uint32_t>(n->overlayIndex_));
        Write32(out, static_cast<std::uint32_t>(n->data_));
        Write32(out, static_cast<std::uint32_t>(n->Count()));
        out.push_back(static_cast<std::uint8_t>(len));
        out.insert(out.end(), n->text_.begin(), n->text_.begin() + static_cast<std::ptrdiff_t>(len));
        // Pushed in reverse so that the first child is written next, right behind its parent, as
        // the reader expects.
        for (auto it = n->children_.rbegin(); it != n->children_.rend(); ++it)
            stack.push_back(it->get());
    }
    return out;
}

// ---------------------------------------------------------------------------------------
// The view: construction and properties
// ---------------------------------------------------------------------------------------

namespace {

// A TColor may name a system colour such as clWindow, so it is resolved to plain red, green and
// blue before Qt sees it.
QColor ToQColor(TColor c) {
    const std::uint32_t rgb = ColorToRGB(c);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

// Folds only a to z, so the order does not depend on the locale, and bytes of 0x80 and above
// compare as unsigned values after ASCII. If one text begins with the other, the shorter comes
// first: "item" against "Item2" gives -1.
int CompareAsciiNoCase(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        auto fold = [](char c) {
            return static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        };
        const int d = fold(a[i]) - fold(b[i]);
        if (d) return d;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

} // namespace

TCustomTreeView::TCustomTreeView(TComponent* owner)
    : QTreeView(owner ? owner->AsWidget() : nullptr), TComponent(owner),
      items_(std::make_unique<TTreeNodes>(this)), measure_(std::make_unique<QtCanvas>()) {
    // measure_ needs the font before DefaultItemHeight uses it, and the row height must be known
    // before the model is attached, because the delegate's sizeHint returns it.
    measure_->Font.Assign(font_);
    itemHeight_ = DefaultItemHeight();
    delegate_ = new TreeDelegate(this);
    setItemDelegate(delegate_);
    // Attaching the model creates the header's column 0 and the selection model, so the resize
    // mode and the currentChanged connection below have to come later.
    setModel(items_->Model());
    setHeaderHidden(true);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // Qt may then take one row's height for all, which holds because sizeHint always returns
    // itemHeight_ and spares it from asking for every row.
    setUniformRowHeights(true);
    setIndentation(19);
    setRootIsDecorated(true);
    setItemsExpandable(true);
    setExpandsOnDoubleClick(false); // our double-click handler toggles, on the label only
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // LayoutRow subtracts the scroll bar's value from x positions, so that value has to be in
    // pixels.
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setAllColumnsShowFocus(false);
    setAnimated(false);
    // Without tracking, Qt sends move events only while a button is down, and DoMouseMove would
    // miss plain hovering.
    viewport()->setMouseTracking(true);
    setFont(QtCanvas::ToQFont(font_));
    SetColor(color_);

    // The one place where the view changes selected_, whether the change came from SetSelected,
    // the keyboard or the removal of rows. The pointer is updated before Change runs, so an
    // override already sees the new selection.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) {
                items_->selected_ = current.isValid() ? NodeOf(current) : nullptr;
                viewport()->update();
                Change(items_->selected_);
            });
    // Qt can also expand and collapse rows by itself, for example from the keyboard; these two
    // connections keep the node's flag in step.
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& i) { NodeOf(i)->expanded_ = true; });
    connect(this, &QTreeView::collapsed, this,
            [this](const QModelIndex& i) { NodeOf(i)->expanded_ = false; });
}

TCustomTreeView::~TCustomTreeView() {
    // The handlers registered with the lists capture this view, and a list may live longer than
    // it, so they have to be withdrawn.
    if (images_) images_->RemoveDestroyHandler(imagesHandler_);
    if (stateImages_) stateImages_->RemoveDestroyHandler(stateImagesHandler_);
    // The view lets go of the model before the nodes go.
    setModel(nullptr);
}

QModelIndex TCustomTreeView::IndexOf(const TTreeNode* node) const {
    return items_->Model()->IndexOf(node);
}
// An invalid index gives nullptr, which callers read as "no node here"; the model's NodeOf gives
// the hidden root instead.
TTreeNode* TCustomTreeView::NodeOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<TTreeNode*>(index.internalPointer()) : nullptr;
}

void TCustomTreeView::SetSelected(TTreeNode* node) {
    // A node of another list has no row in this view, so the call does nothing.
    if (node && node->Owner() != items_.get()) return;
    if (node) {
        // Showing a node selects it where the user can see it.
        for (TTreeNode* p = node->Parent(); p; p = p->Parent())
            if (!p->Expanded()) p->SetExpanded(true);
        // selected_ is not set here; the currentChanged handler does it, and Change is therefore
        // called only when the current node really differs.
        setCurrentIndex(IndexOf(node));
    } else {
        selectionModel()->clear();
    }
}

// A negative indent becomes 0. Labels start further left or right afterwards, so the column is
// measured again.
void TCustomTreeView::SetIndent(int pixels) {
    setIndentation(std::max(0, pixels));
    header()->resizeSections(QHeaderView::ResizeToContents);
    Invalidate();
}

int TCustomTreeView::DefaultItemHeight() const {
    // The font's text height and a little air, even as the classic control keeps it.
    const int h = measure_->TextHeight("Wg") + 3;
    // Clearing the lowest bit rounds down to an even number: a text height of 16 gives 19 and then
    // 18. The result is at least 2.
    return std::max(2, h & ~1);
}

void TCustomTreeView::SetItemHeight(int pixels) {
    if (pixels <= 0) {
        // Clearing the flag lets SetFont derive the height from the font again; a height set by
        // the caller survives a font change.
        itemHeightSet_ = false;
        itemHeight_ = DefaultItemHeight();
    } else {
        // Rows stay even-sized so that the dotted lines join from row to row.
        itemHeightSet_ = true;
        // 17 becomes 16. A height of 1 is kept as it is, because clearing its lowest bit would
        // give 0.
        itemHeight_ = pixels > 1 ? pixels & ~1 : 1;
    }
    ApplyItemHeight();
}

void TCustomTreeView::ApplyItemHeight() {
    // The view keeps the row positions it has worked out, so a new height takes effect only after
    // a new layout.
    doItemsLayout();
    Invalidate();
}

void TCustomTreeView::SetShowButtons(bool v) {
    showButtons_ = v;
    Invalidate();
}
void TCustomTreeView::SetShowLines(bool v) {
    showLines_ = v;
    Invalidate();
}
// Shifts all rows by one indent. When off, top-level nodes have no column of their own and so show
// neither line nor button.
void TCustomTreeView::SetShowRoot(bool v) {
    setRootIsDecorated(v);
    header()->resizeSections(QHeaderView::ResizeToContents);
    Invalidate();
}
void TCustomTreeView::SetHideSelection(bool v) {
    hideSelection_ = v;
    Invalidate();
}
void TCustomTreeView::SetSortType(TSortType v) {
    // Stored first, because CompareNodes reads it during the sort. Going to stNone leaves the rows
    // in their present order.
    sortType_ = v;
    if (v != TSortType::stNone) items_->AlphaSort(true);
}
void TCustomTreeView::SetBorderStyle(TBorderStyle v) {
    borderStyle_ = v;
    if (v == TBorderStyle::bsNone)
        setFrameShape(QFrame::NoFrame);
    else
        setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
}

// Called while the list is being destroyed, so its handler needs no removal. One list can serve
// both purposes, hence two separate tests.
void TCustomTreeView::ImageListGone(TCustomImageList* list) {
    if (images_ == list) {
        images_ = nullptr;
        imagesHandler_ = 0;
    }
    if (stateImages_ == list) {
        stateImages_ = nullptr;
        stateImagesHandler_ = 0;
    }
    header()->resizeSections(QHeaderView::ResizeToContents);
    Invalidate();
}

void TCustomTreeView::SetImages(TCustomImageList* list) {
    // The old registration goes first, or the former list would still call this view when it dies.
    // A handler number of 0 stands for no registration.
    if (images_) images_->RemoveDestroyHandler(imagesHandler_);
    images_ = list;
    imagesHandler_ = list ? list->AddDestroyHandler([this](TCustomImageList* l) { ImageListGone(l); }) : 0;
    header()->resizeSections(QHeaderView::ResizeToContents);
    Invalidate();
}

void TCustomTreeView::SetStateImages(TCustomImageList* list) {
    if (stateImages_) stateImages_->RemoveDestroyHandler(stateImagesHandler_);
    stateImages_ = list;
    stateImagesHandler_ =
        list ? list->AddDestroyHandler([this](TCustomImageList* l) { ImageListGone(l); }) : 0;
    header()->resizeSections(QHeaderView::ResizeToContents);
    Invalidate();
}

void TCustomTreeView::SetColor(TColor c) {
    color_ = c;
    QPalette pal = palette();
    // This role fills the part of the viewport below the last row; the rows themselves are filled
    // by PaintRow from color_.
    pal.setColor(QPalette::Base, ToQColor(c));
    setPalette(pal);
    Invalidate();
}

void TCustomTreeView::SetFont(const TFont& f) {
    font_.Assign(f);
    // The measuring canvas has to get the font before DefaultItemHeight below, or the height would
    // follow the old font.
    measure_->Font.Assign(f);
    setFont(QtCanvas::ToQFont(f));
    if (!itemHeightSet_) itemHeight_ = DefaultItemHeight();
    ApplyItemHeight();
    header()->resizeSections(QHeaderView::ResizeToContents);
}

void TCustomTreeView::SetCursor(TCursor c) {
    cursor_ = c;
    switch (c) {
    case crDefault:
        // Default means no cursor of its own, so the one of the parent widget shows. All cursors
        // are set on the viewport, since it covers the area under the mouse.
        viewport()->unsetCursor();
        break;
    case crHandPoint:
        viewport()->setCursor(Qt::PointingHandCursor);
        break;
    case crIBeam:
        viewport()->setCursor(Qt::IBeamCursor);
        break;
    case crCross:
        viewport()->setCursor(Qt::CrossCursor);
        break;
    case crHourGlass:
        viewport()->setCursor(Qt::WaitCursor);
        break;
    case crDrag:
        viewport()->setCursor(Qt::DragMoveCursor);
        break;
    default:
        viewport()->setCursor(Qt::ArrowCursor);
        break;
    }
}

int TCustomTreeView::GetHScrollPos() const {
    return horizontalScrollBar()->value();
}
// The scroll bar limits pos to its range, so a negative value ends at its minimum. DoHScroll
// follows through scrollContentsBy if the position really changed.
void TCustomTreeView::SetHScrollPos(int pos) {
    horizontalScrollBar()->setValue(pos);
}

void TCustomTreeView::Invalidate() {
    viewport()->update();
}

void TCustomTreeView::SetDesigning(bool designing) {
    TComponent::SetDesigning(designing);
    Invalidate();
}

void TCustomTreeView::SetParentComponent(TComponent* parent) {
    TComponent::SetParentComponent(parent);
    QWidget* w = parent ? parent->AsWidget() : nullptr;
    // Qt hides a widget when it gets a new parent, so nothing is done if the parent is already
    // right. A parent without a widget leaves the Qt parent as it was.
    if (w && parentWidget() != w) setParent(w);
}

std::string TCustomTreeView::GetNodeText(TTreeNode* node) {
    return node ? node->Text() : std::string();
}

int TCustomTreeView::GetNodeImageIndex(TTreeNode* node, bool selected) {
    return selected ? node->SelectedIndex() : node->ImageIndex();
}

// With this answer no row asks for CustomDrawItemPrePaint, so a derived control must override this
// method to take part in drawing rows.
unsigned TCustomTreeView::CustomDrawPrePaint() {
    return CDRF_DODEFAULT;
}
unsigned TCustomTreeView::CustomDrawItemPrePaint(TTreeNode*, unsigned, TColor&, TColor&) {
    return CDRF_DODEFAULT;
}
void TCustomTreeView::CustomDrawItemPostPaint(TCanvas&, TTreeNode*, const TRect&, unsigned) {}

int TCustomTreeView::CompareNodes(TTreeNode* a, TTreeNode* b) {
    const auto byData = [&] { return a->Data() < b->Data() ? -1 : a->Data() > b->Data() ? 1 : 0; };
    if (sortType_ == TSortType::stData) return byData();
    // The texts compared are the labels as shown, not the stored captions. With stBoth the data
    // decides between equal labels; with stNone, when AlphaSort is called directly, the labels
    // alone count.
    const int t = CompareAsciiNoCase(GetNodeText(a), GetNodeText(b));
    return t != 0 || sortType_ != TSortType::stBoth ? t : byData();
}

// ---------------------------------------------------------------------------------------
// The view: geometry and hit tests
// ---------------------------------------------------------------------------------------

int TCustomTreeView::LabelTextWidth(TTreeNode* node) const {
    // The text request is a non-const virtual because a derived control may answer it from its own
    // state, hence the cast.
    return measure_->TextWidth(const_cast<TCustomTreeView*>(this)->GetNodeText(node));
}

// The one source of x positions for painting, hit tests and DisplayRect, so they cannot drift
// apart. Indent 19 with ShowRoot, level 1, no images and no scrolling gives column 1, centre 28,
// content at 38 and labelLeft 40; a text of 50 pixels ends the label at 92.
TCustomTreeView::RowLayout TCustomTreeView::LayoutRow(TTreeNode* node, int labelWidth) const {
    RowLayout r;
    const int hs = GetHScrollPos();
    const int indent = Indent();
    const int root = ShowRoot() ? 1 : 0;
    const int column = node->Level() + root - 1;
    // Without ShowRoot a top-level node gets column -1: there is no space left of it for a line or
    // a button.
    r.hasColumn = column >= 0;
    r.buttonCenterX = column * indent + indent / 2 - hs;
    int x = (node->Level() + root) * indent - hs;
    r.stateLeft = x;
    if (stateImages_) x += stateImages_->Width();
    r.imageLeft = x;
    if (images_) x += images_->Width() + 1;
    r.labelLeft = x + 2;
    // The extra 2 leave one pixel on either side of the text. A width of 0 is a real measurement,
    // so -1 is what asks for measuring here.
    r.labelRight = r.labelLeft + (labelWidth >= 0 ? labelWidth : LabelTextWidth(node)) + 2;
    return r;
}

TTreeNode* TCustomTreeView::GetNodeAt(int x, int y) const {
    if (x < 0 || x >= viewport()->width() || y < 0) return nullptr;
    // The x passed to indexAt is the column's own left edge. The column may be narrower than the
    // client area, and a point to the right of it still belongs to the row. Below the last row the
    // answer is nullptr.
    return NodeOf(indexAt(QPoint(header()->sectionViewportPosition(0), y)));
}

// Outside the client area up to two answers combine: (-1, -1) gives htToLeft with htAbove. Inside
// it a single value is returned.
THitTests TCustomTreeView::GetHitTestInfoAt(int x, int y) const {
    THitTests outside = 0;
    if (x < 0) outside |= htToLeft;
    if (x >= viewport()->width()) outside |= htToRight;
    if (y < 0) outside |= htAbove;
    if (y >= viewport()->height()) outside |= htBelow;
    if (outside) return outside;
    TTreeNode* node = GetNodeAt(x, y);
    if (!node) return htNowhere;
    const RowLayout r = LayoutRow(node);
    const int indent = Indent();
    const int hs = GetHScrollPos();
    const int contentLeft = (node->Level() + (ShowRoot() ? 1 : 0)) * indent - hs;
    if (x < contentLeft) {
        const int columnLeft = contentLeft - indent;
        // The whole indent-wide column counts as the button, not just the small box: at level 0
        // with indent 19 and no scrolling that is x 0 to 18. A node without children has no
        // button, so the point falls to htOnIndent.
        if (r.hasColumn && showButtons_ && node->HasChildren() && x >= columnLeft) return htOnButton;
        return htOnIndent;
    }
    if (stateImages_ && x >= r.stateLeft && x < r.stateLeft + stateImages_->Width()) return htOnStateIcon;
    if (images_ && x >= r.imageLeft && x < r.imageLeft + images_->Width()) return htOnIcon;
    if (x >= r.labelLeft && x < r.labelRight) return htOnLabel;
    if (x >= r.labelRight) return htOnRight;
    // What remains are the few pixels between the images and the label, which count as neither.
    return htOnIndent;
}

// ---------------------------------------------------------------------------------------
// The view: painting
// ---------------------------------------------------------------------------------------

void TCustomTreeView::paintEvent(QPaintEvent* e) {
    // The answer is kept for PaintRow, because the rows are drawn inside the base call below. It
    // must be asked before that, even when no row will be painted.
    paintStageAnswer_ = CustomDrawPrePaint();
    QTreeView::paintEvent(e);
}

void TCustomTreeView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    TTreeNode* node = NodeOf(index);
    if (!node) return;
    // The row spans the client width whatever the column's width, as the caption painting
    // of a derived control runs to the right edge.
    PaintRow(*painter, node, QRect(0, option.rect.top(), viewport()->width(), option.rect.height()));
}

// Draws in layers: row background, lines, button, images, label, and last the derived control's
// own painting. The cast to non-const is needed because Qt's drawRow is const while the handlers
// are not.
void TCustomTreeView::PaintRow(QPainter& p, TTreeNode* node, const QRect& row) const {
    auto* self = const_cast<TCustomTreeView*>(this);
    const bool focused = hasFocus();
    // Selected here means shown as selected; without the focus and with HideSelection on, the row
    // gets the normal colours.
    const bool selected = node->Selected() && (focused || !hideSelection_);
    unsigned state = 0;
    if (selected) state |= CDIS_SELECTED;
    if (node->Selected() && focused) state |= CDIS_FOCUS;

    TColor textColor = font_.Color();
    TColor backColor = color_;
    if (selected) {
        // Without the focus a kept selection shows in the quieter button face colour.
        textColor = focused ? clHighlightText : clBtnText;
        backColor = focused ? clHighlight : clBtnFace;
    }
    unsigned itemAnswer = CDRF_DODEFAULT;
    // The handler may change both colours through the references. They apply to the label only;
    // the rest of the row is filled with color_.
    if (paintStageAnswer_ & CDRF_NOTIFYITEMDRAW)
        itemAnswer = self->CustomDrawItemPrePaint(node, state, textColor, backColor);

    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(row, ToQColor(color_));
    // One text request per row: the label is measured and drawn from the same answer.
    const std::string text = self->GetNodeText(node);
    const RowLayout r = LayoutRow(node, measure_->TextWidth(text));
    const int top = row.top();
    const int h = row.height();
    const int mid = top + h / 2;
    const int indent = Indent();
    const int hs = GetHScrollPos();
    const int root = ShowRoot() ? 1 : 0;

    if (showLines_) {
        // Dotted lines on a checkerboard of the content (not the screen), so that dots of
        // neighbouring rows and of the horizontal and vertical strokes line up when scrolled.
        const int oy = verticalOffset();
        std::vector<QPoint> dots;
        // The ranges include the start and leave out the end. Scroll offsets are added before the
        // parity test, so a dot belongs to a place in the content: scrolling by one pixel moves
        // the pattern along instead of inverting it.
        auto vline = [&](int x, int y0, int y1) {
            for (int y = y0; y < y1; ++y)
                if (((x + hs) + (y + oy)) % 2 == 0) dots.emplace_back(x, y);
        };
        auto hline = [&](int x0, int x1, int y) {
            for (int x = x0; x < x1; ++x)
                if (((x + hs) + (y + oy)) % 2 == 0) dots.emplace_back(x, y);
        };
        auto columnCenter = [&](int level) { return (level + root - 1) * indent + indent / 2 - hs; };
        if (r.hasColumn) {
            const int cx = r.buttonCenterX;
            const bool firstOfAll = !node->Parent() && node->Index() == 0;
            // The first top-level node has nothing above it, so its line starts at the middle; a
            // node without a next sibling ends it there. The + 1 includes the middle pixel, where
            // the horizontal stroke begins.
            vline(cx, firstOfAll ? mid : top, node->GetNextSibling() ? top + h : mid + 1);
            hline(cx, (node->Level() + root) * indent - hs, mid);
        }
        // An ancestor with a later sibling has its line running past this row. Where an ancestor
        // is the last of its level, the column stays empty.
        for (TTreeNode* a = node->Parent(); a; a = a->Parent())
            if (a->Level() + root - 1 >= 0 && a->GetNextSibling())
                vline(columnCenter(a->Level()), top, top + h);
        p.setPen(QColor(128, 128, 128));
        if (!dots.empty()) p.drawPoints(dots.data(), static_cast<int>(dots.size()));
    }

    if (showButtons_ && r.hasColumn && node->HasChildren()) {
        // The classic 9 x 9 box: grey frame, white inside, black sign.
        const int cx = r.buttonCenterX;
        // With a one pixel pen drawRect covers one pixel more than the given size, so 8 draws 9
        // pixels from cx - 4 to cx + 4. The fill is widened by 1 to match, and it also covers the
        // dotted lines beneath.
        const QRect box(cx - 4, mid - 4, 8, 8);
        p.fillRect(box.adjusted(0, 0, 1, 1), Qt::white);
        p.setPen(QColor(128, 128, 128));
        p.drawRect(box);
        p.setPen(Qt::black);
        p.drawLine(cx - 2, mid, cx + 2, mid);
        // The second stroke turns the minus into a plus for a closed node.
        if (!node->Expanded()) p.drawLine(cx, mid - 2, cx, mid + 2);
    }

    QtCanvas canvas(&p);
    if (stateImages_ && node->StateIndex() >= 0)
        stateImages_->Draw(canvas, r.stateLeft, top + (h - stateImages_->Height()) / 2, node->StateIndex());
    // Node selection alone chooses the image, so the selected image stays even while the highlight
    // is hidden for lack of focus.
    if (images_)
        images_->Draw(canvas, r.imageLeft, top + (h - images_->Height()) / 2,
                      self->GetNodeImageIndex(node, node->Selected()));

    // The label: its background, then the plain text one pixel in, centred in the row.
    const TRect label{r.labelLeft, top, r.labelRight, top + h};
    p.fillRect(QRect(label.Left, label.Top, label.Width(), label.Height()), ToQColor(backColor));
    canvas.Font.Assign(font_);
    canvas.Font.SetColor(textColor);
    canvas.Brush.SetStyle(TBrushStyle::bsClear);
    const int th = canvas.TextHeight("Wg");
    // The height is that of a fixed sample and not of this text, so captions with and without
    // descenders share one baseline. In an 18 pixel row with a text height of 16 the text starts 1
    // pixel down.
    TRect textRect{label.Left + 1, top + (h - th) / 2, label.Right, top + (h - th) / 2 + th};
    // DT_NOPREFIX draws an ampersand as it stands instead of underlining the next letter.
    canvas.DrawText(text, textRect, DT_SINGLELINE | DT_NOPREFIX);
    if (state & CDIS_FOCUS) canvas.DrawFocusRect(label);
    p.restore();

    // Comes after restore, so the handler starts from the painter state as it was before this row.
    // It gets the whole row, and the + 1 turns QRect's inclusive edges into the exclusive ones of
    // TRect.
    if (itemAnswer & CDRF_NOTIFYPOSTPAINT) {
        p.save();
        QtCanvas fresh(&p);
        self->CustomDrawItemPostPaint(fresh, node,
                                      TRect{row.left(), row.top(), row.right() + 1, row.bottom() + 1}, state);
        p.restore();
    }
}

// ---------------------------------------------------------------------------------------
// The view: events
// ---------------------------------------------------------------------------------------

void TCustomTreeView::mousePressEvent(QMouseEvent* e) {
    const QPoint pt = e->position().toPoint();
    // Ignoring the event lets Qt pass it on to the parent widget, which is how the designer gets
    // the press.
    if (Designing() && !DesignHitTest(pt.x(), pt.y())) {
        e->ignore();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // Node and hit are both taken before the click acts, because opening or closing a node moves
    // the rows below it.
    TTreeNode* node = GetNodeAt(pt.x(), pt.y());
    const THitTests hit = GetHitTestInfoAt(pt.x(), pt.y());
    if (e->button() == Qt::LeftButton) {
        // A classic tree selects on the label or icon only, and toggles on the button.
        if (node && (hit & htOnButton))
            node->SetExpanded(!node->Expanded());
        else if (node && (hit & htOnItem))
            SetSelected(node);
        // Called for every left press, also beside the rows, and after the toggle or selection, so
        // the handler sees the new state.
        DoLButtonDown(pt.x(), pt.y());
    } else if (e->button() == Qt::RightButton) {
        if (rightClickSelect_ && node && (hit & htOnItem)) SetSelected(node);
    }
    e->accept();
}

// Qt delivers the second press of a double click here and not to mousePressEvent. A left double
// click on the label or an image toggles the node; the button column is not part of htOnItem.
void TCustomTreeView::mouseDoubleClickEvent(QMouseEvent* e) {
    const QPoint pt = e->position().toPoint();
    if (Designing() && !DesignHitTest(pt.x(), pt.y())) {
        e->ignore();
        return;
    }
    TTreeNode* node = GetNodeAt(pt.x(), pt.y());
    if (e->button() == Qt::LeftButton && node && (GetHitTestInfoAt(pt.x(), pt.y()) & htOnItem))
        node->SetExpanded(!node->Expanded());
    e->accept();
}

// The base class is not called, so dragging with a button held does not change the selection.
void TCustomTreeView::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pt = e->position().toPoint();
    DoMouseMove(pt.x(), pt.y(), e->buttons());
    e->accept();
}

void TCustomTreeView::mouseReleaseEvent(QMouseEvent* e) {
    e->accept();
}

void TCustomTreeView::resizeEvent(QResizeEvent* e) {
    // The base class goes first, so that DoSize finds the scroll ranges already fitted to the new
    // size.
    QTreeView::resizeEvent(e);
    DoSize();
}

void TCustomTreeView::scrollContentsBy(int dx, int dy) {
    QTreeView::scrollContentsBy(dx, dy);
    // Vertical scrolling is not reported. The contents have already moved, so GetHScrollPos gives
    // the new position inside DoHScroll.
    if (dx != 0) DoHScroll();
}

void TCustomTreeView::focusInEvent(QFocusEvent* e) {
    QTreeView::focusInEvent(e);
    Invalidate(); // selection colours depend on the focus
}

void TCustomTreeView::focusOutEvent(QFocusEvent* e) {
    QTreeView::focusOutEvent(e);
    Invalidate();
}

// ---------------------------------------------------------------------------------------
// Published properties
// ---------------------------------------------------------------------------------------

TPropInfo ItemsDataProperty(std::function<TTreeNodes&(TComponent&)> items) {
    // The items callback finds the list in whatever component it is given. Each lambda keeps its
    // own copy, so the description stays usable after this call and holds no pointer to a view.
    TPropInfo p;
    p.Name = "Items.Data";
    p.Type = TPropType::Binary;
    p.Get = [items](const TComponent& c) {
        const TTreeNodes& nodes = items(const_cast<TComponent&>(c));
        // An empty list is stored as no bytes instead of a zero root count, which makes it equal
        // to the default below.
        return TValue::Binary(nodes.Count() ? nodes.WriteData() : std::vector<std::uint8_t>{});
    };
    p.Set = [items](TComponent& c, const TValue& v) {
        // No bytes means an empty list and has to be handled here, since the parser refuses fewer
        // than four.
        if (v.Bytes.empty())
            items(c).Clear();
        else
            items(c).ReadData(v.Bytes);
    };
    // Checks the bytes without touching a component, so a bad value can be refused before Set is
    // called.
    p.Validate = [](const TValue& v) {
        if (!v.Bytes.empty()) TTreeNodes::CheckData(v.Bytes);
    };
    p.Default = TValue::Binary({});
    return p;
}

// ItemHeight is the one integer property given no default here, as its starting value is measured
// from the font; Indent passes the 19 that the constructor sets. A name not listed is passed to
// WidgetProperty.
std::vector<TPropInfo> TCustomTreeView::PublishedProperties(std::initializer_list<std::string_view> names) {
    using V = TCustomTreeView;
    std::vector<TPropInfo> out;
    for (std::string_view name : names) {
        if (name == "Color")
            out.push_back(ColorProperty<V>("Color", &V::Color, &V::SetColor, clWindow));
        else if (name == "Cursor")
            out.push_back(CursorProperty<V>("Cursor", &V::Cursor, &V::SetCursor, crDefault));
        else if (name == "HideSelection")
            out.push_back(BooleanProperty<V>("HideSelection", &V::HideSelection, &V::SetHideSelection, true));
        else if (name == "Indent")
            out.push_back(IntegerProperty<V>("Indent", &V::Indent, &V::SetIndent, 19));
        else if (name == "ItemHeight")
            out.push_back(IntegerProperty<V>("ItemHeight", &V::ItemHeight, &V::SetItemHeight));
        else if (name == "RightClickSelect")
            out.push_back(
                BooleanProperty<V>("RightClickSelect", &V::RightClickSelect, &V::SetRightClickSelect, false));
        else if (name == "ShowButtons")
            out.push_back(BooleanProperty<V>("ShowButtons", &V::ShowButtons, &V::SetShowButtons, true));
        else if (name == "ShowLines")
            out.push_back(BooleanProperty<V>("ShowLines", &V::ShowLines, &V::SetShowLines, true));
        else if (name == "ShowRoot")
            out.push_back(BooleanProperty<V>("ShowRoot", &V::ShowRoot, &V::SetShowRoot, true));
        else if (name == "ReadOnly")
            out.push_back(BooleanProperty<V>("ReadOnly", &V::ReadOnly, &V::SetReadOnly, false));
        else if (name == "SortType")
            out.push_back(EnumProperty<V>(
                "SortType", {"stNone", "stData", "stText", "stBoth"},
                [](const V& v) { return static_cast<int>(v.SortType()); },
                [](V& v, int t) { v.SetSortType(static_cast<TSortType>(t)); }, 0));
        else if (name == "BorderStyle")
            out.push_back(EnumProperty<V>(
                "BorderStyle", {"bsNone", "bsSingle"},
                [](const V& v) { return static_cast<int>(v.BorderStyle()); },
                [](V& v, int b) { v.SetBorderStyle(static_cast<TBorderStyle>(b)); }, 1));
        else if (name == "Items" || name == "Items.Data")
            out.push_back(
                ItemsDataProperty([](TComponent& c) -> TTreeNodes& { return detail::As<V>(c).Items(); }));
        else if (name == "Font") {
            auto fonts =
                FontProperties([](const TComponent& c) -> const TFont& { return detail::As<V>(c).Font(); },
                               [](TComponent& c, const TFont& f) { detail::As<V>(c).SetFont(f); });
            // One name adds several entries, so the result can be longer than names and the two
            // must not be matched by position.
            for (auto& f : fonts)
                out.push_back(std::move(f));
        } else
            out.push_back(WidgetProperty(name));
    }
    return out;
}

} // namespace corvela
