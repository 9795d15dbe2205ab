/*
 * Looks up loudspeaker directions for layout codes in constant tables. One table is indexed by
 * position code, for streams that name a position per channel. A set of lists, picked by a switch,
 * describes whole configurations. Order inside a list matters: a caller pairs entry i with channel
 * i of the omission map and hands out sample planes in the same sequence. The tables are static
 * and never change, so returned pointers stay valid while the program runs.
 */
#include "player/audio/channel_layout_tables.h"

namespace ZEL {
namespace {

// Azimuth needs 16 bits because 180 does not fit in an int8_t; elevation must stay within -128 to
// 127.
constexpr SpeakerDirection D(int az, int el) {
    return {static_cast<int16_t>(az), static_cast<int8_t>(el), false, false};
}
// Both special entries carry angles 0, 0, the same as front centre, so callers must test the flags
// before using the angles.
constexpr SpeakerDirection kLfe{0, 0, true, false};
constexpr SpeakerDirection kSkip{0, 0, false, true};

// The index is the position code, so entries cannot be reordered: code 4 gives azimuth 110, code 3
// an LFE. An entry left off the end would be zero-filled and pass for a front centre speaker.
const SpeakerDirection kPositions[kSpeakerPositionCodes] = {
    D(30, 0),    D(-30, 0),  D(0, 0),    kLfe,        D(110, 0),  D(-110, 0), D(22, 0),
    D(-22, 0),   D(135, 0),  D(-135, 0), D(180, 0),   kSkip,      kSkip,      D(90, 0),
    D(-90, 0),   D(60, 0),   D(-60, 0),  D(30, 35),   D(-30, 35), D(0, 35),   D(135, 35),
    D(-135, 35), D(180, 35), D(90, 35),  D(-90, 35),  D(0, 90),   kLfe,       D(45, -15),
    D(-45, -15), D(0, -15),  D(110, 35), D(-110, 35),
};

const SpeakerDirection kLayout2[] = {D(30, 0), D(-30, 0)};
const SpeakerDirection kLayout3[] = {D(0, 0), D(30, 0), D(-30, 0)};
const SpeakerDirection kLayout4[] = {D(0, 0), D(30, 0), D(-30, 0), D(180, 0)};
const SpeakerDirection kLayout5[] = {D(0, 0), D(30, 0), D(-30, 0), D(110, 0), D(-110, 0)};
const SpeakerDirection kLayout6[] = {D(0, 0), D(30, 0), D(-30, 0), D(110, 0), D(-110, 0), kLfe};
const SpeakerDirection kLayout7[] = {D(0, 0),   D(30, 0),  D(-30, 0),  D(45, 0),
                                     D(-45, 0), D(110, 0), D(-110, 0), kLfe};
const SpeakerDirection kLayout9[] = {D(30, 0), D(-30, 0), D(180, 0)};
const SpeakerDirection kLayout10[] = {D(30, 0), D(-30, 0), D(110, 0), D(-110, 0)};
const SpeakerDirection kLayout11[] = {D(0, 0),    D(30, 0),  D(-30, 0), D(110, 0),
                                      D(-110, 0), D(180, 0), kLfe};
const SpeakerDirection kLayout12[] = {D(0, 0),    D(30, 0),  D(-30, 0),  D(110, 0),
                                      D(-110, 0), D(135, 0), D(-135, 0), kLfe};
const SpeakerDirection kLayout13[] = {
    D(0, 0),    D(30, 0),  D(-30, 0),  D(60, 0),    D(-60, 0),  D(90, 0),  D(-90, 0),  D(135, 0),
    D(-135, 0), D(180, 0), kLfe,       kLfe,        D(0, 35),   D(45, 35), D(-45, 35), D(90, 35),
    D(-90, 35), D(0, 90),  D(135, 35), D(-135, 35), D(180, 35), D(0, -15), D(45, -15), D(-45, -15)};
const SpeakerDirection kLayout14[] = {D(0, 0),    D(30, 0), D(-30, 0), D(110, 0),
                                      D(-110, 0), kLfe,     D(30, 35), D(-30, 35)};
const SpeakerDirection kLayout15[] = {D(0, 0),    D(30, 0),   D(-30, 0),  D(90, 0),
                                      D(-90, 0),  D(135, 0),  D(-135, 0), D(45, 35),
                                      D(-45, 35), D(180, 45), kLfe,       kLfe};
const SpeakerDirection kLayout16[] = {D(0, 0),    D(30, 0),    D(-30, 0), D(110, 0),
                                      D(-110, 0), kLfe,        D(30, 35), D(-30, 35),
                                      D(110, 35), D(-110, 35), D(0, 90)};
const SpeakerDirection kLayout18[] = {D(0, 0),    D(30, 0),    D(-30, 0), D(110, 0), D(-110, 0),
                                      D(135, 0),  D(-135, 0),  kLfe,      D(30, 35), D(-30, 35),
                                      D(110, 35), D(-110, 35), D(0, 90)};
const SpeakerDirection kLayout19[] = {D(0, 0),    D(30, 0),   D(-30, 0),  D(110, 0),
                                      D(-110, 0), D(135, 0),  D(-135, 0), kLfe,
                                      D(30, 35),  D(-30, 35), D(135, 35), D(-135, 35)};
const SpeakerDirection kLayout20[] = {D(0, 0),   D(30, 0),   D(-30, 0),  D(30, 0),   D(-30, 0),
                                      D(110, 0), D(-110, 0), D(135, 0),  D(-135, 0), kLfe,
                                      D(45, 35), D(-45, 35), D(110, 35), D(-110, 35)};

// N is deduced from the array, so the count follows when a list is edited.
template <int N>
constexpr DefinedLayout L(const SpeakerDirection (&list)[N]) {
    return {list, N};
}

}  // namespace

// Codes past the table come back as skipped. That includes kExplicitSpeakerPosition, so a caller
// must handle that code before asking here.
SpeakerDirection speakerPositionDirection(uint8_t code) {
    if (code >= kSpeakerPositionCodes) return kSkip;
    return kPositions[code];
}

// An unlisted code yields a null pointer with count 0, so a loop bounded by count never touches
// the pointer.
DefinedLayout definedLayoutSpeakers(uint8_t layout) {
    switch (layout) {
        case 2:
            return L(kLayout2);
        case 3:
            return L(kLayout3);
        case 4:
            return L(kLayout4);
        case 5:
            return L(kLayout5);
        case 6:
            return L(kLayout6);
        case 7:
            return L(kLayout7);
        case 9:
            return L(kLayout9);
        case 10:
            return L(kLayout10);
        case 11:
            return L(kLayout11);
        case 12:
            return L(kLayout12);
        case 13:
            return L(kLayout13);
        case 14:
            return L(kLayout14);
        case 15:
            return L(kLayout15);
        case 16:
        case 17:
            return L(kLayout16);
        case 18:
            return L(kLayout18);
        case 19:
            return L(kLayout19);
        case 20:
            return L(kLayout20);
        default:
            return {nullptr, 0};
    }
}

// Channels 0 to 7 map to bits 56 to 63 and channels 8 to 15 to bits 48 to 55; channel 9 gives 56 -
// 8 + 1 = 49. From channel 64 on the bit is negative, which would be an undefined shift, so the
// channel counts as present.
bool isChannelOmitted(uint64_t map, int i) {
    const int bit = 56 - 8 * (i / 8) + (i % 8);
    if (bit < 0 || bit > 63) return false;
    return (map >> bit) & 1u;
}

}  // namespace ZEL
