// The budget operation map of the whole demo installation (operations.h).
#include "tools/demo/operations.h"

#include <QSet>

#include "platform/engine/container.h"
#include "platform/engine/cursor.h"
#include "tools/demo/catalogue.h"

namespace orve::demo {

// Walks the expense codes in catalogue order and appends a row the first time a `cstv` turns up.
// Repeats are tracked only within one call: rows already in `tsp4` are not looked at, so a second
// call would append the same kinds again.
void layOperationMap(engine::Container& container) {
  auto c = engine::Cursor::open(container.tablePath(QStringLiteral("tsp4")), OpenMode::Exclusive);
  QSet<QString> kinds;
  for (const ExpenseCode& e : expenseCodes()) {
    const QString kind = QString::fromLatin1(e.cstv);
    if (kinds.contains(kind)) continue;
    kinds.insert(kind);
    DbfRecord r = c->table().blank();
    // The account is six fixed digits with the kind joined on: kind 244 gives `130405244`.
    r.set(QStringLiteral("nd"), Value(QStringLiteral("130405") + kind));
    r.set(QStringLiteral("prd"), Value(QStringLiteral("2")));
    r.set(QStringLiteral("nk"), Value(QStringLiteral("120211610")));
    r.set(QStringLiteral("prk"), Value(QStringLiteral("3")));
    r.set(QStringLiteral("vo"), Value(QStringLiteral("01")));
    r.set(QStringLiteral("chdk"), Value(QString::fromLatin1(kBudgetAccount)));
    r.set(QStringLiteral("im"), Value(QString::fromUtf8("Кассовые выплаты по виду расходов ") + kind));
    r.set(QStringLiteral("klient"), Value(QStringLiteral("DEMO#admin")));
    c->append(r);
  }
}

}  // namespace orve::demo
