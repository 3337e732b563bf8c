// The print button `bcprintbutton` of the record tool bar: prints the open browse through its
// report form, or fills the browse's statutory form (statforms.h) from its workbook template.
//
// The browse's owner leaves the browse state (`basa`, `rbasa`, titles, its own title values)
// before it opens the browse; a click reads that state and takes one of the paths of
// `printPath`. The Excel paths write their work tables (q31, q01, q28, q44, q23, q10, q22) and
// the working copies of templates into the workstation folder only, each table written beside
// its final name and renamed over it, so a print killed half-way leaves the old table or the
// new one whole, never a mixture. Master templates are only read.
//
// Where the pieces come from:
//   templates      the database folder's NVERS when it holds the form's template, else the
//                  program folder's OT_EXL (where the build installs ours, see templates.h)
//   report forms   the workstation folder (quick reports made on the spot land there), the
//                  program folder, then the layouts built into the program (":/forms/")
#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace orve {
class DbfTable;
}

namespace orve::output {

// The paths of a click, chosen by `rbasa`.
enum class PrintPath { PerAccount, Register, Inventory, Journal, ReportForm };
PrintPath printPath(const QString& rbasa);

// The template of a report name: its report-form extension replaced by ".xlt" ("glknd2.frx",
// "glknd2" → "glknd2.xlt"); a name ending in ".xlt" stays.
QString templateNameOf(const QString& rbasa);

// The template of a form as the journal of browse `browse` lays it out, for a form that
// journals of different tables print: "<form>-<browse>.xlt" ("f_mbt10.xlt", "zharpl" →
// "f_mbt10-zharpl.xlt"); empty without a browse name.
QString keyedTemplateName(const QString& rbasa, const QString& browse);

// The stored templates folder for a template name (see the top of this file).
QString templatesFolder(const QString& templateName);

// The working name of a key of a per-account form: the trimmed key without blanks, points and
// slashes, followed by ".xlt"; empty when what is left holds anything but letters, digits, "_"
// and "-" (such a key gets no working copy and its template is reported missing).
QString workingName(const QString& key);

// The report writer as the print button uses it. The program's is the report writer of
// platform/report; tests give recording ones.
class PrintWriter {
 public:
  virtual ~PrintWriter() = default;
  // A click begins (the writer forgets the pages of columns of the last one).
  virtual void begin() {}
  virtual bool formExists(const QString& form) = 0;
  // The printer page set-up dialog.
  virtual void pageSetup() = 0;
  // A quick report over every field of `table` saved under the name `form`.
  virtual void createQuick(const QString& form, DbfTable& table) = 0;
  // The form to the printer with its prompt and preview, `clauses` appended; false when the
  // user left the preview without printing (Esc). A wide form leaves `sledptch` at the first
  // column of its next page of columns.
  virtual bool preview(const QString& form, DbfTable& table, const QString& clauses) = 0;
  // One copy to the printer without dialog or preview; false when it was stopped.
  virtual bool printCopy(const QString& form, DbfTable& table, const QString& clauses) = 0;
  virtual bool printerReady() = 0;
};

// The writer the button uses (nullptr: the report writer of platform/report again).
void setPrintWriter(std::shared_ptr<PrintWriter> writer);
std::shared_ptr<PrintWriter> reportWriter();

// Told of every workbook the button fills, before the writer opens the template: the template
// name and the stored templates folder it is read from (tests record the dispatch with it).
void setExportObserver(std::function<void(const QString& templateName, const QString& folder)> observer);

// The Click of `bcprintbutton`.
void bcprintbutton();

// The command "bcprintbutton" in the command registry.
void registerPrintButton();

}  // namespace orve::output
