// Sections: nodes · the node list.
#include "platform/treeview/tree_nodes.h"

#include "platform/treeview/tree_model.h"
#include "platform/treeview/tree_view.h"

#include <algorithm>

namespace corvela {

// ---------------------------------------------------------------------------------------
// Nodes
// ---------------------------------------------------------------------------------------

TTreeNode::~TTreeNode() {
    // Iteratively, so that a very deep tree cannot exhaust the stack.
    std::vector<std::unique_ptr<TTreeNode>> pending = std::move(children_);
    while (!pending.empty()) {
        std::unique_ptr<TTreeNode> n = std::move(pending.back());
        pending.pop_back();
        // The children are moved out before n dies at the end of this pass, so its own destructor
        // finds nothing to descend into.
        for (auto& c : n->children_)
            pending.push_back(std::move(c));
        n->children_.clear();
    }
}

// The counter is shared by all nodes and raised before use, so the first serial is 1 and 0 stays
// reserved for nodes never given a caption. Assigning the same text again still yields a new
// serial.
void TTreeNode::AssignText(std::string_view text) {
    static std::uint64_t serials = 0; // GUI thread only, as all of the tree
    text_.assign(text);
    textSerial_ = ++serials;
}

// The sort may move the node among its siblings, so Index() can differ after this call.
void TTreeNode::SetText(std::string_view text) {
    AssignText(text); // a new serial: the view asks for the new label
    RowChanged();
    if (owner_) owner_->SortAfterInsert(this);
}

void TTreeNode::RowChanged() {
    // The hidden root has no row to redraw.
    if (!owner_ || !owner_->model_ || parent_ == nullptr) return;
    owner_->model_->Changed(this);
    if (TCustomTreeView* v = owner_->view_) v->ColumnWidthChanged();
}

// A top-level node's parent_ is the hidden root, recognised by having no parent itself; callers
// get nullptr and never see it.
TTreeNode* TTreeNode::Parent() const {
    return parent_ && parent_->parent_ ? parent_ : nullptr;
}

TCustomTreeView* TTreeNode::TreeView() const {
    return owner_ ? owner_->view_ : nullptr;
}

TTreeNode* TTreeNode::Item(int index) const {
    return index >= 0 && index < Count() ? children_[static_cast<std::size_t>(index)].get() : nullptr;
}

TTreeNode* TTreeNode::GetNextSibling() const {
    // Relies on index_ matching the node's position in the parent, which is why each change to
    // children_ renumbers. Item turns an index past either end into nullptr.
    return parent_ ? parent_->Item(index_ + 1) : nullptr;
}
TTreeNode* TTreeNode::GetPrevSibling() const {
    return parent_ ? parent_->Item(index_ - 1) : nullptr;
}

TTreeNode* TTreeNode::GetNext() const {
    if (!children_.empty()) return children_.front().get();
    // Climbs until some ancestor has a next sibling. With roots A (children B, C) and D, C has
    // none, so A is tried and gives D; from D the climb ends at the hidden root and the result is
    // nullptr.
    for (const TTreeNode* n = this; n && n->parent_; n = n->parent_)
        if (TTreeNode* s = n->GetNextSibling()) return s;
    return nullptr;
}

int TTreeNode::AbsoluteIndex() const {
    if (!owner_) return -1;
    // The first call after a structural change renumbers the whole tree; later calls just read the
    // stored number.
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

bool TTreeNode::Selected() const {
    return owner_ && owner_->selected_ == this;
}

void TTreeNode::SetSelected(bool selected) {
    if (!owner_) return;
    // Deselecting a node that is not selected hands the view its present selection again, so
    // another node's selection is kept.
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

bool TTreeNode::Expanded() const {
    const TCustomTreeView* v = TreeView();
    // While its event is asked, a node the view changed on its own shows as it was.
    if (!v || !parent_ || v->asking_ == this) return expanded_;
    // With a view, its state decides and expanded_ is not consulted here.
    return HasChildren() && v->isExpanded(v->IndexOf(this));
}

void TTreeNode::SetExpanded(bool expanded) {
    // A node without children has nothing to show expanded.
    expanded = expanded && HasChildren() && Level() < kMaxExpandLevel;
    TCustomTreeView* v = TreeView();
    // Without a view there is nobody to ask, so the flag is simply stored and no event is raised.
    if (!v) {
        expanded_ = expanded;
        return;
    }
    // No event is raised when nothing would change. This includes expanding a leaf, which was
    // reduced to false above.
    if (expanded == Expanded()) return;
    // A refusal returns before either the flag or the view has changed.
    if (!v->Allows(expanded ? v->OnExpanding : v->OnCollapsing, this)) return;
    expanded_ = expanded;
    v->ApplyExpanded(this, expanded);
}

void TTreeNode::Expand(bool recurse) {
    SetExpandedBelow(true, recurse);
}

void TTreeNode::Collapse(bool recurse) {
    SetExpandedBelow(false, recurse);
}

void TTreeNode::SetExpandedBelow(bool expanded, bool recurse) {
    TCustomTreeView* v = TreeView();
    // The view lays its rows out once afterwards instead of once per node: laying out after
    // every expansion costs the rows below each time.
    const TCustomTreeView::Batch batch(recurse ? v : nullptr);
    // A node is handled before its children, and the children are visited even if an event refused
    // the node itself.
    std::vector<TTreeNode*> todo{this};
    while (!todo.empty()) {
        TTreeNode* n = todo.back();
        todo.pop_back();
        n->SetExpanded(expanded);
        if (recurse)
            for (auto& c : n->children_)
                todo.push_back(c.get());
    }
}

bool TTreeNode::IsVisible() const {
    // The node's own expansion does not count, and a top-level node is visible without any test.
    for (const TTreeNode* p = Parent(); p; p = p->Parent())
        if (!p->Expanded()) return false;
    return true;
}

TRect TTreeNode::DisplayRect(bool textOnly) const {
    TCustomTreeView* v = TreeView();
    if (!v || !IsVisible()) return {};
    const QRect cell = v->visualRect(v->IndexOf(this));
    // Only the row's band counts: the cell is empty when the column has not grown to a deep
    // node's indentation yet.
    if (cell.height() <= 0) return {};
    // QRect::bottom() is the last row inside the rectangle, so one is added to get the edge just
    // past it: top 40 and height 20 give bottom() 59 and an edge of 60.
    if (!textOnly) return TRect{0, cell.top(), v->viewport()->width(), cell.bottom() + 1};
    const auto lay = v->LayoutRow(const_cast<TTreeNode*>(this));
    return TRect{lay.labelLeft, cell.top(), lay.labelRight, cell.bottom() + 1};
}

void TTreeNode::Delete() {
    if (owner_) owner_->Delete(this);
}

void TTreeNode::DeleteChildren() {
    // Taking the last child each time leaves no later siblings for Delete to renumber.
    while (!children_.empty())
        owner_->Delete(children_.back().get());
}

// ---------------------------------------------------------------------------------------
// The node list
// ---------------------------------------------------------------------------------------

TTreeNodes::TTreeNodes(TCustomTreeView* view)
    : view_(view), root_(new TTreeNode(this, nullptr)), model_(std::make_unique<TreeModel>(*this)) {}

// Defined here because destroying model_ needs the complete TreeModel, which the header only
// declares. Members die in reverse order, so the model goes before the nodes.
TTreeNodes::~TTreeNodes() = default;

// Every method that adds a single node ends here. The row must lie in 0..parent->Count(), and
// parent may be the hidden root but not null. Links, indices and count are all up to date before
// EndInsert announces the row. Sorting follows as a separate change, so the returned node may no
// longer be at row.
TTreeNode* TTreeNodes::InsertAt(TTreeNode* parent, int row, std::string_view text) {
    model_->BeginInsert(parent, row);
    auto owned = std::unique_ptr<TTreeNode>(new TTreeNode(this, parent));
    TTreeNode* n = owned.get();
    n->AssignText(text);
    parent->children_.insert(parent->children_.begin() + row, std::move(owned));
    // Only the new node and those after it shift: inserting at 1 among three siblings gives the
    // new node 1 and turns the old 1 and 2 into 2 and 3.
    for (std::size_t i = static_cast<std::size_t>(row); i < parent->children_.size(); ++i)
        parent->children_[i]->index_ = static_cast<int>(i);
    ++count_;
    FlatChanged();
    model_->EndInsert();
    SortAfterInsert(n);
    return n;
}

TTreeNode* TTreeNodes::Add(TTreeNode* sibling, std::string_view text) {
    // Uses parent_ and not Parent(), which would give nullptr for a top-level sibling.
    TTreeNode* parent = sibling ? sibling->parent_ : root_.get();
    return InsertAt(parent, parent->Count(), text);
}

TTreeNode* TTreeNodes::AddFirst(TTreeNode* sibling, std::string_view text) {
    return InsertAt(sibling ? sibling->parent_ : root_.get(), 0, text);
}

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

// Climbs from node, so the cost is its depth and not the size of the subtree. The top node counts
// as part of its own subtree.
bool TTreeNodes::InSubtree(const TTreeNode* node, const TTreeNode* top) const {
    for (const TTreeNode* n = node; n; n = n->parent_)
        if (n == top) return true;
    return false;
}

void TTreeNodes::Delete(TTreeNode* node) {
    // Ignores null, nodes of another list and the hidden root.
    if (!node || node->owner_ != this || !node->parent_) return;
    if (view_) view_->NodesDeleting(node);
    TTreeNode* parent = node->parent_;
    const int row = node->index_;
    // The view moves its current row off the removed rows (to a neighbour, as a classic
    // tree view does) while the rows are still there.
    model_->BeginRemove(parent, row);
    // Keeps the detached subtree alive until the function returns, for the count and the selection
    // test below and past EndRemove.
    std::unique_ptr<TTreeNode> gone = std::move(parent->children_[static_cast<std::size_t>(row)]);
    parent->children_.erase(parent->children_.begin() + row);
    for (std::size_t i = static_cast<std::size_t>(row); i < parent->children_.size(); ++i)
        parent->children_[i]->index_ = static_cast<int>(i);
    // Takes off the node and everything below it: a node with two children, one of which has a
    // child, lowers the count by 4.
    std::vector<const TTreeNode*> stack{gone.get()};
    while (!stack.empty()) {
        const TTreeNode* t = stack.back();
        stack.pop_back();
        --count_;
        for (auto& c : t->children_)
            stack.push_back(c.get());
    }
    // The parent links inside the detached subtree are intact, so climbing from a selected
    // descendant still reaches its top.
    if (selected_ && InSubtree(selected_, gone.get())) selected_ = nullptr;
    FlatChanged();
    model_->EndRemove();
    // Otherwise a list without a view would report the node as expanded as soon as it got a child
    // again.
    if (parent->children_.empty() && parent != root_.get()) parent->expanded_ = false;
}

void TTreeNodes::Clear() {
    if (view_)
        for (auto& c : root_->children_)
            view_->NodesDeleting(c.get());
    // One reset covers the whole tree instead of one removal per node. The old nodes outlive it in
    // gone, as in ReadData.
    model_->BeginReset();
    std::vector<std::unique_ptr<TTreeNode>> gone = std::move(root_->children_);
    root_->children_.clear();
    selected_ = nullptr;
    count_ = 0;
    FlatChanged();
    model_->EndReset();
}

int TTreeNodes::Count() const {
    return count_;
}

// Rebuilds the depth-first list and each node's absolute index on demand, so a run of inserts or
// deletes costs one rebuild at the next lookup and not one each.
void TTreeNodes::EnsureFlat() const {
    if (flatValid_) return;
    flat_.clear();
    flat_.reserve(static_cast<std::size_t>(count_));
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
    // Tested against count_, which is kept current, because flat_ may be out of date until
    // EnsureFlat runs.
    if (absoluteIndex < 0 || absoluteIndex >= count_) return nullptr;
    EnsureFlat();
    return flat_[static_cast<std::size_t>(absoluteIndex)];
}

void TTreeNodes::BeginUpdate() {
    // Calls nest: only the outermost pair turns the view's updates off and on.
    if (updateCount_++ == 0 && view_) view_->setUpdatesEnabled(false);
}

void TTreeNodes::EndUpdate() {
    // A call without a matching BeginUpdate does nothing, so the counter cannot go below zero.
    if (updateCount_ == 0 || --updateCount_ > 0 || !view_) return;
    view_->setUpdatesEnabled(true);
    view_->ColumnWidthChanged();
    view_->Invalidate();
}

void TTreeNodes::SortChildren(TTreeNode* parent, bool recurse) {
    // Without a view, captions compare byte by byte, so "Z" comes before "a".
    auto less = [this](const std::unique_ptr<TTreeNode>& a, const std::unique_ptr<TTreeNode>& b) {
        if (view_) return view_->CompareNodes(a.get(), b.get()) < 0;
        return a->text_ < b->text_;
    };
    std::vector<TTreeNode*> todo{parent};
    while (!todo.empty()) {
        TTreeNode* p = todo.back();
        todo.pop_back();
        // Stable, so nodes that compare equal keep their order when sorted again.
        std::stable_sort(p->children_.begin(), p->children_.end(), less);
        for (std::size_t i = 0; i < p->children_.size(); ++i) {
            p->children_[i]->index_ = static_cast<int>(i);
            if (recurse) todo.push_back(p->children_[i].get());
        }
    }
    FlatChanged();
}

void TTreeNodes::AlphaSort(bool recurse) {
    // The whole sort is handed to the model as one reordering, since SortChildren moves rows
    // without announcing them itself.
    model_->Reorder([&] { SortChildren(root_.get(), recurse); });
}

void TTreeNodes::SortAfterInsert(TTreeNode* node) {
    // Nodes added or renamed between BeginUpdate and EndUpdate are not sorted one by one.
    if (!view_ || updateCount_ > 0 || !node->parent_) return;
    const TSortType t = view_->SortType();
    if (t == TSortType::stNone) return;
    // Only the node's own siblings are sorted; other levels keep their order.
    model_->Reorder([&] { SortChildren(node->parent_, false); });
}

} // namespace corvela
