// Large trees under callgrind: one repaint of a 400 x 600 viewport, and loading node data.
//
//   corvela_tree_driver <op> <nodes> <iterations>
//
//   corvela  a TCorvela holding <nodes> demo-like captions, every group open: one repaint
//   qtree    a plain QTreeView over a QStandardItemModel holding the same rows' stripped text
//   qtdoc    the same QTreeView with a delegate that paints each caption as a QTextDocument
//   load     reading the node data of <nodes> nodes into a tree
//
// Instrumentation is on only around the measured iterations (valgrind --instr-atstart=no);
// one uninstrumented warm-up runs first.

#include "bench/bench_support.h"
#include "corvela/control/corvela.h"
#include "corvela/markup/markup_text.h"
#include "platform/graphics/qtcanvas.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QTreeView>

#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace corvela;

namespace {

// The demo order: three groups with their params, repeated until there are enough nodes.
struct Group {
    const char* caption;
    std::vector<const char*> children;
};
const std::vector<Group>& DemoGroups() {
    static const std::vector<Group> groups = {
        {"<B>Computer supplies</B>",
         {"Case : <U><A href=\"case\">Desktop</A></U>", "CPU : <U><A href=\"cpu\">Pentium 750</A></U>",
          "Keyboard : <U><A href=\"keyb\">Cherry</A></U>",
          "Brand : <U><A href=\"mm\" class=\"LIST\" props=\"Compaq,Dell,IBM \">IBM</A></u>"}},
        {"<B>Software</B>", {"<IMG src=\"idx:1\">OS installed : <U><A href=\"os\">Yes</A></U>"}},
        {"<B>Customer</B>",
         {"Customer name : <U><A href=\"name\">?</A></U>",
          "Order date : <U><A href=\"date\" class=\"DATE\">17/07/2001</A></u>",
          "Number of users : <U><A href=\"drivers\" class=\"SPIN\">1</A></u>"}},
    };
    return groups;
}

template <class AddRoot, class AddChild> void BuildTree(int nodes, AddRoot addRoot, AddChild addChild) {
    int made = 0;
    while (made < nodes) {
        for (const Group& g : DemoGroups()) {
            if (made >= nodes) return;
            auto root = addRoot(g.caption);
            ++made;
            for (const char* c : g.children) {
                if (made >= nodes) return;
                addChild(root, c);
                ++made;
            }
        }
    }
}

class HtmlDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QTextDocument doc;
        doc.setDefaultFont(option.font);
        doc.setHtml(index.data(Qt::UserRole).toString());
        p->save();
        p->translate(option.rect.topLeft());
        doc.drawContents(p, QRectF(0, 0, option.rect.width(), option.rect.height()));
        p->restore();
    }
};

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string op = argc == 4 ? argv[1] : "";
    const int nodes = argc == 4 ? std::atoi(argv[2]) : 0;
    const int iterations = argc == 4 ? std::atoi(argv[3]) : 0;
    if (nodes < 1 || iterations < 1 || (op != "corvela" && op != "qtree" && op != "qtdoc" && op != "load")) {
        std::fprintf(stderr, "usage: %s <corvela|qtree|qtdoc|load> <nodes> <iterations>\n", argv[0]);
        return 2;
    }
    const QFont font = QtCanvas::ToQFont(TFont()); // the control's default font
    QImage image(400, 600, QImage::Format_ARGB32_Premultiplied);

    if (op == "load") {
        TTreeNodes source;
        BuildTree(
            nodes, [&](const char* c) { return source.AddChild(nullptr, c); },
            [&](TTreeNode* parent, const char* c) { source.AddChild(parent, c); });
        const std::vector<std::uint8_t> data = source.WriteData();
        TTreeNodes target;
        target.ReadData(data);
        CALLGRIND_START_INSTRUMENTATION;
        for (int i = 0; i < iterations; ++i) target.ReadData(data);
        CALLGRIND_STOP_INSTRUMENTATION;
        std::printf("load %d %d\n", nodes, target.Count());
        return 0;
    }

    QAbstractItemView* view = nullptr;
    std::unique_ptr<TCorvela> corvela;
    std::unique_ptr<QTreeView> plain;
    std::unique_ptr<QStandardItemModel> model;
    if (op == "corvela") {
        corvela = std::make_unique<TCorvela>();
        corvela->Items().BeginUpdate();
        BuildTree(
            nodes, [&](const char* c) { return corvela->Items().AddChild(nullptr, c); },
            [&](TTreeNode* parent, const char* c) { corvela->Items().AddChild(parent, c); });
        corvela->Items().EndUpdate();
        for (TTreeNode* n = corvela->Items().GetFirstNode(); n; n = n->GetNextSibling()) n->Expand(false);
        view = corvela.get();
    } else {
        model = std::make_unique<QStandardItemModel>();
        BuildTree(
            nodes,
            [&](const char* c) {
                auto* item = new QStandardItem(QString::fromStdString(StripMarkup(c)));
                item->setData(QString::fromStdString(bench::MarkupToHtml(c)), Qt::UserRole);
                model->appendRow(item);
                return item;
            },
            [&](QStandardItem* parent, const char* c) {
                auto* item = new QStandardItem(QString::fromStdString(StripMarkup(c)));
                item->setData(QString::fromStdString(bench::MarkupToHtml(c)), Qt::UserRole);
                parent->appendRow(item);
            });
        plain = std::make_unique<QTreeView>();
        plain->setHeaderHidden(true);
        plain->setUniformRowHeights(true);
        plain->setFont(font);
        plain->setModel(model.get());
        if (op == "qtdoc") plain->setItemDelegate(new HtmlDelegate(plain.get()));
        plain->expandAll();
        view = plain.get();
    }
    view->resize(400, 600);
    view->show();
    QApplication::processEvents();
    view->viewport()->render(&image);
    CALLGRIND_START_INSTRUMENTATION;
    for (int i = 0; i < iterations; ++i) view->viewport()->render(&image);
    CALLGRIND_STOP_INSTRUMENTATION;
    std::printf("%s %d %d\n", op.c_str(), nodes, iterations);
    return 0;
}
