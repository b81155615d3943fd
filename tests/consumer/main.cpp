// The control in a Qt window the Qt way: a child of the window, placed by its layout.
#include "corvela/control/corvela.h"

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* tree = new corvela::TCorvela(&window);
    layout->addWidget(tree);
    corvela::TTreeNode* row =
        tree->Items().Add(nullptr, R"(Brand : <A href="mm" class="LIST" props="Dell,IBM">IBM</A>)");
    tree->setParam(row, "mm", "Dell");
    window.resize(320, 160);
    window.show();
    std::printf("%s %s\n", qPrintable(tree->param(row, "mm")), tree->width() > 200 ? "laid out" : "not laid out");
    return 0;
}
