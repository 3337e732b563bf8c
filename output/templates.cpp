// The templates of the statutory forms: see templates.h.
//
// Which slots a form carries and what each one is called come from the slot rules themselves
// (statforms.cpp): they are run once over markers, each shared value set to its own name, so
// a template always carries the slots its form fills and labels them by the value behind them.
#include "output/templates.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <functional>
#include <map>
#include <unistd.h>

#include "output/printbtn.h"
#include "output/statforms.h"
#include "platform/core/error.h"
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
    {"rrrost1", "Остаток на конец дня"}, {"rdv", "Дата"}, {"rchet", "Бюджетный счет"}, {"m3", "Месяц"},
    {"m2", "Счет"}, {"grgod", "Год"}, {"kdr", "Дата"}, {"prub", "Единица измерения"}, {"zagp", "Период"},
    {"zagp0", "Дата"}, {"vvvokpo", "по ОКПО"}, {"vvvkpp", "КПП"}, {"nzhur", "Журнал операций N"},
    {"unamwe", "Получатель"}, {"kod999", "Код"}, {"zagsw", "Наименование"}, {"nglav", "Глава"},
    {"kod0", "Код дохода"}, {"kod1", "Код доп. классификации"}, {"zag1", "Дата"}, {"main1", "Главный распорядитель"},
    {"uslkod", "Код главного распорядителя"}, {"grinn", "ИНН"},
};

QString labelOf(const QString& text, int slot) {
  if (text.startsWith(kMark)) {
    const QString name = text.mid(1);
    for (const Label& l : kLabels)
      if (name.compare(QString::fromLatin1(l.name), Qt::CaseInsensitive) == 0) return QString::fromUtf8(l.label);
    if (name.startsWith(QLatin1String("podp"), Qt::CaseInsensitive)) return QStringLiteral("Должность");
    if (name.startsWith(QLatin1String("fio"), Qt::CaseInsensitive)) return QStringLiteral("Подпись");
  }
  // Texts the rules make themselves rather than take from a shared value.
  static const Label made[] = {{"Организация", "Организация"}, {"0.00", "Остаток"}, {"Код", "Код главы"},
                               {"ОКАТО", "ОКАТО"}, {"Наименование", "Наименование"},
                               {"Доп. наименование", "Дополнительное наименование"},
                               {"ИНН контролера", "ИНН контролера"}, {"01", "Следующий месяц"},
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

struct Look {
  const char* stem;
  const char* title;
  const char* okud;
};

// The forms' titles and codes by the public forms.
const Look kLooks[] = {
    {"f0504062", "КАРТОЧКА УЧЕТА ЛИМИТОВ БЮДЖЕТНЫХ ОБЯЗАТЕЛЬСТВ (БЮДЖЕТНЫХ АССИГНОВАНИЙ)", "0504062"},
    {"f05040571", "КАРТОЧКА УЧЕТА БЮДЖЕТНЫХ ССУД. Раздел 1", "0504057"},
    {"f05040572", "КАРТОЧКА УЧЕТА БЮДЖЕТНЫХ ССУД. Раздел 2", "0504057"},
    {"f05040581", "КАРТОЧКА УЧЕТА ГОСУДАРСТВЕННОГО (МУНИЦИПАЛЬНОГО) ДОЛГА. Раздел 1", "0504058"},
    {"f05040582", "КАРТОЧКА УЧЕТА ГОСУДАРСТВЕННОГО (МУНИЦИПАЛЬНОГО) ДОЛГА. Раздел 2", "0504058"},
    {"f0511009", "СВОДНЫЙ РЕЕСТР ПОСТУПЛЕНИЙ И ВЫБЫТИЙ", "0511009"},
    {"sob_doh", "ПОСТУПЛЕНИЯ СОБСТВЕННЫХ ДОХОДОВ", ""},
    {"f0504083", "ИНВЕНТАРИЗАЦИОННАЯ ОПИСЬ ЗАДОЛЖЕННОСТИ ПО БЮДЖЕТНЫМ ССУДАМ", "0504083"},
    {"veddkd4", "ЖУРНАЛ РАСХОДОВ, ПРОИЗВЕДЕННЫХ ЗА СЧЕТ СУБВЕНЦИЙ", ""},
    {"veddkdp1", "ДВИЖЕНИЕ СРЕДСТВ, ПЕРЕДАННЫХ В ВИДЕ СУБВЕНЦИЙ И СУБСИДИЙ", ""},
    {"f0511015", "ВЕДОМОСТЬ НЕВЫЯСНЕННЫХ ПОСТУПЛЕНИЙ", "0511015"},
    {"dolg", "ДОЛГОВАЯ КНИГА", ""},
    {"dolg11", "ДОЛГОВАЯ КНИГА. Раздел 1.1", ""},
    {"dolg12", "ДОЛГОВАЯ КНИГА. Раздел 1.2", ""},
    {"dolg2", "ДОЛГОВАЯ КНИГА. Раздел 2", ""},
    {"dolg4", "ДОЛГОВАЯ КНИГА. Раздел 4", ""},
    {"dolg6", "ДОЛГОВАЯ КНИГА. Раздел 6", ""},
    {"reepp6", "РЕЕСТР ПЛАТЕЖНЫХ ПОРУЧЕНИЙ", ""},
    {"f_mbt", "ОТЧЕТ О ПОЛУЧЕНИИ И РАСХОДОВАНИИ МЕЖБЮДЖЕТНЫХ ТРАНСФЕРТОВ", ""},
    {"f_mbt1", "ВЫПИСКА ОПЕРАЦИЙ ПО СТРОКЕ ЖУРНАЛА", ""},
    {"f_mbt10", "ЖУРНАЛ ДВИЖЕНИЯ ТРАНСФЕРТОВ", ""},
    {"f_mbt11_", "ЖУРНАЛ ДОХОДОВ БУДУЩИХ ПЕРИОДОВ", ""},
    {"f_mbt11", "ВЫПИСКА ОПЕРАЦИЙ ПО СТРОКЕ ЖУРНАЛА", ""},
    {"f_mbt10_", "ВЫПИСКА ОПЕРАЦИЙ ПО СТРОКЕ ЖУРНАЛА", ""},
    {"f_mbt805", "УВЕДОМЛЕНИЕ ПО ГЛАВЕ", "0504805"},
    {"f_mbt8051", "УВЕДОМЛЕНИЕ ПО ГЛАВЕ", "0504805"},
    {"f0504805", "ИЗВЕЩЕНИЕ", "0504805"},
    {"zhurnal8", "ЖУРНАЛ ОПЕРАЦИЙ", "0504071"},
    {"glknd2", "ГЛАВНАЯ КНИГА", "0504072"},
    {"f36npa", "ДОЛГОВАЯ КНИГА", ""},
    {"f0504833", "ИЗВЕЩЕНИЕ", "0504833"},
    {"fispot", "ЖУРНАЛ ИСПРАВЛЕНИЯ ОШИБОК ПРОШЛЫХ ЛЕТ", ""},
    {"redohad", "РЕЕСТР ИСТОЧНИКОВ ДОХОДОВ", ""},
    {"redohadb", "РЕЕСТР ИСТОЧНИКОВ ДОХОДОВ НА ТРИ ГОДА", ""},
    {"f0504036", "ОБОРОТНАЯ ВЕДОМОСТЬ", "0504036"},
};

// Column captions of the forms whose rows the print button builds itself.
QStringList captionsOf(const QString& stem) {
  if (stem == QLatin1String("f0504062"))
    return {QStringLiteral("Код"), QStringLiteral("Организация"), QStringLiteral("Код орг."), QStringLiteral("Лицевой счет"),
            QStringLiteral("Примечание"), QStringLiteral("Сумма"), QStringLiteral("Изменения")};
  QStringList numbered;
  for (int i = 1; i <= 8; ++i) numbered << QString::number(i);
  return numbered;
}

xlsx::Workbook buildTemplate(const QString& rbasa, const Look& look) {
  xlsx::Workbook book;
  xlsx::Sheet& sh = book.addSheet(QStringLiteral("Лист1"));
  const std::map<int, QString> marked = markedSlots(rbasa);
  for (int c = 1; c <= 9; ++c) sh.setColumnWidth(c, c == 1 ? 30 : 16);

  sh.setValue(1, 1, QString::fromUtf8(look.title));
  sh.modifyStyle(xlsx::Range(1, 1, 1, 1), [](xlsx::CellStyle& s) {
    s.font.bold = true;
    s.font.size = 11;
  });
  if (*look.okud) sh.setValue(1, 8, QStringLiteral("Форма по ОКУД ") + QString::fromLatin1(look.okud));

  std::vector<int> head, foot;
  for (const auto& [n, text] : marked) (isSignature(text) ? foot : head).push_back(n);
  // Three heading marked to a row in rows 2 to 6; a form with more goes on below.
  int row = 2, col = 1;
  for (int n : head) {
    sh.setValue(row, col, labelOf(marked.at(n), n) + QLatin1Char(':'));
    sh.setValue(row, col + 1, QStringLiteral("<TEXT%1>").arg(n));
    col += 3;
    if (col > 7) {
      col = 1;
      ++row;
    }
  }
  const int captionRow = std::max(7, col == 1 ? row : row + 1);
  const QStringList captions = captionsOf(QFileInfo(rbasa).completeBaseName().toLower());
  for (int c = 0; c < captions.size(); ++c) sh.setValue(captionRow, c + 1, captions[c]);
  const xlsx::Range heading(captionRow, 1, captionRow, int(captions.size()));
  sh.setGridBorders(heading, xlsx::LineStyle::Thin);
  sh.modifyStyle(heading, [](xlsx::CellStyle& s) {
    s.font.bold = true;
    s.alignment.horizontal = xlsx::HAlign::Center;
    s.alignment.wrap = true;
  });
  const int start = captionRow + 1;
  sh.setValue(start, 1, QStringLiteral("<TableName>="));
  sh.setGridBorders(xlsx::Range(start, 1, start + 2, int(captions.size())), xlsx::LineStyle::Thin);
  sh.modifyStyle(xlsx::Range(start, 2, start + 2, int(captions.size())),
                 [](xlsx::CellStyle& s) { s.numberFormat = QStringLiteral("#,##0.00"); });

  // Signatures: the post, a line, the name of the same signature.
  row = start + 4;
  std::vector<int> names;
  std::vector<std::pair<int, int>> lines;
  for (int n : foot)
    if (marked.at(n).startsWith(kMark + QStringLiteral("fio"), Qt::CaseInsensitive)) names.push_back(n);
  for (int n : foot) {
    const QString text = marked.at(n);
    if (!text.startsWith(kMark + QStringLiteral("podp"), Qt::CaseInsensitive)) continue;
    const QString name = kMark + QStringLiteral("fio") + text.mid(5);
    int match = 0;
    for (int m : names)
      if (marked.at(m).compare(name, Qt::CaseInsensitive) == 0) match = m;
    std::erase(names, match);
    lines.push_back({n, match});
  }
  for (int m : names) lines.push_back({0, m});
  for (const auto& [post, name] : lines) {
    if (post) sh.setValue(row, 1, QStringLiteral("<TEXT%1>").arg(post));
    sh.setValue(row, 3, QStringLiteral("_______________"));
    if (name) sh.setValue(row, 4, QStringLiteral("<TEXT%1>").arg(name));
    row += 2;
  }
  return book;
}

}  // namespace

QList<int> templateSlots(const QString& rbasa) {
  QList<int> out;
  for (const auto& [n, text] : markedSlots(rbasa)) out << n;
  return out;
}

QStringList writeTemplates(const QString& folder) {
  if (!QDir().mkpath(folder)) throw Error(QStringLiteral("Не создается папка шаблонов"), folder);
  QStringList written;
  for (const QString& rbasa : statutoryForms()) {
    const QString stem = QFileInfo(rbasa).completeBaseName();
    const Look* look = nullptr;
    for (const Look& l : kLooks)
      if (stem.compare(QString::fromLatin1(l.stem), Qt::CaseInsensitive) == 0) look = &l;
    if (!look) throw Error(QStringLiteral("Нет описания шаблона \"%1\".").arg(stem));
    const QString path = QDir(folder).filePath(stem + QStringLiteral(".xlsx"));
    const QString temp = path + QStringLiteral(".%1.new").arg(::getpid());
    xlsx::writeXlsx(buildTemplate(rbasa, *look), temp);
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0) {
      QFile::remove(temp);
      throw Error(QStringLiteral("Не записан шаблон"), path);
    }
    written << stem + QStringLiteral(".xlsx");
  }
  return written;
}

}  // namespace orve::output
