/*
 * Turns the December ledger into closing entries and applies those entries to the same ledger to
 * get its state after closing. The marks select the rows, entryOf makes one entry per row against
 * the closing account, and yearOrder returns the full list that the later steps start from. From
 * that list shownLines makes the view that writeMemord stores, while closedLedger posts it back
 * onto the December rows. nineDigitOrder is a separate grouping of the same rows by account alone.
 * Both writers go through replaceTable, and saveClosedLedger turns their errors into messages.
 * Nothing is kept between calls, so the caller has to pass the order, marks and rows that belong
 * together.
 */
#include "books/ledger/closing.h"

#include <QFile>
#include <algorithm>
#include <functional>
#include <map>

#include "platform/core/codepage.h"
#include "platform/core/fileops.h"
#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/ui/interaction.h"

namespace orve::books::closing {

using ledger::Row;

namespace {


// Ledger rows with this code are sums of other rows. Closing them too would count the same
// balances twice.
bool isTotalCode(const QString& bk) { return bk.trimmed() == QStringLiteral("Всего"); }

// Builds a complete new table beside `path` and renames it over the old one. The old file is
// held exclusively from here until the new one has its name; a missing one is made under the
// temporary name, so no reader sees a half-written file.
void replaceTable(const QString& path, const std::vector<DbfField>& fields, const std::function<void(DbfTable&)>& fill) {
  ExclusiveHold old(path);
  replaceWhole(path, path + QStringLiteral(".nw$"), fields, fill);
}

// Checks the width before storing, so an amount that is too wide stops the writing with the field,
// value and row in the message. The 16 and 2 must stay equal to the N fields declared in
// writeMemord and writeClosedLedger.
void setAmount(DbfRecord& rec, DbfTable& t, const char* name, const Decimal& v, int rowNo) {
  if (!v.toField(16, 2))
    throw Error(QStringLiteral("Сумма %1 = %2 не помещается в поле (строка %3)").arg(QLatin1String(name), v.toString(), QString::number(rowNo)),
                t.path());
  rec.set(QLatin1String(name), Value(v));
}

// Sides of the entry closing one ledger row; false for a zero balance.
OrderLine entryOf(const Row& r, const QString& chetzak, bool withCodes) {
  // A debit balance is closed by a credit to its account, a credit balance by a debit. A balance
  // of 500 on "1 401 20 211 0" with suffix " 401 30 000  " gives debit "1 401 30 000  ", credit "1
  // 401 20 211 0", sum 500; a balance of -500 swaps the sides and the sum is still 500.
  OrderLine l;
  // The first character is taken from the row's own account, so accounts starting with 1 and with
  // 2 close against different accounts.
  const QString closing = rtrim(r.ndnk).left(1) + chetzak;
  const bool credit = r.ost2.sign() < 0;
  QString ved = withCodes ? r.ved : QString(), bk = withCodes ? r.bk : QString();
  if (credit || r.ost2.isZero()) {
    l.vo1 = r.vo; l.ved1 = ved; l.bk1 = bk; l.ndnk1 = r.ndnk;
    l.vo2 = QStringLiteral("3"); l.ndnk2 = closing;
  } else {
    l.vo1 = QStringLiteral("3"); l.ndnk1 = closing;
    l.vo2 = r.vo; l.ved2 = ved; l.bk2 = bk; l.ndnk2 = r.ndnk;
  }
  // Replaces what the first branch has just set: both sides become the closing account with kind
  // "3". Side 2 received no department or code there, so only side 1 needs clearing.
  if (r.ost2.isZero()) {
    l.vo1 = l.vo2 = QStringLiteral("3");
    l.ndnk1 = l.ndnk2 = closing;
    l.ved1 = l.bk1 = QString();
  }
  l.ost2 = r.ost2.abs();
  return l;
}

// Both orders choose their rows here, so they cover the same accounts. They differ on zero
// balances, which yearOrder drops itself and nineDigitOrder lets through.
bool takes(const Row& r, const Marks& marks) {
  return marks.contains(markKey(r.vo, r.ndnk)) && !r.bk.trimmed().isEmpty() && !isTotalCode(r.bk);
}

// OrderLine::total() recognises the row by the word in bk1, so that must be set in both orders.
// With inAccount the word also stands in the account column.
OrderLine totalLine(const Decimal& sum, bool inAccount) {
  OrderLine t;
  t.bk1 = QStringLiteral("Итого");
  if (inAccount) t.ndnk1 = QStringLiteral("Итого");
  t.ost2 = sum;
  return t;
}

}  // namespace

// Trailing blanks are cut from both parts because texts from `q18` and from the ledger may be
// padded differently. Marks are found only if both sides build the key here.
QString markKey(const QString& vo, const QString& ndnk) { return rtrim(vo) + QLatin1Char('|') + rtrim(ndnk); }

Marks readMarks(const QString& q18Path) {
  Marks m;
  auto t = DbfTable::open(q18Path, OpenMode::ReadOnly);
  const int fvo = t->requireField(QStringLiteral("vo")), fn = t->requireField(QStringLiteral("ndnk")),
            fp = t->requireField(QStringLiteral("priz"));
  t->scan([&](const DbfRecord& r) {
    if (!r.deleted() && !r.text(fp).trimmed().isEmpty()) m.insert(markKey(r.text(fvo), r.text(fn)));
    return true;
  });
  return m;
}

// The order of the names must match the order of the pointers in the lambda, since index i links a
// column to a member. closedLedger and writeClosedLedger repeat the same order of nine amounts.
std::vector<Row> readLedger(const QString& path) {
  std::vector<Row> rows;
  auto t = DbfTable::open(path, OpenMode::Shared);
  const int fved = t->requireField(QStringLiteral("ved")), fvo = t->requireField(QStringLiteral("vo")),
            fbk = t->requireField(QStringLiteral("bk")), fn = t->requireField(QStringLiteral("ndnk"));
  static const char* names[] = {"ost0", "debg", "kreg", "ost1", "debm", "krem", "debd", "kred", "ost2"};
  int fa[9];
  for (int i = 0; i < 9; ++i) fa[i] = t->requireField(QLatin1String(names[i]));
  t->scan([&](const DbfRecord& rec) {
    if (rec.deleted()) return true;
    Row r;
    r.ved = rtrim(rec.text(fved)); r.vo = rtrim(rec.text(fvo)); r.bk = rtrim(rec.text(fbk)); r.ndnk = rtrim(rec.text(fn));
    Decimal* a[] = {&r.ost0, &r.debg, &r.kreg, &r.ost1, &r.debm, &r.krem, &r.debd, &r.kred, &r.ost2};
    for (int i = 0; i < 9; ++i) *a[i] = rec.number(fa[i]);
    rows.push_back(r);
    return true;
  });
  return rows;
}

// The suffix has 13 characters, so with the first character put before it the account fills the 14
// of `ndnk`. The trailing blanks remain in the entries, which is why accounts are compared after
// rtrim. Any value other than "1", an empty one included, gives 401 30.
QString closingSuffix(const QString& vidbud) {
  return vidbud == QStringLiteral("1") ? QStringLiteral(" 402 30 000  ") : QStringLiteral(" 401 30 000  ");
}

std::vector<OrderLine> yearOrder(const std::vector<Row>& kg12, const Marks& marks, const QString& chetzak) {
  std::vector<OrderLine> out;
  for (const Row& r : kg12)
    if (takes(r, marks) && !r.ost2.isZero()) out.push_back(entryOf(r, chetzak, true));
  return out;
}

// Equal accounts arise when the marked row is itself on the closing account: its entry merely
// moves the balance to kind "3" without department and code. Such lines are left out of the view
// and of its sum, but closedLedger still needs them, so it must be given the full order.
std::vector<OrderLine> shownLines(const std::vector<OrderLine>& q29) {
  std::vector<OrderLine> out;
  Decimal sum;
  for (const OrderLine& l : q29)
    if (!l.total() && rtrim(l.ndnk1) != rtrim(l.ndnk2)) {
      out.push_back(l);
      sum = sum + l.ost2;
    }
  out.push_back(totalLine(sum, false));
  return out;
}

// Entries are made without departments and codes, so rows differing only in those fall into one
// group. Debit and credit balances are not netted, because their sides are swapped and the keys
// differ: balances of 100 and -30 on one account give two lines, 100 and 30, and a total of 130.
std::vector<OrderLine> nineDigitOrder(const std::vector<Row>& kg12, const Marks& marks, const QString& chetzak) {
  struct Key {
    QString vo1, vo2, n1, n2;
    bool operator<(const Key& o) const {
      for (auto [a, b] : {std::pair{&vo1, &o.vo1}, {&vo2, &o.vo2}, {&n1, &o.n1}, {&n2, &o.n2}})
        if (int c = compareText(*a, *b)) return c < 0;
      return false;
    }
  };
  std::map<Key, Decimal> groups;
  for (const Row& r : kg12) {
    if (!takes(r, marks)) continue;
    OrderLine l = entryOf(r, chetzak, false);
    Decimal& s = groups[Key{l.vo1, l.vo2, rtrim(l.ndnk1), rtrim(l.ndnk2)}];
    s = s + l.ost2;
  }
  std::vector<OrderLine> out;
  Decimal sum;
  for (const auto& [k, v] : groups) {
    OrderLine l;
    l.vo1 = k.vo1; l.vo2 = k.vo2; l.ndnk1 = k.n1; l.ndnk2 = k.n2; l.ost2 = v;
    out.push_back(l);
    sum = sum + v;
  }
  out.push_back(totalLine(sum, true));
  return out;
}

QString orderTitle() { return QStringLiteral("Мемориальный ордер по закрытию счетов бюджетного учета"); }

QString memordPath(const QString& folder) { return paths::resolveIn(folder, QStringLiteral("ispol/memord.dbf")); }
QString closedLedgerPath(const QString& folder) { return ledger::ledgerPath(folder, QStringLiteral("13")); }

// The kinds vo1 and vo2 are not stored, so lines that differ only in them are added into one row;
// otherwise the file would hold rows that look alike. Rows keep the order in which their sides
// first appear.
void writeMemord(const QString& path, const std::vector<OrderLine>& q39) {
  std::vector<OrderLine> sides;
  for (const OrderLine& l : q39) {
    if (l.total()) continue;
    auto same = [&](const OrderLine& s) {
      return textEquals(s.ndnk1, l.ndnk1) && textEquals(s.ved1, l.ved1) && textEquals(s.bk1, l.bk1) &&
             textEquals(s.ndnk2, l.ndnk2) && textEquals(s.ved2, l.ved2) && textEquals(s.bk2, l.bk2);
    };
    auto it = std::find_if(sides.begin(), sides.end(), same);
    if (it == sides.end()) sides.push_back(l);
    else it->ost2 = it->ost2 + l.ost2;
  }
  const std::vector<DbfField> fields{DbfField::C(QStringLiteral("ndnk1"), 14), DbfField::C(QStringLiteral("ved1"), 3),
                                     DbfField::C(QStringLiteral("bk1"), 28),   DbfField::C(QStringLiteral("ndnk2"), 14),
                                     DbfField::C(QStringLiteral("ved2"), 3),   DbfField::C(QStringLiteral("bk2"), 28),
                                     DbfField::N(QStringLiteral("ost2"), 16, 2)};
  replaceTable(path, fields, [&](DbfTable& t) {
    int n = 0;
    for (const OrderLine& s : sides) {
      DbfRecord rec = t.blank();
      rec.set(QStringLiteral("ndnk1"), s.ndnk1); rec.set(QStringLiteral("ved1"), s.ved1); rec.set(QStringLiteral("bk1"), s.bk1);
      rec.set(QStringLiteral("ndnk2"), s.ndnk2); rec.set(QStringLiteral("ved2"), s.ved2); rec.set(QStringLiteral("bk2"), s.bk2);
      setAmount(rec, t, "ost2", s.ost2, ++n);
      t.append(rec);
    }
  });
}

// Posts the order onto the December rows and sums everything by kind, department, code and
// account. `q29` must have been made from this same `kg12`, or the closed rows do not come to
// zero. Example: ost0 100, debg 600, kreg 200 is a balance of 500; the entry credits 500, kreg
// becomes 700 and 100 + 600 - 700 = 0, while the closing account gets the 500 as debit.
std::vector<Row> closedLedger(const std::vector<OrderLine>& q29, const std::vector<Row>& kg12) {
  struct Key {
    QString vo, ved, bk, ndnk;
    bool operator<(const Key& o) const {
      for (auto [a, b] : {std::pair{&vo, &o.vo}, {&ved, &o.ved}, {&bk, &o.bk}, {&ndnk, &o.ndnk}})
        if (int c = compareText(*a, *b)) return c < 0;
      return false;
    }
  };
  auto add = [](Row& to, const Row& r) {
    Decimal* a[] = {&to.ost0, &to.debg, &to.kreg, &to.ost1, &to.debm, &to.krem, &to.debd, &to.kred, &to.ost2};
    const Decimal* b[] = {&r.ost0, &r.debg, &r.kreg, &r.ost1, &r.debm, &r.krem, &r.debd, &r.kred, &r.ost2};
    for (int i = 0; i < 9; ++i) *a[i] = *a[i] + *b[i];
  };
  // The key texts are copied only when a row is new; amounts are added each time. The function
  // runs twice below, first on the raw input and later on the finished rows.
  auto group = [&](const std::vector<Row>& in) {
    std::map<Key, Row> g;
    for (const Row& r : in) {
      Key k{rtrim(r.vo), rtrim(r.ved), rtrim(r.bk), rtrim(r.ndnk)};
      auto [it, fresh] = g.try_emplace(k);
      if (fresh) { it->second.vo = k.vo; it->second.ved = k.ved; it->second.bk = k.bk; it->second.ndnk = k.ndnk; }
      add(it->second, r);
    }
    return g;
  };
  std::vector<Row> input;
  // One entry becomes two rows, a debit and a credit of the same sum, so the postings as a whole
  // stay in balance. A closing account that December did not have gets its row this way.
  for (const OrderLine& l : q29) {
    if (l.total()) continue;
    Row d;
    d.vo = l.vo1; d.ved = l.ved1; d.bk = l.bk1; d.ndnk = l.ndnk1; d.debg = d.debm = l.ost2;
    input.push_back(d);
    Row c;
    c.vo = l.vo2; c.ved = l.ved2; c.bk = l.bk2; c.ndnk = l.ndnk2; c.kreg = c.krem = l.ost2;
    input.push_back(c);
  }
  // Old total rows are dropped because they hold balances from before closing; new ones are
  // computed below.
  for (const Row& r : kg12)
    if (!r.bk.contains(QStringLiteral("Всего"))) input.push_back(r);

  std::vector<Row> rows;
  for (auto& [k, r] : group(input)) {
    // The entries carry no ost2 and the sum still holds December's value, so the balance is worked
    // out again from the opening balance and the turnovers. This must come before the totals,
    // which add up ost2 as it stands.
    r.ost2 = r.ost0 + r.debg - r.kreg;
    rows.push_back(r);
  }
  // A total row per kind and the first eight characters of the account.
  std::map<std::pair<QString, QString>, Row> totals;
  // The account "1 401 20 211 0" gives the head "1 401 20" and the total account "1 401 20 000".
  // The department stays empty, so one total covers all departments of a kind. Totals go into a
  // separate map first, since appending to `rows` inside this loop would invalidate it.
  for (const Row& r : rows) {
    const QString head = r.ndnk.left(8);
    auto [it, fresh] = totals.try_emplace({r.vo, head});
    if (fresh) { it->second.vo = r.vo; it->second.bk = QStringLiteral("Всего"); it->second.ndnk = head + QStringLiteral(" 000"); }
    add(it->second, r);
  }
  for (auto& [k, t] : totals) rows.push_back(t);
  for (Row& r : rows)
    if (r.ndnk.contains(QStringLiteral("402 03")) || r.ndnk.contains(QStringLiteral("401 03"))) {
      r.vo = QStringLiteral("3");
      r.ved.clear();
    }
  std::vector<Row> out;
  // Changing the kind and clearing the department can leave several rows with the same key, so
  // they are merged here. Here ost2 is simply added, which agrees with the formula above because
  // that is itself a sum.
  for (auto& [k, r] : group(rows)) out.push_back(r);
  // The department is not compared. Rows equal in kind, code and account come out of the map
  // ordered by department, and the stable sort preserves that.
  std::stable_sort(out.begin(), out.end(), [](const Row& a, const Row& b) {
    if (int c = compareText(a.vo, b.vo)) return c < 0;
    if (int c = compareText(a.bk, b.bk)) return c < 0;
    return compareText(a.ndnk, b.ndnk) < 0;
  });
  return out;
}

// The names serve both for declaring the fields and for filling them, and must stay in step with
// the pointers in `a`. The row number in an error message counts from 1 in the sorted output.
void writeClosedLedger(const QString& path, const std::vector<Row>& rows) {
  std::vector<DbfField> fields{DbfField::C(QStringLiteral("vo"), 1), DbfField::C(QStringLiteral("ved"), 3),
                               DbfField::C(QStringLiteral("bk"), 28), DbfField::C(QStringLiteral("ndnk"), 14)};
  static const char* names[] = {"ost0", "debg", "kreg", "ost1", "debm", "krem", "debd", "kred", "ost2"};
  for (const char* n : names) fields.push_back(DbfField::N(QLatin1String(n), 16, 2));
  replaceTable(path, fields, [&](DbfTable& t) {
    int n = 0;
    for (const Row& r : rows) {
      ++n;
      DbfRecord rec = t.blank();
      rec.set(QStringLiteral("vo"), r.vo); rec.set(QStringLiteral("ved"), r.ved);
      rec.set(QStringLiteral("bk"), r.bk); rec.set(QStringLiteral("ndnk"), r.ndnk);
      const Decimal* a[] = {&r.ost0, &r.debg, &r.kreg, &r.ost1, &r.debm, &r.krem, &r.debd, &r.kred, &r.ost2};
      for (int i = 0; i < 9; ++i) setAmount(rec, t, names[i], *a[i], n);
      t.append(rec);
    }
  });
}

// December is read again from disk at the moment of saving, while the order comes from the caller.
// Reading is inside the try too, so an Error there also ends in a message and false. The handler
// for a busy file stands first so that the user is told to retry instead of getting the general
// text.
bool saveClosedLedger(const QString& folder, const std::vector<OrderLine>& q29) {
  const QString path = closedLedgerPath(folder);
  try {
    const auto kg12 = readLedger(ledger::ledgerPath(folder, QStringLiteral("12")));
    writeClosedLedger(path, closedLedger(q29, kg12));
    return true;
  } catch (const FileInUse&) {
    ui::interaction().message(QStringLiteral("Файл занят. Повторите попытку."));
  } catch (const Error& e) {
    ui::interaction().message(e.message() + QStringLiteral("\nГлавная книга после закрытия не записана, прежний файл сохранён."));
  }
  return false;
}

// The state after closing is dated the first day of the following year: 2023 gives "01.01.2024".
QString closedLedgerTitle(int year) {
  return QStringLiteral("Главная книга после закрытия на 01.01.") + QString::number(year + 1);
}

}  // namespace orve::books::closing
