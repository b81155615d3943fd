// MarkupText: a caption with params, painted by the library, as a Qt Quick item.
//
//   MarkupText {
//       markup: 'Brand : <U><A href="mm" class="LIST" props="Compaq,Dell,IBM">IBM</A></U>'
//       onParamChanged: (href, oldValue, newValue) => console.log(href, newValue)
//   }
//
// The mouse and the keys work as in the tree control: the cursor turns into a hand over a
// param, a click opens its editor at the param (a menu, a list, a date picker, a spin box or
// a text field, by its class), Tab and Shift+Tab walk the params, Enter, Space, F2 and
// Alt+Down open the focused one. A chosen value goes through one commit path: paramChanging
// (a handler may call request.refuse()), the new caption, the undo stack, paramChanged, and
// markupEdited with the whole caption for a delegate to write back.
#pragma once

#include "caption_engine.h"

#include <QAccessible>
#include <QColor>
#include <QFont>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickPaintedItem>
#include <QUndoStack>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace corvela::quick {

// The answer a paramChanging handler gives in the same call: request.refuse() keeps the
// caption as it is.
class ParamChangeRequest : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool accepted READ isAccepted CONSTANT)

public:
    using QObject::QObject;
    Q_INVOKABLE void refuse() { accepted_ = false; }
    Q_INVOKABLE void accept() { accepted_ = true; }
    bool isAccepted() const { return accepted_; }

private:
    bool accepted_ = true;
};

// An undo stack for QML: `undoStack: UndoStack {}`, then undo(), redo(), clear(), canUndo,
// undoText. Any QUndoStack a host hands to QML serves as well.
class UndoStack : public QUndoStack {
    Q_OBJECT
    QML_NAMED_ELEMENT(UndoStack)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit UndoStack(QObject* parent = nullptr) : QUndoStack(parent) {
        connect(this, &QUndoStack::indexChanged, this, &UndoStack::countChanged);
    }
    Q_INVOKABLE void clear() {
        QUndoStack::clear();
        emit countChanged();
    }

signals:
    void countChanged();
};

class MarkupText : public QQuickPaintedItem, private CaptionHost, private QAccessible::ActivationObserver {
    Q_OBJECT
    QML_NAMED_ELEMENT(MarkupText)
    Q_PROPERTY(QString markup READ markup WRITE setMarkup NOTIFY markupChanged)
    Q_PROPERTY(QString plainText READ plainText NOTIFY markupChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(QColor paramColor READ paramColor WRITE setParamColor NOTIFY paramColorChanged)
    Q_PROPERTY(QColor hoverColor READ hoverColor WRITE setHoverColor NOTIFY hoverColorChanged)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor NOTIFY backgroundColorChanged)
    Q_PROPERTY(bool selected READ selected WRITE setSelected NOTIFY selectedChanged)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY fontChanged)
    Q_PROPERTY(int wrapMode READ wrapMode WRITE setWrapMode NOTIFY wrapModeChanged)
    Q_PROPERTY(bool rightToLeft READ rightToLeft WRITE setRightToLeft NOTIFY rightToLeftChanged)
    Q_PROPERTY(QUndoStack* undoStack READ undoStack WRITE setUndoStack NOTIFY undoStackChanged)
    Q_PROPERTY(QVariantMap editors READ editors WRITE setEditors NOTIFY editorsChanged)
    Q_PROPERTY(bool editing READ editing NOTIFY editingChanged)
    Q_PROPERTY(QString focusedParam READ focusedParam NOTIFY focusedParamChanged)
    Q_PROPERTY(QString hoveredParam READ hoveredParam NOTIFY hoveredParamChanged)
    Q_PROPERTY(int paramCount READ paramCount NOTIFY layoutChanged)

public:
    explicit MarkupText(QQuickItem* parent = nullptr);
    ~MarkupText() override;

    QString markup() const { return engine_.markup(); }
    void setMarkup(const QString& markup);
    QString plainText() const { return engine_.plainText(); }
    QColor color() const { return color_; }
    void setColor(const QColor& c);
    QColor paramColor() const { return paramColor_; }
    void setParamColor(const QColor& c);
    QColor hoverColor() const { return hoverColor_; }
    void setHoverColor(const QColor& c);
    QColor backgroundColor() const { return background_; }
    void setBackgroundColor(const QColor& c);
    bool selected() const { return selected_; }
    void setSelected(bool s);
    QFont font() const { return font_; }
    void setFont(const QFont& f);
    int wrapMode() const { return wrapMode_; }
    void setWrapMode(int mode);
    // Read from the right: the caption ends at the item's right edge (by default as the
    // application's layout direction says).
    bool rightToLeft() const { return rightToLeft_; }
    void setRightToLeft(bool rtl);
    QUndoStack* undoStack() const { return undo_; }
    void setUndoStack(QUndoStack* stack);
    QVariantMap editors() const { return editors_; }
    void setEditors(const QVariantMap& editors);
    bool editing() const { return !editor_.isNull() && editorOpen_; }
    QString focusedParam();
    QString hoveredParam();
    int paramCount();

    // Values are decoded text.
    Q_INVOKABLE QString param(const QString& href) const;
    Q_INVOKABLE bool setParam(const QString& href, const QString& value);
    Q_INVOKABLE QString paramAt(qreal x, qreal y);
    // Where a param stands in the item ({x, y, width, height}, its first line), and every
    // line it is drawn on; empty for none.
    Q_INVOKABLE QRectF paramRect(const QString& href);
    Q_INVOKABLE QRectF paramBounds(const QString& href);
    // What a reader is told of param n (counted from 0): href, name, value, role, rect.
    Q_INVOKABLE QVariantMap paramInfo(int n);
    // Opens href's editor as a click on it does.
    Q_INVOKABLE void openParam(const QString& href);
    // A date as the caption writes it (the user's short date format); month from 1.
    Q_INVOKABLE QString formatDate(int year, int month, int day) const;
    // Closes an open editor, committing nothing.
    Q_INVOKABLE void closeEditor() override;

    void paint(QPainter* painter) override;

signals:
    void markupChanged();
    void colorChanged();
    void paramColorChanged();
    void hoverColorChanged();
    void backgroundColorChanged();
    void selectedChanged();
    void fontChanged();
    void wrapModeChanged();
    void rightToLeftChanged();
    void undoStackChanged();
    void editorsChanged();
    void editingChanged();
    void focusedParamChanged();
    void hoveredParamChanged();
    void layoutChanged();

    void paramClicked(const QString& href);
    void paramChanging(const QString& href, const QString& oldValue, const QString& newValue, QObject* request);
    void paramChanged(const QString& href, const QString& oldValue, const QString& newValue);
    void markupEdited(const QString& markup);

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void hoverMoveEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private slots:
    void editorCommitted(const QString& value);
    void editorClosed();

private:
    // CaptionHost: the activation reads and writes the markup here and asks for editors.
    QString caption() const override { return engine_.markup(); }
    void setCaption(const QString& caption) override;
    CaptionAnchor anchorOf(int anchor) const override { return engine_.anchor(anchor); }
    void clicked(const QString& href) override { emit paramClicked(href); }
    bool changing(const QString& href, const QString& oldStored, const QString& newStored) override;
    void changed(const QString& href, const QString& oldStored, const QString& newStored) override;
    void committed(const QString& href, const QString& oldStored, const QString& newStored) override;
    bool hasEditor(const QString& cls) override { return ComponentOf(cls) != nullptr; }
    void open(const QVariantMap& request) override;
    bool editorOpen() const override { return editing(); }

    // An assistive technology started or stopped listening: the params' accessible children
    // are made or dropped.
    void accessibilityActiveChanged(bool active) override;

    friend class ParamUndoCommand;
    void Restore(const QString& href, const QString& stored);

    bool Wraps() const { return wrapMode_ != 0; }
    void Relayout();
    void UpdateImplicitSize();
    void SetHover(int anchor);
    void SetFocusAnchor(int anchor);
    int AnchorOf(const QString& href);
    void Activate(int anchor);
    QObject* Editor(const QString& cls);
    QQmlComponent* ComponentOf(const QString& cls) const;
    void ShowError(const QString& message);
    void UpdateAccessibleChildren();

    CaptionEngine engine_;
    QFont font_;
    QColor color_, paramColor_ = QColor(0, 0x80, 0), hoverColor_, background_;
    bool selected_ = false;
    int wrapMode_ = 0;
    bool rightToLeft_ = false;
    QPointer<QUndoStack> undo_;
    QVariantMap editors_;
    int hover_ = -1, focus_ = -1, pressed_ = -1;
    bool laidOut_ = false;
    // The editor open now, the param it edits and what it started from.
    QPointer<QObject> editor_;
    bool editorOpen_ = false;
    bool editorOwned_ = false; // made from a host's component for this edit alone
    QPointer<QObject> builtIn_; // the module's editors, made once
    QList<QPointer<QQuickItem>> accessible_;
    bool edited_ = false; // the commit under way wrote the caption
    // Last: gone first, before anything its presenter might reach.
    CaptionActivation activation_{*this};
};

} // namespace corvela::quick
