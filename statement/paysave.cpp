#include "statement/paysave.h"

#include <QDateTime>
#include <QFile>
#include <functional>
#include <optional>
#include <QFileInfo>
#include <algorithm>
#include <set>

#include "platform/core/error.h"
#include "statement/opening.h"
#include "statement/posting.h"

namespace orve::statement::paysave {

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }
QString text(const Row& r, const char* f) {
  auto it = r.find(QString::fromLatin1(f));
  return it == r.end() ? QString() : it->second.text();
}
QString trimmed(const Row& r, const char* f) { return text(r, f).trimmed(); }
bool filled(const QString& s) { return !s.trimmed().isEmpty(); }
QString fieldText(const DbfRecord& r, const char* f) {
  const int i = r.table()->fieldIndex(QString::fromLatin1(f));
  return i < 0 ? QString() : r.get(i).text();
}
Decimal fieldNumber(const DbfRecord& r, const char* f) {
  const int i = r.table()->fieldIndex(QString::fromLatin1(f));
  return i < 0 ? Decimal() : r.get(i).number();
}
QDate fieldDate(const DbfRecord& r, const char* f) {
  const int i = r.table()->fieldIndex(QString::fromLatin1(f));
  return i < 0 ? QDate() : r.get(i).date();
}
QString fit(const QString& s, int n) { return s.left(n).leftJustified(n, QLatin1Char(' ')); }
QString noBlanks(QString s) { return s.remove(QLatin1Char(' ')); }
// Characters `from` (1-based) to `from`+`n`-1.
QString at(const QString& s, int from, int n) { return s.mid(from - 1, n); }

}  // namespace

QString missingFile(const QString& name) { return u("Не найден файл ") + name + u(" базы бюджетного отдела."); }

std::vector<OpEntry> operationMap(DbfTable& tsp4) {
  std::vector<OpEntry> out;
  const int fvo = tsp4.fieldIndex(QStringLiteral("vo"));
  if (fvo < 0) return out;
  const int width = tsp4.field(fvo).width;
  tsp4.scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    const QString vo = r.get(fvo).text();
    const QString nd = fieldText(r, "nd");
    if (!filled(vo) || at(nd, 2, 1) == QLatin1String("5")) return true;
    for (int p = 1; p <= width; p += 3) {
      const QString code = at(vo, p, 2).trimmed();
      if (code.size() != 2) continue;
      out.push_back({code, nd.trimmed(), fieldText(r, "nk").trimmed(), fieldText(r, "prd").trimmed(),
                     fieldText(r, "prk").trimmed()});
    }
    return true;
  });
  std::sort(out.begin(), out.end(), [](const OpEntry& a, const OpEntry& b) {
    return std::tie(a.vo, a.nd, a.nk, a.prd, a.prk) < std::tie(b.vo, b.nd, b.nk, b.prd, b.prk);
  });
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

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
  return longest > st && stop ? st - 1 : st;
}

std::optional<Row> lineRow(const DbfRecord& line, const DbfRecord* doc, const Settings& s) {
  const Decimal parts = fieldNumber(line, "sum1") + fieldNumber(line, "sum2") + fieldNumber(line, "sum3") +
                        fieldNumber(line, "sum4");
  if (parts.isZero()) return std::nullopt;
  Row r;
  r[QStringLiteral("vo")] = fieldText(line, "vo").trimmed();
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
  r[QStringLiteral("dopkod")] = dop.size() == 3 ? dop : QString();
  const QString lineIst = fieldText(line, "ist").trimmed();
  const bool sectionZero = fieldText(line, "rasd").trimmed().toLongLong() == 0;
  QString ist;
  if (sectionZero && !lineIst.isEmpty()) ist = lineIst.size() > 20 ? rk + noBlanks(lineIst) : lineIst;
  r[QStringLiteral("ist")] = ist;
  // The matching code: administrator, one blank, section, item, kind, sub-kind, KOSGU.
  r[QStringLiteral("rasd")] =
      ist.isEmpty() ? QString(rk + QLatin1Char(' ') + text(r, "rasdr") + text(r, "cst") + text(r, "cstv") +
                              text(r, "pvid") + fit(text(r, "st"), s.kosguLength))
                    : QString();
  const QString nrspol = fieldText(line, "nrspol");
  if (doc == nullptr) {
    r[QStringLiteral("nrs")] = fieldText(line, "lich").trimmed();
    r[QStringLiteral("nomb")] = QString();
  } else if (filled(nrspol)) {
    r[QStringLiteral("nrs")] = nrspol.trimmed();
    r[QStringLiteral("nomb")] = fieldText(line, "bpol").trimmed();
  } else {
    r[QStringLiteral("nrs")] = fieldText(line, "nrs").trimmed();
    r[QStringLiteral("nomb")] = fieldText(line, "nomb").trimmed();
  }
  r[QStringLiteral("lich")] = fieldText(line, "lich").trimmed();
  r[QStringLiteral("blich")] = fieldText(line, "blich").trimmed();
  const DbfRecord& d = doc == nullptr ? line : *doc;
  r[QStringLiteral("dv")] = doc == nullptr ? fieldDate(line, "dv") : s.rdv;
  const QString ndp = fieldText(d, "ndp").trimmed();
  r[QStringLiteral("nd0")] = !ndp.isEmpty() ? ndp : u("р.") + fieldText(d, "nre").trimmed();
  r[QStringLiteral("dd0")] = !ndp.isEmpty() ? fieldDate(d, "ddp") : fieldDate(d, "dre");
  r[QStringLiteral("pri")] = !ndp.isEmpty() ? fieldText(line, "marker").trimmed() : QString();
  r[QStringLiteral("rasddr")] = fieldText(line, "rasdd").trimmed();
  r[QStringLiteral("dkdr")] = fieldText(line, "dkd").trimmed();
  r[QStringLiteral("idtd")] = fieldNumber(line, "scst");
  r[QStringLiteral("z_v")] = u("П");
  r[QStringLiteral("nord")] = s.rnord;
  r[QStringLiteral("chet")] = s.rchet;
  r[QStringLiteral("nbank")] = s.rnbank;
  r[QStringLiteral("edizm")] = 1;
  return r;
}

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
    if (s.vvvkar) {
      rule(r, [](const OpEntry&) { return true; });
      continue;
    }
    if (s.year < 2016) {
      const QString st = trimmed(r, "st").left(3), st0 = trimmed(r, "st0").left(3);
      if (!st.isEmpty()) rule(r, [&](const OpEntry& e) { return at(e.nd, 7, 3) == st; });
      if (!st0.isEmpty()) rule(r, [&](const OpEntry& e) { return at(e.nd, 7, 3) == st0; });
    } else {
      const QString cstv = trimmed(r, "cstv").left(3), ist = text(r, "ist");
      if (!cstv.isEmpty())
        rule(r, [&](const OpEntry& e) { return e.prd == QLatin1String("2") && at(e.nd, 7, 3) == cstv; });
      if (filled(ist))
        rule(r, [&](const OpEntry& e) { return e.prd == QLatin1String("3") && at(e.nd, 7, 3) == at(ist, 18, 3); });
    }
    if (filled(text(r, "ist")) || s.vidbud.trimmed() == QLatin1String("2"))
      rule(r, [](const OpEntry&) { return true; });
  }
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
  for (Row& r : rows)
    if (open(r)) {
      r[QStringLiteral("nd")] = QStringLiteral("  ") + trimmed(r, "vo");
      r[QStringLiteral("nk")] = QString();
    }
}

void applyTemplates(std::vector<Row>& rows, DbfTable& qshab, const Settings& s) {
  struct Tpl {
    QString code, nd, nk, prd, prk, bk1;
  };
  std::vector<Tpl> tpls;
  qshab.scan([&](const DbfRecord& r) {
    const QString bk = fieldText(r, "bk").trimmed();
    if (r.deleted() || bk.isEmpty() || at(fieldText(r, "nd"), 2, 1) == QLatin1String("5")) return true;
    tpls.push_back({bk.mid(2).trimmed(), fieldText(r, "nd").trimmed(), fieldText(r, "nk").trimmed(),
                    fieldText(r, "prd").trimmed(), fieldText(r, "prk").trimmed(), fieldText(r, "bk1").trimmed()});
    return true;
  });
  for (Row& r : rows) {
    const QString key = trimmed(r, "rasd") + trimmed(r, "ist");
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
        r[QStringLiteral("rasdd1")] = t.bk1.startsWith(QLatin1Char('1')) ? code : QString();
        r[QStringLiteral("ist1")] = t.bk1.startsWith(QLatin1Char('3')) ? code : QString();
        break;
      }
    if (!s.us610.trimmed().isEmpty() && trimmed(r, "ist1").isEmpty()) r[QStringLiteral("ist1")] = s.us610;
  }
}

namespace {

std::unique_ptr<DbfTable> openDept(const QString& folder, const QString& name) {
  const QString p = folder + QLatin1Char('/') + name;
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
  if (!ist.isEmpty() && !ist.startsWith(QLatin1Char(' ')) && ist.trimmed().size() != 20) {
    put("ist", get("rk").trimmed() + noBlanks(ist));
    for (const char* f : {"cst", "cstv", "pvid", "st"}) put(f, QString());
  }
  put("rasd", rasdOfRow(o, QString(), s.kolscst, s.st));
  put("rasd1", rasdOfRow(o, QStringLiteral("1"), s.kolscst, s.st));
  if (filled(get("ist"))) put("rk", QString());
}

}  // namespace

Result run(const Input& in) {
  Result res;
  const Settings& s0 = in.settings;
  const QString dept = in.departmentReal;
  const QString tplatReal = dept + QStringLiteral("/platpor/tplat.dbf");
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
    if (!QFileInfo::exists(dept + QLatin1Char('/') + QString::fromLatin1(f))) {
      res.refusal = missingFile(QFileInfo(QString::fromLatin1(f)).fileName());
      return res;
    }
  auto tplat = DbfTable::open(tplatReal, OpenMode::Shared);
  auto bd11 = openDept(dept, QStringLiteral("bd11.dbf"));
  auto platmem = openDept(dept, QStringLiteral("platpor/platmem9.dbf"));
  auto deptTsp14 = openDept(dept, QStringLiteral("tsp14.dbf"));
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
    if (recno == 0 || recno > src.recordCount()) continue;
    DbfRecord r = src.read(recno);
    if (r.deleted()) continue;
    if (!in.fromBd11) {
      const QString lichp = fieldText(r, "lichp").trimmed();
      if (fieldDate(r, "dpro") != s.rdv || !(lichp.isEmpty() || lichp == s.rchet.trimmed())) continue;
    }
    docs.push_back(r);
  }

  // The statement's stored rows, written aside by the opening's copy.
  const QString scratch = in.opinfReal.left(in.opinfReal.size() - 4) + QStringLiteral("_p.dbf");
  {
    auto td01 = DbfTable::open(in.td01Real, OpenMode::Shared);
    copyStatement(*td01, scratch, s.rdv, s.rchet, s.rnbank, s.kolscst, s.st);
  }
  std::unique_ptr<DbfTable> stored = DbfTable::open(scratch, OpenMode::Exclusive);
  struct Cleanup {
    std::unique_ptr<DbfTable>* t;
    QString path;
    ~Cleanup() {
      t->reset();
      QFile::remove(path);
    }
  } cleanup{&stored, scratch};
  bool earlier = false;
  std::vector<DbfRecord> keep;
  stored->scan([&](const DbfRecord& r) {
    if (fieldText(r, "z_v").trimmed() == u("П")) earlier = true;
    else keep.push_back(r);
    return true;
  });
  if (earlier && itog == 1) {
    res.refusal = u(kRegisterWritten);
    return res;
  }
  if (earlier && docs.empty()) {
    res.refusal = u(kNoneChosen);
    return res;
  }

  // The new rows.
  std::vector<Row> rows;
  if (in.fromBd11) {
    for (const DbfRecord& line : docs) {
      if (!filled(fieldText(line, "ndp")) && !filled(fieldText(line, "nre"))) continue;
      if (fieldDate(line, "dv") != s.rdv) continue;
      if (auto r = lineRow(line, nullptr, s)) rows.push_back(*r);
    }
  } else if (!docs.empty()) {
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
  // Source-code rows carry no expense code.
  for (Row& r : rows)
    if (trimmed(r, "rasd").isEmpty())
      for (const char* f : {"rasdr", "cst", "cstv", "pvid", "st", "rk", "dopkod"}) r[QString::fromLatin1(f)] = QString();
  // Accounts.
  {
    auto tsp4 = DbfTable::open(in.tsp4Real, OpenMode::Shared);
    assignAccounts(rows, operationMap(*tsp4), s);
  }
  if (!in.qshabReal.isEmpty() && QFileInfo::exists(in.qshabReal)) {
    auto q = DbfTable::open(in.qshabReal, OpenMode::Shared);
    applyTemplates(rows, *q, s);
  }
  for (Row& r : rows)
    if (trimmed(r, "nrs").isEmpty() && !trimmed(r, "lich").isEmpty()) {
      r[QStringLiteral("nrs")] = trimmed(r, "lich");
      r[QStringLiteral("nomb")] = trimmed(r, "blich");
    }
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

  // A working copy the opening would offer again is set aside, never lost.
  if (examineOldCopy(in.opinfReal, false, s.year).kind == OldCopy::Offer)
    res.setAside = setAside(in.opinfReal, QDateTime::currentDateTime());

  replaceWhole(in.opinfReal, in.opinfReal + QStringLiteral(".new"), stored->fields(), [&](DbfTable& out) {
    for (const DbfRecord& r : keep) {
      DbfRecord o = out.blank();
      for (int i = 0; i < out.fieldCount(); ++i) o.set(i, r.get(i));
      finishRow(o, s);
      out.append(o);
    }
    for (const Row& r : rows) {
      DbfRecord o = out.blank();
      for (const auto& [name, v] : r)
        if (name != QLatin1String("rasd") && out.fieldIndex(name) >= 0) o.set(name, v);
      finishRow(o, s);
      out.append(o);
    }
  });
  res.stored = static_cast<int>(keep.size());
  res.added = static_cast<int>(rows.size());
  return res;
}

}  // namespace orve::statement::paysave
