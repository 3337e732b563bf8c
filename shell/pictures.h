// Pictures of the program's commands, drawn here so that the program carries no image files:
// each is a small line drawing on a transparent ground, made at two scales so that it stays
// sharp on a high-density screen. The tool bars and the statement editor's command row take
// them by what the command does.
#pragma once

#include <QIcon>

namespace orve::shell {

enum class Picture {
  // Commands of browses and forms.
  Exit, AddRow, Move, SortUp, SortDown, Filter, Sum, Print, Store, Layout, Wide, Ungroup, Pick, DeleteAll,
  // The main tool bar.
  Database, Access, Protocol, Settings, Signatures, CursorKeys, Help, Colour, Calendar, Clock, Calculator,
};

QIcon picture(Picture p);

}  // namespace orve::shell
