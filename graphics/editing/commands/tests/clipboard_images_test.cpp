// Images through the clipboard against libtiff's tools: "hfk_image" holds each image the copied
// objects show once, as TIFF files that tiffinfo reads and tiffcmp finds equal to the images they
// came from; pasting them back enters one image for the objects that shared one.
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "hfk_commands.h"
#include "kolvane.h"
#include "kolvane_drawing.h"
#include "mm_image.h"
#include "object_fixture.h"
#include "run_command.h"
#include "temporary_folder.h"

namespace {

class ClipboardImages : public ObjectModel {
protected:
    TemporaryFolder folder{"hasquel-clipboard-images"};
    std::vector<vg_object *> made;

    void SetUp() override {
        ObjectModel::SetUp();
        if (HasFatalFailure())
            return;
        ui_image_layer_start layer{};
        ASSERT_EQ(uiimlst(toolkit, &layer), 0);
        ASSERT_EQ(mmoist(toolkit, nullptr), 0);
    }
    void TearDown() override {
        for (vg_object *o : made)
            vg_destroy(&ctx, o);
        vgagde(&ctx);
        mmoisd(toolkit);
        uiimlsh(toolkit);
        ObjectModel::TearDown();
    }
    std::string path(const std::string &name) const { return folder.file(name); }
    void sh(const std::string &command) {
        int status = 0;
        const std::string out = run_command("(" + command + ") 2>&1", &status);
        ASSERT_EQ(status, 0) << command << "\n" << out;
    }
    uint16_t import(const std::string &file) {
        mmoi_read_request r{};
        r.mask = MMOI_RQ_VALID;
        r.storage.kind = MMRP_FILE;
        r.storage.u.path.text = const_cast<char *>(file.c_str());
        r.storage.u.path.length = -1;
        ui_image_source *image = mmoisc(toolkit, &r);
        EXPECT_NE(image, nullptr) << file;
        uint16_t index = 999;
        void *back = nullptr;
        EXPECT_EQ(vgoicv(&ctx, image, &back, &index, 1), 0u);
        return index;
    }
    vg_object *image_object(uint16_t index) {
        auto r = record_of<vgoi_record>(VG_CLASS_IMAGE);
        r.mask = 0x1;
        r.index = index;
        vg_object *o = make(&r);
        made.push_back(o);
        return o;
    }
    std::string format(const char *name) {
        EXPECT_EQ(uiclop(toolkit, nullptr), 0);
        ui_string n{const_cast<char *>(name), int32_t(std::strlen(name)), 31};
        int32_t size = 0;
        std::string bytes;
        if (uiclrb(toolkit, &n, &size) == 0) {
            bytes.resize(size_t(size));
            int32_t got = 0;
            uiclrf(toolkit, bytes.data(), size, &got);
            uiclre(toolkit);
        }
        uiclcl(toolkit);
        return bytes;
    }
    static uint32_t be32(const std::string &b, size_t at) {
        return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
               uint8_t(b[at + 3]);
    }
};

TEST_F(ClipboardImages, EachImageIsWrittenOnceAsATiffThatLibtiffReads) {
    sh("convert -size 120x80 gradient:black-white -depth 8 -compress none " + path("grey.tif"));
    sh("convert -size 64x48 plasma:fractal -seed 3 -type TrueColor -depth 8 -compress none " + path("colour.tif"));
    sh("convert -size 96x64 pattern:checkerboard -type bilevel -depth 1 -compress none " + path("bilevel.tif"));
    const std::string sources[] = {path("grey.tif"), path("colour.tif"), path("bilevel.tif")};
    std::vector<uint16_t> index;
    for (const std::string &s : sources)
        index.push_back(import(s));
    // The grey image is shown twice.
    std::vector<vg_object *> objects{image_object(index[0]), image_object(index[1]), image_object(index[0]),
                                     image_object(index[2])};
    ASSERT_EQ(vgcytc(&ctx, objects.data(), uint32_t(objects.size())), 0u);
    for (size_t i = 0; i < objects.size(); ++i)
        EXPECT_EQ(reinterpret_cast<vg_image_object *>(objects[i])->index, index[i == 2 ? 0 : i == 3 ? 2 : i])
            << "the objects keep their own indices";

    const std::string images = format("hfk_image");
    ASSERT_GE(images.size(), 4u);
    ASSERT_EQ(be32(images, 0), 3u) << "the shared image is written once";
    size_t at = 4;
    for (int i = 0; i < 3; ++i) {
        ASSERT_LE(at + 4, images.size());
        const uint32_t length = be32(images, at);
        at += 4;
        ASSERT_LE(at + length, images.size());
        const std::string file = path("out" + std::to_string(i) + ".tif");
        std::ofstream(file, std::ios::binary).write(images.data() + at, length);
        at += length;
        sh("tiffinfo " + file + " >/dev/null");
        sh("tiffcmp " + sources[i] + " " + file + " >/dev/null");
    }
    EXPECT_EQ(at, images.size());

    // Pasted back: one new entry per image, the shared one counted by both its objects.
    const uint16_t before = ctx.images->count;
    vg_object *g = nullptr;
    ASSERT_EQ(vgdpfc(&ctx, &g), 0u);
    ASSERT_NE(g, nullptr);
    made.push_back(g);
    ASSERT_EQ(reinterpret_cast<vg_group *>(g)->count, 4);
    EXPECT_EQ(ctx.images->count, before + 3);
    auto **pasted = reinterpret_cast<vg_group *>(g)->members;
    const uint16_t shared = reinterpret_cast<vg_image_object *>(pasted[0])->index;
    EXPECT_GE(shared, before);
    EXPECT_EQ(reinterpret_cast<vg_image_object *>(pasted[2])->index, shared);
    EXPECT_EQ(ctx.images->entries[shared]->references, 2);
}

} // namespace
