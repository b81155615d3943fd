// The stored node data: reading (checked in full before the list is touched), writing, and
// the stored form property over it.
#include "platform/treeview/node_data.h"

#include "platform/text/encoding.h"
#include "platform/treeview/tree_model.h"
#include "platform/treeview/tree_view.h"

#include <algorithm>
#include <span>

namespace corvela {

// Turns a node list into a flat byte block and back. Incoming bytes go through one parser that
// builds a separate tree; a check throws that tree away, while a read moves its top-level nodes
// under the list's own hidden root and resets the model around the swap. Writing walks the live
// tree in the same depth-first order the parser expects, so both sides share the record layout and
// the size limits. The form property at the end joins these paths: empty bytes stand for an empty
// list, and validation runs the parser alone.
ENodeDataError::ENodeDataError(std::size_t offset, const std::string& what)
    : std::runtime_error("node data: " + what + " at byte offset " + std::to_string(offset)),
      offset_(offset) {}

namespace {

// Counts what follows the size field, not the four bytes of that field: 5*4 + 4 + 1 = 25. A
// caption of 3 bytes gives a stored size of 28, and the record takes up 32 bytes.
constexpr std::size_t kRecordFixed = 25; // five numbers, the child count, the text length
// The most a one-byte length can hold; it also sets the upper size limit, 25 + 255 = 280.
constexpr std::size_t kMaxText = 255;

// Built byte by byte, so neither the host's byte order nor alignment matters. There is no bounds
// check: the caller must know that at + 3 lies inside d. The bytes FF FF FF FF come back as -1.
std::int32_t Read32(std::span<const std::uint8_t> d, std::size_t at) {
    const std::uint32_t v = static_cast<std::uint32_t>(d[at]) | static_cast<std::uint32_t>(d[at + 1]) << 8 |
                            static_cast<std::uint32_t>(d[at + 2]) << 16 |
                            static_cast<std::uint32_t>(d[at + 3]) << 24;
    return static_cast<std::int32_t>(v);
}

void Write32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 24));
}

} // namespace

// Parses the whole block into a detached tree under a fresh hidden root; nothing of the
// list is touched, so a failure leaves it as it was. Iterative: nesting depth is bounded
// only by the data.
std::unique_ptr<TTreeNode> TTreeNodes::ParseData(TConstSpan<std::uint8_t> data, TTreeNodes* owner,
                                                 int& count) {
    const std::span<const std::uint8_t> d(data.data(), data.size());
    const std::size_t n = d.size();
    if (n < 4) throw ENodeDataError(0, "the data ends before the root count");
    const std::int32_t roots = Read32(d, 0);
    if (roots < 0) throw ENodeDataError(0, "negative root count " + std::to_string(roots));
    // Having no parent, this root gets level -1, so the top-level nodes parsed under it start at
    // level 0.
    std::unique_ptr<TTreeNode> top(new TTreeNode(owner, nullptr));
    count = 0;

    struct Pending {
        TTreeNode* parent;
        std::int32_t left; // records still to read under parent
    };
    // One entry per open parent. With one root A that has two children, the stack goes {top,1},
    // then {top,0},{A,2}, and each entry is popped once its count reaches 0. A root count of 0
    // ends the loop at once.
    std::vector<Pending> stack{{top.get(), roots}};
    std::size_t pos = 4;
    while (!stack.empty()) {
        if (stack.back().left == 0) {
            stack.pop_back();
            continue;
        }
        --stack.back().left;
        // Copied out of the entry, because the push at the end of the loop may move the stack's
        // storage.
        TTreeNode* parent = stack.back().parent;
        if (pos + 4 > n)
            throw ENodeDataError(pos, parent == top.get()
                                          ? "the data ends where a root node record was expected"
                                          : "the data ends where a child node record was expected "
                                            "(child count larger than what follows)");
        const std::int32_t size = Read32(d, pos);
        // Also rejects negative sizes, which the casts to size_t below would otherwise turn into
        // huge ones.
        if (size < static_cast<std::int32_t>(kRecordFixed) ||
            size > static_cast<std::int32_t>(kRecordFixed + kMaxText))
            throw ENodeDataError(pos, "node record size " + std::to_string(size) + " is outside 25..280");
        // From here on the fixed fields need no checks of their own: size is at least 25 and the
        // whole record lies inside the data.
        if (pos + 4 + static_cast<std::size_t>(size) > n)
            throw ENodeDataError(pos, "node record size " + std::to_string(size) +
                                          " runs past the end of the data");
        const std::size_t b = pos + 4;
        const std::size_t len = d[b + 24];
        if (kRecordFixed + len != static_cast<std::size_t>(size))
            throw ENodeDataError(pos, "node record size " + std::to_string(size) +
                                          " does not match its text length " + std::to_string(len));
        // A count larger than the remaining records passes here and fails later, when the next
        // record is expected at the end of the data. Nothing is allocated from it in advance.
        const std::int32_t children = Read32(d, b + 20);
        if (children < 0) throw ENodeDataError(b + 20, "negative child count " + std::to_string(children));

        auto owned = std::unique_ptr<TTreeNode>(new TTreeNode(owner, parent));
        TTreeNode* node = owned.get();
        node->imageIndex_ = Read32(d, b);
        node->selectedIndex_ = Read32(d, b + 4);
        node->stateIndex_ = Read32(d, b + 8);
        node->overlayIndex_ = Read32(d, b + 12);
        // Passing through the unsigned type keeps a set top bit from being sign-extended where
        // uintptr_t is wider: FF FF FF FF becomes 4294967295.
        node->data_ = static_cast<std::uint32_t>(Read32(d, b + 16));
        node->AssignText(
            StoredTextToUtf8(std::string_view(reinterpret_cast<const char*>(d.data() + b + 25), len)));
        // Taken before the push, while Count() still equals the new node's position.
        node->index_ = parent->Count();
        parent->children_.push_back(std::move(owned));
        ++count;
        pos = b + static_cast<std::size_t>(size);
        // A node's children follow its own record directly, so its entry must be on top before the
        // next record is read.
        if (children > 0) stack.push_back({node, children});
    }
    if (pos != n) throw ENodeDataError(pos, "unexpected bytes after the last node");
    return top;
}

void TTreeNodes::CheckData(TConstSpan<std::uint8_t> data) {
    // With no owner, the parsed nodes belong to no list; they are destroyed when the result is
    // dropped.
    int count = 0;
    (void)ParseData(data, nullptr, count);
}

void TTreeNodes::ReadData(TConstSpan<std::uint8_t> data) {
    int count = 0;
    // Must come first: if it throws, neither the view nor the model has been told of a change.
    std::unique_ptr<TTreeNode> fresh = ParseData(data, this, count);
    if (view_)
        for (auto& c : root_->children_)
            view_->NodesDeleting(c.get());
    model_->BeginReset();
    // Holds the old nodes until the function returns, after EndReset, since the model's indexes
    // carry node pointers.
    std::vector<std::unique_ptr<TTreeNode>> gone = std::move(root_->children_);
    root_->children_ = std::move(fresh->children_);
    // The parsed top-level nodes still point to the temporary root, which dies with fresh. Deeper
    // nodes already have the right parent, and levels match because both roots are at -1.
    for (auto& c : root_->children_)
        c->parent_ = root_.get();
    selected_ = nullptr;
    count_ = count;
    FlatChanged();
    model_->EndReset();
    if (view_) view_->ColumnWidthChanged();
}

std::vector<std::uint8_t> TTreeNodes::WriteData() const {
    std::vector<std::uint8_t> out;
    Write32(out, static_cast<std::uint32_t>(root_->Count()));
    std::vector<const TTreeNode*> stack;
    // Pushed in reverse so that the first sibling is popped, and written, first.
    for (auto it = root_->children_.rbegin(); it != root_->children_.rend(); ++it)
        stack.push_back(it->get());
    while (!stack.empty()) {
        const TTreeNode* n = stack.back();
        stack.pop_back();
        // At most 255, so it fits the length byte. A caption of 200 two-byte characters is stored
        // as 254 bytes, as the 255th would split a character.
        const std::size_t len = Utf8PrefixLength(n->text_, kMaxText);
        Write32(out, static_cast<std::uint32_t>(kRecordFixed + len));
        Write32(out, static_cast<std::uint32_t>(n->imageIndex_));
        Write32(out, static_cast<std::uint32_t>(n->selectedIndex_));
        Write32(out, static_cast<std::uint32_t>(n->stateIndex_));
        Write32(out, static_cast<std::uint32_t>(n->overlayIndex_));
        Write32(out, static_cast<std::uint32_t>(n->data_));
        Write32(out, static_cast<std::uint32_t>(n->Count()));
        out.push_back(static_cast<std::uint8_t>(len));
        out.insert(out.end(), n->text_.begin(), n->text_.begin() + static_cast<std::ptrdiff_t>(len));
        for (auto it = n->children_.rbegin(); it != n->children_.rend(); ++it)
            stack.push_back(it->get());
    }
    return out;
}

TPropInfo ItemsDataProperty(std::function<TTreeNodes&(TComponent&)> items) {
    TPropInfo p;
    p.Name = "Items.Data";
    p.Type = TPropType::Binary;
    // An empty list yields no bytes instead of a four-byte zero count, which makes the value equal
    // to the default below.
    p.Get = [items](const TComponent& c) {
        const TTreeNodes& nodes = items(const_cast<TComponent&>(c));
        return TValue::Binary(nodes.Count() ? nodes.WriteData() : std::vector<std::uint8_t>{});
    };
    p.Set = [items](TComponent& c, const TValue& v) {
        // ReadData would throw on an empty block, as it needs at least the root count; Validate
        // makes the same exception.
        if (v.Bytes.empty())
            items(c).Clear();
        else
            items(c).ReadData(v.Bytes);
    };
    p.Validate = [](const TValue& v) {
        if (!v.Bytes.empty()) TTreeNodes::CheckData(v.Bytes);
    };
    p.Default = TValue::Binary({});
    return p;
}

} // namespace corvela
