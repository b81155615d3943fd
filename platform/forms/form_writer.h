// Writing a stored form description: components -> text (see form_reader.h for the format).
#pragma once

#include "corvela/corvela_export.h"

#include "platform/forms/components.h"

#include <stdexcept>

namespace corvela {

class CORVELA_EXPORT EWriteError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The description of root and the components it owns, nested by ParentComponent.
CORVELA_EXPORT std::string WriteComponent(const TComponent& root, const TClassRegistry& registry);

} // namespace corvela
