// Text forms of values: STR, VAL, DTOC, DTOS, CTOD, TRANSFORM and the month names.
#include "platform/expr/format.h"

#include <string>

#include "platform/core/codepage.h"

namespace orve::expr {

QString strOf(const Decimal& n, int len, int dec) {
  if (len <= 0) return QString();
  if (dec < 0) dec = 0;
  if (dec > Decimal::kMaxScale) dec = Decimal::kMaxScale;
  for (int d = dec; d >= 0; --d) {
    std::string t = n.withScale(d).toStdString();
    // A fraction may lose its leading zero to fit: STR(0.5, 3, 2) is ".50".
    if (static_cast<int>(t.size()) == len + 1 && d > 0) {
      size_t zero = t[0] == '-' ? 1 : 0;
      if (t.compare(zero, 2, "0.") == 0) t.erase(zero, 1);
    }
    if (static_cast<int>(t.size()) <= len)
      return QString(len - static_cast<int>(t.size()), QLatin1Char(' ')) + QString::fromStdString(t);
  }
  return QString(len, QLatin1Char('*'));
}

Decimal valOf(const QString& text) {
  qsizetype i = 0, n = text.size();
  while (i < n && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t'))) ++i;
  std::string s;
  if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
    s += static_cast<char>(text[i].unicode());
    ++i;
  }
  bool point = false, digits = false;
  for (; i < n; ++i) {
    QChar c = text[i];
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
      s += static_cast<char>(c.unicode());
      digits = true;
    } else if ((c == QLatin1Char('.') || c == QLatin1Char(',')) && !point) {
      s += '.';
      point = true;
    } else {
      break;
    }
  }
  if (!digits) return Decimal();
  try {
    return Decimal::parse(std::string_view(s)).value_or(Decimal());
  } catch (const DecimalOverflow&) {
    return Decimal();  // a run of digits beyond any amount is no number of ours
  }
}

QString dtoc(const QDate& d) {
  return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QStringLiteral("  .  .    ");
}

QString dtos(const QDate& d) {
  return d.isValid() ? d.toString(QStringLiteral("yyyyMMdd")) : QString(8, QLatin1Char(' '));
}

QDate ctod(const QString& text) {
  QString t = text.trimmed();
  bool strict = t.startsWith(QLatin1Char('^'));
  if (strict) t = t.mid(1).trimmed();
  QStringList parts;
  QString cur;
  for (QChar c : t) {
    if (c == QLatin1Char('.') || c == QLatin1Char('/') || c == QLatin1Char('-')) {
      parts << cur;
      cur.clear();
    } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
      cur += c;
    } else {
      return QDate();
    }
  }
  parts << cur;
  if (parts.size() != 3) return QDate();
  for (const QString& p : parts)
    if (p.isEmpty() || p.size() > 4) return QDate();
  int y, m, d;
  QString ys;
  if (strict) {
    ys = parts[0];
    m = parts[1].toInt();
    d = parts[2].toInt();
  } else {
    d = parts[0].toInt();
    m = parts[1].toInt();
    ys = parts[2];
  }
  y = ys.toInt();
  if (ys.size() <= 2) y += 2000;
  QDate r(y, m, d);
  return r.isValid() ? r : QDate();
}

QString monthName(const QDate& d) {
  static const char* const names[] = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                                      "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
  return d.isValid() ? QString::fromUtf8(names[d.month() - 1]) : QString();
}

namespace {

struct Picture {
  QString functions;  // letters after '@', upper case
  QString tmpl;
  bool has(char f) const { return functions.contains(QLatin1Char(f)); }
};

Picture splitPicture(const QString& picture) {
  Picture p;
  if (picture.startsWith(QLatin1Char('@'))) {
    qsizetype sp = picture.indexOf(QLatin1Char(' '));
    p.functions = upperText(picture.mid(1, sp < 0 ? -1 : sp - 1));
    if (sp >= 0) p.tmpl = picture.mid(sp + 1);
  } else {
    p.tmpl = picture;
  }
  return p;
}

bool isDigitPlace(QChar c) { return c == QLatin1Char('9') || c == QLatin1Char('#'); }

QString finishNumber(QString out, const Picture& p) {
  if (p.has('B')) {
    QString t = out.trimmed();
    out = p.has('T') ? t : t + QString(out.size() - t.size(), QLatin1Char(' '));
  } else if (p.has('T')) {
    out = out.trimmed();
  }
  return out;
}

QString transformNumber(const Decimal& n, const Picture& p) {
  if (p.tmpl.isEmpty()) {
    if (p.has('Z') && n.isZero()) return QString();
    return n.toString();
  }
  const QString& t = p.tmpl;
  const qsizetype dot = t.indexOf(QLatin1Char('.'));
  const qsizetype intEnd = dot < 0 ? t.size() : dot;
  int decimals = 0;
  if (dot >= 0)
    for (qsizetype i = dot + 1; i < t.size(); ++i)
      if (isDigitPlace(t[i])) ++decimals;
  const Decimal r = n.withScale(decimals);
  if (p.has('Z') && r.isZero()) return QString(t.size(), QLatin1Char(' '));
  const std::string digits = r.abs().toStdString();
  const size_t point = digits.find('.');
  std::string ip = digits.substr(0, point);
  // A fraction shows its leading zero only where the picture has room for it.
  bool intPlaces = false;
  for (qsizetype i = 0; i < intEnd; ++i) intPlaces = intPlaces || isDigitPlace(p.tmpl[i]);
  if (ip == "0" && !intPlaces) ip.clear();
  const std::string fp = point == std::string::npos ? std::string() : digits.substr(point + 1);
  const QString stars(t.size(), QLatin1Char('*'));

  QString out(t.size(), QLatin1Char(' '));
  qsizetype left = static_cast<qsizetype>(ip.size()) - 1;  // next integer digit to place
  qsizetype leftmost = -1;
  for (qsizetype i = intEnd - 1; i >= 0; --i) {
    if (isDigitPlace(t[i])) {
      if (left >= 0) {
        out[i] = QLatin1Char(ip[static_cast<size_t>(left--)]);
        leftmost = i;
      }
    } else if (left >= 0) {
      out[i] = t[i];  // a separator shows only with digits on its left
    }
  }
  if (left >= 0) return stars;
  if (r.sign() < 0) {
    if (leftmost <= 0) return stars;
    out[leftmost - 1] = QLatin1Char('-');
  }
  if (dot >= 0) {
    out[dot] = QLatin1Char('.');
    size_t j = 0;
    for (qsizetype i = dot + 1; i < t.size(); ++i)
      out[i] = isDigitPlace(t[i]) ? QLatin1Char(fp[j++]) : t[i];
  }
  return finishNumber(out, p);
}

QString transformText(QString s, const Picture& p) {
  if (p.has('!')) s = upperText(s);
  if (!p.tmpl.isEmpty()) {
    static const QString places = QStringLiteral("9#XANYL!");
    QString out;
    qsizetype j = 0;
    for (QChar c : p.tmpl) {
      if (places.contains(c)) {
        QChar v = j < s.size() ? s[j++] : QLatin1Char(' ');
        out += c == QLatin1Char('!') ? upperText(QString(v)) : QString(v);
      } else {
        out += c;
      }
    }
    s = out;
  }
  if (p.has('T')) s = s.trimmed();
  return s;
}

}  // namespace

QString transform(const Value& v, const QString& picture) {
  Picture p = splitPicture(picture);
  switch (v.type()) {
    case ValueType::Number: return transformNumber(v.number(), p);
    case ValueType::Text: return transformText(v.text(), p);
    case ValueType::Date: return transformText(dtoc(v.date()), Picture{p.functions, QString()});
    default: return v.display();
  }
}

}  // namespace orve::expr
