// The package check: a program of our users' kind, built against the installed package,
// drives the delegate and the control through their public API offscreen and prints one
// result per line; scripts/test-package.sh compares the lines with what they must say.
#include "corvela/control/corvela.h"
#include "corvela/delegate/markup_delegate.h"
#include "corvela/editors/popup_editors.h"
#include "corvela/markup/caption.h"
#include "corvela/platform/forms/application.h"
#include "corvela/platform/graphics/qtcanvas.h"
#include "corvela/platform/text/strings.h"
#include "corvela/platform/text/translate.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QTableView>
#include <QUndoStack>

#include <cstdio>
#include <string>

namespace {

void Print(const char* name, const QString& value) { std::printf("%s: %s\n", name, qPrintable(value)); }

// Pixels of the table in the delegate's param colour: the params were painted.
bool ParamsPainted(QTableView& view, const QColor& color) {
    const QImage image = view.viewport()->grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == color) return true;
    return false;
}

// A caption the program lays out and paints itself: its plain text, the anchor found in the
// middle of the anchor's rectangle, and whether the anchor was painted in its colour.
void PaintCaption() {
    QImage image(300, 30, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    corvela::QtCanvas canvas(&painter);
    canvas.Font.SetName("DejaVu Sans");
    canvas.Font.SetSize(9);
    corvela::TMarkupCaption caption(R"(Brand : <B>new</B> <A href="mm">IBM</A>)");
    caption.LayOut(canvas, corvela::TRect{0, 0, 300, 30});
    corvela::TCaptionLook look;
    look.AnchorColor = corvela::clGreen;
    caption.Paint(canvas, look);
    painter.end();
    Print("caption text", QString::fromStdString(caption.PlainText()));
    const std::vector<corvela::TRect> rects = caption.AnchorRects(0);
    if (rects.empty()) return Print("caption anchor", "none drawn");
    const corvela::TRect& r = rects.front();
    const corvela::TCaptionHit hit = caption.AnchorAt((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    Print("caption anchor", QString("%1 %2").arg(hit.Anchor).arg(QString::fromStdString(hit.Href)));
    bool green = false;
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x)
            green |= image.pixelColor(x, y) == QColor(0, 128, 0);
    Print("caption painted", green ? "yes" : "no");
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The library's messages in the user's language, from wherever the package put them.
    corvela::InstallTranslation();

    QStandardItemModel model;
    model.appendRow(new QStandardItem(R"(Brand : <A href="mm" class="LIST" props="Compaq,Dell,IBM">IBM</A>)"));
    model.appendRow(new QStandardItem(R"(Case : <A href="case" class="MENU" props="Desktop,Tower">Desktop</A>)"));
    QTableView view;
    view.setModel(&model);
    auto* delegate = new corvela::MarkupDelegate(&view);
    view.setItemDelegate(delegate);
    view.resize(400, 120);
    view.show();
    QApplication::processEvents();

    Print("delegate param mm", delegate->param(model.index(0, 0), "mm"));
    Print("delegate set mm", delegate->setParam(model.index(0, 0), "mm", "A&B") ? "yes" : "no");
    Print("model caption", model.index(0, 0).data().toString());
    Print("params painted", ParamsPainted(view, delegate->paramColor()) ? "yes" : "no");
    PaintCaption();

    // What a click on the param opens: the list, at the param; Enter on its second item.
    QObject::connect(delegate, &corvela::MarkupDelegate::paramChanged,
                     [](const QModelIndex& index, const QString& href, const QString& from, const QString& to) {
                         std::printf("changed row %d %s: %s -> %s\n", index.row(), qPrintable(href), qPrintable(from),
                                     qPrintable(to));
                     });
    Print("list opens", delegate->activateParam(&view, model.index(0, 0), "mm") ? "yes" : "no");
    if (auto* list = view.findChild<corvela::TPopupListBox*>()) {
        list->SetItemIndex(1);
        list->WMKeyDown(corvela::VK_RETURN);
    }
    Print("model caption", model.index(0, 0).data().toString());

    corvela::TCorvela tree;
    corvela::TTreeNode* node = tree.Items().Add(nullptr, R"(Users : <A href="users" class="SPIN">1</A>)");
    tree.SetParam(node, "users", "12");
    Print("control param users", QString::fromStdString(tree.GetParam(node, "users")));

    // The library's own messages: an undo command, a conversion error, a failed handler.
    tree.SetSelected(node);
    tree.CommitParam("users", "13");
    Print("undo", tree.UndoStack()->text(0));
    try {
        corvela::StrToInt("many");
    } catch (const corvela::EConvertError& e) {
        Print("error", QString::fromStdString(e.what()));
    }
    corvela::SetErrorHandler(
        [](const std::string& message) { Print("error", QString::fromStdString(message)); });
    tree.OnParamClick = [](corvela::TComponent*, corvela::TTreeNode*, const std::string&, std::string&) {
        throw 1;
    };
    tree.ActivateParam(node, "users", corvela::TRect{0, 0, 10, 10});
    return 0;
}
