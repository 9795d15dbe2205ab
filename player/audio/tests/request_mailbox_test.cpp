// The mailbox of requests left for the holder of a lock: order, and what a full one keeps.
#include "player/audio/request_mailbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using ZEL::RequestMailbox;

std::vector<uint32_t> taken(RequestMailbox& m) {
    std::vector<uint32_t> out;
    RequestMailbox::forEach(m.takeAll(), [&](uint32_t r) { out.push_back(r); });
    return out;
}

TEST(RequestMailbox, RequestsComeOutInTheOrderPosted) {
    RequestMailbox m;
    EXPECT_TRUE(m.empty());
    for (uint32_t r : {3u, 1u, 3u, 7u, 2u}) m.post(r);
    EXPECT_FALSE(m.empty());
    EXPECT_EQ(taken(m), (std::vector<uint32_t>{3, 1, 3, 7, 2}));
    EXPECT_TRUE(m.empty());
}

// More than fit: the oldest request posted again since is dropped, so every kind's last request
// comes out, and the last requests keep their order.
TEST(RequestMailbox, AFullMailboxDropsTheOldestRequestPostedAgain) {
    RequestMailbox m;
    std::vector<uint32_t> posted;
    for (int i = 0; i < RequestMailbox::kSlots; ++i) posted.push_back(i % 2 ? 1 : 2);
    posted.push_back(4);  // 4 never came before: the oldest 2 goes
    posted.push_back(1);  // the oldest 1 goes
    for (uint32_t r : posted) m.post(r);
    const std::vector<uint32_t> out = taken(m);
    ASSERT_EQ(out.size(), size_t(RequestMailbox::kSlots));
    std::vector<uint32_t> want(posted.begin() + 2, posted.end());
    EXPECT_EQ(out, want);
}

// Requests taken one at a time come out oldest first; withdrawing a code takes every request of
// it out and leaves the others in the order posted.
TEST(RequestMailbox, OneAtATimeAndWithdrawnRequestsKeepTheOthersInOrder) {
    struct Case {
        std::vector<uint32_t> posted;
        uint32_t withdrawn;
        std::vector<uint32_t> left;
    };
    const Case cases[] = {
        {{1, 2, 1, 3}, 1, {2, 3}}, {{3, 1, 2, 1, 4}, 1, {3, 2, 4}},
        {{2, 3}, 1, {2, 3}},  // none to withdraw
        {{1, 1}, 1, {}},           {{}, 1, {}},
    };
    for (const Case& c : cases) {
        RequestMailbox m;
        for (uint32_t r : c.posted) m.post(r);
        const bool present =
            std::find(c.posted.begin(), c.posted.end(), c.withdrawn) != c.posted.end();
        EXPECT_EQ(m.withdraw(c.withdrawn), present);
        std::vector<uint32_t> out;
        for (uint32_t r = m.takeOldest(); r != 0; r = m.takeOldest()) out.push_back(r);
        EXPECT_EQ(out, c.left) << "withdrew " << c.withdrawn << " from " << c.posted.size();
        EXPECT_TRUE(m.empty());
    }
}

}  // namespace
