// The desktop's file icons.
//
//   table           the standard icons by index: theme names, style icon, drawn shape
//   installed       lookup in the XDG icon themes when Qt was given none
//   drawn icons     the shapes of the last lookup step
//   lookup + cache  the four steps, and the bounded cache of finished images
//   entry points
#include "platform/graphics/shellicons.h"

#include <QApplication>
#include <QCache>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QSettings>
#include <QStandardPaths>
#include <QStyle>

#include <algorithm>
#include <array>
#include <mutex>
#include <utility>
#include <vector>

namespace corvela {

namespace {

// ---------------------------------------------------------------------------------------
// table

struct StandardIcon {
    std::array<const char*, 2> themeNames; // freedesktop icon names, best first
    int stylePixmap;                       // QStyle::StandardPixmap, or -1 when the style has none
};

// Indexed by the numeric value of TShellIcon, so the rows must follow the order of its
// enumerators. A misplaced row would give a kind the theme names and style icon of another, while
// DrawnIcon, which switches on the kind, would still draw the right shape.
const std::array<StandardIcon, ShellIconCount> kStandardIcons = {{
    {{"application-x-generic", "unknown"}, QStyle::SP_FileIcon},
    {{"x-office-document", "text-x-generic"}, QStyle::SP_FileIcon},
    {{"application-x-executable", nullptr}, -1},
    {{"folder", "inode-directory"}, QStyle::SP_DirClosedIcon},
    {{"folder-open", nullptr}, QStyle::SP_DirOpenIcon},
    {{"drive-removable-media", "media-removable"}, QStyle::SP_DriveFDIcon},
    {{"drive-harddisk", nullptr}, QStyle::SP_DriveHDIcon},
    {{"drive-optical", "media-optical"}, QStyle::SP_DriveCDIcon},
    {{"folder-remote", "network-server"}, QStyle::SP_DriveNetIcon},
    {{"computer", nullptr}, QStyle::SP_ComputerIcon},
    {{"user-trash", nullptr}, QStyle::SP_TrashIcon},
    {{"user-desktop", nullptr}, QStyle::SP_DesktopIcon},
}};

QStringList ThemeNamesOf(TShellIcon kind) {
    QStringList names;
    for (const char* n : kStandardIcons[static_cast<std::size_t>(kind)].themeNames)
        if (n) names << QString::fromLatin1(n);
    return names;
}

// The source made exactly size x size: scaled to fit, keeping its proportions, and centred.
// (A style that has only a 16-pixel folder still fills a 32-pixel place.)
QImage FitToSquare(const QImage& src, int size) {
    // A null result counts as nothing found, and the lookup moves on to its next source.
    if (src.isNull() || src.width() <= 0 || src.height() <= 0) return {};
    QImage out(size, size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QSize s = src.size();
    // A 24 x 16 source at size 32 becomes 32 x 21 and is drawn 5 pixels from the top, with the
    // rest left transparent.
    s.scale(size, size, Qt::KeepAspectRatio);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect((size - s.width()) / 2, (size - s.height()) / 2, s.width(), s.height()), src);
    return out;
}

// A source can hand over an image that is not null and yet shows nothing. Taking it as a miss lets
// the search go on; one pixel with some alpha is enough to pass.
bool Visible(const QImage& img) {
    if (img.isNull()) return false;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) != 0) return true;
    return false;
}

// ---------------------------------------------------------------------------------------
// installed
//
// Under the offscreen platform (and some bare window managers) Qt knows no icon theme and
// searches only its own resources, although themes lie installed in the XDG data folders.
// This finds an icon there the way a theme lookup would: the user's theme, then the themes
// "default" inherits from, then hicolor; in each, the folder whose size is nearest (a larger
// icon is shrunk rather than a smaller one shown).

QStringList IconBaseDirs() {
    QStringList dirs;
    const auto add = [&dirs](const QString& d) {
        // Paths starting with ':' are Qt resources, which QIcon::fromTheme has searched before
        // this is reached. The order of the calls to add is the search order, and a folder named
        // twice keeps its first place.
        if (!d.isEmpty() && !d.startsWith(QLatin1Char(':')) && !dirs.contains(d) && QFileInfo(d).isDir())
            dirs << d;
    };
    for (const QString& d : QIcon::themeSearchPaths())
        add(d);
    add(QDir::homePath() + QStringLiteral("/.icons"));
    for (const QString& d : QStandardPaths::locateAll(
             QStandardPaths::GenericDataLocation, QStringLiteral("icons"), QStandardPaths::LocateDirectory))
        add(d);
    return dirs;
}

// Walks the inheritance breadth first. If the user's theme A inherits B and C, and "default"
// inherits nothing, the chain is A, default, B, C, hicolor.
QStringList ThemeChain(const QStringList& bases) {
    QStringList chain;
    QStringList queue;
    if (!QIcon::themeName().isEmpty()) queue << QIcon::themeName();
    queue << QStringLiteral("default");
    // The limit bounds how many index files are read; themes that inherit from each other are
    // stopped by the contains test below.
    while (!queue.isEmpty() && chain.size() < 16) {
        const QString theme = queue.takeFirst().trimmed();
        // hicolor is held back and added once after the loop, so that a theme naming it as a
        // parent does not put it ahead of more specific ones.
        if (theme.isEmpty() || theme == QLatin1String("hicolor") || chain.contains(theme)) continue;
        chain << theme;
        for (const QString& base : bases) {
            const QString index = base + QLatin1Char('/') + theme + QStringLiteral("/index.theme");
            if (!QFileInfo::exists(index)) continue;
            const QSettings settings(index, QSettings::IniFormat);
            // QSettings reads an INI value with commas as a list, and toStringList turns a single
            // name into a list of one. The parents go to the end of the queue.
            queue << settings.value(QStringLiteral("Icon Theme/Inherits")).toStringList();
            // The first base folder with an index.theme settles the parents; copies of the theme
            // further down are not asked.
            break;
        }
    }
    chain << QStringLiteral("hicolor");
    return chain;
}

// The context folders of one theme ("16x16/places", ...), nearest size first.
std::vector<QString> ThemeIconDirs(const QStringList& bases, const QString& theme, int size, bool svg) {
    std::vector<std::pair<int, QString>> ranked;
    for (const QString& base : bases) {
        const QDir themeDir(base + QLatin1Char('/') + theme);
        if (!themeDir.exists()) continue;
        for (const QString& entry : themeDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            int rank;
            if (entry == QLatin1String("scalable")) {
                if (!svg) continue;
                // Places vector icons behind folders up to 499 pixels too large, but ahead of
                // those too small, whose ranks start at 1001.
                rank = 500;
            } else {
                const qsizetype x = entry.indexOf(QLatin1Char('x'));
                bool ok1 = false, ok2 = false;
                const int w = x > 0 ? entry.left(x).toInt(&ok1) : 0;
                const int h = x > 0 ? entry.mid(x + 1).toInt(&ok2) : 0; // "16x16@2" is not read: fine
                // Skips folders not named as a square size, such as "symbolic" or "128x64".
                if (!ok1 || !ok2 || w != h || w <= 0) continue;
                // For size 32, the folder 32x32 ranks 0, 48x48 ranks 16, 24x24 ranks 1008 and
                // 16x16 ranks 1016, so shrinking is preferred to enlarging.
                rank = w >= size ? w - size : 1000 + size - w;
            }
            const QDir sizeDir(themeDir.filePath(entry));
            for (const QString& context : sizeDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                ranked.emplace_back(rank, sizeDir.filePath(context));
        }
    }
    // Stable, so among folders of equal rank those from an earlier base folder stay in front.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<QString> dirs;
    dirs.reserve(ranked.size());
    for (auto& r : ranked)
        dirs.push_back(std::move(r.second));
    return dirs;
}

QImage InstalledThemeIcon(const QStringList& names, int size) {
    // Reading SVG depends on an image plugin of Qt. Without it, "scalable" folders and .svg files
    // are both left out.
    const bool svg = QImageReader::supportedImageFormats().contains("svg");
    const QStringList bases = IconBaseDirs();
    if (bases.isEmpty()) return {};
    const QStringList chain = ThemeChain(bases);
    // The folders are listed once per theme here, not again for each name in the loops below.
    std::vector<std::vector<QString>> dirsOfTheme;
    for (const QString& theme : chain)
        dirsOfTheme.push_back(ThemeIconDirs(bases, theme, size, svg));

    // Names form the outer loop, so the best name found in hicolor wins over a second-choice name
    // in the user's own theme.
    for (const QString& name : names) {
        if (name.isEmpty()) continue;
        for (const auto& dirs : dirsOfTheme)
            for (const QString& dir : dirs)
                for (const char* ext : {".png", ".svg"}) {
                    // ext[1] is the letter after the dot, which is 's' for .svg.
                    if (!svg && ext[1] == 's') continue;
                    const QString file = dir + QLatin1Char('/') + name + QLatin1String(ext);
                    if (!QFileInfo::exists(file)) continue;
                    QImageReader reader(file);
                    // Has the vector file rendered at the wanted size; a .png is read at its own
                    // size and scaled by FitToSquare.
                    if (ext[1] == 's') reader.setScaledSize(QSize(size, size));
                    const QImage img = FitToSquare(reader.read(), size);
                    // A file that cannot be read gives a null image, and the search continues with
                    // the next candidate.
                    if (Visible(img)) return img;
                }
    }
    return {};
}

// ---------------------------------------------------------------------------------------
// drawn icons
//
// Designed on a 16 x 16 grid (lines on half pixels, so they are crisp at 16 and 32).

const QColor kOutline(90, 90, 90);

void DrawPage(QPainter& p, bool lines) {
    QPainterPath page;
    // A pen 1 wide centred on 3.5 covers 3 to 4, one whole pixel at size 16. At size 32 it covers
    // 6 to 8, so the edge stays sharp there too.
    page.moveTo(3.5, 1.5);
    page.lineTo(9.5, 1.5);
    page.lineTo(12.5, 4.5);
    page.lineTo(12.5, 14.5);
    page.lineTo(3.5, 14.5);
    page.closeSubpath();
    p.setPen(QPen(kOutline, 1));
    p.setBrush(Qt::white);
    p.drawPath(page);
    QPainterPath fold;
    fold.moveTo(9.5, 1.5);
    fold.lineTo(9.5, 4.5);
    fold.lineTo(12.5, 4.5);
    fold.closeSubpath();
    p.setBrush(QColor(215, 215, 215));
    p.drawPath(fold);
    if (!lines) return;
    p.setPen(QPen(QColor(60, 100, 180), 1));
    p.drawLine(QPointF(5, 6.5), QPointF(8, 6.5));
    for (double y : {8.5, 10.5, 12.5})
        p.drawLine(QPointF(5, y), QPointF(11, y));
}

void DrawExecutable(QPainter& p) {
    p.setPen(QPen(kOutline, 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(1.5, 2.5, 13, 11));
    // Painted over the top of the white body, as the title bar of a window.
    p.setBrush(QColor(50, 100, 200));
    p.drawRect(QRectF(1.5, 2.5, 13, 3));
}

void DrawFolder(QPainter& p, bool open) {
    const QColor edge(170, 120, 30), back(225, 175, 60), front(250, 210, 100);
    p.setPen(QPen(edge, 1));
    QPainterPath b;
    b.moveTo(1.5, 3.5);
    b.lineTo(6.5, 3.5);
    b.lineTo(7.5, 4.5);
    b.lineTo(14.5, 4.5);
    b.lineTo(14.5, 13.5);
    b.lineTo(1.5, 13.5);
    b.closeSubpath();
    // The back goes first because the front covers most of it; what stays visible is the tab and,
    // on an open folder, a wedge at the left.
    p.setBrush(back);
    p.drawPath(b);
    p.setBrush(front);
    if (!open) {
        p.drawRect(QRectF(1.5, 6.5, 13, 7));
        return;
    }
    QPainterPath f;
    // The open front leans to the right. With half the pen's width its corner at 15.5 just reaches
    // 16, the edge of the grid.
    f.moveTo(4.5, 7.5);
    f.lineTo(15.5, 7.5);
    f.lineTo(13.5, 13.5);
    f.lineTo(1.5, 13.5);
    f.closeSubpath();
    p.drawPath(f);
}

// top moves box and lamp together: 5.5 puts the box near the middle, while 2.5 leaves room below
// for the network cable.
void DrawDriveBox(QPainter& p, double top) {
    p.setPen(QPen(kOutline, 1));
    p.setBrush(QColor(200, 200, 205));
    p.drawRoundedRect(QRectF(1.5, top, 13, 6), 1.5, 1.5);
    // The lamp has no outline, and the painter is left without a pen, so callers that go on to
    // draw lines must set one first.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 190, 60));
    p.drawRect(QRectF(11, top + 2.5, 2, 2));
}

void DrawRemovable(QPainter& p) {
    DrawDriveBox(p, 5.5);
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.drawLine(QPointF(3.5, 8.5), QPointF(9, 8.5));
}

void DrawOptical(QPainter& p) {
    // Painted from the outside in, since each disc covers the middle of the one before.
    p.setPen(QPen(kOutline, 1));
    p.setBrush(QColor(205, 210, 230));
    p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
    p.setBrush(QColor(160, 200, 240));
    p.drawEllipse(QPointF(8, 8), 3, 3);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(8, 8), 1.2, 1.2);
}

void DrawNetworkDrive(QPainter& p) {
    DrawDriveBox(p, 2.5);
    p.setPen(QPen(QColor(40, 40, 40), 1));
    // The box drawn from 2.5 is 6 high, so the cable starts at its lower edge, 8.5.
    p.drawLine(QPointF(8.5, 8.5), QPointF(8.5, 13.5));
    p.drawLine(QPointF(1.5, 13.5), QPointF(15, 13.5));
}

// Computer and Desktop share this shape and differ in the screen colour; DrawDesktop adds its
// squares on top.
void DrawMonitor(QPainter& p, const QColor& screen) {
    p.setPen(QPen(kOutline, 1));
    p.setBrush(QColor(210, 210, 210));
    p.drawRect(QRectF(1.5, 1.5, 13, 9));
    p.setBrush(screen);
    p.drawRect(QRectF(3.5, 3.5, 9, 5));
    p.setBrush(QColor(170, 170, 170));
    p.drawRect(QRectF(6.5, 10.5, 3, 2));
    p.drawRect(QRectF(3.5, 12.5, 9, 2));
}

void DrawDesktop(QPainter& p) {
    DrawMonitor(p, QColor(0, 128, 128));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(5, 5, 1.5, 1.5));
    p.drawRect(QRectF(8, 5, 1.5, 1.5));
}

void DrawTrash(QPainter& p) {
    p.setPen(QPen(kOutline, 1));
    p.setBrush(QColor(215, 215, 215));
    QPainterPath can;
    can.moveTo(3.5, 4.5);
    can.lineTo(12.5, 4.5);
    can.lineTo(11.5, 14.5);
    can.lineTo(4.5, 14.5);
    can.closeSubpath();
    p.drawPath(can);
    p.drawRect(QRectF(2.5, 3.5, 11, 1));
    p.drawRect(QRectF(6.5, 1.5, 3, 2));
    // The ribs are drawn with the outline pen set at the top.
    for (double x : {6.5, 9.5})
        p.drawLine(QPointF(x, 6.5), QPointF(x, 12.5));
}

// Makes no check of size; its callers let through 1 to 1024.
QImage DrawnIcon(TShellIcon kind, int size) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Maps the 16-unit grid to the image. At size 48 the factor is 3, so a pen 1 wide draws 3
    // pixels; at 24 it is 1.5 and edges fall between pixels, which antialiasing softens.
    p.scale(size / 16.0, size / 16.0);
    switch (kind) {
    case TShellIcon::File:
        DrawPage(p, false);
        break;
    case TShellIcon::Document:
        DrawPage(p, true);
        break;
    case TShellIcon::Executable:
        DrawExecutable(p);
        break;
    case TShellIcon::Folder:
        DrawFolder(p, false);
        break;
    case TShellIcon::OpenFolder:
        DrawFolder(p, true);
        break;
    case TShellIcon::Removable:
        DrawRemovable(p);
        break;
    case TShellIcon::HardDisk:
        DrawDriveBox(p, 5.5);
        break;
    case TShellIcon::Optical:
        DrawOptical(p);
        break;
    case TShellIcon::NetworkDrive:
        DrawNetworkDrive(p);
        break;
    case TShellIcon::Computer:
        DrawMonitor(p, QColor(40, 90, 170));
        break;
    case TShellIcon::Trash:
        DrawTrash(p);
        break;
    case TShellIcon::Desktop:
        DrawDesktop(p);
        break;
    }
    return img;
}

// ---------------------------------------------------------------------------------------
// lookup + cache

QImage StyleIcon(int stylePixmap, int size) {
    // QStyle lives in the widgets module and needs a QApplication (the unit tests run
    // with a QGuiApplication only).
    if (stylePixmap < 0 || !qobject_cast<QApplication*>(QCoreApplication::instance())) return {};
    QStyle* style = QApplication::style();
    if (!style) return {};
    const QIcon icon = style->standardIcon(static_cast<QStyle::StandardPixmap>(stylePixmap));
    if (icon.isNull()) return {};
    // The ratio 1.0 asks for real pixels whatever the scaling of the screen. The pixmap may come
    // back smaller than asked, and FitToSquare then enlarges it.
    return FitToSquare(icon.pixmap(QSize(size, size), 1.0).toImage(), size);
}

// Goes from Qt's own theme lookup to the installed theme files, then the widget style, then the
// drawn shape. The last step needs nothing from the desktop, so each kind ends up with a picture.
QImage LookUp(const QStringList& themeNames, TShellIcon kind, int size) {
    for (const QString& name : themeNames) {
        if (name.isEmpty()) continue;
        const QIcon icon = QIcon::fromTheme(name);
        if (icon.isNull()) continue;
        QImage img = FitToSquare(icon.pixmap(QSize(size, size), 1.0).toImage(), size);
        if (Visible(img)) return img;
    }
    QImage img = InstalledThemeIcon(themeNames, size);
    // InstalledThemeIcon returns a visible image or a null one, so testing for null is enough
    // here. The style's image has not been looked at yet, hence the Visible test that follows.
    if (img.isNull()) img = StyleIcon(kStandardIcons[static_cast<std::size_t>(kind)].stylePixmap, size);
    if (!Visible(img)) img = DrawnIcon(kind, size);
    return img;
}

struct IconCache {
    // Guards lookups as well as inserts: QCache::object marks the entry as recently used and so
    // changes the cache.
    std::mutex mutex;
    QCache<QString, QImage> images{256}; // each image costs 1: at most 256 kept, least recently used go
};

IconCache& Cache() {
    // Made on the first call; the language guarantees that threads arriving together get one
    // finished object.
    static IconCache cache;
    return cache;
}

bool CachedIcon(const QString& key, const QStringList& themeNames, TShellIcon kind, int size, TBitmap& out) {
    // Emptied first, so a refused size does not leave the caller with an old picture.
    out = TBitmap();
    // The cache counts images, not bytes, so this limit is what bounds an entry: 1024 x 1024 at 4
    // bytes a pixel is 4 MB.
    if (size <= 0 || size > 1024) return false;
    // The theme is part of the key: a changed theme asks again.
    const QString fullKey =
        key + QLatin1Char('@') + QString::number(size) + QLatin1Char('/') + QIcon::themeName();
    IconCache& cache = Cache();
    {
        const std::lock_guard lock(cache.mutex);
        if (const QImage* hit = cache.images.object(fullKey)) {
            // The cache owns the image behind hit, and another thread's insert or clear may delete
            // it, so it is used while the lock is held.
            out = TBitmap(*hit);
            return true;
        }
    }
    // Runs without the lock, as it may read many files. Two threads missing the same key both do
    // the search, and the later insert replaces the earlier.
    QImage img = LookUp(themeNames, kind, size);
    {
        const std::lock_guard lock(cache.mutex);
        // QCache takes ownership of the new QImage, which shares its pixels with img instead of
        // copying them.
        cache.images.insert(fullKey, new QImage(img), 1);
    }
    out = TBitmap(std::move(img));
    return true;
}

TShellIcon KindOfType(const QMimeType& mime) {
    if (mime.inherits(QStringLiteral("inode/directory"))) return TShellIcon::Folder;
    // Tested before text, because a shell script is also a kind of text/plain and would otherwise
    // come out as a document.
    for (const char* exe :
         {"application/x-executable", "application/x-pie-executable", "application/x-sharedlib",
          "application/x-shellscript", "application/x-msdownload", "application/x-ms-dos-executable"})
        if (mime.inherits(QLatin1String(exe))) return TShellIcon::Executable;
    if (mime.inherits(QStringLiteral("text/plain")) || mime.name().startsWith(QLatin1String("text/")) ||
        mime.genericIconName() == QLatin1String("x-office-document"))
        return TShellIcon::Document;
    return TShellIcon::File;
}

bool TypeIcon(const QMimeType& mime, int size, TBitmap& out) {
    const TShellIcon kind = KindOfType(mime);
    // From the most specific name to the least: for text/plain "text-plain", then
    // "text-x-generic", then the names of the kind.
    QStringList names{mime.iconName(), mime.genericIconName()};
    names << ThemeNamesOf(kind);
    // Keyed by type, so files of one type share an entry whatever their paths.
    return CachedIcon(QStringLiteral("type:") + mime.name(), names, kind, size, out);
}

// A path or name as the file system would take it: up to its first NUL byte. (Qt's suffix
// match of the MIME cache reads out of bounds on a NUL character in the name.)
QString DecodePath(std::string_view path) {
    // Without a NUL, find gives npos and substr keeps the whole path.
    path = path.substr(0, path.find('\0'));
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

} // namespace

// ---------------------------------------------------------------------------------------
// entry points

bool ShellIndexIcon(int index, int size, TBitmap& out) {
    out = TBitmap();
    // Checked before the cast, since the kind is used as an index into kStandardIcons.
    if (index < 0 || index >= ShellIconCount) return false;
    const auto kind = static_cast<TShellIcon>(index);
    // The prefix keeps these keys apart from the "type:" ones. Index 3 at size 32 under the theme
    // hicolor is stored as "index:3@32/hicolor".
    return CachedIcon(QStringLiteral("index:") + QString::number(index), ThemeNamesOf(kind), kind, size, out);
}

bool ShellFileIcon(std::string_view path, int size, TBitmap& out) {
    const QString file = DecodePath(path);
    // Folders take the standard icon and share its cache entry, with no MIME lookup.
    if (QFileInfo(file).isDir()) return ShellIndexIcon(static_cast<int>(TShellIcon::Folder), size, out);
    static const QMimeDatabase db;
    return TypeIcon(db.mimeTypeForFile(file), size, out); // contents first, then the name
}

bool ShellFileTypeIcon(std::string_view name, int size, TBitmap& out) {
    static const QMimeDatabase db;
    // MatchExtension goes by the name alone, so the file need not exist and is not opened.
    return TypeIcon(db.mimeTypeForFile(DecodePath(name), QMimeDatabase::MatchExtension), size, out);
}

bool BuiltInShellIcon(int index, int size, TBitmap& out) {
    out = TBitmap();
    // Repeats the limits of CachedIcon, which this call goes around: it neither looks at themes
    // nor touches the cache.
    if (index < 0 || index >= ShellIconCount || size <= 0 || size > 1024) return false;
    out = TBitmap(DrawnIcon(static_cast<TShellIcon>(index), size));
    return true;
}

// A new theme name misses the cache by itself, being part of the key; clearing also makes lookups
// under the same name start afresh.
void ClearShellIconCache() {
    IconCache& cache = Cache();
    const std::lock_guard lock(cache.mutex);
    cache.images.clear();
}

} // namespace corvela
