// Params come alive: the pointer over a param, a click opening the value menu or one of the
// four popup editors, what each editor commits, and hints. A real control on the demo's
// nodes, driven with QTest.
#include "corvela/control/corvela.h"
#include "corvela/control/param_activation.h"
#include "corvela/editors/popup_editors.h"
#include "platform/forms/application.h"
#include "platform/graphics/qtcanvas.h"
#include "platform/text/strings.h"
#include "unit/demo_tree.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QHelpEvent>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvela {
namespace {

// Demo node indices.
constexpr int kCase = 1, kBrand = 4, kName = 8, kDate = 9, kUsers = 10;

// Where a param lies in the client area, found with the control's own hit test.
struct Anchor {
    // Both stay at -1 when Find meets no hit, so left >= 0 is the test for "found". Centre means
    // nothing before that test: with both at -1 it gives x = -1.
    int left = -1, right = -1; // first and last client x that hit it
    int y = 0;
    // The rectangle the hit test reports at the first hit. Its Bottom and Top are what the tests
    // derive popup positions from.
    TRect hit;
    QPoint Centre() const { return {(left + right) / 2, y}; }
};

// Each test gets its own shown and active control with the demo nodes, and every select and
// changed event is flattened into one line of text in events. Tests compare that whole list, so a
// missing, extra or misordered event shows up as a difference. The members are public because the
// free lambdas in the case tables call Key, ClickParam, Node and ctl from outside the class.
class ParamTest : public ::testing::Test {
public: // the tables' steps drive the fixture too
    void SetUp() override {
        // The handler captures this fixture, so it has to be taken away again in TearDown. With it
        // in place, an error the control reports lands in errors, where a test can compare its
        // exact text.
        SetErrorHandler([this](const std::string& m) { errors.push_back(m); });
        ctl.resize(321, 217);
        testing::AddDemoNodes(ctl.Items());
        // Opens the top-level nodes, one level deep, so that their children have rows on screen.
        // Find and the click helpers work on painted rows and would find nothing in a collapsed
        // branch.
        for (TTreeNode* n = ctl.Items().GetFirstNode(); n; n = n->GetNextSibling())
            n->Expand(false);
        // The node is written as its absolute index, so choosing Dell in the Brand node reads
        // "select 4 mm=Dell". The value goes in exactly as the event delivers it, entities
        // included.
        ctl.OnParamSelect = [this](TComponent*, TTreeNode* n, const std::string& href, const std::string& v) {
            events.push_back("select " + Label(n) + " " + href + "=" + v);
        };
        // Reads "changed 4 mm IBM->Dell". The SetParam call below runs with both handlers already
        // installed, yet tests start with an empty events list: a value written by the host raises
        // neither event.
        ctl.OnParamChanged = [this](TComponent*, TTreeNode* n, const std::string& href, const std::string& o,
                                    const std::string& v) {
            events.push_back("changed " + Label(n) + " " + href + " " + o + "->" + v);
        };
        // The stored date as the user's short date format writes it.
        ctl.SetParam(Node(kDate), "date", DateToStr(QDate(2001, 7, 17)));
        // The popup editors react to gaining and losing activation, so the control must really be
        // the active window before a test starts. A fatal failure of either wait here makes gtest
        // skip the test body.
        ctl.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&ctl));
        ctl.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&ctl));
    }
    // Events still queued by the test, such as an unused timer from OnNextMenu, are run here while
    // ctl still exists.
    void TearDown() override {
        SetErrorHandler(nullptr);
        QApplication::processEvents();
    }

    // The index counts the nodes in tree order, children included, so it moves when nodes are
    // added or deleted. Tests that change the tree keep the pointer instead.
    TTreeNode* Node(int i) { return ctl.Items().Item(i); }
    std::string Label(TTreeNode* n) { return n ? std::to_string(n->AbsoluteIndex()) : "none"; }
    // Returns the decoded value, while events carry the stored form: a param stored as "a &amp; b"
    // comes back from here as "a & b".
    std::string Param(int node, const std::string& href) { return ctl.GetParam(Node(node), href); }

    // Scans the node's row along its caption's middle line for the param.
    Anchor Find(int node, const std::string& href) {
        Anchor a;
        // The full row, not the label's rectangle. A caption with markup can be painted wider than
        // its plain label, and a param out there must still be found.
        const TRect row = Node(node)->DisplayRect(false);
        a.y = (row.Top + row.Bottom) / 2;
        for (int x = row.Left; x < row.Right; ++x) {
            std::string h;
            TRect r;
            // The hit must be on this node and carry this href, because a caption may hold several
            // params. If one href stood twice in the row, left and right would span both anchors
            // and Centre could fall between them.
            if (ctl.GetParamAt(x, a.y, h, &r) == Node(node) && h == href) {
                // The comma keeps both assignments under the if: the first hit fixes left and the
                // rectangle, and later hits move right along.
                if (a.left < 0) a.left = x, a.hit = r;
                a.right = x;
            }
        }
        return a;
    }
    // Popup lists, menus and editors are windows of their own, so their pos() is in screen
    // coordinates and has to be compared with a mapped point.
    QPoint Global(int x, int y) { return ctl.viewport()->mapToGlobal(QPoint(x, y)); }

    // Mouse events of a scrolling view arrive at its viewport, so clicks go there and use client
    // coordinates.
    void Click(QPoint p) { QTest::mouseClick(ctl.viewport(), Qt::LeftButton, {}, p); }
    // The assertion returns from this helper only; the calling test goes on. It is there so that
    // no click is sent to x = -1 when the param is not found, and the failure names the href.
    void ClickParam(int node, const std::string& href) {
        const Anchor a = Find(node, href);
        ASSERT_GE(a.left, 0) << href;
        Click(a.Centre());
    }
    // A click somewhere else in the control: the label of the first node, which has no param.
    void ClickOutside() {
        // This click also moves the selection to node 0, which some tests use to see what happened
        // first, the commit or the new selection.
        const TRect label = Node(0)->DisplayRect(true);
        Click(QPoint(label.Left + 5, (label.Top + label.Bottom) / 2));
    }
    // Delivers the move directly and synchronously without moving the real pointer, so the control
    // has handled it by the time this returns.
    void MoveTo(QPoint p) {
        QMouseEvent e(QEvent::MouseMove, p, ctl.viewport()->mapToGlobal(p), Qt::NoButton, Qt::NoButton, {});
        QApplication::sendEvent(ctl.viewport(), &e);
    }
    void Key(QWidget* w, Qt::Key k) { QTest::keyClick(w, k); }

    // Runs the menu the next click opens: records its items and position, then chooses the
    // item of that caption (or closes it when none is given).
    struct MenuSeen {
        bool opened = false;
        std::vector<std::string> items;
        QPoint pos;
    };
    // Must be called before the click. The menu runs its own event loop inside the click, so
    // nothing after the click runs until the menu closes; the zero timer fires in that inner loop.
    // It holds seen by reference, so seen has to live until the timer has fired, while choose is
    // copied.
    void OnNextMenu(MenuSeen& seen, std::string choose = {}) {
        QTimer::singleShot(0, &ctl, [this, &seen, choose] {
            QMenu* m = ctl.ParamMenu();
            seen.opened = m->isVisible();
            seen.pos = m->pos();
            QAction* pick = nullptr;
            for (QAction* a : m->actions()) {
                seen.items.push_back(a->text().toStdString());
                // The comparison is on the exact caption. If two items share it, the later one is
                // clicked.
                if (a->text().toStdString() == choose) pick = a;
            }
            // One of the two branches has to end the menu. Left open, it would keep the click that
            // opened it from returning, and the test would hang.
            if (pick)
                QTest::mouseClick(m, Qt::LeftButton, {}, m->actionGeometry(pick).center());
            else
                m->close();
        });
    }

    // Reads the rows back as text in display order, so a test can compare the sorting and the
    // removal of duplicates in one step.
    std::vector<std::string> Items(const TPopupListBox& l) {
        std::vector<std::string> out;
        for (int i = 0; i < l.count(); ++i)
            out.push_back(l.ItemText(i));
        return out;
    }

    TCorvela ctl;
    std::vector<std::string> events;
    std::vector<std::string> errors;
};

using Strings = std::vector<std::string>;

// ---------------------------------------------------------------------------------------
// Pointer
// ---------------------------------------------------------------------------------------

TEST_F(ParamTest, HandCursorAndEnterEventOverAParamAtEveryMove) {
    // Installed before Find runs. The two entries expected later therefore also show that the hit
    // test itself raises no enter event.
    Strings entered;
    ctl.OnParamEnter = [&](TComponent*, TTreeNode* n, const std::string& href, const std::string& v) {
        entered.push_back(Label(n) + " " + href + "=" + v);
    };
    const Anchor a = Find(kCase, "case");
    ASSERT_GE(a.left, 0);
    // Two different points inside the same param. Both moves raise the event, so it means "a move
    // over the param" and not just the first arrival.
    MoveTo(QPoint(a.left + 1, a.y));
    MoveTo(a.Centre());
    EXPECT_EQ(ctl.Cursor(), crHandPoint);
    EXPECT_EQ(ctl.viewport()->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(entered, (Strings{"1 case=Desktop", "1 case=Desktop"}));

    // The point lies left of the anchor in the same row. The cursor goes back to the default and
    // the count stays at two, since plain text raises no enter event.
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
        // This first round trip plants crIBeam as the saved cursor. In the "host hand" case the
        // host then sets the hand itself, the next entry finds a hand already there and does not
        // save it, and leaving brings back crIBeam. In the "cross" case the cross is saved on
        // entry and comes back.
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
// The list editor
// ---------------------------------------------------------------------------------------

TEST_F(ParamTest, RoadOfOneClickIbmToDell) {
    // Another node is selected first, so that the later check on Selected shows the click itself
    // moved the selection to the Brand node.
    ctl.SetSelected(Node(kName));
    const Anchor a = Find(kBrand, "mm");
    Click(a.Centre());
    TPopupListBox& list = *ctl.ParamListBox();
    ASSERT_TRUE(list.isVisible());
    EXPECT_EQ(ctl.Selected(), Node(kBrand));
    EXPECT_EQ(Items(list), (Strings{"Compaq", "Dell", "IBM"}));
    // The demo's props text ends in a blank after IBM, as the caption expected below shows. The
    // blank is dropped from the item, so the stored value IBM is found at row 2.
    EXPECT_EQ(list.ItemIndex(), 2);
    // Below the param, at its painted left edge.
    EXPECT_EQ(list.pos(), Global(a.left, a.hit.Bottom));
    EXPECT_TRUE(events.empty());

    // A single click on row 1 is enough: it commits Dell and closes the list without any key.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(1)).center());
    EXPECT_FALSE(list.isVisible());
    // The value between the tags is all that changes. The mixed-case closing tag and the trailing
    // blank in props must survive, so the caption cannot be rebuilt from parsed parts.
    EXPECT_EQ(Node(kBrand)->Text(),
              "Brand : <U><A href=\"mm\" class=\"LIST\" props=\"Compaq,Dell,IBM \">Dell</A></u>");
    // The order is part of the contract: select comes first, then changed with the old and the new
    // value.
    EXPECT_EQ(events, (Strings{"select 4 mm=Dell", "changed 4 mm IBM->Dell"}));
    EXPECT_EQ(list.ParentControl(), nullptr);
}

TEST_F(ParamTest, ValueListsFromPropsAndFromTheHost) {
    struct Case {
        const char* name;
        const char* anchor; // written into the Brand node
        bool sorted;
        bool hostList; // OnParamList supplies the values
        Strings items;
        // The row selected when the list opens, or -1 when the value is not among the items.
        int index;
    };
    // Matching ignores case and takes the first hit: "IBM" against ibm, Dell, IBM, compaq selects
    // row 0, not the exact match at row 2. Sorting also drops duplicates that differ in case, so
    // the same props give compaq, Dell, ibm, and the host's c, B, a, b gives a, B, c, where the
    // value b is found at row 1. An empty list still opens.
    const Case cases[] = {
        {"unsorted keeps order and duplicates",
         R"(<A href="mm" class="LIST" props="ibm,Dell,IBM,compaq">IBM</A>)",
         false,
         false,
         {"ibm", "Dell", "IBM", "compaq"},
         0},
        {"sorted ignores case",
         R"(<A href="mm" class="LIST" props="ibm,Dell,IBM,compaq">dell</A>)",
         true,
         false,
         {"compaq", "Dell", "ibm"},
         1},
        {"lower-case class", R"(<A href="mm" class="list" props="a,b">b</A>)", false, false, {"a", "b"}, 1},
        {"quoted item with a blank",
         R"(<A href="mm" class="LIST" props="&quot;Midi tower&quot;,Desk">x</A>)",
         false,
         false,
         {"Midi tower", "Desk"},
         -1},
        {"no props", R"(<A href="mm" class="LIST">x</A>)", false, false, {}, -1},
        {"host list sorted", R"(<A href="mm">b</A>)", true, true, {"a", "B", "c"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node(kBrand)->SetText(std::string("Brand : ") + c.anchor);
        ctl.SetParamListSorted(c.sorted);
        // Cleared for every case, because a handler left over from another row would mix its
        // values into a list that should come from props alone.
        ctl.OnParamList = nullptr;
        if (c.hostList)
            ctl.OnParamList = [](TComponent*, TTreeNode*, const std::string&, TStringList& values,
                                 bool& doPopup) {
                for (const char* s : {"c", "B", "a", "b"})
                    values.Add(s);
                // The anchor in this case has no class, so this flag is what makes the list open
                // at all.
                doPopup = true;
            };
        ClickParam(kBrand, "mm");
        TPopupListBox& list = *ctl.ParamListBox();
        EXPECT_TRUE(list.isVisible());
        EXPECT_EQ(Items(list), c.items);
        EXPECT_EQ(list.ItemIndex(), c.index);
        // Escape closes the list without a commit, which gives the next case a closed list and
        // keeps events empty to the end.
        Key(&list, Qt::Key_Escape);
        EXPECT_FALSE(list.isVisible());
    }
    EXPECT_TRUE(events.empty());
}

TEST_F(ParamTest, PrepareEventSetsTheValueAnEditorStartsWith) {
    // The prepared "dell" differs in case from the item Dell and still selects row 1. The second
    // value is in stored form and has to reach the edit box as "Bob & Co".
    ctl.OnParamPrepare = [](TComponent*, TTreeNode*, const std::string& href, std::string& v) {
        v = href == "mm" ? "dell" : "Bob &amp; Co"; // stored form, decoded for the editor
    };
    ClickParam(kBrand, "mm");
    EXPECT_EQ(ctl.ParamListBox()->ItemIndex(), 1);
    Key(ctl.ParamListBox(), Qt::Key_Escape);

    Node(kName)->SetText(R"(<A href="name" class="EDIT">?</A>)");
    ClickParam(kName, "name");
    EXPECT_EQ(ctl.ParamEdit()->text(), "Bob & Co");
    Key(ctl.ParamEdit(), Qt::Key_Escape);
    EXPECT_EQ(Param(kName, "name"), "?"); // the caption is not touched
}

TEST_F(ParamTest, ListWidthFitsItsItemsPlusTheScrollBarWhenTheyScroll) {
    // The same list box object serves every opening, so this reference, its font and its style can
    // be taken before the first click.
    TPopupListBox& list = *ctl.ParamListBox();
    const QFontMetrics fm = list.fontMetrics();
    const int bar = list.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &list);
    struct Case {
        const char* props;
        const char* widest;
        bool scrolls;
    };
    // Three items fit without scrolling, while eleven do not. For the second case the expected
    // width is the advance of "Eleventh" plus 10 plus the scroll bar's extent.
    for (const Case c :
         {Case{"a,Compaq,IBM", "Compaq", false}, Case{"1,2,3,4,5,6,7,8,9,10,Eleventh", "Eleventh", true}}) {
        SCOPED_TRACE(c.props);
        Node(kBrand)->SetText(std::string("Brand : <A href=\"mm\" class=\"LIST\" props=\"") + c.props +
                              "\">x</A>");
        ClickParam(kBrand, "mm");
        ASSERT_TRUE(list.isVisible());
        EXPECT_EQ(list.width(), fm.horizontalAdvance(c.widest) + 10 + (c.scrolls ? bar : 0));
        // The scroll range is settled by the layout that runs after the show; read earlier,
        // maximum() could still be 0.
        QApplication::processEvents();
        EXPECT_EQ(list.verticalScrollBar()->maximum() > 0, c.scrolls);
        Key(&list, Qt::Key_Escape);
    }
}

TEST_F(ParamTest, ListEndsByEnterEscapeOrAClickElsewhere) {
    struct Case {
        const char* name;
        // Set through SetItemIndex, which moves the selection but commits nothing. The event lists
        // below would show it otherwise.
        int pick; // row chosen before the end, -1: none
        std::function<void(ParamTest&, TPopupListBox&)> end;
        Strings events;
        // Whether the list still refers to the control once it is closed. Enter detaches it even
        // when no item was chosen; Escape and a click elsewhere leave ParentControl as it was.
        bool keepsParent;
    };
    const Case cases[] = {
        {"enter commits the chosen item once",
         0,
         [](ParamTest& t, TPopupListBox& l) { t.Key(&l, Qt::Key_Return); },
         {"select 4 mm=Compaq", "changed 4 mm IBM->Compaq"},
         false},
        {"enter without a chosen item only closes",
         -1,
         [](ParamTest& t, TPopupListBox& l) { t.Key(&l, Qt::Key_Return); },
         {},
         false},
        {"escape only closes",
         0,
         [](ParamTest& t, TPopupListBox& l) { t.Key(&l, Qt::Key_Escape); },
         {},
         true},
        {"a click elsewhere only closes",
         0,
         [](ParamTest& t, TPopupListBox&) { t.ClickOutside(); },
         {},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the demo caption back, since the first case leaves Compaq in the node. Every case
        // then starts from IBM.
        Node(kBrand)->SetText(testing::DemoNodes()[kBrand].caption);
        events.clear();
        ClickParam(kBrand, "mm");
        TPopupListBox& list = *ctl.ParamListBox();
        ASSERT_TRUE(list.isVisible());
        list.SetItemIndex(c.pick);
        c.end(*this, list);
        EXPECT_FALSE(list.isVisible());
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(list.ParentControl() == &ctl, c.keepsParent);
    }
}

// ---------------------------------------------------------------------------------------
// The value menu
// ---------------------------------------------------------------------------------------

void DemoPopup(TComponent*, TTreeNode*, const std::string& href, TStringList& values, bool& doPopup) {
    // For any other href doPopup stays as it came in, so those params go on to their own editors
    // without a menu.
    if (href == "case") {
        doPopup = true;
        for (const char* s : {"Desktop", "Midi tower", "Maxi tower"})
            values.Add(s);
    }
}

TEST_F(ParamTest, MenuFromTheHostWritesTheChosenItem) {
    // The Case param has no class, so this host handler alone decides that a menu opens and what
    // is in it.
    ctl.OnParamPopup = DemoPopup;
    const Anchor a = Find(kCase, "case");
    MenuSeen seen;
    // Armed before the click, because the click returns only when the menu is closed.
    OnNextMenu(seen, "Midi tower");
    Click(a.Centre());
    EXPECT_TRUE(seen.opened);
    EXPECT_EQ(seen.items, (Strings{"Desktop", "Midi tower", "Maxi tower"}));
    // The menu stands 2 pixels below the param, while the value list sits directly at its bottom
    // edge.
    EXPECT_EQ(seen.pos, Global(a.left, a.hit.Bottom + 2));
    EXPECT_EQ(Node(kCase)->Text(), "Case : <U><A href=\"case\">Midi tower</A></U>");
    EXPECT_EQ(events, (Strings{"select 1 case=Midi tower", "changed 1 case Desktop->Midi tower"}));
}

TEST_F(ParamTest, MenuOpensOnlyWhenAskedFor) {
    struct Case {
        const char* name;
        const char* anchor;
        bool sorted;
        // May be null, in which case the menu has to come from the anchor's own class and props.
        TCorvelaPopupEvent popup;
        bool opens;
        Strings items;
    };
    // Without the flag, values added by the host are ignored and no menu shows. A class of MENU,
    // in any letter case, takes its items from props and does not ask the host. Sorting b, A, a
    // gives A, b: the order ignores case and the later "a" is a duplicate of "A".
    const Case cases[] = {
        {"host leaves DoPopup off",
         R"(<A href="case">Desktop</A>)",
         false,
         [](TComponent*, TTreeNode*, const std::string&, TStringList& v, bool& doPopup) {
             // These run inside the host's handler and check what it is handed: the flag is off
             // and the list is empty, so a host that does nothing gets no menu.
             EXPECT_FALSE(doPopup);
             EXPECT_EQ(v.Count(), 0);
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
        OnNextMenu(seen);
        ClickParam(kCase, "case");
        EXPECT_EQ(seen.opened, c.opens);
        EXPECT_EQ(seen.items, c.items);
        // This must happen before seen goes out of scope at the end of the iteration, because the
        // timer writes through a reference to it. In the case without a menu the timer is still
        // pending here.
        QApplication::processEvents(); // lets an unused timer go
    }
    EXPECT_TRUE(events.empty());
}

TEST_F(ParamTest, MenuItemClickDropsTheAcceleratorAndNeedsASelectedNode) {
    // ParamMenuItemClick receives just a caption; the param it belongs to comes from this stored
    // href, which the call here sets because no menu was opened.
    ctl.Activation().SetMenuHref("case");
    ctl.SetSelected(Node(kCase));
    // The ampersand is an accelerator mark in a menu caption and not part of the value, so "Mi&di
    // tower" is written as "Midi tower".
    ctl.ParamMenuItemClick("Mi&di tower");
    EXPECT_EQ(Param(kCase, "case"), "Midi tower");

    // Without a selected node the call has no target. The earlier value stays and no event is
    // raised, rather than the last node being written again.
    ctl.SetSelected(nullptr);
    events.clear();
    ctl.ParamMenuItemClick("Maxi tower");
    EXPECT_EQ(Param(kCase, "case"), "Midi tower");
    EXPECT_TRUE(events.empty());
}

TEST(ParamMenuItem, AChosenItemGoesThroughTheControlsOwnHandler) {
    // Overriding the virtual method shows that a choice in the real menu is routed through it, so
    // a derived control can watch or replace the step. The override calls the base, which does the
    // writing.
    struct Control : TCorvela {
        Strings chosen;
        void ParamMenuItemClick(const std::string& caption) override {
            chosen.push_back(caption);
            TCorvela::ParamMenuItemClick(caption);
        }
    } c;
    TTreeNode* node = c.Items().AddChild(nullptr, R"(<A href="p" class="MENU" props="a,b">a</A>)");
    c.show();
    // The action is triggered directly instead of clicked, and then the menu is closed so that
    // ActivateParam below can return. Item 1 of "a,b" is b.
    QTimer::singleShot(0, &c, [&c] {
        c.ParamMenu()->actions().at(1)->trigger();
        c.ParamMenu()->close();
    });
    // Starts the activation without a mouse click. The empty rectangle is enough because no
    // position is checked here.
    c.ActivateParam(node, "p", TRect{});
    EXPECT_EQ(c.chosen, (Strings{"b"}));
    EXPECT_EQ(c.GetParam(node, "p"), "b");
}

// ---------------------------------------------------------------------------------------
// The click event
// ---------------------------------------------------------------------------------------

TEST_F(ParamTest, ClickEventMayChangeTheValue) {
    std::string captionAtChange;
    // Replaces the fixture's handler and leaves the node out of the text. The fixture's select
    // handler stays in place, so the lists below also show that a value changed by the click event
    // raises changed but no select.
    ctl.OnParamChanged = [&](TComponent*, TTreeNode* n, const std::string& href, const std::string& o,
                             const std::string& v) {
        captionAtChange = n->Text();
        events.push_back("changed " + href + " " + o + "->" + v);
    };
    std::string answer;
    ctl.OnParamClick = [&](TComponent*, TTreeNode*, const std::string&, std::string& v) {
        // An empty answer leaves the value as it came in, which counts as no change.
        if (!answer.empty()) v = answer;
    };
    struct Case {
        const char* name;
        std::string answer;
        std::string value;
        Strings events;
    };
    // The cases build on each other: the first leaves Yes, the second turns it into No, and the
    // third starts from that No. Reordering them would break the old values in the expected
    // events. A host's answer is taken as stored form, so "a &amp; b" is kept as it is and reads
    // back as "a & b".
    const Case cases[] = {
        {"unchanged", "", "Yes", {}},
        {"toggled", "No", "No", {"changed os Yes->No"}},
        {"written as stored form", "a &amp; b", "a & b", {"changed os No->a &amp; b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        // Taken before the click, to be compared with the caption the handler saw while it ran.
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
// The date, spin and edit editors
// ---------------------------------------------------------------------------------------

struct EditorCase {
    const char* name;
    int node;
    const char* href;
    // When set, Open replaces the whole caption with one anchor of this class and the value "?".
    // When null, the demo node already has a param of the right class.
    const char* cls; // written into the node's caption when not the demo's own param
    std::function<QWidget*(TCorvela&)> editor;
    std::function<void(QWidget*)> change; // what the user does before ending the edit
    std::string old;                      // the value before
    std::string value;                    // the value the change leads to
    // A commit of an unchanged value still raises select, so this counts how many times Enter
    // leads to a commit: 2 for edit and spin, 3 for the date.
    int enterSelects;                     // the key, then each re-entry of the focus change
};

// Runs one set of checks over the edit, spin and date editors. Open prepares the caption and
// brings the editor up active; Select and Changed build the event texts a case should produce, in
// the same form the fixture records them.
class EditorTest : public ParamTest {
protected:
    // The order matters, since other tests pick the spin case as Cases()[1] and the date case as
    // Cases()[2]. The list is built at each call because the date texts depend on the user's short
    // date format.
    static std::vector<EditorCase> Cases() {
        return {
            {"edit", kName, "name", "EDIT", [](TCorvela& c) -> QWidget* { return c.ParamEdit(); },
             [](QWidget* w) { QTest::keyClicks(w, "Ann"); }, "?", "Ann", 2},
            {"spin", kUsers, "drivers", nullptr, [](TCorvela& c) -> QWidget* { return c.ParamSpinEdit(); },
             [](QWidget* w) { QTest::keyClick(w, Qt::Key_Up); }, "1", "2", 2},
            {"date", kDate, "date", nullptr, [](TCorvela& c) -> QWidget* { return c.ParamDatePicker(); },
             [](QWidget* w) { static_cast<QDateEdit*>(w)->setDate(QDate(2001, 7, 18)); },
             DateToStr(QDate(2001, 7, 17)), DateToStr(QDate(2001, 7, 18)), 3},
        };
    }
    QWidget* Open(const EditorCase& c) {
        if (c.cls) {
            Node(c.node)->SetText(std::string("<A href=\"") + c.href + "\" class=\"" + c.cls + "\">?</A>");
        }
        // Cleared after the caption is written and right before the click, so that events holds
        // just what this edit causes.
        events.clear();
        ClickParam(c.node, c.href);
        QWidget* editor = c.editor(ctl);
        // These checks are non-fatal because gtest's ASSERT macros need a function returning void,
        // and this one returns the editor.
        EXPECT_TRUE(editor->isVisible());
        // Waits for real activation. Committing on a click elsewhere depends on the editor losing
        // it, so an editor that was never active would prove nothing.
        EXPECT_TRUE(QTest::qWaitForWindowActive(editor));
        return editor;
    }
    std::string Select(const EditorCase& c) {
        return "select " + std::to_string(c.node) + " " + c.href + "=" + c.value;
    }
    std::string Changed(const EditorCase& c) {
        return "changed " + std::to_string(c.node) + " " + c.href + " " + c.old + "->" + c.value;
    }
};

TEST_F(EditorTest, EnterCommitsForTheKeyAndAgainForEachReentryOfTheFocusChange) {
    for (const EditorCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        QWidget* editor = Open(c);
        // Typing "Ann" gives "Ann" and not "?Ann", because the start value is selected when the
        // editor opens.
        c.change(editor);
        Key(editor, Qt::Key_Return);
        EXPECT_FALSE(editor->isVisible());
        EXPECT_EQ(Param(c.node, c.href), c.value);
        // Builds the expected list from repeated selects and puts the one change behind the first.
        // For the date this gives select, changed, select, select: the first commit writes the
        // value and the others find it already there.
        Strings expected(static_cast<std::size_t>(c.enterSelects), Select(c));
        expected.insert(expected.begin() + 1, Changed(c));
        EXPECT_EQ(events, expected);
        // The deactivation the platform delivers later finds the editor closed.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&ctl));
        // Sent by hand so that the case does not depend on when the platform delivers its own. A
        // closed editor must not commit again.
        QEvent lateDeactivation(QEvent::WindowDeactivate);
        QApplication::sendEvent(editor, &lateDeactivation);
        EXPECT_EQ(events, expected);
    }
}

TEST_F(EditorTest, EscapeCommitsNothingEvenWhenTheEditorLosesActivationAfterwards) {
    for (const EditorCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        QWidget* editor = Open(c);
        c.change(editor);
        Key(editor, Qt::Key_Escape);
        EXPECT_FALSE(editor->isVisible());
        EXPECT_TRUE(QTest::qWaitForWindowActive(&ctl));
        // With the editor closed and activation back at the control, this click offers one more
        // chance for a stray commit; the discarded value must not turn up.
        ClickOutside();
        EXPECT_EQ(Param(c.node, c.href), c.old);
        EXPECT_TRUE(events.empty());
    }
}

TEST_F(EditorTest, AClickElsewhereCommitsOnce) {
    for (const EditorCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        QWidget* editor = Open(c);
        c.change(editor);
        ClickOutside();
        EXPECT_FALSE(editor->isVisible());
        EXPECT_EQ(Param(c.node, c.href), c.value);
        // One select and one change, unlike Enter: here the loss of activation is the single way
        // into the commit.
        EXPECT_EQ(events, (Strings{Select(c), Changed(c)}));
        // The commit went into the edited node, before the click selected another one.
        EXPECT_EQ(ctl.Selected(), Node(0));
    }
}

TEST_F(EditorTest, EditorsStandOverTheParam) {
    for (const EditorCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        QWidget* editor = Open(c);
        // The hit test works on the painted caption, so the param can still be located while the
        // editor covers it.
        const Anchor a = Find(c.node, c.href);
        // All three editors share the same offset: 2 pixels right of the param's first column and
        // 2 above its top.
        EXPECT_EQ(editor->pos(), Global(a.left + 2, a.hit.Top - 2));
        Key(editor, Qt::Key_Escape);
    }
}

TEST_F(EditorTest, SpinCommitsItsTextAsAnIntegerOrTheMinimum) {
    struct Case {
        const char* name;
        const char* typed;
        const char* value;
    };
    // An empty text commits 0, and a minus sign is accepted as typed. The second case starts from
    // the 0 the first one left, which does not matter because the start value is removed before
    // typing.
    for (const Case c : {Case{"cleared", "", "0"}, Case{"negative", "-42", "-42"}}) {
        SCOPED_TRACE(c.name);
        QWidget* spin = Open(Cases()[1]);
        QTest::keyClick(spin, Qt::Key_Backspace); // the start value is selected
        QTest::keyClicks(spin, c.typed);
        Key(spin, Qt::Key_Return);
        EXPECT_EQ(Param(kUsers, "drivers"), c.value);
    }
}

TEST_F(EditorTest, EditShowsTheDecodedValueAndAnUnchangedCommitChangesNothing) {
    Node(kName)->SetText("Customer name : <A href=\"name\" class=\"EDIT\">a &amp; b</A>");
    const std::string before = Node(kName)->Text();
    ClickParam(kName, "name");
    TPopupEdit& edit = *ctl.ParamEdit();
    ASSERT_TRUE(edit.isVisible());
    EXPECT_EQ(edit.text(), "a & b");
    Key(&edit, Qt::Key_Return);
    EXPECT_EQ(Node(kName)->Text(), before);
    // Two selects, both with the stored form and not the decoded text shown in the box. No changed
    // entry follows, because committing the value the param already has is not a change.
    EXPECT_EQ(events, (Strings{"select 8 name=a &amp; b", "select 8 name=a &amp; b"}));
}

TEST_F(EditorTest, DatePickerIgnoresDeactivationWhileItsCalendarIsDown) {
    const EditorCase date = Cases()[2];
    TPopupDatePicker& picker = *ctl.ParamDatePicker();
    Open(date);
    QCalendarWidget* calendar = picker.calendarWidget();
    // The click lands 4 pixels inside the right edge, on the part of the picker that drops the
    // calendar down.
    QTest::mouseClick(&picker, Qt::LeftButton, {}, QPoint(picker.width() - 4, picker.height() / 2));
    ASSERT_TRUE(calendar->window()->isVisible());
    EXPECT_TRUE(picker.FDroppedDown);

    // The platform's deactivation (a real click elsewhere goes to the open calendar first).
    QEvent deactivate(QEvent::WindowDeactivate);
    // With the calendar down, losing activation must not be taken for a click elsewhere. Otherwise
    // the picker would commit and close before the user had picked a day.
    QApplication::sendEvent(&picker, &deactivate);
    EXPECT_TRUE(picker.isVisible());
    EXPECT_TRUE(events.empty());

    const QDate picked(2001, 7, 20);
    // Selecting the date alone is not a user's click, so the signal is emitted as well. That
    // closes the calendar but leaves the picker open, and the value is written only at the Enter
    // that follows.
    calendar->setSelectedDate(picked);
    emit calendar->clicked(picked); // the user's click on the day
    EXPECT_FALSE(calendar->window()->isVisible());
    EXPECT_FALSE(picker.FDroppedDown);
    EXPECT_TRUE(picker.isVisible());
    Key(&picker, Qt::Key_Return);
    EXPECT_EQ(Param(kDate, "date"), DateToStr(picked));
    EXPECT_EQ(events.size(), 4u); // three selects and the change
}

TEST_F(ParamTest, StoredValueThatDoesNotConvertIsReportedAndNothingStaysOpen) {
    struct Case {
        const char* cls;
        const char* value;
        const char* error;
        std::function<QWidget*(TCorvela&)> editor;
    };
    const Case cases[] = {
        {"DATE", "32/13/2001", "'32/13/2001' is not a valid date",
         [](TCorvela& c) -> QWidget* { return c.ParamDatePicker(); }},
        {"SPIN", "many", "'many' is not a valid integer value",
         [](TCorvela& c) -> QWidget* { return c.ParamSpinEdit(); }},
    };
    bool listAsked = false;
    // The list stage comes after the stage that opens an editor. This flag tells whether the click
    // went on after the conversion had failed.
    ctl.OnParamList = [&](TComponent*, TTreeNode*, const std::string&, TStringList&, bool&) {
        listAsked = true;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls);
        errors.clear();
        Node(kName)->SetText(std::string("<A href=\"p\" class=\"") + c.cls + "\">" + c.value + "</A>");
        ClickParam(kName, "p");
        // Exactly one report per click, quoting the stored text. errors is cleared for each case
        // so that the lists do not add up.
        EXPECT_EQ(errors, (Strings{c.error}));
        EXPECT_FALSE(c.editor(ctl)->isVisible());
        EXPECT_FALSE(listAsked); // the later stages of that click do not run
    }
}

TEST_F(ParamTest, EditorWidthsFollowTheParamWidth) {
    struct Case {
        const char* cls;
        int w;
        int width;
        std::function<QWidget*(TCorvela&)> editor;
    };
    const auto spin = [](TCorvela& c) -> QWidget* { return c.ParamSpinEdit(); };
    const auto edit = [](TCorvela& c) -> QWidget* { return c.ParamEdit(); };
    const auto date = [](TCorvela& c) -> QWidget* { return c.ParamDatePicker(); };
    // The numbers agree with the larger of 32 and W + 16 for the spin box, of 16 and W for the
    // edit box, and of 64 and W for the date. For W = 10 the spin box gives 26, so 32 applies; for
    // W = 100 it gives 116.
    const Case cases[] = {
        {"SPIN", 10, 32, spin},   {"EDIT", 10, 16, edit},   {"DATE", 10, 64, date},
        {"SPIN", 100, 116, spin}, {"EDIT", 100, 100, edit}, {"DATE", 100, 100, date},
    };
    const std::string start = DateToStr(QDate(2001, 7, 17));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cls) + " W=" + std::to_string(c.w));
        Node(kName)->SetText(std::string("<A href=\"p\" class=\"") + c.cls + "\">" +
                             (std::string(c.cls) == "DATE" ? start : "5") + "</A>");
        // ActivateParam is called directly here, without the click that would have selected the
        // node.
        ctl.SetSelected(Node(kName));
        const TRect row = Node(kName)->DisplayRect(false);
        ctl.ActivateParam(Node(kName), "p", TRect{0, row.Top, c.w, row.Bottom});
        QWidget* editor = c.editor(ctl);
        ASSERT_TRUE(editor->isVisible());
        // A date or a number is never cut: those editors are as wide as their text and buttons need.
        const bool fits = std::string(c.cls) != "EDIT";
        // The size hint depends on font and style, so the expected width for spin and date is the
        // larger of the table's number and the hint. The edit box has to match the table exactly.
        EXPECT_EQ(editor->width(), fits ? std::max(c.width, editor->sizeHint().width()) : c.width);
        Key(editor, Qt::Key_Escape);
    }
}

TEST_F(ParamTest, ClickOnAParamBeyondThePlainLabelSelectsItsNodeFirst) {
    // Bold text is wider than the plain label the view selects by.
    Node(kName)->SetText("<B>WWWWWWWWWWWWWWWWWWWW</B><A href=\"p\" class=\"EDIT\">v</A>");
    const Anchor a = Find(kName, "p");
    // Makes sure the param really starts right of the plain label. Otherwise the view's own
    // selection would cover the click and the test would show nothing.
    ASSERT_GT(a.left, Node(kName)->DisplayRect(true).Right);
    // Selects a different node so that a wrong order has a victim: if the editor opened before the
    // selection moved, the typed value could end up in the Case node, which is checked last.
    ctl.SetSelected(Node(kCase));
    Click(a.Centre());
    EXPECT_EQ(ctl.Selected(), Node(kName));
    TPopupEdit& edit = *ctl.ParamEdit();
    ASSERT_TRUE(edit.isVisible());
    QTest::keyClicks(&edit, "w");
    Key(&edit, Qt::Key_Return);
    EXPECT_EQ(Param(kName, "p"), "w");
    EXPECT_EQ(Param(kCase, "case"), "Desktop");
}

// ---------------------------------------------------------------------------------------
// Hints
// ---------------------------------------------------------------------------------------

TEST_F(ParamTest, HintNamesTheParamUnlessTheHostSaysOtherwise) {
    const Anchor a = Find(kName, "name");
    const QPoint over = a.Centre();
    // Left of the anchor in the same row, on the text "Customer name : " and not on the param.
    const QPoint plain(a.left - 20, a.y);
    // moved says whether the hint is placed beside the pointer or stays at the position it came in
    // with. It is independent of shown: a hint the host suppresses has already been given its text
    // and position.
    struct Case {
        const char* name;
        bool paramHint;
        QPoint at;
        TCorvelaHintEvent handler;
        bool shown;
        std::string text;
        bool moved;
    };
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
        // The pointer comes in as client coordinates, while the position given back is on the
        // screen.
        info.CursorPos = TPoint{c.at.x(), c.at.y()};
        // An unlikely position and text, so that an untouched HintInfo can be told from one that
        // was filled in.
        info.HintPos = TPoint{1, 2};
        info.HintStr = "control hint";
        EXPECT_EQ(ctl.HintShow(info), c.shown);
        EXPECT_EQ(info.HintStr, c.text);
        const QPoint g = Global(c.at.x(), c.at.y());
        // For a param the hint goes 10 pixels right of the pointer and 10 above it. Elsewhere, or
        // with param hints off, the position stays at 1, 2.
        const TPoint expected = c.moved ? TPoint{g.x() + 10, g.y() - 10} : TPoint{1, 2};
        EXPECT_EQ(info.HintPos, expected);
    }
}

TEST_F(ParamTest, HintAppearsThroughThePlatformsToolTipRequest) {
    ctl.SetParamHint(true);
    ctl.SetShowHint(true);
    const QPoint over = Find(kName, "name").Centre();
    // Takes the route of a real tooltip, through the viewport's event handling, where the previous
    // test calls HintShow directly.
    QHelpEvent request(QEvent::ToolTip, over, Global(over.x(), over.y()));
    QApplication::sendEvent(ctl.viewport(), &request);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), "name");
    // The tooltip belongs to the application and not to this control, so it is taken down before
    // the next test.
    QToolTip::hideText();
}

// ---------------------------------------------------------------------------------------
// A host that refuses a change
// ---------------------------------------------------------------------------------------

class VetoTest : public EditorTest {
protected:
    // The base SetUp runs first, because it creates the demo nodes and shows the control the
    // handler is attached to.
    void SetUp() override {
        EditorTest::SetUp();
        ctl.OnParamChanging = [this](TComponent*, TTreeNode* n, const std::string& href, const std::string& o,
                                     const std::string& v, bool& allow) {
            // Recorded whatever the answer, so asked counts how many times the host was consulted
            // and with which stored values.
            asked.push_back(Label(n) + " " + href + " " + o + "->" + v);
            allow = !refuse;
        };
    }
    Strings asked;
    // Read at the moment of the question, so a test can switch the answer while it runs.
    bool refuse = true;
};

TEST_F(VetoTest, ARefusedEditorValueLeavesTheCaptionAndTheEditorOpenUntilEscape) {
    for (const EditorCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        QWidget* editor = Open(c);
        const std::string before = Node(c.node)->Text();
        asked.clear();
        c.change(editor);
        Key(editor, Qt::Key_Return);
        // Asked once, although Enter leads to two or three commits when the value is accepted. The
        // refused editor keeps the focus, so the commits caused by closing do not happen.
        EXPECT_EQ(asked, (Strings{std::to_string(c.node) + " " + c.href + " " + c.old + "->" + c.value}));
        EXPECT_EQ(Node(c.node)->Text(), before);
        EXPECT_TRUE(events.empty());
        EXPECT_TRUE(editor->isVisible()) << "open for a correction";
        // Just the edit box is checked for its text: the refused input has to remain there, so
        // that the user can correct it instead of typing it again.
        if (auto* edit = dynamic_cast<TPopupEdit*>(editor)) {
            EXPECT_EQ(edit->Text(), "Ann");
        }
        Key(editor, Qt::Key_Escape);
        EXPECT_FALSE(editor->isVisible());
        EXPECT_EQ(Node(c.node)->Text(), before);
        EXPECT_TRUE(events.empty());
    }
}

TEST_F(VetoTest, ARefusedChoiceInAListOrMenuClosesItWithNothingChanged) {
    struct Case {
        const char* name;
        int node;
        std::function<void()> choose;
        bool opened; // a menu was shown
        std::string asked;
    };
    ctl.OnParamPopup = DemoPopup;
    MenuSeen seen;
    // The click handler case has to stay last. It sets OnParamClick on the control, and from then
    // on every clicked param would be given the value No.
    const Case cases[] = {
        {"list click", kBrand,
         [this] {
             ClickParam(kBrand, "mm");
             TPopupListBox& list = *ctl.ParamListBox();
             QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                               list.visualItemRect(list.item(1)).center());
         },
         false, "4 mm IBM->Dell"},
        {"menu item", kCase,
         [&] {
             OnNextMenu(seen, "Midi tower");
             ClickParam(kCase, "case");
         },
         true, "1 case Desktop->Midi tower"},
        {"click handler", 6,
         [this] {
             ctl.OnParamClick = [](TComponent*, TTreeNode*, const std::string&, std::string& v) { v = "No"; };
             ClickParam(6, "os");
         },
         false, "6 os Yes->No"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        asked.clear();
        // Reset for each case, since opened would otherwise stay true after the menu case and the
        // recorded items would pile up.
        seen = {};
        const std::string before = Node(c.node)->Text();
        c.choose();
        EXPECT_EQ(asked, (Strings{c.asked}));
        EXPECT_EQ(Node(c.node)->Text(), before);
        EXPECT_TRUE(events.empty());
        EXPECT_EQ(seen.opened, c.opened);
        EXPECT_FALSE(ctl.ParamMenu()->isVisible());
        EXPECT_FALSE(ctl.ParamListBox()->isVisible());
    }
    // A refused value must leave no undo entry either, or an undo would restore a caption that was
    // not changed.
    EXPECT_EQ(ctl.UndoStack()->count(), 0);
}

TEST_F(VetoTest, OnlyAChangeIsAskedForAndTheHostsOwnWritesNever) {
    refuse = false;
    ctl.SetSelected(Node(kBrand));
    // CommitParam acts on the selected node. The value equals the stored one, so there is no
    // change to ask about.
    ctl.CommitParam("mm", "IBM"); // the value it has
    // A write through SetParam is the host's own, so the host is not asked. It does take effect,
    // which is why the next question names Dell as the old value.
    ctl.SetParam(Node(kBrand), "mm", "Dell");
    EXPECT_TRUE(asked.empty());
    // Takes decoded text and stores it encoded, so "A&B" appears as "A&amp;B" in the question.
    ctl.CommitParam("mm", "A&B");
    EXPECT_EQ(asked, (Strings{"4 mm Dell->A&amp;B"})) << "stored forms, as the other events";
}

// ---------------------------------------------------------------------------------------
// Undo
// ---------------------------------------------------------------------------------------

class UndoTest : public ParamTest {
protected:
    void UndoKey() { Press(Qt::Key_Z, Qt::ControlModifier); }
    void Press(Qt::Key k, Qt::KeyboardModifiers m) {
        // The key is meant for a focused control in an active window. An editor used earlier in
        // the test may have taken both.
        ctl.activateWindow();
        ctl.setFocus();
        QTest::keyClick(&ctl, k, m);
    }
    // Three user commits in two nodes.
    void CommitThree() {
        // Brand is written twice with the name in between, so the stack holds commands of two
        // nodes interleaved. Dropping the name's command must leave the two of Brand working.
        ctl.SetSelected(Node(kBrand));
        ctl.CommitParam("mm", "Dell");
        ctl.SetSelected(Node(kName));
        ctl.CommitParam("name", "Ann & Bob");
        ctl.SetSelected(Node(kBrand));
        ctl.CommitParam("mm", "Compaq");
        events.clear();
    }
    // A snapshot of every caption, so a comparison also catches an undo that writes into the wrong
    // node.
    std::vector<std::string> Captions() {
        std::vector<std::string> out;
        for (int i = 0; i < ctl.Items().Count(); ++i)
            out.push_back(Node(i)->Text());
        return out;
    }
};

TEST_F(UndoTest, UndoAndRedoGiveBackEachCaptionWithTheEventsOfACommit) {
    // states[k] holds the captions after k commits, from the demo's start at 0 up to 3. The steps
    // below refer to them by this index.
    std::vector<std::vector<std::string>> states{Captions()};
    ctl.SetSelected(Node(kBrand));
    ctl.CommitParam("mm", "Dell");
    states.push_back(Captions());
    ctl.SetSelected(Node(kName));
    ctl.CommitParam("name", "Ann & Bob");
    states.push_back(Captions());
    ctl.SetSelected(Node(kBrand));
    ctl.CommitParam("mm", "Compaq");
    states.push_back(Captions());
    events.clear();

    QUndoStack& stack = *ctl.UndoStack();
    ASSERT_EQ(stack.count(), 3);
    // The texts use the plain label in front of the param and the decoded value, so the user reads
    // "Ann & Bob" although the caption stores an entity.
    EXPECT_EQ(stack.text(0), "Change Brand to Dell");
    EXPECT_EQ(stack.text(1), "Change Customer name to Ann & Bob");

    struct Step {
        bool undo;
        std::size_t state;
        Strings events;
    };
    // An undo raises the same pair of events as a commit, with the values the other way round: the
    // first step goes from Compaq back to Dell. At either end of the stack a further key changes
    // nothing and raises nothing.
    const Step steps[] = {
        {true, 2, {"select 4 mm=Dell", "changed 4 mm Compaq->Dell"}},
        {true, 1, {"select 8 name=?", "changed 8 name Ann &amp; Bob->?"}},
        {true, 0, {"select 4 mm=IBM", "changed 4 mm Dell->IBM"}},
        {true, 0, {}}, // nothing left to undo
        {false, 1, {"select 4 mm=Dell", "changed 4 mm IBM->Dell"}},
        {false, 2, {"select 8 name=Ann &amp; Bob", "changed 8 name ?->Ann &amp; Bob"}},
        {false, 3, {"select 4 mm=Compaq", "changed 4 mm Dell->Compaq"}},
        {false, 3, {}},
    };
    ctl.SetSelected(Node(0)); // undo addresses the command's node, not the selected one
    int n = 0;
    for (const Step& st : steps) {
        // The increment here makes n one-based inside the loop. The four redo steps are therefore
        // n = 5 to 8 and alternate between Ctrl+Shift+Z for odd and Ctrl+Y for even n, so both
        // keys are covered.
        SCOPED_TRACE(n++);
        events.clear();
        if (st.undo)
            UndoKey();
        else
            Press(n % 2 ? Qt::Key_Z : Qt::Key_Y, n % 2 ? Qt::ControlModifier | Qt::ShiftModifier
                                                       : Qt::KeyboardModifiers(Qt::ControlModifier));
        EXPECT_EQ(Captions(), states[st.state]);
        EXPECT_EQ(events, st.events);
    }
}

TEST_F(UndoTest, HostChangesAreNotUndoneAndDropTheCommandsOfTheNodesTheyTouch) {
    struct Case {
        const char* name;
        std::function<void(UndoTest&)> host;
        int left;             // commands left
        const char* nameThen; // the name once everything left is undone; nullptr: the node is gone
    };
    // The stack starts with Brand, name, Brand. Touching the name's caption or removing its node
    // takes out that one command and leaves 2, even when the value written is the same. A new
    // picture leaves the caption alone, so all 3 stay and undoing brings back "?". Replacing or
    // clearing the whole tree leaves 0.
    const Case cases[] = {
        {"SetParam", [](UndoTest& t) { t.ctl.SetParam(t.Node(kName), "name", "Cy"); }, 2, "Cy"},
        {"SetParam of the same value",
         [](UndoTest& t) { t.ctl.SetParam(t.Node(kName), "name", "Ann & Bob"); }, 2, "Ann & Bob"},
        {"a new caption", [](UndoTest& t) { t.Node(kName)->SetText("Customer : <A href=\"name\">Cy</A>"); },
         2, "Cy"},
        {"a new picture, same caption", [](UndoTest& t) { t.Node(kName)->SetImageIndex(3); }, 3, "?"},
        {"deleting the node", [](UndoTest& t) { t.Node(kName)->Delete(); }, 2, nullptr},
        {"deleting its parent", [](UndoTest& t) { t.Node(kName - 1)->Delete(); }, 2, nullptr},
        {"clearing", [](UndoTest& t) { t.ctl.Items().Clear(); }, 0, nullptr},
        {"loading", [](UndoTest& t) { t.ctl.Items().ReadData(t.ctl.Items().WriteData()); }, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the tree also empties the undo stack, so each case counts from zero. The
        // pointers taken below belong to this fresh tree.
        ctl.Items().Clear();
        testing::AddDemoNodes(ctl.Items());
        CommitThree();
        TTreeNode* brand = Node(kBrand);
        TTreeNode* name = Node(kName);
        c.host(*this);
        EXPECT_EQ(ctl.UndoStack()->count(), c.left);
        // These pointers may now refer to deleted nodes. They are set to null so that nothing
        // below reads through them.
        if (c.left == 0) brand = name = nullptr; // the whole tree is new
        if (!c.nameThen) name = nullptr;

        // Everything left undoes, and touches only its own nodes.
        const std::vector<std::string> before = Captions();
        // Three is the most any case can have left. Where fewer remain, the extra presses find an
        // empty stack and do nothing.
        for (int i = 0; i < 3; ++i)
            UndoKey();
        const std::vector<std::string> after = Captions();
        // Fatal, because the loop below indexes both lists by the same position.
        ASSERT_EQ(after.size(), before.size());
        for (int k = 0; k < ctl.Items().Count(); ++k)
            if (Node(k) != brand && Node(k) != name) {
                EXPECT_EQ(after[k], before[k]) << "node " << k;
            }
        if (brand) {
            // Both Brand commands are gone by now, the one to Compaq and the one to Dell, so the
            // demo's IBM is back.
            EXPECT_EQ(ctl.GetParam(brand, "mm"), "IBM");
        }
        if (name) {
            EXPECT_EQ(ctl.GetParam(name, "name"), c.nameThen);
        }
        EXPECT_FALSE(ctl.UndoStack()->canUndo());
    }
}

// ---------------------------------------------------------------------------------------
// Host handlers that throw
// ---------------------------------------------------------------------------------------

TEST_F(ParamTest, AThrowingHandlerIsReportedAndLeavesNothingOpen) {
    // Accepts any arguments, so one lambda can stand in for every event whatever its signature.
    const auto boom = [](auto&&...) { throw std::runtime_error("boom"); };
    struct Case {
        // arm installs the throwing handler and act makes the user's move that reaches it. They
        // are separate so that the same move can serve several handlers.
        const char* name;
        std::function<void(ParamTest&)> arm;
        std::function<void(ParamTest&)> act;
    };
    MenuSeen seen;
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
    // The cases throw at different depths: inside the menu's own loop, inside a key press, or
    // after the edit box is already up, as with the list event. In that last case the open editor
    // has to be closed again. In the undo case the handler is armed after the commit, so that the
    // commit itself goes through.
    const Case cases[] = {
        {"changed, from the menu", [&](ParamTest& t) { t.ctl.OnParamChanged = boom; }, chooseMidi},
        {"select, from the menu", [&](ParamTest& t) { t.ctl.OnParamSelect = boom; }, chooseMidi},
        {"changing, from the edit box", [&](ParamTest& t) { t.ctl.OnParamChanging = boom; }, editEnter},
        {"popup", [&](ParamTest& t) { t.ctl.OnParamPopup = boom; },
         [](ParamTest& t) { t.ClickParam(kCase, "case"); }},
        {"list, after the edit box opened", [&](ParamTest& t) { t.ctl.OnParamList = boom; },
         [](ParamTest& t) {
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
             // A hint whose handler threw is not shown.
             EXPECT_FALSE(t.ctl.HintShow(info));
         }},
        {"changed, on undo", [](ParamTest&) {},
         [](ParamTest& t) {
             t.ctl.SetSelected(t.Node(kBrand));
             t.ctl.CommitParam("mm", "Dell");
             t.ctl.OnParamChanged = [](auto&&...) { throw std::runtime_error("boom"); };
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
        // Exactly one report: the exception must not get lost, and it must not be reported again
        // by the further commits a closing editor can cause.
        EXPECT_EQ(errors, (Strings{"boom"}));
        EXPECT_FALSE(ctl.ParamMenu()->isVisible());
        EXPECT_FALSE(ctl.Activation().AnyOpen());
        // All handlers are cleared, the fixture's own included, so an armed one cannot go off in a
        // later case. Nothing here depends on events after this point.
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
    // Typed but not committed. Closing the editor during destruction must not be treated as a
    // click elsewhere, which would raise select.
    QTest::keyClicks(c->ParamEdit(), "typed");
    c.reset();
    // Runs whatever the editor's closing left in the queue, since a late event could still reach
    // for the destroyed control.
    QApplication::processEvents();
    EXPECT_TRUE(events.empty());
}

// ---------------------------------------------------------------------------------------
// Values the user did not change; the prepared value
// ---------------------------------------------------------------------------------------

TEST_F(ParamTest, AnEditorLeftAloneCommitsTheValueAsStored) {
    // The first of the month is chosen so that the day can have a leading zero to strip. The
    // result is a date the reader accepts but the formatter would not write, if the format starts
    // with a two-digit day.
    std::string shortDay = DateToStr(QDate(2001, 7, 1));
    if (shortDay[0] == '0') shortDay.erase(0, 1); // "1/07/2001": a spelling the reader accepts
    struct Case {
        const char* cls;
        std::string stored;
        std::function<QWidget*(TCorvela&)> editor;
        std::size_t selects; // Enter commits for the key, then for each re-entry of the focus change
    };
    const auto spin = [](TCorvela& c) -> QWidget* { return c.ParamSpinEdit(); };
    const auto date = [](TCorvela& c) -> QWidget* { return c.ParamDatePicker(); };
    // The two ends of the 32-bit range must open without being clipped, and "007" and the short
    // date must not be normalised to "7" or the full form just because the editor was opened and
    // left by Enter.
    const Case cases[] = {
        {"SPIN", "-2147483648", spin, 2},
        {"SPIN", "2147483647", spin, 2},
        {"SPIN", "007", spin, 2},
        {"DATE", shortDay, date, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const std::string caption = std::string("<A href=\"p\" class=\"") + c.cls + "\">" + c.stored + "</A>";
        Node(kName)->SetText(caption);
        events.clear();
        ClickParam(kName, "p");
        QWidget* editor = c.editor(ctl);
        ASSERT_TRUE(editor->isVisible());
        Key(editor, Qt::Key_Return);
        EXPECT_EQ(Node(kName)->Text(), caption);
        // The parentheses matter: they build a list of that many equal strings. There is no
        // changed entry in it.
        EXPECT_EQ(events, Strings(c.selects, "select 8 p=" + c.stored));
    }
    // Changed, it is written the editor's way.
    Node(kName)->SetText("<A href=\"p\" class=\"SPIN\">007</A>");
    ClickParam(kName, "p");
    // One step up from 007 gives 8, written without the zeros. The stored spelling is kept only
    // while the value is untouched.
    Key(ctl.ParamSpinEdit(), Qt::Key_Up);
    Key(ctl.ParamSpinEdit(), Qt::Key_Return);
    EXPECT_EQ(Param(kName, "p"), "8");
}

TEST_F(ParamTest, ADateThePickerCannotShowIsRefusedWithAClearError) {
    Node(kName)->SetText("<A href=\"p\" class=\"DATE\">01/01/0050</A>");
    ClickParam(kName, "p");
    ASSERT_EQ(errors.size(), 1u);
    // The text reads as a date, so this is not the conversion error; the message has to say that
    // the picker's range is the limit. Only this part of the message is pinned.
    EXPECT_NE(errors[0].find("'01/01/0050' is outside the dates the date editor can show"), std::string::npos)
        << errors[0];
    EXPECT_FALSE(ctl.ParamDatePicker()->isVisible());
    EXPECT_EQ(Param(kName, "p"), "01/01/0050");
    EXPECT_TRUE(events.empty());
}

TEST_F(ParamTest, ThePreparedValueIsWhereTheLaterStagesOfTheClickStart) {
    // The menu stage prepares first, then the editor's stage from what that gave.
    ctl.OnParamPrepare = [](TComponent*, TTreeNode*, const std::string&, std::string& v) { v += "1"; };
    ctl.OnParamPopup = [](TComponent*, TTreeNode*, const std::string&, TStringList& values, bool& doPopup) {
        values.Add("x");
        doPopup = true;
    };
    struct Case {
        const char* cls;
        std::function<std::string(TCorvela&)> shown;
    };
    const Case cases[] = {
        {"EDIT", [](TCorvela& c) { return c.ParamEdit()->Text(); }},
        {"SPIN", [](TCorvela& c) { return std::to_string(c.ParamSpinEdit()->Value()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls);
        Node(kName)->SetText(std::string("<A href=\"p\" class=\"") + c.cls + "\">5</A>");
        MenuSeen seen;
        // No caption is given, so the menu is closed without a choice and the click goes on to the
        // editor.
        OnNextMenu(seen);
        ClickParam(kName, "p");
        EXPECT_TRUE(seen.opened);
        EXPECT_EQ(c.shown(ctl), "511");
        Key(c.cls == std::string("EDIT") ? static_cast<QWidget*>(ctl.ParamEdit()) : ctl.ParamSpinEdit(),
            Qt::Key_Escape);
    }
}

// ---------------------------------------------------------------------------------------
// The node an editor was opened on: the host deletes it or selects another meanwhile
// ---------------------------------------------------------------------------------------

// Node A (the one clicked) and node B (its next sibling) carry a param of the same href and
// class. While the menu, list or editor is open on A the host selects B, deletes A, or both.
// The value the user then chooses goes into A, with its undo entry; with A gone, what was
// open closes and nothing is written anywhere.
class OpenedNodeTest : public ParamTest {
public:
    struct Class {
        const char* name;
        std::string anchor;                            // A's and B's param: <A href="p" ...>old</A>
        std::function<void(OpenedNodeTest&)> choose;   // the user's change and its Enter
        std::function<QWidget*(TCorvela&)> editor;     // nullptr: the menu
        std::string value;                             // the stored value chosen
    };
    // What the host does while the menu or editor is open. With both set, A is deleted first and B
    // is selected afterwards.
    struct Variant {
        const char* name;
        bool deleteA, selectB;
    };

    // Once the host has deleted A this pointer is stale. It may then be compared but not read
    // through, which is why Run returns early in that case.
    TTreeNode* A = nullptr;
    TTreeNode* B = nullptr;
    Strings seen; // events, naming the nodes A and B

    // Gives A and B the same anchor, so a value that goes to the wrong node would be accepted
    // there and could be noticed. The undo stack is emptied last, after the captions are written,
    // so that Run can count entries from zero.
    void Prepare(const Class& c) {
        A = Node(kDate);
        B = Node(kUsers);
        A->SetText("A : " + c.anchor);
        B->SetText("B : " + c.anchor);
        ctl.UndoStack()->clear();
        seen.clear();
        // Compares pointers without reading the node, so it also works when a node is gone.
        const auto name = [this](TTreeNode* n) { return n == A ? "A" : n == B ? "B" : "other"; };
        ctl.OnParamSelect = [this, name](TComponent*, TTreeNode* n, const std::string& href, const std::string& v) {
            seen.push_back(std::string("select ") + name(n) + " " + href + "=" + v);
        };
        ctl.OnParamChanged = [this, name](TComponent*, TTreeNode* n, const std::string& href, const std::string& o,
                                          const std::string& v) {
            seen.push_back(std::string("changed ") + name(n) + " " + href + " " + o + "->" + v);
        };
    }
    void Host(const Variant& v) {
        if (v.deleteA) ctl.Items().Delete(A);
        if (v.selectB) ctl.SetSelected(B);
    }
    std::string ValueOf(TTreeNode* n) { return ctl.GetParam(n, "p"); }

    // The edit class must stay first, because another test takes it as Classes()[0]. The menu has
    // neither choose nor editor, and the missing editor is what sends Run down its menu branch.
    static std::vector<Class> Classes() {
        const std::string d1 = DateToStr(QDate(2001, 7, 17)), d2 = DateToStr(QDate(2001, 7, 18));
        return {
            {"EDIT", R"(<A href="p" class="EDIT">old</A>)",
             [](OpenedNodeTest& t) {
                 QTest::keyClicks(t.ctl.ParamEdit(), "new");
                 t.Key(t.ctl.ParamEdit(), Qt::Key_Return);
             },
             [](TCorvela& c) -> QWidget* { return c.ParamEdit(); }, "new"},
            {"SPIN", R"(<A href="p" class="SPIN">1</A>)",
             [](OpenedNodeTest& t) {
                 QTest::keyClick(t.ctl.ParamSpinEdit(), Qt::Key_Up);
                 t.Key(t.ctl.ParamSpinEdit(), Qt::Key_Return);
             },
             [](TCorvela& c) -> QWidget* { return c.ParamSpinEdit(); }, "2"},
            {"LIST", R"(<A href="p" class="LIST" props="old,new">old</A>)",
             [](OpenedNodeTest& t) {
                 t.ctl.ParamListBox()->SetItemIndex(1);
                 t.Key(t.ctl.ParamListBox(), Qt::Key_Return);
             },
             [](TCorvela& c) -> QWidget* { return c.ParamListBox(); }, "new"},
            {"DATE", "<A href=\"p\" class=\"DATE\">" + d1 + "</A>",
             [](OpenedNodeTest& t) {
                 t.ctl.ParamDatePicker()->setDate(QDate(2001, 7, 18));
                 t.Key(t.ctl.ParamDatePicker(), Qt::Key_Return);
             },
             [](TCorvela& c) -> QWidget* { return c.ParamDatePicker(); }, d2},
            {"MENU", R"(<A href="p" class="MENU" props="old,new">old</A>)", nullptr, nullptr, "new"},
        };
    }
    static std::vector<Variant> Variants() {
        return {{"select B", false, true}, {"delete A", true, false}, {"delete A and select B", true, true}};
    }

    // Opens c on A, lets the host do v while it is open, then the user chooses.
    void Run(const Class& c, const Variant& v) {
        Prepare(c);
        // Read before the host acts, since A may not exist later. B holds the same value, so it
        // also tells whether B was left alone.
        const std::string old = ValueOf(A);
        if (!c.editor) {
            // The menu runs its own loop inside the click: the host acts while it shows.
            bool shown = false, stillShown = false;
            // The lambda refers to the locals of this branch. They are still there when it runs,
            // because the click below does not return before the menu has closed.
            QTimer::singleShot(0, &ctl, [&] {
                QMenu* m = ctl.ParamMenu();
                shown = m->isVisible();
                Host(v);
                // Gives the menu the chance to close by itself after its node has gone, before its
                // visibility is read again.
                QApplication::processEvents();
                stillShown = m->isVisible();
                QAction* pick = nullptr;
                for (QAction* a : m->actions())
                    if (a->text().toStdString() == c.value) pick = a;
                // Clicks only a menu that is still up. Otherwise close() ends the inner loop and
                // the click can return.
                if (stillShown && pick)
                    QTest::mouseClick(m, Qt::LeftButton, {}, m->actionGeometry(pick).center());
                else
                    m->close();
            });
            ClickParam(kDate, "p");
            EXPECT_TRUE(shown);
            EXPECT_EQ(stillShown, !v.deleteA) << "a menu on a node that is gone closes";
        } else {
            ClickParam(kDate, "p");
            QWidget* editor = c.editor(ctl);
            ASSERT_TRUE(editor->isVisible());
            Host(v);
            QApplication::processEvents();
            EXPECT_EQ(editor->isVisible(), !v.deleteA) << "an editor on a node that is gone closes";
            // The user's change and Enter (a closed editor takes no keys).
            c.choose(*this);
        }
        QApplication::processEvents();
        EXPECT_FALSE(ctl.Activation().AnyOpen());
        if (v.deleteA) {
            // Whatever still commits through the activation finds nothing to write.
            ctl.Activation().Commit("p", "late");
            EXPECT_EQ(ValueOf(B), old);
            EXPECT_TRUE(seen.empty()) << seen.front();
            EXPECT_EQ(ctl.UndoStack()->count(), 0);
            // Everything below reads A, which no longer exists here.
            return;
        }
        EXPECT_EQ(ValueOf(A), c.value);
        EXPECT_EQ(ValueOf(B), old);
        ASSERT_FALSE(seen.empty());
        for (const std::string& e : seen)
            EXPECT_EQ(e.find(" B "), std::string::npos) << e;
        // The first event must be the select on A. Further selects may follow from the closing
        // editor, but the loop above has checked that none of them names B.
        EXPECT_EQ(seen.front(), "select A p=" + c.value);
        // The undo entry is A's too: undoing it gives A its value back, B untouched.
        ASSERT_EQ(ctl.UndoStack()->count(), 1);
        ctl.UndoStack()->undo();
        EXPECT_EQ(ValueOf(A), old);
        EXPECT_EQ(ValueOf(B), old);
        ctl.UndoStack()->redo();
        EXPECT_EQ(ValueOf(A), c.value);
        EXPECT_EQ(ValueOf(B), old);
    }
};

TEST_F(OpenedNodeTest, EachEditorCommitsIntoItsNodeOrNowhere) {
    const std::vector<Class> classes = Classes();
    // All five kinds run against all three host actions, 15 runs in all, with the kind and the
    // action named in the trace.
    for (const Variant& v : Variants()) {
        for (const Class& c : classes) {
            SCOPED_TRACE(std::string(c.name) + ", " + v.name);
            // A fresh tree for each: the demo nodes again, A open, the host acting.
            ctl.Items().Clear();
            testing::AddDemoNodes(ctl.Items());
            for (TTreeNode* n = ctl.Items().GetFirstNode(); n; n = n->GetNextSibling())
                n->Expand(false);
            Run(c, v);
        }
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(OpenedNodeTest, TheHostsOwnCommitsStillGoIntoTheSelectedNode) {
    const Class edit = Classes()[0];
    Prepare(edit);
    ClickParam(kDate, "p");
    ASSERT_TRUE(ctl.ParamEdit()->isVisible());
    // From here on the selected node and the edited node differ: the editor still belongs to A.
    ctl.SetSelected(B);
    ctl.CommitParam("p", "host"); // the host's call: the selected node
    EXPECT_EQ(ValueOf(B), "host");
    EXPECT_EQ(ValueOf(A), "old");
    // The open editor does not redirect this call. A choice made in a real menu goes to the node
    // the menu was opened on, but a call from the host goes to the selected one.
    ctl.Activation().SetMenuHref("p");
    ctl.ParamMenuItemClick("menu"); // called by the host, not from the menu: the selected node
    EXPECT_EQ(ValueOf(B), "menu");
    // The edit box has stayed open through both host commits and still writes to A, while B keeps
    // the "menu" it was given last.
    QTest::keyClicks(ctl.ParamEdit(), "user");
    Key(ctl.ParamEdit(), Qt::Key_Return);
    EXPECT_EQ(ValueOf(A), "user");
    EXPECT_EQ(ValueOf(B), "menu");
}

// As a user would meet it: a host that deletes, adds and reselects nodes on a timer while
// the user opens editors and types. A value shows only in a node the user edited.
TEST_F(ParamTest, AHostChangingTheTreeOnATimerNeverGetsAValueIntoANodeNotEdited) {
    ctl.Items().Clear();
    // Used to fill the tree and not read afterwards; from then on nodes are fetched by index,
    // because the timer deletes them.
    std::vector<TTreeNode*> nodes;
    for (int i = 0; i < 12; ++i)
        nodes.push_back(ctl.Items().Add(nullptr, "n" + std::to_string(i) + R"( : <A href="p" class="EDIT">-</A>)"));
    std::set<std::string> edited; // captions' names the user typed into
    unsigned seed = 7;
    // A small generator with a fixed seed, so the sequence of numbers repeats, although the timer
    // decides who draws which. The division takes the upper bits, since the low bits of such a
    // generator repeat quickly. n must not be 0.
    const auto next = [&seed](unsigned n) { return (seed = seed * 1103515245u + 12345u) / 65536u % n; };
    int added = 0;
    QTimer host;
    QObject::connect(&host, &QTimer::timeout, &ctl, [&] {
        const unsigned count = static_cast<unsigned>(ctl.Items().Count());
        switch (next(3)) {
        case 0:
            // Deletes only from five nodes up, so at least four remain and the count passed to
            // next() does not reach 0.
            if (count > 4) ctl.Items().Delete(ctl.Items().Item(static_cast<int>(next(count))));
            break;
        case 1:
            // The new names start with m and count up, so they cannot collide with the first
            // twelve and a name identifies one node for the whole test.
            ctl.Items().Add(nullptr, "m" + std::to_string(added++) + R"( : <A href="p" class="EDIT">-</A>)");
            break;
        default:
            ctl.SetSelected(ctl.Items().Item(static_cast<int>(next(count))));
        }
    });
    host.start(3);
    for (int round = 0; round < 40; ++round) {
        TTreeNode* n = ctl.Items().Item(static_cast<int>(next(static_cast<unsigned>(ctl.Items().Count()))));
        // The caption up to its first blank, for example "n3". It is copied now because the node
        // may be deleted while the user types.
        const std::string name = n->Text().substr(0, n->Text().find(' '));
        const TRect row = n->DisplayRect(false);
        // Rows scrolled out of view are skipped, as a user could not click them.
        if (row.Bottom <= 0 || row.Top >= ctl.viewport()->height()) continue;
        ctl.ActivateParam(n, "p", TRect{0, row.Top, 40, row.Bottom});
        if (!ctl.ParamEdit()->isVisible()) continue;
        edited.insert(name);
        // Each node is given its own name as the value. A value that ends up in another node then
        // differs from that node's name and is caught at the end.
        QTest::keyClicks(ctl.ParamEdit(), QString::fromStdString(name));
        // Waits 0 to 11 milliseconds while the host's timer fires every 3, so the tree can change
        // several times under the open editor.
        QTest::qWait(static_cast<int>(next(12))); // the host goes on meanwhile
        // If the host has deleted the edited node, the editor has closed by itself and there is
        // nothing to confirm.
        if (ctl.ParamEdit()->isVisible()) Key(ctl.ParamEdit(), Qt::Key_Return);
    }
    host.stop();
    int withValues = 0;
    for (int i = 0; i < ctl.Items().Count(); ++i) {
        const std::string caption = ctl.Items().Item(i)->Text();
        const std::string name = caption.substr(0, caption.find(' '));
        const std::string value = ctl.GetParam(ctl.Items().Item(i), "p");
        // Still the start value: either not edited, or its edit did not end in a commit.
        if (value == "-") continue;
        ++withValues;
        EXPECT_EQ(value, name) << "a node shows a value typed into another";
        EXPECT_TRUE(edited.count(name)) << name;
    }
    // Guards against an empty success: if no edit had survived the host's changes, the loop above
    // would have had nothing to check.
    EXPECT_GT(withValues, 0);
}

TEST(ParamActivation, AHandlerThrowingSomethingElseThanAnExceptionIsReported) {
    Strings errors;
    // This test does not use the fixture, so it installs its own handler and has to remove it at
    // the end, because the handler refers to the local list.
    SetErrorHandler([&](const std::string& m) { errors.push_back(m); });
    TCorvela c;
    TTreeNode* node = c.Items().AddChild(nullptr, R"(<A href="p">v</A>)");
    // An int carries no message to report, so a fixed text takes its place. A handler that catches
    // only std::exception would let it through.
    c.OnParamClick = [](TComponent*, TTreeNode*, const std::string&, std::string&) { throw 42; };
    c.ActivateParam(node, "p", TRect{});
    EXPECT_EQ(errors, (Strings{"An event handler failed."}));
    EXPECT_FALSE(c.Activation().AnyOpen());
    SetErrorHandler(nullptr);
}

TEST_F(EditorTest, AnEditLeftUntouchedCommitsItsEntitiesAsTheyStand) {
    // If the commit encoded the shown text again, "&#65;" would come back as a plain "A" and
    // "&eacute;" as the letter itself. An untouched edit has to leave the spelling as it stands.
    for (const char* stored : {"&#65;", "a &amp; &#66; &lt;c&gt;", "&eacute;t&eacute;"}) {
        SCOPED_TRACE(stored);
        Node(kName)->SetText(std::string("Customer name : <A href=\"name\" class=\"EDIT\">") + stored + "</A>");
        const std::string before = Node(kName)->Text();
        ClickParam(kName, "name");
        TPopupEdit& edit = *ctl.ParamEdit();
        ASSERT_TRUE(edit.isVisible());
        Key(&edit, Qt::Key_Return);
        EXPECT_EQ(Node(kName)->Text(), before);
        // The reading side decodes in the same way as the public helper, whichever spelling is
        // stored.
        EXPECT_EQ(ctl.GetParam(Node(kName), "name"), TCorvela::DecodeParamValue(stored));
    }
}

TEST(ParamName, IsThePlainTextInFrontOfTheAnchorOnItsLine) {
    struct Case {
        const char* name;
        const char* caption;
        const char* href;
        const char* expected;
    };
    // Tags and pictures are dropped, a line break starts the name afresh, and blanks and a closing
    // separator such as the colon, equals sign or dash are trimmed. The value of an earlier param
    // on the line counts as text, hence "Size 1 x" for the second one. An unknown href gives an
    // empty name.
    const Case cases[] = {
        {"label and colon", R"(Brand : <U><A href="mm" class="LIST">IBM</A></u>)", "mm", "Brand"},
        {"picture and markup before", R"(<IMG src="idx:1"><B>OS</B> installed : <A href="os">Yes</A>)", "os",
         "OS installed"},
        {"on a later line", R"(Order<BR>  Date = <A href="d">x</A>)", "d", "Date"},
        {"href in other case", R"(Users - <A HREF="Drivers">1</A>)", "drivers", "Users"},
        {"second of two on a line", R"(Size <A href="w">1</A> x <A href="h">2</A>)", "h", "Size 1 x"},
        {"nothing in front", R"(<A href="p">v</A> after)", "p", ""},
        {"no such param", R"(Brand : <A href="mm">IBM</A>)", "nope", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParamNameOf(c.caption, c.href), c.expected) << c.name;
}

// All names of a caption at once are each param's own name: other values in front of a
// param (the one read must not leak its marker), values ending in a separator or holding a
// line break, an href given twice or in other case, and one that is not there.
TEST(ParamName, AllNamesAtOnceAreEachParamsOwn) {
    // Holds the same name in two letter cases, one that no caption has, and an empty one. Several
    // of the others are missing from one caption or another, so the empty result is covered too.
    const std::vector<std::string> hrefs = {"w", "h", "W", "nope", "", "n", "e", "z"};
    for (const char* caption : {
             R"(Size <A href="w">1 -</A> x <A href="h">2</A> and <A href="n">a
b</A> end : <A href="e"></A>)",
             R"(<B>Brand</B> : <A href="w">x</A><BR><A href="h">y</A> z <A href="z">&amp;</A>)",
             R"(<A href="w">v</A><A href="h">u</A>)",
         }) {
        const std::vector<std::string> all = ParamNamesOf(caption, hrefs);
        // Fatal, since the loop indexes the result by position: there must be one name for each
        // href asked for, in the same order, including those not found.
        ASSERT_EQ(all.size(), hrefs.size());
        for (std::size_t k = 0; k < hrefs.size(); ++k)
            EXPECT_EQ(all[k], ParamNameOf(caption, hrefs[k])) << caption << " / " << hrefs[k];
    }
    // Each by its own label: from the value in front on the same line, or the line's start.
    EXPECT_EQ(ParamNamesOf(R"(Size <A href="w">1</A> x <A href="h">2</A><A href="d">3</A><BR>Depth : <A href="e">4</A>)",
                           {"w", "h", "d", "e"}, true),
              (std::vector<std::string>{"Size", "x", "", "Depth"}));
}

} // namespace
} // namespace corvela
