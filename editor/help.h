// The help overlay ('?'): every key of the editor in a few words, over the map view.
#pragma once

#include "editor/editor.h"

namespace vellori {

// Shows the keys until any key (or mouse report) comes, which closes the help and does nothing
// else; the page comes back exactly. Returns false when no key will ever come.
bool RUN_HELP(Editor& editor);

}  // namespace vellori
