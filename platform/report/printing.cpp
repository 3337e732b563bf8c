// Output devices of the report writer. A PDF is written to a new file that replaces the old one
// only when complete, so a failed report leaves the previous file as it was.
#include "platform/report/printing.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressDialog>
#include <QSaveFile>
#include <exception>

#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"

namespace orve::report {
namespace {

// Copies the counts but leaves `printed` alone, because a finished layout says nothing about the
// device; callers set it once painting or saving has succeeded.
PrintResult resultOf(const ReportDocument& doc) {
  PrintResult r;
  r.pages = doc.pageCount();
  r.columnPages = doc.columnPageCount();
  r.rows = doc.rowsPrinted();
  r.cancelled = doc.cancelled();
  return r;
}

// Lays out and paints onto a printer already set up; false when the painter could not start.
bool paintOn(QPrinter& printer, const ReportForm& form, DbfTable& table, const RenderOptions& options,
             PrintResult& result) {
  // Positions come out in device pixels, so layout and resolution are read from the printer
  // itself, after a dialog may have changed them.
  const ReportDocument doc = ReportDocument::build(form, table, options, printer.pageLayout(), printer.resolution());
  // Filled before painting starts: false is returned both for a stopped layout and for a device
  // that would not start, and callers tell them apart by `result.cancelled`.
  result = resultOf(doc);
  if (doc.cancelled()) return false;
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  for (int i = 0; i < doc.pageCount(); ++i) {
    // begin() has already opened the first page, so a new one is asked for only from the second
    // on; otherwise the print would start with a blank sheet.
    if (i > 0) printer.newPage();
    doc.paint(painter, i);
  }
  return painter.end();
}

// Interactive prints show their progress when the caller set no hook of its own; the dialog
// appears only when laying out takes a while and its button stops the report.
class ProgressWindow {
 public:
  // Works on a copy of the options, so the hook added here never reaches the caller's object. With
  // a caller's hook present no dialog is made and done() does nothing.
  ProgressWindow(const RenderOptions& options, QWidget* parent) : options_(options) {
    if (options.progress) return;
    dialog_ = std::make_unique<QProgressDialog>(QStringLiteral("Подготовка отчета..."), QStringLiteral("Прервать"), 0, 100, parent);
    dialog_->setWindowTitle(QStringLiteral("Печать"));
    dialog_->setWindowModality(Qt::WindowModal);
    dialog_->setMinimumDuration(800);
    // The hook holds a plain pointer to the dialog owned by `dialog_`, so options() may be used
    // for a layout only while this object lives.
    options_.progress = [d = dialog_.get()](int done, int total) {
      // A maximum of 0 would turn the bar into a busy indicator, so an empty table gives 0 of 1; a
      // count past the end, such as 120 of 100, is shown as 100.
      d->setMaximum(std::max(1, total));
      d->setValue(std::min(done, std::max(1, total)));
      // setValue() on a modal dialog also processes pending events, which is how a click on the
      // button gets noticed during the layout loop.
      return !d->wasCanceled();
    };
  }
  const RenderOptions& options() const { return options_; }
  void done() {
    // Besides hiding the dialog, reset() clears its cancelled flag, so the same window can serve
    // the next layout, as the preview needs.
    if (dialog_) dialog_->reset();
  }

 private:
  RenderOptions options_;
  std::unique_ptr<QProgressDialog> dialog_;
};

}  // namespace

void ensureFonts() {
  static bool done = false;
  if (done) return;
  // Set before the search, so the lookup runs once per process even when no font is found.
  done = true;
  if (QFontDatabase::families().contains(QStringLiteral("DejaVu Sans"))) return;
  const QDir dir(QStringLiteral("/usr/share/fonts/truetype/dejavu"));
  for (const QString& f : dir.entryList({QStringLiteral("DejaVu*.ttf")}, QDir::Files))
    QFontDatabase::addApplicationFont(dir.filePath(f));
}

void preparePrinter(QPrinter& printer, const ReportForm& form, const RenderOptions& options) {
  printer.setPageLayout(pageLayout(form, options));
  // A count of 0 or below still prints one copy.
  printer.setCopyCount(std::max(1, options.copies));
  printer.setDocName(form.name);
}

PrintResult printToPdf(const ReportForm& form, DbfTable& table, const RenderOptions& options,
                       const QString& pdfPath) {
  ensureFonts();
  const int dpi = 600;
  const QPageLayout layout = pageLayout(form, options);
  // The same layout and dpi go to the writer below; a different resolution there would shift and
  // scale everything, as one inch is 600 units here.
  const ReportDocument doc = ReportDocument::build(form, table, options, layout, dpi);
  PrintResult result = resultOf(doc);
  // Returns before the target is opened, so a stopped report does not touch an existing PDF.
  if (doc.cancelled()) return result;
  QSaveFile file(pdfPath);
  if (!file.open(QIODevice::WriteOnly)) throw Error(QStringLiteral("Не удается создать файл отчета"), pdfPath);
  {
    // The inner block destroys painter and writer before commit(), so the PDF is written to its
    // end before it replaces the old file.
    QPdfWriter writer(&file);
    writer.setResolution(dpi);
    writer.setPageLayout(layout);
    writer.setCreator(QStringLiteral("orvefin"));
    writer.setTitle(form.name);
    QPainter painter;
    if (!painter.begin(&writer)) throw Error(QStringLiteral("Не удается создать файл отчета"), pdfPath);
    for (int i = 0; i < doc.pageCount(); ++i) {
      if (i > 0) writer.newPage();
      doc.paint(painter, i);
    }
    painter.end();
  }
  if (!file.commit()) throw Error(QStringLiteral("Не удается записать файл отчета"), pdfPath);
  result.printed = true;
  return result;
}

PrintResult printToPrinter(const ReportForm& form, DbfTable& table, const RenderOptions& options,
                           QPrinter& printer) {
  ensureFonts();
  preparePrinter(printer, form, options);
  PrintResult result;
  result.printed = paintOn(printer, form, table, options, result);
  // Stopping the report is a normal outcome and is returned quietly; only a device failure throws.
  if (!result.printed && !result.cancelled)
    throw Error(QStringLiteral("Принтер не готов к печати отчета %1").arg(form.name));
  return result;
}

PrintResult printDirect(const ReportForm& form, DbfTable& table, const RenderOptions& options) {
  QPrinter printer(QPrinter::HighResolution);
  return printToPrinter(form, table, options, printer);
}

PrintResult printWithDialog(const ReportForm& form, DbfTable& table, const RenderOptions& options,
                            QWidget* parent) {
  ensureFonts();
  QPrinter printer(QPrinter::HighResolution);
  // Done before the dialog opens, so it starts from the form's paper and copies; the user's
  // changes land in the same printer and paintOn() reads them back.
  preparePrinter(printer, form, options);
  QPrintDialog dialog(&printer, parent);
  PrintResult result;
  if (dialog.exec() != QDialog::Accepted) return result;
  ProgressWindow progress(options, parent);
  result.printed = paintOn(printer, form, table, progress.options(), result);
  progress.done();
  if (!result.printed && !result.cancelled)
    throw Error(QStringLiteral("Принтер не готов к печати отчета %1").arg(form.name));
  return result;
}

PrintResult printPreview(const ReportForm& form, DbfTable& table, const RenderOptions& options,
                         QWidget* parent) {
  ensureFonts();
  QPrinter printer(QPrinter::HighResolution);
  preparePrinter(printer, form, options);
  // A faulty form is reported before the window opens, not from inside its painting.
  ProgressWindow progress(options, parent);
  // A trial layout at screen resolution, of which only the counts are kept; the pages shown are
  // laid out again in the handler below.
  PrintResult result = resultOf(ReportDocument::build(form, table, progress.options(), printer.pageLayout(), 96));
  progress.done();
  if (result.cancelled) return result;
  QPrintPreviewDialog preview(&printer, parent);
  // The report's own title where the caller gave one, else the form's name.
  QString shownTitle = form.name;
  // A blank `zag` counts as none; simplified() folds line breaks and runs of blanks to fit a title
  // bar.
  if (auto z = options.vars.find(QStringLiteral("zag")); z != options.vars.end() && !z->second.text().trimmed().isEmpty())
    shownTitle = z->second.text().simplified();
  preview.setWindowTitle(QStringLiteral("Предварительный просмотр: %1").arg(shownTitle));
  std::exception_ptr failure;
  // Emitted whenever the preview needs its pages, also after a change of paper or orientation, so
  // each call lays out afresh for the printer it is given.
  QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [&](QPrinter* p) {
    try {
      PrintResult r;
      paintOn(*p, form, table, progress.options(), r);
      progress.done();
      result.pages = r.pages;
    } catch (...) {
      // An exception must not travel through Qt's event loop; it is kept here and rethrown once
      // exec() has returned.
      failure = std::current_exception();
    }
  });
  result.printed = preview.exec() == QDialog::Accepted;
  if (failure) std::rethrow_exception(failure);
  return result;
}

bool pageSetupDialog(PageSetup& setup, QWidget* parent) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageLayout(QPageLayout(QPageSize(setup.paper), setup.orientation, setup.margins, QPageLayout::Millimeter));
  QPageSetupDialog dialog(&printer, parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  const QPageLayout l = printer.pageLayout();
  setup.paper = l.pageSize().id();
  setup.orientation = l.orientation();
  // Read in millimetres, the unit they were passed in above; `setup` is changed only after the
  // dialog is accepted.
  setup.margins = l.margins(QPageLayout::Millimeter);
  return true;
}

bool printerReady() {
  const QPrinterInfo info = QPrinterInfo::defaultPrinter();
  // Only the default printer is asked; having none counts as not ready.
  return !info.isNull() && info.state() != QPrinter::Error;
}

ReportForm formOrQuick(const QString& formsFolder, const QString& name, const DbfTable& table,
                       const QString& title, bool saveQuick, bool* created) {
  const QString found = findForm(formsFolder, name);
  // Tells that no stored form was found, even if the quick one is not saved below; the pointer may
  // be null.
  if (created) *created = found.isEmpty();
  if (!found.isEmpty()) return loadForm(found);
  ReportForm form = quickReport(table, title);
  QString stem = paths::baseName(name.trimmed());
  if (!stem.isEmpty()) form.name = stem;
  // Without a usable stem, or with ".." in it, the quick form is still returned but not written to
  // disk.
  if (saveQuick && !stem.isEmpty() && !stem.contains(u"..")) {
    const QString folder = paths::resolve(formsFolder);
    QDir().mkpath(folder);
    saveForm(form, QDir(folder).filePath(stem + QStringLiteral(".frx")));
  }
  return form;
}

}  // namespace orve::report
