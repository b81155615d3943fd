// What a screen reader walks: the tree's rows as its children, kept between questions yet
// always the rows the view shows, and each row's params, at a cost that grows with the
// rows and params read, not with their square.
#include "corvela/control/corvela.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace corvela {
namespace {

using Strings = std::vector<std::string>;

class AccessibleWalk : public ::testing::Test {
  public:
    void SetUp() override {
        ctl.resize(400, 300);
        // a (b, c), d (e)
        TTreeNode* a = ctl.Items().Add(nullptr, "a");
        ctl.Items().AddChild(a, "b");
        ctl.Items().AddChild(a, "c");
        TTreeNode* d = ctl.Items().Add(nullptr, "d");
        ctl.Items().AddChild(d, "e");
        ctl.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&ctl));
    }
    QAccessibleInterface* Tree() { return QAccessible::queryAccessibleInterface(&ctl); }
    TTreeNode* Find(const std::string& text) {
        for (TTreeNode* n = ctl.Items().GetFirstNode(); n; n = n->GetNext())
            if (n->Text() == text) return n;
        return nullptr;
    }
    // The tree's children by name, each checked to know its own place.
    Strings Rows() {
        Strings out;
        QAccessibleInterface* tree = Tree();
        for (int i = 0; i < tree->childCount(); ++i) {
            QAccessibleInterface* item = tree->child(i);
            EXPECT_EQ(tree->indexOfChild(item), i);
            out.push_back(item->text(QAccessible::Name).toStdString());
        }
        return out;
    }
    TCorvela ctl{nullptr};
};

TEST_F(AccessibleWalk, TheChildrenFollowEveryChangeOfTheShownRows) {
    struct Case {
        const char* name;
        std::function<void(AccessibleWalk&)> change;
        Strings rows;
    };
    const Case cases[] = {
        {"expand a", [](AccessibleWalk& t) { t.Find("a")->SetExpanded(true); }, {"a", "b", "c", "d"}},
        {"expand d", [](AccessibleWalk& t) { t.Find("d")->SetExpanded(true); }, {"a", "b", "c", "d", "e"}},
        {"collapse a", [](AccessibleWalk& t) { t.Find("a")->SetExpanded(false); }, {"a", "d", "e"}},
        {"add under d", [](AccessibleWalk& t) { t.ctl.Items().AddChild(t.Find("d"), "f"); }, {"a", "d", "e", "f"}},
        {"delete e", [](AccessibleWalk& t) { t.Find("e")->Delete(); }, {"a", "d", "f"}},
        {"sort", [](AccessibleWalk& t) {
             t.Find("a")->SetText("z");
             t.ctl.Items().AlphaSort();
         }, {"d", "f", "z"}},
        {"expand z and below", [](AccessibleWalk& t) { t.Find("z")->Expand(true); }, {"d", "f", "z", "b", "c"}},
        {"collapse d and below", [](AccessibleWalk& t) { t.Find("d")->Collapse(true); }, {"d", "z", "b", "c"}},
        {"Qt's expandAll", [](AccessibleWalk& t) { t.ctl.expandAll(); }, {"d", "f", "z", "b", "c"}},
        {"Qt's collapseAll", [](AccessibleWalk& t) { t.ctl.collapseAll(); }, {"d", "z"}},
        {"each root expanded in an update bracket", [](AccessibleWalk& t) {
             t.ctl.Items().BeginUpdate();
             for (TTreeNode* n = t.ctl.Items().GetFirstNode(); n; n = n->GetNextSibling()) n->Expand(false);
             t.ctl.Items().EndUpdate();
         }, {"d", "f", "z", "b", "c"}},
        {"clear", [](AccessibleWalk& t) { t.ctl.Items().Clear(); }, {}},
    };
    EXPECT_EQ(Rows(), (Strings{"a", "d"}));
    for (const Case& c : cases) {
        c.change(*this);
        EXPECT_EQ(Rows(), c.rows) << c.name;
    }
}

// A tree of rows captions with a param each, as many as asked.
void FillRows(TCorvela& ctl, int rows) {
    ctl.resize(300, 200);
    ctl.Items().BeginUpdate();
    for (int i = 0; i < rows; ++i)
        ctl.Items().Add(nullptr, "row <A href=\"p\">" + std::to_string(i) + "</A>");
    ctl.Items().EndUpdate();
}

// Walking all rows is linear when a question about one row costs the same in a big tree as
// in a small one: reading a row's name and place, in walking order, over a tree 32 times
// larger (once every question rebuilt the rows, it cost 32 times as much). Both trees are
// asked in turn and the quickest round of each counts, so a busy machine slows both alike.
TEST(AccessibleWalkCost, AQuestionAboutARowCostsTheSameInABigTree) {
    TCorvela small(nullptr), large(nullptr);
    FillRows(small, 500);
    FillRows(large, 16000);
    QAccessibleInterface* trees[] = {QAccessible::queryAccessibleInterface(&small),
                                     QAccessible::queryAccessibleInterface(&large)};
    for (QAccessibleInterface* tree : trees) // every row's interface made once
        for (int i = 0; i < tree->childCount(); ++i)
            (void)tree->child(i);
    constexpr int kQuestions = 400;
    double best[2] = {1e9, 1e9};
    for (int round = 0; round < 7; ++round)
        for (int t = 0; t < 2; ++t) {
            QAccessibleInterface* tree = trees[t];
            const int n = tree->childCount(), from = (round * 997) % (n - kQuestions);
            QElapsedTimer timer;
            timer.start();
            for (int i = from; i < from + kQuestions; ++i) {
                QAccessibleInterface* item = tree->child(i);
                (void)item->text(QAccessible::Name);
                (void)tree->indexOfChild(item);
            }
            best[t] = std::min(best[t], timer.nsecsElapsed() / 1e9);
        }
    RecordProperty("rows_500_us", std::to_string(best[0] * 1e6));
    RecordProperty("rows_16000_us", std::to_string(best[1] * 1e6));
    EXPECT_LT(best[1], 8 * best[0]) << kQuestions << " questions: in 500 rows " << best[0] * 1e6
                                    << " us, in 16,000 rows " << best[1] * 1e6 << " us";
}

// Reading every param of a row costs about its caption's length, not its square: the
// anchors are laid out, and the caption read, once for all of them. Ten times the params
// take about ten times as long (a hundred, when each param read the caption afresh).
TEST(AccessibleWalkCost, ReadingAllParamsOfARowGrowsLinearly) {
    struct Row {
        explicit Row(int params) : count(params) {
            ctl.resize(100000, 200);
            for (int i = 0; i < params; ++i)
                caption += "p" + std::to_string(i) + " : <A href=\"p" + std::to_string(i) + "\">v</A> ";
            ctl.Items().Add(nullptr, caption);
            item = QAccessible::queryAccessibleInterface(&ctl)->child(0);
        }
        // Seconds to read every param of the row, its caption new.
        double Read(int round) {
            ctl.Items().GetFirstNode()->SetText(caption + (round % 2 ? " " : ""));
            QElapsedTimer t;
            t.start();
            const int n = item->childCount();
            EXPECT_EQ(n, count);
            for (int i = 0; i < n; ++i) {
                QAccessibleInterface* p = item->child(i);
                (void)p->text(QAccessible::Name);
                (void)p->text(QAccessible::Value);
                (void)p->rect();
            }
            return t.nsecsElapsed() / 1e9;
        }
        int count;
        TCorvela ctl{nullptr};
        std::string caption;
        QAccessibleInterface* item = nullptr;
    };
    Row five(5), fifty(50);
    double best[2] = {1e9, 1e9};
    for (int round = 0; round < 7; ++round) {
        best[0] = std::min(best[0], five.Read(round));
        best[1] = std::min(best[1], fifty.Read(round));
    }
    RecordProperty("params_5_us", std::to_string(best[0] * 1e6));
    RecordProperty("params_50_us", std::to_string(best[1] * 1e6));
    EXPECT_LT(best[1], 15 * best[0]) << "5 params " << best[0] * 1e6 << " us, 50 params " << best[1] * 1e6 << " us";
}

} // namespace
} // namespace corvela
