/*
 * Runs the selection row of the ledger form: dates, unit, decimals, and two trees from which a
 * budget code or an organisation is chosen. The free functions build tree rows from the tables and
 * translate a clicked node's key into shared form variables; SelectionPanel wires the controls to
 * them and shows the variables again through refresh(). Node keys are fixed-width strings, so the
 * code that builds a key and the code that cuts it must keep the same offsets. open() sets the
 * defaults before it builds the code tree, and later builds read whatever the variables then hold.
 * The organisation tree also applies the current code choice to the postings, so its content
 * depends on what was clicked in the code tree before it was built.
 */
#include "books/ledger/selpanel.h"

#include "books/ledger/codesel.h"
#include "books/ledger/levels.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QEvent>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "books/ledger/formvars.h"
#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/core/fileops.h"
#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/ui/calendar.h"
#include "platform/ui/forms.h"
#include "platform/ui/interaction.h"
#include "shell/state.h"

namespace orve::books {

namespace {

const QString kByBudget = QStringLiteral("ПО БЮДЖЕТУ");
constexpr int kCodeWidth = 24;
constexpr int kItemWidth = 100;

// Cuts or pads to exactly n characters. Look-up keys and node keys are joined from such pieces, so
// a part of another width would shift what follows it.
QString fit(const QString& s, int n) { return s.left(n).leftJustified(n, QLatin1Char(' ')); }
QString blanks(int n) { return QString(n, QLatin1Char(' ')); }
QString noBlanks(QString s) { return s.remove(QLatin1Char(' ')); }
// Length of the target item within an expense code; a value not above zero counts as 10.
int kolscstNow() { return shell::kolscst.get() > 0 ? shell::kolscst.get() : 10; }

// The value a code's leading digits make, blanks removed, is zero (a text without leading
// digits counts as zero, as the platform reads numbers).
bool zeroValue(const QString& s) {
  // Works without converting to a number, so long codes cannot overflow: 0000 000 is zero, 0702 is
  // not, and an empty text is zero.
  const QString t = noBlanks(s);
  for (QChar c : t) {
    if (!c.isDigit()) return true;
    if (c != QLatin1Char('0')) return false;
  }
  return true;
}

// An empty result stands for a missing table, and scanTable() takes it as a table without rows.
QString tableIn(const QString& folder, const QString& name) {
  const QString p = paths::resolveIn(folder, name);
  return QFile::exists(p) ? p : QString();
}

// Reads a table row by row; a table that is missing reads as empty.
void scanTable(const QString& path, const std::function<void(const DbfTable&, const DbfRecord&)>& row) {
  if (path.isEmpty()) return;
  auto t = DbfTable::open(path, OpenMode::ReadOnly);
  // The scan goes on to the end whatever the callback does; deleted rows do not reach it.
  t->scan([&](const DbfRecord& r) {
    if (!r.deleted()) row(*t, r);
    return true;
  });
}

int field(const DbfTable& t, const char* name) { return t.fieldIndex(QLatin1String(name)); }
// A negative index, the mark of a field the table lacks, reads as empty text, so older table
// layouts do not stop the trees.
QString textOf(const DbfRecord& r, int f) { return f >= 0 ? r.text(f) : QString(); }

// A name look-up built once per tree: the first row of each key; a table that cannot be read
// gives no names and stops nothing.
QHash<QString, QString> names(const QString& path, const std::function<QString(const DbfTable&, const DbfRecord&)>& key) {
  // The map is filled as the scan goes, so an error half-way keeps the names read until then. Rows
  // with an empty key are passed over.
  QHash<QString, QString> out;
  try {
    scanTable(path, [&](const DbfTable& t, const DbfRecord& r) {
      const QString k = key(t, r);
      if (!k.isEmpty() && !out.contains(k)) out.insert(k, rtrim(textOf(r, field(t, "im"))));
    });
  } catch (const Error&) {
  }
  return out;
}

// Counterparties that the statements take: a row of bsporg1 not marked "-" in korg1.
QSet<QString> counterpartiesTaken(const QString& folder) {
  QSet<QString> out;
  scanTable(tableIn(folder, QStringLiteral("bsporg1.dbf")), [&](const DbfTable& t, const DbfRecord& r) {
    // The key is 20 characters of nrs and 3 of nomb. The padding keeps 12 with 3 apart from 1 with
    // 23, and codeTreeRows() must join its key the same way to find it here.
    if (textOf(r, field(t, "korg1")).trimmed() != QStringLiteral("-"))
      out.insert(fit(textOf(r, field(t, "nrs")), 20) + fit(textOf(r, field(t, "nomb")), 3));
  });
  return out;
}

// Puts the whole-budget rows first and the other kinds after them by the code of their character;
// an empty kind ranks 1, just after the budget.
int kindRank(const QString& k) {
  if (k == QStringLiteral("_")) return 0;
  return 1 + k.left(1).toUcs4().value(0, 0);
}

// The key is 1 character of kind, 14 of account and 24 of code, 39 in all. codeNodeClicked() cuts
// it at 1 and 15, and the tree builder compares its first 15 characters to tell accounts apart.
struct CodeRow {
  QString kind, account, code;
  QString key() const { return kind + account + code; }
};

// Empties the expense choice to blanks, not to empty strings, in the widths that codeNodeClicked()
// cuts from a key: 5 for the section, k + 1 for the target item with its blank, 5 and 4 for the
// rest.
void emptyExpense(int k) {
  irasd = blanks(5);
  shell::rrasd = blanks(5);
  icst = blanks(k + 1);
  shell::rcst = blanks(k + 1);
  icstv = blanks(5);
  shell::rcstv = blanks(5);
  ics = blanks(4);
  shell::rst = blanks(4);
}

void emptyRevenueAndSources() {
  irasdd = QString();
  rrasdd = QString();
  iist = QString();
  rist = QString();
}

}  // namespace

// Puts the choice back to nothing chosen and the levels to their full lengths. Emptying ccmyu also
// makes the next buildCodeTree() run the ledger again.
void panelDefaults() {
  const int k = kolscstNow();
  for (Var<QString>* v : {&rnode, &ind, &rnd, &irasdd, &rrasdd, &iist, &rist, &uisbk, &uisnd, &ccmyu, &karta, &rnode1,
                          &uslorg, &nrgrup, &nrnrs, &nrnomb, &nrnrs1, &nrnomb1, &nrkorg})
    *v = QString();
  nrkrn = QStringLiteral(" ");
  org0 = QString::fromUtf8(kOrgRoot);
  emptyExpense(k);
  // These numbers are how many leading characters of a code count: 22 for revenue, 23 for sources,
  // 14 for the account, 5 for the section. Zero means no level is ticked for that kind of code.
  cd1 = 22;
  ci = 23;
  ck = 14;
  cr = 5;
  csv = 4;
  cs = 4;
}

// Looks at postings with a revenue code on either side. The result is an invalid date when the
// table is missing or no such posting has a valid date, so the caller has to test it.
QDate latestRevenueDate(const QString& td01) {
  QDate latest;
  if (!QFile::exists(td01)) return latest;
  auto t = DbfTable::open(td01, OpenMode::ReadOnly);
  const int fr = t->requireField(QStringLiteral("rasdd")), fr1 = t->requireField(QStringLiteral("rasdd1")),
            fdv = t->requireField(QStringLiteral("dv"));
  t->scan([&](const DbfRecord& r) {
    if (r.deleted() || (r.text(fr).trimmed().isEmpty() && r.text(fr1).trimmed().isEmpty())) return true;
    const QDate d = r.date(fdv);
    if (d.isValid() && (!latest.isValid() || d > latest)) latest = d;
    return true;
  });
  return latest;
}

// Sets the divisor and its caption together, so sums and heading agree; a value other than 1 or 2
// changes neither.
void unitChosen(int option) {
  if (option == 2) {
    shell::rub = 1000;
    prub = QStringLiteral("В тыс.руб.");
  } else if (option == 1) {
    shell::rub = 1;
    prub = QStringLiteral("В рублях");
  }
}

// A right click toggles the calendar. In both cases the box then takes the calendar's picked date,
// so a second right click closes the window and keeps the pick.
void dateBoxRightClick(Var<QDate>& box, const QWidget* near) {
  if (ui::calendarOpen()) ui::closeCalendarWindow();
  else ui::openCalendar(box.get(), near);
  box = ui::calendarPicked();
}

// Entering a box while the calendar is open takes the picked date into that box and closes the
// window; with the calendar closed the box keeps its date.
void dateBoxEntered(Var<QDate>& box) {
  if (!ui::calendarOpen()) return;
  box = ui::calendarPicked();
  ui::closeCalendarWindow();
}

// ---------------------------------------------------------------- code tree

QString zeroCode(const QString& kind, int kolscst) {
  // The zero code of a kind fills the code part of level rows, where no real code stands. For
  // expenses with an item length of 10 it is 5 + 10 + 9 = 24 characters, the full code width;
  // other lengths are cut or padded to it.
  if (kind == QStringLiteral("1")) return fit(QString::fromUtf8(kRd0), kCodeWidth);
  if (kind == QStringLiteral("2"))
    return fit(QStringLiteral("0000 ") + QString(kolscst, QLatin1Char('0')) + QStringLiteral(" 000  000"), kCodeWidth);
  if (kind == QStringLiteral("3")) return fit(QString::fromUtf8(kRi0), kCodeWidth);
  return fit(kByBudget, kCodeWidth);
}

// Keeps n leading characters and takes the rest from the zero code, so the result has its full
// layout at any level: 0702 cut to 2 over 0000 gives 0700. A value shorter than n is padded first,
// so that the zeros stay in their places; a negative n counts as 0 and gives the zero code whole.
QString cutTo(const QString& value, int n, const QString& zero) {
  n = std::max(0, n);
  return value.left(n).leftJustified(n, QLatin1Char(' ')) + zero.mid(n);
}

// Gathers rows from the month's ledger and the opening balances, adds a level row above each kind
// and account, sorts, finds names and turns the rows into nodes. The node pass at the end works
// from order alone, so the level rows and the sort must both come before it.
std::vector<ui::TreeNode> codeTreeRows(const CodeTreeSource& src) {
  const QString zeroAccount = QString::fromUtf8(kRn0);
  std::vector<CodeRow> rows;
  auto add = [&](const QString& kind, const QString& account, QString code) {
    code = rtrim(code);
    // An expense code with a single blank before its KOSGU takes the layout of 24 characters.
    if (kind == QStringLiteral("2") && code.size() == 23) code.insert(20, QLatin1Char(' '));
    // Blank parts become zero parts, so a key has the same length whatever the tables held, and a
    // row without an account falls together with the level row of its kind.
    rows.push_back({kind, account.trimmed().isEmpty() ? zeroAccount : fit(account, 14),
                    code.trimmed().isEmpty() ? zeroCode(kind, src.kolscst) : fit(code, kCodeWidth)});
  };
  // Leaves out total lines, told by kind 9 or by their wording, and lines without a code.
  auto usable = [](const QString& vo, const QString& bk, const QString& ndnk) {
    return vo.trimmed() != QStringLiteral("9") && !bk.trimmed().isEmpty() && !bk.contains(QStringLiteral("Всего")) &&
           !ndnk.contains(QStringLiteral("Итого"));
  };
  const QString kg = tableIn(src.folder, QStringLiteral("ispol/kg") + src.month + QStringLiteral(".dbf"));
  scanTable(kg, [&](const DbfTable& t, const DbfRecord& r) {
    const QString vo = textOf(r, field(t, "vo")), bk = textOf(r, field(t, "bk")), ndnk = textOf(r, field(t, "ndnk"));
    if (usable(vo, bk, ndnk) && !ndnk.startsWith(QStringLiteral("Б"))) add(vo.left(1), ndnk, bk);
  });
  if (src.withOpening) {
    const QString ved00 = tableIn(src.folder, QStringLiteral("ispol/ved00.dbf"));
    if (!ved00.isEmpty()) {
      // Opening balances are taken for counterparties found in this set; a row whose counterparty
      // is missing from bsporg1 is left out, as is one marked there with a minus.
      const QSet<QString> taken = counterpartiesTaken(src.folder);
      scanTable(ved00, [&](const DbfTable& t, const DbfRecord& r) {
        const QString vo = textOf(r, field(t, "vo")), bk = textOf(r, field(t, "bk")), ndnk = textOf(r, field(t, "ndnk"));
        if (!usable(vo, bk, ndnk)) return;
        if (!taken.contains(fit(textOf(r, field(t, "nrs")), 20) + fit(textOf(r, field(t, "nomb")), 3))) return;
        add(vo.left(1), ndnk, bk + QStringLiteral("  "));
      });
    }
  }
  // The empty code becomes the zero code, so the accumulation account has its node under expenses
  // even when no table row mentions it.
  if (src.accumulation) add(QStringLiteral("2"), src.accumulationAccount, QString());

  // Level rows: each kind, and each account of a kind, with the zero code.
  std::vector<CodeRow> all;
  QSet<QString> accounts;
  {
    QSet<QString> kinds, kindAccounts;
    for (const CodeRow& r : rows) {
      // A row on the zero account with the zero code repeats a level row added here; the node pass
      // skips the repeat by its key.
      if (!kinds.contains(r.kind)) {
        kinds.insert(r.kind);
        all.push_back({r.kind, zeroAccount, zeroCode(r.kind, src.kolscst)});
      }
      if (!kindAccounts.contains(r.kind + r.account)) {
        kindAccounts.insert(r.kind + r.account);
        all.push_back({r.kind, r.account, zeroCode(r.kind, src.kolscst)});
      }
      accounts.insert(r.account);
      all.push_back(r);
    }
    // The zero account heads the whole-budget kind. With no rows at all it is not added either,
    // and the tree stays empty.
    if (!rows.empty()) accounts.insert(zeroAccount);
    for (const QString& a : accounts) all.push_back({QStringLiteral("_"), a, zeroCode(QStringLiteral("_"), src.kolscst)});
  }
  // Kind, then account, then code: the node pass takes the first row of a kind as its root and the
  // first row of a new account as its node, so level rows have to sort ahead of the codes below
  // them. The accounts came out of a hash set in no fixed order, and this settles it.
  std::stable_sort(all.begin(), all.end(), [](const CodeRow& a, const CodeRow& b) {
    if (a.kind != b.kind) return kindRank(a.kind) < kindRank(b.kind);
    if (int c = compareText(a.account, b.account)) return c < 0;
    return compareText(a.code, b.code) < 0;
  });

  // Names.
  const QHash<QString, QString> chart = names(tableIn(src.folder, QStringLiteral("pbch.dbf")),
                                              [](const DbfTable& t, const DbfRecord& r) {
                                                return fit(textOf(r, field(t, "bch")), 9);
                                              });
  // A second way to a name when the first character differs. Several chart accounts can share the
  // same eight digits; the one that starts with 0 wins, which also makes the result independent of
  // the hash's order.
  QHash<QString, QString> chartByDigits;  // the chart's accounts by their digits 2-9
  for (auto it = chart.begin(); it != chart.end(); ++it)
    if (!chartByDigits.contains(it.key().mid(1)) || it.key().startsWith(QLatin1Char('0')))
      chartByDigits.insert(it.key().mid(1), it.value());
  // Drops the first character and the last two and asks for the rest behind a 0: account 1 201 11
  // 000 gives the digits 20111000 and the key 020111000. If the chart has no such key, the first
  // eight digits are tried without regard to the leading character.
  auto accountName = [&](const QString& account) {
    const QString digits = noBlanks(account.mid(1, 11));
    const QString key = QStringLiteral("0") + digits;
    if (chart.contains(key)) return chart.value(key);
    return chartByDigits.value(digits.left(8));
  };
  auto codeKey = [](const DbfTable& t, const DbfRecord& r, const char* f) {
    const QString c = textOf(r, field(t, f)).trimmed();
    return c.size() > 17 ? c.mid(3, 17) : c;  // the administrator's three characters lead the stored code
  };
  const QHash<QString, QString> revenue = names(tableIn(src.folder, QStringLiteral("tsp2n.dbf")),
                                                [&](const DbfTable& t, const DbfRecord& r) { return codeKey(t, r, "rasd"); });
  const QHash<QString, QString> sources = names(tableIn(src.folder, QStringLiteral("tsp15.dbf")),
                                                [&](const DbfTable& t, const DbfRecord& r) { return codeKey(t, r, "ist"); });
  const QHash<QString, QString> sections = names(tableIn(src.folder, QStringLiteral("tsp1n.dbf")),
                                                 [](const DbfTable& t, const DbfRecord& r) {
                                                   // Section keys keep five characters with the
                                                   // trailing blank, to match the first five characters
                                                   // of an expense code in nameOf().
                                                   return fit(textOf(r, field(t, "rasd")), 5);
                                                 });
  auto nameOf = [&](const CodeRow& r) -> QString {
    const bool zeroAcc = zeroValue(r.account);
    if (r.kind == QStringLiteral("_")) return zeroAcc ? kByBudget : accountName(r.account);
    // A zero code marks a level row, which is named after its account, or after the kind when the
    // account is zero too.
    if (zeroValue(r.code)) {
      if (!zeroAcc) return accountName(r.account);
      if (r.kind == QStringLiteral("1")) return QStringLiteral("ДОХОДЫ БЮДЖЕТА");
      if (r.kind == QStringLiteral("2")) return QStringLiteral("РАСХОДЫ БЮДЖЕТА");
      if (r.kind == QStringLiteral("3")) return QStringLiteral("ИФДБ");
      return QString();
    }
    if (r.kind == QStringLiteral("1")) return revenue.value(noBlanks(r.code));
    if (r.kind == QStringLiteral("3")) return sources.value(noBlanks(r.code));
    if (r.kind == QStringLiteral("2")) return sections.value(r.code.left(5));
    return QString();
  };

  // Nodes: a new kind gives a root, a new account an account node, any other row a code node.
  std::vector<ui::TreeNode> out;
  QSet<QString> seen;
  QString rootKind, rootKey, accountKey;
  bool first = true;
  for (const CodeRow& r : all) {
    const QString key = r.key();
    // Many ledger rows can carry the same account and code; the first one makes the node, since
    // keys in the tree have to differ.
    if (seen.contains(key)) continue;
    seen.insert(key);
    const QString name = nameOf(r);
    // The flag is needed because a kind can be empty and would then equal the starting value of
    // rootKind. A new root also forgets the account, so the next row opens an account node and
    // does not hang under the previous kind.
    if (first || r.kind != rootKind) {
      first = false;
      rootKind = r.kind;
      rootKey = key;
      accountKey.clear();
      out.push_back({QString(), key, r.kind + QLatin1Char(' ') + name});
    } else if (accountKey.isEmpty() || key.left(15) != accountKey.left(15)) {
      accountKey = key;
      out.push_back({rootKey, key, r.account + QLatin1Char(' ') + name});
    } else {
      out.push_back({accountKey, key, r.code + QLatin1Char(' ') + name});
    }
  }
  return out;
}


// Translates a node's key into the choice variables. The i-variables hold the code as clicked, the
// others the same code cut to the level in force, which is what the selection compares. The
// branches empty the other kinds of code, so one kind is chosen at a time.
void codeNodeClicked(const QString& key, bool exclude) {
  const int k = kolscstNow();
  rnode = key;
  const QString account = key.mid(1, 14), part = key.mid(15, kCodeWidth);
  if (exclude) {
    // Excluded codes add up over clicks as a list joined by commas. If the list, blanks removed,
    // holds ten zeros in a row, as after a click on a zero expense code with an item length of 10,
    // the account is excluded instead and the list starts afresh.
    uisbk = uisbk.get() + QLatin1Char(',') + part;
    if (noBlanks(uisbk.get()).contains(QStringLiteral("0000000000"))) {
      uisnd = noBlanks(account);
      uisbk = QString();
    } else {
      uisnd = QString();
    }
  } else {
    // A plain click ends an exclusion gathered before it.
    uisbk = QString();
    uisnd = QString();
  }
  const QString kind = key.left(1);
  ind = account;
  // A level node or a whole-budget node names no code, so the code variables are emptied and the
  // account alone limits the selection.
  if (kind == QStringLiteral("_") || zeroValue(part)) {
    emptyRevenueAndSources();
    emptyExpense(k);
  } else if (kind == QStringLiteral("1")) {
    irasdd = key.mid(15, 22);
    rrasdd = cutTo(irasdd.get(), cd1.get(), QString::fromUtf8(kRd0));
    iist = QString();
    rist = QString();
    emptyExpense(k);
  } else if (kind == QStringLiteral("3")) {
    iist = key.mid(15, 23);
    rist = cutTo(iist.get(), ci.get(), QString::fromUtf8(kRi0));
    irasdd = QString();
    rrasdd = QString();
    emptyExpense(k);
  } else {
    emptyRevenueAndSources();
    irasd = key.mid(15, 5);
    // Level 2 keeps the section and zeroes the subsection: 0702 becomes 0700 with its trailing
    // blank. Other levels take the clicked value.
    shell::rrasd = cr.get() == 2 ? irasd.get().left(2) + QStringLiteral("00 ") : irasd.get();
    // The offsets after the section depend on the item length k. With k = 10 the item is cut at
    // 20, the kind of expense at 31 and KOSGU at 36, the last three characters of the key.
    icst = key.mid(20, k + 1);
    shell::rcst = cs8.get() == 0 ? blanks(k + 1) : icst.get();
    icstv = key.mid(21 + k, 5);
    shell::rcstv = csv.get() == 0 ? blanks(5) : icstv.get();
    ics = key.mid(26 + k, 4);
    // Level 1 keeps the first digit of KOSGU, so 225 becomes 200; level 0 leaves it blank, which
    // the comparison reads as any value.
    if (cs.get() == 1) shell::rst = ics.get().left(1) + QStringLiteral("00 ");
    else if (cs.get() == 0) shell::rst = blanks(4);
    else shell::rst = ics.get();
  }
  const QString rn0 = QString::fromUtf8(kRn0);
  const QString a = ind.get();
  // Level 9 keeps the first nine characters and the last two and takes the three between from the
  // zero account: 1 201 11 510 is then chosen as 1 201 11 followed by that filling. Other levels
  // are a plain cut from the left.
  rnd = ck.get() == 9 ? a.left(9) + rn0.mid(9, 3) + a.mid(12, 2) : cutTo(a, ck.get(), rn0);
}

// ---------------------------------------------------------------- organisation tree

namespace {

struct Organisation {
  QString nrs1, nomb1, grup, korg, krn;
};

// One line of the organisation tree and of the work table: q is the section, grup the group within
// section 1, nrs the item's text or key, korg and im the names shown with it.
struct QorgRow {
  QString q, grup, nrs, korg, im;
};

// One side of a posting: account, revenue, source and expense fields.
struct Side {
  // Field indexes rather than values, so holds() can run one set of tests on either side of a
  // record.
  int nd, rasdd, ist, rasdr, cst, cstv, st;
};

// The code choice as the organisation tree applies it to one side of a posting.
struct CodeChoice {
  QString account;  // rnd cut to its level, blanks removed (empty: any)
  bool account9 = false;
  bool noRevenue = false, noSources = false, noExpense = false;
  QString revenue, source;  // prefixes of the code after the administrator
  int sectionLevel = 5, kosguLevel = 4;
  QString rasd, cst, cstv, st;

  // Copies the shared variables once, before the scan, so the postings are tested against one
  // fixed choice and the blanks need not be removed again per record.
  static CodeChoice fromState() {
    CodeChoice c;
    const QString r = rnd.get();
    if (!r.trimmed().isEmpty()) {
      c.account9 = ck.get() == 9;
      c.account = noBlanks(c.account9 ? r : r.left(std::max(0, ck.get())));
    }
    // No level ticked for a kind of code: postings carrying such codes are left out.
    c.noRevenue = cd1.get() == 0;
    c.noSources = ci.get() == 0;
    c.noExpense = books::cr.get() == 0;
    // Turns the shown code into a prefix of the stored one: with level 4 the code 1 11 05010 04
    // 0000 120 gives 111, and with level 22 the full 17 digits. The blanks have to go because the
    // tables store the code without them.
    if (!rrasdd.get().trimmed().isEmpty()) c.revenue = noBlanks(rrasdd.get().left(std::max(0, cd1.get())));
    if (!rist.get().trimmed().isEmpty()) c.source = noBlanks(rist.get().left(std::max(0, ci.get())));
    c.sectionLevel = books::cr.get();
    c.kosguLevel = books::cs.get();
    c.rasd = shell::rrasd.get();
    c.cst = shell::rcst.get().trimmed();
    c.cstv = shell::rcstv.get().trimmed();
    c.st = shell::rst.get();
    return c;
  }

  bool holds(const DbfRecord& r, const Side& s) const {
    if (!account.isEmpty()) {
      QString a = noBlanks(r.text(s.nd));
      // Zeroes the same three digits in the posting as codeNodeClicked() did in the choice, so
      // 120111510 is compared as 120111000 and passes for its level-9 account.
      if (account9) a = a.left(6) + QStringLiteral("000") + a.mid(9);
      if (!a.startsWith(account)) return false;
    }
    const QString rasdd = r.text(s.rasdd), ist = r.text(s.ist), rasdr = r.text(s.rasdr);
    // With no level ticked a side carrying a revenue code fails; otherwise the posting's code is
    // compared without its first three characters, the administrator. Sources below follow the
    // same pattern.
    if (noRevenue) {
      if (!rasdd.trimmed().isEmpty()) return false;
    } else if (!revenue.isEmpty() && !rasdd.mid(3, 17).startsWith(revenue)) {
      return false;
    }
    if (noSources) {
      if (!ist.trimmed().isEmpty()) return false;
    } else if (!source.isEmpty() && !ist.mid(3, 17).startsWith(source)) {
      return false;
    }
    if (noExpense) {
      // The item, kind and KOSGU tests run just when a section is chosen. A blank part is not
      // tested, which is how the untick of a level widens the choice.
      if (!rasdr.trimmed().isEmpty()) return false;
    } else if (!rasd.trimmed().isEmpty()) {
      if (rasdr.left(sectionLevel) != rasd.left(sectionLevel)) return false;
      if (!cst.isEmpty() && r.text(s.cst).trimmed() != cst) return false;
      if (!cstv.isEmpty() && r.text(s.cstv).trimmed() != cstv) return false;
      if (!st.trimmed().isEmpty() && r.text(s.st).left(kosguLevel) != st.left(kosguLevel)) return false;
    }
    return true;
  }
};

// The section-5 option as the postings take it.
bool section5Holds(const QString& nd) { return codesel::section5Holds(ucheck5.get(), nd); }

// The widths are a contract with the rest: the item is as wide as in the node keys, and the names
// are cut to 40 before they are stored.
std::vector<DbfField> qorgFields() {
  return {DbfField::C(QStringLiteral("q"), 1), DbfField::C(QStringLiteral("grup"), 3),
          DbfField::C(QStringLiteral("nrs"), kItemWidth), DbfField::C(QStringLiteral("korg"), 40),
          DbfField::C(QStringLiteral("im"), 40)};
}

// The condition language's text literal for any value: each piece between delimiters it lacks.
QString literal(const QString& v) {
  // A literal can stand between double quotes, single quotes or square brackets, and fails when
  // the text holds the closing sign of each. The text is then split before the character that
  // would cause it: a"b'c]d becomes ([a"b'c]+"]d"). The parentheses keep the sum one operand of
  // the comparison.
  if (v.isEmpty()) return QStringLiteral("\"\"");
  QStringList pieces;
  QString run;
  auto quote = [](const QString& s) {
    if (!s.contains(QLatin1Char('"'))) return QLatin1Char('"') + s + QLatin1Char('"');
    if (!s.contains(QLatin1Char('\''))) return QLatin1Char('\'') + s + QLatin1Char('\'');
    return QLatin1Char('[') + s + QLatin1Char(']');
  };
  auto quotable = [](const QString& s) {
    return !s.contains(QLatin1Char('"')) || !s.contains(QLatin1Char('\'')) || !s.contains(QLatin1Char(']'));
  };
  for (QChar c : v) {
    if (!quotable(run + c)) {
      pieces << quote(run);
      run.clear();
    }
    run += c;
  }
  pieces << quote(run);
  return pieces.size() == 1 ? pieces.first() : QLatin1Char('(') + pieces.join(QLatin1Char('+')) + QLatin1Char(')');
}

}  // namespace

// Collects the counterparties and administrators met in the postings that pass the period and the
// code choice, groups them in up to five sections, stores the grouped rows as the work table and
// returns the nodes. Names are added by look-up, so an organisation missing from the tables still
// appears, without a name.
std::vector<ui::TreeNode> organisationRows(const OrganisationSource& src) {
  // The organisations' rows, kept in memory (no index is made on the shared table).
  QHash<QString, Organisation> orgs;
  scanTable(tableIn(src.folder, QStringLiteral("bsporg1.dbf")), [&](const DbfTable& t, const DbfRecord& r) {
    const QString k = fit(textOf(r, field(t, "nrs")), 20) + fit(textOf(r, field(t, "nomb")), 3);
    if (orgs.contains(k)) return;
    orgs.insert(k, {textOf(r, field(t, "nrs1")), textOf(r, field(t, "nomb1")), textOf(r, field(t, "grup")).trimmed(),
                    rtrim(textOf(r, field(t, "korg"))), textOf(r, field(t, "krn")).trimmed()});
  });
  const QHash<QString, QString> groups = names(tableIn(src.folder, QStringLiteral("gruppa.dbf")),
                                               [](const DbfTable& t, const DbfRecord& r) {
                                                 return textOf(r, field(t, "grup")).trimmed();
                                               });
  const QHash<QString, QString> ministries = names(tableIn(src.folder, QStringLiteral("tsp11.dbf")),
                                                   [](const DbfTable& t, const DbfRecord& r) {
                                                     return textOf(r, field(t, "ved")).trimmed();
                                                   });
  std::vector<std::pair<QString, QString>> budgets;  // krn, name
  QHash<QString, QString> budgetNames;
  // The budgets' names are an extra: on an error the rows read so far are kept and the tree is
  // built with them.
  try {
    scanTable(tableIn(src.folder, QStringLiteral("tsp2.dbf")), [&](const DbfTable& t, const DbfRecord& r) {
      const QString krn = textOf(r, field(t, "krn")).trimmed(), name = rtrim(textOf(r, field(t, "org")));
      budgets.emplace_back(krn, name);
      if (!budgetNames.contains(krn)) budgetNames.insert(krn, name);
    });
  } catch (const Error&) {
  }

  // The postings of the period and the code choice.
  std::vector<QString> counterparties;
  QSet<QString> seenCp;
  std::vector<QString> administrators;
  QSet<QString> seenAdm;
  const CodeChoice choice = CodeChoice::fromState();
  // Without the postings table there are no counterparties, and the tree shows section titles and,
  // where that applies, nothing below them.
  if (QFile::exists(src.td01)) {
    auto t = DbfTable::open(src.td01, OpenMode::ReadOnly);
    auto f = [&](const char* n) { return t->requireField(QLatin1String(n)); };
    const Side debit{f("nd"), f("rasdd"), f("ist"), f("rasdr"), f("cst"), f("cstv"), f("st")};
    const Side credit{f("nk"), f("rasdd1"), f("ist1"), f("rasdr1"), f("cst1"), f("cstv1"), f("st1")};
    const int fsum = f("sumst"), fdv = f("dv"), fnrs = f("nrs"), fnomb = f("nomb");
    t->scan([&](const DbfRecord& r) {
      if (r.deleted() || r.number(fsum).isZero()) return true;
      const QDate dv = r.date(fdv);
      // An invalid bound is open and tests nothing. Once a bound is set, a posting without a valid
      // date is left out, since it cannot be placed in the period.
      if (src.ndr.isValid() && (!dv.isValid() || dv < src.ndr)) return true;
      if (src.kdr.isValid() && (!dv.isValid() || dv > src.kdr)) return true;
      if (!section5Holds(r.text(debit.nd))) return true;
      // One matching side is enough, so a posting shows up for the account it debits as well as
      // for the one it credits.
      if (!choice.holds(r, debit) && !choice.holds(r, credit)) return true;
      const QString cp = fit(r.text(fnrs), 20) + fit(r.text(fnomb), 3);
      if (!seenCp.contains(cp)) {
        seenCp.insert(cp);
        counterparties.push_back(cp);
      }
      const QString d = r.text(debit.rasdd), c = r.text(credit.rasdd);
      if (!d.trimmed().isEmpty() || !c.trimmed().isEmpty()) {
        // Joins the administrators of both sides exactly as the condition text in
        // organisationCondition() does; a debit code of 182 with a blank credit side gives 182.
        const QString adm = d.left(3).trimmed() + c.left(3).trimmed();
        if (!seenAdm.contains(adm)) {
          seenAdm.insert(adm);
          administrators.push_back(adm);
        }
      }
      return true;
    });
  }

  std::vector<QorgRow> rows;
  // A title starts with a blank so that it sorts ahead of its section's items; the node pass makes
  // the section node from the first row it meets.
  rows.push_back({QStringLiteral("1"), QString(), QStringLiteral(" По расчётным счетам"), QString(), QString()});
  QSet<QString> krns;
  for (const QString& cp : counterparties) {
    const Organisation o = orgs.value(cp);
    // Organisations without a group are filed under 000, and the condition for that group accounts
    // for it by taking an empty grup as well.
    const QString g = o.grup.isEmpty() ? QStringLiteral("000") : o.grup.left(3);
    rows.push_back({QStringLiteral("1"), g, cp, o.korg, groups.value(o.grup.isEmpty() ? g : o.grup)});
    // A set, because many counterparties share a budget and each budget needs one row.
    if (!o.krn.isEmpty()) krns.insert(o.krn);
  }
  for (const QString& k : krns) rows.push_back({QStringLiteral("2"), QString(), k, budgetNames.value(k), QString()});
  if (!krns.isEmpty() && src.vvvbud1)
    for (const auto& [krn, name] : budgets)
      if (krn.size() == 4) rows.push_back({QStringLiteral("2"), QString(), krn, name, QString()});
  // Without the budgets' list the section keeps its title all the same.
  if (src.vvvbud1 || !krns.isEmpty()) rows.push_back({QStringLiteral("2"), QString(), QStringLiteral(" По КРН"), QString(), QString()});
  rows.push_back({QStringLiteral("3"), QString(), QStringLiteral(" По ГРБС"), QString(), QString()});
  rows.push_back({QStringLiteral("4"), QString(), QStringLiteral(" По наименованиям"), QString(), QString()});
  for (const QString& cp : counterparties) {
    const Organisation o = orgs.value(cp);
    if (!o.nrs1.trimmed().isEmpty()) {
      // The superior is itself a row of bsporg1, found by a key of the same 20 + 3 layout. If it
      // is absent there, the node stays without a name.
      const QString sup = fit(o.nrs1, 20) + fit(o.nomb1, 3);
      rows.push_back({QStringLiteral("3"), QString(), sup, orgs.value(sup).korg, QString()});
    }
    if (!o.korg.trimmed().isEmpty()) rows.push_back({QStringLiteral("4"), QString(), o.korg.trimmed(), QString(), QString()});
  }
  if (!administrators.empty()) {
    rows.push_back({QStringLiteral("5"), QString(), QStringLiteral(" По администраторам доходов"), QString(), QString()});
    for (const QString& a : administrators) rows.push_back({QStringLiteral("5"), QString(), a, ministries.value(a), QString()});
  }

  // Grouped by section, group and item (the last row of a group gives its names), in order.
  std::map<QString, size_t> at;
  std::vector<QorgRow> grouped;
  for (const QorgRow& r : rows) {
    // Trailing blanks of the item are dropped from the key, so a padded and an unpadded form of
    // the same item fall together.
    const QString k = r.q + QChar(0x1F) + fit(r.grup, 3) + QChar(0x1F) + rtrim(r.nrs);
    auto it = at.find(k);
    if (it == at.end()) {
      at.emplace(k, grouped.size());
      grouped.push_back(r);
    } else {
      grouped[it->second] = r;
    }
  }
  // Brings the rows of a section and group next to each other, which the node pass needs since it
  // compares a row just with the section and group before it.
  std::stable_sort(grouped.begin(), grouped.end(), [](const QorgRow& a, const QorgRow& b) {
    if (int c = compareText(a.q, b.q)) return c < 0;
    if (int c = compareText(a.grup, b.grup)) return c < 0;
    return compareText(a.nrs, b.nrs) < 0;
  });

  // The work table is written whole beside the old one and renamed over it, so a build that
  // stops half-way leaves the previous table as it was.
  replaceWhole(src.qorg, src.qorg + QStringLiteral(".%1.nw$").arg(::getpid()), qorgFields(), [&](DbfTable& q) {
    for (const QorgRow& r : grouped) {
      DbfRecord rec = q.blank();
      rec.set(QStringLiteral("q"), r.q);
      rec.set(QStringLiteral("grup"), r.grup);
      rec.set(QStringLiteral("nrs"), r.nrs);
      // The cut concerns the stored table; the nodes below are made from the rows in memory and
      // show the names whole.
      rec.set(QStringLiteral("korg"), r.korg.left(40));
      rec.set(QStringLiteral("im"), r.im.left(40));
      q.append(rec);
    }
  });

  // Nodes: a section node for the first row of each section, group nodes in sections 1, 2, 4.
  const QString root = QString::fromUtf8(kOrgRoot);
  std::vector<ui::TreeNode> out{{QString(), root, root}};
  QString section, groupKey;
  for (const QorgRow& r : grouped) {
    const QString item = fit(r.nrs, kItemWidth), sectionKey = QLatin1Char('_') + r.q;
    if (r.q != section) {
      section = r.q;
      groupKey.clear();
      out.push_back({root, sectionKey, r.q + fit(r.grup, 3) + rtrim(r.nrs)});
      // The title row has become the section node and must not appear again as an item below it.
      continue;
    }
    QString parent = sectionKey;
    if (r.q == QStringLiteral("1") || r.q == QStringLiteral("2") || r.q == QStringLiteral("4")) {
      QString g, text;
      if (r.q == QStringLiteral("1")) {
        // Group keys differ in length by section: 5 characters in section 1, 9 in section 2 and 6
        // in section 4. orgNodeOf() recognises the first two by that length; the letter groups of
        // section 4 are there for browsing and choose nothing.
        g = sectionKey + fit(r.grup, 3);
        text = fit(r.grup, 3) + QLatin1Char(' ') + r.im.trimmed();
      } else if (r.q == QStringLiteral("2")) {
        g = sectionKey + blanks(3) + item.left(4);
        text = item.left(4) + QLatin1Char(' ') + r.korg.trimmed();
      } else {
        g = sectionKey + blanks(3) + item.left(1);
        text = item.left(1);
      }
      if (g != groupKey) {
        groupKey = g;
        out.push_back({sectionKey, g, text});
      }
      parent = groupKey;
    }
    // Section mark 2, group 3, item 100: 105 characters. The clicks read the group at 2 and the
    // item at 5; within the item the account takes 20 characters and its number 3, hence the cuts
    // at 5 and 25.
    const QString key = sectionKey + (r.q == QStringLiteral("1") ? fit(r.grup, 3) : blanks(3)) + item;
    // The item part is shown without its filling blanks, so the name stays in sight.
    out.push_back({parent, key, rtrim(item) + QStringLiteral("  ") + r.korg.trimmed()});
  }
  return out;
}

namespace {

// The node's kind as the clicks tell it apart.
enum class OrgNode { None, Administrator, AdministratorsSection, Budget, Superior, Name, Account, BudgetGroup, Group };

// Tells nodes apart by the section character and the length of the key. Item keys are far longer
// than 40 and group keys far shorter, so a new kind of key must keep clear of these lengths. The
// root and the other sections give None.
OrgNode orgNodeOf(const QString& key) {
  const QChar s = key.size() > 1 ? key[1] : QChar();
  const bool item = key.size() > 40;
  if (key == QStringLiteral("_5")) return OrgNode::AdministratorsSection;
  if (item) {
    switch (s.unicode()) {
      case '1': return OrgNode::Account;
      case '2': return OrgNode::Budget;
      case '3': return OrgNode::Superior;
      case '4': return OrgNode::Name;
      case '5': return OrgNode::Administrator;
      default: return OrgNode::None;
    }
  }
  if (s == QLatin1Char('1') && key.size() == 5) return OrgNode::Group;
  if (s == QLatin1Char('2') && key.size() == 9) return OrgNode::BudgetGroup;
  return OrgNode::None;
}

}  // namespace

// Builds the text of the condition that picks the postings of a node. The values are cut from the
// key by position with their padding blanks, except a name, which is trimmed on both sides of the
// comparison. They pass through literal(), so quotes in a name cannot break the expression.
QString organisationCondition(const QString& key, bool exclude) {
  QString c;
  switch (orgNodeOf(key)) {
    case OrgNode::Administrator:
      c = QStringLiteral("ALLTRIM(LEFT(rasdd,3))+ALLTRIM(LEFT(rasdd1,3)) == ") + literal(key.mid(5, 3));
      break;
    case OrgNode::Budget:
      c = QStringLiteral("bsporg1.krn == ") + literal(key.mid(5, 8));
      break;
    case OrgNode::BudgetGroup:
      c = QStringLiteral("LEFT(bsporg1.krn,4) == ") + literal(key.mid(5, 4));
      break;
    case OrgNode::Superior:
      c = QStringLiteral("bsporg1.nrs1 == ") + literal(key.mid(5, 20)) + QStringLiteral(" .AND. bsporg1.nomb1 == ") +
          literal(key.mid(25, 3));
      break;
    case OrgNode::Account:
      c = QStringLiteral("bsporg1.nrs == ") + literal(key.mid(5, 20)) + QStringLiteral(" .AND. bsporg1.nomb == ") +
          literal(key.mid(25, 3));
      break;
    case OrgNode::Name:
      c = QStringLiteral("ALLTRIM(bsporg1.korg) == ") + literal(key.mid(5, kItemWidth).trimmed());
      break;
    case OrgNode::Group: {
      const QString g = key.mid(2, 3);
      c = QStringLiteral("bsporg1.grup == ") + literal(g);
      // Matches the filing in organisationRows(), where an empty group was shown as 000. The
      // parentheses hold the OR together when other conditions are joined to it.
      if (g == QStringLiteral("000")) c = QLatin1Char('(') + c + QStringLiteral(" .OR. EMPTY(bsporg1.grup))");
      break;
    }
    case OrgNode::AdministratorsSection:
    case OrgNode::None:
      // Leaves before the exclusion is wrapped around the text, since a negated empty condition
      // would not be a valid expression.
      return QString();
  }
  return exclude ? QStringLiteral(".NOT. (") + c + QLatin1Char(')') : c;
}

// Stores the clicked organisation and returns the caption for the page's tab. The earlier choice
// is emptied first, so one kind of organisation is held at a time; a node that stands for nothing,
// such as the root, therefore ends the choice.
QString organisationNodeClicked(const QString& key, bool exclude) {
  for (Var<QString>* v : {&uslorg, &nrkrn, &nrgrup, &nrnrs, &nrnomb, &nrkorg, &nrnrs1, &nrnomb1}) *v = QString();
  rnode1 = key;
  const QString off = exclude ? QStringLiteral("ИСКЛ.") : QString();
  QString caption;
  switch (orgNodeOf(key)) {
    case OrgNode::AdministratorsSection:
      nrkrn = key.mid(5, 3);
      return QStringLiteral("По администраторам ");
    case OrgNode::Administrator:
      nrkrn = key.mid(5, 3);
      caption = (exclude ? off : QStringLiteral("Администратор ")) + nrkrn.get();
      break;
    case OrgNode::Budget:
      nrkrn = key.mid(5, 8);
      caption = (exclude ? off : QStringLiteral("КРН ")) + nrkrn.get();
      break;
    case OrgNode::BudgetGroup:
      nrkrn = key.mid(5, 4);
      caption = (exclude ? off : QStringLiteral("КРН ")) + nrkrn.get();
      break;
    case OrgNode::Superior:
      nrnrs1 = key.mid(5, 20);
      nrnomb1 = key.mid(25, 3);
      caption = (exclude ? off : QStringLiteral("ГРБС ")) + nrnrs1.get() + QLatin1Char(' ') + nrnomb1.get();
      break;
    case OrgNode::Account:
      nrnrs = key.mid(5, 20);
      nrnomb = key.mid(25, 3);
      caption = (exclude ? off : QStringLiteral("РС ")) + nrnrs.get() + QLatin1Char(' ') + nrnomb.get();
      break;
    case OrgNode::Name:
      nrkorg = key.mid(5, kItemWidth);
      // A name speaks for itself and gets no label; the prefix is empty unless it is excluded.
      caption = off + nrkorg.get().trimmed();
      break;
    case OrgNode::Group:
      nrgrup = key.mid(2, 3);
      caption = (exclude ? off : QStringLiteral("Группа ")) + nrgrup.get();
      break;
    case OrgNode::None:
      return QString();
  }
  uslorg = organisationCondition(key, exclude);
  return caption;
}

// Empties the choice of one tree and leaves the other's choice variables nearly untouched. The
// caption is filled for organisations alone, and clear() uses it just in that mode.
QString clearChoice(TreeMode mode) {
  QString caption;
  if (mode == TreeMode::Codes) {
    for (Var<QString>* v : {&rrasdd, &irasdd, &rist, &iist, &uisnd}) *v = QString();
    emptyExpense(kolscstNow());
  } else {
    caption = QStringLiteral("Книги и ведомости");
    for (Var<QString>* v : {&uslorg, &nrnrs, &nrnomb, &nrkorg, &nrnrs1, &nrnomb1, &nrgrup, &rnode1, &irasdd}) *v = QString();
    nrkrn = QStringLiteral(" ");
  }
  karta = QString();
  return caption;
}

QString clearTip(TreeMode mode) {
  return mode == TreeMode::Codes ? QStringLiteral("Отмена выбора для бюджетных кодов")
                                 : QStringLiteral("Отмена выбора для организации");
}

// ---------------------------------------------------------------- controls

namespace {

QString dateText(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString(); }

// Reads a typed date box: empty leaves the bound open; a date that does not exist keeps the old one.
void takeTyped(QLineEdit* box, Var<QDate>& v) {
  const QString t = box->text();
  // The mask leaves its dots in an empty box, so they are removed before the test for emptiness.
  if (noBlanks(QString(t).remove(QLatin1Char('.'))).isEmpty()) {
    v = QDate();
    return;
  }
  // 31.02.2024 gives an invalid date: the variable is not changed, and the line below puts its
  // date back into the box.
  const QDate d = QDate::fromString(t, QStringLiteral("dd.MM.yyyy"));
  if (d.isValid()) v = d;
  box->setText(dateText(v.get()));
}

// The arrows of the decimals spinner stop at 5; typed values go to 99.
class DecimalsSpinner : public QSpinBox {
 public:
  using QSpinBox::QSpinBox;
  // A typed 7 stepped down gives 5, not 6, because the result is clamped to the arrows' range; the
  // box itself still accepts 99.
  void stepBy(int steps) override { setValue(std::clamp(value() + steps, 0, 5)); }

 protected:
  StepEnabled stepEnabled() const override {
    StepEnabled e = StepNone;
    if (value() > 0) e |= StepDownEnabled;
    if (value() < 5) e |= StepUpEnabled;
    return e;
  }
};

// Right clicks and entering of the date boxes.
class DateBoxEvents : public QObject {
 public:
  DateBoxEvents(QObject* parent, std::function<void(QLineEdit*)> right, std::function<void(QLineEdit*)> entered)
      : QObject(parent), right_(std::move(right)), entered_(std::move(entered)) {}
  bool eventFilter(QObject* o, QEvent* e) override {
    auto* box = qobject_cast<QLineEdit*>(o);
    if (box && e->type() == QEvent::ContextMenu) {
      right_(box);
      // Handled here, so the line edit's own context menu does not open over the calendar. Focus
      // events are passed on, or the box could not be typed in.
      return true;
    }
    if (box && e->type() == QEvent::FocusIn) entered_(box);
    return false;
  }

 private:
  std::function<void(QLineEdit*)> right_, entered_;
};

// The entry's position is the month that the report closes: the first, 1 February, stands for
// month 01 and the last, 1 January, for month 12. The order must stay as it is.
QStringList reportDateEntries() {
  return {QStringLiteral(" на 1 февраля"), QStringLiteral(" на 1 марта"),    QStringLiteral(" на 1 апреля"),
          QStringLiteral(" на 1 мая"),     QStringLiteral(" на 1 июня"),     QStringLiteral(" на 1 июля"),
          QStringLiteral(" на 1 августа"), QStringLiteral(" на 1 сентября"), QStringLiteral(" на 1 октября"),
          QStringLiteral(" на 1 ноября"),  QStringLiteral(" на 1 декабря"),  QStringLiteral(" на 1 января")};
}

}  // namespace

// Creates the controls in their starting state first and connects them last, so setting them up
// does not run the handlers. The variables are not filled here; that is left to open().
SelectionPanel::SelectionPanel(QWidget* parent, QTreeWidget* codes, QTreeWidget* organisations) : QWidget(parent) {
  setObjectName(QStringLiteral("SelectionPanel"));
  // One row of controls over the page frame, between its tabs and the trees.
  auto* lay = new QHBoxLayout(this);
  lay->setContentsMargins(2, 2, 2, 2);
  combo1 = ui::comboBox(this, QStringLiteral("Combo1"), reportDateEntries());
  combo1->setToolTip(QStringLiteral("Дата отчета"));
  lay->addWidget(combo1);

  lay->addWidget(ui::label(this, QStringLiteral("Label1"), QStringLiteral("Период")));
  ndrBox = ui::textBox(this, QStringLiteral("ndr"), QStringLiteral("99.99.9999"));
  ndrBox->setToolTip(QStringLiteral("Начальная дата расчета"));
  kdrBox = ui::textBox(this, QStringLiteral("kdr"), QStringLiteral("99.99.9999"));
  kdrBox->setToolTip(QStringLiteral("Конечная дата расчета"));
  for (QLineEdit* box : {ndrBox, kdrBox}) {
    box->setFixedWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("00.00.00000")) + 12);
    lay->addWidget(box);
  }

  units = ui::optionGroup(this, QStringLiteral("Optiongroup2"), {QStringLiteral("Руб."), QStringLiteral("Тыс.руб.")},
                          Qt::Horizontal);
  for (int i = 1; i <= 2; ++i) units->option(i)->setToolTip(QStringLiteral("Единица измерения суммы. "));
  units->setValue(1);
  sp2Box = new DecimalsSpinner(this);
  sp2Box->setObjectName(QStringLiteral("Sp2"));
  sp2Box->setRange(0, 99);
  sp2Box->setValue(2);
  sp2Box->setToolTip(QStringLiteral("Количество знаков после запятой в сумме."));
  lay->addWidget(units);
  lay->addWidget(sp2Box);

  treeChoice = new QWidget(this);
  treeChoice->setObjectName(QStringLiteral("Optiongroup1"));
  auto* tc = new QHBoxLayout(treeChoice);
  tc->setContentsMargins(0, 0, 0, 0);
  // A button group is exclusive by default, so checking one tree's button releases the other.
  auto* group = new QButtonGroup(treeChoice);
  codesButton = ui::button(treeChoice, QStringLiteral("Option1"), QStringLiteral("Бюджетные коды"));
  codesButton->setToolTip(QStringLiteral("Выбор бюджетных кодов"));
  orgsButton = ui::button(treeChoice, QStringLiteral("Option2"), QStringLiteral("Организации"));
  orgsButton->setToolTip(QStringLiteral("Выбор организации"));
  for (QPushButton* b : {codesButton, orgsButton}) {
    b->setCheckable(true);
    group->addButton(b);
    tc->addWidget(b);
  }
  codesButton->setChecked(true);
  lay->addWidget(treeChoice);

  // The trees are the form's own, in one place beside page 1.
  tree = qobject_cast<ui::KeyedTree*>(codes);
  tree1 = qobject_cast<ui::KeyedTree*>(organisations);
  if (!tree) tree = ui::keyedTree(parent, QStringLiteral("tree"));
  if (!tree1) tree1 = ui::keyedTree(parent, QStringLiteral("tree1"));
  tree1->hide();

  cleacomm = ui::button(this, QStringLiteral("cleacomm"), QString());
  cleacomm->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
  cleacomm->setToolTip(clearTip(TreeMode::Codes));
  check5 = ui::checkBox(this, QStringLiteral("Check5"), QStringLiteral("Исключить"));
  lay->addWidget(cleacomm);
  lay->addWidget(check5);
  lay->addStretch();

  connect(combo1, &QComboBox::currentIndexChanged, this, [this](int i) {
    // An index of -1 means no entry is selected and is no report date.
    if (i >= 0) reportDateChosen(i + 1);
  });
  auto varOf = [this](QLineEdit* box) -> Var<QDate>& { return box == ndrBox ? ndr : kdr; };
  for (QLineEdit* box : {ndrBox, kdrBox})
    connect(box, &QLineEdit::editingFinished, this, [box, varOf] { takeTyped(box, varOf(box)); });
  auto* events = new DateBoxEvents(
      this,
      [this, varOf](QLineEdit* box) {
        // Puts the stored dates into the boxes before the calendar opens and the picked one after
        // it, so text typed but not yet taken gives way to the variable.
        refresh();
        dateBoxRightClick(varOf(box), box);
        refresh();
      },
      [this, varOf](QLineEdit* box) {
        // Without an open calendar, moving between the boxes must not rewrite what they show.
        if (!ui::calendarOpen()) return;
        dateBoxEntered(varOf(box));
        refresh();
      });
  ndrBox->installEventFilter(events);
  kdrBox->installEventFilter(events);
  connect(units, &ui::OptionGroup::valueChanged, this, [](int v) { unitChosen(v); });
  connect(sp2Box, &QSpinBox::valueChanged, this, [](int v) { sp2 = v; });
  connect(codesButton, &QPushButton::clicked, this, [this] { buildCodeTree(); });
  connect(orgsButton, &QPushButton::clicked, this, [this] { buildOrganisationTree(); });
  connect(tree, &ui::KeyedTree::nodeClicked, this, [this](const QString& key) {
    codeNodeClicked(key, check5->isChecked());
    refresh();
  });
  connect(tree1, &ui::KeyedTree::nodeClicked, this,
          [this](const QString& key) { setTabCaption(organisationNodeClicked(key, check5->isChecked())); });
  connect(cleacomm, &QPushButton::clicked, this, [this] { clear(); });
  connect(check5, &QCheckBox::toggled, this, [](bool on) {
    // The list of excluded codes grows from click to click while the box is ticked, so unticking
    // has to empty it.
    if (!on) uisbk = QString();
  });
  // Lets other code ask for a rebuild without knowing the panel. It holds this object's address,
  // so the destructor has to withdraw it.
  treeRebuildHook = [this] { buildCodeTree(); };
}

SelectionPanel::~SelectionPanel() {
  treeRebuildHook = nullptr;
  ui::closeCalendarWindow();
}

// Defaults come first because the tree and the boxes read them; the tree comes last because
// building it can run the ledger, which needs the choices in place.
void SelectionPanel::open() {
  panelDefaults();
  {
    // Setting the entry from code must not count as a choice of report date. Month 03 selects
    // index 2, and a month that is no number gives -1, no entry.
    const QSignalBlocker b(combo1);
    combo1->setCurrentIndex(shell::grmes.get().toInt() - 1);
  }
  {
    const QSignalBlocker b(units);
    units->setValue(1);
  }
  check5->setChecked(false);
  if (frame_)
    connect(frame_->pages, &QTabWidget::currentChanged, this, [this](int i) { pageChanged(i == 0); });
  refresh();
  buildCodeTree();
}

void SelectionPanel::reportDateChosen(int entry) {
  // The host takes the month as two characters, so entry 3 is passed as 03.
  const QString month = QStringLiteral("%1").arg(entry, 2, 10, QLatin1Char('0'));
  if (frame_ && panelHost.reportDate) panelHost.reportDate(*frame_, month);
  refresh();
}

void runSilentLedger() {
  // The flag holds for the length of the run. An Error is shown and caught here, so the reset
  // below is reached after a failure too and later runs do not inherit it.
  shell::mgrbrw = QStringLiteral("нет");
  try {
    if (silentLedger) silentLedger();
    else if (panelHost.ledger) panelHost.ledger();
  } catch (const Error& e) {
    ui::interaction().message(e.message());
  }
  shell::mgrbrw = QString();
}

void SelectionPanel::buildCodeTree() {
  if (ccmyu.get().isEmpty()) {
    // panelDefaults() leaves ccmyu empty, so the first build runs the ledger. The mark is set
    // before the call, so a rebuild asked for during the run does not start it a second time.
    ccmyu = QStringLiteral("55");
    runSilentLedger();
  }
  tree->clearNodes();
  rnode = QString();
  CodeTreeSource src;
  src.folder = paths::resolve(shell::puth.get());
  src.month = m2.get();
  src.withOpening = mongj.get().isEmpty();
  src.accumulation = shell::vvvkar.get() == 1;
  src.accumulationAccount = shell::chet_akk1.get();
  src.kolscst = kolscstNow();
  try {
    // The rows are complete before the tree gets them; on an Error the tree stays empty, the
    // message is shown and the panel remains usable.
    tree->addNodes(codeTreeRows(src));
  } catch (const Error& e) {
    ui::interaction().message(e.message());
  }
  showTree(TreeMode::Codes);
}

// Reads the period and the code choice as they stand now. Later changes to either do not alter the
// tree until its button is clicked again.
void SelectionPanel::buildOrganisationTree() {
  tree1->clearNodes();
  OrganisationSource src;
  src.folder = paths::resolve(shell::puth.get());
  src.td01 = paths::resolve(frfbds.get());
  src.qorg = paths::resolve(paths::joinStored(shell::dfoxus.get(), QStringLiteral("qorg.dbf")));
  src.ndr = ndr.get();
  src.kdr = kdr.get();
  src.vvvbud1 = shell::vvvbud.get() == 1;
  try {
    tree1->addNodes(organisationRows(src));
  } catch (const Error& e) {
    ui::interaction().message(e.message());
  }
  const QString root = QString::fromUtf8(kOrgRoot);
  tree1->selectNode(root);
  tree1->expandNode(root);
  showTree(TreeMode::Organisations);
}

// The one place that changes the mode, so buttons, trees and the tip stay in step. Checking a
// button from code sends no clicked signal and so does not start another build.
void SelectionPanel::showTree(TreeMode mode) {
  mode_ = mode;
  const bool codes = mode == TreeMode::Codes;
  (codes ? codesButton : orgsButton)->setChecked(true);
  tree->setVisible(codes);
  tree1->setVisible(!codes);
  cleacomm->setToolTip(clearTip(mode_));
  refresh();
}

void SelectionPanel::clear() {
  const QString caption = clearChoice(mode_);
  if (mode_ == TreeMode::Organisations) setTabCaption(caption);
  refresh();
}

void SelectionPanel::refresh() {
  // Page 1 is refreshed once its level block exists; before that there is nothing on it to update.
  if (frame_ && frame_->page1 && frame_->page1->findChild<QWidget*>(QStringLiteral("LevelBlock"))) refreshPage1(*frame_);
  ndrBox->setText(dateText(ndr.get()));
  kdrBox->setText(dateText(kdr.get()));
  // Showing the stored decimals must not write them back through the spinner's handler.
  const QSignalBlocker b(sp2Box);
  sp2Box->setValue(sp2.get());
}

void SelectionPanel::pageChanged(bool page1) {
  treeChoice->setEnabled(page1);
  check5->setVisible(page1);
  if (page1) {
    // Page 1 takes roubles again; the decimals, dates and choices stay.
    const QSignalBlocker b(units);
    units->setValue(1);
    tree->setVisible(mode_ == TreeMode::Codes);
    tree1->setVisible(mode_ == TreeMode::Organisations);
  } else {
    // The trees belong to the form and lie beside page 1, not on it, so they do not vanish with
    // the page and have to be hidden here.
    tree->hide();
    tree1->hide();
  }
  refresh();
}

void SelectionPanel::setTabCaption(const QString& caption) {
  if (frame_ && frame_->pages) frame_->pages->setTabText(0, caption);
}

namespace {

// Keeps the panel's row between the page frame's tabs and the trees, left of the exit button.
class PanelPlacement : public QObject {
 public:
  PanelPlacement(SelectionPanel* panel, QWidget* pages, QWidget* exit) : QObject(panel), panel_(panel), pages_(pages), exit_(exit) {}
  // Watches the form and lets its events through unchanged; a return of true would keep them from
  // the form.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Resize || e->type() == QEvent::Show || e->type() == QEvent::WindowActivate) place();
    return false;
  }
  void place() {
    QWidget* form = panel_->parentWidget();
    const int top = pages_ ? pages_->y() : 0;
    // A missing exit button, or one still at x = 0, gives way to the form's width. With the pages
    // at y = 10 and the button at x = 800 the panel lies at 5, 38 and is 785 wide.
    const int right = exit_ ? exit_->x() : form->width();
    const int width = std::max(0, (right > 0 ? right : form->width()) - 15);
    panel_->setGeometry(5, top + 28, width, 38);
    panel_->raise();
  }

 private:
  SelectionPanel* panel_;
  QWidget* pages_;
  QWidget* exit_;
};

}  // namespace

// The form owns the panel and the panel owns its placement helper, so the caller deletes neither.
// The first place() call is needed because the form may already have its size and send no resize.
SelectionPanel* mountPanel(Frame& f) {
  auto* panel = new SelectionPanel(f.form, f.tree, f.tree1);
  auto* placement = new PanelPlacement(panel, f.pages, f.exit);
  f.form->installEventFilter(placement);
  placement->place();
  return panel;
}

SelectionPanel* panelOf(const Frame& f) {
  // Found by the object name set in the constructor, so renaming the panel would make this return
  // null, as it does for a frame without a form.
  return f.form ? f.form->findChild<SelectionPanel*>(QStringLiteral("SelectionPanel")) : nullptr;
}

}  // namespace orve::books
