#include "platform/dbf/rawscan.h"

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
  return b.substr(0, static_cast<size_t>(trimmedLength(b))) == text.substr(0, static_cast<size_t>(trimmedLength(text)));
}

int dateKey(const DbfRecord& r, int field) {
  const DbfField& f = r.table()->field(field);
  const char* p = r.raw().constData() + f.offset;
  if (f.type == 'D') {
    bool blank = true, digits = true;
    int v = 0;
    for (int k = 0; k < 8; ++k) {
      const char c = p[k];
      if (c != ' ' && c != '0' && c != 0) blank = false;
      if (c < '0' || c > '9') digits = false;
      else v = v * 10 + (c - '0');
    }
    if (blank) return 0;
    const int y = v / 10000, m = v / 100 % 100, d = v % 100;
    // Days 1..28 are valid in every month; the rest is checked as the plain reader does.
    if (digits && m >= 1 && m <= 12 && d >= 1 && (d <= 28 || QDate(y, m, d).isValid())) return v;
  }
  return dateKey(r.date(field));  // the plain reader: other types, and its error for bad bytes
}

Sum units(const DbfRecord& r, int field) {
  const DbfField& f = r.table()->field(field);
  if (f.type == 'N' || f.type == 'F') {
    const char* p = r.raw().constData() + f.offset;
    // The common form: blanks, an optional minus, digits, and at most the field's decimals.
    int i = 0;
    const int n = f.width;
    while (i < n && p[i] == ' ') ++i;
    bool neg = false;
    if (i < n && p[i] == '-') neg = true, ++i;
    Sum m = 0;
    int digits = 0, scale = -1;
    bool plain = true;
    for (; i < n && p[i] != ' '; ++i) {
      const char c = p[i];
      if (c >= '0' && c <= '9') {
        m = m * 10 + (c - '0');
        ++digits;
        if (scale >= 0) ++scale;
      } else if (c == '.' && scale < 0) {
        scale = 0;
      } else {
        plain = false;
        break;
      }
    }
    for (; plain && i < n; ++i)
      if (p[i] != ' ') plain = false;
    if (plain && (digits > 0 || (!neg && scale < 0)) && digits <= 30 && scale <= f.decimals) {
      for (int k = std::max(scale, 0); k < f.decimals; ++k) m *= 10;
      return neg ? -m : m;
    }
  }
  // The plain reader: other forms, other types, and its error for bad bytes.
  const Decimal d = r.number(field);
  return d.scale() == f.decimals ? d.mantissa() : d.withScale(f.decimals).mantissa();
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
  std::memcpy(&w, b.data() + i, b.size() - i);
  h = (h ^ w) * 0xC4CEB9FE1A85EC53ull;
  return static_cast<size_t>(h ^ (h >> 29));
}

Sum* GroupedSums::add(bool* fresh) {
  auto [it, made] = index_.try_emplace(next_, static_cast<uint32_t>(keys_.size()));
  if (made) {
    keys_.push_back(next_);
    sums_.resize(sums_.size() + static_cast<size_t>(n_), 0);
  }
  if (fresh) *fresh = made;
  return sums_.data() + static_cast<size_t>(it->second) * static_cast<size_t>(n_);
}

}  // namespace orve::raw
