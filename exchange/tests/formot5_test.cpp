// The export form for the reporting product: opening and closing with `formot5.mem`, the
// organising body's export file read back with python3-dbfread and tied to td01, and the start
// of the product through stand-in programs that record their arguments.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <array>
#include <random>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "docreports/statbrowse.h"
#include "exchange/formot5.h"
#include "exchange/formotra.h"
#include "exchange/tests/fixture.h"
#include "platform/core/fileops.h"
#include "platform/mem/memfile.h"
#include "platform/mem/varstore.h"
#include "platform/report/form.h"
#include "platform/report/printing.h"
#include "platform/ui/browse.h"
#include "platform/ui/events.h"
#include "platform/ui/mainwindow.h"
#include "shell/commands.h"
#include "statement/posting.h"

namespace orve::exchange {
namespace {

using test::dec;
using test::Installation;
using test::layTable;
using test::Row;

// Cyrillic literals go through here because the source holds them as UTF-8. `fromLatin1`, used for
// the plain ASCII ones, would turn each of their bytes into a character of its own and no
// comparison would match.
QString u8(const char* s) { return QString::fromUtf8(s); }

// The organising body of a regional budget, with nothing but the postings the test lays.
struct Body : Installation {
  // The base constructor lays the demo and starts the shell state before this body runs, so the
  // shell values set here replace the fixture's defaults. The five demo postings asked for are
  // marked deleted below.
  explicit Body(int year = 2024, int month = 9) : Installation(year, month, 5) {
    shell::vidbud = QStringLiteral("1");
    shell::vvvkrn = QStringLiteral("0100");
    shell::grinn = QStringLiteral("1234567890");
    shell::grim = u8("Финансовое управление");
    shell::vvvkar = 0;
    // This is the width of the `cst` codes. From 2016 an expense posting without one is filled
    // with ten zeros, before it with seven; PostingFieldRules checks both. It depends on the year
    // passed in, so a body of another year gets the matching width.
    shell::kolscst = year >= 2016 ? 10 : 7;
    // Each of these three tables yields rows of the export on its own, so all are emptied and a
    // test can count the rows of the file exactly. The demo's records stay in the table marked
    // deleted, and what a test lays later is appended behind them.
    replaceRows(QStringLiteral("td01"), {});
    replaceRows(QStringLiteral("tsp2n"), {});
    replaceRows(QStringLiteral("sdopkod"), {});
    // `openFormot5` takes saved paths from this file. With it removed the export folder is the
    // default `c:\Orveplus\res\`, which is where `exported()` looks.
    QFile::remove(paths::resolve(paths::joinStored(shell::dfoxus.get(), QStringLiteral("formot5.mem"))));
    // A table found under one of these names adds rows to the export or changes its questions, so
    // a test that wants one lays it itself.
    for (const char* n : {"kg00.dbf", "nevtek.dbf", "memord.dbf"}) QFile::remove(ispol(QString::fromLatin1(n)));
  }
  // The file is named after `vvvkrn`, set to 0100 above. This is the real path behind the stored
  // `c:\Orveplus\res\0100.dbf`.
  QString exported() const { return dir.path() + QStringLiteral("/Orveplus/res/0100.dbf"); }
  QString ispol(const QString& name) const { return file(QStringLiteral("ispol/") + name); }
};

// The export file read by python3-dbfread: its encoding, fields and rows.
struct Read {
  // The language driver byte of the header as Python's `hex` writes it, for example "0xc9".
  QString encoding;
  QJsonArray fields;  // [name, type, length, decimals]
  QJsonArray rows;    // objects of field -> text (dates yyyy-mm-dd, numbers as text)
};
// Reads the file with a library that shares no code with the writer, so a mistake in the table
// layer can't hide by being made twice. Strict decoding makes a byte outside cp1251 end the script
// with an error. Nothing is printed then, the object is empty and the check below fails with the
// script's error text. Records marked deleted are not among the rows, and trailing blanks of text
// fields are gone while leading ones remain.
Read readDbf(const QString& path) {
  const char* script = R"(
import dbfread, json, sys
t = dbfread.DBF(sys.argv[1], encoding='cp1251', char_decode_errors='strict')
rows = [{k: (None if v is None else str(v)) for k, v in r.items()} for r in t]
print(json.dumps({'enc': hex(t.header.language_driver), 'fields': [[f.name, f.type, f.length, f.decimal_count] for f in t.fields], 'rows': rows}))
)";
  QProcess p;
  p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), path});
  // After sixty seconds the wait gives up. Whatever was printed by then goes to the parser, and
  // output that is cut short parses to an empty object, which the check below reports.
  p.waitForFinished(60000);
  const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
  EXPECT_FALSE(o.isEmpty()) << p.readAllStandardError().toStdString();
  return {o.value(QStringLiteral("enc")).toString(), o.value(QStringLiteral("fields")).toArray(),
          o.value(QStringLiteral("rows")).toArray()};
}
// The names in the file are upper case, so callers may write them in lower case. A null, such as
// an empty date, reads as an empty string, and so does a name the row does not have; a check for
// an empty value therefore does not prove that the field exists.
QString at(const QJsonValue& row, const char* f) { return row.toObject().value(QString::fromLatin1(f).toUpper()).toString(); }
// Python prints 10.50 as "10.5", so amounts are compared as decimals and not as text. The result
// of the parse is used unchecked: the row must hold a number in `gsum`.
Decimal amount(const QJsonValue& row) { return *Decimal::parse(at(row, "gsum")); }

// The least a posting needs: date, debit and credit account, sum. The date is written yyyy-MM-dd;
// callers that pass an empty one set `dv` themselves afterwards. The accounts go through Latin-1,
// so an account with a Cyrillic letter has to be put into the row separately.
Row posting(const char* dv, const char* nd, const char* nk, const char* sum) {
  return {{QStringLiteral("dv"), QDate::fromString(QString::fromLatin1(dv), QStringLiteral("yyyy-MM-dd"))},
          {QStringLiteral("nd"), QString::fromLatin1(nd)},
          {QStringLiteral("nk"), QString::fromLatin1(nk)},
          {QStringLiteral("sumst"), dec(sum)}};
}

// Works the button by the space bar, so the form's own handler runs with everything it does around
// the export: the messages, the closing, the saved paths. The tests that call `exportA` or
// `exportB` directly skip that part.
void press(ui::Form& form, const char* name) { ui::pressKey(form.control<QPushButton>(QString::fromLatin1(name)), Qt::Key_Space); }

// ---------------------------------------------------------------------------------------------

TEST(Formot5, OpeningByMonthKindAndBody) {
  // One opening of the form: the shell values it reads, then what the state must hold. `dmg` is
  // the export date as shown, the first day after the working month; `kind` and `names` tell
  // whether those choices are offered.
  struct Case {
    int month;
    const char* vidbud;
    int vvvbud, vvvobf;
    const char* dmg;
    bool kind, names;
    const char* inn;
  };
  // Month 9 gives 01.10.2024, and month 12 runs over into the next year, 01.01.2025. The kind of
  // report is offered in December only. The last two cases differ in `vvvobf` alone: 2 hides the
  // choice of names, 1 shows it. With `vidbud` 1 the INN field holds the word padded with blanks,
  // with 2 the organisation's INN.
  const Case cases[] = {
      {9, "1", 1, 1, "01.10.2024 г.", false, false, "Прочие      "},
      {12, "2", 2, 1, "01.01.2025 г.", true, true, "7700"},
      {3, "2", 1, 2, "01.04.2024 г.", false, false, "7700"},
      {3, "2", 1, 1, "01.04.2024 г.", false, true, "7700"},
  };
  Installation in(2024, 9, 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.month);
    // The month is held as two characters, so 3 has to become "03".
    shell::grmes = QStringLiteral("%1").arg(c.month, 2, 10, QLatin1Char('0'));
    shell::vidbud = QString::fromLatin1(c.vidbud);
    shell::vvvbud = c.vvvbud;
    shell::vvvobf = c.vvvobf;
    shell::grinn = QStringLiteral("7700");
    // The state is built from the shell values at the moment of the call, so one installation
    // serves all the cases and each opening sees its own month and body.
    const Formot5 f = openFormot5();
    EXPECT_EQ(f.obzor, QStringLiteral("c:\\Orveplus\\res\\"));
    EXPECT_EQ(f.obzor1, QString());
    EXPECT_EQ(f.dmg, u8(c.dmg));
    // The first ten characters of the shown text are the date itself: "01.10.2024 г." is cut to
    // "01.10.2024". Text and date must agree, since the postings are bounded by the date while the
    // user sees the text.
    EXPECT_EQ(f.dmg1, QDate::fromString(u8(c.dmg).left(10), QStringLiteral("dd.MM.yyyy")));
    EXPECT_EQ(f.showKind, c.kind);
    EXPECT_EQ(f.showNames, c.names);
    EXPECT_EQ(f.inn, u8(c.inn));
  }
  // The form shows it: the kind of report only in December.
  shell::grmes = QStringLiteral("12");
  // `isHidden` reports only a widget that was hidden explicitly, so the check holds whether or not
  // the window is on the screen. The other shell values are still those of the last case above;
  // only the month was changed to December.
  auto form = formot5Form();
  EXPECT_FALSE(form->control<QWidget>(QStringLiteral("Optiongroup3"))->isHidden());
  EXPECT_EQ(form->windowTitle(), u8("Экспорт данных в отчётные формы на 01.01.2025 г."));
}

// The prefix is dropped first and then put back where it belongs, so a path that already has it
// does not get it twice, and a change from the annual to the monthly kind takes it off again.
TEST(Formot5, ContainerPathHeldInUpperCaseWithTheDecember2007Prefix) {
  struct Case {
    const char *path, *month, *year;
    int kind;
    const char* held;
  };
  // The first two cases end in the same path, one gaining `N_` and the other keeping it. Kind 1 in
  // the third removes it although month and year are the same. In the last one, November 2008,
  // every `N_` goes, that of the outer folder too. When the prefix is added it goes on the folder
  // of the container only: TARN stays as it is.
  const Case cases[] = {
      {"c:\\tarn\\REX2007\\rexbase.dbc", "12", "2007", 2, "C:\\TARN\\N_REX2007\\REXBASE.DBC"},
      {"c:\\tarn\\N_REX2007\\rexbase.dbc", "12", "2007", 2, "C:\\TARN\\N_REX2007\\REXBASE.DBC"},
      {"c:\\tarn\\N_REX2007\\rexbase.dbc", "12", "2007", 1, "C:\\TARN\\REX2007\\REXBASE.DBC"},
      {"c:\\N_tarn\\N_REX2008\\rexbase.dbc", "11", "2008", 2, "C:\\TARN\\REX2008\\REXBASE.DBC"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(heldContainer(QString::fromLatin1(c.path), QString::fromLatin1(c.month), QString::fromLatin1(c.year), c.kind),
              QString::fromLatin1(c.held));
}

// What is typed or chosen in the form outlives it only if the INN in the field is the
// organisation's own. Paths set while exporting for another organisation must not turn up at the
// next opening.
TEST(Formot5, ClosingKeepsTheChiefAdministratorsPathsOnlyForItsOwnInn) {
  Installation in(2024, 9, 5);
  // A database folder ending in `2_GRBS`, opened with `vidbud` 2, gives slot 2.
  shell::puth = QStringLiteral("C:\\F2024\\2_GRBS\\");
  shell::vidbud = QStringLiteral("2");
  shell::grinn = QStringLiteral("7700");
  Formot5 f = openFormot5();
  EXPECT_EQ(f.slot, 2);
  f.obzor = QStringLiteral("D:\\EXPRESS\\");
  f.obzor1 = QStringLiteral("c:\\tarn\\rexbase.dbc");
  // The field says 5500 while the organisation's INN is 7700. Both paths set above are therefore
  // dropped at closing, and the opening after it finds the default folder and no container.
  f.inn = QStringLiteral("5500");
  closeFormot5(f);
  f = openFormot5();
  EXPECT_EQ(f.obzor, QStringLiteral("c:\\Orveplus\\res\\"));
  EXPECT_EQ(f.obzor1, QString());

  // Through the form: the organisation's INN stores them, a lower-case choice comes back upper.
  in.ui.reply(in.dir.path() + QStringLiteral("/tarn/rexbase.dbc"));
  {
    auto form = formot5Form();
    // The dialog's answer was queued before the press, because the button asks for the path at
    // once and takes what is waiting. The INN field is left alone here, so it still holds 7700 and
    // the closing by Escape stores the path.
    press(*form, "Bcdobutton1");
    ui::pressKey(form.get(), Qt::Key_Escape);
  }
  EXPECT_EQ(VarStore::global().find(QStringLiteral("lllllus"))->number(), Decimal::fromInt(2));
  f = openFormot5();
  // The dialog returned a real path below the installation's folder. It is kept in its stored form
  // with the drive letter and in upper case, so `.../tarn/rexbase.dbc` comes back as
  // `C:\TARN\REXBASE.DBC`.
  EXPECT_EQ(f.obzor1, QStringLiteral("C:\\TARN\\REXBASE.DBC"));
  // A typed INN is not kept.
  {
    auto form = formot5Form();
    form->control<QLineEdit>(QStringLiteral("Text1"))->setText(QStringLiteral("9999"));
    ui::pressKey(form.get(), Qt::Key_Escape);
  }
  EXPECT_EQ(openFormot5().inn, QStringLiteral("7700"));
}

// The user may pick either the product's folder or the `res` folder inside it, and both functions
// must arrive at the same pair of folders from either choice.
TEST(Formot5, ExportFolderAndProductFolder) {
  // Each line is the chosen folder, the export folder, the product folder. A path that already
  // ends in `res`, in any case and with or without the closing backslash, is not given a second
  // one, and the product folder is what precedes it. The last line guards the comparison: RESERVE
  // begins with the same three letters but is a folder of its own, so `res\` is added below it.
  const char* const cases[][3] = {
      {"D:\\EXPRESS\\", "D:\\EXPRESS\\res\\", "D:\\EXPRESS\\"},
      {"c:\\Orveplus\\res\\", "c:\\Orveplus\\res\\", "C:\\ORVEPLUS\\"},
      {"c:\\Orveplus\\RES", "c:\\Orveplus\\RES\\", "C:\\ORVEPLUS\\"},
      {"D:\\RESERVE\\", "D:\\RESERVE\\res\\", "D:\\RESERVE\\"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(exportFolder(QString::fromLatin1(c[0])), QString::fromLatin1(c[1]));
    EXPECT_EQ(productFolder(QString::fromLatin1(c[0])), QString::fromLatin1(c[2]));
  }
}

// The whole way through the button: posting, file, message, then the layout of the file field by
// field. The second half repeats the press without an INN.
TEST(Formot5, FirstButtonWritesLayoutAOrSaysWhyNot) {
  Body b;
  b.replaceRows(QStringLiteral("td01"), {posting("2024-03-05", "120211000", "140110000", "10.50")});
  {
    auto form = formot5Form();
    press(*form, "Command1");
    ASSERT_TRUE(QFile::exists(b.exported()));
    // The message shows the path as the user knows it, while the file itself is looked for under
    // the real folder.
    EXPECT_EQ(b.ui.texts().last(), u8(kWritten) + paths::shown(QStringLiteral("c:\\Orveplus\\res\\0100.dbf")));
  }
  const Read r = readDbf(b.exported());
  // 0xc9 marks the text as Windows code page 1251. The reader is told that encoding outright and
  // would decode the rows even under a wrong mark, so the byte needs a check of its own.
  EXPECT_EQ(r.encoding, QStringLiteral("0xc9"));
  const char* const names[] = {"inn", "v_b", "nd", "nk", "rk", "rasdd", "dkd", "rasdr", "dkdr", "cst", "cstv", "st", "ist",
                               "rasdd1", "dkd1", "rasdr1", "dkdr1", "cst1", "cstv1", "st1", "ist1", "adm", "adm1", "dv",
                               "pri", "nd0", "dd0", "grbs", "grbs1", "bchet", "nbank", "ved", "okato", "dopkod", "rasddr",
                               "rasddr1", "gsum", "mes", "inn1", "org", "korg", "n_org", "n_org_d", "n_org_k", "im",
                               "prik", "st_name", "col_p", "col_p1", "bo_next", "rasd769"};
  // The loop below indexes all 51 fields, so a wrong count has to end the test here. The order is
  // checked along with the names.
  ASSERT_EQ(r.fields.size(), 51);
  const auto td01 = statement::td01Fields();
  // Gives the width a field has in td01, or -1 for a name td01 lacks, which no field of the file
  // can match.
  auto widthIn = [&](const QString& n) {
    for (const DbfField& f : td01)
      if (f.name == n) return f.width;
    return -1;
  };
  for (int i = 0; i < 51; ++i) {
    const QJsonArray f = r.fields[i].toArray();
    EXPECT_EQ(f[0].toString(), QString::fromLatin1(names[i]).toUpper()) << i;
  }
  auto fieldOf = [&](const char* n) {
    for (const QJsonValue& v : r.fields)
      if (v.toArray()[0].toString() == QString::fromLatin1(n).toUpper()) return v.toArray();
    return QJsonArray();
  };
  // These widths are compared with the layout of td01 and not with numbers written here, so a
  // field widened in td01 must be widened in the export too, or its codes would be cut.
  for (const char* n : {"rk", "dkd", "rasdr", "dkdr", "cst", "pri", "nd0", "dopkod", "rasddr", "cst1"})
    EXPECT_EQ(fieldOf(n)[2].toInt(), widthIn(QString::fromLatin1(n))) << n;
  // The bank account changes its name on the way: `chet` in td01, `bchet` in the file.
  EXPECT_EQ(fieldOf("bchet")[2].toInt(), widthIn(QStringLiteral("chet")));
  EXPECT_EQ(fieldOf("gsum"), (QJsonArray{QStringLiteral("GSUM"), QStringLiteral("N"), 16, 2}));
  // Layout A gives the organisation's name 254 characters; layout B has 40 under the same field
  // name.
  EXPECT_EQ(fieldOf("korg")[2].toInt(), 254);
  ASSERT_EQ(r.rows.size(), 1);
  EXPECT_EQ(at(r.rows[0], "korg"), u8("Финансовое управление"));
  EXPECT_EQ(amount(r.rows[0]), dec("10.50"));

  // No INN of the organisation: the message, no file, and the button says so.
  shell::grinn = QString();
  b.ui.clear();
  {
    auto form = formot5Form();
    press(*form, "Command1");
  }
  // The first press had left a file under this name and the test did not remove it. Its absence
  // shows that a refused export takes the old file away, so the product can't pick up figures of
  // an earlier run. A cancelled export differs: there the earlier file stays.
  EXPECT_FALSE(QFile::exists(b.exported()));
  const auto q = b.ui.questions();
  // Two messages follow each other: the export's own reason first, then the button's word that
  // nothing was written. Both are indexed below, hence the assertion on the count.
  ASSERT_GE(q.size(), 2u);
  EXPECT_EQ(q[0].text, u8(kNoInn));
  EXPECT_EQ(q[0].title, u8("Возврат"));
  EXPECT_EQ(q[1].text, u8(kNotWritten) + paths::shown(QStringLiteral("c:\\Orveplus\\res\\0100.dbf")));
}

// Twenty thousand generated postings are summed up here in whole kopecks and compared with the
// file by debit account, by credit account and in total. The same installation then goes through a
// failed and two cancelled exports.
TEST(Formot5, PostingRowsTieToTd01) {
  Body b;
  // The seed is fixed and the generator's sequence is laid down by the C++ standard, so every run
  // gets the same postings.
  std::mt19937 gen(7);
  const char* const accounts[] = {"120211000", "140110000", "130305000", "121011000", "140120000"};
  std::vector<Row> rows;
  // Filled in rising order of the index, which the binary search further down needs.
  std::vector<int> deleted;
  std::map<QString, int64_t> byNd, byNk;
  int64_t total = 0;
  const QDate first(2023, 6, 1);
  for (int i = 0; i < 20000; ++i) {
    // 500 days from 1 June 2023 end on 12 October 2024, so there are postings of the year before,
    // of the exported months and of the days after the export date.
    const QDate d = first.addDays(int(gen() % 500));  // two years, past the export date
    const QString nd = QString::fromLatin1(accounts[gen() % 5]), nk = QString::fromLatin1(accounts[gen() % 5]);
    // From -10.00 to 99989.99: a few postings are negative and must lower the sums, not be lost.
    const int64_t kop = int64_t(gen() % 10000000) - 1000;
    rows.push_back({{QStringLiteral("dv"), d}, {QStringLiteral("nd"), nd}, {QStringLiteral("nk"), nk},
                    {QStringLiteral("sumst"), Decimal::fromInt(kop, 2)}});
    const bool gone = gen() % 20 == 0;
    if (gone) deleted.push_back(i);
    // The rule the export has to follow: not deleted, of the working year, before the first of
    // October. The sums are integers, so nothing is rounded on this side of the comparison.
    if (!gone && d.year() == 2024 && d < QDate(2024, 10, 1)) {
      byNd[nd] += kop;
      byNk[nk] += kop;
      total += kop;
    }
  }
  // The export date itself is outside the period. This posting is not added to the expected sums,
  // so taking it in would show as a difference of 1.00.
  rows.push_back(posting("2024-10-01", "120211000", "140110000", "1.00"));  // on the export date
  {
    auto t = DbfTable::open(b.table(QStringLiteral("td01")), OpenMode::Exclusive);
    for (size_t i = 0; i < rows.size(); ++i) {
      DbfRecord r = t->blank();
      for (const auto& [k, v] : rows[i]) r.set(k, v);
      // The rows are appended by hand because some need the deleted mark, and that is set by the
      // record number `append` returns; `replaceRows` does not give it.
      const uint32_t n = t->append(r);
      if (std::binary_search(deleted.begin(), deleted.end(), int(i))) t->setDeleted(n, true);
    }
  }
  ASSERT_EQ(exportA(openFormot5()), ExportResult::Written);
  // The steps of this complete run are counted for the cancelled one below, which has the same
  // postings and so can be stopped at a known place.
  int steps = 0, writing = 0;  // of the progress window, reading the postings then writing the file
  for (const ui::Shown& s : b.ui.shown())
    if (s.kind == ui::Shown::ProgressStep) {
      ++steps;
      writing += s.text == u8("Запись файла") ? 1 : 0;
    }
  ASSERT_GT(writing, 0);
  const Read r = readDbf(b.exported());
  std::map<QString, int64_t> gotNd, gotNk;
  int64_t got = 0;
  for (const QJsonValue& row : r.rows) {
    // The text is brought to two decimals first: "10.5" becomes 10.50 and its mantissa 1050.
    // Without that the same amount would count as 105.
    const int64_t kop = amount(row).withScale(2).mantissa();
    gotNd[at(row, "nd")] += kop;
    gotNk[at(row, "nk")] += kop;
    got += kop;
  }
  EXPECT_EQ(got, total);
  EXPECT_EQ(gotNd, byNd);
  EXPECT_EQ(gotNk, byNk);

  // A failed swap leaves the earlier file whole; a cancelled run writes nothing.
  const QByteArray before = [&] {
    QFile f(b.exported());
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();
  // The file is written under another name and renamed over the old one at the end. Failing the
  // first rename hits exactly that moment: the new content is complete, but the name still belongs
  // to the old file.
  fileops::failAt(fileops::Op::Rename, 1);
  EXPECT_THROW(exportA(openFormot5()), Error);
  // The fault is not bound to any object that would end it, so it is cleared before the next
  // export runs.
  fileops::clearFaults();
  QFile f(b.exported());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), before);
  f.close();
  // One file in the folder means that the unfinished one was removed when the export threw.
  EXPECT_EQ(QDir(paths::resolve(QStringLiteral("c:\\Orveplus\\res\\"))).entryList(QDir::Files).size(), 1);
  // Cancelled while the file is written: the earlier one stays, nothing beside it.
  b.ui.cancelProgressAtStep(steps);
  EXPECT_EQ(exportA(openFormot5()), ExportResult::Stopped);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), before);
  f.close();
  EXPECT_EQ(QDir(paths::resolve(QStringLiteral("c:\\Orveplus\\res\\"))).entryList(QDir::Files).size(), 1);
  // Now there is no earlier file, and the run is stopped at the start, while still reading.
  // Nothing may appear under the name.
  QFile::remove(b.exported());
  b.ui.cancelProgressAtStep(1);
  EXPECT_EQ(exportA(openFormot5()), ExportResult::Stopped);
  EXPECT_FALSE(QFile::exists(b.exported()));
}

// The export file of two workstations exporting at once, read meanwhile by a third, and of an
// export killed at any moment: whoever opens the file finds a whole one, every row and the sum
// of the postings; a killed export leaves the file it found.
TEST(Formot5, ExportFileIsWholeWithTwoWorkstationsAndAKilledOne) {
  Body b;
  std::vector<Row> rows;
  int64_t total = 0;
  for (int i = 0; i < 12000; ++i) {
    // Two pairs of accounts alternate, and the date and the sum are filled in below.
    Row p = posting("", i % 2 ? "120211000" : "140120000", i % 2 ? "140110000" : "120211000", "");
    // 270 days from 1 January reach 26 September, so each posting lies before the export date and
    // counts.
    p[QStringLiteral("dv")] = QDate(2024, 1, 1).addDays(i % 270);
    p[QStringLiteral("rasdr")] = QStringLiteral("0104");
    // The date repeats every 270 postings and the code every 301. These numbers have no common
    // divisor, so the pair would first repeat after 81270 postings, well past 12000. No two
    // postings are grouped together and the file must have a row for each.
    p[QStringLiteral("cst")] = QStringLiteral("01010%1").arg(i % 301, 5, 10, QLatin1Char('0'));
    p[QStringLiteral("sumst")] = Decimal::fromInt(1000 + i, 2);
    // Kopecks again: 1000 for the first posting to 12999 for the last, 83994000 in all, which is
    // 839940.00.
    total += 1000 + i;
    rows.push_back(p);
  }
  {
    auto t = DbfTable::open(b.table(QStringLiteral("td01")), OpenMode::Exclusive);
    for (const Row& row : rows) {
      DbfRecord r = t->blank();
      for (const auto& [k, v] : row) r.set(k, v);
      t->append(r);
    }
  }
  // Taken once before any fork, so the parent and all the children export with the same state.
  const Formot5 f = openFormot5();
  ASSERT_EQ(exportA(f), ExportResult::Written);
  // A reader's view of the file: its rows and the kopecks of their sums.
  auto view = [&] {
    // The file is opened anew at each call, by name, so the view is of whatever file stands there
    // at that moment. A file begun but not finished would differ in the count or in the sum.
    auto t = DbfTable::open(b.exported(), OpenMode::ReadOnly);
    const int gsum = t->requireField(QStringLiteral("gsum"));
    int64_t sum = 0;
    t->scan([&](const DbfRecord& r) {
      sum += r.number(gsum).withScale(2).mantissa();
      return true;
    });
    return std::pair{t->recordCount(), sum};
  };
  // The reference for the reads that follow: every later view must be equal to this pair.
  const auto whole = view();
  EXPECT_EQ(whole.second, total);
  EXPECT_EQ(whole.first, 12000u);  // no two alike in date and code

  std::vector<pid_t> writers;
  for (int w = 0; w < 2; ++w) {
    const pid_t pid = fork();
    // The child leaves by `_exit`, which runs no destructors and no exit handlers. A normal return
    // would let it carry on with the rest of the tests and remove the temporary installation the
    // parent is still using.
    if (pid == 0) {
      for (int round = 0; round < 3; ++round)
        if (exportA(f) != ExportResult::Written) _exit(1);
      _exit(0);
    }
    writers.push_back(pid);
  }
  int reads = 0;
  for (bool running = true; running; ++reads) {
    // A view is taken on each turn while the writers swap their files in, three times each. The
    // writers have the same postings, so it does not matter whose file is read.
    EXPECT_EQ(view(), whole) << reads;
    running = false;
    for (pid_t& pid : writers) {
      int status = 0;
      // `WNOHANG` lets the reading go on while the writers run. A writer that has ended is set to
      // 0, so it is not waited for a second time; its exit code is 1 if any of its exports failed.
      if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid) {
        EXPECT_EQ(WEXITSTATUS(status), 0);
        pid = 0;
      }
      running = running || pid > 0;
    }
  }
  // More than one turn means that a writer was still running after the first read, so the reads
  // and the writes did overlap.
  EXPECT_GT(reads, 1);

  // Killed once its new file has begun, at once or a little later.
  const QDir res(paths::resolve(QStringLiteral("c:\\Orveplus\\res\\")));
  // The unfinished files carry names of this pattern in the export folder itself. Being in the
  // same folder, they can replace the old file by a rename.
  auto beside = [&] { return res.entryList({QStringLiteral("~rex*")}, QDir::Files); };
  for (int delay : {0, 5, 30}) {
    // A killed export can't clean up, so the file it left is removed before the next round.
    // Otherwise the wait below would end at once on that leftover and the kill could come before
    // the new child had begun to write.
    for (const QString& name : beside()) QFile::remove(res.filePath(name));
    const pid_t pid = fork();
    if (pid == 0) {
      exportA(f);
      _exit(0);
    }
    // Waits for the child to begin its file, at most 20000 times half a millisecond, ten seconds.
    // The delay after it, 0, 5 or 30 milliseconds, moves the kill to different points of the
    // write.
    for (int waited = 0; beside().isEmpty() && waited < 20000; ++waited) usleep(500);
    usleep(useconds_t(delay * 1000));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child that had already finished would have exited normally, and the round would prove
    // nothing about an interrupted write.
    EXPECT_TRUE(WIFSIGNALED(status)) << delay;  // killed inside the write, not after it
    EXPECT_EQ(view(), whole) << delay;
    // Besides the leftovers of the killed export there is just the one file under the proper name.
    EXPECT_EQ(res.entryList(QDir::Files).size(), beside().size() + 1);
  }
  for (const QString& name : beside()) QFile::remove(res.filePath(name));
  const Read r = readDbf(b.exported());
  EXPECT_EQ(r.rows.size(), qsizetype(whole.first));
}

// Each case lays a single posting and looks at the fields of its one row that the rule concerns.
TEST(Formot5, PostingFieldRules) {
  struct Case {
    const char* what;
    int kolscst;  // 7 before 2016, 10 from it
    // Laid over a common base posting, so a case names only the fields that matter to it.
    Row posting;
    // Field to expected text. The map is only walked through, never searched, as its keys compare
    // by address and not by content.
    std::map<const char*, const char*> expect;
  };
  auto T = [](const char* s) { return Value(u8(s)); };
  // Revenue: 18210102010011000110 is split into the administrator 182 and the 17 characters after
  // it. Transfer: the department 911 of `dkd1` fills `grbs1` and `grbs` alike. Expense: an empty
  // `cst` becomes seven or ten zeros by `kolscst`, an empty `cstv` or `st` three zeros, and
  // `pvid1` is appended, so 244 and 01 give 24401. In `prik` the credit accounts beginning with 2
  // and with 4 give " 33", where the base credit 140110000 gives "191".
  const Case cases[] = {
      {"revenue code cut, administrator from it", 10,
       {{QStringLiteral("rasdd"), T("18210102010011000110")}, {QStringLiteral("nbank"), T("999")}},
       {{"rasdd", "10102010011000110"}, {"adm", "182"}, {"adm1", "000"}, {"nbank", ""}, {"prik", "191"}}},
      {"transfer: chief administrator from dkd", 10,
       {{QStringLiteral("rasdd1"), T("00020215001051000150")}, {QStringLiteral("dkd1"), T("911")}},
       {{"grbs1", "911"}, {"grbs", "911"}, {"adm1", "000"}}},
      {"expense, zero fill before 2016", 7,
       {{QStringLiteral("rk"), T("901")}, {QStringLiteral("rasdr"), T("0104")}, {QStringLiteral("dkdr"), T("902")}},
       {{"adm", "901"}, {"cst", "0000000"}, {"cstv", "000"}, {"st", "000"}, {"grbs", "902"}}},
      {"expense, zero fill from 2016", 10,
       {{QStringLiteral("rasdr1"), T("0104")}, {QStringLiteral("cstv1"), T("244")}, {QStringLiteral("pvid1"), T("01")}},
       {{"cst1", "0000000000"}, {"cstv1", "24401"}, {"st1", "000"}}},
      {"source code", 10, {{QStringLiteral("ist"), T("09201050201050000510")}}, {{"ist", "01050201050000510"}, {"adm", "092"}}},
      {"bank known", 10, {{QStringLiteral("nbank"), T("001")}}, {{"nbank", "011"}}},
      {"credit 2...n", 10, {{QStringLiteral("nk"), T("2110n")}}, {{"prik", " 33"}}},
      {"credit above 3", 10, {{QStringLiteral("nk"), T("40120")}}, {{"prik", " 33"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Body b;
    // Set after the body is built, since its constructor puts 10 there for the year 2024.
    shell::kolscst = c.kolscst;
    // The only bank known. Code 001 is found and the file gets the first three characters of its
    // `tofk` 0110, that is 011; the 999 of the first case is not found and leaves the field empty.
    b.replaceRows(QStringLiteral("bspbank"), {{{QStringLiteral("nomb"), T("001")}, {QStringLiteral("tofk"), T("0110")}}});
    Row p = posting("", "120211000", "140110000", "5.00");
    p[QStringLiteral("dv")] = QDate(2024, 2, 3);
    // The case's fields are put in last, so they win over the base: two of the cases replace the
    // credit account this way.
    for (const auto& [k, v] : c.posting) p[k] = v;
    b.replaceRows(QStringLiteral("td01"), {p});
    ASSERT_EQ(exportA(openFormot5()), ExportResult::Written);
    const Read r = readDbf(b.exported());
    ASSERT_EQ(r.rows.size(), 1);
    for (const auto& [f, v] : c.expect) {
      const QString got = at(r.rows[0], f);
      // The blank in front of " 33" is part of the value, so `prik` is compared as it stands. The
      // other fields are compared without the blanks around them.
      EXPECT_EQ(std::string(f) == "prik" ? got : got.trimmed(), u8(v)) << f;
    }
  }
}

// Of the four postings one is left out and two are added up, which leaves two rows.
TEST(Formot5, TransitCreditLeftOutAndEqualPostingsGrouped) {
  Body b;
  // The body starts with 0 here. With 1 the account 140201900 is left out when it stands on the
  // credit side.
  shell::vvvkar = 1;
  // The transit account on the debit side, 1.00, stays, and the same account on the credit side,
  // 2.00, goes. The last two postings agree in everything but the sum and make one row of 3.10 +
  // 4.20 = 7.30.
  b.replaceRows(QStringLiteral("td01"), {posting("2024-02-01", "140201900", "120211000", "1.00"),
                                         posting("2024-02-01", "120211000", "140201900", "2.00"),
                                         posting("2024-02-01", "120211000", "140110000", "3.10"),
                                         posting("2024-02-01", "120211000", "140110000", "4.20")});
  ASSERT_EQ(exportA(openFormot5()), ExportResult::Written);
  const Read r = readDbf(b.exported());
  ASSERT_EQ(r.rows.size(), 2);
  std::map<QString, Decimal> bySide;
  for (const QJsonValue& row : r.rows) bySide[at(row, "nd") + QLatin1Char('/') + at(row, "nk")] = amount(row);
  EXPECT_EQ(bySide[QStringLiteral("140201900/120211000")], dec("1.00"));
  EXPECT_EQ(bySide[QStringLiteral("120211000/140110000")], dec("7.30"));
}

// Postings group by what the file holds, not by how they are stored: a code left blank and
// zero filled meets the same code written out, and two counterparties of one budget and
// district meet in one row named after the later.
TEST(Formot5, RowsGroupByTheFilesFieldsAndTakeTheLastRowsTail) {
  Body b;
  // Both have the same `krn`, so their postings get the same `v_b`; only the names differ.
  b.replaceRows(QStringLiteral("bsporg1"),
                {{{QStringLiteral("nrs"), "40101810000000000001"}, {QStringLiteral("nomb"), "001"}, {QStringLiteral("krn"), "0100"},
                  {QStringLiteral("org"), u8("Первая")}},
                 {{QStringLiteral("nrs"), "40101810000000000002"}, {QStringLiteral("nomb"), "001"}, {QStringLiteral("krn"), "0100"},
                  {QStringLiteral("org"), u8("Вторая")}}});
  auto expense = [](const char* cst, const char* nrs, const char* sum) {
    Row p = posting("2024-03-05", "140120000", "120211000", sum);
    p[QStringLiteral("rasdr")] = QStringLiteral("0104");
    // With an empty `cst` the three codes are left unset in the posting, and the export fills them
    // with zeros. Otherwise they are written out as zeros, so the two kinds differ in td01 but are
    // the same in the file.
    if (*cst) {
      p[QStringLiteral("cst")] = QString::fromLatin1(cst);
      p[QStringLiteral("cstv")] = QStringLiteral("000");
      p[QStringLiteral("st")] = QStringLiteral("000");
    }
    p[QStringLiteral("nrs")] = QString::fromLatin1(nrs);
    p[QStringLiteral("nomb")] = QStringLiteral("001");
    return p;
  };
  // The first two postings meet in one row of 3.00 although one has blank codes, the other has
  // zeros, and their counterparties differ. Grouping by the stored values would give three rows.
  // Account ...03 is in no list, so its posting has no budget and stays apart.
  b.replaceRows(QStringLiteral("td01"), {expense("", "40101810000000000002", "1.00"),
                                         expense("0000000000", "40101810000000000001", "2.00"),
                                         expense("0000000000", "40101810000000000003", "4.00")});
  ASSERT_EQ(exportA(openFormot5()), ExportResult::Written);
  const Read r = readDbf(b.exported());
  ASSERT_EQ(r.rows.size(), 2);
  std::map<QString, QJsonValue> byBudget;
  for (const QJsonValue& row : r.rows) byBudget[at(row, "v_b").trimmed()] = row;
  EXPECT_EQ(amount(byBudget[QStringLiteral("0100")]), dec("3.00"));
  // Not part of the group's key, so the later posting decides: it belongs to ...01, whose name
  // this is, although ...01 comes first in the list of counterparties.
  EXPECT_EQ(at(byBudget[QStringLiteral("0100")], "n_org"), u8("Первая"));
  EXPECT_EQ(at(byBudget[QStringLiteral("0100")], "cst").trimmed(), QStringLiteral("0000000000"));
  EXPECT_EQ(amount(byBudget[QString()]), dec("4.00"));  // an unknown counterparty
  EXPECT_EQ(at(byBudget[QString()], "n_org"), QString());

}

// One row or more from each source other than td01. Of the five ledger rows two are taken: the one
// with `vo` 9 and the two totals, marked in `ndnk` and in `bk`, are not. With one transfer, one
// purpose code and the opening and spent parts of the `nevtek` row that makes six.
TEST(Formot5, BalanceAndClassifierRows) {
  Body b;
  layTable(b.ispol(QStringLiteral("kg00.dbf")),
           {DbfField::C(QStringLiteral("vo"), 1), DbfField::C(QStringLiteral("ndnk"), 14), DbfField::C(QStringLiteral("bk"), 28),
            DbfField::N(QStringLiteral("ost0"), 16, 2), DbfField::C(QStringLiteral("ved"), 3),
            DbfField::C(QStringLiteral("chet"), 20), DbfField::C(QStringLiteral("nbank"), 3)},
           {{{QStringLiteral("vo"), "1"}, {QStringLiteral("ndnk"), "120211000"}, {QStringLiteral("bk"), "10102010"},
             {QStringLiteral("ost0"), dec("0")}},
            {{QStringLiteral("vo"), "2"}, {QStringLiteral("ndnk"), "1 401 20 000"}, {QStringLiteral("bk"), "0104 0101000000 244 211 "},
             {QStringLiteral("ost0"), dec("-12.34")}, {QStringLiteral("ved"), "901"}},
            {{QStringLiteral("vo"), "9"}, {QStringLiteral("ndnk"), "x"}, {QStringLiteral("ost0"), dec("5")}},
            {{QStringLiteral("vo"), "1"}, {QStringLiteral("ndnk"), u8("Итого")}, {QStringLiteral("ost0"), dec("5")}},
            {{QStringLiteral("vo"), "1"}, {QStringLiteral("bk"), u8("Всего")}, {QStringLiteral("ost0"), dec("5")}}});
  // A transfer with a negative balance. Unlike the ledger's balance of -12.34 it keeps both its
  // sign and its side.
  b.replaceRows(QStringLiteral("tsp2n"), {{{QStringLiteral("rasd"), "00020215001051000150"}, {QStringLiteral("dkd"), "912"},
                                           {QStringLiteral("ost0"), dec("-3.00")}}});
  b.replaceRows(QStringLiteral("sdopkod"), {{{QStringLiteral("rasdd"), "00020225555051000150"}, {QStringLiteral("dopkod"), "77"},
                                             {QStringLiteral("dkd"), "913"}, {QStringLiteral("ost0"), dec("8.00")}}});
  // The name of the purpose is looked up here by `dkd`: 913 in the row above leads to the text
  // expected in `im`.
  b.replaceRows(QStringLiteral("tsp17"), {{{QStringLiteral("dkd"), "913"}, {QStringLiteral("im"), u8("Цель 913")}}});
  // One line gives two rows, the opening balance from `ost0` and the spent part from `sumras`. The
  // line of the total is passed over.
  layTable(b.ispol(QStringLiteral("nevtek.dbf")),
           {DbfField::C(QStringLiteral("god"), 10), DbfField::C(QStringLiteral("kod"), 20), DbfField::N(QStringLiteral("ost0"), 16, 2),
            DbfField::N(QStringLiteral("sumras"), 16, 2)},
           {{{QStringLiteral("god"), "2023"}, {QStringLiteral("kod"), "90111105010 "}, {QStringLiteral("ost0"), dec("6")},
             {QStringLiteral("sumras"), dec("2")}},
            {{QStringLiteral("god"), u8("ИТОГО")}, {QStringLiteral("ost0"), dec("6")}}});
  ASSERT_EQ(exportA(openFormot5()), ExportResult::Written);
  const Read r = readDbf(b.exported());
  ASSERT_EQ(r.rows.size(), 6);
  std::map<QString, QJsonValue> byAmount;
  // The amount with the debit account behind it. Finding a row under its key thus also checks the
  // side it stands on: a key of the amount alone is a row without a debit account.
  for (const QJsonValue& row : r.rows) byAmount[amount(row).toString(2) + at(row, "nd")] = row;
  // A ledger balance of zero still gives a row, but with neither account filled in.
  const QJsonValue zero = byAmount[QStringLiteral("0.00")];
  EXPECT_EQ(at(zero, "nk"), QString());
  EXPECT_EQ(at(zero, "inn1"), QStringLiteral("1234567890"));
  // The balance of -12.34 moves to the credit side as a positive 12.34. Its code "0104 0101000000
  // 244 211 " is taken apart at the blanks into `rasdr`, `cst` and the rest, and `ved` gives the
  // administrator.
  const QJsonValue credit = byAmount[QStringLiteral("12.34")];
  EXPECT_EQ(at(credit, "nk"), QStringLiteral("140120000"));
  EXPECT_EQ(at(credit, "adm1"), QStringLiteral("901"));
  EXPECT_EQ(at(credit, "rasdr"), QStringLiteral("0104"));
  EXPECT_EQ(at(credit, "cst").trimmed(), QStringLiteral("0101000000"));
  EXPECT_EQ(at(credit, "prik"), QStringLiteral("191"));
  // The first three characters of the transfer code are cut off here as well: 00020215001051000150
  // leaves 20215001051000150.
  const QJsonValue transfer = byAmount[QStringLiteral("-3.00120211000")];
  EXPECT_EQ(at(transfer, "n_org"), u8("Трансферты"));
  EXPECT_EQ(at(transfer, "grbs1"), QStringLiteral("912"));
  EXPECT_EQ(at(transfer, "rasdd1"), QStringLiteral("20215001051000150"));
  const QJsonValue purpose = byAmount[QStringLiteral("8.00120211000")];
  EXPECT_EQ(at(purpose, "n_org"), u8("Трансферты федеральные"));
  EXPECT_EQ(at(purpose, "grbs"), QStringLiteral("913"));
  EXPECT_EQ(at(purpose, "im"), u8("Цель 913"));
  // The code 90111105010 is split into the administrator 901 and 11105010. The opening balance is
  // dated the first day of the year and stands on the debit side of 119; the spent part is dated
  // the first day of the working month and stands on the credit side.
  const QJsonValue opening = byAmount[QStringLiteral("6.00119")];
  EXPECT_EQ(at(opening, "dv"), QStringLiteral("2024-01-01"));
  EXPECT_EQ(at(opening, "adm"), QStringLiteral("901"));
  EXPECT_EQ(at(opening, "rasdd"), QStringLiteral("11105010"));
  const QJsonValue spent = byAmount[QStringLiteral("2.00")];
  EXPECT_EQ(at(spent, "nk"), QStringLiteral("119"));
  EXPECT_EQ(at(spent, "dv"), QStringLiteral("2024-09-01"));
}

// The annual export needs the ledger's closing order `memord.dbf`. The test goes through its
// states in turn: not there, there without a needed column, complete, and not looked at by the
// monthly kind.
TEST(Formot5, DecemberClosingRows) {
  Body b(2024, 12);
  VarStore::global().set(QStringLiteral("lllllmg"), Value(2));
  // Opens the form's state anew for each run and sets kind 2, the annual report, whatever the
  // opening had chosen.
  auto annual = [] {
    Formot5 f = openFormot5();
    f.kind = 2;
    return f;
  };
  // No closing order: No writes nothing, Yes exports without closing rows.
  b.ui.answer(ui::Answer::No);
  EXPECT_EQ(exportA(annual()), ExportResult::Stopped);
  EXPECT_FALSE(QFile::exists(b.exported()));
  EXPECT_EQ(b.ui.last().text, u8("Не закрыта главная книга."));
  EXPECT_EQ(b.ui.last().title, u8("Продолжить экспорт данных?"));
  b.ui.answer(ui::Answer::Yes);
  EXPECT_EQ(exportA(annual()), ExportResult::Written);
  // An order without bk1.
  layTable(b.ispol(QStringLiteral("memord.dbf")), {DbfField::C(QStringLiteral("ndnk1"), 14)}, {});
  // This is not a question that can be answered with Yes: an order without `bk1` can't give the
  // codes of the closing rows, so the export ends there.
  EXPECT_EQ(exportA(annual()), ExportResult::Stopped);
  EXPECT_EQ(b.ui.last().text, u8("Перезакройте главную книгу!"));
  QFile::remove(b.ispol(QStringLiteral("memord.dbf")));
  layTable(b.ispol(QStringLiteral("memord.dbf")),
           {DbfField::C(QStringLiteral("ndnk1"), 14), DbfField::C(QStringLiteral("ved1"), 3), DbfField::C(QStringLiteral("bk1"), 28),
            DbfField::C(QStringLiteral("ndnk2"), 14), DbfField::C(QStringLiteral("ved2"), 3), DbfField::C(QStringLiteral("bk2"), 28),
            DbfField::N(QStringLiteral("ost2"), 16, 2)},
           {{{QStringLiteral("ndnk1"), "1 401 10 000"}, {QStringLiteral("ndnk2"), "140130000"},
             {QStringLiteral("bk1"), "0104 0101000000 244"}, {QStringLiteral("ost2"), dec("9.99")}}});
  // The chart's section tells what kind of code the order carries. Section 2 sends "0104
  // 0101000000 244" into `rasdr`, `cst` and `cstv`; the codes go on the debit side because
  // 140130000 stands on the credit side.
  b.replaceRows(QStringLiteral("pbch"), {{{QStringLiteral("bch"), "140110000"}, {QStringLiteral("rasdel"), "2"}}});
  // Counted before the run, so the check after it shows that a complete order raises no question
  // at all.
  const int before = b.ui.questions().size();
  EXPECT_EQ(exportA(annual()), ExportResult::Written);
  EXPECT_EQ(int(b.ui.questions().size()), before);
  const Read r = readDbf(b.exported());
  // td01 is empty, so the one row is the closing row. It carries the month 12 in `mes`.
  ASSERT_EQ(r.rows.size(), 1);
  EXPECT_EQ(at(r.rows[0], "mes"), QStringLiteral("12"));
  EXPECT_EQ(at(r.rows[0], "nd"), QStringLiteral("140110000"));
  EXPECT_EQ(at(r.rows[0], "rasdr"), QStringLiteral("0104"));
  EXPECT_EQ(at(r.rows[0], "cst").trimmed(), QStringLiteral("0101000000"));
  EXPECT_EQ(at(r.rows[0], "cstv"), QStringLiteral("244"));
  EXPECT_EQ(amount(r.rows[0]), dec("9.99"));
  // "Месячный отчет" never looks at the order.
  QFile::remove(b.ispol(QStringLiteral("memord.dbf")));
  // The order has been removed again, as at the start of the test, yet with kind 1 there is no
  // question and the file is written.
  Formot5 monthly = openFormot5();
  monthly.kind = 1;
  b.ui.clear();
  EXPECT_EQ(exportA(monthly), ExportResult::Written);
  EXPECT_TRUE(b.ui.questions().empty());
}

// ---------------------------------------------------------------------------------------------
// The start of the product.

// A chief administrator's database, exporting for the organisation of the INN field.
struct Chief : Body {
  // The organisation's own INN differs from the one the tests put into the field, so a file or a
  // row that takes the wrong one of the two is noticed.
  Chief() {
    shell::vidbud = QStringLiteral("2");
    shell::grinn = QStringLiteral("7709999999");
  }
  // The file of the INN field "7701234567".
  QString exportedB() const { return dir.path() + QStringLiteral("/Orveplus/res/01234567.dbf"); }
  // The file name is the INN without its first two digits and at most eight characters long:
  // 7701234567 gives 01234567.dbf.
  Formot5 form(const char* inn = "7701234567") const {
    Formot5 f = openFormot5();
    f.inn = QString::fromLatin1(inn);
    return f;
  }
  // Counterparties: `nrs` ending in the number, with inn1, korg1 and inn as given.
  void orgs(const std::vector<std::array<const char*, 4>>& list) const {
    std::vector<Row> rows;
    // Sixteen digits and the four of the list make the account of twenty characters by which
    // postings find their counterparty.
    for (const auto& [n, inn1, korg1, inn] : list)
      rows.push_back({{QStringLiteral("nrs"), QStringLiteral("4010181000000000%1").arg(QString::fromLatin1(n))},
                      {QStringLiteral("nomb"), "001"},
                      {QStringLiteral("krn"), "0200"},
                      {QStringLiteral("korg"), u8("Орг ") + QString::fromLatin1(n)},
                      {QStringLiteral("inn1"), QString::fromLatin1(inn1)},
                      {QStringLiteral("korg1"), QString::fromLatin1(korg1)},
                      {QStringLiteral("inn"), QString::fromLatin1(inn)}});
    replaceRows(QStringLiteral("bsporg1"), rows);
  }
};
// Gives the posting its counterparty by account and bank. A number that `orgs` was not given makes
// the counterparty unknown.
Row of(Row p, const char* org) {
  p[QStringLiteral("nrs")] = QStringLiteral("4010181000000000%1").arg(QString::fromLatin1(org));
  p[QStringLiteral("nomb")] = QStringLiteral("001");
  return p;
}

// Layout B has 54 fields where A has 51, in another order and in part with other widths. The
// second half tries INNs that can't name a file.
TEST(Formot5B, FileOfTheInnFieldInLayoutBAndTheInnMustBeDigits) {
  Chief b;
  b.orgs({{{"0001", "", "", ""}}});
  b.replaceRows(QStringLiteral("td01"), {of(posting("2024-03-05", "120211000", "140110000", "10.50"), "0001")});
  ASSERT_EQ(exportB(b.form()), ExportResult::Written);
  const Read r = readDbf(b.exportedB());
  const char* const names[] = {"inn", "v_b", "nd", "nk", "rk", "rasdd", "dkd", "rasdr", "dkdr", "cst", "cstv", "st", "ist",
                               "rasdd1", "dkd1", "rasdr1", "dkdr1", "cst1", "cstv1", "st1", "ist1", "adm", "adm1", "n_org",
                               "n_org_d", "n_org_k", "n_org_dop", "nd0", "dd0", "ndog", "ddog", "bchet", "nbank", "dv",
                               "ved", "okato", "dopkod", "rasddr", "rasddr1", "col_p1", "bo_next", "gsum", "mes", "org",
                               "grbs", "grbs1", "korg", "dgash", "formo", "im", "prik", "st_name", "col_p", "rasd769"};
  ASSERT_EQ(r.fields.size(), 54);
  // The position counts as well as the name; the assertion above makes sure that the index stays
  // within the fields.
  for (int i = 0; i < 54; ++i) EXPECT_EQ(r.fields[i].toArray()[0].toString(), QString::fromLatin1(names[i]).toUpper()) << i;
  auto widthOf = [&](const char* n) {
    for (const QJsonValue& v : r.fields)
      if (v.toArray()[0].toString() == QString::fromLatin1(n).toUpper()) return v.toArray()[2].toInt();
    return -1;
  };
  EXPECT_EQ(widthOf("korg"), 40);
  EXPECT_EQ(widthOf("nd0"), 30);
  EXPECT_EQ(widthOf("im"), 1);
  ASSERT_EQ(r.rows.size(), 1);
  EXPECT_EQ(at(r.rows[0], "inn"), QStringLiteral("7701234567"));
  EXPECT_EQ(at(r.rows[0], "n_org"), u8("Орг 0001"));
  EXPECT_EQ(at(r.rows[0], "n_org_d"), QString());  // neither account is one of the named kinds
  EXPECT_EQ(at(r.rows[0], "prik"), QStringLiteral("191"));

  // The button names the chief administrator's file; an INN field other than digits is refused.
  QFile::remove(b.exportedB());
  // A letter, a blank inside, a hyphen and nothing but blanks. None may be quietly repaired into a
  // valid number: each stops the export with the message.
  for (const char* inn : {"77012345x7", "7701 234567", "7701-234567", "   "}) {
    SCOPED_TRACE(inn);
    b.ui.clear();
    EXPECT_EQ(exportB(b.form(inn)), ExportResult::Stopped);
    ASSERT_FALSE(b.ui.questions().empty());
    EXPECT_EQ(b.ui.questions()[0].text, u8(kInnNotDigits));
    EXPECT_EQ(b.ui.questions()[0].title, u8("Возврат"));
    EXPECT_TRUE(QDir(paths::resolve(QStringLiteral("c:\\Orveplus\\res\\"))).entryList(QDir::Files).isEmpty());
  }
}

// The first button through the window: the INN typed into the field names the file.
TEST(Formot5B, FirstButtonWritesTheFileOfTheTypedInn) {
  Chief b;
  b.orgs({{{"0001", "", "", ""}}});
  b.replaceRows(QStringLiteral("td01"), {of(posting("2024-03-05", "120211000", "140110000", "10.50"), "0001")});
  for (const char* inn : {"7701234567", "77012x4567"}) {
    SCOPED_TRACE(inn);
    b.ui.clear();
    auto form = formot5Form();
    QWidget* field = form->control<QWidget>(QStringLiteral("Text1"));
    // Selects what the field already holds, so the typed text replaces it and is not added to it.
    ui::pressKey(field, Qt::Key_A, Qt::ControlModifier);
    ui::typeText(field, QString::fromLatin1(inn));
    press(*form, "Command1");
    const bool good = std::string(inn) == "7701234567";
    // For 7701234567 the name is 01234567.dbf, for the wrong INN 012x4567.dbf. The refusal still
    // names the file that would have been written.
    const QString stored = QStringLiteral("c:\\Orveplus\\res\\") + QString::fromLatin1(inn).mid(2, 8) + QStringLiteral(".dbf");
    EXPECT_EQ(QFile::exists(paths::resolve(stored)), good);
    EXPECT_EQ(b.ui.texts().last(), (good ? u8("Сформирован файл из базы ГРБС    ") : u8(kNotWritten)) + paths::shown(stored));
    if (!good) {
      EXPECT_EQ(b.ui.texts().first(), u8(kInnNotDigits));
    }
  }
}

// After the export the rows of its file that will not reach the reports are listed in the browse
// `kform05`; the file stays as it was written.
TEST(Formot5B, IncorrectPostingsListedAfterTheExport) {
  Chief b;
  b.orgs({{{"0001", "", "", ""}}});
  Row lettered = of(posting("2024-03-06", "", "120211000", "2.00"), "0001");
  // Set here because `posting` takes its accounts as Latin-1 and would spoil the Cyrillic letter.
  lettered[QStringLiteral("nd")] = u8("12021Ж000");
  b.replaceRows(QStringLiteral("td01"), {of(posting("2024-03-05", "120211000", "140110000", "10.50"), "0001"), lettered});
  // The browse opens as a child of a main window, and the timer below searches for it there.
  ui::MainWindow main;
  main.show();
  QString title;
  QStringList headers, shown;
  QByteArray during;
  QTimer poll;
  // `exportB` does not return while the browse is open, so the window is looked at from a timer
  // that fires in the event loop meanwhile. The lambda writes into the locals above, which outlive
  // the call.
  QObject::connect(&poll, &QTimer::timeout, &main, [&] {
    auto* w = main.findChild<ui::BrowseWindow*>(QStringLiteral("kform05"));
    // The window may not exist yet, may exist without being opened, or may have ended already. In
    // each case the next tick tries again.
    if (!w || !w->isOpened() || w->ended()) return;
    // Stopped before anything is collected, so the headers and rows are gathered once.
    poll.stop();
    title = w->title();
    for (int c = 0; c < w->model().columnCount(); ++c) headers << w->model().headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    // The rows as stored (the accounts' display mask is the installation's).
    w->model().table().scan([&](const DbfRecord& r) {
      // Columns 0, 1 and 8 are the debit, the credit and the text of the error, as the headers
      // checked below confirm.
      shown << r.text(0).trimmed() + QLatin1Char('/') + r.text(1).trimmed() + QStringLiteral(": ") + r.text(8).trimmed();
      return true;
    });
    during = orve::test::readFile(b.exportedB());
    // Ending the browse lets the export return. The file was read just before, so it can be
    // compared with the file after the export.
    w->end(ui::key::Esc);
  });
  poll.start(10);
  // One posting may be listed several times, once for each error: the first gives two lines here
  // and the one with the letter gives three.
  ASSERT_EQ(exportB(b.form()), ExportResult::Written);
  EXPECT_EQ(title, u8("Обнаружены некорректные проводки. Данные по ним не попадут в отчеты."));
  EXPECT_EQ(headers, (QStringList{u8("Дебет"), u8("Кредит"), u8("Код БК по дебету"), u8("Код ДопКл по дебету"), u8("Код БК по кредиту"),
                                  u8("Код ДопКл по кредиту"), u8("Сумма"), u8("Дата"), u8("Код ошибки")}));
  // The demo's chart holds 1 202 11 000 as a total account and lacks 1 401 10 000.
  EXPECT_EQ(shown, (QStringList{u8("120211000/140110000: Код счета по кредиту отсутствует в плане счетов"),
                                u8("120211000/140110000: Итоговый код счета по дебету"),
                                u8("12021Ж000/120211000: В проводкаx присутствуют русские буквы"),
                                u8("12021Ж000/120211000: Код счета по дебету отсутствует в плане счетов"),
                                u8("12021Ж000/120211000: Итоговый код счета по кредиту")}));
  EXPECT_EQ(orve::test::readFile(b.exportedB()), during);
}

// Postings of counterparties missing or marked "-" in `inn1` stay out; cash receipts give their
// rows on 117 and 118; zero rows go unless their group sums to zero; the notes' marks; the
// revenue's additional classification on 303 05.
TEST(Formot5B, PostingAndCashRows) {
  Chief b;
  b.orgs({{{"0001", "", "", ""}}, {{"0002", "-", "", ""}}});
  std::mt19937 gen(11);
  std::vector<Row> rows;
  int64_t total = 0;
  for (int i = 0; i < 20000; ++i) {
    // About a third of the postings belong to 0002, which is marked "-", a sixth to 0003, which is
    // in no list, and the remaining half to 0001, the only one that counts.
    const char* org = gen() % 3 == 0 ? "0002" : gen() % 4 == 0 ? "0003" : "0001";
    // 400 days from 1 November 2023 end on 4 December 2024, so both ends lie outside the exported
    // period.
    const QDate d = QDate(2023, 11, 1).addDays(int(gen() % 400));
    const int64_t kop = int64_t(gen() % 100000) + 1;
    Row p = of(posting("", "140110000", "120212000", ""), org);
    p[QStringLiteral("dv")] = d;
    p[QStringLiteral("sumst")] = Decimal::fromInt(kop, 2);
    rows.push_back(p);
    if (d.year() == 2024 && d < QDate(2024, 10, 1) && std::string(org) == "0001") total += kop;
  }
  // A cash receipt: 121003000 on the debit side with a revenue code on the credit side. Besides
  // its own row it must give 100.00 on 117 and -100.00 on 118, both under the code without the
  // leading 182.
  Row cashIn = of(posting("2024-02-01", "121003000", "140110000", "100.00"), "0001");
  cashIn[QStringLiteral("rasdd1")] = QStringLiteral("18210102010011000110");
  // The two sums cancel, and their group stays in the file as one row of zero. The single posting
  // of 0.00 below is a group of its own and is dropped.
  Row plus = of(posting("2024-02-02", "140120000", "120211000", "5.00"), "0001");
  Row minus = plus;
  minus[QStringLiteral("sumst")] = dec("-5.00");
  Row zero = of(posting("2024-02-03", "140120000", "120211000", "0.00"), "0001");
  // The two marks in `pri` end up in different fields: "п" is carried into `col_p1`, while "д"
  // becomes a "+" in `bo_next`.
  Row noteP = of(posting("2024-02-04", "140120000", "120211000", "1.00"), "0001");
  noteP[QStringLiteral("pri")] = u8("п");
  Row noteD = of(posting("2024-02-05", "140120000", "120211000", "1.00"), "0001");
  noteD[QStringLiteral("pri")] = u8("д");
  // On 303 05 the additional classification is cleared on both sides, and the counterparty's name
  // goes into `n_org_dop`. `kept` is the exception: with a revenue code beginning 219 its `dkd1`
  // stays 912. The dates differ by a day so that the two can be told apart in the file.
  Row transit = of(posting("2024-02-06", "130305000", "120211000", "1.00"), "0001");
  transit[QStringLiteral("dkd")] = QStringLiteral("911");
  transit[QStringLiteral("dkd1")] = QStringLiteral("912");
  Row kept = transit;
  kept[QStringLiteral("dv")] = QDate(2024, 2, 7);
  kept[QStringLiteral("rasdd1")] = QStringLiteral("21910102010011000110");
  for (const Row& r : {cashIn, plus, minus, zero, noteP, noteD, transit, kept}) rows.push_back(r);
  // In kopecks: 100.00 for the cash receipt's own row, nothing for the cancelling pair, 1.00 each
  // for the two notes, `transit` and `kept`.
  total += 10000 + 0 + 100 + 100 + 100 + 100;
  {
    auto t = DbfTable::open(b.table(QStringLiteral("td01")), OpenMode::Exclusive);
    for (const Row& row : rows) {
      DbfRecord r = t->blank();
      for (const auto& [k, v] : row) r.set(k, v);
      t->append(r);
    }
  }
  ASSERT_EQ(exportB(b.form()), ExportResult::Written);
  const Read r = readDbf(b.exportedB());
  int64_t got = 0;
  std::map<QString, QJsonValue> byDate;  // the special postings by date and debit account
  std::map<QString, Decimal> cash;
  for (const QJsonValue& row : r.rows) {
    const QString nd = at(row, "nd");
    // The rows on 117 and 118 are derived from postings already counted, so they are kept out of
    // the total.
    if (nd == QStringLiteral("117") || nd == QStringLiteral("118")) {
      cash[nd + QLatin1Char('/') + at(row, "rasdd")] += amount(row);
      continue;
    }
    got += amount(row).withScale(2).mantissa();
    // Many generated postings share a key and overwrite each other, but they are all debited to
    // 140110000. The special postings use other debit accounts, so their entries are their own.
    byDate[at(row, "dv") + QLatin1Char('|') + nd] = row;
  }
  EXPECT_EQ(got, total);
  EXPECT_EQ(cash[QStringLiteral("117/10102010011000110")], dec("100.00"));
  EXPECT_EQ(cash[QStringLiteral("118/10102010011000110")], dec("-100.00"));
  // Counted before the entry is read, because `[]` would create one and its zero amount would pass
  // as the expected row.
  ASSERT_EQ(byDate.count(QStringLiteral("2024-02-02|140120000")), 1u);  // 5.00 and -5.00: one row of 0
  EXPECT_EQ(amount(byDate[QStringLiteral("2024-02-02|140120000")]), dec("0"));
  EXPECT_EQ(byDate.count(QStringLiteral("2024-02-03|140120000")), 0u);  // a single row of 0
  EXPECT_EQ(at(byDate[QStringLiteral("2024-02-04|140120000")], "col_p1"), u8("п"));
  EXPECT_EQ(at(byDate[QStringLiteral("2024-02-05|140120000")], "bo_next"), QStringLiteral("+"));
  EXPECT_EQ(at(byDate[QStringLiteral("2024-02-06|130305000")], "dkd"), QString());
  EXPECT_EQ(at(byDate[QStringLiteral("2024-02-06|130305000")], "dkd1"), QString());
  EXPECT_EQ(at(byDate[QStringLiteral("2024-02-06|130305000")], "n_org_dop"), u8("Орг 0001"));
  EXPECT_EQ(at(byDate[QStringLiteral("2024-02-07|130305000")], "dkd1"), QStringLiteral("912"));
}

// A generated table of postings (deleted rows, empty dates, other years, negative amounts and
// amounts of the field's full width, cash accounts, notes, codes, unknown and left-out
// counterparties) gives the same records, byte for byte, as the export gave when its rows were
// grouped as values; the digest is of the records, not of the header's date.
TEST(Formot5B, GeneratedPostingsGiveTheSameRecords) {
  Chief b;
  b.orgs({{{"0001", "", "", ""}}, {{"0002", "-", "", ""}}, {{"0004", "", "", ""}}});
  std::mt19937 gen(134);
  // One number is drawn for each field. Adding, removing or moving a single draw shifts everything
  // that follows, so the table and with it the digest below would change.
  auto pick = [&](std::initializer_list<const char*> l) { return QString::fromUtf8(l.begin()[gen() % l.size()]); };
  {
    auto t = DbfTable::open(b.table(QStringLiteral("td01")), OpenMode::Exclusive);
    for (int i = 0; i < 3000; ++i) {
      DbfRecord r = t->blank();
      r.set(QStringLiteral("nrs"), QStringLiteral("4010181000000000%1").arg(pick({"0001", "0002", "0003", "0004"})));
      r.set(QStringLiteral("nomb"), QStringLiteral("001"));
      // One posting in ten has no date. The others run from 1 December 2023 to 25 October 2024,
      // past both ends of the exported period.
      if (gen() % 10) r.set(QStringLiteral("dv"), QDate(2023, 12, 1).addDays(int(gen() % 330)));
      r.set(QStringLiteral("nd"), pick({"140110000", "121003000", "120211000", "130305000", "120551000", "140120000"}));
      r.set(QStringLiteral("nk"), pick({"120211000", "140110000", "140201900", "120121000", "120651000"}));
      r.set(QStringLiteral("rasdd"), pick({"", "18210102010011000110", "21910102010011000115"}));
      r.set(QStringLiteral("rasdd1"), pick({"", "18210102010011000110"}));
      r.set(QStringLiteral("rasdr"), pick({"", "0104", "0702"}));
      r.set(QStringLiteral("rk"), pick({"", "801"}));
      r.set(QStringLiteral("cst"), pick({"", "0100200110"}));
      r.set(QStringLiteral("dkd"), pick({"", "911", "912"}));
      r.set(QStringLiteral("dkd1"), pick({"", "912"}));
      r.set(QStringLiteral("pri"), pick({"", "п", "д"}));
      r.set(QStringLiteral("nd0"), pick({"", "12", "  7", "A-15"}));
      r.set(QStringLiteral("ndog"), pick({"", "Д-1"}));
      if (gen() % 3 == 0) r.set(QStringLiteral("ddog"), QDate(2024, 1, 1).addDays(int(gen() % 40)));
      if (gen() % 2) r.set(QStringLiteral("dd0"), QDate(2024, 2, 1).addDays(int(gen() % 5)));
      // Amounts of the field's full width come in pairs that cancel within their group.
      const bool wide = gen() % 50 == 0;
      // The ordinary amounts lie between -10000.00 and 9999.99. About one posting in fifty has
      // twelve digits before the point instead, which tries the sums of the groups at their
      // greatest width.
      const Decimal sum = wide ? dec("987654321012.45") : Decimal::fromInt(int64_t(gen() % 2000000) - 1000000, 2);
      r.set(QStringLiteral("sumst"), sum);
      // The mark is set on the record itself and not by number. The opposite amount below is
      // appended from the same record, so a pair is deleted as a whole or not at all and still
      // cancels.
      if (gen() % 15 == 0) r.setDeleted(true);
      t->append(r);
      if (wide) {
        r.set(QStringLiteral("sumst"), -sum);
        t->append(r);
      }
    }
  }
  ASSERT_EQ(exportB(b.form()), ExportResult::Written);
  auto out = DbfTable::open(b.exportedB(), OpenMode::ReadOnly);
  QCryptographicHash h(QCryptographicHash::Sha1);
  out->scan([&](const DbfRecord& r) {
    // The raw bytes of each record go in, in the order of the file. Field order, widths, padding,
    // grouping and the order of the rows all count; the header, which holds the date of writing,
    // does not.
    h.addData(r.raw());
    return true;
  });
  EXPECT_GT(out->recordCount(), 500u);
  EXPECT_EQ(h.result().toHex().toStdString(), "b268ca08d7901671b6ccfda0abcda3dead00c4ba") << out->recordCount();
  // Closes the file before it is read by name and exported again.
  out.reset();

  // Cancelled in the window over the writing: the earlier file stays, nothing beside it.
  auto bytes = [&] {
    QFile f(b.exportedB());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  const QByteArray written = bytes();
  b.ui.cancelProgressAtStep(0).cancelProgressAtStep(1);
  EXPECT_EQ(exportB(b.form()), ExportResult::Stopped);
  EXPECT_EQ(bytes(), written);
  EXPECT_EQ(QDir(QFileInfo(b.exportedB()).absolutePath()).entryList(QDir::Files).size(), 1);
}

// Justice mode: the INN field equal to a justice organisation's INN takes only its accounts
// and no ledger or purpose-code rows; a part of it, another INN or an empty field takes the
// other accounts. A justice organisation without an INN stops the export.
TEST(Formot5B, JusticeOrganisations) {
  Chief b;
  b.orgs({{{"0001", "", "", ""}}, {{"0002", "", "-", "7701234567"}}, {{"0003", "", "-", "7707777777"}}});
  // The sums 1, 2, 4 and the 8 of the purpose code are powers of two, so any total tells exactly
  // which rows are in it.
  b.replaceRows(QStringLiteral("td01"), {of(posting("2024-03-05", "140120000", "120211000", "1.00"), "0001"),
                                         of(posting("2024-03-05", "140120000", "120211000", "2.00"), "0002"),
                                         of(posting("2024-03-05", "140120000", "120211000", "4.00"), "0003")});
  b.replaceRows(QStringLiteral("sdopkod"), {{{QStringLiteral("rasdd"), "00020225555051000150"}, {QStringLiteral("dopkod"), "77"},
                                             {QStringLiteral("ost0"), dec("8.00")}}});
  auto sum = [&](const char* inn) {
    // The name follows the INN given: 7701234567 reads 01234567.dbf, the shorter 770123456 reads
    // 0123456.dbf. Each run is therefore judged by its own file.
    EXPECT_EQ(exportB(b.form(inn)), ExportResult::Written);
    Decimal s;
    for (const QJsonValue& row : readDbf(QFileInfo(b.exportedB()).absolutePath() + QStringLiteral("/") +
                                         QString::fromLatin1(inn).trimmed().mid(2, 8) + QStringLiteral(".dbf"))
                                     .rows)
      s += amount(row);
    return s;
  };
  // Only account 0002, whose INN is equal to the field. The purpose code's 8.00 is not taken in
  // this mode.
  EXPECT_EQ(sum("7701234567"), dec("2.00"));
  EXPECT_EQ(sum("770123456"), dec("9.00"));  // a part of it: the ordinary export with the purpose code
  // No justice organisation has this INN, so the ordinary export runs: 1.00 of 0001 and 8.00 of
  // the purpose code. Both justice accounts stay out, 0003 too, although its INN is not the one in
  // the field.
  EXPECT_EQ(sum("7701111111"), dec("9.00"));

  // Two justice organisations without an INN. The export can't tell whose postings are whose, so
  // it stops and names both in one message, separated by a comma.
  b.orgs({{{"0001", "", "", ""}}, {{"0002", "", "-", ""}}, {{"0004", "", "-", ""}}});
  b.ui.clear();
  EXPECT_EQ(exportB(b.form()), ExportResult::Stopped);
  ASSERT_FALSE(b.ui.questions().empty());
  EXPECT_EQ(b.ui.questions()[0].text,
            u8("В классификаторе организаций не указан ИНН организации по администрируемым доходам: Орг 0002,Орг 0004"));
}

// December, "Годовой отчет", justice mode: the organisation's rows of the closing order
// `memord1.dbf` become closing rows, their codes on the side without 1 401 30 by the section of
// the chart; another organisation's rows and the order's total are not taken.
TEST(Formot5B, JusticeClosingRowsOfTheYear) {
  Chief b;
  shell::grmes = QStringLiteral("12");
  b.orgs({{{"0001", "", "", ""}}, {{"0002", "", "-", "7701234567"}}});
  b.replaceRows(QStringLiteral("td01"), {of(posting("2024-03-05", "140120000", "120211000", "2.00"), "0002")});
  // Section 1 of the chart makes the order's code a revenue code, section 2 an expense code. The
  // account looked up is the one that is not 140130000.
  b.replaceRows(QStringLiteral("pbch"), {{{QStringLiteral("bch"), "140110110"}, {QStringLiteral("rasdel"), "1"}},
                                         {{QStringLiteral("bch"), "140120211"}, {QStringLiteral("rasdel"), "2"}}});
  auto order = [](const char* org, const char* nd, const char* nk, const char* bk1, const char* ost0) {
    return Row{{QStringLiteral("nrs"), QStringLiteral("4010181000000000%1").arg(QString::fromLatin1(org))},
               {QStringLiteral("nomb"), "001"},
               {QStringLiteral("nd"), QString::fromLatin1(nd)},
               {QStringLiteral("nk"), QString::fromLatin1(nk)},
               {QStringLiteral("bk1"), u8(bk1)},
               {QStringLiteral("ost0"), dec(ost0)}};
  };
  layTable(b.ispol(QStringLiteral("memord1.dbf")),
           {DbfField::C(QStringLiteral("nrs"), 20), DbfField::C(QStringLiteral("nomb"), 3), DbfField::C(QStringLiteral("nd"), 12),
            DbfField::C(QStringLiteral("nk"), 12), DbfField::C(QStringLiteral("bk1"), 30), DbfField::N(QStringLiteral("ost0"), 16, 2)},
           {order("0002", "140110110", "140130000", "18210102010010000110", "50.00"),
            order("0002", "140130000", "140120211", "01049900000000244", "30.00"), order("0001", "140110110", "140130000", "1", "7.00"),
            order("0002", "", "", "Итого", "80.00")});
  Formot5 f = b.form();
  f.kind = 2;
  b.ui.answer(ui::Answer::Yes);  // "Не закрыта главная книга." (no memord.dbf)
  ASSERT_EQ(exportB(f), ExportResult::Written);
  QStringList closing;
  // The order's rows are recognised by the month 12 and an empty date; the posting of March has a
  // date.
  for (const QJsonValue& row : readDbf(b.exportedB()).rows)
    if (at(row, "mes") == QStringLiteral("12") && at(row, "dv").isEmpty()) {
      QStringList cells;
      for (const char* n : {"inn", "korg", "nd", "nk", "rasdd", "rasdr1", "cst1", "cstv1", "adm", "adm1", "gsum", "prik"}) cells << at(row, n);
      closing << cells.join(QLatin1Char('|'));
    }
  // In the first row the code stands with the debit account and is split into 182 and
  // 10102010010000110. In the second 140130000 is the debit, so the code goes to the credit side
  // as 0104, 9900000000 and 244. The 7.00 of organisation 0001 and the line "Итого" are not there.
  // "50.0" is Python's way of writing 50.00.
  EXPECT_EQ(closing, (QStringList{u8("7701234567|Орг 0002|140110110|140130000|10102010010000110||||182||50.0|191"),
                                  u8("7701234567|Орг 0002|140130000|140120211||0104|9900000000|244||010|30.0|191")}));
}

// The statement balances by account of `ispol\ved00.dbf`.
void layVed00(const Chief& b, const std::vector<Row>& rows) {
  layTable(b.ispol(QStringLiteral("ved00.dbf")),
           {DbfField::C(QStringLiteral("vo"), 1), DbfField::C(QStringLiteral("ndnk"), 14), DbfField::C(QStringLiteral("bk"), 28),
            DbfField::N(QStringLiteral("ost0"), 16, 2), DbfField::C(QStringLiteral("ved"), 3), DbfField::C(QStringLiteral("nrs"), 20),
            DbfField::C(QStringLiteral("nomb"), 3), DbfField::C(QStringLiteral("korg"), 40), DbfField::C(QStringLiteral("dkd"), 50)},
           rows);
}
Row balance(const char* org, const char* ndnk, const char* ost, const char* korg = "", const char* dkd = "") {
  // The account is written with blanks, as the statement holds it: "1 205 11 000" becomes
  // 120511000 in the file. A negative `ost` puts the balance on the credit side. Name and
  // department are empty unless given, which some tests rely on.
  return {{QStringLiteral("vo"), "1"},
          {QStringLiteral("ndnk"), QString::fromLatin1(ndnk)},
          {QStringLiteral("bk"), "10102010011000110"},
          {QStringLiteral("ost0"), dec(ost)},
          {QStringLiteral("nrs"), QStringLiteral("4010181000000000%1").arg(QString::fromLatin1(org))},
          {QStringLiteral("nomb"), "001"},
          {QStringLiteral("korg"), u8(korg)},
          {QStringLiteral("dkd"), QString::fromLatin1(dkd)}};
}

// A justice organisation's statement balances, balanced on 1 401 30; the other export leaves them out.
TEST(Formot5B, JusticeStatementBalancesAreBalanced) {
  Chief b;
  b.orgs({{{"0001", "", "", ""}}, {{"0002", "", "-", "7701234567"}}});
  layVed00(b, {balance("0002", "1 205 11 000", "30.00", "Суд"), balance("0002", "1 401 10 000", "-7.00", "Суд"),
               balance("0001", "1 205 11 000", "50.00", "Школа")});
  ASSERT_EQ(exportB(b.form()), ExportResult::Written);
  const Read r = readDbf(b.exportedB());
  std::map<QString, Decimal> bySide;
  for (const QJsonValue& row : r.rows) bySide[at(row, "nd") + QLatin1Char('/') + at(row, "nk")] += amount(row);
  // Every balance gets an entry of the same size on the other side of 140130000: 30.00 on the
  // debit of 120511000 is met by a credit, and the 7.00 on the credit of 140110000 by a debit.
  // Both sides then add up to 37.00.
  EXPECT_EQ(bySide, (std::map<QString, Decimal>{{QStringLiteral("120511000/"), dec("30.00")},
                                                {QStringLiteral("/140110000"), dec("7.00")},
                                                {QStringLiteral("/140130000"), dec("30.00")},
                                                {QStringLiteral("140130000/"), dec("7.00")}}));
  // For an INN that belongs to no justice organisation only the balance of 0001 is taken, and
  // without any balancing entry: 50.00 is the whole sum.
  ASSERT_EQ(exportB(b.form("7701111111")), ExportResult::Written);
  Decimal other;
  for (const QJsonValue& row : readDbf(b.dir.path() + QStringLiteral("/Orveplus/res/01111111.dbf")).rows) {
    other += amount(row);
    EXPECT_EQ(at(row, "n_org"), u8("Школа"));
    EXPECT_EQ(at(row, "n_org_d"), u8("Школа"));
  }
  EXPECT_EQ(other, dec("50.00"));
}

// Names from the transfer codes (both sources): a statement balance on 205 or 303 takes its
// department's name, a code kept apart from 303 05 gives "-", an unknown department leaves
// the name.
TEST(Formot5B, NamesFromTheTransferCodes) {
  struct Case {
    const char* what;
    Row row;
    const char* n_org;
    const char* n_org_k;
  };
  // The balances are negative, so they stand on the credit side and the name is checked in
  // `n_org_k` as well as in `n_org`. Department 999 is in no list and the statement's own name
  // remains.
  const Case cases[] = {
      {"credit on 205 with dkd", balance("0001", "1 205 11 000", "-5.00", "Школа", "911"), "Отдел 911", "Отдел 911"},
      {"credit on 303 with dkd", balance("0001", "1 303 05 000", "-5.00", "Школа", "911"), "Отдел 911", "Отдел 911"},
      {"unknown department", balance("0001", "1 205 11 000", "-5.00", "Школа", "999"), "Школа", "Школа"},
      {"code kept apart", balance("0001", "1 205 11 000", "-5.00", "Школа", "912"), "-", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Chief b;
    b.orgs({{{"0001", "", "", ""}}});
    b.replaceRows(QStringLiteral("tsp11"), {{{QStringLiteral("ved"), "911"}, {QStringLiteral("im"), u8("Отдел 911")}},
                                            {{QStringLiteral("ved"), "912"}, {QStringLiteral("im"), u8("Отдел 912")}}});
    // Laid anew with the column `iskl_30305`. Its code without the first three characters is the
    // `bk` that `balance` gives, and it belongs to department 912. That is why the last case gets
    // "-" although 912 has a name in the list above.
    layTable(b.table(QStringLiteral("tsp2n")),
             {DbfField::C(QStringLiteral("rasd"), 20), DbfField::C(QStringLiteral("dkd"), 50), DbfField::C(QStringLiteral("iskl_30305"), 1)},
             {{{QStringLiteral("rasd"), "00010102010011000110"}, {QStringLiteral("dkd"), "912"}, {QStringLiteral("iskl_30305"), "-"}}});
    Row row = c.row;
    row[QStringLiteral("ved")] = QStringLiteral("000");
    layVed00(b, {row});
    Formot5 f = b.form();
    // Both choices of names are switched to 1 here, as without a form on the screen nobody selects
    // them.
    f.namesIn = f.namesOut = 1;
    ASSERT_EQ(exportB(f), ExportResult::Written);
    const Read r = readDbf(b.exportedB());
    ASSERT_EQ(r.rows.size(), 1);
    EXPECT_EQ(at(r.rows[0], "n_org"), u8(c.n_org));
    EXPECT_EQ(at(r.rows[0], "n_org_k"), u8(c.n_org_k));
  }
}

// The questions and notices of the statement balances: No writes nothing; an empty name or
// code is filled every month and told of only at a quarter's end.
TEST(Formot5B, StatementBalanceQuestionsAndNotices) {
  struct Case {
    int month;
    Row row;
    ui::Answer answer;
    const char* asked;   // question or notice, empty for none
    bool written;
  };
  const char* undefined = "В остаткаx по ведомости по счету 120551000 не проставлена доп.классификация доxодов";
  const char* unnamed = "В остатках по ведомости найдено пустое наименование организации.Для формирования достоверных форм "
                        "отчетности необходимо его исправить";
  const char* codeless = "В остатках по ведомости найден пустой бюджетный код.Для формирования достоверных форм отчетности "
                         "необходимо его исправить";
  Row noCode = balance("0001", "1 205 11 000", "5.00", "Школа");
  noCode[QStringLiteral("bk")] = QString();
  // September ends a quarter, August does not: the same gap is reported in one and passed in
  // silence in the other. A balance on 205 51 without a department is a question, and No ends the
  // export; with department 911 nothing is asked.
  const Case cases[] = {
      {9, noCode, ui::Answer::None, codeless, true},
      {8, noCode, ui::Answer::None, "", true},
      {9, balance("0001", "1 205 51 000", "5.00", "Школа"), ui::Answer::No, undefined, false},
      {9, balance("0001", "1 205 51 000", "5.00", "Школа"), ui::Answer::Yes, undefined, true},
      {9, balance("0001", "1 205 51 000", "5.00", "Школа", "911"), ui::Answer::None, "", true},
      {9, balance("0001", "1 205 11 000", "5.00"), ui::Answer::None, unnamed, true},
      {8, balance("0001", "1 205 11 000", "5.00"), ui::Answer::None, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.month) + " " + c.asked);
    Chief b;
    shell::grmes = QStringLiteral("%1").arg(c.month, 2, 10, QLatin1Char('0'));
    b.orgs({{{"0001", "", "", ""}}});
    layVed00(b, {c.row});
    // An answer is queued only where a question is due. The notices need none.
    if (c.answer != ui::Answer::None) b.ui.answer(c.answer);
    Formot5 f = b.form();
    EXPECT_EQ(exportB(f), c.written ? ExportResult::Written : ExportResult::Stopped);
    EXPECT_EQ(QFile::exists(b.exportedB()), c.written);
    QStringList texts;
    for (const auto& q : b.ui.questions()) texts << q.text;
    // All messages are joined and compared as one text, so an additional message fails the case
    // just as a lacking one does.
    EXPECT_EQ(texts.join(QLatin1Char('|')), u8(c.asked));
    if (c.written && c.row.at(QStringLiteral("bk")).text().isEmpty()) {
      // An empty budget code is filled with 17 nines. It happens in August too, where the user is
      // told nothing, and the empty name below is handled in the same way.
      EXPECT_EQ(at(readDbf(b.exportedB()).rows[0], "rasdd"), QString(17, QLatin1Char('9')));  // every month
    }
    if (c.written && c.row.at(QStringLiteral("korg")).text().isEmpty()) {
      EXPECT_EQ(at(readDbf(b.exportedB()).rows[0], "n_org"), u8("Нет наименования"));
    }
  }
}

// The export's steps one by one, without the form: what each gathers, for the ordinary export
// and for a justice organisation's; nothing is on disk before the last step.
TEST(Formot5B, StepsOneByOne) {
  Chief b;
  b.orgs({{{"0001", "", "", ""}}, {{"0002", "", "-", "7701234567"}}});
  b.replaceRows(QStringLiteral("sdopkod"), {{{QStringLiteral("rasdd"), "00020225555051000150"}, {QStringLiteral("dopkod"), "77"},
                                             {QStringLiteral("ost0"), dec("8.00")}}});
  b.replaceRows(QStringLiteral("td01"), {of(posting("2024-03-05", "140120000", "120211000", "1.00"), "0001"),
                                         of(posting("2024-03-06", "140120000", "120211000", "2.00"), "0002")});
  layVed00(b, {balance("0001", "1 205 11 000", "50.00", "Школа"), balance("0002", "1 205 11 000", "30.00", "Суд")});
  {
    // A wrong INN is refused by the first step, before any table is read.
    ExportB e(b.form("77x"));
    EXPECT_FALSE(e.checkInn());
    EXPECT_EQ(b.ui.last().text, u8(kInnNotDigits));
  }
  const struct {
    const char* inn;
    bool justice;
    QStringList balances, statement;
    // The numbers agree with the balance rows plus one posting: 1 + 1 for the ordinary export, 0 +
    // 1 for the justice organisation. The statement's rows are not counted among the groups.
    size_t groups;  // after the postings
  } cases[] = {
      {"7701111111", false, {u8("nd=|nk=120551000|gsum=8.00|dopkod=77|n_org=Трансферты федеральные")},
       {u8("nd=120511000|nk=|gsum=50.00|dopkod=|n_org=Школа")}, 2},
      {"7701234567", true, {}, {u8("nd=120511000|nk=|gsum=30.00|dopkod=|n_org=Суд"), u8("nd=|nk=140130000|gsum=30.00|dopkod=|n_org=")}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inn);
    const QString file = QFileInfo(b.exportedB()).absolutePath() + QLatin1Char('/') + QString::fromLatin1(c.inn).mid(2, 8) + ".dbf";
    ExportB e(b.form(c.inn));
    // The order of the calls is the export's own. Each step that returns a bool may end the run,
    // so it is asserted before the next. `justiceMode` is asked after `justiceGroup`, which
    // decides it, and the steps after that gather different rows for the two modes.
    ASSERT_TRUE(e.checkInn());
    ASSERT_TRUE(e.ledgerClosing());
    ASSERT_TRUE(e.justiceGroup());
    EXPECT_EQ(e.justiceMode(), c.justice);
    e.lookups();
    e.ledgerBalances();
    e.purposeBalances();
    EXPECT_EQ(e.balanceRows({"nd", "nk", "gsum", "dopkod", "n_org"}), c.balances);
    ASSERT_TRUE(e.statementBalances());
    EXPECT_EQ(e.statementRows({"nd", "nk", "gsum", "dopkod", "n_org"}), c.statement);
    ASSERT_TRUE(e.postings());
    EXPECT_EQ(e.groupCount(), c.groups);
    // Everything gathered so far is in memory, so stopping at any earlier step leaves the folder
    // as it was.
    EXPECT_FALSE(QFile::exists(file));
    ASSERT_TRUE(e.write());
    Decimal total;
    for (const QJsonValue& row : readDbf(file).rows) total += amount(row);
    // Ordinary: 8.00 of the purpose code, 50.00 of the statement and the posting of 1.00 make
    // 59.00. Justice: 30.00 with its balancing 30.00 and the posting of 2.00 make 62.00.
    EXPECT_EQ(total, c.justice ? dec("62.00") : dec("59.00"));
  }
}

// Unidentified receipts not converted: asked about at a quarter's end only; No writes nothing.
TEST(Formot5B, UnconvertedUnidentifiedReceiptsAreAskedAboutAtAQuartersEnd) {
  const char* asked = "В форме \"КНИГИ И ВЕДОМОСТИ\" на вкладке \"ЖУРНАЛЫ\" не выполнено преобразование невыясненных "
                      "поступлений\nПродолжить экспорт данных?";
  struct Case {
    int month;
    const char* sum;
    ui::Answer answer;
    bool askedIt, written;
  };
  for (const Case& c : {Case{9, "-3.00", ui::Answer::No, true, false}, Case{9, "-3.00", ui::Answer::Yes, true, true},
                        Case{2, "-3.00", ui::Answer::None, false, true}, Case{9, "3.00", ui::Answer::None, false, true}}) {
    SCOPED_TRACE(std::to_string(c.month) + c.sum);
    Chief b;
    shell::grmes = QStringLiteral("%1").arg(c.month, 2, 10, QLatin1Char('0'));
    // The code of the unidentified receipts is read from `formot.mem`, so it has to be saved there
    // before the export runs.
    VarStore mem;
    mem.set(QStringLiteral("zzzzzzznk"), Value(QStringLiteral("10011705010050000180")));
    saveMem(paths::joinStored(shell::dfoxus.get(), QStringLiteral("formot.mem")), QStringLiteral("zzzzzzznk"), mem);
    b.orgs({{{"0001", "", "", ""}}});
    Row p = of(posting("2024-01-10", "140110000", "120211000", c.sum), "0001");
    // Agrees with the saved code in the last 17 characters, 11705010050000180, and differs in the
    // first three. The question comes for it all the same, so the administrator plays no part in
    // the comparison.
    p[QStringLiteral("rasdd1")] = QStringLiteral("18211705010050000180");
    b.replaceRows(QStringLiteral("td01"), {p});
    if (c.answer != ui::Answer::None) b.ui.answer(c.answer);
    EXPECT_EQ(exportB(b.form()), c.written ? ExportResult::Written : ExportResult::Stopped);
    EXPECT_EQ(QFile::exists(b.exportedB()), c.written);
    const auto q = b.ui.questions();
    // True only if something was asked and the first message is this question, so the comparison
    // also covers the cases that must stay silent: the month that ends no quarter and the positive
    // sum.
    EXPECT_EQ(!q.empty() && q[0].text == u8(asked), c.askedIt);
    if (c.askedIt) {
      EXPECT_EQ(q[0].title, u8("Внимание!"));
    }
  }
}

// The memorial order: January to the working month and undated postings, known counterparties
// not marked "-" only, the cut of "6 знаков" where the debit account is long, no cancelling
// pairs, the total last; shown through the button in `memord2` and printed through `memord`.
TEST(Formot5Order, TurnoverOfThePairsUpToTheWorkingMonth) {
  Chief b;
  shell::grmes = QStringLiteral("03");
  b.orgs({{{"0001", "", "", ""}}, {{"0002", "-", "", ""}}});
  Row undated = of(posting("", "120211000", "140110000", "4.00"), "0001");
  // Overwrites the date `posting` could not read from an empty string. Undated postings count in
  // the order, unlike those dated after March.
  undated[QStringLiteral("dv")] = Value::emptyDate();
  Row revenue = of(posting("2024-01-10", "120211000", "140110000", "1.00"), "0001");
  revenue[QStringLiteral("rasdd")] = QStringLiteral("18210102010011000110");
  std::vector<Row> rows = {undated,
                           of(posting("2024-03-31", "120211000", "140110000", "2.00"), "0001"),
                           of(posting("2024-04-01", "120211000", "140110000", "8.00"), "0001"),   // after March
                           revenue,  // the last of its pair gives the kind
                           of(posting("2024-02-01", "120211000", "140110000", "16.00"), "0002"),  // marked "-"
                           of(posting("2024-02-01", "120211000", "140110000", "32.00"), "0003"),  // unknown
                           of(posting("2024-02-01", "1402110011", "1401100021", "64.00"), "0001"),
                           of(posting("2024-02-01", "1402110012", "1401100022", "128.00"), "0001"),
                           of(posting("2024-02-01", "140211001", "140110002", "256.00"), "0001"),
                           of(posting("2024-02-01", "140211001", "140110003", "256.00"), "0001"),
                           of(posting("2024-02-02", "130305000", "120211000", "5.00"), "0001"),
                           of(posting("2024-02-03", "130305000", "120211000", "-5.00"), "0001")};
  b.replaceRows(QStringLiteral("td01"), rows);
  // The same pair of accounts is named twice. The first name is used and the pair still appears
  // once, with 7.00 and not double that.
  b.replaceRows(QStringLiteral("tsp4"), {{{QStringLiteral("nd"), "120211000"}, {QStringLiteral("nk"), "140110000"},
                                          {QStringLiteral("im"), u8("Доходы")}},
                                         {{QStringLiteral("nd"), "120211000"}, {QStringLiteral("nk"), "140110000"},
                                          {QStringLiteral("im"), u8("Доходы еще раз")}}});
  // Set to a valid date beforehand so that the check after the first order shows it has been
  // cleared.
  shell::rdv = QDate(2024, 3, 5);
  auto lines = [](const std::vector<docreports::memord::Row>& order) {
    QStringList out;
    for (const auto& r : order) out << r.vo + QLatin1Char('|') + r.nd + QLatin1Char('|') + r.nk + QLatin1Char('|') + r.dsum.toString(2) + QLatin1Char('|') + r.im;
    return out;
  };
  // 4.00 undated, 2.00 and 1.00 make the 7.00 of the first pair; its kind 1 comes from the revenue
  // posting, the last of the three. 8.00 is after March, 16.00 is marked "-", 32.00 is unknown,
  // and the 5.00 and -5.00 on 130305000 cancel, so that pair has no line. The total is 7 + 256 +
  // 256 + 64 + 128 = 711.
  EXPECT_EQ(lines(*memorialOrder(1)),
            (QStringList{"1|120211000|140110000|7.00|" + u8("Доходы"), "3|140211001|140110002|256.00|",
                         "3|140211001|140110003|256.00|", "3|1402110011|1401100021|64.00|", "3|1402110012|1401100022|128.00|",
                         "|||711.00|" + u8("ИТОГО ПО ОРДЕРУ")}));
  EXPECT_FALSE(shell::rdv.get().isValid());
  // Where the debit account has more than nine characters both accounts are cut to nine and filled
  // with three zeros: 1402110011 and 1402110012 become 140211001000. Their two lines meet in one
  // of 64 + 128 = 192. The accounts of nine characters are left as they are, so their two lines
  // stay apart and the total does not change.
  EXPECT_EQ(lines(*memorialOrder(2)),
            (QStringList{"1|120211000|140110000|7.00|" + u8("Доходы"), "3|140211001|140110002|256.00|",
                         "3|140211001|140110003|256.00|", "3|140211001000|140110002000|192.00|", "|||711.00|" + u8("ИТОГО ПО ОРДЕРУ")}));
  const auto order = *memorialOrder(2);
  EXPECT_EQ(order.back().dsum, dec("711.00"));

  // The button with "6 знаков" chosen through the window: the browse and its print state.
  QString title;
  QStringList shown;
  // Called when the browse opens, which happens inside the press below. It has to end the window
  // itself, or the press would not return.
  docreports::nextBrowseOpened() = [&](ui::BrowseWindow& w) {
    title = w.title();
    for (int r = 0; r < w.model().rowCount(); ++r) shown << w.model().displayText(r, 1).trimmed();
    w.end(ui::key::Esc);
  };
  {
    ui::MainWindow main;
    main.show();
    auto form = formot5Form();
    // The second radio button of the group, the one for "6 знаков".
    QWidget* six = form->findChild<QWidget*>(QStringLiteral("Op1"))->findChildren<QRadioButton*>().value(1);
    ASSERT_TRUE(six);
    ui::pressKey(six, Qt::Key_Space);
    press(*form, "Bcmo");
  }
  // The hook refers to the locals of this test, so it is taken off before they go.
  docreports::nextBrowseOpened() = nullptr;
  // The period is shown up to the first day after the working month, which is not itself included:
  // the posting of 1 April was left out.
  EXPECT_EQ(title, u8("Мемориальный ордер за период с 01.01 по 01.04.2024 г."));
  // Four pairs and the total, the count of the cut order above; it shows that the choice made in
  // the window reached the order.
  EXPECT_EQ(shown.size(), 5);
  EXPECT_EQ(shown.last(), u8("ИТОГО ПО ОРДЕРУ"));
  EXPECT_EQ(shell::rbasa.get(), QStringLiteral("memord"));

  // The print through the report form.
  const QString forms = b.dir.path() + QStringLiteral("/forms");  // the installation's report forms
  // The browse has left its rows in this table of the station folder, and the report is printed
  // from them after the window has closed.
  auto t = DbfTable::open(b.station(QStringLiteral("q17.dbf")), OpenMode::ReadOnly);
  const QString pdf = b.station(QStringLiteral("memord.pdf"));
  report::RenderOptions opts;
  opts.vars[QStringLiteral("zag")] = title;
  report::printToPdf(report::loadForm(report::findForm(forms, QStringLiteral("memord"))), *t, opts, pdf);
  QProcess p;
  // The text is taken back out of the PDF, so what is checked is what the printed page shows: the
  // total line, its amount, the merged 192.00 and the name of the first pair.
  p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  p.waitForFinished();
  const QString text = QString::fromUtf8(p.readAllStandardOutput());
  EXPECT_TRUE(text.contains(u8("ИТОГО ПО ОРДЕРУ"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("711.00"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("192.00")) && text.contains(u8("Доходы"))) << text.toStdString();
}

struct Product : Body {
  // Initialised after the base class, which makes the installation's folder, and before the
  // constructor's body, which uses it.
  QString folder = dir.path() + QStringLiteral("/Orveplus");
  Product() {
    QDir().mkpath(folder + QStringLiteral("/res"));
    QDir().mkpath(dir.path() + QStringLiteral("/tarn"));
    // An empty file is enough: the tests need the container to be there, not to hold anything. It
    // is found although the stored path is in upper case and this name is not.
    QFile c(dir.path() + QStringLiteral("/tarn/rexbase.dbc"));
    c.open(QIODevice::WriteOnly);
  }
  // A stand-in program that records its arguments and working folder.
  void program(const QString& name) const {
    const QString p = folder + QLatin1Char('/') + name;
    QFile f(p);
    f.open(QIODevice::WriteOnly);
    // The script writes its own path, the number of arguments, each argument on a line and the
    // working folder into `args.txt` beside itself. The count is recorded separately because an
    // argument with a blank and two arguments could otherwise look alike.
    f.write("#!/bin/sh\n{ echo \"$0\"; echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; pwd; } > \"$(dirname \"$0\")/args.txt\"\n");
    f.close();
    // Without the right to execute, the file would be there but could not be started.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  // The lines are the program, the count, the arguments and the folder, five for a start with two
  // arguments. An empty list means that nothing was started. The file is removed on reading, so a
  // later check can't take an earlier start for its own.
  QStringList recorded() const {
    QFile f(folder + QStringLiteral("/args.txt"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QStringList l = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    f.remove();
    return l;
  }
  Formot5 state() const {
    Formot5 f = openFormot5();
    // The container in the upper-case form in which the form's state holds it.
    f.obzor1 = QStringLiteral("C:\\TARN\\REXBASE.DBC");
    return f;
  }
};

// The program depends on the year, on what is present in the product's folder and, for 2012, on
// the number of fields of the container's `ras_cl.dbf`.
TEST(Formot5, ProductProgramByYear) {
  Product p;
  struct Case {
    const char* year;
    int rasClFields;  // -1: no ras_cl.dbf
    std::vector<const char*> present;
    const char* started;  // nullptr: none, `message` shown
    const char* message;
  };
  // For 2012 all three programs are there, so the table alone decides: ten fields start rexat72,
  // eleven rexa12, no table rexa11. For 2024 the folder has only rexa23, which is then taken. With
  // an empty folder the message names that program and nothing starts.
  const Case cases[] = {
      {"2012", 10, {"rexat72.exe", "rexa12.exe", "rexa11.exe"}, "rexat72.exe", nullptr},
      {"2012", 11, {"rexat72.exe", "rexa12.exe", "rexa11.exe"}, "rexa12.exe", nullptr},
      {"2012", -1, {"rexat72.exe", "rexa12.exe", "rexa11.exe"}, "rexa11.exe", nullptr},
      {"2024", -1, {"rexa23.exe"}, "rexa23.exe", nullptr},
      {"2024", -1, {}, nullptr, "Нет файла "},
      {"2006", -1, {"rexat.exe"}, "rexat.exe", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.year) + " " + std::to_string(c.rasClFields));
    // The programs and the table of the case before are cleared away, as either would change the
    // choice.
    for (const QString& f : QDir(p.folder).entryList({QStringLiteral("*.exe")})) QFile::remove(p.folder + QLatin1Char('/') + f);
    for (const char* e : c.present) p.program(QString::fromLatin1(e));
    QFile::remove(p.dir.path() + QStringLiteral("/tarn/ras_cl.dbf"));
    if (c.rasClFields >= 0) {
      std::vector<DbfField> fields;
      // Only the number of the fields matters here; the table has no rows.
      for (int i = 0; i < c.rasClFields; ++i) fields.push_back(DbfField::C(QStringLiteral("f%1").arg(i), 2));
      layTable(p.dir.path() + QStringLiteral("/tarn/ras_cl.dbf"), fields, {});
    }
    shell::grgod = QString::fromLatin1(c.year);
    p.ui.clear();
    const bool started = startProduct(p.state());
    EXPECT_EQ(started, c.started != nullptr);
    const QStringList rec = p.recorded();
    if (c.started) {
      ASSERT_FALSE(rec.isEmpty());
      EXPECT_TRUE(rec[0].endsWith(QLatin1Char('/') + QString::fromLatin1(c.started))) << rec[0].toStdString();
    } else {
      EXPECT_TRUE(rec.isEmpty());
      EXPECT_EQ(p.ui.last().text, u8(c.message) + paths::shown(QStringLiteral("C:\\ORVEPLUS\\rexa23.exe")));
      EXPECT_EQ(p.ui.last().title, u8("Возврат"));
    }
  }
  // No container chosen, and a container that is not there: nothing starts.
  shell::grgod = QStringLiteral("2024");
  p.program(QStringLiteral("rexa24.exe"));
  Formot5 f = p.state();
  f.obzor1 = QString();
  EXPECT_FALSE(startProduct(f));
  EXPECT_EQ(p.ui.last().text, u8("Выберите базу отчетности"));
  f.obzor1 = QStringLiteral("C:\\NONE\\REXBASE.DBC");
  EXPECT_FALSE(startProduct(f));
  EXPECT_EQ(p.ui.last().text, u8("Не создана база для годового отчета. Установите обновление для ПП \"Тарнель\"       "));
  EXPECT_TRUE(p.recorded().isEmpty());
}

TEST(Formot5, ProductArgumentsAndTheSecondButton) {
  Product p;
  p.program(QStringLiteral("rexa24.exe"));
  struct Case {
    const char* puth;
    const char* vidbud;
    int vvvbud;
    const char* inn;
    const char* second;
  };
  // With `vidbud` 1 the first argument has the organisation's INN, with 2 the one typed, without
  // its blanks. The second is the month and the budget folder: `3_MR` and `2_GRBS` are cut off to
  // the folder above, while `4_GRMR` is replaced by `3_MR` beside it.
  const Case cases[] = {
      {"C:\\F 2024\\3_MR\\", "1", 1, "1234567890*C:\\TARN\\", "09*C:\\F 2024\\"},
      {"C:\\F2024\\4_GRMR\\", "2", 2, "5500*C:\\TARN\\", "09*C:\\F2024\\3_MR\\"},
      {"C:\\F2024\\2_GRBS\\", "2", 2, "5500*C:\\TARN\\", "09*C:\\F2024\\"},
  };
  for (const Case& c : cases) {
    shell::puth = QString::fromLatin1(c.puth);
    shell::vidbud = QString::fromLatin1(c.vidbud);
    shell::vvvbud = c.vvvbud;
    Formot5 f = p.state();
    f.inn = QStringLiteral(" 5500 ");
    EXPECT_EQ(productArguments(f), (QStringList{QString::fromLatin1(c.inn), QString::fromLatin1(c.second)}));
  }
  // The second button: the export, then the program with exactly two arguments (a folder with
  // blanks stays one), in the product folder, and the form closes.
  shell::puth = QStringLiteral("C:\\F 2024\\");
  shell::vidbud = QStringLiteral("1");
  p.ui.reply(p.dir.path() + QStringLiteral("/tarn/rexbase.dbc"));
  auto form = formot5Form();
  // The container has to be chosen first, since the second button does not start the product
  // without one.
  press(*form, "Bcdobutton1");
  press(*form, "Command2");
  // The form closes itself once the product has been started; if the start fails it stays open, as
  // the test after this one shows.
  EXPECT_TRUE(form->released());
  EXPECT_TRUE(QFile::exists(p.exported()));
  const QStringList rec = p.recorded();
  ASSERT_EQ(rec.size(), 5);
  EXPECT_EQ(rec[1], QStringLiteral("2"));
  EXPECT_EQ(rec[2], QStringLiteral("1234567890*C:\\TARN\\"));
  EXPECT_EQ(rec[3], QStringLiteral("09*C:\\F 2024\\"));
  // Both sides are resolved first, since the shell may report the temporary folder by another path
  // than the test uses.
  EXPECT_EQ(QDir(rec[4]).canonicalPath(), QDir(p.folder).canonicalPath());
}

// The file dialog gives this machine's path. Inside the installation the container is kept in
// the stored form, so the product is told "C:\TARN\" like the budget folder, and the next
// opening finds it; outside it the folder keeps its case. A program that cannot be chosen
// (a damaged ras_cl.dbf) is named and the form stays open.
TEST(Formot5, ContainerChosenByTheDialogIsFoundAgain) {
  Product p;
  p.program(QStringLiteral("rexa24.exe"));
  // A folder outside the installation, for which there is no stored path with a drive letter.
  orve::test::TempDir away;
  QDir().mkpath(away.path() + QStringLiteral("/Tarnel"));
  // The file object lives for this statement only, which creates the file and closes it again.
  QFile(away.path() + QStringLiteral("/Tarnel/rexbase.dbc")).open(QIODevice::WriteOnly);
  struct Case {
    QString chosen;   // what the dialog returns
    QString held;     // the container the next opening holds
    QString argument; // the first argument's folder
  };
  // Inside the installation the whole path is stored in upper case with its drive. Outside it only
  // the file name is raised, because the folder is handed to the product as a real path and its
  // case counts.
  const Case cases[] = {
      {p.dir.path() + QStringLiteral("/tarn/rexbase.dbc"), QStringLiteral("C:\\TARN\\REXBASE.DBC"), QStringLiteral("C:\\TARN\\")},
      {away.path() + QStringLiteral("/Tarnel/rexbase.dbc"), away.path() + QStringLiteral("/Tarnel/REXBASE.DBC"),
       away.path() + QStringLiteral("/Tarnel/")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen.toStdString());
    p.ui.reply(c.chosen);
    auto form = formot5Form();
    press(*form, "Bcdobutton1");
    // The field shows the path just as the dialog gave it; the held form appears at the next
    // opening.
    EXPECT_EQ(form->control<QLineEdit>(QStringLiteral("obzor1"))->text(), c.chosen);
    press(*form, "Command2");
    EXPECT_TRUE(form->released());
    QStringList rec = p.recorded();
    ASSERT_EQ(rec.size(), 5);
    EXPECT_EQ(rec[2], QStringLiteral("1234567890*") + c.argument);
    // The form is destroyed before the next start is imitated, so nothing of the choice is left
    // except what was saved at closing.
    form.reset();
    // The next start: the path layer knows only the installation again.
    paths::setInstallRoot(p.dir.path());
    EXPECT_EQ(openFormot5().obzor1, c.held);
    shell::blokirovka = 0;
    form = formot5Form();
    // Pressed without choosing again: the container comes from the saved state, and the product
    // must be given the same argument as the first time. For the outside folder this also shows
    // that REXBASE.DBC still finds the file written in lower case.
    press(*form, "Command2");
    EXPECT_TRUE(form->released());
    rec = p.recorded();
    ASSERT_EQ(rec.size(), 5);
    EXPECT_EQ(rec[2], QStringLiteral("1234567890*") + c.argument);
  }

  // For this year the program depends on `ras_cl.dbf` in the container's folder, and the container
  // still held is the one outside. rexa12 is there to be started, so only the unreadable table
  // stands in the way.
  shell::grgod = QStringLiteral("2012");
  p.program(QStringLiteral("rexa12.exe"));
  {
    // Opened in a block of its own so that the text is written out and the file closed before the
    // form reads it.
    QFile bad(away.path() + QStringLiteral("/Tarnel/ras_cl.dbf"));
    bad.open(QIODevice::WriteOnly);
    bad.write("not a table");
  }
  p.ui.clear();
  auto form = formot5Form();
  press(*form, "Command2");
  // The error is shown to the user under its own title and names the table. The form stays open,
  // and no program has been started on a guess.
  EXPECT_FALSE(form->released());
  EXPECT_TRUE(p.recorded().isEmpty());
  ASSERT_FALSE(p.ui.shown().empty());
  EXPECT_EQ(p.ui.last().title, u8("Ошибка"));
  EXPECT_TRUE(p.ui.last().text.contains(QStringLiteral("ras_cl.dbf"))) << p.ui.last().text.toStdString();
}

TEST(Formot5, MenuCommandIsRegistered) {
  // Called by the test itself, so the check does not depend on another test having registered the
  // commands before.
  registerCommands();
  EXPECT_TRUE(shell::Commands::instance().has(QStringLiteral("formot5")));
}

}  // namespace
}  // namespace orve::exchange
