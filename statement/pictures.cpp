// The pictures of the statement editor's command row, by what each command does (the drawings
// are the shell's, shell/pictures.h).
#include "statement/pictures.h"

#include "shell/pictures.h"

namespace orve::statement {

using shell::Picture;

QIcon commandPicture(int n) {
  switch (n) {
    case 1: return shell::picture(Picture::Exit);
    case 3: return shell::picture(Picture::AddRow);
    case 4: return shell::picture(Picture::Move);
    case 5: return shell::picture(Picture::SortUp);
    case 6: return shell::picture(Picture::SortDown);
    case 7: return shell::picture(Picture::Filter);
    case 8: return shell::picture(Picture::Sum);
    case 9: return shell::picture(Picture::Print);
    case 10: return shell::picture(Picture::Store);
    case 11: return shell::picture(Picture::Layout);
    case 12: return gridSizePicture(false);
    case 14: return shell::picture(Picture::Pick);
    case 15: return shell::picture(Picture::DeleteAll);
    default: return {};
  }
}

QIcon gridSizePicture(bool wide) { return shell::picture(wide ? Picture::Wide : Picture::Ungroup); }

}  // namespace orve::statement
