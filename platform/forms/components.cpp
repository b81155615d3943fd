/*
 * Keeps the tree of owners and owned components consistent while components come and go, and holds
 * the table of classes that describes them. A constructor enters the component in its owner's
 * list; the destructor tells its subscribers, deletes what it owns and then leaves that list, and
 * both changes travel down the owner's tree through Notification. Free notifications are recorded
 * on both sides, so whichever component goes first can clear the pointer held by the other.
 * Lookups by name compare with SameText and take the first match.
 */
#include "platform/forms/components.h"

#include "platform/text/strings.h"

#include <QWidget>

namespace corvela {

// ---------------------------------------------------------------------------------------
// Components
// ---------------------------------------------------------------------------------------

TComponent::TComponent(TComponent* owner) {
    // Runs while only the TComponent part exists: a handler told of this insertion may keep the
    // address, but a dynamic_cast to the final class still fails, and the name is still empty.
    if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
    destroying_ = true;
    // Everyone who asked is told first, while this object is still whole enough to be
    // compared by address.
    const auto subscribers = freeNotifies_;
    // Walks the copy because a handler may change freeNotifies_. The erase after the call covers
    // an override that does not call the base Notification, which would leave this address in the
    // subscriber's list.
    for (TComponent* s : subscribers) {
        s->Notification(this, TOperation::opRemove);
        auto& back = s->freeNotifies_;
        back.erase(std::remove(back.begin(), back.end(), this), back.end());
    }
    freeNotifies_.clear();
    // Owned components go last first, each leaving the list as it is deleted.
    while (!components_.empty())
        delete components_.back();
    if (owner_) owner_->RemoveComponent(this);
}

void TComponent::InsertComponent(TComponent* c) {
    c->owner_ = this;
    components_.push_back(c);
    Notification(c, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* c) {
    components_.erase(std::remove(components_.begin(), components_.end(), c), components_.end());
    // Cleared before the notification, so handlers find the component already out of the list and
    // without an owner.
    c->owner_ = nullptr;
    Notification(c, TOperation::opRemove);
}

void TComponent::Notification(TComponent* component, TOperation operation) {
    if (operation == TOperation::opRemove) {
        freeNotifies_.erase(std::remove(freeNotifies_.begin(), freeNotifies_.end(), component),
                            freeNotifies_.end());
        if (parent_ == component) parent_ = nullptr;
    }
    // Copy: a handler may free a component.
    const auto owned = components_;
    // The search skips whatever an earlier handler freed: with A, B and C owned, if A's handler
    // deletes B, the copy still holds B's address but components_ does not, so only C is called
    // next.
    for (TComponent* c : owned)
        if (c != component && std::find(components_.begin(), components_.end(), c) != components_.end())
            c->Notification(component, operation);
}

// Registers both ways: other will tell this component when it goes, and this one will tell other,
// so neither keeps a stale entry. Repeated calls add nothing.
void TComponent::FreeNotification(TComponent* other) {
    if (!other || other == this) return;
    if (std::find(other->freeNotifies_.begin(), other->freeNotifies_.end(), this) ==
        other->freeNotifies_.end())
        other->freeNotifies_.push_back(this);
    if (std::find(freeNotifies_.begin(), freeNotifies_.end(), other) == freeNotifies_.end())
        freeNotifies_.push_back(other);
}

void TComponent::RemoveFreeNotification(TComponent* other) {
    if (!other) return;
    auto drop = [](std::vector<TComponent*>& v, TComponent* c) {
        v.erase(std::remove(v.begin(), v.end(), c), v.end());
    };
    drop(other->freeNotifies_, this);
    drop(freeNotifies_, other);
}

TComponent* TComponent::FindComponent(std::string_view name) const {
    // Unnamed components have an empty name, so an empty search would otherwise return the first
    // of them.
    if (name.empty()) return nullptr;
    for (TComponent* c : components_)
        if (SameText(c->Name(), name)) return c;
    return nullptr;
}

std::string TComponent::BoundMethod(std::string_view eventProperty) const {
    for (const auto& [prop, method] : boundMethods_)
        if (SameText(prop, eventProperty)) return method;
    return {};
}

void TComponent::SetBoundMethod(std::string_view eventProperty, std::string method) {
    for (auto& [prop, m] : boundMethods_)
        if (SameText(prop, eventProperty)) {
            m = std::move(method);
            return;
        }
    boundMethods_.emplace_back(std::string(eventProperty), std::move(method));
}

// A cast across to a sibling base: it succeeds for classes that derive from both QWidget and
// TComponent and gives nullptr for the others.
QWidget* TComponent::AsWidget() {
    return dynamic_cast<QWidget*>(this);
}
const QWidget* TComponent::AsWidget() const {
    return dynamic_cast<const QWidget*>(this);
}

// ---------------------------------------------------------------------------------------
// Values and classes
// ---------------------------------------------------------------------------------------

bool operator==(const TValue&, const TValue&) = default;

TValue TValue::Integer(std::int64_t v) {
    TValue r;
    r.Kind = TValueKind::Integer;
    r.Int = v;
    return r;
}
TValue TValue::String(std::string s) {
    TValue r;
    r.Kind = TValueKind::String;
    r.Str = std::move(s);
    return r;
}
TValue TValue::Ident(std::string name) {
    TValue r;
    r.Kind = TValueKind::Ident;
    r.Str = std::move(name);
    return r;
}
// Comparison is by member order too, so [a, b] and [b, a] are different values; SetProperty builds
// its sets in bit order, which keeps them comparable with the default.
TValue TValue::Set(std::vector<std::string> names) {
    TValue r;
    r.Kind = TValueKind::Set;
    r.Names = std::move(names);
    return r;
}
TValue TValue::Binary(std::vector<std::uint8_t> bytes) {
    TValue r;
    r.Kind = TValueKind::Binary;
    r.Bytes = std::move(bytes);
    return r;
}

const TPropInfo* TClassInfo::FindProperty(std::string_view name) const {
    for (const TPropInfo& p : Properties)
        if (SameText(p.Name, name)) return &p;
    return nullptr;
}

const TMethodInfo* TClassInfo::FindMethod(std::string_view name) const {
    for (const TMethodInfo& m : Methods)
        if (SameText(m.Name, name)) return &m;
    return nullptr;
}

// A class name registered again is overwritten in place, so TClassInfo pointers handed out earlier
// stay valid and show the new contents, while pointers into its old Properties or Methods do not
// survive. Holding each entry by unique_ptr keeps addresses fixed as the vector grows.
TClassInfo& TClassRegistry::Add(TClassInfo info) {
    for (auto& c : classes_)
        if (SameText(c->ClassName, info.ClassName)) {
            *c = std::move(info);
            return *c;
        }
    classes_.push_back(std::make_unique<TClassInfo>(std::move(info)));
    return *classes_.back();
}

const TClassInfo* TClassRegistry::Find(std::string_view className) const {
    for (const auto& c : classes_)
        if (SameText(c->ClassName, className)) return c.get();
    return nullptr;
}

// Matches the exact dynamic type: an instance of a class derived from a registered one is not
// found unless it is registered itself.
const TClassInfo* TClassRegistry::Find(const TComponent& instance) const {
    const std::type_index t(typeid(instance));
    for (const auto& c : classes_)
        if (c->Type == t) return c.get();
    return nullptr;
}

} // namespace corvela
