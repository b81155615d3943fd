// A ListView of 100,000 captions scrolled page by page, with three delegates showing the same
// captions: MarkupText (the markup), a Text with Text.StyledText (the same styles as HTML) and
// a Text with Text.PlainText (the stripped text). Each delegate runs in a process of its own,
// so that its memory is its own.
//
//   corvela-quick-bench [--rows N] [--pages N]          all three, a table of the results
//   corvela-quick-bench --mode markup|styled|plain ...  one, a line "mode ms_per_frame peak_kib"
//
// A frame is what the window does for one page: the view moves a page on, makes the rows that
// come into sight (recycling the ones that left), lays them out and renders, timed up to the
// rendered picture (grabWindow, the software scene graph). Memory is the process's peak
// resident set after the scroll.
#include <QAbstractListModel>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Row n's caption in each of the three forms, made when asked for.
class Captions : public QAbstractListModel {
public:
    enum Form { Markup = Qt::UserRole + 1, Styled, Plain };
    explicit Captions(int rows) : rows_(rows) {}
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rows_; }
    QVariant data(const QModelIndex& index, int role) const override {
        const int n = index.row();
        const QString brand = QString::fromLatin1(kBrands[n % 3]);
        const QString id = QString::number(n);
        switch (role) {
        case Markup:
            return QStringLiteral("<B>Order %1</B> : brand <U><A href=\"mm\" class=\"LIST\" props=\"Compaq,Dell,IBM\">%2</A></U>, "
                                  "<I>%3 users</I>")
                .arg(id, brand, QString::number(n % 50 + 1));
        case Styled:
            return QStringLiteral("<b>Order %1</b> : brand <u><font color=\"#008000\">%2</font></u>, <i>%3 users</i>")
                .arg(id, brand, QString::number(n % 50 + 1));
        case Plain:
            return QStringLiteral("Order %1 : brand %2, %3 users").arg(id, brand, QString::number(n % 50 + 1));
        }
        return {};
    }
    QHash<int, QByteArray> roleNames() const override {
        return {{Markup, "markup"}, {Styled, "styled"}, {Plain, "plain"}};
    }

private:
    static constexpr const char* kBrands[3] = {"Compaq", "Dell", "IBM"};
    int rows_;
};

const char* DelegateOf(const QString& mode) {
    if (mode == "markup") return "MarkupText { required markup; width: ListView.view.width; height: 18 }";
    if (mode == "styled")
        return "Text { required property string styled; text: styled; textFormat: Text.StyledText; width: ListView.view.width; height: 18 }";
    return "Text { required property string plain; text: plain; textFormat: Text.PlainText; width: ListView.view.width; height: 18 }";
}

long PeakKib() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

int RunOne(const QString& mode, int rows, int pages) {
    Captions model(rows);
    QTemporaryDir dir;
    const QString path = dir.filePath("list.qml");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return 2;
    file.write(QStringLiteral("import QtQuick\nimport Corvela\nListView {\n  width: 600; height: 720\n"
                              "  required property var captions\n  model: captions\n  reuseItems: true\n"
                              "  delegate: %1\n}\n")
                   .arg(QString::fromLatin1(DelegateOf(mode)))
                   .toUtf8());
    file.close();
    QQuickView view;
    view.engine()->addImportPath(CORVELA_QML_DIR);
    view.setInitialProperties({{"captions", QVariant::fromValue(static_cast<QObject*>(&model))}});
    view.setSource(QUrl::fromLocalFile(path));
    if (view.status() != QQuickView::Ready) {
        for (const auto& e : view.errors())
            std::fprintf(stderr, "%s\n", qPrintable(e.toString()));
        return 2;
    }
    view.show();
    QQuickItem* list = view.rootObject();
    (void)view.grabWindow(); // the first page, not timed
    std::vector<double> ms;
    QElapsedTimer timer;
    for (int page = 1; page <= pages; ++page) {
        timer.start();
        list->setProperty("contentY", page * list->height());
        (void)view.grabWindow();
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    if (qEnvironmentVariableIsSet("CORVELA_BENCH_SHOT")) view.grabWindow().save(qEnvironmentVariable("CORVELA_BENCH_SHOT") + "-" + mode + ".png");
    std::sort(ms.begin(), ms.end());
    std::printf("%s %.3f %ld\n", qPrintable(mode), ms[ms.size() / 2], PeakKib());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QCommandLineParser args;
    const QCommandLineOption mode("mode", "One delegate: markup, styled or plain.", "MODE");
    const QCommandLineOption rows("rows", "Rows in the list.", "N", "100000");
    const QCommandLineOption pages("pages", "Pages scrolled.", "N", "300");
    args.addOptions({mode, rows, pages});
    args.process(app);
    if (args.isSet(mode)) return RunOne(args.value(mode), args.value(rows).toInt(), args.value(pages).toInt());

    struct Result {
        double ms = 0;
        long kib = 0;
    };
    QMap<QString, Result> results;
    for (const QString m : {"plain", "styled", "markup"}) {
        QProcess one;
        one.start(QCoreApplication::applicationFilePath(),
                  {"--mode", m, "--rows", args.value(rows), "--pages", args.value(pages)});
        if (!one.waitForFinished(600000) || one.exitCode() != 0) {
            std::fprintf(stderr, "%s failed: %s\n", qPrintable(m), one.readAllStandardError().constData());
            return 1;
        }
        const QList<QByteArray> f = one.readAllStandardOutput().trimmed().split(' ');
        results[m] = {f.value(1).toDouble(), f.value(2).toLong()};
    }
    std::printf("%-8s %12s %12s %22s\n", "delegate", "ms/frame", "peak KiB", "vs styled / vs plain");
    for (const QString m : {"plain", "styled", "markup"})
        std::printf("%-8s %12.3f %12ld %10.2fx frames %6.2fx memory\n", qPrintable(m), results[m].ms, results[m].kib,
                    results[m].ms / results["styled"].ms, double(results[m].kib) / results["plain"].kib);
    return 0;
}
