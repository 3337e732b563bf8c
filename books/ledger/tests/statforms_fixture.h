// The fixture of the statutory statements of page 1: a database of 2024 with the postings
// given field by field, the classifiers they read, and a workstation with the program window
// (the browses run modal; `inBrowse` acts in one and ends it).
#pragma once

#include <gtest/gtest.h>

#include <QTimer>

#include "books/ledger/formot1.h"
#include "books/ledger/levels.h"
#include "books/ledger/selpanel.h"
#include "books/ledger/tests/ledger_fixture.h"
#include "books/ledger/vedost.h"
#include "platform/ui/mainwindow.h"
#include "shell/browsekit.h"
#include "shell/decorator.h"
#include "shell/state.h"

namespace orve::books::stattest {

using Fields = std::initializer_list<std::pair<const char*, Value>>;

inline void appendRow(DbfTable& t, Fields values) {
  DbfRecord r = t.blank();
  for (const auto& [n, v] : values) r.set(QLatin1String(n), v);
  t.append(r);
}

inline void classifier(const QString& path, const char* name, std::initializer_list<Fields> rows) {
  auto t = QFileInfo::exists(path) ? DbfTable::open(path, OpenMode::Shared)
                                   : DbfTable::create(path, refdata::findClassifier(QString::fromLatin1(name))->fields);
  for (const Fields& r : rows) appendRow(*t, r);
}

inline Decimal money(const char* s) { return *Decimal::parse(QString::fromLatin1(s)); }

struct Station {
  ledger::Fixture db;
  test::TempDir station;
  ui::MainWindow main;
  Station() {
    shell::puth = db.dir.path() + QLatin1Char('/');
    shell::dfoxus = station.path();
    shell::grgod = QStringLiteral("2024");
    shell::grmes = QStringLiteral("03");
    shell::grparol = QString();
    shell::vvvbrw = 1;
    formDefaults();
    panelDefaults();
    ndr = QDate(2024, 1, 1);
    kdr = QDate(2024, 3, 31);
    shell::rub = 1;
    sp2 = 2;
    myvfo = QString();
    shell::registerDecorator();
  }
  ~Station() { shell::mgrbrw = QString(); }
  // A posting of the counted counterparty; fields given override.
  void post(Fields values) {
    DbfRecord r = db.td->blank();
    r.set(QStringLiteral("nrs"), QStringLiteral("40204810000000000001"));
    r.set(QStringLiteral("nomb"), QStringLiteral("001"));
    for (const auto& [n, v] : values) r.set(QLatin1String(n), v);
    db.td->append(r);
  }
  QString file(const char* name) const { return db.dir.file(QString::fromUtf8(name)); }
  QString work(const char* name) const { return station.file(QString::fromUtf8(name)); }
};

// In a browse about to open: `act` runs once it shows, then the browse ends with `key`.
// The browse is waited for while its command runs, for a second at most.
inline void inBrowse(const QString& name, const std::function<void(shell::Browse&)>& act, bool* seen,
                     int key = ui::key::Esc, int tries = 100) {
  QTimer::singleShot(tries == 100 ? 0 : 10, [=] {
    shell::Browse* b = shell::browseNamed(name);
    if (!b) {
      if (tries > 0) inBrowse(name, act, seen, key, tries - 1);
      return;
    }
    *seen = true;
    act(*b);
    b->window()->end(key);
  });
}

inline QStringList headers(const shell::Browse& b) {
  QStringList out;
  for (const ui::BrowseColumn& c : b.window()->model().columns()) out << c.header;
  return out;
}

// The rows of a table, each field's value as text, deleted rows left out.
inline std::vector<std::map<QString, QString>> rowsOf(const QString& path) {
  std::vector<std::map<QString, QString>> out;
  auto t = DbfTable::open(path, OpenMode::ReadOnly);
  t->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    std::map<QString, QString> row;
    for (int i = 0; i < t->fieldCount(); ++i) {
      const Value v = r.get(i);
      row[t->field(i).name.toLower()] = v.isNumber() ? v.number().toString() : v.text().trimmed();
    }
    out.push_back(row);
    return true;
  });
  return out;
}

}  // namespace orve::books::stattest
