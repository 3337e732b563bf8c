// A pull parser over a part read in pieces (a ZipPart), for the large parts of a workbook: the
// sheets and the shared strings. Expat parses each piece as it comes and leaves its events in
// a small queue that the reader takes one by one, so neither the part nor a tree of it ever
// sits in memory whole, and nothing recurses over the nesting. Names are the local names (the
// prefix cut off); texts are UTF-8 whatever encoding the part declares (UTF-8 or UTF-16), with
// entities resolved; no external DTD or entity is ever loaded.
//
// What one part may make the parser hold is capped: elements nested deeper than `maxDepth`, a
// single tag or comment longer than `maxToken` bytes (the parser keeps it whole), or a text
// longer than the reader allows stop the parse with failure() saying which.
#pragma once

#include <QIODevice>
#include <QString>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orve::xlsx {

class XmlPull {
 public:
  using Attributes = std::vector<std::pair<std::string, std::string>>;

  enum class Failure { None, Damaged, TooDeep, TokenTooLong, TextTooLong, OutOfMemory };
  static constexpr int kMaxDepth = 1'000'000;
  static constexpr int64_t kMaxToken = int64_t(4) << 20;

  explicit XmlPull(QIODevice* device, int maxDepth = kMaxDepth, int64_t maxToken = kMaxToken);
  ~XmlPull();
  XmlPull(const XmlPull&) = delete;
  XmlPull& operator=(const XmlPull&) = delete;

  // Moves to the next element that starts inside the current one (the root, at first); false
  // when the current element ends first, at the end of the input, or on a parse error.
  bool readNextStartElement();
  // Moves past the end of the current element.
  void skipCurrentElement();
  // The text inside the current element, its children's included; moves past its end. A text
  // of more than `maxChars` UTF-16 characters stops the parse (failure() is TextTooLong) and
  // gives an empty text, so that it is never held whole.
  QString readElementText(int64_t maxChars = INT64_MAX);

  // The current element's local name and attributes; valid until the next move.
  std::string_view name() const { return name_; }
  bool is(std::string_view local) const { return name_ == local; }
  // An attribute by its name as written ("r", "t"), or by local name behind any prefix ("r:id").
  const std::string* attribute(std::string_view name, bool prefixed = false) const;
  const Attributes& attributes() const { return attrs_; }

  bool hasError() const { return error_; }
  Failure failure() const { return failure_; }
  int maxDepth() const { return maxDepth_; }
  int64_t maxToken() const { return maxToken_; }

 private:
  struct Event {
    enum Kind { Start, End, Text } kind = Text;
    std::string name;  // Start: the local name; Text: the text
    Attributes attrs;
  };
  // The next event, or null at the end of the input or after an error.
  Event* next();
  bool fill();
  static void onStart(void* self, const char* name, const char** attrs);
  static void onEnd(void* self, const char* name);
  static void onText(void* self, const char* s, int len);
  Event& push(Event::Kind k);
  void fail(Failure f);

  QIODevice* dev_;
  void* parser_;
  std::vector<Event> queue_;
  size_t head_ = 0, tail_ = 0;
  bool done_ = false, error_ = false;
  Failure failure_ = Failure::None;
  int maxDepth_;
  int64_t maxToken_;
  int depth_ = 0;
  int64_t fed_ = 0;  // bytes given to the parser
  std::string name_;
  Attributes attrs_;
};

}  // namespace orve::xlsx
