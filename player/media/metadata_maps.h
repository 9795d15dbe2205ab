#pragma once

// The two maps in which the metadata store hands out what a file says about its tracks:
// lens or projection id -> video container, and audio key -> audio container. Both use the
// track-keyed hash map with 37 buckets, so ids below 37 iterate in ascending order.

#include "player/media/audio_metadata_container.h"
#include "player/media/hash_map.h"
#include "player/media/video_metadata_container.h"

namespace ZEL {

using TrackMap = HashMap<VideoMetadataContainer*>;
using AudioMetadataMap = HashMap<AudioMetadataContainer*>;

}  // namespace ZEL
