// The public numbering of internal codes and states, and the head-orientation matrix.
#include <gtest/gtest.h>

#include <cmath>

#include "player/api/eye_view.h"
#include "player/api/result_translation.h"

namespace ZEL {
namespace {

// One row of a translation table: the value handed to the function under test and the value it
// must return.
struct Pair {
    int in, out;
};

TEST(Translation, ResultCodesReachTheHostInThePublicNumbering) {
    // Several inputs may share one output: 200 and 201 both give 200, which shifts the next two
    // down, 202 to 201 and 203 to 202. Codes without a row of their own, such as -7, fall to 101.
    const Pair cases[] = {{0, 0},     {1, 1},     {2, 1},     {3, 3},     {4, 2},     {100, 100},
                          {101, 101}, {200, 200}, {201, 200}, {202, 201}, {203, 202}, {300, 300},
                          {301, 301}, {302, 101}, {400, 400}, {401, 401}, {402, 402}, {403, 402},
                          {404, 402}, {405, 101}, {-7, 101}};
    // The input is printed on failure, since the loop line alone would not tell which row broke.
    for (const Pair& c : cases) EXPECT_EQ(toPublicError(c.in), c.out) << c.in;
}

TEST(Translation, ProviderStatesBecomePlaybackStates) {
    // Inputs 3 to 7 come out one lower, while -1 and 0 both read as idle; 8 and 11 have no public
    // state and give -1.
    const Pair cases[] = {{-1, 0}, {0, 0},  {3, 2},   {4, 3}, {5, 4}, {6, 5},
                          {7, 6},  {8, -1}, {11, -1}, {1, 1}, {9, 7}, {10, 8}};
    for (const Pair& c : cases) EXPECT_EQ(toPublicState(c.in), c.out) << c.in;
}

TEST(Translation, AudioParametersMapToTheRenderersNumbering) {
    // Mode 2 becomes 3, yet an input of 3 is refused with -1: the renderer's own number is not
    // accepted from the host.
    const Pair modes[] = {{0, 0}, {1, 1}, {2, 3}, {-1, -1}, {3, -1}, {7, -1}};
    for (const Pair& c : modes) EXPECT_EQ(toRendererOutputMode(c.in), c.out) << c.in;
    const Pair formats[] = {{-1, -1}, {0, 0}, {3, 3}, {4, -1}, {-2, -1}};
    for (const Pair& c : formats) EXPECT_EQ(toRendererSampleFormat(c.in), c.out) << c.in;
    // Read results outside 0 to 5 become -1.
    const Pair reads[] = {{0, 0}, {2, 2}, {5, 5}, {6, -1}, {-3, -1}};
    for (const Pair& c : reads) EXPECT_EQ(toPublicReadResult(c.in), c.out) << c.in;
}

TEST(HeadMatrix, QuarterTurnAboutYMapsXToMinusZ) {
    // Sine and cosine of 45 degrees, half the quarter turn, because a quaternion holds the half
    // angle.
    const float s = std::sqrt(0.5f);
    float m[16];
    Math::matrixFromQuaternion(VEK::Quaternion{0, s, 0, s}, m);
    // Column-major: the first column is the image of the x axis.
    const float expected[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], expected[i], 1e-6f) << i;
}

TEST(HeadMatrix, QuaternionSurvivesTheRoundTrip) {
    // All have unit length. The half turn {1, 0, 0, 0} has w = 0, so recovery cannot divide by w;
    // the last has a negative w.
    const VEK::Quaternion cases[] = {{0, 0, 0, 1},
                                     {0.5f, 0.5f, 0.5f, 0.5f},
                                     {0, 0.8f, 0, 0.6f},
                                     {1, 0, 0, 0},
                                     {0, 0, 0.6f, -0.8f}};
    for (const auto& q : cases) {
        float m[16];
        Math::matrixFromQuaternion(q, m);
        VEK::Quaternion r = Math::quaternionFromRotationMatrix(m);
        // q and -q are the same rotation.
        const float sign = (r.x * q.x + r.y * q.y + r.z * q.z + r.w * q.w) < 0 ? -1.0f : 1.0f;
        EXPECT_NEAR(sign * r.x, q.x, 1e-5f);
        EXPECT_NEAR(sign * r.y, q.y, 1e-5f);
        EXPECT_NEAR(sign * r.z, q.z, 1e-5f);
        EXPECT_NEAR(sign * r.w, q.w, 1e-5f);
    }
}

TEST(EyeViewRecord, MovesOriginFirstAndMakesEyeABit) {
    VEK::RenderView view{};
    // The values differ from each other, so a swapped pair of fields fails.
    view.renderTarget = 9;
    view.width = 640;
    view.height = 480;
    view.x = 10;
    view.y = 20;
    // Any nonzero eye means right, so 7 must arrive as 1.
    view.eye = 7;
    view.projection[5] = 2.5f;
    EyeView e = toEyeView(view);
    EXPECT_EQ(e.renderTarget, 9u);
    EXPECT_EQ(e.x, 10);
    EXPECT_EQ(e.y, 20);
    EXPECT_EQ(e.width, 640);
    EXPECT_EQ(e.height, 480);
    EXPECT_EQ(e.eye, 1u);
    EXPECT_EQ(e.projection[5], 2.5f);
}

}  // namespace
}  // namespace ZEL
