// The WAV and AU handlers against sox: files sox makes open with the right shape and frames,
// files written here are read back by sox and soxi, and annotations land where they belong.
#include "sound_test_support.h"

#include "mm_codec.h"

#include <cmath>
#include <csignal>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Reads four bytes as a little-endian number, lowest byte first. The top byte is widened to
// unsigned before its shift, because 0x80 or more shifted by 24 would not fit a signed int. The
// caller must make sure that at + 3 is inside the buffer.
uint32_t le32(const Bytes &b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

// The big-endian counterpart, for AU and AIFF headers: the bytes 0, 0, 2, 0x18 give 536.
uint32_t be32(const Bytes &b, size_t at)
{
    return uint32_t(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

// Drops the newline that soxi prints, so that its answers can be joined or compared as plain
// words.
std::string trim(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

} // namespace

// One second of 16-bit stereo at 22050 Hz is 88200 bytes, which must match sox's raw output byte
// for byte. Identification is checked by itself before the file is opened.
TEST_F(SoundTest, SoxWavOpensWithItsShapeAndFrames)
{
    const std::string t = path("t.wav");
    ASSERT_EQ(std::system(("sox -n -r 22050 -c 2 -b 16 " + t + " synth 1 sine 440").c_str()), 0);
    char found[5] = {};
    mmos_sound_attributes r = request(t);
    ASSERT_EQ(mmosoid(ctx, &r, found), 0);
    EXPECT_STREQ(found, "WAVE");
    mmos_sound *s = open(t);
    ASSERT_NE(s, nullptr);
    // The attribute values are written as numbers here, so a change in what the handler reports is
    // caught even if the named constants change with it.
    EXPECT_EQ(s->attributes.rate, 64);
    EXPECT_EQ(s->attributes.format, 0x4000);
    Bytes got = frames(s);
    EXPECT_EQ(got.size(), 22050u * 4);
    const std::string raw = run("sox " + t + " -t raw -");
    EXPECT_EQ(got, Bytes(raw.begin(), raw.end()));
    EXPECT_EQ(text(s), "");
    mmosod(ctx, s);
}

// Writes four shapes and checks them twice: the header fields by their offsets, and the sound
// through sox.
TEST_F(SoundTest, WrittenWavIsReadBySox)
{
    const struct {
        int32_t format;
        int32_t rate;
        const char *soxi; // channels, rate, bits
    } cases[] = {{MMOS_MONO8, MMOS_RATE_8000, "1 8000 8"},
                 {MMOS_STEREO8, MMOS_RATE_11025, "2 11025 8"},
                 {MMOS_MONO16, MMOS_RATE_22050, "1 22050 16"},
                 {MMOS_STEREO16, MMOS_RATE_44100, "2 44100 16"}};
    for (const auto &c : cases) {
        const std::string f = path("w" + std::to_string(c.format) + ".wav");
        mmos_sound *s = create(f, "WAVE");
        ASSERT_NE(s, nullptr);
        // With 101 frames the 8-bit mono case has an odd number of bytes and needs the pad: 44 +
        // 101 + 1 + 532 = 678. The other three come out even.
        Bytes data(mmsufbpf(c.format) * 101);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = uint8_t(i * 7 + 3);
        const Bytes written = data;
        ASSERT_EQ(write(s, data, c.rate, c.format), 0);
        EXPECT_EQ(mmosod(ctx, s), 0);
        Bytes file = file_bytes(f);
        // A written sound carries an empty annotation after its data (and a pad byte).
        ASSERT_EQ(file.size(), 44u + written.size() + (written.size() & 1) + 532);
        // The data chunk's size, at offset 40, counts the samples without the pad byte, while the
        // RIFF size at offset 4 covers everything after its own eight-byte header.
        EXPECT_EQ(le32(file, 40), written.size());
        EXPECT_EQ(le32(file, 4), file.size() - 8);
        EXPECT_EQ(trim(run("soxi -c " + f)) + " " + trim(run("soxi -r " + f)) + " " + trim(run("soxi -b " + f)),
                  c.soxi);
        // 8-bit samples are stored offset by 128.
        Bytes expected = written;
        // One byte per frame identifies 8-bit mono. Stereo 8-bit has two, the same as 16-bit mono,
        // so it has to be named separately.
        if (mmsufbpf(c.format) == 1 || c.format == MMOS_STEREO8)
            for (uint8_t &b : expected)
                b = uint8_t(b + 128);
        std::string raw = run("sox " + f + " -t raw -");
        EXPECT_EQ(Bytes(raw.begin(), raw.end()), expected) << c.soxi;
    }
}

// Seven 8-bit samples end at byte 51, an odd offset, so this fixes where the pad byte and the
// annotation chunk must lie.
TEST_F(SoundTest, TextAppendsTheAnnotationWithAPadByte)
{
    const std::string f = path("odd.wav");
    mmos_sound *s = create(f, "WAVE");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(write(s, Bytes(7, 5), MMOS_RATE_8000, MMOS_MONO8), 0);
    ASSERT_EQ(set_text(s, "a note"), 0);
    EXPECT_EQ(mmosod(ctx, s), 0);
    Bytes file = file_bytes(f);
    ASSERT_EQ(file.size(), 44u + 7 + 1 + 532);
    // RIFF chunks start at even offsets: the pad fills byte 51 and LIST begins at 52.
    EXPECT_EQ(file[51], 0);
    EXPECT_EQ(std::string(file.begin() + 52, file.begin() + 56), "LIST");
    // The 524 bytes are 4 for INFO, 8 for the ISBJ header and 512 for the text field. With the
    // LIST header's own 8 they make up the 532 added to the file size.
    EXPECT_EQ(le32(file, 56), 524u);
    EXPECT_EQ(std::string(file.begin() + 60, file.begin() + 68), "INFOISBJ");
    // The field keeps its full 512 bytes although the text has only six characters.
    EXPECT_EQ(le32(file, 68), 512u);
    EXPECT_EQ(le32(file, 4), file.size() - 8);
    EXPECT_EQ(trim(run("soxi -s " + f)), "7");
    // Opening the file again shows that text and samples come from the disk and not from the first
    // object's memory.
    mmos_sound *back = open(f);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(text(back), "a note");
    EXPECT_EQ(frames(back), Bytes(7, 5));
    mmosod(ctx, back);
}

TEST_F(SoundTest, TextOnASoxFileKeepsItsData)
{
    // sox puts its own chunks before the data: the text must not land on the samples.
    const std::string f = path("c.wav");
    ASSERT_EQ(std::system(("sox -n -r 11025 -c 1 -b 16 --comment hello " + f + " synth 0.1 sine 300").c_str()), 0);
    // The samples are compared as sox decodes them, because chunk offsets may move when the text
    // is added and a byte comparison of the files would prove nothing.
    const std::string before = run("sox " + f + " -t raw -");
    mmos_sound *s = open(f);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(set_text(s, "replaced"), 0);
    mmosod(ctx, s);
    EXPECT_EQ(run("sox " + f + " -t raw -"), before);
    mmos_sound *back = open(f);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(text(back), "replaced");
    mmosod(ctx, back);
}

// Starts from one byte image and varies it; none of the three variants may open. The first is used
// unchanged, which pins down that an 18-byte fmt chunk is refused even with plain PCM in it.
TEST_F(SoundTest, MalformedWavHeaders)
{
    // RIFF, WAVE, an 18-byte fmt chunk with tag 1 (its extension fields zero), data.
    Bytes wav = {'R', 'I', 'F', 'F', 46, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 18, 0, 0, 0,
                 1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0, 1, 0, 8, 0, 0, 0,
                 'd', 'a', 't', 'a', 2, 0, 0, 0, 1, 2};
    struct Case {
        const char *name;
        Bytes bytes;
    } cases[] = {{"fmt18", wav}, {"notwave", wav}, {"rate96k", wav}};
    cases[1].bytes[8] = 'X';
    cases[2].bytes[16] = 16;
    // Bytes 24 to 27 hold the rate in little-endian order: 0x00, 0x77, 0x01, 0x00 read as
    // 0x00017700.
    cases[2].bytes[24] = 0x00;
    cases[2].bytes[25] = 0x77;
    cases[2].bytes[26] = 0x01; // 96000 Hz
    for (const Case &c : cases) {
        const std::string f = path(std::string(c.name) + ".wav");
        // The stream is a temporary, destroyed at the end of the statement, so the file is flushed
        // and closed before the handler opens it.
        std::ofstream(f, std::ios::binary).write(reinterpret_cast<const char *>(c.bytes.data()), c.bytes.size());
        EXPECT_EQ(open(f, "WAVE"), nullptr) << c.name;
    }
}

// Opens one mu-law and one 16-bit linear file. The mu-law bytes must arrive undecoded, since they
// are compared with sox's raw mu-law output.
TEST_F(SoundTest, SoxAuFilesOpen)
{
    const std::string m = path("m.au");
    ASSERT_EQ(std::system(("sox -n -e mu-law -r 8000 -c 1 " + m + " synth 0.25 sine 440").c_str()), 0);
    mmos_sound *s = open(m);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->attributes.code, "AUFF");
    EXPECT_EQ(s->attributes.encoding, MMOS_MULAW);
    EXPECT_EQ(s->attributes.format, MMOS_MONO8);
    EXPECT_EQ(s->attributes.rate, MMOS_RATE_8000);
    std::string raw = run("sox " + m + " -t raw -e mu-law -");
    EXPECT_EQ(frames(s), Bytes(raw.begin(), raw.end()));
    mmosod(ctx, s);

    const std::string w = path("w.au");
    ASSERT_EQ(std::system(("sox -n -r 22050 -c 2 -b 16 " + w + " synth 0.1 sine 440").c_str()), 0);
    mmos_sound *wide = open(w);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->attributes.format, MMOS_STEREO16);
    // AU stores 16-bit samples big-endian, but the frames are compared with sox's little-endian
    // output, so reading has to swap the bytes.
    raw = run("sox " + w + " -t raw -e signed -b 16 -L -");
    EXPECT_EQ(frames(wide), Bytes(raw.begin(), raw.end()));
    mmosod(ctx, wide);
}

// Checks the layout of an AU file written here, then what happens to a file whose header is too
// short when a text is set on it.
TEST_F(SoundTest, WrittenAuAndItsText)
{
    const std::string f = path("o.au");
    mmos_sound *s = create(f, "AUFF");
    ASSERT_NE(s, nullptr);
    Bytes data(2 * 50);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i);
    const Bytes written = data;
    ASSERT_EQ(write(s, data, MMOS_RATE_16000, MMOS_MONO16), 0);
    mmosod(ctx, s);
    Bytes file = file_bytes(f);
    // The data starts at 536, which is the 24-byte header and 512 bytes for the text. Offset 8
    // holds the data length, 50 frames of 2 bytes, and offset 12 holds encoding 3, 16-bit linear.
    EXPECT_EQ(be32(file, 4), 536u);
    EXPECT_EQ(be32(file, 8), 100u);
    EXPECT_EQ(be32(file, 12), 3u);
    EXPECT_EQ(trim(run("soxi -r " + f)), "16000");
    std::string raw = run("sox " + f + " -t raw -e signed -b 16 -L -");
    EXPECT_EQ(Bytes(raw.begin(), raw.end()), written);

    // A sox file with no room for a text gets its data moved to 536.
    const std::string m = path("m.au");
    ASSERT_EQ(std::system(("sox -n -e mu-law -r 8000 -c 1 " + m + " synth 0.1 sine 440").c_str()), 0);
    // Taken before the text is set; the sound must decode the same after its data has moved.
    const std::string before = run("sox " + m + " -t raw -");
    mmos_sound *t = open(m);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(set_text(t, "moved"), 0);
    mmosod(ctx, t);
    file = file_bytes(m);
    EXPECT_EQ(be32(file, 4), 536u);
    // The text begins right after the 24 fixed header bytes and must be zero-terminated, because
    // it is read here as a C string.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(file.data() + 24)), "moved");
    EXPECT_EQ(run("sox " + m + " -t raw -"), before);
    EXPECT_EQ(trim(run("soxi -r " + m)), "8000");
    std::vector<std::string> left;
    // Only o.au and m.au may be in the directory, so a third entry would be a leftover of the
    // rewrite.
    for (auto &e : std::filesystem::directory_iterator(dir))
        left.push_back(e.path().filename());
    EXPECT_EQ(left.size(), 2u); // no temporary file stays behind
}

// Separates recognising a file from being able to open it: the header is identified as AUFF, yet
// opening fails because of its encoding.
TEST_F(SoundTest, AuRefusesWhatItCannotHold)
{
    // The length field at bytes 8 to 11 is 0 and the encoding at byte 15 is 5, which is 32-bit
    // linear. Two sample bytes follow the header.
    Bytes header = {'.', 's', 'n', 'd', 0, 0, 0, 24, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0x1F, 0x40, 0, 0, 0, 1, 1, 2};
    const std::string f = path("e5.au");
    std::ofstream(f, std::ios::binary).write(reinterpret_cast<const char *>(header.data()), header.size());
    char found[5] = {};
    mmos_sound_attributes r = request(f);
    ASSERT_EQ(mmosoid(ctx, &r, found), 0);
    EXPECT_STREQ(found, "AUFF");
    EXPECT_EQ(open(f), nullptr);
    // Mu-law is 8-bit only.
    EXPECT_EQ(create(path("x.au"), "AUFF", MMOS_RATE_8000, MMOS_MONO16, MMOS_MULAW), nullptr);
    // A length of 0 runs to the end of the file.
    header[15] = 2;
    // Writing again with the default mode truncates the file, so only the encoding, now 2 for
    // 8-bit linear, differs from the refused one.
    std::ofstream(f, std::ios::binary).write(reinterpret_cast<const char *>(header.data()), header.size());
    mmos_sound *s = open(f);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(frames(s), (Bytes{1, 2}));
    mmosod(ctx, s);
}

namespace {

// A minimal AIFC file of 8-bit mono sound at 8000 Hz with the given compression type.
Bytes aifc_file(const char *type, const Bytes &samples)
{
    Bytes b;
    // Copies exactly four characters, leaving out the terminator, as IFF chunk names have none.
    auto put = [&](const char *s) { b.insert(b.end(), s, s + 4); };
    auto u32 = [&](uint32_t v) {
        for (int i = 3; i >= 0; --i)
            b.push_back(uint8_t(v >> (8 * i)));
    };
    put("FORM");
    // A placeholder: the FORM size is known only when the rest has been added, and is filled in at
    // the end.
    u32(0);
    put("AIFC");
    put("FVER");
    u32(4);
    u32(0xA2805140u);
    put("COMM");
    // The 24 bytes are 2 for channels, 4 for the frame count, 2 for the sample width, 10 for the
    // rate, 4 for the compression type and 2 for its name. Changing the name's length means
    // changing this number.
    u32(24);
    b.insert(b.end(), {0, 1});
    u32(uint32_t(samples.size()));
    // The width 8, then the rate as an 80-bit extended float. Exponent 0x400B less the bias 0x3FFF
    // is 12, and the mantissa 0xFA00... is 1.953125, so 1.953125 * 4096 = 8000.
    b.insert(b.end(), {0, 8, 0x40, 0x0B, 0xFA, 0, 0, 0, 0, 0, 0, 0});
    put(type);
    // The compression name is a counted string, length 1 and one letter, which keeps the chunk
    // even without a pad.
    b.insert(b.end(), {1, 'x'});
    put("SSND");
    // The chunk size includes the two four-byte fields, offset and block size, that stand before
    // the samples.
    u32(uint32_t(samples.size() + 8));
    u32(0);
    u32(0);
    b.insert(b.end(), samples.begin(), samples.end());
    // The size leaves out the FORM name and the field itself. Four samples make a file of 76
    // bytes, so 68 is stored, high byte first.
    uint32_t form = uint32_t(b.size() - 8);
    for (int i = 0; i < 4; ++i)
        b[4 + i] = uint8_t(form >> (8 * (3 - i)));
    return b;
}

} // namespace

// Runs the same sound through both containers, which sox chooses by the file extension. Each must
// give the samples of the WAV it was made from, before and after a text is set.
TEST_F(SoundTest, SoxAiffAndAifcOpen)
{
    const std::string t = path("t.wav");
    ASSERT_EQ(std::system(("sox -n -r 22050 -c 2 -b 16 " + t + " synth 0.2 sine 440").c_str()), 0);
    const std::string wav = run("sox " + t + " -t raw -");
    for (const char *name : {"t.aiff", "t.aifc"}) {
        const std::string f = path(name);
        ASSERT_EQ(std::system(("sox " + t + " " + f).c_str()), 0);
        mmos_sound *s = open(f);
        ASSERT_NE(s, nullptr) << name;
        EXPECT_STREQ(s->attributes.code, std::string(name) == "t.aiff" ? "AIFF" : "AIFC");
        EXPECT_EQ(s->attributes.rate, MMOS_RATE_22050);
        EXPECT_EQ(s->attributes.format, MMOS_STEREO16);
        EXPECT_EQ(frames(s), Bytes(wav.begin(), wav.end())) << name;
        // A text rebuilds sox's layout into ours, the samples untouched.
        ASSERT_EQ(set_text(s, "iff note"), 0);
        // Closing comes before sox and the second open look at the file, so they see the finished
        // result.
        mmosod(ctx, s);
        EXPECT_EQ(run("sox " + f + " -t raw -e signed -b 16 -L -"), wav) << name;
        mmos_sound *back = open(f);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(text(back), "iff note");
        mmosod(ctx, back);
    }
}

// The same four bytes are given under six compression types, so the expected values show what each
// type does to them.
TEST_F(SoundTest, AifcCompressionTypes)
{
    const Bytes samples = {0x00, 0x7F, 0x80, 0xFF};
    struct Case {
        const char *type;
        bool opens;
        Bytes expected;
    } cases[] = {
        {"NONE", true, samples},
        {"ULWU", true, {uint8_t(-126), 0, 126, 0}},
        {"LINE", true, {0x80, 0xFF, 0x00, 0x7F}},
        {"ULAW", false, {}},
        {"ALAW", false, {}},
        {"MAC3", false, {}},
    };
    for (const Case &c : cases) {
        const std::string f = path(std::string(c.type) + ".aifc");
        Bytes file = aifc_file(c.type, samples);
        std::ofstream(f, std::ios::binary).write(reinterpret_cast<const char *>(file.data()), file.size());
        mmos_sound *s = open(f);
        // An expectation and not an assertion, so that one wrong type does not hide the results of
        // those after it.
        EXPECT_EQ(s != nullptr, c.opens) << c.type;
        if (!s)
            continue;
        // Mu-law input is reported as linear as well, because the frames come out already decoded.
        EXPECT_EQ(s->attributes.encoding, MMOS_LINEAR);
        EXPECT_EQ(frames(s), c.expected) << c.type;
        mmosod(ctx, s);
    }
    // Without FVER the file is refused.
    Bytes file = aifc_file("NONE", samples);
    // Byte 12 is where the first chunk's name stands, after FORM, the size and AIFC. Only the name
    // changes, so the sizes remain valid and the lack of FVER is the sole difference from the file
    // that opens.
    std::memcpy(file.data() + 12, "XVER", 4);
    const std::string f = path("nofver.aifc");
    std::ofstream(f, std::ios::binary).write(reinterpret_cast<const char *>(file.data()), file.size());
    EXPECT_EQ(open(f), nullptr);
}

// Checks where the samples begin in both layouts and that uncommon rates keep their value: 5563
// and 7418 Hz must be written exactly, and map back to the same constants on opening.
TEST_F(SoundTest, WrittenIffLayoutsAndRates)
{
    const struct {
        const char *code;
        const char *name;
        uint32_t offset;
        int32_t rate;
        const char *hertz;
    } cases[] = {{"AIFF", "w.aiff", 574, MMOS_RATE_5563, "5563"},
                 {"AIFC", "w.aifc", 846, MMOS_RATE_7418, "7418"},
                 {"AIFF", "x.aiff", 574, MMOS_RATE_44100, "44100"}};
    for (const auto &c : cases) {
        const std::string f = path(c.name);
        mmos_sound *s = create(f, c.code, c.rate, MMOS_MONO16, MMOS_LINEAR);
        ASSERT_NE(s, nullptr);
        Bytes data(2 * 33);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = uint8_t(i * 5);
        const Bytes written = data;
        ASSERT_EQ(write(s, data, c.rate, MMOS_MONO16), 0);
        mmosod(ctx, s);
        Bytes file = file_bytes(f);
        // The samples are the last thing in the file, so its size is the offset plus 66 bytes: 640
        // for AIFF and 912 for AIFC.
        ASSERT_EQ(file.size(), c.offset + written.size());
        EXPECT_EQ(be32(file, 4), file.size() - 8);
        EXPECT_EQ(trim(run("sox --i -r " + f)), c.hertz) << c.name;
        std::string raw = run("sox " + f + " -t raw -e signed -b 16 -L -");
        Bytes little = written; // written in machine (little-endian) order
        EXPECT_EQ(Bytes(raw.begin(), raw.end()), little) << c.name;
        mmos_sound *back = open(f);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->attributes.rate, c.rate);
        mmosod(ctx, back);
    }
}

namespace {

// Reads the process's peak resident size in kB from Linux's VmHWM line, or -1 if there is none.
// The peak does not fall when memory is freed, so the difference between two calls shows even a
// buffer that is already gone.
long peak_rss_kb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// An AU file of 8-bit linear sound with no room for a text: 24-byte header, then `bytes`
// of data whose every 4096th byte is numbered (the rest a hole of zeros).
void big_au(const std::string &path, uint32_t bytes)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    const uint8_t h[24] = {'.', 's', 'n', 'd', 0, 0, 0, 24, uint8_t(bytes >> 24), uint8_t(bytes >> 16),
                           uint8_t(bytes >> 8), uint8_t(bytes), 0, 0, 0, 2, 0, 0, 0x1F, 0x40, 0, 0, 0, 1};
    std::fwrite(h, 1, 24, f);
    // The mark is the block number modulo 256, so data moved by whole blocks is noticed. Seeking
    // past the end leaves holes, which spares writing hundreds of megabytes.
    for (uint32_t at = 0; at < bytes; at += 4096) {
        std::fseek(f, long(24 + at), SEEK_SET);
        uint8_t mark = uint8_t(at / 4096);
        std::fwrite(&mark, 1, 1, f);
    }
    std::fclose(f);
    // The last mark lies at the start of its block, so the file is extended here to the length its
    // header announces.
    truncate(path.c_str(), off_t(24) + bytes);
}

// Samples the marks written by big_au, with offset telling where the data should start now. A
// missing file or a short one gives false, as fgetc then returns EOF, which no mark equals.
bool marks_at(const std::string &path, uint32_t offset, uint32_t bytes)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    bool ok = f != nullptr;
    // Looks at one block in 97 to stay quick. As 97 is odd the expected marks keep changing: 0,
    // 97, 194, then 291 - 256 = 35.
    for (uint32_t at = 0; ok && at < bytes; at += 4096 * 97) {
        std::fseek(f, long(offset + at), SEEK_SET);
        ok = std::fgetc(f) == int(uint8_t(at / 4096));
    }
    if (f)
        std::fclose(f);
    return ok;
}

} // namespace

// Setting a text on a file with a 24-byte header shifts 256 MB of data by 512 bytes. Peak memory
// may grow by less than 32 MB, so loading the block whole would fail.
TEST_F(SoundTest, MovingALargeAuDataBlockKeepsMemoryBounded)
{
    const uint32_t bytes = 256u << 20;
    const std::string f = path("big.au");
    big_au(f, bytes);
    mmos_sound *s = open(f);
    ASSERT_NE(s, nullptr);
    // Measured after opening, so only what set_text needs is counted.
    const long before = peak_rss_kb();
    ASSERT_EQ(set_text(s, "large"), 0);
    const long grown = peak_rss_kb() - before;
    mmosod(ctx, s);
    EXPECT_LT(grown, 32 * 1024) << "kB of peak memory for moving 256 MB";
    EXPECT_EQ(std::filesystem::file_size(f), 536u + bytes);
    EXPECT_TRUE(marks_at(f, 536, bytes));
    EXPECT_EQ(run("soxi -s " + f), std::to_string(bytes) + "\n");
}

// Kills a child process in the middle of a text change and checks that the file is complete in its
// old form or its new one, never a mixture.
TEST_F(SoundTest, AKilledTextChangeLeavesTheOldFileWhole)
{
    const uint32_t bytes = 192u << 20;
    const std::string f = path("kill.au");
    big_au(f, bytes);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        mmos_sound *s = open(f);
        set_text(s, "never");
        // Leaves without running the exit handlers and test teardown that the child inherited from
        // its parent.
        _exit(0);
    }
    // The 30 ms let the child get under way. How far it gets depends on the machine, so both
    // outcomes below have to be accepted.
    usleep(30000);
    kill(child, SIGKILL);
    int status = 0;
    // Waits until the child is really gone, so nothing can still be writing when the file is
    // examined.
    waitpid(child, &status, 0);
    // Either the old file, untouched, or (had the child finished first) the whole new one.
    const Bytes head = [&] {
        Bytes h(24);
        std::ifstream(f, std::ios::binary).read(reinterpret_cast<char *>(h.data()), 24);
        return h;
    }();
    // The data offset in the header tells which version is there: 24 is the old layout, 536 the
    // one with room for a text.
    if (be32(head, 4) == 24) {
        EXPECT_EQ(std::filesystem::file_size(f), 24u + bytes);
        EXPECT_TRUE(marks_at(f, 24, bytes));
    } else {
        EXPECT_EQ(be32(head, 4), 536u);
        EXPECT_TRUE(marks_at(f, 536, bytes));
    }
}

// Decodes packed files made by sox, mono and stereo, and expects 8-bit frames equal to the high
// bytes of sox's own 16-bit decoding.
TEST_F(SoundTest, SoxMsAdpcmDecodesAsSoxDoes)
{
    for (int channels : {1, 2}) {
        const std::string src = path("src.wav"), adpcm = path("adpcm" + std::to_string(channels) + ".wav");
        ASSERT_EQ(std::system(("sox -n -r 11025 -c " + std::to_string(channels) + " -b 16 " + src +
                               " synth 1.3 sine 300-2000 vol 0.8 && sox " + src + " -e ms-adpcm " + adpcm)
                                  .c_str()),
                  0);
        mmos_sound *s = open(adpcm);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->attributes.format, channels == 1 ? MMOS_MONO8 : MMOS_STEREO8);
        EXPECT_EQ(s->attributes.compression, MMCM_MSAD);
        const std::string wide = run("sox " + adpcm + " -t raw -e signed -b 16 -L -");
        Bytes got = frames(s);
        // sox decodes the last block whole; the fact chunk's count ends the sound earlier.
        ASSERT_LE(got.size() * 2, wide.size());
        // Each 8-bit sample here stands against two bytes from sox, hence the doubling. The
        // shortfall must stay under 2048 samples per channel, so that losing much more than the
        // tail of a block is noticed.
        ASSERT_GT(got.size() * 2 + 2 * 2048 * channels, wide.size());
        size_t differ = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            int16_t v;
            std::memcpy(&v, wide.data() + 2 * i, 2);
            // Mismatches are counted and checked once, so a broken decoder gives one number and
            // not thousands of messages.
            differ += int8_t(got[i]) != (v >> 8);
        }
        EXPECT_EQ(differ, 0u) << channels;
        // Reading from a later frame gives the same frames as reading through.
        mmos_format_record f{};
        // Packed data is decoded in blocks, so starting at frame 1000 tests finding the right
        // place inside the sound. In stereo that is byte 2000 of the decoded frames.
        ASSERT_EQ(mmosost(ctx, s, &f, 1000, MMOS_READ), 0);
        Bytes later(50 * channels);
        ASSERT_EQ(mmosoft(ctx, s, 50, later.data()), 0);
        ASSERT_EQ(mmosofs(ctx, s), 0);
        EXPECT_EQ(later, Bytes(got.begin() + 1000 * channels, got.begin() + 1050 * channels));
        mmosod(ctx, s);
    }
}

// Writes one second of a sine as packed sound, then checks the header, the opinion of two outside
// tools, and the quality after decoding.
TEST_F(SoundTest, WrittenMsAdpcmIsReadBySoxAndFfprobe)
{
    const std::string f = path("packed.wav");
    mmos_sound_attributes r = request(f, "WAVE");
    r.mask |= MMOS_ATTR_ACCESS | MMOS_ATTR_COMPRESSION;
    r.access = MMOS_CREATE;
    r.compression = MMCM_MSAD;
    mmos_sound *s = mmosoc(ctx, &r);
    ASSERT_NE(s, nullptr);
    Bytes data(11025);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(int8_t(100 * std::sin(double(i) * 0.07)));
    const Bytes written = data;
    ASSERT_EQ(write(s, data, MMOS_RATE_11025, MMOS_MONO8), 0);
    mmosod(ctx, s);
    Bytes file = file_bytes(f);
    // Guards the fixed offsets read below, which reach up to byte 86.
    ASSERT_GT(file.size(), 90u);
    // The offsets add up: 12 bytes of RIFF header, 8 + 50 of fmt chunk and 12 of fact chunk put
    // the data chunk at 82. The fact chunk's frame count is its last field, at 78.
    EXPECT_EQ(std::string(file.begin() + 82, file.begin() + 86), "data");
    EXPECT_EQ(le32(file, 16), 50u);
    EXPECT_EQ(le32(file, 78), 11025u);
    // Both tools run at warning level, so empty output means that neither objected to the file.
    EXPECT_EQ(run("sox -V2 " + f + " -n 2>&1"), "");
    EXPECT_EQ(run("ffprobe -v warning " + f + " 2>&1"), "");
    const std::string wide = run("sox " + f + " -t raw -e signed -b 16 -L -");
    mmos_sound *back = open(f);
    ASSERT_NE(back, nullptr);
    Bytes got = frames(back);
    ASSERT_EQ(got.size(), 11025u);
    // The packed file ends on a whole block, so sox may give more samples than were written, while
    // the handler stops at the count in the fact chunk.
    ASSERT_LE(got.size() * 2, wide.size());
    double noise = 0, signal = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        int16_t v;
        std::memcpy(&v, wide.data() + 2 * i, 2);
        EXPECT_EQ(int8_t(got[i]), v >> 8) << i;
        signal += double(int8_t(written[i])) * int8_t(written[i]);
        noise += double(int8_t(got[i]) - int8_t(written[i])) * (int8_t(got[i]) - int8_t(written[i]));
    }
    // The packing loses detail, so the result is judged by its signal-to-noise ratio: above 20 dB
    // means that the signal has over 100 times the power of the error.
    EXPECT_GT(10 * std::log10(signal / noise), 20.0);
    mmosod(ctx, back);
}
