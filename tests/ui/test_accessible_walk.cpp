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
        {"clear", [](AccessibleWalk& t) { t.ctl.Items().Clear(); }, {}},
    };
    EXPECT_EQ(Rows(), (Strings{"a", "d"}));
    for (const Case& c : cases) {
        c.change(*this);
        EXPECT_EQ(Rows(), c.rows) << c.name;
    }
}

// Seconds to read every row's name, and each row's parent, as a reader walking the tree.
double WalkSeconds(TCorvela& ctl) {
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(&ctl);
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer t;
        t.start();
        const int n = tree->childCount();
        for (int i = 0; i < n; ++i) {
            QAccessibleInterface* item = tree->child(i);
            (void)item->text(QAccessible::Name);
            (void)tree->indexOfChild(item);
        }
        best = std::min(best, t.nsecsElapsed() / 1e9);
    }
    return best;
}

// Thirty-two times the rows take a few times thirty-two times as long, the larger tree's
// memory being slower (once every question rebuilt the rows, it was over a thousand
// times); the bound leaves room for a busy machine.
TEST(AccessibleWalkCost, WalkingAllRowsGrowsLinearly) {
    const auto walk = [](int rows) {
        TCorvela ctl(nullptr);
        ctl.resize(300, 200);
        ctl.Items().BeginUpdate();
        for (int i = 0; i < rows; ++i)
            ctl.Items().Add(nullptr, "row <A href=\"p\">" + std::to_string(i) + "</A>");
        ctl.Items().EndUpdate();
        return WalkSeconds(ctl);
    };
    const double small = walk(500), large = walk(16000);
    RecordProperty("rows_500_ms", std::to_string(small * 1e3));
    RecordProperty("rows_16000_ms", std::to_string(large * 1e3));
    EXPECT_LT(large, 320 * small) << "500 rows " << small * 1e3 << " ms, 16,000 rows " << large * 1e3 << " ms";
}

// Reading every param of a row costs about its caption's length, not its square: the
// anchors are laid out, and the caption read, once for all of them. Ten times the params
// take about ten times as long (a hundred, when each param read the caption afresh).
TEST(AccessibleWalkCost, ReadingAllParamsOfARowGrowsLinearly) {
    const auto read = [](int params) {
        TCorvela ctl(nullptr);
        ctl.resize(100000, 200);
        std::string caption;
        for (int i = 0; i < params; ++i)
            caption += "p" + std::to_string(i) + " : <A href=\"p" + std::to_string(i) + "\">v</A> ";
        ctl.Items().Add(nullptr, caption);
        QAccessibleInterface* item = QAccessible::queryAccessibleInterface(&ctl)->child(0);
        double best = 1e9;
        for (int run = 0; run < 3; ++run) {
            ctl.Items().GetFirstNode()->SetText(caption + (run % 2 ? " " : "")); // laid out afresh
            QElapsedTimer t;
            t.start();
            const int n = item->childCount();
            EXPECT_EQ(n, params);
            for (int i = 0; i < n; ++i) {
                QAccessibleInterface* p = item->child(i);
                (void)p->text(QAccessible::Name);
                (void)p->text(QAccessible::Value);
                (void)p->rect();
            }
            best = std::min(best, t.nsecsElapsed() / 1e9);
        }
        return best;
    };
    const double five = read(5), fifty = read(50);
    RecordProperty("params_5_us", std::to_string(five * 1e6));
    RecordProperty("params_50_us", std::to_string(fifty * 1e6));
    EXPECT_LT(fifty, 15 * five) << "5 params " << five * 1e6 << " us, 50 params " << fifty * 1e6 << " us";
}

} // namespace
} // namespace corvela
