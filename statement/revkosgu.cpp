// The KOSGU of revenue codes in transferred accounts: the sibling fill, the account passes, the
// year-2019 correction, the choice window and the storing of a choice.
#include "statement/revkosgu.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <algorithm>
#include <map>

#include "platform/core/codepage.h"
#include "platform/core/paths.h"
#include "platform/dbf/journal.h"
#include "platform/ui/browse.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "refdata/widths.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/state.h"
#include "statement/parentsync.h"

namespace orve::statement {

namespace {

QString L(const char* s) { return QString::fromLatin1(s); }
// The `true` also cuts a longer text, so the result has exactly `n` characters. The lookup keys
// below are joined without separators and rely on this fixed width to keep one field from running
// into the next.
QString pad(const QString& s, int n) { return s.leftJustified(n, QLatin1Char(' '), true); }

// A table without the field reads like one with a blank value, so in `rowKey` such a row simply
// takes no part.
QString textOf(const DbfRecord& r, const char* name) {
  const int f = r.table()->fieldIndex(L(name));
  return f < 0 ? QString() : r.text(f);
}

// Cuts the value to the field's width and passes over a missing field without any sign to the
// caller.
void setText(DbfRecord& r, const char* name, const QString& v) {
  const DbfTable& t = *r.table();
  const int f = t.fieldIndex(L(name));
  if (f >= 0) r.set(f, Value(v.left(t.field(f).width)));
}

// Characters 2, 4, 5, 7 and 8 of a kind of funds "0X.XX.XX": the five digits of a sub-kind.
QString kimDigits(const QString& kim) {
  // The padding keeps the indexes up to 7 valid for a short or empty kind. "02.15.01" gives
  // "21501".
  const QString k = pad(kim, 8);
  return QString(k[1]) + k[3] + k[4] + k[6] + k[7];
}

QString revenueKey(const QString& rasd, const QString& dkd, const QString& kim) {
  return pad(rasd, refdata::width::rasdd) + pad(dkd, refdata::width::dkd) + pad(kim.left(10), 10);
}

// Must build its key from the same fields, order and widths as `rowKey` does for the same kind. A
// difference between the two raises no error: `accountPass` just finds no code. For a debit
// transfer the row holds `pvid` instead of a kind of funds, so the code's `kim` is reduced to its
// digits to meet it.
QString codeKey(const RevenueCode& c, KosguKey kind) {
  if (kind == KosguKey::DebitTransfer)
    return pad(c.rasd, refdata::width::rasdd) + pad(c.dkd, refdata::width::dkd) + kimDigits(c.kim);
  return revenueKey(c.rasd, c.dkd, c.kim);
}

// The key of a transferred row, empty when it takes no part (its first field empty).
QString rowKey(const DbfRecord& r, KosguKey kind) {
  switch (kind) {
    case KosguKey::CreditRevenue:
      if (textOf(r, "rasdd1").trimmed().isEmpty()) return QString();
      return revenueKey(textOf(r, "rasdd1"), textOf(r, "dkd1"), textOf(r, "kim1"));
    case KosguKey::DebitRevenue:
      if (textOf(r, "rasdd").trimmed().isEmpty()) return QString();
      return revenueKey(textOf(r, "rasdd"), textOf(r, "dkd"), textOf(r, "kim"));
    case KosguKey::DebitTransfer:
      if (textOf(r, "rasddr").trimmed().isEmpty()) return QString();
      return pad(textOf(r, "rasddr"), refdata::width::rasdd) + pad(textOf(r, "dkdr"), refdata::width::dkd) +
             pad(textOf(r, "pvid"), refdata::width::pvid);
  }
  return QString();
}

// An account with the KOSGU `k` put into its positions 7-9 (deferred income and the accounts
// of receivables 210 02, 210 04, 401 10) or its characters 2-3 into positions 5-6 (205, 209).
QString withKosgu(const QString& account, const QString& k, const QStringList& deferred) {
  // Padded to 10 so that the cuts below find all positions. At most one of the two replacements
  // applies, because their synthetic accounts differ. An account of another group comes back
  // padded but otherwise unchanged.
  QString a = pad(account, 10);
  const QString group = a.mid(1, 5);
  const bool receivable = group == u"21002" || group == u"21004" || group == u"40110" || deferred.contains(group);
  // With `k` "131", "1210020000" becomes "1210021310": six characters kept, three replaced, the
  // tail from position 10 kept. Accounts containing "210024" and those with "4011017" in positions
  // 2-8 stay as they are.
  if (receivable && !a.contains(u"210024") && a.mid(1, 7) != u"4011017") a = a.left(6) + k.trimmed() + a.mid(9);
  const QString synthetic = a.mid(1, 3);
  // With `k` "131", "1205000000" becomes "1205310000": only "31" is used, and the first digit of
  // the KOSGU is dropped. Accounts containing "2057" are left alone.
  if ((synthetic == u"205" || synthetic == u"209") && !a.contains(u"2057"))
    a = a.left(4) + pad(k, 3).mid(1, 2) + a.mid(6);
  return a;
}

RevenueCode codeOf(const DbfRecord& r) {
  return {textOf(r, "rasd"), textOf(r, "dkd"), textOf(r, "kim"), textOf(r, "kosgu"), textOf(r, "kosgu1")};
}

// Blank or non-numeric text gives 0, which counts as a year before 2019: no correction and no
// choice window.
int workingYear() { return shell::grgod.get().trimmed().toInt(); }

}  // namespace

QStringList j404(int year) {
  if (year <= 2020) return {QStringLiteral("40140")};
  return {QStringLiteral("40141"), QStringLiteral("40149")};
}

// Positions 14-17 are left out, so codes that differ only there are siblings:
// "18210102010011000110" and "18210102010012100110" both give "1010201001110". Blank codes form
// one common group through the padding.
QString siblingGroup(const QString& rasd) {
  const QString r = pad(rasd, refdata::width::rasdd);
  return r.mid(3, 10) + r.mid(17, 3);
}

int siblingFill(DbfTable& tsp2n) {
  const int fk = tsp2n.fieldIndex(QStringLiteral("kosgu")), f1 = tsp2n.fieldIndex(QStringLiteral("kosgu1")),
            fr = tsp2n.fieldIndex(QStringLiteral("rasd"));
  if (fk < 0 || fr < 0) return 0;
  auto plan = [&] {
    std::map<QString, DbfRecord> source;
    const std::vector<DbfRecord> all = rowsOf(tsp2n);
    // `emplace` ignores a key already present, so stored order decides: a later filled row of the
    // group never replaces the first one as source.
    for (const DbfRecord& r : all)
      if (!r.text(fk).trimmed().isEmpty() || (f1 >= 0 && !r.text(f1).trimmed().isEmpty()))
        source.emplace(siblingGroup(r.text(fr)), r);
    std::vector<DbfRecord> changed;
    for (DbfRecord r : all) {
      auto it = source.find(siblingGroup(r.text(fr)));
      if (it == source.end()) continue;
      // The bytes before and after decide whether the row is written. The source row, and siblings
      // that already agree with it, therefore stay out of the transaction.
      const QByteArray before = r.raw();
      if (r.text(fk).trimmed().isEmpty()) r.set(fk, it->second.get(fk));
      // Unlike `kosgu`, this also replaces a filled value, and a blank in the source clears it. A
      // row with its own `kosgu` keeps that but still takes the source's `kosgu1`.
      if (f1 >= 0) r.set(f1, it->second.get(f1));
      if (r.raw() != before) changed.push_back(r);
    }
    return changed;
  };
  // A trial without the lock: when nothing would change, the lock is not requested at all.
  if (plan().empty()) return 0;
  int n = 0;
  writeUnderFileLock(tsp2n, [&] {
    // Planned again under the lock, because another workstation may have written since the trial.
    // Writing the trial's records could undo its changes. The count returned also comes from this
    // plan.
    const std::vector<DbfRecord> changed = plan();
    if (!changed.empty()) tsp2n.write(changed);
    n = static_cast<int>(changed.size());
  });
  return n;
}

KosguCodes readKosguCodes(DbfTable& tsp2n, int year) {
  KosguCodes out;
  const int fk = tsp2n.fieldIndex(QStringLiteral("kosgu")), f1 = tsp2n.fieldIndex(QStringLiteral("kosgu1"));
  if (fk < 0) return out;
  for (const DbfRecord& r : rowsOf(tsp2n)) {
    const QString k1 = f1 < 0 ? QString() : r.text(f1);
    // A row with `kosgu` empty and a single value in `kosgu1` goes to neither list: "131,134" asks
    // for a choice, "131" does not. A missing `kosgu1` field counts as empty. Before 2019 the rows
    // without `kosgu` are left out altogether.
    if (!r.text(fk).trimmed().isEmpty())
      out.withKosgu.push_back(codeOf(r));
    else if (year >= 2019 && (k1.trimmed().isEmpty() || k1.contains(QLatin1Char(','))))
      out.needChoice.push_back(codeOf(r));
  }
  return out;
}

KosguCodes currentKosguCodes() {
  CurrentTables current;
  DbfTable* tsp2n = current.table(QStringLiteral("tsp2n"));
  return tsp2n == nullptr ? KosguCodes{} : readKosguCodes(*tsp2n, workingYear());
}

int accountPass(std::vector<DbfRecord>& rows, const std::vector<RevenueCode>& codes, KosguKey kind, int year) {
  std::map<QString, const RevenueCode*> byKey;
  // The map points into `codes`, which must stay unchanged during the pass. For equal keys the
  // first code is kept.
  for (const RevenueCode& c : codes) byKey.emplace(codeKey(c, kind), &c);
  const QStringList deferred = j404(year);
  int changed = 0;
  for (DbfRecord& r : rows) {
    const QString k = rowKey(r, kind);
    if (k.isEmpty()) continue;
    auto it = byKey.find(k);
    if (it == byKey.end()) continue;
    const QByteArray before = r.raw();
    // Both accounts are tried whichever side the key came from. `withKosgu` decides by the account
    // itself whether it carries a KOSGU.
    for (const char* f : {"nd", "nk"}) {
      const QString account = textOf(r, f);
      const QString after = withKosgu(account, it->second->kosgu, deferred);
      // Compared without trailing blanks, since `withKosgu` pads to 10. Otherwise a short account
      // would be rewritten for its padding alone.
      if (rtrim(after) != rtrim(account)) setText(r, f, after);
    }
    if (r.raw() != before) ++changed;
  }
  return changed;
}

int correct2019(std::vector<DbfRecord>& rows, DbfTable& pbch) {
  const int fb = pbch.fieldIndex(QStringLiteral("bch"));
  QSet<QString> chart;
  if (fb >= 0)
    for (const DbfRecord& r : rowsOf(pbch)) chart.insert(rtrim(r.text(fb)));
  int changed = 0;
  for (DbfRecord& r : rows) {
    const QByteArray before = r.raw();
    for (const char* f : {"nd", "nk"}) {
      const QString account = textOf(r, f);
      // Without this the padded blank account would not be found in the chart and would receive a
      // lone "0" in position 9.
      if (account.trimmed().isEmpty()) continue;
      QString a = pad(account, 10);
      // The kind of provision is replaced by "0" for the lookup only. For "1210021310" the chart
      // is asked for "021002131"; if that is absent, the account becomes "1210021300" and keeps
      // its own first character.
      if (chart.contains(rtrim(QStringLiteral("0") + a.mid(1, 8)))) continue;
      a[8] = QLatin1Char('0');
      setText(r, f, a);
    }
    if (r.raw() != before) ++changed;
  }
  return changed;
}

std::vector<RevenueCode> usedCodes(const std::vector<DbfRecord>& rows, const std::vector<RevenueCode>& needChoice,
                                   const std::vector<KosguKey>& uses, bool skipEmptyRasd) {
  // Trailing blanks are dropped, so the field widths of the two tables need not agree. The
  // separator then keeps "12" + "3" apart from "1" + "23".
  auto whole = [](const QString& a, const QString& b, const QString& c) {
    return rtrim(a) + QChar(0x1f) + rtrim(b) + QChar(0x1f) + rtrim(c);
  };
  QSet<QString> revenue, transfer;
  for (const DbfRecord& r : rows)
    for (KosguKey use : uses) {
      if (use == KosguKey::DebitRevenue && !textOf(r, "rasdd").trimmed().isEmpty())
        revenue.insert(whole(textOf(r, "rasdd"), textOf(r, "dkd"), textOf(r, "kim")));
      if (use == KosguKey::CreditRevenue && !textOf(r, "rasdd1").trimmed().isEmpty())
        revenue.insert(whole(textOf(r, "rasdd1"), textOf(r, "dkd1"), textOf(r, "kim1")));
      if (use == KosguKey::DebitTransfer && !textOf(r, "rasddr").trimmed().isEmpty())
        transfer.insert(whole(textOf(r, "rasddr"), textOf(r, "dkdr"), pad(textOf(r, "pvid"), refdata::width::pvid)));
    }
  std::vector<RevenueCode> out;
  QSet<QString> seen;
  for (const RevenueCode& c : needChoice) {
    if (skipEmptyRasd && c.rasd.trimmed().isEmpty()) continue;
    const QString k = whole(c.rasd, c.dkd, c.kim);
    if (seen.contains(k)) continue;
    // `transfer` stays empty unless debit transfer is among `uses`, so the second run matches by
    // the revenue keys alone.
    if (!revenue.contains(k) && !transfer.contains(whole(c.rasd, c.dkd, kimDigits(c.kim)))) continue;
    seen.insert(k);
    out.push_back(c);
  }
  std::stable_sort(out.begin(), out.end(), [](const RevenueCode& a, const RevenueCode& b) {
    if (int c = compareText(a.rasd, b.rasd)) return c < 0;
    if (int c = compareText(a.dkd, b.dkd)) return c < 0;
    return compareText(a.kim, b.kim) < 0;
  });
  return out;
}

QString choiceTitle(bool firstRun) {
  // "доxодов" carries a Latin x, as the bookkeepers know the text.
  const QString dohodov = QStringLiteral("до") + QLatin1Char('x') + QStringLiteral("одов");
  const QString head = QStringLiteral("Поставьте нужный КОСГУ из таблицы соответствия по указанным кодам ") + dohodov +
                       QStringLiteral(", \"1\" в колонку");
  if (firstRun)
    return head + QString(11, QLatin1Char(' ')) + QStringLiteral("\"Выбор\" для записи КОСГУ в классификатор ") +
           dohodov;
  return head + QStringLiteral(" \"Выбор\" для записи КОСГУ в") + QString(10, QLatin1Char(' ')) +
         QStringLiteral("классификатор ") + dohodov;
}

int storeChoices(DbfTable& tsp2n, const std::vector<ChoiceRow>& rows, bool firstRun) {
  // Both sides of the match go through this one function. The first run leaves out positions
  // 14-17, so one choice reaches all sibling codes with the same `dkd` and `kim`; the second run
  // requires those positions to agree. Neither looks at positions 1-3.
  auto storingKey = [firstRun](const QString& rasd, const QString& dkd, const QString& kim) {
    const QString r = pad(rasd, refdata::width::rasdd);
    const QString part = firstRun ? r.mid(3, 10) + r.mid(17, 3) : r.mid(3, 17);
    return part + pad(dkd, refdata::width::dkd) + pad(kim.left(10), 10);
  };
  std::map<QString, QString> chosen;
  // Any non-blank mark counts, not only "1". When two marked rows share a storing key, the first
  // in window order wins.
  for (const ChoiceRow& c : rows)
    if (!c.vib.trimmed().isEmpty() && !c.code.kosgu.trimmed().isEmpty())
      chosen.emplace(storingKey(c.code.rasd, c.code.dkd, c.code.kim), c.code.kosgu);
  const int fk = tsp2n.fieldIndex(QStringLiteral("kosgu"));
  if (chosen.empty() || fk < 0) return 0;
  auto plan = [&] {
    std::vector<DbfRecord> changed;
    for (DbfRecord r : rowsOf(tsp2n)) {
      // This test runs again in the plan made under the lock, so a KOSGU filled in meanwhile by
      // another workstation is kept.
      if (!r.text(fk).trimmed().isEmpty()) continue;
      auto it = chosen.find(storingKey(textOf(r, "rasd"), textOf(r, "dkd"), textOf(r, "kim")));
      if (it == chosen.end()) continue;
      r.set(fk, Value(it->second.trimmed().left(tsp2n.field(fk).width)));
      changed.push_back(r);
    }
    return changed;
  };
  if (plan().empty()) return 0;
  int n = 0;
  writeUnderFileLock(tsp2n, [&] {
    const std::vector<DbfRecord> changed = plan();
    if (!changed.empty()) tsp2n.write(changed);
    n = static_cast<int>(changed.size());
  });
  return n;
}

std::function<void(ui::BrowseWindow&)>& choiceWindowOpened() {
  static std::function<void(ui::BrowseWindow&)> f;
  return f;
}

std::vector<ChoiceRow> showChoiceWindow(const std::vector<RevenueCode>& codes, bool firstRun) {
  std::vector<ChoiceRow> out;
  for (const RevenueCode& c : codes) out.push_back({QString(), c});
  ui::MainWindow* m = ui::programWindow();
  // Without a program window the codes return unmarked and nothing gets stored.
  if (m == nullptr) return out;
  namespace w = refdata::width;
  const QString path = QDir(paths::resolve(shell::dfoxus.get())).filePath(QStringLiteral("qkosgu.dbf"));
  // The widths come from the classifier where it can be read, so that a value typed in the window
  // fits its field. These defaults serve otherwise.
  int kosguWidth = w::st, kosgu1Width = 20;
  {
    CurrentTables current;
    if (DbfTable* t = current.table(QStringLiteral("tsp2n"))) {
      if (int f = t->fieldIndex(QStringLiteral("kosgu")); f >= 0) kosguWidth = t->field(f).width;
      if (int f = t->fieldIndex(QStringLiteral("kosgu1")); f >= 0) kosgu1Width = t->field(f).width;
    }
  }
  const QString x = QString(QLatin1Char('x'));
  // The order here is a contract: the records are filled by index 1-5 below and read back by index
  // 0-5 after the window, with `vib` at 0 left blank at first.
  const std::vector<std::pair<DbfField, QString>> columns{
      {DbfField::C(QStringLiteral("vib"), 1), QStringLiteral("Выбор")},
      {DbfField::C(QStringLiteral("rasd"), w::rasdd), QStringLiteral("Код до") + x + QStringLiteral("ода")},
      {DbfField::C(QStringLiteral("dkd"), w::dkd), QStringLiteral("ДопКлДо") + x},
      {DbfField::C(QStringLiteral("kim"), w::kim), QStringLiteral("Тип средств")},
      {DbfField::C(QStringLiteral("kosgu"), kosguWidth), QStringLiteral("КОСГУ для кода счета")},
      {DbfField::C(QStringLiteral("kosgu1"), kosgu1Width), QStringLiteral("КОСГУ из табл.соотв.")},
  };
  std::vector<DbfField> fields;
  for (const auto& c : columns) fields.push_back(c.first);
  // Removes a work table left behind by an earlier run before a new one is created under the same
  // name.
  QFile::remove(path);
  {
    auto t = DbfTable::create(path, fields);
    for (const RevenueCode& c : codes) {
      DbfRecord r = t->blank();
      r.set(1, Value(c.rasd));
      r.set(2, Value(c.dkd));
      r.set(3, Value(c.kim.left(w::kim)));
      r.set(4, Value(c.kosgu.left(kosguWidth)));
      r.set(5, Value(c.kosgu1.left(kosgu1Width)));
      t->append(r);
    }
  }
  const QString title = choiceTitle(firstRun);
  {
    auto t = DbfTable::open(path, OpenMode::Shared);
    if (shell::bcbrwtoolbar* old = shell::brotlbBar()) delete old;
    auto* bar = new shell::bcbrwtoolbar(m);
    for (const char* n : {"bcappebutton1", "bcdelebutton1", "bcctrlybutton1", "bcexibutton1", "bcfilterbutton1",
                          "bcaltsbutton1", "bcprintbutton1", "bcsavebutton1"})
      bar->hide(QString::fromLatin1(n));
    bar->show(QStringLiteral("bcexlbutton1"));
    shell::basa = QStringLiteral("qkosgu.dbf");
    shell::zag = title;
    shell::mgrbrw = QStringLiteral("qkosgu");
    bar->dock();
    bar->buttonrefresh();
    ui::BrowseSpec spec;
    spec.name = QStringLiteral("qkosgu");
    spec.title = title;
    spec.allowAppend = false;
    for (const auto& [field, header] : columns) {
      ui::BrowseColumn c;
      c.field = field.name;
      c.header = header;
      spec.columns.push_back(c);
    }
    spec.onOpened = [](ui::BrowseWindow& w) {
      if (choiceWindowOpened()) choiceWindowOpened()(w);
    };
    ui::BrowseWindow browse(*t, spec);
    shell::armBrowse(browse, bar);
    ui::runBrowse(*m, browse);
  }
  // The rows prepared at the start served only the case without a window. The result is now read
  // from the work table, opened anew after the browse and its table have gone out of scope.
  out.clear();
  {
    auto t = DbfTable::open(path, OpenMode::Shared);
    t->scan([&](const DbfRecord& r) {
      if (!r.deleted()) out.push_back({r.text(0), {r.text(1), r.text(2), r.text(3), r.text(4), r.text(5)}});
      return true;
    });
  }
  QFile::remove(path);
  return out;
}

namespace {

// The window of a run over the codes the rows use, its passes and the storing of the choices.
// False when the classifier is held by another workstation.
bool choiceStep(std::vector<DbfRecord>& rows, KosguCodes& codes, bool firstRun, DbfTable& tsp2n, int year) {
  const std::vector<KosguKey> uses =
      firstRun ? std::vector<KosguKey>{KosguKey::DebitTransfer, KosguKey::CreditRevenue, KosguKey::DebitRevenue}
               : std::vector<KosguKey>{KosguKey::CreditRevenue, KosguKey::DebitRevenue};
  if (year < 2019 || codes.needChoice.empty()) return true;
  // Only the second run skips codes with an empty `rasd`; the first still offers them if a row
  // uses them.
  const std::vector<RevenueCode> used = usedCodes(rows, codes.needChoice, uses, !firstRun);
  if (used.empty()) return true;
  const std::vector<ChoiceRow> chosen = showChoiceWindow(used, firstRun);
  std::vector<RevenueCode> set;
  // The mark is not asked for here: a KOSGU entered without a mark still goes into the accounts of
  // this transfer but not into the classifier. Rows without KOSGU must be dropped, because
  // `withKosgu` would put in the blank value and so shorten a receivable account.
  for (const ChoiceRow& c : chosen)
    if (!c.code.kosgu.trimmed().isEmpty()) set.push_back(c.code);
  std::vector<KosguKey> passes{KosguKey::CreditRevenue, KosguKey::DebitRevenue};
  if (firstRun) passes.push_back(KosguKey::DebitTransfer);
  for (KosguKey k : passes) accountPass(rows, set, k, year);
  // The accounts in `rows` already carry the choices at this point, and a refusal does not take
  // them back.
  try {
    storeChoices(tsp2n, chosen, firstRun);
  } catch (const FileInUse&) {
    showBusy(QStringLiteral("tsp2n"));
    return false;
  }
  // Codes just stored leave the list, while an unmarked choice stays and can be asked for again in
  // the second run. `withKosgu` is deliberately not refreshed from this reading.
  if (firstRun) codes.needChoice = readKosguCodes(tsp2n, year).needChoice;
  return true;
}

bool kosguRun(std::vector<DbfRecord>& rows, KosguCodes& codes, bool firstRun) {
  const int year = workingYear();
  CurrentTables current;
  DbfTable* tsp2n = current.table(QStringLiteral("tsp2n"));
  // The second run ends here without a usable classifier. The first goes on, since its passes need
  // only the codes already read, and stops before the choice window.
  if (!firstRun && (tsp2n == nullptr || tsp2n->fieldIndex(QStringLiteral("kosgu")) < 0)) return true;
  std::vector<KosguKey> passes{KosguKey::CreditRevenue, KosguKey::DebitRevenue};
  if (firstRun) passes.push_back(KosguKey::DebitTransfer);
  for (KosguKey k : passes) accountPass(rows, codes.withKosgu, k, year);
  // Has to follow the passes, because it tests the position 9 that they may have just filled.
  if (year == 2019 && !codes.withKosgu.empty())
    if (DbfTable* pbch = current.table(QStringLiteral("pbch"))) correct2019(rows, *pbch);
  if (tsp2n == nullptr) return true;
  return choiceStep(rows, codes, firstRun, *tsp2n, year);
}

}  // namespace

bool firstKosguRun(std::vector<DbfRecord>& rows, KosguCodes& codes) {
  return unlessBusy([&] { return kosguRun(rows, codes, true); });
}
// Expects the `codes` that `firstKosguRun` has worked on, as its list of codes needing a choice
// may have been renewed there.
bool secondKosguRun(std::vector<DbfRecord>& rows, KosguCodes& codes) {
  return unlessBusy([&] { return kosguRun(rows, codes, false); });
}

}  // namespace orve::statement
