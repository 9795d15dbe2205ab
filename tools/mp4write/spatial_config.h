// Reads the spatial-audio decoder configuration (the `spcC` payload) far enough to describe it
// in a `SpaC` property: its bands and the positions of the microphones that feed its transport
// channels. The writer only needs the layout, so no value is checked beyond what the layout
// requires; the spatial decoder does its own checks when it plays the file.
#pragma once

#include <string>

#include "tools/mp4write/sample_entries.h"

namespace mp4write {

// Fills `spec` with one band per configured band (from its frequency to the next band's, the
// last up to 24000 Hz) and one array of one microphone per transport channel (degrees and the
// configuration's distance). False with a reason when the bytes are not exactly
// 8 + 12 x bands + groups + 12 x channels long or a count is out of range.
bool spacFromConfig(const Bytes& config, SpacSpec& spec, std::string& error);

}  // namespace mp4write
