// Single-byte code pages of the tables (1251; 866 and the DOS pages 437, 850, 852, 865 of
// tables other programs wrote) and of ZIP entry names (866).
// Text is converted here and in the table engine only; everything above works with QString.
#pragma once

#include <QByteArray>
#include <QString>
#include <string_view>

namespace orve {

enum class CodePage { Cp1251, Cp866, Cp437, Cp850, Cp852, Cp865 };

QString decode(CodePage cp, std::string_view bytes);
QString decode(CodePage cp, const QByteArray& bytes);
// Characters the code page lacks become '?'.
QByteArray encode(CodePage cp, const QString& text);
// Encodes into a fixed-width field: cut to width, padded with blanks.
void encodeInto(CodePage cp, const QString& text, char* dst, int width);

inline QString fromCp1251(std::string_view b) { return decode(CodePage::Cp1251, b); }
inline QByteArray toCp1251(const QString& s) { return encode(CodePage::Cp1251, s); }

// The code page of a Russian text file: the one in which more of its bytes above 127 read as
// Russian letters (А–я, Ё, ё). The two differ plainly on Russian text: most letters of cp866
// are punctuation or Serbian letters in cp1251, and most of cp1251's are box drawing in cp866.
// cp1251 when the bytes do not tell (no byte above 127, or as many letters either way).
CodePage russianCodePage(const QByteArray& bytes);
// The code page's name as the program shows it: "cp1251" or "cp866".
QString codePageName(CodePage cp);

// Byte of a character in cp1251, or -1 when it has none.
int cp1251Byte(QChar c);

// Text comparison of the system: exact, trailing blanks not significant,
// ordered by cp1251 byte values (so "Ё" and "№" sort before "А").
int compareText(const QString& a, const QString& b);
// Appends to `key` a sort key of `s` whose byte order (memcmp) is compareText's order, ended so
// that the keys of several texts appended one after another compare text by text: sorting by
// such keys built once is compareText's order without decoding a text at each comparison.
void appendSortKey(QByteArray& key, const QString& s);
bool textEquals(const QString& a, const QString& b);
// The text without its trailing blanks; tabs and other white space are kept, as in a field.
QString rtrim(const QString& s);

// Upper and lower case as the platform folds them (Russian letters included).
QString upperText(const QString& s);
QString lowerText(const QString& s);

}  // namespace orve
