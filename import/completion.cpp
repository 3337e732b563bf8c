// The completion of imported postings and the classifier checks (completion.h).
#include "import/completion.h"

#include <QFileInfo>
#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "import/checks.h"
#include "import/fields.h"
#include "import/for_impv.h"
#include "import/layouts.h"
#include "import/registers.h"
#include "platform/core/codepage.h"
#include "platform/core/datetext.h"
#include "platform/core/error.h"
#include "platform/ui/browse.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "refdata/klassif.h"
#include "shell/browsekit.h"
#include "shell/roles.h"
#include "shell/state.h"

namespace orve::import {

namespace {

QString L(const char* s) { return QString::fromUtf8(s); }

// A work table held whole in memory: its fields and rows (text fields right-trimmed), written
// back in one pass (the table is this workstation's own).
struct Work {
  QString path;
  std::vector<DbfField> fields;
  struct Row {
    // Holds one value per entry of `fields`, at the same index. ensure() extends the field list
    // and every row together; code that adds a field any other way must do the same, because
    // save() and the getters index `v` by field position without a check.
    std::vector<Value> v;
    // The mark travels from load() through save(), so an excluded row stays in the table as a
    // deleted record. each() and any() pass over such rows; a loop written directly over `rows`
    // sees them too.
    bool deleted = false;
  };
  std::vector<Row> rows;

  static Work load(const QString& path) {
    Work w;
    w.path = path;
    auto t = DbfTable::open(path, OpenMode::Shared);
    w.fields = t->fields();
    t->scan([&](const DbfRecord& r) {
      Row row;
      row.deleted = r.deleted();
      for (int k = 0; k < t->fieldCount(); ++k) {
        Value v = r.get(k);
        // Only the padding on the right goes; leading blanks survive. Comparisons of codes
        // therefore use trimmed(), while code that cuts accounts by position reads text().
        if (w.fields[size_t(k)].type == 'C') v = Value(rtrim(v.text()));
        row.v.push_back(v);
      }
      w.rows.push_back(std::move(row));
      return true;
    });
    return w;
  }
  // Nothing changed in memory reaches the table before this call. Whoever runs proverka or dobavl,
  // which work on the table by its path, has to save first and load again afterwards to see the
  // rows they marked.
  void save() const {
    replaceWhole(path, aside(path), fields, [&](DbfTable& out) {
      std::vector<DbfRecord> recs;
      for (const Row& row : rows) {
        DbfRecord r = out.blank();
        for (size_t k = 0; k < fields.size(); ++k) {
          const DbfField& f = fields[k];
          const Value& v = row.v[k];
          // A null value is not set, so the field stays as in the blank record. Below, a character
          // value is cut to its field width, and a text held for a numeric field is parsed, with
          // zero taken when it does not parse.
          if (v.isNull()) continue;
          if (f.type == 'C')
            r.set(int(k), v.text().left(f.width));
          else if ((f.type == 'N' || f.type == 'F') && !v.isNumber())
            r.set(int(k), Value(Decimal::parse(v.text().trimmed()).value_or(Decimal())));
          else
            r.set(int(k), v);
        }
        r.setDeleted(row.deleted);
        recs.push_back(std::move(r));
      }
      if (!recs.empty()) out.append(recs);
    });
  }
  // The position of a field, case ignored, so "nd" finds ND. The result is -1 when the table has
  // no such field, and the accessors below turn that into an empty or zero result instead of
  // failing.
  int at(const QString& name) const {
    for (size_t k = 0; k < fields.size(); ++k)
      if (fields[k].name.compare(name, Qt::CaseInsensitive) == 0) return int(k);
    return -1;
  }
  bool has(const char* name) const { return at(L(name)) >= 0; }
  // A missing field and a blank one both come back as an empty string. Where the difference
  // matters, callers ask has() first.
  QString text(const Row& r, const char* name) const {
    const int k = at(L(name));
    if (k < 0) return {};
    return r.v[size_t(k)].isNumber() ? r.v[size_t(k)].number().toString() : r.v[size_t(k)].text();
  }
  QString trimmed(const Row& r, const char* name) const { return text(r, name).trimmed(); }
  Decimal number(const Row& r, const char* name) const {
    const int k = at(L(name));
    if (k < 0) return {};
    const Value& v = r.v[size_t(k)];
    return v.isNumber() ? v.number() : Decimal::parse(v.text().trimmed()).value_or(Decimal());
  }
  // A field the table lacks is passed over silently, which lets one rule serve tables of different
  // layouts. A value that must be kept needs ensure() before it.
  void set(Row& r, const char* name, const Value& v) const {
    const int k = at(L(name));
    if (k >= 0) r.v[size_t(k)] = v;
  }
  // A character field added at the end when missing, or widened to `width`.
  void ensure(const char* name, int width) {
    const int k = at(L(name));
    // An existing field is only ever widened, and only when it is a character field: asked for 20,
    // a width of 13 becomes 20 and a width of 25 stays. Without widening first, save() would cut
    // the longer values set later.
    if (k >= 0) {
      if (fields[size_t(k)].type == 'C' && fields[size_t(k)].width < width) fields[size_t(k)].width = width;
      return;
    }
    fields.push_back(DbfField::C(L(name), width));
    for (Row& r : rows) r.v.push_back(Value(QString()));
  }
  template <class F>
  void each(F f) {
    // `f` may change the row or mark it deleted, but must not add to or remove from `rows`, since
    // that would invalidate the running loop. Rules that multiply or merge rows collect them in a
    // separate vector and swap it in afterwards.
    for (Row& r : rows)
      if (!r.deleted) f(r);
  }
  bool any(const std::function<bool(const Row&)>& f) const {
    return std::any_of(rows.begin(), rows.end(), [&](const Row& r) { return !r.deleted && f(r); });
  }
};

// The rows of a classifier of the database folder not marked deleted, by field name; none when
// the table is missing.
struct Classifier {
  // The keys are field names in lower case, as readClassifier stores them, so get() has to be
  // asked in lower case; an upper case name would read as a missing field and give an empty
  // string.
  std::vector<std::map<QString, Value>> rows;
  QString get(size_t i, const char* name) const {
    const auto it = rows[i].find(L(name));
    if (it == rows[i].end()) return {};
    return it->second.isNumber() ? it->second.number().toString() : rtrim(it->second.text());
  }
};
// The result is a snapshot. Rows that appendMissing or dobavl add later are not in it, so a caller
// that needs them reads the classifier again.
Classifier readClassifier(const QString& name) {
  Classifier c;
  const QString path = databaseTable(name + QStringLiteral(".dbf"));
  if (!QFileInfo::exists(path)) return c;
  auto t = DbfTable::open(path, OpenMode::Shared);
  t->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    std::map<QString, Value> row;
    for (int k = 0; k < t->fieldCount(); ++k) row[t->field(k).name.toLower()] = r.get(k);
    c.rows.push_back(std::move(row));
    return true;
  });
  return c;
}

}  // namespace

// Appends to a classifier, without a question, the rows whose key it does not hold: looked for
// again under its file lock (rows marked deleted recalled), so two workstations add a row once.
// The observer role appends nothing.
void appendMissing(const QString& name, const std::vector<std::map<QString, QString>>& wanted,
                   const std::function<QString(const std::function<QString(const char*)>&)>& key) {
  if (wanted.empty() || shell::roles::beginsObserver(shell::grparol.get())) return;
  const QString path = databaseTable(name + QStringLiteral(".dbf"));
  if (!QFileInfo::exists(path)) return;
  auto t = DbfTable::open(path, OpenMode::Shared);
  underFileLock(*t, [&] {
    // The refresh comes after the lock is held: only then can the scan below count on seeing what
    // another workstation wrote between the opening and the lock.
    t->refresh();
    // For several deleted rows of one key the first one scanned is remembered, because emplace
    // does not overwrite, so at most one row per key is recalled.
    std::map<QString, uint32_t> deleted;
    std::set<QString> live;
    t->scan([&](const DbfRecord& r) {
      // The key function receives a field getter rather than a row, so the same function builds
      // keys from table records here and from the wanted maps below. Both getters trim and return
      // an empty string for an absent field, which keeps the two kinds of key comparable.
      const QString k = key([&](const char* f) {
        const int at = fieldOf(*t, f);
        return at < 0 ? QString() : r.text(at).trimmed();
      });
      if (r.deleted())
        deleted.emplace(k, r.recno());
      else
        live.insert(k);
      return true;
    });
    std::vector<DbfRecord> appended;
    for (const auto& w : wanted) {
      const QString k = key([&](const char* f) {
        const auto it = w.find(L(f));
        return it == w.end() ? QString() : it->second.trimmed();
      });
      // The key is entered as live at once, so a second wanted row with the same key is skipped
      // even though the first is not yet in the table.
      if (live.count(k)) continue;
      live.insert(k);
      const auto d = deleted.find(k);
      // A recalled row loses its deletion mark and nothing else: it keeps its old field values,
      // and the other values of the wanted row are not written into it.
      if (d != deleted.end()) {
        t->setDeleted(d->second, false);
        continue;
      }
      DbfRecord r = t->blank();
      for (const auto& [f, v] : w) {
        // Names the classifier does not have, and fields that are not character fields, are left
        // out. This lets callers offer values such as `kod` or `klient` without knowing the
        // table's exact structure.
        const int at = t->fieldIndex(f);
        if (at >= 0 && t->field(at).type == 'C') r.set(at, v.left(t->field(at).width));
      }
      appended.push_back(r);
    }
    if (!appended.empty()) t->append(appended);
  });
}

// The kinds are part of the key, so one pair of accounts with kinds 1/1 and again with 2/2 makes
// two rows. The separator keeps neighbouring parts apart: "12" and "3" do not read the same as "1"
// and "23".
QString tsp4Key(const std::function<QString(const char*)>& f) {
  return f("nd") + QLatin1Char('|') + f("nk") + QLatin1Char('|') + f("prd") + QLatin1Char('|') + f("prk");
}

namespace {

// Pairs of accounts without an asterisk that `tsp4` lacks with the kinds `kind`/`kind`.
void appendPairs(Work& w, const QString& kind) {
  if (!w.has("nd") || !w.has("nk")) return;
  std::vector<std::map<QString, QString>> wanted;
  std::set<QString> seen;
  w.each([&](Work::Row& r) {
    const QString nd = w.trimmed(r, "nd"), nk = w.trimmed(r, "nk");
    // An asterisk marks a digit of the account that a later rule still has to fill, so such a pair
    // is not yet fit for the classifier. Rules that fill accounts must therefore run before this
    // function if their pairs are to be added.
    if (nd.isEmpty() || nk.isEmpty() || nd.contains(QLatin1Char('*')) || nk.contains(QLatin1Char('*'))) return;
    if (!seen.insert(nd + QLatin1Char('|') + nk).second) return;
    wanted.push_back({{QStringLiteral("nd"), nd}, {QStringLiteral("nk"), nk}, {QStringLiteral("prd"), kind}, {QStringLiteral("prk"), kind}});
  });
  appendMissing(QStringLiteral("tsp4"), wanted, tsp4Key);
}

// Positions count from 1 here, unlike QString::mid: mid("120551561", 2, 3) gives "205". Past the
// end the result is shorter or empty, so comparisons on short accounts simply fail to match.
QString mid(const QString& s, int from1, int n) { return s.mid(from1 - 1, n); }
// Pads but does not cut: "7" to three places is "007", while a text already longer than `n` comes
// back whole.
QString padLeft(const QString& s, int n) { return s.size() >= n ? s : QString(n - s.size(), QLatin1Char('0')) + s; }
// Gives 0 when `grgod` is not a number, and every test against 2016 then takes the branch for
// earlier years.
int year() { return shell::grgod.get().trimmed().toInt(); }
bool hasCorrespondence(const RunValues& run) { return !run.ndnk.trimmed().isEmpty(); }

// A day and month, then a year of four digits, else of `grgod`.
QDate documentDate(QString text) {
  text = text.trimmed();
  // A text under ten characters keeps its first six and takes the year from `grgod`: with `grgod`
  // 2024, "05.03.24" becomes "05.03." and then "05.03.2024". Anything after the tenth character is
  // ignored.
  if (text.size() < 10) text = text.left(6) + shell::grgod.get().trimmed();
  return dayMonthYear(text.left(10));
}

// Derives `nrs` from the full name in `org` and clears `nomb`. Because it overwrites both, any
// search in the organisation classifier has to come after it, as in completeFirst.
void shortNames(Work& w) {
  if (!w.has("org")) return;
  w.each([&](Work::Row& r) {
    w.set(r, "nomb", QString());
    w.set(r, "nrs", shortName(w.trimmed(r, "org")));
  });
}

// Copies `nrs` and `nomb` from the first classifier row, in table order, whose field equals the
// row's value, or holds it as a part when `contains` is set. A row without a match keeps what it
// had.
void organisationsBy(Work& w, const char* field, const char* classifierField, bool contains = false) {
  if (!w.has(field)) return;
  const Classifier org = readClassifier(QStringLiteral("bsporg1"));
  w.each([&](Work::Row& r) {
    const QString v = w.trimmed(r, field);
    // Needed above all for the `contains` search: every string contains the empty one, so a blank
    // value would otherwise take the first organisation of the table.
    if (v.isEmpty()) return;
    for (size_t i = 0; i < org.rows.size(); ++i) {
      const QString o = org.get(i, classifierField).trimmed();
      if (contains ? o.contains(v) : o == v) {
        w.set(r, "nrs", org.get(i, "nrs"));
        w.set(r, "nomb", org.get(i, "nomb"));
        return;
      }
    }
  });
}


bool totalWord(const QString& pvid) { return pvid == QStringLiteral("Итого") || pvid == QStringLiteral("Всего"); }

// Rows put before the user in a browse of a scratch table of the workstation, the first
// column a mark column the user types "1" into, the columns `editable` open to typing too: the
// rows as left, the mark first. Without a program window the rows come back unmarked.
std::vector<QStringList> browsedRows(const QString& title, const QStringList& headers, const std::vector<QStringList>& rows,
                                     const std::set<int>& editable = {}) {
  // Built before anything else, so that the early return already has the promised shape: one entry
  // per input row, in the same order, with an empty mark in front.
  std::vector<QStringList> out;
  for (const QStringList& r : rows) out.push_back(QStringList{QString()} + r);
  ui::MainWindow* m = ui::programWindow();
  if (!m || rows.empty()) return out;
  const QString path = stationTable(QStringLiteral("q_vib.dbf"));
  std::vector<DbfField> fields{DbfField::C(QStringLiteral("vib"), 1)};
  for (int k = 1; k < headers.size(); ++k) {
    int width = 1;
    // Column k of the table is element k - 1 of the row, because the mark column takes place 0.
    // Widths come from the longest value shown; columns open to typing get at least 20 so there is
    // room to enter something.
    for (const QStringList& r : rows) width = std::max(width, int(r.value(k - 1).size()));
    if (editable.count(k)) width = std::max(width, 20);
    fields.push_back(DbfField::C(QStringLiteral("f%1").arg(k), width));
  }
  // Clears a table left behind by an earlier browse before the same name is created again.
  QFile::remove(path);
  {
    auto t = DbfTable::create(path, fields);
    std::vector<DbfRecord> recs;
    for (const QStringList& r : rows) {
      DbfRecord rec = t->blank();
      for (int k = 1; k < headers.size(); ++k) rec.set(k, r.value(k - 1));
      recs.push_back(rec);
    }
    t->append(recs);
    ui::BrowseSpec spec;
    spec.name = QStringLiteral("q_vib");
    spec.title = title;
    for (int k = 0; k < headers.size(); ++k) {
      ui::BrowseColumn c;
      c.field = fields[size_t(k)].name;
      c.header = headers[k];
      c.readOnly = k > 0 && !editable.count(k);
      spec.columns.push_back(c);
    }
    // Appending is off so that records and `out` stay one to one.
    spec.allowAppend = false;
    ui::BrowseWindow w(*t, spec);
    shell::armBrowse(w);
    ui::runBrowse(*m, w);
  }
  {
    auto t = DbfTable::open(path, OpenMode::Shared);
    t->scan([&](const DbfRecord& r) {
      // Record numbers start at 1 and the records were appended in the order of `rows`, so recno -
      // 1 is the index in `out`. Callers rely on that order to match a mark to the row they
      // offered.
      if (r.recno() - 1 < out.size())
        for (int k = 0; k < headers.size(); ++k) out[r.recno() - 1][k] = r.text(k).trimmed();
      return true;
    });
  }
  QFile::remove(path);
  return out;
}

// The kinds of funds of the rows with a revenue code (`alone` false) or without one: the
// revenue code, additional classification and kind taken from the revenue classifier. False
// when the user refuses the codes to add.
bool kindsOfFunds(RunContext& c, bool alone) {
  // The code side is set before any question is asked, so it stays "1" even when the user then
  // refuses and the function returns false.
  c.codeSide = QStringLiteral("1");
  Work w = Work::load(c.q33);
  Classifier tsp2n = readClassifier(QStringLiteral("tsp2n"));
  std::set<QString> kinds, codes;
  for (size_t i = 0; i < tsp2n.rows.size(); ++i) {
    kinds.insert(tsp2n.get(i, "kim").trimmed());
    codes.insert(tsp2n.get(i, "rasd").trimmed());
  }
  const auto kindOf = [&](const Work::Row& r) { return kindOfFunds(w.trimmed(r, "pvid")); };
  const auto listed = [&](const Work::Row& r) {
    const QString p = w.trimmed(r, "pvid");
    return !p.isEmpty() && !totalWord(p);
  };
  QStringList unknown;
  w.each([&](Work::Row& r) {
    // With revenue codes present, a row whose code the classifier lacks is not reported here,
    // since the next step offers that code together with its kind. The message only warns; the run
    // goes on after it.
    if (!listed(r) || (!alone && !codes.count(w.trimmed(r, "rasdd")))) return;
    const QString k = kindOf(r);
    if (!kinds.count(k) && !unknown.contains(k)) unknown << k;
  });
  if (!unknown.isEmpty())
    ui::interaction().message((alone ? L(" В классификаторе кодов доходов не обнаружены типы средств: ")
                                     : L("В классификаторе кодов доходов не обнаружены типы средств: ")) +
                                  unknown.join(QStringLiteral(", ")),
                              L("Внимание!"));
  if (!alone) {
    // Revenue codes the classifier lacks, added once the user agrees.
    std::vector<std::map<QString, QString>> wanted;
    QStringList shown;
    std::set<QString> seen;
    w.each([&](Work::Row& r) {
      const QString code = w.trimmed(r, "rasdd");
      if (!listed(r) || codes.count(code) || code.contains(QStringLiteral("0000000000000"))) return;
      // A code is wanted once for each kind it occurs with but listed to the user once: code X
      // with kinds 01.02.03 and 01.02.04 gives two classifier rows and one entry in the question.
      if (!seen.insert(code + QLatin1Char('|') + kindOf(r)).second) return;
      if (!shown.contains(code)) shown << code;
      wanted.push_back({{QStringLiteral("rasd"), code}, {QStringLiteral("kim"), kindOf(r)}, {QStringLiteral("dkd"), w.trimmed(r, "dkd")}});
    });
    if (!wanted.empty()) {
      const QString text = L("В классификаторе кодов доходов не обнаружены коды доходов: ") + shown.join(QStringLiteral(", "));
      if (shell::roles::beginsObserver(shell::grparol.get())) {
        ui::interaction().message(text, L("Прерывание"));
        return false;
      }
      ui::Question q;
      q.text = text;
      q.title = L("Добавить в классификатор кодов доходов?");
      q.buttons = ui::Buttons::YesNo;
      q.preselected = ui::Answer::No;
      q.icon = ui::Icon::Question;
      // A refusal leaves before save(), so the work table stays as it was on entry.
      if (ui::interaction().ask(q) != ui::Answer::Yes) return false;
      appendMissing(QStringLiteral("tsp2n"), wanted, [](const std::function<QString(const char*)>& f) {
        return f("rasd") + QLatin1Char('|') + f("kim") + QLatin1Char('|') + f("dkd");
      });
      // Read again so that the rows just added take part in the search below; the first snapshot
      // does not hold them.
      tsp2n = readClassifier(QStringLiteral("tsp2n"));
    }
    w.ensure("kim", 8);
    w.each([&](Work::Row& r) {
      const QString code = w.trimmed(r, "rasdd"), kind = kindOf(r);
      // Two passes over the classifier follow. The first takes `dkd` from the first row with this
      // code and kind; the second looks for the row matching code, `dkd` and kind and fills the
      // accounts from it. `dkd` is read back in between because the first pass may have replaced
      // it.
      for (size_t i = 0; i < tsp2n.rows.size(); ++i)
        if (tsp2n.get(i, "rasd").trimmed() == code && tsp2n.get(i, "kim").trimmed() == kind) {
          w.set(r, "dkd", tsp2n.get(i, "dkd"));
          break;
        }
      const QString dkd = w.trimmed(r, "dkd");
      for (size_t i = 0; i < tsp2n.rows.size(); ++i) {
        if (tsp2n.get(i, "rasd").trimmed() != code || tsp2n.get(i, "dkd").trimmed() != dkd || tsp2n.get(i, "kim").trimmed() != kind)
          continue;
        // With `vidbud` "2" both accounts are filled and the last three digits are the
        // classifier's `kosgu`. Otherwise only the credit is filled, from characters 18-20 of the
        // code: with "151" there, "120551***" becomes "120551151".
        const bool chief = shell::vidbud.get().trimmed() == QStringLiteral("2");
        for (const char* f : chief ? std::vector<const char*>{"nd", "nk"} : std::vector<const char*>{"nk"}) {
          const QString a = w.text(r, f);
          if (a.contains(QLatin1Char('*')))
            w.set(r, f, a.left(6) + (chief ? tsp2n.get(i, "kosgu").trimmed() : mid(code, 18, 3)));
        }
        break;
      }
      // From here on the kind is carried by `kim` in its dotted form, and the raw `pvid` is
      // emptied.
      w.set(r, "kim", kind);
      w.set(r, "kim1", kind);
      w.set(r, "pvid", QString());
      w.set(r, "pvid1", QString());
    });
  } else {
    // Kinds held by several rows of the classifier: the user marks the rows to use.
    std::map<QString, std::vector<size_t>> byKind;
    for (size_t i = 0; i < tsp2n.rows.size(); ++i) byKind[tsp2n.get(i, "kim").trimmed()].push_back(i);
    std::set<QString> present;
    w.each([&](Work::Row& r) {
      if (listed(r)) present.insert(kindOf(r));
    });
    // `offered` and `shown` are filled in step, so index k in one belongs to index k in the other,
    // and the marks come back in that order. Only kinds that occur in the work rows and have
    // several classifier rows are put to the user.
    std::vector<size_t> offered;
    std::vector<QStringList> shown;
    for (const auto& [kind, at] : byKind)
      if (at.size() > 1 && present.count(kind))
        for (const size_t i : at) {
          offered.push_back(i);
          shown.push_back({tsp2n.get(i, "rasd"), tsp2n.get(i, "dkd"), tsp2n.get(i, "kim")});
        }
    const std::vector<QStringList> marks =
        browsedRows(L("Обнаружены одинаковые типы средств. Проставьте \"1\" для выбора кода дохода"),
                   {L("Выбор"), L("Код дохода"), L("Код доп.классификации"), L("Тип средств")}, shown);
    std::set<size_t> chosen;
    for (size_t k = 0; k < offered.size(); ++k)
      if (marks[k][0] == QStringLiteral("1")) chosen.insert(offered[k]);
    // The columns are added before the rows are copied, so that every copy already has a place for
    // the values set into it.
    w.ensure("rasdd", 20);
    w.ensure("dkd", 20);
    w.ensure("kim", 8);
    std::vector<Work::Row> out;
    for (const Work::Row& row : w.rows) {
      if (row.deleted) {
        out.push_back(row);
        continue;
      }
      const auto it = listed(row) ? byKind.find(kindOf(row)) : byKind.end();
      // Drops a row altogether, rather than marking it, when its kind is blank, a total word or
      // unknown to the classifier. Rows already marked deleted were passed through unchanged
      // above.
      if (it == byKind.end()) continue;
      // One work row becomes one row per classifier row in use. A kind with a single classifier
      // row needs no mark; of three rows with two marked, two copies result; with none marked, the
      // work row disappears.
      for (const size_t i : it->second) {
        if (it->second.size() > 1 && !chosen.count(i)) continue;
        Work::Row r = row;
        w.set(r, "rasdd", tsp2n.get(i, "rasd"));
        w.set(r, "dkd", tsp2n.get(i, "dkd"));
        w.set(r, "kim", tsp2n.get(i, "kim"));
        for (const char* f : {"nd", "nk"}) {
          const QString a = w.text(r, f);
          if (a.contains(QLatin1Char('*'))) w.set(r, f, a.left(6) + tsp2n.get(i, "kosgu").trimmed());
        }
        w.set(r, "pvid", QString());
        w.set(r, "pvid1", QString());
        out.push_back(r);
      }
    }
    w.rows = std::move(out);
  }
  w.save();
  return true;
}

// The credit accounts of a `*****` credit from the revenue classifier's KOSGU and the
// correspondences.
void kosguAccounts(Work& w, const RunValues& run, const Classifier& tsp4) {
  const auto in26 = [](const QString& nd) { return mid(nd, 2, 5) == QStringLiteral("21002") || mid(nd, 2, 5) == QStringLiteral("40110"); };
  w.each([&](Work::Row& r) {
    const QString nk = w.text(r, "nk"), nd = w.text(r, "nd");
    // Digits 5-6 of the credit come from digits 8-9 of the debit: debit "121002151" turns credit
    // "1205**661" into "120551661". Asterisks in the last three places are copied as they are.
    if (mid(nk, 5, 2) == QStringLiteral("**") && in26(nd)) w.set(r, "nk", nk.left(4) + mid(nd, 8, 2) + mid(nk, 7, 3));
  });
  // Both the work rows and the classifier rows go through this one function, trimmed and cut to
  // 20, 45 and 8 characters, so a value that one table stores longer than the other still matches.
  const auto keyOf = [](const QString& rasd, const QString& dkd, const QString& kim) {
    return rasd.trimmed().left(20) + QLatin1Char('|') + dkd.trimmed().left(45) + QLatin1Char('|') + kim.trimmed().left(8);
  };
  Classifier tsp2n = readClassifier(QStringLiteral("tsp2n"));
  // Only classifier rows that the work rows actually use and that have no `kosgu` yet are offered
  // to the user, not every incomplete row of the classifier.
  std::set<QString> wanted;
  w.each([&](Work::Row& r) { wanted.insert(keyOf(w.text(r, "rasdd"), w.text(r, "dkd"), w.text(r, "kim"))); });
  std::vector<QStringList> offered;
  for (size_t i = 0; i < tsp2n.rows.size(); ++i)
    if (tsp2n.get(i, "kosgu").trimmed().isEmpty() && wanted.count(keyOf(tsp2n.get(i, "rasd"), tsp2n.get(i, "dkd"), tsp2n.get(i, "kim"))))
      offered.push_back({tsp2n.get(i, "rasd"), tsp2n.get(i, "dkd"), tsp2n.get(i, "kim"), QString(), tsp2n.get(i, "kosgu1")});
  if (!offered.empty()) {
    const std::vector<QStringList> back =
        browsedRows(L("Проставьте КОСГУ для формирования кода счета и \"1\" в колонку \"Запись\" для записи в классификатор кодов доходов"),
                    {L("Запись"), L("Код дохода"), L("Доп.классификация"), L("Тип средств"), L("КОСГУ"), L("КОСГУ из таблицы соответсвия")},
                    offered, {4});
    // In a returned row, 0 is the mark, 1 to 3 are the parts of the key and 4 is the typed value.
    // An entry counts only when it is both marked "1" and not empty.
    std::map<QString, QString> kosgu;
    for (const QStringList& b : back)
      if (b[0] == QStringLiteral("1") && !b[4].isEmpty()) kosgu[keyOf(b[1], b[2], b[3])] = b[4];
    const QString path = databaseTable(QStringLiteral("tsp2n.dbf"));
    if (!kosgu.empty() && !shell::roles::beginsObserver(shell::grparol.get()) && QFileInfo::exists(path)) {
      auto t = DbfTable::open(path, OpenMode::Shared);
      underFileLock(*t, [&] {
        t->refresh();
        const int rasd = fieldOf(*t, "rasd"), dkd = fieldOf(*t, "dkd"), kim = fieldOf(*t, "kim"), ks = fieldOf(*t, "kosgu");
        // The changed records are collected first and written after the scan has finished, so the
        // table is not altered while it is being read.
        std::vector<DbfRecord> changed;
        t->scan([&](const DbfRecord& r) {
          if (r.deleted() || ks < 0) return true;
          const auto it = kosgu.find(keyOf(textOf(r, rasd), textOf(r, dkd), textOf(r, kim)));
          if (it == kosgu.end()) return true;
          DbfRecord n = r;
          n.set(ks, it->second.left(t->field(ks).width));
          changed.push_back(n);
          return true;
        });
        if (!changed.empty()) t->write(changed);
      });
      // Read again so that `kosguOf` below includes the values just written. For the observer role
      // nothing is written, so what was typed has no effect on the accounts either.
      tsp2n = readClassifier(QStringLiteral("tsp2n"));
    }
  }
  std::map<QString, QString> kosguOf;
  for (size_t i = 0; i < tsp2n.rows.size(); ++i)
    kosguOf.emplace(keyOf(tsp2n.get(i, "rasd"), tsp2n.get(i, "dkd"), tsp2n.get(i, "kim")), tsp2n.get(i, "kosgu").trimmed());
  w.each([&](Work::Row& r) {
    const auto it = kosguOf.find(keyOf(w.text(r, "rasdd"), w.text(r, "dkd"), w.text(r, "kim")));
    if (it == kosguOf.end() || it->second.isEmpty()) return;
    const QString nd = w.text(r, "nd"), nk = w.text(r, "nk");
    // With `kosgu` "151" a debit "121002***" becomes "121002151". A row whose key has no `kosgu`
    // left the function above with both accounts unchanged.
    if (in26(nd)) w.set(r, "nd", nd.left(6) + it->second);
    // This is QString's own mid, counting from 0, so it takes the second and third characters:
    // `kosgu` "151" and credit "1205*****" give "1205" + "51" + "661", that is "120551661".
    if (mid(nk, 2, 3) == QStringLiteral("205")) w.set(r, "nk", nk.left(4) + it->second.mid(1, 2) + QStringLiteral("661"));
  });
  // Full credit accounts from the correspondences.
  std::vector<size_t> candidates, all;
  // `candidates` are the complete correspondences that fit the accounts of the run; `all` is every
  // row and serves only the second search below.
  for (size_t i = 0; i < tsp4.rows.size(); ++i) {
    all.push_back(i);
    const QString nd = tsp4.get(i, "nd"), nk = tsp4.get(i, "nk");
    if (nd.contains(run.debit.left(6)) && nk.contains(run.credit.left(4)) && !nd.contains(QStringLiteral("**")) &&
        !nk.contains(QStringLiteral("**")))
      candidates.push_back(i);
  }
  // Without a candidate none of the three searches runs, the one over `all` included.
  if (candidates.empty()) return;
  // The order decides which account wins, because each search stops at its first hit. Stable
  // sorting leaves rows that compare equal in table order, so the result is the same on each run.
  const auto byNdNk = [&](size_t a, size_t b) {
    const int d = compareText(tsp4.get(a, "nd").left(9), tsp4.get(b, "nd").left(9));
    return d != 0 ? d < 0 : compareText(tsp4.get(a, "nk").left(6), tsp4.get(b, "nk").left(6)) < 0;
  };
  std::stable_sort(candidates.begin(), candidates.end(), byNdNk);
  std::stable_sort(all.begin(), all.end(), [&](size_t a, size_t b) { return compareText(tsp4.get(a, "nd").left(9), tsp4.get(b, "nd").left(9)) < 0; });
  // The debit accounts that have at least one correspondence with a three-character `f_009`. When
  // there are none, the second search is skipped.
  std::set<QString> administered;
  for (size_t i = 0; i < tsp4.rows.size(); ++i)
    if (tsp4.get(i, "f_009").trimmed().size() == 3) administered.insert(tsp4.get(i, "nd").trimmed());
  w.each([&](Work::Row& r) {
    const QString nd = w.trimmed(r, "nd"), nk = w.trimmed(r, "nk"), admin = w.trimmed(r, "rasdd").left(3);
    QString found;
    // The strictest search comes first: nine digits of the debit and six of the credit must agree,
    // and `f_009` must be blank or equal to the first three characters of the revenue code.
    for (const size_t i : candidates) {
      const QString f = tsp4.get(i, "f_009").trimmed();
      if (tsp4.get(i, "nd").trimmed().left(9) == nd.left(9) && tsp4.get(i, "nk").trimmed().left(6) == nk.left(6) &&
          (f.isEmpty() || f == admin)) {
        found = tsp4.get(i, "nk");
        break;
      }
    }
    // The second search drops the credit and the administrator: any correspondence with a filled
    // `f_009` and the same nine digits of an administered debit will do.
    if (found.isEmpty() && !administered.empty())
      for (const size_t i : all)
        if (!tsp4.get(i, "f_009").trimmed().isEmpty() && administered.count(tsp4.get(i, "nd").trimmed()) &&
            tsp4.get(i, "nd").trimmed().left(9) == nd.left(9)) {
          found = tsp4.get(i, "nk");
          break;
        }
    // The last search returns to the candidates and compares only four digits of the credit. A row
    // that none of the three can place keeps the credit it has.
    if (found.isEmpty())
      for (const size_t i : candidates)
        if (tsp4.get(i, "nd").trimmed().left(9) == nd.left(9) && tsp4.get(i, "nk").trimmed().left(4) == nk.left(4)) {
          found = tsp4.get(i, "nk");
          break;
        }
    if (!found.isEmpty()) w.set(r, "nk", found);
  });
}

}  // namespace

// Keeps the first word with its blank and adds the first letters of the second and third: "Aaa Bbb
// Ccc" has blanks at 3 and 7 and gives "Aaa " + "B." + "C.", that is "Aaa B.C.".
QString shortName(const QString& raw) {
  const QString name = raw.trimmed();
  const int first = int(name.indexOf(QLatin1Char(' ')));
  int next = first < 0 ? -1 : int(name.indexOf(QLatin1Char(' '), first + 1));
  if (next < 0) next = first;
  const QString head = first < 0 ? QString() : name.left(first + 1);
  return head + name.mid(first + 1, 1) + QLatin1Char('.') + name.mid(next + 1, 1) + QLatin1Char('.');
}

// Turns a sub-kind into the dotted form in which `kim` is compared: "10203" first gets its leading
// zero back, "010203", and then becomes "01.02.03". It thus undoes the shortening that
// completeFirst applies.
QString kindOfFunds(const QString& raw) {
  QString p = raw.trimmed();
  if (p.isEmpty()) return {};
  if (p.size() == 5) p.prepend(QLatin1Char('0'));
  return p.mid(0, 2) + QLatin1Char('.') + p.mid(2, 2) + QLatin1Char('.') + p.mid(4, 2);
}

void completeFirst(RunContext& c) {
  // All steps work on one copy in memory and their order matters: the `org` and `st` rules fill
  // asterisks in the accounts before appendPairs, which passes over any pair that still has them.
  Work w = Work::load(c.q33);
  // Sub-kinds of six characters lose a leading zero.
  if (w.has("pvid"))
    w.each([&](Work::Row& r) {
      const QString p = w.trimmed(r, "pvid");
      if (p.size() == 6 && p.startsWith(QLatin1Char('0'))) w.set(r, "pvid", p.mid(1));
    });
  if (w.has("org")) {
    shortNames(w);
    w.each([&](Work::Row& r) {
      const QString nk = w.text(r, "nk"), nd = w.text(r, "nd");
      // Debit "120551***" with credit "140140***" gives the credit "140140" + "1" + "51", the last
      // two being digits 5-6 of the debit.
      if (mid(nk, 7, 3) == QStringLiteral("***") && nk.contains(QStringLiteral("4014")) && nd.contains(QStringLiteral("205")))
        w.set(r, "nk", nk.left(6) + QLatin1Char('1') + mid(nd, 5, 2));
    });
    if (w.has("nd0"))
      w.each([&](Work::Row& r) {
        // "Постановление 12 от 05.03.2024" loses its first word; the text from three characters
        // after "от" on is the date, which goes to `dd0`, and then "от" with the date is removed,
        // leaving the number. A date that cannot be read is stored as an empty date.
        QString text = w.text(r, "nd0");
        text.remove(L("Постановление "));
        const int ot = int(text.indexOf(L("от")));
        const QString dateText = text.mid(ot < 0 ? 2 : ot + 3);
        const QDate d = documentDate(dateText);
        if (w.has("dd0")) w.set(r, "dd0", d.isValid() ? Value(d) : Value::emptyDate());
        text.remove(L("от ") + dateText);
        w.set(r, "nd0", text);
      });
  }
  if (w.has("kod")) w.each([&](Work::Row& r) { w.set(r, "kod", w.text(r, "kod").replace(QLatin1Char('*'), QLatin1Char('E'))); });
  if (w.has("st"))
    w.each([&](Work::Row& r) {
      // Both accounts get the same ending: `st` "211" turns "150113***" and "150313***" into
      // "150113211" and "150313211". The test looks at the credit alone, and the debit follows it.
      const QString st = w.trimmed(r, "st"), nk = w.text(r, "nk");
      if (!st.isEmpty() && mid(nk, 2, 1) == QStringLiteral("5") && nk.contains(QStringLiteral("***"))) {
        w.set(r, "nd", w.text(r, "nd").left(6) + st);
        w.set(r, "nk", nk.left(6) + st);
      }
    });
  appendPairs(w, QStringLiteral("2"));
  if (w.has("tip_u")) {
    w.each([&](Work::Row& r) {
      const QString nd = w.text(r, "nd"), nk = w.text(r, "nk"), tip = w.text(r, "tip_u");
      if (!nd.contains(QStringLiteral("4014")) || !nk.contains(QStringLiteral("4014"))) return;
      QString digit;
      for (const auto& [word, d] : {std::pair{"Юр", "4"}, {"ИП", "6"}, {"Физ", "7"}, {"МУП", "3"}})
        if (tip.contains(L(word))) digit = L(d);
      // The ending is characters 15-16 of the revenue code and the digit for the word found in
      // `tip_u`: "05" and "Юр" make "054" on both accounts.
      const QString part = mid(w.text(r, "rasdd"), 15, 2) + digit;
      w.set(r, "nd", nd.left(6) + part);
      w.set(r, "nk", nk.left(6) + part);
    });
    // Comes after shortNames on purpose: where the classifier knows the organisation, its `nrs`
    // and `nomb` replace the short name and the cleared number.
    organisationsBy(w, "org", "korg");
  }
  w.save();
}

void completeSecond(RunContext& c) {
  Work w = Work::load(c.q33);
  // The kind of the code side: the last of the code fields in the rows' field order decides (the
  // parts split from `kod` below do not count).
  for (const DbfField& f : w.fields) {
    const QString n = f.name.toLower();
    if (QStringList{"rasr", "rasp", "rasdr", "kod"}.contains(n)) c.codeSide = QStringLiteral("2");
    if (n == QStringLiteral("rasdd")) c.codeSide = QStringLiteral("1");
    if (n == QStringLiteral("ist")) c.codeSide = QStringLiteral("3");
  }
  const int kolscst = shell::kolscst.get();
  if (w.has("kod")) {
    for (const auto& [f, n] : {std::pair{"rk", 3}, {"rasdr", 4}, {"cst", kolscst}, {"cstv", 3}, {"st", 3}}) w.ensure(f, n);
    w.each([&](Work::Row& r) {
      // Blanks are removed first because the parts are cut by position. If `kolscst` is 7, a code
      // of 20 characters splits into 3 for `rk`, 4 for `rasdr`, 7 for `cst`, 3 for `cstv` and 3
      // for `st`; a shorter code leaves the last parts empty.
      const QString kod = w.text(r, "kod").remove(QLatin1Char(' '));
      w.set(r, "kod", kod);
      w.set(r, "rk", kod.mid(0, 3));
      w.set(r, "rasdr", kod.mid(3, 4));
      w.set(r, "cst", kod.mid(7, kolscst));
      w.set(r, "cstv", kod.mid(7 + kolscst, 3));
      w.set(r, "st", kod.mid(10 + kolscst, 3));
    });
  }
  // Values cleaned; code fields padded with zeros on the left.
  for (size_t k = 0; k < w.fields.size(); ++k)
    if (w.fields[k].type == 'C')
      w.each([&](Work::Row& r) { r.v[k] = Value(cleanedText(r.v[k].text())); });
  const std::vector<std::pair<const char*, int>> widths{{"rasr", 2}, {"rasp", 2}, {"rasdr", 4}, {"cst", kolscst}, {"cstv", 3},
                                                        {"st", 3},   {"rk", 3},   {"pvid", 5},  {"kod", 20},      {"rasdd", 20},
                                                        {"ist", 20}};
  for (const auto& [f, n] : widths) {
    // `kolscst` is a setting, so a width of zero or less is skipped here rather than used for a
    // field.
    if (!w.has(f) || n <= 0) continue;
    // Widened before padding, because save() cuts to the field width and a padded code would lose
    // its end.
    w.ensure(f, n);
    w.each([&](Work::Row& r) {
      const QString v = w.trimmed(r, f);
      // A blank code stays blank; padded, it would turn into zeros and look like a real code to
      // the classifier checks. For `rasdr`, "702" becomes "0702".
      if (!v.isEmpty()) w.set(r, f, padLeft(v, n));
    });
  }
  // Gives the expense side the columns the later steps write to. As classifierChecks goes through
  // the fields of this table, a `pvid` or `st` added here is visited there as well.
  if (c.codeSide == QStringLiteral("2"))
    for (const auto& [f, n] : {std::pair{"pvid", 6}, {"rasddr", 50}, {"dkdr", 50}, {"st", 4}})
      if (!w.has(f)) w.ensure(f, n);

  if (year() >= 2016 && hasCorrespondence(c.run)) {
    w.each([&](Work::Row& r) {
      const QString nd = w.text(r, "nd"), nk = w.text(r, "nk");
      if (mid(nd, 2, 1) == QStringLiteral("5") && mid(nk, 2, 1) == QStringLiteral("5") && nd.contains(QStringLiteral("***"))) {
        w.set(r, "nd", nd.left(6) + QStringLiteral("000"));
        w.set(r, "nk", nk.left(6) + QStringLiteral("000"));
      }
    });
    const QStringList merged{"50319", "50311", "50312"};
    if (w.has("rasdr") && w.has("pvid") && w.any([&](const Work::Row& r) {
          return merged.contains(mid(w.text(r, "nd"), 2, 5)) && !w.trimmed(r, "rasdr").isEmpty() && !w.trimmed(r, "pvid").isEmpty();
        })) {
      // Rows that agree in all six code fields are merged into the first of them: sums of 100 and
      // 50 become one row of 150 with the first row's other values. Rows without `pvid`, and those
      // marked deleted, are not carried over.
      std::map<QStringList, size_t> groups;
      std::vector<Work::Row> out;
      w.each([&](Work::Row& r) {
        if (w.trimmed(r, "pvid").isEmpty()) return;
        QStringList key;
        for (const char* f : {"rk", "rasdr", "cst", "cstv", "pvid", "st"}) key << w.trimmed(r, f);
        const auto [it, fresh] = groups.emplace(key, out.size());
        if (fresh) {
          out.push_back(r);
        } else {
          Work::Row& g = out[it->second];
          w.set(g, "sumst", w.number(g, "sumst") + w.number(r, "sumst"));
        }
      });
      w.rows = std::move(out);
    }
    if (w.has("st")) {
      // The codes that `tsp14` flags in `it_str`. Rows carrying one are marked deleted, not
      // removed, so the classifier checks no longer see them through each().
      std::set<QString> totals;
      const Classifier tsp14 = readClassifier(QStringLiteral("tsp14"));
      for (size_t i = 0; i < tsp14.rows.size(); ++i) {
        const auto it = tsp14.rows[i].find(QStringLiteral("it_str"));
        if (it != tsp14.rows[i].end() && it->second.logical()) totals.insert(tsp14.get(i, "st").trimmed());
      }
      w.each([&](Work::Row& r) {
        if (totals.count(w.trimmed(r, "st"))) r.deleted = true;
      });
    }
    if (c.run.debit.contains(QStringLiteral("40220")) && w.has("kod")) {
      std::set<QString> endings;
      const Classifier tsp2n = readClassifier(QStringLiteral("tsp2n"));
      // Compares only the last three characters: a `kod` ending in the same three as any revenue
      // code of the classifier marks its row deleted.
      for (size_t i = 0; i < tsp2n.rows.size(); ++i) endings.insert(tsp2n.get(i, "rasd").trimmed().right(3));
      w.each([&](Work::Row& r) {
        if (endings.count(w.trimmed(r, "kod").right(3))) r.deleted = true;
      });
    }
  }
  // Counterparties from notes that are consolidated accounts, and from tax numbers.
  if (w.has("pri") && w.any([&](const Work::Row& r) { return !w.trimmed(r, "pri").isEmpty(); })) {
    const Classifier org = readClassifier(QStringLiteral("bsporg1"));
    std::map<QString, size_t> byNrs1;
    for (size_t i = 0; i < org.rows.size(); ++i) byNrs1.emplace(org.get(i, "nrs1").trimmed(), i);
    bool consolidated = false;
    w.each([&](Work::Row& r) {
      const QString note = w.trimmed(r, "pri");
      // An empty note is kept out of the search, since an organisation with a blank `nrs1` puts an
      // empty key into the map and would match every row without a note.
      const auto it = note.isEmpty() ? byNrs1.end() : byNrs1.find(note);
      if (it == byNrs1.end()) return;
      w.set(r, "nrs", org.get(it->second, "nrs"));
      w.set(r, "nomb", org.get(it->second, "nomb"));
      consolidated = true;
    });
    if (consolidated) {
      w.ensure("pr_ub", 1);
      // One recognised note is enough to switch the whole table: every row, matched or not and
      // even deleted, gets the "*" and loses its note. Hence the loop over `rows` instead of
      // each().
      for (Work::Row& r : w.rows) {
        w.set(r, "pr_ub", QStringLiteral("*"));
        w.set(r, "pri", QString());
      }
    }
  }
  // Runs after the notes, so a tax number found in the classifier overrides the counterparty taken
  // from a note.
  organisationsBy(w, "inn", "inn");
  w.save();
}

void completeOrganisations(RunContext& c) {
  if (c.run.kodbk.isEmpty()) return;
  Work w = Work::load(c.q33);
  if (!w.has("org")) return;
  w.each([&](Work::Row& r) {
    const QString org = w.trimmed(r, "org");
    // Rows without an organisation are excluded before the search, which compares by containment
    // and would find "1" inside many classifier entries.
    if (org.isEmpty() || org == QStringLiteral("1")) r.deleted = true;
  });
  organisationsBy(w, "org", "korg", true);
  w.save();
}

// Works on the table at `q11Path`, not on `q33`. The rules run in sequence over one copy, and the
// linked postings come after those that rewrite accounts, so the links are looked up with the
// resulting pairs.
void completeAccounts(const QString& q11Path, const RunValues& run, bool twoPostings, bool transferCounterparty) {
  Work w = Work::load(q11Path);
  const bool correspondence = hasCorrespondence(run);
  const Classifier tsp4 = readClassifier(QStringLiteral("tsp4"));
  if (correspondence) {
    // Accounts of the correspondences with the operation codes "1401" and "40": the lowest.
    const auto byOperation = [&](const QString& code) {
      std::optional<std::pair<QString, QString>> out;
      for (size_t i = 0; i < tsp4.rows.size(); ++i) {
        if (tsp4.get(i, "vo").trimmed() != code) continue;
        const QString nd = tsp4.get(i, "nd"), nk = tsp4.get(i, "nk");
        if (!out) out = std::pair{nd, nk};
        // The lowest debit and the lowest credit are found separately and may come from different
        // correspondences: from A2/B1 and A1/B2 the result is A1/B1. When no row has the code, the
        // result is empty and the rule is skipped.
        out->first = std::min(out->first, nd, [](const QString& a, const QString& b) { return compareText(a, b) < 0; });
        out->second = std::min(out->second, nk, [](const QString& a, const QString& b) { return compareText(a, b) < 0; });
      }
      return out;
    };
    if (const auto a = byOperation(QStringLiteral("1401")))
      w.each([&](Work::Row& r) {
        if (w.trimmed(r, "rasdr") == QStringLiteral("1401")) {
          w.set(r, "nd", a->first);
          w.set(r, "nk", a->second);
        }
      });
    // Unlike the rule for "1401", this one replaces the credit only, and it picks its rows by the
    // account, not by the expense code.
    if (const auto a = byOperation(QStringLiteral("40")))
      w.each([&](Work::Row& r) {
        if (w.text(r, "nk").contains(QStringLiteral("4014"))) w.set(r, "nk", a->second);
      });
  }
  w.each([&](Work::Row& r) {
    const QString nk = w.text(r, "nk"), nd6 = w.text(r, "nd").left(6);
    // A credit ending in 150 is made exact by its debit: "121002150" becomes "121002151" against
    // "120551" and "121002161" against "120561". With any other debit it stays.
    if (mid(nk, 7, 3) != QStringLiteral("150")) return;
    if (nd6 == QStringLiteral("120551")) w.set(r, "nk", nk.left(6) + QStringLiteral("151"));
    if (nd6 == QStringLiteral("120561")) w.set(r, "nk", nk.left(6) + QStringLiteral("161"));
  });
  // These rows are erased, not marked, and rows already marked deleted are tested in the same way.
  if (correspondence && run.ndnk.contains(QStringLiteral("20551")) && w.has("rasdd"))
    w.rows.erase(std::remove_if(w.rows.begin(), w.rows.end(),
                                [&](const Work::Row& r) { return mid(w.text(r, "rasdd"), 18, 3) != QStringLiteral("150"); }),
                 w.rows.end());
  if (correspondence && mid(run.credit, 5, 5) == QStringLiteral("*****") &&
      w.any([&](const Work::Row& r) { return mid(w.text(r, "nk"), 5, 2) == QStringLiteral("**"); }))
    kosguAccounts(w, run, tsp4);
  if (correspondence && run.credit.contains(QStringLiteral("30405***"))) {
    // Nine characters of each account identify the correspondence, and the debit is then replaced
    // by the classifier's stored value in full, including anything it holds beyond the ninth. Of
    // several matches the first in table order counts.
    std::map<std::pair<QString, QString>, QString> stored;
    for (size_t i = 0; i < tsp4.rows.size(); ++i)
      stored.emplace(std::pair{tsp4.get(i, "nd").trimmed().left(9), tsp4.get(i, "nk").trimmed().left(9)}, tsp4.get(i, "nd"));
    w.each([&](Work::Row& r) {
      const auto it = stored.find({w.trimmed(r, "nd").left(9), w.trimmed(r, "nk").left(9)});
      if (it != stored.end()) w.set(r, "nd", it->second);
    });
  }
  if (w.has("rasdd"))
    w.each([&](Work::Row& r) {
      const QString part = mid(w.trimmed(r, "rasdd"), 4, 3);
      const Decimal sum = w.number(r, "sumst");
      // Code part 219 with a positive sum only changes its credit. A negative sum under 218 or 219
      // becomes a posting with the sign turned: 219 with -500 gives debit 130305831, credit
      // 121002151 and 500. A sum of zero changes nothing.
      if (part == QStringLiteral("219") && sum.sign() > 0) {
        w.set(r, "nk", QStringLiteral("130305731"));
      } else if ((part == QStringLiteral("218") || part == QStringLiteral("219")) && sum.sign() < 0) {
        w.set(r, "nd", part == QStringLiteral("218") ? QStringLiteral("120551561") : QStringLiteral("130305831"));
        w.set(r, "nk", QStringLiteral("121002151"));
        w.set(r, "sumst", -sum);
      }
    });
  // Two postings: a row whose pair has linked accounts gets a copy with them, and so on; a chain
  // stops when a pair already produced for the row comes again.
  if (twoPostings && shell::vidbud.get().trimmed() == QStringLiteral("2") && correspondence) {
    std::map<std::pair<QString, QString>, std::pair<QString, QString>> links;
    for (size_t i = 0; i < tsp4.rows.size(); ++i) {
      const QString nd1 = tsp4.get(i, "nd1").trimmed(), nk1 = tsp4.get(i, "nk1").trimmed();
      if (!nd1.isEmpty() && !nk1.isEmpty()) links.emplace(std::pair{tsp4.get(i, "nd").trimmed(), tsp4.get(i, "nk").trimmed()}, std::pair{nd1, nk1});
    }
    // Copies are gathered here and added after the loop, since growing `rows` inside each() would
    // invalidate its references.
    std::vector<Work::Row> copies;
    w.each([&](Work::Row& r) {
      // The row's own pair counts as produced from the start. With links A to B, B to C and C to
      // A, a row of A gets copies for B and C, and the step back to A ends the loop; without the
      // set it would never end.
      std::set<std::pair<QString, QString>> produced{{w.trimmed(r, "nd"), w.trimmed(r, "nk")}};
      auto at = links.find(*produced.begin());
      while (at != links.end() && produced.insert(at->second).second) {
        Work::Row copy = r;
        w.set(copy, "nd", at->second.first);
        w.set(copy, "nk", at->second.second);
        copies.push_back(copy);
        at = links.find(at->second);
      }
    });
    w.rows.insert(w.rows.end(), copies.begin(), copies.end());
  }
  // The first three characters of `dkd` are compared with the organisation's `rk`, and the first
  // match supplies the counterparty. Rows with a blank `dkd` are left alone.
  if (transferCounterparty && w.has("dkd")) {
    const Classifier org = readClassifier(QStringLiteral("bsporg1"));
    w.each([&](Work::Row& r) {
      const QString dkd = w.trimmed(r, "dkd");
      if (dkd.isEmpty()) return;
      for (size_t i = 0; i < org.rows.size(); ++i)
        if (org.get(i, "rk").trimmed() == dkd.left(3)) {
          w.set(r, "nrs", org.get(i, "nrs"));
          w.set(r, "nomb", org.get(i, "nomb"));
          return;
        }
    });
  }
  w.save();
}

bool classifierChecks(RunContext& c) {
  const QString q33 = c.q33;
  // The field list is taken once, so columns added by a check along the way are not visited. Each
  // branch loads the table anew, because the checks before it may have marked rows on disk; a
  // refusal ends the run at that field and leaves earlier changes in place.
  std::vector<QString> order;
  {
    const Work w = Work::load(q33);
    for (const DbfField& f : w.fields) order.push_back(f.name.toLower());
  }
  bool expenses = false;
  for (const QString& field : order) {
    if (field == QStringLiteral("rasdr")) {
      expenses = true;
      if (!proverka(q33, L("rasdr"), L("rasd"), L("tsp1n"), L("РПР расходов"))) return false;
    } else if (field == QStringLiteral("rasdd")) {
      // The revenue code rules, then the excluding check.
      Work w = Work::load(q33);
      const Classifier tsp2n = readClassifier(QStringLiteral("tsp2n"));
      std::set<QString> known;
      std::set<QString> endings;
      for (size_t i = 0; i < tsp2n.rows.size(); ++i) {
        const QString rasd = tsp2n.get(i, "rasd").trimmed();
        known.insert(rasd);
        // The administrator in characters 1-3 and characters 14-17 are left out of this
        // comparison, so the same revenue code under another administrator still counts as known.
        endings.insert(mid(rasd, 4, 10) + mid(rasd, 18, 3));
      }
      // Codes not matching the classifier in characters 4-13 and 18-20, or with "00" in 12-13,
      // drop out uncounted.
      w.rows.erase(std::remove_if(w.rows.begin(), w.rows.end(),
                                  [&](const Work::Row& r) {
                                    const QString d = w.trimmed(r, "rasdd");
                                    return !endings.count(mid(d, 4, 10) + mid(d, 18, 3)) || mid(d, 12, 2) == QStringLiteral("00");
                                  }),
                   w.rows.end());
      if (w.has("rk")) {
        // The highest `rk` of the live rows replaces the first three characters of every revenue
        // code. It is only a default: further down, a row with a three-character `rk` of its own
        // and a full code of 20 characters gets its own instead.
        QString greatest;
        w.each([&](Work::Row& r) { greatest = std::max(greatest, w.trimmed(r, "rk")); });
        if (!greatest.isEmpty())
          w.each([&](Work::Row& r) {
          const QString d = w.trimmed(r, "rasdd");
          if (!d.isEmpty()) w.set(r, "rasdd", greatest + d.mid(3));
        });
      }
      w.each([&](Work::Row& r) {
        const QString tail = mid(w.trimmed(r, "rasdd"), 18, 3);
        for (const char* f : {"nd", "nk"}) {
          const QString a = w.text(r, f);
          // With "151" in characters 18-20 of the code, "140110***" becomes "140110151". Accounts
          // with "205" in digits 2-4 keep their asterisks in this step.
          if (a.contains(QStringLiteral("***")) && mid(a, 2, 3) != QStringLiteral("205"))
            w.set(r, f, QString(a).replace(QStringLiteral("***"), tail));
        }
      });
      w.each([&](Work::Row& r) {
        const QString rk = w.trimmed(r, "rk"), d = w.trimmed(r, "rasdd");
        if (rk.size() == 3 && d.size() == 20) w.set(r, "rasdd", rk + d.mid(3));
      });
      // Codes absent from the classifier are appended without a question.
      const bool withoutKinds = c.run.ndnk.contains(QStringLiteral("504"));
      std::set<QString> plain;
      for (size_t i = 0; i < tsp2n.rows.size(); ++i)
        if (tsp2n.get(i, "dkd").trimmed().isEmpty() && tsp2n.get(i, "kim").trimmed().isEmpty())
          plain.insert(tsp2n.get(i, "rasd").trimmed());
      // An appended code is the code of another administrator (rule 1 kept only codes the
      // classifier holds in characters 4-13 and 18-20): it takes the name and KOSGU of that
      // code's row (one with the same characters 4-20 first) and this workstation's stamp, so
      // the classifier shows what it is and who added it (`kod` the code, as the adding check writes).
      std::map<QString, size_t> sameTail, sameEnding;
      for (size_t i = 0; i < tsp2n.rows.size(); ++i) {
        const QString rasd = tsp2n.get(i, "rasd").trimmed();
        sameTail.emplace(mid(rasd, 4, 17), i);
        sameEnding.emplace(mid(rasd, 4, 10) + mid(rasd, 18, 3), i);
      }
      const QString stamp = refdata::klientStamp();
      std::vector<std::map<QString, QString>> wanted;
      std::set<QString> seen;
      w.each([&](Work::Row& r) {
        const QString d = w.trimmed(r, "rasdd");
        if (d.isEmpty() || !seen.insert(d).second) return;
        if (withoutKinds ? plain.count(d) : known.count(d)) return;
        std::map<QString, QString> row{{QStringLiteral("rasd"), d}, {QStringLiteral("kod"), d}, {QStringLiteral("klient"), stamp}};
        std::optional<size_t> model;
        if (const auto t = sameTail.find(mid(d, 4, 17)); t != sameTail.end()) model = t->second;
        else if (const auto e = sameEnding.find(mid(d, 4, 10) + mid(d, 18, 3)); e != sameEnding.end()) model = e->second;
        if (model)
          for (const char* f : {"im", "kosgu"}) row[L(f)] = tsp2n.get(*model, f);
        wanted.push_back(row);
      });
      appendMissing(QStringLiteral("tsp2n"), wanted, [&](const std::function<QString(const char*)>& f) {
        // The key has to follow the same rule as the selection above. Keyed by code alone, a plain
        // row would be taken for present as soon as the code existed with some kind, and would not
        // be added.
        return withoutKinds ? f("rasd") + QLatin1Char('|') + f("dkd") + QLatin1Char('|') + f("kim") : f("rasd");
      });
      if (shell::vidbud.get().trimmed() == QStringLiteral("2")) appendPairs(w, QStringLiteral("1"));
      // Saved before the check, which reads the table by its path and would otherwise judge the
      // old codes.
      w.save();
      if (!proverka(q33, L("rasdd"), L("rasd"), L("tsp2n"), L("кодов доходов"))) return false;
    } else if (field == QStringLiteral("rk")) {
      if (!proverka(q33, L("rk"), L("rk"), L("bsprk"), L("распорядители бюджетных средств"))) return false;
    } else if (field == QStringLiteral("cst")) {
      if (!dobavl(q33, L("cst"), L("cst"), L("cst"), L("tsp12"), L("ЦСР"))) return false;
    } else if (field == QStringLiteral("cstv") || field == QStringLiteral("st") || field == QStringLiteral("ist")) {
      // At most one of `cstv` and `st` fills the accounts: `cstv` from 2016 with `vidbud` "1",
      // `st` before 2016 or with `vidbud` "2". `ist` fills in any case.
      const bool kindsFill = year() >= 2016 && shell::vidbud.get().trimmed() == QStringLiteral("1");
      const bool fill = field == QStringLiteral("cstv") ? kindsFill
                        : field == QStringLiteral("st") ? year() < 2016 || shell::vidbud.get().trimmed() == QStringLiteral("2")
                                                        : true;
      if (fill) {
        Work w = Work::load(q33);
        const QByteArray name = field.toLatin1();
        w.each([&](Work::Row& r) {
          QString v = w.trimmed(r, name.constData());
          if (field == QStringLiteral("ist")) v = mid(v, 18, 3);
          if (v.isEmpty()) return;
          const QString nd = w.text(r, "nd");
          // An advance to digits 5-6: `st` "226" turns debit "120600560" into "1206" + "26" +
          // "560", that is "120626560". An account still holding asterisks goes to the general
          // replacement below instead.
          if (field == QStringLiteral("st") && mid(nd, 2, 3) == QStringLiteral("206") && !nd.contains(QStringLiteral("***")))
            w.set(r, "nd", nd.left(4) + v.mid(1, 2) + mid(nd, 7, 3));
          for (const char* f : {"nd", "nk"}) {
            // Once the asterisks are replaced, a field visited later finds nothing to fill, so the
            // order of the columns decides which code ends up in the account.
            const QString a = w.text(r, f);
            if (a.contains(QStringLiteral("***"))) w.set(r, f, QString(a).replace(QStringLiteral("***"), v));
          }
        });
        w.save();
      }
      if (field == QStringLiteral("cstv") && !dobavl(q33, L("cstv"), L("cstv"), L("cstv"), L("tsp13"), L("BР"))) return false;
      if (field == QStringLiteral("st") && !proverka(q33, L("st"), L("st"), L("tsp14"), L("КОСГУ"))) return false;
      if (field == QStringLiteral("ist") && !proverka(q33, L("ist"), L("ist"), L("tsp15"), L("ИФДБ"))) return false;
    } else if (field == QStringLiteral("pvid")) {
      // The import's own columns choose the way: RASDD without RASDDR fills by code and kind, no
      // column starting with RASD fills by kind alone, and any other combination leaves `pvid` as
      // it is.
      bool rasdd = false, rasddr = false, rasd = false;
      for (const WorkColumn& k : c.columns) {
        rasdd = rasdd || k.field == QStringLiteral("RASDD");
        rasddr = rasddr || k.field == QStringLiteral("RASDDR");
        rasd = rasd || k.field.startsWith(QStringLiteral("RASD"));
      }
      if (rasdd && !rasddr && !kindsOfFunds(c, false)) return false;
      if (!rasd && !kindsOfFunds(c, true)) return false;
    } else if (field == QStringLiteral("nrs")) {
      // The list grows only by fields the work table has, as every name in it is evaluated over
      // that table. `org` goes in twice, once under its own name and once as `korg`, the field
      // organisationsBy searches.
      QString list = QStringLiteral("nrs");
      const Work w = Work::load(q33);
      if (w.has("org")) list += QStringLiteral(",org,org AS korg");
      if (w.has("inn")) list += QStringLiteral(",inn");
      if (w.has("kpp")) list += QStringLiteral(",kpp");
      if (!dobavl(q33, L("nrs"), list, L("nrs"), L("bsporg1"), L("счетов организаций"))) return false;
    }
  }
  // After all fields: accounts 401 of a 205 debit, the kinds of the correspondence, the
  // correspondences and the expense codes.
  {
    Work w = Work::load(q33);
    w.each([&](Work::Row& r) {
      const QString nk = w.trimmed(r, "nk"), nd = w.text(r, "nd");
      // Credit "140110" against debit "120551561" becomes "140110" + "1" + "51", that is
      // "140110151".
      if (nk.contains(QStringLiteral("401")) && (nk.contains(QStringLiteral("***")) || nk.size() == 6) && nd.contains(QStringLiteral("205")))
        w.set(r, "nk", nk.left(6) + QLatin1Char('1') + mid(nd, 5, 2));
    });
    // Both sides start with the kind of the code side, and at most one becomes "3", the debit
    // being tested first. The values must be saved before the next check, which copies `prd` and
    // `prk` into new correspondences.
    QString prd = c.codeSide, prk = c.codeSide;
    if (c.run.debit.contains(QStringLiteral("510")))
      prd = QStringLiteral("3");
    else if (c.run.credit.contains(QStringLiteral("610")))
      prk = QStringLiteral("3");
    w.ensure("prd", 1);
    w.ensure("prk", 1);
    w.each([&](Work::Row& r) {
      w.set(r, "prd", prd);
      w.set(r, "prk", prk);
    });
    w.save();
  }
  if (!dobavl(q33, L("ALLTRIM(nd)+' '+nk"), L("nd,nk,prd,prk"), L("ALLTRIM(nd)+' '+nk"), L("tsp4"), L("корреспонденций")))
    return false;
  if (expenses) {
    // The two expressions differ only in the name of the expense code, `rasdr` here and `rasd` in
    // the classifier. Order and widths must stay equal in both and in `padr` below, or codes that
    // are present would count as missing.
    const QString key = L("PADR(ALLTRIM(rk),3)+PADR(ALLTRIM(rasdr),5)+PADR(ALLTRIM(cst),11)+PADR(ALLTRIM(cstv),4)+PADR(ALLTRIM(pvid),5)");
    const QString held = L("PADR(ALLTRIM(rk),3)+PADR(ALLTRIM(rasd),5)+PADR(ALLTRIM(cst),11)+PADR(ALLTRIM(cstv),4)+PADR(ALLTRIM(pvid),5)");
    if (!dobavl(q33, key, L("rk,rasdr AS rasd,cst,cstv,pvid"), held, L("borgkod"), L("кодов расходов"))) return false;
    // Read after dobavl, so that the codes just added are found too.
    const Classifier b = readClassifier(QStringLiteral("borgkod"));
    std::map<QString, size_t> byKey;
    // Repeats PADR(ALLTRIM(...)) in C++: "0702" to five places gets one blank, and a longer value
    // is cut. Fixed widths keep neighbouring parts from running together.
    const auto padr = [](const QString& s, int n) { return s.trimmed().leftJustified(n, QLatin1Char(' '), true); };
    for (size_t i = 0; i < b.rows.size(); ++i)
      byKey.emplace(padr(b.get(i, "rk"), 3) + padr(b.get(i, "rasd"), 5) + padr(b.get(i, "cst"), 11) + padr(b.get(i, "cstv"), 4) +
                        padr(b.get(i, "pvid"), 5),
                    i);
    Work w = Work::load(q33);
    w.ensure("rasddr", 50);
    w.ensure("dkdr", 50);
    w.each([&](Work::Row& r) {
      const auto it = byKey.find(padr(w.text(r, "rk"), 3) + padr(w.text(r, "rasdr"), 5) + padr(w.text(r, "cst"), 11) +
                                 padr(w.text(r, "cstv"), 4) + padr(w.text(r, "pvid"), 5));
      if (it == byKey.end()) return;
      // The names cross over: the classifier's `rasdd` and `dkd` go into the row's `rasddr` and
      // `dkdr`, leaving any `rasdd` of the row itself untouched.
      w.set(r, "rasddr", b.get(it->second, "rasdd"));
      w.set(r, "dkdr", b.get(it->second, "dkd"));
    });
    w.save();
  }
  return true;
}

void registerCompletion() {
  // Starts from the hooks that setRunHooks hands back and sets them again at the end, so whatever
  // they hold besides the ones filled here is passed on.
  RunHooks h = setRunHooks({});
  h.completeFirst = completeFirst;
  h.completeSecond = completeSecond;
  h.classifierChecks = classifierChecks;
  h.organisations = completeOrganisations;
  // The two boxes of the form are read when the hook runs, not when it is registered, so the
  // user's choice at the time of the import counts.
  h.accountRules = [](RunContext& c) {
    completeAccounts(c.q11, c.run, c.form.Check3->isChecked(), c.form.Check4->isChecked());
  };
  setRunHooks(std::move(h));
}

}  // namespace orve::import
