/*
 * Turns rows from a spreadsheet or an exchange archive into reference-table rows, leaves them
 * pending for the entry and, at the centre, also stores them in the month's file. Both roads meet
 * in TableRow: one pair of helpers maps it to and from whichever DBF columns a table has, so the
 * schema, the month's file and the pending file share the same code. The archive road checks the
 * month, lays the rows on the schema, stores them, and then leaves the district's own rows
 * pending. The shared state is `impext`, the number of pending rows, which must change together
 * with the pending file.
 */
#include "exchange/receive/reftables.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include "exchange/formotra.h"
#include "exchange/formvars.h"
#include "exchange/receive/refentry.h"
#include "platform/core/codepage.h"
#include "platform/core/paths.h"
#include "platform/ui/interaction.h"
#include "shell/areas.h"
#include "shell/state.h"

namespace orve::exchange::receive {
namespace {

const QString kMember = QStringLiteral("O65101.dbf");
const QString kNoData = QStringLiteral("Нет данных.");
const QString kEntry = QStringLiteral("2/Bcdobutton4");
const QStringList kPreviewFields{QStringLiteral("KST"), QStringLiteral("ORG"), QStringLiteral("KL"), QStringLiteral("KBK"),
                                 QStringLiteral("P1")};

QString dbFolder() { return paths::resolve(shell::puth.get()); }

// The fields of a reference table's row in a table; -1 where the table lacks one.
struct Fields {
  // Column positions are looked up once per table and hold only for the table they were taken
  // from. A -1 makes the reader give an empty value and the writer skip the column, which is how
  // tables of different layouts pass through the same code.
  int krn, u, vo, kodsp, kodso1, ctr, fm, im, u1, u2;
  explicit Fields(const DbfTable& t)
      : krn(t.fieldIndex(QStringLiteral("krn"))), u(t.fieldIndex(QStringLiteral("u"))), vo(t.fieldIndex(QStringLiteral("vo"))),
        kodsp(t.fieldIndex(QStringLiteral("kodsp"))), kodso1(t.fieldIndex(QStringLiteral("kodso1"))),
        ctr(t.fieldIndex(QStringLiteral("ctr"))), fm(t.fieldIndex(QStringLiteral("fm"))), im(t.fieldIndex(QStringLiteral("im"))),
        u1(t.fieldIndex(QStringLiteral("u1"))), u2(t.fieldIndex(QStringLiteral("u2"))) {}
};

TableRow rowOf(const DbfRecord& r, const Fields& f) {
  auto text = [&](int i) { return i >= 0 ? rtrim(r.text(i)) : QString(); };
  TableRow row;
  // `krn` keeps its trailing blanks, unlike the other texts, so code that measures its length has
  // to trim it first.
  row.krn = f.krn >= 0 ? r.text(f.krn) : QString();
  row.u = f.u >= 0 ? int(r.number(f.u).truncated().toInt64()) : 0;
  row.vo = text(f.vo);
  row.kodsp = text(f.kodsp);
  row.kodso1 = text(f.kodso1);
  row.ctr = text(f.ctr);
  row.im = text(f.im);
  row.fm = f.fm >= 0 ? r.number(f.fm) : Decimal();
  row.u1 = text(f.u1);
  row.u2 = text(f.u2);
  return row;
}

// Starts from a blank record, so columns that have no counterpart in TableRow stay blank. Values
// whose column the table lacks are dropped silently.
DbfRecord recordOf(DbfTable& t, const Fields& f, const TableRow& row) {
  DbfRecord r = t.blank();
  auto set = [&](int i, const Value& v) {
    if (i >= 0) r.set(i, v);
  };
  set(f.krn, row.krn);
  set(f.u, row.u);
  set(f.vo, row.vo);
  set(f.kodsp, row.kodsp);
  set(f.kodso1, row.kodso1);
  set(f.ctr, row.ctr);
  set(f.fm, row.fm);
  set(f.im, row.im);
  set(f.u1, row.u1);
  set(f.u2, row.u2);
  return r;
}

void put(DbfTable& t, const Fields& f, const TableRow& row) { t.append(recordOf(t, f, row)); }

// The pending rows keep the codes as the source gives them, so they are wider than the schema's.
std::vector<DbfField> pendingFields() {
  // There is no column for `u1`, `u2` or `kbk`, so these come back empty when the pending rows are
  // read. Whatever the entry needs from `kbk` must be moved into `kodsp` or `kodso1` before
  // writing.
  return {DbfField::C(QStringLiteral("krn"), 8),     DbfField::N(QStringLiteral("u"), 6),
          DbfField::C(QStringLiteral("vo"), 1),      DbfField::C(QStringLiteral("kodsp"), 60),
          DbfField::C(QStringLiteral("kodso1"), 30), DbfField::C(QStringLiteral("ctr"), 20),
          DbfField::N(QStringLiteral("fm"), 16, 2),  DbfField::C(QStringLiteral("im"), 254)};
}

QString lineOf(int kl) { return QStringLiteral("%1").arg(kl, 3, 10, QLatin1Char('0')); }

// A row of the exchange file as the table's row: `krn` the budget's digits, line, kind, amount.
TableRow fromExchange(const ExchangeRow& e) {
  TableRow row;
  // Cut and padded to exactly 8 characters: "1037" becomes "1037" and four blanks, the form `krn`
  // has in the tables.
  row.krn = e.org.left(8).leftJustified(8, QLatin1Char(' '));
  row.kbk = e.kbk;
  row.ctr = lineOf(e.kl);
  // Only the first digit of `kst` gives the kind, so 4 gives "4" and 52 gives "5".
  row.vo = QString::number(e.kst).left(1);
  row.fm = e.p1;
  return row;
}

// Zero amounts go before any district test, so such rows count neither as refused nor towards the
// number of tables.
std::vector<ExchangeRow> withAmount(const std::vector<ExchangeRow>& exchange) {
  std::vector<ExchangeRow> out;
  for (const ExchangeRow& e : exchange)
    if (!e.p1.isZero()) out.push_back(e);
  return out;
}

}  // namespace

std::vector<TableRow> sheetRows(const QString& realPath) {
  std::vector<TableRow> out;
  auto t = DbfTable::open(realPath, OpenMode::Shared);
  const int n2 = t->fieldIndex(QStringLiteral("n2")), n3 = t->fieldIndex(QStringLiteral("n3")), n4 = t->fieldIndex(QStringLiteral("n4")),
            n7 = t->fieldIndex(QStringLiteral("n7"));
  auto text = [](const DbfRecord& r, int i) { return i >= 0 ? rtrim(r.text(i)) : QString(); };
  t->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    TableRow row;
    row.kodsp = text(r, n2);
    row.kodso1 = text(r, n3);
    row.ctr = text(r, n4);
    row.fm = cellAmount(text(r, n7), 0);
    // The amount is tested after rounding, so a cell that rounds to 0 is left out as well.
    if (!row.fm.isZero()) out.push_back(row);
    return true;
  });
  return out;
}

std::vector<TableRow> readSchema(const QString& realPath) {
  std::vector<TableRow> out;
  // A table that does not exist reads as no rows; centreTables then finds no match and its rows
  // keep `u` 0.
  if (!QFile::exists(realPath)) return out;
  auto t = DbfTable::open(realPath, OpenMode::Shared);
  const Fields f(*t);
  t->scan([&](const DbfRecord& r) {
    if (!r.deleted()) out.push_back(rowOf(r, f));
    return true;
  });
  return out;
}

std::vector<TableRow> readTables(const QString& realPath, const QString& krn) {
  std::vector<TableRow> out;
  if (!QFile::exists(realPath)) return out;
  auto t = DbfTable::open(realPath, OpenMode::Shared);
  const Fields f(*t);
  // Without a `krn` column no row can be tied to a budget, so the result is empty.
  if (f.krn < 0) return out;
  t->scan([&](const DbfRecord& r) {
    if (!r.deleted() && compareText(r.text(f.krn), krn) == 0) out.push_back(rowOf(r, f));
    return true;
  });
  return out;
}

QString respacedTable(const QString& kbk, const QString& vo) {
  QString digits = kbk;
  digits.remove(QLatin1Char(' '));
  // The last width is the length of the whole code, always enough for what remains: of 20
  // characters the first seven groups take 17 and the last one 3.
  if (vo == QLatin1String("4") || vo == QLatin1String("5")) return grouped(digits, {3, 2, 2, 2, 2, 2, 4, int(digits.size())});
  return digits;
}

CentreTables centreTables(const std::vector<ExchangeRow>& exchange, const QString& district, const std::vector<TableRow>& schema) {
  // The pointers lead into `schema`, which must stay unchanged while the map is used; the result
  // holds copies only.
  QHash<QString, const TableRow*> byKey;
  for (const TableRow& s : schema) {
    const QString key = s.ctr + s.kodsp.trimmed() + s.kodso1.trimmed();
    // When several schema rows share a key, the first one wins.
    if (!byKey.contains(key)) byKey.insert(key, &s);
  }
  CentreTables out;
  QSet<QString> budgets;
  for (const ExchangeRow& e : withAmount(exchange)) {
    if (!e.org.startsWith(district)) {
      ++out.refused;
      continue;
    }
    budgets.insert(e.org);
    TableRow row = fromExchange(e);
    // Must come before the lookup, because trimming there removes only outer blanks and inner ones
    // count in the key. The kind used here is still the one from `kst`, not the schema's.
    if (district == QLatin1String("1037")) row.kbk = respacedTable(row.kbk, row.vo);
    // Four characters mean the district's own table, eight a municipality's. With 100 for "1037"
    // and 40 for "10370001" the sums are 100 and 40, and `tables` is 2.
    if (rtrim(row.krn).size() == 4) out.district = out.district + row.fm;
    else out.municipalities = out.municipalities + row.fm;
    // A row without a match is still taken, with `u` 0 and the kind from the exchange file.
    if (const TableRow* s = byKey.value(row.ctr + row.kbk.trimmed())) {
      row.vo = s->vo;
      row.u = s->u;
      row.kodsp = s->kodsp;
      row.kodso1 = s->kodso1;
      row.im = s->im;
    }
    out.rows.push_back(row);
  }
  out.tables = int(budgets.size());
  return out;
}

std::vector<TableRow> budgetTables(const std::vector<ExchangeRow>& exchange) {
  std::vector<TableRow> out;
  for (const ExchangeRow& e : withAmount(exchange)) {
    TableRow row = fromExchange(e);
    // `kbk` is not stored, so the joined code travels in `kodsp`.
    row.kodsp = row.kbk;
    out.push_back(row);
  }
  return out;
}

void writeTablePending(const std::vector<TableRow>& rows) {
  const QString path = pendingFile();
  replaceWhole(path, path + QStringLiteral(".new"), pendingFields(), [&](DbfTable& t) {
    const Fields f(t);
    for (const TableRow& row : rows) put(t, f, row);
  });
  // Set after the file is written, so that the count describes rows already there.
  impext = int(rows.size());
}

std::vector<TableRow> readTablePending() { return readSchema(pendingFile()); }

void appendTables(DbfTable& t, const std::vector<TableRow>& rows) {
  const Fields f(t);
  // One batch: the append region taken once and the rows written in runs.
  std::vector<DbfRecord> batch;
  batch.reserve(rows.size());
  for (const TableRow& row : rows) batch.push_back(recordOf(t, f, row));
  t.append(batch);
}

bool storeCentreTables(const QString& month, const QString& district, const std::vector<TableRow>& rows,
                       const std::function<bool()>& retry) {
  // The prefix test takes in the district's own rows and its municipalities', so `rows` must hold
  // the full new set for both: stored rows that are not in it are gone afterwards.
  return replaceExclusive(
      month, [&](const QString& krn) { return krn.startsWith(district); }, [&](DbfTable& t) { appendTables(t, rows); },
      retry);
}

void excelTableImport() {
  std::vector<TableRow> rows;
  // A false result ends the import here, with the pending rows and `impext` untouched by this
  // function.
  if (!readSheet(QStringLiteral("sprav"), QStringLiteral("qsprav"), [&](const QString& path) { rows = sheetRows(path); })) return;
  endRoad(rows.empty(), [&] { writeTablePending(rows); }, kEntry);
}

void archiveTableImport(const PageOptions& options) {
  const std::optional<Source> source = archiveSource();
  if (!source) return;
  // Cleared before the checks that may stop the import, so that a stopped one does not leave the
  // count of an earlier import.
  impext = 0;
  const QString exchangeFile = memberOf(*source, kMember, options.noExtract, QStringLiteral("Справочной таблицы  за месяц нет."),
                                        QStringLiteral("Справочной таблицы за месяц нет."));
  if (exchangeFile.isEmpty()) return;
  const std::vector<ExchangeRow> exchange = readExchange(exchangeFile);
  if (const QString other = otherMonth(exchange, kMember, shell::grgod.get().trimmed().toInt(), m2.get()); !other.isEmpty()) {
    ui::interaction().message(other, QStringLiteral("Прервать"));
    return;
  }
  std::vector<TableRow> pending;
  if (source->centre) {
    const CentreTables built = centreTables(exchange, source->code, readSchema(tableOf(QStringLiteral("tsps"))));
    // As the report: only rows of the district replace its tables.
    if (built.rows.empty()) {
      nothingForDistrict(kMember, source->code, built.refused, QStringLiteral("Сохранённая справочная таблица района не изменена."));
      return;
    }
    if (options.preview && !previewCentre(exchangeFile, exchange, [](const ExchangeRow& e) { return e.p1; }, kPreviewFields)) return;
    ensureReferenceFile(dbFolder(), m2.get());
    const QString month = monthFile(dbFolder(), QStringLiteral("raifos"), m2.get());
    // The session's own open work area on the month's file would stand in the way of the exclusive
    // use needed below.
    shell::WorkAreas::session().close(QStringLiteral("raifos") + m2.get());
    const QString& code = source->code;
    const bool stored = storeCentreTables(month, code, built.rows, [] {
      return askRetry(QStringLiteral("Файл справочной таблицы занят. Повторить попытку -Enter. Отменить -Esc"));
    });
    if (!stored) {
      ui::interaction().wait(kNoData);
      return;
    }
    importedMessage(built.tables, QStringLiteral(" таблиц. Контрольная сумма сводной ="), built.district, built.municipalities,
                    built.refused);
    // The month's file receives every built row, but only the district's own table goes on to the
    // entry; with municipalities' rows alone `pending` stays empty.
    for (const TableRow& r : built.rows)
      if (rtrim(r.krn).size() == 4) pending.push_back(r);
  } else {
    pending = budgetTables(exchange);
    // Written ahead of the preview, unlike at the centre, so a return from the preview leaves
    // these rows and their count in place. The callback below therefore writes only for the
    // centre.
    if (!pending.empty()) writeTablePending(pending);
    if (options.preview && !previewPlain(exchangeFile, kPreviewFields)) return;
  }
  endRoad(pending.empty(), [&] {
    if (source->centre) writeTablePending(pending);
  }, kEntry);
}

void registerTablePresses() {
  registerReferenceEntry();
  auto& presses = formotraHooks().presses;
  presses[QStringLiteral("2/Command3")] = {[] {
                                             // The observer's click does nothing. The test runs at
                                             // each click, not at registration, and so does the
                                             // reading of the page options for the archive.
                                             if (!observer()) excelTableImport();
                                           },
                                           nullptr};
  presses[QStringLiteral("2/Command4")] = {[] {
                                             if (!observer()) archiveTableImport(pageOptions(1));
                                           },
                                           nullptr};
}

}  // namespace orve::exchange::receive
