/*
 * Turns the bytes of a 1C bank statement into payment orders and writes them to rows of the
 * document list. The lines that fileText decodes feed checkHeader, readSections and fileProtocol,
 * which match accounts against the statement's own account `chet`. Each Order from readSections is
 * completed by recognise, using the sorted lists built by Candidates::read, and fillRow then
 * copies it into a row. importProtocol and recountKbk work from the finished rows instead of the
 * file. Refusals come back as message text in the results, so a caller must test that text before
 * using the rest.
 */
#include "stmtimport/reader1c.h"

#include <QRegularExpression>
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
  // A row without a table, or a table without the named field, is passed over silently, so a
  // misspelt field name shows up only as an empty column.
  const DbfTable* t = row.table();
  const int f = t ? t->fieldIndex(QString::fromLatin1(name)) : -1;
  if (f < 0) return;
  row.set(f, Value(text.left(t->field(f).width)));
}
// Writes the value as given; cutting to the field's width happens only in the overload that takes
// a text.
void put(DbfRecord& row, const char* name, const Value& v) {
  const DbfTable* t = row.table();
  const int f = t ? t->fieldIndex(QString::fromLatin1(name)) : -1;
  if (f >= 0) row.set(f, v);
}
// A missing field reads as an empty text, the same as a blank one, so a count of blank fields
// includes rows whose table lacks the field.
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

// The single ordering for sorted lists: Candidates::read sorts with it and lowestWithin searches
// with it. Changing it in one place alone would make the binary search miss codes that are
// present.
bool lessText(const QString& a, const QString& b) { return compareText(a, b) < 0; }

QString unclosed(int line) {
  return u(kStructureError) + u("\nСекция, начатая в строке %1, не закрыта.").arg(line);
}

}  // namespace

namespace {

// The readings a file is tried in, and how the messages name them.
enum class Decoding { Windows, Dos, Utf8 };
QString nameOf(Decoding r) {
  switch (r) {
    case Decoding::Windows: return QStringLiteral("Windows (1251)");
    case Decoding::Dos: return QStringLiteral("DOS (866)");
    case Decoding::Utf8: return QStringLiteral("UTF-8");
  }
  return QString();
}
QString decoded(Decoding r, const QByteArray& line) {
  switch (r) {
    case Decoding::Windows: return decode(CodePage::Cp1251, line);
    case Decoding::Dos: return decode(CodePage::Cp866, line);
    case Decoding::Utf8: return QString::fromUtf8(line);
  }
  return QString();
}

// The keys every statement file holds, at the start of a line.
bool formatKey(const QString& trimmed) {
  // In a wrong reading the Cyrillic bytes come out as other characters and none of these words
  // appear, which is why fileText can count the hits to tell which encoding a text is in.
  for (const char* k : {"Кодировка=", "РасчСчет=", "ДатаНачала=", "СекцияДокумент=", "СекцияРасчСчет", "КонецРасчСчет",
                        "КонецДокумента", "КонецФайла", "Номер=", "Сумма="})
    if (trimmed.startsWith(u(k))) return true;
  return false;
}

// Keeps a quoted line short enough for a message: more than 80 characters become the first 80 and
// an ellipsis.
QString cutShown(const QString& line) {
  const QString t = line.trimmed();
  return t.size() > 80 ? t.left(80) + QStringLiteral("…") : t;
}

}  // namespace

// Splits first and decodes afterwards, since the encoding has to be found from the raw lines. The
// result holds either an error and no lines, or all the lines. The line with number n stands at
// index n - 1, and the messages and Order::trec count on that.
FileText fileText(const QByteArray& bytes) {
  std::vector<QByteArray> raw;
  qsizetype start = 0;
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const char c = bytes.at(i);
    if (c != '\n' && c != '\r') continue;
    raw.push_back(bytes.mid(start, i - start));
    // CR LF counts as one line end, while a lone CR or LF also ends a line. Without this step
    // every Windows line would be followed by an empty one and the reported line numbers would
    // double.
    if (c == '\r' && i + 1 < bytes.size() && bytes.at(i + 1) == '\n') ++i;
    start = i + 1;
  }
  // A last line without a line end is kept; a file that ends with one gets no extra empty line.
  if (start < bytes.size()) raw.push_back(bytes.mid(start));

  // The code-page line stands in the header; the header itself is plain ASCII and Cyrillic keys,
  // so each line is tried in every reading.
  FileText out;
  int labelLine = 0;
  QString label;
  // The search ends at the label or at the first line that reads as a section in one of the
  // encodings, so a Кодировка= further down, inside a document, is not taken for the file's label.
  for (size_t n = 0; n < raw.size() && labelLine == 0; ++n) {
    bool section = false;
    for (Decoding tried : {Decoding::Windows, Decoding::Dos, Decoding::Utf8}) {
      const QString t = decoded(tried, raw[n]).trimmed();
      if (t.startsWith(u("Секция"))) section = true;
      if (t.startsWith(u("Кодировка="))) {
        labelLine = int(n) + 1;
        label = t;
        // The 10 skipped characters are the length of "Кодировка=". Only the value DOS, in either
        // case, selects 866; another value or a missing label leaves the default code page.
        if (t.mid(10).trimmed().compare(QStringLiteral("DOS"), Qt::CaseInsensitive) == 0) out.cp = CodePage::Cp866;
        break;
      }
    }
    if (section) break;
  }
  const Decoding named = out.cp == CodePage::Cp866 ? Decoding::Dos : Decoding::Windows;

  // The reading that finds the most keys is the one the text is in; the named one wins a tie.
  Decoding best = named;
  int bestHits = -1;
  // `named` is tried first and a later reading must have strictly more hits to replace it. That
  // settles ties, including a file with no keys, where every reading scores 0 and the named one
  // stays. It is met again later in the list, which changes nothing.
  for (Decoding tried : {named, Decoding::Windows, Decoding::Dos, Decoding::Utf8}) {
    int hits = 0;
    for (const QByteArray& line : raw)
      if (formatKey(decoded(tried, line).trimmed())) ++hits;
    if (hits > bestHits) {
      best = tried;
      bestHits = hits;
    }
  }
  if (best == Decoding::Utf8 && label.contains(QStringLiteral("UTF"), Qt::CaseInsensitive)) {
    // Named truly, but the exchange format knows only the two code pages.
    out.error = u("Кодировка UTF-8 не поддерживается: файл выписки пишется в кодировке Windows (1251) или DOS (866).\n") +
                u("Строка %1: %2").arg(labelLine).arg(cutShown(label));
    return out;
  }
  // The label and the bytes disagree, for example a label of Windows over a text whose keys appear
  // only when read as 866. The file is refused rather than silently read the other way, and the
  // message names both the label line and the encoding found.
  if (best != named) {
    out.error = u(kBadEncoding) + u("\n") +
                (labelLine > 0 ? u("Строка %1: %2").arg(labelLine).arg(cutShown(label))
                               : u("Строки Кодировка= нет: файл читается как ") + nameOf(named)) +
                u("\nТекст файла записан в кодировке ") + nameOf(best) + u(".");
    return out;
  }
  // The reading has been agreed by now, so single bytes are checked against it. 0x98 has no
  // character in code page 1251 but is an ordinary letter in 866, hence the test on `named`; a
  // zero byte is refused in both.
  for (size_t n = 0; n < raw.size(); ++n)
    for (const char c : raw[n])
      if (c == '\0' || (named == Decoding::Windows && static_cast<unsigned char>(c) == 0x98)) {
        const QString hex = QStringLiteral("%1").arg(static_cast<unsigned char>(c), 2, 16, QLatin1Char('0')).toUpper();
        out.error = u(kBadEncoding) + u("\nСтрока %1: байт 0x%2 недопустим в кодировке ").arg(int(n) + 1).arg(hex) +
                    nameOf(named) + u(".");
        return out;
      }

  out.lines.reserve(qsizetype(raw.size()));
  for (const QByteArray& line : raw) {
    QString t = decode(out.cp, line);
    // Control characters, tabs included, turn into blanks one for one, so the length of the line
    // is unchanged when it is cut to kLineWidth.
    for (QChar& ch : t)
      if (ch.unicode() < 0x20 || ch.unicode() == 0x7f) ch = u' ';
    out.lines << t.left(kLineWidth);
  }
  return out;
}

// Takes what follows the first "=", so the value may hold further equals signs. A key repeated
// inside the value is dropped: "Номер=Номер=15" gives "15". A line without "=" gives an empty
// text.
QString keyValue(const QString& line, const QString& key) {
  const qsizetype eq = line.indexOf(u'=');
  if (eq < 0) return QString();
  QString v = line.mid(eq + 1);
  v.remove(key + u'=');
  return v.trimmed();
}

std::optional<Decimal> amountOf(const QString& value) {
  // Groups of three parted by a blank, a non-breaking or a narrow non-breaking blank.
  static const QRegularExpression re(
      QStringLiteral("^[+-]?(?:[0-9]{1,3}(?:[ \\x{00A0}\\x{202F}][0-9]{3})+|[0-9]+)(?:[.,][0-9]{1,2})?$"));
  const QString v = value.trimmed();
  // The pattern admits at most two decimals, so setting the scale to 2 afterwards pads and never
  // rounds. "1 234,5" becomes 1234.50, while "1234 567", "12 34" and "1,234" are rejected.
  if (!re.match(v).hasMatch()) return std::nullopt;
  QString plain = v;
  plain.remove(u' ').remove(QChar(0x00A0)).remove(QChar(0x202F)).replace(u',', u'.');
  const std::optional<Decimal> d = Decimal::parse(plain);
  if (!d) return std::nullopt;
  const Decimal r = d->withScale(2);
  // An amount that does not fit a numeric field 16 wide with 2 decimals is refused here, before it
  // can reach a table row.
  if (!r.toField(16, 2)) return std::nullopt;
  return r;
}

// Reads day.month.year; a year of one or two digits falls in the 2000s, so "05.03.24" is 5 March
// 2024. Wrong parts, or a day that does not exist such as 31.02.2024, give an invalid date, which
// callers test with isValid().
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

// Finds a two-digit code after one of the words, trying the longer word first. Only the first
// place of each word is examined, and the case must match as spelled. From "источник - 05" the
// blanks and the dash are removed, leaving "источник05" and the code "05". Digits outside ASCII do
// not count.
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

// Collects the distinct accounts in file order, from the header and the account sections alike,
// and ignores whatever follows КонецФайла.
QStringList fileAccounts(const QStringList& lines) {
  QStringList accounts;
  for (const QString& l : lines) {
    const QString t = ltrimmed(l);
    if (t.trimmed() == u("КонецФайла")) break;
    if (!t.startsWith(u("РасчСчет="))) continue;
    const QString a = keyValue(t, u("РасчСчет"));
    if (!a.isEmpty() && !accounts.contains(a)) accounts << a;
  }
  return accounts;
}

// Walks the lines once as a small state machine: at most one section is open, and `o` gathers the
// document being read. Any refusal returns the message alone, so orders already collected are
// dropped and a damaged file is never half imported.
Sections readSections(const QStringList& lines, const QString& chet) {
  Sections s;
  const QStringList accounts = fileAccounts(lines);
  // Without the statement's account among them the header check refuses the file.
  const bool several = accounts.size() > 1 && accounts.contains(chet.trimmed());
  enum class Open { None, Account, Document };
  Open open = Open::None;
  int openLine = 0;
  bool order = false;
  bool direction = false, dated = false;
  bool ended = false;
  Order o;
  auto refuse = [](const QString& message) { return Sections{message, {}, {}}; };
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const int n = int(i) + 1;
    const QString& line = lines.at(i);
    const QString t = line.trimmed();
    if (t == u("КонецФайла")) {
      if (open != Open::None) return refuse(unclosed(openLine));
      ended = true;
      break;
    }
    const bool docStart = t.startsWith(u("СекцияДокумент="));
    const bool accStart = t == u("СекцияРасчСчет");
    if (docStart || accStart) {
      if (open != Open::None) return refuse(unclosed(openLine));
      open = docStart ? Open::Document : Open::Account;
      openLine = n;
      // Only documents of the kPaymentOrder kind are gathered. Others still take part in the open
      // and close checks, so an unclosed one refuses the file too.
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
      // Without either date line nothing tells a receipt from a write-off. An empty date line is
      // enough to pass this test.
      if (!direction)
        return refuse(u(kStructureError) +
                      u("\nВ документе, начатом в строке %1, нет строк ДатаПоступило= и ДатаСписано=.").arg(openLine));
      o.treck = n;
      const bool payerOurs = textEquals(o.plAccount, chet.trimmed()), recipientOurs = textEquals(o.polAccount, chet.trimmed());
      // Between two accounts of the file, the side that is the statement's account is the
      // direction: a transfer from the other account is a receipt here.
      if (several && payerOurs != recipientOurs) o.writeOff = payerOurs;
      if (several && !payerOurs && !recipientOurs) {
        // Another account of the file: counted under the account the order names.
        QString other;
        // The side the direction points to is tried first: the payer for a write-off, the
        // recipient for a receipt. The other side serves only when the first is not an account of
        // the file.
        for (const QString& a : {o.writeOff ? o.plAccount : o.polAccount, o.writeOff ? o.polAccount : o.plAccount})
          if (other.isEmpty() && accounts.contains(a)) other = a;
        if (other.isEmpty())
          return refuse(u(kStructureError) +
                        u("\nДокумент, начатый в строке %1, не относится ни к одному счёту файла.").arg(openLine));
        auto it = std::find_if(s.skipped.begin(), s.skipped.end(), [&](const Skipped& k) { return k.account == other; });
        if (it == s.skipped.end()) it = s.skipped.insert(s.skipped.end(), Skipped{other});
        ++it->count;
        it->sum += o.amount;
        continue;
      }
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
        // Files may carry both lines with one left empty. With "ДатаПоступило=" and
        // "ДатаСписано=05.03.2024" the order is a write-off in either sequence, because the empty
        // line cannot replace a dated one.
        o.writeOff = writeOff;
        direction = true;
        dated = dated || hasDate;
      }
    } else if (starts("Сумма=")) {
      const std::optional<Decimal> a = amountOf(keyValue(line, u("Сумма")));
      if (!a) return refuse(u(kBadAmount) + u("\nСтрока %1: %2").arg(n).arg(cutShown(line)));
      o.amount = *a;
    } else if (starts("Плательщик=ИНН")) {
      // The value itself has to begin with ИНН; a Плательщик= line holding anything else leaves
      // `pl` empty.
      o.pl = keyValue(line, u("Плательщик"));
    } else if (starts("Плательщик1=")) {
      o.pl1 = keyValue(line, u("Плательщик1"));
    } else if (starts("ПлательщикСчет=")) {
      o.plAccount = keyValue(line, u("ПлательщикСчет"));
    } else if (starts("Получатель=ИНН") || starts("Получатель=ЗКиРО")) {
      o.pol = keyValue(line, u("Получатель"));
    } else if (starts("Получатель1=")) {
      o.pol1 = keyValue(line, u("Получатель1"));
    } else if (starts("ПолучательСчет=")) {
      o.polAccount = keyValue(line, u("ПолучательСчет"));
    } else if (starts("НазначениеПлатежа=")) {
      o.pri = keyValue(line, u("НазначениеПлатежа"));
    } else if (starts("ПоказательКБК=")) {
      o.kbk = keyValue(line, u("ПоказательКБК"));
    }
  }
  // A file without КонецФайла is refused even if every document in it was closed, since documents
  // may be lost from its end.
  if (!ended) {
    // Cut short: named by the last line that holds anything.
    qsizetype last = lines.size() - 1;
    while (last >= 0 && lines.at(last).trimmed().isEmpty()) --last;
    QString m = u(kIncomplete) + (last < 0 ? u("\nВ файле нет ни одной строки.")
                                           : u("\nПоследняя прочитанная строка %1: %2").arg(last + 1).arg(cutShown(lines.at(last))));
    if (open != Open::None) m += u("\nСекция, начатая в строке %1, не закрыта.").arg(openLine);
    return refuse(m);
  }
  return s;
}

QString skippedText(const std::vector<Skipped>& skipped) {
  if (skipped.empty()) return QString();
  QStringList parts;
  for (const Skipped& k : skipped)
    parts << k.account + u(" — ") + QString::number(k.count) + u(" на сумму ") + k.sum.toString(2);
  return u("Пропущены документы других счетов: ") + parts.join(QStringLiteral("; "));
}

// Returns an error text, or an empty one with the start date. The account is checked before the
// date. A file without РасчСчет= lines is judged by its first ПолучательСчет= line instead. A
// ДатаНачала line with an unreadable date still passes, with `start` invalid, and dateQuestion
// shows that as a blank date.
Header checkHeader(const QStringList& lines, const QString& chet) {
  Header h;
  QStringList accounts = fileAccounts(lines);
  if (accounts.isEmpty()) {
    for (const QString& l : lines)
      if (ltrimmed(l).startsWith(u("ПолучательСчет="))) {
        accounts << keyValue(ltrimmed(l), u("ПолучательСчет"));
        break;
      }
  }
  if (accounts.isEmpty()) return {u(kStructureError), {}};
  if (std::none_of(accounts.begin(), accounts.end(), [&](const QString& a) { return textEquals(a, chet.trimmed()); }))
    return {u("Расчетный счет бюджета в документе\n") + accounts.join(QStringLiteral(", ")) + u("\nне совпадает с установленным."), {}};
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

// The first account section naming `chet` limits the search for totals. A total missing there is
// looked for in the whole file, and one found nowhere is left out of the text.
QString fileProtocol(const QStringList& lines, const QString& chet) {
  // The totals of the statement's account section, when the file has one.
  qsizetype from = 0, to = lines.size();
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (lines.at(i).trimmed() != u("СекцияРасчСчет")) continue;
    qsizetype end = i + 1;
    bool ours = false;
    for (; end < lines.size() && lines.at(end).trimmed() != u("КонецРасчСчет"); ++end)
      if (ltrimmed(lines.at(end)).startsWith(u("РасчСчет=")) &&
          textEquals(keyValue(ltrimmed(lines.at(end)), u("РасчСчет")), chet.trimmed()))
        ours = true;
    if (ours && !chet.trimmed().isEmpty()) {
      from = i;
      to = end;
      break;
    }
    // Resumes after the section's closing line; when the section is never closed, `end` is the
    // number of lines and the loop finishes.
    i = end;
  }
  QString p = u("Текстовый файл:");
  bool first = true;
  for (const char* key : {"НачальныйОстаток=", "ВсегоПоступило=", "ВсегоСписано=", "КонечныйОстаток="}) {
    auto found = [&](qsizetype a, qsizetype b) {
      for (qsizetype i = a; i < b; ++i)
        if (lines.at(i).contains(u(key))) return i;
      return qsizetype(-1);
    };
    qsizetype at = found(from, to);
    if (at < 0) at = found(0, lines.size());
    if (at < 0) continue;
    p += (first ? QStringLiteral(" ") : QStringLiteral("; ")) + lines.at(at).trimmed();
    first = false;
  }
  return p;
}

// Builds the lists recognise searches: 11-character accounts beginning with 0 and 20-character
// revenue codes, from rows not marked deleted. A table without the needed field leaves its list
// empty, and nothing is then recognised from it.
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
        // For an account found in several rows the lowest number and the lowest `korg` are kept,
        // each on its own: rows (5, 20) and (7, 10) give (5, 10). The result does not depend on
        // the order of the rows.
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

// Slides a window of `width` characters over the text without its blanks, so a code written in
// groups is still found. The lowest match wins, not the first: with 102 and 210 listed and width
// 3, "2 102" yields 102. `sorted` must be ordered by lessText; a text shorter than `width` gives
// an empty result.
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

// Fills the classifier fields of an order from its texts. An account named by the recipient goes
// before one found only in the purpose, though `lsp` and `lsn` keep both findings.
void recognise(Order& o, const Candidates& c, const Target& t) {
  o.lsp = lowestWithin(o.pol, c.accounts, 11);
  if (o.lsp.isEmpty()) o.lsp = lowestWithin(o.pol1, c.accounts, 11);
  o.lsn = lowestWithin(o.pri, c.accounts, 11);
  o.nrs = o.lsp.isEmpty() ? o.lsn : o.lsp;
  if (!o.nrs.isEmpty()) {
    // The lookup relies on `accounts` holding the keys of `account`, as Candidates::read fills
    // them; at() throws for a key that is not there.
    const auto& [nomb, korg] = c.account.at(o.nrs);
    o.nomb = nomb;
    o.korg = korg;
  } else {
    // With no account recognised the row falls back to the statement's own account and bank
    // number, and importProtocol later spots such rows by the length of `nrs`.
    o.nrs = t.chet;
    o.nomb = t.nbank;
    o.korg.clear();
  }
  o.dkd1 = sourceCode(o.pri);
  o.bk = lowestWithin(o.pri, c.revenue, 20);
  // The code given in the file comes first. The one found in the purpose replaces an empty one
  // only when refineKbk is set, but stays in `bk` either way.
  o.rasdd1 = o.kbk;
  if (o.rasdd1.isEmpty() && t.refineKbk) o.rasdd1 = o.bk;
}

void fillRow(DbfRecord& row, const Order& o, const Target& t) {
  put(row, "chet", t.chet);
  put(row, "nbank", t.nbank);
  put(row, "dv", Value(t.dv));
  put(row, "nd0", o.nd0);
  put(row, "dd0", Value(o.dd0));
  // Only the column of the order's direction is written, so the other amount keeps what the row
  // already held; importProtocol adds up both columns separately.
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
    // Recognised accounts have 11 characters, so a 20-character `nrs` marks a row that kept the
    // statement's account and counts under "Нет ЛС".
    if (textOf(r, "nrs").size() == 20) ++noAccount;
    return true;
  });
  return u("Протокол импорта: ВсегоПоступило=") + in.toString(2) + u("; ВсегоСписано=") + out.toString(2) +
         u("; Нет ЛС=") + QString::number(noAccount) + u("; Нет КБК=") + QString::number(emptyKbk(q50));
}

// Replaces everything from "; Нет КБК=" to the end, which works because importProtocol puts that
// item last; text appended after it would be lost. A protocol without the item gets it added, and
// the totals before it are not recomputed.
QString recountKbk(const QString& protocol, DbfTable& q50) {
  const QString key = u("; Нет КБК=");
  const qsizetype at = protocol.indexOf(key);
  return (at < 0 ? protocol : protocol.left(at)) + key + QString::number(emptyKbk(q50));
}

}  // namespace orve::stmtimport
