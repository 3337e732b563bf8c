// The pickers at work on an open statement: the classifier browser or a list opened on the
// current line, the chosen row written into the working copy, Esc leaving it, the files the
// lists create (two workstations and a killed one), the used-code marks under the row lock,
// and "Удалить все записи/отменить удаление".
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <array>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/filelock.h"
#include "platform/engine/container.h"
#include "platform/engine/cursor.h"
#include "platform/ui/browse.h"
#include "platform/ui/events.h"
#include "platform/ui/keys.h"
#include "platform/ui/mainwindow.h"
#include "refdata/mprbrw.h"
#include "refdata/mprdog.h"
#include "shell/areas.h"
#include "shell/formclasses.h"
#include "shell/state.h"
#include "statement/formad.h"
#include "statement/grid.h"
#include "statement/pickrun.h"
#include "statement/tests/fixture.h"

namespace orve::statement {
namespace {

using Fields = std::vector<std::pair<const char*, QString>>;

const QString kRomashka = QStringLiteral("ООО \"Ромашка\"");
const QString kOrgNrs = QStringLiteral("40702810000000000001");
const QString kOrgBank = QStringLiteral("044");
const QString kGrant = QStringLiteral("00020215001050000150");   // "15" in characters 18-19
const QString kTax = QStringLiteral("00010101020010000110");
const QString kTotal = QStringLiteral("00010000000000000000");
const QString kSource = QStringLiteral("00001050201050000510");

class Picks : public DemoSession {
 protected:
  void SetUp() override {
    DemoSession::SetUp();
    rows("tsp4", {{{"nd", "120211000"}, {"prd", "1"}, {"nk", "140110000"}, {"prk", "1"}, {"nd1", "120311000"}, {"nk1", "140120000"}},
                  {{"nd", "130305000"}, {"prd", "2"}, {"nk", "120211000"}, {"prk", "2"}},
                  {{"nd", "101150000"}, {"prd", "3"}, {"nk", "120215000"}, {"prk", "3"}, {"istd", kSource}}});
    rows("bsporg1", {{{"nrs", "40702810000000000009"}, {"nomb", kOrgBank}, {"korg", "ООО Лютик"}, {"korg1", "1,0,0,0,0"}},
                     {{"nrs", kOrgNrs}, {"nomb", kOrgBank}, {"korg", kRomashka}, {"korg1", "Оплата по счёту"}, {"ved", "905"}}});
    rows("tsp2n", {{{"rasd", kTotal}, {"iskl", "0"}},
                   {{"rasd", kTax}, {"iskl", "+"}},
                   {{"rasd", kGrant}, {"kod", kGrant}}});
    startStation();
    shell::rchet = l.account;
    rnbank = l.bank;
    rnord = QStringLiteral("05");
    main = std::make_unique<ui::MainWindow>();
    main->resize(1000, 700);
    main->show();
  }
  void TearDown() override {
    refdata::klassifHooks() = {};
    pickListOpened() = {};
    form.reset();
    main.reset();
    DemoSession::TearDown();
  }
  QString path(const QString& table) { return engine::Container::open(l.container)->tablePath(table); }
  void rows(const QString& table, const std::vector<Fields>& rs) {
    {
      auto t = DbfTable::open(path(table), OpenMode::Exclusive);
      t->zap();
      for (const Fields& r : rs) {
        DbfRecord rec = t->blank();
        for (const auto& [f, v] : r) rec.set(QString::fromLatin1(f), Value(v));
        t->append(rec);
      }
    }
    engine::Cursor::open(path(table), OpenMode::Exclusive)->tags().reindex();
  }
  // The statement of `dv` open in the form, its first line given `fields`; that line's record.
  uint32_t open(const QDate& dv, const Fields& fields) {
    cloneDay(l.databaseFolder + QStringLiteral("/td01.dbf"), dv, 2);
    shell::rdv = dv;
    form = std::make_unique<Formad>();
    form->fill();
    EXPECT_TRUE(form->obrvypClick()) << talk.texts().join('|').toStdString();
    engine::Cursor& o = opinf();
    o.goTop();
    const uint32_t n = o.recno();
    for (const char* f : {"nd", "nk", "prd", "prk", "nrs", "nomb", "pri", "rk", "rasdd", "dkd", "kim", "rasdd1", "dkd1", "ist",
                          "ist1", "rasdr", "ndog"})
      o.replace(QString::fromLatin1(f), Value(QString()));
    for (const auto& [f, v] : fields) o.replace(QString::fromLatin1(f), Value(v));
    model()->invalidate();
    talk.clear();
    return n;
  }
  engine::Cursor& opinf() { return *shell::WorkAreas::session().find(QStringLiteral("opinf")); }
  ui::BrowseModel* model() { return static_cast<ui::BrowseModel*>(form->grid1()->model()); }
  QString field(uint32_t recno, const char* f) { return opinf().table().read(recno).get(QString::fromLatin1(f)).text().trimmed(); }
  // Makes the grid's current cell the line's `field` column.
  void at(uint32_t recno, const char* f) {
    form->grid1()->setCurrentIndex(model()->index(model()->rowOf(recno), model()->columnOfField(QString::fromLatin1(f))));
  }
  // What the classifier browser showed, and the row it was ended on.
  struct Shown {
    QString title, key, start;
    QStringList rows;
  };
  // The classifier browser ends with `key` on the row whose `f` is `value` (the start row when
  // `value` is empty).
  Shown& drive(const char* f, const QString& value, int key = ui::key::CtrlW) {
    shown = {};
    refdata::klassifHooks().opened = [this, f, value, key](ui::BrowseWindow& w) {
      const int c = w.model().columnOfField(QString::fromLatin1(f));
      shown.title = w.title();
      shown.key = shell::pole.get();
      if (w.currentRow() >= 0) shown.start = w.model().displayText(w.currentRow(), c).trimmed();
      for (int r = 0; r < w.model().rowCount(); ++r) {
        shown.rows << w.model().displayText(r, c).trimmed();
        if (!value.isEmpty() && w.model().displayText(r, c).trimmed() == value) w.setCurrent(r, c);
      }
      w.end(key);
    };
    return shown;
  }
  // The demo's contracts file goes, so that a pick creates it.
  static void dropContracts() {
    const QFileInfo dog(refdata::dogovorPath());
    for (const QString& f : dog.dir().entryList({dog.completeBaseName() + QStringLiteral(".*")}, QDir::Files))
      QFile::remove(dog.dir().filePath(f));
  }
  QStringList waits() const {
    QStringList out;
    for (const auto& s : talk.shown())
      if (s.kind == ui::Shown::Wait) out << s.text;
    return out;
  }
  QString kodOf(const QString& rasd) {
    QString out;
    auto t = DbfTable::open(path(QStringLiteral("tsp2n")));
    t->scan([&](const DbfRecord& r) {
      if (r.get(QStringLiteral("rasd")).text().trimmed() == rasd) out = r.get(QStringLiteral("kod")).text().trimmed();
      return out.isEmpty();
    });
    return out;
  }

  std::unique_ptr<ui::MainWindow> main;
  std::unique_ptr<Formad> form;
  Shown shown;
};

// Command14 routes by the current column; the buttons open their tables with key and title.
TEST_F(Picks, Command14AndTheButtonsOpenTheirClassifiers) {
  const uint32_t n = open(QDate(2016, 3, 9), {});
  form->grid1()->setCurrentIndex(QModelIndex());
  form->command(14)->click();
  EXPECT_EQ(waits(), QStringList{QStringLiteral("Не выбрана колонка")});

  Shown& s = drive("nrs", QString(), ui::key::Esc);
  at(n, "nrs");
  form->command(14)->click();
  EXPECT_TRUE(s.title.endsWith(QStringLiteral("КЛАССИФИКАТОР РАСЧЕТНЫХ СЧЕТОВ ОРГАНИЗАЦИЙ"))) << s.title.toStdString();
  EXPECT_EQ(s.key, QStringLiteral("nrs+nomb"));
  s.title.clear();
  at(n, "dkd");
  form->command(14)->click();
  EXPECT_TRUE(s.title.isEmpty());  // a column of no picker opens nothing

  ui::OptionGroup* opkl = form->classifierButtons();
  ASSERT_NE(opkl, nullptr);
  EXPECT_FALSE(opkl->option(7)->isVisibleTo(form.get()));
  const std::pair<int, const char*> keys[] = {{1, "nrs+nomb"}, {2, "nd+prd+nk+prk"}, {3, "rk+rasd+cst+cstv+pvid"}, {4, "st"},
                                              {5, "rasd+dkd+kim"}, {6, "ist"},       {8, "ved"},                  {9, "cst"}};
  for (const auto& [b, key] : keys) {
    drive("im", QString(), ui::key::Esc);
    s.title.clear();
    opkl->option(b)->click();
    EXPECT_EQ(s.key, QString::fromLatin1(key)) << b;
    EXPECT_TRUE(s.title.contains(pickerButton(b, 2).title)) << b << " " << s.title.toStdString();
    EXPECT_EQ(opkl->value(), 0);
  }
  EXPECT_EQ(field(n, "nrs"), QString());  // Esc wrote nothing
  // "Адм. ИФДБ и доходов" writes nothing, chosen or not.
  const QByteArray before = opinf().table().read(n).raw();
  drive("ved", QString());
  opkl->option(8)->click();
  EXPECT_EQ(opinf().table().read(n).raw(), before);

  // The purpose codes: their own classifier, opened for the pick and closed after it.
  drive("dopkod", QStringLiteral("002"));
  at(n, "dopkod");
  form->command(14)->click();
  EXPECT_TRUE(s.title.endsWith(QStringLiteral("ДОПОЛНИТЕЛЬНАЯ КЛАССИФИКАЦИЯ. КОД ЦЕЛИ."))) << s.title.toStdString();
  EXPECT_EQ(field(n, "dopkod"), QStringLiteral("002"));
  EXPECT_FALSE(shell::WorkAreas::session().isOpen(QStringLiteral("sdopkod")));
}

// Between statements the buttons open their classifiers to look at; the table keeps its order.
TEST_F(Picks, ButtonsBetweenStatements) {
  form = std::make_unique<Formad>();
  form->fill();
  Shown& s = drive("nd", QStringLiteral("130305000"));
  form->classifierButtons()->option(2)->click();
  EXPECT_TRUE(s.title.endsWith(pickerButton(2, 2).title)) << s.title.toStdString();
  EXPECT_EQ(s.rows.size(), 3);  // no page filter
  EXPECT_EQ(shell::WorkAreas::session().find(QStringLiteral("tsp4"))->order(), QStringLiteral("tsp4"));
  EXPECT_EQ(form->classifierButtons()->value(), 0);
  EXPECT_FALSE(form->command(15)->isEnabled());
}

// "Организации": Ctrl+W writes the account, the note from `korg1` into an empty `pri`, and on
// an expense line the department into an empty `rk`; Esc leaves the line.
TEST_F(Picks, OrganisationChosenOrNot) {
  const uint32_t n = open(QDate(2016, 3, 9), {{"nd", "130305000"}, {"prd", "2"}, {"nk", "120211000"}, {"prk", "2"}});
  PickContext ctx;
  drive("korg", kRomashka, ui::key::Esc);
  EXPECT_EQ(pickLine(Picker::Organisations, n, ctx).end, PickEnd::Cancelled);
  EXPECT_EQ(field(n, "nrs"), QString());
  drive("korg", kRomashka);
  EXPECT_TRUE(pickLine(Picker::Organisations, n, ctx).written);
  EXPECT_EQ(field(n, "nrs"), kOrgNrs);
  EXPECT_EQ(field(n, "nomb"), kOrgBank);
  EXPECT_EQ(field(n, "pri"), QStringLiteral("Оплата по счёту"));
  EXPECT_EQ(field(n, "rk"), QStringLiteral("905"));
  // The classifier stands where it stood, in its order.
  engine::Cursor& org = *shell::WorkAreas::session().find(QStringLiteral("bsporg1"));
  EXPECT_EQ(org.order(), QStringLiteral("bsporg1"));
  EXPECT_FALSE(org.filter());
  // Preselected on the line's account next time.
  drive("korg", QString(), ui::key::Esc);
  pickLine(Picker::Organisations, n, ctx);
  EXPECT_EQ(shown.start, kRomashka);

  // The municipal treasury: the linked account's number and name before the chosen name.
  for (org.goTop(); !org.eof(); org.skip())
    if (org.get(QStringLiteral("korg")).text().trimmed() == kRomashka) {
      org.replace(QStringLiteral("nrs1"), Value(QStringLiteral("40702810000000000009")));
      org.replace(QStringLiteral("nomb1"), Value(kOrgBank));
    }
  shell::vvvkaz = 1;
  drive("korg", kRomashka);
  pickLine(Picker::Organisations, n, ctx);
  EXPECT_EQ(korgnrs1.get(), QStringLiteral("40702810000000000009ООО Лютик//") + kRomashka);
  EXPECT_TRUE(QFileInfo::exists(l.root + QStringLiteral("/ST/qbspkorg1.dbf")));
}

// "Корреспонденции" on a line with only a debit account: the page's rows, the question of the
// second posting, and Yes leaves the picked line and the copy of the line before the pick.
TEST_F(Picks, CorrespondenceWithItsSecondPosting) {
  const uint32_t n = open(QDate(2016, 3, 9), {{"nd", "120211000"}, {"pri", "до выбора"}});
  PickContext ctx;
  ctx.page = 2;  // "Доходы": kinds "1"
  Shown& s = drive("nd", QStringLiteral("120211000"));
  talk.answer(ui::Answer::Yes);
  const PickResult r = pickLine(Picker::Correspondences, n, ctx);
  EXPECT_EQ(s.rows, QStringList{QStringLiteral("120211000")});
  ASSERT_EQ(talk.questions().size(), 1u);
  // The accounts as the fields hold them, blanks included.
  EXPECT_EQ(talk.questions()[0].text, QStringLiteral("Добавить вторую проводку 120311000  140120000 ?"));
  EXPECT_TRUE(talk.questions()[0].title.isEmpty());
  EXPECT_EQ(field(n, "nk"), QStringLiteral("140110000"));
  EXPECT_EQ(field(n, "prd") + field(n, "prk"), QStringLiteral("11"));
  ASSERT_NE(r.added, 0u);
  EXPECT_EQ(field(r.added, "nd"), QStringLiteral("120311000"));
  EXPECT_EQ(field(r.added, "nk"), QStringLiteral("140120000"));
  EXPECT_EQ(field(r.added, "prd"), QString());  // the line before the pick
  EXPECT_EQ(field(r.added, "pri"), QStringLiteral("до выбора"));
  EXPECT_EQ(opinf().table().read(r.added).get(QStringLiteral("sumst")).number(),
            opinf().table().read(n).get(QStringLiteral("sumst")).number());
}

// A statement of a month before the working month: no code is written, but the used-code mark
// is set with the choice key (never with Esc), and notes and contracts still fill the line.
TEST_F(Picks, ClosedMonthMarksAndListsOnly) {
  const uint32_t n = open(QDate(2016, 2, 10), {{"nd", "120211000"}, {"nk", "140110000"}, {"nrs", kOrgNrs}, {"nomb", kOrgBank}});
  PickContext ctx;
  ctx.writable = false;
  drive("rasd", kTax, ui::key::Esc);
  pickLine(Picker::Revenue, n, ctx);
  EXPECT_EQ(kodOf(kTax), QString());
  drive("rasd", kTax);
  EXPECT_EQ(pickLine(Picker::Revenue, n, ctx).end, PickEnd::Chosen);
  EXPECT_EQ(kodOf(kTax), kTax);
  EXPECT_EQ(field(n, "rasdd"), QString());

  // The notes list: created with one blank note, sorted, its title and header.
  const QString notes = l.databaseFolder + QStringLiteral("/opprim.dbf");
  ASSERT_FALSE(QFileInfo::exists(notes));
  QString title, header;
  int rowsShown = -1;
  pickListOpened() = [&](ui::BrowseWindow& w) {
    title = w.title();
    header = w.model().headerOf(0);
    rowsShown = w.model().rowCount();
    w.end(ui::key::Esc);
  };
  pickLine(Picker::Notes, n, ctx);
  EXPECT_EQ(title, QStringLiteral("СПИСОК ПРИМЕЧАНИЙ."));
  EXPECT_EQ(header, QStringLiteral("Ctrl-W -выбор. Esc -не выбирать."));
  EXPECT_EQ(rowsShown, 1);
  const test::ProcessResult py = test::runPython(
      QStringLiteral("import sys, dbfread\nt = dbfread.DBF(sys.argv[1], encoding='cp1251')\n"
                     "print([(f.name, f.type, f.length) for f in t.fields], len(list(t)))\n"),
      {notes});
  EXPECT_EQ(py.out.trimmed(), QStringLiteral("[('OPPRIM', 'C', 100)] 1")) << py.err.toStdString();
  {
    auto t = DbfTable::open(notes);
    DbfRecord r = t->blank();
    r.set(QStringLiteral("opprim"), Value(QStringLiteral("Аванс")));
    t->append(r);
  }
  QStringList order;
  pickListOpened() = [&](ui::BrowseWindow& w) {
    for (int r = 0; r < w.model().rowCount(); ++r) order << w.model().displayText(r, 0).trimmed();
    w.setCurrent(w.model().rowCount() - 1, 0);
    w.end(ui::key::CtrlW);
  };
  EXPECT_TRUE(pickLine(Picker::Notes, n, ctx).written);
  EXPECT_EQ(order, (QStringList{QString(), QStringLiteral("Аванс")}));
  EXPECT_EQ(field(n, "pri"), QStringLiteral("Аванс"));
  EXPECT_FALSE(shell::WorkAreas::session().isOpen(QStringLiteral("opprim")));

  // The contracts: created with their tag; only those of the line's counterparty, from its
  // contract on; the choice fills the contract.
  dropContracts();
  const QString dog = refdata::dogovorPath();
  ASSERT_FALSE(QFileInfo::exists(dog));
  ensureContracts();
  ASSERT_TRUE(QFileInfo::exists(dog));
  {
    auto t = DbfTable::open(dog);
    const std::tuple<QString, const char*, QDate> cs[] = {{QStringLiteral("ООО Лютик"), "1", QDate(2016, 1, 5)},
                                                          {kRomashka, "7", QDate(2016, 1, 11)},
                                                          {kRomashka, "8", QDate(2016, 2, 1)}};
    for (const auto& [korg, nd, dd] : cs) {
      DbfRecord r = t->blank();
      r.set(QStringLiteral("korg"), Value(korg));
      r.set(QStringLiteral("ndog"), Value(QString::fromLatin1(nd)));
      r.set(QStringLiteral("ddog"), Value(dd));
      t->append(r);
    }
  }
  opinf().go(n);
  opinf().replace(QStringLiteral("ndog"), Value(QStringLiteral("8")));
  opinf().replace(QStringLiteral("ddog"), Value(QDate(2016, 2, 1)));
  QStringList contracts;
  QString start;
  pickListOpened() = [&](ui::BrowseWindow& w) {
    title = w.title();
    for (int r = 0; r < w.model().rowCount(); ++r) contracts << w.model().displayText(r, 1).trimmed();
    start = w.model().displayText(w.currentRow(), 1).trimmed();
    w.setCurrent(0, 0);
    w.end(ui::key::CtrlW);
  };
  EXPECT_TRUE(pickLine(Picker::Contracts, n, ctx).written);
  EXPECT_EQ(title, QStringLiteral("Классификатор договоров по кредитору ") + kRomashka);
  EXPECT_EQ(contracts, (QStringList{QStringLiteral("7"), QStringLiteral("8")}));
  EXPECT_EQ(start, QStringLiteral("8"));
  EXPECT_EQ(field(n, "ndog"), QStringLiteral("7"));
  EXPECT_EQ(opinf().table().read(n).get(QStringLiteral("ddog")).date(), QDate(2016, 1, 11));
  auto c = engine::Cursor::open(dog);
  ASSERT_NE(c->tags().find(QStringLiteral("dogovor")), nullptr);
  EXPECT_EQ(c->tags().find(QStringLiteral("dogovor"))->def().expression, QString::fromLatin1(refdata::kDogovorDebtKey));
}

// The notes list chooses by Enter; Enter in a note being typed only ends its edit, and the note
// is then chosen as it was typed.
TEST_F(Picks, TheNotesListChoosesByEnter) {
  const uint32_t n = open(QDate(2016, 3, 9), {});
  PickContext ctx;
  bool endedByTyping = true, endedByEnter = false;
  pickListOpened() = [&](ui::BrowseWindow& w) {
    const QModelIndex at = w.model().index(0, 0);
    w.view().setFocus();
    w.view().setCurrentIndex(at);
    w.view().edit(at);
    auto* editor = qobject_cast<QLineEdit*>(w.view().indexWidget(at));
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("Аванс за март"));
    ui::pressKey(editor, Qt::Key_Return);
    endedByTyping = w.ended();
    ui::pressKey(&w.view(), Qt::Key_Return);
    endedByEnter = w.ended();
  };
  EXPECT_TRUE(pickLine(Picker::Notes, n, ctx).written);
  EXPECT_FALSE(endedByTyping);
  EXPECT_TRUE(endedByEnter);
  EXPECT_EQ(field(n, "pri"), QStringLiteral("Аванс за март"));
}

// "Коды доходов": the view modes choose the rows; an empty code starts on the "15" code for a
// grant account; the code lands on the picked side.
TEST_F(Picks, RevenueRowsStartAndWrite) {
  // Characters 7-8 of the debit account "15": a grant.
  const uint32_t n = open(QDate(2016, 3, 9), {{"nd", "120215150"}, {"prd", "1"}, {"nk", "130305000"}, {"prk", "1"}});
  PickContext ctx;
  struct Mode {
    int view;
    QStringList rows;
  } modes[] = {{1, {kTax}}, {3, {kGrant}}, {2, {kTax, kGrant}}};
  for (const Mode& m : modes) {
    ctx.view = m.view;
    Shown& s = drive("rasd", QString(), ui::key::Esc);
    pickLine(Picker::Revenue, n, ctx);
    QStringList got = s.rows;
    got.sort();
    QStringList want = m.rows;
    want.sort();
    EXPECT_EQ(got, want) << m.view;
  }
  ctx.view = 2;
  Shown& s = drive("rasd", kTax);
  pickLine(Picker::Revenue, n, ctx);
  EXPECT_EQ(s.start, kGrant);
  EXPECT_EQ(field(n, "rasdd"), kTax);
  ctx.side = Side::Credit;
  drive("rasd", kGrant);
  pickLine(Picker::Revenue, n, ctx);
  EXPECT_EQ(field(n, "rasdd1"), kGrant);
  EXPECT_EQ(field(n, "rasdd"), kTax);
}

// The budget code grid: without `ksetka.dbf` a message; with it the rows of the debit section
// (every row for an empty one), read-only under `prosm`; a credit pick fills the credit codes
// and administrator and blanks the debit combined code.
TEST_F(Picks, BudgetGrid) {
  const uint32_t n = open(QDate(2016, 3, 9), {{"nd", "130305000"}, {"prd", "2"}, {"nk", "120211000"}, {"prk", "2"}});
  PickContext ctx;
  ctx.side = Side::Credit;
  pickLine(Picker::BudgetGrid, n, ctx);
  EXPECT_EQ(waits(), QStringList{QStringLiteral("Нет бюджетной сетки.")});
  {
    auto g = DbfTable::create(l.root + QStringLiteral("/ST/ksetka.dbf"),
                              {DbfField::C(QStringLiteral("rk"), 3), DbfField::C(QStringLiteral("rasd"), 4),
                               DbfField::C(QStringLiteral("cst"), 10), DbfField::C(QStringLiteral("cstv"), 3),
                               DbfField::C(QStringLiteral("pvid"), 3), DbfField::C(QStringLiteral("st"), 3),
                               DbfField::C(QStringLiteral("xx"), 3)});
    const std::vector<std::array<const char*, 6>> rs{{"905", "0104", "0100000010", "121", "", "211"},
                                                      {"", "0502", "0200000020", "244", "", "225"}};
    for (const auto& v : rs) {
      DbfRecord r = g->blank();
      const char* names[] = {"rk", "rasd", "cst", "cstv", "pvid", "st"};
      for (int i = 0; i < 6; ++i) r.set(QString::fromLatin1(names[i]), Value(QString::fromLatin1(v[static_cast<size_t>(i)])));
      g->append(r);
    }
  }
  QStringList sections, headers;
  QString name;
  bool readOnly = false;
  auto grid = [&](int pickRow) {
    sections.clear();
    pickListOpened() = [&, pickRow](ui::BrowseWindow& w) {
      name = w.spec().name;
      readOnly = w.model().readOnly();
      headers.clear();
      for (int c = 0; c < w.model().columnCount(); ++c) headers << w.model().column(c).field;
      for (int r = 0; r < w.model().rowCount(); ++r) sections << w.model().record(r).get(QStringLiteral("rasd")).text().trimmed();
      w.setCurrent(pickRow, 0);
      w.end(ui::key::CtrlW);
    };
    return pickLine(Picker::BudgetGrid, n, ctx);
  };
  grid(0);
  EXPECT_EQ(sections, (QStringList{QStringLiteral("0104"), QStringLiteral("0502")}));
  EXPECT_EQ(name, QStringLiteral("prosm"));
  EXPECT_TRUE(readOnly);
  EXPECT_EQ(headers, (QStringList{"rk", "rasd", "cst", "cstv", "pvid", "st"}));
  EXPECT_EQ(field(n, "rasdr1"), QStringLiteral("0104"));
  EXPECT_EQ(field(n, "rk1"), QStringLiteral("905"));
  EXPECT_EQ(field(n, "st1"), QStringLiteral("211"));
  EXPECT_EQ(field(n, "rasd"), QString());
  EXPECT_FALSE(field(n, "rasd1").isEmpty());
  opinf().go(n);
  opinf().replace(QStringLiteral("rasdr"), Value(QStringLiteral("0502")));
  grid(0);
  EXPECT_EQ(sections, QStringList{QStringLiteral("0502")});
  EXPECT_FALSE(shell::WorkAreas::session().isOpen(QStringLiteral("ksetka")));
}

// Two workstations creating the notes list and the contracts at once get one list with one
// blank note and one contracts file; a workstation killed while creating leaves nothing that
// stops the next one.
TEST_F(Picks, ListsCreatedOnceByTwoStationsAndAfterAKilledOne) {
  const QString notes = l.databaseFolder + QStringLiteral("/opprim.dbf");
  // Killed with the lock held and half a file written aside.
  const pid_t child = fork();
  if (child == 0) {
    const int fd = ::open(QFile::encodeName(l.databaseFolder + QStringLiteral("/opprim.lck")).constData(), O_RDWR | O_CREAT, 0666);
    if (fd < 0 || !locks::lock(fd, locks::kFileLockByte, locks::Kind::Exclusive)) _exit(1);
    test::writeFile(notes + QStringLiteral(".new$"), QByteArray("\x30garbage", 8));
    raise(SIGKILL);
    _exit(2);
  }
  int st = 0;
  waitpid(child, &st, 0);
  ASSERT_TRUE(WIFSIGNALED(st));
  ASSERT_FALSE(QFileInfo::exists(notes));
  dropContracts();

  ASSERT_TRUE(test::inProcesses(4, [] {
    ensureNotes();
    ensureContracts();
  }));
  auto t = DbfTable::open(notes);
  EXPECT_EQ(t->recordCount(), 1u);
  EXPECT_EQ(t->fields().size(), 1u);
  EXPECT_FALSE(QFileInfo::exists(notes + QStringLiteral(".new$")));
  auto c = engine::Cursor::open(refdata::dogovorPath());
  EXPECT_EQ(c->table().recordCount(), 0u);
  EXPECT_NE(c->tags().find(QStringLiteral("dogovor")), nullptr);
  // An emptied list gets its blank note back once.
  {
    auto e = DbfTable::open(notes);
    DbfRecord r = e->read(1);
    r.setDeleted(true);
    e->write(r);
  }
  ASSERT_TRUE(test::inProcesses(3, [] { ensureNotes(); }));
  EXPECT_EQ(DbfTable::open(notes)->recordCount(), 2u);
}

// The used-code mark waits for nobody: a row another workstation holds keeps its mark and the
// user is told; a free row gets it.
TEST_F(Picks, UsedCodeMarkUnderTheRowLock) {
  engine::Cursor& tsp2n = *shell::WorkAreas::session().find(QStringLiteral("tsp2n"));
  uint32_t tax = 0;
  tsp2n.table().scan([&](const DbfRecord& r) {
    if (r.get(QStringLiteral("rasd")).text().trimmed() == kTax) tax = r.recno();
    return tax == 0;
  });
  ASSERT_NE(tax, 0u);
  {
    const QString p = path(QStringLiteral("tsp2n"));
    test::HeldElsewhere other([p, tax] {
      static std::unique_ptr<engine::Cursor> c;
      c = engine::Cursor::open(p);
      if (!c->rlock(tax)) _exit(3);
    });
    EXPECT_FALSE(markUsed(tsp2n, tax, QStringLiteral("rasd")));
    ASSERT_FALSE(talk.shown().empty());
    EXPECT_EQ(talk.shown().back().text, QStringLiteral("Запись занята другим пользователем."));
    EXPECT_EQ(kodOf(kTax), QString());
  }
  EXPECT_TRUE(markUsed(tsp2n, tax, QStringLiteral("rasd")));
  EXPECT_EQ(kodOf(kTax), kTax);
  EXPECT_FALSE(tsp2n.isLocked(tax));
}

// Command15 on "Доходы" marks only that page's rows, and unmarks them when pressed on a marked
// row; it is disabled on "Выписка", under the payers panel and for kind "1" on closed dates.
TEST_F(Picks, DeleteAllOfThePage) {
  const uint32_t n = open(QDate(2016, 3, 9), {{"nd", "120211000"}, {"prd", "1"}, {"nk", "140110000"}, {"prk", "1"}, {"rasdd", kTax}});
  uint32_t other = 0;
  for (opinf().goTop(); !opinf().eof(); opinf().skip())
    if (opinf().recno() != n) {
      other = opinf().recno();
      for (const char* f : {"rasdd", "rasdd1", "ist", "ist1"}) opinf().replace(QString::fromLatin1(f), Value(QString()));
      opinf().replace(QStringLiteral("rasd"), Value(QStringLiteral("9050104")));
      opinf().replace(QStringLiteral("rasd1"), Value(QStringLiteral("9050104")));
    }
  ASSERT_NE(other, 0u);
  EXPECT_FALSE(form->command(15)->isEnabled());
  form->pageFrame()->setCurrentIndex(1);
  ASSERT_TRUE(form->command(15)->isEnabled());
  at(n, "nd");
  form->command(15)->click();
  EXPECT_TRUE(opinf().table().read(n).deleted());
  EXPECT_FALSE(opinf().table().read(other).deleted());
  at(n, "nd");
  form->command(15)->click();
  EXPECT_FALSE(opinf().table().read(n).deleted());

  EXPECT_FALSE(deleteAllEnabled(1, false, QStringLiteral("2"), false));
  EXPECT_FALSE(deleteAllEnabled(2, true, QStringLiteral("2"), false));
  EXPECT_FALSE(deleteAllEnabled(2, false, QStringLiteral("1"), true));
  EXPECT_TRUE(deleteAllEnabled(2, false, QStringLiteral("2"), true));
}

}  // namespace
}  // namespace orve::statement
