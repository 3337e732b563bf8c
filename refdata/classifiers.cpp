/*
 * Holds the layouts of the classifier tables as one list built on first use, and creates the
 * tables from it. Each entry goes through make(), which adds what the entries share: the closing
 * `klient` field and the controlling tag. Look-ups hand out pointers into that list, and creation
 * walks it in order, writing rows before building tags.
 */
#include "refdata/classifiers.h"

#include "refdata/widths.h"

namespace orve::refdata {

namespace {

namespace w = width;

// Names pass through Latin-1, so field names given to these short forms must be plain ASCII.
DbfField C(const char* name, int width) { return DbfField::C(QString::fromLatin1(name), width); }
// In a DBF the width covers sign, point and decimals: 16 with 2 decimals leaves 13 places before
// the point.
DbfField N(const char* name, int width, int dec = 0) { return DbfField::N(QString::fromLatin1(name), width, dec); }
DbfField D(const char* name) { return DbfField::D(QString::fromLatin1(name)); }
DbfField L(const char* name) { return DbfField::L(QString::fromLatin1(name)); }

// Every field named in `key` must be in `fields`, as the key becomes the expression of the first
// tag. The title is read as UTF-8 because it is Cyrillic; the other names are ASCII.
Classifier make(const char* table, const char* key, const char* title, std::vector<DbfField> fields) {
  Classifier c;
  c.table = QString::fromLatin1(table);
  c.key = QString::fromLatin1(key);
  c.title = QString::fromUtf8(title);
  c.fields = std::move(fields);
  // Added to every layout here, so an entry must not list `klient` itself.
  c.fields.push_back(C("klient", w::klient));
  c.tags.push_back({c.table, c.key});
  return c;
}

std::vector<Classifier> build() {
  std::vector<Classifier> v;
  // `nrs1` and `nomb1` share the widths of `nrs` and `nomb`, because the account cleanup compares
  // the one pair with the other; change them together.
  v.push_back(make("bsporg1", "nrs+nomb", "КЛАССИФИКАТОР РАСЧЁТНЫХ И ЛИЦЕВЫХ СЧЕТОВ ОРГАНИЗАЦИЙ.",
                   {C("nrs", w::nrs), C("nomb", w::nomb), C("korg", w::korg), C("org", w::org), C("inn", w::inn),
                    C("inn1", w::inn), C("kpp", w::kpp), C("krn", w::krn), C("rk", w::rk), C("ved", w::ved),
                    C("grup", 5), C("iskl", 1), C("nrs1", w::nrs), C("nomb1", w::nomb), C("korg1", w::korg),
                    C("ndog_rp", w::ndog), D("ddog_rp"), C("okato", 11)}));
  v.push_back(make("bsporg", "korg", "КЛАССИФИКАТОР ОРГАНИЗАЦИЙ ПО НАИМЕНОВАНИЯМ.",
                   {C("korg", w::korg), C("org", w::org), C("inn", w::inn), C("kpp", w::kpp), C("grup", 5)}));
  v.push_back(make("gruppa", "grup", "КЛАССИФИКАТОР ГРУПП ОРГАНИЗАЦИЙ.", {C("grup", 5), C("im", w::im)}));
  v.push_back(make("tsp2", "krn", "КЛАССИФИКАТОР  МБ (местных бюджетов) или МО (муниципальных образований).",
                   {C("krn", w::krn), C("org", 30)}));
  v.push_back(make("bspbank", "nomb", "КЛАССИФИКАТОР БАНКОВ",
                   {C("nomb", w::nomb), C("nrs", w::nrs), C("mfo", 9), C("imbank", w::imbank), C("tofk", 4)}));
  v.push_back(make("bchet", "nomb+chet", "КЛАССИФИКАТОР РАСЧЕТНЫХ СЧЕТОВ",
                   {C("nomb", w::nomb), C("chet", w::chet), C("im", w::im), N("kol_den", 3), N("ost_nv", 16, 2),
                    C("vidbd", 1), C("pbank", 1), C("inn", w::inn), C("kpp", w::kpp), C("god", 4)}));
  v.push_back(make("bsprk", "rk", "РАСПОРЯДИТЕЛИ БЮДЖЕТНЫХ СРЕДСТВ",
                   {C("rk", w::rk), C("rbs", w::rk), C("im", w::im), C("imp", w::im)}));
  // `rasd` has the expense key width here, while the revenue code is the separate `rasdd`. In
  // `tsp2n` the name `rasd` stands for a field of the `rasdd` width, so the name alone does not
  // tell the layout.
  v.push_back(make("borgkod", "rk+rasd+cst+cstv+pvid", "КОДЫ РАСХОДОВ БЮДЖЕТА",
                   {C("rk", w::rk), C("rasd", w::rasdrKey), C("cst", w::cstKey), C("cstv", w::cstvKey),
                    C("pvid", w::pvidKey), C("rasdd", w::rasdd), C("dkd", w::dkd), C("dopkod", w::dopkod),
                    C("im", w::im), C("korg", w::korg), C("otdel", 40), C("nd_op", w::account)}));
  // Kept in a variable because a second tag follows. It must be appended after make(), so that the
  // controlling tag stays first.
  Classifier tsp2n = make("tsp2n", "rasd+dkd+kim", "КЛАССИФИКАТОР  РАЗДЕЛОВ И ПОДРАЗДЕЛОВ ДОХОДОВ БЮДЖЕТА.",
                          {C("rasd", w::rasdd), C("dkd", w::dkd), C("kim", w::kim), C("im", w::im), C("iskl", 1),
                           C("kod", w::rasdd), C("kosgu", w::st), C("kosgu1", 20), C("ur_kod", 2),
                           C("dopkod_", w::dopkod), C("nrs_", w::nrs), C("imdop", w::im), C("vo", 5),
                           N("ost0", 16, 2)});
  tsp2n.tags.push_back({QStringLiteral("kod"), QStringLiteral("kod")});
  v.push_back(std::move(tsp2n));
  v.push_back(make("tsp17", "dkd", "ДОПОЛНИТЕЛЬНАЯ КЛАССИФИКАЦИЯ  КОДОВ ДОХОДОВ БЮДЖЕТА.",
                   {C("dkd", w::dkd), C("im", w::im), C("imdop", w::im)}));
  v.push_back(make("tsp1n", "rasd", "КЛАССИФИКАТОР  РАЗДЕЛОВ И ПОДРАЗДЕЛОВ РАСХОДОВ БЮДЖЕТА.",
                   {C("rasd", w::rasdrKey), C("pct", 5), C("im", w::im), C("iskl", 1)}));
  v.push_back(make("tsp12", "cst", "ЦЕЛЕВЫЕ  СТАТЬИ  РАСХОДОВ  БЮДЖЕТА",
                   {C("cst", w::cstKey), C("im", w::im), C("iskl", 1), C("imdop", w::im)}));
  v.push_back(make("tsp13", "cstv", "ВИДЫ  РАСХОДОВ  БЮДЖЕТА",
                   {C("cstv", w::cstvKey), C("im", w::im), C("iskl", 1), L("it_str")}));
  v.push_back(make("tsp16", "pvid", "ПОДВИДЫ  РАСХОДОВ  БЮДЖЕТА", {C("pvid", w::pvidKey), C("im", w::im)}));
  // `imdop` is a single character in this table, though `tsp12`, `tsp17` and `tsp2n` give the same
  // name the full `im` width.
  v.push_back(make("tsp14", "st", "ЭКОНОМИЧЕСКИЕ СТАТЬИ РАСХОДОВ БЮДЖЕТА",
                   {C("st", w::st), C("im", w::im), L("it_str"), C("iskl", 1), C("imdop", 1), C("document", 100)}));
  Classifier tsp15 = make("tsp15", "ist", "ИСТОЧНИКИ ФИНАНСИРОВАНИЯ ДЕФИЦИТА БЮДЖЕТА",
                          {C("ist", w::ist), C("im", w::im), C("iskl", 1), L("it_str"), C("kod", w::ist)});
  tsp15.tags.push_back({QStringLiteral("kod"), QStringLiteral("kod")});
  v.push_back(std::move(tsp15));
  v.push_back(make("tspgs", "vop", "ОПЕРАЦИИ СЕКТОРА ГОСУДАРСТВЕННОГО УПРАВЛЕНИЯ",
                   {C("vop", 3), C("vo", 1), C("im", w::im)}));
  v.push_back(make("tsp11", "ved", "ВЕДОМСТВЕННАЯ  СТРУКТУРА  РАСХОДОВ.", {C("ved", w::ved), C("im", w::im)}));
  // `kim` is an ordinary field here and no part of the key, unlike in `tsp2n`.
  v.push_back(make("sdopkod", "dopkod+rasdd+dkd", "ДОПОЛНИТЕЛЬНАЯ КЛАССИФИКАЦИЯ. КОД ЦЕЛИ.",
                   {C("dopkod", w::dopkod), C("rasdd", w::rasdd), C("dkd", w::dkd), C("kim", w::kim),
                    C("im", w::im), N("ost0", 16, 2)}));
  v.push_back(make("tsp2n2", "kod", "КЛАССИФИКАТОР ПОДВИДОВ ДОХОДОВ БЮДЖЕТА.", {C("kod", 4), C("im", w::im)}));
  v.push_back(make("pbch", "bch+rasdel", "ПЛАН СЧЕТОВ БЮДЖЕТНОГО УЧЁТА",
                   {C("bch", w::bch), C("rasdel", 1), C("im", w::im), C("iskl", 1), C("pr", 1), C("zak", 1)}));
  // `nd1` and `nk1` match `nd` and `nk` in width, since the cleanup puts both pairs into one set
  // of used keys.
  v.push_back(make("tsp4", "nd+prd+nk+prk", "КОРРЕСПОНДЕНЦИИ СЧЕТОВ БЮДЖЕТНОГО УЧЁТА.",
                   {C("nd", w::account), C("prd", 1), C("nk", w::account), C("prk", 1), C("im", w::im),
                    C("chdk", w::chdk), C("nd1", w::account), C("nk1", w::account), C("istd", w::ist),
                    C("istk", w::ist), C("vo", 20), C("f_009", 10)}));
  return v;
}

}  // namespace

const std::vector<Classifier>& classifiers() {
  // Built once and never changed afterwards, so the addresses of its elements stay valid for the
  // life of the process.
  static const std::vector<Classifier> all = build();
  return all;
}

// The pointer leads into the shared list and must not be deleted. "BSPORG1" finds `bsporg1`.
const Classifier* findClassifier(const QString& table) {
  for (const Classifier& c : classifiers())
    if (c.table.compare(table, Qt::CaseInsensitive) == 0) return &c;
  return nullptr;
}

void createClassifier(engine::Container& container, const Classifier& def, const std::function<void(DbfTable&)>& fill) {
  container.createTable(def.table, def.fields);
  if (fill) {
    // The table is closed at the end of this block, before the tags are added; otherwise this
    // exclusive handle would still be open while addTag works on the same table.
    auto t = DbfTable::open(container.tablePath(def.table), OpenMode::Exclusive);
    fill(*t);
  }
  for (const engine::TagDef& tag : def.tags) container.addTag(def.table, tag);
}

// Passes no `fill`, so the tags are built over empty tables. An exception ends the loop and leaves
// the remaining classifiers uncreated.
void createClassifiers(engine::Container& container) {
  for (const Classifier& c : classifiers()) createClassifier(container, c);
}

}  // namespace orve::refdata
