// The record tool bar's memorial-order buttons "МО" (`bcmemordbutton`, Click and RightClick),
// "мо9" (`bcmemord1button`) and its save button "ЗАПИСЬ" (`bcsavebutton`). Each press picks
// its branch by the browse name `mgrbrw`, computes its order into work tables of the
// workstation folder and shows it in a nested browse on the same tool bar, or stores what the
// open browse shows.
#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "books/ledger/closing.h"

namespace orve::ui {
class BrowseWindow;
}

namespace orve::books::orders {

// "МО": Click (right false) and RightClick (right true).
void memorialOrder(bool right);
// "мо9": the nine-digit order of year closing in `kgzak`.
void nineDigitPress();
// "ЗАПИСЬ".
void savePress();

// The commands "bcmemordbutton", "bcmemordbuttonRight", "bcmemord1button", "bcsavebutton".
void registerOrders();

// Runs once when a browse of these presses has opened (tests act in it here).
std::function<void(ui::BrowseWindow&)>& orderOpened();

// The order lines of a work table (`q29`, `q39`) and back.
std::vector<closing::OrderLine> readOrderLines(const QString& path);
void writeOrderLines(const QString& path, const std::vector<closing::OrderLine>& lines);

}  // namespace orve::books::orders
