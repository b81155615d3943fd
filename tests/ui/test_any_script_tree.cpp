// An order written in Hebrew and Arabic in the tree view: a param in a right-to-left line is
// hit where it is drawn, framed there, opened there by a click and by the keys, and Tab
// walks the params of a line in reading order.
#include "corvela/control/corvela.h"
#include "corvela/editors/popup_editors.h"
#include "corvela/markup/markup_layout.h"

#include <QApplication>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace corvela {
namespace {

struct OrderCase {
    const char* name;
    const char* caption; // its first param is a list "mm" whose value is the second choice
    const char* second;  // the caption's second param
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

const OrderCase kOrders[] = {
    {"Hebrew", "מותג : <A href=\"mm\" class=\"LIST\" props=\"דל,יבמ\">יבמ</A> מעבד <A href=\"cpu\">פנטיום</A>",
     "cpu"},
    {"Arabic",
     "العلامة : <A href=\"mm\" class=\"LIST\" props=\"ديل,آي بي إم\">آي بي إم</A> المعالج <A href=\"cpu\">بنتيوم</A>",
     "cpu"},
    {"Mixed", "Brand : <A href=\"mm\" class=\"LIST\" props=\"Dell,IBM\">יבמ</A> and <A href=\"cpu\">CPU</A>", "cpu"},
};

class AnyScriptTree : public ::testing::TestWithParam<OrderCase> {
  protected:
    void SetUp() override {
        ctl.resize(420, 120);
        ctl.SetShowLines(false);
        ctl.SetColor(clWhite);
        node = ctl.Items().Add(nullptr, GetParam().caption);
        ctl.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&ctl));
        ctl.setFocus();
        QApplication::processEvents();
    }
    void TearDown() override {
        ctl.ParamListBox()->hide();
        QApplication::processEvents();
    }

    // The columns of the row painted in the param colour: where the param is seen.
    QRect ParamInk() {
        QApplication::processEvents();
        const QImage shot = ctl.viewport()->grab().toImage();
        const TRect row = node->DisplayRect(false);
        const std::uint32_t rgb = ColorToRGB(ctl.ParamColor());
        const QColor param(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
        QRect ink;
        for (int y = row.Top; y < row.Bottom; ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (std::abs(c.red() - param.red()) + std::abs(c.green() - param.green()) +
                        std::abs(c.blue() - param.blue()) < 40)
                    ink |= QRect(x, y, 1, 1);
            }
        return ink;
    }

    TCorvela ctl;
    TTreeNode* node = nullptr;
};

TEST_P(AnyScriptTree, AParamIsHitFramedAndOpenedWhereItIsSeen) {
    // The first param alone in the param colour: hovering it would underline nothing else.
    const QRect seen = ParamInk();
    ASSERT_FALSE(seen.isEmpty()) << "no param painted";
    // The first param's ink: the leftmost run of param-coloured columns that the hit test
    // answers "mm" for.
    std::string href;
    const int y = (node->DisplayRect(false).Top + node->DisplayRect(false).Bottom) / 2;
    int mmLeft = -1, mmRight = -1;
    for (int x = seen.left(); x <= seen.right(); ++x) {
        ctl.GetParamAt(x, y, href);
        if (href == "mm") {
            if (mmLeft < 0) mmLeft = x;
            mmRight = x;
        }
    }
    ASSERT_GE(mmLeft, 0) << "the hit test finds the param nowhere where params are painted";
    EXPECT_GT(mmRight - mmLeft, 8);

    // Framed around where it is hit.
    const auto layout = ctl.CaptionLayout(node);
    const auto& places = layout->Anchors();
    ASSERT_GE(places.size(), 1u);
    const TRect f = places.at(0).Frames.at(0);
    EXPECT_LE(f.Left, mmLeft + 1);
    EXPECT_GE(f.Right, mmRight);
    EXPECT_LT(mmLeft - f.Left, 6);

    // A click in its middle opens its list under it; Enter on it opens the same list.
    const QPoint middle((mmLeft + mmRight) / 2, y);
    QTest::mouseClick(ctl.viewport(), Qt::LeftButton, {}, middle);
    TPopupListBox& list = *ctl.ParamListBox();
    ASSERT_TRUE(list.isVisible());
    const QRect byClick = list.geometry();
    const QPoint paramLeft = ctl.viewport()->mapToGlobal(QPoint(mmLeft, y));
    EXPECT_NEAR(byClick.left(), paramLeft.x(), 6) << "the list opens away from the param";
    EXPECT_GT(byClick.top(), paramLeft.y());
    list.hide();
    QApplication::processEvents();

    ASSERT_TRUE(ctl.FocusParam(node, 0));
    QTest::keyClick(&ctl, Qt::Key_Return);
    ASSERT_TRUE(list.isVisible());
    EXPECT_EQ(list.geometry(), byClick);
}

TEST_P(AnyScriptTree, TabWalksTheParamsOfALineInReadingOrder) {
    const std::string second = GetParam().second;
    ASSERT_TRUE(ctl.FocusParam(node, 0));
    EXPECT_EQ(ctl.FocusedHref(), "mm");
    QTest::keyClick(&ctl, Qt::Key_Tab);
    EXPECT_EQ(ctl.FocusedHref(), second);
}

TEST_P(AnyScriptTree, ARightToLeftControlEndsItsCaptionsAtTheRowsRightEdge) {
    const QRect before = ParamInk();
    ctl.setLayoutDirection(Qt::RightToLeft);
    const QRect seen = ParamInk();
    ASSERT_FALSE(seen.isEmpty()) << "no param painted";
    const TRect row = node->DisplayRect(false);
    EXPECT_GT(seen.left(), before.left()) << "the caption did not move to the right";
    // The caption's ink ends near the row's right edge.
    const QImage shot = ctl.viewport()->grab().toImage();
    int rightmost = -1;
    for (int x = shot.width() - 1; x >= 0 && rightmost < 0; --x)
        for (int y = row.Top; y < row.Bottom; ++y)
            if (qGray(shot.pixel(x, y)) < 160) {
                rightmost = x;
                break;
            }
    EXPECT_GT(rightmost, shot.width() - 10);
    // Found, framed and opened where it is painted.
    const int y = (row.Top + row.Bottom) / 2;
    std::string href;
    int hits = 0;
    for (int x = seen.left(); x <= seen.right(); ++x) {
        ctl.GetParamAt(x, y, href);
        hits += href.empty() ? 0 : 1;
    }
    EXPECT_GT(hits, (seen.right() - seen.left()) / 2) << "the params are not hit where they are painted";
    const auto layout = ctl.CaptionLayout(node);
    const auto& places = layout->Anchors();
    ASSERT_GE(places.size(), 1u);
    EXPECT_GE(places.at(0).Frames.at(0).Left, seen.left() - 60);
    ASSERT_TRUE(ctl.FocusParam(node, 0));
    QTest::keyClick(&ctl, Qt::Key_Return);
    ASSERT_TRUE(ctl.ParamListBox()->isVisible());
    const TRect f = places.at(0).Frames.at(0);
    EXPECT_NEAR(ctl.ParamListBox()->geometry().left(), ctl.viewport()->mapToGlobal(QPoint(f.Left, 0)).x(), 8);
}

INSTANTIATE_TEST_SUITE_P(Orders, AnyScriptTree, ::testing::ValuesIn(kOrders),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace corvela
