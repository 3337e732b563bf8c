// The demo installation the credits form's tests run on: laid for March 2016 with no postings,
// the state started on it. `kind` sets the kind of budget and centre in stust.mem, which the
// opening restores.
#pragma once

#include <QDate>
#include <QDir>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <functional>
#include <memory>
#include <unistd.h>

#include "debtbook/formkred.h"
#include "debtbook/frame.h"
#include "platform/core/filelock.h"
#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/engine/cursor.h"
#include "platform/mem/memfile.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/browse.h"
#include "platform/ui/events.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "shell/areas.h"
#include "shell/roles.h"
#include "shell/state.h"
#include "tools/demo/demo.h"

namespace orve::debtbook::test {

// Test texts are UTF-8; amounts are written as decimals ("12.50").
inline QString u8(const char* s) { return QString::fromUtf8(s); }
inline Decimal num(const char* s) { return *Decimal::parse(QString::fromLatin1(s)); }

struct Installation {
  orve::test::TempDir dir;
  ui::ScriptedInteraction ui;
  ui::ScopedInteraction scope{ui};
  QString db;  // real database folder

  explicit Installation(int year = 2016, int month = 3) {
    demo::Options o;
    o.year = year;
    o.month = month;
    o.postings = 0;
    demo::lay(dir.path(), o);
    paths::setInstallRoot(dir.path());
    QDir(dir.path()).mkpath(QStringLiteral("station"));
    shell::initState({dir.path(), dir.path() + QStringLiteral("/station")}, QDate(year, month, 10));
    shell::basebdg = QStringLiteral("C:\\F%1\\budget.dbc").arg(year);
    shell::puth = QStringLiteral("C:\\F%1\\").arg(year);
    shell::fstust = shell::puth.get() + QStringLiteral("stust.mem");
    shell::grgod = QString::number(year);
    shell::grmes = QStringLiteral("%1").arg(month, 2, 10, QLatin1Char('0'));
    shell::grparol = QStringLiteral("KOVRIDAN  ");
    shell::vidbud = QStringLiteral("1");
    shell::blokirovka = 0;
    db = dir.path() + QStringLiteral("/F%1").arg(year);
  }

  // The kind of budget and the centre flag as the standard settings give them.
  void kind(int vvvbud, int vvvobf, const QString& krn = QString()) {
    shell::restoreStandard();
    shell::vvvbud = vvvbud;
    shell::vvvobf = vvvobf;
    if (!krn.isEmpty()) shell::vvvkrn = krn;
    saveMem(shell::fstust.get(), QStringLiteral("vvv*"));
  }
  QString ispol(const QString& name) const { return db + QStringLiteral("/ispol/") + name; }
  QString station(const QString& name) const { return dir.path() + QStringLiteral("/station/") + name; }
  // Every message shown, as "title|text".
  QStringList messages() const {
    QStringList out;
    for (const auto& s : ui.questions()) out << s.title + u'|' + s.text;
    return out;
  }
};

// The credits form opened in a program window of its own, as the menu opens it.
inline FormKred& openCreditsForm(std::unique_ptr<ui::MainWindow>& main, std::unique_ptr<FormKred>& form) {
  main = std::make_unique<ui::MainWindow>();
  main->resize(1200, 700);
  main->show();
  form = std::make_unique<FormKred>();
  form->open();
  ui::showActive(*form);
  return *form;
}

// A row with the values given appended to the table at `path`.
inline void appendRow(const QString& path, const std::vector<std::pair<const char*, Value>>& values) {
  auto t = DbfTable::open(path, OpenMode::Shared);
  DbfRecord r = t->blank();
  for (const auto& [field, value] : values) r.set(QString::fromLatin1(field), value);
  t->append(r);
}

// A correspondence of accounts in `tsp4` with its name.
inline void addCorrespondence(const QString& tsp4, const char* nd, const char* nk, const char* im) {
  appendRow(tsp4, {{"nd", Value(QString::fromLatin1(nd))}, {"nk", Value(QString::fromLatin1(nk))}, {"im", Value(u8(im))}});
}

// A counterparty of the organisations' accounts in bank "001".
inline void addOrganisation(const QString& bsporg1, const QString& nrs, const QString& korg, const QString& krn = QString()) {
  auto t = DbfTable::open(bsporg1, OpenMode::Shared);
  DbfRecord r = t->blank();
  r.set(QStringLiteral("nrs"), Value(nrs));
  r.set(QStringLiteral("nomb"), Value(QStringLiteral("001")));
  r.set(QStringLiteral("korg"), Value(korg));
  if (!krn.isEmpty()) r.set(QStringLiteral("krn"), Value(krn));
  t->append(r);
}

// The installation with the program's main window and the credits form opened in it.
struct OnForm : Installation {
  std::unique_ptr<ui::MainWindow> main = std::make_unique<ui::MainWindow>();
  std::unique_ptr<FormKred> form;

  OnForm() {
    main->resize(1200, 700);
    main->show();
  }
  ~OnForm() {
    if (form) form->close();
    shell::WorkAreas::session().closeAll();
  }
  FormKred& open() {
    form = std::make_unique<FormKred>();
    form->open();
    ui::showActive(*form);
    return *form;
  }
};

// The installation with the credits form opened on demand (openForm) in a program window of
// its own; the form and every work area are closed at the end.
struct WithForm : Installation {
  std::unique_ptr<ui::MainWindow> main;
  std::unique_ptr<FormKred> form;

  using Installation::Installation;
  ~WithForm() {
    if (form) form->close();
    shell::WorkAreas::session().closeAll();
  }
  FormKred& openForm() { return openCreditsForm(main, form); }
};

// Types `value` into the cell of `field` in `row` through its editor, then Enter.
inline void typeInCell(ui::BrowseWindow& w, int row, const char* field, const char* value) {
  const QModelIndex at = w.model().index(row, w.model().columnOfField(QString::fromLatin1(field)));
  w.view().setCurrentIndex(at);
  w.view().edit(at);
  auto* editor = qobject_cast<QLineEdit*>(w.view().indexWidget(at));
  if (!editor) throw Error(QStringLiteral("no cell editor for ") + QString::fromLatin1(field));
  editor->setText(QString::fromLatin1(value));
  ui::pressKey(editor, Qt::Key_Return);
  QApplication::processEvents();
}

// A row of a month file of the debt book: field name and value (texts; numbers as decimals;
// dates as dd/MM/yyyy).
using BookLine = std::vector<std::pair<const char*, const char*>>;

// `l` with the values of `changes`, fields it lacks added.
inline BookLine with(BookLine l, const std::vector<std::pair<const char*, const char*>>& changes) {
  for (const auto& [f, v] : changes) {
    bool found = false;
    for (auto& p : l)
      if (QByteArray(p.first) == f) p.second = v, found = true;
    if (!found) l.emplace_back(f, v);
  }
  return l;
}

// The month file `path` made anew with the rows given, each of the report date `dat` in roubles.
inline void layBook(const QString& path, const std::vector<BookLine>& rows, const QDate& dat, std::vector<DbfField> fields) {
  auto t = DbfTable::create(path, std::move(fields));
  for (const BookLine& l : rows) {
    DbfRecord r = t->blank();
    r.set(QStringLiteral("dat"), Value(dat));
    r.set(QStringLiteral("edizm"), Value(Decimal::fromInt(1)));
    for (const auto& [f, v] : l) {
      const QString name = QString::fromLatin1(f);
      const DbfField& fd = t->fields()[static_cast<size_t>(t->requireField(name))];
      if (fd.type == 'N')
        r.set(name, Value(*Decimal::parse(QString::fromLatin1(v))));
      else if (fd.type == 'D')
        r.set(name, Value(QDate::fromString(QString::fromLatin1(v), QStringLiteral("dd/MM/yyyy"))));
      else
        r.set(name, Value(QString::fromUtf8(v)));
    }
    t->append(r);
  }
}

// What another workstation runs (orve::test::HeldElsewhere) to hold a table's file lock: through
// the table's lock byte, or through a cursor of the engine; held until that process ends.
inline std::function<void()> tableFileLock(const QString& path) {
  return [path] {
    auto t = DbfTable::open(path, OpenMode::Shared);
    if (!locks::lock(t->fd(), locks::kFileLockByte, locks::Kind::Exclusive)) ::_exit(1);
    t.release();
  };
}
inline std::function<void()> cursorFileLock(const QString& path) {
  return [path] {
    static std::unique_ptr<engine::Cursor> c;
    c = engine::Cursor::open(path, OpenMode::Shared);
    c->flock();
  };
}

// A right click on a control (pressed and released at (5, 5)), as the mouse gives it.
inline void rightClick(QWidget* w) {
  QMouseEvent down(QEvent::MouseButtonPress, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
  QMouseEvent up(QEvent::MouseButtonRelease, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), Qt::RightButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &down);
  QApplication::sendEvent(w, &up);
}

// The rows of a browse: its records' values of the fields named, trimmed, "|" between.
inline QStringList recordRows(ui::BrowseWindow& w, const QStringList& fields) {
  QStringList out;
  for (int i = 0; i < w.model().rowCount(); ++i) {
    const DbfRecord r = w.model().record(i);
    QStringList v;
    for (const QString& f : fields) v << r.get(f).display().trimmed();
    out << v.join(u'|');
  }
  return out;
}

// The rows of a browse as its cells show them, "|" between: the column of each field named ("#n"
// names column n), the record's value of a field without a column.
inline QStringList cellRows(ui::BrowseWindow& w, const QStringList& fields) {
  QStringList out;
  for (int i = 0; i < w.model().rowCount(); ++i) {
    QStringList v;
    for (const QString& f : fields) {
      const int c = f.startsWith(u'#') ? f.mid(1).toInt() : w.model().columnOfField(f);
      v << (c >= 0 ? w.model().displayText(i, c).trimmed() : w.model().record(i).get(f).display().trimmed());
    }
    out << v.join(u'|');
  }
  return out;
}

// The column headers of a browse.
inline QStringList columnHeaders(ui::BrowseWindow& w) {
  QStringList out;
  for (int c = 0; c < w.model().columnCount(); ++c) out << w.model().headerOf(c);
  return out;
}

// The fields of a table as python3-dbfread reads them: "name type width" each.
inline QStringList dbfFields(const QString& path) {
  const auto r = orve::test::runPython(QStringLiteral(
      "import sys, dbfread\n"
      "t = dbfread.DBF(sys.argv[1], encoding='cp1251', load=False)\n"
      "for f in t.fields: print(f.name.lower(), f.type, f.length)\n"), {path});
  return r.out.split(u'\n', Qt::SkipEmptyParts);
}

// The rows of a table as python3-dbfread reads them (deleted rows left out): values of the
// fields named, joined by "|", trailing blanks cut.
inline QStringList dbfRows(const QString& path, const QString& fields) {
  const auto r = orve::test::runPython(QStringLiteral(
      "import sys, dbfread\n"
      "t = dbfread.DBF(sys.argv[1], encoding='cp1251', char_decode_errors='strict')\n"
      "for rec in t: print('|'.join(str(rec[f.upper()]).rstrip() for f in sys.argv[2].split(',')))\n"), {path, fields});
  QStringList rows = r.out.split(u'\n');
  if (!rows.isEmpty() && rows.back().isEmpty()) rows.removeLast();
  return rows;
}

}  // namespace orve::debtbook::test
