// admpr: the session's code from the registration journal, the session row in current.dbf and
// the layout of rabmest.dbf.
#include "workstation/registration.h"

#include "shell/roles.h"
#include "workstation/tests/ws_fixture.h"

namespace orve::workstation::test {
namespace {

using namespace orve::shell;

// A fixed day handed to admpr(), so the results do not depend on the clock.
const QDate kToday(2026, 12, 27);

// admpr() takes only the date and time as arguments; the files, the department and the code of the
// workstation reach it through the shell variables set here and in the tests. The user of the
// session is ivanov, and petrov stands for somebody else.
class AdmprTest : public WsTest {
 protected:
  void SetUp() override {
    WsTest::SetUp();
    puth = QStringLiteral("C:\\F2015\\");
    grptbc = QStringLiteral("C:\\F2015\\budget.dbc");
    registr_journ = QStringLiteral("C:\\ADMFIN\\registr.dbf");
    curr_journ = QStringLiteral("C:\\F2015\\current.dbf");
    c_rabmest = QStringLiteral("C:\\F2015\\rabmest.dbf");
    grotdel = QStringLiteral("ОТДЕЛ");
  }
  // The journal with rows (klient, parol); `deleted` marks rows by index.
  void journal(const std::vector<std::pair<QString, QString>>& rows, const std::vector<int>& deleted = {}) {
    // The date and the department are the same in each row, because the tests vary only the user
    // and the code. The indexes in deleted count from 0.
    std::vector<std::vector<Value>> v;
    for (const auto& [k, p] : rows) v.push_back({k, p, QStringLiteral("01/01/2025"), QStringLiteral("ОТДЕЛ")});
    makeTable(real(registr_journ.get()), registrFields(), v, deleted);
  }
  std::vector<std::map<QString, QString>> journalRows() { return rowsOf(real(registr_journ.get())); }
};

TEST_F(AdmprTest, CodeOfTheSessionFollowsTheJournal) {
  struct Case {
    const char* what;
    std::vector<std::pair<QString, QString>> rows;
    std::vector<int> deleted;
    QString code;      // of the workstation
    QString expected;  // of the session
  };
  const QString other = QStringLiteral("petrov");
  // The cases follow one rule. With no live row in the journal the user becomes administrator;
  // with live rows but none of the user's own he becomes observer, KOVRIDANO, whatever code he
  // brings; otherwise the code of his first row counts. Names are compared without regard to case
  // or outer blanks, so " IVANOV " is ivanov.
  const std::vector<Case> cases = {
      {"first user of an empty journal", {}, {}, QStringLiteral("KOVRIDAN"), QStringLiteral("KOVRIDANS")},
      {"deleted rows do not count", {{other, QStringLiteral("KOVRIDANS")}}, {0}, QStringLiteral("KOVRIDAN"),
       QStringLiteral("KOVRIDANS")},
      {"unknown user, base code", {{other, QStringLiteral("KOVRIDANS")}}, {}, QStringLiteral("KOVRIDAN"),
       QStringLiteral("KOVRIDANO")},
      {"unknown user typing the administrator code", {{other, QStringLiteral("KOVRIDANS")}}, {},
       QStringLiteral("KOVRIDANS"), QStringLiteral("KOVRIDANO")},
      {"administrator code and more", {{other, QStringLiteral("KOVRIDANS")}}, {}, QStringLiteral("KOVRIDANSX"),
       QStringLiteral("KOVRIDANO")},
      {"empty code", {{other, QStringLiteral("KOVRIDANS")}}, {}, QString(), QStringLiteral("KOVRIDANO")},
      {"known administrator with the base code", {{QStringLiteral(" IVANOV "), QStringLiteral("KOVRIDANS")}}, {},
       QStringLiteral("KOVRIDAN"), QStringLiteral("KOVRIDANS")},
      {"first row of the user counts",
       {{other, QStringLiteral("KOVRIDAN")}, {QStringLiteral("Ivanov"), QStringLiteral("KOVRIDAN1")},
        {QStringLiteral("ivanov"), QStringLiteral("KOVRIDANS")}},
       {},
       QStringLiteral("KOVRIDANS"),
       QStringLiteral("KOVRIDAN1")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts without the files of the one before, whose rows would make the user known.
    QFile::remove(real(registr_journ.get()));
    QFile::remove(real(curr_journ.get()));
    // In the first case no file is made at all, so admpr() has to create the journal itself before
    // the rows can be read back.
    if (!c.rows.empty() || !c.deleted.empty()) journal(c.rows, c.deleted);
    grparol = c.code;
    admpr(kToday, QTime(9, 5, 7));
    EXPECT_EQ(grparol.get().trimmed(), c.expected);
    // The user has one row of its own in the journal, holding the session's code.
    int mine = 0;
    // The increment stands last in the condition, so it counts rows of the user only, and only the
    // first of them is compared. In the last case the second row holds another code.
    for (const auto& r : journalRows())
      if (r.at(QStringLiteral("klient")).trimmed().compare(QStringLiteral("ivanov"), Qt::CaseInsensitive) == 0 &&
          mine++ == 0) {
        EXPECT_EQ(r.at(QStringLiteral("parol")), c.expected);
      }
    // An unknown user must have been entered in the journal, so at least one row is his in every
    // case.
    EXPECT_GE(mine, 1);
  }
  EXPECT_TRUE(ui.texts().isEmpty());
}

// A code the workstation record holds (or the user typed) gives no role of its own, the R role
// neither: the journal's code counts, and the journal's rows keep it.
TEST_F(AdmprTest, RoleComesOnlyFromTheJournal) {
  struct Case {
    const char* what;
    std::vector<std::pair<QString, QString>> rows;
    QString code;      // of the workstation
    QString expected;  // of the session and of every row of the user
  };
  const QString me = QStringLiteral("ivanov"), other = QStringLiteral("petrov");
  const std::vector<Case> cases = {
      {"known observer holding an R code", {{me, QStringLiteral("KOVRIDANO")}}, QStringLiteral("KOVRIDANRX"),
       QStringLiteral("KOVRIDANO")},
      {"known observer holding the R code", {{other, QStringLiteral("KOVRIDANS")}, {me, QStringLiteral("KOVRIDANO")}},
       QStringLiteral("KOVRIDANR"), QStringLiteral("KOVRIDANO")},
      {"known user, two rows", {{me, QStringLiteral("KOVRIDAN")}, {me, QStringLiteral("KOVRIDANS")}},
       QStringLiteral("KOVRIDANR2"), QStringLiteral("KOVRIDAN")},
      {"unknown user holding an R code", {{other, QStringLiteral("KOVRIDANS")}}, QStringLiteral("KOVRIDANRX"),
       QStringLiteral("KOVRIDANO")},
      {"R role held by the journal", {{me, QStringLiteral("KOVRIDANR2")}}, QStringLiteral("KOVRIDAN"),
       QStringLiteral("KOVRIDANR2")},
  };
  // The cases put an R code into the workstation while the journal says something else, and once
  // the other way round: there KOVRIDANR2 stands in the journal and wins over the base code.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(real(registr_journ.get()));
    journal(c.rows);
    // The second pass takes the code left by the first, as a restart would. A result that changed
    // between the two starts would mean that the role depends on the code carried over.
    for (int start = 0; start < 2; ++start) {  // the next start begins with the code it was given
      grparol = start == 0 ? c.code : grparol.get();
      admpr(kToday, QTime(9, 0));
      EXPECT_EQ(grparol.get().trimmed(), c.expected);
      EXPECT_EQ(roles::is(roles::registered(), roles::observer()), c.expected == QStringLiteral("KOVRIDANO"));
    }
    // This time all rows of the user are compared. In the case with two rows the second was laid
    // with KOVRIDANS, and no row of his may still show it afterwards. The rows of petrov were laid
    // with KOVRIDANS in every case and must not change.
    for (const auto& r : journalRows()) {
      if (sameUser(r.at(QStringLiteral("klient")), me)) EXPECT_EQ(r.at(QStringLiteral("parol")), c.expected);
      else EXPECT_EQ(r.at(QStringLiteral("parol")), QStringLiteral("KOVRIDANS"));
    }
  }
}

// current.dbf lies in the database folder every user reads: its rows keep their layout, with
// the code field empty whoever registered (read back by an independent reader).
TEST_F(AdmprTest, SessionRowsHoldNoCode) {
  // An administrator, an ordinary user and the R role: the session keeps its code in grparol while
  // the file shows none. current.dbf is not removed between the passes, so the single row expected
  // each time also shows that a registration on the same day replaces the user's earlier row.
  for (const char* code : {"KOVRIDANS", "KOVRIDAN", "KOVRIDANR"}) {
    SCOPED_TRACE(code);
    QFile::remove(real(registr_journ.get()));
    journal({{QStringLiteral("ivanov"), QString::fromLatin1(code)}});
    admpr(kToday, QTime(9, 0));
    EXPECT_EQ(grparol.get().trimmed(), QString::fromLatin1(code));
    // repr() prints the code field in quotes, so an empty value is visible as ''. The strict
    // decoding makes the script fail on a byte that is not valid cp1251.
    const auto r = orve::test::runPython(
        QStringLiteral("import sys, dbfread\n"
                       "t = dbfread.DBF(sys.argv[1], encoding='cp1251', char_decode_errors='strict')\n"
                       "print(','.join(f.name.lower() for f in t.fields))\n"
                       "for r in t: print(r['KLIENT'] + '|' + repr(r['PAROL']) + '|' + r['DAT'])\n"),
        {real(curr_journ.get())});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              (QStringList{QStringLiteral("klient,otdel,parol,dat,tim_begin,mesage"),
                           QStringLiteral("ivanov|''|27/12/2026")}));
  }
}

TEST_F(AdmprTest, FailedInsertWorksAsObserver) {
  journal({});  // empty: the user would become administrator
  // Holding the journal exclusively makes the insert fail. The holder lives to the end of the
  // test, so the journal stays closed to admpr() throughout.
  auto holder = DbfTable::open(real(registr_journ.get()), OpenMode::Exclusive);
  grparol = QStringLiteral("KOVRIDANS");
  grotdel = QString();
  admpr(kToday, QTime(9, 0));
  // An empty journal would otherwise give KOVRIDANS; when the row cannot be written, the session
  // must drop to the lowest role and not keep the code it came with.
  EXPECT_EQ(grparol.get(), QStringLiteral("KOVRIDANO"));
  // An empty department is replaced by this default even though the registration failed.
  EXPECT_EQ(grotdel.get(), QStringLiteral("БУХГАЛТЕРИЯ"));
  // ASSERT and not EXPECT, because front() of an empty list is undefined.
  ASSERT_FALSE(ui.shown().empty());
  EXPECT_EQ(ui.shown().front().kind, ui::Shown::Wait);
  EXPECT_EQ(ui.shown().front().text, QStringLiteral("Регистрация превана. Режим чтения."));
  EXPECT_TRUE(ui.shown().front().nowait);
  // KOVRIDAN is the beginning of every code used here, so this one search covers them all: no
  // message may show a code to the user.
  for (const auto& s : ui.shown()) EXPECT_FALSE(s.text.contains(QStringLiteral("KOVRIDAN")));
}

TEST_F(AdmprTest, SessionRowReplacesOldLayoutAndEarlierDays) {
  // The old layout has four fields and lacks tim_begin and mesage. Its row of 2020 must disappear
  // together with the layout.
  makeTable(real(curr_journ.get()),
            {DbfField::C(QStringLiteral("klient"), 45), DbfField::C(QStringLiteral("otdel"), 40),
             DbfField::C(QStringLiteral("parol"), 15), DbfField::C(QStringLiteral("dat"), 10)},
            {{QStringLiteral("old"), QStringLiteral("X"), QStringLiteral("X"), QStringLiteral("01/01/2020")}});
  grparol = QStringLiteral("KOVRIDAN");
  admpr(kToday, QTime(9, 5, 7));
  {
    // The block closes the table before admpr() runs again; a table held open could not be
    // replaced.
    auto t = DbfTable::open(real(curr_journ.get()), OpenMode::ReadOnly);
    ASSERT_EQ(t->fieldCount(), 6);
    EXPECT_EQ(t->field(4).name.toLower(), QStringLiteral("tim_begin"));
    EXPECT_EQ(t->field(4).width, 16);
  }
  auto rows = rowsOf(real(curr_journ.get()));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at(QStringLiteral("klient")), QStringLiteral("ivanov"));
  EXPECT_EQ(rows[0].at(QStringLiteral("tim_begin")), QStringLiteral("09:05:07"));
  EXPECT_EQ(rows[0].at(QStringLiteral("dat")), QStringLiteral("27/12/2026"));
  EXPECT_EQ(rows[0].at(QStringLiteral("otdel")), QStringLiteral("ОТДЕЛ"));

  // Another user today and one of yesterday: the next day's first registration keeps only itself.
  {
    auto t = DbfTable::open(real(curr_journ.get()));
    // petrov is dated today and sidorov yesterday, so the next registration has one row to keep
    // and one to drop.
    for (auto [k, d] : {std::pair{"petrov", "27/12/2026"}, std::pair{"sidorov", "26/12/2026"}}) {
      DbfRecord r = t->blank();
      r.set(QStringLiteral("klient"), Value(k));
      r.set(QStringLiteral("dat"), Value(d));
      t->append(r);
    }
  }
  admpr(kToday, QTime(10, 0, 0));
  rows = rowsOf(real(curr_journ.get()));
  // The order shows how it is done: ivanov stood before petrov and now stands after him, so his
  // old row was taken out and a new one added at the end.
  ASSERT_EQ(rows.size(), 2u);  // petrov of today stays, ivanov once
  EXPECT_EQ(rows[0].at(QStringLiteral("klient")), QStringLiteral("petrov"));
  EXPECT_EQ(rows[1].at(QStringLiteral("tim_begin")), QStringLiteral("10:00:00"));
  // On the next day the rows of the 27th go, petrov's and ivanov's own alike, and one row dated
  // the 28th remains.
  admpr(kToday.addDays(1), QTime(8, 0, 0));
  rows = rowsOf(real(curr_journ.get()));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at(QStringLiteral("dat")), QStringLiteral("28/12/2026"));
  // admpr() also sets the path of the container again, with the file name in capitals where SetUp
  // had it in small letters.
  EXPECT_EQ(grptbc.get(), QStringLiteral("C:\\F2015\\BUDGET.DBC"));
}

TEST_F(AdmprTest, OldCurrentHeldElsewhereSkipsTheSessionRow) {
  makeTable(real(curr_journ.get()),
            {DbfField::C(QStringLiteral("klient"), 45), DbfField::C(QStringLiteral("otdel"), 40),
             DbfField::C(QStringLiteral("parol"), 15), DbfField::C(QStringLiteral("dat"), 10)},
            {});
  {
    // Even a shared opening by another workstation prevents the replacement of the table. admpr()
    // must then go on without a session row and leave the four fields as they are.
    auto holder = DbfTable::open(real(curr_journ.get()), OpenMode::Shared);
    admpr(kToday, QTime(9, 0));
    EXPECT_EQ(holder->fieldCount(), 4);
  }
  EXPECT_EQ(DbfTable::open(real(curr_journ.get()), OpenMode::ReadOnly)->fieldCount(), 4);
  admpr(kToday, QTime(9, 1));  // free now: the next registration replaces it
  EXPECT_EQ(DbfTable::open(real(curr_journ.get()), OpenMode::ReadOnly)->fieldCount(), 6);
  // One row only, since the registration made while the table was held left none behind.
  EXPECT_EQ(rowsOf(real(curr_journ.get())).size(), 1u);
}

TEST_F(AdmprTest, WorkplaceRightsComeBackOnlyUnderTheAdministratorCode) {
  // A table of workplace rights one field short of the current layout counts as old: 23 fields
  // instead of 24.
  std::vector<DbfField> old = rabmestFields();
  old.pop_back();  // 23 fields
  makeTable(real(c_rabmest.get()), old, {{QStringLiteral("X")}});
  // The journal knows only petrov, so ivanov is an observer in the first two registrations,
  // although his workstation holds the base code.
  journal({{QStringLiteral("petrov"), QStringLiteral("KOVRIDANS")}});
  grparol = QStringLiteral("KOVRIDAN");
  {
    auto holder = DbfTable::open(real(c_rabmest.get()), OpenMode::Shared);
    admpr(kToday, QTime(9, 0));  // held by another workstation: stays for a later registration
    EXPECT_EQ(DbfTable::open(real(c_rabmest.get()), OpenMode::ReadOnly)->fieldCount(), 23);
  }
  admpr(kToday, QTime(9, 0));  // observer now: erased, not made
  EXPECT_FALSE(QFile::exists(real(c_rabmest.get())));

  // The journal is laid anew because the registrations above entered ivanov as an unknown user,
  // and that row would decide his code again.
  QFile::remove(real(registr_journ.get()));
  journal({{QStringLiteral("ivanov"), QStringLiteral("KOVRIDANS")}});
  grotdel = QStringLiteral("КАЗНА");
  // grparol still holds the observer's code here. The journal raises it to KOVRIDANS, and only
  // then is the table made again.
  admpr(kToday, QTime(9, 0));
  auto t = DbfTable::open(real(c_rabmest.get()), OpenMode::ReadOnly);
  EXPECT_EQ(t->fieldCount(), 24);
  auto rows = rowsOf(real(c_rabmest.get()));
  // The new table starts with two rows, one for the administrator code and one for the base code,
  // both with the department of the session, here КАЗНА.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].at(QStringLiteral("parol")), QStringLiteral("KOVRIDANS"));
  EXPECT_EQ(rows[1].at(QStringLiteral("parol")), QStringLiteral("KOVRIDAN"));
  EXPECT_EQ(rows[0].at(QStringLiteral("otdel")), QStringLiteral("КАЗНА"));
  EXPECT_EQ(rows[1].at(QStringLiteral("otdel")), QStringLiteral("КАЗНА"));
}

TEST_F(AdmprTest, OrganisationNameOnlyFromOneNamedRow) {
  const std::vector<DbfField> f = {DbfField::C(QStringLiteral("rk"), 3), DbfField::C(QStringLiteral("imp"), 60)};
  grparol = QStringLiteral("KOVRIDAN");
  // The code looked up in bsprk.dbf; a row with another rk, such as 902, has no influence on the
  // name.
  vvvrkr = QStringLiteral("901");
  struct Case {
    std::vector<std::vector<Value>> rows;
    QString expected;
  };
  // The name is taken over only when exactly one row has code 901 and its name is filled. An empty
  // name, two rows with the same code, or an empty table leave grim as it was.
  for (const Case& c : std::vector<Case>{
           {{{QStringLiteral("901"), QStringLiteral("Управление")}, {QStringLiteral("902"), QStringLiteral("Иное")}},
            QStringLiteral("Управление")},
           {{{QStringLiteral("901"), QString()}}, QStringLiteral("прежнее")},
           {{{QStringLiteral("901"), QStringLiteral("А")}, {QStringLiteral("901"), QStringLiteral("Б")}},
            QStringLiteral("прежнее")},
           {{}, QStringLiteral("прежнее")}}) {
    QFile::remove(real(QStringLiteral("C:\\F2015\\bsprk.dbf")));
    makeTable(real(QStringLiteral("C:\\F2015\\bsprk.dbf")), f, c.rows);
    // Set again before each case, since the first one replaces it with Управление and the later
    // ones expect the previous name to survive.
    grim = QStringLiteral("прежнее");
    admpr(kToday, QTime(9, 0));
    EXPECT_EQ(grim.get(), c.expected);
  }
}

}  // namespace
}  // namespace orve::workstation::test
