// What the decoders allocate, counted through the global operator new of this test program:
// the Group 4 decoder called once per strip keeps its change lists from call to call, and
// the GIF decoder refuses a declared size its data cannot code before allocating for it.
#include "codec_test_support.h"

#include <cstdlib>
#include <new>

namespace {

// Allocations of 64 KiB and more while counting is on.
bool counting = false;
int large_allocations = 0;

} // namespace

void *operator new(size_t size)
{
    if (counting && size >= 65536)
        ++large_allocations;
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void *p) noexcept
{
    std::free(p);
}

void operator delete(void *p, size_t) noexcept
{
    std::free(p);
}

namespace {

mmcm_codec_request request(uint32_t kind, uint32_t width, uint32_t height)
{
    mmcm_codec_request r{};
    r.mask = MMCM_REQ_KIND | MMCM_REQ_SIZE;
    r.kind = kind;
    r.width = width;
    r.height = height;
    return r;
}

using CodecMemory = CodecTest;

TEST_F(CodecMemory, GroupFourStripsOfAWideImageReuseTheChangeLists)
{
    // One row of a 20,000 pixel wide page per strip, as a reader of such a file calls it.
    const uint32_t width = 20000;
    Bytes row((width + 7) / 8, 0xFF), coded;
    for (size_t i = 100; i < 900; ++i)
        row[i] = uint8_t(i);
    ASSERT_EQ(run(MMCM_FXG4, MMCM_COMPRESS, request(MM_KIND_BILEVEL, width, 1), row, coded), MM_OK);
    Bytes decoded;
    ASSERT_EQ(run(MMCM_FXG4, MMCM_DECOMPRESS, request(MM_KIND_BILEVEL, width, 1), coded, decoded), MM_OK);
    ASSERT_EQ(decoded, row);
    large_allocations = 0;
    counting = true;
    for (int strip = 0; strip < 50; ++strip)
        run(MMCM_FXG4, MMCM_DECOMPRESS, request(MM_KIND_BILEVEL, width, 1), coded, decoded);
    counting = false;
    EXPECT_EQ(decoded, row);
    EXPECT_EQ(large_allocations, 0);
}

TEST_F(CodecMemory, GifDeclaringMoreThanItsDataCanCodeIsRefusedBeforeAllocating)
{
    // Code size 8 (9-bit codes): clear, the literal 7, stop.
    const Bytes codes = {0x00, 0x0F, 0x04, 0x04};
    struct {
        uint32_t width, height;
        int status;
        uint32_t stored;
    } cases[] = {
        {30000, 30000, MM_BAD_DATA, 0},
        {1, 1, MM_OK, 1},
        // Codable, but the data ends early: the destination holds what was decoded, not the
        // declared image.
        {16, 16, MM_OK, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        mmcm_codec_request r = request(MM_KIND_PALETTE8, c.width, c.height);
        r.source = segment(codes);
        mmmm_segment *dest = segment({});
        uint32_t position = 0;
        EXPECT_EQ(mmcmdp(ctx, MMCM_GIFC, &r, dest, &position), c.status);
        EXPECT_EQ(position, c.stored);
        EXPECT_EQ(mmmmgs(ctx, dest), c.stored);
        if (c.stored) {
            EXPECT_EQ(contents(dest, 0, 1), Bytes{7});
        }
    }
}

} // namespace
