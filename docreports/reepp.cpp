/*
 * Makes the register of payment orders from the stored postings and shows it in a browse. compute
 * scans the postings once and keeps the rows compactly: shared texts by number, the posting's own
 * texts as cp1251 bytes in one block, amounts as whole units. Rows::operator[] makes a full row
 * from that form when it is read, while writeRegister copies the compact form almost directly into
 * q49 and closes it with the total. click takes the scope once and uses it for the computation,
 * the table and the title.
 */
#include "docreports/reepp.h"

#include <QFile>
#include <algorithm>
#include <cstdio>

#include "books/ledger/formvars.h"
#include "books/ledger/statement_common.h"
#include "books/ledger/tablerows.h"
#include "platform/core/codepage.h"
#include "platform/dbf/rawscan.h"
#include "docreports/rawrows.h"
#include "docreports/revenue.h"
#include "docreports/statbrowse.h"
#include "shell/expcodes.h"
#include "shell/state.h"
#include "statement/editor.h"

namespace orve::docreports::reepp {

Row Rows::operator[](size_t i) const {
  Row r;
  // One index past the listed rows stands for the total. It is summed in whole units and scaled
  // once, and is zero when nothing is listed.
  if (i == listed_.size()) {
    r.nd0 = QStringLiteral("Всего ");
    raw::Sum all = 0;
    for (const Listed& l : listed_) all += l.units;
    r.sumst = Decimal::fromRaw(all, scale_);
    return r;
  }
  const Listed& l = listed_[i];
  r.npp = int(i) + 1;
  // The posting's own texts lie end to end from l.at, each starting where the one before ends, so
  // compute must append them in the order of k.
  size_t at = l.at;
  QString* own[Own] = {&r.nd0, &r.rasch, &r.pri_plat, &r.pri};
  for (int k = 0; k < Own; ++k) {
    *own[k] = fromCp1251(std::string_view(bytes_.data() + at, l.length[k]));
    at += l.length[k];
  }
  if (l.dd0) r.dd0 = QDate(l.dd0 / 10000, l.dd0 / 100 % 100, l.dd0 % 100).toString(QStringLiteral("dd/MM/yyyy"));
  r.sumst = Decimal::fromRaw(l.units, scale_);
  r.org = texts_[l.org];
  r.nrs = texts_[l.nrs];
  r.kbk = texts_[l.kbk];
  return r;
}

Rows compute(const Scope& s) {
  Rows out;
  auto t = storedPostings(s);
  if (!t) return out;
  const auto orgs = books::stmt::Organisations::read(s.folder);
  Reader reader(*t);
  const FieldCache& fields = reader.fields();
  const int fdv = fields.index("dv"), fdd0 = fields.index("dd0"), fsum = fields.index("sumst");
  if (fdv < 0) return out;
  out.scale_ = fsum < 0 ? 0 : t->field(fsum).decimals;
  Texts texts(out.texts_);
  // The counterparty of a posting and its selection; the revenue codes of its two sides.
  struct Party {
    bool kept = false;
    uint32_t org = 0, nrs = 0;
  };
  // The key must name every field the decoding below depends on: a later posting with the same
  // bytes gets the stored Party, whether kept or not, without being decoded. The same holds for
  // the codes.
  Decoded<Party> party(slicesOf(*t, {"nrs", "nomb", "chet", "nbank", "nd"}));
  struct Codes {
    int32_t refund = -1, receipt = -1;
  };
  Decoded<Codes> codes(slicesOf(*t, {"rasdd", "rasdd1"}));
  // A text of the posting's own, trimmed, as cp1251 bytes at the end of the block; blank bytes
  // need no decoding.
  auto own = [&](Rows::Listed& l, int k, const QString& text) {
    const QByteArray b = toCp1251(text.trimmed());
    out.bytes_.append(b.constData(), size_t(b.size()));
    l.length[k] = uint16_t(b.size());
  };
  const int ownFields[] = {fields.index("nd0"), fields.index("pri_plat"), fields.index("pri")};
  std::vector<raw::Slice> ownSlices;
  // A missing field still gets an empty slice, so that ownSlices and ownFields share their
  // indexes.
  for (const int f : ownFields) ownSlices.push_back(f < 0 ? raw::Slice{} : raw::slice(*t, f));
  const bool dd0Date = fdd0 >= 0 && t->field(fdd0).type == 'D';
  std::vector<Rows::Listed> receipts;
  const int day = raw::dateKey(s.rdv);
  uint32_t n = 0;
  t->scanBytes([&](const RecordBytes& r) {
    if (++n % 20000 == 0) computationStep();
    if (r.deleted()) return true;
    // Drops the record decoded for the previous posting; without this, reader.of would go on
    // giving that posting's fields.
    reader.next();
    const int dv = raw::dateKey(r, fdv);
    // With a working day set only its postings pass. Otherwise the month decides: 20240415 has
    // month 4 and is skipped when grmes is 3. A posting without a date never passes.
    if (dv == 0 || (day ? dv != day : dv / 100 % 100 > s.grmes)) return true;
    const Party& c = party.of(r, [&] {
      const Posting p = reader.of(r);
      Party x;
      if (!ofAccountIfChosen(s, p) || !ofKind(s, p.text("nd"))) return x;
      const auto* org = orgs.counted(p.text("nrs"), p.text("nomb"));
      if (!org) return x;
      x.kept = true;
      x.org = texts.id(org->org.trimmed());
      x.nrs = texts.id(p.text("nrs").trimmed());
      return x;
    });
    if (!c.kept) return true;
    const Codes& k = codes.of(r, [&] {
      const Posting p = reader.of(r);
      Codes x;
      if (const QString code = p.text("rasdd"); !code.trimmed().isEmpty()) x.refund = int32_t(texts.id(code.left(20).trimmed()));
      if (const QString code = p.text("rasdd1"); !code.trimmed().isEmpty()) x.receipt = int32_t(texts.id(code.left(20).trimmed()));
      return x;
    });
    if (k.refund < 0 && k.receipt < 0) return true;
    Rows::Listed l{};
    // The start is noted before own() appends anything. A posting with both codes gives two rows
    // that share these bytes.
    l.at = out.bytes_.size();
    for (int i = 0; i < 3; ++i) {
      const int f = ownFields[i];
      if (f < 0 || raw::bytes(r, ownSlices[size_t(i)]).find_first_not_of(' ') == std::string_view::npos) continue;
      const QString text = reader.of(r).record().text(f);
      if (i == 0) own(l, Rows::Nd0, text);
      if (i == 1) {
        own(l, Rows::Rasch, text.left(20));
        own(l, Rows::Payer, text.mid(20));
      }
      if (i == 2) own(l, Rows::Pri, text);
    }
    l.dd0 = fdd0 < 0 ? 0 : dd0Date ? raw::dateKey(r, fdd0) : raw::dateKey(reader.of(r).date("dd0"));
    l.org = c.org;
    l.nrs = c.nrs;
    const int64_t sum = fsum < 0 ? 0 : int64_t(raw::units(r, fsum));
    // A posting of 150.00 with both codes is listed twice, as -150.00 among the refunds and as
    // 150.00 among the receipts, and so adds nothing to the total.
    if (k.refund >= 0) {
      l.kbk = uint32_t(k.refund);
      l.units = -sum;
      out.listed_.push_back(l);
    }
    if (k.receipt >= 0) {
      l.kbk = uint32_t(k.receipt);
      l.units = sum;
      receipts.push_back(l);
    }
    return true;
  });
  // Receipts are held apart during the scan so that all refunds come first; the row numbers follow
  // this joined order.
  out.listed_.insert(out.listed_.end(), receipts.begin(), receipts.end());
  return out;
}

void writeRegister(const QString& path, const Rows& rows) {
  QFile::remove(path);
  auto t = DbfTable::create(path, {DbfField::N("npp", 6), DbfField::C("nd0", 20), DbfField::C("dd0", 10), DbfField::N("sumst", 18, 2),
                                   DbfField::C("pri_plat", 140), DbfField::C("rasch", 20), DbfField::C("org", 240),
                                   DbfField::C("nrs", 20), DbfField::C("kbk", 20), DbfField::C("pri", 210)});
  // These are field indexes and must follow the order of the fields in the create call above.
  enum { Npp, Nd0, Dd0, Sumst, PriPlat, Rasch, Org, Nrs, Kbk, Pri };
  const int ownField[Rows::Own] = {Nd0, Rasch, PriPlat, Pri};
  FieldBytes bytes(*t, rows.texts_);
  std::vector<DbfRecord> batch(4096, t->blank());
  size_t used = 0;
  auto flush = [&] {
    batch.resize(used);
    if (!batch.empty()) t->append(batch);
    // After a flush the old records stay in the batch and are written over. The loop must
    // therefore set every field of a record, or bytes of an earlier row would remain in it.
    batch.resize(4096, t->blank());
    used = 0;
  };
  std::string field;
  for (size_t i = 0; i < rows.listed_.size(); ++i) {
    const Rows::Listed& l = rows.listed_[i];
    DbfRecord& r = batch[used++];
    bytes.amount(r, Npp, Decimal::fromInt(int64_t(i) + 1));
    size_t at = l.at;
    for (int k = 0; k < Rows::Own; ++k) {
      const DbfField& f = t->field(ownField[k]);
      // A text longer than its field is cut, and as cp1251 has one byte per character no character
      // is split. `at` still moves by the full length, to reach the next text.
      field.assign(rows.bytes_, at, std::min<size_t>(l.length[k], size_t(f.width)));
      field.resize(size_t(f.width), ' ');
      r.setBytes(ownField[k], field);
      at += l.length[k];
    }
    char d[32] = "          ";
    if (l.dd0) std::snprintf(d, sizeof d, "%02u/%02u/%04u", unsigned(l.dd0 % 100), unsigned(l.dd0 / 100 % 100), unsigned(l.dd0 / 10000));
    r.setBytes(Dd0, std::string_view(d, 10));
    bytes.amount(r, Sumst, Decimal::fromRaw(l.units, rows.scale_));
    bytes.put(r, Org, l.org);
    bytes.put(r, Nrs, l.nrs);
    bytes.put(r, Kbk, l.kbk);
    if (used == batch.size()) flush();
  }
  // The unused records are dropped before the total is added. When the last flush fell on the last
  // row, the total is all that is left to append.
  batch.resize(used);
  const Row total = rows.back();
  DbfRecord last = t->blank();
  last.set(Nd0, Value(total.nd0));
  last.set(Sumst, Value(total.sumst));
  last.set(Npp, Value(Decimal::fromInt(0)));
  batch.push_back(last);
  t->append(batch);
}

QString accountPart(const Scope& s) {
  if (!s.accountChosen() && !s.bankChosen()) return QString();
  return QStringLiteral(" по счету ") + s.rchet.trimmed() + s.rnbank.trimmed();
}

QString periodPart(const Scope& s) {
  if (s.rdv.isValid()) return QStringLiteral(" за ") + dateText(s.rdv) + QStringLiteral(" г.");
  return QStringLiteral(" с начала года по ") + s.grmon + QStringLiteral(" месяц");
}

void click() {
  const Scope s = currentScope();
  Rows rows;
  // When runComputation gives false, q49 stays as it was and no browse is shown.
  if (!runComputation(QStringLiteral("Расчет реестра платежных поручений."), [&] { rows = compute(s); })) return;
  writeRegister(workTable(s, QStringLiteral("q49")), rows);
  statement::svf = QStringLiteral("999 999 999 999.99");
  shell::expcodes::itt = QStringLiteral("Всего");
  // These shared variables are set before the browse opens; m2 and m3 hold the same two parts that
  // end its title.
  books::kdr = s.rdv;
  books::m2 = accountPart(s);
  books::m3 = periodPart(s);
  StatementBrowse b;
  b.mgrbrw = QStringLiteral("reepp");
  b.table = QStringLiteral("q49");
  b.rbasa = QStringLiteral("reepp6.xlt");
  b.title = QStringLiteral("Реестр платежных поручений ") + accountPart(s) + periodPart(s);
  b.columns = {column("npp", "№ п/п"),
               column("nd0", "№ пл.док.", 20),
               column("dd0", "Дата док."),
               amountColumn("sumst", "Сумма"),
               column("pri_plat", "Наименование плательщика"),
               column("rasch", "Расчетный счет"),
               column("org", "Наименование получателя"),
               column("nrs", "Лицевой счет"),
               column("kbk", "КБК"),
               column("pri", "Назначение платежа")};
  showReadOnly(b);
}

}  // namespace orve::docreports::reepp
