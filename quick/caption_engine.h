// The Qt Quick module's one door into the library: laying out, painting and hit-testing a
// caption (TMarkupCaption), reading and rewriting its params, and opening and committing
// them through the library's own activation (TParamActivation) with a presenter that hands
// each opening to QML. Everything else in the module sees Qt types only, so a change in how
// the library lays out captions or opens editors touches this file and its source alone.
// Only the library's installed headers are used here.
#pragma once

#include <QColor>
#include <QDate>
#include <QFont>
#include <QPalette>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <vector>

class QPainter;

namespace corvela::quick {

// How a caption is painted besides its markup.
struct CaptionLook {
    QFont font;
    QPalette palette;     // system colours and the default text colour
    QColor text;          // the caption's own colour
    QColor background;    // what lies under it, for params that must read on it
    QColor param;         // params
    QColor hover;         // the param under the mouse (invalid: as the other params)
    bool selected = false; // painted over a selection: params in the text colour
    int hoverAnchor = -1;
    int focusAnchor = -1;
};

// One param of a laid-out caption.
struct CaptionAnchor {
    QString href;
    QRectF place;  // where its editor opens (its first line)
    QRectF bounds; // every line it is drawn on
};

class CaptionEngine {
public:
    CaptionEngine();
    ~CaptionEngine();
    CaptionEngine(const CaptionEngine&) = delete;
    CaptionEngine& operator=(const CaptionEngine&) = delete;

    void setMarkup(const QString& markup);
    const QString& markup() const { return markup_; }
    QString plainText() const;

    // The caption's size laid out in width (unbounded when width <= 0 or without wrap).
    QSizeF measure(const QFont& font, bool wrap, qreal width);
    // Lays the caption out in a box of size at the origin; the queries below read that. Right
    // to left, the caption ends at the box's right edge.
    void layOut(const QFont& font, bool wrap, const QSizeF& size, bool rightToLeft = false);
    void paint(QPainter* painter, const CaptionLook& look);

    // The anchor (counted from 0) under a point, -1 for none.
    int anchorAt(const QPointF& point) const;
    int anchorCount() const;
    CaptionAnchor anchor(int n) const;
    // The next drawn anchor after (or before) n, -1 past the last: what Tab moves to.
    int nextAnchor(int n, bool forward) const;

    // --- params of a caption (values decoded)
    static bool param(const QString& caption, const QString& href, QString& value);
    static QString paramClass(const QString& caption, const QString& href);
    // The caption with href's value set; false when it has no such param.
    static bool withParam(QString& caption, const QString& href, const QString& value);
    // The same with a value already in stored form, written as it is.
    static bool withStored(QString& caption, const QString& href, const QString& stored);
    static QString decode(const QString& stored);
    // The name a reader gives the param ("Brand" for "Brand : <A ...>").
    static QString paramName(const QString& caption, const QString& href);
    // An undo entry's text: "Change Brand to Dell".
    static QString changeText(const QString& caption, const QString& href, const QString& newStored);
    // The accessible role of a class, as the editor table gives it (a QAccessible::Role).
    static int accessibleRole(const QString& cls);
    // A date as the date class writes it (the user's short date format).
    static QString dateText(const QDate& date);
    // Makes sure the editor table knows the class (a class a QML host brings a component for):
    // one that takes and gives text is added when it has no entry yet.
    static void ensureEditorClass(const QString& cls);
    // Reports an error the library's way (its error handler). In a program without widgets
    // the handler, unless the program set one, writes a warning instead of a message box.
    static void useQuickErrorHandler();

private:
    struct Kept;
    QString markup_;
    std::unique_ptr<Kept> kept_;
};

// The caption a click edits, where its params stand and what QML shows. Values handed over
// are stored forms unless said otherwise.
class CaptionHost {
public:
    virtual ~CaptionHost() = default;
    virtual QString caption() const = 0;
    virtual void setCaption(const QString& caption) = 0;
    // The anchor's place (counted from 0) in the item's coordinates.
    virtual CaptionAnchor anchorOf(int anchor) const = 0;
    virtual void clicked(const QString& href) = 0;
    virtual bool changing(const QString& href, const QString& oldStored, const QString& newStored) = 0;
    virtual void changed(const QString& href, const QString& oldStored, const QString& newStored) = 0;
    // A user's change that landed: where undo records it.
    virtual void committed(const QString& href, const QString& oldStored, const QString& newStored) = 0;

    // ---- what QML shows
    // Whether the host has an editor for a class of the table that is not built in.
    virtual bool hasEditor(const QString& cls) = 0;
    // Opens the editor a request asks for: kind ("menu", "list", "date", "spin", "edit" or a
    // host's class name), href, values (decoded), index, value (decoded text), editorValue
    // (the class's conversion), year/month/day, number, and where it goes: left, top,
    // width (0: its own), anchorTop (a list that does not fit below goes above), and the
    // param's x, top, bottom (its first line).
    virtual void open(const QVariantMap& request) = 0;
    // Closes what open showed, committing nothing.
    virtual void closeEditor() = 0;
    virtual bool editorOpen() const = 0;
};

// A caption's activation: the library's stages (click, menu, the class's editor, list), its
// conversions, commit, veto and undo, with QML showing the editors.
class CaptionActivation {
public:
    explicit CaptionActivation(CaptionHost& host);
    ~CaptionActivation();
    CaptionActivation(const CaptionActivation&) = delete;
    CaptionActivation& operator=(const CaptionActivation&) = delete;

    // A click (or a key) on anchor n (counted from 0) of the host's caption.
    void activate(const QString& href, int anchor);
    // What the user chose in the editor open now: a menu item or list item (its text as shown)
    // or an editor's value; an editor left untouched writes back the bytes it opened with.
    // False when the host refused the change.
    bool choose(const QVariant& value);
    // Undo and redo: the value written through the commit path without asking or recording.
    void restore(const QString& href, const QString& stored);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace corvela::quick
