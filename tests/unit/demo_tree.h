// The demo's eleven nodes (a computer order), shared by the node data and view tests.
#pragma once

#include "platform/treeview/treeview.h"

#include <string>
#include <vector>

namespace corvela::testing {

struct DemoNode {
    int level;
    const char* caption;
};

inline const std::vector<DemoNode>& DemoNodes() {
    static const std::vector<DemoNode> nodes = {
        {0, "<B>Computer supplies</B>"},
        {1, "Case : <U><A href=\"case\">Desktop</A></U>"},
        {1, "CPU : <U><A href=\"cpu\">Pentium 750</A></U>"},
        {1, "Keyboard : <U><A href=\"keyb\">Cherry</A></U>"},
        {1, "Brand : <U><A href=\"mm\" class=\"LIST\" props=\"Compaq,Dell,IBM \">IBM</A></u>"},
        {0, "<B>Software</B>"},
        {1, "<IMG src=\"idx:1\">OS installed : <U><A href=\"os\">Yes</A></U>"},
        {0, "<B>Customer</B>"},
        {1, "Customer name : <U><A href=\"name\">?</A></U>"},
        {1, "Order date : <U><A href=\"date\" class=\"DATE\">17/07/2001</A></u>"},
        {1, "Number of users : <U><A href=\"drivers\" class=\"SPIN\">1</A></u>"},
    };
    return nodes;
}

// Adds the demo nodes as the demo stores them: image 0, selected 0, state -1, overlay -1.
inline void AddDemoNodes(TTreeNodes& items) {
    TTreeNode* root = nullptr;
    for (const DemoNode& d : DemoNodes()) {
        TTreeNode* n = d.level == 0 ? items.Add(nullptr, d.caption) : items.AddChild(root, d.caption);
        if (d.level == 0) root = n;
        n->SetImageIndex(0);
        n->SetSelectedIndex(0);
        n->SetStateIndex(-1);
        n->SetOverlayIndex(-1);
    }
}

} // namespace corvela::testing
