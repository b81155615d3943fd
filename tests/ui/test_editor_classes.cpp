// The editor table: its lookups, and a program's own class (the examples' COLOR) opened by
// mouse and keys in the tree control and in a QTableView through MarkupDelegate, refused,
// undone, and seen by assistive technology like the built-in classes.
#include "ui/caption_site.h"
#include "ui/param_activation_fixture.h"

#include "corvela/delegate/markup_delegate.h"
#include "corvela/editors/editor_registry.h"
#include "corvela/editors/popup_editors.h"
#include "corvela/editors/widget_presenter.h"
#include "examples/colour_class.h"
#include "platform/graphics/graphics.h"

#include <QAccessible>
#include <QColorDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QSlider>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QUndoStack>

namespace corvela {
namespace {

using testing::kName;

// Lookups go in with mixed case and come out with the stored name: "list" gives an entry whose
// Name is "LIST". The last two rows cover a miss: an empty name, and "LISTS", which has a class
// name as its beginning but must not match it.
TEST(EditorTable, FindsEachClassByNameWhateverItsCase) {
    struct Case {
        const char* name;
        const char* found; // nullptr: none
        TParamOpens opens;
        QAccessible::Role role;
    };
    const Case cases[] = {
        {"MENU", "MENU", TParamOpens::Menu, QAccessible::ComboBox},
        {"list", "LIST", TParamOpens::List, QAccessible::ComboBox},
        {"Date", "DATE", TParamOpens::Editor, QAccessible::EditableText},
        {"SPIN", "SPIN", TParamOpens::Editor, QAccessible::SpinBox},
        {"edit", "EDIT", TParamOpens::Editor, QAccessible::EditableText},
        {"", nullptr, {}, {}},
        {"LISTS", nullptr, {}, {}},
    };
    for (const Case& c : cases) {
        const auto found = FindEditorClass(c.name);
        // A row that expects no class stops here. Its opens and role are empty placeholders, and
        // there is no entry to compare them with.
        if (!c.found) {
            EXPECT_EQ(found, nullptr) << c.name;
            continue;
        }
        // This has to be an ASSERT, since the lines below dereference the result.
        ASSERT_NE(found, nullptr) << c.name;
        EXPECT_EQ(found->Name, c.found);
        EXPECT_EQ(found->Opens, c.opens) << c.name;
        EXPECT_EQ(found->Role, c.role) << c.name;
    }
}

// The table is reached through free functions and is shared by the tests in one process, so what
// one test registers is there for the next. This test takes MOOD through its whole life: added,
// looked up, replaced, counted, removed.
TEST(EditorTable, AProgramAddsReplacesAndRemovesItsOwnClassesButNoBuiltInOne) {
    TEditorClass mine;
    mine.Name = "Mood";
    mine.Role = QAccessible::Slider;
    ASSERT_TRUE(RegisterEditorClass(mine));
    ASSERT_NE(FindEditorClass("MOOD"), nullptr);
    EXPECT_EQ(FindEditorClass("mood")->Name, "MOOD") << "stored upper-cased";
    // Taken before the replacement below. Whoever holds an entry, such as an editor still open,
    // can go on using it after the table has moved on to a newer one.
    const auto held = FindEditorClass("MOOD");

    // The name is still "Mood", so this registers a second definition under the same key. The role
    // is the one thing that differs, and it tells the old entry from the new.
    mine.Role = QAccessible::Dial;
    EXPECT_TRUE(RegisterEditorClass(mine)) << "the program's own class is replaced";
    EXPECT_EQ(FindEditorClass("MOOD")->Role, QAccessible::Dial);
    EXPECT_EQ(held->Role, QAccessible::Slider) << "an entry held stays as it was";
    const std::vector<std::shared_ptr<const TEditorClass>> all = EditorClasses();
    // Five built-in classes and MOOD make six. The test is for at least six because other tests
    // may have left a class in the table, as the COLOR fixtures below do.
    ASSERT_GE(all.size(), 6u);
    EXPECT_EQ(all[0]->Name, "MENU");
    EXPECT_EQ(all[4]->Name, "EDIT");
    // Exactly one MOOD shows that the second registration took the place of the first and did not
    // add another entry beside it.
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const auto& c) { return c->Name == "MOOD"; }), 1);

    EXPECT_TRUE(UnregisterEditorClass("mood"));
    EXPECT_EQ(FindEditorClass("MOOD"), nullptr);
    // A second removal finds nothing and says so with false.
    EXPECT_FALSE(UnregisterEditorClass("MOOD"));

    // "list" is in lower case on purpose: a built-in name is protected whatever its case.
    for (const char* builtIn : {"MENU", "list", "DATE", "SPIN", "EDIT"}) {
        TEditorClass again;
        again.Name = builtIn;
        // None of the built-in classes has the Slider role, so the role check below would reveal a
        // registration that returned false and yet changed the table.
        again.Role = QAccessible::Slider;
        EXPECT_FALSE(RegisterEditorClass(again)) << builtIn;
        EXPECT_FALSE(UnregisterEditorClass(builtIn)) << builtIn;
        EXPECT_NE(FindEditorClass(builtIn)->Role, QAccessible::Slider) << builtIn;
    }
    EXPECT_FALSE(RegisterEditorClass(TEditorClass{})) << "a class needs a name";
}

// ---- the stages against a presenter of no widgets (what another user interface implements)

struct RecordingPresenter : TParamPresenter {
    // One line for each call, in the order of the calls. The tests compare whole lists, so a
    // missing, extra or misplaced call fails as well as a wrong argument.
    std::vector<std::string> calls;
    // Puts a position into one short string: left 100, top 68, width 30 and anchor top 50 become
    // "(100,68) w30 a50".
    static std::string At(const TEditorPosition& p) {
        return "(" + std::to_string(p.Left) + "," + std::to_string(p.Top) + ") w" + std::to_string(p.Width) +
               " a" + std::to_string(p.AnchorTop);
    }
    static std::string Join(const std::vector<std::string>& items) {
        std::string out;
        for (const std::string& s : items)
            out += (out.empty() ? "" : ",") + s;
        return out;
    }
    void SetMenuItems(const std::vector<std::string>& items) override {
        calls.push_back("menu " + Join(items));
    }
    void ShowMenu(const TEditorPosition& at) override { calls.push_back("show menu " + At(at)); }
    void SetListItems(const std::string& href, const std::vector<std::string>& items) override {
        calls.push_back("list " + href + " " + Join(items));
    }
    void ShowList(int selected, const TEditorPosition& at) override {
        calls.push_back("show list " + std::to_string(selected) + " " + At(at));
    }
    // Returning true lets the activation go on to convert the value. If the conversion then fails,
    // the log shows AbandonEdit after this call and no ShowEditor.
    bool BeginEdit(const TEditorClass& c, const std::string& href) override {
        calls.push_back("begin " + c.Name + " " + href);
        return true;
    }
    void AbandonEdit(const TEditorClass& c) override { calls.push_back("abandon " + c.Name); }
    // The same value arrives in three forms, logged in this order: the converted value, the
    // decoded text and the bytes stored in the caption. For a stored A&amp;B they are A&B, A&B and
    // A&amp;B; for a spin value of 007 they are 7, 007 and 007.
    void ShowEditor(const TEditorClass& c, const TEditorPosition& at, const QVariant& value,
                    const std::string& text, const std::string& stored) override {
        calls.push_back("show " + c.Name + " " + At(at) + " " + value.toString().toStdString() + " " + text +
                        " " + stored);
    }
    void CloseAll() override { calls.push_back("close"); }
    bool AnyOpen() const override { return false; }
};

// Drives a TParamActivation with a caption held by the site and no widgets at all. The order of
// the members matters: the activation takes a reference to the site, and its factory writes to
// presenter, so both are declared before it. Were presenter declared after activation, its nullptr
// initializer would wipe out the pointer the factory had stored.
class PresenterStages : public ::testing::Test {
  public:
    void SetUp() override {
        // The handler captures this fixture, so TearDown has to take it away again before the
        // fixture is destroyed.
        SetErrorHandler([this](const std::string& m) { errors.push_back(m); });
        site.place = {100, 50, 66, 30}; // X0, Top, Bottom, W
    }
    void TearDown() override { SetErrorHandler(nullptr); }
    testing::CaptionSite site;
    RecordingPresenter* presenter = nullptr;
    // The activation owns the presenter; the raw pointer is kept so that the tests can read the
    // log. The tests use it before their first Activate, so they rely on the factory having run by
    // the time the activation is constructed.
    TParamActivation activation{site, [this](TParamActivation&) {
                                    auto p = std::make_unique<RecordingPresenter>();
                                    presenter = p.get();
                                    return p;
                                }};
    std::vector<std::string> errors;
};

// The expected places follow from the anchor set in SetUp, left 100, top 50, bottom 66, width 30.
// The menu goes to 66 + 2 = 68 and the list to 66. The editors go to 100 + 2 = 102 and 50 - 2 =
// 48. The spin editor is 30 + 16 = 46 wide, and the date editor is widened from 30 to its minimum
// of 64.
TEST_F(PresenterStages, EachClassOpensThroughThePresenterAtItsPlace) {
    struct Case {
        const char* name;
        std::string caption;
        std::vector<std::string> calls;
    };
    // In the list row the value "A" selects index 1 of "b,a", so the item is matched without
    // regard to case. The class names are mixed in case for the same reason.
    const Case cases[] = {
        {"menu below, 2 down",
         R"(<A href="p" class="MENU" props="b,a">a</A>)",
         {"menu b,a", "show menu (100,68) w30 a50"}},
        {"list below, the value selected",
         R"(<A href="p" class="list" props="b,a">A</A>)",
         {"list p b,a", "show list 1 (100,66) w30 a50"}},
        {"spin over, 2 in and up, 16 wider",
         R"(<A href="p" class="SPIN">007</A>)",
         {"begin SPIN p", "show SPIN (102,48) w46 a50 7 007 007"}},
        {"edit over, the value decoded",
         R"(<A href="p" class="EDIT">A&amp;B</A>)",
         {"begin EDIT p", "show EDIT (102,48) w30 a50 A&B A&B A&amp;B"}},
        {"date at least 64 wide",
         R"(<A href="p" class="DATE">)" + DateToStr(QDate(2001, 7, 17)) + "</A>",
         {"begin DATE p", "show DATE (102,48) w64 a50 2001-07-17 " + DateToStr(QDate(2001, 7, 17)) + " " +
                              DateToStr(QDate(2001, 7, 17))}},
        {"a value the class cannot show",
         R"(<A href="p" class="SPIN">many</A>)",
         {"begin SPIN p", "abandon SPIN"}},
        {"no class: nothing", R"(<A href="p">a</A>)", {}},
    };
    for (const Case& c : cases) {
        // One presenter serves all the rows, so its log is emptied before each.
        presenter->calls.clear();
        site.caption = c.caption;
        activation.Activate("p", 1);
        EXPECT_EQ(presenter->calls, c.calls) << c.name;
    }
    // Checked after the loop: the spin row with "many" reports the one error, and the other rows,
    // the one without a class included, report none.
    EXPECT_EQ(errors, (std::vector<std::string>{"'many' is not a valid integer value"}));
}

// Plays the part of the presenter handing values back. A value comes in as plain text and is
// encoded when it is written, so "<x>" is stored as &lt;x&gt;, while the props attribute keeps its
// own bytes throughout.
TEST_F(PresenterStages, WhatThePresenterHandsBackIsCommittedAskedAndRecorded) {
    site.caption = R"(<A href="p" class="MENU" props="a,R&amp;D">a</A>)";
    activation.Activate("p", 1);
    EXPECT_EQ(presenter->calls.front(), "menu a,R&D") << "the items decoded";
    // The menu's accelerator marks go; the value is encoded as it is written.
    activation.MenuItemChosen("R&D");
    EXPECT_EQ(site.caption, R"(<A href="p" class="MENU" props="a,R&amp;D">RD</A>)");
    // With the site refusing, Commit returns false and the caption stays as it was. The same
    // commit is then repeated with permission, to show that a refusal does not block a later try.
    site.allow = false;
    EXPECT_FALSE(activation.Commit("p", "<x>"));
    EXPECT_EQ(site.caption, R"(<A href="p" class="MENU" props="a,R&amp;D">RD</A>)");
    site.allow = true;
    EXPECT_TRUE(activation.Commit("p", "<x>"));
    EXPECT_EQ(site.caption, R"(<A href="p" class="MENU" props="a,R&amp;D">&lt;x&gt;</A>)");
    // Three commits give five events: the refused one has its "changing" but no "changed". The old
    // and new values are logged in their encoded form.
    EXPECT_EQ(site.events,
              (std::vector<std::string>{"changing p a->RD", "changed p a->RD", "changing p RD->&lt;x&gt;",
                                        "changing p RD->&lt;x&gt;", "changed p RD->&lt;x&gt;"}));
}

// A click on the picture of a param (whose hit reports no rectangle) opens its editor at
// the anchor, not at the top of the view.
using PictureParam = testing::ParamTest;
TEST_F(PictureParam, AClickOnItsPictureOpensTheEditorAtTheParam) {
    TImageList images(12, 12);
    TBitmap picture;
    picture.SetSize(12, 12);
    picture.Image().fill(Qt::red);
    images.Add(picture);
    // The control is given the address of a local list, so the last line of the test sets it back
    // to null before the list goes out of scope.
    ctl.SetHTMLImages(&images);
    Node(kName)->SetText(R"(Customer name : <A href="p" class="EDIT"><IMG src="idx:0">x</A>)");
    const TRect row = Node(kName)->DisplayRect(false);
    const int y = (row.Top + row.Bottom) / 2;
    int onPicture = -1;
    // Walks along the middle of the row to the first point where the param is hit but the
    // rectangle is left empty. That tells the picture from the letter after it. Both outputs are
    // declared inside the loop, so nothing is carried over from the point before.
    for (int x = row.Left; x < row.Right && onPicture < 0; ++x) {
        std::string href;
        TRect r;
        if (ctl.GetParamAt(x, y, href, &r) == Node(kName) && href == "p" && r == TRect{}) onPicture = x;
    }
    ASSERT_GE(onPicture, 0) << "a point on the picture";
    Click(QPoint(onPicture, y));
    TPopupEdit& edit = *ctl.ParamEdit();
    ASSERT_TRUE(edit.isVisible());
    // The editor's top is taken through global coordinates into those of the viewport, which the
    // row's rectangle uses. The lower bound leaves a little room because an edit box opens 2
    // pixels above its anchor.
    const int top = ctl.viewport()->mapFromGlobal(edit.mapToGlobal(QPoint(0, 0))).y();
    EXPECT_GE(top, row.Top - 4);
    EXPECT_LE(top, row.Bottom);
    Key(&edit, Qt::Key_Escape);
    ctl.SetHTMLImages(nullptr);
}

// ---- COLOR in the tree control

class ColourTree : public testing::ParamTest {
  public:
    // The class is registered before the caption that names it is set. It is not removed
    // afterwards, so the registration also has to succeed when an earlier test has already put
    // COLOR in the table.
    void SetUp() override {
        ASSERT_TRUE(colour_example::RegisterColourClass());
        ParamTest::SetUp();
        Node(kName)->SetText(R"(Customer name : <A href="body" class="color">#3060C0</A>)");
        // Logs the question before answering it, so a refused change leaves its trace too. The
        // answer can turn allow from true to false but not back, which keeps a refusal made
        // earlier.
        ctl.OnParamChanging = [this](TComponent*, TTreeNode*, const std::string& href, const std::string& o,
                                     const std::string& n, bool& allow) {
            events.push_back("changing " + href + " " + o + "->" + n);
            allow = allow && !refuse;
        };
    }
    // Gives null when the presenter has no such editor for COLOR, so tests check the result before
    // they use it.
    TPopupClassEditor* Editor() {
        return dynamic_cast<TPopupClassEditor*>(WidgetPresenterOf(ctl.Activation())->EditorOf("COLOR"));
    }
    // Needs an editor that exists and whose content is a ColourPicker: neither the pointer nor the
    // static_cast is checked here.
    QLineEdit* NameEdit() {
        return static_cast<colour_example::ColourPicker*>(Editor()->Content())->NameEdit();
    }
    // Replaces what the picker shows by text, as the user types it.
    void Type(const QString& text) {
        // With everything selected, the first key replaces the old text; otherwise the new colour
        // would be added to it.
        NameEdit()->selectAll();
        QTest::keyClicks(NameEdit(), text);
    }
    // Read by the handler at each change, so a test can switch it while the picker is open.
    bool refuse = false;
};

TEST_F(ColourTree, AClickOpensThePickerOverTheParamAndEnterWritesTheColour) {
    const testing::Anchor a = Find(kName, "body");
    ASSERT_GE(a.left, 0);
    Click(a.Centre());
    ASSERT_NE(Editor(), nullptr);
    ASSERT_TRUE(Editor()->isVisible());
    EXPECT_EQ(Editor()->parentWidget(), ctl.viewport()) << "a child of the viewport, as the edit box";
    EXPECT_EQ(NameEdit()->accessibleName(), "Customer name") << "the widget with the keys is named";
    EXPECT_TRUE(NameEdit()->hasFocus());
    // The picker shows the colour in lower case though the caption has #3060C0. The tests below
    // depend on this difference to tell the shown text from the stored bytes.
    EXPECT_EQ(NameEdit()->text(), "#3060c0");
    // Over the param, 2 pixels in and up, as the edit box.
    EXPECT_EQ(Editor()->mapToGlobal(QPoint(0, 0)).y(), Global(0, a.hit.Top).y() - 2);

    Type("#ff0000");
    Key(NameEdit(), Qt::Key_Return);
    EXPECT_FALSE(Editor()->isVisible());
    EXPECT_EQ(Param(kName, "body"), "#ff0000");
    // Guards the call of front() below, and asks for both the question and the report of the
    // change.
    ASSERT_GE(events.size(), 2u);
    // The old value is given as the caption had it, in capitals, not as the picker showed it.
    EXPECT_EQ(events.front(), "changing body #3060C0->#ff0000");
    EXPECT_NE(std::find(events.begin(), events.end(), "changed 8 body #3060C0->#ff0000"), events.end());

    ctl.UndoStack()->undo();
    EXPECT_EQ(Param(kName, "body"), "#3060C0") << "undo writes the old bytes back";
    ctl.UndoStack()->redo();
    EXPECT_EQ(Param(kName, "body"), "#ff0000");
}

TEST_F(ColourTree, EachKeyThatOpensAParamOpensThePicker) {
    const std::pair<const char*, QKeyCombination> keys[] = {
        {"Enter", QKeyCombination(Qt::Key_Return)},
        {"Space", QKeyCombination(Qt::Key_Space)},
        {"F2", QKeyCombination(Qt::Key_F2)},
        {"Alt+Down", QKeyCombination(Qt::AltModifier, Qt::Key_Down)},
    };
    for (const auto& [name, key] : keys) {
        // Each pass starts from the tree with the param focused, because the key is sent to the
        // tree itself. The Escape at the end of a pass closes the picker, so the next key has to
        // open it anew.
        ctl.setFocus();
        ASSERT_TRUE(ctl.FocusParam(Node(kName), 0)) << name;
        QTest::keyClick(&ctl, key.key(), key.keyboardModifiers());
        ASSERT_NE(Editor(), nullptr) << name;
        EXPECT_TRUE(Editor()->isVisible()) << name;
        Key(NameEdit(), Qt::Key_Escape);
        EXPECT_FALSE(Editor()->isVisible()) << name;
        EXPECT_TRUE(ctl.hasFocus()) << name << ": the keys come back";
    }
    EXPECT_EQ(Param(kName, "body"), "#3060C0");
    // Escape does not even ask for a change, so the handler has logged nothing after four rounds.
    EXPECT_TRUE(events.empty());
}

TEST_F(ColourTree, ARefusedColourKeepsThePickerOpenAndTheCaption) {
    ClickParam(kName, "body");
    ASSERT_TRUE(Editor()->isVisible());
    // Set after the picker has opened, so that the refusal meets the commit and not the opening.
    refuse = true;
    Type("#00ff00");
    Key(NameEdit(), Qt::Key_Return);
    EXPECT_TRUE(Editor()->isVisible()) << "open with the user's input, to correct it";
    EXPECT_EQ(NameEdit()->text(), "#00ff00");
    EXPECT_EQ(Param(kName, "body"), "#3060C0");
    // A refused change must leave no step to undo.
    EXPECT_FALSE(ctl.UndoStack()->canUndo());
    refuse = false;
    // Enter is pressed again without retyping: the text kept from the refused try is what gets
    // written.
    Key(NameEdit(), Qt::Key_Return);
    EXPECT_FALSE(Editor()->isVisible());
    EXPECT_EQ(Param(kName, "body"), "#00ff00");
}

TEST_F(ColourTree, LeftAloneOrCancelledThePickerWritesNothingNew) {
    // The whole caption is compared, not just the colour. Writing back the shown #3060c0 would
    // change the case of a letter, so an untouched Enter that wrote anything would be noticed.
    const std::string caption = Node(kName)->Text();
    struct Case {
        const char* name;
        std::function<void(ColourTree&)> end;
    };
    const Case cases[] = {
        {"Enter untouched", [](ColourTree& t) { t.Key(t.NameEdit(), Qt::Key_Return); }},
        {"Escape after typing",
         [](ColourTree& t) {
             t.Type("#123456");
             t.Key(t.NameEdit(), Qt::Key_Escape);
         }},
    };
    for (const Case& c : cases) {
        ClickParam(kName, "body");
        ASSERT_TRUE(Editor()->isVisible()) << c.name;
        c.end(*this);
        EXPECT_FALSE(Editor()->isVisible()) << c.name;
        EXPECT_EQ(Node(kName)->Text(), caption) << c.name << ": the value's own bytes stay";
    }
    EXPECT_FALSE(ctl.UndoStack()->canUndo());
}

// Leaving the picker by a click counts as accepting it, unlike Escape, which throws the typed text
// away.
TEST_F(ColourTree, AClickElsewhereCommitsTheColourTyped) {
    ClickParam(kName, "body");
    Type("#101010");
    ClickOutside();
    EXPECT_FALSE(Editor()->isVisible());
    EXPECT_EQ(Param(kName, "body"), "#101010");
}

TEST_F(ColourTree, AValueThatIsNoColourIsReportedAndOpensNothing) {
    Node(kName)->SetText(R"(Customer name : <A href="body" class="COLOR">sky</A>)");
    ClickParam(kName, "body");
    EXPECT_EQ(errors, (std::vector<std::string>{"'sky' is not a colour"}));
    // Either outcome will do: no editor, or one that exists but stays hidden.
    EXPECT_TRUE(Editor() == nullptr || !Editor()->isVisible());
    EXPECT_FALSE(ctl.Activation().AnyOpen());
}

TEST_F(ColourTree, TheParamHasItsClasssRoleForAssistiveTechnology) {
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(&ctl);
    QAccessibleInterface* item = nullptr;
    for (int i = 0; i < tree->childCount() && !item; ++i)
        if (tree->child(i)->text(QAccessible::Name).startsWith("Customer name")) item = tree->child(i);
    ASSERT_NE(item, nullptr);
    // The param is the item's one accessible child; the text around it adds none.
    ASSERT_EQ(item->childCount(), 1);
    QAccessibleInterface* param = item->child(0);
    // The role comes from the class entry, found although the caption writes the class as "color".
    // The value below keeps the capitals of the caption, as it is read without opening the picker.
    EXPECT_EQ(param->role(), QAccessible::EditableText);
    EXPECT_EQ(param->text(QAccessible::Name), "Customer name");
    EXPECT_EQ(param->text(QAccessible::Value), "#3060C0");
    ASSERT_NE(param->textInterface(), nullptr);
    EXPECT_TRUE(param->state().editable);
    // Its press action opens the picker, as a click does.
    ctl.SetSelected(Node(kName));
    param->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_NE(Editor(), nullptr);
    EXPECT_TRUE(Editor()->isVisible());
    Key(NameEdit(), Qt::Key_Escape);
}

TEST_F(ColourTree, TheColourDialogOfThePickerKeepsTheEditGoing) {
    ClickParam(kName, "body");
    ASSERT_TRUE(Editor()->isVisible());
    // Stays false unless the timer's function gets as far as looking at the picker, so a dialog
    // that did not appear fails the check below.
    bool openMeanwhile = false;
    // Queued before the click because it has to run from the event loop while the dialog is up.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        // Inside a lambda an ASSERT leaves the lambda and not the test, so the test goes on with
        // its own checks after a failure here.
        ASSERT_NE(dialog, nullptr);
        // The user looks at the dialog: it has the activation, the view's window lost it.
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
        // Lets the events of the lost activation be handled first; looking at the picker before
        // that would prove nothing.
        QApplication::processEvents();
        openMeanwhile = Editor()->isVisible();
        dialog->setCurrentColor(QColor(0xab, 0xcd, 0xef));
        dialog->accept();
    });
    auto* picker = static_cast<colour_example::ColourPicker*>(Editor()->Content());
    QTest::mouseClick(picker->DialogButton(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(openMeanwhile) << "a dialog of the picker's own is no click elsewhere";
    ASSERT_TRUE(Editor()->isVisible());
    EXPECT_TRUE(events.empty()) << "nothing committed while the dialog was open";
    EXPECT_EQ(NameEdit()->text(), "#abcdef");
    Key(NameEdit(), Qt::Key_Return);
    EXPECT_EQ(Param(kName, "body"), "#abcdef");
}

// A class without functions of its own to put the value in and read it: the widget's USER
// property carries it (a slider's value), and the number is written back as it reads.
TEST(ClassEditor, TheWidgetsUserPropertyCarriesTheValue) {
    TEditorClass percent;
    percent.Name = "PERCENT";
    // The conversion is decimal, so "015" becomes 15 and its leading zero is lost. The test uses
    // this to see whether the stored text was rewritten.
    percent.ToEditor = [](const std::string& text) { return QVariant(std::stoi(text)); };
    percent.CreateEditor = [](QWidget* parent) -> QWidget* {
        auto* slider = new QSlider(Qt::Horizontal, parent);
        slider->setRange(0, 100);
        return slider;
    };
    ASSERT_TRUE(RegisterEditorClass(percent));
    QWidget host;
    host.resize(300, 100);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    testing::CaptionSite site;
    // The place is in global coordinates: the left and top of a point 10 pixels into the host, a
    // bottom 20 pixels lower and a width of 80.
    site.place = {host.mapToGlobal(QPoint(10, 10)).x(), host.mapToGlobal(QPoint(10, 10)).y(),
                  host.mapToGlobal(QPoint(10, 30)).y(), 80};
    TParamActivation activation(
        site, [&](TParamActivation& a) { return std::make_unique<TWidgetPresenter>(a, &host); });
    // Asked for before the first activation and used for both openings, so the test relies on one
    // editor and one slider being reused.
    auto* editor = dynamic_cast<TPopupClassEditor*>(WidgetPresenterOf(activation)->EditorOf("PERCENT"));
    ASSERT_NE(editor, nullptr);
    auto* slider = static_cast<QSlider*>(editor->Content());

    site.caption = R"(Off <A href="off" class="percent">015</A> %)";
    activation.Activate("off", 1);
    ASSERT_TRUE(editor->isVisible());
    EXPECT_EQ(slider->value(), 15);
    QTest::keyClick(slider, Qt::Key_Return);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(site.caption, R"(Off <A href="off" class="percent">015</A> %)") << "untouched: its own bytes";

    activation.Activate("off", 1);
    // One step to the right takes the slider from 15 to 16. The new number is written as "16",
    // without the zero of the old text, and the words around the param stay.
    QTest::keyClick(slider, Qt::Key_Right);
    QTest::keyClick(slider, Qt::Key_Return);
    EXPECT_EQ(site.caption, R"(Off <A href="off" class="percent">16</A> %)");
    // Takes the class out of the shared table, so that later tests do not find it.
    EXPECT_TRUE(UnregisterEditorClass("PERCENT"));
}

// ---- COLOR in a QTableView through MarkupDelegate

class ColourTable : public ::testing::Test {
  public:
    // Builds a table of two rows, each with one COLOR param, and connects the delegate to the undo
    // stack and to the two signals before the view is shown. The waits at the end matter: the
    // tests send keys and expect focus, which needs an active window.
    void SetUp() override {
        ASSERT_TRUE(colour_example::RegisterColourClass());
        model.appendRow(new QStandardItem(R"(Frame in <A href="frame" class="COLOR">#208040</A>)"));
        model.appendRow(new QStandardItem(R"(Trim in <A href="trim" class="COLOR">#E0C020</A>)"));
        view.setModel(&model);
        view.horizontalHeader()->setStretchLastSection(true);
        delegate = new MarkupDelegate(&view);
        delegate->setUndoStack(&undo);
        view.setItemDelegate(delegate);
        view.resize(360, 200);
        // Only a refusal is acted on here; changes that went through are recorded by the next
        // connection, so a refused one leaves changes empty.
        QObject::connect(delegate, &MarkupDelegate::paramChanging,
                         [this](const QModelIndex&, const QString&, const QString&, TParamRequest* r) {
                             if (refuse) r->refuse();
                         });
        QObject::connect(delegate, &MarkupDelegate::paramChanged,
                         [this](const QModelIndex&, const QString& href, const QString& o, const QString& n) {
                             changes.push_back((href + " " + o + "->" + n).toStdString());
                         });
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
        QApplication::processEvents(); // painted: the delegate watches the view's keys from then on
    }
    QString Caption(int row) { return model.item(row)->text(); }
    // The editors have no meta-object of their own: found by their C++ type.
    TPopupClassEditor* Editor() {
        // Looks through all widgets below the view and returns the first editor of this type, or
        // null while there is none.
        for (QWidget* w : view.findChildren<QWidget*>())
            if (auto* e = dynamic_cast<TPopupClassEditor*>(w)) return e;
        return nullptr;
    }
    QLineEdit* NameEdit() {
        return static_cast<colour_example::ColourPicker*>(Editor()->Content())->NameEdit();
    }
    // Finds the param by asking the delegate at each point along the middle of the cell, then
    // clicks 3 pixels further in, away from its edge. When no point matches, FAIL ends this helper
    // but not the test that called it.
    void ClickParam(int row, const QString& href) {
        const QRect cell = view.visualRect(model.index(row, 0));
        for (int x = cell.left(); x <= cell.right(); ++x) {
            QModelIndex at;
            if (delegate->paramAt(&view, QPoint(x, cell.center().y()), &at) == href) {
                QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(x + 3, cell.center().y()));
                return;
            }
        }
        FAIL() << href.toStdString();
    }
    void Type(const QString& text) {
        NameEdit()->selectAll();
        QTest::keyClicks(NameEdit(), text);
    }

    QStandardItemModel model;
    QTableView view;
    MarkupDelegate* delegate = nullptr;
    QUndoStack undo;
    bool refuse = false;
    std::vector<std::string> changes;
};

TEST_F(ColourTable, AClickOpensThePickerAndEnterWritesTheColourIntoTheModel) {
    ClickParam(0, "frame");
    ASSERT_NE(Editor(), nullptr);
    ASSERT_TRUE(Editor()->isVisible());
    EXPECT_EQ(Editor()->parentWidget(), view.viewport());
    EXPECT_EQ(NameEdit()->text(), "#208040");
    Type("#0000ff");
    QTest::keyClick(NameEdit(), Qt::Key_Return);
    EXPECT_FALSE(Editor()->isVisible());
    // The text before the colour and the tag's attributes come back unchanged; the value alone is
    // replaced.
    EXPECT_EQ(Caption(0), R"(Frame in <A href="frame" class="COLOR">#0000ff</A>)");
    EXPECT_EQ(changes, (std::vector<std::string>{"frame #208040->#0000ff"}));
    undo.undo();
    EXPECT_EQ(Caption(0), R"(Frame in <A href="frame" class="COLOR">#208040</A>)");
}

TEST_F(ColourTable, TheKeysOpenIt_ARefusalKeepsItOpen) {
    view.setFocus();
    // Making the cell current is enough for F2 to open its param; the test does not focus the
    // param itself.
    view.setCurrentIndex(model.index(1, 0));
    QTest::keyClick(&view, Qt::Key_F2);
    ASSERT_NE(Editor(), nullptr);
    ASSERT_TRUE(Editor()->isVisible());
    EXPECT_EQ(NameEdit()->text(), "#e0c020");
    refuse = true;
    Type("#ffffff");
    QTest::keyClick(NameEdit(), Qt::Key_Return);
    EXPECT_TRUE(Editor()->isVisible());
    EXPECT_EQ(Caption(1), R"(Trim in <A href="trim" class="COLOR">#E0C020</A>)");
    // Nothing reaches the undo stack or the model while the change is refused, and the Escape that
    // follows adds nothing either.
    EXPECT_EQ(undo.count(), 0);
    QTest::keyClick(NameEdit(), Qt::Key_Escape);
    EXPECT_FALSE(Editor()->isVisible());
    EXPECT_TRUE(changes.empty());

    refuse = false;
    // The picker opens a second time, now by Alt+Down, after a refusal and an Escape. This shows
    // that neither leaves the delegate unable to open it again.
    QTest::keyClick(&view, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(Editor()->isVisible());
    Type("#ffffff");
    QTest::keyClick(NameEdit(), Qt::Key_Return);
    EXPECT_EQ(Caption(1), R"(Trim in <A href="trim" class="COLOR">#ffffff</A>)");
    // Two tries, one accepted, so one step on the stack.
    EXPECT_EQ(undo.count(), 1);
}

TEST_F(ColourTable, TheCellsParamHasTheClasssRole) {
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&view);
    ASSERT_TRUE(table && table->tableInterface());
    QAccessibleInterface* cell = table->tableInterface()->cellAt(0, 0);
    ASSERT_TRUE(cell);
    ASSERT_EQ(cell->childCount(), 1);
    QAccessibleInterface* param = cell->child(0);
    EXPECT_EQ(param->role(), QAccessible::EditableText);
    // The param is named by the text in front of it in the cell, without the space before the tag.
    EXPECT_EQ(param->text(QAccessible::Name), "Frame in");
    EXPECT_EQ(param->text(QAccessible::Value), "#208040");
}

} // namespace
} // namespace corvela
