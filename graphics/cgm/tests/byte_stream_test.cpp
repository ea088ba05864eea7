// Byte streams: whole files in 64000-byte blocks, big-endian gets and puts, relative seeks and
// alignment, and a write stream that replaces its file only when the write is complete.
#include <filesystem>

#include "run_command.h"

#include "stream_fixture.h"

using ByteStream = StreamTest;

// An empty file still opens as a valid stream, with no block allocated, and it closes normally.
TEST_F(ByteStream, EmptyFileHasNoBlocksAndEndsAtOnce) {
    vgub_stream *s = open_bytes({});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->length, 0u);
    EXPECT_EQ(s->first, nullptr);
    // The starting 7 shows that a read at the end leaves its target alone.
    uint8_t b = 7;
    EXPECT_EQ(vgubgu1(s, &b), VGUB_END_OF_DATA);
    EXPECT_EQ(b, 7);
    EXPECT_EQ(vgubcl(s), 0u);
}

// The last argument of vgubop is 1 for reading and 0 for writing. The pointer starts out non-null,
// so the null check proves that a failed open clears it.
TEST_F(ByteStream, MissingFileIsAWarning) {
    vgub_stream *s = reinterpret_cast<vgub_stream *>(1);
    EXPECT_EQ(vgubop(&ctx, &s, folder.file("none").c_str(), 1), VGUB_NO_READ_FILE);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(vgubop(&ctx, &s, folder.file("no/such/folder/out").c_str(), 0), VGUB_NO_WRITE_FILE);
}

// The sizes lie on both sides of each block limit: 64000 bytes fill one block exactly and must not
// bring an empty second one, while 64001 need it.
TEST_F(ByteStream, BlocksFollowTheLength) {
    struct { size_t size; size_t blocks; } cases[] = {{1, 1}, {64000, 1}, {64001, 2}, {128000, 2}, {128001, 3}};
    for (auto c : cases) {
        std::vector<uint8_t> bytes(c.size);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(i * 7);
        vgub_stream *s = open_bytes(bytes);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->length, c.size);
        EXPECT_EQ(blocks(s), c.blocks) << c.size;
        // The last byte reads back, then the end.
        ASSERT_EQ(vgubsk(s, static_cast<int32_t>(c.size - 1)), 0u);
        uint8_t b = 0;
        EXPECT_EQ(vgubgu1(s, &b), 0u);
        EXPECT_EQ(b, bytes.back());
        // Reading the last byte leaves the position equal to the length, and only the next read
        // reports the end.
        EXPECT_EQ(static_cast<uint32_t>(s->position), s->length);
        EXPECT_EQ(vgubgu1(s, &b), VGUB_END_OF_DATA);
        EXPECT_EQ(vgubcl(s), 0u);
    }
}

TEST_F(ByteStream, GetsAreBigEndianSignedAndUnsigned) {
    // The gets below take 2 + 2 + 3 + 3 + 4 = 14 of these 15 octets. The same patterns are read
    // unsigned and signed: 0xFFFE is 65534 or -2, and 0x800000 is 8388608 or, with its sign
    // extended from 24 bits, -8388608.
    vgub_stream *s = open_bytes({0xFF, 0xFE, 0xFF, 0xFE, 0x80, 0x00, 0x00, 0x80, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFE, 0x12});
    ASSERT_NE(s, nullptr);
    uint16_t u16 = 0;
    int16_t s16 = 0;
    uint32_t u32 = 0;
    int32_t s32 = 0;
    EXPECT_EQ(vgubgu2(s, &u16), 0u);
    EXPECT_EQ(u16, 65534);
    EXPECT_EQ(vgubgs2(s, &s16), 0u);
    EXPECT_EQ(s16, -2);
    EXPECT_EQ(vgubgs3(s, &s32), 0u);
    EXPECT_EQ(s32, -8388608);
    EXPECT_EQ(vgubgu3(s, &u32), 0u);
    EXPECT_EQ(u32, 0x800000u);
    EXPECT_EQ(vgubgs4(s, &s32), 0u);
    EXPECT_EQ(s32, -2);
    // A wide get that meets the end leaves its value alone.
    u32 = 99;
    // One octet is left, so a four-octet get has a first octet to read but cannot finish.
    EXPECT_EQ(vgubgu4(s, &u32), VGUB_END_OF_DATA);
    EXPECT_EQ(u32, 99u);
    EXPECT_EQ(vgubcl(s), 0u);
}

TEST_F(ByteStream, SeeksAreCheckedAndAlignmentPads) {
    vgub_stream *s = open_bytes(std::vector<uint8_t>(10, 1));
    ASSERT_NE(s, nullptr);
    // A refused seek must not move the position, or the relative seeks after it would start from
    // the wrong place.
    EXPECT_EQ(vgubsk(s, -1), VGUB_BAD_SEEK);
    EXPECT_EQ(s->position, 0);
    EXPECT_EQ(vgubsk(nullptr, 1), VGUB_BAD_SEEK);
    EXPECT_EQ(vgubsk(s, 11), VGUB_END_OF_DATA);
    EXPECT_EQ(vgubsk(s, 5), 0u);
    // Alignment moves an odd position to the next even one, 5 to 6, and leaves an even one where
    // it is.
    EXPECT_EQ(vgubal(s), 0u);
    EXPECT_EQ(s->position, 6);
    EXPECT_EQ(vgubal(s), 0u);
    EXPECT_EQ(s->position, 6);
    EXPECT_EQ(vgubsk(s, 4), 0u); // the position may equal the length
    // A seek of 0 at the end reports the end of the data, although the seek that arrived there
    // succeeded. Callers with nothing to skip have to leave the call out.
    EXPECT_EQ(vgubsk(s, 0), VGUB_END_OF_DATA);
    EXPECT_EQ(vgubcl(s), 0u);
    EXPECT_EQ(vgubcl(nullptr), VGUB_CLOSE_FAILED);
}

TEST_F(ByteStream, PutsWriteMostSignificantFirstAcrossBlocks) {
    const std::string path = folder.file("out.bin");
    vgub_stream *s = nullptr;
    ASSERT_EQ(vgubop(&ctx, &s, path.c_str(), 0), 0u);
    // 64001 octets put exactly one into the second block. The values repeat every 251, which does
    // not divide the block size, so the octets around the limit (245, then 246) differ from the 0
    // that starts the first block.
    for (uint32_t i = 0; i < 64001; ++i)
        ASSERT_EQ(vgubpu1(s, i % 251), 0u);
    EXPECT_EQ(blocks(s), 2u);
    EXPECT_EQ(s->first->data[63999], 63999 % 251);
    EXPECT_EQ(s->first->next->data[0], 64000 % 251);
    EXPECT_EQ(vgubps4(s, -2), 0u);
    // A three-octet put keeps the low 24 bits, so 0xAA is dropped and BB CC DD is written.
    EXPECT_EQ(vgubpu3(s, 0xAABBCCDD), 0u);
    EXPECT_EQ(vgubpu2(s, 0x1234), 0u);
    EXPECT_EQ(vgubpu1(s, 0x77), 0u);
    // The position is 64001 + 4 + 3 + 2 + 1 = 64011 here, so one zero octet brings it to 64012.
    EXPECT_EQ(vgubal(s), 0u); // odd length: one padding octet
    const uint8_t text[] = {'a', 'b'};
    EXPECT_EQ(vgubpst(s, 0, text, 2), 0u);
    // A null text is accepted and writes nothing, whatever its count; the size check below has no
    // room for 5 more octets.
    EXPECT_EQ(vgubpst(s, 0, nullptr, 5), 0u);
    EXPECT_EQ(vgubcl(s), 0u);
    const auto bytes = read_file(path);
    ASSERT_EQ(bytes.size(), 64001u + 4 + 3 + 2 + 1 + 1 + 2);
    EXPECT_EQ(bytes[64000], 64000 % 251);
    const std::vector<uint8_t> tail(bytes.begin() + 64001, bytes.end());
    EXPECT_EQ(tail, (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFE, 0xBB, 0xCC, 0xDD, 0x12, 0x34, 0x77, 0x00, 'a', 'b'}));
}

TEST_F(ByteStream, RawStringsRoundTrip) {
    vgub_stream *s = open_bytes({'x', 'y', 'z'});
    ASSERT_NE(s, nullptr);
    uint8_t buffer[4] = {};
    uint8_t *p = buffer;
    EXPECT_EQ(vgubgst(s, 0, &p, 3), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer), 3), "xyz");
    // All three octets are taken, so asking for one more meets the end.
    EXPECT_EQ(vgubgst(s, 0, &p, 1), VGUB_END_OF_DATA);
    EXPECT_EQ(vgubcl(s), 0u);
}

// A write stream leaves the old file whole until it is closed, and a stream whose write
// fails leaves it whole for good: the destination is replaced only by a complete file.
TEST_F(ByteStream, DestinationIsReplacedOnlyByACompleteWrite) {
    const std::string path = write_file("picture.cgm", {1, 2, 3});
    vgub_stream *s = nullptr;
    ASSERT_EQ(vgubop(&ctx, &s, path.c_str(), 0), 0u);
    EXPECT_EQ(vgubpu2(s, 0x0020), 0u);
    // Until the close the new octets are not visible under the destination name.
    EXPECT_EQ(read_file(path), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(vgubcl(s), 0u);
    EXPECT_EQ(read_file(path), (std::vector<uint8_t>{0x00, 0x20}));

    // /dev/full takes the open and refuses the bytes: the write fails at close.
    ASSERT_EQ(vgubop(&ctx, &s, path.c_str(), 0), 0u);
    EXPECT_EQ(vgubpu1(s, 9), 0u);
    // The stream's own handle is closed and /dev/full put in its place. The test does not close it
    // again, because it now belongs to the stream.
    std::FILE *full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    std::fclose(s->file);
    s->file = full;
    EXPECT_EQ(vgubcl(s), VGUB_CLOSE_FAILED);
    EXPECT_EQ(read_file(path), (std::vector<uint8_t>{0x00, 0x20}));
    // Only picture.cgm may remain in the folder after one good close and one failed one.
    size_t files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(folder.path()))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1u) << "the temporary file was left behind";
}

// Metafiles of a real producer walk element by element to their end through the framing:
// header words, long-form lengths, padding to even offsets.
TEST_F(ByteStream, ProducerMetafilesWalkToEndMetafile) {
    const std::string path = folder.file("graph.cgm");
    int status = 0;
    run_command("printf '0 0\\n1 1\\n2 0\\n' | graph -T cgm > '" + path + "'", &status);
    ASSERT_EQ(status, 0) << "graph from plotutils is needed";
    vgub_stream *s = nullptr;
    ASSERT_EQ(vgubop(&ctx, &s, path.c_str(), 1), 0u);
    ASSERT_GT(s->length, 100u);
    uint16_t header = 0, last = 0;
    int elements = 0;
    char *name = nullptr;
    uint32_t name_length = 0;
    // A header word holds the class in 4 bits, the id in 7 and the length in 5. A length of 31
    // means that the real length is in the low 15 bits of the next word.
    while (vgubgu2(s, &header) == 0) {
        uint32_t length = header & 31;
        if (length == 31) {
            uint16_t word = 0;
            ASSERT_EQ(vgubgu2(s, &word), 0u);
            length = word & 0x7FFF;
        }
        if (elements == 0) {
            ASSERT_EQ(header >> 5, 1); // BEGIN METAFILE
            const int32_t start = s->position;
            ASSERT_EQ(vgbgstr(s, &name, &name_length), 0u);
            // The string getter has already taken its count octet and the text, so only the rest
            // of the parameters is left to skip. For "CGM plot" it took 1 + 8 = 9 octets.
            length -= static_cast<uint32_t>(s->position - start);
        }
        // An element without parameters must not seek: at the end of the file a seek of 0 reports
        // the end of the data and would fail the walk on its last element.
        if (length > 0) {
            // The length in the header leaves out the padding octet, so an odd length is rounded
            // up, 5 to 6.
            ASSERT_EQ(vgubsk(s, static_cast<int32_t>((length + 1) & ~1u)), 0u);
        }
        // Needed where the string getter stopped at an odd position and nothing was left to skip;
        // elsewhere the position is already even.
        ASSERT_EQ(vgubal(s), 0u);
        last = header;
        ++elements;
    }
    EXPECT_EQ(std::string(name, name_length), "CGM plot");
    // The name was allocated through this context by vgbgstr, so it is released through it too.
    ctx.release(ctx.user_data, name);
    EXPECT_EQ(last >> 5, 2); // END METAFILE
    EXPECT_GT(elements, 20);
    // The walk has to stop exactly at the end; a wrong length or padding along the way would leave
    // the position elsewhere.
    EXPECT_EQ(static_cast<uint32_t>(s->position), s->length);
    EXPECT_EQ(vgubcl(s), 0u);
}
