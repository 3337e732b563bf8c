// Saved statement sets: the list table and its older layout, the round trip of a set, the
// common list without the administrator role, closing with and without a second workstation,
// and two workstations saving sets at once.
#include "books/ledger/stsets.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>

#include "books/ledger/tests/page1_fixture.h"
#include "platform/mem/memfile.h"
#include "shell/roles.h"
#include "platform/ui/browse.h"

namespace orve::books {
namespace {

using stsets::List;
using stsets::SetsForm;
using test1::Page1;

// Puts a function in place of the modal list form for one scope: statementSets() hands it the
// form, and the test acts on that form as a user would. The destructor empties the hook and does
// not bring back an earlier one, so of two objects alive together the later one counts.
struct ShowSets {
  explicit ShowSets(std::function<void(SetsForm&)> f) { stsets::showSets = std::move(f); }
  ~ShowSets() { stsets::showSets = nullptr; }
};

// Adds a row straight to the table, past the form, so no set file is written for it. Closing the
// list treats such a row as one whose set is gone, unless the test writes the file itself.
void addRow(const QString& path, int n, const QString& account, const QString& maket = QString()) {
  auto t = DbfTable::open(path);
  DbfRecord r = t->blank();
  r.set(QStringLiteral("vednom"), n);
  r.set(QStringLiteral("vednd"), account);
  r.set(QStringLiteral("maket"), maket);
  t->append(r);
}

// Counts the wait messages with exactly this text; each comparison adds 0 or 1.
int waits(const ui::ScriptedInteraction& ui, const char* text) {
  int n = 0;
  for (const ui::Shown& s : ui.shown()) n += s.kind == ui::Shown::Wait && s.text == QString::fromUtf8(text);
  return n;
}

// Counts the physical records, those marked deleted included, so a lower number proves that rows
// were really taken out of the table and not just marked.
int rows(const QString& path) {
  auto t = DbfTable::open(path, OpenMode::ReadOnly);
  return static_cast<int>(t->recordCount());
}

// A list in the older layout, with a numeric vednom and no maket, must come out of ensureList()
// with the new fields and its rows unchanged.
TEST(StatementSets, ListTableLayoutAndRebuild) {
  test::TempDir d;
  const QString path = d.file("VEDSP.DBF");
  {
    auto t = DbfTable::create(path, {DbfField::N(QStringLiteral("vednom"), 2), DbfField::C(QStringLiteral("vednd"), 12),
                                     DbfField::C(QStringLiteral("vedpri"), 100)});
    // Numbers with a gap, 3 and 7, would show it if the rebuild renumbered the rows.
    for (int n : {3, 7}) {
      DbfRecord r = t->blank();
      r.set(QStringLiteral("vednom"), n);
      r.set(QStringLiteral("vedpri"), QStringLiteral("Примечание %1").arg(n));
      t->append(r);
    }
  }
  stsets::ensureList(path);
  // The result is read by a separate Python library, so the layout and the cp1251 texts are not
  // judged by the same DbfTable code that wrote them.
  const test::ProcessResult r = test::runPython(QStringLiteral(R"(
import sys, dbfread
t = dbfread.DBF(sys.argv[1], encoding='cp1251')
print(hex(t.header.dbversion))
print(' '.join('%s:%s:%d' % (f.name.lower(), f.type, f.length) for f in t.fields))
for r in t: print(r['VEDNOM'], r['VEDPRI'])
)"), {path});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(r.out, "0x30\nvednom:I:4 vednd:C:12 vedpri:C:100 maket:C:20\n3 Примечание 3\n7 Примечание 7\n");
}

// Three openings of the list in a row: the first saves a set, the second chooses it after the
// selection has been changed, and the third chooses it when its file is gone.
TEST(StatementSets, RoundTripRestoresTheSelectionAndTheBoxes) {
  Page1 x;
  x.ui.setWindows({});
  rnd = QStringLiteral("1 302 11 730 ");
  cd1 = 18;
  ck = 9;
  cs8 = 11;
  // Both kinds of quote stand in the value, so a set file that mishandled either would fail the
  // comparison after the second opening.
  uslorg = QStringLiteral("bsporg1.korg == 'a\"b'");
  nrkrn = QStringLiteral("001");
  radm1 = QStringLiteral("012");
  x.box("Cd5")->setChecked(true);  // a level is ticked: the flags stay 0
  x.options("Optiongroup1")->setValue(2);
  x.options("Optiongroup2")->setValue(4);
  x.f.optiongroup3->setValue(2);
  const QString list = stsets::listPath(List::Personal);
  {
    ShowSets s([&](SetsForm& f) {
      EXPECT_EQ(f.op->value(), 2);
      // The form opens on the common list, value 2; 1 switches to the personal list, whose set
      // files lie in the workstation's folder.
      f.op->setValue(1);
      EXPECT_EQ(f.windowTitle(), "Личный список ведомостей.");
      ASSERT_EQ(f.model()->rowCount(), 1) << "an empty list gets the chosen account";
      EXPECT_EQ(f.model()->headerOf(0), "№");
      EXPECT_EQ(f.model()->headerOf(1), "Счёт");
      EXPECT_EQ(f.model()->headerOf(2), "Примечания");
      EXPECT_EQ(f.model()->headerOf(3), "Карточка по счёту");
      // Until leaveGrid() has been called no row counts as chosen, so save, choose and remove each
      // give the same message and do nothing else: three messages in all.
      f.save();
      f.choose();
      f.remove();
      EXPECT_EQ(waits(x.ui, stsets::kNotChosen), 3) << "before the grid was entered";
      // The selection is taken when the list opens. The set saved below must therefore hold 1 302
      // 11 730, which the check after the second opening confirms.
      rnd = QStringLiteral("2 000 00 000 ");  // a change while the list is open is not saved
      f.leaveGrid();
      // Column 3 is the card's name; choosing the set later brings it back in `karta`.
      f.model()->edit(0, 3, QStringLiteral("KARTA2"));
      f.save();
      rnd = QStringLiteral("1 302 11 730 ");
    });
    stsets::statementSets(x.f);
  }
  EXPECT_EQ(rows(list), 1);
  EXPECT_TRUE(QFile::exists(x.station.file("vedsp1.mem")));
  // Another selection, then the set chosen.
  rnd = QString();
  // Every value is moved away from the saved one first; otherwise a set that restored nothing
  // would pass as well.
  cd1 = 4;
  ck = 14;
  uslorg = QString();
  nrkrn = QString();
  radm1 = QString();
  x.options("Optiongroup1")->setValue(1);
  x.box("Ck8")->setChecked(true);
  {
    ShowSets s([&](SetsForm& f) {
      f.op->setValue(1);
      f.leaveGrid();
      f.choose();
    });
    stsets::statementSets(x.f);
  }
  EXPECT_EQ(rnd.get(), "1 302 11 730 ");
  EXPECT_EQ(cd1.get(), 18);
  EXPECT_EQ(ck.get(), 9);
  EXPECT_EQ(uslorg.get(), "bsporg1.korg == 'a\"b'");
  EXPECT_EQ(nrkrn.get(), "001");
  EXPECT_EQ(radm1.get(), "012");
  EXPECT_EQ(karta.get().trimmed(), "KARTA2");
  EXPECT_EQ(x.options("Optiongroup1")->value(), 2);
  EXPECT_EQ(x.options("Optiongroup2")->value(), 4);
  EXPECT_EQ(x.f.optiongroup3->value(), 2);
  // Exactly one revenue box may be ticked, the one of level 18. Among the account boxes only Ck7
  // may be, so the Ck8 ticked before the choice has to be cleared again.
  for (const LevelBox& b : kRevenueBoxes) EXPECT_EQ(x.box(b.name)->isChecked(), b.level == 18) << b.name;
  for (const AccountBox& b : kAccountBoxes) EXPECT_EQ(x.box(b.name)->isChecked(), QString::fromLatin1(b.name) == "Ck7") << b.name;
  EXPECT_TRUE(x.box("cs")->isChecked());
  EXPECT_FALSE(x.box("Check4")->isChecked());
  EXPECT_EQ(cd1.get(), 18) << "the boxes' handlers did not run";
  // A set file gone: the list closes, nothing changes, and the row is removed.
  QFile::remove(x.station.file("vedsp1.mem"));
  // 13 is neither the saved 18 nor the 4 used before, so it shows whether the failed choice
  // touched the selection.
  cd1 = 13;
  {
    ShowSets s([&](SetsForm& f) {
      f.op->setValue(1);
      f.leaveGrid();
      f.choose();
    });
    stsets::statementSets(x.f);
  }
  EXPECT_EQ(cd1.get(), 13);
  EXPECT_EQ(rows(list), 0);
}

// With every revenue box unticked, opening and closing the list must leave cd1 at 0 and tick none
// of the boxes. The empty account also keeps the add button disabled.
TEST(StatementSets, NoRevenueLevelClearsTheRevenueBoxes) {
  Page1 x;
  for (const LevelBox& b : kRevenueBoxes) x.box(b.name)->setChecked(false);
  rnd = QString();
  ShowSets s([](SetsForm& f) { EXPECT_FALSE(f.addButton->isEnabled()) << "no account chosen"; });
  stsets::statementSets(x.f);
  EXPECT_EQ(cd1.get(), 0);
  for (const LevelBox& b : kRevenueBoxes) EXPECT_FALSE(x.box(b.name)->isChecked()) << b.name;
}

// Row 1 has a set file in the shared folder and row 2 has none, which makes row 2 due for removal
// at closing. Without the administrator role even that must not happen; with the role it does, and
// one row is left.
TEST(StatementSets, CommonListIsReadOnlyWithoutTheAdministrator) {
  Page1 x;
  const QString common = stsets::listPath(List::Common);
  stsets::ensureList(common);
  addRow(common, 1, QStringLiteral("1 302 11 730"));
  addRow(common, 2, QStringLiteral("1 302 11 730"));
  stsets::keepSelection();
  stsets::writeSet(x.db.file("vedsp1.mem"));
  // Comparing the whole file byte by byte catches a deletion mark as well, which a count of
  // records would miss.
  const QByteArray before = test::readFile(common);
  rnd = QStringLiteral("1 302 11 730  ");
  {
    ShowSets s([&](SetsForm& f) {
      EXPECT_EQ(f.windowTitle(), "Общий список ведомостей.");
      EXPECT_FALSE(f.addButton->isEnabled());
      EXPECT_FALSE(f.saveButton->isEnabled());
      EXPECT_FALSE(f.deleteButton->isEnabled());
      EXPECT_TRUE(f.model()->readOnly());
      f.leaveGrid();
      // Called directly, past the disabled buttons, so the methods themselves have to refuse the
      // change.
      f.remove();
      f.save();
      f.op->setValue(1);  // the personal list can be changed
      EXPECT_TRUE(f.addButton->isEnabled());
      EXPECT_TRUE(f.deleteButton->isEnabled());
      // Back to the common list before closing, so that it is the list the closing deals with.
      f.op->setValue(2);
    });
    stsets::statementSets(x.f);
  }
  EXPECT_EQ(test::readFile(common), before) << "row 2 has no set file, yet nothing changed";
  // The administrator's closing removes it.
  shell::grparol = shell::roles::admin();
  {
    ShowSets s([&](SetsForm& f) { EXPECT_TRUE(f.addButton->isEnabled()); });
    stsets::statementSets(x.f);
  }
  EXPECT_EQ(rows(common), 1);
}

// A new row gets the highest number plus one, marked rows included: 1 and a marked 5 give 6. The
// closing then drops the marked row with its set file, and after number 99 no row can be added.
TEST(StatementSets, NumbersDeletionAndTheFullList) {
  Page1 x;
  const QString list = stsets::listPath(List::Personal);
  stsets::ensureList(list);
  for (int n : {1, 5}) addRow(list, n, QStringLiteral("1 302 11 730"));
  {
    auto t = DbfTable::open(list);
    t->setDeleted(2, true);  // 5, marked deleted, still counts
  }
  rnd = QStringLiteral("1 302 11 730 A");  // 14 characters: compared by its first 12
  ShowSets s([&](SetsForm& f) {
    f.op->setValue(1);
    f.add();
    ASSERT_EQ(f.model()->rowCount(), 3);
    EXPECT_EQ(f.model()->record(2).text(0).trimmed(), "6");
    EXPECT_TRUE(f.saveButton->isEnabled());
    f.leaveGrid();
    f.save();  // row 6 becomes a set
    EXPECT_TRUE(QFile::exists(x.station.file("vedsp6.mem")));
    f.grid->setCurrentIndex(f.model()->index(0, 0));
    // The second call takes back the mark set by the first, so row 1 survives the closing.
    f.remove();
    f.remove();  // recalled
    EXPECT_FALSE(f.model()->isDeleted(0));
  });
  // These files are written before the form opens, as the function above runs only inside
  // statementSets(). Row 1 needs its file to stay; row 5 has one too, so its removal comes from
  // the mark alone.
  stsets::keepSelection();
  stsets::writeSet(x.station.file("vedsp1.mem"));
  stsets::writeSet(x.station.file("vedsp5.mem"));
  stsets::statementSets(x.f);
  EXPECT_EQ(rows(list), 2) << "1 and 6 stay; 5 was marked";
  EXPECT_FALSE(QFile::exists(x.station.file("vedsp5.mem")));
  {
    auto t = DbfTable::open(list);
    DbfRecord r = t->read(2);
    // After the closing, record 2 is the row numbered 6. As 99 it is the highest number, and add()
    // must answer with the message and leave two rows.
    r.set(QStringLiteral("vednom"), 99);
    t->write(r);
  }
  ShowSets full([&](SetsForm& f) {
    f.op->setValue(1);
    f.add();
    EXPECT_EQ(f.model()->rowCount(), 2);
  });
  stsets::statementSets(x.f);
  EXPECT_TRUE(x.ui.texts().contains(stsets::kFull));
}

// While the list is held elsewhere it cannot be packed: tidyList() returns false and only marks
// row 1, which has no set file. Once the holder is gone, a second call takes the row out.
TEST(StatementSets, ClosingWhileAnotherWorkstationHoldsTheList) {
  Page1 x;
  const QString list = stsets::listPath(List::Personal);
  stsets::ensureList(list);
  for (int n : {1, 2}) addRow(list, n, QStringLiteral("1"));
  stsets::keepSelection();
  stsets::writeSet(x.station.file("vedsp2.mem"));
  {
    // The handle is static so that the table stays open after the function returns, for as long as
    // `other` lives.
    test::HeldElsewhere other([&] { static auto t = DbfTable::open(list); });
    EXPECT_FALSE(stsets::tidyList(list));
    auto t = DbfTable::open(list, OpenMode::ReadOnly);
    EXPECT_EQ(t->recordCount(), 2u);
    EXPECT_TRUE(t->isDeleted(1)) << "hidden until a later closing";
    EXPECT_FALSE(t->isDeleted(2));
  }
  EXPECT_TRUE(stsets::tidyList(list));
  EXPECT_EQ(rows(list), 1);
}

TEST(StatementSets, TwoWorkstationsSaveSetsAndOneIsKilled) {
  Page1 x;
  shell::grparol = shell::roles::admin();
  const QString common = stsets::listPath(List::Common);
  stsets::ensureList(common);
  // Two workstations add a row each and save it at once.
  EXPECT_TRUE(test::inProcesses(2, [&] {
    for (int i = 0; i < 5; ++i) {
      auto t = DbfTable::open(common);
      const int n = i + 1;  // both give the same numbers: the rows stay, the files stay whole
      DbfRecord r = t->blank();
      r.set(QStringLiteral("vednom"), n);
      t->append(r);
      stsets::keepSelection();
      stsets::writeSet(stsets::setFile(x.db.path(), n));
    }
  }));
  const int both = rows(common);
  EXPECT_EQ(both, 10);
  // A workstation killed after adding a row and while writing set files leaves whole files.
  const pid_t pid = fork();
  // The child never leaves its loop, so it cannot run on into the rest of the test; only the
  // signal ends it.
  if (pid == 0) {
    addRow(common, 90, QStringLiteral("1"));
    for (;;) {
      stsets::keepSelection();
      stsets::writeSet(stsets::setFile(x.db.path(), 90));
    }
  }
  usleep(200 * 1000);
  kill(pid, SIGKILL);
  // Waiting for the child makes sure it is gone before its files are read.
  waitpid(pid, nullptr, 0);
  // A value other than the expected 22, so that 22 can only have come from the set file.
  cd1 = 1;
  EXPECT_TRUE(stsets::readSet(stsets::setFile(x.db.path(), 90))) << "a whole file";
  EXPECT_EQ(cd1.get(), 22);
  stsets::tidyList(common);
  EXPECT_EQ(rows(common), both + 1) << "every row with a set file stays";
}

}  // namespace
}  // namespace orve::books
