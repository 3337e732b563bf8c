/*
 * Lays one budget's monthly report over the lines of a scheme, lets the user view and correct it
 * in a browse, and on consent stores it in the month's file. `reportEntry` drives this: stored or
 * pending rows are put on the lines by `layRows`, `carryAnnual` may replace the annual amounts,
 * and `writeAmounts` brings the result into the work table q11. After each browse the lines are
 * read back, totalled and tested for balance. Lines and undeleted q11 records are paired by
 * position, so their order must not change in between.
 */
#include "exchange/entry.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include "exchange/formotra.h"
#include "exchange/formvars.h"
#include "platform/core/codepage.h"
#include "platform/core/paths.h"
#include "platform/engine/cursor.h"
#include "platform/ui/browse.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "refdata/klassif.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/decorator.h"
#include "shell/layouts.h"
#include "shell/roles.h"
#include "shell/state.h"

namespace orve::exchange {
namespace {

QString dbFolder() { return paths::resolve(shell::puth.get()); }
QString stationFile(const QString& name) { return paths::resolve(paths::joinStored(shell::dfoxus.get(), name)); }
bool observer() { return shell::roles::beginsObserver(shell::grparol.get()); }

// Serves both the check table and the browse rows, so differing field widths do not keep equal
// codes apart. The bars do the opposite job: "1" with "23" and "12" with "3" stay different keys.
QString key3(const QString& krn, const QString& kod, const QString& vo) {
  return rtrim(krn) + QLatin1Char('|') + kod.trimmed() + QLatin1Char('|') + vo.trimmed();
}

// The transferred sums of the check table by budget, code and section; empty when not computed.
QHash<QString, Decimal> transferred() {
  QHash<QString, Decimal> out;
  const QString path = stationFile(QStringLiteral("qtabl.dbf"));
  // The file alone is not enough: unless `qtabl` is also open in this session, a table on disk is
  // ignored and the browse has no transferred column.
  if (!QFile::exists(path) || !shell::WorkAreas::session().isOpen(QStringLiteral("qtabl"))) return out;
  auto t = DbfTable::open(path, OpenMode::Shared);
  const int krn = t->fieldIndex(QStringLiteral("krn")), kod = t->fieldIndex(QStringLiteral("kod")),
            vo = t->fieldIndex(QStringLiteral("vo")), s = t->fieldIndex(QStringLiteral("sumst"));
  if (krn < 0 || kod < 0 || vo < 0 || s < 0) return out;
  t->scan([&](const DbfRecord& r) {
    if (!r.deleted()) {
      const QString k = key3(r.text(krn), r.text(kod), r.text(vo));
      // Rows with an equal key add up, 100 and 50 giving 150; `value` starts a new key from zero.
      out.insert(k, out.value(k) + r.number(s));
    }
    return true;
  });
  return out;
}

// q11: the budget code and the amounts, then the scheme's fields (right click: those the entry uses).
std::vector<DbfField> workFields(const DbfTable& scheme, bool right) {
  std::vector<DbfField> f{DbfField::C(QStringLiteral("krn"), 8), DbfField::N(QStringLiteral("gm"), 16, 2),
                          DbfField::N(QStringLiteral("tm"), 16, 2), DbfField::N(QStringLiteral("fm"), 16, 2)};
  const QStringList used{QStringLiteral("u"), QStringLiteral("vo"), QStringLiteral("kod"), QStringLiteral("im"),
                         QStringLiteral("c_m"), QStringLiteral("u2")};
  for (const DbfField& s : scheme.fields()) {
    const QString n = s.name.toLower();
    // These four already stand at the head with fixed types, so the scheme's own are skipped;
    // otherwise q11 would have two fields of one name.
    if (n == QLatin1String("krn") || n == QLatin1String("gm") || n == QLatin1String("tm") || n == QLatin1String("fm")) continue;
    if (right && !used.contains(n)) continue;
    DbfField c = s;
    c.flags = 0;
    // A memo becomes a character field of the greatest dBASE width, which spares q11 a memo file.
    if (c.type == 'M') c = DbfField::C(s.name, 254);
    f.push_back(c);
  }
  // The right click's marks even when the scheme has none: the browse's colours read them.
  if (right)
    for (const char* mark : {"c_m", "u2"})
      if (scheme.fieldIndex(QString::fromLatin1(mark)) < 0) f.push_back(DbfField::C(QString::fromLatin1(mark), 1));
  return f;
}

// Expects `lines` as `readLines` gave them for this same table: the n-th undeleted record takes
// the n-th line. Only records whose amounts differ are collected, and they are written after the
// scan, not while it runs.
void writeAmounts(DbfTable& t, const std::vector<Line>& lines) {
  const int gm = t.fieldIndex(QStringLiteral("gm")), tm = t.fieldIndex(QStringLiteral("tm")), fm = t.fieldIndex(QStringLiteral("fm"));
  std::vector<DbfRecord> recs;
  size_t i = 0;
  t.scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    // No lines are left, so the scan stops and the remaining records keep their amounts.
    if (i >= lines.size()) return false;
    const Amounts& a = lines[i++].a;
    if (r.number(gm) != a.gm || r.number(tm) != a.tm || r.number(fm) != a.fm) {
      DbfRecord w = r;
      w.set(gm, a.gm);
      w.set(tm, a.tm);
      w.set(fm, a.fm);
      recs.push_back(std::move(w));
    }
    return true;
  });
  if (!recs.empty()) t.write(recs);
}

bool isAmount(const QString& upperName) {
  static const QStringList amounts{QStringLiteral("FM"), QStringLiteral("FC"), QStringLiteral("FK"),
                                   QStringLiteral("GM"), QStringLiteral("GC"), QStringLiteral("GK"),
                                   QStringLiteral("TM"), QStringLiteral("TC"), QStringLiteral("TK")};
  return amounts.contains(upperName);
}

// The browse state the entry sets for the print button, put back however the entry ends; the
// print and Excel conditions are cleared.
struct KeptBrowseState {
  QString basa = shell::basa.get(), rbasa = shell::rbasa.get(), zag = shell::zag.get();
  ~KeptBrowseState() {
    shell::basa = basa;
    shell::rbasa = rbasa;
    shell::zag = zag;
    shell::uslprint = QString();
    shell::usl_exl = QString();
  }
};

QString unitText(int rub) { return rub == 1 ? QStringLiteral(" В рублях ") : QStringLiteral(" В тыс.руб. "); }

}  // namespace

// Matches by code alone, without the section, so two lines with one code both get the same row.
// When several rows share a code the first one counts. The map points into `rows`, which must stay
// unchanged during the call.
void layRows(std::vector<Line>& lines, const std::vector<ReportRow>& rows, QStringList* missing) {
  QHash<QString, const ReportRow*> byCode;
  for (const ReportRow& r : rows)
    if (!byCode.contains(r.kod.trimmed())) byCode.insert(r.kod.trimmed(), &r);
  QSet<QString> known;
  for (Line& l : lines) {
    known.insert(l.kod.trimmed());
    const ReportRow* r = byCode.value(l.kod.trimmed());
    // A line whose code has no row is set to zero and does not keep its earlier amounts.
    l.a = r ? r->a : Amounts{};
  }
  // The caller may pass null when it does not need the codes. Otherwise each unknown code is added
  // once, in the order of the rows.
  if (missing)
    for (const ReportRow& r : rows)
      if (!known.contains(r.kod.trimmed()) && !missing->contains(r.kod.trimmed())) *missing << r.kod.trimmed();
}

void carryAnnual(std::vector<Line>& lines, const std::vector<ReportRow>& previous, int month, int rub, bool right) {
  // January has no earlier month in its year to carry from.
  if (month <= 1) return;
  QHash<QString, Decimal> before;
  for (const ReportRow& r : previous) {
    // Here the section is part of the key, unlike in `layRows`, so equal codes in different
    // sections keep separate annual amounts.
    const QString k = r.vo.trimmed() + QLatin1Char('|') + r.kod.trimmed();
    if (!before.contains(k)) before.insert(k, r.a.gm);
  }
  // Depends on the month carried from: September or earlier is multiplied by 1000, October and
  // later by 1. For October with `rub` 1, a stored 125.5 becomes 125500.00; for November with
  // `rub` 1000, a stored 125500 becomes 125.50.
  const Decimal unit = Decimal::fromInt(month - 1 < 10 ? 1000 : 1);
  for (Line& l : lines) {
    // A line not found in the previous month gets zero, replacing the annual amount it had.
    const Decimal v = before.value(l.vo.trimmed() + QLatin1Char('|') + l.kod.trimmed());
    // The right click takes the stored amount unchanged. `max` keeps a zero `rub` from becoming
    // the divisor.
    l.a.gm = right ? v : (v * unit).divide(Decimal::fromInt(std::max(1, rub)), 2);
  }
}

QString entryTitle(const QString& node, const QDate& date, bool right, int rub) {
  return node.trimmed() + QStringLiteral("  Отчёт об исполнении бюджета на ") + date.toString(QStringLiteral("dd.MM.yyyy")) +
         (right ? QStringLiteral(" г. ") : QStringLiteral(" г.")) + unitText(rub);
}

// Lines without an amount are left out, so a report of zeros gives an empty list. The stable sort
// keeps lines of equal `u` in their order on screen.
std::vector<ReportRow> rowsToStore(const std::vector<Line>& lines, const QString& krn) {
  std::vector<ReportRow> out;
  for (const Line& l : lines)
    if (l.a.any()) out.push_back({krn, l.u, l.vo, l.kod, l.im, l.a});
  std::stable_sort(out.begin(), out.end(), [](const ReportRow& a, const ReportRow& b) { return a.u < b.u; });
  return out;
}

std::vector<ui::BrowseColumn> entryColumns(const DbfTable& work, const ColumnRules& rules, const ui::BrowseColumn* sent) {
  const bool planShown = rules.plan == 1;
  // The service fields each click leaves out, as one text a field's name is looked up in.
  const QString hidden =
      rules.right ? QStringLiteral("U2 KRN ") + (planShown ? QStringLiteral("C_C C_M C_K ") : QStringLiteral("C_C C_M C_K GM TM "))
                  : QStringLiteral("KLIENT VIDBUD U3 U1 U2 UU IMDOP ZAP1 ZAP2 ZAP3 ZAP4 ZAP5 U2 FKOR KRN EDIZM TM") +
                        (planShown ? QStringLiteral("C_C C_M C_K ") : QStringLiteral("C_C C_M C_K TM "));
  // Whole amounts for the right click and for units other than roubles, two decimals for roubles
  // on the left click.
  const QString picture = rules.right || rules.rub != 1 ? QStringLiteral("99 999 999 999") : QStringLiteral("999 999 999 999 999.99");
  auto column = [&](const QString& name) {
    ui::BrowseColumn c;
    c.field = name;
    const QString n = name.toUpper();
    const std::optional<QString> caption = rules.caption ? rules.caption(name) : std::nullopt;
    c.header = caption ? *caption : name.toLower();
    if (isAmount(n)) {
      c.picture = picture;
      // Amounts can be corrected unless the user is an observer or `vvvbrw` is 2; other fields are
      // closed as soon as `caption` has a text for them.
      c.readOnly = rules.observer || rules.vvvbrw == 2;
    } else {
      c.readOnly = rules.observer || caption.has_value();
    }
    return c;
  };
  auto has = [&](const char* name) { return work.fieldIndex(QString::fromLatin1(name)) >= 0; };
  std::vector<ui::BrowseColumn> out;
  auto addSent = [&] {
    if (!sent) return;
    // Works on a copy, because the width, the picture and the lock depend on the click and the
    // caller's column stays as it was.
    ui::BrowseColumn c = *sent;
    c.width = rules.right ? 15 : 25;
    if (!rules.right) c.picture = rules.rub == 1 ? QStringLiteral("999 999 999 999 999.9") : QStringLiteral("99 999 999 999.9");
    c.readOnly = true;
    out.push_back(c);
  };
  if (rules.right) {
    for (const char* f : {"vo", "kod", "gm", "tm", "fm", "im"}) {
      // With the plan not shown, `hidden` contains GM and TM, so the right click is left with `fm`
      // as its one amount column.
      if (!has(f) || hidden.contains(QString::fromLatin1(f).toUpper())) continue;
      out.push_back(column(QString::fromLatin1(f)));
      // `string_view` makes this a comparison of characters; a bare `==` would compare two
      // pointers.
      if (f == std::string_view("fm")) addSent();
    }
    return out;
  }
  for (const char* f : {"gm", "fm"})
    if (has(f)) out.push_back(column(QString::fromLatin1(f)));
  addSent();
  for (const DbfField& f : work.fields()) {
    const QString n = f.name.toUpper();
    // GM and FM were placed first above, so they are not repeated; TM gets no column at all on the
    // left click.
    if (n == u"KRN" || n == u"GM" || n == u"TM" || n == u"FM" || n.contains(QLatin1String("ITOG"))) continue;
    // `hidden` is searched as plain text, so a short name can match inside a longer one: U is
    // found in "U3" and IM in "IMDOP". Both are exempted here because they have to be shown. A new
    // field with a short name needs the same check.
    if (n != u"U" && n != u"IM" && hidden.contains(n)) continue;
    ui::BrowseColumn c = column(f.name);
    if (n == u"IM") {
      // The name column shows as `rim`, headed by its own caption, else by that of `im`.
      const std::optional<QString> own = rules.caption ? rules.caption(QStringLiteral("rim")) : std::nullopt;
      const std::optional<QString> im = rules.caption ? rules.caption(f.name) : std::nullopt;
      c.header = own ? *own : im ? *im : QStringLiteral("rim");
      c.readOnly = true;
    }
    out.push_back(c);
  }
  return out;
}

shell::bcbrwtoolbar* entryToolBar(ui::MainWindow* m, const QString& tooltip) {
  auto* bar = new shell::bcbrwtoolbar(m);
  for (const char* n : {"bcappebutton1", "bcdelebutton1", "bcctrlybutton1", "bcsavebutton1"}) bar->hide(QString::fromLatin1(n));
  for (const char* n : {"bcexibutton1", "bcfilterbutton1", "bcaltsbutton1", "bcctrlwbutton1"}) bar->show(QString::fromLatin1(n));
  bar->show(QStringLiteral("bcprintbutton1"), !(shell::vvvbud.get() == 1 && shell::vvvobf.get() == 1));
  if (auto* b = bar->button(QStringLiteral("bcctrlwbutton1"))) {
    // The button is the one for Ctrl+W, relabelled: `reportEntry` takes a browse ended by that key
    // as a wish to recompute and opens it again.
    b->setText(QStringLiteral("!"));
    b->setToolTip(tooltip);
  }
  bar->dock();
  return bar;
}

// Without an active form the defaults of `EntryOptions` stand, and so does the default of each
// control that is not found.
EntryOptions entryOptions() {
  EntryOptions o;
  Frame* f = activeFrame();
  if (!f) return o;
  QWidget* p = f->page[0];
  if (auto* g = p->findChild<ui::OptionGroup*>(QStringLiteral("Optiongroup2"))) o.filled = g->value();
  if (f->plan) o.plan = f->plan->value();
  if (auto* c = p->findChild<QCheckBox*>(QStringLiteral("Check1"))) o.carry = c->isChecked();
  return o;
}

void reportEntry(bool right, const EntryOptions& options) {
  const int month = m2.get().toInt();
  // For 2005 a left click before October is handled as a right click from here on: September 2005
  // takes `tsp3n` with totals by levels, October takes `tsp428` with totals by codes.
  if (!right && shell::grgod.get().toInt() == 2005 && month < 10) right = true;
  // The budget code is the first eight characters of the node's key, the width of `krn` in q11.
  const QString code = rnode.get().left(8);
  // The root gathers every budget: a report stored under it would enter each consolidation.
  if (code.trimmed().isEmpty() || code == QLatin1String("10000000")) {
    ui::interaction().wait(QStringLiteral("Не выбран бюджет."));
    return;
  }
  const QString schemePath = paths::resolveIn(dbFolder(), right ? QStringLiteral("tsp3n.dbf") : QStringLiteral("tsp428.dbf"));
  // Thrown before the pending rows are taken, so an import waiting in `impext` is still there for
  // the next try.
  if (!QFile::exists(schemePath)) throw Error(QStringLiteral("Нет схемы отчёта"), schemePath);
  const QString monthPath = monthFile(dbFolder(), QStringLiteral("raifo"), m2.get());
  std::vector<ReportRow> rows;
  if (impext.get() == 0) rows = readRows(monthPath, code);
  else {
    rows = readPending();
    // Pending rows are taken once; the next entry reads the month's file again.
    impext = 0;
  }
  const bool obs = observer();
  const int rub = std::max(1, shell::rub.get());
  const bool planShown = options.plan == 1;

  // The working table from the scheme, ordered by line.
  const QString work = stationFile(QStringLiteral("q11.dbf"));
  // q11 must not be open in the session while its file is replaced below.
  shell::WorkAreas::session().close(QStringLiteral("q11"));
  std::vector<Line> lines;
  {
    auto scheme = DbfTable::open(schemePath, OpenMode::Shared);
    std::vector<uint32_t> order;
    const int u = scheme->fieldIndex(QStringLiteral("u"));
    std::vector<std::pair<int64_t, uint32_t>> keyed;
    scheme->scan([&](const DbfRecord& r) {
      // Without a field `u` all keys are 0, and the stable sort then leaves the scheme's own
      // order.
      if (!r.deleted()) keyed.emplace_back(u >= 0 ? r.number(u).truncated().toInt64() : 0, r.recno());
      return true;
    });
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    replaceWhole(work, work + QStringLiteral(".new"), workFields(*scheme, right), [&](DbfTable& t) {
      for (const auto& [k, recno] : keyed) {
        const DbfRecord s = scheme->read(recno);
        DbfRecord r = t.blank();
        for (int i = 0; i < t.fieldCount(); ++i) {
          // Fields are matched by name because the order in q11 differs from the scheme's; a field
          // the scheme lacks stays blank.
          const int from = scheme->fieldIndex(t.field(i).name);
          if (from >= 0) r.set(i, s.get(from));
        }
        // Set after the copying, so a `krn` of the scheme's own cannot replace the chosen budget.
        r.set(QStringLiteral("krn"), code);
        t.append(r);
      }
    });
  }
  {
    auto t = DbfTable::open(work, OpenMode::Exclusive);
    lines = readLines(*t);
    QStringList missing;
    // With no stored rows the lines stay as read, since laying an empty report would set them all
    // to zero.
    if (!rows.empty()) layRows(lines, rows, &missing);
    if (options.carry && month > 1) {
      // The month is padded to two digits: October looks for "09".
      const QString prev = monthFile(dbFolder(), QStringLiteral("raifo"), QStringLiteral("%1").arg(month - 1, 2, 10, QLatin1Char('0')));
      if (QFile::exists(prev)) carryAnnual(lines, readRows(prev, code), month, rub, right);
    }
    writeAmounts(*t, lines);
  }
  std::vector<Term> terms;
  if (right) {
    const QString f = paths::resolve(fcont.get());
    if (!fcont.get().trimmed().isEmpty() && QFile::exists(f)) {
      auto t = DbfTable::open(f, OpenMode::Shared);
      terms = readTerms(*t);
    }
  }
  // Reads the lines back from q11, so corrections made in the browse enter the totals. It also
  // refreshes the outer `lines`, which the balance test and the saving use, and so it runs after
  // the browse has closed its cursor.
  auto recompute = [&] {
    auto t = DbfTable::open(work, OpenMode::Shared);
    lines = readLines(*t);
    if (right) totalsByLevels(lines, terms);
    else totalsByCodes(lines);
    writeAmounts(*t, lines);
  };

  const QHash<QString, Decimal> sent = transferred();
  kont = sent.isEmpty() ? QString() : QStringLiteral("1");
  ui::MainWindow* m = ui::programWindow();
  // Taken before the loop points the print button at q11, so leaving by a return or an exception
  // brings the earlier state back.
  const KeptBrowseState kept;
  ui::interaction().wait(QStringLiteral("Расчёт"), 0, true);
  recompute();
  // The totals are already computed for the first turn, so the message is shown only from the
  // second. Without a program window the loop is skipped and control goes straight on to the
  // saving part.
  for (bool first = true; m; first = false) {
    if (!first) ui::interaction().wait(QStringLiteral("Расчёт"), 0, true);
    shell::KeepArea keep;
    engine::Cursor& c = shell::WorkAreas::session().open(QStringLiteral("q11"), work, OpenMode::Shared);
    if (engine::Cursor* q = shell::WorkAreas::session().find(QStringLiteral("qtabl")); q && !sent.isEmpty()) {
      // qtabl's key: the code as wide as its own (27), whatever width the scheme gives it.
      const QString key = QStringLiteral("krn+PADR(kod,27)+vo");
      c.setRelation(key, q);
      shell::setRuleRelation(QStringLiteral("qtabl"), shell::keyedRelation(*q, key));
    }
    ui::BrowseSpec spec;
    spec.name = QStringLiteral("otra");
    spec.title = entryTitle(rnode.get(), shell::rdv.get(), right, rub);
    spec.readOnly = obs;
    spec.allowAppend = false;
    auto passed = [&](const DbfRecord& r) {
      const Decimal s = sent.value(key3(r.get(QStringLiteral("krn")).text(), r.get(QStringLiteral("kod")).text(),
                                        r.get(QStringLiteral("vo")).text()));
      // Brings the transferred sum to the unit of the browse with one decimal: 125460 with `rub`
      // 1000 is 125.46 and shows as 125.5. A row with no transferred sum gives zero.
      return s.divide(Decimal::fromInt(rub), 10).round(1);
    };
    ui::BrowseColumn sentColumn;
    sentColumn.header = QStringLiteral("Передано");
    sentColumn.compute = [passed](const DbfRecord& r) { return Value(passed(r)); };
    ColumnRules rules;
    rules.right = right;
    rules.plan = options.plan;
    rules.observer = obs;
    rules.vvvbrw = shell::vvvbrw.get();
    rules.rub = rub;
    rules.caption = [](const QString& f) { return refdata::dictionaryCaption(f); };
    spec.columns = entryColumns(c.table(), rules, sent.isEmpty() ? nullptr : &sentColumn);
    // An empty report is not filtered, as no line would be left to fill in. On the left click a
    // line without amounts still shows when it has a transferred sum.
    if (options.filled == 2 && !rows.empty())
      spec.filter = [&](const DbfRecord& r) {
        const bool any = !r.get(QStringLiteral("fm")).number().isZero() || !r.get(QStringLiteral("tm")).number().isZero() ||
                         !r.get(QStringLiteral("gm")).number().isZero();
        return any || (!right && !sent.isEmpty() && !passed(r).isZero());
      };
    ui::BrowseWindow browse(c.table(), spec);
    shell::bcbrwtoolbar* bar = entryToolBar(m, QStringLiteral("Пересчёт баланса"));
    const QString before = shell::otkrdoku.get();
    shell::otkrdoku = QStringLiteral("ctrl+w");
    shell::mgrbrw = QStringLiteral("otra");
    // The print button prints the working table through its report form, under "По
    // заполненным" only the lines with an amount.
    shell::basa = QStringLiteral("q11.dbf");
    shell::rbasa = QStringLiteral("oaothet1.frx");
    shell::zag = spec.title;
    shell::uslprint = options.filled == 2 && !rows.empty() ? QStringLiteral("FOR fm <> 0 .OR. tm <> 0 .OR. gm <> 0") : QString();
    shell::armPalit();
    shell::armBrowse(browse, bar, &c);
    // The layout kept by the left click, one for the observer's read-only browse and one for
    // correcting, while the layout switch is on.
    const QString layout = right || shell::rlast.get().trimmed().isEmpty() ? QString()
                           : obs                                           ? QStringLiteral("rfch")
                                                                           : QStringLiteral("rfcor");
    if (!layout.isEmpty()) shell::restoreLayout(layout, browse);
    // The cursor on the balance line when it carries an amount.
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].vo.trimmed() == QLatin1String("9") && lines[i].a.any()) {
        // Record i + 1 is line i because q11 was written in line order with nothing deleted.
        // `rowOf` is negative for a line the filter hides, and the cursor then stays where it is.
        const int row = browse.model().rowOf(uint32_t(i + 1));
        if (row >= 0) browse.setCurrent(row);
      }
    ui::runBrowse(*m, browse);
    if (!layout.isEmpty()) shell::saveLayout(layout, browse);
    shell::otkrdoku = before;
    shell::mgrbrw = QString();
    const int endKey = browse.endKey();
    // The links to `qtabl` are dropped before q11 closes, both on the cursor and in the shell's
    // rule, and set again on the next turn.
    c.clearRelations();
    shell::setRuleRelation(QStringLiteral("qtabl"), {});
    shell::WorkAreas::session().close(QStringLiteral("q11"));
    ui::interaction().wait(QStringLiteral("Выполняется пересчёт баланса"), 0, true);
    recompute();
    // A recompute goes back to the browse without the balance test; leaving by another key reaches
    // it.
    if (endKey == ui::key::CtrlW) continue;
    // An observer leaves without a question. For others an imbalance does not forbid leaving:
    // answering Yes reopens the browse, while another answer goes on to the saving.
    if (obs || inBalance(lines, right ? Scheme::F3n : Scheme::F428, planShown)) break;
    ui::Question q;
    q.text = QStringLiteral("Нарушен баланс. ИФДБ + ДОХОДЫ - РАСХОДЫ # 0.             Вернуться к просмотру и корректировке?");
    q.title = QStringLiteral("Внимание!");
    q.buttons = ui::Buttons::YesNo;
    q.icon = ui::Icon::Question;
    if (ui::interaction().ask(q) != ui::Answer::Yes) break;
  }
  kont = QString();
  // Saving is offered only to a user who may correct, and only when the chosen month is the one in
  // `grmes`; otherwise the corrections stay in q11.
  if (obs || m2.get() != shell::grmes.get()) return;
  QStringList missing;
  {
    // Works on a copy: `layRows` overwrites amounts with those of `rows`, and the corrected ones
    // in `lines` are still to be stored.
    std::vector<Line> scheme = lines;
    layRows(scheme, rows, &missing);
  }
  if (!missing.isEmpty())
    ui::interaction().message(QStringLiteral("Коды, которых нет в схеме, не будут сохранены: ") + missing.join(QStringLiteral(", ")));
  ui::Question q;
  q.text = QStringLiteral("Сохранить отчёт об исполнении бюджета на сервер?");
  q.title = rnode.get();
  q.buttons = ui::Buttons::YesNo;
  q.icon = ui::Icon::Question;
  if (ui::interaction().ask(q) != ui::Answer::Yes) return;
  ensureMonthFiles(dbFolder(), m2.get());
  // The table named by `fos` is closed in this session before the month's file is rewritten.
  shell::WorkAreas::session().close(fos.get());
  // The predicate picks the rows of this budget, which give way to the new ones; rows of other
  // budgets are not picked. When no line has an amount, the list is empty and the budget is left
  // with no rows.
  replaceShared(monthPath, [&](const QString& krn) { return compareText(krn, code) == 0; }, rowsToStore(lines, code));
}

}  // namespace orve::exchange
