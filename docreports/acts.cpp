/*
 * Builds the acts of reconciliation for receipts and expenses, setting the treasury's figures per
 * budget code beside the sums of the postings, and for expenses also beside the budget
 * department's financing. Each click handler erases the last import, offers a new one, computes
 * the rows, writes them to a work table, shows it and stores the act under ispol. Without an
 * import the stored act supplies the treasury figures, so the computation must be able to read its
 * layout and codes. Receipts are edited in the window and stored from the table; expenses are
 * shown read-only and stored from memory.
 */
#include "docreports/acts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <map>
#include <memory>

#include "docreports/statbrowse.h"
#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/ui/browse.h"
#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"
#include "shell/areas.h"
#include "shell/brwtoolbar.h"
#include "shell/commands.h"
#include "shell/expcodes.h"
#include "shell/routines.h"
#include "shell/state.h"
#include "statement/editor.h"

namespace orve::docreports::acts {

namespace {

// Orders the maps of codes by compareText, which also decides what is one code: two texts for
// which it returns 0 share an entry and their sums run together.
struct CodeLess {
  bool operator()(const QString& a, const QString& b) const { return compareText(a, b) < 0; }
};

// Besides being the caption of the total row, this text is how the row is recognised when an act
// is read back. Changing it would make totals of stored acts count as ordinary codes.
const QString kTotal = QStringLiteral("ИТОГО");
const QString kAll = QStringLiteral("Всего");

// The setting wins when it is not blank. The fallback masks here and in sourceMask both have 20
// digit places and differ only in grouping: 3-1-2-5-2-4-3 here, 3-2-2-2-2-2-4-3 there.
QString revenueMask() {
  const QString m = shell::f_rasdd.get();
  return m.trimmed().isEmpty() ? QStringLiteral("999 9 99 99999 99 9999 999") : m;
}
QString sourceMask() {
  const QString m = shell::f_ist.get();
  return m.trimmed().isEmpty() ? QStringLiteral("999 99 99 99 99 99 9999 999") : m;
}

// The administrator part of a code kept, or "000" without the administrator flag.
QString withAdministrator(const QString& code, bool asvadm) { return asvadm ? code : QStringLiteral("000") + code.mid(3); }

// A valid report date takes precedence over the chosen month; inYear and periodTitle make the same
// choice, so the three must change together.
int actMonth(const Scope& s) { return s.rdv.isValid() ? s.rdv.month() : s.grmes; }
// The year itself is not compared: with a report date every day up to it counts, without one only
// the month number is looked at. With grmes 3 a posting of 31 March counts and one of 1 April does
// not.
bool inYear(const Scope& s, const QDate& dv) {
  if (!dv.isValid()) return false;
  return s.rdv.isValid() ? dv <= s.rdv : dv.month() <= s.grmes;
}
// Compares the month number alone and does not depend on inYear, so callers keep the two flags
// apart and add to the month and year figures separately.
bool inMonth(const QDate& dv, int month) { return dv.isValid() && dv.month() == month; }

QString periodTitle(const Scope& s) {
  if (!s.rdv.isValid()) return QStringLiteral(" с начала года по ") + s.grmon + QStringLiteral(" месяц ");
  return QStringLiteral(" на ") + s.rdv.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" г. ");
}

QString savedPath(const QString& folder, const char* name) {
  return paths::resolveIn(folder, QStringLiteral("ispol/") + QString::fromLatin1(name));
}

// A table opened read-only, or nullptr when it is missing.
std::unique_ptr<DbfTable> openReadOnly(const QString& folder, const QString& name) {
  if (folder.isEmpty()) return nullptr;
  const QString p = paths::resolveIn(folder, name);
  if (p.isEmpty() || !QFile::exists(p)) return nullptr;
  return DbfTable::open(p, OpenMode::ReadOnly);
}

// The scan goes through the whole table; f has no way to end it early, it can only return and so
// pass over a record.
void eachLive(DbfTable& t, const std::function<void(const DbfRecord&)>& f) {
  t.scan([&](const DbfRecord& r) {
    if (!r.deleted()) f(r);
    return true;
  });
}

// An absent column gives an empty text, and numberOf gives zero, so files of an older layout can
// be read without an error. The price is that a misspelt field name goes unnoticed.
QString textOf(const DbfTable& t, const DbfRecord& r, const char* field) {
  const int i = t.fieldIndex(QString::fromLatin1(field));
  return i < 0 ? QString() : r.text(i);
}
Decimal numberOf(const DbfTable& t, const DbfRecord& r, const char* field) {
  const int i = t.fieldIndex(QString::fromLatin1(field));
  return i < 0 ? Decimal() : r.number(i);
}

// The treasury's rows of q_vipad.dbf: code without blanks, month and year figure.
struct Treasury {
  QString kod;
  Decimal summes, sumgod;
};
// A missing import file gives an empty list. Repeated codes are not merged here; the callers add
// them up in their maps.
std::vector<Treasury> treasury(const Scope& s) {
  std::vector<Treasury> out;
  auto t = openReadOnly(s.station, QStringLiteral("q_vipad.dbf"));
  if (!t) return out;
  eachLive(*t, [&](const DbfRecord& r) {
    out.push_back({noBlanks(textOf(*t, r, "kod")), numberOf(*t, r, "summes"), numberOf(*t, r, "sumgod")});
  });
  return out;
}

// Replaces the file at `path` by one written aside, while the old one is held exclusively.
void replaceAct(const QString& path, const std::vector<DbfField>& fields, const std::function<void(DbfTable&)>& fill) {
  // The folder may not exist before the first act is stored.
  QDir().mkpath(QFileInfo(path).absolutePath());
  // Stays in force until the function returns, so it covers the whole replacement. The storing
  // functions and clickReceipts catch FileInUse and turn it into the busy message.
  ExclusiveHold hold(path);
  replaceWhole(path, path + QStringLiteral(".new"), fields, fill);
}

// The code column has room for the default masks: 20 digits with 6 separators make 26 characters,
// with 7 they make 27.
std::vector<DbfField> receiptFields() {
  return {DbfField::C("bk", 29),      DbfField::N("summes", 20, 2), DbfField::N("sumgod", 20, 2),
          DbfField::N("summes1", 20, 2), DbfField::N("sumgod1", 20, 2), DbfField::N("ost", 20, 2),
          DbfField::N("ost1", 20, 2),  DbfField::C("pris", 254)};
}
// The width is a parameter because the work table has a fixed one while the stored act is widened
// to its longest code.
std::vector<DbfField> expenseFields(int bkWidth) {
  std::vector<DbfField> f{DbfField::C("bk", bkWidth)};
  for (const char* n : {"summes", "sumgod", "summes1", "sumgod1", "summes2", "sumgod2", "ost", "ost1", "ost2", "ost3"})
    f.push_back(DbfField::N(QString::fromLatin1(n), 20, 2));
  return f;
}

// Used for the upgrade, the work table and the stored act alike. A new column has to be added here
// and in receiptFields together.
void setReceiptRow(DbfRecord& r, const ReceiptRow& x) {
  r.set("bk", Value(x.bk));
  r.set("summes", Value(x.summes));
  r.set("sumgod", Value(x.sumgod));
  r.set("summes1", Value(x.summes1));
  r.set("sumgod1", Value(x.sumgod1));
  r.set("ost", Value(x.ost));
  r.set("ost1", Value(x.ost1));
  r.set("pris", Value(x.pris));
}

// What a later run takes from a stored act: the treasury's two figures and the reason for the
// difference. The postings' figures are computed anew.
struct SavedReceipt {
  QString bk;
  Decimal summes, sumgod;
  QString pris;
};
// Total rows are returned too; receipts leaves them out where it uses the list. No file gives an
// empty list.
std::vector<SavedReceipt> savedReceipts(const QString& folder) {
  std::vector<SavedReceipt> out;
  const QString p = savedPath(folder, "aktdox.dbf");
  if (!QFile::exists(p)) return out;
  auto t = DbfTable::open(p, OpenMode::ReadOnly);
  eachLive(*t, [&](const DbfRecord& r) {
    out.push_back({textOf(*t, r, "bk").trimmed(), numberOf(*t, r, "summes"), numberOf(*t, r, "sumgod"), textOf(*t, r, "pris").trimmed()});
  });
  return out;
}

// Asks whether to import, runs the import and tells whether it counted; `rbasa` names the act's
// report form before and what the import left after.
bool offerImport(const Scope& s, const QString& question) {
  if (!ui::interaction().confirm(question, QString(), true, ui::Icon::Question)) return false;
  // Clears the last key so that an Esc pressed before the import is not taken below for a
  // cancelled import.
  ui::setLastKey(0);
  shell::Commands::instance().run(QStringLiteral("fot_imp"), {Value(QStringLiteral("path_vip")), Value(QStringLiteral("q_vip"))});
  bool rows = false;
  // One live row is enough to prove that the import brought something. This holds only because
  // eraseImported has removed the previous file beforehand.
  if (auto t = openReadOnly(s.station, QStringLiteral("q_vipad.dbf"))) eachLive(*t, [&](const DbfRecord&) { rows = true; });
  if (rows && ui::lastKey() != ui::key::Esc) return true;
  ui::interaction().message(QString::fromUtf8(kNotImported), QString(), ui::Icon::Information);
  return false;
}

void eraseImported(const Scope& s) {
  // The session may still have the table open from an earlier import; it is closed before the file
  // is deleted.
  shell::WorkAreas::session().close(QStringLiteral("q_vipad"));
  const QString p = paths::resolveIn(s.station, QStringLiteral("q_vipad.dbf"));
  if (!p.isEmpty() && QFile::exists(p)) QFile::remove(p);
}

}  // namespace

QString busyText(const QString& path) {
  return QStringLiteral("Акт сверки не сохранен: файл ") + path + QStringLiteral(" занят.");
}

QString missingDepartmentFile(const QString& name) {
  return QStringLiteral("В базе бюджетного отдела нет файла ") + name + QStringLiteral(". Финансирование не учтено.");
}

// ---------------------------------------------------------------------------------------------
// The act of receipts

QSet<QString> sourceOperations(const QString& folder) {
  QSet<QString> out;
  auto t = openReadOnly(folder, QStringLiteral("tsp4.dbf"));
  if (!t) return out;
  eachLive(*t, [&](const DbfRecord& r) {
    if (textOf(*t, r, "prk").trimmed() != u"3") return;
    // Characters 7 to 9 of nk are the operation: 021005510 gives 510 and is passed over, as 610
    // would be. The set later tells source codes from revenue codes.
    const QString op = chars(textOf(*t, r, "nk"), 7, 3);
    if (op.trimmed().isEmpty() || op == u"510" || op == u"610") return;
    out.insert(op);
  });
  return out;
}

// Brings a stored act of an older layout to the columns of receiptFields and leaves a current one
// untouched. It must run before receipts, which would read the missing sumgod of the oldest layout
// as zero.
void upgradeSavedReceipts(const QString& folder, bool asvadm) {
  const QString p = savedPath(folder, "aktdox.dbf");
  if (!QFile::exists(p)) return;
  std::vector<ReceiptRow> rows;
  {
    // The table lives only in this block, so it is closed before replaceAct asks for exclusive
    // access to the same file.
    auto t = DbfTable::open(p, OpenMode::ReadOnly);
    // The layout is told by its columns: without sumgod1 it is the oldest, with sumgod1 but
    // without pris the middle one. The oldest has only sumufk to offer, which becomes sumgod; the
    // other figures stay zero.
    const bool oldest = t->fieldIndex(QStringLiteral("sumgod1")) < 0;
    const bool middle = !oldest && t->fieldIndex(QStringLiteral("pris")) < 0;
    if (!oldest && !middle) return;
    eachLive(*t, [&](const DbfRecord& r) {
      ReceiptRow x;
      const QString bk = textOf(*t, r, "bk").trimmed();
      if (oldest) {
        // The caption of the total row is kept as it is: withAdministrator would turn ИТОГО into
        // 000ГО and the row would no longer be recognised.
        x.bk = bk.contains(kTotal) ? bk : withAdministrator(bk, asvadm);
        x.sumgod = numberOf(*t, r, "sumufk");
      } else {
        x.bk = bk;
        x.summes = numberOf(*t, r, "summes");
        x.sumgod = numberOf(*t, r, "sumgod");
        x.summes1 = numberOf(*t, r, "summes1");
        x.sumgod1 = numberOf(*t, r, "sumgod1");
        x.ost = numberOf(*t, r, "ost");
        x.ost1 = numberOf(*t, r, "ost1");
      }
      rows.push_back(x);
    });
  }
  replaceAct(p, receiptFields(), [&](DbfTable& t) {
    for (const ReceiptRow& x : rows) {
      DbfRecord r = t.blank();
      setReceiptRow(r, x);
      t.append(r);
    }
  });
}

// Works in two stages. Postings and imported figures are summed under codes without separators,
// then these are rewritten with separators, the form in which stored figures and reasons are
// matched. The total row comes last and is there even when no code is found.
std::vector<ReceiptRow> receipts(const ReceiptOptions& o, bool imported) {
  const Scope& s = o.scope;
  const auto orgs = books::stmt::Organisations::read(s.folder);
  const QSet<QString> ops = sourceOperations(s.folder);
  const QString ndc = noBlanks(s.ch510), nkc = noBlanks(s.ch610);
  // When characters 5 and 6 of the debit account are 10, accounts are compared by characters 2 to
  // 5 instead of 2 to 6. With 120210 as reference, 120212 then matches too, since both give 2021.
  const bool byFour = chars(ndc, 5, 2) == u"10";
  auto matches = [&](const QString& account, const QString& ref) {
    return byFour ? chars(account, 2, 4) == chars(ref, 2, 4) : chars(account, 2, 5) == chars(ref, 2, 5);
  };
  // Codes with 151 in characters 18 to 20 are left out unless the option asks for transfers.
  auto transferOk = [&](const QString& code) { return o.transfers || chars(code, 18, 3) != u"151"; };
  const int month = actMonth(s);

  struct Sums {
    Decimal summes, sumgod, summes1, sumgod1;
  };
  std::map<QString, Sums, CodeLess> byKey;
  // Cuts to 20 characters before the administrator part is replaced, so codes that differ only
  // beyond that fall together.
  auto key = [&](const QString& code) { return withAdministrator(code.left(20), s.asvadm).trimmed(); };
  auto book = [&](const QString& code, const Decimal& amount, bool year, bool inM) {
    // No entry is made for a zero amount or for a posting outside both periods, so such codes do
    // not appear as empty rows. A code whose amounts cancel out does stay.
    if (amount.isZero() || (!year && !inM)) return;
    Sums& x = byKey[key(code)];
    if (year) x.sumgod1 += amount;
    if (inM) x.summes1 += amount;
  };
  int n = 0;
  eachPosting(s, [&](const Posting& p) {
    if (++n % 20000 == 0) computationStep();
    const QDate dv = p.date("dv");
    const bool year = inYear(s, dv), inM = inMonth(dv, month);
    // January has no previous month within the act. The flag excludes inM, so a posting cannot
    // enter the month figure twice; its year figure comes from the ordinary account match further
    // down.
    const bool previous = byFour && month > 1 && inMonth(dv, month - 1);
    if (!year && !inM && !previous) return;
    if (!ofChosenAccount(s, p) || !orgs.counted(p.text("nrs"), p.text("nomb"))) return;
    const QString nd = p.text("nd"), nk = p.text("nk");
    if (!ofKind(s, nd)) return;
    const Decimal sumst = p.number("sumst");
    const QString rasdd1 = p.text("rasdd1"), rasdd = p.text("rasdd"), ist1 = p.text("ist1"), ist = p.text("ist");
    // The previous month's receipts of the 20212/40210 pair, without section 5 or account match.
    if (previous && !rasdd1.trimmed().isEmpty() && transferOk(rasdd1) && chars(nd, 2, 5) == u"20212" &&
        chars(nk, 2, 5) == u"40210")
      book(rasdd1, sumst, false, true);
    if (!ofSection5(s.section5, nd)) return;
    // A match on the debit side adds to the code and one on the credit side subtracts. A posting
    // that matches on both sides is booked twice, under its two codes.
    const bool debit = matches(nd, ndc), credit = matches(nk, nkc);
    if (debit && !rasdd1.trimmed().isEmpty() && transferOk(rasdd1)) book(rasdd1, sumst, year, inM);
    if (credit && !rasdd.trimmed().isEmpty() && transferOk(rasdd)) book(rasdd, -sumst, year, inM);
    // Source codes take part only when their characters 18 to 20 are among the operations found by
    // sourceOperations.
    if (debit && ops.contains(chars(ist1, 18, 3))) book(ist1, sumst, year, inM);
    if (credit && ops.contains(chars(ist, 18, 3))) book(ist, -sumst, year, inM);
  });
  if (imported)
    for (const Treasury& t : treasury(s)) {
      // Rows without figures would only add empty codes to the act.
      if (t.summes.isZero() && t.sumgod.isZero()) continue;
      Sums& x = byKey[withAdministrator(t.kod, s.asvadm)];
      x.summes += t.summes;
      x.sumgod += t.sumgod;
    }
  // The codes written with separators.
  std::map<QString, Sums, CodeLess> byCode;
  // Different keys can give the same written code after trimming, hence the adding up instead of
  // plain assignment.
  for (const auto& [k, x] : byKey) {
    const QString bk = shell::f_bbc1(k, ops.contains(chars(k, 18, 3)) ? sourceMask() : revenueMask(), QStringLiteral(" ")).trimmed();
    Sums& y = byCode[bk];
    y.summes += x.summes, y.sumgod += x.sumgod, y.summes1 += x.summes1, y.sumgod1 += x.sumgod1;
  }
  const auto saved = savedReceipts(s.folder);
  if (!imported)
    for (const SavedReceipt& r : saved) {
      // Summary rows of the stored act would otherwise come in as codes and double the total.
      if ((r.summes.isZero() && r.sumgod.isZero()) || r.bk.contains(kTotal) || r.bk.contains(kAll)) continue;
      // The administrator part is applied again because the flag may have changed since the act
      // was stored. Stored codes already have separators, so they go into byCode and not into
      // byKey.
      Sums& y = byCode[withAdministrator(r.bk, s.asvadm)];
      y.summes += r.summes;
      y.sumgod += r.sumgod;
    }
  QHash<QString, QString> reasons;
  // Reasons are carried over even after an import. The first one stored for a code wins, and it is
  // found again only if the written code is the same.
  for (const SavedReceipt& r : saved)
    if (!r.bk.contains(kTotal) && !reasons.contains(r.bk)) reasons.insert(r.bk, r.pris);
  std::vector<ReceiptRow> out;
  ReceiptRow total;
  total.bk = kTotal;
  for (const auto& [bk, y] : byCode) {
    // The differences are treasury minus postings: 500 against 450 gives 50. The order of the
    // values must follow the fields of ReceiptRow.
    ReceiptRow r{bk, y.summes, y.sumgod, y.summes1, y.sumgod1, y.summes - y.summes1, y.sumgod - y.sumgod1, reasons.value(bk)};
    total.summes += r.summes, total.sumgod += r.sumgod, total.summes1 += r.summes1, total.sumgod1 += r.sumgod1;
    out.push_back(r);
  }
  total.ost = total.summes - total.summes1;
  total.ost1 = total.sumgod - total.sumgod1;
  out.push_back(total);
  return out;
}

QString receiptsTitle(const Scope& s, bool withAccount) {
  return QStringLiteral("Акт сверки по поступлениям в бюджет ") + periodTitle(s) + (withAccount ? accountTitle(s) : QString());
}

// Brings the differences and the total row into line with the figures in the table. The result is
// true only when something was written, which tells the window to redraw.
bool recomputeReceipts(DbfTable& t) {
  t.refresh();
  Decimal m, g, m1, g1;
  std::vector<DbfRecord> changed;
  uint32_t totalRec = 0;
  const int fBk = t.requireField(QStringLiteral("bk")), fM = t.requireField(QStringLiteral("summes")),
            fG = t.requireField(QStringLiteral("sumgod")), fM1 = t.requireField(QStringLiteral("summes1")),
            fG1 = t.requireField(QStringLiteral("sumgod1")), fO = t.requireField(QStringLiteral("ost")),
            fO1 = t.requireField(QStringLiteral("ost1"));
  // Works on a copy of the record and sets just the differences that are wrong. The arguments go
  // in pairs, month figures first and year figures second, not in column order.
  auto setDiff = [&](DbfRecord r, const Decimal& a, const Decimal& b, const Decimal& c, const Decimal& d) {
    bool differs = false;
    if (r.number(fO) != a - b) r.set(fO, Value(a - b)), differs = true;
    if (r.number(fO1) != c - d) r.set(fO1, Value(c - d)), differs = true;
    return std::make_pair(differs, r);
  };
  t.scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    // The total row is left out of the sums, since adding it would double them, and its number is
    // kept to update it after the scan.
    if (r.text(fBk).contains(kTotal)) {
      totalRec = r.recno();
      return true;
    }
    m += r.number(fM), g += r.number(fG), m1 += r.number(fM1), g1 += r.number(fG1);
    auto [differs, rec] = setDiff(r, r.number(fM), r.number(fM1), r.number(fG), r.number(fG1));
    if (differs) changed.push_back(rec);
    return true;
  });
  // Record numbers in a DBF file start at 1, so 0 means that no total row was found, for instance
  // because the user changed its caption.
  if (totalRec) {
    DbfRecord r = t.read(totalRec);
    // The comparison has to come before the new sums are set in the next line, or no change would
    // ever be seen.
    const bool sums = r.number(fM) != m || r.number(fG) != g || r.number(fM1) != m1 || r.number(fG1) != g1;
    r.set(fM, Value(m)), r.set(fG, Value(g)), r.set(fM1, Value(m1)), r.set(fG1, Value(g1));
    auto [differs, rec] = setDiff(r, m, m1, g, g1);
    if (differs || sums) changed.push_back(rec);
  }
  // The total row was added last wherever it stands in the table, so the list is put back into
  // record order before writing.
  std::sort(changed.begin(), changed.end(), [](const DbfRecord& a, const DbfRecord& b) { return a.recno() < b.recno(); });
  if (changed.empty()) return false;
  t.write(changed);
  t.flush();
  return true;
}

// Reads the work table rather than the computed rows, because the user may have changed codes,
// figures and reasons in the window. The total row is stored as well. A busy file gives a message
// and false, and the changes stay in the work table.
bool storeReceipts(const QString& folder, const QString& q07) {
  const QString p = savedPath(folder, "aktdox.dbf");
  std::vector<ReceiptRow> rows;
  {
    auto t = DbfTable::open(q07, OpenMode::ReadOnly);
    eachLive(*t, [&](const DbfRecord& r) {
      const QString bk = textOf(*t, r, "bk").trimmed();
      if (bk.contains(kAll)) return;
      rows.push_back({bk, numberOf(*t, r, "summes"), numberOf(*t, r, "sumgod"), numberOf(*t, r, "summes1"),
                      numberOf(*t, r, "sumgod1"), numberOf(*t, r, "ost"), numberOf(*t, r, "ost1"), textOf(*t, r, "pris").trimmed()});
    });
  }
  try {
    replaceAct(p, receiptFields(), [&](DbfTable& t) {
      for (const ReceiptRow& x : rows) {
        DbfRecord r = t.blank();
        setReceiptRow(r, x);
        t.append(r);
      }
    });
  } catch (const FileInUse&) {
    ui::interaction().message(busyText(p), QString(), ui::Icon::Warning);
    return false;
  }
  return true;
}

void clickReceipts() {
  ReceiptOptions o;
  o.scope = currentScope();
  o.transfers = statement::traktd.get() == 1;
  const Scope& s = o.scope;
  // Without this an older import could pass for a new one when the user cancels.
  eraseImported(s);
  shell::rbasa = shell::vvvkrn.get().trimmed() == u"1032" ? QStringLiteral("aktsve") : QStringLiteral("aktdox");
  const bool imported = offerImport(s, QStringLiteral("Выполнить импорт данных из ОФК?"));
  // Taken after the import, which may have put another form name in place of the one set above.
  const QString rbasa = shell::rbasa.get();
  try {
    upgradeSavedReceipts(s.folder, s.asvadm);
  } catch (const FileInUse&) {
    ui::interaction().message(busyText(savedPath(s.folder, "aktdox.dbf")), QString(), ui::Icon::Warning);
    return;
  }
  std::vector<ReceiptRow> rows;
  // Stopping the computation leaves the work table and the stored act as they were.
  if (!runComputation(QStringLiteral("Расчет акта сверки по поступлениям."), [&] { rows = receipts(o, imported); })) return;
  const QString q07 = workTable(s, QStringLiteral("q07"));
  books::stmt::writeWork(q07, receiptFields(), rows.size(), [&](size_t i, DbfRecord& r) { setReceiptRow(r, rows[i]); });
  shell::expcodes::itt = kTotal;
  shell::zagxl = receiptsTitle(s, false);
  StatementBrowse b;
  b.mgrbrw = QStringLiteral("akt");
  b.table = QStringLiteral("q07");
  b.rbasa = rbasa;
  b.title = receiptsTitle(s, true);
  b.fixedRows = true;
  auto editable = [](ui::BrowseColumn c) {
    c.readOnly = false;
    return c;
  };
  // The differences are the two columns left read-only, because recomputeReceipts overwrites them
  // after each change. The total row can be edited but gets its sums back in the same way.
  b.columns = {editable(column("bk", "Код БК", 30)),
               editable(amountColumn("summes", "За месяц ОФК")),
               editable(amountColumn("summes1", "За месяц ЗКиРО")),
               amountColumn("ost", "Разность"),
               editable(amountColumn("sumgod", "С нач.года ОФК")),
               editable(amountColumn("sumgod1", "С нач.года ЗКиРО")),
               amountColumn("ost1", "Разность"),
               editable(column("pris", "Причины расхождений"))};
  b.onOpened = [](ui::BrowseWindow& w) {
    if (shell::bcbrwtoolbar* bar = shell::brotlbBar()) {
      bar->hide(QStringLiteral("bcsavebutton1"));
      bar->hide(QStringLiteral("bcrachbutton1"));
    }
    const QKeySequence altS(Qt::ALT | Qt::Key_S);
    if (w.keys().isBound(altS)) w.keys().unbind(altS);
    // The differences and the total row follow every change of a figure.
    auto busy = std::make_shared<bool>(false);
    ui::BrowseModel* model = &w.model();
    QObject::connect(model, &QAbstractItemModel::dataChanged, &w,
                     [model, busy](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                       // In Qt an empty role list means that anything may have changed, so it
                       // counts as a changed figure. busy keeps the handler from running inside
                       // itself when its own invalidate makes the model signal again.
                       if (*busy || (!roles.isEmpty() && !roles.contains(Qt::DisplayRole) && !roles.contains(Qt::EditRole)))
                         return;
                       *busy = true;
                       // An error must not leave a Qt slot. It is dropped here, busy is released
                       // all the same, and the next change tries again.
                       try {
                         if (recomputeReceipts(model->table())) model->invalidate();
                       } catch (const Error&) {
                       }
                       *busy = false;
                     });
  };
  showEditable(b);
  shell::zagxl = QString();
  shell::mrightcl = QString();
  shell::mgrbrw = QString();
  // Runs once the editing window has returned, so it stores the final state. The result is not
  // needed, as the user has already seen the message.
  storeReceipts(s.folder, q07);
}

// ---------------------------------------------------------------------------------------------
// The act of expenses

namespace {

// Three pairs of month and year figures for one code: without a digit the treasury's, with 1 the
// sums of the postings, with 2 the department's financing.
struct ESums {
  Decimal summes, sumgod, summes1, sumgod1, summes2, sumgod2;
  bool any() const {
    return !summes.isZero() || !sumgod.isZero() || !summes1.isZero() || !sumgod1.isZero() || !summes2.isZero() ||
           !sumgod2.isZero();
  }
};

// The characters 4-20 of the source codes of `tsp15` that take part.
QSet<QString> sourceList(const QString& folder) {
  QSet<QString> out;
  auto t = openReadOnly(folder, QStringLiteral("tsp15.dbf"));
  if (!t) return out;
  eachLive(*t, [&](const DbfRecord& r) {
    const QString ist = textOf(*t, r, "ist");
    const QString op = chars(ist, 18, 3);
    if (op == u"510" || op == u"610" || ist.trimmed().isEmpty()) return;
    // The first three characters are left out so that a source code is recognised whatever its
    // administrator part, even when that is 000.
    out.insert(chars(ist, 4, 17));
  });
  return out;
}

// Joins the trimmed parts without separators: 007, 0104, 9900100190 and 244 give
// 00701049900100190244, or the same starting with 000 when the administrator flag is off. Before
// 2016 st is appended too.
QString expenseCode(const Scope& s, const QString& rk, const QString& rasdr, const QString& cst, const QString& cstv,
                    const QString& st) {
  QString code = (s.asvadm ? rk.trimmed() : QStringLiteral("000")) + rasdr.trimmed() + cst.trimmed() + cstv.trimmed();
  if (s.grgod < 2016) code += st.trimmed();
  return noBlanks(code);
}

// The administrator part is replaced while the characters still stand in their places; the blanks
// go afterwards.
QString sourceCode(const Scope& s, const QString& ist) { return noBlanks(withAdministrator(ist, s.asvadm)); }

// Adds the budget department's financing into `rows`; false with `missing` named when one of its
// files beside bd11.dbf is not there.
void financing(const Scope& s, const QString& vvvput, std::map<QString, ESums, CodeLess>& rows, QStringList* messages) {
  // Financing is optional: a blank path, a missing folder or a missing bd11.dbf leaves the rows
  // unchanged and says nothing.
  if (vvvput.trimmed().isEmpty()) return;
  const QString folder = paths::resolve(vvvput);
  if (folder.isEmpty() || !QDir(folder).exists()) return;
  auto bd11 = openReadOnly(folder, QStringLiteral("bd11.dbf"));
  if (!bd11) return;
  auto bsp9 = openReadOnly(folder, QStringLiteral("bsp9.dbf"));
  auto bchet = openReadOnly(folder, QStringLiteral("bchet.dbf"));
  auto tplat = openReadOnly(folder, QStringLiteral("platpor/tplat.dbf"));
  const std::pair<const std::unique_ptr<DbfTable>*, const char*> needed[] = {
      {&bsp9, "bsp9.dbf"}, {&bchet, "bchet.dbf"}, {&tplat, "platpor\\tplat.dbf"}};
  // The first missing file is reported and ends the work before anything is added, so the rows
  // never hold part of the financing.
  for (const auto& [t, name] : needed)
    if (!*t) {
      if (messages) *messages << missingDepartmentFile(QString::fromLatin1(name));
      return;
    }
  // Budget operations that count, by `vo`.
  QSet<QString> operations;
  eachLive(*bsp9, [&](const DbfRecord& r) {
    if (textOf(*bsp9, r, "pr").trimmed() == u"-") return;
    const QString voko = textOf(*bsp9, r, "voko").trimmed().toUpper();
    if (voko == u"ZR" || voko == u"ZU") return;
    const int i = bsp9->fieldIndex(QStringLiteral("vidbd"));
    QString vidbd;
    if (i >= 0) {
      const Value v = r.get(i);
      // The column may be numeric or text; a numeric zero is treated like a blank text.
      vidbd = v.isNumber() ? (v.number().isZero() ? QString() : v.number().toString(0)) : v.text().trimmed();
    }
    // Kind 1 also accepts operations with a blank vidbd, higher kinds need their own number, and
    // below 1 there is no filter.
    if (s.kind == 1 && !vidbd.isEmpty() && vidbd != u"1") return;
    if (s.kind > 1 && vidbd != QString::number(s.kind)) return;
    operations.insert(textOf(*bsp9, r, "vo").trimmed());
  });
  QHash<QString, QDate> posted;  // payment order → its posting date
  {
    const int fi = tplat->fieldIndex(QStringLiteral("ident")), fd = tplat->fieldIndex(QStringLiteral("dpro"));
    if (fi >= 0 && fd >= 0)
      eachLive(*tplat, [&](const DbfRecord& r) {
        const QDate d = r.date(fd);
        // Numeric identifiers become text without decimals, so that they meet those of bd11
        // whichever type the columns have. If an identifier repeats, the last dated record wins.
        if (d.isValid()) posted.insert(r.get(fi).isNumber() ? r.number(fi).toString(0) : r.text(fi).trimmed(), d);
      });
  }
  QSet<QString> accounts;
  eachLive(*bchet, [&](const DbfRecord& r) {
    if (textOf(*bchet, r, "pbank").trimmed() == u"-") return;
    // The bar keeps the parts apart: without it 12 with 3 and 1 with 23 would give the same key.
    accounts.insert(textOf(*bchet, r, "chet").trimmed() + u'|' + textOf(*bchet, r, "nomb").trimmed());
  });
  const bool district = s.folder.contains(QStringLiteral("3_MR"), Qt::CaseInsensitive) ||
                        shell::puth.get().contains(QStringLiteral("3_MR"), Qt::CaseInsensitive);
  const int month = actMonth(s);
  const int fScst = bd11->fieldIndex(QStringLiteral("scst")), fDv = bd11->fieldIndex(QStringLiteral("dv"));
  int n = 0;
  eachLive(*bd11, [&](const DbfRecord& r) {
    if (++n % 20000 == 0) computationStep();
    if (fScst < 0) return;
    const QString ident = r.get(fScst).isNumber() ? r.number(fScst).toString(0) : r.text(fScst).trimmed();
    const auto at = posted.constFind(ident);
    // A row counts only if its payment order has a posting date; orders not found in tplat bring
    // no financing.
    if (at == posted.constEnd()) return;
    if (!operations.contains(textOf(*bd11, r, "vo").trimmed())) return;
    const QString chet = textOf(*bd11, r, "chet").trimmed(), nbank = textOf(*bd11, r, "nbank").trimmed();
    if (s.accountChosen() && chet != s.rchet.trimmed()) return;
    if (s.bankChosen() && nbank != s.rnbank.trimmed()) return;
    if (!accounts.contains(chet + u'|' + nbank)) return;
    const QString rk = textOf(*bd11, r, "rk");
    if (district && rk.trimmed() == u"181") return;
    bool inM, year;
    // With a report date the posting date of the payment order decides, and the month is compared
    // together with its year. Without one the row's own dv decides, by month number alone.
    if (s.rdv.isValid()) {
      const QDate d = *at;
      inM = d.year() == s.rdv.year() && d.month() == s.rdv.month();
      year = d <= s.rdv;
    } else {
      const QDate d = fDv >= 0 ? r.date(fDv) : QDate();
      inM = inMonth(d, month);
      year = d.isValid() && d.month() <= month;
    }
    if (!inM && !year) return;
    const Decimal amount = numberOf(*bd11, r, "sum1") + numberOf(*bd11, r, "sum2") + numberOf(*bd11, r, "sum3") +
                           numberOf(*bd11, r, "sum4");
    if (amount.isZero()) return;
    const QString ist = textOf(*bd11, r, "ist");
    // A row goes to exactly one code: the source code when ist is filled, otherwise the expense
    // code built from its parts.
    const QString code = ist.trimmed().isEmpty()
                             ? expenseCode(s, rk, textOf(*bd11, r, "rasd"), textOf(*bd11, r, "cst"), textOf(*bd11, r, "cstv"),
                                           textOf(*bd11, r, "st"))
                             : sourceCode(s, ist);
    ESums& x = rows[code];
    if (inM) x.summes2 += amount;
    if (year) x.sumgod2 += amount;
  });
}

}  // namespace

// Adds the figures of all three origins to one map under codes without separators. Separators are
// put in only when the result rows are made, because keys with and without them would not meet.
std::vector<ExpenseRow> expenses(const Scope& s, const QString& vvvput, bool imported, QStringList* messages) {
  const auto orgs = books::stmt::Organisations::read(s.folder);
  const QSet<QString> list = sourceList(s.folder);
  const int month = actMonth(s);
  std::map<QString, ESums, CodeLess> rows;
  int n = 0;
  eachPosting(s, [&](const Posting& p) {
    if (++n % 20000 == 0) computationStep();
    const QDate dv = p.date("dv");
    const bool year = inYear(s, dv), inM = inMonth(dv, month);
    if (!year && !inM) return;
    if (!ofChosenAccount(s, p) || !orgs.counted(p.text("nrs"), p.text("nomb"))) return;
    const QString nd = p.text("nd");
    if (!ofKind(s, nd)) return;
    const Decimal sumst = p.number("sumst");
    if (sumst.isZero()) return;
    auto add = [&](const QString& code, const Decimal& a) {
      ESums& x = rows[code];
      if (inM) x.summes1 += a;
      if (year) x.sumgod1 += a;
    };
    // A posting with both sets of parts moves the amount: 100 is added to the code of rasdr and
    // taken from that of rasdr1.
    if (ofSection5(s.section5, nd)) {
      if (!p.text("rasdr").trimmed().isEmpty())
        add(expenseCode(s, p.text("rk"), p.text("rasdr"), p.text("cst"), p.text("cstv"), p.text("st")), sumst);
      if (!p.text("rasdr1").trimmed().isEmpty())
        add(expenseCode(s, p.text("rk1"), p.text("rasdr1"), p.text("cst1"), p.text("cstv1"), p.text("st1")), -sumst);
    }
    const QString ist = p.text("ist");
    // This stands outside the section 5 condition, so a listed source code is booked in addition
    // to the expense codes above.
    if (!ist.trimmed().isEmpty() && list.contains(chars(ist, 4, 17))) add(sourceCode(s, ist), sumst);
  });
  if (imported) {
    for (const Treasury& t : treasury(s)) {
      if (t.summes.isZero() && t.sumgod.isZero()) continue;
      ESums& x = rows[withAdministrator(t.kod, s.asvadm)];
      x.summes += t.summes;
      x.sumgod += t.sumgod;
    }
  } else if (auto t = openReadOnly(s.folder, QStringLiteral("ispol/aktras.dbf"))) {
    eachLive(*t, [&](const DbfRecord& r) {
      // The stored act has source codes with separators; without the blanks they match the keys
      // built from the postings.
      const QString bk = noBlanks(textOf(*t, r, "bk"));
      const Decimal m = numberOf(*t, r, "summes"), g = numberOf(*t, r, "sumgod");
      if (bk.contains(kTotal) || (m.isZero() && g.isZero())) return;
      ESums& x = rows[withAdministrator(bk, s.asvadm)];
      x.summes += m;
      x.sumgod += g;
    });
  }
  financing(s, vvvput, rows, messages);
  std::vector<ExpenseRow> out;
  ExpenseRow total;
  total.bk = kTotal;
  auto finish = [](ExpenseRow& r) {
    r.ost = r.summes - r.summes1;
    r.ost1 = r.sumgod - r.sumgod1;
    r.ost2 = r.summes - r.summes2;
    r.ost3 = r.sumgod - r.sumgod2;
  };
  for (const auto& [code, x] : rows) {
    // Amounts without any code are left out of the rows and of the total alike.
    if (code.isEmpty()) continue;
    ExpenseRow r;
    // Source codes get their separators back, while expense codes are shown as one unbroken text.
    r.bk = list.contains(chars(code, 4, 17)) ? shell::f_bbc1(code, sourceMask(), QStringLiteral(" ")).trimmed() : code;
    r.summes = x.summes, r.sumgod = x.sumgod, r.summes1 = x.summes1, r.sumgod1 = x.sumgod1, r.summes2 = x.summes2,
    r.sumgod2 = x.sumgod2;
    finish(r);
    total.summes += r.summes, total.sumgod += r.sumgod, total.summes1 += r.summes1, total.sumgod1 += r.sumgod1,
        total.summes2 += r.summes2, total.sumgod2 += r.sumgod2;
    out.push_back(r);
  }
  // The differences of the total come from its summed figures, by the same rule as in every row.
  finish(total);
  out.push_back(total);
  return out;
}

QString expensesTitle(const Scope& s) {
  return QStringLiteral("Акт сверки по выбытиям из бюджета ") + periodTitle(s) + accountTitle(s);
}

bool storeExpenses(const QString& folder, const std::vector<ExpenseRow>& rows, bool withoutImport) {
  // 40 or 27 is the least width; a longer code widens the column so that it is not cut and can be
  // matched again on the next run.
  int width = withoutImport ? 40 : 27;
  for (const ExpenseRow& r : rows) width = std::max(width, int(r.bk.size()));
  const QString p = savedPath(folder, "aktras.dbf");
  try {
    replaceAct(p, expenseFields(width), [&](DbfTable& t) {
      for (const ExpenseRow& x : rows) {
        // The total is not stored, since expenses works it out anew from the codes.
        if (x.bk == kTotal) continue;
        DbfRecord r = t.blank();
        r.set("bk", Value(x.bk));
        const std::pair<const char*, const Decimal*> v[] = {
            {"summes", &x.summes},   {"sumgod", &x.sumgod}, {"summes1", &x.summes1}, {"sumgod1", &x.sumgod1},
            {"summes2", &x.summes2}, {"sumgod2", &x.sumgod2}, {"ost", &x.ost},       {"ost1", &x.ost1},
            {"ost2", &x.ost2},       {"ost3", &x.ost3}};
        for (const auto& [name, d] : v) r.set(name, Value(*d));
        t.append(r);
      }
    });
  } catch (const FileInUse&) {
    ui::interaction().message(busyText(p), QString(), ui::Icon::Warning);
    return false;
  }
  return true;
}

void clickExpenses() {
  const Scope s = currentScope();
  shell::rbasa = QStringLiteral("aktras");
  eraseImported(s);
  const bool imported = offerImport(s, QStringLiteral("Выполнить импорт данных?"));
  const QString rbasa = shell::rbasa.get();
  std::vector<ExpenseRow> rows;
  QStringList messages;
  if (!runComputation(QStringLiteral("Расчет акта сверки по выбытиям."),
                      [&] { rows = expenses(s, shell::vvvput.get(), imported, &messages); }))
    return;
  // The messages are collected during the computation and shown after it has ended. A missing
  // department file does not stop the act; its financing columns are simply short of these sums.
  for (const QString& m : messages) ui::interaction().message(m, QString(), ui::Icon::Warning);
  books::stmt::writeWork(workTable(s, QStringLiteral("q17")), expenseFields(40), rows.size(), [&](size_t i, DbfRecord& r) {
    const ExpenseRow& x = rows[i];
    r.set("bk", Value(x.bk));
    const std::pair<const char*, const Decimal*> v[] = {
        {"summes", &x.summes},   {"sumgod", &x.sumgod}, {"summes1", &x.summes1}, {"sumgod1", &x.sumgod1},
        {"summes2", &x.summes2}, {"sumgod2", &x.sumgod2}, {"ost", &x.ost},       {"ost1", &x.ost1},
        {"ost2", &x.ost2},       {"ost3", &x.ost3}};
    for (const auto& [name, d] : v) r.set(name, Value(*d));
  });
  shell::expcodes::itt = kTotal;
  statement::svf = QStringLiteral("999 999 999 999.99");
  StatementBrowse b;
  b.mgrbrw = QStringLiteral("akt");
  b.table = QStringLiteral("q17");
  b.rbasa = rbasa;
  b.title = expensesTitle(s);
  b.columns = {column("bk", "Код БК", 30),
               amountColumn("summes", "За месяц ОФК"),
               amountColumn("summes1", "За мес.касс. ЗКиРО"),
               amountColumn("summes2", "За мес.фин. ЗКиРО"),
               amountColumn("ost", "Разность касс."),
               amountColumn("ost2", "Разность фин."),
               amountColumn("sumgod", "С нач.года ОФК"),
               amountColumn("sumgod1", "С нач.года касс. ЗКиРО"),
               amountColumn("sumgod2", "С нач.года фин. ЗКиРО"),
               amountColumn("ost1", "Разность касс."),
               amountColumn("ost3", "Разность фин.")};
  showReadOnly(b);
  // The window was read-only, so the rows in memory are what the user saw and the work table need
  // not be read back. The last argument only chooses the least width of the code column.
  storeExpenses(s.folder, rows, !imported);
}

}  // namespace orve::docreports::acts
