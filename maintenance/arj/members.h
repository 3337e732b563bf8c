// The members of an ARJ archive, read from its headers by our own reader, so the names are
// known (and checked) before the archiver writes anything.
//
// Layout (every number little-endian): each header begins with the marker 0x60 0xEA and a
// two-byte size of the basic header; size 0 ends the archive. The basic header is a fixed
// part (its own length in its first byte; host system at 3, flags at 4, method at 5, file
// type at 6, compressed size at 12) followed by the zero-terminated name and comment, then a
// CRC-32 of the basic header and extended headers (two-byte size, data and CRC, until size 0).
// The first header is the archive's main header; each member header is followed by its
// compressed data. A self-extracting stub before the first header is skipped.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace orve::arj {

struct Member {
  QString name;        // as stored, folders separated by "/" (or "\" from an old archive)
  bool folder = false;
  uint32_t size = 0;   // original size
};

// The members, or nullopt with a Russian reason when the file is missing, is no ARJ archive or
// has a damaged header.
std::optional<std::vector<Member>> members(const QString& realArchive, QString* reason = nullptr);

// True when extracting `name` cannot write outside the target folder: no drive letter, no
// leading "/" or "\", no ".." folder; both separators count.
bool safeName(const QString& name);

}  // namespace orve::arj
