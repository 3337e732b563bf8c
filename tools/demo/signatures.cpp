#include "tools/demo/signatures.h"

#include "platform/dbf/dbf.h"

namespace orve::demo {

namespace {

struct Signature {
  const char* dok;  // kind letter and number
  const char* podp;
  const char* fio;
};

// The journals, books and statements sign by В1 and В2; the documents of the statement editor
// by О1-О3; the notices and registers by П; the debt book by И.
const Signature kSignatures[] = {
    {"В1", "Руководитель финансового органа", "Соколова Н.В."},
    {"В2", "Главный бухгалтер", "Петрова Е.А."},
    {"О1", "Начальник отдела казначейского исполнения", "Орлов С.П."},
    {"О2", "Главный бухгалтер", "Петрова Е.А."},
    {"О3", "Исполнитель", "Кузнецова М.И."},
    {"И1", "Начальник бюджетного отдела", "Лебедева О.Г."},
    {"П1", "Руководитель финансового органа", "Соколова Н.В."},
    {"П2", "Главный бухгалтер", "Петрова Е.А."},
};

}  // namespace

void laySignatures(const QString& adm) {
  auto t = DbfTable::create(adm + QStringLiteral("/tpodp.dbf"),
                            {DbfField::C(QStringLiteral("dok"), 2), DbfField::C(QStringLiteral("podp"), 50),
                             DbfField::C(QStringLiteral("fio"), 50)});
  for (const Signature& s : kSignatures) {
    DbfRecord r = t->blank();
    r.set(QStringLiteral("dok"), Value(QString::fromUtf8(s.dok)));
    r.set(QStringLiteral("podp"), Value(QString::fromUtf8(s.podp)));
    r.set(QStringLiteral("fio"), Value(QString::fromUtf8(s.fio)));
    t->append(r);
  }
}

}  // namespace orve::demo
