/*
 * Chooses which tracks each eye shows for a head orientation and fades between successive choices.
 * ViewTracker turns a rotation into two eye directions, a smoothed speed and a measure of how far
 * the view has moved. selectTracks builds the left and right layer lists from those directions and
 * from the back-to-back pairs that buildOppositePairs found, so the pairs have to be built first.
 * splitRequestedTracks then puts the front layers ahead of the rest, and addViewSet uses that
 * split to decide whether a selection may join the fading list.
 */
#include "player/render/view_selection.h"

#include <cmath>
#include <cstring>

#include "player/media/video_metadata_container.h"
#include "player/media/vr_records.h"
#include "player/render/render_math.h"

namespace ZEL {
namespace {

// Half of the 15-degree spread between the eyes' reference directions.
constexpr float kHalfEyeSpreadRad = 0.1308997f;
// Starting value for both searches in selectTracks. It exceeds any angle in degrees, and also any
// score of a good pair: at most (5.5 + 55) * (0.378 + 0.45 + 10), about 655. So once a good pair
// exists, A and B are set.
constexpr float kNoScore = 999.0f;
constexpr uint8_t kNoTrack = 0xFF;

void copy3(const float in[3], float out[3]) {
    std::memcpy(out, in, 3 * sizeof(float));
}

float angleDeg(const float a[3], const float b[3]) {
    return Math::angleBetween(a, b) * Math::kRadToDeg;
}

// Full-view tracks show the whole sphere (or a flat picture) to one eye; lens tracks show one
// lens's part of it. Besides the equirectangular, Lambert and flat lens-record projections, the
// alternative Lambert code and cube-map projection records are full-view pictures too: treated
// as lens tracks they have no direction, so a stereo cube map would show nothing at all.
bool isFullView(const VideoMetadataContainer& md, uint8_t* eye) {
    // The eye is written for lens and projection records even when the result is false; for other
    // kinds it keeps the caller's value.
    if (md.kind() == VideoMetadataContainer::kLens) {
        const uint8_t p = md.lensRecord().projection;
        *eye = md.lensRecord().eye;
        return p == kProjectionEquirectangular || p == kProjectionLambert ||
               p == kProjectionLambertAlt || p == kProjectionFlat;
    }
    if (md.kind() == VideoMetadataContainer::kProjection) {
        *eye = static_cast<uint8_t>(md.projectionRecord().eye);
        return md.projectionRecord().code == kProjectionCodeCubeMap;
    }
    return false;
}

}  // namespace

// The weights and the transition time start at zero and must be filled in from a tuning. Until
// then the speed stays 0 and a fade in addViewSet completes in a single call.
ViewTracker::ViewTracker()
    : previousLeft{0, 0, 0},
      previousRight{0, 0, 0},
      speed(0),
      previousWeight(0),
      newWeight(0),
      transitionTimeMs(0),
      currentLeft{0, 0, 0},
      currentRight{0, 0, 0} {
    const float ahead[3] = {0, 0, -1};
    // A quaternion holds the sine and cosine of half the turn, so 7.5 degrees here turns each
    // reference by 15. The left one becomes about (-0.259, 0, -0.966) and the right one its mirror
    // image in x.
    const float s = std::sin(kHalfEyeSpreadRad), c = std::cos(kHalfEyeSpreadRad);
    Math::rotateVector(VEK::Quaternion{0, s, 0, c}, ahead, leftReference);
    Math::rotateVector(VEK::Quaternion{0, -s, 0, c}, ahead, rightReference);
}

float ViewTracker::update(const float m[16]) {
    float newLeft[3], newRight[3];
    Math::transformDirection(m, leftReference, newLeft);
    Math::transformDirection(m, rightReference, newRight);
    // Both angles must be taken before the copies below, which replace the directions of the last
    // update.
    const float aL = Math::angleBetween(currentLeft, newLeft);
    const float aR = Math::angleBetween(currentRight, newRight);
    // Exponential smoothing of the summed angle of both eyes. With weights 0.2 and 0.8 and a
    // steady 0.02 rad per eye, the speed goes 0.008, 0.0144 and on towards 0.04.
    speed = newWeight * (aL + aR) + previousWeight * speed;
    copy3(newLeft, currentLeft);
    copy3(newRight, currentRight);
    // Measured from the directions of the last accepted selection, so that a slow turn switches
    // lenses as surely as a fast one.
    return Math::angleBetween(previousLeft, currentLeft) +
           Math::angleBetween(previousRight, currentRight);
}

// Restarts the measure that update returns. That measure adds both eyes, so 12.5 degrees of
// movement in each already makes 25 degrees.
void ViewTracker::markAccepted() {
    copy3(currentLeft, previousLeft);
    copy3(currentRight, previousRight);
}

namespace ViewSelection {

bool contains(const TrackIdList& list, uint8_t id) {
    for (uint64_t i = 0; i < list.count; ++i) {
        if (list.ids[i] == id) return true;
    }
    return false;
}

bool append(TrackIdList* list, uint8_t id) {
    if (list->count >= TrackIdList::kMaxIds) return false;
    list->ids[list->count++] = id;
    return true;
}

// Front means index 0, which is the back layer on screen. The shift runs from the end so that no
// id is overwritten before it has moved: 5 put into {2, 7} gives {5, 2, 7}. A full list is left
// unchanged.
bool insertFront(TrackIdList* list, uint8_t id) {
    if (list->count >= TrackIdList::kMaxIds) return false;
    for (uint64_t i = list->count; i > 0; --i) list->ids[i] = list->ids[i - 1];
    list->ids[0] = id;
    ++list->count;
    return true;
}

namespace {
// Equal counts and one direction of lookup are not enough when ids repeat: every id of {1, 1} is
// in {1, 2}, but 2 is missing the other way.
bool sameList(const TrackIdList& a, const TrackIdList& b) {
    if (a.count != b.count) return false;
    for (uint64_t i = 0; i < a.count; ++i) {
        if (!contains(b, a.ids[i])) return false;
    }
    for (uint64_t i = 0; i < b.count; ++i) {
        if (!contains(a, b.ids[i])) return false;
    }
    return true;
}
}  // namespace

bool sameSelection(const TrackSelection& a, const TrackSelection& b) {
    return sameList(a.first, b.first) && sameList(a.second, b.second);
}

void buildOppositePairs(TrackMap* table, OppositeTrackPairs* pairs) {
    pairs->table = table;
    pairs->ids = TrackIdList();
    const VideoMetadataContainer* tracks[256];
    uint8_t ids[256];
    int n = 0;
    for (auto it = table->begin(); it != table->end(); ++it) {
        tracks[n] = it.value();
        ids[n] = it.key();
        ++n;
    }
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            const float* a = tracks[i]->direction();
            const float* b = tracks[j]->direction();
            const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
            // The difference of two unit vectors has length 2 sin(angle / 2), so half of it is the
            // sine of the half angle. Opposite vectors give length 2, half 1 and an angle of 180
            // degrees. Rounding can push the half slightly above 1, where asin would return NaN,
            // hence the clamp.
            float half = Math::length3(d) * 0.5f;
            if (half > 1.0f) half = 1.0f;
            const float angle = 2.0f * std::asin(half) * Math::kRadToDeg;
            if (angle > kOppositeMinDeg) {
                // The list holds four pairs; further pairs are not needed (only the first is
                // drawn) and are dropped.
                if (pairs->ids.count + 2 <= TrackIdList::kMaxIds) {
                    append(&pairs->ids, ids[i]);
                    append(&pairs->ids, ids[j]);
                }
                // Each track is paired with the first opposite one after it in table order, then
                // the search moves on. A track can still appear in more than one pair.
                break;
            }
        }
    }
    // A lone track has no partner, so the loops above add nothing. Two ids are enough for
    // selectTracks to take its backdrop branches.
    if (n == 1) {
        append(&pairs->ids, 0);
        append(&pairs->ids, 0);
    }
}

// Full-view tracks settle the matter at once; otherwise lens tracks go through pair, single lens
// and backdrop. With an empty table and no opposite pairs both lists come back empty.
TrackSelection selectTracks(TrackMap* table, const OppositeTrackPairs& pairs,
                            const float forward[3], const float currentLeft[3],
                            const float currentRight[3]) {
    TrackSelection out;
    TrackIdList& left = out.first;
    TrackIdList& right = out.second;

    // 1. Full-view tracks: one picture per eye, no backdrop.
    bool fullView = false;
    TrackIdList bothEyes;
    for (auto it = table->begin(); it != table->end(); ++it) {
        uint8_t eye = 0;
        if (!it.value() || !isFullView(*it.value(), &eye)) continue;
        fullView = true;
        const uint8_t id = it.value()->trackId();
        if (eye == kEyeLeft) {
            append(&left, id);
        } else if (eye == kEyeRight) {
            append(&right, id);
        } else if (eye == kEyeBoth) {
            append(&bothEyes, id);
        }
    }
    if (fullView) {
        if (left.count == 0 && right.count == 0) {
            // Only tracks meant for both eyes: show them to both rather than to neither.
            left = bothEyes;
            right = bothEyes;
        } else if (left.count == 0) {
            // An eye without a picture of its own borrows the front layer of the other: left {}
            // and right {3} become {3} and {3}. Tracks for both eyes are not used once either eye
            // has its own.
            append(&left, right.ids[right.count - 1]);
        } else if (right.count == 0) {
            append(&right, left.ids[left.count - 1]);
        }
        return out;
    }

    // 2. The lens pair that best serves as a stereo pair for this view.
    float u[3] = {currentRight[0] - currentLeft[0], currentRight[1] - currentLeft[1],
                  currentRight[2] - currentLeft[2]};
    const float ulen = Math::length3(u);
    // If both eye directions coincide, u stays zero, every h below is 0 and no pair passes the
    // minimum, so the choice falls to the single lens or the backdrop.
    if (ulen > 0.0f) {
        for (float& c : u) c /= ulen;
    }
    float n[3];
    // n is perpendicular to the eye line and the view direction, so it measures vertical offset.
    // It vanishes when the two are parallel, and v then counts as 0.
    Math::cross3(u, forward, n);
    const float nlen = Math::length3(n);
    float best = kNoScore;
    uint8_t A = kNoTrack, B = kNoTrack;
    bool noGoodPair = true;
    for (auto j = table->begin(); j != table->end(); ++j) {
        const VideoMetadataContainer* mj = j.value();
        if (!mj) continue;
        const float aL = angleDeg(mj->direction(), currentLeft);
        // Both orders of two lenses are tried, since j is measured against the left eye and k
        // against the right. The separations use absolute values and are the same either way.
        for (auto k = table->begin(); k != table->end(); ++k) {
            if (k == j || !k.value()) continue;
            const VideoMetadataContainer* mk = k.value();
            const float d[3] = {mk->direction()[0] - mj->direction()[0],
                                mk->direction()[1] - mj->direction()[1],
                                mk->direction()[2] - mj->direction()[2]};
            const float h = std::fabs(Math::dot3(u, d));
            // For two lenses placed evenly about the view, h is 2 sin(half their angle): the
            // limits 0.3 and 1.5 mean about 17 and 97 degrees, and the ideal about 44.
            if (h < kPairMinHorizontal || h > kPairMaxHorizontal) continue;
            const float v = nlen > 0.0f ? std::fabs(Math::dot3(n, d)) / nlen : 0.0f;
            if (v > kPairMaxVertical) continue;
            const float aR = angleDeg(mk->direction(), currentRight);
            const float P = aL > aR ? aL : aR;
            // Any pair within the limit clears the flag, while the score alone picks the winner,
            // so the two need not be the same pair.
            if (P < kGoodPairMaxDeg) noGoodPair = false;
            const float m = aL < aR ? aL : aR;
            // Lower is better. The worse eye dominates, and the 10 keeps separation a minor
            // correction: angles 10 and 20, h 0.8 and v 0.1 give 21 * 10.128, about 212.7. On
            // equal scores the pair met first stays.
            const float score =
                (0.1f * m + P) * (0.5f * std::fabs(h - kPairIdealHorizontal) + v + 10.0f);
            if (score < best) {
                best = score;
                A = mj->trackId();
                B = mk->trackId();
            }
        }
    }

    // 3. The lists.
    const bool havePair = pairs.ids.count >= 2;
    const uint8_t p0 = havePair ? pairs.ids.ids[0] : 0;
    const uint8_t p1 = havePair ? pairs.ids.ids[1] : 0;
    if (noGoodPair) {
        float nearestDeg = kNoScore;
        uint8_t nearest = kNoTrack;
        for (auto it = table->begin(); it != table->end(); ++it) {
            if (!it.value()) continue;
            const float a = angleDeg(it.value()->direction(), forward);
            if (a < nearestDeg) {
                nearestDeg = a;
                nearest = it.value()->trackId();
            }
        }
        // One lens goes to both eyes, giving a picture without stereo depth.
        if (nearestDeg < kNearestMaxDeg) {
            insertFront(&left, nearest);
            insertFront(&right, nearest);
        } else if (havePair) {
            // Leaves {p1, p0}, with p0 in front. Step 4 then finds both ids present and adds
            // nothing.
            insertFront(&left, p0);
            insertFront(&left, p1);
            right = left;
        }
    } else {
        // Each eye shows its own lens in front and the other eye's lens behind it.
        insertFront(&left, A);
        if (B != A) insertFront(&left, B);
        insertFront(&right, B);
        if (A != B) insertFront(&right, A);
    }

    // 4. The backdrop behind everything.
    if (havePair) {
        // Inserting at index 0 puts the pair behind the lenses: {B, A} becomes {p1, p0, B, A}. An
        // id already shown as a lens keeps its place, so with p0 equal to A the result is {p1, B,
        // A}.
        for (TrackIdList* list : {&left, &right}) {
            if (!contains(*list, p0)) insertFront(list, p0);
            if (!contains(*list, p1)) insertFront(list, p1);
        }
    }
    return out;
}

// Left {1, 2, 3, 4} and right {1, 2, 4, 3} give primary {4, 3} and secondary {1, 2}. If both eyes
// share a front track, its id stands twice in primary.
TrackSelection splitRequestedTracks(const TrackSelection& selection) {
    TrackSelection request;
    TrackIdList& primary = request.first;
    TrackIdList& secondary = request.second;
    const TrackIdList& left = selection.first;
    const TrackIdList& right = selection.second;
    if (left.count > 0) append(&primary, left.ids[left.count - 1]);
    if (right.count > 0) append(&primary, right.ids[right.count - 1]);
    for (uint64_t i = 0; i < left.count; ++i) {
        if (!contains(primary, left.ids[i])) append(&secondary, left.ids[i]);
    }
    for (uint64_t i = 0; i < right.count; ++i) {
        if (!contains(primary, right.ids[i]) && !contains(secondary, right.ids[i])) {
            append(&secondary, right.ids[i]);
        }
    }
    return request;
}

void addViewSet(const TrackSelection& selection, const TrackSelection& request,
                const TrackIdList& available, const ViewTracker& tracker, ViewSetList* list) {
    // Every front layer must be available before the selection may enter the list; an empty
    // request never qualifies. Back layers are not waited for.
    bool deliverable = request.first.count > 0;
    for (uint64_t i = 0; i < request.first.count && deliverable; ++i) {
        deliverable = contains(available, request.first.ids[i]);
    }
    // Only the newest entry is compared, so a selection that is still fading in is not added again
    // on each call.
    const bool repeat =
        list->count > 0 && sameSelection(list->sets[list->count - 1].selection, selection);
    if (deliverable && !repeat && list->count < ViewSetList::kCapacity) {
        list->sets[list->count].selection = selection;
        list->sets[list->count].weight = 0.0f;
        ++list->count;
        // Keeps the list below four by dropping the lowest weight, the earliest among equals. With
        // weights 1, 0.4, 0.2 and a new 0, the new set goes and the 0.2 set carries on fading.
        if (list->count >= 4) {
            float lowest = 1.0f;
            uint64_t at = 0;
            for (uint64_t i = 0; i < list->count; ++i) {
                if (list->sets[i].weight < lowest) {
                    lowest = list->sets[i].weight;
                    at = i;
                }
            }
            for (uint64_t i = at; i + 1 < list->count; ++i) list->sets[i] = list->sets[i + 1];
            --list->count;
        }
    }
    if (list->count == 0) return;
    float& w = list->sets[list->count - 1].weight;
    if (w < 1.0f) {
        // Runs on every call, whether or not a set was added. At 500 ms the step is 1 / 37.5,
        // about 0.027, or 38 calls with the head still; a speed of 0.04 adds another 0.1 per call.
        // The tiny addend prevents division by zero for a transition time of 0.
        w = w + 1.0f / (tracker.transitionTimeMs / kFrameMs + 0.000001f) + 2.5f * tracker.speed;
    }
    if (w >= 1.0f) {
        w = 1.0f;
        // A fully faded-in set hides the older ones, so it moves to the start and the rest are
        // discarded.
        list->sets[0] = list->sets[list->count - 1];
        list->count = 1;
    }
}

}  // namespace ViewSelection
}  // namespace ZEL
