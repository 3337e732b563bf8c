// A database folder with postings, opening balances and classifiers, a workstation folder, and
// the books-and-statements form built over them with its journals page.
#pragma once

#include <QDir>
#include <gtest/gtest.h>
#include <map>
#include <memory>

#include "books/journals/page.h"
#include "platform/dbf/dbf.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/interaction.h"
#include "shell/state.h"
#include "statement/posting.h"

namespace orve::books::journals::test {

// Builds the tables and the form that the journal tests run on, and reads the resulting tables
// back as text or numbers. A test writes its tables into the `db` folder, opens the form through
// `PageFixture`, runs a journal and compares the work table found in `station`. The folders reach
// the journals through the global `shell` settings, which the `PageFixture` constructor fills, so
// they must be set before `open()`.
struct Posting {
  const char* nd;
  const char* nk;
  const char* dv = "20240315";
  bool deleted = false;
  const char* rasdd = "";
  const char* dkd = "";
  const char* rasdd1 = "";
  const char* dkd1 = "";
  const char* sumst = "0";
};

using Row = std::map<QString, Value>;

inline void writeTable(const QString& path, const std::vector<DbfField>& fields, const std::vector<Row>& rows) {
  auto t = DbfTable::create(path, fields);
  for (const Row& row : rows) {
    DbfRecord r = t->blank();
    // Fields the row doesn't name keep their blank value, and an empty `rows` still leaves a table
    // with its layout.
    for (const auto& [k, v] : row) r.set(k, v);
    t->append(r);
  }
}

inline QString s(const char* t) { return QString::fromUtf8(t); }
// The parse result is dereferenced unchecked, so `t` must be a well-formed number such as "12.34".
inline Decimal d(const char* t) { return *Decimal::parse(QString::fromLatin1(t)); }
inline QDate day(const char* t) { return QDate::fromString(QString::fromLatin1(t), QStringLiteral("yyyyMMdd")); }

// The rows of a table of `folder`, with the table kept open so that the records read their fields.
struct Rows {
  std::unique_ptr<DbfTable> t;
  std::vector<DbfRecord> rows;
  explicit Rows(const QString& path) : t(DbfTable::open(path)) {
    t->scan([&](const DbfRecord& r) {
      rows.push_back(r);
      return true;
    });
  }
  size_t size() const { return rows.size(); }
  // Counts from 0, and `at` throws when a test asks for a row the journal didn't write.
  const DbfRecord& operator[](size_t i) const { return rows.at(i); }
  QString text(size_t i, const char* f) const { return rows.at(i).get(QString::fromLatin1(f)).text().trimmed(); }
  Decimal number(size_t i, const char* f) const { return rows.at(i).get(QString::fromLatin1(f)).number(); }
};

// The rows of a table as their fields joined by "|", texts trimmed, amounts as numbers.
inline QStringList lines(const QString& path, std::initializer_list<const char*> fields) {
  Rows r(path);
  QStringList out;
  for (size_t i = 0; i < r.size(); ++i) {
    QStringList l;
    for (const char* f : fields) {
      const Value v = r[i].get(QString::fromLatin1(f));
      // A text " ИТОГО" beside the amount 33.00 gives "ИТОГО|33.00"; trimming hides leading
      // blanks, so a test of indentation must read the field itself.
      l << (v.isNumber() ? v.number().toString() : v.text().trimmed());
    }
    out << l.join(QLatin1Char('|'));
  }
  return out;
}

inline void writePostings(const QString& path, const std::vector<Posting>& rows) {
  auto td = DbfTable::create(path, statement::td01Fields());
  for (const Posting& p : rows) {
    DbfRecord r = td->blank();
    r.set(QStringLiteral("nd"), QString::fromLatin1(p.nd));
    r.set(QStringLiteral("nk"), QString::fromLatin1(p.nk));
    r.set(QStringLiteral("dv"), QDate::fromString(QString::fromLatin1(p.dv), QStringLiteral("yyyyMMdd")));
    r.set(QStringLiteral("rasdd"), QString::fromLatin1(p.rasdd));
    r.set(QStringLiteral("dkd"), QString::fromLatin1(p.dkd));
    r.set(QStringLiteral("rasdd1"), QString::fromLatin1(p.rasdd1));
    r.set(QStringLiteral("dkd1"), QString::fromLatin1(p.dkd1));
    r.set(QStringLiteral("sumst"), *Decimal::parse(QString::fromLatin1(p.sumst)));
    const uint32_t n = td->append(r);
    // The mark needs the record number that `append` returns, so the row is stored first and then
    // flagged.
    if (p.deleted) td->setDeleted(n, true);
  }
}

struct PageFixture {
  // Declared before `form`, so the folders are destroyed after it.
  orve::test::TempDir db, station;
  ui::ScriptedInteraction ui;
  // Declared after `ui`, which it refers to, so it is destroyed first.
  ui::ScopedInteraction scope{ui};
  std::unique_ptr<ui::Form> form;
  Frame f;
  JournalsPage* p = nullptr;

  explicit PageFixture(const char* vidbud = "1", const char* grmes = "03") {
    QDir(db.path()).mkpath(QStringLiteral("ispol"));
    // These settings are global and outlive the fixture; each new one overwrites them, but `rub`
    // and `sp2` aren't among them, so a test that changes those sets them itself.
    shell::puth = db.path();
    shell::dfoxus = station.path();
    shell::grgod = QStringLiteral("2024");
    shell::grmes = QString::fromLatin1(grmes);
    shell::kolscst = 10;
    shell::vidbud = QString::fromLatin1(vidbud);
    shell::vvvkaz = 0;
    shell::grparol = QString();
    registerCommands();
  }
  ~PageFixture() {
    // A test may have called `close()` already; `form` is then null and nothing is closed twice.
    if (form) close();
  }
  void open() {
    form = std::make_unique<ui::Form>(QStringLiteral("formot1"), QString::fromUtf8(kFormCaption));
    f = buildFrame(*form);
    openFrame(f);
    p = pageOf(f);
  }
  // Page 2 brought forward (set up when due).
  void page2() { activatePage2(f); }
  void page1() { activatePage1(f); }
  void close() {
    // Runs while the form still exists, since `f` was built on it; `p` is cleared because its page
    // goes with the form.
    closeFrame(f);
    form.reset();
    p = nullptr;
  }
  QStringList list1() const {
    QStringList out;
    for (int i = 0; i < p->list1->topLevelItemCount(); ++i) out << p->list1->topLevelItem(i)->text(0);
    return out;
  }
  // Second-column texts run together without a separator, in the row order of `list1()`; both need
  // an open form.
  QString marks() const {
    QString out;
    for (int i = 0; i < p->list1->topLevelItemCount(); ++i) out += p->list1->topLevelItem(i)->text(1);
    return out;
  }
};

}  // namespace orve::books::journals::test
