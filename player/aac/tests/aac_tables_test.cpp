// The codebooks, band tables and windows the decoder is built on.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>

#include "player/aac/aac_band_tables.h"
#include "player/aac/aac_filter_bank.h"
#include "player/aac/aac_huffman_tables.h"

using namespace dulaudiodecoder;

namespace {

// Expected properties of one spectral book: codewords, longest codeword in bits, inclusive value
// range. The count is the size of the range raised to the book's dimension: book 1 has 3 values in
// quadruples, 3^4 = 81; book 11 has 17 values in pairs, 17^2 = 289.
struct BookShape {
    int book;
    int count;
    int longest;
    int low, high;  // value range
};
const BookShape kBookShapes[] = {
    {1, 81, 11, -1, 1},  {2, 81, 9, -1, 1},    {3, 81, 16, 0, 2},    {4, 81, 12, 0, 2},
    {5, 81, 13, -4, 4},  {6, 81, 11, -4, 4},   {7, 64, 12, 0, 7},    {8, 64, 10, 0, 7},
    {9, 169, 15, 0, 12}, {10, 169, 12, 0, 12}, {11, 289, 12, 0, 16},
};

// Checks completeness (Kraft sum exactly 1), prefix freedom and the storage order.
template <typename Code>
void expectCompletePrefixCode(const Code* codes, int count, int longest, const char* what) {
    // A codeword of length L covers 2^(longest - L) of the 2^longest possible bit patterns, so the
    // sum stays exact in integers. With longest = 11 a one-bit codeword adds 1024 of 2048. A
    // smaller total means some input matches no codeword, a larger one that codewords overlap. No
    // length may exceed longest, or the shift is invalid.
    uint64_t kraft = 0;  // in units of 2^-longest
    for (int i = 0; i < count; ++i) kraft += uint64_t{1} << (longest - codes[i].length);
    EXPECT_EQ(kraft, uint64_t{1} << longest) << what;
    // Records must rise by length, then by codeword. The comparison is strict, so a repeated
    // record fails here too.
    for (int i = 1; i < count; ++i) {
        const bool ordered =
            codes[i - 1].length < codes[i].length ||
            (codes[i - 1].length == codes[i].length && codes[i - 1].codeword < codes[i].codeword);
        EXPECT_TRUE(ordered) << what << " record " << i;
    }
    for (int i = 0; i < count; ++i) {
        for (int j = 0; j < count; ++j) {
            // Only the shorter codeword can be a prefix of the longer, so the opposite pairing is
            // skipped. For lengths 2 and 5 the shift is 3, which leaves the top two bits to
            // compare; for equal lengths it is 0 and whole codewords are compared.
            if (i == j || codes[i].length > codes[j].length) continue;
            const uint32_t prefix = codes[j].codeword >> (codes[j].length - codes[i].length);
            EXPECT_NE(prefix, codes[i].codeword) << what << " " << i << " prefixes " << j;
        }
    }
}

}  // namespace

TEST(AacHuffmanTables, SpectralBooksAreCompleteWithEveryValueOnce) {
    for (const BookShape& s : kBookShapes) {
        const AacSpectralBook& book = kSpectralBooks[s.book];
        ASSERT_EQ(book.count, s.count) << s.book;
        EXPECT_EQ(book.maxLength, s.longest) << s.book;
        // Measured from the records themselves, so a wrong maxLength cannot hide behind a matching
        // expectation.
        int longest = 0;
        for (int i = 0; i < book.count; ++i) longest = std::max<int>(longest, book.codes[i].length);
        EXPECT_EQ(longest, s.longest) << s.book;
        expectCompletePrefixCode(book.codes, book.count, s.longest, "book");
        std::set<std::tuple<int, int, int, int>> seen;
        for (int i = 0; i < book.count; ++i) {
            const int16_t* v = book.codes[i].value;
            for (int j = 0; j < book.dimension; ++j) {
                EXPECT_GE(v[j], s.low);
                EXPECT_LE(v[j], s.high);
            }
            EXPECT_TRUE(seen.insert({v[0], v[1], v[2], v[3]}).second)
                << "book " << s.book << " repeats a value";
        }
        // No repeats, all values in range and a full count together prove that every combination
        // is present. Book 5 spans -4 to 4, so range is 9 and its pairs must number 81.
        const int range = s.high - s.low + 1;
        EXPECT_EQ(static_cast<int>(seen.size()),
                  book.dimension == 4 ? range * range * range * range : range * range);
    }
}

TEST(AacHuffmanTables, ScaleFactorBookIsCompleteWithEveryIndexOnce) {
    expectCompletePrefixCode(kScaleFactorBook, 121, 19, "scale factor");
    std::set<int> seen;
    int longest = 0;
    for (const AacScaleFactorCode& c : kScaleFactorBook) {
        seen.insert(c.index);
        longest = std::max<int>(longest, c.length);
    }
    // 121 distinct indexes with minimum 0 and maximum 120 leave no room for a gap.
    EXPECT_EQ(seen.size(), 121u);
    EXPECT_EQ(*seen.begin(), 0);
    EXPECT_EQ(*seen.rbegin(), 120);
    EXPECT_EQ(longest, 19);
    EXPECT_EQ(kScaleFactorBook[0].length, 1);  // delta 0 is the one-bit codeword
    // Index 60 is the middle of 0..120, so the delta is the index minus 60 and runs from -60 to
    // 60.
    EXPECT_EQ(kScaleFactorBook[0].index, 60);
}

TEST(AacBandTables, LayoutsCoverTheWholeWindow) {
    // Expected band counts by sample rate index, one entry for each of the 12 indexes.
    const int longCounts[] = {41, 41, 47, 49, 49, 51, 47, 47, 43, 43, 43, 40};
    const int shortCounts[] = {12, 12, 12, 14, 14, 14, 15, 15, 15, 15, 15, 15};
    for (int i = 0; i < kSampleRateIndexCount; ++i) {
        for (const bool isLong : {true, false}) {
            const AacBandLayout b = isLong ? longBands(i) : shortBands(i);
            EXPECT_EQ(b.count, isLong ? longCounts[i] : shortCounts[i]) << i;
            EXPECT_EQ(b.offset[0], 0);
            // The offsets hold one entry more than there are bands; the last is the end of the
            // window's spectrum, 1024 lines for a long window and 128 for a short one.
            EXPECT_EQ(b.offset[b.count], isLong ? 1024 : 128) << i;
            for (int k = 0; k < b.count; ++k) {
                EXPECT_LT(b.offset[k], b.offset[k + 1]);
                EXPECT_EQ((b.offset[k + 1] - b.offset[k]) % 4, 0)
                    << "quadruples must not straddle bands";
            }
        }
    }
}

TEST(AacBandTables, RatesMapToTheirIndex) {
    // After the nominal rates come the edges: 46009 and 46008 lie on either side of the switch
    // from index 3 to 4, very high rates stay at 0, and 7350 and 0 both land on the last index,
    // 11.
    const struct {
        int rate;
        int index;
    } cases[] = {
        {96000, 0}, {88200, 1}, {64000, 2}, {48000, 3},  {44100, 4},  {32000, 5},
        {24000, 6}, {22050, 7}, {16000, 8}, {12000, 9},  {11025, 10}, {8000, 11},
        {7350, 11}, {46009, 3}, {46008, 4}, {200000, 0}, {0, 11},
    };
    for (const auto& c : cases) EXPECT_EQ(indexOfSampleRate(c.rate), c.index) << c.rate;
    for (int i = 0; i < 12; ++i) EXPECT_EQ(indexOfSampleRate(sampleRateOfIndex(i)), i);
    // The remaining values of a four-bit index have no rate and give 0.
    for (int i = 12; i < 16; ++i) EXPECT_EQ(sampleRateOfIndex(i), 0);
}

TEST(AacFilterBank, WindowsReconstructPerfectly) {
    // Princen-Bradley: w(n)^2 + w(n + N/2)^2 = 1, i.e. rise[n]^2 + rise[N/2-1-n]^2 = 1.
    for (int shape = 0; shape < 2; ++shape) {
        for (const bool isLong : {true, false}) {
            const int half = isLong ? 1024 : 128;
            const float* w = windowRise(shape, isLong);
            for (int n = 0; n < half; ++n) {
                EXPECT_NEAR(w[n] * w[n] + w[half - 1 - n] * w[half - 1 - n], 1.0f, 2e-6f);
            }
            // The sum above is symmetric in n, so a table stored backwards would pass it. This
            // check makes sure the slope rises.
            EXPECT_LT(w[0], w[half - 1]);
        }
    }
}

TEST(AacFilterBank, InverseMdctMatchesTheDefinition) {
    for (const int n : {2048, 256}) {
        std::vector<float> spectrum(n / 2), copy(n / 2), out(n);
        // A fixed seed makes the noise the same on every run. Unsigned arithmetic wraps by
        // definition, and the signed shift keeps the top 16 bits, giving values from -32768 to
        // 32767.
        uint32_t state = 12345;
        for (float& x : spectrum) {
            state = state * 1664525u + 1013904223u;
            x = static_cast<float>(static_cast<int32_t>(state) >> 16);
        }
        copy = spectrum;
        // The transform works on the copy, so the reference sum below still has the original input
        // whatever happens to that buffer.
        inverseMdct(n, copy.data(), out.data());
        // Phase offset of the MDCT definition: for n = 2048 it is (1024 + 1) / 2 = 512.5.
        const double n0 = (n / 2.0 + 1.0) / 2.0;
        double worst = 0.0, peak = 0.0;
        for (int i = 0; i < n; ++i) {
            double sum = 0.0;
            for (int k = 0; k < n / 2; ++k) {
                sum += spectrum[k] * std::cos(2.0 * M_PI / n * (i + n0) * (k + 0.5));
            }
            sum *= 2.0 / n;
            // The largest error is judged against the largest output, because the input is large:
            // a peak of 1000 allows an error just under 0.01.
            worst = std::max(worst, std::fabs(sum - out[i]));
            peak = std::max(peak, std::fabs(sum));
        }
        EXPECT_LT(worst, peak * 1e-5) << n;  // float transform against a double-precision sum
    }
}

TEST(AacFilterBank, LongStopAfterShortOutputsTheStoredSamplesUnchanged) {
    std::vector<float> spectrum(1024, 0.0f), overlap(1024), out(1024);
    for (int i = 0; i < 1024; ++i) overlap[i] = static_cast<float>(i % 97) - 40.0f;
    // Saved before the call, which gets the overlap buffer as writable memory.
    const std::vector<float> stored = overlap;
    synthesizeBlock(3, 0, 0, spectrum.data(), overlap.data(), out.data());
    // A zero spectrum adds nothing, so the output comes from the overlap alone. 448 is (1024 -
    // 128) / 2, the flat stretch before the short slope begins.
    for (int i = 0; i < 448; ++i) ASSERT_EQ(out[i], stored[i]) << i;
}

TEST(AacFilterBank, PcmRoundsToEvenAndSaturates) {
    const struct {
        float in;
        int16_t out;
    } cases[] = {
        {2.5f, 2},          {3.5f, 4},           {-2.5f, -2},       {0.49f, 0},
        {40000.0f, 32767},  {-40000.0f, -32768}, {32767.4f, 32767}, {-32768.0f, -32768},
        {std::nanf(""), 0}, {INFINITY, 32767},
    };
    for (const auto& c : cases) {
        const float block[1] = {c.in};
        const float* blocks[1] = {block};
        // Starts at 1 so that a call that writes nothing cannot pass the cases that expect 0.
        int16_t pcm = 1;
        interleaveToPcm16(blocks, 1, 1, &pcm);
        EXPECT_EQ(pcm, c.out) << c.in;
    }
    // Interleaving: sample j of channel c at j * C + c.
    const float a[2] = {1, 2}, b[2] = {3, 4};
    const float* blocks[2] = {a, b};
    int16_t pcm[4];
    interleaveToPcm16(blocks, 2, 2, pcm);
    EXPECT_EQ(pcm[0], 1);
    EXPECT_EQ(pcm[1], 3);
    // Slot 2 is j = 1, c = 0, so it holds a[1].
    EXPECT_EQ(pcm[2], 2);
    EXPECT_EQ(pcm[3], 4);
}
