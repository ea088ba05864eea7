// The viewer through its interface: starts and stops counted, the preferences file read and
// written byte for byte, going from card to card and back, host commands reaching the host as
// event 0x4101, the launch button starting only the product's own programs, and the Options
// dialog's OK and Cancel.
#include "cue_fixture.h"

#include "mm_widgets.h"
#include "ut_quark.h"
#include "wave.h"
#include "win.h"
#include "win_dc.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <tuple>

using namespace lumbrisk;

namespace {

// Card document shared by the navigation and Options tests. The start card holds a link to the
// "tip" pop-up and two buttons, "To A" before "Help"; tests find them by this order, so a button
// put in front would break them. Attribute 1281 selects what a button does: in these tests 0 opens
// a card, 1 a topic, 2 a movie, 3 sends a host command and 4 launches a program. Card A's button
// leaves it out and still opens a card. Card B has no button, so the path start, A, B ends there.
const char *kCards = R"({"entries": [
  {"kind": "card", "name": "start", "body": [
    {"text": "Welcome to the cards. "},
    {"tag": 515, "attrs": [[1033, "tip"]]}, {"text": "A tip"}, {"end": 515},
    {"tag": 514, "attrs": [[1028, "A"], [1281, 0]]}, {"text": "To A"}, {"end": 514},
    {"tag": 514, "attrs": [[1028, "help topic"], [1281, 3]]}, {"text": "Help"}, {"end": 514}]},
  {"kind": "card", "name": "A", "body": [
    {"tag": 514, "attrs": [[1028, "B"]]}, {"text": "To B"}, {"end": 514}]},
  {"kind": "card", "name": "B", "body": [{"text": "Card B"}]},
  {"kind": "popup", "name": "tip", "body": [{"text": "A short tip for the link."}]}
]})";

// Client data for record_event. The three vectors grow together, so index i in each describes the
// same event. The tests declare it before the card and keep it alive until uiccd, because the
// callback writes through the raw pointer.
struct recorded {
    std::vector<uintptr_t> codes, quarks;
    std::vector<uicc_card *> cards;
};

int record_event(ut_context *, ui_event *event, void *data)
{
    // The words are copied out here, so the tests can check them after the event itself has gone:
    // word 0 is the code, word 1 the card, word 2 the quark of a host command.
    auto *r = static_cast<recorded *>(data);
    r->codes.push_back(event->word[0]);
    r->cards.push_back(reinterpret_cast<uicc_card *>(event->word[1]));
    r->quarks.push_back(event->word[2]);
    return 0;
}

class Viewer : public CueCards {
protected:
    viewer *v() { return viewer_of(cx); }
    // A whole click as the view would see it: the pointer moves there first, then presses and
    // releases at the same point. The pump at the end lets the resulting work finish, so callers
    // can check the viewer's state on the next line.
    void click(ui_view *view, ui_point at)
    {
        pointer(cx, view, UIEV_MOTION, at.x, at.y);
        pointer(cx, view, UIEV_BUTTON_DOWN, at.x, at.y);
        pointer(cx, view, UIEV_BUTTON_UP, at.x, at.y);
        pump();
    }
    // Hands the window the event a toolbar button would cause, without needing the button's
    // position on the screen. It does not check whether the command is enabled; tests look at that
    // separately with enabled().
    void toolbar_command(ui_window *window, uint16_t id)
    {
        ui_event e{};
        e.word[0] = UIEV_WIN_TOOLBAR_COMMAND;
        e.word[1] = reinterpret_cast<uintptr_t>(window);
        e.word[2] = id;
        uiedwn(cx, window, &e);
        pump();
    }
    // Returns the file's exact bytes. A missing file gives an empty vector, so comparing the
    // result with prefs() also fails when nothing was written.
    std::vector<uint8_t> prefs_file()
    {
        std::ifstream in(folder.file("cuepref.res"), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    void write_prefs(const std::vector<uint8_t> &bytes)
    {
        // The stream is a temporary, destroyed at the end of this statement, so the bytes are
        // flushed and the file closed before a viewer starts and reads it. Opening it also
        // truncates whatever an earlier stop left behind.
        std::ofstream(folder.file("cuepref.res"), std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    }
};

// Builds the preferences file a viewer is expected to read and write. After a two-byte length come
// four entries of tag and big-endian 16-bit value, then four of tag and single byte. The length
// leaves itself out: 4 * 4 + 4 * 3 = 28, which is 0x1C, for 30 bytes in all. A width of 333 is
// 0x014D and is stored as 01 4D. A last byte of 0 means text size 1, and 1 means text size 2.
std::vector<uint8_t> prefs(int16_t x, int16_t y, int16_t w, int16_t h, uint8_t text, uint8_t sound, uint8_t on,
                           uint8_t large)
{
    // The cast to uint16_t comes before the shift so that a negative coordinate gives its plain
    // two's complement bytes: -1 becomes FF FF.
    auto hi = [](int16_t n) { return uint8_t(uint16_t(n) >> 8); };
    auto lo = [](int16_t n) { return uint8_t(n); };
    return {0x00, 0x1C, 0x10, 0x01, hi(x), lo(x), 0x10, 0x02, hi(y), lo(y), 0x10, 0x03, hi(w), lo(w), 0x10, 0x04,
            hi(h), lo(h), 0x20, 0x01, text, 0x20, 0x02, sound, 0x20, 0x03, on, 0x30, 0x01, large};
}

// Follows the start count: two starts make it 2, the first stop leaves 1 and the main window
// survives, the second reaches 0 and the viewer is gone. A third stop has nothing to end and
// answers 9.
TEST_F(Viewer, TwoStartsAndOneStopKeepTheViewerAndTheSecondStopEndsIt)
{
    ASSERT_EQ(uiccvst(cx, nullptr), 0);
    ASSERT_EQ(uiccvst(cx, nullptr), 0);
    uicc_card *card = card_for(make(kCards));
    ASSERT_NE(card, nullptr);
    ASSERT_EQ(uiccvdi(cx, card), 0);
    EXPECT_EQ(uiccvsh(cx), 0);
    ASSERT_NE(v(), nullptr);
    EXPECT_NE(v()->main, nullptr);
    EXPECT_EQ(uiccd(cx, card), 0);
    EXPECT_EQ(uiccvsh(cx), 0);
    EXPECT_EQ(v(), nullptr);
    EXPECT_EQ(uiccvsh(cx), 9);
    uicc_card_attrs a{};
    // The card was already given to uiccd, so this call has to notice the missing viewer and
    // answer 9 before it makes any use of the card pointer.
    EXPECT_EQ(uiccg(cx, card, &a), 9);
}

TEST_F(Viewer, TheUnsupportedFieldIsRefusedAndACardWithoutItsFileIsNone)
{
    uicc_viewer_attrs bad{};
    // The same mask bit gets a different answer from each call: starting refuses it with 14 and
    // leaves no viewer behind, while setting attributes on a running viewer answers 4. An empty
    // mask there is an error of its own, 6.
    bad.mask = 0x2;
    EXPECT_EQ(uiccvst(cx, &bad), 14);
    EXPECT_EQ(v(), nullptr);
    ASSERT_EQ(uiccvst(cx, nullptr), 0);
    uicc_card_attrs a{};
    // The mask names a field other than the file, so no card can be made from it and the result is
    // null.
    a.mask = 0x2;
    EXPECT_EQ(uiccc(cx, &a), nullptr);
    EXPECT_EQ(uiccvs(cx, &bad), 4);
    uicc_viewer_attrs none{};
    EXPECT_EQ(uiccvs(cx, &none), 6);
    uicc_card *card = card_for(make(kCards));
    ASSERT_NE(card, nullptr);
    uicc_card_attrs got{};
    got.mask = 0x3;
    ASSERT_EQ(uiccg(cx, card, &got), 0);
    EXPECT_EQ(std::string(got.file_name.text), folder.file("cards.ccml"));
    EXPECT_STREQ(got.product, "zj");
    EXPECT_STREQ(got.version, "10");
    // Called after the last look at the file name, product and version, since it releases what
    // uiccg filled into the structure.
    EXPECT_EQ(uiccf(cx, &got), 0);
    EXPECT_EQ(uiccd(cx, card), 0);
}

// Each row writes a file, starts a viewer on it and compares the fields. Reading stops at the
// first malformed entry: values before it are kept, and that entry and the ones after it stay at
// their defaults.
TEST_F(Viewer, PreferencesAreReadAsFarAsTheyAreWellFormed)
{
    struct row {
        const char *what;
        std::vector<uint8_t> bytes;
        int16_t x, y, w, h;
        uint32_t options;
        int32_t size;
    };
    auto fourth_bad = prefs(11, 22, 333, 444, 0, 0, 0, 1);
    // Byte 15 is the second tag byte of the height: 2 bytes of length, then 4 each for x, y and
    // width, put the height's tag at 14 and 15. So x, y and width are still taken from the file,
    // while height falls back to 430 and the options and text size to their defaults.
    fourth_bad[15] = 0x05;
    auto long_word = prefs(11, 22, 333, 444, 0, 0, 0, 1);
    // The length says 29 and one byte is added so that the file really is that long. The word
    // agrees with the file and is still refused, which leaves the whole file unused.
    long_word[1] = 29;
    long_word.push_back(0);
    ASSERT_EQ(uiccvst(cx, nullptr), 0);
    // The default position is taken from a viewer started before any row is written, so the
    // expected values need no fixed coordinates. Width 280 and height 430 are written out in the
    // rows.
    const int16_t dx = v()->x, dy = v()->y;
    ASSERT_EQ(uiccvsh(cx), 0);
    const row rows[] = {
        {"whole", prefs(11, 22, 333, 444, 0, 1, 0, 1), 11, 22, 333, 444, VF_HOT_SOUND, 2},
        {"length word 29", long_word, dx, dy, 280, 430, VF_HOT_SOUND | VF_HOT_TEXT | VF_SOUND_ON, 1},
        {"fourth tag 0x10 0x05", fourth_bad, 11, 22, 333, 430, VF_HOT_SOUND | VF_HOT_TEXT | VF_SOUND_ON, 1},
    };
    for (const row &r : rows) {
        write_prefs(r.bytes);
        ASSERT_EQ(uiccvst(cx, nullptr), 0) << r.what;
        EXPECT_EQ(v()->x, r.x) << r.what;
        EXPECT_EQ(v()->y, r.y) << r.what;
        EXPECT_EQ(v()->width, r.w) << r.what;
        EXPECT_EQ(v()->height, r.h) << r.what;
        EXPECT_EQ(v()->flags & (VF_HOT_SOUND | VF_HOT_TEXT | VF_SOUND_ON), r.options) << r.what;
        EXPECT_EQ(v()->text_size, r.size) << r.what;
        // Removed before the stop, so the stop meets no file, and the next row is written afresh
        // whatever the stop leaves.
        std::filesystem::remove(folder.file("cuepref.res"));
        ASSERT_EQ(uiccvsh(cx), 0);
    }
}

// The file on disk is valid and holds a width of 333, so finding 280 shows that it was not read.
// It is then removed before the stop, so that its absence afterwards shows that nothing was
// written.
TEST_F(Viewer, WithoutCuePrefsNothingIsReadOrWritten)
{
    write_prefs(prefs(11, 22, 333, 444, 0, 0, 0, 1));
    unsetenv("CUE_PREFS");
    ASSERT_EQ(uiccvst(cx, nullptr), 0);
    EXPECT_EQ(v()->width, 280);
    EXPECT_EQ(v()->text_size, 1);
    std::filesystem::remove(folder.file("cuepref.res"));
    ASSERT_EQ(uiccvsh(cx), 0);
    EXPECT_FALSE(std::filesystem::exists(folder.file("cuepref.res")));
}

// By the time of the stop there is no window left to ask for its place, so the geometry has to be
// kept when the window closes. The comparison covers all 30 bytes: the place set below, the three
// options on and normal text.
TEST_F(Viewer, AMainWindowClosedBeforeTheStopIsSavedAsItWasWhenClosed)
{
    ASSERT_EQ(uiccvst(cx, nullptr), 0);
    uicc_card *card = card_for(make(kCards));
    ASSERT_EQ(uiccvdi(cx, card), 0);
    ui_window_attrs place{};
    // These two bits select position and size, so the four values below are applied and the other
    // window attributes are left alone.
    place.mask = 0x10 | 0x20;
    place.x = 40;
    place.y = 50;
    place.width = 300;
    place.height = 400;
    ASSERT_EQ(uiwns(cx, v()->main, &place), 0);
    ui_event close{};
    close.word[0] = UIEV_WIN_CLOSED;
    close.word[1] = reinterpret_cast<uintptr_t>(v()->main);
    uiedwn(cx, v()->main, &close);
    pump();
    EXPECT_EQ(v()->main, nullptr);
    EXPECT_EQ(uiccd(cx, card), 0);
    ASSERT_EQ(uiccvsh(cx), 0);
    EXPECT_EQ(prefs_file(), prefs(40, 50, 300, 400, 1, 1, 1, 0));
}

// Going from start to A and on to B remembers start, then A. The first Back returns to A, the
// second to start, and with nothing left to return to both commands are disabled again.
TEST_F(Viewer, StartThenAThenBThenBackTwiceLeavesBackAndMainMenuDisabled)
{
    ASSERT_EQ(uiccvst(cx, nullptr), 0);
    recorded events;
    uicc_card *card = card_for(make(kCards), record_event, &events);
    ASSERT_EQ(uiccvdi(cx, card), 0);
    pump();
    ui_view *bar = v()->main_toolbar;
    EXPECT_FALSE(enabled(cx, bar, CMD_BACK));
    EXPECT_FALSE(enabled(cx, bar, CMD_MAIN_MENU));
    // The button's centre is looked up again for every click, because each card lays out its own
    // items and a point from the card before may miss.
    click(v()->main_card, centre_of(cx, v()->main_card, ITEM_BUTTON));
    EXPECT_EQ(v()->current, "A");
    click(v()->main_card, centre_of(cx, v()->main_card, ITEM_BUTTON));
    EXPECT_EQ(v()->current, "B");
    EXPECT_TRUE(enabled(cx, bar, CMD_BACK));
    EXPECT_TRUE(enabled(cx, bar, CMD_MAIN_MENU));
    toolbar_command(v()->main, CMD_BACK);
    EXPECT_EQ(v()->current, "A");
    toolbar_command(v()->main, CMD_BACK);
    EXPECT_EQ(v()->current, "start");
    EXPECT_FALSE(enabled(cx, bar, CMD_BACK));
    EXPECT_FALSE(enabled(cx, bar, CMD_MAIN_MENU));
    // Main Menu from B pushes B, so Back shows it again
    click(v()->main_card, centre_of(cx, v()->main_card, ITEM_BUTTON));
    click(v()->main_card, centre_of(cx, v()->main_card, ITEM_BUTTON));
    toolbar_command(v()->main, CMD_MAIN_MENU);
    EXPECT_EQ(v()->current, "start");
    toolbar_command(v()->main, CMD_BACK);
    EXPECT_EQ(v()->current, "B");
    EXPECT_EQ(uiccd(cx, card), 0);
}

TEST_F(Viewer, AHostCommandButtonPostsItsQuarkAndTheEndOfTheDisplayFollows)
{
    ASSERT_EQ(uiccvst(cx, nullptr), 0);
    recorded events;
    uicc_card *card = card_for(make(kCards), record_event, &events);
    ASSERT_EQ(uiccvdi(cx, card), 0);
    pump();
    // the second button of the start card is the help command
    auto *view = card_view_of(cx, v()->main_card);
    // Stays at -1, -1 if the card has fewer than two buttons; the click then hits nothing and the
    // size check below fails.
    ui_point help{-1, -1};
    int buttons = 0;
    // The kind is tested first, so the counter advances on buttons alone and texts between them do
    // not shift the count. The point 11 pixels in from the item's corner lies inside the button.
    for (const cc_item &it : card_view_items(view))
        if (it.kind == ITEM_BUTTON && ++buttons == 2)
            help = {int16_t(it.x + 11), int16_t(it.y + 11)};
    click(v()->main_card, help);
    // Exactly one event at this point shows that the host command does not end the display by
    // itself. It also stops the test before the vectors are indexed.
    ASSERT_EQ(events.codes.size(), 1u);
    EXPECT_EQ(events.codes[0], uintptr_t(UICC_EV_HOST_COMMAND));
    EXPECT_EQ(events.cards[0], card);
    ut_tkstring text{const_cast<char *>("help topic"), -1, 0};
    ut_quark quark = nullptr;
    // The same text turned into a quark a second time must give the same quark, so the word from
    // the event can be compared as a plain value.
    ASSERT_EQ(utqks2q(cx, &text, &quark, 1, 0), 0);
    EXPECT_EQ(events.quarks[0], reinterpret_cast<uintptr_t>(quark));
    toolbar_command(v()->main, CMD_CLOSE);
    ASSERT_EQ(events.codes.size(), 2u);
    EXPECT_EQ(events.codes[1], uintptr_t(UICC_EV_DISPLAY_ENDED));
    EXPECT_EQ(uiccd(cx, card), 0);
}

// First the command lines that must be refused, then one program from the product's bin folder
// started through a real button. The refused lines that name a program would all create the file
// "stray", so its absence shows that none of them ran, beyond the 14 they return.
TEST_F(Viewer, ALaunchButtonStartsOnlyAProgramOfTheProductsOwnFolder)
{
    const std::string home = folder.file("home"), bin = home + "/bin", marker = folder.file("started"),
                      stray = folder.file("stray");
    std::filesystem::create_directories(bin);
    {
        std::ofstream script(bin + "/cuestub");
        // The stub writes its arguments to the marker file, which shows both that it ran and how
        // the command line was split.
        script << "#!/bin/sh\necho \"$@\" > " << marker << "\n";
    }
    // A file made through a stream has no execute permission, so without this the stub could not
    // be started.
    chmod((bin + "/cuestub").c_str(), 0755);
    setenv("QUENDAL_HOME", home.c_str(), 1);
    // The cases are a bare name found on the search path, an absolute path, a path climbing out of
    // the bin folder by "..", another bare name, and an empty line.
    const std::string refused[] = {
        "sh -c 'touch " + stray + "'",
        "/bin/sh -c 'touch " + stray + "'",
        "../../../bin/sh -c 'touch " + stray + "'",
        "touch " + stray,
        "",
    };
    std::vector<int> children;
    for (const std::string &line : refused)
        EXPECT_EQ(run_command_line(&children, line.c_str()), 14) << line;
    EXPECT_FALSE(std::filesystem::exists(stray));
    // a product program, through a card's launch button
    ASSERT_EQ(uiccvst(cx, nullptr), 0);
    uicc_card *card = card_for(make(R"({"entries": [{"kind": "card", "name": "start", "body": [
        {"tag": 514, "attrs": [[1028, "cuestub one \"two words\""], [1281, 4]]}, {"text": "Run"}, {"end": 514}]}]})"));
    ASSERT_EQ(uiccvdi(cx, card), 0);
    pump();
    click(v()->main_card, centre_of(cx, v()->main_card, ITEM_BUTTON));
    // The shell creates the marker when it opens the redirection, before echo has written to it.
    // Waiting for a size above zero avoids reading it while it is still empty.
    EXPECT_TRUE(until([&] { return std::filesystem::exists(marker) && std::filesystem::file_size(marker) > 0; }));
    std::ifstream in(marker);
    std::string args;
    std::getline(in, args);
    // The card's text is: cuestub one "two words". The quotes group the last two words into one
    // argument and are removed; had they been passed on, echo would print them and the line would
    // differ.
    EXPECT_EQ(args, "one two words");
    EXPECT_EQ(uiccd(cx, card), 0);
    unsetenv("QUENDAL_HOME");
}

// The dialog runs modally; an event queued before it opens answers it as the user would.
struct answer {
    viewer *v;
    bool large;
    bool ok;
    // Set once the callback has found the dialog open. Without it, a callback that came too early
    // would look like a Cancel that rightly changed nothing.
    bool seen = false;
};

int answer_dialog(ut_context *cx, ui_event *, void *data)
{
    auto *a = static_cast<answer *>(data);
    // With no dialog open there are no controls to set, so it returns and leaves seen false for
    // the test to report.
    if (!a->v->options)
        return 0;
    a->seen = true;
    ui_radio_attrs on{};
    on.mask = 0x2;
    on.value = 1;
    // The value stays 0 from the initialisation, and the mask makes it count, so this switches a
    // radio button off. The checkbox attributes below work the same way and clear the hot text
    // option.
    ui_radio_attrs off{};
    off.mask = 0x2;
    // Entry 4 is the normal size and entry 5 the large one. With large set, 5 is switched on and 4
    // off, as a user's choice between the two would leave them.
    uirds(cx, a->v->option_views[a->large ? 5 : 4], &on);
    uirds(cx, a->v->option_views[a->large ? 4 : 5], &off);
    ui_checkbox_attrs text{};
    text.mask = 0x2;
    uicbs(cx, a->v->option_views[1], &text);
    ui_event press{};
    press.word[0] = UIEV_BUTTON_PRESSED;
    // Entry 7 is OK and entry 8 is Cancel. Both runs change the same controls beforehand, so the
    // button pressed is the one difference between them.
    ui_view *button = a->v->option_views[a->ok ? 7 : 8];
    press.word[1] = reinterpret_cast<uintptr_t>(button);
    uiedvw(cx, button, &press);
    return 0;
}

TEST_F(Viewer, OptionsLargeAndOkReLaysTheMainCardAndTheOpenPopUpOutAndCancelChangesNothing)
{
    ASSERT_EQ(uiccvst(cx, nullptr), 0);
    uicc_card *card = card_for(make(kCards));
    ASSERT_EQ(uiccvdi(cx, card), 0);
    pump();
    // Height of the first text item, used as a measure of the text size in use. It gives 0 when
    // the card has no text.
    auto first_text_height = [&] {
        for (const cc_item &it : card_view_items(card_view_of(cx, v()->main_card)))
            if (it.kind == ITEM_TEXT)
                return it.height;
        return int16_t(0);
    };
    const int16_t normal = first_text_height();
    // a hot region's pop-up stays open while the dialog runs
    ASSERT_EQ(show_popup(v(), "tip", 1, ui_rect{20, 20, 40, 12}, ui_point{30, 25}, v()->main_card), 0);
    // Gathers the pop-up's first text height and its window's width and height. Cancel must leave
    // all three as they were; after OK the text and the window's height must have grown.
    auto popup_state = [&] {
        int16_t text = 0;
        for (const cc_item &it : card_view_items(card_view_of(cx, v()->popup_card)))
            if (it.kind == ITEM_TEXT) {
                text = it.height;
                break;
            }
        ui_window_attrs w{};
        w.mask = 0x20;
        uiwng(cx, v()->popup, &w);
        return std::tuple<int16_t, int16_t, int16_t>(text, w.width, w.height);
    };
    const auto popup_normal = popup_state();
    ASSERT_GT(std::get<0>(popup_normal), 0);
    const uint32_t flags = v()->flags;
    ASSERT_TRUE(flags & VF_SOUNDS);
    // Cancel goes first because its checks compare against the state measured above. After OK the
    // text is large, and the same comparison could no longer hold.
    for (bool ok : {false, true}) {
        answer a{v(), true, ok};
        // queued now, it is delivered inside the dialog's modal run
        void *record[7] = {nullptr, nullptr, nullptr, nullptr, nullptr, reinterpret_cast<void *>(answer_dialog), &a};
        ui_event later{};
        later.word[0] = 0x4150;
        later.word[1] = reinterpret_cast<uintptr_t>(record);
        ASSERT_EQ(uiezEnqueueDerived(cx, &later), 0);
        toolbar_command(v()->main, CMD_OPTIONS);
        EXPECT_TRUE(a.seen);
        EXPECT_EQ(v()->options, nullptr);
        if (!ok) {
            EXPECT_EQ(v()->text_size, 1);
            EXPECT_EQ(v()->flags, flags);
            EXPECT_EQ(first_text_height(), normal);
            EXPECT_EQ(popup_state(), popup_normal);
        } else {
            EXPECT_EQ(v()->text_size, 2);
            EXPECT_EQ(v()->flags & VF_HOT_TEXT, 0u);
            EXPECT_GT(first_text_height(), normal);
            ASSERT_TRUE(v()->flags & VF_POPUP_SHOWN);
            const auto popup_large = popup_state();
            EXPECT_GT(std::get<0>(popup_large), std::get<0>(popup_normal));
            EXPECT_GT(std::get<2>(popup_large), std::get<2>(popup_normal));
        }
    }
    EXPECT_EQ(uiccd(cx, card), 0);
}

// A topic page whose picture has a hot region with a sound and one without: the sound is a
// WAV made by sox, found in the current folder, and the simulated wave device's log of
// what it played holds the samples sox reads from the file.
TEST_F(Viewer, AHotRegionsSoundPlaysTheSamplesSoxReadsAndOneWithoutPlaysNothing)
{
    std::filesystem::create_directories(folder.path() / "played");
    const std::string wav = folder.file("bell.wav");
    run_command("sox -n -r 11025 -c 1 -b 16 " + wav + " synth 0.3 sine 440");
    run_command("convert -size 80x40 xc:red " + folder.file("picture.gif"));
    const std::string played = (folder.path() / "played").string();
    wv_sim_config devices{};
    devices.output_count = 1;
    devices.outputs[0].formats = WV_ALL_FORMATS;
    // The configuration keeps a bare pointer into "played", so that string has to live as long as
    // the device is in use.
    devices.log_folder = played.c_str();
    wvsimset(&devices);
    // the sound is searched for in the current folder, which is the test's for this test only
    struct in_folder {
        // Initialised before the constructor's body changes the folder, so it holds the old one.
        // The destructor then restores it even when a failed ASSERT leaves the test early.
        std::filesystem::path before = std::filesystem::current_path();
        explicit in_folder(const std::filesystem::path &p) { std::filesystem::current_path(p); }
        ~in_folder() { std::filesystem::current_path(before); }
    } here(folder.path());
    const std::string cards = make(R"({"entries": [
      {"kind": "card", "name": "start", "body": [
        {"tag": 514, "attrs": [[1028, "sounds"], [1281, 1]]}, {"text": "Sounds"}, {"end": 514}]},
      {"kind": "topic", "name": "sounds", "body": [
        {"tag": 517, "attrs": [[1030, "picture"]]},
        {"tag": 516, "attrs": [[1032, "tip"], [1031, "bell.wav"], [1284, 5], [1285, 5], [1286, 20], [1287, 20]]},
        {"tag": 516, "attrs": [[1032, "tip"], [1284, 50], [1285, 5], [1286, 20], [1287, 20]]},
        {"end": 517}]},
      {"kind": "popup", "name": "tip", "body": [{"text": "A tip."}]}],
      "images": [{"name": "picture", "format": "GIFF", "file": ")" + folder.file("picture.gif") +
                                   R"(", "width": 80, "height": 40}]})");
    ASSERT_EQ(uiccvst(cx, nullptr), 0);
    ASSERT_TRUE(v()->flags & VF_SOUNDS);
    uicc_card *card = card_for(cards);
    ASSERT_EQ(uiccvdi(cx, card), 0);
    pump();
    const ui_point button = centre_of(cx, v()->main_card, ITEM_BUTTON);
    click(v()->main_card, button);
    ASSERT_NE(v()->topic_card, nullptr);
    const ui_point picture = centre_of(cx, v()->topic_card, ITEM_IMAGE);
    ASSERT_NE(picture.x, -1);
    // The centre less half of the 80 by 40 picture gives its top left corner. Regions are given as
    // left, top, width and height within the picture: the first covers 5 to 25 both ways, so 15,
    // 15 is its middle, and the second spans 50 to 70 across, so 60, 15 is the middle of that one.
    const int left = picture.x - 40, top = picture.y - 20;
    const std::string first_log = played + "/play-1.wav", second_log = played + "/play-2.wav";
    pointer(cx, v()->topic_card, UIEV_MOTION, left + 15, top + 15);
    EXPECT_TRUE(until([&] { return v()->sound != nullptr; }, 2000));
    EXPECT_TRUE(until([&] { return std::filesystem::exists(first_log); }, 2000));
    // onto the region without a sound: the first sound stops, nothing more is played
    pointer(cx, v()->topic_card, UIEV_MOTION, left + 60, top + 15);
    // Longer than the 0.3 seconds of the sound, so a second playback would have had time to start
    // and leave its log.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    pump();
    EXPECT_EQ(v()->sound, nullptr);
    EXPECT_FALSE(std::filesystem::exists(second_log));
    pointer(cx, v()->topic_card, UIEV_MOTION, 1, 1);
    EXPECT_EQ(uiccd(cx, card), 0);
    ASSERT_EQ(uiccvsh(cx), 0);
    const std::string ours = run_command("sox " + first_log + " -t raw -"),
                      sox = run_command("sox " + wav + " -t raw -");
    // If sox failed, both strings could be empty and compare equal; this rules that out. The
    // samples are compared as a plain truth value so that a failure does not print raw binary
    // data.
    EXPECT_FALSE(sox.empty());
    EXPECT_EQ(ours.size(), sox.size());
    EXPECT_TRUE(ours == sox);
    wvsimset(nullptr);
}

// A movie button's entry names "clip.avi"; with "Sound On" the file "clip_.avi" is taken
// before "clip.avi". Both are made by ffmpeg, and the media widgets' player opens centred on
// the screen under the entry's caption; the frames its picture shows, first to last, are those
// ffmpeg takes out of "clip_.avi". A second request while the movie is open is ignored, an entry
// without a video reference fails, and the player's close request destroys it with its video.
TEST_F(Viewer, AMoviePlaysInThePlayerTheFramesFfmpegTakesOutOfItsFileUnderItsCaption)
{
    struct in_folder {
        std::filesystem::path before = std::filesystem::current_path();
        explicit in_folder(const std::filesystem::path &p) { std::filesystem::current_path(p); }
        ~in_folder() { std::filesystem::current_path(before); }
    } here(folder.path());
    int status = 0;
    // The two files are told apart by length: "clip_.avi" runs one second at 10 frames a second,
    // so its last frame is 9, and "clip.avi" runs two, so its last is 19. Just the first has a
    // sound track.
    run_command("ffmpeg -loglevel error -f lavfi -i testsrc=size=64x48:rate=10 -f lavfi -i "
                "sine=frequency=440:sample_rate=11025 -t 1 -pix_fmt pal8 -c:v rawvideo -c:a pcm_s16le -ac 1 "
                "clip_.avi && ffmpeg -loglevel error -f lavfi -i color=c=blue:size=64x48:rate=10 -t 2 "
                "-pix_fmt pal8 -c:v rawvideo clip.avi",
                &status);
    ASSERT_EQ(status, 0);
    // Extracts frame n, counted from 0, as raw red, green and blue bytes: 64 * 48 * 3 = 9216 of
    // them. The backslash keeps the comma inside the filter's expression from being read as the
    // start of another filter.
    auto ffmpeg_frame = [&](const char *file, int n) {
        run_command(std::string("ffmpeg -loglevel error -y -i ") + file + " -vf \"select='eq(n\\," +
                        std::to_string(n) + ")'\" -frames:v 1 -f rawvideo -pix_fmt rgb24 frame.rgb",
                    &status);
        EXPECT_EQ(status, 0);
        std::ifstream in("frame.rgb", std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    };
    // Reads the picture from the player's own window in the same byte order as ffmpeg_frame. A
    // pixel holds red in its lowest byte, so 0x0000FF becomes FF 00 00. The player is looked up on
    // every call, so this also serves the second one opened at the end.
    auto shown = [&] {
        mmvp_view view{};
        mmvp_describe(v()->movie, &view);
        auto *system = static_cast<win_window *>(ui0mgvh(cx, view.picture));
        win_dc *dc = win_get_dc(system);
        std::vector<uint8_t> rgb;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                const uint32_t c = win_dc_get_pixel(dc, x, y);
                rgb.insert(rgb.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)});
            }
        win_release_dc(system, dc);
        return rgb;
    };
    // The text inside style 777 becomes the player's caption, and attribute 1034 names the file.
    // The "silent" entry has no such tag, so it exists but cannot be played.
    const std::string cards = make(R"({"entries": [
      {"kind": "card", "name": "start", "body": [
        {"tag": 514, "attrs": [[1028, "intro"], [1281, 2]]}, {"text": "Watch"}, {"end": 514}]},
      {"kind": "movie", "name": "intro", "body": [
        {"style": 777}, {"text": "The first steps"}, {"end": 777},
        {"tag": 519, "attrs": [[1034, "clip.avi"]]}, {"end": 519}]},
      {"kind": "movie", "name": "silent", "body": [{"text": "No video here"}]}]})");
    ASSERT_EQ(uiccvst(cx, nullptr), 0);
    ASSERT_TRUE(v()->flags & VF_MOVIES) << "the widget library starts with its resource file (mm20)";
    ASSERT_TRUE(v()->flags & VF_SOUND_ON);
    uicc_card *card = card_for(cards);
    ASSERT_EQ(uiccvdi(cx, card), 0);
    pump();
    const ui_point button = centre_of(cx, v()->main_card, ITEM_BUTTON);
    click(v()->main_card, button);
    ASSERT_NE(v()->movie, nullptr);
    pump();
    mmvp_view view{};
    ASSERT_EQ(mmvp_describe(v()->movie, &view), 0);
    EXPECT_EQ(view.last, 9) << "clip_.avi, not the two seconds of clip.avi";
    mmmw_attributes a{};
    a.mask = MMMW_POSITION | MMMW_SIZE | MMMW_TITLE;
    ASSERT_EQ(mmmwg(cx, v()->movie, &a), 0);
    EXPECT_STREQ(a.title.text, "The first steps");
    EXPECT_EQ(a.x, (screen_width(cx) - a.width) / 2);
    EXPECT_EQ(a.y, (screen_height(cx) - a.height) / 2);
    // Comes after the caption has been compared, because it releases what mmmwg filled in.
    mmmwf(cx, &a);
    EXPECT_TRUE(win_is_visible(static_cast<win_window *>(ui0mgwh(cx, view.window))));
    EXPECT_EQ(shown(), ffmpeg_frame("clip_.avi", 0));
    // Play runs to the last frame, each frame on the screen as ffmpeg decodes it, and the sound
    // track under them goes to the wave device
    std::filesystem::create_directories(folder.path() / "played");
    const std::string played = (folder.path() / "played").string();
    wv_sim_config devices{};
    devices.output_count = 1;
    devices.outputs[0].formats = WV_ALL_FORMATS;
    devices.log_folder = played.c_str();
    wvsimset(&devices);
    ui_event play{};
    play.word[0] = UIEV_BUTTON_PRESSED;
    play.word[1] = reinterpret_cast<uintptr_t>(view.play);
    uiedvw(cx, view.play, &play);
    EXPECT_TRUE(until([&] {
        mmvp_view now{};
        mmvp_describe(v()->movie, &now);
        // State 2 marks the end of the run; the check after the wait finds the last frame, 9, on
        // the screen.
        return now.play_state == 2;
    }));
    EXPECT_EQ(shown(), ffmpeg_frame("clip_.avi", 9));
    // muted, a play shows the pictures and plays nothing
    ui_event mute{};
    mute.word[0] = UIEV_BUTTON_PRESSED;
    mute.word[1] = reinterpret_cast<uintptr_t>(view.mute);
    uiedvw(cx, view.mute, &mute);
    uiedvw(cx, view.play, &play);
    EXPECT_TRUE(until([&] {
        mmvp_view now{};
        mmvp_describe(v()->movie, &now);
        return now.play_state == 2;
    }));
    EXPECT_FALSE(std::filesystem::exists(played + "/play-2.wav"));
    // a second request leaves the open movie as it is
    mmvp_player *open = v()->movie;
    click(v()->main_card, button);
    EXPECT_EQ(v()->movie, open);
    // An entry without a video gives 1 and a name with no entry gives 4117. Neither failure may
    // disturb the movie that is already open.
    EXPECT_EQ(play_movie(v(), "silent"), 1);
    EXPECT_EQ(play_movie(v(), "absent"), 4117);
    EXPECT_EQ(v()->movie, open);
    // closed by the person, the player goes with its video, and the button opens it anew
    ui_event closed{};
    closed.word[0] = UIEV_WIN_CLOSED;
    // The window comes from the description taken while the player was open. That description is
    // out of date once the player closes and is filled again for the next one.
    closed.word[1] = reinterpret_cast<uintptr_t>(view.window);
    uiedwn(cx, view.window, &closed);
    pump();
    EXPECT_EQ(v()->movie, nullptr);
    EXPECT_EQ(v()->video, nullptr);
    {
        // what the wave device received (its log complete once the movie closed it) is the
        // track ffmpeg decodes, at its rate, for the frames' ten tenths of a second
        const std::string log = played + "/play-1.wav";
        const std::string ours = run_command("sox " + log + " -t raw -"),
                          theirs = run_command("ffmpeg -loglevel error -i clip_.avi -f s16le -ac 1 -");
        EXPECT_EQ(run_command("soxi -r " + log) + run_command("soxi -c " + log) + run_command("soxi -b " + log),
                  "11025\n1\n16\n");
        ASSERT_FALSE(theirs.empty());
        // Ten frames at 10 a second last one second, which is 11025 samples of 2 bytes, or 22050
        // bytes. The smaller of the two sizes is expected, as the decoded track may be shorter
        // than that; the next line then compares that stretch byte by byte.
        EXPECT_EQ(ours.size(), std::min<size_t>(theirs.size(), 11025 * 2));
        EXPECT_TRUE(ours == theirs.substr(0, ours.size()));
    }
    wvsimset(nullptr);
    // without "Sound On" the plain name plays
    v()->flags &= ~uint32_t(VF_SOUND_ON);
    click(v()->main_card, button);
    ASSERT_NE(v()->movie, nullptr);
    ASSERT_EQ(mmvp_describe(v()->movie, &view), 0);
    EXPECT_EQ(view.last, 19) << "clip.avi";
    pump();
    EXPECT_EQ(shown(), ffmpeg_frame("clip.avi", 0));
    EXPECT_EQ(uiccd(cx, card), 0);
    ASSERT_EQ(uiccvsh(cx), 0);
}

} // namespace

// Compares pixels before and after a scroll. What stood 64 rows down must now stand at the top of
// the view, for all the rows that remain visible.
TEST_F(Viewer, ACardTallerThanItsViewScrollsItsContentUpByTheBarsPosition)
{
    std::string body;
    for (int i = 0; i < 40; ++i)
        body += std::string(i ? ", " : "") + R"({"text": "Paragraph )" + std::to_string(i) +
                R"( of a card that is longer than its window."}, {"tag": 513}, {"end": 513})";
    ASSERT_EQ(uiccvst(cx, nullptr), 0);
    uicc_card *card = card_for(make(R"({"entries": [{"kind": "card", "name": "long", "body": [)" + body + "]}]}"));
    ASSERT_EQ(uiccvdi(cx, card), 0);
    pump();
    ui_view *view = v()->main_card;
    ui_view_attrs size{};
    size.mask = 0x10;
    uivwg(cx, view, &size);
    // The content must exceed the view by more than 64 pixels, or the scroll could not reach that
    // position and the rows would not line up.
    ASSERT_GT(card_view_content_height(card_view_of(cx, view)), size.height + 64);
    auto *system = static_cast<win_window *>(ui0mgwh(cx, v()->main));
    // Reads whole rows of the view from the main window's raster, where the view begins at 3, 3.
    // The raster is fetched on each call, so the result reflects the latest drawing.
    auto rows = [&](int from, int count) {
        std::vector<uint32_t> pixels;
        const win_dc *raster = win_window_raster(system);
        for (int y = from; y < from + count; ++y)
            for (int x = 3; x < 3 + size.width; ++x)
                pixels.push_back(win_dc_get_pixel(raster, x, y));
        return pixels;
    };
    // With a view 300 high, 236 rows are kept: rows 67 to 302 before the scroll must equal rows 3
    // to 238 after it.
    const int shift = 64, kept = size.height - shift;
    const std::vector<uint32_t> before = rows(3 + shift, kept);
    ui_event e{};
    e.word[0] = UIEV_SCROLL;
    e.word[1] = reinterpret_cast<uintptr_t>(view);
    // Word 5 carries the bar's new position and word 7 says that the bar has been released, so the
    // scroll is delivered as a finished one.
    e.word[5] = shift;
    e.word[7] = UISB_RELEASED;
    uiedvw(cx, view, &e);
    pump();
    EXPECT_EQ(rows(3, kept), before);
    // exposed again, the view shows the same content
    uivwad(cx, view, nullptr);
    pump();
    EXPECT_EQ(rows(3, kept), before);
    EXPECT_EQ(uiccd(cx, card), 0);
}

// A pop-up over a card of text: the window is 7 pixels wider and taller than its own area, and
// there it shows the screen it covers (the main window's raster), the part moved down and right
// by 7 darkened by every other pixel in black.
TEST_F(Viewer, APopUpOverACardShowsTheDarkenedShadowOfWhatLiesBeneath)
{
    std::string body;
    for (int i = 0; i < 12; ++i)
        body += std::string(i ? ", " : "") + R"({"text": "Many words of text fill the card under the pop-up. "})";
    ASSERT_EQ(uiccvst(cx, nullptr), 0);
    uicc_card *card = card_for(make(R"({"entries": [{"kind": "card", "name": "start", "body": [)" + body +
                                    R"(]}, {"kind": "popup", "name": "tip", "body": [{"text": "A tip."}]}]})"));
    ASSERT_EQ(uiccvdi(cx, card), 0);
    pump();
    ASSERT_EQ(show_popup(v(), "tip", 1, ui_rect{40, 30, 40, 12}, ui_point{50, 35}, v()->main_card), 0);
    pump();
    ASSERT_NE(v()->capture, nullptr);
    ui_size_request q{};
    uivwgr(cx, v()->popup_card, &q);
    // The 11 extra pixels are the 7 of the shadow plus a frame of 2 on both sides: 7 + 2 * 2.
    EXPECT_EQ(v()->popup_width, q.answer[0] + 11);
    EXPECT_EQ(v()->popup_height, q.answer[1] + 11);
    auto *main = static_cast<win_window *>(ui0mgwh(cx, v()->main));
    win_window *popup = uiwnzSystemWindow(v()->popup);
    int mx = 0, my = 0, mw = 0, mh = 0, px = 0, py = 0, pw = 0, ph = 0;
    win_get_rect(main, &mx, &my, &mw, &mh);
    win_get_rect(popup, &px, &py, &pw, &ph);
    ASSERT_EQ(std::make_tuple(pw, ph), std::make_tuple(int(v()->popup_width), int(v()->popup_height)));
    // the pop-up lies wholly over the main window, so the main raster is what it covers
    ASSERT_TRUE(px >= mx && py >= my && px + pw <= mx + mw && py + ph <= my + mh);
    const win_dc *under = win_window_raster(main), *shown = win_window_raster(popup);
    // Translates a point of the pop-up into the main window: both positions are on the screen, so
    // their difference is added. The mask drops the top byte, leaving the colour alone to be
    // compared.
    auto beneath = [&](int x, int y) { return win_dc_get_pixel(under, px - mx + x, py - my + y) & 0xFFFFFF; };
    auto at = [&](int x, int y) { return win_dc_get_pixel(shown, x, y) & 0xFFFFFF; };
    // above the shadow, right of the pop-up's own area: the screen as it was
    for (int y = 0; y < 7; ++y)
        for (int x = pw - 7; x < pw; ++x)
            ASSERT_EQ(at(x, y), beneath(x, y)) << x << "," << y;
    // the shadow: one parity of pixels black, the other the screen as it was, with some of
    // that not black (so something light was darkened)
    int matching_parity = -1, light = 0;
    // Tries both checkerboards and accepts either, since which pixels turn black is not fixed
    // here. One mismatch anywhere rules a parity out.
    for (int parity : {0, 1}) {
        bool holds = true;
        for (int y = 7; y < ph && holds; ++y)
            for (int x = 7; x < pw && holds; ++x) {
                // Skips the pop-up's own area. What remains is an L shape: the right 7 columns and
                // the bottom 7 rows, both starting 7 pixels in.
                if (x < pw - 7 && y < ph - 7)
                    continue;
                holds = ((x + y) % 2 == parity) ? at(x, y) == 0 : at(x, y) == beneath(x, y);
            }
        if (holds)
            matching_parity = parity;
    }
    EXPECT_NE(matching_parity, -1);
    // Counts the shadow's untouched pixels that are not black. If everything beneath were black,
    // both parities would match and the check above would prove nothing.
    for (int y = 7; y < ph; ++y)
        for (int x = pw - 7; x < pw; ++x)
            light += (x + y) % 2 != matching_parity && beneath(x, y) != 0;
    EXPECT_GT(light, 0);
    // the pop-up's own area has a frame two pixels wide along its edge
    for (int d : {0, 1}) {
        EXPECT_EQ(at(d, ph / 2), 0u);
        // The own area ends 7 pixels short of the window, so its last column is pw - 8 and the
        // frame covers pw - 8 and pw - 9. The white background therefore starts at 2 on the left
        // and ends at pw - 10 on the right.
        EXPECT_EQ(at(pw - 8 - d, ph / 2), 0u);
        EXPECT_EQ(at(pw / 2, d), 0u);
        EXPECT_EQ(at(pw / 2, ph - 8 - d), 0u);
    }
    EXPECT_EQ(at(2, ph / 2), 0xFFFFFFu);
    EXPECT_EQ(at(pw - 10, ph / 2), 0xFFFFFFu);
    // Hiding the pop-up must also drop the captured screen area, which was present while it was
    // shown.
    hide_popup(v());
    EXPECT_EQ(v()->capture, nullptr);
    EXPECT_EQ(uiccd(cx, card), 0);
}
