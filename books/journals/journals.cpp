// The journals of page 2 joined to the books-and-statements form: each journal's commands put
// into the registry and the wiring of its controls onto the page when the form mounts it. The
// page itself (page.cpp) knows none of the journals; they reach it through page.h.
#include "books/journals/balances.h"
#include "books/journals/codewriter.h"
#include "books/journals/conversions.h"
#include "books/journals/corrections.h"
#include "books/journals/extract.h"
#include "books/journals/grbs.h"
#include "books/journals/justice.h"
#include "books/journals/lease.h"
#include "books/journals/limits.h"
#include "books/journals/mbtreport.h"
#include "books/journals/movement.h"
#include "books/journals/operations.h"
#include "books/journals/page.h"
#include "books/journals/reconciliation.h"
#include "books/journals/sources.h"
#include "books/journals/targets.h"
#include "books/journals/transfers.h"
#include "books/journals/unidentified.h"

namespace orve::books::journals {

void registerCommands() {
  registerOperations();
  registerLimits();
  registerConversions();
  nev::registerUnidentified();
  registerReconciliation();
  registerCodeWriters();
  balances::registerBalances();
  targets::registerTargets();
  registerTransferJournals();
  registerGrbsJournals();
  registerLeaseJournal();
  extract::registerExtract();
  mbtreport::registerMbt();
  justice::registerJustice();
  registerCorrections();
  sources::registerSources();
  books::journalsPage.mount = [](Frame& f) {
    JournalsPage& p = mountPage(f);
    wireJusticeChoice(p);
    wireCodeWriters(p);
    wireTransferList(p);
    wireLimits(p);
    wireConversions(p);
    wireTransferOptions(p);
    grbs::wireGrbsChoice(p);
    extract::wireExtract(p);
  };
  books::journalsPage.activate = [](Frame& f) { activate(f); };
  books::journalsPage.leave = [](Frame& f) {
    if (JournalsPage* p = pageOf(f)) takeOptions(*p, false);
  };
  books::journalsPage.close = [](Frame& f) {
    if (JournalsPage* p = pageOf(f)) takeOptions(*p, true);
  };
}

}  // namespace orve::books::journals
