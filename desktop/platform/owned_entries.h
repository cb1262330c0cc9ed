// What a data folder already holds when the launcher starts on it. Once the folder itself is
// owner-only nobody else can add to it, but what others left inside before, or could still write
// to, would be trusted along with the launcher's own files: a lock file held by someone else, an
// address file that sends the user to another server, a wallet folder another user can empty.
#pragma once

#include <filesystem>

#include "util/result.h"

namespace lanvex {

// Makes every entry inside `folder`, at any depth (links are looked at, never followed), the
// user's alone before anything there is used: an entry that belongs to another user is refused,
// and so is a file that everyone may write to, since whoever wrote to it may still hold it open;
// the rest is made owner-only (the group's and others' permission bits taken away; on Windows
// rules of its own that let in only the user and SYSTEM, replacing the explicit ones it had).
// Fails with "another user's file is in the data folder: <path>" for the first entry refused, or
// with the system's words when an entry cannot be examined or made owner-only.
Status restrictEntriesToOwner(const std::filesystem::path& folder);

// The message of a refused entry.
Error strangersEntry(const std::filesystem::path& entry);

}  // namespace lanvex
