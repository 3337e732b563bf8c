// The text slots of the statutory forms: see statforms.h.
#include "output/statforms.h"

#include <QRegularExpression>

#include "platform/core/codepage.h"
#include "platform/mem/varstore.h"

namespace orve::output {

namespace {

// A part match that ignores case, so "f0504058" takes in both f05040581.xlt and f05040582.xlt, and
// "f_mbt10" also finds the keyed name "f_mbt10-zharpl.xlt".
bool has(const QString& rbasa, const char* part) {
  return rbasa.contains(QString::fromUtf8(part), Qt::CaseInsensitive);
}
// Compares the whole name, extension included, apart from case and outer blanks. A keyed name such
// as "f_mbt10-zharpl.xlt" does not equal its plain form here; has() is the test that finds it.
bool is(const QString& rbasa, const char* name) {
  return rtrim(rbasa).trimmed().compare(QString::fromUtf8(name), Qt::CaseInsensitive) == 0;
}

Value v(const char* name) { return stateValue(QString::fromLatin1(name)); }

// A period the statements write into their titles (" за период с 01/01/2026 по 31/12/2026"),
// with its dates as the forms print dates, "01.01.2026".
QString withDotDates(QString text) {
  // The lookarounds refuse a date with a further digit at either end, so "101/01/2026" is left
  // alone.
  static const QRegularExpression date(QStringLiteral("(?<!\\d)(\\d{2})/(\\d{2})/(\\d{4})(?!\\d)"));
  std::vector<QRegularExpressionMatch> found;
  for (QRegularExpressionMatchIterator it = date.globalMatch(text); it.hasNext();) found.push_back(it.next());
  // Matches are gathered before the text changes and replaced from the last to the first, so the
  // offsets of those still to come hold. A date the calendar lacks, such as 31/02/2026, keeps its
  // slashes.
  for (auto m = found.rbegin(); m != found.rend(); ++m)
    if (QDate::fromString(m->captured(0), QStringLiteral("dd/MM/yyyy")).isValid())
      text.replace(m->capturedStart(0), m->capturedLength(0), m->captured(1) + u'.' + m->captured(2) + u'.' + m->captured(3));
  return text;
}
// A value that is not text passes unchanged, so a real date reaches the slot as a date and not as
// a string.
Value period(const char* name) {
  const Value value = v(name);
  return value.isText() ? Value(withDotDates(value.text())) : value;
}

// A year of `grgod` moved on by `by`.
QString yearAfter(int by) {
  // With `grgod` "2026", by = 1 gives "2027". A `grgod` that is no whole number gives an empty
  // text, which callers can test for.
  bool ok = false;
  const int y = stateText(QStringLiteral("grgod")).trimmed().toInt(&ok);
  return ok ? QString::number(y + by) : QString();
}

// A value as the slots show it, followed by a text: dates day/month/year.
QString shown(const Value& value) {
  if (value.isDate()) return value.date().isValid() ? value.date().toString(QStringLiteral("dd/MM/yyyy")) : QString();
  if (value.isText()) return value.text();
  if (value.isNumber()) return value.number().toString();
  return QString();
}

// An amount with two decimals and a point.
QString twoDecimals(const Value& value) {
  // The amount leaves as text, so its two decimals are fixed here: 12.5 becomes "12.50". Text that
  // does not parse as a number becomes "0.00".
  if (value.isNumber()) return value.number().round(2).toString(2);
  const QString t = value.isText() ? value.text().trimmed() : QString();
  if (const auto d = Decimal::parse(t.toStdString())) return d->round(2).toString(2);
  return QStringLiteral("0.00");
}

// The signatures of one kind: slots 6, 7, 8 the posts, 9, 10, 11 the names.
void signatures(Slots& s, const char* kind, std::initializer_list<int> order) {
  int i = 0;
  // `order` says which signatory takes each place: {1, 3, 2} with kind "P" puts podpP1, podpP3,
  // podpP2 into 6, 7, 8 and the matching fioP names into 9, 10, 11. A fourth entry would run from
  // the posts into slot 9.
  for (int n : order) {
    s[6 + i] = stateValue(QStringLiteral("podp%1%2").arg(QLatin1String(kind)).arg(n));
    s[9 + i] = stateValue(QStringLiteral("fio%1%2").arg(QLatin1String(kind)).arg(n));
    ++i;
  }
}

}  // namespace

Value stateValue(const QString& name) {
  // A name missing from the store reads as empty text, so the slot builders can ask for state that
  // the browse's owner did not leave.
  std::optional<Value> found = VarStore::global().find(name);
  return found ? *found : Value(QString());
}

QString stateText(const QString& name) { return shown(stateValue(name)); }

QString budgetTitle() {
  return stateText(QStringLiteral("grim")).contains(QStringLiteral("Ульдин"))
             ? QStringLiteral("Бюджет Ульдинского района")
             : QStringLiteral("Бюджет муниципального района");
}

QString kindOfFunds() {
  // The same case-sensitive test as in budgetTitle(), so the title and the kind of funds change
  // together.
  return stateText(QStringLiteral("grim")).contains(QStringLiteral("Ульдин"))
             ? QStringLiteral("собственные, за счет субвенций")
             : QString();
}

const QStringList& statutoryForms() {
  static const QStringList names = {
      "f0504062.xlt", "f05040571.xlt", "f05040572.xlt", "f05040581.xlt", "f05040582.xlt", "f0511009.xlt",
      "sob_doh.xlt",  "f0504083.xlt",  "veddkd4.frx",   "veddkdp1.frx",  "f0511015.xlt",  "dolg.frx",
      "dolg11.frx",   "dolg12.frx",    "dolg2.frx",     "dolg4.frx",     "dolg6.frx",     "reepp6.xlt",
      "f_mbt.xlt",    "f_mbt1.xlt",    "f_mbt10.xlt",   "f_mbt11_.xlt",  "f_mbt11.xlt",   "f_mbt10_.xlt",
      "f_mbt805.xlt", "f_mbt8051.xlt", "f0504805.xlt",  "zhurnal8.frx",  "glknd2.frx",    "f36npa.xlt",
      "f0504833.xlt", "fispot.xlt",    "redohad.xlt",   "redohadb.xlt",  "f0504036.xlt"};
  return names;
}

QString nextMonth(const QString& m2) {
  bool ok = false;
  int n = m2.trimmed().toInt(&ok);
  if (!ok) n = 0;
  // The month wraps round the year: "3" gives "04", and "12" gives 12 % 12 + 1, that is "01".
  // Unreadable text counts as 0 and also gives "01". Adding 12 before the second remainder keeps a
  // negative number in range.
  return QStringLiteral("%1").arg(((n % 12) + 12) % 12 + 1, 2, 10, QLatin1Char('0'));
}

QString monthName(const QDate& date) {
  static const char* const names[] = {"январь", "февраль", "март",     "апрель",  "май",    "июнь",
                                      "июль",   "август",  "сентябрь", "октябрь", "ноябрь", "декабрь"};
  return date.isValid() ? QString::fromUtf8(names[date.month() - 1]) : QString();
}

Slots perAccountSlots(const QString& rbasa, const AccountKey& k, const QDate& date) {
  Slots s;
  const bool f62 = is(rbasa, "f0504062.xlt");
  const bool loans1 = is(rbasa, "f05040571.xlt");
  const bool debt1 = is(rbasa, "f05040581.xlt");
  const bool debt = has(rbasa, "f0504058");
  // An account without an organisation is shown under its key.
  const QString org = k.org.trimmed().isEmpty() ? k.key : k.org;
  s[1] = v("grim");
  s[2] = v("zag");
  s[3] = org;
  // Slot 4 is blank for f0504062, the account number for f05040581 and `rrasd` for the rest.
  s[4] = f62 ? Value(QString()) : debt1 ? k.nomsch : v("rrasd");
  s[5] = (loans1 || debt1) ? Value(org) : v("zag000");
  if (f62)
    signatures(s, "P", {1, 3, 2});
  else
    signatures(s, "O", {1, 2, 3});
  const bool ownTitle = f62 || is(rbasa, "f05040572.xlt");
  s[12] = ownTitle ? Value(budgetTitle()) : v("ndnk1");
  s[13] = ownTitle ? Value(kindOfFunds()) : v("ndnk2");
  s[14] = ownTitle ? v("zagxl") : v("ndnk3");
  s[15] = Value(date);
  // Slots 16 to 19 exist for the two f0504058 forms alone; for other forms the map has no such
  // keys.
  if (debt) {
    s[16] = k.dv0;
    s[17] = k.dgash;
    s[18] = v("mes11");
    s[19] = shown(v("dat2kr")) + QStringLiteral("г.");
  }
  s[20] = v("vvvrkr");
  return s;
}

Slots registerSlots(const QString& rbasa, const QDate&) {
  Slots s;
  const bool f009 = is(rbasa, "f0511009.xlt");
  s[1] = v("grim");
  s[2] = period("zagd");
  // In f0511009 slots 3 and 4 carry two amounts; in other registers the same slots carry a post
  // and a name.
  s[3] = f009 ? Value(twoDecimals(v("rrrost00"))) : v("podpP2");
  s[4] = f009 ? Value(twoDecimals(v("rrrost1"))) : v("fioP2");
  s[5] = v("rdv");
  s[6] = v("rchet");
  s[9] = v("fioO1");
  s[10] = v("fioO2");
  s[11] = v("fioO3");
  s[12] = budgetTitle();
  return s;
}

// stateText() turns a date into day/month/year text first, so `zagd` ends up with points whether
// it holds a date or a text.
Slots inventorySlots(const QDate& date) {
  // The list's title part " от <date> г." goes in without its leading blank.
  return {{1, v("grim")}, {2, Value(withDotDates(stateText(QStringLiteral("zagd")).trimmed()))}, {15, Value(date)}};
}

// The common slots are filled first and the blocks for single forms then overwrite some of them,
// so the order of the blocks matters. A name may match several blocks, and the last one to write a
// slot wins.
Slots journalSlots(const QString& rbasa, const QDate& date, const JournalLookups& x, bool* okpoWarning) {
  Slots s;
  if (okpoWarning) *okpoWarning = false;
  const bool okpoEmpty = stateText(QStringLiteral("vvvokpo")).trimmed().isEmpty();
  const QDate kdr = v("kdr").isDate() ? v("kdr").date() : QDate();
  if (!has(rbasa, "f0504833")) {
    s[8] = nextMonth(stateText(QStringLiteral("m2")));
    s[2] = v("m3");
    // The year of "на 1 <m3>": a December report is as of 1 January of the next year.
    const QString y = yearAfter(stateText(QStringLiteral("m2")).trimmed() == QLatin1String("12") ? 1 : 0);
    // A `grgod` that cannot be counted on goes in as it stands.
    s[kAsOfYearSlot] = y.isEmpty() ? v("grgod") : Value(y);
    bool isMonth = false;
    const int month = stateText(QStringLiteral("m2")).trimmed().toInt(&isMonth);
    // The year 2000 and day 1 merely make a valid date to take the month's name from.
    s[kReportMonthSlot] = Value(isMonth && month >= 1 && month <= 12 ? monthName(QDate(2000, month, 1)) : QString());
  }
  s[1] = v("grim");
  s[3] = v("grgod");
  s[4] = v("podpb1");
  s[5] = v("podpb2");
  s[6] = v("fiob1");
  s[7] = v("fiob2");
  s[9] = v("podpO2");
  s[10] = v("fioO2");
  s[12] = budgetTitle();
  // This replaces the year put into slot 3 above.
  if (is(rbasa, "reepp6.xlt")) s[3] = v("m2");
  // "redohad" matches both redohad.xlt and redohadb.xlt; the exact tests inside tell them apart.
  if (is(rbasa, "f0511015.xlt") || has(rbasa, "redohad")) {
    s[13] = v("kdr");
    s[16] = monthName(kdr);
    s[14] = v("fioO1");
    s[15] = v("fioO2");
    if (is(rbasa, "redohad.xlt")) s[15] = v("prub");
    // Slots 5 and 6 change from a post and a name to the two years after `grgod`: 2027 and 2028
    // for 2026.
    if (is(rbasa, "redohadb.xlt")) {
      s[5] = yearAfter(1);
      s[6] = yearAfter(2);
    }
  }
  if (has(rbasa, "fispot")) {
    s[16] = period("zagp");
    // The day of printing by the computer's clock, not the `date` passed in.
    s[18] = Value(QDate::currentDate());
    s[4] = v("podpO1");
    s[5] = v("podpO2");
    s[6] = v("fioO1");
    s[7] = v("fioO2");
  }
  if (has(rbasa, "f0504833")) {
    // An empty `vvvokpo` does not stop the form: the slots are still filled, and the caller learns
    // of it through the flag if it passed one.
    if (okpoEmpty && okpoWarning) *okpoWarning = true;
    s[15] = v("rdv");
    s[13] = v("vvvokpo");
    s[16] = period("zagp");
    s[18] = period("zagp0");
    s[17] = x.controllerInn;
    s[20] = x.kppBefore;
    s[6] = v("podpO1");
    s[7] = v("fioO1");
  }
  if (has(rbasa, "zhurnal8") || has(rbasa, "glknd2")) {
    s[35] = v("nzhur");
    s[16] = monthName(kdr);
    s[13] = v("kdr");
    s[4] = v("podpP1");
    s[5] = v("podpP2");
    s[6] = v("fioP1");
    s[7] = v("fioP2");
    s[30] = v("zag");
  }
  if (has(rbasa, "f0504805")) {
    if (okpoEmpty && okpoWarning) *okpoWarning = true;
    s[16] = period("zagp");
    s[17] = v("unamwe");
    s[20] = v("kod999");
    s[15] = Value(date);
    s[13] = v("vvvokpo");
    s[14] = v("vvvrkr");
    // Without an `organisation` lookup both parts stay empty, and so do slots 19 and 18.
    const auto [rk, okato] =
        x.organisation ? x.organisation(stateText(QStringLiteral("unamwe")).trimmed()) : std::pair<QString, QString>();
    s[19] = rk;
    s[18] = okato;
  }
  s[39] = stateText(QStringLiteral("grinn")).trimmed();
  if (has(rbasa, "f0504036")) {
    s[15] = Value(date);
    s[13] = v("vvvokpo");
    s[16] = period("zagp");
  }
  // Matches f_mbt805 and f_mbt8051. `grim` moves from slot 1 to 17 to make room for `nglav`, and
  // the signatures move to 6 to 11, posts first.
  if (has(rbasa, "f_mbt805")) {
    const QString kod1 = stateText(QStringLiteral("kod1"));
    std::pair<QString, QString> names;
    // The lookup is skipped for a blank code, leaving both names empty.
    if (!kod1.trimmed().isEmpty() && x.additionalNames) names = x.additionalNames(kod1.trimmed());
    s[16] = v("zag1");
    s[1] = v("nglav");
    s[17] = v("grim");
    s[20] = kod1;
    s[24] = v("kod0");
    s[18] = names.first;
    s[22] = names.second;
    s[15] = Value(date);
    s[14] = kod1.left(3);
    s[19] = v("vvvrkr");
    s[23] = v("vvvokpo");
    s[27] = v("vvvkpp");
    s[8] = v("podpO3");
    s[6] = v("podpO1");
    s[7] = v("podpO2");
    s[11] = v("fioO3");
    s[9] = v("fioO1");
    s[10] = v("fioO2");
  }
  // "f_mbt" is also the start of the f_mbt10, f_mbt11 and f_mbt805 names, so these are excluded by
  // hand; f_mbt.xlt and f_mbt1.xlt remain. A new form whose name begins with f_mbt lands here
  // unless it is excluded too.
  if (has(rbasa, "f_mbt") && !has(rbasa, "f_mbt10") && !has(rbasa, "f_mbt11") && !has(rbasa, "805")) {
    s[3] = v("zagsw");
    s[14] = v("podpO1");
    s[15] = v("fioO1");
    s[13] = kdr.isValid() ? kdr.toString(QStringLiteral("dd.MM.yyyy")) : QString();
  } else if (has(rbasa, "f_mbt10") || has(rbasa, "f_mbt11")) {
    s[3] = v("zagsw");
  }
  if (has(rbasa, "dolg")) s[14] = v("fioI1");
  // Both spellings are tested because is() compares the extension as well.
  if (is(rbasa, "veddkdp1.frx") || is(rbasa, "veddkdp1")) {
    s[34] = v("main1");
    s[35] = v("uslkod");
  }
  return s;
}

}  // namespace orve::output
