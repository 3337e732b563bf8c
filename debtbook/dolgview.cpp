// The full view of the stored debt book and the carry-over from the previous month (see
// dolgview.h).
#include "debtbook/dolgview.h"

#include <QFile>
#include <algorithm>
#include <optional>

#include "debtbook/formvars.h"
#include "debtbook/frame.h"
#include "platform/core/error.h"
#include "platform/dbf/journal.h"
#include "platform/engine/cursor.h"
#include "platform/ui/interaction.h"
#include "shell/areas.h"
#include "shell/expcodes.h"
#include "shell/recalc.h"
#include "shell/roles.h"
#include "shell/state.h"

namespace orve::debtbook {

namespace {

// Marks the total row in `nono`. Rows that carry it in a month file are left out by storedBook and
// carriedRows, because a stored total must not be sorted, numbered or summed as if it were a
// contract.
const QString kItogo = QStringLiteral("ИТОГО");

// Two digits with a leading zero, so 3 gives "03" and monthFile(3) names dolg03.dbf.
QString monthText(int m) { return QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')); }
QString monthFile(int m) { return ispolFile(QStringLiteral("dolg") + monthText(m) + QStringLiteral(".dbf")); }

// The section's records of a month file, tested on their key fields before they are decoded
// whole: `date` says which report dates count.
struct SectionOf {
  // Field positions are looked up once for the table given to the constructor, so an instance fits
  // that table and must not be used on records of another layout.
  int dat, rasd, podrasd;
  QString section, subsection;
  SectionOf(const DbfTable& t, const QString& s, const QString& p)
      : dat(t.fieldIndex(QStringLiteral("dat"))),
        rasd(t.fieldIndex(QStringLiteral("rasd"))),
        podrasd(t.fieldIndex(QStringLiteral("podrasd"))),
        section(s.trimmed()),
        subsection(p.trimmed()) {}
  // A table without one of the three key fields matches no record instead of failing. The texts
  // are compared trimmed, as the constructor trims its side too, and `date` is asked last, after
  // the section has matched.
  bool operator()(const DbfRecord& r, const std::function<bool(const QDate&)>& date) const {
    return dat >= 0 && rasd >= 0 && podrasd >= 0 && r.text(rasd).trimmed() == section && r.text(podrasd).trimmed() == subsection &&
           date(r.date(dat));
  }
};

// Whether the settings hold a row with a section (of any kind).
bool configured() {
  std::unique_ptr<DbfTable> s = openIfThere(ispolFile(QStringLiteral("ustdolg.dbf")));
  if (!s) return false;
  const int rasd = s->fieldIndex(QStringLiteral("rasd"));
  bool found = false;
  // `found` is assigned anew for each record, so the callback must return false on a hit: going on
  // would let a later blank row overwrite it. Deleted rows do not count as settings.
  s->scan([&](const DbfRecord& r) {
    found = !r.deleted() && rasd >= 0 && !r.text(rasd).trimmed().isEmpty();
    return !found;
  });
  return found;
}

// The quick Excel report of the securities leaves these out while the view is open.
const char* const kLeftOutSecurities =
    "FIL RASD PODRASD KRN EDIZM DAT ORGP FOO PRI DVST SROKD SROKP SROKI FORMO VIDBUD     PROCST VALUTA GAR ";
const char* const kLeftOutEarlier = "FIL RASD PODRASD KRN EDIZM DAT OSTKR PRIX PRI VALUTA PROCST VIDBUD SROKD SROKI SROKP ";

}  // namespace

// Widens the amount fields so that a kopeck survives the division by the unit. Numeric fields with
// two decimals are taken for amounts and become 20 wide; fields with other decimals keep their
// layout.
std::vector<DbfField> viewFields(bool earlier, int drub) {
  int places = 2;
  // One place more for each factor of ten in `drub`: 1 gives 2 places, 1000 gives 5 and 1000000
  // gives 8, which is also the limit set below. A zero or negative unit counts as 1.
  for (int d = std::max(1, drub); d > 1 && d % 10 == 0; d /= 10) ++places;
  std::vector<DbfField> fields = earlier ? earlierBookFields() : bookFields();
  for (DbfField& f : fields)
    if (f.type == 'N' && f.decimals == 2) f = DbfField::N(f.name, 20, std::min(places, 8));
  return fields;
}

std::vector<BookRow> storedBook(DbfTable& month, const BookKey& key, bool anyPart, int drub, bool earlier) {
  const SectionOf of(month, key.rasd, key.podrasd);
  const auto onDate = [&](const QDate& d) { return d == key.dat; };
  std::vector<BookRow> rows;
  for (BookRow& r : readRows(month, [&](const DbfRecord& rec) { return of(rec, onDate); })) {
    // The part is compared as a number, so padding does not matter and a blank `fil` reads as 0.
    // With `anyPart`, as for the consolidated book, the check is skipped.
    if (r.nono.trimmed() == kItogo || (!anyPart && r.fil.trimmed().toInt() != key.fil)) continue;
    rows.push_back(std::move(r));
  }
  if (rows.empty()) return rows;
  // Rows equal in all three keys keep the order of the file. The earlier layout is compared by
  // `ddogDate`, the other one by the text `ddog`.
  std::stable_sort(rows.begin(), rows.end(), [earlier](const BookRow& a, const BookRow& b) {
    if (a.korgp != b.korgp) return a.korgp < b.korgp;
    if (a.ndog != b.ndog) return a.ndog < b.ndog;
    return earlier ? a.ddogDate < b.ddogDate : a.ddog < b.ddog;
  });
  for (BookRow& r : rows) {
    // Roubles are amount × `edizm`; the view shows them in its unit, unrounded.
    const Decimal factor = Decimal::fromInt(std::max(1, r.edizm));
    // An amount of 1500 with `edizm` 1000 is 1500000 roubles and shows as 1.5 when `drub` is
    // 1000000. The factor is taken before `edizm` is overwritten below; the other order would
    // scale the row by the wrong unit.
    for (Decimal* d : {&r.sumdog, &r.ostkr, &r.prix, &r.rasx, &r.zadol, &r.zadol0}) *d = exactInUnit(*d * factor, drub);
    // The closing debt is worked out again from its parts: 100 at the start, 50 received and 30
    // repaid give 120. Outside the earlier layout a row whose three parts are all zero keeps its
    // stored `zadol`.
    if (earlier || !r.ostkr.isZero() || !r.prix.isZero() || !r.rasx.isZero()) r.zadol = r.ostkr + r.prix - r.rasx;
    r.edizm = std::max(1, drub);
  }
  // Numbering comes before the total is appended, so the total row takes no number, and its `ii1`
  // is cleared as well.
  numberRows(rows);
  BookRow total = totalRow(rows);
  total.ii1.clear();
  rows.push_back(std::move(total));
  return rows;
}

// Settles layout, part and inputs, copies the selected rows into `q39`, lets the user browse them
// and writes the result back to the month file. Each check that fails before `q39` is written
// returns without touching a table.
void fullView(bool earlier) {
  const BookInputs base = currentInputs();
  const QDate dat = base.dat2dk;
  const int year = shell::grgod.get().trimmed().toInt();
  // In 2005 the months before June have the earlier layout.
  if (!earlier && year == 2005 && dat.month() < 6) earlier = true;
  // The earlier layout is not offered after June: the call ends silently, without a message.
  if (earlier && dat.month() > 6) return;
  if (rasdsv.get().trimmed().isEmpty()) {
    warn(QStringLiteral("Не установлен раздел долговой книги!"));
    return;
  }
  if (!earlier) garant = kgarant.get();
  // The budget part and the column of budget codes: the centre shows the part chosen on the
  // form, its branches' and the consolidated book with their codes editable.
  const bool atCentre = shell::vvvobf.get() == 1;
  if (atCentre) {
    pfil = std::clamp(pfil.get(), 1, 3);
    pokrn = pfil.get() == 1 ? QString() : QStringLiteral("w");
  } else {
    pfil = 1;
    pokrn = earlier ? QStringLiteral("w") : QStringLiteral("r");
  }
  shell::blokirovka = 1;
  if (!configured()) {
    warn(QStringLiteral("Выполните настройку параметров для расчета долговой книги"));
    return;
  }
  zagv = bookTitle();
  // Read a second time because `pfil` may have changed above; `base` served only for the date.
  const BookInputs in = currentInputs();
  const bool svod = in.pfil == 3;
  const QString month = monthFile(dat.month());
  const BookKey key{dat, in.pfil, in.rasd, in.podrasd};
  std::vector<BookRow> rows;
  if (QFile::exists(month)) {
    auto t = DbfTable::open(month, OpenMode::Shared);
    // A file with fewer than 35 fields is not read for a month after June or in 2006. The rows
    // stay empty and the user is told to calculate the book, just as when the file is absent.
    const bool outdated = !earlier && t->fieldCount() < 35 && (dat.month() > 6 || year == 2006);
    if (!outdated) rows = storedBook(*t, key, svod, in.drub, earlier);
  }
  if (rows.empty()) {
    warn(QStringLiteral("Просчитайте долговую книгу!"));
    return;
  }

  shell::WorkAreas& areas = shell::WorkAreas::session();
  // The area may still be open from a former view, so it is closed before its file is written
  // again.
  areas.close(QStringLiteral("q39"));
  const QString q39path = stationFile(QStringLiteral("q39.dbf"));
  writeWorkTable(q39path, rows, viewFields(earlier, in.drub));
  const QString formerReport = shell::rbasa.get(), formerExcel = iscl_exl.get();
  shell::mgrbrw = QStringLiteral("dolgp");
  shell::basa = QStringLiteral("q39.dbf");
  shell::imsel = QStringLiteral("q39");
  shell::expcodes::itt = kItogo;
  if (earlier) {
    shell::rbasa = QStringLiteral("dolg.frx");
    iscl_exl = QString::fromLatin1(kLeftOutEarlier);
  } else if (in.rasd.trimmed() == u"3") {
    iscl_exl = QString::fromLatin1(kLeftOutSecurities);
  }
  const bool viewer = creditsViewer();
  BookBrowse how;
  how.title = zagv2.get() + zagv3.get() + (earlier ? zagv0.get() : m3.get()) + QStringLiteral(" В ") + prub.get();
  how.rasd = in.rasd, how.podrasd = in.podrasd, how.earlier = earlier;
  how.readOnly = viewer;
  how.append = !svod;
  how.addButton = !earlier && !svod;
  how.picks = earlier ? !pokrn.get().isEmpty() : !svod;
  how.checks = !earlier && !regionCentre() && !viewer;
  engine::Cursor& q39 = areas.open(QStringLiteral("q39"), q39path, OpenMode::Shared);
  openBudgetCodes();
  areas.select(QStringLiteral("q39"));
  bool checked = true;
  // Undoes the settings made for this browse, on the normal way out and after an exception alike.
  // The earlier layout leaves a single blank in `iscl_exl` instead of the former list.
  auto restore = [&] {
    shell::rbasa = formerReport;
    iscl_exl = earlier ? QStringLiteral(" ") : formerExcel;
    shell::otkrdoku = QString();
    areas.close(QStringLiteral("tsp2"));
  };
  try {
    checked = browseBook(q39, how);
    shell::recalcDebtBook(q39.table());
  } catch (...) {
    restore();
    throw;
  }
  restore();
  shell::blokirovka = 1;
  // The month file stays as it was for the credits viewer, for the consolidated view, whose rows
  // may belong to several parts while `key` names one, when the browse returned false, and for a
  // month before the working one.
  if (viewer || svod || !checked || beforeWorkingMonth(dat)) return;
  storeBrowsedBook(q39.table(), month, key, in.drub, earlier);
}

std::vector<BookRow> carriedRows(DbfTable& source, const QDate& dat2dk, const QString& rasd, const QString& podrasd) {
  const QDate previous = QDate(dat2dk.year(), dat2dk.month(), 1).addMonths(-1);
  const SectionOf of(source, rasd, podrasd);
  const auto inPrevious = [&](const QDate& d) { return d.year() == previous.year() && d.month() == previous.month(); };
  std::vector<BookRow> rows;
  // Fields the source lacks (an older layout) read as blank texts and zero codes and amounts.
  for (BookRow& r : readRows(source, [&](const DbfRecord& rec) { return of(rec, inPrevious); }))
    if (r.nono.trimmed() != kItogo) rows.push_back(std::move(r));
  // The source supplies rows of several budget parts, so `krn` leads the order here, unlike in
  // storedBook, and the numbers given below follow it.
  std::stable_sort(rows.begin(), rows.end(), [](const BookRow& a, const BookRow& b) {
    if (a.krn != b.krn) return a.krn < b.krn;
    if (a.korgp != b.korgp) return a.korgp < b.korgp;
    if (a.ndog != b.ndog) return a.ndog < b.ndog;
    return a.ddog < b.ddog;
  });
  for (BookRow& r : rows) {
    // Rows of different dates in the previous month all receive the one new report date, so a
    // contract stored under two dates there arrives as two rows.
    r.dat = dat2dk;
    r.dv = shortDateText(r.dv);
    r.ddog = ddogText(r.ddog);
    r.dgash = dgashText(r.dgash);
    r.srokd = srokdText(r.srokd);
    r.procst = rateText(r.procst);
  }
  numberRows(rows);
  return rows;
}

// Reads the source completely before the target is touched. An empty result returns at once, so
// the section's rows already in the target are not deleted when there is nothing to put in their
// place.
Carried carryBook(const QString& source, const QString& target, const QDate& dat2dk, const QString& rasd, const QString& podrasd) {
  std::vector<BookRow> rows;
  {
    auto t = DbfTable::open(source, OpenMode::Shared);
    rows = carriedRows(*t, dat2dk, rasd, podrasd);
  }
  if (rows.empty()) return Carried::Empty;
  // Every report date of the month and every part: the section's rows of the month go.
  std::optional<SectionOf> of;
  const auto inMonth = [&](const QDate& d) { return d.year() == dat2dk.year() && d.month() == dat2dk.month(); };
  const Stored s = replaceRows(
      target,
      [&](const DbfRecord& r, const DbfTable& t) {
        // The field positions belong to the target table, which is known only inside this
        // callback. They are therefore looked up at the first record and kept for the following
        // ones.
        if (!of) of.emplace(t, rasd, podrasd);
        return (*of)(r, inMonth);
      },
      rows);
  return s == Stored::Busy ? Carried::Busy : Carried::Done;
}

void carryOver() {
  // The carry-over writes the book: the credits viewer only views it, and the centre has no
  // such button.
  if (creditsViewer() || regionCentre()) return;
  const QDate dat = dat2dk.get();
  // The source is found by subtracting one from the month number within the same set of files;
  // January would give month 0 and the name dolg00.dbf.
  if (dat.month() == 1) {
    warn(QStringLiteral("За январь месяц ввод вручную"));
    return;
  }
  if (rasdsv.get().trimmed().isEmpty()) {
    warn(QStringLiteral("Не установлен раздел долговой книги!"));
    return;
  }
  const QString pp = monthText(dat.month() - 1);
  const QString source = monthFile(dat.month() - 1), target = monthFile(dat.month());
  if (!QFile::exists(source)) {
    warn(QStringLiteral("Долговая книга за ") + pp + QStringLiteral(" месяц не просчитана"));
    return;
  }
  ui::Question q;
  q.text = QStringLiteral("Вы уверены, что хотите скопировать долговую книгу с ") + pp + QStringLiteral(" месяца ?");
  q.title = QStringLiteral("Предупреждение");
  q.buttons = ui::Buttons::YesNo;
  q.preselected = ui::Answer::No;
  q.icon = ui::Icon::Warning;
  if (ui::interaction().ask(q) != ui::Answer::Yes) return;
  Carried c = Carried::Done;
  try {
    // One character each of section and subsection is passed on. SectionOf trims them, so a blank
    // subsection matches the rows whose `podrasd` is blank.
    c = carryBook(source, target, dat, rasdsv.get().left(1), purasd.get().left(1));
  } catch (const Error& e) {
    warnError(e);
    return;
  }
  if (c == Carried::Empty) {
    warn(QStringLiteral("Долговая книга за ") + pp + QStringLiteral(" месяц по разделу не заполнена"));
    return;
  }
  if (c == Carried::Busy) {
    fileBusy();
    return;
  }
  // Reached only after a finished copy. It stands outside the try block above, so an error of the
  // view goes on to the button's handler.
  fullView(false);
}

}  // namespace orve::debtbook
