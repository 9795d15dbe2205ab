// The owning array and four-character code that cross the library boundary: copies own
// their elements (no shared frees), moves leave the source empty, nested arrays deep-copy.
#include <gtest/gtest.h>

#include "trellan/include/trellan/trellan_types.h"

namespace {

using namespace TRELLAN;

TEST(DynArray, CopiesAreIndependentAndMovesEmptyTheSource) {
    DynArray<uint32_t> a;
    ASSERT_TRUE(a.resize(3));
    a[0] = 7;
    DynArray<uint32_t> copy(a);
    copy[0] = 9;
    EXPECT_EQ(a[0], 7u);
    DynArray<uint32_t> assigned;
    assigned = a;
    DynArray<uint32_t>& alias = assigned;
    assigned = alias;  // self-assignment keeps the contents
    EXPECT_EQ(assigned.size(), 3u);
    EXPECT_EQ(assigned[0], 7u);
    DynArray<uint32_t> moved(std::move(a));
    EXPECT_EQ(moved.size(), 3u);
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(a.elements, nullptr);
}

TEST(DynArray, NestedRecordsDeepCopy) {
    DynArray<TrackReference> refs;
    ASSERT_TRUE(refs.resize(1));
    refs[0].type = FourCC("cdsc");
    const uint32_t ids[] = {1, 2};
    ASSERT_TRUE(refs[0].trackIds.assign(ids, 2));
    DynArray<TrackReference> copy = refs;
    copy[0].trackIds[1] = 5;
    EXPECT_EQ(refs[0].trackIds[1], 2u);
    EXPECT_EQ(copy[0].type, "cdsc");
}

TEST(FourCC, BuildsFromTextAndCodes) {
    EXPECT_EQ(FourCC("avc1"), FourCC::fromUint32(0x61766331));
    EXPECT_EQ(FourCC("avc1").toUint32(), 0x61766331u);
    EXPECT_EQ(std::string(FourCC("mp4a").c_str()), "mp4a");
    EXPECT_NE(FourCC("hvc1"), "hev1");
    EXPECT_EQ(FourCC("ab"), FourCC::fromUint32(0x61620000));  // short texts pad with zeros
    EXPECT_EQ(FourCC(nullptr), FourCC());
}

}  // namespace
