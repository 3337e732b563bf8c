// The register workbooks of the register import by the layout's identifier: registers by code,
// of payment documents, by personal accounts, by organisations and expense reports by code
// parts. Each reads the base reader's output table (record 1 is its header row) by the columns
// of its fields and writes `q_vipis.dbf` whole, then shows its review browse.
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <map>
#include <utility>

#include "import/fields.h"
#include "import/readers.h"
#include "platform/core/codepage.h"
#include "platform/core/datetext.h"
#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "shell/state.h"

namespace orve::import {

namespace {

const QString kIncomesTitle = QStringLiteral("Доходы по реестру на сумму ");
const QString kExpensesTitle = QStringLiteral("Расходы по реестру на сумму ");
const QString kMapFailure = QStringLiteral("проверьте настройки номеров столбцов");

// A column of the map that the reading cannot use.
struct BadColumn {};

// A field that classifierRows did not find in the table has no entry, so it reads as empty.
QString field(const ClassifierRow& r, const char* name) {
  const auto it = r.find(QString::fromLatin1(name));
  return it == r.end() ? QString() : it->second;
}

// The sheet rows of the base reader's output table, from record 2, as texts of columns 1..100.
std::vector<QStringList> sheetRows(const FotImp& form) {
  auto t = DbfTable::open(form.outputPath(), OpenMode::Shared);
  // The readers address columns 1 to 100. A narrower table is treated like a wrong column map, so
  // the reader reports it and closes.
  if (t->fieldCount() < 100) throw BadColumn{};
  std::vector<QStringList> rows;
  for (uint32_t i = 2; i <= t->recordCount(); ++i) {
    const DbfRecord r = t->read(i);
    if (r.deleted()) continue;
    QStringList cells;
    for (int f = 0; f < 100; ++f) cells << rtrim(r.text(f));
    rows.push_back(cells);
  }
  return rows;
}

// The columns of a kind's fields; a column outside the sheet is a map failure.
struct Columns {
  std::map<int, int> col;
  int operator[](int fNum) const { return col.at(fNum); }
};
struct FieldSpec {
  int fNum;
  const char* caption;
  int defaultColumn;
  bool record;
};
// Asks the form for the column of each listed field. The readers call it before readWorkbook and
// test the answer with usable() only afterwards.
Columns lookUp(FotImp& form, std::initializer_list<FieldSpec> specs) {
  Columns c;
  for (const FieldSpec& s : specs) c.col[s.fNum] = form.column(s.fNum, QString::fromUtf8(s.caption), s.defaultColumn, s.record);
  return c;
}
bool usable(const Columns& c) {
  return std::all_of(c.col.begin(), c.col.end(), [](const auto& p) { return FotImp::columnUsable(p.second); });
}

// Columns count from 1 while the list counts from 0. value() gives an empty string for a column
// outside the list instead of failing.
QString cell(const QStringList& row, int col) { return row.value(col - 1); }
QString without(QString s, const QString& what) { return s.remove(what); }
QString noBlanks(QString s) { return s.remove(QLatin1Char(' ')); }
QString noDotsCommas(QString s) { return s.remove(QLatin1Char('.')).remove(QLatin1Char(',')); }
// Fills with zeros on the left and never cuts: to width 3, "7" gives "007", an empty text gives
// "000", and "1234" stays as it is.
QString padded(const QString& s, int n) { return s.rightJustified(std::max(n, int(s.size())), QLatin1Char('0')); }

Decimal totalOf(const std::vector<VipisRow>& rows) {
  Decimal t;
  for (const VipisRow& v : rows) t += v.sumpl;
  return t;
}

QString vipis() { return stationTable(QStringLiteral("q_vipis.dbf")); }

ui::BrowseColumn col(const char* fieldName, const char* header, bool readOnly = false, int width = 0) {
  ui::BrowseColumn c;
  c.field = QString::fromLatin1(fieldName);
  c.header = QString::fromUtf8(header);
  c.readOnly = readOnly;
  c.width = width;
  return c;
}

// What a reader read and left out: the sheet's rows, and the rows that held an amount or a
// code but were not taken, by reason.
struct Reading {
  std::vector<QStringList> sheet;
  Dropped dropped;
  bool quiet = false;  // the row at hand is the register's header, never counted
  bool blank() const {
    return std::all_of(sheet.begin(), sheet.end(), [](const QStringList& r) {
      return std::all_of(r.begin(), r.end(), [](const QString& c) { return c.trimmed().isEmpty(); });
    });
  }
  // A row the kind's rule leaves out: counted when its amount is a number other than 0.
  void left(const QString& amount, const QString& reason = kNoCode) {
    if (!quiet && amountIsNumber(amount) && nonZeroFromStart(noBlanks(amount))) dropped.add(reason);
  }
  // False (the row counted) when an amount of the row is not a number.
  bool numbers(std::initializer_list<QString> amounts) {
    for (const QString& a : amounts)
      if (!amountIsNumber(a)) {
        dropped.add(kNotANumber);
        return false;
      }
    return true;
  }
  // The title after the total: the rows left out and why nothing was taken.
  QString tail(size_t taken) const { return dropped.text() + emptyResult(taken, blank()); }
};

// The review of `q_vipis.dbf` titled with the total of its rows as they stand, then what the
// reading left out.
void reviewVipis(const QString& title, std::vector<ui::BrowseColumn> columns, const std::vector<VipisRow>& rows, const Reading& read) {
  // The total comes from rows and the browse from the table, so rows must be what writeVipis has
  // just stored, or the title and the table disagree.
  reviewBrowse(vipis(), QStringLiteral("q_vipis"), title + registerTotal(totalOf(rows)) + read.tail(rows.size()), std::move(columns));
}

// Removes the rows `drop` says, each counted under `reason`.
template <typename Pred>
void dropRows(std::vector<VipisRow>& rows, Reading& read, const QString& reason, Pred drop) {
  // erase_if asks the predicate once for each row, so the count equals the number of rows removed;
  // the rest keep their order.
  std::erase_if(rows, [&](const VipisRow& v) {
    if (!drop(v)) return false;
    read.dropped.add(reason);
    return true;
  });
}

}  // namespace

// Reads a classifier table into maps of the wanted fields, ordered by the key fields. Deleted
// records and fields the table lacks are left out. When the table cannot be opened or read, the
// result is empty and no message is shown, so callers see the same as for an empty table.
std::vector<ClassifierRow> classifierRows(const QString& name, const QStringList& key, const QStringList& wanted) {
  std::vector<std::pair<QString, ClassifierRow>> keyed;
  try {
    auto t = DbfTable::open(databaseTable(name + QStringLiteral(".dbf")), OpenMode::Shared);
    std::vector<int> keyFields, wantedFields;
    for (const QString& k : key) keyFields.push_back(t->fieldIndex(k));
    for (const QString& w : wanted) wantedFields.push_back(t->fieldIndex(w));
    t->scan([&](const DbfRecord& r) {
      if (r.deleted()) return true;
      QString k;
      // Each part is padded to its field's width so that parts cannot run together: with widths of
      // 3, "1" and "23" give "1  23 ", while "12" and "3" give "12 3  ".
      for (int f : keyFields)
        if (f >= 0) k += r.text(f).leftJustified(t->field(f).width);
      ClassifierRow row;
      for (size_t i = 0; i < wantedFields.size(); ++i) {
        if (wantedFields[i] < 0) continue;
        const Value v = r.get(wantedFields[i]);
        // A logical field becomes "T" or "F", so that callers can compare it as text, as the tests
        // on it_str do.
        row[wanted[int(i)]] = v.isLogical() ? (v.logical() ? QStringLiteral("T") : QStringLiteral("F")) : r.text(wantedFields[i]);
      }
      keyed.push_back({k, std::move(row)});
      return true;
    });
  } catch (const Error&) {
    return {};
  }
  // Stable, so records with equal keys keep the table's order; callers that stop at the first
  // match depend on this order.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return compareText(a.first, b.first) < 0; });
  std::vector<ClassifierRow> out;
  for (auto& k : keyed) out.push_back(std::move(k.second));
  return out;
}

// ---- registers by code ----

Outcome readByCode(FotImp& form, const RegisterLayout& l) {
  // The rows are built in memory, adjusted from the classifiers for section "Д" and written to
  // q_vipis.dbf; then the user may correct the register's number, and the table is written a
  // second time with idp filled. The layout's identifier selects the special rules on the way.
  const int id = form.nastr_id;
  const Columns c = lookUp(form, {{1, "Код БК", 1, true},
                                  {2, "Сумма", 5, true},
                                  {3, "", 2, false},
                                  {4, "", 4, false},
                                  {5, "КОСГУ", 5, id != 20},
                                  {6, "", 2, false},
                                  {7, "", 2, false},
                                  {8, "", 21, false}});
  if (!form.readWorkbook(kMapFailure + QStringLiteral(" 2"))) return Outcome::StayOpen;
  // The register's number as its header cell holds it: a number as its whole digits.
  QString number;
  QDate date;
  // A number cell gives whole digits, so 125.0 becomes "125". A null cell leaves the number empty;
  // the date then stays invalid and the rows take shell::rdv instead.
  if (form.num_plat.isNumber()) number = QString::number(form.num_plat.number().toInt64());
  else if (!form.num_plat.isNull()) number = form.num_plat.text();
  if (!number.trimmed().isEmpty()) date = form.date_plat;
  number = number.left(6);
  const QString section = shell::rrasd.get().trimmed();
  std::vector<VipisRow> rows;
  Reading read;
  const bool starred = id == 17 || id == 64 || id == 6 || id == 12 || id == 41;
  try {
    if (!usable(c)) throw BadColumn{};
    // A sheet column counted from 1, fixed by the identifier and independent of the column map; 0
    // means no replacement.
    const int starColumn = id == 17 || id == 64 ? 3 : id == 6 || id == 12 ? 10 : id == 41 ? 1 : 0;
    read.sheet = sheetRows(form);
    bool header = true;
    for (QStringList row : read.sheet) {
      // The first row is the register's header: its number stands in the amount's column.
      read.quiet = std::exchange(header, false);
      // A Latin "E" of a code would read as an exponent in the numeric test.
      if (starColumn) row[starColumn - 1].replace(QLatin1Char('E'), QLatin1Char('*'));
      const QString numberCell = cell(row, c[3]);
      // Only layout 2 does this, and only when its end keyword lacks "Итого": rows whose number
      // cell is blank or holds "Итого" are left out.
      if (id == 2 && !l.endKey.contains(QStringLiteral("Итого")) &&
          (numberCell.trimmed().isEmpty() || numberCell.contains(QStringLiteral("Итого")))) {
        read.left(cell(row, c[2]), QStringLiteral("нет номера документа"));
        continue;
      }
      const QString code = cell(row, c[1]).trimmed();
      VipisRow v;
      QString second = cell(row, c[4]), funds, purpose, kosgu;
      // Layout 53 joins the code from fields 7 and 1, accepts 17 characters in field 1 where the
      // others need 20, and has no second amount, so "0" stands in for the subtraction below.
      if (id == 53) {
        if (code.size() < 17 || !nonZeroFromStart(code)) {
          read.left(cell(row, c[2]));
          continue;
        }
        v.kod = (cell(row, c[7]).trimmed() + noBlanks(cell(row, c[1]))).left(35);
        second = QStringLiteral("0");
        funds = cell(row, c[6]).left(16);
      } else {
        if (code.size() < 20 || !nonZeroFromStart(code)) {
          read.left(cell(row, c[2]));
          continue;
        }
        v.kod = noBlanks(cell(row, c[1])).trimmed().left(35);
        // Layouts 3, 6 and 12 take the number from the row. The others, except 20, prefer the
        // register's number and fall back to the row's cell when the register's number fails the
        // nonzero test; layout 20 leaves it empty.
        if (id == 3 || id == 6 || id == 12) {
          v.ndp = numberCell;
        } else if (id != 20) {
          v.ndp = nonZeroFromStart(number) ? number : numberCell;
          funds = cell(row, c[6]).trimmed().left(16);
          purpose = cell(row, c[8]).left(22);
          if (id == 18) kosgu = cell(row, c[5]);
        }
      }
      if (l.tipf == QStringLiteral("Word")) v.ndp.clear();
      if (!read.numbers({cell(row, c[2]), second})) continue;
      const Decimal net = amountOf(cell(row, c[2]), true) - amountOf(second, true);
      // Layouts 16, 46 and 53 keep the text as read; for the rest the value becomes six digits
      // with leading zeros, so 12 gives "000012".
      if (id != 16 && id != 46 && id != 53) funds = QStringLiteral("%1").arg(amountOf(funds, true).toInt64(), 6, 10, QLatin1Char('0'));
      v.ddp = date.isValid() ? date : shell::rdv.get();
      v.kod = noDotsCommas(v.kod);
      if (id == 18) {
        kosgu = without(kosgu, QStringLiteral(".00")).trimmed();
        // Added after noDotsCommas, with five blanks between, so a 20-character code followed by
        // 226 has it at characters 26 to 28.
        if (!kosgu.isEmpty()) v.kod += QStringLiteral("     ") + kosgu;
      }
      // Turns the stars back into the letter once the numeric tests are over; without this the
      // stored code would keep "*".
      if (starred) v.kod.replace(QLatin1Char('*'), QLatin1Char('E'));
      if (net.isZero()) {
        read.dropped.add(kZeroAmount);
        continue;
      }
      v.ndp = v.ndp.left(6);
      v.sumpl = net;
      v.rasd = section;
      v.tipsr = funds;
      v.kodc = purpose;
      rows.push_back(v);
    }
  } catch (const BadColumn&) {
    form.columnMapFailure(kMapFailure + QStringLiteral(" 2"));
    return Outcome::Close;
  }
  if (section == QStringLiteral("Д")) {
    // Entries with prd 2 move rows to the other section: characters 7 to 9 of nd are compared with
    // characters 18 to 20 of the row's code, and matching rows change from "Д" to "Р".
    for (const ClassifierRow& a : classifierRows(QStringLiteral("tsp4"), {QStringLiteral("nd"), QStringLiteral("prd"), QStringLiteral("nk"), QStringLiteral("prk")}, {QStringLiteral("nd"), QStringLiteral("prd")})) {
      if (field(a, "prd").trimmed() != QStringLiteral("2")) continue;
      const QString nd = field(a, "nd").mid(6, 3);
      // An empty part would match rows whose code ends before character 18, so short entries are
      // skipped.
      if (nd.size() < 3) continue;
      for (VipisRow& v : rows)
        if (v.kod.mid(17, 3) == nd) v.rasd = QStringLiteral("Р");
    }
    // When the rows cancel out to zero, the first tsp2n entry with vo "-" names a code whose rows
    // are set to zero. With 500 on one code and -500 on the named one, the total becomes 500. The
    // zeroed rows stay in the table, and later entries are not tried.
    if (totalOf(rows).isZero()) {
      for (const ClassifierRow& k : classifierRows(QStringLiteral("tsp2n"), {QStringLiteral("rasd"), QStringLiteral("dkd"), QStringLiteral("kim")}, {QStringLiteral("rasd"), QStringLiteral("vo")})) {
        if (field(k, "vo").trimmed() != QStringLiteral("-")) continue;
        const QString code = field(k, "rasd").trimmed();
        for (VipisRow& v : rows)
          if (v.kod.trimmed() == code) v.sumpl = Decimal();
        break;
      }
    }
  }
  writeVipis(rows);
  // The register's number and the correction the user may enter.
  QTemporaryDir scratch(paths::resolve(paths::withSlash(shell::dfoxus.get().trimmed())) + QStringLiteral("/reg-XXXXXX"));
  if (!scratch.isValid()) throw Error(QStringLiteral("Не удается создать рабочую папку ") + scratch.path());
  const QString numberTable = scratch.filePath(QStringLiteral("q_vipnom.dbf"));
  QString correction;
  {
    auto t = DbfTable::create(numberTable, {DbfField::C("ndp", 6), DbfField::C("idp", 6)});
    DbfRecord r = t->blank();
    r.set(0, number);
    t->append(r);
  }
  reviewBrowse(numberTable, QStringLiteral("q_vipnom"),
               (section == QStringLiteral("Д") ? kIncomesTitle : kExpensesTitle) + registerTotal(totalOf(rows)) + read.tail(rows.size()),
               {col("ndp", "№ п.п.", true), col("idp", "Корр. №")});
  correction = DbfTable::open(numberTable, OpenMode::Shared)->read(1).text(1).trimmed();
  // Only rows carrying the register's own number take the correction. With register 125 corrected
  // to 130, a row numbered 125 gets idp 130, while a row numbered 7 gets 7.
  for (VipisRow& v : rows)
    v.idp = !correction.isEmpty() && rtrim(v.ndp) == rtrim(number) ? correction : v.ndp;
  // Written again because idp was not yet set when the rows were stored before the browse.
  writeVipis(rows);
  return Outcome::Close;
}

// ---- registers of payment documents ----

Outcome readPaymentDocuments(FotImp& form, const RegisterLayout&) {
  const Columns c = lookUp(form, {{1, "№ док.", 3, true}, {2, "ИНН", 4, true}, {3, "КПП", 5, true},
                                  {4, "Код БК", 6, true}, {5, "Сумма", 13, true}, {6, "Сумма1", 15, true}});
  if (!form.readWorkbook()) return Outcome::StayOpen;
  const QString section = shell::rrasd.get().trimmed();
  std::vector<VipisRow> rows;
  Reading read;
  try {
    if (!usable(c)) throw BadColumn{};
    read.sheet = sheetRows(form);
    for (const QStringList& row : read.sheet) {
      QString code = cell(row, c[4]);
      code.replace(QChar(0x0418), QLatin1Char('E'));  // a Cyrillic "И" typed for the Latin "E"
      code = code.trimmed();
      if (code.size() < 20) {
        read.left(cell(row, c[5]));
        continue;
      }
      if (!read.numbers({cell(row, c[5]), cell(row, c[6])})) continue;
      VipisRow v;
      v.ndp = without(cell(row, c[1]), QStringLiteral(".00")).trimmed();
      v.ddp = shell::rdv.get();
      v.kod = noDotsCommas(code.left(35));
      const Decimal first = amountOf(cell(row, c[5]), true), second = amountOf(cell(row, c[6]), false);
      // The second amount counts only when the first is zero, and then with the opposite sign: 0
      // and 300 give -300, while 500 and 300 give 500. A row with both zero is kept with 0.
      v.sumpl = first.isZero() ? -second : first;
      v.rasd = section;
      v.inn = cell(row, c[2]);
      v.kpp = cell(row, c[3]);
      rows.push_back(v);
    }
  } catch (const BadColumn&) {
    form.columnMapFailure();
    return Outcome::Close;
  }
  writeVipis(rows);
  reviewVipis(kExpensesTitle, {col("ndp", "№ п.п.", true), col("inn", "ИНН  "), col("sumpl", "Сумма")}, rows, read);
  return Outcome::Close;
}

// ---- registers by personal accounts ----

Outcome readPersonalAccounts(FotImp& form, const RegisterLayout&) {
  const int id = form.nastr_id;
  const Columns c = lookUp(form, {{1, "Наименование", 2, true},   {2, "Лицевой счет", 3, true}, {3, "ФКР", 4, true},
                                  {4, "КЦСР", 5, true},           {5, "ППП", 6, true},          {6, "КВР", 7, true},
                                  {7, "ЭКР", 8, true},            {8, "№ док.", 16, true},      {9, "Дата док.", 19, true},
                                  {10, "Сумма приход", 22, true}, {11, "Сумма расход", 23, true}, {12, "Тип средств", 11, true},
                                  {13, "Код цели", 12, true}});
  if (!form.readWorkbook()) return Outcome::StayOpen;
  // The width of the КЦСР part, used below both for cutting and for padding; a negative setting
  // counts as 0.
  const int k = std::max(0, shell::kolscst.get());
  const QString section = shell::rrasd.get().trimmed();
  const QString heading = QStringLiteral("по лицевому счету");
  const QChar numero(0x2116);
  std::vector<VipisRow> rows;
  Reading read;
  try {
    if (!usable(c)) throw BadColumn{};
    std::vector<QStringList>& sheet = read.sheet;
    sheet = sheetRows(form);
    // Changes the sheet in place before the rows are judged, so the second loop finds the account
    // and the recipient in the rows below a heading. Rows above the first heading keep their own
    // cells.
    if (id == 33 || id == 35) {
      // Heading rows name the account of the rows below them; the row after a heading names
      // the recipient.
      QString account, name;
      bool accountSeen = false, nameSeen = false, wantName = false;
      for (QStringList& row : sheet) {
        QString& acc = row[c[2] - 1];
        if (acc.contains(heading)) {
          const QString t = acc.trimmed();
          const qsizetype at = t.indexOf(numero);
          // With a "№" the account is read from two characters after it, past the blank: "№
          // 03.123.4567" gives "031234567". Without one, twelve characters are taken from the
          // second on.
          account = (at < 0 ? t.mid(1, 12) : t.mid(at + 2, 12)).remove(QLatin1Char('.'));
          // Cleared so that the recipient of the previous heading does not reach the rows of this
          // one.
          name.clear();
          accountSeen = true;
          wantName = true;
        } else if (wantName) {
          name = acc.trimmed();
          nameSeen = true;
          wantName = false;
        }
        if (nameSeen) row[c[1] - 1] = name;
        // acc refers to the cell itself, so this must follow the tests above, which still need its
        // text.
        if (accountSeen) acc = account;
      }
    }
    for (const QStringList& row : sheet) {
      bool take;
      // What makes a row a payment depends on the layout: 22 wants a nonzero account, 33 a text of
      // at least 20 characters in field 5, 55 and 71 a three-character field 6 with a blank name,
      // and the others a nonzero field 7.
      if (id == 22) take = !cell(row, c[2]).trimmed().isEmpty() && nonZeroFromStart(cell(row, c[2]));
      else if (id == 33) take = cell(row, c[5]).trimmed().size() >= 20;
      else if (id == 55 || id == 71) take = cell(row, c[6]).trimmed().size() == 3 && cell(row, c[1]).trimmed().isEmpty();
      else take = !cell(row, c[7]).trimmed().isEmpty() && nonZeroFromStart(cell(row, c[7]));
      if (!take) {
        read.left(cell(row, c[11]));
        continue;
      }
      if (!read.numbers({cell(row, c[11]), cell(row, c[10])})) continue;
      // Expense less income, so a row with 100 received and 40 spent gives -60.
      const Decimal net = amountOf(cell(row, c[11]), false) - amountOf(cell(row, c[10]), false);
      const auto part = [&](int fNum) { return noBlanks(without(cell(row, c[fNum]), QStringLiteral(".00"))); };
      QString admin = part(5), fkr = part(3), target = part(4), kind = part(6), kosgu = part(7);
      // For these layouts the parts are cut by position, as from cells that each hold the whole
      // code. With k at 10 they are characters 1-3, 4-7, 8-17, 18-20 and 21-23. The other layouts
      // have one part to a cell, padded with zeros to the same widths.
      if (id == 33 || id == 74 || id == 69) {
        admin = admin.mid(0, 3);
        fkr = fkr.mid(3, 4);
        target = target.mid(7, k);
        kind = kind.mid(7 + k, 3);
        kosgu = kosgu.mid(10 + k, 3);
      } else {
        admin = padded(admin, 3);
        fkr = padded(fkr, 4);
        target = padded(target, k);
        kind = padded(kind, 3);
        kosgu = padded(kosgu, 3);
      }
      // ".00" has to go before the single dots; the other way round "123.00" would become "12300".
      QString account = without(cell(row, c[2]), QStringLiteral(".00")).remove(QLatin1Char('.'));
      if (id == 33) {
        const QString t = account.trimmed();
        const qsizetype at = t.indexOf(numero);
        account = at < 0 ? t.left(9) : t.mid(at + 1, 9);
      } else {
        account = padded(account.trimmed(), 9);
      }
      // "12.00" becomes "000012" and a blank cell "000000".
      const QString funds = padded(without(cell(row, c[12]).trimmed(), QStringLiteral(".00")).remove(QLatin1Char('.')), 6);
      QString purpose = cell(row, c[13]).trimmed();
      if (!purpose.isEmpty()) purpose = purpose.left(1) + QLatin1Char('.') + purpose.mid(1);
      if (net.isZero()) {
        read.dropped.add(kZeroAmount);
        continue;
      }
      VipisRow v;
      v.ndp = without(cell(row, c[8]), QStringLiteral("ПП №")).trimmed();
      v.ddp = dayMonthYear(cell(row, c[9]));
      v.sumpl = net;
      v.kod = admin + fkr + target + kind + kosgu;
      v.rasd = section;
      v.nrs = account;
      v.k_name = without(cell(row, c[1]), QStringLiteral("\"")).trimmed();
      v.tipsr = funds;
      v.kodc = purpose;
      rows.push_back(v);
    }
  } catch (const BadColumn&) {
    form.columnMapFailure();
    return Outcome::Close;
  }
  if (id == 55) {
    // For layout 55 the КОСГУ must be listed in tsp14 without "T" in it_str. It is looked for at
    // characters 21 to 23, which is where it stands when k is 10.
    std::vector<QString> items;
    for (const ClassifierRow& s : classifierRows(QStringLiteral("tsp14"), {QStringLiteral("st")}, {QStringLiteral("st"), QStringLiteral("it_str")}))
      if (field(s, "it_str").trimmed() != QStringLiteral("T")) items.push_back(field(s, "st").left(3));
    dropRows(rows, read, kUnknownKosgu, [&](const VipisRow& v) {
      const QString kosgu = v.kod.mid(20, 3);
      return kosgu == QStringLiteral("000") || std::find(items.begin(), items.end(), kosgu) == items.end();
    });
    // Gathered after the first dropping, so a removed row cannot push out another. If a code came
    // with funds 000012 and again with 000000, only the row with 000012 stays; a code that came
    // only with 000000 is kept.
    std::vector<QString> funded;
    for (const VipisRow& v : rows)
      if (nonZeroFromStart(v.tipsr)) funded.push_back(v.kod);
    if (!funded.empty())
      dropRows(rows, read, QStringLiteral("тот же код с видом средств"), [&](const VipisRow& v) {
        return !nonZeroFromStart(v.tipsr) && std::find(funded.begin(), funded.end(), v.kod) != funded.end();
      });
  }
  // Cutting by position gives short or empty parts when a cell is short, so the joined code can
  // still fall below 20 characters.
  dropRows(rows, read, kNoCode, [](const VipisRow& v) { return v.kod.trimmed().size() < 20; });
  writeVipis(rows);
  reviewVipis(kExpensesTitle, {col("ndp", "№ п.п.", true), col("k_name", "Наименование", false, 40), col("sumpl", "Сумма")}, rows, read);
  return Outcome::Close;
}

// ---- register by organisations ----

Outcome readByOrganisations(FotImp& form, const RegisterLayout&) {
  const Columns c = lookUp(form, {{1, "Наименование организации", 1, true}, {2, "Код БК", 8, true}, {3, "КОСГУ", 9, true}, {4, "Сумма", 10, true}});
  if (!form.readWorkbook()) return Outcome::StayOpen;
  struct Scratch {
    QString name, code;
    Decimal amount;
  };
  // Rows are held here first, because an organisation's name is found only by comparing rows with
  // the heading above them.
  std::vector<Scratch> scratch;
  Reading read;
  try {
    if (!usable(c)) throw BadColumn{};
    read.sheet = sheetRows(form);
    for (const QStringList& row : read.sheet) {
      if (cell(row, c[1]).trimmed().isEmpty()) {
        read.left(cell(row, c[4]), QStringLiteral("нет наименования"));
        continue;
      }
      if (!read.numbers({cell(row, c[4])})) continue;
      const QString code = without(cell(row, c[2]), QStringLiteral(".00")).trimmed();
      const QString kosgu = without(cell(row, c[3]), QStringLiteral(".00")).trimmed();
      // An empty code marks the row as a heading for the loop below, even when its КОСГУ cell is
      // filled.
      scratch.push_back({cell(row, c[1]).trimmed(), code.isEmpty() ? QString() : code + kosgu, amountOf(cell(row, c[4]), false)});
    }
  } catch (const BadColumn&) {
    form.columnMapFailure();
    return Outcome::Close;
  }
  // A heading row (no code) names the organisation of the next code row of its total.
  QString name;
  Decimal remembered;
  bool heading = false;
  // A code row takes the heading's name only when its amount equals the heading's total. After a
  // heading of 500, a row of 500 is renamed and a row of 200 keeps its own name. The heading stays
  // in force until the next one.
  for (Scratch& s : scratch) {
    if (s.code.isEmpty()) {
      name = s.name;
      remembered = s.amount;
      heading = true;
    } else if (heading && s.amount == remembered) {
      s.name = name;
    }
  }
  const std::vector<ClassifierRow> codes = classifierRows(QStringLiteral("tsp2n"), {QStringLiteral("rasd"), QStringLiteral("dkd"), QStringLiteral("kim")}, {QStringLiteral("rasd"), QStringLiteral("nrs_")});
  std::vector<VipisRow> rows;
  for (const Scratch& s : scratch) {
    if (s.code.isEmpty()) continue;  // an organisation's heading
    if (s.amount.isZero()) {
      read.dropped.add(kZeroAmount);
      continue;
    }
    VipisRow v;
    v.kod = s.code;
    v.k_name = s.name;
    v.sumpl = s.amount;
    // The first entry with the same code, in key order, gives nrs; with no such entry it stays
    // empty.
    for (const ClassifierRow& k : codes)
      if (field(k, "rasd").trimmed() == s.code.trimmed()) {
        v.nrs = field(k, "nrs_");
        break;
      }
    rows.push_back(v);
  }
  writeVipis(rows);
  reviewVipis(kExpensesTitle, {col("kod", "Код БК"), col("sumpl", "Сумма")}, rows, read);
  return Outcome::Close;
}

// ---- expense reports by code parts ----

Outcome readExpenseReport(FotImp& form, const RegisterLayout&) {
  const int id = form.nastr_id;
  const Columns c = lookUp(form, {{1, "ППП", 10, true}, {2, "Раздел", 11, true}, {3, "Подраздел", 12, true}, {4, "КЦСР", 13, true},
                                  {5, "КВР", 14, true}, {6, "ЭКР", 15, true}, {7, "Сумма", 20, true}, {8, "Возвраты", 30, true}});
  if (!form.readWorkbook()) return Outcome::StayOpen;
  const int k = std::max(0, shell::kolscst.get());
  const QString section = shell::rrasd.get().trimmed();
  const bool byParts = id == 30 || id == 43;
  std::vector<VipisRow> rows;
  Reading read;
  try {
    if (!usable(c)) throw BadColumn{};
    read.sheet = sheetRows(form);
    for (const QStringList& row : read.sheet) {
      if (cell(row, c[1]).trimmed().isEmpty()) {
        read.left(cell(row, c[7]));
        continue;
      }
      if (!read.numbers({cell(row, c[7]), cell(row, c[8])})) continue;
      const auto part = [&](int fNum) { return without(cell(row, c[fNum]), QStringLiteral(".00")).trimmed(); };
      const QString admin = padded(part(1), 3), target = padded(part(4), k), kind = padded(part(5), 3), kosgu = padded(part(6), 3);
      // Both forms give four digits: in layouts 30 and 43 two columns "7" and "2" become "07" and
      // "02", elsewhere one column "702" becomes "0702".
      const QString sec = byParts ? padded(part(2), 2) : padded(part(2), 4), sub = byParts ? padded(part(3), 2) : QString();
      VipisRow v;
      v.kod = admin + sec + sub + target + kind + kosgu;
      v.sumpl = amountOf(cell(row, c[7]), false) - amountOf(cell(row, c[8]), false);
      v.rasd = section;
      rows.push_back(v);
    }
  } catch (const BadColumn&) {
    form.columnMapFailure();
    return Outcome::Close;
  }
  std::vector<QString> items;
  // Only three-character entries can equal the three characters cut from the code below. When the
  // list is empty, no row passes that test.
  for (const ClassifierRow& s : classifierRows(QStringLiteral("tsp14"), {QStringLiteral("st")}, {QStringLiteral("st"), QStringLiteral("it_str")}))
    if (field(s, "it_str").trimmed() != QStringLiteral("T") && field(s, "st").trimmed().size() == 3) items.push_back(field(s, "st").left(3));
  // A blank year reads as 0 and so counts as before 2016.
  const bool before2016 = shell::grgod.get().trimmed().toInt() < 2016;
  // Zero amounts go first, so such a row is counted under that reason even if its КОСГУ is unknown
  // as well.
  dropRows(rows, read, kZeroAmount, [](const VipisRow& v) { return v.sumpl.isZero(); });
  dropRows(rows, read, kUnknownKosgu, [&](const VipisRow& v) {
    // The КОСГУ follows 3 + 4 + k + 3 characters: offset 17 fits a k of 7, offset 20 a k of 10.
    const QString kosgu = v.kod.mid(before2016 ? 17 : 20, 3);
    return std::find(items.begin(), items.end(), kosgu) == items.end();
  });
  writeVipis(rows, QStringLiteral("с начала года"));
  reviewVipis(kExpensesTitle, {col("kod", "Код БК"), col("sumpl", "Сумма")}, rows, read);
  return Outcome::Close;
}

}  // namespace orve::import
