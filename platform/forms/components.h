// Components and the class registry that stored forms are read against.
//
//   TComponent        owner/owned components, names, loading and designing state, removal
//                     notifications, the event bindings by method name that a stored form keeps
//   TValue            one property value as the text format knows it
//   TPropInfo         a published property: name, type, getter, setter, stored default
//   TMethodInfo       a published method of a form, bound to an event by name
//   TClassRegistry    class name -> factory, published properties (declaration order), methods
#pragma once

#include "corvela/corvela_export.h"

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

class QWidget;

namespace corvela {

// ---------------------------------------------------------------------------------------
// Components
// ---------------------------------------------------------------------------------------

enum class TOperation { opInsert, opRemove };

class TComponent;
using TNotifyEvent = std::function<void(TComponent* Sender)>;

// A component belongs to its owner, which frees it; a component that goes away first
// leaves its owner's list. Widgets may also be Qt children of another widget: deleting one
// unregisters it from both, so either side may free it first.
class CORVELA_EXPORT TComponent {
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

    // Whether hints show over this component: its own ShowHint, or its parent's where it
    // takes the parent's. Components without hints answer false.
    virtual bool ShowsHints() const { return false; }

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

struct CORVELA_EXPORT TValue {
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

    friend CORVELA_EXPORT bool operator==(const TValue&, const TValue&); // member by member
};

enum class TPropType { Integer, Boolean, String, Enum, Set, Color, Cursor, Binary, Component, Event };

// A published property. Value properties use Get/Set; a Default makes the writer skip the
// property while it holds that value, no Default means "always stored". Component
// references are stored by the referenced component's name; events by the bound method's.
struct CORVELA_EXPORT TPropInfo {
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
struct CORVELA_EXPORT TMethodInfo {
    std::string Name;
    std::type_index EventType = typeid(void);
    std::function<std::any(TComponent& form)> Bind;
};

struct CORVELA_EXPORT TClassInfo {
    std::string ClassName;
    std::type_index Type = typeid(void);
    // Makes a new instance owned by owner (nullptr for a root).
    std::function<std::unique_ptr<TComponent>(TComponent* owner)> Create;
    std::vector<TPropInfo> Properties; // declaration order = stored order
    std::vector<TMethodInfo> Methods;

    const TPropInfo* FindProperty(std::string_view name) const;
    const TMethodInfo* FindMethod(std::string_view name) const;
};

class CORVELA_EXPORT TClassRegistry {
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

} // namespace corvela
