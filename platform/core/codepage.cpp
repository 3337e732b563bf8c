/*
 * Converts text between QString and single-byte code pages through tables of cp1251 and cp866, and
 * compares, orders and trims it. Decoding indexes a table of the upper 128 bytes; encoding looks
 * each UTF-16 unit up in a reverse map built from that table. Direct comparison and sort keys both
 * weigh characters through the cp1251 map and drop trailing blanks with the same helper, so a
 * change of order in one must be made in the other, or sorted keys and direct comparisons
 * disagree.
 */
#include "platform/core/codepage.h"

#include <array>

namespace orve {
namespace {

// Indexed by byte minus 0x80: byte 0xC0 is entry 64, U+0410. The entry 0xFFFD marks a byte without
// a character, and the reverse map leaves it out.
constexpr char16_t kCp1251High[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F
};

// Same indexing as above. The small Russian letters stand in two runs, from 0xA0 and from 0xE0,
// with box drawing between them, so byte order here is not a plain alphabet.
constexpr char16_t kCp866High[128] = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0
};

const char16_t* highTable(CodePage cp) { return cp == CodePage::Cp1251 ? kCp1251High : kCp866High; }

// Reverse maps, built once: UTF-16 unit -> byte (0 when absent; 0 itself maps only from U+0000).
struct Reverse {
  // One byte for each possible UTF-16 unit, so a lookup needs no range check. Zero filling is what
  // marks a unit as absent.
  std::array<unsigned char, 65536> map{};
  explicit Reverse(const char16_t* high) {
    for (int i = 0; i < 128; ++i) map[i] = static_cast<unsigned char>(i);
    // Skipping 0xFFFD keeps U+FFFD absent, so it is encoded as '?' and does not turn into the byte
    // that has no character.
    for (int i = 0; i < 128; ++i)
      if (high[i] != 0xFFFD) map[high[i]] = static_cast<unsigned char>(0x80 + i);
  }
};

const Reverse& reverse(CodePage cp) {
  // Function statics: both maps are filled on the first call, whichever page it asks for, and C++
  // makes that initialization safe between threads. Later calls only read them.
  static const Reverse r1251(kCp1251High);
  static const Reverse r866(kCp866High);
  return cp == CodePage::Cp1251 ? r1251 : r866;
}

// A zero in the map means "absent" for every unit but U+0000, hence the second test. The '?'
// returned cannot be told from a real question mark; cp1251Byte is for callers who must know.
inline unsigned char toByte(const Reverse& r, char16_t u) {
  unsigned char b = r.map[u];
  if (b == 0 && u != 0) return '?';
  return b;
}

}  // namespace

QString decode(CodePage cp, std::string_view bytes) {
  const char16_t* high = highTable(cp);
  // One byte gives exactly one UTF-16 unit, so the size is known beforehand and the loop below
  // overwrites every uninitialized element.
  QString out(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
  QChar* d = out.data();
  for (size_t i = 0; i < bytes.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    d[i] = QChar(b < 0x80 ? char16_t(b) : high[b - 0x80]);
  }
  return out;
}

QString decode(CodePage cp, const QByteArray& bytes) {
  return decode(cp, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

QByteArray encode(CodePage cp, const QString& text) {
  const Reverse& r = reverse(cp);
  QByteArray out(text.size(), Qt::Uninitialized);
  for (qsizetype i = 0; i < text.size(); ++i) out[i] = static_cast<char>(toByte(r, text[i].unicode()));
  return out;
}

// Writes exactly `width` bytes and no terminating zero, so `dst` must have room for them all. "Да"
// in width 4 gives two letters and two blanks; a longer text is cut without notice.
void encodeInto(CodePage cp, const QString& text, char* dst, int width) {
  const Reverse& r = reverse(cp);
  int n = static_cast<int>(std::min<qsizetype>(text.size(), width));
  for (int i = 0; i < n; ++i) dst[i] = static_cast<char>(toByte(r, text[i].unicode()));
  for (int i = n; i < width; ++i) dst[i] = ' ';
}

int cp1251Byte(QChar c) {
  unsigned char b = reverse(CodePage::Cp1251).map[c.unicode()];
  if (b == 0 && c.unicode() != 0) return -1;
  return b;
}

// Only U+0020 counts as a trailing blank. A text of blanks alone has length 0 and so equals the
// empty text.
static qsizetype trimmedLength(const QString& s) {
  qsizetype n = s.size();
  while (n > 0 && s[n - 1] == QLatin1Char(' ')) --n;
  return n;
}

int compareText(const QString& a, const QString& b) {
  const Reverse& r = reverse(CodePage::Cp1251);
  qsizetype na = trimmedLength(a), nb = trimmedLength(b);
  qsizetype n = std::min(na, nb);
  for (qsizetype i = 0; i < n; ++i) {
    char16_t ua = a[i].unicode(), ub = b[i].unicode();
    // Equal units need no lookup. Units that differ can still share a byte, since all those
    // unknown to cp1251 weigh as '?'.
    if (ua == ub) continue;
    int ba = toByte(r, ua), bb = toByte(r, ub);
    if (ba != bb) return ba < bb ? -1 : 1;
    return ua < ub ? -1 : 1;  // both unknown to cp1251: keep a total order
  }
  if (na == nb) return 0;
  // The common part is equal, so the shorter text comes first: "Дом" before "Дома".
  return na < nb ? -1 : 1;
}

void appendSortKey(QByteArray& key, const QString& s) {
  const Reverse& r = reverse(CodePage::Cp1251);
  const qsizetype n = trimmedLength(s);
  // Four bytes a character, most significant first: its cp1251 byte, then the character itself
  // (two characters unknown to cp1251 share a byte), plus one so that no character weighs as
  // little as the end of the text, four zero bytes: a text before its longer continuations.
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t u = s[i].unicode();
    // "А" is U+0410 with byte 0xC0, so w is 0xC00411 and the key gets 00 C0 04 11. Even U+0000
    // weighs 1, above the closing zeros. The high byte must go first because memcmp compares from
    // the left.
    const uint32_t w = ((static_cast<uint32_t>(toByte(r, u)) << 16) | u) + 1;
    const char b[4] = {static_cast<char>(w >> 24), static_cast<char>(w >> 16), static_cast<char>(w >> 8), static_cast<char>(w)};
    key.append(b, 4);
  }
  key.append(4, '\0');
}

// Compares the units themselves and not their cp1251 bytes, so two different characters unknown to
// cp1251 are unequal. This agrees with compareText returning 0.
bool textEquals(const QString& a, const QString& b) {
  qsizetype na = trimmedLength(a), nb = trimmedLength(b);
  if (na != nb) return false;
  return QStringView(a).left(na) == QStringView(b).left(nb);
}

QString rtrim(const QString& s) { return s.left(trimmedLength(s)); }

CodePage russianCodePage(const QByteArray& bytes) {
  // Russian letters among the 128 upper bytes of each code page, built once.
  static const auto letters = [](CodePage cp) {
    std::array<bool, 128> out{};
    for (int b = 0; b < 128; ++b) {
      const char byte = static_cast<char>(b + 128);
      const QChar c = decode(cp, std::string_view(&byte, 1)).at(0);
      // Ё and ё lie outside the run U+0410 to U+044F and are tested separately.
      out[size_t(b)] = (c >= QChar(0x0410) && c <= QChar(0x044F)) || c == QChar(0x0401) || c == QChar(0x0451);
    }
    return out;
  };
  static const std::array<bool, 128> in1251 = letters(CodePage::Cp1251), in866 = letters(CodePage::Cp866);
  int64_t a = 0, b = 0;
  for (const char ch : bytes) {
    const auto u = static_cast<unsigned char>(ch);
    if (u < 128) continue;
    // A byte may count for both pages. "Да" in cp1251 is C4 E0: both are letters there, while in
    // cp866 C4 is box drawing and E0 is a letter, so the score is 2 to 1.
    a += in1251[u - 128];
    b += in866[u - 128];
  }
  // The strict comparison sends a tie, including an empty or pure ASCII text, to cp1251.
  return b > a ? CodePage::Cp866 : CodePage::Cp1251;
}

QString codePageName(CodePage cp) { return cp == CodePage::Cp866 ? QStringLiteral("cp866") : QStringLiteral("cp1251"); }

QString upperText(const QString& s) { return s.toUpper(); }
QString lowerText(const QString& s) { return s.toLower(); }

}  // namespace orve
