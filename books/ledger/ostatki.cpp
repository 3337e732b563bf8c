/*
 * Loads the opening balances of `ispol/kg00.dbf` into rows in memory, totals and checks them
 * there, and writes the table back whole by swapping in a new file. `open` reads the rows once;
 * `retotal` rebuilds the total rows and ends in `mark`, which sets the flags from the chart and
 * the classifiers. `finish` settles the rows and repeats `storeOnce` until it succeeds or the user
 * gives up. The locks sit on the descriptor of `table_`, so an editing session keeps that table
 * open to the end, while a viewing one works from the rows alone.
 */
#include "books/ledger/ostatki.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <map>
#include <set>

#include "books/ledger/ledger.h"
#include "platform/core/filelock.h"
#include "platform/core/fileops.h"
#include "platform/core/paths.h"
#include "platform/ui/interaction.h"

namespace orve::books::ledger {
namespace {

// `open` addresses these by position (4 is `ost0`, 7 is `ost1`), so the order must stay in step
// with its `fi` indexes.
const char* const kNames[] = {"vo", "ved", "bk", "ndnk", "ost0", "nbank", "chet", "ost1"};

// A column absent from the file (index below zero) reads as empty text.
QString text(const DbfRecord& r, int f) { return f < 0 ? QString() : r.text(f).trimmed(); }

// Characters 2-9 without spaces: "1 205 51 561" gives "20551".
QString accountDigits(const QString& ndnk) { return ndnk.mid(1, 8).remove(QLatin1Char(' ')); }

}  // namespace

// `ost1` must stay last: `open` takes `back()` as its definition when a file lacks that field.
std::vector<DbfField> openingFields() {
  return {DbfField::C(QStringLiteral("vo"), 1),     DbfField::C(QStringLiteral("ved"), 3),
          DbfField::C(QStringLiteral("bk"), 30),    DbfField::C(QStringLiteral("ndnk"), 14),
          DbfField::N(QStringLiteral("ost0"), 16, 2), DbfField::C(QStringLiteral("nbank"), 14),
          DbfField::C(QStringLiteral("chet"), 20),  DbfField::N(QStringLiteral("ost1"), 16, 2)};
}

// Rejoins a code of exactly four parts with two spaces before the last: "0104 0020400 121 211"
// becomes "0104 0020400 121  211". With another number of parts the code is only trimmed at the
// ends.
QString ledgerExpenseCode(const QString& bk) {
  const QStringList parts = bk.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (parts.size() != 4) return bk.trimmed();
  return parts[0] + QLatin1Char(' ') + parts[1] + QLatin1Char(' ') + parts[2] + QStringLiteral("  ") + parts[3];
}

// Returns null, after telling the user, when the table does not exist.
std::unique_ptr<OpeningSession> OpeningSession::open(const QString& folder, const OpeningOptions& o) {
  const QString path = paths::resolveIn(folder, QStringLiteral("ispol/kg00.dbf"));
  if (!QFileInfo::exists(path)) {
    ui::interaction().wait(QStringLiteral("Нет файла структуры книги главной"));
    return nullptr;
  }
  std::unique_ptr<OpeningSession> s(new OpeningSession);
  s->folder_ = folder;
  s->path_ = path;
  s->opt_ = o;
  s->table_ = DbfTable::open(path, OpenMode::Shared);
  DbfTable& t = *s->table_;
  // An observer never tries for the lock; anyone else who fails to get it still gets a session,
  // but in view mode.
  s->editing_ = !o.observer && locks::lock(t.fd(), locks::kFileLockByte, locks::Kind::Exclusive);
  // The written layout: a file of eight fields keeps its own fields, `ost1` last.
  if (t.fieldCount() == 8) {
    for (const DbfField& f : t.fields())
      if (f.name.compare(QStringLiteral("ost1"), Qt::CaseInsensitive) != 0) s->layout_.push_back(f);
    const int f1 = t.fieldIndex(QStringLiteral("ost1"));
    s->layout_.push_back(f1 >= 0 ? t.field(f1) : openingFields().back());
  } else {
    s->layout_ = openingFields();
  }
  int fi[8];
  for (int i = 0; i < 8; ++i) fi[i] = t.fieldIndex(QLatin1String(kNames[i]));
  t.scan([&](const DbfRecord& r) {
    // "9" is the `vo` that `retotal` gives the grand total, so a stored row carrying it is not
    // taken as data.
    if (r.deleted() || text(r, fi[0]) == QStringLiteral("9")) return true;
    OpeningRow row;
    row.vo = text(r, fi[0]); row.ved = text(r, fi[1]); row.bk = text(r, fi[2]); row.ndnk = text(r, fi[3]);
    row.nbank = text(r, fi[5]); row.chet = text(r, fi[6]);
    if (fi[4] >= 0) row.ost0 = r.number(fi[4]);
    // Without an `ost1` column both balances start equal.
    row.ost1 = fi[7] >= 0 ? r.number(fi[7]) : row.ost0;
    s->rows_.push_back(row);
    return true;
  });
  if (!s->editing_) s->table_.reset();  // view mode: nothing held while looking
  s->retotal();
  return s;
}

OpeningSession::~OpeningSession() = default;

QString OpeningSession::title() const {
  return QStringLiteral("DEL -удалить значение. ") +
         (editing_ ? QStringLiteral("Режим корректировки. ") : QStringLiteral("Режим просмотра. ")) +
         QStringLiteral("Остатки по книге главной на 01.01.") + QString::number(opt_.year) + QStringLiteral(" г.");
}

// Rebuilds `rows_` from the data rows alone, so old totals are never summed again and rows marked
// deleted leave memory here. The flags are cleared first because `mark` only ever sets them.
void OpeningSession::retotal() {
  std::vector<OpeningRow> out;
  std::map<std::pair<QString, QString>, std::pair<Decimal, Decimal>> acc;
  Decimal all0, all1;
  bool any = false;
  for (OpeningRow& r : rows_) {
    if (r.total() || r.deleted) continue;
    r.pr2.clear(); r.pr6.clear(); r.pol1.clear(); r.pol2.clear();
    out.push_back(r);
    auto& a = acc[{r.vo, r.ndnk}];
    a.first += r.ost0; a.second += r.ost1;
    // Only accounts longer than ten characters reach the grand total: "1 205 51 561" counts, while
    // "1 205 51" shows up in its own subtotal only.
    if (r.ndnk.trimmed().size() > 10) { all0 += r.ost0; all1 += r.ost1; }
    any = true;
  }
  // With no data rows left, no total rows are made either and the list is empty.
  if (any) {
    for (const auto& [k, v] : acc) {
      OpeningRow t;
      t.vo = k.first; t.ndnk = k.second; t.bk = kAccountTotal; t.ost0 = v.first; t.ost1 = v.second;
      out.push_back(t);
    }
    OpeningRow g;
    g.vo = QStringLiteral("9"); g.bk = kGrandTotal; g.ost0 = all0; g.ost1 = all1;
    out.push_back(g);
  }
  // The sort puts each subtotal among the rows of its `vo` and account; rows with equal keys keep
  // their earlier order.
  std::stable_sort(out.begin(), out.end(), [](const OpeningRow& a, const OpeningRow& b) {
    return std::tie(a.vo, a.ndnk, a.bk) < std::tie(b.vo, b.ndnk, b.bk);
  });
  rows_ = std::move(out);
  mark();
}

void OpeningSession::mark() {
  // Accounts of the chart: characters 2-9 of `bch`.
  std::vector<QString> chart;
  const QString pbch = paths::resolveIn(folder_, QStringLiteral("pbch.dbf"));
  if (QFileInfo::exists(pbch)) {
    auto t = DbfTable::open(pbch, OpenMode::ReadOnly);
    const int fb = t->requireField(QStringLiteral("bch"));
    t->scan([&](const DbfRecord& r) {
      if (!r.deleted()) chart.push_back(r.text(fb).mid(1, 8));
      return true;
    });
  }
  const bool chief = opt_.vidbud.trimmed() == QStringLiteral("2");
  // A chief administrator's analytic codes that the KOSGU classifier keeps as total rows.
  std::set<QString> totalCodes;
  if (chief) {
    const QString tsp14 = paths::resolveIn(folder_, QStringLiteral("tsp14.dbf"));
    if (QFileInfo::exists(tsp14)) {
      auto t = DbfTable::open(tsp14, OpenMode::ReadOnly);
      const int fs = t->requireField(QStringLiteral("st")), fi = t->fieldIndex(QStringLiteral("it_str"));
      t->scan([&](const DbfRecord& r) {
        if (!r.deleted() && fi >= 0 && r.get(fi).logical() && !r.text(fs).trimmed().isEmpty()) totalCodes.insert(r.text(fs).trimmed());
        return true;
      });
    }
  }
  // Must run before the loop below, which reads the `pol1` it fills.
  if (chief && opt_.year >= 2019) allowedGroups();
  for (OpeningRow& r : rows_) {
    if (r.total()) continue;
    if (chief && !r.ndnk.trimmed().isEmpty() && totalCodes.count(r.ndnk.mid(9, 3))) r.pr2 = QStringLiteral("1");
    if (r.ndnk.trimmed().size() > 4) {
      const QString d = accountDigits(r.ndnk);
      // A prefix match, so "20551" is known when some chart entry begins with it. With an empty
      // chart, every account that gets this far is marked.
      const bool known = std::any_of(chart.begin(), chart.end(), [&](const QString& b) { return b.startsWith(d); });
      if (!known) r.pr2 = QStringLiteral("1");
    }
    if (chief && opt_.year >= 2020 && r.vo == QStringLiteral("1")) {
      // "1 205 51 561" yields "205 51". A negative balance under 2 18 or 2 02 gets "1", a positive
      // one under 2 19 gets "2", and zero gets neither.
      const QString a = r.ndnk.mid(2, 6);
      if (a == QStringLiteral("205 51") || a == QStringLiteral("205 61")) {
        if ((r.bk.startsWith(QStringLiteral("2 18")) || r.bk.startsWith(QStringLiteral("2 02"))) && r.ost0 < Decimal())
          r.pr6 = QStringLiteral("1");
        else if (r.bk.startsWith(QStringLiteral("2 19")) && r.ost0 > Decimal())
          r.pr6 = QStringLiteral("2");
      }
    }
    // Revenue rows of accounts 205 and 209 on an analytic group the code does not allow.
    if (chief && opt_.year >= 2019 && r.vo == QStringLiteral("1") && !r.pol1.isEmpty() && !r.ndnk.trimmed().isEmpty() &&
        !r.ndnk.contains(QStringLiteral("205 61"))) {
      const QString synthetic = r.ndnk.mid(2, 3);
      if ((synthetic == QStringLiteral("205") || synthetic == QStringLiteral("209")) &&
          !r.pol1.split(QLatin1Char(',')).contains(r.ndnk.mid(6, 2)))
        r.pr2 = QStringLiteral("1");
    }
  }
}

void OpeningSession::allowedGroups() {
  // The first row of `tsp2n` of each code with a KOSGU list other than "000".
  const QString tsp2n = paths::resolveIn(folder_, QStringLiteral("tsp2n.dbf"));
  if (!QFileInfo::exists(tsp2n)) return;
  std::map<QString, QString> lists;  // code digits (characters 4-20 of rasd) -> kosgu1
  auto t = DbfTable::open(tsp2n, OpenMode::ReadOnly);
  const int fr = t->requireField(QStringLiteral("rasd")), fk = t->requireField(QStringLiteral("kosgu1"));
  t->scan([&](const DbfRecord& r) {
    const QString k1 = r.text(fk).trimmed();
    // `try_emplace` keeps the first row of a code. The list is stored untrimmed because the groups
    // are cut from it by position.
    if (!r.deleted() && !k1.isEmpty() && k1 != QStringLiteral("000")) lists.try_emplace(r.text(fr).mid(3, 17).trimmed(), r.text(fk));
    return true;
  });
  for (OpeningRow& r : rows_) {
    if (r.total()) continue;
    auto it = lists.find(QString(r.bk).remove(QLatin1Char(' ')));
    if (it == lists.end()) continue;
    const QString k1 = it->second.leftJustified(16, QLatin1Char(' '));
    QStringList groups;
    // Four cells of four characters, taking the second and third of each: "151 161 " gives
    // "51,61". Blank cells are dropped.
    for (int i = 0; i < 4; ++i)
      if (const QString g = k1.mid(i * 4 + 1, 2).trimmed(); !g.isEmpty()) groups << g;
    r.pol1 = groups.join(QLatin1Char(','));
    r.pol2 = it->second.trimmed();
  }
}

// The edited `ost0` becomes `ost1` as well, and rows without an account are dropped from what is
// written.
OpeningSession::Stored OpeningSession::finish() {
  Decimal sum;
  for (OpeningRow& r : rows_) {
    r.ost1 = r.ost0;
    if (r.ndnk.trimmed().isEmpty() && !r.total()) r.deleted = true;
    sum += r.ost0;
  }
  // A viewing session has no open table, so it must leave before `storeOnce` uses `table_`.
  if (!editing_ || opt_.observer || (rows_.size() <= 1 && sum.isZero())) {
    table_.reset();
    return Stored::Skipped;
  }
  for (;;) {
    // False means only that the file is in use, which the user may retry; a write error is thrown
    // past this loop to the caller.
    if (storeOnce()) break;
    const ui::Answer a = ui::interaction().ask(
        {QStringLiteral("Файл занят. Повторите попытку"), QStringLiteral("Возврат"), ui::Buttons::RetryCancel});
    if (a != ui::Answer::Retry) {
      table_.reset();
      return Stored::Cancelled;
    }
  }
  table_.reset();
  if (opt_.regionalCentre)
    ui::interaction().wait(QStringLiteral("Выполнена запись остатков"));
  else
    ui::interaction().message(QStringLiteral("Выполните расчет книги главной на отчетную дату"),
                              QStringLiteral("Выполнена запись ведомости"));
  return Stored::Written;
}

bool OpeningSession::storeOnce() {
  // Our own open becomes the only one: any other workstation that has the file open refuses it.
  if (!locks::tryLock(table_->fd(), locks::kOpenByte, locks::Kind::Exclusive)) return false;
  // Built beside the target so that the rename replaces it within one folder; a leftover of an
  // earlier run is removed first.
  const QString tmp = path_ + QStringLiteral(".nw$");
  QFile::remove(tmp);
  try {
    {
      auto t = DbfTable::create(tmp, layout_);
      for (const OpeningRow& r : rows_) {
        // Totals are not stored, since `retotal` derives them again after reading.
        if (r.deleted || r.total()) continue;
        DbfRecord rec = t->blank();
        rec.set(QStringLiteral("vo"), r.vo);
        rec.set(QStringLiteral("ved"), r.ved);
        rec.set(QStringLiteral("bk"), r.vo == QStringLiteral("2") ? ledgerExpenseCode(r.bk) : r.bk.trimmed());
        rec.set(QStringLiteral("ndnk"), r.ndnk);
        for (const auto& [name, v] : {std::pair{"ost0", &r.ost0}, std::pair{"ost1", &r.ost1}}) {
          // Sixteen characters with two decimals hold at most 9999999999999.99. A larger sum stops
          // the save while the old file is still in place.
          if (!v->toField(16, 2))
            throw Error(QStringLiteral("Сумма %1 не помещается в поле остатков (счет %2)").arg(v->toString(), r.ndnk), path_);
          rec.set(QLatin1String(name), Value(*v));
        }
        rec.set(QStringLiteral("nbank"), r.nbank);
        rec.set(QStringLiteral("chet"), r.chet);
        t->append(rec);
      }
      t->flush();
      // The data goes to disk before the rename, so the real name does not come to point at a
      // half-written table. The block closes the new table first.
      t->sync();
    }
    if (!fileops::rename(tmp, path_)) throw Error(QStringLiteral("Таблица не заменена"), path_);
    // Makes the rename itself durable. An error here comes after the swap, so the new table is
    // already in place.
    if (!fileops::syncFolder(fileops::folderOf(path_))) throw Error(QStringLiteral("Ошибка записи на диск"), path_);
  } catch (...) {
    QFile::remove(tmp);
    throw;
  }
  return true;
}

}  // namespace orve::books::ledger
