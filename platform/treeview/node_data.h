// The stored node data of a node list (TTreeNodes::ReadData, WriteData) as a stored form
// property, and the error a bad block raises.
#pragma once

#include "corvela/corvela_export.h"

#include "platform/forms/components.h"
#include "platform/treeview/tree_nodes.h"

#include <functional>
#include <stdexcept>
#include <string>

namespace corvela {

// Stored node data that is truncated or inconsistent.
class CORVELA_EXPORT ENodeDataError : public std::runtime_error {
  public:
    ENodeDataError(std::size_t offset, const std::string& what);
    std::size_t Offset() const { return offset_; }

  private:
    std::size_t offset_;
};

// The stored form's "Items.Data" of a node list reached through items(component): the node
// data, written only when there are nodes; checked in full before a form is built.
CORVELA_EXPORT TPropInfo ItemsDataProperty(std::function<TTreeNodes&(TComponent&)> items);

} // namespace corvela
