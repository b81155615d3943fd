// The view: a QTreeView that shows a node list like a classic tree view.
//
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

#include "corvela/corvela_export.h"

#include "platform/forms/components.h"
#include "platform/graphics/canvas.h"
#include "platform/graphics/colors.h"
#include "platform/graphics/lru_cache.h"
#include "platform/graphics/types.h"
#include "platform/treeview/tree_nodes.h"

#include <QTreeView>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvela {

class TCustomImageList;
class TPopupMenu;
class QtCanvas;
class TreeDelegate;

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
enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum class TDragMode { dmManual, dmAutomatic };

enum class TMouseButton { mbLeft, mbRight, mbMiddle };
// Keys and buttons held during a key or mouse event.
using TShiftState = unsigned;
enum : unsigned {
    ssShift = 0x1,
    ssAlt = 0x2,
    ssCtrl = 0x4,
    ssLeft = 0x8,
    ssRight = 0x10,
    ssMiddle = 0x20,
    ssDouble = 0x40
};

// The events of the view. Sender is always the view; a reference parameter is read back.
using TTreeNodeEvent = std::function<void(TComponent* Sender, TTreeNode* Node)>;
using TTreeNodeAllowEvent = std::function<void(TComponent* Sender, TTreeNode* Node, bool& Allow)>;
using TTreeEditedEvent = std::function<void(TComponent* Sender, TTreeNode* Node, std::string& S)>;
using TTreeCompareEvent =
    std::function<void(TComponent* Sender, TTreeNode* Node1, TTreeNode* Node2, int Data, int& Compare)>;
// Key: the Qt key code (the handler may set it to 0 to swallow the key).
using TKeyEvent = std::function<void(TComponent* Sender, int& Key, TShiftState Shift)>;
// Key: the typed text, UTF-8 (the handler may empty it to swallow the key).
using TKeyPressEvent = std::function<void(TComponent* Sender, std::string& Key)>;
using TMouseEvent =
    std::function<void(TComponent* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TComponent* Sender, TShiftState Shift, int X, int Y)>;
using TDragDropEvent = std::function<void(TComponent* Sender, TComponent* Source, int X, int Y)>;
using TDragOverEvent =
    std::function<void(TComponent* Sender, TComponent* Source, int X, int Y, int State, bool& Accept)>;
using TEndDragEvent = std::function<void(TComponent* Sender, TComponent* Target, int X, int Y)>;
using TStartDragEvent = std::function<void(TComponent* Sender)>;

class CORVELA_EXPORT TCustomTreeView : public QTreeView, public TComponent {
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

    // Both are kept within what a screen can show (0..kMaxIndent, 1..kMaxItemHeight).
    static constexpr int kMaxIndent = 4096;
    static constexpr int kMaxItemHeight = 4096;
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
    // The Font property, as a stored form holds it.
    const TFont& Font() const { return font_; }
    void SetFont(const TFont& f);
    // The font the rows are measured and painted in. Font, once it is set (by a stored form
    // or the host) or while ParentFont is off; otherwise, as any widget's, the font chosen
    // for the view's parent or for the application, and Font while nobody chose one (the
    // platform's own default font is no choice: layouts rely on Font's default).
    const TFont& ShownFont() const { return shownFont_; }
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor c);

    // Placement inside the parent: the view follows the parent's size along the chosen edge.
    TAlign Align() const { return align_; }
    void SetAlign(TAlign a);
    // Sunken frame (on) or a flat line (off) around the view, with BorderStyle bsSingle.
    bool Ctl3D() const { return ctl3D_; }
    void SetCtl3D(bool v);
    // Tab (on) or only a click (off) gives the view the focus.
    bool TabStop() const { return focusPolicy() != Qt::ClickFocus; }
    void SetTabStop(bool v) { setFocusPolicy(v ? Qt::StrongFocus : Qt::ClickFocus); }
    // Hints show while ShowHint is on, or while ParentShowHint is on and the parent shows them.
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool v) {
        if (showHint_ == v) return;
        showHint_ = v;
        ShowHintChanged();
    }
    bool ParentShowHint() const { return parentShowHint_; }
    void SetParentShowHint(bool v) { parentShowHint_ = v; }
    bool ShowsHints() const override;
    // Shown on a context-menu request (right button or the menu key); not owned.
    TPopupMenu* PopupMenu() const { return popupMenu_; }
    void SetPopupMenu(TPopupMenu* menu);
    // Kept for the stored form: the view starts no drags, and colours, 3D look and fonts are
    // its own.
    TCursor DragCursor() const { return dragCursor_; }
    void SetDragCursor(TCursor c) { dragCursor_ = c; }
    TDragMode DragMode() const { return dragMode_; }
    void SetDragMode(TDragMode m) { dragMode_ = m; }
    bool ParentColor() const { return parentColor_; }
    void SetParentColor(bool v) { parentColor_ = v; }
    bool ParentCtl3D() const { return parentCtl3D_; }
    void SetParentCtl3D(bool v) { parentCtl3D_ = v; }
    // On, the view shows the font chosen for its parent until Font is set; switched on again
    // it takes that font back.
    bool ParentFont() const { return parentFont_; }
    void SetParentFont(bool v);

    // Events. OnEditing and OnEdited are never raised (no label editing in place), nor are
    // the drag events (the view starts no drags).
    TTreeNodeEvent OnChange;        // after the selected node changed
    TTreeNodeAllowEvent OnChanging; // before it changes; Allow false keeps the selection
    TNotifyEvent OnClick;           // left button released over the view
    TTreeNodeAllowEvent OnCollapsing;
    TTreeNodeEvent OnCollapsed;
    TTreeCompareEvent OnCompare; // replaces the order of SortType when assigned
    TNotifyEvent OnDblClick;
    TTreeNodeEvent OnDeletion; // for every node that goes, before it goes
    TDragDropEvent OnDragDrop;
    TDragOverEvent OnDragOver;
    TTreeEditedEvent OnEdited;
    TTreeNodeAllowEvent OnEditing;
    TEndDragEvent OnEndDrag;
    TNotifyEvent OnEnter; // the view took the focus
    TNotifyEvent OnExit;  // the view lost it
    TTreeNodeAllowEvent OnExpanding;
    TTreeNodeEvent OnExpanded;
    TTreeNodeEvent OnGetImageIndex; // before the image of a row is drawn: may set ImageIndex
    TTreeNodeEvent OnGetSelectedIndex;
    TKeyEvent OnKeyDown;
    TKeyPressEvent OnKeyPress;
    TKeyEvent OnKeyUp;
    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseUp;
    TStartDragEvent OnStartDrag;

    // The horizontal scroll position in pixels (0 = not scrolled).
    int GetHScrollPos() const;
    void SetHScrollPos(int pos);

    // Repaint everything (the whole client area).
    void Invalidate();
    // Repaint one node's row, across the whole client width (nothing for no node or one
    // out of sight).
    void InvalidateRow(const TTreeNode* node);

    // The view shows its own node list (Items()) and nothing else: another model, or none,
    // is refused with a warning and the nodes stay.
    void setModel(QAbstractItemModel* model) override;

    // Scrolls a node's row into view; a node below the deepest level that can be shown
    // brings its deepest shown ancestor instead.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

    // The form designer owns the mouse while designing, except where DesignHitTest says yes.
    void SetDesigning(bool designing) override;

    // Widgets nested in the stored form take their parent's widget as their Qt parent.
    void SetParentComponent(TComponent* parent) override;
    // Aligns again once the form is read: a stored Left, Top, Width or Height that comes
    // after Align in the text must not move an aligned view off its edge.
    void Loaded() override;
    // Drops the popup menu when it goes away.
    void Notification(TComponent* component, TOperation operation) override;

    // The published properties of the tree view, by name, for a class that publishes them:
    // Color, Cursor, HideSelection, Indent, Items.Data, ItemHeight, RightClickSelect,
    // ShowButtons, ShowLines, ShowRoot, SortType, BorderStyle, ReadOnly, Font (several),
    // Align, Ctl3D, DragCursor, DragMode, ParentColor, ParentCtl3D, ParentFont,
    // ParentShowHint, PopupMenu, ShowHint, StateImages, TabStop, every event above by its
    // name, and the widget ones (Left, Top, Width, Height, TabOrder, Visible, Enabled).
    static std::vector<TPropInfo> PublishedProperties(std::initializer_list<std::string_view> names);

    // The plain label of a node as the view shows, measures and searches it: the text
    // request's answer. Labels and their widths are kept by caption, the ones used last
    // within kLabelBudget bytes, and asked again after LabelsChanged: a caption painted
    // again is not stripped nor measured again, and scrolling through many captions does
    // not keep them all.
    std::string NodeLabel(TTreeNode* node) const;
    static constexpr std::size_t kLabelBudget = 4u << 20;
    std::size_t LabelBytes() const { return labels_.Bytes(); }

    // Counts the view's layouts of its rows: a new number whenever rows may have appeared or
    // gone (Qt's expandAll and collapseAll too, which tell of no node), so that what is kept
    // per row is known to be stale.
    std::uint64_t RowsSerial() const { return rowsSerial_; }
    void doItemsLayout() override;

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
    // After ShownFont changed (the rows are measured again already).
    virtual void DoFontChange() {}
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
    // After ShowHint changed.
    virtual void ShowHintChanged() {}
    // Order of two nodes for SortType stText/stBoth (and stData with equal data): < 0, 0, > 0.
    virtual int CompareNodes(TTreeNode* a, TTreeNode* b);

    // The answers of GetNodeText are kept per node until its caption changes; a derived view
    // whose answers change for another reason calls this.
    void LabelsChanged();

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
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    // Host code runs inside these (the node events, a derived control's own events): an
    // exception it throws is reported through the application's error handler here and never
    // unwinds through Qt's event loop.
    bool event(QEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void updateGeometries() override;
    void changeEvent(QEvent* e) override;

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
    struct Label {
        std::string text;
        int width = -1; // not measured yet
    };
    std::shared_ptr<Label> LabelOf(TTreeNode* node) const;
    QModelIndex IndexOf(const TTreeNode* node) const;
    TTreeNode* NodeOf(const QModelIndex& index) const;
    void PaintRow(QPainter& p, TTreeNode* node, const QRect& row) const;
    void ApplyItemHeight();
    // ShownFont as Font, ParentFont and the font the widget inherits make it.
    TFont WantedFont() const;
    // Takes it, and measures the rows again, when it changed (always with force).
    void UpdateShownFont(bool force = false);
    void ApplyAlign();
    void ApplyFrame();
    // The answer of OnChanging / OnExpanding / OnCollapsing (true without a handler).
    bool Allows(const TTreeNodeAllowEvent& event, TTreeNode* node);
    // The same for an expansion the view made on its own (the keyboard, Qt's expandAll):
    // while it is asked the node still shows as it was.
    bool AllowsShown(const TTreeNodeAllowEvent& event, TTreeNode* node);
    // OnDeletion for top and every node below it.
    void NodesDeleting(TTreeNode* top);
    TShiftState ShiftOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) const;
    // Shows a node expanded or collapsed, its OnExpanding or OnCollapsing answered already.
    // Inside an update bracket or a Batch the view only records the state, and its next look
    // at the rows lays them all out once: laying out after each node costs the rows below it
    // each time, which made expanding a shown tree quadratic.
    void ApplyExpanded(TTreeNode* node, bool expanded);
    // Many expansions in a row: a scope with a view (nullptr: none) in which they are
    // recorded and laid out once afterwards.
    class Batch {
      public:
        explicit Batch(TCustomTreeView* view) : view_(view) {
            if (view_) ++view_->batches_;
        }
        ~Batch() {
            if (view_) --view_->batches_;
        }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

      private:
        TCustomTreeView* view_;
    };
    void ImageListGone(TCustomImageList* list);
    // The column is as wide as the widest label (it sets the horizontal scroll range). It is
    // measured once the changes of one turn of the event loop are in, not on every change:
    // with many rows, measuring per change made expanding a large tree quadratic.
    void ColumnWidthChanged();
    void UpdateColumnWidth(bool evenHidden);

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
    TFont shownFont_;
    bool fontSet_ = false; // Font was set: it wins over what the view inherits
    TCursor cursor_ = crDefault;
    TAlign align_ = TAlign::alNone;
    bool ctl3D_ = true;
    bool showHint_ = false;
    bool parentShowHint_ = true;
    bool parentColor_ = false;
    bool parentCtl3D_ = true;
    bool parentFont_ = true;
    TCursor dragCursor_ = crDrag;
    TDragMode dragMode_ = TDragMode::dmManual;
    TPopupMenu* popupMenu_ = nullptr;
    QWidget* alignedIn_ = nullptr; // the parent whose resizes Align follows
    bool revertingExpansion_ = false;
    const TTreeNode* asking_ = nullptr; // see AllowsShown
    int batches_ = 0;
    bool layoutDeferred_ = false;
    std::uint64_t rowsSerial_ = 0;
    mutable unsigned paintStageAnswer_ = CDRF_DODEFAULT;
    mutable TLruCache<std::uint64_t, std::shared_ptr<Label>> labels_{kLabelBudget}; // by caption serial
    bool columnDirty_ = false;
    bool columnPosted_ = false;
};

} // namespace corvela
