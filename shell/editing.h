// The platform's pads of the menu bar: editing in the focused field or browse ("Правка": undo,
// cut, paste …, find, find again, replace) and the list of tool bars ("Представление →
// Панели инструментов..."). They act on whatever has the focus: a text field, a text box or a
// browse; the browse is searched cell by cell from the current one on, row by row.
#pragma once

#include <QString>

class QWidget;
class QDialog;

namespace orve::ui {
class MainWindow;
}

namespace orve::shell::editing {

// Finds `text` (letter case ignored) after the cursor of `w` and selects it (makes the cell
// current in a browse), starting again from the beginning when the end is reached. False when
// `w` holds no such text.
bool findIn(QWidget* w, const QString& text);
// Replaces the next occurrence of `text` in `w` (in a browse: within the next cell that holds it
// and can be edited) by `by`. False when there was none to replace.
bool replaceIn(QWidget* w, const QString& text, const QString& by);

// The menu's commands on the focused widget: the questions through the interaction layer,
// "Текст не найден." when the search finds nothing.
void find();
void findAgain();
void replace();
// Runs one of the standard edits ("undo", "redo", "cut", "copy", "paste", "selectAll",
// "clear") on the focused text field or text box.
void standardEdit(const char* what);

// A small dialog listing the main window's tool bars with a check box each (ticked: shown).
QDialog* toolBarsDialog(ui::MainWindow& main);

}  // namespace orve::shell::editing
