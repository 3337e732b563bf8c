/*
 * Lays demo installations into temporary folders and examines them from outside: the tables
 * through a separate Python reader, the paths and settings through the program's own code, and the
 * command through its exit codes and messages. The Python check answers with one line, which the
 * tests compare with the count and total that `demo::lay` reports, so the files and the returned
 * `Layout` must agree. Each test lays its own installation and needs nothing from the others. One
 * of them changes the process-wide installation root for a moment and puts it back.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>

#include "books/ledger/izv805.h"
#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/engine/container.h"
#include "platform/mem/memfile.h"
#include "platform/mem/varstore.h"
#include "platform/testsupport/testsupport.h"
#include "refdata/classifiers.h"
#include "statement/posting.h"
#include "tools/demo/demo.h"

using namespace orve;

namespace {

// A second opinion from Debian's dbfread: reads every table of the installation and checks
// the postings against the classifiers. Prints "ok <count> <sum>" or the first faults.
const char* const kCheck = R"PY(
import sys, os, decimal, dbfread
root = sys.argv[1]
def rows(path, raw=False):
    return [r for r in dbfread.DBF(path, encoding='cp1251', raw=raw)]
def text(v):
    return v.decode('cp1251').strip() if isinstance(v, bytes) else (v or '').strip()
faults = []
for folder, _, files in os.walk(root):
    for f in files:
        if f.lower().endswith('.dbf') or f.lower().endswith('.dbc'):
            rows(os.path.join(folder, f))
db = os.path.join(root, sys.argv[2])
t = lambda n: os.path.join(db, n + '.dbf')
pbch = {(r['BCH'].strip(), r['RASDEL'].strip()): r['IM'] for r in rows(t('pbch'))}
if ('120211510', '1') not in pbch: faults.append('no 1 202 11 510 in pbch')
tsp4 = {(r['ND'].strip(), r['PRD'], r['NK'].strip(), r['PRK']) for r in rows(t('tsp4'))}
revenue = {r['RASD'] for r in rows(t('tsp2n'))}
sources = {r['IST'] for r in rows(t('tsp15'))}
kosgu = {r['ST'].strip() for r in rows(t('tsp14')) if not r['IT_STR']}
expense = {(r['RK'], r['RASD'].strip(), r['CST'].strip(), r['CSTV'].strip(), r['PVID'].strip()) for r in rows(t('borgkod'))}
orgs = {(r['NRS'], r['NOMB']) for r in rows(t('bsporg1'))}
accounts = {(r['NOMB'], r['CHET']) for r in rows(t('bchet'))}
total = decimal.Decimal(0)
count = 0
byDay = {}
for raw in rows(t('td01'), raw=True):
    r = {k: text(v) for k, v in raw.items()}
    count += 1
    total += decimal.Decimal(r['SUMST'])
    where = 'row %d' % count
    if (r['ND'], r['PRD'], r['NK'], r['PRK']) not in tsp4: faults.append(where + ': correspondence not in tsp4')
    for acc, kind in ((r['ND'], r['PRD']), (r['NK'], r['PRK'])):
        if (acc[:9], kind) not in pbch: faults.append(where + ': account not in pbch ' + acc + kind)
    for s, kind in (('', r['PRD']), ('1', r['PRK'])):
        if kind == '1' and r['RASDD' + s] not in revenue: faults.append(where + ': revenue code')
        if kind == '3' and r['IST' + s] not in sources: faults.append(where + ': source')
        if kind == '2':
            if (r['RK' + s], r['RASDR' + s], r['CST' + s], r['CSTV' + s], r['PVID' + s]) not in expense: faults.append(where + ': expense code')
            if r['ST' + s] not in kosgu: faults.append(where + ': KOSGU')
    if (r['NRS'], r['NOMB']) not in orgs: faults.append(where + ': organisation')
    if (r['NBANK'], r['CHET']) not in accounts: faults.append(where + ': budget account')
    day = byDay.setdefault(r['DV'], [decimal.Decimal(0), 0])
    day[0] += decimal.Decimal(r['SUMST'])
    day[1] += 1
# The journal's stored sums are those of the postings of each statement.
journal = {text(j['DV']): [decimal.Decimal(text(j['KSZ'])), int.from_bytes(j['KCZ'], 'little')] for j in rows(t('protbuch'), raw=True)}
if journal != byDay: faults.append('protbuch sums differ from td01')
print('\n'.join(faults[:10]) if faults else 'ok %d %s' % (count, total))
)PY";

// Record numbers count from 1. The table is opened anew for each call, and the padding of the
// fixed-width field is trimmed before comparing.
QString dbfText(const QString& path, int recno, const char* field) {
  auto t = DbfTable::open(path, OpenMode::ReadOnly);
  return t->read(static_cast<uint32_t>(recno)).get(QString::fromLatin1(field)).text().trimmed();
}

// A file that cannot be opened gives an empty array, just as an empty file does, so equal results
// alone do not prove that a file exists.
QByteArray bytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// Covers the plain installation of one month: the program's own readers and the Python script must
// find the same postings in the files.
TEST(DemoLay, EveryTableReadsAndThePostingsStandOnTheClassifiers) {
  test::TempDir tmp;
  const QString dir = tmp.file(QStringLiteral("demo"));
  demo::Options o;
  o.year = 2025;
  o.month = 3;
  o.seed = 7;
  QStringList steps;
  // Holds a reference to `steps`, which must therefore outlive the call of `lay`.
  o.progress = [&](const QString& s) { steps << s; };
  QElapsedTimer clock;
  clock.start();
  demo::Layout l = demo::lay(dir, o);
  // This is elapsed time, not processor time, so a heavily loaded machine can exceed the limit
  // with no change in the code.
  EXPECT_LT(clock.elapsed(), 10000);
  EXPECT_GE(steps.size(), 3);
  // No number of postings was asked for, so this also fixes the default.
  EXPECT_EQ(l.postings, 300);
  EXPECT_GT(l.receipts, Decimal());
  // The report forms the program carries, in the forms folder of the installation.
  {
    // The `:/` path reads the copy built into the program as a Qt resource; the laid file must
    // equal it byte for byte.
    QFile carried(QStringLiteral(":/forms/glknd1.frx")), laid(dir + QStringLiteral("/forms/glknd1.frx"));
    ASSERT_TRUE(carried.open(QIODevice::ReadOnly));
    ASSERT_TRUE(laid.open(QIODevice::ReadOnly));
    EXPECT_EQ(laid.readAll(), carried.readAll());
  }

  // The second argument is the database folder, which the script joins to the root. A table it
  // cannot read ends the script with an error code, while faults in the postings are printed with
  // exit code 0, so both the code and the output have to be checked.
  auto r = test::runPython(QString::fromLatin1(kCheck), {dir, QStringLiteral("F2025")});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  // The totals are compared as text, so they must also agree in their number of decimal places.
  EXPECT_EQ(r.out.trimmed(), QStringLiteral("ok 300 ") + l.total.toString()) << r.out.toStdString();
  // The key table of the program folder, in the layout the key-table button shows without converting.
  {
    auto keys = DbfTable::open(dir + QStringLiteral("/tklab.dbf"), OpenMode::ReadOnly);
    QStringList fields, rows;
    // Joins name and width, so one comparison covers the names, widths and order of the fields:
    // `klab10` is the field `klab` of width 10.
    for (const DbfField& f : keys->fields()) fields << f.name.toLower() + QString::number(f.width);
    keys->scan([&](const DbfRecord& rec) {
      rows << rec.get(QStringLiteral("nom")).text().trimmed() + u':' + rec.get(QStringLiteral("klab")).text().trimmed();
      return true;
    });
    EXPECT_EQ(fields, (QStringList{"klab10", "zna60", "nom3", "nkla10"}));
    ASSERT_GE(rows.size(), 2);
    // Only the first two keys are fixed; more can be added after them without changing this test.
    EXPECT_EQ(rows.mid(0, 2), (QStringList{"0:F1", "1:F2"}));
  }
  // The manual of the help key, in code page 1251, with the key table's topic.
  {
    QFile manual(dir + QStringLiteral("/HLP/thelp.txt"));
    // Opened without the text flag, so the carriage returns the check below expects are not
    // converted away.
    ASSERT_TRUE(manual.open(QIODevice::ReadOnly));
    const QString text = fromCp1251(manual.readAll().toStdString());
    EXPECT_TRUE(text.startsWith(QStringLiteral("[klab]\r\nТаблица клавиш программы."))) << text.left(40).toStdString();
  }

  // Every posting lies on a working day of the month, numbered from 1 within its statement.
  auto td = DbfTable::open(l.databaseFolder + QStringLiteral("/td01.dbf"), OpenMode::ReadOnly);
  // Starts as a null date, which differs from the first record's date, so the numbering is
  // expected to begin at 1.
  QDate last;
  int expectNo = 0;
  td->scan([&](const DbfRecord& rec) {
    QDate dv = rec.get(QStringLiteral("dv")).date();
    EXPECT_EQ(dv.month(), 3);
    EXPECT_LE(dv.dayOfWeek(), 5);
    // Dates 3, 3, 4 must carry the numbers 1, 2, 1. This relies on the records of a day standing
    // together in the file, as the scan compares each with the one before it.
    expectNo = dv == last ? expectNo + 1 : 1;
    last = dv;
    EXPECT_EQ(rec.get(QStringLiteral("n_zap")).number(), Decimal::fromInt(expectNo));
    return true;
  });
}

// The program finds everything through the stored paths of the workstation record, with the
// installation root set to the program folder.
// The whole installation: every month up to the one laid, each side of a posting on the
// classifier its kind names, the department's folder and the tables the table check reads.
TEST(DemoLay, TheWholeInstallationHoldsTheYearOnItsClassifiers) {
  test::TempDir tmp;
  const QString dir = tmp.file(QStringLiteral("demo"));
  demo::Options o;
  o.year = 2025;
  o.month = 3;
  // The number is for each month, not for the year: 3 x 40, ten debt operations and two rows for
  // each of twelve expense codes make 3 x 40 + 10 + 24 = 154.
  o.postings = 40;
  o.full = true;
  const demo::Layout l = demo::lay(dir, o);
  // Forty a month; the debts' ten operations of January to March: the settlement's interest
  // paid (3) and accrued (4), its loan issued and last year's returned, the bank's credit drawn;
  // the year's assignment and the first quarter's limit of each of the twelve expense codes.
  EXPECT_EQ(l.postings, 154);
  // Though laid up to March, the whole installation opens on January; `vvvmes` in the stored
  // settings must say the same.
  EXPECT_EQ(l.workingMonth, 1);
  EXPECT_EQ(l.department, dir + QStringLiteral("/BUDOT"));
  // The script now meets the debt and plan operations too, so their correspondences, accounts and
  // codes must also be in the classifiers, and the journal must hold the sums of their days.
  auto r = test::runPython(QString::fromLatin1(kCheck), {dir, QStringLiteral("F2025")});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(r.out.trimmed(), QStringLiteral("ok 154 ") + l.total.toString()) << r.out.toStdString();
  // Existence is enough here, since the script above has already read each table found anywhere
  // under the root.
  for (const char* f : {"BUDOT/bd11.dbf", "BUDOT/platpor/tplat.dbf", "BUDOT/pland.dbf", "F2025/ispol/ved00.dbf",
                        "F2025/nvers/xl_set.dbf"})
    EXPECT_TRUE(QFileInfo::exists(dir + QLatin1Char('/') + QLatin1String(f))) << f;
  VarStore vars;
  ASSERT_TRUE(restoreMem(l.databaseFolder + QStringLiteral("/stust.mem"), QStringLiteral("vvv*"), vars));
  // The setting keeps the stored form with a drive letter, while `l.department` is the real folder
  // on the disk.
  EXPECT_EQ(vars.get(QStringLiteral("vvvput")).text(), QStringLiteral("C:\\BUDOT\\"));
  EXPECT_EQ(vars.get(QStringLiteral("vvvmes")).text(), QStringLiteral("01"));
}

// Follows the path the data takes at a start: the workstation record gives stored paths, these are
// resolved against the installation root, and the container and settings found that way are then
// opened and read.
TEST(DemoLay, StoredPathsResolveInsideTheInstallation) {
  test::TempDir tmp;
  demo::Options o;
  o.year = 2024;
  o.month = 11;
  o.postings = 40;
  demo::Layout l = demo::lay(tmp.path(), o);  // an existing empty folder is fine
  // The stored path does not mention the temporary folder; only resolving it against the root
  // leads there.
  EXPECT_EQ(l.storedContainer, QStringLiteral("C:\\F2024\\budget.dbc"));
  EXPECT_EQ(l.account.size(), 20);
  EXPECT_EQ(l.bank, QStringLiteral("001"));

  const QString tgmem = tmp.file(QStringLiteral("tgmem.dbf"));
  auto rec = DbfTable::open(tgmem, OpenMode::ReadOnly);
  // Stops the test if the record is missing, because the checks below read record 1.
  ASSERT_EQ(rec->recordCount(), 1u);
  EXPECT_EQ(rec->fieldCount(), 20);
  EXPECT_EQ(dbfText(tgmem, 1, "ptbc"), l.storedContainer);
  EXPECT_EQ(dbfText(tgmem, 1, "god"), QStringLiteral("2024"));
  EXPECT_EQ(dbfText(tgmem, 1, "mes"), QStringLiteral("11"));
  EXPECT_EQ(dbfText(tgmem, 1, "parol"), QString());  // no built-in access code
  EXPECT_EQ(dbfText(tgmem, 1, "arm"), QStringLiteral("АРМ \"ВЕРИДАН\"."));

  // The root is shared by the whole process. It is put back right after the two paths are
  // resolved, with no assertion in between that could leave the test early, so other tests do not
  // inherit a temporary folder as their root.
  const QString savedRoot = paths::installRoot();
  paths::setInstallRoot(tmp.path());
  const QString container = paths::resolve(dbfText(tgmem, 1, "ptbc"));
  // The record holds only the administrator's folder; the file name is joined in stored form
  // first, and the whole path is resolved afterwards.
  const QString planbasb = paths::resolve(paths::joinStored(dbfText(tgmem, 1, "ptadm"), QStringLiteral("PLANBASB.DBF")));
  paths::setInstallRoot(savedRoot);
  // Canonical paths are compared because one file can be spelled in two ways, for example through
  // a symbolic link. A missing file would give an empty path, but the container is opened below.
  EXPECT_EQ(QFileInfo(container).canonicalFilePath(), QFileInfo(l.container).canonicalFilePath());
  ASSERT_TRUE(QFileInfo::exists(planbasb));
  EXPECT_EQ(dbfText(planbasb, 1, "nputh"), QStringLiteral("F2024\\budget.dbc"));
  EXPECT_EQ(dbfText(planbasb, 1, "dost"), QStringLiteral("1"));

  // The container holds every classifier with its tags, and td01 with `td` and `dord`.
  auto c = engine::Container::open(container);
  // Printing the joined list on failure names the faults, not just their presence.
  EXPECT_TRUE(c->validate().isEmpty()) << c->validate().join(QLatin1Char('\n')).toStdString();
  for (const refdata::Classifier& def : refdata::classifiers()) EXPECT_TRUE(c->hasTable(def.table)) << def.table.toStdString();
  auto td = c->openTable(QStringLiteral("td01"));
  EXPECT_EQ(td->count(), 40u);
  td->setOrder(QLatin1String(statement::kTdTag));
  td->setOrder(QLatin1String(statement::kDordTag));
  auto pbch = c->openTable(QStringLiteral("pbch"));
  // The key is the account and its kind run together: `120211510` and `1`.
  ASSERT_TRUE(pbch->seek(QStringLiteral("1202115101"), true));
  EXPECT_TRUE(pbch->get(QStringLiteral("im")).text().startsWith(QStringLiteral("Поступление")));

  for (const char* sub : {"ispol", "nvers", "platpor", "Copy"})
    EXPECT_TRUE(QFileInfo(l.databaseFolder + QLatin1Char('/') + QLatin1String(sub)).isDir()) << sub;
  EXPECT_TRUE(QFileInfo::exists(l.databaseFolder + QStringLiteral("/protbuch.dbf")));
  EXPECT_TRUE(QFileInfo::exists(l.databaseFolder + QStringLiteral("/current.dbf")));
  EXPECT_EQ(DbfTable::open(l.databaseFolder + QStringLiteral("/otdel.dbf"), OpenMode::ReadOnly)->codePage(), 0xC9);
  EXPECT_EQ(dbfText(tmp.file(QStringLiteral("tnaim.dbf")), 1, "kod"), QStringLiteral("DV"));

  VarStore vars;
  // Exists in the store beforehand, so the check of 1010 below also shows that restoring replaces
  // a variable already there.
  vars.set(QStringLiteral("vvvkrn"), QString());
  ASSERT_TRUE(restoreMem(l.databaseFolder + QStringLiteral("/stust.mem"), QStringLiteral("vvv*"), vars));
  EXPECT_EQ(vars.get(QStringLiteral("vvvkrn")).text(), QStringLiteral("1010"));
  EXPECT_EQ(vars.get(QStringLiteral("vvvrkr")).text(), QStringLiteral("802"));
  EXPECT_EQ(vars.get(QStringLiteral("vvvbud")).number(), Decimal::fromInt(2));
  EXPECT_EQ(vars.get(QStringLiteral("vvvmes")).text(), QStringLiteral("11"));
  EXPECT_EQ(vars.get(QStringLiteral("vvvbrw")).number(), Decimal::fromInt(1));
  // The statement editor's default sources and the scheme of notice 0504805.
  VarStore editor;
  ASSERT_TRUE(restoreMem(l.databaseFolder + QStringLiteral("/F2024.mem"), QStringLiteral("mtus*"), editor));
  // Only the last three digits are fixed, so the rest of the code may change in the catalogue.
  // Trimming comes first, as trailing padding would otherwise be counted among the three
  // characters.
  EXPECT_EQ(editor.get(QStringLiteral("mtus510")).text().trimmed().right(3), QStringLiteral("510"));
  EXPECT_EQ(editor.get(QStringLiteral("mtus610")).text().trimmed().right(3), QStringLiteral("610"));
  const auto scheme = books::f805::readScheme(l.databaseFolder);
  // The scheme is dereferenced below, so a missing one has to end the test here.
  ASSERT_TRUE(scheme.has_value());
  EXPECT_FALSE((*scheme)[0].nd1.isEmpty());
  EXPECT_FALSE((*scheme)[1].nk1.isEmpty());
  // The chief administrator of the settings is in the classifier, with its full name.
  auto rk = c->openTable(QStringLiteral("bsprk"));
  ASSERT_TRUE(rk->seek(QStringLiteral("802"), true));
  EXPECT_FALSE(rk->get(QStringLiteral("imp")).text().trimmed().isEmpty());
}

// The codes a posting carries are as wide as the classifier fields they are checked against.
TEST(DemoLay, PostingCodesAreAsWideAsTheirClassifiers) {
  // A field the table lacks gives -1, which equals no real width, so a field renamed on one side
  // fails the comparison. Names are matched with regard to case.
  auto width = [](const std::vector<DbfField>& fields, const char* name) {
    for (const DbfField& f : fields)
      if (f.name == QLatin1String(name)) return f.width;
    return -1;
  };
  const auto td01 = statement::td01Fields();
  // Each row pairs a posting field with the classifier field its value comes from. A narrower
  // posting field could not hold the full code, and the lookup in the classifier would then miss.
  // A new coded field of `td01` needs a row here; those ending in 1 belong to the credit side.
  const struct {
    const char* postingField;
    const char* table;
    const char* field;
  } cases[] = {{"nd", "tsp4", "nd"},      {"nk", "tsp4", "nk"},       {"dkd", "tsp2n", "dkd"},  {"kim", "tsp2n", "kim"},
               {"dkd1", "tsp2n", "dkd"},  {"st", "tsp14", "st"},      {"st1", "tsp14", "st"},   {"rasdd", "tsp2n", "rasd"},
               {"ist", "tsp15", "ist"},   {"ist1", "tsp15", "ist"},   {"nrs", "bsporg1", "nrs"}, {"nomb", "bsporg1", "nomb"},
               {"chet", "bchet", "chet"}, {"nbank", "bchet", "nomb"}, {"rk", "bsprk", "rk"},     {"dkdr", "tsp17", "dkd"}};
  for (const auto& c : cases)
    EXPECT_EQ(width(td01, c.postingField), width(refdata::findClassifier(QLatin1String(c.table))->fields, c.field))
        << c.postingField;
  // The working copy's full expense code: 3 + 4 + 10 + 3 + 5 + 3 characters.
  EXPECT_EQ(width(statement::opinfFields(), "rasd"),
            width(td01, "rk") + width(td01, "rasdr") + width(td01, "cst") + width(td01, "cstv") + width(td01, "pvid") +
                width(td01, "st"));
}

TEST(DemoLay, OptionsShapeTheMonthAndTheSeedFixesIt) {
  test::TempDir tmp;
  struct Case {
    int postings;
    uint32_t seed;
  };
  // The checks after the loop name the cases by position: 2 and 3 are the same, 3 and 4 differ
  // only in the seed. Keep the order when adding cases.
  const Case cases[] = {{0, 1}, {5, 1}, {120, 3}, {120, 3}, {120, 4}};
  std::vector<demo::Layout> laid;
  for (size_t i = 0; i < std::size(cases); ++i) {
    demo::Options o;
    o.year = 2023;
    o.month = 2;
    o.postings = cases[i].postings;
    o.seed = cases[i].seed;
    // Each case gets a folder of its own, because `lay` refuses one that already holds an
    // installation unless told to replace it.
    laid.push_back(demo::lay(tmp.file(QString::number(i)), o));
    EXPECT_EQ(laid.back().postings, cases[i].postings);
    auto td = DbfTable::open(laid.back().databaseFolder + QStringLiteral("/td01.dbf"), OpenMode::ReadOnly);
    EXPECT_EQ(td->recordCount(), static_cast<uint32_t>(cases[i].postings));
    Decimal sum;
    td->scan([&](const DbfRecord& r) {
      // A signed sum: clarifications lower it, and the reported total has to count them the same
      // way.
      sum += r.get(QStringLiteral("sumst")).number();
      return true;
    });
    EXPECT_EQ(sum, laid.back().total);
  }
  EXPECT_EQ(laid[0].total, Decimal());
  EXPECT_EQ(laid[2].total, laid[3].total);
  // Comparing bytes is stricter than comparing totals: the file may hold nothing that differs
  // between two runs with the same options. This is why `writePostings` builds the `klient` stamp
  // from the posting's date and number.
  EXPECT_EQ(bytes(laid[2].databaseFolder + QStringLiteral("/td01.dbf")), bytes(laid[3].databaseFolder + QStringLiteral("/td01.dbf")));
  // Without this check, a lay that ignored the seed would pass the two before it.
  EXPECT_NE(laid[3].total, laid[4].total);
  // Both folders are new, so the error must come from the options and not from what a folder
  // holds.
  EXPECT_THROW(demo::lay(tmp.file(QStringLiteral("bad")), demo::Options{.year = 2023, .month = 13}), Error);
  EXPECT_THROW(demo::lay(tmp.file(QStringLiteral("early")), demo::Options{.year = 1999, .month = 3}), Error);
}

// A second lay into the same folder is refused and leaves it as it was; with `replace` the
// installation is replaced whole and nothing is left beside it.
TEST(DemoLay, LayingTwiceRefusesOrReplacesWhole) {
  test::TempDir tmp;
  const QString dir = tmp.file(QStringLiteral("inst"));
  demo::Options o;
  o.postings = 50;
  o.seed = 11;
  demo::Layout first = demo::lay(dir, o);
  // Kept before the second attempt, to show that the refusal leaves the postings untouched.
  const QByteArray td01 = bytes(first.databaseFolder + QStringLiteral("/td01.dbf"));
  // A file the lay did not make tells the two outcomes apart: it must survive the refusal and be
  // gone after the replacement.
  QFile extra(dir + QStringLiteral("/mine.txt"));
  ASSERT_TRUE(extra.open(QIODevice::WriteOnly));
  extra.write("kept");
  extra.close();

  // Another seed, so that an old file left in place could not pass for the new one.
  o.seed = 12;
  // A try block instead of `EXPECT_THROW`, because the message is checked as well: another error
  // would not prove that the folder's contents were the reason.
  try {
    demo::lay(dir, o);
    ADD_FAILURE() << "a second lay must be refused";
  } catch (const Error& e) {
    EXPECT_TRUE(e.message().contains(QStringLiteral("не пуста"))) << e.text().toStdString();
  }
  EXPECT_EQ(bytes(first.databaseFolder + QStringLiteral("/td01.dbf")), td01);
  EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/mine.txt")));

  o.replace = true;
  demo::Layout second = demo::lay(dir, o);
  EXPECT_NE(second.total, first.total);
  EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/mine.txt")));
  // Hidden entries are listed too, so a working or backup folder with a name starting with a dot
  // would also be noticed beside the installation.
  EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{QStringLiteral("inst")});
}

// Fixes the command's exit codes: 0 when the installation is laid, 1 when the lay is refused and 2
// when the arguments are wrong. All the texts checked here arrive on the error stream. The calls
// share one folder and depend on their order.
TEST(DemoCommand, LaysRefusesASecondTimeAndExplainsItsArguments) {
  test::TempDir tmp;
  const QString dir = tmp.file(QStringLiteral("demo"));
  // The whole installation: thirty postings in each month from January to March, the ten
  // operations of the debts and the twenty-four of the plan.
  auto r = test::runProgram(QStringLiteral(ORVE_DEMO_COMMAND), {QStringLiteral("--postings"), QStringLiteral("30"), QStringLiteral("--year"),
                                                                QStringLiteral("2025"), QStringLiteral("--month"), QStringLiteral("3"), dir});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  // 3 x 30 + 10 + 24 = 124.
  EXPECT_TRUE(r.err.contains(QStringLiteral("Проводок: 124"))) << r.err.toStdString();
  // No option asked for the whole installation, so the department's folder shows that the command
  // lays it by default.
  EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/BUDOT/bd11.dbf")));
  EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/tgmem.dbf")));

  // The folder is full from the first call, and without `--replace` that alone must stop the lay.
  r = test::runProgram(QStringLiteral(ORVE_DEMO_COMMAND), {dir});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.contains(QStringLiteral("не пуста"))) << r.err.toStdString();
  // The slash at the end checks that a folder written this way can be replaced too.
  r = test::runProgram(QStringLiteral(ORVE_DEMO_COMMAND), {QStringLiteral("--replace"), dir + QLatin1Char('/')});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();

  // With no folder named, the command must explain its use instead of choosing a place itself.
  r = test::runProgram(QStringLiteral(ORVE_DEMO_COMMAND), {});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_TRUE(r.err.contains(QStringLiteral("Использование"))) << r.err.toStdString();
  // The folder is not empty and `--replace` is absent, so code 2 instead of 1 shows that a bad
  // number is reported before the folder is considered.
  r = test::runProgram(QStringLiteral(ORVE_DEMO_COMMAND), {QStringLiteral("--postings"), QStringLiteral("много"), dir});
  EXPECT_EQ(r.exitCode, 2);
}
