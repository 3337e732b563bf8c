/*
 * Settles what the statement grid must know or change as the user moves between its cells. Most
 * functions here are plain decisions over a column description, a record or a folder path, and
 * they change nothing. Only splitCombined and kindsFromCorrespondence write, and they write to the
 * row their first cursor stands on, so the caller must position it beforehand. The name box takes
 * two steps: nameSource chooses the classifier and key fields for a side, then nameText reads
 * those fields and looks the name up.
 */
#include "statement/grid.h"

#include "platform/engine/cursor.h"
#include "statement/editor.h"
#include "statement/posting.h"

namespace orve::statement {

namespace {

QString L(const char* s) { return QString::fromLatin1(s); }
QString u(const char* s) { return QString::fromUtf8(s); }
bool filled(const QString& s) { return !s.trimmed().isEmpty(); }
// A record without a table, or a table without the field, reads as empty text, so callers treat an
// absent field like a blank one.
QString text(const DbfRecord& r, const QString& field) {
  const int i = r.table() != nullptr ? r.table()->fieldIndex(field) : -1;
  return i >= 0 ? r.get(i).text() : QString();
}

}  // namespace

Side columnSide(const GridColumn& c) {
  static const QStringList credit{"rasdd1", "rasd1", "cst1", "cstv1", "st1", "pvid1", "ist1", "nk"};
  static const QStringList debit{"rasdd", "rasd", "cst", "cstv", "st", "pvid", "ist", "nd"};
  const QString f = c.field.toLower();
  // A bound field settles the side alone: one found in neither list gives None, and the control
  // source is not consulted. Only a column without a field is judged by how its source ends.
  if (!f.isEmpty()) {
    if (credit.contains(f)) return Side::Credit;
    if (debit.contains(f)) return Side::Debit;
    return Side::None;
  }
  const QString s = c.source.trimmed().toLower();
  if (s.endsWith(QLatin1String("+nk"))) return Side::Credit;
  if (s.endsWith(QLatin1String("+nd"))) return Side::Debit;
  return Side::None;
}

bool splitCombined(engine::Cursor& o, int kolscst, int st) {
  bool wrote = false;
  // The empty suffix handles the debit fields and "1" the credit ones, so a blank `rasd` does not
  // keep `rasd1` from being split.
  for (const QString& sfx : {QString(), QStringLiteral("1")}) {
    const QString rasd = o.get(QStringLiteral("rasd") + sfx).text();
    if (!filled(rasd)) continue;
    const ExpenseCode c = splitRasd(rasd, kolscst, st);
    const std::pair<const char*, const QString*> parts[] = {{"rk", &c.rk},     {"rasdr", &c.rasdr}, {"cst", &c.cst},
                                                            {"cstv", &c.cstv}, {"pvid", &c.pvid},   {"st", &c.st}};
    for (const auto& [name, value] : parts) {
      const QString f = L(name) + sfx;
      // Compared without padding, so a part that already agrees is not rewritten and does not turn
      // the result true.
      if (o.get(f).text().trimmed() != value->trimmed()) {
        o.replace(f, Value(*value));
        wrote = true;
      }
    }
  }
  return wrote;
}

bool kindsFromCorrespondence(engine::Cursor& o, engine::Cursor& tsp4) {
  if (o.get(QStringLiteral("sumst")).number().isZero()) return false;
  const QString nd = o.get(QStringLiteral("nd")).text().trimmed(), nk = o.get(QStringLiteral("nk")).text().trimmed();
  if (nd.isEmpty() || nk.isEmpty()) return false;
  // The search moves the shared classifier cursor, so its place is remembered; 0 marks a cursor
  // that was at its end, which is not moved back.
  const uint32_t keep = tsp4.eof() ? 0 : tsp4.recno();
  bool found = false;
  QString prd, prk;
  for (tsp4.goTop(); !tsp4.eof(); tsp4.skip())
    if (tsp4.get(QStringLiteral("nd")).text().trimmed() == nd && tsp4.get(QStringLiteral("nk")).text().trimmed() == nk) {
      // Both kinds are copied out before the cursor returns to its old record, because afterwards
      // it no longer stands on the match.
      prd = tsp4.get(QStringLiteral("prd")).text();
      prk = tsp4.get(QStringLiteral("prk")).text();
      found = true;
      break;
    }
  if (keep != 0) tsp4.go(keep);
  if (!found) return false;
  o.replace(QStringLiteral("prd"), Value(prd));
  o.replace(QStringLiteral("prk"), Value(prk));
  return true;
}

QStringList clearedBySpace(const GridColumn& c) {
  const QString s = c.source.toLower();
  // The longer name must be tested first: "rasddr1" also contains "rasddr", so the other order
  // would clear the debit fields from a credit column.
  if (s.contains(QLatin1String("rasddr1"))) return {QStringLiteral("rasddr1"), QStringLiteral("dkdr1")};
  if (s.contains(QLatin1String("rasddr"))) return {QStringLiteral("rasddr"), QStringLiteral("dkdr")};
  return {};
}

// The tests run from the specific to the general: the column's own field or `kind` decides first,
// and only then the first filled code of the row, in the order revenue, source, section. Within
// the first group revenue leads, so field "ist" with kind "1" still gives the revenue classifier.
// On the credit side field "rasd1" gives alias tsp1n with key `rasdr1`.
NameSource nameSource(Side side, const QString& field0, const DbfRecord& r, const QString& kind, int ch26) {
  if (side == Side::None) return {};
  const QString sfx = side == Side::Credit ? QStringLiteral("1") : QString();
  const QString field = field0.toLower();
  const QString revenueTip = u("Код доходов бюджета"), sourceTip = u("Код ИФДБ"), sectionTip = u("Подраздел расходов бюджета");
  QStringList revenueKey{QStringLiteral("rasdd") + sfx, QStringLiteral("dkd") + sfx};
  // The key gains a third part only in this mode; the parts are handed to the lookup in this
  // order.
  if (ch26 == 2) revenueKey << QStringLiteral("kim") + sfx;
  const NameSource revenue{QStringLiteral("tsp2n"), revenueKey, revenueTip};
  const NameSource source{QStringLiteral("tsp15"), {QStringLiteral("ist") + sfx}, sourceTip};
  const NameSource section{QStringLiteral("tsp1n"), {QStringLiteral("rasdr") + sfx}, sectionTip};
  if (field == QStringLiteral("rasdd") + sfx || kind == QLatin1String("1")) return revenue;
  if (field == QStringLiteral("ist") + sfx || kind == QLatin1String("3")) return source;
  if (field == QStringLiteral("rasd") + sfx || kind == QLatin1String("2")) return section;
  if (filled(text(r, QStringLiteral("rasdd") + sfx))) return revenue;
  if (filled(text(r, QStringLiteral("ist") + sfx))) return source;
  if (filled(text(r, QStringLiteral("rasd") + sfx)) || filled(text(r, QStringLiteral("rasdr") + sfx))) return section;
  return {};
}

QString nameText(const NameSource& s, const DbfRecord& r, const RowClassifiers& rel) {
  if (s.alias.isEmpty()) return {};
  QStringList key;
  for (const QString& f : s.key) key << text(r, f);
  return rel.name(s.alias, key);
}

// Three entries come back in either case, so the positions stay valid and empty texts stand for no
// tooltip.
QStringList expenseTooltips(bool section) {
  if (!section) return {QString(), QString(), QString()};
  return {u("Вид расходов бюджета"), u("Целевая статья расходов бюджета"), u("КОСГУ расходов бюджета")};
}

// A computed column has no bound field and so is never editable here.
bool editableOnClosed(const GridColumn& c) { return !c.field.isEmpty() && editableWhenClosed(c.field); }

bool mbtShown(const QString& folder) {
  // Upper-casing makes the match ignore the case of the folder path.
  const QString up = folder.toUpper();
  return up.contains(QLatin1String("4_GRMR")) || up.contains(QLatin1String("2_GRBS"));
}

QString optiongroup6Second(const QString& folder, const QString& full) {
  return mbtShown(folder) ? u("Мем. орд.") + QString(21, QLatin1Char(' ')) : full;
}

}  // namespace orve::statement
