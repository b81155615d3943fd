// Sections: colour and cursor names · widget and font properties.
#include "platform/forms/properties.h"

#include "platform/graphics/canvas.h"
#include "platform/text/strings.h"

#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>

namespace corvela {

// ---------------------------------------------------------------------------------------
// Colour and cursor names
// ---------------------------------------------------------------------------------------

namespace {

// Turns colours, cursors, widget state and font parts into TValue and back, as TPropInfo records
// whose Get and Set work on a TComponent. Named values go through two templates over a name table,
// one for each direction, with plain numbers as the fallback. Widget properties look up the
// QWidget behind the component at every call, so the record holds nothing about a particular
// component. Font properties are built from one getter and one setter for the whole TFont, and
// setting one part works on a copy of the font. The setters expect values already checked and
// spelled as declared, for example True with a capital T.
struct NamedValue {
    const char* name;
    int value;
};

constexpr NamedValue kCursorNames[] = {
    {"crDefault", crDefault},     {"crArrow", crArrow}, {"crCross", crCross},
    {"crIBeam", crIBeam},         {"crDrag", crDrag},   {"crHourGlass", crHourGlass},
    {"crHandPoint", crHandPoint},
};

template <class Table, class Name, class Value>
TValue NameOrNumber(const Table& table, Name name, Value value, int v) {
    // The first entry with the value wins, so where two names share a value the earlier one in the
    // table is written.
    for (const auto& n : table)
        if (n.*value == v) return TValue::Ident(n.*name);
    return TValue::Integer(v);
}

template <class Table, class Name, class Value>
int NumberOfName(const Table& table, Name name, Value value, const TValue& v, const char* what) {
    // A number is taken without a look at the table, so a value that NameOrNumber had to write as
    // a number reads back.
    if (v.Kind == TValueKind::Integer) return static_cast<int>(v.Int);
    if (v.Kind == TValueKind::Ident)
        for (const auto& n : table)
            if (SameText(n.*name, v.Str)) return n.*value;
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
// Widget and font properties
// ---------------------------------------------------------------------------------------

namespace {

QWidget& WidgetOf(TComponent& c) {
    QWidget* w = c.AsWidget();
    if (!w) throw std::invalid_argument("component '" + c.Name() + "' is not a control");
    return *w;
}
const QWidget& WidgetOf(const TComponent& c) {
    return WidgetOf(const_cast<TComponent&>(c));
}

} // namespace

TPropInfo WidgetProperty(std::string_view name) {
    TPropInfo p;
    p.Name = std::string(name);
    // get and set are copied into the closures because those outlive this call. No Default is
    // given, so a position or size is stored even when it is 0.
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
            // A dynamic property that was not set comes back as an invalid QVariant and reads as
            // -1, the default.
            const QVariant v = WidgetOf(c).property("corvelaTabOrder");
            return TValue::Integer(v.isValid() ? v.toInt() : -1);
        };
        // Only stores the number on the widget; Qt's focus chain is not touched here.
        p.Set = [](TComponent& c, const TValue& v) {
            WidgetOf(c).setProperty("corvelaTabOrder", static_cast<int>(v.Int));
        };
        p.Default = TValue::Integer(-1);
    } else if (name == "Visible") {
        p.Type = TPropType::Boolean;
        p.Get = [](const TComponent& c) {
            const QWidget& w = WidgetOf(c);
            // isHidden() is also true for a widget that was merely not shown yet. Only with the
            // explicit show/hide mark does it mean that the widget was hidden on purpose, so a
            // fresh form reads as True.
            return TValue::Boolean(!(w.testAttribute(Qt::WA_WState_ExplicitShowHide) && w.isHidden()));
        };
        // A form is not shown by reading its description; its children follow it.
        p.Set = [](TComponent& c, const TValue& v) {
            QWidget& w = WidgetOf(c);
            if (v.Str != "True")
                w.setVisible(false);
            else if (w.parentWidget())
                w.setVisible(true);
        };
        p.Default = TValue::Boolean(true);
    } else if (name == "Enabled") {
        p.Type = TPropType::Boolean;
        p.Get = [](const TComponent& c) {
            // Asks for the widget's own setting. isEnabled() would also be false under a disabled
            // parent, and the children would then be stored as disabled themselves.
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
            // Starts from a copy of the current font, so the parts that apply leaves alone keep
            // their values when set receives the whole font.
            TFont f;
            f.Assign(get(c));
            apply(f, v);
            set(c, f);
        };
        p.Default = toValue(fresh);
        props.push_back(std::move(p));
        // An index is returned, not a reference, because later push_back calls may move the
        // elements of props.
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
    // Runs the conversion only for its exception, so an unknown colour name can be refused before
    // a font is changed.
    props[color].Validate = [](const TValue& v) { (void)ValueToColor(v); };
    // Height in pixels at 96 per inch, negative for the em height: 8 pt is -11.
    add(
        "Font.Height", TPropType::Integer,
        [](const TFont& f) {
            return TValue::Integer(-static_cast<std::int64_t>(std::lround(f.Size() * 96.0 / 72.0)));
        },
        [](TFont& f, const TValue& v) {
            // The sign is dropped, so 13 and -13 mean the same: 13 * 72 / 96 = 9.75, which rounds
            // to 10 pt. A height of 0 would give size 0 and is raised to 1.
            const double px = std::abs(static_cast<double>(v.Int));
            f.SetSize(std::max(1, static_cast<int>(std::lround(px * 72.0 / 96.0))));
        });
    add(
        "Font.Name", TPropType::String, [](const TFont& f) { return TValue::String(f.Name()); },
        [](TFont& f, const TValue& v) { f.SetName(v.Str); });
    const std::size_t style = add(
        "Font.Style", TPropType::Set,
        [](const TFont& f) {
            std::vector<std::string> m;
            if (f.Style() & fsBold) m.push_back("fsBold");
            if (f.Style() & fsItalic) m.push_back("fsItalic");
            if (f.Style() & fsUnderline) m.push_back("fsUnderline");
            if (f.Style() & fsStrikeOut) m.push_back("fsStrikeOut");
            return TValue::Set(std::move(m));
        },
        [](TFont& f, const TValue& v) {
            // The last branch takes whatever the other three did not match. This holds only
            // because members are checked against the Names below, and put in that spelling,
            // before they get here.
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
