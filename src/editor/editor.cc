#include "editor/editor.h"

namespace belz::editor {

void editor(console::Console&, shell::SharedState&) {}

}  // namespace belz::editor
