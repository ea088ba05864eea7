// A window of every standard control saved to a resource file by one process and loaded by
// another (this test program again, started with QUORVEL_UI_ROLE): both describe their views
// through the toolkit's get calls on their own Xvfb, and the descriptions must be equal. A
// position saved in unit 1 on a 96 dpi screen keeps its physical size on a 120 dpi one.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "rem_ui.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "xvfb_server.h"

namespace {

// Wraps a C string without copying it: the ui_string points at the caller's characters, so they
// must outlive every use of the result. The length leaves out the terminator. The cast only
// satisfies the non-const field; the callers here pass literals or constants.
ui_string text(const char *t)
{
    return ui_string{const_cast<char *>(t), int32_t(std::strlen(t)), 0};
}

// Copies the characters into a std::string, so the result stays good after the toolkit's string is
// released. A negative length means the text is null-terminated and gets measured here; a null
// text gives an empty string.
std::string str(const ui_string &s)
{
    return s.text ? std::string(s.text, size_t(s.length < 0 ? std::strlen(s.text) : size_t(s.length))) : "";
}

// Handed by address to uiwsrnb on each pass of pump; nothing in these tests reads it.
int quit_flag = 0;


// A toolkit on its own display with the resource manager in own-name mode.
struct session {
    TestDisplay display;
    ut_context *ctx = nullptr;

    // EXPECT is used throughout because GoogleTest's ASSERT macros return from the function and
    // cannot be used in a constructor. A failed step is therefore recorded and the steps after it
    // still run.
    explicit session(int dpi)
    {
        display = start_test_display(24, dpi);
        EXPECT_EQ(display.error, "");
        // The environment must name the test display before the toolkit calls below run, so that
        // they connect to this server and not to the one the developer's shell points at.
        setenv("DISPLAY", display.name.c_str(), 1);
        setenv("WIN_DISPLAY", "x11", 1);
        ctx = utcnc();
        EXPECT_EQ(ssuiapst(0x400000, 0, 1), 0);
        EXPECT_EQ(uiapst(ctx, nullptr), 0);
        ui_ws_attrs ws{};
        EXPECT_EQ(uiwsst(ctx, &ws), 0);
        rem_startup s{};
        s.mask = 0x08;
        s.name_mode = 0;
        EXPECT_EQ(remsu(ctx, &s), 0);
        EXPECT_EQ(remusu(ctx), 0);
        EXPECT_EQ(remucsi(ctx), 0);
    }
    // Undoes the constructor in reverse order. The display stops last, because the toolkit calls
    // before it still belong to a session on that server.
    ~session()
    {
        remusd(ctx);
        remsd(ctx);
        uiwssh(ctx);
        uiapsh(ctx);
        utcnd(ctx);
        stop_test_display(display);
    }
    // Gives the toolkit time to handle events for at least the given time. Each pass sleeps at
    // least 5 ms, so pump(200) makes at most 40 passes. With 0 the loop body may not run at all.
    void pump(int milliseconds)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < until) {
            uiwsrnb(ctx, &quit_flag);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // A screenshot of the application's frame, which holds the documents, taken while this
    // process keeps drawing.
    void screenshot(const std::string &png)
    {
        // Lets the pending drawing finish first, so that the picture shows the completed window.
        pump(300);
        // The shell command blocks until it finds a visible frame, so it gets its own thread.
        // Toolkit calls stay on this one, which goes on serving events; waiting here without
        // pumping would leave the window undrawn while the picture is taken.
        std::thread shot([&] {
            run_command("id=$(timeout 20 xdotool search --sync --onlyvisible --class '^ui23MDIroot_W32$' 2>/dev/null "
                        "| head -1); import -window $id png:" + png);
        });
        // The wait ends when the file appears or after 20 seconds, so a missing window cannot hang
        // this loop. The file may appear before it is completely written, which is why the join
        // below is still needed.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (access(png.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < until) pump(20);
        // Waits for the command to end, so the picture is complete on return. It also has to
        // happen before shot is destroyed, since destroying a joinable std::thread terminates the
        // process.
        shot.join();
    }
};

// Starts a fresh attribute record with position, size and the enabled state marked in the mask.
// The toolkit structures here pair fields with mask bits, so a caller that fills in more fields
// must add their bits too, as the bordered view in build_window does.
ui_view_attrs at(int16_t x, int16_t y, int16_t w, int16_t h)
{
    ui_view_attrs a{};
    a.mask = 0x4 | 0x10 | 0x1000;
    a.x = x;
    a.y = y;
    a.width = w;
    a.height = h;
    a.enabled = 1;
    return a;
}

// Every view below the given one, described by the toolkit's get calls, one line each.
void describe(ut_context *ctx, ui_view *view, std::ostream &out, int depth)
{
    ui_string cls{};
    remuvcn(ctx, uivwgc(ctx, view), &cls);
    const std::string name = str(cls);
    // The class name has already been copied into name, so the toolkit's text can be released
    // here.
    remcfr(ctx, cls.text);
    char resource[40];
    remuvgn(ctx, view, resource);
    ui_view_attrs g{};
    // Asks for exactly the fields printed below; a field printed without its bit would show the
    // zero from the initialiser and hide a difference.
    g.mask = 0x4 | 0x10 | 0x200 | 0x400 | 0x1000 | 0x2000 | 0x40000 | 0x80000 | 0x80000000u;
    g.mask2 = 0x1;
    uivwg(ctx, view, &g);
    out << std::string(size_t(depth) * 2, ' ') << name << " '" << resource << "' " << g.x << ',' << g.y << ' '
        << g.width << 'x' << g.height << " nav " << g.focusable << " tab " << g.tab_stop << " en " << g.enabled
        << " mode " << g.mode << " border " << g.bordered << '/' << g.border_width << " mapped " << g.mapped;
    // Each branch adds the attributes of one class, and calls the class's own release function
    // only after str has copied the texts. A class without a branch, such as the drawn view, gets
    // just the common part of the line.
    if (name == "pushb") {
        ui_pushb_attrs a{};
        a.mask = 0x7;
        uipbg(ctx, view, &a);
        out << " label " << str(a.label) << " default " << a.isdefault << " cancel " << a.iscancel;
        uipbf(ctx, &a);
    } else if (name == "checkbox") {
        ui_checkbox_attrs a{};
        a.mask = 0xB;
        uicbg(ctx, view, &a);
        out << " label " << str(a.label) << " value " << a.value << " style " << a.style;
        uicbf(ctx, &a);
    } else if (name == "radio") {
        ui_radio_attrs a{};
        a.mask = 0x3;
        uirdg(ctx, view, &a);
        out << " label " << str(a.label) << " value " << a.value;
        uirdf(ctx, &a);
    } else if (name == "label") {
        ui_label_attrs a{};
        a.mask = 0x3;
        uilbg(ctx, view, &a);
        out << " align " << a.alignment << " label " << str(a.label);
        uilbf(ctx, &a);
    } else if (name == "field") {
        ui_field_attrs a{};
        a.mask = 0x1 | 0x8 | 0x10 | 0x20 | 0x100 | 0x1000;
        uifig(ctx, view, &a);
        out << " align " << a.alignment << " editable " << a.editable << " maxlen " << a.maxlen << " value "
            << str(a.value) << " secure " << a.secure << " rendered " << a.rendered;
        uifif(ctx, &a);
    } else if (name == "tedit") {
        ui_tedit_attrs a{};
        a.mask = 0x8 | 0x10 | 0x20;
        uiteg(ctx, view, &a);
        out << " editable " << a.editable << " maxlen " << a.maxlen << " value " << str(a.value);
        uitef(ctx, &a);
    } else if (name == "poplist") {
        ui_poplist_attrs a{};
        a.mask = 0x7;
        uiplg(ctx, view, &a);
        out << " value " << a.valueindex << " style " << a.style << " items";
        for (int i = 0; i < a.itemcnt; ++i) out << ' ' << str(a.items[i]);
        // Only edit-style lists are asked for the editable state and the typed text. The second
        // request uses a record of its own, so the items in a stay valid until both are released.
        if (a.style == 1) {
            ui_poplist_attrs e{};
            e.mask = 0x8 | 0x10;
            uiplg(ctx, view, &e);
            out << " editable " << e.editable << " typed " << str(e.useritem);
            uiplf(ctx, &e);
        }
        uiplf(ctx, &a);
    } else if (name == "tlist") {
        ui_tlist_attrs a{};
        a.mask = 0x7;
        uitlg(ctx, view, &a);
        out << " style " << a.selectstyle << " items";
        for (int i = 0; i < a.itemcnt; ++i) out << ' ' << str(a.items[i]);
        out << " selected";
        for (int i = 0; i < a.selectioncnt; ++i) out << ' ' << a.selections[i];
        uitlf(ctx, &a);
    } else if (name == "scrollbar") {
        ui_scrollbar_attrs a{};
        a.mask = 0xFF;
        uisbg(ctx, view, &a);
        // The scrolled view is identified by its resource name, since its address means nothing in
        // the other process. A bar with no scrolled view prints an empty name.
        char target[40] = "";
        if (a.scrollee) remuvgn(ctx, a.scrollee, target);
        out << " thumb " << a.thumbvalue << '/' << a.thumbsize << " range " << a.minimum << ".." << a.maximum
            << " horizontal " << a.horizontal << " steps " << a.lineincrement << '/' << a.pageincrement
            << " target '" << target << "'";
        uisbf(ctx, &a);
    } else if (name == "scrollbox") {
        ui_scrollbox_attrs a{};
        a.mask = 0x7;
        uisxg(ctx, view, &a);
        out << " bars " << a.vsatype << '/' << a.hsatype << " content " << a.contentwd << 'x' << a.contentht;
        uisxf(ctx, &a);
    } else if (name == "toolbar") {
        ui_toolbar_attrs a{};
        a.mask = 0xF;
        uitbg(ctx, view, &a);
        out << " icons " << a.iconsize << " labels " << a.showlabels << " buttons";
        for (int i = 0; i < a.menu.nitems; ++i) out << ' ' << a.menu.items[i]->id << ':' << str(a.menu.items[i]->label);
        uitbf(ctx, &a);
    }
    out << '\n';
    // Children are visited in the order the toolkit gives them, so a load that changed the sibling
    // order would make the descriptions differ, even with every view equal.
    for (ui_view *c = uivwgz(ctx, view); c; c = uivwga(ctx, c)) describe(ctx, c, out, depth + 1);
    // The content view of a scroll box is fetched with a separate call and described one level
    // deeper, like a child.
    if (name == "scrollbox")
        if (ui_view *content = uisxgc(ctx, view)) describe(ctx, content, out, depth + 1);
}

// Writes one line per item, indented two spaces per level, and follows submenus depth first. For
// the menu of build_window, &File is at depth 0, More at 1 and Deep at 2, so Deep starts after
// four spaces.
void describe_menu(const ui_menu_description &menu, std::ostream &out, int depth)
{
    for (int i = 0; i < menu.nitems; ++i) {
        const ui_menu_item_record &m = *menu.items[i];
        out << std::string(size_t(depth) * 2, ' ') << "item " << m.id << " '" << str(m.label) << "' type " << m.type
            << " key " << m.accelerator.code << '/' << m.accelerator.character << '/' << m.accelerator.modifiers << '\n';
        // The submenu field counts only when its mask bit is set; otherwise it must not be
        // followed.
        if (m.mask & 0x1000) describe_menu(m.submenu, out, depth + 1);
    }
}

// Joins window attributes, palette, menu and view tree into one text, so that a single string
// comparison covers the whole window and a failure shows where the two sides part.
std::string describe_window(ut_context *ctx, ui_window *window)
{
    std::ostringstream out;
    ui_window_attrs a{};
    a.mask = 0x1 | 0x20 | 0x200 | 0x100000;
    uiwng(ctx, window, &a);
    out << "window kind " << a.kind << " size " << a.width << 'x' << a.height << " title " << str(a.title) << '\n';
    ui_palette *palette = static_cast<ui_palette *>(a.colour_map);
    // The number of entries comes first, so a lost or added colour shows even if the others match.
    // Components are 16-bit values printed in decimal: 0x8000 reads 32768.
    out << "palette " << uicpgs(ctx, palette);
    for (int32_t i = 0; i < uicpgs(ctx, palette); ++i) {
        ui_colour c{};
        c.mask = 0x2;
        uicofx(ctx, palette, i, &c);
        out << ' ' << c.red << '/' << c.green << '/' << c.blue;
    }
    out << '\n';
    // The attributes are released only here because the title and the palette pointer taken from
    // them are used above.
    uiwnf(ctx, &a);
    ui_menu_description menu{};
    uiwngm(ctx, window, &menu);
    describe_menu(menu, out, 0);
    uimnf(ctx, &menu);
    describe(ctx, uiwngc(ctx, window), out, 0);
    return out.str();
}

// A file that cannot be opened gives an empty string, not an error. The callers notice it because
// they compare with, or search for, text that is not empty.
std::string slurp(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

const char *kTitle = "round trip";

// Runs this test program again in a role: the window system takes its display once per
// process, so every side of a test has a process and a server of its own.
void run_role(const std::string &role, const std::string &test)
{
    char self[4096];
    // readlink does not add a terminator, so one byte of the buffer is held back for it.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    int status = 0;
    // The colour map of a window keeps a platform palette that the toolkit never gives back,
    // which leak checking at the role's exit would report.
    const std::string log = run_command("ASAN_OPTIONS=detect_leaks=0 QUORVEL_UI_ROLE=" + role + " " + self +
                                            " --gtest_filter=WindowRoundTrip." + test + " 2>&1",
                                        &status);
    ASSERT_EQ(status, 0) << log;
}

// The role this process plays and the folder it works in, or false for the test's own process.
bool role_is(const char *name, std::string *dir)
{
    const char *role = getenv("QUORVEL_UI_ROLE");
    const size_t n = std::strlen(name);
    if (!role || std::strncmp(role, name, n) != 0 || role[n] != ':') return false;
    *dir = role + n + 1;
    return true;
}

// Builds the window that the save role stores. The toolkit gets pointers to local records, arrays
// and literals throughout, so those must stay in scope until the create call that uses them.
// Checks are EXPECT because the function returns a value.
ui_window *build_window(ut_context *ctx)
{
    ui_colour colours[3] = {};
    ui_colour *entries[3];
    const uint16_t rgb[3][3] = {{0xFFFF, 0, 0}, {0, 0x8000, 0}, {0x2000, 0x4000, 0xFFFF}};
    for (int i = 0; i < 3; ++i) {
        colours[i].mask = 0x2;
        colours[i].red = rgb[i][0];
        colours[i].green = rgb[i][1];
        colours[i].blue = rgb[i][2];
        entries[i] = &colours[i];
    }
    ui_palette_request pr{0x1, entries, 3};
    ui_palette *palette = uicpc(ctx, &pr);

    // These records serve twice: open and save go into the File menu and later into the toolbar,
    // so they have to live until the toolbar is created.
    ui_menu_item_record open{}, save{}, deep{}, more{};
    open.mask = 0x1 | 0x2 | 0x8 | 0x40;
    open.id = 101;
    open.label = text("&Open");
    open.accelerator = ui_key{0, 'O', UIKY_CONTROL, 0};
    save.mask = 0x1 | 0x2 | 0x8 | 0x40;
    save.id = 102;
    save.label = text("&Save");
    save.accelerator = ui_key{0, 'S', UIKY_CONTROL, 0};
    deep.mask = 0x1 | 0x2 | 0x8;
    deep.id = 111;
    deep.label = text("Deep");
    ui_menu_item_record *deep_items[] = {&deep};
    // The bit the other items use for their id is left out here, as this item only opens a
    // submenu. Bit 0x1000 marks the submenu field, the same bit describe_menu tests.
    more.mask = 0x1 | 0x8 | 0x1000;
    more.label = text("More");
    more.submenu = ui_menu_description{1, deep_items};
    ui_menu_item_record *file_items[] = {&open, &save, &more};
    ui_menu_item_record file{};
    file.mask = 0x8 | 0x1000;
    file.label = text("&File");
    file.submenu = ui_menu_description{3, file_items};
    ui_menu_item_record *bar_items[] = {&file};

    ui_window_attrs w{};
    w.mask = 0x1 | 0x20 | 0x200 | 0x100000 | 0x400000;
    w.kind = 2;
    w.width = 520;
    w.height = 360;
    w.title = text(kTitle);
    w.colour_map = palette;
    w.menu_description = ui_menu_description{1, bar_items};
    ui_window *window = uiwnc(ctx, &w);
    EXPECT_NE(window, nullptr);
    ui_view *c = uiwngc(ctx, window);
    // Gives a view its resource name and maps it, then returns it so that a caller can keep the
    // pointer. The load role looks the views up by these names, so a view added or renamed here
    // needs the same change in that list.
    auto named = [&](ui_view *v, const char *name) {
        EXPECT_NE(v, nullptr) << name;
        remuvsn(ctx, v, name);
        uivwmp(ctx, v);
        return v;
    };
    ui_view_attrs a = at(10, 10, 150, 24);
    ui_field_attrs f{};
    f.mask = 0x20 | 0x10;
    f.value = text("windowed");
    f.maxlen = 40;
    named(uific(ctx, c, &a, &f), "plain");
    a = at(10, 40, 150, 24);
    // f is reused and still holds maxlen 40, but the new mask leaves out 0x10, so this field is
    // created without a length limit being asked for.
    f.mask = 0x20 | 0x1000;
    f.value = text("rendered");
    f.rendered = 1;
    named(uific(ctx, c, &a, &f), "rendered");
    a = at(10, 70, 150, 60);
    ui_tedit_attrs te{};
    te.mask = 0x20;
    te.value = text("two\nlines");
    named(uitec(ctx, c, &a, &te), "notes");
    a = at(10, 140, 150, 24);
    // The same three texts fill all three pop lists and the list box.
    ui_string colours_text[] = {text("red"), text("green"), text("blue")};
    ui_poplist_attrs pl{};
    pl.mask = 0x1 | 0x2;
    pl.itemcnt = 3;
    pl.items = colours_text;
    pl.valueindex = 1;
    named(uiplc(ctx, c, &a, &pl), "choice");
    // Edit-style pop lists, one showing an item and one a typed text (the user item).
    a = at(170, 140, 120, 24);
    // The mask now includes style, and the index moves to 2, so this list differs from the first
    // one in both.
    pl.mask = 0x1 | 0x2 | 0x4;
    pl.style = 1;
    pl.valueindex = 2;
    named(uiplc(ctx, c, &a, &pl), "combo");
    a = at(300, 140, 120, 24);
    // The index bit 0x2 is dropped and the typed text takes its place; the 2 left in valueindex is
    // not marked. The list is then described with value -1 and the text "typed", which the test
    // checks word for word.
    pl.mask = 0x1 | 0x4 | 0x10;
    pl.useritem = text("typed");
    named(uiplc(ctx, c, &a, &pl), "typed");
    a = at(10, 170, 150, 80);
    ui_tlist_attrs tl{};
    int32_t selected[] = {2};
    tl.mask = 0x1 | 0x2 | 0x4;
    tl.selectstyle = 1;
    tl.itemcnt = 3;
    tl.items = colours_text;
    tl.selectioncnt = 1;
    tl.selections = selected;
    named(uitlc(ctx, c, &a, &tl), "list");
    a = at(180, 10, 120, 24);
    ui_checkbox_attrs cb{};
    cb.mask = 0x1 | 0x2;
    cb.label = text("Check");
    cb.value = 1;
    named(uicbc(ctx, c, &a, &cb), "check");
    // The first pass makes "First" at y 40 with value 1, the second "Second" at y 70 with value 0,
    // so both states of a radio button are saved.
    for (int i = 0; i < 2; ++i) {
        a = at(180, int16_t(40 + 30 * i), 120, 24);
        ui_radio_attrs rd{};
        rd.mask = 0x1 | 0x2;
        rd.label = text(i ? "Second" : "First");
        rd.value = i == 0;
        named(uirdc(ctx, c, &a, &rd), i ? "second" : "first");
    }
    a = at(180, 100, 100, 28);
    ui_pushb_attrs pb{};
    pb.mask = 0x1 | 0x2;
    pb.label = text("OK");
    pb.isdefault = 1;
    named(uipbc(ctx, c, &a, &pb), "ok");
    a = at(180, 140, 120, 20);
    ui_label_attrs lb{};
    lb.mask = 0x1 | 0x2;
    lb.alignment = 1;
    lb.label = text("A label");
    named(uilbc(ctx, c, &a, &lb), "caption");
    a = at(180, 170, 20, 100);
    ui_scrollbar_attrs sb{};
    sb.mask = 0x1 | 0x2 | 0x4 | 0x20 | 0x40;
    sb.thumbsize = 5;
    sb.maximum = 50;
    sb.lineincrement = 1;
    sb.pageincrement = 5;
    ui_view *bar = named(uisbc(ctx, c, &a, &sb), "bar");
    // The border fields need their own bits on top of those set by at. This is the one view here
    // that asks for a border, so it is the one that shows whether border settings survive the
    // round trip.
    a = at(210, 170, 80, 80);
    a.mask |= 0x40000 | 0x80000;
    a.bordered = 1;
    a.border_width = 1;
    ui_drawn_attrs dn{};
    ui_view *target = named(uidnc(ctx, c, &a, &dn), "target");
    // The bar was created before its target existed, so the link is made afterwards. Only the
    // scrollee bit is set, which leaves the bar's range and thumb as created.
    ui_scrollbar_attrs link{};
    link.mask = 0x80;
    link.scrollee = target;
    uisbs(ctx, bar, &link);
    a = at(320, 10, 180, 120);
    ui_scrollbox_attrs sx{};
    sx.mask = 0x1 | 0x2 | 0x4;
    sx.vsatype = 2;
    sx.hsatype = 2;
    // The content is larger than the 180 by 120 box, so the content size cannot be confused with
    // the size of the view itself.
    sx.contentwd = 300;
    sx.contentht = 300;
    named(uisxc(ctx, c, &a, &sx), "box");
    a = at(320, 150, 180, 32);
    ui_menu_item_record *tools[] = {&open, &save};
    ui_toolbar_attrs tb{};
    tb.mask = 0x1 | 0x4;
    tb.menu = ui_menu_description{2, tools};
    tb.showlabels = 2;
    named(uitbc(ctx, c, &a, &tb), "tools");
    // Shown last, once every view is in place.
    uiwnsh(ctx, window);
    return window;
}

TEST(WindowRoundTrip, AWindowSavedHereLoadsEqualInAnotherProcess)
{
    std::string dir;
    // The body holds three programs: the load role, the save role and the parent that starts them.
    // A role returns at the end of its branch and never reaches the parent's part.
    if (role_is("load", &dir)) {
        session s(96);
        const std::string path = dir + "/ui.res";
        rem_file_request q{0x03, path.c_str(), 0, nullptr, nullptr, 0};
        rem_resource_file *file = remfop(s.ctx, &q);
        ASSERT_NE(file, nullptr);
        rem_node *root = remncr(s.ctx);
        ASSERT_EQ(remrgc(s.ctx, file, "main", "window", root, "w"), 0);
        // The file is closed before the window is built, so the load below works from the tree
        // under root alone.
        remfcl(s.ctx, file);
        ui_window *window = nullptr;
        ASSERT_EQ(remuwld(s.ctx, &window, nullptr, root, "w"), 0);
        ui_view *content = uiwngc(s.ctx, window);
        // EXPECT lets the loop go on after a miss, so one run reports every name that was lost.
        for (const char *name : {"plain", "rendered", "notes", "choice", "combo", "typed", "list", "check", "first", "second", "ok",
                                 "caption", "bar", "target", "box", "tools"})
            EXPECT_NE(remuvf(s.ctx, content, name), nullptr) << name;
        uiwnsh(s.ctx, window);
        s.pump(200);
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before the role exits. The parent reads it only after that.
        std::ofstream(dir + "/loaded.txt") << describe_window(s.ctx, window);
        s.screenshot(dir + "/loaded.png");
        uiwnd(s.ctx, window);
        s.pump(100);
        remndy(s.ctx, root, "");
        return;
    }
    if (role_is("save", &dir)) {
        session s(96);
        ui_window *window = build_window(s.ctx);
        s.pump(200);
        rem_node *root = remncr(s.ctx);
        // The window is saved under the key "w" in a tree, and the tree is then stored in the file
        // as "main" of type "window". The load role must use the same three names.
        ASSERT_EQ(remuwsv(s.ctx, window, root, "w"), 0);
        const std::string path = dir + "/ui.res";
        rem_file_request q{0x11, path.c_str(), 0, nullptr, nullptr, 1};
        rem_resource_file *file = remfcr(s.ctx, &q);
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(remrcr(s.ctx, file, "main", "window"), 0);
        ASSERT_EQ(remrsc(s.ctx, file, "main", "window", root, "w"), 0);
        ASSERT_EQ(remfco(s.ctx, file), 0);
        remfcl(s.ctx, file);
        remndy(s.ctx, root, "");
        // The description is taken from the window that was built, after saving, so it would also
        // show a change that saving itself made to the window.
        std::ofstream(dir + "/saved.txt") << describe_window(s.ctx, window);
        s.screenshot(dir + "/saved.png");
        uiwnd(s.ctx, window);
        s.pump(100);
        return;
    }
    // Reached with the variable set only when the role is not one of this test's. Without the
    // skip, such a process would act as the parent and start roles of its own.
    if (getenv("QUORVEL_UI_ROLE")) GTEST_SKIP() << "another test's role";
    TemporaryFolder folder("ui-round-trip");
    // The save role has to finish first, because the load role opens the file it leaves in the
    // shared folder.
    run_role("save:" + folder.str(), "AWindowSavedHereLoadsEqualInAnotherProcess");
    run_role("load:" + folder.str(), "AWindowSavedHereLoadsEqualInAnotherProcess");
    const std::string saved = slurp(folder.file("saved.txt"));
    // These two searches keep the comparison below from passing on two empty or poor descriptions:
    // they prove that the scroll bar's link and the typed text were there to be saved.
    EXPECT_NE(saved.find("target 'target'"), std::string::npos) << saved;
    EXPECT_NE(saved.find("value -1 style 1 items red green blue editable 1 typed typed"), std::string::npos)
        << saved;
    EXPECT_EQ(slurp(folder.file("loaded.txt")), saved);
    // Both windows reach the screen at the same size. Their pixels still differ: a view that
    // drew in the toolkit's default colours and font is saved with those colours and that
    // font, and loads with them set explicitly, which the toolkit draws another way.
    EXPECT_EQ(run_command("identify -format '%wx%h' " + folder.file("saved.png")),
              run_command("identify -format '%wx%h' " + folder.file("loaded.png")));
}

// Saved in unit 1 (hundredths of an inch) at 96 dpi, loaded at 120 dpi: pixels x 1.25.
TEST(WindowRoundTrip, UnitOneKeepsThePhysicalSizeOnAnotherResolution)
{
    std::string dir;
    if (role_is("dpiload", &dir)) {
        session s(120);
        const std::string path = dir + "/unit.res";
        rem_file_request q{0x03, path.c_str(), 0, nullptr, nullptr, 0};
        rem_resource_file *file = remfop(s.ctx, &q);
        ASSERT_NE(file, nullptr);
        rem_node *root = remncr(s.ctx);
        // Same path as in the first test, but for a single view: the names "v" and "view" must
        // match those of the save role.
        ASSERT_EQ(remrgc(s.ctx, file, "v", "view", root, "v"), 0);
        remfcl(s.ctx, file);
        // A view needs a parent, so a plain dialog is made first and the loaded view is put into
        // its content.
        ui_window *window = uiwnzCreateDialog(s.ctx, "unit", 300, 300);
        ui_view *view = nullptr;
        ASSERT_EQ(remuvld(s.ctx, &view, uiwngc(s.ctx, window), root, "v"), 0);
        ui_view_attrs g{};
        g.mask = 0x4 | 0x10;
        uivwg(s.ctx, view, &g);
        std::ofstream(dir + "/unit.txt") << g.x << ' ' << g.y << ' ' << g.width << ' ' << g.height;
        remndy(s.ctx, root, "");
        return;
    }
    if (role_is("dpisave", &dir)) {
        session s(96);
        // The unit is chosen before the view is saved. The load role makes no such call, so it
        // relies on what was stored with the view.
        remukss(s.ctx, 1);
        ui_window *window = uiwnzCreateDialog(s.ctx, "unit", 300, 300);
        // All four numbers are multiples of 4, so multiplying by 1.25 gives whole pixels and the
        // expected text needs no rounding allowance.
        ui_view_attrs a = at(40, 24, 80, 64);
        ui_drawn_attrs d{};
        ui_view *view = uidnc(s.ctx, uiwngc(s.ctx, window), &a, &d);
        rem_node *root = remncr(s.ctx);
        ASSERT_EQ(remuvsv(s.ctx, view, root, "v"), 0);
        const std::string path = dir + "/unit.res";
        rem_file_request q{0x11, path.c_str(), 0, nullptr, nullptr, 1};
        rem_resource_file *file = remfcr(s.ctx, &q);
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(remrcr(s.ctx, file, "v", "view"), 0);
        ASSERT_EQ(remrsc(s.ctx, file, "v", "view", root, "v"), 0);
        ASSERT_EQ(remfco(s.ctx, file), 0);
        remfcl(s.ctx, file);
        remndy(s.ctx, root, "");
        return;
    }
    if (getenv("QUORVEL_UI_ROLE")) GTEST_SKIP() << "another test's role";
    TemporaryFolder folder("ui-units");
    run_role("dpisave:" + folder.str(), "UnitOneKeepsThePhysicalSizeOnAnotherResolution");
    run_role("dpiload:" + folder.str(), "UnitOneKeepsThePhysicalSizeOnAnotherResolution");
    // Each value is the saved one times 120/96: 40 becomes 50, 24 becomes 30, 80 becomes 100 and
    // 64 becomes 80. Through the unit, 24 pixels at 96 dpi are 25 hundredths of an inch, which are
    // 30 pixels at 120 dpi. Unscaled pixels would read "40 24 80 64".
    EXPECT_EQ(slurp(folder.file("unit.txt")), "50 30 100 80");
}

}  // namespace
