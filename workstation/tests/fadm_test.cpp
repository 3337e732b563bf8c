// The access form: one form at a time, its caption and the state it gives back, what each role
// sees, the edit mode of the registration page, sorting by a header, and sending a message.
#include "workstation/fadm_form.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include "platform/ui/browse.h"
#include "platform/ui/events.h"
#include "shell/commands.h"
#include "shell/formclasses.h"
#include "shell/toolbar.h"
#include "workstation/commands.h"
#include "workstation/fset.h"
#include "workstation/registration.h"
#include "shell/roles.h"
#include "workstation/tests/ws_fixture.h"

namespace orve::workstation::test {
namespace {

using namespace orve::shell;

class FadmTest : public WsTest {
 protected:
  void SetUp() override {
    WsTest::SetUp();
    session2015();
    journals2015();
    grparol = QStringLiteral("KOVRIDANS"); roles::setRegistered(grparol.get());
    makeTable(real(registr_journ.get()), registrFields(),
              {{Value(QStringLiteral("ivanov")), Value(QStringLiteral("KOVRIDANS")), Value(QStringLiteral("01/02/2024")), Value(QStringLiteral("ОТДЕЛ"))},
               {Value(QStringLiteral("petrov")), Value(QStringLiteral("KOVRIDAN")), Value(QStringLiteral("31/01/2024")), Value(QStringLiteral("КАССА"))},
               {Value(QStringLiteral("gone")), Value(QStringLiteral("KOVRIDAN")), Value(QStringLiteral("15/01/2024")), Value(QStringLiteral("КАССА"))},
               {Value(QStringLiteral("sidorov")), Value(QStringLiteral("KOVRIDANO")), Value(QStringLiteral("02/01/2023")), Value(QStringLiteral("ПЛАН"))}},
              {2});
    makeTable(real(curr_journ.get()), currentFields(),
              {{Value(QStringLiteral(" IVANOV ")), Value(QStringLiteral("ОТДЕЛ")), Value(QStringLiteral("KOVRIDANS")),
                Value(QStringLiteral("27/12/2026")), Value(QStringLiteral("09:00:00")), Value(QStringLiteral("своё"))},
               {Value(QStringLiteral("petrov")), Value(QStringLiteral("КАССА")), Value(QStringLiteral("KOVRIDAN")),
                Value(QStringLiteral("27/12/2026")), Value(QStringLiteral("08:00:00")), Value(QString())},
               {Value(QStringLiteral("sidorov")), Value(QStringLiteral("ПЛАН")), Value(QStringLiteral("KOVRIDANO")),
                Value(QStringLiteral("27/12/2026")), Value(QStringLiteral("08:30:00")), Value(QString())}});
  }
  void TearDown() override {
    closeAccessForm();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    WsTest::TearDown();
  }
  QStringList headers(ui::BrowseModel* m) {
    QStringList out;
    for (int c = 0; c < m->columnCount(); ++c) out << m->headerOf(c);
    return out;
  }
  QStringList column(ui::BrowseModel* m, int c) {
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r) out << m->displayText(r, c).trimmed();
    return out;
  }
  QString mesage(int row) { return rowsOf(real(curr_journ.get())).at(static_cast<size_t>(row)).at(QStringLiteral("mesage")); }
};

TEST_F(FadmTest, OneFormItsCaptionAndTheStateItGivesBack) {
  registerCommands();
  for (int before : {0, 1}) {
    SCOPED_TRACE(before);
    blokirovka = before;
    admppp = 0;
    pressAccess();
    FadmForm* form = FadmForm::openForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(blokirovka.get(), 1);
    EXPECT_EQ(admppp.get(), 1);
    pressAccess();
    EXPECT_EQ(FadmForm::openForm(), form);
    int forms = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) forms += qobject_cast<FadmForm*>(w) && !w->isHidden() ? 1 : 0;
    EXPECT_EQ(forms, 1);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Управление доступом. Клиент HOST#ivanov"));
    EXPECT_FALSE(form->windowTitle().contains(QStringLiteral("KOVRIDAN")));
    form->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(FadmForm::openForm(), nullptr);
    EXPECT_EQ(blokirovka.get(), before);
    EXPECT_EQ(admppp.get(), 0);
  }
  // The standard settings leave an open access form alone; the database choice ends it first.
  blokirovka = 0;
  openAccessForm();
  Commands::instance().run(QStringLiteral("fset"), {QStringLiteral("2")});
  EXPECT_NE(FadmForm::openForm(), nullptr);
  Commands::instance().run(QStringLiteral("fset"), {QStringLiteral("1")});
  EXPECT_EQ(FadmForm::openForm(), nullptr);
  EXPECT_EQ(blokirovka.get(), 0);
}

TEST_F(FadmTest, StandardSettingsOpenedOrClosedAcrossTheAccessFormLeaveTheMenuRight) {
  // The access form closes while the standard settings are open.
  blokirovka = 0;
  openAccessForm();
  {
    KeepAccessBlock keep;
    fsetOpen(QStringLiteral("2"));
    closeAccessForm();
    fsetClose();
  }
  EXPECT_EQ(blokirovka.get(), 0);
  // The access form opens while the standard settings are open, and stays.
  {
    KeepAccessBlock keep;
    fsetOpen(QStringLiteral("2"));
    openAccessForm();
    fsetClose();
  }
  EXPECT_EQ(blokirovka.get(), 1);
  closeAccessForm();
  EXPECT_EQ(blokirovka.get(), 0);
}

TEST_F(FadmTest, CodesAndEditsOnlyForTheAdministrator) {
  for (const char* code : {"KOVRIDANSX", "KOVRIDAN"}) {
    SCOPED_TRACE(code);
    grparol = QString::fromLatin1(code); roles::setRegistered(grparol.get());
    const bool admin = QByteArray(code) == "KOVRIDANSX";
    FadmForm form;
    ASSERT_NE(form.sessionsModel(), nullptr);
    const QStringList withCodes = {QStringLiteral("Клиент сети"), QStringLiteral("Отдел"), QStringLiteral("Пароль"),
                                   QStringLiteral("Дата"), QStringLiteral("Время входа"), QStringLiteral("Сообщение")};
    QStringList expected = withCodes;
    if (!admin) expected.removeAll(QStringLiteral("Пароль"));
    EXPECT_EQ(headers(form.sessionsModel()), expected);
    EXPECT_TRUE(form.sessionsModel()->readOnly());
    form.choosePage(2);
    ASSERT_NE(form.journalModel(), nullptr);
    expected = withCodes.mid(0, 4);
    if (!admin) expected.removeAll(QStringLiteral("Пароль"));
    EXPECT_EQ(headers(form.journalModel()), expected);
    EXPECT_EQ(form.journalModel()->rowCount(), 3);  // the deleted row is hidden
    EXPECT_EQ(form.journalModel()->readOnly(), !admin);
    EXPECT_EQ(form.control<QToolButton>(QStringLiteral("Bcsave"))->isEnabled(), admin);
    form.choosePage(3);
    EXPECT_EQ(form.journalModel(), nullptr);  // the message page lets the tables go
    EXPECT_EQ(form.control<QPushButton>(QStringLiteral("SentMess"))->isEnabled(), admin);
    if (!admin) {
      // Asked directly, the operations refuse as well.
      EXPECT_EQ(form.logic().toggleEdit(1), AccessAdmin::Edit::Refused);
      EXPECT_FALSE(AccessAdmin::send(QStringLiteral("всем")));
      EXPECT_EQ(mesage(1), QString());
      form.choosePage(2);
      form.journalModel()->setReadOnly(false);
      EXPECT_EQ(form.journalModel()->edit(0, 1, QStringLiteral("НОВЫЙ")), QStringLiteral("Нарушение права доступа."));
      EXPECT_EQ(rowsOf(real(registr_journ.get()))[0].at(QStringLiteral("otdel")), QStringLiteral("ОТДЕЛ"));
    }
    form.closeForm();
  }
}

// The journal of current users holds no code: the sessions page shows the administrator each
// user's code from the registration journal, whatever a row of current.dbf holds.
TEST_F(FadmTest, SessionCodesComeFromTheJournal) {
  {
    auto t = DbfTable::open(real(curr_journ.get()), OpenMode::Shared);
    for (uint32_t i = 1; i <= t->recordCount(); ++i) {
      DbfRecord r = t->read(i);
      r.set(QStringLiteral("parol"), Value(i == 3 ? QStringLiteral("KOVRIDANS") : QString()));
      t->write(r);
    }
  }
  FadmForm form;
  ui::BrowseModel* m = form.sessionsModel();
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->headerOf(2), QStringLiteral("Пароль"));
  EXPECT_EQ(column(m, 2), (QStringList{QStringLiteral("KOVRIDANS"), QStringLiteral("KOVRIDAN"), QStringLiteral("KOVRIDANO")}));
  // A code changed in the journal shows when the page is chosen again.
  form.choosePage(2);
  form.choosePage(1);
  {
    auto t = DbfTable::open(real(registr_journ.get()), OpenMode::Shared);
    DbfRecord r = t->read(4);
    r.set(QStringLiteral("parol"), Value(QStringLiteral("KOVRIDAN")));
    t->write(r);
  }
  form.choosePage(1);
  EXPECT_EQ(column(form.sessionsModel(), 2).at(2), QStringLiteral("KOVRIDAN"));
  form.closeForm();
}

TEST_F(FadmTest, EditModeOfTheRegistrationPage) {
  FadmForm form;
  ui::showActive(form);
  form.choosePage(2);
  auto* bcsave = form.control<QToolButton>(QStringLiteral("Bcsave"));
  auto* grid = form.control<ui::BrowseView>(QStringLiteral("grid2"));
  ui::BrowseModel* m = form.journalModel();
  // Both pages show their journals in the form class of the access form's grids.
  EXPECT_TRUE(qobject_cast<shell::browgrid*>(grid));
  EXPECT_TRUE(qobject_cast<shell::browgrid*>(form.control<ui::BrowseView>(QStringLiteral("grid1"))));
  EXPECT_EQ(bcsave->toolTip(), QStringLiteral("Режим корректировки"));
  bcsave->click();
  EXPECT_EQ(waits(), QStringList{QStringLiteral("Выберите запись.")});
  EXPECT_TRUE(ui.questions().empty());
  EXPECT_FALSE(form.logic().editMode());
  EXPECT_EQ(bcsave->toolTip(), QStringLiteral("Режим корректировки"));

  // A cell chosen and left: the edit mode marks its row.
  grid->setFocus();
  grid->setCurrentIndex(m->index(1, 1));
  bcsave->setFocus();
  EXPECT_EQ(coladm.get(), 2);
  EXPECT_EQ(rowadm.get(), 2);
  bcsave->click();
  EXPECT_TRUE(form.logic().editMode());
  EXPECT_EQ(bcsave->toolTip(), QStringLiteral("Запись изменений"));
  EXPECT_EQ(m->colourAt(1, 0), QColor(192, 191, 192));
  EXPECT_EQ(m->colourAt(0, 0), QColor(255, 255, 255));
  EXPECT_EQ(m->edit(1, 1, QStringLiteral("ПЛАНОВЫЙ")), QString());
  EXPECT_EQ(rowsOf(real(registr_journ.get()))[1].at(QStringLiteral("otdel")), QStringLiteral("ПЛАНОВЫЙ"));

  // Moving down past the last row appends an empty one.
  grid->setFocus();
  grid->setCurrentIndex(m->index(m->rowCount() - 1, 0));
  ui::pressKey(grid, Qt::Key_Down);
  EXPECT_EQ(m->rowCount(), 4);
  EXPECT_EQ(rowsOf(real(registr_journ.get())).size(), 4u);
  EXPECT_EQ(m->edit(3, 0, QStringLiteral("novikov")), QString());

  // Out of edit mode the grid is read-only and no row is marked.
  bcsave->click();
  EXPECT_FALSE(form.logic().editMode());
  EXPECT_EQ(rzap.get(), 0);
  EXPECT_TRUE(m->readOnly());
  EXPECT_EQ(m->colourAt(1, 0), QColor(255, 255, 255));
  grid->setCurrentIndex(m->index(m->rowCount() - 1, 0));
  ui::pressKey(grid, Qt::Key_Down);
  EXPECT_EQ(m->rowCount(), 4);
  form.grab().save(tmp.file(QStringLiteral("fadm.png")));
  if (qEnvironmentVariableIsSet("ORVE_KEEP_PICTURES"))
    QFile::copy(tmp.file(QStringLiteral("fadm.png")), qEnvironmentVariable("ORVE_KEEP_PICTURES") + QStringLiteral("/fadm.png"));
  // Choosing the page again makes the grid editable again for the administrator.
  form.choosePage(1);
  form.choosePage(2);
  EXPECT_FALSE(form.journalModel()->readOnly());
  form.closeForm();
}

TEST_F(FadmTest, SortingByAHeader) {
  FadmForm form;
  form.choosePage(2);
  ui::BrowseModel* m = form.journalModel();
  const QStringList physical = {QStringLiteral("01/02/2024"), QStringLiteral("31/01/2024"), QStringLiteral("02/01/2023")};
  EXPECT_EQ(column(m, 3), physical);
  // The sort button does nothing before a cell has been chosen.
  form.control<QToolButton>(QStringLiteral("Bcsortaz"))->click();
  EXPECT_EQ(column(m, 3), physical);
  form.headerClicked(3);
  EXPECT_EQ(column(m, 3), (QStringList{QStringLiteral("02/01/2023"), QStringLiteral("31/01/2024"), QStringLiteral("01/02/2024")}));
  EXPECT_EQ(m->headerData(3, Qt::Horizontal, Qt::BackgroundRole).value<QColor>(), QColor(216, 208, 200));
  EXPECT_EQ(m->headerData(0, Qt::Horizontal, Qt::BackgroundRole).value<QColor>(), QColor(255, 255, 255));
  EXPECT_TRUE(QFileInfo::exists(real(QStringLiteral("C:\\PROG\\qind2.idx"))));
  form.headerClicked(3);
  EXPECT_EQ(column(m, 3), physical);
  EXPECT_EQ(m->headerData(3, Qt::Horizontal, Qt::BackgroundRole).value<QColor>(), QColor(255, 255, 255));
  // The sort button sorts by the recorded column.
  form.logic().recordCell(1, 1);
  form.control<QToolButton>(QStringLiteral("Bcsortaz"))->click();
  EXPECT_EQ(column(m, 0), (QStringList{QStringLiteral("ivanov"), QStringLiteral("petrov"), QStringLiteral("sidorov")}));
  // The sessions page sorts into its own index.
  form.choosePage(1);
  form.headerClicked(4);
  EXPECT_EQ(column(form.sessionsModel(), 0), (QStringList{QStringLiteral("petrov"), QStringLiteral("sidorov"), QStringLiteral("IVANOV")}));
  EXPECT_TRUE(QFileInfo::exists(real(QStringLiteral("C:\\PROG\\qind1.idx"))));
  form.closeForm();
}

TEST_F(FadmTest, MessagesToEveryoneButTheSender) {
  const QString text = QString(60, QLatin1Char('a')) + QString(40, QLatin1Char('b'));
  ASSERT_TRUE(AccessAdmin::send(text));
  EXPECT_EQ(mesage(0), QStringLiteral("своё"));
  EXPECT_EQ(mesage(1), text.left(80));
  EXPECT_EQ(mesage(2), text.left(80));
  ASSERT_TRUE(AccessAdmin::send(QStringLiteral("второе")));
  EXPECT_EQ(mesage(1), QStringLiteral("второе"));
  ASSERT_TRUE(AccessAdmin::send(QString()));
  EXPECT_EQ(mesage(2), QString());
  EXPECT_EQ(mesage(0), QStringLiteral("своё"));

  // Through the form: the edit box is emptied after sending.
  FadmForm form;
  form.choosePage(3);
  auto* box = form.control<QPlainTextEdit>(QStringLiteral("MessWin"));
  box->setPlainText(QStringLiteral("Выйдите из программы"));
  form.control<QPushButton>(QStringLiteral("SentMess"))->click();
  EXPECT_EQ(mesage(1), QStringLiteral("Выйдите из программы"));
  EXPECT_TRUE(box->toPlainText().isEmpty());
  form.closeForm();

  // Without a journal of current users nothing is sent and the first page stays empty.
  QFile::remove(real(curr_journ.get()));
  EXPECT_FALSE(AccessAdmin::send(QStringLiteral("никому")));
  FadmForm empty;
  EXPECT_EQ(empty.sessionsModel(), nullptr);
  empty.closeForm();
}

}  // namespace
}  // namespace orve::workstation::test
