// The payment-order reader `plat_rtf` of the description-driven import (sources.h): the orders
// of a Word or RTF document, read by the Word-table reader, become postings of `q33`, each
// with its counterparty among the organisations and a revenue code completed from `tsp2n`.
//
// What it writes besides `q33`: a revenue code missing from `tsp2n` whose "000" code is there
// gets its row (or its deleted row recalled), and an organisation whose full name the recipient
// spells differently takes the recipient's name. Both are done under the classifier's file
// lock, each in one transaction, at once; neither is undone when the import is later refused.
// The names are rewritten only when the correction view was not left with Esc, and never for
// the observer role.
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <map>
#include <set>

#include "import/fields.h"
#include "import/for_impv.h"
#include "import/layouts.h"
#include "import/readers.h"
#include "import/registers.h"
#include "import/sources.h"
#include "platform/core/codepage.h"
#include "platform/core/datetext.h"
#include "platform/core/error.h"
#include "platform/dbf/journal.h"
#include "platform/ui/browse.h"
#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"
#include "platform/ui/mainwindow.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/roles.h"
#include "shell/state.h"
#include "statement/posting.h"

namespace orve::import {

namespace {

// Turns the payment orders of a document into rows of `q33`. `plat_rtf` runs the steps: `imp_word`
// reads the document, `sourceRows` and `parseOrders` make orders of its table cells, and each
// order gets its counterparty and revenue code from lists read once before the loop.
// `completeRows` runs before and after the user's correction, since credit accounts follow from
// revenue codes the user may change. `renameOrganisations` comes last and works from the corrected
// rows. The import reaches all this through `readingProcedure`, which finds the reader by its name
// in the description.
constexpr int kNameCompared = 60;  // characters of a name two spellings must share

QString withoutBlanks(QString s) { return s.remove(QLatin1Char(' ')); }
// Labels are compared in this form, so "Платежное поручение №" and "ПЛАТЕЖНОЕ ПОРУЧЕНИЕ №" are the
// same. Only the ordinary blank is removed; a tab or a non-breaking space stays and makes a label
// differ.
QString folded(const QString& s) { return withoutBlanks(s).toUpper(); }

// Cell k (from 1) of a source row.
QString cell(const std::vector<QStringList>& rows, size_t i, int k) {
  // A cell past the end reads as empty, which lets `parseOrders` look one or two rows ahead
  // without checking for the end of the document.
  if (i >= rows.size() || k > rows[i].size()) return QString();
  return rows[i][k - 1];
}

// Cuts as well as fills, so the result has exactly `width` characters. In the comparison of
// `smallest` this keeps the bank from sliding into the place of a short account.
QString padded(const QString& s, int width) { return s.left(width).leftJustified(width, QLatin1Char(' ')); }

// The smallest account followed by bank among those `pass` lets through.
std::optional<OrgAccount> smallest(const std::vector<OrgAccount>& accounts, const std::function<bool(const OrgAccount&)>& pass) {
  std::optional<OrgAccount> best;
  for (const OrgAccount& a : accounts) {
    if (!pass(a)) continue;
    // The comparison is strict, so of equal pairs the first one read stays.
    if (!best || compareText(padded(a.nrs, 20) + a.nomb, padded(best->nrs, 20) + best->nomb) < 0) best = a;
  }
  return best;
}

// "Occurs in": an empty text occurs nowhere.
bool occursIn(const QString& what, const QString& in) { return !what.isEmpty() && in.contains(what); }

// The source rows of `q_vip.dbf`, the first four cells of each.
std::vector<QStringList> sourceRows(const QString& vipPath) {
  std::vector<QStringList> rows;
  if (!QFileInfo::exists(vipPath)) return rows;
  auto t = DbfTable::open(vipPath, OpenMode::Shared);
  const int f[] = {fieldOf(*t, "n1"), fieldOf(*t, "n2"), fieldOf(*t, "n3"), fieldOf(*t, "n4")};
  t->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    QStringList cells;
    for (int k : f) cells << textOf(r, k);
    rows.push_back(cells);
    return true;
  });
  return rows;
}

struct Q33Row {
  PaymentOrder order;
  Counterparty counterparty;
  bool deleted = false;
};

// The credit accounts of the live rows with a revenue code, and (when the table has it) the
// payer field `pri_plat` from `org`.
void completeRows(const QString& q33Path, bool payer) {
  auto t = DbfTable::open(q33Path, OpenMode::Shared);
  const int nk = fieldOf(*t, "nk"), code = fieldOf(*t, "rasdd1"), org = fieldOf(*t, "org");
  // With -1 the payer field is left alone; the first pass of `plat_rtf` asks for that, the second
  // fills the field.
  const int pri = payer ? fieldOf(*t, "pri_plat") : -1;
  const bool priText = pri >= 0 && t->fields()[size_t(pri)].type == 'C';
  std::vector<DbfRecord> rows;
  t->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    DbfRecord n = r;
    const QString c = rtrim(textOf(r, code));
    // Only the first six characters of the old credit are used, so a second pass with the same
    // code gives the same account, and one with a corrected code replaces the old ending.
    if (!c.isEmpty()) n.set(nk, creditOfCode(textOf(r, nk), c));
    if (priText) n.set(pri, textOf(r, org).left(t->fields()[size_t(pri)].width));
    rows.push_back(n);
    return true;
  });
  // The rows are gathered during the scan and written together afterwards, so the table does not
  // change while it is being read.
  if (!rows.empty()) writeUnderFileLock(*t, [&] { t->write(rows); });
}

int liveRows(const QString& path) {
  auto t = DbfTable::open(path, OpenMode::Shared);
  int n = 0;
  t->scan([&](const DbfRecord& r) {
    if (!r.deleted()) ++n;
    return true;
  });
  return n;
}

// The source shown read only; false when it was left with Esc.
bool showSource(const QString& vipPath) {
  ui::MainWindow* m = ui::programWindow();
  // Without a program window there is nobody to ask, and the import goes on as if the source had
  // been accepted.
  if (!m) return true;
  auto t = DbfTable::open(vipPath, OpenMode::Shared);
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("q_vip");
  spec.title = QStringLiteral("Esc -отказ от импорта.");
  for (const DbfField& f : t->fields()) {
    ui::BrowseColumn c;
    c.field = f.name;
    c.header = f.name;
    c.width = 20;
    spec.columns.push_back(c);
  }
  return shell::showReadOnly(*m, *t, spec);
}

// The rows shown for correction under the record tool bar; false when left with Esc.
bool showRows(ForImpv& form, const QString& q33Path) {
  ui::MainWindow* m = ui::programWindow();
  if (!m) return true;
  auto t = DbfTable::open(q33Path, OpenMode::Shared);
  const QString caption = form.windowTitle();
  // The count is taken before the view opens and leaves out rows marked deleted. The form's own
  // caption is put back at the end.
  form.setWindowTitle(QStringLiteral("Esc -отказ от импорта. Контроль №. Всего - %1 док. ").arg(liveRows(q33Path)));
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("plat_rtf");
  spec.title = form.windowTitle();
  const std::pair<const char*, const char*> columns[] = {
      {"nrs", "Счет организации"}, {"dd0", "Дата документа"}, {"nd0", "№ документа"}, {"rasdd1", "Код БК"},
      {"sumst", "Сумма"},          {"pri", "Назначение платежа"}, {"nd", "Дебет"},   {"nk", "Кредит"},
      {"org", "Плательщик"},       {"nomb", "nomb"},            {"orgpol", "Получатель"}};
  for (const auto& [field, header] : columns) {
    ui::BrowseColumn c;
    c.field = QString::fromLatin1(field);
    c.header = QString::fromUtf8(header);
    c.width = 20;
    spec.columns.push_back(c);
  }
  spec.allowAppend = false;
  // The browse's name replaces the current one only while the window is open; the former value is
  // restored below.
  const QString before = shell::mgrbrw.get();
  shell::mgrbrw = spec.name;
  // Clears a key left over from an earlier window; otherwise an old Esc could pass for a refusal
  // of this view.
  ui::setLastKey(0);
  {
    ui::BrowseWindow w(*t, spec);
    auto* bar = new shell::bcbrwtoolbar(m);
    for (const char* b : {"bcexibutton1", "bcfilterbutton1", "bcaltsbutton1"}) bar->show(QString::fromLatin1(b));
    for (const char* b : {"bcappebutton1", "bcdelebutton1", "bcctrlybutton1", "bcprintbutton1", "bcsavebutton1", "bcctrlwbutton1"})
      bar->hide(QString::fromLatin1(b));
    m->dockToolBar(bar, 3);
    bar->setVisible(true);
    shell::armBrowse(w, bar);
    ui::runBrowse(*m, w);
  }
  shell::mgrbrw = before;
  form.setWindowTitle(caption);
  // Esc alone counts as a refusal; closing the view in any other way accepts the rows.
  return ui::lastKey() != ui::key::Esc;
}

}  // namespace

// ---- Parsing ----

std::vector<PaymentOrder> parseOrders(const std::vector<QStringList>& rows) {
  // Works as a scan from label to label. The title row opens an order, known labels fill its
  // fields from the same row or the ones below, and the seal mark closes it. A label that is
  // missing leaves its field empty.
  std::vector<PaymentOrder> out;
  const size_t n = rows.size();
  size_t i = 0;
  while (i < n) {
    while (i < n && folded(cell(rows, i, 1)) != QStringLiteral("ПЛАТЕЖНОЕПОРУЧЕНИЕ№")) ++i;
    if (i >= n) break;
    PaymentOrder o;
    // The title row itself holds the number and the date, in its second and third cells.
    o.number = cell(rows, i, 2).trimmed();
    o.date = dayMonthYear(cell(rows, i, 3));
    bool closed = false;
    for (; i < n; ++i) {
      const QString n1 = cell(rows, i, 1), n2 = cell(rows, i, 2).trimmed(), n3 = cell(rows, i, 3).trimmed();
      // The length test passes over labels and partial numbers. If several such rows follow in one
      // order, the last account of 20 characters stays.
      if (n2 == QStringLiteral("Сч.№") && n3 != QStringLiteral("Сч.№") && n3.size() == 20) {
        o.payerAccount = n3;
      } else if (folded(n3) == QStringLiteral("СУММА")) {
        // The kopecks may follow a hyphen: "1500-00" becomes "1500.00" before it is read as an
        // amount.
        o.amount = amountOf(cell(rows, i, 4).trimmed().replace(QLatin1Char('-'), QLatin1Char('.')), false);
        o.payerName = cell(rows, i + 1, 1).trimmed();
        // Steps over the row just used for the payer's name, so that its text is not examined as a
        // label; the branches below do the same with theirs.
        ++i;
      } else if (folded(n1) == QStringLiteral("БАНКПОЛУЧАТЕЛЯ")) {
        // The row under the label holds the INN in its first cell and the account in its fourth;
        // the name stands one row lower.
        o.recipientAccount = cell(rows, i + 1, 4).trimmed();
        o.inn = cell(rows, i + 1, 1).remove(QStringLiteral("ИНН")).trimmed();
        o.recipientName = cell(rows, i + 2, 1).trimmed();
        i += 2;
      } else if (folded(n1) == QStringLiteral("ПОЛУЧАТЕЛЬ")) {
        const QString code = cell(rows, i + 1, 1).trimmed();
        // Anything but 20 characters leaves the code empty, and `plat_rtf` then looks for one in
        // the purpose of the payment.
        if (code.size() == 20) o.revenueCode = code;
        ++i;
      } else if (folded(n1) == QStringLiteral("НАЗНАЧЕНИЕПЛАТЕЖА")) {
        o.purpose = cell(rows, i + 1, 1).trimmed();
        ++i;
      } else if (n1.trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toUpper() == QStringLiteral("М.П.")) {
        // The order is stored only here, so its fields must all have been met by now. A mark typed
        // with commas, "М,П,", is accepted too.
        out.push_back(o);
        closed = true;
        // The `break` skips the loop's own step, so the closing row is passed by hand.
        ++i;
        break;
      }
    }
    // The document ended before the closing mark: the order begun is dropped and the earlier ones
    // are returned.
    if (!closed) break;
  }
  return out;
}

// ---- Classifiers ----

std::vector<OrgAccount> personalAccounts(const QString& realPath) {
  std::vector<OrgAccount> out;
  if (!QFileInfo::exists(realPath)) return out;
  auto t = DbfTable::open(realPath, OpenMode::Shared);
  const int nrs = fieldOf(*t, "nrs"), nomb = fieldOf(*t, "nomb"), inn = fieldOf(*t, "inn"), korg = fieldOf(*t, "korg"),
            org = fieldOf(*t, "org");
  t->scan([&](const DbfRecord& r) {
    const QString account = textOf(r, nrs).trimmed();
    // Personal accounts are those of 11 characters that begin with "0"; other accounts of the
    // organisations never take part in the search for a counterparty.
    if (r.deleted() || account.size() != 11 || !account.startsWith(QLatin1Char('0'))) return true;
    out.push_back({account, rtrim(textOf(r, nomb)), textOf(r, inn).trimmed(), textOf(r, korg).trimmed(), textOf(r, org).trimmed()});
    return true;
  });
  return out;
}

QString accountPrefix(const QString& realPath, const QString& rchet, const QString& rnbank) {
  QString vidbd;
  if (QFileInfo::exists(realPath)) {
    auto t = DbfTable::open(realPath, OpenMode::Shared);
    const int chet = fieldOf(*t, "chet"), nomb = fieldOf(*t, "nomb"), kind = fieldOf(*t, "vidbd");
    t->scan([&](const DbfRecord& r) {
      if (r.deleted() || rtrim(textOf(r, chet)) != rtrim(rchet) || rtrim(textOf(r, nomb)) != rtrim(rnbank)) return true;
      vidbd = textOf(r, kind);
      // Ends the scan at the first live row with this account and bank.
      return false;
    });
  }
  // A missing table or an account not found leaves `vidbd` empty and so gives "03", as does "1";
  // only a greater value gives "06".
  return compareText(vidbd, QStringLiteral("1")) > 0 ? QStringLiteral("06") : QStringLiteral("03");
}

// The searches run from the most direct evidence to the weakest, each over all accounts before the
// next one starts. An account written out in the purpose therefore wins over a matching INN, and
// the INN over a matching name.
Counterparty findCounterparty(const PaymentOrder& o, const std::vector<OrgAccount>& accounts, const QString& prefix) {
  // Asked only where the match is by INN or name, which several accounts of one organisation may
  // share; an account quoted in full needs no such choice.
  const auto withPrefix = [&](const OrgAccount& a) { return a.nrs.startsWith(prefix); };
  const std::function<bool(const OrgAccount&)> searches[] = {
      [&](const OrgAccount& a) { return occursIn(a.nrs, o.purpose); },
      [&](const OrgAccount& a) { return occursIn(a.nrs, o.recipientName); },
      // An order without an INN matches no organisation by it.
      [&](const OrgAccount& a) { return !o.inn.isEmpty() && a.inn == o.inn && withPrefix(a); },
      [&](const OrgAccount& a) { return (occursIn(a.korg, o.recipientName) || occursIn(a.korg, o.payerName)) && withPrefix(a); },
      [&](const OrgAccount& a) { return (occursIn(a.org, o.recipientName) || occursIn(a.org, o.payerName)) && withPrefix(a); },
  };
  // The account and bank are returned at their fixed widths of 20 and 3. When no search succeeds
  // the counterparty is empty, and `renameOrganisations` later passes over the row.
  for (const auto& search : searches)
    if (const auto found = smallest(accounts, search)) return {padded(found->nrs, 20), padded(found->nomb, 3)};
  return {};
}

QString revenueFromPurpose(const QString& purpose) {
  if (!purpose.trimmed().startsWith(QStringLiteral("КБК"))) return QString();
  // Blanks go first, because the code is often written in groups: "КБК 182 1 01 02010 01 1000 110"
  // gives "18210102010011000110".
  const QString packed = withoutBlanks(purpose);
  const QString code = packed.mid(packed.indexOf(QStringLiteral("КБК")) + 3, 20);
  return nonZeroFromStart(code) ? code : QString();
}

std::vector<RevenueRow> fullRevenueCodes(const QString& realPath) {
  std::vector<RevenueRow> out;
  if (!QFileInfo::exists(realPath)) return out;
  auto t = DbfTable::open(realPath, OpenMode::Shared);
  const int rasd = fieldOf(*t, "rasd"), dkd = fieldOf(*t, "dkd"), im = fieldOf(*t, "im");
  t->scan([&](const DbfRecord& r) {
    const QString code = textOf(r, rasd).trimmed();
    // Shorter codes, such as group headings, are left out; `plat_rtf` also takes its set of known
    // endings from this list.
    if (!r.deleted() && code.size() == 20) out.push_back({code, rtrim(textOf(r, dkd)), rtrim(textOf(r, im))});
    return true;
  });
  return out;
}

// Copies the description of the general code to a new row for the exact one. The result tells
// whether the table was changed: false also when the code is already there or has no general code
// to follow.
bool completeRevenueCode(const QString& tsp2nPath, const QString& code, const std::vector<RevenueRow>& codes) {
  if (code.isEmpty() || !QFileInfo::exists(tsp2nPath)) return false;
  if (std::any_of(codes.begin(), codes.end(), [&](const RevenueRow& r) { return r.rasd == code; })) return false;
  // The first three characters give way to zeros: "18210102010011000110" is looked up as
  // "00010102010011000110".
  const QString general = QStringLiteral("000") + code.mid(3, 17);
  std::optional<QString> dkd, im;
  for (const RevenueRow& r : codes) {
    if (r.rasd != general) continue;
    // `dkd` and `im` are each the smallest of their own, so with several general rows they may
    // come from different ones.
    if (!dkd || compareText(r.dkd, *dkd) < 0) dkd = r.dkd;
    if (!im || compareText(r.im, *im) < 0) im = r.im;
  }
  if (!dkd) return false;
  auto t = DbfTable::open(tsp2nPath, OpenMode::Shared);
  const int frasd = t->requireField(QStringLiteral("rasd")), fdkd = t->requireField(QStringLiteral("dkd")),
            fim = t->requireField(QStringLiteral("im"));
  bool changed = false;
  underFileLock(*t, [&] {
    // Looked for under the lock, deleted rows included, so two workstations reading the same
    // order add the code once.
    t->refresh();
    std::optional<DbfRecord> found;
    t->scan([&](const DbfRecord& r) {
      if (rtrim(r.text(frasd)) != code || rtrim(r.text(fdkd)) != *dkd) return true;
      found = r;
      return false;
    });
    // `codes` was read before the orders, so a second order with the same new code gets this far
    // as well and finds the row the first one added. A live row is left as it is.
    if (found) {
      if (found->deleted()) {
        t->setDeleted(found->recno(), false);
        changed = true;
      }
      return;
    }
    DbfRecord n = t->blank();
    n.set(frasd, code);
    n.set(fdkd, *dkd);
    n.set(fim, im->left(t->fields()[size_t(fim)].width));
    t->append(n);
    changed = true;
  });
  return changed;
}

// For "205310000" and a code ending in "110" the result is "205310110". A code of fewer than 18
// characters has no ending to give, and only the first six characters of the account remain.
QString creditOfCode(const QString& nk, const QString& code) { return nk.left(6) + code.mid(17, 3); }

std::vector<DbfField> q33Fields() {
  std::vector<DbfField> f;
  const QString td01 = databaseTable(QStringLiteral("td01.dbf"));
  if (QFileInfo::exists(td01)) {
    try {
      auto t = DbfTable::open(td01, OpenMode::ReadOnly);
      for (const DbfField& x : t->fields())
        if (x.type != '0') f.push_back(x);
    } catch (const Error&) {
      // Held exclusively elsewhere (a service step): the installed layout is the same.
      f.clear();
    }
  }
  // Also the way taken when the table does not exist.
  if (f.empty()) f = statement::td01Fields();
  // Both names need more room than the table may give them, so the fields are taken out if present
  // and added at the end with 254 characters, the widest a character field can be.
  for (const char* name : {"org", "orgpol"}) {
    const auto at = std::find_if(f.begin(), f.end(), [&](const DbfField& x) { return x.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; });
    if (at != f.end()) f.erase(at);
    f.push_back(DbfField::C(name, 254));
  }
  return f;
}

int renameOrganisations(const QString& realPath, const QString& q33Path) {
  if (!QFileInfo::exists(realPath) || !QFileInfo::exists(q33Path)) return 0;
  // The first row of a pair gives the name; later rows with the same account and bank do not
  // change it.
  std::map<std::pair<QString, QString>, QString> recipients;  // account, bank → recipient's name
  {
    auto q = DbfTable::open(q33Path, OpenMode::Shared);
    const int nrs = fieldOf(*q, "nrs"), nomb = fieldOf(*q, "nomb"), orgpol = fieldOf(*q, "orgpol");
    q->scan([&](const DbfRecord& r) {
      const QString name = rtrim(textOf(r, orgpol));
      const QString account = rtrim(textOf(r, nrs));
      // A row without counterparty or without a recipient's name renames nothing.
      if (!r.deleted() && !account.isEmpty() && !name.trimmed().isEmpty())
        recipients.emplace(std::make_pair(account, rtrim(textOf(r, nomb))), name);
      return true;
    });
  }
  if (recipients.empty()) return 0;
  auto t = DbfTable::open(realPath, OpenMode::Shared);
  const int nrs = t->requireField(QStringLiteral("nrs")), nomb = t->requireField(QStringLiteral("nomb")),
            org = t->requireField(QStringLiteral("org"));
  const int width = t->fields()[size_t(org)].width;
  int renamed = 0;
  underFileLock(*t, [&] {
    // Names and rows are read again under the lock, so the comparison below sees what other
    // workstations have written.
    t->refresh();
    std::set<QString> names;  // the first 60 characters of every full name
    std::vector<DbfRecord> rows;
    t->scan([&](const DbfRecord& r) {
      if (r.deleted()) return true;
      // Every live organisation counts, not just those to be renamed, so the whole table must be
      // read before the first name is decided.
      names.insert(rtrim(r.text(org).left(kNameCompared)));
      if (recipients.count({rtrim(r.text(nrs)), rtrim(r.text(nomb))})) rows.push_back(r);
      return true;
    });
    std::vector<DbfRecord> changed;
    for (DbfRecord& r : rows) {
      const QString name = recipients.at({rtrim(r.text(nrs)), rtrim(r.text(nomb))}).left(width);
      const QString key = rtrim(name.left(kNameCompared));
      // Skips a name whose first 60 characters some organisation already bears, be it this one or
      // another. This leaves an unchanged name alone and keeps two organisations from getting the
      // same one.
      if (names.count(key)) continue;
      r.set(org, name);
      // Makes the new name count at once, so a later row of this loop cannot take it too.
      names.insert(key);
      changed.push_back(r);
    }
    if (!changed.empty()) t->write(changed);
    renamed = int(changed.size());
  });
  return renamed;
}

// ---- The reader ----

bool plat_rtf(ForImpv& form, int flag) {
  // Cleared so that an Esc found after `imp_word` can only come from the opening of the document.
  ui::setLastKey(0);
  const QString path = form.path_txt->text().trimmed();
  const QString ext = QFileInfo(path).suffix().toUpper();
  // Another kind of file is turned away before any table is touched.
  if (ext != QStringLiteral("RTF") && ext != QStringLiteral("DOC") && ext != QStringLiteral("DOCX")) return false;
  imp_word(form);
  const QString rchet = shell::rchet.get(), rnbank = shell::rnbank.get();
  const QString prefix = accountPrefix(databaseTable(QStringLiteral("bchet.dbf")), rchet, rnbank);
  const QString q33Path = stationTable(QStringLiteral("q33.dbf"));
  const bool check2 = form.Check2->isChecked();
  if (check2 && ui::lastKey() == ui::key::Esc) {
    // Esc while the document was opening: nothing is read.
    recreateTable(q33Path, q33Fields());
    return true;
  }
  const std::vector<DbfField> fields = q33Fields();
  // Emptied before the source is shown, so a refusal there leaves no rows of an earlier import
  // behind.
  recreateTable(q33Path, fields);
  const std::vector<OrgAccount> q49 = personalAccounts(databaseTable(QStringLiteral("bsporg1.dbf")));
  const std::vector<RevenueRow> q48 = fullRevenueCodes(databaseTable(QStringLiteral("tsp2n.dbf")));
  if (form.Check1->isChecked() && !showSource(form.outputPath())) return false;

  std::set<QString> endings;  // characters 18-20 of the full codes
  for (const RevenueRow& r : q48) endings.insert(r.rasd.mid(17, 3));
  const QString tsp2n = databaseTable(QStringLiteral("tsp2n.dbf"));
  const QDate dv = shell::rdv.get();
  const QString nd = rnd.get(), nk = rnk.get();
  replaceWhole(q33Path, aside(q33Path), fields, [&](DbfTable& t) {
    for (PaymentOrder& o : parseOrders(sourceRows(form.outputPath()))) {
      const Counterparty cp = findCounterparty(o, q49, prefix);
      // A code from the recipient's row comes first; the purpose is searched only when there was
      // none.
      if (o.revenueCode.isEmpty()) o.revenueCode = revenueFromPurpose(o.purpose);
      // The result is not needed: the order goes into `q33` whether or not its code could be
      // completed.
      completeRevenueCode(tsp2n, o.revenueCode, q48);
      DbfRecord r = t.blank();
      // Fields the table lacks are passed over, as its layout may come from `td01`; texts are cut
      // to the width of their field.
      const auto put = [&](const char* name, const Value& v) {
        const int f = t.fieldIndex(QString::fromLatin1(name));
        if (f < 0) return;
        const DbfField& d = t.fields()[size_t(f)];
        r.set(f, d.type == 'C' ? Value(v.text().left(d.width)) : v);
      };
      put("dv", dv);
      put("dd0", o.date);
      put("nd0", o.number);
      put("chet", o.recipientAccount);
      put("rasdd1", o.revenueCode);
      put("sumst", o.amount);
      put("pri", o.purpose);
      put("nd", nd);
      put("nk", nk);
      put("org", o.payerAccount + QLatin1Char(' ') + o.payerName);
      put("edizm", 1);
      put("nbank", rnbank);
      put("nrs", cp.nrs);
      put("nomb", cp.nomb);
      put("orgpol", o.recipientName);
      if (flag == 1) {
        // Only the last three characters are compared. A code just completed from its "000" code
        // shares that ending and so is not foreign; an order without a code is not foreign either.
        const bool foreignCode = !o.revenueCode.isEmpty() && !endings.count(o.revenueCode.mid(17, 3));
        // The row is still written but marked deleted, so the later steps, which skip deleted
        // rows, pass over it. With another `flag` every order stays live.
        r.setDeleted(foreignCode || rtrim(o.recipientAccount) != rtrim(rchet));
      }
      t.append(r);
    }
  });
  // Done before the view opens, so the user sees the credit accounts already completed.
  completeRows(q33Path, false);
  // No order was found, or all were marked deleted: there is nothing to correct.
  if (liveRows(q33Path) == 0) return false;
  const bool corrected = !check2 || showRows(form, q33Path);
  // Runs again after the view, also when it was left with Esc, to follow corrected codes and to
  // fill `pri_plat` from the payer as it now stands.
  completeRows(q33Path, true);
  if (corrected && !shell::roles::beginsObserver(shell::grparol.get()))
    renameOrganisations(databaseTable(QStringLiteral("bsporg1.dbf")), q33Path);
  return true;
}

// `argument` is set as soon as the text has the right form, even when the name then proves
// unknown, so it means something only together with a result.
std::optional<ReadingProcedure> readingProcedure(const QString& dproc, int& argument) {
  static const std::map<QString, ReadingProcedure> procedures = {
      {QStringLiteral("plat_rtf"), [](ForImpv& f, int a) { return plat_rtf(f, a); }},
  };
  // A name, or a name and a whole number in brackets; anything else names no procedure.
  static const QRegularExpression call(QStringLiteral("^([A-Za-z_][A-Za-z0-9_]*)(?:\\((\\d+)\\))?$"));
  const QRegularExpressionMatch m = call.match(dproc.trimmed());
  if (!m.hasMatch()) return std::nullopt;
  const QString name = m.captured(1).toLower();
  bool ok = true;
  // Without brackets the argument is 1, so "plat_rtf" equals "plat_rtf(1)" and drops foreign
  // orders, while "plat_rtf(0)" keeps them all. A number too large for an int names no procedure.
  argument = m.captured(2).isEmpty() ? 1 : m.captured(2).toInt(&ok);
  if (!ok) return std::nullopt;
  const auto it = procedures.find(name);
  if (it == procedures.end()) return std::nullopt;
  return it->second;
}

}  // namespace orve::import
