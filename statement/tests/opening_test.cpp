// Opening a statement: the copy into the working copy, the row of a new statement and the row
// counter, the old working copy, the journal claim (with two processes, and with a killed
// lock holder), the validity marks and the enabling rule of the open options.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/paths.h"
#include "platform/engine/cursor.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/interaction.h"
#include "shell/areas.h"
#include "shell/state.h"
#include "statement/editor.h"
#include "statement/opening.h"
#include "statement/posting.h"
#include "statement/tests/fixture.h"
#include "tools/demo/demo.h"

namespace orve::statement {
namespace {

QDate d(int y, int m, int dd) { return QDate(y, m, dd); }
QString station() { return fixtureStation(); }

// The tests share one pattern: seed td01 or the journal through the helpers below, set shell::rdv
// to the statement date, then call obrvyp() and look at opinf.dbf, the journal and the dialogue
// recorded in talk.
class Opening : public StartedSession {
 protected:
  QString opinf() const { return l.root + QStringLiteral("/ST/opinf.dbf"); }
  QString td01() const { return l.databaseFolder + QStringLiteral("/td01.dbf"); }
  // A day of the month without postings of the account.
  QDate freeDay() {
    // A day counts as taken when a row of td01 carries its date, whatever the account, bank or
    // deletion mark of that row. This is stricter than a test needs, so rows seeded later on the
    // returned day are the ones the opening finds there.
    auto t = DbfTable::open(td01());
    for (int day = 1; day <= 31; ++day) {
      bool used = false;
      // The scan stops at the first match because the callback then returns false, which leaves
      // `used` true. Without a match, `used` holds the comparison of the last row, which is false,
      // or its initial false in an empty table.
      t->scan([&](const DbfRecord& r) {
        used = r.get(QStringLiteral("dv")).date() == d(2016, 3, day);
        return !used;
      });
      if (!used) return d(2016, 3, day);
    }
    // With every day of March 2016 taken the result is a null date, which is why the first test
    // asserts isValid() before it opens anything.
    return {};
  }
  // Appends one row to td01 for the account of the fixture. The defaults describe a live row
  // without a record number or revenue code, so a test names just the property it wants to vary.
  void posting(const QDate& dv, const QString& bank, double amount, int nzap = 0, bool deleted = false,
               const QString& rasdd = QString()) {
    auto t = DbfTable::open(td01());
    DbfRecord r = t->blank();
    r.set(QStringLiteral("dv"), Value(dv));
    r.set(QStringLiteral("chet"), Value(l.account));
    r.set(QStringLiteral("nbank"), Value(bank));
    // The amount passes through text with two decimals, so -30.5 becomes "-30.50" and is stored as
    // an exact decimal instead of a binary fraction.
    r.set(QStringLiteral("sumst"), Value(*Decimal::parse(QString::number(amount, 'f', 2))));
    r.set(QStringLiteral("edizm"), Value(1));
    r.set(QStringLiteral("n_zap"), Value(nzap));
    // rk and rasdr are fixed because the opening builds the combined code from them: 901 and 0104
    // come back as the prefix 9010104 of rasd.
    r.set(QStringLiteral("rk"), Value("901"));
    r.set(QStringLiteral("rasdr"), Value("0104"));
    r.set(QStringLiteral("rasdd"), Value(rasdd));
    r.setDeleted(deleted);
    t->append(r);
  }
  // Replaces the whole journal, so the first tuple becomes record 1, the second record 2, and
  // tests can name rows by number. An empty list leaves a valid journal with no rows, which is a
  // different case from a missing file.
  void journalRows(const std::vector<std::tuple<QString, QDate, QDate, QString, QString, bool>>& rows) {
    QFile::remove(journal());
    auto t = DbfTable::create(journal(), editorJournalFields());
    for (const auto& [klient, td, dv, chet, timk, deleted] : rows) {
      DbfRecord r = t->blank();
      r.set(QStringLiteral("klient"), Value(klient));
      r.set(QStringLiteral("td"), Value(td));
      r.set(QStringLiteral("dv"), Value(dv));
      r.set(QStringLiteral("chet"), Value(chet));
      // The bank is fixed and differs from the one in claim(), so a refusal against such a row
      // shows that the bank takes no part in the decision.
      r.set(QStringLiteral("nbank"), Value("999"));
      r.set(QStringLiteral("timk"), Value(timk));
      r.setDeleted(deleted);
      t->append(r);
    }
  }
  // Two claims made here differ in the station alone. The fixed `today` is what the td of the
  // seeded rows is compared with, and dv is the date of the statement, a week earlier.
  JournalClaim claim(const QString& who) {
    JournalClaim c;
    c.station = who;
    c.today = d(2016, 3, 17);
    c.dv = d(2016, 3, 10);
    c.tim = QStringLiteral("10:00:00");
    c.chet = l.account;
    c.nbank = l.bank;
    c.nord = QStringLiteral("05");
    return c;
  }
};

TEST_F(Opening, AStatementWithoutPostingsOpensWithOneRowAndIsClaimed) {
  // On a free day the copy out of td01 brings no rows, so the single row found further down must
  // have been added by the opening itself.
  shell::rdv = freeDay();
  ASSERT_TRUE(shell::rdv.get().isValid());
  const OpenResult r = obrvyp();
  ASSERT_EQ(r.result, Opened::Opened) << talk.texts().join('|').toStdString();
  EXPECT_EQ(shell::rfbd.get(), QStringLiteral("opinf"));
  EXPECT_EQ(shell::rfbds.get(), QStringLiteral("td01"));
  EXPECT_EQ(nzap.get(), 0);
  EXPECT_EQ(zappl.get(), 0);
  EXPECT_EQ(keptSums(), ControlSums{});
  // 23 is the size of the column set of the 9-character chart. The next test sets ch26 to 1 and
  // gets 19.
  EXPECT_EQ(gr_kc.get(), 23);
  EXPECT_EQ(rdvis.get(), shell::rdv.get());
  EXPECT_EQ(rchetis.get(), l.account);
  {
    auto o = DbfTable::open(opinf());
    // The added row already carries the account, bank, date, order number and unit of the
    // statement, so it belongs to the statement before the user has typed anything.
    ASSERT_EQ(o->recordCount(), 1u);
    const DbfRecord row = o->read(1);
    EXPECT_EQ(row.get(QStringLiteral("chet")).text().trimmed(), l.account.trimmed());
    EXPECT_EQ(row.get(QStringLiteral("nbank")).text(), l.bank);
    EXPECT_EQ(row.get(QStringLiteral("dv")).date(), shell::rdv.get());
    EXPECT_EQ(row.get(QStringLiteral("nord")).text(), QStringLiteral("05"));
    EXPECT_EQ(row.get(QStringLiteral("edizm")).number().toInt64(), 1);
  }
  shell::WorkAreas::session().close(QStringLiteral("opinf"));
  auto j = DbfTable::open(journal());
  // The row is copied out of the scan. Deleted rows are passed to the callback too, hence the
  // explicit check, and the station name is trimmed because character fields are padded to their
  // width.
  std::optional<DbfRecord> mine;
  j->scan([&](const DbfRecord& x) {
    if (!x.deleted() && x.get(QStringLiteral("klient")).text().trimmed() == station()) mine = x;
    return true;
  });
  ASSERT_TRUE(mine.has_value());
  // td is the working day of the session, 17 March 2016, while dv below is the date of the
  // statement. The claim rules compare td with today, so mixing up the two would change who gets
  // refused.
  EXPECT_EQ(mine->get(QStringLiteral("td")).date(), d(2016, 3, 17));
  EXPECT_FALSE(mine->get(QStringLiteral("tim")).text().trimmed().isEmpty());
  EXPECT_EQ(mine->get(QStringLiteral("dv")).date(), shell::rdv.get());
  EXPECT_EQ(mine->get(QStringLiteral("chet")).text().trimmed(), l.account.trimmed());
  EXPECT_EQ(mine->get(QStringLiteral("nbank")).text(), l.bank);
  EXPECT_TRUE(mine->get(QStringLiteral("ks")).number().isZero());
  EXPECT_TRUE(mine->get(QStringLiteral("kc")).number().isZero());
  // An empty timk marks the claim as open. A row with a closing time no longer keeps other
  // stations out, as the case "another station closed" in JournalClaimRules shows.
  EXPECT_TRUE(mine->get(QStringLiteral("timk")).text().trimmed().isEmpty());
  EXPECT_EQ(mine->get(QStringLiteral("nord")).text(), QStringLiteral("05"));
}

TEST_F(Opening, OnlyLiveRowsOfTheDateAccountAndBankAreCopied) {
  const QDate day = freeDay();
  // This row has n_zap 0 and a revenue code ending in 120, which is where the value of st checked
  // below comes from.
  posting(day, l.bank, 100.0, 0, false, QStringLiteral("00010102000010000120"));
  posting(day, l.bank, -30.5, 7);
  // The three rows that must stay out carry the numbers 9, 12 and 20, all above the 7 of the
  // copied row. If one of them slipped into the copy, nzap would show it at once.
  posting(day, l.bank, 55.0, 9, true);                    // marked deleted
  posting(day, QStringLiteral("999"), 12.0, 12);          // another bank
  // The neighbouring day is the previous one, except on the 1st, where the 2nd is used so that the
  // date stays inside March.
  posting(day.addDays(day.day() > 1 ? -1 : 1), l.bank, 1.0, 20);  // another date
  shell::rdv = day;
  ch26 = 1;  // the 26-character chart takes the KOSGU from the revenue code
  ASSERT_EQ(obrvyp().result, Opened::Opened);
  EXPECT_EQ(nzap.get(), 7);  // the highest n_zap beats the two rows
  EXPECT_EQ(gr_kc.get(), 19);
  shell::WorkAreas::session().close(QStringLiteral("opinf"));
  auto o = DbfTable::open(opinf());
  ASSERT_EQ(o->recordCount(), 2u);
  // The last three characters of 00010102000010000120 are 120. The posting itself leaves st blank,
  // so this value was filled in by the opening.
  EXPECT_EQ(o->read(1).get(QStringLiteral("st")).text(), QStringLiteral("120"));
  EXPECT_EQ(o->read(1).get(QStringLiteral("rasd")).text().left(7), QStringLiteral("9010104"));
  EXPECT_EQ(o->read(2).get(QStringLiteral("sumst")).number().toString(), QStringLiteral("-30.50"));
  // ks5 matches the two copied rows. ks4 adds the amounts without their sign: 100.00 + 30.50 =
  // 130.50, where a signed sum would give 69.50.
  EXPECT_EQ(keptSums().ks5, 2);
  EXPECT_EQ(keptSums().ks4.toString(), QStringLiteral("130.50"));
}

TEST_F(Opening, JournalClaimRules) {
  // t equals the `today` of claim() and y is the day before. dv and the account match the claim in
  // all cases, so the outcome depends on the station, the day, the closing time and the deletion
  // mark.
  const QDate t = d(2016, 3, 17), y = d(2016, 3, 16), dv = d(2016, 3, 10);
  const QString acc = l.account;
  struct Case {
    const char* what;
    std::vector<std::tuple<QString, QDate, QDate, QString, QString, bool>> rows;
    Claim expected;
    uint32_t recno;  // the row claimed
  };
  // An open, live row of another station blocks the statement on the same day. Dated yesterday,
  // closed or deleted, it does not, and the claim lands in record 2. In the last two cases record
  // 2 exists beforehand, either as a deleted row of the station or as one with an empty klient,
  // and is taken over.
  const Case cases[] = {
      {"another station today, another bank", {{"HOST#petrov", t, dv, acc, "", false}}, Claim::Refused, 0},
      {"another station yesterday", {{"HOST#petrov", y, dv, acc, "", false}}, Claim::Claimed, 2},
      {"another station closed", {{"HOST#petrov", t, dv, acc, "11:00", false}}, Claim::Claimed, 2},
      {"another station deleted", {{"HOST#petrov", t, dv, acc, "", true}}, Claim::Claimed, 2},
      {"own row recalled", {{"HOST#petrov", y, dv, acc, "", false}, {"HOST#ivanov", t, dv, acc, "", true}}, Claim::Claimed, 2},
      {"a row emptied by a close", {{"HOST#petrov", y, dv, acc, "", false}, {"", y, dv, acc, "", false}}, Claim::Claimed, 2},
  };
  for (const Case& c : cases) {
    journalRows(c.rows);
    uint32_t at = 0;
    EXPECT_EQ(claimJournal(journal(), claim(station()), &at), c.expected) << c.what;
    if (c.expected != Claim::Claimed) continue;
    auto j = DbfTable::open(journal());
    // The foreign row 1 is left alone even when it is deleted, so the claim gets record 2:
    // appended in the cases seeded with one row, reused in those seeded with two.
    EXPECT_EQ(at, c.recno) << c.what;
    EXPECT_EQ(j->recordCount(), 2u) << c.what;  // reused rows before the journal grows
    const DbfRecord r = j->read(at);
    EXPECT_FALSE(r.deleted()) << c.what;
    EXPECT_EQ(r.get(QStringLiteral("klient")).text().trimmed(), station()) << c.what;
    // The seeded bank was 999, so finding l.bank in a reused row proves that its old contents were
    // overwritten and not just its station.
    EXPECT_EQ(r.get(QStringLiteral("nbank")).text(), l.bank) << c.what;
  }
  QFile::remove(journal());
  // A missing journal is reported as Unavailable, apart from Refused, because nobody else holds
  // the statement. The row number argument can be left out when the caller does not need it.
  EXPECT_EQ(claimJournal(journal(), claim(station())), Claim::Unavailable);
}

TEST_F(Opening, ARefusedClaimErasesTheCopyAndStaysInTheChoiceState) {
  const QDate day = freeDay();
  posting(day, l.bank, 10.0);
  // The row is dated with the session's working day, has no closing time and names another
  // station, which is the one combination in JournalClaimRules that refuses.
  journalRows({{"HOST#petrov", d(2016, 3, 17), day, l.account, "", false}});
  shell::rdv = day;
  EXPECT_EQ(obrvyp().result, Opened::Refused);
  EXPECT_TRUE(talk.shown().back().kind == ui::Shown::Wait);
  EXPECT_EQ(talk.shown().back().text, QStringLiteral("Выписка вводится c другой локальной станции. Выберите режим просмотра."));
  // The copy is made before the outcome is reported, so a refusal has to undo it: the file is
  // gone, rfbd points back to td01 and the work area is closed. A leftover file would be offered
  // as an old working copy at the next opening.
  EXPECT_FALSE(QFileInfo::exists(opinf()));
  EXPECT_EQ(shell::rfbd.get(), QStringLiteral("td01"));
  EXPECT_FALSE(shell::WorkAreas::session().isOpen(QStringLiteral("opinf")));
  // Without a journal nothing opens unclaimed.
  QFile::remove(journal());
  EXPECT_EQ(obrvyp().result, Opened::Unavailable);
  EXPECT_EQ(talk.texts().back(), QStringLiteral("Журнал выписок protbuch.dbf недоступен."));
  EXPECT_FALSE(QFileInfo::exists(opinf()));
}

// Two workstations opening one statement at the same moment: exactly one gets it.
TEST_F(Opening, TwoProcessesClaimingOneStatementAtOnce) {
  // How the two processes interleave varies from run to run, so the race is repeated, each time on
  // an emptied journal where both have to add a row.
  for (int round = 0; round < 3; ++round) {
    journalRows({});
    int go[2];
    // The pipe is the starting signal. Both children block in read() until the parent has forked
    // the second one, which brings their claims as close together as possible.
    ASSERT_EQ(pipe(go), 0);
    pid_t kids[2];
    for (int k = 0; k < 2; ++k) {
      kids[k] = fork();
      if (kids[k] == 0) {
        ::close(go[1]);
        char c;
        // A child that gets end of file instead of its byte leaves with 9, a status the parent
        // treats as a broken test and not as a lost race. _exit skips the exit handlers and
        // buffers inherited from the test process.
        if (read(go[0], &c, 1) != 1) _exit(9);
        const Claim r = claimJournal(journal(), claim(k == 0 ? QStringLiteral("A#a") : QStringLiteral("B#b")));
        // The claim's outcome travels in the exit status: 0 for claimed, 1 for refused, 2 for
        // anything else, such as Unavailable.
        _exit(r == Claim::Claimed ? 0 : r == Claim::Refused ? 1 : 2);
      }
    }
    ::close(go[0]);
    // Two bytes, one for each child, since a read takes a single byte. With one byte the second
    // child would have nothing to start on.
    ASSERT_EQ(write(go[1], "xx", 2), 2);
    ::close(go[1]);
    int claimed = 0;
    for (pid_t p : kids) {
      int st = 0;
      waitpid(p, &st, 0);
      ASSERT_TRUE(WIFEXITED(st));
      if (WEXITSTATUS(st) == 0) ++claimed;
      else EXPECT_NE(WEXITSTATUS(st), 9);
    }
    // The loser may end with 1 or 2, as both mean that it did not get the statement. What must
    // hold is that the number of winners is exactly one.
    EXPECT_EQ(claimed, 1) << "round " << round;
    // The journal is counted separately from the exit statuses, so a loser that left an open row
    // of its own behind would be noticed too.
    int open = 0;
    auto j = DbfTable::open(journal());
    j->scan([&](const DbfRecord& r) {
      if (!r.deleted() && r.get(QStringLiteral("timk")).text().trimmed().isEmpty()) ++open;
      return true;
    });
    EXPECT_EQ(open, 1) << "round " << round;
  }
}

// A workstation holding the journal's lock keeps the claim out; once it is killed the claim
// goes through and the journal holds one row.
TEST_F(Opening, AKilledLockHolderLeavesTheJournalClaimable) {
  journalRows({});
  const QString path = journal();
  {
    // The cursor is static so that it outlives the lambda. A local one would be destroyed on
    // return and would give up the lock before the claim below is tried.
    orve::test::HeldElsewhere other([path] {
      static auto c = engine::Cursor::open(path);
      c->flock();
    });
    // While the lock is held the claim reports Unavailable, not Refused: the journal could not be
    // taken, so nothing is known about rival claims.
    EXPECT_EQ(claimJournal(journal(), claim(station())), Claim::Unavailable);
  }
  EXPECT_EQ(claimJournal(journal(), claim(station())), Claim::Claimed);
  auto j = DbfTable::open(journal());
  // One record means that the failed attempt left nothing behind and the successful one added its
  // row once.
  EXPECT_EQ(j->recordCount(), 1u);
}

TEST_F(Opening, AnOldWorkingCopyIsOfferedAgain) {
  const QDate day = freeDay();
  posting(day, l.bank, 10.0);
  shell::rdv = day;
  ASSERT_EQ(obrvyp().result, Opened::Opened);
  // Closing the area and setting rfbd back by hand, without going through the form's close, leaves
  // opinf.dbf on disk as a stopped station would.
  shell::WorkAreas::session().close(QStringLiteral("opinf"));
  shell::rfbd = QStringLiteral("td01");
  // The station stopped; the next opening of another date is offered the copy.
  shell::rdv = day.addDays(day.day() > 1 ? -1 : 1);
  // The account is emptied and the date moved to another day, so the checks after the answer Yes
  // can pass only if both were restored from the old copy.
  shell::rchet = QString();
  talk.answer(ui::Answer::Yes);
  OpenResult r = obrvyp();
  ASSERT_EQ(r.result, Opened::Opened);
  EXPECT_TRUE(r.accepted);
  ASSERT_FALSE(talk.questions().empty());
  EXPECT_EQ(talk.questions().back().title, QStringLiteral("Внимание!"));
  EXPECT_EQ(talk.questions().back().text, QStringLiteral("Во временном файле сохранилась информация по бюджетному счёту ") +
                                              l.account.trimmed() + QLatin1Char(' ') + l.bank + QStringLiteral(" за ") +
                                              day.toString(QStringLiteral("dd.MM.yyyy")) +
                                              QStringLiteral(" дату. Выбрать её для просмотра и корректировки?"));
  EXPECT_EQ(shell::rdv.get(), day);
  EXPECT_EQ(shell::rchet.get().trimmed(), l.account.trimmed());
  shell::WorkAreas::session().close(QStringLiteral("opinf"));
  shell::rfbd = QStringLiteral("td01");

  // A copy of an account this database does not know: Yes keeps it and opens nothing.
  {
    // Only the account in the copy is changed, to one the database does not have. The question
    // then has another wording, and Yes means stopping to choose the right database, so the file
    // has to survive.
    auto o = DbfTable::open(opinf());
    DbfRecord x = o->read(1);
    x.set(QStringLiteral("chet"), Value("40101810000000000999"));
    o->write(x);
  }
  talk.clear();
  talk.answer(ui::Answer::Yes);
  EXPECT_EQ(obrvyp().result, Opened::Kept);
  EXPECT_TRUE(talk.questions().back().text.contains(QStringLiteral(", не принадлежащему базе данных за ")));
  EXPECT_TRUE(talk.questions().back().text.endsWith(QStringLiteral(" дату. Прервать работу для выбора базы данных и записи информации ?")));
  EXPECT_TRUE(QFileInfo::exists(opinf()));
  EXPECT_EQ(oldCopyQuestion({OldCopy::Offer, day, "1", "2", "01"}, false, false).contains(QStringLiteral("пренадлежащему")), true);

  // Only zero amounts: replaced without a question.
  {
    // The deletion marks and other fields stay as they are. Zero amounts alone are enough for
    // examineOldCopy to find nothing worth keeping.
    auto o = DbfTable::open(opinf());
    for (uint32_t i = 1; i <= o->recordCount(); ++i) {
      DbfRecord x = o->read(i);
      x.set(QStringLiteral("sumst"), Value(0));
      o->write(x);
    }
  }
  EXPECT_EQ(examineOldCopy(opinf(), true, 2016).kind, OldCopy::None);
  // Live rows of another year only (9-character chart): set aside, never lost.
  {
    // One row gets an amount again, now dated 30 December 2015. For the year 2016 the second
    // argument decides: true gives OutOfYear, false still gives Offer.
    auto o = DbfTable::open(opinf());
    DbfRecord x = o->read(1);
    x.set(QStringLiteral("sumst"), Value(5));
    x.set(QStringLiteral("dv"), Value(d(2015, 12, 30)));
    o->write(x);
  }
  EXPECT_EQ(examineOldCopy(opinf(), true, 2016).kind, OldCopy::OutOfYear);
  EXPECT_EQ(examineOldCopy(opinf(), false, 2016).kind, OldCopy::Offer);
  // The account and date are set again because the answers above changed the session's choice, and
  // this opening should be an ordinary one of the seeded day.
  shell::rchet = l.account;
  shell::rdv = day;
  talk.clear();
  ASSERT_EQ(obrvyp().result, Opened::Opened);
  const QStringList aside = QDir(l.root + QStringLiteral("/ST")).entryList({QStringLiteral("opinf_*.dbf")});
  // The old copy was moved to a name of the form opinf_*.dbf in the same folder, and the first
  // message shown has to contain that name so the user can find it.
  ASSERT_EQ(aside.size(), 1);
  EXPECT_TRUE(talk.shown().front().text.contains(aside.front()));
  auto kept = DbfTable::open(l.root + QStringLiteral("/ST/") + aside.front());
  EXPECT_EQ(kept->read(1).get(QStringLiteral("dv")).date(), d(2015, 12, 30));
}

TEST_F(Opening, AWorkingCopyThatCannotBeOpenedIsSetAside) {
  // The contents are not a table at all, so the opening cannot examine the rows. It still
  // succeeds, and the final check compares the bytes to prove that the file was moved unchanged.
  orve::test::writeFile(opinf(), QByteArray("not a table"));
  shell::rdv = freeDay();
  ASSERT_EQ(obrvyp().result, Opened::Opened);
  const QStringList aside = QDir(l.root + QStringLiteral("/ST")).entryList({QStringLiteral("opinf_*.dbf")});
  ASSERT_EQ(aside.size(), 1);
  EXPECT_EQ(orve::test::readFile(l.root + QStringLiteral("/ST/") + aside.front()), QByteArray("not a table"));
}

TEST_F(Opening, AHandedOverCopySkipsTheCopyAndGetsTheBlankRow) {
  const QDate day = freeDay();
  {
    // The copy is built by hand with one row of amount 7. Left closed on disk, it would be treated
    // as an old working copy and lead to the question.
    auto o = DbfTable::create(opinf(), opinfFields());
    DbfRecord r = o->blank();
    r.set(QStringLiteral("sumst"), Value(7));
    r.set(QStringLiteral("n_zap"), Value(0));
    o->append(r);
  }
  shell::WorkAreas::session().open(QStringLiteral("opinf"), opinf());
  // A copy counts as handed over when the area is open and rfbd already names opinf. rfbds keeps
  // the previous table, as a normal opening would leave it.
  shell::rfbds = shell::rfbd.get();
  shell::rfbd = QStringLiteral("opinf");
  shell::rdv = day;
  const OpenResult r = obrvyp();
  ASSERT_EQ(r.result, Opened::Opened);
  EXPECT_TRUE(r.handedOver);
  // zappl is 1 here, in line with the one row handed over, and 0 in the first test, where the
  // opening started from nothing.
  EXPECT_EQ(zappl.get(), 1);
  EXPECT_TRUE(talk.questions().empty());
  engine::Cursor* o = shell::WorkAreas::session().find(QStringLiteral("opinf"));
  ASSERT_NE(o, nullptr);
  // The handed-over row stays first and the blank one is appended behind it with the date of the
  // statement. No posting was copied from td01.
  EXPECT_EQ(o->table().recordCount(), 2u);
  EXPECT_EQ(o->table().read(2).get(QStringLiteral("dv")).date(), day);
}

TEST_F(Opening, ValidityMarks) {
  auto pbch = DbfTable::create(tmp.file(QStringLiteral("pbch.dbf")),
                               {DbfField::C("bch", 9), DbfField::C("rasdel", 1)});
  // These pairs are the whole chart for the cases below. 130211000 has an empty rasdel and serves
  // the cases of a bare entry.
  for (auto [bch, rasdel] : {std::pair{"140110510", "1"}, std::pair{"120511560", "1"}, std::pair{"130211000", ""},
                                     std::pair{"140110130", "1"}, std::pair{"140110111", "1"}}) {
    DbfRecord r = pbch->blank();
    r.set(0, Value(bch));
    r.set(1, Value(rasdel));
    pbch->append(r);
  }
  auto rows = DbfTable::create(tmp.file(QStringLiteral("rows.dbf")), opinfFields());
  struct Case {
    const char* what;
    int year;
    bool chief;
    QSet<QString> heads;
    const char *nd, *prd, *nk, *prk;
    int amount;
    const char* marks;
  };
  // In the receivables cases both accounts are in the chart, so a mark can come only from the
  // heads. Characters 7-8 of 140110130 are 13, which is in the set, hence "d". For 140110111 they
  // are 11, also in the set, but positions 8-9 being 11 exempt the row.
  const Case cases[] = {
      {"in the chart", 2016, false, {}, "140110510", "1", "140110510", "1", 5, ""},
      {"not in the chart", 2016, false, {}, "140110999", "1", "140110510", "1", 5, "d"},
      {"a 40900 account", 2016, false, {}, "140101900", "1", "140110510", "1", 5, ""},
      {"three characters", 2016, false, {}, "140", "1", "140110510", "1", 5, ""},
      {"amount 0", 2016, false, {}, "140110999", "1", "140110999", "1", 0, ""},
      {"credit side", 2016, false, {}, "140110510", "1", "140110999", "1", 5, "k"},
      {"bare entry before 2019", 2018, false, {}, "130211000", " ", "140110510", "1", 5, ""},
      {"bare entry from 2019", 2019, false, {}, "130211000", " ", "140110510", "1", 5, "d"},
      {"receivables, head in the set", 2018, true, {"13"}, "120511560", "1", "140110130", "1", 5, "d"},
      {"receivables, positions 8-9 are 11", 2018, true, {"11"}, "120511560", "1", "140110111", "1", 5, ""},
      {"receivables without heads", 2018, true, {}, "120511560", "1", "140110130", "1", 5, ""},
  };
  for (const Case& c : cases) {
    DbfRecord r = rows->blank();
    r.set(QStringLiteral("nd"), Value(c.nd));
    r.set(QStringLiteral("prd"), Value(c.prd));
    r.set(QStringLiteral("nk"), Value(c.nk));
    r.set(QStringLiteral("prk"), Value(c.prk));
    r.set(QStringLiteral("sumst"), Value(c.amount));
    r.set(QStringLiteral("krn"), Value("0402"));
    // The row is read back by its number, so rowMarks sees the values as the table stores them.
    const uint32_t n = rows->append(r);
    const MarkRules m = markRules(c.year, c.chief, c.heads, pbch.get(), nullptr);
    EXPECT_EQ(rowMarks(rows->read(n), m), QString::fromLatin1(c.marks)) << c.what;
  }
  // markRows writes into `metki`; `krn` keeps the lower budget's code.
  rows.reset();
  auto cur = engine::Cursor::open(tmp.file(QStringLiteral("rows.dbf")));
  markRows(*cur, markRules(2016, false, {}, pbch.get(), nullptr));
  // Record 2 comes from the second case, whose debit account 140110999 is not in the chart. The
  // year 2016 without a chief administrator gives it the same "d" as before.
  EXPECT_EQ(cur->table().read(2).get(QStringLiteral("metki")).text().trimmed(), QStringLiteral("d"));
  EXPECT_EQ(cur->table().read(2).get(QStringLiteral("krn")).text().trimmed(), QStringLiteral("0402"));

  // The heads of the KOSGU classifier and the 2018 update check.
  auto tsp14 = DbfTable::create(tmp.file(QStringLiteral("tsp14.dbf")),
                                {DbfField::C("st", 3), DbfField::C("imdop", 1), DbfField::C("document", 100)});
  DbfRecord k = tsp14->blank();
  // The code 131 with a plus sign yields the head 13, its first two characters. The document
  // column is still empty here.
  k.set(0, Value("131"));
  k.set(1, Value("+"));
  tsp14->append(k);
  bool outdated = false;
  // For 2018 a classifier without the expected order is reported as outdated and yields no heads.
  // For 2019 the same table is accepted as it is.
  EXPECT_TRUE(kosguHeads(*tsp14, 2018, &outdated).isEmpty());
  EXPECT_TRUE(outdated);
  EXPECT_EQ(kosguHeads(*tsp14, 2019, &outdated), (QSet<QString>{"13"}));
  EXPECT_FALSE(outdated);
  k.set(2, Value("приказ 255н"));
  tsp14->append(k);
  // One row naming the order is enough for 2018, although the first row still has none. Both rows
  // carry 131, and the set holds the head once.
  EXPECT_EQ(kosguHeads(*tsp14, 2018, &outdated), (QSet<QString>{"13"}));
  EXPECT_FALSE(outdated);
}

TEST(OpenOptions, EnablingRule) {
  struct Case {
    const char* what;
    OpenOptionsInput in;
    bool group, open, archive, transfer;
    const char* caption;
  };
  // The inputs stand in this order: page, account chosen, date chosen, kind of budget folder,
  // earlier month, statement open, and 2 for daily or 1 for monthly. A missing account or date
  // turns off opening but leaves the archive available, and the transfer caption appears even
  // where the transfer itself is disabled.
  const Case cases[] = {
      {"page 5", {5, true, true, "2", false, false, 2}, false, false, false, false, ""},
      {"page 6", {6, true, true, "1", false, false, 2}, false, false, false, false, ""},
      {"no account", {1, false, true, "1", false, false, 2}, true, false, true, false, ""},
      {"no date", {1, true, false, "2", false, false, 2}, true, false, true, false, "Перенос П\\В за день"},
      {"choice state", {1, true, true, "1", false, false, 2}, true, true, true, false, ""},
      {"chief, daily", {1, true, true, "2", false, false, 2}, true, true, true, true, "Перенос П\\В за день"},
      {"chief, for the month", {1, true, true, "2", false, false, 1}, true, false, true, true, "Перенос П\\В за месяц"},
      {"chief, earlier month", {1, true, true, "2", true, false, 2}, true, true, true, false, "Перенос П\\В за день"},
  };
  for (const Case& c : cases) {
    const OpenOptionsState s = openOptionsState(c.in, {});
    EXPECT_EQ(s.group, c.group) << c.what;
    EXPECT_EQ(s.open, c.open) << c.what;
    EXPECT_EQ(s.archive, c.archive) << c.what;
    EXPECT_EQ(s.transfer, c.transfer) << c.what;
    EXPECT_EQ(s.transferCaption, QString::fromUtf8(c.caption)) << c.what;
  }
  // An open statement: the group stays as the opening left it (disabled).
  OpenOptionsState off{false, false, false, false, {}};
  // The same input without an open statement gives an enabled group, as in "chief, daily". With
  // one open, the state passed as the second argument is kept, so a refresh cannot re-enable what
  // the opening turned off.
  const OpenOptionsState s = openOptionsState({1, true, true, "2", false, true, 2}, off);
  EXPECT_FALSE(s.group);
  EXPECT_FALSE(s.open);
  EXPECT_FALSE(s.transfer);
}

}  // namespace
}  // namespace orve::statement

#include "platform/ui/keys.h"
#include "shell/formclasses.h"
#include "statement/formad.h"

namespace orve::statement {
namespace {

TEST_F(Opening, TheFormEntersItsEditingState) {
  shell::rdv = freeDay();
  Formad f;
  f.fill();
  EXPECT_FALSE(f.pageFrame()->isTabEnabled(1));
  EXPECT_FALSE(f.closeGuard({})() == false);  // no statement open: the window may close
  ASSERT_TRUE(f.obrvypClick());
  EXPECT_TRUE(f.editing());
  EXPECT_FALSE(f.closeGuard({})());  // the close boxes refuse
  EXPECT_FALSE(f.dateField()->isEnabled());
  EXPECT_FALSE(f.accountField()->isEnabled());
  EXPECT_FALSE(f.orderField()->isEnabled());
  EXPECT_FALSE(f.accountButton()->isEnabled());
  EXPECT_FALSE(f.openOptionGroup()->isEnabled());
  // Tab indexes start at 0, so 1 to 3 are pages 2 to 4, and 4 and 5 are pages 5 and 6, which stay
  // locked while a statement is being edited.
  for (int i : {1, 2, 3}) EXPECT_TRUE(f.pageFrame()->isTabEnabled(i)) << i;
  for (int i : {4, 5}) EXPECT_FALSE(f.pageFrame()->isTabEnabled(i)) << i;
  // isVisibleTo asks whether the grid would be visible if the form were shown. The test never
  // shows the form, so isVisible() would be false in any case.
  EXPECT_TRUE(f.grid1()->isVisibleTo(&f));
  EXPECT_EQ(f.pageFrame()->tabText(0), QStringLiteral("   Выписка"));
  EXPECT_EQ(f.shownColumns().size(), 23u);
  EXPECT_TRUE(f.command(3)->isEnabled());
  EXPECT_TRUE(f.gridKeys().isBound(QKeySequence(Qt::Key_F1)));
  // The carried account header is underlined.
  EXPECT_TRUE(f.grid1()->model()->headerData(3, Qt::Horizontal, Qt::FontRole).value<QFont>().underline());

  // Pages 1 -> 2 -> 3 -> 1 and 1 -> 4 -> 1 in the 9-character chart.
  auto has = [&](int c) {
    // The list is held in a local so that begin() and end() belong to the same vector.
    const auto v = f.shownColumns();
    return std::find(v.begin(), v.end(), c) != v.end();
  };
  f.pageFrame()->setCurrentIndex(1);
  // Index 1 is page 2, which hides 6, 7, 19 and 20. Moving on to page 3 has to bring these back
  // while it hides 8, 9, 17 and 18.
  for (int c : {6, 7, 19, 20}) EXPECT_FALSE(has(c)) << c;
  EXPECT_TRUE(has(8));
  f.pageFrame()->setCurrentIndex(2);
  for (int c : {8, 9, 17, 18}) EXPECT_FALSE(has(c)) << c;
  EXPECT_TRUE(has(6));
  f.pageFrame()->setCurrentIndex(0);
  EXPECT_EQ(f.shownColumns().size(), 23u);
  f.pageFrame()->setCurrentIndex(3);
  // Page 4 drops nine of the 23 columns, which leaves 14. Column 21 is one of the nine, so it is
  // checked again after the return to page 1.
  EXPECT_EQ(f.shownColumns().size(), 14u);
  EXPECT_TRUE(has(10));
  f.pageFrame()->setCurrentIndex(0);
  EXPECT_EQ(f.shownColumns().size(), 23u);
  EXPECT_TRUE(has(21));

  // A move onto the credit revenue code: the name box in italics with its tooltip.
  f.grid1()->setCurrentIndex(f.grid1()->model()->index(0, 8));
  // Model index 8 is column 9, rasdd1, a credit column. That is why the credit name box reacts and
  // the side option moves to 2.
  EXPECT_EQ(f.nameBox(QStringLiteral("Tex2"))->toolTip(), QStringLiteral("Код доходов бюджета"));
  EXPECT_TRUE(f.nameBox(QStringLiteral("Tex2"))->font().italic());
  EXPECT_EQ(f.sideOption()->value(), 2);

  // The close returns to the choice state and discards the working copy.
  f.command(1)->click();
  EXPECT_FALSE(f.editing());
  EXPECT_TRUE(f.openOptionGroup()->isEnabled());
  EXPECT_FALSE(QFileInfo::exists(opinf()));
}

TEST_F(Opening, AStatementOfAnEarlierMonthOpensClosedForChanges) {
  // The working month is April while the statement is dated in March, which makes it one of an
  // earlier month. It still opens, but the commands and keys that change it are off.
  shell::grmes = QStringLiteral("04");
  shell::rdv = freeDay();
  Formad f;
  f.fill();
  ASSERT_TRUE(f.obrvypClick());
  EXPECT_FALSE(f.command(3)->isEnabled());
  EXPECT_FALSE(f.command(4)->isEnabled());
  EXPECT_FALSE(f.gridKeys().isBound(QKeySequence(Qt::Key_F1)));
  EXPECT_FALSE(f.gridKeys().isBound(QKeySequence(Qt::Key_F12)));
  QAbstractItemModel* m = f.grid1()->model();
  QStringList editable;
  for (int c = 0; c < m->columnCount(); ++c) {
    // Model columns count from 0 and the grid's own numbers from 1, hence the + 1. The header
    // colour is compared with the same flag, so colour and editability cannot drift apart.
    if (m->flags(m->index(0, c)) & Qt::ItemIsEditable) editable << QString::number(c + 1);
    const QColor head = m->headerData(c, Qt::Horizontal, Qt::BackgroundRole).value<QColor>();
    EXPECT_EQ(head, (m->flags(m->index(0, c)) & Qt::ItemIsEditable) ? kNeutralHeader : kClosedHeader) << c;
  }
  EXPECT_EQ(editable, (QStringList{"12", "13", "14", "15", "16"}));  // nd0, dd0, ndog, ddog, pri
}

TEST_F(Opening, GridKeysAndModesOfTheForm) {
  const QDate day = freeDay();
  posting(day, l.bank, 10.0);
  {
    auto t = DbfTable::open(td01());
    // The last record is the posting appended just above. The transfer fields are filled in td01
    // before the opening so that they arrive in the working copy with the row.
    DbfRecord r = t->read(t->recordCount());
    r.set(QStringLiteral("rasddr"), Value("00020202000000000150"));
    r.set(QStringLiteral("dkdr"), Value("X"));
    t->write(r);
  }
  shell::rdv = day;
  klassv = QStringLiteral(".t.");
  Formad f;
  f.fill();
  ASSERT_TRUE(f.obrvypClick());
  engine::Cursor* o = shell::WorkAreas::session().find(QStringLiteral("opinf"));
  o->go(1);
  // The combined code starts with 999 while rk still holds 901 from the posting, so rk shows
  // whether a split has taken place.
  o->replace(QStringLiteral("rasd"), Value("9990104011010001024412345226"));
  // Templates and classifiers only: a move splits nothing.
  f.grid1()->setCurrentIndex(f.grid1()->model()->index(0, 3));
  o->go(1);
  EXPECT_EQ(o->get(QStringLiteral("rk")).text(), QStringLiteral("901"));
  // Free entry: the move splits the combined code.
  klassv = QStringLiteral(".f.");
  // The move goes to another cell than before, because selecting the current index again would not
  // count as a change and the handler would not run.
  f.grid1()->setCurrentIndex(f.grid1()->model()->index(0, 4));
  o->go(1);
  EXPECT_EQ(o->get(QStringLiteral("rk")).text(), QStringLiteral("999"));
  // Space in the debit transfer cell clears the transfer code; elsewhere it is not bound.
  f.grid1()->setCurrentIndex(f.grid1()->model()->index(0, 15));
  // Index 15 is column 16, the note, where a space has to remain ordinary text. Index 18 is column
  // 19, rasddr, where Space empties rasddr and dkdr together.
  EXPECT_FALSE(f.gridKeys().isBound(QKeySequence(Qt::Key_Space)));
  f.grid1()->setCurrentIndex(f.grid1()->model()->index(0, 18));
  ASSERT_TRUE(f.gridKeys().trigger(QKeySequence(Qt::Key_Space)));
  o->go(1);
  EXPECT_TRUE(o->get(QStringLiteral("rasddr")).text().trimmed().isEmpty());
  EXPECT_TRUE(o->get(QStringLiteral("dkdr")).text().trimmed().isEmpty());
  // The plain table view: read-only but for the administrator.
  EXPECT_TRUE(f.plainViewReadOnly());
}

TEST_F(Opening, TheTwentySixCharacterChartChangesOnlyTheFilter) {
  shell::rdv = freeDay();
  ch26 = 1;
  Formad f;
  f.fill();
  ASSERT_TRUE(f.obrvypClick());
  EXPECT_EQ(f.shownColumns().size(), 19u);
  // Indexes 1 to 3 are pages 2 to 4. The 9-character chart changes its columns there, while this
  // chart keeps its 19.
  for (int p : {1, 2, 3}) {
    f.pageFrame()->setCurrentIndex(p);
    EXPECT_EQ(f.shownColumns().size(), 19u) << p;
  }
}

TEST_F(Opening, OpenOptionsOfTheForm) {
  {
    shell::grgod = QStringLiteral("2008");
    // The year is read while this form exists, so it lives in its own block and is gone before the
    // year is set back to 2016.
    Formad old;
    old.fill();
    EXPECT_FALSE(old.pageFrame()->isTabEnabled(4));  // page 5 before 2009
    shell::grgod = QStringLiteral("2016");
  }
  Formad f;
  f.fill();
  EXPECT_TRUE(f.openOptionGroup()->option(1)->isEnabled());
  f.chooseAccount(-1);
  f.refreshOptions();
  // Without an account option 1 goes off and option 2 stays on, the same pattern as "no account"
  // in the EnablingRule test.
  EXPECT_FALSE(f.openOptionGroup()->option(1)->isEnabled());
  EXPECT_TRUE(f.openOptionGroup()->option(2)->isEnabled());
  // "МБТ и Кред." (the form's own Command1) only in a chief administrator's folder.
  QPushButton* mbt = f.findChild<QPushButton*>(QStringLiteral("Command1"), Qt::FindDirectChildrenOnly);
  ASSERT_NE(mbt, nullptr);
  EXPECT_EQ(mbt->text(), QStringLiteral("МБТ и Кред."));
  EXPECT_FALSE(mbt->isVisibleTo(&f));
  f.pageFrame()->setCurrentIndex(5);
  EXPECT_FALSE(f.openOptionGroup()->isEnabled());
}

}  // namespace
}  // namespace orve::statement
