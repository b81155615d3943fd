// Sections: lexer · parser · checks against the registry · building.
#include "platform/forms/form_reader.h"

#include "platform/forms/properties.h"
#include "platform/text/encoding.h"
#include "platform/text/strings.h"

#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace corvela {

// The line number goes into the message and is also kept in line_, so a caller can get it from
// Line() without parsing the text. Wrapping an EReadError in another one would therefore put two
// "line N: " prefixes in the message.
EReadError::EReadError(int line, const std::string& what)
    : std::runtime_error("line " + std::to_string(line) + ": " + what), line_(line) {}

// ---------------------------------------------------------------------------------------
// Text reader: lexer
// ---------------------------------------------------------------------------------------

namespace {

enum class Tok { End, Ident, Integer, String, Binary, Symbol };

// Which field holds the value depends on kind: text for Ident, String and Symbol, integer for
// Integer, bytes for Binary. A default token is End, which is what Next returns once the text is
// used up.
struct Token {
    Tok kind = Tok::End;
    int line = 1;
    std::string text; // identifier, string contents, or the symbol
    std::int64_t integer = 0;
    std::vector<std::uint8_t> bytes;
};

// The ranges are compared directly, so the C locale has no influence. Bytes above 127 fail every
// test whether char is signed or not, which means UTF-8 letters can appear in strings but not in
// identifiers.
bool IsIdentStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsIdentChar(char c) {
    return IsIdentStart(c) || (c >= '0' && c <= '9');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
// Returns -1 for anything that is not a hex digit: Integer takes that as the end of the number,
// Binary as an error.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Cuts the text into tokens on demand, one per call of Next. It keeps only a view, so the
// characters must outlive the lexer. pos_ and line_ advance together: code that steps over a
// newline must count it, or later errors name the wrong line.
class Lexer {
  public:
    explicit Lexer(std::string_view s) : s_(s) {}

    // The first character alone selects the kind of token, except that a sign counts as a number
    // only when a digit or '$' follows. The '+' that joins strings never arrives here, because
    // String consumes it.
    Token Next() {
        SkipSpace();
        Token t;
        t.line = line_;
        // The end of the text is reported on the last line that holds anything.
        if (pos_ >= s_.size()) {
            t.line = lastLine_;
            return t;
        }
        // Remembered at the start of each token, so a missing 'end' is reported near the last real
        // text and not after trailing blank lines.
        lastLine_ = line_;
        const char c = s_[pos_];
        if (IsIdentStart(c)) {
            t.kind = Tok::Ident;
            t.text = Ident();
            // Dotted names: Font.Name, Items.Data.
            while (pos_ + 1 < s_.size() && s_[pos_] == '.' && IsIdentStart(s_[pos_ + 1])) {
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
            // Only '\n' counts as a line, so a "\r\n" ending advances line_ once.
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

    // Reads an optional sign, then decimal digits or '$' and hex digits. For "$1F" v goes from 0
    // to -1 to -31, and the sign is turned at the end to give 31.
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
            // Tests before multiplying, since signed overflow is undefined. Division truncates
            // toward zero, which makes the limit exact: with v = -922337203685477580 in base 10,
            // digit 8 gives the limit -922337203685477580 and passes, while digit 9 gives
            // -922337203685477579 and throws.
            if (v < (kMin + d) / base) throw EReadError(line_, "number too large");
            v = v * base - d;
            ++pos_;
            ++digits;
        }
        if (digits == 0) throw EReadError(line_, "digits expected");
        // A letter, digit or underscore directly behind the number is an error, so "12ab" is not
        // split into 12 and an identifier.
        if (pos_ < s_.size() && IsIdentChar(s_[pos_])) throw EReadError(line_, "bad number");
        if (!negative) {
            // The lowest value has no positive counterpart in 64 bits, so 9223372036854775808 is
            // accepted only with a minus sign.
            if (v == kMin) throw EReadError(line_, "number too large");
            v = -v;
        }
        return v;
    }

    // 'text' with '' for a quote, #n for byte n, parts side by side or joined with +.
    std::string String() {
        std::string out;
        for (;;) {
            if (pos_ < s_.size() && s_[pos_] == '\'') {
                ++pos_;
                for (;;) {
                    // A quoted part must close on its own line. Longer strings are continued with
                    // '+', so a forgotten quote is reported where it happened.
                    if (pos_ >= s_.size() || s_[pos_] == '\n' || s_[pos_] == '\r')
                        throw EReadError(line_, "unterminated string");
                    if (s_[pos_] == '\'') {
                        // Two quotes in a row stand for one and the string goes on; a single one
                        // closes the part. 'It''s' yields It's.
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
                // Stopping once code exceeds 255 keeps it from overflowing on a long run of
                // digits; the largest value it can reach is 2559, which the check below rejects.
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
            // Looking for a '+' may cross line ends, so position and line are saved as a pair. If
            // only pos_ were put back, the same newlines would be counted again before the next
            // token.
            const int saveLine = line_;
            SkipSpace();
            if (pos_ < s_.size() && s_[pos_] == '+') {
                ++pos_;
                SkipSpace();
                if (pos_ >= s_.size() || (s_[pos_] != '\'' && s_[pos_] != '#'))
                    throw EReadError(line_, "string expected after '+'");
            } else {
                // No '+' follows, so the blanks are given back. The outer loop then continues only
                // if another part touches this one, as in 'a'#13'b'; after a blank the string
                // ends.
                pos_ = save;
                line_ = saveLine;
            }
        }
        return out;
    }

    // Collects hex digits in pairs up to '}'. White space may stand anywhere, even between the two
    // digits of a byte, because high survives it: "4 1" gives the byte 65. An empty block gives an
    // empty vector.
    std::vector<std::uint8_t> Binary() {
        // Kept for the message only: an unclosed block runs to the end of the text, far from the
        // line where it was opened.
        const int startLine = line_;
        ++pos_; // '{'
        std::vector<std::uint8_t> bytes;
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

// One object as written, before any class is known. Properties and children each keep their
// reading order but not their order relative to one another, so a property written after a nested
// object is still applied before that object is made.
struct ObjNode {
    std::string name;
    std::string className;
    int line = 0;
    std::vector<PropNode> props;
    std::vector<ObjNode> children;
};

// Recursive descent with one token of lookahead: tok_ is the next unconsumed token, and each
// method leaves it just behind what it has read. Nothing here consults the registry; the result is
// a plain tree that Checker and Builder walk later.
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

    // Dotted identifiers are refused here, so they can occur as property names and plain
    // identifier values but not as component names, class names or set members.
    std::string Name(const char* what) {
        if (tok_.kind != Tok::Ident || tok_.text.find('.') != std::string::npos) Expected(what);
        std::string n = tok_.text;
        Advance();
        return n;
    }

    void Symbol(char c) {
        if (tok_.kind != Tok::Symbol || tok_.text[0] != c) Expected(std::string("'") + c + "'");
        Advance();
    }

    bool IsKeyword(const char* k) const { return tok_.kind == Tok::Ident && SameText(tok_.text, k); }

    // Reads from 'object' to its matching 'end'. Both keywords are tested before property names,
    // so neither word can name a property.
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
        --depth_;
        return o;
    }

    // Each case leaves tok_ on the last token of the value, for a set the closing ']', and the
    // shared Advance at the end steps past it. Moving out of tok_ works because that Advance
    // replaces the whole token.
    TValue Value() {
        TValue v;
        switch (tok_.kind) {
        case Tok::Integer:
            v = TValue::Integer(tok_.integer);
            break;
        case Tok::String:
            // Only string contents go through the text conversion; identifiers consist of ASCII
            // characters and are kept as they are.
            v = TValue::String(StoredTextToUtf8(tok_.text));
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
                // [] is a valid empty set. After a comma the loop demands another name, so "[a,]"
                // is rejected.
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

// Compares the written form of a value with the property's type. For Enum, Component and Event any
// identifier fits, and Check looks it up afterwards. Colours and cursors may be numbers or names;
// whether a name is known is not decided here.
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

// Walks the parsed tree before any child component exists, so a failure here needs no undoing.
// Builder relies on it: it dereferences its own class, property and method lookups without testing
// them.
class Checker {
  public:
    Checker(const TClassRegistry& registry, const TClassInfo& rootClass)
        : registry_(registry), root_(rootClass) {}

    // Checks every object and normalises identifiers to their declared spelling.
    void Run(ObjNode& root) {
        // All names are gathered before any property is checked, so a component property may refer
        // to an object that comes later in the text.
        CollectNames(root);
        Check(root, true);
    }

  private:
    void CollectNames(const ObjNode& o) {
        // Names must be unique across the whole tree, root included, and not merely among
        // siblings, since references are resolved by name alone. Case is ignored: Button1 and
        // BUTTON1 collide.
        if (!names_.insert({Lower(o.name), o.line}).second)
            throw EReadError(o.line, "a component named '" + o.name + "' already exists");
        for (const ObjNode& c : o.children)
            CollectNames(c);
    }

    static std::string Lower(std::string s) {
        for (char& c : s)
            c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        return s;
    }

    // The root is measured against the class the caller passed in, every other object against the
    // class it names. Create is demanded only of non-root objects, because the root may already
    // exist, as in ReadComponentInto.
    void Check(ObjNode& o, bool isRoot) {
        const TClassInfo* ci = isRoot ? &root_ : registry_.Find(o.className);
        if (!ci) throw EReadError(o.line, "unknown class '" + o.className + "'");
        if (isRoot && !SameText(ci->ClassName, o.className))
            throw EReadError(o.line,
                             "class '" + o.className + "' found where '" + ci->ClassName + "' was expected");
        if (!isRoot && !ci->Create) throw EReadError(o.line, "class '" + o.className + "' cannot be created");
        for (PropNode& p : o.props) {
            const TPropInfo* pi = ci->FindProperty(p.name);
            if (!pi) throw EReadError(p.line, ci->ClassName + " has no property '" + p.name + "'");
            if (!KindFits(pi->Type, p.value))
                throw EReadError(p.line, "property '" + pi->Name + "' expects " + TypeWord(pi->Type));
            if (pi->Type == TPropType::Boolean)
                p.value.Str = SameText(p.value.Str, "True") ? "True" : "False";
            if (pi->Type == TPropType::Enum) {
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
            // Only the existence of the name is checked at this point; the component itself is
            // found in ResolveFixups, after all objects have been made.
            if (pi->Type == TPropType::Component && !names_.count(Lower(p.value.Str)))
                throw EReadError(p.line, "no component named '" + p.value.Str + "'");
            if (pi->Type == TPropType::Event) {
                // Handlers are methods of the root's class, whichever component has the event. The
                // method's event type must equal that of the property, since Builder binds the two
                // without a further test.
                const TMethodInfo* m = root_.FindMethod(p.value.Str);
                if (!m)
                    throw EReadError(p.line,
                                     root_.ClassName + " has no published method '" + p.value.Str + "'");
                if (!pi->EventType || *pi->EventType != m->EventType)
                    throw EReadError(p.line,
                                     "method '" + m->Name + "' does not fit event '" + pi->Name + "'");
            }
            // Runs last, so Validate sees the value with its kind checked and its Boolean, enum
            // and set names in their declared spelling. What it throws is given the line of the
            // property.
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
    const TPropInfo* prop;
    std::string target;
    int line;
};

// Turns a checked tree into components. The root comes from the caller, and each object below it
// is made with the root as owner while its parent is the object it is nested in. Cleaning up after
// an exception is left to the callers, which use created and line_ for it.
class Builder {
  public:
    Builder(const TClassRegistry& registry, TComponent& root, const TClassInfo& rootClass)
        : registry_(registry), root_(root), rootClass_(rootClass) {}

    // Everything made so far, in reading order (the root not included).
    std::vector<TComponent*> created;

    // The order matters: references and tab order need every component to exist, and Loaded must
    // find properties, references and focus chain complete. The loading flag is set before the
    // first property so that setters can see it.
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
            const TPropInfo& pi = *ci.FindProperty(p.name);
            if (pi.Type == TPropType::Component) {
                fixups_.push_back({&comp, &pi, p.value.Str, p.line});
            } else if (pi.Type == TPropType::Event) {
                const TMethodInfo& m = *rootClass_.FindMethod(p.value.Str);
                // The handler is bound to this root instance. The method name is recorded beside
                // it because the writer stores an event by name.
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
            // Ownership passes to the root, so the pointer is released at once. The check below
            // catches a factory that did not register the component with the root, which would
            // otherwise leave it without an owner.
            TComponent* child = made.release(); // the root owns it now
            if (child->Owner() != &root_) {
                delete child;
                throw std::logic_error("the factory of " + cci.ClassName + " ignored its owner");
            }
            // Recorded before the first call that may throw, so that ReadComponentInto can free
            // this component as well.
            created.push_back(child);
            child->SetName(c.name);
            child->SetLoading(true);
            // The parent is set before the component's own properties, so position and size are
            // applied inside the final parent.
            child->SetParentComponent(&comp);
            Apply(*child, cci, c);
        }
    }

    void ResolveFixups() {
        for (const Fixup& f : fixups_) {
            line_ = f.line;
            // The root is compared first because it can be a target itself, for instance when a
            // component refers to its form.
            TComponent* target = SameText(root_.Name(), f.target) ? &root_ : root_.FindComponent(f.target);
            f.prop->SetRef(*f.component, target);
        }
    }

    // Qt's focus chain follows TabOrder among the children of each parent.
    void ApplyTabOrder() {
        std::map<QWidget*, std::vector<std::pair<int, QWidget*>>> byParent;
        for (TComponent* c : created) {
            QWidget* w = c->AsWidget();
            if (!w || !w->parentWidget()) continue;
            const QVariant order = w->property("corvelaTabOrder");
            // Widgets without the property or with a negative order are left out of the chain.
            // With orders 2, 0, 1 the sorted list links 0 to 1 and then 1 to 2; equal orders keep
            // their reading order.
            if (order.isValid() && order.toInt() >= 0)
                byParent[w->parentWidget()].push_back({order.toInt(), w});
        }
        for (auto& [parent, list] : byParent) {
            std::stable_sort(list.begin(), list.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            for (std::size_t i = 1; i < list.size(); ++i)
                QWidget::setTabOrder(list[i - 1].second, list[i].second);
        }
    }

  public:
    // The line being worked on, public so that a caller can attach it to an exception from a
    // setter or factory, which knows nothing of the text.
    int line_ = 0;

  private:
    const TClassRegistry& registry_;
    TComponent& root_;
    const TClassInfo& rootClass_;
    std::vector<Fixup> fixups_;
};

} // namespace

std::unique_ptr<TComponent> ReadComponent(std::string_view text, const TClassRegistry& registry,
                                          TComponent* owner) {
    ObjNode tree = Parser(text).Form();
    const TClassInfo* ci = registry.Find(tree.className);
    if (!ci) throw EReadError(tree.line, "unknown class '" + tree.className + "'");
    if (!ci->Create) throw EReadError(tree.line, "class '" + tree.className + "' cannot be created");
    Checker(registry, *ci).Run(tree);

    std::unique_ptr<TComponent> root;
    // Builder holds a reference, so the root has to exist first; it is created and stored in root
    // within the same expression. Declared before b, root also outlives it.
    Builder b(registry, *(root = ci->Create(owner)), *ci);
    try {
        b.Build(tree);
    } catch (const EReadError&) {
        // Passed on unchanged, since it already carries its line.
        throw;
    } catch (const std::exception& e) {
        throw EReadError(b.line_, e.what()); // root (and all it owns) is freed on the way out
    }
    return root;
}

void ReadComponentInto(TComponent& root, std::string_view text, const TClassRegistry& registry) {
    ObjNode tree = Parser(text).Form();
    // The class comes from the object itself, not from the text. Checker then compares its name
    // with the one written, so a text for another form is refused before root is changed.
    const TClassInfo* ci = registry.Find(root);
    if (!ci) throw EReadError(tree.line, "the class of the form is not registered");
    Checker(registry, *ci).Run(tree);

    Builder b(registry, root, *ci);
    try {
        b.Build(tree);
    } catch (const std::exception& e) {
        // Freed last to first, because parents are made before their children. A Qt widget deletes
        // its child widgets, so freeing a parent first would leave pointers in created to objects
        // already gone.
        for (auto it = b.created.rbegin(); it != b.created.rend(); ++it)
            delete *it;
        // Build switched loading on and did not reach its normal end, and root lives on, so the
        // flag is cleared here.
        root.SetLoading(false);
        if (dynamic_cast<const EReadError*>(&e)) throw;
        throw EReadError(b.line_, e.what());
    }
}

} // namespace corvela
