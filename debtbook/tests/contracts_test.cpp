// The contracts classifier kept from the postings and opening balances: what an update adds,
// refreshes, keeps and removes, read back by an independent reader; two workstations at once
// and one killed half-way.
#include <gtest/gtest.h>

#include <QFile>
#include <sys/wait.h>
#include <unistd.h>

#include "debtbook/contracts.h"
#include "debtbook/formkred.h"
#include "debtbook/tests/fixture.h"
#include "platform/dbf/dbf.h"
#include "platform/engine/container.h"
#include "statement/posting.h"
#include "books/ledger/vedost.h"
#include "refdata/klassif.h"
#include "shell/areas.h"
#include "platform/ui/mainwindow.h"

namespace orve::debtbook::test {
namespace {

const QString kAccount = QStringLiteral("130114710");  // credits of banks, section 1.1
const QString kLoans = QStringLiteral("120711000");    // issued loans, section 1
// Source codes whose characters 13 and 14 name the budget.
const QString kFederalSource = QStringLiteral("000000000000") + QStringLiteral("02") + QStringLiteral("000000");
// Twelve zeros push the two digits to characters 13 and 14. "02" is read back in vidbud as
// "Федеральный бюджет" and "01" as "Бюджет субъекта", which lets a test tell which posting a row
// took its budget from.
const QString kRegionalSource = QStringLiteral("000000000000") + QStringLiteral("01") + QStringLiteral("000000");

struct Posting {
  const char* side;  // "nd" or "nk"
  QString account, nrs, nomb, ndog;
  QDate ddog, dv;
  // The default "0" is too short to have characters 13 and 14, so a test that checks vidbud passes
  // a full code instead.
  QString pri, ist = QStringLiteral("0");
};

// An installation with the debt book's classifier layout, one bank among the organisations
// and the settings rows of the two accounts.
struct Book : Installation {
  QString dogovor = ispol(QStringLiteral("dogovor.dbf"));
  QString ved00 = ispol(QStringLiteral("ved00.dbf"));

  Book() : Installation(2024, 2) {
    // The base has already laid an installation, so its classifier is replaced by an empty one in
    // the debt book's layout. The .otx of the same name goes too, so that no companion of the
    // former table stays beside the new one.
    QFile::remove(dogovor);
    QFile::remove(ispol(QStringLiteral("dogovor.otx")));
    DbfTable::create(dogovor, debtContractFields());
    settings({{kAccount, "3", "1", "1"}, {kLoans, "2", "1", ""}});
    addOrganisation(container()->tablePath(QStringLiteral("bsporg1")), QStringLiteral("40702810000000000001"), QStringLiteral("БАНК"));
  }
  // A new shared container is opened at each call. The callers take a table path from it within
  // one statement, so it is released again before the next step.
  std::unique_ptr<engine::Container> container() const {
    return engine::Container::open(db + QStringLiteral("/budget.dbc"), OpenMode::Shared);
  }
  struct Setting {
    QString ndnk;
    const char *vo, *rasd, *podrasd;
  };
  // Replaces the whole settings table and does not add to it: a test that passes one row for
  // kAccount also drops the row of kLoans laid by the constructor.
  void settings(const std::vector<Setting>& rows) {
    const QString path = ispol(QStringLiteral("ustdolg.dbf"));
    QFile::remove(path);
    auto t = DbfTable::create(path, ustdolgFields());
    for (const Setting& s : rows) {
      DbfRecord r = t->blank();
      r.set(QStringLiteral("ndnk"), Value(s.ndnk));
      r.set(QStringLiteral("vo"), Value(QString::fromLatin1(s.vo)));
      r.set(QStringLiteral("rasd"), Value(QString::fromLatin1(s.rasd)));
      r.set(QStringLiteral("podrasd"), Value(QString::fromLatin1(s.podrasd)));
      t->append(r);
    }
  }
  void post(const std::vector<Posting>& rows) {
    auto t = DbfTable::open(container()->tablePath(QStringLiteral("td01")), OpenMode::Exclusive);
    for (const Posting& p : rows) {
      DbfRecord r = t->blank();
      // The account stands on the side the posting names and 120211000, which no settings row here
      // names, on the other. The source follows the account: ist for a debit, ist1 for a credit.
      // The opposite side gets the federal code, so a regional result shows that the account's own
      // side was read.
      const bool debit = QLatin1String(p.side) == QLatin1String("nd");
      r.set(QString::fromLatin1(p.side), Value(p.account));
      r.set(debit ? QStringLiteral("nk") : QStringLiteral("nd"), Value(QStringLiteral("120211000")));
      r.set(debit ? QStringLiteral("ist") : QStringLiteral("ist1"), Value(p.ist));
      r.set(debit ? QStringLiteral("ist1") : QStringLiteral("ist"), Value(kFederalSource));
      r.set(QStringLiteral("nrs"), Value(p.nrs));
      r.set(QStringLiteral("nomb"), Value(p.nomb));
      r.set(QStringLiteral("ndog"), Value(p.ndog));
      r.set(QStringLiteral("ddog"), Value(p.ddog));
      r.set(QStringLiteral("dv"), Value(p.dv));
      r.set(QStringLiteral("pri"), Value(p.pri));
      t->append(r);
    }
  }
  // Marks deleted every posting of contract `ndog`.
  void unpost(const QString& ndog) {
    // Records are numbered from 1. The mark leaves the record in the table, and the exclusive open
    // ends with the method, before the test runs its next update.
    auto t = DbfTable::open(container()->tablePath(QStringLiteral("td01")), OpenMode::Exclusive);
    for (uint32_t i = 1; i <= t->recordCount(); ++i)
      if (t->read(i).text(t->requireField(QStringLiteral("ndog"))).trimmed() == ndog) t->setDeleted(i, true);
  }
  void balance(const QString& vo, const QString& ndnk, const QString& korg, const QString& ndog, const QDate& dv,
               const QString& pri) {
    // The first balance of a test creates ved00 and later ones append to it. The contract date
    // (2023-06-01) and the federal source are fixed for all balances, and both appear in the
    // expected rows.
    std::unique_ptr<DbfTable> t = QFile::exists(ved00) ? DbfTable::open(ved00, OpenMode::Exclusive)
                                                       : DbfTable::create(ved00, ledger::vedLayout());
    DbfRecord r = t->blank();
    r.set(QStringLiteral("vo"), Value(vo));
    r.set(QStringLiteral("ndnk"), Value(ndnk));
    r.set(QStringLiteral("korg"), Value(korg));
    r.set(QStringLiteral("ndog"), Value(ndog));
    r.set(QStringLiteral("ddog"), Value(QDate(2023, 6, 1)));
    r.set(QStringLiteral("dv"), Value(dv));
    r.set(QStringLiteral("pri"), Value(pri));
    r.set(QStringLiteral("bk"), Value(kFederalSource));
    t->append(r);
  }
  // Types the bookkeeper's attributes into the row of contract `ndog`.
  void type(const QString& ndog, const QString& procst, const QString& valuta, const char* sumdog) {
    auto t = DbfTable::open(dogovor, OpenMode::Exclusive);
    for (uint32_t i = 1; i <= t->recordCount(); ++i) {
      DbfRecord r = t->read(i);
      if (r.deleted() || r.text(t->requireField(QStringLiteral("ndog"))).trimmed() != ndog) continue;
      r.set(QStringLiteral("procst"), Value(procst));
      r.set(QStringLiteral("valuta"), Value(valuta));
      // The parsed value is dereferenced unchecked, so sumdog has to be a well-formed number such
      // as "900.00".
      r.set(QStringLiteral("sumdog"), Value(*Decimal::parse(QString::fromLatin1(sumdog))));
      r.set(QStringLiteral("id_1"), Value(7));
      t->write(r);
    }
  }
  // Reads the table from disk, one string per record with the fields joined by "|". Comparing the
  // lists checks the order of the rows as well as their content.
  QStringList rows(const char* fields = "vo,rasd,podrasd,korg,ndog,ddog,dv,ndnk,pri,pr,vidbud") const {
    return dbfRows(dogovor, QString::fromLatin1(fields));
  }
};

// The same digits as the literal in Book's constructor, which puts them in the organisation table
// as БАНК. Change both together, or korg will no longer read back as БАНК.
const QString kBank = QStringLiteral("40702810000000000001");

TEST(ContractsUpdate, FindsContractsInPostingsAndBalances) {
  Book b;
  // Contract 12 is posted twice, with the later operation first. The expected row has dv
  // 2024-02-03, the reason "первый" and the federal budget, so the earliest dv decides and not the
  // order of the records.
  b.post({{"nk", kAccount, kBank, "001", "12", QDate(2024, 2, 1), QDate(2024, 2, 5), "второй", kRegionalSource},
          {"nk", kAccount, kBank, "001", "12", QDate(2024, 2, 1), QDate(2024, 2, 3), "первый", kFederalSource},
          // a counterparty no organisation names
          {"nd", kAccount, "40702810999999999999", "009", "77", QDate(2024, 1, 9), QDate(2024, 2, 7), "без имени",
           kRegionalSource}});
  // A balance on "1207…" stands under the kind "2" settings whatever its own kind; one on an
  // account no settings row names is not a contract.
  b.balance(QStringLiteral("3"), QStringLiteral("1 207 11000"), QStringLiteral("Район"), QStringLiteral("5"),
            QDate(2024, 1, 1), QStringLiteral("остаток"));
  b.balance(QStringLiteral("3"), QStringLiteral("130199000"), QStringLiteral("Другой"), QStringLiteral("6"),
            QDate(2024, 1, 1), QStringLiteral("чужой"));
  const ContractsUpdate n = updateContracts();
  EXPECT_TRUE(n.done);
  // Three rows come from five sources: contract 12 once for its two postings, contract 77, and
  // balance 5. Balance 6 adds nothing.
  EXPECT_EQ(n.added, 3);
  // The balance typed as "1 207 11000" reads back as 120711000, with kind 2 from the settings
  // although it was entered with kind 3. Contract 77 keeps an empty korg and is still a contract.
  EXPECT_EQ(b.rows(), (QStringList{
                          "2|1||Район|5|2023-06-01|2024-01-01|120711000|остаток|*|Федеральный бюджет",
                          "3|1|1||77|2024-01-09|2024-02-07|130114710|без имени|*|Бюджет субъекта",
                          "3|1|1|БАНК|12|2024-02-01|2024-02-03|130114710|первый|*|Федеральный бюджет",
                      }));
  // A fresh stamp, and the attributes the bookkeeper types left empty.
  for (const QString& r : b.rows("klient,procst,valuta,srokd,srokp,sroki,formo")) {
    // Seven fields are joined by six bars, so a row ending in six bars has nothing after klient.
    EXPECT_TRUE(r.endsWith(QStringLiteral("||||||"))) << r.toStdString();
    // Ten characters are compared, so a difference further on in the stamp, between the update and
    // this check, cannot fail the test.
    EXPECT_TRUE(r.startsWith(refdata::klientStamp().left(10))) << r.toStdString();
  }
}

TEST(ContractsUpdate, KeepsTypedAttributesAndRemovesWhatNothingNames) {
  Book b;
  b.post({{"nk", kAccount, kBank, "001", "12", QDate(2024, 2, 1), QDate(2024, 2, 3), "первый"},
          {"nd", kAccount, kBank, "001", "13", QDate(2024, 2, 1), QDate(2024, 2, 4), "уйдёт"}});
  b.balance(QStringLiteral("2"), kLoans, QStringLiteral("Район"), QStringLiteral("5"), QDate(2024, 1, 1),
            QStringLiteral("остаток"));
  updateContracts();
  {
    // A statement contract of the reference data, of no kind the postings give.
    auto t = DbfTable::open(b.dogovor, OpenMode::Exclusive);
    // The row is written with pr blank, while rows written by an update carry "*" there.
    DbfRecord r = t->blank();
    r.set(QStringLiteral("vo"), Value(QStringLiteral("1")));
    r.set(QStringLiteral("ndog"), Value(QStringLiteral("99")));
    t->append(r);
  }
  b.type(QStringLiteral("12"), QStringLiteral("12,5%"), QStringLiteral("USD"), "1500000.00");
  b.unpost(QStringLiteral("13"));
  const ContractsUpdate n = updateContracts();
  // Contracts 12 and 5 are refreshed and 13, whose posting was deleted, is removed. Row 99 is in
  // none of the counts and keeps its blank pr.
  EXPECT_EQ(n.refreshed, 2);
  EXPECT_EQ(n.removed, 1);
  EXPECT_EQ(n.added, 0);
  EXPECT_EQ(b.rows("ndog,procst,valuta,sumdog,id_1,pr"),
            (QStringList{"5|||None|None|*", "12|12,5%|USD|1500000.0|7|*", "99|||None|None|"}));
  // Without the balances the postings alone stand.
  QFile::remove(b.ved00);
  // A missing ved00 is accepted as having no balances. Contract 5 was named by a balance alone, so
  // its row goes, while 12 stays with its rate.
  updateContracts();
  EXPECT_EQ(b.rows("ndog,procst"), (QStringList{"12|12,5%", "99|"}));
}

// A contract typed into the classifier before its first posting stays through every update
// with what was typed; once a posting names it, the update keeps it in step like any other.
TEST(ContractsUpdate, AContractTypedInBeforeItsFirstPostingStays) {
  Book b;
  b.post({{"nk", kAccount, kBank, "001", "12", QDate(2024, 2, 1), QDate(2024, 2, 3), "первый"}});
  {
    auto t = DbfTable::open(b.dogovor, OpenMode::Exclusive);
    // Kind, section and subsection are those the settings give kAccount, and the creditor is БАНК,
    // so that the later posting of contract 77 finds this very row. Its pr is left blank.
    DbfRecord r = t->blank();
    for (const auto& [f, v] : {std::pair{"vo", "3"}, {"rasd", "1"}, {"podrasd", "1"}, {"korg", "БАНК"}, {"ndog", "77"},
                               {"procst", "9,5%"}, {"valuta", "RUB"}})
      r.set(QString::fromLatin1(f), Value(QString::fromUtf8(v)));
    r.set(QStringLiteral("ddog"), Value(QDate(2024, 3, 1)));
    r.set(QStringLiteral("sumdog"), Value(num("2500000.00")));
    t->append(r);
  }
  // The second pass would show if the first had marked or altered the typed row in a way that lets
  // a later update remove it.
  for (int i = 0; i < 2; ++i) {
    const ContractsUpdate n = updateContracts();
    EXPECT_EQ(n.removed, 0);
    EXPECT_EQ(b.rows("ndog,ddog,procst,valuta,sumdog,pr"),
              (QStringList{"77|2024-03-01|9,5%|RUB|2500000.0|", "12|2024-02-01|||None|*"}));
  }
  // Through the form's opening and closing as well.
  {
    // The form is declared after the window and so is destroyed first. The block ends, with the
    // work areas closed, before the table is read and posted to again.
    std::unique_ptr<ui::MainWindow> main;
    std::unique_ptr<FormKred> form;
    openCreditsForm(main, form);
    form->close();
    shell::WorkAreas::session().closeAll();
  }
  EXPECT_EQ(b.rows("ndog,sumdog"), (QStringList{"77|2500000.0", "12|None"}));
  b.post({{"nk", kAccount, kBank, "001", "77", QDate(2024, 3, 1), QDate(2024, 3, 4), "выдан"}});
  // Both rows count as refreshed. Had the posting failed to match the typed row, 77 would have
  // been added as a second row.
  EXPECT_EQ(updateContracts().refreshed, 2);
  EXPECT_EQ(b.rows("ndog,procst,sumdog,ndnk,pri,pr"),
            (QStringList{"77|9,5%|2500000.0|130114710|выдан|*", "12||None|130114710|первый|*"}));
}

// Moving an account to another subsection keeps its contract with what was typed into it.
TEST(ContractsUpdate, AContractWhoseAccountMovedKeepsItsRow) {
  Book b;
  b.post({{"nk", kAccount, kBank, "001", "12", QDate(2024, 2, 1), QDate(2024, 2, 3), "первый"}});
  updateContracts();
  b.type(QStringLiteral("12"), QStringLiteral("7%"), QStringLiteral("RUB"), "900.00");
  b.settings({{kAccount, "3", "1", "2"}});
  const ContractsUpdate n = updateContracts();
  // The row is counted as taken over: it moves to subsection 2 and keeps 7%, 900 and id_1, where a
  // removal and a new row would have lost them.
  EXPECT_EQ(n.taken, 1);
  EXPECT_EQ(b.rows("vo,rasd,podrasd,korg,ndog,procst,sumdog,id_1,pr"), (QStringList{"3|1|2|БАНК|12|7%|900.0|7|*"}));
  // A held classifier skips the update and changes nothing.
  b.settings({{kAccount, "3", "1", "1"}});
  // Moving the account back to subsection 1 has just given the update something to change. Equal
  // bytes afterwards therefore mean it was skipped, not that it had nothing to do.
  const QByteArray before = orve::test::readFile(b.dogovor);
  {
    orve::test::HeldElsewhere other([&] {
      auto t = DbfTable::open(b.dogovor, OpenMode::Exclusive);
      // Giving up ownership keeps the table open after the lambda returns, so the exclusive hold
      // lasts while the update is tried.
      t.release();
    });
    EXPECT_FALSE(updateContracts().done);
  }
  EXPECT_EQ(orve::test::readFile(b.dogovor), before);
}

// Contracts are numbered 0 to n-1. The day cycles through 1 to 28 to stay valid in January: i = 27
// gives the 28th and i = 28 the 1st again.
std::vector<Posting> manyContracts(int n) {
  std::vector<Posting> out;
  for (int i = 0; i < n; ++i)
    out.push_back({"nk", kAccount, kBank, "001", QString::number(i), QDate(2024, 1, 1 + i % 28), QDate(2024, 2, 1),
                   QStringLiteral("п%1").arg(i)});
  return out;
}

TEST(ContractsUpdate, TwoWorkstationsAtOnceLeaveEveryContractMarked) {
  Book b;
  b.post(manyContracts(3000));
  // Each workstation tries again while the other holds the table, as its next opening would.
  EXPECT_TRUE(orve::test::inProcesses(2, [] {
    // Up to 200 tries with 20 ms between them give a workstation about four seconds of waiting
    // before it reports failure by throwing.
    for (int attempt = 0; attempt < 200; ++attempt) {
      if (updateContracts().done) return;
      ::usleep(20000);
    }
    throw Error(QStringLiteral("never had the classifier"));
  }));
  const QStringList rows = b.rows("ndog,pr");
  // 3000 and not 6000: the second workstation must find the rows of the first and not add its own
  // copies.
  ASSERT_EQ(rows.size(), 3000);
  for (const QString& r : rows) ASSERT_TRUE(r.endsWith(QStringLiteral("|*"))) << r.toStdString();
}

TEST(ContractsUpdate, AKilledUpdateLeavesTheTableAsItWas) {
  Book b;
  b.post(manyContracts(6000));
  updateContracts();
  // Leaves the coming update one row to remove, so a finished run (5999 rows) can be told from one
  // that was rolled back (6000).
  b.unpost(QStringLiteral("5"));
  b.type(QStringLiteral("7"), QStringLiteral("1%"), QStringLiteral("RUB"), "1.00");
  const QStringList before = b.rows("ndog,procst,pr");
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Nothing may escape the child, or it would go on running the tests as a second copy of the
    // program. It leaves by _exit, which runs no destructors or exit handlers inherited from the
    // parent.
    try {
      updateContracts();
    } catch (...) {
    }
    ::_exit(0);
  }
  const bool killed = orve::test::killInsideTransaction(pid, b.db + QStringLiteral("/ispol"), 0);
  { auto t = DbfTable::open(b.dogovor, OpenMode::Shared); }  // rolls a dead journal back
  const QStringList after = b.rows("ndog,procst,pr");
  // The child may finish before the kill arrives, so both outcomes are accepted: the table exactly
  // as before, or one row fewer. A state in between fails.
  if (killed) EXPECT_EQ(after, before);
  else EXPECT_EQ(after.size(), before.size() - 1);
  // Whichever way the child ended, the next update must be able to complete the work.
  updateContracts();
  EXPECT_EQ(b.rows("ndog").size(), 5999);
}

}  // namespace
}  // namespace orve::debtbook::test
