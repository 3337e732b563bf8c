/*
 * Turns the text of a key expression into a tree of nodes and evaluates that tree against a record
 * to give a key of fixed width. The KeyExpr constructor runs Parser once; it checks types, looks
 * up fields and sets the width of every node, so eval can write bytes without further checks. Each
 * node writes its own width into the caller's buffer, and parents place or reshape what their
 * children wrote. numberKey and seekKey use the same encodings, so a sought value can be compared
 * with stored keys byte by byte.
 */
#include "platform/engine/keyexpr.h"

#include <array>
#include <cstring>
#include <vector>

#include "platform/core/codepage.h"

namespace orve::engine {

namespace {

// Upper case of cp1251 bytes, as the platform folds Russian and Latin letters.
const std::array<unsigned char, 256>& upperTable() {
  // Built on the first call and then shared; initialisation of a local static is thread-safe.
  static const std::array<unsigned char, 256> t = [] {
    std::array<unsigned char, 256> a{};
    for (int b = 0; b < 256; ++b) {
      char c = static_cast<char>(b);
      QString s = fromCp1251(std::string_view(&c, 1)).toUpper();
      QByteArray e = toCp1251(s);
      // A byte keeps its own value when its upper case is not exactly one character or comes back
      // as '?', so folding never changes the length of a key.
      a[b] = (s.size() == 1 && e.size() == 1 && e[0] != '?') ? static_cast<unsigned char>(e[0]) : static_cast<unsigned char>(b);
    }
    return a;
  }();
  return t;
}

enum class Op { Field, Literal, Concat, Upper, Dtos, Dtoc, Str, Substr, Left, Alltrim, Padr };

}  // namespace

// One operation of the parsed expression. The parser fills it in and eval only reads it, so the
// checks made while parsing are what eval relies on.
struct KeyExpr::Node {
  Op op = Op::Literal;
  int field = -1;
  // The table's type letter of the field, which selects the encoding; `type` below is the kind of
  // the resulting key and may differ, as for a logical field that yields text.
  char ftype = 'C';
  int fwidth = 0, fdec = 0, foffset = 0;
  QByteArray literal;
  int a = 0, b = 0;  // numeric arguments (widths, positions)
  std::vector<std::unique_ptr<Node>> kids;
  // Must equal the number of bytes eval writes, since parents use it for offsets and buffer sizes.
  int width = 0;
  char type = 'C';

  // Writes exactly `width` bytes.
  void eval(const DbfRecord& r, char* out) const {
    const char* raw = r.raw().constData();
    switch (op) {
      case Op::Field:
        if (ftype == 'N' || ftype == 'F' || ftype == 'I' || ftype == 'Y' || ftype == 'B') {
          QByteArray k = numberKey(r.number(field), fdec);
          std::memcpy(out, k.constData(), 16);
        } else if (ftype == 'L') {
          // Anything but T, t, Y or y, a blank included, becomes 'F', so the key has just two
          // values.
          char c = raw[foffset];
          out[0] = (c == 'T' || c == 't' || c == 'Y' || c == 'y') ? 'T' : 'F';
        } else {
          // Text and date fields are copied as stored; a DBF date is already yyyyMMdd, which sorts
          // by time.
          std::memcpy(out, raw + foffset, static_cast<size_t>(width));
        }
        return;
      case Op::Literal:
        std::memcpy(out, literal.constData(), static_cast<size_t>(width));
        return;
      case Op::Concat: {
        int pos = 0;
        // Children sit back to back: with widths 5 and 20 the second starts at offset 5 and the
        // node is 25 wide.
        for (const auto& k : kids) {
          k->eval(r, out + pos);
          pos += k->width;
        }
        return;
      }
      case Op::Upper: {
        kids[0]->eval(r, out);
        const auto& t = upperTable();
        // The cast to unsigned char is needed because Cyrillic bytes lie above 127 and could index
        // the table with a negative number.
        for (int i = 0; i < width; ++i) out[i] = static_cast<char>(t[static_cast<unsigned char>(out[i])]);
        return;
      }
      case Op::Dtos: {
        // Reads the field directly instead of evaluating the child; call() has made sure that the
        // child is a plain date field.
        QDate d = r.date(kids[0]->field);
        // Spaces sort below digits, so rows without a valid date come first.
        if (!d.isValid()) std::memset(out, ' ', 8);
        else std::memcpy(out, d.toString(QStringLiteral("yyyyMMdd")).toLatin1().constData(), 8);
        return;
      }
      case Op::Dtoc: {
        QDate d = r.date(kids[0]->field);
        if (!d.isValid()) std::memcpy(out, "  .  .    ", 10);
        else std::memcpy(out, d.toString(QStringLiteral("dd.MM.yyyy")).toLatin1().constData(), 10);
        return;
      }
      case Op::Str: {
        Decimal v = r.number(kids[0]->field);
        auto t = v.round(b).toField(a, b);
        // When toField gives no text, the whole width is filled with asterisks, so the key still
        // has its full length.
        if (!t) std::memset(out, '*', static_cast<size_t>(a));
        else std::memcpy(out, t->data(), static_cast<size_t>(a));
        return;
      }
      case Op::Substr:
      case Op::Left: {
        // The child writes its full width, which may exceed this node's, so it goes to a scratch
        // buffer and not to out.
        std::vector<char> buf(static_cast<size_t>(kids[0]->width));
        kids[0]->eval(r, buf.data());
        // Positions in the expression count from 1. For SUBSTR(x,4,4) over "ABCDE" start is 3 and
        // j runs 3 to 6, giving "DE" and two spaces.
        int start = op == Op::Left ? 0 : a - 1;
        for (int i = 0; i < width; ++i) {
          int j = start + i;
          out[i] = j >= 0 && j < kids[0]->width ? buf[static_cast<size_t>(j)] : ' ';
        }
        return;
      }
      case Op::Alltrim: {
        std::vector<char> buf(static_cast<size_t>(kids[0]->width));
        kids[0]->eval(r, buf.data());
        // Trimming moves the text to the left but keeps the width: "  AB " becomes "AB   ". Parts
        // that follow in a concatenation therefore stay at fixed offsets.
        int s = 0, e = kids[0]->width;
        while (s < e && buf[static_cast<size_t>(s)] == ' ') ++s;
        while (e > s && buf[static_cast<size_t>(e - 1)] == ' ') --e;
        std::memset(out, ' ', static_cast<size_t>(width));
        std::memcpy(out, buf.data() + s, static_cast<size_t>(e - s));
        return;
      }
      case Op::Padr: {
        std::vector<char> buf(static_cast<size_t>(kids[0]->width));
        kids[0]->eval(r, buf.data());
        std::memset(out, ' ', static_cast<size_t>(width));
        std::memcpy(out, buf.data(), static_cast<size_t>(std::min(width, kids[0]->width)));
        return;
      }
    }
  }
};

namespace {

// Recursive descent over one cursor, i_: concat() reads terms joined by "+", term() reads a
// literal, a field or a function, and call() goes back to concat() for its first argument. Each
// leaves i_ just after what it consumed. The table is held by reference and is needed only while
// parsing.
class Parser {
 public:
  Parser(const QString& text, const DbfTable& t) : s_(text), t_(t) {}

  std::unique_ptr<KeyExpr::Node> parse() {
    auto n = concat();
    skip();
    // Text left after a full expression, such as a stray bracket, is an error and is not ignored.
    if (i_ < s_.size()) fail();
    return n;
  }

 private:
  using NodeP = std::unique_ptr<KeyExpr::Node>;

  [[noreturn]] void fail() const {
    throw Error(QStringLiteral("Недопустимое выражение ключа \"%1\"").arg(s_), t_.path());
  }
  void skip() {
    while (i_ < s_.size() && s_[i_].isSpace()) ++i_;
  }
  bool take(QChar c) {
    skip();
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  void expect(QChar c) {
    if (!take(c)) fail();
  }
  // Accepts digits only, so a minus sign fails here.
  int integer() {
    skip();
    int start = i_;
    while (i_ < s_.size() && s_[i_].isDigit()) ++i_;
    if (start == i_) fail();
    return s_.mid(start, i_ - start).toInt();
  }
  NodeP concat() {
    NodeP first = term();
    // A lone term is returned unwrapped, which lets a single number or date field keep its type
    // 'N' or 'D'. Joined parts must all be text; a number has to go through STR first.
    if (!(skip(), i_ < s_.size() && s_[i_] == QLatin1Char('+'))) return first;
    auto n = std::make_unique<KeyExpr::Node>();
    n->op = Op::Concat;
    n->width = first->width;
    if (first->type != 'C') fail();
    n->kids.push_back(std::move(first));
    while (take(QLatin1Char('+'))) {
      NodeP k = term();
      if (k->type != 'C') fail();
      n->width += k->width;
      n->kids.push_back(std::move(k));
    }
    return n;
  }
  NodeP term() {
    skip();
    if (i_ >= s_.size()) fail();
    QChar c = s_[i_];
    if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
      // There is no escape character: the literal runs to the next quote of the same kind, and the
      // other kind may appear inside.
      int end = s_.indexOf(c, i_ + 1);
      if (end < 0) fail();
      auto n = std::make_unique<KeyExpr::Node>();
      n->op = Op::Literal;
      n->literal = toCp1251(s_.mid(i_ + 1, end - i_ - 1));
      // Counted after conversion, because widths are in cp1251 bytes.
      n->width = static_cast<int>(n->literal.size());
      i_ = end + 1;
      return n;
    }
    int start = i_;
    // '-' and '>' count as name characters so that alias->field is read as one word.
    while (i_ < s_.size() && (s_[i_].isLetterOrNumber() || s_[i_] == QLatin1Char('_') || s_[i_] == QLatin1Char('.') ||
                              s_[i_] == QLatin1Char('-') || s_[i_] == QLatin1Char('>')))
      ++i_;
    QString name = s_.mid(start, i_ - start);
    if (name.isEmpty()) fail();
    if (take(QLatin1Char('('))) return call(name.toUpper());
    // alias.field or alias->field: the field of this table
    qsizetype dot = std::max(name.lastIndexOf(QLatin1Char('.')), name.lastIndexOf(QLatin1Char('>')));
    if (dot >= 0) name = name.mid(dot + 1);
    int f = t_.fieldIndex(name);
    if (f < 0) throw Error(QStringLiteral("Нет поля %1 для выражения ключа \"%2\"").arg(name, s_), t_.path());
    const DbfField& fd = t_.field(f);
    auto n = std::make_unique<KeyExpr::Node>();
    n->op = Op::Field;
    n->field = f;
    n->ftype = fd.type;
    n->fwidth = fd.width;
    // The scale numberKey will use for this field; integers have no decimals and currency has
    // four.
    n->fdec = fd.type == 'I' ? 0 : (fd.type == 'Y' ? 4 : fd.decimals);
    n->foffset = fd.offset;
    switch (fd.type) {
      case 'C': n->width = fd.width; n->type = 'C'; break;
      case 'D': n->width = 8; n->type = 'D'; break;
      // A logical field counts as text, so it can be joined with "+" directly.
      case 'L': n->width = 1; n->type = 'C'; break;
      case 'N': case 'F': case 'I': case 'Y': case 'B': n->width = 16; n->type = 'N'; break;
      default: throw Error(QStringLiteral("Поле %1 не может входить в ключ").arg(name), t_.path());
    }
    return n;
  }
  NodeP call(const QString& fn) {
    auto n = std::make_unique<KeyExpr::Node>();
    // Function names may be cut to four letters or more: SUBS matches SUBSTR, while SUB does not.
    auto is = [&](const char* full) {
      QString f = QString::fromLatin1(full);
      return fn == f || (fn.size() >= 4 && f.startsWith(fn));
    };
    NodeP arg = concat();
    if (is("UPPER")) {
      n->op = Op::Upper;
      if (arg->type != 'C') fail();
      n->width = arg->width;
    } else if (is("DTOS") || is("DTOC")) {
      n->op = is("DTOS") ? Op::Dtos : Op::Dtoc;
      // Needs the bare field, not an expression, because eval takes the date from the record by
      // field number.
      if (arg->op != Op::Field || arg->ftype != 'D') fail();
      n->width = n->op == Op::Dtos ? 8 : 10;
    } else if (is("STR")) {
      n->op = Op::Str;
      if (arg->op != Op::Field || arg->type != 'N') fail();
      n->a = 10;
      n->b = 0;
      if (take(QLatin1Char(','))) n->a = integer();
      if (take(QLatin1Char(','))) n->b = integer();
      n->width = n->a;
    } else if (is("SUBSTR")) {
      n->op = Op::Substr;
      if (arg->type != 'C') fail();
      expect(QLatin1Char(','));
      n->a = integer();
      // Without a length the rest of the argument is taken: width 10 from position 4 leaves 7. An
      // explicit length replaces this and may run past the end, where eval pads with spaces.
      n->width = std::max(0, arg->width - n->a + 1);
      if (take(QLatin1Char(','))) n->width = integer();
    } else if (is("LEFT")) {
      n->op = Op::Left;
      if (arg->type != 'C') fail();
      expect(QLatin1Char(','));
      n->width = integer();
    } else if (is("ALLTRIM")) {
      n->op = Op::Alltrim;
      if (arg->type != 'C') fail();
      n->width = arg->width;
    } else if (is("PADR")) {
      n->op = Op::Padr;
      expect(QLatin1Char(','));
      n->width = integer();
    } else {
      throw Error(QStringLiteral("Функция %1 недопустима в выражении ключа").arg(fn), t_.path());
    }
    expect(QLatin1Char(')'));
    n->kids.push_back(std::move(arg));
    return n;
  }

  QString s_;
  const DbfTable& t_;
  int i_ = 0;
};

}  // namespace

QByteArray numberKey(const Decimal& d, int scale) {
  Decimal::Mantissa m = d.withScale(scale).mantissa();
  // Flipping the sign bit puts negatives below positives in unsigned order: -1 becomes 7F FF..FF,
  // 0 becomes 80 00..00 and 1 becomes 80 00..01. Keys compare correctly only at one scale; 12.5 at
  // scale 2 has the mantissa 1250.
  unsigned __int128 u = static_cast<unsigned __int128>(m) ^ (static_cast<unsigned __int128>(1) << 127);
  QByteArray out(16, '\0');
  for (int i = 15; i >= 0; --i) {
    out[i] = static_cast<char>(static_cast<unsigned>(u & 0xFF));
    u >>= 8;
  }
  return out;
}

KeyExpr::KeyExpr(const QString& text, const DbfTable& table) : text_(text.trimmed()) {
  root_ = Parser(text_, table).parse();
  width_ = root_->width;
  type_ = root_->type;
  if (width_ <= 0 || width_ > 240) throw Error(QStringLiteral("Недопустимая длина ключа \"%1\"").arg(text_), table.path());
}

// Defined here and not in the header, because destroying the unique_ptr needs the complete Node
// type.
KeyExpr::~KeyExpr() = default;
KeyExpr::KeyExpr(KeyExpr&&) noexcept = default;
KeyExpr& KeyExpr::operator=(KeyExpr&&) noexcept = default;

QByteArray KeyExpr::key(const DbfRecord& rec) const {
  // The buffer needs no clearing, since eval fills all width_ bytes.
  QByteArray out(width_, Qt::Uninitialized);
  root_->eval(rec, out.data());
  return out;
}

void KeyExpr::keyInto(const DbfRecord& rec, char* out) const { root_->eval(rec, out); }

QByteArray KeyExpr::seekKey(const Value& v) const {
  // Type 'N' arises only when the root is a single field, so the root's fdec is the scale the
  // stored keys were made with.
  if (type_ == 'N') return numberKey(v.number(), root_->fdec);
  // A date sought in a text key also becomes yyyyMMdd, which matches keys made with DTOS.
  if (type_ == 'D' || v.isDate()) {
    QDate d = v.date();
    return d.isValid() ? d.toString(QStringLiteral("yyyyMMdd")).toLatin1() : QByteArray(8, ' ');
  }
  if (v.isLogical()) return QByteArray(1, v.logical() ? 'T' : 'F');
  // No function of the expression is applied to the text, so for an UPPER key the caller has to
  // pass upper case.
  return toCp1251(v.text());
}

}  // namespace orve::engine
