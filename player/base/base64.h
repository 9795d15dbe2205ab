#pragma once
// Base64 with the RFC 4648 alphabet and "=" padding, on ZEL::String texts. No state; any thread.

#include "player/base/dynamic_string.h"

namespace ZEL {

// out becomes the encoding of in's bytes (without its zero): 4 x ((n + 2) / 3) characters.
// False when out cannot grow (out then holds no text).
bool base64Encode(const String& in, String& out);
// out becomes the decoded bytes followed by a zero. Groups of four characters give three bytes;
// characters outside the alphabet count as 0; a trailing group of fewer than four characters is
// ignored; "=" among the last two characters shortens the output. False when out cannot grow.
bool base64Decode(const String& in, String& out);

}  // namespace ZEL
