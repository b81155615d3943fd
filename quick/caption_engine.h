// The Qt Quick module's one door into the library: laying out, painting and hit-testing a
// caption, reading and rewriting its params, and committing a user's value with the steps
// the widgets take (ask, write, record, report). Everything else in the module sees Qt types
// only, so a change in how the library lays out captions or opens editors touches this file
// and its source alone.
#pragma once

#include <QColor>
#include <QDate>
#include <QFont>
#include <QPalette>
#include <QRectF>
#include <QString>
#include <QStringList>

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
    QColor focus; // the frame around the focused param
};

// One param of a laid-out caption.
struct CaptionAnchor {
    QString href;
    QRectF place;  // where its editor opens (its first line)
    QRectF bounds; // every line it is drawn on
};

// What a click on a param opens, as the widgets decide it.
struct ParamOpening {
    enum Kind { None, Menu, List, Date, Spin, Edit };
    Kind kind = None;
    QString cls;         // the class as written, upper-cased
    QStringList values;  // menu and list items, decoded
    int index = -1;      // the list item that matches the value
    QString start;       // the decoded start value
    QString startStored; // the start value as stored, what an untouched editor commits
    QDate date;          // the date editor's start
    int number = 0;      // the spin editor's start
    QString error;       // a start value the editor cannot show (nothing opens)
};

// The caption a commit reads and writes, and who hears of it. Values are stored forms.
class CaptionHost {
public:
    virtual ~CaptionHost() = default;
    virtual QString caption() const = 0;
    virtual void setCaption(const QString& caption) = 0;
    virtual bool changing(const QString& href, const QString& oldStored, const QString& newStored) = 0;
    virtual void changed(const QString& href, const QString& oldStored, const QString& newStored) = 0;
    // A user's change that landed: where undo records it.
    virtual void committed(const QString& href, const QString& oldStored, const QString& newStored) = 0;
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
    int anchorAt(const QPointF& point);
    int anchorCount();
    CaptionAnchor anchor(int n);
    // The next drawn anchor after (or before) n, -1 past the last: what Tab moves to.
    int nextAnchor(int n, bool forward);

    // --- params of a caption (values decoded)
    static bool param(const QString& caption, const QString& href, QString& value);
    static QString paramClass(const QString& caption, const QString& href);
    // The caption with href's value set; false when it has no such param.
    static bool withParam(QString& caption, const QString& href, const QString& value);
    // The same with a value already in stored form, written as it is.
    static bool withStored(QString& caption, const QString& href, const QString& stored);
    static QString encode(const QString& value);
    static QString decode(const QString& stored);
    // The name a reader gives the param ("Brand" for "Brand : <A ...>").
    static QString paramName(const QString& caption, const QString& href);
    // An undo entry's text: "Change Brand to Dell".
    static QString changeText(const QString& caption, const QString& href, const QString& newStored);
    // The accessible role of a class, as the widgets give it (a QAccessible::Role).
    static int accessibleRole(const QString& cls);

    // What a click on href opens.
    static ParamOpening opening(const QString& caption, const QString& href);
    // An editor's value (decoded) for a date editor's date, a spin editor's number.
    static QString dateText(const QDate& date);
    // A value the user chose, through the one commit path. An untouched editor gives its
    // start value back and commits startStored byte for byte. False: the host refused.
    static bool commit(CaptionHost& host, const QString& href, const QString& value,
                       const QString& start = {}, const QString& startStored = {});
    // Undo and redo: the same path without asking or recording.
    static void restore(CaptionHost& host, const QString& href, const QString& stored);

private:
    struct Kept;
    QString markup_;
    std::unique_ptr<Kept> kept_;
};

} // namespace corvela::quick
