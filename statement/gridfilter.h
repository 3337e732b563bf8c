// The column filter of the statement editor's main grid (Command7, Alt+F1): the kit's filter
// form `filttext` over the grid's own model. The main grid's rows are the page's rows (the
// filter of pages 2-4) narrowed by the column filter in force; each new column filter keeps
// the one in force as its condition, so successive filters narrow each other until the right
// button cancels them. A page change starts without a column filter.
#pragma once

#include <functional>

namespace orve::shell {
class Filttext;
}

namespace orve::statement {

// How the filter form is run: empty runs the modal window; a test drives the form's logic.
inline std::function<void(shell::Filttext&)> filterDialog;

}  // namespace orve::statement
