// Sections: the delegate · construction and properties · geometry and hit tests · painting ·
// events · published properties.
#include "platform/treeview/tree_view.h"

#include "platform/forms/application.h"
#include "platform/forms/forms.h"
#include "platform/forms/properties.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/qtcanvas.h"
#include "platform/text/translate.h"
#include "platform/treeview/node_data.h"
#include "platform/treeview/tree_model.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>
#include <exception>
#include <optional>

namespace corvela {

namespace {

// Host code (the node events, a derived control's own events) runs inside Qt's signal and
// event handling, which does not unwind cleanly: an exception it throws is reported through
// the application's error handler where it leaves host code.
template <class Handler>
bool Guarded(Handler&& handler) {
    try {
        return handler();
    } catch (const std::exception& e) {
        ShowError(e.what());
    } catch (...) {
        ShowError(Tr(QT_TRANSLATE_NOOP("corvela", "An event handler failed.")));
    }
    return true;
}

} // namespace

// Only supplies sizes. Rows are painted by drawRow without calling the delegate, so a change to
// the spacing in LayoutRow has to be matched in sizeHint here, or long labels get cut off by the
// scroll range.
class TreeDelegate : public QStyledItemDelegate {
  public:
    explicit TreeDelegate(TCustomTreeView* view) : QStyledItemDelegate(view), view_(view) {}

    // Width past the view's own indentation, so that the column (and the horizontal scroll
    // range) covers the widest label; the height is the item height.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        TTreeNode* n = view_->NodeOf(index);
        // The constants cover LayoutRow's gaps with a pixel to spare. With a 50 pixel label and a
        // 16 pixel image this gives 2 + 50 + 4 + 16 = 72, while LayoutRow ends the label 16 + 1 +
        // 2 + 50 + 2 = 71 past the indentation.
        int w = 2 + view_->LabelTextWidth(n) + 4;
        if (view_->images_) w += view_->images_->Width();
        if (view_->stateImages_) w += view_->stateImages_->Width();
        return QSize(w, view_->itemHeight_);
    }

  private:
    TCustomTreeView* view_;
};

// ---------------------------------------------------------------------------------------
// The view: construction and properties
// ---------------------------------------------------------------------------------------

namespace {

QColor ToQColor(TColor c) {
    const std::uint32_t rgb = ColorToRGB(c);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

// Positions along a row in 64 bits, brought back into int range: a deep node times a wide
// indent, or a very long label, must not overflow.
int ToInt(long long v) {
    // The limit is about half of int's range, so callers can still add an image width or a few
    // pixels to a clamped position without overflowing.
    constexpr long long kLimit = 1LL << 30;
    return static_cast<int>(std::clamp(v, -kLimit, kLimit));
}

// Returns a negative, zero or positive order. Only a to z are folded, to upper case, and other
// bytes compare as unsigned values, so non-ASCII UTF-8 text sorts after ASCII. When one text is
// the start of the other the shorter comes first: "ab" against "ABC" gives -1.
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
    shownFont_.Assign(WantedFont());
    measure_->Font.Assign(shownFont_);
    itemHeight_ = DefaultItemHeight();
    delegate_ = new TreeDelegate(this);
    setItemDelegate(delegate_);
    setModel(items_->Model());
    setHeaderHidden(true);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::Fixed); // sized by UpdateColumnWidth
    setUniformRowHeights(true);
    setIndentation(19);
    setRootIsDecorated(true);
    setItemsExpandable(true);
    setExpandsOnDoubleClick(false); // our double-click handler toggles, on the label only
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setAllColumnsShowFocus(false);
    setAnimated(false);
    viewport()->setMouseTracking(true);
    SetColor(color_);

    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                // Only the rows whose look changes: the one left and the one chosen.
                if (previous.isValid()) InvalidateRow(NodeOf(previous));
                items_->selected_ = current.isValid() ? NodeOf(current) : nullptr;
                InvalidateRow(items_->selected_);
                Guarded([this] {
                    Change(items_->selected_);
                    if (OnChange) OnChange(this, items_->selected_);
                    return true;
                });
            });
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& i) {
        TTreeNode* n = NodeOf(i);
        if (revertingExpansion_) return;
        // Expanding from the keyboard (one level or a whole subtree) comes here without
        // SetExpanded: the depth bound and OnExpanding hold for it too.
        if (!n->expanded_ && (n->Level() >= TTreeNode::kMaxExpandLevel || !AllowsShown(OnExpanding, n))) {
            revertingExpansion_ = true;
            collapse(i);
            revertingExpansion_ = false;
            return;
        }
        n->expanded_ = true;
        ColumnWidthChanged();
        if (OnExpanded) Guarded([&] { return OnExpanded(this, n), true; });
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& i) {
        TTreeNode* n = NodeOf(i);
        if (revertingExpansion_) return;
        if (n->expanded_ && !AllowsShown(OnCollapsing, n)) {
            revertingExpansion_ = true;
            expand(i);
            revertingExpansion_ = false;
            return;
        }
        n->expanded_ = false;
        ColumnWidthChanged();
        if (OnCollapsed) OnCollapsed(this, n);
    });
    QAbstractItemModel* m = items_->Model();
    connect(m, &QAbstractItemModel::rowsInserted, this, [this] { ColumnWidthChanged(); });
    connect(m, &QAbstractItemModel::rowsRemoved, this, [this] { ColumnWidthChanged(); });
    connect(m, &QAbstractItemModel::modelReset, this, [this] { ColumnWidthChanged(); });
    connect(m, &QAbstractItemModel::layoutChanged, this, [this] { ColumnWidthChanged(); });
}

TCustomTreeView::~TCustomTreeView() {
    if (images_) images_->RemoveDestroyHandler(imagesHandler_);
    if (stateImages_) stateImages_->RemoveDestroyHandler(stateImagesHandler_);
    // The view lets go of the model before the nodes go.
    QTreeView::setModel(nullptr);
}

void TCustomTreeView::setModel(QAbstractItemModel* model) {
    if (model == items_->Model()) {
        if (QTreeView::model() != model) QTreeView::setModel(model);
        return;
    }
    // Every row the view lays out and paints is a node of Items(): a foreign model's rows
    // are not, and the selection, the text requests and the painting would read them as one.
    qWarning("%s::setModel: the view shows its own nodes (Items()) and takes no other model; "
             "the call is ignored. Use a QTreeView with corvela::MarkupDelegate for a model of your own.",
             metaObject()->className());
}

QModelIndex TCustomTreeView::IndexOf(const TTreeNode* node) const {
    return items_->Model()->IndexOf(node);
}
TTreeNode* TCustomTreeView::NodeOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<TTreeNode*>(index.internalPointer()) : nullptr;
}

// Null clears the selection, and a node of another tree is ignored. OnChanging is asked only when
// the node really changes, but selecting the current node again still opens its ancestors. The
// stored selection is not written here; it follows from the currentChanged signal.
void TCustomTreeView::SetSelected(TTreeNode* node) {
    if (node && node->Owner() != items_.get()) return;
    if (node != items_->selected_ && !Allows(OnChanging, node)) return;
    if (node) {
        // Showing a node selects it where the user can see it.
        for (TTreeNode* p = node->Parent(); p; p = p->Parent())
            if (!p->Expanded()) p->SetExpanded(true);
        setCurrentIndex(IndexOf(node));
    } else {
        // clear() drops the current index as well as the selection, which raises currentChanged
        // with an invalid index and so sets items_->selected_ to null.
        selectionModel()->clear();
    }
}

void TCustomTreeView::SetIndent(int pixels) {
    setIndentation(std::clamp(pixels, 0, kMaxIndent));
    ColumnWidthChanged();
    Invalidate();
}

int TCustomTreeView::DefaultItemHeight() const {
    // The font's text height and a little air, even as the classic control keeps it.
    const int h = measure_->TextHeight("Wg") + 3;
    // Clearing the lowest bit rounds down to an even height: a text height of 16 gives 19, then
    // 18. The floor of 2 keeps rows visible with a tiny font.
    return std::max(2, h & ~1);
}

// Zero or a negative height returns to the height derived from the font, and SetFont then keeps
// recomputing it. A positive height is capped at kMaxItemHeight and survives font changes.
void TCustomTreeView::SetItemHeight(int pixels) {
    if (pixels <= 0) {
        itemHeightSet_ = false;
        itemHeight_ = DefaultItemHeight();
    } else {
        // Rows stay even-sized so that the dotted lines join from row to row.
        itemHeightSet_ = true;
        pixels = std::min(pixels, kMaxItemHeight);
        // Masking would turn 1 into 0 and make the rows vanish, so 1 is kept as the single odd
        // height; 21 becomes 20.
        itemHeight_ = pixels > 1 ? pixels & ~1 : 1;
    }
    ApplyItemHeight();
}

void TCustomTreeView::ApplyItemHeight() {
    // A repaint alone would keep the old row positions: Qt has to lay the items out again to fetch
    // the new height from the delegate.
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
void TCustomTreeView::SetShowRoot(bool v) {
    // Showing or hiding the root column moves every row by one indent in LayoutRow, so the column
    // width has to be measured again too.
    setRootIsDecorated(v);
    ColumnWidthChanged();
    Invalidate();
}
void TCustomTreeView::SetHideSelection(bool v) {
    hideSelection_ = v;
    Invalidate();
}
void TCustomTreeView::SetSortType(TSortType v) {
    sortType_ = v;
    // Choosing a sort order sorts at once. Going back to stNone leaves the nodes in the order they
    // have.
    if (v != TSortType::stNone) items_->AlphaSort(true);
}
void TCustomTreeView::SetBorderStyle(TBorderStyle v) {
    borderStyle_ = v;
    ApplyFrame();
}

void TCustomTreeView::SetCtl3D(bool v) {
    ctl3D_ = v;
    ApplyFrame();
}

void TCustomTreeView::ApplyFrame() {
    if (borderStyle_ == TBorderStyle::bsNone)
        setFrameShape(QFrame::NoFrame);
    else if (ctl3D_)
        setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    else
        setFrameStyle(QFrame::Box | QFrame::Plain);
}

void TCustomTreeView::SetAlign(TAlign a) {
    align_ = a;
    ApplyAlign();
}

// Follows the parent as well as the alignment. The event filter moves from the old parent to the
// new one even for alNone, and eventFilter calls back here on each resize of that parent. Each
// alignment takes the full parent edge and keeps only the view's own size across it.
void TCustomTreeView::ApplyAlign() {
    QWidget* parent = parentWidget();
    if (parent != alignedIn_) {
        if (alignedIn_) alignedIn_->removeEventFilter(this);
        alignedIn_ = parent;
        if (parent) parent->installEventFilter(this);
    }
    if (!parent || align_ == TAlign::alNone) return;
    const QRect area = parent->contentsRect();
    QRect g = geometry();
    switch (align_) {
    case TAlign::alTop:
        g = QRect(area.left(), area.top(), area.width(), g.height());
        break;
    case TAlign::alBottom:
        // QRect::bottom() is the last row inside the rectangle, hence the + 1. In an area 100 high
        // starting at 0, bottom() is 99, and a view 30 high gets its top at 70. The right
        // alignment works the same way.
        g = QRect(area.left(), area.bottom() + 1 - g.height(), area.width(), g.height());
        break;
    case TAlign::alLeft:
        g = QRect(area.left(), area.top(), g.width(), area.height());
        break;
    case TAlign::alRight:
        g = QRect(area.right() + 1 - g.width(), area.top(), g.width(), area.height());
        break;
    case TAlign::alClient:
        g = area;
        break;
    case TAlign::alNone:
        break;
    }
    setGeometry(g);
}

// Key and focus events reach the view itself and pass through here, while mouse and paint events
// of the scroll area go through viewportEvent. Both need the guard to keep host exceptions out of
// Qt's event loop.
bool TCustomTreeView::event(QEvent* e) {
    return Guarded([&] { return QTreeView::event(e); });
}

bool TCustomTreeView::viewportEvent(QEvent* e) {
    return Guarded([&] { return QTreeView::viewportEvent(e); });
}

bool TCustomTreeView::eventFilter(QObject* watched, QEvent* e) {
    if (watched == alignedIn_ && e->type() == QEvent::Resize) ApplyAlign();
    return QTreeView::eventFilter(watched, e);
}

void TCustomTreeView::SetPopupMenu(TPopupMenu* menu) {
    // The old menu's notification is dropped before the new one is requested. Notification clears
    // popupMenu_ when the menu is removed, so contextMenuEvent does not use a menu that is gone.
    if (popupMenu_) RemoveFreeNotification(popupMenu_);
    popupMenu_ = menu;
    if (menu) FreeNotification(menu);
}

void TCustomTreeView::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == TOperation::opRemove && component == popupMenu_) popupMenu_ = nullptr;
}

// The view's own setting wins. Otherwise, if parentShowHint_ is set, the question goes to the
// parent component, or to the owner when there is no parent; with neither, hints are off.
bool TCustomTreeView::ShowsHints() const {
    if (showHint_) return true;
    const TComponent* parent = ParentComponent() ? ParentComponent() : Owner();
    return parentShowHint_ && parent && parent->ShowsHints();
}

bool TCustomTreeView::Allows(const TTreeNodeAllowEvent& event, TTreeNode* node) {
    // Starting from true means that a missing handler, or one that leaves the flag alone, permits
    // the change.
    bool allow = true;
    if (event) event(this, node, allow);
    return allow;
}

// Reports a whole subtree with an explicit stack, so a very deep tree cannot exhaust the call
// stack. A node comes before its children and siblings come last to first: A with children B and C
// is reported as A, C, B.
void TCustomTreeView::NodesDeleting(TTreeNode* top) {
    if (!OnDeletion) return;
    std::vector<TTreeNode*> todo{top};
    while (!todo.empty()) {
        TTreeNode* n = todo.back();
        todo.pop_back();
        OnDeletion(this, n);
        for (auto& c : n->children_)
            todo.push_back(c.get());
    }
}

TShiftState TCustomTreeView::ShiftOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) const {
    TShiftState s = 0;
    if (modifiers & Qt::ShiftModifier) s |= ssShift;
    if (modifiers & Qt::AltModifier) s |= ssAlt;
    if (modifiers & Qt::ControlModifier) s |= ssCtrl;
    if (buttons & Qt::LeftButton) s |= ssLeft;
    if (buttons & Qt::RightButton) s |= ssRight;
    if (buttons & Qt::MiddleButton) s |= ssMiddle;
    return s;
}

void TCustomTreeView::ImageListGone(TCustomImageList* list) {
    // Both fields are checked because one list may serve as images and state images at once. The
    // handler ids are simply reset, as the list itself is going away.
    if (images_ == list) {
        images_ = nullptr;
        imagesHandler_ = 0;
    }
    if (stateImages_ == list) {
        stateImages_ = nullptr;
        stateImagesHandler_ = 0;
    }
    ColumnWidthChanged();
    Invalidate();
}

void TCustomTreeView::SetImages(TCustomImageList* list) {
    // The handler belongs to the old list and must be removed before images_ is overwritten;
    // afterwards there would be no pointer left to remove it from. An id of 0 stands for no
    // handler.
    if (images_) images_->RemoveDestroyHandler(imagesHandler_);
    images_ = list;
    imagesHandler_ = list ? list->AddDestroyHandler([this](TCustomImageList* l) { ImageListGone(l); }) : 0;
    ColumnWidthChanged();
    Invalidate();
}

void TCustomTreeView::SetStateImages(TCustomImageList* list) {
    if (stateImages_) stateImages_->RemoveDestroyHandler(stateImagesHandler_);
    stateImages_ = list;
    stateImagesHandler_ =
        list ? list->AddDestroyHandler([this](TCustomImageList* l) { ImageListGone(l); }) : 0;
    ColumnWidthChanged();
    Invalidate();
}

void TCustomTreeView::SetColor(TColor c) {
    color_ = c;
    QPalette pal = palette();
    // Base is the palette role item views fill their viewport with, so the area below the last row
    // takes the colour too, not only the rows that PaintRow fills.
    pal.setColor(QPalette::Base, ToQColor(c));
    setPalette(pal);
    Invalidate();
}

void TCustomTreeView::SetFont(const TFont& f) {
    font_.Assign(f);
    fontSet_ = true;
    UpdateShownFont(true);
    setFont(QtCanvas::ToQFont(f)); // children inherit it
}

void TCustomTreeView::SetParentFont(bool v) {
    parentFont_ = v;
    if (v) {
        fontSet_ = false;
        setFont(QFont()); // inherits again
    } else {
        setFont(QtCanvas::ToQFont(font_));
    }
    UpdateShownFont();
}

TFont TCustomTreeView::WantedFont() const {
    TFont shown;
    shown.Assign(font_);
    if (fontSet_ || !parentFont_) return shown;
    // A font is chosen when an ancestor has one set or the program set the application's.
    const QFont inherited = font();
    const bool chosen = inherited.resolveMask() != 0 ||
                        QApplication::font(this) != QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // The parent may show Font itself (a form stores the same default): Font keeps its name.
    if (chosen && inherited != QtCanvas::ToQFont(font_)) {
        shown = QtCanvas::FromQFont(inherited);
        shown.SetColor(font_.Color());
    }
    return shown;
}

void TCustomTreeView::UpdateShownFont(bool force) {
    const TFont shown = WantedFont();
    if (!force && shown.SameShape(shownFont_) && shown.Color() == shownFont_.Color()) return;
    shownFont_.Assign(shown);
    measure_->Font.Assign(shown);
    LabelsChanged(); // the widths
    if (!itemHeightSet_) itemHeight_ = DefaultItemHeight();
    ApplyItemHeight();
    ColumnWidthChanged();
    DoFontChange();
}

void TCustomTreeView::SetCursor(TCursor c) {
    cursor_ = c;
    switch (c) {
    case crDefault:
        // Unsetting lets the viewport take its parent's cursor again, unlike the default branch,
        // which forces an arrow for values not listed here.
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
void TCustomTreeView::SetHScrollPos(int pos) {
    UpdateColumnWidth(true); // the range covers the labels of the latest changes
    updateGeometries();      // Qt updates the range itself only on its next layout pass
    // The scroll bar clamps the value to its range, so the two steps above must come first or a
    // position valid for the new labels would be cut to the old range.
    horizontalScrollBar()->setValue(pos);
}

void TCustomTreeView::Invalidate() {
    viewport()->update();
}

void TCustomTreeView::InvalidateRow(const TTreeNode* node) {
    if (!node) return;
    const QRect cell = visualRect(IndexOf(node));
    if (cell.height() > 0) viewport()->update(QRect(0, cell.top(), viewport()->width(), cell.height()));
}

void TCustomTreeView::SetDesigning(bool designing) {
    TComponent::SetDesigning(designing);
    Invalidate();
}

void TCustomTreeView::SetParentComponent(TComponent* parent) {
    TComponent::SetParentComponent(parent);
    QWidget* w = parent ? parent->AsWidget() : nullptr;
    // With no parent component, or one without a widget, the Qt parent stays as it is.
    if (w && parentWidget() != w) setParent(w);
    if (align_ != TAlign::alNone) ApplyAlign();
}

void TCustomTreeView::Loaded() {
    TComponent::Loaded();
    if (align_ != TAlign::alNone) ApplyAlign();
}

std::string TCustomTreeView::GetNodeText(TTreeNode* node) {
    return node ? node->Text() : std::string();
}

int TCustomTreeView::GetNodeImageIndex(TTreeNode* node, bool selected) {
    // The handler answers by setting the index on the node, so it has to run before the index is
    // read below. PaintRow calls this for each row it paints when there is an image list, so
    // handlers run during painting.
    if (const TTreeNodeEvent& ask = selected ? OnGetSelectedIndex : OnGetImageIndex) ask(this, node);
    return selected ? node->SelectedIndex() : node->ImageIndex();
}

// The custom draw hooks are opt-in. PaintRow calls CustomDrawItemPrePaint only if the answer here
// contains CDRF_NOTIFYITEMDRAW, and CustomDrawItemPostPaint only if the item's answer contains
// CDRF_NOTIFYPOSTPAINT.
unsigned TCustomTreeView::CustomDrawPrePaint() {
    return CDRF_DODEFAULT;
}
unsigned TCustomTreeView::CustomDrawItemPrePaint(TTreeNode*, unsigned, TColor&, TColor&) {
    return CDRF_DODEFAULT;
}
void TCustomTreeView::CustomDrawItemPostPaint(TCanvas&, TTreeNode*, const TRect&, unsigned) {}

int TCustomTreeView::CompareNodes(TTreeNode* a, TTreeNode* b) {
    if (OnCompare) {
        int order = 0;
        OnCompare(this, a, b, 0, order);
        return order;
    }
    const auto byData = [&] { return a->Data() < b->Data() ? -1 : a->Data() > b->Data() ? 1 : 0; };
    if (sortType_ == TSortType::stData) return byData();
    const int t = CompareAsciiNoCase(LabelOf(a)->text, LabelOf(b)->text);
    return t != 0 || sortType_ != TSortType::stBoth ? t : byData();
}

// ---------------------------------------------------------------------------------------
// The view: geometry and hit tests
// ---------------------------------------------------------------------------------------

std::shared_ptr<TCustomTreeView::Label> TCustomTreeView::LabelOf(TTreeNode* node) const {
    if (std::optional<std::shared_ptr<Label>> kept = labels_.Find(node->TextSerial())) return *kept;
    auto made = std::make_shared<Label>();
    made->text = const_cast<TCustomTreeView*>(this)->GetNodeText(node);
    labels_.Put(node->TextSerial(), made, sizeof(Label) + made->text.capacity());
    return made;
}

std::string TCustomTreeView::NodeLabel(TTreeNode* node) const {
    return LabelOf(node)->text;
}

int TCustomTreeView::LabelTextWidth(TTreeNode* node) const {
    const std::shared_ptr<Label> label = LabelOf(node);
    if (label->width < 0) label->width = measure_->TextWidth(label->text);
    return label->width;
}

void TCustomTreeView::LabelsChanged() {
    labels_.Clear();
    ColumnWidthChanged();
    Invalidate();
}

void TCustomTreeView::ColumnWidthChanged() {
    columnDirty_ = true;
    // A view not on screen is measured when it is shown (or scrolled), as Qt lays it out only then.
    if (columnPosted_ || !isVisible()) return;
    columnPosted_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before measuring, so that a change arriving during the measurement can post
            // another one.
            columnPosted_ = false;
            UpdateColumnWidth(false);
        },
        Qt::QueuedConnection);
}

void TCustomTreeView::UpdateColumnWidth(bool evenHidden) {
    // Returning early leaves columnDirty_ set, so a later call still does the work. During a node
    // update nothing is measured even with evenHidden.
    if (!columnDirty_ || items_->updateCount_ > 0 || (!evenHidden && !isVisible())) return;
    columnDirty_ = false;
    // As the header's own fit to contents: the rows on screen first, at most 1,000 rows.
    const int w =
        std::max({sizeHintForColumn(0), header()->sectionSizeHint(0), header()->minimumSectionSize()});
    if (w != header()->sectionSize(0)) header()->resizeSection(0, w);
}

// The one source of horizontal positions for painting and hit tests, so clicks land on what is
// drawn. At level 1 with the root shown, indent 19, no scrolling, a 16 pixel image and a 50 pixel
// label: the column is 1, the button centre 28, the image starts at 38 and the label runs from 57
// to 109. Without the root column, top-level nodes have column -1 and no button. A labelWidth of
// zero or more replaces the measured text width.
TCustomTreeView::RowLayout TCustomTreeView::LayoutRow(TTreeNode* node, int labelWidth) const {
    RowLayout r;
    const long long hs = GetHScrollPos();
    const long long indent = Indent();
    const long long column = static_cast<long long>(node->Level()) + (ShowRoot() ? 1 : 0) - 1;
    r.hasColumn = column >= 0;
    r.buttonCenterX = ToInt(column * indent + indent / 2 - hs);
    long long x = (column + 1) * indent - hs;
    r.stateLeft = ToInt(x);
    if (stateImages_) x += stateImages_->Width();
    r.imageLeft = ToInt(x);
    if (images_) x += images_->Width() + 1;
    r.labelLeft = ToInt(x + 2);
    r.labelRight = ToInt(x + 2 + (labelWidth >= 0 ? labelWidth : LabelTextWidth(node)) + 2);
    return r;
}

TTreeNode* TCustomTreeView::GetNodeAt(int x, int y) const {
    if (x < 0 || x >= viewport()->width() || y < 0) return nullptr;
    // Probes at the column's own left edge instead of x, because the column may be narrower than
    // the viewport and indexAt finds nothing to its right. A point anywhere along a row therefore
    // yields its node.
    return NodeOf(indexAt(QPoint(header()->sectionViewportPosition(0), y)));
}

// Outside the viewport the flags combine, so a point above and to the left gives htAbove with
// htToLeft. Inside, a single answer is returned, tested from left to right along the row.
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
    const int contentLeft = r.stateLeft;
    if (x < contentLeft) {
        // The whole indent column next to the content counts as the button, not just the drawn
        // box. With content starting at 38 and an indent of 19, x from 19 to 37 hits the button of
        // a node with children.
        const int columnLeft = ToInt(static_cast<long long>(contentLeft) - Indent());
        if (r.hasColumn && showButtons_ && node->HasChildren() && x >= columnLeft) return htOnButton;
        return htOnIndent;
    }
    if (stateImages_ && x >= r.stateLeft && x < r.stateLeft + stateImages_->Width()) return htOnStateIcon;
    if (images_ && x >= r.imageLeft && x < r.imageLeft + images_->Width()) return htOnIcon;
    if (x >= r.labelLeft && x < r.labelRight) return htOnLabel;
    if (x >= r.labelRight) return htOnRight;
    // Reached in the narrow gaps between the icons and the label. In LayoutRow's example the image
    // ends at 53 and the label starts at 57, so 54 to 56 land here.
    return htOnIndent;
}

void TCustomTreeView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    // The tree view expands every ancestor of the row it scrolls to; a node too deep to show
    // stands for its deepest ancestor that can.
    TTreeNode* n = NodeOf(index);
    // A node exactly at kMaxExpandLevel can still be shown, because its parent lies one level
    // higher and may be expanded. Hence > here, against >= in the expanded handler.
    while (n && n->Level() > TTreeNode::kMaxExpandLevel)
        n = n->Parent();
    QTreeView::scrollTo(n ? IndexOf(n) : index, hint);
}

// ---------------------------------------------------------------------------------------
// The view: painting
// ---------------------------------------------------------------------------------------

void TCustomTreeView::paintEvent(QPaintEvent* e) {
    // System colours follow the palette the view sits in: its own palette's base holds its
    // Color, which is no system colour.
    const TPaletteScope colours(parentWidget() ? parentWidget()->palette() : QApplication::palette(this));
    // Must be set before the base class paints, because that calls drawRow for each row and
    // PaintRow reads the answer.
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

void TCustomTreeView::PaintRow(QPainter& p, TTreeNode* node, const QRect& row) const {
    auto* self = const_cast<TCustomTreeView*>(this);
    const bool focused = hasFocus();
    const bool selected = node->Selected() && (focused || !hideSelection_);
    unsigned state = 0;
    if (selected) state |= CDIS_SELECTED;
    if (node->Selected() && focused) state |= CDIS_FOCUS;

    TColor textColor = shownFont_.Color();
    TColor backColor = color_;
    if (selected) {
        // Without the focus a kept selection shows in the quieter button face colour.
        textColor = focused ? clHighlightText : clBtnText;
        backColor = focused ? clHighlight : clBtnFace;
    }
    unsigned itemAnswer = CDRF_DODEFAULT;
    if (paintStageAnswer_ & CDRF_NOTIFYITEMDRAW)
        itemAnswer = self->CustomDrawItemPrePaint(node, state, textColor, backColor);

    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(row, ToQColor(color_));
    const RowLayout r = LayoutRow(node);
    const int top = row.top();
    const int h = row.height();
    const int mid = top + h / 2;
    const long long indent = Indent();
    const long long hs = GetHScrollPos();
    const int root = ShowRoot() ? 1 : 0;

    if (showLines_) {
        // Dotted lines on a checkerboard of the content (not the screen), so that dots of
        // neighbouring rows and of the horizontal and vertical strokes line up when scrolled.
        // Only the part inside the viewport is drawn: a huge indent or row height must not
        // cost a dot per pixel of the whole line.
        const long long oy = verticalOffset();
        const long long xEnd = viewport()->width();
        const long long yBegin = std::max(0, top);
        const long long yEnd = std::min<long long>(viewport()->height(), static_cast<long long>(top) + h);
        std::vector<QPoint> dots;
        auto dot = [&](long long x, long long y) {
            if (((x + hs) + (y + oy)) % 2 == 0) dots.emplace_back(static_cast<int>(x), static_cast<int>(y));
        };
        auto vline = [&](long long x, long long y0, long long y1) {
            if (x < 0 || x >= xEnd) return;
            for (long long y = std::max(y0, yBegin); y < std::min(y1, yEnd); ++y)
                dot(x, y);
        };
        auto hline = [&](long long x0, long long x1, long long y) {
            if (y < yBegin || y >= yEnd) return;
            for (long long x = std::max<long long>(x0, 0); x < std::min(x1, xEnd); ++x)
                dot(x, y);
        };
        if (r.hasColumn) {
            const int cx = r.buttonCenterX;
            const bool firstOfAll = !node->Parent() && node->Index() == 0;
            vline(cx, firstOfAll ? mid : top, node->GetNextSibling() ? top + h : mid + 1);
            hline(cx, r.stateLeft, mid);
        }
        // The ancestors' columns, counting the level down instead of asking each ancestor
        // for it: that walk would be quadratic in the depth.
        long long column = static_cast<long long>(node->Level()) + root - 2;
        for (TTreeNode* a = node->Parent(); a; a = a->Parent(), --column)
            if (column >= 0 && a->GetNextSibling())
                vline(column * indent + indent / 2 - hs, top, static_cast<long long>(top) + h);
        p.setPen(QColor(128, 128, 128));
        if (!dots.empty()) p.drawPoints(dots.data(), static_cast<int>(dots.size()));
    }

    if (showButtons_ && r.hasColumn && node->HasChildren()) {
        // The classic 9 x 9 box: grey frame, white inside, black sign.
        const int cx = r.buttonCenterX;
        const QRect box(cx - 4, mid - 4, 8, 8);
        p.fillRect(box.adjusted(0, 0, 1, 1), Qt::white);
        p.setPen(QColor(128, 128, 128));
        p.drawRect(box);
        p.setPen(Qt::black);
        p.drawLine(cx - 2, mid, cx + 2, mid);
        if (!node->Expanded()) p.drawLine(cx, mid - 2, cx, mid + 2);
    }

    QtCanvas canvas(&p);
    if (stateImages_ && node->StateIndex() >= 0)
        stateImages_->Draw(canvas, r.stateLeft, top + (h - stateImages_->Height()) / 2, node->StateIndex());
    if (images_)
        images_->Draw(canvas, r.imageLeft, top + (h - images_->Height()) / 2,
                      self->GetNodeImageIndex(node, node->Selected()));

    // The label: its background, then the plain text one pixel in, centred in the row.
    const TRect label{r.labelLeft, top, r.labelRight, top + h};
    p.fillRect(QRect(label.Left, label.Top, label.Width(), label.Height()), ToQColor(backColor));
    // Text in its own background colour cannot be seen (a derived view that paints the
    // caption itself asks for that): it is not shaped and drawn only to vanish.
    if (ColorToRGB(textColor) != ColorToRGB(backColor)) {
        canvas.Font.Assign(shownFont_);
        canvas.Font.SetColor(textColor);
        canvas.Brush.SetStyle(TBrushStyle::bsClear);
        const int th = canvas.TextHeight("Wg");
        TRect textRect{label.Left + 1, top + (h - th) / 2, label.Right, top + (h - th) / 2 + th};
        canvas.DrawText(LabelOf(node)->text, textRect, DT_SINGLELINE | DT_NOPREFIX);
    }
    if (state & CDIS_FOCUS) canvas.DrawFocusRect(label);
    p.restore();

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

namespace {

// Any button other than right or middle is reported as left.
TMouseButton ButtonOf(Qt::MouseButton b) {
    return b == Qt::RightButton    ? TMouseButton::mbRight
           : b == Qt::MiddleButton ? TMouseButton::mbMiddle
                                   : TMouseButton::mbLeft;
}

} // namespace

// Replaces Qt's press handling, so selection and toggling follow the classic rules below. While
// designing, a press that DesignHitTest does not claim is ignored and passes on to the parent
// widget.
void TCustomTreeView::mousePressEvent(QMouseEvent* e) {
    const QPoint pt = e->position().toPoint();
    if (Designing() && !DesignHitTest(pt.x(), pt.y())) {
        e->ignore();
        return;
    }
    if (OnMouseDown)
        OnMouseDown(this, ButtonOf(e->button()), ShiftOf(e->modifiers(), e->buttons()), pt.x(), pt.y());
    setFocus(Qt::MouseFocusReason);
    // Looked up only after OnMouseDown and the focus change, since both can run host code that
    // scrolls the tree or removes nodes.
    TTreeNode* node = GetNodeAt(pt.x(), pt.y());
    const THitTests hit = GetHitTestInfoAt(pt.x(), pt.y());
    if (e->button() == Qt::LeftButton) {
        // A classic tree selects on the label or icon only, and toggles on the button.
        if (node && (hit & htOnButton))
            node->SetExpanded(!node->Expanded());
        else if (node && (hit & htOnItem))
            SetSelected(node);
        DoLButtonDown(pt.x(), pt.y());
    } else if (e->button() == Qt::RightButton) {
        if (rightClickSelect_ && node && (hit & htOnItem)) SetSelected(node);
    }
    e->accept();
}

void TCustomTreeView::mouseDoubleClickEvent(QMouseEvent* e) {
    const QPoint pt = e->position().toPoint();
    if (Designing() && !DesignHitTest(pt.x(), pt.y())) {
        e->ignore();
        return;
    }
    if (OnMouseDown)
        OnMouseDown(this, ButtonOf(e->button()), ShiftOf(e->modifiers(), e->buttons()) | ssDouble, pt.x(),
                    pt.y());
    TTreeNode* node = GetNodeAt(pt.x(), pt.y());
    if (e->button() == Qt::LeftButton && node && (GetHitTestInfoAt(pt.x(), pt.y()) & htOnItem))
        node->SetExpanded(!node->Expanded());
    // Fires for a left double click anywhere in the view, even where no node was toggled, and
    // after the toggle, so the handler sees the new state.
    if (e->button() == Qt::LeftButton && OnDblClick) OnDblClick(this);
    e->accept();
}

void TCustomTreeView::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pt = e->position().toPoint();
    if (OnMouseMove) OnMouseMove(this, ShiftOf(e->modifiers(), e->buttons()), pt.x(), pt.y());
    DoMouseMove(pt.x(), pt.y(), e->buttons());
    e->accept();
}

void TCustomTreeView::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint pt = e->position().toPoint();
    if (OnMouseUp)
        OnMouseUp(this, ButtonOf(e->button()), ShiftOf(e->modifiers(), e->buttons()), pt.x(), pt.y());
    // A press dragged outside the view and released there is no click. OnMouseUp comes before
    // OnClick.
    if (e->button() == Qt::LeftButton && OnClick && rect().contains(pt)) OnClick(this);
    e->accept();
}

void TCustomTreeView::keyPressEvent(QKeyEvent* e) {
    int key = e->key();
    if (OnKeyDown) OnKeyDown(this, key, ShiftOf(e->modifiers(), {}));
    // A handler swallows the key by setting it to 0, and OnKeyPress does so by emptying the text.
    // Any other change to either has no effect on Qt, which receives the original event.
    if (key == 0) return;
    std::string text = e->text().toStdString();
    if (OnKeyPress && !text.empty()) {
        OnKeyPress(this, text);
        if (text.empty()) return;
    }
    QTreeView::keyPressEvent(e);
}

void TCustomTreeView::keyReleaseEvent(QKeyEvent* e) {
    int key = e->key();
    if (OnKeyUp) OnKeyUp(this, key, ShiftOf(e->modifiers(), {}));
    if (key != 0) QTreeView::keyReleaseEvent(e);
}

void TCustomTreeView::contextMenuEvent(QContextMenuEvent* e) {
    // A menu without entries is treated like no menu, and the event takes Qt's default route.
    if (popupMenu_ && !popupMenu_->isEmpty()) {
        popupMenu_->popup(e->globalPos());
        e->accept();
        return;
    }
    QTreeView::contextMenuEvent(e);
}

QModelIndex TCustomTreeView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    // Keyboard moves ask OnChanging as clicks do.
    const QModelIndex next = QTreeView::moveCursor(action, modifiers);
    TTreeNode* n = NodeOf(next);
    // A refused move returns the current index, so the cursor stays where it is. Moving to the
    // node already selected asks nothing.
    if (n && n != items_->selected_ && !Allows(OnChanging, n)) return currentIndex();
    return next;
}

void TCustomTreeView::resizeEvent(QResizeEvent* e) {
    QTreeView::resizeEvent(e);
    DoSize();
}

void TCustomTreeView::ApplyExpanded(TTreeNode* node, bool expanded) {
    if ((batches_ > 0 || items_->updateCount_ > 0) && !layoutDeferred_) {
        scheduleDelayedItemsLayout();
        layoutDeferred_ = true;
    }
    setExpanded(IndexOf(node), expanded);
}

bool TCustomTreeView::AllowsShown(const TTreeNodeAllowEvent& event, TTreeNode* node) {
    const TTreeNode* const outer = asking_; // a handler may expand another node meanwhile
    asking_ = node;
    const bool allow = Allows(event, node);
    asking_ = outer;
    return allow;
}

void TCustomTreeView::doItemsLayout() {
    QTreeView::doItemsLayout();
    layoutDeferred_ = false;
    ++rowsSerial_;
}

void TCustomTreeView::updateGeometries() {
    // Qt's expandAll lays the rows out without doItemsLayout, and comes here afterwards.
    QTreeView::updateGeometries();
    layoutDeferred_ = false;
    ++rowsSerial_;
}

void TCustomTreeView::changeEvent(QEvent* e) {
    QTreeView::changeEvent(e);
    // What the view inherits changes with the application's font, the parent's, or the parent.
    if (e->type() == QEvent::FontChange || e->type() == QEvent::ParentChange) UpdateShownFont();
}

void TCustomTreeView::showEvent(QShowEvent* e) {
    QTreeView::showEvent(e);
    // Makes up for a measurement that ColumnWidthChanged skipped while the view was hidden.
    if (columnDirty_) ColumnWidthChanged();
}

void TCustomTreeView::scrollContentsBy(int dx, int dy) {
    QTreeView::scrollContentsBy(dx, dy);
    // Vertical scrolling does not concern DoHScroll, so it is called only when the content moved
    // sideways.
    if (dx != 0) DoHScroll();
}

void TCustomTreeView::focusInEvent(QFocusEvent* e) {
    QTreeView::focusInEvent(e);
    Invalidate(); // selection colours depend on the focus
    if (OnEnter) OnEnter(this);
}

void TCustomTreeView::focusOutEvent(QFocusEvent* e) {
    QTreeView::focusOutEvent(e);
    Invalidate();
    if (OnExit) OnExit(this);
}

} // namespace corvela
