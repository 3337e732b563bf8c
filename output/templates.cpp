// The templates of the statutory forms: see templates.h.
//
// Which slots a form carries and what each one is called come from the slot rules themselves
// (statforms.cpp): they are run once over markers, each shared value set to its own name, so
// a template always carries the slots its form fills and labels them by the value behind them.
#include "output/templates.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <array>
#include <cstdio>
#include <functional>
#include <map>
#include <unistd.h>

#include "output/printbtn.h"
#include "output/statforms.h"
#include "output/tags.h"
#include "platform/core/error.h"
#include "platform/core/fileops.h"
#include "platform/expr/format.h"
#include "platform/mem/varstore.h"
#include "platform/xlsx/io.h"
#include "platform/xlsx/workbook.h"

namespace orve::output {

namespace {

const QString kMark = QStringLiteral("\x01");

struct Label {
  const char* name;
  const char* label;
};

// What a slot is called in a template, by the shared value it shows.
const Label kLabels[] = {
    {"grim", "Финансовый орган"}, {"zag", "Наименование"}, {"zagxl", "Вид документа"}, {"zag000", "Вид карточки"},
    {"rrasd", "Раздел"}, {"ndnk1", "Счет"}, {"ndnk2", "Счет"}, {"ndnk3", "Счет, код"}, {"mes11", "Месяц, год"},
    {"dat2kr", "Дата окончания"}, {"vvvrkr", "Глава по БК"}, {"zagd", "Период"}, {"rrrost00", "Остаток на начало дня"},
    {"rrrost1", "Остаток на конец дня"}, {"rdv", "Дата"}, {"rchet", "Бюджетный счет"}, {"m3", "Период"},
    {"m2", "Счет"}, {"grgod", "Год"}, {"kdr", "Дата отчета"}, {"prub", "Единица измерения"}, {"zagp", "Период"},
    {"zagp0", "Дата"}, {"vvvokpo", "по ОКПО"}, {"vvvkpp", "КПП"}, {"nzhur", "Журнал операций N"},
    {"unamwe", "Получатель"}, {"kod999", "Код"}, {"zagsw", "Наименование"}, {"nglav", "Глава"},
    {"kod0", "Код дохода"}, {"kod1", "Код доп. классификации"}, {"zag1", "Дата"}, {"main1", "Главный распорядитель"},
    {"uslkod", "Код главного распорядителя"}, {"grinn", "ИНН"},
};

QString labelOf(const QString& text, int slot) {
  if (text.startsWith(kMark)) {
    // A date the rule writes with the year's "г." after it is labelled as the date.
    QString name = text.mid(1);
    if (name.endsWith(QStringLiteral("г."))) name.chop(2);
    for (const Label& l : kLabels)
      if (name.compare(QString::fromLatin1(l.name), Qt::CaseInsensitive) == 0) return QString::fromUtf8(l.label);
    if (name.startsWith(QLatin1String("podp"), Qt::CaseInsensitive)) return QStringLiteral("Должность");
    if (name.startsWith(QLatin1String("fio"), Qt::CaseInsensitive)) return QStringLiteral("Подпись");
  }
  // Texts the rules make themselves rather than take from a shared value.
  static const Label made[] = {{"Организация", "Организация"}, {"0.00", "Остаток"}, {"Код", "Код главы"},
                               {"ОКАТО", "ОКАТО"}, {"Наименование", "Наименование"},
                               {"Доп. наименование", "Дополнительное наименование"},
                               {"ИНН контролера", "ИНН контролера"}, {"01", "Месяц, следующий за отчетным"},
                               {"Год", "Год"}, {"собственные, за счет субвенций", "Вид средств"}};
  for (const Label& l : made)
    if (text == QString::fromUtf8(l.name)) return QString::fromUtf8(l.label);
  if (text.startsWith(kMark) && QStringLiteral("kod1").startsWith(text.mid(1))) return QStringLiteral("Глава");
  if (text.startsWith(QStringLiteral("Бюджет"))) return QStringLiteral("Наименование бюджета");
  if (text == QStringLiteral("Дата") || text == QStringLiteral("01/01/2000") || text == QStringLiteral("01.01.2000"))
    return QStringLiteral("Дата");
  if (text == QStringLiteral("январь")) return QStringLiteral("Месяц");
  return QStringLiteral("Показатель %1").arg(slot);
}

bool isSignature(const QString& text) {
  return text.startsWith(kMark + QStringLiteral("podp"), Qt::CaseInsensitive) ||
         text.startsWith(kMark + QStringLiteral("fio"), Qt::CaseInsensitive);
}

// The names the slot rules read, each set to its marker while the rules run over them.
const char* const kMarked[] = {"grim", "zag", "zagxl", "zag000", "rrasd", "ndnk1", "ndnk2", "ndnk3", "mes11",
                               "dat2kr", "vvvrkr", "zagd", "rrrost00", "rrrost1", "rdv", "rchet", "m3", "m2",
                               "grgod", "kdr", "prub", "zagp", "zagp0", "vvvokpo", "vvvkpp", "nzhur", "unamwe",
                               "kod999", "zagsw", "nglav", "kod0", "kod1", "zag1", "main1", "uslkod", "grinn",
                               "fioI1"};

// The slots a form's rules fill over values set by `value` (name → value): slot → text shown.
Slots runRules(const QString& rbasa, const std::function<Value(const QString&)>& value) {
  VarStore& store = VarStore::global();
  QStringList names;
  for (const char* n : kMarked) names << QString::fromLatin1(n);
  for (const char* kind : {"P", "O", "b", "I"})
    for (int i = 1; i <= 3; ++i) names << QStringLiteral("podp%1%2").arg(QLatin1String(kind)).arg(i)
                                      << QStringLiteral("fio%1%2").arg(QLatin1String(kind)).arg(i);
  std::map<QString, std::optional<Value>> kept;
  for (const QString& n : names) {
    kept[n] = store.find(n);
    store.set(n, n == QLatin1String("kdr") ? Value(QDate(2000, 1, 1)) : value(n));
  }
  Slots s;
  AccountKey key;
  key.key = key.org = QStringLiteral("Организация");
  key.nomsch = Value(kMark + QStringLiteral("ndnk1"));
  key.dv0 = key.dgash = Value(QStringLiteral("Дата"));
  const QDate date(2000, 1, 1);
  JournalLookups x;
  x.controllerInn = QStringLiteral("ИНН контролера");
  x.kppBefore = kMark + QStringLiteral("vvvkpp");
  x.organisation = [](const QString&) { return std::pair<QString, QString>{QStringLiteral("Код"), QStringLiteral("ОКАТО")}; };
  x.additionalNames = [](const QString&) { return std::pair<QString, QString>{QStringLiteral("Наименование"), QStringLiteral("Доп. наименование")}; };
  switch (printPath(rbasa)) {
    case PrintPath::PerAccount: s = perAccountSlots(rbasa, key, date); break;
    case PrintPath::Register: s = registerSlots(rbasa, date); break;
    case PrintPath::Inventory: s = inventorySlots(date); break;
    case PrintPath::Journal: s = journalSlots(rbasa, date, x); break;
    case PrintPath::ReportForm: break;
  }
  for (const auto& [n, v] : kept) {
    if (v)
      store.set(n, *v);
    else
      store.remove(n);
  }
  return s;
}

// The slots of a form: the rules run over markers (each value its own name, for the labels) and
// over plain values (for slots computed from them, such as the years after `grgod`).
std::map<int, QString> markedSlots(const QString& rbasa) {
  const Slots marked = runRules(rbasa, [](const QString& n) { return Value(kMark + n); });
  const Slots plain = runRules(rbasa, [](const QString& n) {
    if (n == QLatin1String("grgod")) return Value(QStringLiteral("2000"));
    if (n == QLatin1String("grim")) return Value(QStringLiteral("Ульдинский"));
    return Value(QStringLiteral("1"));
  });
  std::map<int, QString> out;
  auto textOf = [](const Value& v) { return v.isDate() ? QStringLiteral("Дата") : v.display(); };
  for (const auto& [n, v] : plain) {
    QString text = textOf(v);
    if (auto m = marked.find(n); m != marked.end() && !textOf(m->second).trimmed().isEmpty()) text = textOf(m->second);
    else if (text == QLatin1String("2001") || text == QLatin1String("2002")) text = QStringLiteral("Год");
    if (!text.trimmed().isEmpty()) out[n] = text;
  }
  return out;
}

// The slots a form prints: the rules also fill slots the public form has no place for (the
// month after the report's, which the journals' rules give every form; in the certificate
// 0504833 the year and the day its period already names).
std::map<int, QString> shownSlots(const QString& rbasa) {
  std::map<int, QString> out = markedSlots(rbasa);
  const bool f833 = QFileInfo(rbasa.trimmed()).completeBaseName().contains(QLatin1String("f0504833"), Qt::CaseInsensitive);
  std::erase_if(out, [&](const auto& m) {
    if (labelOf(m.second, m.first) == QStringLiteral("Месяц, следующий за отчетным")) return true;
    return f833 && (m.first == 3 || m.first == 18);
  });
  return out;
}

// ---------------------------------------------------------------- the columns of a form

// One column of a form's table: the field it shows, its heading from the top level down (a
// shorter path spans the lower heading rows), its width in characters and its kind.
struct Col {
  QString field;
  QStringList heading;
  double width = 14;
  char kind = 'T';  // T text, A amount, D date, N number, W text shrunk to stay inside its column
};

Col col(const char* field, std::initializer_list<const char*> heading, double width, char kind = 'T') {
  Col c;
  c.field = QString::fromLatin1(field);
  for (const char* h : heading) c.heading << QString::fromUtf8(h);
  c.width = width;
  c.kind = kind;
  return c;
}

// A code of a posting's side on one line: an expense code of 23 digits (administrator, section,
// target item, kind, KOSGU) and the blanks between its parts.
constexpr double kCodeWidth = 30;

// The turnover statement 0504036 over the months `first` to `last` of its year: the codes of
// the line, the balance at the start of the first month (the balance of the year after the
// months before it), and month by month the turnovers and the balance after the month, debit
// and credit.
std::vector<Col> columns0504036(int first, int last) {
  first = std::clamp(first, 1, 12);
  last = std::clamp(last, first, 12);
  const QString opening = QStringLiteral("Остаток на 1 ") + tags::dateMask(QStringLiteral("MM2"), QDate(2000, first, 1));
  std::vector<Col> v{col("npp", {"Код строки"}, 6, 'N'),      col("adm", {"Код главы по БК"}, 7),
                     col("im", {"Наименование главы по БК"}, 48), col("kod", {"Код по бюджетной классификации"}, 22),
                     col("chet", {"Код счета"}, 12)};
  for (const char* side : {"dost", "kost"}) {
    Col c;
    c.field = QString::fromLatin1(side) + QString::number(first - 1);
    c.heading = {opening, QString::fromUtf8(side[0] == 'd' ? "дебет" : "кредит")};
    c.width = 15;
    c.kind = 'A';
    v.push_back(c);
  }
  for (int m = first; m <= last; ++m) {
    const QString month = expr::monthName(QDate(2000, m, 1));
    const QString after = QStringLiteral("Остаток на 1 ") + tags::dateMask(QStringLiteral("MM2"), QDate(2000, m % 12 + 1, 1));
    auto add = [&](const char* stem, const QString& middle, const char* side) {
      Col c;
      c.field = QString::fromLatin1(stem) + QString::number(m);
      c.heading = {month, middle, QString::fromUtf8(side)};
      c.width = 15;
      c.kind = 'A';
      v.push_back(c);
    };
    add("dsum", QStringLiteral("Обороты"), "дебет");
    add("ksum", QStringLiteral("Обороты"), "кредит");
    add("dost", after, "дебет");
    add("kost", after, "кредит");
  }
  return v;
}
std::vector<Col> columns0504036() { return columns0504036(1, 12); }

// The journal of operations (0504071): the document, the operation, the accounts of each side
// with their codes, the amount, the balances at the start and at the end of the period.
std::vector<Col> columnsZhurnal8() {
  return {col("dd0", {"Документ", "дата"}, 11, 'D'),
          col("nd0", {"Документ", "номер"}, 10),
          col("pri", {"Наименование документа"}, 28),
          col("korg", {"Наименование показателя"}, 28),
          col("im", {"Содержание операции"}, 30),
          col("ost0d", {"Остаток на начало периода", "дебет"}, 15, 'A'),
          col("ost0k", {"Остаток на начало периода", "кредит"}, 15, 'A'),
          col("nd", {"Дебет", "счет"}, 13),
          col("kod", {"Дебет", "код по БК"}, kCodeWidth),
          col("nk", {"Кредит", "счет"}, 13),
          col("kod1", {"Кредит", "код по БК"}, kCodeWidth),
          col("sumst", {"Сумма"}, 16, 'A'),
          col("ost2d", {"Остаток на конец периода", "дебет"}, 15, 'A'),
          col("ost2k", {"Остаток на конец периода", "кредит"}, 15, 'A')};
}

// The notice 0504805: the code of the line, the counterparty, the accounts of the sender and
// of the recipient, the amount.
std::vector<Col> columns0504805() {
  return {col("kod", {"Код строки"}, 7),
          col("korg", {"Наименование показателя"}, 40),
          col("nd", {"Отправитель", "дебет"}, 13),
          col("nk", {"Отправитель", "кредит"}, 13),
          col("dsum", {"Сумма"}, 16, 'A'),
          col("znak", {"Признак"}, 9, 'N'),
          col("nd1", {"Получатель", "дебет"}, 13),
          col("nk1", {"Получатель", "кредит"}, 13)};
}

// The card of limits (0504062), whose rows the print button groups itself.
std::vector<Col> columns0504062() {
  return {col("code", {"Код по бюджетной классификации"}, 30),
          col("org", {"Получатель", "наименование"}, 30),
          col("korg", {"Получатель", "код"}, 10),
          col("lich", {"Лицевой счет"}, 20),
          col("pri", {"Примечание"}, 24),
          col("sumst", {"Сумма", "утверждено"}, 16, 'A'),
          col("summe", {"Сумма", "изменения"}, 16, 'A')};
}

// The cards of issued loans and of state debt (`q17` of the cards): the contract, the opening
// balance, the month's operations in their columns and the balance after each line.
std::vector<Col> columns05040571() {
  return {col("ndog", {"Договор", "номер"}, 10),        col("ddog", {"Договор", "дата"}, 10, 'D'),
          col("srokp", {"Назначение ссуды"}, 24),  col("dgash", {"Срок погашения"}, 10),
          col("ost1", {"Остаток на начало месяца"}, 15, 'A'), col("nd01", {"Выдано", "дата, № документа"}, 16),
          col("sum1", {"Выдано", "сумма"}, 15, 'A'),     col("nd02", {"Погашено", "дата, № документа"}, 16),
          col("sum2", {"Погашено", "сумма"}, 15, 'A'),   col("nd03", {"Прочие операции", "дата, № документа"}, 16),
          col("sum3", {"Прочие операции", "сумма"}, 15, 'A'), col("ost2", {"Остаток на конец месяца"}, 15, 'A')};
}
std::vector<Col> columns05040572() {
  return {col("ndog", {"Договор", "номер"}, 10),          col("ddog", {"Договор", "дата"}, 10, 'D'),
          col("nchet", {"Номер счета"}, 28),               col("procst", {"Процентная ставка"}, 8, 'N'),
          col("ost1d", {"Остаток на начало месяца", "дебет"}, 15, 'A'), col("ost1k", {"Остаток на начало месяца", "кредит"}, 15, 'A'),
          col("sumd", {"Начислено"}, 15, 'A'),             col("dv", {"Уплачено", "дата"}, 10, 'D'),
          col("ddnd", {"Уплачено", "дата, № документа"}, 18), col("sumk", {"Уплачено", "сумма"}, 15, 'A'),
          col("ost2d", {"Остаток на конец месяца", "дебет"}, 15, 'A'), col("ost2k", {"Остаток на конец месяца", "кредит"}, 15, 'A')};
}
std::vector<Col> debtCard(bool section2) {
  std::vector<Col> v{col("npp", {"№ п/п"}, 6, 'N'), col("dv", {"Дата операции"}, 10, 'D'), col("pri", {"Содержание операции"}, 28),
                     col("k_name", {"Наименование документа"}, 12), col("dd0nd0", {"Дата, № документа"}, 18)};
  if (section2) v.push_back(col("ndnk", {"Номер счета"}, 28));
  v.push_back(col("ost1", {"Остаток на начало месяца"}, 15, 'A'));
  v.push_back(col("sum1", {section2 ? "Начислено" : "Привлечено"}, 15, 'A'));
  v.push_back(col("sum2", {section2 ? "Уплачено" : "Погашено"}, 15, 'A'));
  v.push_back(col("sum3", {"Прочие операции"}, 15, 'A'));
  v.push_back(col("ost2", {"Остаток на конец месяца"}, 15, 'A'));
  return v;
}
// The inventory list of debt on budget loans (work table q38): the line's number, the borrower,
// the contract, the account text, the four debts and their total.
std::vector<Col> columns0504083() {
  return {col("npp", {"Номер по порядку"}, 8, 'N'),
          col("k_name", {"Наименование заемщика"}, 30),
          col("ddog", {"Договор", "дата"}, 10, 'D'),
          col("ndog", {"Договор", "номер"}, 12),
          col("ndnk", {"Номер счета"}, 28),
          col("sum1", {"Задолженность", "по основному долгу"}, 15, 'A'),
          col("sum2", {"Задолженность", "по процентам"}, 15, 'A'),
          col("sum3", {"Задолженность", "по штрафам"}, 15, 'A'),
          col("sum4", {"Задолженность", "по пеням"}, 15, 'A'),
          col("sum5", {"Всего"}, 15, 'A')};
}
std::vector<Col> columns05040581() { return debtCard(false); }
std::vector<Col> columns05040582() { return debtCard(true); }

// The register of revenue sources: the chief administrator, the code and name of the revenue,
// the amount (the three-year list of administrators has none).
std::vector<Col> columnsRedohad() {
  return {col("adm", {"Главный администратор доходов", "код"}, 8),
          col("im", {"Главный администратор доходов", "наименование"}, 40),
          col("kod", {"Код вида доходов"}, 24),
          col("k_name", {"Наименование вида доходов"}, 50),
          col("sumst", {"Сумма"}, 16, 'A')};
}
std::vector<Col> columnsRedohadb() {
  std::vector<Col> v = columnsRedohad();
  v.pop_back();
  return v;
}

// The statement of unidentified receipts (0511015): the payer with its tax codes, the
// settlement document, the day and amount received, the codes of both sides, the note.
std::vector<Col> columns0511015() {
  return {col("korg", {"Плательщик", "наименование"}, 34),
          col("inn", {"Плательщик", "ИНН"}, 13),
          col("kpp", {"Плательщик", "КПП"}, 10),
          col("okato", {"Плательщик", "ОКТМО"}, 12),
          col("nd0", {"Расчетный документ", "номер"}, 10),
          col("dd0", {"Расчетный документ", "дата"}, 11, 'D'),
          col("dv", {"Дата поступления"}, 11, 'D'),
          col("sumst", {"Сумма"}, 16, 'A'),
          col("kodd", {"Код по БК", "дебет"}, 22),
          col("kodk", {"Код по БК", "кредит"}, 22),
          col("pri", {"Назначение платежа"}, 40)};
}

// The register of payment orders: the order, its payer and recipient, the code and the purpose.
std::vector<Col> columnsReepp6() {
  return {col("npp", {"№ п/п"}, 6, 'N'),
          col("nd0", {"Платежное поручение", "номер"}, 10),
          col("dd0", {"Платежное поручение", "дата"}, 11),
          col("sumst", {"Сумма"}, 16, 'A'),
          col("pri_plat", {"Плательщик", "наименование"}, 30),
          col("rasch", {"Плательщик", "расчетный счет"}, 22),
          col("org", {"Получатель", "наименование"}, 30),
          col("nrs", {"Получатель", "лицевой счет"}, 22),
          col("kbk", {"Код по БК"}, 22),
          col("pri", {"Назначение платежа"}, 40)};
}

// The certificate 0504833: each operation with its document, its accounts and its amount.
std::vector<Col> columns0504833() {
  return {col("pri", {"Наименование показателя"}, 40),
          col("nd0", {"Документ", "номер"}, 10),
          col("dd0", {"Документ", "дата"}, 11, 'D'),
          col("nd", {"Счет", "по дебету"}, 20),
          col("nk", {"Счет", "по кредиту"}, 20),
          col("sumst", {"Сумма"}, 16, 'A')};
}

// The journal of expenses made from subventions (journal 3): the additional classification and
// name of the subvention, the expense code by its parts, the balance, receipts, cash expenses and
// the balance left.
std::vector<Col> columnsVeddkd4() {
  return {col("dkd", {"Доп. классификация"}, 24),
          col("im", {"Наименование субвенции"}, 40),
          col("rasdr", {"Код расходов", "раздел, подраздел"}, 10),
          col("cst", {"Код расходов", "целевая статья"}, 14),
          col("cstv", {"Код расходов", "вид расходов"}, 8),
          col("st", {"Код расходов", "КОСГУ"}, 8),
          col("ost0", {"Остаток на 1 января"}, 16, 'A'),
          col("prix", {"Поступило"}, 16, 'A'),
          col("kas", {"Кассовые расходы"}, 16, 'A'),
          col("ost1", {"Остаток"}, 16, 'A')};
}

// The notice by chapter (0504805 behind a row of the notice): the accounts and codes of the
// sender and of the recipient with their names, the amount.
std::vector<Col> columnsMbt805() {
  return {col("nd", {"Дебет", "счет"}, 12),
          col("rasdd", {"Дебет", "код дохода"}, 24),
          col("dkd", {"Дебет", "доп. классификация"}, 20),
          col("k_name", {"Дебет", "наименование"}, 36),
          col("nk", {"Кредит", "счет"}, 12),
          col("rasdd1", {"Кредит", "код дохода"}, 24),
          col("dkd1", {"Кредит", "доп. классификация"}, 20),
          col("k_name1", {"Кредит", "наименование"}, 36),
          col("sumst", {"Сумма"}, 16, 'A')};
}

// The journal of corrections of errors of previous years: as the journal of operations, with
// the day of the operation and the account the correction belongs to.
std::vector<Col> columnsFispot() {
  return {col("dv", {"Дата операции"}, 11, 'D'),
          col("dd0", {"Документ", "дата"}, 11, 'D'),
          col("nd0", {"Документ", "номер"}, 10),
          col("korg", {"Наименование показателя"}, 28),
          col("pri", {"Содержание операции"}, 30),
          col("chet00", {"Номер счета"}, 30),
          col("ost0d", {"Остаток на начало периода", "дебет"}, 15, 'A'),
          col("ost0k", {"Остаток на начало периода", "кредит"}, 15, 'A'),
          col("nd", {"Дебет", "счет"}, 13),
          col("kod", {"Дебет", "код по БК"}, kCodeWidth),
          col("nk", {"Кредит", "счет"}, 13),
          col("kod1", {"Кредит", "код по БК"}, kCodeWidth),
          col("sumst", {"Сумма"}, 16, 'A'),
          col("ost1d", {"Остаток на конец периода", "дебет"}, 15, 'A'),
          col("ost1k", {"Остаток на конец периода", "кредит"}, 15, 'A')};
}

// The movement of funds passed as subventions and subsidies (journal veddkdp1): the revenue
// code and the chief administrator, then each measure in total, from the regional and from the
// federal budget.
std::vector<Col> columnsVeddkdp1() {
  std::vector<Col> v{col("rasddk", {"Код дохода"}, 26), col("grbs", {"ГРБС"}, 6)};
  const char* const names[] = {"ost0", "prix", "vozt", "vozp", "kas", "ost1"};
  const char* const heads[] = {"Остаток на начало года", "Поступило", "Возврат текущего года",
                               "Возврат прошлых лет", "Кассовые расходы", "Остаток на конец периода"};
  const char* const parts[] = {"всего", "областной бюджет", "федеральный бюджет"};
  for (int m = 0; m < 6; ++m)
    for (int p = 0; p < 3; ++p) {
      Col c;
      c.field = QString::fromLatin1(names[m]) + QString::number(p);
      c.heading = {QString::fromUtf8(heads[m]), QString::fromUtf8(parts[p])};
      c.width = 14;
      c.kind = 'A';
      v.push_back(c);
    }
  return v;
}

// Own revenues against the plan (work table q01): the revenue key and name, the plan of the
// year, the receipts of the year, the month and the date, and the share of the plan received.
std::vector<Col> columnsSobDoh() {
  return {col("bk", {"Код дохода"}, 50),
          col("plan", {"Роспись на год"}, 16, 'A'),
          col("gsum", {"Поступило", "с начала года"}, 16, 'A'),
          col("msum", {"Поступило", "за месяц"}, 16, 'A'),
          col("dsum", {"Поступило", "за дату"}, 16, 'A'),
          col("procent", {"Процент исполнения"}, 10, 'A')};
}

// The debt book's sections as their browses show them, with the section's heading `ii1`: the
// obligation, its contract and parties, the five amounts and the overdue debt.
std::vector<Col> debtAmounts() {
  return {col("sumdog", {"Сумма по дог."}, 15, 'A'), col("ostkr", {"Остаток на 1.01"}, 15, 'A'),
          col("prix", {"Получено"}, 15, 'A'),        col("rasx", {"Исполнено"}, 15, 'A'),
          col("zadol", {"Задолженность"}, 15, 'A')};
}
std::vector<Col> debtSection(std::vector<Col> head, std::vector<Col> tail) {
  std::vector<Col> v = std::move(head);
  for (Col& c : debtAmounts()) v.push_back(std::move(c));
  for (Col& c : tail) v.push_back(std::move(c));
  v.push_back(col("zadol0", {"Просрочен.задолженность"}, 15, 'A'));
  v.push_back(col("ii1", {"Раздел"}, 40, 'W'));
  return v;
}
std::vector<Col> columnsDolg11() {
  return debtSection({col("nono", {"№ п/п"}, 6), col("sroki", {"Рег.номер"}, 12), col("ndog", {"№ дог."}, 10),
                      col("ddog", {"Дата дог."}, 10), col("korgp", {"Кредитор"}, 28), col("orgp", {"Получатель"}, 28),
                      col("valuta", {"Валюта"}, 7), col("dv", {"Дата получения"}, 10), col("procst", {"% ставка"}, 8),
                      col("dgash", {"Дата погашения"}, 10)},
                     {col("foo", {"Форма обеспечения"}, 16), col("pri", {"Примечания"}, 20), col("srokp", {"Основание"}, 20)});
}
std::vector<Col> columnsDolg12() {
  return debtSection({col("nono", {"№ п/п"}, 6), col("sroki", {"Рег.номер"}, 12), col("ndog", {"№ дог."}, 10),
                      col("ddog", {"Дата дог."}, 10), col("korgp", {"Кредитор"}, 28), col("orgp", {"Получатель"}, 28),
                      col("formo", {"Форма долг.об"}, 20), col("valuta", {"Валюта"}, 7), col("dv", {"Дата возникн."}, 10),
                      col("dgash", {"Дата погашения"}, 10)},
                     {col("pri", {"Примечания"}, 20), col("srokp", {"Основание"}, 20)});
}
std::vector<Col> columnsDolg2() {
  return debtSection({col("nono", {"№ п/п"}, 6), col("ndog", {"№ дог."}, 10), col("ddog", {"Дата дог."}, 10),
                      col("gar", {"Гарант"}, 24), col("orgp", {"Принципал"}, 24), col("korgp", {"Бенефициар"}, 24),
                      col("valuta", {"Валюта"}, 7), col("dvst", {"Дата вступл."}, 10), col("srokd", {"Срок действия"}, 10),
                      col("srokp", {"Срок предъявления"}, 14), col("sroki", {"Срок исполнения"}, 14)},
                     {col("pri", {"Примечания"}, 20)});
}
std::vector<Col> columnsDolg4() {
  return debtSection({col("nono", {"№ п/п"}, 6), col("sroki", {"Рег.номер"}, 12), col("ndog", {"№ дог."}, 10),
                      col("ddog", {"Дата дог."}, 10), col("korgp", {"Кредитор"}, 28), col("orgp", {"Получатель"}, 28),
                      col("formo", {"Форма долг.об."}, 20), col("vidbud", {"Вид бюджета"}, 18), col("valuta", {"Валюта"}, 7),
                      col("dv", {"Дата получения"}, 10), col("dgash", {"Дата погашения"}, 10)},
                     {col("pri", {"Примечания"}, 20), col("srokp", {"Основание"}, 20)});
}
// The statement of debts by 36-НПА: one row per creditor and contract, then "ИТОГО".
std::vector<Col> columnsF36npa() {
  return {col("npp", {"№ п/п"}, 6, 'N'),          col("korg", {"Наименование кредитора"}, 30),
          col("rekv", {"Реквизиты договора"}, 20),   col("sumdog", {"Сумма кредита"}, 16, 'A'),
          col("procst", {"% ставка"}, 9),            col("dv", {"Дата предоставления"}, 12, 'D'),
          col("dgash", {"Срок возврата"}, 12),       col("ost0", {"Остаток задолженности"}, 16, 'A'),
          col("srokp", {"Целевое назначение"}, 28),  col("formo", {"Обеспечение кредита"}, 24)};
}
// The whole book (and the securities while their browse is open): every section's rows, each
// with its section and subsection.
std::vector<Col> columnsDolg() {
  return debtSection({col("rasd", {"Раздел"}, 6), col("podrasd", {"Подраздел"}, 6), col("nono", {"№ п/п"}, 6),
                      col("sroki", {"Рег.номер"}, 12), col("korgp", {"Кредитор"}, 28), col("orgp", {"Получатель"}, 28),
                      col("dv", {"Дата заимств."}, 10), col("ndog", {"№ дог."}, 10), col("ddog", {"Дата дог."}, 10),
                      col("dgash", {"Срок возврата"}, 10)},
                     {col("foo", {"Форма обеспечения"}, 16), col("pri", {"Примечания"}, 20), col("srokp", {"Основание"}, 20)});
}
std::vector<Col> columnsDolg6() {
  return {col("formo", {"Вид долгового обязательства"}, 30), col("valuta", {"Валюта"}, 7), col("vidbud", {"Вид бюджета"}, 24),
          col("zadol", {"Задолженность"}, 16, 'A'), col("zadol0", {"Просроченн.задолженность"}, 16, 'A'),
          col("ii1", {"Раздел"}, 50, 'W')};
}

// The general ledger (0504072), from either of its owners' tables (the ledger's q07 and the
// journals' q48 name these fields alike): the account with its code, the balance at the start
// of the year and of the month, the turnovers of the month and of the year, the closing balance.
std::vector<Col> columnsGlknd2() {
  return {col("ndnk", {"Номер счета"}, 40),
          col("ost0d", {"Остаток на 1 января", "дебет"}, 15, 'A'),
          col("ost0k", {"Остаток на 1 января", "кредит"}, 15, 'A'),
          col("ost1d", {"Остаток на начало месяца", "дебет"}, 15, 'A'),
          col("ost1k", {"Остаток на начало месяца", "кредит"}, 15, 'A'),
          col("debm", {"Обороты за месяц", "дебет"}, 15, 'A'),
          col("krem", {"Обороты за месяц", "кредит"}, 15, 'A'),
          col("debg", {"Обороты с начала года", "дебет"}, 15, 'A'),
          col("kreg", {"Обороты с начала года", "кредит"}, 15, 'A'),
          col("ost2d", {"Остаток на конец месяца", "дебет"}, 15, 'A'),
          col("ost2k", {"Остаток на конец месяца", "кредит"}, 15, 'A')};
}

// The report on transfers received and spent (journal 7, q37): the table from column B in the
// fields' own order, so that the print button's merges find the names of the totals in B, the
// codes of the funds in F and the names of the transfers in H; column A is a margin.
std::vector<Col> columnsFMbt() {
  Col margin;
  margin.width = 2;
  return {margin,
          col("col1", {"Итог"}, 24),
          col("col2", {"Итог"}, 2),
          col("col3", {"Итог"}, 2),
          col("col4", {"Итог"}, 2),
          col("kod_dop", {"Код целевых средств"}, 24),
          col("kod_c", {"Код цели"}, 10),
          col("im", {"Наименование МБТ"}, 36),
          col("kodr", {"КБК расходов"}, 24),
          col("kod", {"КБК доходов"}, 24),
          col("dkd", {"Доп. классификация"}, 22),
          col("sum1", {"Сумма поступлений"}, 16, 'A'),
          col("sum2", {"Сумма расходов"}, 16, 'A'),
          col("sum3", {"Остаток"}, 16, 'A'),
          col("proc_", {"% использования"}, 14, 'A')};
}

// The journal of revenues of future periods (journal 11, q48): the year, the account and the
// codes, the balance at the start of the year, the accruals, the corrections of the plan and
// the balance at the end of the year.
std::vector<Col> columnsFMbt11_() {
  return {col("ngod", {"Год"}, 6),
          col("chet", {"Счет"}, 14),
          col("rasdd", {"Код доходов"}, 22),
          col("dkd", {"Доп. классификация"}, 30),
          col("kim", {"Тип средств"}, 14),
          col("ost0", {"Остаток на начало года"}, 16, 'A'),
          col("plan", {"Начислено"}, 16, 'A'),
          col("korp", {"Корректировка плана"}, 16, 'A'),
          col("ost1", {"Остаток на конец года"}, 16, 'A')};
}

// The statement of a line of journal 11 (q04): each posting's day, accounts, amount and the
// codes of its debit and credit.
std::vector<Col> columnsFMbt10_() {
  return {col("dv", {"Дата"}, 11, 'D'),
          col("nd", {"Счет", "дебет"}, 14),
          col("nk", {"Счет", "кредит"}, 14),
          col("sumst", {"Сумма"}, 16, 'A'),
          col("rasdd", {"Дебет", "код дохода"}, 22),
          col("dkd", {"Дебет", "доп. классификация"}, 30),
          col("rasdd1", {"Кредит", "код дохода"}, 22),
          col("dkd1", {"Кредит", "доп. классификация"}, 30)};
}

// The card of a line of journal 7 (q29, its fields in the order of the card's kind): the day,
// the counterparty, the target, the codes, the amount, the document, the accounts, the bank.
std::vector<Col> columnsFMbt1() {
  return {col("dv", {"Дата"}, 11, 'D'),
          col("korg", {"Наименование"}, 34),
          col("kod_c", {"Код цели"}, 8),
          col("kod", {"КБК доходов"}, 22),
          col("kodr", {"КБК расходов"}, 22),
          col("sumst", {"Сумма"}, 16, 'A'),
          col("dkd", {"Доп. классификация"}, 24),
          col("nd0", {"Документ", "номер"}, 10),
          col("dd0", {"Документ", "дата"}, 11, 'D'),
          col("nd", {"Счет", "дебет"}, 14),
          col("nk", {"Счет", "кредит"}, 14),
          col("chet", {"Бюджетный счет"}, 22),
          col("nbank", {"Банк"}, 14)};
}

// Journal 10, the movement of transfers (q48 of its browse "veddkd9"): the codes, the balance
// at the start of the year, the accruals, the receipts, what was used, what was not received,
// the corrections, the balance left and the closing of the settlements.
std::vector<Col> columnsFMbt10() {
  return {col("kosgu", {"КОСГУ"}, 7),
          col("rasdd", {"Код доходов"}, 22),
          col("dkd", {"Доп. классификация"}, 30),
          col("kim", {"Тип средств"}, 12),
          col("ost0", {"Остаток на начало года"}, 15, 'A'),
          col("plan", {"Начислено"}, 15, 'A'),
          col("cpol", {"Получено"}, 15, 'A'),
          col("fact", {"Использовано"}, 15, 'A'),
          col("nedop", {"Недополучено"}, 15, 'A'),
          col("korp", {"Корректировка плана за год"}, 15, 'A'),
          col("ost1", {"Не использовано"}, 15, 'A'),
          col("zakr", {"Закрытие расчетов"}, 15, 'A')};
}

// Journal 12, the lease payments (q12 of its browse "zharpl"): the codes, the lessee and the
// contract, the balance at the start of the year, the plan carried over, accrued and in all, the
// receipts, what was used, what was not received, the corrections and the balance left.
std::vector<Col> columnsFMbt10Lease() {
  return {col("kosgu", {"КОСГУ"}, 7),
          col("rasdd", {"Код доходов"}, 22),
          col("dkd", {"Доп. классификация"}, 14),
          col("korg", {"Организация"}, 30),
          col("ndog", {"№ договора"}, 14),
          col("ost0", {"Остаток на начало года"}, 15, 'A'),
          col("plan", {"Начислено", "перенос плана"}, 15, 'A'),
          col("plan1", {"Начислено", "начислено"}, 15, 'A'),
          col("plan2", {"Начислено", "всего"}, 15, 'A'),
          col("cpol", {"Получено"}, 15, 'A'),
          col("fact", {"Использовано"}, 15, 'A'),
          col("nedop", {"Недополучено"}, 15, 'A'),
          col("korp", {"Корректировка плана за год"}, 15, 'A'),
          col("ost1", {"Не использовано"}, 15, 'A')};
}

// The card of a lease line (q17 of the card "veddkd40"): the posting's day, accounts and
// amount, the code, the lessee and the contract.
std::vector<Col> columnsFMbt11Lease() {
  return {col("dv", {"Дата"}, 11, 'D'),
          col("nd", {"Счет", "дебет"}, 14),
          col("nk", {"Счет", "кредит"}, 14),
          col("sumst", {"Сумма"}, 16, 'A'),
          col("rasdd", {"Код доходов"}, 22),
          col("dkd", {"Доп. классификация"}, 14),
          col("korg", {"Организация"}, 30),
          col("ndog", {"Договор", "номер"}, 14),
          col("ddog", {"Договор", "дата"}, 11, 'D')};
}

// The card of a line of journal 10 (q17 of the card "veddkd10"): the posting and, for a line
// of two postings, the second one, then the codes of the debit and of the credit.
std::vector<Col> columnsFMbt11() {
  return {col("dv", {"Дата"}, 11, 'D'),
          col("nd", {"Проводка", "дебет"}, 14),
          col("nk", {"Проводка", "кредит"}, 14),
          col("sumst", {"Проводка", "сумма"}, 16, 'A'),
          col("nd1", {"Вторая проводка", "дебет"}, 14),
          col("nk1", {"Вторая проводка", "кредит"}, 14),
          col("sum1", {"Вторая проводка", "сумма"}, 16, 'A'),
          col("rasdd", {"Дебет", "код дохода"}, 22),
          col("dkd", {"Дебет", "доп. классификация"}, 30),
          col("rasdd1", {"Кредит", "код дохода"}, 22),
          col("dkd1", {"Кредит", "доп. классификация"}, 30)};
}

struct Look {
  const char* stem;
  const char* title;
  const char* okud;
  std::vector<Col> (*columns)() = nullptr;
  int pagesWide = 1;    // pages across the fit to width
  bool big = false;     // A3 paper
  int titleColumns = 0;  // leading columns repeated on every page across
  // The table's field that names each row's format line; format line 1 (bold: the totals) is
  // then laid below the table.
  const char* formatField = nullptr;
  // The captions of a form of two sections, each a table of its own ("<TableName>=" and
  // "<TableName1>=", the same columns).
  std::array<const char*, 2> sections{};
};

// The forms' titles and codes by the public forms.
const Look kLooks[] = {
    {"f0504062", "КАРТОЧКА УЧЕТА ЛИМИТОВ БЮДЖЕТНЫХ ОБЯЗАТЕЛЬСТВ (БЮДЖЕТНЫХ АССИГНОВАНИЙ)", "0504062", columns0504062},
    {"f05040571", "КАРТОЧКА УЧЕТА БЮДЖЕТНЫХ ССУД. Раздел 1", "0504057", columns05040571},
    {"f05040572", "КАРТОЧКА УЧЕТА БЮДЖЕТНЫХ ССУД. Раздел 2", "0504057", columns05040572},
    {"f05040581", "КАРТОЧКА УЧЕТА ГОСУДАРСТВЕННОГО (МУНИЦИПАЛЬНОГО) ДОЛГА. Раздел 1", "0504058", columns05040581},
    {"f05040582", "КАРТОЧКА УЧЕТА ГОСУДАРСТВЕННОГО (МУНИЦИПАЛЬНОГО) ДОЛГА. Раздел 2", "0504058", columns05040582},
    {"f0511009", "СВОДНЫЙ РЕЕСТР ПОСТУПЛЕНИЙ И ВЫБЫТИЙ", "0511009"},
    {"sob_doh", "ПОСТУПЛЕНИЕ СОБСТВЕННЫХ ДОХОДОВ", "", columnsSobDoh},
    {"f0504083", "ИНВЕНТАРИЗАЦИОННАЯ ОПИСЬ ЗАДОЛЖЕННОСТИ ПО БЮДЖЕТНЫМ ССУДАМ", "0504083", columns0504083, 1, false, 0,
     nullptr, {"Раздел 1", "Раздел 2"}},
    {"veddkd4", "ЖУРНАЛ РАСХОДОВ, ПРОИЗВЕДЕННЫХ ЗА СЧЕТ СУБВЕНЦИЙ", "", columnsVeddkd4, 1, false, 0, "FormatLine"},
    {"veddkdp1", "ДВИЖЕНИЕ СРЕДСТВ, ПЕРЕДАННЫХ В ВИДЕ СУБВЕНЦИЙ И СУБСИДИЙ", "", columnsVeddkdp1, 1, false, 0,
     "formatline"},
    {"f0511015", "ВЕДОМОСТЬ НЕВЫЯСНЕННЫХ ПОСТУПЛЕНИЙ", "0511015", columns0511015},
    {"dolg", "ДОЛГОВАЯ КНИГА", "", columnsDolg, 1, true},
    {"dolg11", "ДОЛГОВАЯ КНИГА. Раздел 1.1", "", columnsDolg11, 1, true},
    {"dolg12", "ДОЛГОВАЯ КНИГА. Раздел 1.2", "", columnsDolg12, 1, true},
    {"dolg2", "ДОЛГОВАЯ КНИГА. Раздел 2", "", columnsDolg2, 1, true},
    {"dolg4", "ДОЛГОВАЯ КНИГА. Раздел 4", "", columnsDolg4, 1, true},
    {"dolg6", "ДОЛГОВАЯ КНИГА. Раздел 6", "", columnsDolg6},
    {"reepp6", "РЕЕСТР ПЛАТЕЖНЫХ ПОРУЧЕНИЙ", "", columnsReepp6},
    {"f_mbt", "ОТЧЕТ О ПОЛУЧЕНИИ И РАСХОДОВАНИИ МЕЖБЮДЖЕТНЫХ ТРАНСФЕРТОВ", "", columnsFMbt, 1, false, 0, "formatline"},
    {"f_mbt1", "ВЫПИСКА ОПЕРАЦИЙ ПО СТРОКЕ ЖУРНАЛА", "", columnsFMbt1},
    // The forms' own names, for a browse without a layout of its own: journal 10 and its card.
    {"f_mbt10", "ЖУРНАЛ ДВИЖЕНИЯ ТРАНСФЕРТОВ", "", columnsFMbt10},
    // Forms two journals fill from tables of their own: a layout per journal's browse
    // ("<form>-<browse>", printbtn.h keyedTemplateName), the form's own name kept as it was.
    {"f_mbt10-veddkd9", "ЖУРНАЛ ДВИЖЕНИЯ ТРАНСФЕРТОВ", "", columnsFMbt10},
    {"f_mbt10-zharpl", "ЖУРНАЛ АРЕНДНЫХ ПЛАТЕЖЕЙ", "", columnsFMbt10Lease},
    {"f_mbt11-veddkd10", "ВЫПИСКА ОПЕРАЦИЙ ПО СТРОКЕ ЖУРНАЛА", "", columnsFMbt11},
    {"f_mbt11-veddkd40", "ВЫПИСКА ОПЕРАЦИЙ ПО СТРОКЕ ЖУРНАЛА", "", columnsFMbt11Lease},
    {"f_mbt11_", "ЖУРНАЛ ДОХОДОВ БУДУЩИХ ПЕРИОДОВ", "", columnsFMbt11_},
    {"f_mbt11", "ВЫПИСКА ОПЕРАЦИЙ ПО СТРОКЕ ЖУРНАЛА", "", columnsFMbt11},
    {"f_mbt10_", "ВЫПИСКА ОПЕРАЦИЙ ПО СТРОКЕ ЖУРНАЛА", "", columnsFMbt10_},
    {"f_mbt805", "УВЕДОМЛЕНИЕ ПО ГЛАВЕ", "0504805", columnsMbt805},
    {"f_mbt8051", "УВЕДОМЛЕНИЕ ПО ГЛАВЕ", "0504805", columnsMbt805},
    {"f0504805", "ИЗВЕЩЕНИЕ", "0504805", columns0504805},
    {"zhurnal8", "ЖУРНАЛ ОПЕРАЦИЙ", "0504071", columnsZhurnal8},
    {"glknd2", "ГЛАВНАЯ КНИГА", "0504072", columnsGlknd2},
    {"f36npa",
     "СВЕДЕНИЯ О ЗАДОЛЖЕННОСТИ МУНИЦИПАЛЬНОГО ОБРАЗОВАНИЯ ПО БЮДЖЕТНЫМ КРЕДИТАМ И КРЕДИТАМ, ПОЛУЧЕННЫМ ОТ "
     "КРЕДИТНЫХ ОРГАНИЗАЦИЙ",
     "", columnsF36npa},
    {"f0504833", "СПРАВКА", "0504833", columns0504833},
    {"fispot", "ЖУРНАЛ ИСПРАВЛЕНИЯ ОШИБОК ПРОШЛЫХ ЛЕТ", "", columnsFispot},
    {"redohad", "РЕЕСТР ИСТОЧНИКОВ ДОХОДОВ", "", columnsRedohad},
    {"redohadb", "РЕЕСТР ИСТОЧНИКОВ ДОХОДОВ НА ТРИ ГОДА", "", columnsRedohadb},
    {"f0504036", "ОБОРОТНАЯ ВЕДОМОСТЬ", "0504036", columns0504036, 4, true, 5},
};

const Look* lookOf(const QString& rbasa) {
  const QString stem = QFileInfo(rbasa.trimmed()).completeBaseName();
  for (const Look& l : kLooks)
    if (stem.compare(QString::fromLatin1(l.stem), Qt::CaseInsensitive) == 0) return &l;
  return nullptr;
}

// Amounts as the forms print them: digit groups, two decimals, a zero left blank.
const QString kAmount = QStringLiteral("#,##0.00;-#,##0.00;");

// Writes the headings of `cols` from row `top`: each level of a heading path merged over the
// neighbouring columns that share it, a path shorter than the deepest spanning the rows below;
// returns the number of heading rows.
int writeHeadings(xlsx::Sheet& sh, int top, const std::vector<Col>& cols) {
  int depth = 1;
  for (const Col& c : cols) depth = std::max(depth, int(c.heading.size()));
  const int n = int(cols.size());
  for (int level = 0; level < depth; ++level) {
    for (int c = 0; c < n;) {
      const QStringList& path = cols[size_t(c)].heading;
      if (level >= path.size()) {
        ++c;
        continue;
      }
      int end = c;
      while (end + 1 < n && cols[size_t(end + 1)].heading.size() == path.size() &&
             cols[size_t(end + 1)].heading.mid(0, level + 1) == path.mid(0, level + 1))
        ++end;
      // A path shorter than the deepest: its top level spans the rows it lacks, so the lowest
      // level always stands in the bottom heading row.
      const int spare = depth - int(path.size());
      const int first = top + level + (level > 0 ? spare : 0);
      const int bottom = level == 0 ? top + spare : first;
      sh.setValue(first, c + 1, path[level]);
      if (end > c || bottom > first) sh.merge(xlsx::Range(first, c + 1, bottom, end + 1));
      c = end + 1;
    }
  }
  const xlsx::Range all(top, 1, top + depth - 1, n);
  sh.setGridBorders(all, xlsx::LineStyle::Thin);
  sh.modifyStyle(all, [](xlsx::CellStyle& s) {
    s.font.bold = true;
    s.alignment.horizontal = xlsx::HAlign::Center;
    s.alignment.vertical = xlsx::VAlign::Center;
    s.alignment.wrap = true;
  });
  // A heading longer than its column stands on as many lines as it needs.
  sh.autoFitRows(top, top + depth - 1);
  return depth;
}

// A signature after its post (column A): the line to sign on and the name, each with its caption
// below in small type, as the public forms have them.
void signatureLine(xlsx::Sheet& sh, int row, const QString& name) {
  sh.setValue(row, 3, QStringLiteral("_______________"));
  if (!name.isEmpty()) sh.setValue(row, 4, name);
  sh.setValue(row + 1, 3, QStringLiteral("(подпись)"));
  sh.setValue(row + 1, 4, QStringLiteral("(расшифровка подписи)"));
  sh.modifyStyle(xlsx::Range(row + 1, 3, row + 1, 4), [](xlsx::CellStyle& st) {
    st.font.size = 7;
    st.alignment.horizontal = xlsx::HAlign::Center;
    st.alignment.vertical = xlsx::VAlign::Top;
  });
}

// The date line under the signatures.
void signatureDate(xlsx::Sheet& sh, int row) { sh.setValue(row, 1, QStringLiteral("«____» ______________ 20___ г.")); }

// The generic columns of a form whose table the print button hands over as it stands: the
// numbered columns of the public forms, the fields in the table's own order.
std::vector<Col> numberedColumns() {
  std::vector<Col> v;
  for (int i = 1; i <= 8; ++i) {
    Col c;
    c.heading = {QString::number(i)};
    c.width = i == 1 ? 30 : 16;
    c.kind = i == 1 ? 'T' : 'A';
    v.push_back(c);
  }
  return v;
}

bool journalMonth(const std::map<int, QString>& marked) {
  auto it2 = marked.find(2), it3 = marked.find(3);
  return it2 != marked.end() && it3 != marked.end() && it2->second == kMark + QStringLiteral("m3") &&
         it3->second == kMark + QStringLiteral("grgod") && marked.count(kAsOfYearSlot) != 0;
}

// `columns`, when given, stand in for the look's own (a form laid out for its period).
xlsx::Workbook buildTemplate(const QString& rbasa, const Look& look, const std::vector<Col>* columns = nullptr) {
  xlsx::Workbook book;
  xlsx::Sheet& sh = book.addSheet(QStringLiteral("Лист1"));
  std::map<int, QString> marked = shownSlots(rbasa);
  const bool own = look.columns != nullptr;
  const std::vector<Col> cols = columns ? *columns : own ? look.columns() : numberedColumns();
  const int n = int(cols.size());
  for (int c = 0; c < n; ++c) sh.setColumnWidth(c + 1, cols[size_t(c)].width);

  // The title, the month of the journals ("на 1 <month> <year> г."), the code box on the right,
  // all over the columns of the first page.
  const int width = look.pagesWide > 1 ? std::max(8, n / look.pagesWide) : n;
  // A form of several pages across repeats its leading columns and its title rows on every
  // page: the title lies within those columns, so each page shows it whole.
  const int titleEnd = look.titleColumns > 0 ? look.titleColumns : std::max(1, width - 2);
  sh.setValue(1, 1, QString::fromUtf8(look.title));
  sh.merge(xlsx::Range(1, 1, 1, titleEnd));
  // A title longer than its columns wraps onto the lines it needs.
  sh.modifyStyle(xlsx::Range(1, 1, 1, 1), [](xlsx::CellStyle& s) {
    s.font.bold = true;
    s.font.size = 12;
    s.alignment.horizontal = xlsx::HAlign::Center;
    s.alignment.vertical = xlsx::VAlign::Center;
    s.alignment.wrap = true;
  });
  sh.autoFitRows(1, 1);
  int row = 2;
  // The debt book's `m3` is a whole as-of phrase of its own ("На 1 января 2027 г."), in the
  // statement by 36-НПА too.
  const QString stem = QString::fromLatin1(look.stem);
  if (journalMonth(marked) && !stem.startsWith(QLatin1String("dolg")) && stem != QLatin1String("f36npa")) {
    // The journals of operations are of their month ("за декабрь 2026 г."), the others as of the
    // day after it ("на 1 января 2027 г.").
    const bool ofMonth = stem == QLatin1String("zhurnal8") || stem == QLatin1String("f0511015");
    sh.setValue(2, 1, ofMonth ? QStringLiteral("за <TEXT%1> <TEXT3> г.").arg(kReportMonthSlot)
                              : QStringLiteral("на 1 <TEXT2> <TEXT%1> г.").arg(kAsOfYearSlot));
    sh.merge(xlsx::Range(2, 1, 2, titleEnd));
    sh.modifyStyle(xlsx::Range(2, 1, 2, 1), [](xlsx::CellStyle& s) { s.alignment.horizontal = xlsx::HAlign::Center; });
    marked.erase(2);
    marked.erase(3);
    row = 3;
  }
  // The as-of year is ours, for that line only.
  marked.erase(kAsOfYearSlot);
  marked.erase(kReportMonthSlot);
  if (*look.okud) {
    // The code box: the form's code, then the codes the public form carries, each filled from
    // the slot of that name (its line taken out of the heading), "по ОКТМО" left to be written
    // in; the taxpayer's numbers only where the form's rules fill them.
    const int w = width;
    sh.setValue(1, w, QStringLiteral("Коды"));
    sh.setValue(2, w - 1, QStringLiteral("Форма по ОКУД"));
    sh.setValue(2, w, QString::fromLatin1(look.okud));
    int last = 2;
    const struct {
      const char* caption;
      bool always;
    } codes[] = {{"Дата", true}, {"по ОКПО", true}, {"Глава по БК", true}, {"по ОКТМО", true}, {"ИНН", false}, {"КПП", false}};
    for (const auto& code : codes) {
      const QString caption = QString::fromUtf8(code.caption);
      auto slot = std::find_if(marked.begin(), marked.end(), [&](const auto& m) {
        return !isSignature(m.second) && labelOf(m.second, m.first) == caption;
      });
      if (slot == marked.end() && !code.always) continue;
      ++last;
      sh.setValue(last, w - 1, caption);
      if (slot != marked.end()) {
        sh.setValue(last, w, QStringLiteral("<TEXT%1>").arg(slot->first));
        marked.erase(slot);
      }
    }
    sh.setGridBorders(xlsx::Range(1, w, last, w), xlsx::LineStyle::Thin);
    sh.modifyStyle(xlsx::Range(1, w, last, w), [](xlsx::CellStyle& s) { s.alignment.horizontal = xlsx::HAlign::Center; });
    sh.modifyStyle(xlsx::Range(2, w - 1, last, w - 1), [](xlsx::CellStyle& s) { s.alignment.horizontal = xlsx::HAlign::Right; });
    // The heading slots start below the box, clear of its captions.
    row = std::max(row, last + 1);
  }

  // The heading slots, each labelled as its rule names it, one to a line; a form of numbered
  // columns keeps its table from row 8, where the transfers report merges its cells.
  std::vector<int> head, foot;
  for (const auto& [s, text] : marked) (isSignature(text) ? foot : head).push_back(s);
  // Each slot in a cell of its own (readers of the workbook find the value whole), its label in
  // the cell before it.
  if (!own) {
    // Three to a line, so that the captions stay in row 7 wherever they can.
    int c = 1;
    for (int s : head) {
      sh.setValue(row, c, labelOf(marked.at(s), s) + QLatin1Char(':'));
      sh.setValue(row, c + 1, QStringLiteral("<TEXT%1>").arg(s));
      c += 3;
      if (c > 7) {
        c = 1;
        ++row;
      }
    }
    if (c != 1) ++row;
    row = std::max(row, 7);
  } else {
    // The label over the leading columns that hold about 28 characters, the value after it.
    int a = 1;
    for (double w = cols[0].width; a < n && w < 28; ++a) w += cols[size_t(a)].width;
    const int valueEnd = std::max(a + 1, std::min(n, a + 5));
    for (int s : head) {
      sh.setValue(row, 1, labelOf(marked.at(s), s) + QLatin1Char(':'));
      if (a > 1) sh.merge(xlsx::Range(row, 1, row, a));
      sh.setValue(row, a + 1, QStringLiteral("<TEXT%1>").arg(s));
      if (valueEnd > a + 1) sh.merge(xlsx::Range(row, a + 1, row, valueEnd));
      ++row;
    }
    ++row;
  }

  // Headings, the row of column numbers (own layouts), the table area of three rows; a form of
  // two sections repeats them under each section's caption, its second area "<TableName1>=".
  struct Area {
    int top, codes, start;
  };
  auto tableArea = [&](int top, const QString& suffix) -> Area {
    const int depth = own ? writeHeadings(sh, top, cols) : 1;
    if (!own) {
      for (int c = 0; c < n; ++c) sh.setValue(top, c + 1, cols[size_t(c)].heading.front());
      sh.setGridBorders(xlsx::Range(top, 1, top, n), xlsx::LineStyle::Thin);
      sh.modifyStyle(xlsx::Range(top, 1, top, n), [](xlsx::CellStyle& s) {
        s.font.bold = true;
        s.alignment.horizontal = xlsx::HAlign::Center;
      });
    }
    int codes = top + depth - 1;
    if (own) {
      codes = top + depth;
      // A margin column (no field) is not numbered.
      for (int c = 0, k = 0; c < n; ++c)
        if (!cols[size_t(c)].field.isEmpty()) sh.setValue(codes, c + 1, ++k);
      sh.setGridBorders(xlsx::Range(codes, 1, codes, n), xlsx::LineStyle::Thin);
      sh.modifyStyle(xlsx::Range(codes, 1, codes, n), [](xlsx::CellStyle& s) { s.alignment.horizontal = xlsx::HAlign::Center; });
    }
    const int start = codes + 1;
    // The table from its first column with a field (the margin columns before it stay empty).
    int first = 1;
    while (own && first < n && cols[size_t(first - 1)].field.isEmpty()) ++first;
    sh.setValue(start, first, QStringLiteral("<TableName") + suffix + QStringLiteral(">="));
    if (own) {
      QStringList fields;
      for (const Col& c : cols)
        if (!c.field.isEmpty()) fields << c.field;
      if (look.formatField) fields << QString::fromLatin1(look.formatField);
      sh.setValue(start + 1, first, QStringLiteral("<TablePole") + suffix + QStringLiteral(">=") + fields.join(QLatin1Char(',')));
    }
    sh.setGridBorders(xlsx::Range(start, 1, start + 2, n), xlsx::LineStyle::Thin);
    for (int c = 0; c < n; ++c) {
      const Col& k = cols[size_t(c)];
      const xlsx::Range area(start, c + 1, start + 2, c + 1);
      sh.modifyStyle(area, [](xlsx::CellStyle& s) { s.alignment.vertical = xlsx::VAlign::Top; });
      if (k.kind == 'A') sh.setNumberFormat(area, kAmount);
      if (k.kind == 'D') sh.setNumberFormat(area, QStringLiteral("dd.mm.yyyy"));
      // Texts wrap within their column; the writer fits each filled row to its lines.
      if (k.kind == 'T') sh.modifyStyle(area, [](xlsx::CellStyle& s) { s.alignment.wrap = true; });
      // A long text repeated on every row (a section's heading) stays inside its column.
      if (k.kind == 'W')
        sh.modifyStyle(area, [](xlsx::CellStyle& s) {
          s.alignment.vertical = xlsx::VAlign::Top;
          s.alignment.shrinkToFit = true;
        });
    }
    return {top, codes, start};
  };
  Area table{};
  if (look.sections[0]) {
    for (int k = 0; k < 2; ++k) {
      sh.setValue(row, 1, QString::fromUtf8(look.sections[k]));
      sh.modifyStyle(xlsx::Range(row, 1, row, 1), [](xlsx::CellStyle& st) { st.font.bold = true; });
      const Area a = tableArea(row + 1, k == 0 ? QString() : QString::number(k));
      if (k == 0) table = a;
      row = a.start + 4;
    }
  } else {
    table = tableArea(row, QString());
  }
  const int top = table.top, codes = table.codes;

  // The format line of the totals between its two spare rows (the writer removes all three).
  if (!look.sections[0]) row = table.start + 4;
  if (look.formatField) {
    sh.setValue(row + 1, 1, QStringLiteral("<FormatLine1>"));
    sh.setGridBorders(xlsx::Range(row + 1, 1, row + 1, n), xlsx::LineStyle::Thin);
    sh.modifyStyle(xlsx::Range(row + 1, 1, row + 1, n), [](xlsx::CellStyle& s) { s.font.bold = true; });
    for (int c = 0; c < n; ++c)
      if (cols[size_t(c)].kind == 'A') sh.setNumberFormat(xlsx::Range(row + 1, c + 1, row + 1, c + 1), kAmount);
    row += 4;
  }

  // Signatures: the post, a line, the name of the same signature.
  std::vector<int> names;
  std::vector<std::pair<int, int>> lines;
  for (int s : foot)
    if (marked.at(s).startsWith(kMark + QStringLiteral("fio"), Qt::CaseInsensitive)) names.push_back(s);
  for (int s : foot) {
    const QString text = marked.at(s);
    if (!text.startsWith(kMark + QStringLiteral("podp"), Qt::CaseInsensitive)) continue;
    const QString name = kMark + QStringLiteral("fio") + text.mid(5);
    int match = 0;
    for (int m : names)
      if (marked.at(m).compare(name, Qt::CaseInsensitive) == 0) match = m;
    std::erase(names, match);
    lines.push_back({s, match});
  }
  for (int m : names) lines.push_back({0, m});
  for (const auto& [post, name] : lines) {
    if (post) sh.setValue(row, 1, QStringLiteral("<TEXT%1>").arg(post));
    signatureLine(sh, row, name ? QStringLiteral("<TEXT%1>").arg(name) : QString());
    row += 3;
  }
  if (!lines.empty()) signatureDate(sh, row);

  // The page: landscape where the form is wide, fitted to the width, the headings on every page.
  xlsx::PageSetup& page = sh.pageSetup();
  page.orientation = n > 8 || own ? xlsx::PageSetup::Orientation::Landscape : xlsx::PageSetup::Orientation::Portrait;
  page.paperSize = look.big ? 8 : 9;
  page.leftMargin = page.rightMargin = 28;
  page.topMargin = page.bottomMargin = 36;
  page.fitToPages = true;
  page.fitWidth = look.pagesWide;
  page.fitHeight = 0;
  page.titleRowFirst = top;
  page.titleRowLast = codes;
  if (look.titleColumns > 0) {
    page.titleRowFirst = 1;
    page.titleColFirst = 1;
    page.titleColLast = look.titleColumns;
  }
  page.footerRight = QStringLiteral("Стр. &P из &N");
  return book;
}

// The columns of each section of the register 0511009, both sides of each: a receipt comes in on
// `sumk` and a refund of it goes out on `sumd`; a disposal goes out on `sumd` and a restoration of
// it comes back on `sumk` (the browse's "Сумма по дебету" and "Сумма по кредиту"). So each
// section's total row carries both sums, and the balance at the end of the day is the one at its
// start plus the section 1 net receipts less the section 2 net disposals.
std::vector<Col> columns0511009() {
  return {col("pri", {"Платежный документ", "наименование"}, 16),
          col("nd0", {"Платежный документ", "номер"}, 10),
          col("inn", {"Плательщик", "ИНН"}, 13),
          col("kpp", {"Плательщик", "КПП"}, 11),
          col("inn1", {"Администратор", "ИНН"}, 13),
          col("kpp1", {"Администратор", "КПП"}, 11),
          col("okato", {"Код по ОКАТО"}, 13),
          col("kod", {"Код по бюджетной классификации"}, 28),
          col("ndnk", {"Код счета"}, 15),
          col("sumd", {"Сумма", "по дебету"}, 16, 'A'),
          col("sumk", {"Сумма", "по кредиту"}, 16, 'A')};
}

// The consolidated register of receipts and disposals (0511009) as the public form lays it out:
// the title with the day, the code box (form, date), the finance body, the budget and its
// account, the balance at the start of the day, section 1 "Поступления" and section 2
// "Выбытия" each a table of its own (the print button hands them over as q01 and q28), the
// balance at the end of the day and the signatures.
xlsx::Workbook buildRegister0511009() {
  xlsx::Workbook book;
  xlsx::Sheet& sh = book.addSheet(QStringLiteral("Лист1"));
  const std::vector<Col> cols = columns0511009();
  const int n = int(cols.size());
  for (int c = 0; c < n; ++c) sh.setColumnWidth(c + 1, cols[size_t(c)].width);
  auto centred = [&](int row, const QString& text, bool bold) {
    sh.setValue(row, 1, text);
    sh.merge(xlsx::Range(row, 1, row, n - 2));
    sh.modifyStyle(xlsx::Range(row, 1, row, 1), [bold](xlsx::CellStyle& st) {
      st.font.bold = bold;
      if (bold) st.font.size = 12;
      st.alignment.horizontal = xlsx::HAlign::Center;
    });
  };
  centred(1, QStringLiteral("СВОДНЫЙ РЕЕСТР ПОСТУПЛЕНИЙ И ВЫБЫТИЙ СРЕДСТВ БЮДЖЕТА"), true);
  centred(2, QStringLiteral("<TEXT2>"), false);
  // The code box on the right.
  sh.setValue(1, n, QStringLiteral("Коды"));
  const char* const codes[][2] = {{"Форма по ОКУД", "0511009"}, {"Дата", "<TEXT5>"}, {"по ОКПО", ""}, {"", ""}};
  for (int i = 0; i < 4; ++i) {
    sh.setValue(2 + i, n - 1, QString::fromUtf8(codes[i][0]));
    sh.setValue(2 + i, n, QString::fromUtf8(codes[i][1]));
    sh.modifyStyle(xlsx::Range(2 + i, n - 1, 2 + i, n - 1), [](xlsx::CellStyle& st) { st.alignment.horizontal = xlsx::HAlign::Right; });
  }
  sh.setGridBorders(xlsx::Range(1, n, 5, n), xlsx::LineStyle::Thin);
  sh.modifyStyle(xlsx::Range(1, n, 5, n), [](xlsx::CellStyle& st) { st.alignment.horizontal = xlsx::HAlign::Center; });
  const char* const heads[][2] = {{"Финансовый орган", "<TEXT1>"},
                                  {"Наименование бюджета", "<TEXT12>"},
                                  {"Номер счета бюджета", "<TEXT6>"},
                                  {"Единица измерения: руб.", ""}};
  int row = 3;
  for (const auto& h : heads) {
    sh.setValue(row, 1, QString::fromUtf8(h[0]));
    sh.merge(xlsx::Range(row, 1, row, 2));
    sh.setValue(row, 3, QString::fromUtf8(h[1]));
    if (*h[1]) sh.merge(xlsx::Range(row, 3, row, 7));
    ++row;
  }
  auto balance = [&](int at, const char* label, int slot) {
    // The label beside the two sum columns, the balance across both.
    sh.setValue(at, 1, QString::fromUtf8(label));
    sh.merge(xlsx::Range(at, 1, at, n - 2));
    sh.setValue(at, n - 1, QStringLiteral("<TEXT%1>").arg(slot));
    sh.merge(xlsx::Range(at, n - 1, at, n));
    sh.modifyStyle(xlsx::Range(at, 1, at, n), [](xlsx::CellStyle& st) { st.font.bold = true; });
    sh.modifyStyle(xlsx::Range(at, n - 1, at, n), [](xlsx::CellStyle& st) { st.alignment.horizontal = xlsx::HAlign::Right; });
    sh.setGridBorders(xlsx::Range(at, n - 1, at, n), xlsx::LineStyle::Thin);
  };
  balance(++row, "Остаток средств на счете бюджета на начало дня", 3);
  row += 2;
  // One section: its caption, headings, column numbers and the table area of three rows.
  auto section = [&](const char* caption, const QString& suffix) {
    sh.setValue(row, 1, QString::fromUtf8(caption));
    sh.modifyStyle(xlsx::Range(row, 1, row, 1), [](xlsx::CellStyle& st) { st.font.bold = true; });
    ++row;
    const int depth = writeHeadings(sh, row, cols);
    const int numbers = row + depth;
    for (int c = 0; c < n; ++c) sh.setValue(numbers, c + 1, c + 1);
    sh.setGridBorders(xlsx::Range(numbers, 1, numbers, n), xlsx::LineStyle::Thin);
    sh.modifyStyle(xlsx::Range(numbers, 1, numbers, n), [](xlsx::CellStyle& st) { st.alignment.horizontal = xlsx::HAlign::Center; });
    const int start = numbers + 1;
    QStringList fields;
    for (const Col& c : cols) fields << c.field;
    sh.setValue(start, 1, QStringLiteral("<TableName") + suffix + QStringLiteral(">="));
    sh.setValue(start + 1, 1, QStringLiteral("<TablePole") + suffix + QStringLiteral(">=") + fields.join(QLatin1Char(',')));
    sh.setGridBorders(xlsx::Range(start, 1, start + 2, n), xlsx::LineStyle::Thin);
    sh.setNumberFormat(xlsx::Range(start, n - 1, start + 2, n), kAmount);
    sh.modifyStyle(xlsx::Range(start, 1, start + 2, n - 2), [](xlsx::CellStyle& st) { st.alignment.vertical = xlsx::VAlign::Top; });
    row = start + 4;
  };
  const int headingTop = row + 1;
  section("1. Поступления", QString());
  const int headingBottom = headingTop + 2;
  section("2. Выбытия", QStringLiteral("1"));
  balance(row, "Остаток средств на счете бюджета на конец дня", 4);
  row += 3;
  for (int slot : {9, 10, 11}) {
    sh.setValue(row, 1, slot == 9 ? QStringLiteral("Ответственный исполнитель") : QString());
    signatureLine(sh, row, QStringLiteral("<TEXT%1>").arg(slot));
    row += 3;
  }
  signatureDate(sh, row);
  xlsx::PageSetup& page = sh.pageSetup();
  page.orientation = xlsx::PageSetup::Orientation::Landscape;
  page.paperSize = 9;
  page.leftMargin = page.rightMargin = 28;
  page.topMargin = page.bottomMargin = 36;
  page.fitToPages = true;
  page.fitWidth = 1;
  page.fitHeight = 0;
  page.footerRight = QStringLiteral("Стр. &P из &N");
  // Both sections have the same headings: they stand on every page.
  page.titleRowFirst = headingTop;
  page.titleRowLast = headingBottom;
  return book;
}

// Writes `book` beside `path` under a name no other workstation can hold, then over it at once.
void writeAside(const xlsx::Workbook& book, const QString& path) {
  const QString temp = fileops::createUnique(path + u'.', QStringLiteral(".new"));
  try {
    xlsx::writeXlsx(book, temp);
  } catch (...) {
    QFile::remove(temp);
    throw;
  }
  if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0) {
    QFile::remove(temp);
    throw Error(QStringLiteral("Не записан шаблон"), path);
  }
}

}  // namespace

void writeTurnoverTemplate(const QString& path, int firstMonth, int lastMonth) {
  const QString rbasa = QStringLiteral("f0504036.xlt");
  Look look = *lookOf(rbasa);
  const std::vector<Col> cols = columns0504036(firstMonth, lastMonth);
  // About three months with their balances to a page across, the codes of the line repeated on
  // every page; a statement of one page spans its title over the whole width.
  const int months = int(cols.size() - 7) / 4;
  look.pagesWide = std::max(1, (months + 2) / 3);
  if (look.pagesWide == 1) look.titleColumns = 0;
  writeAside(buildTemplate(rbasa, look, &cols), path);
}

QList<int> templateSlots(const QString& rbasa) {
  QList<int> out;
  for (const auto& [n, text] : shownSlots(rbasa)) out << n;
  return out;
}

QStringList templateFields(const QString& rbasa) {
  QStringList out;
  if (QFileInfo(rbasa.trimmed()).completeBaseName().compare(QLatin1String("f0511009"), Qt::CaseInsensitive) == 0) {
    out << QStringLiteral("vo");
    for (const Col& c : columns0511009()) out << c.field;
    return out;
  }
  if (const Look* l = lookOf(rbasa); l && l->columns) {
    for (const Col& c : l->columns())
      if (!c.field.isEmpty()) out << c.field;
    if (l->formatField) out << QString::fromLatin1(l->formatField);
  }
  return out;
}

QStringList writeTemplates(const QString& folder) {
  if (!QDir().mkpath(folder)) throw Error(QStringLiteral("Не создается папка шаблонов"), folder);
  QStringList written, names = statutoryForms();
  for (const Look& l : kLooks)
    if (QString::fromLatin1(l.stem).contains(QLatin1Char('-'))) names << QString::fromLatin1(l.stem) + QStringLiteral(".xlt");
  for (const QString& rbasa : names) {
    const QString stem = QFileInfo(rbasa).completeBaseName();
    const Look* look = lookOf(rbasa);
    if (!look) throw Error(QStringLiteral("Нет описания шаблона \"%1\".").arg(stem));
    const QString path = QDir(folder).filePath(stem + QStringLiteral(".xlsx"));
    const bool register009 = stem.compare(QLatin1String("f0511009"), Qt::CaseInsensitive) == 0;
    writeAside(register009 ? buildRegister0511009() : buildTemplate(rbasa, *look), path);
    written << stem + QStringLiteral(".xlsx");
  }
  return written;
}

}  // namespace orve::output
