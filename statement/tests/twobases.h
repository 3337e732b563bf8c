// A chief administrator's database "C:\GRBS\" and its parent "C:\FIN\" in one installation, with
// the classifier tables (free tables, no container) that a test fills row by row.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <initializer_list>
#include <map>
#include <utility>

#include "platform/core/paths.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/interaction.h"
#include "refdata/classifiers.h"
#include "refdata/widths.h"
#include "shell/areas.h"
#include "shell/state.h"
#include "statement/posting.h"

namespace orve::statement::test {

using Fields = std::initializer_list<std::pair<const char*, const char*>>;

class TwoBases : public ::testing::Test {
 protected:
  TwoBases() {
    for (const char* d : {"FIN", "GRBS", "ST"}) QDir(tmp.path()).mkpath(QString::fromLatin1(d));
  }
  void SetUp() override {
    VarStore::global().clear();
    shell::WorkAreas::session().closeAll();
    paths::setInstallRoot(tmp.path());
    shell::puth = QStringLiteral("C:\\GRBS\\");
    shell::puth01 = QStringLiteral("C:\\FIN\\");
    shell::dfoxus = QStringLiteral("C:\\ST\\");
    shell::basebdg = QString();
    shell::grgod = QStringLiteral("2018");
    shell::vidbud = QStringLiteral("2");
    scoped = std::make_unique<ui::ScopedInteraction>(talk);
  }
  void TearDown() override { shell::WorkAreas::session().closeAll(); }

  QString parent(const QString& table) const { return tmp.file(QStringLiteral("FIN/") + table + QStringLiteral(".dbf")); }
  QString own(const QString& table) const { return tmp.file(QStringLiteral("GRBS/") + table + QStringLiteral(".dbf")); }

  // The table at `path` in the classifier's layout (without the fields named in `without`).
  static void create(const QString& path, const QString& table, const QStringList& without = {}) {
    std::vector<DbfField> fields;
    for (const DbfField& f : refdata::findClassifier(table)->fields)
      if (!without.contains(f.name)) fields.push_back(f);
    DbfTable::create(path, fields);
  }
  static void add(const QString& path, Fields values, bool deleted = false) {
    auto t = DbfTable::open(path);
    DbfRecord r = t->blank();
    for (const auto& [f, v] : values) {
      const int i = t->requireField(QString::fromLatin1(f));
      if (t->field(i).type == 'N') r.set(i, Value(*Decimal::parse(QString::fromUtf8(v))));
      else r.set(i, Value(QString::fromUtf8(v)));
    }
    const uint32_t n = t->append(r);
    if (deleted) t->setDeleted(n, true);
  }
  // The rows as "f1|f2|..." (trailing blanks cut, amounts with two decimals), "*" before a
  // row marked deleted.
  static QStringList dump(const QString& path, const QStringList& fields) {
    QStringList out;
    auto t = DbfTable::open(path, OpenMode::ReadOnly);
    t->scan([&](const DbfRecord& r) {
      QStringList v;
      for (const QString& f : fields) {
        const int i = t->requireField(f);
        v << (t->field(i).type == 'N' ? r.number(i).toString(2) : rtrim(r.text(i)));
      }
      out << (r.deleted() ? QStringLiteral("*") : QString()) + v.join(QLatin1Char('|'));
      return true;
    });
    return out;
  }
  // Every file of a folder with its bytes.
  std::map<QString, QByteArray> files(const QString& folder) const {
    std::map<QString, QByteArray> out;
    for (const QString& n : QDir(tmp.file(folder)).entryList(QDir::Files))
      out[n] = orve::test::readFile(tmp.file(folder + QLatin1Char('/') + n));
    return out;
  }

  orve::test::TempDir tmp;
  ui::ScriptedInteraction talk;
  std::unique_ptr<ui::ScopedInteraction> scoped;
};

// A transferred row: a record of a work table in the layout of the working copy with the four
// fields of the parent's correspondence.
class Transferred {
 public:
  explicit Transferred(const QString& path) {
    std::vector<DbfField> f = opinfFields();
    for (const char* n : {"nd1", "nk1"}) f.push_back(DbfField::C(QString::fromLatin1(n), refdata::width::account));
    for (const char* n : {"istd", "istk"}) f.push_back(DbfField::C(QString::fromLatin1(n), refdata::width::ist));
    t_ = DbfTable::create(path, f);
  }
  DbfRecord row(Fields values) const {
    DbfRecord r = t_->blank();
    for (const auto& [f, v] : values) r.set(t_->requireField(QString::fromLatin1(f)), Value(QString::fromUtf8(v)));
    return r;
  }

 private:
  std::unique_ptr<DbfTable> t_;
};

}  // namespace orve::statement::test
