// The help form `thelp`: a small window of ours showing one topic of the manual file
// `HLP\thelp.txt` of the program folder. The file is text in code page 1251; a topic begins at
// a line "[name]" and runs to the next such line. A topic asked for that the manual lacks is
// answered by the longest topic that begins it ("brwclick" for "brwclickTSP2N"), else by a
// line saying there is no help on it. The registry's "thelp" takes the topic and, from some
// callers, a screen row and column (the window opens near them).
#pragma once

#include <QString>

class QWidget;

namespace orve::shell {

// The text of `topic` in the manual at `realPath`; empty when neither it nor a topic that
// begins it is there (or the file is missing).
QString helpText(const QString& realPath, const QString& topic);
// The manual of the program folder `dfoxus1`.
QString manualPath();
// Shows the help window on `topic` (one window, reused); `row` and `column` in characters.
void thelp(const QString& topic, int row = 0, int column = 0);
// The open help window, or nullptr.
QWidget* helpWindow();

}  // namespace orve::shell
