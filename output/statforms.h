// The statutory forms of the print button: what goes into the text slots of each form's
// template. Plain functions over the shared working state (the titles, signatures and dates the
// browse's owner left), so tests call them without a workbook.
//
// Every slot not named for a form stays empty; the writer trims the texts it puts into cells.
// Dates are the writer's date (`kdr`) written day/month/four-digit year.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>

#include "platform/core/value.h"

namespace orve::output {

using Slots = std::map<int, Value>;

// A shared value by name, the empty text when nobody has set it.
Value stateValue(const QString& name);
QString stateText(const QString& name);

// Slot 12 of most forms: "Бюджет Ульдинского района" when `grim` holds "Ульдин", else
// "Бюджет муниципального района". Slot 13 of the per-account cards: the kind of funds.
QString budgetTitle();
QString kindOfFunds();

// The report names of the statutory forms, one template each.
const QStringList& statutoryForms();

// What a key of a per-account form gives its slots.
struct AccountKey {
  QString key;
  QString org;    // the key's organisation (slot 3 falls back to the key)
  Value nomsch;   // account of the contract (state-debt cards)
  Value dv0;      // start and end dates of the contract
  Value dgash;
};
Slots perAccountSlots(const QString& rbasa, const AccountKey& key, const QDate& date);
Slots registerSlots(const QString& rbasa, const QDate& date);
Slots inventorySlots(const QDate& date);

// What the journal forms read beyond the shared state.
struct JournalLookups {
  QString controllerInn;  // form 0504833: the controller's INN
  QString kppBefore;      // form 0504833: the KPP noted before the reporting settings were read
  // Notice 0504805: `rk` and `okato` of the first `bsporg1` row whose trimmed `korg` is the
  // given one ({"", ""} when none).
  std::function<std::pair<QString, QString>(const QString& korg)> organisation;
  // Notice by chapter: the name and the additional name of a code of additional classification.
  std::function<std::pair<QString, QString>(const QString& kod1)> additionalNames;
};
// Our slot of the journal forms beside those of the public templates: the year of the title's
// as-of date "на 1 <m3> <year> г." (`grgod`, the next year after a December report).
inline constexpr int kAsOfYearSlot = 40;
// Our slot of the journals of operations: the report month's name, for their title
// "за <month> <year> г." (`m2` read as a number; empty when it is none).
inline constexpr int kReportMonthSlot = 38;
// The slots of a journal form in the order of their steps (a later step overwrites an earlier
// one). `okpoWarning` is set when the form warns of an empty OKPO.
Slots journalSlots(const QString& rbasa, const QDate& date, const JournalLookups& lookups, bool* okpoWarning = nullptr);

// The month after the two-digit month `m2` ("01" after "12"; not a number counts as 0).
QString nextMonth(const QString& m2);
// The month's name in the nominative ("март").
QString monthName(const QDate& date);

}  // namespace orve::output
