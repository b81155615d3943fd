// The COLOR class: its entry in the editor table and its picker.
#include "colour_class.h"

#include "corvela/editors/editor_registry.h"

#include <QColorDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

#include <stdexcept>

namespace colour_example {

ColourPicker::ColourPicker(QWidget* parent) : QWidget(parent), name_(new QLineEdit), more_(new QToolButton) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(name_);
    row->addWidget(more_);
    more_->setText(QStringLiteral("..."));
    more_->setAccessibleName(QStringLiteral("Choose colour"));
    setFocusProxy(name_);
    // The dialog is this picker's child: while it is open the edit goes on.
    connect(more_, &QToolButton::clicked, this, [this] {
        const QColor chosen =
            QColorDialog::getColor(Colour(), this, QString(), QColorDialog::DontUseNativeDialog);
        if (chosen.isValid()) SetColour(chosen);
        name_->setFocus(Qt::OtherFocusReason);
    });
}

QColor ColourPicker::Colour() const {
    return QColor(name_->text().trimmed());
}

void ColourPicker::SetColour(const QColor& colour) {
    name_->setText(colour.name());
    name_->selectAll();
}

bool RegisterColourClass() {
    corvela::TEditorClass colour;
    colour.Name = "COLOR";
    colour.Role = QAccessible::EditableText;
    // Over the param like the edit box, wide enough for "#rrggbb" and the button.
    colour.Placement.MinWidth = 96;
    colour.ToEditor = [](const std::string& text) {
        const QColor c(QString::fromStdString(text).trimmed());
        if (!c.isValid()) throw std::runtime_error("'" + text + "' is not a colour");
        return QVariant(c);
    };
    colour.FromEditor = [](const QVariant& v) {
        const QColor c = v.value<QColor>();
        return c.isValid() ? c.name().toStdString() : std::string();
    };
    colour.CreateEditor = [](QWidget* parent) -> QWidget* { return new ColourPicker(parent); };
    colour.SetEditorData = [](QWidget* editor, const QVariant& v) {
        static_cast<ColourPicker*>(editor)->SetColour(v.value<QColor>());
    };
    colour.EditorData = [](const QWidget* editor) {
        return QVariant(static_cast<const ColourPicker*>(editor)->Colour());
    };
    return corvela::RegisterEditorClass(colour);
}

} // namespace colour_example
