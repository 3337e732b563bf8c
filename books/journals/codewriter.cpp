/*
 * Matches the postings of a period in `td01.dbf` with payments and writes into each posting the
 * codes of the payment it matched. Two readers, one per kind of run, turn their source tables into
 * the same list of payments; `writeCodes` then numbers the texts, tries the keys pass by pass, the
 * stricter ones first, and rewrites the postings. A posting remembers its payment by index, so
 * that list must stay unchanged from the first pass to the write. The period and the modes come
 * from shared shell state, and the two commands at the end start the runs from the journal page.
 */
#include "books/journals/codewriter.h"

#include <QCheckBox>
#include <QEvent>
#include <QFile>
#include <QPushButton>
#include <QHash>
#include <QSet>
#include <deque>
#include <map>
#include <unordered_map>
#include <memory>
#include <optional>
#include <vector>

#include "books/journals/page.h"
#include "books/journals/postings.h"
#include "books/journals/reconciliation.h"
#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/journal.h"
#include "platform/dbf/rawscan.h"
#include "platform/ui/interaction.h"
#include "shell/commands.h"
#include "shell/expcodes.h"
#include "shell/roles.h"
#include "shell/state.h"

namespace orve::books::journals {

namespace {

const QString kBusy = QStringLiteral("База данных занята для корректировки");
const QString kProgressTitle = QStringLiteral("Запись кодов трансфертов");
const QString kProgressText = QStringLiteral("Сопоставление проводок с платежами");
const QString kCancelled = QStringLiteral("Запись кодов прервана, база данных не изменена");
constexpr uint32_t kProgressFrom = 100000;  // records of td01 from which the run shows its progress
// 16384 records. While the postings are being read, a cancel is noticed at these steps only.
constexpr uint32_t kProgressEvery = 1u << 14;

// The user's cancel of the progress window: every write is rolled back.
struct Cancelled : Error {
  // As an `Error` itself it has to be caught before the general `Error` handler, which would
  // otherwise report it as a failed write.
  Cancelled() : Error(kCancelled) {}
};

// A static inside the function exists from its first use, whatever the order of initialisation. An
// empty hook tests false and is skipped.
std::function<void(int)>& passHook() {
  static std::function<void(int)> h;
  return h;
}

QString paymentsPath() { return paths::resolve(paths::joinStored(shell::dfoxus.get(), QString::fromLatin1(kActPayments))); }

// A column the table lacks reads as an empty text, so callers treat it like a blank field.
QString field(const DbfTable& t, const DbfRecord& r, const char* n) {
  const int i = t.fieldIndex(QString::fromLatin1(n));
  return i < 0 ? QString() : r.text(i);
}

// The result is 23 characters wide: both parts are padded or cut to their width, so a short `nrs`
// cannot run into `nomb`. With "40101" and "7" the "7" stands at the 21st place, after 15 blanks.
QString account(const QString& nrs, const QString& nomb) {
  return nrs.leftJustified(20, QLatin1Char(' '), true) + nomb.leftJustified(3, QLatin1Char(' '), true);
}

// The payment documents a match compares (by documents only): the date, the number and its date.
struct Documents {
  QDate date;
  QString number;
  QDate of;
};
Documents documentsOf(const QDate& d, const QString& nd0, const QDate& dd0) { return {d, nd0.trimmed(), dd0}; }
// An invalid date becomes INT32_MIN, so two documents that both lack a date still compare equal.
// `Posting` starts from the same value.
int32_t day(const QDate& d) { return d.isValid() ? static_cast<int32_t>(d.toJulianDay()) : INT32_MIN; }

struct Payment {
  Documents docs;
  // The readers trim the codes but not `nrs` and `chet`, which have to equal the padded text of
  // `account()` character for character.
  QString code, nrs, chet, rasdd, dkd, pvid, dopkod;
  Decimal::Mantissa amount = 0;  // in kopecks
  bool deficit = false;  // a payment from a deficit source (section "0000") never matches
};

// An amount as the keys compare it: rounded to kopecks.
Decimal::Mantissa kopecks(const Decimal& d) { return d.withScale(2).mantissa(); }

// Which parts of the key a pass compares.
enum class Parts { All, NoAccount, CodeOnly };

// The texts of the keys by number, each distinct text once: keys compare as numbers.
class Texts {
 public:
  // Numbers run from 0 in order of first appearance, so two numbers are equal exactly when their
  // texts are. Payments and postings must therefore be numbered by the same object.
  uint32_t id(const QString& s) {
    if (const auto it = ids_.constFind(s); it != ids_.cend()) return *it;
    const auto n = static_cast<uint32_t>(ids_.size());
    ids_.insert(s, n);
    return n;
  }

 private:
  QHash<QString, uint32_t> ids_;
};

// The key of a match: documents, code, account, counterparty's account, amount (the parts a
// pass leaves out are kNone).
constexpr uint32_t kNone = UINT32_MAX;
// The defaulted comparison covers every member. A part left out of a pass must hold the same
// constant in the payment's key and in the posting's.
struct Key {
  int32_t date, of;  // days of the documents
  uint32_t number, code, nrs, chet;
  Decimal::Mantissa amount;
  bool operator==(const Key&) const = default;
};
struct KeyHash {
  // Multiplying after each xor makes the order of the parts count, so swapping `nrs` and `chet`
  // gives another hash. The closing shift brings the high bits down to the low ones that choose a
  // bucket.
  size_t operator()(const Key& k) const noexcept {
    uint64_t h = uint32_t(k.date);
    for (const uint64_t v : {uint64_t(uint32_t(k.of)), uint64_t(k.number), uint64_t(k.code), uint64_t(k.nrs), uint64_t(k.chet),
                             uint64_t(k.amount), uint64_t(k.amount >> 64)})
      h = (h ^ v) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h ^ (h >> 29));
  }
};
Key key(int32_t date, int32_t of, uint32_t number, uint32_t code, uint32_t nrs, uint32_t chet, Decimal::Mantissa amount,
        Parts parts) {
  // `NoAccount` drops only the counterparty's `chet` and still compares `nrs`; `CodeOnly` drops
  // both. Documents, code and amount are compared in every pass.
  return {date, of, number, code, parts == Parts::CodeOnly ? kNone : nrs, parts == Parts::All ? chet : kNone, amount};
}

// The texts of the payments repeat from payment to payment (accounts, codes): each distinct one
// is kept once.
struct Once {
  QSet<QString> texts;
  // The set hands back its own copy, and since `QString` shares its data, equal values in many
  // payments occupy one buffer.
  QString operator()(const QString& v) { return *texts.insert(v); }
};

// Every undeleted record becomes a payment, with no filter by period. The list keeps the order of
// the file, which later decides between payments with equal keys.
std::vector<Payment> readPayments(const QString& path, bool byDocuments) {
  std::vector<Payment> out;
  Once once;
  auto q = DbfTable::open(path, OpenMode::ReadOnly);
  const int sum = q->requireField(QStringLiteral("sumgod1")), dpro = q->requireField(QStringLiteral("dpro")),
            dd0 = q->requireField(QStringLiteral("dd0"));
  q->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    Payment p;
    // Without documents these stay at their defaults, which give the same key parts as a posting
    // read without documents.
    if (byDocuments) p.docs = documentsOf(r.date(dpro), field(*q, r, "nd0"), r.date(dd0));
    p.code = once(field(*q, r, "bk").trimmed());
    p.nrs = once(field(*q, r, "nrs"));
    p.chet = once(field(*q, r, "chet"));
    p.amount = kopecks(r.number(sum));
    p.rasdd = once(field(*q, r, "rasdd").trimmed());
    p.dkd = once(field(*q, r, "dkd").trimmed());
    p.pvid = once(field(*q, r, "pvid").trimmed());
    out.push_back(p);
    return true;
  });
  return out;
}

// A posting of the period as the passes see it: its key texts by number, and per side (debit,
// credit) whether it is an expense side (its section is filled), its code, and the payment that
// matched it last (-1 for none), whose values the side takes; the record is read again for the
// write, and one that comes out the same is not written.
struct Posting {
  // Ties the posting to its record when the table is gone through again for the write.
  uint32_t recno = 0;
  int32_t date = INT32_MIN, of = INT32_MIN;  // of the documents
  uint32_t number = 0, nrs = 0, chet = 0;
  // Meaningful only for a side marked in `used`.
  uint32_t code[2] = {};
  // The amount in kopecks, in two halves: no alignment of 16 bytes for a million postings.
  uint64_t amountLow = 0;
  int64_t amountHigh = 0;
  // The high half is shifted as unsigned and the low half is or-ed in, which restores negative
  // amounts too: -1 is kept as a low half of all ones and a high half of -1.
  Decimal::Mantissa amount() const { return static_cast<Decimal::Mantissa>((static_cast<unsigned __int128>(amountHigh) << 64) | amountLow); }
  void setAmount(Decimal::Mantissa m) {
    amountLow = static_cast<uint64_t>(m);
    amountHigh = static_cast<int64_t>(m >> 64);
  }
  int32_t hit[2] = {-1, -1};
  int32_t targetHit = -1;  // the payment whose target code the posting takes
  // `used` says that the side takes part in matching. `matched` lasts from pass to pass, so that
  // looser passes can leave the side alone.
  bool used[2] = {}, matched[2] = {};
};

struct Pass {
  int side;  // 0 debit, 1 credit
  Parts parts;
  // Looks for a payment of the opposite sign: a posting of 500.00 is sought as -50000 kopecks.
  bool negate;
  // When false, a hit replaces the one an earlier pass left on the same side.
  bool onlyUnmatched;
  bool ownAccount;  // only postings whose account and bank equal their counterparty's
};

}  // namespace

QString transferQuestion(bool byDocuments, bool withSubkind, const QDate& from, const QDate& to) {
  const QString period = QStringLiteral("за период с ") + from.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" по ") +
                         to.toString(QStringLiteral("dd/MM/yyyy"));
  QStringList l;
  if (!byDocuments && withSubkind)
    l << QStringLiteral(" Записать для расходов коды трансфертов ") << QStringLiteral("из базы данных бюджетного отдела") << period
      << QStringLiteral("с учётом подвидов и без учёта платёжных документов?");
  else if (byDocuments && !withSubkind)
    l << QStringLiteral(" Записать из базы данных бюджетного отдела") << QStringLiteral("для расходов коды трансфертов и подвидов ")
      << period << QStringLiteral("с учётом платёжных документов?");
  else if (!byDocuments)
    l << QStringLiteral(" Записать из базы данных бюджетного отдела") << QStringLiteral("для расходов коды трансфертов") << period
      << QStringLiteral("без учёта подвидов и платёжных документов?");
  else
    l << QStringLiteral(" Записать из базы данных бюджетного отдела") << QStringLiteral("для расходов коды трансфертов ") << period
      << QStringLiteral("с учётом подвидов и  платёжных документов?");
  return l.join(QLatin1Char('\n'));
}

namespace {

// Clears and matches the postings of the period under the file lock of `td01`, in one
// transaction; `target` writes `dopkod`, else the transfer codes. False after the message.
bool writeCodes(const std::vector<Payment>& payments, bool byDocuments, bool withSubkind, bool target) {
  // Both bounds are inclusive, and an invalid date leaves its end of the period open.
  const QDate from = shell::expcodes::ndr.get(), to = shell::expcodes::kdr.get();
  std::unique_ptr<DbfTable> td01;
  // A failed opening leaves `td01` null, and the check below reports it as a busy database.
  try {
    td01 = openData(QStringLiteral("td01.dbf"));
  } catch (const Error&) {
  }
  if (!td01) {
    ui::interaction().wait(kBusy);
    return false;
  }
  const bool creditOnly = shell::vvvkar.get() == 1;
  const bool kosgu1032 = !target && shell::vvvkrn.get().trimmed() == QStringLiteral("1032");
  // The payment's subkind is copied only when the match compares documents but not subkinds. With
  // `withSubkind` the subkind is already part of the compared code.
  const bool subkind = !target && byDocuments && !withSubkind;
  // Full keys come first, and the looser passes take only what is still unmatched. In the
  // credit-only list the second pass is not limited that way: a posting of 500.00 that found
  // -50000 in the first pass switches to a payment of +50000 if there is one.
  std::vector<Pass> passes;
  if (creditOnly)
    passes = {{1, Parts::All, true, false, false},       {1, Parts::All, false, false, false},
              {1, Parts::NoAccount, true, true, false},  {1, Parts::NoAccount, false, true, false},
              {1, Parts::CodeOnly, true, true, true},    {1, Parts::CodeOnly, false, true, true}};
  else
    passes = {{0, Parts::All, false, false, false},
              {1, Parts::All, true, false, false},
              {0, Parts::NoAccount, false, true, false},
              {1, Parts::NoAccount, true, true, false}};
  try {
    writeUnderFileLocks({td01.get()}, [&] {
      DbfTable& t = *td01;
      // A large td01 shows the run's progress: the reading of the postings to half-way, the passes
      // to 60, the write to the end. A cancel rolls everything back.
      std::unique_ptr<ui::Progress> progress;
      // Below the threshold `progress` stays null, `step` does nothing and the run cannot be
      // cancelled.
      if (const uint32_t count = t.recordCount(); count >= kProgressFrom)
        progress = ui::interaction().progress(kProgressTitle, kProgressText, 100, true);
      const auto step = [&](int percent) {
        if (progress && !progress->step(percent)) throw Cancelled();
      };
      // Gives -1 for a column the table lacks, and the later uses test for it. The pairs of
      // columns below are indexed by side, 0 for debit and 1 for credit.
      const auto idx = [&](const char* n) { return t.fieldIndex(QString::fromLatin1(n)); };
      const int dv = t.requireField(QStringLiteral("dv")), sumst = t.requireField(QStringLiteral("sumst"));
      const int zv = idx("z_v"), code[2] = {idx("rasddr"), idx("rasddr1")}, cls[2] = {idx("dkdr"), idx("dkdr1")},
                pvid[2] = {idx("pvid"), idx("pvid1")}, st[2] = {idx("st"), idx("st1")}, cstv[2] = {idx("cstv"), idx("cstv1")},
                rasdr[2] = {idx("rasdr"), idx("rasdr1")}, dopkod = target ? t.requireField(QStringLiteral("dopkod")) : -1;
      const int nd0 = idx("nd0"), dd0 = idx("dd0"), nrs = idx("nrs"), nomb = idx("nomb"), chet = idx("chet"), nbank = idx("nbank");
      const auto text = [](const DbfRecord& r, int i) { return i < 0 ? QString() : r.text(i); };
      // Has to be asked of the record as it was read. Once `st` holds "000" the answer turns
      // false, and the write would no longer see that the field must be set.
      const auto stToZero = [&](const DbfRecord& r, int s) {
        return kosgu1032 && st[s] >= 0 && text(r, st[s]).trimmed().isEmpty() && !text(r, cstv[s]).trimmed().isEmpty();
      };
      Texts texts;
      // A field with nothing in it: blank bytes, else its text trimmed.
      const auto empty = [&](const DbfRecord& r, int i) {
        if (i < 0) return true;
        // The raw bytes settle the common blank case without decoding the text.
        const std::string_view b = raw::bytes(r, raw::slice(t, i));
        return b.find_first_not_of(' ') == std::string_view::npos || r.text(i).trimmed().isEmpty();
      };
      // Accounts and side codes repeat from posting to posting: each is numbered once per distinct
      // bytes of the fields it is made of (a side code's as the writer leaves them, `st` set).
      const auto slicesOf = [&](std::initializer_list<int> fields) {
        std::vector<raw::Slice> out;
        for (const int i : fields)
          if (i >= 0) out.push_back(raw::slice(t, i));
        return out;
      };
      const std::vector<raw::Slice> nrsBytes = slicesOf({nrs, nomb}), chetBytes = slicesOf({chet, nbank});
      std::vector<raw::Slice> sideBytes[2];
      for (int s = 0; s < 2; ++s) {
        const char* sfx = s == 1 ? "1" : "";
        const auto f = [&](const char* n) { return idx((QByteArray(n) + sfx).constData()); };
        // The list must cover the fields the side's code is made of. Two sides differing only in a
        // field left out here would share one cached number. The -1 for an unused subkind is
        // dropped by `slicesOf`.
        sideBytes[s] = slicesOf({f("rk"), f("rasdr"), f("cst"), f("cstv"), withSubkind ? f("pvid") : -1, f("st")});
      }
      // Each field list needs a map of its own, since the same bytes cut from other fields stand
      // for another text.
      raw::BytesMap<uint32_t> nrsIds, chetIds, sideIds[2];
      std::string bytes;
      // `textOf` runs only for bytes not met before. The number still comes from `texts`, so
      // different bytes that yield the same text get the same number, and it is comparable with
      // the payments' numbers.
      const auto numbered = [&](raw::BytesMap<uint32_t>& ids, const std::vector<raw::Slice>& fields, const DbfRecord& r,
                                const auto& textOf) {
        bytes.clear();
        for (const raw::Slice& f : fields) raw::append(bytes, r, f);
        if (const auto it = ids.find(std::string_view(bytes)); it != ids.end()) return it->second;
        return ids.emplace(bytes, texts.id(textOf())).first->second;
      };
      const uint32_t noDocuments = texts.id(QString());
      std::deque<Posting> ps;  // no copy of them all when they grow
      // Position i in each list belongs to `payments[i]`. Deficit payments get keys as well, which
      // keeps the indexes in step.
      std::vector<Key> paymentKeys[3];  // by Parts
      for (const Payment& pm : payments)
        for (const Parts parts : {Parts::All, Parts::NoAccount, Parts::CodeOnly})
          paymentKeys[int(parts)].push_back(key(day(pm.docs.date), day(pm.docs.of), texts.id(pm.docs.number), texts.id(pm.code),
                                                texts.id(pm.nrs), texts.id(pm.chet), pm.amount, parts));
      const uint32_t records = std::max<uint32_t>(1, t.recordCount());
      t.scan([&](const DbfRecord& r) {
        // The product is taken in 64 bits so that large record numbers cannot overflow. Record
        // 65536 of 200000 gives 16 percent.
        if (r.recno() % kProgressEvery == 0) step(static_cast<int>(int64_t(r.recno()) * 50 / records));
        if (r.deleted()) return true;
        const QDate d = r.date(dv);
        if (!d.isValid() || (from.isValid() && d < from) || (to.isValid() && d > to)) return true;
        // A posting skipped here or by the period check never enters `ps`, so the write leaves its
        // codes as they are.
        if (byDocuments && text(r, zv).trimmed() != QStringLiteral("П")) return true;
        const bool filled[2] = {!empty(r, rasdr[0]), !empty(r, rasdr[1])};
        // Only a target run drops a posting with both sections empty. In a transfer run it stays,
        // matches nothing and has its codes cleared.
        if (target && !filled[0] && !filled[1]) return true;
        Posting p;
        p.recno = r.recno();
        // The side codes are read from the record as the writer leaves it before the matches.
        std::optional<DbfRecord> changed;
        // The record is copied only when `st` has to change. The code must be built from the
        // changed copy, because that is what the record will hold after the write.
        for (int s = 0; s < 2 && !target; ++s)
          if (stToZero(r, s)) {
            if (!changed) changed.emplace(r);
            changed->set(st[s], QStringLiteral("000"));
          }
        const DbfRecord& rec = changed ? *changed : r;
        if (byDocuments) {
          const Documents docs = documentsOf(d, text(r, nd0), r.date(dd0));
          p.date = day(docs.date), p.of = day(docs.of), p.number = texts.id(docs.number);
        } else {
          p.number = noDocuments;
        }
        p.nrs = numbered(nrsIds, nrsBytes, r, [&] { return account(text(r, nrs), text(r, nomb)); });
        p.chet = numbered(chetIds, chetBytes, r, [&] { return account(text(r, chet), text(r, nbank)); });
        p.setAmount(kopecks(r.number(sumst)));
        for (int s = 0; s < 2; ++s) {
          // In a credit-only run the debit side never takes part in matching, even with its
          // section filled.
          p.used[s] = filled[s] && (s == 1 || !creditOnly);
          if (p.used[s])
            p.code[s] = numbered(sideIds[s], sideBytes[s], rec, [&] { return sideCode(t, rec, s == 1, withSubkind).trimmed(); });
        }
        ps.push_back(p);
        return true;
      });
      int passNo = 0;
      for (const Pass& pass : passes) {
        // The first payment of each key.
        std::unordered_map<Key, int32_t, KeyHash> first;
        // `try_emplace` keeps the earliest payment: if payments 3 and 7 share a key, the matching
        // postings take 3. A payment is not used up by a match, so several postings can take the
        // same one. The map is rebuilt for each pass because looser keys coincide more often.
        for (size_t i = 0; i < payments.size(); ++i)
          if (!payments[i].deficit) first.try_emplace(paymentKeys[int(pass.parts)][i], static_cast<int32_t>(i));
        const int side = pass.side;
        for (Posting& p : ps) {
          // One target code serves both sides: a looser pass fills only what is still empty.
          const bool matched = target ? (p.matched[0] || p.matched[1]) : p.matched[side];
          if (!p.used[side] || (pass.onlyUnmatched && matched)) continue;
          // Both numbers come from the same `texts`, so this compares the full 23 characters, bank
          // part included.
          if (pass.ownAccount && p.chet != p.nrs) continue;
          const auto hit = first.find(
              key(p.date, p.of, p.number, p.code[side], p.nrs, p.chet, pass.negate ? -p.amount() : p.amount(), pass.parts));
          if (hit == first.end()) continue;
          p.matched[side] = true;
          (target ? p.targetHit : p.hit[side]) = hit->second;
        }
        ++passNo;
        // The hook gets the number of the finished pass, counted from 1, while the transaction is
        // still open.
        if (passHook()) passHook()(passNo);
        // With four passes the window shows 52, 55, 57 and 60.
        step(50 + 10 * passNo / static_cast<int>(passes.size()));
      }
      // The postings in record order, each record read again a block at a time and written
      // in stretches when its fields come out changed.
      size_t next = 0;
      rewriteInBlocks(t, [&](const DbfRecord& r, DbfRecord& w) {
        while (next < ps.size() && ps[next].recno < r.recno()) ++next;
        if (next == ps.size() || ps[next].recno != r.recno()) return false;
        const Posting& p = ps[next];
        // A posting of the period without a match gets an empty target code, so codes from an
        // earlier run do not survive.
        if (target) w.set(dopkod, p.targetHit >= 0 ? payments[size_t(p.targetHit)].dopkod : QString());
        for (int s = 0; s < 2 && !target; ++s) {
          const Payment* h = p.hit[s] >= 0 ? &payments[size_t(p.hit[s])] : nullptr;
          // Both sides are written whether or not they were matched; a side without a payment,
          // including debit in a credit-only run, ends up blank.
          if (code[s] >= 0) w.set(code[s], h ? h->rasdd : QString());
          if (cls[s] >= 0) w.set(cls[s], h ? h->dkd : QString());
          if (stToZero(r, s)) w.set(st[s], QStringLiteral("000"));
          // Unlike the codes above, the subkind is kept when nothing matched.
          if (h && subkind && pvid[s] >= 0) w.set(pvid[s], h->pvid);
        }
        // Comparing the raw records lets a repeated run over the same data write nothing.
        return w.raw() != r.raw();
      }, [&](int block, int blocks) { step(60 + 40 * block / std::max(1, blocks)); });
      if (progress) progress->finish();
    });
  } catch (const FileInUse&) {
    ui::interaction().wait(kBusy);
    return false;
  } catch (const Cancelled&) {
    ui::interaction().wait(kCancelled);
    return false;
  } catch (const Error& e) {
    ui::interaction().wait(QStringLiteral("Коды не записаны, база данных не изменена: ") + e.text());
    return false;
  }
  // Closes the table before the message is shown, so it is not held open while the user reads.
  td01.reset();
  ui::interaction().wait(QStringLiteral("Выполнена корректировка кодов трансфертов"));
  return true;
}

// True means the run must stop; the user has already been told why.
bool observerRefuses() {
  if (!shell::roles::beginsObserver(shell::grparol.get())) return false;
  ui::interaction().wait(QStringLiteral("Запись кодов недоступна в режиме просмотра"));
  return true;
}

QString period(const QDate& from, const QDate& to) {
  return from.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" по ") + to.toString(QStringLiteral("dd/MM/yyyy"));
}

void noData(const QString& folder) { ui::interaction().ask({QStringLiteral("Нет данных."), folder}); }

// The department's payments with a target code whose payment order was posted in the period.
std::vector<Payment> targetPayments(const QString& bd11Path, const QString& tplatPath, bool byDocuments, bool withSubkind) {
  const QDate from = shell::expcodes::ndr.get(), to = shell::expcodes::kdr.get();
  struct Order {
    QDate dpro, dre;
    QString nre, ppos;
  };
  // Orders by `ident`. `emplace` keeps the first of several with the same one.
  std::map<QString, Order> orders;
  auto tp = DbfTable::open(tplatPath, OpenMode::ReadOnly);
  tp->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    const QDate d = r.date(tp->requireField(QStringLiteral("dpro")));
    // The period is tested on the order's date, so a payment is in or out according to the order
    // it refers to.
    if (!d.isValid() || (from.isValid() && d < from) || (to.isValid() && d > to)) return true;
    const int dre = tp->fieldIndex(QStringLiteral("dre"));
    orders.emplace(field(*tp, r, "ident").trimmed(),
                   Order{d, dre < 0 ? QDate() : r.date(dre), field(*tp, r, "nre").trimmed(), field(*tp, r, "ppos").trimmed()});
    return true;
  });
  tp.reset();
  std::vector<Payment> out;
  Once once;
  const bool branch = shell::vvvobf.get() == 2;
  auto b = DbfTable::open(bd11Path, OpenMode::ReadOnly);
  const int edizm = b->fieldIndex(QStringLiteral("edizm")), ddp = b->fieldIndex(QStringLiteral("ddp"));
  b->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    const auto o = orders.find(field(*b, r, "scst").trimmed());
    if (o == orders.end()) return true;
    if (field(*b, r, "dopkod").trimmed().isEmpty()) return true;
    // The mode splits the payments in two: with `branch` only those with `rk` "181" pass,
    // otherwise only the others.
    if ((field(*b, r, "rk").trimmed() == QStringLiteral("181")) != branch) return true;
    Payment p;
    const QString lich = field(*b, r, "lich").trimmed();
    // A filled `lich` takes the place of `nrs` and `nomb`. Padding to 20 and adding three blanks
    // gives it the layout of `account()`: 11 characters are followed by 12 blanks.
    p.nrs = once(lich.isEmpty() ? account(field(*b, r, "nrs"), field(*b, r, "nomb"))
                                : lich.leftJustified(20, QLatin1Char(' ')) + QStringLiteral("   "));
    p.chet = once(account(field(*b, r, "chet"), field(*b, r, "nbank")));
    // `withSubkind` must be the flag later given to `writeCodes`, or the payments' codes and the
    // postings' side codes would be built differently.
    p.code = once(paymentCodeOf(*b, r, withSubkind).trimmed());
    p.deficit = field(*b, r, "rasd").trimmed() == QStringLiteral("0000");
    Decimal sum;
    for (const char* n : {"sum1", "sum2", "sum3", "sum4"})
      if (b->fieldIndex(QString::fromLatin1(n)) >= 0) sum = sum + r.number(b->fieldIndex(QString::fromLatin1(n)));
    // The unit is applied before rounding to kopecks: 0.12345 with a unit of 1000 is 123.45, or
    // 12345 kopecks, while rounding first would leave 120.00.
    p.amount = kopecks(edizm < 0 ? sum : sum * r.number(edizm));
    const QString ndp = field(*b, r, "ndp").trimmed();
    // With `nre` "15" and an empty `ppos` the document is "р.15" dated `dre`. If `ppos` and `ndp`
    // are both filled, the payment's own `ndp` and `ddp` are used, as they are when `nre` is
    // empty.
    const bool byOrder = !o->second.nre.isEmpty() && (o->second.ppos.isEmpty() || ndp.isEmpty());
    if (byDocuments)
      p.docs = documentsOf(o->second.dpro, byOrder ? QStringLiteral("р.") + o->second.nre : ndp,
                      byOrder ? o->second.dre : (ddp < 0 ? QDate() : r.date(ddp)));
    p.dopkod = once(field(*b, r, "dopkod").trimmed());
    out.push_back(p);
    return true;
  });
  return out;
}

}  // namespace

QString targetQuestion(bool byDocuments, bool withSubkind, const QDate& from, const QDate& to) {
  const QString codes = QStringLiteral("коды цели за период с ") + period(from, to);
  QStringList l;
  if (!byDocuments && withSubkind)
    l << QStringLiteral(" Записать для расходов коды цели ") << codes << QStringLiteral("с учётом подвидов и без учёта платёжных документов?");
  else if (byDocuments && !withSubkind)
    l << QStringLiteral(" Записать из базы данных бюджетного отдела ") << codes
      << QStringLiteral("с учётом платёжных документов и без учёта подвидов?");
  else if (!byDocuments)
    l << QStringLiteral(" Записать из базы данных бюджетного отдела") << codes << QStringLiteral("без учёта подвидов и платёжных документов?");
  else
    l << QStringLiteral(" Записать из базы данных бюджетного отдела") << codes << QStringLiteral("с учётом подвидов и  платёжных документов?");
  return l.join(QLatin1Char('\n'));
}

bool writeTransferCodes(bool byDocuments, bool withSubkind) {
  const QString qpath = paymentsPath();
  // Ends without a message. The command checks for the file itself to tell this case from a
  // refusal.
  if (!QFile::exists(qpath)) return false;
  if (observerRefuses()) return false;
  if (!ui::interaction().confirm(transferQuestion(byDocuments, withSubkind, shell::expcodes::ndr.get(), shell::expcodes::kdr.get()),
                                 QStringLiteral("Продолжить?"), false))
    return false;
  if (!writeCodes(readPayments(qpath, byDocuments), byDocuments, withSubkind, false)) return false;
  // The payments are removed only after the codes are written, so a declined, cancelled or failed
  // run can be repeated.
  QFile::remove(qpath);
  return true;
}

bool writeTargetCodes(bool byDocuments, bool withSubkind) {
  // Set before any check, so the new value stays even if the run goes no further.
  shell::rdv = shell::expcodes::kdr.get();
  const QString folder = shell::vvvput.get();
  const QString dir = paths::resolve(folder);
  const QString bd11 = paths::resolveIn(dir, QStringLiteral("bd11.dbf")),
                tplat = paths::resolveIn(paths::resolveIn(dir, QStringLiteral("platpor")), QStringLiteral("tplat.dbf"));
  if (folder.trimmed().isEmpty() || bd11.isEmpty() || tplat.isEmpty() || !QFile::exists(bd11) || !QFile::exists(tplat)) {
    noData(folder);
    return false;
  }
  if (observerRefuses()) return false;
  const std::vector<Payment> payments = targetPayments(bd11, tplat, byDocuments, withSubkind);
  // Stops before the question. With an empty list `writeCodes` would match nothing and blank the
  // target codes of the whole period.
  if (payments.empty()) {
    noData(folder);
    return false;
  }
  if (!ui::interaction().confirm(targetQuestion(byDocuments, withSubkind, shell::expcodes::ndr.get(), shell::expcodes::kdr.get()),
                                 QStringLiteral("Продолжить?"), false))
    return false;
  return writeCodes(payments, byDocuments, withSubkind, true);
}

void setPassHook(std::function<void(int)> hook) { passHook() = std::move(hook); }

namespace {

// Keeps `Cd1` enabled exactly while `Command13` is enabled on its own account (a form disabled
// around it for a while changes nothing).
struct FollowWriter : QObject {
  QPushButton* writer;
  QCheckBox* box;
  // The button is the parent, so it owns this object and deletes it with itself.
  FollowWriter(QPushButton* w, QCheckBox* b) : QObject(w), writer(w), box(b) {}
  // `isEnabledTo` the parent ignores a disabled ancestor, which a plain `isEnabled` would report
  // as the button's own state.
  void follow() { box->setEnabled(writer->isEnabledTo(writer->parentWidget())); }
  // Qt sends `EnabledChange` after the state has changed, so `follow` reads the new one. Returning
  // false lets the button handle the event as usual.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::EnabledChange) follow();
    return false;
  }
};

}  // namespace

void wireCodeWriters(JournalsPage& p) {
  QPushButton* writer = p.button(QStringLiteral("Command13"));
  QCheckBox* documents = p.check(QStringLiteral("Cd1"));
  QCheckBox* subkind = p.check(QStringLiteral("Check5"));
  if (!writer || !documents || !subkind) return;
  auto* f = new FollowWriter(writer, documents);
  writer->installEventFilter(f);
  // The filter sees only later changes, so the starting state has to be copied once by hand.
  f->follow();
  // `clicked` answers to the user and not to `setChecked` from code. With `writer` as the context
  // the connection ends when the button is destroyed.
  QObject::connect(subkind, &QCheckBox::clicked, writer, [writer, documents] {
    writer->setEnabled(false);
    documents->setEnabled(false);
  });
}

void registerCodeWriters() {
  shell::Commands::instance().add(QStringLiteral("journal.Command13"), [](const shell::CommandArgs&) {
    JournalsPage* page = currentPage();
    // Without a page or a check box the option counts as not ticked.
    const auto ticked = [page](const char* n) {
      QCheckBox* c = page ? page->check(QString::fromLatin1(n)) : nullptr;
      return c && c->isChecked();
    };
    // `writeTransferCodes` returns false both for an absent file and for a refusal. Only the first
    // disables the button; after a declined question it can be pressed again.
    const bool missing = !QFile::exists(paymentsPath());
    const bool written = writeTransferCodes(ticked("Cd1"), ticked("Check5"));
    if (written || missing)
      if (QPushButton* b = page ? page->button(QStringLiteral("Command13")) : nullptr) b->setEnabled(false);
  });
  shell::Commands::instance().add(QStringLiteral("journal.Command21"), [](const shell::CommandArgs&) {
    JournalsPage* page = currentPage();
    const auto ticked = [page](const char* n) {
      QCheckBox* c = page ? page->check(QString::fromLatin1(n)) : nullptr;
      return c && c->isChecked();
    };
    // Here only a completed write disables the button; missing data leaves it available for
    // another try.
    if (writeTargetCodes(ticked("Cd1"), ticked("Check5")))
      if (QPushButton* b = page ? page->button(QStringLiteral("Command21")) : nullptr) b->setEnabled(false);
  });
}

}  // namespace orve::books::journals
