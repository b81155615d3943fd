// Every param from the keyboard, on the real demo form: Tab through the params and out,
// activation keys doing what a click does, the focus coming back from every editor, the
// tree's own keys, and the focus frame. Keys only, except where a click is the yardstick.
#include "corvela/control/corvela.h"
#include "corvela/control/corvela_accessible.h"
#include "corvela/editors/popup_editors.h"
#include "corvela/markup/markup_layout.h"
#include "demo/Utarnwick.h"
#include "platform/forms/application.h"
#include "platform/graphics/colors.h"
#include "platform/text/strings.h"

#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace corvela {
namespace {

using Strings = std::vector<std::string>;

// Demo node indices.
constexpr int kCase = 1, kBrand = 4, kOs = 6, kDate = 9, kUsers = 10;

class KeyboardDemo : public ::testing::Test {
  public:
    // Leaves the focus on the first param, "1 case", in an active window. The tests count their
    // Tab presses from there.
    void SetUp() override {
        // Collects messages in the fixture, so a test can assert that none came. The handler
        // refers to this object and is removed in TearDown.
        SetErrorHandler([this](const std::string& m) { errors.push_back(m); });
        // A chosen value is logged as "select 4 mm=Dell" and a finished change as "changed 4 mm
        // IBM->Dell". One list for both kinds keeps their order visible.
        ctl.OnParamSelect = [this](TComponent*, TTreeNode* n, const std::string& href, const std::string& v) {
            events.push_back("select " + std::to_string(n->AbsoluteIndex()) + " " + href + "=" + v);
        };
        ctl.OnParamChanged = [this](TComponent*, TTreeNode* n, const std::string& href, const std::string& o,
                                    const std::string& v) {
            events.push_back("changed " + std::to_string(n->AbsoluteIndex()) + " " + href + " " + o + "->" +
                             v);
        };
        // The stored date as the user's short date format writes it.
        ctl.SetParam(Node(kDate), "date", DateToStr(QDate(2001, 7, 17)));
        form.show();
        // Showing and activating a window complete later, through the event loop. Without both
        // waits the first keys could arrive before the form has the focus.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        // Into the tree with Tab from the last widget of the form.
        form.Edit1->setFocus();
        // Edit1 is the last stop in the tab order, so Tab wraps round to the tree and enters it at
        // its first param.
        Key(Qt::Key_Tab);
        ASSERT_TRUE(ctl.hasFocus());
    }
    // Drops the handler that refers to this fixture, then lets pending events run while the form
    // still exists.
    void TearDown() override {
        SetErrorHandler(nullptr);
        QApplication::processEvents();
    }

    TTreeNode* Node(int i) { return ctl.Items().Item(i); }
    // "node href" of the focused param.
    std::string Focused() {
        TTreeNode* n = ctl.Selected();
        return (n ? std::to_string(n->AbsoluteIndex()) : "none") + " " + ctl.FocusedHref();
    }
    // The editor that is up, if any.
    QWidget* OpenEditor() {
        for (QWidget* w : std::initializer_list<QWidget*>{ctl.ParamListBox(), ctl.ParamDatePicker(),
                                                          ctl.ParamSpinEdit(), ctl.ParamEdit()})
            if (w->isVisible()) return w;
        return nullptr;
    }
    // A key as the user presses it: into the editor once it is up, else where the focus is.
    void Key(Qt::Key k, Qt::KeyboardModifiers m = {}) {
        QWidget* target = OpenEditor();
        if (target)
            EXPECT_TRUE(QTest::qWaitForWindowActive(target));
        else
            target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, k, m);
    }
    // The focus is back in the control once its window is active again. (A window counts as
    // active already while a popup of its own has the focus: wait for the activation itself.)
    bool ControlHasFocus() {
        return QTest::qWaitFor([&] { return QApplication::activeWindow() == &form && ctl.hasFocus(); });
    }
    // Screen rectangle of the anchor that a click at its middle would report.
    QPoint ParamMiddle(int node, int anchor = 0) {
        const TRect f = ctl.CaptionLayout(Node(node))->Anchors().at(static_cast<std::size_t>(anchor)).Frames.at(0);
        return {(f.Left + f.Right) / 2, (f.Top + f.Bottom) / 2};
    }
    void ClickParam(int node) { QTest::mouseClick(ctl.viewport(), Qt::LeftButton, {}, ParamMiddle(node)); }

    TForm1 form;
    // Bound to a member of form, so form has to be declared before it: members are initialised in
    // the order of their declaration.
    TCorvela& ctl = *form.Corvela1;
    Strings events, errors;
};

// Nodes 0, 5 and 7 are missing because they carry no param, so Tab passes over them.
const Strings kDemoOrder = {"1 case", "2 cpu", "3 keyb", "4 mm", "6 os", "8 name", "9 date", "10 drivers"};

// ---------------------------------------------------------------------------------------
// Tab order
// ---------------------------------------------------------------------------------------

TEST_F(KeyboardDemo, TabVisitsEveryParamInReadingOrderThenLeavesForTheButtonsAndComesBack) {
    // The param focused by SetUp is the first entry, so seven more Tabs fill the list of eight.
    // The next Tab has to leave the tree.
    Strings seen{Focused()};
    for (int i = 1; i < 8; ++i) {
        Key(Qt::Key_Tab);
        seen.push_back(Focused());
    }
    EXPECT_EQ(seen, kDemoOrder);
    Key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form.Button1) << "past the last param the focus goes on";

    // Shift+Tab may arrive as Backtab or as Tab with Shift. This press uses the first form and the
    // loop below the second, so both are covered. Coming back lands on the last param, which makes
    // the list the exact reverse.
    Key(Qt::Key_Backtab);
    ASSERT_TRUE(ctl.hasFocus()) << "Shift+Tab from the button comes back";
    Strings back{Focused()};
    for (int i = 1; i < 8; ++i) {
        Key(Qt::Key_Tab, Qt::ShiftModifier);
        back.push_back(Focused());
    }
    EXPECT_EQ(back, Strings(kDemoOrder.rbegin(), kDemoOrder.rend()));
    Key(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_FALSE(ctl.hasFocus()) << "before the first param the focus leaves too";
    EXPECT_TRUE(errors.empty());
}

// Collapsing node 0 hides nodes 1 to 4, so the walk must start at "6 os". The added node holds two
// anchors, which are visited one after the other before the walk goes on.
TEST_F(KeyboardDemo, TabSkipsCollapsedNodesAndWalksSeveralParamsOfOneCaption) {
    TTreeNode* two = ctl.Items().AddChild(Node(7), "From <A href=\"a\">May</A> to <A href=\"b\">June</A>");
    Node(0)->Collapse(false);
    form.Edit1->setFocus();
    // Edit1 was focused first so that this Tab enters the tree anew instead of continuing from a
    // param that is now hidden.
    Key(Qt::Key_Tab);
    Strings seen{Focused()};
    for (int i = 0; i < 5; ++i) {
        Key(Qt::Key_Tab);
        seen.push_back(Focused());
    }
    // The index is asked from the new node, so the expected strings do not depend on where it was
    // inserted.
    const std::string t = std::to_string(two->AbsoluteIndex());
    EXPECT_EQ(seen, (Strings{"6 os", "8 name", "9 date", "10 drivers", t + " a", t + " b"}));
}

// Clicks the second anchor of a caption, index 1. Stepping back must then reach the first one,
// "a", in the same node, which shows that click and keyboard share one focus position.
TEST_F(KeyboardDemo, AClickOnAParamFocusesIt) {
    TTreeNode* two = ctl.Items().AddChild(Node(7), "From <A href=\"a\">May</A> to <A href=\"b\">June</A>");
    QTest::mouseClick(ctl.viewport(), Qt::LeftButton, {}, ParamMiddle(two->AbsoluteIndex(), 1));
    EXPECT_EQ(ctl.Selected(), two);
    EXPECT_EQ(ctl.FocusedAnchor(), 1);
    Key(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(ctl.FocusedHref(), "a") << "Tab goes on from the clicked param";
}

// ---------------------------------------------------------------------------------------
// Activation
// ---------------------------------------------------------------------------------------

TEST_F(KeyboardDemo, EnterOnTheBrandOpensTheListWhereAClickDoesAndUpEnterCommitsDell) {
    // The yardstick: the click.
    ClickParam(kBrand);
    // The same list widget serves both openings, so the reference taken here is still good after
    // the list has been closed and opened again.
    TPopupListBox& list = *ctl.ParamListBox();
    ASSERT_TRUE(list.isVisible());
    const QRect byClick = list.geometry();
    Key(Qt::Key_Up); // IBM is current, the last of the three
    Key(Qt::Key_Return);
    // Kept as a copy, because events is cleared before the keyboard run.
    const Strings clickEvents = events;
    // Puts the value back so that both runs start from IBM. The log is cleared afterwards, so
    // nothing from this write can count towards the keyboard run.
    ctl.SetParam(Node(kBrand), "mm", "IBM");
    events.clear();

    ASSERT_TRUE(ctl.FocusParam(Node(kBrand), 0));
    Key(Qt::Key_Return);
    ASSERT_TRUE(list.isVisible());
    EXPECT_EQ(list.geometry(), byClick);
    // The current value must be preselected, or Up would not lead from IBM to Dell.
    EXPECT_EQ(list.ItemText(list.ItemIndex()), "IBM");
    EXPECT_EQ(list.accessibleName(), "Brand");
    Key(Qt::Key_Up);
    Key(Qt::Key_Return);
    EXPECT_EQ(ctl.GetParam(Node(kBrand), "mm"), "Dell");
    EXPECT_EQ(events, clickEvents);
    // The choice is reported before the change. Comparing with the click's log alone would also
    // pass if both were empty, hence the literal strings.
    EXPECT_EQ(events, (Strings{"select 4 mm=Dell", "changed 4 mm IBM->Dell"}));
    EXPECT_TRUE(ControlHasFocus());
    EXPECT_EQ(Focused(), "4 mm");
}

// Return and the keypad's Enter are two different keys in Qt, so both are listed. Each key must
// open the editor exactly where the click did.
TEST_F(KeyboardDemo, EveryActivationKeyOpensTheDateEditorAtTheParam) {
    ClickParam(kDate);
    TPopupDatePicker& date = *ctl.ParamDatePicker();
    ASSERT_TRUE(date.isVisible());
    const QRect byClick = date.geometry();
    // Closes the editor that the click opened, so the first key of the loop goes to the control
    // and not into the editor.
    Key(Qt::Key_Escape);

    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {{Qt::Key_Return, {}},
                                                              {Qt::Key_Enter, Qt::KeypadModifier},
                                                              {Qt::Key_Space, {}},
                                                              {Qt::Key_F2, {}},
                                                              {Qt::Key_Down, Qt::AltModifier}};
    for (const auto& [key, mods] : keys) {
        ASSERT_TRUE(ctl.FocusParam(Node(kDate), 0));
        Key(key, mods);
        EXPECT_TRUE(date.isVisible()) << QTest::toString(key);
        EXPECT_EQ(date.geometry(), byClick) << QTest::toString(key);
        // The date is read from the caption, where SetUp wrote it in the user's short date format.
        EXPECT_EQ(date.date(), QDate(2001, 7, 17));
        Key(Qt::Key_Escape);
    }
    // One opening by click and five by key, each cancelled, must not report a choice or a change.
    EXPECT_TRUE(events.empty());
}

// The value flips in place without an editor, so the second Space goes to the control again. Only
// "changed" is logged, as nothing was chosen from a list.
TEST_F(KeyboardDemo, SpaceOnYesTogglesIt) {
    ASSERT_TRUE(ctl.FocusParam(Node(kOs), 0));
    Key(Qt::Key_Space);
    EXPECT_EQ(ctl.GetParam(Node(kOs), "os"), "No");
    Key(Qt::Key_Space);
    EXPECT_EQ(ctl.GetParam(Node(kOs), "os"), "Yes");
    EXPECT_EQ(events, (Strings{"changed 6 os Yes->No", "changed 6 os No->Yes"}));
}

// Covers the list, date, spin and edit editors in one loop and the value menu apart from them.
// Cancelling must restore the caption, the focus and the focused param.
TEST_F(KeyboardDemo, EscapeInEachEditorGivesTheFocusBackWithTheSameParamFocused) {
    // The form has no other param used here for the plain text editor, so a node with class "EDIT"
    // is added.
    TTreeNode* note = ctl.Items().AddChild(Node(7), "Note : <A href=\"note\" class=\"EDIT\">none</A>");
    struct Case {
        const char* name;
        TTreeNode* node;
        std::function<bool()> open; // is the editor up?
    };
    const Case cases[] = {
        {"list", Node(kBrand), [&] { return ctl.ParamListBox()->isVisible(); }},
        {"date", Node(kDate), [&] { return ctl.ParamDatePicker()->isVisible(); }},
        {"spin", Node(kUsers), [&] { return ctl.ParamSpinEdit()->isVisible(); }},
        {"edit", note, [&] { return ctl.ParamEdit()->isVisible(); }},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(ctl.FocusParam(c.node, 0)) << c.name;
        const std::string caption = c.node->Text(), before = Focused();
        Key(Qt::Key_Return);
        ASSERT_TRUE(c.open()) << c.name;
        // Types into the editor first, so that Escape has something to throw away.
        Key(Qt::Key_A);
        Key(Qt::Key_Escape);
        EXPECT_FALSE(c.open()) << c.name;
        EXPECT_TRUE(ControlHasFocus()) << c.name;
        EXPECT_EQ(Focused(), before) << c.name;
        EXPECT_EQ(c.node->Text(), caption) << c.name;
    }

    // The value menu runs its own loop: Escape closes it from inside.
    ASSERT_TRUE(ctl.FocusParam(Node(kCase), 0));
    bool menuOpened = false;
    // Scheduled before Return is sent, because that call does not come back until the menu closes.
    // The timer fires inside the menu's own loop.
    QTimer::singleShot(0, &ctl, [&] {
        menuOpened = ctl.ParamMenu()->isVisible();
        EXPECT_EQ(ctl.ParamMenu()->accessibleName(), "Case");
        QTest::keyClick(ctl.ParamMenu(), Qt::Key_Escape);
    });
    Key(Qt::Key_Return);
    // Without this flag the test would also pass if the menu never came up and the timer found
    // nothing open.
    EXPECT_TRUE(menuOpened);
    EXPECT_TRUE(ControlHasFocus());
    EXPECT_EQ(Focused(), "1 case");
    Key(Qt::Key_Tab);
    EXPECT_EQ(Focused(), "2 cpu") << "Tab goes on from there";
    EXPECT_TRUE(events.empty());
}

// The menu opens with nothing highlighted: the first Down reaches "Desktop", the second "Midi
// tower", and Return takes it. As above, the keys come from a timer because the menu blocks the
// call that opens it.
TEST_F(KeyboardDemo, AMenuValueChosenWithTheKeysIsCommitted) {
    ASSERT_TRUE(ctl.FocusParam(Node(kCase), 0));
    QTimer::singleShot(0, &ctl, [&] {
        QTest::keyClick(ctl.ParamMenu(), Qt::Key_Down);
        QTest::keyClick(ctl.ParamMenu(), Qt::Key_Down);
        QTest::keyClick(ctl.ParamMenu(), Qt::Key_Return);
    });
    Key(Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(ctl.GetParam(Node(kCase), "case"), "Midi tower");
    EXPECT_TRUE(ControlHasFocus());
    EXPECT_EQ(Focused(), "1 case");
}

// ---------------------------------------------------------------------------------------
// The tree's own keys
// ---------------------------------------------------------------------------------------

TEST_F(KeyboardDemo, TreeKeysKeepTheirMeaningAndTheFocusedParamFollowsTheSelection) {
    // One key press and the state expected after it; each step continues from the one before.
    struct Step {
        Qt::Key key;
        const char* text; // what type-ahead sees
        std::string focused;
        bool softwareOpen;
    };
    // Starts at "1 case". Home reaches node 0 and S finds node 5, both without a param, hence the
    // trailing blanks. Minus and Plus then close and open node 5 without moving the selection, and
    // Page Down goes to the last row.
    const Step steps[] = {
        {Qt::Key_Down, "", "2 cpu", true},     {Qt::Key_Up, "", "1 case", true},
        {Qt::Key_End, "", "10 drivers", true}, {Qt::Key_Home, "", "0 ", true},
        {Qt::Key_S, "s", "5 ", true},          {Qt::Key_Minus, "-", "5 ", false},
        {Qt::Key_Plus, "+", "5 ", true},       {Qt::Key_PageDown, "", "10 drivers", true},
    };
    for (const Step& s : steps) {
        // Built by hand because type-ahead needs the text along with the key code. It is sent
        // straight to the control, past the search for an editor in Key.
        QKeyEvent press(QEvent::KeyPress, s.key, Qt::NoModifier, QString::fromLatin1(s.text));
        QApplication::sendEvent(&ctl, &press);
        EXPECT_EQ(Focused(), s.focused) << QTest::toString(s.key);
        EXPECT_EQ(Node(5)->Expanded(), s.softwareOpen) << QTest::toString(s.key);
    }
    // Enter on a node without a param is the tree's again.
    ctl.SetSelected(Node(0));
    // Node 0 has no param to activate, so no editor may open and no param event may be logged.
    Key(Qt::Key_Return);
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(ctl.ParamListBox()->isVisible());
}

// ---------------------------------------------------------------------------------------
// The focus frame
// ---------------------------------------------------------------------------------------

TEST_F(KeyboardDemo, TheFocusedParamIsFramedOnlyWhileTheControlHasTheFocus) {
    ASSERT_TRUE(ctl.FocusParam(Node(kBrand), 0));
    const TRect f = ctl.CaptionLayout(Node(kBrand))->Anchors().at(0).Frames.at(0);
    auto shot = [&] {
        QApplication::processEvents();
        return ctl.viewport()->grab().toImage();
    };
    const QImage focused = shot();
    form.Button1->setFocus();
    ASSERT_FALSE(ctl.hasFocus());
    const QImage unfocused = shot();

    // Every other pixel of the frame's edges is inverted; the white row turns black there.
    const QPoint corners[] = {
        {f.Left, f.Top}, {f.Left + 2, f.Top}, {f.Left, f.Top + 2}, {f.Left, f.Bottom - 1}};
    for (const QPoint p : corners) {
        EXPECT_EQ(focused.pixelColor(p), QColor(Qt::black)) << p.x() << "," << p.y();
        EXPECT_EQ(unfocused.pixelColor(p), QColor(Qt::white)) << p.x() << "," << p.y();
    }
    EXPECT_EQ(focused.pixelColor(f.Left + 1, f.Top), QColor(Qt::white)) << "dotted, not solid";
    // No other node carries a frame.
    const TRect caseFrame = ctl.CaptionLayout(Node(kCase))->Anchors().at(0).Frames.at(0);
    EXPECT_EQ(focused.pixelColor(caseFrame.Left, caseFrame.Top), QColor(Qt::white));
}

// Around the dotted frame the focused param has the desktop's frame, two pixels wide, in the
// palette's highlight colour on its row, and in the selection's text colour on a selected
// row painted in the selection's colours, where the highlight would not show; in a dark
// palette too, in a shade that stands out from the row (3 to 1).
TEST_F(KeyboardDemo, TheFocusedParamHasAFrameThatStandsOutFromItsRow) {
    const struct Case {
        bool dark;
        bool showSelection;
        TColor colour;
    } cases[] = {{false, false, clHighlight}, {false, true, clHighlightText}, {true, false, clHighlight}};
    const QPalette saved = QApplication::palette();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dark ? "dark, " : "light, ") +
                     (c.showSelection ? "ShowSelection" : "no ShowSelection"));
        if (c.dark) UseDarkPalette();
        ctl.SetShowSelection(c.showSelection);
        ASSERT_TRUE(ctl.FocusParam(Node(kBrand), 0));
        QApplication::processEvents();
        const QImage image = ctl.viewport()->grab().toImage();
        const TRect f = ctl.CaptionLayout(Node(kBrand))->Anchors().at(0).Frames.at(0);
        const int y = (f.Top + f.Bottom) / 2;
        const QColor frame = image.pixelColor(f.Left - 1, y), row = image.pixelColor(f.Left - 3, y);
        if (!c.dark) {
            const TPaletteScope palette(form.palette());
            const std::uint32_t rgb = ColorToRGB(c.colour);
            EXPECT_EQ(frame, QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb)));
        }
        EXPECT_GE(ContrastRatio(RGB(frame.red(), frame.green(), frame.blue()),
                                RGB(row.red(), row.green(), row.blue())),
                  3.0);
        for (const int x : {f.Left - 2, f.Right, f.Right + 1})
            EXPECT_EQ(image.pixelColor(x, y), frame) << "x " << x;
        EXPECT_NE(image.pixelColor(f.Right + 2, y), frame) << "two pixels wide";
        EXPECT_EQ(image.pixelColor(f.Left + 2, f.Top - 1), frame) << "above the dotted frame";
    }
    QApplication::setPalette(saved);
}

// ---------------------------------------------------------------------------------------
// Screen readers
// ---------------------------------------------------------------------------------------

// Collects the control's accessibility events about params while it lives. (Qt passes
// events to an update handler only while a platform bridge is active, which the offscreen
// platform never is.)
class EventLog {
  public:
    // The observer refers to this object, so the log has to stay alive while it is installed.
    // Events sent before this point, such as those from SetUp, are not recorded.
    EventLog() {
        SetParamEventObserver([this](QAccessibleEvent& e) { Record(&e); });
    }
    ~EventLog() { SetParamEventObserver(nullptr); }
    // "focus Brand", "value Brand=Dell" (a text param's new text, a number param's new
    // number): the events about params.
    Strings params;
    // "focus row Computer supplies": focus events on rows.
    Strings rows;

  private:
    // Sorts events by the place of their interface in the tree: a TreeItem is a row, a child of a
    // TreeItem is a param, and the rest is ignored.
    void Record(QAccessibleEvent* e) {
        QAccessibleInterface* iface = e->accessibleInterface();
        // Without an interface or a parent, an event can be neither a row's nor a param's.
        if (!iface || !iface->parent()) return;
        const std::string name = iface->text(QAccessible::Name).toStdString();
        if (iface->role() == QAccessible::TreeItem) {
            if (e->type() == QAccessible::Focus) rows.push_back("focus row " + name);
            return;
        }
        if (iface->parent()->role() != QAccessible::TreeItem) return;
        if (e->type() == QAccessible::Focus) params.push_back("focus " + name);
        // A number announces its value; a text its new text, and never a value change
        // (which a bridge would pass on as a change of a combo box's name).
        if (e->type() == QAccessible::ValueChanged) {
            // Fails at the moment of a wrong announcement: a value change is only right for a
            // param that offers a number.
            EXPECT_NE(iface->valueInterface(), nullptr) << name << ": a value change without a value";
            params.push_back("value " + name + "=" +
                             static_cast<QAccessibleValueChangeEvent*>(e)->value().toString().toStdString());
        }
        if (e->type() == QAccessible::TextUpdated) {
            auto* u = static_cast<QAccessibleTextUpdateEvent*>(e);
            // The new text has to be announced as a whole, from position 0, so that textInserted
            // is the complete value.
            EXPECT_EQ(u->changePosition(), 0) << name;
            EXPECT_NE(iface->textInterface(), nullptr) << name << ": a text change without a text";
            // Logged in the same form as a number's value, so tests can compare both kinds in one
            // list.
            params.push_back("value " + name + "=" + u->textInserted().toStdString());
        }
    }
};

class AccessibleDemo : public KeyboardDemo {
  public:
    QAccessibleInterface* Tree() { return QAccessible::queryAccessibleInterface(&ctl); }
    // Finds the row by its label, since rows are compared as a reader would see them. With two
    // equal labels the first one wins, and without a match the result is null.
    QAccessibleInterface* Item(int node) {
        QAccessibleInterface* tree = Tree();
        for (int i = 0; i < tree->childCount(); ++i)
            if (tree->child(i)->text(QAccessible::Name) == QString::fromStdString(ctl.NodeLabel(Node(node))))
                return tree->child(i);
        return nullptr;
    }
};

TEST_F(AccessibleDemo, EachParamIsAChildOfItsItemWithRoleNameValueAndPlace) {
    QAccessibleInterface* tree = Tree();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->role(), QAccessible::Tree);
    EXPECT_EQ(tree->childCount(), 11);
    EXPECT_EQ(tree->child(4)->text(QAccessible::Name), "Brand : IBM") << "items keep their plain caption";

    struct Case {
        int node;
        QAccessible::Role role;
        const char *name, *value;
    };
    const Case cases[] = {
        {kCase, QAccessible::Button, "Case", "Desktop"},
        {kBrand, QAccessible::ComboBox, "Brand", "IBM"},
        {kOs, QAccessible::Button, "OS installed", "Yes"},
        {kDate, QAccessible::EditableText, "Order date", "17/07/2001"},
        {kUsers, QAccessible::SpinBox, "Number of users", "1"},
    };
    for (const Case& c : cases) {
        QAccessibleInterface* item = Item(c.node);
        ASSERT_NE(item, nullptr) << c.name;
        ASSERT_EQ(item->childCount(), 1) << c.name;
        QAccessibleInterface* param = item->child(0);
        EXPECT_EQ(param->role(), c.role) << c.name;
        EXPECT_EQ(param->text(QAccessible::Name), c.name);
        EXPECT_EQ(param->text(QAccessible::Value), QString::fromLatin1(c.value)) << c.name;
        // Read from the param itself, as a number (SPIN) or as its text.
        if (c.role == QAccessible::SpinBox) {
            ASSERT_NE(param->valueInterface(), nullptr) << c.name;
            EXPECT_EQ(param->textInterface(), nullptr) << c.name;
            EXPECT_EQ(param->valueInterface()->currentValue(), QVariant(QString::fromLatin1(c.value).toInt()));
            EXPECT_LT(param->valueInterface()->minimumValue().toInt(), 0);
        } else {
            ASSERT_NE(param->textInterface(), nullptr) << c.name;
            EXPECT_EQ(param->valueInterface(), nullptr) << c.name;
            QAccessibleTextInterface* text = param->textInterface();
            EXPECT_EQ(text->text(0, text->characterCount()), QString::fromLatin1(c.value)) << c.name;
        }
        EXPECT_EQ(param->parent(), item) << c.name;
        EXPECT_EQ(item->indexOfChild(param), 0) << c.name;
        // The rectangle is the painted anchor: the hit test finds the param just inside its
        // left and right edges and not just outside.
        const QRect r = param->rect();
        const QPoint tl = ctl.viewport()->mapFromGlobal(r.topLeft());
        const int y = tl.y() + r.height() / 2;
        std::string href;
        const std::string expected = ctl.CaptionLayout(Node(c.node))->Anchors().at(0).Href;
        for (const auto& [x, inside] :
             {std::pair{tl.x(), true}, std::pair{tl.x() + r.width() - 1, true}, std::pair{tl.x() - 2, false},
              std::pair{tl.x() + r.width() + 1, false}}) {
            ctl.GetParamAt(x, y, href);
            EXPECT_EQ(href == expected, inside) << c.name << " at x " << x;
        }
    }
    QAccessibleActionInterface* brand = Item(kBrand)->child(0)->actionInterface();
    ASSERT_NE(brand, nullptr);
    EXPECT_TRUE(brand->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
}

// Seven Tabs from "1 case" announce the other seven params in order. The focus on Case itself came
// before the log existed and is not in it.
TEST_F(AccessibleDemo, TabSendsFocusEventsInOrderAndACommitSendsTheNewValue) {
    EventLog log;
    for (int i = 0; i < 7; ++i)
        Key(Qt::Key_Tab);
    EXPECT_EQ(log.params, (Strings{"focus CPU", "focus Keyboard", "focus Brand", "focus OS installed",
                                   "focus Customer name", "focus Order date", "focus Number of users"}));
    log.params.clear();

    ASSERT_TRUE(ctl.FocusParam(Node(kBrand), 0));
    Key(Qt::Key_Return);
    Key(Qt::Key_Up);
    Key(Qt::Key_Return);
    // (Then a focus event again when the platform moves the focus back from the list.)
    log.params.resize(std::min<std::size_t>(log.params.size(), 2));
    // Only the first two events are compared, since the focus returning from the list may add
    // another one.
    EXPECT_EQ(log.params, (Strings{"focus Brand", "value Brand=Dell"}));
}

// Changes a value in three ways, by the user, by undo and by the host, and expects exactly one
// announcement for each.
TEST_F(AccessibleDemo, EveryWayAValueChangesIsAnnouncedOnceInItsDecodedForm) {
    // A reader that has looked at the params hears of each change once: the user's commit,
    // its undo, the host's write, each in the form the user reads.
    for (int node : {kBrand, kUsers})
        ASSERT_NE(Item(node)->child(0), nullptr);
    EventLog log;
    // The params were looked up before the log started, so their interfaces already exist when the
    // changes come.
    ASSERT_TRUE(ctl.FocusParam(Node(kUsers), 0));
    Key(Qt::Key_Return);
    // Steps the number from 1 to 2; undo then announces 1 again.
    Key(Qt::Key_Up);
    Key(Qt::Key_Return);
    ASSERT_EQ(ctl.GetParam(Node(kUsers), "drivers"), "2");
    ctl.UndoStack()->undo();
    ctl.SetParam(Node(kBrand), "mm", "Smith & Sons");
    // Opening and closing the editor also moves the focus, so the focus events are filtered out
    // and only the values are compared.
    const Strings values = [&] {
        Strings v;
        for (const std::string& e : log.params)
            if (e.rfind("value ", 0) == 0) v.push_back(e);
        return v;
    }();
    EXPECT_EQ(values, (Strings{"value Number of users=2", "value Number of users=1", "value Brand=Smith & Sons"}));
    // A caption change that leaves a param's value alone says nothing about it.
    log.params.clear();
    // Swaps the label "Brand : " for "Make : " and keeps the markup after it unchanged, so the
    // param still holds the same value.
    Node(kBrand)->SetText("Make : " + ctl.Items().Item(kBrand)->Text().substr(std::string("Brand : ").size()));
    EXPECT_EQ(log.params, Strings{});
}

// Tags are dropped, entities decoded and the line break read as a blank. The param's name is the
// text before its anchor without the separating colon.
TEST_F(AccessibleDemo, NamesAreThePlainTextAUserReads) {
    Node(kBrand)->SetText(
        "<B>Smith &amp; Sons</B> &lt;ltd&gt; : <U><A href=\"mm\" class=\"LIST\">A &amp; B</A></U><BR>second line");
    QAccessibleInterface* item = Tree()->child(4);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(QAccessible::Name), "Smith & Sons <ltd> : A & B second line");
    QAccessibleInterface* param = item->child(0);
    ASSERT_NE(param, nullptr);
    EXPECT_EQ(param->text(QAccessible::Name), "Smith & Sons <ltd>");
    EXPECT_EQ(param->text(QAccessible::Value), "A & B");
}

// On a row without a param the row itself takes the announcement. Back on Case the param is
// announced instead, and the list of rows must not grow.
TEST_F(AccessibleDemo, AMoveToARowWithoutParamsAnnouncesTheRowOnce) {
    EventLog log;
    ASSERT_TRUE(ctl.FocusParam(Node(kCase), 0));
    // Focusing Case was itself logged; without clearing it, the check for an empty list would
    // fail.
    log.params.clear();
    Key(Qt::Key_Up); // "Computer supplies": no param
    EXPECT_EQ(log.rows, Strings{"focus row Computer supplies"});
    EXPECT_EQ(log.params, Strings{});
    Key(Qt::Key_Down);
    EXPECT_EQ(log.params, Strings{"focus Case"});
    EXPECT_EQ(log.rows, Strings{"focus row Computer supplies"});
}

TEST_F(AccessibleDemo, OnlyTheEditorThatOpensCarriesTheParamsName) {
    ASSERT_TRUE(ctl.FocusParam(Node(kUsers), 0));
    Key(Qt::Key_Return);
    ASSERT_TRUE(ctl.ParamSpinEdit()->isVisible());
    EXPECT_EQ(ctl.ParamSpinEdit()->accessibleName(), "Number of users");
    // The menu and the other three editors must not carry a name, or a reader could announce one
    // that belongs to another param.
    for (QWidget* w : std::initializer_list<QWidget*>{ctl.ParamMenu(), ctl.ParamListBox(), ctl.ParamDatePicker(),
                                                      ctl.ParamEdit()})
        EXPECT_EQ(w->accessibleName(), "") << w->metaObject()->className();
    // Closes the open editor, so that no popup is left over when the fixture is taken down.
    Key(Qt::Key_Escape);
}

TEST_F(AccessibleDemo, AParamWithoutClassReadsItsValueAsItsDescriptionAndAToggleIsHeardAgain) {
    QAccessibleInterface* os = Item(kOs)->child(0);
    EXPECT_EQ(os->text(QAccessible::Description), "Yes");
    EXPECT_EQ(Item(kBrand)->child(0)->text(QAccessible::Description), "") << "a combo box reads its value";
    ASSERT_TRUE(ctl.FocusParam(Node(kOs), 0));
    EventLog log;
    Key(Qt::Key_Space);
    ASSERT_EQ(ctl.GetParam(Node(kOs), "os"), "No");
    // Readers speak the new value of the param that has the keys when a new object of it
    // takes the focus.
    ASSERT_GE(log.params.size(), 2u);
    EXPECT_EQ(log.params[0], "value OS installed=No");
    EXPECT_EQ(log.params[1], "focus OS installed");
    QAccessibleInterface* now = Item(kOs)->child(0);
    EXPECT_EQ(now->text(QAccessible::Description), "No");
    EXPECT_TRUE(now->state().focused);
}

TEST_F(AccessibleDemo, AnOpenEditorIsFoundInItsParentAsItsChild) {
    // A reader that is told of an editor finds it among its parent's children, or takes it
    // for gone: the list (whose parent is the tree) after the tree's rows, the spin box
    // among the application's windows.
    QAccessibleInterface* tree = Tree();
    const int rows = tree->childCount();
    for (const auto& [node, editor] : {std::pair<int, QWidget*>{kBrand, ctl.ParamListBox()},
                                       std::pair<int, QWidget*>{kUsers, ctl.ParamSpinEdit()}}) {
        ASSERT_TRUE(ctl.FocusParam(Node(node), 0));
        Key(Qt::Key_Return);
        ASSERT_TRUE(editor->isVisible());
        QAccessibleInterface* e = QAccessible::queryAccessibleInterface(editor);
        QAccessibleInterface* parent = e->parent();
        ASSERT_TRUE(parent);
        const int i = parent->indexOfChild(e);
        EXPECT_GE(i, 0) << editor->metaObject()->className();
        EXPECT_EQ(parent->child(i), e) << editor->metaObject()->className();
        if (parent == tree) {
            EXPECT_EQ(i, rows) << "after the rows";
        }
        Key(Qt::Key_Escape);
        EXPECT_EQ(tree->childCount(), rows);
    }
    // The host's value menu (a popup without a parent widget) belongs to the tree too.
    ASSERT_TRUE(ctl.FocusParam(Node(kCase), 0));
    bool checked = false;
    QTimer::singleShot(0, &ctl, [&] {
        QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(ctl.ParamMenu());
        EXPECT_EQ(menu->parent(), tree);
        EXPECT_EQ(tree->indexOfChild(menu), rows);
        EXPECT_EQ(tree->child(rows), menu);
        EXPECT_EQ(menu->childCount(), 3);
        checked = true;
        QTest::keyClick(ctl.ParamMenu(), Qt::Key_Escape);
    });
    Key(Qt::Key_Return);
    EXPECT_TRUE(checked);
}

// Pressing through the accessibility interface does what a click or Space does: it flips Yes to No
// and leaves the param focused.
TEST_F(AccessibleDemo, ThePressActionActivatesTheParam) {
    Item(kOs)->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(ctl.GetParam(Node(kOs), "os"), "No");
    EXPECT_EQ(Focused(), "6 os");
}

TEST_F(AccessibleDemo, InterfacesOfADeletedNodeAreGone) {
    QAccessibleInterface* param = Item(kUsers)->child(0);
    // The id is what remains usable after the node is gone. The pointer param must not be touched
    // after the deletion, so the check goes through the id.
    const QAccessible::Id id = QAccessible::uniqueId(param);
    Node(kUsers)->Delete();
    EXPECT_EQ(QAccessible::accessibleInterface(id), nullptr);
    // Clearing the whole tree must empty the list of children too, not just drop single rows.
    ctl.Items().Clear();
    EXPECT_EQ(Tree()->childCount(), 0);
}

} // namespace
} // namespace corvela
