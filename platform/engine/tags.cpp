/*
 * Keeps the keys of a table's records in sorted order and stores them in a file beside the table.
 * A Tag holds two parallel arrays, keys_ and recnos_, ordered by key and then by record number;
 * build() fills them from the whole table and apply() merges in only the changed records. TagSet
 * learns of changes from its write hook and from a change log of record numbers, marks them in its
 * tags, and sync() has the tags re-key them. logPos_ tells how much of the log has been taken in
 * and is saved with the tags, so a later open continues from there. When the saved file does not
 * fit the table or the log, load() rebuilds the tags. IndexFile stores a single tag without a log
 * position and judges its age by file times.
 */
#include "platform/engine/tags.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <numeric>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/paths.h"
#include "platform/dbf/readview.h"

namespace orve::engine {

namespace {

constexpr char kMagic[8] = {'O', 'R', 'V', 'E', 'T', 'A', 'G', '1'};

// Integers are stored in the machine's own byte order, and getU32 reads them back the same way.
void putU32(QByteArray& b, uint32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); }
void putStr(QByteArray& b, const QString& s) {
  QByteArray u = s.toUtf8();
  putU32(b, static_cast<uint32_t>(u.size()));
  b.append(u);
}
// Moves pos only on success; false means the buffer is too short and the caller should give up on
// it.
bool getU32(const QByteArray& b, qsizetype& pos, uint32_t& v) {
  if (pos + 4 > b.size()) return false;
  std::memcpy(&v, b.constData() + pos, 4);
  pos += 4;
  return true;
}
bool getStr(const QByteArray& b, qsizetype& pos, QString& s) {
  uint32_t n;
  if (!getU32(b, pos, n) || pos + n > b.size()) return false;
  s = QString::fromUtf8(b.constData() + pos, n);
  pos += n;
  return true;
}

int64_t mtimeNs(const QString& path) {
  struct stat st {};
  // A missing file gives -1, so it counts as older than any file that exists.
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

QString sibling(const QString& table, const QString& ext) {
  QFileInfo fi(table);
  // Only the last extension is replaced: a.b.dbf gives the base name a.b.
  return paths::resolveIn(fi.absolutePath(), fi.completeBaseName() + QLatin1Char('.') + ext);
}

}  // namespace

// ---------------------------------------------------------------- Tag

Tag::Tag(TagDef def, const DbfTable& table) : def_(std::move(def)), key_(def_.expression, table) {}

// First entry whose leading bytes are not below the prefix. Together with upperBound it bounds the
// matching entries: for keys "AB", "AC", "BA" and prefix "A" they return 0 and 2. An empty prefix
// compares zero bytes and so covers the whole tag; a prefix longer than the key is cut to the
// key's width.
size_t Tag::lowerBound(const QByteArray& prefix) const {
  int w = key_.width();
  int n = std::min<int>(w, static_cast<int>(prefix.size()));
  size_t lo = 0, hi = recnos_.size();
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (std::memcmp(keyAt(mid), prefix.constData(), static_cast<size_t>(n)) < 0) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

size_t Tag::upperBound(const QByteArray& prefix) const {
  int n = std::min<int>(key_.width(), static_cast<int>(prefix.size()));
  size_t lo = 0, hi = recnos_.size();
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    // Equal entries also move lo forward, so the result is one past the last match.
    if (std::memcmp(keyAt(mid), prefix.constData(), static_cast<size_t>(n)) <= 0) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

bool Tag::keyStartsWith(size_t i, const QByteArray& prefix) const {
  int n = std::min<int>(key_.width(), static_cast<int>(prefix.size()));
  // The range test comes first, so a position equal to size(), as the searches may return, is
  // allowed.
  return i < size() && std::memcmp(keyAt(i), prefix.constData(), static_cast<size_t>(n)) == 0;
}

size_t Tag::positionOf(uint32_t recno, const DbfTable& table) const {
  (void)table;
  // Entries of one key are ordered by record number, so a binary search on (key, recno) works
  // when the key is known; we do not have it here without reading the row, so scan by key
  // from the caller's side when it matters. A linear search is the fallback.
  for (size_t i = 0; i < recnos_.size(); ++i)
    if (recnos_[i] == recno) return i;
  return recnos_.size();
}

void Tag::build(DbfTable& table) {
  uint32_t count = table.recordCount();
  int w = key_.width();
  // Keys are first laid out by record number, record r at (r - 1) * w, so the sort moves only
  // 4-byte record numbers and looks up the keys through them.
  QByteArray keys(static_cast<qsizetype>(count) * w, Qt::Uninitialized);
  std::vector<uint32_t> recs;
  recs.reserve(count);
  table.scan([&](const DbfRecord& r) {
    key_.keyInto(r, keys.data() + static_cast<qsizetype>(r.recno() - 1) * w);
    recs.push_back(r.recno());
    return true;
  });
  const char* kd = keys.constData();
  // Equal keys keep the order in which scan delivered them. apply() orders equal keys by ascending
  // record number, so the scan has to run in that order for both to agree.
  std::stable_sort(recs.begin(), recs.end(), [&](uint32_t a, uint32_t b) {
    int c = std::memcmp(kd + static_cast<qsizetype>(a - 1) * w, kd + static_cast<qsizetype>(b - 1) * w, static_cast<size_t>(w));
    return c < 0;
  });
  // Copies the keys into sorted order so that entry i of keys_ belongs to entry i of recnos_.
  keys_ = QByteArray(static_cast<qsizetype>(recs.size()) * w, Qt::Uninitialized);
  for (size_t i = 0; i < recs.size(); ++i)
    std::memcpy(keys_.data() + static_cast<qsizetype>(i) * w, kd + static_cast<qsizetype>(recs[i] - 1) * w, static_cast<size_t>(w));
  recnos_ = std::move(recs);
  pending_.clear();
  count_ = count;
}

// Brings the tag up to date in one merge pass instead of sorting everything again. Example:
// entries A/1 and B/3, with record 1 changed to key C. A/1 is dropped, B/3 is kept, C/1 is made
// afresh, and the merge gives B/3, C/1.
void Tag::apply(DbfTable& table) {
  uint32_t count = table.recordCount();
  if (pending_.empty() && count == count_) return;
  // Records added since the last update are treated as changed; they have no old entry to drop.
  for (uint32_t r = count_ + 1; r <= count; ++r) pending_.push_back(r);
  std::sort(pending_.begin(), pending_.end());
  // One record can be marked several times, by the write hook and by the log; without this it
  // would get several entries.
  pending_.erase(std::unique(pending_.begin(), pending_.end()), pending_.end());
  int w = key_.width();
  // Drop the entries of pending records and of records past the end.
  std::vector<char> drop(static_cast<size_t>(std::max(count, count_)) + 2, 0);
  for (uint32_t r : pending_)
    if (r < drop.size()) drop[r] = 1;
  QByteArray keys;
  keys.reserve(keys_.size());
  std::vector<uint32_t> recs;
  recs.reserve(recnos_.size());
  for (size_t i = 0; i < recnos_.size(); ++i) {
    uint32_t r = recnos_[i];
    // The first test also clears entries left behind when the table has become shorter.
    if (r > count || (r < drop.size() && drop[r])) continue;
    keys.append(keyAt(i), w);
    recs.push_back(r);
  }
  // New keys of the pending records, sorted, merged in.
  std::vector<std::pair<QByteArray, uint32_t>> fresh;
  for (uint32_t r : pending_) {
    // Log entries may name a record that no longer exists, and such a record has no row to read.
    if (r < 1 || r > count) continue;
    fresh.emplace_back(key_.key(table.read(r)), r);
  }
  std::sort(fresh.begin(), fresh.end(), [w](const auto& a, const auto& b) {
    int c = std::memcmp(a.first.constData(), b.first.constData(), static_cast<size_t>(w));
    return c < 0 || (c == 0 && a.second < b.second);
  });
  QByteArray outKeys;
  outKeys.reserve(keys.size() + static_cast<qsizetype>(fresh.size()) * w);
  std::vector<uint32_t> outRecs;
  outRecs.reserve(recs.size() + fresh.size());
  size_t i = 0, j = 0;
  while (i < recs.size() || j < fresh.size()) {
    bool takeOld;
    if (j >= fresh.size()) takeOld = true;
    else if (i >= recs.size()) takeOld = false;
    else {
      int c = std::memcmp(keys.constData() + static_cast<qsizetype>(i) * w, fresh[j].first.constData(), static_cast<size_t>(w));
      // Ties go to the lower record number, the same rule as in the sort above, so the merged list
      // keeps its order.
      takeOld = c < 0 || (c == 0 && recs[i] < fresh[j].second);
    }
    if (takeOld) {
      outKeys.append(keys.constData() + static_cast<qsizetype>(i) * w, w);
      outRecs.push_back(recs[i++]);
    } else {
      outKeys.append(fresh[j].first);
      outRecs.push_back(fresh[j++].second);
    }
  }
  keys_ = std::move(outKeys);
  recnos_ = std::move(outRecs);
  pending_.clear();
  count_ = count;
}

// Pending record numbers are not stored, which is why save() runs sync() before write(). The
// fields here must stay in the order deserialize() reads them.
QByteArray Tag::serialize() const {
  QByteArray b;
  putStr(b, def_.name);
  putStr(b, def_.expression);
  b.append(static_cast<char>(def_.descending));
  b.append(static_cast<char>(def_.unique));
  putU32(b, static_cast<uint32_t>(key_.width()));
  putU32(b, count_);
  putU32(b, static_cast<uint32_t>(recnos_.size()));
  b.append(keys_);
  b.append(reinterpret_cast<const char*>(recnos_.data()), static_cast<qsizetype>(recnos_.size() * 4));
  return b;
}

// Reads one tag at pos and moves pos past it, so tags can be read one after another. Returns null
// when the data is cut short or the key width no longer matches the table.
std::unique_ptr<Tag> Tag::deserialize(const QByteArray& b, qsizetype& pos, const DbfTable& table) {
  TagDef d;
  if (!getStr(b, pos, d.name) || !getStr(b, pos, d.expression) || pos + 2 > b.size()) return nullptr;
  d.descending = b[pos++] != 0;
  d.unique = b[pos++] != 0;
  uint32_t width, count, n;
  if (!getU32(b, pos, width) || !getU32(b, pos, count) || !getU32(b, pos, n)) return nullptr;
  // Parses the expression again against the present table, so the stored width can be checked
  // against the present structure.
  auto t = std::make_unique<Tag>(d, table);
  if (static_cast<uint32_t>(t->key_.width()) != width) return nullptr;  // the structure changed
  // Each entry takes its key and a 4-byte record number: 3 entries of width 10 need 42 bytes.
  qsizetype need = static_cast<qsizetype>(n) * width + static_cast<qsizetype>(n) * 4;
  if (pos + need > b.size()) return nullptr;
  t->keys_ = b.mid(pos, static_cast<qsizetype>(n) * width);
  pos += static_cast<qsizetype>(n) * width;
  t->recnos_.resize(n);
  if (n) std::memcpy(t->recnos_.data(), b.constData() + pos, static_cast<size_t>(n) * 4);
  pos += static_cast<qsizetype>(n) * 4;
  t->count_ = count;
  return t;
}

// ---------------------------------------------------------------- TagSet

TagSet::TagSet(DbfTable& table) : table_(table) {
  tagPath_ = sibling(table.path(), QStringLiteral("otx"));
  logPath_ = sibling(table.path(), QStringLiteral("olg"));
  table_.addWriteHook(this);
  load();
}

TagSet::~TagSet() {
  // Unhooked before saving, so the table keeps no pointer to an object that is going away.
  table_.removeWriteHook(this);
  // An exception leaving a destructor would end the program, so a failed save is only reported.
  try {
    save();
  } catch (const Error& e) {
    reportLostError(e);  // the tags are rebuilt from the table on the next open
  }
}

// Reads the tag file and then either catches up from the log or rebuilds from the table. With no
// tag file the set stays empty.
void TagSet::load() {
  tags_.clear();
  QFile f(tagPath_);
  if (!f.exists()) return;
  if (!f.open(QIODevice::ReadOnly)) throw Error(QStringLiteral("Файл тегов не открывается"), tagPath_);
  QByteArray b = f.readAll();
  qsizetype pos = 0;
  // 24 bytes is the fixed header: 8 of signature, then tag count, record count and the two halves
  // of the log position, 4 each.
  bool ok = b.size() >= 24 && std::memcmp(b.constData(), kMagic, 8) == 0;
  uint32_t n = 0, count = 0, logLo = 0, logHi = 0;
  std::vector<TagDef> defs;
  if (ok) {
    pos = 8;
    ok = getU32(b, pos, n) && getU32(b, pos, count) && getU32(b, pos, logLo) && getU32(b, pos, logHi);
  }
  for (uint32_t i = 0; ok && i < n; ++i) {
    auto t = Tag::deserialize(b, pos, table_);
    if (!t) {
      ok = false;
      break;
    }
    defs.push_back(t->def());
    tags_.push_back(std::move(t));
  }
  int64_t tableTime = mtimeNs(table_.path());
  // A table newer than both its tag file and its log was changed by something that did not log its
  // writes, so the log cannot tell which keys are out of date.
  bool foreign = tableTime > mtimeNs(tagPath_) && tableTime > mtimeNs(logPath_);
  struct stat lst {};
  int64_t logSize = ::stat(QFile::encodeName(logPath_).constData(), &lst) == 0 ? lst.st_size : 0;
  int64_t stamped = static_cast<int64_t>(logLo) | (static_cast<int64_t>(logHi) << 32);
  // The log is shorter than the part already taken in, so it is not the log these tags were saved
  // with.
  if (stamped > logSize) foreign = true;
  // Under a consistent view the keys follow the rows as the view reads them: the log no further
  // than the view's start.
  const int64_t limit = ReadView::changeLogLimit(table_);
  if (!ok || foreign) {
    // Damaged, from another structure, or the table was written without a log: rebuild what
    // can be read of the definitions.
    if (!ok && defs.empty()) {
      // Not one definition could be read, so there is nothing to rebuild from and the set stays
      // empty.
      tags_.clear();
      return;
    }
    tags_.clear();
    for (const TagDef& d : defs) {
      auto t = std::make_unique<Tag>(d, table_);
      t->build(table_);
      tags_.push_back(std::move(t));
    }
    count_ = table_.recordCount();
    struct stat st {};
    // The rebuilt keys already reflect the rows as read now, so the log is taken as consumed to
    // its end.
    logPos_ = ::stat(QFile::encodeName(logPath_).constData(), &st) == 0 ? st.st_size : 0;
    // Under a view the rows were read as of its start, so later log entries must still be replayed
    // afterwards.
    if (limit >= 0) logPos_ = std::min(logPos_, limit);
    dirty_ = true;
    return;
  }
  count_ = count;
  logPos_ = stamped;
  if (limit >= 0 && stamped > limit) {
    // Saved by another workstation after the view began: the rows it re-keyed since are keyed
    // again from the view, and read again from the log once the view is over.
    markLogged(limit, stamped);
    logPos_ = limit;
  }
  sync();
}

// Marks the records named in the log between two byte positions and returns how many bytes were
// used. The caller advances logPos_ by that amount, so a failed open or seek returns 0 and the
// same range is tried again next time.
int64_t TagSet::markLogged(int64_t from, int64_t to) {
  QFile f(logPath_);
  if (to <= from || !f.open(QIODevice::ReadOnly) || !f.seek(from)) return 0;
  QByteArray b = f.read(to - from);
  // Entries are 4 bytes each, and a partly written last one is left for later: of 10 new bytes 8
  // are used.
  qsizetype whole = b.size() / 4 * 4;
  for (qsizetype i = 0; i < whole; i += 4) {
    uint32_t r;
    std::memcpy(&r, b.constData() + i, 4);
    for (auto& t : tags_) t->markChanged(r);
  }
  dirty_ = true;
  return whole;
}

Tag* TagSet::find(const QString& name) {
  for (auto& t : tags_)
    if (t->def().name.compare(name, Qt::CaseInsensitive) == 0) return t.get();
  return nullptr;
}

Tag& TagSet::create(const TagDef& def) {
  if (table_.mode() != OpenMode::Exclusive)
    throw Error(QStringLiteral("Для создания тега таблица должна быть открыта монопольно"), table_.path());
  // The new tag is built before the old one of the same name is dropped, so a bad expression
  // throws and leaves the old tag in place.
  auto t = std::make_unique<Tag>(def, table_);
  t->build(table_);
  drop(def.name);
  tags_.push_back(std::move(t));
  ::truncate(QFile::encodeName(logPath_).constData(), 0);
  logPos_ = 0;
  count_ = table_.recordCount();
  write();
  return *tags_.back();
}

void TagSet::drop(const QString& name) {
  auto it = std::remove_if(tags_.begin(), tags_.end(),
                           [&](const auto& t) { return t->def().name.compare(name, Qt::CaseInsensitive) == 0; });
  if (it != tags_.end()) {
    tags_.erase(it, tags_.end());
    dirty_ = true;
  }
}

void TagSet::reindex() {
  for (auto& t : tags_) t->build(table_);
  // The log is emptied only under exclusive access, since other users of the table keep their own
  // positions in it. Otherwise logPos_ stays, and entries read again merely re-key records that
  // are already right.
  if (table_.mode() == OpenMode::Exclusive) {
    ::truncate(QFile::encodeName(logPath_).constData(), 0);
    logPos_ = 0;
  }
  count_ = table_.recordCount();
  write();
}

// Only notes the record; its key is computed later, in apply(), so many writes to one record cost
// one new key.
void TagSet::recordWritten(uint32_t recno) {
  if (tags_.empty()) return;  // a table without tags gets no tag file
  for (auto& t : tags_) t->markChanged(recno);
  dirty_ = true;
}

void TagSet::sync() {
  if (tags_.empty()) return;
  struct stat st {};
  int64_t size = ::stat(QFile::encodeName(logPath_).constData(), &st) == 0 ? st.st_size : 0;
  if (size < logPos_) {
    // The log was emptied by a rebuild elsewhere: take the new tag file.
    load();
    return;
  }
  const int64_t limit = ReadView::changeLogLimit(table_);
  // Log entries past the view's limit are left unread, but the end never falls below logPos_, so
  // the position does not move back.
  if (limit >= 0) size = std::min(size, std::max(limit, logPos_));
  if (size > logPos_) logPos_ += markLogged(logPos_, size);
  uint32_t count = table_.recordCount();
  // Added or removed records change the tags even without a log entry, so the file must be saved
  // again.
  if (count != count_) dirty_ = true;
  // Runs after the marking above, so log entries and this set's own writes are merged in the same
  // pass.
  for (auto& t : tags_) t->apply(table_);
  count_ = count;
}

void TagSet::save() {
  // An empty set is written only if a tag file exists, so that dropped tags disappear from it too.
  if (!dirty_ || (tags_.empty() && !QFileInfo::exists(tagPath_))) return;
  sync();
  write();
}

// Makes the next load() rebuild the tags without opening the table here. Only the log position is
// overwritten; the definitions stay readable, and load() needs them for the rebuild.
void TagSet::markStale(const QString& tablePath) {
  const QString path = sibling(tablePath, QStringLiteral("otx"));
  QFile in(path);
  if (!in.open(QIODevice::ReadOnly)) return;  // no tags: nothing to rebuild
  QByteArray b = in.readAll();
  in.close();
  if (b.size() < 24 || std::memcmp(b.constData(), kMagic, 8) != 0) return;  // rebuilt on open anyway
  // The change log position it was written at: past the end of any log, so it reads as a tag
  // file of other changes.
  const int64_t past = std::numeric_limits<int64_t>::max();
  // Offset 16 follows the 8-byte signature and two 4-byte counts; it must move along with the
  // header that write() produces.
  std::memcpy(b.data() + 16, &past, 8);  // as the low and high words are stored, little-endian
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(b) != b.size() || !f.commit())
    throw Error(QStringLiteral("Файл тегов не записан"), path);
}

void TagSet::write() {
  QByteArray b(kMagic, 8);
  putU32(b, static_cast<uint32_t>(tags_.size()));
  putU32(b, count_);
  // The 64-bit position is stored as low and high halves, which load() joins again.
  putU32(b, static_cast<uint32_t>(logPos_ & 0xFFFFFFFF));
  putU32(b, static_cast<uint32_t>(logPos_ >> 32));
  for (const auto& t : tags_) b.append(t->serialize());
  // QSaveFile replaces the target only on commit, so a failed write leaves the previous tag file
  // whole.
  QSaveFile f(tagPath_);
  if (!f.open(QIODevice::WriteOnly) || f.write(b) != b.size() || !f.commit())
    throw Error(QStringLiteral("Файл тегов не записан"), tagPath_);
  // Reached only after a successful commit; after an error the set stays dirty and a later save
  // tries again.
  dirty_ = false;
}

// ---------------------------------------------------------------- stand-alone

std::shared_ptr<Tag> IndexFile::create(DbfTable& table, const QString& path, const TagDef& def) {
  auto t = std::make_shared<Tag>(def, table);
  t->build(table);
  // Only the signature comes before the tag, with no counts or log position, so open() starts
  // reading at byte 8. A tag file of TagSet has a longer header and is not interchangeable with
  // this one.
  QByteArray b(kMagic, 8);
  b.append(t->serialize());
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(b) != b.size() || !f.commit())
    throw Error(QStringLiteral("Индексный файл не записан"), path);
  return t;
}

std::shared_ptr<Tag> IndexFile::open(DbfTable& table, const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) throw Error(QStringLiteral("Индексный файл не открывается"), path);
  QByteArray b = f.readAll();
  qsizetype pos = 8;
  if (b.size() < 8 || std::memcmp(b.constData(), kMagic, 8) != 0)
    throw Error(QStringLiteral("Файл не является индексом или повреждён"), path);
  auto t = Tag::deserialize(b, pos, table);
  if (!t) throw Error(QStringLiteral("Индексный файл повреждён"), path);
  std::shared_ptr<Tag> out(std::move(t));
  // A table newer than the index file means the stored keys may be out of date. The rebuild
  // happens in memory only; the file on disk is not rewritten here.
  if (mtimeNs(table.path()) > mtimeNs(path)) out->build(table);
  return out;
}

}  // namespace orve::engine
