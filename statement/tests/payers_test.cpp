// The contracts and payers panel: the switch and its life with a statement, the work tables,
// the standing filters, the copy into a line, the two add buttons (two stations and a killed
// one), the store's questions, the bars' ranges and the layout file.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLineEdit>
#include <csignal>

#include "platform/engine/container.h"
#include "platform/engine/cursor.h"
#include "platform/mem/memfile.h"
#include "platform/ui/events.h"
#include "platform/ui/keys.h"
#include "platform/ui/mainwindow.h"
#include "refdata/mprbrw.h"
#include "shell/formclasses.h"
#include "statement/formad.h"
#include "statement/grid.h"
#include "statement/gridfilter.h"
#include "statement/payers.h"
#include "statement/payers_panel.h"
#include "statement/tests/fixture.h"

namespace orve::statement {
namespace {

using namespace payers;
using ui::Answer;

// These values must equal the two demo accounts as well: a Panel test compares the account chosen
// in the panel with kLich2 character for character.
const QString kLich = QStringLiteral("03101001234");
const QString kLich2 = QStringLiteral("03101005678");

// Builds a record in memory from the layout of t and does not append it. Fields without a
// parameter, such as korg, stay blank.
DbfRecord contract(DbfTable& t, const char* ndog, const QDate& ddog, const QString& lich, const char* dfio,
                   const char* rfio1) {
  DbfRecord r = t.blank();
  r.set(QStringLiteral("ndog"), Value(QString::fromUtf8(ndog)));
  r.set(QStringLiteral("ddog"), Value(ddog));
  r.set(QStringLiteral("lich"), Value(lich));
  r.set(QStringLiteral("dfio"), Value(QString::fromUtf8(dfio)));
  r.set(QStringLiteral("rfio1"), Value(QString::fromUtf8(rfio1)));
  return r;
}

// One layout serves both bsporg1 and qorg1 here. The tests lean on nrs being 20 characters wide:
// longer names are cut there, and two long names can become equal after the cut.
std::vector<DbfField> payerFields() {
  return {DbfField::C(QStringLiteral("nrs"), 20),     DbfField::C(QStringLiteral("nomb"), 3),
          DbfField::C(QStringLiteral("korg"), 40),    DbfField::C(QStringLiteral("org"), 40),
          DbfField::C(QStringLiteral("nrs1"), 20),    DbfField::C(QStringLiteral("korg1"), 40),
          DbfField::C(QStringLiteral("ndog_rp"), 14), DbfField::D(QStringLiteral("ddog_rp"))};
}

// Runs the two filter predicates directly on records, without a panel or a form, so a failure
// points at the condition itself and not at the grid that uses it.
TEST(PayersFilters, ContractsAndPayersFollowTheTypedCells) {
  test::TempDir tmp;
  auto t = DbfTable::create(tmp.file(QStringLiteral("dog_rp.dbf")), dogRpFields());
  // Each row is a trap for some case below. The third keeps its account with a leading blank, so a
  // match on the chosen account has to trim the stored value. It also has a child whose name
  // begins with "Иванов", and a payer with % and * in it.
  const std::vector<DbfRecord> rows = {
      contract(*t, "15/2", QDate(2016, 1, 9), kLich, "Петрова Анна", "Иванов Иван"),
      contract(*t, "16/2", QDate(2016, 1, 12), kLich, "Сидоров Миша", "ООО \"Ромашка\""),
      contract(*t, "7", QDate(2016, 2, 1), QStringLiteral(" ") + kLich2, "Иванова Катя", "100% *звезда")};
  // FilterInput is filled by position: chosen account, typed account cell, typed note, typed
  // number, date. A change in the order of its members would silently shift the meaning of the
  // cases.
  struct Case {
    const char* what;
    FilterInput in;
    QStringList shown;
  };
  // Typed names match from the start of the field: "100%" finds contract 7, while "%" and "*" find
  // nothing although both characters stand inside its payer. The account cell is held against
  // rfio1 alone, so "иванов" does not bring up 7 through its child. The number may match anywhere:
  // " 6/ " is trimmed to "6/", which lies within "16/2". Account and note are joined by "or",
  // while number, date and chosen account narrow the result further.
  const std::vector<Case> cases = {
      {"account cell, blanks and case", {{}, QStringLiteral("  иванов"), {}, {}, {}}, {"15/2"}},
      {"note compared without blanks", {{}, {}, QStringLiteral("Петрова  Ан"), {}, {}}, {"15/2"}},
      {"account or note", {{}, QStringLiteral("ИВАНОВ"), QStringLiteral("сидоров"), {}, {}}, {"15/2", "16/2"}},
      {"stored date", {{}, {}, {}, {}, QDate(2016, 1, 12)}, {"16/2"}},
      {"stored number within", {{}, {}, {}, QStringLiteral(" 6/ "), {}}, {"16/2"}},
      {"number and typed account both hold", {{}, QStringLiteral("Иванов"), {}, QStringLiteral("16"), {}}, {}},
      {"chosen account", {kLich2, {}, {}, {}, {}}, {"7"}},
      {"empty cells: conditions 1-3 only", {kLich, {}, {}, {}, {}}, {"15/2", "16/2"}},
      {"everything", {}, {"15/2", "16/2", "7"}},
      {"quotes literally", {{}, QStringLiteral("ООО \"Ромашка\""), {}, {}, {}}, {"16/2"}},
      {"percent literally", {{}, QStringLiteral("%"), {}, {}, {}}, {}},
      {"star literally", {{}, QStringLiteral("*"), {}, {}, {}}, {}},
      {"percent inside", {{}, QStringLiteral("100%"), {}, {}, {}}, {"7"}},
  };
  // The lists are compared whole, so the order of the rows counts as well as the choice of them.
  for (const Case& c : cases) {
    QStringList shown;
    for (const DbfRecord& r : rows)
      if (contractShown(r, c.in)) shown << r.get(QStringLiteral("ndog")).text().trimmed();
    EXPECT_EQ(shown, c.shown) << c.what;
  }

  auto p = DbfTable::create(tmp.file(QStringLiteral("qorg1.dbf")), payerFields());
  // Sets just the three fields that payerShown is tried on here; the bank, the organisation and
  // the contract stay blank.
  auto payer = [&](const char* nrs, const char* korg1, const QString& nrs1) {
    DbfRecord r = p->blank();
    r.set(QStringLiteral("nrs"), Value(QString::fromUtf8(nrs)));
    r.set(QStringLiteral("korg1"), Value(QString::fromUtf8(korg1)));
    r.set(QStringLiteral("nrs1"), Value(nrs1));
    return r;
  };
  const std::vector<DbfRecord> payersRows = {payer("Иванов Иван", "Петрова Анна", kLich),
                                             payer("Сидорова Ольга", "Иванова Катя", kLich2)};
  // The first two cases differ by the chosen account alone. Typed " иванов" finds both payers, the
  // second through its child, and adding kLich drops "Сидорова Ольга", whose nrs1 is kLich2. So
  // the chosen account must hold together with either name match.
  const std::vector<std::pair<FilterInput, QStringList>> payerCases = {
      {{{}, QStringLiteral(" иванов"), {}, {}, {}}, {"Иванов Иван", "Сидорова Ольга"}},  // nrs, or korg1
      {{kLich, QStringLiteral("иванов"), {}, {}, {}}, {"Иванов Иван"}},
      {{kLich2, {}, {}, {}, {}}, {"Сидорова Ольга"}},
      {{{}, QStringLiteral("%"), {}, {}, {}}, {}},
  };
  // These cases have no label, so a failure is identified by the typed account, which is empty for
  // the case that has just a chosen account.
  for (const auto& [in, want] : payerCases) {
    QStringList shown;
    for (const DbfRecord& r : payersRows)
      if (payerShown(r, in)) shown << r.get(QStringLiteral("nrs")).text().trimmed();
    EXPECT_EQ(shown, want) << in.account.toStdString();
  }
}

// The second argument t is 5 throughout, so the fixed margins are 10 at the near end and 15 at the
// far end.
TEST(PayersBars, RangeOfEachBar) {
  // From max(2t, lo*extent) to min(extent-3t, hi*extent).
  EXPECT_EQ(xRange(700, 5).from, 70);
  // Here the shares win: 0.1*700 = 70 is above 2*5, and 0.9*700 = 630 is below 700-15 = 685.
  EXPECT_EQ(xRange(700, 5).to, 630);
  EXPECT_EQ(yRange(1000, 5).from, 10);   // 2t beats 0.01*1000
  EXPECT_EQ(yRange(1000, 5).to, 985);    // extent-3t beats 0.99*1000
  // On a short extent both margins win: 10 against 0.01*100 = 1, and 100-15 = 85 against 0.99*100
  // = 99.
  EXPECT_EQ(yRange(100, 5).from, 10);
  EXPECT_EQ(yRange(100, 5).to, 85);
  // One value below the range, one above it and one inside, which must come back unchanged.
  EXPECT_EQ(clampToRange(5, xRange(700, 5)), 70);
  EXPECT_EQ(clampToRange(900, xRange(700, 5)), 630);
  EXPECT_EQ(clampToRange(300, xRange(700, 5)), 300);
}

// Covers the difference between the two copies: a contract fills the payer cell when it is empty,
// a payer overwrites what is there.
TEST(PayersApply, ContractKeepsAFilledPayerAndPayerReplacesIt) {
  test::TempDir tmp;
  const QString line = tmp.file(QStringLiteral("opinf.dbf"));
  // The table object is dropped at once, so the file is closed before the cursor opens it by path.
  DbfTable::create(line, {DbfField::C(QStringLiteral("nrs"), 20), DbfField::C(QStringLiteral("pri"), 100),
                          DbfField::C(QStringLiteral("ndog"), 14), DbfField::D(QStringLiteral("ddog"))})
      .reset();
  auto opinf = engine::Cursor::open(line);
  // Record 1 keeps an empty payer and record 2 gets one, so both branches of applyContract can be
  // tried with the same contract.
  opinf->appendBlank();
  opinf->appendBlank();
  opinf->go(2);
  opinf->replace(QStringLiteral("nrs"), Value(QStringLiteral("Кто-то")));
  auto d = DbfTable::create(tmp.file(QStringLiteral("dog_rp.dbf")), dogRpFields());
  // The payer has two leading blanks and is longer than the 20 characters of the line's nrs.
  // Trimming has to come before cutting; the other way round the blanks would use up two places
  // and the last two letters of "Иванович" would be lost.
  const DbfRecord c = contract(*d, "15/2", QDate(2016, 1, 9), kLich, "Петрова Анна", "  Иванов Иван Иванович Длинный");
  // Moves the cursor to rec as a side effect, so whatever reads opinf directly afterwards
  // positions it first.
  auto text = [&](uint32_t rec, const char* f) {
    opinf->go(rec);
    return opinf->get(QString::fromLatin1(f)).text().trimmed();
  };
  applyContract(*opinf, 1, c);
  EXPECT_EQ(text(1, "nrs"), QStringLiteral("Иванов Иван Иванович"));  // trimmed, cut to the field
  EXPECT_EQ(text(1, "pri"), QStringLiteral("Петрова Анна"));
  EXPECT_EQ(text(1, "ndog"), QStringLiteral("15/2"));
  opinf->go(1);
  EXPECT_EQ(opinf->get(QStringLiteral("ddog")).date(), QDate(2016, 1, 9));
  // The same contract on the line that already has a payer: "Кто-то" must survive.
  applyContract(*opinf, 2, c);
  EXPECT_EQ(text(2, "nrs"), QStringLiteral("Кто-то"));

  auto q = DbfTable::create(tmp.file(QStringLiteral("qorg1.dbf")), payerFields());
  DbfRecord p = q->blank();
  p.set(QStringLiteral("nrs"), Value(QStringLiteral("Сидорова Ольга")));
  p.set(QStringLiteral("korg1"), Value(QStringLiteral("Сидоров Миша")));
  p.set(QStringLiteral("ndog_rp"), Value(QStringLiteral("16/2")));
  p.set(QStringLiteral("ddog_rp"), Value(QDate(2016, 1, 12)));
  // The fields have other names on this side: korg1 goes to pri, ndog_rp to ndog and ddog_rp to
  // ddog.
  applyPayer(*opinf, 2, p);
  EXPECT_EQ(text(2, "nrs"), QStringLiteral("Сидорова Ольга"));
  EXPECT_EQ(text(2, "pri"), QStringLiteral("Сидоров Миша"));
  EXPECT_EQ(text(2, "ndog"), QStringLiteral("16/2"));
  opinf->go(2);
  EXPECT_EQ(opinf->get(QStringLiteral("ddog")).date(), QDate(2016, 1, 12));
  // No current row: nothing changes.
  applyPayer(*opinf, 0, p);
  // Record number 0 stands for "no line" and must be accepted without an error by both functions.
  // Record 1 is then read again to see that the call did not fall through to some other line.
  applyContract(*opinf, 0, c);
  EXPECT_EQ(text(1, "nrs"), QStringLiteral("Иванов Иван Иванович"));
}

// Runs addContract and addPayer against real files in a temporary folder: one contract in dog_rp,
// and empty bsporg1 and qorg1. The helpers open the files anew by path, so the assertions see what
// was stored and not what a table object still holds. Messages and questions go to the scripted
// talk.
class AddButtons : public ::testing::Test {
 protected:
  // The tables are created and closed straight away; each test opens them itself, also from other
  // processes. The one contract (15/2 of 2016-01-09 on kLich) is what the duplicate and lookup
  // checks run into.
  void SetUp() override {
    scoped = std::make_unique<ui::ScopedInteraction>(talk);
    dogrp = tmp.file(QStringLiteral("dog_rp.dbf"));
    layDogRp(dogrp, {{QStringLiteral("15/2"), kLich, QStringLiteral("МБДОУ № 5"), QStringLiteral("Петрова Анна"),
                      QStringLiteral("Петров Иван"), QDate(2016, 1, 9)}});
    org = tmp.file(QStringLiteral("bsporg1.dbf"));
    DbfTable::create(org, payerFields()).reset();
    qorg = tmp.file(QStringLiteral("qorg1.dbf"));
    DbfTable::create(qorg, payerFields()).reset();
  }
  // One string per contract, fields joined by "|": number, ISO date, account, organisation, child,
  // payer. An empty date gives an empty piece, so the positions hold.
  QStringList contracts() {
    QStringList out;
    DbfTable::open(dogrp)->scan([&](const DbfRecord& r) {
      out << QStringList{r.text(r.table()->fieldIndex(QStringLiteral("ndog"))).trimmed(),
                         r.get(QStringLiteral("ddog")).date().toString(Qt::ISODate),
                         r.get(QStringLiteral("lich")).text().trimmed(), r.get(QStringLiteral("korg")).text().trimmed(),
                         r.get(QStringLiteral("dfio")).text().trimmed(), r.get(QStringLiteral("rfio1")).text().trimmed()}
                 .join(QLatin1Char('|'));
      // Returning true asks for the next record; a false would end the scan early, as the search
      // for the bank in the Panel tests does.
      return true;
    });
    return out;
  }
  // Deleted rows are listed too, marked with a leading "*", so a recalled payer can be told from
  // one that is still deleted. The order of the pieces is the list of names below, followed by the
  // contract date.
  QStringList orgRows(const QString& path) {
    QStringList out;
    DbfTable::open(path)->scan([&](const DbfRecord& r) {
      QStringList f;
      for (const char* n : {"nrs", "nomb", "nrs1", "korg", "korg1", "ndog_rp", "org"})
        f << r.get(QString::fromLatin1(n)).text().trimmed();
      f << r.get(QStringLiteral("ddog_rp")).date().toString(Qt::ISODate);
      out << (r.deleted() ? QStringLiteral("*") : QString()) + f.join(QLatin1Char('|'));
      return true;
    });
    return out;
  }
  // Opens and closes all three tables within the call, as a separate press of the button would.
  // True means the payer was added or recalled, false that the add was refused with a message.
  bool payer(const LineInput& in) {
    auto b = DbfTable::open(org);
    auto q = DbfTable::open(qorg);
    auto d = DbfTable::open(dogrp);
    return addPayer(*b, *q, *d, in, {});
  }
  test::TempDir tmp;
  QString dogrp, org, qorg;
  ui::ScriptedInteraction talk;
  // Declared after talk, so it is destroyed first and the redirection ends while its target still
  // exists.
  std::unique_ptr<ui::ScopedInteraction> scoped;
};

// The cases share one table and run in order, so contracts added by earlier cases are present for
// the later ones. Reordering them can change what counts as a duplicate.
TEST_F(AddButtons, AddContractChecksInOrderAndFilesOnce) {
  // The choice is an 11-character account, a blank and the name, which puts the name at position
  // 12.
  const QString choice = kLich + QStringLiteral(" МБДОУ № 5");
  // With 12 characters no blank is left between account and name. The split therefore has to go by
  // position: the first 12 characters are the account and the rest is the organisation.
  const QString full = QStringLiteral("031010012345МБОУ Полное");  // 12 characters of account
  struct Case {
    const char* what;
    LineInput in;
    std::vector<Answer> answers;
    QString said;   // the question or message, or the wait window
    QString title;
    QString number; // written back into the line
    int added;
  };
  // LineInput is filled as payer, child, number, bank, date, choice. An empty number is taken from
  // the note without asking when there is a date; with neither, the user is asked; a number
  // without a date is refused outright. A duplicate means number, date and account all agree: 15/2
  // is refused for 09/01/2016 on kLich, but accepted with the date 10/01/2016 and again on the
  // 12-character account.
  const std::vector<Case> cases = {
      {"no account", {QStringLiteral("Петров"), QStringLiteral("Петрова"), QStringLiteral("1"), {}, QDate(2016, 1, 1), {}},
       {}, QStringLiteral("Не выбран лицевой счет."), QStringLiteral("Прерывание"), {}, 0},
      {"number from the note without a question",
       {QStringLiteral("Петров"), QStringLiteral(" Петрова "), {}, {}, QDate(2016, 3, 2), choice}, {},
       QStringLiteral("Договор № Петрова от 02/03/2016 добавлен."), {}, QStringLiteral("Петрова"), 1},
      {"neither number nor date: No", {QStringLiteral("Петров"), QStringLiteral("Козлов"), {}, {}, {}, choice},
       {Answer::No}, QStringLiteral("Не указаны дата или номер договора.\nЗаписать в № дог. значение поля примечания?"),
       QStringLiteral("Продолжить?"), {}, 0},
      {"neither number nor date: Yes", {QStringLiteral("Петров"), QStringLiteral("Козлов"), {}, {}, {}, choice},
       {Answer::Yes}, QStringLiteral("Договор № Козлов от   /  /     добавлен."), {}, QStringLiteral("Козлов"), 1},
      {"number without date", {QStringLiteral("Петров"), QStringLiteral("Козлов"), QStringLiteral("9"), {}, {}, choice},
       {}, QStringLiteral("Не указаны дата или номер договора."), QStringLiteral("Прерывание"), {}, 0},
      {"no child", {QStringLiteral("Петров"), {}, QStringLiteral("9"), {}, QDate(2016, 1, 1), choice}, {},
       QStringLiteral("Не указан ребенок."), QStringLiteral("Прерывание"), {}, 0},
      {"no payer", {QStringLiteral("  "), QStringLiteral("Петрова"), QStringLiteral("9"), {}, QDate(2016, 1, 1), choice},
       {}, QStringLiteral("Не указан плательщик."), QStringLiteral("Прерывание"), {}, 0},
      {"the same contract", {QStringLiteral("Петров"), QStringLiteral("Петрова"), QStringLiteral(" 15/2 "), {}, QDate(2016, 1, 9), choice},
       {}, QStringLiteral("Договор есть в классификаторе."), QStringLiteral("Прерывание"), {}, 0},
      {"the same number, another date", {QStringLiteral("Петров"), QStringLiteral("Петрова"), QStringLiteral("15/2"), {}, QDate(2016, 1, 10), choice},
       {}, QStringLiteral("Договор № 15/2 от 10/01/2016 добавлен."), {}, {}, 1},
      {"a full account", {QStringLiteral("Петров"), QStringLiteral("Петрова"), QStringLiteral("15/2"), {}, QDate(2016, 1, 9), full},
       {}, QStringLiteral("Договор № 15/2 от 09/01/2016 добавлен."), {}, {}, 1},
  };
  // Starts at 1 for the contract laid by SetUp, then grows with the additions each case expects.
  int rows = 1;
  for (const Case& c : cases) {
    talk.clear();
    for (Answer a : c.answers) talk.answer(a);
    // A value no case expects, so the check below shows that addContract sets the output itself:
    // to the number taken from the note, and to empty both on a refusal and when the line had its
    // own number.
    QString number = QStringLiteral("x");
    auto d = DbfTable::open(dogrp);
    const bool added = addContract(*d, c.in, &number);
    // Closes this handle before contracts() opens the file again to count the rows.
    d.reset();
    rows += c.added;
    EXPECT_EQ(added, c.added == 1) << c.what;
    EXPECT_EQ(number, c.number) << c.what;
    ASSERT_FALSE(talk.shown().empty()) << c.what;
    EXPECT_EQ(talk.last().text, c.said) << c.what;
    // An empty title in a case means the title is not checked, as with the wait window after a
    // successful add.
    if (!c.title.isEmpty()) {
      EXPECT_EQ(talk.last().title, c.title) << c.what;
    }
    // The case with Answer::Yes ends on the wait window, so the question is looked up in
    // questions() and not taken from last(). It must come up with No preselected.
    if (!c.answers.empty()) {
      EXPECT_EQ(talk.questions().front().preselected, Answer::No) << c.what;
    }
    EXPECT_EQ(contracts().size(), rows) << c.what;
  }
  const QStringList all = contracts();
  // Index 0 is the contract from SetUp, so index 1 is the first addition. The note "Петрова"
  // stands in it twice, as number and as child, trimmed both times.
  EXPECT_EQ(all[1], QStringLiteral("Петрова|2016-03-02|03101001234|МБДОУ № 5|Петрова|Петров"));
  EXPECT_EQ(all.last(), QStringLiteral("15/2|2016-01-09|031010012345|МБОУ Полное|Петрова|Петров"));
}

// Goes through the refusals first, then a new payer, a repeated one, a recalled one and a clash
// after cutting. Each step builds on the rows left by the one before.
TEST_F(AddButtons, AddPayerChecksRecallsAndAppends) {
  const QString choice = kLich + QStringLiteral(" МБДОУ № 5");
  // Number, date and account agree with the contract from SetUp, which addPayer requires. Every
  // refusal below spoils this one good line.
  const LineInput good{QStringLiteral("Петров Иван"), QStringLiteral("Петрова Анна"), QStringLiteral("15/2"),
                       QStringLiteral("044"), QDate(2016, 1, 9), choice};
  struct Case {
    const char* what;
    LineInput in;
    QString said, title;
  };
  LineInput noPayer = good, noAccount = good, noDate = good, noChild = good, noContract = good;
  noPayer.nrs = QStringLiteral(" ");
  noPayer.choice.clear();  // the payer is checked first
  noAccount.choice.clear();
  noDate.ddog = QDate();
  noChild.pri.clear();
  noChild.ndog = QStringLiteral("15/2");
  // The number 15/2 exists, but with the date 2016-01-09, so the contract must be looked up by
  // number and date together.
  noContract.ddog = QDate(2016, 1, 10);
  const std::vector<Case> cases = {
      {"payer", noPayer, QStringLiteral("Не указан плательщик."), QStringLiteral("Прерывание!")},
      {"account", noAccount, QStringLiteral("Не выбран лицевой счет."), QStringLiteral("Прерывание")},
      {"date", noDate, QStringLiteral("Не указаны дата или номер договора."), QStringLiteral("Прерывание!")},
      {"child", noChild, QStringLiteral("Не указан ребенок."), QStringLiteral("Прерывание!")},
      {"contract", noContract, QStringLiteral("Нет договора в классификаторе."), QStringLiteral("Прерывание")},
  };
  // Titles are compared exactly because they differ from check to check: some end in an
  // exclamation mark and some do not.
  for (const Case& c : cases) {
    talk.clear();
    EXPECT_FALSE(payer(c.in)) << c.what;
    EXPECT_EQ(talk.last().text, c.said) << c.what;
    EXPECT_EQ(talk.last().title, c.title) << c.what;
  }
  // No refusal may leave a row behind, not even a blank one.
  EXPECT_TRUE(orgRows(org).isEmpty());

  // A new payer: appended to bsporg1 and to the panel's payers.
  talk.clear();
  // The line supplies the name for korg as well as nrs, since a new payer has no other
  // organisation name.
  ASSERT_TRUE(payer(good));
  EXPECT_EQ(talk.last().text, QStringLiteral("Плательщик Петров Иван добавлен."));
  const QString row = QStringLiteral("Петров Иван|044|03101001234|Петров Иван|Петрова Анна|15/2|Петров Иван|2016-01-09");
  EXPECT_EQ(orgRows(org), QStringList{row});
  // The two rows differ in one piece: org holds the payer's name in bsporg1 and stays empty in
  // qorg1.
  EXPECT_EQ(orgRows(qorg), QStringList{QStringLiteral("Петров Иван|044|03101001234|Петров Иван|Петрова Анна|15/2||2016-01-09")});
  // Now among the panel's payers.
  talk.clear();
  EXPECT_FALSE(payer(good));
  EXPECT_EQ(talk.last().text, QStringLiteral("Плательщик есть в классификаторе."));
  EXPECT_EQ(talk.last().title, QStringLiteral("Прерывание!"));

  // A payer deleted earlier is recalled and linked, not added again.
  {
    auto b = DbfTable::open(org);
    // The deleted row goes into bsporg1 alone. It has a bank and its own organisation name but no
    // account, child or contract, so the recall has to fill those in.
    DbfRecord r = b->blank();
    r.set(QStringLiteral("nrs"), Value(QStringLiteral("Сидорова Ольга Петровна")));  // cut to 20
    r.set(QStringLiteral("nomb"), Value(QStringLiteral("044")));
    r.set(QStringLiteral("korg"), Value(QStringLiteral("Сидорова О.")));
    r.setDeleted(true);
    b->append(r);
  }
  LineInput again = good;
  again.nrs = QStringLiteral("Сидорова Ольга Петровна");
  ASSERT_TRUE(payer(again));
  const QStringList rows = orgRows(org);
  ASSERT_EQ(rows.size(), 2);
  // No leading "*", so the row is live again. Its own "Сидорова О." is kept, while account, child
  // and contract come from the line.
  EXPECT_EQ(rows[1], QStringLiteral("Сидорова Ольга Петро|044|03101001234|Сидорова О.|Петрова Анна|15/2||2016-01-09"));
  // A name longer than the account field meets a payer sharing its first 20 characters.
  LineInput longName = good;
  // "Сидорова Ольга Петросян" and "Сидорова Ольга Петровна" are both stored as "Сидорова Ольга
  // Петро", so the comparison has to use the cut name. Comparing the full one would add a second
  // row with the same stored nrs.
  longName.nrs = QStringLiteral("Сидорова Ольга Петросян");
  // Emptying qorg1 forces the match to come from bsporg1. The exclusive handle has to be released
  // before payer() opens the file.
  auto q = DbfTable::open(qorg, OpenMode::Exclusive);
  q->zap();
  q.reset();
  EXPECT_FALSE(payer(longName));
  EXPECT_EQ(talk.last().text, QStringLiteral("Плательщик есть в классификаторе."));
  EXPECT_EQ(orgRows(org).size(), 2);
}

// Kills the process right after a row is written inside the add.
struct KillAfterWrite : DbfWriteHook {
  // Required by the interface; the test is about the moment after the write.
  void beforeWrite(int, const QString&, int64_t, int64_t, const char*) override {}
  // SIGKILL cannot be caught, so no destructor or rollback code runs in this process and the
  // half-done add stays on disk for the next opener to deal with.
  void recordWritten(uint32_t) override { ::raise(SIGKILL); }
};

// First two processes race to add the same payer, then one process dies in the middle of adding
// another.
TEST_F(AddButtons, TwoStationsAddOnePayerOnceAndAKilledOneLeavesNothing) {
  // The choice is the bare account with no name after it, which is enough for addPayer.
  const LineInput in{QStringLiteral("Петров Иван"), QStringLiteral("Петрова Анна"), QStringLiteral("15/2"),
                     QStringLiteral("044"), QDate(2016, 1, 9), kLich};
  // Each station reports through its exit code: 0 added, 1 refused, 2 an Error was thrown. It sets
  // up its own scripted interaction, since a station shares no memory with the test.
  const std::vector<int> codes = runTogether(2, [&](int) {
    ui::ScriptedInteraction quiet;
    ui::ScopedInteraction s(quiet);
    try {
      return payer(in) ? 0 : 1;
    } catch (const Error&) {
      return 2;
    }
  });
  ASSERT_EQ(codes.size(), 2u);
  EXPECT_EQ(orgRows(org).size(), 1) << orgRows(org).join(QLatin1Char(' ')).toStdString();
  // Without an error one station adds and the other is refused: 0+1 = 1. If one of them threw, the
  // other must have added: 2+0 = 2. Pairs such as 0 and 0, 1 and 2 or 2 and 2 all fail the
  // comparison.
  EXPECT_EQ(codes[0] + codes[1], codes[0] == 2 || codes[1] == 2 ? 2 : 1);

  LineInput other = in;
  other.nrs = QStringLiteral("Сидорова Ольга");
  const std::vector<int> killed = runTogether(1, [&](int) {
    ui::ScriptedInteraction quiet;
    ui::ScopedInteraction s(quiet);
    auto b = DbfTable::open(org);
    auto q = DbfTable::open(qorg);
    auto d = DbfTable::open(dogrp);
    KillAfterWrite k;
    // The hook sits on bsporg1 alone, so the process dies at the first row recorded there. The
    // return below is not reached, and -1 is what runTogether gives for a killed process.
    b->addWriteHook(&k);
    addPayer(*b, *q, *d, other, {});
    return 0;
  });
  EXPECT_EQ(killed, std::vector<int>{-1});
  // The next opener rolls the killed add back; the payer is then added once.
  EXPECT_EQ(orgRows(org).size(), 1);
  // Adding the same payer again must succeed: had the killed row survived, this would be refused
  // as a duplicate.
  EXPECT_TRUE(payer(other));
  EXPECT_EQ(orgRows(org).size(), 2);
}

// The panel on the form of a demo database with contracts of payers (9-character accounts).
class Panel : public StartedSession {
 protected:
  // Asks for contracts and payers in the demo database; without contracts the switch would not be
  // offered.
  void options(demo::Options& o) override { o.payers = true; }
  // The base SetUp has to run first, because the statement day copied here comes from the session
  // it prepares.
  void SetUp() override {
    StartedSession::SetUp();
    day = QDate(2016, 3, 9);
    cloneDay(td01(), day, 2);
  }
  // Sets the working day before the form is built, fixes the size, and opens the statement.
  // Messages from opening are cleared, so a test sees just those it caused itself.
  std::unique_ptr<Formad> open() {
    shell::rdv = day;
    auto f = std::make_unique<Formad>();
    f->resize(1000, 700);
    f->fill();
    EXPECT_TRUE(f->obrvypClick()) << talk.texts().join('|').toStdString();
    talk.clear();
    return f;
  }
  // Lines without payer, note and contract, so the panel shows every contract and payer.
  void blankLines(Formad& f) {
    // Needs an open statement: the cursor opinf is taken from the session's work areas and
    // dereferenced directly.
    auto* main = static_cast<ui::BrowseModel*>(f.grid1()->model());
    engine::Cursor& opinf = *shell::WorkAreas::session().find(QStringLiteral("opinf"));
    opinf.setShowDeleted(true);
    for (int row = 0; row < main->rowCount(); ++row) {
      opinf.go(main->recnoAt(row));
      for (const char* fld : {"nrs", "pri", "ndog"}) opinf.replace(QString::fromLatin1(fld), Value(QString()));
      opinf.replace(QStringLiteral("ddog"), Value(QDate()));
    }
    // The fields were changed through the cursor, behind the model's back, so the model has to
    // drop what it holds. After that follow() computes the panel's filters from the emptied line;
    // the reverse order could filter by the old text.
    main->invalidate();
    f.payersPanel()->follow();
  }
  // Path of a work file in the ST folder of the session's root, where the panel puts qlich and
  // qorg1.
  QString ws(const char* file) const { return l.root + QStringLiteral("/ST/") + QString::fromLatin1(file); }
  QDate day;
};

// Restarts the session on three states of dog_rp: with contracts, with deleted rows alone, and
// empty.
TEST_F(Panel, SwitchFollowsTheContractsTable) {
  const QString path = l.databaseFolder + QStringLiteral("/dog_rp.dbf");
  EXPECT_EQ(shell::rodiplata.get(), 1);
  // The work areas must be closed before the table can be opened exclusively below, and again
  // before the zap.
  shell::WorkAreas::session().closeAll();
  // Only deleted rows still count; an empty table never shows the switch.
  {
    auto t = DbfTable::open(path, OpenMode::Exclusive);
    for (uint32_t r = 1; r <= t->recordCount(); ++r) t->setDeleted(r, true);
  }
  ASSERT_FALSE(start().quit);
  EXPECT_EQ(shell::rodiplata.get(), 1);
  shell::WorkAreas::session().closeAll();
  DbfTable::open(path, OpenMode::Exclusive)->zap();
  ASSERT_FALSE(start().quit);
  EXPECT_EQ(shell::rodiplata.get(), 0);
  // When the switch is off, the contracts table is not left open either.
  EXPECT_FALSE(shell::WorkAreas::session().isOpen(QStringLiteral("dog_rp")));
}

// Follows one panel through its life: built on opening, hidden with the page, shown again, emptied
// on closing and rebuilt.
TEST_F(Panel, OpensOnIncomeWithThePanelBuiltAndLeavesWithThePage) {
  auto f = open();
  PayersPanel* p = f->payersPanel();
  EXPECT_EQ(f->pageFrame()->currentIndex(), 1);
  // ipa counts pages from 1 and the page frame from 0, so 2 and 1 mean the same page.
  EXPECT_EQ(ipa.get(), 2);
  EXPECT_TRUE(p->toggle()->isChecked());
  EXPECT_FALSE(p->isHidden());
  EXPECT_FALSE(p->xBar()->isHidden());
  // The account choice lists `lich` followed by `korg`, in order of `lich`.
  ASSERT_EQ(p->accounts()->count(), 2);
  EXPECT_EQ(p->accounts()->itemText(0), QStringLiteral("03101001234 МБДОУ Детский сад № 5"));
  EXPECT_EQ(p->accounts()->itemText(1), QStringLiteral("03101005678 МБОУ ДО Школа искусств"));
  // Reads the work tables with dbfread, so the files themselves are checked by a reader
  // independent of the project's DBF code, including the cp1251 text.
  const test::ProcessResult py = test::runPython(
      QStringLiteral("import sys, dbfread\n"
                     "print([(r['LICH'], r['KORG']) for r in dbfread.DBF(sys.argv[1], encoding='cp1251')])\n"
                     "print([(r['NRS'].strip(), r['NRS1'].strip()) for r in dbfread.DBF(sys.argv[2], encoding='cp1251')])\n"),
      {ws("qlich.dbf"), ws("qorg1.dbf")});
  EXPECT_EQ(py.out.trimmed(),
            QStringLiteral("[('03101001234', 'МБДОУ Детский сад № 5'), ('03101005678', 'МБОУ ДО Школа искусств')]\n"
                           "[('Петров Иван', '03101001234'), ('Сидорова Ольга', '03101001234')]"))
      << py.err.toStdString();
  // Columns, headers, colours; without a layout file every column is 30 wide.
  ui::BrowseModel* c = p->contractsModel();
  ui::BrowseModel* q = p->payersModel();
  ASSERT_TRUE(c && q);
  // The columns of both grids go into one list, contracts first and payers after them, six of
  // each. A "-" marks a header without a text colour of its own.
  QStringList heads, colours;
  for (ui::BrowseModel* m : {c, q})
    for (int i = 0; i < m->columnCount(); ++i) {
      heads << m->column(i).field + QLatin1Char('=') + m->headerOf(i);
      const QColor t = m->headerData(i, Qt::Horizontal, Qt::ForegroundRole).value<QColor>();
      colours << (t.isValid() ? t.name() : QStringLiteral("-"));
      EXPECT_EQ(m->headerData(i, Qt::Horizontal, Qt::BackgroundRole).value<QColor>(), QColor(212, 208, 200));
    }
  EXPECT_EQ(heads.join(QLatin1Char(',')),
            QStringLiteral("ndog=№ дог.,ddog=Дата дог.,dfio=ФИО ребёнка,rfio1=ФИО отв. лица,lich=Лицевой счёт ДУ,"
                           "korg=Наименование ДУ,nrs=Плательщик,korg1=В примечания,ndog_rp=№ дог.,ddog_rp=Дата дог.,"
                           "korg=Наименование плательщика,nrs1=Лицевой счёт ДУ"));
  EXPECT_EQ(colours.join(QLatin1Char(',')),
            QStringLiteral("#a40000,-,#008080,#0080c0,-,-,#0080c0,#0080c0,#a40000,-,-,-"));
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(p->contracts()->columnWidth(i), 30);
    EXPECT_EQ(p->payersGrid()->columnWidth(i), 30);
  }
  // Leaving "Доходы" hides the panel and releases the switch; the store is offered again.
  p->chooseAccount(0);
  EXPECT_FALSE(f->command(10)->isEnabled());
  f->pageFrame()->setCurrentIndex(0);
  EXPECT_TRUE(f->command(10)->isEnabled());
  EXPECT_FALSE(p->toggle()->isChecked());
  EXPECT_FALSE(p->toggle()->isEnabled());
  EXPECT_TRUE(p->isHidden());
  EXPECT_TRUE(d_.get());
  f->pageFrame()->setCurrentIndex(1);
  // Coming back to the page makes the switch usable but does not turn it on; the panel needs the
  // click.
  EXPECT_TRUE(p->toggle()->isEnabled());
  p->toggle()->click();
  EXPECT_FALSE(p->isHidden());
  EXPECT_EQ(p->accounts()->count(), 2);  // shown again, not rebuilt
  // Closing closes the contracts table; the next switch-on builds the panel anew.
  f->closeStatement();
  // The panel object outlives the statement, so p stays valid here. Its contents are dropped and
  // the switch goes off.
  EXPECT_FALSE(shell::WorkAreas::session().isOpen(QStringLiteral("dog_rp")));
  EXPECT_EQ(p->accounts()->count(), 0);
  EXPECT_FALSE(p->toggle()->isChecked());
  talk.clear();
  ASSERT_TRUE(f->obrvypClick()) << talk.texts().join('|').toStdString();
  EXPECT_TRUE(shell::WorkAreas::session().isOpen(QStringLiteral("dog_rp")));
  EXPECT_EQ(p->accounts()->count(), 2);
}

TEST_F(Panel, TypingNarrowsAndAPanelRowGoesIntoTheLine) {
  auto f = open();
  PayersPanel* p = f->payersPanel();
  auto* main = static_cast<ui::BrowseModel*>(f->grid1()->model());
  // The panel follows the current line, and a picked payer is written into it, so a row has to be
  // current before anything else.
  f->grid1()->setCurrentIndex(main->index(0, 0));
  blankLines(*f);
  const int nrs = main->columnOfField(QStringLiteral("nrs"));
  ASSERT_GE(nrs, 0);
  // The main grid's header colours while the panel is on.
  EXPECT_EQ(main->headerData(nrs, Qt::Horizontal, Qt::ForegroundRole).value<QColor>(), QColor(0, 128, 192));
  // Passes a column and the text being typed in it, so the lists narrow before the cell is stored.
  // An empty text then removes the condition again.
  p->follow(nrs, QStringLiteral("сидорова"));
  EXPECT_EQ(p->contractsModel()->rowCount(), 1);
  EXPECT_EQ(p->payersModel()->rowCount(), 1);
  p->follow(nrs, QString());
  EXPECT_EQ(p->contractsModel()->rowCount(), 3);
  EXPECT_EQ(p->contracts()->currentIndex().row(), 0);
  // A flich choice narrows both lists; a double click clears it.
  p->chooseAccount(1);
  EXPECT_EQ(rlich.get(), kLich2);
  EXPECT_EQ(p->payersModel()->rowCount(), 0);
  p->chooseAccount(-1);
  EXPECT_TRUE(rlich.get().isEmpty());
  EXPECT_EQ(p->payersModel()->rowCount(), 2);
  // F1 in the payers grid (the pick command) copies the payer into the line.
  p->payersGrid()->setCurrentIndex(p->payersModel()->index(1, 0));
  // mgrbrw names the grid that the form's commands act on. It is set by hand because the test does
  // not move the focus.
  shell::mgrbrw = QString::fromLatin1(kPayersBrowse);
  f->command(14)->click();
  const DbfRecord r = main->record(0);
  EXPECT_EQ(r.get(QStringLiteral("nrs")).text().trimmed(), QStringLiteral("Сидорова Ольга"));
  EXPECT_EQ(r.get(QStringLiteral("pri")).text().trimmed(), QStringLiteral("Сидоров Миша"));
  EXPECT_EQ(r.get(QStringLiteral("ndog")).text().trimmed(), QStringLiteral("16/2"));
  EXPECT_EQ(r.get(QStringLiteral("ddog")).date(), QDate(2016, 1, 12));
  // After an action in the panel the store waits for the main grid.
  EXPECT_FALSE(d_.get());
  EXPECT_FALSE(f->command(10)->isEnabled());
  // Going back to the main grid is what makes the store available again.
  f->enterGrid();
  EXPECT_TRUE(f->command(10)->isEnabled());
}

TEST_F(Panel, StoreAsksAboutPayersWithoutAccountOrContract) {
  auto f = open();
  // The demo's organisations of the postings have no personal account: No ends the store.
  talk.answer(Answer::Yes).answer(Answer::No);
  EXPECT_NE(f->storeClick().outcome, StoreResult::Stored);
  EXPECT_TRUE(talk.texts().contains(
      QStringLiteral("Ошибка данных. Плательщику не соответствует лицевой счёт ДУ.\nПродолжить запись в архив?")))
      << talk.texts().join('|').toStdString();
  // The line takes a payer linked to an account but not to a contract.
  {
    auto b = engine::Cursor::open(engine::Container::open(l.container)->tablePath(QStringLiteral("bsporg1")));
    // Empties the contract number of the payer but leaves the account link. That gets the store
    // past the account question and on to the contract question.
    for (b->goTop(); !b->eof(); b->skip())
      if (b->get(QStringLiteral("nrs")).text().trimmed() == QStringLiteral("Петров Иван")) b->replace(QStringLiteral("ndog_rp"), Value(QString()));
  }
  QString bank;
  {
    auto b = DbfTable::open(engine::Container::open(l.container)->tablePath(QStringLiteral("bsporg1")));
    b->scan([&](const DbfRecord& r) {
      if (r.get(QStringLiteral("nrs")).text().trimmed() == QStringLiteral("Петров Иван")) bank = r.get(QStringLiteral("nomb")).text();
      // Stops at the first matching row that has a bank.
      return bank.isEmpty();
    });
  }
  auto* main = static_cast<ui::BrowseModel*>(f->grid1()->model());
  engine::Cursor& opinf = *shell::WorkAreas::session().find(QStringLiteral("opinf"));
  opinf.setShowDeleted(true);
  // Goes by record number through the whole table, deleted lines included, so no line is left with
  // a payer that would raise the account question first. The bank comes from the same bsporg1 row,
  // so name and bank agree.
  for (uint32_t rec = 1; rec <= opinf.table().recordCount(); ++rec) {
    opinf.go(rec);
    opinf.replace(QStringLiteral("nrs"), Value(QStringLiteral("Петров Иван")));
    opinf.replace(QStringLiteral("nomb"), Value(bank));
  }
  main->invalidate();
  // Drops the texts of the first store; the check below must find the question of the second one.
  talk.clear();
  talk.answer(Answer::Yes).answer(Answer::No);
  f->storeClick();
  EXPECT_TRUE(talk.texts().contains(
      QStringLiteral("Ошибка данных. По плательщику нет даты или номера договора.\nПродолжить запись в архив?")))
      << talk.texts().join('|').toStdString();
}

// Changes both panel grids, saves while one of them is the active browse, then rebuilds the panel
// and looks for the same layout.
TEST_F(Panel, LayoutCommandFromAPanelGridIsAppliedAtTheNextSwitchOn) {
  auto f = open();
  PayersPanel* p = f->payersPanel();
  // Columns count from 0 in the grid and from 1 in the file, so this width is saved as wid3. In
  // the payers grid the numbers start at 21, which makes its column 0 wid21.
  p->contracts()->setColumnWidth(2, 77);
  // The first column goes to the last of six places: visual index 5 here, saved as col1 = 6.
  p->contracts()->horizontalHeader()->moveSection(0, 5);
  p->payersGrid()->setColumnWidth(0, 55);
  opin12 = QStringLiteral("nrs,pri");
  shell::mgrbrw = QString::fromLatin1(kContractsBrowse);
  f->saveLayoutClick();
  VarStore saved;
  ASSERT_TRUE(restoreMem(QStringLiteral("C:\\ST\\sosdogrp.mem"), QStringLiteral("*"), saved));
  for (const char* n : {"mdog_rp_y_left", "mdog_rp_x_top", "mdog_rp_opin12", "mdog_rp_col1", "mdog_rp_wid3",
                        "mdog_rp_col21", "mdog_rp_wid21"})
    EXPECT_TRUE(saved.has(QString::fromLatin1(n))) << n;
  EXPECT_EQ(saved.get(QStringLiteral("mdog_rp_wid3")).number().toInt64(), 77);
  EXPECT_EQ(saved.get(QStringLiteral("mdog_rp_col1")).number().toInt64(), 6);
  EXPECT_EQ(saved.get(QStringLiteral("mdog_rp_wid21")).number().toInt64(), 55);
  // The next statement: the panel built again takes the layout and its carry list.
  talk.answer(Answer::Yes);
  f->closeStatement();
  // Cleared after closing, so the value found after the reopening can have come from the layout
  // file alone.
  opin12 = QString();
  ASSERT_TRUE(f->obrvypClick());
  EXPECT_EQ(p->contracts()->columnWidth(2), 77);
  EXPECT_EQ(p->contracts()->horizontalHeader()->visualIndex(0), 5);
  EXPECT_EQ(p->payersGrid()->columnWidth(0), 55);
  EXPECT_EQ(opin12.get(), QStringLiteral("nrs,pri"));
  auto* main = static_cast<ui::BrowseModel*>(f->grid1()->model());
  const int nrs = main->columnOfField(QStringLiteral("nrs"));
  const int sum = main->columnOfField(QStringLiteral("sumst"));
  // Fields in the carry list have underlined headers in the main grid: nrs is in "nrs,pri", sumst
  // is not.
  EXPECT_TRUE(main->headerData(nrs, Qt::Horizontal, Qt::FontRole).value<QFont>().underline());
  EXPECT_FALSE(main->headerData(sum, Qt::Horizontal, Qt::FontRole).value<QFont>().underline());
}

// Blank lines come first, so the panel starts with all three contracts and the counts below depend
// on the sort and the filter alone.
TEST_F(Panel, SortAndFilterActOnThePanelGrid) {
  auto f = open();
  blankLines(*f);
  PayersPanel* p = f->payersPanel();
  ui::BrowseModel* c = p->contractsModel();
  shell::mgrbrw = QString::fromLatin1(kContractsBrowse);
  // Sort and filter take their column from the current cell, so the index matters and not just the
  // row.
  p->contracts()->setCurrentIndex(c->index(0, 2));  // dfio
  f->command(6)->click();                            // descending
  EXPECT_EQ(c->record(0).get(QStringLiteral("dfio")).text().trimmed(), QStringLiteral("Сидоров Миша"));
  f->command(6)->click();                            // a second press cancels
  // With the sort cancelled, the rows are back in their former order, where 15/2 is first.
  EXPECT_EQ(c->record(0).get(QStringLiteral("ndog")).text().trimmed(), QStringLiteral("15/2"));
  // Stands in for the user: fills in the value and presses the dialog's first button. It is
  // emptied after use, because the hook is global and would answer dialogs in later tests.
  filterDialog = [](shell::Filttext& t) {
    t.setValue(QStringLiteral("Иванова"));
    t.command1();
  };
  p->contracts()->setCurrentIndex(c->index(0, 2));
  f->command(7)->click();
  filterDialog = {};
  EXPECT_EQ(c->rowCount(), 1);
  // The base filter stays beneath: a typed account that matches no one empties the list.
  p->follow(static_cast<ui::BrowseModel*>(f->grid1()->model())->columnOfField(QStringLiteral("nrs")), QStringLiteral("Никто"));
  EXPECT_EQ(c->rowCount(), 0);
  p->follow();
  // Removes the user's filter alone. All three contracts return because follow() has already taken
  // the typed name back and the line itself is blank.
  f->cancelFilter();
  EXPECT_EQ(c->rowCount(), 3);
}


// The form taken down with the panel on, a cell editor of the main grid open and the focus in a
// panel grid: the panel's filters on the form's widgets must not outlive the form's own parts
// (the sanitizer build sees it). Closed by its close command first, or with the statement open.
TEST_F(Panel, TheFormGoesWithThePanelOnAndAnEditorOpen) {
  // The form is built anew for each pass, since the first pass destroys it.
  for (const bool closeFirst : {false, true}) {
    SCOPED_TRACE(closeFirst ? "closed first" : "statement open");
    std::unique_ptr<Formad> f = open();
    // The window has to be shown and active for the editor and the focus to behave as they do for
    // a user.
    f->show();
    f->activateWindow();
    PayersPanel* p = f->payersPanel();
    ASSERT_FALSE(p->isHidden());
    auto* main = static_cast<ui::BrowseModel*>(f->grid1()->model());
    const int nrs = main->columnOfField(QStringLiteral("nrs"));
    ASSERT_GE(nrs, 0);
    f->grid1()->setCurrentIndex(main->index(0, nrs));
    f->grid1()->edit(main->index(0, nrs));
    auto* editor = f->grid1()->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // Selecting everything makes the typed letter replace the old content, so the check does not
    // depend on what the line held.
    editor->selectAll();
    ui::pressKey(editor, Qt::Key_S, Qt::NoModifier, QStringLiteral("с"));
    EXPECT_EQ(editor->text(), QStringLiteral("с"));
    // Takes the focus out of the main grid while its editor holds text that is not stored yet.
    p->payersGrid()->setFocus();
    if (closeFirst) {
      talk.answer(ui::Answer::No);  // the typed line is not kept
      f->command(1)->click();
      // Nothing pending means the question about the unsaved line was really asked and took the
      // No.
      EXPECT_EQ(talk.pending(), 0);
      EXPECT_FALSE(shell::WorkAreas::session().isOpen(QStringLiteral("dog_rp")));
    }
    // This is the step under test. From here on p, main and editor point into a destroyed form and
    // must not be used.
    f.reset();
  }
}

// Opens the contracts classifier from the panel twice: left with Ctrl+W it applies the chosen
// contract, left with Esc it does not.
TEST_F(Panel, CorrectionOfContractsAppliesTheChosenOne) {
  // Declared before the form, so it is destroyed after it.
  ui::MainWindow window;
  window.resize(1000, 700);
  window.show();
  auto f = open();
  blankLines(*f);
  auto* main = static_cast<ui::BrowseModel*>(f->grid1()->model());
  f->grid1()->setCurrentIndex(main->index(0, 0));
  QString title;
  // Captured by reference in the hook, so changing it later switches how the second window is left
  // without installing another hook.
  int endKey = ui::key::CtrlW;
  // Called with the browse window once it is open. It puts the cursor on contract 7 and ends the
  // window, so the click further down can return.
  refdata::klassifHooks().opened = [&](ui::BrowseWindow& w) {
    title = w.title();
    const int c = w.model().columnOfField(QStringLiteral("ndog"));
    for (int r = 0; r < w.model().rowCount(); ++r)
      if (w.model().displayText(r, c).trimmed() == QStringLiteral("7")) w.setCurrent(r, c);
    w.end(endKey);
  };
  f->payersPanel()->findChild<QPushButton*>(QStringLiteral("Comm3"))->click();
  EXPECT_TRUE(title.endsWith(QStringLiteral("Классификатор договоров."))) << title.toStdString();
  DbfRecord r = main->record(0);
  EXPECT_EQ(r.get(QStringLiteral("ndog")).text().trimmed(), QStringLiteral("7"));
  // The payer is copied because blankLines emptied the cell; applying a contract would leave a
  // filled one alone.
  EXPECT_EQ(r.get(QStringLiteral("nrs")).text().trimmed(), QStringLiteral("Иванов Пётр"));
  EXPECT_EQ(r.get(QStringLiteral("pri")).text().trimmed(), QStringLiteral("Иванова Катя"));
  // The classifier opens the same table a second time as "dogrp". That one must be closed, while
  // the panel's own "dog_rp" stays open.
  EXPECT_FALSE(shell::WorkAreas::session().isOpen(QStringLiteral("dogrp")));
  // Esc: nothing written, the second opening closed all the same.
  blankLines(*f);
  endKey = ui::key::Esc;
  f->payersPanel()->findChild<QPushButton*>(QStringLiteral("Comm3"))->click();
  // The hook holds references to title and endKey, so it has to be removed before those locals go
  // away.
  refdata::klassifHooks() = {};
  EXPECT_TRUE(main->record(0).get(QStringLiteral("ndog")).text().trimmed().isEmpty());
  EXPECT_FALSE(shell::WorkAreas::session().isOpen(QStringLiteral("dogrp")));
  EXPECT_TRUE(shell::WorkAreas::session().isOpen(QStringLiteral("dog_rp")));
}

}  // namespace
}  // namespace orve::statement
