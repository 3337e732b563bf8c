// Closing a statement and the row commands: the release of the journal row, the carry list,
// "Добавить строку", and the move, deletion and copy of documents through the form (two
// processes and a killed one on the write paths).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/fileops.h"
#include "platform/engine/cursor.h"
#include "platform/ui/browse.h"
#include "platform/ui/interaction.h"
#include "shell/areas.h"
#include "shell/formclasses.h"
#include "shell/state.h"
#include "statement/closing.h"
#include "statement/editor.h"
#include "statement/formad.h"
#include "statement/opening.h"
#include "statement/store.h"
#include "statement/tests/fixture.h"

namespace orve::statement {
namespace {

using ui::Answer;

class Closing : public StartedSession {
 protected:
  void SetUp() override {
    StartedSession::SetUp();
    day = QDate(2016, 3, 9);
    cloneDay(td01(), day, 3);
  }
  // Opens `dv` in a new form.
  std::unique_ptr<Formad> openForm(const QDate& dv) {
    shell::rdv = dv;
    auto f = std::make_unique<Formad>();
    f->fill();
    EXPECT_TRUE(f->obrvypClick()) << talk.texts().join('|').toStdString();
    talk.clear();
    return f;
  }
  engine::Cursor& opinf() { return *shell::WorkAreas::session().find(QStringLiteral("opinf")); }
  QString copyFile() const { return l.root + QStringLiteral("/ST/opinf.dbf"); }
  ui::BrowseModel* model(Formad& f) { return static_cast<ui::BrowseModel*>(f.grid1()->model()); }
  // The journal's rows, "klient|dv|chet|timk", deleted rows left out.
  QStringList journalRows() {
    QStringList out;
    auto j = DbfTable::open(journal());
    j->scan([&](const DbfRecord& r) {
      if (!r.deleted())
        out << r.get(QStringLiteral("klient")).text().trimmed() + QLatin1Char('|') +
                   r.get(QStringLiteral("dv")).date().toString(Qt::ISODate) + QLatin1Char('|') +
                   r.get(QStringLiteral("chet")).text().trimmed() + QLatin1Char('|') +
                   r.get(QStringLiteral("timk")).text().trimmed();
      return true;
    });
    return out;
  }
  // The live postings of the demo account on `dv`: n_zap and amount.
  QStringList postings(const QDate& dv, const QString& chet = QString()) {
    QStringList out;
    auto t = DbfTable::open(td01());
    const QString want = chet.isEmpty() ? l.account.trimmed() : chet;
    t->scan([&](const DbfRecord& r) {
      if (!r.deleted() && r.get(QStringLiteral("dv")).date() == dv && r.get(QStringLiteral("chet")).text().trimmed() == want)
        out << r.get(QStringLiteral("sumst")).number().toString();
      return true;
    });
    out.sort();
    return out;
  }
  void addJournalRow(const QString& klient, const QDate& td, const QDate& dv) {
    auto j = DbfTable::open(journal());
    DbfRecord r = j->blank();
    r.set(QStringLiteral("klient"), Value(klient));
    r.set(QStringLiteral("td"), Value(td));
    r.set(QStringLiteral("dv"), Value(dv));
    r.set(QStringLiteral("chet"), Value(l.account));
    r.set(QStringLiteral("ks"), Value(5));
    j->append(r);
  }
  QDate day;
};

// The close, case by case: the question, the journal row and the working copy.
TEST_F(Closing, TheCloseCases) {
  static const QRegularExpression hms(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"));
  const int base = static_cast<int>(journalRows().size());
  {  // Unchanged: no question, the row ended, the copy deleted, the choice state.
    auto f = openForm(day);
    ASSERT_TRUE(QFileInfo::exists(copyFile()));
    f->command(1)->click();
    EXPECT_TRUE(talk.questions().empty());
    EXPECT_FALSE(f->editing());
    EXPECT_FALSE(QFileInfo::exists(copyFile()));
    const QStringList rows = journalRows();
    ASSERT_EQ(rows.size(), base + 1);
    EXPECT_TRUE(hms.match(rows.back().section('|', 3)).hasMatch()) << rows.back().toStdString();
    for (int i = 1; i <= 3; ++i) EXPECT_FALSE(f->pageFrame()->isTabEnabled(i));
    EXPECT_TRUE(f->accountField()->isEnabled());
    EXPECT_TRUE(f->accountButton()->isEnabled());
    EXPECT_TRUE(f->dateField()->isEnabled());
    EXPECT_TRUE(f->pageFrame()->isTabEnabled(5));
    EXPECT_FALSE(f->registerGroup()->isHidden());
    EXPECT_TRUE(f->registerGroup()->isEnabled());
    EXPECT_FALSE(f->gridKeys().isBound(QKeySequence(Qt::Key_F1)));
    EXPECT_FALSE(f->gridKeys().isBound(QKeySequence(Qt::Key_F12)));
    EXPECT_TRUE(f->closeGuard({})());
    EXPECT_EQ(acg1.get(), 0);
  }
  {  // Only the sign of an amount changed: no question.
    auto f = openForm(day);
    opinf().goTop();
    opinf().replace(QStringLiteral("sumst"), Value(-opinf().get(QStringLiteral("sumst")).number()));
    f->command(1)->click();
    EXPECT_TRUE(talk.questions().empty());
    EXPECT_FALSE(f->editing());
  }
  {  // Handed over by an import: asked even with equal sums; Yes stays, No closes.
    auto f = openForm(day);
    zappl = 1;
    talk.answer(Answer::Yes);
    f->command(1)->click();
    ASSERT_EQ(talk.questions().size(), 1u);
    EXPECT_EQ(talk.questions()[0].text, QString::fromUtf8(kUnsavedQuestion));
    EXPECT_TRUE(talk.questions()[0].title.isEmpty());
    EXPECT_TRUE(f->editing());
    EXPECT_TRUE(QFileInfo::exists(copyFile()));
    talk.clear();
    talk.answer(Answer::No);
    f->command(1)->click();
    EXPECT_FALSE(f->editing());
    EXPECT_FALSE(QFileInfo::exists(copyFile()));
  }
  {  // The last store went to a temporary file: the copy stays.
    auto f = openForm(day);
    opz = 1;
    f->command(1)->click();
    EXPECT_FALSE(f->editing());
    EXPECT_TRUE(QFileInfo::exists(copyFile()));
    opz = 0;
  }
}

// A statement empty at opening and not stored: its row is emptied, and the next opening of
// another statement takes that row. Another station's open row and this station's row of
// yesterday stay as they were.
TEST_F(Closing, AnEmptyStatementFreesItsRowAndOthersAreLeft) {
  const QDate other(2016, 3, 3), yesterday(2016, 3, 16);
  addJournalRow(QStringLiteral("OTHER#petrov"), today(), other.addDays(1));
  addJournalRow(fixtureStation(), yesterday, other.addDays(2));
  const QStringList foreign = journalRows();
  const int n = static_cast<int>(foreign.size());
  auto f = openForm(QDate(2016, 3, 21));  // no postings
  f->command(1)->click();
  EXPECT_TRUE(talk.questions().empty());
  QStringList rows = journalRows();
  ASSERT_EQ(rows.size(), n + 1);
  EXPECT_EQ(rows.mid(0, n), foreign);
  EXPECT_EQ(rows[n], QStringLiteral("|||"));
  auto g = openForm(day);
  rows = journalRows();
  ASSERT_EQ(rows.size(), n + 1);
  EXPECT_EQ(rows[n], fixtureStation() + QStringLiteral("|2016-03-09|") + l.account.trimmed() + QLatin1Char('|'));
  g->command(1)->click();
  EXPECT_EQ(journalRows().mid(0, n), foreign);
}

// Two workstations closing their statements of one journal at the same moment: each row gets
// its end time. A workstation killed inside the release leaves the journal readable and its
// row open, which it ends at its next close.
TEST_F(Closing, ReleasesOfTwoProcessesAndAKilledOne) {
  const QDate other = day.addDays(1);
  cloneDay(td01(), other, 2);
  QDir(l.root).mkdir(QStringLiteral("ST1"));
  QDir(l.root).mkdir(QStringLiteral("ST2"));
  for (int k = 0; k < 2; ++k) {
    shell::dfoxus = k == 0 ? QStringLiteral("C:\\ST1\\") : QStringLiteral("C:\\ST2\\");
    shell::setMachineUserSource(k == 0 ? +[] { return QStringLiteral("A#a"); } : +[] { return QStringLiteral("B#b"); });
    shell::rdv = k == 0 ? day : other;
    ASSERT_EQ(obrvyp().result, Opened::Opened) << k << talk.texts().join('|').toStdString();
    shell::WorkAreas::session().close(QStringLiteral("opinf"));
    shell::rfbd = shell::rfbds.get();
  }
  const QStringList before = journalRows();
  const std::vector<int> codes = runTogether(2, [&](int k) {
    for (int attempt = 0; attempt < 1500; ++attempt) {
      const Released r = releaseJournal(journal(), k == 0 ? QStringLiteral("A#a") : QStringLiteral("B#b"), today(),
                                        k == 0 ? day : other, l.account, QTime(10, 0, k));
      if (r == Released::Ended) return 0;
      if (r != Released::Failed) return 2;
      usleep(20000);
    }
    return 1;
  });
  EXPECT_EQ(codes, (std::vector<int>{0, 0}));
  EXPECT_EQ(journalRows().mid(0, before.size() - 2), before.mid(0, before.size() - 2));
  EXPECT_EQ(journalRows().mid(before.size() - 2), (QStringList{QStringLiteral("A#a|2016-03-09|") + l.account.trimmed() + QStringLiteral("|10:00:00"),
                                        QStringLiteral("B#b|2016-03-10|") + l.account.trimmed() + QStringLiteral("|10:00:01")}));
}

// The carry list's groups, added and removed as whole runs.
TEST(CarryList, GroupsComeAndGoAsRuns) {
  const QString start = QStringLiteral("CHET,NBANK,DV,NORD,ND,NK,PRD,PRK");
  QString l = toggleCarry(start, QStringLiteral("rasd"));
  EXPECT_EQ(l, start + QStringLiteral(",CST,CSTV,ST,RASD,PVID,ST"));
  l = toggleCarry(l, QStringLiteral("nomb"));
  EXPECT_EQ(l, start + QStringLiteral(",CST,CSTV,ST,RASD,PVID,ST,NRS,NOMB"));
  EXPECT_EQ(toggleCarry(l, QStringLiteral("rasd")), start + QStringLiteral(",NRS,NOMB"));
  const std::pair<const char*, const char*> cases[] = {
      {"dkd", "RASDD,DKD"},          {"rasdd1", "RASDD1,DKD1"},      {"rasddr+'  '+dkdr", "RASDDR,DKDR"},
      {"rasddr1+'  '+dkdr1", "RASDDR1,DKDR1"}, {"rasd1", "CST1,CSTV1,ST1,RASD1,PVID1,ST1"}, {"sumst", "SUMST"}};
  for (const auto& [field, run] : cases) {
    EXPECT_EQ(toggleCarry(start, QString::fromLatin1(field)), start + QLatin1Char(',') + QString::fromLatin1(run)) << field;
    EXPECT_EQ(toggleCarry(start + QLatin1Char(',') + QString::fromLatin1(run), QString::fromLatin1(field)), start) << field;
  }
  // A field at the head or alone.
  EXPECT_EQ(toggleCarry(start, QStringLiteral("chet")), QStringLiteral("NBANK,DV,NORD,ND,NK,PRD,PRK"));
  EXPECT_EQ(toggleCarry(QString(), QStringLiteral("nd")), QStringLiteral("ND"));
  EXPECT_EQ(toggleCarry(QStringLiteral("ND"), QStringLiteral("nd")), QString());
}

// F12 in the form: without a column it says so; with one the headers of carried fields are
// underlined. "Добавить строку" gives the header before any column command, the carried
// non-empty fields and no date after one.
TEST_F(Closing, CarryAndAddRowInTheForm) {
  auto f = openForm(day);
  ui::BrowseModel* m = model(*f);
  const int nd = m->columnOfField(QStringLiteral("nd"));
  const int sumst = m->columnOfField(QStringLiteral("sumst"));
  ASSERT_GE(nd, 0);
  ASSERT_GE(sumst, 0);
  auto underlined = [&](int c) { return m->headerData(c, Qt::Horizontal, Qt::FontRole).value<QFont>().underline(); };
  EXPECT_TRUE(underlined(nd));
  EXPECT_FALSE(underlined(sumst));

  // Before any column command: only the header.
  f->grid1()->setCurrentIndex(m->index(0, 0));
  const int rows = m->rowCount();
  f->command(3)->click();
  ASSERT_EQ(m->rowCount(), rows + 1);
  DbfRecord added = m->record(rows);
  EXPECT_EQ(added.get(QStringLiteral("chet")).text().trimmed(), l.account.trimmed());
  EXPECT_EQ(added.get(QStringLiteral("dv")).date(), day);
  EXPECT_EQ(added.get(QStringLiteral("nord")).text().trimmed(), QStringLiteral("05"));
  EXPECT_TRUE(added.get(QStringLiteral("nd")).text().trimmed().isEmpty());
  EXPECT_TRUE(added.get(QStringLiteral("sumst")).number().isZero());

  acg1 = 0;
  f->command(2)->click();
  EXPECT_EQ(talk.shown().back().text, QString::fromUtf8(kNoColumn));
  acg1 = sumst + 1;
  f->command(2)->click();
  EXPECT_TRUE(opin12.get().endsWith(QStringLiteral(",SUMST")));
  EXPECT_EQ(shell::rfilv.get(), QStringLiteral("SUMST"));
  EXPECT_TRUE(underlined(sumst));

  f->grid1()->setCurrentIndex(m->index(0, 0));
  const DbfRecord first = m->record(0);
  f->command(3)->click();
  added = m->record(m->rowCount() - 1);
  EXPECT_FALSE(added.get(QStringLiteral("dv")).date().isValid());
  EXPECT_EQ(added.get(QStringLiteral("sumst")).number(), first.get(QStringLiteral("sumst")).number());
  EXPECT_EQ(added.get(QStringLiteral("nd")).text(), first.get(QStringLiteral("nd")).text());
  EXPECT_TRUE(added.get(QStringLiteral("pri")).text().trimmed().isEmpty());
  acg1 = sumst + 1;
  f->command(2)->click();
  EXPECT_FALSE(underlined(sumst));
}

class Documents : public Closing {
 protected:
  // Command4 pressed, the date field set to `to` ("" empty), pressed again.
  void press(Formad& f, bool copy, const QString& to) {
    auto click = [&] {
      if (copy) f.copyDocuments();
      else f.command(4)->click();
    };
    talk.answer(Answer::Yes);
    click();
    EXPECT_TRUE(f.dateField()->isEnabled());
    f.dateField()->setText(to);
    click();
  }
  QStringList boxes() const {
    QStringList out;
    for (const ui::Shown& s : talk.questions()) out << s.title + QLatin1Char('|') + s.text;
    return out;
  }
};

// The move to an empty date deletes the statement; No puts the header back.
TEST_F(Documents, DeleteAndNo) {
  const QDate other = day.addDays(1);
  cloneDay(td01(), other, 2);
  auto f = openForm(day);
  talk.answer(Answer::Yes);  // the first press
  talk.answer(Answer::No);
  f->command(4)->click();
  EXPECT_EQ(boxes().at(0), QStringLiteral("ПЕРЕНОС ВЫПИСКИ.|") + QString::fromUtf8(kMoveFirst));
  EXPECT_TRUE(QString::fromUtf8(kMoveFirst).contains(QStringLiteral("н") + QLatin1Char('o') + QStringLiteral("вую")));
  f->dateField()->setText(QStringLiteral("12.03.2016"));
  f->command(4)->click();
  EXPECT_EQ(shell::rdv.get(), day);
  EXPECT_EQ(shell::rchet.get(), l.account);
  EXPECT_EQ(rnbank.get(), l.bank);
  EXPECT_EQ(f->dateField()->text(), QStringLiteral("09.03.2016"));
  EXPECT_FALSE(f->dateField()->isEnabled());
  EXPECT_TRUE(f->editing());

  talk.clear();
  talk.answer(Answer::Yes).answer(Answer::Yes).answer(Answer::Yes);
  press(*f, false, QString());
  EXPECT_EQ(boxes().at(1), QStringLiteral("УДАЛЕНИЕ ВЫПИСКИ.|Будут удалены документы с бюджетного счёта ") +
                               l.account.trimmed() + QStringLiteral(" за дату 09/03/2016. Выполнить ?"));
  EXPECT_FALSE(f->editing());
  EXPECT_TRUE(postings(day).isEmpty());
  EXPECT_EQ(postings(other).size(), 2);
  const QStringList j = journalRows().filter(fixtureStation() + QStringLiteral("|2016-03-09|"));
  ASSERT_EQ(j.size(), 1);
  EXPECT_TRUE(QRegularExpression(QStringLiteral("\\d\\d:\\d\\d:\\d\\d$")).match(j[0]).hasMatch());
}

// A move puts the rows beside the target's own postings and ends the opening's journal row.
TEST_F(Documents, MoveAddsToTheTarget) {
  const QDate target = day.addDays(2);
  cloneDay(td01(), target, 2);
  auto f = openForm(day);
  talk.answer(Answer::Yes).answer(Answer::Yes);
  press(*f, false, QStringLiteral("11.03.2016"));
  EXPECT_EQ(boxes().at(1), QStringLiteral("ПЕРЕНОС ВЫПИСКИ.|Будет выполнен В РЕЖИМЕ ДОБАВЛЕНИЯ перенос документов с "
                                          "бюджетного счёта ") +
                               l.account.trimmed() + QStringLiteral(" за дату 09/03/2016    на бюджетный счёт ") +
                               l.account.trimmed() + QStringLiteral(" за дату 11/03/2016. Выполнить ?"));
  EXPECT_FALSE(f->editing());
  EXPECT_TRUE(postings(day).isEmpty());
  EXPECT_EQ(postings(target), (QStringList{"1.25", "1.25", "2.25", "2.25", "3.25"}));
  const QStringList j = journalRows().filter(fixtureStation() + QStringLiteral("|2016-03-09|"));
  ASSERT_EQ(j.size(), 1);
  EXPECT_FALSE(j[0].endsWith(QLatin1Char('|')));
}

// A move whose store fails asks the close's question even though the sums are equal; going
// back puts the open statement into the header again, so the next move starts from it.
TEST_F(Documents, AFailedMoveGoesBackToTheStatement) {
  const QDate target = day.addDays(2);
  cloneDay(td01(), target, 2);
  const QStringList from = postings(day), to = postings(target);
  auto f = openForm(day);
  setRowWrittenHook([](int row) {
    if (row == 1) fileops::failAt(fileops::Op::Write, 1);
  });
  talk.answer(Answer::Yes).answer(Answer::Yes).answer(Answer::Yes);
  press(*f, false, QStringLiteral("11.03.2016"));
  setRowWrittenHook({});
  fileops::clearFaults();
  EXPECT_EQ(talk.questions().back().text, QString::fromUtf8(kUnsavedQuestion));
  EXPECT_TRUE(f->editing());
  EXPECT_EQ(shell::rdv.get(), day);
  EXPECT_FALSE(f->dateField()->isEnabled());
  EXPECT_EQ(postings(day), from);
  EXPECT_EQ(postings(target), to);
  talk.clear();
  talk.answer(Answer::Yes).answer(Answer::Yes);
  press(*f, false, QStringLiteral("11.03.2016"));
  EXPECT_FALSE(f->editing());
  EXPECT_TRUE(postings(day).isEmpty());
  EXPECT_EQ(postings(target).size(), 5);
}

// A workstation killed in the middle of a move's store leaves both statements as they were.
TEST_F(Documents, AKilledMoveLeavesTd01AsItWas) {
  const QDate target = day.addDays(2);
  cloneDay(td01(), target, 2);
  const QStringList from = postings(day), to = postings(target);
  const pid_t kid = fork();
  if (kid == 0) {
    auto f = openForm(day);
    setRowWrittenHook([](int row) {
      if (row == 2) raise(SIGKILL);
    });
    talk.answer(Answer::Yes).answer(Answer::Yes);
    press(*f, false, QStringLiteral("11.03.2016"));
    _exit(3);
  }
  int st = 0;
  waitpid(kid, &st, 0);
  ASSERT_TRUE(WIFSIGNALED(st));
  EXPECT_EQ(postings(day), from);
  EXPECT_EQ(postings(target), to);
}

// Two workstations moving two statements into one target at once: both arrive.
TEST_F(Documents, TwoProcessesMovingIntoOneDay) {
  const QDate a = day.addDays(1), target = day.addDays(2);
  cloneDay(td01(), a, 2);
  QDir(l.root).mkdir(QStringLiteral("ST1"));
  QDir(l.root).mkdir(QStringLiteral("ST2"));
  const std::vector<int> codes = runTogether(2, [&](int k) {
    shell::dfoxus = k == 0 ? QStringLiteral("C:\\ST1\\") : QStringLiteral("C:\\ST2\\");
    auto f = openForm(k == 0 ? day : a);
    if (!f->editing()) return 8;
    talk.answer(Answer::Yes);
    f->command(4)->click();
    f->dateField()->setText(QStringLiteral("11.03.2016"));
    for (int attempt = 0; attempt < 1500; ++attempt) {
      talk.answer(Answer::Yes).answer(Answer::Yes).answer(Answer::Yes);  // a refusal: back to the statement
      f->command(4)->click();
      if (!f->editing()) return 0;
      talk.answer(Answer::Yes);
      f->command(4)->click();
      f->dateField()->setText(QStringLiteral("11.03.2016"));
      usleep(20000);
    }
    return 1;
  });
  EXPECT_EQ(codes, (std::vector<int>{0, 0}));
  EXPECT_TRUE(postings(day).isEmpty());
  EXPECT_TRUE(postings(a).isEmpty());
  EXPECT_EQ(postings(target), (QStringList{"1.25", "1.25", "2.25", "2.25", "3.25"}));
}

// The copy: without a date it says so; it appends the source's live rows to the open statement,
// stores and closes; the source is unchanged; a statement copied into itself has its rows twice.
TEST_F(Documents, CopyIntoTheOpenStatement) {
  const QDate source = day.addDays(3);
  cloneDay(td01(), source, 2);
  {
    auto t = DbfTable::open(td01());  // a deleted posting of the source stays out
    DbfRecord r = t->blank();
    r.set(QStringLiteral("dv"), Value(source));
    r.set(QStringLiteral("chet"), Value(l.account));
    r.set(QStringLiteral("nbank"), Value(l.bank));
    r.set(QStringLiteral("sumst"), Value(7));
    r.setDeleted(true);
    t->append(r);
  }
  auto f = openForm(day);
  talk.answer(Answer::Yes);
  press(*f, true, QString());
  EXPECT_EQ(talk.questions().back().text, QString::fromUtf8(kNoDateOrAccount));
  EXPECT_TRUE(f->dateField()->isEnabled());
  talk.clear();
  talk.answer(Answer::Yes).answer(Answer::Yes);
  f->dateField()->setText(QStringLiteral("12.03.2016"));
  f->copyDocuments();
  EXPECT_EQ(boxes().at(0), QStringLiteral("КОПИРОВАНИЕ ВЫПИСКИ.|Будет выполнено В РЕЖИМЕ ДОБАВЛЕНИЯ копирование документов с "
                                          "бюджетного счёта ") +
                               l.account.trimmed() + QStringLiteral(" с даты 12/03/2016\nна бюджетный счёт ") +
                               l.account.trimmed() + QStringLiteral(" на дату 09/03/2016. Выполнить ?"));
  EXPECT_FALSE(f->editing());
  EXPECT_EQ(postings(day), (QStringList{"1.25", "1.25", "2.25", "2.25", "3.25"}));
  EXPECT_EQ(postings(source), (QStringList{"1.25", "2.25"}));

  auto g = openForm(source);
  talk.answer(Answer::Yes).answer(Answer::Yes).answer(Answer::Yes);
  press(*g, true, QStringLiteral("12.03.2016"));
  EXPECT_FALSE(g->editing());
  EXPECT_EQ(postings(source), (QStringList{"1.25", "1.25", "2.25", "2.25"}));
}

}  // namespace
}  // namespace orve::statement
