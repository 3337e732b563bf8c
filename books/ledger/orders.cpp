/*
 * Computes the orders shown by the tool-bar presses and stores them. The computing functions read
 * rows, sum amounts in ordered maps keyed by accounts and codes, and append a total row, so their
 * output order does not depend on the order of the input. Storing follows two ways: work tables
 * and order files are rebuilt under a temporary name and swapped in whole, while postings and
 * classifier rows are changed in place under locks and in a transaction. Failures travel as
 * exceptions up to the `save...` and `storeCarryOver` functions, which turn them into messages and
 * a bool.
 */
#include "books/ledger/orders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <unistd.h>
#include <cerrno>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <map>
#include <tuple>

#include "platform/core/codepage.h"
#include "platform/core/paths.h"
#include "platform/dbf/journal.h"
#include "platform/ui/interaction.h"
#include "refdata/widths.h"
#include "shell/browsekit.h"
#include "statement/store.h"
#include "workstation/fset.h"

namespace orve::books::orders {

namespace {

namespace w = refdata::width;

// Removes blanks inside the text as well as at its ends, so "401 10 1" and "401101" become the
// same key.
QString noBlanks(QString s) { return s.remove(QLatin1Char(' ')); }
// A missing column reads as blank instead of failing, so tables whose structure lacks some of
// these fields still work. Code that cannot do without a column uses requireField instead.
QString txt(const DbfRecord& r, const DbfTable& t, const char* f) {
  const int i = t.fieldIndex(QLatin1String(f));
  return i < 0 ? QString() : r.text(i);
}
// The numeric counterpart of `txt`: a missing column counts as zero in the sums.
Decimal num(const DbfRecord& r, const DbfTable& t, const char* f) {
  const int i = t.fieldIndex(QLatin1String(f));
  return i < 0 ? Decimal() : r.number(i);
}
// Skips a column the table does not have, so the same filling code fits databases of differing
// structure.
void put(DbfRecord& r, const DbfTable& t, const char* f, const Value& v) {
  if (t.fieldIndex(QLatin1String(f)) >= 0) r.set(QLatin1String(f), v);
}

// A map key of texts compared as the tables compare them (trailing blanks ignored).
struct TextKey {
  std::vector<QString> parts;
  // Since "A" and "A " compare equal, they share one map entry, and the entry keeps the spelling
  // of the row that came first. When one key is the beginning of the other, the shorter sorts
  // first.
  bool operator<(const TextKey& o) const {
    for (size_t i = 0; i < parts.size() && i < o.parts.size(); ++i)
      if (int c = compareText(parts[i], o.parts[i])) return c < 0;
    return parts.size() < o.parts.size();
  }
};

// The file held exclusively from the first read to the swap; a missing one is made under the
// temporary name.
void replaceHeld(const QString& path, const std::vector<DbfField>& fields, const std::function<void(DbfTable&)>& fill) {
  replaceWhole(path, path + QStringLiteral(".nw$"), fields, fill);
}

// Marks with the account's blanks removed: the operations' accounts are unformatted.
QSet<QString> plainMarks(const closing::Marks& marks) {
  // Rebuilds marks of the form kind|account: "1|401 10" becomes "1|40110". isMarked builds its key
  // by the same steps, and the two must stay alike or no account would match.
  QSet<QString> out;
  for (const QString& m : marks) {
    const qsizetype bar = m.indexOf(QLatin1Char('|'));
    out.insert(m.left(bar).trimmed() + QLatin1Char('|') + noBlanks(m.mid(bar + 1)));
  }
  return out;
}

}  // namespace

// ---- Closing by operations ----

std::vector<OpPosting> readOperations(const QString& q36Path) {
  // Deleted rows are left out and trailing blanks cut; leading blanks stay, as rtrim touches the
  // right end alone.
  std::vector<OpPosting> out;
  auto t = DbfTable::open(q36Path, OpenMode::ReadOnly);
  t->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    OpPosting p;
    p.kod = rtrim(txt(r, *t, "kod")); p.nrs = rtrim(txt(r, *t, "nrs")); p.nomb = rtrim(txt(r, *t, "nomb"));
    p.nd = rtrim(txt(r, *t, "nd")); p.nk = rtrim(txt(r, *t, "nk"));
    p.prd = rtrim(txt(r, *t, "prd")); p.prk = rtrim(txt(r, *t, "prk"));
    p.sumd = num(r, *t, "sumd"); p.sumk = num(r, *t, "sumk");
    out.push_back(p);
    return true;
  });
  return out;
}

// Tests the two sides of a posting separately, so one posting can add to both maps, one or
// neither. The sums are then turned into closing lines opposite `kOperationsAccount`, with a total
// at the end.
std::vector<OpLine> operationsOrder(const std::vector<OpPosting>& q36, const closing::Marks& marks) {
  const QSet<QString> marked = plainMarks(marks);
  auto isMarked = [&](const QString& kind, const QString& acc) {
    // The first test keeps a posting with an empty account from matching a mark whose account part
    // is empty.
    return !acc.trimmed().isEmpty() && marked.contains(kind.trimmed() + QLatin1Char('|') + noBlanks(acc));
  };
  std::map<TextKey, Decimal> credit, debit;  // per counterparty, bank, account, code
  for (const OpPosting& p : q36) {
    if (isMarked(p.prd, p.nd)) {
      // A new key starts from a zero Decimal, so the first amount needs no special case. The order
      // of the key parts matters: addLines reads them back by index, account at 2 and code at 3.
      Decimal& s = debit[TextKey{{p.nrs, p.nomb, noBlanks(p.nd), p.kod}}];
      s = s + p.sumd;
    }
    if (isMarked(p.prk, p.nk)) {
      Decimal& s = credit[TextKey{{p.nrs, p.nomb, noBlanks(p.nk), p.kod}}];
      s = s + p.sumk;
    }
  }
  std::vector<OpLine> out;
  Decimal total;
  auto addLines = [&](const std::map<TextKey, Decimal>& g, bool debitAccount) {
    for (const auto& [k, v] : g) {
      // Entries that cancel out, such as 50 and -50 under one key, need no closing line.
      if (v.isZero()) continue;
      OpLine l;
      l.nrs = k.parts[0]; l.nomb = k.parts[1]; l.bk1 = k.parts[3]; l.ost0 = v;
      // The flag puts the marked account on the debit side and the closing account opposite, or
      // the reverse. A credit sum of 100 on account X gives debit X, credit `kOperationsAccount`,
      // 100.
      l.nd = debitAccount ? k.parts[2] : QString::fromLatin1(kOperationsAccount);
      l.nk = debitAccount ? QString::fromLatin1(kOperationsAccount) : k.parts[2];
      out.push_back(l);
      total = total + v;
    }
  };
  addLines(credit, true);   // a credit entry is closed by debiting the account
  addLines(debit, false);   // a debit entry by crediting it
  // Added even when there were no lines, so the table has at least this row, with a zero sum.
  OpLine t;
  t.bk1 = QStringLiteral("Итого");
  t.ost0 = total;
  out.push_back(t);
  return out;
}

QString operationsTitle(const QString& zzko) {
  return QStringLiteral("Мемориальный ордер по закрытию счетов по операциям ") + zzko;
}

QString memord1Path(const QString& folder) { return paths::resolveIn(folder, QStringLiteral("ispol/memord1.dbf")); }

std::vector<DbfField> opLineFields() {
  return {DbfField::C(QStringLiteral("nrs"), w::nrs),  DbfField::C(QStringLiteral("nomb"), w::nomb),
          DbfField::C(QStringLiteral("nd"), w::account), DbfField::C(QStringLiteral("nk"), w::account),
          DbfField::C(QStringLiteral("bk1"), 30),      DbfField::N(QStringLiteral("ost0"), 16, 2)};
}

// Returns the total row along with the others; storeOperationsOrder is the one that leaves it out.
std::vector<OpLine> readOpLines(const QString& path) {
  std::vector<OpLine> out;
  auto t = DbfTable::open(path, OpenMode::ReadOnly);
  t->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    OpLine l;
    l.nrs = rtrim(txt(r, *t, "nrs")); l.nomb = rtrim(txt(r, *t, "nomb")); l.nd = rtrim(txt(r, *t, "nd"));
    l.nk = rtrim(txt(r, *t, "nk")); l.bk1 = rtrim(txt(r, *t, "bk1")); l.ost0 = num(r, *t, "ost0");
    out.push_back(l);
    return true;
  });
  return out;
}

namespace {
void fillOpLines(DbfTable& t, const std::vector<OpLine>& lines) {
  for (const OpLine& l : lines) {
    DbfRecord r = t.blank();
    r.set(QStringLiteral("nrs"), l.nrs); r.set(QStringLiteral("nomb"), l.nomb); r.set(QStringLiteral("nd"), l.nd);
    r.set(QStringLiteral("nk"), l.nk); r.set(QStringLiteral("bk1"), l.bk1);
    // An amount too long for sixteen characters with two decimals raises an Error rather than
    // being stored damaged. It is thrown while the temporary table is being filled, so the present
    // file is not replaced.
    if (!l.ost0.toField(16, 2)) throw Error(QStringLiteral("Сумма %1 не помещается в поле").arg(l.ost0.toString()), t.path());
    r.set(QStringLiteral("ost0"), l.ost0);
    t.append(r);
  }
}
}  // namespace

void writeOpLines(const QString& path, const std::vector<OpLine>& lines) {
  replaceHeld(path, opLineFields(), [&](DbfTable& t) { fillOpLines(t, lines); });
}

// Replaces the stored lines of the organisations in this order and keeps those of others. If the
// file holds two rows of A and one of B and the order has three lines of A, it ends with four
// rows. Saving the same order twice therefore does not double it.
void storeOperationsOrder(const QString& path, const std::vector<OpLine>& q23) {
  std::map<TextKey, Decimal> grouped;
  QSet<QString> organisations;
  for (const OpLine& l : q23) {
    // The total row of the work table must not reach the file as if it were a posting.
    if (l.total()) continue;
    Decimal& s = grouped[TextKey{{l.nrs, l.nomb, l.nd, l.nk, l.bk1}}];
    s = s + l.ost0;
    // An organisation is the pair of account and bank number. The key built in the scan below must
    // have the same form, or old rows would be kept beside their replacements.
    organisations.insert(rtrim(l.nrs) + QLatin1Char('|') + rtrim(l.nomb));
  }
  std::vector<OpLine> rows;
  // The new lines come first and the kept rows of other organisations are added behind them.
  for (const auto& [k, v] : grouped) rows.push_back({k.parts[0], k.parts[1], k.parts[2], k.parts[3], k.parts[4], v});
  // The old file stays open exclusively from the read of the kept rows to the swap.
  // A missing file is first made empty under a name of this process and linked into place, so
  // of two stations creating it one makes it and both then take turns on it.
  if (!QFileInfo::exists(path)) {
    const QString fresh = path + QStringLiteral(".%1").arg(QCoreApplication::applicationPid());
    // Clears a leftover of an earlier process that had the same number and stopped before its own
    // removal.
    QFile::remove(fresh);
    // Synced before it is linked, so the file is complete on disk by the time it appears under the
    // real name.
    DbfTable::create(fresh, opLineFields())->sync();
    // A hard link fails when the name already exists, where a rename would overwrite a file
    // another station has just made. The temporary name can go afterwards, because the link keeps
    // the file.
    const bool linked = ::link(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()) == 0;
    // Saved at once, as the removal on the next line may change errno.
    const int err = errno;
    QFile::remove(fresh);
    // EEXIST means another station made the file first, which serves just as well.
    if (!linked && err != EEXIST) throw Error(QStringLiteral("Файл не создан"), path);
  }
  // Declared outside the inner block so that the exclusive handle lives until the function
  // returns. Closed earlier, it would let another station write between the read and the swap, and
  // its rows would be lost.
  std::unique_ptr<DbfTable> old;
  {
    old = DbfTable::open(path, OpenMode::Exclusive);
    old->scan([&](const DbfRecord& r) {
      // Deleted rows are not carried over, so each save also packs the file.
      if (!r.deleted() && !organisations.contains(rtrim(txt(r, *old, "nrs")) + QLatin1Char('|') + rtrim(txt(r, *old, "nomb"))))
        rows.push_back({rtrim(txt(r, *old, "nrs")), rtrim(txt(r, *old, "nomb")), rtrim(txt(r, *old, "nd")), rtrim(txt(r, *old, "nk")),
                        rtrim(txt(r, *old, "bk1")), num(r, *old, "ost0")});
      return true;
    });
  }
  writeOpLines(path, rows);
}

bool saveOperationsOrder(const QString& folder, const std::vector<OpLine>& q23) {
  try {
    // The storing function reports by exceptions; here they become a message and false. In the
    // failure text the old file is said to be kept, which rests on the swap coming last.
    storeOperationsOrder(memord1Path(folder), q23);
  } catch (const FileInUse&) {
    ui::interaction().message(QStringLiteral("Файл занят. Повторите попытку."));
    return false;
  } catch (const Error& e) {
    ui::interaction().message(e.message() + QStringLiteral("\nОрдер не записан, прежний файл сохранён."));
    return false;
  }
  ui::interaction().message(QStringLiteral("Выполена запись ордера"));
  return true;
}

// ---- Carry-over of account 19 ----

std::vector<CarryRow> readStatement19(const QString& q11Path) {
  // Takes the balance from `ost1` and returns the rows unfiltered apart from deleted ones;
  // subtotals and zero balances are removed later by carryOver.
  std::vector<CarryRow> out;
  auto t = DbfTable::open(q11Path, OpenMode::ReadOnly);
  t->scan([&](const DbfRecord& r) {
    if (!r.deleted())
      out.push_back({rtrim(txt(r, *t, "chet")), rtrim(txt(r, *t, "nomb")), rtrim(txt(r, *t, "god")), rtrim(txt(r, *t, "kod")),
                     num(r, *t, "ost1")});
    return true;
  });
  return out;
}

std::vector<CarryRow> carryOver(const std::vector<CarryRow>& q11) {
  std::vector<CarryRow> out;
  Decimal total;
  for (const CarryRow& r : q11) {
    // The statement's own total rows are dropped, otherwise their amounts would be added a second
    // time. Negative balances pass. Rows of 100, 0 and a statement total of 100 give one row of
    // 100 and a new total of 100.
    if (r.chet.contains(QStringLiteral("ИТОГО")) || r.ost.isZero()) continue;
    out.push_back(r);
    total = total + r.ost;
  }
  // The total row is present even when nothing is carried, so the result has at least one row.
  out.push_back({QStringLiteral("ИТОГО"), QString(), QString(), QString(), total});
  return out;
}

QString nextYearFolder(const QString& puth, const QString& grgod) {
  // A year is four digits: any other text (a two-digit "24", a blank) names no year folder,
  // rather than a folder of some other name that happens to hold those digits.
  static const QRegularExpression fourDigits(QStringLiteral("^[0-9]{4}$"));
  const QString from = grgod.trimmed();
  // "9999" is refused because adding one would give five digits.
  if (!fourDigits.match(from).hasMatch() || from == QLatin1String("9999")) return QString();
  const QString to = QString::number(from.toInt() + 1);
  // The candidate is built by exchanging one year for the other, such as "2024" for "2025". If it
  // equals `puth`, the path held no year to exchange, and the empty result keeps the caller from
  // writing into the current year's folder.
  const QString next = workstation::yearCandidate(puth, from, to);
  return next == puth ? QString() : next;
}

// Shared by the work table `q48` and the stored `nev00`, since writeCarryOver writes both.
std::vector<DbfField> nev00Fields() {
  return {DbfField::C(QStringLiteral("chet"), 20), DbfField::C(QStringLiteral("nomb"), 3), DbfField::C(QStringLiteral("god"), 5),
          DbfField::C(QStringLiteral("kod"), 30), DbfField::N(QStringLiteral("ost_nv"), 16, 2)};
}

void writeCarryOver(const QString& path, const std::vector<CarryRow>& q48) {
  // The hold is taken before the replacement starts and released when the function returns, after
  // the swap.
  ExclusiveHold hold(path);
  replaceHeld(path, nev00Fields(), [&](DbfTable& t) {
    for (const CarryRow& c : q48) {
      DbfRecord r = t.blank();
      r.set(QStringLiteral("chet"), c.chet); r.set(QStringLiteral("nomb"), c.nomb); r.set(QStringLiteral("god"), c.god);
      r.set(QStringLiteral("kod"), c.kod);
      // Checked before the value is set, so a sum that does not fit stops the write while the old
      // file is still in place.
      if (!c.ost.toField(16, 2)) throw Error(QStringLiteral("Сумма %1 не помещается в поле").arg(c.ost.toString()), t.path());
      r.set(QStringLiteral("ost_nv"), c.ost);
      t.append(r);
    }
  });
}

// `nextFolder` is the path as the user knows it and appears in the messages; `realNextFolder` is
// the resolved one that is tested and written to. The folder itself is not created here, only
// `ispol` inside it.
bool storeCarryOver(const QString& nextFolder, const QString& realNextFolder, const std::vector<CarryRow>& q48) {
  if (nextFolder.isEmpty() || realNextFolder.isEmpty() || !QFileInfo(realNextFolder).isDir()) {
    ui::interaction().message(QStringLiteral("Выполните создание базы данныx на следующий год и повторите операцию"),
                              QStringLiteral("Не создана база данныx ") + paths::shown(nextFolder));
    return false;
  }
  try {
    QDir(realNextFolder).mkpath(QStringLiteral("ispol"));
    // Replaces the whole table, so repeating the carry-over after a correction leaves the new rows
    // alone and not both sets.
    writeCarryOver(paths::resolveIn(realNextFolder, QStringLiteral("ispol/nev00.dbf")), q48);
  } catch (const FileInUse&) {
    ui::interaction().message(QStringLiteral("Файл занят. Повторите попытку."));
    return false;
  } catch (const Error& e) {
    ui::interaction().message(e.message());
    return false;
  }
  ui::interaction().wait(QStringLiteral("Выполнен перенос остатков по счету 19 в базу данныx ") + paths::shown(nextFolder), 2, true);
  return true;
}

// ---- The register's order ----

QHash<QString, QString> correspondenceNames(const QString& tsp4Path) {
  // Keyed by debit and credit account. When a pair occurs twice the later row wins, since insert
  // overwrites.
  QHash<QString, QString> out;
  auto t = DbfTable::open(tsp4Path, OpenMode::Shared);
  t->scan([&](const DbfRecord& r) {
    if (!r.deleted()) out.insert(rtrim(txt(r, *t, "nd")) + QLatin1Char('|') + rtrim(txt(r, *t, "nk")), rtrim(txt(r, *t, "im")));
    return true;
  });
  return out;
}

std::vector<RegLine> registerOrder(DbfTable& q01, const QHash<QString, QString>& names) {
  std::map<TextKey, Decimal> g;
  q01.scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    // Trailing blanks are cut in the key so that the name lookup below, which compares exactly,
    // finds the pairs built in the same way by correspondenceNames.
    Decimal& s = g[TextKey{{rtrim(txt(r, q01, "nd")), rtrim(txt(r, q01, "nk"))}}];
    s = s + num(r, q01, "sumst");
    return true;
  });
  std::vector<RegLine> out;
  Decimal total;
  for (const auto& [k, v] : g) {
    // A pair without a name gets an empty text and still counts in the total.
    out.push_back({k.parts[0], k.parts[1], names.value(k.parts[0] + QLatin1Char('|') + k.parts[1]), v});
    total = total + v;
  }
  out.push_back({QString(), QString(), QStringLiteral("ИТОГО ПО ОРДЕРУ "), total});
  return out;
}

// ---- Information transfer ----

QSet<QString> commaList(const QString& list, int width) {
  // Splits at commas and asterisks. With width 4, "12*345678" gives "12" padded with two blanks
  // and "3456": short parts are filled and long ones cut. Blanks around a part are kept, and a
  // part of blanks alone is dropped.
  QSet<QString> out;
  for (const QString& part : list.split(QRegularExpression(QStringLiteral("[,*]")), Qt::SkipEmptyParts))
    if (!part.trimmed().isEmpty()) out.insert(width > 0 ? part.leftJustified(width, QLatin1Char(' '), true) : part);
  return out;
}

std::vector<DbfField> transferFields() {
  return {DbfField::D(QStringLiteral("dv")),           DbfField::C(QStringLiteral("chet"), w::chet),
          DbfField::C(QStringLiteral("nbank"), w::nomb), DbfField::C(QStringLiteral("nd"), w::account),
          DbfField::C(QStringLiteral("nk"), w::account), DbfField::C(QStringLiteral("ndu"), w::account),
          DbfField::C(QStringLiteral("nku"), w::account), DbfField::N(QStringLiteral("sumstu"), 16, 2),
          DbfField::N(QStringLiteral("sumst"), 16, 2),  DbfField::N(QStringLiteral("ost"), 16, 2)};
}

std::vector<TransferRow> transferRows(const TransferInput& in) {
  // Fills or cuts to exactly `n` characters, so keys joined from two padded values have a fixed
  // border between them and cannot run together.
  auto pad = [](const QString& s, int n) { return s.leftJustified(n, QLatin1Char(' '), true); };
  std::vector<TransferRow> own, parent;
  // Own side: transferred postings (`z_v` "1") whose pair is no target of the own correspondences.
  {
    // Account pairs that appear as targets `nd1` and `nk1` in the own table; postings with such a
    // pair are left out of the own side below.
    QSet<QString> targets;
    auto ts = DbfTable::open(in.ownTsp4, OpenMode::Shared);
    ts->scan([&](const DbfRecord& r) {
      if (!r.deleted()) targets.insert(rtrim(txt(r, *ts, "nd1")) + QLatin1Char('|') + rtrim(txt(r, *ts, "nk1")));
      return true;
    });
    std::map<std::tuple<QDate, QString, QString, QString, QString>, Decimal> g;
    auto td = DbfTable::open(in.ownTd01, OpenMode::Shared);
    // The condition is compiled against this table, which is why the parent's table gets a filter
    // of its own from the same text.
    const shell::TableFilter filter = shell::TableFilter::condition(in.filterText, *td);
    QSet<QString> counterparties;
    if (!in.ownBsporg1.isEmpty()) {
      auto org = DbfTable::open(in.ownBsporg1, OpenMode::Shared);
      org->scan([&](const DbfRecord& r) {
        // A `korg1` of "-" keeps the organisation out of the set, and its postings are then
        // skipped.
        if (!r.deleted() && txt(r, *org, "korg1").trimmed() != u"-")
          counterparties.insert(pad(txt(r, *org, "nrs"), w::nrs) + pad(txt(r, *org, "nomb"), w::nomb));
        return true;
      });
    }
    td->scan([&](const DbfRecord& r) {
      if (r.deleted() || txt(r, *td, "z_v").trimmed() != u"1") return true;
      if (!filter.pass(r)) return true;
      if (!in.ownBsporg1.isEmpty() && !counterparties.contains(pad(txt(r, *td, "nrs"), w::nrs) + pad(txt(r, *td, "nomb"), w::nomb)))
        return true;
      const QString nd = rtrim(txt(r, *td, "nd")), nk = rtrim(txt(r, *td, "nk"));
      if (targets.contains(nd + QLatin1Char('|') + nk)) return true;
      // These keys are plain strings compared exactly, unlike TextKey, so each text is trimmed on
      // the right first. The date is a required column, while the others may be absent.
      Decimal& s = g[{r.date(td->requireField(QStringLiteral("dv"))), rtrim(txt(r, *td, "chet")), rtrim(txt(r, *td, "nbank")), nd, nk}];
      s = s + num(r, *td, "sumst");
      return true;
    });
    for (const auto& [k, v] : g) {
      TransferRow t;
      // Unpacks the key in the order it was built; a change to the tuple must be made in both
      // places.
      std::tie(t.dv, t.chet, t.nbank, t.nd, t.nk) = k;
      t.sumst = v;
      own.push_back(t);
    }
  }
  // Parent side: postings with a mapped correspondence, mapped onto the own chart.
  {
    // From the parent's debit, its mark, credit and its mark to the own account pair. Rows without
    // both targets are not entered, so their postings fall out at the lookup further down.
    QHash<QString, std::pair<QString, QString>> map;
    auto ts = DbfTable::open(in.parentTsp4, OpenMode::Shared);
    ts->scan([&](const DbfRecord& r) {
      const QString nd1 = rtrim(txt(r, *ts, "nd1")), nk1 = rtrim(txt(r, *ts, "nk1"));
      if (!r.deleted() && !nd1.trimmed().isEmpty() && !nk1.trimmed().isEmpty())
        map.insert(rtrim(txt(r, *ts, "nd")) + u'|' + rtrim(txt(r, *ts, "prd")) + u'|' + rtrim(txt(r, *ts, "nk")) + u'|' +
                       rtrim(txt(r, *ts, "prk")),
                   {nd1, nk1});
      return true;
    });
    const QString rkr = in.vvvrkr.trimmed(), mf = in.vvvmf.trimmed();
    using Key = std::tuple<QDate, QString, QString, QString, QString, QString, QString>;
    std::map<Key, Decimal> g;
    auto td = DbfTable::open(in.parentTd01, OpenMode::Shared);
    const shell::TableFilter filter = shell::TableFilter::condition(in.filterText, *td);
    const int fdv = td->requireField(QStringLiteral("dv"));
    td->scan([&](const DbfRecord& r) {
      if (r.deleted()) return true;
      const QString nd = rtrim(txt(r, *td, "nd")), nk = rtrim(txt(r, *td, "nk")), prd = rtrim(txt(r, *td, "prd")),
                    prk = rtrim(txt(r, *td, "prk"));
      auto m = map.constFind(nd + u'|' + prd + u'|' + nk + u'|' + prk);
      if (m == map.constEnd()) return true;
      if (!rkr.isEmpty() || !mf.isEmpty()) {
        // Joined with blanks so that a code cannot match across two neighbouring values: "12" and
        // "3" give "12 3", which does not contain "123".
        const QString codes = QStringList{txt(r, *td, "rasdd1").left(3), txt(r, *td, "rasdd").left(3), txt(r, *td, "ist1").left(3),
                                          txt(r, *td, "ist").left(3), txt(r, *td, "rk"), txt(r, *td, "rk1")}
                                  .join(QLatin1Char(' '));
        // One of the two codes found anywhere in the joined text is enough. With both settings
        // blank this check is skipped as a whole.
        if (!((!rkr.isEmpty() && codes.contains(rkr)) || (!mf.isEmpty() && codes.contains(mf)))) return true;
      }
      if (!filter.pass(r)) return true;
      if (in.excluded.contains(pad(txt(r, *td, "nrs"), w::nrs) + pad(txt(r, *td, "nomb"), w::nomb))) return true;
      // A pair listed in `transfers` is dropped only when both code columns are blank; one filled
      // column keeps the posting.
      const bool noTransferCode = txt(r, *td, "rasddr1").trimmed().isEmpty() && txt(r, *td, "rasddr").trimmed().isEmpty();
      if (noTransferCode && in.transfers.contains(pad(nd, w::account) + pad(nk, w::account))) return true;
      // The mapped own pair comes before the parent's pair, so parent rows line up with own rows
      // by `nd` and `nk`, and the parent's accounts survive as `ndu` and `nku`.
      Decimal& s = g[{r.date(fdv), rtrim(txt(r, *td, "chet")), rtrim(txt(r, *td, "nbank")), m->first, m->second, nd, nk}];
      s = s + num(r, *td, "sumst");
      return true;
    });
    for (const auto& [k, v] : g) {
      TransferRow t;
      std::tie(t.dv, t.chet, t.nbank, t.nd, t.nk, t.ndu, t.nku) = k;
      t.sumstu = v;
      parent.push_back(t);
    }
  }
  // Own rows must come before the parent's: transferOrder takes `ndu` and `nku` from the last row
  // of a group, and own rows have them empty.
  own.insert(own.end(), parent.begin(), parent.end());
  return own;
}

std::vector<TransferRow> transferOrder(const std::vector<TransferRow>& rows, bool byDate, const QDate& rdv) {
  using Key = std::tuple<QDate, QString, QString, QString>;
  std::map<Key, TransferRow> g;
  for (const TransferRow& r : rows) {
    // Without `byDate` the date is the fixed `rdv` and the bank account is empty, so these parts
    // are equal throughout and the grouping falls to the account pair.
    const Key k = byDate ? Key{r.dv, r.chet, r.nd, r.nk} : Key{rdv, QString(), r.nd, r.nk};
    auto [it, fresh] = g.try_emplace(k);
    TransferRow& t = it->second;
    // The key fields are copied when the group is created; later rows of the group add amounts and
    // replace the parent's accounts.
    if (fresh) std::tie(t.dv, t.chet, t.nd, t.nk) = k;
    t.sumstu = t.sumstu + r.sumstu;
    t.sumst = t.sumst + r.sumst;
    t.ndu = r.ndu;  // the last row's: filled whenever the parent has rows for the group
    t.nku = r.nku;
  }
  std::vector<TransferRow> out;
  TransferRow total;
  total.total = true;
  for (auto& [k, t] : g) {
    // Own amount less the parent's: 500 against 300 gives 200, and a posting found in the parent
    // alone gives a negative difference. Groups that agree stay in the list with 0.
    t.ost = t.sumst - t.sumstu;
    total.sumstu = total.sumstu + t.sumstu;
    total.sumst = total.sumst + t.sumst;
    out.push_back(t);
  }
  total.ost = total.sumst - total.sumstu;
  out.push_back(total);
  return out;
}

// ---- A lower budget's register ----

std::vector<DbfRecord> registerPostings(DbfTable& q03, DbfTable& td01, const RegisterSettings& s) {
  // Builds the postings in memory and writes nothing. `td01` supplies the record structure, and
  // columns it lacks are skipped.
  std::vector<DbfRecord> out;
  const bool from2016 = s.grgod >= 2016;
  // Positions are 1-based and inclusive.
  auto part = [](const QString& code, int from, int to) { return code.mid(from - 1, to - from + 1); };
  q03.scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    DbfRecord p = td01.blank();
    put(p, td01, "dv", s.rdv);
    put(p, td01, "chet", s.vvvrcht);
    put(p, td01, "nbank", s.vvvnomb);
    put(p, td01, "nomb", QStringLiteral(" "));
    put(p, td01, "krn", s.rkrn);
    // The lower budget's code becomes the posting's account `nrs`; writeRegister makes sure that
    // the organisations table has a row for it.
    put(p, td01, "nrs", txt(r, q03, "krn"));
    put(p, td01, "sumst", num(r, q03, "sumst"));
    put(p, td01, "edizm", 1);
    put(p, td01, "nd", txt(r, q03, "nd"));
    put(p, td01, "nk", txt(r, q03, "nk"));
    put(p, td01, "klient", s.stamp);
    // Pass 0 reads `bk` and `rk` and fills the plain columns, pass 1 reads `bk1` and `rk1` and
    // fills the same names with "1" added.
    for (int side = 0; side < 2; ++side) {
      const QString sfx = side ? QStringLiteral("1") : QString();
      const QString code = txt(r, q03, side ? "bk1" : "bk");
      const QString rk = txt(r, q03, side ? "rk1" : "rk");
      // The first character of the code decides which group of columns is filled; the other groups
      // are set empty. An empty code matches none of the three and clears them all.
      const QChar kind = code.isEmpty() ? QChar() : code.at(0);
      auto set = [&](const char* f, const QString& v) {
        const QString name = QLatin1String(f) + sfx;
        if (td01.fieldIndex(name) >= 0) p.set(name, v);
      };
      set("ist", kind == u'3' ? rk + part(code, 3, 25) : QString());
      set("rasdd", kind == u'1' ? rk + part(code, 3, 24) : QString());
      // For expense codes the cut depends on the year. From 2016 `cst` takes positions 8 to 18,
      // eleven characters, and before that 8 to 15, eight characters, which moves `cstv` and `st`
      // three places to the left.
      const bool expense = kind == u'2';
      set("rasdr", expense ? part(code, 3, 7) : QString());
      set("cst", expense ? (from2016 ? part(code, 8, 18) : part(code, 8, 15)) : QString());
      set("cstv", expense ? (from2016 ? part(code, 19, 22) : part(code, 16, 19)) : QString());
      set("st", expense ? (from2016 ? part(code, 23, 26) : part(code, 20, 23)) : QString());
      set("rk", expense ? s.vvvrkr : QString());
    }
    out.push_back(p);
    return true;
  });
  return out;
}

namespace {
const QString kRegisterProgressTitle = QStringLiteral("Запись реестра");
const QString kRegisterProgressText = QStringLiteral("Запись реестра в областную базу данных");
constexpr uint32_t kRegisterProgressFrom = 100000;  // postings read and written from which the window shows
// 16384 records, both the interval between progress steps during the scan and the batch size of
// the appends.
constexpr uint32_t kRegisterProgressEvery = 1u << 14;
// The user's cancel in the progress window: the transaction is rolled back.
struct RegisterCancelled {};
}  // namespace

RegisterResult writeRegister(DbfTable& q03, const QString& td01Path, const QString& bsporg1Path, const RegisterSettings& s,
                             bool progressWindow) {
  // Adds missing organisations, marks the earlier postings of this register deleted and appends
  // the new ones, under locks on both files. It shows no messages itself; the outcome and error
  // text go back to saveRegister.
  RegisterResult res;
  std::unique_ptr<DbfTable> td, org;
  try {
    td = DbfTable::open(td01Path);
    org = DbfTable::open(bsporg1Path);
  } catch (const Error& e) {
    res.outcome = RegisterResult::Failed;
    res.error = e.message();
    return res;
  }
  // Prepared before the locks are taken, so other stations wait for the writes alone.
  const std::vector<DbfRecord> postings = registerPostings(q03, *td, s);
  // An empty register returns here, before the deletion step, so earlier postings are not removed
  // without a replacement.
  if (postings.empty()) return res;
  // The lower budgets' codes the organisations lack, in code order.
  std::map<TextKey, QString> codes;
  q03.scan([&](const DbfRecord& r) {
    const QString krn = txt(r, q03, "krn").trimmed();
    // Rows that have a code but no account. For a code that occurs several times try_emplace keeps
    // the `korg` of its first row.
    if (!r.deleted() && txt(r, q03, "nrs").trimmed().isEmpty() && !krn.isEmpty()) codes.try_emplace(TextKey{{krn}}, txt(r, q03, "korg"));
    return true;
  });
  // Tells the two kinds of FileInUse apart: raised before the body began, the locks were refused
  // and nothing was tried; raised later, the write itself failed.
  bool entered = false;
  try {
    writeUnderFileLocks({td.get(), org.get()}, [&] {
      entered = true;
      // Rows may have been added between opening and locking; without the refresh the scans below
      // would miss them.
      td->refresh();
      org->refresh();
      // A large save (the scan of td01 and the appends) shows its progress; a cancel rolls it all back.
      const uint64_t work = uint64_t(td->recordCount()) + postings.size();
      std::unique_ptr<ui::Progress> progress;
      if (progressWindow && work >= kRegisterProgressFrom)
        progress = ui::interaction().progress(kRegisterProgressTitle, kRegisterProgressText, 100, true);
      const auto step = [&](uint64_t done) {
        // The exception is the way out of the locked body, so that the changes made so far are
        // rolled back. The share reaches 100 when `done` equals `work`.
        if (progress && !progress->step(static_cast<int>(done * 100 / work))) throw RegisterCancelled();
      };
      QSet<QString> known;
      org->scan([&](const DbfRecord& r) {
        known.insert(txt(r, *org, "nrs").trimmed());
        return true;
      });
      for (const auto& [k, korg] : codes) {
        if (known.contains(k.parts[0])) continue;
        DbfRecord n = org->blank();
        put(n, *org, "nrs", k.parts[0]); put(n, *org, "krn", k.parts[0]); put(n, *org, "nrs1", k.parts[0]);
        put(n, *org, "korg", korg);
        org->append(n);
        known.insert(k.parts[0]);
      }
      // One pass over td01 and the writes in runs: the marks of what this register wrote before,
      // then the new postings in one batch, so a large td01 costs a scan and a few syncs.
      const int fdv = td->requireField(QStringLiteral("dv")), fchet = td->requireField(QStringLiteral("chet")),
                fnbank = td->requireField(QStringLiteral("nbank")), fkrn = td->requireField(QStringLiteral("krn"));
      // Cut and padded to four characters, because the table's own text is compared by its first
      // four.
      const QString chet = s.vvvrcht.trimmed(), nbank = s.vvvnomb.trimmed(), head = s.rkrn.left(4).leftJustified(4, u' ');
      std::vector<DbfRecord> gone;
      td->scan([&](const DbfRecord& r) {
        if (r.recno() % kRegisterProgressEvery == 0) step(r.recno());
        if (r.deleted() || r.date(fdv) != s.rdv) return true;
        // Date, bank account, bank and the first four characters of `krn` together identify what
        // an earlier save wrote. Postings differing in one of them stay untouched, and a repeated
        // save replaces instead of doubling.
        if (r.text(fchet).trimmed() != chet || r.text(fnbank).trimmed() != nbank || r.text(fkrn).left(4) != head) return true;
        DbfRecord m = r;
        m.setDeleted(true);
        // Collected first and written after the scan, so the table is not changed while it is
        // being read.
        gone.push_back(std::move(m));
        return true;
      });
      if (!gone.empty()) writeInRuns(*td, gone);
      // Marking rows deleted adds no records, so this is still the count that `work` was computed
      // from, and the last batch ends exactly at 100 percent.
      const uint32_t scanned = td->recordCount();
      step(scanned);
      if (!progress) {
        td->append(postings);
      } else {
        // In batches, so the window moves and may still be cancelled.
        for (size_t from = 0; from < postings.size(); from += kRegisterProgressEvery) {
          // The last batch may be short: 40000 postings go as 16384, 16384 and 7232.
          const size_t to = std::min(postings.size(), from + kRegisterProgressEvery);
          td->append(std::vector<DbfRecord>(postings.begin() + from, postings.begin() + to));
          step(scanned + to);
        }
        progress->finish();
      }
    });
  } catch (const RegisterCancelled&) {
    res.outcome = RegisterResult::Cancelled;
    return res;
  } catch (const FileInUse& e) {
    // saveRegister shows different texts for the two cases.
    res.outcome = entered ? RegisterResult::Failed : RegisterResult::Refused;
    res.error = e.message();
    return res;
  } catch (const Error& e) {
    res.outcome = RegisterResult::Failed;
    res.error = e.message();
    return res;
  }
  res.outcome = RegisterResult::Written;
  return res;
}

// Asks first, then maps the outcome to a message. True is returned for Written alone; an empty
// register gives false without a word.
bool saveRegister(DbfTable& q03, const QString& td01Path, const QString& bsporg1Path, const RegisterSettings& s) {
  const bool yes = ui::interaction().confirm(
      QStringLiteral("Выполнить запись реестра в областную базу данных на счет ") + s.vvvrcht.trimmed() + QStringLiteral("?"),
      QStringLiteral("Запись за дату ") + s.rdv.toString(QStringLiteral("dd/MM/yyyy")), false);
  if (!yes) return false;
  const RegisterResult r = writeRegister(q03, td01Path, bsporg1Path, s, true);
  switch (r.outcome) {
    case RegisterResult::Written:
      ui::interaction().wait(QStringLiteral("Запись выполнена."), 2, true);
      return true;
    case RegisterResult::Nothing:
      return false;
    case RegisterResult::Cancelled:
      ui::interaction().wait(QString::fromUtf8(kRegisterCancelled), 2, true);
      return false;
    case RegisterResult::Refused:
      ui::interaction().message(QString::fromUtf8(statement::kLockRefused));
      return false;
    case RegisterResult::Failed:
      ui::interaction().message(QString::fromUtf8(statement::kWriteFailed) + QStringLiteral("\n") + r.error);
      return false;
  }
  return false;
}

// ---- The parent's attributes ----

namespace {
// Copies `values` into the first row of `target` that `same` accepts and into the q20 row: the
// target's row is written under its record lock and checked again once locked, so a row another
// workstation deleted or re-keyed meanwhile takes nothing.
bool copyInto(DbfTable& q20, uint32_t recno, engine::Cursor& target, const std::function<bool(const DbfRecord&)>& same,
              const std::vector<std::pair<const char*, const char*>>& fields) {
  // Read once before the search; both written rows take their values from this copy.
  const DbfRecord src = q20.read(recno);
  DbfTable& table = target.table();
  table.refresh();
  const uint32_t n = table.recordCount();
  for (uint32_t i = 1; i <= n; ++i) {
    // A first test without a lock, so that passing over the other rows does not lock them.
    if (table.isDeleted(i) || !same(table.read(i))) continue;
    if (!target.isLocked(i) && !target.rlock(i)) throw FileInUse(QStringLiteral("Запись занята другим пользователем."), table.path());
    table.refresh();
    DbfRecord t = table.read(i);
    if (t.deleted() || !same(t)) {
      target.unlock(i);
      // A row changed in the meantime ends the attempt; the search does not go on to a later
      // match.
      return false;
    }
    DbfRecord q = src;
    try {
      // Both tables are written in one transaction, so the classifier and the row on screen cannot
      // end up with different values.
      inTransaction([&] {
        for (const auto& [to, from] : fields) {
          // A pair names the target column first and the source second: with "korg" and "korg5",
          // the `korg5` of the `q20` row goes into `korg` of both the classifier and the `q20`
          // row.
          const Value v = src.get(QLatin1String(from));
          t.set(QLatin1String(to), v);
          q.set(QLatin1String(to), v);
        }
        table.write(t);
        q20.write(q);
      });
    } catch (...) {
      // The record lock is released before the exception goes on, or other stations would stay
      // shut out of the row.
      target.unlock(i);
      throw;
    }
    target.unlock(i);
    return true;
  }
  return false;
}
}  // namespace

bool replaceOrganisation(DbfTable& q20, uint32_t recno, engine::Cursor& bsporg1) {
  // The key is read before the question is asked, so the row replaced is the one named in the
  // dialog. False means declined or no matching row.
  const DbfRecord r = q20.read(recno);
  const QString nrs = txt(r, q20, "nrs"), nomb = txt(r, q20, "nomb");
  if (!ui::interaction().confirm(QStringLiteral(" по расчетному счету ") + nrs + QLatin1Char(' ') + nomb,
                                 QStringLiteral("Выполнить замену в классификаторе организаций?"), true))
    return false;
  return copyInto(
      q20, recno, bsporg1,
      [&](const DbfRecord& t) { return textEquals(txt(t, bsporg1.table(), "nrs"), nrs) && textEquals(txt(t, bsporg1.table(), "nomb"), nomb); },
      {{"korg", "korg5"}, {"org", "org5"}, {"inn", "inn5"}, {"inn1", "inn6"}});
}

bool replaceContract(DbfTable& q20, uint32_t recno, engine::Cursor& dogovor) {
  const DbfRecord r = q20.read(recno);
  auto dateText = [](const DbfRecord& rec, const DbfTable& t) {
    const int i = t.fieldIndex(QStringLiteral("ddog"));
    // A blank date gives an empty text, so two contracts without a date count as equal in the
    // comparison below.
    return i < 0 ? QString() : rec.date(i).toString(QStringLiteral("dd.MM.yyyy"));
  };
  const QString korg = txt(r, q20, "korg").trimmed(), ndog = txt(r, q20, "ndog").trimmed(), ddog = dateText(r, q20);
  if (!ui::interaction().confirm(QStringLiteral(" по кредитору ") + korg + QStringLiteral(" № ") + ndog + QStringLiteral(" от ") + ddog,
                                 QStringLiteral("Выполнить замену в классификаторе договоров?"), true))
    return false;
  return copyInto(
      q20, recno, dogovor,
      [&](const DbfRecord& t) {
        // The contract is identified by these five columns and its date together. A column missing
        // from both tables reads blank on both sides and does not prevent a match.
        for (const char* f : {"vo", "rasd", "podrasd", "korg", "ndog"})
          if (!textEquals(txt(t, dogovor.table(), f), txt(r, q20, f))) return false;
        return dateText(t, dogovor.table()) == ddog;
      },
      {{"sumdog", "sumdog1"}, {"dv", "dv1"}, {"dgash", "dgash1"}, {"pri", "pri1"}, {"foo", "foo1"}});
}

}  // namespace orve::books::orders
