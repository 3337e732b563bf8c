/*
 * Gives the register readers their common ground: the layouts and paths of the hand-over tables,
 * the choice of a register's kind, the tests of amount texts and the tally of rows left out. Paths
 * are worked out from the shell's folder variables at each call, so they follow the folder set at
 * that moment. The three amount functions differ in strictness: two read a text from its start,
 * one judges it whole. A tally lives in its Dropped object, filled row by row and turned into text
 * at the end.
 */
#include "import/registers.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include "import/fields.h"
#include "platform/core/paths.h"
#include "shell/rowrules.h"
#include "shell/state.h"

namespace orve::import {

std::vector<DbfField> qVipisFields() {
  return {DbfField::C("idp", 6),   DbfField::C("ndp", 6),     DbfField::D("ddp"),       DbfField::C("kod", 35),
          DbfField::N("sumpl", 16, 2), DbfField::C("rasd", 1), DbfField::C("inn", 12),   DbfField::C("kpp", 15),
          DbfField::C("nrs", 20),  DbfField::C("k_name", 100), DbfField::C("tipsr", 21), DbfField::C("kodc", 22),
          DbfField::C("pri", 254)};
}

std::vector<DbfField> qVipisPeriodFields() {
  std::vector<DbfField> f = qVipisFields();
  f.push_back(DbfField::C("period_z", 13));
  return f;
}

std::vector<DbfField> qVipadFields() {
  return {DbfField::C("kod", 35), DbfField::N("summes", 20, 2), DbfField::N("sumgod", 20, 2)};
}

QString stationTable(const QString& name) {
  return paths::resolveIn(paths::resolve(paths::withSlash(shell::dfoxus.get().trimmed())), name);
}

QString databaseTable(const QString& name) { return paths::resolveIn(paths::resolve(shell::puth.get().trimmed()), name); }

void recreateTable(const QString& realPath, const std::vector<DbfField>& fields) {
  QDir().mkpath(QFileInfo(realPath).absolutePath());
  // The filler does nothing, so the new table has its fields and no rows; the folder must exist
  // before the file is written aside in it.
  replaceWhole(realPath, aside(realPath), fields, [](DbfTable&) {});
}

RegisterKind registerKind(int ident) {
  struct Listed {
    RegisterKind kind;
    std::initializer_list<int> idents;
  };
  static const Listed listed[] = {
      {RegisterKind::ByCode, {24, 27, 41, 46, 47, 49, 53, 64}},
      {RegisterKind::PaymentDocuments, {21, 32, 39, 48, 54, 60}},
      {RegisterKind::PersonalAccounts, {22, 33, 35, 36, 45, 55, 69, 71, 74}},
      {RegisterKind::ByOrganisations, {28}},
  };
  for (const Listed& l : listed)
    for (int i : l.idents)
      if (i == ident) return l.kind;
  // The lists are searched first, so this rule settles unlisted identifiers alone: 5 gives ByCode,
  // 30 gives ExpenseReport, while 28 has already left as ByOrganisations.
  return ident < 21 ? RegisterKind::ByCode : RegisterKind::ExpenseReport;
}

Decimal amountOf(QString text, bool noBlanks) {
  if (noBlanks) text.remove(QLatin1Char(' '));
  return shell::rules::val(text);
}

bool nonZeroFromStart(const QString& text) {
  qsizetype i = 0;
  while (i < text.size() && text[i] == QLatin1Char(' ')) ++i;
  if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) ++i;
  bool point = false;
  // Works on characters, without converting, so a long code cannot overflow. "0,05" passes the
  // zeros and the comma and is true at 5; "0.0.5" stops at the second point and is false.
  for (; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c >= QLatin1Char('1') && c <= QLatin1Char('9')) return true;
    if (c == QLatin1Char('0')) continue;
    if ((c == QLatin1Char('.') || c == QLatin1Char(',')) && !point) {
      point = true;
      continue;
    }
    break;
  }
  return false;
}

bool amountIsNumber(const QString& text) {
  static const QRegularExpression number(QStringLiteral("^[-+]?(\\d+([.]\\d*)?|[.]\\d+)$"));
  QString t = text;
  t = t.trimmed().remove(QLatin1Char(' ')).remove(QChar(0x00A0)).replace(QLatin1Char(','), QLatin1Char('.'));
  // The whole text must match: "1.234,50" becomes "1.234.50" and is refused.
  return t.isEmpty() || number.match(t).hasMatch();
}

void Dropped::add(const QString& reason) {
  // A linear search keeps the reasons in the order they were met, which a sorted map would lose.
  for (auto& [r, n] : reasons_)
    if (r == reason) {
      ++n;
      return;
    }
  reasons_.emplace_back(reason, 1);
}

int Dropped::count() const {
  int n = 0;
  for (const auto& r : reasons_) n += r.second;
  return n;
}

QString Dropped::summary() const {
  if (reasons_.empty()) return QString();
  QStringList parts;
  for (const auto& [r, n] : reasons_) parts << QStringLiteral("%1 — %2").arg(r).arg(n);
  return QStringLiteral("не принято строк: %1 (%2)").arg(count()).arg(parts.join(QStringLiteral(", ")));
}

}  // namespace orve::import
