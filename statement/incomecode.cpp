/*
 * Links an expense code to a revenue code and records its kind of funds on the revenue side.
 * `choose` does the writing, with both tables locked: it asks `linkedEntry` whether the link
 * exists, gets a starred classification from `newVariant` when the chosen entry already has a
 * kind, and writes the kind in the form `kindOfFunds` gives. The codes are compared trimmed.
 */
#include "statement/incomecode.h"

#include <QWidget>
#include <map>

#include "platform/core/codepage.h"
#include "platform/dbf/journal.h"
#include "platform/ui/keys.h"

namespace orve::statement::incomecode {

namespace {
// A field the table does not have reads as empty text, so older table layouts pass.
QString text(const DbfRecord& r, const char* f) {
  const int i = r.table()->fieldIndex(QString::fromLatin1(f));
  return i < 0 ? QString() : r.get(i).text();
}
}  // namespace

QString kindOfFunds(const QString& pvid) {
  const QString p = pvid.trimmed();
  if (p.isEmpty()) return {};
  // 20300 becomes "02.03.00": a leading zero, then one, two and two digits. The length is not
  // checked here.
  return QLatin1Char('0') + p.mid(0, 1) + QLatin1Char('.') + p.mid(1, 2) + QLatin1Char('.') + p.mid(3, 2);
}

uint32_t linkedEntry(DbfTable& tsp2n, const QString& rasdd, const QString& dkd, const QString& pvid) {
  const QString code = rasdd.trimmed(), cls = dkd.trimmed(), sub = pvid.trimmed();
  if (code.isEmpty()) return 0;
  uint32_t found = 0;
  tsp2n.scan([&](const DbfRecord& r) {
    if (r.deleted() || text(r, "rasd").trimmed() != code || text(r, "dkd").trimmed() != cls) return true;
    const QString kim = text(r, "kim").trimmed();
    // The kind "01.01.00" without points is "010100", which contains the sub-kind "10100", so the
    // leading zero does not hinder the match.
    if (sub.isEmpty() ? kim.isEmpty() : QString(kim).remove(QLatin1Char('.')).contains(sub)) {
      found = r.recno();
      return false;
    }
    return true;
  });
  return found;
}

QString newVariant(DbfTable& tsp2n, const QString& rasd, const QString& dkd) {
  const QString code = rasd.trimmed(), head = dkd.left(24);
  // The variants grouped by their classification with "*" read as blanks.
  std::map<QString, int> stars;
  tsp2n.scan([&](const DbfRecord& r) {
    if (r.deleted() || text(r, "rasd").trimmed() != code) return true;
    const QString d = text(r, "dkd");
    if (d.left(24) != head) return true;
    // "X", "X*" and "X**" all come down to the key "X", and the group keeps its highest count of
    // stars, here 2. The next variant is then "X***".
    int& n = stars[rtrim(QString(d).replace(QLatin1Char('*'), QLatin1Char(' ')))];
    n = std::max(n, static_cast<int>(d.count(QLatin1Char('*'))));
    return true;
  });
  const int n = stars.empty() ? 0 : stars.begin()->second;
  const QString out = QString(dkd).remove(QLatin1Char('*')).trimmed() + QString(n + 1, QLatin1Char('*'));
  const int width = tsp2n.fieldIndex(QStringLiteral("dkd")) < 0 ? 50 : tsp2n.field(tsp2n.fieldIndex(QStringLiteral("dkd"))).width;
  // Nothing is cut to fit: a shortened classification would lose the star that sets it apart.
  return out.size() > width ? QString() : out;
}

QString choose(DbfTable& borgkod, uint32_t row, DbfTable& tsp2n, uint32_t chosen, int endKey) {
  if (endKey != ui::key::CtrlW || chosen == 0) return {};
  QString message;
  writeUnderFileLocks({&borgkod, &tsp2n}, [&] {
    // Both tables are read again under the locks, since another station may have changed them
    // while the chooser was open.
    borgkod.refresh();
    tsp2n.refresh();
    DbfRecord b = borgkod.read(row);
    const QString pvid = text(b, "pvid").trimmed();
    if (linkedEntry(tsp2n, text(b, "rasdd"), text(b, "dkd"), pvid) == chosen) return;
    const DbfRecord c = tsp2n.read(chosen);
    const QString code = text(c, "rasd").trimmed();
    QString cls = rtrim(text(c, "dkd"));
    if (!text(c, "kim").trimmed().isEmpty()) {
      cls = newVariant(tsp2n, code, cls);
      if (cls.isEmpty()) {
        message = QString::fromUtf8(kTooLong);
        // Leaves before the first write, so neither table changes when the classification is too
        // long.
        return;
      }
    }
    b.set(QStringLiteral("rasdd"), Value(code));
    b.set(QStringLiteral("dkd"), Value(cls));
    borgkod.write(b);
    const QString kind = kindOfFunds(pvid);
    uint32_t plain = 0;
    tsp2n.scan([&](const DbfRecord& r) {
      if (!r.deleted() && text(r, "rasd").trimmed() == code && rtrim(text(r, "dkd")) == cls && text(r, "kim").trimmed().isEmpty()) {
        plain = r.recno();
        return false;
      }
      return true;
    });
    // An entry with an empty kind takes the kind in place. Otherwise a new entry is added that
    // carries the names `im` and `imdop` of the chosen one.
    if (plain != 0) {
      DbfRecord r = tsp2n.read(plain);
      r.set(QStringLiteral("kim"), Value(kind));
      tsp2n.write(r);
    } else {
      DbfRecord r = tsp2n.blank();
      r.set(QStringLiteral("rasd"), Value(code));
      r.set(QStringLiteral("dkd"), Value(cls));
      r.set(QStringLiteral("kim"), Value(kind));
      for (const char* f : {"im", "imdop"})
        if (tsp2n.fieldIndex(QString::fromLatin1(f)) >= 0) r.set(QString::fromLatin1(f), c.get(QString::fromLatin1(f)));
      tsp2n.append(r);
    }
  });
  return message;
}

}  // namespace orve::statement::incomecode
