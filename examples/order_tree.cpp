// The smallest TCorvela program: a tree with a heading and one row whose brand is a param.
// A click on "IBM" opens a list of brands; the choice is written into the caption and
// printed. With --check it prints the brand and quits instead of showing the window.
#include "corvela/control/corvela.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    QApplication app(argc, argv);

    corvela::TCorvela tree;
    corvela::TTreeNode* order = tree.Items().Add(nullptr, "<B>Order</B>");
    corvela::TTreeNode* brand = tree.Items().AddChild(
        order, R"(Brand : <A href="brand" class="LIST" props="Compaq,Dell,IBM">IBM</A>)");
    order->Expand(false);

    // Values reach the host in stored (entity-encoded) form.
    tree.OnParamChanged = [](corvela::TComponent*, corvela::TTreeNode*, const std::string& href,
                             const std::string& oldValue, const std::string& newValue) {
        std::printf("%s: %s -> %s\n", href.c_str(), oldValue.c_str(), newValue.c_str());
        std::fflush(stdout);
    };

    if (argc > 1 && std::strcmp(argv[1], "--check") == 0) {
        std::printf("brand = %s\n", tree.GetParam(brand, "brand").c_str());
        return 0;
    }
    tree.resize(320, 120);
    tree.show();
    return app.exec();
}
