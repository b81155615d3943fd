// The control as a Qt program uses it: a foreign model refused, param rectangles in viewport
// coordinates, values in QString and decoded in the signals, one paramSelected per commit,
// hints as Qt properties, and the host's own colour pair left alone.
#include "ui/param_activation_fixture.h"

#include "corvela/control/corvela.h"
#include "corvela/control/param_activation.h"
#include "corvela/editors/popup_editors.h"
#include "platform/text/strings.h"

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QMenu>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace corvela {
namespace {

using namespace corvela::testing;

// The warnings Qt's message handler receives while it is installed.
class WarningLog {
  public:
    WarningLog() {
        current_ = this;
        previous_ =
            qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
                if (type == QtWarningMsg) current_->seen.push_back(text);
            });
    }
    ~WarningLog() {
        qInstallMessageHandler(previous_);
        current_ = nullptr;
    }
    std::vector<QString> seen;

  private:
    static inline WarningLog* current_ = nullptr;
    QtMessageHandler previous_ = nullptr;
};

TEST_F(ParamTest, SetModelWithAForeignModelIsRefusedWithAWarningAndTheNodesStay) {
    QAbstractItemModel* own = ctl.model();
    QStandardItemModel foreign;
    foreign.appendRow(new QStandardItem("not a node"));
    const int nodes = ctl.Items().Count();
    for (QAbstractItemModel* model :
         {static_cast<QAbstractItemModel*>(&foreign), static_cast<QAbstractItemModel*>(nullptr)}) {
        WarningLog log;
        ctl.setModel(model);
        ASSERT_EQ(log.seen.size(), 1u);
        EXPECT_TRUE(log.seen[0].contains("setModel")) << log.seen[0].toStdString();
        EXPECT_EQ(ctl.model(), own);
    }
    // Laid out, painted and hit-tested on its own nodes, as before the call.
    EXPECT_EQ(ctl.Items().Count(), nodes);
    ctl.viewport()->grab();
    ClickParam(kBrand, "mm");
    EXPECT_TRUE(ctl.ParamListBox()->isVisible());
    Key(ctl.ParamListBox(), Qt::Key_Escape);
    // Its own model again changes nothing and says nothing.
    WarningLog log;
    ctl.setModel(own);
    EXPECT_TRUE(log.seen.empty());
}

// ---------------------------------------------------------------------------------------
// Param rectangles
// ---------------------------------------------------------------------------------------

// The bounding box of the pixels in area that differ from its background (its top-right pixel).
std::optional<QRect> Ink(const QImage& image, const QRect& area) {
    const QColor bg = image.pixelColor(area.right(), area.top());
    std::optional<QRect> box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) != bg) box = box ? box->united(QRect(x, y, 1, 1)) : QRect(x, y, 1, 1);
    return box;
}

TEST_F(ParamTest, ParamRectIsWhereTheParamIsDrawnAndHit) {
    ctl.SetParamColor(clRed);
    for (const auto& [node, href] :
         std::vector<std::pair<int, std::string>>{{kBrand, "mm"}, {kName, "name"}, {kDate, "date"}}) {
        SCOPED_TRACE(href);
        const QRect r = ctl.paramRect(Node(node), QString::fromStdString(href));
        ASSERT_TRUE(r.isValid());
        // The hit test finds the param on its columns along the row's middle, and on the
        // one just past them: its Right is the first column after the text, as is QRect's
        // right() + 1.
        const Anchor a = Find(node, href);
        EXPECT_EQ(r.left(), a.left);
        EXPECT_EQ(r.right() + 1, a.right);
        EXPECT_LE(r.top(), a.y);
        EXPECT_GE(r.bottom(), a.y);
        // Both edges absolute, where the hit test's Left is relative to the line.
        EXPECT_EQ(r.right() + 1, a.hit.Right);
        EXPECT_GT(r.left(), a.hit.Left);

        // Every pixel of the param's text lies inside; the caption's label in front does not.
        const QImage shot = ctl.viewport()->grab().toImage();
        const TRect row = Node(node)->DisplayRect(false);
        const std::optional<QRect> ink = Ink(shot, QRect(r.left(), row.Top, r.width(), row.Bottom - row.Top));
        ASSERT_TRUE(ink);
        EXPECT_TRUE(r.contains(*ink))
            << ink->left() << "-" << ink->right() << " in " << r.left() << "-" << r.right();
        EXPECT_LE(ink->left() - r.left(), 2);
        EXPECT_LE(r.right() - ink->right(), 2);
        int redOutside = 0;
        for (int y = row.Top; y < row.Bottom; ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor p = shot.pixelColor(x, y);
                redOutside += !r.contains(x, y) && p.red() > 150 && p.green() < 100 && p.blue() < 100;
            }
        EXPECT_EQ(redOutside, 0);
    }
    EXPECT_EQ(ctl.paramRect(Node(kBrand), "MM"), ctl.paramRect(Node(kBrand), "mm")) << "ids ignore case";
    EXPECT_TRUE(ctl.paramRect(Node(kBrand), "nope").isNull());
    EXPECT_TRUE(ctl.paramRect(Node(kBrand), "").isNull());
    EXPECT_TRUE(ctl.paramRect(nullptr, "mm").isNull());
}

// ---------------------------------------------------------------------------------------
// Values
// ---------------------------------------------------------------------------------------

TEST(QtSurface, QStringEncodingFollowsTheRulesOfTheStringOne) {
    struct Case {
        const char* plain;
        const char* stored;
    };
    const Case cases[] = {
        {"A&B", "A&amp;B"},
        {"\"<Gr\xC3\xBCn>\"", "&quot;&lt;Gr\xC3\xBCn&gt;&quot;"},
        {"&quot;", "&amp;quot;"}, // an entity as text reads back as text
        {"", ""},
    };
    for (const Case& c : cases) {
        const QString plain = QString::fromUtf8(c.plain), stored = QString::fromUtf8(c.stored);
        EXPECT_EQ(encodeParamValue(plain), stored) << c.plain;
        EXPECT_EQ(TCorvela::encodeParamValue(plain), stored) << c.plain;
        EXPECT_EQ(decodeParamValue(stored), plain) << c.stored;
        EXPECT_EQ(TCorvela::decodeParamValue(stored), plain) << c.stored;
        EXPECT_EQ(EncodeParamValue(c.plain), c.stored);
    }
}

TEST_F(ParamTest, QtSignalsCarryDecodedValuesAndTheCallbacksTheStoredForm) {
    Node(kName)->SetText(R"(Maker : <A href="mk" class="EDIT">A&amp;B</A>)");
    Strings seen;
    const auto record = [&](const char* what, const QString& value) {
        seen.push_back(std::string(what) + " " + value.toStdString());
    };
    QObject::connect(&ctl, &TCorvela::paramEntered,
                     [&](TTreeNode*, const QString&, const QString& v) { record("entered", v); });
    QObject::connect(&ctl, &TCorvela::paramClicked,
                     [&](TTreeNode*, const QString&, const QString& v) { record("clicked", v); });
    QObject::connect(&ctl, &TCorvela::paramPrepare, [&](TTreeNode*, const QString&, TParamRequest* r) {
        record("prepare", r->value);
        r->value = "C<D"; // plain text: the editor shows it, the caption stores it encoded
    });
    QObject::connect(&ctl, &TCorvela::paramChanging,
                     [&](TTreeNode*, const QString&, const QString& old, TParamRequest* r) {
                         record("changing", old + " -> " + r->value);
                     });
    QObject::connect(&ctl, &TCorvela::paramSelected,
                     [&](TTreeNode*, const QString&, const QString& v) { record("selected", v); });
    QObject::connect(&ctl, &TCorvela::paramChanged,
                     [&](TTreeNode*, const QString&, const QString& old, const QString& v) {
                         record("changed", old + " -> " + v);
                     });
    MoveTo(Find(kName, "mk").Centre());
    ClickParam(kName, "mk");
    ASSERT_TRUE(ctl.ParamEdit()->isVisible());
    EXPECT_EQ(ctl.ParamEdit()->text(), "C<D");
    Key(ctl.ParamEdit(), Qt::Key_Return);
    EXPECT_EQ(Node(kName)->Text(), R"(Maker : <A href="mk" class="EDIT">C&lt;D</A>)");
    EXPECT_EQ(seen, (Strings{"entered A&B", "clicked A&B", "prepare A&B", "changing A&B -> C<D",
                             "selected C<D", "changed A&B -> C<D"}));
    // The callbacks, for every commit of the edit, in the stored form.
    EXPECT_EQ(events, (Strings{"select 8 mk=C&lt;D", "changed 8 mk A&amp;B->C&lt;D", "select 8 mk=C&lt;D"}));
}

// ---------------------------------------------------------------------------------------
// One paramSelected per commit
// ---------------------------------------------------------------------------------------

// Enter in the date, spin and edit editors commits again on the focus change that follows (the
// date picker twice): OnParamSelect hears each commit, paramSelected the first. The list and
// the menu commit once.
TEST_F(EditorTest, OneParamSelectedPerCommitWhateverTheEditor) {
    QSignalSpy selected(&ctl, &TCorvela::paramSelected);
    const auto selects = [this] {
        return std::count_if(events.begin(), events.end(),
                             [](const std::string& e) { return e.rfind("select", 0) == 0; });
    };
    for (const EditorCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        QWidget* editor = Open(c);
        selected.clear();
        c.change(editor);
        Key(editor, Qt::Key_Return);
        EXPECT_EQ(Param(c.node, c.href), c.value);
        EXPECT_EQ(selects(), c.enterSelects);
        ASSERT_EQ(selected.count(), 1);
        EXPECT_EQ(selected.at(0).at(2).toString().toStdString(), c.value);
        // The next edit of the same editor is a commit of its own.
        Open(c);
        selected.clear();
        Key(c.editor(ctl), Qt::Key_Return);
        EXPECT_EQ(selected.count(), 1);
    }

    SCOPED_TRACE("list");
    Open({"list", kBrand, "mm", nullptr, [](TCorvela& t) -> QWidget* { return t.ParamListBox(); }, nullptr,
          "IBM", "Dell", 1});
    selected.clear();
    ctl.ParamListBox()->SetItemIndex(1);
    Key(ctl.ParamListBox(), Qt::Key_Return);
    EXPECT_EQ(Param(kBrand, "mm"), "Dell");
    EXPECT_EQ(selects(), 1);
    EXPECT_EQ(selected.count(), 1);

    SCOPED_TRACE("menu");
    ctl.OnParamPopup = DemoPopup;
    events.clear();
    selected.clear();
    MenuSeen menu;
    OnNextMenu(menu, "Midi tower");
    ClickParam(kCase, "case");
    EXPECT_EQ(Param(kCase, "case"), "Midi tower");
    EXPECT_EQ(selects(), 1);
    EXPECT_EQ(selected.count(), 1);
}

// ---------------------------------------------------------------------------------------
// Hints
// ---------------------------------------------------------------------------------------

TEST_F(ParamTest, HintSwitchesAreQtPropertiesAndToolTipsReadTheValueAndClass) {
    QSignalSpy showHint(&ctl, &TCorvela::showHintChanged);
    EXPECT_TRUE(ctl.setProperty("showHint", true));
    EXPECT_TRUE(ctl.ShowHint());
    ctl.SetShowHint(true);
    EXPECT_EQ(showHint.count(), 1) << "notified on a change only";
    ctl.SetShowHint(false);
    EXPECT_FALSE(ctl.property("showHint").toBool());
    EXPECT_EQ(showHint.count(), 2);

    ctl.setToolTip("control hint");
    const auto toolTipAt = [this](QPoint at) -> QString {
        QToolTip::hideText(); // it goes on a timer
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000));
        QHelpEvent request(QEvent::ToolTip, at, Global(at.x(), at.y()));
        QApplication::sendEvent(ctl.viewport(), &request);
        return QToolTip::isVisible() ? QToolTip::text() : QString("(none)");
    };
    const QPoint brand = Find(kBrand, "mm").Centre(), name = Find(kName, "name").Centre();
    const QPoint plain(Find(kName, "name").left - 20, name.y());
    EXPECT_EQ(toolTipAt(brand), "(none)") << "no hints asked for";

    // On their own, without ShowHint: over params only.
    QSignalSpy toolTips(&ctl, &TCorvela::paramToolTipsChanged);
    EXPECT_TRUE(ctl.setProperty("paramToolTips", true));
    EXPECT_EQ(toolTips.count(), 1);
    EXPECT_EQ(toolTipAt(brand), "IBM (LIST)");
    EXPECT_EQ(toolTipAt(name), "?");
    EXPECT_EQ(toolTipAt(plain), "(none)");
    // A handler still has the last word, starting from that text.
    QString offered;
    QObject::connect(&ctl, &TCorvela::paramHint, [&](TTreeNode*, const QString&, TParamRequest* r) {
        offered = r->value;
        r->value = "Brand of the computer";
    });
    EXPECT_EQ(toolTipAt(brand), "Brand of the computer");
    EXPECT_EQ(offered, "IBM (LIST)");
    QObject::disconnect(&ctl, &TCorvela::paramHint, nullptr, nullptr);

    // ParamHint with ShowHint, as a stored form has them: the id, and the control's hint elsewhere.
    ctl.setParamToolTips(false);
    ctl.SetParamHint(true);
    ctl.SetShowHint(true);
    EXPECT_EQ(toolTipAt(brand), "mm");
    EXPECT_EQ(toolTipAt(plain), "control hint");
    QToolTip::hideText();
}

// ---------------------------------------------------------------------------------------
// Colours
// ---------------------------------------------------------------------------------------

// The readable shade is for a background the palette gives; a row colour of the host's own
// keeps the param colour it was chosen with.
TEST_F(ParamTest, ParamColourIsShadedOnlyOnThePalettesBackground) {
    struct Case {
        const char* name;
        TColor color, paramColor;
        bool shaded;
    };
    const Case cases[] = {
        {"the host's yellow with red", clYellow, clRed, false},
        {"the host's white with yellow", clWhite, clYellow, false},
        {"the palette's white with yellow", clWindow, clYellow, true},
    };
    const auto distance = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ctl.SetColor(c.color);
        ctl.SetParamColor(c.paramColor);
        ctl.SetSelected(Node(kCase));
        const QImage shot = ctl.viewport()->grab().toImage();
        const QRect r = ctl.paramRect(Node(kBrand), "mm");
        const QColor bg = shot.pixelColor(r.right() + 30, r.center().y());
        QColor strongest = bg;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (distance(shot.pixelColor(x, y), bg) > distance(strongest, bg))
                    strongest = shot.pixelColor(x, y);
        const QColor param(ColorToRGB(c.paramColor) & 0xFF, (ColorToRGB(c.paramColor) >> 8) & 0xFF,
                           (ColorToRGB(c.paramColor) >> 16) & 0xFF);
        if (c.shaded)
            EXPECT_GT(distance(strongest, param), 150) << strongest.name().toStdString();
        else
            EXPECT_LT(distance(strongest, param), 40) << strongest.name().toStdString();
    }
}

} // namespace
} // namespace corvela
