#pragma once

// The plain records that VR metadata is made of: what one camera lens (or one region of a flat
// frame) looks like, a cube-map layout, and one audio channel position. They are filled by the
// metadata store (camera samples, versioned lens records, channel layout boxes, file-name tags)
// and read by the renderers and the audio path. Plain data: no allocation, copyable.

#include <cstddef>
#include <cstdint>

namespace ZEL {

// Values of LensRecord::projection. The renderer is chosen from them; a value not listed here
// selects no renderer.
enum LensProjection : uint8_t {
    kProjectionLensPolynomial = 0,  // fisheye lens described by its distortion polynomial
    kProjectionLensEquisolid = 1,   // fisheye lens with the equisolid mapping
    kProjectionEquirectangular = 2,
    kProjectionLambert = 3,
    kProjectionLambertAlt = 4,
    kProjectionCubeMap = 5,
    kProjectionCubeMapAlt = 6,
    kProjectionFlat = 8,
    kProjectionNone = 255,
};

// Values of the eye fields.
enum EyeId : uint8_t { kEyeBoth = 0, kEyeLeft = 1, kEyeRight = 2 };

// One lens, or one region of a frame. The in-memory layout equals the file layout of a type-0
// camera-metadata record (92 bytes, little-endian), so offsets are part of the contract.
// Region and centre units: pixels when the region width is above 1, else fractions of the frame
// (top measured from the top). Angles are degrees.
struct LensRecord {
    uint8_t recordType = 0;     // 0 for a lens record
    uint8_t lensId = 0;         // key in the lens-id map; the id streams and view selection use
    uint8_t projection = 0;     // LensProjection
    uint8_t eye = 0;            // EyeId
    float yawDeg = 0;           // turn about the vertical axis
    float pitchDeg = 0;         // turn about the horizontal axis
    float rollDeg = 0;          // turn about the viewing axis
    float extraAngles[3] = {};  // carried from the source record; not read
    float regionLeft = 0;
    float regionTop = 0;
    float regionWidth = 0;
    float regionHeight = 0;
    float centreX = 0;  // optical centre, in units of imageWidth / imageHeight
    float centreY = 0;
    float focalLength = 0;
    float extraLens = 0;     // not read
    float k[4] = {};         // distortion coefficients k1..k4
    int32_t imageWidth = 0;  // image size the centre and focal length refer to
    int32_t imageHeight = 0;
    float fovDeg = 0;
    uint8_t auxiliaryId = 0;  // stream index of the stream carrying the lens (camera raw files)
    uint8_t padding[3] = {};
};
static_assert(sizeof(LensRecord) == 92, "LensRecord mirrors the 92-byte camera record");
static_assert(offsetof(LensRecord, regionLeft) == 28, "region at 28");
static_assert(offsetof(LensRecord, centreX) == 44, "centre at 44");
static_assert(offsetof(LensRecord, k) == 60, "distortion at 60");
static_assert(offsetof(LensRecord, imageWidth) == 76, "image size at 76");
static_assert(offsetof(LensRecord, fovDeg) == 84, "field of view at 84");
static_assert(offsetof(LensRecord, auxiliaryId) == 88, "auxiliary id at 88");

// A rectangle as x, y, width, height (fractions; y from the top).
struct Rect4f {
    float x = 0, y = 0, width = 0, height = 0;
};

// One tile of a cube face: where it lies in the frame and which part of the face it covers.
struct CubeTile {
    Rect4f texture;  // fractions of the frame
    Rect4f face;     // fractions of the face
};

struct CubeFace {
    uint8_t faceId = 0;     // 0..5
    uint8_t tileCount = 0;  // at most kMaxTiles
    static constexpr int kMaxTiles = 4;
    CubeTile tiles[kMaxTiles];
};

// Projection codes of ProjectionRecord::code.
constexpr uint16_t kProjectionCodeCubeMap = 6;

// A projection as the versioned lens records and the cube-map builders describe it.
struct ProjectionRecord {
    uint16_t code = 4;  // 1..4 a versioned lens record's type, 6 a cube map
    uint16_t eye = 0;   // EyeId
    // centre x, centre y, focal length, one further value, k1..k4
    float lensValues[8] = {0.5f, 0.5f, 0, 0, 0, 0, 0, 0};
    // yaw, pitch, roll (degrees) and three further values
    float angles[6] = {};
    float cubeYawDeg = 0, cubePitchDeg = 0, cubeRollDeg = 0;
    uint8_t faceCount = 0;  // at most kMaxFaces
    static constexpr int kMaxFaces = 6;
    CubeFace faces[kMaxFaces];
    Rect4f crop{0, 0, 1, 1};  // fractions of the frame
    float fovDeg = 360;
    float secondAngleDeg = 180;  // not read
};

// The speaker position that means "direction given explicitly by azimuth and elevation".
constexpr uint8_t kSpeakerPositionExplicit = 126;

// One channel of an audio layout (channel layout box semantics).
struct AudioChannelLayout {
    uint8_t index = 0;          // position in the channel list, or 0
    uint8_t definedLayout = 0;  // channel configuration code; 0 when channels are listed
    uint64_t omittedChannels = 0;
    uint8_t speakerPosition = 0;
    int16_t azimuthDeg = 0;
    int8_t elevationDeg = 0;
};

}  // namespace ZEL
