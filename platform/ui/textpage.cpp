/*
 * Stores each change to the shared page before calling the listener, which therefore reads the new
 * lines.
 */
#include "platform/ui/textpage.h"

namespace orve::ui {

TextPage& TextPage::instance() {
  static TextPage page;
  return page;
}

void TextPage::say(const QString& line) {
  lines_ << line;
  if (listener_) listener_();
}

void TextPage::clear() {
  lines_.clear();
  if (listener_) listener_();
}

}  // namespace orve::ui
