// A database folder with its `nvers` folder for the layout descriptions, the session pointed at
// it, scripted messages, and helpers to read tables back with python3-dbfread.
#pragma once

#include <QCoreApplication>
#include <QMouseEvent>
#include <QProcess>
#include <QTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <QApplication>
#include <QDir>
#include <QFile>

#include "import/formimp.h"
#include "import/editors.h"
#include "import/fot_imp.h"
#include "platform/xlsx/io.h"
#include "platform/ui/events.h"

#include "import/layouts.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/interaction.h"
#include "shell/state.h"

namespace orve::import::test {

using namespace orve::test;

// The order of the members matters: `scope` refers to `ui`, so `ui` is built before it and
// destroyed after it. The constructor writes to session globals, so two of these alive at once
// would share the folder of the later one.
struct Db {
  TempDir dir;
  ui::ScriptedInteraction ui;
  ui::ScopedInteraction scope{ui};
  Db() {
    // The path carries its closing slash, and vvvkrn is cleared so that a code left by an earlier
    // test does not leak into the next.
    shell::puth = dir.path() + QLatin1Char('/');
    shell::vvvkrn = QString();
  }
  QString table(const char* name) const { return nversTable(QString::fromLatin1(name)); }
};

// python3-dbfread's view of a table: "name TYPE(len,dec) …" then one line per undeleted row.
inline QString dbfread(const QString& path, const QString& fields = QString()) {
  // An empty `fields` prints every field in table order. Names must match the file's exactly,
  // including capitals. Null values print as nothing and others lose their outer spaces, so
  // padding cannot be checked through this.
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
  // Trimming removes the final line break: a table without rows gives the header alone with no
  // break, and n rows give n breaks, which tests count.
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Sent straight to the widget and handled before this returns, without a real pointer. A button
// reports a click only on a release inside it after a press, so both events are needed, at its
// centre. On the release `buttons` is empty, as it gives the state after the event.
inline void click(QWidget* w) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &press);
  QCoreApplication::sendEvent(w, &release);
}

// Db's constructor has run by the time this one starts, so `dir` already exists and only the `ws`
// folder and its session variables are added.
struct Station : Db {
  Station() {
    QDir().mkpath(dir.path() + QStringLiteral("/ws"));
    shell::dfoxus = dir.path() + QStringLiteral("/ws/");
    shell::rrasd = QStringLiteral("?");
  }
  QString ws(const char* name) const { return dir.path() + QStringLiteral("/ws/") + QString::fromUtf8(name); }
  QString file(const char* name) const { return dir.file(QString::fromUtf8(name)); }
};

// `ident` has no default and has to be given. The members up to `rasdel` follow the field order of
// the table, which descriptions() relies on.
struct Desc {
  int ident;
  QString vid;
  int begRow = 0, begCol = 0;
  QString begKey;
  int endRow = 0, endCol = 0;
  QString endKey;
  QString tipf = QStringLiteral("Excel"), kodf, rasdel;
  bool deleted = false;
};

// xl_set.dbf of `fieldCount` fields (8, 10 or 11) with the rows given.
inline void descriptions(const Station& st, const std::vector<Desc>& rows, int fieldCount = 11) {
  std::vector<DbfField> f = xlSetFields();
  // Cuts fields from the end: 10 drops `rasdel`, 8 drops `tipf` and `kodf` as well. Values are set
  // by position, so 11 is the most that `v` below can supply.
  f.resize(size_t(fieldCount));
  QFile::remove(st.table("xl_set.dbf"));
  auto t = DbfTable::create(st.table("xl_set.dbf"), f);
  for (const Desc& d : rows) {
    DbfRecord r = t->blank();
    const std::vector<Value> v{d.ident, d.vid, d.begRow, d.begCol, d.begKey, d.endRow, d.endCol, d.endKey, d.tipf, d.kodf, d.rasdel};
    for (int i = 0; i < fieldCount; ++i) r.set(i, v[size_t(i)]);
    r.setDeleted(d.deleted);
    t->append(r);
  }
}

// Element 0 is the header line, so the first row is element 1.
inline QStringList records(const QString& path, const QString& fields) {
  // Field names stand in capitals in the file.
  return dbfread(path, fields.toUpper()).split(QLatin1Char('\n'));
}

inline void typePath(FormImp& form, const QString& path) {
  form.path_txt->setFocus();
  form.path_txt->selectAll();
  ui::pressKey(form.path_txt, Qt::Key_Backspace);
  ui::typeText(form.path_txt, path);
}

// Sends the double-click event by itself, without the presses and releases that surround it when a
// user does it.
inline void doubleClick(QWidget* w) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  QMouseEvent e(QEvent::MouseButtonDblClick, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
}

// Picks position `p` of Combo1 (0: none) with the keyboard after clearing it.
inline void pickPosition(FormImp& form, int p) {
  // The double click empties the choice, so the count starts from none: two presses of Down reach
  // position 2, and 0 leaves it empty.
  doubleClick(form.Combo1);
  form.Combo1->setFocus();
  for (int i = 0; i < p; ++i) ui::pressKey(form.Combo1, Qt::Key_Down);
}

inline QStringList listed(const FormImp& form) {
  QStringList out;
  for (int i = 0; i < form.vid->count(); ++i) out << form.vid->itemText(i);
  return out;
}

// Looks at every living widget, including hidden or closed ones not yet destroyed, in no fixed
// order. The caller has to check for null and whether the form is still in use, as EditorWatch
// does.
template <class T>
T* openWidget() {
  for (QWidget* w : QApplication::allWidgets())
    if (auto* t = qobject_cast<T*>(w)) return t;
  return nullptr;
}

inline std::unique_ptr<FotImp> opened() {
  auto f = std::make_unique<FotImp>(QStringLiteral("path_vip"), QStringLiteral("q_vip"));
  f->resize(700, 240);
  f->show();
  return f;
}

// A workbook of the cells given (row, column, value) at `name` in the test folder.
inline QString book(const Station& st, const char* name, const std::vector<std::tuple<int, int, Value>>& cells) {
  xlsx::Workbook b;
  xlsx::Sheet& s = b.addSheet();
  for (const auto& [r, c, v] : cells) s.setValue(r, c, v);
  const QString path = st.file(name);
  xlsx::writeXlsx(b, path);
  return path;
}

// Replaces the table with these rows. Only the first four fields are written; a letter or `colbas`
// in a MapRow is ignored.
inline void mapRows(const Station& st, const std::vector<MapRow>& rows) {
  QFile::remove(st.table("xl_comp.dbf"));
  auto t = DbfTable::create(st.table("xl_comp.dbf"), xlCompFields());
  for (const MapRow& m : rows) {
    DbfRecord r = t->blank();
    r.set(0, m.setId);
    r.set(1, m.fNum);
    r.set(2, m.fCap);
    r.set(3, m.colNum);
    t->append(r);
  }
}

// Closes every layout editor that opens, noting the layout it showed.
struct EditorWatch {
  QTimer timer;
  QStringList seen;
  EditorWatch() {
    timer.setInterval(5);
    // The timer fires in whatever event loop is running, also in a nested one that an editor waits
    // in, so the test need not have control to close it. The connection ends with the timer, a
    // member, and so cannot outlive `this`.
    QObject::connect(&timer, &QTimer::timeout, [this] {
      XSet* e = openWidget<XSet>();
      // A cancelled editor may still exist at the next tick 5 ms later; without the released()
      // check its layout would be noted twice.
      if (!e || e->released()) return;
      // The name is read before the click, since the editor may be gone once it is cancelled.
      seen << e->findChild<QLineEdit*>(QStringLiteral("vid"))->text();
      click(e->findChild<QPushButton*>(QStringLiteral("cancel_but")));
    });
    timer.start();
  }
};

inline Decimal dec(const char* s) { return Decimal::parse(QString::fromLatin1(s)).value(); }

}  // namespace orve::import::test
