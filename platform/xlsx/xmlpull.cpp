/*
 * Turns the bytes of a device into a queue of start, end and text events and lets the caller step
 * through them. The move methods take events through next(), which calls fill() when the queue is
 * empty; fill() feeds expat piece by piece until its callbacks have pushed something. A failure
 * outranks the queue: once error_ is set, next() gives null even if events still wait, so a caller
 * that sees the input end must ask hasError().
 */
#include "platform/xlsx/xmlpull.h"

#include <cstring>
#include <expat.h>

namespace orve::xlsx {
namespace {
// "x:row" gives "row". The view points into expat's own string, so it must be copied before the
// callback returns.
std::string_view local(const char* q) {
  const char* c = std::strrchr(q, ':');
  return c ? std::string_view(c + 1) : std::string_view(q);
}
XML_Parser P(void* p) { return static_cast<XML_Parser>(p); }
}  // namespace

XmlPull::XmlPull(QIODevice* device, int maxDepth, int64_t maxToken)
    : dev_(device), parser_(XML_ParserCreate(nullptr)), maxDepth_(maxDepth), maxToken_(maxToken) {
  // With done_ and error_ set, next() stops before fill(), so the null parser is never used.
  if (!parser_) {
    error_ = done_ = true;
    failure_ = Failure::OutOfMemory;
    return;
  }
  XML_SetUserData(P(parser_), this);
  XML_SetElementHandler(P(parser_), &XmlPull::onStart, &XmlPull::onEnd);
  XML_SetCharacterDataHandler(P(parser_), &XmlPull::onText);
  XML_SetParamEntityParsing(P(parser_), XML_PARAM_ENTITY_PARSING_NEVER);
}

XmlPull::~XmlPull() {
  if (parser_) XML_ParserFree(P(parser_));
}

// Slots are reused from batch to batch, so their strings keep their memory. The reference holds
// only until the next push, which may grow the vector.
XmlPull::Event& XmlPull::push(Event::Kind k) {
  if (tail_ == queue_.size()) queue_.emplace_back();
  Event& e = queue_[tail_++];
  e.kind = k;
  e.name.clear();
  e.attrs.clear();
  return e;
}

// The first cause wins: after TooDeep the stopped parse also reports an error, which fill() would
// otherwise record as Damaged.
void XmlPull::fail(Failure f) {
  if (failure_ == Failure::None) failure_ = f;
  error_ = done_ = true;
}

void XmlPull::onStart(void* self, const char* name, const char** attrs) {
  auto* me = static_cast<XmlPull*>(self);
  if (++me->depth_ > me->maxDepth_) {
    // the parser keeps every open element: stop before the nesting takes the memory
    me->fail(Failure::TooDeep);
    XML_StopParser(P(me->parser_), XML_FALSE);
    return;
  }
  Event& e = me->push(Event::Start);
  e.name = local(name);
  // Attribute names keep their prefix, unlike element names; attribute() relies on it to find
  // "r:id".
  for (const char** a = attrs; a[0]; a += 2) e.attrs.emplace_back(a[0], a[1]);
}

void XmlPull::onEnd(void* self, const char*) {
  auto* me = static_cast<XmlPull*>(self);
  --me->depth_;
  me->push(Event::End);
}

void XmlPull::onText(void* self, const char* s, int len) {
  auto* me = static_cast<XmlPull*>(self);
  // Expat may deliver one run of text in several calls. They are joined within a batch; text split
  // between two batches comes as two events.
  if (me->tail_ > me->head_ && me->queue_[me->tail_ - 1].kind == Event::Text) {
    me->queue_[me->tail_ - 1].name.append(s, size_t(len));
    return;
  }
  me->push(Event::Text).name.assign(s, size_t(len));
}

// Overwrites the previous batch, so it may run only when every event has been taken.
bool XmlPull::fill() {
  head_ = tail_ = 0;
  while (!done_ && tail_ == 0) {
    char buf[65536];
    qint64 got = dev_->read(buf, sizeof buf);
    // A read error counts as the end too. The closing call with no bytes makes expat report
    // elements left open, so a cut-off part ends as Damaged.
    bool last = got <= 0;
    if (!last) fed_ += got;
    if (XML_Parse(P(parser_), buf, last ? 0 : int(got), last) == XML_STATUS_ERROR) {
      fail(XML_GetErrorCode(P(parser_)) == XML_ERROR_NO_MEMORY ? Failure::OutOfMemory : Failure::Damaged);
    } else if (fed_ - XML_GetCurrentByteIndex(P(parser_)) > maxToken_) {
      // no event for that long: one tag, comment or instruction the parser holds whole
      fail(Failure::TokenTooLong);
    }
    if (last || error_) done_ = true;
  }
  return tail_ > 0;
}

XmlPull::Event* XmlPull::next() {
  if (head_ == tail_ && (error_ || !fill())) return nullptr;
  if (error_) return nullptr;
  return &queue_[head_++];
}

bool XmlPull::readNextStartElement() {
  while (Event* e = next()) {
    if (e->kind == Event::Start) {
      // Swapping hands the old buffers back to the slot, where push() clears them.
      name_.swap(e->name);
      attrs_.swap(e->attrs);
      return true;
    }
    if (e->kind == Event::End) return false;
  }
  return false;
}

void XmlPull::skipCurrentElement() {
  // The start of the current element is already taken, so its own end brings the depth to 0.
  int depth = 1;
  while (depth > 0) {
    Event* e = next();
    if (!e) return;
    if (e->kind == Event::Start) ++depth;
    else if (e->kind == Event::End) --depth;
  }
}

QString XmlPull::readElementText(int64_t maxChars) {
  std::string text;
  int64_t chars = 0;  // UTF-16 characters of the text so far
  int depth = 1;
  while (depth > 0) {
    Event* e = next();
    if (!e) break;
    if (e->kind == Event::Start) {
      ++depth;
    } else if (e->kind == Event::End) {
      --depth;
    } else {
      for (char c : e->name) {
        auto b = static_cast<unsigned char>(c);
        // Only lead bytes count: "Я" (D0 AF) adds 1, a four-byte character adds 2 for its
        // surrogate pair.
        if ((b & 0xC0) != 0x80) chars += b >= 0xF0 ? 2 : 1;
      }
      if (chars > maxChars) {
        fail(Failure::TextTooLong);
        return QString();
      }
      text += e->name;
    }
  }
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

const std::string* XmlPull::attribute(std::string_view name, bool prefixed) const {
  // With `prefixed`, "id" matches "r:id" but not "guid", which has no colon before the tail.
  for (const auto& [k, v] : attrs_) {
    if (prefixed ? (k.size() > name.size() && k.compare(k.size() - name.size(), name.size(), name) == 0 &&
                    k[k.size() - name.size() - 1] == ':')
                 : k == name)
      return &v;
  }
  return nullptr;
}

}  // namespace orve::xlsx
