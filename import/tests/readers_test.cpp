// The register import's readers through the form's window: treasury text registers (also in
// archives made by Python's zipfile), xlsx workbooks through the converter's text file read
// back by openpyxl, and the register workbooks by layout with their review browses.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QLineEdit>
#include <QTimer>

#include "import/readers.h"
#include "import/tests/fixture.h"
#include "platform/core/codepage.h"
#include "platform/ui/browse.h"
#include "platform/ui/mainwindow.h"

namespace orve::import::test {
namespace {

// The program's readers in place for a test; the earlier ones back afterwards.
struct Readers {
  std::map<Branch, RegisterReader> before;
  Readers() {
    for (Branch b : {Branch::Xlsx, Branch::TextIncomes, Branch::TextExpenses, Branch::ByCode, Branch::PaymentDocuments,
                     Branch::PersonalAccounts, Branch::ByOrganisations, Branch::ExpenseReport})
      before[b] = setRegisterReader(b, {});
    registerReaders();
  }
  ~Readers() {
    for (auto& [b, r] : before) setRegisterReader(b, r);
  }
};

// Watches for review browses: notes each title, types `typed` into field `field` of the first
// row when asked, and ends the browse (Ctrl+W keeps what was typed, else Esc).
struct ReviewWatch {
  QTimer timer;
  QStringList titles;
  QString field, typed;
  ReviewWatch() {
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      for (QWidget* w : QApplication::allWidgets()) {
        auto* b = qobject_cast<ui::BrowseWindow*>(w);
        if (!b || b->ended()) continue;
        titles << b->title();
        if (!typed.isEmpty()) {
          const QModelIndex at = b->model().index(0, b->model().columnOfField(field));
          b->view().setCurrentIndex(at);
          b->view().edit(at);
          auto* editor = qobject_cast<QLineEdit*>(b->view().indexWidget(at));
          if (editor) {
            editor->setText(typed);
            ui::pressKey(editor, Qt::Key_W, Qt::ControlModifier);
            return;
          }
        }
        ui::pressKey(&b->view(), Qt::Key_Escape);
        return;
      }
    });
    timer.start();
  }
};

Desc layout(int ident, const QString& tipf, const QString& rasdel, const QString& kodf = QString(), int begRow = 1) {
  Desc d{ident, QStringLiteral("Реестр %1").arg(ident)};
  d.begRow = begRow;
  d.tipf = tipf;
  d.rasdel = rasdel;
  d.kodf = kodf;
  return d;
}

// A line of `n` fields, the fields given set.
QString line(int n, const std::map<int, QString>& set) {
  QStringList f;
  for (int i = 1; i <= n; ++i) f << (set.count(i) ? set.at(i) : QStringLiteral("x%1").arg(i));
  return f.join(QLatin1Char('|'));
}

void writeLines(const QString& path, const QStringList& lines) { writeFile(path, toCp1251(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"))); }

void table(const QString& path, const std::vector<DbfField>& fields, const std::vector<std::vector<Value>>& rows) {
  QFile::remove(path);
  auto t = DbfTable::create(path, fields);
  for (const auto& row : rows) {
    DbfRecord r = t->blank();
    for (size_t i = 0; i < row.size(); ++i) r.set(int(i), row[i]);
    t->append(r);
  }
}

// Runs "Импорт" with layout `ident` at source-type position `position` over `path`.
std::unique_ptr<FotImp> import(int ident, int position, const QString& path) {
  auto form = opened();
  pickPosition(*form, position);
  form->nastr_id = ident;
  typePath(*form, path);
  click(form->Command2);
  return form;
}

QStringList vipis(const Station& st, const char* fields) { return records(st.ws("q_vipis.dbf"), QString::fromLatin1(fields)).mid(1); }

int python(const QString& script, const QStringList& args = {}) {
  QProcess p;
  p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
  p.waitForFinished();
  return p.exitCode();
}

const QString kCode = QStringLiteral("18210102010011000110");

TEST(TextRegisters, IncomesOfTheBd4LayoutsTakeTheirFieldsAndThePayersAccount) {
  struct Case {
    const char* kodf;
    int fields;
    std::map<int, int> at;  // ndp, ddp, sumpl, pri, inn, name, kod → position
  };
  const std::vector<Case> cases{{"BD4.", 45, {{1, 4}, {2, 5}, {3, 7}, {4, 10}, {5, 16}, {6, 18}, {7, 38}}},
                                {"BD4.*", 45, {{1, 4}, {2, 5}, {3, 7}, {4, 10}, {5, 16}, {6, 18}, {7, 38}}},
                                {"BD4", 50, {{1, 5}, {2, 6}, {3, 7}, {4, 31}, {5, 12}, {6, 14}, {7, 33}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kodf);
    Station st;
    Readers readers;
    descriptions(st, {layout(90, QStringLiteral("TXT"), QStringLiteral("Д"), QString::fromLatin1(c.kodf))});
    // Two organisations share the short name: the first in the classifier's key order counts.
    table(st.dir.file(QStringLiteral("bsporg1.dbf")),
          {DbfField::C("inn", 12), DbfField::C("korg", 40), DbfField::C("nrs", 20), DbfField::C("nomb", 9)},
          {{QStringLiteral("5500000002"), QStringLiteral("ООО Ромашка"), QStringLiteral("40702810900000000009"), QStringLiteral("1")},
           {QStringLiteral("7701000001"), QStringLiteral("ИП Петров"), QStringLiteral("40702810100000000001"), QStringLiteral("1")},
           {QString(), QStringLiteral("ООО Ромашка"), QStringLiteral("40702810500000000005"), QStringLiteral("1")}});
    const auto row = [&](const QString& ndp, const QString& inn, const QString& name, const QString& kod) {
      std::map<int, QString> f{{c.at.at(1), ndp}, {c.at.at(2), QStringLiteral("05.03.2024")}, {c.at.at(3), QStringLiteral("1500.50")},
                               {c.at.at(4), QStringLiteral("Налог за март")}, {c.at.at(5), inn}, {c.at.at(6), name}, {c.at.at(7), kod}};
      return line(c.fields, f);
    };
    const QString src = st.file("r1.bd4");
    writeLines(src, {row(QStringLiteral("Номер"), QStringLiteral("ИНН"), QStringLiteral("Плательщик"), QStringLiteral("КБК")),
                     row(QStringLiteral("1234567890"), QStringLiteral("7701000001"), QStringLiteral("Петров"), kCode),
                     row(QStringLiteral("22"), QStringLiteral("0"), QStringLiteral("ООО Ромашка"), kCode),
                     row(QStringLiteral("33"), QStringLiteral("0"), QStringLiteral("Неизвестный плательщик из района"), kCode),
                     row(QStringLiteral("44"), QString(), QStringLiteral("ИП Петров"), kCode),
                     row(QStringLiteral("55"), QStringLiteral("7701000001"), QStringLiteral("Петров"), kCode + QLatin1Char('1'))});
    shell::rbasa = QStringLiteral("dohod");
    auto form = import(90, 4, src);
    EXPECT_TRUE(form->released());
    EXPECT_EQ(shell::rrasd.get(), QStringLiteral("Д"));
    EXPECT_EQ(vipis(st, "ndp,ddp,sumpl,pri,inn,k_name,kod,rasd,nrs"),
              (QStringList{QStringLiteral("123456|2024-03-05|1500.5|Налог за март|7701000001|Петров|%1|Д|40702810100000000001").arg(kCode),
                           QStringLiteral("22|2024-03-05|1500.5|Налог за март|0|ООО Ромашка|%1|Д|40702810500000000005").arg(kCode),
                           QStringLiteral("33|2024-03-05|1500.5|Налог за март|0|Неизвестный плательщик из района|%1|Д|Неизвестный плательщ").arg(kCode),
                           // An empty tax number matches no organisation.
                           QStringLiteral("44|2024-03-05|1500.5|Налог за март||ИП Петров|%1|Д|ИП Петров").arg(kCode)}));
  }
}

TEST(TextRegisters, OtherLayoutsOfIncomesAndExpenses) {
  struct Case {
    const char* what;
    QString rasdel, kodf;
    QStringList lines;
    QStringList rows;  // kod|sumpl|rasd|inn|kpp
  };
  const QString c = kCode;
  const std::vector<Case> cases{
      {"incomes *", QStringLiteral("Д"), QStringLiteral("*"),
       {line(10, {{2, c}, {7, QStringLiteral("10.25")}}), line(12, {{2, QStringLiteral("\"") + c + QStringLiteral("\"")}, {7, QStringLiteral("\"5\"")}}),
        line(6, {{2, c}})},
       {c + QStringLiteral("|10.25|Д||"), c + QStringLiteral("|5.0|Д||"), c + QStringLiteral("|0.0|Д||")}},
      {"incomes other", QStringLiteral("Д"), QStringLiteral("R1"), {line(8, {{5, c}, {6, QStringLiteral("7,5")}}), line(8, {{5, c.left(19)}})},
       {c + QStringLiteral("|7.5|Д||")}},
      {"expenses *", QStringLiteral("Р"), QStringLiteral("*"),
       {line(12, {{6, QStringLiteral("7701000001")}, {7, QStringLiteral("7701010011")}, {9, c}, {11, QStringLiteral("300")}})},
       {c + QStringLiteral("|300.0|Р|7701000001|7701010011")}},
      {"expenses other", QStringLiteral("Р"), QString(), {line(8, {{5, c}, {7, QStringLiteral("-2.5")}}), QStringLiteral("Заголовок|реестра")},
       {c + QStringLiteral("|-2.5|Р||")}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Station st;
    Readers readers;
    descriptions(st, {layout(91, QStringLiteral("TXT"), k.rasdel, k.kodf)});
    const QString src = st.file("r.txt");
    writeLines(src, k.lines);
    ReviewWatch reviews;
    auto form = import(91, 4, src);
    EXPECT_TRUE(form->released());
    EXPECT_TRUE(reviews.titles.isEmpty());
    EXPECT_EQ(vipis(st, "kod,sumpl,rasd,inn,kpp"), k.rows);
  }
}

TEST(TextRegisters, AnEmptyPathOrAMissingFileStopsWithAMessage) {
  for (const QString& rasdel : {QStringLiteral("Д"), QStringLiteral("Р")}) {
    SCOPED_TRACE(rasdel.toStdString());
    Station st;
    Readers readers;
    descriptions(st, {layout(91, QStringLiteral("TXT"), rasdel, QStringLiteral("BD4."))});
    auto form = import(91, 4, QString());
    EXPECT_FALSE(form->released());
    ASSERT_EQ(st.ui.questions().size(), 1u);
    EXPECT_EQ(st.ui.questions()[0].text, QStringLiteral("Не выбран файл импорта"));
    EXPECT_EQ(st.ui.questions()[0].title, QStringLiteral("Прерывание"));
    st.ui.clear();
    auto again = import(91, 4, st.file("нет.bd4"));
    EXPECT_FALSE(again->released());
    ASSERT_EQ(st.ui.questions().size(), 1u);
    EXPECT_TRUE(st.ui.questions()[0].text.contains(QStringLiteral("нет.bd4")));
  }
}

TEST(TextRegisters, ArchivesAreUnpackedAsideAndTheirBd4FilesCopiedBesideThem) {
  const QString bd4 = line(45, {{4, QStringLiteral("77")}, {7, QStringLiteral("12")}, {38, kCode}});
  struct Case {
    const char* what;
    QString script;      // makes sys.argv[1] (the archive) beside sys.argv[2] (the bd4 text)
    QString message;     // the message, the archive's path replacing %1; empty: imported
  };
  const QString inner = QStringLiteral(
      "import sys,zipfile,io\n"
      "b=io.BytesIO()\n"
      "with zipfile.ZipFile(b,'w') as z: z.writestr('r1.bd4', open(sys.argv[2],'rb').read())\n"
      "with zipfile.ZipFile(sys.argv[1],'w') as z: z.writestr('in.zip', b.getvalue()); z.writestr('readme.txt','x')\n");
  const auto hostile = [](const char* name) {
    return QStringLiteral("import sys,zipfile\nwith zipfile.ZipFile(sys.argv[1],'w') as z:\n"
                          "  z.writestr('r2.bd4', open(sys.argv[2],'rb').read())\n"
                          "  i=zipfile.ZipInfo('dummy'); i.filename=%1; z.writestr(i, open(sys.argv[2],'rb').read())\n")
        .arg(QString::fromUtf8(name));
  };
  const std::vector<Case> cases{
      {"nested", inner, QString()},
      {"parent", hostile("'../x.bd4'"), QStringLiteral("Архив %1 содержит файл с недопустимым именем: ../x.bd4")},
      {"absolute", hostile("'/x.bd4'"), QStringLiteral("Архив %1 содержит файл с недопустимым именем: /x.bd4")},
      {"drive", hostile("'C:\\\\x.bd4'"), QStringLiteral("Архив %1 содержит файл с недопустимым именем: C:\\x.bd4")},
      {"no bd4", QStringLiteral("import sys,zipfile\nwith zipfile.ZipFile(sys.argv[1],'w') as z: z.writestr('a.txt','x')\n"),
       QStringLiteral("В файле %1 не обнаружено текстовых файлов")},
      {"damaged", inner + QStringLiteral("d=bytearray(open(sys.argv[1],'rb').read()); d[60:200]=bytes(140); open(sys.argv[1],'wb').write(d)\n"),
       QStringLiteral("damaged")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Station st;
    Readers readers;
    descriptions(st, {layout(90, QStringLiteral("TXT"), QStringLiteral("Д"), QStringLiteral("BD4."))});
    QDir().mkpath(st.file("in"));
    const QString text = st.file("bd4.src");
    writeLines(text, {bd4});
    const QString archive = st.file("in/REESTR.ZIP");
    ASSERT_EQ(python(c.script, {archive, text}), 0);
    auto form = import(90, 4, archive);
    QStringList beside = QDir(st.file("in")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    beside.sort();
    // Nothing is left unpacked in the workstation folder, nothing written outside the folder.
    EXPECT_EQ(QDir(st.ws("")).entryList({QStringLiteral("zip-*")}, QDir::AllEntries), QStringList());
    EXPECT_FALSE(QFile::exists(st.file("x.bd4")));
    EXPECT_FALSE(QFile::exists(st.ws("x.bd4")));
    EXPECT_FALSE(QFile::exists(QStringLiteral("/x.bd4")));
    if (c.message.isEmpty()) {
      EXPECT_TRUE(form->released());
      EXPECT_EQ(beside, (QStringList{QStringLiteral("REESTR.ZIP"), QStringLiteral("r1.bd4")}));
      EXPECT_EQ(readFile(st.file("in/r1.bd4")), readFile(text));
      EXPECT_EQ(vipis(st, "ndp,sumpl,kod"), QStringList{QStringLiteral("77|12.0|") + kCode});
      continue;
    }
    EXPECT_FALSE(form->released());
    EXPECT_EQ(beside, QStringList{QStringLiteral("REESTR.ZIP")});
    EXPECT_EQ(vipis(st, "kod"), QStringList());
    ASSERT_EQ(st.ui.questions().size(), 1u);
    const QString shown = st.ui.questions()[0].text;
    if (c.message == QStringLiteral("damaged")) EXPECT_TRUE(shown.contains(archive)) << shown.toStdString();
    else EXPECT_EQ(shown, c.message.arg(archive));
  }
}

// ---- xlsx workbooks ----

TEST(XlsxRegisters, IncomesReadTheConvertersTextOfTheActiveSheet) {
  Station st;
  Readers readers;
  ui::MainWindow main;
  descriptions(st, {layout(92, QStringLiteral("xlsx"), QStringLiteral("Д"))});
  mapRows(st, {{92, 1, QStringLiteral("Код"), 2}, {92, 2, QStringLiteral("Сумма"), 7}, {92, 2, QStringLiteral("Сумма"), 5}});
  xlsx::Workbook b;
  b.addSheet(QStringLiteral("Пусто")).setValue(1, 1, QStringLiteral("не этот лист"));
  xlsx::Sheet& s = b.addSheet(QStringLiteral("Реестр"));
  b.setActiveSheet(2);
  const std::vector<std::tuple<int, int, Value>> cells{
      {1, 1, QStringLiteral("Реестр | доходов")}, {1, 2, QStringLiteral("Код")},  {1, 5, QStringLiteral("Сумма")},
      {2, 1, QDate(2024, 3, 5)},                   {2, 2, kCode},                  {2, 5, QStringLiteral("1234,56")},
      {3, 2, QStringLiteral("18210102010011000111")}, {3, 5, Value(dec("10"))},
      {4, 2, kCode},                               {4, 5, Value(dec("-0.5"))},     {4, 6, QStringLiteral("две\nстроки")}};
  for (const auto& [r, c, v] : cells) s.setValue(r, c, v);
  const QString src = st.file("реестр.xlsx");
  xlsx::writeXlsx(b, src);
  ReviewWatch reviews;
  auto form = import(92, 5, src);
  EXPECT_FALSE(form->released());
  EXPECT_EQ(st.ui.texts(), (QStringList{QStringLiteral("Выполняется импорт. Нажмите любую клавишу."), QStringLiteral("Закройте форму импорта")}));
  EXPECT_EQ(reviews.titles, QStringList{QStringLiteral("Доходы по реестру на сумму 1 234.06")});
  EXPECT_EQ(vipis(st, "kod,sumpl,rasd"), (QStringList{kCode + QStringLiteral("|1234.56|Д"), kCode + QStringLiteral("|-0.5|Д")}));
  // The text holds the active sheet's cells as openpyxl reads them.
  const QString check = QStringLiteral(
      "import sys,openpyxl,datetime\n"
      "ws=openpyxl.load_workbook(sys.argv[1]).active\n"
      "lines=open(sys.argv[2],encoding='cp1251',newline='').read().split('\\r\\n')[:-1]\n"
      "assert len(lines)==ws.max_row,(len(lines),ws.max_row)\n"
      "for row,l in zip(ws.iter_rows(),lines):\n"
      "  f=l.split('|'); assert len(f)==ws.max_column,(l,)\n"
      "  for c,t in zip(row,f):\n"
      "    v=c.value\n"
      "    if v is None: assert t=='',(t,)\n"
      "    elif isinstance(v,datetime.datetime): assert t==v.strftime('%d.%m.%Y'),(t,v)\n"
      "    elif isinstance(v,(int,float)): assert float(t)==v,(t,v)\n"
      "    else: assert t==v.replace('|',' ').replace('\\n',' '),(t,v)\n");
  EXPECT_EQ(python(check, {src, st.ws("f_151_1.txt")}), 0);

  // A workbook that cannot be read: the earlier text goes and nothing is read.
  writeFile(st.ws("f_151_1.txt"), toCp1251(QStringLiteral("x|") + kCode + QStringLiteral("|||5\r\n")));
  QFile::remove(st.ws("q_vipis.dbf"));
  const QString bad = st.file("плохая.xlsx");
  writeFile(bad, "PK\x03\x04 не книга");
  st.ui.clear();
  auto again = import(92, 5, bad);
  EXPECT_FALSE(again->released());
  EXPECT_EQ(st.ui.texts(), QStringList{QStringLiteral("Ошибка при открытии файла")});
  EXPECT_FALSE(QFile::exists(st.ws("f_151_1.txt")));
  EXPECT_FALSE(QFile::exists(st.ws("q_vipis.dbf")));
}

TEST(XlsxRegisters, ExpensesBuildTheCodeFromItsParts) {
  Station st;
  Readers readers;
  ui::MainWindow main;
  descriptions(st, {layout(93, QStringLiteral("xlsx"), QStringLiteral("Р"))});
  std::vector<MapRow> map;
  for (int f = 1; f <= 10; ++f) map.push_back({93, f, QStringLiteral("П%1").arg(f), f});
  mapRows(st, map);
  const QString src = book(st, "расходы.xlsx",
                           {{1, 1, QStringLiteral("40204810000000000001")}, {1, 2, QStringLiteral("0104")}, {1, 3, QStringLiteral("9900000190")},
                            {1, 4, QStringLiteral(" 901 ")}, {1, 5, QStringLiteral("244")}, {1, 6, QStringLiteral(" 226 ")}, {1, 7, QStringLiteral("15")},
                            {1, 8, QStringLiteral("05.03.2024")}, {1, 9, QStringLiteral("1000,50")}, {1, 10, QStringLiteral("01")},
                            {2, 2, QStringLiteral("0104")}, {2, 3, QStringLiteral("9900001")}, {2, 5, QStringLiteral("244")}, {2, 9, QStringLiteral("7")}});
  ReviewWatch reviews;
  auto form = import(93, 5, src);
  EXPECT_FALSE(form->released());
  EXPECT_EQ(reviews.titles, QStringList{QStringLiteral("Расходы по реестру на сумму 1 000.50")});
  EXPECT_EQ(vipis(st, "kod,sumpl,rasd,nrs,ndp,ddp,tipsr"),
            QStringList{QStringLiteral("90101049900000190244226|1000.5|Р|40204810000000000001|15|2024-03-05|01")});
  // Two fields on one column: the message and the layout editor.
  map[2].colNum = 2;
  mapRows(st, map);
  EditorWatch editors;
  st.ui.clear();
  auto again = import(93, 5, src);
  EXPECT_TRUE(again->released());
  EXPECT_EQ(st.ui.texts(), QStringList{QStringLiteral("проверьте настройки номеров столбцов")});
  EXPECT_EQ(editors.seen, QStringList{QStringLiteral("Реестр 93")});
}

}  // namespace
}  // namespace orve::import::test
