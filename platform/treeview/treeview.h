// The tree view: our own node list and a QTreeView that shows it like a classic tree view.
//
//   TTreeNode         one node: caption (8-bit string), numbers, children, selection, expansion
//   TTreeNodes        the node list: adding, deleting, absolute indices, the stored node data
//   ENodeDataError    stored node data that cannot be read (says at which byte)
//   TCustomTreeView   the view: layout properties, hit tests, scroll position, and the
//                     handlers a derived control overrides (text request, custom draw, size,
//                     scroll, mouse, design-time hit test)
//
// Row geometry, in client (viewport) coordinates, for a node of level L, indent I and
// horizontal scroll position S ("root" = 1 when ShowRoot, else 0):
//
//   0        (L+root-1)*I      (L+root)*I
//   |  lines  |  [+]----------- | state | image | 2 | label text ... | ... viewport right
//   '-- S is subtracted from every x; the row itself spans the whole viewport width --'
//
// The label's left edge is where a derived control starts painting its own caption over the
// row ((L+1)*I + 2 - S with ShowRoot and no image lists), and the plain label text sits one
// pixel inside it, so hit tests on the label rectangle and custom painting agree.
#pragma once

#include "platform/graphics/canvas.h"
#include "platform/graphics/colors.h"
#include "platform/forms/streaming.h"
#include "platform/graphics/types.h"

#include <QTreeView>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace corvela {

class TCustomImageList;
class TCustomTreeView;
class TTreeNodes;
class QtCanvas;
class TreeModel;
class TreeDelegate;

// ---------------------------------------------------------------------------------------
// Nodes
// ---------------------------------------------------------------------------------------

class TTreeNode {
  public:
    TTreeNode(const TTreeNode&) = delete;
    TTreeNode& operator=(const TTreeNode&) = delete;
    ~TTreeNode();

    const std::string& Text() const { return text_; }
    // Redraws the node's row (and relays out the column for the new label width).
    void SetText(std::string_view text);

    int Level() const;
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
    bool Expanded() const { return expanded_; }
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
    explicit TTreeNode(TTreeNodes* owner, TTreeNode* parent) : owner_(owner), parent_(parent) {}
    void RowChanged();

    TTreeNodes* owner_;
    TTreeNode* parent_; // the hidden root for top-level nodes
    std::vector<std::unique_ptr<TTreeNode>> children_;
    int index_ = 0;
    int absoluteIndex_ = 0;
    std::string text_;
    int imageIndex_ = 0;
    int selectedIndex_ = 0;
    int stateIndex_ = -1;
    int overlayIndex_ = -1;
    std::uintptr_t data_ = 0;
    bool expanded_ = false;
};

// Stored node data that is truncated or inconsistent.
class ENodeDataError : public std::runtime_error {
  public:
    ENodeDataError(std::size_t offset, const std::string& what);
    std::size_t Offset() const { return offset_; }

  private:
    std::size_t offset_;
};

enum class TSortType { stNone, stData, stText, stBoth };

class TTreeNodes {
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
    // ENodeDataError and leaves it exactly as it was. Writing cuts captions to 255 bytes.
    void ReadData(std::span<const std::uint8_t> data);
    std::vector<std::uint8_t> WriteData() const;
    // Throws what ReadData would throw, without touching the tree.
    static void CheckData(std::span<const std::uint8_t> data);

    TTreeNode* Selected() const { return selected_; }

    // The model the view shows (one column, the node as internal pointer).
    TreeModel* Model() const { return model_.get(); }

  private:
    friend class TTreeNode;
    friend class TreeModel;
    friend class TCustomTreeView;
    TTreeNode* InsertAt(TTreeNode* parent, int row, std::string_view text);
    static std::unique_ptr<TTreeNode> ParseData(std::span<const std::uint8_t> data, TTreeNodes* owner,
                                                int& count);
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

// The stored form's "Items.Data" of a node list reached through items(component): the node
// data, written only when there are nodes; checked in full before a form is built.
TPropInfo ItemsDataProperty(std::function<TTreeNodes&(TComponent&)> items);

// ---------------------------------------------------------------------------------------
// The view
// ---------------------------------------------------------------------------------------

// Custom-draw answers and item states, as the handlers use them.
enum : unsigned {
    CDRF_DODEFAULT = 0x0,
    CDRF_NOTIFYPOSTPAINT = 0x10,
    CDRF_NOTIFYITEMDRAW = 0x20,
};
enum : unsigned {
    CDIS_SELECTED = 0x1,
    CDIS_FOCUS = 0x10,
};

// Where a point lies relative to the rows (GetHitTestInfoAt).
enum THitTest : unsigned {
    htNowhere = 0x1,
    htOnIcon = 0x2,
    htOnLabel = 0x4,
    htOnIndent = 0x8,
    htOnButton = 0x10,
    htOnRight = 0x20,
    htOnStateIcon = 0x40,
    htOnItem = htOnIcon | htOnLabel | htOnStateIcon,
    htAbove = 0x100,
    htBelow = 0x200,
    htToRight = 0x400,
    htToLeft = 0x800,
};
using THitTests = unsigned;

enum class TBorderStyle { bsNone, bsSingle };

class TCustomTreeView : public QTreeView, public TComponent {
  public:
    explicit TCustomTreeView(TComponent* owner = nullptr);
    ~TCustomTreeView() override;

    TTreeNodes& Items() { return *items_; }
    const TTreeNodes& Items() const { return *items_; }
    TTreeNode* Selected() const { return items_->Selected(); }
    void SetSelected(TTreeNode* node);

    // The node whose row contains the client point, or nullptr.
    TTreeNode* GetNodeAt(int x, int y) const;
    THitTests GetHitTestInfoAt(int x, int y) const;

    int Indent() const { return indentation(); }
    void SetIndent(int pixels);
    // Row height; an odd height is lowered to the even one below, and 0 or less goes back
    // to the height the font asks for.
    int ItemHeight() const { return itemHeight_; }
    void SetItemHeight(int pixels);
    int DefaultItemHeight() const;

    bool ShowButtons() const { return showButtons_; }
    void SetShowButtons(bool v);
    bool ShowLines() const { return showLines_; }
    void SetShowLines(bool v);
    bool ShowRoot() const { return rootIsDecorated(); }
    void SetShowRoot(bool v);
    // Without the focus, selection is shown only when HideSelection is off.
    bool HideSelection() const { return hideSelection_; }
    void SetHideSelection(bool v);
    bool RightClickSelect() const { return rightClickSelect_; }
    void SetRightClickSelect(bool v) { rightClickSelect_ = v; }
    TSortType SortType() const { return sortType_; }
    void SetSortType(TSortType v);
    // Label editing in place is not offered; the flag is kept for the stored form.
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool v) { readOnly_ = v; }
    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle v);

    TCustomImageList* Images() const { return images_; }
    void SetImages(TCustomImageList* list);
    TCustomImageList* StateImages() const { return stateImages_; }
    void SetStateImages(TCustomImageList* list);

    TColor Color() const { return color_; }
    void SetColor(TColor c);
    const TFont& Font() const { return font_; }
    void SetFont(const TFont& f);
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor c);

    // The horizontal scroll position in pixels (0 = not scrolled).
    int GetHScrollPos() const;
    void SetHScrollPos(int pos);

    // Repaint everything (the whole client area).
    void Invalidate();

    // The form designer owns the mouse while designing, except where DesignHitTest says yes.
    void SetDesigning(bool designing) override;

    // Widgets nested in the stored form take their parent's widget as their Qt parent.
    void SetParentComponent(TComponent* parent) override;

    // The published properties of the tree view, by name, for a class that publishes them:
    // Color, Cursor, HideSelection, Indent, Items.Data, ItemHeight, RightClickSelect,
    // ShowButtons, ShowLines, ShowRoot, SortType, BorderStyle, ReadOnly, Font (several), and
    // the widget ones (Left, Top, Width, Height, TabOrder, Visible, Enabled).
    static std::vector<TPropInfo> PublishedProperties(std::initializer_list<std::string_view> names);

    // The plain label of a node as the view shows, measures and searches it.
    std::string NodeLabel(TTreeNode* node) { return GetNodeText(node); }

  protected:
    // ---- Handlers a derived control overrides; the layer calls them from Qt events. ----

    // Text request: the label of node. The base answers the caption itself.
    virtual std::string GetNodeText(TTreeNode* node);
    // Image request: the image of node (selected: the one shown while selected).
    virtual int GetNodeImageIndex(TTreeNode* node, bool selected);

    // Custom draw, first stage: once per paint, before any row. Answer CDRF_NOTIFYITEMDRAW to
    // be asked about every row.
    virtual unsigned CustomDrawPrePaint();
    // Before a row is drawn: textColor and textBkColor are the colours its label will be drawn
    // in (they hold the defaults for itemState and may be changed). Answer CDRF_NOTIFYPOSTPAINT
    // to be called after the row is drawn.
    virtual unsigned CustomDrawItemPrePaint(TTreeNode* node, unsigned itemState, TColor& textColor,
                                            TColor& textBkColor);
    // After the row is drawn: canvas paints on the view (a fresh canvas: white solid brush,
    // black pen, default font), row is the whole row in client coordinates.
    virtual void CustomDrawItemPostPaint(TCanvas& canvas, TTreeNode* node, const TRect& row,
                                         unsigned itemState);

    // After the view has been resized.
    virtual void DoSize() {}
    // After the horizontal scroll position changed.
    virtual void DoHScroll() {}
    // Mouse, in client coordinates, after the view's own handling (selection, buttons).
    virtual void DoMouseMove(int /*x*/, int /*y*/, Qt::MouseButtons /*buttons*/) {}
    virtual void DoLButtonDown(int /*x*/, int /*y*/) {}
    // While designing: whether a mouse press at the client point goes to the view (true)
    // or to the designer (false).
    virtual bool DesignHitTest(int /*x*/, int /*y*/) { return false; }
    // After the selected node changed (nullptr: none).
    virtual void Change(TTreeNode* /*node*/) {}
    // Order of two nodes for SortType stText/stBoth (and stData with equal data): < 0, 0, > 0.
    virtual int CompareNodes(TTreeNode* a, TTreeNode* b);

    // ---- Qt side ----
    void paintEvent(QPaintEvent* e) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void drawBranches(QPainter*, const QRect&, const QModelIndex&) const override {}
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;

  private:
    friend class TTreeNode;
    friend class TTreeNodes;
    friend class TreeModel;
    friend class TreeDelegate;

    struct RowLayout {
        int buttonCenterX = 0; // the centre of the node's own line/button column
        bool hasColumn = false;
        int stateLeft = 0, imageLeft = 0, labelLeft = 0, labelRight = 0;
    };
    // labelWidth: the label text's width when the caller measured it already (-1: measure).
    RowLayout LayoutRow(TTreeNode* node, int labelWidth = -1) const;
    int LabelTextWidth(TTreeNode* node) const;
    QModelIndex IndexOf(const TTreeNode* node) const;
    TTreeNode* NodeOf(const QModelIndex& index) const;
    void PaintRow(QPainter& p, TTreeNode* node, const QRect& row) const;
    void ApplyItemHeight();
    void ImageListGone(TCustomImageList* list);

    std::unique_ptr<TTreeNodes> items_;
    TreeDelegate* delegate_ = nullptr;
    mutable std::unique_ptr<QtCanvas> measure_;
    int itemHeight_ = 0;
    bool itemHeightSet_ = false;
    bool showButtons_ = true;
    bool showLines_ = true;
    bool hideSelection_ = true;
    bool rightClickSelect_ = false;
    bool readOnly_ = false;
    TSortType sortType_ = TSortType::stNone;
    TBorderStyle borderStyle_ = TBorderStyle::bsSingle;
    TCustomImageList* images_ = nullptr;
    TCustomImageList* stateImages_ = nullptr;
    int imagesHandler_ = 0;
    int stateImagesHandler_ = 0;
    TColor color_ = clWindow;
    TFont font_;
    TCursor cursor_ = crDefault;
    mutable unsigned paintStageAnswer_ = CDRF_DODEFAULT;
};

} // namespace corvela
