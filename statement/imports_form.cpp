/*
 * Carries an import option of the page from the click to the opened statement. Both options pass
 * through `commonStart`, which checks the account and date, closes the open copy and puts the row
 * sources back on `td01`. Each then hands file paths, session values and callbacks for questions
 * and forms to its counterpart in `imports`, which rebuilds and fills the working copy. The option
 * is cleared on every way out, and only a result with rows goes on to `openCopy`, which marks the
 * copy as handed over before the statement opens.
 */
#include "statement/imports_form.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>

#include "platform/core/error.h"
#include "platform/ui/browse.h"
#include "platform/ui/keys.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "shell/areas.h"
#include "shell/commands.h"
#include "shell/state.h"
#include "statement/editor.h"
#include "statement/formad.h"
#include "statement/gridcmds.h"
#include "statement/imports.h"
#include "statement/opening.h"
#include "statement/paydocs.h"
#include "statement/paydocs_page.h"
#include "statement/store.h"
#include "statement/treasury.h"

namespace orve::statement {

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// Work tables lie in the folder of the working copy, so "q50.dbf" resolves beside `opinf.dbf`
// wherever that folder is set.
QString stationFile(const char* name) { return QFileInfo(workingCopyPath()).dir().filePath(QString::fromLatin1(name)); }

void clearOption(Formad& f) { f.paymentsPage()->sources()->setValue(0); }

// The account and the date chosen, the page's own view put away and the statement's sources
// back on the stored postings; false (the option cleared) without an account or a date.
bool commonStart(Formad& f, const std::function<void()>& afterAccount = {}) {
  ui::Interaction& talk = ui::interaction();
  if (shell::rchet.get().trimmed().isEmpty()) {
    talk.wait(u(treasury::kNoAccount), 0, true);
    clearOption(f);
    return false;
  }
  // Runs between the two checks, so what it sets stays set even when the date turns out to be
  // missing.
  if (afterAccount) afterAccount();
  if (!shell::rdv.get().isValid()) {
    talk.wait(u(treasury::kNoDate), 0, true);
    clearOption(f);
    return false;
  }
  PayDocsPage* page = f.paymentsPage();
  if (auto* period = page->findChild<ui::OptionGroup*>(QStringLiteral("Op111"))) {
    period->setValue(1);
    period->setEnabled(false);
    period->hide();
  }
  pdp = 1;
  if (auto* state = page->findChild<ui::OptionGroup*>(QStringLiteral("Op333"))) {
    state->setEnabled(false);
    state->hide();
  }
  // The page's way out ("Выход") and its settings button stay: nothing would show them again.
  shell::WorkAreas::session().close(QStringLiteral("opinf"));
  // Both sources must name `td01` here, because `openCopy` later moves `rfbd` into `rfbds` before
  // it writes "opinf" over it.
  shell::rfbd = QStringLiteral("td01");
  shell::rfbds = QStringLiteral("td01");
  return true;
}

imports::Statement statementNow() {
  imports::Statement s;
  s.rdv = shell::rdv.get();
  s.rchet = shell::rchet.get();
  s.rnbank = rnbank.get();
  s.year = shell::grgod.get().trimmed().toInt();
  // Without a stored width the year decides: 2016 and later give 10, 2015 gives 7. The opening
  // derives the width in the same way, so the rebuilt copy and the opened one agree on the
  // composite codes.
  s.kolscst = shell::kolscst.get() > 0 ? shell::kolscst.get() : (s.year >= 2016 ? 10 : 7);
  s.st = st_.get() > 0 ? st_.get() : 3;
  s.nineChar = ch26.get() != 1;
  s.us510 = us510.get();
  s.us610 = us610.get();
  return s;
}

bool ask(const QString& text, const QString& title) { return ui::interaction().confirm(text, title, false); }

// The working copy the import left opened as the statement.
bool openCopy(Formad& f) {
  // The value "opinf" in `rfbd` tells the opening that the copy is handed over: it then neither
  // examines it as a left-over nor copies the stored rows over it.
  f.pageFrame()->setCurrentIndex(0);
  shell::rfbds = shell::rfbd.get();
  shell::rfbd = QStringLiteral("opinf");
  return f.obrvypClick();
}

void oneC(Formad& f) {
  if (!commonStart(f)) return;
  imports::OneCInput in;
  in.td01Real = databaseTable(QStringLiteral("td01"));
  in.opinfReal = workingCopyPath();
  in.q50Real = stationFile("q50.dbf");
  in.qimpReal = stationFile("qimp.dbf");
  in.s = statementNow();
  in.ask = ask;
  in.runForm = [] { shell::Commands::instance().run(QStringLiteral("fimp_1c"), {}); };
  // The session lets go of both work tables before the import is given their paths.
  for (const char* area : {"q50", "qimp"}) shell::WorkAreas::session().close(QString::fromLatin1(area));
  imports::OneCResult r;
  try {
    r = imports::oneC(in);
  } catch (const Error& e) {
    ui::interaction().message(e.text());
    // A 100 set by the form must not outlast an import that failed, since it stands for a saved
    // form.
    shell::vixod = 0;
    clearOption(f);
    return;
  }
  if (!r.setAside.isEmpty()) ui::interaction().wait(u("Временный файл сохранён как ") + QFileInfo(r.setAside).fileName());
  clearOption(f);
  // A declined question, a form closed without saving or an empty copy ends here with the option
  // cleared and no statement opened.
  if (r.saved && r.rows > 0) openCopy(f);
}

// The KOSGU of short accounts: the work table in a browse, "Выбор" and the KOSGU typed.
void chooseKosgu(const QString& workTable) {
  ui::MainWindow* m = ui::programWindow();
  if (m == nullptr) return;
  // The table is declared before the window that refers to it, so the window goes first at the
  // end. The exclusive opening ends with this function, before the import reads the choices back.
  auto t = DbfTable::open(workTable, OpenMode::Exclusive);
  ui::BrowseSpec spec;
  spec.name = QFileInfo(workTable).baseName();
  spec.title = u(imports::kKosguTitle);
  spec.allowAppend = false;
  const char* columns[][2] = {{"vybor", "Выбор"},       {"rasd", "Код дохода"},
                              {"dkd", "Доп.кл-ция"},    {"kim", "Тип средств"},
                              {"kosgu", "КОСГУ для кода счета"}, {"kosgu1", "КОСГУ из таблицы соответствия"}};
  for (const auto& c : columns) {
    ui::BrowseColumn col;
    col.field = QString::fromLatin1(c[0]);
    col.header = u(c[1]);
    // Only the choice mark and the entered KOSGU can be edited; the code columns identify the
    // entry and stay read-only.
    col.readOnly = col.field != QLatin1String("vybor") && col.field != QLatin1String("kosgu");
    spec.columns.push_back(col);
  }
  ui::BrowseWindow w(*t, spec);
  ui::runBrowse(*m, w);
}

void excelWord(Formad& f) {
  // The previous value is kept because every way out has to put it back, including the early
  // returns that do not use `finish`.
  const QString browse = shell::mgrbrw.get();
  shell::mgrbrw = QString::fromLatin1(imports::kBrowseName);
  auto finish = [&] {
    imports::pr_ub = QString();
    shell::mgrbrw = browse;
    clearOption(f);
    f.refreshOptions();
  };
  if (!commonStart(f, [] { shell::rbasa = QStringLiteral("dohod.frx"); })) {
    shell::mgrbrw = browse;
    return;
  }
  const QString q11 = stationFile("q11.dbf");
  shell::WorkAreas::session().close(QStringLiteral("q_vipis"));
  QFile::remove(stationFile("q_vipis.dbf"));
  shell::WorkAreas::session().close(QStringLiteral("q11"));
  // Cleared so that an Esc pressed before the import form ran is not taken below for giving up the
  // import.
  ui::setLastKey(0);
  shell::Commands::instance().run(QStringLiteral("for_impv"),
                                  {Value(QStringLiteral("path_vip")), Value(QStringLiteral("q_vip"))});
  // Nothing has been rebuilt yet at this point, so giving up or an empty `q11` leaves the working
  // copy as it was.
  if (ui::lastKey() == ui::key::Esc || !imports::hasRows(q11)) {
    shell::mgrbrw = browse;
    clearOption(f);
    return;
  }
  imports::ExcelWordInput in;
  in.td01Real = databaseTable(QStringLiteral("td01"));
  in.opinfReal = workingCopyPath();
  in.q11Real = q11;
  in.tsp2nReal = databaseTable(QStringLiteral("tsp2n"));
  in.kosguTable = stationFile("q2nkosgu.dbf");
  in.s = statementNow();
  // Read only after the import form has run, because the form may set the mark while matching
  // accounts.
  in.prUb = imports::pr_ub.get().trimmed() == QLatin1String("*");
  in.ask = ask;
  in.chooseKosgu = chooseKosgu;
  imports::ExcelWordResult r;
  try {
    r = imports::excelWord(in);
  } catch (const Error& e) {
    ui::interaction().message(e.text());
    finish();
    return;
  }
  if (!r.setAside.isEmpty()) ui::interaction().wait(u("Временный файл сохранён как ") + QFileInfo(r.setAside).fileName());
  if (!r.kosguBusy.isEmpty()) ui::interaction().message(r.kosguBusy);
  const bool open = r.end == imports::ExcelWordResult::Written && r.rows > 0;
  // The browse name, the matching mark and the option are reset before the statement opens; `open`
  // was worked out beforehand from the result.
  finish();
  if (open) openCopy(f);
}

}  // namespace

void hangImports(Formad& form) {
  Formad* f = &form;
  // The hooks hold a plain pointer to the form, so the form must still exist whenever one of them
  // is called.
  paydocs::hooks.oneC = [f] { oneC(*f); };
  paydocs::hooks.excelWord = [f] { excelWord(*f); };
}

}  // namespace orve::statement
