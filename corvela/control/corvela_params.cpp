// The control's side of param activation.
//
//   1. TNodeSite       the node activated (the selected one for the host's calls, or one
//                      given node) as the activation's site
//   2. Undo            one command per user's change; host changes drop commands
#include "corvela/control/corvela.h"

#include "corvela/control/corvela_accessible.h"
#include "corvela/control/param_activation.h"
#include "corvela/editors/widget_presenter.h"
#include "corvela/markup/caption_layout.h"
#include "corvela/markup/markup_text.h"
#include "platform/forms/application.h"
#include "platform/graphics/qtcanvas.h"
#include "platform/text/strings.h"
#include "platform/text/translate.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QPersistentModelIndex>
#include <QScopedValueRollback>
#include <QUndoStack>

#include <algorithm>
#include <exception>
#include <functional>
#include <vector>

namespace corvela {

namespace {
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// A stored value as the Qt signals hand it: plain text.
QString Decoded(const std::string& stored) {
    return QString::fromStdString(DecodeParamValue(stored));
}

QStringList Q(const TStringList& list) {
    QStringList out;
    for (const std::string& s : list) out.append(Q(s));
    return out;
}

// What a handler connected to an asking signal changed goes back into the callback's
// argument, in stored form; an unchanged one keeps its bytes (the round trip is not taken).
void TakeBack(const QString& before, const QString& after, std::string& value) {
    if (after != before) value = EncodeParamValue(after.toStdString());
}

void TakeBack(const QStringList& before, const QStringList& after, TStringList& values) {
    if (after == before) return;
    values.Clear();
    for (const QString& s : after) values.Add(s.toStdString());
}

// Sets a variable of the control for a scope and puts the old value back, unless a host
// hook deleted the control meanwhile.
template <class T> class TKept {
public:
    TKept(T& var, T value, std::weak_ptr<const void> life)
        : var_(var), old_(std::exchange(var, std::move(value))), life_(std::move(life)) {}
    ~TKept() {
        if (!life_.expired()) var_ = std::move(old_);
    }
    TKept(const TKept&) = delete;
    TKept& operator=(const TKept&) = delete;

private:
    T& var_;
    T old_;
    std::weak_ptr<const void> life_;
};

// The model index of node: down from the top, without recursion (trees may be deep).
QModelIndex IndexOfNode(const QAbstractItemModel& model, const TTreeNode* node) {
    std::vector<int> rows;
    for (const TTreeNode* n = node; n; n = n->Parent())
        rows.push_back(n->Index());
    QModelIndex index;
    for (auto row = rows.rbegin(); row != rows.rend(); ++row)
        index = model.index(*row, 0, index);
    return index;
}
} // namespace

// ---------------------------------------------------------------------------------------
// 1. TNodeSite
// ---------------------------------------------------------------------------------------

// The activation's site addresses the node an activation was opened on: its click handler,
// menu, list and editors read and write that node, however the selection moves meanwhile
// (it is held by a persistent model index, as the delegate holds its row). Once that node is
// gone (deleted, or the nodes cleared or loaded anew) the site has no caption: whatever
// still commits writes nothing, and the control closes what is open. The host's own calls
// (CommitParam, DoParamPrepare, ParamMenuItemClick outside the menu) address the selected
// node, the one selected when the call starts, however a handler moves the selection. Undo
// and redo address the node their command belongs to (a fixed site). Every node is held by a
// persistent model index, so a handler that deletes it leaves nothing dangling.
class CORVELA_NO_EXPORT TCorvela::TNodeSite : public TParamSite {
public:
    enum class TMode { Selected, Opened, Fixed };

    explicit TNodeSite(TCorvela& control) : control_(control) {}
    TNodeSite(TCorvela& control, TTreeNode* fixed)
        : control_(control), mode_(TMode::Fixed), fixed_(IndexOf(fixed)) {}

    TTreeNode* Node() const {
        switch (mode_) {
        case TMode::Fixed:
            return NodeOf(fixed_);
        case TMode::Opened:
            return NodeOf(opened_);
        case TMode::Selected:
            break;
        }
        return control_.Selected();
    }

    // An activation starts on node: from now on (until the next one) the site addresses it.
    void Open(TTreeNode* node) {
        opened_ = IndexOf(node);
        mode_ = TMode::Opened;
    }
    // The node the last activation was opened on no longer exists.
    bool OpenedGone() const { return mode_ == TMode::Opened && !opened_.isValid(); }
    // The host's own call, for the duration of the returned guard: the node selected now.
    struct TForSelected {
        TKept<TMode> mode;
        TKept<QPersistentModelIndex> node;
    };
    TForSelected ForSelected() {
        return {{mode_, TMode::Fixed, Life()}, {fixed_, IndexOf(control_.Selected()), Life()}};
    }
    std::weak_ptr<const void> Life() const override { return control_.FLife; }

    bool ReadCaption(std::string& caption) override {
        TTreeNode* node = Node();
        if (!node) return false;
        caption = node->Text();
        return true;
    }
    void WriteCaption(const std::string& caption) override {
        written_ = Node();
        if (written_) control_.WriteNodeCaption(written_, caption);
    }
    // Anchor n (counted from 1, as the activation numbers them) of the node on screen.
    TParamPlace PlaceOf(int anchor) override;
    bool SortedLists() const override { return control_.FParamListSorted; }

    // Each callback may delete the control: its signal is not emitted then.
    void Click(const std::string& href, std::string& value) override {
        const auto life = Life();
        if (control_.OnParamClick) control_.OnParamClick(&control_, Node(), href, value);
        if (!life.expired()) AskValue(&TCorvela::paramClick, href, value);
    }
    void PopupValues(const std::string& href, TStringList& values, bool& doPopup) override {
        const auto life = Life();
        if (control_.OnParamPopup) control_.OnParamPopup(&control_, Node(), href, values, doPopup);
        if (!life.expired()) AskValues(&TCorvela::paramPopup, href, values, doPopup);
    }
    void ListValues(const std::string& href, TStringList& values, bool& doPopup) override {
        const auto life = Life();
        if (control_.OnParamList) control_.OnParamList(&control_, Node(), href, values, doPopup);
        if (!life.expired()) AskValues(&TCorvela::paramList, href, values, doPopup);
    }
    void Prepare(const std::string& href, std::string& value) override {
        const auto life = Life();
        if (control_.OnParamPrepare) control_.OnParamPrepare(&control_, Node(), href, value);
        if (!life.expired()) AskValue(&TCorvela::paramPrepare, href, value);
    }
    void Changing(const std::string& href, const std::string& oldValue, const std::string& newValue,
                  bool& allow) override {
        const auto life = Life();
        if (control_.OnParamChanging)
            control_.OnParamChanging(&control_, Node(), href, oldValue, newValue, allow);
        if (life.expired()) return;
        // The signal's handlers see the callback's verdict and may refuse too (or accept
        // again); the new value is the request's value, read only.
        TParamRequest request;
        request.value = Decoded(newValue);
        if (!allow) request.refuse();
        emit control_.paramChanging(Node(), Q(href), Decoded(oldValue), &request);
        allow = request.isAccepted();
    }
    void Selected(const std::string& href, const std::string& value) override {
        const auto life = Life();
        if (control_.OnParamSelect) control_.OnParamSelect(&control_, Node(), href, value);
        // An editor's commit again of what it committed (the focus change after Enter) is
        // heard by the callback, as every commit is; the signal has told of it already.
        if (!life.expired() && !control_.FActivation->RepeatedCommit())
            emit control_.paramSelected(Node(), Q(href), Decoded(value));
    }
    void Changed(const std::string& href, const std::string& oldValue, const std::string& newValue) override {
        const auto life = Life();
        if (control_.OnParamChanged) control_.OnParamChanged(&control_, Node(), href, oldValue, newValue);
        if (life.expired()) return;
        NotifyParamValue(control_, Node(), href, newValue);
        emit control_.paramChanged(Node(), Q(href), Decoded(oldValue), Decoded(newValue));
    }
    // Through the control's own (overridable) handler of a chosen item.
    void MenuItemChosen(TParamActivation&, const std::string& caption) override {
        TKept<bool> fromMenu(control_.FChoosingMenuItem, true, Life());
        control_.ParamMenuItemClick(caption);
    }
    void Committed(const std::string& href, const std::string& oldValue,
                   const std::string& newValue) override {
        if (written_) control_.RecordChange(written_, href, oldValue, newValue);
    }

private:
    QPersistentModelIndex IndexOf(TTreeNode* node) const {
        return node ? QPersistentModelIndex(IndexOfNode(*control_.model(), node)) : QPersistentModelIndex();
    }
    static TTreeNode* NodeOf(const QPersistentModelIndex& index) {
        return index.isValid() ? static_cast<TTreeNode*>(index.internalPointer()) : nullptr;
    }

    using TAskSignal = void (TCorvela::*)(TTreeNode*, const QString&, TParamRequest*);
    void AskValue(TAskSignal signal, const std::string& href, std::string& value) {
        TParamRequest request;
        request.value = Decoded(value);
        const QString before = request.value;
        emit (control_.*signal)(Node(), Q(href), &request);
        TakeBack(before, request.value, value);
    }
    void AskValues(TAskSignal signal, const std::string& href, TStringList& values, bool& doPopup) {
        TParamRequest request;
        request.values = Q(values);
        if (!doPopup) request.refuse();
        const QStringList before = request.values;
        emit (control_.*signal)(Node(), Q(href), &request);
        TakeBack(before, request.values, values);
        doPopup = request.isAccepted();
    }

    TCorvela& control_;
    TMode mode_ = TMode::Selected;
    QPersistentModelIndex fixed_;
    QPersistentModelIndex opened_;
    TTreeNode* written_ = nullptr; // where the last caption went: what a change is recorded for
};

// Placement. The menu and the editors stand at the anchor, in screen coordinates, from the
// rectangle a click on it reports (AnchorRects: Hit, and Place with every edge in place):
//
//   X0      the anchor's painted left edge: Place.Left; for an anchor not drawn (none known),
//           the caption's origin as CaptionRect lays it out, plus the renderer's 1-pixel margin.
//   Top,    Hit.Top and Hit.Bottom (client coordinates from the renderer).
//   Bottom
//   W       Hit.Right - Hit.Left as the renderer reports it: Right is a client coordinate,
//           so W is the anchor's width plus its line's left edge when Left is relative.
TParamPlace TCorvela::TNodeSite::PlaceOf(int anchor) {
    TParamPlace p;
    TTreeNode* node = Node();
    if (!node) return p;
    const TAnchorRects rects = anchor > 0 ? AnchorRects(*control_.CaptionLayout(node), anchor - 1) : TAnchorRects();
    const TRect at = rects.Drawn() ? rects.Hit : TRect();
    int x0 = 0;
    if (rects.Drawn()) {
        x0 = rects.Place.Left;
    } else {
        control_.FCachedIndent = control_.Indent();
        QtCanvas canvas;
        canvas.Font.Assign(control_.ShownFont());
        x0 = control_.CaptionRect(canvas, node, node->DisplayRect(false)).Left + 1;
    }
    QWidget* client = control_.viewport();
    p.X0 = client->mapToGlobal(QPoint(x0, at.Top)).x();
    p.Top = client->mapToGlobal(QPoint(0, at.Top)).y();
    p.Bottom = client->mapToGlobal(QPoint(0, at.Bottom)).y();
    p.W = at.Right - at.Left;
    return p;
}

// ---------------------------------------------------------------------------------------
// 2. Undo
// ---------------------------------------------------------------------------------------

class CORVELA_NO_EXPORT TCorvela::TChangeCommand : public QUndoCommand {
public:
    TChangeCommand(TCorvela& control, TTreeNode* node, std::string href, std::string oldValue,
                   std::string newValue, const QString& text)
        : QUndoCommand(text), control_(control), node_(node), href_(std::move(href)),
          oldValue_(std::move(oldValue)), newValue_(std::move(newValue)) {}

    void undo() override { Apply(oldValue_); }
    void redo() override { Apply(newValue_); }

    TCorvela& control_;
    TTreeNode* node_;
    std::string href_, oldValue_, newValue_;

private:
    void Apply(const std::string& value) {
        if (control_.FUndoQuiet) return;
        const std::weak_ptr<const void> life = control_.FLife;
        try {
            TKept<bool> applying(control_.FApplyingUndo, true, life);
            control_.RestoreValue(node_, href_, value);
        } catch (const std::exception& e) {
            ShowError(e.what()); // runs from a key press: never out through the event loop
        } catch (...) {
            ShowError(Tr(kHandlerFailed));
        }
    }
};

void TCorvela::CreateParamActivation() {
    FSite = std::make_unique<TNodeSite>(*this);
    // The editors show the rows' font, which the control itself need not have (its default
    // is its own).
    FActivation = std::make_unique<TParamActivation>(*FSite, [this](TParamActivation& activation) {
        return std::make_unique<TWidgetPresenter>(activation, this,
                                                  [this] { return QtCanvas::ToQFont(ShownFont()); });
    });
    FUndoStack = std::make_unique<QUndoStack>();

    QAction* undo = FUndoStack->createUndoAction(this);
    undo->setShortcuts(QKeySequence::Undo);
    undo->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(undo);
    QAction* redo = FUndoStack->createRedoAction(this);
    redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    redo->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(redo);

    // What the host does to the nodes reaches the control through the view's model.
    QAbstractItemModel* m = model();
    connect(m, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& first, const QModelIndex& last) {
                if (FWritingCaption) return;
                for (int row = first.row(); row <= last.row(); ++row) {
                    auto* node = static_cast<TTreeNode*>(first.siblingAtRow(row).internalPointer());
                    const auto known = FWrittenCaptions.find(node);
                    // Other changes of the row (its images) leave the caption, and the commands, alone.
                    if (node && known != FWrittenCaptions.end() && known->second != node->Text())
                        HostChangedNode(node);
                }
            });
    connect(m, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this, m](const QModelIndex& parent, int first, int last) {
                std::vector<const TTreeNode*> gone;
                for (int row = first; row <= last; ++row)
                    gone.push_back(static_cast<const TTreeNode*>(m->index(row, 0, parent).internalPointer()));
                DropChanges([&gone](const TTreeNode* node) {
                    for (const TTreeNode* n = node; n; n = n->Parent())
                        if (std::find(gone.begin(), gone.end(), n) != gone.end()) return true;
                    return false;
                });
            });
    connect(m, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        FUndoStack->clear();
        FWrittenCaptions.clear();
    });
    // The node a menu, list or editor is open on is gone: it closes, committing nothing.
    const auto closeIfGone = [this] {
        if (static_cast<TNodeSite&>(*FSite).OpenedGone() && FActivation->AnyOpen()) FActivation->CloseAll();
    };
    connect(m, &QAbstractItemModel::rowsRemoved, this, closeIfGone);
    connect(m, &QAbstractItemModel::modelReset, this, closeIfGone);
}

void TCorvela::OpenSiteOn(TTreeNode* node) {
    static_cast<TNodeSite&>(*FSite).Open(node);
}

void TCorvela::CommitParam(const std::string& href, const std::string& value) {
    const auto selected = static_cast<TNodeSite&>(*FSite).ForSelected();
    FActivation->Commit(href, value);
}

void TCorvela::DoParamPrepare(const std::string& href, std::string& value) {
    const auto selected = static_cast<TNodeSite&>(*FSite).ForSelected();
    FActivation->Prepare(href, value);
}

void TCorvela::ParamMenuItemClick(const std::string& caption) {
    if (FChoosingMenuItem) {
        TKept<bool> once(FChoosingMenuItem, false, FLife); // a nested host call is the host's
        FActivation->MenuItemClick(caption);
        return;
    }
    const auto selected = static_cast<TNodeSite&>(*FSite).ForSelected();
    FActivation->MenuItemClick(caption);
}

void TCorvela::DestroyParamActivation() {
    // The base class tears the nodes down after this: nothing may reach the parts below.
    if (QAbstractItemModel* m = model()) disconnect(m, nullptr, this, nullptr);
    // Editors first: whatever they still do on the way out finds the undo stack there.
    FActivation.reset();
    // A handler run by an undo deletes the control: the stack is still in that undo.
    if (FApplyingUndo)
        FUndoStack.release()->deleteLater();
    else
        FUndoStack.reset();
    FSite.reset();
}

void TCorvela::WriteNodeCaption(TTreeNode* node, const std::string& caption) {
    const std::weak_ptr<const void> life = FLife;
    {
        TKept<bool> own(FWritingCaption, true, life);
        node->SetText(caption); // the model's signals reach the host's slots too
    }
    if (life.expired()) return;
    if (const auto known = FWrittenCaptions.find(node); known != FWrittenCaptions.end())
        known->second = node->Text();
}

void TCorvela::RecordChange(TTreeNode* node, const std::string& href, const std::string& oldValue,
                            const std::string& newValue) {
    const std::string text = ChangeText(node->Text(), href, newValue);
    FWrittenCaptions[node] = node->Text();
    TKept<bool> quiet(FUndoQuiet, true, FLife); // the change is in the caption already
    FUndoStack->push(new TChangeCommand(*this, node, href, oldValue, newValue, QtCanvas::DecodeText(text)));
}

void TCorvela::RestoreValue(TTreeNode* node, const std::string& href, const std::string& value) {
    TNodeSite site(*this, node);
    CommitParamValue(site, href, value, TCommitKind::Restore);
}

void TCorvela::HostChangedNode(TTreeNode* node) {
    DropChanges([node](const TTreeNode* n) { return n == node; });
}

void TCorvela::DropChanges(const std::function<bool(const TTreeNode*)>& drop) {
    struct Kept {
        TTreeNode* node;
        std::string href, oldValue, newValue;
        QString text;
    };
    // A stack cannot lose commands in its middle: build it again from those that stay, at
    // the same place relative to them.
    std::vector<Kept> kept;
    int index = 0;
    bool dropped = false;
    for (int i = 0; i < FUndoStack->count(); ++i) {
        const auto* c = static_cast<const TChangeCommand*>(FUndoStack->command(i));
        if (drop(c->node_)) {
            dropped = true;
            continue;
        }
        kept.push_back({c->node_, c->href_, c->oldValue_, c->newValue_, c->text()});
        if (i < FUndoStack->index()) ++index;
    }
    for (auto it = FWrittenCaptions.begin(); it != FWrittenCaptions.end();)
        it = drop(it->first) ? FWrittenCaptions.erase(it) : std::next(it);
    if (!dropped) return;
    QScopedValueRollback<bool> quiet(FUndoQuiet, true);
    FUndoStack->clear();
    for (Kept& k : kept)
        FUndoStack->push(new TChangeCommand(*this, k.node, std::move(k.href), std::move(k.oldValue),
                                            std::move(k.newValue), k.text));
    FUndoStack->setIndex(index);
}

} // namespace corvela
