// Fuzz target for the stored node data reader.
//
// Input: a node data block as a stored form holds it. A block is either refused (with the
// same error by the check and by the reader, the list untouched) or read; what was read is
// written and read again to the same nodes, its captions UTF-8 and at most 255 bytes.
#include "fuzz_check.h"
#include "platform/text/encoding.h"
#include "platform/treeview/treeview.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

using namespace corvela;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> block(data, size);
    std::string checkError;
    try {
        TTreeNodes::CheckData(block);
    } catch (const ENodeDataError& e) {
        checkError = e.what();
    }

    TTreeNodes items;
    items.Add(nullptr, "kept");
    try {
        items.ReadData(block);
    } catch (const ENodeDataError& e) {
        FUZZ_CHECK(checkError == e.what());
        FUZZ_CHECK(items.Count() == 1 && items.GetFirstNode()->Text() == "kept");
        return 0;
    }
    FUZZ_CHECK(checkError.empty());

    const std::vector<std::uint8_t> written = items.WriteData();
    TTreeNodes back;
    back.ReadData(written);
    FUZZ_CHECK(back.Count() == items.Count());
    FUZZ_CHECK(back.WriteData() == written);
    for (int i = 0; i < back.Count(); ++i) {
        const TTreeNode* n = back.Item(i);
        FUZZ_CHECK(IsValidUtf8(n->Text()) && n->Text().size() <= 255);
        FUZZ_CHECK(n->Level() == items.Item(i)->Level());
    }
    back.Clear();
    FUZZ_CHECK(back.Count() == 0);
    return 0;
}
