// Params come alive: the pointer over a param, a click opening the value menu or one of the
// four popup editors, what each editor commits, and hints. A real control on the demo's
// nodes, driven with QTest.
#include "ui/param_activation_fixture.h"

#include "corvela/control/corvela.h"
#include "corvela/control/param_activation.h"
#include "corvela/editors/popup_editors.h"
#include "platform/forms/application.h"
#include "platform/graphics/qtcanvas.h"
#include "platform/text/strings.h"
#include "unit/demo_tree.h"

#include <QApplication>
#include <QHelpEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvela {
namespace {

using namespace corvela::testing;

// ---------------------------------------------------------------------------------------
// Pointer
// ---------------------------------------------------------------------------------------

TEST_F(ParamTest, HandCursorAndEnterEventOverAParamAtEveryMove) {
    // Each entry reads "label href=value", so the handler's node, href and value are all checked
    // by comparing one list.
    Strings entered;
    ctl.OnParamEnter = [&](TComponent*, TTreeNode* n, const std::string& href, const std::string& v) {
        entered.push_back(Label(n) + " " + href + "=" + v);
    };
    const Anchor a = Find(kCase, "case");
    ASSERT_GE(a.left, 0);
    MoveTo(QPoint(a.left + 1, a.y));
    // The second point lies in the same param as the first, yet the list must hold two identical
    // entries: the event is raised for each move over a param, not just once on entry.
    MoveTo(a.Centre());
    EXPECT_EQ(ctl.Cursor(), crHandPoint);
    EXPECT_EQ(ctl.viewport()->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(entered, (Strings{"1 case=Desktop", "1 case=Desktop"}));

    // Twenty pixels left of the anchor is plain text of the same node. The cursor goes back to the
    // default there, and the count stays at 2 because a move over plain text raises no event.
    MoveTo(QPoint(a.left - 20, a.y)); // on "Case : "
    EXPECT_EQ(ctl.Cursor(), crDefault);
    EXPECT_EQ(entered.size(), 2u);
}

TEST_F(ParamTest, LeavingAParamRestoresTheCursorSavedBeforeIt) {
    const Anchor a = Find(kCase, "case");
    struct Case {
        const char* name;
        TCursor before, after;
    };
    // A hand the host set itself is not "saved": the cursor before it comes back.
    for (const Case c : {Case{"cross", crCross, crCross}, Case{"host hand", crHandPoint, crIBeam}}) {
        // This first visit makes crIBeam the last cursor saved by the control. The "host hand"
        // case relies on it: entering with crHandPoint already set saves nothing, so leaving
        // brings crIBeam back. In the "cross" case entering saves crCross over it, and crCross
        // returns.
        ctl.SetCursor(crIBeam);
        MoveTo(a.Centre());
        MoveTo(QPoint(a.left - 20, a.y));
        ctl.SetCursor(c.before);
        MoveTo(a.Centre());
        EXPECT_EQ(ctl.Cursor(), crHandPoint) << c.name;
        MoveTo(QPoint(a.left - 20, a.y));
        EXPECT_EQ(ctl.Cursor(), c.after) << c.name;
    }
}

// ---------------------------------------------------------------------------------------
// The value menu
// ---------------------------------------------------------------------------------------

TEST_F(ParamTest, MenuFromTheHostWritesTheChosenItem) {
    ctl.OnParamPopup = DemoPopup;
    const Anchor a = Find(kCase, "case");
    MenuSeen seen;
    // Must be armed before the click, because the menu is opened and answered while Click is still
    // running. That is why the checks below can follow directly, with no wait for events.
    OnNextMenu(seen, "Midi tower");
    Click(a.Centre());
    EXPECT_TRUE(seen.opened);
    EXPECT_EQ(seen.items, (Strings{"Desktop", "Midi tower", "Maxi tower"}));
    // The menu opens at the param's left edge, two pixels below the bottom of its hit rectangle,
    // in screen coordinates.
    EXPECT_EQ(seen.pos, Global(a.left, a.hit.Bottom + 2));
    // Only the text between the anchor's tags is replaced; the "Case : " label and the markup
    // around the value must survive the write.
    EXPECT_EQ(Node(kCase)->Text(), "Case : <U><A href=\"case\">Midi tower</A></U>");
    // The order matters: select reports the choice first, then changed reports the old and the new
    // value.
    EXPECT_EQ(events, (Strings{"select 1 case=Midi tower", "changed 1 case Desktop->Midi tower"}));
}

TEST_F(ParamTest, MenuOpensOnlyWhenAskedFor) {
    struct Case {
        const char* name;
        const char* anchor;
        bool sorted;
        TCorvelaPopupEvent popup;
        bool opens;
        Strings items;
    };
    // In the sorted case "b,A,a" becomes "A,b": sorting compares without case, so "a" counts as a
    // duplicate of "A" and the spelling that came first stays. Unsorted, the three items keep
    // their order and nothing is dropped. The lower-case "menu" in the second case shows that the
    // class name matches in either case.
    const Case cases[] = {
        {"host leaves DoPopup off",
         R"(<A href="case">Desktop</A>)",
         false,
         [](TComponent*, TTreeNode*, const std::string&, TStringList& v, bool& doPopup) {
             // The handler is called with the flag off and an empty list, so a host has to ask for
             // the menu explicitly.
             EXPECT_FALSE(doPopup);
             EXPECT_EQ(v.Count(), 0);
             // Adding a value without setting doPopup is not enough to open the menu, which is why
             // this case expects no items to be seen.
             v.Add("never shown");
         },
         false,
         {}},
        {"class MENU unsorted, no event raised",
         R"(<A href="case" class="menu" props="b,A,a">x</A>)",
         false,
         [](TComponent*, TTreeNode*, const std::string&, TStringList&, bool&) { ADD_FAILURE() << "raised"; },
         true,
         {"b", "A", "a"}},
        {"class MENU sorted",
         R"(<A href="case" class="MENU" props="b,A,a">x</A>)",
         true,
         nullptr,
         true,
         {"A", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node(kCase)->SetText(std::string("Case : ") + c.anchor);
        ctl.SetParamListSorted(c.sorted);
        ctl.OnParamPopup = c.popup;
        MenuSeen seen;
        // No item is named here, so a menu that opens is closed without a choice. The check after
        // the loop depends on this: no case may raise a select or changed event.
        OnNextMenu(seen);
        ClickParam(kCase, "case");
        EXPECT_EQ(seen.opened, c.opens);
        EXPECT_EQ(seen.items, c.items);
        QApplication::processEvents(); // lets an unused timer go
    }
    EXPECT_TRUE(events.empty());
}

TEST_F(ParamTest, MenuItemClickDropsTheAcceleratorAndNeedsASelectedNode) {
    // Stands in for opening the menu: the item click takes the href from here and the node from
    // the selection, so both are set by hand.
    ctl.Activation().SetMenuHref("case");
    ctl.SetSelected(Node(kCase));
    // The ampersand marks the accelerator in a menu caption and is not part of the value, so
    // "Mi&di tower" must be stored as "Midi tower".
    ctl.ParamMenuItemClick("Mi&di tower");
    EXPECT_EQ(Param(kCase, "case"), "Midi tower");

    ctl.SetSelected(nullptr);
    events.clear();
    // The menu href is still "case", so the missing selection is the only thing that stops this
    // write. The earlier value stays and no event is raised.
    ctl.ParamMenuItemClick("Maxi tower");
    EXPECT_EQ(Param(kCase, "case"), "Midi tower");
    EXPECT_TRUE(events.empty());
}

TEST(ParamMenuItem, AChosenItemGoesThroughTheControlsOwnHandler) {
    struct Control : TCorvela {
        Strings chosen;
        // Records the caption, then passes it on to the base class, which does the writing.
        // Without that second call the value checked at the end would stay "a".
        void ParamMenuItemClick(const std::string& caption) override {
            chosen.push_back(caption);
            TCorvela::ParamMenuItemClick(caption);
        }
    } c;
    TTreeNode* node = c.Items().AddChild(nullptr, R"(<A href="p" class="MENU" props="a,b">a</A>)");
    c.show();
    // Queued before ActivateParam because that call does not return until the menu closes; the
    // timer fires in the menu's own event loop. Triggering an action from code does not close a
    // QMenu, so close() is needed to let the call return.
    QTimer::singleShot(0, &c, [&c] {
        c.ParamMenu()->actions().at(1)->trigger();
        c.ParamMenu()->close();
    });
    c.ActivateParam(node, "p", TRect{});
    EXPECT_EQ(c.chosen, (Strings{"b"}));
    EXPECT_EQ(c.GetParam(node, "p"), "b");
}

// ---------------------------------------------------------------------------------------
// The click event
// ---------------------------------------------------------------------------------------

TEST_F(ParamTest, ClickEventMayChangeTheValue) {
    std::string captionAtChange;
    // Replaces the recorder used by the other tests, so these entries carry no node label. It also
    // copies the caption as it stands at the moment of the event.
    ctl.OnParamChanged = [&](TComponent*, TTreeNode* n, const std::string& href, const std::string& o,
                             const std::string& v) {
        captionAtChange = n->Text();
        events.push_back("changed " + href + " " + o + "->" + v);
    };
    std::string answer;
    ctl.OnParamClick = [&](TComponent*, TTreeNode*, const std::string&, std::string& v) {
        // An empty answer leaves v as it was passed in, which is how the "unchanged" case clicks
        // without causing a change.
        if (!answer.empty()) v = answer;
    };
    struct Case {
        const char* name;
        std::string answer;
        std::string value;
        Strings events;
    };
    // The cases build on each other and must run in this order: "Yes" stays, becomes "No", and
    // "No" is the old value in the third case. There the handler returns stored form, so the event
    // shows "a &amp; b" while reading the param gives the decoded "a & b".
    const Case cases[] = {
        {"unchanged", "", "Yes", {}},
        {"toggled", "No", "No", {"changed os Yes->No"}},
        {"written as stored form", "a &amp; b", "a & b", {"changed os No->a &amp; b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        const std::string before = Node(6)->Text();
        answer = c.answer;
        ClickParam(6, "os");
        EXPECT_EQ(Param(6, "os"), c.value);
        EXPECT_EQ(events, c.events);
        if (!c.events.empty()) {
            EXPECT_EQ(captionAtChange, before); // raised while the node still shows the old value
        }
    }
}

// ---------------------------------------------------------------------------------------
// Hints
// ---------------------------------------------------------------------------------------

TEST_F(ParamTest, HintNamesTheParamUnlessTheHostSaysOtherwise) {
    const Anchor a = Find(kName, "name");
    const QPoint over = a.Centre();
    const QPoint plain(a.left - 20, a.y);
    struct Case {
        const char* name;
        bool paramHint;
        QPoint at;
        TCorvelaHintEvent handler;
        bool shown;
        std::string text;
        bool moved;
    };
    // The suppressed case still expects the param's text and position, because the default hint is
    // filled in before the handler turns showing off. In the last two cases the control's own hint
    // passes through untouched and is still shown.
    const Case cases[] = {
        {"the href by default", true, over, nullptr, true, "name", true},
        {"the host shows the value", true, over,
         [this](TComponent*, TTreeNode* n, const std::string& href, std::string& hint, bool&) {
             hint = ctl.GetParam(n, href);
         },
         true, "?", true},
        {"the host suppresses it", true, over,
         [](TComponent*, TTreeNode*, const std::string&, std::string&, bool& show) { show = false; }, false,
         "name", true},
        {"param hints off", false, over, nullptr, true, "control hint", false},
        {"over plain text", true, plain, nullptr, true, "control hint", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ctl.SetParamHint(c.paramHint);
        ctl.OnParamHint = c.handler;
        THintInfo info;
        // The cursor position is given in the viewport's coordinates, while the hint position that
        // comes back for a param is in screen coordinates.
        info.CursorPos = TPoint{c.at.x(), c.at.y()};
        // A recognisable position that no param hint would produce by chance, so an untouched
        // HintPos can be told from a computed one.
        info.HintPos = TPoint{1, 2};
        info.HintStr = "control hint";
        EXPECT_EQ(ctl.HintShow(info), c.shown);
        EXPECT_EQ(info.HintStr, c.text);
        const QPoint g = Global(c.at.x(), c.at.y());
        // A param's hint is placed 10 pixels right of the pointer and 10 above it.
        const TPoint expected = c.moved ? TPoint{g.x() + 10, g.y() - 10} : TPoint{1, 2};
        EXPECT_EQ(info.HintPos, expected);
    }
}

TEST_F(ParamTest, HintAppearsThroughThePlatformsToolTipRequest) {
    ctl.SetParamHint(true);
    ctl.SetShowHint(true);
    const QPoint over = Find(kName, "name").Centre();
    // Sent to the viewport, since that is the widget of a scroll area that receives pointer and
    // help events. The event carries the same point twice, in local and in screen coordinates.
    QHelpEvent request(QEvent::ToolTip, over, Global(over.x(), over.y()));
    QApplication::sendEvent(ctl.viewport(), &request);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), "name");
    // The tooltip is shared by the whole application, so one left showing could affect a later
    // test.
    QToolTip::hideText();
}

// ---------------------------------------------------------------------------------------
// Host handlers that throw
// ---------------------------------------------------------------------------------------

TEST_F(ParamTest, AThrowingHandlerIsReportedAndLeavesNothingOpen) {
    // Takes arguments of any number and type, so the same lambda fits every handler signature
    // below.
    const auto boom = [](auto&&...) { throw std::runtime_error("boom"); };
    struct Case {
        const char* name;
        std::function<void(ParamTest&)> arm;
        std::function<void(ParamTest&)> act;
    };
    MenuSeen seen;
    // Supplies a working popup handler and picks an item, so that the commit is reached and the
    // handler armed by the case is the one that throws.
    const auto chooseMidi = [&seen](ParamTest& t) {
        t.ctl.OnParamPopup = DemoPopup;
        t.OnNextMenu(seen, "Midi tower");
        t.ClickParam(kCase, "case");
    };
    const auto editEnter = [](ParamTest& t) {
        t.Node(kName)->SetText("<A href=\"name\" class=\"EDIT\">?</A>");
        t.ClickParam(kName, "name");
        QTest::keyClicks(t.ctl.ParamEdit(), "Ann");
        t.Key(t.ctl.ParamEdit(), Qt::Key_Return);
    };
    const Case cases[] = {
        {"changed, from the menu", [&](ParamTest& t) { t.ctl.OnParamChanged = boom; }, chooseMidi},
        {"select, from the menu", [&](ParamTest& t) { t.ctl.OnParamSelect = boom; }, chooseMidi},
        {"changing, from the edit box", [&](ParamTest& t) { t.ctl.OnParamChanging = boom; }, editEnter},
        {"popup", [&](ParamTest& t) { t.ctl.OnParamPopup = boom; },
         [](ParamTest& t) { t.ClickParam(kCase, "case"); }},
        {"list, after the edit box opened", [&](ParamTest& t) { t.ctl.OnParamList = boom; },
         [](ParamTest& t) {
             // The edit box opens before the list stage of the same click asks the host for
             // values. The throw therefore happens with an editor already up, and that editor has
             // to be closed again.
             t.Node(kName)->SetText("<A href=\"name\" class=\"EDIT\">?</A>");
             t.ClickParam(kName, "name");
         }},
        {"prepare", [&](ParamTest& t) { t.ctl.OnParamPrepare = boom; },
         [](ParamTest& t) { t.ClickParam(kBrand, "mm"); }},
        {"click", [&](ParamTest& t) { t.ctl.OnParamClick = boom; },
         [](ParamTest& t) { t.ClickParam(6, "os"); }},
        {"enter, on a move", [&](ParamTest& t) { t.ctl.OnParamEnter = boom; },
         [](ParamTest& t) { t.MoveTo(t.Find(kCase, "case").Centre()); }},
        {"hint", [&](ParamTest& t) { t.ctl.OnParamHint = boom; },
         [](ParamTest& t) {
             t.ctl.SetParamHint(true);
             THintInfo info;
             const QPoint p = t.Find(kCase, "case").Centre();
             info.CursorPos = TPoint{p.x(), p.y()};
             // A hint handler that throws counts as a refusal: the error is reported and nothing
             // is shown.
             EXPECT_FALSE(t.ctl.HintShow(info));
         }},
        {"changed, on undo", [](ParamTest&) {},
         [](ParamTest& t) {
             t.ctl.SetSelected(t.Node(kBrand));
             t.ctl.CommitParam("mm", "Dell");
             // Set here and not in the arm step, because CommitParam above raises the same event
             // and would already have thrown. Only the change made by the undo may reach this
             // handler.
             t.ctl.OnParamChanged = [](auto&&...) { throw std::runtime_error("boom"); };
             // The undo key needs an active window and the focus on the control; earlier cases may
             // have left the focus in an editor.
             t.ctl.activateWindow();
             EXPECT_TRUE(QTest::qWaitForWindowActive(&t.ctl));
             t.ctl.setFocus();
             QTest::keyClick(&t.ctl, Qt::Key_Z, Qt::ControlModifier);
         }},
    };
    // The control is destroyed after the last case: that must not crash either.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        c.arm(*this);
        c.act(*this);
        QApplication::processEvents();
        // Exactly one entry: the exception must neither be lost nor be reported twice.
        EXPECT_EQ(errors, (Strings{"boom"}));
        EXPECT_FALSE(ctl.ParamMenu()->isVisible());
        EXPECT_FALSE(ctl.Activation().AnyOpen());
        // Every handler is cleared, since a case arms only its own and some actions install more,
        // such as the popup handler in chooseMidi. One left over would throw in the next case and
        // add a second error.
        ctl.OnParamChanged = nullptr;
        ctl.OnParamSelect = nullptr;
        ctl.OnParamChanging = nullptr;
        ctl.OnParamPopup = ctl.OnParamList = nullptr;
        ctl.OnParamPrepare = ctl.OnParamClick = nullptr;
        ctl.OnParamEnter = nullptr;
        ctl.OnParamHint = nullptr;
        ctl.SetParamHint(false);
    }
}

TEST(ParamEditorOpen, DestroyingTheControlCommitsNothingAndDoesNotCrash) {
    // Declared before the control so that it outlives it: the select handler holds a reference and
    // could be called during destruction.
    Strings events;
    auto c = std::make_unique<TCorvela>();
    TTreeNode* node = c->Items().AddChild(nullptr, R"(<A href="p" class="EDIT">v</A>)");
    c->OnParamSelect = [&](TComponent*, TTreeNode*, const std::string&, const std::string& v) {
        events.push_back(v);
    };
    c->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(c.get()));
    c->ActivateParam(node, "p", TRect{});
    ASSERT_TRUE(c->ParamEdit()->isVisible());
    QTest::keyClicks(c->ParamEdit(), "typed");
    // The control goes away with its editor open and uncommitted text in it. Losing the focus or
    // being hidden normally commits an editor, but destruction must not raise select.
    c.reset();
    // Delivers whatever is still queued, so that an event or timer that outlived the control would
    // show up here and not in a later test.
    QApplication::processEvents();
    EXPECT_TRUE(events.empty());
}

} // namespace
} // namespace corvela
