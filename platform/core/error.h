// Errors that reach the caller. Every error of a file names the file; the message is Russian,
// ready to be shown to a bookkeeper as it stands.
#pragma once

#include <QString>
#include <stdexcept>

namespace orve {

class Error : public std::runtime_error {
 public:
  explicit Error(const QString& message, const QString& file = QString())
      : std::runtime_error(compose(message, file).toStdString()), message_(message), file_(file) {}
  QString message() const { return message_; }
  QString file() const { return file_; }
  // Message with the file's name, as shown to the user.
  QString text() const { return compose(message_, file_); }

 private:
  static QString compose(const QString& message, const QString& file) {
    return file.isEmpty() ? message : message + QStringLiteral(": ") + file;
  }
  QString message_;
  QString file_;
};

// An error that cannot be thrown (found in a destructor) goes here; the application shows it.
// Without a handler it is written to the log (stderr).
using LostErrorHandler = void (*)(const Error&);
void setLostErrorHandler(LostErrorHandler handler);
void reportLostError(const Error& error);

}  // namespace orve
