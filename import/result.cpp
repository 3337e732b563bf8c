// The result of the description-driven import: the totals of `q33`, the hand-over table `q11`
// and its preview (run.h).
#include <QFileInfo>
#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "import/fields.h"
#include "import/keywords.h"
#include "import/run.h"
#include "platform/dbf/journal.h"
#include "platform/ui/browse.h"
#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"
#include "platform/ui/mainwindow.h"
#include "refdata/widths.h"
#include "shell/browsekit.h"
#include "shell/state.h"
#include "statement/posting.h"

namespace orve::import {

namespace {

// The code fields of a posting's side, each cut to its longest value in the result.
const QStringList kCodeFields{"rasdr", "rasdd", "rasddr", "rk", "cst", "cstv", "st", "ist", "dkd", "dkdr", "pvid"};
// Both the width of `rasd` and `rasd1` and the length the joined code is cut to, so the value fits
// its field.
constexpr int kRasdWidth = 30;

// A work table in memory: its layout and the values of its rows not marked deleted.
struct Loaded {
  std::vector<DbfField> fields;
  // Values stand in the order of `fields`, so one index from at() serves both; whoever changes one
  // must change the other alike.
  std::vector<std::vector<Value>> rows;
  // Case does not matter. A missing field gives -1, which callers must test before they index a
  // row with it.
  int at(const QString& name) const {
    for (size_t k = 0; k < fields.size(); ++k)
      if (fields[k].name.compare(name, Qt::CaseInsensitive) == 0) return int(k);
    return -1;
  }
};

// Takes the whole table into memory, so that callers can reshape it and store it under the same
// path. Rows marked deleted are not taken, and a later store() to that path therefore drops them
// for good.
Loaded load(const QString& path) {
  Loaded l;
  auto t = DbfTable::open(path, OpenMode::Shared);
  l.fields = t->fields();
  t->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    std::vector<Value> v;
    v.reserve(l.fields.size());
    for (int k = 0; k < t->fieldCount(); ++k) v.push_back(r.get(k));
    l.rows.push_back(std::move(v));
    return true;
  });
  return l;
}

// Written aside and swapped in: a failure leaves the table as it was.
void store(const QString& path, const Loaded& l) {
  replaceWhole(path, aside(path), l.fields, [&](DbfTable& t) {
    std::vector<DbfRecord> out;
    out.reserve(l.rows.size());
    for (const std::vector<Value>& v : l.rows) {
      DbfRecord r = t.blank();
      for (size_t k = 0; k < v.size(); ++k) r.set(int(k), v[k]);
      out.push_back(std::move(r));
    }
    if (!out.empty()) t.append(out);
  });
}

QString trimmedText(const Value& v) { return v.text().trimmed(); }

// The trimmed values of `field` in the rows of a classifier not marked deleted, with whether
// each is a total row (`it_str`); nullopt without the table or, when `needTotals`, without
// `it_str`.
std::optional<std::map<QString, bool>> classifierTotals(const QString& path, const char* field, bool needTotals) {
  if (!QFileInfo::exists(path)) return std::nullopt;
  auto t = DbfTable::open(path, OpenMode::Shared);
  const int f = fieldOf(*t, field), total = fieldOf(*t, "it_str");
  if (f < 0 || (needTotals && total < 0)) return std::nullopt;
  std::map<QString, bool> out;
  t->scan([&](const DbfRecord& r) {
    if (!r.deleted()) {
      bool& isTotal = out[r.text(f).trimmed()];
      // A code may stand in several rows: one total row among them is enough to make it a total,
      // whatever the order. Without `it_str` each code is an ordinary one.
      isTotal = isTotal || (total >= 0 && r.get(total).logical());
    }
    return true;
  });
  return out;
}

// A field of the result: where its value comes from.
struct OutField {
  // A value comes either from `constant` or from the q33 field at `source`; one of the two must be
  // set, as buildResult() indexes the source row when there is no constant.
  DbfField def;
  int source = -1;   // the field of q33, or -1
  bool code = false;  // a code field: trimmed
  std::optional<Value> constant;
};

struct Layout {
  std::vector<OutField> fields;
  // The pointer leads into the vector and does not outlive the next field added.
  OutField* find(const QString& name) {
    for (OutField& f : fields)
      if (f.def.name.compare(name, Qt::CaseInsensitive) == 0) return &f;
    return nullptr;
  }
  // A field added, or the one of that name taking its place.
  void set(OutField f) {
    if (OutField* x = find(f.def.name)) {
      // The new field takes over the old one's place, source and constant, but two character
      // fields keep the greater width: a 20-wide `rasdd` put over a 25-wide one stays 25 wide.
      if (f.def.type == 'C' && x->def.type == 'C') f.def.width = std::max(f.def.width, x->def.width);
      *x = f;
    } else {
      fields.push_back(f);
    }
  }
};

OutField constant(const DbfField& def, const Value& v) {
  OutField f;
  f.def = def;
  f.constant = v;
  return f;
}

OutField text(const QString& name, const QString& value) {
  // An empty text still needs a column one character wide, and 254 is the most a dBase character
  // field holds.
  return constant(DbfField::C(name, std::clamp(int(value.size()), 1, 254)), value);
}

}  // namespace

// ---- Totals ----

Totals totalsOf(const QString& q33Path, const RunValues& run, const QString& tsp14Path) {
  // Has a side effect besides summing: it may rewrite the amounts of q33. It therefore belongs
  // before buildResult(), which copies `sumst` and may leave `sumk` out.
  Totals out;
  auto t = DbfTable::open(q33Path, OpenMode::Shared);
  const int sumst = fieldOf(*t, "sumst"), sumk = fieldOf(*t, "sumk"), st = fieldOf(*t, "st");
  // `amounts` is set past this test, so without a numeric `sumst` soobOf() gives an empty text
  // instead of zero totals.
  if (sumst < 0 || (t->field(sumst).type != 'N' && t->field(sumst).type != 'F')) return out;
  out.amounts = true;
  // With no account given, `sumk` is folded into `sumst` and set to zero, so a second call adds
  // nothing: 100.00 and 20.00 become 120.00 and 0.00, and stay so. Rows marked deleted are folded
  // too, because their amounts may go into the excluded sum below.
  if (sumk >= 0 && run.chet.isEmpty()) {
    std::vector<DbfRecord> merged;
    t->scan([&](const DbfRecord& r) {
      DbfRecord n = r;
      n.set(sumst, r.number(sumst) + r.number(sumk));
      n.set(sumk, Decimal::fromInt(0, 2));
      merged.push_back(std::move(n));
      return true;
    });
    // The rows are gathered during the scan and written after it, in one go under the file lock.
    if (!merged.empty()) writeUnderFileLock(*t, [&] { t->write(merged); });
  }
  // Stays empty when `st`, the classifier or its `it_str` is missing; then each deleted row counts
  // as excluded.
  std::set<QString> totalRows;
  if (st >= 0)
    if (const auto kinds = classifierTotals(tsp14Path, "st", false))
      for (const auto& [code, total] : *kinds)
        if (total) totalRows.insert(code);
  t->scan([&](const DbfRecord& r) {
    const Decimal a = r.number(sumst);
    if (!r.deleted()) {
      out.accepted += a;
      out.total += a;
    } else if (st < 0 || !totalRows.count(r.text(st).trimmed())) {
      out.excluded += a;
      out.total += a;
    }
    return true;
  });
  return out;
}

QString soobOf(const Totals& t) {
  if (!t.amounts) return {};
  QString s = QStringLiteral("Передано ") + t.total.toString(2) + QStringLiteral("; Принято ") + t.accepted.toString(2);
  // The test is on the sum, so excluded rows of 5 and -5 cancel out and are not mentioned.
  if (!t.excluded.isZero()) s += QStringLiteral("; Не принято ") + t.excluded.toString(2);
  return s;
}

// ---- The hand-over table ----

Sides sidesOf(const QString& debit, const QString& credit) {
  const bool suffixed = debit.contains(QStringLiteral("510"));
  // Positions count from zero, so these are the seventh to ninth characters. Debit "120111510" has
  // "510" there and gives Credit; credit "130405610" with no "510" in the debit gives Debit.
  const bool oneSide = debit.mid(6, 3) == QStringLiteral("510") || credit.mid(6, 3) == QStringLiteral("610");
  if (oneSide) return suffixed ? Sides::Credit : Sides::Debit;
  // Both sides; with "510" elsewhere in the debit account the copies would repeat the names.
  return Sides::Both;
}

// Works in two passes: first the layout is settled, field by field, with later settings replacing
// earlier ones of the same name; then each row of q33 is laid out by it and its composite codes
// are filled in. Nothing is written until the last line, so a failure on the way leaves an earlier
// q11 as it was.
void buildResult(const QString& q33Path, const QString& q11Path, const RunValues& run, int kolscst, int st) {
  const Loaded q33 = load(q33Path);
  const bool lease = shell::vvvkrn.get().trimmed() == QStringLiteral("1032");
  const QStringList leftOut =
      run.balances ? QStringList{"inn", "kpp", "rasr", "rasp", "rasdd1", "rasdd", "z_v", "period_z", "edizm", "st", "st1"}
                   : QStringList{"org", "inn", "kpp", "sumk", "rasr", "rasp"};
  const Sides sides = sidesOf(run.debit, run.credit);
  const QString suffix = sides == Sides::Credit ? QStringLiteral("1") : QString();

  Layout layout;
  // Set after the main loop, so a copy such as `rk1` replaces a q33 field that already bears that
  // name, wherever it stood.
  std::vector<OutField> copies;
  std::set<QString> codes;  // the code fields present
  for (size_t k = 0; k < q33.fields.size(); ++k) {
    const DbfField& f = q33.fields[k];
    const QString name = f.name.toLower();
    if (leftOut.contains(name)) continue;
    OutField o;
    o.def = f;
    o.def.name = name;
    o.source = int(k);
    if (kCodeFields.contains(name) && f.type == 'C') {
      int width = 0;
      for (const std::vector<Value>& r : q33.rows) width = std::max(width, int(trimmedText(r[k]).size()));
      // Widths come from the trimmed values: "001 " and "12" give 3. A field blank in all rows
      // still gets width 1, or 5 for `pvid`.
      o.def.width = std::max(width, name == QStringLiteral("pvid") && width == 0 ? 5 : 1);
      o.code = true;
      o.def.name = name + suffix;
      // The name goes in without its suffix, so the test for a composite code below works for
      // either side.
      codes.insert(name);
      if (sides == Sides::Both) {
        OutField copy = o;
        copy.def.name = name + QStringLiteral("1");
        copies.push_back(copy);
      }
    }
    layout.set(o);
  }
  for (const OutField& c : copies) layout.set(c);
  const bool composite = codes.count(QStringLiteral("rk")) && codes.count(QStringLiteral("rasdr")) && codes.count(QStringLiteral("cst")) &&
                         codes.count(QStringLiteral("cstv"));
  // The blanks serve to give the fields their width; the row loop puts the joined code in their
  // place.
  if (composite) {
    if (sides != Sides::Credit) layout.set(text(QStringLiteral("rasd"), QString(kRasdWidth, QLatin1Char(' '))));
    if (sides != Sides::Debit) layout.set(text(QStringLiteral("rasd1"), QString(kRasdWidth, QLatin1Char(' '))));
  }
  if (!run.kodbk.isEmpty()) {
    // The list for an import without balances leaves `org` out; here it is brought back from q33
    // for this one setting.
    if (lease && !layout.find(QStringLiteral("org"))) {
      const int org = q33.at(QStringLiteral("org"));
      if (org >= 0) {
        OutField o;
        o.def = q33.fields[size_t(org)];
        o.def.name = QStringLiteral("org");
        o.source = org;
        layout.set(o);
      }
    }
    // These come after the copied fields on purpose: the given code then replaces whatever q33
    // held under the same names, in all rows.
    layout.set(text(QStringLiteral("rasdd1"), run.kodbk));
    layout.set(text(QStringLiteral("rasdd"), run.kodbk));
    if (!run.balances) {
      layout.set(text(QStringLiteral("dkd"), run.dkd));
      layout.set(text(QStringLiteral("dkd1"), run.dkd));
    }
  }
  // Set last, so the marks of this run win over fields of the same names that came from q33.
  const auto [zv, period] = periodMarks(run.period);
  layout.set(constant(DbfField::C(QStringLiteral("z_v"), 1), zv));
  layout.set(constant(DbfField::C(QStringLiteral("period_z"), 13), period));
  layout.set(constant(DbfField::N(QStringLiteral("edizm"), 10, 0), 1));

  Loaded q11;
  for (const OutField& f : layout.fields) q11.fields.push_back(f.def);
  const auto index = [&](const QString& name) { return q11.at(name); };
  // Each side's own fields: the unsuffixed ones and the copies with "1".
  struct SideFields {
    // An index is -1 where the side lacks the field, as with a one-sided layout; each use below
    // allows for that.
    int rasd, rasdd, rk, rasdr, cst, cstv, pvid, st;
  };
  std::vector<SideFields> sideFields;
  for (const QString& s : {QString(), QStringLiteral("1")})
    sideFields.push_back({index(QStringLiteral("rasd") + s), index(QStringLiteral("rasdd") + s), index(QStringLiteral("rk") + s),
                          index(QStringLiteral("rasdr") + s), index(QStringLiteral("cst") + s), index(QStringLiteral("cstv") + s),
                          index(QStringLiteral("pvid") + s), index(QStringLiteral("st") + s)});
  const auto textAt = [](const std::vector<Value>& r, int k) { return k < 0 ? QString() : r[size_t(k)].text(); };
  q11.rows.reserve(q33.rows.size());
  for (const std::vector<Value>& src : q33.rows) {
    std::vector<Value> r;
    r.reserve(layout.fields.size());
    for (const OutField& f : layout.fields) {
      // The constant is tested first, since such a field has source -1 and must not reach the
      // indexing below.
      if (f.constant)
        r.push_back(*f.constant);
      else if (f.code)
        r.push_back(trimmedText(src[size_t(f.source)]).left(f.def.width));
      else
        r.push_back(src[size_t(f.source)]);
    }
    for (const SideFields& s : sideFields) {
      if (s.rasdd >= 0 && s.rk >= 0) {
        const QString rk = textAt(r, s.rk).trimmed(), rasdd = textAt(r, s.rasdd).trimmed();
        // The first three characters of a full 20-character code give way to the row's own `rk`:
        // "075" and "00007020000000000244" make "07507020000000000244". Other lengths are left
        // alone, as the positions would not be certain.
        if (rk.size() == 3 && rasdd.size() == 20) r[size_t(s.rasdd)] = rk + rasdd.mid(3);
      }
      if (s.rasd >= 0) {
        // Reads the row already laid out, so the parts are the trimmed and cut ones; a missing
        // `pvid` or `st` enters as an empty part.
        const statement::ExpenseCode c{textAt(r, s.rk).trimmed(),   textAt(r, s.rasdr).trimmed(), textAt(r, s.cst).trimmed(),
                                       textAt(r, s.cstv).trimmed(), textAt(r, s.pvid).trimmed(),  textAt(r, s.st).trimmed()};
        r[size_t(s.rasd)] = statement::joinRasd(c, kolscst, st).left(kRasdWidth);
      }
    }
    q11.rows.push_back(std::move(r));
  }
  store(q11Path, q11);
}

void keepKindsOfExpenses(const QString& q11Path, const QString& tsp13Path) {
  Loaded q11 = load(q11Path);
  const int cstv = q11.at(QStringLiteral("cstv"));
  if (cstv < 0) return;
  const auto threeCharacters = [&](const std::vector<Value>& r) { return trimmedText(r[size_t(cstv)]).size() == 3; };
  // Without this test a table with no three-character value would lose all its rows to the filter
  // below.
  if (std::none_of(q11.rows.begin(), q11.rows.end(), threeCharacters)) return;
  const auto kinds = classifierTotals(tsp13Path, "cstv", true);
  // Without the table or its total marks the filter cannot judge the codes, so the user is told
  // and q11 stays whole.
  if (!kinds) {
    ui::interaction().message(QStringLiteral("Выполните корректировку структуры и обновление классификатора видов расходов"));
    return;
  }
  // Once one three-character code is present, the rest must be known and not totals. If the
  // classifier lists "244" as ordinary and "240" as a total, "244" stays, while "240", an unlisted
  // code and a blank one go.
  std::erase_if(q11.rows, [&](const std::vector<Value>& r) {
    const auto k = kinds->find(trimmedText(r[size_t(cstv)]));
    return !threeCharacters(r) || k == kinds->end() || k->second;
  });
  store(q11Path, q11);
}

// Moves the contract's number and date into fields of their own and blanks the old ones, whose
// columns remain. Without `nd0` nothing changes, even if `dd0` is there. Run it once on a result,
// since each run adds the two fields again.
void contractFields(const QString& q11Path) {
  Loaded q11 = load(q11Path);
  const int nd0 = q11.at(QStringLiteral("nd0")), dd0 = q11.at(QStringLiteral("dd0"));
  if (nd0 < 0) return;
  q11.fields.push_back(DbfField::C(QStringLiteral("ndog"), refdata::width::ndog));
  q11.fields.push_back(DbfField::D(QStringLiteral("ddog")));
  for (std::vector<Value>& r : q11.rows) {
    // The two values are added in the order of the fields above; the indexes found earlier hold,
    // because both go to the end.
    r.push_back(trimmedText(r[size_t(nd0)]));
    r.push_back(dd0 >= 0 ? Value(r[size_t(dd0)].date()) : Value::emptyDate());
    r[size_t(nd0)] = QString();
    if (dd0 >= 0) r[size_t(dd0)] = Value::emptyDate();
  }
  store(q11Path, q11);
}

bool previewResult(const QString& q11Path, const QString& soob) {
  ui::MainWindow* m = ui::programWindow();
  // With no program window the answer is true at once and the table is not opened, so a run
  // without the window is not held up.
  if (!m) return true;
  auto t = DbfTable::open(q11Path, OpenMode::Shared);
  static const std::map<QString, QString> fixed{{"nd", "Дебет"},
                                                {"nk", "Кредит"},
                                                {"chet", "Бюджетный счет"},
                                                {"period_z", "Запись в базу данных с заменой инф."},
                                                {"dv", "Дата записи"}};
  static const QStringList hidden{"edizm", "z_v", "nbank", "nomb"};
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("q11");
  spec.title = soob + QStringLiteral(" Esc -отказ от импорта.");
  for (const DbfField& f : t->fields()) {
    const QString name = f.name.toLower();
    if (hidden.contains(name)) continue;
    ui::BrowseColumn c;
    c.field = f.name;
    c.header = f.name;
    if (const auto it = fixed.find(name); it != fixed.end()) c.header = it->second;
    // A heading is chosen in three steps, the later one winning: the field's name, the fixed
    // heading, then the first keyword entry whose `masc` matches. Entries with a blank `masc` are
    // passed over.
    for (const KeywordEntry& k : max_ar())
      if (!k.masc.trimmed().isEmpty() && k.masc.trimmed().toLower() == name) {
        c.header = k.masi.trimmed();
        break;
      }
    spec.columns.push_back(c);
  }
  return shell::showReadOnly(*m, *t, spec);
}

}  // namespace orve::import
