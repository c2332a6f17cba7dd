#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvex {

// The bare address (local@domain) of the first mailbox in an address field's value, by
// RFC 5322 section 3.4 with the obsolete forms of section 4.4, read leniently:
// - display names as atoms, quoted strings or encoded words (skipped, never decoded);
// - angle addresses, with an obsolete route dropped (<@relay1,@relay2:user@host>);
// - comments (nested) and folding white space anywhere, also between the tokens of an
//   address ("john . doe @ example . com" gives "john.doe@example.com");
// - quoted local parts and domain literals as written, quotes and brackets included;
// - groups: their first member with an address; an empty group or a member without an
//   address ("<>") is passed over;
// - a local part without a domain ("ann") is an address of its own;
// - whatever follows the first address is not looked at.
// Bytes outside ASCII, and control characters, are kept as they are. Empty when no
// mailbox of the value has an address.
//
// One pass over the value, no recursion: nested comments are counted with a depth
// counter, so any value reads in time linear in its size.
std::optional<std::string> FirstMailboxAddress(std::string_view value);

} // namespace quorvex
