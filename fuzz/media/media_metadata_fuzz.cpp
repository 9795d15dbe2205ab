// libFuzzer target: the metadata store's record readers on arbitrary bytes. The first byte picks
// the reader: camera-metadata sample, a run of versioned lens records, or a channel layout box
// made from the bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "player/base/memory_allocator.h"
#include "player/media/metadata_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t which = data[0] % 3;
    ++data;
    --size;
    ZEL::MetadataStore store;
    if (which == 0) {
        // The store takes ownership of an exact-size copy, so any overread shows.
        auto* copy = static_cast<uint8_t*>(ZEL::currentAllocator()->allocate(size ? size : 1, 1));
        if (!copy) return 0;
        if (size) std::memcpy(copy, data, size);
        store.parseCameraSample(copy, size);
    } else if (which == 1) {
        uint64_t offset = 0;
        uint8_t id = 0;
        while (offset < size &&
               store.parseVersionedLensRecord(id++, data + offset, size - offset, &offset)) {
        }
    } else {
        TRELLAN::chnlProperty chnl;
        if (size < 4) return 0;
        chnl.streamStructure = data[0];
        chnl.definedLayout = data[1] & 1 ? data[1] : 0;
        chnl.channelCount = static_cast<uint16_t>(data[2] | data[3] << 8);
        const uint64_t listed = (size - 4) / 4;
        chnl.channels.resize(listed);
        for (uint64_t i = 0; i < listed; ++i) {
            const uint8_t* p = data + 4 + 4 * i;
            chnl.channels[i] = TRELLAN::ChannelLayout{p[0], static_cast<int16_t>(p[1] | p[2] << 8),
                                                      static_cast<int8_t>(p[3])};
        }
        store.addChannelLayouts(chnl);
    }
    store.setCubeYaw(10);
    return 0;
}
