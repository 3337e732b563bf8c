// Lays the demo installation (see demo.h). The folder is built whole in a temporary folder
// beside DIR and renamed into place, so DIR never holds half an installation.
#include "tools/demo/demo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "books/ledger/formot1.h"
#include "books/ledger/izv805.h"
#include "debtbook/frame.h"
#include "books/ledger/ledger.h"
#include "output/formexl.h"
#include "output/templates.h"
#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/engine/container.h"
#include "platform/engine/cursor.h"
#include "platform/mem/memfile.h"
#include "platform/mem/varstore.h"
#include "platform/report/form.h"
#include "refdata/classifiers.h"
#include "refdata/mprdog.h"
#include "statement/assign.h"
#include "statement/paydocs.h"
#include "statement/payers.h"
#include "statement/posting.h"
#include "tools/demo/catalogue.h"
#include "tools/demo/department.h"
#include "tools/demo/assignments.h"
#include "tools/demo/chief.h"
#include "tools/demo/debtcards.h"
#include "tools/demo/debts.h"
#include "tools/demo/debtsheets.h"
#include "tools/demo/lease.h"
#include "tools/demo/operations.h"
#include "tools/demo/institution.h"
#include "tools/demo/lower.h"
#include "tools/demo/monthly.h"
#include "tools/demo/product.h"
#include "tools/demo/reference.h"
#include "tools/demo/registers.h"
#include "tools/demo/securities.h"
#include "tools/demo/signatures.h"
#include "tools/demo/unidentified.h"

namespace orve::demo {

namespace {

// Decodes UTF-8 source literals. Cyrillic text has to come through here or `QString::fromUtf8`;
// the `fromLatin1` calls elsewhere suit plain ASCII codes and names, since Latin-1 decoding would
// turn each byte of a Cyrillic letter into a separate wrong character.
QString u(const char* s) { return QString::fromUtf8(s); }

// Short spellings of the field constructors, so that a layout reads as a table: name, width and,
// for numbers, decimals. `N("ks", 16, 2)` is 16 characters wide with 2 decimals; without the third
// argument the number is whole.
DbfField C(const char* n, int w) { return DbfField::C(QString::fromLatin1(n), w); }
DbfField N(const char* n, int w, int d = 0) { return DbfField::N(QString::fromLatin1(n), w, d); }
DbfField D(const char* n) { return DbfField::D(QString::fromLatin1(n)); }
DbfField I(const char* n) { return DbfField::I(QString::fromLatin1(n)); }

// The rows of the key table: a key and what it does.
const std::pair<const char*, const char*> kKeys[] = {
    {"F1", "Выбор из справочника, карточка строки"},
    {"F2", "Помощь по текущему окну"},
    {"F12", "Переносить колонку в новые строки"},
    {"Ctrl+W", "Выбрать строку, сохранить значение"},
    {"Esc", "Выйти без сохранения"},
    {"Ctrl+T", "Удалить или восстановить строку"},
    {"Ctrl+E", "Режим корректировки"},
    {"Alt+F1", "Фильтр по текущей колонке"},
    {"Alt+F3", "Снять фильтр"},
    {"Alt+S", "Сумма по колонке"},
};

// The manual of the help key, topic by topic.
const char* const kManual =
    "[klab]\r\n"
    "Таблица клавиш программы. В колонке \"НОВАЯ КЛ.\" можно указать другую клавишу для F1 и F2;\r\n"
    "она действует до конца сеанса. Esc или повторное нажатие кнопки закрывает таблицу.\r\n"
    "[brwclick]\r\n"
    "Просмотр таблицы. Alt+F1 - фильтр по текущей колонке, Alt+F3 - снять фильтр, Alt+S - сумма по колонке,\r\n"
    "F12 - переносить колонку в новые строки, правая кнопка мыши - отметить строку.\r\n"
    "[mprbrw]\r\n"
    "Классификатор. Ctrl+E - режим корректировки, Ctrl+T - удалить или восстановить строку,\r\n"
    "Ctrl+W или двойной щелчок - выбрать строку.\r\n"
    "[tpsozd]\r\n"
    "Создание базы на следующий год. База текущего года копируется в каталог нового года вместе с\r\n"
    "подчинёнными базами; проводки, выписки, журналы и входящие остатки в новой базе очищаются,\r\n"
    "классификаторы и настройки переносятся. На вопросы \"Удаление!\" ответ \"Да\" очищает выбранный\r\n"
    "классификатор полностью. Текущая база не изменяется. Выбрать новую базу для работы можно при\r\n"
    "загрузке программы.\r\n";

// Free tables of the installation, in the layouts the programs keep them in.
std::vector<DbfField> tgmemFields() {
  // Row layout of `tgmem.dbf`, the settings of the installation that `layInto` fills with a single
  // row. The keys of that row must match the names here, and its texts must fit these widths, for
  // example 12 characters for `inn`.
  return {C("org", 240),    C("nrs", 20),   C("nomb", 3),   C("god", 4),        C("inn", 12),
          C("ptbc", 60),    C("parol", 10), C("kpp", 15),   C("ptcp", 60),      C("mess", 20),
          C("otdel", 40),   C("mes", 2),    C("ptadm", 60), C("progrust", 50),  C("ptexe", 20),
          N("umol", 1),     C("arh", 20),   N("ustvers", 1), N("tese", 1),      C("arm", 100)};
}
// A field code and its caption. `kCaptions` is poured into this layout row by row, so a new
// caption has to stay within 60 characters and its code within 10.
std::vector<DbfField> tnaimFields() { return {C("kod", 10), C("im", 60)}; }
std::vector<DbfField> planbasbFields() {
  // The list of databases in the administrator folder. `PROGRN` is in capitals here and in the row
  // that `layInto` writes; change both together.
  return {C("nputh", 100), C("ngod", 4), C("pri", 100), C("dost", 1), C("PROGRN", 15), C("oputh", 50)};
}
std::vector<DbfField> registrFields() { return {C("klient", 45), C("parol", 15), C("dat", 10), C("otdel", 40)}; }
std::vector<DbfField> currentFields() {
  return {C("klient", 45), C("otdel", 40), C("parol", 15), C("dat", 10), C("tim_begin", 16), C("mesage", 80)};
}
// One row per statement session: `tim`, `ks` and `kc` hold the time, sum and row count at opening,
// and `timk`, `ksz` and `kcz` the same at storing.
std::vector<DbfField> protbuchFields() {
  return {C("klient", 45), D("td"),       D("dv"),       C("tim", 16),  C("chet", 20), C("nbank", 3), N("ks", 16, 2),
          I("kc"),         N("ksz", 16, 2), I("kcz"),    C("pri", 20),  C("vr", 1),    C("timk", 16), C("nord", 2)};
}

// Captions of the common fields, as the browses head their columns.
const char* const kCaptions[][2] = {
    {"DV", "Дата"},           {"CHET", "Счёт"},          {"NBANK", "Банк"},           {"NORD", "№ МО"},
    {"N_ZAP", "№ стр."},      {"SUMST", "Сумма"},        {"EDIZM", "Ед.изм."},        {"ND", "Дебет"},
    {"PRD", "Вид Д"},         {"NK", "Кредит"},          {"PRK", "Вид К"},            {"NRS", "Расч.счёт"},
    {"NOMB", "№ банка"},      {"IM", "Наименование"},    {"KORG", "Организация"},     {"ORG", "Полное наименование"},
    {"INN", "ИНН"},           {"KPP", "КПП"},            {"RK", "Код ГРБС"},          {"RASDR", "Раздел"},
    {"CST", "Целевая статья"}, {"CSTV", "Вид расх."},    {"PVID", "Подвид"},          {"ST", "КОСГУ"},
    {"RASDD", "Код дохода"},  {"DKD", "Доп.класс."},     {"KIM", "Тип средств"},      {"IST", "Код источника"},
    {"DOPKOD", "Код цели"},   {"RK1", "Код ГРБС(К)"},    {"RASDR1", "Раздел(К)"},     {"CST1", "Целевая статья(К)"},
    {"CSTV1", "Вид расх.(К)"}, {"PVID1", "Подвид(К)"},   {"ST1", "КОСГУ(К)"},         {"RASDD1", "Код дохода(К)"},
    {"DKD1", "Доп.класс.(К)"}, {"IST1", "Код источника(К)"}, {"ND0", "№ док."},       {"DD0", "Дата док."},
    {"NDOG", "№ договора"},   {"DDOG", "Дата договора"}, {"PRI", "Примечание"},       {"Z_V", "Источник"},
    {"KLIENT", "Изменено"},   {"ISKL", "Искл."},         {"IT_STR", "Ит.(Alt-t)"},    {"BCH", "Счёт"},
    {"RASDEL", "Раздел"},     {"KRN", "Код бюджета"},    {"GRUP", "Группа"},          {"MFO", "БИК"},
    {"IMBANK", "Банк"},       {"TOFK", "Код ТОФК"},      {"VED", "Ведомство"},        {"KOSGU", "КОСГУ"},
    {"OST0", "Остаток на 1.01"}, {"RASD", "Код"},        {"KOD", "Код"},              {"VOP", "Операция"},
    {"VO", "Вид операции"},   {"NRS1", "Свод.счёт"},     {"NOMB1", "Банк св.сч."},    {"KORG1", "Примечание"},
    {"OST1", "Остаток на начало"}, {"OST2", "Остаток на дату"}, {"DEBG", "Дебет с нач.года"},
    {"KREG", "Кредит с нач.года"}, {"DEBM", "Дебет за месяц"}, {"KREM", "Кредит за месяц"},
    {"BK", "Бюджетный код"},  {"NDNK", "Счёт"},
    // Classifier fields beyond the postings.
    {"INN1", "ИНН получателя"}, {"KOSGU1", "КОСГУ по соответствию"}, {"UR_KOD", "Уровень кода"},
    {"DOPKOD_", "Код цели"},  {"NRS_", "Счёт получателя"}, {"IMDOP", "Доп. наименование"}, {"PR", "Признак"},
    {"ZAK", "Закрываемый"},   {"ND1", "Дебет 2-й проводки"}, {"NK1", "Кредит 2-й проводки"},
    {"ISTD", "Источник по дебету"}, {"ISTK", "Источник по кредиту"}, {"F_009", "Строка ф.009"},
    {"DOCUMENT", "Документ"}, {"CHDK", "Бюджетный счёт"}, {"PCT", "Проц."}, {"RBS", "Код РБС"},
    {"IMP", "Полное наименование"}, {"OKATO", "ОКАТО"},  {"NDOG_RP", "№ договора плат."},
    {"DDOG_RP", "Дата договора плат."}, {"KOL_DEN", "Дней закрытия"}, {"OST_NV", "Остаток на нач.года"},
    {"VIDBD", "Вид бюджета"}, {"PBANK", "Признак банка"}, {"GOD", "Год"}, {"OTDEL", "Отдел"},
    {"ND_OP", "Счёт операции"}, {"KOLD", "Кол-во док."}, {"IDTD", "Идентификатор"},
    {"PERIOD_Z", "Период импорта"}, {"RASDD_", "Код дохода"}, {"RASDDR", "Трансферт"}, {"DKDR", "Доп.класс. трансф."},
    {"RASDDR1", "Трансферт(К)"}, {"DKDR1", "Доп.класс. трансф.(К)"}, {"KIM1", "Тип средств(К)"},
    {"NOMER", "Номер"},       {"DAT", "Дата"},           {"TIM", "Время"},            {"TIMK", "Время окончания"},
    {"TD", "Дата ввода"},     {"KS", "Сумма при открытии"}, {"KC", "Строк при открытии"},
    {"KSZ", "Сумма при записи"}, {"KCZ", "Строк при записи"}, {"TIP", "Тип"}, {"NAME1", "Наименование"},
    {"ND2", "Дебет 2"},       {"NK2", "Кредит 2"},      {"SALDO", "Сальдо"},
};

// Reports progress if the caller asked for it; with no callback set, the step passes silently.
void step(const Options& o, const QString& text) {
  if (o.progress) o.progress(text);
}

// Creates the missing parents as well and accepts a folder that is already there, so callers need
// not check first. Failure throws and thereby ends the whole laying.
void makeFolder(const QString& path) {
  if (!QDir().mkpath(path)) throw Error(QStringLiteral("Не удалось создать папку"), path);
}

// Writes the settings memory file of the database. `l.exchange` and `l.department` serve here as
// flags: empty means there is no such folder. `layInto` therefore has to set them before this
// call, and `lay` gives `department` its fallback value for a plain installation only afterwards.
void writeStust(const QString& path, const Layout& l, bool region) {
  VarStore s;
  s.set(QStringLiteral("vvvkrn"), u(kBudgetCode));
  s.set(QStringLiteral("vvvrkr"), u(kFinanceBody));
  s.set(QStringLiteral("vvvbud"), region ? 1 : 2);  // a region's or a municipal budget
  // The whole installation is the centre its lower budgets send their reports to.
  s.set(QStringLiteral("vvvobf"), l.exchange.isEmpty() ? 0 : 1);
  // From here on the type of each value matters as much as the value: some settings are numbers,
  // some logical values, and others texts with leading zeros, such as "092", which a number would
  // lose.
  s.set(QStringLiteral("vvvkaz"), 0);
  // Always two digits, so January is stored as "01" and not "1".
  s.set(QStringLiteral("vvvmes"), QStringLiteral("%1").arg(l.workingMonth, 2, 10, QLatin1Char('0')));
  s.set(QStringLiteral("vvvmf"), QStringLiteral("092"));
  s.set(QStringLiteral("vvvprn"), 1);
  s.set(QStringLiteral("vvvbrw"), 1);
  // The budget department's own folder, or blank: it works in this database.
  s.set(QStringLiteral("vvvput"), l.department.isEmpty() ? QStringLiteral(" ") : QString::fromLatin1(kDepartmentStored));
  // Like `vvvput`, this records the stored path constant and not `l.exchange` itself, which at
  // this moment still points into the temporary folder.
  s.set(QStringLiteral("vvvfput"), l.exchange.isEmpty() ? QString() : QString::fromLatin1(kExchangeStored));
  s.set(QStringLiteral("vvvnomb"), QStringLiteral("000"));
  // Padded with blanks to a fixed width of 20 characters.
  s.set(QStringLiteral("vvvrcht"), u("Филиалы").leftJustified(20));
  s.set(QStringLiteral("vvvkar"), 0);
  s.set(QStringLiteral("vvv_st"), false);
  s.set(QStringLiteral("vvv_pol"), false);
  s.set(QStringLiteral("vvv_lic"), false);
  s.set(QStringLiteral("vvvdat"), 0);
  s.set(QStringLiteral("vvvsp1"), 0);
  s.set(QStringLiteral("vvvel"), QStringLiteral("05"));  // elements 05: budgets of municipal districts
  s.set(QStringLiteral("vvvokpo"), QStringLiteral("02290345"));
  s.set(QStringLiteral("vvvkpp"), QStringLiteral("712301001"));
  s.set(QStringLiteral("vvvnrs2"), 1);
  s.set(QStringLiteral("vvvnrs3"), 5);
  // Each name set above begins with `vvv`, which is what the mask selects. A setting added under
  // another prefix would need a mask of its own.
  saveMem(path, QStringLiteral("vvv*"), s);
}

// The statement editor's options of the database: the default source codes of receipts and
// disposals, which its sums and templates read.
void writeEditorOptions(const QString& path) {
  // Both codes are padded to 23 characters, so the stored values have the same width whatever the
  // length of the constants.
  VarStore s;
  s.set(QStringLiteral("mtus510"), u(kReceiptSource).leftJustified(23));
  s.set(QStringLiteral("mtus610"), u(kDisposalSource).leftJustified(23));
  saveMem(path, QStringLiteral("mtus*"), s);
}

// The scheme of notice 0504805: the correspondences of receipts and of returns.
void writeNoticeScheme(const QString& db) {
  // Starts from the default scheme and overrides its first two entries, so whatever else the
  // scheme holds keeps its defaults. Entry 0 gets two correspondences, entry 1 has its first one
  // replaced: it is the first pair of entry 0 with debit and credit swapped, 1205511800 against
  // 1304040000, because a return undoes a receipt. A change to one pair calls for the same change
  // in the other.
  books::f805::Scheme s = books::f805::defaultScheme();
  s[0].nd1 = QStringLiteral("1304040000");
  s[0].nk1 = QStringLiteral("1205511800");
  s[0].nd2 = QStringLiteral("1210020000");
  s[0].nk2 = QStringLiteral("1401100000");
  s[1].nd1 = QStringLiteral("1205511800");
  s[1].nk1 = QStringLiteral("1304040000");
  books::f805::writeScheme(db, {s.begin(), s.end()});
}

// The budget department's archive of payment documents: orders of the working month paid from
// the demo account, some in registers, some already posted on the 5th, and two rows of
// assignments and limits.
void layPaydocs(const QString& db, int year, int month) {
  // Builds 14 rows by rules on the row number `i`, so the same year and month give the same
  // archive. The remainders below spread the cases: with and without a register, posted or not,
  // two markers, six payees. The file goes to `platpor` under `db`, which `layInto` creates
  // beforehand.
  const QString chet = QString::fromLatin1(kBudgetAccount), mfo = QStringLiteral("017003983");
  const char* const orgs[] = {"МБОУ СОШ № 1", "МБДОУ Детский сад № 5", "ООО \"Энскводоканал\"", "АО \"Энскэнерго\"",
                              "МКУ \"Централизованная бухгалтерия\"", "ИП Смирнов А.В."};
  std::vector<std::map<QString, Value>> rows;
  for (int i = 1; i <= 14; ++i) {
    // Documents are dated from the 2nd (row 1) to the 15th (row 14). The cap at 28 keeps the date
    // valid in February if more rows are added.
    const QDate d(year, month, std::min(1 + i, 28));
    std::map<QString, Value> r;
    r[QStringLiteral("ndp")] = Value(QString::number(100 + i));
    r[QStringLiteral("ddp")] = Value(d);
    r[QStringLiteral("dv")] = Value(d);
    // Rows 3, 6, 9 and 12 stay out of the registers. The others share one per block of four
    // numbers: rows 1 and 2 go to register 10, rows 4, 5 and 7 to 11, rows 8, 10 and 11 to 12,
    // rows 13 and 14 to 13.
    if (i % 3 != 0) {
      r[QStringLiteral("nre")] = Value(QString::number(10 + i / 4));
      // The register's date depends on `i / 4` alone, so rows of one register agree on it:
      // register 10 is dated the 1st, 11 the 5th, 12 the 9th and 13 the 13th.
      r[QStringLiteral("dre")] = Value(QDate(year, month, std::min(1 + (i / 4) * 4, 28)));
    }
    // Rows 1 to 4 carry a posting date; the remaining ten are left without one and so stand for
    // orders not yet posted.
    if (i <= 4) r[QStringLiteral("dpro")] = Value(QDate(year, month, 5));
    // The amount is 1037 times `i` in roubles. The kopecks are `10 + (i * 7) % 90`, which lies
    // between 10 and 99 and so needs no zero padding. Row 1 gives 1037.17 and row 13 gives
    // 13481.11, since 91 % 90 is 1. The result of `parse` is dereferenced unchecked, so the text
    // must remain a valid number.
    r[QStringLiteral("sumpl")] = Value(*Decimal::parse(QString::number(1000 * i + 37 * i) + QStringLiteral(".") +
                                                       QString::number(10 + i * 7 % 90)));
    r[QStringLiteral("marker")] = Value(QString::fromLatin1(i % 4 == 0 ? "UF" : "PP"));
    r[QStringLiteral("orgp")] = Value(u(orgs[i % 6]));
    // Sixteen fixed digits and four from `1000 + i` make the 20 digits of an account number; the
    // tax number below is made the same way, 5 + 5 digits. Starting at 1000 and 10000 keeps the
    // length constant for all rows.
    r[QStringLiteral("nrs")] = Value(QStringLiteral("4070281000000000%1").arg(1000 + i));
    r[QStringLiteral("innp")] = Value(QStringLiteral("66010%1").arg(10000 + i));
    r[QStringLiteral("nd")] = Value(QString::number(i));
    r[QStringLiteral("vo")] = Value(QStringLiteral("01"));
    r[QStringLiteral("chet")] = Value(chet);
    r[QStringLiteral("mfo")] = Value(mfo);
    // The row number again, 1 to 14. `layPlans` refers to the first documents by these small
    // numbers in `scst`, so renumbering the rows would detach the plan lines from them.
    r[QStringLiteral("ident")] = Value(i);
    // Only the first two documents carry the sums of assignments and limits.
    if (i <= 2) {
      r[QStringLiteral("sumas")] = Value(*Decimal::parse(QStringLiteral("150000.00")));
      r[QStringLiteral("sumas1")] = Value(*Decimal::parse(QStringLiteral("155000.00")));
      r[QStringLiteral("sumli")] = Value(*Decimal::parse(QStringLiteral("120000.00")));
    }
    rows.push_back(std::move(r));
  }
  statement::paydocs::layTable(db + QStringLiteral("/platpor/tplat.dbf"), statement::paydocs::archiveFields(), rows);
}

// The plan lines of the first documents of the archive (the main plan and a refined one), the
// operations that feed them, the account's settings of the payment-order program, and the plan
// correspondences of assignments and limits.
void layPlans(engine::Container& container, const QString& db, int year, int month) {
  using statement::paydocs::layTable;
  // Adds the plan side to the archive. It needs `tplat.dbf` from `layPaydocs`, and in the
  // container the classifiers `bsporg1` and `tsp4`, which are opened exclusively, so no other
  // handle to them may be open during the call.
  const QString chet = QString::fromLatin1(kBudgetAccount);
  layTable(db + QStringLiteral("/platpor/platmem9.dbf"),
           {DbfField::C("kactchet", 20), DbfField::C("kactbank", 3), DbfField::C("marker", 2), DbfField::N("itog", 1),
            DbfField::N("rk", 1), DbfField::C("kod_grbs", 3)},
           {{{QStringLiteral("kactchet"), Value(chet)}, {QStringLiteral("kactbank"), Value(QString::fromLatin1(kTreasuryBank))},
             {QStringLiteral("marker"), Value(QStringLiteral("AP"))}, {QStringLiteral("itog"), Value(0)}}});
  layTable(db + QStringLiteral("/bsp9.dbf"), {DbfField::C("ofk_rr", 5), DbfField::C("plan", 20)},
           {{{QStringLiteral("ofk_rr"), Value(QStringLiteral("12"))}, {QStringLiteral("plan"), Value(u("Уточненный"))}},
            {{QStringLiteral("ofk_rr"), Value(QStringLiteral("2"))}, {QStringLiteral("plan"), Value(u("Лимиты"))}}});
  const std::vector<DbfField> fields = statement::assign::planFields();
  // One plan line in short form: the number of the document it belongs to, three classification
  // codes and the sum as text. What the lines have in common is added by `lines` below.
  struct Line {
    int doc;
    const char* cst;
    const char* cstv;
    const char* st;
    const char* sum;
  };
  // Expands the short lines to full rows: same account, bank, administrator 901, section 0104,
  // unit 1 and the first day of the month as `dre`. The list is read during the call itself, so
  // passing a temporary is fine. The sum has to be valid decimal text, because the parsed value is
  // dereferenced directly.
  auto lines = [&](std::initializer_list<Line> list) {
    std::vector<std::map<QString, Value>> out;
    for (const Line& x : list)
      out.push_back({{QStringLiteral("scst"), Value(x.doc)}, {QStringLiteral("chet"), Value(chet)},
                     {QStringLiteral("nbank"), Value(QString::fromLatin1(kTreasuryBank))}, {QStringLiteral("rk"), Value(QStringLiteral("901"))},
                     {QStringLiteral("rasd"), Value(QStringLiteral("0104"))}, {QStringLiteral("cst"), Value(QString::fromLatin1(x.cst))},
                     {QStringLiteral("cstv"), Value(QString::fromLatin1(x.cstv))}, {QStringLiteral("st"), Value(QString::fromLatin1(x.st))},
                     {QStringLiteral("sum1"), Value(*Decimal::parse(QString::fromLatin1(x.sum)))}, {QStringLiteral("edizm"), Value(1)},
                     {QStringLiteral("dre"), Value(QDate(year, month, 1))}});
    return out;
  };
  // The main plan. Document 1 has two lines, 120000.00 and 36240.00, together 156240.00; documents
  // 2 to 4 have one line each.
  layTable(db + QStringLiteral("/bd01.dbf"), fields,
           lines({{1, "0110100190", "121", "211", "120000.00"}, {1, "0110100190", "129", "213", "36240.00"},
                  {2, "0110100190", "244", "226", "15500.50"}, {3, "0110100190", "244", "225", "8400.00"},
                  {4, "0110100190", "244", "221", "2100.00"}}));
  // A negative line with the same codes as the line of document 2 in `bd01`: 15500.50 and -1500.50
  // come to 14000.00, so the pair shows a plan reduced by a later change.
  layTable(db + QStringLiteral("/bd02.dbf"), fields, lines({{2, "0110100190", "244", "226", "-1500.50"}}));
  // Document 1 again, under the codes of its first line in `bd01` but with 110000.00 in place of
  // 120000.00.
  layTable(db + QStringLiteral("/bd05.dbf"), fields, lines({{1, "0110100190", "121", "211", "110000.00"}}));
  // The personal accounts of the first documents.
  {
    // Reopens the archive to write into existing rows, which is why `layPaydocs` has to run first.
    // The block closes the table before the classifiers are touched.
    auto t = DbfTable::open(db + QStringLiteral("/platpor/tplat.dbf"), OpenMode::Exclusive);
    // Record numbers start at 1. The bound guards against an archive of fewer than four rows; the
    // type is spelled out because `std::min` needs both arguments alike and the literal is an
    // `int`.
    for (uint32_t i = 1; i <= std::min<uint32_t>(4, t->recordCount()); ++i) {
      DbfRecord r = t->read(i);
      // Gives 03101001 to 03101004. The organisations added below use the same numbers, and that
      // match is what links a document to the holder of its personal account.
      r.set(QStringLiteral("lich"), Value(QStringLiteral("0310100%1").arg(i)));
      t->write(r);
    }
  }
  {
    // The personal accounts among the organisations, with no bank, as the department files them.
    auto orgs = engine::Cursor::open(container.tablePath(QStringLiteral("bsporg1")), OpenMode::Exclusive);
    const char* names[] = {"Администрация Заречного района", "Финансовое управление", "МКУ \"Централизованная бухгалтерия\"",
                           "Отдел образования"};
    // Counts from 0, hence `i + 1` in the number: the first name gets 03101001, the account of
    // document 1. `nomb` is not set, so the bank stays blank.
    for (int i = 0; i < 4; ++i) {
      DbfRecord r = orgs->table().blank();
      r.set(QStringLiteral("nrs"), Value(QStringLiteral("0310100%1").arg(i + 1)));
      // The short name is the first 10 characters of the full one, which goes whole into `org`.
      r.set(QStringLiteral("korg"), Value(u(names[i]).left(10)));
      r.set(QStringLiteral("org"), Value(u(names[i])));
      orgs->append(r);
    }
  }
  auto c = engine::Cursor::open(container.tablePath(QStringLiteral("tsp4")), OpenMode::Exclusive);
  // The list of correspondences keeps those of the plan at its end, from index
  // `kPlanCorrespondences` on; this loop adds just that tail. A correspondence inserted before
  // that index shifts the boundary, and the constant has to move with it.
  for (size_t i = kPlanCorrespondences; i < correspondences().size(); ++i) {
    const Correspondence& p = correspondences()[i];
    DbfRecord r = c->table().blank();
    r.set(QStringLiteral("nd"), Value(QString::fromLatin1(p.nd)));
    r.set(QStringLiteral("prd"), Value(QString::fromLatin1(p.prd)));
    r.set(QStringLiteral("nk"), Value(QString::fromLatin1(p.nk)));
    r.set(QStringLiteral("prk"), Value(QString::fromLatin1(p.prk)));
    r.set(QStringLiteral("im"), Value(u(p.im)));
    // Ties the correspondence to one budget account at one bank; all rows added here get the same
    // key.
    r.set(QStringLiteral("chdk"), Value(statement::paydocs::accountKey(chet, QString::fromLatin1(kTreasuryBank))));
    c->append(r);
  }
}

// The contracts of payers and two payers linked to them (the payers panel of the statement editor).
void layPayers(engine::Container& container, const QString& db, int year) {
  using statement::payers::Contract;
  // The first two contracts belong to the same institution and personal account, the third to
  // another. Their order matters, because the loop below turns the first two into payers and
  // leaves the third as a contract without a payer row.
  const std::vector<Contract> contracts = {
      {u("15/2"), u("03101001234"), u("МБДОУ Детский сад № 5"), u("Петрова Анна"), u("Петров Иван"), QDate(year, 1, 9)},
      {u("16/2"), u("03101001234"), u("МБДОУ Детский сад № 5"), u("Сидоров Миша"), u("Сидорова Ольга"), QDate(year, 1, 12)},
      {u("7"), u("03101005678"), u("МБОУ ДО Школа искусств"), u("Иванова Катя"), u("Иванов Пётр"), QDate(year, 2, 1)}};
  statement::payers::layDogRp(db + QStringLiteral("/dog_rp.dbf"), contracts);
  auto c = engine::Cursor::open(container.tablePath(QStringLiteral("bsporg1")), OpenMode::Exclusive);
  // Points into the cursor `c`, so it is valid only while `c` lives.
  DbfTable* t = &c->table();
  QString bank;
  // Looks for a bank number to give the new payers. The callback answers true as long as the bank
  // is still blank, and `bank`, declared outside, keeps the text of the last row visited. If no
  // row has a bank, the payers get a blank one as well.
  t->scan([&](const DbfRecord& r) {
    bank = r.get(QStringLiteral("nomb")).text();
    return bank.trimmed().isEmpty();
  });
  for (size_t i = 0; i < 2; ++i) {
    const Contract& k = contracts[i];
    DbfRecord r = t->blank();
    // The payer's name serves as account, short name and full name at once, while the
    // institution's personal account goes to `nrs1`. Contract number and date repeat those in
    // `dog_rp.dbf` and must stay equal to them for the link to hold.
    r.set(QStringLiteral("nrs"), Value(k.rfio1));
    r.set(QStringLiteral("nomb"), Value(bank));
    r.set(QStringLiteral("korg"), Value(k.rfio1));
    r.set(QStringLiteral("org"), Value(k.rfio1));
    r.set(QStringLiteral("nrs1"), Value(k.lich));
    r.set(QStringLiteral("korg1"), Value(k.dfio));
    r.set(QStringLiteral("ndog_rp"), Value(k.ndog));
    r.set(QStringLiteral("ddog_rp"), Value(k.ddog));
    c->append(r);
  }
}

// The report generator's template "x1", which every report's first catalogue row names: laid
// out by the generator's own organiser over the grid snapshot of the general ledger by budget
// codes (COL_1 … in the browse's column order, headed by its captions), titled by the report.
void layReportTemplate(const QString& root) {
  // `fields` and `headings` are filled in step, one entry of each per column, since the template
  // writer receives them as parallel lists.
  std::vector<DbfField> fields;
  QStringList headings;
  for (const ui::BrowseColumn& c : books::kgpColumns(books::ledger::ledgerFields())) {
    // The number is taken before the field is added, so the columns run COL_1, COL_2 and so on
    // without gaps.
    fields.push_back(DbfField::C(QStringLiteral("COL_%1").arg(fields.size() + 1), 20));
    // A column with no caption in the table is headed by its field name. The search ignores case
    // and runs to the end, so of two captions for one field the later would win.
    QString heading = c.field;
    for (const auto& k : kCaptions)
      if (c.field.compare(QString::fromUtf8(k[0]), Qt::CaseInsensitive) == 0) heading = QString::fromUtf8(k[1]);
    headings << heading;
  }
  makeFolder(root + QStringLiteral("/ot_exl"));
  output::writeOrganisedTemplate(root + QStringLiteral("/ot_exl/X1.xlsx"), QStringLiteral("$zagxl"), fields, headings);
}

// The classifiers the credits form requires, its OKOPF codes, the accounts of the debt book's
// settings and two contracts of budget credits in the contracts classifier.
void layDebtBook(const QString& db, int year) {
  {
    // The first pair is written out as `std::pair` so that the element type of the list can be
    // deduced; the plain braces after it convert to that type.
    auto t = DbfTable::create(db + QStringLiteral("/klval.dbf"), {C("valuta", 3), C("naim", 40)});
    for (const auto& [v, n] : {std::pair{"RUB", "Российский рубль"}, {"USD", "Доллар США"}, {"EUR", "Евро"}})
      put(*t, {{"valuta", v}, {"naim", n}});
  }
  {
    auto t = DbfTable::create(db + QStringLiteral("/kformo.dbf"), {C("naim", 40)});
    for (const char* n : {"Бюджетный кредит", "Кредит кредитной организации", "Муниципальная гарантия", "Ценные бумаги"})
      put(*t, {{"naim", n}});
  }
  {
    auto t = DbfTable::create(db + QStringLiteral("/kformo1.dbf"), {C("nom", 3), C("naim", 40)});
    // Incremented before use, so the numbers run "1", "2", "3" and are stored as text.
    int n = 0;
    for (const char* name : {"Поручительство", "Вексель", "Иное долговое обязательство"})
      put(*t, {{"nom", QString::number(++n)}, {"naim", name}});
  }
  {
    auto t = DbfTable::create(db + QStringLiteral("/kvidbud.dbf"), {C("naim", 50)});
    for (const char* n : {"Федеральный бюджет", "Бюджет субъекта", "Бюджет муниципального района"}) put(*t, {{"naim", n}});
  }
  {
    auto t = DbfTable::create(db + QStringLiteral("/ispol/kokopf.dbf"), {N("kod", 5), C("kr_naim", 100)});
    for (const auto& [k, n] : {std::pair{12300, "Общества с ограниченной ответственностью"}, {12267, "Публичные акционерные общества"},
                               {75404, "Муниципальные казенные учреждения"}, {20903, "Муниципальные унитарные предприятия"}})
      put(*t, {{"kod", k}, {"kr_naim", n}});
  }
  {
    // Accounts of the debt book by section: section 4 has one account for an increase and one for
    // a decrease, section 1.1 one for an increase. The two contracts below name accounts from this
    // table, 130111710 and 130114710, with the same `rasd` and `vo`.
    auto t = DbfTable::create(db + QStringLiteral("/ispol/ustdolg.dbf"), debtbook::ustdolgFields());
    put(*t, {{"ndnk", "130111710"}, {"rasd", "4"}, {"vo", "3"}, {"im", "Увеличение задолженности по бюджетным кредитам"}});
    put(*t, {{"ndnk", "130111810"}, {"rasd", "4"}, {"vo", "3"}, {"im", "Уменьшение задолженности по бюджетным кредитам"}});
    put(*t, {{"ndnk", "130114710"}, {"rasd", "1"}, {"podrasd", "1"}, {"vo", "3"},
             {"im", "Увеличение задолженности по кредитам кредитных организаций"}});
  }
  {
    // Opens rather than creates: `layInto` has already made this table and put the organisations'
    // contracts in it. Run earlier, this would find no file; if `layInto` created the table later,
    // these rows would be lost.
    auto t = DbfTable::open(db + QStringLiteral("/ispol/dogovor.dbf"), OpenMode::Exclusive);
    put(*t, {{"vo", "3"}, {"rasd", "4"}, {"korg", "Министерство финансов области"}, {"ndog", "01-14/БК"},
             {"ddog", QDate(year, 2, 3)}, {"sumdog", *Decimal::parse(QStringLiteral("5000000.00"))}, {"ndnk", "130111710"},
             {"klient", "DEMO#admin"}});
    put(*t, {{"vo", "3"}, {"rasd", "1"}, {"podrasd", "1"}, {"korg", "ПАО \"Заречье-Банк\""}, {"ndog", "КР-77"},
             {"ddog", QDate(year, 1, 20)}, {"sumdog", *Decimal::parse(QStringLiteral("12000000.00"))}, {"ndnk", "130114710"},
             {"klient", "DEMO#admin"}});
  }
}

// Lays all files under `root`, which is the temporary folder. `l.root` already names the final
// place, and paths recorded for the program come from `l.storedContainer`, `dbFolder` or
// constants, because `root` is gone after the rename. The order is by dependency: postings, then
// the classifiers that must contain their codes, then what reads or extends those tables. It also
// fills the totals and flags of `l`.
void layInto(const QString& root, const Options& o, Layout& l) {
  const QString yearText = QString::number(l.year);
  const QString dbFolder = QStringLiteral("F") + yearText;
  const QString db = root + QLatin1Char('/') + dbFolder;
  const QString adm = root + QStringLiteral("/ADMFIN");
  // Made up front, because the tables laid later go straight into these subfolders.
  for (const char* sub : {"ispol", "nvers", "platpor", "Copy"}) makeFolder(db + QLatin1Char('/') + QLatin1String(sub));
  makeFolder(adm);

  step(o, u("Классификаторы"));
  const QDate today = QDate::currentDate();
  // Postings run to the end of the month, except in the current month, where they stop today so
  // that none is dated ahead. On the 12th of a current 30-day month `lastDay` is 12; for a past
  // month it is 30.
  int lastDay = QDate(l.year, l.month, 1).daysInMonth();
  if (today.year() == l.year && today.month() == l.month) lastDay = today.day();
  std::vector<Posting> postings;
  // The whole installation holds every month of the year up to the month laid.
  for (int m = o.full ? 1 : l.month; m <= l.month; ++m) {
    const int days = m == l.month ? lastDay : QDate(l.year, m, 1).daysInMonth();
    // `o.postings` is the number per month, not in total. The month laid uses `o.seed` itself and
    // earlier ones an offset: with March laid, January gets seed + 2, February seed + 1 and March
    // the seed. Its generated postings are thus the same with and without the full installation,
    // before the additions below.
    std::vector<Posting> month = generatePostings(l.year, m, days, o.postings, o.seed + static_cast<uint32_t>(l.month - m));
    postings.insert(postings.end(), month.begin(), month.end());
  }
  if (o.full) withSourceSides(postings);
  if (o.full) addDebtPostings(postings, QDate(l.year, l.month, lastDay));
  if (o.full) addAssignmentPostings(postings, QDate(l.year, l.month, lastDay));
  // Collected after all additions to `postings`, so that the codes of the debt and assignment
  // postings count too. A negative index means the posting has no such code. Codes may repeat in
  // these lists.
  std::vector<QString> usedRevenue, usedSources;
  for (const Posting& p : postings) {
    if (p.revenue >= 0) usedRevenue.push_back(QString::fromLatin1(revenueCodes()[static_cast<size_t>(p.revenue)].rasd));
    if (p.source >= 0) usedSources.push_back(QString::fromLatin1(sourceCodes()[static_cast<size_t>(p.source)].ist));
  }

  auto container = engine::Container::create(db + QStringLiteral("/budget.dbc"));
  // Each classifier is created and filled in one go; the callback passes the codes in use, so that
  // the classifiers can cover the postings written later.
  for (const refdata::Classifier& c : refdata::classifiers())
    refdata::createClassifier(*container, c, [&](DbfTable& t) { fillClassifier(c.table, t, usedRevenue, usedSources, l.year); });

  if (o.full) {
    auto tsp4 = engine::Cursor::open(container->tablePath(QStringLiteral("tsp4")), OpenMode::Exclusive);
    appendSourceCorrespondences(*tsp4, l.year);
    // Releases the exclusive hold on `tsp4` before the next calls work on the same container.
    tsp4.reset();
    layRevenueGroups(*container);
    layLowerBudgetCodes(*container);
    layOperationMap(*container);
  }
  step(o, u("Проводки за месяц: %1").arg(postings.size()));
  const QString td01 = QStringLiteral("td01");
  container->createTable(td01, statement::td01Fields());
  {
    // The rows are written and the table closed before the tags are added, so the indexes are
    // built over the complete table and `addTag` finds the file free.
    auto t = DbfTable::open(container->tablePath(td01), OpenMode::Exclusive);
    writePostings(*t, postings);
  }
  container->addTag(td01, {QLatin1String(statement::kTdTag), QLatin1String(statement::kTdTagKey)});
  container->addTag(td01, {QLatin1String(statement::kDordTag), QLatin1String(statement::kDordTagKey)});
  if (o.payers) layPayers(*container, db, l.year);
  // The full installation keeps the budget department in its own folder; otherwise it shares the
  // database folder, whose `platpor` already exists.
  const QString dept = o.full ? root + QLatin1Char('/') + QLatin1String(kDepartmentFolder) : db;
  if (o.full) {
    // A path in the temporary folder for now. Its being non-empty is what `writeStust` looks at;
    // `lay` replaces it with the final path.
    l.department = dept;
    makeFolder(dept + QStringLiteral("/platpor"));
  }
  // Documents first: `layPlans` opens the archive written here.
  if (o.paydocs || o.full) layPaydocs(dept, l.year, l.month);
  if (o.plans || o.full) layPlans(*container, dept, l.year, l.month);
  if (o.full) layDepartment(dept, l.year, l.month);
  if (o.expenseRegister) layExpenseRegister(*container, root, l.root, db, l.year, l.month);
  // Closes the container once the last step that takes it is done; what follows addresses the
  // tables by file path.
  container.reset();

  // A few contracts of the organisations in the contracts classifier.
  {
    auto t = DbfTable::create(db + QStringLiteral("/ispol/dogovor.dbf"), refdata::dogovorFields());
    // `org` is an index into `orgs()`, so reordering the organisations gives these contracts to
    // others. Two of the four go to organisation 1.
    struct Contract {
      size_t org;
      const char* vo;
      const char* ndog;
      int month, day;
      const char* sum;
    };
    const Contract contracts[] = {{1, "2", "12-к", 1, 10, "150000.00"}, {2, "2", "7/ст", 1, 15, "48200.50"},
                                  {3, "1", "А-104", 2, 1, "1200000.00"}, {1, "2", "13-к", 2, 20, "36000.00"}};
    for (const Contract& c : contracts) {
      // A contract whose organisation is not in the list is left out instead of reading past its
      // end.
      if (c.org >= orgs().size()) continue;
      DbfRecord r = t->blank();
      r.set(QStringLiteral("vo"), Value(QString::fromLatin1(c.vo)));
      r.set(QStringLiteral("korg"), Value(u(orgs()[c.org].korg)));
      r.set(QStringLiteral("ndog"), Value(u(c.ndog)));
      r.set(QStringLiteral("ddog"), Value(QDate(l.year, c.month, c.day)));
      r.set(QStringLiteral("sumdog"), Value(*Decimal::parse(QString::fromLatin1(c.sum))));
      r.set(QStringLiteral("klient"), Value(u("DEMO#admin")));
      t->append(r);
    }
  }

  // After the block above, which creates `dogovor.dbf` and has closed it by now.
  layDebtBook(db, l.year);
  if (o.full) layIspol(db, l.year);
  if (o.full) layDebts(db, l.year);
  if (o.full) layAssignmentAccounts(db, l.year);
  if (o.full) layUnidentifiedBalances(db, l.year);
  if (o.full) {
    // Has to be set before `writeStust`, which takes a non-empty value as the sign that lower
    // budgets report here.
    l.exchange = root + QLatin1Char('/') + QLatin1String(kExchangeFolder);
    // The lower budgets get a set for each month up to the one laid, numbered "01", "02" and so
    // on; the calls after it concern the working month, which `lay` sets to January for the full
    // installation.
    for (int m = 1; m <= l.month; ++m) layLowerBudgets(l.exchange, db, l.year, QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')));
    layMonthlyReport(db, l.year, QStringLiteral("%1").arg(l.workingMonth, 2, 10, QLatin1Char('0')), u(kBudgetCode));
    layLowerReferenceTables(db, QStringLiteral("%1").arg(l.workingMonth, 2, 10, QLatin1Char('0')));
    layDebtSheets(root, db, l.year, QStringLiteral("%1").arg(l.workingMonth, 2, 10, QLatin1Char('0')));
  }

  for (const Posting& p : postings) {
    l.total += p.sumst;
    // A posting counts as a receipt if the debit account of its correspondence ends in 510. The
    // index is used without a check, so each posting must have a valid correspondence, unlike the
    // revenue and source codes, which may be missing.
    if (QLatin1String(correspondences()[static_cast<size_t>(p.corr)].nd).endsWith(QLatin1String("510"))) l.receipts += p.sumst;
  }
  l.postings = static_cast<int>(postings.size());

  step(o, u("Журналы и установки базы данных"));
  {
    // One closed journal row per stored statement: its sums at opening and at storing.
    auto t = DbfTable::create(db + QStringLiteral("/protbuch.dbf"), protbuchFields());
    size_t i = 0;
    // Groups neighbouring postings by date and so relies on their being in date order; a date that
    // came up again later would get a second row. Three postings on the 5th and two on the 6th
    // give two rows with `kcz` 3 and 2. The inner loop takes at least one posting each time, so
    // the outer one ends.
    while (i < postings.size()) {
      const QDate dv = postings[i].dv;
      Decimal sum;
      int rows = 0;
      for (; i < postings.size() && postings[i].dv == dv; ++i) {
        sum += postings[i].sumst;
        ++rows;
      }
      put(*t, {{"klient", kStation}, {"td", dv}, {"dv", dv}, {"tim", "09:12:40"}, {"chet", kBudgetAccount},
               {"nbank", kTreasuryBank}, {"ks", Decimal()}, {"kc", 0}, {"ksz", sum}, {"kcz", rows},
               {"timk", "17:05:13"}, {"nord", "01"}});
    }
  }
  // Creates an empty table and closes it at once, as the returned handle is not kept.
  DbfTable::create(db + QStringLiteral("/current.dbf"), currentFields());
  {
    // The database choice recognises a database folder of the current structure by this list.
    auto t = DbfTable::create(db + QStringLiteral("/otdel.dbf"), {C("otdel", 40)});
    for (const char* name : {"БУХГАЛТЕРИЯ", "БЮДЖЕТНЫЙ ОТДЕЛ", "ОТДЕЛ ДОХОДОВ", "ОТДЕЛ КАЗНАЧЕЙСКОГО ИСПОЛНЕНИЯ"})
      put(*t, {{"otdel", name}});
  }
  // Comes this late because it reads `l.exchange` and `l.department`, set further up.
  writeStust(db + QStringLiteral("/stust.mem"), l, o.region);
  // The file is named after the database folder, for example `F2024/F2024.mem`.
  writeEditorOptions(db + QStringLiteral("/F") + yearText + QStringLiteral(".mem"));
  writeNoticeScheme(db);

  step(o, u("Папка администратора и рабочее место"));
  {
    auto t = DbfTable::create(adm + QStringLiteral("/planbasb.dbf"), planbasbFields());
    put(*t, {{"nputh", dbFolder + QStringLiteral("\\budget.dbc")}, {"ngod", yearText},
             {"pri", u("Заречный муниципальный район. Демонстрационная база данных")}, {"dost", "1"},
             {"PROGRN", QStringLiteral("\\") + dbFolder + QStringLiteral("\\")}, {"oputh", "C:\\"}});
  }
  DbfTable::create(adm + QStringLiteral("/registr.dbf"), registrFields());
  laySignatures(adm);
  // Its postings in the working month, so its export for the reporting product finds them.
  if (o.full) layChiefAdministrator(db, adm, l.year, l.workingMonth, o.seed + 100);
  // Goes into the chief administrator's folder, so it follows the call that lays that database.
  if (o.full) layDebtCards(db + QLatin1Char('/') + QLatin1String(kChiefFolder), l.year, l.workingMonth);
  if (o.full) laySecuritiesWorkbook(db, l.year);
  if (o.full) layLeaseDatabase(db, adm, root, l.year, l.month, o.seed + 200);
  if (o.full) layInstitution(root, db + QStringLiteral("/td01.dbf"), adm, l.year, l.month, o.seed + 300);
  if (o.full) layReportingProduct(root, l.year);
  {
    // No access code: the first user registered in the empty journal becomes the administrator.
    auto t = DbfTable::create(root + QStringLiteral("/tgmem.dbf"), tgmemFields());
    // The paths are those the program sees, such as `C:\F2024\budget.dbc`, not the folder being
    // written. `mes` is the working month in two digits, the same value `writeStust` stores in
    // `vvvmes`.
    put(*t, {{"org", "Финансовое управление администрации Заречного района"}, {"nrs", kBudgetAccount},
             {"nomb", kTreasuryBank}, {"god", yearText}, {"inn", "7123000222"}, {"ptbc", l.storedContainer},
             {"kpp", "712301001"}, {"ptcp", QStringLiteral("C:\\") + dbFolder + QStringLiteral("\\Copy\\")},
             {"otdel", "БУХГАЛТЕРИЯ"}, {"mes", QStringLiteral("%1").arg(l.workingMonth, 2, 10, QLatin1Char('0'))},
             {"ptadm", "C:\\ADMFIN\\"}, {"umol", 1}, {"ustvers", 1}, {"tese", 0}, {"arm", "АРМ \"ВЕРИДАН\"."}});
  }
  {
    auto t = DbfTable::create(root + QStringLiteral("/tnaim.dbf"), tnaimFields());
    // The same captions head the report template, so one change in `kCaptions` reaches both.
    for (const auto& c : kCaptions) put(*t, {{"kod", c[0]}, {"im", c[1]}});
  }
  {
    // The key table of the program folder, in its current layout.
    auto t = DbfTable::create(root + QStringLiteral("/tklab.dbf"), {C("klab", 10), C("zna", 60), C("nom", 3), C("nkla", 10)});
    int n = 0;
    // Incremented after use, so the keys are numbered from "0": F1 is 0, F2 is 1 and F12 is 2, in
    // the order of `kKeys`.
    for (const auto& [key, what] : kKeys)
      put(*t, {{"klab", key}, {"zna", what}, {"nom", QString::number(n++)}});
  }
  {
    // The manual the help key shows by topic.
    QFile manual(root + QStringLiteral("/HLP/thelp.txt"));
    makeFolder(root + QStringLiteral("/HLP"));
    // The text is converted to code page 1251 and written in binary mode, so the CRLF line ends in
    // `kManual` reach the file unchanged. A failed open skips the write, and either failure
    // throws.
    if (!manual.open(QIODevice::WriteOnly) || manual.write(toCp1251(QString::fromUtf8(kManual))) < 0)
      throw Error(QStringLiteral("Файл не записан"), manual.fileName());
  }
  step(o, u("Формы отчетов"));
  report::layForms(root + QStringLiteral("/forms"));
  step(o, u("Шаблоны форм"));
  output::writeTemplates(root + QStringLiteral("/OT_EXL"));
  layReportTemplate(root);
}

// Hidden and system entries count as content, so a folder holding just a hidden file is not taken
// for empty. A folder that cannot be listed yields no entries and looks empty.
bool emptyFolder(const QString& dir) {
  return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty();
}

}  // namespace

// Settles the period, checks the target, lays everything in a temporary folder and swaps it in.
// Until the swap the target is untouched: an error before it leaves the old folder as it was, and
// the destructor of `work` clears the unfinished one.
Layout lay(const QString& dirIn, const Options& o) {
  // Cleaning removes a trailing slash. This matters below: for "/x/demo/" the file name would be
  // empty and the parent would be the folder itself, while "/x/demo" gives "demo" and "/x".
  const QString dir = QDir::cleanPath(QFileInfo(dirIn).absoluteFilePath());
  const QDate today = QDate::currentDate();
  Layout l;
  l.year = o.year > 0 ? o.year : today.year();
  // With no month given, the current year is laid up to the current month and another year up to
  // December.
  l.month = o.month > 0 ? o.month : (l.year == today.year() ? today.month() : 12);
  // The full installation holds all months up to `l.month` but works in January; a plain one holds
  // and works in the month laid.
  l.workingMonth = o.full ? 1 : l.month;
  // Checked after the defaults are filled in, so it covers given and derived values alike.
  if (l.year < 2000 || l.year > 2099 || l.month < 1 || l.month > 12)
    throw Error(QStringLiteral("Неверный год или месяц демонстрационной базы: %1/%2").arg(l.month).arg(l.year));
  if (o.postings < 0 || o.postings > 100000)
    throw Error(QStringLiteral("Число проводок должно быть от 0 до 100000"));
  const QFileInfo target(dir);
  // Remembered now, because the swap at the end has to know whether there is a folder to move
  // aside.
  const bool existed = target.exists();
  if (existed && !target.isDir()) throw Error(QStringLiteral("Это не папка"), dir);
  // A folder with content is replaced only on request; an empty one is taken without asking.
  if (existed && !o.replace && !emptyFolder(dir))
    throw Error(QStringLiteral("Папка не пуста, демонстрационная установка не создана (для замены укажите --replace)"), dir);

  const QString parent = target.absolutePath();
  makeFolder(parent);
  // Beside the target and not in the system's temporary folder, so that the final step is a rename
  // within one parent folder rather than a copy between disks.
  QTemporaryDir work(parent + QStringLiteral("/.") + target.fileName() + QStringLiteral(".new-XXXXXX"));
  if (!work.isValid()) throw Error(QStringLiteral("Не удалось создать временную папку"), parent);
  l.storedContainer = QStringLiteral("C:\\F%1\\budget.dbc").arg(l.year);
  paths::allowFolder(work.path());  // the folder being laid is written by its real paths
  l.root = QFileInfo(dir).absoluteFilePath();  // where files laid may be named
  layInto(work.path(), o, l);

  // Swap into place: an old folder is moved aside first and removed only after the new one is in.
  QString aside;
  if (existed) {
    // The random part of the temporary name makes this name unique too. An empty target is moved
    // aside as well, since the rename below needs the name to be free.
    aside = work.path() + QStringLiteral(".old");
    if (!QDir().rename(dir, aside)) throw Error(QStringLiteral("Не удалось освободить папку"), dir);
  }
  if (!QDir().rename(work.path(), dir)) {
    // Puts the old folder back under its name before reporting the failure; the new one is then
    // removed with `work`.
    if (!aside.isEmpty()) QDir().rename(aside, dir);
    throw Error(QStringLiteral("Не удалось переименовать временную папку"), dir);
  }
  // Automatic removal stays on until the swap has succeeded, so that each throw above cleans up
  // after itself.
  work.setAutoRemove(false);
  if (!aside.isEmpty()) QDir(aside).removeRecursively();

  // The paths that `layInto` set lay in the temporary folder, which no longer exists under that
  // name, so they are given anew under `dir`. The sums and the posting count it left in `l` stay.
  l.root = dir;
  l.adminFolder = dir + QStringLiteral("/ADMFIN");
  l.databaseFolder = dir + QStringLiteral("/F") + QString::number(l.year);
  l.container = l.databaseFolder + QStringLiteral("/budget.dbc");
  // Without the full installation the department works in the database folder, so the caller gets
  // a usable path in either case, while an empty `exchange` still says that there is none.
  l.department = o.full ? dir + QLatin1Char('/') + QLatin1String(kDepartmentFolder) : l.databaseFolder;
  l.exchange = o.full ? dir + QLatin1Char('/') + QLatin1String(kExchangeFolder) : QString();
  l.account = QString::fromLatin1(kBudgetAccount);
  l.bank = QString::fromLatin1(kTreasuryBank);
  step(o, QStringLiteral("Демонстрационная установка создана: %1").arg(dir));
  return l;
}

}  // namespace orve::demo
