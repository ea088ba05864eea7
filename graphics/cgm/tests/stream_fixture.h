// A graphics context over malloc that counts its live blocks, and helpers that write a file of
// given bytes and open streams on it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cgm.h"
#include "temporary_folder.h"

// The allocator lambdas capture nothing, so they reach the live count through user_data. SetUp
// fills ctx before the test body runs, and TearDown fails a test whose allocations and releases do
// not balance.
class StreamTest : public ::testing::Test {
protected:
    TemporaryFolder folder{"hasquel-cgm"};
    graphics_context ctx{};
    int live = 0;

    void SetUp() override {
        ctx.user_data = &live;
        // malloc(0) may return null, so an empty request asks for one byte.
        ctx.allocate = [](void *u, void **out, size_t n) -> uint32_t {
            *out = std::malloc(n ? n : 1);
            ++*static_cast<int *>(u);
            return 0;
        };
        ctx.release = [](void *u, void *b) {
            --*static_cast<int *>(u);
            std::free(b);
        };
    }
    void TearDown() override { EXPECT_EQ(live, 0) << "blocks left allocated"; }

    std::string write_file(const std::string &name, const std::vector<uint8_t> &bytes) {
        const std::string path = folder.file(name);
        // The unnamed stream closes as this statement ends, so the bytes are written out before
        // the path is returned.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    static std::vector<uint8_t> read_file(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Each call rewrites in.bin, so close one stream before opening the next. A failed open does
    // not stop the test here; callers check for null themselves.
    vgub_stream *open_bytes(const std::vector<uint8_t> &bytes) {
        vgub_stream *s = nullptr;
        EXPECT_EQ(vgubop(&ctx, &s, write_file("in.bin", bytes).c_str(), 1), 0u);
        return s;
    }
    size_t blocks(const vgub_stream *s) {
        size_t n = 0;
        for (const vgub_block *b = s->first; b; b = b->next)
            ++n;
        return n;
    }
};
