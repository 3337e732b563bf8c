// The postings of the land lease import (lease_postings.h).
#include "import/lease_postings.h"

#include <QFileInfo>
#include <algorithm>
#include <set>

#include "import/completion.h"
#include "import/fields.h"
#include "import/for_impv.h"
#include "import/keywords.h"
#include "import/layouts.h"
#include "import/registers.h"
#include "import/sources.h"
#include "platform/core/codepage.h"
#include "platform/core/fileops.h"
#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/ui/keys.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "import/lease_lists.h"
#include "shell/browsekit.h"
#include "shell/state.h"

namespace orve::import::lease {

namespace {

// Marks a total row by its `nrs`: showList puts it there, and writeHandOver drops the rows whose
// `nrs` contains it.
const QString kTotal = QStringLiteral("ИТОГО");


// Both ends of the run's period count as inside; an empty or invalid date is outside, so a
// contract or row without a start date is passed over.
bool within(const QDate& d, const RunValues& run) { return d.isValid() && d >= run.dat1 && d <= run.dat2; }

// The leading number of a text read as the platform reads it; nullopt without digits.
std::optional<int64_t> identOf(const QString& s) {
  // Reads digits from the first non-blank character up to the first other one: " 17a" gives 17,
  // while "a17" and "-5" give nullopt.
  const QString t = s.trimmed();
  int k = 0;
  while (k < t.size() && t[k].isDigit()) ++k;
  if (k == 0) return std::nullopt;
  return t.left(k).toLongLong();
}

// What every lease posting carries of the description.
void markPosting(Row& r, const RunValues& run, bool incomeCode) {
  // With `incomeCode` false the row's `rasdd` stays for the caller to work out, while `rasdd1`
  // takes the description's code either way.
  if (incomeCode) set(r, "rasdd", run.kodbk);
  set(r, "rasdd1", run.kodbk);
  set(r, "dkd", run.dkd);
  set(r, "dkd1", run.dkd);
  set(r, "period_z", run.period);
  set(r, "edizm", 1);
  set(r, "z_v", QStringLiteral("D"));
}

Decimal sumOf(const std::vector<Row>& rows) {
  Decimal s = Decimal::fromInt(0, 2);
  for (const Row& r : rows) s += number(r, "sumst");
  return s;
}

}  // namespace

// The case taken from `ndnk` decides where postings come from: A builds them from the contracts
// and uses the source rows for types and additional accruals, B and C turn the source rows
// themselves into postings. None leaves both lists empty with zero totals.
LandPostings landPostings(const std::vector<Row>& source, const std::vector<Contract>& contracts, const RunValues& run,
                          const LandContext& ctx) {
  LandPostings out;
  out.kind = landCaseOf(run.ndnk);
  const QString debit = run.debit.trimmed(), credit = run.credit.trimmed();
  // Reads `tip_u` and `pri` from the row itself, so both must be set before the call. When the
  // rules yield no digit, `nd` stays as it is.
  const auto typed = [](Row& r, TypeRules rules) {
    if (const auto digit = typeDigit(text(r, "tip_u"), text(r, "pri"), rules)) set(r, "nd", withDigit(text(r, "nd"), *digit));
  };
  switch (out.kind) {
    case LandCase::None:
      break;
    case LandCase::A: {
      for (const Contract& c : contracts) {
        // `c.annual` is dereferenced below without a check of its own, so paying() has to keep
        // implying that it is filled.
        if (!within(c.term.start, run) || !c.paying()) continue;
        // A negative result is raised to zero, and the next line then skips the contract, so a
        // term that yields nothing makes no posting.
        const Decimal accrued = std::max(Decimal::fromInt(0, 2), wholeTerm(*c.annual, c.term, ctx.workingYear));
        if (accrued.isZero()) continue;
        Row r;
        set(r, "nrs", c.org);
        set(r, "nomb", QString());
        set(r, "nd0", c.number);
        set(r, "dd0", c.date);
        set(r, "gstavka", *c.annual);
        set(r, "dat0", c.term.start);
        set(r, "dat1", c.term.end);
        set(r, "dat2", c.term.termination);
        set(r, "ident", c.ident);
        set(r, "sumst", accrued);
        set(r, "chet", run.chet);
        set(r, "nbank", ctx.rnbank);
        set(r, "dv", ctx.rdv);
        set(r, "nd", debit);
        set(r, "nk", leaseCredit(credit, debit));
        // Puts the description's code into `rasdd` first; a fixed code found through the matching
        // source row may replace it below, so this call has to stay ahead of that.
        markPosting(r, run, true);
        // Idents are compared as numbers, so "0017" in the sheet matches contract 17. The first
        // matching row wins, and a contract without a match is still posted, with the
        // description's debit and income code.
        const auto match = std::find_if(source.begin(), source.end(), [&](const Row& s) {
          const auto id = identOf(text(s, "ident"));
          return id && *id == c.ident;
        });
        if (match != source.end()) {
          set(r, "tip_u", text(*match, "tip_u"));
          set(r, "pri", text(*match, "pri"));
          typed(r, TypeRules::Matched);
          // An income code without leading digits is looked up as 0; an empty answer keeps the
          // code markPosting has set.
          const QString fixed = fixedIncomeCode(int(identOf(text(*match, "rasdd")).value_or(0)));
          if (!fixed.isEmpty()) set(r, "rasdd", fixed);
        }
        out.postings.push_back(std::move(r));
      }
      // Looks at the amounts alone, not at the dates: with amounts whose start dates all lie
      // outside the period this is true while `additional` stays empty, and landLeaseImport still
      // shows the second list.
      out.additionalMade =
          std::any_of(source.begin(), source.end(), [](const Row& s) { return !number(s, "sumst").isZero(); });
      if (out.additionalMade) {
        for (const Row& s : source) {
          if (number(s, "sumst").isZero() || !within(date(s, "dat0"), run)) continue;
          Row r = s;
          markPosting(r, run, true);
          // In case A the sheet's `sumst` is an annual rate. It is read from `s` and moved to
          // `gstavka`, since `sumst` of the new row is overwritten with the accrual: a sheet value
          // of 12000 becomes the rate, and the posted amount comes from additional().
          const Decimal annual = number(s, "sumst");
          set(r, "gstavka", annual);
          set(r, "sumst", additional(annual, {date(s, "dat0"), date(s, "dat1"), date(s, "dat2")}, ctx.workingYear));
          // The debit gets its type digit first, because the credit set next is derived from the
          // finished `nd`.
          typed(r, TypeRules::Additional);
          set(r, "nk", leaseCredit(text(r, "nk"), text(r, "nd")));
          out.additional.push_back(std::move(r));
        }
      }
      break;
    }
    case LandCase::B:
    case LandCase::C:
      for (const Row& s : source) {
        // Here `sumst` is already the amount to post and is taken over unchanged; no start date is
        // tested, unlike in case A.
        if (number(s, "sumst").isZero()) continue;
        Row r = s;
        // The income code is left out of the marking because the next line derives it from the
        // row's own code together with the description's.
        markPosting(r, run, false);
        set(r, "rasdd", rowIncomeCode(text(s, "rasdd"), run.kodbk));
        // B reworks the debit's type digit and then the credit; C replaces the KOSGU part of both
        // accounts, and an empty `kosgu` leaves them as imported.
        if (out.kind == LandCase::B) {
          typed(r, TypeRules::ByValue);
          set(r, "nk", leaseCredit(text(r, "nk"), text(r, "nd")));
        } else if (!ctx.kosgu.isEmpty()) {
          set(r, "nd", withKosgu(text(r, "nd"), ctx.kosgu));
          set(r, "nk", withKosgu(text(r, "nk"), ctx.kosgu));
        }
        out.postings.push_back(std::move(r));
      }
      break;
  }
  out.total = sumOf(out.postings);
  out.additionalTotal = sumOf(out.additional);
  return out;
}

void appendAdditionalPairs(const std::vector<Row>& additional) {
  std::vector<std::map<QString, QString>> wanted;
  std::set<QString> seen;
  for (const Row& r : additional) {
    const QString nd = text(r, "nd").trimmed(), nk = text(r, "nk").trimmed();
    // A pair needs both accounts. The insert into `seen` drops repeats within this batch, with the
    // separator keeping "12" and "3" apart from "1" and "23".
    if (nd.isEmpty() || nk.isEmpty() || !seen.insert(nd + QLatin1Char('|') + nk).second) continue;
    wanted.push_back({{QStringLiteral("nd"), nd}, {QStringLiteral("nk"), nk}, {QStringLiteral("prd"), QStringLiteral("1")},
                      {QStringLiteral("prk"), QStringLiteral("1")}});
  }
  appendMissing(QStringLiteral("tsp4"), wanted, tsp4Key);
}

namespace {

// The fields of the rows in the order they first appear, each typed by its values: a date
// field, a number (two decimals where some value has a fraction) or a text as wide as the
// posting record's field, else as its longest value; the period never narrower than its text.
std::vector<DbfField> fieldsOf(const std::vector<Row>& rows) {
  const std::vector<DbfField> posting = q33Fields();
  std::vector<DbfField> out;
  // Position in `out` of each field name, so that later rows widen the field already made.
  std::map<QString, size_t> at;
  for (const Row& r : rows)
    for (const auto& [name, v] : r) {
      // A field that is null in every row gets no column at all, which is why writeList plants
      // typed placeholders for the columns it shows.
      if (v.isNull()) continue;
      auto it = at.find(name);
      if (it == at.end()) {
        // The first non-null value fixes the type; later values of another type do not change it,
        // and writeRows converts them to it.
        DbfField f = v.isDate() ? DbfField::D(name) : v.isNumber() ? DbfField::N(name, 16, 0) : DbfField::C(name, 1);
        it = at.emplace(name, out.size()).first;
        out.push_back(f);
      }
      DbfField& f = out[it->second];
      // Whole numbers keep 0 decimals, one value with scale 1 raises the column to 1, and a scale
      // of 3 or more is capped at 2.
      if (f.type == 'N' && v.isNumber()) f.decimals = std::max(f.decimals, std::min(v.number().scale(), 2));
      if (f.type == 'C') f.width = std::max<int>(f.width, std::min<int>(int(rtrim(v.text()).size()), 254));
    }
  // The posting record's width replaces the measured one even when it is smaller; writeRows then
  // cuts longer texts to fit.
  for (DbfField& f : out)
    for (const DbfField& p : posting)
      if (f.type == 'C' && p.type == 'C' && p.name.compare(f.name, Qt::CaseInsensitive) == 0) f.width = p.width;
  // The period's text whole ("с начала года" has 13 characters): the statement import tells the
  // kind of an earlier import by it.
  for (DbfField& f : out)
    if (f.type == 'C' && f.name.compare(QLatin1String("period_z"), Qt::CaseInsensitive) == 0) f.width = std::max(f.width, 13);
  return out;
}

}  // namespace

void writeRows(const QString& path, const std::vector<Row>& rows) {
  std::vector<DbfField> fields = fieldsOf(rows);
  // No rows: the table keeps the fields it had.
  if (fields.empty() && QFileInfo::exists(path)) fields = DbfTable::open(path, OpenMode::Shared)->fields();
  // Reached when there are neither rows nor an existing table with fields, so that the new table
  // has at least one column.
  if (fields.empty()) fields.push_back(DbfField::C(QStringLiteral("nrs"), 20));
  replaceWhole(path, aside(path), fields, [&](DbfTable& t) {
    std::vector<DbfRecord> recs;
    for (const Row& row : rows) {
      DbfRecord r = t.blank();
      for (size_t k = 0; k < fields.size(); ++k) {
        const auto it = row.find(fields[k].name);
        // A value the row lacks keeps what the blank record holds.
        if (it == row.end() || it->second.isNull()) continue;
        const Value& v = it->second;
        if (fields[k].type == 'C')
          r.set(int(k), rtrim(v.text()).left(fields[k].width));
        else if (fields[k].type == 'N')
          r.set(int(k), v.isNumber() ? v.number().round(fields[k].decimals) : Decimal());
        else
          r.set(int(k), v);
      }
      recs.push_back(std::move(r));
    }
    if (!recs.empty()) t.append(recs);
  });
}

std::vector<ui::BrowseColumn> writeList(const QString& path, std::vector<Row> rows, const std::vector<ListColumn>& columns) {
  std::vector<ui::BrowseColumn> out;
  // An empty list gets one blank row, since the placeholders below need a row to sit in.
  if (rows.empty()) rows.emplace_back();
  Row& last = rows.back();
  for (const ListColumn& c : columns) {
    const QString field = QString::fromLatin1(c.field);
    // A column without a value in any row would be missing from the table fieldsOf lays out, and
    // the browse would name a field that is not there. A typed empty value in the last row is
    // enough to create it.
    const bool valued = std::any_of(rows.begin(), rows.end(), [&](const Row& r) {
      const auto it = r.find(field);
      return it != r.end() && !it->second.isNull();
    });
    if (!valued)
      last[field] = c.type == 'D' ? Value(QDate()) : c.type == 'N' ? Value(Decimal::fromInt(0, 2)) : Value(QString());
    ui::BrowseColumn b;
    b.field = field;
    b.header = QString::fromUtf8(c.header);
    b.width = c.width;
    out.push_back(b);
  }
  writeRows(path, rows);
  return out;
}

std::vector<Row> readRows(const QString& path) {
  std::vector<Row> out;
  auto t = DbfTable::open(path, OpenMode::Shared);
  t->scan([&](const DbfRecord& r) {
    // Rows marked deleted are passed over; returning true lets the scan go on.
    if (r.deleted()) return true;
    Row row;
    for (int k = 0; k < t->fieldCount(); ++k) {
      Value v = r.get(k);
      if (t->field(k).type == 'C') v = Value(rtrim(v.text()));
      // Names are lowered because the rows are looked up by lower-case names such as "nrs" and
      // "sumst".
      row[t->field(k).name.toLower()] = v;
    }
    out.push_back(std::move(row));
    return true;
  });
  return out;
}

void writeHandOver(const QString& path, const std::vector<Row>& rows) {
  std::vector<Row> kept;
  for (Row r : rows) {
    // The total row of showList sits in that function's own copy, so what is dropped here is a
    // total line that came in with the imported rows.
    if (text(r, "nrs").contains(kTotal)) continue;
    // The contract number and date are blanked, not removed, so their columns stay in the table; a
    // row without them is not given them.
    if (r.count(QStringLiteral("nd0"))) set(r, "nd0", QString());
    if (r.count(QStringLiteral("dd0"))) set(r, "dd0", QDate());
    kept.push_back(std::move(r));
  }
  writeRows(path, kept);
}

QString kosguOf(const QString& code) {
  const QString path = databaseTable(QStringLiteral("tsp2n.dbf"));
  if (!QFileInfo::exists(path)) return {};
  std::optional<QString> lowest;
  for (const Row& r : readRows(path))
    if (text(r, "rasd").trimmed() == code.trimmed()) {
      const QString k = text(r, "kosgu").trimmed();
      // The comparison is by text, so "121" comes before "13". A blank `kosgu` sorts lowest of all
      // and gives an empty result, which leaves the accounts of case C unchanged.
      if (!lowest || k < *lowest) lowest = k;
    }
  return lowest.value_or(QString());
}

namespace {

// One list of the import: the rows and their total row, read only under `title`. Both lists
// show the same columns, also where their rows lack some (the additional accruals carry no
// contract number, date or termination).
void showList(LandCase kind, const std::vector<Row>& rows, const Decimal& total, const QString& title, const QString& file) {
  // Without a program window nothing is shown and the list's work table is not written either; the
  // hand-over does not depend on it.
  if (!ui::programWindow()) return;
  // A copy, so that the total row added below stays out of the postings that go to the hand-over.
  std::vector<Row> listed = rows;
  Row totalRow;
  set(totalRow, "nrs", kTotal);
  set(totalRow, kind == LandCase::A ? "nrs" : "org", kTotal);
  set(totalRow, "sumst", total);
  // The total row has to be last: writeList puts its placeholders for empty columns there, not
  // into a posting.
  listed.push_back(totalRow);
  std::vector<ListColumn> columns;
  if (kind == LandCase::A)
    columns = {{"nrs", 'C', "Расч.счет", 20}, {"nomb", 'C', "№ банка"}};
  else
    columns = {{"org", 'C', "Наименование", 25}};
  columns.insert(columns.end(), {{"nd0", 'C', "№ дог"},
                                 {"dd0", 'D', "Дата дог"},
                                 {"rasdd", 'C', "Код доходов"},
                                 {"dat0", 'D', "Дата начала"},
                                 {"dat1", 'D', "Дата окончания"},
                                 {"dat2", 'D', "Дата расторжения"}});
  if (kind == LandCase::A) columns.push_back({"gstavka", 'N', "Сумма аренд.платы год."});
  columns.push_back({"sumst", 'N', "Сумма начисления"});
  const QString path = stationTable(file);
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("u111");
  spec.title = title;
  // Writes the table as well as returning the columns, so it must run before the browse opens
  // `path`.
  spec.columns = writeList(path, std::move(listed), columns);
  showWithExcel(path, spec);
}

}  // namespace

// Returns true on every path, stopped imports included; `q11.dbf` is written just when the run
// gets to the end.
bool landLeaseImport(ForImpv& form, const RunValues& run) {
  const QString q11 = stationTable(QStringLiteral("q11.dbf"));
  const LandCase kind = landCaseOf(run.ndnk);
  std::vector<Contract> contracts;
  if (kind == LandCase::None) {
    ui::interaction().message(QStringLiteral("Ошибка в описании формы."), QStringLiteral("Прерывание"));
    return true;
  }
  // The contract register is looked for in the folder of the file chosen on the form, and before
  // the Excel reading, so a missing register stops the import early.
  if (kind == LandCase::A) {
    QString missing;
    const auto all = readRegister(fileops::folderOf(paths::real(form.path_txt->text().trimmed())), &missing);
    if (!all) {
      ui::interaction().message(QStringLiteral("Не найден файл ") + paths::shown(missing), QStringLiteral("Прерывание"));
      return true;
    }
    contracts = *all;
  }
  if (!form.readExcel() || !QFileInfo::exists(form.outputPath())) {
    ui::interaction().message(QStringLiteral("Сбой при импорте."), QStringLiteral("Прерывание"));
    form.release();
    return true;
  }
  form.release();
  const std::vector<WorkColumn> columns =
      workingColumns(readMap(nversTable(QStringLiteral("xl_compv.dbf")), run.ident), max_ar(), shell::kolscst.get());
  if (columns.empty()) {
    ui::interaction().message(QStringLiteral("Ошибка в описании формы."), QStringLiteral("Прерывание"));
    return true;
  }
  const QString q33 = stationTable(QStringLiteral("q33.dbf"));
  // Fills `q33.dbf` from the form's output; landPostings reads its source rows back from that
  // table, so this has to come first.
  selectRows(form.outputPath(), q33, columns, run, {shell::rchet.get(), shell::rnbank.get(), shell::rdv.get()},
             databaseTable(QStringLiteral("bsporg1.dbf")), true);
  LandContext ctx;
  ctx.workingYear = shell::grgod.get().trimmed().toInt();
  ctx.rdv = shell::rdv.get();
  ctx.rchet = shell::rchet.get();
  ctx.rnbank = shell::rnbank.get();
  // Left empty for A and B, which do not use it.
  if (kind == LandCase::C) ctx.kosgu = kosguOf(run.kodbk);
  const LandPostings p = landPostings(readRows(q33), contracts, run, ctx);
  if (kind == LandCase::A) appendAdditionalPairs(p.additional);

  shell::mgrbrw = QStringLiteral("u111");
  shell::rbasa = QStringLiteral("q11");
  shell::usl_exl = QString();
  // The amount is padded on the left to 20 characters: "1234.50" gets 13 blanks before it. The
  // title must be set before showList, which is handed its current value.
  shell::zag = QStringLiteral("Сумма по документу ") + p.total.toString(2).rightJustified(20, QLatin1Char(' ')) +
               QStringLiteral(", ") + run.ndnk.trimmed();
  showList(kind, p.postings, p.total, shell::zag.get(), QStringLiteral("q48.dbf"));
  if (p.additionalMade) {
    // The second list's title is the one its Excel output takes as well.
    shell::zag = QStringLiteral("Доначисления по аренде земли");
    showList(kind, p.additional, p.additionalTotal, shell::zag.get(), QStringLiteral("q49.dbf"));
  }
  // Postings come first and additional accruals after them in one table; outside case A the second
  // part is empty.
  std::vector<Row> all = p.postings;
  all.insert(all.end(), p.additional.begin(), p.additional.end());
  writeHandOver(q11, all);
  ui::interaction().wait(QStringLiteral("Закройте форму"));
  // Whatever key dismisses the notice hands the postings over: an Esc left as the last key
  // would have the statement's import drop them.
  ui::setLastKey(0);
  return true;
}

}  // namespace orve::import::lease
