// ZIP packages of the Office formats (.xlsx, .docx): read named parts, write a new package.
// The writer builds the package under a temporary name beside the target and swaps it in only
// when every part is written, so a failed save leaves an earlier file as it was.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <string_view>

namespace orve::xlsx {

class ZipReader {
 public:
  // Throws orve::Error naming the file when it is no ZIP package.
  explicit ZipReader(const QString& path);
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;
  // Part names are compared without regard to case, as the package format asks.
  bool has(const QString& name) const;
  // The part's bytes; throws orve::Error when it is missing or damaged.
  QByteArray read(const QString& name) const;
  QStringList names() const;

 private:
  void* zip_ = nullptr;
  QString path_;
};

class ZipWriter {
 public:
  explicit ZipWriter(const QString& path);
  ~ZipWriter();  // abandons an unfinished package
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;
  // A part written in pieces: begin, append any number of times, end.
  void begin(const QString& name);
  void append(std::string_view bytes);
  void append(const QByteArray& b) { append(std::string_view(b.constData(), size_t(b.size()))); }
  void end();
  void add(const QString& name, const QByteArray& data) {
    begin(name);
    append(data);
    end();
  }
  // Closes the package and puts it in the target's place; throws orve::Error on failure.
  void commit();

 private:
  void* zip_ = nullptr;
  QString path_;
  QString temp_;
  bool open_ = false;
};

}  // namespace orve::xlsx
