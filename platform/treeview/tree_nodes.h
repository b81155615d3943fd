// The node list a tree view shows.
//
//   TTreeNode         one node: caption (UTF-8), numbers, children, selection, expansion
//   TTreeNodes        the node list: adding, deleting, absolute indices, the stored node data
#pragma once

#include "corvela/corvela_export.h"

#include "platform/graphics/types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvela {

class TCustomTreeView;
class TTreeNodes;
class TreeModel;

// ---------------------------------------------------------------------------------------
// Nodes
// ---------------------------------------------------------------------------------------

class CORVELA_EXPORT TTreeNode {
  public:
    TTreeNode(const TTreeNode&) = delete;
    TTreeNode& operator=(const TTreeNode&) = delete;
    ~TTreeNode();

    const std::string& Text() const { return text_; }
    // Names this node's caption as it is now: a new number, never used before, for every
    // caption set, so that what is kept for a caption (its layout) is found again by it
    // and never confused with another node's. 0 for the empty caption of a new node.
    std::uint64_t TextSerial() const { return textSerial_; }
    // Redraws the node's row (and relays out the column for the new label width).
    void SetText(std::string_view text);

    int Level() const { return level_; }
    TTreeNode* Parent() const; // nullptr for a root node
    TTreeNodes* Owner() const { return owner_; }
    TCustomTreeView* TreeView() const;

    int Count() const { return static_cast<int>(children_.size()); }
    bool HasChildren() const { return !children_.empty(); }
    TTreeNode* Item(int index) const; // nullptr when out of range
    TTreeNode* operator[](int index) const { return Item(index); }
    TTreeNode* GetFirstChild() const { return children_.empty() ? nullptr : children_.front().get(); }
    TTreeNode* GetLastChild() const { return children_.empty() ? nullptr : children_.back().get(); }
    TTreeNode* GetNextSibling() const;
    TTreeNode* GetPrevSibling() const;
    // Depth-first successor (the next node in absolute order), or nullptr.
    TTreeNode* GetNext() const;
    int Index() const { return index_; } // among its siblings
    int AbsoluteIndex() const;           // depth-first position in the whole tree

    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int v);
    int SelectedIndex() const { return selectedIndex_; }
    void SetSelectedIndex(int v);
    int StateIndex() const { return stateIndex_; }
    void SetStateIndex(int v);
    int OverlayIndex() const { return overlayIndex_; }
    void SetOverlayIndex(int v);
    std::uintptr_t Data() const { return data_; }
    void SetData(std::uintptr_t v) { data_ = v; }

    bool Selected() const;
    void SetSelected(bool selected);
    bool Focused() const; // selected and the view has the keyboard focus
    // Nodes deeper than this do not expand: the view lays out expanded rows with one level
    // of the machine's stack per level of the tree.
    static constexpr int kMaxExpandLevel = 10000;
    // As the view shows it, whoever expanded it (the node API, the keyboard, Qt's expandAll).
    bool Expanded() const;
    void SetExpanded(bool expanded);
    void Expand(bool recurse);
    void Collapse(bool recurse);
    // Visible on screen if scrolled to: all its ancestors are expanded.
    bool IsVisible() const;

    // The row (textOnly false: the whole row across the client width) or the label (textOnly
    // true) in client coordinates; an empty rectangle when the node has no row on display
    // (no view, or a collapsed ancestor).
    TRect DisplayRect(bool textOnly) const;

    // Removes the node and its subtree from the tree; *this is gone afterwards.
    void Delete();
    void DeleteChildren();

  private:
    friend class TTreeNodes;
    friend class TreeModel;
    friend class TCustomTreeView;
    explicit TTreeNode(TTreeNodes* owner, TTreeNode* parent)
        : owner_(owner), parent_(parent), level_(parent ? parent->level_ + 1 : -1) {}
    void RowChanged();
    void SetExpandedBelow(bool expanded, bool recurse);

    TTreeNodes* owner_;
    TTreeNode* parent_; // the hidden root for top-level nodes
    int level_;         // kept, not counted: asking every ancestor would cost the depth each time
    std::vector<std::unique_ptr<TTreeNode>> children_;
    int index_ = 0;
    int absoluteIndex_ = 0;
    std::string text_;
    std::uint64_t textSerial_ = 0;
    void AssignText(std::string_view text);
    int imageIndex_ = 0;
    int selectedIndex_ = 0;
    int stateIndex_ = -1;
    int overlayIndex_ = -1;
    std::uintptr_t data_ = 0;
    bool expanded_ = false;
};

enum class TSortType { stNone, stData, stText, stBoth };

class CORVELA_EXPORT TTreeNodes {
  public:
    // Without a view the list still works (and keeps its own selection); a view attaches
    // itself on construction.
    explicit TTreeNodes(TCustomTreeView* view = nullptr);
    ~TTreeNodes();
    TTreeNodes(const TTreeNodes&) = delete;
    TTreeNodes& operator=(const TTreeNodes&) = delete;

    TCustomTreeView* Owner() const { return view_; }

    // A new last sibling of sibling (a new last root when sibling is nullptr).
    TTreeNode* Add(TTreeNode* sibling, std::string_view text);
    // A new first sibling of sibling (first root for nullptr).
    TTreeNode* AddFirst(TTreeNode* sibling, std::string_view text);
    // A new node just before sibling (a last root for nullptr).
    TTreeNode* Insert(TTreeNode* sibling, std::string_view text);
    // A new last child of parent (a last root when parent is nullptr).
    TTreeNode* AddChild(TTreeNode* parent, std::string_view text);
    TTreeNode* AddChildFirst(TTreeNode* parent, std::string_view text);
    void Delete(TTreeNode* node);
    void Clear();

    int Count() const;                        // every node, at any depth
    TTreeNode* Item(int absoluteIndex) const; // nullptr when out of range
    TTreeNode* operator[](int absoluteIndex) const { return Item(absoluteIndex); }
    TTreeNode* GetFirstNode() const { return root_->GetFirstChild(); }
    int RootCount() const { return root_->Count(); }

    // Sorts every level by the view's comparison (plain text order without a view).
    void AlphaSort(bool recurse = true);

    // Paint less while many nodes change.
    void BeginUpdate();
    void EndUpdate();

    // The stored node data: root count, then depth-first records of
    //   size(4) image(4) selected(4) state(4) overlay(4) data(4) children(4) len(1) text(len)
    // little-endian, size = 25 + len. Reading replaces the whole tree, or throws
    // ENodeDataError and leaves it exactly as it was. A caption that is not valid UTF-8 is
    // read as Windows-1252. Writing cuts captions to 255 bytes, between two characters.
    void ReadData(TConstSpan<std::uint8_t> data);
    std::vector<std::uint8_t> WriteData() const;
    // Throws what ReadData would throw, without touching the tree.
    static void CheckData(TConstSpan<std::uint8_t> data);

    TTreeNode* Selected() const { return selected_; }

    // The model the view shows (one column, the node as internal pointer).
    TreeModel* Model() const { return model_.get(); }

  private:
    friend class TTreeNode;
    friend class TreeModel;
    friend class TCustomTreeView;
    TTreeNode* InsertAt(TTreeNode* parent, int row, std::string_view text);
    static std::unique_ptr<TTreeNode> ParseData(TConstSpan<std::uint8_t> data, TTreeNodes* owner, int& count);
    void FlatChanged() { flatValid_ = false; }
    void EnsureFlat() const;
    void SortChildren(TTreeNode* parent, bool recurse);
    void SortAfterInsert(TTreeNode* node);
    bool InSubtree(const TTreeNode* node, const TTreeNode* top) const;

    TCustomTreeView* view_;
    int count_ = 0;
    std::unique_ptr<TTreeNode> root_; // hidden: its children are the top-level nodes
    std::unique_ptr<TreeModel> model_;
    TTreeNode* selected_ = nullptr;
    mutable std::vector<TTreeNode*> flat_;
    mutable bool flatValid_ = true;
    int updateCount_ = 0;
};

} // namespace corvela
