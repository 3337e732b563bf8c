#include "docreports/glknd.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <functional>
#include <map>

#include "books/ledger/formvars.h"
#include "books/ledger/ledger.h"
#include "books/ledger/statement_common.h"
#include "books/ledger/tablerows.h"
#include "docreports/rawrows.h"
#include "docreports/statbrowse.h"
#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/rawscan.h"
#include "platform/ui/interaction.h"
#include "refdata/kgf1.h"
#include "shell/brwtoolbar.h"
#include "shell/browsekit.h"
#include "shell/commands.h"
#include "shell/expcodes.h"
#include "shell/roles.h"
#include "shell/routines.h"
#include "shell/state.h"
#include "statement/editor.h"
#include "statement/settings.h"

namespace orve::docreports::glknd {

namespace {

const QString kTotal = QStringLiteral("Всего");
const QString kZeroSource = QStringLiteral("00 00 00 00 00 0000 000");
const QString kRevenueMask = QStringLiteral("9 99 99999 99 9999 999");
const QString kSourceMask = QStringLiteral("99 99 99 99 99 9999 999");
const char* const kAmounts[] = {"ost0", "debg", "kreg", "ost1", "debm", "krem", "debd", "kred", "ost2"};

QString masked(const QString& code, const QString& mask) { return shell::f_bbc1(code, mask, QStringLiteral(" ")); }

QString maskOf(const QString& setting, const QString& fallback) { return setting.trimmed().isEmpty() ? fallback : setting; }

// The account through the station's account mask (the standard picture where none is set).
QString accountMasked(const QString& nd) {
  const QString a = nd.trimmed();
  return a.isEmpty() ? QString() : masked(a, maskOf(shell::f_ndnk.get(), shell::kAccountPicture));
}

// The turnovers of one row before the final grouping.
struct Sums {
  Decimal ost0, dBefore, cBefore, dMonth, cMonth, dDay, cDay;
  void add(const Sums& o) {
    ost0 += o.ost0;
    dBefore += o.dBefore;
    cBefore += o.cBefore;
    dMonth += o.dMonth;
    cMonth += o.cMonth;
    dDay += o.dDay;
    cDay += o.cDay;
  }
};

// A row of the intermediate table: kind, code string, administrator, account.
struct Line {
  QString vo, code, rk, nd;
  Sums sums;
};

// The raw fields a posting is grouped by before any mask runs.
const char* const kRaw[] = {"rasdd", "rasdr", "cst", "cstv", "st", "ist", "rk", "nd", "prd",
                            "rasdd1", "rasdr1", "cst1", "cstv1", "st1", "ist1", "rk1", "nk", "prk"};
constexpr int kRawCount = int(std::size(kRaw));

struct Group {
  QString f[kRawCount];
  Decimal before, month, day;
  // The rewritten fields of its postings' copy as that copy's bytes (made at its first posting).
  std::vector<std::pair<int, QByteArray>> copied;
};

// The copy of the selected postings `qtd01.dbf`: every field of td01 as stored, the
// administrators of the two sides, the revenue and source codes through their masks (without
// the administrator) and the accounts through the account mask; the masked fields made wide
// enough for their masks. Rows go out in batches, so the copy never stands whole in memory.
class PostingsCopy {
 public:
  explicit PostingsCopy(const QString& path) : path_(path) {}
  // A posting of `group`: its bytes, then the group's rewritten fields (the same for all its
  // postings, since the group holds the fields they are made from); `record` gives the posting
  // as a record, asked for only at a group's first posting.
  void add(const char* raw, const DbfTable& td01, const std::function<const DbfRecord&()>& record, Group& group) {
    if (!table_) open(td01);
    // A record of the batch, reused: every field of it is written anew below.
    if (used_ == batch_.size()) batch_.push_back(blank_);
    DbfRecord& out = batch_[used_++];
    for (const Copied& c : copied_) out.setBytes(c.to, std::string_view(raw + c.offset, size_t(c.width)));
    if (group.copied.empty()) rewrite(record(), out, group);
    for (const auto& [field, bytes] : group.copied) out.setBytes(field, std::string_view(bytes.constData(), size_t(bytes.size())));
    if (used_ >= 4096) flush();
  }
  // The copy as it stands; without any posting, empty in the layout of `postings`.
  void finish(const QString& postings) {
    if (!table_) {
      if (!QFileInfo::exists(postings)) return;
      open(*DbfTable::open(postings, OpenMode::ReadOnly));
    }
    flush();
    table_.reset();
  }

 private:
  enum Field { Rk, Rk1, Rasdd, Rasdd1, Rasdr, Rasdr1, Ist, Ist1, Nd, Nk, FieldCount };
  static constexpr const char* kNames[FieldCount] = {"rk", "rk1", "rasdd", "rasdd1", "rasdr", "rasdr1", "ist", "ist1", "nd", "nk"};
  struct Copied {
    int to, offset, width;
  };
  void rewrite(const DbfRecord& rec, DbfRecord& out, Group& group) {
    auto text = [&](Field f) { return src_[f] < 0 ? QString() : rec.text(src_[f]); };
    auto put = [&](Field f, const QString& v) {
      if (dst_[f] >= 0) out.set(dst_[f], Value(v));
    };
    const Side debit{text(Rasdd), text(Rasdr), QString(), QString(), QString(), text(Ist)};
    const Side credit{text(Rasdd1), text(Rasdr1), QString(), QString(), QString(), text(Ist1)};
    put(Rk, administrator(debit, text(Rk)));
    put(Rk1, administrator(credit, text(Rk1)));
    const std::pair<Field, const QString*> codes[] = {
        {Rasdd, &debit.rasdd}, {Rasdd1, &credit.rasdd}, {Ist, &debit.ist}, {Ist1, &credit.ist}};
    for (const auto& [f, v] : codes)
      put(f, v->trimmed().isEmpty() ? QString() : masked(v->mid(3, 17), f == Rasdd || f == Rasdd1 ? revenueMask_ : sourceMask_));
    put(Nd, accountMasked(text(Nd)));
    put(Nk, accountMasked(text(Nk)));
    for (Field f : {Rk, Rk1, Rasdd, Rasdd1, Ist, Ist1, Nd, Nk}) {
      if (dst_[f] < 0) continue;
      const DbfField& d = table_->field(dst_[f]);
      group.copied.emplace_back(dst_[f], out.raw().mid(d.offset, d.width));
    }
  }
  void open(const DbfTable& td01) {
    std::vector<DbfField> fields;
    std::fill(std::begin(src_), std::end(src_), -1);
    std::fill(std::begin(dst_), std::end(dst_), -1);
    std::vector<int> rewritten;
    for (int i = 0; i < td01.fieldCount(); ++i) {
      DbfField f = td01.field(i);
      if (f.hidden() || f.type == '0' || f.type == 'M' || f.type == 'G' || f.type == 'W') continue;
      const QString n = f.name.toLower();
      int which = -1;
      for (int k = 0; k < FieldCount; ++k)
        if (n == QLatin1String(kNames[k])) which = k;
      if (which == Rasdd || which == Rasdd1 || which == Ist || which == Ist1) f.width = std::max(f.width, 30);
      if (which == Nd || which == Nk) f.width = std::max(f.width, 20);
      f.flags = 0;
      if (which >= 0) {
        src_[which] = i;
        dst_[which] = int(fields.size());
      }
      if (which != Rk && which != Rk1 && which != Rasdd && which != Rasdd1 && which != Ist && which != Ist1 && which != Nd &&
          which != Nk)
        copied_.push_back({int(fields.size()), f.offset, f.width});
      fields.push_back(f);
    }
    QFile::remove(path_);
    table_ = DbfTable::create(path_, fields);
    blank_ = table_->blank();
    revenueMask_ = maskOf(shell::ff_rasdd.get(), kRevenueMask);
    sourceMask_ = maskOf(shell::ff_ist.get(), kSourceMask);
  }
  void flush() {
    batch_.resize(used_);
    if (!batch_.empty()) table_->append(batch_);
    used_ = 0;
  }
  QString path_, revenueMask_, sourceMask_;
  std::unique_ptr<DbfTable> table_;
  DbfRecord blank_;
  int src_[FieldCount], dst_[FieldCount];
  std::vector<Copied> copied_;
  std::vector<DbfRecord> batch_;
  size_t used_ = 0;
};

// The intermediate table `q10`: a row per kind, code string, administrator and account, with the
// year's opening balance and the turnovers before the month (`debg`, `kreg`), of the month and of
// the day as the postings and the balances give them, before the totals.
void writeLines(const QString& path, const std::map<std::tuple<QString, QString, QString, QString>, Sums>& lines) {
  std::vector<const std::pair<const std::tuple<QString, QString, QString, QString>, Sums>*> all;
  for (const auto& l : lines) all.push_back(&l);
  std::vector<DbfField> fields{DbfField::C("vo", 1), DbfField::C("bk", 30), DbfField::C("rk", 3), DbfField::C("nd", 14)};
  for (const char* a : {"ost0", "ost1", "debg", "kreg", "debm", "krem", "debd", "kred", "ost2"}) fields.push_back(DbfField::N(a, 16, 2));
  books::stmt::writeWork(path, fields, all.size(), [&](size_t i, DbfRecord& r) {
    const auto& [k, x] = *all[i];
    r.set("vo", Value(std::get<0>(k)));
    r.set("bk", Value(std::get<1>(k)));
    r.set("rk", Value(std::get<2>(k)));
    r.set("nd", Value(std::get<3>(k)));
    r.set("ost0", Value(x.ost0));
    r.set("debg", Value(x.dBefore));
    r.set("kreg", Value(x.cBefore));
    r.set("debm", Value(x.dMonth));
    r.set("krem", Value(x.cMonth));
    r.set("debd", Value(x.dDay));
    r.set("kred", Value(x.cDay));
  });
}

}  // namespace

QString codeString(const Side& s, int kolscst) {
  QString out;
  if (!s.rasdd.trimmed().isEmpty()) {
    out = QStringLiteral("1 ") + masked(s.rasdd.mid(3, 17), maskOf(shell::ff_rasdd.get(), kRevenueMask)) + QLatin1Char(' ');
  } else if (s.rasdr.trimmed().isEmpty()) {
    const QString ist = s.ist.trimmed().isEmpty() ? kZeroSource : masked(s.ist.mid(3, 17), maskOf(shell::ff_ist.get(), kSourceMask));
    out = QStringLiteral("3 ") + ist + QLatin1Char(' ');
  } else {
    out = QStringLiteral("2 ") + s.rasdr;
    out += s.cst.trimmed().isEmpty() ? QString(kolscst, QLatin1Char('0')) + QLatin1Char(' ') : s.cst;
    out += s.cstv.trimmed().isEmpty() ? QStringLiteral("000 ") : s.cstv;
    out += QLatin1Char(' ');
    out += s.st.trimmed().isEmpty() ? QStringLiteral("000 ") : s.st;
    out += QLatin1Char(' ');
  }
  return out.left(30);
}

QString administrator(const Side& s, const QString& rk) {
  if (!s.rasdr.trimmed().isEmpty()) return rk;
  if (!s.rasdd.trimmed().isEmpty()) return s.rasdd.left(3);
  return s.ist.left(3);
}

std::vector<Row> compute(const Scope& s) {
  const auto orgs = books::stmt::Organisations::read(s.folder);
  const bool dated = s.rdv.isValid();
  const int year = dated ? s.rdv.year() : s.grgod;
  // Months counted from the year 0 when the year is unknown: only the month then tells them apart.
  const int reportMonth = (year > 0 ? year * 12 : 0) + (dated ? s.rdv.month() : s.grmes);

  // 1-2. The selected postings grouped by the stored bytes of their code and account fields
  // (the same grouping as by their texts; a group's texts are decoded once), in one pass over
  // the records' bytes, the common selection worked out once per distinct bytes of its fields.
  std::vector<Group> groups;
  std::unique_ptr<PostingsCopy> copy;
  if (!s.station.isEmpty()) copy = std::make_unique<PostingsCopy>(workTable(s, QStringLiteral("qtd01")));
  if (auto t = storedPostings(s)) {
    Reader reader(*t);
    const FieldCache& fields = reader.fields();
    const int fdv = fields.index("dv"), fsum = fields.index("sumst");
    const int scale = fsum < 0 ? 0 : t->field(fsum).decimals;
    Decoded<uint8_t> selected(slicesOf(*t, {"chet", "nbank", "nrs", "nomb", "nd"}));
    std::vector<raw::Slice> raws;
    for (const char* name : kRaw)
      if (const int i = fields.index(name); i >= 0) raws.push_back(raw::slice(*t, i));
    Decoded<uint32_t> grouped(raws);
    std::vector<std::array<raw::Sum, 3>> sums;  // before, month, day of each group
    std::vector<uint8_t> summed;                 // which of them a posting went to
    const int day = raw::dateKey(s.rdv);
    uint32_t n = 0;
    t->scanBytes([&](const RecordBytes& r) {
      if (++n % 20000 == 0) computationStep();
      if (r.deleted() || fdv < 0) return true;
      reader.next();
      if (!selected.of(r, [&] { return uint8_t(common(s, orgs, reader.of(r))); })) return true;
      const int dv = raw::dateKey(r, fdv);
      if (dv == 0) return true;
      const int m = year > 0 ? dv / 10000 * 12 + dv / 100 % 100 : dv / 100 % 100;
      if (m > reportMonth || (dated && dv > day)) return true;
      const uint32_t g = grouped.of(r, [&] {
        const DbfRecord& rec = reader.of(r).record();
        Group x;
        for (int i = 0; i < kRawCount; ++i) {
          const int f = fields.index(kRaw[i]);
          x.f[i] = f >= 0 ? rec.text(f) : QString();
        }
        groups.push_back(std::move(x));
        sums.push_back({0, 0, 0});
        summed.push_back(0);
        return uint32_t(groups.size() - 1);
      });
      if (copy) copy->add(r.data(), *t, [&]() -> const DbfRecord& { return reader.of(r).record(); }, groups[g]);
      const raw::Sum sum = fsum < 0 ? 0 : raw::units(r, fsum);
      const int part = m < reportMonth ? 0 : 1;
      sums[g][size_t(part)] += sum;
      summed[g] |= uint8_t(1 << part);
      if (dated && dv == day) {
        sums[g][2] += sum;
        summed[g] |= 4;
      }
      return true;
    });
    // A sum no posting went to stays a plain zero, as it was before any amount.
    for (size_t g = 0; g < groups.size(); ++g) {
      Decimal* to[] = {&groups[g].before, &groups[g].month, &groups[g].day};
      for (int i = 0; i < 3; ++i)
        if (summed[g] & (1 << i)) *to[i] = Decimal::fromRaw(sums[g][size_t(i)], scale);
    }
  }
  computationStep();
  if (copy) copy->finish(tablerows::tableIn(s.folder, "td01.dbf"));

  // 3. A debit and a credit row of each group, summed by kind, code string, administrator and
  // account.
  std::map<std::tuple<QString, QString, QString, QString>, Sums> lines;
  const QString none = QStringLiteral("000");
  for (const Group& g : groups) {
    const Side debit{g.f[0], g.f[1], g.f[2], g.f[3], g.f[4], g.f[5]};
    const Side credit{g.f[9], g.f[10], g.f[11], g.f[12], g.f[13], g.f[14]};
    Sums d, c;
    d.dBefore = g.before;
    d.dMonth = g.month;
    d.dDay = g.day;
    c.cBefore = g.before;
    c.cMonth = g.month;
    c.cDay = g.day;
    const QString dAdm = s.asvadm ? administrator(debit, g.f[6]) : none;
    const QString cAdm = s.asvadm ? administrator(credit, g.f[15]) : none;
    lines[{g.f[8], codeString(debit, s.kolscst), dAdm, accountMasked(g.f[7])}].add(d);
    lines[{g.f[17], codeString(credit, s.kolscst), cAdm, accountMasked(g.f[16])}].add(c);
  }

  // 4. The opening balances of the year, under administrator "000".
  const QString kg00 = books::ledger::ledgerPath(s.folder, QStringLiteral("00"));
  if (s.section5 != 3 && QFileInfo::exists(kg00)) {
    tablerows::eachRow(kg00, [&](const DbfTable& t, const DbfRecord& r) {
      auto text = [&](const char* f) {
        const int i = t.fieldIndex(QString::fromLatin1(f));
        return i < 0 ? QString() : r.text(i);
      };
      const QString vo = text("vo"), bk = text("bk"), ndnk = text("ndnk");
      if (vo.trimmed() == u"9" || ndnk.contains(QStringLiteral("Итого")) || bk.contains(kTotal)) return;
      if (s.accountChosen() &&
          (text("chet").trimmed() != s.rchet.trimmed() || text("nbank").trimmed() != s.rnbank.trimmed()))
        return;
      if (!ofKind(s, ndnk)) return;
      const int fo = t.fieldIndex(QStringLiteral("ost0"));
      Sums o;
      o.ost0 = fo < 0 ? Decimal() : r.number(fo);
      lines[{vo, (vo + QLatin1Char(' ') + bk).left(30), none, ndnk}].add(o);
    });
  }

  if (!s.station.isEmpty()) writeLines(workTable(s, QStringLiteral("q10")), lines);

  // 5-7. The account totals ("Б___" for the accounts beginning "Б" in the 26-digit variant) and,
  // in the 9-digit variant, the synthetic-account totals.
  const bool v26 = s.ch26 == 1;
  std::map<QString, Sums> accounts;
  for (const auto& [k, sums] : lines) {
    const QString& nd = std::get<3>(k);
    const bool b = nd.trimmed().startsWith(QStringLiteral("Б"));
    accounts[v26 && b ? QStringLiteral("Б___") : nd].add(sums);
  }
  std::map<QString, Sums> synthetic;
  if (!v26)
    for (const auto& [nd, sums] : accounts)
      if (!nd.trimmed().startsWith(QStringLiteral("Б")) && !nd.contains(QStringLiteral("Итого")) && noBlanks(nd).size() > 5)
        synthetic[nd.left(6) + QStringLiteral("00 000")].add(sums);

  // 8. Grouped by kind, final code and account.
  std::map<std::tuple<QString, QString, QString>, Sums> rows;
  for (const auto& [k, sums] : lines) {
    const auto& [vo, code, rk, nd] = k;
    QString bk = code.mid(2).trimmed();
    if (s.asvadm) bk = rk + QLatin1Char(' ') + bk;
    rows[{vo, bk, nd}].add(sums);
  }
  for (const auto& [nd, sums] : accounts) rows[{QStringLiteral("9"), kTotal, nd}].add(sums);
  for (const auto& [nd, sums] : synthetic) rows[{QStringLiteral("9"), kTotal, nd}].add(sums);

  std::vector<Row> out;
  for (const auto& [k, x] : rows) {
    Row r;
    r.vo = std::get<0>(k).trimmed();
    r.bk = std::get<1>(k).trimmed();
    r.ndnk = std::get<2>(k);
    r.ost0 = x.ost0;
    r.debg = x.dBefore + x.dMonth;
    r.kreg = x.cBefore + x.cMonth;
    r.ost1 = x.ost0 + x.dBefore - x.cBefore;
    r.debm = x.dMonth;
    r.krem = x.cMonth;
    r.debd = x.dDay;
    r.kred = x.cDay;
    r.ost2 = x.ost0 + r.debg - r.kreg;
    const Decimal* v[] = {&r.ost0, &r.debg, &r.kreg, &r.ost1, &r.debm, &r.krem, &r.debd, &r.kred, &r.ost2};
    if (std::all_of(std::begin(v), std::end(v), [](const Decimal* d) { return d->isZero(); })) continue;
    // 9. The 9-digit variant shows the code rows and the synthetic totals.
    if (!v26 && r.vo == u"9" && !r.ndnk.contains(QStringLiteral("00 000"))) continue;
    out.push_back(std::move(r));
  }
  std::stable_sort(out.begin(), out.end(), [](const Row& a, const Row& b) {
    if (const int c = compareText(a.ndnk, b.ndnk)) return c < 0;
    if (const int c = compareText(a.vo, b.vo)) return c < 0;
    return compareText(a.bk, b.bk) < 0;
  });
  return out;
}

QString periodPart(const Scope& s) {
  if (s.rdv.isValid()) return QStringLiteral("на ") + dateText(s.rdv) + QStringLiteral(" г.");
  return QStringLiteral(" с начала года по ") + s.grmon + QStringLiteral(" месяц");
}

QString title(const Scope& s) { return QStringLiteral("Главная книга ") + periodPart(s) + accountTitle(s); }

bool storingOffered(const Scope& s, bool observer) {
  if (observer || s.ch26 != 1 || s.accountChosen() || !s.rdv.isValid()) return false;
  const QString mm = QStringLiteral("%1").arg(s.rdv.month(), 2, 10, QLatin1Char('0'));
  const QString grmes = QStringLiteral("%1").arg(s.grmes, 2, 10, QLatin1Char('0'));
  return mm >= grmes && s.section5 != 3 && s.kind == 0;
}

bool firstOfJanuary(const Scope& s) { return s.ch26 == 1 && s.rdv.isValid() && s.rdv == QDate(s.grgod, 1, 1); }

void store(const Scope& s, const QString& table) {
  std::vector<books::ledger::Row> rows;
  tablerows::eachRow(workTable(s, table), [&](const DbfTable& t, const DbfRecord& r) {
    auto text = [&](const char* f) {
      const int i = t.fieldIndex(QString::fromLatin1(f));
      return i < 0 ? QString() : r.text(i);
    };
    books::ledger::Row x;
    x.vo = text("vo");
    x.bk = text("bk");
    x.ndnk = text("ndnk");
    Decimal* v[] = {&x.ost0, &x.debg, &x.kreg, &x.ost1, &x.debm, &x.krem, &x.debd, &x.kred, &x.ost2};
    for (int i = 0; i < 9; ++i) {
      const int f = t.fieldIndex(QString::fromLatin1(kAmounts[i]));
      *v[i] = f < 0 ? Decimal() : r.number(f);
    }
    rows.push_back(std::move(x));
  });
  const QString mm = QStringLiteral("%1").arg(s.rdv.month(), 2, 10, QLatin1Char('0'));
  books::ledger::writeLedgerFile(books::ledger::ledgerPath(s.folder, mm), rows);
}

namespace {

std::vector<DbfField> tableFields() {
  std::vector<DbfField> f{DbfField::C("vo", 1), DbfField::C("bk", 34), DbfField::C("ndnk", 14)};
  for (const char* a : kAmounts) f.push_back(DbfField::N(a, 16, 2));
  return f;
}

// The browse's table: the ledger's fields, then what the ledger's report forms print besides
// them and the browse does not show: the department `ved` (blank) and the balance of the
// turnovers `saldo` (`debg` − `kreg`).
std::vector<DbfField> workFields() {
  std::vector<DbfField> f = tableFields();
  f.push_back(DbfField::C("ved", 3));
  f.push_back(DbfField::N("saldo", 16, 2));
  return f;
}

// F1 of the January ledger: the ledger's pick-list; a revenue code goes into `bk`, after its
// administrator when administrators are kept apart.
void pick(bool withAdministrator) {
  refdata::setCodeWithDepartment(withAdministrator);
  shell::Commands::instance().run(QStringLiteral("kgf1"));
  refdata::setCodeWithDepartment(false);
}

}  // namespace

void click() {
  const Scope s = currentScope();
  std::vector<Row> rows;
  if (!runComputation(QStringLiteral("Расчет главной книги."), [&] { rows = compute(s); })) return;
  books::stmt::writeWork(workTable(s, QStringLiteral("q01")), workFields(), rows.size(), [&](size_t i, DbfRecord& r) {
    const Row& x = rows[i];
    r.set("vo", Value(x.vo));
    r.set("bk", Value(x.bk));
    r.set("ndnk", Value(x.ndnk));
    const Decimal* v[] = {&x.ost0, &x.debg, &x.kreg, &x.ost1, &x.debm, &x.krem, &x.debd, &x.kred, &x.ost2};
    for (int j = 0; j < 9; ++j) r.set(QString::fromLatin1(kAmounts[j]), Value(*v[j]));
    r.set("saldo", Value(x.debg - x.kreg));
  });
  const bool v26 = s.ch26 == 1;
  statement::svf = QStringLiteral("999 999 999 999.99");
  shell::expcodes::itt = kTotal;
  shell::uslprint = QString();
  shell::iscl_exl = v26 ? QString() : QStringLiteral("BK ");
  shell::usl_exl = v26 ? QString() : QStringLiteral("vo='9'");
  StatementBrowse b;
  b.mgrbrw = v26 ? QStringLiteral("kgp") : QStringLiteral("kgk");
  b.table = QStringLiteral("q01");
  b.rbasa = v26 ? QStringLiteral("glknd1") : QStringLiteral("glknd");
  b.title = title(s);
  for (const DbfField& f : tableFields()) {
    if (!v26 && f.name == u"bk") continue;
    ui::BrowseColumn c;
    if (f.type == 'N' && shell::vvvbrw.get() == 1) c = amountColumn(f.name.toLatin1().constData(), "");
    c.field = f.name;
    c.header = fieldHeader(f.name);
    c.readOnly = false;
    b.columns.push_back(c);
  }
  if (firstOfJanuary(s)) {
    const bool adm = s.asvadm;
    b.onOpened = [adm](ui::BrowseWindow& w) {
      const QKeySequence f1(Qt::Key_F1);
      while (w.keys().isBound(f1)) w.keys().unbind(f1);
      w.keys().bind(f1, [adm] { pick(adm); });
      shell::otkrdoku = QStringLiteral("F1");
      if (shell::bcbrwtoolbar* bar = shell::brotlbBar()) {
        bar->show(QStringLiteral("bcctrlwbutton1"));
        bar->show(QStringLiteral("bcctrlybutton1"));
        bar->buttonrefresh();
      }
    };
  }
  showEditable(b);
  const bool observer = shell::roles::beginsObserver(shell::grparol.get());
  if (!storingOffered(s, observer)) return;
  ui::Question q;
  q.text = QStringLiteral("Записать главную книгу?");
  q.title = QStringLiteral("Главная книга");
  q.buttons = ui::Buttons::YesNo;
  q.icon = ui::Icon::Question;
  if (ui::interaction().ask(q) != ui::Answer::Yes) return;
  try {
    store(s, QStringLiteral("q01"));
  } catch (const FileInUse&) {
    ui::interaction().wait(QStringLiteral("Файл занят. Повторите запись книги главной."), 5, false);
    return;
  }
  ui::interaction().wait(QStringLiteral("Выполнена запись книги"), 0.3, true);
}

}  // namespace orve::docreports::glknd
