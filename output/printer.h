// The report writer of platform/report behind the print button: report forms looked up in the
// workstation folder, then the program folder, then among the layouts built into the program
// (":/forms/<name>.frx", which each subsystem adds for the browses it opens). A quick report
// made for a table without a form is written into the workstation folder under the form's name.
//
// Our report writer lays every page of columns of a wide form out in one preview and one print,
// so it leaves `sledptch` at 0: the button asks about further pages only for forms that page
// through their columns one run at a time.
#pragma once

#include "output/printbtn.h"
#include "platform/report/form.h"

namespace orve::output {

class ReportPrinter : public PrintWriter {
 public:
  bool formExists(const QString& form) override;
  void pageSetup() override;
  void createQuick(const QString& form, DbfTable& table) override;
  bool preview(const QString& form, DbfTable& table, const QString& clauses) override;
  bool printCopy(const QString& form, DbfTable& table, const QString& clauses) override;
  bool printerReady() override;

  // The form of that name (see the top of this file); throws orve::Error when there is none.
  static report::ReportForm load(const QString& form);

 private:
  report::PageSetup setup_;
  bool setupChosen_ = false;
};

}  // namespace orve::output
