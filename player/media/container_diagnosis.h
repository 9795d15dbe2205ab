#pragma once

// Why the MP4 reader found no movie in a file, in the user's terms: an empty file, bytes that do
// not begin as an MP4 file does (a text file, a picture), MP4 boxes without a movie header (a
// recording cut short before its header was written), or a movie header the reader could not
// take (a damaged file). Only the top-level box headers are read, through the reader's own byte
// source, so a hostile file costs a few reads per box and nothing is allocated from its sizes.

#include "trellan/include/trellan/trellan_file_reader.h"

namespace ZEL {

// An ErrorReasonCode (result_codes.h): kReasonEmptyFile, kReasonNotMp4, kReasonNoMovieHeader or
// kReasonDamagedFile; kReasonNone when the source cannot be read at all.
int diagnoseContainer(TRELLAN::StreamInterface* source);

}  // namespace ZEL
