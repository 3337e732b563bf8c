/*
 * Builds one budget's monthly reference table, lets the user edit it and stores the rows that
 * carry an amount. referenceEntry drives it: it copies the schema into the working table `q11`,
 * lays stored or pending amounts over it, then lets computeTotals and the browse take turns until
 * the user leaves by a key other than Ctrl+W. Position holds it together: `lines[i]`,
 * `schema.rows[i]`, `inReport[i]` and record i + 1 of `q11` and `q50` are the same row, so none of
 * them may be reordered or shortened alone.
 */
#include "exchange/receive/refentry.h"

#include <QFile>
#include <QSet>
#include <algorithm>
#include <map>

#include "exchange/entry.h"
#include "exchange/formotra.h"
#include "exchange/formvars.h"
#include "platform/core/codepage.h"
#include "platform/core/paths.h"
#include "platform/engine/cursor.h"
#include "platform/ui/browse.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "platform/ui/forms.h"
#include "refdata/klassif.h"
#include "shell/areas.h"
#include "shell/brwtoolbar.h"
#include "shell/browsekit.h"
#include "shell/decorator.h"
#include "shell/rowrules.h"
#include "shell/state.h"

namespace orve::exchange::receive {
namespace {

constexpr int kFirstRow = 10000000;
const QString kOldFormulas = QStringLiteral("Не установлен  новый файл контрольных соотношений для справочной таблицы");
const QString kFailed = QStringLiteral(".  МДК не выполнен. Расходы в справочной таблице не соответствуют отчёту. ");

QString dbFolder() { return paths::resolve(shell::puth.get()); }
QString stationFile(const QString& name) { return paths::resolve(paths::joinStored(shell::dfoxus.get(), name)); }

// Codes are trimmed so that padded and unpadded ones meet. The bar keeps the parts apart: "1" and
// "23" must not give the same key as "12" and "3".
QString keyOf(int u, const QString& ctr, const QString& k1, const QString& k2) {
  return QString::number(u) + QLatin1Char('|') + ctr.trimmed() + QLatin1Char('|') + k1.trimmed() + QLatin1Char('|') + k2.trimmed();
}

enum class Pattern { block, line, row, none };
// The lone star is tested first, so "   *" is a block although its star also stands fourth. "010*"
// is a line; "0104" or an empty text is a row. A star elsewhere, as in "01*", gives none, and
// computeTotals takes nothing from such a formula.
Pattern patternOf(const QString& ukod) {
  if (ukod.trimmed() == QLatin1String("*")) return Pattern::block;
  if (ukod.size() >= 4 && ukod[3] == u'*') return Pattern::line;
  if (!ukod.contains(u'*')) return Pattern::row;
  return Pattern::none;
}

// The value set of one computation: one value per key, the earliest added.
struct Values {
  struct V {
    int u;
    QString ctr, k1, k2;
    Decimal v;
  };
  std::vector<V> list;
  QHash<QString, size_t> index;
  // A second value for a key is dropped, not summed. That is why computeTotals clears computed
  // rows first: an old amount would hold the key against the new sum.
  void add(int u, const QString& ctr, const QString& k1, const QString& k2, const Decimal& v) {
    const QString k = keyOf(u, ctr, k1, k2);
    if (index.contains(k)) return;
    index.insert(k, list.size());
    list.push_back({u, ctr.trimmed(), k1.trimmed(), k2.trimmed(), v});
  }
};

// What the level's formulas give to one result, in the order results first appear.
struct Results {
  std::vector<Values::V> list;
  QHash<QString, size_t> index;
  void add(int u, const QString& ctr, const QString& k1, const QString& k2, const Decimal& v) {
    const QString k = keyOf(u, ctr, k1, k2);
    auto it = index.find(k);
    if (it == index.end()) {
      index.insert(k, list.size());
      list.push_back({u, ctr.trimmed(), k1.trimmed(), k2.trimmed(), v});
    } else {
      // Here a repeated key adds up, unlike in Values: 5 and -2 for the same result give 3.
      list[*it].v += v;
    }
  }
};

// The first number of the block holding `u`: 10020315 gives 10020300 for size 100 and 10020000 for
// size 10000.
int blockOf(int u, int size) { return u - u % size; }

}  // namespace

std::vector<Formula> readFormulas(const QString& realPath) {
  std::vector<Formula> out;
  // No file means no formulas, and computeTotals then leaves the amounts as entered.
  if (!QFile::exists(realPath)) return out;
  auto t = DbfTable::open(realPath, OpenMode::Shared);
  auto idx = [&](const char* n) { return t->fieldIndex(QString::fromLatin1(n)); };
  const int uf = idx("uf"), nf = idx("nf"), u = idx("u"), vo = idx("vo"), isk = idx("isk"), f5051 = idx("f5051"), nz = idx("nz"),
            nkod = idx("nkod"), ukod = idx("ukod"), zn = idx("zn"), gr = idx("gr");
  t->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    auto num = [&](int i) { return i >= 0 ? int(r.number(i).truncated().toInt64()) : 0; };
    auto text = [&](int i) { return i >= 0 ? rtrim(r.text(i)) : QString(); };
    // The values go in by position, so their order has to follow the members of Formula.
    out.push_back({num(uf), num(nf), num(u), text(vo), text(isk), text(f5051), text(nz), text(nkod), text(ukod), text(zn), text(gr)});
    return true;
  });
  return out;
}

// One nonzero number below 10000000 is enough to make a table old. Zeros are passed over, and an
// empty list is not old.
bool oldNumbers(const std::vector<int>& numbers) {
  return std::any_of(numbers.begin(), numbers.end(), [](int u) { return u != 0 && u < kFirstRow; });
}

// Recomputes the result rows in place: clears them, fills a value set from the nonzero amounts
// left, runs the formulas over it level by level, and copies the values back by key. `lines` is
// not resized here, so the pointers in `rowOf` stay valid.
void computeTotals(std::vector<RefLine>& lines, const std::vector<Formula>& formulas) {
  std::vector<const Formula*> active;
  for (const Formula& f : formulas)
    if (f.f5051.trimmed() == QLatin1String("51") && f.isk.trimmed().isEmpty() && f.uf != 0) active.push_back(&f);
  if (active.empty()) return;
  // Sorting by `uf` brings each level together; the list of levels below relies on it, as it
  // compares with its last entry only. Being stable, the sort leaves table order to decide which
  // formula of a result is first.
  std::stable_sort(active.begin(), active.end(), [](const Formula* a, const Formula* b) {
    return a->uf != b->uf ? a->uf < b->uf : a->nf < b->nf;
  });
  // The result row of each formula: the first row of that number.
  QHash<int, const RefLine*> rowOf;
  for (const RefLine& l : lines)
    if (!rowOf.contains(l.u)) rowOf.insert(l.u, &l);
  // Marks and clearing, by the first formula of a result and of a computed line.
  QHash<int, const Formula*> byResult;
  std::map<QString, const Formula*> byLine;
  for (const Formula* f : active) {
    if (!byResult.contains(f->nf)) byResult.insert(f->nf, f);
    if (patternOf(f->ukod) == Pattern::line && !byLine.count(f->nkod.trimmed())) byLine[f->nkod.trimmed()] = f;
  }
  for (RefLine& l : lines) {
    const Formula* f = byResult.value(l.u);
    if (!f) continue;
    // A blank `nz` means a sum, so the old amount goes and is made anew. A filled one means a
    // control: the entered amount stays and serves as the floor it is compared with later.
    if (f->nz.trimmed().isEmpty()) {
      l.fm = Decimal();
      l.u2 = QStringLiteral("1");
    } else {
      l.u2 = QStringLiteral("2");
    }
  }
  for (const auto& [line, f] : byLine) {
    // A line formula spreads its results over many row numbers, so the clearing goes by `ctr` and
    // not by `nf`.
    if (!f->nz.trimmed().isEmpty()) continue;
    for (RefLine& l : lines)
      if (l.ctr.trimmed() == line) {
        l.fm = Decimal();
        l.u2 = l.kodsp.mid(2, 2) == QLatin1String("00") ? QStringLiteral("1") : QString();
      }
  }
  // Zero amounts stay out, which leaves the keys of the cleared rows free for their new sums. Rows
  // numbered 0 take no part.
  Values values;
  for (const RefLine& l : lines)
    if (l.u != 0 && !l.fm.isZero()) values.add(l.u, l.ctr, l.kodsp, l.kodso1, l.fm);

  std::vector<int> levels;
  for (const Formula* f : active)
    if (f->uf > 0 && (levels.empty() || levels.back() != f->uf)) levels.push_back(f->uf);
  for (int level : levels) {
    // The formulas of a level see only the values standing at its start. A total built from
    // another total therefore needs a higher `uf`. `had` keeps the row numbers that had a value by
    // then, for the controls below.
    const size_t before = values.list.size();
    QSet<int> had;
    for (size_t i = 0; i < before; ++i) had.insert(values.list[i].u);
    Results sums, controls;
    for (const Formula* f : active) {
      if (f->uf != level) continue;
      const RefLine* res = rowOf.value(f->nf);
      // A result number without a row works with empty codes; later levels can still pick up its
      // sum by number.
      const QString ctr = res ? res->ctr : QString(), k1 = res ? res->kodsp : QString(), k2 = res ? res->kodso1 : QString();
      Results& into = f->nz.trimmed().isEmpty() ? sums : controls;
      const QString gr = f->gr.trimmed().toUpper();
      auto amount = [&](const Decimal& v) {
        // FK and FC contribute zero, yet the result is still entered, so its key exists with
        // whatever the other formulas add.
        if (gr == QLatin1String("FK") || gr == QLatin1String("FC")) return Decimal();
        return f->zn.trimmed() == QLatin1String("-") ? -v : v;
      };
      const Pattern p = patternOf(f->ukod);
      for (size_t i = 0; i < before; ++i) {
        const Values::V& v = values.list[i];
        switch (p) {
          case Pattern::block:
            // With `u` 10010100, values of rows 10010101 and 10010115 are summed and 10010200 is
            // left out. The result may lie in its own block, so it is kept from adding itself.
            if (blockOf(v.u, 100) == blockOf(f->u, 100) && v.u != f->nf) into.add(f->nf, ctr, k1, k2, amount(v.v));
            break;
          case Pattern::line:
            // Each source row feeds a result at the same offset: with `u` 10010000 and `nf`
            // 10050000, row 10010203 goes to 10050203. The first code comes from the source row,
            // the rest from the result row, and a line must match all of them to receive the
            // amount.
            if (blockOf(v.u, 10000) == blockOf(f->u, 10000) && v.u != f->nf)
              into.add(f->nf + (v.u - blockOf(v.u, 10000)), ctr, v.k1, k2, amount(v.v));
            break;
          case Pattern::row:
            if (v.u == f->u) into.add(f->nf, ctr, k1, k2, amount(v.v));
            break;
          case Pattern::none:
            break;
        }
      }
    }
    // Sums go in before the controls are applied. A key that already has a value, entered or from
    // a lower level, keeps it.
    for (const Values::V& s : sums.list) values.add(s.u, s.ctr, s.k1, s.k2, s.v);
    for (const Values::V& c : controls.list) {
      // A control fills a row number that had no value when the level began. Otherwise it can only
      // raise the value under the same key: 50 against a control of 80 becomes 80, while 100
      // stays. If the number had values only under other codes, nothing changes.
      if (!had.contains(c.u)) {
        values.add(c.u, c.ctr, c.k1, c.k2, c.v);
        continue;
      }
      const auto it = values.index.find(keyOf(c.u, c.ctr, c.k1, c.k2));
      if (it != values.index.end() && values.list[*it].v < c.v) values.list[*it].v = c.v;
    }
  }
  // Lines that share a key receive the same value; a line whose key has none keeps its amount,
  // which is zero if it was cleared.
  for (RefLine& l : lines) {
    const auto it = values.index.find(keyOf(l.u, l.ctr, l.kodsp, l.kodso1));
    if (it != values.index.end()) l.fm = values.list[*it].v;
  }
}

// Matches by line and codes without the row number, so amounts still find their lines after the
// schema is renumbered. The first row of a key wins, and unmatched lines keep their amount. With
// `rub` 1 two decimals remain, otherwise none.
void layTables(std::vector<RefLine>& lines, const std::vector<TableRow>& source, int rub) {
  QHash<QString, Decimal> byKey;
  for (const TableRow& r : source) {
    const QString k = r.ctr.trimmed() + QLatin1Char('|') + r.kodsp.trimmed() + QLatin1Char('|') + r.kodso1.trimmed();
    if (!byKey.contains(k)) byKey.insert(k, r.fm);
  }
  const int decimals = rub == 1 ? 2 : 0;
  for (RefLine& l : lines) {
    const auto it = byKey.find(l.ctr.trimmed() + QLatin1Char('|') + l.kodsp.trimmed() + QLatin1Char('|') + l.kodso1.trimmed());
    if (it != byKey.end()) l.fm = it->round(decimals);
  }
}

ReportAmounts reportAmounts(const std::vector<ReportRow>& rows) {
  ReportAmounts out;
  for (const ReportRow& r : rows) {
    // The key must come out as reportAmount builds it from a line. With `vo` "2", "0104" at offset
    // 4 of `kod` and "211" at offset 21 it is "20104211". The first row of a key wins.
    const QString k = r.vo.trimmed() + r.kod.mid(4, 4) + r.kod.mid(21, 3);
    if (!out.contains(k)) out.insert(k, r.a.fm);
  }
  return out;
}

Decimal reportAmount(const RefLine& l, const ReportAmounts& report) {
  return report.value(l.vo.trimmed() + l.kodsp.trimmed() + l.kodso1.trimmed());
}

bool failsCheck(const RefLine& l, const Decimal& report) {
  return l.vo.trimmed() == QLatin1String("2") && shell::rules::val(l.ctr) <= Decimal::fromInt(16) &&
         !shell::rules::val(l.kodsp).isZero() && l.fm != report;
}

QString tableTitle(const QString& node, const QDate& date, bool check, int rub) {
  return node.trimmed() + QStringLiteral("  Справочная таблица на ") + date.toString(QStringLiteral("dd.MM.yyyy")) +
         (check ? QStringLiteral(" г. ") : QStringLiteral(" г.")) +
         (rub == 1 ? QStringLiteral(" В рублях ") : QStringLiteral(" В тыс.руб. "));
}

// Pairs line and schema row by index, so both must still be in the working table's order. Rows
// with a zero amount are left out: since the store replaces the budget's old rows, clearing an
// amount removes its row from the month.
std::vector<TableRow> tablesToStore(const std::vector<RefLine>& lines, const std::vector<TableRow>& schema, const QString& krn) {
  std::vector<TableRow> out;
  for (size_t i = 0; i < lines.size() && i < schema.size(); ++i) {
    if (lines[i].fm.isZero()) continue;
    TableRow r = schema[i];
    r.krn = krn;
    r.fm = lines[i].fm;
    r.u2 = lines[i].u2;
    out.push_back(r);
  }
  std::stable_sort(out.begin(), out.end(), [](const TableRow& a, const TableRow& b) {
    if (a.u != b.u) return a.u < b.u;
    if (a.kodsp != b.kodsp) return a.kodsp < b.kodsp;
    return a.kodso1 < b.kodso1;
  });
  return out;
}

namespace {

// The schema's rows of the entered table (kinds other than "1" and "5") in row-number order,
// and the working table's fields: the schema's own where it has them.
struct Schema {
  std::vector<TableRow> rows;
  std::vector<RefLine> lines;
  std::vector<DbfField> fields;
  std::vector<uint32_t> recnos;
};

// Fills `fields` and `recnos`; `rows` is filled by referenceEntry once the working table is
// written.
Schema readWorkSchema(const QString& path, int rub) {
  Schema s;
  auto t = DbfTable::open(path, OpenMode::Shared);
  for (const char* n : {"u", "vo", "kodsp", "kodso1", "ctr", "u1", "u2", "im", "rasdr", "c_m"}) {
    const int i = t->fieldIndex(QString::fromLatin1(n));
    // Missing `u1`, `u2` and `c_m` are added as one-character fields, while other missing ones are
    // left out. `fm` follows `u1` in either case, so writeAmounts can count on both `u2` and `fm`.
    if (i >= 0) s.fields.push_back(t->field(i));
    else if (n == std::string_view("u2") || n == std::string_view("c_m") || n == std::string_view("u1"))
      s.fields.push_back(DbfField::C(QString::fromLatin1(n), 1));
    if (n == std::string_view("u1")) s.fields.push_back(DbfField::N(QStringLiteral("fm"), 16, rub == 1 ? 2 : 0));
  }
  const int u = t->fieldIndex(QStringLiteral("u")), vo = t->fieldIndex(QStringLiteral("vo"));
  std::vector<std::pair<int64_t, uint32_t>> keyed;
  t->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    const QString kind = vo >= 0 ? r.text(vo).trimmed() : QString();
    if (kind == QLatin1String("1") || kind == QLatin1String("5")) return true;
    keyed.emplace_back(u >= 0 ? r.number(u).truncated().toInt64() : 0, r.recno());
    return true;
  });
  // Stable, so rows with the same number stay in record order.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& k : keyed) s.recnos.push_back(k.second);
  return s;
}

RefLine lineOf(const DbfRecord& r) {
  auto text = [&](const char* n) {
    const int i = r.table() ? r.table()->fieldIndex(QString::fromLatin1(n)) : -1;
    return i >= 0 ? rtrim(r.text(i)) : QString();
  };
  RefLine l;
  l.u = int(r.get(QStringLiteral("u")).number().truncated().toInt64());
  l.vo = text("vo");
  l.kodsp = text("kodsp");
  l.kodso1 = text("kodso1");
  l.ctr = text("ctr");
  l.u2 = text("u2");
  l.cm = text("c_m");
  l.fm = r.get(QStringLiteral("fm")).number();
  return l;
}

// DBF records count from 1, so line i goes to record i + 1. The table must hold at least as many
// records as there are lines, in the same order.
void writeAmounts(const QString& path, const std::vector<RefLine>& lines) {
  auto t = DbfTable::open(path, OpenMode::Shared);
  const int fm = t->fieldIndex(QStringLiteral("fm")), u2 = t->fieldIndex(QStringLiteral("u2"));
  for (size_t i = 0; i < lines.size(); ++i) {
    DbfRecord r = t->read(uint32_t(i + 1));
    r.set(fm, lines[i].fm);
    r.set(u2, lines[i].u2);
    t->write(r);
  }
}

std::vector<RefLine> readAmounts(const QString& path) {
  std::vector<RefLine> out;
  auto t = DbfTable::open(path, OpenMode::Shared);
  // Rows are taken without a test for the deletion mark: skipping one would shift every later line
  // against its record.
  t->scan([&](const DbfRecord& r) {
    out.push_back(lineOf(r));
    return true;
  });
  return out;
}

// The report amounts of the working rows as a table the decorator's rule and Ctrl+R read
// (row i of the working table, row i here).
void writeReport(const QString& path, const std::vector<Decimal>& amounts) {
  replaceWhole(path, path + QStringLiteral(".new"), {DbfField::N(QStringLiteral("fm"), 16, 2)}, [&](DbfTable& t) {
    for (const Decimal& a : amounts) {
      DbfRecord r = t.blank();
      r.set(0, a);
      t.append(r);
    }
  });
}

// The browse state the entry sets for the print button, put back however the entry ends.
struct KeptState {
  QString basa = shell::basa.get(), rbasa = shell::rbasa.get(), zag = shell::zag.get(), otkrdoku = shell::otkrdoku.get();
  // Runs on an exception too. The `q50` relation must not stay behind, because its callback holds
  // a pointer to a table that lives for one pass of the entry loop.
  ~KeptState() {
    shell::basa = basa;
    shell::rbasa = rbasa;
    shell::zag = zag;
    shell::otkrdoku = otkrdoku;
    shell::uslprint = QString();
    shell::usl_exl = QString();
    shell::mgrbrw = QString();
    shell::setRuleRelation(QStringLiteral("q50"), {});
  }
};

}  // namespace

// With `check` the amounts are compared with the month's report, and the entry ends early if that
// has no rows of kind "2". `filled` equal to 2 limits the browse to filled rows. Nothing reaches
// the month file before the question at the end is answered with yes.
void referenceEntry(bool check, int filled) {
  const bool obs = observer();
  const int rub = std::max(1, shell::rub.get());
  const std::vector<Formula> formulas = readFormulas(tableOf(QStringLiteral("contro51")));
  {
    std::vector<int> numbers;
    for (const Formula& f : formulas) numbers.push_back(f.u);
    if (oldNumbers(numbers)) {
      ui::interaction().message(kOldFormulas, QStringLiteral("Внимание!"), ui::Icon::Information);
      return;
    }
  }
  const QString code = rnode.get().left(8);
  // The root gathers every budget: a table stored under it would enter each consolidation.
  if (code.trimmed().isEmpty() || code == QLatin1String("10000000")) {
    ui::interaction().wait(QStringLiteral("Не выбран бюджет."));
    return;
  }
  ReportAmounts report;
  if (check) {
    const QString path = monthFile(dbFolder(), QStringLiteral("raifo"), m2.get());
    std::vector<ReportRow> rows;
    if (QFile::exists(path))
      for (const ReportRow& r : readRows(path, code))
        if (r.vo.trimmed() == QLatin1String("2")) rows.push_back(r);
    if (rows.empty()) {
      ui::Question q;
      q.text = QStringLiteral("Нет отчёта об исполнении бюджета? МДК -не может быть выполнен. Выполните формирование отчета и "
                              "вернитесь к просмотру справочной таблице с учётом МДК.");
      q.title = QStringLiteral("Внимание!");
      q.buttons = ui::Buttons::YesNo;
      q.preselected = ui::Answer::No;
      q.icon = ui::Icon::Question;
      // The answer is not used: either one ends the entry.
      ui::interaction().ask(q);
      return;
    }
    report = reportAmounts(rows);
  }
  const QString monthPath = monthFile(dbFolder(), QStringLiteral("raifos"), m2.get());
  std::vector<TableRow> source;
  if (impext.get() == 0) {
    source = readTables(monthPath, code);
  } else {
    source = readTablePending();
    // Reset at once, so pending amounts serve a single entry and the next one reads the stored
    // month again.
    impext = 0;
  }

  // The working table from the schema.
  const QString schemaPath = tableOf(QStringLiteral("tsps"));
  if (!QFile::exists(schemaPath)) throw Error(QStringLiteral("Нет схемы справочной таблицы"), schemaPath);
  Schema schema = readWorkSchema(schemaPath, rub);
  const QString work = stationFile(QStringLiteral("q11.dbf"));
  // The area is closed first because the file under it is about to be replaced.
  shell::WorkAreas::session().close(QStringLiteral("q11"));
  {
    auto from = DbfTable::open(schemaPath, OpenMode::Shared);
    const std::vector<TableRow> all = readSchema(schemaPath);
    replaceWhole(work, work + QStringLiteral(".new"), schema.fields, [&](DbfTable& t) {
      for (uint32_t recno : schema.recnos) {
        const DbfRecord s = from->read(recno);
        DbfRecord r = t.blank();
        // Copied by field name, since the working table has fields the schema may lack; those stay
        // blank.
        for (int i = 0; i < t.fieldCount(); ++i) {
          const int at = from->fieldIndex(t.field(i).name);
          if (at >= 0) r.set(i, s.get(at));
        }
        t.append(r);
      }
    });
    QHash<uint32_t, size_t> byRecno;
    std::vector<TableRow> rows;
    // The schema's rows as stored rows, in the working table's order.
    size_t n = 0;
    from->scan([&](const DbfRecord& r) {
      // Turns a record number into an index of `all`, counting only rows not marked deleted: with
      // record 2 deleted, record 3 has index 1. This holds as long as readSchema returns the same
      // rows in the same order.
      if (!r.deleted()) byRecno.insert(r.recno(), n++);
      return true;
    });
    for (uint32_t recno : schema.recnos) rows.push_back(all[byRecno.value(recno)]);
    schema.rows = rows;
  }
  std::vector<RefLine> lines = readAmounts(work);
  if (!source.empty()) layTables(lines, source, rub);
  // A budget with no amounts yet shows all rows, as the filter would otherwise hide the lines to
  // be filled in.
  const bool onlyFilled = filled == 2 && !source.empty();

  std::vector<Decimal> inReport(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) inReport[i] = reportAmount(lines[i], report);
  const QString reportPath = stationFile(QStringLiteral("q50.dbf"));
  if (check) writeReport(reportPath, inReport);

  ui::MainWindow* m = ui::programWindow();
  const KeptState kept;
  const QString title = tableTitle(rnode.get(), shell::rdv.get(), check, rub);
  shell::vixod = 0;
  for (;;) {
    // Totals are made before the exit test. Ctrl+W sets `vixod` to 0, which recomputes and reopens
    // the browse; another key sets 1, which brings one last computation and then the break. So the
    // stored totals include the last amounts typed. Without a window there is a single pass.
    computeTotals(lines, formulas);
    writeAmounts(work, lines);
    if (shell::vixod.get() != 0 || !m) break;
    shell::KeepArea keep;
    engine::Cursor& c = shell::WorkAreas::session().open(QStringLiteral("q11"), work, OpenMode::Shared);
    std::unique_ptr<DbfTable> q50;
    if (check) {
      q50 = DbfTable::open(reportPath, OpenMode::Shared);
      DbfTable* t = q50.get();
      // Record n of `q11` pairs with record n of `q50`. The callback holds a bare pointer, so it
      // is taken down below before `q50` is destroyed.
      shell::setRuleRelation(QStringLiteral("q50"), [t](const DbfRecord& row) -> std::optional<DbfRecord> {
        if (row.recno() == 0 || row.recno() > t->recordCount()) return std::nullopt;
        return t->read(row.recno());
      });
    }
    ui::BrowseSpec spec;
    spec.name = check ? QStringLiteral("fsp") : QStringLiteral("fsp1");
    spec.title = check ? QStringLiteral("Ctrl-R -замена суммы в справочной по строке. ") + title : title;
    spec.readOnly = obs;
    spec.allowAppend = false;
    const QString picture = rub != 1 ? QStringLiteral("99 999 999 999")
                            : check  ? QStringLiteral("9 999 999 999 999.99")
                                     : QStringLiteral("99 999 999 999 999.99");
    const bool pictured = shell::vvvbrw.get() == 1;
    for (const char* f : {"vo", "kodsp", "kodso1", "ctr", "fm", "im"}) {
      ui::BrowseColumn col;
      col.field = QString::fromLatin1(f);
      const std::optional<QString> caption = refdata::dictionaryCaption(col.field);
      col.header = caption ? *caption : col.field;
      if (col.field == u"fm") {
        // Without the picture setting the amounts cannot be edited, even by a user who is not an
        // observer.
        col.readOnly = obs || !pictured;
        if (pictured) col.picture = picture;
      } else {
        col.readOnly = obs || caption.has_value();
      }
      spec.columns.push_back(col);
      if (check && col.field == u"fm") {
        ui::BrowseColumn rep;
        rep.header = QStringLiteral("В отчёте");
        rep.readOnly = true;
        if (pictured) rep.picture = picture;
        rep.compute = [&inReport](const DbfRecord& r) {
          return Value(r.recno() >= 1 && r.recno() <= inReport.size() ? inReport[r.recno() - 1] : Decimal());
        };
        spec.columns.push_back(rep);
      }
    }
    if (onlyFilled)
      spec.filter = [&](const DbfRecord& r) {
        const Decimal fm = r.get(QStringLiteral("fm")).number();
        // A zero row is hidden unless it fails the check: a checked line with 0 here and 500 in
        // the report stays visible. The amount comes from the record, so it is the current one,
        // and the other fields from `lines`.
        if (!fm.isZero()) return true;
        if (!check || r.recno() < 1 || r.recno() > lines.size()) return false;
        RefLine l = lines[r.recno() - 1];
        l.fm = fm;
        return failsCheck(l, inReport[r.recno() - 1]);
      };
    ui::BrowseWindow browse(c.table(), spec);
    shell::bcbrwtoolbar* bar = entryToolBar(m, QStringLiteral("Пересчёт итогов"));
    shell::otkrdoku = QStringLiteral("ctrl+w");
    shell::mgrbrw = spec.name;
    shell::basa = QStringLiteral("q11.dbf");
    shell::rbasa = QStringLiteral("oaotsp1.frx");
    shell::zag = spec.title;
    shell::usl_exl = QString();
    shell::uslprint = onlyFilled ? QStringLiteral("FOR fm <> 0") : QString();
    shell::armPalit();
    shell::armBrowse(browse, bar, &c);
    shell::vixod = 100;
    ui::runBrowse(*m, browse);
    const int endKey = browse.endKey();
    shell::mgrbrw = QString();
    shell::setRuleRelation(QStringLiteral("q50"), {});
    shell::WorkAreas::session().close(QStringLiteral("q11"));
    ui::interaction().wait(QStringLiteral("Выполняется пересчёт итогов по 2 разделу таблицы"), 0, true);
    // What the user typed (and Ctrl+R took) is the entered amount of the next pass.
    const std::vector<RefLine> typed = readAmounts(work);
    // Only the amounts come back from the table; computeTotals sets the marks again.
    for (size_t i = 0; i < lines.size() && i < typed.size(); ++i) lines[i].fm = typed[i].fm;
    shell::vixod = endKey == ui::key::CtrlW ? 0 : 1;
  }
  bool failed = false;
  // A failed check changes the title of the question but does not prevent saving.
  if (check)
    for (size_t i = 0; i < lines.size() && !failed; ++i) failed = failsCheck(lines[i], inReport[i]);
  // Observers leave here, before the store; for them only the working tables were written.
  if (obs) return;
  ui::Question q;
  q.text = QStringLiteral("Сохранить справочную таблицу к отчёту об исполнении бюджета на сервер?");
  q.title = check ? rnode.get().trimmed() + (failed ? kFailed : QString()) : rnode.get();
  q.buttons = ui::Buttons::YesNo;
  q.preselected = ui::Answer::Yes;
  q.icon = ui::Icon::Question;
  if (ui::interaction().ask(q) != ui::Answer::Yes) return;
  const std::vector<TableRow> rows = tablesToStore(lines, schema.rows, code);
  ensureReferenceFile(dbFolder(), m2.get());
  shell::WorkAreas::session().close(QStringLiteral("raifos") + m2.get());
  // The budget's stored rows of kinds "1" and "5" are not part of the entered table: the user
  // never saw them, so its store leaves them as they are.
  replaceSharedRows(
      monthPath,
      [&](const DbfTable& t, const DbfRecord& r) {
        // Selects the rows to be replaced: this budget's own, except the two kinds that
        // readWorkSchema also leaves out. If all amounts are zero, the old rows go and none take
        // their place.
        const QString vo = r.get(QStringLiteral("vo")).text().trimmed();
        return compareText(r.text(t.requireField(QStringLiteral("krn"))), code) == 0 && vo != QLatin1String("1") &&
               vo != QLatin1String("5");
      },
      [&](DbfTable& t) { appendTables(t, rows); });
}

void registerReferenceEntry() {
  auto filled = [] {
    // Read at each press, so the current choice counts. Without a frame or the option group the
    // answer is 2, filled rows only.
    Frame* f = activeFrame();
    if (!f) return 2;
    auto* g = f->page[1]->findChild<ui::OptionGroup*>(QStringLiteral("Optiongroup2"));
    return g ? g->value() : 2;
  };
  // The first callback runs the entry with the comparison against the report, the second without
  // it.
  formotraHooks().presses[QStringLiteral("2/Bcdobutton4")] = {[filled] { referenceEntry(true, filled()); },
                                                              [filled] { referenceEntry(false, filled()); }};
  formotraHooks().presses[QStringLiteral("2/Bcdobutton2")] = {[] {
                                                                if (!observer()) formulaBrowse();
                                                              },
                                                              nullptr};
  formotraHooks().presses[QStringLiteral("2/Bcdobutton3")] = {[] { schemaBrowse(); }, nullptr};
}

}  // namespace orve::exchange::receive
