/*
 * Turns a lower budget's monthly report into ReportRow vectors, by way of a workbook or of an
 * exchange archive, and leaves them pending for the entry button. Both routes finish in endRoad,
 * which writes the pending rows and then presses that button. The archive route runs as a chain of
 * gates (source, member file, month, district rows, preview), and a gate that refuses ends it
 * before the stored month table is touched. At the centre, centreRows filters and totals the rows
 * before they replace the stored ones; elsewhere budgetRows takes each row it is given.
 * registerPresses ties these routes to the buttons.
 */
#include "exchange/receive/reports.h"
#include "exchange/receive/rees0.h"

#include <QFile>
#include <QLineEdit>
#include <QSet>

#include "exchange/formotra.h"
#include "exchange/formvars.h"
#include "exchange/receive/reftables.h"
#include "platform/core/codepage.h"
#include "platform/core/paths.h"
#include "platform/ui/interaction.h"
#include "shell/areas.h"
#include "shell/state.h"

namespace orve::exchange::receive {
namespace {

const QString kNoReport = QStringLiteral("Отчета за месяц нет.");
// The key is page number, slash, button name; press() looks it up in the same table that
// registerPresses fills, so the spelling has to match an entry there.
const QString kEntry = QStringLiteral("1/Bcdobutton4");
const QString kMember = QStringLiteral("O65001.dbf");

QString dbFolder() { return paths::resolve(shell::puth.get()); }

// The scheme's lines by code (trailing blanks not significant).
const Line* schemeLine(const std::vector<Line>& scheme, const QString& kod) {
  // The first match wins. The pointer refers into `scheme`, so it may be used only while that
  // vector lives unchanged.
  for (const Line& l : scheme)
    if (compareText(l.kod, kod) == 0) return &l;
  return nullptr;
}

std::vector<Line> schemeOf(bool right) {
  const QString path = paths::resolveIn(dbFolder(), right ? QStringLiteral("tsp3n.dbf") : QStringLiteral("tsp428.dbf"));
  // A missing scheme table is no error: with an empty scheme no lookup matches, and centreRows
  // keeps the section taken from `KL`.
  if (!QFile::exists(path)) return {};
  auto t = DbfTable::open(path, OpenMode::Shared);
  return readLines(*t);
}

const QStringList kPreviewFields{QStringLiteral("KL"), QStringLiteral("ORG"), QStringLiteral("KBK"),
                                 QStringLiteral("P1"), QStringLiteral("P4"),  QStringLiteral("P7")};

}  // namespace

// For example "1 234,567 руб" becomes "1234.567руб", is cut to "1234.567" and rounds to 1234.57.
Decimal cellAmount(const QString& text, int decimals) {
  QString s;
  for (QChar c : text)
    if (!c.isSpace()) s += c == QLatin1Char(',') ? QLatin1Char('.') : c;
  // The leading number, as the conversion of a text reads it.
  qsizetype end = 0;
  if (end < s.size() && (s[end] == QLatin1Char('-') || s[end] == QLatin1Char('+'))) ++end;
  // Only one point belongs to the number; a second one ends it, so "12.5.3" is read as 12.5.
  bool point = false;
  while (end < s.size() && (s[end].isDigit() || (s[end] == QLatin1Char('.') && !point))) {
    point = point || s[end] == QLatin1Char('.');
    ++end;
  }
  const auto d = Decimal::parse(s.left(end));
  return d ? d->round(decimals) : Decimal();
}

std::vector<ReportRow> excelRows(const QString& realPath) {
  std::vector<ReportRow> out;
  auto t = DbfTable::open(realPath, OpenMode::Shared);
  // A column that is absent has a negative index: its amounts then count as zero and the code
  // stays empty, so the import goes on without it.
  const int n1 = t->fieldIndex(QStringLiteral("n1")), n5 = t->fieldIndex(QStringLiteral("n5")),
            n8 = t->fieldIndex(QStringLiteral("n8")), n12 = t->fieldIndex(QStringLiteral("n12"));
  auto amount = [&](const DbfRecord& r, int i) {
    if (i < 0) return Decimal();
    // Numeric columns are taken as stored, without rounding; only text cells go through cellAmount
    // and its two decimals.
    if (t->field(i).type == 'N' || t->field(i).type == 'F') return r.number(i);
    return cellAmount(r.text(i));
  };
  t->scan([&](const DbfRecord& r) {
    // Returning true keeps the scan going, also for rows that are skipped. The header is known by
    // its record number, not by its content.
    if (r.deleted() || r.recno() == 1) return true;  // the first row names the columns
    ReportRow row;
    row.kod = n1 >= 0 ? r.text(n1).trimmed() : QString();
    // The braces fill the amounts by position, so the order n5, n8, n12 matters.
    row.a = {amount(r, n5), amount(r, n8), amount(r, n12)};
    if (row.a.any()) out.push_back(row);
    return true;
  });
  return out;
}

// With P1 = 1200, P4 = 300 and P7 = 250, option 1 gives gm 1200, tm 300, fm 250. Option 2 gives fm
// 250 alone. Option 3 gives gm 1200 and fm 250, with tm 300 on a right click and 0 on a left one.
Amounts planned(const Decimal& p1, const Decimal& p4, const Decimal& p7, int option, bool right) {
  Amounts a;
  a.fm = p7;
  if (option == 1) {
    a.gm = p1;
    a.tm = p4;
  } else if (option == 3) {
    a.gm = p1;
    a.tm = right ? p4 : Decimal();
  }
  return a;
}

QString respaced(const QString& kod, const QString& vo, bool right) {
  QString digits = kod;
  // Blanks go first so that the groups count digits only: in section "1" both
  // "00020205000000000151" and its spaced form give "000 2 02 05000 00 0000 151". A code that
  // matches no case below is returned without its blanks.
  digits.remove(QLatin1Char(' '));
  if (vo == QLatin1String("1")) return grouped(digits, {3, 1, 2, 5, 2, 4, 3});
  if (vo == QLatin1String("2") && !right) return grouped(digits, {3, 4, 7, 3, 3});
  if (compareText(vo, QStringLiteral("3")) > 0) return grouped(digits, {3, 2, 2, 2, 2, 2, 4, 3});
  return digits;
}

CentreRows centreRows(const std::vector<ExchangeRow>& exchange, const QString& district, int plan, bool right,
                      const std::vector<Line>& scheme) {
  CentreRows out;
  QSet<QString> budgets;
  for (const ExchangeRow& e : exchange) {
    // Settlement codes begin with the district's four digits, so for "1037" both "1037" and
    // "10370012" pass, while "10380012" is only counted as refused.
    if (!e.org.startsWith(district)) {
      ++out.refused;
      continue;
    }
    budgets.insert(e.org);
    ReportRow row;
    row.krn = e.org.left(8).leftJustified(8, QLatin1Char(' '));
    row.kod = e.kbk;
    // The first digit of `KL` serves as the section until the scheme knows better; respaced needs
    // it, so it is set before the code is regrouped.
    row.vo = QString::number(e.kl).left(1);
    row.a = planned(e.p1, e.p4, e.p7, plan, right);
    // Regrouping has to precede the scheme lookup below, which compares codes as text, blanks
    // between the groups included.
    if (district == QLatin1String("1037")) row.kod = respaced(row.kod, row.vo, right);
    const Decimal sum = row.a.fm + row.a.gm + row.a.tm;
    // `krn` was padded to eight characters, so its blanks are trimmed before the length tells a
    // district's own row ("1037") from a settlement's ("10370012").
    if (rtrim(row.krn).size() == 4) out.district = out.district + sum;
    else out.settlements = out.settlements + sum;
    // A scheme line overrides the provisional section and adds `u` and `im`; a code without one is
    // still kept in the result.
    if (const Line* l = schemeLine(scheme, row.kod)) {
      row.u = l->u;
      row.vo = l->vo;
      row.im = l->im;
    }
    out.rows.push_back(row);
  }
  out.reports = int(budgets.size());
  return out;
}

std::vector<ReportRow> budgetRows(const std::vector<ExchangeRow>& exchange, const QString& vvvkrn, int plan, bool right) {
  std::vector<ReportRow> out;
  for (const ExchangeRow& e : exchange) {
    ReportRow row;
    // With `vvvkrn` "1037", the sender "10370012" gives "10370012" and the sender "12" gives "1037
    // 12". The final cut holds the key to eight characters.
    row.krn = (vvvkrn + e.org.right(4).rightJustified(4, QLatin1Char(' '))).left(8);
    row.kod = e.kbk;
    row.vo = QString::number(e.kl).left(1);
    row.a = planned(e.p1, e.p4, e.p7, plan, right);
    out.push_back(row);
  }
  return out;
}

// Returning the old scheme's message leaves the rows unchanged. The caller shows the text and
// carries on, so this is a warning, not a refusal.
QString checkCodes(std::vector<ReportRow>& rows) {
  for (const ReportRow& r : rows)
    if (r.vo == QLatin1String("2") && r.kod.trimmed().size() < 6)
      return QStringLiteral("Отчёт выполнен по старой схеме. Расходы не расшифрованы по статьям.");
  const QString from = QStringLiteral("000 2 02 05000 00 0000 151"), to = QStringLiteral("000 2 02 05000 03 0000 151");
  bool has = false;
  for (const ReportRow& r : rows) has = has || r.kod.trimmed() == to;
  // Only the first matching row is renamed, and none if the target code is already there, so the
  // step never creates a second line with that code.
  if (!has)
    for (ReportRow& r : rows)
      if (r.kod.trimmed() == from) {
        r.kod = to;
        break;
      }
  return QString();
}

void excelImport() {
  std::vector<ReportRow> rows;
  // The rows must be copied out inside the callback, because readSheet deletes the form's output
  // table before it returns.
  if (!readSheet(QStringLiteral("otch"), QStringLiteral("qotch"), [&](const QString& path) { rows = excelRows(path); })) return;
  endRoad(rows.empty(), [&] { writePending(rows); }, kEntry);
}

void archiveImport(bool right, const PageOptions& options) {
  const std::optional<Source> source = archiveSource();
  if (!source) return;
  const QString& code = source->code;
  // The option to reuse an extracted file counts for the left click only; a right click always
  // erases it and extracts again.
  const QString exchangeFile = memberOf(*source, kMember, options.noExtract && !right, kNoReport, kNoReport);
  if (exchangeFile.isEmpty()) return;
  const std::vector<ExchangeRow> exchange = readExchange(exchangeFile);
  // This check stands before both branches, so a file dated in another month reaches neither the
  // month table nor the pending rows.
  if (const QString other = otherMonth(exchange, kMember, shell::grgod.get().trimmed().toInt(), m2.get()); !other.isEmpty()) {
    ui::interaction().message(other, QStringLiteral("Прервать"));
    return;
  }
  std::vector<ReportRow> pending;
  if (source->centre) {
    CentreRows built = centreRows(exchange, code, options.plan, right, schemeOf(right));
    // The district's report is replaced only by rows of its own: a file that brings none (empty,
    // or another district's) leaves the stored report as it was.
    if (built.rows.empty()) {
      nothingForDistrict(kMember, code, built.refused, QStringLiteral("Сохранённый отчёт района не изменён."));
      return;
    }
    // The preview totals all three source columns, whatever the plan option: 1200, 300 and 250 add
    // 1750 there, but 1450 to the control sum under option 3 with a left click.
    if (options.preview &&
        !previewCentre(exchangeFile, exchange, [](const ExchangeRow& e) { return e.p7 + e.p1 + e.p4; }, kPreviewFields))
      return;
    ensureMonthFiles(dbFolder(), m2.get());
    const QString month = monthFile(dbFolder(), QStringLiteral("raifo"), m2.get());
    shell::WorkAreas::session().close(fos.get());
    // The prefix test picks the stored rows of the district and of its settlements alike, the same
    // range that centreRows accepted. If the user gives up retrying, nothing becomes pending
    // either.
    const bool stored = replaceExclusive(
        month, [&](const QString& krn) { return krn.startsWith(code); }, built.rows,
        [] { return askRetry(QStringLiteral("Файл отчётов занят. Повторить попытку -Enter. Отменить -Esc")); });
    if (!stored) return;
    importedMessage(built.reports, QStringLiteral(" отчётов. Контрольная сумма сводного ="), built.district, built.settlements,
                    built.refused);
    // Settlement rows go to the month table only; the entry receives just the district's own.
    for (const ReportRow& r : built.rows)
      if (rtrim(r.krn).size() == 4) pending.push_back(r);
  } else {
    pending = budgetRows(exchange, shell::vvvkrn.get(), options.plan, right);
    if (options.preview && !previewPlain(exchangeFile, kPreviewFields)) return;
  }
  if (!pending.empty() && !right) {
    const QString old = checkCodes(pending);
    if (!old.isEmpty()) ui::interaction().message(old);
  }
  endRoad(pending.empty(), [&] { writePending(pending); }, kEntry);
}

void chooseFolder() {
  ui::DialogTexts texts;
  const QString start = paths::resolve(obzor.get());
  const QString chosen = ui::interaction().folderName(QStringLiteral("Отчет ") + dzag.get(), start, texts);
  // A cancelled dialog or a blank answer keeps the current folder.
  if (chosen.trimmed().isEmpty()) return;
  obzor = paths::chosenFolder(chosen);
  // The folder is already stored at this point; the loop only refreshes the boxes of an open form,
  // and pages without such a box are passed over.
  if (Frame* f = activeFrame())
    for (int page : {0, 1, 3})
      if (auto* box = f->page[size_t(page)]->findChild<QLineEdit*>(QStringLiteral("obzor"))) box->setText(paths::shown(obzor.get()));
}

void registerPresses() {
  auto& presses = formotraHooks().presses;
  presses[QStringLiteral("1/Command1")] = {[] {
                                             if (!observer()) excelImport();
                                           },
                                           nullptr};
  // The first function answers the left click, the second the right one. Role and page options are
  // read at the moment of the press, so later changes on the form take effect.
  presses[QStringLiteral("1/Command3")] = {[] {
                                             if (!observer()) archiveImport(false, pageOptions(0));
                                           },
                                           [] {
                                             if (!observer()) archiveImport(true, pageOptions(0));
                                           }};
  presses[QStringLiteral("1/Bcdobutton5")] = presses[QStringLiteral("2/Bcdobutton5")] = {[] { chooseFolder(); }, nullptr};
  registerTablePresses();
  registerRegisterPage();
}

}  // namespace orve::exchange::receive
