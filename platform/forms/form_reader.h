// Reading a stored form description: text -> components, all or nothing.
//
// The text looks like this:
//
//   object Form1: TForm1
//     Caption = 'It''s a form'
//     Font.Style = [fsBold]
//     object Tree1: TCustomTreeView
//       Color = clWindow
//       Items.Data = {
//         0100000021000000...
//         ...}
//     end
//   end
#pragma once

#include "corvela/corvela_export.h"

#include "platform/forms/components.h"

#include <stdexcept>

namespace corvela {

// A form description that cannot be read. The message starts with "line N: ".
class CORVELA_EXPORT EReadError : public std::runtime_error {
  public:
    EReadError(int line, const std::string& what);
    int Line() const { return line_; }

  private:
    int line_;
};

// Builds the root object of text and everything in it, or throws EReadError and leaves
// nothing behind: the whole text is parsed and checked against the registry (classes,
// properties, value types, methods, component names, each property's own Validate) before
// the first component is made, and whatever was made is freed if a setter still fails.
// Loaded runs on the root and then on every component in the order they were read.
// With an owner, the owner frees the result as well: release the pointer once it is kept.
CORVELA_EXPORT std::unique_ptr<TComponent> ReadComponent(std::string_view text, const TClassRegistry& registry,
                                          TComponent* owner = nullptr);

// Reads text into an existing root (a form that was constructed first), whose class must be
// the one the text names. A failure found by the checks touches nothing; if a setter still
// fails, the components made so far are freed, but values already set on root stay.
CORVELA_EXPORT void ReadComponentInto(TComponent& root, std::string_view text, const TClassRegistry& registry);

} // namespace corvela
