// Input pictures: showing stored codes with their separators and reading them back.
#include "platform/ui/picture.h"

namespace orve::ui {

// Maps text to and from a display pattern, one picture position at a time. This test decides
// whether a position takes a character of the text or stands as a literal, and applyPicture and
// stripPicture both rely on it, so they must agree on it for stored codes to survive a round trip.
// Amounts go another way: formatNumber fills from the right and counts only 9 and # as digit
// positions.
bool isPicturePlaceholder(QChar c) {
  return c == u'9' || c == u'#' || c == u'N' || c == u'A' || c == u'X' || c == u'!';
}

bool isNumericPicture(const QString& picture) {
  if (picture.isEmpty()) return false;
  for (QChar c : picture)
    if (c != u'9' && c != u'#' && c != u' ' && c != u'.' && c != u',') return false;
  // Separators alone, or a picture of # without a single 9, do not count as numeric.
  return picture.contains(u'9');
}

QString applyPicture(const QString& stored, const QString& picture) {
  if (picture.isEmpty()) return stored;
  QString out;
  int i = 0;
  for (QChar p : picture) {
    // Checked before literals too, so a short code gets no trailing separators: "102" through "9
    // 999 9N" gives "1 02".
    if (i >= stored.size()) break;
    if (isPicturePlaceholder(p)) {
      QChar c = stored.at(i++);
      out += p == u'!' ? c.toUpper() : c;
    } else {
      out += p;
    }
  }
  return out;
}

QString stripPicture(const QString& shown, const QString& picture) {
  if (picture.isEmpty()) return shown;
  QString out;
  for (int i = 0; i < shown.size(); ++i) {
    // Literals are dropped by position, whatever was typed there, so the text must still line up
    // with the picture. Characters past its end are kept.
    if (i < picture.size() && !isPicturePlaceholder(picture.at(i))) continue;
    out += i < picture.size() && picture.at(i) == u'!' ? shown.at(i).toUpper() : shown.at(i);
  }
  return out;
}

QString inputMaskOf(const QString& picture) {
  QString mask;
  for (QChar p : picture) {
    switch (p.unicode()) {
      case '9': case '#': mask += u'0'; break;
      case 'N': mask += u'n'; break;
      case 'A': mask += u'a'; break;
      case 'X': mask += u'x'; break;
      case '!': mask += QStringLiteral(">x<"); break;
      default:
        // These characters have a meaning in a Qt mask and need a backslash to show as themselves.
        if (QStringLiteral("ANaXx90Dd#HhBb><!\\[]{}").contains(p)) mask += u'\\';
        mask += p;
    }
  }
  // An empty mask must stay empty, which to Qt means no mask; otherwise "_" marks the unfilled
  // positions.
  return mask.isEmpty() ? mask : mask + QStringLiteral(";_");
}

QString formatNumber(const Decimal& value, const QString& picture) {
  int point = picture.indexOf(u'.');
  int decimals = 0;
  if (point >= 0)
    for (int i = point + 1; i < picture.size(); ++i)
      if (picture.at(i) == u'9' || picture.at(i) == u'#') ++decimals;
  QString text = value.round(decimals).toString(decimals);
  bool negative = text.startsWith(u'-');
  // The sign takes no digit position; it goes back in front once the grouping is done.
  if (negative) text.remove(0, 1);
  int dot = text.indexOf(u'.');
  QString intPart = dot >= 0 ? text.left(dot) : text;
  QString frac = dot >= 0 ? text.mid(dot + 1) : QString();
  QString intPicture = point >= 0 ? picture.left(point) : picture;
  // Fill the integer positions from the right; literals between digits stay.
  QString out;
  int d = intPart.size() - 1;
  for (int i = intPicture.size() - 1; i >= 0 && d >= 0; --i) {
    QChar p = intPicture.at(i);
    if (p == u'9' || p == u'#') {
      out.prepend(intPart.at(d--));
    } else {
      out.prepend(p);
    }
  }
  // Digits beyond the picture still show, grouped as the picture groups: an amount is never cut.
  if (d >= 0) {
    QChar sep;
    for (QChar p : intPicture)
      if (p != u'9' && p != u'#') {
        sep = p;
        break;
      }
    int run = 0;
    for (int i = intPicture.size() - 1; i >= 0 && (intPicture.at(i) == u'9' || intPicture.at(i) == u'#'); --i) ++run;
    // Zero means no grouping, for a picture without literals; 3 serves when the picture ends in a
    // literal.
    int group = sep.isNull() ? 0 : (run > 0 ? run : 3);
    int inGroup = 0;
    // The leading group of the picture may be short; continue with full groups of the last run.
    for (int i = 0; i < intPicture.size() && (intPicture.at(i) == u'9' || intPicture.at(i) == u'#'); ++i) ++inGroup;
    // 1234567 through "9 999" arrives as "4 567" with inGroup 1 and group 3; 3 and 2 complete the
    // group, then a separator and 1 give "1 234 567".
    while (d >= 0) {
      if (group > 0 && inGroup == group) {
        out.prepend(sep);
        inGroup = 0;
      }
      out.prepend(intPart.at(d--));
      ++inGroup;
    }
  }
  if (negative) out.prepend(u'-');
  if (decimals > 0) out += u'.' + frac;
  return out;
}

}  // namespace orve::ui
