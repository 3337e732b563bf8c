// ZIP packages of the Office formats (.xlsx, .docx): read named parts, write a new package.
// The writer builds the package under a temporary name beside the target and swaps it in only
// when every part is written, so a failed save leaves an earlier file as it was.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <memory>
#include <string_view>

namespace orve::xlsx {

class ZipReader;

// One part read in pieces, for a pull parser: the unpacked bytes never sit in memory whole.
// A read that fails (a damaged part, the reader's limit passed) ends the stream; check() then
// throws the reason as orve::Error.
class ZipPart : public QIODevice {
 public:
  ~ZipPart() override;
  bool isSequential() const override { return true; }
  // Throws orve::Error when the part was damaged or over the limit; nothing otherwise.
  void check() const;

 protected:
  qint64 readData(char* data, qint64 maxSize) override;
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  friend class ZipReader;
  ZipPart(const ZipReader& z, const QString& name) : z_(z), name_(name) {}
  const ZipReader& z_;
  QString name_;
  bool damaged_ = false, overLimit_ = false, atEnd_ = false;
};

class ZipReader {
 public:
  // Throws orve::Error naming the file when it is no ZIP package. `tooBig` starts the message
  // of a package over its limits ("Книга слишком велика").
  explicit ZipReader(const QString& path, const QString& tooBig = QStringLiteral("Книга слишком велика"));
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;
  // Part names are compared without regard to case, as the package format asks.
  bool has(const QString& name) const;
  // The part's bytes; throws orve::Error when it is missing or damaged, or when it unpacks to
  // more than `maxBytes` (when given).
  QByteArray read(const QString& name, int64_t maxBytes = -1) const;
  // The part for reading in pieces; one part is open at a time, and the ZipPart must go before
  // the next read or open.
  std::unique_ptr<ZipPart> open(const QString& name) const;
  QStringList names() const;
  // Unpacked bytes this reader may give out in all, over every read and open part; past it a
  // read throws "<tooBig>: распакованные части больше … МБ".
  void setInflateLimit(int64_t bytes) { limit_ = bytes; }
  const QString& path() const { return path_; }
  [[noreturn]] void throwTooBig(const QString& what) const;

 private:
  friend class ZipPart;
  void openCurrent(const QString& name, uint64_t* size) const;
  bool count(int64_t bytes) const;  // false when the limit is passed
  void* zip_ = nullptr;
  QString path_;
  QString tooBig_;
  int64_t limit_ = int64_t(1) << 30;
  mutable int64_t inflated_ = 0;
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
