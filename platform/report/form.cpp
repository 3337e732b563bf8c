// Reading and writing report forms, finding them by name and building the quick report.
//
// The form file is UTF-8 text of sections and "key = value" lines; a line starting with ";"
// or "#" is a comment, blank lines are ignored, keys are case-insensitive. Sections:
//
//   [form]      name, paper (A3 A4 A5 B5 Letter Legal), orientation (portrait | landscape),
//               margins (left top right bottom, mm), font (family), size (points),
//               numbers (yes: a row of column numbers under the captions), grid (no: no borders)
//   [title]     line = ...       printed once, at the top of the first page
//   [header]    line = ...       printed at the top of every page, above the table
//   [column]    one section per column, in order of printing:
//               caption (header text, "\n" breaks it, {slots} as in band lines), value (expression of the cell),
//               width (mm), align (left | center | right), kind (text | number | amount | date),
//               decimals, total (sum | count), repeat (yes: on every page of columns),
//               blankzero (yes: a zero prints as an empty cell)
//   [group]     one section per grouping level, outermost first: by (expression),
//               header (text of the row opening a group), footer (caption of its totals row),
//               newpage (yes: each group starts on a new page)
//   [summary]   caption (of the grand totals row), line = ... (printed after the table)
//   [footer]    line = ...       printed at the bottom of every page
//
// A line is "[options |] text". Options are words: left, center, right, bold, italic and a
// number (the size in points). Text holds {expression} slots filled from the current row and the
// report variables, besides _pageno, _pagecount and _count (rows printed); "{{" and "}}" stand
// for braces. Captions of groups and totals rows take slots too. An amount column is divided by
// the unit the caller gives and shown with its decimals; its totals are exact sums of the rows.
#include "platform/report/form.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"

namespace orve::report {
namespace {

struct PaperName {
  const char* name;
  QPageSize::PageSizeId id;
};
const PaperName kPapers[] = {{"A3", QPageSize::A3},         {"A4", QPageSize::A4},
                             {"A5", QPageSize::A5},         {"B5", QPageSize::B5},
                             {"Letter", QPageSize::Letter}, {"Legal", QPageSize::Legal}};

class Parser {
 public:
  Parser(const QString& file) : file_(file) {}

  [[noreturn]] void fail(const QString& what) const {
    throw Error(QStringLiteral("Ошибка в форме отчета, строка %1: %2").arg(line_).arg(what), file_);
  }

  bool yes(const QString& v) const {
    const QString l = v.toLower();
    if (l == u"yes" || l == u"да" || l == u"1" || l == u"true") return true;
    if (l == u"no" || l == u"нет" || l == u"0" || l == u"false") return false;
    fail(QStringLiteral("ожидается yes или no, а не «%1»").arg(v));
  }

  double number(const QString& v, double min, double max) const {
    bool ok = false;
    const double d = QString(v).replace(u',', u'.').toDouble(&ok);
    if (!ok || d < min || d > max) fail(QStringLiteral("недопустимое число «%1»").arg(v));
    return d;
  }

  Qt::Alignment align(const QString& v) const {
    const QString l = v.toLower();
    if (l == u"left") return Qt::AlignLeft;
    if (l == u"right") return Qt::AlignRight;
    if (l == u"center") return Qt::AlignHCenter;
    fail(QStringLiteral("выравнивание «%1»: ожидается left, center или right").arg(v));
  }

  BandLine bandLine(const QString& v) const {
    BandLine line;
    line.align = Qt::AlignHCenter;
    const qsizetype bar = v.indexOf(u'|');
    if (bar < 0) {
      line.text = v;
      return line;
    }
    const QStringList words = v.left(bar).split(u' ', Qt::SkipEmptyParts);
    BandLine opts = line;
    for (const QString& w : words) {
      const QString l = w.toLower();
      bool isNumber = false;
      const double size = QString(l).replace(u',', u'.').toDouble(&isNumber);
      if (l == u"left") opts.align = Qt::AlignLeft;
      else if (l == u"right") opts.align = Qt::AlignRight;
      else if (l == u"center") opts.align = Qt::AlignHCenter;
      else if (l == u"bold") opts.bold = true;
      else if (l == u"italic") opts.italic = true;
      else if (isNumber && size >= 4 && size <= 72) opts.size = size;
      else {
        line.text = v;  // a bar that is part of the text
        return line;
      }
    }
    opts.text = v.mid(bar + 1).trimmed();
    return opts;
  }

  ReportForm parse(const QString& text) {
    ReportForm form;
    enum class Section { None, Form, Title, Header, Column, Group, Summary, Footer } section =
        Section::None;
    const QStringList lines = text.split(u'\n');
    for (const QString& raw : lines) {
      ++line_;
      const QString s = raw.trimmed();
      if (s.isEmpty() || s.startsWith(u';') || s.startsWith(u'#')) continue;
      if (s.startsWith(u'[')) {
        if (!s.endsWith(u']')) fail(QStringLiteral("раздел без закрывающей скобки"));
        const QString name = s.mid(1, s.size() - 2).trimmed().toLower();
        if (name == u"form") section = Section::Form;
        else if (name == u"title") section = Section::Title;
        else if (name == u"header") section = Section::Header;
        else if (name == u"column") {
          section = Section::Column;
          form.columns.emplace_back();
        } else if (name == u"group") {
          section = Section::Group;
          form.groups.emplace_back();
        } else if (name == u"summary") section = Section::Summary;
        else if (name == u"footer") section = Section::Footer;
        else fail(QStringLiteral("неизвестный раздел [%1]").arg(name));
        continue;
      }
      const qsizetype eq = s.indexOf(u'=');
      if (eq <= 0) fail(QStringLiteral("ожидается «имя = значение»"));
      const QString key = s.left(eq).trimmed().toLower();
      const QString v = s.mid(eq + 1).trimmed();
      auto unknown = [&] { fail(QStringLiteral("неизвестный параметр «%1»").arg(key)); };
      switch (section) {
        case Section::None: fail(QStringLiteral("параметр вне раздела"));
        case Section::Form:
          if (key == u"name") form.name = v;
          else if (key == u"paper") {
            bool found = false;
            for (const PaperName& p : kPapers)
              if (v.compare(QLatin1String(p.name), Qt::CaseInsensitive) == 0) {
                form.page.paper = p.id;
                found = true;
              }
            if (!found) fail(QStringLiteral("неизвестный формат бумаги «%1»").arg(v));
          } else if (key == u"orientation") {
            if (v.compare(u"portrait", Qt::CaseInsensitive) == 0)
              form.page.orientation = QPageLayout::Portrait;
            else if (v.compare(u"landscape", Qt::CaseInsensitive) == 0)
              form.page.orientation = QPageLayout::Landscape;
            else fail(QStringLiteral("ориентация «%1»: ожидается portrait или landscape").arg(v));
          } else if (key == u"margins") {
            const QStringList m = v.split(u' ', Qt::SkipEmptyParts);
            if (m.size() != 4) fail(QStringLiteral("поля страницы: нужны четыре числа"));
            form.page.margins = QMarginsF(number(m[0], 0, 100), number(m[1], 0, 100),
                                          number(m[2], 0, 100), number(m[3], 0, 100));
          } else if (key == u"font") form.font = v;
          else if (key == u"size") form.size = number(v, 4, 72);
          else if (key == u"numbers") form.numbers = yes(v);
          else if (key == u"grid") form.grid = yes(v);
          else unknown();
          break;
        case Section::Title:
        case Section::Header:
        case Section::Footer:
        case Section::Summary: {
          if (section == Section::Summary && key == u"caption") {
            form.summaryCaption = v;
            break;
          }
          if (key != u"line") unknown();
          auto& band = section == Section::Title    ? form.title
                       : section == Section::Header ? form.header
                       : section == Section::Footer ? form.footer
                                                    : form.summary;
          band.push_back(bandLine(v));
          break;
        }
        case Section::Column: {
          Column& c = form.columns.back();
          if (key == u"caption") c.caption = QString(v).replace(QStringLiteral("\\n"), QStringLiteral("\n"));
          else if (key == u"value") c.value = v;
          else if (key == u"width") c.width = number(v, 1, 1000);
          else if (key == u"align") {
            c.align = align(v);
            c.alignSet = true;
          } else if (key == u"kind") {
            const QString l = v.toLower();
            if (l == u"text") c.kind = ColumnKind::Text;
            else if (l == u"number") c.kind = ColumnKind::Number;
            else if (l == u"amount") c.kind = ColumnKind::Amount;
            else if (l == u"date") c.kind = ColumnKind::Date;
            else fail(QStringLiteral("вид колонки «%1»: ожидается text, number, amount или date").arg(v));
          } else if (key == u"decimals") c.decimals = static_cast<int>(number(v, 0, 18));
          else if (key == u"total") {
            const QString l = v.toLower();
            if (l == u"sum") c.total = TotalKind::Sum;
            else if (l == u"count") c.total = TotalKind::Count;
            else if (l == u"none") c.total = TotalKind::None;
            else fail(QStringLiteral("итог «%1»: ожидается sum или count").arg(v));
          } else if (key == u"repeat") c.repeat = yes(v);
          else if (key == u"blankzero") c.blankZero = yes(v);
          else unknown();
          break;
        }
        case Section::Group: {
          Group& g = form.groups.back();
          if (key == u"by") g.by = v;
          else if (key == u"header") g.header = v;
          else if (key == u"footer") g.footer = v;
          else if (key == u"newpage") g.newPage = yes(v);
          else unknown();
          break;
        }
      }
    }
    line_ = 0;
    if (form.columns.empty()) throw Error(QStringLiteral("В форме отчета нет ни одной колонки"), file_);
    for (size_t i = 0; i < form.columns.size(); ++i)
      if (form.columns[i].value.isEmpty())
        throw Error(QStringLiteral("В форме отчета у колонки %1 не задано значение").arg(i + 1), file_);
    for (const Group& g : form.groups)
      if (g.by.isEmpty()) throw Error(QStringLiteral("В форме отчета у группы не задано выражение"), file_);
    return form;
  }

 private:
  QString file_;
  int line_ = 0;
};

QString mm(double v) { return QString::number(v, 'g', 6); }

QString lineText(const BandLine& l) {
  QStringList opts;
  if (l.align == Qt::AlignLeft) opts << QStringLiteral("left");
  else if (l.align == Qt::AlignRight) opts << QStringLiteral("right");
  if (l.bold) opts << QStringLiteral("bold");
  if (l.italic) opts << QStringLiteral("italic");
  if (l.size > 0) opts << mm(l.size);
  if (opts.isEmpty() && !l.text.contains(u'|')) return l.text;
  return opts.join(u' ') + QStringLiteral(" | ") + l.text;
}

QString alignText(Qt::Alignment a) {
  return a == Qt::AlignRight ? QStringLiteral("right")
         : a == Qt::AlignHCenter ? QStringLiteral("center")
                                 : QStringLiteral("left");
}

}  // namespace

ReportForm parseForm(const QString& text, const QString& file) { return Parser(file).parse(text); }

ReportForm loadForm(const QString& realPath) {
  QFile f(realPath);
  if (!f.open(QIODevice::ReadOnly)) throw Error(QStringLiteral("Не удается открыть форму отчета"), realPath);
  ReportForm form = parseForm(QString::fromUtf8(f.readAll()), realPath);
  if (form.name.isEmpty()) form.name = QFileInfo(realPath).completeBaseName();
  return form;
}

QString formText(const ReportForm& form) {
  QString out;
  auto kv = [&](const QString& k, const QString& v) { out += k + QStringLiteral(" = ") + v + u'\n'; };
  auto band = [&](const char* name, const std::vector<BandLine>& lines) {
    if (lines.empty()) return;
    out += QStringLiteral("\n[%1]\n").arg(QLatin1String(name));
    for (const BandLine& l : lines) kv(QStringLiteral("line"), lineText(l));
  };
  out += QStringLiteral("[form]\n");
  if (!form.name.isEmpty()) kv(QStringLiteral("name"), form.name);
  for (const PaperName& p : kPapers)
    if (p.id == form.page.paper) kv(QStringLiteral("paper"), QLatin1String(p.name));
  kv(QStringLiteral("orientation"), form.page.orientation == QPageLayout::Landscape
                                        ? QStringLiteral("landscape")
                                        : QStringLiteral("portrait"));
  const QMarginsF& m = form.page.margins;
  kv(QStringLiteral("margins"),
     QStringList{mm(m.left()), mm(m.top()), mm(m.right()), mm(m.bottom())}.join(u' '));
  kv(QStringLiteral("font"), form.font);
  kv(QStringLiteral("size"), mm(form.size));
  if (form.numbers) kv(QStringLiteral("numbers"), QStringLiteral("yes"));
  if (!form.grid) kv(QStringLiteral("grid"), QStringLiteral("no"));
  band("title", form.title);
  band("header", form.header);
  for (const Column& c : form.columns) {
    out += QStringLiteral("\n[column]\n");
    kv(QStringLiteral("caption"), QString(c.caption).replace(u'\n', QStringLiteral("\\n")));
    kv(QStringLiteral("value"), c.value);
    kv(QStringLiteral("width"), mm(c.width));
    if (c.alignSet) kv(QStringLiteral("align"), alignText(c.align));
    static const char* kKinds[] = {"", "text", "number", "amount", "date"};
    if (c.kind != ColumnKind::Auto) kv(QStringLiteral("kind"), QLatin1String(kKinds[static_cast<int>(c.kind)]));
    if (c.decimals >= 0) kv(QStringLiteral("decimals"), QString::number(c.decimals));
    if (c.total == TotalKind::Sum) kv(QStringLiteral("total"), QStringLiteral("sum"));
    if (c.total == TotalKind::Count) kv(QStringLiteral("total"), QStringLiteral("count"));
    if (c.repeat) kv(QStringLiteral("repeat"), QStringLiteral("yes"));
    if (c.blankZero) kv(QStringLiteral("blankzero"), QStringLiteral("yes"));
  }
  for (const Group& g : form.groups) {
    out += QStringLiteral("\n[group]\n");
    kv(QStringLiteral("by"), g.by);
    if (!g.header.isEmpty()) kv(QStringLiteral("header"), g.header);
    if (!g.footer.isEmpty()) kv(QStringLiteral("footer"), g.footer);
    if (g.newPage) kv(QStringLiteral("newpage"), QStringLiteral("yes"));
  }
  if (!form.summaryCaption.isEmpty() || !form.summary.empty()) {
    out += QStringLiteral("\n[summary]\n");
    if (!form.summaryCaption.isEmpty()) kv(QStringLiteral("caption"), form.summaryCaption);
    for (const BandLine& l : form.summary) kv(QStringLiteral("line"), lineText(l));
  }
  band("footer", form.footer);
  return out;
}

void saveForm(const ReportForm& form, const QString& realPath) {
  QSaveFile f(realPath);
  if (!f.open(QIODevice::WriteOnly) || f.write(formText(form).toUtf8()) < 0 || !f.commit())
    throw Error(QStringLiteral("Не удается записать форму отчета"), realPath);
}

QString findForm(const QString& formsFolder, const QString& name) {
  QString n = name.trimmed();
  if (n.isEmpty()) return QString();
  // A form name comes from the browse state; it never leads out of the forms folder.
  n = paths::withExtension(n, QStringLiteral("frx"));  // "q25.dbf" and "glknd1" name the same kind of file
  const QString folder = paths::resolve(formsFolder);
  try {
    const QFileInfo fi(paths::nameIn(folder, n));
    return fi.isFile() ? fi.absoluteFilePath() : QString();
  } catch (const Error&) {
    return QString();
  }
}

QStringList layForms(const QString& realFolder, const QString& resources) {
  QStringList laid;
  const QDir from(resources);
  const QStringList names = from.entryList({QStringLiteral("*.frx")}, QDir::Files, QDir::Name);
  if (names.isEmpty()) return laid;
  if (!QDir().mkpath(realFolder)) throw Error(QStringLiteral("Не удается создать папку форм отчетов"), realFolder);
  for (const QString& name : names) {
    if (!findForm(realFolder, name).isEmpty()) continue;
    QFile in(from.filePath(name));
    const QString target = QDir(realFolder).filePath(name);
    QSaveFile out(target);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly) || out.write(in.readAll()) < 0 || !out.commit())
      throw Error(QStringLiteral("Не удается записать форму отчета"), target);
    laid << name;
  }
  return laid;
}

ReportForm quickReport(const DbfTable& table, const QString& title,
                       const std::map<QString, QString>& captions) {
  ReportForm form;
  form.name = QFileInfo(table.path()).completeBaseName().toLower();
  form.numbers = false;
  if (!title.trimmed().isEmpty()) {
    BandLine t;
    t.text = QString(title).replace(u'{', QStringLiteral("{{")).replace(u'}', QStringLiteral("}}"));
    t.bold = true;
    t.align = Qt::AlignHCenter;
    t.size = form.size + 3;
    form.title.push_back(t);
  }
  double total = 0;
  for (const DbfField& f : table.fields()) {
    if (f.type == 'G' || f.type == '0') continue;
    Column c;
    const auto it = captions.find(f.name.toLower());
    c.caption = it != captions.end() && !it->second.trimmed().isEmpty() ? it->second.trimmed() : f.name;
    c.value = f.name;
    // About 1.8 mm a character at 8 points, at least the caption's longest word.
    int chars = f.type == 'M' ? 40 : f.type == 'D' ? 10 : f.type == 'L' ? 3 : f.width;
    if (f.type == 'I') chars = 11;
    int word = 0;
    for (const QString& w : c.caption.split(u' ', Qt::SkipEmptyParts)) word = std::max(word, static_cast<int>(w.size()));
    chars = std::clamp(std::max(chars, word), 4, 60);
    c.width = 2 + chars * 1.8;
    if (f.type == 'N' || f.type == 'F' || f.type == 'I' || f.type == 'Y' || f.type == 'B') {
      c.kind = ColumnKind::Number;
      if (f.type == 'N' || f.type == 'F') c.decimals = f.decimals;
    }
    total += c.width;
    form.columns.push_back(c);
  }
  if (form.columns.empty()) throw Error(QStringLiteral("В таблице нет полей для отчета"), table.path());
  // Wide tables go on landscape sheets; the rest of the columns follow on further pages.
  if (total > 180) form.page.orientation = QPageLayout::Landscape;
  if (!form.columns.empty()) form.columns.front().repeat = total > 267;
  BandLine pageNo;
  pageNo.text = QStringLiteral("Стр. {_pageno}");
  pageNo.align = Qt::AlignRight;
  form.footer.push_back(pageNo);
  return form;
}

}  // namespace orve::report
