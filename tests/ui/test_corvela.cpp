// TCorvela itself: construction and defaults, what its property writes repaint, the item
// height, the image list it does not own, scrolling, the text request, node painting on the
// real widget, param access and commit, and the control in a stored form.
//
//   1. Construction, repaints, item height, image list, scrolling, text request
//   2. Node painting (grabbed pixels)
//   3. Param access and commit
//   4. Stored form
#include "corvela/control/corvela.h"
#include "corvela/control/param_activation.h"
#include "corvela/editors/popup_editors.h"
#include "corvela/markup/markup_format.h"
#include "corvela/markup/markup_layout.h"
#include "corvela/markup/markup_text.h"
#include "platform/forms/forms.h"
#include "platform/graphics/qtcanvas.h"
#include "unit/demo_tree.h"

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvela {
namespace {

// The control with its protected handlers in reach, counting the rows it paints.
struct Probe : TCorvela {
    using TCorvela::DoHScroll;
    using TCorvela::GetNodeImageIndex;
    using TCorvela::TCorvela;
    // Tests zero this before an action and read it after the event loop has run, so it tells rows
    // really painted apart from repaints merely requested.
    int posts = 0;

  protected:
    void CustomDrawItemPostPaint(TCanvas& canvas, TTreeNode* node, const TRect& row,
                                 unsigned state) override {
        // Counting comes on top of the base handler, which still gets the same arguments, so the
        // pixel tests that use a Probe look at what TCorvela itself paints.
        ++posts;
        TCorvela::CustomDrawItemPostPaint(canvas, node, row, state);
    }
};

QColor Q(TColor c) {
    // Pixels are compared as plain red, green and blue, so the TColor is resolved through
    // ColorToRGB before its channels are taken apart.
    const std::uint32_t rgb = ColorToRGB(c);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

std::string Str(const QColor& c) {
    return "rgb(" + std::to_string(c.red()) + "," + std::to_string(c.green()) + "," +
           std::to_string(c.blue()) + ")";
}

int Distance(const QColor& a, const QColor& b) {
    // The sum of the three channel differences, from 0 for equal colours to 765 between black and
    // white. Smoothed glyph edges are mixtures of text and background, so the callers compare this
    // sum with a limit where an exact match would fail.
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// ---------------------------------------------------------------------------------------
// 1. Construction, repaints, item height, image list, scrolling, text request
// ---------------------------------------------------------------------------------------

TEST(CorvelaControl, ConstructionSetsTheDefaultsAndMakesTheOwnedObjects) {
    // The control is made without a parent and is not shown, so these are the values that
    // construction alone leaves behind.
    TCorvela c;
    EXPECT_NE(c.ParamMenu(), nullptr);
    EXPECT_NE(c.ParamListBox(), nullptr);
    EXPECT_NE(c.ParamDatePicker(), nullptr);
    EXPECT_NE(c.ParamSpinEdit(), nullptr);
    EXPECT_NE(c.ParamEdit(), nullptr);
    // Nothing shows until a param is activated.
    EXPECT_FALSE(c.ParamMenu()->isVisible());
    EXPECT_FALSE(c.ParamListBox()->isVisible());
    EXPECT_FALSE(c.ParamEdit()->isVisible());

    EXPECT_EQ(c.ParamColor(), clGreen);
    EXPECT_EQ(c.SelectionColor(), clHighlight);
    EXPECT_EQ(c.SelectionFontColor(), clHighlightText);
    EXPECT_EQ(c.FItemHeight, 16);
    EXPECT_EQ(c.ItemHeight(), 16);
    // No real scroll position is -1, so the first horizontal scroll counts as a move even when it
    // reports position 0.
    EXPECT_EQ(c.FLastHScrollPos, -1);
    EXPECT_EQ(c.FCachedIndent, 0);
    EXPECT_EQ(c.FSavedCursor, crDefault);
    EXPECT_TRUE(c.ReadOnly());
    EXPECT_FALSE(c.ShowSelection());
    EXPECT_EQ(c.ShadowOffset(), 1);
    EXPECT_EQ(c.ShadowColor(), clGray);
    EXPECT_FALSE(c.ParamHint());
    EXPECT_FALSE(c.ParamListSorted());
    EXPECT_EQ(c.HTMLImages(), nullptr);
    EXPECT_TRUE(c.Activation().MenuHref().empty());
    // The defaults go straight into the fields; the window gets the item height once.
    EXPECT_EQ(c.RepaintRequests(), 0);
    EXPECT_EQ(c.ItemHeightUpdates(), 1);
}

TEST(CorvelaControl, EqualItemHeightWritesSendOneUpdateAndSurviveARecreatedWindow) {
    Probe c;
    testing::AddDemoNodes(c.Items());
    // Construction already sends one update, so the later counts are measured against this
    // starting value and not against zero.
    const int fresh = c.ItemHeightUpdates();
    c.SetItemHeight(16);
    EXPECT_EQ(c.ItemHeightUpdates(), fresh) << "16 is what a new control already has";

    // Two equal writes are expected to cost one update between them: the first changes 16 to 24,
    // the second finds 24 already there.
    c.SetItemHeight(24);
    c.SetItemHeight(24);
    EXPECT_EQ(c.ItemHeightUpdates(), fresh + 1);
    EXPECT_EQ(c.ItemHeight(), 24);

    c.RecreateWnd();
    EXPECT_EQ(c.ItemHeight(), 24);
    // At 24 pixels a row, top 24 and bottom 48 is the second row on screen. Item 5 stands there,
    // so the four items between it and item 0 take up no rows, and the new window really uses 24
    // and not its default.
    EXPECT_EQ(c.Items().Item(5)->DisplayRect(false), (TRect{0, 24, c.viewport()->width(), 48}));
}

TEST(CorvelaControl, OddItemHeightsReadBackLoweredToEven) {
    struct Case {
        int written, read;
    };
    for (const Case k : {Case{17, 16}, Case{15, 14}, Case{21, 20}}) {
        // Each case takes a new control, so a height left by the case before cannot hide a write
        // that had no effect.
        TCorvela c;
        c.SetItemHeight(k.written);
        EXPECT_EQ(c.ItemHeight(), k.read) << k.written;
        // A new window has to be given the height again. Reading it back afterwards shows that the
        // lowered value comes out of that path too, for example 16 for a written 17.
        c.RecreateWnd();
        EXPECT_EQ(c.ItemHeight(), k.read) << k.written << " after the window was recreated";
    }
}

// A control made in code shows the font the program chose, as any widget does, whenever it
// is chosen: its rows grow and its editors show it. A Font set on the control (as a stored
// form sets one) wins over it; a parent's font wins over the application's.
TEST(CorvelaControl, FollowsTheApplicationsFontUnlessItsOwnIsSet) {
    struct Case {
        const char* name;
        bool appFontFirst; // set before the control is made
        bool ownFont;      // the control's Font set, to the default a form stores
        int parentPoints;  // the parent's own font, 0: none
        double points;     // what the rows and the editor show
    };
    const Case cases[] = {
        {"application font, then the control", true, false, 0, 20},
        {"the control, then the application font", false, false, 0, 20},
        {"a Font of its own", true, true, 0, 8},
        {"a parent's font", false, false, 12, 12},
    };
    // The application font is shared by the whole process, so it is kept here and set again at the
    // end of a case; otherwise the next one would begin with the 20-point font.
    const QFont saved = QApplication::font();
    QFont big = saved;
    big.setPointSize(20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.appFontFirst) QApplication::setFont(big);
        QWidget window;
        if (c.parentPoints) window.setFont(QFont(QStringLiteral("DejaVu Sans"), c.parentPoints));
        auto* ctl = new TCorvela;
        // Being a child of window gives the control its parent font and also its owner: window
        // deletes it at the end of the case, so there is no delete here.
        ctl->setParent(&window);
        ctl->resize(300, 200);
        // A default TFont has the size the control shows by default, yet setting it still counts
        // as a choice: the expected size is 8 points although the application font is 20.
        if (c.ownFont) ctl->SetFont(TFont());
        TTreeNode* node = ctl->Items().Add(nullptr, R"(Name : <A href="n" class="EDIT">Bob</A>)");
        // By now the control and its node exist, so the row height measured below can be right
        // only if the control follows a font change that comes later.
        if (!c.appFontFirst) QApplication::setFont(big);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QApplication::processEvents();

        // The text height is measured with ShownFont, the font in effect, because the Font
        // property keeps its default in all four cases, as checked below.
        const int textHeight = QFontMetrics(QtCanvas::ToQFont(ctl->ShownFont())).height();
        EXPECT_NEAR(QFontInfo(QtCanvas::ToQFont(ctl->ShownFont())).pointSizeF(), c.points, 0.5);
        EXPECT_GE(ctl->ItemHeight(), textHeight);
        EXPECT_EQ(node->DisplayRect(false).Height(), ctl->ItemHeight());
        // Both sides are truth values: rows are higher than 16 exactly when the font is larger
        // than 8 points. The 12-point and 20-point cases must grow, and the 8-point one must stay
        // at 16.
        EXPECT_EQ(ctl->ItemHeight() > 16, c.points > 8) << ctl->ItemHeight();
        EXPECT_TRUE(ctl->Font().SameShape(TFont())) << "the Font property reads as a form stores it";

        const TRect row = node->DisplayRect(false);
        const int y = (row.Top + row.Bottom) / 2;
        int x = row.Left;
        // The column is stepped before the condition is tested again, so x ends one past the first
        // column that answered. If column 50 is the first hit, x is 51 and the click at x + 2
        // lands on 53, a little inside the param.
        for (std::string href; x < row.Right && href.empty(); ++x)
            ctl->GetParamAt(x, y, href);
        ASSERT_LT(x, row.Right) << "no param found";
        QTest::mouseClick(ctl->viewport(), Qt::LeftButton, {}, QPoint(x + 2, y));
        TPopupEdit& edit = *ctl->ParamEdit();
        ASSERT_TRUE(edit.isVisible());
        EXPECT_NEAR(QFontInfo(edit.font()).pointSizeF(), c.points, 0.5);
        // Escape closes the editor without a commit before the font is put back and the window
        // goes away.
        QTest::keyClick(&edit, Qt::Key_Escape);
        QApplication::setFont(saved);
        QApplication::processEvents();
    }
}

TEST(CorvelaControl, TextRequestAnswersTheStrippedCaptionAndImagesComeFromTheNode) {
    Probe c;
    struct Case {
        const char* caption;
        const char* label;
    };
    const Case cases[] = {
        {"<B>Software</B>", "Software"},
        {"Brand : <U><A href=\"mm\" class=\"LIST\" props=\"Compaq,Dell,IBM \">IBM</A></u>", "Brand : IBM"},
        {"<IMG src=\"idx:1\">OS installed : <U><A href=\"os\">Yes</A></U>", "OS installed : Yes"},
    };
    for (const Case& k : cases) {
        TTreeNode* n = c.Items().Add(nullptr, k.caption);
        // Tags go and the text around them stays as it is, spaces included: the words before the
        // anchor join its own text, and a picture leaves nothing behind.
        EXPECT_EQ(c.NodeLabel(n), k.label) << k.caption;
    }
    // The image request is the base's: the node's own indices.
    TTreeNode* n = c.Items().Item(0);
    // Two different numbers, so that an answer taken from the wrong one of the two indices shows.
    n->SetImageIndex(3);
    n->SetSelectedIndex(5);
    EXPECT_EQ(c.GetNodeImageIndex(n, false), 3);
    EXPECT_EQ(c.GetNodeImageIndex(n, true), 5);
}

// A shown control with a root, a child, a grandchild and a caption wide enough to scroll;
// no lines or buttons, so nothing but the captions is drawn right of the root column.
class CorvelaView : public ::testing::Test {
  protected:
    void SetUp() override {
        ctl.resize(300, 200);
        ctl.SetShowLines(false);
        ctl.SetShowButtons(false);
        // Some painting cases look at a selected row while the control has no focus, so the
        // selection must stay visible then.
        ctl.SetHideSelection(false);
        ctl.SetColor(clWhite);
        // The font is copied, changed and written back through SetFont; changing the copy alone
        // would leave the control as it was.
        TFont f = ctl.Font();
        f.SetColor(clBlack);
        ctl.SetFont(f);
        TTreeNode* root = ctl.Items().Add(nullptr, "HHH");
        TTreeNode* child = ctl.Items().AddChild(root, "HHH");
        ctl.Items().AddChild(child, "HHH");
        // Eighty wide letters do not fit in 300 pixels, which gives the view the horizontal range
        // that the tests need to scroll to 30.
        ctl.Items().Add(nullptr, std::string(80, 'W'));
        // Expanding all levels gives the child and the grandchild rows of their own, so nodes 0 to
        // 3 stand in the first four rows in that order.
        root->Expand(true);
        ctl.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&ctl));
        QApplication::processEvents();
    }

    TTreeNode* Node(int i) { return ctl.Items().Item(i); }
    int Width() { return ctl.viewport()->width(); }
    QImage Shot() {
        // Waiting events are handled first, so that layout and scroll changes still in the queue
        // are settled before the picture is taken.
        QApplication::processEvents();
        return ctl.viewport()->grab().toImage();
    }
    // Where text drawn at (0, 0) in the control's font first leaves the background: the
    // glyph's own left and top bearing.
    QPoint Bearing(const std::string& text) {
        // The tests add this bearing to the position they expect for the text, because the first
        // inked pixel of a glyph usually lies a little inside the place where its text starts. It
        // is measured off screen with the same font, so no font metrics are written into the
        // tests.
        QImage img(200, 40, QImage::Format_RGB32);
        img.fill(Qt::white);
        {
            // The painter ends with this block, so drawing is finished before the image is
            // searched.
            QPainter p(&img);
            QtCanvas canvas(&p);
            canvas.Font.Assign(ctl.Font());
            canvas.Font.SetColor(clBlack);
            // Text starts at (10, 10) and not in the corner, which leaves room for ink to the left
            // of or above its start; the 10 is taken off again below.
            TRect r{10, 10, 190, 40};
            canvas.DrawText(text, r, DT_SINGLELINE | DT_NOPREFIX);
        }
        const std::optional<QPoint> ink = FirstInk(img, QRect(0, 0, 200, 40), Qt::white);
        // With no ink at all the result is negative on both axes, so the callers' checks for a
        // bearing of at least 0 stop the test there.
        return ink ? *ink - QPoint(10, 10) : QPoint(-100, -100);
    }
    // The leftmost column and topmost row in area whose pixels differ from background.
    static std::optional<QPoint> FirstInk(const QImage& img, const QRect& area, const QColor& background) {
        // The two values are sought separately and may come from different pixels: ink at (7, 3)
        // and (5, 9) gives (5, 3). The limit of 60 in the comparison keeps the faintest smoothed
        // edge pixels from counting as ink.
        int left = -1, top = -1;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (Distance(img.pixelColor(x, y), background) > 60) {
                    if (left < 0 || x < left) left = x;
                    if (top < 0 || y < top) top = y;
                }
        // left and top are set by the same first pixel, so testing one of them is enough to know
        // that nothing was found.
        if (left < 0) return std::nullopt;
        return QPoint(left, top);
    }

    Probe ctl;
};

TEST_F(CorvelaView, EveryPaintingSetterRepaintsEvenForTheSameValue) {
    struct Case {
        const char* name;
        std::function<void(Probe&)> write;
        bool repaints;
    };
    const Case cases[] = {
        {"SelectionColor", [](Probe& c) { c.SetSelectionColor(c.SelectionColor()); }, true},
        {"SelectionFontColor", [](Probe& c) { c.SetSelectionFontColor(c.SelectionFontColor()); }, true},
        {"ShowSelection", [](Probe& c) { c.SetShowSelection(c.ShowSelection()); }, true},
        {"ParamColor", [](Probe& c) { c.SetParamColor(c.ParamColor()); }, true},
        {"HTMLImages", [](Probe& c) { c.SetHTMLImages(c.HTMLImages()); }, true},
        {"ShadowColor", [](Probe& c) { c.SetShadowColor(c.ShadowColor()); }, true},
        {"ShadowOffset", [](Probe& c) { c.SetShadowOffset(c.ShadowOffset()); }, true},
        {"Color", [](Probe& c) { c.SetColor(c.Color()); }, true},
        {"Font", [](Probe& c) { c.SetFont(c.Font()); }, true},
        {"ParamHint", [](Probe& c) { c.SetParamHint(!c.ParamHint()); }, false},
        {"ParamListSorted", [](Probe& c) { c.SetParamListSorted(!c.ParamListSorted()); }, false},
    };
    for (const Case& k : cases) {
        // Paints still waiting from setup or from the case before are let through first; otherwise
        // they would be counted in posts for this setter.
        QApplication::processEvents();
        ctl.posts = 0;
        const int before = ctl.RepaintRequests();
        k.write(ctl);
        // The request is counted at the call, before any event runs, and the painted rows after
        // it. Two counts are needed because a request alone does not prove painting, and rows
        // painted do not tell how many requests were made.
        EXPECT_EQ(ctl.RepaintRequests() - before, k.repaints ? 1 : 0) << k.name;
        QApplication::processEvents();
        // ParamHint and ParamListSorted are really switched to the other value, so for them zero
        // rows means that the change itself needs no painting, not that nothing changed.
        EXPECT_EQ(ctl.posts > 0, k.repaints) << k.name << ": rows painted " << ctl.posts;
    }
}

TEST_F(CorvelaView, FirstHorizontalScrollRepaintsAndOneThatDoesNotMoveRepaintsNothing) {
    // Showing the control has not recorded a position yet; the test depends on this, since the
    // first call below must see a difference between -1 and 0.
    ASSERT_EQ(ctl.FLastHScrollPos, -1);
    int repaints = ctl.RepaintRequests();
    ctl.DoHScroll();
    // The expected count is raised inside the comparison, so repaints goes on as the running total
    // for the checks that follow.
    EXPECT_EQ(ctl.RepaintRequests(), ++repaints) << "the recorded position starts at -1";
    EXPECT_EQ(ctl.FLastHScrollPos, 0);
    ctl.DoHScroll();
    EXPECT_EQ(ctl.RepaintRequests(), repaints);

    // Scrolling the view reaches the handler through the layer.
    ctl.SetHScrollPos(30);
    ASSERT_EQ(ctl.GetHScrollPos(), 30);
    EXPECT_EQ(ctl.RepaintRequests(), ++repaints);
    EXPECT_EQ(ctl.FLastHScrollPos, 30);
    ctl.SetHScrollPos(30);
    // Setting 30 again might not reach the handler at all, so it is also called directly: with 30
    // already recorded it must ask for nothing.
    ctl.DoHScroll();
    EXPECT_EQ(ctl.RepaintRequests(), repaints);
}

TEST_F(CorvelaView, RemovedImageListIsDroppedAndItsPicturesAreNoLongerDrawn) {
    const QColor red(255, 0, 0);
    auto redPixels = [&] {
        const QImage shot = Shot();
        int n = 0;
        // Sixteen lines cover the first row at the default item height, where the node with the
        // picture stands.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < Width(); ++x)
                n += shot.pixelColor(x, y) == red;
        return n;
    };
    auto makeList = [] {
        // The list has no owner, and the control does not take it over: the test deletes it by
        // hand or holds it in a unique_ptr.
        auto* list = new TImageList(8, 8);
        TBitmap picture;
        picture.SetSize(8, 8);
        picture.Image().fill(Qt::red);
        list->Add(picture);
        return list;
    };
    Node(0)->SetText("<IMG src=\"idx:0\">HHH");
    TImageList* list = makeList();
    ctl.SetHTMLImages(list);
    // An 8 by 8 picture drawn at its own size gives 64 pixels of pure red, so an exact comparison
    // also shows that it was neither scaled nor cut off.
    ASSERT_EQ(redPixels(), 64);

    // The list goes away while the control still refers to it. The control must then hold null,
    // because the next paint would otherwise read a deleted object.
    delete list;
    EXPECT_EQ(ctl.HTMLImages(), nullptr);
    // A repaint is asked for here so that the picture taken next cannot be an old one that still
    // shows the red square.
    ctl.Invalidate();
    EXPECT_EQ(redPixels(), 0);

    // A list that was replaced before it went away takes nothing with it.
    std::unique_ptr<TImageList> first(makeList()), second(makeList());
    ctl.SetHTMLImages(first.get());
    ctl.SetHTMLImages(second.get());
    // The control has already moved on to second, so the end of first must not clear the
    // reference: second stays set and its 64 pixels are still drawn.
    first.reset();
    EXPECT_EQ(ctl.HTMLImages(), second.get());
    EXPECT_EQ(redPixels(), 64);
    // second is destroyed when this test body ends, while the fixture's control lives a little
    // longer, so the reference is given up first.
    ctl.SetHTMLImages(nullptr);
}

// ---------------------------------------------------------------------------------------
// 2. Node painting
// ---------------------------------------------------------------------------------------

TEST_F(CorvelaView, CaptionStartsAtTheLevelsIndentLessTheScrollAndTheMarkupTwoPixelsIn) {
    struct Case {
        const char* name;
        int node, level, indent, scroll;
    };
    const Case cases[] = {
        {"root", 0, 0, 19, 0},
        {"level 2", 2, 2, 19, 0},
        {"indent 25", 1, 1, 25, 0},
        {"level 2 scrolled by 30", 2, 2, 19, 30},
    };
    const QPoint bearing = Bearing("HHH");
    ASSERT_GE(bearing.x(), 0);
    for (const Case& k : cases) {
        // With nothing selected there is no frame, so the first ink found in the row is the
        // caption's own.
        ctl.SetSelected(nullptr);
        // The cases share one control, so each sets both the indent and the scroll position and
        // inherits nothing from the one before.
        ctl.SetIndent(k.indent);
        ctl.SetHScrollPos(k.scroll);
        ASSERT_EQ(ctl.GetHScrollPos(), k.scroll) << k.name;
        const TRect row = Node(k.node)->DisplayRect(false);
        // A root already stands one indent in, hence level + 1. Level 2 at 19 gives 3 * 19 = 57,
        // and scrolled by 30 it gives 27; level 1 at 25 gives 50.
        const int origin = (k.level + 1) * k.indent - k.scroll;

        // The renderer keeps its own one-pixel margin inside the painted rectangle.
        const std::optional<QPoint> ink =
            FirstInk(Shot(), QRect(0, row.Top, Width(), row.Height()), Qt::white);
        ASSERT_TRUE(ink) << k.name;
        // For level 2 without scrolling this is 57 + 2 + 1 = 60 plus the glyph's bearing.
        EXPECT_EQ(ink->x(), origin + 2 + 1 + bearing.x()) << k.name;

        // The background starts at the origin: a selected row's frame shows where.
        ctl.SetSelected(Node(k.node));
        ctl.SetHScrollPos(k.scroll); // selecting may have scrolled the row into view
        ASSERT_EQ(ctl.GetHScrollPos(), k.scroll) << k.name;
        const QImage shot = Shot();
        // Row top + 3 is a pixel a focus rectangle would leave alone.
        EXPECT_EQ(shot.pixelColor(origin, row.Top + 3), QColor(Qt::black)) << k.name;
        // The pixel just before the origin must still be white, which pins the frame's edge to one
        // column: for the root that is 19, with 18 left blank.
        EXPECT_EQ(shot.pixelColor(origin - 1, row.Top + 3), QColor(Qt::white)) << k.name;
    }
}

TEST_F(CorvelaView, OneLineCaptionIsCentredInItsRow) {
    {
        // A canvas without a painter is enough for measuring; the offsets in the cases hold only
        // for a text height of 13.
        QtCanvas canvas;
        canvas.Font.Assign(ctl.Font());
        ASSERT_EQ(canvas.TextHeight("HHH"), 13) << "the layouts below assume the 13-pixel test font";
    }
    struct Case {
        int itemHeight, offset;
    };
    // The first inked line lies below the top of the text by this amount, so it is added to each
    // expected offset.
    const int bearing = Bearing("HHH").y();
    ASSERT_GE(bearing, 0);
    // (row - text) div 2; a row lower than the text keeps the caption at its top.
    for (const Case k : {Case{16, 1}, Case{20, 3}, Case{24, 5}, Case{12, 0}}) {
        // With 13-pixel text the sums are (16 - 13) / 2 = 1, (20 - 13) / 2 = 3 and (24 - 13) / 2 =
        // 5. A row of 12 would give a negative offset and is held at 0.
        ctl.SetItemHeight(k.itemHeight);
        const TRect row = Node(1)->DisplayRect(false);
        ASSERT_EQ(row.Height(), k.itemHeight);
        const std::optional<QPoint> ink =
            FirstInk(Shot(), QRect(0, row.Top, Width(), row.Height()), Qt::white);
        ASSERT_TRUE(ink) << k.itemHeight;
        EXPECT_EQ(ink->y(), row.Top + k.offset + bearing) << "row height " << k.itemHeight;
    }
}

TEST_F(CorvelaView, SelectionCasesPaintTheirBackgroundFrameTextAndAnchors) {
    // Plain text, an anchor and a markup colour, each "HH" wide.
    Node(0)->SetText("HH<A href=\"p\">HH</A><FONT COLOR=\"clRed\">HH</FONT>");
    // The colours for background, text, param and selection all differ, so a part painted with the
    // wrong one of them cannot pass by chance.
    const TColor color = RGB(255, 255, 160), fontColor = clNavy, paramColor = clGreen;
    const TColor selColor = clTeal, selFont = clYellow;
    ctl.SetColor(color);
    TFont f = ctl.Font();
    f.SetColor(fontColor);
    ctl.SetFont(f);
    ctl.SetParamColor(paramColor);
    ctl.SetSelectionColor(selColor);
    ctl.SetSelectionFontColor(selFont);
    int hh = 0;
    {
        QtCanvas canvas;
        canvas.Font.Assign(ctl.Font());
        // The width of one pair of letters is what later cuts the caption into its three parts.
        hh = canvas.TextWidth("HH");
    }

    struct Case {
        const char* name;
        bool selected, showSelection, focused;
        TColor background, frame, plain, anchor, marked;
    };
    const Case cases[] = {
        {"not selected", false, false, false, color, color, fontColor, paramColor, clRed},
        {"not selected, ShowSelection on", false, true, false, color, color, fontColor, paramColor, clRed},
        {"selected", true, false, false, clWhite, clBlack, fontColor, paramColor, clRed},
        {"selected and focused", true, false, true, clWhite, clBlack, fontColor, paramColor, clRed},
        {"selected, ShowSelection on", true, true, false, selColor, selColor, selFont, selFont, selFont},
        {"selected and focused, ShowSelection on", true, true, true, selColor, selColor, selFont, selFont,
         selFont},
    };
    for (const Case& k : cases) {
        ctl.SetShowSelection(k.showSelection);
        // For the unselected cases the selection moves to another row, so the control still has a
        // selected node and only row 0 lacks it.
        ctl.SetSelected(k.selected ? Node(0) : Node(1));
        if (k.focused) {
            // Keyboard focus reaches a widget in an active window, so the window is activated and
            // waited for before the focus is checked.
            ctl.activateWindow();
            ctl.setFocus();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&ctl));
            ASSERT_TRUE(ctl.hasFocus()) << k.name;
        } else {
            ctl.clearFocus();
            ASSERT_FALSE(ctl.hasFocus()) << k.name;
        }
        const QImage shot = Shot();
        const TRect row = Node(0)->DisplayRect(false);
        // 19 is the origin of a root at the default indent, where the row's background starts;
        // right is the last visible column.
        const int left = 19, mid = (row.Top + row.Bottom) / 2, right = Width() - 1;
        const std::string at = std::string(k.name) + ": ";

        // Twenty pixels from the right edge is well past the short caption, so this pixel shows
        // plain background.
        EXPECT_EQ(shot.pixelColor(right - 20, mid), Q(k.background)) << at << "background";
        // The frame, at pixels that a focus rectangle leaves alone.
        EXPECT_EQ(shot.pixelColor(left, row.Top + 3), Q(k.frame)) << at << "left edge";
        EXPECT_EQ(shot.pixelColor(right, row.Top + 3), Q(k.frame)) << at << "right edge";
        EXPECT_EQ(shot.pixelColor(left + 1, row.Top), Q(k.frame)) << at << "top edge";
        EXPECT_EQ(shot.pixelColor(left + 1, row.Bottom - 1), Q(k.frame)) << at << "bottom edge";
        // The focus rectangle inverts every other pixel of the frame, from its corner on.
        const QColor inverted(255 - Q(k.frame).red(), 255 - Q(k.frame).green(), 255 - Q(k.frame).blue());
        for (const QPoint p :
             {QPoint(left, row.Top), QPoint(left, row.Top + 2), QPoint(left + 2, row.Bottom - 1)}) {
            const QColor seen = shot.pixelColor(p);
            EXPECT_EQ(seen, k.focused ? inverted : Q(k.frame))
                << at << p.x() << "," << p.y() << " " << Str(seen);
        }

        // The strongest ink of each part is its colour (nearly: the glyphs are smoothed).
        // The keyboard's frame around the focused anchor is not ink.
        QRect anchorFrame;
        // Without focus the rectangle stays empty and excludes nothing. Right and Bottom lie one
        // past the frame, while QRect takes its last pixel, hence the two subtractions.
        if (k.focused) {
            const TRect f = ctl.CaptionLayout(Node(0))->Anchors().at(0).Frames.at(0);
            anchorFrame = QRect(QPoint(f.Left, f.Top), QPoint(f.Right - 1, f.Bottom - 1));
        }
        const auto onFrame = [&](int x, int y) {
            // On the outline means inside the rectangle but not inside the same one shrunk by a
            // pixel on each side, so glyph pixels within the frame still count.
            return anchorFrame.contains(x, y) && !anchorFrame.adjusted(1, 1, -1, -1).contains(x, y);
        };
        const TColor expected[] = {k.plain, k.anchor, k.marked};
        // Two pixels of caption offset and the renderer's one-pixel margin come before the first
        // letter.
        const int x0 = left + 3;
        for (int part = 0; part < 3; ++part) {
            // The search starts from the background. A part where nothing was drawn keeps that
            // colour, which is more than 400 away from every colour expected on it, so missing
            // text fails the limit of 90 below.
            QColor strongest = Q(k.background);
            // The top and bottom lines are left out because the selection frame runs there and its
            // colour would pass for ink.
            for (int y = row.Top + 1; y < row.Bottom - 1; ++y)
                for (int x = x0 + part * hh; x < x0 + (part + 1) * hh; ++x)
                    if (!onFrame(x, y) && Distance(shot.pixelColor(x, y), Q(k.background)) >
                        Distance(strongest, Q(k.background)))
                        strongest = shot.pixelColor(x, y);
            EXPECT_LT(Distance(strongest, Q(expected[part])), 90)
                << at << "part " << part << " is " << Str(strongest) << ", expected "
                << Str(Q(expected[part]));
        }
    }
}

// ---------------------------------------------------------------------------------------
// 3. Param access and commit
// ---------------------------------------------------------------------------------------

class CorvelaParams : public ::testing::Test {
  protected:
    void SetUp() override {
        // The class is written in small letters and one choice holds an encoded ampersand, so the
        // tests can tell what is normalised on reading from what is handed out as stored.
        brand = ctl.Items().Add(
            nullptr, "Brand : <A href=\"mm\" class=\"list\" props=\"Compaq,Dell&amp;Co\">Dell</A>");
        // This param holds nested markup, which makes the two ways of reading a value end at
        // different places.
        name = ctl.Items().Add(nullptr, "Name : <A href=\"nm\"><B>abc</B></A>");
        ctl.OnParamSelect = [this](TComponent* s, TTreeNode* n, const std::string& h, const std::string& v) {
            events.push_back("select " + Who(s, n) + " " + h + "=" + v);
        };
        ctl.OnParamChanged = [this](TComponent* s, TTreeNode* n, const std::string& h, const std::string& o,
                                    const std::string& v) {
            events.push_back("changed " + Who(s, n) + " " + h + " " + o + "->" + v);
        };
        ctl.OnParamPrepare = [this](TComponent* s, TTreeNode* n, const std::string& h, std::string& v) {
            events.push_back("prepare " + Who(s, n) + " " + h + "=" + v);
            // The value comes by reference, so what is assigned here reaches the caller of
            // DoParamPrepare.
            v = "from host";
        };
        // The signals are logged apart from the callbacks because both report the same events with
        // values in different forms, stored in one and decoded in the other.
        QObject::connect(
            &ctl, &TCorvela::paramSelected, [this](TTreeNode* n, const QString& h, const QString& v) {
                emitted.push_back("select " + Who(&ctl, n) + " " + h.toStdString() + "=" + v.toStdString());
            });
        QObject::connect(&ctl, &TCorvela::paramChanged,
                         [this](TTreeNode* n, const QString& h, const QString& o, const QString& v) {
                             emitted.push_back("changed " + Who(&ctl, n) + " " + h.toStdString() + " " +
                                               o.toStdString() + "->" + v.toStdString());
                         });
    }
    std::string Who(TComponent* sender, TTreeNode* n) {
        // A callback whose sender is not the control leaves a mark in the log, so the comparison
        // of event strings checks the sender as well.
        std::string s = sender == &ctl ? "" : "(not the control) ";
        return s + (n == brand ? "brand" : n == name ? "name" : "?");
    }

    TCorvela ctl;
    TTreeNode* brand = nullptr;
    TTreeNode* name = nullptr;
    std::vector<std::string> events, emitted;
};

TEST_F(CorvelaParams, SetValuesReadBackUnchangedAndAreStoredEncoded) {
    struct Case {
        const char* value;
        const char* stored;
    };
    const Case cases[] = {
        {"a&&b<<c>>d\"\"e", "a&amp;&amp;b&lt;&lt;c&gt;&gt;d&quot;&quot;e"},
        {"&lt;", "&amp;lt;"},
        {"&quot;", "&amp;quot;"}, // decoded "&amp;" first, this came back as a double quote
        {"&amp;gt;", "&amp;amp;gt;"},
        {"", ""},
    };
    for (const Case& k : cases) {
        // The value is given in plain form, and SetParam encodes it. A plain text that already
        // looks like an entity must have its ampersand encoded too, or reading it back would yield
        // the character it names.
        ctl.SetParam(brand, "mm", k.value);
        // The whole caption is compared, so the write must leave the label, the small-letter class
        // and the props exactly as they were.
        EXPECT_EQ(brand->Text(),
                  std::string("Brand : <A href=\"mm\" class=\"list\" props=\"Compaq,Dell&amp;Co\">") +
                      k.stored + "</A>")
            << k.value;
        EXPECT_EQ(ctl.GetParam(brand, "mm"), k.value);
        // The two static functions are also checked as a pair, without the caption in between:
        // decoding must undo encoding exactly.
        EXPECT_EQ(TCorvela::DecodeParamValue(TCorvela::EncodeParamValue(k.value)), k.value);
    }
    EXPECT_TRUE(events.empty()) << "SetParam tells nobody";
    EXPECT_TRUE(emitted.empty());
}

TEST_F(CorvelaParams, LookupsMatchTheHrefInAnyCaseAndInfoGivesTheStoredForm) {
    EXPECT_EQ(ctl.GetParam(brand, "MM"), "Dell");

    std::string value, cls, props;
    ASSERT_TRUE(ctl.GetParamInfo(brand, "Mm", value, cls, props));
    // The class comes back in capitals although the caption holds it in small letters, while value
    // and props are left as written.
    EXPECT_EQ(value, "Dell");
    EXPECT_EQ(cls, "LIST");
    EXPECT_EQ(props, "Compaq,Dell&amp;Co");

    // The stored value ends at the first '<'; the anchor's text runs to the first "</".
    EXPECT_EQ(ctl.GetParam(name, "nm"), "");
    ASSERT_TRUE(ctl.GetParamInfo(name, "nm", value, cls, props));
    // The value here begins with a tag, so a reading that stops at the first angle bracket is
    // empty, while this one keeps the opening tag and stops at the closing one.
    EXPECT_EQ(value, "<B>abc");
    EXPECT_EQ(cls, "");

    // The outputs are filled beforehand to show that a failed lookup empties all three, where
    // FindCaptionParam leaves its own as they were.
    value = cls = props = "left over";
    EXPECT_FALSE(ctl.GetParamInfo(brand, "nope", value, cls, props));
    EXPECT_EQ(value + cls + props, "");
    EXPECT_EQ(ctl.GetParam(brand, "nope"), "");
    const std::string before = brand->Text();
    // Writing to an href that the caption lacks adds no anchor; the text stays the same to the
    // last character.
    ctl.SetParam(brand, "nope", "x");
    EXPECT_EQ(brand->Text(), before);
    EXPECT_TRUE(events.empty());
}

// A long caption's params are read from an index made once: the same answers as the lookups
// (the first anchor of an href in any case wins, a value ends at its '<'), and new ones once
// the caption changed.
TEST_F(CorvelaParams, ALongCaptionsParamsReadAsTheLookupsReadThem) {
    std::string caption;
    // Two hrefs that no anchor has, one of them empty, so failed lookups are compared as well as
    // successful ones.
    std::vector<std::string> hrefs = {"nope", ""};
    for (int i = 0; i < 1000; ++i) {
        const std::string h = "p" + std::to_string(i % 800); // the last 200 repeat earlier hrefs
        hrefs.push_back(h);
        // Variants are mixed by divisibility: every seventh anchor swaps the letter case of tag
        // and attribute, odd ones have the href in capitals, and every fiftieth carries nested
        // markup that cuts its value short.
        caption += (i % 7 ? "<A href=\"" : "<a HREF=\"") + (i % 2 ? UpperCase(h) : h) + "\" class=\"e" +
                   std::to_string(i) + "\">v&amp;" + std::to_string(i) + (i % 50 ? "" : "<B>b</B>") + "</A> ";
    }
    ASSERT_GT(caption.size(), 32768u);
    TTreeNode* node = ctl.Items().Add(nullptr, caption);
    auto same = [&](const std::string& text) {
        for (const std::string& h : hrefs) {
            // The strings are new for each href, so after a failed lookup both sides are compared
            // from empty and not with what the previous href left.
            std::string value, cls, props, v2, c2, p2;
            FindParamValue(text, h, value);
            EXPECT_EQ(ctl.GetParam(node, h), DecodeParamValue(value)) << h;
            // FindParamInfo takes the class before the value, the control the value before the
            // class. It also overwrites the value from FindParamValue, which is why GetParam is
            // compared on the line before.
            EXPECT_EQ(ctl.GetParamInfo(node, h, v2, c2, p2), FindParamInfo(text, h, cls, value, props)) << h;
            EXPECT_EQ(v2 + "|" + c2 + "|" + p2, value + "|" + cls + "|" + props) << h;
        }
    };
    same(caption);
    // Anchor 807 has the same href as anchor 7, since 807 % 800 = 7, so the answer "v&7" and not
    // "v&807" shows that the first one wins.
    EXPECT_EQ(ctl.GetParam(node, "P7"), "v&7");
    // Index entries made from the old caption would still say "v&7" here, so a write has to make
    // the control read the caption anew.
    ctl.SetParam(node, "p7", "seven");
    EXPECT_EQ(ctl.GetParam(node, "p7"), "seven");
    // The second change goes through the node's text and not through SetParam, and must be noticed
    // just the same.
    node->SetText(node->Text() + R"(<A href="late">new</A>)");
    EXPECT_EQ(ctl.GetParam(node, "late"), "new");
    same(node->Text());
}

TEST_F(CorvelaParams, CommitRaisesSelectAndChangedOnlyWhenTheCaptionChanges) {
    struct Case {
        const char* name;
        const char* href;
        const char* value;
        const char* stored; // afterwards; nullptr: the caption is as it was
        // The events are listed in the order they must come: select for every commit, then changed
        // if the caption took a new value. Values are in stored form.
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"same value", "mm", "Dell", nullptr, {"select brand mm=Dell"}},
        {"case only", "mm", "DELL", "DELL", {"select brand mm=DELL", "changed brand mm Dell->DELL"}},
        {"href in capitals", "MM", "IBM", "IBM", {"select brand MM=IBM", "changed brand MM Dell->IBM"}},
        {"ampersand", "mm", "A&B", "A&amp;B", {"select brand mm=A&amp;B", "changed brand mm Dell->A&amp;B"}},
        {"missing param", "nope", "x", nullptr, {"select brand nope=x"}},
    };
    const std::string original = brand->Text();
    for (const Case& k : cases) {
        brand->SetText(original);
        // CommitParam is given no node and works on the selected one, so the selection has to be
        // in place before the call.
        ctl.SetSelected(brand);
        events.clear();
        emitted.clear();
        // The value is passed plain, as an editor holds it, and is encoded on the way into the
        // caption and the callbacks.
        ctl.CommitParam(k.href, k.value);
        if (k.stored) {
            std::string value, cls, props;
            // The lookup uses "mm" whatever case the commit used, so the row with the href in
            // capitals shows that the existing anchor was rewritten.
            ASSERT_TRUE(ctl.GetParamInfo(brand, "mm", value, cls, props)) << k.name;
            EXPECT_EQ(value, k.stored) << k.name;
        } else {
            EXPECT_EQ(brand->Text(), original) << k.name;
        }
        EXPECT_EQ(events, k.events) << k.name;
        // The Qt signals follow the callbacks, with the values decoded ("A&B").
        std::vector<std::string> decoded;
        // Decoding the whole line is enough, since the node name and href in it hold no entities:
        // "Dell->A&amp;B" becomes "Dell->A&B" and the arrow is left alone.
        for (const std::string& e : k.events) decoded.push_back(TCorvela::DecodeParamValue(e));
        EXPECT_EQ(emitted, decoded) << k.name;
    }

    // A stored "&amp;" committed again in plain form is the same value.
    ctl.SetParam(brand, "mm", "A&B");
    events.clear();
    // The plain text is encoded before it is compared with the caption. Compared unencoded, the
    // two would differ and a changed event would follow.
    ctl.CommitParam("mm", "A&B");
    EXPECT_EQ(events, (std::vector<std::string>{"select brand mm=A&amp;B"}));
}

TEST_F(CorvelaParams, WithoutASelectedNodeCommitAndPrepareDoNothing) {
    ctl.SetSelected(nullptr);
    const std::string before = brand->Text();
    ctl.CommitParam("mm", "IBM");
    // The starting value differs from what the handler would write, so an unchanged "Dell" proves
    // that the handler was not asked.
    std::string value = "Dell";
    ctl.DoParamPrepare("mm", value);
    EXPECT_EQ(value, "Dell");
    EXPECT_EQ(brand->Text(), before);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(emitted.empty());

    // With one, the host may change the value an editor starts with; the caption stays.
    ctl.SetSelected(brand);
    ctl.DoParamPrepare("mm", value);
    EXPECT_EQ(value, "from host");
    // The handler was given the value as it came in, and its own text replaced it afterwards.
    EXPECT_EQ(events, (std::vector<std::string>{"prepare brand mm=Dell"}));
    EXPECT_EQ(brand->Text(), before);
}

// ---------------------------------------------------------------------------------------
// 4. Stored form
// ---------------------------------------------------------------------------------------

TClassRegistry FormRegistry() {
    // Reading a stored form makes objects from class names, so the form and image list classes as
    // well as TCorvela have to be known here.
    TClassRegistry r;
    RegisterStandardControls(r);
    TCorvela::Register(r);
    return r;
}

TEST(CorvelaForm, AStoredControlReadsAndWritesTheSameText) {
    const TClassRegistry registry = FormRegistry();
    std::string text;
    {
        // The first form ends with this block. What is read back later can come only from the
        // text, not from objects that are still alive.
        TForm form;
        form.SetName("Form1");
        // Both components are given the form as owner and are freed with it. Their names matter
        // too: the stored reference to the image list and the later lookups go by name.
        auto* images = new TFormImageList(&form);
        images->SetName("ImageList1");
        auto* c = new TCorvela(&form);
        c->SetName("Corvela1");
        c->setGeometry(16, 8, 321, 217);
        c->SetHTMLImages(images);
        c->SetItemHeight(20);
        c->SetSelectionColor(clRed);
        testing::AddDemoNodes(c->Items());
        text = WriteComponent(form, registry);
    }
    // Both Booleans are stored even when False; ShowSelection only when True.
    EXPECT_NE(text.find("    ParamHint = False\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    ParamListSorted = False\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("ShowSelection"), std::string::npos) << text;
    // The control's own properties in their declared order.
    std::size_t at = 0;
    // Each search starts where the previous name was found, so a property that is written too
    // early counts as missing. After a miss the position stays, and the remaining names are still
    // checked.
    for (const char* p :
         {"HTMLImages = ImageList1", "ItemHeight = 20", "SelectionColor = clRed",
          "SelectionFontColor = clHighlightText", "ParamColor = clGreen", "ParamHint = False",
          "ShadowColor = clGray", "ShadowOffset = 1", "Items.Data", "ParamListSorted = False"}) {
        const std::size_t next = text.find(p, at);
        EXPECT_NE(next, std::string::npos) << p << " missing or out of order in\n" << text;
        if (next != std::string::npos) at = next;
    }

    std::unique_ptr<TComponent> root = ReadComponent(text, registry);
    auto* c = dynamic_cast<TCorvela*>(root->FindComponent("Corvela1"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->HTMLImages(), dynamic_cast<TCustomImageList*>(root->FindComponent("ImageList1")));
    // Two null pointers would satisfy the comparison above, so this line makes sure that the
    // reference was really resolved to the new form's list.
    EXPECT_NE(c->HTMLImages(), nullptr);
    EXPECT_EQ(c->ItemHeight(), 20);
    EXPECT_EQ(c->SelectionColor(), clRed);
    ASSERT_EQ(c->Items().Count(), 11);
    EXPECT_EQ(c->GetParam(c->Items().Item(4), "mm"), "IBM");
    // Writing the form that was read must give the identical text, which also covers the
    // properties that are not checked one by one.
    EXPECT_EQ(WriteComponent(*root, registry), text);

    // The stored form so far had both values False. Set to True, ShowSelection must now appear in
    // the text, and both must survive another round of reading and writing.
    c->SetShowSelection(true);
    c->SetParamHint(true);
    const std::string shown = WriteComponent(*root, registry);
    EXPECT_NE(shown.find("    ShowSelection = True\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("    ParamHint = True\n"), std::string::npos) << shown;
    std::unique_ptr<TComponent> again = ReadComponent(shown, registry);
    EXPECT_EQ(WriteComponent(*again, registry), shown);
}

} // namespace
} // namespace corvela
