// The standard-settings page's logic (see standard.h).
#include "workstation/standard.h"

#include <QDir>
#include <QWidget>  // keys.h keeps widgets by QPointer

#include "platform/core/paths.h"
#include "platform/engine/cursor.h"
#include "platform/mem/memfile.h"
#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"
#include "shell/record.h"
#include "shell/roles.h"
#include "shell/routines.h"
#include "shell/state.h"
#include "workstation/fset.h"
#include "shell/commands.h"
#include "workstation/tables.h"

namespace orve::workstation {

using namespace orve::shell;

namespace {

// Loads the standard settings from the file named by fstust into the shared vvv variables, lets
// the page edit them and writes them back. Most edits go into those variables at once, while dat_,
// sp1_ and month_ are working copies that save() alone carries over. activate() must run first: it
// fills the copies and the account list that the other methods rely on. refresh() derives view_
// from the state and also clears settings that no longer apply, so it runs after a change that
// others depend on. cancel() and leave() fall back on the file.
const QString kAccessDenied = QStringLiteral("Нарушение права доступа.");
const QString kAttention = QStringLiteral("Внимание!");

// The accumulation account; the settings form sets it when it opens.
QString accumulationAccount() {
  const QString a = chet_akk.get().trimmed();
  return a.isEmpty() ? QStringLiteral("140201900") : a;
}

// The settings file read again over the settings in memory (nothing when there is none).
void readFile() {
  if (!fstust.get().trimmed().isEmpty() && paths::exists(fstust.get())) restoreStandard();
}

// A value the file left in a non-logical form becomes false.
void logicalOrFalse(Var<bool>& v) {
  // The store is asked by name for the value as it is, with its actual type; a variable that is
  // absent counts as non-logical too.
  const std::optional<Value> now = VarStore::global().find(v.name());
  if (!now || !now->isLogical()) v = false;
}

// 0 stands for "no month": "05" gives 5, while "", "ab" and "13" give 0, and save() then leaves
// the month alone.
int monthOf(const QString& mm) {
  bool ok = false;
  const int m = mm.trimmed().toInt(&ok);
  return ok && m >= 1 && m <= 12 ? m : 0;
}

// A lookup that brings no number counts as 0, which kosguLength() treats as nothing found.
int intOf(const Value& v) { return v.isNumber() ? static_cast<int>(v.number().toInt64()) : 0; }

bool containsFolder(const QString& path, const char* name) {
  return path.contains(QString::fromLatin1(name), Qt::CaseInsensitive);
}

}  // namespace

// The defaults go in before the file is read, so a setting the file does not hold starts from them
// and not from what an earlier edit left. The working copies and the logical check must come after
// the reading, and posted_ before refresh(), which uses it.
void StandardSettings::activate() {
  vvv_pol = false;
  vvv_lic = false;
  vvvkar = 0;
  vvvdat = 0;
  vvvsp1 = 0;
  readFile();
  dat_ = vvvdat.get();
  sp1_ = vvvsp1.get();
  logicalOrFalse(vvv_pol);
  logicalOrFalse(vvv_lic);
  month_ = monthOf(vvvmes.get());
  cancelEnabled_ = false;
  // The classifier is read once and kept; changeOver() clears the flag to have it read again.
  if (!accountsRead_) readAccounts();
  posted_ = accumulationPosted();
  refresh();
}

// Each kind of budget clears the value that belongs to the other. With vvvbud 1 and vvvobf 1 the
// branch is on; changing to 2 sets vvvobf to 0, and changing back to 1 leaves the branch off until
// setCentreBranch() is called.
void StandardSettings::applyBudgetKind() {
  if (vvvbud.get() == 1) {
    view_.obf = true;
    view_.check2Visible = false;
    vvvkaz = 0;
    view_.branch = vvvobf.get() == 1;
  } else {
    view_.branch = false;
    view_.check2Visible = true;
    vvvobf = 0;
    view_.obf = false;
  }
  // An emptied display leaves vvvnomb and vvvrcht as they were.
  view_.rchtShown = view_.branch;
}

void StandardSettings::refresh() {
  const QString code = grparol.get();
  view_.save = !roles::beginsObserver(code);
  view_.cancel = cancelEnabled_;
  view_.month = roles::isAdminSession(code);
  // This has to precede the test of vvvkaz below, because it may set vvvkaz to 0.
  applyBudgetKind();

  const QString krn = vvvkrn.get().trimmed();
  view_.check2Enabled = krn == QLatin1String("1003") || krn == QLatin1String("1032") || krn == QLatin1String("1033");

  const QString folder = puth.get();
  view_.check1Visible = !containsFolder(folder, "4_GRMR") && !containsFolder(folder, "2_GRBS") && vvvkaz.get() != 1;
  // A hidden box must not stay ticked: save() writes the accumulation row whenever vvvkar is 1.
  if (!view_.check1Visible) vvvkar = 0;
  view_.bcakkVisible = view_.check1Visible && vvvkar.get() == 1 && !posted_;
  view_.bcakkEnabled = bcakkEnabled_;

  // The years are compared as text, which orders four-digit years correctly; a blank year sorts
  // below "2011" and so switches the detail off.
  view_.check7Enabled = grgod.get().trimmed() >= QLatin1String("2011");
  if (!view_.check7Enabled) vvv_st = false;

  view_.sp1Enabled = dat_ != 0;
  // sp1_ has a meaning only while dat_ is set, so clearing dat_ takes it to 0 as well.
  if (dat_ == 0) sp1_ = 0;
}

// Sets both the flag and the view, so a caller that does not refresh, such as setMonth(), still
// enables the cancel button.
void StandardSettings::changed() {
  cancelEnabled_ = true;
  view_.cancel = true;
}

void StandardSettings::setBudgetKind(int bud) {
  vvvbud = bud == 1 ? 1 : 2;
  changed();
  refresh();
}

void StandardSettings::setCentreBranch(int obf) {
  if (vvvbud.get() != 1) return;  // a municipal budget has neither
  vvvobf = obf == 2 ? 2 : 1;
  changed();
  refresh();
}

void StandardSettings::setMonth(int month) {
  // The month transfer moves every workstation: only the exact administrator code sets it.
  if (!roles::isAdminSession(grparol.get()) || month < 1 || month > 12) return;
  // Only the working copy changes here; the session's month and the record follow in save().
  month_ = month;
  changed();
}

int StandardSettings::leaveDat(int value, int endKey) {
  const int v = value != 0 ? 1 : 0;
  // The value is judged against vvvdat, the one in force, and not against the working copy. With
  // vvvdat 0, leaving the field with 1 needs Ctrl+W until save() has stored it.
  if (v != vvvdat.get() && endKey != ui::key::CtrlW) {
    dat_ = vvvdat.get();
    ui::interaction().wait(kAccessDenied, 0, true);
  } else {
    if (v != dat_) changed();
    dat_ = v;
  }
  refresh();
  return dat_;
}

int StandardSettings::leaveSp1(int value, int endKey) {
  // Input is brought into 0..9 before it is compared: 12 becomes 9 and -3 becomes 0.
  const int v = std::clamp(value, 0, 9);
  if (v != vvvsp1.get() && endKey != ui::key::CtrlW) {
    sp1_ = vvvsp1.get();
    ui::interaction().wait(kAccessDenied, 0, true);
  } else {
    sp1_ = v;
  }
  refresh();
  // Returned after refresh(), which may have set it to 0 because dat_ is 0.
  return sp1_;
}

// Codes longer than 3 characters are looked for first, so one such code decides the result even
// among 3-character ones. Only without them is the length of a non-blank code taken; 0 means that
// no code was found.
int StandardSettings::kosguLength() {
  const Value longer = voc_temp(QStringLiteral("tsp14"), QStringLiteral("LEN(ALLTRIM(st))"),
                                QStringLiteral("LEN(ALLTRIM(st)) > 3"));
  const int w = intOf(longer);
  if (w > 0) return w;
  return intOf(voc_temp(QStringLiteral("tsp14"), QStringLiteral("LEN(ALLTRIM(st))"), QStringLiteral("!EMPTY(st)")));
}

// The result is the state the box must show, which may differ from the one asked for. Ticking
// needs the detailed structure file in the administration folder, and unticking is refused while
// the classifier holds codes longer than 3 characters.
bool StandardSettings::toggleDetail(bool ticked) {
  const int w = kosguLength();
  auto say = [](const char* first, const char* second, const QString& title) {
    ui::interaction().message(QString::fromUtf8(first) + QLatin1Char('\n') + QString::fromUtf8(second), title);
  };
  if (ticked) {
    // The name is joined without adding a separator, so dfoxus1 must end with one.
    const QString structure = dfoxus1.get() + QStringLiteral("b0000.exe");
    if (!paths::exists(structure)) {
      vvv_st = false;
      say("В папке администрирования нет структуры базы данных", "для детализации подстатьи кода расходов.", structure);
      refresh();
      return false;
    }
    vvv_st = true;
    if (w == 3)
      say("Для установки режима детализации подстатей кодов расходов",
          "сохраните параметры, выполните корректировку структуры базы данных.", kAttention);
    changed();
    refresh();
    // Read back and not returned as true, since refresh() clears vvv_st for years before 2011.
    return vvv_st.get();
  }
  if (w > 3) {
    vvv_st = true;
    say("В классификаторе предусмотрена ", "детализация подстатей кодов расходов.", QStringLiteral("Прерывание."));
    refresh();
    return true;
  }
  vvv_st = false;
  if (w == 3)
    say("Для отмены режима детализации подстатей кодов расходов",
        "сохраните параметры и выполните корректировку структуры базы данных.", kAttention);
  changed();
  refresh();
  return false;
}

void StandardSettings::chooseBudgetFolder() {
  // Reading the file again drops edits not yet saved, so the working copies are taken anew to
  // agree with it.
  readFile();
  dat_ = vvvdat.get();
  sp1_ = vvvsp1.get();
  month_ = monthOf(vvvmes.get());
  const QString answer = ui::interaction().openFileName(QStringLiteral("tplat.dbf"), real(puth.get()),
                                                        QStringLiteral("База данных (*.dbc)"));
  // The dialog picks a file, but only its folder is kept; a cancelled dialog empties vvvput.
  vvvput = answer.isEmpty() ? QString() : withSlash(paths::folderOf(paths::toStored(answer)));
  // A system file dialog may change the process's current folder, so it is set to the database
  // folder again.
  if (!puth.get().trimmed().isEmpty()) QDir::setCurrent(real(puth.get()));
  changed();
  refresh();
}

void StandardSettings::chooseBranchFolder() {
  const QString start = vvvfput.get().trimmed().isEmpty() ? QString() : real(vvvfput.get());
  const QString answer = ui::interaction().folderName(QStringLiteral("Отчеты за месяц"), start);
  vvvfput = answer.isEmpty() ? QString() : withSlash(paths::toStored(answer));
  changed();
  refresh();
}

void StandardSettings::readAccounts() {
  // Set before the attempt, so a missing or unreadable table is not tried again at each
  // activation.
  accountsRead_ = true;
  accounts_.clear();
  if (puth.get().trimmed().isEmpty()) return;
  std::unique_ptr<DbfTable> t = openShared(real(withSlash(puth.get()) + QStringLiteral("bchet.dbf")));
  if (!t) return;
  try {
    const int fn = t->requireField(QStringLiteral("nomb"));
    const int fc = t->requireField(QStringLiteral("chet"));
    // The name column is optional and gives blank names when absent, while a missing nomb or chet
    // throws and empties the list.
    const int fi = t->fieldIndex(QStringLiteral("im"));
    t->scan([&](const DbfRecord& r) {
      if (r.deleted() || r.text(fc).trimmed().isEmpty()) return true;
      accounts_.push_back({r.text(fn).trimmed(), r.text(fc).trimmed(), fi < 0 ? QString() : r.text(fi).trimmed()});
      return true;
    });
  } catch (const Error&) {
    accounts_.clear();  // an unreadable classifier leaves the list empty
  }
}

void StandardSettings::chooseAccount(int index) {
  // The index counts the rows kept by readAccounts(), not the table's records, so the list shown
  // must keep the same order.
  if (index < 0 || index >= static_cast<int>(accounts_.size()) || !view_.branch) return;
  const BranchAccount& a = accounts_[static_cast<size_t>(index)];
  vvvrcht = a.chet.leftJustified(20, QLatin1Char(' '));
  vvvnomb = a.nomb;
  changed();
}

QString StandardSettings::accountShown() const {
  if (!view_.rchtShown) return QString();
  return (vvvnomb.get().trimmed() + QLatin1Char(' ') + vvvrcht.get().trimmed()).trimmed();
}

bool StandardSettings::save(const QString& okpo, const QString& kpp) {
  if (roles::beginsObserver(grparol.get())) {
    ui::interaction().wait(kAccessDenied, 0, true);
    return false;
  }
  if (vvvkrn.get().trimmed().isEmpty()) {
    ui::interaction().wait(QStringLiteral("Введите код бюджета."), 0, true);
    return false;
  }
  if (ui::interaction().confirm(QStringLiteral("Запомнить стандартные установки?"), QStringLiteral("Запись"), false)) {
    if (month_ != 0) {
      const QString mm = QStringLiteral("%1").arg(month_, 2, 10, QLatin1Char('0'));
      // The session and the workstation record are touched only when the month differs: month_ 3
      // gives "03", and nothing is written if vvvmes already holds that.
      if (mm != vvvmes.get().trimmed()) {
        vvvmes = mm;
        grmes = mm;
        grmon = monthName(grgod.get(), mm);
        writeRecord(QStringLiteral("mes"), Value(mm));
      }
    }
    logicalOrFalse(vvv_pol);
    logicalOrFalse(vvv_lic);
    // The copies must reach the vvv variables before saveMem(), which picks what it stores by that
    // name mask.
    vvvdat = dat_;
    vvvsp1 = sp1_;
    vvvkpp = kpp;
    vvvokpo = okpo;
    try {
      saveMem(fstust.get(), QStringLiteral("vvv*"));
      // Reached only when the file was written; after a failure the cancel button keeps its state.
      cancelEnabled_ = false;
    } catch (const Error& e) {
      ui::interaction().message(e.text(), QStringLiteral("Запись"), ui::Icon::Warning);
    }
  }
  // From here on the steps follow the values in memory, whichever way the question was answered.
  if (vvvkar.get() == 1) {
    writeAccumulation();
    if (view_.bcakkVisible) bcakkEnabled_ = true;
  }
  if (vvvbrw.get() == 1) {
    brf = QStringLiteral("999 999 999 999.99");
    brf0 = QStringLiteral("999 999 999 999");
  } else {
    brf = QString();
    brf0 = QStringLiteral("999999999999");
  }
  grkrn = vvvkrn.get();
  refresh();
  return true;
}

void StandardSettings::cancel() {
  if (!ui::interaction().confirm(QStringLiteral("Восстановить предыдущие значения для стандартных установок?"),
                                 QStringLiteral("Отмена"), false))
    return;
  // activate() does the restoring, by reading the file over the defaults.
  activate();
  cancelEnabled_ = false;
  refresh();
}

void StandardSettings::leave() {
  readFile();
  // Chosen after readFile(), so that the structure name follows the stored vvv_st and not an
  // unsaved tick.
  n0000_ = vvv_st.get() ? QStringLiteral("b0000.exe") : QStringLiteral("n0000.zip");
  kosguWidth();
}

void StandardSettings::changeOver() {
  if (roles::beginsObserver(grparol.get())) return;
  // The change-over copies the database, which closes every table: the list is read again at
  // the next activation.
  accounts_.clear();
  accountsRead_ = false;
  shell::Commands::instance().run(QStringLiteral("bcakk"));
  // The command may have changed the postings, and bcakkVisible depends on the answer.
  posted_ = accumulationPosted();
  refresh();
}

bool StandardSettings::accumulationPosted() {
  const Value v = voc_temp(QStringLiteral("td01"), QStringLiteral("ALLTRIM(nk)"),
                           QStringLiteral("ALLTRIM(nk) = '") + accumulationAccount() + QLatin1Char('\''));
  return v.isText() && !v.text().trimmed().isEmpty();
}

// Updates the first row whose nk is the accumulation account, or appends one when there is none,
// so a repeated save finds its earlier row and adds no second. An existing row keeps its own nd;
// only a new row is given one.
bool StandardSettings::writeAccumulation() {
  if (puth.get().trimmed().isEmpty()) return false;
  const QString path = real(withSlash(puth.get()) + QStringLiteral("tsp4.dbf"));
  const QString akk = accumulationAccount();
  try {
    std::unique_ptr<engine::Cursor> c = engine::Cursor::open(path, OpenMode::Shared);
    const int fnk = c->table().requireField(QStringLiteral("nk"));
    for (c->goTop(); !c->eof(); c->skip()) {
      if (c->current().text(fnk).trimmed() != akk) continue;
      c->replace(QStringLiteral("im"), Value(QStringLiteral("Аккумуляция")));
      c->replace(QStringLiteral("prd"), Value(QStringLiteral("3")));
      c->replace(QStringLiteral("prk"), Value(QStringLiteral("2")));
      return true;
    }
    DbfRecord r = c->table().blank();
    r.set(QStringLiteral("prd"), Value(QStringLiteral("3")));
    r.set(QStringLiteral("prk"), Value(QStringLiteral("2")));
    r.set(QStringLiteral("nd"), Value(QStringLiteral("120201510")));
    r.set(QStringLiteral("nk"), Value(akk));
    r.set(QStringLiteral("im"), Value(QStringLiteral("Аккумуляция")));
    c->append(r);
    return true;
  } catch (const Error& e) {
    ui::interaction().message(e.text(), QStringLiteral("Запись"), ui::Icon::Warning);
    return false;
  }
}

}  // namespace orve::workstation
