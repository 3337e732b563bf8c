// Small helpers the import framework's tables share: fields addressed by name (a missing field
// reads as empty or 0), the name beside a table for a file that is swapped in, and the picture
// buttons of its forms.
#pragma once

#include <QPushButton>
#include <QStyle>
#include <functional>
#include <unistd.h>

#include "platform/dbf/dbf.h"
#include "platform/ui/forms.h"

namespace orve::import {

inline int fieldOf(const DbfTable& t, const char* name) { return t.fieldIndex(QString::fromLatin1(name)); }
inline QString textOf(const DbfRecord& r, int f) { return f < 0 ? QString() : r.text(f); }
inline int numberOf(const DbfRecord& r, int f) {
  if (f < 0) return 0;
  const Value v = r.get(f);
  return v.isNumber() ? int(v.number().toInt64()) : 0;
}

// A name of our own beside the table for a file that is swapped in.
inline QString aside(const QString& path) { return path + QStringLiteral(".%1.new").arg(getpid()); }

inline QPushButton* pictureButton(QWidget* parent, const QString& name, QStyle::StandardPixmap picture, const QString& tip,
                                  std::function<void()> click = {}) {
  QPushButton* b = ui::button(parent, name, QString(), std::move(click));
  b->setIcon(parent->style()->standardIcon(picture));
  b->setToolTip(tip);
  return b;
}

}  // namespace orve::import
