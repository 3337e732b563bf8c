// The resource file of one running launcher: the layout store of its workstation folder,
// claimed by the table engine's exclusive "opened" lock and held for the life of the process.
// A second instance of the same user folder cannot take that lock and moves on to the numbered
// sub-folders 1 to 9, each asked about first; the folder of the file it claims becomes the
// workstation folder of its main program.
#pragma once

#include <QString>
#include <memory>

namespace orve::launcher {

// The layout store's file name (shell/layouts.h keeps the browse layouts in it).
inline constexpr const char* kResourceFile = "orvelay.ini";
// The further instances of one user folder: sub-folders 1 to kLastInstance.
inline constexpr int kLastInstance = 9;

// The user part of the machine's network identification "machine#user": what follows the "#",
// trimmed; for a folder name every blank is removed.
QString networkUser(const QString& identification);
QString userFolderOf(const QString& user);
// This machine's identification (host name, "#", login name).
QString machineIdentification();

// The real path of the resource file: the program folder, "res/", the user folder (terminal
// server mode), the instance number n when n > 0, and the file name.
QString resourcePath(const QString& realProgramFolder, const QString& userFolder, int n);

// A claimed resource file. The open stays inherited by the main program, so the claim lasts
// until both the launcher and the main program have ended.
class ResourceClaim {
 public:
  ResourceClaim(int fd, QString file) : fd_(fd), file_(std::move(file)) {}
  ~ResourceClaim();
  ResourceClaim(const ResourceClaim&) = delete;
  ResourceClaim& operator=(const ResourceClaim&) = delete;
  QString file() const { return file_; }
  QString folder() const;

 private:
  int fd_;
  QString file_;
};

// Claims the first free resource file from the base path on; before each next sub-folder the
// user is asked "Возможно Вы загрузили программу повторно. Прервать работу?". Null when the
// user answered Yes or the last sub-folder was busy too: the launcher quits.
std::unique_ptr<ResourceClaim> claimResource(const QString& realProgramFolder, const QString& userFolder);

}  // namespace orve::launcher
