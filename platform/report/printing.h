// Sending a report to paper or PDF: a PDF file, the printer with or without its dialog, the
// preview window with its print button, the page setup dialog and the printer's readiness.
// Every entry lays the report out for the device at hand, so what the preview shows is what
// the printer gets. The dialog entries show a progress window with a stop button for long
// reports unless options.progress is set.
#pragma once

#include <QString>

#include "platform/report/form.h"
#include "platform/report/layout.h"

class QPrinter;
class QWidget;

namespace orve {
class DbfTable;
}

namespace orve::report {

struct PrintResult {
  int pages = 0;
  int columnPages = 0;
  int rows = 0;
  bool printed = false;    // the output was made (false: the user closed a dialog, or it was stopped)
  bool cancelled = false;  // stopped by the progress hook
};

// Writes the report as a PDF file (a new file swapped in). Throws orve::Error.
PrintResult printToPdf(const ReportForm& form, DbfTable& table, const RenderOptions& options,
                       const QString& pdfPath);
// Prints to the given printer without asking anything; options.copies copies.
PrintResult printToPrinter(const ReportForm& form, DbfTable& table, const RenderOptions& options,
                           QPrinter& printer);
// Prints to the default printer without asking anything.
PrintResult printDirect(const ReportForm& form, DbfTable& table, const RenderOptions& options);
// Prints after the printer dialog (default printer, the form's page setup, options.copies).
PrintResult printWithDialog(const ReportForm& form, DbfTable& table, const RenderOptions& options,
                            QWidget* parent = nullptr);
// Shows the preview; printed is true when the user printed from it.
PrintResult printPreview(const ReportForm& form, DbfTable& table, const RenderOptions& options,
                         QWidget* parent = nullptr);

// The printer page setup dialog over `setup`; true when the user accepted (setup is updated).
bool pageSetupDialog(PageSetup& setup, QWidget* parent = nullptr);
// A default printer exists and is not in an error state.
bool printerReady();

// Sets the paper, orientation, margins and copies of a printer from the form and options.
void preparePrinter(QPrinter& printer, const ReportForm& form, const RenderOptions& options);

// Makes sure the DejaVu families are known to the font database (Cyrillic in every output).
void ensureFonts();

// The form `name` of `formsFolder`; when there is none a quick report over the table's fields is
// built and, when `saveQuick` is set, written to the folder under that name for later shaping.
// `created` tells which happened.
ReportForm formOrQuick(const QString& formsFolder, const QString& name, const DbfTable& table,
                       const QString& title, bool saveQuick, bool* created = nullptr);

}  // namespace orve::report
