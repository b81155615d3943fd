/*
 * Turns a root component and what it owns into the text that the form reader parses. The writer
 * starts at the root and recurses through the components the root owns, placing each one under its
 * parent. For every object it asks the registry for the published properties, turns each into a
 * TValue and prints that by kind. Properties at their default, unbound events and references
 * without a named target are left out. The components are only read, and a failure throws instead
 * of returning partial text.
 */
#include "platform/forms/form_writer.h"

namespace corvela {

// ---------------------------------------------------------------------------------------
// Text writer
// ---------------------------------------------------------------------------------------

namespace {

void WriteString(std::string& out, const std::string& s) {
    // Printable runs go in quotes; control characters as #n between them.
    bool quoted = false;
    // A property line needs a value, so an empty string is written as a pair of quotes.
    if (s.empty()) out += "''";
    for (const char ch : s) {
        // Without the cast, bytes above 127 would be negative where char is signed and count as
        // control characters. They are written inside the quotes unchanged.
        const auto c = static_cast<unsigned char>(ch);
        if (c < 32 || c == 127) {
            if (quoted) out += '\'';
            quoted = false;
            out += '#';
            out += std::to_string(c);
        } else {
            if (!quoted) out += '\'';
            quoted = true;
            // Doubles a quote, as the reader expects: It's, a line feed and ok become
            // 'It''s'#10'ok'.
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
            // True for the first byte too, so the data starts on its own line. 40 bytes give one
            // line of 64 digits and one of 16.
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

    void Object(std::string& out, const TComponent& c, int indent) {
        const TClassInfo* ci = registry_.Find(c);
        if (!ci) throw EWriteError("the class of component '" + c.Name() + "' is not registered");
        // Names are required because the reader's grammar demands one for every object.
        if (c.Name().empty()) throw EWriteError("a component of class " + ci->ClassName + " has no name");
        const std::string pad(static_cast<std::size_t>(indent), ' ');
        out += pad + "object " + c.Name() + ": " + ci->ClassName + "\n";
        for (const TPropInfo& p : ci->Properties) {
            TValue v;
            if (p.Type == TPropType::Event) {
                std::string m = c.BoundMethod(p.Name);
                if (m.empty()) continue;
                v = TValue::Ident(std::move(m));
            } else if (p.Type == TPropType::Component) {
                const TComponent* target = p.GetRef ? p.GetRef(c) : nullptr;
                if (!target || target->Name().empty()) continue;
                v = TValue::Ident(target->Name());
            } else {
                v = p.Get(c);
                // A property without a Default is always written.
                if (p.Default && v == *p.Default) continue;
            }
            out += pad + "  " + p.Name + " = ";
            WriteValue(out, v, indent + 2);
            out += '\n';
        }
        // The root owns all components in one flat list, so the list is searched again for the
        // children of each object. Siblings keep their order in that list.
        for (const TComponent* child : root_.Components())
            if (ParentOf(*child) == &c) Object(out, *child, indent + 2);
        out += pad + "end\n";
    }

  private:
    // Components with no parent among the form's own sit directly in the form.
    const TComponent* ParentOf(const TComponent& c) const {
        const TComponent* p = c.ParentComponent();
        // A parent that the root does not own would never be visited, and its children would be
        // lost from the text; they are placed under the root instead.
        if (p && p != &root_ && p->Owner() == &root_) return p;
        return &root_;
    }

    const TClassRegistry& registry_;
    const TComponent& root_;
};

} // namespace

std::string WriteComponent(const TComponent& root, const TClassRegistry& registry) {
    std::string out;
    Writer(registry, root).Object(out, root, 0);
    return out;
}

} // namespace corvela
