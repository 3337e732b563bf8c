// The debt-book settings: the accounts the month's general ledger offers, their update, the
// checks of the section and subsection as the cursor leaves them, the view mode while another
// workstation holds the table, the clean-up and packing after the browse (another workstation
// holding the table open, a workstation killed inside the update), and the transfer folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <unistd.h>

#include "books/ledger/ledger.h"
#include "debtbook/dolg.h"
#include "debtbook/formkred.h"
#include "debtbook/formvars.h"
#include "debtbook/tests/fixture.h"
#include "debtbook/ustdolg.h"
#include "platform/core/filelock.h"
#include "platform/engine/container.h"
#include "platform/ui/browse.h"
#include "platform/ui/events.h"
#include "platform/ui/mainwindow.h"
#include "refdata/editstate.h"
#include "shell/areas.h"
#include "shell/brwtoolbar.h"

namespace orve::debtbook::test {
namespace {

// A settings row: kind, account, section, subsection, name.
struct Setting {
  const char *vo, *ndnk, *rasd, *podrasd, *im = "";
};

// The installation of May 2024 with the month's general ledger, correspondences and settings.
struct Settings : WithForm {
  QString path = ispol(QStringLiteral("ustdolg.dbf")), ledger = ispol(QStringLiteral("kg05.dbf"));

  Settings() : WithForm(2024, 5) {}
  ~Settings() {
    ustdolgOpened() = {};
  }
  // Ledger rows: kind and account as the ledger holds it, with the blanks of its mask.
  void ledgerRows(const std::vector<std::pair<const char*, const char*>>& rows) {
    QFile::remove(ledger);
    auto t = DbfTable::create(ledger, books::ledger::ledgerFields());
    for (const auto& [vo, ndnk] : rows) {
      DbfRecord r = t->blank();
      r.set(QStringLiteral("vo"), Value(QString::fromLatin1(vo)));
      r.set(QStringLiteral("bk"), Value(QStringLiteral("000 0000 0000000 000")));
      r.set(QStringLiteral("ndnk"), Value(QString::fromLatin1(ndnk)));
      t->append(r);
    }
  }
  void correspondence(const char* nd, const char* nk, const char* im) {
    auto c = engine::Container::open(db + QStringLiteral("/budget.dbc"), OpenMode::Shared);
    addCorrespondence(c->tablePath(QStringLiteral("tsp4")), nd, nk, im);
  }
  void settings(const std::vector<Setting>& rows) {
    QFile::remove(path);
    auto t = DbfTable::create(path, ustdolgFields());
    for (const Setting& s : rows) {
      DbfRecord r = t->blank();
      for (const auto& [f, v] : {std::pair{"vo", s.vo}, {"ndnk", s.ndnk}, {"rasd", s.rasd}, {"podrasd", s.podrasd}})
        r.set(QString::fromLatin1(f), Value(QString::fromLatin1(v)));
      r.set(QStringLiteral("im"), Value(u8(s.im)));
      t->append(r);
    }
  }
  // The rows of the table as "vo|ndnk|rasd|podrasd|im" (deleted ones left out).
  QStringList rows() const { return dbfRows(path, QStringLiteral("vo,ndnk,rasd,podrasd,im")); }
  uint32_t records() const { return DbfTable::open(path, OpenMode::Shared)->recordCount(); }
  FormKred& open() {
    openForm();
    return *form;
  }
  void press(const char* name) { ui::pressKey(form->at(1, QString::fromLatin1(name)), Qt::Key_Space); }
};

void key(ui::BrowseWindow& w, int k, Qt::KeyboardModifiers m = Qt::NoModifier) { ui::pressKey(&w.view(), k, m); }

// Types `value` into the cell of `field` in `row` through its editor, then Enter.
void type(ui::BrowseWindow& w, int row, const char* field, const char* value) { typeInCell(w, row, field, value); }

int rowOf(ui::BrowseWindow& w, const char* account) {
  for (int i = 0; i < w.model().rowCount(); ++i)
    if (w.model().record(i).get(QStringLiteral("ndnk")).text().trimmed() == QString::fromLatin1(account)) return i;
  return -1;
}

// ---------------------------------------------------------------- candidates

TEST(DebtBookSettings, TheLedgersAccountsOfTheBook) {
  Settings s;
  s.ledgerRows({{"3", "1 012 01 810 0"},    // 8 in character 10, character 3 not 5
                {"3", "1 512 01 810 0"},    // 8 with 5: not taken
                {"3", "1 012 01 710 0"},    // 7 in character 10
                {"3", "1 113 01 620 0"},    // 11 in characters 3-4
                {"3", "1 205 00 000"},      // 000 in characters 10-12
                {"3", "1 013 01 620 0"},    // none of them
                {"1", "1 012 02 810 0"},    // a revenue row
                {"3", "1 012 01 810 0"}});  // the first one again
  s.correspondence("1012018100", "", "Кредиты банков");
  s.correspondence("", "1012018100", "Второе наименование");
  s.correspondence("", "1012017100", "Бюджетные кредиты");
  auto kg = DbfTable::open(s.ledger, OpenMode::Shared);
  auto c = engine::Container::open(s.db + QStringLiteral("/budget.dbc"), OpenMode::Shared);
  auto tsp4 = DbfTable::open(c->tablePath(QStringLiteral("tsp4")), OpenMode::Shared);
  QStringList got;
  for (const Candidate& k : candidateAccounts(*kg, tsp4.get())) got << k.ndnk + u'|' + k.im;
  EXPECT_EQ(got, QStringList({u8("1012018100|Кредиты банков"), u8("1012017100|Бюджетные кредиты"), u8("1113016200|"),
                              u8("120500000|")}));
}

// ---------------------------------------------------------------- the editor through the form

TEST(DebtBookSettings, WithoutTheMonthsLedgerNothingIsOpened) {
  Settings s;
  QFile::remove(s.ledger);
  s.settings({{"3", "1012018100", "1", "1"}});
  const QByteArray before = orve::test::readFile(s.path);
  bool opened = false;
  ustdolgOpened() = [&](ui::BrowseWindow&) { opened = true; };
  s.open();
  s.ui.clear();
  s.press("Command2");
  EXPECT_FALSE(opened);
  EXPECT_EQ(s.messages(), QStringList({u8("Возврат|Не просчитана книга главная за 05 месяц")}));
  EXPECT_EQ(s.ui.questions().front().icon, ui::Icon::Warning);
  EXPECT_EQ(orve::test::readFile(s.path), before);
}

// The update on Yes: accounts no longer offered go, the missing ones come with a blank section,
// a stored account with blanks counts as the candidate it is, kinds 1 and 2 stay; the rows left
// without a section go when the browse closes and the table is packed.
TEST(DebtBookSettings, TheUpdateOfTheAccountsAndTheCleanUp) {
  Settings s;
  s.ledgerRows({{"3", "1 012 01 810 0"}, {"3", "1 012 01 710 0"}, {"3", "1 205 00 000"}});
  s.correspondence("1012018100", "", "Кредиты банков");
  // The first account without blanks: the opening leaves the blanks of the second.
  s.settings({{"3", "9999999999", "1", "1"}, {"3", "1 205 00 000", "3", " "}, {"1", "1012018100", "", ""},
              {"2", "2070000000", "1", " "}});
  s.open();
  const int updates = obnovlenieKdCalls();
  QString title;
  QStringList shown;
  ustdolgOpened() = [&](ui::BrowseWindow& w) {
    title = w.title();
    for (int i = 0; i < w.model().rowCount(); ++i) {
      const DbfRecord r = w.model().record(i);
      shown << r.get(QStringLiteral("ndnk")).text().trimmed() + u'|' + r.get(QStringLiteral("rasd")).text().trimmed();
    }
    // One new account gets its section; the other is left without one.
    type(w, rowOf(w, "1012018100"), "rasd", "4");
    key(w, Qt::Key_Down);
    key(w, Qt::Key_W, Qt::ControlModifier);
  };
  s.ui.answer(ui::Answer::Yes);
  s.ui.clear();
  s.press("Command2");
  ASSERT_FALSE(s.ui.questions().empty());
  const ui::Shown q = s.ui.questions().front();
  EXPECT_EQ(q.text, u8("Выполнить обновление счетов?"));
  EXPECT_EQ(q.title, QString());
  EXPECT_EQ(q.preselected, ui::Answer::Yes);
  EXPECT_EQ(title, u8("Режим корректировки.  Установка разделов и подразделов для долговой книги"));
  EXPECT_EQ(shown, QStringList({u8("1 205 00 000|3"), u8("1012017100|"), u8("1012018100|")}));
  // The kind "1" row without a section goes too.
  EXPECT_EQ(s.rows(), QStringList({u8("3|1 205 00 000|3||"), u8("2|2070000000|1||"), u8("3|1012018100|4||Кредиты банков")}));
  EXPECT_EQ(s.records(), 3u);  // packed
  EXPECT_EQ(obnovlenieKdCalls(), updates + 1);
}

// Equal numbers ask nothing and change nothing, even when the accounts differ; an empty table
// shows one blank kind "3" row and, closed without a section, leaves no kind "3" row, so the
// calculation asks for the settings.
TEST(DebtBookSettings, EqualNumbersAndAnEmptyTable) {
  Settings s;
  s.ledgerRows({{"3", "1 012 01 810 0"}});
  s.settings({{"3", "5555555555", "1", "2"}});
  s.open();
  int browsed = 0;
  ustdolgOpened() = [&](ui::BrowseWindow& w) {
    ++browsed;
    if (browsed == 2) {
      EXPECT_EQ(w.model().rowCount(), 1);
      EXPECT_EQ(w.model().record(0).get(QStringLiteral("vo")).text(), QStringLiteral("3"));
      EXPECT_EQ(w.model().record(0).get(QStringLiteral("ndnk")).text().trimmed(), QString());
    }
    key(w, Qt::Key_Escape);
  };
  s.ui.clear();
  s.press("Command2");
  EXPECT_TRUE(s.ui.questions().empty());
  EXPECT_EQ(s.rows(), QStringList({QStringLiteral("3|5555555555|1|2|")}));

  s.settings({});
  s.ledgerRows({});
  s.press("Command2");
  EXPECT_EQ(browsed, 2);
  EXPECT_TRUE(s.rows().isEmpty());
  s.ui.clear();
  ui::pressKey(s.form->at<ui::OptionGroup>(1, QStringLiteral("rasdel"))->option(1), Qt::Key_Space);
  s.press("Bcdobutton1");
  EXPECT_EQ(s.messages(), QStringList({u8("Возврат|Выполните настройку параметров для расчета долговой книги")}));
}

// The section and subsection are checked as the cursor leaves them, changed or not; a wrong
// value keeps the cursor in its field.
TEST(DebtBookSettings, TheSectionAndSubsectionAreCheckedOnLeavingThem) {
  struct Case {
    const char *rasd, *podrasd;  // stored in the row
    const char* typed;            // typed into the field first ("" nothing)
    const char* field;            // the field left with the Right key
    const char* message;          // "title|text", "" none
  } cases[] = {
      {"1", "1", "5", "rasd", "Исправьте раздел|Выберите 1, 2, 3 или 4"},
      {"1", " ", "", "podrasd", "Исправьте подраздел|Выберите 1 или 2"},
      {"3", "1", "", "podrasd", "Исправьте подраздел|Должен быть пустой"},
      {"3", " ", "1", "podrasd", "Исправьте подраздел|Должен быть пустой"},
      {"1", "2", "", "podrasd", ""},
      {"4", " ", "", "rasd", ""},
      {"1", "1", " ", "rasd", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rasd) + "/" + c.podrasd + " " + c.typed + " " + c.field);
    Settings s;
    s.ledgerRows({{"3", "1 012 01 810 0"}});
    s.settings({{"3", "1012018100", c.rasd, c.podrasd}});
    s.open();
    int stayed = -1;
    ustdolgOpened() = [&](ui::BrowseWindow& w) {
      const int col = w.model().columnOfField(QString::fromLatin1(c.field));
      if (*c.typed)
        type(w, 0, c.field, c.typed);
      else
        w.view().setCurrentIndex(w.model().index(0, col));
      s.ui.clear();
      key(w, Qt::Key_Right);
      stayed = w.currentColumn() == col;
      key(w, Qt::Key_W, Qt::ControlModifier);
    };
    s.press("Command2");
    if (*c.message) {
      ASSERT_FALSE(s.ui.questions().empty());
      EXPECT_EQ(s.messages().front(), u8(c.message));
      EXPECT_EQ(s.ui.questions().front().icon, ui::Icon::Warning);
      EXPECT_EQ(stayed, 1);
    } else {
      EXPECT_TRUE(s.ui.questions().empty());
      EXPECT_EQ(stayed, 0);
    }
  }
}

// Another workstation holding the table: view mode, nothing asked, edited or cleaned, the file
// as it was; the contracts classifier is still rebuilt. Another workstation only having it
// open: edit mode, the clean-up done, the packing skipped without a message.
TEST(DebtBookSettings, AnotherWorkstationHoldingOrHavingTheTableOpen) {
  Settings s;
  s.ledgerRows({{"3", "1 012 01 810 0"}, {"3", "1 012 01 710 0"}, {"3", "1 205 00 000"}});
  s.settings({{"3", "1012018100", "1", "1"}, {"3", "3333333333", " ", " "}, {"1", "X", " ", " "}});
  s.open();
  const QByteArray before = orve::test::readFile(s.path);
  const int updates = obnovlenieKdCalls();
  QString title;
  bool readOnly = false;
  ustdolgOpened() = [&](ui::BrowseWindow& w) {
    title = w.title();
    readOnly = w.model().readOnly();
    shell::bcbrwtoolbar* bar = shell::brotlbBar();
    EXPECT_TRUE(bar && !bar->isShown(QStringLiteral("bcctrlybutton1")));
    if (bar) ui::pressKey(bar->button(QStringLiteral("bcdelebutton1")), Qt::Key_Space);
    key(w, Qt::Key_N, Qt::ControlModifier);
    key(w, Qt::Key_W, Qt::ControlModifier);
  };
  {
    orve::test::HeldElsewhere other(tableFileLock(s.path));
    s.ui.clear();
    s.press("Command2");
  }
  EXPECT_EQ(title, u8("Режим просмотра.  Установка разделов и подразделов для долговой книги"));
  EXPECT_TRUE(readOnly);
  EXPECT_TRUE(s.ui.questions().empty());
  EXPECT_EQ(orve::test::readFile(s.path), before);
  EXPECT_EQ(obnovlenieKdCalls(), updates + 1);

  ustdolgOpened() = [&](ui::BrowseWindow& w) { key(w, Qt::Key_W, Qt::ControlModifier); };
  {
    const QString path = s.path;
    orve::test::HeldElsewhere other([path] { DbfTable::open(path, OpenMode::Shared).release(); });
    s.ui.answer(ui::Answer::No);
    s.ui.clear();
    s.press("Command2");
  }
  EXPECT_EQ(s.messages(), QStringList({QStringLiteral("|") + u8("Выполнить обновление счетов?")}));
  EXPECT_EQ(s.rows(), QStringList({QStringLiteral("3|1012018100|1|1|")}));
  EXPECT_EQ(s.records(), 3u);  // marked deleted, not packed
}

// The delete button marks the current row only; Ctrl+N appends a kind "3" row.
TEST(DebtBookSettings, DeleteAndAppendThroughTheToolBarAndKeys) {
  Settings s;
  s.ledgerRows({{"3", "1 012 01 810 0"}, {"3", "1 012 01 710 0"}});
  s.settings({{"3", "1012017100", "4", " "}, {"3", "1012018100", "1", "1"}});
  s.open();
  ustdolgOpened() = [&](ui::BrowseWindow& w) {
    shell::bcbrwtoolbar* bar = shell::brotlbBar();
    ASSERT_TRUE(bar && bar->isShown(QStringLiteral("bcdelebutton1")) && bar->isShown(QStringLiteral("bcctrlybutton1")));
    EXPECT_FALSE(bar->isShown(QStringLiteral("bcprintbutton1")) || bar->isShown(QStringLiteral("bcrachbutton1")) ||
                 bar->isShown(QStringLiteral("bcctrlwbutton1")) || bar->isShown(QStringLiteral("bcsavebutton1")));
    w.setCurrent(rowOf(w, "1012017100"), 0);
    ui::pressKey(bar->button(QStringLiteral("bcdelebutton1")), Qt::Key_Space);
    EXPECT_EQ(w.model().rowCount(), 1);
    key(w, Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(w.model().rowCount(), 2);
    EXPECT_EQ(w.model().record(1).get(QStringLiteral("vo")).text(), QStringLiteral("3"));
    type(w, 1, "ndnk", "1012019100");
    type(w, 1, "rasd", "3");
    key(w, Qt::Key_Up);
    key(w, Qt::Key_W, Qt::ControlModifier);
  };
  s.ui.clear();
  s.press("Command2");
  EXPECT_TRUE(s.ui.questions().empty()) << s.messages().join(u'\n').toStdString();
  EXPECT_EQ(s.rows(), QStringList({QStringLiteral("3|1012018100|1|1|"), QStringLiteral("3|1012019100|3||")}));
  EXPECT_EQ(s.records(), 2u);
}

// F1 on the account opens the chart of accounts; the account chosen is kept without blanks.
TEST(DebtBookSettings, TheChartOfAccountsOnF1) {
  Settings s;
  s.ledgerRows({{"3", "1 012 01 810 0"}});
  s.settings({{"3", "1012018100", "1", "1"}});
  s.open();
  QString chosen;
  ustdolgOpened() = [&](ui::BrowseWindow& w) {
    refdata::edit::nestedOpened() = [&](ui::BrowseWindow& list) {
      list.setCurrent(list.model().rowCount() - 1, 0);
      chosen = list.model().record(list.currentRow()).get(QStringLiteral("bch")).text();
      key(list, Qt::Key_W, Qt::ControlModifier);
    };
    w.setCurrent(0, w.model().columnOfField(QStringLiteral("ndnk")));
    key(w, Qt::Key_F1);
    refdata::edit::nestedOpened() = {};
    key(w, Qt::Key_W, Qt::ControlModifier);
  };
  s.press("Command2");
  ASSERT_FALSE(chosen.trimmed().isEmpty());
  QString bare = chosen;
  bare.remove(u' ');
  EXPECT_EQ(s.rows(), QStringList{QStringLiteral("3|") + bare + QStringLiteral("|1|1|")});
}

// A workstation killed inside the update of many accounts leaves the table wholly before it or
// wholly after it.
TEST(DebtBookSettings, AnUpdateKilledHalfWayLeavesAllOrNone) {
  Settings s;
  std::vector<Setting> old;
  std::vector<std::string> accounts;
  for (int i = 0; i < 3000; ++i) accounts.push_back(std::to_string(5000000000LL + i));
  for (const std::string& a : accounts) old.push_back({"3", a.c_str(), "1", "1"});
  s.settings(old);
  std::vector<Candidate> fresh;
  for (int i = 0; i < 3000; ++i) fresh.push_back({QString::number(7000000000LL + i), QStringLiteral("NEW")});
  const pid_t pid = ::fork();
  if (pid == 0) {
    try {
      auto t = DbfTable::open(s.path, OpenMode::Shared);
      if (locks::lock(t->fd(), locks::kFileLockByte, locks::Kind::Exclusive)) updateAccounts(*t, fresh);
    } catch (...) {
    }
    ::_exit(0);
  }
  // Killed before its commit or after it: the old accounts or the new ones, never a mixture.
  orve::test::killInsideTransaction(pid, s.db + QStringLiteral("/ispol"), 5);
  { auto t = DbfTable::open(s.path, OpenMode::Shared); }
  const QStringList rows = dbfRows(s.path, QStringLiteral("im"));
  EXPECT_EQ(rows.size(), 3000);
  const auto news = rows.count(QStringLiteral("NEW"));
  EXPECT_TRUE(news == 0 || news == 3000) << news;
}

// ---------------------------------------------------------------- the transfer folder

TEST(DebtBookSettings, TheTransferFolder) {
  Settings s;
  s.ledgerRows({});
  QDir(s.dir.path()).mkpath(QStringLiteral("OUT/DK"));
  FormKred& f = s.open();
  obzord = QStringLiteral("C:\\OLD\\");
  f.at<ui::TextBox>(1, QStringLiteral("Text2"))->setText(obzord.get());
  saveOptions();
  const QString mem = s.station(QStringLiteral("asoskr.mem"));
  const QByteArray before = orve::test::readFile(mem);
  s.ui.cancel();
  s.ui.clear();
  s.press("Bcdobutton5");
  ASSERT_EQ(s.ui.shown().size(), 1u);
  EXPECT_EQ(s.ui.shown()[0].kind, ui::Shown::Folder);
  EXPECT_EQ(s.ui.shown()[0].title, u8("Долговая книга на 31/05/2024"));
  EXPECT_EQ(s.ui.shown()[0].dialogTexts.accept, QString());
  EXPECT_EQ(obzord.get(), QStringLiteral("C:\\OLD\\"));
  EXPECT_EQ(orve::test::readFile(mem), before);

  s.ui.reply(s.dir.path() + QStringLiteral("/OUT/DK"));
  s.press("Bcdobutton5");
  EXPECT_EQ(obzord.get(), QStringLiteral("C:\\OUT\\DK\\"));
  EXPECT_EQ(f.at<ui::TextBox>(1, QStringLiteral("Text2"))->text(), paths::shown(QStringLiteral("C:\\OUT\\DK\\")));
  asosd1 = QString();
  restoreOptions();
  EXPECT_EQ(asosd1.get(), QStringLiteral("C:\\OUT\\DK\\"));
}

}  // namespace
}  // namespace orve::debtbook::test
