// Takes the coded samples, timing, sync flags, edit and sample entry of one track of an
// existing MP4 file (made by FFmpeg, say) through our reader, so the writer can place them
// in a new file.
#pragma once

#include <string>

#include "tools/mp4write/mp4_writer.h"

namespace mp4write {

// `selector` is a track id ("1"), or "video" / "audio" for the first track of that kind.
// Fills id, handler, timescale, size, sample entry (rebuilt from the source's configuration),
// samples and edit of `out`; other fields keep their values. False with a reason on error.
bool importTrack(const std::string& path, const std::string& selector, TrackSpec& out,
                 std::string& error);

}  // namespace mp4write
