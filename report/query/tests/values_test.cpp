// Fetched values: the external-type mapping, fetch-array strides, storing and reading values
// in buffers and memory segments, and nulls with and without a default.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qm_fixture.h"

namespace {

using qmtest::Context;

TEST(Values, ExternalTypesMapOntoValueTypes)
{
    Context t;
    struct Case { int external; uint8_t type; } cases[] = {
        {1, 1}, {5, 1}, {9, 1}, {11, 1}, {96, 1}, {105, 1}, {106, 1}, {200, 1},
        {2, 2}, {3, 2}, {4, 2}, {6, 2}, {7, 2}, {68, 2}, {91, 2},
        {8, 8}, {94, 8}, {12, 12}, {15, 23}, {23, 23}, {24, 24}, {95, 24},
    };
    for (const Case &k : cases) {
        // A zeroed record for each pair: 0 is not among the expected types, so a mapping that
        // leaves the type unset fails instead of passing on the previous pair's result.
        ros_column c{};
        EXPECT_EQ(rosotm(t.session, t.c, k.external, &c), 0u);
        EXPECT_EQ(c.type, k.type) << "external type " << k.external;
    }
}

TEST(Values, StrideFollowsWidthAndLongChunk)
{
    ros_description d{};
    ros_options o{};
    o.long_chunk = 10240;
    ros_column c{};
    c.width = 30;
    c.type = ROS_TYPE_CHAR;
    // Thirty characters of UTF-8, four bytes at most each, and the terminator.
    EXPECT_EQ(qm_array_stride(&c, &d, &o), 121u);
    c.type = ROS_TYPE_LONG;
    // A long column takes the smaller of its width and the chunk: this width far exceeds 10240, so
    // the chunk is the stride, while the width of 100 below is kept as it is.
    c.width = 0x7FFFFFFE;
    d.has_long = 1;
    EXPECT_EQ(qm_array_stride(&c, &d, &o), 10240u);
    c.width = 100;
    EXPECT_EQ(qm_array_stride(&c, &d, &o), 100u);
}

TEST(Values, ReadingCutsWithAndWithoutTerminator)
{
    Context t;
    ros_column *p = t.parameter("P", "abcdefghij");
    // The stored length counts the terminator: ten letters and the NUL.
    EXPECT_EQ(p->value_length, 11u);
    char out[16];
    // Length goes in as the room in the destination and comes back as the bytes delivered. With
    // the terminator asked for, room for 5 gives four letters and the NUL, and the NUL is counted.
    uint32_t length = 5;
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(roscvget(nullptr, t.c, nullptr, p, out, &length, 1), 0u);
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(std::string(out, 5), std::string("abcd\0", 5));
    length = 5;
    EXPECT_EQ(roscvget(nullptr, t.c, nullptr, p, out, &length, 0), 0u);
    EXPECT_EQ(std::string(out, length), "abcde");
    // With room to spare and no terminator, the length comes back as 10, not the stored 11.
    length = sizeof out;
    EXPECT_EQ(roscvget(nullptr, t.c, nullptr, p, out, &length, 0), 0u);
    EXPECT_EQ(std::string(out, length), "abcdefghij");
    // A destination too small for the terminator itself gets nothing written.
    length = 0;
    // The read above left 'a' here, so the marker must be set again.
    out[0] = 'x';
    EXPECT_EQ(roscvget(nullptr, t.c, nullptr, p, out, &length, 1), 0u);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(out[0], 'x');
}

TEST(Values, StoringGrowsTheBufferAndCutsAtTheWidth)
{
    Context t;
    ros_column *p = t.parameter("P", "ab");
    // The width limits the text, not the terminator: of nine characters six are kept, length is
    // written back as 6 and value_length becomes 7.
    p->width = 6;
    uint32_t length = 9;
    EXPECT_EQ(roscvput(t.session, t.c, &t.memory, p, "123456789", &length, 1), 0u);
    EXPECT_EQ(length, 6u);
    EXPECT_EQ(p->value_length, 7u);
    EXPECT_STREQ(static_cast<char *>(p->value), "123456");
    EXPECT_GE(p->capacity, 7u);
}

TEST(Values, NullsTakeTheDefaultOrBecomeEmpty)
{
    Context t;
    ros_column *p = t.parameter("P", "old");
    EXPECT_EQ(rosnul(t.session, t.c, &t.memory, p), 0u);
    EXPECT_EQ(p->indicator, 255);
    EXPECT_EQ(p->value_length, 1u);
    EXPECT_EQ(static_cast<char *>(p->value)[0], '\0');

    // A default is stored without counting a terminator, so the value is compared by its length of
    // 3.
    p->default_value = strdup("N/A");
    p->default_length = 3;
    EXPECT_EQ(rosnul(t.session, t.c, &t.memory, p), 0u);
    EXPECT_EQ(p->indicator, 0);
    EXPECT_EQ(p->value_length, 3u);
    EXPECT_EQ(std::string(static_cast<char *>(p->value), 3), "N/A");
    std::free(p->default_value);
    // default_length still says 3, so the missing pointer is an error here, unlike the first call,
    // which emptied the value.
    p->default_value = nullptr;
    EXPECT_EQ(rosnul(t.session, t.c, &t.memory, p), RO_ERR_MISSING);
}

TEST(Values, SegmentValuesGrowAndReadBack)
{
    Context t;
    ros_column c{};
    c.type = ROS_TYPE_LONG;
    c.width = 0x7FFFFFFE;
    c.in_segment = 1;
    c.capacity = 16;
    c.value = mmmmsa(t.ut, 16, nullptr);
    std::string big(70000, 'q');
    // A distinct last byte shows up a tail lost while the segment grows from 16 bytes to 70001.
    big[69999] = 'z';
    uint32_t length = static_cast<uint32_t>(big.size());
    EXPECT_EQ(roscvput(t.session, t.c, &t.memory, &c, big.data(), &length, 1), 0u);
    EXPECT_EQ(c.value_length, 70001u);
    std::string back(70001, '\0');
    uint32_t size = 70001;
    EXPECT_EQ(roscvget(nullptr, t.c, nullptr, &c, back.data(), &size, 0), 0u);
    EXPECT_EQ(size, 70000u);
    EXPECT_EQ(back.substr(0, size), big);
    mmmmsf(t.ut, static_cast<mmmm_segment *>(c.value));

    // A segment value needs the manager held in rem_context; without it the store is refused with
    // a numbered message.
    void *manager = t.c->rem_context;
    t.c->rem_context = nullptr;
    EXPECT_EQ(roscvput(t.session, t.c, &t.memory, &c, big.data(), &length, 1), uint32_t(ROS_MSG_NO_SEGMENTS));
    t.c->rem_context = manager;
}

}  // namespace
