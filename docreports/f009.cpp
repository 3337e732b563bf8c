#include "docreports/f009.h"

#include <QHash>
#include <algorithm>
#include <map>

#include "books/ledger/formvars.h"
#include "books/ledger/statement_common.h"
#include "books/ledger/tablerows.h"
#include "docreports/memord.h"
#include "docreports/statbrowse.h"
#include "platform/core/codepage.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/journal.h"
#include "platform/mem/varstore.h"
#include "shell/expcodes.h"
#include "shell/roles.h"
#include "shell/state.h"
#include "statement/editor.h"

namespace orve::docreports::f009 {

namespace {

bool has202(const QString& account) { return account.mid(1, 3) == u"202"; }

QString pairKey(const QString& nd, const QString& nk) { return nd.trimmed() + QChar(0x1F) + nk.trimmed(); }

// The counterparty's tax number, registration reason code and territory code (its first row).
struct TaxCodes {
  QString inn, kpp, okato;
};
QHash<QString, TaxCodes> taxCodes(const QString& folder) {
  QHash<QString, TaxCodes> out;
  tablerows::eachRow(tablerows::tableIn(folder, "bsporg1.dbf"), [&](const DbfTable& t, const DbfRecord& r) {
    const QString k = pairKey(tablerows::field(t, r, "nrs"), tablerows::field(t, r, "nomb"));
    if (!out.contains(k))
      out.insert(k, {tablerows::field(t, r, "inn").trimmed(), tablerows::field(t, r, "kpp").trimmed(),
                     tablerows::field(t, r, "okato").trimmed()});
  });
  return out;
}

QString documentKind(const QString& note) {
  const QString n = note.trimmed();
  if (n == u"PP") return QStringLiteral("Плат.пор.");
  if (n == u"AP") return QStringLiteral("Расх.расп.");
  if (n == u"UF") return QStringLiteral("Уведомление");
  if (n == u"ZV") return QStringLiteral("Заявка");
  return QString();
}

// The code of one side, from the raw fields, followed by three blanks.
QString sideCode(const Posting& p, bool credit, const Scope& s) {
  auto f = [&](const char* name) { return p.text(credit ? (QByteArray(name) + '1').constData() : name); };
  const QString none = QStringLiteral("000");
  const QString rasdd = f("rasdd"), rasdr = f("rasdr");
  QString code;
  if (!rasdd.trimmed().isEmpty()) {
    code = (s.asvadm ? rasdd.left(3) : none) + u' ' + rasdd.mid(3, 17);
  } else if (rasdr.trimmed().isEmpty()) {
    const QString ist = f("ist");
    code = (s.asvadm ? ist.left(3) : none) + u' ' + ist.mid(3, 17);
  } else {
    const QString cst = f("cst"), cstv = f("cstv"), st = f("st");
    code = (s.asvadm ? f("rk").left(3) : none) + u' ' + rasdr.left(4);
    code += cst.trimmed().isEmpty() ? QString(s.kolscst, QLatin1Char('0')) : cst.left(s.kolscst);
    code += cstv.trimmed().isEmpty() ? none : cstv.left(3);
    code += st.trimmed().isEmpty() ? none : st.left(3);
  }
  return code + QStringLiteral("   ");
}

// The postings of the chosen bank and account: when either is chosen, both equal.
bool ofChosenBankAndAccount(const Scope& s, const QString& nbank, const QString& chet) {
  if (!s.accountChosen() && !s.bankChosen()) return true;
  return nbank.trimmed() == s.rnbank.trimmed() && chet.trimmed() == s.rchet.trimmed();
}

}  // namespace

QString sectionByRules(const Correspondence& c) {
  if (c.nd.trimmed().isEmpty() || c.nk.trimmed().isEmpty()) return QString();
  const QString prd = c.prd.trimmed(), prk = c.prk.trimmed();
  const bool d202 = has202(c.nd), k202 = has202(c.nk);
  QString out;
  if ((prd == u"1" || prk == u"1") && (d202 || k202)) out = QStringLiteral("1");
  if ((prd == u"2" || prk == u"2") && (d202 || k202)) out = QStringLiteral("2");
  if (prd == u"3" && prk == u"3" && d202 && !k202) out = QStringLiteral("1");
  if (prd == u"3" && prk == u"3" && k202 && !d202) out = QStringLiteral("2");
  return out;
}

std::vector<Correspondence> sections(const QString& folder, bool observer) {
  const QString path = tablerows::tableIn(folder, "tsp4.dbf");
  struct Read {
    uint32_t recno;
    Correspondence c;
  };
  auto readAll = [](DbfTable& t) {
    std::vector<Read> rows;
    t.scan([&](const DbfRecord& r) {
      if (r.deleted()) return true;
      rows.push_back({r.recno(),
                      {tablerows::field(t, r, "nd"), tablerows::field(t, r, "prd"), tablerows::field(t, r, "nk"),
                       tablerows::field(t, r, "prk"), tablerows::field(t, r, "f_009").trimmed()}});
      return true;
    });
    return rows;
  };
  auto anyFilled = [](const std::vector<Read>& rows) {
    return std::any_of(rows.begin(), rows.end(), [](const Read& r) { return !r.c.f009.isEmpty(); });
  };
  std::vector<Read> rows;
  if (QFile::exists(path)) {
    auto t = DbfTable::open(path, OpenMode::Shared);
    rows = readAll(*t);
    if (!anyFilled(rows)) {
      for (Read& r : rows) r.c.f009 = sectionByRules(r.c);
      const int field = t->fieldIndex(QStringLiteral("f_009"));
      if (!observer && field >= 0) {
        try {
          writeUnderFileLock(*t, [&] {
            // Read again under the lock: another workstation may have filled it meanwhile.
            std::vector<Read> now = readAll(*t);
            if (anyFilled(now)) {
              rows = std::move(now);
              return;
            }
            for (const Read& r : rows) {
              DbfRecord w = t->read(r.recno);
              w.set(field, Value(r.c.f009));
              t->write(w);
            }
          });
        } catch (const FileInUse&) {
          // Held by another workstation: this run goes on with the computed sections.
        }
      }
    }
  }
  std::stable_sort(rows.begin(), rows.end(), [](const Read& a, const Read& b) {
    return compareText(a.c.nd + a.c.prd + a.c.nk + a.c.prk, b.c.nd + b.c.prd + b.c.nk + b.c.prk) < 0;
  });
  std::vector<Correspondence> out;
  for (Read& r : rows) out.push_back(std::move(r.c));
  return out;
}

QString periodPart(const Scope& s) {
  if (s.rdv.isValid()) return QStringLiteral(" за ") + dateText(s.rdv) + QStringLiteral(" г.");
  return QStringLiteral(" с начала года по ") + s.grmon + QStringLiteral(" месяц");
}

Register compute(const Scope& s, bool observer) {
  Register out;
  out.zagd = periodPart(s);
  const auto corr = sections(s.folder, observer);
  // The section of a pair: the row of the posting's own kinds, else the first filled one.
  QHash<QString, std::vector<const Correspondence*>> byPair;
  for (const Correspondence& c : corr) byPair[pairKey(c.nd, c.nk)].push_back(&c);
  auto sectionOf = [&](const Posting& p) -> QString {
    auto it = byPair.constFind(pairKey(p.text("nd"), p.text("nk")));
    if (it == byPair.constEnd()) return QString();
    const QString prd = p.text("prd").trimmed(), prk = p.text("prk").trimmed();
    for (const Correspondence* c : *it)
      if (c->prd.trimmed() == prd && c->prk.trimmed() == prk) return c->f009;
    for (const Correspondence* c : *it)
      if (!c->f009.isEmpty()) return c->f009;
    return QString();
  };

  QString inn1, kpp1;
  if (s.accountChosen()) {
    tablerows::eachRow(tablerows::tableIn(s.folder, "bchet.dbf"), [&](const DbfTable& t, const DbfRecord& r) {
      if (!inn1.isEmpty() || !kpp1.isEmpty()) return;
      if (tablerows::field(t, r, "chet").trimmed() == s.rchet.trimmed() &&
          tablerows::field(t, r, "nomb").trimmed() == s.rnbank.trimmed()) {
        inn1 = tablerows::field(t, r, "inn").trimmed();
        kpp1 = tablerows::field(t, r, "kpp").trimmed();
      }
    });
  }

  // The opening balance of the year.
  Scope kind1 = s;
  kind1.vidbud = QStringLiteral("1");
  const QString kg00 = memord::balanceFile(kind1);
  Decimal year;
  if (s.section5 != 3)
    tablerows::eachRow(kg00, [&](const DbfTable& t, const DbfRecord& r) {
      const QString nbank = tablerows::field(t, r, "nbank");
      if (nbank.trimmed().isEmpty() || !ofChosenBankAndAccount(s, nbank, tablerows::field(t, r, "chet"))) return;
      if (!ofKind(s, tablerows::field(t, r, "ndnk"))) return;
      const int f = t.fieldIndex(QStringLiteral("ost0"));
      if (f >= 0) year += r.number(f);
    });

  const auto orgs = books::stmt::Organisations::read(s.folder);
  const auto tax = taxCodes(s.folder);
  const bool byAccount = s.accountChosen() || s.bankChosen();
  Decimal before;  // receipts less disposals of sections 1 and 2 before the period
  std::vector<Row> listed;
  int n = 0;
  eachPosting(s, [&](const Posting& p) {
    if (++n % 20000 == 0) computationStep();
    const QDate dv = p.date("dv");
    if (!dv.isValid()) return;
    const bool inPeriod = s.rdv.isValid() ? dv == s.rdv : dv.month() <= s.grmes;
    const bool earlier = s.rdv.isValid() && dv < s.rdv;
    if (!inPeriod && !earlier) return;
    const QString nd = p.text("nd"), nk = p.text("nk");
    const bool in = has202(nd), out202 = has202(nk);
    if (!in && !out202) return;
    const QString section = sectionOf(p);
    if (section.isEmpty()) return;
    if (!orgs.counted(p.text("nrs"), p.text("nomb"))) return;
    const QString nbank = p.text("nbank"), chet = p.text("chet");
    if (!ofChosenBankAndAccount(s, nbank, chet)) return;
    if (!s.nevpos && !s.unidentified.isEmpty() &&
        (p.text("rasdd1") + u'*' + p.text("rasdd")).contains(s.unidentified))
      return;
    if (!ofKind(s, nd)) return;
    const Decimal sum = p.number("sumst");
    if (earlier) {
      if (section == u"1" || section == u"2") {
        if (in) before += sum;
        if (out202) before -= sum;
      }
      return;
    }
    Row r;
    r.vo = section;
    if (byAccount) {
      r.nbank = nbank.trimmed();
      r.chet = chet.trimmed();
    }
    r.nd0 = p.text("nd0").trimmed();
    r.pri = documentKind(p.text("pri"));
    const TaxCodes t = tax.value(pairKey(p.text("nrs"), p.text("nomb")));
    r.inn = t.inn;
    r.kpp = t.kpp;
    r.okato = t.okato;
    r.inn1 = inn1;
    r.kpp1 = kpp1;
    if (out202) {
      Row x = r;
      x.kod = sideCode(p, false, s);
      x.ndnk = nd.trimmed();
      x.sumd = sum;
      listed.push_back(std::move(x));
    }
    if (in) {
      r.kod = sideCode(p, true, s);
      r.ndnk = nk.trimmed();
      r.sumk = sum;
      listed.push_back(std::move(r));
    }
  });
  computationStep();
  out.rrrost00 = year + before;

  // Totals by code and counter account, and by section.
  // Keyed by their texts joined (the order comes from the sort below).
  QHash<QString, Row> codeTotals;
  std::map<std::tuple<QString, QString, QString>, Row> sectionTotals;
  const QChar sep(0x1F);
  for (const Row& r : listed) {
    Row& c = codeTotals[r.vo + sep + r.nbank + sep + r.chet + sep + r.kod + sep + r.ndnk];
    if (c.pri.isEmpty()) {
      c.vo = r.vo, c.nbank = r.nbank, c.chet = r.chet, c.ndnk = r.ndnk;
      c.kod = r.kod.trimmed() + QStringLiteral("**");
      c.pri = QStringLiteral("ИТОГО по коду БК");
    }
    c.sumd += r.sumd;
    c.sumk += r.sumk;
    Row& t = sectionTotals[{r.vo, r.nbank, r.chet}];
    if (t.pri.isEmpty()) {
      t.vo = r.vo, t.nbank = r.nbank, t.chet = r.chet;
      t.kod = QStringLiteral("9999999999**");
      t.pri = QStringLiteral("ВСЕГО по разделу ") + r.vo;
    }
    t.sumd += r.sumd;
    t.sumk += r.sumk;
  }
  std::vector<Row>& rows = out.rows;
  rows = std::move(listed);
  for (Row& r : codeTotals) rows.push_back(std::move(r));
  Decimal change;
  for (auto& [k, r] : sectionTotals) {
    if (r.vo == u"1") change += r.sumk - r.sumd;
    if (r.vo == u"2") change -= r.sumd - r.sumk;
    rows.push_back(std::move(r));
  }
  std::erase_if(rows, [](const Row& r) { return r.sumd.isZero() && r.sumk.isZero(); });
  // Ordered by section, code, counter account, number, tax numbers as the system compares texts
  // (cp1251 bytes, trailing blanks not counted): each row's key built once.
  std::vector<std::pair<QByteArray, size_t>> keys;
  keys.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i % 20000 == 0) computationStep();
    const Row& r = rows[i];
    QByteArray k;
    for (const QString* f : {&r.vo, &r.kod, &r.ndnk, &r.nd0, &r.inn, &r.kpp}) {
      k += toCp1251(rtrim(*f));
      k += '\0';
    }
    keys.emplace_back(std::move(k), i);
  }
  std::sort(keys.begin(), keys.end());
  std::vector<Row> ordered;
  ordered.reserve(rows.size());
  for (const auto& [k, i] : keys) ordered.push_back(std::move(rows[i]));
  rows = std::move(ordered);
  for (Row& r : rows) {
    if (r.kod == u"9999999999**") r.kod.clear();
    else r.kod.replace(QStringLiteral("**"), QStringLiteral(" "));
    r.nd0.remove(QStringLiteral("р."));
  }
  out.rrrost1 = out.rrrost00 + change;
  Row open, close;
  open.pri = QStringLiteral("Остаток на начало дня");
  open.sumd = out.rrrost00;
  close.pri = QStringLiteral("Остаток на конец дня");
  close.sumd = out.rrrost1;
  rows.push_back(open);
  rows.push_back(close);
  return out;
}

void writeRegister(const Scope& s, const Register& reg) {
  books::stmt::writeWork(workTable(s, QStringLiteral("q40")),
                         {DbfField::C("vo", 10), DbfField::C("nbank", 3), DbfField::C("chet", 20), DbfField::C("kod", 40),
                          DbfField::C("ndnk", 20), DbfField::C("nd0", 10), DbfField::C("pri", 30), DbfField::N("sumk", 16, 2),
                          DbfField::N("sumd", 16, 2), DbfField::C("inn", 12), DbfField::C("kpp", 9), DbfField::C("okato", 11),
                          DbfField::C("inn1", 12), DbfField::C("kpp1", 9)},
                         reg.rows.size(), [&](size_t i, DbfRecord& r) {
                           const Row& x = reg.rows[i];
                           r.set("vo", Value(x.vo));
                           r.set("nbank", Value(x.nbank));
                           r.set("chet", Value(x.chet));
                           r.set("kod", Value(x.kod));
                           r.set("ndnk", Value(x.ndnk));
                           r.set("nd0", Value(x.nd0));
                           r.set("pri", Value(x.pri));
                           r.set("sumk", Value(x.sumk));
                           r.set("sumd", Value(x.sumd));
                           r.set("inn", Value(x.inn));
                           r.set("kpp", Value(x.kpp));
                           r.set("okato", Value(x.okato));
                           r.set("inn1", Value(x.inn1));
                           r.set("kpp1", Value(x.kpp1));
                         });
}

void click() {
  const Scope s = currentScope();
  const bool observer = shell::roles::beginsObserver(shell::grparol.get());
  Register reg;
  if (!runComputation(QStringLiteral("Расчет сводного реестра."), [&] { reg = compute(s, observer); })) return;
  writeRegister(s, reg);
  statement::svf = QStringLiteral("999 999 999 999.99");
  shell::expcodes::itt = QStringLiteral("ИТОГО");
  VarStore& vars = VarStore::global();
  vars.set(QStringLiteral("itt1"), Value(QStringLiteral("ОСТАТОК")));
  vars.set(QStringLiteral("rrrost00"), Value(reg.rrrost00));
  vars.set(QStringLiteral("rrrost1"), Value(reg.rrrost1));
  vars.set(QStringLiteral("zagd"), Value(reg.zagd));
  books::kdr = s.rdv;
  StatementBrowse b;
  b.mgrbrw = QStringLiteral("ff_009");
  b.table = QStringLiteral("q40");
  b.basa = QStringLiteral("q01.dbf");
  b.rbasa = QStringLiteral("f0511009.xlt");
  b.title = QStringLiteral("Сводный реестр поступлений и выбытий") + reg.zagd;
  b.columns = {column("vo", "Раздел"),
               column("pri", "Наимен.пл.док.", 20),
               column("nd0", "№ пл.док."),
               column("inn", "ИНН плат."),
               column("kpp", "КРР плат."),
               column("inn1", "ИНН админ."),
               column("kpp1", "КПП админ."),
               column("okato", "ОКАТО"),
               column("kod", "Код БК"),
               column("ndnk", "Код счета"),
               amountColumn("sumd", "Сумма по дебету"),
               amountColumn("sumk", "Сумма по кредиту")};
  showReadOnly(b);
}

}  // namespace orve::docreports::f009
