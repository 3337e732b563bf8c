/*
 * Builds the main menu as a tree of ui::MenuItem values: four pads of the program, then the
 * platform's pads. Nothing is decided while the tree is built: each condition is stored as a
 * function that reads the shared state when it is called, so a change of role or lock needs no new
 * menu. A command is stored as a name with arguments and goes through the Commands registry when
 * chosen. The small builders bar(), sub(), browser() and pad() make the items, and the functions
 * named after pads put them together.
 */
#include "shell/menu.h"

#include "shell/commands.h"
#include "shell/roles.h"
#include "shell/state.h"

namespace orve::shell {

// These conditions answer "is the bar off?", so true disables. Each of the others below, except
// observer(), begins with this one, and a locked session therefore turns them all off.
bool blocked() { return blokirovka.get() == 1; }
bool observer() { return roles::beginsObserver(grparol.get()); }
// The role test here is isObserver(), not the beginsObserver() behind observer(), so a change to
// observer() does not reach the credits bar.
bool creditsOff() { return blocked() || roles::isObserver(grparol.get()); }
// With `vvvkaz` at 1 the year "2010" turns the bar off and "2009" leaves it on. A year that is
// blank or no number reads as 0 and leaves it on too.
bool smetaOff() { return blocked() || (grgod.get().trimmed().toInt() > 2009 && vvvkaz.get() == 1); }
// Needs `vvvobf` equal to 1 where telegrammaOff() needs 2, so at most one of these two bars is on
// at a time. A `vidbud` of "2" turns off both.
bool reestryOff() { return blocked() || vvvobf.get() != 1 || observer() || vidbud.get().trimmed() == QLatin1String("2"); }
bool telegrammaOff() {
  return blocked() || observer() || vidbud.get().trimmed() == QLatin1String("2") || vvvobf.get() != 2;
}

namespace {

using ui::MenuItem;

// A bar whose command is a call of the registry.
MenuItem bar(const char* caption, const char* message, std::function<bool()> skip, const char* command,
             CommandArgs args = {}) {
  // An empty `skip` means the bar has no condition of its own, and a null `command` leaves the
  // item without an action.
  MenuItem m;
  m.caption = QString::fromUtf8(caption);
  m.message = QString::fromUtf8(message);
  m.skip = std::move(skip);
  if (command) {
    QString name = QString::fromUtf8(command);
    // The name, arguments and caption are captured by value, because the lambda outlives this call
    // and the local item. The name is plain text that the compiler cannot check against the
    // registry, so a renamed command must be changed here as well.
    m.command = [name, args, shown = m.caption] { Commands::instance().run(name, args, shown); };
  }
  return m;
}

MenuItem sub(const char* caption, const char* message, std::function<bool()> skip, std::vector<MenuItem> items) {
  MenuItem m;
  m.caption = QString::fromUtf8(caption);
  m.message = QString::fromUtf8(message);
  m.skip = std::move(skip);
  m.items = std::move(items);
  return m;
}

// The classifier browser with a table, its key expression and its title.
MenuItem browser(const char* caption, const char* message, std::function<bool()> skip, const char* table,
                 const char* key, const char* title) {
  // The order of the three arguments is what `mprbrw` receives: table, key expression, title.
  return bar(caption, message, std::move(skip), "mprbrw",
             {QString::fromUtf8(table), QString::fromUtf8(key), QString::fromUtf8(title)});
}

struct ClassifierRow {
  const char* caption;
  const char* table;
  const char* key;
  const char* title;
};

// Every row gets the same message and its own copy of `skip`. The rows may be temporaries, since
// browser() copies their texts into QStrings before the call ends.
std::vector<MenuItem> classifierBars(std::initializer_list<ClassifierRow> rows, const char* message,
                                     std::function<bool()> skip) {
  std::vector<MenuItem> out;
  for (const ClassifierRow& r : rows) out.push_back(browser(r.caption, message, skip, r.table, r.key, r.title));
  return out;
}

constexpr const char* kNsi = "Нормативно-справочная информация.";

std::vector<MenuItem> nsiPad() {
  // These bars and the budget codes below carry no condition of their own; the submenus that hold
  // them are given `blocked`. Moved elsewhere, they would need one.
  auto organisations = classifierBars(
      {{"- организации по расчётным и лицевым счетам", "bsporg1", "nrs+nomb",
        "КЛАССИФИКАТОР РАСЧЁТНЫХ И ЛИЦЕВЫХ СЧЕТОВ ОРГАНИЗАЦИЙ."},
       {"- организации по наименованиям", "bsporg", "korg", "КЛАССИФИКАТОР ОРГАНИЗАЦИЙ ПО НАИМЕНОВАНИЯМ."},
       {"- группы организаций", "gruppa", "grup", "КЛАССИФИКАТОР ГРУПП ОРГАНИЗАЦИЙ."},
       {"- список МО", "tsp2", "krn", "КЛАССИФИКАТОР  МБ (местных бюджетов) или МО (муниципальных образований)."}},
      "", nullptr);
  auto banks = classifierBars({{"Классификатор банков", "bspbank", "nomb", "КЛАССИФИКАТОР БАНКОВ"},
                               {"Классификатор бюджетных счетов", "bchet", "nomb+chet", "КЛАССИФИКАТОР РАСЧЕТНЫХ СЧЕТОВ"}},
                              "Классификаторы банков и счетов", blocked);
  auto codes = classifierBars(
      {{" - коды доходов бюджета", "tsp2n", "rasd+dkd+kim", "КЛАССИФИКАТОР  РАЗДЕЛОВ И ПОДРАЗДЕЛОВ ДОХОДОВ БЮДЖЕТА."},
       {" - дополнительная классификация кодов доходов", "tsp17", "dkd", "ДОПОЛНИТЕЛЬНАЯ КЛАССИФИКАЦИЯ  КОДОВ ДОХОДОВ БЮДЖЕТА."},
       {" - разделы и подразделы расходов бюджета", "tsp1n", "rasd", "КЛАССИФИКАТОР  РАЗДЕЛОВ И ПОДРАЗДЕЛОВ РАСХОДОВ БЮДЖЕТА."},
       {" - целевые статьи расходов бюджета", "tsp12", "cst", "ЦЕЛЕВЫЕ  СТАТЬИ  РАСХОДОВ  БЮДЖЕТА"},
       {" - виды расходов бюджета", "tsp13", "cstv", "ВИДЫ  РАСХОДОВ  БЮДЖЕТА"},
       {" - подвиды расходов бюджета", "tsp16", "pvid", "ПОДВИДЫ  РАСХОДОВ  БЮДЖЕТА"},
       {" - КОСГУ расходов бюджета", "tsp14", "st", "ЭКОНОМИЧЕСКИЕ СТАТЬИ РАСХОДОВ БЮДЖЕТА"},
       {" - источники финансирования дефицита бюджета", "tsp15", "ist", "ИСТОЧНИКИ ФИНАНСИРОВАНИЯ ДЕФИЦИТА БЮДЖЕТА"},
       {" - операции сектора государственного управления", "tspgs", "vop", "ОПЕРАЦИИ СЕКТОРА ГОСУДАРСТВЕННОГО УПРАВЛЕНИЯ"},
       {" - министерства и ведомства", "tsp11", "ved", "ВЕДОМСТВЕННАЯ  СТРУКТУРА  РАСХОДОВ."},
       {" - код цели", "sdopkod", "dopkod+rasdd+dkd", "ДОПОЛНИТЕЛЬНАЯ КЛАССИФИКАЦИЯ. КОД ЦЕЛИ."},
       {" - подвиды доходов", "tsp2n2", "kod", "КЛАССИФИКАТОР ПОДВИДОВ ДОХОДОВ БЮДЖЕТА."}},
      "", nullptr);
  // Most entries open the common classifier browser; the last one, the contracts, runs a command
  // of its own without a table.
  return {
      sub("  1 Классификатор организаций", kNsi, blocked, organisations),
      sub("  2 Классификатор банков", kNsi, blocked, banks),
      browser("  3 Классификатор распорядителей  бюджетных средств", kNsi, blocked, "bsprk", "rk",
              "РАСПОРЯДИТЕЛИ БЮДЖЕТНЫХ СРЕДСТВ"),
      browser("  4 Коды расходов  бюджета", "", blocked, "borgkod", "rk+rasd+cst+cstv+pvid", "КОДЫ РАСХОДОВ БЮДЖЕТА"),
      sub("  5 Классификаторы  бюджетных кодов", kNsi, blocked, codes),
      browser("  6 План счетов бюджетного учёта", kNsi, blocked, "pbch", "bch+rasdel", "ПЛАН СЧЕТОВ БЮДЖЕТНОГО УЧЁТА"),
      browser("  7 Классификатор корреспонденций счетов бюджетного учета", kNsi, blocked, "tsp4", "nd+prd+nk+prk",
              "КОРРЕСПОНДЕНЦИИ СЧЕТОВ БЮДЖЕТНОГО УЧЁТА."),
      bar("  8 Классификатор договоров", "", blocked, "mprdog"),
  };
}

std::vector<MenuItem> vvodPad() {
  auto off = [] { return blocked() || observer(); };
  return {bar("1 Оперативные документы", "", off, "formad"), bar("2 Платежные поручения", "", off, "orvepla"),
          bar("3 Кредиты", "", creditsOff, "formkred")};
}

// The first bar has no condition, but the pad around it is skipped while the session is locked.
// The others add their own tests to that.
std::vector<MenuItem> otPad() {
  return {bar("1 Книги и ведомости", "Книги и ведомости ", nullptr, "formot1"),
          bar("2 Исполнение сметы расходов", "Исполнение сметы расходов распорядителями кредитов", smetaOff, nullptr),
          bar("3 Реестры из ЗКиРО районов", "Реестры из ЗКиРО районов", reestryOff, "formotra"),
          bar("4 Телеграмма в вышестоящий бюджет", "", telegrammaOff, "formtel1"),
          bar("5 Отчетность", "", [] { return blocked() || observer(); }, "formot5")};
}

std::vector<MenuItem> servicePad() {
  auto off = [] { return blocked() || observer(); };
  std::vector<MenuItem> kody;
  const char* kinds[] = {"доходов бюджета", "ИФДБ", "расходов бюджета", "целевых статей", "видов расходов", "подвидов расходов"};
  // The position in `kinds` is the argument of `dkod`: "доходов бюджета" sends 1 and "подвидов
  // расходов" sends 6. Inserting or reordering a kind changes the numbers of those after it, and
  // the loop bound must follow the length of the list.
  for (int i = 0; i < 6; ++i) kody.push_back(bar(kinds[i], "", nullptr, "dkod", {i + 1}));
  // One command serves four of these cleanups, and the word passed to it tells them apart.
  std::vector<MenuItem> cleanup{
      bar("-расчётных и лицевых счетов организаций", "", off, "dnrs123", {QStringLiteral("nrs")}),
      bar("-корреспонденций бюджетных счетов", "", off, "dnrs123", {QStringLiteral("ndnk")}),
      bar("-расчётных счетов бюджета", "", off, "dnrs123", {QStringLiteral("chet")}),
      sub("-бюджетных кодов", "", off, kody),
      bar("-плана счетов", "", off, "dnrs123", {QStringLiteral("bch")}),
  };
  return {bar("1 Выход", "Завершение работы", blocked, "pexit"),
          bar("2 Чистка временных файлов", "Чистка от удаленных записей. Перестройка индексных файлов.", blocked, "chistka"),
          bar("3 Проверка базы данных и таблиц", "Реорганизация базы данных", off, "reorgd"),
          bar("4 Создание базы на следующий год", "Создание базы данных на следующий год.", off, "tpsozd"),
          bar("5 Корректировка структуры базы данных", "Изменения структуры базы данных", off, "pstruc"),
          sub("6 Чистка классификаторов",
              "Удаление расчетных счетов и корреспонденций бюджетных счетов, не применяемых в оперативной информации ",
              off, cleanup)};
}

MenuItem pad(const char* name, const char* caption, const char* hotKey, const char* message, std::vector<MenuItem> items,
             bool application = true) {
  MenuItem m;
  m.name = QString::fromLatin1(name);
  m.caption = QString::fromUtf8(caption);
  m.hotKey = QKeySequence(QString::fromLatin1(hotKey));
  m.message = QString::fromUtf8(message);
  // Pads of the program go off as a whole while the session is locked. The platform's pads pass
  // false and get no condition, so editing and the exit under "Файл" are not tied to the lock.
  if (application) m.skip = blocked;
  m.items = std::move(items);
  return m;
}

// The desk tools, then the ARJ copies of the database and two small service routines.
std::vector<MenuItem> servisPad() {
  auto off = [] { return blocked() || observer(); };
  // Narrower than `off`: besides an unlocked session and a role that is no observer, it asks for
  // an administrator's session.
  auto notAdmin = [] { return blocked() || observer() || !roles::adminSession(grparol.get()); };
  return {bar("Календарь", "", nullptr, "calendar"),
          bar("Калькулятор", "", nullptr, "calculator"),
          bar("ARJ-копия базы данных", "", off, "copybas"),
          bar("ARJ-копия с пятидневным откатом", "", off, "arjcopy"),
          bar("Код администратора 181 в проводках", "", notAdmin, "zamerk"),
          bar("Программа отчётности", "", off, "pppot"),
          bar("Свод отчётности в XML", "", blocked, "repxml")};
}

// The platform's pads: editing of the focused field, the tool bars, the desk tools, the exit.
std::vector<MenuItem> platformPads() {
  // The key is set on the finished bar, as bar() takes none; "Очистить" below is made by bar()
  // directly and so has no key.
  auto edit = [](const char* caption, const char* key, const char* command) {
    MenuItem m = bar(caption, "", nullptr, command);
    m.hotKey = QKeySequence(QString::fromLatin1(key));
    return m;
  };
  // The condition is constantly true and there is no command: such a bar keeps its place in the
  // menu but can never be chosen.
  auto off = [](const char* caption) { return bar(caption, "", [] { return true; }, nullptr); };  // no object to act on here
  std::vector<MenuItem> pravka{edit("Отменить", "Ctrl+Z", "edit_undo"),
                               edit("Переделать", "Ctrl+R", "edit_redo"),
                               edit("Вырезать", "Ctrl+X", "edit_cut"),
                               edit("Копировать", "Ctrl+C", "edit_copy"),
                               edit("Вставить", "Ctrl+V", "edit_paste"),
                               off("Специальная вставка..."),
                               bar("Очистить", "", nullptr, "edit_clear"),
                               edit("Выделить все", "Ctrl+A", "edit_selectall"),
                               edit("Найти...", "Ctrl+F", "edit_find"),
                               edit("Повторить поиск", "Ctrl+G", "edit_findagain"),
                               edit("Заменить...", "Ctrl+L", "edit_replace"),
                               off("Вставить объект..."),
                               off("Объект..."),
                               off("Связи..."),
                               off("Свойства...")};
  return {pad("pravka", "Правка", "Alt+F", "", pravka, false),
          pad("predst", "Представление", "Alt+H", "", {bar("Панели инструментов...", "", nullptr, "toolbars")}, false),
          pad("servis", "Сервис", "Alt+C", "", servisPad(), false),
          pad("file", "Файл", "Alt+K", "", {bar("Выход", "", nullptr, "realquit")}, false)};
}

}  // namespace

std::vector<ui::MenuItem> buch06() {
  std::vector<ui::MenuItem> pads{
      pad("mynci", "1 НСИ", "Alt+1", kNsi, nsiPad()),
      pad("myvvod", "2 ВВОД", "Alt+2", "Ввод,просмотр,корректировка оперативной информации.", vvodPad()),
      pad("myot", "3 ОТЧЕТЫ", "Alt+3", "", otPad()),
      pad("myservic", "4 СЕРВИС", "Alt+4", "Программы обслуживания данных.", servicePad()),
  };
  // The platform's pads come after the four numbered ones. They are moved out of the temporary
  // vector, which lives until the loop ends.
  for (auto& p : platformPads()) pads.push_back(std::move(p));
  return pads;
}

}  // namespace orve::shell
