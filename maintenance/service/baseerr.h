// The recovery routine `baseerr`, for use as the error hook of a command: an error of file
// access is ignored; a damaged index makes the routine archive the whole database folder into
// BASERR.ARJ for the developers, rebuild the failing table's tags (every table's when the error
// names no file) from the container's definitions, and pack and check the container; after
// any error the command runs once more without the hook, so a second failure reaches the
// caller as it is. No command runs under it yet: the start-up does not bind it.
#pragma once

#include <QString>
#include <exception>
#include <functional>

namespace orve::service {

// The platform's error numbers that the routine knows.
inline constexpr int kAccessDenied = 1705;
inline constexpr int kIndexMismatch = 114;

// The number of an error as baseerr sees it: a file held by another workstation is 1705, a
// damaged or mismatched index (tag) file 114, anything else 0.
int errorNumber(const std::exception& e);

enum class ErrorAction { Ignore, Retry };
// What the hook does with error `number` of `file` (the recovery of 114 included).
ErrorAction baseerr(int number, const QString& file = QString());

// Runs `command` under baseerr: ignored errors end it quietly; otherwise it is run again, and
// an error of that second run is thrown to the caller.
void underBaseerr(const std::function<void()>& command);

// The recovery of a damaged index of `file` (a tag file, a table, or empty: every table); true
// when the archive was made, the tags rebuilt and the container packed and checked (the second
// message shown only then).
bool recoverDatabase(const QString& file = QString());

}  // namespace orve::service
