// "Карточка доходов" (`Command3` of page 1): the revenue card written into the work table `q27`
// and shown as browse "kd" (report form `dkniga`). The click is a plain function over the shared
// state and the page's controls; `browseHook` of the statement stands in for the browse in tests.
#pragma once

#include "books/ledger/kardoh.h"

class QVBoxLayout;
class QWidget;

namespace orve::books {

struct Frame;

kardoh::RevenueParams revenueParams(const Frame* f);
// The click: true when a card was computed.
bool command3Click(const Frame* f);
void mountRevenueCard(const Frame& f, QWidget* parent, QVBoxLayout* buttons);

}  // namespace orve::books
