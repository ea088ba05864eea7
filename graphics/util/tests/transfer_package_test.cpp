// The drawing transfer package: the tree copied by its classes into a handle-mode pool, and
// the images as TIFF bytes in 64000-byte chunks, which libtiff's tiffinfo and ImageMagick read
// back once the chunks are put end to end.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "counted_toolkit.h"
#include "hasquel.h"
#include "memory_image.h"
#include "mm_image.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "ui_image.h"

namespace {

// A graphic object of the test classes: the header (its fourth byte, the flags, marks the
// class that converted it), then a value.
struct test_object {
    uint8_t class_number, program_id, ancestor_class, converted_by;
    int32_t value;
};

// Both test classes share this converter and differ only in the letter it stamps, which lets a
// test see which class was chosen. Only kind 4 is accepted; another kind yields an error status.
template <uint8_t tag>
vg_status convert_object(vg_context *, vg_object *object, vg_context *objects_to, void **result, int32_t kind) {
    graphics_context *to = vgu_graphics_context(objects_to);
    if (kind != 4)
        return 0x9FFF0001u;
    void *copy = nullptr;
    // The copy is allocated through the destination context, which is how it ends up in the pool
    // where the tests find it by handle. On failure the status is passed up and result is left as
    // it was.
    if (uint32_t status = to->allocate(to->user_data, &copy, sizeof(test_object)))
        return status;
    std::memcpy(copy, object, sizeof(test_object));
    // The stamp goes on the copy, so the caller's object stays unchanged.
    static_cast<test_object *>(copy)->converted_by = tag;
    *result = copy;
    return 0;
}

class TransferPackage : public CountedToolkit {
protected:
    graphics_context ctx{};
    vg_class classes[2]{};
    int budget = -1; // context allocations left before refusing; -1 never refuses
    TemporaryFolder folder{"hasquel_transfer"};

    void SetUp() override {
        CountedToolkit::SetUp();
        // The image layer and then the package initialised by mmoist are started on the toolkit.
        // TearDown stops them in reverse, before the base class closes the toolkit and checks for
        // leftover blocks.
        ui_image_layer_start layer{};
        ASSERT_EQ(uiimlst(toolkit, &layer), 0);
        ASSERT_EQ(mmoist(toolkit, nullptr), 0);
        classes[0].cn = convert_object<'A'>;
        classes[1].cn = convert_object<'B'>;
        classes[1].parent_and_id = 0x0100;
        ctx.toolkit = toolkit;
        ctx.classes = classes;
        // Objects whose program_id is 7 are looked up by their own class number; others go by
        // ancestor_class.
        ctx.program_id = 7;
        // The two lambdas capture nothing, so they reach the toolkit and the budget through this
        // pointer.
        ctx.user_data = this;
        ctx.allocate = [](void *user, void **result, size_t size) -> uint32_t {
            auto *self = static_cast<TransferPackage *>(user);
            // A budget of 4 grants four allocations and refuses the fifth. The value -1 passes
            // both tests and is never counted down.
            if (self->budget == 0) {
                *result = nullptr;
                return VG_POOL_NO_MEMORY;
            }
            if (self->budget > 0)
                --self->budget;
            return vgmemvm(self->toolkit, result, size);
        };
        ctx.release = [](void *user, void *block) { vgmemvf(static_cast<TransferPackage *>(user)->toolkit, block); };
    }
    void TearDown() override {
        mmoisd(toolkit);
        uiimlsh(toolkit);
        CountedToolkit::TearDown();
    }

    // The chunks of one image put end to end, with the lengths of the chunks.
    static std::string joined(const vgu_transfer_image &entry, std::vector<uint32_t> *lengths) {
        std::string bytes;
        for (const vgu_transfer_chunk *c = entry.first; c; c = c->next) {
            EXPECT_EQ(c->zero, 0u);
            // A chunk does not record its own length, so it is worked out from what is left of the
            // entry's size: 90000 bytes would give 64000, then 26000. Surplus chunks would add
            // zero lengths, which the chunk count check in the first test would catch.
            const uint32_t n = std::min<uint32_t>(VG_TRANSFER_CHUNK, entry.size - uint32_t(bytes.size()));
            lengths->push_back(n);
            bytes.append(reinterpret_cast<const char *>(c->data), n);
        }
        return bytes;
    }
    std::string write(const std::string &name, const std::string &bytes) {
        const std::string path = folder.file(name);
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before an outside program opens it.
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return path;
    }
};

// The bytes vary along the row and from row to row, wrapping at 256 (byte 40 of row 0 is 280,
// stored as 24), so shifted or swapped pixels would show up in a comparison.
memimg::Image gradient(int kind, int width, int height) {
    memimg::Image im(kind, width, height);
    for (int y = 0; y < height; ++y)
        for (size_t i = 0; i < im.stride(); ++i)
            im.row(y)[i] = uint8_t(i * 7 + size_t(y) * 3);
    return im;
}

// A source in memory that also answers questions about its size and kind.
ui_image_source *make_source(ut_context *toolkit, memimg::Source &s) {
    ui_image_source_desc extra{};
    extra.describe = memimg::Source::start;
    return s.make(toolkit, UI_IMS_DESCRIBE, &extra);
}

TEST_F(TransferPackage, TreeGoesIntoAPoolOfHandlesAndImagesIntoChunksThatLibtiffReads) {
    // Class 1 of program 7, the context's own program, so classes[1] converts it and stamps 'B'.
    test_object root{1, 7, 0, 0, 4242};
    memimg::Source rgb, grey;
    rgb.image = gradient(UI_IM_RGB, 300, 100); // 90000 bytes of pixels: two chunks
    grey.image = gradient(UI_IM_GREY, 16, 8);
    vgu_image_record first{make_source(toolkit, rgb), 1}, third{make_source(toolkit, grey), 2};
    vgu_image_record *items[] = {&first, nullptr, &third};
    const vgu_image_table table{items, 3};

    vgu_pool *pool = nullptr;
    vgu_transfer_image *array = nullptr;
    // It starts at -1 so that the 0 checked later proves a write.
    int32_t word = -1;
    const vg_status packed = vgutipk(&ctx, &root, &table, 0, &pool, &array, &word);
    // The guard is set up before the first ASSERT, because a failed one returns from the test at
    // once and would otherwise leave the package's blocks behind for TearDown to find. The 3 is
    // the number of array entries, the empty slot included.
    struct release_package {
        graphics_context *ctx;
        vgu_pool *&pool;
        vgu_transfer_image *&array;
        ~release_package() { vgutifr(ctx, pool, array, 3, 0); }
    } release{&ctx, pool, array};
    ASSERT_EQ(packed, 0u);
    EXPECT_EQ(word, 0);
    ASSERT_NE(pool, nullptr);
    ASSERT_NE(array, nullptr);

    // The root sits after the leading 8 bytes, converted by its own class.
    const uint32_t root_handle = 8;
    const auto *copy = static_cast<const test_object *>(vgumga(pool, &root_handle));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->value, 4242);
    EXPECT_EQ(copy->converted_by, 'B');

    // The empty slot keeps its place, so image indices in the tree stay valid.
    EXPECT_EQ(array[1].first, nullptr);
    EXPECT_EQ(array[1].size, 0u);
    EXPECT_EQ(array[1].chunk_size, 64000u);

    const struct {
        int index, width, height, samples;
        const memimg::Image *image;
    } expected[] = {{0, 300, 100, 3, &rgb.image}, {2, 16, 8, 1, &grey.image}};
    for (const auto &e : expected) {
        const vgu_transfer_image &entry = array[e.index];
        EXPECT_EQ(entry.chunk_size, 64000u);
        std::vector<uint32_t> lengths;
        const std::string tiff = joined(entry, &lengths);
        ASSERT_EQ(tiff.size(), entry.size);
        // The division rounds up: 64000 bytes need one chunk, 64001 need two.
        ASSERT_EQ(lengths.size(), (entry.size + 63999) / 64000);
        for (size_t i = 0; i + 1 < lengths.size(); ++i)
            EXPECT_EQ(lengths[i], 64000u);
        const std::string path = write("image" + std::to_string(e.index) + ".tif", tiff);
        int status = -1;
        const std::string info = run_command("tiffinfo '" + path + "' 2>&1", &status);
        ASSERT_EQ(status, 0) << "libtiff's tiffinfo must be installed (scripts/setup)\n" << info;
        EXPECT_NE(info.find("Image Width: " + std::to_string(e.width) + " Image Length: " + std::to_string(e.height)),
                  std::string::npos)
            << info;
        EXPECT_NE(info.find("Samples/Pixel: " + std::to_string(e.samples)), std::string::npos) << info;
        // Leaving off the first letter matches both "Error" and "error".
        EXPECT_EQ(info.find("rror"), std::string::npos) << info;
        // ImageMagick writes bare samples without a header, which can be compared byte for byte
        // with the image. Its messages are discarded here so that they cannot mix with the pixels.
        const std::string pixels = run_command("convert '" + path + "' -depth 8 " +
                                                   (e.samples == 3 ? "rgb" : "gray") + ":- 2>/dev/null",
                                               &status);
        EXPECT_EQ(status, 0);
        // EXPECT_TRUE on the comparison keeps a mismatch from printing 90000 bytes.
        EXPECT_TRUE(pixels == std::string(e.image->pixels.begin(), e.image->pixels.end()))
            << "the pixels ImageMagick reads are the image's";
    }
    EXPECT_EQ(rgb.image.width, 300);
    EXPECT_GT(array[0].size, 128000u - 64000u) << "the colour image needs a second chunk";
    // Packing only reads the sources. They still belong to the test, which destroys them while the
    // toolkit is running.
    uiimsd(toolkit, first.image);
    uiimsd(toolkit, third.image);
}

TEST_F(TransferPackage, ADrawingWithoutImagesIsAPoolAloneAndForeignObjectsGoByTheirAncestor) {
    // Class number 1 counts only within program 9, so ancestor_class 0 selects classes[0] and its
    // 'A'.
    test_object root{1, 9, 0, 0, 5};
    vgu_pool *pool = nullptr;
    vgu_transfer_image *array = nullptr;
    int32_t word = 0;
    const vgu_image_table none{nullptr, 0};
    ASSERT_EQ(vgutipk(&ctx, &root, &none, 0, &pool, &array, &word), 0u);
    EXPECT_EQ(array, nullptr);
    const uint32_t root_handle = 8;
    const auto *copy = static_cast<const test_object *>(vgumga(pool, &root_handle));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->converted_by, 'A') << "made by program 9, converted by its ancestor class";
    vgutifr(&ctx, pool, array, 0, 0);
}

TEST_F(TransferPackage, AChunkThatCannotBeHadReleasesTheWholePackage) {
    test_object root{0, 7, 0, 0, 1};
    memimg::Source rgb;
    // The image needs two chunks, so the refusal comes after the first is already in place and
    // there is partial work to undo.
    rgb.image = gradient(UI_IM_RGB, 300, 100);
    vgu_image_record first{make_source(toolkit, rgb), 1};
    vgu_image_record *items[] = {&first};
    const vgu_image_table table{items, 1};
    // The pool record, the image array, the first chunk and its bytes, then nothing.
    budget = 4;
    vgu_pool *pool = nullptr;
    vgu_transfer_image *array = nullptr;
    int32_t word = 0;
    EXPECT_EQ(vgutipk(&ctx, &root, &table, 0, &pool, &array, &word), VG_POOL_NO_MEMORY);
    // Both outputs are null after a failure, so there is no package for the test to pass to
    // vgutifr.
    EXPECT_EQ(pool, nullptr);
    EXPECT_EQ(array, nullptr);
    // A failed packing leaves the source with its maker, so it is destroyed here as after a
    // success.
    uiimsd(toolkit, first.image);
    // TearDown checks that no toolkit block is left.
}

} // namespace
