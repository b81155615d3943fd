// corvela-render: paints a markup caption into a PNG, or tells what lies under a point.
//
//   Options           parsing the command line into TOptions (exit code 2 on bad usage)
//   Input             the markup from the command line, a file or stdin; the image list
//   Painting          one block on a white (or selected) image, written as PNG
//   Hit test          the control's measure / centre / hit-test sequence, and where the anchor
//                     hit is (AnchorRects, as the control and the delegate place it), as JSON
//
// Exit codes: 0 done, 1 a file could not be read or written, 2 bad usage.
#include "corvela/markup/caption_layout.h"
#include "corvela/markup/markup_layout.h"
#include "corvela/markup/render.h"
#include "platform/graphics/colors.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/qtcanvas.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace corvela;

namespace {

// Printed to stdout by --help. The defaults quoted here (300, 100, "DejaVu Sans", 8) are typed by
// hand and repeat the initial values in TOptions, so a change to one needs the same change to the
// other.
constexpr const char* kUsage =
    R"(usage: corvela-render [options] -o OUT.png "MARKUP"
       corvela-render [options] --hit X,Y "MARKUP"

Paints a caption written in the TCorvela markup into a PNG image, or, with --hit,
prints as JSON which param (anchor) lies under a point.

  -o, --output FILE write the picture to FILE (PNG)
  --width N         image width in pixels (default 300)
  --height N        image height in pixels (default 100)
  --font NAME       font family (default "DejaVu Sans")
  --size PT         font size in points at 96 dpi (default 8)
  --nowrap          no word wrap: long lines end in an ellipsis
  --selected        paint as a selected node (highlight colours)
  --hover N         style only anchor number N (1 = first) as hovered
  --images FILE...  pictures for <IMG src="idx:N">, in order; the list takes the size of
                    the first; the list ends at the next option (or before a final MARKUP)
  --hit X,Y         hit-test the point instead of painting; prints
                    {"href","hitAnchor","hitRect","blockWidth","blockHeight","plainText",
                     "anchorRects","anchorBounds"}: the anchor hit on each of its lines
                    and all of it ([] when no anchor's text is hit)
  --file PATH       read the markup from PATH
  -h, --help        show this help

MARKUP "-" reads the markup from standard input; a final line break read from
standard input or a file is not part of the markup.
Exit status: 0 success, 1 a file could not be read or written, 2 bad usage.
)";

// ---------------------------------------------------------------------------------------
// Options
// ---------------------------------------------------------------------------------------

struct TOptions {
    // Width and Height size the picture when painting; with --hit they are the rectangle the block
    // is laid out and centred in, so the same point can give another answer at another size.
    int Width = 300;
    int Height = 100;
    std::string FontName = "DejaVu Sans";
    int FontSize = 8;
    bool WordWrap = true;
    bool Selected = false;
    // Unset means no hover styling at all; a value also switches on the HoverOnly argument in
    // Paint.
    std::optional<int> Hover;
    std::vector<std::string> Images;
    // When set, main runs the hit test instead of painting, and Output may stay empty.
    std::optional<TPoint> Hit;
    std::string Output;
    std::optional<std::string> MarkupArg; // the positional MARKUP ("-" = stdin)
    // Exclusive with MarkupArg: ParseOptions returns with exactly one of the two set, unless Help
    // is set.
    std::optional<std::string> MarkupFile;
    bool Help = false;
};

// Thrown while parsing and turned into exit code 2 by main. It does not derive from
// std::exception, so only a handler that names it catches it.
struct TUsageError {
    std::string Message;
};

// Takes the whole text as a decimal int or nothing: from_chars stops at the first character it
// can't use, so "12px" leaves p short of end and is refused. Leading blanks, a leading plus sign,
// an empty text and a value too large for int are refused too; a minus sign is accepted.
std::optional<int> ParseInt(std::string_view s) {
    int v = 0;
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, v);
    if (ec != std::errc() || p != end || s.empty()) return std::nullopt;
    return v;
}

// Both limits are inclusive: with max 16384, "1" and "16384" pass while "0", "-5" and "16385"
// throw. The option name is only used for the message.
int ParsePositive(std::string_view option, std::string_view value, int max) {
    const auto v = ParseInt(value);
    if (!v || *v <= 0 || *v > max)
        throw TUsageError{std::string(option) + " needs a whole number from 1 to " + std::to_string(max) +
                          ", not '" + std::string(value) + "'"};
    return *v;
}

// Splits at the first comma and needs a whole number on both sides: "40,50" gives X 40 and Y 50.
// "1,2,3" fails because "2,3" is no number, and "40, 50" fails on the blank. Negative coordinates
// are accepted.
TPoint ParsePoint(std::string_view value) {
    const auto comma = value.find(',');
    if (comma != std::string_view::npos) {
        const auto x = ParseInt(value.substr(0, comma));
        const auto y = ParseInt(value.substr(comma + 1));
        if (x && y) return TPoint{*x, *y};
    }
    throw TUsageError{"--hit needs a point X,Y such as 40,50, not '" + std::string(value) + "'"};
}

// A lone "-" is not an option, as it stands for markup from standard input; so it can also be the
// last word of an --images list.
bool IsOption(std::string_view a) {
    return a.size() > 1 && a[0] == '-';
}

// Goes through the words once, then settles what depends on all of them: which word is the markup,
// and whether markup and an output were given. Later single-valued options replace earlier ones,
// while repeated --images add to the list.
TOptions ParseOptions(const std::vector<std::string>& args) {
    TOptions o;
    bool imagesTookMarkup = false; // the markup may be the last word after --images
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> inlineValue;
        if (name.rfind("--", 0) == 0) {
            // Only long options can carry their value after "=": "--width=200" becomes the name
            // "--width" and the value "200". The split is at the first "=", so a value may contain
            // more of them.
            if (const auto eq = name.find('='); eq != std::string::npos) {
                inlineValue = name.substr(eq + 1);
                name.resize(eq);
            }
        }
        // Fetches the option's value and, when it isn't inline, moves i past the next word. Call
        // it once per option. The next word is taken whatever it looks like, so "--hit -5,10"
        // works.
        auto value = [&]() -> std::string {
            if (inlineValue) return *inlineValue;
            if (i + 1 >= args.size()) throw TUsageError{name + " needs a value"};
            return args[++i];
        };
        auto noValue = [&] {
            if (inlineValue) throw TUsageError{name + " takes no value"};
        };

        if (name == "-h" || name == "--help") {
            o.Help = true;
        } else if (name == "-o" || name == "--output") {
            o.Output = value();
        } else if (name == "--width") {
            o.Width = ParsePositive(name, value(), 16384);
        } else if (name == "--height") {
            o.Height = ParsePositive(name, value(), 16384);
        } else if (name == "--font") {
            o.FontName = value();
            if (o.FontName.empty()) throw TUsageError{"--font needs a family name"};
        } else if (name == "--size") {
            o.FontSize = ParsePositive(name, value(), 1000);
        } else if (name == "--nowrap") {
            noValue();
            o.WordWrap = false;
        } else if (name == "--selected") {
            noValue();
            o.Selected = true;
        } else if (name == "--hover") {
            const std::string v = value();
            const auto n = ParseInt(v);
            if (!n) throw TUsageError{"--hover needs an anchor number, not '" + v + "'"};
            o.Hover = *n;
        } else if (name == "--hit") {
            o.Hit = ParsePoint(value());
        } else if (name == "--file") {
            o.MarkupFile = value();
        } else if (name == "--images") {
            // An inline value is just the first picture: "--images=a.png b.png" lists both, since
            // the loop below goes on with the words that follow.
            if (inlineValue) o.Images.push_back(*inlineValue);
            while (i + 1 < args.size() && !IsOption(args[i + 1]))
                o.Images.push_back(args[++i]);
            imagesTookMarkup = true;
        } else if (IsOption(name)) {
            // Tested after the known names, so whatever still begins with a dash here is unknown.
            // The message uses args[i], which still has any "=value" that was cut from name.
            throw TUsageError{"unknown option '" + args[i] + "'"};
        } else {
            if (o.MarkupArg) throw TUsageError{"more than one MARKUP argument (quote the markup)"};
            o.MarkupArg = args[i];
        }
    }
    // Help skips the checks below, so --help works without markup or an output. A bad option
    // elsewhere on the line has already thrown by now.
    if (o.Help) return o;

    // "--images a.png b.png MARKUP": the last word is the markup when nothing else gave one.
    if (imagesTookMarkup && !o.MarkupArg && !o.MarkupFile && !o.Images.empty()) {
        // The list loop can't tell a picture from markup, so it took both: "--images a.png b.png
        // Hello" arrives here as three pictures and leaves with two, and "Hello" as the markup.
        // This has to come before the check for missing markup.
        o.MarkupArg = o.Images.back();
        o.Images.pop_back();
    }
    if (o.MarkupArg && o.MarkupFile)
        throw TUsageError{"give the markup either as an argument or with --file"};
    if (!o.MarkupArg && !o.MarkupFile) throw TUsageError{"no MARKUP given"};
    if (!o.Hit && o.Output.empty()) throw TUsageError{"no output file: use -o OUT.png (or --hit X,Y)"};
    return o;
}

// ---------------------------------------------------------------------------------------
// Input
// ---------------------------------------------------------------------------------------

struct TIoError {
    // Thrown for input and output that fails; main prints it and exits with 1. Like TUsageError it
    // is no std::exception, so it needs its own handler.
    std::string Message;
};

// Markup larger than this is refused: a caption, not a stream (--file /dev/zero ends).
constexpr std::size_t kMaxMarkupBytes = 64u << 20;

// All of an open descriptor, at most kMaxMarkupBytes.
std::string ReadAll(int fd, const std::string& name) {
    // Opening a directory for reading can succeed on POSIX systems, so it is caught here with a
    // plain message before the first read.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) throw TIoError{"'" + name + "' is a directory"};
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal that interrupts the read before it got data is no failure, so the read is tried
        // again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw TIoError{"cannot read " + name + ": " + std::strerror(errno)};
        if (n == 0) return text;
        // Checked before appending, so text never grows past the limit: exactly 67108864 bytes are
        // accepted, one more throws. Endless input stops here too.
        if (text.size() + static_cast<std::size_t>(n) > kMaxMarkupBytes)
            throw TIoError{name + " holds more than " + std::to_string(kMaxMarkupBytes) + " bytes of markup"};
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

// Needs options that ParseOptions returned without Help: MarkupArg is dereferenced unchecked when
// there is no MarkupFile. Only the positional "-" means standard input; "--file -" opens a file of
// that name.
std::string ReadMarkup(const TOptions& o) {
    if (o.MarkupFile) {
        const int fd = ::open(o.MarkupFile->c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) throw TIoError{"cannot read markup file '" + *o.MarkupFile + "'"};
        // Closes the descriptor on each way out, including when ReadAll throws.
        struct Closer {
            int fd;
            ~Closer() { ::close(fd); }
        } closer{fd};
        return ReadAll(fd, "markup file '" + *o.MarkupFile + "'");
    }
    if (*o.MarkupArg == "-") return ReadAll(STDIN_FILENO, "standard input");
    return *o.MarkupArg;
}

// A trailing line break from a file or a pipe is not part of the caption.
void DropFinalNewline(std::string& s) {
    // The line feed goes first because a CRLF ends in it. One break at most is dropped: "a\r\n"
    // becomes "a", but "a\n\n" keeps its first line feed. A lone carriage return at the end goes
    // as well.
    if (!s.empty() && s.back() == '\n') s.pop_back();
    if (!s.empty() && s.back() == '\r') s.pop_back();
}

// Returns null when no files are given, which the callers pass on as no image list. One unreadable
// or empty picture fails the whole run, so a later picture never slides into the index of a
// missing one.
std::unique_ptr<TImageList> LoadImages(const std::vector<std::string>& files) {
    if (files.empty()) return nullptr;
    std::vector<TBitmap> pictures(files.size());
    for (std::size_t i = 0; i < files.size(); ++i)
        if (!pictures[i].LoadFromFile(files[i]) || pictures[i].Empty())
            throw TIoError{"cannot read picture '" + files[i] + "'"};
    // Made only after the pictures are loaded, as it takes its size from the first. They are added
    // in command-line order, which is the order the markup's indexes refer to.
    auto list = std::make_unique<TImageList>(pictures.front().Width(), pictures.front().Height());
    for (const TBitmap& b : pictures)
        list->Add(b);
    return list;
}

// Shared by Paint and HitTest, so that a hit test measures with the same font the picture is
// painted with.
void SetUpFont(TCanvas& canvas, const TOptions& o) {
    canvas.Font.SetName(o.FontName);
    canvas.Font.SetSize(o.FontSize);
}

QColor ToQColor(TColor c) {
    const std::uint32_t rgb = ColorToRGB(c);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

// ---------------------------------------------------------------------------------------
// Painting
// ---------------------------------------------------------------------------------------

void Paint(const TOptions& o, const std::string& markup, const TCustomImageList* images) {
    QImage image(o.Width, o.Height, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so it is filled before anything is drawn on it.
    image.fill(Qt::white);
    {
        // The inner block ends the painting: the painter has to be finished with the image before
        // it is encoded below. The canvas is declared after the painter it uses, and so is
        // destroyed before it.
        QPainter painter(&image);
        QtCanvas canvas(&painter);
        SetUpFont(canvas, o);
        const TRect r = Rect(0, 0, o.Width, o.Height);
        if (o.Selected) {
            // Covers the whole picture, not just the block, and has to come before rendering, or
            // it would paint over the text.
            painter.fillRect(0, 0, o.Width, o.Height, ToQColor(clHighlight));
            canvas.Brush.SetColor(clHighlight);
            canvas.Font.SetColor(clHighlightText);
        } else {
            canvas.Brush.SetColor(clWhite);
        }
        // The renderer reports through these; painting has no use for them and drops them.
        std::string hitHref, plainText, focusHref;
        int blockWidth = 0, blockHeight = 0, anchorCount = 0, hitAnchor = -1;
        TRect hitRect;
        RenderMarkupBlock(canvas, markup, r, images, 0, 0, /*FocusAnchor*/ -1, o.Hover.value_or(-1),
                          /*ShadowOffset*/ 1, /*HitTestOnly*/ false, /*MeasureOnly*/ false,
                          /*ScaleImages*/ false, o.Selected, /*BlinkVisible*/ true,
                          /*HoverOnly*/ o.Hover.has_value(), o.WordWrap, /*ImageScale*/ 1.0, clBlue, clNone,
                          clNone, clGray, hitHref, plainText, focusHref, blockWidth, blockHeight, anchorCount,
                          hitAnchor, hitRect);
    }
    // Encoded first, then written and flushed by hand: a full disk or a device that takes
    // nothing (/dev/full) fails the write or the flush, which QImage::save does not report.
    QByteArray png;
    // Encoding in memory also means a failed encoding leaves an existing output file as it was,
    // since opening that file below truncates it.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) throw TIoError{"cannot encode the picture for '" + o.Output + "'"};
    QFile file(QString::fromStdString(o.Output));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw TIoError{"cannot write '" + o.Output + "': " + file.errorString().toStdString()};
    // A short write counts as a failure too. The flush pushes out what QFile still buffers, so an
    // error shows up here while its text can still be read.
    const bool written = file.write(png) == png.size() && file.flush();
    // Fetched before close(), which can reset the error text.
    const std::string why = file.errorString().toStdString();
    file.close();
    // The error state is looked at again after closing, to catch a failure of the close itself.
    if (!written || file.error() != QFileDevice::NoError) throw TIoError{"cannot write '" + o.Output + "': " + why};
}

// ---------------------------------------------------------------------------------------
// Hit test
// ---------------------------------------------------------------------------------------

// Caption bytes as a JSON string: decoded like the canvas decodes them for display
// (UTF-8 when valid, else Windows-1252), re-encoded as UTF-8, with control characters escaped.
std::string JsonString(std::string_view bytes) {
    const QByteArray utf8 = QtCanvas::DecodeText(bytes).toUtf8();
    std::string out = "\"";
    for (const char ch : utf8) {
        // Plain char may be signed: without the cast the bytes of a non-ASCII character would be
        // negative, fall below 0x20 and be escaped one by one instead of copied.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += ch;
            }
        }
    }
    return out + "\"";
}

// The sequence the control uses under the mouse: measure, centre the rectangle on the
// block, then lay out again with the point.
void HitTest(const TOptions& o, const std::string& markup, const TCustomImageList* images) {
    // Needs o.Hit to be set. Lays the markup out twice, because the centred rectangle depends on a
    // block height that only the first pass gives; then it finds the rectangles of the anchor hit
    // and prints one line of JSON.
    QtCanvas canvas; // measures only
    SetUpFont(canvas, o);
    const TPoint p = *o.Hit;
    TRect r = Rect(0, 0, o.Width, o.Height);

    std::string hitHref, plainText, focusHref;
    int blockWidth = 0, blockHeight = 0, anchorCount = 0, hitAnchor = -1;
    TRect hitRect;
    RenderMarkup(canvas, markup, r, images, p.X, p.Y, /*HitTestOnly*/ true, /*MeasureOnly*/ true,
                 /*ScaleImages*/ false, /*AsSelected*/ true, /*BlinkVisible*/ true, o.WordWrap, 1.0, 0xFF0000,
                 hitHref, plainText, blockWidth, blockHeight);
    // Only the top edge moves: with a height of 100 and a block of 13, Top becomes 43 and Bottom
    // stays 100. A block as tall as the rectangle or taller starts at the top.
    if (r.Height() > blockHeight) r.Top += (r.Height() - blockHeight) / 2;

    // The first pass was given the point too, but with the block not yet centred, so an href from
    // it could belong to another place.
    hitHref.clear();
    RenderMarkupBlock(canvas, markup, r, images, p.X, p.Y, /*FocusAnchor*/ -1, /*HoverAnchor*/ -1,
                      /*ShadowOffset*/ 1, /*HitTestOnly*/ true, /*MeasureOnly*/ true, /*ScaleImages*/ false,
                      /*AsSelected*/ true, /*BlinkVisible*/ true, /*HoverOnly*/ true, o.WordWrap, 1.0,
                      0xFF0000, clNone, clNone, clGray, hitHref, plainText, focusHref, blockWidth,
                      blockHeight, anchorCount, hitAnchor, hitRect);

    // Where the anchor hit is, laid out in the same rectangle as the control lays out a row.
    TAnchorRects rects;
    // hitAnchor counts from 1 and AnchorRects from 0, hence the subtraction. Without a hit rects
    // stays empty, and the JSON shows [] for both anchor fields.
    if (hitAnchor > 0) {
        TMarkupLayout layout(markup);
        rects = AnchorRects(*layout.Layout(canvas, r, ShapingStyle(images, o.WordWrap)), hitAnchor - 1);
    }
    const auto json = [](const TRect& q) {
        return '[' + std::to_string(q.Left) + ',' + std::to_string(q.Top) + ',' + std::to_string(q.Right) +
               ',' + std::to_string(q.Bottom) + ']';
    };
    std::string lines;
    for (const TRect& line : rects.Lines)
        lines += (lines.empty() ? "" : ",") + json(line);
    std::cout << "{\"href\":" << JsonString(hitHref) << ",\"hitAnchor\":" << hitAnchor
              << ",\"hitRect\":" << json(hitRect) << ",\"blockWidth\":" << blockWidth
              << ",\"blockHeight\":" << blockHeight << ",\"plainText\":" << JsonString(plainText)
              << ",\"anchorRects\":[" << lines
              << "],\"anchorBounds\":" << (rects.Drawn() ? json(rects.Union) : "[]") << "}\n";
    // Output is buffered, so a closed pipe or full disk may only show once it is flushed; without
    // this the program could exit with 0 after losing its result.
    std::cout.flush();
    if (!std::cout) throw TIoError{"cannot write to standard output"};
}

// Qt's note that it made up a runtime directory is noise on a command line whose stderr
// carries our one-line errors; every other message passes through.
void FilterQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // An installed handler replaces Qt's own output, so a message not printed here is lost. The
    // match is on the start of the text.
    if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) return;
    std::cerr << qPrintable(qFormatLogMessage(type, context, message)) << '\n';
}

} // namespace

// Options are parsed before Qt starts, so --help and usage errors need no working display
// platform.
int main(int argc, char** argv) {
    TOptions options;
    try {
        options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const TUsageError& e) {
        std::cerr << "corvela-render: " << e.Message << " (see --help)\n";
        return 2;
    }
    if (options.Help) {
        std::cout << kUsage;
        return 0;
    }

    // Fonts and images need a GUI application, but never a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Installed before the application object, so that messages from its construction are filtered
    // too. The platform variable above must also be set by then, as the constructor reads it.
    qInstallMessageHandler(FilterQtMessages);
    // QGuiApplication keeps a reference to this count, so it must live as long as app.
    int qtArgc = 1; // our options are not Qt's
    QGuiApplication app(qtArgc, argv);

    try {
        std::string markup = ReadMarkup(options);
        // Markup typed as an argument keeps its final line break. MarkupFile is tested first
        // because MarkupArg is empty when a file was given.
        if (options.MarkupFile || *options.MarkupArg == "-") DropFinalNewline(markup);
        const auto images = LoadImages(options.Images);
        // --hit wins over -o: with both given, no picture is written. images keeps ownership of
        // the list, and get() is null when there are no pictures.
        if (options.Hit)
            HitTest(options, markup, images.get());
        else
            Paint(options, markup, images.get());
    } catch (const TIoError& e) {
        std::cerr << "corvela-render: " << e.Message << '\n';
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "corvela-render: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
