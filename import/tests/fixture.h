// A database folder with its `nvers` folder for the layout descriptions, the session pointed at
// it, scripted messages, and helpers to read tables back with python3-dbfread.
#pragma once

#include <QCoreApplication>
#include <QMouseEvent>
#include <QProcess>
#include <QWidget>

#include "import/layouts.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/interaction.h"
#include "shell/state.h"

namespace orve::import::test {

using namespace orve::test;

struct Db {
  TempDir dir;
  ui::ScriptedInteraction ui;
  ui::ScopedInteraction scope{ui};
  Db() {
    shell::puth = dir.path() + QLatin1Char('/');
    shell::vvvkrn = QString();
  }
  QString table(const char* name) const { return nversTable(QString::fromLatin1(name)); }
};

// python3-dbfread's view of a table: "name TYPE(len,dec) …" then one line per undeleted row.
inline QString dbfread(const QString& path, const QString& fields = QString()) {
  QProcess p;
  p.start(QStringLiteral("/usr/bin/python3"),
          {QStringLiteral("-c"),
           QStringLiteral("import sys,dbfread\n"
                          "t=dbfread.DBF(sys.argv[1],encoding='cp1251')\n"
                          "print(' '.join('%s %s(%d,%d)'%(f.name,f.type,f.length,f.decimal_count) for f in t.fields))\n"
                          "want=[w for w in sys.argv[2].split(',') if w]\n"
                          "for r in t:\n"
                          "  print('|'.join(str(r[k]).strip() if r[k] is not None else '' for k in (want or r.keys())))\n"),
           path, fields});
  p.waitForFinished();
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

inline void click(QWidget* w) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &press);
  QCoreApplication::sendEvent(w, &release);
}

}  // namespace orve::import::test
