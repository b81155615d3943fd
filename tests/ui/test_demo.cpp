// The real demo form, built from the description compiled into the program.
#include "corvela/markup/markup_text.h"
#include "demo/Utarnwick.h"
#include "platform/forms/application.h"
#include "platform/treeview/treeview.h"

#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

namespace corvela {
namespace {

// Runs the demo form as a user would and checks what its tree, buttons, label and handlers then
// hold. The fixture builds and shows a fresh form for each test, so changes made in one test don't
// reach the next. Names enter through the edit box, a direct commit or a replaced input dialog,
// end up encoded in the caption of one tree node, and are read back decoded. Some tests call the
// form's handlers directly, while the derived fixture goes through the tree control, so that
// refusal and undo take part as well.
class DemoForm : public ::testing::Test {
protected:
    // Showing the form only queues part of the window work; processing events here lets it finish
    // before a test sends clicks or keys.
    DemoForm() {
        form.show();
        QCoreApplication::processEvents();
    }
    // The index counts child nodes too: the form has three roots among eleven nodes, so 8 can't be
    // a root index. Adding or moving nodes in the stored description shifts it.
    TTreeNode* NameNode() { return form.Corvela1->Items().Item(8); }
    void Press(TButton* b) { QTest::mouseClick(b, Qt::LeftButton); }

    TForm1 form;
};

TEST_F(DemoForm, IsBuiltFromItsStoredDescription) {
    EXPECT_EQ(form.Caption(), "TCorvela demo");
    EXPECT_EQ(form.OuterWidth(), 365);
    EXPECT_EQ(form.OuterHeight(), 360);
    EXPECT_EQ(form.Button1->Caption(), "Get customer name :");
    EXPECT_EQ(form.Button2->Caption(), "Set customer name :");
    EXPECT_EQ(form.Corvela1->Items().Count(), 11);
    EXPECT_EQ(form.Corvela1->Items().RootCount(), 3);
    EXPECT_EQ(form.Corvela1->ParamColor(), clGreen);
    EXPECT_EQ(form.Corvela1->Indent(), 19);
    EXPECT_TRUE(form.Corvela1->OnParamClick);
    EXPECT_TRUE(form.Corvela1->OnParamPopup);
    EXPECT_TRUE(form.Corvela1->OnParamList);
    EXPECT_FALSE(form.Corvela1->OnParamSelect);
    EXPECT_EQ(NameNode()->Text(), "Customer name : <U><A href=\"name\">?</A></U>");
}

// A long session keeps only the latest changes to take back.
TEST_F(DemoForm, UndoKeepsTheLatestThousandChanges) {
    TCorvela& tree = *form.Corvela1;
    // CommitParam takes no node, so the selection decides which one is changed.
    tree.SetSelected(NameNode());
    // Goes five past the limit: the stack drops the changes to n1 through n5, and undoing the
    // remaining ones stops at n5 instead of the initial "?".
    for (int i = 1; i <= TForm1::kUndoLimit + 5; ++i)
        tree.CommitParam("name", "n" + std::to_string(i));
    QUndoStack& stack = *tree.UndoStack();
    EXPECT_EQ(stack.count(), TForm1::kUndoLimit);
    while (stack.canUndo())
        stack.undo();
    EXPECT_EQ(tree.GetParam(NameNode(), "name"), "n5") << "the oldest five are gone";
}

TEST_F(DemoForm, GetButtonShowsTheStoredName) {
    Press(form.Button1);
    EXPECT_EQ(form.Name->Caption(), "?");
}

TEST_F(DemoForm, SetButtonWritesTheNameAndGetReadsItBack) {
    // The names cover markup, a bare ampersand, quotes, text that already looks encoded, lone
    // angle brackets and the empty string. Each must survive encoding into the caption and
    // decoding out of it.
    const char* names[] = {"Ada Lovelace", "<b>bold</b>", "Smith & Sons", "say \"hi\"", "&lt; &amp; &quot;",
                           "a > b < c", ""};
    for (const char* name : names) {
        form.Edit1->SetText(name);
        Press(form.Button2);
        std::string stored;
        ASSERT_TRUE(FindParamValue(NameNode()->Text(), "name", stored)) << name;
        EXPECT_EQ(stored, TCorvela::EncodeParamValue(name)) << "the caption changes at once";
        Press(form.Button1);
        EXPECT_EQ(form.Name->Caption(), name) << "reads back unchanged";
    }
}

TEST_F(DemoForm, NodeDataIsEightHundredBytesAndTheFormReadsBackTheSame) {
    EXPECT_EQ(form.Corvela1->Items().WriteData().size(), 800u);
    // Writing the live form must reproduce the stored description exactly, so a property that is
    // lost, added or reordered on the way fails here.
    const std::string stored = TForm1::StoredForm();
    EXPECT_EQ(WriteComponent(form, TForm1::Registry()), stored);
}

TEST_F(DemoForm, ClickHandlersAsTheOrderNeedsThem) {
    // The handler edits value in place, so each call starts from what the previous one left. The
    // node argument is null because these hrefs are answered without it.
    std::string value = "Yes";
    form.Corvela1ParamClick(form.Corvela1, nullptr, "os", value);
    EXPECT_EQ(value, "No");
    form.Corvela1ParamClick(form.Corvela1, nullptr, "os", value);
    EXPECT_EQ(value, "Yes");
    value = "maybe";
    form.Corvela1ParamClick(form.Corvela1, nullptr, "cancel", value);
    EXPECT_EQ(value, "Yes");
    value = "Yes";
    form.Corvela1ParamClick(form.Corvela1, nullptr, "OS", value);
    EXPECT_EQ(value, "Yes") << "hrefs are compared exactly";

    struct Case {
        const char* href;
        bool list; // OnParamList, else OnParamPopup
        std::vector<std::string> values;
    };
    const Case cases[] = {
        {"cpu", true,
         {"Pentium 750", "Pentium 800", "Pentium 900", "Pentium 950", "AMD 650", "AMD 750", "AMD 900"}},
        {"case", false, {"Desktop", "Midi tower", "Maxi tower"}},
        {"keyb", false, {"Cherry", "Logitech", "Noname"}},
        {"mm", false, {}},
        {"mm", true, {}},
    };
    for (const Case& c : cases) {
        TStringList values;
        bool doPopup = false;
        if (c.list)
            form.Corvela1ParamList(form.Corvela1, nullptr, c.href, values, doPopup);
        else
            form.Corvela1ParamPopup(form.Corvela1, nullptr, c.href, values, doPopup);
        EXPECT_EQ(doPopup, !c.values.empty()) << c.href;
        EXPECT_EQ(values.Items(), c.values) << c.href;
    }
}

TEST_F(DemoForm, NameClickAsksWithTheCurrentValue) {
    std::string asked;
    for (const bool confirm : {true, false}) {
        SetInputQueryHandler([&](const std::string& caption, const std::string& prompt, std::string& value) {
            asked = caption + "/" + prompt + "/" + value;
            if (confirm) value = "Grace";
            return confirm;
        });
        std::string value = "?";
        form.Corvela1ParamClick(form.Corvela1, nullptr, "name", value);
        EXPECT_EQ(asked, "Customer/Name/?");
        EXPECT_EQ(value, confirm ? "Grace" : "?");
    }
    // The handler refers to local variables of this test, so it has to be removed before they go
    // out of scope.
    SetInputQueryHandler(nullptr);
}

// The name param through the real control: the click handler's dialog, the veto, undo.
class DemoName : public DemoForm {
protected:
    // ClickName leaves its handler installed, and that handler refers to locals that ended with
    // the call. Removing it here keeps it from reaching a later test.
    ~DemoName() override { SetInputQueryHandler(nullptr); }
    // Clicks the name param; the dialog shows what it is asked with and answers typed.
    std::string ClickName(const std::string& typed) {
        // Stays empty if the click never opens the dialog, so callers that compare the result also
        // notice a missing dialog.
        std::string shown;
        SetInputQueryHandler([&](const std::string&, const std::string&, std::string& value) {
            shown = value;
            value = typed;
            return true;
        });
        form.Corvela1->ActivateParam(NameNode(), "name", TRect{});
        return shown;
    }
    void Undo() {
        // The tree needs the focus in an active window for Ctrl+Z to arrive as it would from a
        // user.
        form.Corvela1->activateWindow();
        form.Corvela1->setFocus();
        QTest::keyClick(form.Corvela1, Qt::Key_Z, Qt::ControlModifier);
    }
};

TEST_F(DemoName, TheDialogShowsThePlainNameAndWhatIsTypedStaysText) {
    struct Case {
        const char* typed;
        const char* stored;
    };
    const Case cases[] = {
        {"Ann <A href=\"x\"></A>", "Ann &lt;A href=&quot;x&quot;&gt;&lt;/A&gt;"},
        {"Smith & Sons", "Smith &amp; Sons"},
        {"&lt;", "&amp;lt;"},
    };
    // Each round expects the dialog to open with the name typed in the round before, so the order
    // of the cases matters.
    std::string previous = "?";
    for (const Case& c : cases) {
        EXPECT_EQ(ClickName(c.typed), previous) << "shown decoded";
        std::string stored;
        ASSERT_TRUE(FindParamValue(NameNode()->Text(), "name", stored)) << c.typed;
        // Typing the four characters &lt; stores &amp;lt; because the ampersand itself is encoded;
        // decoding once gives back the typed text, not a bracket.
        EXPECT_EQ(stored, c.stored);
        EXPECT_EQ(form.Corvela1->GetParam(NameNode(), "name"), c.typed);
        previous = c.typed;
    }
}

TEST_F(DemoName, AnEmptyNameIsRefusedWithTheReasonInTheLabel) {
    for (const char* typed : {"", "   "}) {
        const std::string before = NameNode()->Text();
        ClickName(typed);
        EXPECT_EQ(NameNode()->Text(), before) << "'" << typed << "'";
        EXPECT_EQ(form.Name->Caption(), "A customer needs a name.");
        // A refused name must not leave an undo step behind, or Ctrl+Z would appear to do nothing.
        EXPECT_FALSE(form.Corvela1->UndoStack()->canUndo());
    }
    // An accepted name also clears the reason left in the label by the refusals above.
    ClickName("Grace");
    EXPECT_EQ(form.Corvela1->GetParam(NameNode(), "name"), "Grace");
    EXPECT_EQ(form.Name->Caption(), "");
}

TEST_F(DemoName, CtrlZTakesBackTheLastChange) {
    TTreeNode* brand = form.Corvela1->Items().Item(4);
    form.Corvela1->SetSelected(brand);
    // Changes a second node first, so the two undo steps below show that one stack covers the
    // whole tree and takes back the newest change first.
    form.Corvela1->CommitParam("mm", "Dell");
    ClickName("Grace");
    EXPECT_EQ(form.Corvela1->UndoStack()->undoText(), "Change Customer name to Grace");
    Undo();
    EXPECT_EQ(form.Corvela1->GetParam(NameNode(), "name"), "?");
    EXPECT_EQ(form.Corvela1->GetParam(brand, "mm"), "Dell");
    Undo();
    EXPECT_EQ(form.Corvela1->GetParam(brand, "mm"), "IBM");
}

} // namespace
} // namespace corvela
