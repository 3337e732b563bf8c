// The inventory list of debt on budget loans: the computation of `kuifd083` over the postings,
// the opening balances and the organisations, the layout of `q38`, and the program with its
// browse (see kuifd083.h).
//
// One pass over `td01` on the records' bytes: a posting with a debt account on a side is
// grouped on the bytes of its counterparty, contract and account text, with exact sums per
// column; only the groups are decoded. The balances, the names, the order and the total then run
// in memory over the lines.
#include "debtbook/kuifd083.h"

#include <QFile>
#include <algorithm>
#include <map>
#include <tuple>

#include "debtbook/formvars.h"
#include "debtbook/frame.h"
#include "debtbook/kartot.h"
#include "debtbook/postingsum.h"
#include "platform/core/codepage.h"
#include "platform/dbf/rawscan.h"
#include "platform/engine/cursor.h"
#include "platform/ui/browse.h"
#include "platform/ui/mainwindow.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/expcodes.h"
#include "shell/state.h"

namespace orve::debtbook {

namespace {

// Names the total row and is also the value `itt` gets before the browse opens, so the table and
// the export share one spelling.
const QString kItogo = QStringLiteral("ИТОГО");
// Width of the code part of an account text. The four pieces built for principal on the credit
// side fill it exactly, 3 + 4 + 7 + 3 = 17, and with a blank, six account characters and "000" the
// text comes to the 27 characters of `ndnk`.
constexpr int kCodeWidth = 17;

QString dmy(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString(); }

// The result is a view into the caller's bytes, so it may be used only as long as the record or
// key behind it.
std::string_view trimmedBytes(std::string_view b) {
  while (!b.empty() && b.front() == ' ') b.remove_prefix(1);
  return b.substr(0, size_t(raw::trimmedLength(b)));
}

// The first `n` bytes of a field, blank-padded to `n`.
void appendFit(std::string& out, std::string_view b, size_t n) {
  // Cutting to the smaller length first keeps `n - part.size()` from wrapping below zero. An empty
  // view gives `n` blanks, which is how a missing field keeps its place in the text.
  const std::string_view part = b.substr(0, std::min(n, b.size()));
  out.append(part);
  out.append(n - part.size(), ' ');
}

// The debt accounts of card kind "6" and the columns (document kinds 1 to 4) each goes to; an
// account listed twice under one kind counts once there.
raw::BytesMap<std::vector<int>> debtAccounts(DbfTable* ustdolg) {
  // A missing table or a missing field gives an empty map. computeInventory then skips both the
  // postings and the balances and returns the total line alone.
  raw::BytesMap<std::vector<int>> out;
  if (!ustdolg) return out;
  const int vo = ustdolg->fieldIndex(QStringLiteral("vo")), rasd = ustdolg->fieldIndex(QStringLiteral("rasd")),
            podrasd = ustdolg->fieldIndex(QStringLiteral("podrasd")), ndnk = ustdolg->fieldIndex(QStringLiteral("ndnk"));
  if (vo < 0 || rasd < 0 || podrasd < 0 || ndnk < 0) return out;
  ustdolg->scan([&](const DbfRecord& r) {
    if (r.deleted() || r.text(vo).trimmed() != u"1" || r.text(rasd).trimmed() != u"6") return true;
    // Text that is not a number converts to 0, and the range check below drops it. That check also
    // guarantees that `kind - 1` stays within the four sums later on.
    const int column = r.text(podrasd).trimmed().toInt();
    QString account = r.text(ndnk);
    account.remove(u' ');
    if (column < 1 || column > 4 || account.isEmpty()) return true;
    // Keyed by the code page bytes rather than by QString, so that the pass over the postings can
    // look accounts up straight from the record without decoding.
    std::vector<int>& cols = out[toCp1251(account).toStdString()];
    if (std::find(cols.begin(), cols.end(), column) == cols.end()) cols.push_back(column);
    return true;
  });
  return out;
}

// A line's key as the list groups it.
using LineKey = std::tuple<QString, QString, int, QString, QString>;  // nrs, nomb, ddog (yyyymmdd), ndog, ndnk

// `sum[k - 1]` holds the debt of document kind k.
struct Line {
  QString nrs, nomb, ndog, ndnk;
  QDate ddog;
  Decimal sum[4];
};

// The side of a posting as the list reads it.
struct SideSlices {
  // `rk`, `rasdr`, `cst` and `cstv` are filled for the credit side alone. A slice of zero width
  // stands for a field the table does not have.
  raw::Slice account, ist, rasdd, rk, rasdr, cst, cstv;
  bool hasIst = false, hasRasdd = false, hasExpense[4] = {};
};

}  // namespace

// writeInventory sets these fields by name and cuts the borrower's name to the 100 characters
// given here, so a changed name or width has to be changed there as well.
std::vector<DbfField> inventoryFields() {
  return {DbfField::C("nrs", 20),      DbfField::C("nomb", 3),      DbfField::D("ddog"),         DbfField::C("ndog", 14),
          DbfField::C("ndnk", 27),     DbfField::N("sum1", 16, 2),  DbfField::N("sum2", 16, 2),  DbfField::N("sum3", 16, 2),
          DbfField::N("sum4", 16, 2),  DbfField::N("npp", 3),       DbfField::C("k_name", 100), DbfField::N("sum5", 16, 2),
          DbfField::C("vo", 1)};
}

// Postings and balances meet in `lines` through `lineOf`, so both must produce exactly the same
// key texts; a difference of one blank would split a contract's debt into two lines.
std::vector<InventoryRow> computeInventory(const InventoryInputs& in, const TurnoverSources& src) {
  const raw::BytesMap<std::vector<int>> accounts = debtAccounts(src.ustdolg);
  std::map<LineKey, Line> lines;
  auto lineOf = [&](const QString& nrs, const QString& nomb, const QDate& ddog, const QString& ndog, const QString& ndnk) -> Line& {
    Line& l = lines[LineKey{nrs, nomb, raw::dateKey(ddog), ndog, ndnk}];
    // An empty `ndnk` marks a line the map has just created. The test holds because both callers
    // pass an account text ending in "000", which cannot be empty.
    if (l.ndnk.isEmpty()) l = Line{nrs, nomb, ndog, ndnk, ddog, {}};
    return l;
  };

  // 1. Postings up to and including the report date.
  if (src.td01 && !accounts.empty() && in.reportDate.isValid()) {
    DbfTable& t = *src.td01;
    auto slice = [&](const char* n, bool* has = nullptr) {
      // These fields are optional: a missing one yields an empty slice, while `nd`, `nk` and `dv`
      // are asked for through requireField.
      const int f = t.fieldIndex(QString::fromLatin1(n));
      if (has) *has = f >= 0;
      return f >= 0 ? raw::slice(t, f) : raw::Slice{};
    };
    SideSlices debit, credit;
    debit.account = raw::slice(t, t.requireField(QStringLiteral("nd")));
    credit.account = raw::slice(t, t.requireField(QStringLiteral("nk")));
    debit.ist = slice("ist", &debit.hasIst), debit.rasdd = slice("rasdd", &debit.hasRasdd);
    credit.ist = slice("ist1", &credit.hasIst), credit.rasdd = slice("rasdd1", &credit.hasRasdd);
    credit.rk = slice("rk1"), credit.rasdr = slice("rasdr1"), credit.cst = slice("cst1"), credit.cstv = slice("cstv1");
    // The key is these four fields at their full widths followed by the account text, with no
    // separators. The decoding below cuts it in the same order, so the two must change together.
    std::vector<raw::Slice> keyFields;
    for (const char* n : {"nrs", "nomb", "ddog", "ndog"}) keyFields.push_back(slice(n));
    const int dv = t.requireField(QStringLiteral("dv"));
    const PostingSum money(t);
    const int scale = money.scale();
    // Dates compare as yyyymmdd integers: for a report date of 31/12/2024 the limit is 20241231, a
    // posting of that day counts and one of 20250101 does not.
    const int until = raw::dateKey(in.reportDate);
    raw::GroupedSums groups(4);
    const uint32_t count = t.recordCount();
    // The account text of a side for a document kind: the code, a blank, the account's first six
    // characters and "000".
    auto code = [](std::string& key, const DbfRecord& r, const SideSlices& s, int kind, bool isCredit) {
      // A filled `ist` (`ist1` on the credit side) wins. When it is blank, kind 1 on the credit
      // side is composed from four expense fields, and the remaining cases take `rasdd` or
      // `rasdd1`.
      const std::string_view ist = s.hasIst ? raw::bytes(r, s.ist) : std::string_view();
      if (raw::trimmedLength(ist) > 0) {
        appendFit(key, ist, kCodeWidth);
      } else if (isCredit && kind == 1) {
        appendFit(key, s.rk.width ? raw::bytes(r, s.rk) : std::string_view(), 3);
        appendFit(key, s.rasdr.width ? raw::bytes(r, s.rasdr) : std::string_view(), 4);
        appendFit(key, s.cst.width ? raw::bytes(r, s.cst) : std::string_view(), 7);
        appendFit(key, s.cstv.width ? raw::bytes(r, s.cstv) : std::string_view(), 3);
      } else {
        appendFit(key, s.hasRasdd ? raw::bytes(r, s.rasdd) : std::string_view(), kCodeWidth);
      }
      key.push_back(' ');
      // Blanks are trimmed before the cut, so "  40201810" gives "402018" and then "000". A
      // shorter account such as "40201" is padded to "40201 " to keep the text at its fixed width.
      appendFit(key, trimmedBytes(raw::bytes(r, s.account)), 6);
      key.append("000");
    };
    t.scan([&](const DbfRecord& r) {
      // Reports progress at records 1, 65537, 131073 and so on, which keeps the callback rare in a
      // long table.
      if (src.step && (r.recno() & 0xFFFF) == 1) src.step(r.recno(), count);
      if (r.deleted()) return true;
      // The whole account is looked up here, not the six characters that go into the line's text.
      const auto d = accounts.find(trimmedBytes(raw::bytes(r, debit.account)));
      const auto k = accounts.find(trimmedBytes(raw::bytes(r, credit.account)));
      if (d == accounts.end() && k == accounts.end()) return true;
      if (raw::dateKey(r, dv) > until) return true;
      const raw::Sum amount = money.units(r);
      if (amount == 0) return true;  // a contribution of zeros makes no line
      // Both sides are worked through, because a posting between two debt accounts raises one debt
      // and lowers the other, and the two may belong to different lines.
      for (const bool isCredit : {false, true}) {
        const auto& found = isCredit ? k : d;
        if (found == accounts.end()) continue;
        // An account listed under several kinds gives the amount to each of their columns. The
        // text is rebuilt per kind because kind 1 on the credit side has a composition of its own.
        for (const int kind : found->second) {
          // The group that `add()` returns is the one of the bytes held in this shared buffer, so
          // it has to be cleared and filled before each call.
          std::string& key = groups.key();
          key.clear();
          for (const raw::Slice& s : keyFields) raw::append(key, r, s);
          code(key, r, isCredit ? credit : debit, kind, isCredit);
          groups.add()[kind - 1] += isCredit ? -amount : amount;
        }
      }
      return true;
    });
    // The groups decoded into lines.
    for (size_t g = 0; g < groups.size(); ++g) {
      const std::string_view key = groups.keyOf(g);
      size_t at = 0;
      // Takes the next `width` bytes of the key and moves on, so the calls below must stay in the
      // order of `keyFields`; what is left after them is the account text.
      auto next = [&](int width) {
        const std::string_view b = key.substr(at, size_t(width));
        at += size_t(width);
        return b;
      };
      const QString nrs = fromCp1251(trimmedBytes(next(keyFields[0].width)));
      const QString nomb = fromCp1251(trimmedBytes(next(keyFields[1].width)));
      const std::string_view ddogBytes = next(keyFields[2].width);
      const QString ndog = fromCp1251(trimmedBytes(next(keyFields[3].width)));
      const QString ndnk = fromCp1251(key.substr(at));
      QDate ddog;
      // The date is converted only when its eight bytes are filled; a blank one leaves `ddog`
      // invalid, and the contract is then listed without a date.
      if (raw::trimmedLength(ddogBytes) == 8) ddog = QDate::fromString(QString::fromLatin1(ddogBytes.data(), 8), QStringLiteral("yyyyMMdd"));
      Line& l = lineOf(nrs, nomb, ddog, ndog, ndnk);
      // Added rather than assigned, because groups that differ in bytes can become one line after
      // trimming: " 12" and "12 " in `nomb` are two groups but one bank text.
      for (int c = 0; c < 4; ++c) l.sum[c] += groups.sum(g, c, scale);
    }
  }

  // 2. Opening balances, with their sign.
  if (src.ved00 && !accounts.empty()) {
    const DbfTable& v = *src.ved00;
    auto f = [&](const char* n) { return v.fieldIndex(QString::fromLatin1(n)); };
    const int ndnk = f("ndnk"), nrs = f("nrs"), nomb = f("nomb"), ndog = f("ndog"), ddog = f("ddog"), ost0 = f("ost0"), ved = f("ved"),
              bk = f("bk");
    auto text = [](const DbfRecord& r, int i) { return i >= 0 ? r.text(i) : QString(); };
    if (ndnk >= 0 && ost0 >= 0)
      src.ved00->scan([&](const DbfRecord& r) {
        if (r.deleted()) return true;
        QString account = r.text(ndnk);
        account.remove(u' ');
        // As with postings, the whole account without blanks decides whether the balance is a debt
        // and which columns it goes to.
        const auto it = accounts.find(toCp1251(account).toStdString());
        if (it == accounts.end()) return true;
        const Decimal amount = r.number(ost0);
        if (amount.isZero()) return true;
        const QString department = text(r, ved).trimmed();
        // A blank `ved` gives the code "000". Otherwise `bk` follows it without its blanks: "012"
        // with "01 06 05" becomes "012010605", padded to 17 on the next line.
        const QString codeText = department.isEmpty() ? QStringLiteral("000") : (text(r, ved) + text(r, bk).remove(u' ')).left(kCodeWidth);
        // Repeats the layout the postings' `code` builds in bytes, so that a balance lands on the
        // line of its own postings.
        const QString ndnkText = codeText.leftJustified(kCodeWidth, u' ') + u' ' + account.left(6).leftJustified(6, u' ') + QStringLiteral("000");
        const QDate contractDate = ddog >= 0 && v.field(ddog).type == 'D' ? r.date(ddog) : QDate();
        Line& l = lineOf(text(r, nrs).trimmed(), text(r, nomb).trimmed(), contractDate, text(r, ndog).trimmed(), ndnkText);
        for (const int kind : it->second) l.sum[kind - 1] += amount;
        return true;
      });
  }

  // 3. Names, order, selection, numbers and the total.
  const std::map<QString, Org> orgs = organisations(src.bsporg1);
  std::vector<InventoryRow> out;
  for (const auto& [key, l] : lines) {
    InventoryRow row;
    row.nrs = l.nrs, row.nomb = l.nomb, row.ndog = l.ndog, row.ddog = l.ddog, row.ndnk = l.ndnk;
    const auto o = orgs.find(l.nrs + u'|' + l.nomb);
    row.kName = o != orgs.end() ? o->second.korg : QString();
    row.sum1 = l.sum[0], row.sum2 = l.sum[1], row.sum3 = l.sum[2], row.sum4 = l.sum[3];
    row.sum5 = row.sum1 + row.sum2 + row.sum3 + row.sum4;
    out.push_back(std::move(row));
  }
  // Borrower, contract date, contract number, account text. Lines equal in all four keep the order
  // of the map, which makes the numbering repeatable.
  std::stable_sort(out.begin(), out.end(), [](const InventoryRow& a, const InventoryRow& b) {
    if (const int c = compareText(a.kName, b.kName)) return c < 0;
    if (a.ddog != b.ddog) return raw::dateKey(a.ddog) < raw::dateKey(b.ddog);
    if (const int c = compareText(a.ndog, b.ndog)) return c < 0;
    return compareText(a.ndnk, b.ndnk) < 0;
  });
  const QString creditor = in.creditor.trimmed();
  // The selection comes before numbering and totalling, so the numbers run from 1 without gaps and
  // the total covers just the lines shown. A chosen contract must agree in both number and date.
  std::erase_if(out, [&](const InventoryRow& r) {
    if (!creditor.isEmpty() && r.kName.trimmed() != creditor) return true;
    return in.contractChosen && (r.ndog.trimmed() != in.ndog.trimmed() || r.ddog != in.ddog);
  });
  InventoryRow total;
  total.kName = kItogo;
  for (size_t i = 0; i < out.size(); ++i) {
    out[i].npp = int(i) + 1;
    total.sum1 += out[i].sum1, total.sum2 += out[i].sum2, total.sum3 += out[i].sum3, total.sum4 += out[i].sum4;
    total.sum5 += out[i].sum5;
  }
  // Appended after the loop so that it is not added to itself. With no lines left, the result is
  // this one row with zero sums.
  out.push_back(std::move(total));
  return out;
}

void writeInventory(const QString& path, const std::vector<InventoryRow>& rows) {
  // The file is made anew on each run, so no work area may still hold it; kuifd083 closes `q38`
  // before coming here.
  QFile::remove(path);
  auto t = DbfTable::create(path, inventoryFields());
  for (const InventoryRow& r : rows) {
    DbfRecord rec = t->blank();
    auto set = [&](const char* f, const Value& v) { rec.set(QString::fromLatin1(f), v); };
    set("nrs", Value(r.nrs)), set("nomb", Value(r.nomb)), set("ndog", Value(r.ndog)), set("ndnk", Value(r.ndnk));
    // An invalid date is not written, so the field stays as `blank()` made it; the total row takes
    // this path too.
    if (r.ddog.isValid()) set("ddog", Value(r.ddog));
    set("sum1", Value(r.sum1)), set("sum2", Value(r.sum2)), set("sum3", Value(r.sum3)), set("sum4", Value(r.sum4));
    set("sum5", Value(r.sum5));
    set("npp", Value(Decimal::fromInt(r.npp)));
    set("k_name", Value(r.kName.left(100)));
    set("vo", Value(QStringLiteral("1")));
    t->append(rec);
  }
}

// ---------------------------------------------------------------- the program

std::function<void(ui::BrowseWindow&)>& kuifd083Opened() {
  // Returned by reference so that a caller can assign its handler. It starts out empty and is
  // tested before it is called.
  static std::function<void(ui::BrowseWindow&)> f;
  return f;
}

namespace {

const QString kTitle = QStringLiteral("Инвентаризационная опись задолженности по бюджетным ссудам (кредитам)");

// The names must be fields of `q38`; `nrs`, `nomb` and `vo` are in the table but not among the
// columns.
std::vector<ui::BrowseColumn> inventoryColumns() {
  return {statementColumn("npp", "Код строки"),     statementColumn("k_name", "Наименование заемщика", 25),
          statementColumn("ddog", "Дата дог."),     statementColumn("ndog", "№ дог."),
          statementColumn("ndnk", "Номер счета"),   statementColumn("sum1", "Задолж. основ.долг", 21),
          statementColumn("sum2", "Задолж. %", 21), statementColumn("sum3", "Задолж. штрафы", 21),
          statementColumn("sum4", "Задолж. пени", 21), statementColumn("sum5", "Итого", 21)};
}

}  // namespace

void kuifd083() {
  const TurnoverInputs page = currentTurnoverInputs();
  InventoryInputs in;
  in.reportDate = dat2kr.get();
  // An unticked creditor is passed as empty, which means all borrowers. The contract's number and
  // date can go along as they are, since computeInventory reads them only when `contractChosen` is
  // set.
  in.creditor = page.creditorChosen ? page.creditor : QString();
  in.contractChosen = page.contractChosen;
  in.ndog = page.ndog;
  in.ddog = page.ddog;
  std::vector<InventoryRow> rows;
  {
    std::unique_ptr<DbfTable> ustdolg = openIfThere(ispolFile(QStringLiteral("ustdolg.dbf")));
    std::unique_ptr<DbfTable> td01 = containerTable(QStringLiteral("td01"));
    std::unique_ptr<DbfTable> bsporg1 = containerTable(QStringLiteral("bsporg1"));
    std::unique_ptr<DbfTable> ved00 = openIfThere(ispolFile(QStringLiteral("ved00.dbf")));
    // `src` holds bare pointers into the owners above, so the computation has to end inside this
    // block; the tables are closed when it does.
    TurnoverSources src{ustdolg.get(), td01.get(), ved00.get(), bsporg1.get(), nullptr};
    // A cancelled run leaves here, before `q38` or any of the shared variables is touched.
    if (!withProgress(kTitle, [&](TurnoverSources& s) { rows = computeInventory(in, s); }, src)) return;
  }
  shell::WorkAreas& areas = shell::WorkAreas::session();
  // An earlier run may have left the area open, and writeInventory is about to remove and recreate
  // its file.
  areas.close(QStringLiteral("q38"));
  const QString path = stationFile(QStringLiteral("q38.dbf"));
  writeInventory(path, rows);
  zag000 = kTitle;
  zagd = QStringLiteral(" от ") + dmy(in.reportDate) + QStringLiteral(" г.");
  shell::basa = QStringLiteral("q38.dbf");
  shell::rbasa = QStringLiteral("f0504083.xlt");
  shell::mgrbrw = QStringLiteral("kuifd057");
  shell::blokirovka = 1;
  shell::expcodes::itt = kItogo;
  cardItt1 = QStringLiteral("ВСЕГО");
  engine::Cursor& q38 = areas.open(QStringLiteral("q38"), path, OpenMode::Shared);
  areas.select(QStringLiteral("q38"));
  // Run on the normal way out and after an exception alike, so the browse's name and the `q38`
  // area do not outlive the window.
  auto cleanup = [&] {
    shell::otkrdoku = QStringLiteral(" ");
    shell::mgrbrw = QString();
    areas.close(QStringLiteral("q38"));
  };
  // The window lives inside this block, so it is gone before either call of `cleanup` closes the
  // table it shows.
  try {
    ui::BrowseSpec spec;
    spec.name = QStringLiteral("kuifd057");
    spec.title = zag000.get() + zagd.get();
    spec.columns = inventoryColumns();
    spec.readOnly = true;
    spec.allowAppend = false;
    spec.onOpened = [](ui::BrowseWindow& w) {
      if (kuifd083Opened()) kuifd083Opened()(w);
    };
    ui::BrowseWindow w(q38.table(), spec);
    shell::otkrdoku = QString();
    runStatementBrowse(w, statementBar(ui::programWindow()), q38);
  } catch (...) {
    cleanup();
    throw;
  }
  cleanup();
}

}  // namespace orve::debtbook
