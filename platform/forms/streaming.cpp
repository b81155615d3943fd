// Sections: components · values and classes · colour and cursor names · text reader
// (lexer, parser, checks, building) · text writer · widget and font properties.
#include "platform/forms/streaming.h"

#include "platform/graphics/canvas.h"

#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace corvela {

namespace {

// Reads a form from text and writes it back, and keeps the ownership tree of components that both
// work on. Reading goes in stages: Lexer makes tokens, Parser builds a tree of ObjNode from them,
// Checker tests the tree against the class registry and puts names in their declared spelling, and
// Builder creates the components and sets their properties. Builder uses its lookups without
// testing them, so Checker must have run on the same tree first. Writer walks the owned components
// and leaves out values equal to their default. Property values reach a component and come back
// through the functions held in TPropInfo.
char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The letters A to Z match in either case, whatever the locale; other bytes, such as those of
// UTF-8 letters, have to be equal.
bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Components
// ---------------------------------------------------------------------------------------

TComponent::TComponent(TComponent* owner) {
    // The owner is notified at once, while only the TComponent part of this object counts as
    // built. A handler of opInsert cannot use the derived class yet: AsWidget() gives null at this
    // point.
    if (owner) owner->InsertComponent(this);
}

// In a class such as TForm, which lists QWidget before TComponent, this runs before the QWidget
// part is destroyed. Owned widgets are therefore deleted here and leave their Qt parent, so
// QWidget does not find them and delete them a second time.
TComponent::~TComponent() {
    destroying_ = true;
    // Everyone who asked is told first, while this object is still whole enough to be
    // compared by address.
    const auto subscribers = freeNotifies_;
    for (TComponent* s : subscribers) {
        s->Notification(this, TOperation::opRemove);
        // A link made by FreeNotification stands on both sides. Taking this object off the other
        // side keeps s from calling it when s is destroyed later.
        auto& back = s->freeNotifies_;
        back.erase(std::remove(back.begin(), back.end(), this), back.end());
    }
    freeNotifies_.clear();
    // Owned components go last first, each leaving the list as it is deleted.
    while (!components_.empty())
        delete components_.back();
    // The same call, made by each owned component as it is deleted, is what shortens components_
    // and ends the loop above.
    if (owner_) owner_->RemoveComponent(this);
}

void TComponent::InsertComponent(TComponent* c) {
    c->owner_ = this;
    components_.push_back(c);
    // c is already in the list, but Notification skips the component it is about, so c does not
    // hear of its own insertion.
    Notification(c, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* c) {
    // c leaves the list before the message goes out, so a handler that searches this owner no
    // longer finds it.
    components_.erase(std::remove(components_.begin(), components_.end(), c), components_.end());
    c->owner_ = nullptr;
    Notification(c, TOperation::opRemove);
}

// First drops what this component itself remembers of the one going away, then passes the message
// on to the components it owns. Those do the same, so it travels down the whole ownership tree.
void TComponent::Notification(TComponent* component, TOperation operation) {
    if (operation == TOperation::opRemove) {
        freeNotifies_.erase(std::remove(freeNotifies_.begin(), freeNotifies_.end(), component),
                            freeNotifies_.end());
        if (parent_ == component) parent_ = nullptr;
    }
    // Copy: a handler may free a component.
    const auto owned = components_;
    // The copy may still hold components that an earlier handler deleted. Each pointer is looked
    // up in the live list before it is followed, and that lookup compares addresses only.
    for (TComponent* c : owned)
        if (c != component && std::find(components_.begin(), components_.end(), c) != components_.end())
            c->Notification(component, operation);
}

// Makes a link in both directions: whichever of the two is destroyed first tells the other. Null
// and the component itself are ignored, and asking twice adds no second entry.
void TComponent::FreeNotification(TComponent* other) {
    if (!other || other == this) return;
    if (std::find(other->freeNotifies_.begin(), other->freeNotifies_.end(), this) ==
        other->freeNotifies_.end())
        other->freeNotifies_.push_back(this);
    if (std::find(freeNotifies_.begin(), freeNotifies_.end(), other) == freeNotifies_.end())
        freeNotifies_.push_back(other);
}

// Ends the link on both sides at once. If one side stayed, a destructor could later call a
// component that is already gone.
void TComponent::RemoveFreeNotification(TComponent* other) {
    if (!other) return;
    auto drop = [](std::vector<TComponent*>& v, TComponent* c) {
        v.erase(std::remove(v.begin(), v.end(), c), v.end());
    };
    drop(other->freeNotifies_, this);
    drop(freeNotifies_, other);
}

TComponent* TComponent::FindComponent(std::string_view name) const {
    // Without this test an empty name would match the first component that has no name.
    if (name.empty()) return nullptr;
    // Searches the components owned directly by this one, not those that they own. Builder makes
    // the root the owner of all it creates, however deeply the text nests them, so a search from
    // the root finds them.
    for (TComponent* c : components_)
        if (SameText(c->Name(), name)) return c;
    return nullptr;
}

// An empty result means that no method is recorded, and Writer then leaves the event out.
std::string TComponent::BoundMethod(std::string_view eventProperty) const {
    for (const auto& [prop, method] : boundMethods_)
        if (SameText(prop, eventProperty)) return method;
    return {};
}

// Keeps one entry for an event, so binding again replaces the method name. The name is recorded
// beside the handler because a std::function cannot say which method it calls.
void TComponent::SetBoundMethod(std::string_view eventProperty, std::string method) {
    for (auto& [prop, m] : boundMethods_)
        if (SameText(prop, eventProperty)) {
            m = std::move(method);
            return;
        }
    boundMethods_.emplace_back(std::string(eventProperty), std::move(method));
}

// This is a cast sideways: TComponent and QWidget are separate bases that meet in a class such as
// TButton. An object without a QWidget part gives null.
QWidget* TComponent::AsWidget() {
    return dynamic_cast<QWidget*>(this);
}
const QWidget* TComponent::AsWidget() const {
    return dynamic_cast<const QWidget*>(this);
}

// ---------------------------------------------------------------------------------------
// Values and classes
// ---------------------------------------------------------------------------------------

TValue TValue::Integer(std::int64_t v) {
    // Kind says which field holds the value; the other fields keep their initial state.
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
// Shares Str with String, so Kind alone tells a bare name from a quoted text. That is how KindFits
// can refuse 'True' in quotes for a boolean.
TValue TValue::Ident(std::string name) {
    TValue r;
    r.Kind = TValueKind::Ident;
    r.Str = std::move(name);
    return r;
}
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

// Class names are unique regardless of case. Registering one again overwrites the entry in place:
// a TClassInfo pointer handed out before stays valid and shows the new data, but pointers to its
// old properties and methods must not be used any more.
TClassInfo& TClassRegistry::Add(TClassInfo info) {
    for (auto& c : classes_)
        if (SameText(c->ClassName, info.ClassName)) {
            *c = std::move(info);
            return *c;
        }
    // Each entry has its own allocation, so its address stays the same when the vector grows.
    classes_.push_back(std::make_unique<TClassInfo>(std::move(info)));
    return *classes_.back();
}

const TClassInfo* TClassRegistry::Find(std::string_view className) const {
    for (const auto& c : classes_)
        if (SameText(c->ClassName, className)) return c.get();
    return nullptr;
}

const TClassInfo* TClassRegistry::Find(const TComponent& instance) const {
    // Compares the exact dynamic type: an instance of an unregistered subclass is not found under
    // its registered base.
    const std::type_index t(typeid(instance));
    for (const auto& c : classes_)
        if (c->Type == t) return c.get();
    return nullptr;
}

// The line is put into the message and also kept as a number. Wrapping such an error in another
// would print a line twice, so the read functions let an EReadError through as it is.
EReadError::EReadError(int line, const std::string& what)
    : std::runtime_error("line " + std::to_string(line) + ": " + what), line_(line) {}

// ---------------------------------------------------------------------------------------
// Colour and cursor names
// ---------------------------------------------------------------------------------------

namespace {

struct NamedValue {
    const char* name;
    int value;
};


constexpr NamedValue kCursorNames[] = {
    {"crDefault", crDefault},     {"crArrow", crArrow}, {"crCross", crCross},
    {"crIBeam", crIBeam},         {"crDrag", crDrag},   {"crHourGlass", crHourGlass},
    {"crHandPoint", crHandPoint},
};

template <class Table, class Name, class Value> TValue NameOrNumber(const Table& table, Name name, Value value, int v) {
    // Entries are tried in table order, so of two names with one value the earlier is used for
    // writing, while NumberOfName accepts both.
    for (const auto& n : table)
        if (n.*value == v) return TValue::Ident(n.*name);
    return TValue::Integer(v);
}

template <class Table, class Name, class Value>
int NumberOfName(const Table& table, Name name, Value value, const TValue& v, const char* what) {
    // Values without a name are written as numbers, so a number has to be accepted without an
    // entry in the table.
    if (v.Kind == TValueKind::Integer) return static_cast<int>(v.Int);
    if (v.Kind == TValueKind::Ident)
        for (const auto& n : table)
            if (SameText(n.*name, v.Str)) return n.*value;
    // Names that match no entry end here. When a validator makes the call, Check catches this and
    // adds the line.
    throw std::invalid_argument("'" + v.Str + "' is not " + what);
}

} // namespace

TValue ColorToValue(TColor c) {
    return NameOrNumber(ColorNames(), &TColorName::Name, &TColorName::Value, c);
}
TColor ValueToColor(const TValue& v) {
    return NumberOfName(ColorNames(), &TColorName::Name, &TColorName::Value, v, "a colour");
}
TValue CursorToValue(TCursor c) {
    return NameOrNumber(kCursorNames, &NamedValue::name, &NamedValue::value, c);
}
TCursor ValueToCursor(const TValue& v) {
    return NumberOfName(kCursorNames, &NamedValue::name, &NamedValue::value, v, "a cursor");
}

// ---------------------------------------------------------------------------------------
// Text reader: lexer
// ---------------------------------------------------------------------------------------

namespace {

enum class Tok { End, Ident, Integer, String, Binary, Symbol };

// A fresh token has the kind End, which is how Next reports that the text is used up; asking again
// gives End again.
struct Token {
    Tok kind = Tok::End;
    int line = 1;
    std::string text; // identifier, string contents, or the symbol
    std::int64_t integer = 0;
    std::vector<std::uint8_t> bytes;
};

bool IsIdentStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsIdentChar(char c) {
    return IsIdentStart(c) || (c >= '0' && c <= '9');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Holds a view and not a copy, so the text must outlive the lexer. pos_ and line_ belong together:
// code that steps over a newline has to count it, or later errors name the wrong line.
class Lexer {
  public:
    explicit Lexer(std::string_view s) : s_(s) {}

    // Chooses the kind of token by its first character and leaves pos_ just behind the token. A
    // sign starts a number only when a digit or '$' follows it; a '+' that joins two strings is
    // taken by String.
    Token Next() {
        SkipSpace();
        Token t;
        t.line = line_;
        // The end of the text is reported on the last line that holds anything.
        if (pos_ >= s_.size()) {
            t.line = lastLine_;
            return t;
        }
        lastLine_ = line_;
        const char c = s_[pos_];
        if (IsIdentStart(c)) {
            t.kind = Tok::Ident;
            t.text = Ident();
            // Dotted names: Font.Name, Items.Data.
            while (pos_ + 1 < s_.size() && s_[pos_] == '.' && IsIdentStart(s_[pos_ + 1])) {
                // The dot is taken only when a name starts right behind it. In "Font. =" it stays
                // where it is, and the next call refuses it as an unexpected character.
                ++pos_;
                t.text += '.';
                t.text += Ident();
            }
        } else if (IsDigit(c) || c == '$' ||
                   ((c == '-' || c == '+') && pos_ + 1 < s_.size() &&
                    (IsDigit(s_[pos_ + 1]) || s_[pos_ + 1] == '$'))) {
            t.kind = Tok::Integer;
            t.integer = Integer();
        } else if (c == '\'' || c == '#') {
            t.kind = Tok::String;
            t.text = String();
        } else if (c == '{') {
            t.kind = Tok::Binary;
            t.bytes = Binary();
        } else if (c == '=' || c == ':' || c == '[' || c == ']' || c == ',') {
            t.kind = Tok::Symbol;
            t.text = std::string(1, c);
            ++pos_;
        } else {
            throw EReadError(line_, "unexpected character '" + std::string(1, c) + "'");
        }
        return t;
    }

  private:
    void SkipSpace() {
        while (pos_ < s_.size()) {
            const char c = s_[pos_];
            if (c == '\n') ++line_;
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n') break;
            ++pos_;
        }
    }

    std::string Ident() {
        const std::size_t b = pos_;
        while (pos_ < s_.size() && IsIdentChar(s_[pos_]))
            ++pos_;
        return std::string(s_.substr(b, pos_ - b));
    }

    std::int64_t Integer() {
        bool negative = false;
        if (s_[pos_] == '-' || s_[pos_] == '+') negative = s_[pos_++] == '-';
        const int base = s_[pos_] == '$' ? 16 : 10;
        if (base == 16) ++pos_;
        // Accumulate as the negative magnitude so that the lowest value fits too.
        std::int64_t v = 0;
        int digits = 0;
        constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
        while (pos_ < s_.size()) {
            const int d = base == 16 ? HexDigit(s_[pos_]) : (IsDigit(s_[pos_]) ? s_[pos_] - '0' : -1);
            if (d < 0) break;
            // Tests before the step whether v * base - d would fall below kMin; division rounds
            // towards zero, which is the right way here. With v at -922337203685477580 a further
            // digit 8 reaches kMin exactly and passes, while a 9 makes the limit
            // -922337203685477579 and throws.
            if (v < (kMin + d) / base) throw EReadError(line_, "number too large");
            v = v * base - d;
            ++pos_;
            ++digits;
        }
        if (digits == 0) throw EReadError(line_, "digits expected");
        // Keeps 12ab from being read as the number 12 followed by a name.
        if (pos_ < s_.size() && IsIdentChar(s_[pos_])) throw EReadError(line_, "bad number");
        if (!negative) {
            // The lowest value has no positive counterpart, so without a minus sign it is one too
            // large.
            if (v == kMin) throw EReadError(line_, "number too large");
            v = -v;
        }
        return v;
    }

    // 'text' with '' for a quote, #n for byte n, parts side by side or joined with +.
    std::string String() {
        // For example, 'ab'#13'c' gives a, b, byte 13 and c as one string. Four quotes in a row
        // give one quote: the outer two delimit, the inner two stand for the character.
        std::string out;
        for (;;) {
            if (pos_ < s_.size() && s_[pos_] == '\'') {
                ++pos_;
                for (;;) {
                    // A quoted part has to end on its own line. A forgotten quote is thus reported
                    // where it happened and does not swallow the lines below.
                    if (pos_ >= s_.size() || s_[pos_] == '\n' || s_[pos_] == '\r')
                        throw EReadError(line_, "unterminated string");
                    if (s_[pos_] == '\'') {
                        if (pos_ + 1 < s_.size() && s_[pos_ + 1] == '\'') {
                            out += '\'';
                            pos_ += 2;
                            continue;
                        }
                        ++pos_;
                        break;
                    }
                    out += s_[pos_++];
                }
            } else if (pos_ < s_.size() && s_[pos_] == '#') {
                ++pos_;
                int code = 0, digits = 0;
                // Stops as soon as code passes 255, so a long row of digits cannot overflow the
                // int.
                while (pos_ < s_.size() && IsDigit(s_[pos_]) && code <= 255) {
                    code = code * 10 + (s_[pos_++] - '0');
                    ++digits;
                }
                if (digits == 0 || code > 255) throw EReadError(line_, "bad character code in string");
                out += static_cast<char>(code);
            } else {
                break;
            }
            // A '+' at the end of a line continues the string on the next.
            const std::size_t save = pos_;
            const int saveLine = line_;
            SkipSpace();
            if (pos_ < s_.size() && s_[pos_] == '+') {
                ++pos_;
                SkipSpace();
                if (pos_ >= s_.size() || (s_[pos_] != '\'' && s_[pos_] != '#'))
                    throw EReadError(line_, "string expected after '+'");
            } else {
                // There is no '+', so the string may be over. The spaces are left for Next, which
                // counts their newlines again; without the old line_ they would count twice. It
                // also means that 'a' 'b' with a space between them are two tokens.
                pos_ = save;
                line_ = saveLine;
            }
        }
        return out;
    }

    std::vector<std::uint8_t> Binary() {
        const int startLine = line_;
        ++pos_; // '{'
        std::vector<std::uint8_t> bytes;
        // Holds the first digit of a pair, or -1 between bytes: 4D gives 4 * 16 + 13 = 77. It
        // survives spaces and newlines, so a pair may be split over two lines.
        int high = -1;
        for (;;) {
            if (pos_ >= s_.size())
                throw EReadError(line_, "binary block started on line " + std::to_string(startLine) +
                                            " has no closing '}'");
            const char c = s_[pos_++];
            if (c == '}') break;
            if (c == '\n') {
                ++line_;
                continue;
            }
            if (c == ' ' || c == '\t' || c == '\r') continue;
            const int d = HexDigit(c);
            if (d < 0) throw EReadError(line_, "bad hex digit '" + std::string(1, c) + "' in binary block");
            if (high < 0) {
                high = d;
            } else {
                bytes.push_back(static_cast<std::uint8_t>(high * 16 + d));
                high = -1;
            }
        }
        if (high >= 0) throw EReadError(line_, "odd number of hex digits in binary block");
        return bytes;
    }

    std::string_view s_;
    std::size_t pos_ = 0;
    int line_ = 1;
    int lastLine_ = 1;
};

// ---------------------------------------------------------------------------------------
// Text reader: parser
// ---------------------------------------------------------------------------------------

struct PropNode {
    std::string name;
    TValue value;
    int line = 0;
};

// Properties and children are kept in separate lists, so how they were mixed in the text is not
// preserved. Builder sets an object's properties before it makes the children.
struct ObjNode {
    std::string name;
    std::string className;
    int line = 0;
    std::vector<PropNode> props;
    std::vector<ObjNode> children;
};

// Works by recursive descent with one token of lookahead: tok_ is the next token not yet used, and
// a method that succeeds leaves it on the first token behind what it read. The constructor loads
// the first token, so it can already throw.
class Parser {
  public:
    explicit Parser(std::string_view text) : lex_(text) { Advance(); }

    ObjNode Form() {
        ObjNode root = Object();
        if (tok_.kind != Tok::End) throw EReadError(tok_.line, "text after the final 'end'");
        return root;
    }

  private:
    void Advance() { tok_ = lex_.Next(); }

    [[noreturn]] void Expected(const std::string& what) {
        throw EReadError(tok_.line, tok_.kind == Tok::End ? "unexpected end of text, " + what + " expected"
                                                          : what + " expected");
    }

    std::string Name(const char* what) {
        // The lexer gives Font.Name as one identifier. That is fine for a property, but the name
        // of a component, a class or a set member may not contain a dot.
        if (tok_.kind != Tok::Ident || tok_.text.find('.') != std::string::npos) Expected(what);
        std::string n = tok_.text;
        Advance();
        return n;
    }

    void Symbol(char c) {
        if (tok_.kind != Tok::Symbol || tok_.text[0] != c) Expected(std::string("'") + c + "'");
        Advance();
    }

    // Keywords are ordinary identifiers to the lexer, so a property named end or object could not
    // be read in Object.
    bool IsKeyword(const char* k) const { return tok_.kind == Tok::Ident && SameText(tok_.text, k); }

    ObjNode Object() {
        if (!IsKeyword("object")) Expected("'object'");
        ObjNode o;
        o.line = tok_.line;
        Advance();
        o.name = Name("component name");
        Symbol(':');
        o.className = Name("class name");
        // Depth is bounded so that a hostile text cannot exhaust the stack.
        if (++depth_ > 200) throw EReadError(o.line, "objects nested too deeply");
        for (;;) {
            if (IsKeyword("end")) {
                Advance();
                break;
            }
            if (IsKeyword("object")) {
                o.children.push_back(Object());
                continue;
            }
            if (tok_.kind == Tok::End)
                throw EReadError(tok_.line, "unexpected end of text: object " + o.name + " of line " +
                                                std::to_string(o.line) + " has no 'end'");
            if (tok_.kind != Tok::Ident) Expected("property name, 'object' or 'end'");
            PropNode p;
            p.line = tok_.line;
            p.name = tok_.text;
            Advance();
            Symbol('=');
            p.value = Value();
            o.props.push_back(std::move(p));
        }
        // Counts open objects only, so siblings do not add up: 200 levels pass and the 201st
        // throws. The same limit bounds the later recursions over the tree in CollectNames, Check
        // and Apply.
        --depth_;
        return o;
    }

    TValue Value() {
        TValue v;
        switch (tok_.kind) {
        case Tok::Integer:
            v = TValue::Integer(tok_.integer);
            break;
        case Tok::String:
            // The contents can be moved out of the token because Advance at the end of this method
            // replaces it.
            v = TValue::String(std::move(tok_.text));
            break;
        case Tok::Ident:
            v = TValue::Ident(std::move(tok_.text));
            break;
        case Tok::Binary:
            v = TValue::Binary(std::move(tok_.bytes));
            break;
        case Tok::Symbol:
            if (tok_.text == "[") {
                Advance();
                std::vector<std::string> names;
                // An empty set [] skips the loop. After a comma another name is required, so
                // [fsBold,] is refused.
                if (!(tok_.kind == Tok::Symbol && tok_.text == "]")) {
                    for (;;) {
                        names.push_back(Name("set member"));
                        if (tok_.kind == Tok::Symbol && tok_.text == ",") {
                            Advance();
                            continue;
                        }
                        break;
                    }
                }
                if (!(tok_.kind == Tok::Symbol && tok_.text == "]")) Expected("']'");
                v = TValue::Set(std::move(names));
                break;
            }
            // Symbols other than '[' cannot start a value, so they share the error raised at the
            // end of the text.
            [[fallthrough]];
        case Tok::End:
            Expected("value");
        }
        Advance();
        return v;
    }

    Lexer lex_;
    Token tok_;
    int depth_ = 0;
};

// ---------------------------------------------------------------------------------------
// Text reader: checks against the registry
// ---------------------------------------------------------------------------------------

const char* TypeWord(TPropType t) {
    switch (t) {
    case TPropType::Integer:
        return "an integer";
    case TPropType::Boolean:
        return "True or False";
    case TPropType::String:
        return "a string";
    case TPropType::Enum:
        return "an identifier";
    case TPropType::Set:
        return "a set [..]";
    case TPropType::Color:
        return "a colour";
    case TPropType::Cursor:
        return "a cursor";
    case TPropType::Binary:
        return "a binary block { .. }";
    case TPropType::Component:
        return "a component name";
    case TPropType::Event:
        return "a method name";
    }
    return "a value";
}

// Tests only the form of the value; whether an identifier is a known one is left to Check. Colours
// and cursors take a name or a number, since those without a name are written as numbers.
bool KindFits(TPropType t, const TValue& v) {
    switch (t) {
    case TPropType::Integer:
        return v.Kind == TValueKind::Integer;
    case TPropType::Boolean:
        return v.Kind == TValueKind::Ident && (SameText(v.Str, "True") || SameText(v.Str, "False"));
    case TPropType::String:
        return v.Kind == TValueKind::String;
    case TPropType::Enum:
    case TPropType::Component:
    case TPropType::Event:
        return v.Kind == TValueKind::Ident;
    case TPropType::Set:
        return v.Kind == TValueKind::Set;
    case TPropType::Color:
    case TPropType::Cursor:
        return v.Kind == TValueKind::Integer || v.Kind == TValueKind::Ident;
    case TPropType::Binary:
        return v.Kind == TValueKind::Binary;
    }
    return false;
}

// The canonical spelling of an identifier among names, or empty.
std::string Canonical(const std::vector<std::string>& names, const std::string& s) {
    for (const std::string& n : names)
        if (SameText(n, s)) return n;
    return {};
}

// Runs before Builder touches a component, so a text refused here leaves an existing form as it
// was. It also changes the tree: setters further on compare exact spellings, while the text may
// use either case.
class Checker {
  public:
    Checker(const TClassRegistry& registry, const TClassInfo& rootClass)
        : registry_(registry), root_(rootClass) {}

    // Checks every object and normalises identifiers to their declared spelling.
    void Run(ObjNode& root) {
        // The names are gathered first, so that a property may refer to a component that comes
        // later in the text.
        CollectNames(root);
        Check(root, true);
    }

  private:
    void CollectNames(const ObjNode& o) {
        // Names must differ over the whole tree, root included and regardless of case, because
        // references are looked up by name alone and not by position.
        if (!names_.insert({Lower(o.name), o.line}).second)
            throw EReadError(o.line, "a component named '" + o.name + "' already exists");
        for (const ObjNode& c : o.children)
            CollectNames(c);
    }

    static std::string Lower(std::string s) {
        for (char& c : s)
            c = AsciiLower(c);
        return s;
    }

    void Check(ObjNode& o, bool isRoot) {
        // The root is checked as the class the caller settled on, which for ReadComponentInto is
        // the class of the live form. The text has to name that same class.
        const TClassInfo* ci = isRoot ? &root_ : registry_.Find(o.className);
        if (!ci) throw EReadError(o.line, "unknown class '" + o.className + "'");
        if (isRoot && !SameText(ci->ClassName, o.className))
            throw EReadError(o.line,
                             "class '" + o.className + "' found where '" + ci->ClassName + "' was expected");
        // The root is exempt because ReadComponentInto fills an object that already exists;
        // ReadComponent tests Create itself.
        if (!isRoot && !ci->Create) throw EReadError(o.line, "class '" + o.className + "' cannot be created");
        for (PropNode& p : o.props) {
            const TPropInfo* pi = ci->FindProperty(p.name);
            if (!pi) throw EReadError(p.line, ci->ClassName + " has no property '" + p.name + "'");
            if (!KindFits(pi->Type, p.value))
                throw EReadError(p.line, "property '" + pi->Name + "' expects " + TypeWord(pi->Type));
            // Setters test Str == "True" and take other spellings as false, so true or TRUE has to
            // be rewritten here.
            if (pi->Type == TPropType::Boolean)
                p.value.Str = SameText(p.value.Str, "True") ? "True" : "False";
            if (pi->Type == TPropType::Enum) {
                // The setter made by EnumProperty compares exactly and does nothing when no name
                // matches, so the declared spelling has to replace the one in the text.
                std::string n = Canonical(pi->Names, p.value.Str);
                if (n.empty())
                    throw EReadError(p.line,
                                     "'" + p.value.Str + "' is not a value of property '" + pi->Name + "'");
                p.value.Str = std::move(n);
            }
            if (pi->Type == TPropType::Set)
                for (std::string& m : p.value.Names) {
                    std::string n = Canonical(pi->Names, m);
                    if (n.empty())
                        throw EReadError(p.line,
                                         "'" + m + "' is not a member of property '" + pi->Name + "'");
                    m = std::move(n);
                }
            // Only the name is checked here. Whether the target has the right class shows in
            // SetRef, once the object exists.
            if (pi->Type == TPropType::Component && !names_.count(Lower(p.value.Str)))
                throw EReadError(p.line, "no component named '" + p.value.Str + "'");
            if (pi->Type == TPropType::Event) {
                const TMethodInfo* m = root_.FindMethod(p.value.Str);
                if (!m)
                    throw EReadError(p.line,
                                     root_.ClassName + " has no published method '" + p.value.Str + "'");
                // The handler travels in a std::any, and the any_cast in EventProperty succeeds
                // only for exactly this type.
                if (!pi->EventType || *pi->EventType != m->EventType)
                    throw EReadError(p.line,
                                     "method '" + m->Name + "' does not fit event '" + pi->Name + "'");
            }
            // Validators throw without knowing the line, so it is added here together with the
            // property name.
            if (pi->Validate) {
                try {
                    pi->Validate(p.value);
                } catch (const std::exception& e) {
                    throw EReadError(p.line, pi->Name + ": " + e.what());
                }
            }
        }
        for (ObjNode& c : o.children)
            Check(c, false);
    }

    const TClassRegistry& registry_;
    const TClassInfo& root_;
    std::map<std::string, int> names_;
};

// ---------------------------------------------------------------------------------------
// Text reader: building
// ---------------------------------------------------------------------------------------

struct Fixup {
    TComponent* component;
    // Points into the class info of the registry, so the registry must not change while a form is
    // being built.
    const TPropInfo* prop;
    std::string target;
    int line;
};

// Turns a checked tree into components. The root owns all of them, while their parents follow the
// nesting of the text. line_ is moved along with the node being worked on, because setters and
// factories throw without a line and the callers of Build take it from there.
class Builder {
  public:
    Builder(const TClassRegistry& registry, TComponent& root, const TClassInfo& rootClass)
        : registry_(registry), root_(root), rootClass_(rootClass) {}

    // Everything made so far, in reading order (the root not included).
    std::vector<TComponent*> created;

    // The order matters. References and the focus order need all components to exist, so both wait
    // until Apply has gone through the whole tree. Loaded comes last, on the root first and then
    // on the others in reading order.
    void Build(const ObjNode& rootNode) {
        root_.SetName(rootNode.name);
        root_.SetLoading(true);
        Apply(root_, rootClass_, rootNode);
        ResolveFixups();
        ApplyTabOrder();
        root_.Loaded();
        for (TComponent* c : created)
            c->Loaded();
    }

  private:
    void Apply(TComponent& comp, const TClassInfo& ci, const ObjNode& o) {
        for (const PropNode& p : o.props) {
            line_ = p.line;
            // The result is used without a null test because Check found the same name in the same
            // class.
            const TPropInfo& pi = *ci.FindProperty(p.name);
            if (pi.Type == TPropType::Component) {
                fixups_.push_back({&comp, &pi, p.value.Str, p.line});
            } else if (pi.Type == TPropType::Event) {
                const TMethodInfo& m = *rootClass_.FindMethod(p.value.Str);
                // Bind ties the method to the root and not to comp. A handler made by
                // PublishedMethod keeps a plain pointer to the form, so it must not be called once
                // the form is gone.
                pi.SetHandler(comp, m.Bind(root_));
                comp.SetBoundMethod(pi.Name, m.Name);
            } else {
                pi.Set(comp, p.value);
            }
        }
        for (const ObjNode& c : o.children) {
            line_ = c.line;
            const TClassInfo& cci = *registry_.Find(c.className);
            std::unique_ptr<TComponent> made = cci.Create(&root_);
            TComponent* child = made.release(); // the root owns it now
            // Ownership by the root is what frees the child later and lets FindComponent see it,
            // so a child with another owner or none is deleted at once.
            if (child->Owner() != &root_) {
                delete child;
                throw std::logic_error("the factory of " + cci.ClassName + " ignored its owner");
            }
            // Recorded before its properties are set, so that ReadComponentInto can delete it when
            // one of them throws.
            created.push_back(child);
            child->SetName(c.name);
            child->SetLoading(true);
            // The parent comes before the properties because the setter of Visible shows a widget
            // only when it has a parent widget.
            child->SetParentComponent(&comp);
            Apply(*child, cci, c);
        }
    }

    void ResolveFixups() {
        for (const Fixup& f : fixups_) {
            line_ = f.line;
            // The root is not in its own list of components, so it is compared separately; a
            // control may refer to its form.
            TComponent* target = SameText(root_.Name(), f.target) ? &root_ : root_.FindComponent(f.target);
            f.prop->SetRef(*f.component, target);
        }
    }

    // Qt's focus chain follows TabOrder among the children of each parent.
    void ApplyTabOrder() {
        // Orders count among siblings only, hence one list for each parent. Components that are
        // not widgets, have no parent widget or have no order of 0 or more are left out.
        std::map<QWidget*, std::vector<std::pair<int, QWidget*>>> byParent;
        for (TComponent* c : created) {
            QWidget* w = c->AsWidget();
            if (!w || !w->parentWidget()) continue;
            const QVariant order = w->property("corvelaTabOrder");
            if (order.isValid() && order.toInt() >= 0)
                byParent[w->parentWidget()].push_back({order.toInt(), w});
        }
        for (auto& [parent, list] : byParent) {
            std::stable_sort(list.begin(), list.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            // Links neighbours in the sorted list: the orders 2, 0, 1 become 0, 1, 2 and give two
            // calls, 0 to 1 and 1 to 2. The sort is stable, so equal orders stay in reading order.
            for (std::size_t i = 1; i < list.size(); ++i)
                QWidget::setTabOrder(list[i - 1].second, list[i].second);
        }
    }

  public:
    int line_ = 0;

  private:
    const TClassRegistry& registry_;
    TComponent& root_;
    const TClassInfo& rootClass_;
    std::vector<Fixup> fixups_;
};

} // namespace

// When the factory passes owner on, the result is in the owner's list as well as in the returned
// pointer. Deleting it through the pointer takes it off that list; if the owner is to delete it,
// the pointer must be released first.
std::unique_ptr<TComponent> ReadComponent(std::string_view text, const TClassRegistry& registry,
                                          TComponent* owner) {
    ObjNode tree = Parser(text).Form();
    const TClassInfo* ci = registry.Find(tree.className);
    if (!ci) throw EReadError(tree.line, "unknown class '" + tree.className + "'");
    if (!ci->Create) throw EReadError(tree.line, "class '" + tree.className + "' cannot be created");
    Checker(registry, *ci).Run(tree);

    std::unique_ptr<TComponent> root;
    // root is declared before b and so outlives it, as b only refers to the component. The factory
    // runs outside the try block, so what it throws reaches the caller unchanged.
    Builder b(registry, *(root = ci->Create(owner)), *ci);
    try {
        b.Build(tree);
    } catch (const EReadError&) {
        throw;
    } catch (const std::exception& e) {
        throw EReadError(b.line_, e.what()); // root (and all it owns) is freed on the way out
    }
    return root;
}

// Fills an object that exists already and stays with the caller. Its class is found by its dynamic
// type, so that very class must be registered. After a failure the components made by this call
// are gone, but properties already set on root keep their new values.
void ReadComponentInto(TComponent& root, std::string_view text, const TClassRegistry& registry) {
    ObjNode tree = Parser(text).Form();
    const TClassInfo* ci = registry.Find(root);
    if (!ci) throw EReadError(tree.line, "the class of the form is not registered");
    Checker(registry, *ci).Run(tree);

    Builder b(registry, root, *ci);
    try {
        b.Build(tree);
    } catch (const std::exception& e) {
        // Goes backwards so that children are deleted before the component they are placed on.
        // Deleting a parent widget first would make Qt delete its child widgets too, and the list
        // would then hold dead pointers.
        for (auto it = b.created.rbegin(); it != b.created.rend(); ++it)
            delete *it;
        // Build may have stopped before it reached Loaded, so the loading state is ended by hand.
        root.SetLoading(false);
        // A bare throw passes on the original object with its type and its own line; other
        // exceptions get the line of the last node worked on.
        if (dynamic_cast<const EReadError*>(&e)) throw;
        throw EReadError(b.line_, e.what());
    }
}

// ---------------------------------------------------------------------------------------
// Text writer
// ---------------------------------------------------------------------------------------

namespace {

// A tab between a and b gives 'a'#9'b', with no spaces between the parts, as the lexer needs to
// read them as one string. A quote is doubled, so It's becomes 'It''s'.
void WriteString(std::string& out, const std::string& s) {
    // Printable runs go in quotes; control characters as #n between them.
    bool quoted = false;
    if (s.empty()) out += "''";
    for (const char ch : s) {
        // Where char is signed, bytes from 128 up are negative and would pass the test for control
        // characters. As unsigned values they stay inside the quotes unchanged.
        const auto c = static_cast<unsigned char>(ch);
        if (c < 32 || c == 127) {
            if (quoted) out += '\'';
            quoted = false;
            out += '#';
            out += std::to_string(c);
        } else {
            if (!quoted) out += '\'';
            quoted = true;
            if (ch == '\'') out += '\'';
            out += ch;
        }
    }
    if (quoted) out += '\'';
}

void WriteValue(std::string& out, const TValue& v, int indent) {
    switch (v.Kind) {
    case TValueKind::Integer:
        out += std::to_string(v.Int);
        break;
    case TValueKind::String:
        WriteString(out, v.Str);
        break;
    case TValueKind::Ident:
        out += v.Str;
        break;
    case TValueKind::Set:
        out += '[';
        for (std::size_t i = 0; i < v.Names.size(); ++i) {
            if (i) out += ", ";
            out += v.Names[i];
        }
        out += ']';
        break;
    case TValueKind::Binary: {
        static constexpr char kHex[] = "0123456789ABCDEF";
        out += '{';
        constexpr std::size_t kPerLine = 32;
        for (std::size_t i = 0; i < v.Bytes.size(); ++i) {
            // Starts a new line before bytes 0, 32, 64 and so on: 40 bytes give one line of 32 and
            // one of 8. An empty block is written as {}, which reads back as no bytes.
            if (i % kPerLine == 0) {
                out += '\n';
                out.append(static_cast<std::size_t>(indent + 2), ' ');
            }
            out += kHex[v.Bytes[i] >> 4];
            out += kHex[v.Bytes[i] & 15];
        }
        out += '}';
        break;
    }
    }
}

class Writer {
  public:
    Writer(const TClassRegistry& registry, const TComponent& root) : registry_(registry), root_(root) {}

    // Writes a component with its properties first and then, by recursion, the components placed
    // on it, each level indented by two more spaces.
    void Object(std::string& out, const TComponent& c, int indent) {
        const TClassInfo* ci = registry_.Find(c);
        if (!ci) throw EWriteError("the class of component '" + c.Name() + "' is not registered");
        // The reader requires a name after the word object, so a component without one could not
        // be read back.
        if (c.Name().empty()) throw EWriteError("a component of class " + ci->ClassName + " has no name");
        const std::string pad(static_cast<std::size_t>(indent), ' ');
        out += pad + "object " + c.Name() + ": " + ci->ClassName + "\n";
        for (const TPropInfo& p : ci->Properties) {
            TValue v;
            if (p.Type == TPropType::Event) {
                // The method name comes from SetBoundMethod, so a handler assigned directly in
                // code leaves no name and is not written.
                std::string m = c.BoundMethod(p.Name);
                if (m.empty()) continue;
                v = TValue::Ident(std::move(m));
            } else if (p.Type == TPropType::Component) {
                const TComponent* target = p.GetRef ? p.GetRef(c) : nullptr;
                // A reference is stored by name only, so one to a nameless component has nothing
                // to write and is left out.
                if (!target || target->Name().empty()) continue;
                v = TValue::Ident(target->Name());
            } else {
                v = p.Get(c);
                // A property without a Default, such as Left or Width, is written whatever its
                // value.
                if (p.Default && v == *p.Default) continue;
            }
            out += pad + "  " + p.Name + " = ";
            WriteValue(out, v, indent + 2);
            out += '\n';
        }
        // The root's list is flat, so each level goes through all of it and picks the components
        // placed on c. Siblings come out in the order of that list, which for a form built from
        // text is their reading order.
        for (const TComponent* child : root_.Components())
            if (ParentOf(*child) == &c) Object(out, *child, indent + 2);
        out += pad + "end\n";
    }

  private:
    // Components with no parent among the form's own sit directly in the form.
    const TComponent* ParentOf(const TComponent& c) const {
        const TComponent* p = c.ParentComponent();
        // A parent that the root does not own is not visited by Object, so its children would be
        // missing from the text if they were not moved up to the root.
        if (p && p != &root_ && p->Owner() == &root_) return p;
        return &root_;
    }

    const TClassRegistry& registry_;
    const TComponent& root_;
};

} // namespace

std::string WriteComponent(const TComponent& root, const TClassRegistry& registry) {
    // When Object throws, this string is dropped with it, so the caller does not get half a form.
    std::string out;
    Writer(registry, root).Object(out, root, 0);
    return out;
}

// ---------------------------------------------------------------------------------------
// Widget and font properties
// ---------------------------------------------------------------------------------------

namespace {

QWidget& WidgetOf(TComponent& c) {
    QWidget* w = c.AsWidget();
    // Throws instead of handing null to the getters and setters, so a widget property published on
    // a component that is not a widget gives an error with its name.
    if (!w) throw std::invalid_argument("component '" + c.Name() + "' is not a control");
    return *w;
}
const QWidget& WidgetOf(const TComponent& c) {
    // The cast serves only to share the lookup above; the widget is handed back as const.
    return WidgetOf(const_cast<TComponent&>(c));
}

} // namespace

TPropInfo WidgetProperty(std::string_view name) {
    TPropInfo p;
    p.Name = std::string(name);
    // Runs only inside this function, so it may capture p by reference, but the closures it stores
    // in p live on and need their own copies of get and set. Leaving Default unset makes position
    // and size appear in the text in any case.
    auto geometry = [&p](auto get, auto set) {
        p.Type = TPropType::Integer;
        p.Get = [get](const TComponent& c) { return TValue::Integer(get(WidgetOf(c))); };
        p.Set = [set](TComponent& c, const TValue& v) { set(WidgetOf(c), static_cast<int>(v.Int)); };
    };
    if (name == "Left")
        geometry([](const QWidget& w) { return w.x(); }, [](QWidget& w, int v) { w.move(v, w.y()); });
    else if (name == "Top")
        geometry([](const QWidget& w) { return w.y(); }, [](QWidget& w, int v) { w.move(w.x(), v); });
    else if (name == "Width")
        geometry([](const QWidget& w) { return w.width(); },
                 [](QWidget& w, int v) { w.resize(v, w.height()); });
    else if (name == "Height")
        geometry([](const QWidget& w) { return w.height(); },
                 [](QWidget& w, int v) { w.resize(w.width(), v); });
    else if (name == "TabOrder") {
        p.Type = TPropType::Integer;
        p.Get = [](const TComponent& c) {
            // A widget without this dynamic property gives an invalid QVariant and reads as -1.
            // That equals the default, so Writer omits it.
            const QVariant v = WidgetOf(c).property("corvelaTabOrder");
            return TValue::Integer(v.isValid() ? v.toInt() : -1);
        };
        // Only records the number. ApplyTabOrder reads the property under the same name once all
        // widgets exist, so the name has to stay the same in both places.
        p.Set = [](TComponent& c, const TValue& v) {
            WidgetOf(c).setProperty("corvelaTabOrder", static_cast<int>(v.Int));
        };
        p.Default = TValue::Integer(-1);
    } else if (name == "Visible") {
        p.Type = TPropType::Boolean;
        p.Get = [](const TComponent& c) {
            const QWidget& w = WidgetOf(c);
            // A widget that was not shown yet is hidden too, but lacks the explicit mark.
            // Requiring both keeps such a widget at True, the default, instead of storing Visible
            // = False.
            return TValue::Boolean(!(w.testAttribute(Qt::WA_WState_ExplicitShowHide) && w.isHidden()));
        };
        // A form is not shown by reading its description; its children follow it.
        p.Set = [](TComponent& c, const TValue& v) {
            QWidget& w = WidgetOf(c);
            // An exact comparison is enough because Check has already turned the value into True
            // or False.
            if (v.Str != "True")
                w.setVisible(false);
            else if (w.parentWidget())
                w.setVisible(true);
        };
        p.Default = TValue::Boolean(true);
    } else if (name == "Enabled") {
        p.Type = TPropType::Boolean;
        p.Get = [](const TComponent& c) {
            // WA_ForceDisabled reflects setEnabled on this widget itself. With isEnabled() the
            // children of a disabled parent would be stored as disabled as well.
            return TValue::Boolean(!WidgetOf(c).testAttribute(Qt::WA_ForceDisabled));
        };
        p.Set = [](TComponent& c, const TValue& v) { WidgetOf(c).setEnabled(v.Str == "True"); };
        p.Default = TValue::Boolean(true);
    } else {
        throw std::invalid_argument("no widget property '" + std::string(name) + "'");
    }
    return p;
}

std::vector<TPropInfo> FontProperties(std::function<const TFont&(const TComponent&)> get,
                                      std::function<void(TComponent&, const TFont&)> set) {
    const TFont fresh;
    std::vector<TPropInfo> props;
    auto add = [&](std::string name, TPropType type, auto toValue, auto apply) {
        TPropInfo p;
        p.Name = std::move(name);
        p.Type = type;
        p.Get = [get, toValue](const TComponent& c) { return toValue(get(c)); };
        p.Set = [get, set, apply](TComponent& c, const TValue& v) {
            // The font is copied, changed in one part and handed to set whole. Several Font lines
            // in a text thus build on each other, each starting from the result of the one before.
            TFont f;
            f.Assign(get(c));
            apply(f, v);
            set(c, f);
        };
        // The default is what a newly made TFont gives through the same conversion, so Writer
        // omits the parts that do not differ from it.
        p.Default = toValue(fresh);
        props.push_back(std::move(p));
        // The caller adds Names or Validate through this index; a reference could dangle after the
        // next push_back.
        return props.size() - 1;
    };
    // Only the default character set exists here; the value is accepted and not kept.
    const std::size_t charset = add(
        "Font.Charset", TPropType::Enum, [](const TFont&) { return TValue::Ident("DEFAULT_CHARSET"); },
        [](TFont&, const TValue&) {});
    props[charset].Names = {"ANSI_CHARSET", "DEFAULT_CHARSET", "SYMBOL_CHARSET"};
    const std::size_t color = add(
        "Font.Color", TPropType::Color, [](const TFont& f) { return ColorToValue(f.Color()); },
        [](TFont& f, const TValue& v) { f.SetColor(ValueToColor(v)); });
    // KindFits lets any identifier through as a colour. This call makes Check refuse an unknown
    // name before a component is created.
    props[color].Validate = [](const TValue& v) { (void)ValueToColor(v); };
    // Height in pixels at 96 per inch, negative for the em height: 8 pt is -11.
    add(
        "Font.Height", TPropType::Integer,
        [](const TFont& f) {
            // 12 pt gives 12 * 96 / 72 = 16 and is stored as -16. Rounding to whole pixels is off
            // by at most half a pixel, or 0.375 pt, so a whole point size comes back unchanged
            // when read.
            return TValue::Integer(-static_cast<std::int64_t>(std::lround(f.Size() * 96.0 / 72.0)));
        },
        [](TFont& f, const TValue& v) {
            // Positive and negative heights are treated alike: 16 and -16 both give 12 pt. The
            // lower bound of 1 catches 0, which would otherwise become a size of 0.
            const double px = std::abs(static_cast<double>(v.Int));
            f.SetSize(std::max(1, static_cast<int>(std::lround(px * 72.0 / 96.0))));
        });
    add(
        "Font.Name", TPropType::String, [](const TFont& f) { return TValue::String(f.Name()); },
        [](TFont& f, const TValue& v) { f.SetName(v.Str); });
    const std::size_t style = add(
        "Font.Style", TPropType::Set,
        [](const TFont& f) {
            // Members are added in a fixed order, so the same style gives the same text whatever
            // order it was read in.
            std::vector<std::string> m;
            if (f.Style() & fsBold) m.push_back("fsBold");
            if (f.Style() & fsItalic) m.push_back("fsItalic");
            if (f.Style() & fsUnderline) m.push_back("fsUnderline");
            if (f.Style() & fsStrikeOut) m.push_back("fsStrikeOut");
            return TValue::Set(std::move(m));
        },
        [](TFont& f, const TValue& v) {
            // Starts from no styles, so the set in the text replaces the old style and [] clears
            // it. Names other than the first three count as fsStrikeOut, which is right only after
            // Check has matched them to the Names below.
            TFontStyles s = 0;
            for (const std::string& n : v.Names)
                s |= n == "fsBold"        ? fsBold
                     : n == "fsItalic"    ? fsItalic
                     : n == "fsUnderline" ? fsUnderline
                                          : fsStrikeOut;
            f.SetStyle(s);
        });
    props[style].Names = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};
    return props;
}

} // namespace corvela
