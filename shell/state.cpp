// Initial content of the shared working state and the start-up's steps that give it.
#include "shell/state.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>
#include <pwd.h>
#include <unistd.h>

#include "platform/core/filelock.h"
#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/mem/memfile.h"
#include "platform/ui/interaction.h"
#include "shell/protbuch.h"
#include "shell/record.h"
#include "shell/roles.h"
#include "shell/routines.h"
#include "shell/settings.h"

namespace orve::shell {
namespace {

// While this is null the login comes from the operating system; once set, machineUser() and,
// through it, networkUser() work from what the function returns.
QString (*g_userSource)() = nullptr;

// A real folder as a stored folder value. Inside the installation root that is the "C:\..."
// form; a folder outside it (a program folder under /opt, say) keeps its real path, which the
// path layer takes as it stands, since "\opt\..." would mean a folder below the root.
QString storedFolder(const QString& real) {
  // A relative folder is completed against the current directory and the path is tidied first. The
  // slash added at the end matters, because the code below joins file names straight onto dfoxus,
  // dfoxus1 and workdir.
  const QString abs = QDir::cleanPath(QDir(real).absolutePath());
  return paths::withSlash(paths::toStored(abs));
}

VarStore& store() { return VarStore::global(); }

// Shows a damaged variable file without stopping the start: the defaults stand.
bool restoreChecked(const QString& stored, const QString& pattern) {
  try {
    return restoreMem(stored, pattern);
  } catch (const Error& e) {
    ui::interaction().message(e.text(), QStringLiteral("Ошибка"), ui::Icon::Warning);
    return false;
  }
}

// Indexed by month minus one. monthName() proves the month to be 1 to 12 before it reads here.
const char* const kMonths[] = {"ЯНВАРЬ", "ФЕВРАЛЬ", "МАРТ",     "АПРЕЛЬ",  "МАЙ",    "ИЮНЬ",
                               "ИЮЛЬ",   "АВГУСТ",  "СЕНТЯБРЬ", "ОКТЯБРЬ", "НОЯБРЬ", "ДЕКАБРЬ"};

}  // namespace

// Pairs of field code and caption, filled by readDictionary() and searched by caption(). Callers
// get the live list, and a new reading clears it, so keep no reference to an entry across one.
std::vector<std::pair<QString, QString>>& maskod() {
  static std::vector<std::pair<QString, QString>> rows;
  return rows;
}

// The search ignores case and surrounding blanks, and the first matching row wins when a code
// occurs twice. Rows with an empty code are passed over, so a blank field name is not given the
// caption of such a row.
QString caption(const QString& field) {
  const QString want = field.trimmed();
  for (const auto& [kod, im] : maskod())
    if (!kod.isEmpty() && kod.compare(want, Qt::CaseInsensitive) == 0) return im;
  // Without a match the caller gets its own text back, blanks included.
  return field;
}

// Gives "0" to "52" without leading zeros, then "e" and "v". These are the endings of the variable
// names; the two-digit form for file names is made in workTableBase().
QStringList workTableNumbers() {
  QStringList out;
  for (int i = 0; i <= 52; ++i) out << QString::number(i);
  out << QStringLiteral("e") << QStringLiteral("v");
  return out;
}

// "7" becomes "q07" and "52" stays "q52"; an ending that is not a number is appended as it is, so
// "e" gives "qe".
QString workTableBase(const QString& n) {
  bool numeric = false;
  int v = n.toInt(&numeric);
  return numeric ? QStringLiteral("q%1").arg(v, 2, 10, QLatin1Char('0')) : QStringLiteral("q") + n;
}

// An empty environment variable counts as unset. The application's own folder can be asked for
// only when an application object exists, hence the last fallback to the current directory.
Folders detectFolders() {
  Folders f;
  const QString home = qEnvironmentVariable("ORVEFIN_HOME");
  if (!home.isEmpty()) f.program = home;
  else if (QCoreApplication::instance()) f.program = QCoreApplication::applicationDirPath();
  else f.program = QDir::currentPath();
  const QString station = qEnvironmentVariable("ORVEFIN_STATION");
  f.station = station.isEmpty() ? f.program : station;
  return f;
}

// startup() sets the installation root before this call, since the stored form of a folder depends
// on that root. It must also run before the database folder is made current: workdir records the
// directory the program was started in, and structureFiles() relies on that.
void setFolders(const Folders& folders) {
  blokirovka = 0;
  // The program folder and the workstation folder the launcher names, and the folder the
  // program was started in, may lie outside the installation root; their files are the
  // program's own.
  paths::allowFolder(folders.program);
  paths::allowFolder(folders.station);
  paths::allowFolder(QDir::currentPath());
  dfoxus1 = storedFolder(folders.program);
  dfoxus = storedFolder(folders.station);
  workdir = storedFolder(QDir::currentPath());
  settings::load(paths::resolve(dfoxus1.get() + QString::fromLatin1(settings::kFileName)));
}

void setRoleCodes() {
  bbc_parol = roles::base();
  bbc_parolo = roles::observer();
  bbc_parols = roles::admin();
  bbc_parolr = roles::rRole();
  parol_s = roles::admin();
  otdel_s = QStringLiteral("БУХГАЛТЕРИЯ");
}

// Each ending gets three variables. For "5" they are qq5 with the full path of q05.dbf, iq5 with
// the same path without extension, and sq5 with the bare name q05.
void formWorkTables() {
  const QString folder = dfoxus.get();
  for (const QString& n : workTableNumbers()) {
    const QString base = workTableBase(n);
    store().set(QStringLiteral("qq") + n, Value(folder + base + QStringLiteral(".dbf")));
    store().set(QStringLiteral("iq") + n, Value(folder + base));
    store().set(QStringLiteral("sq") + n, Value(base));
  }
}

// Returns how many matching files stayed behind, either because their table is in use or because
// removal failed. The pattern covers q01 to q52; q00, qe and qv are neither erased nor counted.
int eraseWorkTables() {
  // The table engine's own tag files (.otx) and change logs (.olg) go with their tables.
  static const QRegularExpression kName(QStringLiteral("^(q(0[1-9]|[1-4][0-9]|5[0-2]))\\.(dbf|idx|cdx|fpt|bak|otx|olg)$"),
                                        QRegularExpression::CaseInsensitiveOption);
  if (dfoxus.get().trimmed().isEmpty()) return 0;  // no workstation folder: nothing is ours to erase
  const QString real = paths::resolve(dfoxus.get());
  QDir dir(real);
  int kept = 0;
  // The names are listed once, before anything is removed, so both passes below work on the same
  // set.
  const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden);
  QSet<QString> held;  // base names whose table another workstation holds
  // All held tables must be known before the first removal. In name order q05.cdx comes before
  // q05.dbf, so a single pass would delete the index of a table that is still in use.
  for (const QString& e : entries) {
    auto m = kName.match(e);
    if (m.hasMatch() && m.captured(3).toLower() == QLatin1String("dbf") && locks::inUse(dir.filePath(e)))
      held.insert(m.captured(1).toLower());
  }
  for (const QString& e : entries) {
    auto m = kName.match(e);
    if (!m.hasMatch()) continue;
    // Base names are compared in lower case, so Q05.DBF in use also protects q05.cdx. For a held
    // table removal is not even tried.
    if (held.contains(m.captured(1).toLower()) || !QFile::remove(dir.filePath(e))) ++kept;
  }
  return kept;
}

void setDatabaseFolder() {
  puth = paths::folderOf(grptbc.get().trimmed());
  puth00 = puth.get();
  puth01 = puth.get();
  r_sys0 = networkUser();
}

// The file may bring back every ustgl variable, but ustglprot and ustgldp are then put back to
// their fixed values. Of the three, only ustgldp1 keeps its saved value, and startup() docks the
// main tool bar by it.
void toolBarPositions() {
  ustgldp = 3;
  ustgldp1 = 1;
  ustglprot = 1;
  restoreChecked(dfoxus.get() + QStringLiteral("ustglmem.mem"), QStringLiteral("ustgl*"));
  ustglprot = 1;
  ustgldp = 3;
}

// Gives the vvv variables a value before restoreStandard() lays the database's own settings over
// them; whatever the file lacks keeps the value from here. grmes and grkrn must already be set, as
// vvvmes and vvvkrn copy them.
void standardDefaults() {
  vvvdat = 0;
  vvvsp1 = 0;
  vvvel = QStringLiteral("  ");
  vvv_st = false;
  vvv_pol = false;
  vvv_lic = false;
  vvvkar = 0;
  vvvkaz = 0;
  vvvobf = 0;
  vvvrcht = QStringLiteral("Филиалы").leftJustified(20, QLatin1Char(' '));
  vvvnomb = QStringLiteral("000");
  vvvfput = QString();
  vvvmes = grmes.get();
  vvvput = QStringLiteral(" ");
  vvvrkr = QStringLiteral("   ");
  vvvmf = QStringLiteral("092");
  vvvbud = 2;
  vvvnrs2 = 1;
  vvvnrs3 = 5;
  vvvprn = 1;
  vvvbrw = 1;
  vvvkrn = grkrn.get();
}

// fstust comes from setSharedPaths(), so that must run first. False is also returned for a damaged
// file, after the user has seen the message.
bool restoreStandard() {
  if (fstust.get().isEmpty()) return false;
  return restoreChecked(fstust.get(), QStringLiteral("vvv*"));
}

// Moves the working month forward to the database's standard month, never back: with grmes "03"
// and vvvmes "05" the month becomes "05", its name follows and the record is written; with "07"
// and "05" nothing moves. The vvv variables stay restored even when the result is false.
bool monthTransfer() {
  if (fstust.get().isEmpty() || !paths::exists(fstust.get()) || roles::isAdmin(grparol.get())) return false;
  if (!restoreStandard()) return false;
  bool okW = false, okS = false;
  const int working = grmes.get().trimmed().toInt(&okW);
  const int standard = vvvmes.get().trimmed().toInt(&okS);
  // The standard month must be a number from 1 to 12. A working month that is not a number does
  // not block the move; it is simply replaced.
  if (!okS || standard < 1 || standard > 12 || (okW && working >= standard)) return false;
  // Two digits are kept because startup() compares months as text, where "09" sorts before "10"
  // but "9" would not.
  grmes = QStringLiteral("%1").arg(standard, 2, 10, QLatin1Char('0'));
  grmon = monthName(grgod, grmes);
  writeRecord(QStringLiteral("mes"), Value(grmes.get()));
  return true;
}

// Joins the folders into complete paths once, so a later change of puth or grptadm does not reach
// them until this runs again. An empty puth still leaves fstust as the bare "stust.mem", so test
// puth, not fstust, to learn whether a database is known.
void setSharedPaths() {
  const QString db = puth.get();
  // Without an administrator folder of its own, the installation keeps those files in the database
  // folder.
  puadm = grptadm.get().trimmed().isEmpty() ? db : grptadm.get().trimmed();
  const QString adm = puadm.get();
  const QString ws = dfoxus.get();
  dftgmem = dfoxus1.get() + QStringLiteral("TGMEM.dbf");
  c_rabmest = db + QStringLiteral("rabmest.dbf");
  registr_journ = adm + QStringLiteral("registr.dbf");
  curr_journ = db + QStringLiteral("current.dbf");
  c_parol = db + QStringLiteral("parol.dbf");
  fplanbas = adm + QStringLiteral("planbasb.dbf");
  fstust = db + QStringLiteral("stust.mem");
  basebdg = grptbc.get();
  masos = ws + QStringLiteral("sos.mem");
  textw = ws + QStringLiteral("wtxt.doc");
  bexls = ws + QStringLiteral("bdg");
  bexls0 = ws + QStringLiteral("bdg.xls");
  ftpodp = ws + QStringLiteral("tpodp.dbf");
  // startup() looks for exactly this text after the database choice to decide whether settings are
  // restored and the registration run; it blanks the variable afterwards.
  readeven = QStringLiteral("clea even");
  // The kind of database until the list of databases says otherwise.
  vidbud = QStringLiteral("1");
}

// Reads vvv_st, so the standard settings have to be restored before it. The b0000.exe name needs
// both that flag and the file in the program folder.
void structurePackage() {
  const bool b = vvv_st.get() && paths::exists(dfoxus1.get() + QStringLiteral("b0000.exe"));
  n0000_ = b ? QStringLiteral("b0000.exe") : QStringLiteral("n0000.zip");
}

// An answer that is not a number gives width 0.
void kosguWidth() {
  Value v = voc_temp(QStringLiteral("tsp14"), QStringLiteral("LEN(st)"));
  _st = v.isNumber() ? static_cast<int>(v.number().toInt64()) : 0;
}

// The list is emptied first, so without the file caption() falls back to the field names
// themselves.
void readDictionary() {
  maskod().clear();
  const QString real = paths::resolve(dfoxus1.get() + QStringLiteral("tnaim.dbf"));
  if (!QFileInfo::exists(real)) return;
  try {
    std::unique_ptr<DbfTable> t = DbfTable::open(real, OpenMode::ReadOnly);
    const int kod = t->requireField(QStringLiteral("kod"));
    const int im = t->requireField(QStringLiteral("im"));
    t->scan([&](const DbfRecord& r) {
      if (!r.deleted()) maskod().emplace_back(r.text(kod).trimmed(), r.text(im).trimmed());
      return true;
    });
  } catch (const Error& e) {
    // An error part way through would leave some captions loaded; the list is dropped whole
    // instead.
    maskod().clear();
    ui::interaction().message(e.text(), QStringLiteral("Ошибка"), ui::Icon::Warning);
  }
}

// rdv is today when the working year is the current one, otherwise the last day of the working
// year: year "2014" on a day in 2016 gives 31 December 2014. A year that is not a number gives a
// null date. startup() binds the help key from f1, so this must come before that.
void furtherValues(const QDate& today) {
  bool ok = false;
  const int year = grgod.get().trimmed().toInt(&ok);
  if (!ok) rdv = QDate();
  else if (today.year() == year) rdv = today;
  else rdv = QDate(year, 12, 31);

  rbold = QString();
  rlast = QStringLiteral("last");
  f1 = QStringLiteral("F1");
  f2 = QStringLiteral("F2");
  hf1 = QStringLiteral("hf1");  // the routine of that name shows an empty message for 0.01 s
  rub = 1;
  koekpt = 1;
  admppp = 0;
  ustgldp = 3;

  // Blanked one by one so that a repeated start carries nothing over from the session before.
  for (Var<QString>* v : {&ischet, &zagxl, &mes, &brworder, &rbrworder, &brwusl, &mp_erro, &entmou1, &entmou,
                          &mrightcl, &iscl_exl, &usl_exl, &vkl_exl, &rfilst, &rfilv, &rfil, &uslprint, &tb,
                          &psetname, &zag, &rv, &osch, &rpad, &vnrs, &mgrbrw, &basa, &rbasa, &polerzap,
                          &polerzap0, &delrzap, &apre1, &apre2, &apre3, &apre4, &apre5, &apre6, &apre7, &apre10,
                          &apre20, &apre30, &apre40, &apre50, &apre60, &apre70, &plcr0, &pole, &rchim, &rchnrs,
                          &rnrspol, &rnrs, &rnomb, &rlich, &rrasd, &rcst, &rcstv, &rpvid, &rst, &rkrk,
                          &alia_exl, &mhelp, &mhelpkl, &proplat, &v_usl, &coobrc, &wwin, &uslzap, &uslctrly,
                          &otkrdoku, &p_nrs, &usfilt, &s1})
    v->set(QString());
  for (Var<int>* v : {&sledptch, &rfilz, &rfil1, &rconfirm, &flag, &vixod, &prknop, &rbar, &rtop, &rodiplata,
                      &prbuder})
    v->set(0);
  rzap = 1;
  recrec = 1;
  pappe1 = QStringLiteral("1");
  pf12 = QStringLiteral(",");
  rvo = QStringLiteral("01");
  rfbd = QStringLiteral(" ");
  rfbds = QStringLiteral(" ");
  rchet = QString(20, QLatin1Char(' '));
  rkorg = QStringLiteral(" ");
  sha = QStringLiteral("99 999 999 999");
  o_510 = QStringLiteral("510");
  rmenu = QString();
  edsel = 0;
  se = QStringLiteral("0");
}

// The values set first stand for whatever sbadm.mem does not supply. For a code with letter r and
// no such file, all three ppprd, ppprf and ppprk are 0, so the code gains a "-" and klnomo becomes
// "nomo".
void rightsFlags() {
  for (Var<int>* v : {&pppod, &pppof, &pppok, &pppsd, &pppsf, &pppsk}) v->set(1);
  for (Var<int>* v : {&ppprd, &ppprf, &ppprk}) v->set(0);
  if (!puth.get().isEmpty())
    restoreChecked(puth.get() + QStringLiteral("sbadm.mem"),
                   QStringLiteral("pppod,pppof,pppok,pppsd,pppsf,pppsk,ppprd,ppprf,ppprk"));
  // The letter picks which group of three flags counts; every letter other than s and r is judged
  // by the pppo group.
  const QChar l = roles::letter(grparol.get());
  const bool allZero = l == QLatin1Char('s')   ? (pppsd == 0 && pppsf == 0 && pppsk == 0)
                       : l == QLatin1Char('r') ? (ppprd == 0 && ppprf == 0 && ppprk == 0)
                                               : (pppod == 0 && pppof == 0 && pppok == 0);
  // The mark is added at most once, and nothing here takes it away again. startup() writes a
  // changed code to the record before this step, so the mark added here is not part of that write.
  if (allZero && !grparol.get().contains(QLatin1Char('-'))) grparol = grparol.get() + QLatin1Char('-');
  klnomo = grparol.get().contains(QLatin1Char('-')) ? QStringLiteral("nomo") : QString();
}

// From 2016 on the account part has 10 places, before that 7, and 7 also when the year cannot be
// read. Calling this alone renews f_rasdr and f_rasdrp but not their vvcf_ copies, which
// codeMasks() makes.
void yearMasks() {
  bool ok = false;
  const int year = grgod.get().trimmed().toInt(&ok);
  kolscst = ok && year >= 2016 ? 10 : 7;
  const QString n(kolscst.get(), QLatin1Char('N'));
  f_rasdr = QStringLiteral("9999 ") + n + QStringLiteral(" 999 999 ");
  f_rasdrp = QStringLiteral("999 9999 ") + n + QStringLiteral(" 999 99999 999");
}

void codeMasks() {
  razdel = vvvbrw.get() == 1 ? QStringLiteral("9 999 999 999 999.99") : QString();
  f_summa = QStringLiteral("99 999 999 999.99");
  f_format = QStringLiteral("r");
  f_bch = QStringLiteral("9 999 9N 99N");
  f_ndnk = kAccountPicture;
  f_ist = QStringLiteral("999 99 99 99 99 99 9999 999");
  f_rasdd = QStringLiteral("999 9 99 99999 99 9999 999");
  // Drops the first group of three digits and its blank, leaving "9 99 99999 99 9999 999"; the
  // next line shortens f_ist the same way.
  ff_rasdd = f_rasdd.get().mid(4);
  ff_ist = f_ist.get().mid(4);
  f_ndnk26 = QStringLiteral("999 99999999999999 999999 9999");
  // Must precede the table of copies below, which takes over f_rasdr and f_rasdrp as they are at
  // that moment.
  yearMasks();

  chet_akk = QStringLiteral("140201900");
  chet_akk1 = f_bbc1(chet_akk, f_ndnk, QStringLiteral(" "));
  strio = QStringLiteral("40118*40119*40128*40129*30484*30494*30486*30496");
  // An SQL condition for the report queries over postings with the counterparty's nrs and nomb.
  usl_ustic = QStringLiteral("nrs || nomb IN (SELECT nrs || nomb FROM bsporg1 WHERE korg1 <> '-')");

  // The masks are copied under a common vvcf_ prefix so that one pattern selects them all for
  // filmask.mem.
  const std::pair<const char*, Var<QString>*> kMasks[] = {
      {"vvcf_summa", &f_summa}, {"vvcf_format", &f_format}, {"vvcf_bch", &f_bch},
      {"vvcf_ndnk", &f_ndnk},   {"vvcf_ist", &f_ist},       {"vvcf_rasdd", &f_rasdd},
      {"vvcf_rasdr", &f_rasdr}, {"vvcf_rasdrp", &f_rasdrp}, {"vvcf_ndnk26", &f_ndnk26},
      {"vvcf_rasddf", &ff_rasdd}, {"vvcf_istf", &ff_ist}};
  for (const auto& [name, var] : kMasks) store().set(QString::fromLatin1(name), Value(var->get()));
  // Without a workstation folder the copies exist in memory only. A failed write is shown to the
  // user and the start goes on.
  if (!dfoxus.get().isEmpty()) {
    try {
      saveMem(dfoxus.get() + QStringLiteral("filmask.mem"), QStringLiteral("vvcf_*"));
    } catch (const Error& e) {
      ui::interaction().message(e.text(), QStringLiteral("Ошибка"), ui::Icon::Warning);
    }
  }
}

// Built from the file's modification time, for example "от 05/03/2016  14:20"; a missing file
// leaves a single blank.
void versionStamp(const QString& realProgramFile) {
  QFileInfo fi(realProgramFile);
  if (realProgramFile.isEmpty() || !fi.exists()) {
    ppdabe = QStringLiteral(" ");
    return;
  }
  const QDateTime t = fi.lastModified();
  ppdabe = QStringLiteral("от ") + t.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral("  ") +
           t.toString(QStringLiteral("hh:mm"));
}

QString monthName(const QString& year, const QString& month) {
  bool okY = false, okM = false;
  const int y = year.trimmed().toInt(&okY);
  const int m = month.trimmed().toInt(&okM);
  // QDate accepts years before 1, so those are refused separately. Month "13" fails the date check
  // and yields an empty name, which also keeps the array index in range.
  if (!okY || !okM || !QDate(y, m, 1).isValid() || y < 1) return QString();
  return QString::fromUtf8(kMonths[m - 1]);
}

// The result has the form host#login, which networkUser() takes apart again. A replacement source
// must supply that whole text.
QString machineUser() {
  if (g_userSource) return g_userSource();
  QString login;
  // The name is copied at once because getpwuid returns storage that a later call may overwrite.
  if (const passwd* pw = ::getpwuid(::geteuid())) login = QString::fromLocal8Bit(pw->pw_name);
  if (login.isEmpty()) login = qEnvironmentVariable("USER");
  return QSysInfo::machineHostName() + QLatin1Char('#') + login;
}

// Takes what follows the first "#", or the whole text when there is none. Letter case is kept;
// pexit() raises both sides to capitals and strips blanks from the journal's name before
// comparing.
QString networkUser() {
  const QString id = machineUser();
  const qsizetype hash = id.indexOf(QLatin1Char('#'));
  // Every blank goes, inner ones too: "Иванов А" is keyed as "ИвановА" in both journals.
  QString user = hash < 0 ? id : id.mid(hash + 1);
  user.remove(QLatin1Char(' '));
  return user.trimmed();
}

// Passing null returns to the system lookup.
void setMachineUserSource(QString (*source)()) { g_userSource = source; }

// Runs the state steps of the start without a window, tool bar or database choice. Unlike
// startup() it neither clears the variable store nor sets the installation root, so the caller
// starts from whatever is there.
void initState(const Folders& folders, const QDate& today) {
  setFolders(folders);
  repairRecord();
  defaultAdminFolder();
  setRoleCodes();
  takeSessionValues();
  formWorkTables();
  eraseWorkTables();
  setDatabaseFolder();
  proto();
  toolBarPositions();
  standardDefaults();
  setSharedPaths();
  // Needs the defaults and the paths from the two calls before it.
  monthTransfer();
  // monthTransfer() returns before restoring anything for an administrator, so the settings are
  // loaded here for every role.
  if (!puth.get().isEmpty()) restoreStandard();
  structurePackage();
  if (!puth.get().isEmpty()) kosguWidth();
  readeven = QString();
  readDictionary();
  furtherValues(today);
  rightsFlags();
  codeMasks();
  versionStamp(QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                            : paths::resolve(dfoxus1.get() + QStringLiteral("orvefin")));
}

// Lower-case base names, without folder or extension, of the tables whose paths setSharedPaths()
// puts into dftgmem, registr_journ, curr_journ, c_rabmest and c_parol.
QStringList sessionTables() {
  return {QStringLiteral("tgmem"), QStringLiteral("registr"), QStringLiteral("current"), QStringLiteral("rabmest"),
          QStringLiteral("parol")};
}

}  // namespace orve::shell
