// The page "Карточки" of the credits form: the choice of card kind, document kind, creditor and
// contract with their cancels, the period, the card settings ("Настройка параметров": the kind
// "1" rows of ispol\ustdolg.dbf) and "Расчет карточки", which runs the program of the card.
// The choices are left in the form's shared values (formvars.h, kuifd.h) and in the marks "*"
// of the page's work tables q05, q01 and q02 of the workstation folder, where the programs read
// them.
//
// The creditor and contract lists come from one query per choice over the postings of the
// period on the kind's accounts and the opening balances, values bound.
//
// The settings browse holds the table's file lock from its opening to its closing: another
// workstation meanwhile gets the view mode and the file is not written. The rows the edit mode
// adds when it opens and the deletion marks at its closing are one transaction each.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QWidget;

namespace orve::ui {
class BrowseWindow;
}

namespace orve::debtbook {

// A document kind of `q05`: its text and card kind.
struct DocumentKind {
  QString pim, rasd;
};
struct Contract {
  QString ndog;
  QDate ddog;
};

// The creditors' contracts of a document kind: its accounts (`ndnk` of the table `accounts`, blanks
// removed) on either side of the postings of `td01` from `from` to `to`, and on every balance
// of `ved00`, each counterparty named from `bsporg1` (blank when it lacks one). Real paths;
// empty: the table is missing. `tick` is called now and then and may stop the query.
struct CreditorSources {
  QString accounts, td01, bsporg1, ved00;
};
struct CreditorContract {
  QString korg, ndog;
  QDate ddog;
};
std::vector<CreditorContract> creditorContracts(const CreditorSources& src, const QDate& from, const QDate& to,
                                                const std::function<bool()>& tick = {});

// Option `option` (1..6) of "Виды карточек": `rasdkr`, `zagv2`, every choice cleared; the
// document kinds of that card kind (none chosen).
std::vector<DocumentKind> chooseCardKind(int option);
// Every row of q05 (the list as the page's preparation shows it).
std::vector<DocumentKind> allDocumentKinds();
// A document kind chosen: its mark, `rr1`, `rr2`, `zag0`, its accounts (q15), the creditors'
// contracts of the period (q08) and the creditors, sorted (q01, returned).
QStringList chooseDocumentKind(const DocumentKind& kind);
// A creditor chosen: its mark, `rskorg`, its contracts (q02, returned), `prpr` 0.
std::vector<Contract> chooseCreditor(const QString& korg);
// The contract at `row` of q02 chosen: its mark, `rndog`, `rddog`, `prpr` 1.
void chooseContract(int row);
// The double clicks.
void cancelDocumentKind();
void cancelCreditor();
void cancelContract();

// "Расчет карточки": the refusals, then the program of the card kind.
void raschetKartochki();
// Which program computes the card: "kuifd1", "kuifd057", "kuifd0572", "kuifd083" or "kuifd".
QString cardProgram(const QString& cardKind, const QString& docKind, const QString& vidbud);

// "Настройка параметров" of the page.
void cardSettings();
std::function<void(ui::BrowseWindow&)>& cardSettingsOpened();
// The eight document kinds every edit of an empty list of cards 4 to 6 starts with.
struct DefaultKind {
  const char *rasd, *podrasd, *im;
};
const std::vector<DefaultKind>& defaultKinds();

// Connects the controls of the page; `prepareCardsPage` runs when the page is entered.
void wireCardsPage(QWidget* page);
void prepareCardsPage(QWidget* page);

}  // namespace orve::debtbook
