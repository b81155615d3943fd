// Params edited in place: the list editor, the date, spin and edit editors (what each
// commits and when), and the value an editor starts from and commits when left alone. A
// real control on the demo's nodes, driven with QTest.
#include "ui/param_activation_fixture.h"

#include "corvela/control/corvela.h"
#include "corvela/control/param_activation.h"
#include "corvela/editors/popup_editors.h"
#include "corvela/editors/widget_presenter.h"
#include "ui/caption_site.h"
#include "platform/forms/application.h"
#include "platform/graphics/qtcanvas.h"
#include "platform/text/strings.h"
#include "unit/demo_tree.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace corvela {
namespace {

using namespace corvela::testing;

// ---------------------------------------------------------------------------------------
// The list editor
// ---------------------------------------------------------------------------------------

TEST_F(ParamTest, RoadOfOneClickIbmToDell) {
    ctl.SetSelected(Node(kName));
    const Anchor a = Find(kBrand, "mm");
    Click(a.Centre());
    TPopupListBox& list = *ctl.ParamListBox();
    ASSERT_TRUE(list.isVisible());
    EXPECT_EQ(ctl.Selected(), Node(kBrand));
    EXPECT_EQ(Items(list), (Strings{"Compaq", "Dell", "IBM"}));
    EXPECT_EQ(list.ItemIndex(), 2);
    // Below the param, at its painted left edge.
    EXPECT_EQ(list.pos(), Global(a.left, a.hit.Bottom));
    EXPECT_TRUE(events.empty());

    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(1)).center());
    EXPECT_FALSE(list.isVisible());
    EXPECT_EQ(Node(kBrand)->Text(),
              "Brand : <U><A href=\"mm\" class=\"LIST\" props=\"Compaq,Dell,IBM \">Dell</A></u>");
    EXPECT_EQ(events, (Strings{"select 4 mm=Dell", "changed 4 mm IBM->Dell"}));
    EXPECT_EQ(list.ParentControl(), nullptr);
}

// A list whose rows all fit opens with its scroll bar left alone: a hidden list scrolled to
// its current row by the size it had, then back when shown (a screen reader asks where a bar
// that moved is, and the list cannot say).
TEST_F(ParamTest, AListWhoseRowsFitNeverMovesItsScrollBar) {
    TPopupListBox& list = *ctl.ParamListBox();
    std::vector<int> moves;
    const QObject watching; // the connection ends with the test, however it ends
    QObject::connect(list.verticalScrollBar(), &QScrollBar::valueChanged, &watching,
                     [&](int v) { moves.push_back(v); });
    for (int round = 0; round < 2; ++round) { // the first list, and one kept from it
        SCOPED_TRACE(round);
        ClickParam(kBrand, "mm");
        ASSERT_TRUE(list.isVisible());
        ASSERT_EQ(list.ItemIndex(), 2);
        QApplication::processEvents();
        EXPECT_EQ(list.verticalScrollBar()->maximum(), 0);
        EXPECT_TRUE(moves.empty()) << moves.size() << " moves, the first to " << moves.front();
        Key(&list, Qt::Key_Escape);
    }
}

// A param that goes on past a line break reports the rectangle of its last line, whose left
// edge is that line's own, not an offset in it: the list opens at the caption's left edge,
// where the param begins here, not as far again to the right.
TEST_F(ParamTest, AParamOverALineBreakOpensAtItsLinesLeftEdge) {
    Node(kBrand)->SetText(R"(<A href="mm" class="LIST" props="Compaq,Dell,IBM">IBM<BR>more</A> after)");
    const Anchor a = Find(kBrand, "mm");
    ASSERT_GE(a.left, 0);
    Click(a.Centre());
    TPopupListBox& list = *ctl.ParamListBox();
    ASSERT_TRUE(list.isVisible());
    EXPECT_EQ(list.pos().x(), Global(a.left, 0).x());
}

TEST_F(ParamTest, ValueListsFromPropsAndFromTheHost) {
    struct Case {
        const char* name;
        const char* anchor; // written into the Brand node
        bool sorted;
        bool hostList; // OnParamList supplies the values
        Strings items;
        int index;
    };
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
        ctl.OnParamList = nullptr;
        if (c.hostList)
            ctl.OnParamList = [](TComponent*, TTreeNode*, const std::string&, TStringList& values,
                                 bool& doPopup) {
                for (const char* s : {"c", "B", "a", "b"})
                    values.Add(s);
                doPopup = true;
            };
        ClickParam(kBrand, "mm");
        TPopupListBox& list = *ctl.ParamListBox();
        EXPECT_TRUE(list.isVisible());
        EXPECT_EQ(Items(list), c.items);
        EXPECT_EQ(list.ItemIndex(), c.index);
        Key(&list, Qt::Key_Escape);
        EXPECT_FALSE(list.isVisible());
    }
    EXPECT_TRUE(events.empty());
}

TEST_F(ParamTest, PrepareEventSetsTheValueAnEditorStartsWith) {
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

// As tall as its items, up to what the screen holds below the param; as wide as its widest
// item plus the scroll bar when they scroll. Items never wrap.
TEST_F(ParamTest, ListFitsItsItemsUpToTheScreen) {
    TPopupListBox& list = *ctl.ParamListBox();
    const QFontMetrics fm = list.fontMetrics();
    const int bar = list.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &list);
    std::string many;
    for (int i = 1; i <= 200; ++i)
        many += std::to_string(i) + ",";
    struct Case {
        std::string props;
        bool scrolls;
    };
    // Kerned pairs, accented letters and other scripts measure as the font measures them.
    for (const Case& c : {Case{"a,Compaq,IBM", false}, Case{many + "Eleventh", true},
                          Case{"AVAV,WAWA,Tokyo,LTA", false}, Case{"caf\xC3\xA9,na\xC3\xAFve,\xC3\x86r\xC3\xB8", false},
                          Case{"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D,\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7,fi", false}}) {
        SCOPED_TRACE(c.props);
        int widest = 0;
        for (const QString& item : QString::fromStdString(c.props).split(','))
            widest = std::max(widest, fm.horizontalAdvance(item));
        Node(kBrand)->SetText("Brand : <A href=\"mm\" class=\"LIST\" props=\"" + c.props + "\">x</A>");
        ClickParam(kBrand, "mm");
        ASSERT_TRUE(list.isVisible());
        EXPECT_EQ(list.width(), widest + 10 + (c.scrolls ? bar : 0));
        QApplication::processEvents();
        EXPECT_EQ(list.verticalScrollBar()->maximum() > 0, c.scrolls);
        const QRect rows =
            list.visualItemRect(list.item(0)).united(list.visualItemRect(list.item(list.count() - 1)));
        const QRect screen = list.screen()->availableGeometry();
        if (c.scrolls) {
            EXPECT_LE(list.geometry().bottom(), screen.bottom());
            EXPECT_GT(list.height(), screen.height() / 2) << "a screen's worth, not seven rows";
        } else {
            EXPECT_EQ(list.viewport()->height(), rows.height()) << "no empty room under the items";
            for (int i = 0; i < list.count(); ++i)
                EXPECT_LT(list.visualItemRect(list.item(i)).height(), 2 * fm.height()) << "one line an item";
        }
        Key(&list, Qt::Key_Escape);
    }
}

// Near the bottom of the screen a list that does not fit below its param opens above it,
// whole; one that fits stays below.
TEST_F(ParamTest, ListNearTheScreensBottomOpensAboveItsParam) {
    TPopupListBox& list = *ctl.ParamListBox();
    const QRect screen = ctl.screen()->availableGeometry();
    ctl.move(ctl.x(), screen.bottom() - ctl.height() + 40);
    QApplication::processEvents();
    std::string many;
    for (int i = 1; i <= 30; ++i)
        many += std::to_string(i) + ",";
    for (const bool fits : {true, false}) {
        SCOPED_TRACE(fits ? "3 items" : "30 items");
        Node(kBrand)->SetText("Brand : <A href=\"mm\" class=\"LIST\" props=\"" +
                              (fits ? std::string("a,b,c") : many) + "\">x</A>");
        const Anchor a = Find(kBrand, "mm");
        ASSERT_GE(a.left, 0);
        Click(a.Centre());
        ASSERT_TRUE(list.isVisible());
        EXPECT_EQ(list.count(), fits ? 3 : 30);
        if (fits)
            EXPECT_EQ(list.pos(), Global(a.left, a.hit.Bottom));
        else
            EXPECT_EQ(list.geometry().bottomLeft(), Global(a.left, a.hit.Top - 1));
        EXPECT_TRUE(screen.contains(list.geometry()));
        EXPECT_EQ(list.verticalScrollBar()->maximum(), 0) << "every item in view";
        Key(&list, Qt::Key_Escape);
    }
}

TEST_F(ParamTest, ListEndsByEnterEscapeOrAClickElsewhere) {
    struct Case {
        const char* name;
        int pick; // row chosen before the end, -1: none
        std::function<void(ParamTest&, TPopupListBox&)> end;
        Strings events;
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
// The date, spin and edit editors
// ---------------------------------------------------------------------------------------

TEST_F(EditorTest, EnterCommitsForTheKeyAndAgainForEachReentryOfTheFocusChange) {
    for (const EditorCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        QWidget* editor = Open(c);
        c.change(editor);
        Key(editor, Qt::Key_Return);
        EXPECT_FALSE(editor->isVisible());
        EXPECT_EQ(Param(c.node, c.href), c.value);
        Strings expected(static_cast<std::size_t>(c.enterSelects), Select(c));
        expected.insert(expected.begin() + 1, Changed(c));
        EXPECT_EQ(events, expected);
        // The deactivation the platform delivers later finds the editor closed.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&ctl));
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
        EXPECT_EQ(events, (Strings{Select(c), Changed(c)}));
        // The commit went into the edited node, before the click selected another one.
        EXPECT_EQ(ctl.Selected(), Node(0));
    }
}

// Children of the viewport (a window of their own would be placed by the platform, not at
// the param), back with the control once closed.
TEST_F(EditorTest, EditorsStandOverTheParamInTheViewport) {
    for (const EditorCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        QWidget* editor = Open(c);
        const Anchor a = Find(c.node, c.href);
        EXPECT_FALSE(editor->isWindow());
        EXPECT_EQ(editor->parentWidget(), ctl.viewport());
        EXPECT_EQ(editor->pos(), QPoint(a.left + 2, a.hit.Top - 2));
        Key(editor, Qt::Key_Escape);
        EXPECT_EQ(editor->parentWidget(), &ctl);
    }
}

// An editor takes the focus before its start value: the value's text events, handled by a
// screen reader after the focus moved, would stand for the move, and the editor would never
// be announced.
TEST_F(EditorTest, AnEditorTakesTheFocusBeforeItsStartValue) {
    for (const EditorCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        QWidget* editor = c.editor(ctl);
        ASSERT_NE(editor, nullptr);
        std::vector<bool> focused; // at each change of the editor's text
        const auto seen = [&] { focused.push_back(editor->hasFocus()); };
        QMetaObject::Connection watch;
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            line->setText(QString()); // the start value then changes the text
            watch = QObject::connect(line, &QLineEdit::textChanged, seen);
        } else if (auto* spin = qobject_cast<QSpinBox*>(editor)) {
            spin->setValue(0);
            watch = QObject::connect(spin, &QSpinBox::textChanged, seen);
        } else if (auto* date = qobject_cast<QDateEdit*>(editor)) {
            date->setDate(QDate(2000, 1, 1));
            watch = QObject::connect(date, &QDateEdit::dateChanged, seen);
        }
        Open(c);
        QObject::disconnect(watch);
        ASSERT_FALSE(focused.empty());
        EXPECT_EQ(focused, std::vector<bool>(focused.size(), true));
        Key(editor, Qt::Key_Escape);
    }
}

// The focus going to another widget of the window (a host's setFocus, a shortcut) leaves
// the editor as a click elsewhere does.
TEST_F(EditorTest, FocusMovingToAnotherWidgetCommitsOnce) {
    QLineEdit other(&ctl);
    other.setGeometry(0, 0, 40, 20);
    other.show();
    for (const EditorCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        QWidget* editor = Open(c);
        c.change(editor);
        other.setFocus(Qt::OtherFocusReason);
        EXPECT_FALSE(editor->isVisible());
        EXPECT_EQ(Param(c.node, c.href), c.value);
        EXPECT_EQ(events, (Strings{Select(c), Changed(c)}));
        EXPECT_TRUE(other.hasFocus());
    }
}

// The window closed (or minimized) with an editor open: what the user typed is kept, as
// when the editor loses activation.
TEST_F(EditorTest, ClosingTheWindowKeepsWhatTheOpenEditorHolds) {
    for (const EditorCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        QWidget* editor = Open(c);
        c.change(editor);
        ctl.close();
        EXPECT_FALSE(editor->isVisible());
        EXPECT_EQ(Param(c.node, c.href), c.value);
        EXPECT_EQ(events.size(), 2u) << "one select and the change";
        ctl.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&ctl));
        ctl.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&ctl));
        EXPECT_FALSE(editor->isVisible()) << "it does not come back with the window";
    }
}

TEST_F(EditorTest, SpinCommitsItsTextAsAnIntegerOrTheMinimum) {
    struct Case {
        const char* name;
        const char* typed;
        const char* value;
    };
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
    EXPECT_EQ(events, (Strings{"select 8 name=a &amp; b", "select 8 name=a &amp; b"}));
}

TEST_F(EditorTest, DatePickerIgnoresDeactivationWhileItsCalendarIsDown) {
    const EditorCase date = Cases()[2];
    TPopupDatePicker& picker = *ctl.ParamDatePicker();
    Open(date);
    QCalendarWidget* calendar = picker.calendarWidget();
    QTest::mouseClick(&picker, Qt::LeftButton, {}, QPoint(picker.width() - 4, picker.height() / 2));
    ASSERT_TRUE(calendar->window()->isVisible());
    EXPECT_TRUE(picker.FDroppedDown);

    // The platform's deactivation (a real click elsewhere goes to the open calendar first).
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(&picker, &deactivate);
    EXPECT_TRUE(picker.isVisible());
    EXPECT_TRUE(events.empty());

    const QDate picked(2001, 7, 20);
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
    ctl.OnParamList = [&](TComponent*, TTreeNode*, const std::string&, TStringList&, bool&) {
        listAsked = true;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls);
        errors.clear();
        Node(kName)->SetText(std::string("<A href=\"p\" class=\"") + c.cls + "\">" + c.value + "</A>");
        ClickParam(kName, "p");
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
        std::function<QWidget*(TWidgetPresenter&)> editor;
    };
    const auto spin = [](TWidgetPresenter& p) -> QWidget* { return p.SpinEdit(); };
    const auto edit = [](TWidgetPresenter& p) -> QWidget* { return p.Edit(); };
    const auto date = [](TWidgetPresenter& p) -> QWidget* { return p.DatePicker(); };
    const Case cases[] = {
        {"SPIN", 10, 32, spin},   {"EDIT", 10, 16, edit},   {"DATE", 10, 64, date},
        {"SPIN", 100, 116, spin}, {"EDIT", 100, 100, edit}, {"DATE", 100, 100, date},
    };
    const std::string start = DateToStr(QDate(2001, 7, 17));
    // The anchor stands where the site says, W pixels wide, on the control's editors.
    testing::CaptionSite site;
    TParamActivation activation(
        site, [&](TParamActivation& a) { return std::make_unique<TWidgetPresenter>(a, &ctl); });
    TWidgetPresenter& widgets = *WidgetPresenterOf(activation);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cls) + " W=" + std::to_string(c.w));
        site.caption = std::string("<A href=\"p\" class=\"") + c.cls + "\">" +
                       (std::string(c.cls) == "DATE" ? start : "5") + "</A>";
        const TRect row = Node(kName)->DisplayRect(false);
        site.place = {Global(0, 0).x(), Global(0, row.Top).y(), Global(0, row.Bottom).y(), c.w};
        activation.Activate("p", 1);
        QWidget* editor = c.editor(widgets);
        ASSERT_TRUE(editor->isVisible());
        // A date or a number is never cut: those editors are as wide as their text and buttons need.
        const bool fits = std::string(c.cls) != "EDIT";
        EXPECT_EQ(editor->width(), fits ? std::max(c.width, editor->sizeHint().width()) : c.width);
        Key(editor, Qt::Key_Escape);
    }
}

TEST_F(ParamTest, ClickOnAParamBeyondThePlainLabelSelectsItsNodeFirst) {
    // Bold text is wider than the plain label the view selects by.
    Node(kName)->SetText("<B>WWWWWWWWWWWWWWWWWWWW</B><A href=\"p\" class=\"EDIT\">v</A>");
    const Anchor a = Find(kName, "p");
    ASSERT_GT(a.left, Node(kName)->DisplayRect(true).Right);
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

// A date the user changes is written in the locale's order with its four-digit year (ctest
// runs this again under de_DE, en_US, ja_JP and C); one left alone keeps its text.
TEST_F(ParamTest, DateParamKeepsItsCenturyInTheUsersLocale) {
    struct Case {
        std::string stored;
        QDate date;
        int days; // the user's change, 0 for none
    };
    const Case cases[] = {
        {"17/07/2001", QDate(2001, 7, 17), 1},
        {"01/01/2080", QDate(2080, 1, 1), 1},
        {"17/07/2001", QDate(2001, 7, 17), 0},
        {DateToStr(QDate(2080, 1, 1)), QDate(2080, 1, 1), -1},
    };
    TPopupDatePicker& picker = *ctl.ParamDatePicker();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored + " " + std::to_string(c.days));
        ctl.SetParam(Node(kDate), "date", c.stored);
        ClickParam(kDate, "date");
        ASSERT_TRUE(picker.isVisible());
        EXPECT_EQ(picker.date(), c.date);
        if (c.days) picker.setDate(c.date.addDays(c.days));
        Key(&picker, Qt::Key_Return);
        EXPECT_TRUE(errors.empty());
        const std::string written = Param(kDate, "date");
        if (!c.days) {
            EXPECT_EQ(written, c.stored);
            continue;
        }
        EXPECT_EQ(written, DateToStr(c.date.addDays(c.days)));
        EXPECT_NE(written.find(std::to_string(c.date.addDays(c.days).year())), std::string::npos);
        EXPECT_EQ(StrToDate(written), c.date.addDays(c.days)); // and read again: the same day
    }
}

// ---------------------------------------------------------------------------------------
// Values the user did not change; the prepared value
// ---------------------------------------------------------------------------------------

TEST_F(ParamTest, AnEditorLeftAloneCommitsTheValueAsStored) {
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
        EXPECT_EQ(events, Strings(c.selects, "select 8 p=" + c.stored));
    }
    // Changed, it is written the editor's way.
    Node(kName)->SetText("<A href=\"p\" class=\"SPIN\">007</A>");
    ClickParam(kName, "p");
    Key(ctl.ParamSpinEdit(), Qt::Key_Up);
    Key(ctl.ParamSpinEdit(), Qt::Key_Return);
    EXPECT_EQ(Param(kName, "p"), "8");
}

TEST_F(ParamTest, ADateThePickerCannotShowIsRefusedWithAClearError) {
    Node(kName)->SetText("<A href=\"p\" class=\"DATE\">01/01/0050</A>");
    ClickParam(kName, "p");
    ASSERT_EQ(errors.size(), 1u);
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
        OnNextMenu(seen);
        ClickParam(kName, "p");
        EXPECT_TRUE(seen.opened);
        EXPECT_EQ(c.shown(ctl), "511");
        Key(c.cls == std::string("EDIT") ? static_cast<QWidget*>(ctl.ParamEdit()) : ctl.ParamSpinEdit(),
            Qt::Key_Escape);
    }
}

} // namespace
} // namespace corvela
