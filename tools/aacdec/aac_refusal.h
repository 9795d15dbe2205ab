#pragma once
// Why the AAC decoder refused to open a stream, in words: the decoder answers with a result
// code, the tool reads the header or AudioSpecificConfig it handed over and names the field.
#include <cstdint>
#include <string>
#include <vector>

// `result` of AacDecoderApi::open for `opening` (an ADTS frame when `adts`, else the
// AudioSpecificConfig); `offset` is where the ADTS frame began in the file.
std::string aacOpenRefusal(int result, const std::vector<uint8_t>& opening, bool adts,
                           uint64_t offset);
