// Large trees: TCorvela against a plain QTreeView over a QStandardItemModel holding the same
// rows' stripped text, each scenario in its own process.
//
//   corvela_tree_driver <scenario> <corvela|plain|document> <nodes>
//
//   scroll        demo-shaped captions, every one distinct, every group open, both views at
//                 the same row height: scroll to 20 new positions and paint each
//   expand-built  expand each root of a tree that was built but never shown, one by one
//                 through the node API (no update bracket), then let the view settle
//   expand-shown  the same on a tree on screen
//   settext       give 1,000 nodes spread over an open tree on screen a new caption
//   load          read stored node data into a control on screen (plain: the same rows
//                 added to its model)
//   mem           (not under callgrind) 30,000-ish distinct 1,000-character captions scrolled
//                 through page by page: prints peak and current RSS in kB
//   ("document" paints each caption as a QTextDocument in a QTreeView; scroll only, for scale)
//
// Under callgrind (--instr-atstart=no) only the scenario's own work is counted, set-up is
// not; the result is dumped as "<scenario>/<side>/<nodes>".

#include "bench/bench_support.h"
#include "corvela/control/corvela.h"
#include "corvela/markup/markup_layout.h"
#include "corvela/markup/markup_text.h"
#include "platform/graphics/qtcanvas.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QTreeView>

#include <valgrind/callgrind.h>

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

QString Plain(const std::string& caption) {
    return QtCanvas::DecodeText(StripMarkup(caption));
}

// The two trees holding rows, behind one face so the scenarios read once.
struct Tree {
    virtual ~Tree() = default;
    virtual QAbstractItemView* View() = 0;
    virtual int RootCount() = 0;
    virtual void ExpandRoot(int i) = 0;
    virtual void ExpandAll() = 0;
    virtual int RowHeight() = 0;
    virtual void SetRowHeight(int h) = 0;
    // Node number n in depth-first order gets a new caption.
    virtual void SetText(int n, const std::string& caption) = 0;
    virtual std::size_t LayoutBytes() { return 0; } // what the view keeps of laid-out captions
};

struct CorvelaTree : Tree {
    std::size_t LayoutBytes() override { return control.LayoutBytes(); }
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
    int RowHeight() override { return control.ItemHeight(); }
    void SetRowHeight(int h) override { control.SetItemHeight(h); }
    void SetText(int n, const std::string& caption) override { nodes[n]->SetText(caption); }

  private:
    TTreeNode* lastRoot_ = nullptr;
};

struct PlainTree : Tree {
    QStandardItemModel model;
    QTreeView view;
    std::vector<QStandardItem*> items;

    PlainTree(const std::vector<Row>& rows, bool document) {
        Add(rows, document);
        view.setHeaderHidden(true);
        view.setUniformRowHeights(true);
        view.setFont(QtCanvas::ToQFont(TFont())); // the control's default font
        view.setModel(&model);
        document_ = document;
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
    int RowHeight() override { return view.sizeHintForRow(0); }
    void SetRowHeight(int h) override {
        view.setItemDelegate(document_ ? new HtmlDelegate(h, &view) : new FixedHeightDelegate(h, &view));
    }
    void SetText(int n, const std::string& caption) override { items[n]->setText(Plain(caption)); }

  private:
    bool document_ = false;
};

std::unique_ptr<Tree> MakeTree(const std::string& side, const std::vector<Row>& rows) {
    if (side == "corvela") return std::make_unique<CorvelaTree>(rows);
    return std::make_unique<PlainTree>(rows, side == "document");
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
                       scenario == "settext" || scenario == "load" || scenario == "mem";
    if (nodes < 1 || !known || (side != "corvela" && side != "plain" && side != "document")) {
        std::fprintf(stderr,
                     "usage: %s <scroll|expand-built|expand-shown|settext|load|mem> <corvela|plain|document> "
                     "<nodes>\n",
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
            std::size_t cacheMax = 0, layoutMax = 0;
            for (int v = 0; v <= bar->maximum(); v += std::max(1, bar->pageStep())) {
                bar->setValue(v);
                view->viewport()->render(&image);
                cacheMax = std::max(cacheMax, QtCanvas::CacheBytes());
                layoutMax = std::max(layoutMax, tree->LayoutBytes());
            }
            std::printf("%s peak-rss-kb %ld rss-kb %ld cache-max-bytes %zu cache-budget %zu layout-max-bytes %zu "
                        "layout-budget %zu\n",
                        name.c_str(), StatusKb("VmHWM:"), StatusKb("VmRSS:"), cacheMax, QtCanvas::CacheBudget(),
                        layoutMax, TMarkupLayoutCache::kDefaultBudget);
        }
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
            PlainTree tree({}, false);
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
