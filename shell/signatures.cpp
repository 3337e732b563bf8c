/*
 * Keeps a station table of signature captions and names, and publishes its rows as global
 * variables that other code reads by name. A press prepares and trims the table, then either
 * finishes at once or opens the window through a hook. Finishing packs the table, reloads the
 * variables and clears kltpodp, the flag that carries the state from one press to the next.
 */
#include "shell/signatures.h"

#include <QFileInfo>
#include <map>

#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/mem/varstore.h"
#include "shell/state.h"

namespace orve::shell::signatures {

namespace {

struct Kind {
  QChar letter;  // the Cyrillic letter of `dok`
  const char* fio;
  const char* podp;
  int count;
};

// The letter picks the variable stems and the digit of `dok` is appended: "В2" fills fiob2 and
// podpb2.
const Kind kKinds[] = {
    {QChar(0x041E), "fioO", "podpO", 4},  // О operational documents
    {QChar(0x0412), "fiob", "podpb", 4},  // В statements and books
    {QChar(0x0418), "fioI", "podpI", 4},  // И budget execution
    {QChar(0x041F), "fioP", "podpP", 9},  // П other documents
};

inline Var<int> kltpodp{"kltpodp"};

void (*g_open)() = nullptr;
void (*g_close)() = nullptr;

QString stationCopy() { return paths::resolve(dfoxus.get() + QStringLiteral("tpodp.dbf")); }
QString adminCopy() {
  // An empty result means that no administrator folder is set; prepare() relies on it to skip the
  // template.
  QString adm = grptadm.get().trimmed();
  if (adm.isEmpty()) return QString();
  if (!adm.endsWith(QLatin1Char('\\')) && !adm.endsWith(QLatin1Char('/'))) adm += QLatin1Char('\\');
  return paths::resolve(adm + QStringLiteral("tpodp.dbf"));
}

const Kind* kindOf(QChar c) {
  for (const Kind& k : kKinds)
    if (k.letter == c.toUpper()) return &k;
  return nullptr;
}

std::vector<DbfField> fields() {
  return {DbfField::C(QStringLiteral("dok"), 2), DbfField::C(QStringLiteral("podp"), 50), DbfField::C(QStringLiteral("fio"), 50)};
}

}  // namespace

// Gives 4 + 4 + 4 + 9 = 21 pairs, so 42 names, which blankAll() clears.
QStringList pairNames() {
  QStringList out;
  for (const Kind& k : kKinds)
    for (int i = 1; i <= k.count; ++i)
      out << QString::fromLatin1(k.fio) + QString::number(i) << QString::fromLatin1(k.podp) + QString::number(i);
  return out;
}

void blankAll() {
  for (const QString& n : pairNames()) VarStore::global().set(n, QString());
}

QString prepare() {
  QString mine = stationCopy(), adm = adminCopy();
  bool haveAdmin = !adm.isEmpty() && QFileInfo::exists(adm);
  if (!QFileInfo::exists(mine) && haveAdmin) {
    copyTable(adm, mine);
  } else if (QFileInfo::exists(mine) && haveAdmin) {
    bool anyCaption = false;
    {
      // The inner block ends this open before copyTable() replaces the same file. Captions in
      // deleted rows do not count, so a copy with only those is replaced too.
      auto t = DbfTable::open(mine, OpenMode::ReadOnly);
      int podp = t->fieldIndex(QStringLiteral("podp"));
      t->scan([&](const DbfRecord& r) {
        if (!r.deleted() && podp >= 0 && !r.text(podp).trimmed().isEmpty()) anyCaption = true;
        return !anyCaption;
      });
    }
    if (!anyCaption) copyTable(adm, mine);  // a new file written and swapped in
  }
  // Reached without a file when there was no template to copy; tidy() needs a table to open.
  if (!QFileInfo::exists(mine)) DbfTable::create(mine, fields());
  return mine;
}

bool load() {
  QString mine = stationCopy();
  blankAll();  // every pair of the four kinds starts empty at each load
  // The pairs are already blank here, so a missing copy leaves no old signatures behind.
  if (!QFileInfo::exists(mine)) return false;
  auto t = DbfTable::open(mine, OpenMode::Shared);
  int dok = t->requireField(QStringLiteral("dok")), podp = t->requireField(QStringLiteral("podp")),
      fio = t->requireField(QStringLiteral("fio"));
  // In `dok` order; the later row of two equal `dok` wins (stable order keeps record order).
  std::multimap<QString, std::pair<QString, QString>> rows;
  t->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    QString d = r.text(dok);
    // The size test comes first because d[0] and d[1] are read after it.
    if (d.size() < 2 || !kindOf(d[0]) || d[1] == QLatin1Char(' ')) return true;  // reserve rows
    rows.emplace(d, std::make_pair(r.text(fio).trimmed(), r.text(podp).trimmed()));
    return true;
  });
  for (const auto& [d, v] : rows) {
    const Kind* k = kindOf(d[0]);
    QString n(d[1]);
    VarStore::global().set(QString::fromLatin1(k->fio) + n, v.first);
    VarStore::global().set(QString::fromLatin1(k->podp) + n, v.second);
  }
  return true;
}

QString dokMessage() {
  return QStringLiteral(
      "Оn-оперативные док. Вn-ведомости,книги.Иn-исполнение бюджета.Пn-прочие документы;  где n=1,2,3,4 -№подписи.");
}

QString checkDok(const QString& dok) {
  // Padding to two characters makes both positions readable even for an empty text. A blank passes
  // in either place, so "" and "О" are allowed, while "X1" gets the message.
  QString d = dok.leftJustified(2, QLatin1Char(' '));
  bool first = d[0] == QLatin1Char(' ') || kindOf(d[0]);
  bool second = d[1] == QLatin1Char(' ') || (d[1] >= QLatin1Char('1') && d[1] <= QLatin1Char('9'));
  return first && second ? QString() : dokMessage();
}

// Every `podp` and `fio` trimmed (the fields pad them to 50 again).
static void tidy(const QString& path) {
  auto t = DbfTable::open(path, OpenMode::Exclusive);
  int podp = t->requireField(QStringLiteral("podp")), fio = t->requireField(QStringLiteral("fio"));
  // Record numbers run from 1 to recordCount() inclusive, and deleted rows are trimmed as well.
  for (uint32_t i = 1; i <= t->recordCount(); ++i) {
    DbfRecord r = t->read(i);
    r.set(podp, r.text(podp).trimmed());
    r.set(fio, r.text(fio).trimmed());
    t->write(r);
  }
}

void finish() {
  QString mine = stationCopy();
  if (QFileInfo::exists(mine)) {
    try {
      // The table is local to the try block, so the exclusive open has ended before load() opens
      // the file again as shared.
      auto t = DbfTable::open(mine, OpenMode::Exclusive);
      t->pack();
    } catch (const Error&) {
      // another workstation holds it: the deleted rows wait for the next time
    }
  }
  load();
  kltpodp = 0;
}

void press() {
  if (kltpodp.get() == 1) {
    kltpodp = 0;
    if (g_close) g_close();  // the window's end runs finish()
    return;
  }
  // Read before the next line clears the flag, otherwise the 9 would be lost.
  bool silent = kltpodp.get() == 9 || !g_open;
  // Cleared early so that a press which gives up below leaves 0 and the next one starts afresh.
  kltpodp = 0;
  QString mine = prepare();
  try {
    tidy(mine);
  } catch (const Error&) {
    return;  // it cannot be had exclusively: nothing more happens
  }
  if (silent) {
    finish();
    return;
  }
  // Set before the hook runs: a press while the window is open then takes the closing branch, and
  // a finish() called inside the hook is not overwritten.
  kltpodp = 1;
  g_open();
}

void setWindowHook(void (*open)(), void (*close)()) {
  g_open = open;
  g_close = close;
}

}  // namespace orve::shell::signatures
