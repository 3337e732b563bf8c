/*
 * Answers the classifier browse's questions about a table from its name, its field names and a few
 * shared settings, and carries out the bulk rewrites started from that browse. The naming
 * decisions normalise the table name and then compare it with literals or scan constant rule
 * tables from the top, where the first matching row wins. Row filters are built as closures over a
 * field index, so they belong to the table they were built for. The bulk rewrites resolve their
 * fields first, gather what they need, and make their changes inside one writeUnderFileLock call.
 */
#include "refdata/klassif.h"

#include <map>

#include "platform/core/error.h"
#include "platform/dbf/journal.h"
#include "shell/state.h"

namespace orve::refdata {

namespace {

QString up(const QString& s) { return s.trimmed().toUpper(); }

struct Header {
  const char* field;
  const char* tables;  // blank-separated upper-case names; empty: any table
  const char* header;  // nullptr: not shown
};

// Compares whole words, so a list holding BSPORG does not match BSPORG1. `table` must already be
// upper case, as up() leaves it.
bool inTables(const char* tables, const QString& table) {
  if (!*tables) return true;
  return QString::fromLatin1(tables).split(u' ', Qt::SkipEmptyParts).contains(table);
}

// Overrides that win over the caption dictionary.
const Header kOverrides[] = {
    {"RK", "BSPRK BORGKOD", "ГРБС"},
    {"RK", "", "Вед"},
    {"KOL_DEN", "BCHET", "Закрыть для корр."},
    {"OST_NV", "BCHET", "Невыясн. пост. на 01.01"},
    {"VIDBD", "BCHET", "Вид БД"},
    {"NRS", "BSPBANK", "Корреспонд.счет"},
    {"CHDK", "TSP4", "Счёт бюджета"},
    {"IT_STR", "", "Ит.(Alt-t)"},
    {"OKATO", "", "ОКАТО"},
    {"DOPKOD_", "TSP2N", "Код цели"},
    {"KIM", "TSP2N", "Тип средств"},
    {"NRS_", "TSP2N", "Расч.\\Лицевой счет орг."},
    {"KORG1", "BSPORG1", "Примечания в выписку"},
    {"NRS", "BSPORG1", "Расч.\\лицевой счет"},
    {"NDOG_RP", "BSPORG1", "№ договора"},
    {"DDOG_RP", "BSPORG1", "Дата договора"},
    {"DFIO", "DOGRP", "Ребенок"},
    {"RFIO1", "DOGRP", "Отв. лицо"},
    {"PRFIO1", "DOGRP", "Полное имя отв. лица"},
    {"RFIO2", "DOGRP", "2 Отв. лицо"},
    {"KOD", "BSP9", nullptr},
};

// Overrides that apply only to a field with a dictionary row.
const Header kDictionaryOverrides[] = {
    {"KORG", "BSPORG BSPORG1", "Краткое наимен."},
    {"RBS", "BSPRK", nullptr},
    {"BCH", "PBCH", "Код счёта(1,3,7,10 позиции)"},
    {"BCH", "TSPS", "Счёт"},
    {"IST", "TSPS", "ИФДБ"},
    {"IST", "TSP15", "ИФДБ(1,4,7,10,13,16,21 позиции)"},
    {"KOD", "TSP15", nullptr},
    {"UR_KOD", "TSP2N", "Уровень"},
    {"KOSGU", "TSP2N", "КОСГУ для кода счета"},
    {"KOSGU1", "TSP2N", "КОСГУ из таблицы соответствия"},
    {"RASD", "TSP2N", "Код доходов"},
};

// One transition of the flag. The rows of a table are tried in order, so a row with a null `from`
// has to stand after the rows for particular values.
struct Step {
  const char* tables;
  const char* from;  // nullptr: any value but blank
  const char* to;
  const char* message;
};

// For PBCH the rows form the ring blank, +, 1, 2, 3, 0 and back to blank. BSPORG1, TSP12 and TSP13
// toggle between two values, and their second row brings any other non-blank value back to blank
// as well.
const Step kCycles[] = {
    {"BSPORG1", " ", "-", "Расчётный счёт не доступен для ввода данных."},
    {"BSPORG1", nullptr, " ", "Расчётный счёт доступен для ввода данных."},
    {"PBCH", " ", "+", "Счёт добавлен в краткий список."},
    {"PBCH", "+", "1", "Код плана счетов содержит код доходов."},
    {"PBCH", "1", "2", "Код плана счетов содержит коды расходов."},
    {"PBCH", "2", "3", "Код плана счетов содержит код ИФДБ."},
    {"PBCH", "3", "0", "Счёт объявлен итоговым. Для оперативных данных не доступен."},
    {"PBCH", "0", " ", "Счёт исключён из краткого списка."},
    {"TSP12 TSP13", " ", "+", "Код добавлен в краткий список."},
    {"TSP12 TSP13", nullptr, " ", "Код исключён из краткого списка."},
    {"TSP1N TSP2N TSP14 TSP15", " ", "+", "Код добавлен в краткий список."},
    {"TSP1N TSP2N TSP14 TSP15", "+", "0", "Код объявлен итоговым. Для оперативных данных не доступен."},
    {"TSP1N TSP2N TSP14 TSP15", "0", " ", "Код исключён из краткого списка."},
};

// `position` counts from 1 and must be at least 1. A string that is too short yields a blank, so
// callers can test a position without checking the length.
QChar at(const QString& s, int position) { return position <= s.size() ? s.at(position - 1) : QChar(u' '); }

}  // namespace

std::optional<QString> klassifHeader(const QString& tableIn, const QString& fieldIn,
                                     const std::optional<QString>& dictionary, int vvvkaz) {
  const QString table = up(tableIn), field = up(fieldIn);
  // Tested before the override tables, so these two headers win whatever the dictionary holds.
  if (table == u"BSPORG1" && vvvkaz == 1) {
    if (field == u"NRS1") return QStringLiteral("Лицевой счет БО");
    if (field == u"NOMB1") return QStringLiteral("Банк БО");
  }
  // The first match ends the search, so a row for particular tables must precede the row for any
  // table: RK gives "ГРБС" in BSPRK but "Вед" in a table not listed there.
  for (const Header& h : kOverrides)
    if (field == QLatin1String(h.field) && inTables(h.tables, table)) {
      if (!h.header) return std::nullopt;
      return QString::fromUtf8(h.header);
    }
  // Without a dictionary row the upper-case field name becomes the header and the second override
  // table is not consulted. RBS of BSPRK is therefore hidden only when the dictionary knows RBS.
  if (!dictionary) return field;
  for (const Header& h : kDictionaryOverrides)
    if (field == QLatin1String(h.field) && inTables(h.tables, table)) {
      if (!h.header) return std::nullopt;
      return QString::fromUtf8(h.header);
    }
  return *dictionary;
}

std::optional<QString> dictionaryCaption(const QString& field) {
  const QString want = field.trimmed();
  // The first matching row wins, compared without regard to case or outer blanks. A row with an
  // empty caption still counts as found and gives an empty header, not nullopt.
  for (const auto& [kod, im] : shell::maskod())
    if (!kod.isEmpty() && kod.trimmed().compare(want, Qt::CaseInsensitive) == 0) return im.trimmed();
  return std::nullopt;
}

bool keyLocked(const QString& tableIn, const QString& fieldIn) {
  const QString table = up(tableIn), field = up(fieldIn);
  if (table == u"BSPORG") return field == u"KORG";
  if (table == u"BSPORG1") return field == u"NRS" || field == u"NOMB";
  return false;
}

std::vector<ui::BrowseColumn> klassifColumns(const QString& table, const DbfTable& t) {
  std::vector<ui::BrowseColumn> out;
  for (const DbfField& f : t.fields()) {
    std::optional<QString> h = klassifHeader(table, f.name, dictionaryCaption(f.name), shell::vvvkaz.get());
    // A hidden field gets no column, so column positions can differ from field positions;
    // `c.field` is what ties a column to its field.
    if (!h) continue;
    ui::BrowseColumn c;
    c.field = f.name;
    c.header = *h;
    c.readOnly = keyLocked(table, f.name);
    out.push_back(std::move(c));
  }
  return out;
}

std::optional<FlagStep> isklStep(const QString& tableIn, const QString& fromIn) {
  const QString table = up(tableIn);
  // Only the first character takes part, and an empty value counts as a blank, because the cycle
  // rows write "no flag" as " ".
  const QString from = fromIn.isEmpty() ? QStringLiteral(" ") : fromIn.left(1);
  for (const Step& s : kCycles) {
    if (!inTables(s.tables, table)) continue;
    // A null `from` accepts any value but blank. In BSPORG1 "-" skips the first row, matches the
    // second and yields " ", trimmed to an empty string; in PBCH "5" matches no row and the result
    // is nullopt.
    if (s.from ? from == QLatin1String(s.from) : from != u" ")
      return FlagStep{QString::fromLatin1(s.to).trimmed(), QString::fromUtf8(s.message)};
  }
  return std::nullopt;
}

// Letter case matters in the formats: MM is the month and mm the minutes.
QString klientStamp(const QString& identification, const QDateTime& at) {
  return identification + at.date().toString(QStringLiteral("dd/MM/")) + at.time().toString(QStringLiteral("hh:mm"));
}

QString klientStamp() { return klientStamp(shell::machineUser(), QDateTime::currentDateTime()); }

QString browseKey(const QString& table, const QString& key, const DbfTable& t) {
  if (up(table) == u"SDOPKOD" && t.fieldIndex(QStringLiteral("rasdd")) < 0) return QStringLiteral("dopkod");
  return key;
}

QString orderTag(const QString& table, int tagCount) {
  const QString t = up(table);
  if (t == u"BSP9") return QStringLiteral("planfakt");
  // With two tags or fewer these tables fall through to the tag named after them, such as `tsp2n`.
  if ((t == u"TSP2N" || t == u"TSP15") && tagCount > 2) return QStringLiteral("kod");
  return t.toLower();
}

QString klassifTitle(const QString& table, const QString& title) {
  if (up(table) == u"TSP2N") return title + QStringLiteral(" ALT-R - замена наименований с кодами программ основными наименованиями");
  return title;
}

QString windowTitle(const QTime& at, const QString& title) {
  return at.toString(QStringLiteral("hh:mm:ss")) + u' ' + title;
}

// One object lives for the whole process and is handed out by reference, so a change made by one
// caller is seen by the next until somebody resets it.
BrowseOptions& v_usl() {
  static BrowseOptions o;
  return o;
}

namespace {
std::function<bool(const DbfRecord&)> rowsFilter(const BrowseOptions& o, const DbfTable& t) {
  using R = BrowseOptions::Rows;
  if (o.rows == R::all) return {};
  const int fi = t.fieldIndex(o.rows == R::usedOnly ? QStringLiteral("kod") : QStringLiteral("iskl"));
  // A table without the tested field gets an empty function, which means no restriction, not an
  // empty list.
  if (fi < 0) return {};
  switch (o.rows) {
    case R::shortList:
      return [fi](const DbfRecord& r) { return r.text(fi).trimmed() == u"+"; };
    case R::noTotals:
      // Drops only rows flagged 0; blank flags stay, unlike in the short list, which demands "+".
      return [fi](const DbfRecord& r) { return r.text(fi).trimmed() != u"0"; };
    case R::usedOnly:
      return [fi](const DbfRecord& r) { return !r.text(fi).trimmed().isEmpty(); };
    case R::all:
      break;
  }
  return {};
}
}  // namespace

std::function<bool(const DbfRecord&)> optionsFilter(const BrowseOptions& o, const DbfTable& t) {
  std::function<bool(const DbfRecord&)> rows = rowsFilter(o, t);
  if (!o.also) return rows;
  if (!rows) return o.also;
  // Both tests are copied into the closure, so the filter keeps working after the options are
  // reset. `also` runs only on rows that passed the first test.
  return [rows, also = o.also](const DbfRecord& r) { return rows(r) && also(r); };
}

QString layoutName(const QString& table, bool picker, int lastKeyBefore, const BrowseOptions& o) {
  if (lastKeyBefore == '&' || !o.layout.trimmed().isEmpty()) return QString();
  return (picker ? QStringLiteral("m_") : QStringLiteral("m")) + up(table);
}

int writeRows(DbfTable& t, const std::vector<uint32_t>& recnos, const QString& field, const Value& value) {
  const int fi = t.requireField(field);
  writeUnderFileLock(t, [&] {
    for (uint32_t recno : recnos) {
      // Each record is read inside the lock and just one field is set, so the other fields are
      // written back as read here.
      DbfRecord r = t.read(recno);
      r.set(fi, value);
      t.write(r);
    }
  });
  // Counts the record numbers passed in, including repeats and rows that already held the value.
  return static_cast<int>(recnos.size());
}

// Works in two passes: the first maps the key part of each main code to its name, the second
// copies names to the other rows. A main code may stand after its dependants, so the passes cannot
// be merged.
int zamkodpr(DbfTable& t) {
  const int rasd = t.requireField(QStringLiteral("rasd")), im = t.requireField(QStringLiteral("im"));
  const uint32_t n = t.recordCount();
  // Characters 4-13 and 18-20 of each main code, with its name.
  auto part = [](const QString& code) { return code.mid(3, 10) + u'|' + code.mid(17, 3); };
  std::map<QString, QString> mains;
  for (uint32_t i = 1; i <= n; ++i) {
    DbfRecord r = t.read(i);
    if (r.deleted()) continue;
    const QString code = r.text(rasd);
    // emplace keeps the first name when several main codes share a key. A code shorter than 14
    // characters reads as blank here and is not a main code.
    if (at(code, 14) == u'0') mains.emplace(part(code), r.text(im));
  }
  int changed = 0;
  writeUnderFileLock(t, [&] {
    for (uint32_t i = 1; i <= n; ++i) {
      DbfRecord r = t.read(i);
      if (r.deleted()) continue;
      const QString code = r.text(rasd);
      if (at(code, 14) == u'0') continue;
      auto it = mains.find(part(code));
      // Rows without a main code, or already bearing its name, are not written, so the result
      // counts real changes.
      if (it == mains.end() || r.text(im).trimmed() == it->second.trimmed()) continue;
      r.set(im, Value(it->second));
      t.write(r);
      ++changed;
    }
  });
  return changed;
}

// Three stages: check the existing notes and collect the eligible accounts, pick a note for each
// from the postings, then rewrite `korg1`. The match key is trimmed `nrs`, "|" and trimmed `nomb`,
// and it must be built alike in all three.
std::optional<int> zamkorg1(DbfTable& org, DbfTable& td01) {
  const int korg1 = org.requireField(QStringLiteral("korg1")), nrs = org.requireField(QStringLiteral("nrs"));
  const int nomb = org.requireField(QStringLiteral("nomb")), nrs1 = org.requireField(QStringLiteral("nrs1"));
  const uint32_t n = org.recordCount();
  std::map<QString, bool> consolidated;  // nrs|nomb of organisations with a consolidated account
  for (uint32_t i = 1; i <= n; ++i) {
    DbfRecord r = org.read(i);
    const QString note = r.text(korg1).trimmed();
    // Runs over the whole table before anything is written, so one real note leaves every row
    // untouched. "0,5" passes, while "10,5" stops the run.
    if (!note.isEmpty() && !note.startsWith(QLatin1String("0,")) && !note.startsWith(QLatin1String("1,"))) return std::nullopt;
    if (!r.text(nrs1).trimmed().isEmpty()) consolidated[r.text(nrs).trimmed() + u'|' + r.text(nomb).trimmed()] = true;
  }
  const int tNrs = td01.requireField(QStringLiteral("nrs")), tNomb = td01.requireField(QStringLiteral("nomb"));
  const int tPri = td01.requireField(QStringLiteral("pri"));
  std::map<QString, QString> notes;  // one note per account and bank: the first posting's
  const uint32_t m = td01.recordCount();
  for (uint32_t i = 1; i <= m; ++i) {
    DbfRecord r = td01.read(i);
    const QString pri = r.text(tPri).trimmed(), account = r.text(tNrs).trimmed();
    // The emptiness test on the account must come before at(0), which needs at least one
    // character.
    if (pri.isEmpty() || account.isEmpty() || account.at(0).isDigit()) continue;
    const QString k = account + u'|' + r.text(tNomb).trimmed();
    // The first posting in record order supplies the note; emplace ignores later ones for the same
    // key.
    if (consolidated.count(k)) notes.emplace(k, pri);
  }
  int filled = 0;
  writeUnderFileLock(org, [&] {
    for (uint32_t i = 1; i <= n; ++i) {
      DbfRecord r = org.read(i);
      auto it = notes.find(r.text(nrs).trimmed() + u'|' + r.text(nomb).trimmed());
      // No matching posting means an empty note, and writing that is what clears an old one.
      const QString note = it == notes.end() ? QString() : it->second;
      // Counted before the comparison below, so a row that already holds its note is included
      // although it is not written again.
      if (!note.isEmpty()) ++filled;
      if (r.text(korg1).trimmed() == note) continue;
      r.set(korg1, Value(note));
      org.write(r);
    }
  });
  return filled;
}

}  // namespace orve::refdata
