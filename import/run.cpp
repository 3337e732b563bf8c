// The run of the description-driven import (run.h).
#include "import/run.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <map>
#include <set>

#include "import/fields.h"
#include "import/for_impv.h"
#include "import/readers.h"
#include "import/registers.h"
#include "import/sources.h"
#include "import/wd_xl.h"
#include "platform/core/codepage.h"
#include "platform/core/datetext.h"
#include "platform/core/error.h"
#include "platform/dbf/journal.h"
#include "platform/ui/browse.h"
#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"
#include "platform/ui/mainwindow.h"
#include "shell/browsekit.h"
#include "shell/rowrules.h"
#include "shell/state.h"
#include "statement/editor.h"

namespace orve::import {

namespace {

// Upper bound of the source column numbers workingColumns takes as mapped; a map row with a number
// outside 1 to 100 can enter the list only as a dependent entry.
constexpr int kSourceColumns = 100;
// Width of the text field for a mapped column without a keyword length, and the length to which
// selectRows cuts the text values it stores.
constexpr int kCellWidth = 234;
const QString kStop = QStringLiteral("Прерывание");

// A function-local static is built at the first call, so the steps can be set from another unit's
// start-up code whatever the initialisation order. The two accessors below work the same way.
LeaseStep& contractsStep() {
  static LeaseStep s;
  return s;
}
LeaseStep& leaseImportStep() {
  static LeaseStep s;
  return s;
}
RunHooks& hooks() {
  static RunHooks h;
  return h;
}

// Shows the message and nothing more: the caller has to leave by itself, which is why the calls
// read `return stop(...)`.
void stop(const QString& text, const QString& title = kStop) { ui::interaction().message(text, title); }

// A field the table does not have reads as empty text, so a description table without, say,
// `dproc` behaves like one where it is blank.
QString fieldText(const DbfTable& t, const DbfRecord& r, const char* name) {
  const int f = fieldOf(t, name);
  return f < 0 ? QString() : rtrim(r.text(f));
}

// The posting record's width of a field, else `otherwise`.
DbfField postingField(const std::vector<DbfField>& layout, const QString& name, DbfField otherwise) {
  for (const DbfField& f : layout)
    if (f.name.compare(name, Qt::CaseInsensitive) == 0) {
      DbfField out = f;
      // The name is matched without regard to case, but the field is created with the spelling
      // asked for.
      out.name = name;
      return out;
    }
  return otherwise;
}

// The kind of a column follows from the start of its caption, not from its target field. Dependent
// entries have column 0 and are neither dates nor amounts here; selectRows handles their `SUMST`
// separately.
bool isDate(const WorkColumn& c) { return c.column && c.caption.startsWith(QStringLiteral("Дата")); }
bool isAmount(const WorkColumn& c) { return c.column && c.caption.startsWith(QStringLiteral("Сумма")); }

// The amount of a source text: blanks removed, a comma the decimal point.
Decimal amountText(QString text) {
  // "1 234,56" becomes "1234.56". Only the plain blank is removed here; in the import run the
  // no-break space has already gone in iskl_chr.
  text.remove(QLatin1Char(' '));
  text.replace(QLatin1Char(','), QLatin1Char('.'));
  return shell::rules::val(text);
}

// "5" gives "05", while a text of two or more characters is returned uncut.
QString padded2(const QString& s) { return s.trimmed().rightJustified(2, QLatin1Char('0')); }

// The pbch accounts: whether any has a section, and the characters 2 to 6 of each.
struct Chart {
  bool sections = false;
  std::set<QString> middles;
};
// Without the `pbch` table the chart stays empty, so `sections` is false and importByDescription
// stops with the request to update the chart of accounts.
Chart readChart() {
  Chart c;
  const QString path = databaseTable(QStringLiteral("pbch.dbf"));
  if (!QFileInfo::exists(path)) return c;
  auto t = DbfTable::open(path, OpenMode::Shared);
  const int bch = fieldOf(*t, "bch"), rasdel = fieldOf(*t, "rasdel");
  t->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    if (rasdel >= 0 && !r.text(rasdel).trimmed().isEmpty()) c.sections = true;
    // Counting from zero, position 1 and length 5 give characters 2 to 6: "123456789" yields
    // "23456". importByDescription cuts the description's account the same way, so both cuts must
    // change together.
    if (bch >= 0) c.middles.insert(r.text(bch).mid(1, 5));
    return true;
  });
  return c;
}

// `q11` made of the rows of `q33` not marked deleted, with `z_v` by the period and `period_z`.
void handOverProcedureRows(const QString& q33Path, const QString& q11Path, const QString& period) {
  auto q33 = DbfTable::open(q33Path, OpenMode::Shared);
  std::vector<DbfField> fields = q33->fields();
  const auto has = [&](const char* n) { return fieldOf(*q33, n) >= 0; };
  // Missing fields go behind those of `q33`, so a field index of `q33` means the same field in the
  // new table; the copy by position below depends on that.
  if (!has("z_v")) fields.push_back(DbfField::C("z_v", 1));
  // The period's text whole ("с начала года" has 13 characters), also where the posting
  // record's layout that the procedure wrote keeps a shorter field.
  if (!has("period_z")) fields.push_back(DbfField::C("period_z", 13));
  for (DbfField& f : fields)
    if (f.name.compare(QLatin1String("period_z"), Qt::CaseInsensitive) == 0 && f.width < 13) f.width = 13;
  const auto [zv, text] = periodMarks(period);
  replaceWhole(q11Path, aside(q11Path), fields, [&](DbfTable& t) {
    const int zvAt = fieldOf(t, "z_v"), periodAt = fieldOf(t, "period_z");
    q33->scan([&](const DbfRecord& r) {
      if (r.deleted()) return true;
      DbfRecord n = t.blank();
      for (int k = 0; k < q33->fieldCount(); ++k) n.set(k, r.get(k));
      // Set after the copy, so the marks of this description replace whatever the procedure left
      // in these two fields.
      n.set(zvAt, zv);
      n.set(periodAt, text);
      t.append(n);
      return true;
    });
  });
}

// The source shown read only, the mapped columns headed by name and caption, on the first data
// row in which every mapped column is filled; false when it was left with Esc.
bool previewSource(const QString& vipPath, const std::vector<WorkColumn>& columns) {
  ui::MainWindow* m = ui::programWindow();
  // With no program window there is nobody to refuse, so the import goes on as if the preview had
  // been accepted.
  if (!m) return true;
  auto t = DbfTable::open(vipPath, OpenMode::Shared);
  std::map<int, QString> captions;  // field index -> caption
  // Source columns count from 1 and table fields from 0. When two entries read the same source
  // column, the caption of the first one heads it.
  for (const WorkColumn& c : columns)
    if (c.column && !captions.count(c.column - 1)) captions[c.column - 1] = c.caption;
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("q_vip");
  spec.title = QStringLiteral("Esc -отказ от импорта.");
  for (int k = 0; k < t->fieldCount(); ++k) {
    ui::BrowseColumn c;
    c.field = t->fields()[size_t(k)].name;
    c.header = captions.count(k) ? c.field + QStringLiteral(": ") + captions[k] : c.field;
    c.width = 20;
    spec.columns.push_back(c);
  }
  spec.readOnly = true;
  spec.allowAppend = false;
  int start = 0, row = 0;
  // Finds the opening position, counting undeleted rows from 0. Row 0 is passed over, since it
  // usually carries the captions, and a row with a blank in a mapped column is passed over too. If
  // no row qualifies, or nothing is mapped, the window opens on row 0.
  t->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    const int at = row++;
    if (at == 0 || captions.empty()) return true;
    for (const auto& [k, caption] : captions)
      if (r.text(k).trimmed().isEmpty()) return true;
    start = at;
    return false;
  });
  // The answer is read from the last key after the window closes, so an Esc pressed earlier has to
  // be forgotten first.
  ui::setLastKey(0);
  {
    ui::BrowseWindow w(*t, spec);
    shell::armBrowse(w);
    w.setCurrent(start);
    ui::runBrowse(*m, w);
  }
  return ui::lastKey() != ui::key::Esc;
}

// The result has exactly `width` characters: short text is filled with blanks and longer text is
// cut.
QString pad(const QString& s, int width) { return s.leftJustified(width, QLatin1Char(' '), true); }

}  // namespace

// An empty or unknown period also falls through to "D". That can happen in the statement of
// balances, where the run does not insist on a period.
std::pair<QString, QString> periodMarks(const QString& period) {
  if (period == QStringLiteral("с начала года")) return {QStringLiteral("G"), period};
  if (period == QStringLiteral("за месяц")) return {QStringLiteral("M"), period};
  return {QStringLiteral("D"), QStringLiteral("за дату")};
}

// ---- Cleaning ----

QString cleanedText(QString text) {
  // The characters as the table engine gives them in memory.
  static const QString removed = fromCp1251(std::string_view("\x01\x09\x0A\x0D\x1C\x1D\x1E\x1F\x7F\x98\xA0"));
  QString out;
  out.reserve(text.size());
  for (const QChar c : text)
    if (!removed.contains(c)) out += c;
  // Trimming comes before the ".00" test, so "15.00 " is recognised and becomes "15". "12.10.00"
  // has two full stops and stays, and so does "15,00", because only the full stop counts.
  out = out.trimmed();
  // Only a number's trailing ".00": a code or a date with more full stops keeps its digits.
  if (out.count(QLatin1Char('.')) == 1 && out.endsWith(QStringLiteral(".00"))) out = out.chopped(3).trimmed();
  return out;
}

void iskl_chr(const QString& realPath) {
  auto t = DbfTable::open(realPath, OpenMode::Shared);
  std::vector<int> texts;
  for (int k = 0; k < t->fieldCount(); ++k)
    if (t->fields()[size_t(k)].type == 'C') texts.push_back(k);
  // Changed rows are collected first and written after the scan, so the table is not altered while
  // it is being read.
  std::vector<DbfRecord> changed;
  t->scan([&](const DbfRecord& r) {
    DbfRecord n = r;
    bool any = false;
    for (const int k : texts) {
      const QString before = r.text(k);
      const QString after = cleanedText(before);
      // Compared with the right-trimmed text, so trailing padding alone does not count as a
      // change.
      if (after != rtrim(before)) {
        n.set(k, after);
        any = true;
      }
    }
    if (any) changed.push_back(n);
    return true;
  });
  // When no value changed, the file lock is not taken at all.
  if (!changed.empty()) writeUnderFileLock(*t, [&] { t->write(changed); });
}

// ---- The description ----

std::optional<RunValues> runValues(const QString& realPath, int ident) {
  // An `ident` of 0 means that no description was chosen, and it gives the same nullopt as a
  // missing table.
  if (ident == 0 || !QFileInfo::exists(realPath)) return std::nullopt;
  auto t = DbfTable::open(realPath, OpenMode::Shared);
  const int id = fieldOf(*t, "ident");
  if (id < 0) return std::nullopt;
  std::optional<RunValues> out;
  const bool lease = shell::vvvkrn.get().trimmed() == QStringLiteral("1032");
  t->scan([&](const DbfRecord& r) {
    if (r.deleted() || numberOf(r, id) != ident) return true;
    RunValues v;
    v.ident = ident;
    v.vid = fieldText(*t, r, "vid").trimmed();
    v.kodf = fieldText(*t, r, "kodf").trimmed();
    const int ndnk = fieldOf(*t, "ndnk");
    // Kept untrimmed because the correspondence is split at its first blank below, and leading
    // blanks would shift that point.
    v.ndnk = ndnk < 0 ? QString() : r.text(ndnk);
    v.period = fieldText(*t, r, "period").trimmed();
    v.dproc = fieldText(*t, r, "dproc").trimmed();
    v.kodbk = fieldText(*t, r, "kodbk").trimmed();
    v.dkd = fieldText(*t, r, "dkd").trimmed();
    v.chet = fieldText(*t, r, "chet").trimmed();
    if (lease) {
      // Under another budget code both dates stay null.
      for (const auto& [name, date] : {std::pair{"dat1", &v.dat1}, std::pair{"dat2", &v.dat2}}) {
        const int f = fieldOf(*t, name);
        if (f >= 0) *date = r.date(f);
      }
    }
    // "AAA BBB" gives debit "AAA " with the blank kept and credit "BBB". Without a blank the whole
    // text is the debit side and the credit is empty.
    const int blank = v.ndnk.indexOf(QLatin1Char(' '));
    v.debit = blank < 0 ? v.ndnk : v.ndnk.left(blank + 1);
    v.credit = blank < 0 ? QString() : v.ndnk.mid(blank + 1);
    v.balances = shell::mgrbrw.get().trimmed().compare(QStringLiteral("kgf2"), Qt::CaseInsensitive) == 0;
    out = v;
    // The first undeleted row with this `ident` wins and ends the scan.
    return false;
  });
  return out;
}

// ---- The working column list ----

std::vector<WorkColumn> workingColumns(std::vector<MapRow> map, const std::vector<KeywordEntry>& keywords, int kolscst) {
  const auto keywordOf = [&](const QString& field) -> const KeywordEntry* {
    for (const KeywordEntry& k : keywords)
      if (!k.masc.trimmed().isEmpty() && k.masc.trimmed().compare(field, Qt::CaseInsensitive) == 0) return &k;
    return nullptr;
  };
  // A stable sort keeps rows with equal `fNum` in their table order. The order matters because the
  // first row for a target field takes it and later ones are dropped.
  std::stable_sort(map.begin(), map.end(), [](const MapRow& a, const MapRow& b) { return a.fNum < b.fNum; });
  std::vector<WorkColumn> out;
  std::set<QString> fields;
  std::set<int> mappedColumns;
  // Adds one map row to the list, unless its field is unknown to the keyword table or already
  // taken. A dependent row gets column 0, so its source column is not read.
  const auto entry = [&](const MapRow& m, bool dependent) {
    const QString field = m.colbas.trimmed().toUpper();
    const KeywordEntry* k = keywordOf(field);
    if (!k || fields.count(field)) return;
    WorkColumn c;
    c.column = dependent ? 0 : m.colNum;
    c.caption = rtrim(m.fCap);
    c.field = field;
    // The keyword's length and dependants belong to the map row of its own caption.
    if (c.caption.left(50) == k->masi.trimmed()) {
      c.length = k->masl.trimmed();
      c.dependents = k->masv.trimmed();
    }
    // With `kolscst` 3 an empty length becomes "4". A length given by the keyword has priority.
    if (field == QStringLiteral("CST") && c.length.isEmpty()) c.length = QString::number(kolscst + 1);
    fields.insert(field);
    out.push_back(c);
  };
  for (const MapRow& m : map)
    if (m.colNum >= 1 && m.colNum <= kSourceColumns && !m.colbas.trimmed().isEmpty()) {
      entry(m, false);
      // Recorded even when `entry` turned the row down, so a source column seen in this pass
      // cannot return as a dependent entry in the next.
      mappedColumns.insert(m.colNum);
    }
  // The names are collected from the mapped entries before dependent ones are appended, so
  // dependants of a dependent field are not followed further.
  std::set<QString> named;
  for (const WorkColumn& c : out)
    for (const QString& n : c.dependents.split(QLatin1Char(','), Qt::SkipEmptyParts)) named.insert(n.trimmed().toUpper());
  if (named.empty()) return out;
  for (const MapRow& m : map)
    if (named.count(m.colbas.trimmed().toUpper()) && !mappedColumns.count(m.colNum)) entry(m, true);
  // Last resort for fields that are named but have no usable map row: caption and length come
  // straight from the keyword entry. These entries follow the order of the keyword table.
  for (const KeywordEntry& k : keywords) {
    const QString field = k.masc.trimmed().toUpper();
    if (field.isEmpty() || !named.count(field) || fields.count(field)) continue;
    WorkColumn c;
    c.caption = k.masi.trimmed();
    c.field = field;
    c.length = k.masl.trimmed();
    if (field == QStringLiteral("CST") && c.length.isEmpty()) c.length = QString::number(kolscst + 1);
    fields.insert(field);
    out.push_back(c);
  }
  return out;
}

// ---- Selection ----

int selectRows(const QString& vipPath, const QString& q33Path, const std::vector<WorkColumn>& columns, const RunValues& run,
               const StatementContext& statement, const QString& bsporg1, bool asRead, Dropped* dropped) {
  const std::vector<DbfField> posting = q33Fields();
  const bool withCorrespondence = !run.ndnk.trimmed().isEmpty();
  const auto find = [&](const char* name) -> const WorkColumn* {
    for (const WorkColumn& c : columns)
      if (c.field == QString::fromLatin1(name).toUpper()) return &c;
    return nullptr;
  };
  const WorkColumn* nrsColumn = find("nrs");
  const bool nrsMapped = nrsColumn && nrsColumn->column;
  const WorkColumn* rasr = find("rasr");
  // The combined section field is built by the run only when the description maps the section
  // (`RASR`) but does not list `RASDR` itself.
  const bool addRasdr = !asRead && !find("rasdr") && rasr && rasr->column;
  const WorkColumn* rasp = find("rasp");

  // The layout: the working columns in order, then the fields the run adds.
  std::vector<DbfField> fields;
  // A field that is already present keeps its place and type; only a text field grows to the
  // larger width. This lets the run add its own fields without checking what the description has
  // already brought in.
  const auto add = [&](const DbfField& f) {
    for (DbfField& x : fields)
      if (x.name.compare(f.name, Qt::CaseInsensitive) == 0) {
        if (x.type == 'C' && f.type == 'C') x.width = std::max(x.width, f.width);
        return;
      }
    fields.push_back(f);
  };
  for (const WorkColumn& c : columns) {
    // For text columns the keyword length sets the width, limited to 254: "20" gives 20 and "300"
    // gives 254. Without a length, or with `asRead`, a mapped column gets kCellWidth, and a
    // dependent entry without a length gets a single character.
    if (isDate(c))
      add(DbfField::D(c.field));
    else if (isAmount(c) || (!c.column && c.field == QStringLiteral("SUMST")))
      add(postingField(posting, c.field, DbfField::N(c.field, 16, 2)));
    else
      add(DbfField::C(c.field, c.width() > 0 && !asRead ? std::min(c.width(), 254) : (c.column ? kCellWidth : 1)));
  }
  if (addRasdr) add(DbfField::C(QStringLiteral("RASDR"), 5));
  // An account that is not mapped is taken from the open statement together with its bank. A
  // mapped account gets a bank field only with a correspondence, filled from the classifier below.
  if (!nrsMapped) {
    add(DbfField::C(QStringLiteral("NRS"), 20));
    add(DbfField::C(QStringLiteral("NOMB"), 3));
  } else if (withCorrespondence) {
    add(DbfField::C(QStringLiteral("NOMB"), 3));
  }
  if (withCorrespondence) {
    add(DbfField::D(QStringLiteral("DV")));
    add(postingField(posting, QStringLiteral("CHET"), DbfField::C(QStringLiteral("CHET"), 20)));
    add(DbfField::C(QStringLiteral("NBANK"), 3));
    add(postingField(posting, QStringLiteral("ND"), DbfField::C(QStringLiteral("ND"), 26)));
    add(postingField(posting, QStringLiteral("NK"), DbfField::C(QStringLiteral("NK"), 26)));
  } else {
    add(postingField(posting, QStringLiteral("CHET"), DbfField::C(QStringLiteral("CHET"), 20)));
    // Wide enough for the description's income code, so `put` does not cut it when it is longer
    // than 20 characters.
    add(DbfField::C(QStringLiteral("KOD"), std::max<int>(20, int(run.kodbk.size()))));
    add(DbfField::C(QStringLiteral("DKD"), 50));
  }

  // The banks of each personal account, for a mapped account with a correspondence.
  std::map<QString, std::vector<QString>> banks;
  if (nrsMapped && withCorrespondence && QFileInfo::exists(bsporg1)) {
    auto o = DbfTable::open(bsporg1, OpenMode::Shared);
    const int nrs = fieldOf(*o, "nrs"), nomb = fieldOf(*o, "nomb");
    if (nrs >= 0 && nomb >= 0)
      o->scan([&](const DbfRecord& r) {
        if (!r.deleted()) banks[r.text(nrs).trimmed()].push_back(rtrim(r.text(nomb)));
        return true;
      });
  }

  bool anyAmount = false;
  // The zero-amount term below applies only if the description maps at least one amount; otherwise
  // it would reject the whole source.
  for (const WorkColumn& c : columns) anyAmount = anyAmount || isAmount(c);
  const QString revenueCaption = QStringLiteral("Код доходов");
  const WorkColumn* kod = find("kod");
  int count = 0;
  auto vip = DbfTable::open(vipPath, OpenMode::Shared);
  replaceWhole(q33Path, aside(q33Path), fields, [&](DbfTable& t) {
    vip->scan([&](const DbfRecord& src) {
      if (src.deleted()) return true;
      // A column number beyond the source's width reads as empty text instead of failing. The row
      // terms and the stored values both go through this function, so they see the same text.
      const auto sourceText = [&](const WorkColumn& c) {
        if (c.column < 1 || c.column > vip->fieldCount()) return QString();
        QString s = rtrim(src.text(c.column - 1));
        // Blanks grouping the digits of an income code are dropped, so the length term counts the
        // code's own characters.
        if (c.caption.contains(revenueCaption)) s.remove(QLatin1Char(' '));
        // A Latin E in the fourth column would read as an exponent in the numeric terms.
        if (asRead && c.column == 2) s = s.trimmed();
        if (c.column == 4 && !asRead) s.replace(QLatin1Char('E'), QLatin1Char('*'));
        return s;
      };
      // The row terms.
      // A row that passed a code's term is a data row: left out for its amounts, it is counted
      // (captions and the header record pass no code's term).
      bool amountNonZero = false, amountNotNumber = false, coded = false;
      for (const WorkColumn& c : columns) {
        if (!c.column || asRead) continue;
        const QString s = sourceText(c);
        const QString f = c.field;
        const qsizetype len = s.trimmed().size();
        // A code needs at least 17 characters here and `CST` at least 10 below, which keeps out
        // captions and subtotal rows with short codes.
        if ((f == QStringLiteral("KOD") || f == QStringLiteral("RASDD") || f == QStringLiteral("IST")) && len <= 16) return true;
        if (f == QStringLiteral("CST") && len <= 9) return true;
        if (f == QStringLiteral("ST") && shell::rules::val(s) <= Decimal::fromInt(200)) return true;
        if (f == QStringLiteral("RASDR") && shell::rules::val(s) <= Decimal::fromInt(10)) return true;
        // Outside the statement of balances a zero code also leaves the row out. In that statement
        // such rows are accepted.
        if (!run.balances && shell::rules::val(s).isZero() &&
            QStringList{"RASP", "RASR", "CSTV", "KOD", "RASDD", "IST"}.contains(f))
          return true;
        if (isAmount(c) && !amountText(s).isZero()) amountNonZero = true;
        if (isAmount(c) && !amountIsNumber(s)) amountNotNumber = true;
        if (QStringList{"KOD", "RASDD", "IST", "CST", "ST", "RASDR", "RASP", "RASR", "CSTV"}.contains(f)) coded = true;
      }
      // One non-zero amount is enough to keep the row. With "сто рублей" as the only amount the
      // row is left out, but it counts as dropped if it has a code column, because the loop above
      // has already returned for rows failing a code's term.
      if (!asRead && !run.balances && anyAmount && !amountNonZero) {
        if (amountNotNumber && coded && dropped) dropped->add(kNotANumber);
        return true;
      }

      DbfRecord r = t.blank();
      for (const WorkColumn& c : columns) {
        const int at = fieldOf(t, c.field.toLatin1().constData());
        const QString s = sourceText(c);
        if (isDate(c)) {
          const QDate d = dayMonthYear(s);
          // Text that gives no valid date leaves the field blank; the row itself is kept.
          if (d.isValid()) r.set(at, d);
        } else if (isAmount(c)) {
          Decimal a = amountText(s);
          // Blanks in the caption are ignored, so "Сумма (-)" also reverses the sign: "1 234,50"
          // is stored as -1234.50.
          if (QString(c.caption).remove(QLatin1Char(' ')) == QStringLiteral("Сумма(-)")) a = -a;
          r.set(at, a.round(2));
        } else if (!c.column) {
          // A dependent `SUMST` starts as 0.00 so that it holds a number; other dependent fields
          // stay blank for later steps.
          if (c.field == QStringLiteral("SUMST")) r.set(at, Decimal::fromInt(0, 2));
        } else {
          QString v = c.width() > 0 && !asRead ? s.left(c.width()) : s;
          // Undoes the replacement made in `sourceText`, now that the numeric terms have been
          // evaluated and the code is stored as text.
          if (&c == kod && c.column == 4 && !asRead) v.replace(QLatin1Char('*'), QLatin1Char('E'));
          r.set(at, v.left(kCellWidth));
        }
      }
      // Sets a value the run adds. A field absent from this layout is skipped, and text is cut to
      // the field's width, so callers need not check either.
      const auto put = [&](const char* name, const Value& v) {
        const int at = fieldOf(t, name);
        if (at < 0) return;
        const DbfField& d = t.fields()[size_t(at)];
        r.set(at, d.type == 'C' ? Value(v.text().left(d.width)) : v);
      };
      if (addRasdr) {
        const QString sub = rasp && rasp->column ? sourceText(*rasp).trimmed() : QString();
        // Section "1" with subsection "3" gives "0103"; with no subsection it gives "0100".
        put("rasdr", padded2(sourceText(*rasr)) + (sub.isEmpty() ? QStringLiteral("00") : padded2(sub)));
      }
      if (!nrsMapped) {
        put("nrs", pad(statement.rchet, 20));
        put("nomb", pad(statement.rnbank, 3));
      }
      if (withCorrespondence) {
        put("dv", statement.rdv);
        put("chet", statement.rchet);
        put("nbank", statement.rnbank);
        put("nd", run.debit);
        put("nk", run.credit);
        if (nrsMapped) {
          const int rk = fieldOf(t, "rk"), rasdd = fieldOf(t, "rasdd");
          if (rk >= 0 && rasdd >= 0) {
            const QString k = rtrim(r.text(rk)).trimmed(), d = rtrim(r.text(rasdd)).trimmed();
            // Joins a 3-character `rk` and a 17-character `rasdd` into the full 20-character code.
            // Other lengths are left alone, so a code that is already complete does not get a
            // second prefix.
            if (k.size() == 3 && d.size() == 17) r.set(rasdd, k + d);
          }
        }
      } else {
        put("chet", run.chet);
        put("kod", run.kodbk);
        put("dkd", run.dkd);
      }
      if (nrsMapped && withCorrespondence) {
        // Looked up by the whole trimmed source text, the same form as the keys of `banks`, not by
        // the stored value, which may have been cut. An account the classifier does not know still
        // gives one row, with `NOMB` blank.
        const auto it = banks.find(sourceText(*nrsColumn).trimmed());
        if (it == banks.end() || it->second.empty()) {
          t.append(r);
          ++count;
        } else {
          // An account listed with two banks yields two rows, both with the full amount, and
          // `count` grows by 2: it counts rows written, not source rows.
          for (const QString& b : it->second) {
            DbfRecord each = r;
            each.set(fieldOf(t, "nomb"), b);
            t.append(each);
            ++count;
          }
        }
      } else {
        t.append(r);
        ++count;
      }
      return true;
    });
  });
  return count;
}

// ---- The run ----

namespace {

bool anyRow(const QString& path) {
  bool any = false;
  auto t = DbfTable::open(path, OpenMode::Shared);
  t->scan([&](const DbfRecord& r) {
    // The scan goes on only while rows are marked deleted and stops at the first live one.
    any = !r.deleted();
    return !any;
  });
  return any;
}

// From the selected rows to `q11`: completion, checks, totals, the result and its preview.
void completeRows(RunContext& c) {
  const RunHooks& h = hooks();
  const RunValues& run = c.run;
  // Runs before the test for rows, so rows this step adds or marks deleted decide whether the run
  // goes on.
  if (h.completeFirst) h.completeFirst(c);
  // What the selection left out is said: with the empty result, after the totals, or alone.
  QString left = c.dropped.summary();
  // The summary is shown as a sentence of its own, hence the capital; the emptiness test protects
  // the access to its first character.
  if (!left.isEmpty()) left[0] = left[0].toUpper();
  if (!anyRow(c.q33)) return stop(QStringLiteral(" Ошибка в описании формы.") + (left.isEmpty() ? QString() : QLatin1Char(' ') + left + QLatin1Char('.')));
  if (h.completeSecond) h.completeSecond(c);
  // On a refusal `q11` has not been built, and the earlier file was removed at the start, so the
  // caller finds no result.
  if (!run.balances && h.classifierChecks && !h.classifierChecks(c)) return;
  if (h.organisations) h.organisations(c);
  // Totals have to come from `q33`: the excluded rows are still there, marked deleted, while
  // buildResult leaves them out of `q11`.
  c.soob = soobOf(totalsOf(c.q33, run, databaseTable(QStringLiteral("tsp14.dbf")))) + c.dropped.text();
  buildResult(c.q33, c.q11, run, shell::kolscst.get(), statement::st_.get());
  if (h.accountRules) h.accountRules(c);
  const bool lease = shell::vvvkrn.get().trimmed() == QStringLiteral("1032");
  // The two accruals exclude each other. Outside the statement of balances the lease step needs an
  // income code, a kind without "земл" and budget code "1032".
  if (run.balances) {
    if (h.balanceAccruals) h.balanceAccruals(c);
  } else if (!run.kodbk.isEmpty() && !run.vid.contains(QStringLiteral("земл")) && lease && h.leaseAccruals) {
    h.leaseAccruals(c);
  }
  keepKindsOfExpenses(c.q11, databaseTable(QStringLiteral("tsp13.dbf")));
  if (lease) contractFields(c.q11);
  // The preview's answer is not used here: the caller recognises a refusal by Esc as the last key.
  // The left-out rows are announced separately only without a preview, since `soob` already
  // carries them in its title.
  if (c.form.Check2->isChecked()) previewResult(c.q11, c.soob);
  else if (!left.isEmpty()) ui::interaction().message(left + QLatin1Char('.'));
}

}  // namespace

// An empty function is allowed for either step; importByDescription tests each before calling it.
void setLeaseSteps(LeaseStep contracts, LeaseStep leaseImport) {
  contractsStep() = std::move(contracts);
  leaseImportStep() = std::move(leaseImport);
}

// Returning the former hooks lets a caller put them back after a temporary replacement.
RunHooks setRunHooks(RunHooks h) {
  RunHooks before = hooks();
  hooks() = std::move(h);
  return before;
}

void importByDescription(ForImpv& form) {
  // An Esc from before the run must not count as its refusal.
  ui::setLastKey(0);
  const QString q11 = stationTable(QStringLiteral("q11.dbf"));
  QFile::remove(q11);
  // `run` refers into this local optional, and RunContext later holds a reference to it, so
  // `found` must live until completeRows returns.
  const std::optional<RunValues> found = runValues(form.setvPath(), form.nastr_id);
  if (!found) return stop(QStringLiteral("Не выбрана строка с описанием формы."));
  const RunValues& run = *found;
  const Chart chart = readChart();
  if (!chart.sections) return stop(QStringLiteral("Выполните обновление плана счетов"));
  const bool land = run.vid.contains(QStringLiteral("земл")) && shell::vvvkrn.get().trimmed() == QStringLiteral("1032");
  // Balances are read through the description's account and codes, never a correspondence.
  if (run.balances && !run.ndnk.trimmed().isEmpty())
    return stop(QStringLiteral("В описании для ведомости остатков не должна быть указана корреспонденция."));
  // The step's return value is ignored: the contract list is only a preparation and the run
  // continues, unlike with the lease import below.
  if (run.balances && land && contractsStep()) contractsStep()(form, run);
  if (!run.balances) {
    if (run.ndnk.trimmed().isEmpty()) return stop(QStringLiteral("Не выбрана корреспонденция счетов."));
    if (run.period.isEmpty()) return stop(QStringLiteral("Не выбран период записи."));
  }
  // Set before the lease step, the reading procedure and the form code are called, so the
  // correspondence is in place for all of them.
  rnd = run.debit;
  rnk = run.credit;
  if (!run.balances && land && leaseImportStep() && leaseImportStep()(form, run)) return;
  // A description without an account skips this check.
  if (!run.chet.isEmpty() && !chart.middles.count(run.chet.mid(1, 5)))
    return stop(QStringLiteral("Выполните обновление плана счетов"), QStringLiteral("Возврат"));

  // A reading procedure fills q33 itself.
  if (!run.dproc.isEmpty()) {
    int argument = 1;
    const std::optional<ReadingProcedure> procedure = readingProcedure(run.dproc, argument);
    bool done = false;
    // Cleared again so that an Esc found afterwards belongs to the procedure and not to an earlier
    // step.
    ui::setLastKey(0);
    if (procedure) {
      // An exception from the procedure counts as failure, so the message below is still shown and
      // the form is still closed.
      try {
        done = (*procedure)(form, argument);
      } catch (const std::exception&) {
        done = false;
      }
    }
    // An unknown procedure name gets the failure message as well; only a known one left with Esc
    // is reported as not carried out.
    if (!done)
      stop(procedure && ui::lastKey() == ui::key::Esc
               ? QStringLiteral("Импорт не выполнен.")
               : QStringLiteral("Сбой при выполнении процедуры \nформирования результата импорта."));
    else
      handOverProcedureRows(stationTable(QStringLiteral("q33.dbf")), q11, run.period);
    form.release();
    return;
  }

  // Reading.
  QString path = form.path_txt->text().trimmed();
  const QString ext = QFileInfo(path).suffix().toUpper();
  // A Word document of any kind the chooser offers becomes a workbook first.
  const bool converted = ext == QStringLiteral("RTF") || ext == QStringLiteral("DOC") || ext == QStringLiteral("DOCX");
  if (converted) {
    const std::optional<QString> xls = wd_xl(path);
    if (!xls) {
      form.release();
      return;
    }
    // `readExcel` takes no path argument, so the converted workbook is handed over through the
    // form's path field.
    form.path_txt->setText(*xls);
  }
  if (!form.readExcel() || !QFileInfo::exists(form.outputPath())) {
    stop(QStringLiteral("Сбой при импорте."));
    // After a conversion the form closes even on failure; otherwise it stays open for another
    // source.
    if (converted) form.release();
    return;
  }
  // The form object is still used after this call for `outputPath()` and the check boxes, so
  // `release` must leave it alive.
  form.release();
  // Cleaning comes before the form code and the selection, which therefore see values without
  // control characters; the length terms in selectRows depend on that.
  iskl_chr(form.outputPath());
  if (!run.kodf.isEmpty()) mproc(form, run.kodf);

  const std::vector<WorkColumn> columns =
      workingColumns(readMap(nversTable(QStringLiteral("xl_compv.dbf")), run.ident), max_ar(), shell::kolscst.get());
  if (columns.empty()) return stop(QStringLiteral("Ошибка в описании формы."));
  if (form.Check1->isChecked() && !previewSource(form.outputPath(), columns)) return;

  const QString q33 = stationTable(QStringLiteral("q33.dbf"));
  // The context holds references to the form and to the local `run` and `columns`, so a hook must
  // not keep it beyond its own call.
  RunContext context{form, run, columns, q33, q11, {}, {}};
  selectRows(form.outputPath(), q33, columns, run, {shell::rchet.get(), shell::rnbank.get(), shell::rdv.get()},
             databaseTable(QStringLiteral("bsporg1.dbf")), false, &context.dropped);
  completeRows(context);
}

}  // namespace orve::import
