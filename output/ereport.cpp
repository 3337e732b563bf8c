// The report class: see ereport.h.
#include "output/ereport.h"
#include "output/tags.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>

#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/expr/expr.h"
#include "platform/mem/varstore.h"
#include "platform/ui/interaction.h"
#include "platform/xlsx/cellref.h"
#include "platform/xlsx/files.h"
#include "platform/xlsx/io.h"
#include "platform/xlsx/workbook.h"
#include "shell/areas.h"
#include "shell/messages.h"
#include "shell/state.h"

namespace orve::output {

namespace {

using xlsx::CellStyle;
using xlsx::Range;
using xlsx::Sheet;

// A message that stays until the user dismisses it.
void holdMessage(const QString& text) { ui::interaction().wait(text, 0, false); }
// A running message that goes by itself.
void passingMessage(const QString& text) { ui::interaction().wait(text, 2, true); }

using tags::rtrimmed;

// Markers stand in column A of the template. Case and trailing blanks don't count, so "PGHEAD  "
// is found as "PgHead"; a number or an empty cell is no marker.
bool isMarker(const Sheet& t, int row, const char* word) {
  const Value v = t.value(row, 1);
  return v.isText() && rtrimmed(v.text()).compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// A template text with "$" is an expression over the shared working state; when it fails the
// text less its "$" is shown.
Value templateValue(const Value& v) {
  if (!v.isText() || !v.text().contains(QLatin1Char('$'))) return v;
  QString e = v.text();
  e.remove(QLatin1Char('$'));
  e = e.trimmed();
  try {
    return expr::evaluate(e, VarStore::global().resolver());
  } catch (const Error&) {
    return Value(e);
  }
}

QString shownText(const Value& v) { return v.isText() ? v.text() : v.display(); }

// The cell content a table value becomes: texts without their padding.
Value cellValue(const Value& v) {
  if (v.isText()) return Value(rtrimmed(v.text()));
  return v;
}

// The column whose left edge is at or before `points`, and the rest within it.
std::pair<int, double> columnAt(const Sheet& sh, double points) {
  // A point exactly on an edge belongs to the column that starts there. The search stops at the
  // last column, so a point beyond it yields that column with a large rest.
  int c = 1;
  while (c < xlsx::kMaxColumns && sh.columnLeft(c + 1) <= points) ++c;
  return {c, points - sh.columnLeft(c)};
}
std::pair<int, double> rowAt(const Sheet& sh, double points) {
  int r = 1;
  while (r < xlsx::kMaxRows && sh.rowTop(r + 1) <= points) ++r;
  return {r, points - sh.rowTop(r)};
}

}  // namespace

e_report::~e_report() = default;

// ---------------------------------------------------------------- creation

std::unique_ptr<e_report> e_report::create(const QString& cfile, const QString& templ, bool noShow) {
  // The report is bound to the table of the current work area and keeps its address, not a copy,
  // so that table has to stay open until layout() has read the records.
  engine::Cursor* cur = shell::WorkAreas::session().current();
  if (!cur) {
    holdMessage(QStringLiteral("В текущей рабочей области нет открытых таблиц ..."));
    return nullptr;
  }
  std::unique_ptr<e_report> r(new e_report);
  r->xlfile = cfile;
  r->table_ = &cur->table();
  r->dbf_name = shell::WorkAreas::session().selected();
  // A first value that still counts deleted records; layout() replaces it with the number of the
  // last sheet row it has filled.
  r->row_count = int(r->table_->recordCount());
  if (templ.isEmpty()) return r;
  const QString real = paths::resolve(templ);
  const QString found = xlsx::findTemplate(paths::folderOf(real), paths::fileName(real));
  if (found.isEmpty()) {
    // Named as it would lie on this machine: the real folder and our .xlsx ending.
    holdMessage(QStringLiteral("Не найден шаблон ") + QDir::toNativeSeparators(xlsx::xlsxName(real)) +
                QStringLiteral(" ..."));
    return nullptr;
  }
  // `shablon` keeps the template name as the caller gave it, while `templateReal_` is the path
  // that was found and that report() reads.
  r->shablon = templ;
  r->templateReal_ = found;
  r->report(noShow);
  return r;
}

// Prepares a report whose columns the caller adds itself. Arguments left out keep the defaults of
// the class. A negative title height becomes 0, since layout() puts the heading at row
// title_height + 1 and a row below 1 doesn't exist.
std::unique_ptr<e_report> e_report::createList(const QString& cfile, std::optional<int> ntheight,
                                           const QString& csheetname, std::optional<int> norient) {
  std::unique_ptr<e_report> r = create(cfile);
  if (!r) return r;
  if (ntheight) r->title_height = std::max(0, *ntheight);
  if (!csheetname.isEmpty()) r->sheet_name = csheetname;
  if (norient) r->page_orient = *norient;
  return r;
}

// A "*" in the name says that the column is read from a table field: "*SUMMA" becomes the field
// SUMMA. Without it the column is computed and takes nothing from the table. An empty name becomes
// "field" and the column's number, "field3" for the third, and so is computed too.
void e_report::add_column(const QString& cname, const QString& ctext, double nwidth, int norient, bool summed,
                          const QString& cformula, const QString& cformat, std::optional<xlsx::Color> ncolor,
                          std::optional<xlsx::HAlign> nhor, std::optional<xlsx::VAlign> nver) {
  Column c;
  c.name = cname.isEmpty() ? QStringLiteral("field%1").arg(column_list.size() + 1) : cname;
  if (c.name.contains(QLatin1Char('*'))) {
    c.name.remove(QLatin1Char('*'));
    c.name = c.name.trimmed();
  } else {
    c.computed = true;
  }
  c.heading = ctext;
  c.width = nwidth;
  c.orientation = norient;
  c.summed = summed;
  c.formula = cformula;
  c.numberFormat = cformat;
  c.fill = ncolor;
  c.horizontal = nhor;
  c.vertical = nver;
  column_list.push_back(c);
  column_count = int(column_list.size());
  // One summed column is enough to give the report its total row; a later column without a sum
  // doesn't clear the mark.
  lsummed = lsummed || summed;
}

// ---------------------------------------------------------------- column names and addresses

QString e_report::numtoexel(int n) { return xlsx::columnName(n); }

// Turns a text into the number, from 1, of the first column that has it as name, heading, formula
// or number format. Numbers and texts without a match come back unchanged, so the caller has to
// check what it got.
Value e_report::nametocol(const Value& col) const {
  if (!col.isText()) return col;
  const QString name = col.text();
  for (size_t i = 0; i < column_list.size(); ++i) {
    const Column& c = column_list[i];
    if (c.name == name || c.heading == name || c.formula == name || c.numberFormat == name)
      return Value(int(i + 1));
  }
  return col;
}

// Builds a cell address: column 3 and row 7 give "C7". A row below 1 is taken as 1, and a text
// that names no column counts as column 0.
QString e_report::k(const Value& col, int row) const {
  const Value c = nametocol(col);
  const int n = c.isNumber() ? int(c.number().toInt64()) : 0;
  return numtoexel(n) + QString::number(row > 0 ? row : 1);
}

// Puts addresses in row 1 in place of column names: with QTY second and PRICE third, "QTY*PRICE"
// becomes "B1*C1". Row 1 is the base from which layout() moves the formula down to the row of a
// record.
QString e_report::f_trans(const QString& formula) const {
  QString f = formula;
  for (size_t i = 0; i < column_list.size(); ++i) {
    const QString& name = column_list[i].name;
    if (!name.isEmpty()) f.replace(name, numtoexel(int(i + 1)) + QStringLiteral("1"));
  }
  return f;
}

// ---------------------------------------------------------------- reading a template

bool e_report::report(bool noShow) {
  // report() turns the template into columns, groups and placed values, then has make_report() lay
  // them out. From top to bottom it expects title rows, PgHead, GROUP rows if there are groups,
  // detal with two rows below it, footer rows and End. With PgHead in row 5 and one GROUP, detal
  // is row 7, the sum marks are row 8, the formulas row 9, and the footer starts at row 10.
  passingMessage(QStringLiteral("Анализирую шаблон отчета ..."));
  try {
    // Kept as a member because templatePictures() reads the template again after the data has been
    // laid out.
    template_ = std::make_unique<xlsx::Workbook>(xlsx::readXlsx(templateReal_));
  } catch (const Error& e) {
    holdMessage(e.message());
    return false;
  }
  const Sheet& t = template_->sheet(1);
  // Dropping the template on failure leaves no half-read one behind for templatePictures().
  auto fail = [&](const char* text) {
    holdMessage(QString::fromUtf8(text));
    template_.reset();
    return false;
  };

  int pg = 0;
  for (int row = 1; row <= 100 && !pg; ++row)
    if (isMarker(t, row, "PgHead")) pg = row;
  if (!pg) return fail("Не найден заголовок страницы !!!");

  int detal = pg + 1;
  while (!isMarker(t, detal, "detal")) {
    if (++detal > 50) return fail("Не найдена полоса detal !!!");
  }

  // Columns start at B, since A holds the markers, and end at the first empty heading. The detal
  // row gives name and style, content in the row below marks the column as summed, and the row
  // after that holds its formula.
  for (int col = 2; col <= xlsx::kMaxColumns; ++col) {
    const Value head = t.value(pg, col);
    if (head.isEmpty()) break;
    const CellStyle& ds = t.style(detal, col);
    QString formula = t.typedText(detal + 2, col).trimmed();
    if (formula.startsWith(QLatin1Char('='))) formula = formula.mid(1);
    // Fill and alignments are taken over just where they differ from the defaults; otherwise they
    // stay unset and layout() leaves the workbook's default style in place.
    std::optional<xlsx::Color> fill;
    if (!ds.fill.isNone()) fill = ds.fill.foreground;
    std::optional<xlsx::HAlign> hor;
    if (ds.alignment.horizontal != xlsx::HAlign::General) hor = ds.alignment.horizontal;
    std::optional<xlsx::VAlign> ver;
    if (ds.alignment.vertical != xlsx::VAlign::Bottom) ver = ds.alignment.vertical;
    // A detail cell with "*" names a field; without it, a computed column (empty unless a formula).
    QString name = t.typedText(detal, col);
    if (!name.contains(QLatin1Char('*'))) name = name.trimmed();
    add_column(name.isEmpty() ? QStringLiteral(" ") : name, shownText(templateValue(head)), t.columnWidth(col),
               t.style(pg, col).alignment.orientation, t.cell(detal + 1, col) && t.cell(detal + 1, col)->hasContent(),
               formula, ds.numberFormat, fill, hor, ver);
  }
  if (column_list.empty()) return fail("В шаблоне не обнаружено колонок !!!");

  int end = detal + 3;
  while (!isMarker(t, end, "End")) {
    if (++end > 100) return fail("Не найдена граница отчета !!!");
  }
  // The first row after the formula row. templatePictures() measures from it whether a picture
  // belongs to the top or to the bottom of the report.
  footerrow = detal + 3;

  const int ncols = int(column_list.size());
  // What stands outside the band from PgHead to the formula row is copied as placed values. The
  // End row is searched too, but its marker isn't copied, because column A is left out.
  for (int row = 1; row <= end; ++row) {
    if (row >= pg && row <= detal + 2) continue;
    for (int col = 2; col <= ncols + 1; ++col) {
      const xlsx::Cell* cell = t.cell(row, col);
      if (!cell || !cell->hasContent()) continue;
      const CellStyle& st = t.style(row, col);
      Placed p;
      // Rows above PgHead keep their number. Rows below the formulas are counted from the end of
      // the data, where "$" becomes row_count: with detal in row 7, template row 10 gives "$+1",
      // the row right after the last one filled.
      p.row = row < pg ? Value(row) : Value(QStringLiteral("$+%1").arg(row - detal - 2));
      // One less than in the template, as the report has no marker column.
      p.col = Value(col - 1);
      p.value = templateValue(cell->value);
      p.noFit = !st.alignment.shrinkToFit;
      p.wrap = st.alignment.wrap;
      // Bold means bold and not italic, as the spreadsheet's style name "полужирный" does.
      p.bold = st.font.bold && !st.font.italic;
      p.fontSize = st.font.size;
      p.fontName = st.font.name;
      add_value(p);
    }
  }

  // GROUP rows have to follow PgHead without a gap; the first other row ends the list. Column B
  // holds the expression for the band's heading and column C the one whose change starts a new
  // group.
  for (int row = pg + 1; isMarker(t, row, "GROUP"); ++row) {
    const CellStyle& b = t.style(row, 2);
    Group g;
    g.heading = t.typedText(row, 2);
    g.breakOn = t.typedText(row, 3);
    g.height = t.rowHeight(row);
    // A cell without a fill leaves the bands their usual grey.
    if (!b.fill.isNone()) g.fill = b.fill.foreground;
    g.fontSize = b.font.size;
    g.fontName = b.font.name;
    g.bold = b.font.bold;
    g.italic = b.font.italic;
    g.underline = b.font.underline;
    if (!b.font.color.isAuto()) g.fontColour = b.font.color;
    g.shadow = b.font.shadow;
    g.templateRow = row;
    add_group(g);
  }

  copy_picture = !t.pictures().empty();
  // The title rows keep their places this way: with PgHead in row 5 four rows stay free above, and
  // the heading lands in row 5 again.
  title_height = pg - 1;
  page_orient = t.pageSetup().orientation == xlsx::PageSetup::Orientation::Landscape ? 2 : 1;
  sheet_name = t.name();
  pgtitle_height = t.rowHeight(pg);
  return make_report(noShow);
}

// ---------------------------------------------------------------- the layout

// The rows of the table before the heading and title rows are put above them: records, group
// bands and the total, each band with what its summed cells add up.
struct e_report::Plan {
  // A Row adds up either a range or a list. `refs` counts when it isn't empty or `sumFrom` is 0,
  // otherwise the range from `sumFrom` to `sumTo`. Both hold plan rows numbered from 1, not sheet
  // rows.
  enum Kind { Record, Band, Total };
  struct Row {
    Kind kind = Record;
    int index = 0;  // record number in `records` or the group level
    Value text;     // a band's heading
    int sumFrom = 0, sumTo = 0;  // innermost band: sum of these rows
    std::vector<int> refs;       // outer band and total: the rows it adds
  };
  std::vector<Row> rows;  // row r of the plan is rows[r - 1]
};

// Works in this order: read the records, plan bands and total, write the rows, then heading, page
// settings, placed values and pictures. Nothing is written to the sheet before fields and group
// expressions have proved usable; a false result means that the user has already been told why.
bool e_report::layout(Sheet& sh, bool withTemplatePictures, const QString& headerWait, const QString& documentCaption) {
  passingMessage(QStringLiteral("Устанавливаю связь с Excel ..."));
  const int ncols = int(column_list.size());
  if (ncols == 0) {
    holdMessage(QStringLiteral("В шаблоне не обнаружено колонок !!!"));
    return false;
  }
  // Field numbers are looked up once, before the scan. -1 stays for computed columns, while a
  // column that names a field the table lacks ends the layout.
  std::vector<int> fieldOf(static_cast<size_t>(ncols), -1);
  for (int c = 0; c < ncols; ++c) {
    const Column& col = column_list[size_t(c)];
    if (col.computed) continue;
    fieldOf[size_t(c)] = table_->fieldIndex(col.name);
    if (fieldOf[size_t(c)] < 0) {
      holdMessage(QStringLiteral("В таблице %1 нет поля %2 ...").arg(dbf_name, col.name));
      return false;
    }
  }

  // The records in table order (rows marked deleted left out), with their group values.
  const size_t levels = group_list.size();
  std::vector<std::vector<Value>> records;
  std::vector<std::vector<std::pair<Value, Value>>> groupValues;  // heading, break per level
  {
    std::vector<std::shared_ptr<const expr::Node>> heads, breaks;
    try {
      for (const Group& g : group_list) {
        heads.push_back(expr::compile(g.heading));
        breaks.push_back(expr::compile(g.breakOn));
      }
    } catch (const Error& e) {
      const size_t bad = heads.size();
      holdMessage(QStringLiteral("Ошибка в выражении группы (строка %1 шаблона): %2")
                      .arg(group_list[bad].templateRow)
                      .arg(e.message()));
      return false;
    }
    // The resolver reads fields through this pointer, so it has to point at the scanned record
    // while group expressions are evaluated. When it is null, names are reported as unknown here
    // instead of being read from a record that is gone.
    const DbfRecord* current = nullptr;
    expr::FunctionResolver fields([&](const QString& alias, const QString& name) -> std::optional<Value> {
      // A name with an alias is accepted just when the alias equals the table's name in lower
      // case.
      if (!current || (!alias.isEmpty() && alias != dbf_name.toLower())) return std::nullopt;
      const int i = table_->fieldIndex(name);
      if (i < 0) return std::nullopt;
      return current->get(i);
    });
    expr::ChainResolver chain{&fields, &VarStore::global().resolver()};
    QString failure;
    // Returning true goes on to the next record, false ends the scan. Values are copied out here,
    // and group expressions are evaluated here as well, since they need the current record; the
    // planning below works on the stored values alone.
    table_->scan([&](const DbfRecord& rec) {
      if (rec.deleted()) return true;
      std::vector<Value> row(static_cast<size_t>(ncols));
      for (int c = 0; c < ncols; ++c)
        if (fieldOf[size_t(c)] >= 0) row[size_t(c)] = cellValue(rec.get(fieldOf[size_t(c)]));
      records.push_back(std::move(row));
      if (levels > 0) {
        current = &rec;
        std::vector<std::pair<Value, Value>> gv;
        for (size_t l = 0; l < levels; ++l) {
          try {
            gv.emplace_back(expr::evaluate(*heads[l], chain), expr::evaluate(*breaks[l], chain));
          } catch (const Error& e) {
            // The text is carried out of the callback and shown once the scan has ended.
            failure = QStringLiteral("Ошибка в выражении группы (строка %1 шаблона): %2")
                          .arg(group_list[l].templateRow)
                          .arg(e.message());
            return false;
          }
        }
        groupValues.push_back(std::move(gv));
        current = nullptr;
      }
      return true;
    });
    if (!failure.isEmpty()) {
      holdMessage(failure);
      return false;
    }
  }
  const int nrec = int(records.size());

  // The plan: bands open groups as the break values change; each closed group's band sums it.
  Plan plan;
  std::vector<int> pendingTotal;  // the bands the total adds
  if (levels > 0) {
    // State of one group level while the records pass; level 0 is the outermost.
    struct Level {
      std::optional<Value> last;
      int start = 0;  // first plan row of the current group; 0 for none
      std::vector<int> pending;  // bands of closed groups the enclosing level has not summed
      bool taken = false;        // the enclosing level has just taken `pending` over
      // Set when the enclosing level has opened a band, so that this level opens one too even if
      // its own break value is unchanged.
      bool anew = false;
    };
    std::vector<Level> lv(levels);
    // `r` is the number of the plan row to be added next. `b` counts bands since a level last
    // found its break value unchanged; it serves to step back over bands to the last record of a
    // closed group.
    int r = 1;
    int b = 0;
    // Fills in the sum of a closed group, whose band is plan row s - 1 and so rows[s - 2]. The
    // innermost level adds the records from s to r - m. An outer level adds the bands of the level
    // below. Example: records (X,a), (X,b), (Y,b) give bands X=1, a=2, b=4, Y=6, b=7 and records
    // 3, 5, 8; band 1 then adds 2 and 4, and the total adds 1 and 6.
    auto printSum = [&](int s, size_t l, int m) {
      Plan::Row& band = plan.rows[size_t(s - 2)];
      if (l + 1 == levels) {
        band.sumFrom = s;
        // For a group of one record `b` may still count earlier bands, which would put the end
        // before the start; max() then keeps the one row. In the example the second record gives r
        // - m = 7 - 3 = 4, raised to 5.
        band.sumTo = std::max(s, r - m);
      } else {
        Level& inner = lv[l + 1];
        band.refs = inner.pending;
        // The last inner group is still open at this moment and isn't in `pending` yet, so its
        // band is added by hand.
        band.refs.push_back(inner.start - 1);
        inner.pending.clear();
        inner.taken = true;
      }
      Level& own = lv[l];
      // When the enclosing level has already counted this band, putting it into `pending` would
      // add it a second time to the next outer group.
      if (own.taken) {
        own.pending.clear();
        own.taken = false;
      } else {
        own.pending.push_back(s - 1);
      }
    };
    std::unique_ptr<ui::Progress> progress =
        ui::interaction().progress(documentCaption, QString(), nrec, false);
    for (int i = 0; i < nrec; ++i) {
      // Goes from the outermost level inward, because an outer change has to set `anew` before the
      // inner level is looked at, and printSum() relies on the inner group being still open when
      // the outer one closes.
      for (size_t l = 0; l < levels; ++l) {
        Level& L = lv[l];
        const Value& brk = groupValues[size_t(i)][l].second;
        if (!L.last || L.anew || !(*L.last == brk)) {
          Plan::Row band;
          band.kind = Plan::Band;
          band.index = int(l);
          band.text = cellValue(groupValues[size_t(i)][l].first);
          plan.rows.push_back(band);
          L.last = brk;
          ++b;
          // `start` is 0 until the level has its first group, so there is nothing to close then.
          // It runs before `r` moves on, when `r` is still the number of the band just added.
          if (L.start > 0) printSum(L.start, l, b);
          ++r;
          L.start = r;
          L.anew = false;
          if (l + 1 < levels) lv[l + 1].anew = true;
        } else {
          b = 0;
        }
      }
      plan.rows.push_back({Plan::Record, i, Value(), 0, 0, {}});
      ++r;
      if (progress && (i % 1000 == 999 || i + 1 == nrec)) progress->step(i + 1);
    }
    // Closes the groups left open after the last record, again from the outside in. No new band
    // was added this time, so `r` is one past the last record, and b + 1 makes up for it.
    for (size_t l = 0; l < levels; ++l)
      if (lv[l].start > 0) printSum(lv[l].start, l, b + 1);
    if (progress) progress->finish();
    // Level 0 has no enclosing level to empty its list, so the list holds the bands of the
    // outermost groups, and the total counts each record once.
    pendingTotal = lv[0].pending;
  } else {
    for (int i = 0; i < nrec; ++i) plan.rows.push_back({Plan::Record, i, Value(), 0, 0, {}});
  }
  // A table without rows has no total row: it would add up nothing but itself.
  if (lsummed && nrec > 0) {
    Plan::Row total;
    total.kind = Plan::Total;
    total.text = Value(QStringLiteral("ИТОГО"));
    if (levels > 0) {
      total.refs = pendingTotal;
    } else {
      // All the data rows: the records copied, not the table's count with its deleted rows.
      total.sumFrom = 1;
      total.sumTo = std::max(1, nrec);
    }
    plan.rows.push_back(total);
  }

  // Writing: plan row r is sheet row r + shift, below the title rows and the heading row.
  passingMessage(headerWait);
  // With four title rows the shift is 5: the heading is in row 5 and plan row 1 in row 6.
  const int shift = title_height + 1;
  const int lastPlanRow = int(plan.rows.size());
  // Style and formula are prepared once per column, so that the record loop just assigns an id and
  // moves the formula.
  std::vector<uint32_t> dataStyle(static_cast<size_t>(ncols));
  std::vector<QString> rowFormula(static_cast<size_t>(ncols));
  for (int c = 0; c < ncols; ++c) {
    const Column& col = column_list[size_t(c)];
    CellStyle st = sh.workbook().styles().defaults();
    st.alignment.shrinkToFit = true;
    st.numberFormat = col.numberFormat;
    if (col.fill) st.fill = xlsx::Fill::solid(*col.fill);
    if (col.horizontal) st.alignment.horizontal = *col.horizontal;
    if (col.vertical) st.alignment.vertical = *col.vertical;
    st.border = xlsx::Border::box(xlsx::LineStyle::Thin);
    dataStyle[size_t(c)] = sh.workbook().styles().intern(st);
    if (!col.formula.trimmed().isEmpty()) {
      QString f = f_trans(col.formula.trimmed());
      // setFormula() is given formulas without "=". Those from a template have lost it in
      // report(), but one passed to add_column() directly may still have it.
      if (f.startsWith(QLatin1Char('='))) f = f.mid(1);
      rowFormula[size_t(c)] = f;
    }
    if (col.width > 0) sh.setColumnWidth(c + 1, col.width);
  }
  // Writes the sum with sheet addresses. With shift 5, column 3 and refs 1 and 6 it gives
  // "+C6+C11", and the range 2 to 3 gives "sum(C7:C8)". With neither refs nor a range it is "0",
  // so the formula isn't empty.
  auto summedFormula = [&](const Plan::Row& pr, int col) {
    const QString letters = numtoexel(col);
    if (!pr.refs.empty() || pr.sumFrom == 0) {
      QString f;
      for (int ref : pr.refs) f += QLatin1Char('+') + letters + QString::number(ref + shift);
      return f.isEmpty() ? QStringLiteral("0") : f;
    }
    return QStringLiteral("sum(%1%2:%1%3)").arg(letters).arg(pr.sumFrom + shift).arg(pr.sumTo + shift);
  };
  // Draws the row of a group band or, when `g` is null, of the total with its fixed font and fill.
  // Fill and border cover the full width, while the heading stands in column 1 with wrapping and
  // shrinking off, which lets a long text run on over empty cells.
  auto band = [&](int row, const Value& text, const Group* g) {
    CellStyle fillStyle = sh.workbook().styles().defaults();
    fillStyle.border = xlsx::Border::box(xlsx::LineStyle::Thin);
    if (!g) fillStyle.fill = xlsx::Fill::solid(xlsx::Color::fromIndex(15));
    else if (g->fill) fillStyle.fill = xlsx::Fill::solid(*g->fill);
    const uint32_t fillId = sh.workbook().styles().intern(fillStyle);
    for (int c = 1; c <= ncols; ++c) sh.setStyleId(row, c, fillId);
    CellStyle a = fillStyle;
    a.font.name = g && !g->fontName.isEmpty() ? g->fontName : QStringLiteral("Arial Cyr");
    a.font.size = g ? g->fontSize : 12;
    a.font.bold = g ? g->bold : true;
    a.font.italic = g ? g->italic : false;
    if (g) {
      a.font.underline = g->underline;
      if (g->fontColour) a.font.color = *g->fontColour;
      a.font.shadow = g->shadow;
    }
    a.alignment.wrap = false;
    a.alignment.shrinkToFit = false;
    sh.setStyle(row, 1, a);
    sh.setValue(row, 1, text);
  };
  // What a summed cell adds up to, exactly, so that a viewer shows it before recalculating.
  std::vector<std::vector<std::optional<Decimal>>> sums(static_cast<size_t>(ncols));
  // Follows the same refs and ranges as summedFormula(), so value and formula agree. Outer bands
  // reach the records through the inner ones, and the memo spares adding a band again. Values that
  // aren't numbers count as 0.
  std::function<Decimal(int, int)> sumOf = [&](int c, int pr) -> Decimal {
    std::optional<Decimal>& memo = sums[size_t(c)][size_t(pr - 1)];
    if (memo) return *memo;
    const Plan::Row& p = plan.rows[size_t(pr - 1)];
    Decimal total;
    if (p.kind == Plan::Record) {
      const Value& v = records[size_t(p.index)][size_t(c)];
      if (v.isNumber()) total = v.number();
    } else if (!p.refs.empty() || p.sumFrom == 0) {
      for (int ref : p.refs) total += sumOf(c, ref);
    } else {
      for (int r = p.sumFrom; r <= p.sumTo && r <= lastPlanRow; ++r) total += sumOf(c, r);
    }
    memo = total;
    return total;
  };
  // Sized before the first sumOf() call and left alone afterwards: sumOf() holds a reference into
  // this vector while it calls itself, and resizing would break it.
  for (int c = 0; c < ncols; ++c)
    if (column_list[size_t(c)].summed) sums[size_t(c)].resize(size_t(lastPlanRow));
  for (int pr = 1; pr <= lastPlanRow; ++pr) {
    const Plan::Row& p = plan.rows[size_t(pr - 1)];
    const int row = pr + shift;
    if (p.kind == Plan::Record) {
      const std::vector<Value>& rec = records[size_t(p.index)];
      for (int c = 0; c < ncols; ++c) {
        sh.setStyleId(row, c + 1, dataStyle[size_t(c)]);
        // The formula written for row 1 moves down by row - 1, so "B1*C1" reads "B8*C8" in row 8.
        // A column with a formula shows that, even when it also names a field. Null values leave
        // the cell empty but styled.
        if (!rowFormula[size_t(c)].isEmpty())
          sh.setFormula(row, c + 1, xlsx::offsetFormula(rowFormula[size_t(c)], row - 1, 0));
        else if (!column_list[size_t(c)].computed && !rec[size_t(c)].isNull())
          sh.setValue(row, c + 1, rec[size_t(c)]);
      }
      continue;
    }
    // Comes before the sums: it sets the style of the whole row, and the sums then change just the
    // font of their cells, keeping fill and border.
    band(row, p.text, p.kind == Plan::Band ? &group_list[size_t(p.index)] : nullptr);
    for (int c = 0; c < ncols; ++c) {
      if (!column_list[size_t(c)].summed) continue;
      // A column computed by its own formula has no value of ours to add up.
      const bool known = rowFormula[size_t(c)].isEmpty() && !column_list[size_t(c)].computed;
      sh.setFormula(row, c + 1, summedFormula(p, c + 1), known ? Value(sumOf(c, pr)) : Value());
      sh.modifyStyle(Range(row, c + 1, row, c + 1), [](CellStyle& s) {
        s.font.bold = true;
        s.font.italic = false;
        s.font.size = 10;
      });
    }
  }

  // The heading row.
  passingMessage(QStringLiteral("Создаю колонки отчета..."));
  const int head = shift;
  sh.setRowHeight(head, pgtitle_height);
  // Finds the widest of the first three columns, the earlier one on a tie. Widths 8, 30 and 12
  // give 2, so columns 1 and 2 stay in view when the sheet is scrolled sideways.
  int frozen = 1;
  for (int c = 0; c < ncols; ++c) {
    const Column& col = column_list[size_t(c)];
    CellStyle st = sh.workbook().styles().defaults();
    st.font.bold = true;
    st.alignment.orientation = col.orientation;
    st.alignment.wrap = true;
    st.alignment.horizontal = xlsx::HAlign::Center;
    st.alignment.vertical = xlsx::VAlign::Center;
    st.border = xlsx::Border::box(xlsx::LineStyle::Medium);
    sh.setStyle(head, c + 1, st);
    sh.setValue(head, c + 1, col.heading);
    if (c < 3 && sh.columnWidth(c + 1) > sh.columnWidth(frozen)) frozen = c + 1;
  }

  passingMessage(QStringLiteral("Настройка параметров страницы ..."));
  // From here on it is the last filled sheet row. It has to be set before the placed values and
  // pictures, because "$" in their rows stands for it.
  row_count = lastPlanRow + shift;
  xlsx::PageSetup& ps = sh.pageSetup();
  ps.printGridLines = false;
  ps.leftMargin = ps.rightMargin = ps.bottomMargin = 0;
  ps.topMargin = 30;
  ps.headerMargin = ps.footerMargin = 0;
  ps.centerHorizontally = true;
  // One page wide, with room for up to 300 pages in height, so a long table isn't squeezed onto
  // one sheet of paper. The heading row is repeated on the printed pages.
  ps.fitToPages = true;
  ps.fitWidth = 1;
  ps.fitHeight = 300;
  ps.titleRowFirst = ps.titleRowLast = head;
  ps.orientation = page_orient == 2 ? xlsx::PageSetup::Orientation::Landscape : xlsx::PageSetup::Orientation::Portrait;
  ps.headerRight = QStringLiteral("Лист &P");
  sh.freezePanes({head + 1, frozen + 1});
  sh.setShowGridLines(false);
  sh.autoFitRows(head + 1, row_count);

  // Placed after the table, so they overwrite what it put into the same cell. A place outside the
  // sheet is passed over, and so is an expression that failed, as it yields row or column 0.
  for (const Placed& v : value_list) {
    const int row = placeRow(v.row), col = placeCol(v.col);
    if (row >= 1 && row <= xlsx::kMaxRows && col >= 1 && col <= xlsx::kMaxColumns) print_value(sh, row, col, v);
  }
  for (const PictureRecord& p : picture_list) {
    const int row = placeRow(p.row), col = placeCol(p.col);
    if (row >= 1 && row <= xlsx::kMaxRows && col >= 1 && col <= xlsx::kMaxColumns) insert_picture(sh, row, col, p);
  }
  // Just make_report() asks for these; l_report() lays out without the pictures of a template.
  if (withTemplatePictures && copy_picture) templatePictures(sh);
  return true;
}

namespace {

// A place given as a number, or as a text where `mark` stands for `value` ("$+4", "#-3").
int placeOf(const Value& v, QChar mark, int value) {
  // Fractions are cut off, not rounded: 4.9 is row 4.
  if (!v.isText()) return int(v.number().truncated().toInt64());
  QString e = v.text();
  // With 20 filled rows "$+4" becomes "20+4" and gives 24. The mark is replaced first, so the
  // expression sees an ordinary number.
  e.replace(mark, QString::number(value));
  try {
    return int(expr::evaluate(e, VarStore::global().resolver()).number().truncated().toInt64());
  } catch (const Error&) {
    return 0;
  }
}

}  // namespace

int e_report::placeRow(const Value& row) const { return placeOf(row, QLatin1Char('$'), row_count); }

int e_report::placeCol(const Value& col) const { return placeOf(col, QLatin1Char('#'), column_count); }

// Changes the style already in the cell: shrinking and wrapping are set either way, but bold is
// just added, and font size and name change when they are given. Fill and border stay as the table
// left them.
void e_report::print_value(Sheet& sh, int row, int col, const Placed& v) const {
  sh.setValue(row, col, v.value);
  sh.modifyStyle(Range(row, col, row, col), [&](CellStyle& s) {
    s.alignment.shrinkToFit = !v.noFit;
    s.alignment.wrap = v.wrap;
    if (v.bold) s.font.bold = true;
    if (v.fontSize) s.font.size = *v.fontSize;
    if (!v.fontName.isEmpty()) s.font.name = v.fontName;
  });
}

void e_report::insert_picture(Sheet& sh, int row, int col, const PictureRecord& p) const {
  const QString real = paths::resolve(p.file);
  if (!QFileInfo(real).isFile()) return;
  passingMessage(QStringLiteral("Вставляю %1 ...").arg(p.file));
  try {
    // With a locked aspect ratio a given width is passed over and 0 goes in its place, leaving the
    // height as the one size that is handed on.
    const double width = !p.lockAspectRatio && p.width ? *p.width : 0;
    sh.addPicture(real, row, col, width, p.height.value_or(0), p.lockAspectRatio);
  } catch (const Error&) {
    // A file that is no picture is left out, as a missing one is.
  }
}

// Copies the template's pictures to their places in the report. The left edge is reduced by the
// width of marker column A, which the report lacks, but not below 0, and is then turned into a
// column by the report's own widths.
void e_report::templatePictures(Sheet& sh) const {
  if (!template_) return;
  const Sheet& t = template_->sheet(1);
  const double columnA = t.columnWidth(1) * 7;
  for (const xlsx::Picture& src : t.pictures()) {
    xlsx::Picture pic = src;
    const int d = src.row - footerrow;
    const double left = std::max(0.0, t.columnLeft(src.col) + src.offsetX - columnA);
    const auto [col, dx] = columnAt(sh, left);
    pic.col = col;
    pic.offsetX = dx;
    // True for pictures that start below the detal row. They follow the end of the data, at least
    // one row beneath it: with footerrow 10 and 40 filled rows, a picture in row 12 goes to row
    // 42. Higher ones keep their distance from the top.
    if (d + 3 > 0) {
      pic.row = std::min(xlsx::kMaxRows, row_count + std::max(d, 1));
      pic.offsetY = 0;
    } else {
      const auto [row, dy] = rowAt(sh, t.rowTop(src.row) + src.offsetY);
      pic.row = row;
      pic.offsetY = dy;
    }
    sh.pictures().push_back(pic);
  }
}

// ---------------------------------------------------------------- workbooks

bool e_report::save(const xlsx::Workbook& book, bool show) {
  const QString path = paths::resolve(xlsx::xlsxName(xlfile));
  try {
    xlsx::writeXlsx(book, path);
  } catch (const Error& e) {
    ui::interaction().message(e.message(), QStringLiteral(" Ошибка"), ui::Icon::Critical);
    return false;
  }
  savedPath_ = path;
  if (show) shell::showWorkbook(path);
  return true;
}

// Builds a workbook with a single sheet. The sheet gets its own name just when `rbasa` is "*" and
// the name is valid; otherwise it is called "x1". If the layout fails, nothing is saved.
bool e_report::make_report(bool lnoshowrep) {
  xlsx::Workbook book;
  const QString name = shell::rbasa.get() == QLatin1String("*") && xlsx::Workbook::validSheetName(sheet_name)
                           ? sheet_name
                           : QStringLiteral("x1");
  Sheet& sh = book.addSheet(name);
  if (!layout(sh, true, QStringLiteral("Формирование шапки отчета ..."), QStringLiteral("Загрузка документа ...")))
    return false;
  return save(book, !lnoshowrep);
}

// Builds a file of several sheets over several calls. Step 1 removes an old file and starts empty;
// other steps read the file back and add a sheet to it, or start empty when there is none. So step
// 1 has to come first, and the calls have to share the same file name.
bool e_report::l_report(bool lnoshowrep, int lstepnum) {
  const QString path = paths::resolve(xlsx::xlsxName(xlfile));
  xlsx::Workbook book;
  if (lstepnum == 1) {
    QFile::remove(path);
  } else if (QFileInfo(path).isFile()) {
    try {
      book = xlsx::readXlsx(path);
    } catch (const Error& e) {
      ui::interaction().message(e.message(), QStringLiteral(" Ошибка"), ui::Icon::Critical);
      return false;
    }
  }
  QString name = xlsx::Workbook::validSheetName(sheet_name) ? sheet_name : QStringLiteral("Отчет");
  // Two sheets can't share a name, so a name already in the workbook is exchanged for a copy name
  // before the sheet is added.
  if (book.indexOf(name)) name = book.copyName(name);
  Sheet& sh = book.addSheet(name);
  if (!layout(sh, false, QStringLiteral("Формирую папку отчета ..."), QStringLiteral("Формирую документ ...")))
    return false;
  // The file opens on its first sheet, whichever step wrote it last.
  book.setActiveSheet(1);
  return save(book, !lnoshowrep);
}

}  // namespace orve::output
