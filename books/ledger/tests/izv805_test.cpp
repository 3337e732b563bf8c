// The notice 0504805: the scheme list and its file, the checks before the computation, the
// notice's rows and title, a tie-out over generated postings, and the replacement of the
// recipients' accounts in the postings (administrator only, all or nothing).
#include <QRandomGenerator>
#include <unistd.h>

#include "books/ledger/statforms_page.h"
#include "books/ledger/tests/statforms_fixture.h"
#include "platform/core/fileops.h"
#include "platform/dbf/journal.h"
#include "platform/ui/keys.h"
#include "shell/expcodes.h"
#include "shell/roles.h"

namespace orve::books {
namespace {

using namespace stattest;
using ui::Answer;

const char* const kCode = "18210102010011000110";  // administrator 182 and the code
const char* const kRecipient = "40101810000000000002";

// A scheme with the accounts of both rows, as the scheme list leaves it.
void scheme(const QString& folder, const char* nd1 = "1304040000", const char* nk1 = "1205511800") {
  // Row one is the receipt, row two the return, whose sender accounts are the same pair swapped.
  // The recipient accounts nd2 and nk2 are filled for the receipt only.
  f805::Scheme s = f805::defaultScheme();
  s[0].nd1 = QString::fromLatin1(nd1);
  s[0].nk1 = QString::fromLatin1(nk1);
  s[0].nd2 = QStringLiteral("1210020000");
  s[0].nk2 = QStringLiteral("1401100000");
  s[1].nd1 = QString::fromLatin1(nk1);
  s[1].nk1 = QString::fromLatin1(nd1);
  f805::writeScheme(folder, {s.begin(), s.end()});
}

// The classifiers form a chain: the code gives KOSGU 130 and the recipient's account, that account
// gives the organisation's name, and the pair of posting accounts gives the text of the row. The
// last three assignments are the choices that noticeClick() reads.
struct Notice : Station, ::testing::Test {
  Notice() {
    classifier(file("tsp2n.dbf"), "tsp2n",
               {{{"rasd", kCode}, {"kosgu", "130"}, {"nrs_", kRecipient}, {"im", "НДФЛ"}}});
    classifier(file("bsporg1.dbf"), "bsporg1", {{{"nrs", kRecipient}, {"nomb", "002"}, {"korg", "УФК получатель"}}});
    classifier(file("tsp4.dbf"), "tsp4",
               {{{"nd", "1210020001"}, {"nk", "1205110001"}, {"im", "Поступление налога"}},
                {{"nd", "1205110001"}, {"nk", "1210020001"}, {"im", "Возврат налога"}}});
    radm = QStringLiteral("182 ");
    rrasdd = QStringLiteral("1 01 02010 01 1000 110");
    rnd = QStringLiteral("1 205 11 000 1");
  }
  // A credit side with the code (rasdd1) is a receipt and a debit side (rasdd) a return: 600.00 +
  // 400.00 - 200.00 = 800.00. The other postings each miss one condition, and their amounts
  // differ, so a wrong total shows which one got in.
  void receipts() {
    post({{"dv", QDate(2024, 3, 5)}, {"nd", "1210020001"}, {"nk", "1205110001"}, {"rasdd1", kCode}, {"sumst", money("600.00")}});
    post({{"dv", QDate(2024, 3, 6)}, {"nd", "1210020001"}, {"nk", "1205110001"}, {"rasdd1", kCode}, {"sumst", money("400.00")}});
    post({{"dv", QDate(2024, 3, 7)}, {"nd", "1205110001"}, {"nk", "1210020001"}, {"rasdd", kCode}, {"sumst", money("200.00")}});
    // The code's credit side on an account without the chosen account's six digits.
    post({{"dv", QDate(2024, 3, 7)}, {"nd", "1210020001"}, {"nk", "1401100001"}, {"rasdd1", kCode}, {"sumst", money("500.00")}});
    // Another code; a posting outside the period.
    post({{"dv", QDate(2024, 3, 7)}, {"nd", "1210020001"}, {"nk", "1205110001"}, {"rasdd1", "18210102010011000111"},
          {"sumst", money("7.00")}});
    post({{"dv", QDate(2024, 4, 1)}, {"nd", "1210020001"}, {"nk", "1205110001"}, {"rasdd1", kCode}, {"sumst", money("9.00")}});
    // Closed here so that the click under test reads finished tables.
    db.close();
  }
};

TEST(Scheme, FirstClickListsTheNewSchemeAndEveryEndWritesItBack) {
  Station s;
  s.db.close();
  bool seen = false;
  // The handler is set up before the click that opens the list. seen proves that it ran; otherwise
  // its checks could be skipped without notice.
  inBrowse(QStringLiteral("ved_805"), [&](shell::Browse& b) {
    EXPECT_EQ(b.window()->title(), "Корреспонденции для расчета и печати извещения по ф.0504805");
    EXPECT_EQ(headers(b), QStringList({"Тип проводки", "Наименование", "Дебет отправителя", "Кредит отправителя",
                                       "Дебет получателя", "Кредит получателя"}));
    ui::BrowseModel& m = b.model();
    ASSERT_EQ(m.rowCount(), 2);
    EXPECT_EQ(m.displayText(0, 1).trimmed(), "Поступление денежных средств");
    EXPECT_EQ(m.displayText(1, 1).trimmed(), "Возврат денеженых средств");
    EXPECT_EQ(b.toolBar(), nullptr);  // no delete button; Ctrl+Y appends nothing
    EXPECT_FALSE(b.window()->spec().allowAppend);
    EXPECT_EQ(m.edit(0, m.columnOfField("nd1"), QStringLiteral("1304040000")), QString());
  }, &seen);
  schemeClick();
  ASSERT_TRUE(seen);
  // The file is read by a separate DBF reader, so the column types, the widths and the cp1251 text
  // are checked without the program's own table code.
  const auto r = test::runPython(QStringLiteral(
      "import sys, dbfread\n"
      "t = dbfread.DBF(sys.argv[1], encoding='cp1251')\n"
      "print(' '.join('%s:%s%d' % (f.name.lower(), f.type, f.length) for f in t.fields))\n"
      "for x in t: print('|'.join(x[k].strip() for k in ('TIP', 'NAME1', 'ND1')))\n"),
      {f805::schemePath(s.db.dir.path())});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(r.out, "tip:C1 name1:C30 nd1:C10 nk1:C10 nd2:C10 nk2:C10\n"
                   "1|Поступление денежных средств|1304040000\n"
                   "2|Возврат денеженых средств|\n");
  // The next click shows the stored rows; Ctrl+W writes them back as well.
  seen = false;
  inBrowse(QStringLiteral("ved_805"), [&](shell::Browse& b) {
    EXPECT_EQ(b.model().displayText(0, 2).trimmed(), "1304040000");
    // Column 3 is nk1, as the check of the stored scheme below confirms.
    b.model().edit(1, 3, QStringLiteral("1205511800"));
  }, &seen, ui::key::CtrlW);
  schemeClick();
  ASSERT_TRUE(seen);
  const std::optional<f805::Scheme> kept = f805::readScheme(s.db.dir.path());
  ASSERT_TRUE(kept);
  EXPECT_EQ((*kept)[0].nd1, "1304040000");
  EXPECT_EQ((*kept)[1].nk1, "1205511800");
}

TEST(Scheme, AFileWithoutTwoRowsIsNoSchemeAndTheListCompletesIt) {
  Station s;
  s.db.close();
  f805::SchemeRow one = f805::defaultScheme()[0];
  one.nd1 = QStringLiteral("1304040000");
  // writeScheme takes any number of rows, but readScheme accepts the file only with both. The list
  // still opens: it keeps the stored row with its account and fills in the missing one from the
  // default.
  f805::writeScheme(s.db.dir.path(), {one});
  EXPECT_FALSE(f805::readScheme(s.db.dir.path()));
  const f805::Scheme edit = f805::schemeToEdit(s.db.dir.path());
  EXPECT_EQ(edit[0].nd1, "1304040000");
  EXPECT_EQ(edit[1].name1, "Возврат денеженых средств");
}

// Another workstation reading the scheme: the rewrite is refused and the file stays as it was.
TEST(Scheme, HeldByAnotherWorkstationStaysAsItWas) {
  Station s;
  s.db.close();
  // The stored scheme has accounts that the default one lacks, so a rewrite that got through would
  // change the bytes.
  scheme(s.db.dir.path());
  const QString path = f805::schemePath(s.db.dir.path());
  const QByteArray before = ledger::bytes(path);
  {
    // The table is static so that it stays open after the lambda returns; a local one would
    // release the file before the rewrite is tried. Even a shared open is enough to refuse it.
    test::HeldElsewhere other([&] { static auto t = DbfTable::open(path, OpenMode::Shared); });
    const f805::Scheme fresh = f805::defaultScheme();
    EXPECT_THROW(f805::writeScheme(s.db.dir.path(), {fresh.begin(), fresh.end()}), FileInUse);
  }
  EXPECT_EQ(ledger::bytes(path), before);
}

// Every check stops before anything is written, in its order.
TEST_F(Notice, ChecksStopInOrderWithoutWriting) {
  receipts();
  const QByteArray td = ledger::bytes(file("td01.dbf"));
  struct Case {
    const char* name;
    std::function<void()> set;
    std::vector<Answer> answers;
    QStringList texts, titles;
  };
  // The cases build on each other and must run in this order. The scheme is written in the third
  // and still there in the fourth, and the code emptied in the third is set again in the fourth.
  // Each one gets past the checks before it and stops at the next.
  const std::vector<Case> cases = {
      {"no administrator, No", [&] { radm = QStringLiteral("    "); }, {Answer::No},
       {"Не установлен код администратора."}, {"Продолжить расчет?"}},
      {"no administrator, Yes, no scheme", [&] { radm = QString(); }, {Answer::Yes},
       {"Не установлен код администратора.",
        "Заполните корреспонденции для расчета и печати извещения в \"Схеме\" извещения"},
       {"Продолжить расчет?", "Внимание"}},
      {"no code", [&] { scheme(db.dir.path()); radm = QStringLiteral("182"); rrasdd = QString(); }, {},
       {"Не выбран код доходов"}, {"Возврат"}},
      {"no KOSGU", [&] { radm = QStringLiteral("100"); rrasdd = QStringLiteral("1 01 02010 01 1000 110"); }, {},
       {"В классификаторе кодов доходов по коду доходов 10010102010011000110 не установлен КОСГУ для кода счета"},
       {"Внимание! Возврат"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.set();
    // Drops the questions of the case before, since the lists below are compared in full.
    db.ui.clear();
    for (Answer a : c.answers) db.ui.answer(a);
    EXPECT_FALSE(noticeClick());
    QStringList texts, titles;
    for (const auto& q : db.ui.questions()) {
      texts << q.text;
      titles << q.title;
    }
    EXPECT_EQ(texts, c.texts);
    EXPECT_EQ(titles, c.titles);
    if (!db.ui.questions().empty()) {
      const ui::Shown first = db.ui.questions().front();
      if (first.title == u"Продолжить расчет?") {
        EXPECT_EQ(first.preselected, Answer::Yes);
      }
    }
    // A stopped notice leaves neither a work table nor a change in the postings.
    EXPECT_FALSE(QFileInfo::exists(work("q47.dbf")));
    EXPECT_EQ(ledger::bytes(file("td01.dbf")), td);
  }
  // An administrator "000" after Yes reads the code under "000".
  radm = QString();
  rrasdd = QStringLiteral("1 01 02010 01 1000 110");
  db.ui.clear();
  db.ui.answer(Answer::Yes);
  EXPECT_FALSE(noticeClick());
  EXPECT_TRUE(db.ui.texts().last().contains(QStringLiteral("00010102010011000110")));
}

TEST_F(Notice, ReceiptsLessReturnsOnTheSchemeAccounts) {
  receipts();
  scheme(db.dir.path());
  // Together with the report date this makes the period 1 to 31 March; the posting of 1 April
  // falls outside.
  ndr = QDate(2024, 3, 1);
  bool seen = false;
  inBrowse(QStringLiteral("karved"), [&](shell::Browse& b) {
    EXPECT_EQ(headers(b), QStringList({"Содержание записи", "Дебет", "Кредит", "Сумма"}));
    EXPECT_EQ(shell::basa.get(), "q47.dbf");
    EXPECT_EQ(shell::rbasa.get(), "f0504805.xlt");
    EXPECT_EQ(shell::expcodes::itt.get(), "Итого");
  }, &seen);
  const std::optional<f805::Notice> n = noticeClick();
  ASSERT_TRUE(n);
  EXPECT_TRUE(seen);
  EXPECT_EQ(n->kod999, kCode);
  EXPECT_EQ(kod999.get().size(), 20);
  EXPECT_EQ(unamwe.get(), "УФК получатель");
  EXPECT_EQ(n->zag, "Извещение по получателю УФК получатель за период с 01/03/2024 по 31/03/2024");
  const auto rows = rowsOf(work("q47.dbf"));
  ASSERT_EQ(rows.size(), 3u);
  // Ordered by the notice accounts: the returns' debit 120551180 before the receipts' 130404130.
  EXPECT_EQ(rows[0].at("nd"), "120551180");
  EXPECT_EQ(rows[0].at("nk"), "130404130");
  // The return is stored as a positive amount with znak -1; the sign takes effect in the total,
  // 1000.00 - 200.00 = 800.00.
  EXPECT_EQ(rows[0].at("dsum"), "200.00");
  EXPECT_EQ(rows[0].at("znak"), "-1");
  EXPECT_EQ(rows[0].at("korg"), "Возврат налога");
  EXPECT_EQ(rows[1].at("nd"), "130404130");
  EXPECT_EQ(rows[1].at("nk"), "120551180");
  EXPECT_EQ(rows[1].at("nd1"), "121002130");  // 21002 takes the KOSGU too
  EXPECT_EQ(rows[1].at("nk1"), "140110000");
  EXPECT_EQ(rows[1].at("dsum"), "1000.00");
  EXPECT_EQ(rows[1].at("kod"), "1000");
  EXPECT_EQ(rows[2].at("korg"), "Итого");
  EXPECT_EQ(rows[2].at("nd"), "");
  EXPECT_EQ(rows[2].at("dsum"), "800.00");

  // Thousands with one decimal; one day names it.
  shell::rub = 1000;
  sp2 = 1;
  // The period shrinks to its last day, which has no postings. The notice is still made, with the
  // total as its single row and one date in the title.
  ndr = kdr.get();
  inBrowse(QStringLiteral("karved"), [](shell::Browse&) {}, &seen);
  const std::optional<f805::Notice> k = noticeClick();
  ASSERT_TRUE(k);
  EXPECT_EQ(k->zag, "Извещение по получателю УФК получатель за 31/03/2024");
  ASSERT_EQ(k->rows.size(), 1u);  // nothing on that day but the total
  ndr = QDate(2024, 3, 1);
  inBrowse(QStringLiteral("karved"), [](shell::Browse&) {}, &seen);
  const std::optional<f805::Notice> t = noticeClick();
  ASSERT_TRUE(t);
  ASSERT_EQ(t->rows.size(), 3u);
  // 200.00 divided by 1000 with one decimal. The period is back to the whole month, so the three
  // rows return.
  EXPECT_EQ(t->rows[0].dsum.toString(), "0.2");
  EXPECT_EQ(t->rows[1].dsum.toString(), "1.0");
  EXPECT_EQ(t->rows[2].dsum.toString(), "0.8");
}

// For 130404 and 121002 the result is six digits and the KOSGU, trimmed of blanks; for another
// account it is simply the first nine digits.
TEST(NoticeAccount, KosguAfterSixCharactersOnlyForTheTransferAccounts) {
  EXPECT_EQ(f805::noticeAccount(QStringLiteral("1304040000"), QStringLiteral("130")), "130404130");
  EXPECT_EQ(f805::noticeAccount(QStringLiteral("1210020000"), QStringLiteral(" 130 ")), "121002130");
  EXPECT_EQ(f805::noticeAccount(QStringLiteral("1205511800"), QStringLiteral("130")), "120551180");
}

// Over generated postings: the total is the code's qualifying credit sides less its debit
// sides, each posting's sumst × edizm / rub rounded first, counted in integer kopecks.
TEST_F(Notice, TotalTiesOutOverGeneratedPostings) {
  QRandomGenerator rng(805);
  // Kept as an integer, so the expected total does not depend on the Decimal arithmetic being
  // tested.
  int64_t expected = 0;  // in hundredths of thousands
  for (int i = 0; i < 400; ++i) {
    const int64_t kop = 1 + rng.bounded(10000000);
    const int edizm = int(rng.bounded(3));  // 0 counts as 1
    const bool credit = rng.bounded(2) == 0;
    const bool onAccount = rng.bounded(4) != 0;
    const bool inPeriod = rng.bounded(5) != 0;
    const QString acc = onAccount ? QStringLiteral("1205110001") : QStringLiteral("1401100001");
    // Days stop at 28, which exists in each of the three months. Postings outside the period all
    // fall on 2 April.
    const QDate dv = inPeriod ? QDate(2024, 1 + int(rng.bounded(3)), 1 + int(rng.bounded(28))) : QDate(2024, 4, 2);
    // The code goes to the side that holds the chosen account: rasdd1 for a credit, rasdd for a
    // debit.
    post({{"dv", dv}, {"nd", credit ? QStringLiteral("1210020001") : acc}, {"nk", credit ? acc : QStringLiteral("1210020001")},
          {credit ? "rasdd1" : "rasdd", kCode}, {"sumst", Decimal::fromInt(kop, 2)}, {"edizm", edizm}});
    if (!onAccount || !inPeriod) continue;
    const int64_t scaled = kop * std::max(edizm, 1);  // kopecks
    // One hundredth of a thousand is 1000 kopecks. 1500 kopecks give (1500 + 500) / 1000 = 2, and
    // 1499 give 1. Amounts are positive here; the sign is applied afterwards, so returns round the
    // same way as receipts.
    const int64_t rounded = (scaled + 500) / 1000;    // to hundredths of thousands, half away from zero
    expected += credit ? rounded : -rounded;
  }
  db.close();
  scheme(db.dir.path());
  shell::rub = 1000;
  f805::Params p;
  p.folder = db.dir.path();
  p.ndr = QDate(2024, 1, 1);
  p.kdr = QDate(2024, 3, 31);
  p.rub = Decimal::fromInt(1000);
  p.radm = QStringLiteral("182");
  p.rrasdd = rrasdd.get();
  p.rnd = rnd.get();
  // Calls the computation directly with its own parameters, without the click, its questions and
  // the list.
  const std::optional<f805::Notice> n = f805::notice(p);
  ASSERT_TRUE(n);
  EXPECT_EQ(n->rows.back().dsum, Decimal::fromInt(expected, 2));
}

// ---- Ctrl+Q and the right click ----

struct Replace : Station, ::testing::Test {
  // Twelve postings in groups of four: codes A, B and C on the credit side, then A on the debit
  // side. Only the first and third of each group have a recipient to take over.
  Replace() {
    // Code A twice (the first row's account wins), code B without account, code C whose
    // recipient has no organisation row.
    classifier(file("tsp2n.dbf"), "tsp2n",
               {{{"rasd", "18210102010011000110"}, {"dkd", "1"}, {"nrs_", "40101810000000000010"}},
                {{"rasd", "18210102010011000110"}, {"dkd", "2"}, {"nrs_", "40101810000000000020"}},
                {{"rasd", "18210102020011000110"}},
                {{"rasd", "18210102030011000110"}, {"nrs_", "40101810000000000030"}}});
    // The same account stands under two bank numbers, 007 first and 003 second; the test below
    // expects 003.
    classifier(file("bsporg1.dbf"), "bsporg1",
               {{{"nrs", "40101810000000000010"}, {"nomb", "007"}}, {{"nrs", "40101810000000000010"}, {"nomb", "003"}}});
    for (int i = 0; i < 3; ++i) {
      post({{"rasdd1", "18210102010011000110"}, {"sumst", money("1.00")}});
      post({{"rasdd1", "18210102020011000110"}, {"sumst", money("2.00")}});
      post({{"rasdd1", "18210102030011000110"}, {"sumst", money("3.00")}});
      post({{"rasdd", "18210102010011000110"}, {"sumst", money("4.00")}});
    }
    db.close();
    shell::grparol = shell::roles::admin();
    shell::roles::setRegistered(shell::roles::admin());
  }
  // The registered role outlives the fixture, so it is cleared for the tests that follow.
  ~Replace() { shell::roles::setRegistered(QString()); }
  QByteArray td() const { return ledger::bytes(file("td01.dbf")); }
  // Account and bank of each posting.
  QStringList accounts() const {
    // Account and bank number joined in file order, so one comparison shows which postings changed
    // and which kept their own values.
    QStringList out;
    for (const auto& r : rowsOf(file("td01.dbf"))) out << r.at("nrs") + QLatin1Char('/') + r.at("nomb");
    return out;
  }
};

TEST_F(Replace, CtrlQThenRightClickWritesTheRecipientsForTheAdministratorOnly) {
  const QByteArray before = td();
  // Without Ctrl+Q, or in another role: nothing.
  ui::setLastKey(ui::key::Esc);
  EXPECT_FALSE(noticeRightClick());
  // The key alone is not enough: with Ctrl+Q pressed (code 17) both other roles are still refused,
  // without a message or a changed byte.
  for (const QString& role : {shell::roles::observer(), shell::roles::base()}) {
    shell::grparol = role;
    ui::setLastKey(17);
    EXPECT_FALSE(noticeRightClick());
  }
  EXPECT_EQ(td(), before);
  EXPECT_TRUE(db.ui.shown().empty());

  shell::grparol = shell::roles::admin();
  ui::setLastKey(17);
  EXPECT_TRUE(noticeRightClick());
  EXPECT_EQ(db.ui.shown().back().text, "Выполнена замена лицевых счетов по          3 организациям");
  const QStringList own = QStringList() << "40204810000000000001/001";
  // One line per group. A gets the account and bank of its recipient, B keeps its own, and C gets
  // the account but keeps bank 001, as its recipient has no organisation row. A on the debit side
  // stays as it was.
  QStringList want;
  for (int i = 0; i < 3; ++i)
    want << "40101810000000000010/003" << own << "40101810000000000030/001" << own;
  EXPECT_EQ(accounts(), want);
  // The gesture is spent: the next right click does nothing.
  EXPECT_FALSE(noticeRightClick());
}

TEST_F(Replace, AFailedWriteLeavesThePostingsAsTheyWere) {
  const QByteArray before = td();
  // The first write fails before anything is stored, the fourth when earlier writes have already
  // gone through, so the second case needs a real rollback.
  for (int n : {1, 4}) {
    SCOPED_TRACE(n);
    fileops::failAt(fileops::Op::Write, n);
    EXPECT_THROW(f805::replaceRecipients(db.dir.path()), Error);
    // The fault is lifted before the file is compared and before the next round sets a new one.
    fileops::clearFaults();
    EXPECT_EQ(td(), before);
  }
  EXPECT_EQ(td(), before);
}

// A workstation killed in the middle: the next open rolls it back, all postings or none.
TEST_F(Replace, KilledWorkstationLeavesAllOrNothing) {
  {
    auto t = DbfTable::open(file("td01.dbf"), OpenMode::Shared);
    DbfRecord r = t->read(1);
    // Copies of the first posting, which has code A on the credit side. They make the replacement
    // long enough to be interrupted and bring the postings with that code to 3003.
    for (int i = 0; i < 3000; ++i) t->append(r);
  }
  const QByteArray before = td();
  int killed = 0, recovered = 0;
  for (int round = 0; round < 3; ++round) {
    const pid_t pid = fork();
    if (pid == 0) {
      f805::replaceRecipients(db.dir.path());
      // Leaves the child at once, without running the parent's test cleanup a second time in the
      // copied process.
      _exit(0);
    }
    if (test::killInsideTransaction(pid, db.dir.path(), round)) ++killed;
    // Recovery comes before the comparison, because a killed child may leave the file half
    // written.
    recovered += Transactions::recoverFolder(db.dir.path());
    // Rolled back completely: the next round tries again from the same bytes. Any difference means
    // that the replacement went through, and then all 3003 postings must have the new account; one
    // fewer would be a partial write.
    if (td() == before) continue;
    const QStringList now = accounts();
    EXPECT_EQ(now.count(QStringLiteral("40101810000000000010/003")), 3003);
    break;
  }
  // The child may finish before it is killed. Only when a kill struck inside the transaction must
  // there have been something to recover.
  if (killed) {
    EXPECT_GT(recovered, 0);
  }
}

}  // namespace
}  // namespace orve::books
