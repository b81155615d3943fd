// MarkupText painted in a real Qt Quick window at device pixel ratios 1 and 2, a TreeView
// of MarkupDelegate items over a QStandardItemModel whose edited caption lands in the model,
// and an editor class a program registers in C++ opening its QML component.
#include <corvela/editors/editor_registry.h>

#include <QColor>
#include <QFile>
#include <QGuiApplication>
#include <QPalette>
#include <QScopeGuard>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QTemporaryDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QStandardItemModel>
#include <QTest>

#include <functional>
#include <stdexcept>

namespace {

// The param `mm` offers three choices and starts at the last of them. The row click in the tree
// test counts on Dell being index 1, so keep that order when editing this text.
const char* const kCaption = R"(Brand : <U><A href="mm" class="LIST" props="Compaq,Dell,IBM">IBM</A></U>)";

// Thresholds instead of one exact colour, so slightly blended glyph pixels still count. A half
// blend of dark green with white, about (127, 191, 127), fails on red and blue and is counted
// neither inside nor outside.
bool Green(QRgb c) { return qGreen(c) > 90 && qRed(c) < 60 && qBlue(c) < 60; }

// Green pixels of image (whose pixels are ratio to a unit) inside and outside r (in units).
std::pair<int, int> GreenIn(const QImage& image, const QRectF& r, qreal ratio) {
    // Item units become image pixels here: at ratio 2, an x of 40 and a width of 25 give 80 and
    // 50. This takes r to be measured from the window's origin, which holds when the item is the
    // view's root.
    const QRect px(qRound(r.x() * ratio), qRound(r.y() * ratio), qRound(r.width() * ratio), qRound(r.height() * ratio));
    int in = 0, out = 0;
    // The rectangle is widened by one pixel on each side, so a glyph edge that rounding pushes
    // just past it still counts as inside.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (Green(image.pixel(x, y))) (px.adjusted(-1, -1, 1, 1).contains(x, y) ? in : out)++;
    return {in, out};
}

// view showing qml (written to a file of its own, as a view loads only from a URL).
void Load(QQuickView& view, const QTemporaryDir& dir, const char* qml) {
    // The view's address keeps the names of views alive at the same time apart. Should a later
    // view get the same address, opening with WriteOnly truncates the old text.
    const QString path = dir.filePath(QString("view%1.qml").arg(reinterpret_cast<quintptr>(&view)));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(qml);
    // Closing flushes the text to disk before the engine reads it.
    file.close();
    // Needed before setSource, because `import Corvela` is resolved while the file loads. Initial
    // properties must likewise be set before this function is called, since they are applied as
    // the root object is created.
    view.engine()->addImportPath(CORVELA_QML_DIR);
    view.setSource(QUrl::fromLocalFile(path));
}

} // namespace

// Each private slot runs as a test of its own, and a failing QVERIFY or QCOMPARE returns from that
// slot at once. The QML files go into the shared dir_, which is deleted together with this object.
class QuickViews : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

private slots:
    // At the pixel ratio QT_SCALE_FACTOR gives (the test runs at 1 and at 2).
    void paintsParamsWhereTheHitTestFindsThem() {
        // Qt multiplies the screen's own ratio by QT_SCALE_FACTOR, so the comparison with
        // devicePixelRatio below expects a screen whose own ratio is 1.
        const qreal ratio = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble() : 1.0;
        QQuickView view;
        // A white ground keeps the background out of the count of green pixels.
        view.setColor(Qt::white);
        view.setInitialProperties({{"markup", QString::fromUtf8(kCaption)}});
        Load(view, dir_, R"(import Corvela
MarkupText { width: implicitWidth; height: implicitHeight })");
        QVERIFY2(view.status() == QQuickView::Ready, qPrintable(view.errors().value(0).toString()));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.devicePixelRatio(), ratio);
        QQuickItem* text = view.rootObject();
        QRectF place;
        // The method is looked up by name at run time. If the call fails, place stays empty and
        // the width check catches it.
        QMetaObject::invokeMethod(text, "paramRect", Q_RETURN_ARG(QRectF, place), Q_ARG(QString, "mm"));
        QVERIFY(place.width() > 10);
        QString hit;
        // The round trip: the centre of the rectangle reported for `mm` has to hit `mm` again.
        QMetaObject::invokeMethod(text, "paramAt", Q_RETURN_ARG(QString, hit), Q_ARG(qreal, place.center().x()),
                                  Q_ARG(qreal, place.center().y()));
        QCOMPARE(hit, "mm");
        const QImage image = view.grabWindow();
        QCOMPARE(image.width(), qRound(view.width() * ratio));
        const auto [in, out] = GreenIn(image, place, ratio);
        // Ink grows with the square of the ratio, so the bound is 20 pixels at ratio 1 and 80 at
        // ratio 2. Together with the zero outside, this ties the painted place to the reported
        // one.
        QVERIFY2(in > 20 * ratio * ratio, qPrintable(QString::number(in)));
        QCOMPARE(out, 0);
    }

    void treeViewWritesTheEditedCaptionBack() {
        // Declared before the view so that it is destroyed after it, as the view's items refer to
        // the model by pointer. The model owns the items appended to it.
        QStandardItemModel model;
        auto* order = new QStandardItem("<B>Order</B>");
        order->appendRow(new QStandardItem(QString::fromUtf8(kCaption)));
        model.appendRow(order);
        QQuickView view;
        view.setInitialProperties({{"orders", QVariant::fromValue(&model)}});
        Load(view, dir_, R"(import QtQuick
import Corvela
TreeView {
    required property var orders
    width: 300; height: 200
    model: orders
    delegate: MarkupDelegate {}
    Component.onCompleted: expandRecursively()
})");
        QVERIFY2(view.status() == QQuickView::Ready, qPrintable(view.errors().value(0).toString()));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The child row: indented past its parent, its caption's param opened and Dell chosen.
        QQuickItem* row = nullptr;
        // Row items appear some time after loading, so QTRY_VERIFY runs the whole lambda again
        // until the walk finds one. The walk follows childItems, the visual tree. Many items have
        // no `depth`, which reads as 0, hence the test for exactly 1.
        QTRY_VERIFY([&] {
            const std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
                if (item->property("depth").toInt() == 1 && item->property("caption").isValid()) row = item;
                for (QQuickItem* child : item->childItems())
                    walk(child);
            };
            walk(view.rootObject());
            return row != nullptr;
        }());
        auto* caption = row->property("caption").value<QQuickItem*>();
        QVERIFY(caption);
        QVERIFY(caption->x() >= 2 * row->property("indentation").toReal());
        QMetaObject::invokeMethod(caption, "openParam", Q_ARG(QString, "mm"));
        QObject* editors = caption->findChild<QObject*>("paramEditors");
        QVERIFY(editors);
        QObject* list = editors->property("list").value<QObject*>();
        // `opened` turns true once the opening transition is over, so the rows have settled before
        // one is located and clicked.
        QTRY_VERIFY(list->property("opened").toBool());
        auto* listView = list->property("contentItem").value<QQuickItem*>();
        QVariant item;
        QMetaObject::invokeMethod(listView, "itemAtIndex", Q_RETURN_ARG(QVariant, item), Q_ARG(QVariant, 1));
        auto* dell = item.value<QQuickItem*>();
        QVERIFY(dell);
        // mouseClick takes window coordinates, while the row's own are relative to the popup's
        // contents, hence the mapping to the scene.
        const QPointF at = dell->mapToScene(QPointF(dell->width() / 2, dell->height() / 2));
        QTest::mouseClick(&view, Qt::LeftButton, {}, at.toPoint());
        // Just the text between the A tags may change: IBM becomes Dell, and the tags and
        // attributes around it must come back as they were.
        QTRY_COMPARE(model.item(0)->child(0)->text(),
                     R"(Brand : <U><A href="mm" class="LIST" props="Compaq,Dell,IBM">Dell</A></U>)");
    }

    // Under a dark palette the application sets, every editor opens in it, not in the
    // Controls style's light one; the list's rows are drawn on its base.
    void editorsTakeTheApplicationsPalette() {
        const QPalette before = QGuiApplication::palette();
        QPalette dark;
        // setColor without a colour group sets the role for the active, inactive and disabled
        // groups alike, so the comparisons below don't depend on which one is current.
        dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
        dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
        dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
        dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
        dark.setColor(QPalette::Highlight, QColor(0x3d, 0x6e, 0xb4));
        dark.setColor(QPalette::HighlightedText, Qt::white);
        QGuiApplication::setPalette(dark);
        // Restores the palette on early returns from failed checks too, so later tests don't run
        // under the dark one. The engine is declared after this guard, so its window is gone
        // before the palette changes back.
        const auto restore = qScopeGuard([&] { QGuiApplication::setPalette(before); });
        // In an ApplicationWindow, whose palette is the style's where it sets none.
        const QString path = dir_.filePath("palette.qml");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"(import QtQuick
import QtQuick.Controls
import Corvela
ApplicationWindow {
    width: 300; height: 300
    visible: true
    MarkupText {
        objectName: "caption"
        markup: 'A <A href="l" class="LIST" props="Compaq,Dell,IBM">IBM</A> <A href="m" class="MENU" props="x,y">x</A> '
              + '<A href="d" class="DATE">17/07/2001</A> <A href="s" class="SPIN">3</A> <A href="e" class="EDIT">t</A>'
        width: implicitWidth; height: implicitHeight
    }
})");
        file.close();
        // An ApplicationWindow is a window itself and can't be the root item of a QQuickView, so
        // Load isn't used here. The engine owns the window.
        QQmlApplicationEngine engine;
        engine.addImportPath(CORVELA_QML_DIR);
        engine.load(QUrl::fromLocalFile(path));
        QVERIFY(!engine.rootObjects().isEmpty());
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto* caption = window->findChild<QQuickItem*>("caption");
        QVERIFY(caption);
        // Each href matches a param in the markup above, so a new case needs an entry in both
        // places.
        const struct {
            const char* href;
            const char* popup; // the editors' property naming it
        } cases[] = {{"l", "list"}, {"m", "menu"}, {"d", "date"}, {"s", "spin"}, {"e", "edit"}};
        for (const auto& c : cases) {
            QMetaObject::invokeMethod(caption, "openParam", Q_ARG(QString, c.href));
            QObject* editors = caption->findChild<QObject*>("paramEditors");
            QVERIFY(editors);
            QObject* popup = editors->property(c.popup).value<QObject*>();
            QVERIFY(popup);
            QTRY_VERIFY2(popup->property("opened").toBool(), c.popup);
            const QObject* palette = popup->property("palette").value<QObject*>();
            QVERIFY(palette);
            const struct {
                const char* name;
                QPalette::ColorRole role;
            } roles[] = {{"base", QPalette::Base},           {"text", QPalette::Text},
                         {"highlight", QPalette::Highlight}, {"highlightedText", QPalette::HighlightedText},
                         {"window", QPalette::Window},       {"windowText", QPalette::WindowText}};
            for (const auto& r : roles) {
                const QColor colour = palette->property(r.name).value<QColor>();
                QVERIFY2(colour == dark.color(r.role), qPrintable(QString("%1 %2: %3").arg(c.popup, r.name, colour.name())));
            }
            // Compared as a std::string, because == on two char pointers would compare addresses.
            if (std::string(c.popup) == "list") {
                auto* listView = popup->property("contentItem").value<QQuickItem*>();
                QVariant item;
                // Row 0 is Compaq, while the caption's value is IBM at index 2, so this row is not
                // the current one.
                QMetaObject::invokeMethod(listView, "itemAtIndex", Q_RETURN_ARG(QVariant, item), Q_ARG(QVariant, 0));
                auto* compaq = item.value<QQuickItem*>();
                QVERIFY(compaq);
                // The right end of a row that is not the current one: no text, the base.
                const QPointF at = compaq->mapToScene(QPointF(compaq->width() - 2, compaq->height() / 2));
                // The popup is drawn inside the same window, so the grab includes it. The image is
                // in device pixels: an x of 98 at ratio 2 is read from column 196.
                const QImage image = window->grabWindow();
                const qreal ratio = window->devicePixelRatio();
                const QColor shown = image.pixelColor(qRound(at.x() * ratio), qRound(at.y() * ratio));
                QVERIFY2(shown == dark.color(QPalette::Base), qPrintable(shown.name()));
            }
            // Closes this editor before the next case opens its own.
            QMetaObject::invokeMethod(caption, "closeEditor");
        }
    }

    // The class's entry decides: its role is the param's, its conversion gives the QML editor
    // its value and turns the committed one into the caption's text; an editor left at its
    // start value writes back what was there.
    void programsEditorClassOpensItsComponent() {
#ifndef CORVELA_SHARED_LIBRARY
        QSKIP("with static libraries the plugin holds its own table of editor classes, apart from the program's");
#endif
        // The markup below writes the class as `shade`, so the test also expects the name to match
        // whatever its case.
        corvela::TEditorClass shade;
        shade.Name = "SHADE";
        shade.Role = QAccessible::ColorChooser;
        shade.ToEditor = [](const std::string& text) {
            const QColor c = QColor::fromString(QString::fromStdString(text));
            if (!c.isValid()) throw std::runtime_error("'" + text + "' is not a colour");
            return QVariant(c);
        };
        // name() gives the #rrggbb form, so "blue" becomes "#0000ff" and "red" would become
        // "#ff0000".
        shade.FromEditor = [](const QVariant& v) { return QColor::fromString(v.toString()).name().toStdString(); };
        QVERIFY(corvela::RegisterEditorClass(shade));
        const auto unregister = qScopeGuard([] { corvela::UnregisterEditorClass("SHADE"); });

        QQuickView view;
        // The picker commits from within open(). Had the editor been handed something other than
        // the colour red, it would commit "white", and both cases below would fail.
        Load(view, dir_, R"(import QtQuick
import Corvela
MarkupText {
    property string answer
    markup: 'Colour : <A href="c" class="shade">red</A>'
    width: implicitWidth; height: implicitHeight
    editors: ({ SHADE: picker })
    Component {
        id: picker
        Item {
            property Item target
            signal committed(string value)
            signal closed()
            function open(r) {
                // The class's conversion: a colour, not the text.
                committed(Qt.colorEqual(r.editorValue, "red") ? parent.answer : "white")
            }
            function close() { closed() }
        }
    }
})");
        QVERIFY2(view.status() == QQuickView::Ready, qPrintable(view.errors().value(0).toString()));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QQuickItem* text = view.rootObject();
        QVariantMap info;
        QMetaObject::invokeMethod(text, "paramInfo", Q_RETURN_ARG(QVariantMap, info), Q_ARG(int, 0));
        QCOMPARE(info.value("role").toInt(), int(QAccessible::ColorChooser));

        const struct {
            const char* answer;
            const char* value; // the param's value afterwards
        } cases[] = {
            {"red", "red"},      // untouched: the bytes it opened with, not "#ff0000"
            {"blue", "#0000ff"}, // through the class's FromEditor
        };
        for (const auto& c : cases) {
            // Puts the value back to red, so that no case depends on what the one before it wrote.
            text->setProperty("markup", R"(Colour : <A href="c" class="shade">red</A>)");
            text->setProperty("answer", c.answer);
            // The commit happens during this call, so the value can be read right after it without
            // waiting.
            QMetaObject::invokeMethod(text, "openParam", Q_ARG(QString, "c"));
            QString value;
            QMetaObject::invokeMethod(text, "param", Q_RETURN_ARG(QString, value), Q_ARG(QString, "c"));
            QCOMPARE(value, c.value);
            // The picker doesn't emit closed() in open(), so the commit alone has to end the
            // editing.
            QCOMPARE(text->property("editing").toBool(), false);
        }
    }
};

QTEST_MAIN(QuickViews)
#include "test_quick_views.moc"
