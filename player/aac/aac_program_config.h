#pragma once
// The program configuration element, read by any reader with read(n) and byteAlign(): the
// bounded linear reader inside raw data blocks and ADIF headers, the ring reader inside an
// AudioSpecificConfig. Counts are 4 bits, so every list fits its 16 entries.

#include <cstring>

#include "player/aac/aac_decoder_core.h"

namespace dulaudiodecoder {

// `countCoupling`: element-level parses (ADIF header, PCE inside a block) count 2 channels per
// coupling entry; the AudioSpecificConfig parse counts none.
template <typename Reader>
void parseProgramConfig(Reader& r, AacProgramConfig& pce, bool countCoupling) {
    pce.elementInstanceTag = static_cast<int>(r.read(4));
    pce.objectType = static_cast<int>(r.read(2));
    pce.samplingFrequencyIndex = static_cast<int>(r.read(4));
    pce.numFront = static_cast<int>(r.read(4));
    pce.numSide = static_cast<int>(r.read(4));
    pce.numBack = static_cast<int>(r.read(4));
    pce.numLfe = static_cast<int>(r.read(2));
    pce.numAssocData = static_cast<int>(r.read(3));
    pce.numValidCc = static_cast<int>(r.read(4));
    pce.monoMixdownPresent = static_cast<int>(r.read(1));
    pce.monoMixdownElement = pce.monoMixdownPresent ? static_cast<int>(r.read(4)) : 0;
    pce.stereoMixdownPresent = static_cast<int>(r.read(1));
    pce.stereoMixdownElement = pce.stereoMixdownPresent ? static_cast<int>(r.read(4)) : 0;
    pce.matrixMixdownIdxPresent = static_cast<int>(r.read(1));
    pce.matrixMixdownIdx = 0;
    pce.pseudoSurroundEnable = 0;
    if (pce.matrixMixdownIdxPresent) {
        pce.matrixMixdownIdx = static_cast<int>(r.read(2));
        pce.pseudoSurroundEnable = static_cast<int>(r.read(1));
    }
    int channels = 0;
    auto readList = [&](int count, int* isCpe, int* tag) {
        for (int i = 0; i < count; ++i) {
            isCpe[i] = static_cast<int>(r.read(1));
            tag[i] = static_cast<int>(r.read(4));
            channels += isCpe[i] ? 2 : 1;
        }
    };
    readList(pce.numFront, pce.frontIsCpe, pce.frontTag);
    readList(pce.numSide, pce.sideIsCpe, pce.sideTag);
    readList(pce.numBack, pce.backIsCpe, pce.backTag);
    for (int i = 0; i < pce.numLfe; ++i) {
        pce.lfeTag[i] = static_cast<int>(r.read(4));
        ++channels;
    }
    for (int i = 0; i < pce.numAssocData; ++i) pce.assocDataTag[i] = static_cast<int>(r.read(4));
    for (int i = 0; i < pce.numValidCc; ++i) {
        pce.ccIsIndSw[i] = static_cast<int>(r.read(1));
        pce.ccTag[i] = static_cast<int>(r.read(4));
        if (countCoupling) channels += 2;
    }
    pce.channels = channels;
    r.byteAlign();
    pce.commentBytes = static_cast<int>(r.read(8));
    for (int i = 0; i < pce.commentBytes; ++i) pce.comment[i] = static_cast<char>(r.read(8));
    pce.comment[pce.commentBytes] = 0;
}

}  // namespace dulaudiodecoder
