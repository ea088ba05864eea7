// The import and export dialogs on the headless window system, driven by the events a person's
// clicks post: each member's accepted request is opened by its own library (an image read and
// one written, which ImageMagick identifies; a sound read and one written, which soxi reads;
// a video identified); OK stays off without a file name; the client source's fetch; the sound
// export's mu-law leaves out 16-bit data; a codec without a quality leaves the quality out.
#include "widget_support.h"

#include "mm_sound.h"
#include "run_command.h"

#include <cstring>
#include <list>
#include <string>
#include <vector>

using mwtest::WidgetHost;

namespace {

class Dialogs : public WidgetHost {
protected:
    void SetUp() override
    {
        WidgetHost::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(mmosst(cx, nullptr), 0);
        ASSERT_EQ(mmmwst(cx), 0);
    }
    void TearDown() override
    {
        mmmwsd(cx);
        mmossd(cx);
        WidgetHost::TearDown();
    }
    void post(ui_view *view, uint32_t code, uintptr_t value = 0)
    {
        ui_event e{};
        e.word[0] = code;
        e.word[1] = reinterpret_cast<uintptr_t>(view);
        e.word[2] = value;
        // Queued as the toolkit queues what a control reports, for the run to take in turn.
        ASSERT_EQ(uiezEnqueueDerived(cx, &e), 0);
    }
    void type(mmio_dialog *d, const std::string &text)
    {
        mmio_view v{};
        ASSERT_EQ(mmio_describe(d, &v), 0);
        const ut_tkstring t{const_cast<char *>(text.c_str()), -1, 0};
        ASSERT_EQ(mmtufs_fieldset(cx, v.file_field, &t), 0);
    }
    // The items a pop list shows.
    std::vector<std::string> items(ui_view *list)
    {
        std::vector<std::string> out;
        ui_poplist_attrs a{};
        a.mask = UIPLA_ITEMS;
        if (!list || uiplg(cx, list, &a) != 0)
            return out;
        for (int32_t i = 0; i < a.itemcnt; ++i)
            out.emplace_back(a.items[i].text ? a.items[i].text : "");
        uiplf(cx, &a);
        return out;
    }
    // The first item that starts with the text.
    int32_t index_of(ui_view *list, const std::string &text)
    {
        const std::vector<std::string> all = items(list);
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i].compare(0, text.size(), text) == 0)
                return int32_t(i);
        ADD_FAILURE() << "no " << text << " in the list";
        return -1;
    }
    // Runs the dialog once cancelled, so that its lists are filled and can be read.
    template <class Run> void fill_lists(mmio_dialog *d, Run run)
    {
        mmio_view v{};
        mmio_describe(d, &v);
        post(v.cancel, UIEV_BUTTON_PRESSED);
        int32_t cancelled = 0;
        ASSERT_EQ(run(cx, d, &cancelled), 0);
        EXPECT_EQ(cancelled, 1);
    }
    std::string make(const std::string &command, const std::string &name)
    {
        int status = 0;
        imtest::sh(command + " '" + path(name) + "' 2>/dev/null", &status);
        EXPECT_EQ(status, 0) << command;
        return path(name);
    }
};

TEST_F(Dialogs, AnImageImportIsReadAndAnImageExportIsWrittenAsChosen)
{
    const std::string bmp = path("in.bmp");
    run_command("convert -size 30x20 gradient:red-blue BMP3:'" + bmp + "'");
    mmii_kind k{};
    mmio_dialog *d = mmiic(cx, nullptr, &k);
    ASSERT_NE(d, nullptr);
    mmio_view v{};
    ASSERT_EQ(mmio_describe(d, &v), 0);
    type(d, bmp);
    post(v.ok, UIEV_BUTTON_PRESSED);
    int32_t cancelled = -1;
    ASSERT_EQ(mmiiru(cx, d, &cancelled), 0);
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(items(v.format).front(), "Automatic");
    EXPECT_EQ(items(v.quality), (std::vector<std::string>{"Excellent", "Very good", "Good", "Fair", "Poor"}));
    mmii_kind got{};
    got.mask = MMIO_REQUEST;
    ASSERT_EQ(mmiig(cx, d, &got), 0);
    EXPECT_EQ(got.request.mask & MMOI_RQ_CODE, 0u) << "automatic recognition";
    EXPECT_EQ(got.quality, 127);
    EXPECT_EQ(got.request.storage.kind, uint32_t(MMRP_FILE));
    ui_image_source *image = mmoisc(cx, &got.request);
    ASSERT_NE(image, nullptr) << "the image library opens the request";
    mmiif(cx, &got);
    mmiid(cx, d);

    // Exported as TIFF with the first compression the format takes for 24-bit RGB.
    mmie_kind e{};
    d = mmiec(cx, nullptr, &e);
    ASSERT_NE(d, nullptr);
    fill_lists(d, mmieru);
    ASSERT_EQ(mmio_describe(d, &v), 0);
    const int32_t tiff = index_of(v.format, "TIFF");
    type(d, path("out.tif"));
    post(v.format, UIEV_POPLIST_VALUE, uintptr_t(tiff));
    ASSERT_EQ(mmieru(cx, d, &cancelled), 0);
    // The format's lists are rebuilt for TIFF; now the data type.
    const int32_t rgb = index_of(v.datatype, "24-bit RGB");
    type(d, path("out.tif"));
    post(v.format, UIEV_POPLIST_VALUE, uintptr_t(tiff));
    post(v.datatype, UIEV_POPLIST_VALUE, uintptr_t(rgb));
    post(v.ok, UIEV_BUTTON_PRESSED);
    ASSERT_EQ(mmieru(cx, d, &cancelled), 0);
    EXPECT_EQ(cancelled, 0);
    mmie_kind out{};
    out.mask = MMIO_REQUEST;
    ASSERT_EQ(mmieg(cx, d, &out), 0);
    EXPECT_STREQ(out.request.code, "TIFF");
    EXPECT_EQ(out.request.kind, 512);
    ui_image_sink *sink = mmoikc(cx, &out.request);
    ASSERT_NE(sink, nullptr) << "the image library takes the request";
    EXPECT_EQ(uiimcp(cx, sink, image, nullptr, nullptr, nullptr), 0);
    uiimkd(cx, sink);
    EXPECT_EQ(run_command("identify -format '%m %wx%h' '" + path("out.tif") + "' 2>/dev/null"), "TIFF 30x20");
    mmief(cx, &out);
    mmied(cx, d);
    uiimsd(cx, image);
}

TEST_F(Dialogs, ACodecWithoutAQualityLeavesTheQualityOut)
{
    mmie_kind e{};
    mmio_dialog *d = mmiec(cx, nullptr, &e);
    ASSERT_NE(d, nullptr);
    fill_lists(d, mmieru);
    mmio_view v{};
    ASSERT_EQ(mmio_describe(d, &v), 0);
    auto enabled = [&](ui_view *view) {
        ui_view_attrs a{};
        a.mask = 0x1000;
        EXPECT_EQ(uivwg(cx, view, &a), 0);
        return a.enabled;
    };
    const struct {
        const char *format, *codec;
        bool quality;
    } table[] = {{"TIFF", "Quendal LZW", false}, {"JFIF", "Quendal JPEG", true}};
    for (const auto &t : table) {
        const int32_t format = index_of(v.format, t.format);
        post(v.format, UIEV_POPLIST_VALUE, uintptr_t(format));
        post(v.cancel, UIEV_BUTTON_PRESSED);
        int32_t cancelled = -1;
        ASSERT_EQ(mmieru(cx, d, &cancelled), 0);
        const int32_t codec = index_of(v.codec, t.codec);
        type(d, path("q.img"));
        post(v.format, UIEV_POPLIST_VALUE, uintptr_t(format));
        post(v.codec, UIEV_POPLIST_VALUE, uintptr_t(codec));
        post(v.ok, UIEV_BUTTON_PRESSED);
        ASSERT_EQ(mmieru(cx, d, &cancelled), 0);
        EXPECT_EQ(cancelled, 0);
        mmie_kind out{};
        out.mask = MMIO_REQUEST;
        ASSERT_EQ(mmieg(cx, d, &out), 0);
        EXPECT_EQ((out.request.mask & MMOI_WQ_QUALITY) != 0, t.quality) << t.codec;
        EXPECT_EQ(enabled(v.quality) != 0, t.quality) << t.codec;
        mmief(cx, &out);
    }
    mmied(cx, d);
}

TEST_F(Dialogs, SoundAndVideoRequestsOpenInTheirLibraries)
{
    const std::string wav = path("in.wav");
    run_command("sox -r 11025 -n -c 1 -b 8 '" + wav + "' synth 0.2 sine 440");
    mmsi_kind k{};
    mmio_dialog *d = mmsic(cx, nullptr, &k);
    ASSERT_NE(d, nullptr);
    mmio_view v{};
    ASSERT_EQ(mmio_describe(d, &v), 0);
    type(d, wav);
    post(v.ok, UIEV_BUTTON_PRESSED);
    int32_t cancelled = -1;
    ASSERT_EQ(mmsiru(cx, d, &cancelled), 0);
    EXPECT_EQ(cancelled, 0);
    mmsi_kind got{};
    got.mask = MMIO_REQUEST;
    ASSERT_EQ(mmsig(cx, d, &got), 0);
    mmos_sound *in = mmosoc(cx, &got.request);
    ASSERT_NE(in, nullptr) << "the sound library opens the request";
    mmsif(cx, &got);
    mmsid(cx, d);

    // Exported as WAV, 22 kHz 16-bit stereo linear: soxi reads what was written.
    mmse_kind e{};
    d = mmsec(cx, nullptr, &e);
    ASSERT_NE(d, nullptr);
    fill_lists(d, mmseru);
    ASSERT_EQ(mmio_describe(d, &v), 0);
    // Mu-law leaves out the 16-bit data types.
    const int32_t wave = index_of(v.format, "WAV ");
    const int32_t with_mulaw = index_of(v.format, "AU ");
    ASSERT_GE(with_mulaw, 0);
    post(v.format, UIEV_POPLIST_VALUE, uintptr_t(with_mulaw));
    post(v.cancel, UIEV_BUTTON_PRESSED);
    ASSERT_EQ(mmseru(cx, d, &cancelled), 0);
    const int32_t mulaw = index_of(v.encoding, "Mu-law");
    post(v.format, UIEV_POPLIST_VALUE, uintptr_t(with_mulaw));
    post(v.encoding, UIEV_POPLIST_VALUE, uintptr_t(mulaw));
    post(v.cancel, UIEV_BUTTON_PRESSED);
    ASSERT_EQ(mmseru(cx, d, &cancelled), 0);
    for (const std::string &t : items(v.datatype))
        EXPECT_EQ(t.find("16-bit"), std::string::npos) << t;

    const std::string out = path("out.wav");
    type(d, out);
    post(v.format, UIEV_POPLIST_VALUE, uintptr_t(wave));
    post(v.cancel, UIEV_BUTTON_PRESSED);
    ASSERT_EQ(mmseru(cx, d, &cancelled), 0);
    const int32_t linear = index_of(v.encoding, "Linear");
    const int32_t stereo = index_of(v.datatype, "16-bit stereo");
    const int32_t rate = index_of(v.rate, "22 kHz");
    type(d, out);
    post(v.format, UIEV_POPLIST_VALUE, uintptr_t(wave));
    post(v.encoding, UIEV_POPLIST_VALUE, uintptr_t(linear));
    post(v.datatype, UIEV_POPLIST_VALUE, uintptr_t(stereo));
    post(v.rate, UIEV_POPLIST_VALUE, uintptr_t(rate));
    post(v.ok, UIEV_BUTTON_PRESSED);
    ASSERT_EQ(mmseru(cx, d, &cancelled), 0);
    EXPECT_EQ(cancelled, 0);
    mmse_kind made{};
    made.mask = MMIO_REQUEST;
    ASSERT_EQ(mmseg(cx, d, &made), 0);
    EXPECT_EQ(made.request.rate, MMOS_RATE_22050);
    EXPECT_EQ(made.request.format, MMOS_STEREO16);
    EXPECT_EQ(made.request.encoding, MMOS_LINEAR);
    mmos_sound *written = mmosoc(cx, &made.request);
    ASSERT_NE(written, nullptr) << "the sound library creates the request";
    EXPECT_EQ(mmoscp(cx, written, in, 0, -1, 0), 0);
    EXPECT_EQ(mmosod(cx, written), 0);
    EXPECT_EQ(run_command("for o in r c b; do soxi -$o '" + out + "'; done 2>&1 | tr '\\n' ' '"), "22050 2 16 ");
    mmsef(cx, &made);
    mmsed(cx, d);
    mmosod(cx, in);

    const std::string avi = make("ffmpeg -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=10 -t 1 -pix_fmt pal8 "
                                 "-c:v rawvideo",
                                 "in.avi");
    mmvi_kind vk{};
    d = mmvic(cx, nullptr, &vk);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(mmio_describe(d, &v), 0);
    type(d, avi);
    post(v.ok, UIEV_BUTTON_PRESSED);
    ASSERT_EQ(mmviru(cx, d, &cancelled), 0);
    mmvi_kind vgot{};
    vgot.mask = MMIO_REQUEST;
    ASSERT_EQ(mmvig(cx, d, &vgot), 0);
    mmov_video *video = mmovoc(cx, &vgot.request);
    EXPECT_NE(video, nullptr) << "the video library opens the request";
    if (video)
        mmovod(cx, video);
    mmvif(cx, &vgot);
    mmvid(cx, d);
}

TEST_F(Dialogs, EnterWithoutAFileNameDoesNotAccept)
{
    mmsi_kind k{};
    mmio_dialog *d = mmsic(cx, nullptr, &k);
    ASSERT_NE(d, nullptr);
    mmio_view v{};
    ASSERT_EQ(mmio_describe(d, &v), 0);
    ui_event enter{};
    enter.word[0] = UIEV_WIN_KEY;
    enter.word[1] = reinterpret_cast<uintptr_t>(v.window);
    enter.word[2] = 13;
    ASSERT_EQ(uiezEnqueueDerived(cx, &enter), 0);
    int32_t cancelled = -1;
    ASSERT_EQ(mmsiru(cx, d, &cancelled), 0);
    EXPECT_EQ(cancelled, 1) << "nobody accepted";
    ui_view_attrs a{};
    a.mask = 0x1000;
    ASSERT_EQ(uivwg(cx, v.ok, &a), 0);
    EXPECT_EQ(a.enabled, 0);
    mmsid(cx, d);
}

TEST_F(Dialogs, AResourceFileWithoutTheFileTypesMakesNoDialog)
{
    mmmwsd(cx);
    use_messages("DIRECTION to_right\nMSWINSIFILETYPE Sounds!*.wav!\n");
    ASSERT_EQ(mmmwst(cx), 0);
    mmii_kind image{};
    EXPECT_EQ(mmiic(cx, nullptr, &image), nullptr) << "no MSWINIIFILETYPE";
    mmsi_kind sound{};
    mmio_dialog *d = mmsic(cx, nullptr, &sound);
    EXPECT_NE(d, nullptr);
    mmsid(cx, d);
}

struct Client {
    int fetches = 0, releases = 0;
    int32_t abandon = 0;
    std::string path;
};
int32_t fetch(void *user, mmrp_descriptor *out, int32_t *abandoned)
{
    auto *c = static_cast<Client *>(user);
    ++c->fetches;
    *abandoned = c->abandon;
    if (!c->path.empty()) {
        out->kind = MMRP_FILE;
        out->u.path = mm_toolkit_string{const_cast<char *>(c->path.c_str()), -1, 0};
    }
    return 0;
}
void give_back(void *user, mmrp_descriptor *)
{
    ++static_cast<Client *>(user)->releases;
}

TEST_F(Dialogs, TheClientSourceFetchesAndReleasesItsLocation)
{
    const std::string wav = path("c.wav");
    run_command("sox -r 8000 -n -c 1 -b 8 '" + wav + "' synth 0.1 sine 440");
    Client client;
    mmsi_kind k{};
    k.mask = MMIO_CLIENT | MMIO_CLIENT_ENABLED;
    k.client_label = ut_tkstring{const_cast<char *>("From the form"), -1, 0};
    k.fetch = fetch;
    k.release = give_back;
    k.user = &client;
    k.client_enabled = 1;
    mmio_dialog *d = mmsic(cx, nullptr, &k);
    ASSERT_NE(d, nullptr);
    mmio_view v{};
    ASSERT_EQ(mmio_describe(d, &v), 0);
    // Abandoned with nothing: nothing else is called.
    client.abandon = 1;
    post(v.client_radio, UIEV_RADIO_CHECKED);
    post(v.client_button, UIEV_BUTTON_PRESSED);
    post(v.cancel, UIEV_BUTTON_PRESSED);
    int32_t cancelled = -1;
    ASSERT_EQ(mmsiru(cx, d, &cancelled), 0);
    EXPECT_EQ(client.fetches, 1);
    EXPECT_EQ(client.releases, 0);
    // Fetched: the location is copied, handed back, and accepted.
    client.abandon = 0;
    client.path = wav;
    post(v.client_radio, UIEV_RADIO_CHECKED);
    post(v.client_button, UIEV_BUTTON_PRESSED);
    post(v.ok, UIEV_BUTTON_PRESSED);
    ASSERT_EQ(mmsiru(cx, d, &cancelled), 0);
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(client.fetches, 2);
    EXPECT_EQ(client.releases, 1);
    mmsi_kind got{};
    got.mask = MMIO_REQUEST | MMIO_CLIENT;
    ASSERT_EQ(mmsig(cx, d, &got), 0);
    EXPECT_STREQ(got.client_label.text, "From the form");
    mmos_sound *s = mmosoc(cx, &got.request);
    EXPECT_NE(s, nullptr);
    if (s)
        mmosod(cx, s);
    mmsif(cx, &got);
    mmsid(cx, d);
}

} // namespace

// Each member's exports take only that member's dialog: another member's item would have its
// kind record read or filled in the wrong shape. The dialogs' own windows show the rows that
// member adds (its coding lists), none of another's.
TEST_F(Dialogs, EachMemberTakesOnlyItsOwnDialogAndShowsItsOwnLists)
{
    mmii_kind ii{};
    mmie_kind ie{};
    mmsi_kind si{};
    mmse_kind se{};
    mmvi_kind vi{};
    mmio_dialog *dialogs[] = {mmiic(cx, nullptr, &ii), mmiec(cx, nullptr, &ie), mmsic(cx, nullptr, &si),
                              mmsec(cx, nullptr, &se), mmvic(cx, nullptr, &vi)};
    for (mmio_dialog *d : dialogs)
        ASSERT_NE(d, nullptr);
    struct Lists {
        bool quality, datatype, compression, rate, encoding;
    };
    const Lists shown[] = {{true, false, false, false, false},
                           {true, true, true, false, false},
                           {false, false, false, false, false},
                           {false, true, true, true, true},
                           {false, false, false, false, false}};
    for (int m = 0; m < 5; ++m) {
        mmio_view v{};
        ASSERT_EQ(mmio_describe(dialogs[m], &v), 0);
        EXPECT_EQ(v.quality != nullptr, shown[m].quality) << m;
        EXPECT_EQ(v.datatype != nullptr, shown[m].datatype) << m;
        EXPECT_EQ(v.codec != nullptr, shown[m].compression) << m;
        EXPECT_EQ(v.rate != nullptr, shown[m].rate) << m;
        EXPECT_EQ(v.encoding != nullptr, shown[m].encoding) << m;
        for (int other = 0; other < 5; ++other) {
            const int32_t want = other == m ? 0 : 1;
            mmio_dialog *d = dialogs[other];
            EXPECT_EQ(m == 0 ? mmiis(cx, d, &ii) : m == 1 ? mmies(cx, d, &ie) : m == 2 ? mmsis(cx, d, &si)
                      : m == 3                  ? mmses(cx, d, &se)
                                                : mmvis(cx, d, &vi),
                      want)
                << m << " set on " << other;
            EXPECT_EQ(m == 0 ? mmiig(cx, d, &ii) : m == 1 ? mmieg(cx, d, &ie) : m == 2 ? mmsig(cx, d, &si)
                      : m == 3                  ? mmseg(cx, d, &se)
                                                : mmvig(cx, d, &vi),
                      want)
                << m << " get on " << other;
            if (want) {
                int32_t cancelled = -1;
                EXPECT_EQ(m == 0 ? mmiiru(cx, d, &cancelled) : m == 1 ? mmieru(cx, d, &cancelled)
                          : m == 2                      ? mmsiru(cx, d, &cancelled)
                          : m == 3                      ? mmseru(cx, d, &cancelled)
                                                        : mmviru(cx, d, &cancelled),
                          1);
                EXPECT_EQ(cancelled, -1);
            }
        }
    }
    mmiid(cx, dialogs[0]);
    mmied(cx, dialogs[1]);
    mmsid(cx, dialogs[2]);
    mmsed(cx, dialogs[3]);
    mmvid(cx, dialogs[4]);
}
