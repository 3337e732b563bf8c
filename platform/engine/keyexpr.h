// Key expressions of index tags: fields joined with "+" and the functions UPPER, DTOS, DTOC,
// STR, SUBSTR, LEFT, ALLTRIM, PADR (and string literals). A key is a fixed-width string of
// cp1251 bytes computed straight from a record's bytes, so tags compare keys by bytes and
// order text by the code page. A key of a lone number or date field is encoded so that byte
// order is value order (numbers: sign-flipped big-endian mantissa at the field's scale).
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

#include "platform/dbf/dbf.h"

namespace orve::engine {

class KeyExpr {
 public:
  // Throws orve::Error for anything outside the key language or a field the table lacks.
  KeyExpr(const QString& text, const DbfTable& table);
  ~KeyExpr();
  KeyExpr(KeyExpr&&) noexcept;
  KeyExpr& operator=(KeyExpr&&) noexcept;

  const QString& text() const { return text_; }
  int width() const { return width_; }
  // 'C' for text keys, 'N' for a number, 'D' for a date.
  char type() const { return type_; }
  // The key of a record (exactly width() bytes).
  QByteArray key(const DbfRecord& rec) const;
  void keyInto(const DbfRecord& rec, char* out) const;
  // The bytes to seek for a value: text as cp1251 (a prefix of the key), numbers and dates in
  // the key's own encoding.
  QByteArray seekKey(const Value& v) const;

  struct Node;

 private:
  QString text_;
  std::unique_ptr<Node> root_;
  int width_ = 0;
  char type_ = 'C';
};

// Order-preserving bytes of a decimal at a given scale (16 bytes).
QByteArray numberKey(const Decimal& d, int scale);

}  // namespace orve::engine
