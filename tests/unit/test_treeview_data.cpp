// The node list without a view: structure and the stored node data.
#include "platform/treeview/treeview.h"
#include "unit/demo_tree.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

namespace corvela {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads four bytes, lowest first, and needs at + 3 to lie inside the buffer. The top byte is
// widened to unsigned before the shift so that it does not run into the sign bit of an int; four
// FF bytes then come out as -1.
std::int32_t At32(const Bytes& b, std::size_t at) {
    return static_cast<std::int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 |
                                     static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// Overwrites four bytes in place and does not grow the buffer. Going through unsigned makes the
// shifts well defined for negative values: -5 is stored as FB FF FF FF.
void Put32(Bytes& b, std::size_t at, std::int32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
}

// Level and caption of every node in absolute order.
std::vector<std::pair<int, std::string>> Outline(const TTreeNodes& items) {
    std::vector<std::pair<int, std::string>> out;
    for (int i = 0; i < items.Count(); ++i)
        out.emplace_back(items.Item(i)->Level(), items.Item(i)->Text());
    return out;
}

TEST(NodeData, DemoTreeIsWrittenAsItsEightHundredBytesAndReadBackTheSame) {
    TTreeNodes items;
    testing::AddDemoNodes(items);
    const Bytes data = items.WriteData();

    // Stops the test on a wrong size, since the fixed offsets below would otherwise read the wrong
    // fields or run past the end.
    ASSERT_EQ(data.size(), 800u);
    EXPECT_EQ(At32(data, 0), 3);       // roots
    EXPECT_EQ(At32(data, 4), 25 + 24); // "<B>Computer supplies</B>"
    EXPECT_EQ(At32(data, 8 + 8), -1);  // state index
    EXPECT_EQ(At32(data, 8 + 20), 4);  // its four children
    EXPECT_EQ(data[8 + 24], 24);       // text length byte
    EXPECT_EQ(std::string(data.begin() + 33, data.begin() + 57), "<B>Computer supplies</B>");

    TTreeNodes back;
    back.ReadData(data);
    EXPECT_EQ(back.WriteData(), data);
    EXPECT_EQ(Outline(back), Outline(items));
    EXPECT_EQ(back.RootCount(), 3);
    // The outline compares levels and captions only, so the parent link and the absolute index are
    // checked on their own.
    EXPECT_EQ(back.Item(9)->Parent(), back.Item(7));
    EXPECT_EQ(back.Item(10)->AbsoluteIndex(), 10);
}

TEST(NodeData, NumbersAndLongCaptionsOnTheWayThrough) {
    TTreeNodes items;
    // The text length is stored in one byte, so 300 characters are cut to 255. With the fixed 25
    // bytes that gives 280, the largest record size the reader accepts.
    TTreeNode* n = items.Add(nullptr, std::string(300, 'x'));
    n->SetImageIndex(7);
    n->SetSelectedIndex(-3);
    n->SetStateIndex(2);
    n->SetOverlayIndex(1);
    // Has its top bit set, so it would come back as a different value if it were handled as a
    // signed number on the way.
    n->SetData(0xDEADBEEF);
    const Bytes data = items.WriteData();
    EXPECT_EQ(At32(data, 4), 280); // caption cut to 255

    TTreeNodes back;
    back.ReadData(data);
    const TTreeNode* b = back.GetFirstNode();
    EXPECT_EQ(b->Text(), std::string(255, 'x'));
    EXPECT_EQ(b->ImageIndex(), 7);
    EXPECT_EQ(b->SelectedIndex(), -3);
    EXPECT_EQ(b->StateIndex(), 2);
    EXPECT_EQ(b->OverlayIndex(), 1);
    EXPECT_EQ(b->Data(), 0xDEADBEEFu);
}

TEST(NodeData, AHundredThousandLevelsReadWriteExpandAndDeleteWithoutRecursion) {
    constexpr int kDepth = 100000;
    TTreeNodes items;
    TTreeNode* n = nullptr;
    // Each node becomes the only child of the one before it. In such a chain the absolute index
    // equals the level, which the checks below rely on when they use a level as an index.
    for (int i = 0; i < kDepth; ++i)
        n = items.AddChild(n, "d");
    const Bytes data = items.WriteData();
    TTreeNodes back;
    back.ReadData(data);
    EXPECT_EQ(back.Count(), kDepth);
    EXPECT_EQ(back.Item(kDepth - 1)->Level(), kDepth - 1);
    EXPECT_EQ(back.WriteData(), data);

    back.GetFirstNode()->Expand(true);
    EXPECT_TRUE(back.Item(TTreeNode::kMaxExpandLevel - 1)->Expanded());
    EXPECT_FALSE(back.Item(TTreeNode::kMaxExpandLevel)->Expanded()); // deeper than a view can show
    back.GetFirstNode()->Collapse(true);
    EXPECT_FALSE(back.Item(1)->Expanded());

    // Takes the whole lower half with it: the nodes 50000 to 99999 go and 50000 remain.
    back.Item(kDepth / 2)->Delete();
    EXPECT_EQ(back.Count(), kDepth / 2);
    back.Clear();
    EXPECT_EQ(back.Count(), 0);
}

// A broken block: how it is made from good data (two roots, the first with one child,
// 4 + 30 + 31 + 30 = 95 bytes), where reading must stop and what it says.
struct BadData {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing. Each
    // one damages its own fresh copy of the good data.
    void (*spoil)(Bytes&);
    // Where the faulty field or record begins, not where the missing byte would be: a last record
    // cut short by 3 bytes is still reported at 65, its start.
    std::size_t offset;
    const char* says;
};

// The records start at 4 for A, 34 for Bb and 65 for C, and the data ends at 95. The table below
// depends on these offsets, so changing a caption here shifts them.
Bytes GoodData() {
    TTreeNodes items;
    TTreeNode* a = items.Add(nullptr, "A");
    items.AddChild(a, "Bb");
    items.Add(nullptr, "C");
    return items.WriteData();
}

// Inside a record the child count lies at 4 + 20 and the text length at 4 + 24. The child count of
// C is thus at 89; raising it to 2 makes the reader look for a child at 95, where nothing is left.
const BadData kBadData[] = {
    {"empty", [](Bytes& b) { b.clear(); }, 0, "root count"},
    {"cut inside the root count", [](Bytes& b) { b.resize(3); }, 0, "root count"},
    {"negative root count", [](Bytes& b) { Put32(b, 0, -1); }, 0, "negative root count"},
    {"cut inside the last record", [](Bytes& b) { b.resize(b.size() - 3); }, 65, "runs past the end"},
    {"cut inside a size field", [](Bytes& b) { b.resize(67); }, 65, "root node record"},
    {"more roots than records", [](Bytes& b) { Put32(b, 0, 3); }, 95, "root node record"},
    {"child count larger than what follows", [](Bytes& b) { Put32(b, 65 + 4 + 20, 2); }, 95,
     "child node record"},
    {"negative child count", [](Bytes& b) { Put32(b, 4 + 4 + 20, -5); }, 28, "negative child count"},
    {"size past the end", [](Bytes& b) { Put32(b, 65, 200); }, 65, "runs past the end"},
    {"size below a record's fixed part", [](Bytes& b) { Put32(b, 4, 24); }, 4, "outside 25..280"},
    {"size not matching the text length", [](Bytes& b) { Put32(b, 4, 27); }, 4,
     "does not match its text length 1"},
    {"text length not matching the size", [](Bytes& b) { b[4 + 4 + 24] = 0; }, 4,
     "does not match its text length 0"},
    {"bytes after the last node", [](Bytes& b) { b.push_back(0); }, 95, "after the last node"},
};

class NodeDataErrors : public ::testing::TestWithParam<BadData> {};

TEST_P(NodeDataErrors, SayWhereAndLeaveTheTreeAsItWas) {
    TTreeNodes items;
    testing::AddDemoNodes(items);
    // A selection gives the tree some state that is not part of the node data, so the test can see
    // whether a failed read disturbs it.
    items.Item(2)->SetSelected(true);
    const Bytes before = items.WriteData();
    const TTreeNode* selected = items.Selected();

    Bytes data = GoodData();
    ASSERT_EQ(data.size(), 95u);
    GetParam().spoil(data);
    try {
        items.ReadData(data);
        FAIL() << "read without complaint";
    } catch (const ENodeDataError& e) {
        EXPECT_EQ(e.Offset(), GetParam().offset) << e.what();
        EXPECT_NE(std::string(e.what()).find(GetParam().says), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("byte offset " + std::to_string(GetParam().offset)),
                  std::string::npos);
    }
    EXPECT_EQ(items.WriteData(), before);
    EXPECT_EQ(items.Count(), 11);
    // Compares the pointer and not the caption, so the original node must still be there; a tree
    // rebuilt with equal content would not be enough.
    EXPECT_EQ(items.Selected(), selected);
    // The check on its own must reject the same bytes, without a tree to read them into.
    EXPECT_THROW(TTreeNodes::CheckData(data), ENodeDataError);
}

// Turns each case name into one GoogleTest accepts, for example "size past the end" into
// size_past_the_end.
INSTANTIATE_TEST_SUITE_P(Broken, NodeDataErrors, ::testing::ValuesIn(kBadData), [](const auto& info) {
    std::string n = info.param.name;
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
});

TEST(NodeList, AbsoluteOrderFollowsInsertsAndDeletes) {
    TTreeNodes items;
    TTreeNode* a = items.Add(nullptr, "a");
    TTreeNode* c = items.Add(nullptr, "c");
    items.AddChild(a, "a2");
    items.AddChildFirst(a, "a1");
    // Inserts in front of c at the same level, so b lands after the whole subtree of a and not
    // directly after a.
    items.Insert(c, "b");
    items.AddChild(c, "c1");
    auto texts = [&] {
        std::string s;
        for (int i = 0; i < items.Count(); ++i)
            s += items[i]->Text() + " ";
        return s;
    };
    EXPECT_EQ(texts(), "a a1 a2 b c c1 ");
    EXPECT_EQ(c->AbsoluteIndex(), 4);
    // GetNext walks in absolute order and enters children, so three steps from a pass a1 and a2
    // and reach b.
    EXPECT_EQ(a->GetNext()->GetNext()->GetNext(), items[3]);

    items[1]->SetSelected(true);
    a->Delete(); // takes the selected child with it
    EXPECT_EQ(texts(), "b c c1 ");
    EXPECT_EQ(items.Count(), 3);
    EXPECT_EQ(items.Selected(), nullptr);
    // With a and its children gone, b and c are the only roots. The absolute index and the index
    // among siblings are therefore both 1, and both must be up to date after the deletion.
    EXPECT_EQ(c->AbsoluteIndex(), 1);
    EXPECT_EQ(c->Index(), 1);
    EXPECT_EQ(items[2]->Parent(), c);
}

TEST(NodeList, NodesWithoutChildrenDoNotStayExpanded) {
    TTreeNodes items;
    TTreeNode* a = items.Add(nullptr, "a");
    // Expanding has no effect on a node without children, so the flag stays false; the same call
    // works once a child exists.
    a->SetExpanded(true);
    EXPECT_FALSE(a->Expanded());
    TTreeNode* child = items.AddChild(a, "child");
    a->SetExpanded(true);
    EXPECT_TRUE(a->Expanded());
    EXPECT_TRUE(child->IsVisible());
    // Removing the last child must also reset the parent's expanded flag, or a later child would
    // appear already unfolded.
    child->Delete();
    EXPECT_FALSE(a->Expanded());
}

} // namespace
} // namespace corvela
