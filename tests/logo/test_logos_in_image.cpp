// The text of a stream's size against its room.
#include <gtest/gtest.h>

#include "logo/logos_in_image.h"

namespace {

TEST(BytesOfRoomText, GroupsThousandsWithCommas)
{
    EXPECT_EQ(BytesOfRoomText(30566, 30592), "30,566 of 30,592 bytes");
    EXPECT_EQ(BytesOfRoomText(0, 999), "0 of 999 bytes");
    EXPECT_EQ(BytesOfRoomText(1000, 2097024), "1,000 of 2,097,024 bytes");
}

}  // namespace
