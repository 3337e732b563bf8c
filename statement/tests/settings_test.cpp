// The settings panel of the page "Сервис": the options of a fresh database, their save and
// restore, a chief administrator's parent file, the option rules and the grid copy.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <gtest/gtest.h>

#include "platform/engine/cursor.h"
#include "platform/mem/memfile.h"
#include "platform/ui/forms.h"
#include "shell/areas.h"
#include "shell/state.h"
#include "statement/formad.h"
#include "statement/gridcmds.h"
#include "statement/opening.h"
#include "statement/settings.h"
#include "statement/settings_panel.h"
#include "statement/tests/fixture.h"

namespace orve::statement {
namespace {

class Settings : public DemoSession {
 protected:
  void SetUp() override {
    DemoSession::SetUp();
    QDir(l.root).mkdir(QStringLiteral("ST"));
    shell::dfoxus = QStringLiteral("C:\\ST\\");
    shell::kolscst = 10;
  }
  void restart() {
    close();
    ASSERT_FALSE(start().quit);
  }
  template <class T>
  T* control(SettingsPanel& p, const char* name) {
    return p.findChild<T*>(QString::fromLatin1(name));
  }
  QString optionsPath() const { return paths::resolve(optionsFile(shell::puth.get())); }
  QString station(const char* name) const { return l.root + QStringLiteral("/ST/") + QString::fromLatin1(name); }
  // A budget code grid of three rows, one without KOSGU, at the real path.
  static void grid(const QString& path, const QString& firstName) {
    QDir().mkpath(QFileInfo(path).path());
    auto t = DbfTable::create(path, {DbfField::C(QStringLiteral("rk"), 3), DbfField::C(QStringLiteral("rasd"), 4),
                                     DbfField::C(QStringLiteral("cst"), 10), DbfField::C(QStringLiteral("cstv"), 3),
                                     DbfField::C(QStringLiteral("pvid"), 5), DbfField::C(QStringLiteral("st"), 3),
                                     DbfField::C(QStringLiteral("im"), 60)});
    const char* rows[][3] = {{"0104", "225", ""}, {"0104", "", "Раздел"}, {"0113", "226", ""}};
    for (int i = 0; i < 3; ++i) {
      DbfRecord r = t->blank();
      r.set(QStringLiteral("rasd"), Value(QString::fromLatin1(rows[i][0])));
      r.set(QStringLiteral("st"), Value(QString::fromLatin1(rows[i][1])));
      r.set(QStringLiteral("im"), Value(i == 0 ? firstName : QString::fromUtf8(rows[i][2])));
      t->append(r);
    }
  }
};

// A fresh database of the organising body: the panel's defaults, and the options file holds
// only `mtus*` names afterwards.
TEST_F(Settings, FreshDatabaseOfTheOrganisingBody) {
  QFile::remove(optionsPath());  // the demo's own options go: a database that never had any
  ASSERT_FALSE(QFileInfo::exists(optionsPath()));
  ASSERT_FALSE(start().quit);
  SettingsPanel p(nullptr);
  EXPECT_EQ(control<ui::OptionGroup>(p, "klassv")->value(), 2);
  EXPECT_EQ(control<ui::OptionGroup>(p, "klassv")->option(2)->text(), QStringLiteral("Ручной ввод,шаблоны,классиф."));
  EXPECT_EQ(control<ui::OptionGroup>(p, "kset")->option(control<ui::OptionGroup>(p, "kset")->value())->text(),
            QStringLiteral("Отменить"));
  EXPECT_EQ(control<ui::OptionGroup>(p, "ch26")->option(control<ui::OptionGroup>(p, "ch26")->value())->text(),
            QStringLiteral("9 разрядов + бюджетные коды"));
  EXPECT_TRUE(control<QLineEdit>(p, "us510")->text().isEmpty());
  EXPECT_TRUE(control<QLineEdit>(p, "us610")->text().isEmpty());
  EXPECT_EQ(ch510.get(), QStringLiteral("1 202 01 510  "));
  EXPECT_EQ(ch610.get(), QStringLiteral("1 202 01 610  "));
  EXPECT_TRUE(control<QCheckBox>(p, "dopd")->isChecked());
  EXPECT_FALSE(control<QCheckBox>(p, "traktd")->isChecked());
  EXPECT_TRUE(control<QCheckBox>(p, "nevpos")->isChecked());
  EXPECT_TRUE(control<QCheckBox>(p, "asvadm")->isChecked());
  EXPECT_EQ(control<ui::OptionGroup>(p, "rasd5")->value(), 1);
  EXPECT_EQ(control<QSpinBox>(p, "vfo")->value(), 0);
  QFile f(optionsPath());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
  ASSERT_GT(lines.size(), 3);
  for (const QString& line : lines.mid(1, lines.size() - 2)) EXPECT_TRUE(line.startsWith(QStringLiteral("mtus"))) << line.toStdString();
}

// The save replaces the file; the remembered account returns at the next start (and is dropped
// once bchet lacks it), an unticked box gives no account; `zoppv` and `zappvid` start at 2 and
// 1; the transfers box always shows `vvvdbo` and only with a department folder.
TEST_F(Settings, SaveAndRestore) {
  ASSERT_FALSE(start().quit);
  shell::rchet = l.account;
  rnbank = l.bank;
  {
    SettingsPanel p(nullptr);
    control<QCheckBox>(p, "mtuszap")->click();
    control<ui::OptionGroup>(p, "zoppv")->option(1)->click();
    control<ui::OptionGroup>(p, "zappvid")->option(2)->click();
    control<QCheckBox>(p, "vvvdbo")->setChecked(true);
    talk.clear();
    p.save();
    EXPECT_EQ(talk.shown().back().text, QString::fromUtf8(kOptionsSaved));
  }
  EXPECT_EQ(zoppv.get(), 1);
  shell::rchet = QString();
  vvvdbo = 0;
  restart();
  EXPECT_EQ(shell::rchet.get(), l.account);
  EXPECT_FALSE(rimba.get().trimmed().isEmpty());
  EXPECT_EQ(zoppv.get(), 2);
  EXPECT_EQ(zappvid.get(), 1);
  {
    SettingsPanel p(nullptr);
    EXPECT_FALSE(control<QCheckBox>(p, "vvvdbo")->isChecked());
    shell::vvvput = QString();
    p.refresh();
    EXPECT_TRUE(control<QCheckBox>(p, "vvvdbo")->isHidden());
    shell::vvvput = QStringLiteral("C:\\DEP2016\\");
    p.refresh();
    EXPECT_FALSE(control<QCheckBox>(p, "vvvdbo")->isHidden());
  }
  // The account removed from bchet: a blank account, no message.
  {
    auto b = engine::Cursor::open(l.databaseFolder + QStringLiteral("/bchet.dbf"));
    for (b->goTop(); !b->eof(); b->skip())
      if (b->get(QStringLiteral("chet")).text().trimmed() == l.account.trimmed()) b->remove();
  }
  talk.clear();
  restart();
  EXPECT_TRUE(shell::rchet.get().isEmpty());
  EXPECT_TRUE(talk.questions().empty());
  // Unticked: no account.
  close();
  shell::rchet = l.account;
  mtuszap = 0;
  saveOptions(1, 0);
  restart();
  EXPECT_TRUE(shell::rchet.get().isEmpty());
}

// A chief administrator's database without its own file takes only the four names of the
// parent's file; its sources and accounts are blank and hidden, the simultaneous boxes shown.
TEST_F(Settings, ChiefAdministratorTakesFourNamesOfTheParent) {
  QDir(l.root).mkdir(QStringLiteral("PARENT"));
  shell::puth01 = QStringLiteral("C:\\PARENT\\");
  shell::vidbud = QStringLiteral("2");
  VarStore parent;
  parent.set(QStringLiteral("mtuskddo"), Value(0));
  parent.set(QStringLiteral("mtuskdra"), Value(0));
  parent.set(QStringLiteral("mtusrasd5"), Value(3));
  parent.set(QStringLiteral("mtusvfo"), Value(5));
  parent.set(QStringLiteral("mtus510"), Value(QStringLiteral("00001050201050000510   ")));
  parent.set(QStringLiteral("mtusklas"), Value(QStringLiteral(".t.")));
  parent.set(QStringLiteral("mtusch26"), Value(1));
  saveMem(QStringLiteral("C:\\PARENT\\PARENT.mem"), QStringLiteral("mtus*"), parent);
  ASSERT_FALSE(start().quit);
  EXPECT_EQ(mtuskddo.get(), 0);
  EXPECT_EQ(mtuskdra.get(), 0);
  EXPECT_EQ(klassv.get(), QStringLiteral(".f."));
  EXPECT_TRUE(us510.get().trimmed().isEmpty());
  EXPECT_TRUE(ch510.get().trimmed().isEmpty());
  SettingsPanel p(nullptr);
  EXPECT_EQ(control<ui::OptionGroup>(p, "rasd5")->value(), 3);
  EXPECT_EQ(control<QSpinBox>(p, "vfo")->value(), 5);
  EXPECT_FALSE(control<QLineEdit>(p, "us510")->isVisibleTo(&p));
  EXPECT_FALSE(control<QLineEdit>(p, "ch510")->isVisibleTo(&p));
  EXPECT_TRUE(control<QCheckBox>(p, "mtuskddo")->isVisibleTo(&p));
  EXPECT_TRUE(control<QCheckBox>(p, "mtuskdra")->isVisibleTo(&p));
}

// The chart variant, the grid control and the transfer period.
TEST_F(Settings, OptionRules) {
  ASSERT_FALSE(start().quit);
  struct Case {
    const char* year;
    bool st;
    int chosen, chart;
  } cases[] = {{"2016", false, 1, 2}, {"2015", true, 1, 2}, {"2015", false, 1, 1}, {"2015", false, 2, 2}};
  for (const Case& c : cases) {
    shell::grgod = QString::fromLatin1(c.year);
    shell::vvv_st = c.st;
    EXPECT_EQ(chooseChart(c.chosen), c.chart) << c.year << c.st;
  }
  shell::grgod = QStringLiteral("2016");
  shell::vvv_st = false;
  SettingsPanel p(nullptr);
  auto* ch = control<ui::OptionGroup>(p, "ch26");
  ch->option(1)->click();
  EXPECT_EQ(ch->value(), 2);
  EXPECT_EQ(ch26.get(), 2);

  auto* k = control<ui::OptionGroup>(p, "kset");
  shell::vvvput = QStringLiteral("C:\\DEP\\");
  k->option(1)->click();
  EXPECT_EQ(k->value(), 2);
  EXPECT_EQ(kosguCaption(kset.get()), QStringLiteral("КОСГУ расходов"));
  grid(l.root + QStringLiteral("/DEP/nvers/filsetka.dbf"), QStringLiteral("x"));
  k->option(1)->click();
  EXPECT_EQ(k->value(), 1);
  EXPECT_EQ(kosguCaption(kset.get()), QStringLiteral("Бюджетная сетка"));

  // The transfer period of a chief administrator: "за месяц" shuts the opening.
  close();
  shell::vidbud = QStringLiteral("2");
  ASSERT_FALSE(start().quit);
  shell::rchet = l.account;
  Formad f;
  f.fill();
  f.pageFrame()->setCurrentIndex(5);
  f.settingsPanel()->findChild<ui::OptionGroup*>(QStringLiteral("zoppv"))->option(1)->click();
  f.pageFrame()->setCurrentIndex(0);
  EXPECT_FALSE(f.openOptionGroup()->option(1)->isEnabled());
  f.pageFrame()->setCurrentIndex(5);
  f.settingsPanel()->findChild<ui::OptionGroup*>(QStringLiteral("zoppv"))->option(2)->click();
  f.pageFrame()->setCurrentIndex(0);
  EXPECT_TRUE(f.openOptionGroup()->option(1)->isEnabled());
}

// "Запись сетки": the first source in its order, the rows with KOSGU into ksetka.dbf and all
// rows into filsetka.dbf (read back by an independent reader); without a source nothing.
TEST_F(Settings, GridCopy) {
  ASSERT_FALSE(start().quit);
  SettingsPanel p(nullptr);
  shell::vvvput = QString();
  talk.clear();
  p.copyGridClick();
  EXPECT_TRUE(talk.shown().empty());
  EXPECT_FALSE(QFileInfo::exists(station("ksetka.dbf")));

  grid(l.databaseFolder + QStringLiteral("/filsetka.dbf"), QStringLiteral("из filsetka"));
  grid(l.databaseFolder + QStringLiteral("/bsetka.dbf"), QStringLiteral("из bsetka"));
  p.copyGridClick();
  EXPECT_EQ(talk.shown().back().text, QString::fromUtf8(kGridCopied));
  auto names = [](const QString& path) {
    const auto py = orve::test::runPython(QStringLiteral("import sys, dbfread\n"
                                                         "for r in dbfread.DBF(sys.argv[1], encoding='cp1251'):\n"
                                                         "    print(r['RASD'].strip() + '|' + r['ST'].strip() + '|' + r['IM'].strip())\n"),
                                          {path});
    EXPECT_EQ(py.exitCode, 0) << py.err.toStdString();
    return py.out.split(u'\n', Qt::SkipEmptyParts);
  };
  EXPECT_EQ(names(station("ksetka.dbf")), (QStringList{QStringLiteral("0104|225|из bsetka"), QStringLiteral("0113|226|")}));
  EXPECT_EQ(names(station("filsetka.dbf")).size(), 3);

  // The department's folder: nvers\filsetka.dbf before filsetka.dbf.
  shell::vvvput = QStringLiteral("C:\\DEP\\");
  grid(l.root + QStringLiteral("/DEP/filsetka.dbf"), QStringLiteral("отдел"));
  grid(l.root + QStringLiteral("/DEP/nvers/filsetka.dbf"), QStringLiteral("отдел nvers"));
  p.copyGridClick();
  EXPECT_EQ(names(station("ksetka.dbf")).first(), QStringLiteral("0104|225|отдел nvers"));
}

}  // namespace
}  // namespace orve::statement
