// 1C files brought into a statement the way a bookkeeper does it: the statement editor's
// "Формат 1С" runs the real 1C form in the main window, the file button reads the file, and the
// save (or, after a refusal, Esc) ends it. Whole files become the statement's 1C rows; a file
// cut short, with an amount that is not a plain number or in another code page than it names
// is refused with its line, and the stored postings and the earlier 1C rows stay as they were.
#include <QApplication>
#include <QCryptographicHash>
#include <QTimer>

#include "platform/ui/events.h"
#include "platform/ui/mainwindow.h"
#include "shell/commands.h"
#include "statement/formad.h"
#include "statement/paydocs_page.h"
#include "statement/tests/fixture.h"
#include "stmtimport/tests/fixture.h"

namespace orve::stmtimport::test {
namespace {

const QDate kDay(2016, 3, 15);

struct FileCase {
  const char* what;
  std::function<QByteArray(const QString& account)> bytes;
  // Imported: the amounts of the new 1C rows ("sump" or "-sums", file order). Refused: empty,
  // and the message starts with `refusal`.
  QStringList amounts;
  QString refusal;
  QString notice;  // a message shown after a reading that succeeded
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.what; }

QString head(const QString& account) { return header(account, kDay.toString(QStringLiteral("dd.MM.yyyy"))); }
QString accounts(const QString& payer, const QString& recipient) {
  return u("ПлательщикСчет=") + payer + u("\nПолучательСчет=") + recipient + u("\n");
}
const QString kOther = QStringLiteral("40204810000000000999");

std::vector<FileCase> cases() {
  auto cp = [](auto build) { return [build](const QString& a) { return toCp1251(build(a)); }; };
  const QString incomplete = u("Файл выписки неполный: нет строки КонецФайла.\nПоследняя прочитанная строка ");
  const QString amount = u("Сумма документа не является числом.\nСтрока ");
  return {
      {"whole", cp([](const QString& a) { return whole(head(a) + order(false, u("10.00"), {}, u("1")) + order(true, u("2.50"), {}, u("2"))); }),
       {u("10.00"), u("-2.50")}, {}, {}},
      {"cut after a document",
       cp([](const QString& a) { return head(a) + order(false, u("10.00"), {}, u("1")) + order(true, u("2.50"), {}, u("2")); }), {},
       incomplete + QString::number(head(QString()).count(u'\n') + 12) + u(": КонецДокумента"), {}},
      {"cut inside a document",
       cp([](const QString& a) { return head(a) + order(false, u("10.00"), {}, u("1")) + u("СекцияДокумент=Платежное поручение\nНомер=2\nСумма=2.5"); }),
       {}, incomplete + QString::number(head(QString()).count(u'\n') + 9) + u(": Сумма=2.5\nСекция, начатая в строке ") +
               QString::number(head(QString()).count(u'\n') + 7) + u(", не закрыта."), {}},
      {"1 000.00", cp([](const QString& a) { return whole(head(a) + order(false, u("1 000.00"))); }), {u("1000.00")}, {}, {}},
      {"1 000,50", cp([](const QString& a) { return whole(head(a) + order(false, u("1 000,50"))); }), {u("1000.50")}, {}, {}},
      {"1.000,50", cp([](const QString& a) { return whole(head(a) + order(false, u("1.000,50"))); }), {},
       amount + QString::number(head(QString()).count(u'\n') + 4) + u(": Сумма=1.000,50"), {}},
      {"12.345", cp([](const QString& a) { return whole(head(a) + order(false, u("12.345"))); }), {},
       amount + QString::number(head(QString()).count(u'\n') + 4) + u(": Сумма=12.345"), {}},
      {"two accounts",
       cp([](const QString& a) {
         QString h = head(a);
         h.replace(u("РасчСчет=") + a + u("\nСекцияРасчСчет"), u("РасчСчет=") + a + u("\nРасчСчет=") + kOther + u("\nСекцияРасчСчет"));
         return whole(h + u("СекцияРасчСчет\nРасчСчет=") + kOther + u("\nКонецРасчСчет\n") +
                      order(false, u("7.00"), accounts(QStringLiteral("40702810000000000005"), a), u("1")) +
                      order(true, u("3.00"), accounts(kOther, QStringLiteral("40702810000000000005")), u("2")) +
                      // Written off the other account into ours: a receipt here.
                      order(true, u("4.00"), accounts(kOther, a), u("3")));
       }),
       {u("7.00"), u("4.00")}, {}, u("Пропущены документы других счетов: ") + kOther + u(" — 1 на сумму 3.00")},
      {"UTF-8 labelled Windows", [](const QString& a) { return whole(head(a) + order(false, u("10.00"))).toUtf8(); }, {},
       u("Кодировка файла не совпадает с его строкой Кодировка=.\nСтрока 3: Кодировка=Windows\nТекст файла записан в кодировке UTF-8."), {}},
  };
}

QByteArray digest(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

class Handover : public statement::StartedSession, public ::testing::WithParamInterface<FileCase> {
 protected:
  void SetUp() override {
    StartedSession::SetUp();
    shell::rdv = kDay;
    shell::vvvput = QString();
    // The day's stored postings: one of another source and one of an earlier 1C import.
    statement::cloneDay(td01(), kDay, 2);
    {
      auto t = DbfTable::open(td01());
      for (uint32_t rec = t->recordCount() - 1; rec <= t->recordCount(); ++rec) {
        DbfRecord r = t->read(rec);
        r.set(QStringLiteral("chet"), Value(l.account));
        r.set(QStringLiteral("nbank"), Value(l.bank));
        if (rec == t->recordCount()) {
          r.set(QStringLiteral("z_v"), Value(QStringLiteral("$")));
          r.set(QStringLiteral("nd0"), Value(QStringLiteral("OLD1C")));
        }
        t->write(r);
      }
    }
    shell::Commands::instance().add(QStringLiteral("fimp_1c"), [](const shell::CommandArgs&) { fimp_1c(); });
    main = std::make_unique<ui::MainWindow>();
    main->setWindowTitle(QStringLiteral("ОРВЕФИН"));
    main->resize(1400, 900);
    main->show();
    form = std::make_unique<statement::Formad>();
    form->fill();
    form->resize(1400, 900);
    ui::showActive(*form);
    form->pageFrame()->setCurrentIndex(4);
    QApplication::processEvents();
  }
  void TearDown() override {
    form.reset();
    main.reset();
    shell::Commands::instance().remove(QStringLiteral("fimp_1c"));
    StartedSession::TearDown();
  }
  QString station() const { return l.root + QStringLiteral("/ST"); }
  // The "$" rows of the working copy (nd0 and signed amount), in its order.
  static QStringList dollarRows(const std::vector<statement::imports::Row>& rows) {
    QStringList out;
    for (const auto& r : rows)
      if (statement::imports::text(r, "z_v").trimmed() == u("$")) out << statement::imports::text(r, "nd0").trimmed();
    return out;
  }
  std::unique_ptr<ui::MainWindow> main;
  std::unique_ptr<statement::Formad> form;
};

TEST_P(Handover, FileIntoTheStatement) {
  const FileCase& c = GetParam();
  const QString path = tmp.file(QStringLiteral("vyp.txt"));
  {
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(c.bytes(l.account));
  }
  const QByteArray before = digest(td01());
  bool ran = false;
  QString caption;
  QStringList afterRead;
  QTimer::singleShot(0, [&] {
    Fimp1c* f = main->findChild<Fimp1c*>();
    ASSERT_NE(f, nullptr);
    ran = true;
    caption = main->windowTitle();
    talk.clear();
    talk.reply(path);
    QMetaObject::invokeMethod(f->Bcfile, "click");
    afterRead = talk.texts();
    if (c.amounts.isEmpty()) {
      f->Bcsave->click();  // nothing was read: the save returns nothing
      EXPECT_FALSE(f->released());
      f->grid1->setFocus();
      ui::pressKey(f->grid1, Qt::Key_Escape);  // the list is empty: no question
      EXPECT_TRUE(f->released());
    } else {
      talk.answer(ui::Answer::Yes);  // write-offs without a correspondence take a minus
      f->Bcsave->click();
    }
  });
  talk.answer(ui::Answer::Yes);  // "За дату есть данные."
  form->paymentsPage()->sources()->option(5)->click();
  QApplication::processEvents();
  ASSERT_TRUE(ran);
  EXPECT_EQ(caption, u("Импорт выписки банка. Формат 1С. ($)"));
  EXPECT_EQ(main->windowTitle(), QStringLiteral("ОРВЕФИН"));
  EXPECT_EQ(shell::vixod.get(), 0);
  EXPECT_EQ(digest(td01()), before);

  if (c.amounts.isEmpty()) {
    ASSERT_FALSE(afterRead.isEmpty());
    EXPECT_TRUE(afterRead.front().startsWith(c.refusal)) << afterRead.front().toStdString();
    // The statement is not reopened; its working copy is the stored day, the earlier 1C row kept.
    EXPECT_FALSE(form->editing());
    EXPECT_EQ(shell::rfbd.get(), "td01");
    auto copy = DbfTable::open(station() + QStringLiteral("/opinf.dbf"));
    const auto rows = statement::imports::readRows(*copy);
    EXPECT_EQ(dollarRows(rows), QStringList{u("OLD1C")});
    EXPECT_EQ(rows.size(), 2u);
    return;
  }
  EXPECT_EQ(afterRead, c.notice.isEmpty() ? QStringList() : QStringList{c.notice});
  ASSERT_TRUE(form->editing());
  engine::Cursor* opinf = shell::WorkAreas::session().find(QStringLiteral("opinf"));
  ASSERT_NE(opinf, nullptr);
  QStringList amounts, marks;
  for (opinf->goTop(); !opinf->eof(); opinf->skip()) {
    marks << opinf->get(QStringLiteral("z_v")).text().trimmed();
    if (marks.back() == u("$")) amounts << opinf->get(QStringLiteral("sumst")).number().toString(2);
  }
  EXPECT_EQ(amounts, c.amounts);
  // The new 1C rows first, the rows of other sources after them; the earlier 1C row gone.
  ASSERT_GT(marks.size(), c.amounts.size());
  EXPECT_EQ(marks.mid(0, c.amounts.size()), QStringList(c.amounts.size(), u("$")));
  EXPECT_FALSE(marks.mid(c.amounts.size()).contains(u("$")));
}

INSTANTIATE_TEST_SUITE_P(Files, Handover, ::testing::ValuesIn(cases()), [](const auto& info) {
  QString n = QString::fromUtf8(info.param.what);
  for (QChar& ch : n)
    if (!ch.isLetterOrNumber() || ch.unicode() > 127) ch = u'_';
  return QStringLiteral("c%1_").arg(info.index).toStdString() + n.toStdString();
});

}  // namespace
}  // namespace orve::stmtimport::test
