// The runner's user-interface resource file: made by ymbres_build from its text form (checked
// line by line), windows loaded from it by name, and its named fonts scaled for a zoom and
// realised from the font file fontconfig's own fc-match names.
#include <cstdlib>
#include <fstream>
#include <string>

#include "kolvane.h"
#include "kolvane_drawing.h"
#include "rem.h"
#include "rem_ui.h"
#include "run_command.h"
#include "shell_fixture.h"
#include "temporary_folder.h"
#include "win.h"
#include "win_dc.h"

namespace {

// What the toolkit does with an event for a view's own callback.
int to_callback(ut_context *tk, ui_view *view, ui_event *event)
{
    ui_view_attrs attrs{};
    attrs.mask = 0x1;
    EXPECT_EQ(uivwg(tk, view, &attrs), 0);
    return attrs.callback ? attrs.callback(tk, event, attrs.user_data) : 0;
}

int build(const std::string &folder, const std::string &text, std::string *said = nullptr)
{
    std::ofstream(folder + "/in.txt") << text;
    int status = 0;
    const std::string out = run_command(std::string(YMBRES_BUILD) + " " + folder + "/in.txt " + folder +
                                            "/out.res 2>&1",
                                        &status);
    if (said)
        *said = out;
    return status;
}

TEST(ResourceText, EveryFaultNamesItsLineAndLeavesNoFile)
{
    TemporaryFolder dir("ymbres");
    struct Case {
        const char *text;
        const char *where;
    };
    const Case cases[] = {
        {"resource a window\n  title string \"open\n", "in.txt:2: unclosed quote"},
        {"  title string \"x\"\n", "in.txt:1: node line outside a resource"},
        {"resource a window\n  width s4 2147483648\nend\n", "in.txt:2: unknown kind or value out of range"},
        {"resource a window\n  width s4 12x\nend\n", "in.txt:2:"},
        {"resource a window\n  title string bare\nend\n", "in.txt:2: a string value is quoted"},
        {"resource a menu\n  label text bare\nend\n", "in.txt:2: a text value is quoted"},
        {"resource a menu\n  id u2 65536\nend\n", "in.txt:2: unknown kind or value out of range"},
        {"resource a window\nresource b window\n", "in.txt:2: resource inside a resource"},
        {"resource a window\n  title string \"x\"\n", "in.txt:2: resource without end"},
        {"resource a Fonts\nend\nresource a Fonts\nend\n", "in.txt:4:"},
        {"resource a window\n  views.@last.name string \"1\"\nend\n", "in.txt:2:"},
        {"end\n", "in.txt:1: end without resource"},
    };
    for (const Case &c : cases) {
        std::string said;
        EXPECT_NE(build(dir.str(), c.text, &said), 0) << c.text;
        EXPECT_NE(said.find(c.where), std::string::npos) << said;
        EXPECT_FALSE(std::ifstream(dir.str() + "/out.res").good()) << c.text;
    }
}

class ResourceFile : public ShellRun {};

TEST_F(ResourceFile, WindowsLoadByNameWithTheirNumberedItems)
{
    TemporaryFolder dir("ymbres");
    ASSERT_EQ(build(dir.str(), "# a dialog\n"
                               "resource dlg window\n"
                               "  title string \"Pick \\\"one\\\"\"\n"
                               "  width s4 300\n  height s4 120\n"
                               "  views list\n"
                               "  views.@tail plain\n  views.@last.class string \"field\"\n"
                               "  views.@last.name string \"7\"\n  views.@last.text string \"abc\"\n"
                               "  views.@tail plain\n  views.@last.class string \"pushbutton\"\n"
                               "  views.@last.name string \"101\"\n  views.@last.text string \"OK\"\n"
                               "  views.@last.x s4 10\n  views.@last.y s4 60\n"
                               "  views.@tail plain\n  views.@last.class string \"pushbutton\"\n"
                               "  views.@last.name string \"100\"\n  views.@last.text string \"Close\"\n"
                               "  views.@last.x s4 110\n  views.@last.y s4 60\n"
                               "end\n"),
              0);
    setenv("QUENDAL_YMB_RESOURCES", (dir.str() + "/out.res").c_str(), 1);
    ui_window *w = shell_load_resource_window(rc, "dlg");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(title_of(w), "Pick \"one\"");
    ui_view *content = uiwnzContentView(w);
    ui_view *field = item_find_by_number(rc, content, 7);
    ui_view *ok = item_find_by_number(rc, content, 101);
    ui_view *close = item_find_by_number(rc, content, 100);
    ASSERT_TRUE(field && ok && close);
    EXPECT_EQ(item_number_of_view(rc, ok), 101);
    EXPECT_FALSE(pending());
    // An item number that names no item is the resource manager's error 1.
    EXPECT_EQ(item_find_by_number(rc, content, 102), nullptr);
    EXPECT_EQ(rc->pending_kind, 7);
    clear_pending();
    drain();

    // A dialog with only 101 and 100: an edit makes 101 the enabled default, 100 not.
    dlg_track_item_changes(tk, content, ok, nullptr, close);
    EXPECT_EQ(item_is_enabled(tk, ok), 1);
    ui_event edit{};
    edit.word[0] = 4111;
    edit.word[1] = reinterpret_cast<uintptr_t>(field);
    to_callback(tk, field, &edit);
    ui_pushb_attrs a{}, c{};
    a.mask = c.mask = 0x2;
    ASSERT_EQ(uipbg(tk, ok, &a), 0);
    ASSERT_EQ(uipbg(tk, close, &c), 0);
    EXPECT_EQ(a.isdefault, 1);
    EXPECT_EQ(c.isdefault, 0);
    // Disabling a locked button changes nothing.
    ui_event lock{};
    lock.word[0] = 33024;
    lock.word[1] = reinterpret_cast<uintptr_t>(content);
    to_callback(tk, content, &lock);
    item_set_enabled(tk, ok, 0);
    EXPECT_EQ(item_is_enabled(tk, ok), 1);
    uiwnd(tk, w);

    // A missing window, and a missing file.
    EXPECT_EQ(shell_load_resource_window(rc, "nosuch"), nullptr);
    EXPECT_EQ(rc->pending_code, 3022u);
    clear_pending();
    setenv("QUENDAL_YMB_RESOURCES", (dir.str() + "/none.res").c_str(), 1);
    EXPECT_EQ(shell_load_resource_window(rc, "dlg"), nullptr);
    EXPECT_EQ(rc->pending_code, 3023u);
    clear_pending();
    drain();
    unsetenv("QUENDAL_YMB_RESOURCES");
}

// A box names its item groups in its resource; each paint draws an etched frame around each
// group: grey on the top and left, white below and to the right, reaching 5 pixels past the
// outer items. A view that is not a box gets no frames unless every view is to be treated so.
TEST_F(ResourceFile, GroupFramesAreDrawnAroundTheItemsABoxNames)
{
    TemporaryFolder dir("ymbres");
    ASSERT_EQ(build(dir.str(), "resource grp window\n  title string \"Groups\"\n  width s4 300\n"
                               "  height s4 200\nend\n"),
              0);
    setenv("QUENDAL_YMB_RESOURCES", (dir.str() + "/out.res").c_str(), 1);
    ui_window *w = shell_load_resource_window(rc, "grp");
    ASSERT_NE(w, nullptr);
    ui_view *content = uiwnzContentView(w);
    auto drawn = [&](ui_view *parent, const char *name, int16_t x, int16_t y, int16_t width, int16_t height) {
        ui_view_attrs v{};
        v.mask = 0x4 | 0x10 | 0x80000000u;
        v.mask2 = 0x40;
        v.x = x;
        v.y = y;
        v.width = width;
        v.height = height;
        v.name = ui_string{const_cast<char *>(name), -1, 0};
        ui_drawn_attrs a{};
        return uidnc(tk, parent, &v, &a);
    };
    ui_view *box = drawn(content, "box", 0, 0, 300, 200);
    ASSERT_NE(box, nullptr);
    const struct {
        const char *name;
        int16_t x, y;
    } items[] = {{"1", 40, 40}, {"2", 160, 40}, {"3", 40, 100}, {"4", 160, 100}};
    for (const auto &item : items)
        ASSERT_NE(drawn(box, item.name, item.x, item.y, 80, 20), nullptr);
    // The resource manager's view records hold the nodes that views are loaded with.
    ASSERT_EQ(remusu(tk), 0);
    rem_node *node = remncr(tk);
    ASSERT_NE(node, nullptr);
    ASSERT_NE(remncl(tk, node, "groups"), nullptr);
    for (const char *name : {"1", "3", "1", "2"})
        ASSERT_NE(remnsc(tk, node, "groups.@tail", name), nullptr);
    ASSERT_EQ(remuvsi(tk, box, node, ""), 0);

    // A drawn view is no box: frames only when every view counts as one.
    ui_view_attrs before{};
    before.mask = 0x1;
    ASSERT_EQ(uivwg(tk, box, &before), 0);
    dlg_group_radio_buttons(tk, box, 0);
    ui_view_attrs unchanged{};
    unchanged.mask = 0x1;
    ASSERT_EQ(uivwg(tk, box, &unchanged), 0);
    EXPECT_EQ(unchanged.callback, before.callback);
    dlg_group_radio_buttons(tk, box, 1);
    ui_view_attrs after{};
    after.mask = 0x1;
    ASSERT_EQ(uivwg(tk, box, &after), 0);
    EXPECT_NE(after.callback, before.callback);
    // A second install chains no second record.
    dlg_group_radio_buttons(tk, box, 1);
    ui_view_attrs again{};
    again.mask = 0x1;
    ASSERT_EQ(uivwg(tk, box, &again), 0);
    EXPECT_EQ(again.user_data, after.user_data);

    ASSERT_EQ(uiwnsh(tk, w), 0);
    int quit = 0;
    for (int i = 0; i < 5; ++i)
        uiwsrnb(tk, &quit);
    // A paint of the box, as the toolkit gives it: drawing begun on the view, then its event.
    ASSERT_EQ(uivwdb(tk, box), 0);
    ui_event paint{};
    paint.word[0] = UIEV_EXPOSE;
    paint.word[1] = reinterpret_cast<uintptr_t>(box);
    to_callback(tk, box, &paint);
    uivwde(tk);
    win_dc *raster = win_window_raster(static_cast<win_window *>(ui0mgwh(tk, w)));
    ASSERT_NE(raster, nullptr);
    auto pixel = [&](int x, int y) { return win_dc_get_pixel(raster, x, y) & 0xFFFFFF; };
    // top = 40 + 10, bottom = 100 + 20 + 5, left = 40 - 5, right = 160 + 80 + 5.
    const uint32_t grey = pixel(120, 50), white = 0xFFFFFF;
    EXPECT_EQ(grey & 0xFF, (grey >> 8) & 0xFF);
    EXPECT_NEAR(int(grey & 0xFF), 30000 >> 8, 2);
    EXPECT_EQ(pixel(35, 90), grey);    // the left edge
    EXPECT_EQ(pixel(120, 125), white); // the bottom edge
    EXPECT_EQ(pixel(245, 90), white);  // the right edge
    EXPECT_EQ(pixel(120, 51), white);  // the light line inside the top
    EXPECT_NE(pixel(120, 70), grey);   // inside the frame
    EXPECT_NE(pixel(120, 70), white);
    uiwnd(tk, w);
    drain();
    remusd(tk);
    remndy(tk, node, "");
    unsetenv("QUENDAL_YMB_RESOURCES");
}

// Without a file named for it, the runner finds "ym.res" along its product's search path, as
// brisolt sets it to its home.
TEST_F(ResourceFile, TheRunnersFileIsFoundAlongTheProductPath)
{
    const char *named = std::getenv("QUENDAL_YMB_RESOURCES");
    const std::string file = named ? named : "";
    unsetenv("QUENDAL_YMB_RESOURCES");
    const char *before = std::getenv("YM25");
    const std::string saved = before ? before : "";
    setenv("YM25", QUENDAL_TEST_HOME, 1);
    ui_window *status = shell_load_resource_window(rc, "ymbwcd");
    if (saved.empty())
        unsetenv("YM25");
    else
        setenv("YM25", saved.c_str(), 1);
    if (!file.empty())
        setenv("QUENDAL_YMB_RESOURCES", file.c_str(), 1);
    ASSERT_NE(status, nullptr) << rc->pending_code;
    EXPECT_EQ(title_of(status), "Report Status");
    uiwnd(tk, status);
}

// The runner's own file: the status window the others open, and the named fonts.
TEST_F(ResourceFile, TheRunnersFileHoldsTheStatusWindowAndTheNamedFonts)
{
    setenv("QUENDAL_YMB_RESOURCES", (std::string(QUENDAL_TEST_HOME) + "/ym.res").c_str(), 1);
    ui_window *status = shell_load_resource_window(rc, "ymbwcd");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(title_of(status), "Report Status");
    uiwnd(tk, status);
    const std::string file = run_command("fc-match -f '%{file}' 'Liberation Sans'");
    ASSERT_FALSE(file.empty());
    const std::string italic = run_command("fc-match -f '%{file}' 'Liberation Sans:italic'");
    struct Case {
        const char *name;
        int32_t power;
        int32_t size;
        const std::string &file;
    };
    const Case cases[] = {{"ymbf_dflt", 0, 1000, file}, {"ymbf_dflt", 1, 2000, file}, {"ymbf_dflt", -1, 500, file},
                          {"ymbf_lp_name", 1, 1400, italic}, {"ymbf_pf_name", 2, 2800, italic}};
    for (const Case &c : cases) {
        ui_font *font = shell_lookup_resource_font(rc, c.name, c.power, nullptr);
        ASSERT_NE(font, nullptr) << c.name;
        ui_font_request got{};
        got.mask = 0x4;
        ASSERT_EQ(uifng(tk, font, &got), 0);
        EXPECT_EQ(got.size, c.size) << c.name << " " << c.power;
        uifnf(tk, &got);
        EXPECT_EQ(std::string(uifnzFontFile(font)), c.file) << c.name;
    }
    EXPECT_EQ(shell_lookup_resource_font(rc, "ymbf_none", 0, nullptr), nullptr);
    EXPECT_EQ(rc->pending_code, 3022u);
    clear_pending();
    drain();
    unsetenv("QUENDAL_YMB_RESOURCES");
}

// With smaller only, the font found is never wider than the target.
TEST_F(ResourceFile, TheClosestFontForASizeIsNeverWiderWhenAskedSo)
{
    ui_font_request ten{};
    ten.mask = 0x2 | 0x4;
    ten.face = ui_string{const_cast<char *>("Liberation Sans"), -1, 0};
    ten.size = 1000;
    ui_font *reference = uifnlk(tk, &ten);
    ASSERT_NE(reference, nullptr);
    ui_font_metrics m{};
    m.mask = 0xFFFF;
    ASSERT_EQ(uifngm(tk, reference, &m), 0);
    const int32_t target[2] = {m.average_width, m.height};
    ui_font *found = fe_lookup_font(rc, target, nullptr, 0, 1);
    ASSERT_NE(found, nullptr);
    ui_font_metrics f{};
    f.mask = 0xFFFF;
    ASSERT_EQ(uifngm(tk, found, &f), 0);
    EXPECT_LE(f.average_width, target[0]);
    EXPECT_EQ(f.average_width, target[0]) << "a font of that very size exists";
}

}  // namespace
