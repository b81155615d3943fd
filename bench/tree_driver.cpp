// Large trees: TCorvela against a plain QTreeView over a QStandardItemModel holding the same
// rows' stripped text, each scenario in its own process.
//
//   corvela_tree_driver <scenario> <corvela|plain|document|drawtext> <nodes>
//
//   scroll        demo-shaped captions, every one distinct, every group open, both views at
//                 the same row height: scroll to 20 new positions and paint each
//   expand-built  expand each root of a tree that was built but never shown, one by one
//                 through the node API (no update bracket), then let the view settle
//   expand-shown  the same on a tree on screen
//   expand-all    every root of a tree on screen expanded: the control's roots one by one
//                 inside BeginUpdate/EndUpdate, the plain view's expandAll
//   expand-recurse  the same with Expand(true) on each root and no bracket
//   expand-qt     QTreeView::expandAll on both views
//   collapse-all  the shown, expanded tree collapsed: the control's roots inside a bracket,
//                 the plain view's collapseAll
//   settext       give 1,000 nodes spread over an open tree on screen a new caption
//   load          read stored node data into a control on screen (plain: the same rows
//                 added to its model)
//   mem           (not under callgrind) distinct 1,000-character captions scrolled through page
//                 by page, twice: prints RSS when shown, the peak after each pass and RSS at
//                 the end in kB, and the most each budgeted cache held
//   page          the page on screen painted again (repaint of the viewport), 10 times
//   hover         the pointer moved from a param of one row to a param of the next and back,
//                 20 moves, each with the paint it asks for
//   down          the Down arrow key pressed 20 times from the first row, each with its paint
//   list          a LIST param of <nodes> values opened from the keyboard (Enter on its node),
//                 until the list shows; plain: a popup QListWidget given the same values with
//                 addItems, the start value made current, shown
//   a11y          (corvela only) every accessible child of a node read, name and value, on a
//                 node of 5 params and one of 50: after the caption changed, and again
//   ("document" paints each caption as a QTextDocument in a QTreeView; scroll only, for scale;
//   "drawtext" is a QTreeView whose delegate only draws each row's plain text with drawText,
//   the peer of page, hover and down)
//
// Under callgrind (--instr-atstart=no) only the scenario's own work is counted, set-up is
// not; the result is dumped as "<scenario>/<side>/<nodes>" (page, hover, down and a11y:
// "<scenario>/<side>/<operations>", a11y's side "params5", "params50", "params5.again" and
// "params50.again").

#include "bench/bench_support.h"
#include "corvela/control/corvela.h"
#include "corvela/markup/markup_layout.h"
#include "corvela/markup/markup_text.h"
#include "platform/graphics/qtcanvas.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QTreeView>

#include <valgrind/callgrind.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace corvela;

namespace {

// The demo order: three groups with their params, repeated until there are enough nodes.
struct Group {
    const char* caption;
    std::vector<const char*> children;
};
const std::vector<Group>& DemoGroups() {
    static const std::vector<Group> groups = {
        {"<B>Computer supplies</B>",
         {"Case : <U><A href=\"case\">Desktop</A></U>", "CPU : <U><A href=\"cpu\">Pentium 750</A></U>",
          "Keyboard : <U><A href=\"keyb\">Cherry</A></U>",
          "Brand : <U><A href=\"mm\" class=\"LIST\" props=\"Compaq,Dell,IBM \">IBM</A></u>"}},
        {"<B>Software</B>", {"<IMG src=\"idx:1\">OS installed : <U><A href=\"os\">Yes</A></U>"}},
        {"<B>Customer</B>",
         {"Customer name : <U><A href=\"name\">?</A></U>",
          "Order date : <U><A href=\"date\" class=\"DATE\">17/07/2001</A></u>",
          "Number of users : <U><A href=\"drivers\" class=\"SPIN\">1</A></u>"}},
    };
    return groups;
}

// One node of the tree to build, depth-first: its caption and how many children follow.
struct Row {
    std::string caption;
    int level = 0;
};

// nodes rows in the demo's shape; distinct: every caption with its own words and numbers.
std::vector<Row> DemoRows(int nodes, bool distinct) {
    std::vector<Row> rows;
    while (static_cast<int>(rows.size()) < nodes) {
        for (const Group& g : DemoGroups()) {
            if (static_cast<int>(rows.size()) >= nodes) break;
            rows.push_back({g.caption, 0});
            for (const char* c : g.children) {
                if (static_cast<int>(rows.size()) >= nodes) break;
                rows.push_back({c, 1});
            }
        }
    }
    if (distinct)
        for (std::size_t i = 0; i < rows.size(); ++i)
            rows[i].caption = bench::ColdVariant(rows[i].caption, static_cast<unsigned>(i));
    return rows;
}

// Flat rows of distinct generated captions about length characters long.
std::vector<Row> LongRows(int nodes, std::size_t length) {
    std::vector<Row> rows;
    for (int i = 0; i < nodes; ++i)
        rows.push_back({bench::GenerateCaption(length, static_cast<unsigned>(i) + 7u), 0});
    return rows;
}

// Every row the same height, as the control's rows are.
class FixedHeightDelegate : public QStyledItemDelegate {
  public:
    FixedHeightDelegate(int height, QObject* parent) : QStyledItemDelegate(parent), height_(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), height_};
    }

  private:
    int height_;
};

// Each caption as a QTextDocument built when painted.
class HtmlDelegate : public FixedHeightDelegate {
  public:
    using FixedHeightDelegate::FixedHeightDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QTextDocument doc;
        doc.setDefaultFont(option.font);
        doc.setHtml(index.data(Qt::UserRole).toString());
        p->save();
        p->translate(option.rect.topLeft());
        doc.drawContents(p, QRectF(0, 0, option.rect.width(), option.rect.height()));
        p->restore();
    }
};

// Only the row's plain text, with drawText: the least a delegate can paint.
class DrawTextDelegate : public FixedHeightDelegate {
  public:
    using FixedHeightDelegate::FixedHeightDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        p->setFont(option.font);
        p->setPen(option.palette.color(QPalette::Text));
        p->drawText(option.rect, Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
    }
};

QString Plain(const std::string& caption) {
    return QtCanvas::DecodeText(StripMarkup(caption));
}

// The two trees holding rows, behind one face so the scenarios read once.
struct Tree {
    virtual ~Tree() = default;
    virtual QAbstractItemView* View() = 0;
    virtual int RootCount() = 0;
    virtual void ExpandRoot(int i) = 0;
    // Every root's group opened: the control's roots one by one inside an update bracket,
    // the plain view's expandAll.
    virtual void ExpandAll() = 0;
    // The control's roots each with Expand(true), no bracket (plain: expandAll).
    virtual void ExpandRecursive() { ExpandAll(); }
    // The bracket again, collapsing (plain: collapseAll).
    virtual void CollapseAll() = 0;
    virtual int RowHeight() = 0;
    virtual void SetRowHeight(int h) = 0;
    // Node number n in depth-first order gets a new caption.
    virtual void SetText(int n, const std::string& caption) = 0;
    virtual std::size_t LayoutBytes() { return 0; } // what the view keeps of laid-out captions
    virtual std::size_t LabelBytes() { return 0; }  // what it keeps of plain labels
    virtual void SelectFirst() = 0;
    virtual std::string Current() = 0; // the current row's caption as the view holds it
};

struct CorvelaTree : Tree {
    std::size_t LayoutBytes() override { return control.LayoutBytes(); }
    std::size_t LabelBytes() override { return control.LabelBytes(); }
    TCorvela control;
    std::vector<TTreeNode*> nodes;

    explicit CorvelaTree(const std::vector<Row>& rows) {
        control.Items().BeginUpdate();
        Add(rows);
        control.Items().EndUpdate();
    }
    void Add(const std::vector<Row>& rows) {
        TTreeNode* root = nullptr;
        nodes.clear();
        for (const Row& r : rows) {
            TTreeNode* n = control.Items().AddChild(r.level == 0 ? nullptr : root, r.caption);
            if (r.level == 0) root = n;
            nodes.push_back(n);
        }
    }
    QAbstractItemView* View() override { return &control; }
    int RootCount() override { return control.Items().RootCount(); }
    void ExpandRoot(int i) override { Root(i)->Expand(false); }
    TTreeNode* Root(int i) {
        // Roots are reached in order; keep the walk linear over all calls.
        if (i == 0 || !lastRoot_)
            lastRoot_ = control.Items().GetFirstNode();
        else
            lastRoot_ = lastRoot_->GetNextSibling();
        return lastRoot_;
    }
    void ExpandAll() override {
        control.Items().BeginUpdate();
        for (TTreeNode* n = control.Items().GetFirstNode(); n; n = n->GetNextSibling())
            n->Expand(false);
        control.Items().EndUpdate();
    }
    void ExpandRecursive() override {
        for (TTreeNode* n = control.Items().GetFirstNode(); n; n = n->GetNextSibling())
            n->Expand(true);
    }
    void CollapseAll() override {
        control.Items().BeginUpdate();
        for (TTreeNode* n = control.Items().GetFirstNode(); n; n = n->GetNextSibling())
            n->Collapse(false);
        control.Items().EndUpdate();
    }
    int RowHeight() override { return control.ItemHeight(); }
    void SetRowHeight(int h) override { control.SetItemHeight(h); }
    void SetText(int n, const std::string& caption) override { nodes[n]->SetText(caption); }
    void SelectFirst() override { control.SetSelected(control.Items().GetFirstNode()); }
    std::string Current() override { return control.Selected() ? control.Selected()->Text() : "none"; }

  private:
    TTreeNode* lastRoot_ = nullptr;
};

struct PlainTree : Tree {
    QStandardItemModel model;
    QTreeView view;
    std::vector<QStandardItem*> items;

    enum Paints { Stock, Document, DrawText };
    PlainTree(const std::vector<Row>& rows, Paints paints) {
        Add(rows, paints == Document);
        view.setHeaderHidden(true);
        view.setUniformRowHeights(true);
        view.setFont(QtCanvas::ToQFont(TFont())); // the control's default font
        view.setModel(&model);
        paints_ = paints;
    }
    void Add(const std::vector<Row>& rows, bool document) {
        items.clear();
        QStandardItem* root = nullptr;
        std::vector<QStandardItem*> pending; // roots with their children, appended whole
        for (const Row& r : rows) {
            auto* item = new QStandardItem(Plain(r.caption));
            if (document) item->setData(QString::fromUtf8(bench::MarkupToHtml(r.caption)), Qt::UserRole);
            if (r.level == 0) {
                root = item;
                pending.push_back(item);
            } else {
                root->appendRow(item);
            }
            items.push_back(item);
        }
        for (QStandardItem* r : pending)
            model.appendRow(r);
    }
    QAbstractItemView* View() override { return &view; }
    int RootCount() override { return model.rowCount(); }
    void ExpandRoot(int i) override { view.expand(model.index(i, 0)); }
    void ExpandAll() override { view.expandAll(); }
    void CollapseAll() override { view.collapseAll(); }
    int RowHeight() override { return view.sizeHintForRow(0); }
    void SetRowHeight(int h) override {
        if (paints_ == Document)
            view.setItemDelegate(new HtmlDelegate(h, &view));
        else if (paints_ == DrawText)
            view.setItemDelegate(new DrawTextDelegate(h, &view));
        else
            view.setItemDelegate(new FixedHeightDelegate(h, &view));
    }
    void SetText(int n, const std::string& caption) override { items[n]->setText(Plain(caption)); }
    void SelectFirst() override { view.setCurrentIndex(model.index(0, 0)); }
    std::string Current() override { return view.currentIndex().data().toString().toStdString(); }

  private:
    Paints paints_ = Stock;
};

std::unique_ptr<Tree> MakeTree(const std::string& side, const std::vector<Row>& rows) {
    if (side == "corvela") return std::make_unique<CorvelaTree>(rows);
    return std::make_unique<PlainTree>(rows, side == "document"   ? PlainTree::Document
                                             : side == "drawtext" ? PlainTree::DrawText
                                                                  : PlainTree::Stock);
}

void Show(QAbstractItemView* view) {
    view->resize(400, 600);
    view->show();
    QApplication::processEvents();
}

void Measure(const std::string& name, const std::function<void()>& work) {
    CALLGRIND_START_INSTRUMENTATION;
    work();
    CALLGRIND_STOP_INSTRUMENTATION;
    const std::string dump = name + "/1"; // one run: callgrind.sh divides by the last field
    CALLGRIND_DUMP_STATS_AT(dump.c_str());
}

// count operations, each counted, one dump: callgrind.sh divides by count.
void MeasureEach(const std::string& name, int count, const std::function<void(int)>& operation) {
    CALLGRIND_START_INSTRUMENTATION;
    for (int i = 0; i < count; ++i)
        operation(i);
    CALLGRIND_STOP_INSTRUMENTATION;
    const std::string dump = name + "/" + std::to_string(count);
    CALLGRIND_DUMP_STATS_AT(dump.c_str());
}

// Counts the hover moves a widget gets, to show the peer reacts to the pointer too.
struct HoverCounter : QObject {
    int moves = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::HoverMove) ++moves;
        return false;
    }
};

// Where the pointer rests on a param of the second and of the third row (the first
// group's first two params): found in a control of the same rows on screen, at the same
// place for both views, whose rows are as tall and start at the top alike.
std::vector<QPoint> ParamPoints(const std::vector<Row>& rows) {
    CorvelaTree probe(std::vector<Row>(rows.begin(), rows.begin() + std::min<std::size_t>(rows.size(), 20)));
    probe.ExpandAll();
    Show(&probe.control);
    std::vector<QPoint> points;
    for (int node = 1; node <= 2; ++node) {
        const TRect r = probe.nodes[node]->DisplayRect(false);
        const int y = (r.Top + r.Bottom) / 2;
        int left = -1, right = -1;
        for (int x = r.Left; x < r.Right; ++x) {
            std::string href;
            if (probe.control.GetParamAt(x, y, href) == probe.nodes[node] && !href.empty()) {
                if (left < 0) left = x;
                right = x;
            }
        }
        points.push_back(left < 0 ? QPoint(r.Left + 5, y) : QPoint((left + right) / 2, y));
    }
    return points;
}

// Both views at the row height the control has by default (its font's).
void SameRowHeight(Tree& tree) {
    CorvelaTree probe({});
    tree.SetRowHeight(probe.RowHeight());
}

long StatusKb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::string(key).size());
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string scenario = argc == 4 ? argv[1] : "";
    const std::string side = argc == 4 ? argv[2] : "";
    const int nodes = argc == 4 ? std::atoi(argv[3]) : 0;
    const bool known = scenario == "scroll" || scenario == "expand-built" || scenario == "expand-shown" ||
                       scenario == "settext" || scenario == "load" || scenario == "mem" || scenario == "page" ||
                       scenario == "hover" || scenario == "down" || scenario == "a11y" ||
                       scenario == "expand-all" || scenario == "expand-recurse" || scenario == "expand-qt" ||
                       scenario == "collapse-all" || scenario == "list" || scenario == "params";
    if (nodes < 1 || !known || (side != "corvela" && side != "plain" && side != "document" && side != "drawtext")) {
        std::fprintf(stderr,
                     "usage: %s <scroll|expand-built|expand-shown|expand-all|expand-recurse|expand-qt|collapse-all|"
                     "settext|load|mem|page|hover|down|list|a11y|params> "
                     "<corvela|plain|document|drawtext> <nodes>\n",
                     argv[0]);
        return 2;
    }
    const std::string name = scenario + "/" + side + "/" + std::to_string(nodes);
    QImage image(400, 600, QImage::Format_ARGB32_Premultiplied);

    if (scenario == "scroll" || scenario == "mem") {
        const std::vector<Row> rows = scenario == "scroll" ? DemoRows(nodes, true) : LongRows(nodes, 1000);
        auto tree = MakeTree(side, rows);
        SameRowHeight(*tree);
        tree->ExpandAll();
        QAbstractItemView* view = tree->View();
        Show(view);
        view->viewport()->render(&image);
        QScrollBar* bar = view->verticalScrollBar();
        if (scenario == "scroll") {
            Measure(name, [&] {
                for (int i = 1; i <= 20; ++i) {
                    bar->setValue(static_cast<int>(static_cast<long long>(bar->maximum()) * i / 21));
                    view->viewport()->render(&image);
                }
            });
            std::printf("%s row height %d, scroll range %d\n", name.c_str(), tree->RowHeight(),
                        bar->maximum());
        } else {
            std::size_t cacheMax = 0, layoutMax = 0, labelMax = 0;
            const long before = StatusKb("VmRSS:");
            long peak[2] = {0, 0};
            for (int pass = 0; pass < 2; ++pass) { // the second pass must not grow it
                for (int v = 0; v <= bar->maximum(); v += std::max(1, bar->pageStep())) {
                    bar->setValue(v);
                    view->viewport()->render(&image);
                    cacheMax = std::max(cacheMax, QtCanvas::CacheBytes());
                    layoutMax = std::max(layoutMax, tree->LayoutBytes());
                    labelMax = std::max(labelMax, tree->LabelBytes());
                }
                peak[pass] = StatusKb("VmHWM:");
            }
            std::printf("%s peak-rss-kb %ld rss-kb %ld shown-rss-kb %ld second-pass-peak-kb %ld cache-max-bytes %zu "
                        "cache-budget %zu layout-max-bytes %zu layout-budget %zu label-max-bytes %zu label-budget "
                        "%zu picture-budget %zu\n",
                        name.c_str(), peak[0], StatusKb("VmRSS:"), before, peak[1], cacheMax,
                        QtCanvas::CacheBudget(), layoutMax, TMarkupLayoutCache::kDefaultBudget, labelMax,
                        TCustomTreeView::kLabelBudget, TMarkupLayout::PixelBudget());
        }
        return 0;
    }

    if (scenario == "list") {
        std::vector<std::string> values;
        QStringList shown;
        for (int i = 0; i < nodes; ++i) {
            values.push_back("Value" + std::to_string((i * 7919) % nodes) + (i % 3 ? "mm" : "inches"));
            shown << QString::fromStdString(values.back());
        }
        const std::string start = values[static_cast<std::size_t>(nodes / 2)];
        if (side == "corvela") {
            std::string props;
            for (const std::string& v : values)
                props += (props.empty() ? "" : ",") + v;
            TCorvela control;
            TTreeNode* node =
                control.Items().Add(nullptr, "Size : <A href=\"s\" class=\"LIST\" props=\"" + props + "\">" + start + "</A>");
            Show(&control);
            control.activateWindow();
            control.setFocus();
            control.SetSelected(node);
            QApplication::processEvents();
            QListWidget* list = nullptr;
            Measure(name, [&] {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QApplication::sendEvent(&control, &press);
                QApplication::processEvents();
            });
            for (QListWidget* l : control.findChildren<QListWidget*>())
                if (l->isVisible()) list = l;
            std::printf("%s list %s, %d rows, current '%s'\n", name.c_str(), list ? "shown" : "NOT shown",
                        list ? list->count() : 0,
                        list && list->currentItem() ? list->currentItem()->text().toStdString().c_str() : "");
        } else {
            QWidget owner;
            owner.resize(400, 600);
            owner.show();
            QApplication::processEvents();
            QListWidget list(&owner);
            list.setWindowFlags(Qt::Popup);
            list.setUniformItemSizes(true);
            Measure(name, [&] {
                list.addItems(shown);
                list.setCurrentRow(nodes / 2);
                list.resize(200, 7 * list.sizeHintForRow(0) + 2 * list.frameWidth());
                list.move(owner.mapToGlobal(QPoint(10, 30)));
                list.show();
                QApplication::processEvents();
            });
            std::printf("%s %d rows\n", name.c_str(), list.count());
        }
        return 0;
    }

    if (scenario == "params") {
        // One node whose caption holds nodes params (100,000 make 4 MB), on screen: every
        // param read once, and one hit test, Tab, param rectangle and accessible value, warm.
        TCorvela ctl(nullptr);
        ctl.resize(400, 600);
        std::string caption;
        for (int i = 0; i < nodes; ++i)
            caption += "p" + std::to_string(i) + " : <A href=\"p" + std::to_string(i) +
                       "\" class=\"EDIT\">value " + std::to_string(i) + "</A>, ";
        TTreeNode* node = ctl.Items().Add(nullptr, caption);
        Show(&ctl);
        ctl.SetSelected(node);
        ctl.setFocus();
        QApplication::processEvents();
        std::vector<std::string> hrefs;
        for (int i = 0; i < nodes; ++i)
            hrefs.push_back("p" + std::to_string(i));
        std::size_t read = 0;
        MeasureEach("params/" + std::to_string(nodes) + "/getparam", nodes,
                    [&](int i) { read += ctl.GetParam(node, hrefs[static_cast<std::size_t>(i)]).size(); });
        const TRect r = node->DisplayRect(false);
        const int y = (r.Top + r.Bottom) / 2;
        std::string href;
        TRect hit;
        QAccessibleInterface* item = QAccessible::queryAccessibleInterface(&ctl)->child(0);
        QString value;
        constexpr int kTimes = 20;
        auto each = [&](const char* what, const std::function<void(int)>& op) {
            op(0); // warm
            MeasureEach("params/" + std::to_string(nodes) + "/" + what, kTimes, op);
        };
        each("hit", [&](int i) { ctl.GetParamAt(r.Left + 30 + i % 4, y, href); });
        each("tab", [&](int i) { ctl.FocusNextParam(i % 2 == 0); });
        each("rect", [&](int) { ctl.AnchorHitRect(node, 1, href, hit); });
        each("a11y", [&](int) { value = item->child(1)->text(QAccessible::Value); });
        std::printf("params/%d: %zu bytes of caption, %zu bytes of values read, hit %s, value %s\n", nodes,
                    caption.size(), read, href.c_str(), value.toStdString().c_str());
        return 0;
    }

    if (scenario == "a11y") {
        // One node whose caption holds params params, on a row wide enough for all of them.
        struct Node {
            explicit Node(int params) {
                ctl.resize(100000, 200);
                for (int i = 0; i < params; ++i)
                    caption += "p" + std::to_string(i) + " : <A href=\"p" + std::to_string(i) + "\">v</A> ";
                ctl.Items().Add(nullptr, caption);
                item = QAccessible::queryAccessibleInterface(&ctl)->child(0);
            }
            int Read() {
                const int n = item->childCount();
                for (int i = 0; i < n; ++i) {
                    QAccessibleInterface* p = item->child(i);
                    (void)p->text(QAccessible::Name);
                    (void)p->text(QAccessible::Value);
                }
                return n;
            }
            TCorvela ctl{nullptr};
            std::string caption;
            QAccessibleInterface* item = nullptr;
        };
        constexpr int kReads = 20;
        for (const int params : {5, 50}) {
            Node node(params);
            const std::string label = "a11y/params" + std::to_string(params);
            int seen = node.Read();
            // After the caption changed (to the same text and back), each read anew.
            for (int round = 0; round < kReads; ++round) {
                node.ctl.Items().GetFirstNode()->SetText(node.caption + (round % 2 ? "" : " "));
                CALLGRIND_START_INSTRUMENTATION;
                seen = node.Read();
                CALLGRIND_STOP_INSTRUMENTATION;
            }
            const std::string dump = label + "/" + std::to_string(kReads);
            CALLGRIND_DUMP_STATS_AT(dump.c_str());
            MeasureEach(label + ".again", kReads, [&](int) { seen = node.Read(); });
            std::printf("%s: %d accessible children read\n", label.c_str(), seen);
        }
        return 0;
    }

    if (scenario == "page" || scenario == "hover" || scenario == "down") {
        const std::vector<Row> rows = DemoRows(nodes, true);
        const std::vector<QPoint> points = ParamPoints(rows);
        auto tree = MakeTree(side, rows);
        SameRowHeight(*tree);
        tree->ExpandAll();
        QAbstractItemView* view = tree->View();
        QWidget* viewport = view->viewport();
        HoverCounter hovers;
        int entered = 0;
        if (side != "corvela") {
            // The view follows the pointer (entered() on each new row), as the control does
            // (a hit test, the hand cursor, paramEntered). QTreeView repaints the row the
            // pointer leaves and the one it enters on its own; the control repaints nothing.
            view->setMouseTracking(true);
            QObject::connect(view, &QAbstractItemView::entered, [&entered] { ++entered; });
        }
        viewport->installEventFilter(&hovers);
        Show(view);
        view->activateWindow();
        view->setFocus();
        QApplication::processEvents();
        auto move = [&](int i) {
            const QPoint at = points[static_cast<std::size_t>(i % 2)];
            QMouseEvent e(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
            QApplication::sendEvent(viewport, &e);
            QApplication::processEvents();
        };
        auto down = [&](int) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
            QApplication::sendEvent(view, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
            QApplication::sendEvent(view, &release);
            QApplication::processEvents();
        };
        viewport->repaint();
        if (scenario == "page") {
            viewport->repaint();
            viewport->repaint(); // the rows' pictures are made when they are asked for again
            MeasureEach(name, 10, [&](int) { viewport->repaint(); });
        } else if (scenario == "hover") {
            move(0); // the pointer enters the view
            move(1);
            MeasureEach(name, 20, move);
        } else {
            tree->SelectFirst();
            QApplication::processEvents();
            down(0);
            down(1);
            MeasureEach(name, 20, down);
        }
        std::printf("%s row height %d, points %d,%d and %d,%d, %d hover moves, %d rows entered, current row '%s'\n",
                    name.c_str(), tree->RowHeight(), points[0].x(), points[0].y(), points[1].x(), points[1].y(),
                    hovers.moves, entered, tree->Current().c_str());
        return 0;
    }

    if (scenario == "load") {
        const std::vector<Row> rows = DemoRows(nodes, false);
        if (side == "corvela") {
            TTreeNodes source;
            TTreeNode* root = nullptr;
            for (const Row& r : rows) {
                TTreeNode* n = source.AddChild(r.level == 0 ? nullptr : root, r.caption);
                if (r.level == 0) root = n;
            }
            const std::vector<std::uint8_t> data = source.WriteData();
            TCorvela control;
            Show(&control);
            Measure(name, [&] {
                control.Items().ReadData(data);
                QApplication::processEvents();
            });
            std::printf("%s %d nodes\n", name.c_str(), control.Items().Count());
        } else {
            PlainTree tree({}, PlainTree::Stock);
            Show(&tree.view);
            Measure(name, [&] {
                tree.Add(rows, false);
                QApplication::processEvents();
            });
            std::printf("%s %zu nodes\n", name.c_str(), tree.items.size());
        }
        return 0;
    }

    const std::vector<Row> rows = DemoRows(nodes, false);
    auto tree = MakeTree(side, rows);
    QAbstractItemView* view = tree->View();
    if (scenario == "expand-built" || scenario == "expand-shown") {
        if (scenario == "expand-shown") Show(view);
        const int roots = tree->RootCount();
        Measure(name, [&] {
            for (int i = 0; i < roots; ++i)
                tree->ExpandRoot(i);
            QApplication::processEvents();
        });
        std::printf("%s %d roots\n", name.c_str(), roots);
    } else if (scenario == "expand-all" || scenario == "expand-recurse" || scenario == "expand-qt" ||
               scenario == "collapse-all") {
        auto* tv = static_cast<QTreeView*>(view);
        if (scenario == "collapse-all") {
            tree->ExpandAll();
            QApplication::processEvents();
        }
        Show(view);
        const auto started = std::chrono::steady_clock::now();
        Measure(name, [&] {
            if (scenario == "expand-all")
                tree->ExpandAll();
            else if (scenario == "expand-recurse")
                tree->ExpandRecursive();
            else if (scenario == "expand-qt")
                tv->expandAll();
            else
                tree->CollapseAll();
            QApplication::processEvents();
            (void)tv->indexAt(QPoint(5, 5)); // the rows laid out
        });
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        // As a user goes on: to the end and back, each painted (native runs only: not counted).
        const auto scrolled = std::chrono::steady_clock::now();
        for (const int to : {tv->verticalScrollBar()->maximum(), 0}) {
            tv->verticalScrollBar()->setValue(to);
            tv->viewport()->repaint();
        }
        const double scrollMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - scrolled).count();
        const QModelIndex last = tv->model()->index(tv->model()->rowCount() - 1, 0);
        std::printf("%s last root %s, scroll range %d, %.0f ms (native), to the end and back %.0f ms\n", name.c_str(),
                    tv->isExpanded(last) ? "expanded" : "collapsed", tv->verticalScrollBar()->maximum(), ms, scrollMs);
    } else { // settext
        tree->ExpandAll();
        Show(view);
        const int count = std::min(1000, nodes);
        std::vector<std::string> captions;
        for (int i = 0; i < count; ++i)
            captions.push_back(bench::ColdVariant(rows[static_cast<std::size_t>(i) * nodes / count].caption,
                                                  static_cast<unsigned>(i) + 1u));
        Measure(name, [&] {
            for (int i = 0; i < count; ++i)
                tree->SetText(static_cast<int>(static_cast<long long>(i) * nodes / count), captions[i]);
            QApplication::processEvents();
        });
        std::printf("%s %d captions\n", name.c_str(), count);
    }
    return 0;
}
