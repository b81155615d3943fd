// Start-up, exec to the first painted frame: the demo's form against a minimal QTreeView
// program showing the same 11 rows. The program quits as soon as its window has painted once,
// so the wall time of the whole process (the start part of bench/callgrind.sh measures it,
// the two sides by turns) is what a user waits for.
//
//   corvela_start_driver <demo|plain>
#include "corvela/markup/markup_text.h"
#include "demo/Utarnwick.h"
#include "platform/forms/application.h"
#include "unit/demo_tree.h"

#include <QApplication>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>

#include <cstdio>
#include <memory>
#include <string>

using namespace corvela;

namespace {

// Quits once the window it watches has painted a frame.
struct FirstFrame : QObject {
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint && !seen) {
            seen = true;
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return false;
    }
    bool seen = false;
};

} // namespace

int main(int argc, char** argv) {
    const std::string side = argc == 2 ? argv[1] : "";
    if (side != "demo" && side != "plain") {
        std::fprintf(stderr, "usage: %s <demo|plain>\n", argv[0]);
        return 2;
    }
    FirstFrame first;
    if (side == "plain") {
        QApplication app(argc, argv);
        QStandardItemModel model;
        QStandardItem* root = nullptr;
        for (const testing::DemoNode& d : testing::DemoNodes()) {
            auto* item = new QStandardItem(QString::fromStdString(StripMarkup(d.caption)));
            if (d.level == 0) {
                model.appendRow(item);
                root = item;
            } else {
                root->appendRow(item);
            }
        }
        QTreeView view;
        view.setModel(&model);
        view.expandAll();
        view.resize(400, 300);
        view.viewport()->installEventFilter(&first);
        view.show();
        return app.exec();
    }
    TApplication application(argc, argv);
    application.Initialize();
    auto form = std::make_unique<TForm1>();
    form->Corvela1->viewport()->installEventFilter(&first);
    application.CreateForm(std::move(form));
    return application.Run();
}
