/*
 * Writes the two files of a transfer in one common record layout: ptelf1 makes the report from
 * f50, ptels1 the reference table from f51, each for month mpr. Both set prer to 1, empty the
 * target, gather rows in memory, test that the amounts fit, sort, show the rows through a work
 * table, then write the target and clear prer. For a branch the lower budgets' rows from raifo or
 * raifos are added and their totals must agree with the own ones. The checks share the work table
 * q05.dbf for the rows they find.
 */
#include "exchange/telfiles.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <functional>
#include <map>

#include "exchange/checktable.h"
#include "exchange/formotra.h"
#include "exchange/ownreport.h"
#include "platform/core/paths.h"
#include "platform/engine/cursor.h"
#include "platform/expr/format.h"
#include "platform/ui/browse.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/layouts.h"
#include "shell/state.h"

namespace orve::exchange {
namespace {

const QString kReportTitle = QStringLiteral("Формирование отчёта");
const QString kTableTitle = QStringLiteral("Формирование таблицы");
// The order is that of P1 to P9: ptelf1 stores column i of this list in p[i], so gm lands in P3
// and fk in P7.
const char* const kAmounts[] = {"gk", "gc", "gm", "tk", "tc", "tm", "fk", "fc", "fm"};

QString dbFolder() { return paths::resolve(shell::puth.get()); }
QString stationFile(const QString& name) { return paths::resolveIn(paths::resolve(shell::dfoxus.get()), name); }
QString ispol(const QString& name) { return paths::resolveIn(dbFolder(), QStringLiteral("ispol/") + name); }
QString twoDigits(int m) { return QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')); }
// Both conditions are needed. ptels1 also has a comparison that depends on vvvbud alone and so
// runs outside a branch too.
bool branch() { return shell::vvvbud.get() == 1 && shell::vvvobf.get() == 2; }
QString picture(const Decimal& d) { return expr::transform(Value(d), QStringLiteral("999 999 999 999.99")); }
QString str16(const Decimal& d) { return expr::strOf(d, 16, 2); }

void stop(const QString& text, const QString& title) { ui::interaction().message(text, title, ui::Icon::Critical); }

// A field of a source table by name, -1 when it lacks it.
struct Fields {
  const DbfTable& t;
  int operator()(const char* name) const { return t.fieldIndex(QLatin1String(name)); }
};
// A missing column reads as empty text here and as zero in numberOf, so a table without it is
// still read instead of being refused.
QString textOf(const DbfRecord& r, int f) { return f < 0 ? QString() : r.text(f); }
Decimal numberOf(const DbfRecord& r, int f) {
  if (f < 0) return {};
  const Value v = r.get(f);
  // Amounts kept in a character column are parsed from their text, so callers need not know the
  // column's type.
  return v.isNumber() ? v.number() : expr::valOf(v.text());
}
QString noBlanks(QString s) { return s.remove(QLatin1Char(' ')); }

// The whole table at `path` read with `take`, rows marked deleted left out.
void readTable(const QString& path, const std::function<void(const Fields&, const DbfRecord&)>& take) {
  auto t = DbfTable::open(path, OpenMode::Shared);
  const Fields f{*t};
  t->scan([&](const DbfRecord& r) {
    // Returning true even for a deleted row keeps the scan going to the end of the table.
    if (!r.deleted()) take(f, r);
    return true;
  });
}

void putRow(DbfTable& t, const TransferRow& x, const QString& kform, qint64 rdt) {
  // Fields are set by position, so the order here must follow transferFields: 0 to 6 are KVB to
  // KST, and 7 to 15 are P1 to P9. A field inserted there without a change here would shift the
  // values after it.
  DbfRecord r = t.blank();
  r.set(0, Decimal::fromInt(5));
  r.set(1, Decimal::fromInt(x.org));
  r.set(2, Decimal::fromInt(rdt));
  r.set(3, kform);
  r.set(4, x.kbk);
  r.set(5, Decimal::fromInt(x.kl));
  r.set(6, Decimal::fromInt(x.kst));
  for (int i = 0; i < 9; ++i) r.set(7 + i, x.p[size_t(i)]);
  t.append(r);
}

// A cut amount would be sent as a wrong figure: a row whose amount the record cannot hold is
// named, with its source file (the own table for ORG `own`, else the lower budgets'), before any
// row is written.
void ensureFits(const std::vector<TransferRow>& rows, qint64 own, const QString& ownSource, const QString& lowerSource) {
  // The limit is the 16 characters of a P field, counting point and sign: 1234567890123.45 takes
  // 16 and fits, the same amount with a minus takes 17 and is refused. An amount with more than
  // two decimals, such as 0.125, differs from its two-decimal form and is refused as well.
  for (const TransferRow& x : rows)
    for (int i = 0; i < 9; ++i)
      if (x.p[size_t(i)].toString(2).size() > 16 || x.p[size_t(i)].withScale(2) != x.p[size_t(i)])
        throw Error(QStringLiteral("Сумма P%1 не помещается в поле отчёта: ORG %2, KBK %3, сумма %4")
                        .arg(i + 1)
                        .arg(x.org)
                        .arg(x.kbk.trimmed(), x.p[size_t(i)].toString()),
                    x.org == own ? ownSource : lowerSource);
}

// A read-only list in the main window over the work table `path`, its record tool bar showing
// the end-of-view, filter, sum and print buttons. Nothing is shown without a main window.
void showList(const QString& name, const QString& path, const QString& title, const std::vector<ui::BrowseColumn>& columns,
              const QString& layout = QString()) {
  ui::MainWindow* m = ui::programWindow();
  // Callers go on as if the list had been seen: without a main window the checks still give their
  // message and the files are still written.
  if (!m) return;
  shell::KeepArea keep;
  engine::Cursor& c = shell::WorkAreas::session().open(name, path, OpenMode::Shared);
  ui::BrowseSpec spec;
  spec.name = name;
  spec.title = title;
  spec.readOnly = true;
  spec.allowAppend = false;
  spec.columns = columns;
  {
    // The browse works on the cursor's table, so it lives in an inner block and is gone before the
    // work area is closed below.
    ui::BrowseWindow browse(c.table(), spec);
    auto* bar = new shell::bcbrwtoolbar(m);
    for (const char* n : {"bcappebutton1", "bcdelebutton1", "bcctrlybutton1", "bcsavebutton1", "bcctrlwbutton1"})
      bar->hide(QString::fromLatin1(n));
    for (const char* n : {"bcexibutton1", "bcfilterbutton1", "bcaltsbutton1"}) bar->show(QString::fromLatin1(n));
    bar->dock();
    // The list borrows these shared values while it is open. They are put back afterwards so that
    // a browse underneath finds its own again; mgrbrw is cleared, not restored.
    const QString keptBasa = shell::basa.get(), keptZag = shell::zag.get();
    shell::basa = QFileInfo(path).fileName();
    shell::zag = title;
    shell::mgrbrw = name;
    shell::armBrowse(browse, bar, &c);
    // With an empty layout name the column layout is neither restored nor saved.
    if (!layout.isEmpty()) shell::restoreLayout(layout, browse);
    ui::runBrowse(*m, browse);
    if (!layout.isEmpty()) shell::saveLayout(layout, browse);
    shell::mgrbrw = QString();
    shell::basa = keptBasa;
    shell::zag = keptZag;
  }
  shell::WorkAreas::session().close(name);
}

ui::BrowseColumn column(const char* field, const QString& header = QString(), const QString& pic = QString()) {
  ui::BrowseColumn c;
  c.field = QString::fromLatin1(field);
  c.header = header.isEmpty() ? c.field.toUpper() : header;
  c.picture = pic;
  c.readOnly = true;
  return c;
}

std::vector<ui::BrowseColumn> recordColumns() {
  std::vector<ui::BrowseColumn> out;
  // Built from transferFields, so a change of the record layout reaches the lists as well.
  for (const DbfField& f : transferFields()) {
    ui::BrowseColumn c;
    c.field = f.name;
    c.header = f.name;
    c.readOnly = true;
    out.push_back(c);
  }
  return out;
}

// The gathered rows as the work table `path` (the record's layout), written whole.
void writeWork(const QString& path, const std::vector<TransferRow>& rows, const QString& kform, qint64 rdt) {
  // showList opens the table under its base name, ot for ot.dbf. An area still open under that
  // alias would hold the file while it is being replaced.
  shell::WorkAreas::session().close(QFileInfo(path).completeBaseName());
  replaceWhole(path, path + QStringLiteral(".new"), transferFields(), [&](DbfTable& t) {
    for (const TransferRow& r : rows) putRow(t, r, kform, rdt);
  });
}

// The file emptied or written whole; false after the failure message.
bool storeFile(const QString& target, const std::vector<TransferRow>& rows, const QString& kform, qint64 rdt,
               const QString& failure, const QString& title) {
  try {
    // An empty rows list gives a table with the fields and no records; this is how the writers
    // empty the target before they gather anything.
    storeReport(target, transferFields(), [&](DbfTable& t) {
      for (const TransferRow& r : rows) putRow(t, r, kform, rdt);
    });
    return true;
  } catch (const Error&) {
    // Held by another process, or a write that failed: the old file stays as it was.
  }
  stop(failure, title);
  return false;
}

// The consolidated check's list and message; false when the totals differ.
bool consolidatedCheck(const std::vector<TransferRow>& rows, qint64 own, int p, const QString& text1, const QString& text2,
                       const QString& lowerHeader, const QString& title, bool pictured) {
  Decimal ownTotal, lowerTotal;
  // Rows of the own code go to one total, those of every other code to the second. Own 100 against
  // lower rows of 60 and 40 passes, even if single codes differ and cancel each other out.
  for (const TransferRow& r : rows) (r.org == own ? ownTotal : lowerTotal) += r.p[size_t(p)];
  if (ownTotal.withScale(2) == lowerTotal.withScale(2)) return true;
  // This list can be empty although the totals differ, because an own row without a lower
  // counterpart is not part of it. The message and the false result do not depend on it.
  const std::vector<Differing> diffs = consolidatedDiffs(rows, own, p);
  const QString list = stationFile(QStringLiteral("q05.dbf"));
  // Both checks of this kind, transferCheck and ptels1 reuse q05 with different fields, so the
  // area is closed before the table is built anew.
  shell::WorkAreas::session().close(QStringLiteral("q05"));
  replaceWhole(list, list + QStringLiteral(".new"),
               {DbfField::N(QStringLiteral("ORG"), 8), DbfField::N(QStringLiteral("KL"), 3), DbfField::C(QStringLiteral("KBK"), 30),
                DbfField::N(QStringLiteral("P"), 16, 2), DbfField::N(QStringLiteral("LOWER"), 18, 2)},
               [&](DbfTable& t) {
                 for (const Differing& d : diffs) {
                   DbfRecord r = t.blank();
                   r.set(0, Decimal::fromInt(d.row.org));
                   r.set(1, Decimal::fromInt(d.row.kl));
                   r.set(2, d.row.kbk);
                   r.set(3, d.row.p[size_t(p)]);
                   r.set(4, d.lower);
                   t.append(r);
                 }
               });
  // Changes only how the amounts look, grouped in the report and plain in the reference table; the
  // comparison above is not touched.
  auto fmt = pictured ? picture : str16;
  stop(text1 + fmt(ownTotal) + text2 + fmt(lowerTotal), title);
  const QString pic = pictured ? QStringLiteral("999 999 999 999.99") : QString();
  showList(QStringLiteral("q05"), list, title,
           {column("org"), column("kl"), column("kbk"), column("p", QStringLiteral("Консолидир."), pic), column("lower", lowerHeader, pic)});
  return false;
}

// Sent funds against the lower budgets' cash execution (the report file's rows after the
// consolidated check): the transferred sums up to the working month, in thousands before
// October, each rounded once, matched by kind, budget and code (the lowest account's sum where
// several accounts give one). Lists the rows more than 1 apart; never stops the writer, except
// that a cancel of the reading stops it (false).
bool transferCheck(const std::vector<TransferRow>& rows) {
  const CheckSources s = checkSources();
  // Without this table there is nothing to compare, and the writer goes on.
  if (!QFile::exists(s.ctab)) return true;
  const std::optional<std::vector<Transferred>> sums = transferredSums(s, QStringLiteral("Проверка переданных средств"));
  if (!sums) return false;
  // For months 1 to 9 a sum of 1234567.00 becomes 1234.57, the unit the report rows are compared
  // in; from month 10 it stays as it is.
  const Decimal divisor = Decimal::fromInt(s.month <= 9 ? 1000 : 1);
  QHash<QString, Decimal> check;  // kind|budget|code
  for (const Transferred& t : *sums) {
    if (t.krn.trimmed().isEmpty()) continue;
    // The budget goes through codeValue because the rows hold it as a number: 007 and 7 give the
    // same key.
    const QString key = t.vo.trimmed() + QLatin1Char('|') + QString::number(codeValue(t.krn)) + QLatin1Char('|') + t.kod.trimmed();
    if (!check.contains(key)) check.insert(key, t.sumst.divide(divisor, 2));  // the lowest account first
  }
  std::vector<std::pair<TransferRow, Decimal>> bad;
  for (const TransferRow& r : rows) {
    const QString key = QString::number(r.kl) + QLatin1Char('|') + QString::number(r.org) + QLatin1Char('|') + r.kbk.trimmed();
    auto it = check.constFind(key);
    // A row without a transferred sum is passed over. The limit is strict: against 1234.57 a P7 of
    // 1235.57 is accepted and 1235.58 is listed.
    if (it != check.constEnd() && (r.p[6] - *it).abs() > Decimal::fromInt(1)) bad.emplace_back(r, *it);
  }
  if (bad.empty()) return true;
  const QString title = QStringLiteral("Не совпадают переданные и полученые средства.");
  const QString list = stationFile(QStringLiteral("q05.dbf"));
  shell::WorkAreas::session().close(QStringLiteral("q05"));
  replaceWhole(list, list + QStringLiteral(".new"),
               {DbfField::N(QStringLiteral("ORG"), 8), DbfField::C(QStringLiteral("KBK"), 30), DbfField::N(QStringLiteral("P7"), 16, 2),
                DbfField::N(QStringLiteral("SUMST"), 18, 2)},
               [&](DbfTable& t) {
                 for (const auto& [row, sum] : bad) {
                   DbfRecord r = t.blank();
                   r.set(0, Decimal::fromInt(row.org));
                   r.set(1, row.kbk);
                   r.set(2, row.p[6]);
                   r.set(3, sum);
                   t.append(r);
                 }
               });
  stop(title, kReportTitle);
  const QString pic = QStringLiteral("999 999 999 999.99");
  showList(QStringLiteral("q05"), list, title,
           {column("org"), column("kbk"), column("p7", QStringLiteral("P7"), pic), column("sumst", QStringLiteral("Передано"), pic)});
  // True in spite of the differences: the list and the message only inform, and ptelf1 goes on to
  // write the report.
  return true;
}

qint64 rdtOf(const TransferValues& v) {
  // A date typed in the form wins over the computed one. Text that is not a number turns into 0.
  const QString text = v.rdatz.trimmed().isEmpty() ? regulationDate(shell::grgod.get(), v.mpr) : v.rdatz.trimmed();
  return text.toLongLong();
}

}  // namespace

// The parts are the year, 01 and the month after mpr, in that order: year 2024 and month 3 give
// 20240104.
QString regulationDate(const QString& year, int mpr) { return year.trimmed().left(4) + QStringLiteral("01") + twoDigits(mpr + 1); }

// The one definition of the record, used for target files, work tables and list columns. putRow
// fills it by position, and ensureFits relies on the width 16 and the two decimals of the P
// fields.
std::vector<DbfField> transferFields() {
  std::vector<DbfField> f = {DbfField::N(QStringLiteral("KVB"), 1),   DbfField::N(QStringLiteral("ORG"), 8),
                             DbfField::N(QStringLiteral("RDT"), 8),   DbfField::C(QStringLiteral("KFORM"), 3),
                             DbfField::C(QStringLiteral("KBK"), 30),  DbfField::N(QStringLiteral("KL"), 3),
                             DbfField::N(QStringLiteral("KST"), 3)};
  for (int i = 1; i <= 9; ++i) f.push_back(DbfField::N(QStringLiteral("P%1").arg(i), 16, 2));
  return f;
}

qint64 codeValue(const QString& code) {
  const QString t = code.trimmed();
  qint64 v = 0;
  for (QChar c : t) {
    // Reading stops at the first character that is not a digit, so 12a4 gives 12 and a blank code
    // 0. It also stops once the value has 12 digits, which keeps it far from overflowing; further
    // digits are dropped.
    if (!c.isDigit() || v > 99999999999LL) break;
    v = v * 10 + c.digitValue();
  }
  return v;
}

// Orders by ORG, then KST or KL, then KBK. The report sorts by KL and the reference table by KST,
// since each keeps vo in that field. The sort is stable, so rows equal in these keys stay in
// reading order.
void sortRows(std::vector<TransferRow>& rows, bool byKst) {
  std::stable_sort(rows.begin(), rows.end(), [byKst](const TransferRow& a, const TransferRow& b) {
    if (a.org != b.org) return a.org < b.org;
    const int ka = byKst ? a.kst : a.kl, kb = byKst ? b.kst : b.kl;
    if (ka != kb) return ka < kb;
    return compareText(a.kbk, b.kbk) < 0;
  });
}

// Adds up the lower rows per KL and KBK, then compares each own row with its sum: own 100 against
// 60 and 30 is returned with 90. An own row whose key no lower row has is not returned, nor is a
// lower key missing among the own rows.
std::vector<Differing> consolidatedDiffs(const std::vector<TransferRow>& rows, qint64 own, int p) {
  QHash<QString, Decimal> lower;
  auto key = [](const TransferRow& r) { return QString::number(r.kl) + QLatin1Char('|') + rtrim(r.kbk); };
  for (const TransferRow& r : rows)
    if (r.org != own) lower[key(r)] += r.p[size_t(p)];
  std::vector<Differing> out;
  for (const TransferRow& r : rows) {
    if (r.org != own) continue;
    auto it = lower.constFind(key(r));
    if (it != lower.constEnd() && *it != r.p[size_t(p)]) out.push_back({r, *it});
  }
  return out;
}

bool ptelf1(const TransferValues& v) {
  // Set first so that each early return below leaves it at 1, which is what buildTransferArchive
  // looks at. Only the last step clears it.
  prer = 1;
  const QString mm = twoDigits(v.mpr);
  const bool br = branch();
  const QString raifo = ispol(QStringLiteral("raifo") + mm + QStringLiteral(".dbf"));
  const QString f50 = ispol(QStringLiteral("f50") + mm + QStringLiteral(".dbf"));
  if (br && !QFile::exists(raifo)) {
    ui::interaction().wait(QStringLiteral("Нет отчетов МО"), 0, false);
    return false;
  }
  if (!QFile::exists(f50)) {
    stop(QStringLiteral("Выполните расчет отчета"), kReportTitle);
    return false;
  }
  const QString target = stationFile(v.imf);
  const QString kform = QStringLiteral("650");
  const qint64 rdt = rdtOf(v);
  const QString failure = QStringLiteral("Сбой при записи отчета.");
  // Emptied before the rows are gathered: if a later check stops the run, the target holds no
  // figures from an earlier one. It also shows at once whether the file can be written.
  if (!storeFile(target, {}, kform, rdt, failure, kReportTitle)) return false;

  const qint64 own = codeValue(shell::vvvkrn.get());
  std::vector<TransferRow> rows;
  readTable(f50, [&](const Fields& f, const DbfRecord& r) {
    const QString kod = textOf(r, f("kod")).trimmed(), vo = textOf(r, f("vo")).trimmed();
    // Rows without a code and rows of vo 9 stay out, here and in the lower budgets' table, so that
    // both totals cover the same kinds.
    if (kod.isEmpty() || vo == QLatin1String("9")) return;
    TransferRow x;
    x.org = own;
    x.kbk = kod;
    x.kl = int(codeValue(vo));
    bool any = false;
    for (int i = 0; i < 9; ++i) {
      x.p[size_t(i)] = numberOf(r, f(kAmounts[i]));
      any = any || !x.p[size_t(i)].isZero();
    }
    if (!any) return;
    if (br)
      for (int i = 0; i < 9; i += 3) {
        // In each group of three the third amount replaces the first and the second becomes zero:
        // 70, 30, 100 turns into 100, 0, 100. The lower budgets' rows below are given the same
        // shape, which makes the two sides comparable.
        x.p[size_t(i)] = x.p[size_t(i + 2)];
        x.p[size_t(i + 1)] = Decimal();
      }
    rows.push_back(x);
  });
  if (br)
    readTable(raifo, [&](const Fields& f, const DbfRecord& r) {
      const QString krn = textOf(r, f("krn")).trimmed(), kod = textOf(r, f("kod")).trimmed(), vo = textOf(r, f("vo")).trimmed();
      if (krn.isEmpty() || kod.isEmpty() || vo == QLatin1String("9")) return;
      const Decimal gm = numberOf(r, f("gm")), tm = numberOf(r, f("tm")), fm = numberOf(r, f("fm"));
      if (gm.isZero() && tm.isZero() && fm.isZero()) return;
      TransferRow x;
      x.org = codeValue(krn);
      x.kbk = kod;
      x.kl = int(codeValue(vo));
      // Only the third column of each group is read from raifo, and it fills both the first and
      // the third place as in the own rows.
      x.p[0] = x.p[2] = gm;
      x.p[3] = x.p[5] = tm;
      x.p[6] = x.p[8] = fm;
      rows.push_back(x);
    });
  // Done before sorting and checking, while the target is still empty, so an amount that does not
  // fit leaves no partly written report.
  ensureFits(rows, own, f50, raifo);
  sortRows(rows, false);
  Decimal control;
  // Sums P7 over all rows, own and lower alike, so for a branch whose totals agree the title shows
  // twice the own total.
  for (const TransferRow& r : rows) control += r.p[6];

  if (br) {
    // Index 6 is P7, which for a branch holds fm on both sides after the rewriting above.
    if (!consolidatedCheck(rows, own, 6,
                           QStringLiteral("Выполните расчёт консолидированного отчёта или проверку отчётов МО.               "
                                          "Контрольная сумма консолидированного отчёта "),
                           QStringLiteral("         Контрольная сумма отчётов МО "), QStringLiteral("В отчетах МО"), kReportTitle, true))
      return false;
    if (!transferCheck(rows)) return false;
  }

  const QString work = stationFile(QStringLiteral("ot.dbf"));
  // The list is shown from a separate work table, so the target is not open while it is being
  // looked at and can be written afterwards.
  writeWork(work, rows, kform, rdt);
  showList(QStringLiteral("ot"), work, QStringLiteral("Контрольная сумма ") + str16(control), recordColumns());
  if (!storeFile(target, rows, kform, rdt, failure, kReportTitle)) return false;
  prer = 0;
  return true;
}

bool ptels1(const TransferValues& v) {
  prer = 1;
  const QString mm = twoDigits(v.mpr);
  const bool br = branch();
  const QString raifo = ispol(QStringLiteral("raifo") + mm + QStringLiteral(".dbf"));
  const QString raifos = ispol(QStringLiteral("raifos") + mm + QStringLiteral(".dbf"));
  const QString f51 = ispol(QStringLiteral("f51") + mm + QStringLiteral(".dbf"));
  if (br && !QFile::exists(raifos)) {
    ui::interaction().wait(QStringLiteral("Нет справок МО"), 0, false);
    return false;
  }
  // This comparison of reports with reference tables covers every subject's budget, not just a
  // branch, and so needs both lower tables whatever vvvobf says.
  if (shell::vvvbud.get() == 1) {
    for (const auto& [path, text] : {std::pair{raifo, "Нет отчетов МО"}, {raifos, "Нет справок МО"}})
      if (!QFile::exists(path)) {
        ui::interaction().wait(QString::fromUtf8(text), 0, false);
        return false;
      }
    // The expense rows of the schema the comparison looks at: kind|section|item.
    QSet<QString> schema;
    const QString tsps = paths::resolveIn(dbFolder(), QStringLiteral("tsps.dbf"));
    if (QFile::exists(tsps))
      readTable(tsps, [&](const Fields& f, const DbfRecord& r) {
        // The same bound on ctr and the same test of kodsp are applied to the raifos rows below,
        // so both sides are limited to the same part of the schema.
        if (expr::valOf(textOf(r, f("ctr"))) > Decimal::fromInt(16) || numberOf(r, f("kodsp")).isZero()) return;
        schema.insert(noBlanks(textOf(r, f("vo"))) + QLatin1Char('|') + noBlanks(textOf(r, f("kodsp"))) + QLatin1Char('|') +
                      noBlanks(textOf(r, f("kodso1"))));
      });
    QSet<QString> reported, tabled;
    QHash<QString, QList<Decimal>> reports;  // budget|kind|section|item
    readTable(raifo, [&](const Fields& f, const DbfRecord& r) {
      const QString krn = textOf(r, f("krn")).trimmed();
      // Counted before the filter on vo, so a budget whose report has no expense rows still counts
      // as reported.
      if (!krn.isEmpty()) reported.insert(krn);
      const QString vo = noBlanks(textOf(r, f("vo")));
      if (vo != QLatin1String("2")) return;
      const QString kod = textOf(r, f("kod"));
      // Cuts the key out of the full code: characters 5 to 8 are the section and 22 to 24 the
      // item. With 0102 and 211 in these places the key is 2|0102|211.
      const QString key = vo + QLatin1Char('|') + noBlanks(kod.mid(4, 4)) + QLatin1Char('|') + noBlanks(kod.mid(21, 3));
      if (schema.contains(key)) reports[krn + QLatin1Char('|') + key].push_back(numberOf(r, f("fm")));
    });
    QStringList differing;
    readTable(raifos, [&](const Fields& f, const DbfRecord& r) {
      const QString krn = textOf(r, f("krn")).trimmed();
      if (!krn.isEmpty()) tabled.insert(krn);
      // A budget already found to differ is skipped, so it is listed once however many of its rows
      // disagree.
      if (codeValue(textOf(r, f("vo"))) != 2 || expr::valOf(textOf(r, f("ctr"))) > Decimal::fromInt(16) ||
          numberOf(r, f("kodsp")).isZero() || differing.contains(krn))
        return;
      const QString key = krn + QStringLiteral("|2|") + noBlanks(textOf(r, f("kodsp"))) + QLatin1Char('|') + noBlanks(textOf(r, f("kodso1")));
      const Decimal fm = numberOf(r, f("fm"));
      // One key can have several report rows, and each is compared by itself, not their sum; the
      // first that differs marks the budget. A key absent from the reports gives an empty list and
      // no difference.
      for (const Decimal& other : reports.value(key))
        if (other != fm && !(other.isZero() && fm.isZero())) {
          differing << krn;
          break;
        }
    });
    // Either reason is enough to stop: a differing amount, or unequal numbers of budgets in the
    // two tables. With only the second, the list is shown empty and the message gives both
    // numbers.
    if (!differing.isEmpty() || reported.size() != tabled.size()) {
      std::sort(differing.begin(), differing.end(), [](const QString& a, const QString& b) { return compareText(a, b) < 0; });
      const QString list = stationFile(QStringLiteral("q05.dbf"));
      shell::WorkAreas::session().close(QStringLiteral("q05"));
      replaceWhole(list, list + QStringLiteral(".new"), {DbfField::C(QStringLiteral("KRN"), 8)}, [&](DbfTable& t) {
        for (const QString& k : differing) {
          DbfRecord r = t.blank();
          r.set(0, k);
          t.append(r);
        }
      });
      showList(QStringLiteral("q05"), list, QString::number(differing.size()), {column("krn", QStringLiteral("Код бюджета"))});
      QString text;
      if (reported.size() != tabled.size())
        text = QStringLiteral("Передано отчётов %1, справочных таблиц %2").arg(reported.size()).arg(tabled.size());
      text += QStringLiteral("    Не совпадают суммы расходов в отчёте и справочной таблице для кодов бюджета: ");
      for (const QString& k : differing) text += k + QStringLiteral("  ");
      stop(text, kTableTitle);
      return false;
    }
  }
  if (!QFile::exists(f51)) {
    stop(QStringLiteral("Выполните расчет справочной таблицы"), kTableTitle);
    return false;
  }
  const QString target = stationFile(v.ims);
  const QString kform = QStringLiteral("651");
  const qint64 rdt = rdtOf(v);
  const QString failure = QStringLiteral("Сбой при записи справочной таблицы.");
  // From here on a failed check leaves an empty reference table; the returns above leave the file
  // as they found it.
  if (!storeFile(target, {}, kform, rdt, failure, kTableTitle)) return false;

  auto kbkOf = [](const DbfRecord& r, const Fields& f) {
    // Cut to the 30 characters of the KBK field. Own and lower rows both use this, so equal codes
    // give equal keys in the consolidated check.
    return (noBlanks(textOf(r, f("kodsp"))) + noBlanks(textOf(r, f("kodso1")))).left(30);
  };
  const qint64 own = codeValue(shell::vvvkrn.get());
  std::vector<TransferRow> rows;
  readTable(f51, [&](const Fields& f, const DbfRecord& r) {
    const QString vo = textOf(r, f("vo")).trimmed();
    const Decimal ctr = expr::valOf(textOf(r, f("ctr")));
    if (vo == QLatin1String("9") || ctr.isZero() || textOf(r, f("u1")).trimmed() == QLatin1String("0")) return;
    TransferRow x;
    x.org = own;
    x.kbk = kbkOf(r, f);
    // The roles differ from the report: KL takes ctr here and vo goes to KST.
    x.kl = int(codeValue(textOf(r, f("ctr"))));
    x.kst = int(codeValue(vo));
    x.p[0] = numberOf(r, f("fk"));
    x.p[1] = numberOf(r, f("fc"));
    x.p[2] = numberOf(r, f("fm"));
    // Comes before the test for zero, so a branch drops a row whose fm is zero even if fk or fc is
    // not, just as it drops such lower rows.
    if (br) {
      x.p[0] = x.p[2];
      x.p[1] = Decimal();
    }
    if (x.p[0].isZero() && x.p[1].isZero() && x.p[2].isZero()) return;
    rows.push_back(x);
  });
  if (br)
    readTable(raifos, [&](const Fields& f, const DbfRecord& r) {
      const QString krn = textOf(r, f("krn")).trimmed(), ctr = textOf(r, f("ctr")).trimmed(), vo = textOf(r, f("vo")).trimmed();
      const Decimal fm = numberOf(r, f("fm"));
      if (krn.isEmpty() || ctr.isEmpty() || expr::valOf(ctr).isZero() || vo == QLatin1String("9") || fm.isZero()) return;
      TransferRow x;
      x.org = codeValue(krn);
      x.kbk = kbkOf(r, f);
      x.kl = int(codeValue(ctr));
      x.kst = int(codeValue(vo));
      x.p[0] = x.p[2] = fm;
      rows.push_back(x);
    });
  ensureFits(rows, own, f51, raifos);
  sortRows(rows, true);
  Decimal control;
  // Sums P1, the same column that the check below compares; for a branch it holds fm on both
  // sides.
  for (const TransferRow& r : rows) control += r.p[0];
  if (br && !consolidatedCheck(rows, own, 0,
                               QStringLiteral("Выполните расчёт консолидированной справочной таблицы или проверку итогов в таблицах МО."
                                              "               Контрольная сумма консолидированной таблицы "),
                               QStringLiteral("         Контрольная сумма таблиц МО "), QStringLiteral("В табл. МО"), kTableTitle, false))
    return false;

  const QString work = stationFile(QStringLiteral("ts.dbf"));
  writeWork(work, rows, kform, rdt);
  showList(QStringLiteral("ts"), work, QStringLiteral("Контрольная сумма ") + str16(control), recordColumns(),
           shell::rlast.get().trimmed().isEmpty() ? QString() : QStringLiteral("ts"));
  if (!storeFile(target, rows, kform, rdt, failure, kTableTitle)) return false;
  // Reached only after the full table has been written; every other way out leaves prer at 1.
  prer = 0;
  return true;
}

}  // namespace orve::exchange
