// TCorvela in a stored form: every published property and event, and hints that follow
// ShowHint and the parent's.
#include "corvela/control/corvela.h"
#include "platform/forms/forms.h"
#include "platform/forms/streaming.h"

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace corvela {
namespace {

// A form whose published methods do nothing: one per event type, so that every event of
// the control can be bound by name.
class TEventForm : public QWidget, public TComponent {
  public:
    // The widget gets no parent, so the form is a top-level window of its own; the owner reaches
    // only the TComponent half.
    explicit TEventForm(TComponent* owner) : QWidget(nullptr), TComponent(owner) {}
    bool showHint = false;
    // Plays the parent's side of the hint rule: the hint test sets showHint to decide what a child
    // with ParentShowHint takes over.
    bool ShowsHints() const override { return showHint; }
};

// Describes one published method for the registry. Name is what a stored line such as "OnChange =
// NodeHandler" refers to, and EventType records which event type the method fits, so one name can
// serve several events of that type.
template <class TEvent> TMethodInfo Handler(std::string name) {
    TMethodInfo m;
    m.Name = std::move(name);
    m.EventType = typeid(TEvent);
    // std::any hands its content back only as the exact type put in, so the lambda is wrapped in
    // TEvent first. Its variadic parameters accept whatever the event passes, which lets one
    // template cover differing signatures.
    m.Bind = [](TComponent&) -> std::any { return TEvent([](auto&&...) {}); };
    return m;
}

// Serves both reading and writing. It has to know each class named in kEverything, the form's own
// included, and each handler name bound there.
TClassRegistry FormRegistry() {
    TClassRegistry r;
    RegisterStandardControls(r);
    TCorvela::Register(r);
    // Width and Height are the only properties registered for the form, matching the two lines the
    // stored text gives it.
    r.Register<TEventForm>("TEventForm", {WidgetProperty("Width"), WidgetProperty("Height")},
                           {
                               Handler<TCorvelaClickEvent>("ClickHandler"),
                               Handler<TCorvelaPopupEvent>("PopupHandler"),
                               Handler<TCorvelaSelectEvent>("SelectHandler"),
                               Handler<TCorvelaChangedEvent>("ChangedHandler"),
                               Handler<TCorvelaChangingEvent>("ChangingHandler"),
                               Handler<TCorvelaHintEvent>("HintHandler"),
                               Handler<TTreeNodeEvent>("NodeHandler"),
                               Handler<TTreeNodeAllowEvent>("AllowHandler"),
                               Handler<TNotifyEvent>("NotifyHandler"),
                               Handler<TTreeCompareEvent>("CompareHandler"),
                               Handler<TTreeEditedEvent>("EditedHandler"),
                               Handler<TDragDropEvent>("DragDropHandler"),
                               Handler<TDragOverEvent>("DragOverHandler"),
                               Handler<TEndDragEvent>("EndDragHandler"),
                               Handler<TKeyEvent>("KeyHandler"),
                               Handler<TKeyPressEvent>("KeyPressHandler"),
                               Handler<TMouseEvent>("MouseHandler"),
                               Handler<TMouseMoveEvent>("MouseMoveHandler"),
                           });
    return r;
}

// Every published property away from its default and every event bound, in the order the
// control publishes them.
const char* const kEverything = R"(object Form1: TEventForm
  Width = 320
  Height = 240
  object Images: TImageList
  end
  object Menu: TPopupMenu
  end
  object Corvela1: TCorvela
    Left = 0
    Top = 0
    Width = 320
    Height = 240
    HTMLImages = Images
    ItemHeight = 20
    SelectionColor = clRed
    SelectionFontColor = clYellow
    ShowSelection = True
    ParamColor = clBlue
    ParamHint = True
    ShadowColor = clSilver
    ShadowOffset = 2
    OnParamPrepare = ClickHandler
    OnParamClick = ClickHandler
    OnParamPopup = PopupHandler
    OnParamList = PopupHandler
    OnParamSelect = SelectHandler
    OnParamChanged = ChangedHandler
    OnParamHint = HintHandler
    OnParamEnter = SelectHandler
    OnParamExit = SelectHandler
    Align = alClient
    BorderStyle = bsNone
    Color = clInfoBk
    Ctl3D = False
    DragCursor = crHandPoint
    DragMode = dmAutomatic
    Enabled = False
    Font.Color = clMaroon
    Font.Height = -15
    Font.Name = 'Arial'
    Font.Style = [fsItalic]
    HideSelection = False
    Indent = 30
    Items.Data = {
      010000001A0000000000000000000000FFFFFFFFFFFFFFFF0000000000000000
      0178}
    ParamListSorted = True
    ParentColor = True
    ParentCtl3D = False
    ParentFont = False
    ParentShowHint = False
    PopupMenu = Menu
    RightClickSelect = True
    ShowButtons = False
    ShowHint = True
    ShowLines = False
    ShowRoot = False
    SortType = stText
    StateImages = Images
    TabOrder = 0
    TabStop = False
    Visible = False
    OnChange = NodeHandler
    OnChanging = AllowHandler
    OnClick = NotifyHandler
    OnCollapsing = AllowHandler
    OnCollapsed = NodeHandler
    OnCompare = CompareHandler
    OnDblClick = NotifyHandler
    OnDeletion = NodeHandler
    OnDragDrop = DragDropHandler
    OnDragOver = DragOverHandler
    OnEdited = EditedHandler
    OnEditing = AllowHandler
    OnEndDrag = EndDragHandler
    OnEnter = NotifyHandler
    OnExit = NotifyHandler
    OnExpanding = AllowHandler
    OnExpanded = NodeHandler
    OnGetImageIndex = NodeHandler
    OnGetSelectedIndex = NodeHandler
    OnKeyDown = KeyHandler
    OnKeyPress = KeyPressHandler
    OnKeyUp = KeyHandler
    OnMouseDown = MouseHandler
    OnMouseMove = MouseMoveHandler
    OnMouseUp = MouseHandler
    OnStartDrag = NotifyHandler
  end
end
)";

// The stored text becomes live objects and is written out again, and both texts must match to the
// character, which pins the order of the lines as well as the values. Single properties are then
// checked on the control itself, since a reader and a writer that agree could still leave a value
// unapplied.
TEST(CorvelaForm, EveryPublishedPropertyAndEventReadsAndWritesBackTheSame) {
    const TClassRegistry registry = FormRegistry();
    const std::string text = kEverything;
    // A property the control publishes later must be added here too.
    for (const TPropInfo& p : registry.Find("TCorvela")->Properties) {
        // The indent and " = " keep a name from matching inside a longer one: "    Color = " is
        // not found in "    ShadowColor = ". Font.Charset has no line in the text, so Font.Color
        // is looked up in its place.
        const std::string name = p.Name == "Font.Charset" ? "Font.Color" : p.Name;
        EXPECT_NE(text.find("    " + name + " = "), std::string::npos) << p.Name;
    }

    std::unique_ptr<TComponent> form = ReadComponent(text, registry);
    EXPECT_EQ(WriteComponent(*form, registry), text);

    auto* c = dynamic_cast<TCorvela*>(form->FindComponent("Corvela1"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->PopupMenu(), form->FindComponent("Menu"));
    EXPECT_EQ(c->StateImages(), dynamic_cast<TFormImageList*>(form->FindComponent("Images")));
    EXPECT_FALSE(c->isEnabled());
    // TabStop = False leaves the control reachable with the mouse but not with Tab, which is Qt's
    // ClickFocus.
    EXPECT_EQ(c->focusPolicy(), Qt::ClickFocus);
    EXPECT_EQ(c->frameShape(), QFrame::NoFrame);
    // Three events with different signatures stand for the rest: a bound name must have become a
    // callable handler.
    EXPECT_TRUE(c->OnMouseDown && c->OnStartDrag && c->OnParamHint);

    // Aligned to the whole client area, the view follows the form's size.
    form->AsWidget()->show();
    // The stored size is 320 by 240, so the view can only reach 400 by 300 by following this
    // resize, even with Visible = False.
    form->AsWidget()->resize(400, 300);
    EXPECT_EQ(c->geometry(), QRect(0, 0, 400, 300));
    // A popup menu that goes away is dropped.
    delete form->FindComponent("Menu");
    // The control keeps a pointer to a menu it does not own, so it has to let go of it when the
    // menu is deleted.
    EXPECT_EQ(c->PopupMenu(), nullptr);
}

TEST(CorvelaForm, HintsAskTheHostOnlyWhileShowHintIsOnHereOrInTheParent) {
    struct Case {
        const char* name;
        bool showHint, parentShowHint, formShowsHints, asked;
    };
    // The expected result is showHint || (parentShowHint && formShowsHints). In the third row the
    // form shows hints but the control does not take them over, so the host is not asked.
    const Case cases[] = {
        {"own ShowHint", true, false, false, true},
        {"the form's, taken", false, true, true, true},
        {"the form's, not taken", false, false, true, false},
        {"none", false, true, false, false},
    };
    for (const Case& k : cases) {
        TEventForm form(nullptr);
        form.resize(300, 200);
        form.showHint = k.formShowsHints;
        auto* c = new TCorvela(&form);
        c->SetParentComponent(&form);
        c->setGeometry(0, 0, 300, 200);
        c->Items().Add(nullptr, "Name : <A href=\"name\">Ann</A>");
        c->SetParamHint(true);
        c->SetShowHint(k.showHint);
        c->SetParentShowHint(k.parentShowHint);
        int asked = 0;
        // Only counts the calls and leaves the hint text and the flag as they came.
        c->OnParamHint = [&](TComponent*, TTreeNode*, const std::string&, std::string&, bool&) { ++asked; };
        form.show();
        QApplication::processEvents();
        // Every point along the first row: one of them lies on the param.
        for (int x = 0; x < 150; x += 4) {
            // Steps of 4 from 0 to 148 give 38 points, 8 pixels below the top of the row, close
            // enough together not to step over the param.
            const QPoint at(x, c->Items().GetFirstNode()->DisplayRect(false).Top + 8);
            // Qt delivers tooltip requests of a scroll area to its viewport, with the local and
            // the screen position. sendEvent returns after the handler has run, so asked is up to
            // date at once.
            QHelpEvent request(QEvent::ToolTip, at, c->viewport()->mapToGlobal(at));
            QApplication::sendEvent(c->viewport(), &request);
        }
        // A tip still showing would carry over into the next case.
        QToolTip::hideText();
        // Several points can hit the param, and how many depends on the font, so only zero or more
        // than zero is compared.
        EXPECT_EQ(asked > 0, k.asked) << k.name;
    }
}

} // namespace
} // namespace corvela
