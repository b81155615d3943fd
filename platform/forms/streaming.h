// Components and the stored form description.
//
//   TComponent        owner/owned components, names, loading and designing state, removal
//                     notifications, the event bindings by method name that a stored form keeps
//   TValue            one property value as the text format knows it
//   TPropInfo         a published property: name, type, getter, setter, stored default
//   TMethodInfo       a published method of a form, bound to an event by name
//   TClassRegistry    class name -> factory, published properties (declaration order), methods
//   ReadComponent     text -> components (all or nothing); Loaded runs after the whole form
//   WriteComponent    components -> text
//
// The text looks like this:
//
//   object Form1: TForm1
//     Caption = 'It''s a form'
//     Font.Style = [fsBold]
//     object Tree1: TCustomTreeView
//       Color = clWindow
//       Items.Data = {
//         0100000021000000...
//         ...}
//     end
//   end
#pragma once

#include "platform/graphics/colors.h"
#include "platform/graphics/types.h"

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

class QWidget;

namespace corvela {

class TFont;

// ---------------------------------------------------------------------------------------
// Components
// ---------------------------------------------------------------------------------------

enum class TOperation { opInsert, opRemove };

// A component belongs to its owner, which frees it; a component that goes away first
// leaves its owner's list. Widgets may also be Qt children of another widget: deleting one
// unregisters it from both, so either side may free it first.
class TComponent {
  public:
    explicit TComponent(TComponent* owner = nullptr);
    virtual ~TComponent();
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

    TComponent* Owner() const { return owner_; }
    // Owned components in the order they were inserted.
    const std::vector<TComponent*>& Components() const { return components_; }
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    // An owned component by name (ASCII case ignored), or nullptr.
    TComponent* FindComponent(std::string_view name) const;

    // The component this one is shown inside (nested in the stored form); nullptr = the owner.
    TComponent* ParentComponent() const { return parent_; }
    // Widgets override this to take the parent's widget as their Qt parent as well.
    virtual void SetParentComponent(TComponent* parent) { parent_ = parent; }

    // Called once the whole form holding this component has been read.
    virtual void Loaded() { loading_ = false; }
    // Told when a component of the same owner (or one registered with FreeNotification)
    // is inserted or removed. The default passes an owner's notification on to every
    // owned component, so a component learns that a sibling it refers to goes away.
    virtual void Notification(TComponent* component, TOperation operation);
    // Ask to be told (opRemove) when other goes away, also when it has another owner.
    void FreeNotification(TComponent* other);
    void RemoveFreeNotification(TComponent* other);

    bool Loading() const { return loading_; }
    void SetLoading(bool loading) { loading_ = loading; }
    bool Designing() const { return designing_; }
    virtual void SetDesigning(bool designing) { designing_ = designing; }

    // Name of the published method of the form bound to an event property, as read from
    // (and written back to) the stored form; empty when none.
    std::string BoundMethod(std::string_view eventProperty) const;
    void SetBoundMethod(std::string_view eventProperty, std::string method);

    // The widget side of this component, if it is one.
    QWidget* AsWidget();
    const QWidget* AsWidget() const;

  private:
    void InsertComponent(TComponent* c);
    void RemoveComponent(TComponent* c);

    std::string name_;
    TComponent* owner_ = nullptr;
    TComponent* parent_ = nullptr;
    std::vector<TComponent*> components_;
    std::vector<TComponent*> freeNotifies_;
    std::vector<std::pair<std::string, std::string>> boundMethods_;
    bool loading_ = false;
    bool designing_ = false;
    bool destroying_ = false;
};

// ---------------------------------------------------------------------------------------
// Values and published properties
// ---------------------------------------------------------------------------------------

enum class TValueKind { Integer, String, Ident, Set, Binary };

struct TValue {
    TValueKind Kind = TValueKind::Integer;
    std::int64_t Int = 0;
    std::string Str;                 // the text of a String, the name of an Ident
    std::vector<std::string> Names;  // the members of a Set
    std::vector<std::uint8_t> Bytes; // a Binary block

    static TValue Integer(std::int64_t v);
    static TValue String(std::string s);
    static TValue Ident(std::string name);
    static TValue Set(std::vector<std::string> names);
    static TValue Binary(std::vector<std::uint8_t> bytes);
    static TValue Boolean(bool b) { return Ident(b ? "True" : "False"); }

    friend bool operator==(const TValue&, const TValue&) = default;
};

enum class TPropType { Integer, Boolean, String, Enum, Set, Color, Cursor, Binary, Component, Event };

// A published property. Value properties use Get/Set; a Default makes the writer skip the
// property while it holds that value, no Default means "always stored". Component
// references are stored by the referenced component's name; events by the bound method's.
struct TPropInfo {
    std::string Name; // may be dotted: "Font.Name", "Items.Data"
    TPropType Type = TPropType::Integer;
    std::vector<std::string> Names; // the identifiers of an Enum (by ordinal) or a Set (by bit)
    std::function<TValue(const TComponent&)> Get;
    std::function<void(TComponent&, const TValue&)> Set;
    std::optional<TValue> Default;
    // Checks a value without applying it; throws with the reason. The reader checks every
    // value of a form before it builds anything.
    std::function<void(const TValue&)> Validate;

    // Component: the referenced component (nullptr = none).
    std::function<TComponent*(const TComponent&)> GetRef;
    std::function<void(TComponent&, TComponent*)> SetRef;

    // Event: the handler's type and the store of a bound handler (a std::any holding it).
    std::optional<std::type_index> EventType;
    std::function<void(TComponent&, std::any)> SetHandler;
};

// A published method of a form class; Bind makes the handler for a form instance.
struct TMethodInfo {
    std::string Name;
    std::type_index EventType = typeid(void);
    std::function<std::any(TComponent& form)> Bind;
};

struct TClassInfo {
    std::string ClassName;
    std::type_index Type = typeid(void);
    // Makes a new instance owned by owner (nullptr for a root).
    std::function<std::unique_ptr<TComponent>(TComponent* owner)> Create;
    std::vector<TPropInfo> Properties; // declaration order = stored order
    std::vector<TMethodInfo> Methods;

    const TPropInfo* FindProperty(std::string_view name) const;
    const TMethodInfo* FindMethod(std::string_view name) const;
};

class TClassRegistry {
  public:
    // Registers C under className; C must be constructible from its owner (TComponent*).
    template <class C>
    TClassInfo& Register(std::string className, std::vector<TPropInfo> properties,
                         std::vector<TMethodInfo> methods = {}) {
        TClassInfo info;
        info.ClassName = std::move(className);
        info.Type = typeid(C);
        info.Create = [](TComponent* owner) -> std::unique_ptr<TComponent> {
            return std::make_unique<C>(owner);
        };
        info.Properties = std::move(properties);
        info.Methods = std::move(methods);
        return Add(std::move(info));
    }
    TClassInfo& Add(TClassInfo info);

    const TClassInfo* Find(std::string_view className) const;
    const TClassInfo* Find(const TComponent& instance) const;

  private:
    std::vector<std::unique_ptr<TClassInfo>> classes_;
};

// ---------------------------------------------------------------------------------------
// Reading and writing
// ---------------------------------------------------------------------------------------

// A form description that cannot be read. The message starts with "line N: ".
class EReadError : public std::runtime_error {
  public:
    EReadError(int line, const std::string& what);
    int Line() const { return line_; }

  private:
    int line_;
};

class EWriteError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Builds the root object of text and everything in it, or throws EReadError and leaves
// nothing behind: the whole text is parsed and checked against the registry (classes,
// properties, value types, methods, component names, each property's own Validate) before
// the first component is made, and whatever was made is freed if a setter still fails.
// Loaded runs on the root and then on every component in the order they were read.
// With an owner, the owner frees the result as well: release the pointer once it is kept.
std::unique_ptr<TComponent> ReadComponent(std::string_view text, const TClassRegistry& registry,
                                          TComponent* owner = nullptr);

// Reads text into an existing root (a form that was constructed first), whose class must be
// the one the text names. A failure found by the checks touches nothing; if a setter still
// fails, the components made so far are freed, but values already set on root stay.
void ReadComponentInto(TComponent& root, std::string_view text, const TClassRegistry& registry);

// The description of root and the components it owns, nested by ParentComponent.
std::string WriteComponent(const TComponent& root, const TClassRegistry& registry);

// ---------------------------------------------------------------------------------------
// Property makers. Getters and setters are anything std::invoke takes with the class:
// member function pointers or lambdas. C is the class the property is published on.
// ---------------------------------------------------------------------------------------

namespace detail {
template <class C> C& As(TComponent& c) {
    return dynamic_cast<C&>(c);
}
template <class C> const C& As(const TComponent& c) {
    return dynamic_cast<const C&>(c);
}
} // namespace detail

template <class C, class G, class S>
TPropInfo IntegerProperty(std::string name, G get, S set, std::optional<std::int64_t> def = std::nullopt) {
    TPropInfo p;
    p.Name = std::move(name);
    p.Type = TPropType::Integer;
    p.Get = [get](const TComponent& c) { return TValue::Integer(std::invoke(get, detail::As<C>(c))); };
    p.Set = [set](TComponent& c, const TValue& v) {
        std::invoke(set, detail::As<C>(c), static_cast<int>(v.Int));
    };
    if (def) p.Default = TValue::Integer(*def);
    return p;
}

template <class C, class G, class S>
TPropInfo BooleanProperty(std::string name, G get, S set, std::optional<bool> def = std::nullopt) {
    TPropInfo p;
    p.Name = std::move(name);
    p.Type = TPropType::Boolean;
    p.Get = [get](const TComponent& c) { return TValue::Boolean(std::invoke(get, detail::As<C>(c))); };
    p.Set = [set](TComponent& c, const TValue& v) { std::invoke(set, detail::As<C>(c), v.Str == "True"); };
    if (def) p.Default = TValue::Boolean(*def);
    return p;
}

template <class C, class G, class S>
TPropInfo StringProperty(std::string name, G get, S set, std::optional<std::string> def = std::nullopt) {
    TPropInfo p;
    p.Name = std::move(name);
    p.Type = TPropType::String;
    p.Get = [get](const TComponent& c) {
        return TValue::String(std::string(std::invoke(get, detail::As<C>(c))));
    };
    p.Set = [set](TComponent& c, const TValue& v) { std::invoke(set, detail::As<C>(c), v.Str); };
    if (def) p.Default = TValue::String(*def);
    return p;
}

// Colours are stored by name (clGreen, clWindow) when they have one, else as numbers.
TValue ColorToValue(TColor c);
TColor ValueToColor(const TValue& v); // throws std::invalid_argument for an unknown name

template <class C, class G, class S>
TPropInfo ColorProperty(std::string name, G get, S set, std::optional<TColor> def = std::nullopt) {
    TPropInfo p;
    p.Name = std::move(name);
    p.Type = TPropType::Color;
    p.Get = [get](const TComponent& c) { return ColorToValue(std::invoke(get, detail::As<C>(c))); };
    p.Set = [set](TComponent& c, const TValue& v) { std::invoke(set, detail::As<C>(c), ValueToColor(v)); };
    p.Validate = [](const TValue& v) { (void)ValueToColor(v); };
    if (def) p.Default = ColorToValue(*def);
    return p;
}

// Cursors are stored by name (crHandPoint) when they have one, else as numbers.
TValue CursorToValue(TCursor c);
TCursor ValueToCursor(const TValue& v);

template <class C, class G, class S>
TPropInfo CursorProperty(std::string name, G get, S set, std::optional<TCursor> def = crDefault) {
    TPropInfo p;
    p.Name = std::move(name);
    p.Type = TPropType::Cursor;
    p.Get = [get](const TComponent& c) { return CursorToValue(std::invoke(get, detail::As<C>(c))); };
    p.Set = [set](TComponent& c, const TValue& v) { std::invoke(set, detail::As<C>(c), ValueToCursor(v)); };
    p.Validate = [](const TValue& v) { (void)ValueToCursor(v); };
    if (def) p.Default = CursorToValue(*def);
    return p;
}

// An enumeration stored by the name of its ordinal: names[ordinal].
template <class C, class G, class S>
TPropInfo EnumProperty(std::string name, std::vector<std::string> names, G get, S set,
                       std::optional<int> def = std::nullopt) {
    TPropInfo p;
    p.Name = std::move(name);
    p.Type = TPropType::Enum;
    p.Names = names;
    p.Get = [get, names](const TComponent& c) {
        const int i = static_cast<int>(std::invoke(get, detail::As<C>(c)));
        return TValue::Ident(i >= 0 && i < static_cast<int>(names.size()) ? names[static_cast<std::size_t>(i)]
                                                                          : std::to_string(i));
    };
    p.Set = [set, names](TComponent& c, const TValue& v) {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == v.Str) std::invoke(set, detail::As<C>(c), static_cast<int>(i));
    };
    if (def) p.Default = TValue::Ident(names.at(static_cast<std::size_t>(*def)));
    return p;
}

// A set of flags stored as [name, ...]: bit i is names[i].
template <class C, class G, class S>
TPropInfo SetProperty(std::string name, std::vector<std::string> names, G get, S set,
                      std::optional<unsigned> def = std::nullopt) {
    TPropInfo p;
    p.Name = std::move(name);
    p.Type = TPropType::Set;
    p.Names = names;
    auto toValue = [names](unsigned bits) {
        std::vector<std::string> members;
        for (std::size_t i = 0; i < names.size(); ++i)
            if (bits & (1u << i)) members.push_back(names[i]);
        return TValue::Set(std::move(members));
    };
    p.Get = [get, toValue](const TComponent& c) {
        return toValue(static_cast<unsigned>(std::invoke(get, detail::As<C>(c))));
    };
    p.Set = [set, names](TComponent& c, const TValue& v) {
        unsigned bits = 0;
        for (const std::string& m : v.Names)
            for (std::size_t i = 0; i < names.size(); ++i)
                if (names[i] == m) bits |= 1u << i;
        std::invoke(set, detail::As<C>(c), bits);
    };
    if (def) p.Default = toValue(*def);
    return p;
}

// A block of bytes; with an empty default it is stored only when it holds something.
template <class C, class G, class S>
TPropInfo BinaryProperty(std::string name, G get, S set, std::function<void(const TValue&)> validate = {},
                         bool storedWhenEmpty = false) {
    TPropInfo p;
    p.Name = std::move(name);
    p.Type = TPropType::Binary;
    p.Get = [get](const TComponent& c) { return TValue::Binary(std::invoke(get, detail::As<C>(c))); };
    p.Set = [set](TComponent& c, const TValue& v) { std::invoke(set, detail::As<C>(c), v.Bytes); };
    p.Validate = std::move(validate);
    if (!storedWhenEmpty) p.Default = TValue::Binary({});
    return p;
}

// A reference to another component of the form (an image list, a menu), stored by name and
// resolved once every component of the form exists.
template <class C, class T, class G, class S> TPropInfo ComponentProperty(std::string name, G get, S set) {
    TPropInfo p;
    p.Name = std::move(name);
    p.Type = TPropType::Component;
    p.GetRef = [get](const TComponent& c) -> TComponent* {
        return dynamic_cast<TComponent*>(std::invoke(get, detail::As<C>(c)));
    };
    p.SetRef = [set](TComponent& c, TComponent* target) {
        T* typed = target ? dynamic_cast<T*>(target) : nullptr;
        if (target && !typed)
            throw std::invalid_argument("component '" + target->Name() + "' has the wrong class");
        std::invoke(set, detail::As<C>(c), typed);
    };
    return p;
}

// An event: a std::function field of C bound to a published method of the form.
template <class C, class TEvent> TPropInfo EventProperty(std::string name, TEvent C::*field) {
    TPropInfo p;
    p.Name = std::move(name);
    p.Type = TPropType::Event;
    p.EventType = std::type_index(typeid(TEvent));
    p.SetHandler = [field](TComponent& c, std::any handler) {
        detail::As<C>(c).*field = std::any_cast<TEvent>(std::move(handler));
    };
    return p;
}

// A published method of form class F that handles events of type TEvent.
template <class TEvent, class F, class M> TMethodInfo PublishedMethod(std::string name, M F::*method) {
    TMethodInfo m;
    m.Name = std::move(name);
    m.EventType = std::type_index(typeid(TEvent));
    m.Bind = [method](TComponent& form) -> std::any {
        F* f = &detail::As<F>(form);
        return TEvent(
            [f, method](auto&&... args) { return (f->*method)(std::forward<decltype(args)>(args)...); });
    };
    return m;
}

// The properties every control on a form has, for components that are QWidgets:
// Left, Top, Width, Height (always stored), TabOrder (-1 = none), Visible, Enabled.
TPropInfo WidgetProperty(std::string_view name);

// Font.Charset (read and ignored), Font.Color, Font.Height (pixels at 96 per inch, negative:
// the em height), Font.Name and Font.Style; each written only where it differs from a fresh
// TFont. set receives the whole font with the one part changed.
std::vector<TPropInfo> FontProperties(std::function<const TFont&(const TComponent&)> get,
                                      std::function<void(TComponent&, const TFont&)> set);

} // namespace corvela
