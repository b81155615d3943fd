// The tree view in one include: the node list, its stored data, the view.
#pragma once

#include "platform/forms/streaming.h"
#include "platform/treeview/node_data.h"
#include "platform/treeview/tree_nodes.h"
#include "platform/treeview/tree_view.h"
