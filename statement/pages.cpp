/*
 * Decides which columns, rows and cell colours a paged grid of statement lines gets, and draws
 * nothing itself. `baseColumns` gives the full set for a chart variant, and `changeColumns` then
 * alters the list of column numbers on a page move, using `removedBy` and `addedBack`.
 * `readLayout` brings saved positions and widths in through the shared `msos*` variables, and
 * `applyLayout` puts them on the columns present. `cellColour` needs a `RowClassifiers` filled
 * beforehand by `load` with the same chart variant, because the revenue key differs between the
 * two. The column numbers tie the parts together: page lists and colour rules refer to columns by
 * number, not by field.
 */
#include "statement/pages.h"

#include <algorithm>

#include "platform/core/error.h"
#include "platform/engine/cursor.h"
#include "platform/mem/memfile.h"
#include "shell/areas.h"
#include "shell/state.h"

namespace orve::statement {

namespace {

QString L(const char* s) { return QString::fromLatin1(s); }
QString u(const char* s) { return QString::fromUtf8(s); }
// Positions are counted from 1 and both ends are included: `at(acc, 7, 9)` becomes `mid(6, 3)`,
// the last three of nine characters. A string that is too short gives what there is, down to an
// empty string.
QString at(const QString& s, int from, int to) { return s.mid(from - 1, to - from + 1); }
bool filled(const QString& s) { return !s.trimmed().isEmpty(); }

// A record without a table, or a table without the field, reads as an empty string, so the filters
// and colour rules treat an absent field like a blank one.
QString text(const DbfRecord& r, const QString& field) {
  const int i = r.table() != nullptr ? r.table()->fieldIndex(field) : -1;
  return i >= 0 ? r.get(i).text() : QString();
}
QString text(const DbfRecord& r, const char* field) { return text(r, L(field)); }

bool contains(const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); }

}  // namespace

QStringList pageCaptions() {
  return {u("   Выписка"), u("Доходы"), u("Расходы"), u("ИФДБ"), u("Платёжные документы"), u("Сервис")};
}

// ---- Column sets ----

namespace {

GridColumn field(int n, const char* f, const char* header, const QString& mask = QString(), bool picker = false) {
  GridColumn c;
  c.number = n;
  c.field = L(f);
  c.source = c.field;
  c.header = u(header);
  c.mask = mask;
  c.picker = picker;
  return c;
}

GridColumn computed(int n, const QString& source, const char* header, std::function<Value(const DbfRecord&)> f,
                    bool picker = false) {
  GridColumn c;
  c.number = n;
  c.source = source;
  c.header = u(header);
  c.compute = std::move(f);
  c.picker = picker;
  return c;
}

// The transfer column: the transfer code, two blanks, its additional classification.
GridColumn transfer(int n, const QString& sfx, const char* header) {
  // The names are built once and captured by value, because the function outlives this call inside
  // the returned column.
  const QString a = QStringLiteral("rasddr") + sfx, b = QStringLiteral("dkdr") + sfx;
  return computed(n, a + QStringLiteral("+'  '+") + b, header,
                  [a, b](const DbfRecord& r) { return Value(text(r, a) + QStringLiteral("  ") + text(r, b)); });
}

// The 26-character composite of one side.
GridColumn composite(int n, const QString& sfx, const char* header, int kolscst, const QString& account) {
  // Captured by value, since the grid calls the function after `baseColumns` has returned. Up to
  // 17 characters of classification stand before the account, 17 + 9 making 26 for a full code.
  // Nothing is padded, so a shorter code gives a shorter text, and a side with no code shows the
  // account alone.
  auto f = [sfx, kolscst, account](const DbfRecord& r) {
    auto t = [&](const char* name) { return text(r, L(name) + sfx); };
    QString s;
    if (filled(t("rasdd"))) s += t("rasdd").left(17);
    if (filled(t("ist"))) s += t("ist").left(17);
    if (filled(t("rasdr"))) s += t("rk") + t("rasdr").left(4) + t("cst").left(kolscst) + t("cstv").left(3);
    return Value(s + text(r, account));
  };
  return computed(n, QStringLiteral("rasdd") + sfx + QStringLiteral("+ist") + sfx + QStringLiteral("+rk") + sfx + QStringLiteral("+") + account,
                  header, f, true);
}

}  // namespace

std::vector<GridColumn> baseColumns(int ch26, int kolscst, int vbrw) {
  const QString summa = vbrw == 1 ? shell::f_summa.get() : QString();
  std::vector<GridColumn> v;
  v.push_back(field(1, "nrs", "Расчётный счёт", QString(), true));
  v.push_back(field(2, "nomb", "Банк", QString(), true));
  v.push_back(field(3, "sumst", "Сумма", summa));
  // The two variants number their columns differently: 6 is `st` here but `rasd` in the
  // 9-character set. A colour rule therefore has to look at `ch26` before the number.
  if (ch26 == 1) {
    v.push_back(composite(4, QString(), "Дебет (26)", kolscst, QStringLiteral("nd")));
    v.push_back(composite(5, QStringLiteral("1"), "Кредит (26)", kolscst, QStringLiteral("nk")));
    v.push_back(field(6, "st", "КОСГУ деб", QString(), true));
    v.push_back(field(7, "st1", "КОСГУ кред", QString(), true));
    v.push_back(field(8, "pvid", "ПВР деб", QString(), true));
    v.push_back(field(9, "pvid1", "ПВР кред", QString(), true));
    v.push_back(field(10, "nd0", "№п/док."));
    v.push_back(field(11, "dd0", "Дата п/док."));
    v.push_back(field(12, "ndog", "№ дог."));
    v.push_back(field(13, "ddog", "Дата дог."));
    v.push_back(field(14, "pri", "Примечание"));
    v.push_back(field(15, "dkd", "ДопКлДох", QString(), true));
    v.push_back(field(16, "dkd1", "ДопКлДох_кред", QString(), true));
    v.push_back(transfer(17, QString(), "Трансферты"));
    v.push_back(transfer(18, QStringLiteral("1"), "Трансферты_кред"));
    v.push_back(field(19, "dopkod", "Код цели"));
    return v;
  }
  // The numbers of this set are the ones listed in `removedBy` and `addedBack` and tested in
  // `nineCodeColour`. Renumbering a column here means changing it there too.
  v.push_back(field(4, "nd", "Дебет (9)", shell::f_ndnk.get(), true));
  v.push_back(field(5, "nk", "Кредит (9)", shell::f_ndnk.get(), true));
  v.push_back(field(6, "rasd", "КодРасхДеб", shell::f_rasdrp.get(), true));
  v.push_back(field(7, "rasd1", "КодРасхКред", shell::f_rasdrp.get(), true));
  v.push_back(field(8, "rasdd", "КодДохДеб", shell::f_rasdd.get(), true));
  v.push_back(field(9, "rasdd1", "КодДохКред", shell::f_rasdd.get(), true));
  v.push_back(field(10, "ist", "ИВФДБ деб", shell::f_ist.get(), true));
  v.push_back(field(11, "ist1", "ИВФДБ кред", shell::f_ist.get(), true));
  v.push_back(field(12, "nd0", "№п/док."));
  v.push_back(field(13, "dd0", "Дата п/док."));
  v.push_back(field(14, "ndog", "№ дог."));
  v.push_back(field(15, "ddog", "Дата дог."));
  v.push_back(field(16, "pri", "Примечание"));
  v.push_back(field(17, "dkd", "ДопКлДох", QString(), true));
  v.push_back(field(18, "dkd1", "ДопКлДох_кре", QString(), true));
  v.push_back(transfer(19, QString(), "Трансферты"));
  v.push_back(transfer(20, QStringLiteral("1"), "Трансферты_кред"));
  v.push_back(field(21, "dopkod", "Код цели"));
  v.push_back(field(22, "kim", "Тип средств"));
  v.push_back(field(23, "kim1", "Тип средств кр."));
  return v;
}

// ---- Pages ----

bool pageShows(int page, const DbfRecord& r) {
  const bool rasdd = filled(text(r, "rasdd")), rasdd1 = filled(text(r, "rasdd1"));
  const bool rasd = filled(text(r, "rasd")), rasd1 = filled(text(r, "rasd1"));
  const bool ist = filled(text(r, "ist")), ist1 = filled(text(r, "ist1"));
  // A side without any of the three codes belongs to no page yet, so pages 2 and 3 both show the
  // line. Example: `rasdd` filled and the credit side blank gives `creditNone`, so the line
  // appears on page 2 and page 3, but not on page 4, where the debit side would need `ist` or no
  // code.
  const bool debitNone = !rasdd && !rasd && !ist, creditNone = !rasdd1 && !rasd1 && !ist1;
  switch (page) {
    case 2: return rasdd || rasdd1 || debitNone || creditNone;
    case 3: return rasd || rasd1 || debitNone || creditNone;
    // Unlike pages 2 and 3, where one fitting side is enough, both sides must fit here. `ist` on
    // the debit with `rasdd1` on the credit is left out, while `ist` with a blank credit side is
    // shown.
    case 4: return (ist || debitNone) && (ist1 || creditNone);
    default: return true;
  }
}

std::vector<int> removedBy(int page) {
  switch (page) {
    case 2: return {6, 7, 19, 20};
    case 3: return {8, 9, 17, 18};
    // Column 21 goes on this page alone, which is why `addedBack` returns it just for moves from
    // page 4.
    case 4: return {6, 7, 8, 9, 17, 18, 19, 20, 21};
    default: return {};
  }
}

// In the main this is the list `removedBy(from)` less what the new page removes itself. Going from
// 4 to 2 returns 8, 9, 17, 18 and 21, but not 6, 7, 19 and 20, which page 2 hides as well. A move
// from page 1 adds nothing, as that page removes nothing.
std::vector<int> addedBack(int page, int from) {
  std::vector<int> v;
  auto add = [&](std::initializer_list<int> cs) { v.insert(v.end(), cs); };
  const bool f2 = from == 2, f3 = from == 3, f4 = from == 4;
  switch (page) {
    case 1:
      if (f2 || f4) add({6, 7, 19, 20});
      if (f4) add({21});
      if (f3 || f4) add({8, 9, 17, 18});
      // Columns 10 and 11 are in no `removedBy` list; `changeColumns` passes over them while they
      // are present.
      if (f2 || f3) add({10, 11});
      break;
    case 2:
      if (f3 || f4) add({8, 9, 17, 18});
      if (f4) add({21});
      break;
    case 3:
      if (f2 || f4) add({6, 7, 19, 20});
      if (f4) add({21});
      break;
    case 4:
      if (f2 || f3) add({10, 11});
      break;
    default: break;
  }
  return v;
}

// Example with all 23 columns: moving from 1 to 2 erases 6, 7, 19 and 20; moving on from 2 to 3
// erases 8, 9, 17 and 18 and puts 6, 7, 19 and 20 at the end. The test for presence keeps a column
// from being entered twice, and the result names just those really put back.
std::vector<int> changeColumns(std::vector<int>& present, int page, int from) {
  for (int c : removedBy(page)) std::erase(present, c);
  std::vector<int> added;
  for (int c : addedBack(page, from))
    if (!contains(present, c)) {
      present.push_back(c);
      added.push_back(c);
    }
  return added;
}

namespace {

// A page number outside 1 to 6 is brought to the nearest end, so 0 uses the flag of page 1 and 9
// that of page 6 rather than reading past the table.
Var<int>& flagVar(int page) {
  static Var<int>* const v[] = {&pacti1, &pacti2, &pacti3, &pacti4, &pacti5, &pacti6};
  return *v[std::clamp(page, 1, 6) - 1];
}

}  // namespace

int flag(int page) { return flagVar(page).get(); }
void setFlag(int page, int value) { flagVar(page) = value; }
// Any value but 2 asks for the work, so a flag of 0 counts like 1.
bool needsRebuild(int page) { return flag(page) != 2; }

// Building one page makes the other five due again, so at most one flag is 2 afterwards.
void pageBuilt(int page) {
  for (int p = 1; p <= 6; ++p) setFlag(p, p == page ? 2 : 1);
}

// ---- Layouts ----

QString layoutFile(int page, int ch26) {
  // A separator is added only to a folder that lacks one, and an empty folder leaves the bare file
  // name. For page 2 the name is `sosvip2.mem`, or `sosvip226.mem` when `ch26` is 1.
  QString folder = shell::dfoxus.get();
  if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('\\')) && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('\\');
  return folder + QStringLiteral("sosvip") + QString::number(page) + (ch26 == 1 ? QStringLiteral("26") : QString()) +
         QStringLiteral(".mem");
}

Layout readLayout(int page, int ch26, int columns) {
  VarStore& s = VarStore::global();
  // The variables are shared by the pages, so without this step a position or width missing from
  // the new file would be taken from the page read before.
  for (const QString& n : s.names(QStringLiteral("msos*"))) s.remove(n);
  // This has to stand between the removal, whose mask also covers `msosop5`, and the reading,
  // which may replace it. When there is nothing to restore, 2 remains.
  msosop5 = 2;
  try {
    restoreMem(layoutFile(page, ch26), QStringLiteral("msos*"));
  } catch (const Error&) {
    // A damaged layout file: the grid keeps its order.
  }
  Layout l;
  auto num = [&](const QString& n) -> std::optional<int> {
    const std::optional<Value> v = s.find(n);
    // An entry that is missing or not a number counts as not saved, so the column keeps its
    // default place or width.
    if (!v || !v->isNumber()) return std::nullopt;
    return static_cast<int>(v->number().toInt64());
  };
  l.option = num(QStringLiteral("msosop5")).value_or(2);
  for (int i = 1; i <= columns; ++i) {
    if (auto p = num(QStringLiteral("msoscol") + QString::number(i))) l.position[i] = *p;
    if (auto w = num(QStringLiteral("msoswid") + QString::number(i))) l.width[i] = *w;
  }
  return l;
}

// Example: `present` is 1, 2, 3, 4 and both 3 and 4 are saved at position 1. Column 3 takes the
// place, 4 becomes late, and the free places take 1, 2, 4 in turn, giving 3, 1, 2, 4.
void applyLayout(std::vector<int>& present, std::map<int, int>& widths, const Layout& layout) {
  // The saved columns take their places; the others fill the free places in their order.
  const size_t n = present.size();
  // 0 marks a free place, which works because column numbers start at 1.
  std::vector<int> place(n, 0), rest;
  std::vector<std::pair<int, int>> saved;  // position, column
  for (int c : present) {
    auto p = layout.position.find(c);
    if (p != layout.position.end()) saved.push_back({p->second, c});
    else rest.push_back(c);
  }
  // Pairs sort by position and then by column number, so of two columns saved at one position the
  // lower number gets it.
  std::stable_sort(saved.begin(), saved.end());
  std::vector<int> late;
  for (const auto& [pos, c] : saved) {
    // The test for `pos >= 1` comes first because a negative position would turn into a huge index
    // in the cast. Positions past the end, or already taken, send the column to `late`.
    if (pos >= 1 && static_cast<size_t>(pos) <= n && place[static_cast<size_t>(pos) - 1] == 0) place[static_cast<size_t>(pos) - 1] = c;
    else late.push_back(c);
  }
  rest.insert(rest.end(), late.begin(), late.end());
  size_t next = 0;
  // Each column is either placed or in `rest`, so there are exactly as many left over as free
  // places and `next` cannot run past the end.
  for (int& s : place)
    if (s == 0) s = rest[next++];
  present = place;
  for (const auto& [c, w] : layout.width)
    if (contains(present, c)) widths[c] = w;
}

// ---- Classifier cache ----

QString RowClassifiers::join(const QStringList& key) {
  // Trimming lets a padded field value match a short one. The separator keeps the parts apart: "1"
  // and "23" give `1|23`, "12" and "3" give `12|3`.
  QStringList t;
  for (const QString& k : key) t << k.trimmed();
  return t.join(QLatin1Char('|'));
}

// Entries go into what the alias already holds, so a second call adds to the first. A key field
// the table lacks contributes an empty part to the key.
void RowClassifiers::add(const QString& alias, DbfTable& table, const QStringList& keyFields, const QString& nameField) {
  QHash<QString, QString>& m = keys_[alias.toLower()];
  std::vector<int> fk;
  for (const QString& f : keyFields) fk.push_back(table.fieldIndex(f));
  const int fn = table.fieldIndex(nameField);
  table.scan([&](const DbfRecord& r) {
    // A code found only in rows marked deleted is thus unknown to the colour rules.
    if (r.deleted()) return true;
    QStringList key;
    for (int f : fk) key << (f >= 0 ? r.get(f).text() : QString());
    // With several live rows of one key, the name of the last one read stays.
    m.insert(join(key), fn >= 0 ? r.get(fn).text().trimmed() : QString());
    return true;
  });
}

void RowClassifiers::load(int ch26) {
  keys_.clear();
  ch26_ = ch26;
  struct Spec {
    const char* alias;
    QStringList keys;
    const char* name;
  };
  // The order of the key fields is a contract with the callers of `has` and `name`, which pass
  // plain values in this order. For `tsp2n`, `nineCodeColour` passes three values and
  // `twentySixColour` two, matching the two variants.
  const Spec specs[] = {
      {"bsporg1", {"nrs", "nomb"}, "korg"},
      {"tsp4", {"nd", "prd", "nk", "prk"}, "im"},
      {"tsp2n", ch26 == 1 ? QStringList{"rasd", "dkd"} : QStringList{"rasd", "dkd", "kim"}, "im"},
      {"tsp15", {"ist"}, "im"},
      {"tsp1n", {"rasd"}, "im"},
      {"tsp12", {"cst"}, "im"},
      {"tsp13", {"cstv"}, "im"},
      {"tsp14", {"st"}, "im"},
      {"tsp16", {"pvid"}, "im"},
  };
  for (const Spec& s : specs)
    if (engine::Cursor* c = shell::WorkAreas::session().find(L(s.alias))) {
      // An error in one table must not keep the others from loading. A classifier that is not open
      // gets no entries, and `has` is then false for its keys.
      try {
        add(L(s.alias), c->table(), s.keys, L(s.name));
      } catch (const Error&) {
      }
    }
}

bool RowClassifiers::has(const QString& alias, const QStringList& key) const {
  auto t = keys_.find(alias.toLower());
  return t != keys_.end() && t->contains(join(key));
}

// An empty result can mean a missing key or a blank name; `has` tells them apart.
QString RowClassifiers::name(const QString& alias, const QStringList& key) const {
  auto t = keys_.find(alias.toLower());
  return t != keys_.end() ? t->value(join(key)) : QString();
}

// The colour rules compare the result with the code columns: "1" calls for `rasdd`, "2" for
// `rasd`, "3" for `ist`.
QString RowClassifiers::kind(const DbfRecord& r, bool credit) const {
  const QStringList key{text(r, "nd"), text(r, "prd"), text(r, "nk"), text(r, "prk")};
  if (!has(QStringLiteral("tsp4"), key)) return QString();
  return (credit ? text(r, "prk") : text(r, "prd")).trimmed();
}

// ---- Colours ----

namespace {

// The code fields of the credit side end in 1, but the account fields have names of their own: for
// the credit side `f("rasd")` is `rasd1` and `account()` is `nk`.
struct Side {
  QString sfx;  // "" debit, "1" credit
  QString account() const { return sfx.isEmpty() ? QStringLiteral("nd") : QStringLiteral("nk"); }
  QString f(const char* name) const { return L(name) + sfx; }
};

// A deleted line, a zero amount or a table without `sumst` makes the line not live, and the rules
// that ask for a live line leave it unpainted.
bool live(const DbfRecord& r) {
  const int fs = r.table() != nullptr ? r.table()->fieldIndex(QStringLiteral("sumst")) : -1;
  return !r.deleted() && fs >= 0 && !r.get(fs).number().isZero();
}

QColor nineCodeColour(const ColourContext& c, const DbfRecord& r, int number) {
  const RowClassifiers& rel = *c.rel;
  const bool credit = number == 7 || number == 9 || number == 11 || number == 18;
  const Side s{credit ? QStringLiteral("1") : QString()};
  const QString kind = rel.kind(r, credit);
  // No code on this side and no known kind: nothing tells which code is expected, so all the code
  // columns of the side turn green.
  const bool none = !filled(text(r, s.f("rasd"))) && !filled(text(r, s.f("rasdd"))) && !filled(text(r, s.f("ist"))) &&
                    kind.isEmpty();
  // An account of three characters or fewer is not judged yet, except in columns that a page has
  // put back.
  if (!c.readded.contains(number) && text(r, s.account()).trimmed().size() <= 3) return {};
  bool green = false;
  if (number == 6 || number == 7) {
    const QString rasd = text(r, s.f("rasd"));
    // The filled field is `rasd`, but the value looked up is `rasdr`, the one that matches the key
    // of `tsp1n`. A blank `rasd` is green for kind "2" and stays white for kind "1" or "3".
    green = (filled(rasd) && !rel.has(QStringLiteral("tsp1n"), {text(r, s.f("rasdr"))})) || none ||
            (!filled(rasd) && kind == QLatin1String("2"));
  } else if (number == 8 || number == 9 || number == 17 || number == 18) {
    if (c.page == 2 && c.readded.contains(number) && !c.mainGrid) return {};
    const QString rasdd = text(r, s.f("rasdd"));
    const QStringList key{rasdd, text(r, s.f("dkd")), text(r, s.f("kim"))};
    green = (filled(rasdd) && !rel.has(QStringLiteral("tsp2n"), key)) || none || (!filled(rasdd) && kind == QLatin1String("1"));
  } else if (number == 10 || number == 11) {
    const QString ist = text(r, s.f("ist"));
    green = (filled(ist) && !rel.has(QStringLiteral("tsp15"), {ist})) || none || (!filled(ist) && kind == QLatin1String("3"));
  }
  return green ? kGreen : QColor();
}

// The debit (number 4) or credit (5) account column of the 9-character chart.
QColor nineAccountColour(const ColourContext& c, const DbfRecord& r, int number) {
  const bool credit = number == 5;
  const Side s{credit ? QStringLiteral("1") : QString()};
  const QString acc = text(r, s.account());
  const bool organising = c.vidbud.trimmed() == QLatin1String("1");
  // The marks in `metki` decide alone here, before `live` is asked, so a line with a zero amount
  // can be grey too.
  if (c.year >= 2018 && c.vidbud.trimmed() == QLatin1String("2"))
    return text(r, "metki").contains(credit ? QLatin1Char('k') : QLatin1Char('d')) ? kGrey : QColor();
  if (c.year >= 2018 && !organising) return {};
  const bool lv = live(r);
  if (c.year < 2018) {
    // The whole correspondence is looked up, so an unknown pair turns both account cells green
    // even when each account exists by itself. From 2018 on just a blank account is green.
    const QStringList key{text(r, "nd"), text(r, "prd"), text(r, "nk"), text(r, "prk")};
    if (lv && (!filled(acc) || !c.rel->has(QStringLiteral("tsp4"), key))) return kGreen;
  } else if (lv && !filled(acc)) {
    return kGreen;
  }
  if (organising) {
    // Example: account 140120211 has 4 in position 2 and the code 211. It turns grey unless 211
    // also stands in positions 18 to 20 of `ist` or `rasdd`, or at the start of `st` (before 2016)
    // or `cstv` (from 2016). This check does not require a live line.
    const QString code = at(acc, 7, 9);
    const QString kos = c.year < 2016 ? at(text(r, s.f("st")), 1, 3) : at(text(r, s.f("cstv")), 1, 3);
    if (at(acc, 2, 2) != QLatin1String("5") && at(text(r, s.f("ist")), 18, 20) != code && kos != code &&
        at(text(r, s.f("rasdd")), 18, 20) != code)
      return kGrey;
  }
  return {};
}

QColor twentySixColour(const ColourContext& c, const DbfRecord& r, int number) {
  const RowClassifiers& rel = *c.rel;
  const bool credit = number == 7 || number == 9 || number == 16;
  const Side s{credit ? QStringLiteral("1") : QString()};
  bool green = false;
  if (number == 15 || number == 16) {
    const QString kind = rel.kind(r, credit);
    const bool none = !filled(text(r, s.f("rasd"))) && !filled(text(r, s.f("rasdd"))) && !filled(text(r, s.f("ist"))) &&
                      kind.isEmpty();
    const QString rasdd = text(r, s.f("rasdd"));
    green = (filled(rasdd) && !rel.has(QStringLiteral("tsp2n"), {rasdd, text(r, s.f("dkd"))})) || none ||
            (!filled(rasdd) && kind == QLatin1String("1"));
  } else if (number == 6 || number == 7) {
    const QString st = text(r, s.f("st")), rasdd = text(r, s.f("rasdd")), ist = text(r, s.f("ist"));
    // Green when `st` agrees with neither code. With `rasdd` ending in 130 in positions 18 to 20
    // and `ist` blank, `st` 130 passes and 120 is painted.
    const bool second = (filled(rasdd) || filled(ist)) && at(rasdd, 18, 20) != st.trimmed() && at(ist, 18, 20) != st.trimmed();
    const bool first = filled(text(r, s.f("rasdr"))) && (!filled(st) || !rel.has(QStringLiteral("tsp14"), {st}));
    // The check against `tsp14` applies before 2016 only; the comparison with positions 18 to 20
    // applies in any year.
    green = second || (c.year < 2016 && first);
  } else if (number == 8 || number == 9) {
    const QString pvid = text(r, s.f("pvid"));
    // A blank `pvid` is not painted. A filled one is green when `tsp16` lacks it, and also when
    // the same side carries `rasdd` or `ist`.
    green = filled(pvid) && (!rel.has(QStringLiteral("tsp16"), {pvid}) || filled(text(r, s.f("rasdd"))) || filled(text(r, s.f("ist"))));
  }
  return green ? kGreen : QColor();
}

}  // namespace

QColor cellColour(const ColourContext& c, const DbfRecord& r, int number) {
  if (c.rel == nullptr) return kWhite;
  QColor out;
  if (number == 1 || number == 2) {
    if (live(r) && !c.rel->has(QStringLiteral("bsporg1"), {text(r, "nrs"), text(r, "nomb")})) out = kGreen;
  } else if (c.ch26 == 2 && (number == 4 || number == 5)) {
    // Called without the `live` test, because the grey rules also cover lines that are not live;
    // the green ones test it inside.
    out = nineAccountColour(c, r, number);
  } else if (live(r)) {
    if (c.ch26 == 2 && ((number >= 6 && number <= 11) || number == 17 || number == 18)) out = nineCodeColour(c, r, number);
    else if (c.ch26 == 1 && ((number >= 6 && number <= 9) || number == 15 || number == 16)) out = twentySixColour(c, r, number);
  }
  // The rules return an invalid colour for "nothing to say", and this is the one place that turns
  // it into white.
  return out.isValid() ? out : kWhite;
}

}  // namespace orve::statement
