/*
 * Turns Huffman records into two-level lookup tables and decodes codewords with them. On first use
 * a table is built for each spectral book and for the scale factors, and each spectral table is
 * also flattened into entries that hold the values themselves. Decoding peeks 32 bits, indexes the
 * first level with the top 9, follows at most one link and skips the codeword's full length. The
 * tables stay constant afterwards, so pointers to them remain valid.
 */
#include "player/aac/aac_huffman_decoder.h"

#include <vector>

namespace dulaudiodecoder {
namespace {

// Bits resolved by the first lookup: every codeword of books 1, 2, 5, 6, 8 and most of the
// others fit, so nearly all spectral codewords take one lookup.
constexpr int kPrimaryBits = 9;

struct Entry {
    uint8_t length;   // total codeword length (leaf) or 0 for a link
    uint8_t subBits;  // bits indexing the sub-table (link) or 0
    int32_t value;    // record index (leaf) or sub-table offset (link)
};

class LookupTable {
public:
    // Works in three passes: find the longest codeword under each 9-bit prefix, append a sub-table
    // for each prefix that needs one, then fill in the leaves. All resizing must be finished
    // before the last pass, which holds a reference into the table.
    template <typename Code>
    void build(const Code* codes, int count) {
        table_.assign(size_t{1} << kPrimaryBits, Entry{0, 0, 0});
        // Longest codeword under each primary prefix decides its sub-table size.
        std::vector<int> longest(size_t{1} << kPrimaryBits, 0);
        for (int i = 0; i < count; ++i) {
            const int len = codes[i].length;
            if (len > kPrimaryBits) {
                const uint32_t prefix = codes[i].codeword >> (len - kPrimaryBits);
                if (len > longest[prefix]) longest[prefix] = len;
            }
        }
        for (size_t p = 0; p < longest.size(); ++p) {
            if (longest[p] == 0) continue;
            const int sub = longest[p] - kPrimaryBits;
            // The offset is the table size before the resize below, so the first sub-table starts
            // at 512.
            table_[p] = Entry{0, static_cast<uint8_t>(sub), static_cast<int32_t>(table_.size())};
            table_.resize(table_.size() + (size_t{1} << sub), Entry{0, 0, 0});
        }
        for (int i = 0; i < count; ++i) {
            const int len = codes[i].length;
            const uint32_t cw = codes[i].codeword;
            if (len <= kPrimaryBits) {
                // A short codeword fills every slot that begins with it: 3 bits 101 give first =
                // 320 and take the 64 slots 320 to 383.
                const uint32_t first = cw << (kPrimaryBits - len);
                for (uint32_t k = 0; k < (1u << (kPrimaryBits - len)); ++k) {
                    table_[first + k] = Entry{static_cast<uint8_t>(len), 0, i};
                }
                continue;
            }
            const Entry& link = table_[cw >> (len - kPrimaryBits)];
            const int rest = len - kPrimaryBits;
            const uint32_t low = cw & ((1u << rest) - 1);
            // The same filling within a sub-table: with subBits 3, an 11-bit codeword has rest = 2
            // and takes two neighbouring slots. The shift cannot be negative, since subBits comes
            // from the longest codeword under this prefix.
            const uint32_t first = low << (link.subBits - rest);
            for (uint32_t k = 0; k < (1u << (link.subBits - rest)); ++k) {
                table_[static_cast<size_t>(link.value) + first + k] =
                    Entry{static_cast<uint8_t>(len), 0, i};
            }
        }
    }

    int decode(AacBitReader& reader) const {
        const uint32_t w = reader.peek32();
        const Entry& e = table_[w >> (32 - kPrimaryBits)];
        // Leaves must be handled before the link path, where a subBits of 0 would shift a 32-bit
        // value by 32, which is undefined.
        if (e.subBits == 0) {
            reader.skip(e.length);
            return e.value;
        }
        const Entry& leaf =
            table_[static_cast<size_t>(e.value) + ((w << kPrimaryBits) >> (32 - e.subBits))];
        reader.skip(leaf.length);
        return leaf.value;
    }

    // Keeps every entry at its index, so the link offsets hold unchanged in the flattened copy.
    std::vector<AacSpectralEntry> flatten(const AacSpectralBook& book) const {
        static_assert(kSpectralPrimaryBits == kPrimaryBits, "one primary width");
        std::vector<AacSpectralEntry> out(table_.size());
        for (size_t i = 0; i < table_.size(); ++i) {
            const Entry& e = table_[i];
            AacSpectralEntry& f = out[i];
            f = AacSpectralEntry{};
            if (e.subBits != 0) {
                f.subBits = e.subBits;
                f.link = e.value;
                continue;
            }
            const AacSpectralCode& code = book.codes[e.value];
            f.length = e.length;
            for (int j = 0; j < 4; ++j) {
                f.value[j] = static_cast<int8_t>(code.value[j]);
                f.nonZero = static_cast<uint8_t>(f.nonZero + (code.value[j] != 0));
            }
        }
        return out;
    }

private:
    std::vector<Entry> table_;
};

struct Tables {
    LookupTable spectral[12];
    LookupTable scaleFactor;
    std::vector<AacSpectralEntry> flat[12];
    Tables() {
        for (int b = 1; b <= 11; ++b) {
            spectral[b].build(kSpectralBooks[b].codes, kSpectralBooks[b].count);
            flat[b] = spectral[b].flatten(kSpectralBooks[b]);
        }
        scaleFactor.build(kScaleFactorBook, 121);
    }
};

const Tables& tables() {
    static const Tables t;
    return t;
}

}  // namespace

// The book must be 1 to 11; entry 0 of the array is never built.
const AacSpectralEntry* spectralLookup(int book) {
    return tables().flat[book].data();
}

const AacSpectralCode& decodeSpectral(AacBitReader& reader, int book) {
    return kSpectralBooks[book].codes[tables().spectral[book].decode(reader)];
}

int decodeScaleFactor(AacBitReader& reader) {
    return kScaleFactorBook[tables().scaleFactor.decode(reader)].index;
}

}  // namespace dulaudiodecoder
