// An age identity made for the tests alone, and its recipient: what the
// program encrypts to the recipient, the age tool opens with the identity.
#pragma once

namespace belz::testing {

inline constexpr const char* kTestIdentity =
    "AGE-SECRET-KEY-1QXVNJ92F57D3VFTMRVVSH67E46G7KGQWYSQ90XUX7HGKNRH8DM2QTYXHPQ\n";
inline constexpr const char* kTestRecipient =
    "age1j5a4gvmdqs5dnhtgguszdcsd0x59w0qkwj6zhw83cszlf4axnu9szr2a7m";

}  // namespace belz::testing
