/*
 * Reads dates, numbers and keys straight from a record's bytes and groups rows by key with integer
 * sums. The date and number readers parse the usual forms themselves and pass the rest to the
 * record's own reader, so unusual bytes get its result or its error. Grouping goes from key bytes
 * through a hash slot to a dense id, and that id gives the place of the group's sums in one flat
 * array.
 */
#include "platform/dbf/rawscan.h"

#include <bit>
#include <cstring>

namespace orve::raw {

Slice slice(const DbfTable& t, int field) {
  const DbfField& f = t.field(field);
  return {f.offset, f.width};
}

int trimmedLength(std::string_view b) {
  size_t n = b.size();
  while (n > 0 && (b[n - 1] == ' ' || b[n - 1] == '\0')) --n;
  return static_cast<int>(n);
}

bool equalsTrimmed(std::string_view b, std::string_view text) {
  // Both sides are trimmed, so a field of blanks equals an empty text; leading blanks still count.
  return b.substr(0, static_cast<size_t>(trimmedLength(b))) == text.substr(0, static_cast<size_t>(trimmedLength(text)));
}

namespace {

const char* bytesOf(const DbfRecord& r) { return r.raw().constData(); }
const char* bytesOf(const RecordBytes& r) { return r.data(); }
const DbfRecord& plain(const DbfRecord& r) { return r; }
// Only the fallbacks call this, so a byte scan builds a record just for the rows that need one.
DbfRecord plain(const RecordBytes& r) { return r.record(); }

template <typename R>
int dateKeyOf(const R& r, int field) {
  const DbfField& f = r.table()->field(field);
  const char* p = bytesOf(r) + f.offset;
  if (f.type == 'D') {
    // Eight digits at once, the common case (the first character in the lowest byte).
    uint64_t w;
    std::memcpy(&w, p, 8);
    constexpr uint64_t kHigh = 0xF0F0F0F0F0F0F0F0ull, kZeros = 0x3030303030303030ull;
    // Each byte must have high nibble 3 and keep it after 6 is added; the second test drops the
    // characters from ':' to '?', as 0x3A + 6 is 0x40.
    if (std::endian::native == std::endian::little && (w & kHigh) == kZeros && ((w + 0x0606060606060606ull) & kHigh) == kZeros) {
      uint64_t d = w - kZeros;
      // Every even byte now holds a two-digit pair: 20240315 gives 20, 24, 3 and 15.
      d = d * 10 + (d >> 8);
      // The multipliers gather the weighted pairs in the upper 32 bits: 20 * 1000000 + 3 * 100
      // from the first product, 24 * 10000 + 15 from the second.
      d = (((d & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
           (((d >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >> 32;
      const int v = static_cast<int>(d), m = v / 100 % 100, day = v % 100;
      if (v == 0) return 0;
      // Days 29 to 31 and impossible months fall through to the slower checks below.
      if (m >= 1 && m <= 12 && day >= 1 && day <= 28) return v;
    }
    bool blank = true, digits = true;
    int v = 0;
    for (int k = 0; k < 8; ++k) {
      const char c = p[k];
      // Blanks, zeros and NULs in any mixture count as an empty date.
      if (c != ' ' && c != '0' && c != 0) blank = false;
      if (c < '0' || c > '9') digits = false;
      else v = v * 10 + (c - '0');
    }
    if (blank) return 0;
    const int y = v / 10000, m = v / 100 % 100, d = v % 100;
    // Days 1..28 are valid in every month; the rest is checked as the plain reader does.
    if (digits && m >= 1 && m <= 12 && d >= 1 && (d <= 28 || QDate(y, m, d).isValid())) return v;
  }
  return dateKey(plain(r).date(field));  // the plain reader: other types, and its error for bad bytes
}

template <typename R>
Sum unitsOf(const R& r, int field) {
  const DbfField& f = r.table()->field(field);
  if (f.type == 'N' || f.type == 'F') {
    const char* p = bytesOf(r) + f.offset;
    // The common form: blanks, an optional minus, digits, and at most the field's decimals.
    int i = 0;
    const int n = f.width;
    while (i < n && p[i] == ' ') ++i;
    bool neg = false;
    if (i < n && p[i] == '-') neg = true, ++i;
    Sum m = 0;
    // The scale stays -1 until a point is seen, so a second point ends the common form.
    int digits = 0, scale = -1;
    bool common = true;
    for (; i < n && p[i] != ' '; ++i) {
      const char c = p[i];
      if (c >= '0' && c <= '9') {
        m = m * 10 + (c - '0');
        ++digits;
        if (scale >= 0) ++scale;
      } else if (c == '.' && scale < 0) {
        scale = 0;
      } else {
        common = false;
        break;
      }
    }
    for (; common && i < n; ++i)
      if (p[i] != ' ') common = false;
    // An all-blank field passes as 0, but a lone minus or point, over 30 digits or too many
    // decimals go to the plain reader.
    if (common && (digits > 0 || (!neg && scale < 0)) && digits <= 30 && scale <= f.decimals) {
      // Pads to the field's decimals: "-12.5" with two decimals has m = 125 and scale 1, becomes
      // 1250 and returns -1250.
      for (int k = std::max(scale, 0); k < f.decimals; ++k) m *= 10;
      return neg ? -m : m;
    }
  }
  // The plain reader: other forms, other types, and its error for bad bytes.
  const Decimal d = plain(r).number(field);
  return d.scale() == f.decimals ? d.mantissa() : d.withScale(f.decimals).mantissa();
}

}  // namespace

int dateKey(const DbfRecord& r, int field) { return dateKeyOf(r, field); }
int dateKey(const RecordBytes& r, int field) { return dateKeyOf(r, field); }
Sum units(const DbfRecord& r, int field) { return unitsOf(r, field); }
Sum units(const RecordBytes& r, int field) { return unitsOf(r, field); }

QString text(const RecordBytes& r, int field) {
  const DbfTable& t = *r.table();
  const DbfField& f = t.field(field);
  if (f.type != 'C') return r.record().text(field);
  return decode(t.textCodePage(), std::string_view(r.data() + f.offset, static_cast<size_t>(f.width)));
}

size_t BytesHash::operator()(std::string_view b) const noexcept {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ b.size();
  size_t i = 0;
  for (; i + 8 <= b.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, b.data() + i, 8);
    h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  uint64_t w = 0;
  // The tail of 0 to 7 bytes is padded with zeros; the length in the seed keeps a key apart from
  // the same key with NULs added.
  std::memcpy(&w, b.data() + i, b.size() - i);
  h = (h ^ w) * 0xC4CEB9FE1A85EC53ull;
  return static_cast<size_t>(h ^ (h >> 29));
}

uint64_t fastHash(std::string_view b) noexcept {
  auto mum = [](uint64_t x, uint64_t y) {
    const unsigned __int128 r = static_cast<unsigned __int128>(x) * y;
    // Folding the high half of the product into the low one lets the upper bits affect the slot
    // index too.
    return static_cast<uint64_t>(r) ^ static_cast<uint64_t>(r >> 64);
  };
  constexpr uint64_t k0 = 0xA0761D6478BD642Full, k1 = 0xE7037ED1A0B428DBull, k2 = 0x8EBC6AF09C88C6E3ull;
  const char* p = b.data();
  size_t n = b.size();
  uint64_t h = k0 ^ n, g = k2;
  // Two chains over alternate 16 bytes, so that their multiplications overlap.
  for (; n >= 32; n -= 32, p += 32) {
    uint64_t w[4];
    std::memcpy(w, p, 32);
    h = mum(w[0] ^ k1, w[1] ^ h);
    g = mum(w[2] ^ k1, w[3] ^ g);
  }
  uint64_t w[4] = {0, 0, 0, 0};
  std::memcpy(w, p, n);
  h = mum(w[0] ^ k1, w[1] ^ h);
  g = mum(w[2] ^ k1, w[3] ^ g);
  return mum(h ^ k2, g ^ k0);
}

uint32_t KeyIds::id(std::string_view key, bool* fresh) {
  if (slots_.empty()) slots_.assign(64, 0);
  // The low bits choose the slot and the high half is the tag. The mask needs a power of two,
  // which 64 and later doubling keep.
  const uint64_t h = fastHash(key), tag = h & 0xFFFFFFFF00000000ull;
  const size_t mask = slots_.size() - 1;
  for (size_t at = static_cast<size_t>(h) & mask;; at = (at + 1) & mask) {
    const uint64_t s = slots_[at];
    if (s == 0) {
      const auto id = static_cast<uint32_t>(keys_.size());
      keys_.emplace_back(key);
      slots_[at] = tag | (static_cast<uint64_t>(id) + 1);
      // Slots stay at most half full, so a probe always meets an empty one; the 33rd key turns 64
      // slots into 128.
      if (keys_.size() * 2 > slots_.size()) grow();
      if (fresh) *fresh = true;
      return id;
    }
    if ((s & 0xFFFFFFFF00000000ull) == tag) {
      const auto id = static_cast<uint32_t>((s & 0xFFFFFFFFull) - 1);
      // Different keys can share a tag, so the bytes decide; on a mismatch the probe goes on.
      if (keys_[id] == key) {
        if (fresh) *fresh = false;
        return id;
      }
    }
  }
}

void KeyIds::grow() {
  std::vector<uint64_t> wider(slots_.size() * 2, 0);
  const size_t mask = wider.size() - 1;
  // Ids keep their values, and the stored keys are distinct, so finding a free slot is enough.
  for (size_t id = 0; id < keys_.size(); ++id) {
    const uint64_t h = fastHash(keys_[id]);
    size_t at = static_cast<size_t>(h) & mask;
    while (wider[at] != 0) at = (at + 1) & mask;
    wider[at] = (h & 0xFFFFFFFF00000000ull) | (id + 1);
  }
  slots_.swap(wider);
}

Sum* GroupedSums::add(bool* fresh) { return add(next_, fresh); }

Sum* GroupedSums::add(std::string_view key, bool* fresh, size_t* group) {
  bool made = false;
  const uint32_t id = ids_.id(key, &made);
  // Sums grow in step with the ids. This may move the array, so a pointer from an earlier add()
  // must not be used after a new group is made.
  if (made) sums_.resize(sums_.size() + static_cast<size_t>(n_), 0);
  if (fresh) *fresh = made;
  if (group) *group = id;
  return sums_.data() + static_cast<size_t>(id) * static_cast<size_t>(n_);
}

}  // namespace orve::raw
