// Pictures of the statement editor's command row `Commandgroup1`.
#pragma once

#include <QIcon>

namespace orve::statement {

// The picture of Command<n>; none for "F12" (Command2) and "exl" (Command13), which keep their
// captions.
QIcon commandPicture(int n);
// Command12: the rectangle while the grid is wide, the ungroup picture while it is normal.
QIcon gridSizePicture(bool wide);

}  // namespace orve::statement
