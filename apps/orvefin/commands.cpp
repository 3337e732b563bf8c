// The commands of the subsystems this build holds, put into the shell's command registry.
#include "apps/orvefin/commands.h"

#include "books/drilldown/vdkdf1.h"
#include "books/drilldown/vdkdf2.h"
#include "books/drilldown/veddf1.h"
#include "books/journals/page.h"
#include "books/ledger/formot1.h"
#include "books/ledger/orderbar.h"
#include "debtbook/dkexport.h"
#include "debtbook/formkred.h"
#include "debtbook/importdk.h"
#include "docreports/panel.h"
#include "exchange/formotra.h"
#include "exchange/telarchive.h"
#include "exchange/receive/reports.h"
#include "import/completion.h"
#include "import/for_impv.h"
#include "import/fot_imp.h"
#include "import/lease.h"
#include "import/readers.h"
#include "import/run.h"
#include "import/v_imp.h"
#include "maintenance/arj/arj.h"
#include "maintenance/backup/zipcopy.h"
#include "maintenance/service/commands.h"
#include "maintenance/versions/commands.h"
#include "maintenance/versions/pstruc.h"
#include "output/formexl.h"
#include "output/gridexl.h"
#include "refdata/dokum.h"
#include "refdata/kgf1.h"
#include "output/printbtn.h"
#include "refdata/klasfix.h"
#include "refdata/mprbrw.h"
#include "refdata/mprdog.h"
#include "shell/browsekit.h"
#include "shell/commands.h"
#include "shell/decorator.h"
#include "shell/recalc.h"
#include "shell/startup.h"
#include "shell/state.h"
#include "statement/formad.h"
#include "stmtimport/fimp1c.h"
#include "workstation/commands.h"

namespace orve::app {


// The daily backup with the session's values.
static void zipcopyCommand(const shell::CommandArgs& args) {
  backup::CopyState s{shell::puth.get(), shell::grptbc.get(), shell::grptcp.get(), shell::basebdg.get()};
  backup::zipcopy(s, args.empty() ? QString() : args.front().text());
  shell::grptcp = s.grptcp;
  if (!s.basebdg.isEmpty()) shell::basebdg = s.basebdg;
}

void registerCommands() {
  auto& c = shell::Commands::instance();
  workstation::registerCommands();
  service::registerCommands();
  versions::registerCommands();
  // A structure correction whose write-back was stopped half-way is finished before the
  // program reads the database.
  shell::databaseCheck() = versions::recoverWriteBack;
  books::registerCommands();
  books::journals::registerCommands();
  books::drilldown::vdkdf1::registerCard();
  books::drilldown::vdkdf2::registerCard();
  books::drilldown::veddf1::registerCard();
  books::orders::registerOrders();
  docreports::registerPanel();
  debtbook::registerCommands();
  // The debt book's transfer archive goes through the ARJ layer.
  debtbook::setPackFile([](const QString& archive, const QString& file) {
    if (arj::archiver().isEmpty()) return debtbook::Packed::Missing;
    return arj::addFile(archive, file).ok ? debtbook::Packed::Done : debtbook::Packed::Failed;
  });
  // The debt book's import reaches the ARJ layer, which builds after it.
  debtbook::dkArchiver() = [] { return arj::archiver(); };
  debtbook::dkExtract() = [](const QString& archive, const QString& folder, const QString& member) {
    const arj::Outcome o = arj::extractMember(archive, folder, member);
    return debtbook::DkExtracted{o.ok, o.message};
  };
  import::registerCommands();
  exchange::registerCommands();
  // The transfer form's exchange archive goes through the ARJ layer, which builds after it.
  exchange::telPacker() = arj::addFilesListed;
  exchange::telArchiverFound() = [] { return !arj::archiver().isEmpty(); };
  exchange::telBaseCopy() = [](const QString& archive, const QString& folder) {
    arj::Selection s;
    s.exclusions = {QStringLiteral("*.exe"), QStringLiteral("*.arj")};
    s.recursive = true;
    const arj::Outcome o = arj::addFolder(archive, folder, s);
    return o.ok && arj::test(archive).ok;
  };
  exchange::receive::registerPresses();
  import::registerForImpv();
  import::setImportRun(import::importByDescription);
  import::registerCompletion();
  import::lease::registerLease();
  import::registerReaders();
  import::registerStatementImport();
  shell::registerDecorator();
  shell::registerRecalc();
  c.add(QStringLiteral("zipcopy"), zipcopyCommand);
  c.add(QStringLiteral("formad"), [](const shell::CommandArgs&) { statement::formad(); });
  // The 1C import form, which the statement's "Формат 1С" opens over the tables it made.
  c.add(QStringLiteral("fimp_1c"), [](const shell::CommandArgs&) { stmtimport::fimp_1c(); });
  // The Excel report generator and the grid snapshot that feeds it, which the record tool
  // bar's "exl" runs.
  c.add(QStringLiteral("formexl"), [](const shell::CommandArgs&) { output::formexl(); });
  c.add(QStringLiteral("grid_exl"), [](const shell::CommandArgs& a) {
    if (a.size() == 1 && a[0].isText()) output::grid_exl(a[0].text());
  });
  // The record tool bar's print button: report forms and the statutory Excel forms.
  output::registerPrintButton();
  refdata::registerBrowser();
  refdata::registerFixUps();
  refdata::registerContracts();
  refdata::registerLedgerLists();
  refdata::cleanup::registerCleanup();
}

}  // namespace orve::app
