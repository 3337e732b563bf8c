// The click "Остатки по ведомости": names, administrator codes, the corrections of the year, the
// conversion postings of 1 January (with a second station and a killed one), new organisations,
// marks, the 401 49 12x rows of budget "1032", the checks, the store and the previous state.
#include <gtest/gtest.h>

#include <QDir>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

#include "books/ledger/tests/page1_fixture.h"
#include "books/ledger/vedclick.h"
#include "platform/core/filelock.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/interaction.h"
#include "refdata/classifiers.h"
#include "statement/posting.h"

using namespace orve;
using namespace orve::ledger;

namespace {

// The text must be a valid number: the parsed value is taken without a check.
Decimal dec(const char* s) { return *Decimal::parse(std::string_view(s)); }

using Fields = std::map<QString, Value>;

// A database folder with the tables a click reads, each made in its real layout.
struct Db {
  test::TempDir dir;
  // The statement files lie in this subfolder, so it must exist before writeVed is called.
  Db() { QDir(dir.path()).mkpath(QStringLiteral("ispol")); }
  QString folder() const { return dir.path(); }
  QString path(const char* t) const { return dir.file(QString::fromLatin1(t) + QStringLiteral(".dbf")); }
  // Makes the table anew with the given rows. td01 takes its layout from the posting module, any
  // other name from the classifiers, so the name has to be one that findClassifier knows.
  void table(const char* name, const std::vector<Fields>& rows) {
    const QString n = QString::fromLatin1(name);
    std::vector<DbfField> fields = n == u"td01" ? statement::td01Fields() : refdata::findClassifier(n)->fields;
    // Lets a test call this twice for one table and replace its rows, as the 2021 part of the
    // corrections does with tsp2n.
    QFile::remove(path(name));
    auto t = DbfTable::create(path(name), fields);
    for (const Fields& f : rows) {
      // Fields a row does not name stay blank, so a test states only what matters to it.
      DbfRecord r = t->blank();
      for (const auto& [k, v] : f) r.set(k, v);
      t->append(r);
    }
  }
  // Opened anew at each call, so the count is what the click left on disk.
  int count(const char* name) {
    auto t = DbfTable::open(path(name), OpenMode::ReadOnly);
    return static_cast<int>(t->recordCount());
  }
  // The rows by field name (lower case).
  std::vector<Fields> rows(const char* name) {
    std::vector<Fields> out;
    auto t = DbfTable::open(path(name), OpenMode::ReadOnly);
    // Records are numbered from 1, so the last one is recordCount itself.
    for (uint32_t i = 1; i <= t->recordCount(); ++i) {
      const DbfRecord r = t->read(i);
      Fields f;
      // Lower-case keys let the tests ask for "rk" or "sumst" whatever the case of the names in
      // the table.
      for (int c = 0; c < t->fieldCount(); ++c) f[t->field(c).name.toLower()] = r.get(c);
      out.push_back(f);
    }
    return out;
  }
  QString ved00() const { return dir.file(QStringLiteral("ispol/ved00.dbf")); }
};

VedRow row(const char* ndnk, const char* ost, const char* korg = "Орг", const char* nrs = "", const char* dkd = "",
           const char* vo = "1", const char* bk = "") {
  VedRow r;
  r.vo = QString::fromUtf8(vo);
  r.ndnk = QString::fromUtf8(ndnk);
  r.bk = QString::fromUtf8(bk);
  r.ved = QStringLiteral("001");
  r.ost0 = dec(ost);
  r.korg = QString::fromUtf8(korg);
  r.nrs = QString::fromUtf8(nrs);
  // Matches the "01" that org() gives every organisation, so a row and an organisation with the
  // same nrs agree on both fields. Without nrs there is no number either.
  r.nomb = r.nrs.isEmpty() ? QString() : QStringLiteral("01");
  r.dkd = QString::fromUtf8(dkd);
  return r;
}

// rk is the administrator's code of the organisation, and a korg1 of "-" marks it as one not to be
// used.
Fields org(const char* nrs, const char* korg, const char* rk = "", const char* korg1 = "") {
  return {{"nrs", QString::fromUtf8(nrs)}, {"nomb", "01"}, {"korg", QString::fromUtf8(korg)}, {"rk", QString::fromUtf8(rk)},
          {"korg1", QString::fromUtf8(korg1)}};
}

// The hooks of a test: the statement's browse replaced by `edit`, lists recorded.
struct Hooks {
  // Taken before the constructor body replaces the hooks, so it holds the ones in force before the
  // test.
  VedHooks saved = vedHooks();
  QStringList lists;
  std::vector<VedList> shownLists;
  bool correction = false;
  // Left empty, the statement is shown and closed without a change; set, it does what the user
  // would type into the browse.
  std::function<void(DbfTable&)> edit;
  // Empty stands for a user who marks no budget account.
  std::optional<BudgetAccount> marked;
  Hooks() {
    // The lambdas keep a pointer to this object, so edit and marked may be changed between clicks,
    // but the object must stay where it is while they are installed.
    vedHooks().statement = [this](DbfTable& q, bool c, bool, const QString&) {
      correction = c;
      if (edit) edit(q);
    };
    vedHooks().list = [this](const VedList& l) {
      lists << l.title;
      shownLists.push_back(l);
    };
    vedHooks().chooseAccount = [this](const QString&) { return marked; };
  }
  // Puts back all the hooks, including previous, which some tests replace directly. Such a test
  // needs a Hooks object of its own, or its lambda would stay installed after its variables are
  // gone.
  ~Hooks() { vedHooks() = saved; }
};

VedClickInput input(const Db& db, int year, const char* vidbud = "1") {
  VedClickInput in;
  in.folder = db.folder();
  // The working folder is the database folder here, so the click's own tables appear beside the
  // classifiers.
  in.work = db.folder();
  in.year = year;
  in.vidbud = QString::fromLatin1(vidbud);
  // The selection carries the year as well, and both must agree.
  in.sel.year = year;
  return in;
}

QStringList waits(const ui::ScriptedInteraction& s) {
  QStringList out;
  for (const ui::Shown& x : s.shown())
    if (x.kind == ui::Shown::Wait) out << x.text;
  return out;
}

}  // namespace

// With the third argument true, fillNames gives transfer rows the name of the ministry in dkd;
// with false it goes by the organisations classifier.
TEST(VedWork, NamesFromMinistriesAndOrganisations) {
  Db db;
  // Only ministry 077 is known; 088 appears among the organisations but has no entry here.
  db.table("tsp11", {{{"ved", "077"}, {"im", "Министерство финансов"}}});
  db.table("bsporg1", {org("40101", "Школа 1"), org("40102", "Минфин", "077"), org("40103", "Юстиция", "088", "-"),
                       org("40104", "Больница")});
  struct Case {
    const char* ndnk;
    const char* nrs;
    const char* dkd;
    const char* name;
    const char* wantName;
    const char* wantNrs;
  };
  // Only the first three characters of dkd choose the ministry, so "077 00000" and "077" give the
  // same name. The fifth row has no nrs and gets 40102 as well, the organisation whose rk is 077.
  const Case cases[] = {
      {"1 205 51 561", "40101", "077 00000", "Старое", "Министерство финансов", "40101"},
      {"1 205 61 661", "40101", "077", "Старое", "Министерство финансов", "40101"},
      {"1 401 40 151", "40101", "077", "Старое", "Министерство финансов", "40101"},
      {"1 401 41 151", "40101", "077", "Старое", "Министерство финансов", "40101"},
      {"1 401 49 151", "", "077", "Старое", "Министерство финансов", "40102"},
      {"1 205 11 000", "40101", "077", "Старое", "Старое", "40101"},   // not a transfer account
      {"1 401 49 161", "", "088", "Старое", "Старое", ""},             // the organisation is marked "-"
      {"1 205 11 000", "40104", "", "Старое", "Старое", "40104"},      // no name cut to 40 characters
  };
  std::vector<VedRow> rows;
  for (const Case& c : cases) rows.push_back(row(c.ndnk, "1", c.name, c.nrs, c.dkd));
  // Changes the rows in place; the later parts of this test go on with its result.
  fillNames(rows, db.folder(), true);
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].korg, QString::fromUtf8(cases[i].wantName)) << i;
    EXPECT_EQ(rows[i].nrs.trimmed(), QString::fromUtf8(cases[i].wantNrs)) << i;
  }
  // A name cut by an older layout: every known counterparty takes its name.
  rows.push_back(row("1 205 11 000", "1", std::string(40, 'X').c_str(), "40101"));
  fillNames(rows, db.folder(), true);
  // This row kept "Старое" in the first call and is renamed now only because a cut name stands
  // elsewhere in the list.
  EXPECT_EQ(rows[7].korg, QStringLiteral("Больница"));
  EXPECT_EQ(rows.back().korg, QStringLiteral("Школа 1"));
  // The name from the organisations classifier replaces even the ministry's name given before.
  EXPECT_EQ(rows[0].korg, QStringLiteral("Школа 1"));
  // From the organisations classifier: every known counterparty, the rest keep theirs.
  std::vector<VedRow> plain{row("1 205 51 561", "1", "Старое", "40101", "077"), row("1 205 11 000", "1", "Своё", "99999")};
  fillNames(plain, db.folder(), false);
  EXPECT_EQ(plain[0].korg, QStringLiteral("Школа 1"));
  // 99999 is not in the classifier, so the row keeps the name it came with.
  EXPECT_EQ(plain[1].korg, QStringLiteral("Своё"));
}

TEST(VedWork, ChiefAdministratorCodesAndTheirMessages) {
  Db db;
  db.table("tsp11", {{{"ved", "077"}, {"im", "Минфин"}}});
  // The first name equals that of ministry 077, so it can be given the code. "Школа 5" matches no
  // ministry and ends up in the message.
  db.table("bsporg1", {org("40102", "Минфин"), org("40105", "Школа 5")});
  db.table("td01", {{{"nd", "1205515611"}, {"nk", "14011015101"}, {"dkd1", "099 00000"}}});
  // 066 has an opening amount and is reported; 055 has none and does not appear in the message.
  db.table("tsp2n", {{{"rasd", "0772"}, {"dkd", "066 0000"}, {"ost0", dec("5")}}, {{"rasd", "0773"}, {"dkd", "055"}}});
  const std::vector<VedRow> rows{row("1 205 51 561", "10", "Школа 5", "40105")};
  const AdminCodes c = giveAdminCodes(rows, db.folder());
  // One code was given, and the next line reads it back from the table: the function writes
  // bsporg1 itself.
  EXPECT_EQ(c.given, 1);
  EXPECT_EQ(db.rows("bsporg1")[0].at(QStringLiteral("rk")).text().trimmed(), QStringLiteral("077"));
  // 099 comes from the posting and 066 from the revenue classifier, in that order and each once.
  // 077 is missing from the list because its organisation was found.
  EXPECT_EQ(c.missingDepartments, QStringLiteral("В классификаторе организаций не совпадают / не найдены наименования министерств "
                                                 "с классификатором министерств и ведомств по ведомствам 099,066.\n"
                                                 "Проставьте номера ведомств в классификаторе организаций самостоятельно."));
  // Each organisation is followed by a comma, the last one too, hence the ",." in the expected
  // text.
  EXPECT_EQ(c.organisationsWithoutCode, QStringLiteral("В классификаторе организаций не проставлен код ведомства по организациям: "
                                                       "40105 01 Школа 5,.\n"
                                                       "Проставьте номера ведомств в классификаторе организаций самостоятельно."));
  // A file with transfer rows: nothing is given, nothing reported.
  const AdminCodes none = giveAdminCodes({row("1 205 51 561", "10", "Школа 5", "40105", "077")}, db.folder());
  EXPECT_EQ(none.given, 0);
  EXPECT_TRUE(none.missingDepartments.isEmpty() && none.organisationsWithoutCode.isEmpty());
}

TEST(VedWork, CorrectionsOfTheYear) {
  // KOSGU "000" by account and sign.
  struct K {
    const char* ndnk;
    const char* ost;
    const char* want;
  };
  // The sign chooses the article: 303 05 becomes 731 with a negative balance and 831 with a
  // positive one, 206 41 becomes 662 or 562. An account outside the group and a zero balance keep
  // their "000".
  const K ks[] = {{"1 205 51 000", "5", "1 205 51 561"},  {"1 205 61 000", "-5", "1 205 61 661"}, {"1 206 51 000", "5", "1 206 51 561"},
                  {"1 303 05 000", "-5", "1 303 05 731"}, {"1 303 05 000", "5", "1 303 05 831"},  {"1 206 41 000", "-5", "1 206 41 662"},
                  {"1 206 41 000", "5", "1 206 41 562"},  {"1 205 11 000", "5", "1 205 11 000"},  {"1 205 51 000", "0", "1 205 51 000"}};
  std::vector<VedRow> rows;
  for (const K& k : ks) rows.push_back(row(k.ndnk, k.ost));
  // Must be asked before the replacement, because it looks for rows that still have something to
  // replace.
  EXPECT_TRUE(offersKosguXx1(rows));
  replaceKosguXx1(rows);
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].ndnk, QString::fromUtf8(ks[i].want)) << i;

  // Letters of 401 49 151/161: each row moves once; without a C nothing moves.
  std::vector<VedRow> letters{row("1 401 49 151 c", "1"), row("1 401 49 161 b", "1"), row("1 401 49 151 a", "1"),
                              row("1 401 49 161 С", "1"), row("1 401 49 151 с", "1"), row("1 401 49 151 c", "0"),
                              row("1 401 40 151 c", "1")};
  // The letters go down one step: c to b, b to a, and a to none. The Cyrillic "С" and "с" count as
  // the Latin letter, and the result is written in Latin with the case kept, so "С" gives "B".
  EXPECT_TRUE(shiftLetters(letters));
  // The last two stay as they were: one has a zero balance, the other is account 401 40 and not
  // 401 49.
  const char* want[] = {"1 401 49 151 b", "1 401 49 161 a", "1 401 49 151", "1 401 49 161 B", "1 401 49 151 b", "1 401 49 151 c",
                        "1 401 40 151 c"};
  for (size_t i = 0; i < letters.size(); ++i) EXPECT_EQ(letters[i].ndnk, QString::fromUtf8(want[i])) << i;
  // Removes the two rows that still carry a c. What is left has only b, a and no letter, so the
  // second call must move nothing. That keeps a repeated click from shifting the balances a second
  // time.
  letters.pop_back();
  letters.pop_back();
  EXPECT_FALSE(shiftLetters(letters));

  // 2021: the transfer classification from the revenue classifier.
  Db db;
  // An empty classifier has no code to offer, which gives Outdated and not an error.
  db.table("tsp2n", {});
  std::vector<VedRow> t{row("1 205 51 561", "1", "Орг", "", "077 00000 00 0000 0000 0000 ", "1", "2 02 15001 04 0000 150")};
  EXPECT_EQ(replaceTransferCodes(t, db.folder()), TransferCodes::Outdated);
  // The key is the row's ved "001" followed by its bk without blanks: "2 02 15001 04 0000 150"
  // gives 00120215001040000150.
  db.table("tsp2n", {{{"rasd", "00120215001040000150"}, {"dkd", "077 00000 00 0000 0000 0000 -00000-0"}}});
  EXPECT_EQ(replaceTransferCodes(t, db.folder()), TransferCodes::Replaced);
  EXPECT_EQ(t[0].dkd.trimmed(), QStringLiteral("077 00000 00 0000 0000 0000 -00000-0"));
  // The row now holds the full classification, so a further call has nothing to do.
  EXPECT_EQ(replaceTransferCodes(t, db.folder()), TransferCodes::NotNeeded);
}

TEST(VedWork, ConversionPostingsOfTheFirstOfJanuary) {
  Db db;
  Hooks hooks;
  writeVed(db.ved00(), {row("1 401 49 151", "-100.10", "Школа", "40101", "077", "1", "2 02 15001 04 0000 150"),
                        row("1 401 49 161", "-0.05", "Школа", "40101"), row("1 401 49 151 b", "-7", "Школа", "40101"),
                        row("1 205 51 561", "100.15", "Школа", "40101")});
  // The budget account of the new postings comes from this one, the year's posting on 205 51.
  db.table("td01", {{{"dv", QDate(2024, 3, 1)}, {"chet", "40204810"}, {"nbank", "02"}, {"nd", "120551561"}, {"nk", "140110151"}}});
  // The pair for 151 is already known, so only the one for 161 may be added.
  db.table("tsp4", {{{"nd", "140149151"}, {"nk", "140141151"}, {"prd", "1"}, {"prk", "1"}}});
  {
    // The block ends this interaction before the second click installs its own.
    ui::ScriptedInteraction s;
    ui::ScopedInteraction scope(s);
    s.answer(ui::Answer::Yes);
    const VedOutcome o = vedClick(input(db, 2024));
    // Two of the three rows on 401 49 are converted: the one with the letter b is left alone.
    EXPECT_EQ(o.postings, 2);
    EXPECT_EQ(s.texts(), (QStringList{QStringLiteral("Добавить корреспонденции по преобразованию кода счета 140149*** в 140141*** ?"),
                                      QStringLiteral("Добавлены корреспонденции 140149***-140141*** по бюджетному счету 40204810 02 "
                                                     "в дату \"01/01/2024\"")}));
  }
  const std::vector<Fields> td = db.rows("td01");
  // The posting that was there and two new ones after it.
  ASSERT_EQ(td.size(), 3u);
  // The first new posting, made from the row of -100.10. The checks below follow each field back
  // to that row.
  const Fields& p = td[1];
  auto t = [&](const Fields& r, const char* f) { return r.at(QString::fromLatin1(f)).text().trimmed(); };
  EXPECT_EQ(p.at(QStringLiteral("dv")).date(), QDate(2024, 1, 1));
  EXPECT_EQ(t(p, "nd"), QStringLiteral("140149151"));
  EXPECT_EQ(t(p, "nk"), QStringLiteral("140141151"));
  EXPECT_EQ(t(p, "chet"), QStringLiteral("40204810"));
  EXPECT_EQ(t(p, "nbank"), QStringLiteral("02"));
  EXPECT_EQ(t(p, "prd") + t(p, "prk"), QStringLiteral("11"));
  // ved and bk without blanks, the same 20 characters as the revenue classifier uses, and the same
  // code on both sides.
  EXPECT_EQ(t(p, "rasdd"), QStringLiteral("00120215001040000150"));
  EXPECT_EQ(t(p, "rasdd1"), t(p, "rasdd"));
  EXPECT_EQ(t(p, "dkd") + t(p, "dkd1"), QStringLiteral("077077"));
  EXPECT_EQ(t(p, "nrs"), QStringLiteral("40101"));
  EXPECT_EQ(p.at(QStringLiteral("edizm")).number(), dec("1"));
  // The balances are negative but the postings carry positive sums: 100.10 + 0.05 = 100.15.
  EXPECT_EQ(p.at(QStringLiteral("sumst")).number() + td[2].at(QStringLiteral("sumst")).number(), dec("100.15"));
  EXPECT_TRUE(t(p, "nord").isEmpty() && t(p, "ndog").isEmpty());
  // Only the missing pair is added to the correspondences.
  const std::vector<Fields> corr = db.rows("tsp4");
  ASSERT_EQ(corr.size(), 2u);
  EXPECT_EQ(t(corr[1], "nd") + QLatin1Char('-') + t(corr[1], "nk"), QStringLiteral("140149161-140141161"));
  EXPECT_EQ(t(corr[1], "prd") + t(corr[1], "prk"), QStringLiteral("11"));
  // A second click offers nothing.
  ui::ScriptedInteraction again;
  ui::ScopedInteraction scope(again);
  // Neither the postings nor the correspondences may be doubled: the click finds those of 1
  // January and does not ask.
  vedClick(input(db, 2024));
  EXPECT_FALSE(again.texts().contains(QStringLiteral("Добавить корреспонденции по преобразованию кода счета 140149*** в 140141*** ?")));
  EXPECT_EQ(db.count("td01"), 3);
}

TEST(VedWork, ConversionPostingsWithoutAccountOrLockWriteNothing) {
  Db db;
  Hooks hooks;
  writeVed(db.ved00(), {row("1 401 49 151", "-100", "Школа", "40101"), row("1 205 51 561", "100", "Школа", "40101")});
  // A posting that does not touch 205 51, so no budget account can be taken from it.
  db.table("td01", {{{"dv", QDate(2024, 3, 1)}, {"chet", "40204810"}, {"nd", "130305731"}, {"nk", "140110151"}}});
  db.table("tsp4", {});
  // Whole files are compared, so even a rewrite that leaves the same records would be noticed.
  const QByteArray td01 = test::readFile(db.path("td01")), tsp4 = test::readFile(db.path("tsp4"));
  {
    ui::ScriptedInteraction s;
    ui::ScopedInteraction scope(s);
    // The user agrees, so it is the absent account and not the answer that stops the postings.
    s.answer(ui::Answer::Yes);
    vedClick(input(db, 2024));  // no 20551 posting, no account marked
    EXPECT_TRUE(s.texts().contains(QStringLiteral("Не выбран бюджетный счет. Корреспонденции не добавлены.")));
  }
  EXPECT_EQ(test::readFile(db.path("td01")), td01);
  // The account marked, but td01 held by another station's statement store.
  hooks.marked = BudgetAccount{QStringLiteral("40204811"), QStringLiteral("03")};
  {
    const QString path = db.path("td01");
    // The lock is taken in another process, as another station would do it. Should it fail, _exit
    // ends that process at once instead of letting it run on into the tests.
    test::HeldElsewhere other([path] {
      const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR);
      if (!locks::lock(fd, locks::kFileLockByte, locks::Kind::Exclusive)) ::_exit(4);
    });
    ui::ScriptedInteraction s;
    ui::ScopedInteraction scope(s);
    s.answer(ui::Answer::Yes);
    vedClick(input(db, 2024));
    // Only the ending of the message is compared, since its beginning tells the reason.
    EXPECT_FALSE(s.texts().filter(QStringLiteral("Корреспонденции не добавлены.")).isEmpty());
  }
  EXPECT_EQ(test::readFile(db.path("td01")), td01);
  // Neither table changes when one cannot be written; otherwise the correspondences would gain
  // pairs without postings.
  EXPECT_EQ(test::readFile(db.path("tsp4")), tsp4);
  // Free again: the marked account is taken.
  ui::ScriptedInteraction s;
  ui::ScopedInteraction scope(s);
  s.answer(ui::Answer::Yes);
  // One posting for the one row of 401 49. The lock ended with the block above.
  EXPECT_EQ(vedClick(input(db, 2024)).postings, 1);
  EXPECT_EQ(db.rows("td01").back().at(QStringLiteral("chet")).text().trimmed(), QStringLiteral("40204811"));
}

TEST(VedWork, StationKilledWhileWritingPostingsLeavesTd01) {
  Db db;
  db.table("td01", {{{"nd", "120551561"}}});
  db.table("tsp4", {});
  std::vector<VedRow> many;
  // So many rows make one write long enough for the kill to land inside it. The two accounts
  // alternate, and every row is one that converts.
  for (int i = 0; i < 3000; ++i) many.push_back(row(i % 2 ? "1 401 49 151" : "1 401 49 161", "-1", "Школа", "40101"));
  const QByteArray before = test::readFile(db.path("td01"));
  // The file is read before the fork, so the bytes kept are those from before the child's first
  // write.
  const pid_t pid = ::fork();
  if (pid == 0) {
    // These are pointers into many, which therefore has to stay unchanged while they are used.
    std::vector<const VedRow*> convert = rowsToConvert(many);
    try {
      // Writes without end, so the child is still busy whenever the parent kills it. An exception
      // ends it through _exit, and it never goes on into the rest of the test.
      for (;;) writeConversionPostings(db.path("td01"), db.path("tsp4"), convert, {QStringLiteral("1"), QStringLiteral("1")}, 2024);
    } catch (...) {
    }
    ::_exit(0);
  }
  // If the child was not caught inside a transaction, the checks below would prove nothing, so the
  // test stops here.
  ASSERT_TRUE(test::killInsideTransaction(pid, db.folder(), 5));
  auto t = DbfTable::open(db.path("td01"), OpenMode::Shared);  // the next opener rolls the dead one back
  const uint32_t n = t->recordCount();
  // One posting was there, and each finished write adds 3000: 1, 3001 and 6001 pass, while 4501
  // leaves 1500 and fails. An empty table fails as well, since 0 - 1 wraps round to 4294967295,
  // which leaves 2295.
  EXPECT_EQ((n - 1) % 3000, 0u) << "a part of one write stayed";
  if (n == 1) {
    // When no write was finished, the file must be byte for byte the old one, not merely have the
    // old count.
    EXPECT_EQ(test::readFile(db.path("td01")), before);
  }
}

TEST(VedWork, NewOrganisations) {
  Db db;
  Hooks hooks;
  db.table("bsporg1", {org("40101", "Школа")});
  // Two rows share the unknown 40109 under different names, and the last row has no nrs. One
  // organisation is to be added, and the row without an account is not to be offered.
  writeVed(db.ved00(), {row("1 205 51 561", "1", "Школа", "40101"), row("1 205 51 561", "2", "Новая", "40109"),
                        row("1 205 61 661", "3", "Новая последняя", "40109"), row("1 205 11 000", "4", "Без счета")});
  VedClickInput in = input(db, 2024);
  in.grinn = QStringLiteral("9900000088");
  ui::ScriptedInteraction s;
  ui::ScopedInteraction scope(s);
  s.answer(ui::Answer::Yes);
  vedClick(in);
  EXPECT_EQ(s.texts(), QStringList{QStringLiteral("Добавить в классификатор новые организации?")});
  const std::vector<Fields> orgs = db.rows("bsporg1");
  // One record for both rows of 40109.
  ASSERT_EQ(orgs.size(), 2u);
  EXPECT_EQ(orgs[1].at(QStringLiteral("nrs")).text().trimmed(), QStringLiteral("40109"));
  // Of several names for one organisation, the one from the last row is taken.
  EXPECT_EQ(orgs[1].at(QStringLiteral("korg")).text().trimmed(), QStringLiteral("Новая последняя"));
  EXPECT_EQ(orgs[1].at(QStringLiteral("ved")).text().trimmed(), QStringLiteral("001"));
  s.clear();
  // The organisation is in the classifier now, so the same file raises no question.
  vedClick(in);
  EXPECT_TRUE(s.texts().isEmpty());
}

TEST(VedWork, MarksOfTheRows) {
  Db db;
  // The accounts that count as known, written without blanks; 205 99 is left out on purpose.
  db.table("pbch", {{{"bch", "120551561"}}, {{"bch", "120511000"}}, {{"bch", "140149151"}}, {{"bch", "130101000"}},
                    {{"bch", "220651000"}}});
  // it_str marks 290 as a total article, on which no balance may stand; 561 is an ordinary one.
  db.table("tsp14", {{{"st", "290"}, {"it_str", true}}, {{"st", "561"}, {"it_str", false}}});
  // The code restricts the analytic: from "151,161" the row gets pol2 as it stands and pol1
  // "51,61", the last two digits of each.
  db.table("tsp2n", {{{"rasd", "00121811111111111111"}, {"kosgu1", "151,161"}}});
  // The sign of ost decides pr6, so each account appears with the sign that is marked. pr6 is "1"
  // for a negative balance on a 2 18 code and "2" for the other marked rows.
  struct M {
    const char* vo;
    const char* ndnk;
    const char* bk;
    const char* ost;
    const char* pr2;
    const char* pr6;
  };
  const M ms[] = {
      {"1", "1 205 51 561", "2 18 11111 11 1111 111", "-5", "", "1"},   // 51 among "51,61"; 2 18 negative
      {"1", "1 205 99 561", "", "5", "1", ""},                          // unknown account
      {"1", "1 205 11 000", "", "5", "", ""},                           // 205 11 with 000: no sign mark
      {"1", "1 205 11 290", "", "5", "1", "2"},                         // total article; 205 11 without 000
      {"1", "1 401 49 151", "", "5", "", "2"},                          // 401 4 positive
      {"2", "2 206 51 000", "", "-5", "", "2"},                         // 206 51 negative
      {"3", "1 301 01 000", "", "5", "", "2"},                          // 301 of sources positive
      {"1", "1 205 51 561", "2 19 00000 00 0000 000", "5", "", "2"},   // 2 19 positive
  };
  std::vector<VedRow> rows;
  for (const M& m : ms) rows.push_back(row(m.ndnk, m.ost, "Орг", "", "", m.vo, m.bk));
  // Works on the rows in place and reads the three classifiers from the folder.
  markVed(rows, db.folder(), true, 2024);
  EXPECT_EQ(rows[0].pol1, QStringLiteral("51,61"));
  EXPECT_EQ(rows[0].pol2.trimmed(), QStringLiteral("151,161"));
  const char* wantPr2[] = {"", "1", "", "1", "", "", "", ""};
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].pr2, QString::fromUtf8(wantPr2[i])) << i;
    EXPECT_EQ(rows[i].pr6, QString::fromUtf8(ms[i].pr6)) << i;
  }
  // A 205 row whose analytic is not allowed; and no chief marks outside a chief's base.
  std::vector<VedRow> other{row("1 205 11 000", "5", "Орг", "", "", "1", "2 18 11111 11 1111 111")};
  markVed(other, db.folder(), true, 2024);
  // 205 11 has the analytic 11, which is not in "51,61", although the account itself is known.
  EXPECT_EQ(other[0].pr2, QStringLiteral("1"));
  std::vector<VedRow> plain{row("1 401 49 151", "5")};
  // The same account and sign got "2" in the table above; with false nothing is marked.
  markVed(plain, db.folder(), false, 2024);
  EXPECT_TRUE(plain[0].pr2.isEmpty() && plain[0].pr6.isEmpty());
}

TEST(VedWork, Budget1032FormsThe40149RowsFrom2052) {
  Db db;
  Hooks hooks;
  // Account 205 21 should be mirrored by 401 49 121 with the opposite sign. Here 30 stands against
  // -20, and the 5 of 205 22 has no counterpart at all.
  writeVed(db.ved00(), {row("1 205 21 000", "30", "Школа", "40101"), row("1 401 49 121", "-20", "Школа", "40101"),
                        row("1 205 22 000", "5", "Школа", "40101"), row("1 205 11 000", "1", "Школа", "40101")});
  VedClickInput in = input(db, 2024, "2");
  in.vvvkrn = QStringLiteral("1032");
  ui::ScriptedInteraction s;
  ui::ScopedInteraction scope(s);
  s.answer(ui::Answer::Yes);
  const VedOutcome o = vedClick(in);
  EXPECT_TRUE(o.stored);
  ASSERT_FALSE(hooks.shownLists.empty());
  const VedList& l = hooks.shownLists[0];
  EXPECT_EQ(l.title, QStringLiteral("Расхождение между сч.2052 и 40149 "));
  ASSERT_EQ(l.rows.size(), 2u);
  // Article 121 with a difference of 30 - 20 = 10.00, the two values joined into one text.
  EXPECT_EQ(l.rows[0].value(0) + l.rows[0].value(9), QStringLiteral("12110.00"));
  EXPECT_TRUE(s.texts().contains(QStringLiteral("Сформировать данные по счету 14014912* из данных счета 12052*?")));
  std::map<QString, Decimal> byAccount;
  // Summed by account, so the check holds however many rows the new balances are spread over.
  for (const VedRow& r : readVed(db.ved00())) byAccount[r.ndnk.trimmed()] += r.ost0;
  // The old -20 is replaced by -30, not added to it.
  EXPECT_EQ(byAccount[QStringLiteral("1 401 49 121")], dec("-30"));
  EXPECT_EQ(byAccount[QStringLiteral("1 401 49 122")], dec("-5"));
  // The three accounts of 205 stay as they were, and 401 49 121 and 122 stand beside them.
  EXPECT_EQ(byAccount.size(), 5u);
}

TEST(VedWork, ClickStoresOnlyInCorrectionModeOfTheWholeFile) {
  Db db;
  Hooks hooks;
  writeVed(db.ved00(), {row("1 205 51 561", "10", "Школа", "40101"), row("1 205 11 000", "-4", "Школа", "40101")});
  const QByteArray before = test::readFile(db.ved00());
  // Another station corrects: this one looks, writes nothing whatever is typed.
  hooks.edit = [](DbfTable& q) {
    DbfRecord r = q.read(1);
    r.set(QStringLiteral("ost0"), dec("99"));
    q.write(r);
  };
  {
    const QString path = db.ved00();
    // The lock object is never deleted, so it is held until the other process ends and not just
    // until the lambda returns.
    test::HeldElsewhere a([path] { new VedLock(path); });
    ui::ScriptedInteraction s;
    ui::ScopedInteraction scope(s);
    const VedOutcome o = vedClick(input(db, 2024));
    // The hook received the flag as well: the browse itself must know that it is only for viewing.
    EXPECT_FALSE(o.correction || hooks.correction || o.stored);
    EXPECT_EQ(o.title, QStringLiteral("Режим просмотра. Ведомость остатков по счетам на 01.01.2024 г."));
    EXPECT_EQ(test::readFile(db.ved00()), before);
  }
  // A chosen account: shown, never stored.
  VedClickInput account = input(db, 2024);
  account.sel.rnd = QStringLiteral("1 205 51 561");
  account.sel.rnode = QStringLiteral("_1 205 51 561  000");
  {
    ui::ScriptedInteraction s;
    ui::ScopedInteraction scope(s);
    const VedOutcome o = vedClick(account);
    // Correction mode alone is not enough to store. The table holds only the rows of one account,
    // and writing it back would lose the others.
    EXPECT_TRUE(o.correction && !o.stored);
    EXPECT_EQ(o.title, QStringLiteral("Режим корректировки. Остатки по счету 1 205 51 561 на 01.01.2024 г."));
  }
  // The whole file in correction mode: the edit, a zeroed row and the totals.
  hooks.edit = [](DbfTable& q) {
    // Types 12.34 into one account and zero into the rest, record by record as a user would.
    for (uint32_t i = 1; i <= q.recordCount(); ++i) {
      DbfRecord r = q.read(i);
      const QString ndnk = r.get(QStringLiteral("ndnk")).text().trimmed(), korg = r.get(QStringLiteral("korg")).text();
      // The browse table holds total rows among the others. They are known by their name and left
      // as they are.
      if (korg.contains(QStringLiteral("ИТОГО")) || korg.contains(QStringLiteral("ВСЕГО"))) continue;
      r.set(QStringLiteral("ost0"), ndnk == u"1 205 51 561" ? dec("12.34") : dec("0"));
      q.write(r);
    }
  };
  ui::ScriptedInteraction s;
  ui::ScopedInteraction scope(s);
  const VedOutcome o = vedClick(input(db, 2024));
  EXPECT_TRUE(o.correction && o.stored);
  EXPECT_TRUE(waits(s).contains(QStringLiteral("Выполнена запись ведомости")));
  const std::vector<VedRow> file = readVed(db.ved00());
  // Of the two rows, one was set to zero and is dropped; the totals of the browse are not written
  // to the file either.
  ASSERT_EQ(file.size(), 1u);
  EXPECT_EQ(file[0].ost0, dec("12.34"));
}

TEST(VedWork, ChecksAfterTheBrowseOnlyWithRows) {
  Db db;
  Hooks hooks;
  // 10 on 205 51 against -10 on 401 49 151 balances out, so no list may open.
  writeVed(db.ved00(), {row("1 205 51 561", "10", "Школа", "40101"), row("1 401 49 151", "-10", "Школа", "40101")});
  ui::ScriptedInteraction s;
  ui::ScopedInteraction scope(s);
  vedClick(input(db, 2024));
  EXPECT_TRUE(hooks.lists.isEmpty());
  // Now 10 stands against -7, and 205 11 brings 3 with no counterpart, on an article that does not
  // suit it. The first gives the tie-out list, the second adds to it and gives the list of
  // articles as well.
  writeVed(db.ved00(), {row("1 205 51 561", "10", "Школа", "40101"), row("1 401 49 151", "-7", "Школа", "40101"),
                        row("1 205 11 561", "3", "Школа", "40101")});
  vedClick(input(db, 2024));
  // The first click left no lists, so both of these belong to the second.
  ASSERT_EQ(hooks.shownLists.size(), 2u);
  const VedList& m = hooks.shownLists[0];
  EXPECT_EQ(m.title, QStringLiteral("Расхождение между сч.205 и 40140 "));
  ASSERT_EQ(m.rows.size(), 3u);  // 151 (3.00), 111 (3.00), ИТОГО
  EXPECT_EQ(m.rows.back().value(4), QStringLiteral("ИТОГО"));
  // 3.00 for 151 and 3.00 for 111.
  EXPECT_EQ(m.rows.back().value(7), QStringLiteral("6.00"));
  const VedList& k = hooks.shownLists[1];
  EXPECT_TRUE(k.title.startsWith(QStringLiteral("Обнаружены коды счетов с некорректными КОСГУ!")));
  ASSERT_FALSE(k.rows.empty());
  EXPECT_EQ(k.rows[0].value(1).trimmed(), QStringLiteral("1 205 11 561"));
}

TEST(VedWork, RightClickShowsThePreviousStateAndWritesNothing) {
  Db db;
  VedClickInput in = input(db, 2024);
  // Needed although its own records are not used: its destructor takes away the previous hook set
  // below.
  Hooks hooks;
  std::vector<VedRow> shown;
  QString title;
  vedHooks().previous = [&](DbfTable& q, const QString& t) {
    title = t;
    // The rows are copied out in the order of the table, so that they can be compared after the
    // click. Returning true goes on to the next record.
    q.scan([&](const DbfRecord& r) {
      VedRow v;
      v.korg = r.get(QStringLiteral("korg")).text().trimmed();
      v.ndnk = r.get(QStringLiteral("ndnk")).text().trimmed();
      v.ost0 = r.get(QStringLiteral("ost0")).number();
      shown.push_back(v);
      return true;
    });
  };
  EXPECT_FALSE(vedRightClick(in));
  // A click without a previous state must not leave an empty file behind, or the next one would
  // show it.
  EXPECT_FALSE(QFile::exists(db.dir.file(QStringLiteral("ispol/ved00p.dbf"))));
  const QString prev = db.dir.file(QStringLiteral("ispol/ved00p.dbf"));
  // The accounts are out of order on purpose, and "Б" comes before "А", which shows that the rows
  // of an account are not put in order of name.
  writeVed(prev, {row("1 205 51 561", "10", "Б"), row("1 205 51 561", "5", "А"), row("1 205 11 000", "1", "В")});
  const QByteArray before = test::readFile(prev);
  EXPECT_TRUE(vedRightClick(in));
  EXPECT_EQ(title, QStringLiteral("Ведомость остатков по счетам на 01.01.2024 г."));
  QStringList order;
  for (const VedRow& r : shown) order << r.ndnk.right(3) + QLatin1Char(':') + r.korg + QLatin1Char(':') + r.ost0.toString(2);
  // Each account is followed by its own ИТОГО, and the ВСЕГО rows of all accounts stand at the
  // end. The account 561 has 10 + 5 = 15.00 in both.
  EXPECT_EQ(order, (QStringList{"000:В:1.00", "000:ИТОГО:1.00", "561:Б:10.00", "561:А:5.00", "561:ИТОГО:15.00",
                                "000:ВСЕГО по счету:1.00", "561:ВСЕГО по счету:15.00"}));
  EXPECT_EQ(test::readFile(prev), before);
}

TEST(VedWork, TheButtonOfPage1OpensInRoublesAndItsRightClickThePreviousState) {
  books::test1::Page1 x;
  Hooks hooks;
  QString title, previous;
  // Replaces the hook that Hooks installed, since only the title matters here; Hooks puts the
  // first one back at the end.
  vedHooks().statement = [&](DbfTable&, bool, bool, const QString& t) { title = t; };
  vedHooks().previous = [&](DbfTable&, const QString& t) { previous = t; };
  books::SelectionPanel* p = books::panelOf(x.f);
  ASSERT_TRUE(p && p->units);
  // Switches the page to thousands first, so that the return to roubles below is the work of the
  // button.
  p->units->option(2)->click();
  ASSERT_EQ(shell::rub.get(), 1000);
  x.button("Command6")->click();
  EXPECT_EQ(title, QStringLiteral("Режим корректировки. Ведомость остатков по счетам на 01.01.2024 г."));
  // The shared value, its caption and the choice on the panel must change together, or the page
  // would show one unit and compute in another.
  EXPECT_EQ(shell::rub.get(), 1);
  EXPECT_EQ(books::prub.get(), QStringLiteral("В рублях"));
  EXPECT_EQ(p->units->value(), 1);
  EXPECT_TRUE(QFile::exists(x.db.file(QStringLiteral("ispol/ved00.dbf"))));  // created empty
  // The signal is emitted directly, so no real mouse event is needed.
  emit x.button("Command6")->customContextMenuRequested({2, 2});
  EXPECT_TRUE(previous.isEmpty());  // no previous state: nothing
  writeVed(x.db.file(QStringLiteral("ispol/ved00p.dbf")), {row("1 205 51 561", "1")});
  // The same signal again. Only the file has changed since, which shows that its presence is
  // looked up at each click.
  emit x.button("Command6")->customContextMenuRequested({2, 2});
  EXPECT_EQ(previous, QStringLiteral("Ведомость остатков по счетам на 01.01.2024 г."));
}

TEST(VedWork, ClickOf2021CorrectsAndStoresOnce) {
  Db db;
  Hooks hooks;
  // The empty classifier leads to the message that it has to be updated; the click goes on after
  // it.
  db.table("tsp2n", {});
  // One row for each correction: an article by the positive sign, an article by the negative sign,
  // and a letter to move.
  writeVed(db.ved00(), {row("1 205 51 000", "10", "Школа", "40101"), row("1 206 41 000", "-3", "Школа", "40101"),
                        row("1 401 49 151 c", "-10", "Школа", "40101")});
  ui::ScriptedInteraction s;
  ui::ScopedInteraction scope(s);
  s.answer(ui::Answer::Yes);
  EXPECT_TRUE(vedClick(input(db, 2021)).stored);
  // The order is fixed too: the transfer classification comes before the question about the
  // articles. The shift of the letters asks nothing and is told only by a wait message.
  EXPECT_EQ(s.texts(), (QStringList{QStringLiteral("Выполните обновление классификатора кодов доходов"),
                                    QStringLiteral("Выполнить замену КОСГУ по счетам 20551, 20561, 20641, 20651, 30305 на хх1 ?")}));
  EXPECT_EQ(s.questions()[0].title, QStringLiteral("Остатки по трансфертам устарели."));
  EXPECT_TRUE(waits(s).contains(QStringLiteral("Выполнено преобразование остатков по счетам 140149151, 140149161")));
  QStringList accounts;
  for (const VedRow& r : readVed(db.ved00())) accounts << r.ndnk.trimmed();
  // 10 gives 561, -3 gives 662 and c becomes b. All three corrections reach the file through the
  // one store at the end of the click.
  EXPECT_EQ(accounts, (QStringList{"1 205 51 561", "1 206 41 662", "1 401 49 151 b"}));
  // The next click finds nothing to shift or replace.
  s.clear();
  // The file has no c and no "000" left to correct. A second shift would turn b into a and spoil
  // the balances without any sign.
  vedClick(input(db, 2021));
  EXPECT_TRUE(waits(s).filter(QStringLiteral("преобразование")).isEmpty());
  EXPECT_FALSE(s.texts().contains(QStringLiteral("Выполнить замену КОСГУ по счетам 20551, 20561, 20641, 20651, 30305 на хх1 ?")));
}
