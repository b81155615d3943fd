// corvela-grab: saves what an X display shows as a PNG, the whole screen or one window.
// The demo script uses it to picture the demo window when it runs under Xvfb.
//
//   corvela-grab [--window ID] -o OUT.png
//
// Exit codes: 0 done, 1 nothing could be grabbed or written, 2 bad usage.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <charconv>
#include <iostream>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
    std::string out;
    unsigned long long window = 0; // 0: the root window, the whole screen
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        const bool hasValue = i + 1 < argc;
        if ((a == "-o") && hasValue) {
            out = argv[++i];
        } else if (a == "--window" && hasValue) {
            const std::string_view v = argv[++i];
            const auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), window);
            if (ec != std::errc() || p != v.data() + v.size()) {
                std::cerr << "corvela-grab: --window needs a window id, not '" << v << "'\n";
                return 2;
            }
        } else {
            std::cerr << "usage: corvela-grab [--window ID] -o OUT.png\n";
            return a == "-h" || a == "--help" ? 0 : 2;
        }
    }
    if (out.empty()) {
        std::cerr << "corvela-grab: no output file: use -o OUT.png\n";
        return 2;
    }

    int qtArgc = 1; // our options are not Qt's
    QGuiApplication app(qtArgc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    const QPixmap shot = screen ? screen->grabWindow(static_cast<WId>(window)) : QPixmap();
    if (shot.isNull()) {
        std::cerr << "corvela-grab: nothing to grab on this display\n";
        return 1;
    }
    if (!shot.save(QString::fromStdString(out), "PNG")) {
        std::cerr << "corvela-grab: cannot write '" << out << "'\n";
        return 1;
    }
    return 0;
}
