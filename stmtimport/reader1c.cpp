#include "stmtimport/reader1c.h"

#include <algorithm>

#include "platform/core/codepage.h"
#include "statement/posting.h"

namespace orve::stmtimport {

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// A line with its leading blanks removed.
QString ltrimmed(const QString& s) {
  qsizetype i = 0;
  while (i < s.size() && s.at(i).isSpace()) ++i;
  return s.mid(i);
}

// Writes a text into a field of the row, cut to the field's width (a value from the file may be
// any length).
void put(DbfRecord& row, const char* name, const QString& text) {
  const DbfTable* t = row.table();
  const int f = t ? t->fieldIndex(QString::fromLatin1(name)) : -1;
  if (f < 0) return;
  row.set(f, Value(text.left(t->field(f).width)));
}
void put(DbfRecord& row, const char* name, const Value& v) {
  const DbfTable* t = row.table();
  const int f = t ? t->fieldIndex(QString::fromLatin1(name)) : -1;
  if (f >= 0) row.set(f, v);
}
QString textOf(const DbfRecord& r, const char* name) {
  const DbfTable* t = r.table();
  const int f = t ? t->fieldIndex(QString::fromLatin1(name)) : -1;
  return f < 0 ? QString() : r.text(f).trimmed();
}
Decimal numberOf(const DbfRecord& r, const char* name) {
  const DbfTable* t = r.table();
  const int f = t ? t->fieldIndex(QString::fromLatin1(name)) : -1;
  return f < 0 ? Decimal() : r.number(f);
}

bool lessText(const QString& a, const QString& b) { return compareText(a, b) < 0; }

QString unclosed(int line) {
  return u(kStructureError) + u("\nСекция, начатая в строке %1, не закрыта.").arg(line);
}

}  // namespace

QStringList fileLines(const QByteArray& bytes, CodePage* used) {
  std::vector<QByteArray> raw;
  qsizetype start = 0;
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const char c = bytes.at(i);
    if (c != '\n' && c != '\r') continue;
    raw.push_back(bytes.mid(start, i - start));
    if (c == '\r' && i + 1 < bytes.size() && bytes.at(i + 1) == '\n') ++i;
    start = i + 1;
  }
  if (start < bytes.size()) raw.push_back(bytes.mid(start));

  // The code-page line stands in the header; the header itself is plain ASCII and Cyrillic keys,
  // so each line is tried in both code pages.
  CodePage cp = CodePage::Cp1251;
  for (const QByteArray& line : raw) {
    bool section = false;
    for (CodePage tried : {CodePage::Cp1251, CodePage::Cp866}) {
      const QString t = decode(tried, line).trimmed();
      if (t.startsWith(u("Секция"))) section = true;
      if (t.startsWith(u("Кодировка="))) {
        if (t.mid(10).trimmed().compare(QStringLiteral("DOS"), Qt::CaseInsensitive) == 0) cp = CodePage::Cp866;
        section = true;  // the first such line decides
        break;
      }
    }
    if (section) break;
  }
  if (used) *used = cp;

  QStringList out;
  out.reserve(qsizetype(raw.size()));
  for (const QByteArray& line : raw) {
    QString t = decode(cp, line);
    for (QChar& ch : t)
      if (ch.unicode() < 0x20 || ch.unicode() == 0x7f) ch = u' ';
    out << t.left(kLineWidth);
  }
  return out;
}

QString keyValue(const QString& line, const QString& key) {
  const qsizetype eq = line.indexOf(u'=');
  if (eq < 0) return QString();
  QString v = line.mid(eq + 1);
  v.remove(key + u'=');
  return v.trimmed();
}

Decimal amountOf(const QString& value) {
  const QString v = value.trimmed();
  qsizetype i = 0;
  QString number;
  if (i < v.size() && (v.at(i) == u'-' || v.at(i) == u'+')) number += v.at(i++);
  bool point = false;
  for (; i < v.size(); ++i) {
    const QChar c = v.at(i);
    if (c >= u'0' && c <= u'9') {
      number += c;
    } else if ((c == u'.' || c == u',') && !point) {
      point = true;
      number += u'.';
    } else {
      break;
    }
  }
  // An amount of the list is N(16,2): 13 digits before the point at most.
  const qsizetype whole = number.indexOf(u'.') < 0 ? number.size() : number.indexOf(u'.');
  if (whole > 14) return Decimal::fromInt(0, 2);
  const std::optional<Decimal> d = Decimal::parse(number);
  if (!d) return Decimal::fromInt(0, 2);
  const Decimal r = d->withScale(2);
  if (!r.toField(16, 2)) return Decimal::fromInt(0, 2);
  return r;
}

QDate dateOf(const QString& value) {
  const QStringList p = value.trimmed().split(u'.');
  if (p.size() != 3) return QDate();
  bool a = false, b = false, c = false;
  const int d = p[0].toInt(&a), m = p[1].toInt(&b);
  int y = p[2].toInt(&c);
  if (!a || !b || !c || p[2].size() > 4) return QDate();
  if (p[2].size() <= 2) y += 2000;
  return QDate(y, m, d);
}

QString sourceCode(const QString& purpose) {
  for (const char* word : {"источник", "ИСТОЧНИК", "ист"}) {
    const QString w = u(word);
    const qsizetype at = purpose.indexOf(w);
    if (at < 0) continue;
    QString part = purpose.mid(at, 20);
    part.remove(u' ').remove(u'-').remove(u'.');
    const QString code = part.mid(w.size(), 2);
    if (code.size() == 2 && code.at(0).isDigit() && code.at(1).isDigit() && code.at(0).unicode() < 128 &&
        code.at(1).unicode() < 128)
      return code;
  }
  return QString();
}

Sections readSections(const QStringList& lines) {
  Sections s;
  enum class Open { None, Account, Document };
  Open open = Open::None;
  int openLine = 0;
  bool order = false;
  bool direction = false, dated = false;
  Order o;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const int n = int(i) + 1;
    const QString& line = lines.at(i);
    const QString t = line.trimmed();
    const bool docStart = t.startsWith(u("СекцияДокумент="));
    const bool accStart = t == u("СекцияРасчСчет");
    if (docStart || accStart) {
      if (open != Open::None) return {unclosed(openLine), {}};
      open = docStart ? Open::Document : Open::Account;
      openLine = n;
      order = docStart && t.mid(t.indexOf(u'=') + 1).trimmed() == u(kPaymentOrder);
      o = Order();
      o.trec = n;
      direction = dated = false;
      continue;
    }
    if (open == Open::Account && t == u("КонецРасчСчет")) {
      open = Open::None;
      continue;
    }
    if (open != Open::Document) continue;
    if (t == u("КонецДокумента")) {
      open = Open::None;
      if (!order) continue;
      if (!direction)
        return {u(kStructureError) +
                    u("\nВ документе, начатом в строке %1, нет строк ДатаПоступило= и ДатаСписано=.").arg(openLine),
                {}};
      o.treck = n;
      s.orders.push_back(o);
      continue;
    }
    if (!order) continue;
    auto starts = [&](const char* key) { return line.startsWith(u(key)); };
    if (starts("Номер=")) {
      o.nd0 = keyValue(line, u("Номер"));
    } else if (starts("Дата=")) {
      o.dd0 = dateOf(keyValue(line, u("Дата")));
    } else if (starts("ДатаПоступило=") || starts("ДатаСписано=")) {
      const bool writeOff = starts("ДатаСписано=");
      const bool hasDate = dateOf(keyValue(line, writeOff ? u("ДатаСписано") : u("ДатаПоступило"))).isValid();
      // A dated line beats an empty one; among equals the later decides.
      if (hasDate || !dated) {
        o.writeOff = writeOff;
        direction = true;
        dated = dated || hasDate;
      }
    } else if (starts("Сумма=")) {
      o.amount = amountOf(keyValue(line, u("Сумма")));
    } else if (starts("Плательщик=ИНН")) {
      o.pl = keyValue(line, u("Плательщик"));
    } else if (starts("Плательщик1=")) {
      o.pl1 = keyValue(line, u("Плательщик1"));
    } else if (starts("Получатель=ИНН") || starts("Получатель=ЗКиРО")) {
      o.pol = keyValue(line, u("Получатель"));
    } else if (starts("Получатель1=")) {
      o.pol1 = keyValue(line, u("Получатель1"));
    } else if (starts("НазначениеПлатежа=")) {
      o.pri = keyValue(line, u("НазначениеПлатежа"));
    } else if (starts("ПоказательКБК=")) {
      o.kbk = keyValue(line, u("ПоказательКБК"));
    }
  }
  if (open != Open::None) return {unclosed(openLine), {}};
  return s;
}

Header checkHeader(const QStringList& lines, const QString& chet) {
  Header h;
  QStringList accounts;
  for (const QString& l : lines)
    if (ltrimmed(l).startsWith(u("РасчСчет="))) accounts << keyValue(ltrimmed(l), u("РасчСчет"));
  if (accounts.isEmpty()) {
    for (const QString& l : lines)
      if (ltrimmed(l).startsWith(u("ПолучательСчет="))) {
        accounts << keyValue(ltrimmed(l), u("ПолучательСчет"));
        break;
      }
  }
  if (accounts.isEmpty()) return {u(kStructureError), {}};
  for (const QString& a : accounts)
    if (!textEquals(a, chet.trimmed()))
      return {u("Расчетный счет бюджета в документе\n") + a + u("\nне совпадает с установленным."), {}};
  for (const QString& l : lines)
    if (ltrimmed(l).startsWith(u("ДатаНачала"))) {
      h.start = dateOf(keyValue(ltrimmed(l), u("ДатаНачала")));
      return h;
    }
  return {u(kStructureError), {}};
}

QString dateQuestion(const QDate& file, const QDate& statement) {
  const QString f = QStringLiteral("dd/MM/yyyy");
  return u("Дата документа ") + (file.isValid() ? file.toString(f) : QStringLiteral("  /  /    ")) +
         u("\nне совпадает с установленной датой.\nЗапись будет выполнена за дату ") + statement.toString(f);
}

QString fileProtocol(const QStringList& lines) {
  QString p = u("Текстовый файл:");
  bool first = true;
  for (const char* key : {"НачальныйОстаток=", "ВсегоПоступило=", "ВсегоСписано=", "КонечныйОстаток="}) {
    for (const QString& l : lines)
      if (l.contains(u(key))) {
        p += (first ? QStringLiteral(" ") : QStringLiteral("; ")) + l.trimmed();
        first = false;
        break;
      }
  }
  return p;
}

Candidates Candidates::read(DbfTable& bsporg1, DbfTable& tsp2n) {
  Candidates c;
  const int nrs = bsporg1.fieldIndex(QStringLiteral("nrs")), nomb = bsporg1.fieldIndex(QStringLiteral("nomb")),
            korg = bsporg1.fieldIndex(QStringLiteral("korg"));
  if (nrs >= 0)
    bsporg1.scan([&](const DbfRecord& r) {
      if (r.deleted()) return true;
      const QString a = r.text(nrs).trimmed();
      if (a.size() != 11 || !a.startsWith(u'0')) return true;
      const QString b = nomb < 0 ? QString() : r.text(nomb).trimmed();
      const QString k = korg < 0 ? QString() : r.text(korg).trimmed();
      auto [it, fresh] = c.account.try_emplace(a, b, k);
      if (!fresh) {
        if (lessText(b, it->second.first)) it->second.first = b;
        if (lessText(k, it->second.second)) it->second.second = k;
      }
      return true;
    });
  for (const auto& [a, rest] : c.account) c.accounts.push_back(a);
  std::sort(c.accounts.begin(), c.accounts.end(), lessText);
  const int rasd = tsp2n.fieldIndex(QStringLiteral("rasd"));
  if (rasd >= 0)
    tsp2n.scan([&](const DbfRecord& r) {
      if (r.deleted()) return true;
      const QString code = r.text(rasd).trimmed();
      if (code.size() == 20) c.revenue.push_back(code);
      return true;
    });
  std::sort(c.revenue.begin(), c.revenue.end(), lessText);
  c.revenue.erase(std::unique(c.revenue.begin(), c.revenue.end()), c.revenue.end());
  return c;
}

QString lowestWithin(const QString& text, const std::vector<QString>& sorted, int width) {
  QString s = text;
  s.remove(u' ');
  QString best;
  for (qsizetype i = 0; i + width <= s.size(); ++i) {
    const QString w = s.mid(i, width);
    if (!best.isEmpty() && !lessText(w, best)) continue;
    if (std::binary_search(sorted.begin(), sorted.end(), w, lessText)) best = w;
  }
  return best;
}

void recognise(Order& o, const Candidates& c, const Target& t) {
  o.lsp = lowestWithin(o.pol, c.accounts, 11);
  if (o.lsp.isEmpty()) o.lsp = lowestWithin(o.pol1, c.accounts, 11);
  o.lsn = lowestWithin(o.pri, c.accounts, 11);
  o.nrs = o.lsp.isEmpty() ? o.lsn : o.lsp;
  if (!o.nrs.isEmpty()) {
    const auto& [nomb, korg] = c.account.at(o.nrs);
    o.nomb = nomb;
    o.korg = korg;
  } else {
    o.nrs = t.chet;
    o.nomb = t.nbank;
    o.korg.clear();
  }
  o.dkd1 = sourceCode(o.pri);
  o.bk = lowestWithin(o.pri, c.revenue, 20);
  o.rasdd1 = o.kbk;
  if (o.rasdd1.isEmpty() && t.refineKbk) o.rasdd1 = o.bk;
}

void fillRow(DbfRecord& row, const Order& o, const Target& t) {
  put(row, "chet", t.chet);
  put(row, "nbank", t.nbank);
  put(row, "dv", Value(t.dv));
  put(row, "nd0", o.nd0);
  put(row, "dd0", Value(o.dd0));
  put(row, o.writeOff ? "sums" : "sump", Value(o.amount));
  put(row, "pri", o.pri);
  put(row, "rasdd1", o.rasdd1);
  put(row, "bk", o.bk);
  put(row, "dkd1", o.dkd1);
  put(row, "nrs", o.nrs);
  put(row, "nomb", o.nomb);
  put(row, "korg", o.korg);
  put(row, "lsp", o.lsp);
  put(row, "lsn", o.lsn);
  put(row, "pl", o.pl);
  put(row, "pl1", o.pl1);
  put(row, "pol", o.pol);
  put(row, "pol1", o.pol1);
  put(row, "trec", Value(o.trec));
  put(row, "treck", Value(o.treck));
  put(row, "edizm", Value(1));
  put(row, "z_v", QStringLiteral("$"));
}

namespace {

int emptyKbk(DbfTable& q50) {
  int n = 0;
  q50.scan([&](const DbfRecord& r) {
    if (!r.deleted() && textOf(r, "rasdd1").isEmpty()) ++n;
    return true;
  });
  return n;
}

}  // namespace

QString importProtocol(DbfTable& q50) {
  Decimal in = Decimal::fromInt(0, 2), out = Decimal::fromInt(0, 2);
  int noAccount = 0;
  q50.scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    in += numberOf(r, "sump");
    out += numberOf(r, "sums");
    if (textOf(r, "nrs").size() == 20) ++noAccount;
    return true;
  });
  return u("Протокол импорта: ВсегоПоступило=") + in.toString(2) + u("; ВсегоСписано=") + out.toString(2) +
         u("; Нет ЛС=") + QString::number(noAccount) + u("; Нет КБК=") + QString::number(emptyKbk(q50));
}

QString recountKbk(const QString& protocol, DbfTable& q50) {
  const QString key = u("; Нет КБК=");
  const qsizetype at = protocol.indexOf(key);
  return (at < 0 ? protocol : protocol.left(at)) + key + QString::number(emptyKbk(q50));
}

}  // namespace orve::stmtimport
