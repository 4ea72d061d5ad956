#include <gtest/gtest.h>

#include <set>

#include "nv/NvItemList.h"

TEST(NvItemList, HoldsExactly1626ItemsInBothStretches) {
    const auto items = nv_items::AllItems();
    ASSERT_EQ(items.size(), 1626u);
    EXPECT_EQ(std::set<uint16_t>(items.begin(), items.end()).size(), items.size());
    size_t walked = 0;
    for (uint32_t n = 0; n < nv_items::kMainEnd; ++n) walked += IsBackupItem(n);
    for (uint32_t n = nv_items::kLateFirst; n <= nv_items::kLateLast; ++n) walked += IsBackupItem(n);
    EXPECT_EQ(walked, 1626u);  // nothing of the list lies outside the two stretches
}

TEST(NvItemList, MembershipAtRangeEnds) {
    struct Case {
        uint32_t item;
        bool listed;
    };
    const Case cases[] = {
        {0, true},      {1, false},    {7, false},     {22, true},     {518, false},   {519, true},
        {525, true},    {526, false},  {550, true},    {877, false},   {878, true},    {2743, true},
        {2744, false},  {4025, true},  {4037, false},  {7224, true},   {7225, false},  {8029, true},
        {8030, false},  {8049, false}, {20456, false}, {20457, true},  {20462, true},  {20463, false},
        {20470, false}, {20471, true}, {20480, true},  {20481, false}, {65535, false}, {100000, false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsBackupItem(c.item), c.listed) << c.item;
}
