// Parsers for the property boxes of a sample description, run at query time on the payload
// kept by the moov parser. Each answers false on a box that breaks its layout.
#pragma once

#include "trellan/include/trellan/trellan_types.h"
#include "trellan/src/track_model.h"

namespace trellan {

// The DecoderSpecificInfo (tag 5) payload of an `esds` box; false when there is none.
bool parseEsdsDecoderSpecificInfo(const Bytes& esds, Bytes& out);
// Channel count and sampling rate of an MPEG-4 AudioSpecificConfig; false when it uses a
// program config element (channel configuration 0) or is cut short.
bool parseAudioSpecificConfig(const Bytes& asc, uint32_t& channels, uint32_t& rateHz);
// `chnl` version 0; `channelCount` comes from the audio sample entry.
bool parseChnl(const Bytes& chnl, uint32_t channelCount, TRELLAN::chnlProperty& out);
bool parseSpaC(const Bytes& spaC, TRELLAN::spaCProperty& out);
bool parseVrvC(const Bytes& vrvC, TRELLAN::vrvCProperty& out);

}  // namespace trellan
