#pragma once
// Short-time spectra of the renderers: windowed analysis of each input block into one spectrum
// per channel, and windowed overlap-add synthesis back to blocks. Frame length N is twice the hop
// H (N = 1024, H = 512 in the renderers). Analysis followed by an untouched synthesis returns the
// input delayed by exactly one hop. Both run on the processing thread, one call per block, and
// allocate nothing after creation.
//
// A spectrum is a pair of arrays re/im of N/2 + 1 floats; an array of spectra has one pair per
// channel. Time planes are arrays of H floats per channel.

namespace vrprocessor {

struct FftPlan;

struct Spectrum {
    float* re;
    float* im;
};

// Allocates both arrays of a spectrum, bins floats each, aligned for the transforms. On false
// either array may be set: free_spectrum releases what was made.
bool alloc_spectrum(Spectrum& s, int bins);
// Releases both arrays (null is fine) and clears the pointers.
void free_spectrum(Spectrum& s);

struct StftAnalysis {
    float** input;    // channels pointers to the current block (H samples); set before each call
    float** history;  // channels x H: previous block of each channel (damaged samples as 0), zero
                      // at creation
    float* window;    // N: sin(pi i / N)
    float* work;      // N: the windowed frame
    FftPlan* plan;    // real, length N
    int frameLength;  // N
    int hop;          // H
    int channels;
};

struct StftSynthesis {
    float** overlapA;  // countA x H: second halves of the previous frames of group A
    float** overlapB;  // countB x H
    float* window;     // N: sin(pi i / N) / N (the inverse transform's 1/N is folded in)
    float* work;       // N
    FftPlan* plan;
    int frameLength;
    int hop;
    int countA;
    int countB;
};

// Returns 0, or 1 with *out null when N is not 2·H, N is not a power of two, channels < 0, or
// memory runs out.
int stft_analysis_create(StftAnalysis** out, int frameLength, int hop, int channels);
// Analyses the current input planes of the first `channels` channels (at most the created
// count) into `spectra`. A channel whose gain in channelGains (may be null) is exactly 0, or every
// channel when allSilent is set, gets an all-zero spectrum but still advances its history.
// Returns N/2 + 1.
int stft_analysis_process(StftAnalysis* stft, Spectrum* spectra, int channels, bool allSilent,
                          const float* channelGains);
// The silent step of one channel: history takes the input, the spectrum becomes zero.
void stft_analysis_silence(int channel, int hop, StftAnalysis* stft, int bins, Spectrum* spectra);
void stft_analysis_free(StftAnalysis* stft);

int stft_synthesis_create(StftSynthesis** out, int frameLength, int hop, int countA, int countB);
// Turns spectra of both groups into H-sample blocks written to the planes. Counts above those
// given at creation are limited to them.
void stft_synthesis_process(StftSynthesis* stft, const Spectrum* spectraA, float** planesA,
                            int countA, const Spectrum* spectraB, float** planesB, int countB);
void stft_synthesis_free(StftSynthesis* stft);

}  // namespace vrprocessor
