// Test support for the image library: a fixture with a started library in a fresh context and
// a temporary folder, shell helpers for the tools that make and check fixtures (ImageMagick,
// libtiff's tools, giflib's tools, netpbm), and conversions of what a source delivers and of
// what ImageMagick decodes into plain RGB pixels for comparison.
#pragma once

#include "memory_image.h"
#include "mm_image.h"
#include "run_command.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace imtest {

namespace fs = std::filesystem;

// Pixels as 8-bit red, green, blue, whatever the kind they came in.
struct Pixels {
    int width = 0, height = 0;
    int kind = 0;
    std::vector<uint8_t> rgb;
    bool operator==(const Pixels &o) const { return width == o.width && height == o.height && rgb == o.rgb; }
};

// Runs a shell command and returns its output, with its error output unless quiet.
inline std::string sh(const std::string &command, int *status = nullptr, bool quiet = false)
{
    return run_command("(" + command + ")" + (quiet ? " 2>/dev/null" : " 2>&1"), status);
}

inline uint32_t le32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
inline uint16_t be16(const uint8_t *p) { return uint16_t(p[0] << 8 | p[1]); }

inline std::vector<uint8_t> read_file(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const fs::path &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

inline mmoi_read_request file_request(const std::string &path, const char *code = nullptr, int image = -1)
{
    mmoi_read_request r{};
    r.mask = MMOI_RQ_VALID;
    r.storage.kind = MMRP_FILE;
    r.storage.u.path.text = const_cast<char *>(path.c_str());
    r.storage.u.path.length = -1;
    if (code) {
        r.mask |= MMOI_RQ_CODE;
        std::memcpy(r.code, code, 4);
    }
    if (image >= 0) {
        r.mask |= MMOI_RQ_IMAGE;
        r.image = image;
    }
    return r;
}

inline mmoi_write_request write_request(const std::string &path, const char *code, int32_t kind = -1,
                                        uint16_t codec = 0)
{
    mmoi_write_request r{};
    r.mask = MMOI_RQ_VALID | MMOI_RQ_CODE;
    r.storage.kind = MMRP_FILE;
    r.storage.u.path.text = const_cast<char *>(path.c_str());
    r.storage.u.path.length = -1;
    std::memcpy(r.code, code, 4);
    if (kind != -1) {
        r.mask |= MMOI_WQ_KIND;
        r.kind = kind;
    }
    if (codec) {
        r.mask |= MMOI_WQ_CODEC;
        r.codec = codec;
    }
    return r;
}

// The rows a sink received, as RGB.
inline Pixels to_rgb(const memimg::Sink &k)
{
    Pixels p;
    p.width = k.width;
    p.height = int(k.rows.size());
    p.kind = k.answer.kind;
    const ui_colour_table *t = k.answer.colour_table;
    for (const auto &row : k.rows)
        for (int x = 0; x < k.width; ++x) {
            uint8_t r = 0, g = 0, b = 0;
            switch (p.kind) {
            case UI_IM_BILEVEL:
                r = g = b = ((row[x >> 3] >> (7 - (x & 7))) & 1) ? 255 : 0;
                break;
            case UI_IM_GREY:
                r = g = b = row[x];
                break;
            case UI_IM_INDEXED:
                if (t && row[x] < t->count) {
                    if (t->flags & UI_CT_COLOUR) {
                        r = t->entries[4 * row[x]];
                        g = t->entries[4 * row[x] + 1];
                        b = t->entries[4 * row[x] + 2];
                    } else {
                        r = g = b = t->entries[row[x]];
                    }
                }
                break;
            default:
                r = row[3 * x];
                g = row[3 * x + 1];
                b = row[3 * x + 2];
            }
            p.rgb.insert(p.rgb.end(), {r, g, b});
        }
    return p;
}

class ImageFiles : public ::testing::Test {
protected:
    ut_context *cx = nullptr;
    TemporaryFolder folder{"yarvell-test"};
    fs::path dir = folder.path();

    void SetUp() override
    {
        cx = utcnc();
        ASSERT_NE(cx, nullptr);
        ui_image_layer_start layer{};
        ASSERT_EQ(uiimlst(cx, &layer), 0);
        ASSERT_EQ(mmoist(cx, nullptr), 0);
    }
    void TearDown() override
    {
        mmoisd(cx);
        uiimlsh(cx);
        EXPECT_EQ(utcnd(cx), 0);
    }

    std::string path(const std::string &name) const { return (dir / name).string(); }

    // Runs a command that must succeed.
    void run(const std::string &command)
    {
        int status = 0;
        std::string out = sh(command, &status);
        ASSERT_EQ(status, 0) << command << "\n" << out;
    }

    // ImageMagick's decoding of a file (image index in brackets) as RGB.
    Pixels magick(const std::string &file, int index = 0)
    {
        Pixels p;
        std::string info = sh("identify -format '%w %h\\n' '" + file + "[" + std::to_string(index) + "]'", nullptr, true);
        std::istringstream(info) >> p.width >> p.height;
        std::string out = path("magick.rgb");
        sh("convert '" + file + "[" + std::to_string(index) + "]' -depth 8 rgb:" + out);
        p.rgb = read_file(out);
        return p;
    }

    // Reads an image through the library into memory: by code, or identified when code is null.
    Pixels ours(const std::string &file, const char *code = nullptr, int image = -1, int *status = nullptr)
    {
        mmoi_read_request r = file_request(file, code, image);
        ui_image_source *src = mmoisc(cx, &r);
        Pixels p;
        if (!src) {
            if (status)
                *status = -1;
            return p;
        }
        memimg::Sink k;
        k.take_source_table = true;
        k.colour_count = 256;
        k.make(cx);
        int st = uiimcp(cx, k.sink, src, nullptr, nullptr, nullptr);
        if (status)
            *status = st;
        p = to_rgb(k);
        uiimkd(cx, k.sink);
        uiimsd(cx, src);
        return p;
    }

    // Copies a source into a new file of the format; the copy's status.
    int write_from(ui_image_source *src, const std::string &file, const char *code, int32_t kind = -1,
                   uint16_t codec = 0, const mmoi_property_record *props = nullptr)
    {
        mmoi_write_request w = write_request(file, code, kind, codec);
        ui_image_sink *sink = mmoikc(cx, &w);
        if (!sink)
            return -1;
        // Properties set after the copy replace what the source handed over and are written
        // when the sink is destroyed.
        int st = uiimcp(cx, sink, src, nullptr, nullptr, nullptr);
        if (props && st == 0)
            st = mmoikts(cx, sink, const_cast<mmoi_property_record *>(props));
        uiimkd(cx, sink);
        return st;
    }

    // Reads one file and writes it as another format.
    int convert_file(const std::string &from, const std::string &to, const char *code, int32_t kind = -1,
                     uint16_t codec = 0, const mmoi_property_record *props = nullptr)
    {
        mmoi_read_request r = file_request(from);
        ui_image_source *src = mmoisc(cx, &r);
        if (!src)
            return -2;
        int st = write_from(src, to, code, kind, codec, props);
        uiimsd(cx, src);
        return st;
    }
};

} // namespace imtest
