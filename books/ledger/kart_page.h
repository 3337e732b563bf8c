// "Расчёт карточки" (`Command8` of page 1): the account card written into the work table `q10`
// and shown as browse "kar_ved" (report form `kart`, or `kart2` with the additional
// classification). The click is a plain function over the shared state and the page's controls,
// so a test runs it without clicking; `browseHook` of the statement stands in for the browse.
#pragma once

#include "books/ledger/kart.h"

class QVBoxLayout;
class QWidget;

namespace orve::books {

struct Frame;

inline const char* const kChooseCardAccount = "Уточните код счёта.";

// The card's parameters from the shared state and, when `f` is given, the page's controls.
kart::CardParams cardParams(const Frame* f);
// The click: true when a card was computed.
bool command8Click(const Frame* f);
void mountCard(const Frame& f, QWidget* parent, QVBoxLayout* buttons);

}  // namespace orve::books
