/*
 * Turns chosen payment documents, or a department's own lines, into posting rows for one account
 * and date, and rebuilds the statement's working copy from them plus the rows already stored.
 * Everything passes through `run`: it checks the inputs, reads the stored rows, makes new rows
 * with `lineRow`, then refines them in place with the other functions. Rows are maps from
 * lowercase field name to value, so the steps share state through agreed field names, and their
 * order matters: a later step reads codes, accounts or banks that an earlier one wrote. Refusals
 * come back as text in the result, before the working copy is built.
 */
#include "statement/paysave.h"

#include <QDateTime>
#include <QFile>
#include <functional>
#include <optional>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <set>
#include <tuple>

#include "platform/core/error.h"
#include "statement/opening.h"
#include "statement/posting.h"
#include "statement/store.h"
#include "platform/dbf/readview.h"
#include "statement/workcopy.h"
#include "platform/core/paths.h"

namespace orve::statement::paysave {

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }
// An absent field reads as an empty string, so callers can't tell it from a blank one. Steps may
// therefore test fields that no earlier step has set, such as `st0`.
QString text(const Row& r, const char* f) {
  auto it = r.find(QString::fromLatin1(f));
  return it == r.end() ? QString() : it->second.text();
}
QString trimmed(const Row& r, const char* f) { return text(r, f).trimmed(); }
bool filled(const QString& s) { return !s.trimmed().isEmpty(); }
// The result has exactly `n` characters, cut or padded on the right. The fixed width keeps codes
// comparable once joined.
QString fit(const QString& s, int n) { return s.left(n).leftJustified(n, QLatin1Char(' ')); }
QString noBlanks(QString s) { return s.remove(QLatin1Char(' ')); }
// Characters `from` (1-based) to `from`+`n`-1.
QString at(const QString& s, int from, int n) { return s.mid(from - 1, n); }

}  // namespace

QString missingFile(const QString& name) { return u("Не найден файл ") + name + u(" базы бюджетного отдела."); }

// Expands each undeleted record into one entry for each operation code listed in its `vo`. The
// codes stand three characters apart, two for the code and one between: a field 8 wide is read at
// positions 1, 4 and 7. A slot that doesn't trim to exactly two characters is skipped.
std::vector<OpEntry> operationMap(DbfTable& tsp4) {
  std::vector<OpEntry> out;
  const int fvo = tsp4.fieldIndex(QStringLiteral("vo"));
  // Without a `vo` field the map is empty. `assignAccounts` then finds no entry and gives rows its
  // placeholder account.
  if (fvo < 0) return out;
  const int width = tsp4.field(fvo).width;
  tsp4.scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    const QString vo = r.get(fvo).text();
    const QString nd = fieldText(r, "nd");
    // The position is counted in the untrimmed field, so a leading blank in `nd` counts as its
    // first character.
    if (!filled(vo) || at(nd, 2, 1) == QLatin1String("5")) return true;
    for (int p = 1; p <= width; p += 3) {
      const QString code = at(vo, p, 2).trimmed();
      if (code.size() != 2) continue;
      out.push_back({code, nd.trimmed(), fieldText(r, "nk").trimmed(), fieldText(r, "prd").trimmed(),
                     fieldText(r, "prk").trimmed()});
    }
    return true;
  });
  // The order decides results: `assignAccounts` takes the first fitting entry, so among several
  // for one code the lowest `nd` wins, then `nk`, whatever the record order. Sorting also puts
  // equal entries side by side, which `std::unique` needs.
  std::sort(out.begin(), out.end(), [](const OpEntry& a, const OpEntry& b) {
    return std::tie(a.vo, a.nd, a.nk, a.prd, a.prk) < std::tie(b.vo, b.nd, b.nk, b.prd, b.prk);
  });
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Shortens the code length by one when the table shows that position `st` holds a dot. With `st` 4
// and a value "226.1", the longest is 5 and the fourth character is a dot, so the result is 3.
// With no table, no `st` field, or no value longer than `st`, the given length stands.
int kosguLength(DbfTable* dept, int st) {
  if (dept == nullptr) return st;
  const int f = dept->fieldIndex(QStringLiteral("st"));
  if (f < 0) return st;
  int longest = 0;
  bool stop = false;
  dept->scan([&](const DbfRecord& r) {
    const QString s = r.get(f).text().trimmed();
    longest = std::max(longest, static_cast<int>(s.size()));
    if (at(s, st, 1) == QLatin1String(".")) stop = true;
    return true;
  });
  // Both conditions are gathered over the whole table, so the long value and the dotted one may
  // come from different records.
  return longest > st && stop ? st - 1 : st;
}

// Builds one posting row from a department line, in three modes. With no `doc` the line supplies
// its own document data; with a `doc` the number and date come from it; with `consolidated` as
// well, the personal account comes from it too. Returns nothing when the four sums add up to zero,
// and callers count such a line as giving no row.
std::optional<Row> lineRow(const DbfRecord& line, const DbfRecord* doc, const Settings& s, bool consolidated) {
  const Decimal parts = fieldNumber(line, "sum1") + fieldNumber(line, "sum2") + fieldNumber(line, "sum3") +
                        fieldNumber(line, "sum4");
  if (parts.isZero()) return std::nullopt;
  Row r;
  r[QStringLiteral("vo")] = fieldText(line, "vo").trimmed();
  // The amount is stored in full units: parts of 12.5 with an `edizm` of 1000 give 12500. That is
  // why the row's own `edizm` is set to 1 below; carrying over the line's value would scale the
  // amount twice.
  r[QStringLiteral("sumst")] = parts * fieldNumber(line, "edizm");
  const QString rk = fieldText(line, "rk").trimmed();
  r[QStringLiteral("rk")] = rk;
  r[QStringLiteral("cst")] = fieldText(line, "cst").trimmed();
  r[QStringLiteral("cstv")] = fieldText(line, "cstv").trimmed();
  r[QStringLiteral("rasdr")] = fieldText(line, "rasd").trimmed();
  r[QStringLiteral("st")] = fit(fieldText(line, "st").trimmed(), s.kosguLength).trimmed();
  const QString pvid = fieldText(line, "pvid").trimmed();
  r[QStringLiteral("pvid")] = doc == nullptr ? pvid.left(5) : pvid;
  const QString dop = fieldText(line, "dopkod").trimmed();
  // A value of any other length than three is dropped, which leaves the field free for
  // `purposeCodes`.
  r[QStringLiteral("dopkod")] = dop.size() == 3 ? dop : QString();
  const QString lineIst = fieldText(line, "ist").trimmed();
  // Text that isn't a number converts to 0, so an empty section counts as zero, just as "0000"
  // does.
  const bool sectionZero = fieldText(line, "rasd").trimmed().toLongLong() == 0;
  QString ist;
  // A source code longer than 20 characters is taken as written with blanks. "1 08 07150 01 1000
  // 110" has 22 characters, 17 without blanks, and 20 once a three-character `rk` stands in front.
  // Shorter ones are kept as they are; `finishRow` completes them.
  if (sectionZero && !lineIst.isEmpty()) ist = lineIst.size() > 20 ? rk + noBlanks(lineIst) : lineIst;
  // From here on a filled `ist` and a filled `rasd` exclude each other. Later steps tell
  // source-code rows from expense rows by which one is blank.
  r[QStringLiteral("ist")] = ist;
  // The matching code: administrator, one blank, section, item, kind, sub-kind, KOSGU.
  r[QStringLiteral("rasd")] =
      ist.isEmpty() ? QString(rk + QLatin1Char(' ') + text(r, "rasdr") + text(r, "cst") + text(r, "cstv") +
                              text(r, "pvid") + fit(text(r, "st"), s.kosguLength))
                    : QString();
  const QString nrspol = fieldText(line, "nrspol");
  // The counterparty comes from the register's personal account, from the line's own one, from the
  // payee fields when `nrspol` is filled, or else from `nrs` and `nomb`. `run` may still replace
  // it with the personal account.
  if (doc != nullptr && consolidated) {
    r[QStringLiteral("nrs")] = fit(fieldText(*doc, "lich").trimmed(), 20);
    r[QStringLiteral("nomb")] = QString();
  } else if (doc == nullptr) {
    r[QStringLiteral("nrs")] = fieldText(line, "lich").trimmed();
    r[QStringLiteral("nomb")] = QString();
  } else if (filled(nrspol)) {
    r[QStringLiteral("nrs")] = nrspol.trimmed();
    r[QStringLiteral("nomb")] = fieldText(line, "bpol").trimmed();
  } else {
    r[QStringLiteral("nrs")] = fieldText(line, "nrs").trimmed();
    r[QStringLiteral("nomb")] = fieldText(line, "nomb").trimmed();
  }
  const DbfRecord& holder = doc != nullptr && consolidated ? *doc : line;
  r[QStringLiteral("lich")] = fieldText(holder, "lich").trimmed();
  r[QStringLiteral("blich")] = fieldText(holder, "blich").trimmed();
  const DbfRecord& d = doc == nullptr ? line : *doc;
  // A line standing for itself keeps its own date, because a monthly run takes lines of many days.
  // Rows made from documents carry the statement's date.
  r[QStringLiteral("dv")] = doc == nullptr ? fieldDate(line, "dv") : s.rdv;
  const QString ndp = fieldText(d, "ndp").trimmed();
  // Without a payment number the register number is used, with a prefix that marks it. The date
  // below follows the same choice, so number and date belong to the same paper.
  r[QStringLiteral("nd0")] = !ndp.isEmpty() ? ndp : u("р.") + fieldText(d, "nre").trimmed();
  r[QStringLiteral("dd0")] = !ndp.isEmpty() ? fieldDate(d, "ddp") : fieldDate(d, "dre");
  r[QStringLiteral("pri")] = !ndp.isEmpty() ? fieldText(line, "marker").trimmed() : QString();
  r[QStringLiteral("rasddr")] = fieldText(line, "rasdd").trimmed();
  r[QStringLiteral("dkdr")] = fieldText(line, "dkd").trimmed();
  r[QStringLiteral("idtd")] = fieldNumber(line, "scst");
  // `run` looks for this same mark in stored rows to recognise and leave out those of an earlier
  // run. The two places must agree.
  r[QStringLiteral("z_v")] = u("П");
  r[QStringLiteral("nord")] = s.rnord;
  r[QStringLiteral("chet")] = s.rchet;
  r[QStringLiteral("nbank")] = s.rnbank;
  r[QStringLiteral("edizm")] = 1;
  return r;
}

// Gives each new row its debit and credit accounts and kinds from the operation map. The rules go
// from narrow to wide, and a rule touches a row only while both accounts are blank, so the first
// match stands. `alternativeKosgu` must have run before, since `st0` is read here.
void assignAccounts(std::vector<Row>& rows, const std::vector<OpEntry>& map, const Settings& s) {
  auto give = [](Row& r, const OpEntry& e) {
    r[QStringLiteral("nd")] = e.nd;
    r[QStringLiteral("nk")] = e.nk;
    r[QStringLiteral("prd")] = e.prd;
    r[QStringLiteral("prk")] = e.prk;
  };
  auto open = [](const Row& r) { return trimmed(r, "nd").isEmpty() && trimmed(r, "nk").isEmpty(); };
  // The first entry of the row's code that `ok` accepts.
  auto rule = [&](Row& r, const std::function<bool(const OpEntry&)>& ok) {
    if (!open(r)) return;
    const QString vo = trimmed(r, "vo");
    for (const OpEntry& e : map)
      if (e.vo == vo && ok(e)) {
        give(r, e);
        return;
      }
  };
  for (Row& r : rows) {
    // In this mode the first entry of the operation code is enough; the classification isn't
    // compared.
    if (s.vvvkar) {
      rule(r, [](const OpEntry&) { return true; });
      continue;
    }
    if (s.year < 2016) {
      const QString st = trimmed(r, "st").left(3), st0 = trimmed(r, "st0").left(3);
      // The first three characters of `st` must equal characters 7 to 9 of the debit account. The
      // alternative `st0` is tried after it, and has an effect only if `st` found nothing.
      if (!st.isEmpty()) rule(r, [&](const OpEntry& e) { return at(e.nd, 7, 3) == st; });
      if (!st0.isEmpty()) rule(r, [&](const OpEntry& e) { return at(e.nd, 7, 3) == st0; });
    } else {
      // From 2016 on, expense rows match by `cstv` against entries of kind 2, and source-code rows
      // by characters 18 to 20 of `ist` against entries of kind 3. For a 20-character code ending
      // in 110, the debit account must hold 110 at positions 7 to 9.
      const QString cstv = trimmed(r, "cstv").left(3), ist = text(r, "ist");
      if (!cstv.isEmpty())
        rule(r, [&](const OpEntry& e) { return e.prd == QLatin1String("2") && at(e.nd, 7, 3) == cstv; });
      if (filled(ist))
        rule(r, [&](const OpEntry& e) { return e.prd == QLatin1String("3") && at(e.nd, 7, 3) == at(ist, 18, 3); });
    }
    if (filled(text(r, "ist")) || s.vidbud.trimmed() == QLatin1String("2"))
      rule(r, [](const OpEntry&) { return true; });
  }
  // For debit accounts with 510 at positions 7 to 9, the codes move to the fields with suffix 1
  // and the plain side gets the configured source code instead. Each value is copied before its
  // field is blanked.
  if (s.vvvkar) {
    static const char* sides[] = {"rasd", "rasdr", "cst", "cstv", "pvid", "st", "rasddr", "dkdr", "rk"};
    for (Row& r : rows) {
      if (at(trimmed(r, "nd"), 7, 3) != QLatin1String("510")) continue;
      for (const char* f : sides) {
        r[QString::fromLatin1(f) + QLatin1Char('1')] = text(r, f);
        r[QString::fromLatin1(f)] = QString();
      }
      r[QStringLiteral("ist")] = s.us510;
      r[QStringLiteral("ist1")] = QString();
    }
  }
  // Rows that found no entry get two blanks and the operation code as debit account, "  01" for
  // code 01. Trimmed, that is shorter than three characters, which is how `applyTemplates`
  // recognises it. This must stay after all the rules, since it makes a row count as assigned.
  for (Row& r : rows)
    if (open(r)) {
      r[QStringLiteral("nd")] = QStringLiteral("  ") + trimmed(r, "vo");
      r[QStringLiteral("nk")] = QString();
    }
}

// Matches rows to posting templates by classification code. A template may fill in missing
// accounts, and then supplies the code of the other side for a row with the same accounts and
// kinds.
void applyTemplates(std::vector<Row>& rows, DbfTable& qshab, const Settings& s) {
  struct Tpl {
    QString code, nd, nk, prd, prk, bk1;
  };
  std::vector<Tpl> tpls;
  qshab.scan([&](const DbfRecord& r) {
    const QString bk = fieldText(r, "bk").trimmed();
    if (r.deleted() || bk.isEmpty() || at(fieldText(r, "nd"), 2, 1) == QLatin1String("5")) return true;
    // The first two characters of `bk` are not part of the code being compared and are cut off.
    tpls.push_back({bk.mid(2).trimmed(), fieldText(r, "nd").trimmed(), fieldText(r, "nk").trimmed(),
                    fieldText(r, "prd").trimmed(), fieldText(r, "prk").trimmed(), fieldText(r, "bk1").trimmed()});
    return true;
  });
  for (Row& r : rows) {
    // One of the two parts is blank in a new row, so the key is either the expense code or the
    // source code. Trimming removes the padding that the last part of `rasd` may carry.
    const QString key = trimmed(r, "rasd") + trimmed(r, "ist");
    // Holds for rows whose debit account is blank or the short placeholder from `assignAccounts`.
    // Real accounts found there are not overwritten.
    if (s.vidbud.trimmed() == QLatin1String("1") && trimmed(r, "nd").size() < 3 && trimmed(r, "nk").isEmpty())
      for (const Tpl& t : tpls)
        if (t.code == key) {
          r[QStringLiteral("nd")] = t.nd;
          r[QStringLiteral("nk")] = t.nk;
          break;
        }
    for (const Tpl& t : tpls)
      if (t.code == key && t.nd == trimmed(r, "nd") && t.nk == trimmed(r, "nk") && t.prd == trimmed(r, "prd") &&
          t.prk == trimmed(r, "prk")) {
        const QString code = t.bk1.mid(2).trimmed();
        // The first character of `bk1` selects the field: 1 fills `rasdd1`, 3 fills `ist1`. With
        // any other character both are blanked.
        r[QStringLiteral("rasdd1")] = t.bk1.startsWith(QLatin1Char('1')) ? code : QString();
        r[QStringLiteral("ist1")] = t.bk1.startsWith(QLatin1Char('3')) ? code : QString();
        break;
      }
    // The configured code is a default: it applies after the templates, so a source code from a
    // template takes precedence.
    if (!s.us610.trimmed().isEmpty() && trimmed(r, "ist1").isEmpty()) r[QStringLiteral("ist1")] = s.us610;
  }
}

// Uses the same layout as the `rasd` built in `lineRow`. The two must change together, or rows
// rebuilt after a choice would no longer match the templates.
QString matchingCode(const Row& r, const Settings& s) {
  return trimmed(r, "rk") + QLatin1Char(' ') + trimmed(r, "rasdr") + trimmed(r, "cst") + trimmed(r, "cstv") +
         trimmed(r, "pvid") + fit(trimmed(r, "st"), s.kosguLength);
}

// The order matters: `expenseCodes` writes the four code parts by position, into the fields right
// after `vybor`. A `kolscst` of 0 still gives `cst` a width of 1.
std::vector<DbfField> choiceFields(int kolscst) {
  return {DbfField::C(QStringLiteral("vybor"), 1), DbfField::C(QStringLiteral("rk"), 3),
          DbfField::C(QStringLiteral("rasd"), 4),  DbfField::C(QStringLiteral("cst"), std::max(kolscst, 1)),
          DbfField::C(QStringLiteral("cstv"), 3),  DbfField::C(QStringLiteral("pvid"), 5),
          DbfField::C(QStringLiteral("rasdd"), 20), DbfField::C(QStringLiteral("dkd"), 50)};
}

// Completes the sub-kind and additional codes of the rows from the table, then offers the open
// cases for a choice. Returns true if a choice was offered, even if nothing was marked. With no
// open case it returns false and never creates the work table.
bool expenseCodes(std::vector<Row>& rows, DbfTable& borgkod, const Settings& s, const QString& workTable,
                  const std::function<void(const QString&)>& choose) {
  struct Code {
    QString pvid, dopkod, rasdd, dkd;
  };
  auto code4 = [](const QString& rk, const QString& rasd, const QString& cst, const QString& cstv) {
    return QStringList{rk, rasd, cst, cstv};
  };
  std::map<QStringList, std::vector<Code>> byCode;  // the code without sub-kind -> rows in record order
  borgkod.scan([&](const DbfRecord& r) {
    if (!r.deleted())
      byCode[code4(fieldText(r, "rk").trimmed(), fieldText(r, "rasd").trimmed(), fieldText(r, "cst").trimmed(),
                   fieldText(r, "cstv").trimmed())]
          .push_back({fieldText(r, "pvid").trimmed(), fieldText(r, "dopkod").trimmed(), fieldText(r, "rasdd").trimmed(),
                      fieldText(r, "dkd").trimmed()});
    return true;
  });
  // The key leaves out the sub-kind, so a row finds the same group before and after its `pvid` is
  // replaced.
  auto keyOf = [&](const Row& r) { return code4(trimmed(r, "rk"), trimmed(r, "rasdr"), trimmed(r, "cst"), trimmed(r, "cstv")); };
  std::map<QStringList, std::set<QString>> yielded;  // sub-kinds the matching with them found
  for (Row& r : rows) {
    // Cleared before the lookup, so a row without a match ends with blank additional codes and not
    // with those of its line.
    r[QStringLiteral("rasddr")] = QString();
    r[QStringLiteral("dkdr")] = QString();
    auto it = byCode.find(keyOf(r));
    if (it == byCode.end()) continue;
    const QString sub = trimmed(r, "pvid").left(5).trimmed();
    // Sub-kinds are compared by their first five characters, and the first fitting record wins.
    // The row then takes the record's full `pvid`, which may be longer.
    for (const Code& c : it->second)
      if (c.pvid.left(5).trimmed() == sub) {
        r[QStringLiteral("pvid")] = c.pvid;
        r[QStringLiteral("dopkod")] = c.dopkod;
        r[QStringLiteral("rasddr")] = c.rasdd;
        r[QStringLiteral("dkdr")] = c.dkd;
        yielded[it->first].insert(c.pvid);
        break;
      }
  }
  // Codes with a sub-kind the rows did not come to: their alternatives are offered.
  std::map<QStringList, std::map<QString, Code>> ambiguous;  // code -> sub-kind -> alternative
  // A code is offered when at least one of its sub-kinds was reached by no row. If the table has A
  // and B and the rows reached only A, both are listed; if some row reached each, the code isn't
  // offered. This needs the finished `yielded`, hence a second pass.
  for (const Row& r : rows) {
    auto it = byCode.find(keyOf(r));
    if (it == byCode.end()) continue;
    bool other = false;
    for (const Code& c : it->second) other = other || !yielded[it->first].count(c.pvid);
    if (!other) continue;
    // `emplace` keeps the first record of a repeated sub-kind.
    for (const Code& c : it->second) ambiguous[it->first].emplace(c.pvid, c);
  }
  if (ambiguous.empty()) return false;
  replaceWhole(workTable, workTable + QStringLiteral(".new"), choiceFields(s.kolscst), [&](DbfTable& t) {
    for (const auto& [code, alts] : ambiguous) {
      for (const auto& [pvid, c] : alts) {
        DbfRecord o = t.blank();
        for (int i = 0; i < 4; ++i) o.set(i + 1, Value(code[i]));
        o.set(QStringLiteral("pvid"), Value(pvid));
        o.set(QStringLiteral("rasdd"), Value(c.rasdd));
        o.set(QStringLiteral("dkd"), Value(c.dkd));
        t.append(o);
      }
      // A row of dashes closes each code's group. Its "---" in `rk` is what the reading below uses
      // to skip it, even if someone marks it.
      DbfRecord sep = t.blank();
      sep.set(QStringLiteral("rk"), Value(QStringLiteral("---")));
      sep.set(QStringLiteral("rasd"), Value(QStringLiteral("----")));
      sep.set(QStringLiteral("cst"), Value(QString(s.kolscst, QLatin1Char('-'))));
      sep.set(QStringLiteral("cstv"), Value(QStringLiteral("---")));
      sep.set(QStringLiteral("pvid"), Value(QStringLiteral("---")));
      sep.set(QStringLiteral("rasdd"), Value(QString(20, QLatin1Char('-'))));
      sep.set(QStringLiteral("dkd"), Value(QString(20, QLatin1Char('-'))));
      t.append(sep);
    }
  });
  // The marks must be in the table when the callback returns, because it is read straight
  // afterwards. Without a callback nothing is marked and the rows keep what the first pass gave
  // them.
  if (choose) choose(workTable);
  // The marked alternatives; of several for one code the lowest sub-kind.
  std::map<QStringList, Code> chosen;
  {
    // The block ends the table's life before the file is removed below; on Windows an open file
    // usually can't be deleted.
    auto t = DbfTable::open(workTable, OpenMode::Exclusive);
    t->scan([&](const DbfRecord& r) {
      if (r.deleted() || fieldText(r, "vybor").trimmed().isEmpty() || fieldText(r, "rk").trimmed() == QLatin1String("---"))
        return true;
      const QStringList code = code4(fieldText(r, "rk").trimmed(), fieldText(r, "rasd").trimmed(), fieldText(r, "cst").trimmed(),
                                     fieldText(r, "cstv").trimmed());
      // The work table has no `dopkod`, so that part stays blank here and isn't copied to the
      // rows.
      const Code c{fieldText(r, "pvid").trimmed(), QString(), fieldText(r, "rasdd").trimmed(), fieldText(r, "dkd").trimmed()};
      auto [it, fresh] = chosen.emplace(code, c);
      if (!fresh && c.pvid < it->second.pvid) it->second = c;
      return true;
    });
  }
  QFile::remove(workTable);
  // A choice applies to every row with that code, including rows the first pass had already
  // matched.
  for (Row& r : rows) {
    auto it = chosen.find(keyOf(r));
    if (it == chosen.end()) continue;
    r[QStringLiteral("pvid")] = it->second.pvid;
    r[QStringLiteral("rasddr")] = it->second.rasdd;
    r[QStringLiteral("dkdr")] = it->second.dkd;
    // The sub-kind is part of the matching code, so `rasd` is rebuilt. A blank one marks a
    // source-code row and must remain blank.
    if (!trimmed(r, "rasd").isEmpty()) r[QStringLiteral("rasd")] = matchingCode(r, s);
  }
  return true;
}

// Works on all rows or none: one row that already has a `dopkod` stops it. Otherwise each row is
// looked up by its pair of additional codes, so it has to follow `expenseCodes`, which may change
// all three fields.
void purposeCodes(std::vector<Row>& rows, DbfTable& sdopkod) {
  for (const Row& r : rows)
    if (!trimmed(r, "dopkod").isEmpty()) return;
  std::map<std::pair<QString, QString>, QString> first;  // (rasdd, dkd) -> dopkod of the first row
  sdopkod.scan([&](const DbfRecord& r) {
    if (!r.deleted()) first.emplace(std::make_pair(fieldText(r, "rasdd").trimmed(), fieldText(r, "dkd").trimmed()), fieldText(r, "dopkod"));
    return true;
  });
  for (Row& r : rows) {
    if (trimmed(r, "rasddr").isEmpty() || trimmed(r, "dkdr").isEmpty()) continue;
    auto it = first.find({trimmed(r, "rasddr"), trimmed(r, "dkdr")});
    if (it != first.end()) r[QStringLiteral("dopkod")] = it->second.trimmed();
  }
}

// Sets the bank of each personal account from the table. Accounts of 20 characters or more are
// left out, and a later record overrides an earlier one. `run` calls it before copying `blich`
// into `nomb`.
void personalBanks(std::vector<Row>& rows, DbfTable& bsporg1) {
  std::map<QString, QString> bank;  // personal account -> bank of its last row
  bsporg1.scan([&](const DbfRecord& r) {
    const QString nrs = fieldText(r, "nrs").trimmed();
    if (!r.deleted() && !nrs.isEmpty() && nrs.size() < 20) bank[nrs] = fieldText(r, "nomb").trimmed();
    return true;
  });
  for (Row& r : rows) {
    auto it = bank.find(trimmed(r, "lich"));
    if (it != bank.end() && !trimmed(r, "lich").isEmpty()) r[QStringLiteral("blich")] = it->second;
  }
}

// Finds a second code for rows whose `st` has one at the start of `im1`. The first three
// characters must form a number above 100: "340" is taken, "075" is not. Of several records for
// one `st`, the first acceptable one counts.
void alternativeKosgu(std::vector<Row>& rows, DbfTable& tsp14) {
  if (tsp14.fieldIndex(QStringLiteral("im1")) < 0) return;
  std::map<QString, QString> alt;  // st -> the number its im1 begins with
  tsp14.scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    const QString head = fieldText(r, "im1").trimmed().left(3);
    bool ok = false;
    const int n = head.size() == 3 ? head.toInt(&ok) : 0;
    if (ok && n > 100) alt.emplace(fieldText(r, "st").trimmed(), head);
    return true;
  });
  for (Row& r : rows) {
    auto it = alt.find(trimmed(r, "st"));
    if (it != alt.end() && !trimmed(r, "st").isEmpty()) r[QStringLiteral("st0")] = it->second;
  }
}

// Keeps record order, because `storedKinds` and `secondPostings` let the first of equal entries
// win.
std::vector<Correspondence> correspondences(DbfTable& tsp4) {
  std::vector<Correspondence> out;
  tsp4.scan([&](const DbfRecord& r) {
    if (!r.deleted())
      out.push_back({fieldText(r, "nd").trimmed(), fieldText(r, "prd").trimmed(), fieldText(r, "nk").trimmed(),
                     fieldText(r, "prk").trimmed(), fieldText(r, "nd1").trimmed(), fieldText(r, "nk1").trimmed()});
    return true;
  });
  return out;
}

// Refreshes the kinds of stored rows from their account pair. The map points into `tsp4`, which
// must not change while it is in use.
void storedKinds(std::vector<Row>& rows, const std::vector<Correspondence>& tsp4) {
  std::map<std::pair<QString, QString>, const Correspondence*> first;  // (nd, nk) -> the first in record order
  for (const Correspondence& c : tsp4) first.emplace(std::make_pair(c.nd, c.nk), &c);
  for (Row& r : rows) {
    // A row of kinds 2 and 3 is cleared before the lookup. If its account pair is known it gets
    // the table's kinds, otherwise it ends with both blank.
    if (trimmed(r, "prd") == QLatin1String("2") && trimmed(r, "prk") == QLatin1String("3")) {
      r[QStringLiteral("prd")] = QString();
      r[QStringLiteral("prk")] = QString();
    }
    auto it = first.find({trimmed(r, "nd"), trimmed(r, "nk")});
    if (it != first.end()) {
      r[QStringLiteral("prd")] = it->second->prd;
      r[QStringLiteral("prk")] = it->second->prk;
    }
  }
}

// Adds the follow-up postings that the correspondences name in `nd1` and `nk1`, then evens out the
// codes of rows with like kinds. Stored rows take part as well as new ones.
void secondPostings(std::vector<Row>& rows, const std::vector<Correspondence>& tsp4) {
  using Pair = std::tuple<QString, QString, QString, QString>;  // nd, prd, nk, prk
  auto pairOf = [](const Row& r) { return Pair{trimmed(r, "nd"), trimmed(r, "prd"), trimmed(r, "nk"), trimmed(r, "prk")}; };
  std::map<Pair, const Correspondence*> corr;
  for (const Correspondence& c : tsp4) corr.emplace(Pair{c.nd, c.prd, c.nk, c.prk}, &c);
  // Rows are remembered by index, since adding copies may move the vector's contents.
  std::vector<size_t> pass(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) pass[i] = i;
  // Each pass handles the rows added by the one before. It ends because a copy needs a pair not
  // yet present and known to the table, and the table is finite. If A leads to B and B back to A,
  // the first pass adds B and the second adds nothing.
  while (!pass.empty()) {
    // Taken once at the start of a pass, so several rows with the same pair each get their own
    // copy.
    std::set<Pair> present;
    for (const Row& r : rows) present.insert(pairOf(r));
    std::vector<Row> copies;
    for (const size_t i : pass) {
      auto it = corr.find(pairOf(rows[i]));
      if (it == corr.end() || it->second->nd1.isEmpty() || it->second->nk1.isEmpty()) continue;
      const Correspondence& c = *it->second;
      if (present.count(Pair{c.nd1, c.prd, c.nk1, c.prk})) continue;
      Row copy = rows[i];
      copy[QStringLiteral("nd")] = c.nd1;
      copy[QStringLiteral("nk")] = c.nk1;
      copy.erase(QStringLiteral("n_zap"));  // a new row: the store numbers it
      copies.push_back(std::move(copy));
    }
    // A copy keeps its kinds but has new accounts; it stays only if the table knows that
    // combination.
    std::erase_if(copies, [&](const Row& r) { return !corr.count(pairOf(r)); });
    pass.clear();
    for (Row& r : copies) {
      pass.push_back(rows.size());
      rows.push_back(std::move(r));
    }
  }
  // Both sides of a posting between like kinds carry the same codes.
  static const char* expense[] = {"rk", "pvid", "rasdr", "cst", "cstv", "st", "rasd"};
  auto blank = [](Row& r, std::initializer_list<const char*> fs, const char* suffix) {
    for (const char* f : fs) r[QString::fromLatin1(f) + QString::fromLatin1(suffix)] = QString();
  };
  for (Row& r : rows) {
    const QString prd = trimmed(r, "prd"), prk = trimmed(r, "prk");
    // The side with suffix 1 wins if filled: it is copied to the plain side first, and the plain
    // side is then copied back. If only one side is filled, both end up with it.
    if (prd == QLatin1String("2") && prk == QLatin1String("2")) {
      if (!trimmed(r, "rasdr1").isEmpty()) {
        for (const char* f : expense) r[QString::fromLatin1(f)] = text(r, (QString::fromLatin1(f) + QLatin1Char('1')).toLatin1().constData());
        blank(r, {"ist", "rasdd", "dkd"}, "");
      }
      if (!trimmed(r, "rasdr").isEmpty()) {
        for (const char* f : expense) r[QString::fromLatin1(f) + QLatin1Char('1')] = text(r, f);
        blank(r, {"ist", "rasdd", "dkd"}, "1");
      }
    } else if (prd == QLatin1String("3") && prk == QLatin1String("3")) {
      if (!trimmed(r, "ist1").isEmpty()) {
        for (const char* f : expense) r[QString::fromLatin1(f)] = QString();
        blank(r, {"rasdd", "dkd"}, "");
        r[QStringLiteral("ist")] = text(r, "ist1");
      }
      if (!trimmed(r, "ist").isEmpty()) {
        for (const char* f : expense) r[QString::fromLatin1(f) + QLatin1Char('1')] = QString();
        blank(r, {"rasdd", "dkd"}, "1");
        r[QStringLiteral("ist1")] = text(r, "ist");
      }
    }
  }
}

namespace {

// Returns null for an absent file. `run` tests its department tables for existence first, because
// it uses most of them without a null check.
std::unique_ptr<DbfTable> openDept(const QString& folder, const QString& name) {
  const QString p = paths::resolveIn(folder, name);
  if (!QFileInfo::exists(p)) return nullptr;
  return DbfTable::open(p, OpenMode::Shared);
}

// The working-copy layout's last step over one record: a source code not of its full width
// takes the administrator in front, the combined codes are rebuilt and `rk` goes where a source
// code stands.
void finishRow(DbfRecord& o, const Settings& s) {
  DbfTable* t = const_cast<DbfTable*>(o.table());
  auto has = [&](const char* f) { return t->fieldIndex(QString::fromLatin1(f)) >= 0; };
  auto get = [&](const char* f) { return has(f) ? o.get(QString::fromLatin1(f)).text() : QString(); };
  auto put = [&](const char* f, const QString& v) {
    if (has(f)) o.set(QString::fromLatin1(f), Value(v));
  };
  const QString ist = get("ist");
  // The prefix is read from `rk` here, so `rk` may be blanked only at the end. A code with a
  // leading blank is left as it stands.
  if (!ist.isEmpty() && !ist.startsWith(QLatin1Char(' ')) && ist.trimmed().size() != 20) {
    put("ist", get("rk").trimmed() + noBlanks(ist));
    for (const char* f : {"cst", "cstv", "pvid", "st"}) put(f, QString());
  }
  // Built after the blanking above, so the parts just removed don't enter the combined code.
  put("rasd", rasdOfRow(o, QString(), s.kolscst, s.st));
  put("rasd1", rasdOfRow(o, QStringLiteral("1"), s.kolscst, s.st));
  if (filled(get("ist"))) put("rk", QString());
}

}  // namespace

// Every refusal returns before `buildWorkingCopy`, so a refused call doesn't rebuild the working
// copy.
Result run(const Input& in) {
  Result res;
  const Settings& s0 = in.settings;
  const QString dept = in.departmentReal;
  const QString tplatReal = paths::resolveIn(dept, QStringLiteral("platpor/tplat.dbf"));
  if (!QFileInfo::exists(tplatReal)) {
    res.refusal = u(kNoArchive);
    return res;
  }
  if (s0.rchet.trimmed().isEmpty()) {
    res.refusal = u(kNoAccount);
    return res;
  }
  if (!s0.rdv.isValid()) {
    res.refusal = u(kNoDate);
    return res;
  }
  for (const char* f : {"bd11.dbf", "platpor/platmem9.dbf", "tsp14.dbf"})
    if (!QFileInfo::exists(paths::resolveIn(dept, QString::fromLatin1(f)))) {
      res.refusal = missingFile(QFileInfo(QString::fromLatin1(f)).fileName());
      return res;
    }
  auto tplat = DbfTable::open(tplatReal, OpenMode::Shared);
  auto bd11 = openDept(dept, QStringLiteral("bd11.dbf"));
  auto platmem = openDept(dept, QStringLiteral("platpor/platmem9.dbf"));
  auto deptTsp14 = openDept(dept, QStringLiteral("tsp14.dbf"));
  // A copy, so that the measured code length replaces the configured one in every later step.
  Settings s = s0;
  s.kosguLength = kosguLength(deptTsp14.get(), s0.st);

  // The consolidated flag of the account.
  int itog = 0;
  platmem->scan([&](const DbfRecord& r) {
    if (!r.deleted() && fieldText(r, "kactchet").trimmed() == s.rchet.trimmed() &&
        fieldText(r, "kactbank").trimmed() == s.rnbank.trimmed() && fieldText(r, "marker").trimmed() == QLatin1String("AP")) {
      itog = static_cast<int>(fieldNumber(r, "itog").toInt64());
      return false;
    }
    return true;
  });

  // The chosen documents.
  DbfTable& src = in.fromBd11 ? *bd11 : *tplat;
  std::vector<DbfRecord> docs;
  for (const uint32_t recno : in.chosen) {
    // Record numbers start at 1; a zero, a number past the end or a deleted record is passed over
    // without a message.
    if (recno == 0 || recno > src.recordCount()) continue;
    DbfRecord r = src.read(recno);
    if (r.deleted()) continue;
    // Archive documents must be posted on the statement's date and belong to this account or to
    // none. Department lines get their date check later, where a monthly run allows the whole
    // month.
    if (!in.fromBd11) {
      const QString lichp = fieldText(r, "lichp").trimmed();
      if (fieldDate(r, "dpro") != s.rdv || !(lichp.isEmpty() || lichp == s.rchet.trimmed())) continue;
    }
    docs.push_back(r);
  }
  // Consolidated registers: a register with members stands for them, each member under the
  // register's number, date and personal account, posted for the date.
  if (itog == 1 && !in.fromBd11 && !docs.empty()) {
    // Members point to their register through `ident_sv`, which holds the register's `ident`. A
    // document without members goes through unchanged.
    std::map<int64_t, std::vector<uint32_t>> members;  // ident_sv -> members
    tplat->scan([&](const DbfRecord& r) {
      const int64_t sv = fieldNumber(r, "ident_sv").toInt64();
      if (!r.deleted() && sv != 0) members[sv].push_back(r.recno());
      return true;
    });
    std::vector<DbfRecord> replaced;
    for (const DbfRecord& d : docs) {
      auto it = members.find(fieldNumber(d, "ident").toInt64());
      if (it == members.end()) {
        replaced.push_back(d);
        continue;
      }
      for (const uint32_t recno : it->second) {
        DbfRecord m = tplat->read(recno);
        for (const char* f : {"nre", "dre", "lich"})
          if (tplat->fieldIndex(QString::fromLatin1(f)) >= 0) m.set(QString::fromLatin1(f), d.get(QString::fromLatin1(f)));
        m.set(QStringLiteral("dpro"), Value(s.rdv));
        replaced.push_back(m);
      }
    }
    docs = std::move(replaced);
  }
  // With the department's lines read for the month, the statement is the month's up to the date.
  const bool monthly = in.fromBd11 && in.pdp == 2;

  // The statement's stored rows, written aside by the opening's copy.
  const QString scratch = in.opinfReal.left(in.opinfReal.size() - 4) + QStringLiteral("_p.dbf");
  StoredAside aside(in.td01Real, scratch, s.rdv, s.rchet, s.rnbank, s.kolscst, s.st);
  // Points into `aside`, which must therefore live until the working copy has been built from the
  // stored table's fields.
  DbfTable* stored = &aside.table();
  bool earlier = false;
  std::vector<Row> keep;
  // Rows with the payment mark are not kept, only noted: the new rows take their place. Names are
  // lowercased because the row lookups use lowercase keys.
  auto take = [&](const DbfTable& t, const DbfRecord& r) {
    if (fieldText(r, "z_v").trimmed() == u("П")) {
      earlier = true;
      return;
    }
    Row row;
    for (int i = 0; i < t.fieldCount(); ++i) row[t.field(i).name.toLower()] = r.get(i);
    keep.push_back(std::move(row));
  };
  // Collects the days before the date from the stored table; the date's own rows come from the
  // set-aside copy, so no day is read twice. On the first of the month there are no earlier days.
  if (monthly && s.rdv.day() > 1) {
    auto td01 = DbfTable::open(in.td01Real, OpenMode::Shared);
    td01->refresh();
    ReadView view(*td01);
    for (QDate d(s.rdv.year(), s.rdv.month(), 1); d < s.rdv; d = d.addDays(1))
      for (const uint32_t recno : statementRows(*td01, d, s.rchet, s.rnbank)) {
        const DbfRecord r = td01->read(recno);
        // The record read is tested again against day, account and bank, so only rows that really
        // match are kept.
        if (!r.deleted() && fieldDate(r, "dv") == d && fieldText(r, "chet").trimmed() == s.rchet.trimmed() &&
            fieldText(r, "nbank").trimmed() == s.rnbank.trimmed())
          take(*td01, r);
      }
  }
  stored->scan([&](const DbfRecord& r) {
    take(*stored, r);
    return true;
  });
  // A consolidated account refuses a second run over rows already written.
  if (earlier && itog == 1) {
    res.refusal = u(kRegisterWritten);
    return res;
  }
  // The earlier payment rows were left out above; going on without documents would drop them with
  // nothing in their place.
  if (earlier && docs.empty()) {
    res.refusal = u(kNoneChosen);
    return res;
  }

  // The new rows.
  std::vector<Row> rows;
  bool linesCarry = false;  // some line of the department carries an additional classification
  // Stops at the first such line. The result decides whether `expenseCodes` runs.
  bd11->scan([&](const DbfRecord& r) {
    if (!r.deleted() && filled(fieldText(r, "dkd"))) linesCarry = true;
    return !linesCarry;
  });
  if (in.fromBd11) {
    for (const DbfRecord& line : docs) {
      if (!filled(fieldText(line, "ndp")) && !filled(fieldText(line, "nre"))) continue;
      const QDate dv = fieldDate(line, "dv");
      if (monthly ? (dv.year() != s.rdv.year() || dv.month() != s.rdv.month()) : dv != s.rdv) continue;
      if (auto r = lineRow(line, nullptr, s)) rows.push_back(*r);
    }
  } else if (!docs.empty() && itog == 1) {
    // The members' lines summed by their codes; the first line of a group in record order
    // gives the fields not summed.
    std::map<std::pair<int64_t, QString>, size_t> docOf;  // (ident, marker) -> document
    for (size_t i = 0; i < docs.size(); ++i)
      if (filled(fieldText(docs[i], "ndp")) || filled(fieldText(docs[i], "nre")))
        docOf.emplace(std::make_pair(fieldNumber(docs[i], "ident").toInt64(), fieldText(docs[i], "marker").trimmed()), i);
    std::vector<bool> gave(docs.size(), false);
    std::map<QStringList, size_t> group;
    bd11->scan([&](const DbfRecord& line) {
      if (line.deleted()) return true;
      auto d = docOf.find({fieldNumber(line, "scst").toInt64(), fieldText(line, "marker").trimmed()});
      if (d == docOf.end()) return true;
      auto r = lineRow(line, &docs[d->second], s, true);
      if (!r) return true;
      // Set after the zero test, so a document whose lines all come to zero is still reported as
      // unmatched.
      gave[d->second] = true;
      QStringList key;
      for (const char* f : {"vo", "rk", "rasd", "cst", "cstv", "pvid", "dopkod"}) key << fieldText(line, f).trimmed();
      // The code is cut to the working length, so with length 3 the values "226" and "226.1" fall
      // into one group.
      key << fit(fieldText(line, "st").trimmed(), s.kosguLength).trimmed();
      // The group remembers a row's index. Two lines of 100 and 250 with the same codes give one
      // row of 350.
      auto [it, fresh] = group.emplace(key, rows.size());
      if (fresh) rows.push_back(*r);
      else rows[it->second][QStringLiteral("sumst")] = rows[it->second][QStringLiteral("sumst")].number() + (*r)[QStringLiteral("sumst")].number();
      return true;
    });
    for (size_t i = 0; i < docs.size(); ++i)
      if (!gave[i] && (filled(fieldText(docs[i], "ndp")) || filled(fieldText(docs[i], "nre"))))
        res.unmatched.push_back({fieldText(docs[i], "nd").trimmed(), fieldText(docs[i], "ndp").trimmed(),
                                 fieldText(docs[i], "nre").trimmed(), fieldDate(docs[i], "dv"), fieldDate(docs[i], "ddp"),
                                 fieldDate(docs[i], "dre"), fieldNumber(docs[i], "sumpl")});
  } else if (!docs.empty()) {
    // A document finds its lines by `ident` against `scst` plus the marker. One pass builds the
    // index, so the table isn't scanned again for each document.
    std::map<std::pair<int64_t, QString>, std::vector<uint32_t>> lines;  // (scst, marker) -> lines
    bd11->scan([&](const DbfRecord& r) {
      if (!r.deleted()) lines[{fieldNumber(r, "scst").toInt64(), fieldText(r, "marker").trimmed()}].push_back(r.recno());
      return true;
    });
    for (const DbfRecord& d : docs) {
      if (!filled(fieldText(d, "ndp")) && !filled(fieldText(d, "nre"))) continue;
      const auto it = lines.find({fieldNumber(d, "ident").toInt64(), fieldText(d, "marker").trimmed()});
      bool any = false;
      if (it != lines.end())
        for (const uint32_t recno : it->second) {
          const DbfRecord line = bd11->read(recno);
          if (auto r = lineRow(line, &d, s)) {
            rows.push_back(*r);
            any = true;
          }
        }
      if (!any)
        res.unmatched.push_back({fieldText(d, "nd").trimmed(), fieldText(d, "ndp").trimmed(), fieldText(d, "nre").trimmed(),
                                 fieldDate(d, "dv"), fieldDate(d, "ddp"), fieldDate(d, "dre"), fieldNumber(d, "sumpl")});
    }
  }
  // Gives null when there is no callback, no path or no file. The steps that use it are then
  // skipped, so these tables are optional.
  auto local = [&](const char* name) -> std::unique_ptr<DbfTable> {
    if (!in.localTable) return nullptr;
    const QString p = in.localTable(QString::fromLatin1(name));
    if (p.isEmpty() || !QFileInfo::exists(p)) return nullptr;
    return DbfTable::open(p, OpenMode::Shared);
  };
  if (!linesCarry)
    if (auto borgkod = local("borgkod"))
      res.choiceOffered =
          expenseCodes(rows, *borgkod, s, QFileInfo(in.opinfReal).dir().filePath(QStringLiteral("qborgv.dbf")), in.chooseCodes);
  if (auto sdopkod = local("sdopkod")) purposeCodes(rows, *sdopkod);
  // Source-code rows carry no expense code.
  for (Row& r : rows)
    if (trimmed(r, "rasd").isEmpty())
      for (const char* f : {"rasdr", "cst", "cstv", "pvid", "st", "rk", "dopkod"}) r[QString::fromLatin1(f)] = QString();
  // Comes before the counterparty is set, since `blich` is copied into `nomb` there.
  if (auto bsporg1 = local("bsporg1")) personalBanks(rows, *bsporg1);
  // The counterparty is the personal account unless the payee's own account is kept.
  bool payee = false;
  // The account's first record with a marker other than AP decides; without one, or without the
  // `pol_ls` field, the flag stays false.
  platmem->scan([&](const DbfRecord& r) {
    if (!r.deleted() && fieldText(r, "kactchet").trimmed() == s.rchet.trimmed() &&
        fieldText(r, "kactbank").trimmed() == s.rnbank.trimmed() && fieldText(r, "marker").trimmed() != QLatin1String("AP")) {
      const int f = platmem->fieldIndex(QStringLiteral("pol_ls"));
      payee = f >= 0 && r.get(f).logical();
      return false;
    }
    return true;
  });
  // Any one of the three conditions puts the personal account and its bank over the payee's. Rows
  // without a personal account keep what they have.
  if (s.vvvkaz == 1 || payee || !s.vvvPol)
    for (Row& r : rows)
      if (!trimmed(r, "lich").isEmpty()) {
        r[QStringLiteral("nrs")] = trimmed(r, "lich");
        r[QStringLiteral("nomb")] = trimmed(r, "blich");
      }
  // The classifier rows these rows use, collected now, copied once the working copy stands.
  deptclass::Context dc;
  dc.departmentReal = dept;
  dc.localTable = in.localTable;
  dc.addOnly = s.addOnly;
  dc.linesCarryClassification = linesCarry;
  dc.kosguLength = s.kosguLength;
  dc.rchet = s.rchet;
  dc.rnbank = s.rnbank;
  dc.grim = s.grim;
  dc.grinn = s.grinn;
  const deptclass::Candidates candidates = deptclass::collect(rows, dc);
  if (auto tsp14 = local("tsp14")) alternativeKosgu(rows, *tsp14);
  // Accounts.
  std::vector<Correspondence> corrs;
  {
    // Both lists are plain copies, so the table can be closed at the end of the block.
    auto tsp4 = DbfTable::open(in.tsp4Real, OpenMode::Shared);
    assignAccounts(rows, operationMap(*tsp4), s);
    corrs = correspondences(*tsp4);
  }
  if (!in.qshabReal.isEmpty() && QFileInfo::exists(in.qshabReal)) {
    auto q = DbfTable::open(in.qshabReal, OpenMode::Shared);
    applyTemplates(rows, *q, s);
  }
  // Catches rows still without a counterparty when the replacement above didn't apply.
  for (Row& r : rows)
    if (trimmed(r, "nrs").isEmpty() && !trimmed(r, "lich").isEmpty()) {
      r[QStringLiteral("nrs")] = trimmed(r, "lich");
      r[QStringLiteral("nomb")] = trimmed(r, "blich");
    }
  storedKinds(keep, corrs);
  // Only rows whose credit account has 40201900 at positions 2 to 9 survive here. Their sign is
  // turned, 100 becoming -100, and the counterparty becomes the statement's own account.
  if (s.vvvkar) {
    std::vector<Row> kept;
    for (Row& r : rows)
      if (at(trimmed(r, "nk"), 2, 8) == QLatin1String("40201900")) {
        r[QStringLiteral("sumst")] = Decimal() - r[QStringLiteral("sumst")].number();
        r[QStringLiteral("nrs")] = s.rchet;
        r[QStringLiteral("nomb")] = s.rnbank;
        kept.push_back(r);
      }
    rows = std::move(kept);
  }

  if (keep.empty() && rows.empty()) {
    res.refusal = u(kNothingChosen);
    return res;
  }
  // Counted before the second postings, so those are reported as added: 10 stored rows, 3 new ones
  // and 2 copies give 10 and 5.
  res.stored = static_cast<int>(keep.size());
  std::vector<Row> all = std::move(keep);
  for (Row& r : rows) {
    r.erase(QStringLiteral("rasd"));  // the matching code; the layout's `rasd` is rebuilt
    all.push_back(std::move(r));
  }
  if (s.vidbud.trimmed() == QLatin1String("2")) secondPostings(all, corrs);

  res.setAside = buildWorkingCopy(in.opinfReal, stored->fields(), false, s.year, [&](DbfTable& out) {
    for (const Row& r : all) {
      DbfRecord o = out.blank();
      // Names the layout doesn't have are dropped here, so helper fields may stay in the rows.
      for (const auto& [name, v] : r)
        if (out.fieldIndex(name) >= 0) o.set(name, v);
      // Runs last on each record, because it rebuilds the combined codes from the values just set.
      finishRow(o, s);
      out.append(o);
    }
  });
  res.added = static_cast<int>(all.size()) - res.stored;
  res.classifiers = deptclass::copy(candidates, dc);
  return res;
}

}  // namespace orve::statement::paysave
