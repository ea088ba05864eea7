// The sound tests' fixture: a started library on a fresh context, a scratch folder, sox to
// make and read files, and helpers that open sound files.
#pragma once

#include "mm_sound.h"
#include "run_command.h"
#include "wave.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// Reads in binary so that no byte is translated. A file that cannot be opened gives an empty
// vector, not an error.
inline Bytes file_bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline std::string run(const std::string &command)
{
    return run_command(command);
}

// Gives each test its own context, library start and folder. The helpers build on one another:
// open and create fill in a request and pass it to mmosoc, while frames and write each run a whole
// transfer, so no other transfer may be open on the sound when they are called. The test closes
// the sounds it opens.
class SoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        wvsimset(nullptr);
        ctx = utcnc();
        ASSERT_EQ(mmosst(ctx, nullptr), 0);
        // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to
        // a literal.
        char pattern[] = "/tmp/falquist-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        // The library stops while its context still exists; the context must then end with status
        // 0.
        mmossd(ctx);
        EXPECT_EQ(utcnd(ctx), 0);
        std::filesystem::remove_all(dir);
    }
    std::string path(const std::string &name) const { return dir + "/" + name; }

    mmos_sound_attributes request(const std::string &file, const char *code = nullptr)
    {
        mmos_sound_attributes r{};
        r.mask = MMOS_ATTR_STREAM;
        r.stream.kind = MMRP_FILE;
        // The request holds a bare pointer to the text. A std::list never moves its elements, so
        // earlier requests stay valid as more paths are added, which a growing vector would not
        // ensure for short strings.
        keep.push_back(file);
        r.stream.u.path = mm_toolkit_string{const_cast<char *>(keep.back().c_str()), -1, 0};
        if (code) {
            r.mask |= MMOS_ATTR_CODE;
            std::snprintf(r.code, sizeof r.code, "%s", code);
        }
        return r;
    }
    mmos_sound *open(const std::string &file, const char *code = nullptr)
    {
        mmos_sound_attributes r = request(file, code);
        return mmosoc(ctx, &r);
    }
    mmos_sound *create(const std::string &file, const char *code, int32_t rate = -1, int32_t format = -1,
                       int32_t encoding = -1)
    {
        mmos_sound_attributes r = request(file, code);
        // The mask bits are set even for arguments left at -1, so the library receives the -1 and
        // picks the value itself.
        r.mask |= MMOS_ATTR_ACCESS | MMOS_ATTR_RATE | MMOS_ATTR_FORMAT | MMOS_ATTR_ENCODING;
        r.access = MMOS_CREATE;
        r.rate = rate;
        r.format = format;
        r.encoding = encoding;
        return mmosoc(ctx, &r);
    }
    // Every frame of a sound in the library's representation.
    Bytes frames(mmos_sound *s)
    {
        mmos_extra_attributes e{};
        e.mask = MMOS_EXTRA_SIZE;
        EXPECT_EQ(mmosotg(ctx, s, &e), 0);
        Bytes out(e.size);
        mmos_format_record f{};
        EXPECT_EQ(mmosost(ctx, s, &f, 0, MMOS_READ), 0);
        // The size is in bytes but transfers count frames: 8 bytes of 16-bit stereo are 2 frames.
        uint32_t n = e.size / mmsufbpf(s->attributes.format);
        EXPECT_EQ(mmosoft(ctx, s, int32_t(n), out.data()), 0);
        EXPECT_EQ(mmosofs(ctx, s), 0);
        return out;
    }
    int32_t write(mmos_sound *s, Bytes data, int32_t rate, int32_t format, int32_t encoding = MMOS_LINEAR)
    {
        mmos_format_record f{0, rate, format, encoding, 0};
        int32_t status = mmosost(ctx, s, &f, 0, MMOS_CREATE);
        if (status)
            return status;
        // The division drops an incomplete last frame.
        status = mmosopt(ctx, s, int32_t(data.size() / mmsufbpf(format)), data.data());
        // Finishes even after a failed put, so the sound is not left in a transfer. The put's
        // error takes precedence over the finish's.
        int32_t finish = mmosofs(ctx, s);
        return status ? status : finish;
    }
    int32_t set_text(mmos_sound *s, const char *text)
    {
        mmos_extra_attributes e{};
        e.mask = MMOS_EXTRA_TEXT;
        e.text = mm_toolkit_string{const_cast<char *>(text), -1, 0};
        return mmosots(ctx, s, &e);
    }
    std::string text(mmos_sound *s)
    {
        mmos_extra_attributes e{};
        e.mask = MMOS_EXTRA_TEXT;
        EXPECT_EQ(mmosotg(ctx, s, &e), 0);
        // Copies the text before mmosotf releases it; a sound without text gives an empty string.
        std::string t = e.text.text ? e.text.text : "";
        mmosotf(ctx, s, &e);
        return t;
    }

    ut_context *ctx = nullptr;
    std::string dir;
    std::list<std::string> keep; // the paths requests point into
};
