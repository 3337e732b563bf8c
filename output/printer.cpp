// The report writer behind the print button: see printer.h.
#include "output/printer.h"

#include <QFile>

#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/mem/varstore.h"
#include "platform/report/layout.h"
#include "platform/report/printing.h"
#include "platform/ui/interaction.h"
#include "shell/routines.h"
#include "shell/state.h"

namespace orve::output {

namespace {

// The stem of a form name, refused when it is no bare name (it never leads out of a folder).
QString stemOf(const QString& form) {
  const QString stem = paths::baseName(form.trimmed());
  for (QChar ch : stem)
    if (!ch.isLetterOrNumber() && ch != u'_' && ch != u'-') return QString();
  return stem;
}

QString builtIn(const QString& form) {
  const QString stem = stemOf(form);
  if (stem.isEmpty()) return QString();
  const QString path = QStringLiteral(":/forms/") + stem.toLower() + QStringLiteral(".frx");
  return QFile::exists(path) ? path : QString();
}

// A form the workstation holds first, then the installation's forms folder, then the program
// folder, then the one the program carries.
QString found(const QString& form) {
  for (const QString& folder : {shell::dfoxus.get(), shell::formsFolder(), shell::dfoxus1.get()}) {
    if (folder.trimmed().isEmpty()) continue;
    try {
      const QString p = report::findForm(folder, form);
      if (!p.isEmpty()) return p;
    } catch (const Error&) {
      // a folder outside the installation holds no form
    }
  }
  return builtIn(form);
}

report::RenderOptions optionsFor(const QString& clauses) {
  report::RenderOptions o;
  const VarStore& store = VarStore::global();
  for (const QString& n : store.names()) o.vars[n] = store.get(n);
  o.amounts.unit = Decimal::fromInt(1);  // the owners have divided the rows by the unit already
  if (auto sp2 = store.find(QStringLiteral("sp2")); sp2 && sp2->isNumber())
    o.amounts.decimals = int(sp2->number().truncated().toInt64());
  if (auto svf = store.find(QStringLiteral("svf")); svf && svf->isText())
    o.amounts.group = report::AmountFormat::groupOf(svf->text());
  o.copies = 1;
  report::applyClauses(clauses, o);
  return o;
}

}  // namespace

report::ReportForm ReportPrinter::load(const QString& form) {
  const QString path = found(form);
  if (path.isEmpty()) throw Error(QStringLiteral("Нет отчета \"%1\".").arg(form.trimmed()));
  if (path.startsWith(QLatin1Char(':'))) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw Error(QStringLiteral("Нет отчета \"%1\".").arg(form.trimmed()));
    return report::parseForm(QString::fromUtf8(f.readAll()), path);
  }
  return report::loadForm(path);
}

bool ReportPrinter::formExists(const QString& form) { return !found(form).isEmpty(); }

void ReportPrinter::pageSetup() { setupChosen_ = report::pageSetupDialog(setup_); }

void ReportPrinter::createQuick(const QString& form, DbfTable& table) {
  const QString stem = stemOf(form);
  if (stem.isEmpty()) throw Error(QStringLiteral("Недопустимое имя отчета \"%1\".").arg(form.trimmed()));
  report::ReportForm quick = report::quickReport(table, shell::zag.get());
  quick.name = stem;
  if (setupChosen_) quick.page = setup_;
  report::saveForm(quick, paths::resolve(paths::joinStored(shell::dfoxus.get(), stem + QStringLiteral(".frx"))));
}

bool ReportPrinter::preview(const QString& form, DbfTable& table, const QString& clauses) {
  const report::PrintResult r = report::printPreview(load(form), table, optionsFor(clauses));
  shell::sledptch = 0;
  return r.printed;
}

bool ReportPrinter::printCopy(const QString& form, DbfTable& table, const QString& clauses) {
  return report::printDirect(load(form), table, optionsFor(clauses)).printed;
}

bool ReportPrinter::printerReady() { return report::printerReady(); }

}  // namespace orve::output
