// The reading of 1C files without the form: the list and the line table in a temporary folder,
// the statement of 15 March 2024 on the account kAccount, files written by the test and chosen
// through a scripted file dialog.
#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include "platform/testsupport/testsupport.h"
#include "platform/ui/interaction.h"
#include "stmtimport/fimp1c.h"
#include "stmtimport/reader1c.h"

namespace orve::stmtimport::test {

inline const QString kAccount = QStringLiteral("40204810000000000001");

inline QString u(const char* s) { return QString::fromUtf8(s); }

// A file of the format: the header, an account section with the file's totals, then `body`.
inline QString header(const QString& account = kAccount, const QString& start = QStringLiteral("15.03.2024")) {
  return u("1CClientBankExchange\nВерсияФормата=1.03\nКодировка=Windows\nДатаНачала=") + start +
         u("\nДатаКонца=") + start + u("\nРасчСчет=") + account +
         u("\nСекцияРасчСчет\nДатаНачала=") + start + u("\nРасчСчет=") + account +
         u("\nНачальныйОстаток=100.00\nВсегоПоступило=1500.00\nВсегоСписано=200.00\nКонечныйОстаток=1400.00\n"
           "КонецРасчСчет\n");
}
// A payment order; `writeOff` chooses its dated line, `more` adds lines before the end.
inline QString order(bool writeOff, const QString& amount, const QString& more = QString(),
                     const QString& number = QStringLiteral("1")) {
  return u("СекцияДокумент=Платежное поручение\nНомер=") + number + u("\nДата=14.03.2024\nСумма=") + amount +
         (writeOff ? u("\nДатаСписано=15.03.2024\n") : u("\nДатаПоступило=15.03.2024\n")) + more + u("КонецДокумента\n");
}
// A whole file: `body` and the end line.
inline QString whole(const QString& body) { return body + u("КонецФайла\n"); }
// The number (from 1) of the first line of `text` that equals `line`, counting from `from`.
inline int lineOf(const QString& text, const QString& line, int from = 1) {
  const QStringList l = text.split(u'\n');
  for (int i = from - 1; i < l.size(); ++i)
    if (l[i] == line) return i + 1;
  return 0;
}

struct Reading {
  orve::test::TempDir dir;
  ui::ScriptedInteraction talk;
  ui::ScopedInteraction scope{talk};
  std::unique_ptr<DbfTable> q50, qimp;
  Candidates candidates;
  std::vector<Correspondence> correspondences;
  Target target{kAccount, QStringLiteral("001"), QDate(2024, 3, 15)};
  bool viewLines = false;

  Reading() {
    DbfTable::create(dir.file(QStringLiteral("q50.dbf")), q50Fields(28)).reset();
    DbfTable::create(dir.file(QStringLiteral("qimp.dbf")), qimpFields()).reset();
    q50 = DbfTable::open(dir.file(QStringLiteral("q50.dbf")), OpenMode::Exclusive);
    qimp = DbfTable::open(dir.file(QStringLiteral("qimp.dbf")), OpenMode::Exclusive);
  }
  QString write(const QByteArray& bytes, const QString& name = QStringLiteral("vyp.txt")) {
    const QString path = dir.file(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
    return path;
  }
  // Reads `body` as a whole file (the end line added); readAsIs takes the text as it stands.
  ReadOutcome read(const QString& body) { return readBytes(toCp1251(whole(body))); }
  ReadOutcome readAsIs(const QString& text) { return readBytes(toCp1251(text)); }
  ReadOutcome readBytes(const QByteArray& bytes) {
    talk.reply(write(bytes));
    return run();
  }
  ReadOutcome run() {
    ReadRun r{*q50, *qimp, target, viewLines, dir.path(), candidates, correspondences, {}};
    return readFile(r);
  }
  std::vector<DbfRecord> rows() {
    std::vector<DbfRecord> out;
    q50->scan([&](const DbfRecord& r) {
      if (!r.deleted()) out.push_back(r);
      return true;
    });
    return out;
  }
  QString last() const { return talk.questions().empty() ? QString() : talk.questions().back().text; }
};

inline QString field(const DbfRecord& r, const char* name) { return r.get(QString::fromLatin1(name)).text().trimmed(); }
inline QString amount(const DbfRecord& r, const char* name) { return r.get(QString::fromLatin1(name)).number().toString(2); }

// python3-dbfread's rows of a table (cp1251), every field, "|" between them.
inline QString dbfread(const QString& path) {
  QProcess p;
  p.start(QStringLiteral("/usr/bin/python3"),
          {QStringLiteral("-c"),
           QStringLiteral("import sys,dbfread\n"
                          "for r in dbfread.DBF(sys.argv[1],encoding='cp1251'):\n"
                          "  print('|'.join(str(v).strip() for v in r.values()))\n"),
           path});
  p.waitForFinished();
  return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace orve::stmtimport::test
