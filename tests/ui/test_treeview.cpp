// The tree view widget: row geometry, hit tests, the handlers a control overrides, and a
// form holding a tree read from and written to its stored description.
#include "platform/forms/application.h"
#include "platform/forms/streaming.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/qtcanvas.h"
#include "platform/treeview/treeview.h"
#include "unit/demo_tree.h"

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvela {
namespace {

// A view that answers the text request with the caption stripped of its tags and records
// what the layer hands to each handler.
class TProbeView : public TCustomTreeView {
  public:
    using TCustomTreeView::TCustomTreeView;

    // Drives a real tree view on screen through node calls, mouse clicks and key presses, and
    // compares what it reports and paints with the expected geometry, events and text. The probe
    // view overrides the handlers meant for a control and records each call, while its public
    // fields let a test choose some of the answers. The fixture shows the demo tree with its roots
    // expanded and rows 16 pixels high, so while nothing is collapsed node i sits at y = 16 * i.
    // Recorded paints pile up, so a test that counts them first lets pending events run and then
    // calls Forget. The last tests use no fixture: one builds a very deep chain, the others read a
    // form from text and write it back.
    struct Post {
        int node;
        TRect row;
        unsigned state;
    };
    // With this answer the view calls the handlers for each item; CDRF_DODEFAULT keeps them from
    // being called.
    unsigned prepaintAnswer = CDRF_NOTIFYITEMDRAW;
    int itemPrepaints = 0;
    std::vector<Post> posts;
    // Called from the post-paint handler, so what it draws lies on top of the finished row.
    std::function<void(TCanvas&, const TRect&)> paintOver;
    // The label of the node selected at the moment the button-down handler runs, or "none". This
    // shows whether the selection came before the handler.
    std::vector<std::string> downs;
    int hscrolls = 0;
    int sizes = 0;
    bool designAnswer = false;
    // Counts how often the view asks for a label, which is how the tests tell a kept label from
    // one asked for again.
    int textRequests = 0;

  protected:
    std::string GetNodeText(TTreeNode* node) override {
        ++textRequests;
        std::string out;
        bool inTag = false;
        for (char c : node->Text()) {
            // The flag is set before the character is copied and cleared after it, so both
            // brackets are dropped along with what is between them: "<B>new</B>" gives "new".
            if (c == '<') inTag = true;
            if (!inTag) out += c;
            if (c == '>') inTag = false;
        }
        return out;
    }
    unsigned CustomDrawPrePaint() override { return prepaintAnswer; }
    unsigned CustomDrawItemPrePaint(TTreeNode*, unsigned, TColor& text, TColor& back) override {
        ++itemPrepaints;
        // White on white hides the label, so the painting tests see only the background and what
        // paintOver adds.
        text = back = clWhite;
        return CDRF_NOTIFYPOSTPAINT;
    }
    void CustomDrawItemPostPaint(TCanvas& canvas, TTreeNode* node, const TRect& row,
                                 unsigned state) override {
        posts.push_back({node->AbsoluteIndex(), row, state});
        if (paintOver) paintOver(canvas, row);
    }
    void DoLButtonDown(int, int) override { downs.push_back(Selected() ? NodeLabel(Selected()) : "none"); }
    void DoHScroll() override { ++hscrolls; }
    void DoSize() override { ++sizes; }
    bool DesignHitTest(int, int) override { return designAnswer; }
};

// The demo tree has 11 nodes, and roots 0, 5 and 7 have children. At 16 pixels a row they take 176
// of the 220 pixels in height, so all rows show and some empty space is left below them.
class TreeViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        view.resize(260, 220);
        testing::AddDemoNodes(view.Items());
        // Only the roots are expanded, one level each, which is enough to show the whole demo
        // tree.
        for (TTreeNode* n = view.Items().GetFirstNode(); n; n = n->GetNextSibling())
            n->Expand(false);
        view.SetItemHeight(16);
        view.show();
        // Painting and mouse tests need a window that is really on screen; the events run
        // afterwards finish the first layout and paint before the records are dropped.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        QApplication::processEvents();
        Forget();
    }
    // Drops what earlier paints and clicks recorded.
    void Forget() {
        // The counters textRequests, hscrolls and sizes are left alone, so a test that uses them
        // resets them itself or compares with an earlier value.
        view.posts.clear();
        view.itemPrepaints = 0;
        view.downs.clear();
    }
    TTreeNode* Node(int i) { return view.Items().Item(i); }
    int ViewportWidth() { return view.viewport()->width(); }
    // Measures apart from the view, with the font the view has at the moment of the call. The
    // label rectangle is expected to be 2 pixels wider than this.
    int LabelWidth(const std::string& label) {
        QtCanvas c;
        c.Font.Assign(view.Font());
        return c.TextWidth(label);
    }
    // Presses the left button at a client point of the view.
    void ClickAt(int x, int y) { QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(x, y)); }

    TProbeView view;
};

TEST_F(TreeViewTest, ItemHeightKeepsRowsEven) {
    struct Case {
        int written, used;
    };
    const int fontDefault = view.DefaultItemHeight();
    // An odd height goes down to the next even one, 17 to 16 and 15 to 14, and 0 brings back the
    // default height of the font.
    for (const Case c : {Case{17, 16}, Case{15, 14}, Case{24, 24}, Case{16, 16}, Case{0, fontDefault}}) {
        view.SetItemHeight(c.written);
        EXPECT_EQ(view.ItemHeight(), c.used) << "written " << c.written;
        const TRect row = Node(3)->DisplayRect(false);
        // Three rows lie above node 3, so its top shows that the new height applies to the other
        // rows as well.
        EXPECT_EQ(row.Top, 3 * c.used) << "written " << c.written;
        EXPECT_EQ(row.Height(), c.used) << "written " << c.written;
    }
    EXPECT_EQ(fontDefault % 2, 0);
}

TEST_F(TreeViewTest, GetNodeAtFindsTheRowContainingThePoint) {
    struct Case {
        int x, y;
        std::optional<int> node;
    };
    // Both edges are tested: w - 1 is the last column inside and w the first outside. Likewise y =
    // 175 is the last line of row 10, as 11 rows of 16 end at 176.
    const int w = ViewportWidth();
    const Case cases[] = {
        {2, 0, 0},    {w - 1, 15, 0}, {2, 16, 1},  {150, 5 * 16 + 3, 5},
        {2, 175, 10}, {2, 176, {}},   {-1, 5, {}}, {w, 5, {}},
    };
    for (const Case& c : cases) {
        TTreeNode* n = view.GetNodeAt(c.x, c.y);
        if (c.node)
            EXPECT_EQ(n, Node(*c.node)) << c.x << "," << c.y;
        else
            EXPECT_EQ(n, nullptr) << c.x << "," << c.y;
    }
    // With the children of node 0 hidden, the next root, node 5, moves up to the second row.
    Node(0)->Collapse(false);
    EXPECT_EQ(view.GetNodeAt(2, 16), Node(5));
}

TEST_F(TreeViewTest, LabelsAreTheAnsweredTextPlacedOneIndentPastTheirLevel) {
    const TRect root = Node(0)->DisplayRect(true);
    // The default indent is 19. Lines at the root take one indent, so a root's label starts at 19
    // + 2 = 21 and that of a child at 2 * 19 + 2 = 40.
    EXPECT_EQ(root.Left, 19 + 2);
    EXPECT_EQ(root.Width(), LabelWidth("Computer supplies") + 2);
    EXPECT_EQ(Node(2)->DisplayRect(true).Left, 2 * 19 + 2);
    EXPECT_EQ(Node(2)->DisplayRect(false), (TRect{0, 32, ViewportWidth(), 48}));

    view.SetIndent(25);
    EXPECT_EQ(Node(2)->DisplayRect(true).Left, 2 * 25 + 2);
    // Without lines at the root the labels move one indent to the left: the child goes from 52 to
    // 27.
    view.SetShowRoot(false);
    EXPECT_EQ(Node(2)->DisplayRect(true).Left, 25 + 2);
}

TEST_F(TreeViewTest, TypeAheadSearchesTheAnsweredLabels) {
    // The captions start with "<B>"; only the answered labels start with "Sof".
    view.setFocus();
    // The three keys form one search text; taken one by one they would search for three different
    // letters.
    QTest::keyClicks(&view, "Sof");
    ASSERT_NE(view.Selected(), nullptr);
    EXPECT_EQ(view.Selected(), Node(5));
}

TEST_F(TreeViewTest, ALabelIsAskedForOncePerCaptionAndMeasuredAgainForANewFont) {
    // The labels were asked for when the fixture first painted the view, so from here on the count
    // should stay at zero.
    view.textRequests = 0;
    view.viewport()->repaint();
    for (int i = 0; i < view.Items().Count(); ++i)
        Node(i)->DisplayRect(true);
    view.GetHitTestInfoAt(30, 20);
    EXPECT_EQ(view.textRequests, 0) << "repaints and hit tests reuse the labels";

    Node(2)->SetText("<B>A much longer caption</B>");
    // Lets work put off by the new caption run first, so that the count below covers it together
    // with the repaint.
    QApplication::processEvents();
    view.viewport()->repaint();
    // One changed caption costs one request; the labels of the other ten nodes are kept.
    EXPECT_EQ(view.textRequests, 1);
    EXPECT_EQ(Node(2)->DisplayRect(true).Width(), LabelWidth("A much longer caption") + 2);

    TFont big;
    big.Assign(view.Font());
    big.SetSize(14);
    view.SetFont(big);
    // The expected width is measured with the new font too, since LabelWidth reads it from the
    // view. A width kept from the old font would fail here.
    EXPECT_EQ(Node(2)->DisplayRect(true).Width(), LabelWidth("A much longer caption") + 2);
}

TEST_F(TreeViewTest, ExpandingRootByRootMeasuresEachLabelOnceAndTheColumnStillFitsTheWidest) {
    constexpr int kRoots = 300;
    view.Items().Clear();
    // The bracket puts off the view's work until all 1,200 nodes are there.
    view.Items().BeginUpdate();
    for (int i = 0; i < kRoots; ++i) {
        TTreeNode* root = view.Items().AddChild(nullptr, "root " + std::to_string(i));
        for (int c = 0; c < 3; ++c)
            view.Items().AddChild(root, "child " + std::to_string(c));
    }
    // The widest label sits in a collapsed root, so it counts towards the column's width only once
    // that root is expanded.
    view.Items().GetFirstNode()->GetFirstChild()->SetText(std::string(80, 'W'));
    view.Items().EndUpdate();
    QApplication::processEvents();
    // Reset after the pending layout has run, so that only requests caused by the expanding are
    // counted.
    view.textRequests = 0;

    // Outside an update bracket, as a program does it; measuring the column on every
    // change asked for up to a thousand labels per root.
    for (TTreeNode* n = view.Items().GetFirstNode(); n; n = n->GetNextSibling())
        n->Expand(false);
    QApplication::processEvents();
    // 300 roots with 3 children each allow 900 requests, one for each label that comes into view.
    EXPECT_LE(view.textRequests, 3 * kRoots);

    // The 80 wide letters do not fit the view, so a scroll range shows that the column did grow to
    // the widest label.
    EXPECT_GT(view.horizontalScrollBar()->maximum(), 0);
    view.SetHScrollPos(40);
    EXPECT_EQ(view.GetHScrollPos(), 40);
}

// Labels are kept within their budget: scrolling through more label text than it holds
// keeps the latest ones (a row painted again asks nothing), and a caption set anew is asked
// for again.
TEST_F(TreeViewTest, LabelsAreKeptWithinTheirBudget) {
    constexpr int kNodes = 3000;
    const std::string words(2000, 'w'); // 6 MB of labels in all
    view.Items().Clear();
    view.Items().BeginUpdate();
    for (int i = 0; i < kNodes; ++i)
        view.Items().Add(nullptr, std::to_string(i) + words);
    view.Items().EndUpdate();
    QScrollBar* bar = view.verticalScrollBar();
    // Goes down a page at a time and paints each one, so that new labels are asked for at each
    // stop and the budget is checked while old ones make room.
    for (int v = 0; v <= bar->maximum(); v += bar->pageStep()) {
        bar->setValue(v);
        (void)view.viewport()->grab();
        EXPECT_LE(view.LabelBytes(), TCustomTreeView::kLabelBudget);
    }
    // Rules out a view that keeps to its budget by holding next to nothing.
    EXPECT_GT(view.LabelBytes(), TCustomTreeView::kLabelBudget / 2);
    // The page painted last is painted again: its labels must be among those kept.
    view.textRequests = 0;
    (void)view.viewport()->grab();
    EXPECT_EQ(view.textRequests, 0);
    TTreeNode* last = view.Items().Item(kNodes - 1);
    last->SetText("<B>new</B>");
    EXPECT_EQ(view.NodeLabel(last), "new");
}

TEST_F(TreeViewTest, HorizontalScrollMovesLabelsAndCallsTheHandler) {
    Node(2)->SetText(std::string(60, 'W'));
    // Narrows the view so that the 60 wide letters need a scroll range of at least the 30 pixels
    // used below.
    view.resize(120, 220);
    QApplication::processEvents();
    const TRect before = Node(2)->DisplayRect(true);
    EXPECT_EQ(before.Width(), LabelWidth(std::string(60, 'W')) + 2);
    const int sizesBefore = view.sizes;
    view.SetHScrollPos(30);
    EXPECT_EQ(view.GetHScrollPos(), 30);
    EXPECT_EQ(view.hscrolls, 1);
    // Rectangles are in viewport coordinates, so scrolling right by 30 moves the label left by 30
    // and leaves its width alone.
    EXPECT_EQ(Node(2)->DisplayRect(true).Left, before.Left - 30);
    // Setting the position it already has is no scroll, so the handler is not called a second
    // time.
    view.SetHScrollPos(30);
    EXPECT_EQ(view.hscrolls, 1);
    view.resize(130, 220);
    EXPECT_GT(view.sizes, sizesBefore);
}

TEST_F(TreeViewTest, EveryRowIsHandedToThePostPaintHandlerAfterItIsDrawn) {
    // Without focus the selection would not show if it were hidden, and row 3 is expected to carry
    // the selected state.
    view.SetHideSelection(false);
    Node(3)->SetSelected(true);
    view.clearFocus();
    // A red strip over the last 10 pixels of each row marks what the handler painted.
    view.paintOver = [](TCanvas& c, const TRect& row) {
        c.Brush.SetColor(clRed);
        c.Pen.Color = clRed;
        c.Rectangle(row.Right - 10, row.Top, row.Right, row.Bottom);
    };
    QApplication::processEvents();
    // Selecting and losing focus may have painted already; the next grab alone must account for
    // the 11 records.
    Forget();
    const QImage shot = view.viewport()->grab().toImage();

    ASSERT_EQ(view.posts.size(), 11u);
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(view.posts[static_cast<std::size_t>(i)].node, i);
        EXPECT_EQ(view.posts[static_cast<std::size_t>(i)].row,
                  (TRect{0, 16 * i, ViewportWidth(), 16 * i + 16}));
        // The focus was cleared above, so the selected row has CDIS_SELECTED without CDIS_FOCUS.
        EXPECT_EQ(view.posts[static_cast<std::size_t>(i)].state, i == 3 ? CDIS_SELECTED : 0u) << i;
    }
    // The point lies in the strip of the selected row. Red there shows that the handler came after
    // the row's own background.
    EXPECT_EQ(shot.pixelColor(ViewportWidth() - 5, 3 * 16 + 8), QColor(255, 0, 0));
    // y = 200 is below the last row, which ends at 176, so no handler painted there.
    EXPECT_EQ(shot.pixelColor(ViewportWidth() - 5, 200), QColor(255, 255, 255));
}

TEST_F(TreeViewTest, RowsAreNotHandedOverUnlessThePrePaintAsks) {
    view.prepaintAnswer = CDRF_DODEFAULT;
    (void)view.viewport()->grab();
    // The item handlers are what CDRF_NOTIFYITEMDRAW asks for, so without it neither the one
    // before nor the one after an item runs.
    EXPECT_EQ(view.itemPrepaints, 0);
    EXPECT_TRUE(view.posts.empty());
}

TEST_F(TreeViewTest, SelectedAndFocusedRowsCarryBothStates) {
    view.activateWindow();
    view.setFocus();
    // Some platforms, such as those without a window manager, give a window no focus; the state
    // cannot be tested there.
    if (!QTest::qWaitForWindowActive(&view) || !view.hasFocus())
        GTEST_SKIP() << "no keyboard focus on this platform";
    Node(1)->SetSelected(true);
    QApplication::processEvents();
    Forget();
    (void)view.viewport()->grab();
    // Stops the test before posts[1] is read from a list that is too short.
    ASSERT_GT(view.posts.size(), 1u);
    EXPECT_EQ(view.posts[1].state, CDIS_SELECTED | CDIS_FOCUS);
}

TEST_F(TreeViewTest, TheBaseSelectsOnTheLabelBeforeTheButtonDownHandler) {
    const TRect software = Node(5)->DisplayRect(true);
    // 3 pixels into the label and 8 down, half of the 16-pixel row.
    ClickAt(software.Left + 3, software.Top + 8);
    EXPECT_EQ(view.Selected(), Node(5));
    ASSERT_EQ(view.downs.size(), 1u);
    // The handler found "Software" selected already, so the selection was made before it ran.
    EXPECT_EQ(view.downs[0], "Software");

    // Right of the label: the handler runs, the selection stays.
    ClickAt(ViewportWidth() - 3, Node(8)->DisplayRect(false).Top + 8);
    EXPECT_EQ(view.Selected(), Node(5));
    EXPECT_EQ(view.downs.size(), 2u);

    // On the button of the first root: it collapses.
    EXPECT_EQ(view.GetHitTestInfoAt(19 / 2, 8), htOnButton);
    ClickAt(19 / 2, 8);
    EXPECT_FALSE(Node(0)->Expanded());
    EXPECT_EQ(view.GetNodeAt(2, 16), Node(5));
}

TEST_F(TreeViewTest, WhileDesigningTheDesignHitTestDecidesWhoGetsTheMouse) {
    view.SetDesigning(true);
    const TRect label = Node(7)->DisplayRect(true);
    ClickAt(label.Left + 3, label.Top + 8);
    // While designing, a point that DesignHitTest does not claim belongs to the designer, so the
    // click neither selects nor reaches the handler.
    EXPECT_NE(view.Selected(), Node(7));
    EXPECT_TRUE(view.downs.empty());

    view.designAnswer = true;
    ClickAt(label.Left + 3, label.Top + 8);
    EXPECT_EQ(view.Selected(), Node(7));
    EXPECT_EQ(view.downs.size(), 1u);
}

TEST_F(TreeViewTest, AnImageListThatGoesAwayIsDropped) {
    auto* list = new TImageList(16, 16);
    view.SetImages(list);
    const int labelLeft = Node(0)->DisplayRect(true).Left;
    // One indent of 19, the 16-pixel image, 1 pixel between them and the usual 2: the label starts
    // at 38.
    EXPECT_EQ(labelLeft, 19 + 16 + 1 + 2);
    // The test deletes the list while the view still uses it; the view has to notice and let go of
    // its pointer.
    delete list;
    EXPECT_EQ(view.Images(), nullptr);
    EXPECT_EQ(Node(0)->DisplayRect(true).Left, 19 + 2);
    (void)view.viewport()->grab(); // paints without the list
}

TEST_F(TreeViewTest, HugeIndentAndItemHeightAreClampedAndPaintOnlyWhatShows) {
    // Two levels of this indent would come to 2,200,000,000, more than an int holds, and the item
    // height is the largest int there is. Positions are computed from the clamped values.
    view.SetIndent(1100000000);
    view.SetItemHeight(2147483647);
    QApplication::processEvents(); // the column takes its new width
    EXPECT_EQ(view.Indent(), TCustomTreeView::kMaxIndent);
    EXPECT_EQ(view.ItemHeight(), TCustomTreeView::kMaxItemHeight);
    // Scrolled to the first child of the first root, with the root's line column 10 pixels
    // into the viewport: the line runs through the child's row, a dot every other pixel.
    view.verticalScrollBar()->setValue(1);
    // The root's line runs down the middle of its column, at half an indent. Scrolling to 10
    // pixels less than that puts it at x = 10.
    view.SetHScrollPos(TCustomTreeView::kMaxIndent / 2 - 10);
    ASSERT_EQ(view.GetHScrollPos(), TCustomTreeView::kMaxIndent / 2 - 10);
    const QImage shot = view.viewport()->grab().toImage();
    int grey = 0;
    // 20 pixels are looked at and every other one is a dot, which makes 10. Each comparison adds 1
    // when it is true.
    for (int y = 10; y < 30; ++y)
        grey += shot.pixelColor(10, y) == QColor(128, 128, 128);
    EXPECT_EQ(grey, 10);
}


// A host handler that throws while the view handles a key or a click: the error is reported,
// nothing unwinds through the event loop, and the view goes on working.
TEST_F(TreeViewTest, AHostHandlerThatThrowsIsReportedAndTheViewGoesOn) {
    std::vector<std::string> errors;
    // The handler refers to the local list, so it is reset at the end of the test, before that
    // list goes.
    SetErrorHandler([&](const std::string& m) { errors.push_back(m); });
    view.OnChange = [](TComponent*, TTreeNode*) { throw std::runtime_error("host failed"); };
    view.setFocus();
    view.SetSelected(Node(0));
    // Selecting from code also changes the selection; whatever that reported is dropped, so that
    // only the key and the click count.
    errors.clear();

    QTest::keyClick(&view, Qt::Key_Down);
    // The selection has moved although the handler threw: it is told after the change and cannot
    // undo it.
    EXPECT_EQ(view.Selected(), Node(1));
    const TRect label = Node(3)->DisplayRect(true);
    ClickAt(label.Left + 3, (label.Top + label.Bottom) / 2);
    EXPECT_EQ(view.Selected(), Node(3));
    // One report for the key and one for the click.
    EXPECT_EQ(errors, (std::vector<std::string>{"host failed", "host failed"}));

    view.OnChange = nullptr;
    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_EQ(view.Selected(), Node(4));
    EXPECT_EQ(errors.size(), 2u);
    SetErrorHandler(nullptr);
}

TEST_F(TreeViewTest, ChangingAndExpandingCanBeRefused) {
    std::vector<std::string> told;
    bool allow = false;
    // Makes a handler that records its name and the node and then answers with the current value
    // of allow. The name is captured by value because the parameter is gone once ask returns; told
    // and allow are shared with the test.
    auto ask = [&](const char* what) {
        return [&, what](TComponent*, TTreeNode* n, bool& a) {
            told.push_back(std::string(what) + " " + std::to_string(n->AbsoluteIndex()));
            a = allow;
        };
    };
    // The same for the events that come after a change and have no answer to give.
    auto tell = [&](const char* what) {
        return [&, what](TComponent*, TTreeNode* n) {
            told.push_back(what + std::to_string(n->AbsoluteIndex()));
        };
    };
    view.OnChanging = ask("changing");
    view.OnExpanding = ask("expanding");
    view.OnCollapsing = ask("collapsing");
    view.OnChange = tell("change ");
    view.OnExpanded = tell("expanded ");
    view.OnCollapsed = tell("collapsed ");

    // The selection before anything is asked, to show that refusals leave it as it was.
    TTreeNode* const before = view.Selected();
    view.SetSelected(Node(2));
    ClickAt(Node(3)->DisplayRect(true).Left + 2, Node(3)->DisplayRect(true).Top + 2);
    Node(0)->Collapse(false);
    EXPECT_EQ(view.Selected(), before);
    EXPECT_TRUE(Node(0)->Expanded());
    // Both ways of selecting, from code and by mouse, ask first. After a refusal nothing is told
    // of a change.
    EXPECT_EQ(told, (std::vector<std::string>{"changing 2", "changing 3", "collapsing 0"}));

    told.clear();
    allow = true;
    view.SetSelected(Node(2));
    Node(0)->Collapse(false);
    Node(0)->Expand(false);
    EXPECT_EQ(view.Selected(), Node(2));
    // Each question comes right before the news of its change. The root is expanded without asking
    // for its leaves.
    EXPECT_EQ(told, (std::vector<std::string>{"changing 2", "change 2", "collapsing 0", "collapsed 0",
                                              "expanding 0", "expanded 0"}));
}

// Many nodes expanded or collapsed at once are laid out once, yet each is asked and told of
// as when it changes alone: once per node, in order, a refusal keeping that node as it was.
// Roots 0, 5 and 7 have children; every root starts expanded.
TEST_F(TreeViewTest, ExpandingManyAtOnceAsksAndTellsOfEachNode) {
    using Strings = std::vector<std::string>;
    // The index of the node to refuse; -1 matches none, so everything is allowed.
    int refused = -1;
    Strings told;
    // One handler serves both events. It is asked before the change, so a node that is still
    // expanded is about to collapse.
    view.OnExpanding = view.OnCollapsing = [&](TComponent*, TTreeNode* n, bool& allow) {
        allow = n->AbsoluteIndex() != refused;
        told.push_back((n->Expanded() ? "collapsing " : "expanding ") + std::to_string(n->AbsoluteIndex()));
    };
    view.OnExpanded = [&](TComponent*, TTreeNode* n) { told.push_back("expanded " + std::to_string(n->AbsoluteIndex())); };
    view.OnCollapsed = [&](TComponent*, TTreeNode* n) {
        told.push_back("collapsed " + std::to_string(n->AbsoluteIndex()));
    };
    int viewSignals = 0;
    // Counts the signals of QTreeView itself, which must keep step with the events told to the
    // host.
    QObject::connect(&view, &QTreeView::expanded, [&] { ++viewSignals; });
    QObject::connect(&view, &QTreeView::collapsed, [&] { ++viewSignals; });
    // Runs f on each root, inside one update bracket if asked to, so that the same changes can be
    // tested with and without it.
    auto eachRoot = [this](bool bracket, const std::function<void(TTreeNode*)>& f) {
        if (bracket) view.Items().BeginUpdate();
        for (TTreeNode* n = view.Items().GetFirstNode(); n; n = n->GetNextSibling())
            f(n);
        if (bracket) view.Items().EndUpdate();
    };
    // What expandAll is expected to tell: two entries for each of the 11 nodes, in order.
    auto everyNode = [this] {
        Strings out;
        for (int i = 0; i < view.Items().Count(); ++i)
            out.insert(out.end(), {"expanding " + std::to_string(i), "expanded " + std::to_string(i)});
        return out;
    };
    struct Case {
        const char* name;
        int refuse;
        std::function<void()> change;
        Strings told;
        std::vector<int> expanded;
    };
    // The cases run in order, and each starts from what the one before left expanded. The first
    // leaves only 5; the second then skips 5, opens 0 and is refused for 7, which leaves 0 and 5.
    // A node already in the wanted state is not asked, so it is missing from the list.
    const Case cases[] = {
        {"Collapse(true) on each root", 5, [&] { eachRoot(false, [](TTreeNode* n) { n->Collapse(true); }); },
         {"collapsing 0", "collapsed 0", "collapsing 5", "collapsing 7", "collapsed 7"}, {5}},
        {"Expand(false) on each root in an update bracket", 7,
         [&] { eachRoot(true, [](TTreeNode* n) { n->Expand(false); }); },
         {"expanding 0", "expanded 0", "expanding 7"}, {0, 5}},
        {"Collapse(false) on each root in an update bracket", 0,
         [&] { eachRoot(true, [](TTreeNode* n) { n->Collapse(false); }); },
         {"collapsing 0", "collapsing 5", "collapsed 5"}, {0}},
        {"Expand(true) on each root", -1, [&] { eachRoot(false, [](TTreeNode* n) { n->Expand(true); }); },
         {"expanding 5", "expanded 5", "expanding 7", "expanded 7"}, {0, 5, 7}},
        {"Collapse(true) on each root in an update bracket", -1,
         [&] { eachRoot(true, [](TTreeNode* n) { n->Collapse(true); }); },
         {"collapsing 0", "collapsed 0", "collapsing 5", "collapsed 5", "collapsing 7", "collapsed 7"}, {}},
        // Qt's own expandAll tells of every row, leaves too, as it always did.
        {"QTreeView::expandAll", -1, [&] { view.expandAll(); }, everyNode(), {0, 5, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        refused = c.refuse;
        told.clear();
        viewSignals = 0;
        c.change();
        EXPECT_EQ(told, c.told);
        // Only completed changes give a signal. The test for a prefix tells "expanded 0" from
        // "expanding 0", and a refused node adds nothing to the count.
        EXPECT_EQ(viewSignals, static_cast<int>(std::count_if(told.begin(), told.end(), [](const std::string& t) {
                      return t.rfind("expanded", 0) == 0 || t.rfind("collapsed", 0) == 0;
                  })));
        std::vector<int> expanded;
        int visible = 0;
        for (int i = 0; i < view.Items().Count(); ++i) {
            if (Node(i)->Expanded()) expanded.push_back(i);
            visible += Node(i)->IsVisible();
        }
        EXPECT_EQ(expanded, c.expanded);
        // The view's rows are the visible nodes, each where its node says.
        int rows = 0;
        // Walks the rows as the view lays them out. Row n must start at n * 16, so a row left over
        // or missing after a layout done once for many nodes shows up here.
        for (QModelIndex i = view.model()->index(0, 0); i.isValid(); i = view.indexBelow(i), ++rows)
            EXPECT_EQ(view.visualRect(i).top(), rows * 16);
        EXPECT_EQ(rows, visible);
    }
}

TEST_F(TreeViewTest, DeletionIsToldForEveryNodeBeforeItGoes) {
    std::vector<std::string> gone;
    view.OnDeletion = [&](TComponent*, TTreeNode* n) { gone.push_back(view.NodeLabel(n)); };
    const int count = view.Items().Count();
    // Counted before the deletion, since Node(0) is a different node afterwards. The 1 is for the
    // root itself.
    const int firstSubtree = Node(0)->Count() + 1;
    Node(0)->Delete();
    EXPECT_EQ(static_cast<int>(gone.size()), firstSubtree);
    // The parent is told of first, and its label can still be read in the handler.
    EXPECT_EQ(gone.front(), "Computer supplies");
    view.Items().Clear();
    // Clear tells of the remaining nodes, and those deleted before are not told of twice.
    EXPECT_EQ(static_cast<int>(gone.size()), count);
}

TEST_F(TreeViewTest, OnCompareDecidesTheSortOrder) {
    view.OnCompare = [](TComponent*, TTreeNode* a, TTreeNode* b, int, int& order) {
        // Comparing b with a instead of a with b reverses the order, so a sort that ignored the
        // handler would fail.
        order = b->Text().compare(a->Text()); // backwards
    };
    view.SetSortType(TSortType::stText);
    // Checks neighbouring roots only; strictly falling texts from pair to pair mean that the whole
    // row of roots is sorted.
    for (TTreeNode* n = view.Items().GetFirstNode(); n && n->GetNextSibling(); n = n->GetNextSibling())
        EXPECT_GT(n->Text(), n->GetNextSibling()->Text());
}

// A chain of 100,000 nodes: nothing on the way may recurse per level. The ctest time limit
// guards against a walk that is quadratic in the depth.
TEST(TreeViewDepth, AHundredThousandLevelsExpandPaintCollapseAndGo) {
    constexpr int kDepth = 100000;
    constexpr int kShown = TTreeNode::kMaxExpandLevel; // the deepest level that can show
    TCustomTreeView view;
    view.resize(200, 150);
    TTreeNode* deepest = nullptr;
    // Each node becomes the parent of the next, and the first, added to nullptr, is the root.
    // Index and level are therefore the same number, which the calls to Item below rely on.
    for (int i = 0; i < kDepth; ++i)
        deepest = view.Items().AddChild(deepest, "d");
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    TTreeNode* top = view.Items().GetFirstNode();
    TTreeNode* lastShown = view.Items().Item(kShown);

    // Two ways to open the chain, each starting from a collapsed tree: expanding everything below
    // the root, and selecting a node so deep that its parents would have to open.
    for (bool recurse : {true, false}) {
        SCOPED_TRACE(recurse ? "Expand(true)" : "selecting the deepest node");
        if (recurse)
            top->Expand(true);
        else
            view.SetSelected(deepest);
        EXPECT_TRUE(lastShown->IsVisible());
        // The node at the limit shows but does not open, although it has a child; that is why the
        // deepest node stays hidden.
        EXPECT_FALSE(lastShown->Expanded());
        EXPECT_FALSE(deepest->IsVisible());
        view.SetSelected(lastShown);
        view.scrollTo(view.currentIndex());
        (void)view.viewport()->grab();
        EXPECT_GT(lastShown->DisplayRect(false).Height(), 0);

        top->Collapse(true);
        // Node kShown - 1 is the deepest one that was expanded, so finding it closed shows that
        // collapsing reached the whole open part and not just the root.
        EXPECT_FALSE(view.Items().Item(kShown - 1)->Expanded());
        EXPECT_FALSE(lastShown->IsVisible());
        (void)view.viewport()->grab();
    }

    top->Expand(true);
    view.Items().Item(kDepth / 2)->Delete();
    // Node 50,000 goes with everything below it, which leaves the nodes 0 to 49,999.
    EXPECT_EQ(view.Items().Count(), kDepth / 2);
    (void)view.viewport()->grab();
    view.Items().Clear();
    EXPECT_EQ(view.Items().Count(), 0);
}

// ---- A form holding a tree, through its stored description ------------------------------

class TTreeForm : public QWidget, public TComponent {
  public:
    // The owner goes to TComponent alone; as a widget the form has no parent and is a window of
    // its own.
    explicit TTreeForm(TComponent* owner) : QWidget(nullptr), TComponent(owner) {}
};

// Lists the classes a description may name and the properties that are read and written for each.
// The class names here are the ones that appear in the text.
TClassRegistry TreeFormRegistry() {
    TClassRegistry r;
    r.Register<TTreeForm>("TTreeForm", {WidgetProperty("Width"), WidgetProperty("Height")});
    r.Register<TCustomTreeView>(
        "TCustomTreeView", TCustomTreeView::PublishedProperties(
                               {"Left", "Top", "Width", "Height", "Align", "Color", "Font", "HideSelection",
                                "Indent", "Items", "ShowRoot", "SortType", "TabOrder"}));
    return r;
}

TEST(TreeViewForm, ATreeOnAFormReadsAndWritesTheSameText) {
    const TClassRegistry registry = TreeFormRegistry();
    std::string text;
    {
        // The form and its tree are gone at the end of this block, so the text alone carries their
        // state over to the reading below.
        TTreeForm form(nullptr);
        form.SetName("Form1");
        form.resize(365, 360);
        auto* tree = new TCustomTreeView(&form);
        tree->SetName("Tree1");
        tree->setGeometry(16, 8, 321, 217);
        TFont bold;
        bold.SetStyle(fsBold);
        tree->SetFont(bold);
        tree->SetHideSelection(false);
        tree->setProperty("corvelaTabOrder", 0);
        testing::AddDemoNodes(tree->Items());
        text = WriteComponent(form, registry);
    }
    EXPECT_NE(text.find("    Font.Style = [fsBold]\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Indent"), std::string::npos) << text; // 19 is the default

    std::unique_ptr<TComponent> root = ReadComponent(text, registry);
    auto* tree = dynamic_cast<TCustomTreeView*>(root->FindComponent("Tree1"));
    ASSERT_NE(tree, nullptr);
    // The tree must be a child widget of the form as well as a component found by name, or it
    // would not show on it.
    EXPECT_EQ(tree->parentWidget(), root->AsWidget());
    EXPECT_EQ(tree->geometry(), QRect(16, 8, 321, 217));
    EXPECT_EQ(tree->Items().Count(), 11);
    EXPECT_FALSE(tree->HideSelection());
    EXPECT_EQ(tree->Font().Style(), static_cast<TFontStyles>(fsBold));
    EXPECT_EQ(tree->Items().WriteData().size(), 800u);
    // Writing what was read gives the same text, so no stored property was lost or changed on the
    // way.
    EXPECT_EQ(WriteComponent(*root, registry), text);
}

// Geometry that comes after Align in the text (the writer puts it first, a hand-made or
// older text may not) must not leave an aligned view off its edge, or reading the written
// text again would move it.
TEST(TreeViewForm, AnAlignedTreeSitsOnItsEdgeWhereverItsGeometryIsInTheText) {
    struct Case {
        const char* align;
        QRect placed; // on a 300 x 200 form, with Left 1, Top 2, Width 50, Height 40 read after Align
    };
    // Left and Top count only for alNone. An aligned view keeps the size across its edge and
    // stretches along it: alBottom starts at 200 - 40 = 160, and alRight at 300 - 50 = 250.
    const Case cases[] = {
        {"alNone", QRect(1, 2, 50, 40)},      {"alTop", QRect(0, 0, 300, 40)},
        {"alBottom", QRect(0, 160, 300, 40)}, {"alLeft", QRect(0, 0, 50, 200)},
        {"alRight", QRect(250, 0, 50, 200)},  {"alClient", QRect(0, 0, 300, 200)},
    };
    const TClassRegistry registry = TreeFormRegistry();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.align);
        // Align is put before the geometry on purpose, so that the four values arrive when the
        // view is already aligned.
        const std::string text = std::string("object Form1: TTreeForm\n  Width = 300\n  Height = 200\n"
                                             "  object Tree1: TCustomTreeView\n    Align = ") +
                                 k.align +
                                 "\n    Left = 1\n    Top = 2\n    Width = 50\n    Height = 40\n  end\nend\n";
        std::unique_ptr<TComponent> first = ReadComponent(text, registry);
        EXPECT_EQ(dynamic_cast<QWidget*>(first->FindComponent("Tree1"))->geometry(), k.placed);
        // The written text has the writer's own order. Reading it must give the same place, and
        // writing once more the same text, so that a form does not drift from one save to the
        // next.
        const std::string written = WriteComponent(*first, registry);
        std::unique_ptr<TComponent> again = ReadComponent(written, registry);
        EXPECT_EQ(dynamic_cast<QWidget*>(again->FindComponent("Tree1"))->geometry(), k.placed);
        EXPECT_EQ(WriteComponent(*again, registry), written);
    }
}

} // namespace
} // namespace corvela
