// A param class of the program's own: class="COLOR" edits a colour written "#rrggbb".
//
//   RegisterColourClass()   adds COLOR to the editor table, once, before the first click
//
// Its editor is a ColourPicker over the param: the colour's name to type, and a button that
// opens the colour dialog.
#pragma once

#include <QColor>
#include <QWidget>

class QLineEdit;
class QToolButton;

namespace colour_example {

class ColourPicker : public QWidget {
  public:
    explicit ColourPicker(QWidget* parent = nullptr);
    QColor Colour() const;
    void SetColour(const QColor& colour);
    QLineEdit* NameEdit() const { return name_; }
    QToolButton* DialogButton() const { return more_; }

  private:
    QLineEdit* name_;
    QToolButton* more_;
};

// True once COLOR is in the table.
bool RegisterColourClass();

} // namespace colour_example
