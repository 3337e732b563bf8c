// Reading an expression text into a tree. The text is cut into tokens first, then parsed by
// descent in the platform's order of operators, from the weakest binding to the strongest:
//   OR;  AND;  NOT !;  = == <> # != < > <= >= $;  + -;  * / %;  unary - +;  ^ **.
// Everything the language lacks is a fault here, before any row is looked at: macro
// substitution (&), commands (RUN, DO ...), array subscripts, unknown functions, a wrong
// number of arguments, unbalanced parentheses and unclosed strings or dates.
#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

#include "platform/core/error.h"
#include "platform/expr/detail.h"
#include "platform/expr/expr.h"
#include "platform/expr/format.h"

namespace orve::expr {

using detail::fail;
using detail::Fault;

namespace {

// Nesting of the descent below (a pair of parentheses costs four levels).
constexpr int kMaxDepth = 1000;
// A long chain such as a+b+c+... is built by the loops below without recursion, but evaluating
// and freeing the tree walk it recursively: the length of a text and the depth of its tree are
// bounded far above anything a condition needs.
constexpr size_t kMaxTokens = 4000;
// A chain with k operators has depth k + 1, so 499 operators in a row pass and 500 do not.
constexpr int kMaxTreeDepth = 500;

// A leaf counts 1, and a+b+c counts 3: the inner a+b is 2 and the outer sum adds one. The function
// recurses itself, which is bearable because the token and nesting limits have already bounded the
// tree when parse() calls it.
int depthOf(const Node& n) {
  int d = 0;
  for (const auto& a : n.args) d = std::max(d, depthOf(*a));
  return d + 1;
}

enum class Tok { End, Literal, Name, Op, LParen, RParen, Comma };

// Which fields are filled depends on the kind. `pos` is the offset of the token's first character,
// counted from 0; parse() adds 1 when it shows it.
struct Token {
  Tok kind = Tok::End;
  QString text;   // operator (folded) or name (lower case)
  QString alias;  // of a qualified name
  Value value;    // of a literal
  int pos = 0;
};

// isLetter() covers all of Unicode, so names may be written in Cyrillic.
bool nameStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool nameChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }
// Only ASCII digits start or continue a number; other Unicode digits count as name characters but
// not as numbers.
bool digit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Cuts the text in one pass, with i_ at the next unread character. The only context it needs is
// the kind of the previous token, which settles what a square bracket means.
class Lexer {
 public:
  explicit Lexer(const QString& s) : s_(s) {}

  // The list ends with exactly one End token, which Parser relies on to stop without checking
  // bounds.
  std::vector<Token> run() {
    std::vector<Token> out;
    for (;;) {
      // At the start the previous token is taken to be an operator, because a value is expected
      // there.
      Token t = next(out.empty() ? Tok::Op : out.back().kind);
      out.push_back(t);
      if (t.kind == Tok::End) return out;
      if (out.size() > kMaxTokens) fail(QStringLiteral("выражение слишком длинное"), t.pos);
    }
  }

 private:
  // Gives a null character past the end, which is neither letter, digit nor sign, so looking ahead
  // needs no separate length checks.
  QChar at(qsizetype i) const { return i < s_.size() ? s_[i] : QChar(); }

  // The word of letters starting at i, upper case (for .AND. and the like).
  QString wordAt(qsizetype i) const {
    qsizetype j = i;
    while (j < s_.size() && s_[j].isLetter()) ++j;
    return s_.mid(i, j - i).toUpper();
  }

  Token make(Tok kind, int pos, const QString& text = QString()) {
    Token t;
    t.kind = kind;
    t.pos = pos;
    t.text = text;
    return t;
  }

  Token literal(int pos, const Value& v) {
    Token t = make(Tok::Literal, pos);
    t.value = v;
    return t;
  }

  // Lower-casing makes names independent of case. Unlike wordAt(), this moves i_ forward.
  QString readName() {
    qsizetype b = i_;
    while (i_ < s_.size() && nameChar(s_[i_])) ++i_;
    return s_.mid(b, i_ - b).toLower();
  }

  Token next(Tok prev) {
    while (i_ < s_.size() && s_[i_].isSpace()) ++i_;
    const int pos = static_cast<int>(i_);
    if (i_ >= s_.size()) return make(Tok::End, pos);
    // True where a value is expected. There [abc] is a string; after a value, as in a[1], the same
    // bracket would be an array subscript and is refused below.
    const bool operand = prev == Tok::Op || prev == Tok::LParen || prev == Tok::Comma;
    const QChar c = s_[i_];

    if (c == QLatin1Char('\'') || c == QLatin1Char('"') || (c == QLatin1Char('[') && operand)) {
      // A string runs to the next closing mark with no escape for it, so text containing ' has to
      // be put in double quotes or square brackets.
      const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
      qsizetype end = s_.indexOf(close, i_ + 1);
      if (end < 0) fail(QStringLiteral("не закрыта строка"), pos);
      QString text = s_.mid(i_ + 1, end - i_ - 1);
      i_ = end + 1;
      return literal(pos, text);
    }
    if (c == QLatin1Char('[')) fail(QStringLiteral("массивы в выражении не поддерживаются"), pos);
    if (c == QLatin1Char('{')) return dateLiteral(pos);
    if (c == QLatin1Char('&')) fail(QStringLiteral("макроподстановка «&» в выражении не допускается"), pos);
    // Must come before the test for a lone dot, or .5 would be taken for a broken dotted word.
    if (digit(c) || (c == QLatin1Char('.') && digit(at(i_ + 1)))) return number(pos);
    if (c == QLatin1Char('.')) {
      QString w = wordAt(i_ + 1);
      if (!w.isEmpty() && at(i_ + 1 + w.size()) == QLatin1Char('.')) {
        // The 2 stands for the two dots around the word. An unknown word falls through to the
        // fault below.
        i_ += w.size() + 2;
        if (w == QLatin1String("AND") || w == QLatin1String("OR") || w == QLatin1String("NOT"))
          return make(Tok::Op, pos, w);
        if (w == QLatin1String("T") || w == QLatin1String("Y")) return literal(pos, true);
        if (w == QLatin1String("F") || w == QLatin1String("N")) return literal(pos, false);
        if (w == QLatin1String("NULL")) return literal(pos, Value());
      }
      fail(QStringLiteral("непонятная точка"), pos);
    }
    if (nameStart(c)) return name(pos);

    // Two-character operators come first because the first match is taken; otherwise <= would be
    // read as < followed by =.
    static const char* const ops[] = {"**", "==", "<>", "<=", ">=", "!=", "+", "-", "*", "/",
                                      "%",  "^",  "=",  "<",  ">",  "#",  "$", "!"};
    for (const char* op : ops) {
      QLatin1String o(op);
      if (QStringView(s_).mid(i_).startsWith(o)) {
        i_ += o.size();
        QString t = o;
        // Synonyms are folded to one spelling, so the parser's tests know only <>, ^ and NOT.
        if (t == QLatin1String("#") || t == QLatin1String("!=")) t = QStringLiteral("<>");
        else if (t == QLatin1String("**")) t = QStringLiteral("^");
        else if (t == QLatin1String("!")) t = QStringLiteral("NOT");
        return make(Tok::Op, pos, t);
      }
    }
    ++i_;
    if (c == QLatin1Char('(')) return make(Tok::LParen, pos);
    if (c == QLatin1Char(')')) return make(Tok::RParen, pos);
    if (c == QLatin1Char(',')) return make(Tok::Comma, pos);
    fail(QStringLiteral("недопустимый символ «%1»").arg(c), pos);
  }

  // Reads no sign: the minus of -5 is an operator that unaryExpr() handles. A number may also
  // begin with its dot, in which case the first loop reads nothing.
  Token number(int pos) {
    qsizetype b = i_;
    while (digit(at(i_))) ++i_;
    // A dot followed by a letter is left alone, so 1.AND.x splits into 1, .AND. and x.
    if (at(i_) == QLatin1Char('.') && !at(i_ + 1).isLetter()) {
      ++i_;
      while (digit(at(i_))) ++i_;
    }
    QString t = s_.mid(b, i_ - b);
    std::optional<Decimal> d;
    // An overflow is turned into a Fault here to give it a position; parse() catches only Fault.
    try {
      d = Decimal::parse(t);
    } catch (const DecimalOverflow&) {
      fail(QStringLiteral("слишком большое число"), pos);
    }
    if (!d) fail(QStringLiteral("неверное число «%1»").arg(t), pos);
    return literal(pos, *d);
  }

  Token dateLiteral(int pos) {
    qsizetype end = s_.indexOf(QLatin1Char('}'), i_ + 1);
    if (end < 0) fail(QStringLiteral("не закрыта дата «{»"), pos);
    const QString body = s_.mid(i_ + 1, end - i_ - 1).trimmed();
    i_ = end + 1;
    // A body made up of nothing but separators is an empty date, so {}, {  /  /  } and {^} all
    // give an invalid QDate as a literal, not a fault.
    bool blank = true;
    for (QChar ch : body)
      if (!QStringLiteral(" ./-:^").contains(ch)) blank = false;
    if (blank) return literal(pos, QDate());
    if (body.startsWith(QLatin1Char('^'))) {
      // {^yyyy-mm-dd} or {^yyyy-mm-dd hh:mm[:ss]}
      QString rest = body.mid(1).trimmed();
      // The date ends at the first space, comma or T, so {^2024-03-05T10:30} splits into
      // 2024-03-05 and 10:30.
      qsizetype sp = rest.indexOf(QRegularExpression(QStringLiteral("[ ,T]")));
      QString datePart = sp < 0 ? rest : rest.left(sp);
      QDate d = ctod(QLatin1Char('^') + datePart);
      if (d.isValid() && sp < 0) return literal(pos, d);
      if (d.isValid()) {
        QString tp = rest.mid(sp + 1).trimmed();
        QTime tm = QTime::fromString(tp, QStringLiteral("h:m:s"));
        // Seconds may be left out. If this form fails as well, control falls to the fault at the
        // end, so a bad time is never dropped silently to leave just the date.
        if (!tm.isValid()) tm = QTime::fromString(tp, QStringLiteral("h:m"));
        if (tm.isValid()) return literal(pos, QDateTime(d, tm));
      }
    } else {
      QDate d = ctod(body);
      if (d.isValid()) return literal(pos, d);
    }
    fail(QStringLiteral("неверная дата {%1}").arg(body), pos);
  }

  // Reads a plain name, alias->name or alias.name. The character after the separator must be able
  // to start a name, otherwise the separator is left for the next token.
  Token name(int pos) {
    QString first = readName();
    QString alias, field = first;
    if (at(i_) == QLatin1Char('-') && at(i_ + 1) == QLatin1Char('>') && nameStart(at(i_ + 2))) {
      i_ += 2;
      alias = first;
      field = readName();
    } else if (at(i_) == QLatin1Char('.') && nameStart(at(i_ + 1))) {
      QString w = wordAt(i_ + 1);
      // Keeps x.AND.y from being read as field "and" of alias x. The closing dot decides: t.or
      // with no dot after it is still a field.
      bool logicalOp = (w == QLatin1String("AND") || w == QLatin1String("OR") || w == QLatin1String("NOT")) &&
                       at(i_ + 1 + w.size()) == QLatin1Char('.');
      if (!logicalOp) {
        ++i_;
        alias = first;
        field = readName();
      }
    }
    // AND, OR, NOT and NULL are also understood without dots, but only unqualified, so t.not
    // remains a field name.
    if (alias.isEmpty()) {
      QString up = field.toUpper();
      if (up == QLatin1String("AND") || up == QLatin1String("OR") || up == QLatin1String("NOT"))
        return make(Tok::Op, pos, up);
      if (up == QLatin1String("NULL")) return literal(pos, Value());
    }
    Token t = make(Tok::Name, pos, field);
    t.alias = alias;
    return t;
  }

  // A reference, not a copy: the text must outlive the lexer.
  const QString& s_;
  qsizetype i_ = 0;
};

// Words that begin a command of the platform: a text starting with one of them and going on
// is refused as a command rather than reported as a stray word.
bool isCommandWord(const QString& upper) {
  static const QSet<QString> words = {
      QStringLiteral("RUN"),     QStringLiteral("DO"),      QStringLiteral("SET"),     QStringLiteral("USE"),
      QStringLiteral("DELETE"),  QStringLiteral("ZAP"),     QStringLiteral("ERASE"),   QStringLiteral("COPY"),
      QStringLiteral("REPLACE"), QStringLiteral("QUIT"),    QStringLiteral("CLOSE"),   QStringLiteral("CD"),
      QStringLiteral("MD"),      QStringLiteral("RD"),      QStringLiteral("DECLARE"), QStringLiteral("CALL"),
      QStringLiteral("SELECT"),  QStringLiteral("STORE"),   QStringLiteral("RELEASE"), QStringLiteral("RESTORE"),
      QStringLiteral("SAVE"),    QStringLiteral("APPEND"),  QStringLiteral("INSERT"),  QStringLiteral("UPDATE"),
      QStringLiteral("CREATE"),  QStringLiteral("DROP"),    QStringLiteral("ALTER"),   QStringLiteral("KEYBOARD"),
      QStringLiteral("CLEAR"),   QStringLiteral("RENAME"),  QStringLiteral("LOCAL"),   QStringLiteral("PUBLIC"),
      QStringLiteral("PRIVATE"), QStringLiteral("PACK"),    QStringLiteral("MODIFY"),  QStringLiteral("EXECSCRIPT"),
  };
  // The comparison is case-sensitive, so the caller passes the word in upper case.
  return words.contains(upper);
}

// Each level of precedence has its method, which first reads an operand from the next stronger
// level and then looks for its own operators. They share the position k_ and the nesting count
// depth_; a fault abandons the whole parse, so neither is restored.
class Parser {
 public:
  explicit Parser(std::vector<Token> toks) : t_(std::move(toks)) {}

  std::unique_ptr<Node> run() {
    if (peek().kind == Tok::End) fail(QStringLiteral("пустое выражение"), 0);
    std::unique_ptr<Node> n = orExpr();
    // The command word is looked up only when something is left over. DELETE FROM x reads DELETE
    // as a name and stops at FROM, so it is reported as a command, while a field called set still
    // works in set + 1.
    if (peek().kind != Tok::End) {
      const Token& first = t_.front();
      if (first.kind == Tok::Name && first.alias.isEmpty() && isCommandWord(first.text.toUpper()))
        fail(QStringLiteral("команда %1 в выражении не допускается").arg(first.text.toUpper()), first.pos);
      if (peek().kind == Tok::RParen) fail(QStringLiteral("лишняя закрывающая скобка"), peek().pos);
      fail(QStringLiteral("лишний текст после выражения"), peek().pos);
    }
    return n;
  }

 private:
  const Token& peek() const { return t_[k_]; }
  // Never steps past the final End token, so peek() stays within the list however often this is
  // called. It returns a copy, leaving t_.front() intact for the message in run().
  Token take() { return t_[k_ < t_.size() - 1 ? k_++ : k_]; }
  bool isOp(const char* op) const { return peek().kind == Tok::Op && peek().text == QLatin1String(op); }

  // Counts one level for the lifetime of a scope and gives it back on each way out. With four
  // levels per pair of parentheses, and four for the value inside, 249 nested pairs reach exactly
  // 1000 and one more is refused.
  struct Guard {
    explicit Guard(int& d) : d_(d) {
      if (++d_ > kMaxDepth) fail(QStringLiteral("выражение слишком сложное"));
    }
    ~Guard() { --d_; }
    int& d_;
  };

  static std::unique_ptr<Node> node(Node::Kind kind, int pos, const QString& op = QString()) {
    auto n = std::make_unique<Node>();
    n->kind = kind;
    n->pos = pos;
    n->op = op;
    return n;
  }
  // The left operand is args[0] and the right one args[1]; `pos` is that of the operator, not of
  // the left operand.
  static std::unique_ptr<Node> binary(const QString& op, int pos, std::unique_ptr<Node> a, std::unique_ptr<Node> b) {
    auto n = node(Node::Kind::Binary, pos, op);
    n->args.push_back(std::move(a));
    n->args.push_back(std::move(b));
    return n;
  }
  static std::unique_ptr<Node> unary(const QString& op, int pos, std::unique_ptr<Node> a) {
    auto n = node(Node::Kind::Unary, pos, op);
    n->args.push_back(std::move(a));
    return n;
  }

  std::unique_ptr<Node> orExpr() {
    Guard g(depth_);
    auto a = andExpr();
    while (isOp("OR")) {
      // The operator is taken in a statement of its own because the order in which call arguments
      // are evaluated is unspecified, and the right operand may only be read after it.
      int pos = take().pos;
      a = binary(QStringLiteral("OR"), pos, std::move(a), andExpr());
    }
    return a;
  }

  std::unique_ptr<Node> andExpr() {
    auto a = notExpr();
    while (isOp("AND")) {
      int pos = take().pos;
      a = binary(QStringLiteral("AND"), pos, std::move(a), notExpr());
    }
    return a;
  }

  // NOT binds weaker than comparison here: NOT a = b is NOT (a = b). The recursion permits NOT NOT
  // a.
  std::unique_ptr<Node> notExpr() {
    Guard g(depth_);
    if (isOp("NOT")) {
      int pos = take().pos;
      return unary(QStringLiteral("NOT"), pos, notExpr());
    }
    return relExpr();
  }

  std::unique_ptr<Node> relExpr() {
    auto a = addExpr();
    static const QSet<QString> rel = {QStringLiteral("="),  QStringLiteral("=="), QStringLiteral("<>"),
                                      QStringLiteral("<"),  QStringLiteral(">"),  QStringLiteral("<="),
                                      QStringLiteral(">="), QStringLiteral("$")};
    // Comparisons group from the left, so a < b < c is read as (a < b) < c; whether the types fit
    // is not judged here.
    while (peek().kind == Tok::Op && rel.contains(peek().text)) {
      Token op = take();
      a = binary(op.text, op.pos, std::move(a), addExpr());
    }
    return a;
  }

  std::unique_ptr<Node> addExpr() {
    auto a = mulExpr();
    while (isOp("+") || isOp("-")) {
      Token op = take();
      // Making the tree so far the left operand groups from the left: 10 - 4 - 3 is (10 - 4) - 3 =
      // 3.
      a = binary(op.text, op.pos, std::move(a), mulExpr());
    }
    return a;
  }

  std::unique_ptr<Node> mulExpr() {
    auto a = unaryExpr();
    while (isOp("*") || isOp("/") || isOp("%")) {
      Token op = take();
      a = binary(op.text, op.pos, std::move(a), unaryExpr());
    }
    return a;
  }

  // A sign takes in a power to its right, so -2^2 is -(2^2) = -4.
  std::unique_ptr<Node> unaryExpr() {
    Guard g(depth_);
    if (isOp("-") || isOp("+")) {
      Token op = take();
      return unary(op.text, op.pos, unaryExpr());
    }
    // Lets NOT stand after a stronger operator, as in a = NOT b. There it binds tightly: a = NOT b
    // = c is (a = (NOT b)) = c.
    if (isOp("NOT")) {
      int pos = take().pos;
      return unary(QStringLiteral("NOT"), pos, unaryExpr());
    }
    return powExpr();
  }

  std::unique_ptr<Node> powExpr() {
    auto a = primary();
    if (isOp("^")) {
      int pos = take().pos;
      // Reading the exponent through unaryExpr() allows 2^-1 and groups from the right: 2^3^2 is
      // 2^(3^2) = 512.
      return binary(QStringLiteral("^"), pos, std::move(a), unaryExpr());
    }
    return a;
  }

  std::unique_ptr<Node> primary() {
    Guard g(depth_);
    Token t = take();
    switch (t.kind) {
      case Tok::Literal: {
        auto n = node(Node::Kind::Literal, t.pos);
        n->literal = t.value;
        return n;
      }
      case Tok::LParen: {
        // Parentheses leave no node of their own; they only shape the tree, by starting again from
        // the weakest operator.
        auto n = orExpr();
        if (peek().kind != Tok::RParen) fail(QStringLiteral("не закрыта скобка"), peek().pos);
        take();
        return n;
      }
      case Tok::Name:
        // The lexer has dropped the spaces, so a name and a parenthesis apart from each other
        // still make a call.
        if (peek().kind == Tok::LParen) return call(t);
        {
          auto n = node(Node::Kind::Name, t.pos);
          n->name = t.text;
          n->alias = t.alias;
          return n;
        }
      case Tok::End: fail(QStringLiteral("выражение оборвано"), t.pos);
      case Tok::RParen: fail(QStringLiteral("лишняя закрывающая скобка"), t.pos);
      default: fail(QStringLiteral("пропущено значение перед «%1»").arg(t.kind == Tok::Comma ? QStringLiteral(",") : t.text), t.pos);
    }
  }

  std::unique_ptr<Node> call(const Token& nameTok) {
    QString written = nameTok.alias.isEmpty() ? nameTok.text : nameTok.alias + QLatin1Char('.') + nameTok.text;
    // A qualified name is never a function, so t.len(x) is reported as unknown.
    const detail::Function* f = nameTok.alias.isEmpty() ? detail::findFunction(nameTok.text.toUpper()) : nullptr;
    if (!f) fail(QStringLiteral("неизвестная функция %1()").arg(written.toUpper()), nameTok.pos);
    take();  // (
    auto n = node(Node::Kind::Call, nameTok.pos);
    // Stores the full name from the catalogue, not the one written: SUBS(...) becomes a SUBSTR
    // node.
    n->name = QLatin1String(f->name);
    if (peek().kind != Tok::RParen) {
      for (;;) {
        // An argument is a whole expression. After a trailing comma, as in LEN(a,), it meets the
        // closing parenthesis and primary() reports it.
        n->args.push_back(orExpr());
        if (peek().kind == Tok::Comma) {
          take();
          continue;
        }
        break;
      }
    }
    if (peek().kind != Tok::RParen) fail(QStringLiteral("не закрыта скобка функции %1()").arg(n->name), peek().pos);
    take();
    int count = static_cast<int>(n->args.size());
    // A negative maxArgs, as in the INLIST row, means no upper limit.
    if (count < f->minArgs || (f->maxArgs >= 0 && count > f->maxArgs))
      fail(QStringLiteral("неверное число аргументов функции %1()").arg(n->name), nameTok.pos);
    return n;
  }

  std::vector<Token> t_;
  size_t k_ = 0;
  int depth_ = 0;
};

// Line breaks and runs of spaces become single spaces, and the text is cut at 200 characters, so a
// message stays on one line of bounded length.
QString quoted(const QString& text) {
  QString t = text.simplified();
  if (t.size() > 200) t = t.left(200) + QStringLiteral("…");
  return QStringLiteral("«") + t + QStringLiteral("»");
}

}  // namespace

// Lexes, parses and then checks the depth of the tree. A Fault from any of these steps leaves as
// an Error with the expression quoted in it. The result is const, so several holders can share one
// tree without changing it under each other.
std::shared_ptr<const Node> parse(const QString& text) {
  try {
    Parser p(Lexer(text).run());
    std::unique_ptr<Node> n = p.run();
    if (depthOf(*n) > kMaxTreeDepth) fail(QStringLiteral("выражение слишком сложное"));
    return std::shared_ptr<const Node>(std::move(n));
  } catch (const Fault& f) {
    // Positions are shown from 1 and refer to the text as passed in, not to the shortened
    // quotation. A fault with a negative position gets no such note.
    QString where = f.pos >= 0 ? QStringLiteral(" (позиция %1)").arg(f.pos + 1) : QString();
    // The three strings go into one arg() call, which replaces them in a single pass; chained
    // calls would treat a %2 inside the user's expression as a placeholder.
    throw Error(QStringLiteral("Ошибка в выражении %1: %2%3").arg(quoted(text), f.detail, where));
  }
}

namespace detail {
QString quoteForMessage(const QString& text) { return quoted(text); }
}  // namespace detail

}  // namespace orve::expr
