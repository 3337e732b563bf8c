// The card `f1mbt` of journal 7: the posting sides behind the journal's current row, chosen by
// the column under the cursor (receipts, spending, or all four sides with the balance as their
// total), read from the journal's `q15` with the options of the run it kept. Amounts are the
// stored roubles, whatever unit the journal shows.
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <optional>
#include <tuple>
#include <unordered_map>

#include "books/journals/card.h"
#include "books/journals/mbtreport.h"
#include "books/journals/postings.h"
#include "platform/core/error.h"
#include "platform/dbf/rawscan.h"
#include "platform/ui/interaction.h"
#include "refdata/widths.h"
#include "shell/state.h"

namespace orve::books::journals::mbtreport {

namespace {

Var<QString> itt3{"itt3"};
const QString kPicture = QStringLiteral("999 999 999 999.99");

// Containment as the stored conditions read it: an empty text is in nothing.
bool within(const QString& hay, const QString& needle) { return !needle.isEmpty() && hay.contains(needle); }

QByteArray key(const QString& s) { return sortKey(s); }

const QString kProgressTitle = QStringLiteral("Выписка");
const QString kProgressText = QStringLiteral("Отбор проводок для выписки");
constexpr uint32_t kProgressFrom = 100000;    // records of q15 from which the card shows its progress
constexpr uint32_t kProgressEvery = 1u << 14;  // records between two steps of the progress window
constexpr int kScanned = 90;                  // the share of the progress window the scan takes

// What the card shows of one side beside the posting's own fields.
struct Shown {
  QString kod, kodr, dkd, kodC;
};

// The distinct texts of one of the card's columns, numbered as they come.
class Texts {
 public:
  uint32_t id(const QString& s) {
    const auto [it, fresh] = ids_.try_emplace(s, static_cast<uint32_t>(all_.size()));
    if (fresh) all_.push_back(s);
    return it->second;
  }
  // Each text's place in the card's order (texts alike in their key share one).
  std::vector<uint32_t> ranks() const {
    std::vector<QByteArray> keys;
    keys.reserve(all_.size());
    for (const QString& s : all_) keys.push_back(key(s));
    std::vector<uint32_t> order(all_.size()), rank(all_.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
    for (size_t i = 0; i < order.size(); ++i)
      rank[order[i]] = i > 0 && keys[order[i]] == keys[order[i - 1]] ? rank[order[i - 1]] : static_cast<uint32_t>(i);
    return rank;
  }
  const std::vector<QString>& all() const { return all_; }

 private:
  std::vector<QString> all_;
  std::unordered_map<QString, uint32_t> ids_;
};

// The card's columns taken from the side (the counterparty from the posting), numbered in their
// texts.
enum Column { cDkd, cKodC, cKorg, cKodr, cKod, cColumns };

// What one distinct side shows: its sign (0 when not listed) and its texts but the
// counterparty's.
struct SideShown {
  int sign = 0;
  uint32_t text[cColumns] = {};
};

// A listed side: the record it comes from (`slot`) and what it shows.
struct Line {
  uint32_t slot, side;
};

// The fields a listed posting gives the card as they are, but its document's, in the order of
// `kCopied`; postings alike in them share their bytes.
const char* const kCopied[] = {"dv", "nrs", "nomb", "nd", "nk", "chet", "nbank"};
constexpr int kCopiedCount = 7;

// A posting with a listed side: its amount in units of the stored decimals, the date as
// yyyymmdd, its counterparty (numbered in the texts), the card's bytes of its copied fields and
// of its document's date (numbered).
struct Slot {
  raw::Sum units;
  int dv;
  uint32_t korg, copied, dd0;
};

// True when a text's bytes are written back as they stand once read and trimmed: printable
// ASCII that does not begin with a blank, or blanks.
bool plain(std::string_view b) {
  if (!b.empty() && b[0] == ' ') return b.find_first_not_of(' ') == std::string_view::npos;
  return std::all_of(b.begin(), b.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

// The written bytes of an amount's opposite from the written bytes of the amount (the table's
// form: right-aligned, a minus just before the digits); false when there is no room for the minus.
bool opposite(std::string& b, bool zero) {
  if (zero) return true;
  const size_t at = b.find_first_not_of(' ');
  if (at == std::string::npos) return false;
  if (b[at] == '-') {
    b[at] = ' ';
    return true;
  }
  if (at == 0) return false;
  b[at - 1] = '-';
  return true;
}

// The side's code as the card shows it: a long code is cut after its first " 251" group.
QString cardCode(const QString& code) {
  if (code.size() > 25) {
    const qsizetype at = code.indexOf(QStringLiteral(" 251 "));
    if (at >= 0) return code.left(at + 4);
  }
  return code;
}

std::vector<DbfField> cardFields(CardKind kind) {
  namespace w = refdata::width;
  const DbfField kod = DbfField::C(QStringLiteral("kod"), w::rasdd), kodr = DbfField::C(QStringLiteral("kodr"), 30),
                 dkd = DbfField::C(QStringLiteral("dkd"), w::dkd);
  std::vector<DbfField> f;
  if (kind == CardKind::receipts) f = {kod, kodr, dkd};
  if (kind == CardKind::all) f = {kodr, kod, dkd};
  if (kind == CardKind::spending) f = {kodr, dkd};
  for (const DbfField& x : {DbfField::C(QStringLiteral("kod_c"), 3), DbfField::N(QStringLiteral("sumst"), 18, 2),
                            DbfField::D(QStringLiteral("dv")), DbfField::C(QStringLiteral("nrs"), w::nrs),
                            DbfField::C(QStringLiteral("nomb"), w::nomb), DbfField::C(QStringLiteral("nd"), w::account),
                            DbfField::C(QStringLiteral("nk"), w::account), DbfField::C(QStringLiteral("chet"), w::chet),
                            DbfField::C(QStringLiteral("nbank"), w::nomb), DbfField::C(QStringLiteral("nd0"), 10),
                            DbfField::D(QStringLiteral("dd0")), DbfField::N(QStringLiteral("sum00"), 18, 2)})
    f.push_back(x);
  if (kind == CardKind::spending) f.push_back(kod);
  f.push_back(DbfField::C(QStringLiteral("korg"), w::korg));
  return f;
}

std::vector<ui::BrowseColumn> cardColumns(CardKind kind) {
  const auto account = [](const Value& v) { return shownAccount(v.text().trimmed()); };
  std::vector<ui::BrowseColumn> c{{QStringLiteral("dv"), QStringLiteral("Дата")},
                                  {QStringLiteral("korg"), QStringLiteral("Наименование")},
                                  {QStringLiteral("kod_c"), QStringLiteral("Код цели")}};
  c[1].width = 40;
  c[2].width = 9;
  if (kind != CardKind::spending) c.push_back({QStringLiteral("kod"), QStringLiteral("КБК доходов")});
  if (kind != CardKind::receipts) c.push_back({QStringLiteral("kodr"), QStringLiteral("КБК расходов")});
  for (size_t i = 3; i < c.size(); ++i) c[i].width = 27;
  c.push_back({QStringLiteral("sumst"), QStringLiteral("Сумма"), kPicture});
  c.push_back({QStringLiteral("dkd"), QStringLiteral("Доп.классификация")});
  c.back().width = 30;
  for (const auto& [f, h] : {std::pair{"nd0", "№ док."}, {"dd0", "Дата док."}, {"nd", "Дебет"}, {"nk", "Кредит"}}) {
    c.push_back({QString::fromLatin1(f), QString::fromUtf8(h)});
    c.back().width = 14;
  }
  c[c.size() - 2].display = account;
  c[c.size() - 1].display = account;
  c.push_back({QStringLiteral("chet"), QStringLiteral("Бюджетный счет")});
  c.push_back({QStringLiteral("nbank"), QStringLiteral("Банк")});
  return c;
}

bool computeCard(const CardContext& ctx, CardRun& out) {
  const std::shared_ptr<const Run> run = lastRun();
  if (!run) return false;
  const CardKind kind = cardKindOf(ctx.column);
  const QString kodDopRow = ctx.text(QStringLiteral("kod_dop")), kodC = ctx.text(QStringLiteral("kod_c")),
                kod = ctx.text(QStringLiteral("kod")), kodr = ctx.text(QStringLiteral("kodr"));
  const bool grand = kodDopRow.contains(QStringLiteral("ВСЕГО"));
  QString classification = ctx.text(QStringLiteral("dkd"));
  const bool classified = !classification.isEmpty();
  if (classification.startsWith(QStringLiteral("000"))) classification = classification.mid(4);

  const Organisations orgs = organisations();
  // Whether side `s` of `p` is listed (its sign to the posting's amount, else 0), and what it
  // shows but the counterparty.
  const auto shown = [&](const Posting& p, int s, Shown& out) {
    const bool spending = s >= 2;
    if (kind == CardKind::receipts && spending) return 0;
    if (kind == CardKind::spending && !spending) return 0;
    if (!Run::rowRevenue(p.revenue[s]) || run->matches(p.code[s]).empty()) return 0;
    int sign = s == 0 || s == 3 ? -1 : 1;
    if (spending) {
      const int cash = run->spendingSign(p);
      if (cash == 0) return 0;
      sign *= cash;
      if (kind == CardKind::all) sign = -sign;  // the balance: receipts less spending
    }
    const QString& code = p.code[s];
    if (!grand && !within(code, kodDopRow)) return 0;
    if (classified && !within(code, classification)) return 0;
    if (!kodC.isEmpty() ? p.dopkod != kodC : (!kod.isEmpty() || !kodr.isEmpty()) && !p.dopkod.isEmpty()) return 0;
    const int e = s - 2;
    out.kod = spending ? QString() : revenueRowCode(p.revenue[s], run->withAdmin).trimmed();
    out.kodr = spending ? expenseRowCode(p.rk[e], p.rasdr[e], p.cst[e], p.cstv[e], p.st[e], run->withAdmin).trimmed() : QString();
    if (!spending && !kod.isEmpty() && out.kod != kod) return 0;
    if (spending && !kodr.isEmpty() && out.kodr != kodr) return 0;
    out.dkd = cardCode(code);
    out.kodC = p.dopkod.size() == 3 ? p.dopkod : QString();
    return sign;
  };

  // The card's fields are written into a table of its layout made aside, so that the card's
  // table stays as it was until the scan is over (a cancel keeps it).
  const std::vector<DbfField> fields = cardFields(kind);
  QTemporaryDir aside;
  if (!aside.isValid()) throw Error(QStringLiteral("Не удалось создать временную папку"));
  const std::unique_ptr<DbfTable> layout = DbfTable::create(aside.filePath(QStringLiteral("q29.dbf")), fields);
  DbfRecord enc = layout->blank();
  const auto written = [&](int field, const Value& v) {
    enc.set(field, v);
    const DbfField& f = layout->field(field);
    return std::string(enc.raw().constData() + f.offset, static_cast<size_t>(f.width));
  };
  int copiedField[kCopiedCount];
  for (int i = 0; i < kCopiedCount; ++i) copiedField[i] = layout->requireField(QString::fromLatin1(kCopied[i]));

  // Each side and each posting's copied fields are decoded once per distinct bytes of the fields
  // they are read from; the sides in bytes alike show alike.
  const Q15 q15;
  DbfTable* t = q15.table();
  if (!t) return false;
  const auto at = [&](const char* name) {
    const int i = t->fieldIndex(QString::fromLatin1(name));
    return i < 0 ? raw::Slice{} : raw::slice(*t, i);
  };
  const int dvField = t->fieldIndex(QStringLiteral("dv")), sumField = t->fieldIndex(QStringLiteral("sumst"));
  const raw::Slice ndSlice = at("nd");
  raw::Slice code[4], sideFields[4][12];
  int sideCount[4] = {};
  const char* const sideCode[4] = {"dkd", "dkd1", "dkdr", "dkdr1"};
  const char* const sideRevenue[4] = {"rasdd", "rasdd1", "rasddr", "rasddr1"};
  const char* const expense[2][5] = {{"rk", "rasdr", "cst", "cstv", "st"}, {"rk1", "rasdr1", "cst1", "cstv1", "st1"}};
  for (int s = 0; s < 4; ++s) {
    code[s] = at(sideCode[s]);
    std::vector<const char*> read{sideCode[s], sideRevenue[s], "dopkod"};
    if (s >= 2) {
      read.insert(read.end(), expense[s - 2], expense[s - 2] + 5);
      if (run->cash) read.insert(read.end(), {"chet", "nk", "nbank", "nrs", "nomb"});  // what spendingSign reads
    }
    for (const char* n : read) sideFields[s][sideCount[s]++] = at(n);
  }
  raw::Slice copiedSlice[kCopiedCount];
  int copiedFrom[kCopiedCount];
  for (int i = 0; i < kCopiedCount; ++i) {
    copiedSlice[i] = at(kCopied[i]);
    copiedFrom[i] = t->fieldIndex(QString::fromLatin1(kCopied[i]));
  }
  const int nrsField = t->fieldIndex(QStringLiteral("nrs")), nombField = t->fieldIndex(QStringLiteral("nomb"));
  const raw::Slice counterparty[2] = {at("nrs"), at("nomb")};
  // The amount goes over as its bytes where q15 holds it as the card's table writes it.
  const int sumTo = layout->requireField(QStringLiteral("sumst"));
  const DbfField& sumAs = layout->field(sumTo);
  const bool sumAsBytes = sumField >= 0 && t->field(sumField).type == 'N' &&
                          sumAs.type == 'N' && t->field(sumField).decimals == sumAs.decimals &&
                          t->field(sumField).width <= sumAs.width && ((t->field(sumField).flags | sumAs.flags) & 0x02) == 0;
  const size_t sumWidth = static_cast<size_t>(sumAs.width);
  std::string amounts;  // the card's bytes of each slot's amount, back to back
  const raw::Slice sumSlice = sumField >= 0 ? raw::slice(*t, sumField) : raw::Slice{};
  // The document's number goes over as its bytes where they are plain, its date through the
  // dates seen.
  const int nd0From = t->fieldIndex(QStringLiteral("nd0")), dd0From = t->fieldIndex(QStringLiteral("dd0"));
  const int nd0To = layout->requireField(QStringLiteral("nd0")), dd0To = layout->requireField(QStringLiteral("dd0"));
  const size_t nd0Width = static_cast<size_t>(layout->field(nd0To).width);
  const bool nd0AsBytes = nd0From >= 0 && t->field(nd0From).type == 'C' && t->field(nd0From).width == layout->field(nd0To).width &&
                          (t->field(nd0From).flags | layout->field(nd0To).flags) == 0 && t->textCodePage() == layout->textCodePage();
  const raw::Slice nd0Slice = nd0From >= 0 ? raw::slice(*t, nd0From) : raw::Slice{}, dd0Slice = at("dd0");
  std::string documents;  // the card's bytes of each slot's document number, back to back
  raw::BytesMap<uint32_t> dateOf;
  std::vector<std::string> dates;  // the card's bytes of the documents' dates

  Texts texts[cColumns];
  raw::BytesMap<bool> kindOf;          // by the bytes of nd
  raw::BytesMap<uint32_t> sideOf[4];   // into `sides`, by the bytes the side is read from
  std::vector<SideShown> sides;
  raw::BytesMap<uint32_t> korgOf;      // into the counterparties' texts, by the bytes of nrs and nomb
  raw::BytesMap<uint32_t> copiedOf;    // into `copied`
  std::vector<std::string> copied;     // the card's bytes of the copied fields, back to back
  std::vector<Slot> held;
  std::vector<Line> lines;
  raw::Sum total = 0;
  std::string k;
  const int from = raw::dateKey(run->ndr), to = raw::dateKey(run->kdr);
  const std::string blank(256, ' ');
  const auto isBlank = [&](std::string_view b) { return b.size() <= blank.size() && std::memcmp(b.data(), blank.data(), b.size()) == 0; };

  const uint32_t count = t->recordCount();
  std::unique_ptr<ui::Progress> progress;
  if (count >= kProgressFrom) progress = ui::interaction().progress(kProgressTitle, kProgressText, 100, true);
  bool cancelled = false;
  std::optional<Posting> decoded;  // of the record read now, once asked for
  if (dvField >= 0) t->scan([&](const DbfRecord& r) {
    if (progress && r.recno() % kProgressEvery == 0 &&
        !progress->step(static_cast<int>(int64_t(r.recno()) * kScanned / count))) {
      cancelled = true;
      return false;
    }
    if (r.deleted()) return true;
    const int dv = raw::dateKey(r, dvField);
    if (dv == 0 || (from != 0 && dv < from) || (to != 0 && dv > to)) return true;
    const std::string_view nd = raw::bytes(r, ndSlice);
    auto kindIt = kindOf.find(nd);
    if (kindIt == kindOf.end()) kindIt = kindOf.emplace(std::string(nd), run->takesKind(text(r, t->fieldIndex(QStringLiteral("nd"))).trimmed())).first;
    if (!kindIt->second) return true;
    decoded.reset();
    const auto posting = [&]() -> const Posting& {
      if (!decoded) decoded = q15.decode(r);
      return *decoded;
    };
    const size_t first = lines.size();
    for (int s = 0; s < 4; ++s) {
      if (kind == CardKind::receipts && s >= 2) break;
      if (kind == CardKind::spending && s < 2) continue;
      if (isBlank(raw::bytes(r, code[s]))) continue;  // a blank code matches no transfer code
      k.clear();
      for (int i = 0; i < sideCount[s]; ++i) raw::append(k, r, sideFields[s][i]);
      auto it = sideOf[s].find(k);
      if (it == sideOf[s].end()) {
        Shown v;
        SideShown x;
        x.sign = shown(posting(), s, v);
        if (x.sign != 0) {
          x.text[cDkd] = texts[cDkd].id(v.dkd);
          x.text[cKodC] = texts[cKodC].id(v.kodC);
          x.text[cKodr] = texts[cKodr].id(v.kodr);
          x.text[cKod] = texts[cKod].id(v.kod);
        }
        sides.push_back(x);
        it = sideOf[s].emplace(k, static_cast<uint32_t>(sides.size() - 1)).first;
      }
      if (sides[it->second].sign != 0) lines.push_back({static_cast<uint32_t>(held.size()), it->second});
    }
    if (lines.size() == first) return true;
    Slot slot{sumField >= 0 ? raw::units(r, sumField) : 0, dv, 0, 0, 0};
    for (size_t l = first; l < lines.size(); ++l) total += sides[lines[l].side].sign < 0 ? -slot.units : slot.units;
    if (sumAsBytes && asWritten(r, t->field(sumField))) {
      const std::string_view b = raw::bytes(r, sumSlice);
      amounts.append(sumWidth - b.size(), ' ');
      amounts.append(b);
    } else {
      amounts += written(sumTo, Decimal::fromRaw(slot.units, sumField >= 0 ? t->field(sumField).decimals : 0));
    }
    k.clear();
    for (const raw::Slice& c : counterparty) raw::append(k, r, c);
    auto korg = korgOf.find(k);
    if (korg == korgOf.end()) {
      const Organisation* o = organisationOf(orgs, text(r, nrsField).trimmed(), text(r, nombField).trimmed());
      korg = korgOf.emplace(k, texts[cKorg].id(o ? o->korg : QString())).first;
    }
    slot.korg = korg->second;
    k.clear();
    for (const raw::Slice& c : copiedSlice) raw::append(k, r, c);
    auto it = copiedOf.find(k);
    if (it == copiedOf.end()) {
      // As the posting reads them: texts trimmed, dates as they are.
      std::string b;
      for (int i = 0; i < kCopiedCount; ++i) {
        const int f = copiedFrom[i];
        b += written(copiedField[i], i == 0 ? Value(f < 0 ? QDate() : r.date(f)) : Value(text(r, f).trimmed()));
      }
      copied.push_back(std::move(b));
      it = copiedOf.emplace(k, static_cast<uint32_t>(copied.size() - 1)).first;
    }
    slot.copied = it->second;
    const std::string_view nd0 = raw::bytes(r, nd0Slice);
    if (nd0AsBytes && plain(nd0))
      documents.append(nd0);
    else
      documents += written(nd0To, text(r, nd0From).trimmed());
    const std::string_view dd0 = raw::bytes(r, dd0Slice);
    auto date = dateOf.find(dd0);
    if (date == dateOf.end()) {
      dates.push_back(written(dd0To, dd0From < 0 ? QDate() : r.date(dd0From)));
      date = dateOf.emplace(std::string(dd0), static_cast<uint32_t>(dates.size() - 1)).first;
    }
    slot.dd0 = date->second;
    held.push_back(slot);
    return true;
  });
  if (cancelled) return false;

  // The lines in the card's order: code, target, date, counterparty, expense and revenue code,
  // then as they were read.
  struct Order {
    uint32_t dkd, kodC;
    int dv;
    uint32_t korg, kodr, kod, line;
    auto tie() const { return std::tie(dkd, kodC, dv, korg, kodr, kod, line); }
  };
  {
    std::vector<uint32_t> rank[cColumns];
    for (int c = 0; c < cColumns; ++c) rank[c] = texts[c].ranks();
    std::vector<Order> order(lines.size());
    for (uint32_t i = 0; i < lines.size(); ++i) {
      const uint32_t* x = sides[lines[i].side].text;
      const Slot& slot = held[lines[i].slot];
      order[i] = {rank[cDkd][x[cDkd]], rank[cKodC][x[cKodC]], slot.dv, rank[cKorg][slot.korg],
                  rank[cKodr][x[cKodr]], rank[cKod][x[cKod]], i};
    }
    std::sort(order.begin(), order.end(), [](const Order& a, const Order& b) { return a.tie() < b.tie(); });
    std::vector<Line> sorted(lines.size());
    for (size_t i = 0; i < order.size(); ++i) sorted[i] = lines[order[i].line];
    lines = std::move(sorted);
  }
  if (progress && !progress->step(kScanned)) return false;
  if (progress) progress->finish();

  {
    auto q29 = createWork(QStringLiteral("q29.dbf"), fields);
    const int scale = sumField >= 0 ? t->field(sumField).decimals : 0;
    // Each column's texts as the card's table writes them.
    const QString columnName[cColumns] = {QStringLiteral("dkd"), QStringLiteral("kod_c"), QStringLiteral("korg"),
                                          QStringLiteral("kodr"), QStringLiteral("kod")};
    int columnField[cColumns];
    std::vector<std::string> columnBytes[cColumns];
    for (int c = 0; c < cColumns; ++c) {
      columnField[c] = q29->fieldIndex(columnName[c]);
      if (columnField[c] < 0) continue;
      for (const QString& s : texts[c].all()) columnBytes[c].push_back(written(columnField[c], s));
    }
    const int sumst = q29->requireField(QStringLiteral("sumst")), sum00 = q29->requireField(QStringLiteral("sum00"));
    DbfRecord sum = q29->blank();
    sum.set(QStringLiteral("korg"), QStringLiteral("ИТОГО"));
    sum.set(sumst, Decimal::fromRaw(total, scale));
    q29->append(sum);
    const DbfRecord empty = q29->blank();
    std::vector<DbfRecord> batch;
    std::string amount;
    for (const Line& l : lines) {
      const SideShown& x = sides[l.side];
      const Slot& slot = held[l.slot];
      DbfRecord r = empty;
      for (int c = 0; c < cColumns; ++c)
        if (columnField[c] >= 0) r.setBytes(columnField[c], columnBytes[c][c == cKorg ? slot.korg : x.text[c]]);
      std::string_view b = copied[slot.copied];
      for (int i = 0; i < kCopiedCount; ++i) {
        const size_t w = static_cast<size_t>(q29->field(copiedField[i]).width);
        r.setBytes(copiedField[i], b.substr(0, w));
        b.remove_prefix(w);
      }
      r.setBytes(nd0To, std::string_view(documents).substr(static_cast<size_t>(l.slot) * nd0Width, nd0Width));
      r.setBytes(dd0To, dates[slot.dd0]);
      amount.assign(amounts, static_cast<size_t>(l.slot) * sumWidth, sumWidth);
      r.setBytes(sumst, amount);
      if (x.sign > 0 || opposite(amount, slot.units == 0))
        r.setBytes(sum00, amount);
      else
        r.set(sum00, Decimal::fromRaw(-slot.units, scale));
      batch.push_back(std::move(r));
      if (batch.size() == 4096) q29->append(std::exchange(batch, {}));
    }
    q29->append(batch);
  }

  QString title = QStringLiteral("Выписка ");
  if (!grand) title += QStringLiteral(" по коду целевых седств ") + kodDopRow;
  title += QLatin1Char(' ');
  if (!kod.isEmpty()) title += QStringLiteral(" по коду доходов ") + kod;
  if (!kodr.isEmpty()) title += QStringLiteral(" по коду расходов ") + kodr;
  if (!kodC.isEmpty()) title += QStringLiteral(" по коду цели ") + kodC;
  out.basa = QStringLiteral("q29.dbf");
  out.rbasa = QStringLiteral("f_mbt1.xlt");
  out.itt = QStringLiteral("ИТОГО");
  out.title = title;
  out.columns = cardColumns(kind);
  itt1 = QStringLiteral("САЛЬДО");
  itt2 = QStringLiteral("ВСЕГО");
  itt3 = QStringLiteral("ОСТАТОК");
  return true;
}

}  // namespace

CardKind cardKindOf(const QString& column) {
  const QString c = column.toUpper();
  if (c == QStringLiteral("KOD") || c == QStringLiteral("SUM1")) return CardKind::receipts;
  if (c == QStringLiteral("KODR") || c == QStringLiteral("SUM2")) return CardKind::spending;
  return CardKind::all;
}

void f1mbt() {
  static const Card card{QStringLiteral("znevpos"), false, computeCard, [] {
                           itt1 = QStringLiteral("ВСЕГО");
                           itt2 = QStringLiteral("НЕТ");
                           itt3 = QString();
                         }};
  openCard(card);
}

}  // namespace orve::books::journals::mbtreport
