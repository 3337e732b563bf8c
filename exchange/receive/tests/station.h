// The receipt tests' installation: the demo laid for March 2024, the exchange folder, the
// scheme of the report, the month's files, and the entries of both pages counted, not run.
#pragma once

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>
#include <gtest/gtest.h>

#include "exchange/formotra.h"
#include "exchange/formvars.h"
#include "exchange/receive/reports.h"
#include "exchange/tests/fixture.h"
#include "maintenance/arj/arj.h"
#include "platform/core/codepage.h"
#include "platform/dbf/journal.h"
#include "platform/ui/mainwindow.h"

namespace orve::exchange::receive::test {

using namespace orve::exchange::test;

// The report transfer record of the exchange files.
inline const std::vector<DbfField> kExchange = {
    DbfField::N("KVB", 1),      DbfField::N("ORG", 8),      DbfField::N("RDT", 8),      DbfField::C("KFORM", 3),
    DbfField::C("KBK", 30),     DbfField::N("KL", 3),       DbfField::N("KST", 3),      DbfField::N("P1", 16, 2),
    DbfField::N("P2", 16, 2),   DbfField::N("P3", 16, 2),   DbfField::N("P4", 16, 2),   DbfField::N("P5", 16, 2),
    DbfField::N("P6", 16, 2),   DbfField::N("P7", 16, 2),   DbfField::N("P8", 16, 2),   DbfField::N("P9", 16, 2)};
inline Row ex(int64_t org, const char* kbk, int kl, const char* p1, const char* p4, const char* p7) {
  return {{"ORG", Decimal::fromInt(org)}, {"KBK", kbk}, {"KL", kl}, {"P1", dec(p1)}, {"P4", dec(p4)}, {"P7", dec(p7)}};
}

// The rows not marked deleted, each as its `fields` joined by "|" (numbers as stored, texts
// without trailing blanks).
inline QStringList rowsWith(const QString& path, std::initializer_list<const char*> fields) {
  QStringList out;
  auto t = DbfTable::open(path, OpenMode::Shared);
  t->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    QStringList f;
    for (const char* n : fields) {
      const Value v = r.get(QString::fromLatin1(n));
      f << (v.isNumber() ? v.number().toString() : rtrim(v.text()));
    }
    out << f.join(QLatin1Char('|'));
    return true;
  });
  return out;
}

// Kills a workstation in the middle of `work` (a forked process, killed a little later each
// round once its transaction has begun) and checks the table at `path` after the recovery:
// `former` rows, or rows that `whole` accepts. Stops at the first round that stored; the number
// of kills.
inline int killWhileStoring(const QString& path, const std::function<void()>& work, const QStringList& former,
                            const std::function<bool(const QStringList&)>& whole,
                            const std::function<QStringList(const QString&)>& rowsOf) {
  const QString folder = QFileInfo(path).absolutePath();
  int killed = 0;
  for (int round = 0; round < 4; ++round) {
    const pid_t pid = fork();
    if (pid == 0) {
      try {
        work();
      } catch (...) {
        _exit(2);
      }
      _exit(0);
    }
    killed += orve::test::killInsideTransaction(pid, folder, round * 3) ? 1 : 0;
    Transactions::recoverFolder(folder);
    const QStringList now = rowsOf(path);
    EXPECT_TRUE(now == former || whole(now)) << round << " " << now.size();
    if (now != former) break;
  }
  return killed;
}
// The same where a stored table is `newCount` rows whose first is the last of `former` (the new
// rows appended behind the kept ones).
inline int killWhileStoring(const QString& path, const std::function<void()>& work, const QStringList& former, int newCount,
                            const std::function<QStringList(const QString&)>& rowsOf) {
  return killWhileStoring(path, work, former, [&](const QStringList& now) { return now.size() == newCount && now.first() == former.last(); },
                          rowsOf);
}

struct Station : test::Installation {
  int entries = 0, tableEntries = 0;  // presses of the entries of both pages
  QString exchangeDir;
  Station(int vvvobf, const QString& node) : Installation(2024, 3) {
    shell::vvvobf = vvvobf;
    m2 = QStringLiteral("03");
    fos = QStringLiteral("raifo03");
    rnode = node;
    impext = 0;
    exchangeDir = dir.path() + QStringLiteral("/obmen");
    QDir().mkpath(exchangeDir);
    obzor = paths::toStored(exchangeDir) + QStringLiteral("\\");
    QFile::remove(file("tsp428.dbf"));
    test::layTable(file("tsp428.dbf"), {DbfField::N("u", 6), DbfField::C("vo", 1), DbfField::C("kod", 30), DbfField::C("im", 80)},
                   {{{"u", 10}, {"vo", "1"}, {"kod", "000 1 01 02000 01 0000 110"}, {"im", "НДФЛ"}},
                    {{"u", 20}, {"vo", "2"}, {"kod", "000 0100 0000000 000 000"}, {"im", "Расходы"}}});
    ensureMonthFiles(db, QStringLiteral("03"));
    registerPresses();
    formotraHooks().presses[QStringLiteral("1/Bcdobutton4")] = {[this] { ++entries; }, nullptr};
    formotraHooks().presses[QStringLiteral("2/Bcdobutton4")] = {[this] { ++tableEntries; }, nullptr};
  }
  ~Station() { formotraHooks().presses.clear(); }
  QString monthPath() const { return monthFile(db, QStringLiteral("raifo"), QStringLiteral("03")); }
  // The exchange archive MO<code>03.ARJ with its `member` and a file no import may take.
  void archive(const QString& code, const std::vector<Row>& rows, const char* member = "O65001.dbf") {
    const QString src = dir.path() + QStringLiteral("/src");
    QDir(src).removeRecursively();
    test::layTable(src + QLatin1Char('/') + QLatin1String(member), kExchange, rows);
    test::layTable(src + QStringLiteral("/tgmem.dbf"), {DbfField::C("x", 1)}, {});
    const QString a = exchangeDir + QStringLiteral("/MO") + code + QStringLiteral("03.ARJ");
    QFile::remove(a);
    ASSERT_TRUE(arj::addFile(a, src + QLatin1Char('/') + QLatin1String(member)).ok);
    ASSERT_TRUE(arj::addFile(a, src + QStringLiteral("/tgmem.dbf")).ok);
  }
};

// The lower budgets' form built, opened as its command opens it and shown in the program's
// window (made first, so that it outlives the form).
struct ShownForm {
  ui::MainWindow main;
  ui::Form form{QStringLiteral("formotra"), QString::fromUtf8(kFormCaption)};
  Frame f;
  ShownForm() {
    main.show();
    f = buildFrame(form);
    openFrame(f);
    form.show();
    QApplication::processEvents();
  }
};

}  // namespace orve::exchange::receive::test
