// Internal result codes of the playback library, mapped to the public ErrorCode numbering only
// at the player's interface.
#pragma once

namespace ZEL {
namespace rc {
constexpr int kOk = 0;
constexpr int kNoEffect = 1;
constexpr int kStereoFallback = 3;
constexpr int kNothingToRead = 4;
constexpr int kAllocationFailed = 100;
constexpr int kUnspecified = 101;  // also: no decoder
constexpr int kWrongState = 200;
constexpr int kNoProvider = 201;  // also: audio input not ready
constexpr int kAudioFull = 203;
constexpr int kNotSupported = 300;
constexpr int kFailed = 301;
constexpr int kObserverSet = 302;
constexpr int kFileNotFound = 400;
constexpr int kReaderInitFailed = 401;
constexpr int kFormatError = 402;
constexpr int kUnsupportedFile = 403;
constexpr int kTrackListFailed = 405;
}  // namespace rc

// Why a file failed where a code alone does not say; the public ErrorReason numbering.
enum ErrorReasonCode : int {
    kReasonNone = 0,
    kReasonFileNotFound = 1,
    kReasonNotRegularFile = 2,
    kReasonPictureTooLarge = 3,
    kReasonVideoNotDecodable = 4,
    kReasonSpatialSoundUnusable = 5,
    kReasonNotMp4 = 6,
    kReasonEmptyFile = 7,
    kReasonNoMovieHeader = 8,
    kReasonMovieFragments = 9,
    kReasonNoVideoTrack = 10,
    kReasonNameTooLong = 11,
    kReasonNameNotUtf8 = 12,
    kReasonNotMp4Name = 13,
    kReasonDamagedFile = 14,
    kReasonReadFailed = 15,
    kReasonVideoBitDepth = 16,
    kReasonVideoChromaFormat = 17,
    kReasonVideoDamaged = 18,
};
}  // namespace ZEL
