/*
 * Selects a department's payment documents and spending plans from its DBF tables, totals them,
 * marks them as posted and links accounting correspondences to an account. openArchive picks the
 * table, and its choice between the archive and bd11 has to travel as the same `bd11` flag through
 * the selection, the layout and the sums, because the two tables hold their amounts in different
 * fields. Selection::fromState copies the working state once, and passes then judges each record
 * against that copy. Marking first chooses record numbers, then rewrites `dpro` and `lichp` under
 * a lock. Page settings travel through the global variable store into .mem files.
 */
#include "statement/paydocs.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "platform/core/codepage.h"
#include "platform/core/paths.h"
#include "platform/engine/cursor.h"
#include "platform/mem/memfile.h"
#include "platform/ui/picture.h"
#include "shell/state.h"
#include "statement/editor.h"
#include "statement/store.h"

namespace orve::statement::paydocs {

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }
QString txt(const DbfRecord& r, const char* f) { return r.get(QString::fromLatin1(f)).text(); }
QString trimmed(const DbfRecord& r, const char* f) { return txt(r, f).trimmed(); }
// Gives -1 both for a record without a table and for a field the table lacks. date and num turn
// that into an empty date or zero, so one routine can serve tables with different fields.
int fieldOf(const DbfRecord& r, const char* f) { return r.table() ? r.table()->fieldIndex(QString::fromLatin1(f)) : -1; }
QDate date(const DbfRecord& r, const char* f) {
  const int i = fieldOf(r, f);
  return i >= 0 ? r.date(i) : QDate();
}
Decimal num(const DbfRecord& r, const char* f) {
  const int i = fieldOf(r, f);
  return i >= 0 ? r.number(i) : Decimal();
}

// An empty date lies before every date, as the archive's own program compares them.
bool notAfter(const QDate& d, const QDate& rdv) { return !d.isValid() || d <= rdv; }
// An empty date gives 0, which can't equal the month of a valid `rdv`, so undated rows drop out of
// the month selections.
int monthOf(const QDate& d) { return d.isValid() ? d.month() : 0; }

// A blank picture gives plain two-decimal text without padding. Otherwise a 6-character result
// under a 10-character picture gets four leading spaces; a longer result is not cut.
QString fmt(const Decimal& d, const QString& picture) {
  // As wide as the picture: the sum texts stand untrimmed.
  return picture.trimmed().isEmpty() ? d.toString(2) : ui::formatNumber(d, picture).rightJustified(picture.size(), u' ');
}

// Row 0 serves assignments and row 1 limits; the three columns are the base year and the two after
// it, in the order of the headings made in layout and sums.
const char* const kYearFields[2][3] = {{"sumas", "sumas1", "sumas2"}, {"sumli", "sumli1", "sumli2"}};

}  // namespace

QStringList sourceCaptions() {
  return {u("Платёжные документы"), u("Выписки"), u("Ассигнования"), u("Лимиты БО"), u("Формат 1С"), u("Excel, Word")};
}

// ---- Files ----

QString departmentFolder() {
  // A blank `vvvput` falls back to `puth`, so both table paths below follow whichever folder is
  // set.
  const QString put = shell::vvvput.get().trimmed();
  return paths::withSlash(put.isEmpty() ? shell::puth.get() : put);
}

QString archivePath() { return departmentFolder() + QStringLiteral("platpor\\tplat.dbf"); }
QString bd11Path() { return departmentFolder() + QStringLiteral("bd11.dbf"); }

// Tries the archive first and bd11 second. The caller must look at `kind` before using `cursor`,
// since several outcomes carry no cursor.
Opened openArchive(bool plan) {
  Opened o;
  QString real;
  try {
    real = paths::resolve(archivePath());
  } catch (const Error&) {
    // A path that can't be resolved ends the same way as a file that does not exist: the untouched
    // default result, without trying bd11.
    return o;
  }
  if (!QFileInfo::exists(real)) return o;
  try {
    o.cursor = engine::Cursor::open(real, OpenMode::Shared);
  } catch (const Error&) {
    // Any Error while opening counts as Busy, whatever its cause.
    o.kind = Opened::Busy;
    return o;
  }
  // An archive with no records is still good for a plan, as bd11 has none of the year amounts. For
  // documents, zero records sends the search on to bd11.
  if (plan || o.cursor->table().recordCount() > 0) {
    o.kind = Opened::Archive;
    return o;
  }
  // Dropped before bd11 is tried, so a NoArchive result never hands back the empty archive.
  o.cursor.reset();
  try {
    const QString bd11 = paths::resolve(bd11Path());
    if (QFileInfo::exists(bd11)) {
      o.cursor = engine::Cursor::open(bd11, OpenMode::Shared);
      o.kind = Opened::Bd11;
      return o;
    }
  } catch (const Error&) {
    o.cursor.reset();
    o.kind = Opened::Busy;
    return o;
  }
  o.kind = Opened::NoArchive;
  return o;
}

// ---- Selection ----

Selection Selection::fromState(int source, bool bd11) {
  // Later changes to the state variables do not reach a Selection already made; build a new one
  // after changing a filter.
  Selection s;
  s.source = source;
  s.bd11 = bd11;
  s.pdp = statement::pdp.get();
  s.pdk = paydocs::pdk.get();
  s.noZero = p_nu.get() == 1;
  s.rdv = shell::rdv.get();
  s.rchet = shell::rchet.get();
  s.rcmfo = statement::rcmfo.get();
  s.vvvkrn = shell::vvvkrn.get();
  s.vvvLic = shell::vvv_lic.get();
  return s;
}

Decimal amount(const DbfRecord& r, int source, bool bd11) {
  if (bd11) return num(r, "sum1") + num(r, "sum2") + num(r, "sum3") + num(r, "sum4");
  if (source == Assignments || source == Limits) {
    const auto& f = kYearFields[source == Limits ? 1 : 0];
    return num(r, f[0]) + num(r, f[1]) + num(r, f[2]);
  }
  return num(r, "sumpl");
}

// The tests run as period, state, account, then zero amount, and the first failure rejects the
// record. Deleted records never pass.
bool passes(const DbfRecord& r, const Selection& s) {
  if (r.deleted()) return false;
  const QDate dpro = date(r, "dpro");
  const bool plan = !s.bd11 && (s.source == Assignments || s.source == Limits);
  // Period.
  if (!plan) {
    // With `vvvkrn` 1032 the archive is dated by `ddp`, while bd11 stays with `dv`. For `rdv`
    // 15/03, `pdp` 1 takes 15/03 alone; `pdp` 2 takes 10/03 but neither 20/03 nor 28/02; `pdp` 3
    // takes whatever is not later, undated rows included.
    const QDate d = date(r, !s.bd11 && s.vvvkrn.trimmed() == QLatin1String("1032") ? "ddp" : "dv");
    if (s.pdp == 1 && d != s.rdv) return false;
    if (s.pdp == 2 && !(monthOf(d) == s.rdv.month() && notAfter(d, s.rdv))) return false;
    if (s.pdp == 3 && !notAfter(d, s.rdv)) return false;
  } else {
    // A plan row is dated by its posting once it has one, and by `dv` until then. Under `pdp` 2
    // the months alone are compared, so for `rdv` 15/03 a row posted on 20/03 still passes, unlike
    // a document. Under `pdp` 3 unposted rows always pass.
    const QDate dv = date(r, "dv");
    bool in = false;
    if (dpro.isValid()) {
      in = s.pdp == 1 ? dpro == s.rdv : s.pdp == 2 ? dpro.month() == s.rdv.month() : dpro.month() <= s.rdv.month();
    } else {
      in = s.pdp == 1 ? dv == s.rdv : s.pdp == 2 ? monthOf(dv) == s.rdv.month() : true;
    }
    if (!in) return false;
  }
  // State.
  if (s.pdk == 2 && !dpro.isValid()) return false;
  // State 3 keeps what is not posted. Documents posted on `rdv` itself stay too, so one just
  // marked does not vanish from the list and can be unmarked; a plan row leaves as soon as it is
  // posted.
  if (s.pdk == 3 && dpro.isValid() && (plan || dpro != s.rdv)) return false;
  // Account.
  const QString chet = s.rchet.trimmed();
  // With `vvvLic` set, an account shorter than 20 characters switches off both the account and the
  // bank test. A 20-character account must match exactly, and `mfo` is compared only in the
  // archive and only when `rcmfo` is filled.
  if (!(s.vvvLic && chet.size() < 20)) {
    if (trimmed(r, "chet") != chet) return false;
    if (!s.bd11 && !s.rcmfo.trimmed().isEmpty() && trimmed(r, "mfo") != s.rcmfo.trimmed()) return false;
  }
  if (s.noZero && amount(r, s.source, s.bd11).isZero()) return false;
  return true;
}

// ---- Layouts ----

std::vector<PayColumn> layout(int source, bool bd11, int year) {
  // The sum column has an empty field name because bd11 stores no total; sortOrder reads the empty
  // name as a request to sort by the computed amount.
  if (bd11)
    return {{u("№п/д"), QStringLiteral("ndp")},       {u("Проведено"), QStringLiteral("peredan")},
            {u("Сумма"), QString()},                  {u("Дата п/п"), QStringLiteral("ddp")},
            {u("Лицевой счёт"), QStringLiteral("lich")}, {u("ВО"), QStringLiteral("vo")}};
  std::vector<PayColumn> c;
  if (source == Assignments || source == Limits) {
    const QString cim = source == Limits ? u("ЛБО") : u("Ассиг.");
    const auto& f = kYearFields[source == Limits ? 1 : 0];
    c = {{u("№р-ра"), QStringLiteral("nre")}, {u("Проведено"), QStringLiteral("dpro")}};
    // For year 2024 this gives headings for 2024, 2025 and 2026 over the matching fields of the
    // kYearFields row.
    for (int i = 0; i < 3; ++i) c.push_back({cim + u(" на ") + QString::number(year + i), QString::fromLatin1(f[i]), true});
  } else {
    c = {{u("№п/д"), QStringLiteral("ndp")},
         {u("№р-ра"), QStringLiteral("nre")},
         {u("Проведено"), QStringLiteral("dpro")},
         {u("Сумма"), QStringLiteral("sumpl")},
         {u("Маркер док."), QStringLiteral("marker")}};
  }
  // These ten columns close both archive layouts, so each ends up with 15 columns: 5 + 10 either
  // way. readSettings counts on that number.
  const std::pair<const char*, const char*> rest[] = {
      {"Дата п/п", "ddp"}, {"Дата р-ра", "dre"}, {"Получатель", "orgp"}, {"Расчётный счёт", "nrs"}, {"ИНН", "innp"},
      {"Срок", "srok"},    {"№расп.", "nd"},     {"Дата расп.", "dv"},   {"ВО", "vo"},               {"Лицевой счёт", "lichp"}};
  for (const auto& [h, f] : rest) c.push_back({u(h), QString::fromLatin1(f)});
  return c;
}

// ---- Sums ----

Sums sums(const std::vector<DbfRecord>& rows, int source, bool bd11, const QDate& rdv, int year, const QString& picture) {
  // Adds the rows as given, skipping only deleted ones, so the caller has to filter them with
  // passes first. The posted sum is always a part of the total.
  Sums s;
  Decimal total, posted;
  if (bd11) {
    for (const DbfRecord& r : rows) {
      if (r.deleted()) continue;
      const Decimal a = amount(r, source, true);
      total = total + a;
      // In bd11 a filled `peredan` stands for posted; `dpro` is not consulted.
      if (!trimmed(r, "peredan").isEmpty()) posted = posted + a;
    }
    s.vse = u("Всего ") + fmt(total, picture);
    s.sopl = u("Оплачено ") + fmt(posted, picture);
    return s;
  }
  if (source == Assignments || source == Limits) {
    const auto& f = kYearFields[source == Limits ? 1 : 0];
    const QString cim = source == Limits ? u("ЛБО") : u("Ассиг.");
    // Totals are kept per year for the headings and added across years afterwards for the two
    // summary texts.
    std::array<Decimal, 3> all{}, done{};
    for (const DbfRecord& r : rows) {
      if (r.deleted()) continue;
      const bool p = date(r, "dpro").isValid();
      for (int i = 0; i < 3; ++i) {
        const Decimal a = num(r, f[i]);
        all[static_cast<size_t>(i)] = all[static_cast<size_t>(i)] + a;
        if (p) done[static_cast<size_t>(i)] = done[static_cast<size_t>(i)] + a;
      }
    }
    for (size_t i = 0; i < 3; ++i) {
      total = total + all[i];
      posted = posted + done[i];
      s.yearHeaders[i] = cim + u(" на ") + QString::number(year + static_cast<int>(i)) + u("г. Всего: ") + all[i].toString(2) +
                         u(" Проведено: ") + done[i].toString(2);
    }
    s.vse = u("Всего ") + fmt(total, picture).trimmed();
    s.sopl = u("Проведено ") + fmt(posted, picture).trimmed();
    return s;
  }
  // The breakdown covers documents posted on `rdv` only, and its parts may overlap. A document of
  // 500.00 with both `nre` and `ndp` filled and marker UF adds 500.00 to `rr` and to `uf`, so the
  // parts need not add up to the posted sum.
  Decimal rr, uf, pp;
  for (const DbfRecord& r : rows) {
    if (r.deleted()) continue;
    const Decimal a = num(r, "sumpl");
    const QDate dpro = date(r, "dpro");
    total = total + a;
    if (dpro.isValid()) posted = posted + a;
    if (dpro.isValid() && dpro == rdv) {
      if (!trimmed(r, "nre").isEmpty()) rr = rr + a;
      if (!trimmed(r, "ndp").isEmpty() && trimmed(r, "marker") == QLatin1String("UF")) uf = uf + a;
      if (!trimmed(r, "ndp").isEmpty() && trimmed(r, "marker") == QLatin1String("PP")) pp = pp + a;
    }
  }
  s.vse = u("Всего ") + fmt(total, picture);
  s.sopl = u("Оплачено ") + fmt(posted, picture);
  QString parts;
  if (!rr.isZero()) parts += u(" РР ") + fmt(rr, picture).trimmed();
  if (!uf.isZero()) parts += u(" Ув ") + fmt(uf, picture).trimmed();
  if (!pp.isZero()) parts += u(" ПП ") + fmt(pp, picture).trimmed();
  // With no non-zero part the text stays empty, so the caption never stands alone.
  s.nopl = parts.isEmpty() ? QString() : u("в т.ч.за дату") + parts;
  return s;
}

// ---- Marks ----

QString bookingAccount(const QString& rchet) {
  // Up to 12 characters the account is written into `lichp` as it is; a 20-character one gives an
  // empty string, so the document is posted without a booking account.
  const QString a = rchet.trimmed();
  return a.size() <= 12 ? a : QString();
}

namespace {

// With an empty booking account only documents with a blank `lichp` pass.
bool bookedHereOrNowhere(const DbfRecord& r, const QString& booking) {
  const QString l = trimmed(r, "lichp");
  return l.isEmpty() || l == booking;
}

// The document's fields after one toggle; nullopt when it stays as it is.
std::optional<std::pair<QDate, QString>> toggled(const DbfRecord& r, const MarkContext& m) {
  // For `rdv` 15/03, an unposted document becomes posted on 15/03 and a second toggle clears both
  // fields. One posted on 14/03 stays untouched, so marks of other days can't be changed from
  // here.
  const QDate dpro = date(r, "dpro");
  if (!dpro.isValid()) return std::make_pair(m.rdv, bookingAccount(m.rchet));
  if (dpro == m.rdv) return std::make_pair(QDate(), QString());
  return std::nullopt;
}

// Rewrites the whole record from a fresh read, so the caller must already hold the lock, or
// another station's change to other fields could be lost. Flushing is left to the caller.
void put(DbfTable& t, uint32_t recno, const QDate& dpro, const QString& lichp) {
  DbfRecord row = t.read(recno);
  row.set(QStringLiteral("dpro"), Value(dpro));
  row.set(QStringLiteral("lichp"), Value(lichp));
  t.write(row);
}

}  // namespace

// Chooses the records a click affects and writes nothing. Columns outside 1 to 3 and deleted
// records give an empty list.
std::vector<uint32_t> toggledBy(DbfTable& t, uint32_t recno, int column, const MarkContext& m) {
  const DbfRecord r = t.read(recno);
  if (r.deleted() || column < 1 || column > 3) return {};
  const QString booking = bookingAccount(m.rchet);
  const bool inRegister = !trimmed(r, "nre").isEmpty();
  // At the centre, column 3 does nothing, even for a document in a register.
  if (column == 3 && m.centre) return {};
  // Column 2 takes in the whole register: rows sharing both `nre` and `dre`, limited to those
  // shown when `shown` is set, and without those booked to another account. mark then toggles each
  // by its own state, so a half-posted register is flipped row by row, not evened out.
  if (column == 2 && inRegister) {
    std::vector<uint32_t> out;
    const QString nre = trimmed(r, "nre");
    const QDate dre = date(r, "dre");
    t.scan([&](const DbfRecord& o) {
      if (!o.deleted() && trimmed(o, "nre") == nre && date(o, "dre") == dre && (!m.shown || m.shown(o)) &&
          bookedHereOrNowhere(o, booking))
        out.push_back(o.recno());
      return true;
    });
    return out;
  }
  // Through column 1 or 3 a register document goes alone, and its booking account is not tested.
  if (inRegister) return {recno};
  if (column == 3) return bookedHereOrNowhere(r, booking) ? std::vector<uint32_t>{recno} : std::vector<uint32_t>{};
  // Outside a register, columns 1 and 2 refuse a document booked to another account only at the
  // centre.
  if (bookedHereOrNowhere(r, booking) || !m.centre) return {recno};
  return {};
}

Marked mark(engine::Cursor& c, uint32_t recno, int column, const MarkContext& m) {
  DbfTable& t = c.table();
  // Must agree with the register branch of toggledBy: that branch can return many records, which
  // need the file lock, while the other branches return at most `recno` itself, for which a record
  // lock is enough.
  const bool wide = column == 2 && !trimmed(t.read(recno), "nre").isEmpty();
  if (wide ? !c.flock() : !c.rlock(recno)) return Marked::Busy;
  bool changed = false;
  try {
    // Chosen and written under the lock: what another station wrote before it counts.
    for (uint32_t r : toggledBy(t, recno, column, m))
      if (auto to = toggled(t.read(r), m)) {
        put(t, r, to->first, to->second);
        changed = true;
      }
    // Flushed before the unlock, so the next station to get the lock reads the new marks.
    t.flush();
  } catch (...) {
    // The lock is given back before the error goes on; otherwise a failed write would keep other
    // stations out.
    c.unlockAll();
    throw;
  }
  c.unlockAll();
  return changed ? Marked::Changed : Marked::Unchanged;
}

// Moves a document already booked to another account over to the current one and dates it `rdv`,
// replacing any earlier posting date. Unlike a toggle it writes the account in full, past 12
// characters too.
Marked rebook(engine::Cursor& c, uint32_t recno, const MarkContext& m) {
  DbfTable& t = c.table();
  if (!c.rlock(recno)) return Marked::Busy;
  bool changed = false;
  try {
    const DbfRecord r = t.read(recno);
    const QString l = trimmed(r, "lichp"), a = m.rchet.trimmed();
    // Equal length is required, so an 11-character booking is never replaced by a 20-character
    // account. Blank bookings are left to mark.
    if (!r.deleted() && !l.isEmpty() && l.size() == a.size() && l != a) {
      put(t, recno, m.rdv, a);
      t.flush();
      changed = true;
    }
  } catch (...) {
    c.unlock(recno);
    throw;
  }
  c.unlock(recno);
  return changed ? Marked::Changed : Marked::Unchanged;
}

// An empty date is accepted, so a date can be cleared; only a valid date of another year gives the
// message.
QString typedDateError(const QDate& typed, int year) {
  return typed.isValid() && typed.year() != year ? u(kDateOutsideYear) : QString();
}

// ---- Sort ----

std::vector<uint32_t> sortOrder(DbfTable& t, const PayColumn& col, bool descending) {
  struct Key {
    QString text;
    Decimal number;
    QDate date;
    uint32_t recno;
  };
  // -1 marks the computed amount column and is handled as a number throughout. A named field that
  // the table lacks is refused by requireField.
  const int fi = col.field.isEmpty() ? -1 : t.requireField(col.field);
  const char kind = fi < 0 ? 'N' : t.field(fi).type;
  std::vector<Key> keys;
  // Deleted records are not filtered out here, so the order may hold numbers the caller still has
  // to skip.
  t.scan([&](const DbfRecord& r) {
    Key k{{}, {}, {}, r.recno()};
    if (fi < 0) k.number = amount(r, Documents, true);
    else if (kind == 'N' || kind == 'F' || kind == 'Y' || kind == 'I' || kind == 'B') k.number = r.get(fi).number();
    else if (kind == 'D' || kind == 'T') k.date = r.get(fi).date();
    else k.text = r.get(fi).text().left(100);
    keys.push_back(std::move(k));
    return true;
  });
  // Stable, so records with equal keys keep their table order.
  std::stable_sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
    if (fi < 0 || kind == 'N' || kind == 'F' || kind == 'Y' || kind == 'I' || kind == 'B') return a.number < b.number;
    if (kind == 'D' || kind == 'T') {
      // Empty dates come before valid ones, and two empty dates count as equal, which keeps the
      // ordering consistent for the sort.
      if (!a.date.isValid() || !b.date.isValid()) return !a.date.isValid() && b.date.isValid();
      return a.date < b.date;
    }
    return compareText(a.text, b.text) < 0;
  });
  std::vector<uint32_t> out;
  out.reserve(keys.size());
  for (const Key& k : keys) out.push_back(k.recno);
  // Reversing turns ties round as well: records 1 and 2 with equal keys come out as 2, 1.
  if (descending) std::reverse(out.begin(), out.end());
  return out;
}

// ---- Page settings ----

QString settingsFile(int source) {
  // Source 0 gives sosbpl5.mem, the common file that readSettings falls back on; source 2 gives
  // sosbpl52.mem.
  return paths::withSlash(shell::dfoxus.get()) + QStringLiteral("sosbpl5") + (source > 0 ? QString::number(source) : QString()) +
         QStringLiteral(".mem");
}

namespace {
// The variables are shared by all sources, so leftovers must go first: in a save they would be
// written by the `mspl*` mask, and in a read they would pass for values from the file.
void clearSettingsVars() {
  VarStore& s = VarStore::global();
  for (const QString& n : s.names(QStringLiteral("mspl*"))) s.remove(n);
}
}  // namespace

void saveSettings(int source, const PageSettings& p) {
  clearSettingsVars();
  VarStore& s = VarStore::global();
  s.set(QStringLiteral("msplop5"), Value(p.check5 ? 1 : 0));
  s.set(QStringLiteral("msplop2"), Value(p.check2 ? 1 : 0));
  s.set(QStringLiteral("msplpdk"), Value(p.state));
  s.set(QStringLiteral("msplop111"), Value(p.period));
  s.set(QStringLiteral("msplgridheight"), Value(p.headerHeight));
  for (const auto& [n, pos] : p.position) s.set(QStringLiteral("msplcol") + QString::number(n), Value(pos));
  for (const auto& [n, w] : p.width) s.set(QStringLiteral("msplwid") + QString::number(n), Value(w));
  saveMem(settingsFile(source), QStringLiteral("mspl*"));
}

std::optional<PageSettings> readSettings(int source) {
  clearSettingsVars();
  bool found = false;
  try {
    found = restoreMem(settingsFile(source), QStringLiteral("mspl*"));
    // A source without its own file takes the common one.
    if (!found) found = restoreMem(settingsFile(0), QStringLiteral("mspl*"));
  } catch (const Error&) {
    found = false;  // a damaged file: nothing is applied
  }
  if (!found) return std::nullopt;
  VarStore& s = VarStore::global();
  // A missing or non-numeric variable yields nothing, so each setting falls back on its own
  // default instead of failing the whole read.
  auto number = [&](const QString& n) -> std::optional<int> {
    const std::optional<Value> v = s.find(n);
    if (!v || !v->isNumber()) return std::nullopt;
    return static_cast<int>(v->number().toInt64());
  };
  PageSettings p;
  p.check5 = number(QStringLiteral("msplop5")).value_or(0) == 1;
  p.check2 = number(QStringLiteral("msplop2")).value_or(0) == 1;
  p.state = number(QStringLiteral("msplpdk")).value_or(1);
  p.period = number(QStringLiteral("msplop111")).value_or(1);
  p.headerHeight = number(QStringLiteral("msplgridheight")).value_or(0);
  // 15 is the length of the longest layout. Columns with no stored value get no entry in the maps.
  for (int n = 1; n <= 15; ++n) {
    if (auto v = number(QStringLiteral("msplcol") + QString::number(n))) p.position[n] = *v;
    if (auto v = number(QStringLiteral("msplwid") + QString::number(n))) p.width[n] = *v;
  }
  return p;
}

// False means either no file or a failed removal. Only this source's file goes, so the next
// readSettings may still find the common one.
bool eraseSettings(int source) {
  const QString real = paths::resolve(settingsFile(source));
  if (!QFileInfo::exists(real)) return false;
  return QFile::remove(real);
}

int rememberedSource() {
  // Set before the restore, so a missing or damaged file leaves source 1.
  dddddvd = 1;
  try {
    restoreMem(paths::withSlash(shell::dfoxus.get()) + QStringLiteral("sosdopl.mem"), QStringLiteral("dddddvd"));
  } catch (const Error&) {
  }
  return dddddvd.get();
}

void rememberSource(int source) {
  dddddvd = source;
  saveMem(paths::withSlash(shell::dfoxus.get()) + QStringLiteral("sosdopl.mem"), QStringLiteral("dddddvd"));
}

// ---- Enabling ----

bool assignmentsEnabled(const QString& vidbud) { return vidbud.trimmed() != QLatin1String("2"); }

// Limits need everything assignments need, and `vidbd` not above "1" as well.
bool limitsEnabled(const QString& vidbud, const QString& vidbd) {
  return assignmentsEnabled(vidbud) && compareText(vidbd, QStringLiteral("1")) <= 0;
}

// ---- Correspondences ----

QChar kindCharacter(int source, const QString& vidbd) {
  // `vidbd` is tested first: above "1" the answer is 4 for limits and assignments alike.
  if (compareText(vidbd, QStringLiteral("1")) > 0) return u'4';
  return source == Limits ? u'1' : u'3';
}

// Positions count from 1, while mid(6, 3) covers positions 7 to 9. For kind 3, `nd` "150301000"
// fits: 5 in second place, 3 in fourth, 0 in fifth, then 000 at the end. `nk` has the same form
// but is free in fourth place. Text that is too short reads as spaces and fails.
bool listedCorrespondence(const QString& nd, const QString& nk, QChar kind) {
  auto at = [](const QString& s, int pos) { return pos <= s.size() ? s.at(pos - 1) : QChar(u' '); };
  auto common = [&](const QString& s) { return at(s, 2) == u'5' && at(s, 5) == u'0' && s.mid(6, 3) == QLatin1String("000"); };
  return common(nd) && at(nd, 4) == kind && common(nk);
}

// Always 23 characters: an 11-character account gets nine spaces before the bank, and longer parts
// are cut. The inner spaces belong to the key, so entries must not be trimmed on the left or
// squeezed.
QString accountKey(const QString& rchet, const QString& nbank) {
  return rchet.leftJustified(20, u' ', true) + nbank.leftJustified(3, u' ', true);
}

std::vector<Correspondence> buildList(DbfTable& tsp4, const QString& qbc4Real, QChar kind, const QString& key) {
  struct Row {
    DbfRecord rec;
    Correspondence c;
  };
  std::vector<Row> rows;
  tsp4.scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    // Tested untrimmed, because listedCorrespondence counts positions from the start of the field.
    const QString nd = txt(r, "nd"), nk = txt(r, "nk");
    if (!listedCorrespondence(nd, nk, kind)) return true;
    Correspondence c{r.recno(), nd.trimmed(), nk.trimmed(), trimmed(r, "im"), false};
    // Only trailing spaces are ignored, since the end of a stored list may have lost its padding.
    for (const QString& e : txt(r, "chdk").split(u','))
      if (!e.trimmed().isEmpty() && rtrim(e) == rtrim(key)) c.linked = true;
    rows.push_back({r, c});
    return true;
  });
  // Linked correspondences come first, then by name; the table and the returned list share this
  // order.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    if (a.c.linked != b.c.linked) return a.c.linked;
    return compareText(a.c.name, b.c.name) < 0;
  });
  // The added `sor` column shifts each source field by one, hence f + 1 below. Blank for linked
  // and "1" for the rest, it repeats the linked-first order inside the table.
  std::vector<DbfField> fields{DbfField::C(QStringLiteral("sor"), 1)};
  for (const DbfField& f : tsp4.fields()) fields.push_back(f);
  replaceWhole(qbc4Real, qbc4Real + QStringLiteral(".tmp"), fields, [&](DbfTable& q) {
    for (const Row& r : rows) {
      DbfRecord n = q.blank();
      n.set(0, Value(r.c.linked ? QString() : QStringLiteral("1")));
      for (int f = 0; f < tsp4.fieldCount(); ++f) n.set(f + 1, r.rec.get(f));
      q.append(n);
    }
  });
  std::vector<Correspondence> out;
  for (const Row& r : rows) out.push_back(r.c);
  return out;
}

// Drops blank entries and every copy of the key, then appends the key once if selected. With key
// A, "A,B,A" becomes "B,A" when selected and "B" when not.
QString linkedList(const QString& chdk, const QString& key, bool selected) {
  QStringList keep;
  for (const QString& e : chdk.split(u',')) {
    if (e.trimmed().isEmpty() || rtrim(e) == rtrim(key)) continue;
    keep << e;
  }
  if (selected) keep << key;
  return keep.join(u',');
}

// Goes through the whole list, so correspondences not in `selected` lose the key. A busy or
// overfull row adds a message and the rest are still saved.
QStringList saveLinks(engine::Cursor& tsp4, const std::vector<Correspondence>& list, const std::set<uint32_t>& selected,
                      const QString& key) {
  QStringList said;
  DbfTable& t = tsp4.table();
  const int fi = t.requireField(QStringLiteral("chdk"));
  const DbfField& f = t.field(fi);
  for (const Correspondence& c : list) {
    if (!tsp4.rlock(c.recno)) {
      said << u("Корреспонденция ") + c.nd + u(" ") + c.nk + u(" занята другой станцией.");
      continue;
    }
    try {
      // Read again under the lock, so links that other stations added for other accounts since the
      // list was built are kept.
      DbfRecord row = t.read(c.recno);
      const QString now = rtrim(row.get(fi).text());
      const QString next = linkedList(now, key, selected.count(c.recno) != 0);
      if (next != now) {
        // An overlong list is left as it was, since a cut would damage the last key. In a field
        // 100 wide, four 23-character keys with commas take 95, and a fifth would need 119.
        if (f.type == 'C' && next.size() > f.width) {
          said << u("Список счетов корреспонденции ") + c.nd + u(" ") + c.nk + u(" переполнен.");
        } else {
          row.set(fi, Value(next));
          t.write(row);
          t.flush();
        }
      }
    } catch (...) {
      tsp4.unlock(c.recno);
      throw;
    }
    tsp4.unlock(c.recno);
  }
  return said;
}

// ---- The department's tables ----

std::vector<DbfField> archiveFields() {
  using F = DbfField;
  // One record layout serves documents, through `sumpl` and `marker`, and plans, through the six
  // year amounts.
  return {F::C("ndp", 10),    F::D("ddp"),          F::C("nre", 10),      F::D("dre"),          F::D("dpro"),
          F::C("lichp", 20),  F::N("sumpl", 15, 2), F::C("marker", 2),    F::C("orgp", 160),    F::C("nrs", 20),
          F::C("innp", 12),   F::D("srok"),         F::C("nd", 10),       F::D("dv"),           F::C("vo", 2),
          F::C("chet", 20),   F::C("mfo", 9),       F::N("sumas", 15, 2), F::N("sumas1", 15, 2), F::N("sumas2", 15, 2),
          F::N("sumli", 15, 2), F::N("sumli1", 15, 2), F::N("sumli2", 15, 2), F::N("ident", 10),
          F::N("ident_sv", 10), F::C("lich", 20),   F::C("blich", 3)};
}

// Has neither `sumpl` nor `marker`: the amount is spread over `sum1` to `sum4`, which is why
// amount and sums treat bd11 apart.
std::vector<DbfField> bd11Fields() {
  using F = DbfField;
  return {F::C("ndp", 10),    F::D("ddp"),          F::C("nre", 10),      F::C("peredan", 10), F::N("sum1", 15, 2),
          F::N("sum2", 15, 2), F::N("sum3", 15, 2), F::N("sum4", 15, 2), F::C("lich", 20),    F::C("vo", 2),
          F::D("dv"),         F::D("dpro"),         F::C("chet", 20)};
}

// Fields a row does not name keep their blank values. The table is created directly at its final
// path, with no temporary copy in between.
void layTable(const QString& realPath, const std::vector<DbfField>& fields, const std::vector<std::map<QString, Value>>& rows) {
  auto t = DbfTable::create(realPath, fields);
  for (const auto& row : rows) {
    DbfRecord r = t->blank();
    for (const auto& [f, v] : row) r.set(f, v);
    t->append(r);
  }
}

}  // namespace orve::statement::paydocs
