// Reading 1C files into the document list: the sections, the code pages, the amounts, the
// header against the statement, the recognition in the free texts and the protocol.
#include <QRandomGenerator>

#include "platform/core/paths.h"

#include "stmtimport/tests/fixture.h"

namespace orve::stmtimport::test {
namespace {

TEST(Reader1c, SectionsGiveOneRowPerClosedPaymentOrder) {
  const QString bankOrder = u("СекцияДокумент=Банковский ордер\nНомер=9\nСумма=999.00\nДатаСписано=15.03.2024\n"
                              "НазначениеПлатежа=ордер\nКонецДокумента\n");
  const QString good = header() + order(false, u("10.00"), {}, u("1")) + bankOrder + order(true, u("20.00"), {}, u("2")) +
                       u("КонецФайла\n");
  Reading r;
  const ReadOutcome out = r.readAsIs(good);
  ASSERT_TRUE(out.listChanged);
  const auto rows = r.rows();
  ASSERT_EQ(rows.size(), 2u);
  // Every payment order opens with the same text, so the second search must start past the first
  // hit: first is 15, the search resumes at 16 and second is 27.
  const int first = lineOf(good, u("СекцияДокумент=Платежное поручение"));
  const int second = lineOf(good, u("СекцияДокумент=Платежное поручение"), first + 1);
  // trec holds the line that opens the section and treck the line that closes it, counted from 1
  // over the whole file: 15 and 20 for the first row.
  EXPECT_EQ(rows[0].get(QStringLiteral("trec")).number().toInt64(), first);
  EXPECT_EQ(rows[0].get(QStringLiteral("treck")).number().toInt64(), lineOf(good, u("КонецДокумента")));
  EXPECT_EQ(rows[1].get(QStringLiteral("trec")).number().toInt64(), second);
  EXPECT_EQ(field(rows[1], "nd0"), u("2"));
  EXPECT_EQ(amount(rows[1], "sums"), u("20.00"));
  EXPECT_EQ(field(rows[1], "pri"), QString());  // the bank order's purpose did not leak
  // The text ends with a line feed, so split yields an empty last piece: 34 pieces less one make
  // 33 records. The lines of the skipped bank order are kept in qimp too.
  EXPECT_EQ(int(r.qimp->recordCount()), int(good.split(u'\n').size()) - 1);

  // Lines after the end line are not read.
  {
    Reading r;
    r.readAsIs(good + u("СекцияДокумент=Платежное поручение\nСумма=5.00\n"));
    EXPECT_EQ(r.rows().size(), 2u);
  }

  // Files refused whole: nothing imported, the message names the line.
  struct Case {
    const char* what;
    QString text;
    QString message;
  };
  const QString h = header();
  const int orderLine = lineOf(h + order(false, u("1")), u("СекцияДокумент=Платежное поручение"));
  // Taking sections 0 to 0 leaves what stands before the closing word: the order's first five
  // lines, 15 to 19 after the header. The last of them is the dated line that cutEnd looks for.
  const QString cut = order(false, u("1")).section(u("КонецДокумента"), 0, 0);
  // This message is due when a new section or the end line arrives while a section is still open.
  // When the text simply runs out, incomplete is due instead, followed by the sentence in open if
  // a section was pending.
  const QString unclosed = u("Ошибка в структуре документа.\nСекция, начатая в строке %1, не закрыта.");
  const QString incomplete = u("Файл выписки неполный: нет строки КонецФайла.\nПоследняя прочитанная строка %1: %2");
  const QString open = u("\nСекция, начатая в строке %1, не закрыта.");
  const int cutEnd = lineOf(h + cut, u("ДатаПоступило=15.03.2024"));
  const std::vector<Case> cases{
      {"ends after a closed order", h + order(false, u("1")),
       incomplete.arg(lineOf(h + order(false, u("1")), u("КонецДокумента"))).arg(u("КонецДокумента"))},
      {"ends after a closed order and blank lines", h + order(false, u("1")) + u("\n  \n"),
       incomplete.arg(lineOf(h + order(false, u("1")), u("КонецДокумента"))).arg(u("КонецДокумента"))},
      {"ends inside an order", h + cut, incomplete.arg(cutEnd).arg(u("ДатаПоступило=15.03.2024")) + open.arg(orderLine)},
      {"ends inside the account section",
       u("1CClientBankExchange\nРасчСчет=") + kAccount + u("\nДатаНачала=15.03.2024\nСекцияРасчСчет\nРасчСчет=") + kAccount + u("\n"),
       incomplete.arg(5).arg(u("РасчСчет=") + kAccount) + open.arg(4)},
      {"empty", QString(), u("Файл выписки неполный: нет строки КонецФайла.\nВ файле нет ни одной строки.")},
      {"ends inside a bank order at the end line", whole(h + bankOrder.section(u("КонецДокумента"), 0, 0)), unclosed.arg(orderLine)},
      {"a section starts inside an order", whole(h + cut + order(true, u("2"))), unclosed.arg(orderLine)},
      {"an order without a dated line",
       whole(h + order(true, u("5")) + u("СекцияДокумент=Платежное поручение\nНомер=3\nСумма=7.00\nКонецДокумента\n")),
       u("Ошибка в структуре документа.\nВ документе, начатом в строке %1, нет строк ДатаПоступило= и ДатаСписано=.")
           .arg(lineOf(h + order(true, u("5")), u("КонецДокумента")) + 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reading bad;
    const ReadOutcome o = bad.readAsIs(c.text);
    EXPECT_TRUE(bad.rows().empty());
    EXPECT_EQ(bad.qimp->recordCount(), 0u);  // the lines of the refused file are not kept
    EXPECT_TRUE(o.protocol.isEmpty());
    EXPECT_EQ(bad.last(), c.message);
    EXPECT_EQ(bad.talk.questions().back().title, u("Прерывание."));
  }
}

// The last line that carries a date decides: with both dated, a final ДатаПоступило= gives a
// receipt and a final ДатаСписано= a write-off. An empty line does not override a dated one in
// either order, but standing alone it still decides, so the order is not refused as undated.
TEST(Reader1c, DirectionIsDecidedByTheDatedLine) {
  struct Case {
    const char* lines;
    bool writeOff;
  };
  for (const Case c : {Case{"ДатаСписано=05.03.2024\nДатаПоступило=\n", true},
                       Case{"ДатаПоступило=\nДатаСписано=05.03.2024\n", true},
                       Case{"ДатаСписано=05.03.2024\nДатаПоступило=06.03.2024\n", false},
                       Case{"ДатаПоступило=06.03.2024\nДатаСписано=05.03.2024\n", true},
                       Case{"ДатаСписано=\n", true}}) {
    SCOPED_TRACE(c.lines);
    Reading r;
    r.read(header() + u("СекцияДокумент=Платежное поручение\nСумма=3.00\n") + u(c.lines) + u("КонецДокумента\n"));
    ASSERT_EQ(r.rows().size(), 1u);
    // A write-off puts its amount in sums and a receipt in sump. Both columns are compared, since
    // an amount written to both would pass a check of one.
    EXPECT_EQ(amount(r.rows()[0], c.writeOff ? "sums" : "sump"), u("3.00"));
    EXPECT_EQ(amount(r.rows()[0], c.writeOff ? "sump" : "sums"), u("0.00"));
  }
}

// The same statement in both code pages, written by Python's codecs.
TEST(Reader1c, DosAndWindowsFilesReadAlike) {
  // Ё and № exist in both cp1251 and cp866 under different byte values, so they can be encoded
  // either way and would come out wrong if the wrong table were used.
  const QString body = whole(header() + order(false, u("1500.00"), u("Получатель=ИНН 7701234567 ООО Ромашка\nНазначениеПлатежа=Налог на доходы, Ёж №5\n")));
  // Writes the text as UTF-8, lets Python encode it into the file to be read, and returns the
  // Reading with its protocol. The Reading is handed back by pointer because the callers go on to
  // examine its tables and its messages.
  auto run = [&](const char* codec, const char* marker) {
    auto r = std::make_unique<Reading>();
    QString text = body;
    text.replace(u("Кодировка=Windows"), u(marker));
    const QString utf8 = r->write(text.toUtf8(), QStringLiteral("src.txt"));
    const QString target = r->dir.file(QStringLiteral("vyp.txt"));
    QProcess p;
    // With -c, sys.argv[0] is "-c" itself, so the arguments arrive as 1 for the source, 2 for the
    // target and 3 for the codec. The target is opened in binary mode so that the encoded bytes
    // are written unchanged.
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sys\nopen(sys.argv[2],'wb').write(open(sys.argv[1],encoding='utf-8').read().encode(sys.argv[3]))"),
             utf8, target, QString::fromLatin1(codec)});
    p.waitForFinished();
    r->talk.reply(target);
    const ReadOutcome out = r->run();
    return std::pair{std::move(r), out.protocol};
  };
  auto [win, winProtocol] = run("cp1251", "Кодировка=Windows");
  for (const char* dos : {"Кодировка=DOS", "Кодировка=dos"}) {
    SCOPED_TRACE(dos);
    auto [d, protocol] = run("cp866", dos);
    EXPECT_EQ(protocol, winProtocol);
    EXPECT_EQ(dbfread(d->dir.file(QStringLiteral("q50.dbf"))), dbfread(win->dir.file(QStringLiteral("q50.dbf"))));
    // The lines differ only in the marker itself.
    auto lines = [](const QString& table, const char* marker) { return dbfread(table).replace(u(marker), u("Кодировка=")); };
    // qimp keeps the raw lines, the code page line among them, so each table's own marker is cut
    // down to the same bare key before the two are compared.
    EXPECT_EQ(lines(d->dir.file(QStringLiteral("qimp.dbf")), dos), lines(win->dir.file(QStringLiteral("qimp.dbf")), "Кодировка=Windows"));
  }
  // Two empty outputs would also compare equal, for instance if Python could not run, so these two
  // checks prove that the tables really held the texts.
  EXPECT_TRUE(dbfread(win->dir.file(QStringLiteral("q50.dbf"))).contains(u("Налог на доходы, Ёж №5")));
  EXPECT_TRUE(dbfread(win->dir.file(QStringLiteral("qimp.dbf"))).contains(u("ООО Ромашка")));


  // A text in another code page than its line names, or without the line, is refused naming
  // both; so is a byte the code page lacks. Nothing is read.
  const QString mismatch = u("Кодировка файла не совпадает с его строкой Кодировка=.\n");
  struct Case {
    const char* codec;
    const char* marker;
    QString message;
  };
  // An empty Кодировка= is quoted as it stands, while in the last case the line is replaced by
  // another key, and the message says that the file is read as Windows for lack of it.
  for (const Case& c : {Case{"cp866", "Кодировка=Windows", u("Строка 3: Кодировка=Windows\nТекст файла записан в кодировке DOS (866).")},
                        Case{"utf-8", "Кодировка=Windows", u("Строка 3: Кодировка=Windows\nТекст файла записан в кодировке UTF-8.")},
                        Case{"cp1251", "Кодировка=DOS", u("Строка 3: Кодировка=DOS\nТекст файла записан в кодировке Windows (1251).")},
                        Case{"cp866", "Кодировка=", u("Строка 3: Кодировка=\nТекст файла записан в кодировке DOS (866).")},
                        Case{"cp866", "Версия=2",
                             u("Строки Кодировка= нет: файл читается как Windows (1251)\nТекст файла записан в кодировке DOS (866).")}}) {
    SCOPED_TRACE(std::string(c.codec) + " " + c.marker);
    auto [bad, protocol] = run(c.codec, c.marker);
    EXPECT_TRUE(bad->rows().empty());
    EXPECT_TRUE(protocol.isEmpty());
    EXPECT_EQ(bad->last(), mismatch + c.message + u("\n") + paths::shown(bad->dir.file(QStringLiteral("vyp.txt"))));
  }
  {
    // Here the text does match its own marker, so this is not a mismatch: UTF-8 is refused as a
    // code page in its own right.
    auto [utf8, protocol] = run("utf-8", "Кодировка=UTF-8");
    EXPECT_TRUE(utf8->rows().empty());
    EXPECT_TRUE(utf8->last().startsWith(u("Кодировка UTF-8 не поддерживается: файл выписки пишется в кодировке Windows (1251) или DOS "
                                           "(866).\nСтрока 3: Кодировка=UTF-8\n")));
  }
  Reading r;
  QByteArray bytes = toCp1251(body);
  bytes.replace(toCp1251(u("Ёж")), QByteArray("\x98\x98"));
  r.readBytes(bytes);
  EXPECT_TRUE(r.rows().empty());
  EXPECT_TRUE(r.last().startsWith(mismatch + u("Строка %1: байт 0x98 недопустим в кодировке Windows (1251).")
                                                .arg(lineOf(body, u("НазначениеПлатежа=Налог на доходы, Ёж №5")))));
}

// A dot or a comma may precede one or two decimals, and blanks or no-break spaces may part the
// whole digits in threes. So 1 000,50 reads as 1000.50, while 12.345 is refused with its three
// decimals and 10 00.00 with its group of two. A dot and a comma together, a double blank, an
// empty amount and one of twenty digits stop the reading too.
TEST(Reader1c, AmountsArePlainNumbersOrStopTheReading) {
  struct Case {
    QString written;
    const char* read;  // nullptr: refused
  };
  const QString nbsp(QChar(0x00A0));
  for (const Case& c : {Case{u("15.25"), "15.25"}, Case{u("15,25"), "15.25"}, Case{u("1500"), "1500.00"}, Case{u("7.5"), "7.50"},
                        Case{u("1 000.00"), "1000.00"}, Case{u("1 000,50"), "1000.50"}, Case{u("1") + nbsp + u("234") + nbsp + u("567,89"), "1234567.89"},
                        Case{u(" 12 345 678.01 "), "12345678.01"}, Case{u("9999999999999.99"), "9999999999999.99"},
                        Case{u("1.000,50"), nullptr}, Case{u("12.345"), nullptr}, Case{u("1,000.50"), nullptr},
                        Case{u("10 00.00"), nullptr}, Case{u("1  000.00"), nullptr}, Case{u("abc"), nullptr},
                        Case{u("12.3руб"), nullptr}, Case{u("99999999999999999999"), nullptr}, Case{QString(), nullptr},
                        Case{u("15."), nullptr}, Case{u("1 000'00"), nullptr}}) {
    SCOPED_TRACE(c.written.toStdString());
    Reading r;
    const QString text = header() + order(false, u("1.00"), {}, u("1")) + order(false, c.written, {}, u("2"));
    r.read(text);
    if (c.read) {
      ASSERT_EQ(r.rows().size(), 2u);
      EXPECT_EQ(amount(r.rows()[1], "sump"), u(c.read));
    } else {
      EXPECT_TRUE(r.rows().empty());
      const int line = lineOf(text, u("Сумма=") + c.written);
      EXPECT_EQ(r.last(), u("Сумма документа не является числом.\nСтрока %1: %2").arg(line).arg((u("Сумма=") + c.written).trimmed()));
      EXPECT_EQ(r.talk.questions().back().title, u("Прерывание."));
    }
  }

  // Totals stay exact over many orders of random kopeck amounts.
  QString body = header();
  // The sums are kept in whole kopecks as the exact reference. Two thousand amounts of up to
  // 99999999 kopecks can come near 200 billion, which is beyond a 32-bit integer.
  int64_t in = 0, out = 0;
  // The fixed seed gives the same sequence on every run, so a failure can be repeated.
  QRandomGenerator g(7);
  for (int i = 0; i < 2000; ++i) {
    // The upper bound is exclusive, so the amounts run from 0.01 to 999999.99.
    const int64_t k = g.bounded(1, 100000000);
    const bool w = g.bounded(2) == 1;
    (w ? out : in) += k;
    // The remainder is padded to two digits: 12305 becomes 123.05, where unpadded it would read
    // 123.5, another amount. All these orders share the number 1, so the totals also show that
    // orders with the same number are each counted.
    body += order(w, QStringLiteral("%1.%2").arg(k / 100).arg(k % 100, 2, 10, QLatin1Char('0')));
  }
  Reading r;
  const QString protocol = r.read(body).protocol;
  // A carriage return parts the protocol: piece 0 repeats the totals written in the file, piece 1
  // gives those of the imported orders. The header still claims 1500.00 and 200.00 here, and the
  // difference does not stop the reading.
  const QString second = protocol.section(u'\r', 1);
  EXPECT_TRUE(second.startsWith(u("Протокол импорта: ВсегоПоступило=") + Decimal::fromInt(in, 2).toString() +
                                u("; ВсегоСписано=") + Decimal::fromInt(out, 2).toString() + u("; "))) << second.toStdString();
}

TEST(Reader1c, HeaderIsCheckedAgainstTheStatement) {
  const QString other = QStringLiteral("40204810000000000999");
  const QString wrongAccount = u("Расчетный счет бюджета в документе\n") + other + u("\nне совпадает с установленным.");
  struct Case {
    const char* what;
    QString text;
    QString message;
  };
  QString noAccount = header() + order(false, u("1"));
  // remove takes out every occurrence, so the account disappears both from the header and from its
  // section; one left behind would still satisfy the check. The same holds for the start date
  // below.
  noAccount.remove(u("РасчСчет=") + kAccount + u("\n"));
  QString noDate = header() + order(false, u("1"));
  noDate.remove(u("ДатаНачала=15.03.2024\n"));
  QString recipientOnly = noAccount;
  recipientOnly.replace(u("Номер=1\n"), u("Номер=1\nПолучательСчет=") + kAccount + u("\n"));
  const QString third = QStringLiteral("40204810000000000777");
  // The first foreign account appears twice, in the header and in its section, and the second only
  // in a section of its own. The message must list each of them once, in the order of the file.
  const QString twoOthers = header(other) + u("СекцияРасчСчет\nРасчСчет=") + third + u("\nКонецРасчСчет\n") + order(false, u("1"));
  for (const Case& c : {Case{"no account line", noAccount, u("Ошибка в структуре документа.")},
                        Case{"another account", header(other), wrongAccount},
                        Case{"two other accounts", twoOthers,
                             u("Расчетный счет бюджета в документе\n") + other + u(", ") + third + u("\nне совпадает с установленным.")},
                        Case{"no start date", noDate, u("Ошибка в структуре документа.")}}) {
    SCOPED_TRACE(c.what);
    Reading r;
    r.read(c.text);
    EXPECT_TRUE(r.rows().empty());
    EXPECT_EQ(r.last(), c.message);
    EXPECT_EQ(r.talk.questions().back().title, u("Прерывание."));
  }
  {
    Reading r;  // the recipient's account stands in for a missing one
    r.read(recipientOnly);
    EXPECT_EQ(r.rows().size(), 1u);
  }

  // Another start date: No reads nothing, Yes dates every row with the statement's date.
  const QString elsewhen = header(kAccount, u("14.03.2024")) + order(false, u("1")) + order(true, u("2"));
  const QString question = u("Дата документа 14/03/2024\nне совпадает с установленной датой.\nЗапись будет выполнена за дату 15/03/2024");
  for (const ui::Answer a : {ui::Answer::No, ui::Answer::Yes}) {
    Reading r;
    // The replies are used in the order of the dialogs: first the chosen file, then the answer to
    // the question about the date.
    r.talk.reply(r.write(toCp1251(whole(elsewhen)))).answer(a);
    r.run();
    ASSERT_EQ(r.talk.questions().size(), 1u);
    EXPECT_EQ(r.talk.questions()[0].text, question);
    EXPECT_EQ(r.talk.questions()[0].title, u("Продолжить?"));
    EXPECT_EQ(r.talk.questions()[0].preselected, ui::Answer::No);
    EXPECT_EQ(r.rows().size(), a == ui::Answer::Yes ? 2u : 0u);
    // After No there are no rows and the loop body does not run; the row count above covers that
    // answer.
    for (const DbfRecord& row : r.rows()) {
      EXPECT_EQ(row.get(QStringLiteral("dv")).date(), QDate(2024, 3, 15));
      EXPECT_EQ(field(row, "chet"), kAccount);
      EXPECT_EQ(field(row, "z_v"), u("$"));
    }
  }
}

// A file of two accounts: the orders of the statement's account are read, those of the other are
// named with their count and sum; the file's totals are those of the statement's account.
TEST(Reader1c, SeveralAccountsGiveTheOrdersOfTheStatementsAccount) {
  const QString other = QStringLiteral("40204810000000000999");
  // In a file of several accounts these two lines tell whose order it is and which way the money
  // goes, seen from the statement's account.
  auto accounts = [](const QString& payer, const QString& recipient) {
    return u("ПлательщикСчет=") + payer + u("\nПолучательСчет=") + recipient + u("\n");
  };
  const QString outside = QStringLiteral("40702810000000000005");
  // The header names both accounts; the other one's section stands after ours.
  QString file = header();
  // The second account line goes directly above the section, matched together with the section's
  // opening line so that only the header's copy is changed.
  file.replace(u("РасчСчет=") + kAccount + u("\nСекцияРасчСчет"), u("РасчСчет=") + kAccount + u("\nРасчСчет=") + other + u("\nСекцияРасчСчет"));
  // Orders 1, 3 and 5 touch the statement's account. Order 5 carries ДатаПоступило=, but its payer
  // is our account, so it counts as a write-off: 20.00 and 5.00 make the 25.00 of the protocol,
  // against receipts of 10.00. Orders 2 and 4 are skipped, 1000.50 and 0.25 making 1000.75.
  file += u("СекцияРасчСчет\nДатаНачала=15.03.2024\nРасчСчет=") + other +
          u("\nНачальныйОстаток=5.00\nВсегоПоступило=9.00\nВсегоСписано=8.00\nКонечныйОстаток=6.00\nКонецРасчСчет\n") +
          order(false, u("10.00"), accounts(outside, kAccount), u("1")) + order(true, u("1 000,50"), accounts(other, outside), u("2")) +
          order(true, u("20.00"), accounts(kAccount, outside), u("3")) + order(false, u("0.25"), accounts(outside, other), u("4")) +
          order(false, u("5.00"), accounts(kAccount, other), u("5"));  // from ours to the other: a write-off
  Reading r;
  const ReadOutcome out = r.read(file);
  ASSERT_TRUE(out.listChanged);
  const auto rows = r.rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(field(rows[0], "nd0") + field(rows[1], "nd0") + field(rows[2], "nd0"), u("135"));
  const QString skipped = u("Пропущены документы других счетов: ") + other + u(" — 2 на сумму 1000.75");
  EXPECT_EQ(r.last(), skipped);
  // The other account's section comes later in the file with totals of 5, 9, 8 and 6, and must not
  // replace those of the statement's account. The notice about skipped orders is added to the
  // protocol as a third piece.
  EXPECT_EQ(out.protocol,
            u("Текстовый файл: НачальныйОстаток=100.00; ВсегоПоступило=1500.00; ВсегоСписано=200.00; КонечныйОстаток=1400.00\r"
              "Протокол импорта: ВсегоПоступило=10.00; ВсегоСписано=25.00; Нет ЛС=3; Нет КБК=3\r") +
                skipped);

  // An order naming neither account refuses the file.
  Reading bad;
  const QString stray = file + order(false, u("1.00"), accounts(outside, outside), u("6"));
  bad.read(stray);
  EXPECT_TRUE(bad.rows().empty());
  // The opening line reads the same for all the orders, so the unique number line is searched for
  // and the section starts one line above it.
  EXPECT_EQ(bad.last(), u("Ошибка в структуре документа.\nДокумент, начатый в строке %1, не относится ни к одному счёту файла.")
                            .arg(lineOf(stray, u("Номер=6")) - 1));
}

TEST(Reader1c, TheRawLinesAreShownBeforeTheFileIsProcessed) {
  Reading r;
  QStringList seen;
  // Starts at a value no record count can have, so the check below fails if the callback is never
  // called.
  int linesThen = -1;
  r.viewLines = true;
  const QString text = whole(header() + order(false, u("1")));
  const QString path = r.write(toCp1251(text));
  r.talk.reply(path);
  // The run is put together by hand because Reading::run passes an empty callback. This one notes
  // the state at the moment of showing: qimp is already filled with all 21 lines, while q50 has no
  // rows yet.
  ReadRun run{*r.q50, *r.qimp, r.target, true, r.dir.path(), r.candidates, r.correspondences,
              [&](const QString& title) {
                seen << title;
                linesThen = int(r.qimp->recordCount());
                EXPECT_EQ(r.q50->recordCount(), 0u);
              }};
  readFile(run);
  EXPECT_EQ(seen, QStringList{paths::shown(path)});
  EXPECT_EQ(linesThen, int(text.split(u'\n').size()) - 1);
  EXPECT_EQ(r.rows().size(), 1u);
}

// Cancelling the dialog is reported as an interruption. The dialog opens in the folder given in
// the run, here the temporary one.
TEST(Reader1c, ChoosingAFile) {
  Reading r;
  r.talk.cancel();
  r.run();
  EXPECT_EQ(r.last(), u("Документ не выбран."));
  EXPECT_EQ(r.talk.questions().back().title, u("Прерывание."));
  const ui::Shown& dialog = r.talk.shown().front();
  EXPECT_EQ(dialog.title, u("Техтовый файл  *.txt"));
  EXPECT_EQ(dialog.dialogTexts.accept, u("Выбрать"));
  EXPECT_EQ(dialog.text, r.dir.path());

  // A list with rows: No keeps it, Yes reads the next file in its place.
  r.read(header() + order(false, u("1")) + order(false, u("2")));
  ASSERT_EQ(r.rows().size(), 2u);
  r.talk.clear();
  // No file reply is scripted here, as No must end the run before the file dialog and leave the
  // rows in place.
  r.talk.answer(ui::Answer::No);
  EXPECT_FALSE(r.run().listChanged);
  EXPECT_EQ(r.talk.questions().front().text, u("Повторить выбор документа?"));
  EXPECT_EQ(r.talk.questions().front().preselected, ui::Answer::No);
  EXPECT_EQ(r.rows().size(), 2u);
  // Yes leads on to the dialog, so the answer is scripted before the file. The name also shows
  // that an upper-case extension is accepted, and the single row left shows that the new file
  // replaces the list rather than adding to it.
  r.talk.answer(ui::Answer::Yes).reply(r.write(toCp1251(whole(header() + order(true, u("7")))), QStringLiteral("b.TXT")));
  r.run();
  ASSERT_EQ(r.rows().size(), 1u);
  EXPECT_EQ(amount(r.rows()[0], "sums"), u("7.00"));
}

struct Org {
  const char* nrs;
  const char* nomb;
  const char* korg;
};
// Builds the two tables that Candidates::read takes, in a temporary folder of its own. The values
// are set by position, so their order must follow the field lists given to create.
Candidates candidates(const std::vector<Org>& orgs, const std::vector<const char*>& codes) {
  orve::test::TempDir d;
  auto org = DbfTable::create(d.file(QStringLiteral("o.dbf")),
                              {DbfField::C(QStringLiteral("nrs"), 20), DbfField::C(QStringLiteral("nomb"), 3),
                               DbfField::C(QStringLiteral("korg"), 40)});
  for (const Org& o : orgs) {
    DbfRecord r = org->blank();
    r.set(0, Value(u(o.nrs)));
    r.set(1, Value(u(o.nomb)));
    r.set(2, Value(u(o.korg)));
    org->append(r);
  }
  auto tsp = DbfTable::create(d.file(QStringLiteral("t.dbf")), {DbfField::C(QStringLiteral("rasd"), 20)});
  for (const char* c : codes) {
    DbfRecord r = tsp->blank();
    r.set(0, Value(u(c)));
    tsp->append(r);
  }
  return Candidates::read(*org, *tsp);
}

TEST(Reader1c, RecognitionInTheFreeTexts) {
  // One 11-digit number is listed twice, under 005 and then 002, and the cases expect the row with
  // the lower nomb whatever the table order. The 10-digit number is there to be ignored: the last
  // case holds it in its purpose and still finds nothing.
  const Candidates c = candidates({{"01234567890", "005", "Ромашка"}, {"01234567890", "002", "Астра"},
                                   {"09999999999", "001", "Другая"}, {"1234567890", "001", "Не лицевой"},
                                   {"40702810000000000001", "001", "Расчетный"}},
                                  {"18210102010011000110", "00010102010011000110", "182101020100110001"});
  const Target t{kAccount, QStringLiteral("001"), QDate(2024, 3, 15)};
  struct Case {
    const char* what;
    const char* pol;
    const char* pol1;
    const char* pri;
    const char* lsp;
    const char* lsn;
    const char* nrs;
    const char* nomb;
    const char* korg;
  };
  // A match in either recipient line fills lsp and one in the purpose fills lsn, with blanks
  // inside the number disregarded. nrs, nomb and korg follow lsp if there is one, otherwise lsn;
  // with neither, nrs and nomb come from the target and korg stays empty.
  for (const Case& k : {
           Case{"recipient text, split by blanks", "ИНН 7701234567 ООО Ромашка 0123 4567 890", "", "", "01234567890", "",
                "01234567890", "002", "Астра"},
           Case{"second recipient line", "", "л/с 09999999999", "", "09999999999", "", "09999999999", "001", "Другая"},
           Case{"purpose only", "", "", "на л/с 0999 9999 999", "", "09999999999", "09999999999", "001", "Другая"},
           Case{"both differ", "л/с 01234567890", "", "л/с 09999999999", "01234567890", "09999999999", "01234567890",
                "002", "Астра"},
           Case{"none", "ООО Ромашка", "", "ИНН 1234567890", "", "", "40204810000000000001", "001", ""},
       }) {
    SCOPED_TRACE(k.what);
    Order o;
    o.pol = u(k.pol);
    o.pol1 = u(k.pol1);
    o.pri = u(k.pri);
    recognise(o, c, t);
    EXPECT_EQ(o.lsp, u(k.lsp));
    EXPECT_EQ(o.lsn, u(k.lsn));
    EXPECT_EQ(o.nrs, u(k.nrs));
    EXPECT_EQ(o.nomb, u(k.nomb));
    EXPECT_EQ(o.korg, u(k.korg));
  }

  // The lowest 20-character code in the purpose; the code of the file first, then that one.
  Order o;
  // Without its blanks the purpose holds both 20-digit codes, the one beginning with 182 first.
  // The one beginning with 000 is expected, so the value decides and not the place in the text.
  o.pri = u("НДФЛ 182 1 01 02010 01 1000 110 и 000 1 01 02010 01 1000 110");
  recognise(o, c, t);
  EXPECT_EQ(o.bk, u("00010102010011000110"));
  EXPECT_EQ(o.rasdd1, QString());
  Target refine = t;
  refine.refineKbk = true;
  // The same order is passed again, so the results of the earlier call are still in it. rasdd1 is
  // filled only when refineKbk is set: from bk while kbk is empty, and from kbk once that is
  // given.
  recognise(o, c, refine);
  EXPECT_EQ(o.rasdd1, o.bk);
  o.kbk = u("18210102010011000110");
  recognise(o, c, refine);
  EXPECT_EQ(o.rasdd1, o.kbk);

  struct Source {
    const char* purpose;
    const char* code;
  };
  // In these cases a code is two digits with a dash or a dot next to them; blanks and letter case
  // do not matter. Источник 05 has no such mark and gives nothing, and in the longer text the
  // search goes on past it to ист.12.
  for (const Source s : {Source{"оплата источник-05", "05"}, Source{"ИСТОЧНИК 0 7. прочее", "07"},
                         Source{"Источник 05", ""}, Source{"источник 0а", ""}, Source{"Источник 05 ист.12", "12"},
                         Source{"без кода", ""}}) {
    SCOPED_TRACE(s.purpose);
    EXPECT_EQ(sourceCode(u(s.purpose)), u(s.code));
  }
}

TEST(Reader1c, RecipientAndPayerTexts) {
  Reading r;
  // A plain name in Получатель= is not kept in pol, whereas the text with ЗКиРО is, and
  // Получатель1= then goes to pol1. The key repeated inside the payer's text is cut out with the
  // blanks on both sides left, hence the two blanks in the expected value.
  r.read(header() + order(false, u("1"), u("Получатель=ООО Ромашка\nПлательщик=ИНН 7701 Плательщик= ООО Астра\n")) +
         order(false, u("2"), u("Получатель=ЗКиРО района\nПолучатель1=ООО Ромашка\n")));
  const auto rows = r.rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(field(rows[0], "pol"), QString());
  EXPECT_EQ(field(rows[0], "pl"), u("ИНН 7701  ООО Астра"));
  EXPECT_EQ(field(rows[1], "pol"), u("ЗКиРО района"));
  EXPECT_EQ(field(rows[1], "pol1"), u("ООО Ромашка"));
}

TEST(Reader1c, Protocol) {
  const QString file = header() + order(false, u("1500.00"), u("ПоказательКБК=18210102010011000110\nПолучатель=ИНН 1 л/с 01234567890\n")) +
                       order(true, u("200.00"));
  const QString first = u("Текстовый файл: НачальныйОстаток=100.00; ВсегоПоступило=1500.00; ВсегоСписано=200.00; КонечныйОстаток=1400.00");
  Reading r;
  // With this candidate the first order finds its number in the recipient text and has its own
  // code, so the one order counted under each Нет is the write-off, which has neither.
  r.candidates = candidates({{"01234567890", "005", "Ромашка"}}, {});
  EXPECT_EQ(r.read(file).protocol,
            first + u("\rПротокол импорта: ВсегоПоступило=1500.00; ВсегоСписано=200.00; Нет ЛС=1; Нет КБК=1"));
  Reading ex;
  // The write-off is left out of the rows, the total and both counts. The remaining receipt has
  // its code, but this Reading has no candidates, so it is the one counted under Нет ЛС.
  ex.target.excludeWriteOffs = true;
  EXPECT_EQ(ex.read(file).protocol, first + u("\rПротокол импорта: ВсегоПоступило=1500.00; ВсегоСписано=0.00; Нет ЛС=1; Нет КБК=0"));
  EXPECT_EQ(ex.rows().size(), 1u);
  Reading none;
  // A file with no orders is complete as long as it has its end line: it gives a protocol of
  // zeros, not a refusal.
  EXPECT_EQ(none.read(header()).protocol.section(u'\r', 1),
            u("Протокол импорта: ВсегоПоступило=0.00; ВсегоСписано=0.00; Нет ЛС=0; Нет КБК=0"));
}

// Damaged and hostile files give a message or rows, never a crash.
TEST(Reader1c, DamagedFilesAreReadSafely) {
  QByteArray zeros(5000, '\0');
  QByteArray longLine = toCp1251(header()) + "СекцияДокумент=" + QByteArray(100000, 'x') + "\n";
  QByteArray noEnds = toCp1251(whole(header() + order(false, u("1")))).replace('\n', '\r');
  // Only the text with carriage returns is a whole file and may give a row, hence the limit of one
  // for all four inputs.
  for (const QByteArray& bytes : {zeros, longLine, noEnds, QByteArray()}) {
    Reading r;
    r.readBytes(bytes);
    EXPECT_LE(r.rows().size(), 1u);
    r.qimp->scan([](const DbfRecord& l) {
      // A character field of a DBF table holds at most 254 characters, so a stored line may not
      // exceed that however long it was in the file.
      EXPECT_LE(l.text(0).size(), 254);
      return true;
    });
  }
  Reading r;
  r.readBytes(noEnds);
  EXPECT_EQ(r.rows().size(), 1u);  // lines ended by CR alone
}

}  // namespace
}  // namespace orve::stmtimport::test
