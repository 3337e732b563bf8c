/*
 * Supplies the data work behind a panel of contracts and payers that fills in one line of a
 * statement. Two work tables are derived from the contracts: the account choice and the payers
 * whose account occurs among the contracts. A chosen account line is later split back into account
 * and institution, and these feed the row filters and both add operations. Adding a payer requires
 * a matching live contract, so a new contract has to be added before its payer. The rest computes
 * splitter limits and carries the panel layout to and from a memory file, with the defaults
 * filling whatever the file lacks.
 */
#include "statement/payers.h"

#include <QFileInfo>
#include <algorithm>
#include <map>
#include <set>

#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/dbf/journal.h"
#include "platform/engine/cursor.h"
#include "platform/engine/tags.h"
#include "platform/mem/memfile.h"
#include "platform/ui/interaction.h"

namespace orve::statement::payers {

namespace {

// Inner blanks survive here, unlike in noBlanks, so "Иванов  И" and "Иванов И" stay different for
// the payer and number filters.
QString up(const QString& s) { return s.trimmed().toUpper(); }
QString noBlanks(const QString& s) {
  QString o = s;
  o.remove(QLatin1Char(' '));
  return o.toUpper();
}
QString txt(const DbfRecord& r, const char* f) { return r.get(QString::fromLatin1(f)).text(); }
QDate dat(const DbfRecord& r, const char* f) { return r.get(QString::fromLatin1(f)).date(); }
// A missing field yields 0, which cut reads as "no limit" and returns the text whole.
int widthOf(const DbfTable& t, const char* f) {
  const int i = t.fieldIndex(QString::fromLatin1(f));
  return i < 0 ? 0 : t.field(i).width;
}
QString cut(const QString& s, int width) { return width > 0 ? s.left(width) : s; }

const QString kStop = QStringLiteral("Прерывание");
const QString kStopBang = QStringLiteral("Прерывание!");
const QString kNoAccount = QStringLiteral("Не выбран лицевой счет.");
const QString kNoContractData = QStringLiteral("Не указаны дата или номер договора.");
const QString kNoChild = QStringLiteral("Не указан ребенок.");
const QString kNoPayer = QStringLiteral("Не указан плательщик.");

void say(const QString& text, const QString& title) { ui::interaction().message(text, title); }

// An undated contract is shown as an empty date mask, so the message after adding one still reads
// as a complete phrase.
QString dmy(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QStringLiteral("  /  /    "); }

// Only the record side is trimmed, so callers must pass `lich` and `number` already trimmed. The
// comparison is case-sensitive, and two empty dates count as equal, which lets an undated contract
// be found again.
bool sameContract(const DbfRecord& c, const QString& lich, const QString& number, const QDate& date) {
  return txt(c, "lich").trimmed() == lich && txt(c, "ndog").trimmed() == number && dat(c, "ddog") == date;
}

}  // namespace

std::vector<DbfField> dogRpFields() {
  return {DbfField::C(QStringLiteral("ndog"), 30),   DbfField::D(QStringLiteral("ddog")),
          DbfField::C(QStringLiteral("lich"), 12),   DbfField::C(QStringLiteral("korg"), 100),
          DbfField::C(QStringLiteral("dfio"), 100),  DbfField::C(QStringLiteral("rfio1"), 100),
          DbfField::C(QStringLiteral("prfio1"), 100), DbfField::C(QStringLiteral("rfio2"), 100)};
}

// The rows go in first and the tag is built afterwards, over the filled table. The inner block
// ends the life of the creating handle before the same file is opened exclusively.
void layDogRp(const QString& realPath, const std::vector<Contract>& contracts) {
  {
    auto t = DbfTable::create(realPath, dogRpFields());
    for (const Contract& c : contracts) {
      DbfRecord r = t->blank();
      r.set(QStringLiteral("ndog"), Value(c.ndog));
      r.set(QStringLiteral("ddog"), Value(c.ddog));
      r.set(QStringLiteral("lich"), Value(c.lich));
      r.set(QStringLiteral("korg"), Value(c.korg));
      r.set(QStringLiteral("dfio"), Value(c.dfio));
      r.set(QStringLiteral("rfio1"), Value(c.rfio1));
      r.set(QStringLiteral("prfio1"), Value(c.rfio1));
      t->append(r);
    }
  }
  auto t = DbfTable::open(realPath, OpenMode::Exclusive);
  engine::TagSet tags(*t);
  tags.create({QString::fromLatin1(kTagName), QString::fromLatin1(kTagKey)});
}

// Holds six entries, the same number defaultLayout gives to `order1` and `width1`; a column added
// here needs its place and width there. The list is built on the first call and the reference
// stays valid afterwards.
const std::vector<PanelColumn>& contractColumns() {
  static const std::vector<PanelColumn> c = {{"ndog", "№ дог.", QColor(164, 0, 0)},
                                             {"ddog", "Дата дог.", QColor()},
                                             {"dfio", "ФИО ребёнка", QColor(0, 128, 128)},
                                             {"rfio1", "ФИО отв. лица", QColor(0, 128, 192)},
                                             {"lich", "Лицевой счёт ДУ", QColor()},
                                             {"korg", "Наименование ДУ", QColor()}};
  return c;
}

// Six entries again, matching `order2` and `width2` of the layout.
const std::vector<PanelColumn>& payerColumns() {
  static const std::vector<PanelColumn> c = {{"nrs", "Плательщик", QColor(0, 128, 192)},
                                             {"korg1", "В примечания", QColor(0, 128, 192)},
                                             {"ndog_rp", "№ дог.", QColor(164, 0, 0)},
                                             {"ddog_rp", "Дата дог.", QColor()},
                                             {"korg", "Наименование плательщика", QColor()},
                                             {"nrs1", "Лицевой счёт ДУ", QColor()}};
  return c;
}

QStringList buildQlich(DbfTable& dogrp, const QString& realPath) {
  std::map<QString, QString> first;  // lich -> korg, ordered by lich
  dogrp.scan([&](const DbfRecord& r) {
    // emplace leaves an existing key alone, so the first contract met for an account decides its
    // institution name. The key is the untrimmed field text.
    first.emplace(txt(r, "lich"), txt(r, "korg"));
    return true;
  });
  // cp1251 byte order, as the table's index would give.
  std::vector<std::pair<QString, QString>> rows(first.begin(), first.end());
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return compareText(a.first, b.first) < 0; });
  const std::vector<DbfField> fields = {DbfField::C(QStringLiteral("lich"), widthOf(dogrp, "lich")),
                                        DbfField::C(QStringLiteral("korg"), widthOf(dogrp, "korg"))};
  QStringList lines;
  replaceWhole(realPath, realPath + QStringLiteral(".new$"), fields, [&](DbfTable& t) {
    for (const auto& [lich, korg] : rows) {
      DbfRecord r = t.blank();
      r.set(0, Value(lich));
      r.set(1, Value(korg));
      t.append(r);
      // The account is taken back from the record and left untrimmed because accountOf and
      // institutionOf cut the line at character 12; trimming it would shift the institution into
      // the account part.
      lines << r.text(0) + r.text(1).trimmed();
    }
  });
  return lines;
}

void buildQorg1(DbfTable& bsporg1, DbfTable& dogrp, const QString& realPath) {
  std::set<QString> accounts;
  dogrp.scan([&](const DbfRecord& r) {
    // Contracts are not tested for deletion here, so a deleted one still keeps its account's
    // payers in the result. The set makes repeated accounts harmless.
    accounts.insert(txt(r, "lich").trimmed());
    return true;
  });
  replaceWhole(realPath, realPath + QStringLiteral(".new$"), bsporg1.fields(), [&](DbfTable& t) {
    bsporg1.scan([&](const DbfRecord& r) {
      if (!r.deleted() && accounts.count(txt(r, "nrs1").trimmed())) {
        DbfRecord o = t.blank();
        // Copying by position works because the new table is created from `bsporg1.fields()` and
        // has the same fields in the same order.
        for (int f = 0; f < bsporg1.fieldCount(); ++f) o.set(f, r.get(f));
        t.append(o);
      }
      return true;
    });
  });
}

// An empty choice gives an empty account, which addContract and addPayer both refuse.
QString accountOf(const QString& choice) { return choice.left(12).trimmed(); }
// A choice of 12 characters or fewer gives an empty institution, since mid past the end returns
// nothing.
QString institutionOf(const QString& choice) { return choice.mid(12).trimmed(); }

// Account, date and number each narrow the result, and an empty one is skipped. The payer and
// child texts are alternatives: a row passes if either matches, and with both empty every
// remaining row passes.
bool contractShown(const DbfRecord& c, const FilterInput& in) {
  if (!in.lich.isEmpty() && txt(c, "lich").trimmed() != in.lich) return false;
  if (in.ddog.isValid() && dat(c, "ddog") != in.ddog) return false;
  // The number matches anywhere in the field: "12" shows contracts "12", "312/А" and "5-12".
  if (const QString n = up(in.ndog); !n.isEmpty() && !up(txt(c, "ndog")).contains(n)) return false;
  const QString account = up(in.account);
  const QString note = noBlanks(in.note);
  if (!account.isEmpty() && up(txt(c, "rfio1")).startsWith(account)) return true;
  // Blanks are dropped on both sides, so the note "иванов ив" becomes "ИВАНОВИВ" and matches the
  // child "Иванов Иван", whose text becomes "ИВАНОВИВАН".
  if (!note.isEmpty() && noBlanks(txt(c, "dfio")).startsWith(note)) return true;
  return account.isEmpty() && note.isEmpty();
}

// The note, contract number and date of the input play no part here. The account text may begin
// either the child's name or the payer's, so one typed text searches both.
bool payerShown(const DbfRecord& p, const FilterInput& in) {
  if (!in.lich.isEmpty() && txt(p, "nrs1").trimmed() != in.lich) return false;
  const QString account = up(in.account);
  return account.isEmpty() || up(txt(p, "korg1")).startsWith(account) || up(txt(p, "nrs")).startsWith(account);
}

QString contractFilterText(const FilterInput& in) {
  QStringList c;
  if (!in.lich.isEmpty()) c << QStringLiteral("ALLTRIM(lich)=\"%1\"").arg(in.lich);
  if (in.ddog.isValid()) c << QStringLiteral("ddog={%1}").arg(in.ddog.toString(QStringLiteral("dd.MM.yyyy")));
  if (!in.ndog.trimmed().isEmpty()) c << QStringLiteral("\"%1\"$UPPER(ndog)").arg(up(in.ndog));
  // Both halves are written even when just one text is filled, whereas contractShown ignores the
  // empty one. The two-argument arg call substitutes in a single pass, so a percent sign typed in
  // the account cannot be taken for a placeholder.
  if (!in.account.trimmed().isEmpty() || !in.note.trimmed().isEmpty())
    c << QStringLiteral("(UPPER(ALLTRIM(rfio1))=\"%1\" OR UPPER(dfio)=\"%2\")").arg(up(in.account), noBlanks(in.note));
  return c.join(QStringLiteral(" AND "));
}

QString payerFilterText(const FilterInput& in) {
  QStringList c;
  if (!in.lich.isEmpty()) c << QStringLiteral("ALLTRIM(nrs1)=\"%1\"").arg(in.lich);
  // Both %1 markers receive the same text, as arg replaces each occurrence of the lowest-numbered
  // marker.
  if (!in.account.trimmed().isEmpty())
    c << QStringLiteral("(UPPER(korg1)=\"%1\" OR UPPER(nrs)=\"%1\")").arg(up(in.account));
  return c.join(QStringLiteral(" AND "));
}

void applyContract(engine::Cursor& opinf, uint32_t recno, const DbfRecord& contract) {
  if (recno == 0) return;
  // Deleted rows are made visible so that a line marked deleted can be reached by its number. The
  // setting is not restored, and the cursor stays on that line.
  opinf.setShowDeleted(true);
  opinf.go(recno);
  // Ends without writing unless the cursor really stands on the requested row; otherwise the
  // values would land in another line.
  if (opinf.eof() || opinf.recno() != recno) return;
  const int nrsWidth = widthOf(opinf.table(), "nrs");
  // A payer name already in the line is kept, and the contract's name fills only a blank one, cut
  // to the field's width. The child, number and date below are overwritten regardless.
  if (opinf.get(QStringLiteral("nrs")).text().trimmed().isEmpty())
    opinf.replace(QStringLiteral("nrs"), Value(cut(txt(contract, "rfio1").trimmed(), nrsWidth)));
  opinf.replace(QStringLiteral("pri"), Value(txt(contract, "dfio")));
  opinf.replace(QStringLiteral("ndog"), Value(txt(contract, "ndog")));
  opinf.replace(QStringLiteral("ddog"), Value(dat(contract, "ddog")));
}

// Unlike applyContract, this replaces the payer name even when the line already has one.
void applyPayer(engine::Cursor& opinf, uint32_t recno, const DbfRecord& payer) {
  if (recno == 0) return;
  opinf.setShowDeleted(true);
  opinf.go(recno);
  if (opinf.eof() || opinf.recno() != recno) return;
  opinf.replace(QStringLiteral("nrs"), Value(txt(payer, "nrs")));
  opinf.replace(QStringLiteral("pri"), Value(txt(payer, "korg1")));
  opinf.replace(QStringLiteral("ndog"), Value(txt(payer, "ndog_rp")));
  opinf.replace(QStringLiteral("ddog"), Value(dat(payer, "ddog_rp")));
}

// Checks run in the order account, number and date, child, payer, and the first failure ends the
// call before the table is touched. With the number blank, the note stands in for it: number ""
// and note "Петров" give contract number "Петров".
bool addContract(DbfTable& dogrp, const LineInput& line, QString* numberFromNote) {
  if (numberFromNote) numberFromNote->clear();
  const QString note = line.pri.trimmed();
  QString number = line.ndog.trimmed();
  const bool fromNote = number.isEmpty();
  if (fromNote) number = note;
  const QDate date = line.ddog;
  const QString payer = line.nrs.trimmed();
  const QString account = accountOf(line.choice);
  const QString institution = institutionOf(line.choice);
  if (account.isEmpty()) {
    say(kNoAccount, kStop);
    return false;
  }
  if (number.isEmpty() || !date.isValid()) {
    // True when the note has replaced a blank number, or when the typed number equals the note.
    // The question is reached with a filled number and no date, so answering yes stores the
    // contract undated; the default answer is no.
    if (number == note && !note.isEmpty()) {
      ui::Question q{kNoContractData + QStringLiteral("\nЗаписать в № дог. значение поля примечания?"),
                     QStringLiteral("Продолжить?"), ui::Buttons::YesNo, ui::Answer::No, ui::Icon::Question};
      if (ui::interaction().ask(q) != ui::Answer::Yes) return false;
    } else {
      say(kNoContractData, kStop);
      return false;
    }
  }
  if (note.isEmpty()) {
    say(kNoChild, kStop);
    return false;
  }
  if (payer.isEmpty()) {
    say(kNoPayer, kStop);
    return false;
  }
  bool present = false;
  writeUnderFileLock(dogrp, [&] {
    // Rereads the table once the lock is held, so that contracts appended by another station
    // before the lock take part in the duplicate test.
    dogrp.refresh();
    dogrp.scan([&](const DbfRecord& r) {
      // Only a live contract blocks the addition; a deleted one with the same account, number and
      // date is ignored and a new row is appended. Returning false ends the scan at the first
      // match.
      if (!r.deleted() && sameContract(r, account, number, date)) present = true;
      return !present;
    });
    if (present) return;
    DbfRecord r = dogrp.blank();
    r.set(QStringLiteral("ndog"), Value(number));
    r.set(QStringLiteral("ddog"), Value(date));
    r.set(QStringLiteral("lich"), Value(account));
    r.set(QStringLiteral("dfio"), Value(note));
    r.set(QStringLiteral("rfio1"), Value(payer));
    r.set(QStringLiteral("rfio2"), Value(QString()));
    r.set(QStringLiteral("korg"), Value(institution));
    dogrp.append(r);
  });
  if (present) {
    say(QStringLiteral("Договор есть в классификаторе."), kStop);
    return false;
  }
  ui::interaction().wait(QStringLiteral("Договор № ") + number + QStringLiteral(" от ") + dmy(date) +
                             QStringLiteral(" добавлен."),
                         0, true);
  // Set only after a successful append, so a refused contract leaves the caller's text empty and
  // the line's number unchanged.
  if (fromNote && numberFromNote) *numberFromNote = number;
  return true;
}

bool addPayer(DbfTable& bsporg1, DbfTable& qorg1, DbfTable& dogrp, const LineInput& line,
              const std::function<bool(const DbfRecord&)>& shownContract) {
  // Cut to the field width before any comparison: a longer name would never equal the stored,
  // shortened one, and the same payer could be appended again on each call.
  const QString payer = cut(line.nrs.trimmed(), widthOf(bsporg1, "nrs"));
  const QString child = line.pri.trimmed();
  const QString number = line.ndog.trimmed();
  const QDate date = line.ddog;
  const QString bank = line.nomb;
  const QString account = accountOf(line.choice);
  if (payer.isEmpty()) {
    say(kNoPayer, kStopBang);
    return false;
  }
  const QString kPresent = QStringLiteral("Плательщик есть в классификаторе.");
  bool listed = false;
  // A first test against the panel's own payers answers without locking `bsporg1`. It cannot
  // replace the test under the lock, because this table does not show what other stations have
  // added since it was built.
  qorg1.scan([&](const DbfRecord& r) {
    listed = !r.deleted() && txt(r, "nrs").trimmed() == payer && txt(r, "nomb").trimmed() == bank.trimmed();
    return !listed;
  });
  if (listed) {
    say(kPresent, kStopBang);
    return false;
  }
  if (account.isEmpty()) {
    say(kNoAccount, kStop);
    return false;
  }
  // A missing date is accepted only when the number equals the child's name, the form addContract
  // produces when it takes the number from the note. Number "Петров" with child "Петров" passes
  // undated; number "15" does not.
  if (number.isEmpty() || (!date.isValid() && number != child)) {
    say(kNoContractData, kStopBang);
    return false;
  }
  if (child.isEmpty()) {
    say(kNoChild, kStopBang);
    return false;
  }
  bool contract = false;
  dogrp.refresh();
  dogrp.scan([&](const DbfRecord& r) {
    // The contract must also be visible under the grid's current filter; an empty `shownContract`
    // function skips that condition.
    contract = !r.deleted() && sameContract(r, account, number, date) && (!shownContract || shownContract(r));
    return !contract;
  });
  if (!contract) {
    say(QStringLiteral("Нет договора в классификаторе."), kStop);
    return false;
  }
  // One step under the file lock: of two stations adding one payer, the second finds the first's
  // row linked and stops.
  bool taken = false;
  writeUnderFileLock(bsporg1, [&] {
    bsporg1.refresh();
    // Record numbers start at 1, so 0 can mean that no row was found.
    uint32_t found = 0;
    bsporg1.scan([&](const DbfRecord& r) {
      // Deleted rows are compared too, and the scan stops at the first row with this name and
      // bank. That row alone decides the outcome: live with an account, the payer is refused;
      // deleted, or live without an account, the row is reused; none found, a new one is appended.
      if (txt(r, "nrs").trimmed() == payer && txt(r, "nomb").trimmed() == bank.trimmed()) {
        found = r.recno();
        // A live payer already linked to an institution is another payer of the same name.
        taken = !r.deleted() && !txt(r, "nrs1").trimmed().isEmpty();
      }
      return found == 0;
    });
    if (taken) return;
    // A reused row is read whole and written back, so fields not set below keep their stored
    // values. Name, bank and organisation texts are filled only for a new row.
    DbfRecord r = found ? bsporg1.read(found) : bsporg1.blank();
    if (found) {
      r.setDeleted(false);
    } else {
      r.set(QStringLiteral("nrs"), Value(payer));
      r.set(QStringLiteral("nomb"), Value(bank));
      r.set(QStringLiteral("korg"), Value(payer));
      r.set(QStringLiteral("org"), Value(payer));
    }
    r.set(QStringLiteral("nrs1"), Value(account));
    r.set(QStringLiteral("korg1"), Value(child));
    r.set(QStringLiteral("ndog_rp"), Value(number));
    r.set(QStringLiteral("ddog_rp"), Value(date));
    if (found) bsporg1.write(r);
    else bsporg1.append(r);
  });
  if (taken) {
    say(kPresent, kStopBang);
    return false;
  }
  // Reached only after `bsporg1` has been written. The payer is added to the panel's table
  // directly, so it is listed without another buildQorg1; this row carries just the fields set
  // here.
  DbfRecord q = qorg1.blank();
  q.set(QStringLiteral("nrs"), Value(payer));
  q.set(QStringLiteral("nomb"), Value(bank));
  q.set(QStringLiteral("nrs1"), Value(account));
  q.set(QStringLiteral("korg"), Value(payer));
  q.set(QStringLiteral("ndog_rp"), Value(number));
  q.set(QStringLiteral("ddog_rp"), Value(date));
  q.set(QStringLiteral("korg1"), Value(child));
  qorg1.append(q);
  ui::interaction().wait(QStringLiteral("Плательщик ") + payer + QStringLiteral(" добавлен."), 0, true);
  return true;
}

// With extent 600, thickness 5 and limits 0.1 and 0.9 the range is max(10, 60) = 60 to min(585,
// 540) = 540.
Range splitterRange(int extent, int thickness, double lo, double hi) {
  const int from = std::max(2 * thickness, static_cast<int>(lo * extent));
  const int to = std::min(extent - 3 * thickness, static_cast<int>(hi * extent));
  // Keeps `from` no greater than `to`, which std::clamp in clampToRange requires. With extent 20
  // and thickness 5 the bounds come out as 10 and 5, and the range collapses to 10..10, pinning
  // the bar.
  return {from, std::max(from, to)};
}

int clampToRange(int pos, const Range& r) { return std::clamp(pos, r.from, r.to); }
Range xRange(int formHeight, int thickness) { return splitterRange(formHeight, thickness, 0.1, 0.9); }
Range yRange(int panelWidth, int thickness) { return splitterRange(panelWidth, thickness, 0.01, 0.99); }

// The vector lengths set here decide how many columns readLayout looks up and saveLayout writes.
// Columns start in their natural order, 1 to 6.
PanelLayout defaultLayout(int yLeft, int xTop, const QString& carry) {
  PanelLayout l;
  l.yLeft = yLeft;
  l.xTop = xTop;
  l.carry = carry;
  for (int i = 1; i <= 6; ++i) {
    l.order1.push_back(i);
    l.order2.push_back(i);
    l.width1.push_back(30);
    l.width2.push_back(30);
  }
  return l;
}

namespace {

// Adds a separator only when the folder lacks one of either kind. An empty folder gives the bare
// file name, without a leading separator.
QString memPath(const QString& storedFolder) {
  QString f = storedFolder;
  if (!f.isEmpty() && !f.endsWith(QLatin1Char('\\')) && !f.endsWith(QLatin1Char('/'))) f += QLatin1Char('\\');
  return f + QString::fromLatin1(kLayoutFile);
}
// The order must match the `sets` arrays in readLayout and saveLayout, which pair with it by
// index. The column number is appended to the name, so the first grid uses `mdog_rp_col1` to
// `mdog_rp_col6` and the second `mdog_rp_col21` to `mdog_rp_col26`; the names would collide once
// the first grid reached 21 columns.
const char* kVars[] = {"mdog_rp_col", "mdog_rp_WID", "mdog_rp_col2", "mdog_rp_WID2"};

}  // namespace

// Takes the defaults by value and overwrites them piece by piece, so a file that is absent or
// cannot be read returns them untouched. The variables are restored into a local store, not among
// the program's own.
PanelLayout readLayout(const QString& storedFolder, PanelLayout l) {
  VarStore scratch;
  try {
    if (!restoreMem(memPath(storedFolder), QString::fromLatin1(kLayoutPattern), scratch)) return l;
  } catch (const Error&) {
    return l;
  }
  auto num = [&](const QString& n, int& into) {
    // A variable that is absent or not a number leaves the default in place, so a partly filled
    // file still gives a complete layout.
    if (auto v = scratch.find(n); v && v->type() == ValueType::Number) into = static_cast<int>(v->number().toInt64());
  };
  num(QStringLiteral("mdog_rp_y_left"), l.yLeft);
  num(QStringLiteral("mdog_rp_x_top"), l.xTop);
  if (auto v = scratch.find(QStringLiteral("mdog_rp_opin12")); v && v->type() == ValueType::Text) l.carry = v->text();
  std::vector<int>* sets[] = {&l.order1, &l.width1, &l.order2, &l.width2};
  for (int s = 0; s < 4; ++s)
    for (size_t i = 0; i < sets[s]->size(); ++i)
      num(QString::fromLatin1(kVars[s]) + QString::number(i + 1), (*sets[s])[i]);
  return l;
}

// Writes the same names readLayout looks for, so a variable added to one needs its counterpart in
// the other, under the `mdog_rp_` prefix that the pattern selects. Errors from the save are not
// caught here and reach the caller.
void saveLayout(const QString& storedFolder, const PanelLayout& l) {
  VarStore scratch;
  scratch.set(QStringLiteral("mdog_rp_y_left"), Value(l.yLeft));
  scratch.set(QStringLiteral("mdog_rp_x_top"), Value(l.xTop));
  scratch.set(QStringLiteral("mdog_rp_opin12"), Value(l.carry));
  const std::vector<int>* sets[] = {&l.order1, &l.width1, &l.order2, &l.width2};
  for (int s = 0; s < 4; ++s)
    for (size_t i = 0; i < sets[s]->size(); ++i)
      scratch.set(QString::fromLatin1(kVars[s]) + QString::number(i + 1), Value((*sets[s])[i]));
  saveMem(memPath(storedFolder), QString::fromLatin1(kLayoutPattern), scratch);
}

}  // namespace orve::statement::payers
