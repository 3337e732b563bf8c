// The shared working state of the main program: every value that the parts of the program
// share, as typed handles on the variable store (so stored conditions and saved-variable
// files see them by name too). The start-up gives them their content through the steps below,
// which it calls in its own order; between the steps it does things of its own (the main tool
// bar, the database choice, the registration), so each step is a function of its own.
//
// Folder values are stored (Windows-style) paths ending with a backslash; file access goes
// through orve::paths. Numbers are Var<int> (the store keeps them exact), texts Var<QString>.
#pragma once

#include <QDate>
#include <QString>
#include <utility>
#include <vector>

#include "platform/mem/varstore.h"

namespace orve::shell {

// ---- Folders ----
inline Var<QString> dfoxus1{"dfoxus1"};  // program folder: tgmem.dbf, tnaim.dbf, HLP, orvefin.ini
inline Var<QString> dfoxus{"dfoxus"};    // workstation folder: work tables, variable files
inline Var<QString> workdir{"workdir"};  // start folder
inline Var<QString> puth{"puth"};        // database folder; empty while none is known
inline Var<QString> puth00{"puth00"};
inline Var<QString> puth01{"puth01"};
inline Var<QString> grptadm{"grptadm"};
inline Var<QString> puadm{"puadm"};

// ---- Paths of shared files ----
inline Var<QString> dftgmem{"dftgmem"};
inline Var<QString> c_rabmest{"c_rabmest"};
inline Var<QString> registr_journ{"registr_journ"};
inline Var<QString> curr_journ{"curr_journ"};
inline Var<QString> c_parol{"c_parol"};
inline Var<QString> fplanbas{"fplanbas"};
inline Var<QString> fstust{"fstust"};
inline Var<QString> basebdg{"basebdg"};
inline Var<QString> masos{"masos"};
inline Var<QString> textw{"textw"};
inline Var<QString> bexls{"bexls"};
inline Var<QString> bexls0{"bexls0"};
inline Var<QString> ftpodp{"ftpodp"};

// ---- Session values from the workstation record ----
inline Var<QString> grptbc{"grptbc"};
inline Var<QString> grgod{"grgod"};
inline Var<QString> grmes{"grmes"};
inline Var<QString> grmon{"grmon"};
inline Var<QString> grim{"grim"};
inline Var<QString> grinn{"grinn"};
inline Var<QString> grnrs{"grnrs"};
inline Var<QString> grkpp{"grkpp"};
inline Var<QString> grnomb{"grnomb"};
inline Var<QString> grotdel{"grotdel"};
inline Var<QString> grparol{"grparol"};
inline Var<QString> grptcp{"grptcp"};
inline Var<int> grumol{"grumol"};
inline Var<int> grustvers{"grustvers"};
inline Var<int> grtese{"grtese"};
inline Var<QString> grarm{"grarm"};
inline Var<QString> grexe{"grexe"};
inline Var<QString> grkrn{"grkrn"};

// ---- Role codes (copies of the installation's settings, see roles.h) ----
inline Var<QString> bbc_parol{"bbc_parol"};
inline Var<QString> bbc_parolo{"bbc_parolo"};
inline Var<QString> bbc_parols{"bbc_parols"};
inline Var<QString> bbc_parolr{"bbc_parolr"};
inline Var<QString> parol_s{"parol_s"};
inline Var<QString> otdel_s{"otdel_s"};

// ---- Rights flags ----
inline Var<int> pppod{"pppod"}, pppof{"pppof"}, pppok{"pppok"};
inline Var<int> pppsd{"pppsd"}, pppsf{"pppsf"}, pppsk{"pppsk"};
inline Var<int> ppprd{"ppprd"}, ppprf{"ppprf"}, ppprk{"ppprk"};
inline Var<QString> klnomo{"klnomo"};

// ---- Code masks ----
inline Var<int> kolscst{"kolscst"};
inline Var<QString> f_summa{"f_summa"};
inline Var<QString> f_format{"f_format"};
inline Var<QString> f_bch{"f_bch"};
inline Var<QString> f_ndnk{"f_ndnk"};
inline Var<QString> f_ist{"f_ist"};
inline Var<QString> f_rasdd{"f_rasdd"};
inline Var<QString> ff_rasdd{"ff_rasdd"};
inline Var<QString> ff_ist{"ff_ist"};
inline Var<QString> f_rasdr{"f_rasdr"};
inline Var<QString> f_rasdrp{"f_rasdrp"};
inline Var<QString> f_ndnk26{"f_ndnk26"};

// ---- Further shared values with a meaning of their own ----
inline Var<int> blokirovka{"blokirovka"};
inline Var<QString> vidbud{"vidbud"};
inline Var<QDate> rdv{"rdv"};
inline Var<QString> r_sys0{"r_sys0"};
inline Var<QString> readeven{"readeven"};
inline Var<QString> n0000_{"n0000_"};
inline Var<int> _st{"_st"};
inline Var<QString> razdel{"razdel"};
inline Var<QString> rlast{"rlast"};
inline Var<QString> rbold{"rbold"};
inline Var<QString> chet_akk{"chet_akk"};
inline Var<QString> chet_akk1{"chet_akk1"};
inline Var<QString> strio{"strio"};
inline Var<QString> usl_ustic{"usl_ustic"};
inline Var<QString> ppdabe{"ppdabe"};
inline Var<QString> f1{"f1"};
inline Var<QString> f2{"f2"};
inline Var<QString> hf1{"hf1"};
inline Var<int> rub{"rub"};
inline Var<int> koekpt{"koekpt"};
inline Var<int> admppp{"admppp"};
inline Var<int> ustgldp{"ustgldp"};
inline Var<int> ustgldp1{"ustgldp1"};
inline Var<int> ustglprot{"ustglprot"};
inline Var<QString> otlbo{"otlbo"};  // name of the main tool bar object

// ---- Values only initialised here (their meaning belongs to the parts that use them) ----
inline Var<QString> ischet{"ischet"}, zagxl{"zagxl"}, mes{"mes"}, brworder{"brworder"}, rbrworder{"rbrworder"};
inline Var<QString> brwusl{"brwusl"}, mp_erro{"mp_erro"}, entmou1{"entmou1"}, entmou{"entmou"}, mrightcl{"mrightcl"};
inline Var<QString> iscl_exl{"iscl_exl"}, usl_exl{"usl_exl"}, vkl_exl{"vkl_exl"}, rfilst{"rfilst"}, rfilv{"rfilv"};
inline Var<QString> rfil{"rfil"}, uslprint{"uslprint"}, tb{"tb"}, psetname{"psetname"}, zag{"zag"}, rv{"rv"};
inline Var<QString> osch{"osch"}, rpad{"rpad"}, vnrs{"vnrs"}, mgrbrw{"mgrbrw"}, basa{"basa"}, rbasa{"rbasa"};
inline Var<QString> polerzap{"polerzap"}, polerzap0{"polerzap0"}, delrzap{"delrzap"};
inline Var<QString> apre1{"apre1"}, apre2{"apre2"}, apre3{"apre3"}, apre4{"apre4"}, apre5{"apre5"}, apre6{"apre6"};
inline Var<QString> apre7{"apre7"}, apre10{"apre10"}, apre20{"apre20"}, apre30{"apre30"}, apre40{"apre40"};
inline Var<QString> apre50{"apre50"}, apre60{"apre60"}, apre70{"apre70"};
inline Var<QString> plcr0{"plcr0"}, pole{"pole"}, rchim{"rchim"}, rchnrs{"rchnrs"}, rnrspol{"rnrspol"}, rnrs{"rnrs"};
inline Var<QString> rnomb{"rnomb"}, rlich{"rlich"}, rrasd{"rrasd"}, rcst{"rcst"}, rcstv{"rcstv"}, rpvid{"rpvid"};
inline Var<QString> rst{"rst"}, rkrk{"rkrk"}, alia_exl{"alia_exl"}, mhelp{"mhelp"}, mhelpkl{"mhelpkl"};
inline Var<QString> proplat{"proplat"}, v_usl{"v_usl"}, coobrc{"coobrc"}, wwin{"wwin"}, uslzap{"uslzap"};
inline Var<QString> uslctrly{"uslctrly"}, otkrdoku{"otkrdoku"}, p_nrs{"p_nrs"}, usfilt{"usfilt"};
inline Var<int> sledptch{"sledptch"}, rfilz{"rfilz"}, rfil1{"rfil1"}, rconfirm{"rconfirm"}, flag{"flag"};
inline Var<int> vixod{"vixod"}, prknop{"prknop"}, rbar{"rbar"}, rzap{"rzap"}, rtop{"rtop"}, rodiplata{"rodiplata"};
inline Var<int> recrec{"recrec"}, prbuder{"prbuder"};
inline Var<QString> pappe1{"pappe1"}, pf12{"pf12"}, rvo{"rvo"}, rfbd{"rfbd"}, rfbds{"rfbds"}, rchet{"rchet"};
inline Var<QString> rkorg{"rkorg"}, sha{"sha"}, o_510{"o_510"};
inline Var<QString> rmenu{"rmenu"};
inline Var<int> edsel{"edsel"};
inline Var<QString> se{"se"};
inline Var<QString> s1{"s1"};  // amount of the payment order being prepared (proplat)

// ---- Standard settings before stust.mem ----
inline Var<int> vvvdat{"vvvdat"}, vvvsp1{"vvvsp1"};
inline Var<QString> vvvel{"vvvel"};
inline Var<bool> vvv_st{"vvv_st"}, vvv_pol{"vvv_pol"}, vvv_lic{"vvv_lic"};
inline Var<int> vvvkar{"vvvkar"}, vvvkaz{"vvvkaz"}, vvvobf{"vvvobf"};
inline Var<QString> vvvrcht{"vvvrcht"}, vvvnomb{"vvvnomb"}, vvvfput{"vvvfput"}, vvvmes{"vvvmes"}, vvvput{"vvvput"};
inline Var<QString> vvvrkr{"vvvrkr"}, vvvmf{"vvvmf"};
inline Var<int> vvvbud{"vvvbud"}, vvvnrs2{"vvvnrs2"}, vvvnrs3{"vvvnrs3"}, vvvprn{"vvvprn"}, vvvbrw{"vvvbrw"};
inline Var<QString> vvvkrn{"vvvkrn"};

// ---- Caption dictionary `maskod` (field name in upper case, caption) ----
std::vector<std::pair<QString, QString>>& maskod();
// The caption of a field: the dictionary's, else the field name itself.
QString caption(const QString& field);

// ---- Work tables ----
// The numbers of the work tables: "0" to "52", "e", "v" (names qq<n>, iq<n>, sq<n>).
QStringList workTableNumbers();
// The file name without extension of work table `n`: "q07", "q00", "qe".
QString workTableBase(const QString& n);

// ---- Initialisation steps, in the start-up's order ----

// The program folder (`ORVEFIN_HOME` when set, else the running program's folder) and the
// workstation folder (`ORVEFIN_STATION`, named by the launcher, else the program folder).
struct Folders {
  QString program;  // real paths
  QString station;
};
Folders detectFolders();
// `blokirovka` 0, `dfoxus1`, `dfoxus`; reads the installation's settings file.
void setFolders(const Folders& folders);
// The role codes from the settings, `otdel_s` (before the session values of the record).
void setRoleCodes();
// The names of the work tables, then erasing q01..q52 (a file held by another
// workstation stays). eraseWorkTables returns how many files were left in place.
void formWorkTables();
int eraseWorkTables();
// `puth` from `grptbc`, `puth00` and `puth01` equal to it, `r_sys0`.
void setDatabaseFolder();
// The tool-bar positions: 3, 1 and `ustglprot` 1, then ustglmem.mem of the
// workstation folder over them, after which `ustglprot` is 1 and `ustgldp` 3 again: only the
// main tool bar's saved position survives a restart.
void toolBarPositions();
// The standard settings' defaults; restoreStandard() reads stust.mem over them
// (false when there is none).
void standardDefaults();
bool restoreStandard();
// Unless the code is exactly the administrator's, stust.mem is restored and a working
// month earlier than `vvvmes` is raised to it (also in `mes` of the record). True when raised.
bool monthTransfer();
// `puadm`, the paths of the shared files and `readeven` "clea even".
void setSharedPaths();
// The name of the structure package.
void structurePackage();
// `_st`, the width of `st` of tsp14 (0 when the classifier cannot be read).
void kosguWidth();
// The caption dictionary tnaim.dbf of the program folder (missing: empty).
void readDictionary();
// `rdv`, the values initialised here and the browse-kit values.
void furtherValues(const QDate& today = QDate::currentDate());
// The nine flags, sbadm.mem of the database folder over them, the minus sign, `klnomo`.
void rightsFlags();
// `razdel`, the accumulation account, the account groups, `usl_ustic`, `kolscst`,
// the masks; filmask.mem written into the workstation folder.
void codeMasks();
// `kolscst` and the two masks that depend on the working year (also after a database choice).
void yearMasks();
// `ppdabe` from the date and time of the program file (a blank when it is missing).
void versionStamp(const QString& realProgramFile);
// The name of the month `grmes` of `grgod` in upper case ("МАРТ"), empty for an invalid date.
QString monthName(const QString& year, const QString& month);

// The machine-and-user identification ("host#login") and the network user name taken from it
// (the part after the first "#", every blank removed).
QString machineUser();
QString networkUser();
// Replaces where the identification comes from (terminal servers, tests); nullptr: the system's.
void setMachineUserSource(QString (*source)());

// The base names of the tables that hold access codes or the users' sessions (the workstation
// record, both journals, workplace rights, the access table): the queries a template or a report
// form names never reach them.
QStringList sessionTables();

// Every step that needs nothing of later subsystems, in the start-up's order, for a start
// against `folders` (record repair and session values included). Used by tests and tools; the
// start-up calls the steps one by one.
void initState(const Folders& folders, const QDate& today = QDate::currentDate());

}  // namespace orve::shell
