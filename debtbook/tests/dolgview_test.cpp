// The full view of the stored book through the page's button (refusals, the rows and columns,
// units there and back, the checks, storing under another workstation's lock) and its right
// click for the earlier layout; the carry-over from the previous month (refusals, the rows and
// their texts, older layouts, another workstation holding the file, two at once, one killed).
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <unistd.h>

#include "debtbook/dolg.h"
#include "debtbook/dolgview.h"
#include "debtbook/formkred.h"
#include "debtbook/formvars.h"
#include "debtbook/tests/fixture.h"
#include "debtbook/ustdolg.h"
#include "platform/engine/cursor.h"
#include "platform/ui/browse.h"
#include "platform/ui/events.h"
#include "platform/ui/mainwindow.h"
#include "shell/areas.h"
#include "shell/state.h"

namespace orve::debtbook::test {
namespace {

BookRow row(const char* korgp, const char* ndog, const char* ddog, const char* zadol, const QDate& dat = QDate(2016, 3, 31),
            const char* fil = "1", const char* rasd = "1", const char* podrasd = "1") {
  BookRow r;
  r.fil = QString::fromLatin1(fil), r.rasd = QString::fromLatin1(rasd), r.podrasd = QString::fromLatin1(podrasd);
  r.nono = QStringLiteral("    9");
  r.korgp = u8(korgp), r.ndog = u8(ndog), r.ddog = u8(ddog), r.dat = dat;
  r.zadol = num(zadol);
  return r;
}

// The first `n` fields of the current layout (28: `fil` to `vidbud`).
std::vector<DbfField> firstFields(int n) {
  std::vector<DbfField> f = bookFields();
  f.resize(size_t(n));
  return f;
}

struct View : WithForm {
  using WithForm::WithForm;
  ~View() {
    dolgOpened() = {};
  }
  QString month(int m) const { return ispol(QStringLiteral("dolg%1.dbf").arg(m, 2, 10, QLatin1Char('0'))); }
  FormKred& open() {
    openForm();
    ui.clear();
    return *form;
  }
  void option(int level, const char* group, int n) { ui::pressKey(form->at<ui::OptionGroup>(level, QString::fromLatin1(group))->option(n), Qt::Key_Space); }
  void section(int n) { option(1, "rasdel", n); }
  void press(const char* button) { ui::pressKey(form->at(1, QString::fromLatin1(button)), Qt::Key_Space); }
  void view() { press("Command4"); }
  void rightClick() { test::rightClick(form->at(1, QStringLiteral("Command4"))); }
};

bool editable(ui::BrowseWindow& w, const char* field) {
  const int c = w.model().columnOfField(QString::fromLatin1(field));
  return c >= 0 && (w.model().flags(w.model().index(0, c)) & Qt::ItemIsEditable);
}

// ---------------------------------------------------------------- the full view

TEST(FullView, Refusals) {
  struct Case {
    const char* name;
    int year, month;
    std::function<void(View&)> prepare;
    const char* message;
  };
  const char* const calc = "Возврат|Просчитайте долговую книгу!";
  const Case cases[] = {
      {"no section", 2016, 3, [](View&) { rasdsv = QString(); }, "Возврат|Не установлен раздел долговой книги!"},
      {"no settings row with a section", 2016, 3,
       [](View& v) {
         QFile::remove(v.ispol(QStringLiteral("ustdolg.dbf")));
         auto t = DbfTable::create(v.ispol(QStringLiteral("ustdolg.dbf")), ustdolgFields());
         DbfRecord r = t->blank();
         r.set(QStringLiteral("ndnk"), Value(QStringLiteral("130114710")));
         t->append(r);
       },
       "Возврат|Выполните настройку параметров для расчета долговой книги"},
      {"no month file", 2016, 3, [](View&) {}, calc},
      {"34 fields in July", 2016, 7,
       [](View& v) { writeWorkTable(v.month(7), {row("A", "1", "", "5", QDate(2016, 7, 31))}, firstFields(34)); }, calc},
      {"34 fields in 2006", 2016, 3,
       [](View& v) {
         shell::grgod = QStringLiteral("2006"), dat2dk = QDate(2006, 3, 31);
         writeWorkTable(v.month(3), {row("A", "1", "", "5", QDate(2006, 3, 31))}, firstFields(34));
       },
       calc},
      {"no rows of the date, part and section", 2016, 3,
       [](View& v) {
         writeWorkTable(v.month(3), {row("A", "1", "", "5", QDate(2016, 3, 15)), row("B", "1", "", "5", QDate(2016, 3, 31), "2"),
                                     row("C", "1", "", "5", QDate(2016, 3, 31), "1", "4", " ")},
                        bookFields());
       },
       calc},
  };
  for (const Case& c : cases) {
    View v(c.year, c.month);
    v.open();
    v.section(1);
    c.prepare(v);
    int opened = 0;
    dolgOpened() = [&](ui::BrowseWindow& w) { ++opened, w.end(ui::key::Esc); };
    v.ui.clear();
    v.view();
    EXPECT_EQ(v.messages(), QStringList{u8(c.message)}) << c.name;
    EXPECT_EQ(opened, 0) << c.name;
  }
  // In 2005 before June the click shows the earlier layout.
  View v(2016, 5);
  BookRow r = row("Банк", "7", "", "5", QDate(2005, 5, 31));
  r.ddogDate = QDate(2005, 1, 10);
  writeWorkTable(v.month(5), {r}, true);
  v.open();
  v.section(1);
  shell::grgod = QStringLiteral("2005"), dat2dk = QDate(2005, 5, 31);
  QStringList cols;
  dolgOpened() = [&](ui::BrowseWindow& w) {
    cols = columnHeaders(w);
    w.end(ui::key::Esc);
  };
  v.ui.answer(ui::Answer::No);
  v.view();
  ASSERT_FALSE(cols.isEmpty());
  EXPECT_EQ(cols[1], u8("Кредитор"));
}

// The rows of the key ordered by creditor, number and date, numbered, the total last; the
// columns of section 2; the budget codes' column by the kind of database and budget part; the
// consolidated book of every part asks nothing and stores nothing.
TEST(FullView, SelectionColumnsAndTheConsolidatedBook) {
  {
    View v;
    writeWorkTable(v.month(3),
                   {row("Б", "2", "01.02.16.", "10", QDate(2016, 3, 31), "1", "2", " "),
                    row("А", "9", "01.02.16.", "20", QDate(2016, 3, 31), "1", "2", " "),
                    row("Б", "1", "05.02.16.", "30", QDate(2016, 3, 31), "1", "2", " "),
                    row("Б", "1", "01.02.16.", "40", QDate(2016, 3, 31), "1", "2", " "),
                    row("В", "1", "", "50", QDate(2016, 3, 15), "1", "2", " ")},
                   bookFields());
    v.open();
    v.section(3);
    QStringList rows, cols;
    bool krnEditable = true;
    dolgOpened() = [&](ui::BrowseWindow& w) {
      rows = cellRows(w, {QStringLiteral("nono"), QStringLiteral("korgp"), QStringLiteral("ndog"), QStringLiteral("zadol")});
      cols = columnHeaders(w);
      krnEditable = editable(w, "krn");
      w.end(ui::key::Esc);
    };
    v.ui.answer(ui::Answer::No);
    v.view();
    EXPECT_EQ(rows, (QStringList{u8("1|А|9|20.00"), u8("2|Б|1|40.00"), u8("3|Б|1|30.00"), u8("4|Б|2|10.00"), u8("ИТОГО|||100.00")}));
    EXPECT_EQ(cols.mid(0, 10), (QStringList{u8("№ п/п"), u8("№ дог."), u8("Дата дог."), u8("Гарант"), u8("Принципал"),
                                            u8("Бенефициар"), u8("КРН"), u8("Валюта"), u8("Дата вступл."), u8("Срок действия")}));
    EXPECT_EQ(cols.back(), u8("Просрочен.задолженность"));
    EXPECT_FALSE(krnEditable);
    const auto total = readRows(*DbfTable::open(v.station(QStringLiteral("q39.dbf"))));
    EXPECT_EQ(total.back().korgp, QString());
    EXPECT_EQ(total.back().okopf, 0);
  }
  // At the centre: the own book has no codes; the branches' and the consolidated one editable.
  for (int part : {1, 2, 3}) {
    View v;
    v.kind(1, 1);
    writeWorkTable(v.month(3), {row("А", "1", "", "5", QDate(2016, 3, 31), "1"), row("Б", "1", "", "7", QDate(2016, 3, 31), "2")},
                   bookFields());
    const QByteArray before = orve::test::readFile(v.month(3));
    v.open();
    v.option(0, "filial", part);
    v.section(1);
    QStringList rows;
    int krn = -2;
    bool krnEditable = false;
    dolgOpened() = [&](ui::BrowseWindow& w) {
      rows = cellRows(w, {QStringLiteral("korgp")});
      krn = w.model().columnOfField(QStringLiteral("krn"));
      krnEditable = editable(w, "krn");
      w.end(ui::key::CtrlW);
    };
    v.ui.answer(ui::Answer::No);
    v.view();
    if (part == 1) {
      EXPECT_EQ(krn, -1);
    }
    if (part != 1) {
      EXPECT_TRUE(krnEditable) << part;
    }
    if (part == 3) {
      EXPECT_EQ(rows, (QStringList{u8("А"), u8("Б"), u8("")}));
      EXPECT_TRUE(v.messages().isEmpty());
      EXPECT_EQ(orve::test::readFile(v.month(3)), before);
    }
  }
  // The securities: the quick Excel report leaves out its fields while the view is open.
  View v;
  writeWorkTable(v.month(3), {row("А", "1", "", "5", QDate(2016, 3, 31), "1", "3", " ")}, bookFields());
  v.open();
  v.section(4);
  const QString before = iscl_exl.get();
  QString during;
  dolgOpened() = [&](ui::BrowseWindow& w) {
    during = iscl_exl.get();
    w.end(ui::key::Esc);
  };
  v.ui.answer(ui::Answer::No);
  v.view();
  EXPECT_EQ(during, QStringLiteral("FIL RASD PODRASD KRN EDIZM DAT ORGP FOO PRI DVST SROKD SROKP SROKI FORMO VIDBUD     PROCST VALUTA GAR "));
  EXPECT_EQ(iscl_exl.get(), before);
  EXPECT_EQ(shell::rbasa.get(), QStringLiteral("zaim.frx"));
}

// A book in roubles viewed in thousands without places: shown rounded, kept exact; stored
// unchanged it reads back the same; a typed 2 is 2000 roubles; a row of `edizm` 1000 comes
// back in roubles.
TEST(FullView, UnitsThereAndBack) {
  View v;
  BookRow a = row("Банк", "1", "01.02.16.", "0");
  a.ostkr = num("1234567.89"), a.prix = num("0.40"), a.zadol = num("1234568.29");
  BookRow b = row("Вексель", "2", "", "400.00");
  b.zadol0 = num("50.00");
  BookRow other = row("Чужой", "3", "", "10", QDate(2016, 3, 15));
  writeWorkTable(v.month(3), {a, b, other}, bookFields());
  v.open();
  v.option(0, "optiongroup2", 2);
  v.form->at<QSpinBox>(0, QStringLiteral("kop"))->setValue(0);
  v.section(1);
  QStringList rows;
  dolgOpened() = [&](ui::BrowseWindow& w) {
    rows = cellRows(w, {QStringLiteral("korgp"), QStringLiteral("ostkr"), QStringLiteral("prix"), QStringLiteral("zadol"),
                     QStringLiteral("zadol0")});
    w.end(ui::key::CtrlW);
  };
  v.ui.answer(ui::Answer::Yes);
  v.view();
  EXPECT_EQ(rows, (QStringList{u8("Банк|1 235|0|1 235|0"), u8("Вексель|0|0|0|0"), u8("|1 235|0|1 235|0")}));
  EXPECT_EQ(v.messages(), QStringList{u8("|Выйти с записью?")});
  const QString fields = QStringLiteral("korgp,ostkr,prix,zadol,zadol0,edizm,dat");
  EXPECT_EQ(dbfRows(v.month(3), fields), (QStringList{u8("Чужой|0.0|0.0|10.0|0.0|1|2016-03-15"),
                                                      u8("Банк|1234567.89|0.4|1234568.29|0.0|1|2016-03-31"),
                                                      u8("Вексель|0.0|0.0|400.0|50.0|1|2016-03-31")}));
  // A typed 2 (thousands) is stored as 2000 roubles.
  dolgOpened() = [&](ui::BrowseWindow& w) {
    EXPECT_TRUE(w.model().edit(0, w.model().columnOfField(QStringLiteral("prix")), QStringLiteral("2")).isEmpty());
    w.end(ui::key::CtrlW);
  };
  v.ui.answer(ui::Answer::Yes);
  v.view();
  EXPECT_EQ(dbfRows(v.month(3), QStringLiteral("korgp,prix,zadol")).mid(1),
            (QStringList{u8("Банк|2000.0|1236567.89"), u8("Вексель|0.0|400.0")}));
  // A row stored in thousands comes back in roubles.
  BookRow k = row("Тыс", "1", "", "0");
  k.edizm = 1000, k.sumdog = num("1.5"), k.zadol = num("1.5");
  writeWorkTable(v.month(3), {k}, bookFields());
  dolgOpened() = [&](ui::BrowseWindow& w) { w.end(ui::key::CtrlW); };
  v.ui.answer(ui::Answer::Yes);
  v.view();
  EXPECT_EQ(dbfRows(v.month(3), QStringLiteral("korgp,sumdog,zadol,edizm")), QStringList{u8("Тыс|1500.0|1500.0|1")});
}

// Away from the centre, section 1.2 checks the forms of obligations and section 4 also the
// kinds of budget, both asked after one browse; Yes opens it again, No stores nothing.
TEST(FullView, ChecksOfSectionsOneTwoAndFour) {
  struct Case {
    const char* name;
    int option;
    const char *rasd, *podrasd;
    bool centre;
    std::vector<ui::Answer> answers;
    int browses;
    QStringList questions;
  };
  const QString formo = u8("Вернуться для исправления?|Выберите Форму долговых обязательств из классификатора");
  const QString vidbud = u8("Вернуться для исправления?|Выберите вид бюджета из классификатора");
  const QString store = u8("|Выйти с записью?");
  const Case cases[] = {
      {"1.2, Yes then No", 2, "1", "2", false, {ui::Answer::Yes, ui::Answer::No}, 2, {formo, formo}},
      {"4, both checks, No", 5, "4", " ", false, {ui::Answer::Yes, ui::Answer::No}, 1, {formo, vidbud}},
      {"1.2 at the centre", 2, "1", "2", true, {ui::Answer::No}, 1, {store}},
  };
  for (const Case& c : cases) {
    View v;
    if (c.centre) v.kind(1, 1);
    BookRow r = row("А", "1", "", "5", QDate(2016, 3, 31), "1", c.rasd, c.podrasd);
    r.formo = u8("Чужая форма"), r.vidbud = u8("Чужой бюджет");
    writeWorkTable(v.month(3), {r}, bookFields());
    const QByteArray before = orve::test::readFile(v.month(3));
    v.open();
    v.section(c.option);
    int opened = 0;
    dolgOpened() = [&](ui::BrowseWindow& w) { ++opened, w.end(ui::key::CtrlW); };
    for (ui::Answer a : c.answers) v.ui.answer(a);
    v.view();
    EXPECT_EQ(opened, c.browses) << c.name;
    EXPECT_EQ(v.messages(), c.questions) << c.name;
    EXPECT_EQ(orve::test::readFile(v.month(3)), before) << c.name;
  }
}

// Yes to "Выйти с записью?" replaces only the book of the key; an appended row carries the key
// of the row before it; a repaid row leaves; another workstation holding the file gets nothing
// written; the credits viewer, an earlier month and No store nothing.
TEST(FullView, StoringReplacesTheBookOfTheKey) {
  View v;
  const std::vector<BookRow> rows = {row("А", "1", "", "5"), row("Б", "2", "", "7"), row("Другая дата", "1", "", "1", QDate(2016, 3, 15)),
                                     row("Другой раздел", "1", "", "1", QDate(2016, 3, 31), "1", "4", " ")};
  writeWorkTable(v.month(3), rows, bookFields());
  v.open();
  v.section(1);
  QString carried;
  dolgOpened() = [&](ui::BrowseWindow& w) {
    ui::pressKey(&w.view(), Qt::Key_N, Qt::ControlModifier);
    const int n = w.model().rowCount() - 1;
    const DbfRecord r = w.model().record(n);
    for (const char* f : {"fil", "rasd", "podrasd", "dat", "edizm"}) carried += r.get(QString::fromLatin1(f)).display().trimmed() + u'|';
    w.model().edit(n, w.model().columnOfField(QStringLiteral("korgp")), u8("Новый"));
    w.model().edit(n, w.model().columnOfField(QStringLiteral("prix")), QStringLiteral("3"));
    // The second row repaid.
    w.model().edit(1, w.model().columnOfField(QStringLiteral("zadol")), QStringLiteral("0"));
    w.end(ui::key::CtrlW);
  };
  v.ui.answer(ui::Answer::Yes);
  v.view();
  EXPECT_EQ(carried, QStringLiteral("1|1|1|31.03.2016|1|"));
  EXPECT_EQ(dbfRows(v.month(3), QStringLiteral("korgp,nono,rasd,dat,zadol")),
            (QStringList{u8("Другая дата|    9|1|2016-03-15|1.0"), u8("Другой раздел|    9|4|2016-03-31|1.0"),
                         u8("А|    1|1|2016-03-31|5.0"), u8("Новый|    2|1|2016-03-31|3.0")}));

  // Another workstation holds the file.
  const QByteArray before = orve::test::readFile(v.month(3));
  dolgOpened() = [&](ui::BrowseWindow& w) { w.end(ui::key::CtrlW); };
  {
    orve::test::HeldElsewhere other(cursorFileLock(v.month(3)));
    v.ui.clear();
    v.ui.answer(ui::Answer::Yes);
    v.view();
  }
  EXPECT_EQ(v.messages(), (QStringList{u8("|Выйти с записью?"), u8("Файл занят.|Повторите попытку")}));
  EXPECT_EQ(orve::test::readFile(v.month(3)), before);

  // An earlier month than the working one, and the credits viewer (read-only): no question.
  dolgOpened() = [&](ui::BrowseWindow& w) {
    EXPECT_EQ(w.spec().readOnly, creditsViewer());
    w.end(ui::key::CtrlW);
  };
  v.ui.clear();
  shell::grmes = QStringLiteral("04");
  v.view();
  shell::grmes = QStringLiteral("03");
  shell::grparol = QStringLiteral("KOVRIDANOK");
  v.view();
  EXPECT_TRUE(v.messages().isEmpty());
  EXPECT_EQ(orve::test::readFile(v.month(3)), before);
}

// The right click: nothing in July; otherwise the earlier layout's columns, the debt
// recomputed on every row, its title and report, and afterwards the section's again.
TEST(FullView, TheEarlierLayout) {
  {
    View v(2016, 7);
    writeWorkTable(v.month(7), {row("А", "1", "", "5", QDate(2016, 7, 31))}, true);
    v.open();
    v.section(1);
    int opened = 0;
    dolgOpened() = [&](ui::BrowseWindow& w) { ++opened, w.end(ui::key::Esc); };
    v.rightClick();
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(v.messages().isEmpty());
  }
  View v;
  BookRow r = row("Банк", "1", "", "999");
  r.orgp = u8("Район"), r.ostkr = num("100"), r.rasx = num("40");
  writeWorkTable(v.month(3), {r}, true);
  v.open();
  v.section(1);
  QStringList cols, rows;
  QString title, report;
  dolgOpened() = [&](ui::BrowseWindow& w) {
    cols = columnHeaders(w);
    rows = cellRows(w, {QStringLiteral("korg"), QStringLiteral("org"), QStringLiteral("zadol")});
    title = w.title();
    report = shell::rbasa.get();
    w.end(ui::key::CtrlW);
  };
  v.ui.answer(ui::Answer::No);
  v.rightClick();
  EXPECT_EQ(cols.mid(0, 3), (QStringList{u8("№ п/п"), u8("Кредитор"), u8("Получатель")}));
  EXPECT_EQ(cols.back(), u8("Примечания"));
  EXPECT_EQ(rows, (QStringList{u8("Банк|Район|60.00"), u8("||60.00")}));
  EXPECT_EQ(title, zagv2.get() + zagv3.get() + zagv0.get() + u8(" В ") + prub.get());
  EXPECT_EQ(report, QStringLiteral("dolg.frx"));
  EXPECT_EQ(iscl_exl.get(), QStringLiteral(" "));
  EXPECT_EQ(shell::rbasa.get(), QStringLiteral("dolg11.frx"));
}

// ---------------------------------------------------------------- the carry-over

struct Carry : View {
  QByteArray april, may;
  Carry() : View(2016, 5) {}
  void snapshot() { april = orve::test::readFile(month(4)), may = orve::test::readFile(month(5)); }
  bool untouched() const { return orve::test::readFile(month(4)) == april && orve::test::readFile(month(5)) == may; }
  // April: section 1.1 on two dates and two parts, one row of section 4; May: the section on
  // two dates and section 4.
  void months(const std::vector<DbfField>& aprilFields = bookFields()) {
    BookRow a = row("Банк", "2", "15/03/2009", "100", QDate(2016, 4, 15), "1");
    a.krn = QStringLiteral("0200"), a.dgash = QStringLiteral("01.12.11"), a.procst = QStringLiteral("12,5");
    a.dv = QStringLiteral("15/03/2009"), a.srokd = QStringLiteral("01/02/17"), a.sumdog = num("1000.50");
    BookRow b = row("Банк", "1", "", "200", QDate(2016, 4, 30), "2");
    b.krn = QStringLiteral("0200"), b.gar = u8("Гарант"), b.okopf = 12300, b.zadol0 = num("3");
    BookRow c = row("Альфа", "9", "", "300", QDate(2016, 4, 30), "1");
    c.krn = QStringLiteral("0300");
    BookRow old = row("Март", "1", "", "1", QDate(2016, 3, 31));
    BookRow s4 = row("Раздел 4", "1", "", "4", QDate(2016, 4, 30), "1", "4", " ");
    writeWorkTable(month(4), {a, b, c, old, s4}, aprilFields);
    writeWorkTable(month(5), {row("Май 15", "1", "", "1", QDate(2016, 5, 15)), row("Май 31", "1", "", "1", QDate(2016, 5, 31), "2"),
                              row("Май раздел 4", "1", "", "1", QDate(2016, 5, 31), "1", "4", " ")},
                   bookFields());
  }
};

TEST(CarryOver, RefusalsLeaveBothFiles) {
  struct Case {
    const char* name;
    std::function<void(Carry&)> prepare;
    QStringList messages;
  };
  const Case cases[] = {
      {"January, before the section is looked at", [](Carry&) { rasdsv = QString(), dat2dk = QDate(2016, 1, 31); },
       {u8("Возврат|За январь месяц ввод вручную")}},
      {"no section", [](Carry&) { rasdsv = QString(); }, {u8("Возврат|Не установлен раздел долговой книги!")}},
      {"no April file", [](Carry& c) { QFile::remove(c.month(4)); }, {u8("Возврат|Долговая книга за 04 месяц не просчитана")}},
      {"No to the question", [](Carry&) {},
       {u8("Предупреждение|Вы уверены, что хотите скопировать долговую книгу с 04 месяца ?")}},
      {"April without the section",
       [](Carry& c) {
         writeWorkTable(c.month(4), {row("Раздел 4", "1", "", "4", QDate(2016, 4, 30), "1", "4", " ")}, bookFields());
         c.ui.answer(ui::Answer::Yes);
       },
       {u8("Предупреждение|Вы уверены, что хотите скопировать долговую книгу с 04 месяца ?"),
        u8("Возврат|Долговая книга за 04 месяц по разделу не заполнена")}},
      {"another workstation holds May",
       [](Carry& c) { c.ui.answer(ui::Answer::Yes); }, {u8("Предупреждение|Вы уверены, что хотите скопировать долговую книгу с 04 месяца ?"),
        u8("Файл занят.|Повторите попытку")}},
  };
  for (const Case& k : cases) {
    Carry c;
    c.months();
    c.open();
    c.section(1);
    k.prepare(c);
    c.snapshot();
    int opened = 0;
    dolgOpened() = [&](ui::BrowseWindow& w) { ++opened, w.end(ui::key::Esc); };
    c.ui.clear();
    {
      std::unique_ptr<orve::test::HeldElsewhere> other;
      if (QString::fromUtf8(k.name).startsWith(u"another"))
        other = std::make_unique<orve::test::HeldElsewhere>([&] {
          static std::unique_ptr<engine::Cursor> h;
          h = engine::Cursor::open(c.month(5), OpenMode::Shared);
          h->flock();
        });
      c.press("Command7");
    }
    EXPECT_EQ(c.messages(), k.messages) << k.name;
    EXPECT_EQ(opened, 0) << k.name;
    EXPECT_TRUE(c.untouched()) << k.name;
  }
  // No stands first in the question.
  Carry c;
  c.months();
  c.open();
  c.section(1);
  c.press("Command7");
  ASSERT_FALSE(c.ui.questions().empty());
  EXPECT_EQ(c.ui.questions().front().preselected, ui::Answer::No);
}

// The section's rows of both April dates and parts land on the report date, ordered by budget
// code, creditor, number and date and numbered; May's rows of the section go, other sections
// stay; the texts of dates and rates take the book's form; then the full view opens.
TEST(CarryOver, TheRowsAndTheirTexts) {
  Carry c;
  c.months();
  c.open();
  c.section(1);
  QStringList rows;
  dolgOpened() = [&](ui::BrowseWindow& w) {
    rows = cellRows(w, {QStringLiteral("korgp")});
    w.end(ui::key::Esc);
  };
  c.ui.answer(ui::Answer::Yes).answer(ui::Answer::No);
  c.press("Command7");
  EXPECT_EQ(dbfRows(c.month(5), QStringLiteral("korgp,nono,dat,fil,krn,sumdog,zadol")),
            (QStringList{u8("Май раздел 4|    9|2016-05-31|1||0.0|1.0"), u8("Банк|    1|2016-05-31|2|0200|0.0|200.0"),
                         u8("Банк|    2|2016-05-31|1|0200|1000.5|100.0"), u8("Альфа|    3|2016-05-31|1|0300|0.0|300.0")}));
  EXPECT_EQ(dbfRows(c.month(5), QStringLiteral("ndog,ddog,dv,dgash,srokd,procst,gar,okopf,zadol0")).mid(1),
            (QStringList{u8("1|||||%|Гарант|12300|3.0"), u8("2|15.03.09.|15.03.09.|01.12.11.|01.02.17|12,5%||0|0.0"),
                         u8("9|||||%||0|0.0")}));
  // The full view of the own funds' part.
  EXPECT_EQ(rows, (QStringList{u8("Альфа"), u8("Банк"), u8("")}));
}

// An older source gives what it holds and blanks the rest; a 36-field one keeps its guarantor.
TEST(CarryOver, OlderLayoutsOfTheSource) {
  for (int n : {28, 36}) {
    Carry c;
    c.months(firstFields(n));
    const auto rows = carriedRows(*DbfTable::open(c.month(4)), QDate(2016, 5, 31), QStringLiteral("1"), QStringLiteral("1"));
    ASSERT_EQ(rows.size(), 3u) << n;
    EXPECT_EQ(rows[0].gar, n == 28 ? QString() : u8("Гарант")) << n;
    EXPECT_EQ(rows[0].okopf, n == 28 ? 0 : 12300) << n;
    EXPECT_EQ(rows[0].zadol0, n == 28 ? Decimal() : num("3")) << n;
    EXPECT_EQ(rows[1].sumdog, num("1000.50")) << n;
    ASSERT_EQ(carryBook(c.month(4), c.month(5), QDate(2016, 5, 31), QStringLiteral("1"), QStringLiteral("1")), Carried::Done);
    const QStringList gar = dbfRows(c.month(5), QStringLiteral("gar,okopf,id_2"));
    EXPECT_EQ(gar[1], n == 28 ? QStringLiteral("|0|0") : u8("Гарант|12300|0")) << n;
  }
}

// Two workstations carrying at once leave one set of rows; one killed half-way leaves May as
// it was or carried whole.
TEST(CarryOver, TwoAtOnceAndOneKilled) {
  for (int round = 0; round < 3; ++round) {
    Carry c;
    c.months();
    ASSERT_TRUE(orve::test::inProcesses(2, [&] {
      carryBook(c.month(4), c.month(5), QDate(2016, 5, 31), QStringLiteral("1"), QStringLiteral("1"));
    }));
    EXPECT_EQ(dbfRows(c.month(5), QStringLiteral("rasd")).size(), 4) << round;
  }
  Carry c;
  std::vector<BookRow> april;
  for (int i = 0; i < 30000; ++i) april.push_back(row("Банк", "1", "", "1", QDate(2016, 4, 30)));
  writeWorkTable(c.month(4), april, bookFields());
  std::vector<BookRow> may(3000, row("Май", "1", "", "1", QDate(2016, 5, 31)));
  writeWorkTable(c.month(5), may, bookFields());
  const pid_t pid = ::fork();
  if (pid == 0) {
    try {
      carryBook(c.month(4), c.month(5), QDate(2016, 5, 31), QStringLiteral("1"), QStringLiteral("1"));
    } catch (...) {
    }
    ::_exit(0);
  }
  const bool killed = orve::test::killInsideTransaction(pid, c.db + QStringLiteral("/ispol"), 20);
  { auto t = DbfTable::open(c.month(5), OpenMode::Shared); }
  const QStringList rows = dbfRows(c.month(5), QStringLiteral("korgp"));
  if (killed) {
    EXPECT_EQ(rows, QStringList(3000, u8("Май")));
  } else {
    EXPECT_EQ(rows, QStringList(30000, u8("Банк")));
  }
}

}  // namespace
}  // namespace orve::debtbook::test
