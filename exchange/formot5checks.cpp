/*
 * Reads a written export file back and lists the postings whose accounts break the rules of the
 * classifier tables. The file's rows are loaded into memory, the classifiers are reduced to sets
 * and lists of codes, and the rows are put to the checks of the given year, with one list entry
 * for each error found. The entries are then sorted, written to a work table and shown in a
 * browse. The checks themselves take the classifiers as an argument and show nothing, so they can
 * run apart from the reading of the tables and the window. Character positions in accounts count
 * from 1.
 */
#include "exchange/formot5checks.h"

#include <QFile>
#include <algorithm>

#include "exchange/formot5transit.h"
#include "docreports/selection.h"
#include "exchange/formotra.h"
#include "platform/core/codepage.h"
#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/engine/cursor.h"
#include "platform/ui/browse.h"
#include "platform/ui/mainwindow.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/state.h"

namespace orve::exchange {
namespace {

QString u8(const char* s) { return QString::fromUtf8(s); }
using docreports::chars;

const char* const kLetters = "АБВГДЕЖЗИКЛМНОПРСТУФХЦЧШЩЬЭЯ";

// A row of the written file, the fields the checks read.
struct FileRow {
  // readFile fills these by position and all are QString, so a changed order still compiles but
  // puts values into the wrong fields. Apart from `nd` and `nk`, a name ending in 1 belongs to the
  // credit side and its twin without the 1 to the debit side.
  QString nd, nk, rasdd, rasdd1, rasdr, cst, cstv, st, ist, rasdr1, cst1, cstv1, st1, ist1, dkd, dkd1, dkdr, dkdr1, adm, adm1;
  Decimal gsum;
  QDate dv;
};

// Loads the undeleted rows whole, so the checks can pass over them several times with the table
// already closed.
std::vector<FileRow> readFile(const QString& path) {
  std::vector<FileRow> out;
  auto t = DbfTable::open(path, OpenMode::ReadOnly);
  // The indexes are looked up once before the scan. A column the file lacks gives a negative
  // index, and its value is then an empty text, a zero sum or an invalid date instead of an error.
  auto ix = [&](const char* n) { return t->fieldIndex(QString::fromLatin1(n)); };
  const int nd = ix("nd"), nk = ix("nk"), rasdd = ix("rasdd"), rasdd1 = ix("rasdd1"), rasdr = ix("rasdr"), cst = ix("cst"),
            cstv = ix("cstv"), st = ix("st"), ist = ix("ist"), rasdr1 = ix("rasdr1"), cst1 = ix("cst1"), cstv1 = ix("cstv1"),
            st1 = ix("st1"), ist1 = ix("ist1"), dkd = ix("dkd"), dkd1 = ix("dkd1"), dkdr = ix("dkdr"), dkdr1 = ix("dkdr1"),
            adm = ix("adm"), adm1 = ix("adm1"), gsum = ix("gsum"), dv = ix("dv");
  t->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    // Only trailing blanks are cut: the checks go by character position, and a leading blank has
    // to keep its place.
    auto text = [&](int i) { return i >= 0 ? rtrim(r.text(i)) : QString(); };
    FileRow f{text(nd),    text(nk),   text(rasdd), text(rasdd1), text(rasdr), text(cst),   text(cstv),
              text(st),    text(ist),  text(rasdr1), text(cst1),  text(cstv1), text(st1),   text(ist1),
              text(dkd),   text(dkd1), text(dkdr),  text(dkdr1),  text(adm),   text(adm1),  {},
              {}};
    if (gsum >= 0) f.gsum = r.number(gsum);
    if (dv >= 0) f.dv = r.get(dv).date();
    out.push_back(std::move(f));
    return true;
  });
  return out;
}

// A side's code as the list shows it: the revenue code, else the expense code's parts, else the
// source code.
QString codeOf(const QString& rasdd, const QString& rasdr, const QString& cst, const QString& cstv, const QString& st,
               const QString& ist) {
  if (!rasdd.trimmed().isEmpty()) return rasdd.trimmed();
  // Empty parts keep their separating blank, so the position of a part in the text still tells
  // which one it is.
  if (!rasdr.trimmed().isEmpty()) return QStringList{rasdr.trimmed(), cst.trimmed(), cstv.trimmed(), st.trimmed()}.join(QLatin1Char(' '));
  return ist.trimmed();
}
QString additionalOf(const QString& dkd, const QString& dkdr) { return !dkd.trimmed().isEmpty() ? dkd.trimmed() : dkdr.trimmed(); }

// Builds a list entry from a file row. With `revenueCodes` both sides show their revenue code
// alone, even when it is empty, because the errors listed that way come from the table of revenue
// codes.
IncorrectRow listed(const FileRow& f, const QString& error, bool revenueCodes = false) {
  IncorrectRow r;
  r.nd = f.nd;
  r.nk = f.nk;
  r.kod = revenueCodes ? f.rasdd.trimmed() : codeOf(f.rasdd, f.rasdr, f.cst, f.cstv, f.st, f.ist);
  r.kod1 = revenueCodes ? f.rasdd1.trimmed() : codeOf(f.rasdd1, f.rasdr1, f.cst1, f.cstv1, f.st1, f.ist1);
  r.dkd = additionalOf(f.dkd, f.dkdr);
  r.dkd1 = additionalOf(f.dkd1, f.dkdr1);
  r.gsum = f.gsum;
  r.dv = f.dv;
  r.pril = error;
  return r;
}

bool russianAt(const QString& account, int at) {
  const QString c = chars(account, at, 1).toUpper();
  // The test for empty is needed: `contains` is true for an empty string, so an account shorter
  // than `at` would otherwise count as holding a letter.
  return !c.isEmpty() && u8(kLetters).contains(c);
}

bool filled(const QString& s) { return !s.trimmed().isEmpty(); }

// Characters 2 and 3 followed by 7 to 9: "40900" is let through by the chart checks.
bool exempt409(const QString& account) { return chars(account, 2, 2) + chars(account, 7, 3) == QLatin1String("40900"); }

// The lists of the revenue code of a side (`adm` + code), when it is tested at all.
const CheckTables::Lists* listsOf(const CheckTables& t, const QString& adm, const QString& code) {
  // A null result means "not tested" and makes the analytics and KOSGU checks pass. That holds for
  // an empty code, a code with "4" as its 15th character, a code starting with "207", and a code
  // the table does not have.
  if (code.isEmpty() || chars(code, 15, 1) == QLatin1String("4") || code.startsWith(QLatin1String("207"))) return nullptr;
  // The key is the administrator code put before the revenue code, and must match `rasd` of
  // `tsp2n` as a whole. The pointer returned leads into `t.kosgu`, so it is good only while that
  // table lives unchanged.
  const auto it = t.kosgu.constFind(adm.trimmed() + code.trimmed());
  return it == t.kosgu.constEnd() ? nullptr : &it.value();
}

QString tableFile(const char* name) { return tableOf(QString::fromLatin1(name)); }

}  // namespace

// Takes codes of three characters with one separator between them. For `kosgu1` "121,131" and
// `kosgu` "134" the short list is "21,31,34", the last two characters of each code, and the full
// list is "121,131,134".
CheckTables::Lists kosguLists(const QString& kosgu1, const QString& kosgu) {
  CheckTables::Lists l;
  const QString k1 = kosgu1.trimmed();
  if (k1.isEmpty() || k1 == QLatin1String("000")) return l;
  QStringList parts;
  // Four codes of three characters and a separator start at 1, 5, 9 and 13; their last two
  // characters start one further on. A shorter text just yields fewer parts.
  for (int at : {2, 6, 10, 14}) {
    const QString p = chars(kosgu1, at, 2).trimmed();
    if (!p.isEmpty()) parts << p;
  }
  const QString main = chars(kosgu, 2, 2).trimmed();
  if (!main.isEmpty() && !parts.contains(main)) parts << main;
  l.shortList = parts.join(QLatin1Char(','));
  l.fullList = k1 + QLatin1Char(',') + kosgu.trimmed();
  return l;
}

CheckTables readCheckTables() {
  CheckTables t;
  // A table that does not exist is passed over, which leaves its sets empty. Tables are opened
  // shared, since other areas may have them open.
  auto each = [](const QString& path, const std::function<void(const DbfTable&, const DbfRecord&)>& take) {
    if (!QFile::exists(path)) return;
    auto table = DbfTable::open(path, OpenMode::Shared);
    table->scan([&](const DbfRecord& r) {
      if (!r.deleted()) take(*table, r);
      return true;
    });
  };
  each(tableFile("tsp14"), [&](const DbfTable& tt, const DbfRecord& r) {
    const QString st = r.get(QStringLiteral("st")).text().trimmed();
    const int it = tt.fieldIndex(QStringLiteral("it_str")), imdop = tt.fieldIndex(QStringLiteral("imdop"));
    if (it >= 0) {
      const Value v = r.get(it);
      // `it_str` may be a logical or a text column: a logical one marks a total by its value, a
      // text one by being filled in.
      if (v.isLogical() ? v.logical() : filled(v.text())) t.totalKosgu.insert(st);
    }
    if (imdop >= 0 && r.text(imdop).trimmed() == QLatin1String("+")) t.markedPrefixes.insert(st.left(2));
  });
  each(tableFile("pbch"), [&](const DbfTable& tt, const DbfRecord& r) {
    const QString key = chars(r.get(QStringLiteral("bch")).text(), 2, 8);
    t.chart.insert(key);
    const int rasdel = tt.fieldIndex(QStringLiteral("rasdel"));
    // An account enters `totalChart` only when the `rasdel` column exists and is blank in its row.
    // It stays in `chart` as well, so a total account does not count as missing.
    if (rasdel >= 0 && r.text(rasdel).trimmed().isEmpty()) t.totalChart.insert(key);
  });
  each(tableFile("tsp2n"), [&](const DbfTable& tt, const DbfRecord& r) {
    const int k1 = tt.fieldIndex(QStringLiteral("kosgu1")), k = tt.fieldIndex(QStringLiteral("kosgu"));
    if (k1 < 0) return;
    const CheckTables::Lists l = kosguLists(r.text(k1), k >= 0 ? r.text(k) : QString());
    const QString rasd = r.get(QStringLiteral("rasd")).text().trimmed();
    // The first row of a `rasd` with a usable `kosgu1` wins. Rows whose lists come out empty are
    // not stored, so they neither block a later row of the same code nor start a test.
    if (!l.fullList.isEmpty() && !t.kosgu.contains(rasd)) t.kosgu.insert(rasd, l);
  });
  return t;
}

// Each check adds its own entry, so one posting may appear several times with different errors.
// The letters and the chart are checked for every year; the other checks split at 2019 and need
// both accounts filled in.
std::vector<IncorrectRow> incorrectPostings(const QString& realPath, int year, const CheckTables& t) {
  const std::vector<FileRow> rows = readFile(realPath);
  std::vector<IncorrectRow> out;
  // Letters of the alphabet in an account.
  for (const FileRow& f : rows)
    if (!f.gsum.isZero() && (russianAt(f.nd, 6) || russianAt(f.nd, 9) || russianAt(f.nk, 6) || russianAt(f.nk, 9)))
      out.push_back(listed(f, u8("В проводкаx присутствуют русские буквы")));
  // Total KOSGU in an account, and analytics against the KOSGU of the other side (before 2019).
  if (year < 2019)
    for (const FileRow& f : rows) {
      if (!filled(f.nd) || !filled(f.nk)) continue;
      // Characters 7 to 9 are the KOSGU. Accounts with "40130" at 2 to 6 may carry a total code.
      if (t.totalKosgu.contains(chars(f.nk, 7, 3)) && chars(f.nk, 2, 5) != QLatin1String("40130"))
        out.push_back(listed(f, u8("Итоговый КОСГУ в кодe счета по кредиту")));
      if (t.totalKosgu.contains(chars(f.nd, 7, 3)) && chars(f.nd, 2, 5) != QLatin1String("40130"))
        out.push_back(listed(f, u8("Итоговый КОСГУ в кодe счета по дебету")));
      // Compares characters 5 and 6 of a 205 or 209 account with characters 8 and 9 of the other
      // side. With "13" among the marked prefixes, "120531560" against "140110131" passes (31 and
      // 31), while against "140110130" it is listed (31 and 30). `otherCode` is the revenue code
      // of the other side.
      auto mismatch = [&](const QString& a, const QString& other, const QString& otherCode) {
        const QString kind = chars(a, 2, 3);
        return (kind == QLatin1String("205") || kind == QLatin1String("209")) && chars(a, 2, 4) != QLatin1String("2057") &&
               t.markedPrefixes.contains(chars(other, 7, 2)) && chars(a, 5, 2) != chars(other, 8, 2) &&
               !other.contains(QLatin1String("4011017")) && !otherCode.startsWith(QLatin1String("207"));
      };
      if (mismatch(f.nd, f.nk, f.rasdd1))
        out.push_back(listed(f, u8("Несоответствие кода аналитики по дебету с КОСГУ кода счета по кредиту")));
      if (mismatch(f.nk, f.nd, f.rasdd))
        out.push_back(listed(f, u8("Несоответствие кода аналитики по кредиту с КОСГУ кода счета по дебету")));
    }
  // Accounts the chart lacks.
  auto missing = [&](const QString& a) {
    // Blank accounts, those of three characters or fewer and those with "5" as second character
    // are not looked up. Each side is judged by itself, so a posting with one account empty is
    // still checked here.
    return filled(a) && a.trimmed().size() > 3 && !t.chart.contains(chars(a, 2, 8)) && !exempt409(a) && chars(a, 2, 1) != QLatin1String("5");
  };
  for (const FileRow& f : rows) {
    if (missing(f.nd)) out.push_back(listed(f, u8("Код счета по дебету отсутствует в плане счетов")));
    if (missing(f.nk)) out.push_back(listed(f, u8("Код счета по кредиту отсутствует в плане счетов")));
  }
  // Total accounts, and the analytics and KOSGU of the table of revenue codes (from 2019).
  if (year >= 2019)
    for (const FileRow& f : rows) {
      if (!filled(f.nd) || !filled(f.nk)) continue;
      auto total = [&](const QString& a) {
        return a.trimmed().size() > 3 && t.totalChart.contains(chars(a, 2, 8)) && !exempt409(a) && chars(a, 2, 5) != QLatin1String("40130");
      };
      if (total(f.nd)) out.push_back(listed(f, u8("Итоговый код счета по дебету ")));
      if (total(f.nk)) out.push_back(listed(f, u8("Итоговый код счета по кредиту")));
      // With the short list "21,31,34" an account "120531560" passes by its "31" and "120541560"
      // is listed. The commas keep a two-digit code from matching across two neighbours.
      auto analytics = [&](const QString& a, const CheckTables::Lists* l) {
        const QString head = chars(a, 2, 4);
        return l && !l->shortList.isEmpty() && chars(a, 2, 3) == QLatin1String("205") && head != QLatin1String("2055") &&
               head != QLatin1String("2056") && !l->shortList.contains(chars(a, 5, 2));
      };
      // Tests the KOSGU of accounts 21002 and 40110 against the full list: with "121,131,134",
      // "121002131" passes and "121002180" is listed. Codes starting with 16 are let through, and
      // for 40110 also those starting with 17 or 19.
      auto kosgu = [&](const QString& a, const CheckTables::Lists* l) {
        const QString five = chars(a, 2, 5), seven = chars(a, 2, 7);
        return l && !l->fullList.isEmpty() && (five == QLatin1String("21002") || five == QLatin1String("40110")) &&
               seven != QLatin1String("4011017") && seven != QLatin1String("4011019") && chars(a, 7, 2) != QLatin1String("16") &&
               !l->fullList.contains(chars(a, 7, 3));
      };
      const CheckTables::Lists* debit = listsOf(t, f.adm, f.rasdd);
      const CheckTables::Lists* credit = listsOf(t, f.adm1, f.rasdd1);
      if (analytics(f.nd, debit))
        out.push_back(listed(f, u8("Аналитика кода счета по дебету не соответствует КОСГУ для кода БК из таблицы соответствия"), true));
      if (analytics(f.nk, credit))
        out.push_back(listed(f, u8("Аналитика кода счета по кредиту не соответствует КОСГУ для кода БК из таблицы соответствия"), true));
      if (kosgu(f.nd, debit))
        out.push_back(listed(f, u8("КОСГУ кода счета по дебету не соответствует КОСГУ для кода БК из таблицы соответствия"), true));
      if (kosgu(f.nk, credit))
        out.push_back(listed(f, u8("КОСГУ кода счета по кредиту не соответствует КОСГУ для кода БК из таблицы соответствия"), true));
    }
  // The sort is stable, so entries equal in all five keys keep the order in which the checks found
  // them.
  std::stable_sort(out.begin(), out.end(), [](const IncorrectRow& a, const IncorrectRow& b) {
    for (const auto& [x, y] : {std::pair{&a.nd, &b.nd}, {&a.nk, &b.nk}, {&a.kod, &b.kod}, {&a.kod1, &b.kod1}}) {
      const int c = compareText(*x, *y);
      if (c != 0) return c < 0;
    }
    return a.gsum < b.gsum;
  });
  return out;
}

void showList(const QString& name, const QString& title, const std::vector<ListColumn>& columns,
              const std::function<void(DbfTable&)>& fill, bool bar, const std::function<void(DbfTable&)>& after) {
  ui::MainWindow* m = ui::programWindow();
  // Leaves before the work table is touched, so without a window an earlier table stays as it was.
  if (!m) return;
  const QString path = paths::resolve(paths::joinStored(shell::dfoxus.get(), name + QStringLiteral(".dbf")));
  std::vector<DbfField> fields;
  for (const ListColumn& c : columns) fields.push_back(c.field);
  // An area still open under this name would hold the very file that is about to be replaced.
  shell::WorkAreas::session().close(name);
  replaceWhole(path, path + QStringLiteral(".new"), fields, fill);
  {
    shell::KeepArea keep;
    engine::Cursor& c = shell::WorkAreas::session().open(name, path, OpenMode::Shared);
    ui::BrowseSpec spec;
    spec.name = name;
    spec.title = title;
    bool editable = false;
    for (const ListColumn& lc : columns) {
      ui::BrowseColumn col;
      col.field = lc.field.name;
      col.header = lc.header;
      col.readOnly = !lc.editable;
      // One editable column is enough to open the browse for editing; the other columns stay
      // locked by their own `readOnly`.
      editable = editable || lc.editable;
      spec.columns.push_back(col);
    }
    spec.readOnly = !editable;
    spec.allowAppend = false;
    ui::BrowseWindow browse(c.table(), spec);
    shell::bcbrwtoolbar* tools = nullptr;
    if (bar) {
      tools = new shell::bcbrwtoolbar(m);
      for (const char* n : {"bcappebutton1", "bcctrlybutton1", "bcdelebutton1", "bcprintbutton1", "bcsavebutton1"})
        tools->hide(QString::fromLatin1(n));
      for (const char* n : {"bcexibutton1", "bcfilterbutton1", "bcaltsbutton1"}) tools->show(QString::fromLatin1(n));
      tools->dock();
    }
    shell::mgrbrw = spec.name;
    shell::armBrowse(browse, tools, &c);
    ui::runBrowse(*m, browse);
    shell::mgrbrw = QString();
    // Runs while the area is still open, so it sees the table with what was changed in the browse.
    if (after) after(c.table());
  }
  shell::WorkAreas::session().close(name);
}

// An empty list opens no browse and leaves the work table unwritten.
void showIncorrect(const std::vector<IncorrectRow>& rows) {
  if (rows.empty()) return;
  const std::vector<ListColumn> columns{
      {DbfField::C(QStringLiteral("nd"), 12), u8("Дебет")},
      {DbfField::C(QStringLiteral("nk"), 12), u8("Кредит")},
      {DbfField::C(QStringLiteral("kod"), 30), u8("Код БК по дебету")},
      {DbfField::C(QStringLiteral("dkd"), 50), u8("Код ДопКл по дебету")},
      {DbfField::C(QStringLiteral("kod1"), 30), u8("Код БК по кредиту")},
      {DbfField::C(QStringLiteral("dkd1"), 50), u8("Код ДопКл по кредиту")},
      {DbfField::N(QStringLiteral("gsum"), 16, 2), u8("Сумма")},
      {DbfField::D(QStringLiteral("dv")), u8("Дата")},
      {DbfField::C(QStringLiteral("pril"), 100), u8("Код ошибки")}};
  showList(QStringLiteral("kform05"), u8("Обнаружены некорректные проводки. Данные по ним не попадут в отчеты."), columns,
           [&](DbfTable& t) {
             for (const IncorrectRow& r : rows) {
               DbfRecord rec = t.blank();
               // The field numbers follow the order of `columns` above, so a column moved or added
               // there has to be followed here.
               rec.set(0, r.nd);
               rec.set(1, r.nk);
               rec.set(2, r.kod);
               rec.set(3, r.dkd);
               rec.set(4, r.kod1);
               rec.set(5, r.dkd1);
               rec.set(6, r.gsum);
               // An invalid date is not set, which leaves the field blank.
               if (r.dv.isValid()) rec.set(7, r.dv);
               rec.set(8, r.pril);
               t.append(rec);
             }
           },
           true);
}

void checksAfterExport(const QString& realPath) {
  // The comparison comes first and runs even without a window; only the list depends on one.
  transitCheck();
  if (!ui::programWindow()) return;  // the list has nowhere to be shown
  // A year text that is not a number reads as 0 and so takes the checks of before 2019.
  showIncorrect(incorrectPostings(realPath, shell::grgod.get().trimmed().toInt(), readCheckTables()));
}

}  // namespace orve::exchange
