// The settings form's logic: frame and page 1 (see fset.h).
#include "workstation/fset.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QWidget>  // keys.h keeps widgets by QPointer

#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"
#include "shell/areas.h"
#include "shell/record.h"
#include "shell/roles.h"
#include "shell/state.h"
#include "workstation/dblist.h"
#include "shell/commands.h"
#include "workstation/commands.h"
#include "workstation/registration.h"
#include "workstation/tables.h"

namespace orve::workstation {

using namespace orve::shell;

namespace {

QString g_mode = QStringLiteral("1");
uint32_t g_row = 0;
bool g_listOpen = false;
bool g_showDeleted = false;
std::function<void(bool)> g_binding;
std::function<void(bool)> g_marker;
QString g_area;  // the work area selected when the form opened in mode "1"

constexpr int kCtrlQ = 17;  // Ctrl+letter: the letter's place in the alphabet
const QString kInterrupted = QStringLiteral("Выбор прерван.");
const QString kContainer = QStringLiteral("budget.dbc");

void bind(bool b) {
  if (g_binding) g_binding(b);
}

// The installation root of an administrator folder: up to the separator before its last name.
QString rootOf(const QString& adm) {
  QString a = adm.trimmed();
  while (a.endsWith(QLatin1Char('\\')) || a.endsWith(QLatin1Char('/'))) a.chop(1);
  const qsizetype cut = std::max(a.lastIndexOf(QLatin1Char('\\')), a.lastIndexOf(QLatin1Char('/')));
  return cut < 0 ? QString() : a.left(cut + 1);
}

bool beginsWithPath(const QString& path, const QString& prefix) {
  return !prefix.trimmed().isEmpty() && path.trimmed().startsWith(prefix.trimmed(), Qt::CaseInsensitive);
}

bool folderReachable(const QString& stored) {
  return !stored.trimmed().isEmpty() && QFileInfo(real(stored)).isDir();
}

// The level of a sub-folder in a path: "\2_GRBS\" or "\2_grbs\" (never mixed case).
qsizetype levelAt(const QString& path, const QString& upper) {
  qsizetype i = path.indexOf(QLatin1Char('\\') + upper + QLatin1Char('\\'));
  if (i < 0) i = path.indexOf(QLatin1Char('\\') + upper.toLower() + QLatin1Char('\\'));
  return i;
}
QString withoutLevel(QString path, const QString& upper) {
  const qsizetype i = levelAt(path, upper);
  return i < 0 ? path : path.remove(i, upper.size() + 1);
}

QString organisingContainer(const QString& path) {
  QString p = path.trimmed();
  for (const char* level : {"2_GRBS", "3_MR", "4_GRMR"}) p = withoutLevel(p, QString::fromLatin1(level));
  return p;
}

std::vector<ListRow> rows() { return g_listOpen ? readList(real(fplanbas.get())) : std::vector<ListRow>{}; }

void positionOn(const QString& container) {
  const std::vector<ListRow> r = rows();
  const int i = rowOf(r, container, tdr.get());
  if (i >= 0) g_row = r[static_cast<size_t>(i)].recno;
}

QString kindOf(const QString& path) {
  const std::vector<ListRow> r = rows();
  const int i = rowOf(r, path, tdr.get());
  if (i >= 0 && !r[static_cast<size_t>(i)].dost.isEmpty()) return r[static_cast<size_t>(i)].dost;
  return levelAt(path, QStringLiteral("2_GRBS")) >= 0 || levelAt(path, QStringLiteral("4_GRMR")) >= 0 ? QStringLiteral("2")
                                                                                                   : QStringLiteral("1");
}

// The user of this workstation in the registration journal of the folder shown.
// The journal alone gives the code: a code typed by the user or kept in the workstation record
// raises nothing (a known user works with the journal's code, an unknown one is registered by
// the rule of codeForNewUser), and the role module learns the code given.
void registerWhileBuilding() {
  const QString folder = tadm.get().trimmed().isEmpty() ? puth.get() : tadm.get();
  registr_journ = withSlash(folder) + QStringLiteral("registr.dbf");
  if (!ensureJournal()) return;
  const QString journal = real(registr_journ.get());
  const QString user = networkUser();
  const JournalEntry e = findUser(journal, user);
  if (!e.readable) return;
  if (!e.found) {
    const QString code = codeForNewUser(e.journalEmpty);
    grparol = insertUser(journal, user, code, grotdel.get(), QDate::currentDate()) ? code : roles::observer();
  } else {
    if (grotdel.get().trimmed() != otdel_s.get().trimmed()) grotdel = e.otdel;
    grparol = e.parol;
  }
  roles::setRegistered(grparol.get());
}

void writeIfEmpty(const QString& field, const QString& value) {
  if (recordValue(field).text().trimmed().isEmpty()) writeRecord(field, Value(value));
}

}  // namespace

const std::vector<FolderKind>& folderKinds() {
  static const std::vector<FolderKind> k = {
      {QString(), QStringLiteral("1"), QStringLiteral("Орган, организующий исполнение бюджета")},
      {QStringLiteral("2_GRBS\\"), QStringLiteral("2"), QStringLiteral("Главный распорядитель бюджетных средств")},
      {QStringLiteral("3_MR\\"), QStringLiteral("1"),
       QStringLiteral("Орган, организующий исполнение бюджета муниципального района")},
      {QStringLiteral("4_GRMR\\"), QStringLiteral("2"),
       QStringLiteral("Главный распорядитель бюджетных средств муниципального района")},
  };
  return k;
}

QString fsetMode() { return g_mode; }
bool listOpen() { return g_listOpen; }
uint32_t currentRow() { return g_row; }
bool showDeleted() { return g_showDeleted; }
void setShowDeleted(bool show) { g_showDeleted = show; }
void setListBinding(std::function<void(bool)> f) { g_binding = std::move(f); }
void setChoiceMarker(std::function<void(bool)> f) { g_marker = std::move(f); }
bool rawListAllowed() { return adminTools() && ui::lastKey() == kCtrlQ && g_listOpen; }
bool adminTools() { return roles::adminSession(grparol.get()); }

QString formCaption(const QString& programFile) {
  QString c = QStringLiteral("Стандартные установки") + QStringLiteral(".   Версия ПП ") + QStringLiteral("от ");
  QFileInfo exe(!programFile.isEmpty() ? programFile
                                       : (QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString()));
  if (exe.exists()) {
    const QDateTime t = exe.lastModified();
    c += t.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral("  ") + t.toString(QStringLiteral("hh:mm"));
  } else {
    c += QLatin1Char(' ');
  }
  return c + QLatin1Char('.');
}

void fsetOpen(const QString& mode) {
  g_mode = mode == QLatin1String("2") ? mode : QStringLiteral("1");
  sblok = blokirovka.get();
  blokirovka = 1;
  f_ipa = 0;
  if (!puth.get().trimmed().isEmpty()) fstust = withSlash(puth.get()) + QStringLiteral("stust.mem");
  vvvokpo = QString();
  vvvkpp = QString();
  if (!fstust.get().isEmpty() && paths::exists(fstust.get())) restoreStandard();
  chet_akk = QStringLiteral("140201900");
  if (g_mode != QLatin1String("1")) return;

  bdost = QString();
  bascop = QString();
  bbas = QString();
  papadm = 0;
  bgod = 0;
  g_row = 0;
  g_listOpen = false;
  g_showDeleted = false;
  mainToolBar(true);
  totdel = grotdel.get();
  tparol = grparol.get();
  readev = readeven.get();
  tgod = grgod.get().trimmed().toInt();
  tbas = grptbc.get().trimmed();
  tadm = grptadm.get().trimmed().isEmpty() ? puth.get().trimmed() : grptadm.get().trimmed();
  if (!tadm.get().isEmpty() && !folderReachable(tadm.get())) papadm = 1;
  tdr = tadm.get().isEmpty() ? QString() : rootOf(tadm.get());
  const QString here = puth.get().trimmed().isEmpty() ? dfoxus1.get() : puth.get();
  if (!here.isEmpty()) QDir::setCurrent(real(here));
  // The work area of the caller comes back when the form closes; the form starts with every
  // table closed.
  g_area = WorkAreas::session().selected();
  admppp = 1;
  WorkAreas::session().closeAll();
}

void selectPage(int page) {
  const bool same = f_ipa.get() == page;
  f_ipa = page;
  if (same || page != 1 || g_mode != QLatin1String("1")) return;
  if (!tadm.get().trimmed().isEmpty() && papadm.get() == 0) {
    spbas();
    if (!grptbc.get().trimmed().isEmpty() && g_row != 0) takeRow(g_row);
  }
  if (roles::isAdminSession(grparol.get()) && papadm.get() == 1) chooseAdminFolder();
  if (g_listOpen && rows().empty()) addbas();
  if (grptbc.get().trimmed().isEmpty()) chooseByFile();
}

void spbas() {
  bind(false);
  const QString list = real(fplanbas.get());
  g_listOpen = !fplanbas.get().trimmed().isEmpty() && buildListFile(list, tdr.get());
  registerWhileBuilding();
  if (!g_listOpen) {
    bind(true);
    return;
  }
  g_showDeleted = true;
  g_row = 0;
  if (!grptbc.get().trimmed().isEmpty()) {
    positionOn(tbas.get());
    if (g_row == 0) {
      addbas();
      positionOn(tbas.get());
    }
  }
  if (g_row == 0) {
    for (const ListRow& r : rows())
      if (!r.deleted) {
        g_row = r.recno;
        break;
      }
  }
  bind(true);
}

void addbas() {
  const QString org = organisingContainer(tbas.get());
  if (!fileAtPath(org)) {
    ui::interaction().message(vvvbud.get() == 1 ? QStringLiteral("Нет базы данных органа, организующего исполнение областного бюджета")
                                                : QStringLiteral("Нет базы данных органа, организующего исполнение местного бюджета"),
                              kInterrupted);
    return;
  }
  const QString root = tdr.get().trimmed();
  const QString orgFolder = paths::folderOf(org);
  // "\F2015\": the organising body's folder between backslashes.
  QString folderName = orgFolder;
  folderName.chop(1);
  folderName = paths::fileName(folderName);
  const QString progrn = QLatin1Char('\\') + folderName + QLatin1Char('\\');
  for (const FolderKind& k : folderKinds()) {
    const QString container = k.folder.isEmpty() ? org : orgFolder + k.folder + kContainer;
    if (!fileAtPath(container)) continue;
    if (!roles::isAdminSession(grparol.get()) || !g_listOpen || root.isEmpty() || !beginsWithPath(container, root)) continue;
    bool present = false;
    for (const ListRow& r : rows()) {
      if (r.deleted) continue;
      const QString p = r.oputh.trimmed() + r.nputh.trimmed() + (k.folder.isEmpty() ? QString() : kContainer);
      if (p.compare(container, Qt::CaseInsensitive) == 0) present = true;
    }
    if (present) continue;
    if (k.folder.isEmpty() &&
        !ui::interaction().confirm(QStringLiteral("Добавить в список базу данных ") + container + QLatin1Char('?'),
                                   QStringLiteral("Выбор"), false))
      continue;
    ListRow row;
    const QString below = container.mid(root.size());
    row.nputh = k.folder.isEmpty() ? below : below.left(below.size() - kContainer.size());
    row.ngod = QString::number(tgod.get()).rightJustified(4, QLatin1Char('0'));
    row.pri = k.pri;
    row.dost = k.dost;
    row.progrn = progrn;
    row.oputh = root;
    bind(false);
    const bool written = appendRow(real(fplanbas.get()), row);
    bind(true);
    if (!written) {
      ui::interaction().message(QStringLiteral("Список баз данных не записан: файл занят или недоступен. ") + fplanbas.get(),
                                kInterrupted, ui::Icon::Warning);
      break;
    }
  }
  positionOn(tbas.get());
}

void takeRow(uint32_t recno) {
  g_row = recno;
  for (const ListRow& r : rows()) {
    if (r.recno != recno) continue;
    bdost = r.dost;
    bgod = r.ngod.trimmed().toInt();
    bbas = rowContainer(r.nputh);
    return;
  }
  bdost = QString();
  bgod = 0;
  bbas = QString();
}

void chooseAdminFolder() {
  // A save dialog as the folder picker: the prompt "Назначить" before the proposed file name
  // "папку администрирования.txt"; only the folder of the answer is used, nothing is written.
  ui::DialogTexts texts;
  texts.accept = QStringLiteral("Назначить");
  texts.fileLabel = QStringLiteral("Назначить");
  texts.fileName = QStringLiteral("папку администрирования.txt");
  const QString answer =
      ui::interaction().folderName(QStringLiteral("Выбор папки администрирования"), real(tadm.get()), texts);
  if (answer.isEmpty()) {
    if (papadm.get() == 1)
      ui::interaction().message(QStringLiteral("Папка администрирования не доступна!"), QStringLiteral("Внимание!"));
    return;
  }
  const QString chosen = withSlash(paths::toStored(answer));
  const bool reachable = QFileInfo(answer).isDir();
  if (chosen.compare(withSlash(tadm.get()), Qt::CaseInsensitive) == 0) {
    if (!reachable)
      ui::interaction().message(QStringLiteral("Папка администрирования недоступна!"), QStringLiteral("Внимание!"));
    return;
  }
  bind(false);
  g_listOpen = false;
  papadm = reachable ? 0 : 1;
  tadm = chosen;
  tdr = rootOf(chosen);
  fplanbas = chosen + QStringLiteral("planbasb.dbf");
  if (reachable) spbas();
  bind(true);
  grptadm = chosen;
  writeRecord(QStringLiteral("ptadm"), Value(chosen));
}

void chooseByFile() {
  ui::DialogTexts texts;
  texts.accept = QStringLiteral("Выбрать");
  texts.fileLabel = paths::shown(tbas.get().trimmed());  // the current path as the caption of the file-name field
  const QString answer = ui::interaction().openFileName(QStringLiteral("Выбрать базу \\BUDGET.dbc"), real(tbas.get()),
                                                        QStringLiteral("База данных (*.dbc)"), texts);
  if (answer.isEmpty()) return;
  takeContainer(paths::toStored(answer));
}

void takeContainer(const QString& stored) {
  const QString path = stored.trimmed();
  const QString folder = paths::folderOf(path);
  const QString otdel = folder + QStringLiteral("otdel.dbf");
  if (!paths::exists(otdel)) {
    ui::interaction().message(QStringLiteral("База данных не соответствует текущей структуре."), kInterrupted);
    return;
  }
  try {
    std::unique_ptr<DbfTable> t = DbfTable::open(real(otdel), OpenMode::Shared);
    if (t->codePage() != 0xC9) {
      ui::interaction().message(QStringLiteral("Кодовая страница файлов не равна 1251."), kInterrupted);
      return;
    }
  } catch (const Error&) {
    // A table that cannot be opened now is not tested.
  }
  tbas = path;
  {
    QString f = folder;
    f.chop(1);
    bool ok = false;
    const int year = f.right(4).toInt(&ok);
    if (ok && year > 2000) tgod = year;
  }
  if (!dfoxus1.get().isEmpty()) QDir::setCurrent(real(dfoxus1.get()));
  if (tdr.get().trimmed().isEmpty()) {
    QString root;
    if (beginsWithPath(path, dfoxus1.get())) {
      root = withSlash(dfoxus1.get());
    } else {
      root = rootOf(folder);
    }
    tdr = root;
    tadm = root + QStringLiteral("ADMFIN\\");
    fplanbas = tadm.get() + QStringLiteral("planbasb.dbf");
    papadm = folderReachable(tadm.get()) ? 0 : 1;
    if (!g_listOpen && papadm.get() == 0) spbas();
  }
  if (beginsWithPath(path, tdr.get())) addbas();
  bbas = QString();
  bgod = 0;
  chooseDatabase();
}

void chooseDatabase() {
  if (!grptbc.get().trimmed().isEmpty() && !tbas.get().trimmed().isEmpty() &&
      grptbc.get().trimmed().compare(tadm.get().trimmed(), Qt::CaseInsensitive) == 0) {
    ui::interaction().wait(QStringLiteral("База данных не выбрана или не доступна."));
    return;
  }
  const bool fromRow = g_row != 0 && !bbas.get().trimmed().isEmpty() && bgod.get() != 0 &&
                       fileAtPath(tdr.get() + bbas.get().trimmed());
  if (fromRow) {
    tgod = bgod.get();
    tbas = tdr.get() + bbas.get().trimmed();
  }
  // A database taken by file or by year takes the kind of its list row, else that of its folder.
  QString kind = bdost.get();
  if (!fromRow) kind = kindOf(tbas.get());

  grptadm = tadm.get();
  grptbc = tbas.get();
  grgod = QString::number(tgod.get()).rightJustified(4, QLatin1Char('0'));
  puth = paths::folderOf(grptbc.get().trimmed());
  if (tadm.get().trimmed().isEmpty()) tadm = puth.get();

  const QString chosen = grptbc.get().trimmed();
  QString parent, recorded = chosen;
  if (levelAt(chosen, QStringLiteral("2_GRBS")) >= 0) {
    parent = withoutLevel(chosen, QStringLiteral("2_GRBS"));
    recorded = parent;
  } else if (const qsizetype i = levelAt(chosen, QStringLiteral("4_GRMR")); i >= 0) {
    parent = chosen.left(i) + QStringLiteral("\\3_MR\\") + chosen.mid(i + 8);
    recorded = withoutLevel(chosen, QStringLiteral("4_GRMR"));
  }
  if (!parent.isEmpty() && kind == QLatin1String("2")) {
    puth01 = paths::folderOf(parent);
    shell::Commands::instance().run(QStringLiteral("parentStatements"));
  } else {
    puth01 = puth.get();
  }
  if (paths::exists(recorded)) {
    puth00 = paths::folderOf(recorded);
    writeRecord(QStringLiteral("ptbc"), Value(recorded));
    writeRecord(QStringLiteral("ptadm"), Value(grptadm.get()));
    writeRecord(QStringLiteral("god"), Value(grgod.get()));
    writeRecord(QStringLiteral("umol"), Value(grumol.get()));
    if (!grexe.get().trimmed().isEmpty()) writeRecord(QStringLiteral("ptexe"), Value(grexe.get()));
    writeIfEmpty(QStringLiteral("parol"), roles::observer());
    writeIfEmpty(QStringLiteral("otdel"), totdel.get());
  }

  puadm = grptadm.get().trimmed().isEmpty() ? puth.get() : withSlash(grptadm.get());
  c_rabmest = puth.get() + QStringLiteral("rabmest.dbf");
  registr_journ = puadm.get() + QStringLiteral("registr.dbf");
  curr_journ = puth.get() + QStringLiteral("current.dbf");
  c_parol = puth.get() + QStringLiteral("parol.dbf");
  fplanbas = puadm.get() + QStringLiteral("planbasb.dbf");
  fstust = puth.get() + QStringLiteral("stust.mem");

  showCaption(grarm.get() + QStringLiteral(" База данных ") + paths::shown(grptbc.get().trimmed()));
  if (paths::exists(fstust.get())) {
    vvv_st = false;
    restoreStandard();
  }
  readeven = QString();
  QDir::setCurrent(real(puth.get()));
  vidbud = kind;
  bdost = kind;
  QDir().mkpath(real(puth.get() + QStringLiteral("nvers")));
  if (g_marker) g_marker(true);
  admpr();
  shell::Commands::instance().run(QStringLiteral("nvers06"));
  if (g_marker) g_marker(false);
  basebdg = grptbc.get();
  if (paths::exists(basebdg.get())) bascop = QStringLiteral("zipcopy");
}

QString yearCandidate(const QString& path, const QString& from, const QString& to) {
  const QString year = from.trimmed();
  if (year.isEmpty()) return path;
  // The folders between separators (either kind), from the last one upward: the drive or root
  // before the first separator and the file name after the last are no folders.
  qsizetype end = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
  while (end > 0) {
    qsizetype start = end - 1;
    while (start >= 0 && path[start] != QLatin1Char('\\') && path[start] != QLatin1Char('/')) --start;
    if (start < 0) break;
    const QStringView folder = QStringView(path).mid(start + 1, end - start - 1);
    if (folder.endsWith(year, Qt::CaseInsensitive))
      return path.left(end - year.size()) + to + path.mid(end);
    end = start;
  }
  return path;
}

bool leaveYear(int year) {
  bgod = 0;
  bbas = QString();
  const QString y = QString::number(year);
  const QString current = tbas.get().trimmed();
  const QString candidate = yearCandidate(current, grgod.get(), y);
  if (candidate == current && current.contains(y + QLatin1Char('\\'), Qt::CaseInsensitive)) {
    const std::vector<ListRow> r = rows();
    const int i = rowOf(r, current, tdr.get());
    if (i >= 0) setYear(real(fplanbas.get()), r[static_cast<size_t>(i)].recno, y);
    tgod = year;
    g_row = 0;
    chooseDatabase();
    return true;
  }
  if (!paths::exists(candidate)) {
    ui::interaction().message(QStringLiteral("Нет базы за ") + y + QStringLiteral(". "), QStringLiteral("Измените год!"));
    return false;
  }
  tbas = candidate;
  tgod = year;
  g_row = 0;
  if (rowOf(rows(), candidate, tdr.get()) < 0) addbas();
  g_row = 0;
  chooseDatabase();
  return true;
}

QStringList monthNames() {
  return {QStringLiteral("ЯНВАРЬ"), QStringLiteral("ФЕВРАЛЬ"), QStringLiteral("МАРТ"),     QStringLiteral("АПРЕЛЬ"),
          QStringLiteral("МАЙ"),    QStringLiteral("ИЮНЬ"),    QStringLiteral("ИЮЛЬ"),     QStringLiteral("АВГУСТ"),
          QStringLiteral("СЕНТЯБРЬ"), QStringLiteral("ОКТЯБРЬ"), QStringLiteral("НОЯБРЬ"), QStringLiteral("ДЕКАБРЬ")};
}

void setMonth(int month) {
  if (month < 1 || month > 12) return;
  grmes = QString::number(month).rightJustified(2, QLatin1Char('0'));
  grmon = monthNames().at(month - 1);
  writeRecord(QStringLiteral("mes"), Value(grmes.get()));
}

void setStartOption(bool skipForm) {
  grumol = skipForm ? 1 : 0;
  writeRecord(QStringLiteral("umol"), Value(grumol.get()));
}

void fsetClose() {
  blokirovka = sblok.get();
  if (g_mode == QLatin1String("1")) {
    mainToolBar(false);
    g_showDeleted = false;
    admppp = 0;
    if (bascop.get() == QLatin1String("zipcopy")) shell::Commands::instance().run(QStringLiteral("zipcopy"));
    bascop = QString();
    // The tables the form works with are closed where open, and the caller's area is selected.
    for (const char* t : {"parol", "otdel", "current", "rabmest", "registr", "tgmem"}) WorkAreas::session().close(QString::fromLatin1(t));
    WorkAreas::session().select(g_area);
    if (!readev.get().isEmpty()) shell::Commands::instance().run(readev.get());
  }
  kosguWidth();
  const int year = grgod.get().trimmed().toInt();
  kolscst = year >= 2016 ? 10 : 7;
  const QString n(kolscst.get(), QLatin1Char('N'));
  if (vvv_st.get()) {
    const QString nines(_st.get(), QLatin1Char('9'));
    f_rasdr = QStringLiteral("9999 ") + n + QStringLiteral(" 999 ") + nines;
    f_rasdrp = QStringLiteral("999 9999 ") + n + QStringLiteral(" 999 99999 ") + nines;
  } else {
    f_rasdr = QStringLiteral("9999 ") + n + QStringLiteral(" 999 999 ");
    f_rasdrp = QStringLiteral("999 9999 ") + n + QStringLiteral(" 999 99999 999");
  }
  structurePackage();
}

}  // namespace orve::workstation
