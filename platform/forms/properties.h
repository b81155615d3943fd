// Property makers: the TPropInfo of a published property from its getter and setter, and
// the properties shared by every control (position, size, font).
#pragma once

#include "corvela/corvela_export.h"

#include "platform/forms/components.h"
#include "platform/graphics/colors.h"
#include "platform/graphics/types.h"

#include <stdexcept>

namespace corvela {

class TFont;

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
CORVELA_EXPORT TValue ColorToValue(TColor c);
CORVELA_EXPORT TColor ValueToColor(const TValue& v); // throws std::invalid_argument for an unknown name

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
CORVELA_EXPORT TValue CursorToValue(TCursor c);
CORVELA_EXPORT TCursor ValueToCursor(const TValue& v);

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
CORVELA_EXPORT TPropInfo WidgetProperty(std::string_view name);

// Font.Charset (read and ignored), Font.Color, Font.Height (pixels at 96 per inch, negative:
// the em height), Font.Name and Font.Style; each written only where it differs from a fresh
// TFont. set receives the whole font with the one part changed.
CORVELA_EXPORT std::vector<TPropInfo> FontProperties(std::function<const TFont&(const TComponent&)> get,
                                      std::function<void(TComponent&, const TFont&)> set);

} // namespace corvela
