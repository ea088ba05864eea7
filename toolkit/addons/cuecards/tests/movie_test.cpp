// Movies named by a card play in the media widgets' player: the entry's video reference is
// found by the file search (the "_" variant first while "Sound On" is set), the player opens
// centred with the entry's caption as its title, a second request leaves it alone, and the
// player's close request destroys it.
#include "cue_fixture.h"

#include "mm_widgets.h"

#include <unistd.h>

using namespace lumbrisk;

namespace {

// Fixture that runs each test inside the scratch folder, so a video written there is found by its
// bare name. Each test deletes the card itself with uiccd.
class Movies : public CueCards {
protected:
    // The base set-up comes first, and the old directory is saved before chdir so that TearDown
    // can go back to it.
    void SetUp() override
    {
        CueCards::SetUp();
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        // Without a search path the file search looks in the current directory.
        ASSERT_EQ(chdir(folder.str().c_str()), 0);
    }
    void TearDown() override
    {
        CueCards::TearDown();
        EXPECT_EQ(chdir(cwd), 0);
    }
    // Writes a test-pattern clip at 10 frames a second, so its length identifies it: 1 second ends
    // at frame index 9, 2 seconds at 19. Needs ffmpeg on the path. The ASSERT leaves only this
    // helper, not the calling test.
    void video(const std::string &name, int seconds)
    {
        int status = 0;
        run_command("ffmpeg -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=10 -t " + std::to_string(seconds) +
                        " -pix_fmt pal8 -c:v rawvideo " + folder.file(name),
                    &status);
        ASSERT_EQ(status, 0);
    }
    // Starts the viewer with one card and three movies. In decimal, 777 is the title tag 0x0309,
    // 519 the video reference 0x0207 and 1034 its file attribute 0x040A. A function that returns a
    // value can't use ASSERT, so the tests check the result for null.
    viewer *show_cards()
    {
        EXPECT_EQ(uiccvst(cx, nullptr), 0);
        card = card_for(make(R"({"entries": [
          {"kind": "card", "name": "start", "body": [{"text": "Watch the film."}]},
          {"kind": "movie", "name": "intro", "body": [
            {"tag": 777}, {"text": "Introduction"}, {"end": 777},
            {"tag": 519, "attrs": [[1034, "intro.avi"]]}]},
          {"kind": "movie", "name": "silent", "body": [{"text": "no reference"}]},
          {"kind": "movie", "name": "lost", "body": [{"tag": 519, "attrs": [[1034, "lost.avi"]]}]}]})"));
        EXPECT_NE(card, nullptr);
        EXPECT_EQ(uiccvdi(cx, card), 0);
        return viewer_of(cx);
    }
    int32_t last_frame(viewer *v)
    {
        mmvp_view view{};
        mmvp_describe(static_cast<mmvp_player *>(v->movie), &view);
        return view.last;
    }

    char cwd[4096];
    uicc_card *card = nullptr;
};

TEST_F(Movies, AMovieOpensCentredWithItsCaptionAndClosesOnRequest)
{
    video("intro.avi", 1);
    viewer *v = show_cards();
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(v->flags & VF_MOVIES) << "the widget library started (mm20 names its resource folder)";
    ASSERT_EQ(play_movie(v, "intro"), 0);
    ASSERT_NE(v->movie, nullptr);
    EXPECT_EQ(last_frame(v), 9) << "intro.avi itself: no intro_.avi is there";
    mmmw_attributes a{};
    a.mask = MMMW_POSITION | MMMW_SIZE | MMMW_TITLE;
    ASSERT_EQ(mmmwg(cx, v->movie, &a), 0);
    EXPECT_STREQ(a.title.text, "Introduction");
    EXPECT_EQ(a.x, (screen_width(cx) - a.width) / 2);
    EXPECT_EQ(a.y, (screen_height(cx) - a.height) / 2);
    mmmwf(cx, &a);
    void *open = v->movie;
    EXPECT_EQ(play_movie(v, "intro"), 0);
    EXPECT_EQ(v->movie, open) << "a second request leaves the open player alone";
    mmvp_view view{};
    mmvp_describe(static_cast<mmvp_player *>(v->movie), &view);
    ui_event close{};
    // The close request is delivered directly to the player's window, and the viewer's pointers
    // must already be null before pump runs.
    close.word[0] = UIEV_WIN_CLOSED;
    close.word[1] = reinterpret_cast<uintptr_t>(view.window);
    uiedwn(cx, view.window, &close);
    EXPECT_EQ(v->movie, nullptr);
    EXPECT_EQ(v->movie_video, nullptr);
    pump();
    EXPECT_EQ(uiccd(cx, card), 0);
}

TEST_F(Movies, SoundOnPrefersTheUnderscoreFile)
{
    video("intro.avi", 1);
    video("intro_.avi", 2);
    viewer *v = show_cards();
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(v->flags & VF_SOUND_ON);
    ASSERT_EQ(play_movie(v, "intro"), 0);
    EXPECT_EQ(last_frame(v), 19) << "intro_.avi";
    close_movie(v);
    // intro_.avi is still in the folder here, so only the cleared flag can make the search choose
    // intro.avi.
    v->flags &= ~uint32_t(VF_SOUND_ON);
    ASSERT_EQ(play_movie(v, "intro"), 0);
    EXPECT_EQ(last_frame(v), 9) << "intro.avi";
    close_movie(v);
    pump();
    EXPECT_EQ(uiccd(cx, card), 0);
}

TEST_F(Movies, NoReferenceGives1AndAFileNotFoundGives4117)
{
    viewer *v = show_cards();
    ASSERT_NE(v, nullptr);
    // The entry has text but no video reference, so play_movie gives 1 before any file search. For
    // "lost" the search's own status comes back unchanged.
    EXPECT_EQ(play_movie(v, "silent"), 1);
    EXPECT_EQ(play_movie(v, "lost"), 4117);
    EXPECT_EQ(v->movie, nullptr);
    // play_movie tests this flag before it reads the entry, so even the valid "intro" gives 14.
    v->flags &= ~uint32_t(VF_MOVIES);
    EXPECT_EQ(play_movie(v, "intro"), 14);
    v->flags |= VF_MOVIES;
    EXPECT_EQ(uiccd(cx, card), 0);
}

} // namespace
