// The stored form description: reading, writing, events by method name, errors.
#include "platform/forms/streaming.h"
#include "platform/treeview/treeview.h"
#include "unit/demo_tree.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

namespace corvela {
namespace {

using TPickEvent = std::function<void(TComponent* Sender, const std::string& value)>;

// A component with one property of each kind and a node list, counting live instances so
// that a failed read can be seen to leave nothing behind.
class TSample : public TComponent {
  public:
    // The constructor and destructor move the shared counter in step, so it returns to zero only
    // when each sample made has also been destroyed, including those created by a read that fails
    // partway.
    explicit TSample(TComponent* owner) : TComponent(owner) { ++alive; }
    ~TSample() override { --alive; }
    static inline int alive = 0;

    // The initial value must match the default given for this property in MakeRegistry. A new
    // sample holds 19, and the writer leaves out a value equal to the registered default, so a
    // differing pair would make an omitted line read back as another number.
    int Indent = 19;
    int Limit = 0; // always stored
    TColor Color = clWindow;
    bool Flag = false;  // always stored
    bool Shown = false; // stored only when True
    std::string Hint;
    int Sort = 0;
    unsigned Style = 0;
    TTreeNodes Items;
    // A plain reference to another component, not ownership: samples are freed through their
    // owner. In the form text it is stored as the other component's name.
    TSample* Buddy = nullptr;
    TPickEvent OnPick;
    int nodesSeenByLoaded = -1;
    std::string buddyHintSeenByLoaded;

    // Takes a snapshot of what can be seen at the moment loading ends. Copying the buddy's Hint
    // here shows whether the reference was already resolved and the other component's properties
    // already read, which a check after the read could not tell.
    void Loaded() override {
        TComponent::Loaded();
        nodesSeenByLoaded = Items.Count();
        if (Buddy) buddyHintSeenByLoaded = Buddy->Hint;
    }
};

// Root component for the tests. It owns the samples and supplies the methods that their events are
// bound to by name; the handlers append to one list, so a test can tell which handler ran, in what
// order and with which value.
class TSampleForm : public TComponent {
  public:
    explicit TSampleForm(TComponent* owner) : TComponent(owner) {}
    std::string Caption;
    std::vector<std::string> picks;
    // Puts the sender's name in the entry, while OtherPick writes a fixed word, so the recorded
    // text identifies the handler as well as the argument.
    void SamplePick(TComponent* Sender, const std::string& value) {
        picks.push_back(Sender->Name() + "=" + value);
    }
    void OtherPick(TComponent*, const std::string& value) { picks.push_back("other " + value); }
    // Takes an int and thus cannot serve as a TPickEvent. It is published all the same, so that a
    // name which is found but has the wrong signature can be told apart from a name that does not
    // exist.
    void NotAPick(int) {}
};

// Builds a fresh registry on each call. The order of the properties in the list is the order in
// which they are written, so moving an entry changes the expected texts below. Limit and Flag are
// given no default and are therefore written even when they hold 0 or False.
TClassRegistry MakeRegistry() {
    using S = TSample;
    TClassRegistry r;
    r.Register<TSampleForm>("TSampleForm",
                            {StringProperty<TSampleForm>(
                                "Caption", [](const TSampleForm& f) { return f.Caption; },
                                [](TSampleForm& f, const std::string& v) { f.Caption = v; }, "")},
                            {PublishedMethod<TPickEvent>("SamplePick", &TSampleForm::SamplePick),
                             PublishedMethod<TPickEvent>("OtherPick", &TSampleForm::OtherPick),
                             PublishedMethod<std::function<void(int)>>("NotAPick", &TSampleForm::NotAPick)});
    r.Register<TSample>(
        "TSample",
        {
            IntegerProperty<S>(
                "Indent", &S::Indent, [](S& s, int v) { s.Indent = v; }, 19),
            IntegerProperty<S>("Limit", &S::Limit,
                               [](S& s, int v) {
                                   // Gives the tests a setter that fails in the middle of a read,
                                   // after other components may already exist. It throws a plain
                                   // runtime_error, so the reader has to turn it into an
                                   // EReadError carrying the line.
                                   if (v == 13) throw std::runtime_error("unlucky limit");
                                   s.Limit = v;
                               }),
            ColorProperty<S>(
                "Color", &S::Color, [](S& s, TColor c) { s.Color = c; }, clWindow),
            BooleanProperty<S>("Flag", &S::Flag, [](S& s, bool v) { s.Flag = v; }),
            BooleanProperty<S>(
                "Shown", &S::Shown, [](S& s, bool v) { s.Shown = v; }, false),
            StringProperty<S>(
                "Hint", &S::Hint, [](S& s, const std::string& v) { s.Hint = v; }, ""),
            EnumProperty<S>(
                "SortType", {"stNone", "stData", "stText", "stBoth"}, &S::Sort,
                [](S& s, int v) { s.Sort = v; }, 0),
            SetProperty<S>(
                "Style", {"fsBold", "fsItalic", "fsUnderline"}, &S::Style,
                [](S& s, unsigned v) { s.Style = v; }, 0u),
            ItemsDataProperty([](TComponent& c) -> TTreeNodes& { return dynamic_cast<S&>(c).Items; }),
            ComponentProperty<S, S>("Buddy", &S::Buddy, [](S& s, S* b) { s.Buddy = b; }),
            EventProperty<S>("OnPick", &S::OnPick),
        });
    return r;
}

// What a form holding the demo tree is written as; reading it and writing again must
// give the same text.
std::string DemoFormText() {
    TSampleForm form(nullptr);
    form.SetName("Form1");
    // Holds both kinds of quote: the apostrophe is the delimiter in the text and must be doubled,
    // while the double quotes pass through unchanged.
    form.Caption = "It's \"demo\"";
    // The form becomes the owner and frees the sample when it goes out of scope, so nothing here
    // deletes it.
    auto* tree = new TSample(&form);
    tree->SetName("Tree1");
    tree->Color = clGreen;
    tree->Limit = 0;
    tree->Style = fsBold | fsUnderline;
    // The tab cannot stand inside the quotes, so the string is split around a character code:
    // 'tab'#9'here'.
    tree->Hint = "tab\there";
    testing::AddDemoNodes(tree->Items);
    return WriteComponent(form, MakeRegistry());
}

TEST(Streaming, WritesDeclarationOrderAndOnlyWhatDiffersFromTheDefault) {
    TSampleForm form(nullptr);
    form.SetName("Form1");
    auto* a = new TSample(&form);
    a->SetName("A");
    a->Indent = 19;      // the default: not written
    a->Shown = true;     // differs from its default
    a->Color = 0x123456; // a colour without a name
    // The value is a zero-based index into the registered names, so 2 is written as stText.
    a->Sort = 2;
    // One node with a one-letter caption takes 4 bytes for the root count, 4 for the record size,
    // 25 for the fixed part and 1 for the text. These 34 bytes are written as a line of 32 and a
    // line of 2.
    a->Items.Add(nullptr, "x");
    auto* b = new TSample(&form);
    b->SetName("B");
    a->Buddy = b;
    // Only the method's name is set here and OnPick itself stays empty, so the OnPick line in the
    // result comes from the stored name.
    a->SetBoundMethod("OnPick", "SamplePick");
    // The owner is still the form; only the parent changes, and the parent decides where the
    // object block appears. Buddy = B is therefore written before the block that defines B.
    b->SetParentComponent(a); // nested inside A in the text

    // B shows the minimum: with each property at its initial value only Limit and Flag remain, and
    // the empty node list, the null Buddy and the unbound event leave no line.
    EXPECT_EQ(WriteComponent(form, MakeRegistry()),
              "object Form1: TSampleForm\n"
              "  object A: TSample\n"
              "    Limit = 0\n"
              "    Color = 1193046\n"
              "    Flag = False\n"
              "    Shown = True\n"
              "    SortType = stText\n"
              "    Items.Data = {\n"
              "      010000001A0000000000000000000000FFFFFFFFFFFFFFFF0000000000000000\n"
              "      0178}\n"
              "    Buddy = B\n"
              "    OnPick = SamplePick\n"
              "    object B: TSample\n"
              "      Limit = 0\n"
              "      Flag = False\n"
              "    end\n"
              "  end\n"
              "end\n");
}

TEST(Streaming, AFormReadAndWrittenAgainGivesTheSameTextAndNodeData) {
    const std::string text = DemoFormText();
    // These three checks stop the test on failure, because a round trip from a wrongly written
    // text would prove little. They cover the doubled apostrophe, the character code and a set
    // that skips its middle member.
    ASSERT_NE(text.find("Caption = 'It''s \"demo\"'"), std::string::npos) << text;
    ASSERT_NE(text.find("Hint = 'tab'#9'here'"), std::string::npos) << text;
    ASSERT_NE(text.find("Style = [fsBold, fsUnderline]"), std::string::npos) << text;

    const TClassRegistry registry = MakeRegistry();
    // The returned root owns the whole tree, so the references taken below are valid only while it
    // lives.
    std::unique_ptr<TComponent> root = ReadComponent(text, registry);
    auto& form = dynamic_cast<TSampleForm&>(*root);
    // The component is stored as Tree1 and looked up as tree1, which also checks that names are
    // found regardless of case.
    auto& tree = dynamic_cast<TSample&>(*form.FindComponent("tree1"));
    EXPECT_EQ(form.Caption, "It's \"demo\"");
    EXPECT_EQ(tree.Hint, "tab\there");
    EXPECT_EQ(tree.Items.Count(), 11);

    // Compares with a list built directly in memory, so an error made in the same way by writing
    // and reading the form text would still show up in the node bytes.
    TTreeNodes demo;
    testing::AddDemoNodes(demo);
    EXPECT_EQ(tree.Items.WriteData(), demo.WriteData());
    EXPECT_EQ(WriteComponent(form, registry), text);
}

TEST(Streaming, CaptionsWithNulAndNonUtf8BytesKeepEveryCharacterAndWriteBackStable) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string stored;  // the value as the text holds it
        std::string caption; // what it reads as: UTF-8
    };
    // Expected captions that contain a NUL carry the s suffix. Without it the string would be
    // built from a character pointer and end at the first NUL, turning "a\0b" into "a".
    const Case cases[] = {
        {"NUL inside", "'a'#0'b'", "a\0b"s},
        {"NUL only", "#0#0", "\0\0"s},
        {"Windows-1252 bytes", "'caf\xE9 '#150' \x80'", "caf\u00E9 \u2013 \u20AC"},
        {"both", "#0'\xF6\xFF'#0#150'x'", "\0\u00F6\u00FF\0\u2013x"s},
        {"UTF-8 with NUL stays as it is", "'\xC3\xA9'#0'\xE2\x82\xAC'", "\u00E9\0\u20AC"s},
    };
    const TClassRegistry registry = MakeRegistry();
    // The first write may differ from the stored text, since a Windows-1252 value comes back as
    // UTF-8. Stability is therefore checked between the first and the second write, not against
    // the input.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::unique_ptr<TComponent> first =
            ReadComponent("object F: TSampleForm\n  Caption = " + k.stored + "\nend\n", registry);
        EXPECT_EQ(dynamic_cast<TSampleForm&>(*first).Caption, k.caption);
        const std::string written = WriteComponent(*first, registry);
        std::unique_ptr<TComponent> again = ReadComponent(written, registry);
        EXPECT_EQ(dynamic_cast<TSampleForm&>(*again).Caption, k.caption);
        EXPECT_EQ(WriteComponent(*again, registry), written);
    }
}

TEST(Streaming, EventsBindToTheFormsMethodsAndLoadedRunsAfterTheWholeForm) {
    const std::string text = "object F: TSampleForm\n"
                             "  object First: TSample\n"
                             "    Buddy = Second\n"      // a component read later
                             "    OnPick = samplepick\n" // names ignore ASCII case
                             "  end\n"
                             "  object Second: TSample\n"
                             "    Hint = 'read after First'\n"
                             "    sorttype = STBOTH\n"
                             "    Flag = true\n"
                             "    OnPick = OtherPick\n"
                             "  end\n"
                             "end\n";
    const TClassRegistry registry = MakeRegistry();
    // First names Second before that component exists, so the reference has to be kept and
    // resolved later. The events name methods of the root form, not of the samples that hold them.
    std::unique_ptr<TComponent> root = ReadComponent(text, registry);
    auto& form = dynamic_cast<TSampleForm&>(*root);
    auto& first = dynamic_cast<TSample&>(*form.FindComponent("First"));
    auto& second = dynamic_cast<TSample&>(*form.FindComponent("Second"));

    EXPECT_EQ(first.Buddy, &second);
    // Holds only if Loaded of First ran after the properties of Second were read, even though
    // First is complete earlier in the text.
    EXPECT_EQ(first.buddyHintSeenByLoaded, "read after First");
    EXPECT_FALSE(first.Loading());
    // STBOTH matches stBoth without regard to case, and that name has index 3 in the registered
    // list.
    EXPECT_EQ(second.Sort, 3);
    EXPECT_TRUE(second.Flag);
    // Calling the events shows that they are bound to this form instance: the entries land in its
    // own picks.
    first.OnPick(&first, "Dell");
    second.OnPick(&second, "IBM");
    EXPECT_EQ(form.picks, (std::vector<std::string>{"First=Dell", "other IBM"}));
    // Written back under the methods' own spelling.
    EXPECT_NE(WriteComponent(form, registry).find("OnPick = SamplePick"), std::string::npos);
}

// A text that must not be read: the line it fails on and what the message says.
struct BadForm {
    const char* name;
    std::string text;
    // Counted from 1 over the whole text. For an unterminated object it is the last line of the
    // text, while the message also names the line where the object began.
    int line;
    const char* says;
};

std::string WithItems(const std::string& hex) {
    return "object F: TSampleForm\n  object T: TSample\n    Hint = 'x'\n    Items.Data = {\n" + hex +
           "}\n  end\nend\n";
}

const std::vector<BadForm>& BadForms() {
    // Built once, on the first call, and returned by reference. In the last case T is complete
    // before the setter in U fails, so a finished component and a half-read one both have to be
    // freed.
    static const std::vector<BadForm> cases = {
        {"unknown class", "object F: TSampleForm\n  object T: TNoSuch\n  end\nend\n", 2,
         "unknown class 'TNoSuch'"},
        {"unknown property",
         "object F: TSampleForm\n  object T: TSample\n    Indent = 3\n    Colour = clRed\n  end\nend\n", 4,
         "TSample has no property 'Colour'"},
        {"integer expected", "object F: TSampleForm\n  object T: TSample\n    Indent = 'wide'\n  end\nend\n",
         3, "expects an integer"},
        {"unknown colour", "object F: TSampleForm\n  object T: TSample\n    Color = clMauve\n  end\nend\n", 3,
         "'clMauve' is not a colour"},
        {"unknown enum value",
         "object F: TSampleForm\n  object T: TSample\n    SortType = stRandom\n  end\nend\n", 3,
         "not a value of property 'SortType'"},
        {"unknown set member",
         "object F: TSampleForm\n  object T: TSample\n    Style = [fsBold, fsWavy]\n  end\nend\n", 3,
         "'fsWavy' is not a member"},
        {"unknown method", "object F: TSampleForm\n  object T: TSample\n    OnPick = Nowhere\n  end\nend\n",
         3, "no published method 'Nowhere'"},
        {"method of another event type",
         "object F: TSampleForm\n  object T: TSample\n    OnPick = NotAPick\n  end\nend\n", 3,
         "does not fit event 'OnPick'"},
        {"unknown component", "object F: TSampleForm\n  object T: TSample\n    Buddy = Ghost\n  end\nend\n",
         3, "no component named 'Ghost'"},
        {"duplicate name",
         "object F: TSampleForm\n  object T: TSample\n  end\n  object t: TSample\n  end\nend\n", 4,
         "already exists"},
        {"unterminated string", "object F: TSampleForm\n  Caption = 'open\nend\n", 2, "unterminated string"},
        {"bad hex digit", WithItems("      0100000G"), 5, "bad hex digit 'G'"},
        {"odd hex digits", WithItems("      010"), 5, "odd number of hex digits"},
        {"binary block without end",
         "object F: TSampleForm\n  object T: TSample\n    Items.Data = {\n      0100\n", 5,
         "started on line 3 has no closing '}'"},
        {"node data that runs short", WithItems("      01000000\n      1A000000"), 4,
         "Items.Data: node data: node record size 26 runs past the end of the data at byte offset 4"},
        {"truncated form", "object F: TSampleForm\n  object T: TSample\n    Indent = 3\n", 3,
         "unexpected end of text: object T of line 2 has no 'end'"},
        {"text after the end", "object F: TSampleForm\nend\nend\n", 3, "text after the final 'end'"},
        {"missing equals", "object F: TSampleForm\n  Caption 'x'\nend\n", 2, "'=' expected"},
        {"setter that fails",
         "object F: TSampleForm\n  object T: TSample\n  end\n  object U: TSample\n    Limit = 13\n  "
         "end\nend\n",
         5, "unlucky limit"},
    };
    return cases;
}

class StreamingErrors : public ::testing::TestWithParam<BadForm> {};

TEST_P(StreamingErrors, NameTheLineAndBuildNothing) {
    const TClassRegistry registry = MakeRegistry();
    // Must hold before the read, otherwise a sample left over from another test would be blamed on
    // this case by the final check.
    ASSERT_EQ(TSample::alive, 0);
    try {
        // Only EReadError is caught below. Another exception type, such as the setter's own
        // runtime_error, would escape and fail the test.
        ReadComponent(GetParam().text, registry);
        FAIL() << "read without complaint";
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Line(), GetParam().line) << e.what();
        EXPECT_NE(std::string(e.what()).find(GetParam().says), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).rfind("line " + std::to_string(GetParam().line) + ": ", 0), 0u)
            << e.what();
    }
    EXPECT_EQ(TSample::alive, 0);
}

// GoogleTest accepts only letters, digits and underscores in these names, so "unknown class"
// becomes unknown_class. The cast matters because isalnum is undefined for negative char values.
INSTANTIATE_TEST_SUITE_P(Bad, StreamingErrors, ::testing::ValuesIn(BadForms()), [](const auto& info) {
    std::string n = info.param.name;
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
});

TEST(Streaming, ReadingIntoAnExistingFormFreesWhatItMadeWhenASetterFails) {
    const TClassRegistry registry = MakeRegistry();
    TSampleForm form(nullptr);
    // The form belongs to the caller and survives the failure; only the components made by this
    // read, T and U, are taken away again.
    EXPECT_THROW(ReadComponentInto(form,
                                   "object F: TSampleForm\n  object T: TSample\n  end\n"
                                   "  object U: TSample\n    Limit = 13\n  end\nend\n",
                                   registry),
                 EReadError);
    EXPECT_EQ(form.ComponentCount(), 0);
    EXPECT_EQ(TSample::alive, 0);

    // The same form is used again, with a component once more called T. Names must be unique, so
    // this succeeds only if the failed read left no T behind.
    ReadComponentInto(form, "object F: TSampleForm\n  Caption = 'ok'\n  object T: TSample\n  end\nend\n",
                      registry);
    EXPECT_EQ(form.Caption, "ok");
    EXPECT_EQ(form.ComponentCount(), 1);
}

TEST(Components, ARemovedComponentIsAnnouncedToTheOthersOfItsOwner) {
    TSampleForm form(nullptr);
    struct TWatcher : TComponent {
        using TComponent::TComponent;
        TComponent* target = nullptr;
        // The component is being removed, so its pointer is compared and not followed. Checking
        // the operation as well as the address keeps other notifications about the target from
        // clearing it.
        void Notification(TComponent* c, TOperation op) override {
            if (op == TOperation::opRemove && c == target) target = nullptr;
            TComponent::Notification(c, op);
        }
    };
    auto* watcher = new TWatcher(&form);
    auto* list = new TSample(&form);
    watcher->target = list;
    // Deleting an owned component directly also takes it off the owner's list, which is why one
    // component remains and the form does not free it a second time.
    delete list;
    EXPECT_EQ(watcher->target, nullptr);
    EXPECT_EQ(form.ComponentCount(), 1);
}

} // namespace
} // namespace corvela
