#pragma once

#include "platform/filesystem.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The journal of an append: a small file beside the mbox that says where the record
// being appended begins and where it will end, written before the record's first
// byte (a rollback journal, as careful storage engines keep one). A writer that finds
// the mbox ending between the two (a run killed in the middle of a record) cuts the
// file back to the beginning; one that finds it ending exactly at the end knows the
// record is whole. Nothing else about the bytes can tell these apart: a message's own
// text may hold an empty line followed by anything.
//
// Only a writer that holds the mbox's lock reads, writes or removes its journal.

namespace quorvex {

struct JournalEntry {
    platform::FileIdentity mbox; // the mbox file the append went to
    std::uint64_t start = 0;     // its length before the record
    std::uint64_t end = 0;       // its length once the record is whole
    std::string messagePath;     // the message the record is made from

    bool operator==(const JournalEntry &) const = default;
};

// The journal's path for an mbox path: the same folder, the name with a dot in front
// (hidden, and hidden on Windows by its attribute) and "-journal" after, so that it
// never ends in ".mbox" and importing the folder never picks it up:
// /Out/Mail/Inbox/Inbox.mbox gives /Out/Mail/Inbox/.Inbox.mbox-journal. A name that
// would pass 255 bytes is shortened, keeping a hash of the whole name.
std::string JournalPathFor(std::string_view mboxPath);

// The entry as the bytes written to the journal, self-delimiting and ending with a
// checksum, so that a longer earlier entry left behind it, or an entry torn by a
// power cut, is never taken for a whole one.
std::string EncodeJournalEntry(const JournalEntry &entry);

// The entry at the start of bytes; nothing when they hold no whole, intact entry.
std::optional<JournalEntry> DecodeJournalEntry(std::string_view bytes);

// The most a journal holds: an entry with the longest message path there can be.
inline constexpr std::size_t kJournalSizeLimit = 256 * 1024;

} // namespace quorvex
