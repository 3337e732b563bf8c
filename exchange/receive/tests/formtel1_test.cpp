// The transfer form through its window: the opening values by working month, year and kind of
// budget, the month list's rule, the exchange folder in asostel.mem, and the register and
// archive buttons.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "exchange/telarchive.h"
#include "exchange/telfiles.h"
#include "exchange/tests/fixture.h"
#include "maintenance/arj/arj.h"
#include "maintenance/arj/tests/arj_fixture.h"
#include "platform/mem/memfile.h"
#include "platform/ui/events.h"
#include "platform/ui/forms.h"
#include "platform/ui/mainwindow.h"
#include "shell/expcodes.h"
#include "shell/toolbar.h"

namespace orve::exchange {
namespace {

using test::Row;

template <class W>
W* child(const std::unique_ptr<ui::Form>& f, const char* name) {
  W* w = f->findChild<W*>(QString::fromLatin1(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}
bool enabled(const std::unique_ptr<ui::Form>& f, const char* name) { return child<QWidget>(f, name)->isEnabled(); }

// A branch of 2005 in March 2024 with the real archiver and an exchange folder `out`.
struct Branch : test::Installation {
  QString out = dir.path() + "/obmen";
  Branch() : Installation(2024, 3) {
    shell::vvvkrn = "1037";
    shell::grgod = "2005";
    telPacker() = arj::addFilesListed;
    QDir().mkpath(out);
  }
  ~Branch() { telPacker() = nullptr; }
};

// Opening by working month 12, year and kind of budget; header boxes and Command4 never enabled.
TEST(Formtel1, Opening) {
  test::Installation t(2024, 12);
  shell::vvvkrn = "1037";
  struct Case {
    const char* year;
    int vvvbud;
    bool reports, reg;
  };
  for (const Case& c : {Case{"2006", 1, false, true}, Case{"2005", 1, true, true}, Case{"2005", 2, true, false}}) {
    shell::grgod = c.year;
    shell::vvvbud = c.vvvbud;
    auto f = formtel1Form();
    EXPECT_EQ(child<QComboBox>(f, "Combo1")->currentText(), "на 1 января");
    EXPECT_EQ(child<QLineEdit>(f, "Text15")->text(), "MO103712.arj");
    for (const char* b : {"Command9", "Command1", "Command2"}) EXPECT_EQ(enabled(f, b), c.reports) << c.year << b;
    EXPECT_EQ(enabled(f, "Command3"), c.reg) << c.vvvbud;
    EXPECT_FALSE(enabled(f, "Command4"));
    for (int i = 0; i < 9; ++i) EXPECT_FALSE(f->findChild<QWidget*>(QStringLiteral("Thead%1").arg(i))->isEnabled());
  }
}

// The month list sets the register's month and the working date only.
TEST(Formtel1, MonthRule) {
  test::Installation t(2024, 12);
  shell::vvvkrn = "1037";
  auto f = formtel1Form();
  auto* combo = child<QComboBox>(f, "Combo1");
  ui::pressKey(combo, Qt::Key_Home);
  ui::pressKey(combo, Qt::Key_Down);
  EXPECT_EQ(combo->currentText(), "на 1 марта");
  const QDate today = QDate::currentDate();
  if (today.month() != 2) {
    EXPECT_EQ(shell::rdv.get(), QDate(2024, 2, 29));
  }
  ui::pressKey(combo, Qt::Key_Home);
  for (int i = 1; i < today.month(); ++i) ui::pressKey(combo, Qt::Key_Down);
  EXPECT_EQ(shell::rdv.get(), today);
  EXPECT_EQ(child<QLineEdit>(f, "Text15")->text(), "MO103712.arj");
  EXPECT_EQ(child<QLineEdit>(f, "Text13")->text(), "O65001.dbf");
}

// asostel.mem: made at the first opening with the database folder; a folder picked with
// "Обзор" is shown, saved at once and offered next time; a cancelled dialog keeps it.
TEST(Formtel1, ExchangeFolderFile) {
  test::Installation t(2024, 3);
  const QString mem = t.station("asostel.mem");
  ASSERT_FALSE(QFile::exists(mem));
  {
    auto f = formtel1Form();
    EXPECT_TRUE(QFile::exists(mem));
    Var<QString> put1{"asosput1"}, put9{"asosput9"};
    EXPECT_EQ(put1.get(), shell::puth.get());
    EXPECT_EQ(put9.get(), shell::puth.get());
    const QString picked = t.dir.path() + "/obmen";
    QDir().mkpath(picked);
    t.ui.reply(picked);
    test::click(child<QPushButton>(f, "Bcdobutton4"));
    EXPECT_EQ(child<QLineEdit>(f, "obzor")->text(), paths::shown(picked + "/"));
    put1 = "elsewhere";
    ASSERT_TRUE(restoreMem(paths::joinStored(shell::dfoxus.get(), "asostel.mem"), "asos*"));
    EXPECT_EQ(put1.get(), picked + "/");
    t.ui.cancel();
    test::click(child<QPushButton>(f, "Bcdobutton4"));
    EXPECT_EQ(put1.get(), picked + "/");
    EXPECT_EQ(put9.get(), shell::puth.get());
  }
  Var<QString> put1{"asosput1"};
  put1 = "x";
  auto f = formtel1Form();
  EXPECT_EQ(put1.get(), t.dir.path() + "/obmen/");
}

// The register button and the archive button through the window; the form as opened after
// the archive build (a typed archive name is gone).
TEST(Formtel1, RegisterAndArchiveButtons) {
  Branch t;
  shell::vvvobf = 1;
  t.replaceRows("td01", {{{"dv", QDate(2024, 3, 3)}, {"nd", "A"}, {"nk", "B"}, {"sumst", Decimal::fromInt(5)}}});
  test::layTable(t.file("ispol/f5003.dbf"), test::kF50, {{{"vo", "2"}, {"kod", "0104"}, {"fm", Decimal::fromInt(1)}}});
  test::layTable(t.file("ispol/raifo03.dbf"), test::kRaifo, {});
  test::layTable(t.file("ispol/f5103.dbf"), test::kF51, {});
  test::layTable(t.file("ispol/raifos03.dbf"), test::kRaifos, {});
  const QString& out = t.out;
  auto f = formtel1Form();
  t.ui.reply(out);
  test::click(child<QPushButton>(f, "Bcdobutton4"));
  test::click(child<QPushButton>(f, "Command3"));
  EXPECT_EQ(orve::test::arjListed(out + "/MO103703.arj"), QStringList{"reestr.dbf"});
  EXPECT_TRUE(QFile::exists(out + "/bu103703.dbf"));
  child<QLineEdit>(f, "Text15")->setText("typed.arj");
  test::click(child<QPushButton>(f, "Command2"));
  EXPECT_EQ(orve::test::arjListed(out + "/typed.arj"), (QStringList{"O65001.dbf", "O65101.dbf", "reestr.dbf"}));
  EXPECT_EQ(t.ui.texts().filter("готов для передачи").size(), 2);
  EXPECT_EQ(child<QLineEdit>(f, "Text15")->text(), "MO103703.arj");
}

// While the form is open no other database can be chosen and `kdr` is today; Esc closes it
// through the wait message "Выход", clears the print condition and the help command and gives
// the main tool bar back its database choice with the colour button disabled.
TEST(Formtel1, OpeningAndClosingState) {
  test::Installation t(2024, 3);
  ui::MainWindow main;
  shell::budgetst bar(main);
  shell::setOtlbo(&bar);
  QAction* base = bar.actionOf(QStringLiteral("bcbasbutton1"));
  QAction* colour = bar.actionOf(QStringLiteral("bccleabutton1"));
  shell::expcodes::kdr = QDate(2020, 1, 1);
  {
    auto f = formtel1Form();
    EXPECT_FALSE(base->isEnabled());
    EXPECT_EQ(shell::blokirovka.get(), 1);
    EXPECT_EQ(shell::expcodes::kdr.get(), QDate::currentDate());
    colour->setEnabled(true);
    shell::uslprint = "FOR vo = '1'";
    shell::mhelp = "help";
    t.ui.clear();
    ui::pressKey(f.get(), Qt::Key_Escape);
    EXPECT_TRUE(f->released());
    ASSERT_FALSE(t.ui.shown().empty());
    const ui::Shown& w = t.ui.shown().front();
    EXPECT_EQ(w.kind, ui::Shown::Wait);
    EXPECT_EQ(w.text, "Выход");
    EXPECT_DOUBLE_EQ(w.timeout, 0.1);
    EXPECT_TRUE(w.nowait);
  }
  EXPECT_TRUE(base->isEnabled());
  EXPECT_FALSE(colour->isEnabled());
  EXPECT_TRUE(shell::uslprint.get().isEmpty());
  EXPECT_TRUE(shell::mhelp.get().isEmpty());
  EXPECT_EQ(shell::blokirovka.get(), 0);
  shell::setOtlbo(nullptr);
}

// A register that cannot be written stops the archive build: its message, then "Создание
// архива прервано.", no archive, and the form as freshly opened (the month chosen and the name
// typed are gone).
TEST(Formtel1, ResetAfterAFailedBuild) {
  Branch t;
  shell::vvvbud = 1;
  const QString& out = t.out;
  orve::test::writeFile(out + "/MO103703.arj", "earlier");
  QDir().mkpath(t.station("reestr.dbf"));  // a folder where the register goes
  auto f = formtel1Form();
  t.ui.reply(out);
  test::click(child<QPushButton>(f, "Bcdobutton4"));
  auto* combo = child<QComboBox>(f, "Combo1");
  ui::pressKey(combo, Qt::Key_Home);
  EXPECT_EQ(combo->currentText(), "на 1 февраля");
  child<QLineEdit>(f, "Text15")->setText("typed.arj");
  child<QLineEdit>(f, "Text13")->setText("typed.dbf");
  t.ui.clear();
  test::click(child<QPushButton>(f, "Command2"));
  const auto said = t.ui.questions();
  ASSERT_GE(said.size(), 2u);
  EXPECT_EQ(said[said.size() - 2].text, "Сбой при записи реестра.");
  EXPECT_EQ(said[said.size() - 2].title, "Реестр");
  EXPECT_EQ(said.back().text, "Создание архива прервано.");
  EXPECT_EQ(said.back().title, "Архив отчетов");
  EXPECT_EQ(said.back().icon, ui::Icon::Critical);
  EXPECT_EQ(orve::test::readFile(out + "/MO103703.arj"), "earlier");
  EXPECT_FALSE(QFile::exists(t.station("typed.dbf")));
  EXPECT_FALSE(QFile::exists(out + "/typed.arj"));
  EXPECT_EQ(combo->currentText(), "на 1 апреля");
  EXPECT_EQ(child<QLineEdit>(f, "Text13")->text(), "O65001.dbf");
  EXPECT_EQ(child<QLineEdit>(f, "Text15")->text(), "MO103703.arj");
  const QDate today = QDate::currentDate();
  EXPECT_EQ(shell::rdv.get(), today.month() == 3 ? today : QDate(2005, 3, 31));
}

}  // namespace
}  // namespace orve::exchange
