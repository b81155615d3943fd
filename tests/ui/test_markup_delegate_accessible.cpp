// What assistive technology reads of the cells a MarkupDelegate paints: the cell named by
// its plain text (or the model's own accessible text), its params as children with the
// tree's roles, names, values and actions, at the places they are painted, and Qt's own
// numbering of the view's children kept, so the view's focus events land on these cells.
// Asked in process through QAccessible, on a QTableView, a QTreeView and a QListView.
#include "corvela/control/corvela_accessible.h"
#include "corvela/delegate/markup_delegate.h"
#include "corvela/editors/popup_editors.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace corvela {
namespace {

enum class ViewKind { Table, Tree, List };

// Row 0: three params, one of each reading (a menu, a number, a text with an entity).
const char* const kThree =
    R"(<B>Case</B> : <A href="case" class="MENU" props="Desktop,Tower">Desktop</A> with )"
    R"(<A href="ram" class="SPIN">16</A> GB, owner <A href="who" class="EDIT">Bob &amp; Ann</A>)";

std::string S(const QString& s) {
    return s.toStdString();
}

class DelegateAccessible : public ::testing::TestWithParam<ViewKind> {
  public:
    void SetUp() override {
        model.appendRow({new QStandardItem(QString::fromUtf8(kThree)), new QStandardItem("<I>two</I>")});
        model.appendRow({new QStandardItem("<U>plain</U> &lt;text&gt;"), new QStandardItem("x")});
        view = MakeView();
        view->setModel(&model);
        delegate = new MarkupDelegate(view.get());
        view->setItemDelegate(delegate);
        view->resize(900, 200);
        if (auto* table = qobject_cast<QTableView*>(view.get())) table->setColumnWidth(0, 600);
        if (auto* tree = qobject_cast<QTreeView*>(view.get())) tree->setColumnWidth(0, 600);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
        QApplication::processEvents();
    }
    void TearDown() override { QApplication::processEvents(); }

    std::unique_ptr<QAbstractItemView> MakeView() const {
        switch (GetParam()) {
        case ViewKind::Table: return std::make_unique<QTableView>();
        case ViewKind::Tree: return std::make_unique<QTreeView>();
        case ViewKind::List: break;
        }
        return std::make_unique<QListView>();
    }

    QAccessibleInterface* View() { return QAccessible::queryAccessibleInterface(view.get()); }
    // The cell as a reader finds it by row and column.
    QAccessibleInterface* Cell(int row, int column = 0) {
        QAccessibleInterface* v = View();
        EXPECT_TRUE(v && v->tableInterface());
        return v && v->tableInterface() ? v->tableInterface()->cellAt(row, column) : nullptr;
    }

    QStandardItemModel model;
    std::unique_ptr<QAbstractItemView> view;
    MarkupDelegate* delegate = nullptr;
};

TEST_P(DelegateAccessible, ACellIsNamedByItsPlainTextUnlessTheModelNamesIt) {
    EXPECT_EQ(S(Cell(0)->text(QAccessible::Name)), "Case : Desktop with 16 GB, owner Bob & Ann");
    EXPECT_EQ(S(Cell(1)->text(QAccessible::Name)), "plain <text>");
    // The model's own accessible text is kept, as Qt keeps it.
    model.item(1)->setData("read me", Qt::AccessibleTextRole);
    EXPECT_EQ(S(Cell(1)->text(QAccessible::Name)), "read me");
    // A caption in another role is the one read.
    model.item(1)->setData(QVariant(), Qt::AccessibleTextRole);
    model.item(1)->setData("<B>other</B> role", Qt::UserRole + 1);
    delegate->setCaptionRole(Qt::UserRole + 1);
    EXPECT_EQ(S(Cell(1)->text(QAccessible::Name)), "other role");
    if (GetParam() == ViewKind::List) return;
    // A column another delegate paints is Qt's cell as it is: its text raw, no children.
    view->setItemDelegateForColumn(1, new QStyledItemDelegate(view.get()));
    EXPECT_EQ(S(Cell(0, 1)->text(QAccessible::Name)), "<I>two</I>");
    EXPECT_EQ(Cell(0, 1)->childCount(), 0);
}

TEST_P(DelegateAccessible, ParamsAreChildrenWithTheTreesRolesNamesValuesAndPlaces) {
    QAccessibleInterface* cell = Cell(0);
    ASSERT_TRUE(cell);
    struct Expected {
        const char* href;
        QAccessible::Role role;
        const char* name;
        const char* value;
        QStringList actions;
    };
    const Expected expected[] = {
        {"case", QAccessible::ComboBox, "Case", "Desktop",
         {QAccessibleActionInterface::showMenuAction(), QAccessibleActionInterface::pressAction()}},
        {"ram", QAccessible::SpinBox, "with", "16", {QAccessibleActionInterface::pressAction()}},
        {"who", QAccessible::EditableText, "GB, owner", "Bob & Ann", {QAccessibleActionInterface::pressAction()}},
    };
    ASSERT_EQ(cell->childCount(), 3);
    for (int i = 0; i < 3; ++i) {
        const Expected& e = expected[i];
        QAccessibleInterface* p = cell->child(i);
        ASSERT_TRUE(p && p->isValid()) << e.href;
        EXPECT_EQ(p->parent(), cell) << e.href;
        EXPECT_EQ(cell->indexOfChild(p), i) << e.href;
        EXPECT_EQ(p->role(), e.role) << e.href;
        EXPECT_EQ(S(p->text(QAccessible::Name)), e.name) << e.href;
        EXPECT_EQ(S(p->text(QAccessible::Value)), e.value) << e.href;
        ASSERT_TRUE(p->actionInterface()) << e.href;
        EXPECT_EQ(p->actionInterface()->actionNames(), e.actions) << e.href;
        // A number reads as one; every other value as a text.
        if (e.role == QAccessible::SpinBox) {
            ASSERT_TRUE(p->valueInterface()) << e.href;
            EXPECT_EQ(p->valueInterface()->currentValue().toInt(), 16);
            EXPECT_FALSE(p->textInterface()) << e.href;
        } else {
            ASSERT_TRUE(p->textInterface()) << e.href;
            EXPECT_EQ(S(p->textInterface()->text(0, p->textInterface()->characterCount())), e.value) << e.href;
            EXPECT_FALSE(p->valueInterface()) << e.href;
        }
        // Where the param is painted: inside the cell, and its own hit there.
        const QRect r = p->rect();
        EXPECT_TRUE(cell->rect().contains(r)) << e.href;
        const QPoint centre = view->viewport()->mapFromGlobal(r.center());
        EXPECT_EQ(S(delegate->paramAt(view.get(), centre)), e.href) << e.href;
        EXPECT_EQ(cell->childAt(r.center().x(), r.center().y()), p) << e.href;
    }
    // The children follow the caption.
    model.item(0)->setText(R"(only <A href="one">1</A>)");
    ASSERT_EQ(cell->childCount(), 1);
    EXPECT_EQ(S(cell->child(0)->text(QAccessible::Name)), "only");
    EXPECT_EQ(cell->child(0)->role(), QAccessible::Button);
    EXPECT_EQ(Cell(1)->childCount(), 0);
}

TEST_P(DelegateAccessible, AParamsActionsOpenItAsAClickDoes) {
    QAccessibleInterface* cell = Cell(0);
    ASSERT_TRUE(cell && cell->childCount() == 3);
    // The menu runs until it is closed: what it showed is read from inside.
    for (const QString& action :
         {QAccessibleActionInterface::showMenuAction(), QAccessibleActionInterface::pressAction()}) {
        QStringList items;
        QTimer::singleShot(0, view.get(), [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* a : menu->actions())
                    items << a->text();
                menu->close();
            }
        });
        cell->child(0)->actionInterface()->doAction(action);
        EXPECT_EQ(items, (QStringList{"Desktop", "Tower"})) << S(action);
    }
    cell->child(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    auto* edit = view->findChild<TPopupEdit*>();
    ASSERT_TRUE(edit && edit->isVisible());
    EXPECT_EQ(S(edit->text()), "Bob & Ann");
    EXPECT_EQ(view->currentIndex(), model.index(0, 0));
    QTest::keyClick(edit, Qt::Key_Escape);
    // An item the model does not let be edited opens nothing.
    model.item(0)->setEditable(false);
    cell->child(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(edit->isVisible());
}

// The view tells of its current cell (and its selection) by Qt's child number, resolved
// through the view's interface: every number must give the cell Qt's own interface gives
// for it, in a twin view that paints without the delegate, and our cell must know its number.
TEST_P(DelegateAccessible, QtsChildNumbersGiveTheWrappedCells) {
    std::unique_ptr<QAbstractItemView> twin = MakeView();
    twin->setModel(&model);
    twin->resize(view->size());
    twin->show(); // a hidden view's header is not counted
    ASSERT_TRUE(QTest::qWaitForWindowExposed(twin.get()));
    QAccessibleInterface* qt = QAccessible::queryAccessibleInterface(twin.get());
    QAccessibleInterface* ours = View();
    ASSERT_EQ(ours->childCount(), qt->childCount());
    ASSERT_GT(ours->childCount(), 0);
    for (int i = 0; i < ours->childCount(); ++i) {
        QAccessibleInterface* mine = ours->child(i);
        QAccessibleInterface* theirs = qt->child(i);
        ASSERT_TRUE(mine && theirs) << i;
        EXPECT_EQ(mine->role(), theirs->role()) << i;
        EXPECT_EQ(ours->indexOfChild(mine), i) << i;
        EXPECT_EQ(mine->parent(), ours) << i;
        if (QAccessibleTableCellInterface* cell = theirs->tableCellInterface()) {
            ASSERT_TRUE(mine->tableCellInterface()) << i;
            EXPECT_EQ(mine->tableCellInterface()->rowIndex(), cell->rowIndex()) << i;
            EXPECT_EQ(mine->tableCellInterface()->columnIndex(), cell->columnIndex()) << i;
            EXPECT_EQ(mine->tableCellInterface()->table(), ours) << i;
        }
    }
    // A focus event about the current cell, as the view sends it, names our cell.
    view->setCurrentIndex(model.index(0, 0));
    QAccessibleEvent focus(view.get(), QAccessible::Focus);
    focus.setChild(ours->indexOfChild(Cell(0)));
    QAccessibleInterface* cell = focus.accessibleInterface();
    ASSERT_TRUE(cell);
    EXPECT_EQ(S(cell->text(QAccessible::Name)), "Case : Desktop with 16 GB, owner Bob & Ann");
    EXPECT_EQ(cell->childCount(), 3);
    EXPECT_EQ(ours->focusChild(), cell);
    EXPECT_TRUE(ours->tableInterface()->selectedCells().contains(cell));
}

// What a reader is told, as "name: kind value".
void Hear(std::vector<std::string>& heard, QAccessibleEvent* e) {
    QAccessibleInterface* iface = e->accessibleInterface();
    const std::string name = iface ? S(iface->text(QAccessible::Name)) : "?";
    if (e->type() == QAccessible::ValueChanged)
        heard.push_back(name + ": value " + S(static_cast<QAccessibleValueChangeEvent*>(e)->value().toString()));
    else if (e->type() == QAccessible::TextUpdated)
        heard.push_back(name + ": text " + S(static_cast<QAccessibleTextUpdateEvent*>(e)->textInserted()));
}

TEST_P(DelegateAccessible, ANewValueOfAParamAReaderKnowsIsToldOnce) {
    QAccessibleInterface* cell = Cell(0);
    ASSERT_TRUE(cell);
    ASSERT_EQ(cell->childCount(), 3);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(cell->child(i)); // the reader has seen them
    std::vector<std::string> heard;
    SetParamEventObserver([&](QAccessibleEvent& e) { Hear(heard, &e); });
    const QModelIndex first = model.index(0, 0);
    // The host's writes go through the model, as a commit and an undo do.
    EXPECT_TRUE(delegate->setParam(first, "ram", "32"));
    EXPECT_TRUE(delegate->setParam(first, "who", "Eve & Bob"));
    EXPECT_TRUE(delegate->setParam(first, "who", "Eve & Bob")); // no change: nothing to tell
    model.item(1)->setText("<A href=\"z\">unread</A>");         // a cell no reader asked of
    SetParamEventObserver(nullptr);
    EXPECT_EQ(heard, (std::vector<std::string>{"with: value 32", "GB, owner: text Eve & Bob"}));
}

TEST_P(DelegateAccessible, TabFromParamToParamIsHeardAndTheEditorIsNamedAndFoundInItsParent) {
    view->setFocus();
    view->setCurrentIndex(model.index(0, 0));
    ASSERT_TRUE(Cell(0)); // a reader has seen the view
    std::vector<std::string> focus;
    SetParamEventObserver([&](QAccessibleEvent& e) {
        if (e.type() != QAccessible::Focus) return;
        QAccessibleInterface* iface = e.accessibleInterface();
        focus.push_back(iface ? S(iface->text(QAccessible::Name)) : "?");
    });
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(view.get(), Qt::Key_Tab);
    SetParamEventObserver(nullptr);
    EXPECT_EQ(focus, (std::vector<std::string>{"Case", "with", "GB, owner"}));
    // Enter opens the edit box named by its param, found among its parent's children.
    QTest::keyClick(view.get(), Qt::Key_Return);
    QWidget* editor = nullptr;
    // The edit box is a child of the viewport (the spin and date boxes hold line edits too).
    for (QLineEdit* w : view->findChildren<QLineEdit*>())
        if (w->isVisible() && dynamic_cast<TPopupEdit*>(w)) editor = w;
    ASSERT_TRUE(editor);
    EXPECT_EQ(S(editor->accessibleName()), "GB, owner");
    QAccessibleInterface* e = QAccessible::queryAccessibleInterface(editor);
    QAccessibleInterface* parent = e->parent();
    ASSERT_TRUE(parent);
    const int i = parent->indexOfChild(e);
    EXPECT_GE(i, 0);
    EXPECT_EQ(parent->child(i), e);
    QTest::keyClick(editor, Qt::Key_Escape);
    // The menu of the first param too, though it has no parent widget: it belongs to the view.
    QTest::keyClick(view.get(), Qt::Key_Backtab);
    QTest::keyClick(view.get(), Qt::Key_Backtab);
    bool checked = false;
    QTimer::singleShot(0, view.get(), [&] {
        QMenu* menu = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible()) menu = m;
        ASSERT_TRUE(menu);
        EXPECT_EQ(S(menu->accessibleName()), "Case");
        QAccessibleInterface* m = QAccessible::queryAccessibleInterface(menu);
        EXPECT_EQ(m->parent(), View());
        const int k = View()->indexOfChild(m);
        EXPECT_GE(k, 0);
        EXPECT_EQ(View()->child(k), m);
        checked = true;
        QTest::keyClick(menu, Qt::Key_Escape);
    });
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_TRUE(checked);
}

INSTANTIATE_TEST_SUITE_P(Views, DelegateAccessible,
                         ::testing::Values(ViewKind::Table, ViewKind::Tree, ViewKind::List),
                         [](const ::testing::TestParamInfo<ViewKind>& info) {
                             return info.param == ViewKind::Table  ? std::string("Table")
                                    : info.param == ViewKind::Tree ? std::string("Tree")
                                                                   : std::string("List");
                         });

} // namespace
} // namespace corvela
