// The lower-budget reports form's tests: the demo installation laid for a year and working
// month, the state started on it, scripted messages, and helpers to put rows into its tables.
#pragma once

#include <QDate>
#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>
#include <map>
#include <vector>

#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/engine/container.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/interaction.h"
#include "shell/areas.h"
#include "shell/state.h"
#include "tools/demo/demo.h"

namespace orve::exchange::test {

using Row = std::map<QString, Value>;

// The layouts of the month report files the transfer files are written from.
inline const std::vector<DbfField> kF50 = {DbfField::N("u", 6),      DbfField::C("vo", 1),     DbfField::C("kod", 30),
                                    DbfField::N("gk", 16, 2), DbfField::N("gc", 16, 2), DbfField::N("gm", 16, 2),
                                    DbfField::N("tk", 16, 2), DbfField::N("tc", 16, 2), DbfField::N("tm", 16, 2),
                                    DbfField::N("fk", 16, 2), DbfField::N("fc", 16, 2), DbfField::N("fm", 16, 2),
                                    DbfField::C("im", 40)};
inline const std::vector<DbfField> kRaifo = {DbfField::C("krn", 8),    DbfField::N("u", 6),      DbfField::C("vo", 1),
                                      DbfField::C("kod", 30),   DbfField::N("gm", 16, 2), DbfField::N("tm", 16, 2),
                                      DbfField::N("fm", 16, 2), DbfField::C("im", 40)};
inline const std::vector<DbfField> kF51 = {DbfField::N("u", 6),       DbfField::C("vo", 1),      DbfField::C("ctr", 3),
                                    DbfField::C("kodsp", 10),  DbfField::C("kodso1", 10), DbfField::C("u1", 1),
                                    DbfField::N("fk", 16, 2),  DbfField::N("fc", 16, 2),  DbfField::N("fm", 16, 2)};
inline const std::vector<DbfField> kRaifos = {DbfField::C("krn", 8),    DbfField::N("u", 6),       DbfField::C("vo", 1),
                                       DbfField::C("ctr", 3),    DbfField::C("kodsp", 10),  DbfField::C("kodso1", 10),
                                       DbfField::C("u1", 1),     DbfField::C("u2", 1),      DbfField::N("fm", 16, 2),
                                       DbfField::C("im", 40)};
inline const std::vector<DbfField> kTsps = {DbfField::N("u", 6),      DbfField::C("vo", 1), DbfField::C("ctr", 3), DbfField::C("kodsp", 10),
                                     DbfField::C("kodso1", 10), DbfField::C("u1", 1), DbfField::C("u2", 1), DbfField::C("im", 40)};

struct Installation {
  orve::test::TempDir dir;
  ui::ScriptedInteraction ui;
  ui::ScopedInteraction scope{ui};
  QString db;  // real path of the database folder
  int year;

  explicit Installation(int year = 2024, int month = 9, int postings = 20) : year(year) {
    demo::Options o;
    o.year = year;
    o.month = month;
    o.postings = postings;
    demo::lay(dir.path(), o);
    paths::setInstallRoot(dir.path());
    QDir(dir.path()).mkpath(QStringLiteral("station"));
    shell::initState({dir.path(), dir.path() + QStringLiteral("/station")}, QDate(year, month, 10));
    const QString y = QString::number(year);
    shell::basebdg = QStringLiteral("C:\\F") + y + QStringLiteral("\\budget.dbc");
    shell::puth = QStringLiteral("C:\\F") + y + QStringLiteral("\\");
    shell::grgod = y;
    shell::grmes = QStringLiteral("%1").arg(month, 2, 10, QLatin1Char('0'));
    shell::grparol = QStringLiteral("KOVRIDAN");
    // A regional branch: the page "Отчёт" open; tests of the centre say so.
    shell::vvvbud = 1;
    shell::vvvobf = 2;
    db = dir.path() + QStringLiteral("/F") + y;
  }
  ~Installation() { shell::WorkAreas::session().closeAll(); }

  QString station(const QString& name) const { return dir.path() + QStringLiteral("/station/") + name; }
  QString file(const QString& name) const { return db + QLatin1Char('/') + name; }
  // The file of a table of the container.
  QString table(const QString& name) const {
    auto c = engine::Container::open(db + QStringLiteral("/budget.dbc"), OpenMode::Shared);
    return c->tablePath(name);
  }
  // The container's table holds exactly `rows` (the demo's rows marked deleted).
  void replaceRows(const QString& name, const std::vector<Row>& rows) const {
    auto t = DbfTable::open(table(name), OpenMode::Exclusive);
    const uint32_t n = t->recordCount();
    for (uint32_t i = 1; i <= n; ++i) t->setDeleted(i, true);
    for (const Row& row : rows) {
      DbfRecord r = t->blank();
      for (const auto& [k, v] : row) r.set(k, v);
      t->append(r);
    }
  }
};

// A free table at `path` with `fields` and `rows`.
inline void layTable(const QString& path, const std::vector<DbfField>& fields, const std::vector<Row>& rows) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  auto t = DbfTable::create(path, fields);
  for (const Row& row : rows) {
    DbfRecord r = t->blank();
    for (const auto& [k, v] : row) r.set(k, v);
    t->append(r);
  }
}

// A left click in the middle of a widget, as the mouse gives it.
inline void click(QWidget* w) {
  const QPointF at = QRectF(w->rect()).center();
  QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &press);
  QCoreApplication::sendEvent(w, &release);
}

inline Decimal dec(const char* s) { return *Decimal::parse(QString::fromLatin1(s)); }

}  // namespace orve::exchange::test
