// The model the view shows: one column over the node list, the node itself as internal
// pointer. Internal to the tree view.
#pragma once

#include "platform/graphics/qtcanvas.h"
#include "platform/treeview/tree_nodes.h"
#include "platform/treeview/tree_view.h"

#include <QAbstractItemModel>

#include <vector>

namespace corvela {

// Presents the node list to Qt's item views without holding any data of its own. An index carries
// the node as its internal pointer and the node's index_ as its row, while the hidden root
// corresponds to the invalid index, Qt's name for the top of a model. TTreeNodes drives the
// changes: it calls a Begin method before it edits children_ and the matching End method
// afterwards, and passes its sorts through Reorder.
class TreeModel : public QAbstractItemModel {
  public:
    explicit TreeModel(TTreeNodes& nodes) : nodes_(nodes) {}

    // Trusts index_, so siblings must be renumbered before an index is made for one of them.
    QModelIndex IndexOf(const TTreeNode* n) const {
        if (!n || n == nodes_.root_.get()) return {};
        return createIndex(n->index_, 0, const_cast<TTreeNode*>(n));
    }
    // The inverse of IndexOf. Answering the hidden root for an invalid index lets the methods
    // below treat the top level like any other parent.
    TTreeNode* NodeOf(const QModelIndex& i) const {
        return i.isValid() ? static_cast<TTreeNode*>(i.internalPointer()) : nodes_.root_.get();
    }

    QModelIndex index(int row, int column, const QModelIndex& parent) const override {
        const TTreeNode* p = NodeOf(parent);
        if (column != 0 || row < 0 || row >= p->Count()) return {};
        return createIndex(row, 0, p->children_[static_cast<std::size_t>(row)].get());
    }
    // For a top-level node parent_ is the hidden root, which IndexOf turns into the invalid index
    // Qt expects.
    QModelIndex parent(const QModelIndex& child) const override {
        if (!child.isValid()) return {};
        return IndexOf(NodeOf(child)->parent_);
    }
    // Only column 0 has children, by Qt's convention for tree models.
    int rowCount(const QModelIndex& parent) const override {
        if (parent.column() > 0) return 0;
        return NodeOf(parent)->Count();
    }
    int columnCount(const QModelIndex&) const override { return 1; }
    bool hasChildren(const QModelIndex& parent) const override { return NodeOf(parent)->HasChildren(); }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || role != Qt::DisplayRole) return {};
        TTreeNode* n = NodeOf(index);
        // The label goes through the view's text request, as type-ahead search reads it here.
        return QtCanvas::DecodeText(nodes_.view_ ? nodes_.view_->NodeLabel(n) : n->Text());
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    // Announces a single row; a subtree goes with its top node. It must run before children_
    // changes, since views may still query the old rows during the call.
    void BeginInsert(TTreeNode* parent, int row) { beginInsertRows(IndexOf(parent), row, row); }
    void EndInsert() { endInsertRows(); }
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
        // The empty parent list means that the whole model may be reordered.
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        const QModelIndexList before = persistentIndexList();
        // Nodes are remembered instead of rows because sorting moves the owning pointers, not the
        // nodes. A node at row 2 that sorts to the front is found again by its address, and
        // IndexOf then gives row 0, provided that sort has renumbered index_.
        std::vector<TTreeNode*> nodes;
        nodes.reserve(static_cast<std::size_t>(before.size()));
        for (const QModelIndex& i : before)
            nodes.push_back(NodeOf(i));
        sort();
        QModelIndexList after;
        after.reserve(before.size());
        for (TTreeNode* n : nodes)
            after.push_back(IndexOf(n));
        changePersistentIndexList(before, after);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

  private:
    TTreeNodes& nodes_;
};

} // namespace corvela
