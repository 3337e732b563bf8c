// The requisites page: the protected code and department, saving into the workstation record and
// the journal of current users (also from two processes at once and from a killed one), and the
// page's controls.
#include "workstation/requisites.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/dbf/journal.h"
#include "platform/ui/events.h"
#include "platform/ui/keys.h"
#include "workstation/fset.h"
#include "workstation/fset_form.h"
#include "workstation/registration.h"
#include "workstation/tables.h"
#include "shell/roles.h"
#include "workstation/tests/ws_fixture.h"

namespace orve::workstation::test {
namespace {

using namespace orve::shell;

// The base state is a session of 2015, month 03, department ОТДЕЛ and the code KOVRIDAN. The
// session's user is ivanov, as the rows that a save writes show, so every row count for ivanov
// below is about the page's own user.
class RequisitesTest : public WsTest {
 protected:
  void SetUp() override {
    // The base fixture and the year's journals are set up first, because registered() deletes and
    // rebuilds the file that registr_journ names.
    WsTest::SetUp();
    session2015();
    journals2015();
    grgod = QStringLiteral("2015");
    grmes = QStringLiteral("03");
    grotdel = QStringLiteral("ОТДЕЛ");
    registered(QStringLiteral("KOVRIDAN"));
  }
  // Rebuilds the registration journal and gives the session the same code, so both agree after
  // each call. A test that needs them to differ assigns grparol afterwards. The user's row is
  // spelled " IVANOV", with a space and in capitals, so the page has to find it regardless of
  // spacing and case. The petrov row holds KOVRIDANS, a code that must not count for ivanov.
  void registered(const QString& code) {
    QFile::remove(real(registr_journ.get()));
    makeTable(real(registr_journ.get()), registrFields(),
              {{QStringLiteral("petrov"), QStringLiteral("KOVRIDANS"), QStringLiteral("01/01/2025"), QStringLiteral("ОТДЕЛ")},
               {QStringLiteral(" IVANOV"), code, QStringLiteral("01/01/2025"), QStringLiteral("ОТДЕЛ")}});
    grparol = code; roles::setRegistered(grparol.get());
  }
  QString current() const { return real(curr_journ.get()); }
  // Replaces the whole journal of current users, so the rows passed in are its full content at
  // that moment.
  void sessions(const std::vector<std::vector<Value>>& rows) {
    QFile::remove(current());
    makeTable(current(), currentFields(), rows);
  }
  int rowsOfUser(const QString& user) {
    int n = 0;
    // Uses sameUser instead of a plain comparison, so spellings that the program treats as one
    // user are counted together. A result of 1 means the user's row was neither lost nor doubled.
    for (const auto& r : rowsOf(current())) n += sameUser(r.at(QStringLiteral("klient")), user) ? 1 : 0;
    return n;
  }
};

// leaveCode gets the typed text and the key that left the field, and returns whether the code was
// taken. The table shows the rule: the unchanged code passes with Tab, a changed one needs Ctrl+W
// and also permission, which comes from the user's journal row or from the administrator's code.
TEST_F(RequisitesTest, CodeTakesEffectOnlyConfirmedAndAllowed) {
  Requisites page;
  page.activate();
  EXPECT_EQ(Requisites::maskedCode(), QStringLiteral("********"));
  const QString refused = QStringLiteral("Пароль не изменён.Ошибка доступа.Нажмите -Enter.");
  struct Case {
    const char* what;
    const char* session;  // code of the session and of the journal row ("" for none)
    const char* typed;
    int key;
    bool taken;
  };
  const Case cases[] = {
      {"the own code again", "KOVRIDAN", "KOVRIDAN", ui::key::Tab, true},
      {"a new code left with Tab", "KOVRIDAN", "KOVRIDANX", ui::key::Tab, false},
      {"a role code confirmed by a base user", "KOVRIDAN", "KOVRIDANS", ui::key::CtrlW, false},
      {"the journal's code confirmed", "KOVRIDAN", "KOVRIDAN", ui::key::CtrlW, true},
      {"the administrator takes any code", "KOVRIDANS", "KOVRIDANO", ui::key::CtrlW, true},
      {"the administrator with Enter", "KOVRIDANS", "KOVRIDANO", ui::key::Enter, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The session code is set before activate(), so the page opens on this case's code. ui.clear()
    // drops the previous case's message, since waits() is compared as a whole list.
    registered(QString::fromLatin1(c.session));
    ui.clear();
    page.activate();
    EXPECT_EQ(page.leaveCode(QString::fromLatin1(c.typed), c.key), c.taken);
    // A refusal puts the session code back in both variables. With KOVRIDANX typed and left with
    // Tab, grparol and tparol must both read KOVRIDAN again.
    EXPECT_EQ(grparol.get(), QString::fromLatin1(c.taken ? c.typed : c.session));
    EXPECT_EQ(tparol.get(), grparol.get());
    EXPECT_EQ(waits(), c.taken ? QStringList{} : QStringList{refused});
  }
  // The journal may hold another code for this user than the session works with.
  registered(QStringLiteral("KOVRIDANR1"));
  // Must follow registered(), which sets the session code too. Now the session has KOVRIDAN and
  // the journal KOVRIDANR1, and Ctrl+W with the journal's code is accepted although it differs
  // from the session's.
  grparol = QStringLiteral("KOVRIDAN");
  EXPECT_TRUE(page.leaveCode(QStringLiteral("KOVRIDANR1"), ui::key::CtrlW));
  EXPECT_EQ(grparol.get(), QStringLiteral("KOVRIDANR1"));
  // The field takes at most the record's width.
  grparol = QStringLiteral("KOVRIDANS"); roles::setRegistered(grparol.get());
  // Fourteen letters go in and the first ten stay, so K to N are cut off without a refusal.
  EXPECT_TRUE(page.leaveCode(QStringLiteral("ABCDEFGHIJKLMN"), ui::key::CtrlW));
  EXPECT_EQ(grparol.get(), QStringLiteral("ABCDEFGHIJ"));
}

TEST_F(RequisitesTest, DepartmentStaysWhileTheCodeFieldHoldsTheOwnCode) {
  Requisites page;
  page.activate();
  // Tab is enough here: after activate() the code field variable tparol still equals the session
  // code.
  EXPECT_TRUE(page.leaveDepartment(QStringLiteral("ПЛАНОВЫЙ"), ui::key::Tab));
  EXPECT_EQ(grotdel.get(), QStringLiteral("ПЛАНОВЫЙ"));
  // Puts another code in the field variable without confirming it. The department typed next is
  // refused, and both grotdel and totdel return to the last accepted value, ПЛАНОВЫЙ, not to the
  // ОТДЕЛ the session began with.
  tparol = QStringLiteral("ДРУГОЙ");
  EXPECT_FALSE(page.leaveDepartment(QStringLiteral("КАССА"), ui::key::Tab));
  EXPECT_EQ(grotdel.get(), QStringLiteral("ПЛАНОВЫЙ"));
  EXPECT_EQ(totdel.get(), QStringLiteral("ПЛАНОВЫЙ"));
  EXPECT_EQ(waits(), QStringList{QStringLiteral("Отдел не изменён.Ошибка доступа.Нажмите -Enter.")});
  // The department refused with Tab a moment ago is taken with Ctrl+W.
  EXPECT_TRUE(page.leaveDepartment(QStringLiteral("КАССА"), ui::key::CtrlW));
  EXPECT_EQ(grotdel.get(), QStringLiteral("КАССА"));
}

TEST_F(RequisitesTest, SaveWritesTheRecordAndOneSessionRowOfToday) {
  const QDate today(2026, 12, 27);
  // Two rows belong to ivanov under different spellings, one of today and one of yesterday;
  // petrov's is of today and sidorov's a week old. The save drops both ivanov rows and the
  // outdated sidorov row, keeps petrov and appends a new row: 4 - 3 + 1 = 2.
  sessions({{Value(QStringLiteral(" ivanov ")), Value(QStringLiteral("ОТДЕЛ")), Value(QStringLiteral("KOVRIDAN")),
             Value(QStringLiteral("27/12/2026")), Value(QStringLiteral("09:00:00")), Value(QString())},
            {Value(QStringLiteral("IVANOV")), Value(QStringLiteral("ОТДЕЛ")), Value(QStringLiteral("KOVRIDAN")),
             Value(QStringLiteral("26/12/2026")), Value(QStringLiteral("09:00:00")), Value(QString())},
            {Value(QStringLiteral("petrov")), Value(QStringLiteral("КАССА")), Value(QStringLiteral("KOVRIDANS")),
             Value(QStringLiteral("27/12/2026")), Value(QStringLiteral("08:00:00")), Value(QStringLiteral("Привет"))},
            {Value(QStringLiteral("sidorov")), Value(QStringLiteral("КАССА")), Value(QStringLiteral("KOVRIDAN")),
             Value(QStringLiteral("20/12/2026")), Value(QStringLiteral("08:00:00")), Value(QString())}});
  Requisites page;
  page.activate();
  page.setName(QStringLiteral("Финансовое управление"));
  page.setInn(QStringLiteral("7701234567"));
  // The month name in grmon changes at once, while the record keeps its old month until save().
  page.setMonth(6);
  EXPECT_EQ(grmon.get(), QStringLiteral("ИЮНЬ"));
  EXPECT_NE(recordValue(QStringLiteral("mes")).text().trimmed(), QStringLiteral("06"));  // nothing written yet
  page.leaveDepartment(QStringLiteral("ПЛАНОВЫЙ"), ui::key::Tab);
  EXPECT_TRUE(page.save(today, QTime(10, 11, 12)));
  EXPECT_EQ(recordValue(QStringLiteral("inn")).text().trimmed(), QStringLiteral("7701234567"));
  EXPECT_EQ(recordValue(QStringLiteral("org")).text().trimmed(), QStringLiteral("Финансовое управление"));
  EXPECT_EQ(recordValue(QStringLiteral("parol")).text().trimmed(), QStringLiteral("KOVRIDAN"));
  EXPECT_EQ(recordValue(QStringLiteral("otdel")).text().trimmed(), QStringLiteral("ПЛАНОВЫЙ"));
  EXPECT_EQ(recordValue(QStringLiteral("mes")).text().trimmed(), QStringLiteral("06"));
  const auto rows = rowsOf(current());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].at(QStringLiteral("klient")), QStringLiteral("petrov"));
  EXPECT_EQ(rows[0].at(QStringLiteral("mesage")), QStringLiteral("Привет"));
  // The whole row is compared, so an unexpected column or value fails too. The code goes into the
  // workstation record but stays empty in this journal, which holds other users' rows as well.
  const std::map<QString, QString> mine = {{QStringLiteral("klient"), QStringLiteral("ivanov")},
                                           {QStringLiteral("otdel"), QStringLiteral("ПЛАНОВЫЙ")},
                                           {QStringLiteral("parol"), QString()},
                                           {QStringLiteral("dat"), QStringLiteral("27/12/2026")},
                                           {QStringLiteral("tim_begin"), QStringLiteral("10:11:12")},
                                           {QStringLiteral("mesage"), QString()}};
  EXPECT_EQ(rows[1], mine);
  EXPECT_TRUE(ui.shown().empty());

  // "Отменить" goes back to the record.
  grim = QStringLiteral("Другое");
  grmes = QStringLiteral("09");
  // The values come from the record as last saved: the month returns to 06, not to the 03 of
  // SetUp, and the month name is worked out again to match.
  page.cancel();
  EXPECT_EQ(grim.get().trimmed(), QStringLiteral("Финансовое управление"));
  EXPECT_EQ(grmes.get(), QStringLiteral("06"));
  EXPECT_EQ(grmon.get(), QStringLiteral("ИЮНЬ"));
}

TEST_F(RequisitesTest, CancelTakesTheRecordsCodeOnlyUnderTheCodeRule) {
  // The administrator confirmed another code: "Отменить" brings the record's code back.
  registered(QStringLiteral("KOVRIDANS"));
  // The record needs a code of its own, as it is what cancel() reads back.
  writeRecord(QStringLiteral("parol"), Value(QStringLiteral("KOVRIDANS")));
  Requisites page;
  page.activate();
  EXPECT_TRUE(page.leaveCode(QStringLiteral("KOVRIDAN"), ui::key::CtrlW));
  // The session now works with KOVRIDAN, but the user is registered with KOVRIDANS, so the
  // record's code may return.
  page.cancel();
  EXPECT_EQ(grparol.get().trimmed(), QStringLiteral("KOVRIDANS"));
  // A base user of a shared program folder does not take an administrator's code from the record.
  registered(QStringLiteral("KOVRIDAN"));
  // The record still holds KOVRIDANS from above. The journal now gives this user KOVRIDAN, so
  // cancel() leaves the code as it is.
  page.cancel();
  EXPECT_EQ(grparol.get().trimmed(), QStringLiteral("KOVRIDAN"));
  EXPECT_EQ(tparol.get().trimmed(), QStringLiteral("KOVRIDAN"));
}

TEST_F(RequisitesTest, TwoProcessesAndAKilledOneLeaveOneRowOfTheUser) {
  // Other users of today after this user's row: a save spends its time between the removal of
  // the old row and the new one.
  std::vector<std::vector<Value>> others;
  // save() is called without a date below, so these rows carry the real current date; older rows
  // would be dropped by the first save.
  const Value today(dateText(QDate::currentDate()));
  for (int i = 0; i < 400; ++i) others.push_back({Value(QStringLiteral("user%1").arg(i)), Value(), Value(), today});
  sessions(others);
  Requisites page;
  // Gives ivanov a row before any other process starts, so exactly one row is the right count at
  // each later check.
  ASSERT_TRUE(page.save());
  // Two workstations of the same user save at once: the rewrite is one step under the file lock.
  // A save that finds the lock taken says so and changes nothing; the user saves again.
  std::vector<pid_t> children;
  for (int k = 0; k < 2; ++k) {
    pid_t pid = fork();
    if (pid == 0) {
      Requisites p;
      int saved = 0;
      // A save that meets the lock returns false and is tried again. Each child needs 50
      // successful saves within 400 attempts, so the loop ends even if the lock is never free.
      for (int i = 0; i < 400 && saved < 50; ++i) saved += p.save() ? 1 : 0;
      // _exit ends the child without running destructors or exit handlers on its copy of the
      // parent's state, and keeps it from going on with the test. The exit code carries the
      // result, because a failed expectation in a child would not reach the parent.
      _exit(saved == 50 ? 0 : 1);
    }
    children.push_back(pid);
  }
  int failed = 0;
  for (pid_t pid : children) {
    int st = 0;
    waitpid(pid, &st, 0);
    // A child ended by a signal counts as failed too, since WIFEXITED is false for it.
    failed += WIFEXITED(st) && WEXITSTATUS(st) == 0 ? 0 : 1;
  }
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(rowsOfUser(QStringLiteral("ivanov")), 1);

  // A workstation killed in the middle of its save leaves the journal as before or after it.
  for (int round = 0; round < 15; ++round) {
    pid_t pid = fork();
    if (pid == 0) {
      Requisites p;
      // Has no exit of its own; the child saves until SIGKILL ends it.
      for (;;) p.save();
    }
    // The wait grows from 3 ms in round 0 to 31 ms in round 14, so the kill lands at different
    // points of a save.
    usleep(1000 * (3 + round * 2));
    kill(pid, SIGKILL);
    int st = 0;
    // The child must be gone before recovery starts, otherwise it could still be writing to the
    // files that are being recovered and counted.
    waitpid(pid, &st, 0);
    // Recovery has to run before the count, as a killed save may leave an unfinished rewrite
    // behind. The assertion then stops at the first bad round, since later rounds would start from
    // its journal.
    Transactions::recoverFolder(real(QStringLiteral("C:\\F2015")));
    ASSERT_EQ(rowsOfUser(QStringLiteral("ivanov")), 1) << "round " << round;
  }
}

TEST_F(RequisitesTest, PageControls) {
  FsetForm form(QStringLiteral("1"));
  form.resize(900, 560);
  // Focus and key events below need a shown and active window.
  ui::showActive(form);
  form.start();
  auto* pages = form.control<QTabWidget>(QStringLiteral("pageframe1"));
  pages->setCurrentIndex(2);
  QWidget* page = pages->widget(2);
  for (const char* name : {"grim", "grinn", "grparol", "grotdel", "Cmb1", "Command1", "Command2"})
    EXPECT_NE(page->findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
  auto* code = page->findChild<QLineEdit*>(QStringLiteral("grparol"));
  EXPECT_EQ(code->displayText(), QStringLiteral("********"));
  // The same width of ten that leaveCode cuts a longer code to.
  EXPECT_EQ(code->maxLength(), 10);
  code->setFocus();
  code->selectAll();
  ui::typeText(code, QStringLiteral("KOVRIDANS"));
  // Tab takes the real leaving path through the control. KOVRIDANS is refused for this base user,
  // so both the variable and the field's text go back to KOVRIDAN.
  ui::pressKey(code, Qt::Key_Tab);
  EXPECT_EQ(grparol.get().trimmed(), QStringLiteral("KOVRIDAN"));
  EXPECT_EQ(code->text(), QStringLiteral("KOVRIDAN"));
  EXPECT_EQ(page->findChild<QComboBox*>(QStringLiteral("Cmb1"))->currentText(), QStringLiteral("МАРТ"));
  auto* name = page->findChild<QLineEdit*>(QStringLiteral("grim"));
  name->setFocus();
  ui::typeText(name, QStringLiteral("Управление"));
  // Typing reaches grim directly; the record gets the name when Command2 is clicked.
  EXPECT_EQ(grim.get(), QStringLiteral("Управление"));
  page->findChild<QPushButton*>(QStringLiteral("Command2"))->click();
  EXPECT_EQ(recordValue(QStringLiteral("org")).text().trimmed(), QStringLiteral("Управление"));
  form.grab().save(tmp.file(QStringLiteral("rekv.png")));
  // With the variable set, the picture is also copied to that folder. QFile::copy does not
  // overwrite, so an earlier rekv.png there stays.
  if (qEnvironmentVariableIsSet("ORVE_KEEP_PICTURES"))
    QFile::copy(tmp.file(QStringLiteral("rekv.png")), qEnvironmentVariable("ORVE_KEEP_PICTURES") + QStringLiteral("/rekv.png"));
  // Leaving the page for page 2 keeps page 2 enabled and shows it.
  pages->setCurrentIndex(1);
  EXPECT_TRUE(pages->isTabEnabled(1));
  form.closeForm();
}

}  // namespace
}  // namespace orve::workstation::test
