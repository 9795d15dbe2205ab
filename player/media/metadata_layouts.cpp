// The layout builders of the metadata store: lens and cube-map records for files whose frame
// layout comes from their name or shape rather than from metadata.

#include "player/media/metadata_store.h"

namespace ZEL {

namespace {

// Fractions of the frame for the cube-map texture rectangles below: thirds serve the columns of
// the 3 x 2 layout, and thirds and sixths the rows of the multi-resolution one.
constexpr float kThird = 1.0f / 3.0f;
constexpr float kTwoThirds = 2.0f / 3.0f;
constexpr float kSixth = 1.0f / 6.0f;
constexpr float kFiveSixths = 5.0f / 6.0f;

// Stereo layouts of the builders.
enum StereoLayout { kSideBySide = 0, kSideBySideSwapped = 1, kTopBottom = 2, kBottomTop = 3 };

// A rectangle in pixels with its origin at the frame's top left, unlike the cube faces' Rect4f
// textures, which are fractions of the frame.
struct PixelRegion {
    float x, y, width, height;
};

// Regions of the first and second id by layout, for a W x H frame.
void stereoRegions(int layout, float w, float h, PixelRegion* first, PixelRegion* second) {
    // The swapped layouts exchange the two regions, not the ids. A 3840 x 1920 frame in layout 0
    // gives the first id {0, 0, 1920, 1920} and the second {1920, 0, 1920, 1920}; layout 1 gives
    // them the other way round.
    switch (layout) {
        case kSideBySide:
            *first = {0, 0, w / 2, h};
            *second = {w / 2, 0, w / 2, h};
            return;
        case kSideBySideSwapped:
            *first = {w / 2, 0, w / 2, h};
            *second = {0, 0, w / 2, h};
            return;
        case kTopBottom:
            *first = {0, 0, w, h / 2};
            *second = {0, h / 2, w, h / 2};
            return;
        case kBottomTop:
            *first = {0, h / 2, w, h / 2};
            *second = {0, 0, w, h / 2};
            return;
        // An unknown layout yields empty regions rather than an error, so the caller still stores
        // two lenses.
        default:
            *first = *second = {0, 0, 0, 0};
            return;
    }
}

// Value-initialises the record, so the angles, centre and focal length that a name or shape cannot
// supply do not hold stray values.
LensRecord plainLens(uint8_t id, uint8_t projection, uint8_t eye, const PixelRegion& region) {
    LensRecord r{};
    r.lensId = id;
    r.projection = projection;
    r.eye = eye;
    r.regionLeft = region.x;
    r.regionTop = region.y;
    r.regionWidth = region.width;
    r.regionHeight = region.height;
    return r;
}

// Maps one texture rectangle onto the whole face: the face rectangle {0, 0, 1, 1} is in fractions
// of the face, the texture in fractions of the frame.
void setSingleTileFace(CubeFace* face, uint8_t faceId, const Rect4f& texture) {
    face->faceId = faceId;
    face->tileCount = 1;
    face->tiles[0].texture = texture;
    face->tiles[0].face = Rect4f{0, 0, 1, 1};
}

// The common start of every cube-map builder. The angles begin at 0, and setCubeYaw later
// recognises such records by the code set here. The callers must fill all kMaxFaces faces, because
// faceCount already announces them.
ProjectionRecord cubeRecord(bool left) {
    ProjectionRecord record;
    record.code = kProjectionCodeCubeMap;
    record.eye = left ? kEyeLeft : kEyeRight;
    record.cubeYawDeg = record.cubePitchDeg = record.cubeRollDeg = 0;
    record.faceCount = ProjectionRecord::kMaxFaces;
    return record;
}

}  // namespace

bool MetadataStore::addMonoLens(uint8_t id, uint32_t width, uint32_t height, bool left,
                                uint8_t projection) {
    const PixelRegion region{0, 0, static_cast<float>(width), static_cast<float>(height)};
    // No orientation is computed, since the builder has no angles to derive it from.
    return storeLens(plainLens(id, projection, left ? kEyeLeft : kEyeRight, region), false);
}

// The first id is the left eye in every layout; only the region it is given changes.
bool MetadataStore::addStereoLensPair(uint8_t firstId, uint8_t secondId, int layout, uint32_t width,
                                      uint32_t height, uint8_t projection) {
    PixelRegion first, second;
    stereoRegions(layout, static_cast<float>(width), static_cast<float>(height), &first, &second);
    // Both lenses are stored before the results are combined, so a taken first id does not keep
    // the second from being added. With equal ids the second is dropped and the result is false.
    const bool a = storeLens(plainLens(firstId, projection, kEyeLeft, first), false);
    const bool b = storeLens(plainLens(secondId, projection, kEyeRight, second), false);
    return a && b;
}

bool MetadataStore::addCubeMap(uint8_t id, uint32_t width, uint32_t height, bool left) {
    struct Entry {
        uint8_t faceId;
        Rect4f texture;
    };
    // A 3 x 2 cube-map frame: the upper row holds faces 1, 0, 3 and the lower row 4, 5, 2.
    static const Entry kFaces[ProjectionRecord::kMaxFaces] = {
        {0, {kThird, 0, kThird, 0.5f}},     {1, {0, 0, kThird, 0.5f}},
        {3, {kTwoThirds, 0, kThird, 0.5f}}, {2, {kTwoThirds, 0.5f, kThird, 0.5f}},
        {4, {0, 0.5f, kThird, 0.5f}},       {5, {kThird, 0.5f, kThird, 0.5f}},
    };
    // Each entry carries its own face id, so a position in the record is not a face number:
    // faces[2] holds face 3.
    ProjectionRecord record = cubeRecord(left);
    for (int i = 0; i < ProjectionRecord::kMaxFaces; ++i)
        setSingleTileFace(&record.faces[i], kFaces[i].faceId, kFaces[i].texture);
    return storeProjection(id, record);
}

// Each eye's half of the frame is itself a 3 x 2 grid, with faces 0 to 5 in reading order, which
// differs from the face order of addCubeMap.
bool MetadataStore::addStereoCubeMap(uint8_t firstId, uint8_t secondId, int layout, uint32_t width,
                                     uint32_t height) {
    // e and f are the width and height of one eye's part as fractions of the frame; (x1, y1) and
    // (x2, y2) are the corners of the first and second id's parts. An unknown layout leaves all at
    // 0, which gives textures of no size.
    float e = 0, f = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    switch (layout) {
        case kSideBySide:
            e = 0.5f, f = 1, x2 = 0.5f;
            break;
        case kSideBySideSwapped:
            e = 0.5f, f = 1, x1 = 0.5f;
            break;
        case kTopBottom:
            e = 1, f = 0.5f, y2 = 0.5f;
            break;
        case kBottomTop:
            e = 1, f = 0.5f, y1 = 0.5f;
            break;
        default:
            break;
    }
    bool ok = true;
    const uint8_t ids[2] = {firstId, secondId};
    const float xs[2] = {x1, x2};
    const float ys[2] = {y1, y2};
    for (int eye = 0; eye < 2; ++eye) {
        ProjectionRecord record = cubeRecord(eye == 0);
        for (int k = 0; k < ProjectionRecord::kMaxFaces; ++k) {
            // The column is k % 3 and the row k / 3, an integer division made before the cast. In
            // layout 0 the second eye's face 4 has column 1 and row 1: x = 0.5 + 0.5 / 3 = 0.667,
            // y = 0.5, width 0.167, height 0.5.
            const Rect4f texture{xs[eye] + static_cast<float>(k % 3) * e / 3,
                                 ys[eye] + static_cast<float>(k / 3) * f / 2, e / 3, f / 2};
            setSingleTileFace(&record.faces[k], static_cast<uint8_t>(k), texture);
        }
        // The store call stands left of && so that the second eye is still stored when the first
        // one failed.
        ok = storeProjection(ids[eye], record) && ok;
    }
    return ok;
}

// Faces are assembled from one or two tiles, each pairing a rectangle of the frame with the part
// of the face it fills. Face 0, for example, takes its left half from the frame's bottom left
// corner and its right half from the strip at x = 0.4. The ten tiles fill the frame without gaps
// or overlaps, so changing one rectangle means changing its neighbours too.
bool MetadataStore::addMultiResolutionCube(uint8_t id, bool left) {
    struct Tile {
        Rect4f texture;
        Rect4f face;
    };
    struct Entry {
        uint8_t faceId;
        uint8_t tileCount;
        Tile tiles[2];
    };
    // The front face (1) at full resolution, the others split into lower-resolution tiles.
    static const Entry kFaces[ProjectionRecord::kMaxFaces] = {
        {1, 1, {{{0, 0, 0.4f, kTwoThirds}, {0, 0, 1, 1}}, {}}},
        {0,
         2,
         {{{0, kTwoThirds, 0.1f, kThird}, {0, 0, 0.5f, 1}},
          {{0.4f, 0, 0.2f, kTwoThirds}, {0.5f, 0, 0.5f, 1}}}},
        {3, 1, {{{0.6f, kThird, 0.2f, kThird}, {0, 0, 1, 1}}, {}}},
        {2,
         2,
         {{{0.8f, kThird, 0.2f, kTwoThirds}, {0, 0, 0.5f, 1}},
          {{0.1f, kTwoThirds, 0.1f, kThird}, {0.5f, 0, 0.5f, 1}}}},
        {4,
         2,
         {{{0.2f, kTwoThirds, 0.2f, kSixth}, {0, 0, 1, 0.5f}},
          {{0.6f, 0, 0.4f, kThird}, {0, 0.5f, 1, 0.5f}}}},
        {5,
         2,
         {{{0.4f, kTwoThirds, 0.4f, kThird}, {0, 0, 1, 0.5f}},
          {{0.2f, kFiveSixths, 0.2f, kSixth}, {0, 0.5f, 1, 0.5f}}}},
    };
    ProjectionRecord record = cubeRecord(left);
    for (int i = 0; i < ProjectionRecord::kMaxFaces; ++i) {
        CubeFace& face = record.faces[i];
        face.faceId = kFaces[i].faceId;
        face.tileCount = kFaces[i].tileCount;
        // Only the announced tiles are copied; the empty second entry of a one-tile face is just
        // padding of the table.
        for (int t = 0; t < kFaces[i].tileCount; ++t) {
            face.tiles[t].texture = kFaces[i].tiles[t].texture;
            face.tiles[t].face = kFaces[i].tiles[t].face;
        }
    }
    return storeProjection(id, record);
}

}  // namespace ZEL
