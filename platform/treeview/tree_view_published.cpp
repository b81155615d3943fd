// The published properties and events of the tree view, by name, for the classes that
// publish them.
#include "platform/forms/forms.h"
#include "platform/forms/properties.h"
#include "platform/treeview/node_data.h"
#include "platform/treeview/tree_view.h"

#include <optional>

namespace corvela {

namespace {

// Finds one event by its exact, case-sensitive name. A name that is no event gives nullopt, and
// PublishedProperties relies on that to go on to the ordinary properties.
std::optional<TPropInfo> ViewEvent(std::string_view name) {
    using V = TCustomTreeView;
    // Each row ties the stored name to the member that holds the handler. An event added to the
    // class needs a row here too; without one its name falls through PublishedProperties to
    // WidgetProperty.
    std::vector<TPropInfo> events{
        EventProperty<V>("OnChange", &V::OnChange),
        EventProperty<V>("OnChanging", &V::OnChanging),
        EventProperty<V>("OnClick", &V::OnClick),
        EventProperty<V>("OnCollapsing", &V::OnCollapsing),
        EventProperty<V>("OnCollapsed", &V::OnCollapsed),
        EventProperty<V>("OnCompare", &V::OnCompare),
        EventProperty<V>("OnDblClick", &V::OnDblClick),
        EventProperty<V>("OnDeletion", &V::OnDeletion),
        EventProperty<V>("OnDragDrop", &V::OnDragDrop),
        EventProperty<V>("OnDragOver", &V::OnDragOver),
        EventProperty<V>("OnEdited", &V::OnEdited),
        EventProperty<V>("OnEditing", &V::OnEditing),
        EventProperty<V>("OnEndDrag", &V::OnEndDrag),
        EventProperty<V>("OnEnter", &V::OnEnter),
        EventProperty<V>("OnExit", &V::OnExit),
        EventProperty<V>("OnExpanding", &V::OnExpanding),
        EventProperty<V>("OnExpanded", &V::OnExpanded),
        EventProperty<V>("OnGetImageIndex", &V::OnGetImageIndex),
        EventProperty<V>("OnGetSelectedIndex", &V::OnGetSelectedIndex),
        EventProperty<V>("OnKeyDown", &V::OnKeyDown),
        EventProperty<V>("OnKeyPress", &V::OnKeyPress),
        EventProperty<V>("OnKeyUp", &V::OnKeyUp),
        EventProperty<V>("OnMouseDown", &V::OnMouseDown),
        EventProperty<V>("OnMouseMove", &V::OnMouseMove),
        EventProperty<V>("OnMouseUp", &V::OnMouseUp),
        EventProperty<V>("OnStartDrag", &V::OnStartDrag),
    };
    // The table is local and dies on return, so the match is moved out. Without std::move the
    // entry would be copied, because p is a reference into the vector.
    for (TPropInfo& p : events)
        if (p.Name == name) return std::move(p);
    return std::nullopt;
}

// Fits a getter and setter of any enum class to the integer form that EnumProperty takes. names is
// indexed by the enumerator's value, so its order must follow the declaration: with Align,
// "alClient" stands sixth because alClient is 5. def is such a number as well, so the 1 passed for
// BorderStyle means bsSingle.
template <class E>
TPropInfo EnumOf(std::string name, std::vector<std::string> names, E (TCustomTreeView::*get)() const,
                 void (TCustomTreeView::*set)(E), int def) {
    using V = TCustomTreeView;
    // The member pointers are captured by value, so the lambdas stay valid after this call
    // returns. The setter casts i straight to E, so i has to be an index into names.
    return EnumProperty<V>(
        std::move(name), std::move(names), [get](const V& v) { return static_cast<int>((v.*get)()); },
        [set](V& v, int i) { (v.*set)(static_cast<E>(i)); }, def);
}

} // namespace

// Returns the entries in the order of names. A name gives one entry, except "Font", which gives as
// many as FontProperties returns. A repeated name gives repeated entries, and an empty list gives
// an empty result.
std::vector<TPropInfo> TCustomTreeView::PublishedProperties(std::initializer_list<std::string_view> names) {
    using V = TCustomTreeView;
    std::vector<TPropInfo> out;
    // Events are tried first, then the view's own properties, and whatever is left goes to
    // WidgetProperty. A misspelt name is therefore not caught in this chain but handed to that
    // last call.
    for (std::string_view name : names) {
        // The condition holds only when ViewEvent found a row, so dereferencing event in the
        // branch is valid, and its content can be moved because event is not used again.
        if (std::optional<TPropInfo> event = ViewEvent(name))
            out.push_back(std::move(*event));
        else if (name == "Align")
            out.push_back(EnumOf("Align", {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"},
                                 &V::Align, &V::SetAlign, 0));
        else if (name == "DragMode")
            out.push_back(EnumOf("DragMode", {"dmManual", "dmAutomatic"}, &V::DragMode, &V::SetDragMode, 0));
        else if (name == "Ctl3D")
            out.push_back(BooleanProperty<V>("Ctl3D", &V::Ctl3D, &V::SetCtl3D, true));
        else if (name == "DragCursor")
            out.push_back(CursorProperty<V>("DragCursor", &V::DragCursor, &V::SetDragCursor, crDrag));
        else if (name == "ParentColor")
            out.push_back(BooleanProperty<V>("ParentColor", &V::ParentColor, &V::SetParentColor, false));
        else if (name == "ParentCtl3D")
            out.push_back(BooleanProperty<V>("ParentCtl3D", &V::ParentCtl3D, &V::SetParentCtl3D, true));
        else if (name == "ParentFont")
            out.push_back(BooleanProperty<V>("ParentFont", &V::ParentFont, &V::SetParentFont, true));
        else if (name == "ParentShowHint")
            out.push_back(
                BooleanProperty<V>("ParentShowHint", &V::ParentShowHint, &V::SetParentShowHint, true));
        else if (name == "ShowHint")
            out.push_back(BooleanProperty<V>("ShowHint", &V::ShowHint, &V::SetShowHint, false));
        else if (name == "TabStop")
            out.push_back(BooleanProperty<V>("TabStop", &V::TabStop, &V::SetTabStop, true));
        else if (name == "PopupMenu")
            out.push_back(ComponentProperty<V, TPopupMenu>("PopupMenu", &V::PopupMenu, &V::SetPopupMenu));
        else if (name == "StateImages")
            out.push_back(ComponentProperty<V, TFormImageList>(
                "StateImages", [](const V& v) { return dynamic_cast<TFormImageList*>(v.StateImages()); },
                [](V& v, TFormImageList* list) { v.SetStateImages(list); }));
        else if (name == "Color")
            out.push_back(ColorProperty<V>("Color", &V::Color, &V::SetColor, clWindow));
        else if (name == "Cursor")
            out.push_back(CursorProperty<V>("Cursor", &V::Cursor, &V::SetCursor, crDefault));
        else if (name == "HideSelection")
            out.push_back(BooleanProperty<V>("HideSelection", &V::HideSelection, &V::SetHideSelection, true));
        else if (name == "Indent")
            out.push_back(IntegerProperty<V>("Indent", &V::Indent, &V::SetIndent, 19));
        else if (name == "ItemHeight")
            out.push_back(IntegerProperty<V>("ItemHeight", &V::ItemHeight, &V::SetItemHeight));
        else if (name == "RightClickSelect")
            out.push_back(
                BooleanProperty<V>("RightClickSelect", &V::RightClickSelect, &V::SetRightClickSelect, false));
        else if (name == "ShowButtons")
            out.push_back(BooleanProperty<V>("ShowButtons", &V::ShowButtons, &V::SetShowButtons, true));
        else if (name == "ShowLines")
            out.push_back(BooleanProperty<V>("ShowLines", &V::ShowLines, &V::SetShowLines, true));
        else if (name == "ShowRoot")
            out.push_back(BooleanProperty<V>("ShowRoot", &V::ShowRoot, &V::SetShowRoot, true));
        else if (name == "ReadOnly")
            out.push_back(BooleanProperty<V>("ReadOnly", &V::ReadOnly, &V::SetReadOnly, false));
        else if (name == "SortType")
            out.push_back(EnumOf("SortType", {"stNone", "stData", "stText", "stBoth"}, &V::SortType,
                                 &V::SetSortType, 0));
        else if (name == "BorderStyle")
            out.push_back(
                EnumOf("BorderStyle", {"bsNone", "bsSingle"}, &V::BorderStyle, &V::SetBorderStyle, 1));
        else if (name == "Items" || name == "Items.Data")
            out.push_back(
                ItemsDataProperty([](TComponent& c) -> TTreeNodes& { return detail::As<V>(c).Items(); }));
        else if (name == "Font") {
            // The accessors receive a plain TComponent, and detail::As turns it into the view. The
            // setter hands over a whole TFont, so a change to a single font property also runs
            // through SetFont, which measures the row height and the column again.
            auto fonts =
                FontProperties([](const TComponent& c) -> const TFont& { return detail::As<V>(c).Font(); },
                               [](TComponent& c, const TFont& f) { detail::As<V>(c).SetFont(f); });
            // The loop takes the entries by reference so that they can be moved into the result;
            // fonts is not used afterwards.
            for (auto& f : fonts)
                out.push_back(std::move(f));
        } else
            out.push_back(WidgetProperty(name));
    }
    return out;
}

} // namespace corvela
