// TCorvela: a tree view whose node captions are markup. Anchors in a caption are params:
// the host reads and writes their values by id, the user changes them in place.
//
//   fields, properties, events       the published interface a stored form refers to
//   life cycle                       Create (constructor), Destroy, Loaded, CreateWnd, Notification
//   node painting                    text requests and the custom-draw stages
//   param access                     GetParam, SetParam, GetParamInfo, CommitParam, DoParamPrepare
//   undo                             the user's commits as commands of UndoStack
//   mouse and hints                  GetParamAt, the pointer and button handlers, hint show
//   keyboard                         the focused param, Tab through params, activation keys
//
// What a click on a param opens and how its value is committed lives in param_activation.h;
// the control is its site for the node a click activated (corvela_params.cpp).
#pragma once

#include "corvela/corvela_export.h"

#include "corvela/control/param_request.h"

#include "platform/forms/streaming.h"
#include "platform/graphics/colors.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/types.h"
#include "platform/treeview/treeview.h"

#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>

#include <type_traits>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class QMenu;
class QKeyEvent;
class QFocusEvent;
class QUndoStack;

namespace corvela {

class TParamActivation;
class TMarkupLayout;
class TMarkupLayoutCache;
class TCaptionLayout;
class TParamIndex;
struct TPlainBackground;
class TParamSite;
class TPopupListBox;
class TPopupDatePicker;
class TPopupSpinEdit;
class TPopupEdit;
class TStringList;

// Events: bound callbacks; Sender is always the control. Reference parameters are read
// back after the handler returns.
using TCorvelaClickEvent =
    std::function<void(TComponent* Sender, TTreeNode* ANode, const std::string& href, std::string& value)>;
using TCorvelaPopupEvent = std::function<void(TComponent* Sender, TTreeNode* ANode, const std::string& href,
                                              TStringList& values, bool& DoPopup)>;
using TCorvelaSelectEvent = std::function<void(TComponent* Sender, TTreeNode* ANode, const std::string& href,
                                               const std::string& value)>;
using TCorvelaChangedEvent = std::function<void(TComponent* Sender, TTreeNode* ANode, const std::string& href,
                                                const std::string& oldvalue, const std::string& newvalue)>;
// Before a user's new value lands: set Allow false to refuse it (the caption stays).
using TCorvelaChangingEvent =
    std::function<void(TComponent* Sender, TTreeNode* ANode, const std::string& href,
                       const std::string& oldvalue, const std::string& newvalue, bool& Allow)>;
using TCorvelaHintEvent = std::function<void(TComponent* Sender, TTreeNode* ANode, const std::string& href,
                                             std::string& hintvalue, bool& showhint)>;

// What the platform passes with a hint request: the pointer in client coordinates, and the
// hint's position (screen) and text that the control may change.
struct CORVELA_EXPORT THintInfo {
    TPoint CursorPos;
    TPoint HintPos;
    std::string HintStr;
    TRect CursorRect;
};

class CORVELA_EXPORT TCorvela : public TCustomTreeView {
    Q_OBJECT
    // The published look as Qt properties (Designer's property editor, QUiLoader, QSS).
    Q_PROPERTY(QColor ParamColor READ paramColorQ WRITE setParamColorQ)
    Q_PROPERTY(bool ShowSelection READ ShowSelection WRITE SetShowSelection)
    Q_PROPERTY(QColor SelectionColor READ selectionColorQ WRITE setSelectionColorQ)
    Q_PROPERTY(QColor SelectionFontColor READ selectionFontColorQ WRITE setSelectionFontColorQ)
    Q_PROPERTY(bool ParamHint READ ParamHint WRITE SetParamHint)
    Q_PROPERTY(bool ParamListSorted READ ParamListSorted WRITE SetParamListSorted)
    Q_PROPERTY(QColor ShadowColor READ shadowColorQ WRITE setShadowColorQ)
    Q_PROPERTY(int ShadowOffset READ ShadowOffset WRITE SetShadowOffset)
    Q_PROPERTY(int ItemHeight READ ItemHeight WRITE SetItemHeight)
    // Hints show while this is on (or the parent shows them); ParamHint then turns the hint
    // over a param into one about the param.
    Q_PROPERTY(bool showHint READ ShowHint WRITE SetShowHint NOTIFY showHintChanged)
    // Tooltips over params, on their own: needs neither showHint nor ParamHint, and reads the
    // param's value and class ("IBM (LIST)") unless a handler of paramHint or OnParamHint
    // gives another text. Not stored with a form.
    Q_PROPERTY(bool paramToolTips READ paramToolTips WRITE setParamToolTips NOTIFY paramToolTipsChanged)

public:
    explicit TCorvela(TComponent* AOwner = nullptr);
    // Qt style: a child of parent, deleted with it (new TCorvela(&window), then into a layout).
    // A parent that is also a component (a form) takes the owner constructor above.
    template <class Parent, class = std::enable_if_t<std::is_convertible_v<Parent*, QWidget*> &&
                                                     !std::is_convertible_v<Parent*, TComponent*>>>
    explicit TCorvela(Parent* parent) : TCorvela(static_cast<QWidget*>(parent), QtParent{}) {}
    ~TCorvela() override;

    // ---- published properties
    TCustomImageList* HTMLImages() const { return FHTMLImages; }
    void SetHTMLImages(TCustomImageList* value);
    int ItemHeight() const;
    void SetItemHeight(int value);
    TColor SelectionColor() const { return FSelectionColor; }
    void SetSelectionColor(TColor value);
    TColor SelectionFontColor() const { return FSelectionFontColor; }
    void SetSelectionFontColor(TColor value);
    bool ShowSelection() const { return FShowSelection; }
    void SetShowSelection(bool value);
    TColor ParamColor() const { return FParamColor; }
    void SetParamColor(TColor value);
    // The hint over a param names the param (OnParamHint may say otherwise); hints show only
    // while ShowHint is on (or the parent shows them): ParamHint alone shows nothing.
    bool ParamHint() const { return FParamHint; }
    void SetParamHint(bool value) { FParamHint = value; }
    TColor ShadowColor() const { return FShadowColor; }
    void SetShadowColor(TColor value);
    int ShadowOffset() const { return FShadowOffset; }
    void SetShadowOffset(int value);
    bool ParamListSorted() const { return FParamListSorted; }
    void SetParamListSorted(bool value) { FParamListSorted = value; }
    // The control's own painting properties repaint like the ones above.
    void SetColor(TColor value);
    void SetFont(const TFont& value);

    TCorvelaClickEvent OnParamPrepare;
    TCorvelaClickEvent OnParamClick;
    TCorvelaPopupEvent OnParamPopup;
    TCorvelaPopupEvent OnParamList;
    TCorvelaSelectEvent OnParamSelect;
    TCorvelaChangedEvent OnParamChanged;
    TCorvelaChangingEvent OnParamChanging;
    TCorvelaHintEvent OnParamHint;
    TCorvelaSelectEvent OnParamEnter;
    TCorvelaSelectEvent OnParamExit;

    // ---- param access for the host
    std::string GetParam(TTreeNode* ANode, const std::string& href);
    void SetParam(TTreeNode* ANode, const std::string& href, const std::string& value);
    bool GetParamInfo(TTreeNode* ANode, const std::string& href, std::string& value, std::string& cls,
                      std::string& props);

    // ---- a user's commit, made by the host, into the selected node. (The menu and the
    // editors a click opens commit into the node they were opened on, or nowhere once it is
    // gone: not into whatever is selected when they close.)
    void CommitParam(const std::string& href, const std::string& value);
    void DoParamPrepare(const std::string& href, std::string& value);
    static std::string EncodeParamValue(const std::string& value);
    static std::string DecodeParamValue(const std::string& value);
    static QString encodeParamValue(const QString& value);
    static QString decodeParamValue(const QString& value);

    // ---- the same with QString (UTF-8 inside); an unknown href reads as an empty string
    QString param(TTreeNode* node, const QString& href);
    void setParam(TTreeNode* node, const QString& href, const QString& value);
    // Where the param href of node is drawn, in viewport coordinates, every edge in place
    // (GetParamAt and AnchorHitRect keep their own rectangle, whose Left is relative). A
    // param that wraps gives the rectangle holding all of its lines. Empty when node has no
    // such param.
    QRect paramRect(TTreeNode* node, const QString& href);

    // ---- tooltips over params without ShowHint (see the paramToolTips property)
    bool paramToolTips() const { return FParamToolTips; }
    void setParamToolTips(bool on);

    // ---- undo
    // One command per user's change of a value (Ctrl+Z / Ctrl+Shift+Z, Ctrl+Y in the control).
    // Host changes of a node (SetParam, a new caption, deleting, clearing, loading) are not
    // undoable and drop the commands of the nodes they touch.
    QUndoStack* UndoStack() const { return FUndoStack.get(); }

    // ---- life cycle
    void Loaded() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    // Runs whenever the view's window is (re)created: the stored item height is applied again.
    // The default height, 16, is what the default font needs: rows in a larger font are as
    // tall as that font needs.
    virtual void CreateWnd();
    // Drops the view's window state and creates it again, as a change of border style does.
    void RecreateWnd();

    // ---- mouse and hints
    // The node under a client point, the href of the param under it (empty: none) and the
    // param's rectangle (written only when one was hit).
    TTreeNode* GetParamAt(int X, int Y, std::string& href, TRect* hitRect = nullptr);
    // The hint request: adjusts HintInfo; returns false to suppress the hint.
    bool HintShow(THintInfo& HintInfo);
    // A menu item chosen: from the open menu, into the node the menu was opened on; called by
    // the host itself, into the selected node (the param is Activation().MenuHref()).
    virtual void ParamMenuItemClick(const std::string& caption);
    // What a left click on the param href of node does once the hit test found it at
    // hitRect: node becomes the selected one, then the click event, the value menu, then the
    // editor its class asks for. Errors are reported through the error handler.
    void ActivateParam(TTreeNode* node, const std::string& href, const TRect& hitRect);
    TParamActivation& Activation() const { return *FActivation; }

    // ---- keyboard
    // The focused param is anchor FocusedAnchor() (0-based, counted as the renderer counts
    // anchors) of the selected node, or none (-1). Tab and Shift+Tab move it in reading
    // order; Enter, Space, F2 and Alt+Down activate it as a click would. It is framed only
    // while the control has the focus.
    int FocusedAnchor() const { return FFocusAnchor; }
    // The href of the focused param; empty when there is none.
    std::string FocusedHref();
    // Selects node and focuses its anchor; false, changing nothing, when that anchor is no
    // param the user can reach.
    bool FocusParam(TTreeNode* node, int anchor);
    // Moves the focused param forward or back in reading order of the visible nodes; false
    // at the end (the caller lets the focus leave the control).
    bool FocusNextParam(bool forward);
    // node's caption laid out where it is painted, in client coordinates: every anchor with
    // its href (empty when it names none), its hit rectangle and its focus frames (one per
    // line it spans), read from the caption's kept layout. Shared, so a layout evicted
    // meanwhile leaves it whole.
    std::shared_ptr<const TCaptionLayout> CaptionLayout(TTreeNode* node);
    // The param's rectangle as the hit test reports it for a click on the anchor; false
    // when node has no such anchor.
    bool AnchorHitRect(TTreeNode* node, int anchor, std::string& href, TRect& hitRect);
    // Activates the focused param exactly as a click on it; false when there is none.
    bool ActivateFocusedParam();

    // Every caption's layout (line breaks, runs, anchors, its drawing) is kept after it is
    // first painted or hit-tested, within a byte budget (a few MB), until the caption, the
    // font, the row's size or the look changes. A caption that shows pictures does not see
    // a change to the pictures themselves (a picture file written anew, images added to the
    // list): call InvalidateLayouts after such a change.
    void InvalidateLayouts();
    void SetLayoutBudget(std::size_t bytes);
    std::size_t LayoutBudget() const;
    std::size_t LayoutBytes() const;

    // The rectangle the caption of node is laid out in (painting and hit tests share it),
    // given the row in client coordinates; background receives the area painted behind it.
    TRect CaptionRect(TCanvas& canvas, TTreeNode* node, const TRect& row, TRect* background = nullptr);

    // How many times the stored item height was sent to the view, and how many times the
    // whole control was asked to repaint: what an observer of the window would see.
    int ItemHeightUpdates() const { return FItemHeightUpdates; }
    int RepaintRequests() const { return FRepaintRequests; }

    // The published properties of the class, in stored order, for the form reader/writer.
    static std::vector<TPropInfo> PublishedProperties();
    static void Register(TClassRegistry& registry);

    // The owned sub-objects (the activation's menu and editors).
    QMenu* ParamMenu() const;
    TPopupListBox* ParamListBox() const;
    TPopupDatePicker* ParamDatePicker() const;
    TPopupSpinEdit* ParamSpinEdit() const;
    TPopupEdit* ParamEdit() const;

Q_SIGNALS:
    // The same events as Qt signals, for hosts that prefer connect(). Values are plain text,
    // decoded ("A&B", where the callbacks receive the stored "A&amp;B"). paramSelected
    // comes once per commit (the callback hears the editors' repeated commits too).
    void paramSelected(corvela::TTreeNode* node, const QString& href, const QString& value);
    void paramChanged(corvela::TTreeNode* node, const QString& href, const QString& oldValue,
                      const QString& newValue);
    void paramEntered(corvela::TTreeNode* node, const QString& href, const QString& value);
    void paramClicked(corvela::TTreeNode* node, const QString& href, const QString& value);
    // The asking events; the handler answers through request (see TParamRequest).
    void paramPrepare(corvela::TTreeNode* node, const QString& href, corvela::TParamRequest* request);
    void paramClick(corvela::TTreeNode* node, const QString& href, corvela::TParamRequest* request);
    void paramPopup(corvela::TTreeNode* node, const QString& href, corvela::TParamRequest* request);
    void paramList(corvela::TTreeNode* node, const QString& href, corvela::TParamRequest* request);
    void paramChanging(corvela::TTreeNode* node, const QString& href, const QString& oldValue,
                       corvela::TParamRequest* request);
    void paramHint(corvela::TTreeNode* node, const QString& href, corvela::TParamRequest* request);
    void showHintChanged(bool on);
    void paramToolTipsChanged(bool on);

protected:
    std::string GetNodeText(TTreeNode* node) override;
    unsigned CustomDrawPrePaint() override;
    unsigned CustomDrawItemPrePaint(TTreeNode* node, unsigned itemState, TColor& textColor,
                                    TColor& textBkColor) override;
    void CustomDrawItemPostPaint(TCanvas& canvas, TTreeNode* node, const TRect& row,
                                 unsigned itemState) override;
    void DoSize() override;
    void DoFontChange() override;
    void DoHScroll() override;
    void DoMouseMove(int x, int y, Qt::MouseButtons buttons) override;
    void DoLButtonDown(int x, int y) override;
    bool DesignHitTest(int x, int y) override;
    bool event(QEvent* e) override;
    void Change(TTreeNode* node) override;
    void ShowHintChanged() override;
    void keyPressEvent(QKeyEvent* e) override;
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent* e) override;
    // The view's own reports to assistive technology number rows as Qt's trees do (a header
    // row first), not as this control's interface does: the control reports its own.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

public:
    // ---- fields, in declaration order
    int FCachedIndent = 0;
    TCursor FSavedCursor = crDefault;
    int FLastHScrollPos = -1;
    TColor FParamColor = clGreen;
    TColor FSelectionColor = clHighlight;
    TColor FSelectionFontColor = clHighlightText;
    int FItemHeight = 16;
    int RowHeight() const; // the height the rows get for FItemHeight
    TCustomImageList* FHTMLImages = nullptr;
    bool FParamListSorted = false;
    bool FShowSelection = false;
    bool FParamHint = false;
    TColor FShadowColor = clGray;
    int FShadowOffset = 1;

private:
    struct QtParent {};
    TCorvela(QWidget* parent, QtParent);
    QColor paramColorQ() const;
    void setParamColorQ(const QColor& c);
    QColor selectionColorQ() const;
    void setSelectionColorQ(const QColor& c);
    QColor selectionFontColorQ() const;
    void setSelectionFontColorQ(const QColor& c);
    QColor shadowColorQ() const;
    void setShadowColorQ(const QColor& c);

    class TNodeSite;
    class TChangeCommand;
    friend class TNodeSite;
    friend class TChangeCommand;

    void InvalidateControl();
    // corvela_params.cpp
    void CreateParamActivation();
    void DestroyParamActivation();
    void RecordChange(TTreeNode* node, const std::string& href, const std::string& oldValue,
                      const std::string& newValue);
    void RestoreValue(TTreeNode* node, const std::string& href, const std::string& value);
    void WriteNodeCaption(TTreeNode* node, const std::string& caption);
    // Drops the undo commands of the nodes for which drop says so.
    void DropChanges(const std::function<bool(const TTreeNode*)>& drop);
    void HostChangedNode(TTreeNode* node);
    // The activation that starts now addresses node (FSite), until the next one starts.
    void OpenSiteOn(TTreeNode* node);

    // Expires when the control starts to go: a host hook that deletes it (a form closed on a
    // change) lets whoever called the hook stop there (TParamSite::Life).
    std::shared_ptr<const void> FLife = std::make_shared<char>();
    bool FApplyingUndo = false; // inside the stack's undo or redo: the stack must outlive it
    std::unique_ptr<TParamSite> FSite;
    std::unique_ptr<TParamActivation> FActivation;
    std::unique_ptr<QUndoStack> FUndoStack;
    bool FChoosingMenuItem = false; // ParamMenuItemClick runs for an item of the open menu
    bool FUndoQuiet = false;      // commands pushed or rebuilt: they change nothing themselves
    bool FWritingCaption = false; // the control's own caption write, not the host's
    // The captions the control last wrote into nodes that have commands: a different caption
    // there later is the host's doing.
    std::unordered_map<const TTreeNode*, std::string> FWrittenCaptions;
    // ActivateParam with the focused param set to the one activated, its editors named after
    // it, and a failure reported instead of thrown into the event loop.
    // anchor: the number of the param's anchor (counted from 0) as the hit test or the keys
    // found it; -1 when they found none (a picture), and it is looked up by href.
    void ActivateParamFromUser(TTreeNode* node, int anchor, const std::string& href);
    // ActivateParam on the anchor numbered anchor (from 0; -1: none known, the first anchor
    // with the href).
    void ActivateAnchor(TTreeNode* node, int anchor, const std::string& href);
    // GetParamAt, with the number (from 0) of the anchor hit; -1 when none is known.
    TTreeNode* HitParam(int X, int Y, std::string& href, TRect* hitRect, int& anchor);
    // The caption of node painted (or, on a canvas without a painter, only laid out) with
    // anchor focusAnchor framed; the anchor count of the painted lines. under: the one colour
    // the row was filled with under the caption, where known.
    int PaintCaption(TCanvas& canvas, TTreeNode* node, const TRect& t, int focusAnchor, bool selectedLook,
                     TColor anchorColor, std::string& focusHref, const TPlainBackground* under = nullptr);
    // The anchor of node whose href is href (ignoring case), or -1.
    int AnchorOf(TTreeNode* node, const std::string& href);
    void SetFocusedAnchor(int anchor);
    // Focuses the first param after anchor from of node (before it, going back), going on
    // through the visible nodes; false when there is none.
    bool FocusParamFrom(TTreeNode* node, int from, bool forward);

    TMarkupLayout& LayoutOf(TTreeNode* node);
    // The params of a long caption of this control found once, kept with its layout; null
    // for a short caption (scanning it costs less) or a node of another control.
    std::shared_ptr<const TParamIndex> ParamIndexOf(TTreeNode* node);
    // The stored value of href in node's caption (empty when it has none).
    std::string StoredParamValue(TTreeNode* node, const std::string& href);
    std::unique_ptr<TMarkupLayoutCache> FLayouts;

    int FHTMLImagesHandler = 0;
    int FItemHeightUpdates = 0;
    int FRepaintRequests = 0;
    int FFocusAnchor = -1;
    bool FMovingFocus = false; // FocusParam is selecting a node: Change leaves the anchor to it
    bool FParamToolTips = false;

};

} // namespace corvela
