// Params and the host: a host that refuses a change, undo and redo of commits, and a host
// that deletes or selects nodes while a menu, list or editor is open. A real control on
// the demo's nodes, driven with QTest.
#include "ui/host_calls.h"
#include "ui/param_activation_fixture.h"

#include "corvela/control/corvela.h"
#include "corvela/control/param_activation.h"
#include "corvela/editors/popup_editors.h"
#include "platform/forms/application.h"
#include "platform/graphics/qtcanvas.h"
#include "platform/text/strings.h"
#include "unit/demo_tree.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace corvela {
namespace {

using namespace corvela::testing;

// ---------------------------------------------------------------------------------------
// A host that refuses a change
// ---------------------------------------------------------------------------------------

class VetoTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        ctl.OnParamChanging = [this](TComponent*, TTreeNode* n, const std::string& href, const std::string& o,
                                     const std::string& v, bool& allow) {
            asked.push_back(Label(n) + " " + href + " " + o + "->" + v);
            allow = !refuse;
        };
    }
    Strings asked;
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
        EXPECT_EQ(asked, (Strings{std::to_string(c.node) + " " + c.href + " " + c.old + "->" + c.value}));
        EXPECT_EQ(Node(c.node)->Text(), before);
        EXPECT_TRUE(events.empty());
        EXPECT_TRUE(editor->isVisible()) << "open for a correction";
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
    EXPECT_EQ(ctl.UndoStack()->count(), 0);
}

TEST_F(VetoTest, OnlyAChangeIsAskedForAndTheHostsOwnWritesNever) {
    refuse = false;
    ctl.SetSelected(Node(kBrand));
    ctl.CommitParam("mm", "IBM"); // the value it has
    ctl.SetParam(Node(kBrand), "mm", "Dell");
    EXPECT_TRUE(asked.empty());
    ctl.CommitParam("mm", "A&B");
    EXPECT_EQ(asked, (Strings{"4 mm Dell->A&amp;B"})) << "stored forms, as the other events";
}

// ---------------------------------------------------------------------------------------
// A host that writes into the caption from the events of a commit
// ---------------------------------------------------------------------------------------

// The user types USER into param p of a node whose caption also holds param q; a handler of
// one of the events raised before the write writes into the node once. The host's write
// stays and the user's value lands in p (over the host's own value of p); a param or node
// the host removed gets nothing. Undo takes back the user's value only.
TEST_F(ParamTest, AHostsWriteFromTheEventsBeforeTheWriteStaysAndTheUsersValueLandsInItsParam) {
    const std::string start = R"(A <A href="p" class="EDIT">old</A> B <A href="q">q0</A>)";
    using Write = std::function<void(ParamTest&, TTreeNode*)>;
    struct Event {
        const char* name;
        std::function<void(TCorvela&, QObject& context, HostCall write)> hook;
        bool viaClick; // the value comes from the click handler, whose changed event comes first
    };
    const Event events[] = {
        {"OnParamChanging", OnCallback(&TCorvela::OnParamChanging), false},
        {"paramChanging", OnSignal<TCorvela>(&TCorvela::paramChanging), false},
        {"OnParamSelect", OnCallback(&TCorvela::OnParamSelect), false},
        {"paramSelected", OnSignal<TCorvela>(&TCorvela::paramSelected), false},
        {"OnParamChanged of a click handler's value", OnCallback(&TCorvela::OnParamChanged), true},
    };
    struct Kind {
        const char* name;
        Write write;
        const char* after;  // the caption after the commit; nullptr: the node is gone
        const char* undone; // and after Ctrl+Z
    };
    const Kind kinds[] = {
        {"another param", [](ParamTest& t, TTreeNode* n) { t.ctl.SetParam(n, "q", "HOST"); },
         R"(A <A href="p" class="EDIT">USER</A> B <A href="q">HOST</A>)",
         R"(A <A href="p" class="EDIT">old</A> B <A href="q">HOST</A>)"},
        {"the text",
         [](ParamTest&, TTreeNode* n) { n->SetText(R"(Host <A href="p" class="EDIT">old</A> <A href="q">q0</A>)"); },
         R"(Host <A href="p" class="EDIT">USER</A> <A href="q">q0</A>)",
         R"(Host <A href="p" class="EDIT">old</A> <A href="q">q0</A>)"},
        {"the same param", [](ParamTest& t, TTreeNode* n) { t.ctl.SetParam(n, "p", "HOST"); },
         R"(A <A href="p" class="EDIT">USER</A> B <A href="q">q0</A>)",
         R"(A <A href="p" class="EDIT">old</A> B <A href="q">q0</A>)"},
        {"the param removed", [](ParamTest&, TTreeNode* n) { n->SetText("no param now"); }, "no param now",
         "no param now"},
        {"the node deleted", [](ParamTest&, TTreeNode* n) { n->Delete(); }, nullptr, nullptr},
    };
    for (const Event& e : events) {
        for (const Kind& k : kinds) {
            SCOPED_TRACE(std::string(e.name) + ", " + k.name);
            FreshTree();
            TTreeNode* node = Node(kName);
            node->SetText(start);
            ctl.UndoStack()->clear();
            ctl.OnParamSelect = nullptr;
            ctl.OnParamChanged = nullptr;
            ctl.OnParamChanging = nullptr;
            ctl.OnParamClick = nullptr;
            QObject context;
            bool done = false;
            e.hook(ctl, context, [&] {
                if (!std::exchange(done, true)) k.write(*this, node);
            });
            const int count = ctl.Items().Count();
            if (e.viaClick) {
                ctl.OnParamClick = [](TComponent*, TTreeNode*, const std::string&, std::string& v) { v = "USER"; };
                ClickParam(kName, "p");
                ctl.Activation().CloseAll(); // the edit box the param's class opens afterwards
            } else {
                ClickParam(kName, "p");
                ASSERT_TRUE(ctl.ParamEdit()->isVisible());
                ctl.ParamEdit()->selectAll();
                QTest::keyClicks(ctl.ParamEdit(), "USER");
                Key(ctl.ParamEdit(), Qt::Key_Return);
            }
            EXPECT_TRUE(done);
            if (!k.after) {
                EXPECT_EQ(ctl.Items().Count(), count - 1);
                for (int i = 0; i < ctl.Items().Count(); ++i)
                    EXPECT_EQ(Node(i)->Text().find("USER"), std::string::npos) << "written elsewhere: node " << i;
                continue;
            }
            EXPECT_EQ(node->Text(), k.after);
            ctl.UndoStack()->undo();
            EXPECT_EQ(node->Text(), k.undone);
        }
    }
    EXPECT_TRUE(errors.empty());
}

// ---------------------------------------------------------------------------------------
// Undo
// ---------------------------------------------------------------------------------------

class UndoTest : public ParamTest {
protected:
    void UndoKey() { Press(Qt::Key_Z, Qt::ControlModifier); }
    void Press(Qt::Key k, Qt::KeyboardModifiers m) {
        ctl.activateWindow();
        ctl.setFocus();
        QTest::keyClick(&ctl, k, m);
    }
    // Three user commits in two nodes.
    void CommitThree() {
        ctl.SetSelected(Node(kBrand));
        ctl.CommitParam("mm", "Dell");
        ctl.SetSelected(Node(kName));
        ctl.CommitParam("name", "Ann & Bob");
        ctl.SetSelected(Node(kBrand));
        ctl.CommitParam("mm", "Compaq");
        events.clear();
    }
    std::vector<std::string> Captions() {
        std::vector<std::string> out;
        for (int i = 0; i < ctl.Items().Count(); ++i)
            out.push_back(Node(i)->Text());
        return out;
    }
};

TEST_F(UndoTest, UndoAndRedoGiveBackEachCaptionWithTheEventsOfACommit) {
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
    EXPECT_EQ(stack.text(0), "Change Brand to Dell");
    EXPECT_EQ(stack.text(1), "Change Customer name to Ann & Bob");

    struct Step {
        bool undo;
        std::size_t state;
        Strings events;
    };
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
        ctl.Items().Clear();
        testing::AddDemoNodes(ctl.Items());
        CommitThree();
        TTreeNode* brand = Node(kBrand);
        TTreeNode* name = Node(kName);
        c.host(*this);
        EXPECT_EQ(ctl.UndoStack()->count(), c.left);
        if (c.left == 0) brand = name = nullptr; // the whole tree is new
        if (!c.nameThen) name = nullptr;

        // Everything left undoes, and touches only its own nodes.
        const std::vector<std::string> before = Captions();
        for (int i = 0; i < 3; ++i)
            UndoKey();
        const std::vector<std::string> after = Captions();
        ASSERT_EQ(after.size(), before.size());
        for (int k = 0; k < ctl.Items().Count(); ++k)
            if (Node(k) != brand && Node(k) != name) {
                EXPECT_EQ(after[k], before[k]) << "node " << k;
            }
        if (brand) {
            EXPECT_EQ(ctl.GetParam(brand, "mm"), "IBM");
        }
        if (name) {
            EXPECT_EQ(ctl.GetParam(name, "name"), c.nameThen);
        }
        EXPECT_FALSE(ctl.UndoStack()->canUndo());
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
    struct Variant {
        const char* name;
        bool deleteA, selectB;
    };

    TTreeNode* A = nullptr;
    TTreeNode* B = nullptr;
    Strings seen; // events, naming the nodes A and B

    void Prepare(const Class& c) {
        A = Node(kDate);
        B = Node(kUsers);
        A->SetText("A : " + c.anchor);
        B->SetText("B : " + c.anchor);
        ctl.UndoStack()->clear();
        seen.clear();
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
        const std::string old = ValueOf(A);
        if (!c.editor) {
            // The menu runs its own loop inside the click: the host acts while it shows.
            bool shown = false, stillShown = false;
            QTimer::singleShot(0, &ctl, [&] {
                QMenu* m = ctl.ParamMenu();
                shown = m->isVisible();
                Host(v);
                QApplication::processEvents();
                stillShown = m->isVisible();
                QAction* pick = nullptr;
                for (QAction* a : m->actions())
                    if (a->text().toStdString() == c.value) pick = a;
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
            return;
        }
        EXPECT_EQ(ValueOf(A), c.value);
        EXPECT_EQ(ValueOf(B), old);
        ASSERT_FALSE(seen.empty());
        for (const std::string& e : seen)
            EXPECT_EQ(e.find(" B "), std::string::npos) << e;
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
    for (const Variant& v : Variants()) {
        for (const Class& c : classes) {
            SCOPED_TRACE(std::string(c.name) + ", " + v.name);
            // A fresh tree for each: the demo nodes again, A open, the host acting.
            FreshTree();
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
    ctl.SetSelected(B);
    ctl.CommitParam("p", "host"); // the host's call: the selected node
    EXPECT_EQ(ValueOf(B), "host");
    EXPECT_EQ(ValueOf(A), "old");
    ctl.Activation().SetMenuHref("p");
    ctl.ParamMenuItemClick("menu"); // called by the host, not from the menu: the selected node
    EXPECT_EQ(ValueOf(B), "menu");
    QTest::keyClicks(ctl.ParamEdit(), "user");
    Key(ctl.ParamEdit(), Qt::Key_Return);
    EXPECT_EQ(ValueOf(A), "user");
    EXPECT_EQ(ValueOf(B), "menu");
}

// As a user would meet it: a host that deletes, adds and reselects nodes on a timer while
// the user opens editors and types. A value shows only in a node the user edited.
TEST_F(ParamTest, AHostChangingTheTreeOnATimerNeverGetsAValueIntoANodeNotEdited) {
    ctl.Items().Clear();
    std::vector<TTreeNode*> nodes;
    for (int i = 0; i < 12; ++i)
        nodes.push_back(ctl.Items().Add(nullptr, "n" + std::to_string(i) + R"( : <A href="p" class="EDIT">-</A>)"));
    std::set<std::string> edited; // captions' names the user typed into
    unsigned seed = 7;
    const auto next = [&seed](unsigned n) { return (seed = seed * 1103515245u + 12345u) / 65536u % n; };
    int added = 0;
    QTimer host;
    QObject::connect(&host, &QTimer::timeout, &ctl, [&] {
        const unsigned count = static_cast<unsigned>(ctl.Items().Count());
        switch (next(3)) {
        case 0:
            if (count > 4) ctl.Items().Delete(ctl.Items().Item(static_cast<int>(next(count))));
            break;
        case 1:
            ctl.Items().Add(nullptr, "m" + std::to_string(added++) + R"( : <A href="p" class="EDIT">-</A>)");
            break;
        default:
            ctl.SetSelected(ctl.Items().Item(static_cast<int>(next(count))));
        }
    });
    host.start(3);
    for (int round = 0; round < 40; ++round) {
        TTreeNode* n = ctl.Items().Item(static_cast<int>(next(static_cast<unsigned>(ctl.Items().Count()))));
        const std::string name = n->Text().substr(0, n->Text().find(' '));
        const TRect row = n->DisplayRect(false);
        if (row.Bottom <= 0 || row.Top >= ctl.viewport()->height()) continue;
        ctl.ActivateParam(n, "p", TRect{0, row.Top, 40, row.Bottom});
        if (!ctl.ParamEdit()->isVisible()) continue;
        edited.insert(name);
        QTest::keyClicks(ctl.ParamEdit(), QString::fromStdString(name));
        QTest::qWait(static_cast<int>(next(12))); // the host goes on meanwhile
        if (ctl.ParamEdit()->isVisible()) Key(ctl.ParamEdit(), Qt::Key_Return);
    }
    host.stop();
    int withValues = 0;
    for (int i = 0; i < ctl.Items().Count(); ++i) {
        const std::string caption = ctl.Items().Item(i)->Text();
        const std::string name = caption.substr(0, caption.find(' '));
        const std::string value = ctl.GetParam(ctl.Items().Item(i), "p");
        if (value == "-") continue;
        ++withValues;
        EXPECT_EQ(value, name) << "a node shows a value typed into another";
        EXPECT_TRUE(edited.count(name)) << name;
    }
    EXPECT_GT(withValues, 0);
}

// ---------------------------------------------------------------------------------------
// A handler that deletes the control
// ---------------------------------------------------------------------------------------

// Hosts close a form from a change handler. Each event and signal the activation raises,
// with a handler that deletes the control, on each road that raises it: whatever called the
// handler stops there (the ASan build sees any use of what is gone).
TEST(ParamHostDeletes, AHandlerThatDeletesTheControlEndsEverythingCleanly) {
    const auto callback = [](auto field) { return OnCallback(field); };
    const auto signal = [](auto member) { return OnSignal<TCorvela>(member); };
    struct Event {
        const char* name;
        std::function<void(TCorvela&, QObject&, HostCall)> hook;
        std::string road; // the kind of road that raises it: click, commit, hover or hint
        bool asks;        // raised only for a change the user makes (not by undo)
    };
    const Event events[] = {
        {"OnParamClick", callback(&TCorvela::OnParamClick), "click", false},
        {"paramClick", signal(&TCorvela::paramClick), "click", false},
        {"paramClicked", signal(&TCorvela::paramClicked), "click", false},
        {"OnParamPopup", callback(&TCorvela::OnParamPopup), "click", false},
        {"paramPopup", signal(&TCorvela::paramPopup), "click", false},
        {"OnParamList", callback(&TCorvela::OnParamList), "click", false},
        {"paramList", signal(&TCorvela::paramList), "click", false},
        {"OnParamPrepare", callback(&TCorvela::OnParamPrepare), "click", false},
        {"paramPrepare", signal(&TCorvela::paramPrepare), "click", false},
        {"OnParamChanging", callback(&TCorvela::OnParamChanging), "commit", true},
        {"paramChanging", signal(&TCorvela::paramChanging), "commit", true},
        {"OnParamSelect", callback(&TCorvela::OnParamSelect), "commit", false},
        {"paramSelected", signal(&TCorvela::paramSelected), "commit", false},
        {"OnParamChanged", callback(&TCorvela::OnParamChanged), "commit", false},
        {"paramChanged", signal(&TCorvela::paramChanged), "commit", false},
        {"OnParamEnter", callback(&TCorvela::OnParamEnter), "hover", false},
        {"paramEntered", signal(&TCorvela::paramEntered), "hover", false},
        {"OnParamHint", callback(&TCorvela::OnParamHint), "hint", false},
        {"paramHint", signal(&TCorvela::paramHint), "hint", false},
    };
    // The roads, each on a node of its own class. arm() makes the handler act from then on.
    struct Road {
        const char* name;
        std::string kind;
        const char* cls;
        std::function<void(TCorvela&, TTreeNode*, const std::function<void()>& arm)> run;
        bool undo = false;
    };
    const auto hitOf = [](TCorvela& c, TTreeNode* n) {
        std::string href;
        TRect hit;
        EXPECT_TRUE(c.AnchorHitRect(n, 0, href, hit));
        return hit;
    };
    const auto open = [&](TCorvela& c, TTreeNode* n) { c.ActivateParam(n, "p", hitOf(c, n)); };
    const Road roads[] = {
        {"click", "click", "EDIT", [&](TCorvela& c, TTreeNode* n, auto arm) { arm(), open(c, n); }},
        {"edit, Enter", "commit", "EDIT",
         [&](TCorvela& c, TTreeNode* n, auto arm) {
             open(c, n);
             QTest::keyClicks(c.ParamEdit(), "x");
             arm();
             QTest::keyClick(c.ParamEdit(), Qt::Key_Return);
         }},
        {"date, Enter", "commit", "DATE",
         [&](TCorvela& c, TTreeNode* n, auto arm) {
             open(c, n);
             c.ParamDatePicker()->setDate(QDate(2001, 7, 18));
             arm();
             QTest::keyClick(c.ParamDatePicker(), Qt::Key_Return);
         }},
        {"list, click", "commit", "LIST",
         [&](TCorvela& c, TTreeNode* n, auto arm) {
             open(c, n);
             TPopupListBox& list = *c.ParamListBox();
             arm();
             QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(1)).center());
         }},
        {"menu item", "commit", "MENU",
         [&](TCorvela& c, TTreeNode* n, auto arm) {
             QPointer<QMenu> menu = c.ParamMenu();
             QTimer::singleShot(0, menu, [menu, arm] {
                 arm();
                 menu->actions().at(1)->trigger();
             });
             open(c, n);
         }},
        {"undo key", "commit", "EDIT",
         [](TCorvela& c, TTreeNode*, auto arm) {
             c.CommitParam("p", "x");
             arm();
             QTest::keyClick(&c, Qt::Key_Z, Qt::ControlModifier);
         },
         true},
        {"host's CommitParam", "commit", "EDIT",
         [](TCorvela& c, TTreeNode*, auto arm) {
             arm();
             c.CommitParam("p", "x");
         }},
        {"pointer over the param", "hover", "EDIT",
         [&](TCorvela& c, TTreeNode* n, auto arm) {
             const TRect hit = hitOf(c, n);
             const QPoint at(hit.Right - 2, (hit.Top + hit.Bottom) / 2); // Right is in place, Left within the line
             QMouseEvent move(QEvent::MouseMove, at, c.viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
             arm();
             QApplication::sendEvent(c.viewport(), &move);
         }},
        {"tooltip over the param", "hint", "EDIT",
         [&](TCorvela& c, TTreeNode* n, auto arm) {
             c.SetParamHint(true);
             c.SetShowHint(true);
             const TRect hit = hitOf(c, n);
             const QPoint at(hit.Right - 2, (hit.Top + hit.Bottom) / 2); // Right is in place, Left within the line
             QHelpEvent help(QEvent::ToolTip, c.viewport()->mapTo(&c, at), c.viewport()->mapToGlobal(at));
             arm();
             QApplication::sendEvent(&c, &help);
         }},
    };
    const std::string date = DateToStr(QDate(2001, 7, 17));
    for (const Event& e : events) {
        for (const Road& r : roads) {
            if (e.road != r.kind || (r.undo && e.asks)) continue; // not raised on this road
            SCOPED_TRACE(std::string(e.name) + ", " + r.name);
            auto* c = new TCorvela;
            QPointer<TCorvela> alive(c);
            c->resize(300, 120);
            TTreeNode* node = c->Items().Add(nullptr, std::string("Param : <A href=\"p\" class=\"") + r.cls +
                                                          "\" props=\"a,b\">" +
                                                          (std::string(r.cls) == "DATE" ? date : "a") + "</A>");
            c->SetSelected(node);
            c->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(c));
            c->activateWindow();
            c->setFocus();
            bool armed = false;
            e.hook(*c, *c, [&] {
                if (armed && alive) delete alive.data();
            });
            r.run(*c, node, [&] { armed = true; });
            QApplication::processEvents();
            EXPECT_TRUE(alive.isNull()) << "the handler was not reached";
            delete alive.data();
        }
    }
}

// As a new user would write it: a form whose paramChanging slot fills in another param and
// whose paramChanged slot closes the form, deleting it.
TEST(ParamHostDeletes, AFormThatFillsInAParamOnChangingAndClosesOnChangedKeepsEveryWrite) {
    auto* form = new QWidget;
    QPointer<QWidget> alive(form);
    auto* tree = new TCorvela(form);
    tree->resize(300, 100);
    TTreeNode* node = tree->Items().Add(nullptr, R"(Qty <A href="qty" class="EDIT">1</A> Total <A href="total">1</A>)");
    QObject::connect(tree, &TCorvela::paramChanging, tree,
                     [tree](TTreeNode* n, const QString&, const QString&, TParamRequest* request) {
                         tree->setParam(n, "total", request->value + "0");
                     });
    std::string seen;
    QObject::connect(tree, &TCorvela::paramChanged, form, [&seen, form](TTreeNode* n) {
        seen = n->Text();
        delete form;
    });
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    std::string href;
    TRect hit;
    ASSERT_TRUE(tree->AnchorHitRect(node, 0, href, hit));
    tree->ActivateParam(node, href, hit);
    TPopupEdit* edit = tree->ParamEdit();
    ASSERT_TRUE(edit->isVisible());
    edit->selectAll();
    QTest::keyClicks(edit, "5");
    QTest::keyClick(edit, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(seen, R"(Qty <A href="qty" class="EDIT">5</A> Total <A href="total">50</A>)");
    delete alive.data();
}

TEST(ParamActivation, AHandlerThrowingSomethingElseThanAnExceptionIsReported) {
    Strings errors;
    SetErrorHandler([&](const std::string& m) { errors.push_back(m); });
    TCorvela c;
    TTreeNode* node = c.Items().AddChild(nullptr, R"(<A href="p">v</A>)");
    c.OnParamClick = [](TComponent*, TTreeNode*, const std::string&, std::string&) { throw 42; };
    c.ActivateParam(node, "p", TRect{});
    EXPECT_EQ(errors, (Strings{"An event handler failed."}));
    EXPECT_FALSE(c.Activation().AnyOpen());
    SetErrorHandler(nullptr);
}

TEST_F(EditorTest, AnEditLeftUntouchedCommitsItsEntitiesAsTheyStand) {
    for (const char* stored : {"&#65;", "a &amp; &#66; &lt;c&gt;", "&eacute;t&eacute;"}) {
        SCOPED_TRACE(stored);
        Node(kName)->SetText(std::string("Customer name : <A href=\"name\" class=\"EDIT\">") + stored + "</A>");
        const std::string before = Node(kName)->Text();
        ClickParam(kName, "name");
        TPopupEdit& edit = *ctl.ParamEdit();
        ASSERT_TRUE(edit.isVisible());
        Key(&edit, Qt::Key_Return);
        EXPECT_EQ(Node(kName)->Text(), before);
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
    const std::vector<std::string> hrefs = {"w", "h", "W", "nope", "", "n", "e", "z"};
    for (const char* caption : {
             R"(Size <A href="w">1 -</A> x <A href="h">2</A> and <A href="n">a
b</A> end : <A href="e"></A>)",
             R"(<B>Brand</B> : <A href="w">x</A><BR><A href="h">y</A> z <A href="z">&amp;</A>)",
             R"(<A href="w">v</A><A href="h">u</A>)",
         }) {
        const std::vector<std::string> all = ParamNamesOf(caption, hrefs);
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
