// The demo program: start the application, create the main form, run until it closes.
//
// Observation for scripted runs (tests/e2e/): when CORVELA_DEMO_STATE names a file, the
// program keeps in it what a test driving the window with real input needs to see. It is
// rewritten (atomically, and only when it differs) after every param change and on a
// 200 ms timer; without the variable nothing of this runs. With CORVELA_DEMO_PICTURE, the
// open menu or editor's own painting is saved in that PNG as well. One record a line:
//
//   node <absolute index> <caption markup>      every node, in absolute index order
//   label <caption>                             the label "Name"
//   hover <href>                                the param the pointer last entered
//   cursor hand|other                           the control's cursor
//   param <index> <href> <x> <y> <w> <h>        each visible param, screen coordinates
//   button <name> <x> <y> <w> <h>               the form's two buttons
//   window <x> <y> <w> <h>                      the form's client area, once it is on the screen
//   list, item, menu, action, date, spin, edit  the open menu or editor (demo/editor_state.h)
//   focus tree <index> <href>                   where the keys go: the tree and its focused
//   focus <name>|editor|other|none                param (href empty: none), a named control
//                                               of the form, an editor or menu, or elsewhere
#include "demo/Utarnwick.h"
#include "demo/editor_state.h"
#include "corvela/editors/popup_editors.h"
#include "platform/forms/application.h"
#include "platform/text/translate.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QMenu>
#include <QSaveFile>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>

using namespace corvela;

namespace {

// Where each visible param is: its horizontal extent found with the control's own hit
// test along the middle of its row.
QString ParamPlaces(TCorvela& tree) {
    QString out;
    QWidget* client = tree.viewport();
    for (TTreeNode* node = tree.Items().GetFirstNode(); node; node = node->GetNext()) {
        const TRect row = node->DisplayRect(false);
        if (row.Bottom <= 0 || row.Top >= client->height()) continue;
        const int y = (row.Top + row.Bottom) / 2;
        std::string run;
        int start = 0;
        for (int x = std::max(0, row.Left); x <= client->width(); ++x) {
            std::string href;
            if (x < client->width()) tree.GetParamAt(x, y, href);
            if (href == run) continue;
            if (!run.empty())
                out += QStringLiteral("param %1 %2 %3\n")
                           .arg(node->AbsoluteIndex())
                           .arg(QString::fromStdString(run))
                           .arg(StateRect(client, QRect(start, row.Top, x - start, row.Bottom - row.Top)));
            run = href;
            start = x;
        }
    }
    return out;
}

QString FocusRecord(TForm1& form) {
    TCorvela& tree = *form.Corvela1;
    QWidget* w = QApplication::focusWidget();
    if (!w) return QStringLiteral("none");
    if (w == &tree) {
        TTreeNode* n = tree.Selected();
        return QStringLiteral("tree %1 %2")
            .arg(n ? n->AbsoluteIndex() : -1)
            .arg(QString::fromStdString(tree.FocusedHref()));
    }
    for (TComponent* c : std::initializer_list<TComponent*>{form.Button1, form.Button2, form.Edit1})
        if (c->AsWidget() == w) return QString::fromStdString(c->Name());
    return tree.isAncestorOf(w) || w == tree.ParamMenu() ? QStringLiteral("editor") : QStringLiteral("other");
}

void WatchState(TForm1& form, const QString& path, const QString& picture) {
    TCorvela& tree = *form.Corvela1;
    auto hover = std::make_shared<QString>();
    auto places = std::make_shared<std::pair<QString, QString>>(); // (layout key, places)
    auto written = std::make_shared<QByteArray>();
    auto dump = [&form, &tree, path, picture, hover, places, written] {
        QString text;
        for (TTreeNode* n = tree.Items().GetFirstNode(); n; n = n->GetNext())
            text += QStringLiteral("node %1 %2\n").arg(n->AbsoluteIndex()).arg(QString::fromStdString(n->Text()));
        // The hit-test scan is the costly part: only when captions or geometry moved.
        const QString key = text + StateRect(tree.viewport(), tree.viewport()->rect());
        if (key != places->first) *places = {key, ParamPlaces(tree)};
        text += QStringLiteral("label %1\n").arg(QString::fromStdString(form.Name->Caption()));
        text += QStringLiteral("hover %1\n").arg(*hover);
        text += QStringLiteral("cursor %1\n").arg(tree.Cursor() == crHandPoint ? "hand" : "other");
        text += places->second;
        if (form.windowHandle() && form.windowHandle()->isExposed())
            text += QStringLiteral("window %1\n").arg(StateRect(&form, form.rect()));
        for (TButton* b : {form.Button1, form.Button2})
            text += QStringLiteral("button %1 %2\n")
                        .arg(QString::fromStdString(b->Name()))
                        .arg(StateRect(b, b->rect()));
        text += EditorRecords({tree.ParamListBox(), tree.ParamMenu(), tree.ParamDatePicker(),
                               tree.ParamSpinEdit(), tree.ParamEdit()},
                              picture);
        text += QStringLiteral("focus %1\n").arg(FocusRecord(form));
        const QByteArray bytes = text.toUtf8();
        if (bytes == *written) return;
        QSaveFile f(path);
        if (f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit()) *written = bytes;
    };
    // Queued: a changed signal may come before the node holds its new caption.
    QObject::connect(&tree, &TCorvela::paramChanged, &tree, dump, Qt::QueuedConnection);
    QObject::connect(&tree, &TCorvela::paramSelected, &tree, dump, Qt::QueuedConnection);
    QObject::connect(&tree, &TCorvela::paramEntered, &tree, [hover](TTreeNode*, const QString& href, const QString&) {
        *hover = href;
    });
    auto* timer = new QTimer(&tree);
    QObject::connect(timer, &QTimer::timeout, &tree, dump);
    timer->start(200);
}

} // namespace

// The library's own messages, and Qt's dialogs, in the language the locale asks for
// (LANG=de_DE.UTF-8): from the build tree when the demo runs there, else where installed.
static void InstallTranslations() {
    corvela::InstallTranslation(QLocale(), QStringLiteral(CORVELA_DEMO_TRANSLATIONS));
    auto qt = std::make_unique<QTranslator>(QCoreApplication::instance());
    if (qt->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt.release());
}

int main(int argc, char** argv) {
    TApplication Application(argc, argv);
    try {
        Application.Initialize();
        InstallTranslations();
        // --dark: the Fusion style in dark colours, as on a dark desktop.
        if (QApplication::arguments().contains(QStringLiteral("--dark"))) UseDarkPalette();
        auto form = std::make_unique<TForm1>();
        Form1 = form.get();
        if (QApplication::arguments().contains(QStringLiteral("--hebrew"))) WriteOrderInHebrew(*form->Corvela1);
        if (const QString state = qEnvironmentVariable("CORVELA_DEMO_STATE"); !state.isEmpty())
            WatchState(*form, state, qEnvironmentVariable("CORVELA_DEMO_PICTURE"));
        Application.CreateForm(std::move(form));
        return Application.Run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tarnwick: %s\n", e.what());
        return 1;
    }
}
