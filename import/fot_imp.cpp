/*
 * Carries the register import form from opening to result: it restores the saved choices, picks
 * one import path on "Импорт", and hands register workbooks to readers held in a process-wide
 * table keyed by branch. A reader receives the form and the layout and answers whether the form
 * closes. The act import runs here instead: column finds its three columns, readWorkbook fills the
 * base form's output table, and the rows are read back from there into `q_vipad.dbf`. The layout
 * number `nastr_id` is the key into both layout tables throughout. Result tables are made anew
 * before reading starts, so an import that stops early leaves them without the previous run's
 * rows.
 */
#include "import/fot_imp.h"

#include <QFileInfo>
#include <QGridLayout>
#include <map>

#include "import/editors.h"
#include "import/fields.h"
#include "import/v_imp.h"
#include "import/wd_xl.h"
#include "platform/core/datetext.h"
#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/dbf/journal.h"
#include "platform/mem/memfile.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "shell/commands.h"
#include "shell/state.h"

namespace orve::import {

namespace {

// The same mask serves reading and saving, so a new setting must have a name starting with
// `s_for_impv_`, as the four set in opening and saveSettings do.
const QString kPrefix = QStringLiteral("s_for_impv_*");
const QString kXlsxLinux = QStringLiteral("xlsx Linux");

// The map is a function-local static, built on first use, so a reader may be registered even
// during the static initialisation of another source file.
std::map<Branch, RegisterReader>& readers() {
  static std::map<Branch, RegisterReader> r;
  return r;
}

}  // namespace

// Indexing the map creates an empty entry for a branch that had none, which is why run tests for
// an empty function as well as for a missing key. Passing the returned reader back in restores the
// earlier state.
RegisterReader setRegisterReader(Branch b, RegisterReader reader) {
  RegisterReader before = readers()[b];
  readers()[b] = std::move(reader);
  return before;
}

FotImp::FotImp(const QString& memalias_, const QString& outalias_)
    : FormImp(QStringLiteral("fot_imp"), QStringLiteral("Импорт данных из таблиц Excel/Word"), memalias_, outalias_,
              QStringLiteral("file")) {
  // These become positions 4 and 5; importprog tests for 5. They must be added before opening(),
  // which looks the saved source type up by its text and would not find an entry added later.
  offerPositions({QStringLiteral("TXT"), kXlsxLinux});
  // The cast relies on the base form laying itself out in a QGridLayout; a change of layout there
  // must be followed here.
  auto* g = static_cast<QGridLayout*>(QWidget::layout());
  Check1 = ui::checkBox(this, QStringLiteral("Check1"), QStringLiteral("По сводным ИНН"), true);
  Check1->setToolTip(QStringLiteral("Запись в выписку по сводным ИНН"));
  connect(Check1, &QCheckBox::toggled, this,
          [](bool on) { VarStore::global().set(QStringLiteral("s_for_impv_ch1"), on ? 1 : 0); });
  Command1 = ui::button(this, QStringLiteral("Command1"), QStringLiteral("Отказ"), [this] { release(); });
  v_imp_but = ui::button(this, QStringLiteral("v_imp_but"), QStringLiteral("Выписка казначейства"), [this] { statementImport(); });
  v_imp_but->setToolTip(QStringLiteral("Импорт выписки из казначейства"));
  // A reconciliation act takes its figures from `q_vipad.dbf`, which the statement import does
  // not write.
  const QString act = shell::rbasa.get().trimmed().toLower();
  v_imp_but->setEnabled(act != QStringLiteral("aktras") && act != QStringLiteral("aktdox") && act != QStringLiteral("aktsve"));
  g->addWidget(Check1, 4, 0, 1, 3);
  g->addWidget(v_imp_but, 4, 3);
  g->addWidget(Command1, 4, 4);
  opening();
}

// destroy() has to run here: once this destructor has finished, the virtual saveSettings resolves
// to the base version and this form's settings would not be written.
FotImp::~FotImp() { destroy(); }

QString FotImp::settingsPath() const {
  return paths::withSlash(shell::dfoxus.get().trimmed()) + QStringLiteral("for_impv.mem");
}

void FotImp::opening() {
  // The defaults go in first and the file is restored over them, so a variable the file lacks
  // keeps its default.
  VarStore mem;
  mem.set(QStringLiteral("s_for_impv_ttt"), QString());
  mem.set(QStringLiteral("s_for_impv_com"), QString());
  mem.set(QStringLiteral("s_for_impv_jjj"), 0);
  mem.set(QStringLiteral("s_for_impv_ch1"), 1);
  try {
    restoreMem(settingsPath(), kPrefix, mem);
  } catch (const Error&) {
    // A damaged file: the defaults stand.
  }
  // A variable that is not a number counts as 0, which for the layout means none chosen and for
  // the check box means off.
  const auto number = [&](const char* name) {
    const Value v = mem.get(QString::fromLatin1(name));
    return v.isNumber() ? int(v.number().toInt64()) : 0;
  };
  path_txt->setText(mem.get(QStringLiteral("s_for_impv_ttt")).text());
  // findText gives -1 for an unknown or empty source type; the box then has no selection and
  // position() is 0.
  Combo1->setCurrentIndex(Combo1->findText(mem.get(QStringLiteral("s_for_impv_com")).text().trimmed()));
  nastr_id = number("s_for_impv_jjj");
  Check1->setChecked(number("s_for_impv_ch1") == 1);
  // Set explicitly because `toggled` fires only on a change: a restored value equal to the box's
  // present state would never reach the global variable.
  VarStore::global().set(QStringLiteral("s_for_impv_ch1"), Check1->isChecked() ? 1 : 0);
  try {
    ensureTable(setPath(), xlSetFields());
  } catch (const Error& e) {
    ui::interaction().message(e.message());
  }
  // The saved layout is shown only when the saved source type lets it through; the number
  // stays either way.
  fillList();
}

void FotImp::saveSettings() {
  VarStore mem;
  try {
    restoreMem(settingsPath(), kPrefix, mem);
  } catch (const Error&) {
    // A damaged file is replaced by this form's values.
  }
  mem.set(QStringLiteral("s_for_impv_ttt"), path_txt->text());
  mem.set(QStringLiteral("s_for_impv_com"), Combo1->currentText());
  mem.set(QStringLiteral("s_for_impv_jjj"), nastr_id);
  mem.set(QStringLiteral("s_for_impv_ch1"), Check1->isChecked() ? 1 : 0);
  try {
    saveMem(settingsPath(), kPrefix, mem);
  } catch (const Error& e) {
    ui::interaction().message(e.message());
  }
}

// When the layout is missing or hidden by the source type, the result is empty but `nastr_id`
// keeps its number, so column and registerKind go on working with it. registerImport then also
// leaves `rrasd` as it was.
RegisterLayout FotImp::registerLayout() const {
  RegisterLayout l;
  const std::optional<Description> d = readDescription(setPath(), nastr_id);
  if (!d || !listedAt(position(), d->tipf, d->kodf)) return l;
  l.found = true;
  l.ident = d->ident;
  l.vid = d->vid.trimmed();
  l.tipf = d->tipf;
  l.endKey = d->endKey.trimmed();
  l.rasdel = d->rasdel.trimmed();
  l.kodf = d->kodf.trimmed();
  return l;
}

// True only when the reader ran and answered Close. A missing reader and an Error both end in a
// message and false, so the caller leaves the form open.
bool FotImp::run(Branch b, const RegisterLayout& l) {
  const auto it = readers().find(b);
  if (it == readers().end() || !it->second) {
    ui::interaction().message(QStringLiteral("Чтение реестров этого вида не подключено."));
    return false;
  }
  try {
    return it->second(*this, l) == Outcome::Close;
  } catch (const Error& e) {
    ui::interaction().message(e.message());
    return false;
  }
}

void FotImp::importprog() {
  // An Esc pressed before this import does not count as its cancellation.
  ui::setLastKey(0);
  if (position() == 5) {
    const RegisterLayout l = registerLayout();
    const bool close = run(Branch::Xlsx, l);
    // For these two sections the import ends here even when the reader wants the form open. For
    // any other section, a layout not found included, the reader's answer is dropped and the path
    // is handled below.
    if (l.rasdel == QStringLiteral("Д") || l.rasdel == QStringLiteral("Р")) {
      if (close) release();
      return;
    }
  }
  const QString path = path_txt->text().trimmed();
  // suffix() is the part after the last dot, so "act.v2.docx" gives "DOCX".
  const QString ending = QFileInfo(path).suffix().toUpper();
  // A Word document of any kind the chooser offers becomes a workbook first.
  if (ending == QStringLiteral("RTF") || ending == QStringLiteral("DOC") || ending == QStringLiteral("DOCX")) {
    const std::optional<QString> written = wd_xl(path);
    if (!written) return;
    // The base reader takes its file from the path box, so the converted workbook has to be put
    // there before either import below starts.
    path_txt->setText(*written);
  }
  const QString form = shell::rbasa.get().trimmed().toLower();
  if (form == QStringLiteral("aktras") || form == QStringLiteral("aktdox") || form == QStringLiteral("aktsve")) {
    actImport();
    return;
  }
  registerImport();
}

void FotImp::registerImport() {
  try {
    recreateTable(stationTable(QStringLiteral("q_vipis.dbf")), qVipisFields());
    ensureTable(compPath(), xlCompFields());
  } catch (const Error& e) {
    ui::interaction().message(e.message());
    return;
  }
  const RegisterLayout l = registerLayout();
  if (l.found) shell::rrasd = l.rasdel;
  Branch b = Branch::ByCode;
  // A "TXT" layout with neither section falls through to the choice by identifier, like a
  // workbook.
  if (l.tipf.contains(QStringLiteral("TXT")) && l.rasdel.contains(QStringLiteral("Д"))) {
    b = Branch::TextIncomes;
  } else if (l.tipf.contains(QStringLiteral("TXT")) && l.rasdel.contains(QStringLiteral("Р"))) {
    b = Branch::TextExpenses;
  } else {
    switch (registerKind(nastr_id)) {
      case RegisterKind::ByCode: b = Branch::ByCode; break;
      case RegisterKind::PaymentDocuments: b = Branch::PaymentDocuments; break;
      case RegisterKind::PersonalAccounts: b = Branch::PersonalAccounts; break;
      case RegisterKind::ByOrganisations: b = Branch::ByOrganisations; break;
      case RegisterKind::ExpenseReport: b = Branch::ExpenseReport; break;
    }
  }
  if (run(b, l)) release();
}

// The first map row of the field decides. With a row holding column 6 the answer is 6; with a row
// holding 0 it is the default, and no row is added because the field already has one. A failure to
// read or extend the map is reported and the default is still returned.
int FotImp::column(int fNum, const QString& caption, int defaultColumn, bool record) {
  const QString path = compPath();
  std::vector<MapRow> map;
  try {
    ensureTable(path, xlCompFields());
    map = readMap(path, nastr_id);
  } catch (const Error& e) {
    ui::interaction().message(e.message());
    return defaultColumn;
  }
  for (const MapRow& r : map)
    if (r.fNum == fNum) return r.colNum != 0 ? r.colNum : defaultColumn;
  // Layout 0 means none chosen, and readMap returns nothing for it, so a row stored under it would
  // never be found again.
  if (!record || nastr_id == 0) return defaultColumn;
  // The row of the default, so that the layout editor shows the field from now on.
  try {
    addMapRowOnce(path, MapRow{nastr_id, fNum, caption, defaultColumn, {}, {}});
  } catch (const Error& e) {
    ui::interaction().message(e.message());
  }
  return defaultColumn;
}

// The form is released when this returns, so a caller has to return at once, as readWorkbook and
// actImport do.
void FotImp::columnMapFailure(const QString& text) {
  ui::interaction().ask({text, QString(), ui::Buttons::Ok});
  x_set(nastr_id);
  release();
}

// False covers two states, the form still open after an early stop and the form already released
// by columnMapFailure. A caller should therefore just return without touching the form.
bool FotImp::readWorkbook(const QString& failureText) {
  ui::interaction().wait(QString(), 0.9, true);
  if (!readSheet()) return false;
  try {
    removeNoBreakSpaces();
  } catch (const Error&) {
    columnMapFailure(failureText);
    return false;
  }
  return true;
}

void FotImp::removeNoBreakSpaces() {
  // What the no-break space of a converted Word table kept a text is text without it.
  auto t = DbfTable::open(outputPath(), OpenMode::Shared);
  const int fields = t->fieldCount();
  const QChar nbsp(0xA0);
  // Record numbers run from 1 to recordCount inclusive. Only records in which some field changed
  // are written back.
  for (uint32_t i = 1; i <= t->recordCount(); ++i) {
    DbfRecord r = t->read(i);
    bool changed = false;
    for (int f = 0; f < fields; ++f) {
      QString s = r.text(f);
      if (!s.contains(nbsp)) continue;
      r.set(f, s.remove(nbsp));
      changed = true;
    }
    if (changed) t->write(r);
  }
}

// Runs in the middle of readSheet, while session() is set and the header row still exists. Field 2
// of the layout gives the column of the number, and the date is expected three columns to its
// right: number in column 5, date in column 8. A date cell that is not text gives way to
// `shell::rdv`.
void FotImp::headfootvar(int beginRow, int) {
  int col = 0;
  if (QFileInfo::exists(compPath()))
    for (const MapRow& r : readMap(compPath(), nastr_id))
      if (r.fNum == 2) {
        col = r.colNum;
        break;
      }
  // Unlike columnMapFailure this does not release the form: `num_plat` and `date_plat` keep their
  // earlier values and control goes back to the base reader.
  if (col <= 0) {
    ui::interaction().ask({QStringLiteral("проверьте настройки номеров столбцов"), QString(), ui::Buttons::Ok});
    x_set(nastr_id);
    return;
  }
  num_plat = session()->value(beginRow, col);
  const Value date = session()->value(beginRow, col + 3);
  date_plat = date.isText() ? dayMonthYear(date.text()) : shell::rdv.get();
}

void FotImp::statementImport() {
  // An Esc pressed before this import does not count as its cancellation.
  ui::setLastKey(0);
  if (!v_imp()) return;
  // Set only after a successful statement import; a stopped one leaves `rrasd` alone and the form
  // open.
  shell::rrasd = QStringLiteral("Д");
  release();
}

void FotImp::actImport() {
  // The chosen layout's name can overrule the report form the caller left in `rbasa`, and the
  // change stays after the form has closed.
  if (vid->currentText().contains(QStringLiteral("Справка о поступлениях"))) shell::rbasa = QStringLiteral("aktsve");
  const QString out = stationTable(QStringLiteral("q_vipad.dbf"));
  // Layout 48 numbers its map fields differently: code, month and year are 4, 5 and 7 there and 1,
  // 2 and 3 elsewhere. The default columns 1, 3 and 7 are the same for both.
  const bool l48 = nastr_id == 48;
  int code = 0, month = 0, year = 0;
  try {
    recreateTable(out, qVipadFields());
    code = column(l48 ? 4 : 1, QStringLiteral("Код БК"), 1, true);
    month = column(l48 ? 5 : 2, QStringLiteral("За месяц"), 3, true);
    year = column(l48 ? 7 : 3, QStringLiteral("С нач.года"), 7, true);
  } catch (const Error& e) {
    ui::interaction().message(e.message());
    return;
  }
  if (!readWorkbook()) return;
  // Layouts 48 and 41 hold codes with a Latin "E" in them: it is kept from reading as an
  // exponent by a "*" while the codes are tested, and given back after.
  const int starred = l48 ? 4 : nastr_id == 41 ? 1 : 0;
  struct Row {
    QString kod, month, year;
  };
  std::vector<Row> rows;
  try {
    // The errors thrown here are signals only: the catch below discards their text and shows the
    // column settings message with the layout editor.
    if (!columnUsable(code) || !columnUsable(month) || !columnUsable(year)) throw Error(QStringLiteral("column"));
    auto t = DbfTable::open(outputPath(), OpenMode::Shared);
    if (t->fieldCount() < 100) throw Error(QStringLiteral("columns"), outputPath());
    t->scan([&](const DbfRecord& r) {
      if (r.deleted()) return true;
      const auto cell = [&](int c) {
        // Columns count from 1 and fields from 0, so column 1 is field 0. The checks above keep
        // this index within the 100 fields.
        QString s = r.text(c - 1);
        if (c == starred) s.replace(QLatin1Char('E'), QLatin1Char('*'));
        return s;
      };
      QString kod = cell(code).trimmed();
      // Rows whose trimmed code has fewer than 20 characters are passed over. Longer codes are cut
      // to 24, so one of 26 characters loses its last two.
      if (kod.size() < 20 || !nonZeroFromStart(kod)) return true;
      kod = kod.left(24);
      if (starred) kod.replace(QLatin1Char('*'), QLatin1Char('E'));
      kod.replace(QLatin1Char('.'), QLatin1Char(' '));
      kod.replace(QLatin1Char(','), QLatin1Char(' '));
      rows.push_back({kod, cell(month), cell(year)});
      return true;
    });
    // All rows are gathered before the output is written, so an error while reading the source
    // leaves the emptied `q_vipad.dbf` as it was.
    replaceWhole(out, aside(out), qVipadFields(), [&](DbfTable& q) {
      for (const Row& row : rows) {
        DbfRecord r = q.blank();
        r.set(0, row.kod);
        r.set(1, amountOf(row.month, true));
        r.set(2, amountOf(row.year, true));
        q.append(r);
      }
    });
  } catch (const Error&) {
    columnMapFailure();
    return;
  }
  release();
}

// Without a main window nothing is shown, but the form is still built and destroyed, so its
// settings are read and saved.
void fot_imp(const QString& memalias, const QString& outalias) {
  FotImp form(memalias, outalias);
  if (ui::MainWindow* m = ui::programWindow()) ui::runForm(*m, form);
}

void registerCommands() {
  shell::Commands::instance().add(QStringLiteral("fot_imp"), [](const shell::CommandArgs& a) {
    // Missing arguments fall back to the names the callers use.
    fot_imp(a.size() > 0 ? a[0].text() : QStringLiteral("path_vip"), a.size() > 1 ? a[1].text() : QStringLiteral("q_vip"));
  });
}

}  // namespace orve::import
