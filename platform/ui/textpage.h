// The main window's text page: lines a routine writes on the desk of the main window while it
// works (the tables it goes through, the findings of a check), cleared when it is done.
//
// The page is one per program, kept here so that routines write to it with or without a window
// (tests read `lines()`); the main window shows it on its desk, below any working area, and
// follows every change. Waiting for a key over the page is the interaction layer's wait window,
// which a click ends as Enter does.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace orve::ui {

class TextPage {
 public:
  static TextPage& instance();

  // Writes `line` on a new line.
  void say(const QString& line);
  void clear();
  const QStringList& lines() const { return lines_; }

  // Called after every change (the main window's view); one listener, nullptr removes it.
  void setListener(std::function<void()> listener) { listener_ = std::move(listener); }

 private:
  QStringList lines_;
  std::function<void()> listener_;
};

inline TextPage& textPage() { return TextPage::instance(); }

}  // namespace orve::ui
