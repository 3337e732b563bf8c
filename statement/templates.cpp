#include "statement/templates.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <unordered_set>

#include "platform/core/codepage.h"
#include "platform/core/paths.h"
#include "platform/dbf/rawscan.h"
#include "platform/engine/cursor.h"
#include "platform/ui/interaction.h"
#include "shell/areas.h"
#include "shell/state.h"
#include "statement/editor.h"
#include "statement/opening.h"
#include "statement/posting.h"

namespace orve::statement {

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }
QString l1(const char* s) { return QString::fromLatin1(s); }
QString pad(const QString& s, int w) { return s.left(w).leftJustified(w, QLatin1Char(' ')); }
QString chars(const QString& s, int from, int n) { return s.mid(from - 1, n); }
bool filled(const QString& s) { return !s.trimmed().isEmpty(); }

// A table of the folder by name, or nullptr when it is missing or cannot be read.
std::unique_ptr<DbfTable> openIn(const QString& folder, const QString& name) {
  try {
    const QString p = paths::resolveIn(folder, name);
    if (!QFileInfo::exists(p)) return nullptr;
    return DbfTable::open(p, OpenMode::Shared);
  } catch (const Error&) {
    return nullptr;
  }
}

void forgetFields();
void each(DbfTable* t, const std::function<void(const DbfRecord&)>& f) {
  forgetFields();
  if (t == nullptr) return;
  t->scan([&](const DbfRecord& r) {
    if (!r.deleted()) f(r);
    return true;
  });
}
// A field's text by name; the indexes of the last table read are kept, since a build reads
// the same few dozen fields of every posting.
// The indexes are dropped whenever a scan begins, since a table opened later may take the
// address of one let go.
thread_local const DbfTable* cachedTable = nullptr;
thread_local QHash<QByteArray, int> cachedIndexes;
void forgetFields() {
  cachedTable = nullptr;
  cachedIndexes.clear();
}
QString text(const DbfRecord& r, const char* f) {
  const DbfTable*& table = cachedTable;
  QHash<QByteArray, int>& indexes = cachedIndexes;
  if (r.table() != table) {
    table = r.table();
    indexes.clear();
  }
  if (table == nullptr) return {};
  const QByteArray name = QByteArray::fromRawData(f, static_cast<qsizetype>(qstrlen(f)));
  auto it = indexes.constFind(name);
  if (it == indexes.constEnd()) it = indexes.insert(QByteArray(f), table->fieldIndex(l1(f)));
  return *it >= 0 ? r.text(*it) : QString();
}

// Rows compared field by field as the tables order texts.
using Row = std::vector<QString>;
bool rowLess(const Row& a, const Row& b, size_t n) {
  for (size_t i = 0; i < n && i < a.size() && i < b.size(); ++i) {
    const int c = compareText(a[i], b[i]);
    if (c != 0) return c < 0;
  }
  return false;
}

// `rows` in rowLess's order of their first `n` values, stable: each row's sort key is built once.
void sortRows(std::vector<Row>& rows, size_t n) {
  std::vector<std::pair<QByteArray, size_t>> keys(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    keys[i].second = i;
    for (size_t f = 0; f < n && f < rows[i].size(); ++f) appendSortKey(keys[i].first, rows[i][f]);
  }
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Row> out;
  out.reserve(rows.size());
  for (const auto& k : keys) out.push_back(std::move(rows[k.second]));
  rows = std::move(out);
}

// Writes the rows `next` gives (values by field order, false after the last) as the table at
// `path`, anew and renamed over the old one; a table another workstation holds open stays as it
// is. False when it was not written.
bool writeTable(const QString& path, const std::vector<DbfField>& fields, const std::function<bool(Row&)>& next) {
  if (QFileInfo::exists(path)) {
    try {
      auto held = DbfTable::open(path, OpenMode::Exclusive);
    } catch (const Error&) {
      return false;
    }
  }
  try {
    replaceWhole(path, path + QStringLiteral(".new$"), fields, [&](DbfTable& t) {
      std::vector<DbfRecord> batch;
      Row r;
      std::string bytes;
      while (next(r)) {
        DbfRecord d = t.blank();
        for (size_t i = 0; i < r.size() && i < fields.size(); ++i) {
          const DbfField& f = t.field(static_cast<int>(i));
          if (f.type == 'C' && (f.flags & 0x06) == 0) {  // a plain text: its bytes, cut or padded to the width
            bytes.resize(static_cast<size_t>(f.width));
            encodeInto(t.textCodePage(), r[i], bytes.data(), f.width);
            d.setBytes(static_cast<int>(i), bytes);
          } else {
            d.set(static_cast<int>(i), Value(r[i].size() > fields[i].width ? r[i].left(fields[i].width) : r[i]));
          }
        }
        batch.push_back(std::move(d));
        if (batch.size() == 1024) t.append(std::exchange(batch, {}));
      }
      t.append(batch);
    });
  } catch (const Error&) {
    return false;
  }
  return true;
}
bool writeTable(const QString& path, const std::vector<DbfField>& fields, const std::vector<Row>& rows) {
  size_t i = 0;
  return writeTable(path, fields, [&](Row& r) {
    if (i == rows.size()) return false;
    r = rows[i++];
    return true;
  });
}

// The names of codes and correspondences, read once per build.
struct Names {
  QHash<QString, QString> revenue, section, source;
  struct Corr {
    QString im, prd, prk;
  };
  QHash<QString, Corr> corr;
  void load(const QString& folder) {
    auto tsp2n = openIn(folder, QStringLiteral("tsp2n.dbf"));
    each(tsp2n.get(), [&](const DbfRecord& r) {
      const QString k = text(r, "rasd").trimmed();
      if (!revenue.contains(k)) revenue.insert(k, text(r, "im"));
    });
    auto tsp1n = openIn(folder, QStringLiteral("tsp1n.dbf"));
    each(tsp1n.get(), [&](const DbfRecord& r) { section.insert(text(r, "rasd").trimmed(), text(r, "im")); });
    auto tsp15 = openIn(folder, QStringLiteral("tsp15.dbf"));
    each(tsp15.get(), [&](const DbfRecord& r) { source.insert(text(r, "ist").trimmed(), text(r, "im")); });
    auto tsp4 = openIn(folder, QStringLiteral("tsp4.dbf"));
    each(tsp4.get(), [&](const DbfRecord& r) {
      corr.insert(corrKey(text(r, "nd"), text(r, "prd"), text(r, "nk"), text(r, "prk")),
                  {text(r, "im"), text(r, "prd").trimmed(), text(r, "prk").trimmed()});
    });
  }
  static QString corrKey(const QString& nd, const QString& prd, const QString& nk, const QString& prk) {
    return nd.trimmed() + u'|' + prd.trimmed() + u'|' + nk.trimmed() + u'|' + prk.trimmed();
  }
  // The group of a correspondence: its kinds "1"/"2" first, then "3", else "4".
  QString group(const QString& nd, const QString& prd, const QString& nk, const QString& prk) const {
    auto it = corr.find(corrKey(nd, prd, nk, prk));
    if (it == corr.end()) return QStringLiteral("4");
    const QString d = it->prd, k = it->prk;
    if (d == u"1" || d == u"2") return d;
    if (k == u"1" || k == u"2") return k;
    if (d == u"3" || k == u"3") return QStringLiteral("3");
    return QStringLiteral("4");
  }
  // The name of a code with its kind digit in front ("1 ", "2 ", "3 ").
  QString code(const QString& kindCode, int adminWidth) const {
    const QChar kind = kindCode.isEmpty() ? QChar() : kindCode[0];
    const QString body = kindCode.mid(2);
    if (kind == u'1') return revenue.value(body.trimmed());
    if (kind == u'3') return source.value(body.trimmed());
    if (kind == u'2') return section.value(body.mid(adminWidth).trimmed().left(4));
    return {};
  }
};

const char* kGroupTitles[] = {"Доходы бюджета", "Расходы бюджета", "ИФДБ бюджета", "Прочие корреспонденции"};

const QString kProgressTitle = u("Шаблоны ввода");
const QString kProgressText = u("Отбор проводок для шаблонов");
constexpr char kBlanks[] = "        ";
constexpr uint32_t kProgressEvery = 1u << 16;  // postings between two steps of the progress window

// A set of byte strings kept back to back in one block, found through a table of open slots that
// holds a part of each one's hash: a look-up reads the slot and, on a likely match, the bytes,
// where a node-based set reads a bucket, a node and a string.
class ByteStrings {
 public:
  // True when `key` was not in the set (it is now).
  bool insert(std::string_view key) {
    if ((count_ + 1) * 2 > slots_.size()) grow();
    const uint64_t h = raw::BytesHash{}(key);
    for (size_t i = h & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
      const uint64_t slot = slots_[i];
      if (slot == 0) {
        slots_[i] = (h & kHigh) | (count_ + 1);
        starts_.push_back(bytes_.size());
        bytes_.append(key);
        ++count_;
        return true;
      }
      if ((slot & kHigh) == (h & kHigh) && at(static_cast<uint32_t>(slot) - 1) == key) return false;
    }
  }

 private:
  static constexpr uint64_t kHigh = 0xFFFFFFFF00000000ull;
  std::string_view at(uint32_t i) const {
    const size_t from = starts_[i], to = i + 1 < starts_.size() ? starts_[i + 1] : bytes_.size();
    return std::string_view(bytes_).substr(from, to - from);
  }
  void grow() {
    std::vector<uint64_t> table(std::max<size_t>(1024, slots_.size() * 2), 0);
    for (uint32_t n = 0; n < count_; ++n) {
      const uint64_t h = raw::BytesHash{}(at(n));
      size_t i = h & (table.size() - 1);
      while (table[i] != 0) i = (i + 1) & (table.size() - 1);
      table[i] = (h & kHigh) | (n + 1);
    }
    slots_ = std::move(table);
  }
  std::vector<uint64_t> slots_;
  std::vector<size_t> starts_;
  std::string bytes_;
  uint32_t count_ = 0;
};

// The postings the short and posting templates come from.
// With `readFields`, a posting whose bytes in those fields repeat an earlier posting's is passed
// over: it would give the caller nothing new (the fields must hold the six coded-side fields).
// The test for a repeat is made on the record's bytes (each field without its trailing blanks,
// after its length), so only new combinations are decoded.
// A `td01` of more than a few steps shows its progress; false when the user cancelled it.
bool eachCodedPosting(const QString& folder, const std::function<void(const DbfRecord&)>& f,
                      const std::vector<const char*>& readFields = {}) {
  auto td01 = openIn(folder, QStringLiteral("td01.dbf"));
  std::vector<raw::Slice> slices;
  if (td01)
    for (const char* n : readFields)
      if (const int i = td01->fieldIndex(QString::fromLatin1(n)); i >= 0) slices.push_back(raw::slice(*td01, i));
  const uint32_t count = td01 ? td01->recordCount() : 0;
  std::unique_ptr<ui::Progress> progress;
  if (count / kProgressEvery > 4)
    progress = ui::interaction().progress(kProgressTitle, kProgressText, static_cast<int>(count / kProgressEvery), true);
  bool cancelled = false;
  ByteStrings seen;
  std::string key;
  forgetFields();
  if (td01) td01->scan([&](const DbfRecord& r) {
    if (progress && r.recno() % kProgressEvery == 0 && !progress->step(static_cast<int>(r.recno() / kProgressEvery))) {
      cancelled = true;
      return false;
    }
    if (r.deleted()) return true;
    if (!slices.empty()) {
      key.clear();
      for (const raw::Slice& s : slices) {
        const std::string_view b = raw::bytes(r, s);
        size_t n = b.size();
        while (n >= 8 && std::memcmp(b.data() + n - 8, kBlanks, 8) == 0) n -= 8;
        while (n > 0 && b[n - 1] == ' ') --n;
        key.push_back(static_cast<char>(n));
        key.append(b.data(), n);
      }
      if (!seen.insert(key)) return true;
    }
    for (const char* c : {"rasdd", "ist", "rasdr", "rasdd1", "ist1", "rasdr1"})
      if (filled(text(r, c))) {
        f(r);
        return true;
      }
    return true;
  });
  if (progress) progress->finish();
  return !cancelled;
}

bool us510Side(const QString& nk, const QString& us510) {
  const QString a = chars(nk, 7, 3);
  return !a.trimmed().isEmpty() && a == chars(us510, 18, 3);
}

}  // namespace

// ---- Layouts ----

std::vector<DbfField> qpolnFields(int dkdWidth, int kimWidth) {
  return {DbfField::C(QStringLiteral("bk"), 40), DbfField::C(QStringLiteral("im"), 254), DbfField::C(QStringLiteral("gr"), 5),
          DbfField::C(QStringLiteral("dkd"), std::max(30, dkdWidth)), DbfField::C(QStringLiteral("kim"), std::max(30, kimWidth))};
}

std::vector<DbfField> qshabFields() {
  return {DbfField::C(QStringLiteral("prdk"), 1),   DbfField::C(QStringLiteral("nd"), 10),  DbfField::C(QStringLiteral("prd"), 1),
          DbfField::C(QStringLiteral("nk"), 10),    DbfField::C(QStringLiteral("prk"), 1),  DbfField::C(QStringLiteral("bk"), 40),
          DbfField::C(QStringLiteral("bk1"), 40),   DbfField::C(QStringLiteral("adm"), 3),  DbfField::C(QStringLiteral("pvid"), 10),
          DbfField::C(QStringLiteral("dkd"), 80),   DbfField::C(QStringLiteral("dkd1"), 80), DbfField::C(QStringLiteral("kim"), 30),
          DbfField::C(QStringLiteral("kim1"), 30),  DbfField::C(QStringLiteral("im"), 254), DbfField::C(QStringLiteral("rbkr"), 100),
          DbfField::C(QStringLiteral("bk111"), 110)};
}

std::vector<DbfField> qshab1Fields() {
  return {DbfField::C(QStringLiteral("prdk"), 1),  DbfField::C(QStringLiteral("bk"), 60),   DbfField::C(QStringLiteral("nd"), 14),
          DbfField::C(QStringLiteral("prd"), 1),   DbfField::C(QStringLiteral("bk1"), 60),  DbfField::C(QStringLiteral("nk"), 14),
          DbfField::C(QStringLiteral("prk"), 1),   DbfField::C(QStringLiteral("st"), 5),    DbfField::C(QStringLiteral("st1"), 5),
          DbfField::C(QStringLiteral("adm"), 3),   DbfField::C(QStringLiteral("pvid"), 5),  DbfField::C(QStringLiteral("pvid1"), 5),
          DbfField::C(QStringLiteral("dkd"), 50),  DbfField::C(QStringLiteral("dkd1"), 50), DbfField::C(QStringLiteral("kim"), 30),
          DbfField::C(QStringLiteral("kim1"), 30), DbfField::C(QStringLiteral("im"), 254),  DbfField::C(QStringLiteral("rasd"), 40),
          DbfField::C(QStringLiteral("rasd1"), 40), DbfField::C(QStringLiteral("deb"), 10), DbfField::C(QStringLiteral("kre"), 10),
          DbfField::C(QStringLiteral("kod"), 100)};
}

bool ensureQshabKim(const QString& realPath) {
  if (!QFileInfo::exists(realPath)) return false;
  bool has = false;
  {
    auto t = DbfTable::open(realPath, OpenMode::ReadOnly);
    has = t->fieldIndex(QStringLiteral("kim")) >= 0;
  }
  if (has) return false;
  addColumn(realPath, DbfField::C(QStringLiteral("kim"), 30));
  addColumn(realPath, DbfField::C(QStringLiteral("kim1"), 30));
  return true;
}

TemplateInput TemplateInput::fromState() {
  TemplateInput in;
  in.databaseFolder = paths::resolve(shell::puth.get());
  in.stationFolder = paths::resolve(shell::dfoxus.get());
  in.kolscst = shell::kolscst.get() > 0 ? shell::kolscst.get() : 10;
  in.st = st_.get() > 0 ? st_.get() : 3;
  in.us510 = statement::us510.get();
  return in;
}

// ---- A. Full templates ----

QString buildFull(const TemplateInput& in) {
  const QString path = paths::resolveIn(in.databaseFolder, QStringLiteral("qPOLN.dbf"));
  std::vector<Row> rows;  // bk, im, gr, dkd, kim
  // Organisations and their group headings.
  auto org = openIn(in.databaseFolder, QStringLiteral("bsporg1.dbf"));
  auto gruppa = openIn(in.databaseFolder, QStringLiteral("gruppa.dbf"));
  QHash<QString, QString> groupNames;
  each(gruppa.get(), [&](const DbfRecord& r) { groupNames.insert(text(r, "grup").trimmed(), text(r, "im")); });
  std::map<QString, bool> groups;
  each(org.get(), [&](const DbfRecord& r) {
    if (text(r, "iskl").trimmed() == u"-") return;
    QString g = text(r, "grup").trimmed();
    if (g.isEmpty()) g = QStringLiteral("___");
    g = pad(g, 3);
    groups[g] = true;
    rows.push_back({QStringLiteral(" _") + g + u' ' + pad(text(r, "nrs"), 20) + u' ' + pad(text(r, "nomb"), 3),
                    text(r, "korg").trimmed(), QString(), QString(), QString()});
  });
  if (!groups.empty()) {
    for (Row& r : rows) r[2].clear();
    for (const auto& [g, _] : groups) {
      const QString name = groupNames.value(g.trimmed());
      rows.push_back({QStringLiteral(" _") + g + u' ', name.trimmed().isEmpty() ? g.trimmed() + u(" ГРУППА") : name.trimmed(), g,
                      QString(), QString()});
    }
  }
  // Revenue codes: with their additional classification and kind of funds, and once plain.
  auto tsp2n = openIn(in.databaseFolder, QStringLiteral("tsp2n.dbf"));
  int dkdWidth = 50, kimWidth = 30;
  if (tsp2n) {
    if (int i = tsp2n->fieldIndex(QStringLiteral("dkd")); i >= 0) dkdWidth = tsp2n->field(i).width;
    if (int i = tsp2n->fieldIndex(QStringLiteral("kim")); i >= 0) kimWidth = tsp2n->field(i).width;
  }
  auto revenueRows = [&](bool flaggedOnly) {
    std::vector<Row> out;
    each(tsp2n.get(), [&](const DbfRecord& r) {
      const QString code = text(r, "rasd").trimmed();
      if (code.size() != 20) return;
      const QString iskl = text(r, "iskl").trimmed();
      if (flaggedOnly && iskl != u"+" && iskl != u"0") return;
      out.push_back({QStringLiteral("1 ") + code, text(r, "im").trimmed(), QString(), rtrim(text(r, "dkd")), rtrim(text(r, "kim"))});
    });
    return out;
  };
  std::vector<Row> revenue = in.shortView ? revenueRows(true) : std::vector<Row>{};
  if (revenue.empty()) revenue = revenueRows(false);
  {
    std::map<QString, QString> plain;
    for (const Row& r : revenue) plain.emplace(r[0], r[1]);
    for (const auto& [bk, im] : plain) revenue.push_back({bk, im, QString(), QString(), QString()});
  }
  rows.insert(rows.end(), revenue.begin(), revenue.end());
  // Expense codes of the budget code grid.
  if (auto grid = openIn(in.stationFolder, QStringLiteral("filsetka.dbf"))) {
    each(grid.get(), [&](const DbfRecord& r) {
      const QString sec = text(r, "rasd").trimmed();
      if (sec.isEmpty() || chars(sec, 3, 2) == u"00") return;
      const QString st = text(r, "st").trimmed(), cst = text(r, "cst").trimmed(), cstv = text(r, "cstv").trimmed(),
                    pvid = text(r, "pvid").trimmed();
      const bool sectionRow = st.isEmpty() && cst.isEmpty() && cstv.isEmpty() && pvid.isEmpty();
      if (st.isEmpty() && !sectionRow) return;
      const QString bk = QStringLiteral("2 ") + pad(sec, 5) +
                         (cst.isEmpty() ? QString(in.kolscst, u'0') + u' ' : pad(cst, in.kolscst + 1)) +
                         (cstv.isEmpty() ? QStringLiteral("000 ") : pad(cstv, 4)) + pad(pvid, 5) +
                         (st.isEmpty() ? QStringLiteral("000 ") : pad(st, 4));
      rows.push_back({bk, text(r, "im").trimmed(), sectionRow ? sec : QString(), QString(), QString()});
    });
  }
  // Source codes.
  auto tsp15 = openIn(in.databaseFolder, QStringLiteral("tsp15.dbf"));
  auto sourceRows = [&](bool flaggedOnly) {
    std::vector<Row> out;
    each(tsp15.get(), [&](const DbfRecord& r) {
      const QString iskl = text(r, "iskl").trimmed();
      if (flaggedOnly && (!filled(text(r, "ist")) || (iskl != u"+" && iskl != u"0"))) return;
      out.push_back({QStringLiteral("3 ") + text(r, "ist").trimmed(), text(r, "im").trimmed(), QString(), QString(), QString()});
    });
    return out;
  };
  std::vector<Row> sources = in.shortView ? sourceRows(true) : std::vector<Row>{};
  if (sources.empty()) sources = sourceRows(false);
  rows.insert(rows.end(), sources.begin(), sources.end());
  // One row per bk, dkd, kim, in that order.
  std::vector<Row> out;
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return rowLess({a[0], a[3], a[4]}, {b[0], b[3], b[4]}, 3);
  });
  for (const Row& r : rows)
    if (out.empty() || rowLess({out.back()[0], out.back()[3], out.back()[4]}, {r[0], r[3], r[4]}, 3)) out.push_back(r);
  writeTable(path, qpolnFields(dkdWidth, kimWidth), out);
  return QFileInfo::exists(path) ? path : QString();
}

// ---- B. Short templates ----

namespace {

// Every field a short template row is made of (both sides, the codes, the kinds of funds and
// the first posting's sub-kind and administrator).
const std::vector<const char*> kShortFields = {
    "nd",    "prd",    "nk",   "prk",   "kim",  "kim1",  "rk",   "rk1",    "rasdd", "rasdd1", "ist",   "ist1",
    "rasdr", "rasdr1", "cst",  "cst1",  "cstv", "cstv1", "pvid", "pvid1",  "st",    "st1",    "dkd",   "dkd1",
    "dkdr",  "dkdr1",  "rasddr", "rasddr1"};

// The places of the fields of one side of a posting ("" or "1" after each name), -1 when absent.
struct SideFields {
  int rasdd, ist, rasdr, rk, cst, cstv, pvid, st, dkd, dkdr, rasddr;
  SideFields(const DbfTable& t, const QString& s) {
    auto f = [&](const char* n) { return t.fieldIndex(QString::fromLatin1(n) + s); };
    rasdd = f("rasdd"), ist = f("ist"), rasdr = f("rasdr"), rk = f("rk"), cst = f("cst"), cstv = f("cstv"), pvid = f("pvid"),
    st = f("st"), dkd = f("dkd"), dkdr = f("dkdr"), rasddr = f("rasddr");
  }
};
QString at(const DbfRecord& r, int field) { return field >= 0 ? r.text(field) : QString(); }

// The code of one side of a posting in the short templates' layout ("" without one).
QString shortCode(const DbfRecord& r, const SideFields& f, const TemplateInput& in) {
  if (const QString v = at(r, f.rasdd); filled(v)) return QStringLiteral("1 ") + pad(v, 20) + QString(10, u' ');
  if (const QString v = at(r, f.ist); filled(v)) return QStringLiteral("3 ") + pad(v, 20) + QString(10, u' ');
  if (const QString v = at(r, f.rasdr); filled(v))
    return QStringLiteral("2 ") + pad(at(r, f.rk), 3) + u' ' + pad(v, 5) + pad(at(r, f.cst), in.kolscst + 1) +
           pad(at(r, f.cstv), 4) + pad(at(r, f.pvid), 5) + pad(at(r, f.st), in.st + 1);
  return {};
}
QString shortDkd(const DbfRecord& r, const SideFields& f) {
  if (filled(at(r, f.rasdd))) return rtrim(at(r, f.dkd)) + QString(20, u' ');
  return at(r, f.rasddr).trimmed() + QString(4, u' ') + rtrim(at(r, f.dkdr));
}
QString bare(const QString& kindCode) { return kindCode.mid(2).trimmed(); }

}  // namespace

namespace {

// Texts appended one after another so that the bytes (memcmp) order them as compareText does,
// text by text, at about a byte a character: each text without its trailing blanks, in cp1251,
// NUL and '?' followed by 1, a character cp1251 lacks as '?', 2 and its code, and 0 0 at the end.
void appendOrdered(std::string& key, const QString& s) {
  const qsizetype n = rtrim(s).size();
  for (qsizetype i = 0; i < n; ++i) {
    const int b = cp1251Byte(s[i]);
    if (b < 0) {
      const char16_t c = s[i].unicode();
      key.append({'?', '\x02', static_cast<char>(c >> 8), static_cast<char>(c & 0xff)});
      continue;
    }
    key.push_back(static_cast<char>(b));
    if (b == 0 || b == '?') key.push_back('\x01');
  }
  key.append(2, '\0');
}
// The next text of `key` (as appendOrdered put it); `key` moves past it.
QString takeOrdered(std::string_view& key) {
  std::string bytes;
  QString out;
  size_t i = 0;
  auto flush = [&] {
    out += fromCp1251(bytes);
    bytes.clear();
  };
  while (i < key.size()) {
    const char b = key[i];
    if (b == '\0' && key[i + 1] == '\0') {
      i += 2;
      break;
    }
    if ((b == '\0' || b == '?') && key[i + 1] == '\x01') {
      bytes.push_back(b);
      i += 2;
    } else if (b == '?' && key[i + 1] == '\x02') {
      flush();
      out += QChar(static_cast<char16_t>((static_cast<unsigned char>(key[i + 2]) << 8) | static_cast<unsigned char>(key[i + 3])));
      i += 4;
    } else {
      bytes.push_back(b);
      ++i;
    }
  }
  flush();
  key.remove_prefix(i);
  return out;
}

// A row of the short templates held as its sort fields, ordered bytes in the table's order
// (prdk nd prd nk prk bk bk1 | adm pvid | dkd dkd1 kim kim1), then its kind: the rows of a
// correspondence, of a code combination and of a group heading, which the sort keeps in that
// order when their fields are alike. Two code rows are one when all but adm and pvid are alike.
struct ShortRow {
  std::string key;
  uint16_t first = 0, second = 0;  // where adm and dkd begin
  std::string_view head() const { return std::string_view(key).substr(0, first); }
  std::string_view tail() const { return std::string_view(key).substr(second); }
  std::string_view middle() const { return std::string_view(key).substr(first, second - first); }
};
enum ShortKind : char { kCorrRow = 0, kCodeRow = 1, kGroupRow = 2 };

// A text made of a few fields of a posting, made once per distinct bytes of those fields: the
// code of a side and the correspondence repeat from combination to combination.
class OncePerBytes {
 public:
  void use(const DbfTable& t, std::initializer_list<int> fields) {
    slices_.clear();
    for (const int i : fields)
      if (i >= 0) slices_.push_back(raw::slice(t, i));
    made_.clear();
  }
  template <class Make>
  const QString& get(const DbfRecord& r, const Make& make) {
    key_.clear();
    for (const raw::Slice& s : slices_) raw::append(key_, r, s);
    auto it = made_.find(std::string_view(key_));
    if (it == made_.end()) it = made_.emplace(key_, make()).first;
    return it->second;
  }

 private:
  std::vector<raw::Slice> slices_;
  std::string key_;
  raw::BytesMap<QString> made_;
};

ShortRow shortRow(const QString* fields, ShortKind kind) {
  ShortRow r;
  for (int i = 0; i < 7; ++i) appendOrdered(r.key, fields[i]);
  r.first = static_cast<uint16_t>(r.key.size());
  for (int i = 7; i < 9; ++i) appendOrdered(r.key, fields[i]);
  r.second = static_cast<uint16_t>(r.key.size());
  for (int i = 9; i < 13; ++i) appendOrdered(r.key, fields[i]);
  r.key.push_back(kind);
  return r;
}
bool shortRowLess(const ShortRow& a, const ShortRow& b) {
  if (const int c = a.head().compare(b.head()); c != 0) return c < 0;
  if (const int c = a.middle().compare(b.middle()); c != 0) return c < 0;
  return a.tail() < b.tail();
}

}  // namespace

QString buildShort(const TemplateInput& in) {
  const QString path = paths::resolveIn(in.databaseFolder, QStringLiteral("qshab.dbf"));
  Names names;
  names.load(in.databaseFolder);
  // The rows, each as its ordered bytes; the code rows are told apart by all their fields but
  // adm and pvid, which come from the first posting of the combination.
  std::vector<ShortRow> rows;
  const auto hash = [&](uint32_t i) { return raw::BytesHash{}(rows[i].head()) * 31 + raw::BytesHash{}(rows[i].tail()); };
  const auto same = [&](uint32_t a, uint32_t b) { return rows[a].head() == rows[b].head() && rows[a].tail() == rows[b].tail(); };
  std::unordered_set<uint32_t, decltype(hash), decltype(same)> codeRows(1024, hash, same);
  std::map<QString, Row> corr;
  const DbfTable* table = nullptr;
  std::optional<SideFields> debit, credit;
  int fnd = -1, fprd = -1, fnk = -1, fprk = -1, fkim = -1, fkim1 = -1;
  // Places of the fields a row takes from td01 as they stand, and their widths there.
  int padTo[13] = {};
  OncePerBytes group, code[2], dkd[2];
  const bool complete = eachCodedPosting(in.databaseFolder, [&](const DbfRecord& r) {
    if (r.table() != table) {
      table = r.table();
      debit.emplace(*table, QString());
      credit.emplace(*table, QStringLiteral("1"));
      fnd = table->fieldIndex(QStringLiteral("nd")), fprd = table->fieldIndex(QStringLiteral("prd")),
      fnk = table->fieldIndex(QStringLiteral("nk")), fprk = table->fieldIndex(QStringLiteral("prk")),
      fkim = table->fieldIndex(QStringLiteral("kim")), fkim1 = table->fieldIndex(QStringLiteral("kim1"));
      const std::pair<int, int> own[] = {{1, fnd}, {2, fprd}, {3, fnk}, {4, fprk}, {11, fkim}, {12, fkim1}};
      for (const auto& [at, f] : own) padTo[at] = f >= 0 ? table->field(f).width : 0;
      group.use(*table, {fnd, fprd, fnk, fprk});
      for (int s = 0; s < 2; ++s) {
        const SideFields& f = s == 0 ? *debit : *credit;
        code[s].use(*table, {f.rasdd, f.ist, f.rasdr, f.rk, f.cst, f.cstv, f.pvid, f.st});
        dkd[s].use(*table, {f.rasdd, f.dkd, f.rasddr, f.dkdr});
      }
    }
    const QString nd = at(r, fnd), prd = at(r, fprd), nk = at(r, fnk), prk = at(r, fprk);
    // The first posting of a correspondence is the first of a new combination too.
    const QString& g = group.get(r, [&] {
      corr.emplace(Names::corrKey(nd, prd, nk, prk), Row{nd, prd, nk, prk});
      return names.group(nd, prd, nk, prk);
    });
    // prdk nd prd nk prk bk bk1 adm pvid dkd dkd1 kim kim1
    const QString fields[13] = {g, nd, prd, nk, prk,
                                code[0].get(r, [&] { return shortCode(r, *debit, in); }),
                                code[1].get(r, [&] { return shortCode(r, *credit, in); }),
                                at(r, debit->rk), at(r, debit->pvid).left(5).trimmed() + at(r, credit->pvid).trimmed(),
                                dkd[0].get(r, [&] { return shortDkd(r, *debit); }),
                                dkd[1].get(r, [&] { return shortDkd(r, *credit); }), at(r, fkim), at(r, fkim1)};
    rows.push_back(shortRow(fields, kCodeRow));
    if (!codeRows.insert(static_cast<uint32_t>(rows.size() - 1)).second) rows.pop_back();
  }, kShortFields);
  if (!complete) return QFileInfo::exists(path) ? path : QString();
  codeRows.clear();
  codeRows.rehash(0);
  std::set<QString> groups;
  for (const auto& [_, c] : corr) {
    const QString g = names.group(c[0], c[1], c[2], c[3]);
    groups.insert(g);
    const QString fields[13] = {g, c[0], c[1], c[2], c[3]};
    rows.push_back(shortRow(fields, kCorrRow));
  }
  for (const QString& g : groups) {
    const QString fields[13] = {g, {}, {}, {}, {}, g};
    rows.push_back(shortRow(fields, kGroupRow));
  }
  // Ordered by prdk, nd, prd, nk, prk, bk, bk1, adm, pvid, dkd, dkd1, kim, kim1.
  std::vector<uint32_t> order(rows.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return shortRowLess(rows[a], rows[b]); });
  size_t next = 0;
  writeTable(path, qshabFields(), [&](Row& out) {
    if (next == order.size()) return false;
    std::string_view key = rows[order[next++]].key;
    QString k[13];
    for (QString& v : k) v = takeOrdered(key);
    for (int i = 0; i < 13; ++i)
      if (padTo[i] > 0) k[i] = k[i].leftJustified(padTo[i], u' ');
    const QString &g = k[0], &nd = k[1], &nk = k[3], &bk = k[5], &bk1 = k[6];
    QString im, rbkr, bk111;
    const bool cond = us510Side(nk, in.us510);
    if (key[0] == kGroupRow) {
      im = u(kGroupTitles[g.toInt() - 1]);
    } else if (key[0] == kCorrRow) {
      im = cond ? QString() : names.corr.value(Names::corrKey(nd, k[2], nk, k[4])).im.trimmed();
    } else {
      im = (cond ? names.code(bk1, 4) : names.code(bk, 4)).trimmed();
      rbkr = cond ? QStringLiteral("К ") + bare(bk1) + QStringLiteral("-Д ") + bare(bk)
                  : QStringLiteral("Д ") + bare(bk) + QStringLiteral("-К ") + bare(bk1);
      bk111 = pad(nd, 10) + QStringLiteral("- ") + pad(nk, 10) + bk.trimmed() + u'-' + bk1.trimmed();
    }
    // prdk nd prd nk prk bk bk1 adm pvid dkd dkd1 kim kim1 im rbkr bk111
    out.assign(std::begin(k), std::end(k));
    out.insert(out.end(), {im, rbkr, bk111});
    return true;
  });
  return QFileInfo::exists(path) ? path : QString();
}

// ---- C. Posting templates ----

namespace {

// The code of a side: kind digit and code ("1 " rasdd, "3 " ist, "2 " rk + section + item + kind).
QString postingCode(const DbfRecord& r, const QString& s, int kolscst) {
  auto f = [&](const char* n) { return text(r, (QString::fromLatin1(n) + s).toLatin1().constData()); };
  if (filled(f("rasdd"))) return QStringLiteral("1 ") + f("rasdd").trimmed();
  if (filled(f("ist"))) return QStringLiteral("3 ") + f("ist").trimmed();
  if (filled(f("rasdr")))
    return QStringLiteral("2 ") + pad(f("rk"), 3) + pad(f("rasdr"), 4) + pad(f("cst"), kolscst) + pad(f("cstv"), 3);
  return {};
}
// Every field a posting template row is made of.
const std::vector<const char*> kPostingFields = {"nd",   "prd",   "nk",  "prk",  "rasdd", "rasdd1", "ist",  "ist1", "rasdr", "rasdr1",
                                                 "rk",   "rk1",   "cst", "cst1", "cstv",  "cstv1",  "st",   "st1",  "pvid",  "pvid1",
                                                 "dkd",  "dkd1",  "kim", "kim1"};
// A code with a blank after its first three characters (revenue and source codes lose their
// KOSGU part, which goes to `st`).
QString withBlank(const QString& kindCode) {
  if (kindCode.isEmpty()) return {};
  const QString body = kindCode.mid(2);
  if (kindCode[0] == u'2') return body.left(3) + u' ' + body.mid(3);
  return body.left(3) + u' ' + body.mid(3, 14);
}
QString sideSt(const DbfRecord& r, const QString& s, const QString& kindCode) {
  if (kindCode.startsWith(u'2')) return text(r, (QStringLiteral("st") + s).toLatin1().constData()).trimmed();
  if (kindCode.isEmpty()) return {};
  return chars(kindCode.mid(2), 18, 3);
}
QString part(const QString& letter, const QString& bk, const QString& st, const QString& pvid) {
  return letter + bk.left(30) + QStringLiteral("КОСГУ") + st + (pvid.trimmed().isEmpty() ? QStringLiteral(" ") : QStringLiteral("пв") + pvid);
}

}  // namespace

QString buildPostings(const TemplateInput& in) {
  const QString path = paths::resolveIn(in.databaseFolder, QStringLiteral("qshab1.dbf"));
  Names names;
  names.load(in.databaseFolder);
  std::map<QString, Row> work;
  const bool complete = eachCodedPosting(in.databaseFolder, [&](const DbfRecord& r) {
    const QString d = postingCode(r, QString(), in.kolscst), k = postingCode(r, QStringLiteral("1"), in.kolscst);
    const Row key{d, text(r, "nd"), text(r, "prd"), k, text(r, "nk"), text(r, "prk"), sideSt(r, QString(), d),
                  sideSt(r, QStringLiteral("1"), k), text(r, "pvid"), text(r, "pvid1"), text(r, "dkd"), text(r, "dkd1"),
                  text(r, "kim"), text(r, "kim1")};
    QStringList joined;
    for (const QString& v : key) joined << rtrim(v);
    work.emplace(joined.join(u'\x01'), key);
  }, kPostingFields);
  if (!complete) return QFileInfo::exists(path) ? path : QString();
  std::vector<Row> rows;
  std::set<QString> groups;
  for (const auto& [_, k] : work) {
    const QString g = names.group(k[1], k[2], k[4], k[5]);
    if (g == u"4" || (k[0].isEmpty() && k[3].isEmpty())) continue;
    groups.insert(g);
    const bool cond = us510Side(k[4], in.us510);
    const QString im = (cond ? names.code(k[3].isEmpty() ? QString() : k[3].left(2) + k[3].mid(2).mid(3), 0)
                             : names.code(k[0].isEmpty() ? QString() : k[0].left(2) + k[0].mid(2).mid(3), 0));
    const QString rasd = withBlank(k[0]), rasd1 = withBlank(k[3]);
    const QString bk = rasd.trimmed() + QStringLiteral("  ") + k[1].trimmed();
    const QString bk1 = rasd1.trimmed() + QStringLiteral("  ") + k[4].trimmed();
    const QString nd = pad(k[0].left(1), 14), nk = pad(k[3].left(1), 14);
    const QString kod = k[6] == chars(in.us510, 18, 3)
                            ? part(QStringLiteral("к"), bk1, k[7], k[9]) + u'-' + part(QStringLiteral("д"), bk, k[6], k[8])
                            : part(QStringLiteral("д"), bk, k[6], k[8]) + u'-' + part(QStringLiteral("к"), bk1, k[7], k[9]);
    // prdk bk nd prd bk1 nk prk st st1 adm pvid pvid1 dkd dkd1 kim kim1 im rasd rasd1 deb kre kod
    rows.push_back({g, bk, nd, k[2], bk1, nk, k[5], k[6], k[7], QString(), k[8], k[9], k[10], k[11], k[12], k[13], im.trimmed(),
                    rasd, rasd1, k[1], k[4], kod});
  }
  for (const QString& g : groups) {
    Row r(22);
    r[0] = g;
    r[2] = pad(g, 14);
    r[16] = u(kGroupTitles[g.toInt() - 1]);
    rows.push_back(r);
  }
  sortRows(rows, 16);
  writeTable(path, qshab1Fields(), rows);
  return QFileInfo::exists(path) ? path : QString();
}

// ---- E. The tree ----

namespace {

class NodeList {
 public:
  bool add(const QString& key, const QString& txt, const QString& parent) {
    if (keys_.contains(key)) return false;
    keys_.insert(key);
    nodes_.push_back({key, txt, parent});
    return true;
  }
  std::vector<TemplateNode> take() { return std::move(nodes_); }

 private:
  QSet<QString> keys_;
  std::vector<TemplateNode> nodes_;
};

QString f(const DbfRecord& r, const char* n) { return text(r, n); }

QString shortKey(const DbfRecord& r) {
  return f(r, "bk111") + f(r, "dkd") + u' ' + f(r, "dkd1") + u' ' + f(r, "kim") + u' ' + f(r, "kim1");
}
QString postingKey(const DbfRecord& r) {
  return f(r, "nd") + u'-' + f(r, "nk") + f(r, "bk") + f(r, "bk1") + f(r, "st") + f(r, "st1") + f(r, "pvid") + f(r, "pvid1") +
         f(r, "dkd") + f(r, "dkd1");
}
QString fullKey(const DbfRecord& r) { return f(r, "bk").trimmed() + f(r, "dkd").trimmed() + f(r, "kim").trimmed(); }

}  // namespace

std::vector<TemplateNode> fullNodes(DbfTable& t) {
  NodeList n;
  const QString orgRoot = u("_ СПИСОК ОРГАНИЗАЦИЙ"), revRoot = u("1 ДОХОДЫ БЮДЖЕТА    "), expRoot = u("2 РАСХОДЫ БЮДЖЕТА   "),
                srcRoot = u("3 ИФДБ              ");
  n.add(orgRoot, orgRoot, {});
  QString heading, block, blockHead, section;
  each(&t, [&](const DbfRecord& r) {
    const QString bk = f(r, "bk"), im = f(r, "im").trimmed();
    if (bk.mid(1, 1) == u"_") {
      if (filled(f(r, "gr")) || bk.trimmed().size() <= 6) {
        heading = bk.left(6);
        n.add(heading, im, orgRoot);
      } else {
        n.add(bk, bk.mid(6).trimmed() + u' ' + im, heading.isEmpty() ? orgRoot : heading);
      }
      return;
    }
    const QString code = bk.mid(2).trimmed();
    if (bk.startsWith(u'1')) {
      n.add(revRoot, revRoot, {});
      if (code.left(3) != blockHead || block.isEmpty()) {
        blockHead = code.left(3);
        block = fullKey(r);
        n.add(block, code + u' ' + im, revRoot);
      } else {
        const QString dkd = f(r, "dkd").trimmed();
        n.add(fullKey(r), code + u' ' + (dkd.isEmpty() ? QString() : dkd + u' ') + im, block);
      }
    } else if (bk.startsWith(u'2')) {
      n.add(expRoot, expRoot, {});
      if (filled(f(r, "gr"))) {
        section = bk;
        n.add(bk, bk.mid(2, 5) + im, expRoot);
      } else {
        n.add(bk, bk.mid(7).trimmed() + u' ' + im, section.isEmpty() ? expRoot : section);
      }
    } else if (bk.startsWith(u'3')) {
      if (n.add(srcRoot, srcRoot, {})) blockHead.clear();
      if (code.left(2) != blockHead || block.isEmpty() || !block.startsWith(u'3')) {
        blockHead = code.left(2);
        block = bk.trimmed();
        n.add(block, code + u' ' + im, srcRoot);
      } else {
        n.add(bk.trimmed(), code + u' ' + im, block);
      }
    }
  });
  return n.take();
}

std::vector<TemplateNode> shortNodes(DbfTable& t) {
  NodeList n;
  QString root, corr;
  each(&t, [&](const DbfRecord& r) {
    QString extra = f(r, "im").trimmed();
    if (filled(f(r, "dkd")) || filled(f(r, "dkd1")))
      extra = QStringLiteral(" (") + f(r, "dkd").trimmed() + u' ' + f(r, "dkd1") + u' ' + f(r, "kim").trimmed() + u' ' +
              f(r, "kim1").trimmed() + QStringLiteral(") ") + extra;
    if (!filled(f(r, "nd")) && !filled(f(r, "nk"))) {
      root = f(r, "prdk") + f(r, "im").trimmed();
      n.add(root, root, {});
    } else if (!filled(f(r, "bk")) && !filled(f(r, "bk1"))) {
      corr = f(r, "nd").left(10) + u'.' + f(r, "prd").trimmed() + QStringLiteral("- ") + f(r, "nk").left(10) + u'.' + f(r, "prk").trimmed();
      n.add(corr, corr + extra, root);
    } else {
      n.add(shortKey(r), f(r, "rbkr").trimmed() + u' ' + extra, corr);
    }
  });
  return n.take();
}

std::vector<TemplateNode> postingNodes(DbfTable& t) {
  NodeList n;
  QString group, root;
  each(&t, [&](const DbfRecord& r) {
    if (f(r, "prdk") != group) {
      group = f(r, "prdk");
      root = group + f(r, "im").trimmed();
      n.add(root, root, {});
      return;
    }
    QString txt = f(r, "kod").trimmed();
    if (filled(f(r, "dkd")) || filled(f(r, "dkd1"))) txt += QStringLiteral(" (") + f(r, "dkd").trimmed() + f(r, "dkd1").trimmed() + QStringLiteral(") ");
    n.add(postingKey(r), txt + u' ' + f(r, "im").trimmed(), root);
  });
  return n.take();
}

// ---- F. The fill ----

namespace {

struct Writer {
  engine::Cursor& o;
  QString sfx;
  void set(const char* name, const QString& v) {
    const QString field = QString::fromLatin1(name) + sfx;
    if (o.table().fieldIndex(field) >= 0) o.replace(field, Value(v));
  }
  void blank(std::initializer_list<const char*> names) {
    for (const char* n : names) set(n, QString());
  }
};

std::optional<DbfRecord> findRow(DbfTable& t, const std::function<bool(const DbfRecord&)>& match) {
  forgetFields();
  std::optional<DbfRecord> out;
  t.scan([&](const DbfRecord& r) {
    if (!r.deleted() && match(r)) {
      out = r;
      return false;
    }
    return true;
  });
  return out;
}

void rebuildRasd(engine::Cursor& o, const FillInput& in) {
  const DbfRecord row = o.current();
  o.replace(QStringLiteral("rasd"), Value(rasdOfRow(row, QString(), in.kolscst, in.st)));
  o.replace(QStringLiteral("rasd1"), Value(rasdOfRow(row, QStringLiteral("1"), in.kolscst, in.st)));
}

}  // namespace

bool fillRow(engine::Cursor& o, DbfTable& set, const QString& node, const FillInput& in) {
  if (node.trimmed().isEmpty() || o.eof()) return false;
  const int k = in.kolscst;
  if (in.set == TemplateSet::Postings) {
    auto t = findRow(set, [&](const DbfRecord& r) { return postingKey(r) == node; });
    if (!t || (!filled(f(*t, "deb")) && !filled(f(*t, "kre")))) return false;
    o.replace(QStringLiteral("nd"), Value(f(*t, "deb")));
    o.replace(QStringLiteral("nk"), Value(f(*t, "kre")));
    o.replace(QStringLiteral("prd"), Value(f(*t, "prd").trimmed()));
    o.replace(QStringLiteral("prk"), Value(f(*t, "prk").trimmed()));
    for (const char* n : {"rk", "pvid", "pvid1"}) o.replace(QString::fromLatin1(n), Value(QString()));
    for (const QString& s : {QString(), QStringLiteral("1")}) {
      Writer w{o, s};
      const QString kindDigit = (s.isEmpty() ? f(*t, "nd") : f(*t, "nk")).left(1);
      QString c = f(*t, (QStringLiteral("rasd") + s).toLatin1().constData());
      c.remove(u' ');
      const QString st = f(*t, (QStringLiteral("st") + s).toLatin1().constData()).trimmed();
      const QString dkd = f(*t, (QStringLiteral("dkd") + s).toLatin1().constData());
      if (kindDigit == u"1") {
        w.set("rasdd", c + st);
        w.set("dkd", dkd);
        w.blank({"rk", "rasdr", "cst", "cstv", "st", "ist", "rasd"});
      } else if (kindDigit == u"2") {
        w.blank({"rasdd", "ist", "dkd"});
        w.set("rk", c.left(3));
        w.set("rasdr", c.mid(3, 4));
        w.set("cst", c.mid(7, k));
        w.set("cstv", c.mid(7 + k, 3));
        w.set("st", st);
        w.set("pvid", f(*t, (QStringLiteral("pvid") + s).toLatin1().constData()).trimmed());
        // The template carries no transfer code: the side's is emptied.
        w.blank({"rasddr", "dkdr"});
      } else if (kindDigit == u"3") {
        w.set("ist", c + st);
        w.blank({"rk", "rasdr", "cst", "cstv", "st", "rasdd", "dkd", "rasd"});
      }
    }
    rebuildRasd(o, in);
    if (in.ch26 == 1) {
      o.replace(QStringLiteral("st"), Value(f(*t, "st")));
      o.replace(QStringLiteral("st1"), Value(f(*t, "st1")));
    }
    return true;
  }
  if (in.set == TemplateSet::Short) {
    auto t = findRow(set, [&](const DbfRecord& r) { return shortKey(r) == node; });
    if (!t || !filled(f(*t, "bk")) || !filled(f(*t, "bk1"))) return false;
    for (const char* n : {"nd", "nk", "prd", "prk"}) o.replace(QString::fromLatin1(n), Value(f(*t, n)));
    for (const char* n : {"pvid", "pvid1", "rk"}) o.replace(QString::fromLatin1(n), Value(QString()));
    for (const QString& s : {QString(), QStringLiteral("1")}) {
      Writer w{o, s};
      const QString bk = f(*t, (QStringLiteral("bk") + s).toLatin1().constData());
      const QString dkd = f(*t, (QStringLiteral("dkd") + s).toLatin1().constData());
      const QString kim = f(*t, (QStringLiteral("kim") + s).toLatin1().constData());
      if (bk.startsWith(u'1')) {
        w.set("rasdd", bk.mid(2).trimmed());
        w.set("dkd", dkd.trimmed());
        w.set("kim", kim);
        // The side's administrator goes too: left on a revenue side it would make a code of its own.
        w.blank({"rk", "rasdr", "cst", "cstv", "st", "ist", "rasd"});
      } else if (bk.startsWith(u'2')) {
        w.blank({"rasdd", "ist", "dkd", "kim"});
        w.set("rk", chars(bk, 3, 3).trimmed());
        w.set("rasdr", chars(bk, 7, 5).trimmed());
        w.set("cst", chars(bk, 12, k + 1).trimmed());
        w.set("cstv", chars(bk, k + 13, 4).trimmed());
        w.set("pvid", chars(bk, k + 17, 5).trimmed());
        w.set("st", chars(bk, k + 22, 4).trimmed());
        w.set("dkdr", dkd.mid(24).trimmed());
        w.set("rasddr", dkd.left(20).trimmed());
      } else if (bk.startsWith(u'3')) {
        w.set("ist", bk.mid(2).trimmed());
        w.blank({"rk", "rasdr", "cst", "cstv", "st", "rasdd", "dkd", "kim", "rasd"});
      }
    }
    rebuildRasd(o, in);
    return true;
  }
  // The full templates.
  auto t = findRow(set, [&](const DbfRecord& r) { return fullKey(r) == node.trimmed(); });
  if (!t) return false;
  const QString key = node;
  Writer w{o, in.credit ? QStringLiteral("1") : QString()};
  if (key.mid(1, 1) == u"_") {
    if (key.trimmed().size() <= 6) return false;  // a group heading
    o.replace(QStringLiteral("nrs"), Value(chars(key, 7, 20).trimmed()));
    o.replace(QStringLiteral("nomb"), Value(chars(key, 28, 3).trimmed()));
    return true;
  }
  const QString bk = f(*t, "bk");
  if (bk.startsWith(u'1')) {
    w.set("rasdd", chars(bk, 3, 20).trimmed());
    w.set("dkd", f(*t, "dkd").trimmed());
    w.set("kim", f(*t, "kim").trimmed());
    w.blank({"rasdr", "cst", "cstv", "st", "ist", "rasd", "pvid"});
  } else if (bk.startsWith(u'2')) {
    if (filled(f(*t, "gr"))) return false;  // a section heading
    w.blank({"rasdd", "ist", "dkd", "kim"});
    w.set("rasdr", chars(bk, 3, 5).trimmed());
    w.set("cst", chars(bk, 8, k + 1).trimmed());
    w.set("cstv", chars(bk, k + 9, 4).trimmed());
    w.set("pvid", chars(bk, k + 13, 5).trimmed());
    w.set("st", chars(bk, k + 18, 4).trimmed());
    // A 20-character transfer code cannot hold an expense code: the side's is emptied.
    w.blank({"rasddr", "dkdr"});
  } else if (bk.startsWith(u'3')) {
    w.set("ist", bk.mid(2).trimmed());
    w.blank({"rasdr", "cst", "cstv", "st", "rasdd", "rasd", "pvid", "dkd", "kim"});
  } else {
    return false;
  }
  rebuildRasd(o, in);
  if (in.vidbud.trimmed() == u"1") {
    const char* other = in.credit ? "ist" : "ist1";
    const QString def = in.credit ? in.us510 : in.us610;
    if (!filled(o.get(QString::fromLatin1(other)).text()) && filled(def)) o.replace(QString::fromLatin1(other), Value(def.trimmed()));
  }
  return true;
}

}  // namespace orve::statement
