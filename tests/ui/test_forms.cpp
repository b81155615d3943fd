// The standard controls of a stored form: texts that live in Qt widgets.
#include "platform/forms/forms.h"
#include "platform/forms/streaming.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace corvela {
namespace {

// A form caption, a button caption and an edit's text are kept by their Qt widget, so they
// make a trip through QString on the way in and out; a label caption is kept as read.
TEST(FormControls, TextsKeptByQtWidgetsKeepNulAndNonAsciiCharacters) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string stored;
        std::string text;
    };
    const Case cases[] = {
        {"NUL and line break inside", "'a'#0'b'#13#10'c'", "a\0b\r\nc"s},
        {"Windows-1252 bytes", "'\xF6'#150'\x80'", "\u00F6\u2013\u20AC"},
        {"both", "#0'\xF6\xFF'#0#150", "\0\u00F6\u00FF\0\u2013"s},
    };
    // Where each control's text is, given the form that was read.
    struct Holder {
        const char* name;
        std::function<std::string(const TComponent& form)> text;
    };
    const Holder holders[] = {
        {"form", [](const TComponent& f) { return dynamic_cast<const TForm&>(f).Caption(); }},
        {"button",
         [](const TComponent& f) { return dynamic_cast<const TButton&>(*f.FindComponent("B")).Caption(); }},
        {"label",
         [](const TComponent& f) { return dynamic_cast<const TLabel&>(*f.FindComponent("L")).Caption(); }},
        {"edit",
         [](const TComponent& f) { return dynamic_cast<const TEdit&>(*f.FindComponent("E")).Text(); }},
    };
    TClassRegistry registry;
    RegisterStandardControls(registry);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string text = "object F: TForm\n  Caption = " + k.stored +
                                 "\n  object B: TButton\n    Caption = " + k.stored +
                                 "\n  end\n  object L: TLabel\n    Caption = " + k.stored +
                                 "\n  end\n  object E: TEdit\n    Text = " + k.stored + "\n  end\nend\n";
        std::unique_ptr<TComponent> first = ReadComponent(text, registry);
        const std::string written = WriteComponent(*first, registry);
        std::unique_ptr<TComponent> again = ReadComponent(written, registry);
        for (const Holder& h : holders) {
            SCOPED_TRACE(h.name);
            EXPECT_EQ(h.text(*first), k.text);
            EXPECT_EQ(h.text(*again), k.text);
        }
        EXPECT_EQ(WriteComponent(*again, registry), written);
    }
}

// A label sizes itself to its caption, but the width a form stores holds when the form is read
// (before, the caption read after it measured the label again, and a form read and written twice
// came out with another width).
TEST(FormControls, LabelKeepsTheStoredWidthAndSizesToACaptionSetLater) {
    TClassRegistry registry;
    RegisterStandardControls(registry);
    const auto label = [](const TComponent& form) -> const TLabel& {
        return dynamic_cast<const TLabel&>(*form.FindComponent("L"));
    };
    std::unique_ptr<TComponent> stored = ReadComponent(
        "object F: TForm\n  object L: TLabel\n    Width = 7\n    Caption = 'a caption wider than seven'\n  end\nend\n",
        registry);
    EXPECT_EQ(label(*stored).width(), 7);
    EXPECT_NE(WriteComponent(*stored, registry).find("Width = 7\n"), std::string::npos);

    std::unique_ptr<TComponent> unsized = ReadComponent(
        "object F: TForm\n  object L: TLabel\n    Caption = 'a caption wider than seven'\n  end\nend\n", registry);
    const int fitted = label(*unsized).width();
    EXPECT_GT(fitted, 7);

    auto& edited = const_cast<TLabel&>(label(*stored));
    edited.SetCaption("a caption wider than seven");
    EXPECT_EQ(edited.width(), fitted);
}

} // namespace
} // namespace corvela
