// A class of the program's own, COLOR, in the tree control and in a QTableView: a click
// (or Enter, Space, F2, Alt+Down on a param with the keys) opens the colour picker over the
// value; Enter or a click elsewhere writes the colour, Escape leaves it, Ctrl+Z undoes it.
//
//   colour_params            show the window
#include "colour_class.h"

#include "corvela/control/corvela.h"
#include "corvela/delegate/markup_delegate.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QUndoStack>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    colour_example::RegisterColourClass(); // before the first click

    QWidget window;
    window.setWindowTitle("A colour param");
    auto* tree = new corvela::TCorvela(&window);
    corvela::TTreeNode* paint = tree->Items().Add(nullptr, "Paint");
    tree->Items().AddChild(paint, R"(Body : <A href="body" class="COLOR">#3060c0</A>)");
    tree->Items().AddChild(paint, R"(Roof : <A href="roof" class="COLOR">#c03030</A>)");
    paint->Expand(false);

    QStandardItemModel model;
    model.appendRow(new QStandardItem(R"(Frame in <A href="frame" class="COLOR">#208040</A>)"));
    model.appendRow(new QStandardItem(R"(Trim in <A href="trim" class="COLOR">#e0c020</A>)"));
    auto* table = new QTableView;
    table->setModel(&model);
    table->horizontalHeader()->setStretchLastSection(true);
    auto* delegate = new corvela::MarkupDelegate(table);
    QUndoStack undo;
    delegate->setUndoStack(&undo);
    table->setItemDelegate(delegate);
    QObject::connect(delegate, &corvela::MarkupDelegate::paramChanged,
                     [](const QModelIndex&, const QString& href, const QString&, const QString& now) {
                         std::printf("%s = %s\n", qPrintable(href), qPrintable(now));
                     });

    auto* row = new QHBoxLayout(&window);
    row->addWidget(tree);
    row->addWidget(table);
    window.resize(720, 240);
    window.show();
    return app.exec();
}
