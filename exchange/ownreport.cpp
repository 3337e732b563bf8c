/*
 * Computes the month's own budget report from the general ledger, shows it in a browse window and
 * stores it on request. Ledger lines are summed by code in ledgerValues, fillRows puts the sums on
 * the scheme's lines, and applyFormulas derives the remaining lines. ownReport runs these steps in
 * that order and writes the result to a work table on the workstation. The browse edits that
 * table, and storing copies from it rather than from the rows in memory. Row order has to stay the
 * scheme's order throughout, because later steps pair rows by position.
 */
#include "exchange/ownreport.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <unistd.h>

#include "books/ledger/ledger.h"
#include "exchange/formotra.h"
#include "exchange/formvars.h"
#include "platform/core/fileops.h"
#include "platform/core/paths.h"
#include "platform/engine/cursor.h"
#include "platform/ui/browse.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/decorator.h"
#include "shell/state.h"

namespace orve::exchange {
namespace {

// Zero patterns for roll-up codes: a parent code is the first n characters of a detailed code
// followed by the pattern from position n on. The blanks must therefore stand where the detailed
// codes have them.
const QString kRevenueZero = QStringLiteral("000 0 00 00000 00 0000 000");
const QString kSourceZero = QStringLiteral("000 00 00 00 00 00 0000 000");

// A value in whole units of `rub`, halves away from zero.
Decimal inUnits(const Decimal& v, int rub) { return v.divide(Decimal::fromInt(std::max(1, rub)), 0); }

// The amount a formula term takes for one column: 0 is fk, 1 is fc, 2 is fm. A `gr` of FK, FC or
// FM lets through that column alone and gives zero for the others; any other text, blank included,
// lets through all three.
Decimal columnOf(const OwnRow& r, const QString& gr, int which) {
  const QString g = gr.trimmed().toUpper();
  const bool all = g != QLatin1String("FK") && g != QLatin1String("FC") && g != QLatin1String("FM");
  if (which == 0 && (all || g == QLatin1String("FK"))) return r.fk;
  if (which == 1 && (all || g == QLatin1String("FC"))) return r.fc;
  if (which == 2 && (all || g == QLatin1String("FM"))) return r.fm;
  return {};
}

QString dbFolder() { return paths::resolve(shell::puth.get()); }
QString stationFile(const QString& name) { return paths::resolve(paths::joinStored(shell::dfoxus.get(), name)); }

const char* const kAmounts[] = {"gk", "gc", "gm", "tk", "tc", "tm", "fk", "fc", "fm"};

}  // namespace

// Finds the amount for one scheme line; a code without ledger lines gives zero. Levels are tried
// from the detailed codes to the broadest, and the first hit wins, so a code present both as a
// detail and as a roll-up returns the detail. Trailing blanks are cut because the keys were stored
// without them.
Decimal LedgerValues::of(const QString& vo, const QString& kod) const {
  const QString k = rtrim(kod);
  const QString v = vo.trimmed();
  if (v == QLatin1String("1")) {
    for (const auto& level : revenue)
      if (auto it = level.find(k); it != level.end()) return *it;
    return {};
  }
  if (v == QLatin1String("2")) {
    if (auto it = subsections.find(k); it != subsections.end()) return *it;
    return sections.value(k);
  }
  // This is a text comparison, so every mark sorting after "2" counts as a source, not just "3".
  if (v > QLatin1String("2")) {
    for (const auto& level : sources)
      if (auto it = level.find(k); it != level.end()) return *it;
  }
  return {};
}

LedgerValues ledgerValues(const std::vector<LedgerLine>& rows, const OperationKinds& kinds, int rub) {
  // Sums before rounding, per report code.
  QHash<QString, Decimal> revenue, expense;
  struct Source {
    Decimal sum;
    QString kind, operation;
  };
  QHash<QString, Source> sources;
  for (const LedgerLine& r : rows) {
    // Total lines repeat what the detailed lines hold and would be counted twice.
    if (r.bk.contains(QStringLiteral("Всего"))) continue;
    const QString vo = r.vo.trimmed();
    if (vo == QLatin1String("1")) {
      // Puts the code into the 26-character form of kRevenueZero: the prefix, the first 14
      // characters padded if short, four zeros in place of characters 14 to 17, then the rest.
      // Ledger lines differing only in those four characters thus fall into one sum.
      const QString code = rtrim(QStringLiteral("000 ") + r.bk.left(14).leftJustified(14, u' ') + QStringLiteral("0000") + r.bk.mid(18));
      revenue[code] -= r.ost2;
    } else if (vo == QLatin1String("2")) {
      expense[rtrim(r.bk.left(5))] += r.debg - r.kreg;
    } else if (vo == QLatin1String("3")) {
      const QString operation = r.bk.mid(20, 3);
      const QString kind = kinds.value(operation).trimmed().toLower();
      Source& s = sources[rtrim(QStringLiteral("000 ") + r.bk)];
      s.kind = kind;
      s.operation = operation;
      // The balance counts only for kind "o". With ost2 100, debg 30 and kreg 10 such a line adds
      // 120; with any other kind it adds 20.
      s.sum += (kind == QLatin1String("o") ? r.ost2 : Decimal()) + r.debg - r.kreg;
    }
  }
  LedgerValues out;
  out.revenue.resize(4);
  for (auto it = revenue.cbegin(); it != revenue.cend(); ++it) {
    // Each code is rounded before it is rolled up, so a parent equals the sum of the details
    // shown. In units of 1000, two codes of 1400 each give 1 + 1 = 2 for the parent, where
    // rounding 2800 would give 3.
    const Decimal v = inUnits(*it, rub);
    const QString& code = it.key();
    out.revenue[0][code] += v;
    int level = 1;
    // Three parents for each code. "000 1 01 02010 01 0000 110" adds to "000 1 01 02000 00 0000
    // 000" at 11, to "000 1 01 00000 00 0000 000" at 8 and to "000 1 00 00000 00 0000 000" at 5.
    for (int n : {11, 8, 5}) out.revenue[size_t(level++)][rtrim(code.left(n) + kRevenueZero.mid(n))] += v;
  }
  for (auto it = expense.cbegin(); it != expense.cend(); ++it) {
    const Decimal v = inUnits(*it, rub);
    out.subsections[it.key()] += v;
    // The section keeps the first two characters: "0104" adds to "0100".
    out.sections[it.key().left(2) + QStringLiteral("00")] += v;
  }
  out.sources.resize(5);
  for (auto it = sources.cbegin(); it != sources.cend(); ++it) {
    const QString& code = it.key();
    const Decimal r = inUnits(it->sum, rub);
    // Kind "k" turns the sign on the levels that keep an operation code. The two levels ending in
    // 000 subtract r whatever the kind: for r = 5, kind "k" gives -5 on all five levels, other
    // kinds give 5 on levels 0, 2 and 3 and -5 on levels 1 and 4.
    const Decimal own = it->kind == QLatin1String("k") ? -r : r;
    out.sources[0][code] += own;
    // For "000 01 05 02 01 02 0000 510" the four parents are, in order, "000 01 05 00 00 00 0000
    // 000", "000 01 05 00 00 00 0000 500", "000 01 00 00 00 00 0000 510" and "000 01 00 00 00 00
    // 0000 000".
    out.sources[1][rtrim(code.left(9) + kSourceZero.mid(9))] -= r;
    out.sources[2][code.left(9) + kSourceZero.mid(9, 15) + it->operation.left(1) + QStringLiteral("00")] += own;
    out.sources[3][rtrim(code.left(6) + kSourceZero.mid(6, 18) + it->operation)] += own;
    out.sources[4][rtrim(code.left(6) + kSourceZero.mid(6))] -= r;
  }
  return out;
}

// Gives one row per scheme line in the same order, zero amounts included. The ledger belongs to a
// single budget, so its value goes to fm when `vvvbud` is 2 and to fc otherwise, and fk equals it.
std::vector<OwnRow> fillRows(const std::vector<Line>& scheme, const LedgerValues& values, int vvvbud) {
  std::vector<OwnRow> out;
  out.reserve(scheme.size());
  for (const Line& l : scheme) {
    OwnRow r{l.u, l.vo, l.kod, l.im, {}, {}, {}};
    const Decimal v = values.of(l.vo, l.kod);
    (vvvbud == 2 ? r.fm : r.fc) = v;
    r.fk = r.fm + r.fc;
    out.push_back(std::move(r));
  }
  return out;
}

void applyFormulas(std::vector<OwnRow>& rows, const std::vector<Term>& terms) {
  // The value set: one entry per row number, the first one it gets.
  QHash<int, OwnRow> set;
  for (const OwnRow& r : rows)
    if (r.any() && !set.contains(r.u)) set.insert(r.u, r);
  std::vector<const Term*> used;
  for (const Term& t : terms)
    if (t.f5051.trimmed() == QLatin1String("50") && t.isk.trimmed().isEmpty() && t.uf > 0 && t.u != t.nf) used.push_back(&t);
  std::stable_sort(used.begin(), used.end(), [](const Term* a, const Term* b) { return a->uf != b->uf ? a->uf < b->uf : a->nf < b->nf; });
  for (size_t i = 0; i < used.size();) {
    const int level = used[i]->uf;
    // Results wait here until the level is finished, so terms of one level do not see each other's
    // sums and the order of lines within a level does not matter.
    QMap<int, OwnRow> results;
    for (; i < used.size() && used[i]->uf == level; ++i) {
      const Term& t = *used[i];
      const auto source = set.constFind(t.u);
      // A source without a value adds nothing, and a target whose sources are all missing gets no
      // entry, so later levels find it missing too.
      if (source == set.constEnd()) continue;
      OwnRow& sum = results[t.nf];
      sum.u = t.nf;
      const bool minus = t.zn.trimmed() == QLatin1String("-");
      const Decimal v[3] = {columnOf(*source, t.gr, 0), columnOf(*source, t.gr, 1), columnOf(*source, t.gr, 2)};
      sum.fk += minus ? -v[0] : v[0];
      sum.fc += minus ? -v[1] : v[1];
      sum.fm += minus ? -v[2] : v[2];
    }
    for (auto it = results.cbegin(); it != results.cend(); ++it)
      if (!set.contains(it.key())) set.insert(it.key(), *it);
  }
  // Rows sharing a line number all receive the same amounts, those of the first one that had any.
  for (OwnRow& r : rows)
    if (auto it = set.constFind(r.u); it != set.constEnd()) {
      r.fk = it->fk;
      r.fc = it->fc;
      r.fm = it->fm;
    }
}

// Stops early when `step` returns false and still returns the lines read so far, so the caller has
// to check for cancelling before using them. Lines of kinds other than 1, 2 and 3 are left out.
std::vector<LedgerLine> readLedger(const QString& path, const std::function<bool(uint32_t, uint32_t)>& step) {
  std::vector<LedgerLine> out;
  auto t = DbfTable::open(path, OpenMode::ReadOnly);
  const int vo = t->fieldIndex(QStringLiteral("vo")), bk = t->fieldIndex(QStringLiteral("bk")),
            ost2 = t->fieldIndex(QStringLiteral("ost2")), debg = t->fieldIndex(QStringLiteral("debg")),
            kreg = t->fieldIndex(QStringLiteral("kreg"));
  if (vo < 0 || bk < 0 || ost2 < 0 || debg < 0 || kreg < 0) throw Error(QStringLiteral("Файл не является главной книгой"), path);
  const uint32_t rows = t->recordCount();
  out.reserve(rows);
  uint32_t n = 0;
  t->scan([&](const DbfRecord& r) {
    // Counts deleted records too, to stay comparable with recordCount. `step` is called at every
    // 10000th record, so a smaller ledger never calls it.
    if (step && ++n % 10000 == 0 && !step(n, rows)) return false;
    if (r.deleted()) return true;
    const QString kind = r.text(vo).trimmed();
    // Each kind decodes only the amounts it takes.
    if (kind == QLatin1String("1")) out.push_back({kind, r.text(bk), r.number(ost2), {}, {}});
    else if (kind == QLatin1String("2")) out.push_back({kind, r.text(bk), {}, r.number(debg), r.number(kreg)});
    else if (kind == QLatin1String("3")) out.push_back({kind, r.text(bk), r.number(ost2), r.number(debg), r.number(kreg)});
    return true;
  });
  return out;
}

// The first undeleted record for an operation wins. Without the file or its fields the result is
// empty, and ledgerValues then treats every source as having no kind: no balance is added and no
// sign is turned.
OperationKinds readKinds(const QString& path) {
  OperationKinds out;
  if (!QFile::exists(path)) return out;
  auto t = DbfTable::open(path, OpenMode::ReadOnly);
  const int vop = t->fieldIndex(QStringLiteral("vop")), vo = t->fieldIndex(QStringLiteral("vo"));
  if (vop < 0 || vo < 0) return out;
  t->scan([&](const DbfRecord& r) {
    const QString k = r.text(vop).trimmed();
    if (!r.deleted() && !out.contains(k)) out.insert(k, r.text(vo).trimmed());
    return true;
  });
  return out;
}

// The columns come from the template f50.dbf when the folder has one; otherwise they are put
// together from the scheme's own definitions with fixed fallbacks. Memo columns become text of 254
// characters, since memo contents live in a separate file beside the table.
std::vector<DbfField> reportFields(const QString& folder, const QString& schemePath) {
  const QString tmpl = paths::resolveIn(folder, QStringLiteral("ispol/f50.dbf"));
  if (QFile::exists(tmpl)) {
    std::vector<DbfField> f = DbfTable::open(tmpl, OpenMode::ReadOnly)->fields();
    for (DbfField& x : f)
      if (x.type == 'M') x = DbfField::C(x.name, 254);
    return f;
  }
  std::vector<DbfField> scheme;
  if (QFile::exists(schemePath)) scheme = DbfTable::open(schemePath, OpenMode::ReadOnly)->fields();
  auto like = [&](const char* name, const DbfField& fallback) {
    for (const DbfField& f : scheme)
      if (f.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
        DbfField c = f;
        c.flags = 0;
        if (c.type == 'M') c = DbfField::C(f.name, 254);
        return c;
      }
    return fallback;
  };
  std::vector<DbfField> out{like("u", DbfField::N(QStringLiteral("u"), 6)), DbfField::C(QStringLiteral("vo"), 1),
                            like("kod", DbfField::C(QStringLiteral("kod"), 30))};
  for (const char* n : kAmounts) out.push_back(DbfField::N(QLatin1String(n), 16, 2));
  out.push_back(like("im", DbfField::C(QStringLiteral("im"), 254)));
  return out;
}

QString ownTitle(const QDate& rdv) {
  return QStringLiteral("Исполнение бюджета на ") + rdv.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" г.");
}

void storeReport(const QString& path, const std::vector<DbfField>& fields, const std::function<void(DbfTable&)>& fill) {
  // Held until the function returns, so the old report stays reserved during the whole
  // replacement.
  ExclusiveHold old(path);
  const QFileInfo fi(path);
  // The process number keeps programs running on one machine from sharing a temporary name:
  // f5003.dbf written by process 4711 goes through ~f5003-4711.dbf.
  const QString tmp = fi.dir().filePath(QStringLiteral("~%1-%2.dbf").arg(fi.completeBaseName()).arg(::getpid()));
  replaceWhole(path, tmp, fields, fill);
}

namespace {

// The work table of the browse: the report's fields, then the scheme's control marks the
// decorator's rule reads (not stored).
const QStringList kHidden{QStringLiteral("c_m"), QStringLiteral("c_c"), QStringLiteral("u2")};

void warnMissing(const QString& path) {
  ui::interaction().message(QStringLiteral("Нет файла ") + path, QStringLiteral("Возврат"), ui::Icon::Warning);
}

}  // namespace

void ownReport() {
  ui::Question first;
  first.text = QStringLiteral("Расчёт месячного отчёта выполняется на основании данных ГЛАВНОЙ КНИГИ. ");
  first.title = QStringLiteral("Продолжить расчёт?");
  first.buttons = ui::Buttons::YesNo;
  first.preselected = ui::Answer::No;
  first.icon = ui::Icon::Question;
  if (ui::interaction().ask(first) != ui::Answer::Yes) return;

  const QString folder = dbFolder();
  const QString mm = m2.get();
  const QString ledger = books::ledger::ledgerPath(folder, mm);
  const QString scheme = paths::resolveIn(folder, QStringLiteral("tsp3n.dbf"));
  const QString formulas = paths::resolve(fcont.get());
  // A blank path is tested apart from a missing file because `fcont` may hold no formula table.
  for (const QString& p : {ledger, scheme, formulas})
    if (p.trimmed().isEmpty() || !QFile::exists(p)) {
      warnMissing(p);
      return;
    }

  const int rub = std::max(1, shell::rub.get());
  std::vector<Line> lines;
  std::vector<DbfField> schemeFields;
  {
    auto t = DbfTable::open(scheme, OpenMode::Shared);
    lines = readLines(*t);
    schemeFields = t->fields();
  }
  std::vector<Term> terms;
  {
    auto t = DbfTable::open(formulas, OpenMode::Shared);
    terms = readTerms(*t);
  }
  // A large ledger takes a second or more: a progress window the user may cancel, which ends
  // the command with nothing computed.
  std::vector<LedgerLine> ledgerRows;
  {
    const QString text = QStringLiteral("Расчёт месячного отчёта");
    std::unique_ptr<ui::Progress> progress = ui::interaction().progress(text, text, 100, true);
    ledgerRows = readLedger(ledger, [&](uint32_t row, uint32_t total) {
      // The product is formed in 64 bits, as row * 100 would overflow 32 bits from 42949673 rows
      // on. An empty ledger divides by 1.
      return progress->step(int(uint64_t(row) * 100 / std::max<uint32_t>(total, 1))) && !progress->cancelled();
    });
    const bool cancelled = progress->cancelled();
    progress->finish();
    // The lines read before cancelling are only part of the ledger and must not reach the sums.
    if (cancelled) return;
  }
  const LedgerValues values = ledgerValues(ledgerRows, readKinds(tableOf(QStringLiteral("tspgs"))), rub);
  std::vector<OwnRow> rows = fillRows(lines, values, shell::vvvbud.get());
  applyFormulas(rows, terms);

  // The work table.
  const std::vector<DbfField> fields = reportFields(folder, scheme);
  std::vector<DbfField> work = fields;
  // Each control mark takes its type and width from the scheme; a mark the scheme lacks, or holds
  // as a memo, becomes one blank character.
  for (const QString& h : kHidden) {
    DbfField f = DbfField::C(h, 1);
    for (const DbfField& s : schemeFields)
      if (s.name.compare(h, Qt::CaseInsensitive) == 0 && s.type != 'M') {
        f = s;
        f.name = h;
        f.flags = 0;
      }
    work.push_back(f);
  }
  const QString workPath = stationFile(QStringLiteral("qf50.dbf"));
  const QString alias = QStringLiteral("qf50");
  // The session may still have the table open from an earlier run, and it is about to be replaced.
  shell::WorkAreas::session().close(alias);
  {
    auto t = DbfTable::open(scheme, OpenMode::Shared);
    const int cm = t->fieldIndex(QStringLiteral("c_m")), u2 = t->fieldIndex(QStringLiteral("u2"));
    size_t i = 0;
    replaceWhole(workPath, workPath + QStringLiteral(".new"), work, [&](DbfTable& w) {
      t->scan([&](const DbfRecord& s) {
        if (s.deleted()) return true;
        if (i >= rows.size()) return false;
        // Pairs by position: the i-th undeleted scheme record takes rows[i]. This needs readLines
        // to have returned exactly those records in this order.
        const OwnRow& r = rows[i++];
        DbfRecord out = w.blank();
        // A template may lack some of the fields.
        auto put = [&](const char* name, const Value& v) {
          if (const int f = w.fieldIndex(QLatin1String(name)); f >= 0) out.set(f, v);
        };
        put("u", Decimal::fromInt(r.u));
        put("vo", r.vo);
        put("kod", r.kod);
        put("im", r.im);
        put("fk", r.fk);
        put("fc", r.fc);
        put("fm", r.fm);
        if (cm >= 0) put("c_m", s.get(cm));
        if (u2 >= 0) put("u2", s.get(u2));
        w.append(out);
        return true;
      });
    });
  }

  ui::MainWindow* m = ui::programWindow();
  if (!m) return;
  int endKey = ui::key::Esc;
  {
    shell::KeepArea keep;
    engine::Cursor& c = shell::WorkAreas::session().open(alias, workPath, OpenMode::Shared);
    ui::BrowseSpec spec;
    spec.name = QStringLiteral("fot");
    spec.title = ownTitle(shell::rdv.get());
    spec.caption = [](const QString& f) { return shell::caption(f); };
    // Marked rows stay visible so that Ctrl+T can also take the mark away; they are left out when
    // the report is stored.
    spec.showDeleted = true;
    spec.deletionMarks = true;
    const bool picture = rub == 1000 && shell::vvvbrw.get() == 1;
    for (const DbfField& f : fields) {
      ui::BrowseColumn col;
      col.field = f.name;
      const QString n = f.name.toLower();
      if (picture && (n == QLatin1String("fm") || n == QLatin1String("fc") || n == QLatin1String("fk")))
        col.picture = QStringLiteral("99 999 999 999");
      spec.columns.push_back(col);
    }
    ui::BrowseWindow browse(c.table(), spec);
    browse.keys().bind(QKeySequence(Qt::CTRL | Qt::Key_T), [&browse] {
      const int row = browse.currentRow();
      if (row >= 0) browse.model().setDeleted(row, !browse.model().isDeleted(row));
    });
    auto* bar = new shell::bcbrwtoolbar(m);
    for (const char* n : {"bcappebutton1", "bcdelebutton1", "bcctrlybutton1", "bcsavebutton1"}) bar->hide(QString::fromLatin1(n));
    for (const char* n : {"bcexibutton1", "bcfilterbutton1", "bcaltsbutton1", "bcprintbutton1"}) bar->show(QString::fromLatin1(n));
    bar->dock();
    // These names are shared by the whole shell, so the earlier values are put back once the
    // browse ends.
    const QString keptBasa = shell::basa.get(), keptRbasa = shell::rbasa.get(), keptZag = shell::zag.get();
    shell::basa = QStringLiteral("qf50.dbf");
    shell::rbasa = QStringLiteral("oaothet");
    shell::zag = spec.title;
    shell::mgrbrw = QStringLiteral("fot");
    shell::armPalit();
    shell::armBrowse(browse, bar, &c);
    // The balance row when it carries an amount, else the first row.
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].u == 90000 && rows[i].any()) {
        // Record numbers start at 1 and the rows were appended in order, so rows[i] is record i +
        // 1.
        const int row = browse.model().rowOf(uint32_t(i + 1));
        if (row >= 0) browse.setCurrent(row);
        break;
      }
    ui::runBrowse(*m, browse);
    endKey = browse.endKey();
    shell::mgrbrw = QString();
    shell::basa = keptBasa;
    shell::rbasa = keptRbasa;
    shell::zag = keptZag;
  }
  shell::WorkAreas::session().close(alias);
  // Esc leaves without the question about storing, and the month's file on the server stays as it
  // was.
  if (endKey == ui::key::Esc) return;

  const QString target = paths::resolveIn(folder, QStringLiteral("ispol/f50") + mm + QStringLiteral(".dbf"));
  ui::Question q;
  q.text = QStringLiteral("Сохранить отчёт об исполнении бюджета на сервере?");
  q.title = QStringLiteral("Запись ") + target;
  q.buttons = ui::Buttons::YesNo;
  q.preselected = ui::Answer::No;
  q.icon = ui::Icon::Question;
  if (ui::interaction().ask(q) != ui::Answer::Yes) return;
  try {
    auto src = DbfTable::open(workPath, OpenMode::Shared);
    storeReport(target, fields, [&](DbfTable& t) {
      std::vector<int> from;
      // Columns are matched by name, so the control marks, which the report's fields do not
      // include, drop out here.
      for (int i = 0; i < t.fieldCount(); ++i) from.push_back(src->fieldIndex(t.field(i).name));
      src->scan([&](const DbfRecord& s) {
        if (s.deleted()) return true;
        DbfRecord r = t.blank();
        for (int i = 0; i < t.fieldCount(); ++i)
          if (from[size_t(i)] >= 0) r.set(i, s.get(from[size_t(i)]));
        t.append(r);
        return true;
      });
    });
  } catch (const FileInUse&) {
    // There is no second attempt from here. Running the command again rebuilds the work table, so
    // changes made in the browse have to be entered anew.
    ui::interaction().message(QStringLiteral("Файл занят. Повторите попытку."), QStringLiteral("Возврат"), ui::Icon::Warning);
  }
}

}  // namespace orve::exchange
