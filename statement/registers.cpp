// The document registers (see registers.h). The rows are gathered by one scan of each postings
// table; the register is a work table of the workstation, shown in the browse "dokum".
#include "statement/registers.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/engine/cursor.h"
#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"
#include "platform/ui/mainwindow.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/brwkeys.h"
#include "shell/brwtoolbar.h"
#include "shell/state.h"
#include "shell/toolbar.h"
#include "statement/editor.h"
#include "statement/opening.h"
#include "workstation/parent.h"

namespace orve::statement::registers {

namespace {

// Width of the blank name that `nameOf` gives an account without an entry.
constexpr int kNameWidth = 15;

// A field the table does not have (index -1) reads as an empty text, so callers can treat it like
// a blank one.
QString txt(const DbfRecord& r, int f) { return f >= 0 ? r.get(f).text() : QString(); }
// Blanks are trimmed because the tables compared may hold these fields in different widths. 5
// March 2024, "402 " and "01" give "2024-03-05|402|01". The memorial order `nord` is not part of
// the key.
QString key3(const QDate& dv, const QString& chet, const QString& nbank) {
  return dv.toString(Qt::ISODate) + u'|' + chet.trimmed() + u'|' + nbank.trimmed();
}

// The account names of a `bchet`: chet|nomb -> name without trailing blanks.
QHash<QString, QString> accountNames(const QString& bchetReal) {
  QHash<QString, QString> names;
  // Without the file the map stays empty and the register is still built, with blank names.
  if (bchetReal.isEmpty() || !QFileInfo(bchetReal).isFile()) return names;
  auto t = DbfTable::open(bchetReal, OpenMode::Shared);
  const int fc = t->fieldIndex(QStringLiteral("chet")), fn = t->fieldIndex(QStringLiteral("nomb")), fi = t->fieldIndex(QStringLiteral("im"));
  if (fc < 0 || fi < 0) return names;
  t->scan([&](const DbfRecord& r) {
    const QString k = txt(r, fc).trimmed() + u'|' + txt(r, fn).trimmed();
    // The first row of an account and bank gives the name; later duplicates are ignored.
    if (!names.contains(k)) names.insert(k, rtrim(txt(r, fi)));
    return true;
  });
  return names;
}

QString nameOf(const QHash<QString, QString>& names, const QString& chet, const QString& nbank) {
  auto it = names.constFind(chet.trimmed() + u'|' + nbank.trimmed());
  // One blank is added in both cases, so an unknown account gets 16 blanks and a name "ABC"
  // becomes "ABC ".
  return (it == names.constEnd() ? QString(kNameWidth, u' ') : *it) + u' ';
}

// A valid `day` decides alone and the bounds are not looked at. Otherwise both bounds are
// inclusive and an invalid one is open; a row without a date passes only when both are open.
bool inPeriod(const QDate& dv, const QDate& day, const QDate& from, const QDate& to) {
  if (day.isValid()) return dv == day;
  if (from.isValid() && (!dv.isValid() || dv < from)) return false;
  if (to.isValid() && (!dv.isValid() || dv > to)) return false;
  return true;
}

// Field positions looked up once per table, -1 for a missing field. The same struct serves `td01`,
// `tsp4` and the parent's list, so a caller checks the fields it cannot do without.
struct Fields {
  int dv, nord, chet, nbank, sumst, nd, prd, nk, prk, rasddr, rasddr1;
  explicit Fields(const DbfTable& t)
      : dv(t.fieldIndex(QStringLiteral("dv"))), nord(t.fieldIndex(QStringLiteral("nord"))), chet(t.fieldIndex(QStringLiteral("chet"))),
        nbank(t.fieldIndex(QStringLiteral("nbank"))), sumst(t.fieldIndex(QStringLiteral("sumst"))), nd(t.fieldIndex(QStringLiteral("nd"))),
        prd(t.fieldIndex(QStringLiteral("prd"))), nk(t.fieldIndex(QStringLiteral("nk"))), prk(t.fieldIndex(QStringLiteral("prk"))),
        rasddr(t.fieldIndex(QStringLiteral("rasddr"))), rasddr1(t.fieldIndex(QStringLiteral("rasddr1"))) {}
};

// The distinct statements of a postings table that `keep` lets through.
std::vector<Row> statements(const QString& td01Real, const QDate& day, const QDate& from, const QDate& to, const QString& chet,
                            const std::function<bool(const DbfRecord&, const Fields&)>& keep) {
  auto t = DbfTable::open(td01Real, OpenMode::Shared);
  const Fields f(*t);
  if (f.dv < 0 || f.chet < 0) throw Error(QStringLiteral("В таблице выписок нет полей даты и счёта"), td01Real);
  std::set<std::tuple<QString, QDate, QString, QString>> seen;
  std::vector<Row> rows;
  const QString wanted = chet.trimmed();
  t->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    // Postings with a zero sum do not count, so a statement made up of nothing else is not listed.
    if (f.sumst >= 0 && r.get(f.sumst).number().isZero()) return true;
    const QDate dv = r.get(f.dv).date();
    if (!inPeriod(dv, day, from, to)) return true;
    const QString c = txt(r, f.chet);
    if (!wanted.isEmpty() && c.trimmed() != wanted) return true;
    // This test comes before the statement is noted in `seen`. A refused posting therefore does
    // not hide its statement: one accepted posting is enough to list it.
    if (keep && !keep(r, f)) return true;
    const QString nord = txt(r, f.nord), nbank = txt(r, f.nbank);
    // Several postings of one account, date, memorial order and bank give one row, with the texts
    // of the first one untrimmed. `im` stays empty for the caller to fill.
    if (seen.emplace(c.trimmed(), dv, nord.trimmed(), nbank.trimmed()).second) rows.push_back({nord, dv, c, nbank, QString()});
    return true;
  });
  return rows;
}

// Texts compare in the tables' own order (cp1251 bytes), trailing blanks not counted.
bool less(const QString& a, const QString& b) { return compareText(rtrim(a), rtrim(b)) < 0; }

}  // namespace

std::vector<Row> ownRows(const QString& td01Real, const QString& bchetReal, const QDate& day, const QDate& from, const QDate& to,
                         const QString& chet) {
  std::vector<Row> rows = statements(td01Real, day, from, to, chet, {});
  const QHash<QString, QString> names = accountNames(bchetReal);
  // The names must be in place before the sort, which uses them as its second key after the
  // account.
  for (Row& r : rows) r.im = nameOf(names, r.chet, r.nbank);
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    // Equality is tested without trailing blanks, as `less` compares, so that texts differing only
    // in padding fall through to the next key.
    if (rtrim(a.chet) != rtrim(b.chet)) return less(a.chet, b.chet);
    if (rtrim(a.im) != rtrim(b.im)) return less(a.im, b.im);
    if (a.dv != b.dv) return a.dv < b.dv;
    if (rtrim(a.nord) != rtrim(b.nord)) return less(a.nord, b.nord);
    return less(a.nbank, b.nbank);
  });
  return rows;
}

std::vector<Row> parentRows(const QString& parentFolderReal, const QDate& from, const QDate& to, const QString& chet,
                            const QString& mbtNdnk) {
  const QString td = paths::resolveIn(parentFolderReal, QStringLiteral("td01.dbf"));
  const QString ts = paths::resolveIn(parentFolderReal, QStringLiteral("tsp4.dbf"));
  if (!QFileInfo(td).isFile()) return {};
  // The correspondences with both transfer accounts, by nd+prd+nk+prk.
  std::set<QString> mapped;
  // Without `tsp4`, or without its fields `nd1` and `nk1`, nothing gets into `mapped` and the
  // result is empty, since `keep` below demands a mapped correspondence.
  if (QFileInfo(ts).isFile()) {
    auto t = DbfTable::open(ts, OpenMode::Shared);
    const Fields f(*t);
    const int f1 = t->fieldIndex(QStringLiteral("nd1")), f2 = t->fieldIndex(QStringLiteral("nk1"));
    t->scan([&](const DbfRecord& r) {
      if (!r.deleted() && !txt(r, f1).trimmed().isEmpty() && !txt(r, f2).trimmed().isEmpty())
        mapped.insert(txt(r, f.nd).trimmed() + u'|' + txt(r, f.prd).trimmed() + u'|' + txt(r, f.nk).trimmed() + u'|' +
                      txt(r, f.prk).trimmed());
      return true;
    });
  }
  // The transfer correspondences, each an exact entry of the list.
  std::set<QString> transfers;
  // Entries are taken as they stand, without trimming, so a blank beside a comma becomes part of
  // the entry and counts in the comparison.
  for (const QString& e : mbtNdnk.split(u',', Qt::SkipEmptyParts)) transfers.insert(e);
  // A mapped posting passes at once when `rasddr` or `rasddr1` is filled. With both blank it is
  // dropped if the list names its correspondence, either in full or as the account pair: `nd`
  // "20", `prd` "1", `nk` "30", `prk` "2" is looked for as "201302" and as "2030".
  std::vector<Row> rows = statements(td, QDate(), from, to, chet, [&](const DbfRecord& r, const Fields& f) {
    const QString key = txt(r, f.nd).trimmed() + u'|' + txt(r, f.prd).trimmed() + u'|' + txt(r, f.nk).trimmed() + u'|' +
                        txt(r, f.prk).trimmed();
    if (mapped.count(key) == 0) return false;
    if (!txt(r, f.rasddr).trimmed().isEmpty() || !txt(r, f.rasddr1).trimmed().isEmpty()) return true;
    const QString full = txt(r, f.nd) + txt(r, f.prd) + txt(r, f.nk) + txt(r, f.prk), pair = txt(r, f.nd) + txt(r, f.nk);
    return transfers.count(full) == 0 && transfers.count(pair) == 0;
  });
  const QHash<QString, QString> names = accountNames(paths::resolveIn(parentFolderReal, QStringLiteral("bchet.dbf")));
  // The asterisk marks a row of the parent. `mergeOwn` replaces the whole name, and the mark with
  // it, when the own database has the same statement.
  for (Row& r : rows) r.im = u'*' + nameOf(names, r.chet, r.nbank);
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    if (rtrim(a.chet) != rtrim(b.chet)) return less(a.chet, b.chet);
    if (rtrim(a.nbank) != rtrim(b.nbank)) return less(a.nbank, b.nbank);
    if (rtrim(a.im) != rtrim(b.im)) return less(a.im, b.im);
    if (a.dv != b.dv) return a.dv < b.dv;
    return less(a.nord, b.nord);
  });
  return rows;
}

// Works in two ways. With no own rows, it returns the list's rows dated `rdv`. With own rows, it
// leaves out those whose date, account and bank are already there, even under another memorial
// order, and filters by `rdv` only when that is valid.
std::vector<Row> parentListRows(const QString& listReal, const std::vector<Row>& own, const QDate& rdv) {
  std::vector<Row> out;
  if (!QFileInfo(listReal).isFile()) return out;
  auto t = DbfTable::open(listReal, OpenMode::Shared);
  const Fields f(*t);
  const int fi = t->fieldIndex(QStringLiteral("im"));
  std::set<QString> ownKeys;
  for (const Row& r : own) ownKeys.insert(key3(r.dv, r.chet, r.nbank));
  t->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    Row row{txt(r, f.nord), r.get(f.dv).date(), txt(r, f.chet), txt(r, f.nbank), txt(r, fi)};
    if (own.empty()) {
      if (row.dv != rdv) return true;
      row.im = u'*' + row.im;
    } else {
      if (ownKeys.count(key3(row.dv, row.chet, row.nbank)) != 0) return true;
      if (rdv.isValid() && row.dv != rdv) return true;
      row.im = u'*' + row.im.trimmed();
    }
    out.push_back(row);
    return true;
  });
  return out;
}

// Only names change: the number and order of the parent's rows stay, and an own row without a
// counterpart adds nothing. When own rows share a key, the first one's name is used.
std::vector<Row> mergeOwn(std::vector<Row> parent, const std::vector<Row>& own) {
  std::map<QString, QString> names;
  for (const Row& r : own) names.emplace(key3(r.dv, r.chet, r.nbank), r.im);
  for (Row& r : parent) {
    auto it = names.find(key3(r.dv, r.chet, r.nbank));
    if (it != names.end()) r.im = it->second;
  }
  return parent;
}

QString parentListPath() {
  // The parent's container as the database choice names it when it prepares the list.
  QString folder = shell::puth01.get().trimmed();
  // The separator is added only to a folder that is not empty, so an empty `puth01` leaves the
  // bare file name and not a path from the root.
  if (!folder.isEmpty() && !folder.endsWith(u'\\')) folder += u'\\';
  return paths::resolveIn(paths::resolve(shell::dfoxus.get()),
                          workstation::parentListName(folder + paths::fileName(shell::grptbc.get().trimmed())));
}

// One function object shared by the whole program, empty until somebody assigns it; `show` tests
// it before calling.
std::function<void(ui::BrowseWindow&)>& registerOpened() {
  static std::function<void(ui::BrowseWindow&)> f;
  return f;
}

namespace {

QString workFile(const QString& name) { return paths::resolveIn(paths::resolve(shell::dfoxus.get()), name); }

// Common start: the register's work tables go.
void clearWorkTables() {
  for (const char* n : {"q31", "q32", "q33"}) {
    // The work area is closed first so that it does not hold the file being removed.
    shell::WorkAreas::session().close(QString::fromLatin1(n));
    QFile::remove(workFile(QString::fromLatin1(n) + QStringLiteral(".dbf")));
  }
}

// Writes the register and shows it; true when a row was chosen.
bool show(const std::vector<Row>& rows, const QString& prefix) {
  if (rows.empty()) return false;
  // The widths start at 1 because a column whose texts are all empty still needs a field of some
  // width. They are capped at 254 below, the usual limit of a character field in this format.
  int wc = 1, wb = 1, wi = 1;
  for (const Row& r : rows) {
    wc = std::max(wc, static_cast<int>(r.chet.size()));
    wb = std::max(wb, static_cast<int>(r.nbank.size()));
    wi = std::max(wi, static_cast<int>(r.im.size()));
  }
  const QString path = workFile(QStringLiteral("q31.dbf"));
  {
    auto t = DbfTable::create(path, {DbfField::C("nord", 2), DbfField::D("dv"), DbfField::C("chet", std::min(wc, 254)),
                                     DbfField::C("nbank", std::min(wb, 254)), DbfField::C("im", std::min(wi, 254))});
    for (const Row& r : rows) {
      DbfRecord rec = t->blank();
      rec.set(0, Value(r.nord));
      rec.set(1, Value(r.dv));
      rec.set(2, Value(r.chet));
      rec.set(3, Value(r.nbank));
      rec.set(4, Value(r.im));
      t->append(rec);
    }
    t->flush();
  }
  ui::MainWindow* main = ui::programWindow();
  // Leaves before the work area is opened, so there is nothing to close on this path.
  if (!main) return false;
  engine::Cursor& c = shell::WorkAreas::session().open(QStringLiteral("q31"), path, OpenMode::Shared);
  const QString keptArea = shell::WorkAreas::session().selected();
  auto col = [](const char* f, const char* h) {
    ui::BrowseColumn b;
    b.field = QString::fromLatin1(f);
    b.header = QString::fromUtf8(h);
    b.readOnly = true;
    return b;
  };
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("dokum");
  spec.title = prefix + QString::fromUtf8(kChoiceTitle);
  spec.columns = {col("nord", "Список"), col("dv", "документов"), col("chet", "Расч.счет бюджета"), col("nbank", "Банк"),
                  col("im", "Название")};
  spec.readOnly = true;
  spec.allowAppend = false;
  spec.onRightClick = [](ui::BrowseWindow&, int) { shell::procnddv(); };
  // Moves to the first row whose account equals `rchet`; with a blank `rchet` or no match the
  // current row is left alone. The hook runs last and so sees the browse already positioned.
  spec.onOpened = [](ui::BrowseWindow& w) {
    // The first row of the header's account.
    const int fc = w.model().columnOfField(QStringLiteral("chet"));
    for (int r = 0; r < w.model().rowCount(); ++r)
      if (w.model().displayText(r, fc).trimmed() == shell::rchet.get().trimmed() && !shell::rchet.get().trimmed().isEmpty()) {
        w.setCurrent(r, 0);
        break;
      }
    if (registerOpened()) registerOpened()(w);
  };
  shell::mgrbrw = QStringLiteral("dokum");
  shell::otkrdoku = QStringLiteral("ctrl+w");
  auto* bar = new shell::bcbrwtoolbar(main);
  bar->show(QStringLiteral("bcctrlwbutton1"));
  bar->show(QStringLiteral("bcfilterbutton1"));
  for (const char* n : {"bcappebutton1", "bcdelebutton1", "bcexibutton1", "bcprintbutton1"}) bar->hide(QString::fromLatin1(n));
  if (auto* ch = bar->button(QStringLiteral("bcctrlwbutton1"))) ch->onClick = [] { shell::procnddv(); };
  shell::basa = QStringLiteral("Q31");
  shell::zag = spec.title;
  bar->dock();
  bar->buttonrefresh();
  bool chosen = false;
  {
    ui::BrowseWindow w(c.table(), spec);
    // Ctrl+W, Enter, the right click and the toolbar button all lead to `procnddv`, so a change to
    // how a row is chosen belongs there.
    w.keys().bind(QKeySequence(Qt::CTRL | Qt::Key_W), [] { shell::procnddv(); });
    ui::chooseOnEnter(w, [] { shell::procnddv(); });
    shell::armBrowse(w, bar, &c);
    ui::runBrowse(*main, w);
    // Read while the window still exists. Ending with any key other than Ctrl+W counts as no
    // choice. The block then destroys the window before the work area, whose table it shows, is
    // closed.
    chosen = w.endKey() == ui::key::CtrlW;
  }
  shell::otkrdoku = QString();
  shell::WorkAreas::session().close(QStringLiteral("q31"));
  shell::WorkAreas::session().select(keptArea);
  // `rdv` is read again here, after the browse, so the calendar gets its value as it is once the
  // choice is made.
  if (chosen) shell::setCalendarDate(shell::rdv.get());
  return chosen;
}

QString td01Path() { return databaseTable(QStringLiteral("td01")); }
QString bchetPath() {
  // A failed lookup of `bchet` costs only the names: the empty path makes `accountNames` return an
  // empty map. A failure for `td01` is passed on and ends in the message of the calling register.
  try {
    return databaseTable(QStringLiteral("bchet"));
  } catch (const Error&) {
    return QString();
  }
}

}  // namespace

bool dateRegister() {
  ui::interaction().wait(QString::fromUtf8(kDateWait), 0, true);
  clearWorkTables();
  const QDate rdv = shell::rdv.get();
  try {
    // An invalid `day` would switch the date filter off and list every statement. The first day of
    // year 1 is a valid date that real postings do not carry, so an empty `rdv` finds no own rows.
    std::vector<Row> rows = ownRows(td01Path(), bchetPath(), rdv.isValid() ? rdv : QDate(1, 1, 1), QDate(), QDate(), QString());
    QString prefix;
    if (shell::vidbud.get().trimmed() == u"2") {
      const QString list = parentListPath();
      if (QFileInfo(list).isFile()) {
        std::vector<Row> parent = parentListRows(list, rows, rdv);
        // The parent's rows go after the own ones as a block, in the order of the list; the two
        // are not sorted together.
        rows.insert(rows.end(), parent.begin(), parent.end());
        prefix = QString::fromUtf8(kParentPrefix);
      }
    }
    if (rows.empty()) return false;
    return show(rows, prefix);
  } catch (const Error& e) {
    ui::interaction().message(e.text(), QStringLiteral("Ошибка"), ui::Icon::Critical);
    return false;
  }
}

bool periodRegister() {
  const QDate rdv = shell::rdv.get();
  ui::interaction().wait(QString::fromUtf8(rdv.isValid() ? kMonthWait : kYearWait), 0, true);
  clearWorkTables();
  QDate from, to;
  if (rdv.isValid()) {
    from = QDate(rdv.year(), rdv.month(), 1);
    // The first of the next month less one day gives the month's end for any length: 15 February
    // 2024 gives 1 to 29 February. With an invalid `rdv` both bounds stay open and the whole table
    // is taken.
    to = from.addMonths(1).addDays(-1);
  }
  try {
    std::vector<Row> rows;
    if (shell::vidbud.get().trimmed() == u"2") {
      rows = parentRows(paths::resolve(shell::puth01.get()), from, to, shell::rchet.get(), mbt_ndnk.get());
      // The own rows are gathered with the same bounds and account as the parent's, and serve only
      // to supply names. A blank `rchet` means all accounts in both calls.
      rows = mergeOwn(std::move(rows), ownRows(td01Path(), bchetPath(), QDate(), from, to, shell::rchet.get()));
    } else {
      rows = ownRows(td01Path(), bchetPath(), QDate(), from, to, shell::rchet.get());
    }
    if (rows.empty()) return false;
    return show(rows, QString());
  } catch (const Error& e) {
    // An error while gathering or showing ends in this message and in false, the same result as an
    // empty register or a browse left without a choice.
    ui::interaction().message(e.text(), QStringLiteral("Ошибка"), ui::Icon::Critical);
    return false;
  }
}

}  // namespace orve::statement::registers
