// corvela-quick-example: the computer order in a QML TreeView and a table, each caption a
// MarkupDelegate whose params are edited in place and written back into the model.
//
//   corvela-quick-example [--table] [--dark] [--rtl] [--grab PNG] [--open HREF]
//
// --grab saves the window once it is shown and quits (with --open, with that param's
// editor open): how the screenshots of the README are made.
#include <QCommandLineParser>
#include <QGuiApplication>
#include <QPalette>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QStandardItemModel>
#include <QTimer>

namespace {

// Fills two item models with sample captions and shows them in a QML window. The command line is
// read first because it decides the palette, the layout direction and the language of the order;
// models and initial properties must then be ready before the QML is loaded. With a grab file
// given, a timer saves the window and ends the event loop, and the exit code tells how it went: 1
// when the QML did not load, 2 when the picture could not be saved.
QStandardItem* Row(QStandardItem* parent, const QString& caption) {
    auto* item = new QStandardItem(caption);
    // The parent takes ownership, so the returned pointer is for adding children and must not be
    // deleted.
    parent->appendRow(item);
    return item;
}

// The order as the widgets' demo shows it.
void FillOrder(QStandardItemModel& model, bool hebrew) {
    QStandardItem* root = model.invisibleRootItem();
    if (hebrew) {
        // The Hebrew order is shorter, but its two params keep the hrefs of the English one, so
        // opening mm or users works in both.
        QStandardItem* order = Row(root, "<B>\u05D4\u05D6\u05DE\u05E0\u05EA \u05DE\u05D7\u05E9\u05D1</B>");
        Row(order, "\u05DE\u05D5\u05EA\u05D2 : <U><A href=\"mm\" class=\"LIST\" props=\"Compaq,Dell,IBM\">IBM</A></U>");
        Row(order, "\u05DE\u05E9\u05EA\u05DE\u05E9\u05D9\u05DD : <A href=\"users\" class=\"SPIN\">5</A>");
        return;
    }
    // Between them these rows use the classes MENU, LIST, EDIT, DATE and SPIN, so the editors can
    // be tried from one tree.
    QStandardItem* order = Row(root, "<B>Computer supplies</B>");
    QStandardItem* hw = Row(order, "<I>Hardware</I>");
    Row(hw, "Case : <U><A href=\"case\" class=\"MENU\" props=\"Desktop,Minitower,Tower\">Minitower</A></U>");
    Row(hw, "CPU : <U><A href=\"cpu\" class=\"LIST\" props=\"Pentium,Athlon,Celeron\">Pentium</A></U>");
    Row(hw, "Keyboard : <U><A href=\"keyb\" class=\"MENU\" props=\"US,UK,German\">US</A></U>");
    Row(hw, "Brand : <U><A href=\"mm\" class=\"LIST\" props=\"Compaq,Dell,IBM\">IBM</A></U>");
    QStandardItem* sw = Row(order, "<I>Software</I>");
    Row(sw, "OS installed : <U><A href=\"os\" class=\"MENU\" props=\"Yes,No\">Yes</A></U>");
    QStandardItem* customer = Row(order, "<I>Customer</I>");
    Row(customer, "Name : <B><A href=\"name\" class=\"EDIT\">John Doe</A></B>");
    Row(customer, "<FONT color=\"clRed\">Order date</FONT> : <U><A href=\"date\" class=\"DATE\">17/07/2001</A></U>");
    Row(customer, "Number of users : <A href=\"users\" class=\"SPIN\">5</A>");
}

void FillTable(QStandardItemModel& model) {
    // The first column is a plain label and the second a caption. The Quantity row holds two
    // params in one caption, which shows moving between them.
    const QString rows[][2] = {
        {"Shipping", R"(Send by <A href="carrier" class="LIST" props="post,courier,pick-up">courier</A>)"},
        {"Quantity", R"(Order <A href="qty" class="SPIN">3</A> boxes of <A href="item" class="MENU" props="paper,toner,staples">paper</A>)"},
        {"Note", R"(Leave it with <B><A href="who" class="EDIT">reception</A></B>)"},
        {"Priority", R"(<FONT color="clRed">Priority</FONT> : <A href="prio" class="LIST" props="low,normal,high">normal</A>)"},
    };
    model.setColumnCount(2);
    for (const auto& row : rows)
        model.appendRow({new QStandardItem(row[0]), new QStandardItem(row[1])});
}

QPalette Dark() {
    // Roles not set below keep the application's default colours. Setting a role without a group
    // changes it for active, inactive and disabled alike.
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    p.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    p.setColor(QPalette::AlternateBase, QColor(0x26, 0x26, 0x26));
    p.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    p.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    p.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    p.setColor(QPalette::Highlight, QColor(0x3d, 0x6e, 0xb4));
    p.setColor(QPalette::HighlightedText, Qt::white);
    return p;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QCommandLineParser args;
    args.addHelpOption();
    const QCommandLineOption table("table", "Show the order as a table.");
    const QCommandLineOption dark("dark", "A dark palette.");
    const QCommandLineOption rtl("rtl", "Right to left, in Hebrew.");
    const QCommandLineOption grab("grab", "Save the window to PNG and quit.", "PNG");
    const QCommandLineOption open("open", "Open the editor of param HREF in the first row that has it.", "HREF");
    args.addOptions({table, dark, rtl, grab, open});
    // Ends the program itself on help or an unknown option, so the code below sees only valid
    // arguments.
    args.process(app);
    // Palette and direction are set before the QML is loaded, so its items start out with them.
    if (args.isSet(dark)) QGuiApplication::setPalette(Dark());
    if (args.isSet(rtl)) QGuiApplication::setLayoutDirection(Qt::RightToLeft);

    // Declared before the engine, so they are destroyed after it: the QML holds plain pointers to
    // them.
    QStandardItemModel order, cells;
    FillOrder(order, args.isSet(rtl));
    FillTable(cells);

    QQmlApplicationEngine engine;
    // Found from the executable's own folder, so the program can be started from any working
    // directory.
    engine.addImportPath(QCoreApplication::applicationDirPath() + "/../qml");
    // Has to come before load, since the properties are given to the root object as it is created.
    // Without the open option openHref is an empty string.
    engine.setInitialProperties({{"orderModel", QVariant::fromValue(&order)},
                                 {"tableModel", QVariant::fromValue(&cells)},
                                 {"showTable", args.isSet(table)},
                                 {"openHref", args.value(open)}});
    engine.load(QUrl("qrc:/qt/qml/CorvelaExample/Order.qml"));
    // A load that fails reports no error code; an empty list of root objects is how it shows.
    if (engine.rootObjects().isEmpty()) return 1;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (args.isSet(grab)) {
        const QString file = args.value(grab);
        // The wait leaves the event loop time to show the window and open the requested editor
        // before the picture is taken. File and window are captured by value because the lambda
        // runs after this block has ended.
        QTimer::singleShot(800, &app, [window, file] {
            const bool ok = window->grabWindow().save(file);
            QCoreApplication::exit(ok ? 0 : 2);
        });
    }
    return app.exec();
}
