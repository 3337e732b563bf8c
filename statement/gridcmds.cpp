/*
 * Carries out the work behind the grid's sort, sum and layout commands, leaving the display to the
 * caller. Sorting yields record numbers read from an index built for the purpose, and the sums
 * come back as one ready message text. The layout functions pass column places through the global
 * variable store into a file, or remove that file. The functions do not call one another, and they
 * share state only through that store and the workstation folder setting.
 */
#include "statement/gridcmds.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include "platform/core/paths.h"
#include "platform/engine/tags.h"
#include "shell/state.h"
#include "platform/mem/memfile.h"
#include "platform/ui/picture.h"

namespace orve::statement {

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }
QString text(const DbfRecord& r, const char* f) { return r.get(QString::fromLatin1(f)).text(); }
// Characters `from`-`to` (1-based) of a stored code.
QString chars(const QString& s, int from, int to) { return s.mid(from - 1, to - from + 1); }

}  // namespace

std::vector<uint32_t> sortOrder(DbfTable& t, const QString& field, bool descending, const QString& alias) {
  const DbfField& f = t.field(t.requireField(field));
  engine::TagDef def;
  def.name = field.toLower();
  // Character fields wider than 100 are indexed by their first 100 characters, so values that
  // differ only later count as equal in the sort.
  def.expression = f.type == 'C' && f.width > 100 ? QStringLiteral("left(%1,100)").arg(def.name) : def.name;
  // The alias is trimmed and then cut to six characters: "statement" sorted descending gives
  // "qustatem.cdx". Aliases that share their first six characters therefore share a file name.
  const QString name =
      (descending ? QStringLiteral("qu") : QStringLiteral("qv")) + alias.trimmed().left(6) + QStringLiteral(".cdx");
  std::shared_ptr<engine::Tag> tag =
      engine::IndexFile::create(t, paths::resolveIn(paths::resolve(shell::dfoxus.get()), name), def);
  std::vector<uint32_t> recnos;
  for (size_t i = 0; i < tag->size(); ++i) recnos.push_back(tag->recnoAt(i));
  // The index itself is built ascending in both cases; turning the list round also reverses the
  // order of rows with equal keys.
  if (descending) std::reverse(recnos.begin(), recnos.end());
  return recnos;
}

// Rows are chosen first and summed afterwards, each line of the message being one pass over the
// chosen rows with its own condition. One row may therefore count in several lines or in none but
// the total.
QString sumsText(const std::vector<DbfRecord>& all, const SumInput& in) {
  std::vector<const DbfRecord*> rows;
  bool starred = false;
  for (const DbfRecord& r : all) {
    if (r.deleted()) continue;
    if (in.byDocument && text(r, "nd0").trimmed() != in.nd0.trimmed()) continue;
    rows.push_back(&r);
    // Only rows that passed the two tests above can set this flag, so a starred row that is
    // deleted or belongs to another document does not narrow the sums.
    starred |= text(r, "klient").startsWith(QLatin1Char('*'));
  }
  if (starred) {
    std::vector<const DbfRecord*> only;
    // The pointers refer to records inside `all`, which must stay unchanged until the text is
    // built.
    for (const DbfRecord* r : rows)
      if (text(*r, "klient").startsWith(QLatin1Char('*'))) only.push_back(r);
    rows.swap(only);
  }
  auto fmt = [&](const Decimal& d) {
    // Without a picture the amount is written with two decimals and no grouping.
    return in.picture.trimmed().isEmpty() ? d.toString(2) : ui::formatNumber(d, in.picture).trimmed();
  };
  auto sum = [&](const std::function<bool(const DbfRecord&)>& take) {
    Decimal s;
    for (const DbfRecord* r : rows)
      if (take(*r)) s = s + r->get(QStringLiteral("sumst")).number();
    return s;
  };
  auto all_ = [](const DbfRecord&) { return true; };
  if (in.vidbud.trimmed() == QLatin1String("2")) {
    // Accounts are matched by characters 2 to 6, so "120111510" is compared as "20111" and rows
    // that differ in the first character or after the sixth still fall together.
    const QString d = chars(in.currentNd, 2, 6), k = chars(in.currentNk, 2, 6);
    auto on = [](const char* f, const QString& head) {
      return [f, head](const DbfRecord& r) { return chars(text(r, f), 2, 6) == head; };
    };
    return u("Всего                           = ") + fmt(sum(all_)) + QLatin1Char('\n') + u("По дебету  сч. ") + d +
           u(" = ") + fmt(sum(on("nd", d))) + QLatin1Char('\n') + u("По кредиту сч.") + d + u(" = ") +
           fmt(sum(on("nk", d))) + QLatin1Char('\n') + u("По дебету  сч. ") + k + u(" = ") + fmt(sum(on("nd", k))) +
           QLatin1Char('\n') + u("По кредиту сч.") + k + u(" = ") + fmt(sum(on("nk", k)));
  }
  // The last three characters of a 20-character source code are set against characters 7 to 9 of
  // the account: a code ending in "510" takes rows whose `nd` is like "120111510".
  const QString in510 = chars(in.us510, 18, 20), in610 = chars(in.us610, 18, 20);
  const Decimal received = sum([&](const DbfRecord& r) { return chars(text(r, "nd"), 7, 9) == in510; });
  const Decimal passed = sum([&](const DbfRecord& r) { return chars(text(r, "nk"), 7, 9) == in610; });
  // The total here is a difference, not the sum of all rows: 500.00 received and 200.00 passed
  // show 300.00. Rows that match neither code do not affect it.
  QString t = u("Всего        = ") + fmt(received - passed) + QLatin1Char('\n') + u("Получено = ") + fmt(received) +
              QLatin1Char('\n') + u("Передано = ") + fmt(passed);
  const Decimal plan = sum([](const DbfRecord& r) { return chars(text(r, "nd"), 2, 2) == QLatin1String("5"); });
  // The line depends on the sum, so plan rows that cancel out leave it off.
  if (!plan.isZero()) t += QLatin1Char('\n') + u("План,ЛБО = ") + fmt(plan);
  auto uf = [](const DbfRecord& r) { return text(r, "pri").startsWith(QLatin1String("UF")); };
  const Decimal ufNeg = sum([&](const DbfRecord& r) { return uf(r) && r.get(QStringLiteral("sumst")).number().sign() < 0; });
  const Decimal ufPos = sum([&](const DbfRecord& r) {
    const Decimal v = r.get(QStringLiteral("sumst")).number();
    return uf(r) && v.sign() > 0;
  });
  if (!ufNeg.isZero() || !ufPos.isZero()) t += QLatin1Char('\n') + u("Уведом.  = ") + fmt(ufNeg);
  if (in.accumulation) {
    const Decimal acc = sum([](const DbfRecord& r) {
      const Decimal v = r.get(QStringLiteral("sumst")).number();
      // "900" may stand anywhere in the credit account, and only positive amounts count. Unlike
      // the plan line, this one appears even when its sum is zero.
      return text(r, "nk").contains(QLatin1String("900")) && v.sign() > 0;
    });
    t += QLatin1Char('\n') + u("Аккумуляция = ") + fmt(acc);
  }
  return t;
}

void saveLayout(const QString& path, const std::vector<ColumnPlace>& columns, int option) {
  VarStore& s = VarStore::global();
  for (const ColumnPlace& c : columns) {
    // Column 3 at position 5 with width 80 becomes `msoscol3` = 5 and `msosWID3` = 80. These must
    // be set before the save, which picks its variables from the store by mask.
    s.set(QStringLiteral("msoscol") + QString::number(c.number), Value(c.position));
    s.set(QStringLiteral("msosWID") + QString::number(c.number), Value(c.width));
  }
  s.set(QStringLiteral("msosop5"), Value(option));
  saveMem(path, QStringLiteral("msos*"));
}

QString eraseLayout(const QString& path) {
  // The stored path is resolved once, so the existence test, the removal and the message all refer
  // to the same file.
  const QString real = paths::resolve(path);
  if (!QFileInfo::exists(real)) return {};
  QFile::remove(real);
  return u(" Удалён файл ") + real;
}

}  // namespace orve::statement
