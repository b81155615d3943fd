// Fuzz target for the stored-form reader.
//
// Input: the text of a stored form. The registry knows a form, a tree view with all its
// published properties and events, an image list, a popup menu and a component with one
// property of each kind. A text is either refused with EReadError (nothing left behind) or
// read; what was read is written, and that text reads and writes back unchanged.
#include "fuzz_check.h"
#include "platform/forms/forms.h"
#include "platform/forms/streaming.h"
#include "platform/treeview/treeview.h"

#include <QApplication>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

using namespace corvela;

namespace {

using TPickEvent = std::function<void(TComponent* Sender, const std::string& value)>;

class TFuzzForm : public TForm {
  public:
    using TForm::TForm;
    void Pick(TComponent*, const std::string&) {}
    void Node(TComponent*, TTreeNode*) {}
    void Notify(TComponent*) {}
};

class TPlain : public TComponent {
  public:
    using TComponent::TComponent;
    int Number = 0;
    bool Flag = false;
    std::string Text;
    int Choice = 0;
    unsigned Bits = 0;
    TColor Color = clWindow;
    TCursor Cursor = crDefault;
    TTreeNodes Items;
    TPlain* Buddy = nullptr;
    TPickEvent OnPick;
};

const TClassRegistry& Registry() {
    static const TClassRegistry registry = [] {
        using P = TPlain;
        TClassRegistry r;
        RegisterStandardControls(r);
        std::vector<TPropInfo> formProps = TForm::PublishedProperties();
        r.Register<TFuzzForm>("TFuzzForm", std::move(formProps),
                              {PublishedMethod<TPickEvent>("Pick", &TFuzzForm::Pick),
                               PublishedMethod<TTreeNodeEvent>("Node", &TFuzzForm::Node),
                               PublishedMethod<TNotifyEvent>("Notify", &TFuzzForm::Notify)});
        r.Register<TCustomTreeView>(
            "TTreeView",
            TCustomTreeView::PublishedProperties(
                {"Left",           "Top",        "Width",       "Height",           "Align",
                 "BorderStyle",    "Color",      "Ctl3D",       "Cursor",           "DragCursor",
                 "DragMode",       "Enabled",    "Font",        "HideSelection",    "Indent",
                 "ItemHeight",     "Items",      "ParentColor", "ParentCtl3D",      "ParentFont",
                 "ParentShowHint", "PopupMenu",  "ReadOnly",    "RightClickSelect", "ShowButtons",
                 "ShowHint",       "ShowLines",  "ShowRoot",    "SortType",         "StateImages",
                 "TabOrder",       "TabStop",    "Visible",     "OnChange",         "OnClick",
                 "OnDeletion",     "OnExpanded", "OnEnter"}));
        r.Register<P>(
            "TPlain",
            {
                IntegerProperty<P>(
                    "Number", &P::Number, [](P& p, int v) { p.Number = v; }, 0),
                BooleanProperty<P>(
                    "Flag", &P::Flag, [](P& p, bool v) { p.Flag = v; }, false),
                StringProperty<P>(
                    "Text", &P::Text, [](P& p, const std::string& v) { p.Text = v; }, ""),
                EnumProperty<P>(
                    "Choice", {"chOne", "chTwo", "chThree"}, &P::Choice, [](P& p, int v) { p.Choice = v; },
                    0),
                SetProperty<P>(
                    "Bits", {"bA", "bB", "bC"}, &P::Bits, [](P& p, unsigned v) { p.Bits = v; }, 0u),
                ColorProperty<P>(
                    "Color", &P::Color, [](P& p, TColor c) { p.Color = c; }, clWindow),
                CursorProperty<P>("Cursor", &P::Cursor, [](P& p, TCursor c) { p.Cursor = c; }),
                ItemsDataProperty([](TComponent& c) -> TTreeNodes& { return dynamic_cast<P&>(c).Items; }),
                ComponentProperty<P, P>("Buddy", &P::Buddy, [](P& p, P* b) { p.Buddy = b; }),
                EventProperty<P>("OnPick", &P::OnPick),
            });
        return r;
    }();
    return registry;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_form_reader";
    static char* argv[] = {name, nullptr};
    // Lives until the process ends: destroyed among the other statics, it crashes in Qt's
    // clean-up routines.
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    (void)Registry();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<TComponent> form;
    try {
        form = ReadComponent(text, Registry());
    } catch (const EReadError&) {
        return 0;
    }
    std::string written;
    try {
        written = WriteComponent(*form, Registry());
    } catch (const EWriteError&) {
        return 0; // a component read without a name cannot be written
    }
    std::unique_ptr<TComponent> again = ReadComponent(written, Registry());
    FUZZ_CHECK(WriteComponent(*again, Registry()) == written);
    return 0;
}
