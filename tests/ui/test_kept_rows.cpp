// A shown control repainting its rows from their kept layouts (a caption painted again is its
// kept drawing's picture, the row's colour under it) shows exactly what the renderer draws
// afresh, through whole repaints, a repaint of a small part, a selection and a scroll.
#include "corvela/control/corvela.h"
#include "corvela/markup/markup_layout.h"
#include "unit/demo_tree.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace corvela {
namespace {

// The window's pixels as the screen has them (its backing store), not a fresh render.
QImage Screen(QWidget& w) {
    QApplication::processEvents();
    QWindow* window = w.window()->windowHandle();
    return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

TEST(KeptRows, TheWindowShowsWhatTheRendererDrawsAfresh) {
    TCorvela ctl;
    ctl.resize(320, 240);
    testing::AddDemoNodes(ctl.Items());
    for (int i = 0; i < 40; ++i)
        ctl.Items().Add(nullptr, "Row " + std::to_string(i) + R"( with <A href="p">a param</A> and <I>more</I>)");
    for (int i = 0; i < ctl.Items().Count(); ++i) ctl.Items().Item(i)->Expand(false);
    ctl.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ctl));

    // The steps, each followed by a look at the screen.
    const std::vector<std::function<void()>> steps = {
        [&] { ctl.viewport()->repaint(); },
        [&] { ctl.viewport()->repaint(); },
        [&] { ctl.viewport()->repaint(); },
        [&] { ctl.viewport()->repaint(QRect(30, 20, 40, 12)); },
        [&] { ctl.viewport()->repaint(); },
        [&] { ctl.SetSelected(ctl.Items().Item(2)); ctl.viewport()->repaint(); },
        [&] { ctl.verticalScrollBar()->setValue(ctl.verticalScrollBar()->value() + 3); ctl.viewport()->repaint(); },
        [&] { ctl.verticalScrollBar()->setValue(0); ctl.viewport()->repaint(); },
    };
    TTreeNode* const selected = ctl.Selected();
    TMarkupLayout::SetPixelBudget(0);
    TMarkupLayout::SetPixelBudget(TMarkupLayout::kDefaultPixelBudget);
    std::vector<QImage> replayed;
    std::size_t keptBytes = 0;
    for (const auto& step : steps) {
        step();
        replayed.push_back(Screen(ctl));
        keptBytes = std::max(keptBytes, ctl.LayoutBytes());
    }

    // The rows were drawn from pictures.
    EXPECT_GT(TMarkupLayout::PixelBytes(), 10u * 1024);

    // Again, each step's paint now the renderer's own: every layout is dropped before it.
    ctl.SetSelected(selected);
    ctl.verticalScrollBar()->setValue(0);
    std::size_t freshBytes = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        ctl.InvalidateLayouts();
        steps[i]();
        EXPECT_TRUE(Screen(ctl) == replayed[i]) << "step " << i << " differs";
        freshBytes = std::max(freshBytes, ctl.LayoutBytes());
    }
    // The rows' drawings were kept and replayed at all the first time.
    EXPECT_GT(keptBytes, freshBytes);
}

// A long session rewrites captions all the time (a soak of the demo): the control keeps one
// layout per row (a layout's pictures end with it), so what is kept does not grow with the
// number of captions a row has had.
TEST(KeptRows, ACaptionRewrittenKeepsOneLayout) {
    TCorvela ctl;
    ctl.resize(320, 120);
    TTreeNode* row = ctl.Items().Add(nullptr, "Name : <A href=\"name\">Ann</A>");
    ctl.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ctl));
    const auto rewrite = [&](int i) {
        row->SetText("Name : <A href=\"name\">Ann " + std::to_string(i) + "</A>");
        for (int k = 0; k < 2; ++k)
            ctl.viewport()->repaint();
    };
    rewrite(0);
    const std::size_t layouts = ctl.LayoutBytes();
    ASSERT_GT(layouts, 0u);
    for (int i = 1; i <= 100; ++i)
        rewrite(i);
    EXPECT_LE(ctl.LayoutBytes(), layouts + layouts / 2);
}

} // namespace
} // namespace corvela
