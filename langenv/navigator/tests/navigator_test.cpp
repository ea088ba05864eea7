// The object navigator on a headless outliner over a real session: the root's headings in
// their order, program units listed sorted and following the interpreter's commands (created,
// renamed, deleted), the commands the nodes type, the mixed-selection refusal, and the
// clipboard format read back byte for byte, with the faults a foreign writer can put there.
#include "deo.h"
#include "deud.h"
#include "deue.h"
#include "dei.h"
#include "kolvane_controls.h"
#include "kolvane_drawing.h"
#include "model_internal.h"
#include "../../ui/tests/ui_host.h"
#include "temporary_folder.h"
#include "win.h"
#include "win_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Both fixtures use this as the member initialiser of session_request. The braces zero the whole
// request first, so the fields not named here reach the session as zero.
depcx_request stand_alone()
{
    depcx_request r{};
    r.mask0 = 1u << 26;
    r.host_lookup = 1;
    return r;
}

// Walks the node's items from the last to the first and returns the first kind 1 text it meets, so
// a node with several texts is known by its last one. A stopped frame's variable holds "X NUMBER"
// in items[1] and "2.5" in items[2], and this gives "2.5". A failed read gives "?", and a node
// with no kind 1 item, or with a null text, gives an empty string.
std::string item_text(ut_context *t, ui_view *o, vusk_node *n)
{
    vusk_item items[VUSK_ITEMS];
    vusk_node_attrs a{};
    a.mask = 0x10;
    a.items = items;
    if (vusknga(t, o, n, &a) != 0)
        return "?";
    for (int32_t i = a.item_count - 1; i >= 0; --i)
        if (a.items[i].kind == 1)
            return a.items[i].text.text ? std::string(a.items[i].text.text) : "";
    return "";
}

// Starts at the node vuskngn gives for 0, the first child, and steps with 3 to the next sibling
// until null. The result keeps the outliner's order, so a comparison with a vector checks order,
// count and text together. A node without children gives an empty vector.
std::vector<std::string> children(ut_context *t, ui_view *o, vusk_node *n)
{
    std::vector<std::string> out;
    for (vusk_node *c = vuskngn(t, o, n, 0); c; c = vuskngn(t, o, c, 3))
        out.push_back(item_text(t, o, c));
    return out;
}

// Compares the whole item_text and returns the first match in sibling order, or nullptr. Where two
// siblings share a label, as a package's specification and body do, this finds the earlier one. A
// relabelled node is no longer found under its old text.
vusk_node *child(ut_context *t, ui_view *o, vusk_node *n, const std::string &text)
{
    for (vusk_node *c = vuskngn(t, o, n, 0); c; c = vuskngn(t, o, c, 3))
        if (item_text(t, o, c) == text)
            return c;
    return nullptr;
}

// A pop-up's entries as the platform shows them, "~" before a greyed one, and the command
// the platform gives an entry of that label.
std::string entries(const win_menu *menu, const char *pick = nullptr, uint32_t *command = nullptr)
{
    // Builds one line such as "Disable|~Enable", with a bar before each entry but the first and
    // "-" for an entry without text. A null menu gives an empty string.
    std::string out;
    uint32_t flags = 0, id = 0;
    win_menu *sub = nullptr;
    const char *text = nullptr;
    for (int i = 0; menu && win_menu_entry(menu, i, &flags, &id, &sub, &text); ++i) {
        out += std::string(i ? "|" : "") + (flags & WIN_MF_GRAYED ? "~" : "") + (text ? text : "-");
        // Compares the bare label, without the "~", so a greyed entry gives its id as well.
        // Without a match the caller's command keeps the value it had.
        if (pick && command && text && std::strcmp(text, pick) == 0)
            *command = id;
    }
    return out;
}

// A right click on a node's text as the platform reports it to the window under the pointer:
// it asks that window for its context menu at the point on the screen. What the pop-up showed
// comes back; with `pick`, that entry is then chosen from the same pop-up shown again.
std::string right_click(ut_context *t, ui_window *window, ui_view *outliner, vusk_node *n,
                        const char *pick = nullptr)
{
    // These two calls come before the node's items and the scroll offsets are read, so that the
    // point computed below belongs to the layout they leave behind.
    vusknv(t, outliner, n);
    vuskrf(t, outliner, 0);
    vusk_node_attrs a{};
    a.mask = 0x10;
    vusk_attrs place{};
    place.mask = 0x2000;
    if (vusknga(t, outliner, n, &a) != 0 || vuskg(t, outliner, &place) != 0)
        return "?";
    // The loop does not stop at the first kind 1 item, so the last one sets the point, the same
    // item that item_text reads. With no such item the point stays at -1, -1.
    int x = -1, y = -1;
    for (int32_t i = 0; i < a.item_count; ++i)
        if (a.items[i].kind == 1) {
            // The pane stands after the split handles, 5 pixels from the window's corner.
            x = 5 - place.scroll_x + a.items[i].x + a.items[i].width / 2;
            // The point is the middle of the text, moved by the scroll offset and the 5 pixel
            // corner. With no scrolling, an item at y 40 that is 16 high gives 5 - 0 + 40 + 8 =
            // 53.
            y = 5 - place.scroll_y + a.items[i].y + a.items[i].height / 2;
        }
    // The items are measured inside the window, but the context menu message carries screen
    // coordinates and the lookup below takes a screen point, so x and y are converted in place
    // first.
    win_client_to_screen(static_cast<win_window *>(ui0mgwh(t, window)), &x, &y);
    win_window *under = win_window_from_point(x, y);
    if (!under)
        return "nothing under the point";
    // The error strings returned around here match no menu text, so a click that goes wrong fails
    // the caller's comparison and says where it stopped.
    std::string shown;
    uint32_t command = 0;
    // Without pick there is one round, which only reads the menu. With pick the first round learns
    // the command id behind the label, and the second shows the pop-up again with that id scripted
    // as the choice.
    for (int round = 0; round < (pick ? 2 : 1); ++round) {
        // The return value is kept as a mark from before the click. If it is unchanged afterwards,
        // the click brought up no new pop-up, and the menu of an earlier click must not be read in
        // its place.
        const int before = win_menu_last_popup(nullptr, nullptr, nullptr, nullptr, nullptr);
        // The choice has to be scripted before the message is sent, since the pop-up is shown as a
        // result of that message.
        if (round == 1)
            win_menu_script_popup(command);
        // The message packs the point into one value, x in the low 16 bits and y in the high 16.
        // For x 200 and y 100 that is 0x006400C8. The masks keep the sign bits of a negative x out
        // of y.
        win_send(under, WIN_CONTEXTMENU, reinterpret_cast<uintptr_t>(under),
                 intptr_t((uint32_t(y & 0xFFFF) << 16) | uint32_t(x & 0xFFFF)));
        // The toolkit gets three turns before the mark is compared, so that work the message left
        // queued, including the chosen command, can run first.
        for (int i = 0; i < 3; ++i) {
            int quit = 0;
            uiwsrnb(t, &quit);
        }
        win_menu *menu = nullptr;
        if (win_menu_last_popup(&menu, nullptr, nullptr, nullptr, nullptr) == before)
            return "no pop-up";
        // The text is kept from the first round only, so the caller gets the menu as it stood
        // before its choice ran. Choosing Disable therefore still returns "Disable|~Enable".
        if (round == 0)
            shown = entries(menu, pick, &command);
    }
    return shown;
}

// The environment's resource file, where the pop-up menus are, for one test.
struct resource_files {
    // The variable is set for the lifetime of the object, and the destructor runs also when an
    // ASSERT leaves the test early. It must be declared before the first pop-up of the test.
    // Removal is plain: an earlier value of the variable is not put back.
    resource_files() { setenv("ZQNDERESDIR", DEU_RESOURCE_DIR, 1); }
    ~resource_files() { unsetenv("ZQNDERESDIR"); }
};

// The error report of the UI context: the codes on the stack, kept for the test, then cleared.
uint32_t keep_errors(ca_context *c, deu_context *, uintptr_t data, int32_t clear)
{
    // The callback gets its vector through the integer the fixture stored in perrors_data. Codes
    // are appended in stack order and the vector is not emptied here, so a test that wants the
    // errors of one step clears reported itself.
    auto *codes = reinterpret_cast<std::vector<uint32_t> *>(data);
    for (int32_t i = 0; i < caxernerrors(c); ++i)
        codes->push_back(caxerget(c, i)->code);
    // Without clear the stack stays as it is, and a further report would append the same codes
    // again.
    if (clear)
        caxerclear(c);
    return 0;
}

// The order of the members matters. C++ initialises them as declared, and host takes the addresses
// of both requests, whose callbacks point at reported and typed. Those must therefore come before
// host, and t, c and the rest after it. Destruction runs the other way, so host goes while the
// vectors its callbacks write to still exist.
class Navigator : public testing::Test {
protected:
    std::vector<uint32_t> reported;
    depcx_request session_request = stand_alone();
    std::vector<std::string> typed;
    static uint32_t record_message(ca_context *, deu_context *, uintptr_t data, const char *text)
    {
        // The text is copied into the vector, so a test can search it after the command that wrote
        // it has returned.
        reinterpret_cast<std::vector<std::string> *>(data)->push_back(text);
        return 0;
    }
    deucx_request ui_request = [this] {
        deucx_request r{};
        // NavigatorServer sets 0x800 alone and passes just the error callback. The second bit here
        // accompanies the message callback that fills typed.
        r.mask = 0x800 | 0x1000;
        r.perrors = keep_errors;
        r.perrors_data = reinterpret_cast<uintptr_t>(&reported);
        r.message = record_message;
        r.message_data = reinterpret_cast<uintptr_t>(&typed);
        return r;
    }();
    UiHost host{&session_request, &ui_request};
    ut_context *t = host.toolkit;
    ca_context *c = host.c;
    ui_window *window = nullptr;
    ui_view *outliner = nullptr;


    // A fatal failure here makes GoogleTest skip the test body but still run TearDown, which is
    // why TearDown checks window for null.
    void SetUp() override
    {
        window = deuowopen(host.ui, nullptr);
        ASSERT_NE(window, nullptr);
        outliner = deuowoutliner(t, window);
        ASSERT_NE(outliner, nullptr);
    }
    void TearDown() override
    {
        // The window is hidden rather than destroyed. A test that destroys it has to assign window
        // again, or this would touch a window that is gone.
        if (window)
            deuowhide(t, window);
    }

    vusk_node *root() { return vuskgr(t, outliner); }
    // The heading is looked up by its label on each call, so no pointer is kept across a change of
    // window or outliner. It gives nullptr when the heading is missing.
    vusk_node *units() { return child(t, outliner, root(), "Program Units"); }
    // The ASSERT leaves only this helper: a failed command marks the test as failed, but its next
    // line still runs. Tests that start a run meant to stop at a breakpoint call deucxinterpret
    // themselves and do not check its result.
    void run(const char *line)
    {
        ASSERT_EQ(deucxinterpret(host.ui, line), 0u) << line;
    }
};

// The whole list is compared, so an extra, missing or moved heading fails as much as a renamed
// one.
TEST_F(Navigator, RootShowsItsHeadingsInOrder)
{
    EXPECT_EQ(children(t, outliner, root()),
              (std::vector<std::string>{"Program Units", "Libraries", "Attached Libraries", "Built-in Packages",
                                        "Debug Actions", "Stack", "Database Objects"}));
}

// The units are created out of order, ZED before ALPHA, and the body of ZED after another unit, so
// the expected list cannot come from the order of creation.
TEST_F(Navigator, UnitsAppearSortedSpecificationBeforeBody)
{
    run("PACKAGE ZED IS X NUMBER; END;\n");
    run("PROCEDURE ALPHA IS BEGIN NULL; END;\n");
    run("PACKAGE BODY ZED IS END;\n");
    run("PROCEDURE MIDDLE IS BEGIN NULL; END;\n");
    std::vector<std::string> listed = children(t, outliner, units());
    ASSERT_EQ(listed, (std::vector<std::string>{"ALPHA", "MIDDLE", "ZED", "ZED"}));
    // Both nodes of the package read "ZED", so labels cannot tell them apart. child gives the
    // first of them, its next sibling is the second, and the kinds of the units behind them show
    // which is which.
    vusk_node *spec = child(t, outliner, units(), "ZED");
    vusk_node *body = vuskngn(t, outliner, spec, 3);
    auto *first = reinterpret_cast<dep_progunit *>(*reinterpret_cast<uintptr_t *>(vuskngd(t, outliner, spec)));
    auto *second = reinterpret_cast<dep_progunit *>(*reinterpret_cast<uintptr_t *>(vuskngd(t, outliner, body)));
    EXPECT_EQ(dep_unit_kind(first), uint32_t(DEP_KIND_PACKAGE_SPEC));
    EXPECT_EQ(dep_unit_kind(second), uint32_t(DEP_KIND_PACKAGE_BODY));
}

// The sizes are compared first because std::equal reads as many characters from b as a has. The
// casts are needed since toupper is undefined for a negative char.
bool same_name_nocase(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

// vuskngd gives the address of the node's data, whose first word holds the unit's pointer, hence
// the two steps. The node must be a unit's own node: the cast is unchecked, and a heading's data
// would be read as a unit.
dep_progunit *unit_of(ut_context *t, ui_view *o, vusk_node *n)
{
    return reinterpret_cast<dep_progunit *>(*reinterpret_cast<uintptr_t *>(vuskngd(t, o, n)));
}

TEST_F(Navigator, RenamedUnitMovesToItsSortedPlaceAsTheSameNode)
{
    run("PROCEDURE BRAVO IS BEGIN NULL; END;\n");
    run("PROCEDURE CHARLIE IS BEGIN NULL; END;\n");
    run("PROCEDURE DELTA IS BEGIN NULL; END;\n");
    vusk_node *last = child(t, outliner, units(), "DELTA");
    ASSERT_NE(last, nullptr);
    deppu_request r{};
    r.mask1 = 0x1;
    r.main_text = const_cast<char *>("PROCEDURE BRAVISSIMO IS BEGIN NULL; END;");
    ASSERT_EQ(deppuset(c, unit_of(t, outliner, last), &r), 0u);
    EXPECT_EQ(children(t, outliner, units()), (std::vector<std::string>{"BRAVISSIMO", "BRAVO", "CHARLIE"}));
    // Comparing pointers shows that the existing node was moved. A node removed and made again
    // could show the same labels and still lose its selection or expansion.
    EXPECT_EQ(vuskngn(t, outliner, units(), 0), last);
}

// A namespace destroyed under an opened list of its units takes the list along, and nothing
// tells a node that is gone (AddressSanitizer watches).
TEST_F(Navigator, DestroyingANamespaceRemovesItsOpenedListWithoutNotifyingFreedNodes)
{
    run(".create namespace OTHER\n");
    dep_namespace *other = nullptr;
    // The namespace is found by walking the session's list, as the command returns no pointer. The
    // name is tested for null before strcmp, which must not be given one.
    ca_list *all = dep_cx(host.model->session)->namespaces;
    for (int32_t i = 0; i < calpnitems(c, all); ++i) {
        auto *ns = reinterpret_cast<dep_namespace *>(calpitem(c, all, i));
        if (ns->name && std::strcmp(ns->name, "OTHER") == 0)
            other = ns;
    }
    ASSERT_NE(other, nullptr);
    // The list node is made by hand under the root for this namespace, beside the heading "Program
    // Units" that the window made itself.
    deo_argument a{0x1, reinterpret_cast<uintptr_t>(other), 0, 0};
    vusk_node *list = deopscreate(host.ui, outliner, root(), DEO_LAST, &a);
    ASSERT_NE(list, nullptr);
    dep_progunit *made = nullptr;
    int32_t done = 0;
    // depspeval is called with no namespace of its own, so the current one is switched to OTHER
    // for the one unit and then set back to the root. The check on the list's children below shows
    // that INSIDE landed in OTHER.
    depnscurrent(c, other);
    ASSERT_EQ(depspeval(c, host.model->session, "PROCEDURE INSIDE IS BEGIN NULL; END;", &made, &done), 0u);
    depnscurrent(c, dep_cx(host.model->session)->root);
    EXPECT_EQ(children(t, outliner, list), std::vector<std::string>{"INSIDE"});
    vuskne(t, outliner, list, 1);
    // The number of headings is taken after the extra list was added, so destroying the namespace
    // must lower it by exactly one.
    const size_t before = children(t, outliner, root()).size();
    ASSERT_EQ(depnsdestroy(c, other), 0u);
    EXPECT_EQ(children(t, outliner, root()).size(), before - 1);
}

TEST_F(Navigator, AnOpenedLibraryShowsItsUnitsAndGoesWhenItCloses)
{
    vusk_node *libraries = child(t, outliner, root(), "Libraries");
    ASSERT_NE(libraries, nullptr);
    run(".create library \"\"\n");
    ASSERT_EQ(children(t, outliner, libraries).size(), 1u);
    vusk_node *library = vuskngn(t, outliner, libraries, 0);
    EXPECT_EQ(children(t, outliner, library), (std::vector<std::string>{"Program Units", "Attached Libraries"}));
    // The library's name is taken from the node's label, and the lookup in the session proves that
    // the label is the name, before it is used to build the close command.
    const std::string name = children(t, outliner, libraries)[0];
    ASSERT_NE(depcx04ollfind(host.model->session, name.c_str()), nullptr) << name;
    // The library node is expanded before the close, so the node has to go together with the
    // headings shown below it.
    vuskne(t, outliner, library, 1);
    const std::string close = ".close library \"" + name + "\" discard\n";
    run(close.c_str());
    EXPECT_EQ(children(t, outliner, libraries), std::vector<std::string>{});
}

TEST_F(Navigator, AUnitDroppedOnAnotherNamespacesListIsInsertedThereAndOnItsOwnListStays)
{
    run("PROCEDURE TRAVELLER IS BEGIN NULL; END;\n");
    run(".create namespace ELSEWHERE\n");
    dep_namespace *other = nullptr;
    ca_list *all = dep_cx(host.model->session)->namespaces;
    for (int32_t i = 0; i < calpnitems(c, all); ++i) {
        auto *ns = reinterpret_cast<dep_namespace *>(calpitem(c, all, i));
        if (ns->name && std::strcmp(ns->name, "ELSEWHERE") == 0)
            other = ns;
    }
    ASSERT_NE(other, nullptr);
    deo_argument a{0x1, reinterpret_cast<uintptr_t>(other), 0, 0};
    vusk_node *there = deopscreate(host.ui, outliner, root(), DEO_LAST, &a);
    ASSERT_NE(there, nullptr);
    vusk_node *unit = child(t, outliner, units(), "TRAVELLER");
    // Selections are passed as arrays of nodes ended by a null pointer, so the array is one longer
    // than the number of nodes.
    vusk_node *dragged[2] = {unit, nullptr};
    EXPECT_EQ(deopucandrop(t, outliner, dragged), 1);
    // One node of another class is enough to refuse the whole selection: the unit alone gives 1,
    // the unit together with the "Stack" heading gives 0.
    vusk_node *foreign[3] = {unit, child(t, outliner, root(), "Stack"), nullptr};
    EXPECT_EQ(deopucandrop(t, outliner, foreign), 0);
    // On its own list without the copy key: nothing happens.
    ASSERT_EQ(deopudrop(host.ui, outliner, dragged, dep_cx(host.model->session)->root, units(), 0), 0u);
    EXPECT_EQ(children(t, outliner, units()), std::vector<std::string>{"TRAVELLER"});
    // The same selection is now dropped on the other namespace's list. Both lists show the unit
    // afterwards, so the drop copies it and leaves the original where it was.
    ASSERT_EQ(deopudrop(host.ui, outliner, dragged, other, there, 0), 0u) << std::hex << caxercode(c);
    EXPECT_EQ(children(t, outliner, there), std::vector<std::string>{"TRAVELLER"});
    EXPECT_EQ(children(t, outliner, units()), std::vector<std::string>{"TRAVELLER"});
}

TEST_F(Navigator, AnAttachedLibraryShowsItsStoredUnitsSortedAndGoesWhenDetached)
{
    TemporaryFolder folder("navigator_lib");
    // The interpreter commands below name the library and its source without a folder, so the
    // working directory decides where they look. It belongs to the whole process and is therefore
    // set back at the end.
    const std::filesystem::path was = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    {
        FILE *f = std::fopen("make.qrd", "w");
        ASSERT_NE(f, nullptr);
        // ZETA is written before ALPHA, so the sorted order expected under the attached library
        // cannot be the order of the source.
        std::fputs("PROCEDURE ZETA IS BEGIN NULL; END;\nFUNCTION ALPHA RETURN NUMBER IS BEGIN RETURN 1; END;\n", f);
        std::fclose(f);
    }
    // The order of these commands matters. The library has to be built from the source and saved
    // before there is a file to attach, and the open copy is closed first, so what the navigator
    // lists comes from the stored library.
    run(".create library tools source make\n");
    run(".save library tools\n");
    run(".close library tools\n");
    run(".attach library tools filesystem\n");
    vusk_node *attached = child(t, outliner, root(), "Attached Libraries");
    const std::vector<std::string> libraries = children(t, outliner, attached);
    ASSERT_EQ(libraries.size(), 1u);
    vusk_node *library = vuskngn(t, outliner, attached, 0);
    const std::vector<std::string> items = children(t, outliner, library);
    ASSERT_EQ(items.size(), 2u);
    // Only the beginning of the label is compared, with the space after the name included. That
    // rules out a longer name that starts with the same letters and leaves the rest of the label
    // free.
    EXPECT_EQ(items[0].substr(0, 6), "ALPHA ") << items[0];
    EXPECT_EQ(items[1].substr(0, 5), "ZETA ") << items[1];
    ASSERT_EQ(deolidetach(host.ui, outliner, library), 0u) << std::hex << caxercode(c);
    EXPECT_EQ(children(t, outliner, attached), std::vector<std::string>{});
    std::filesystem::current_path(was);
}

TEST_F(Navigator, ANamespaceNodeShowsItsNestedNamespacesAsTheyComeAndGo)
{
    // The node is made for the session's root namespace, because INNER is created below that one
    // and has to appear under this node's "Namespaces" heading.
    deo_argument a{0x1, reinterpret_cast<uintptr_t>(dep_cx(host.model->session)->root), 0, 0};
    vusk_node *top = deonscreate(host.ui, outliner, root(), DEO_LAST, &a);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(children(t, outliner, top), (std::vector<std::string>{"Program Units", "Attached Libraries", "Namespaces"}));
    vusk_node *nested = child(t, outliner, top, "Namespaces");
    run(".create namespace INNER\n");
    ASSERT_EQ(children(t, outliner, nested), std::vector<std::string>{"INNER"});
    // Deleting would otherwise ask a question first, and nobody answers it in a headless test.
    // With the questions suppressed the delete goes ahead at once.
    depsusuppress(host.model->session, 0, DEPSU_ANY_CODE);
    ASSERT_EQ(deonsdelete(host.ui, outliner, vuskngn(t, outliner, nested, 0), 1), 0u) << std::hex << caxercode(c);
    EXPECT_EQ(children(t, outliner, nested), std::vector<std::string>{});
}

TEST_F(Navigator, ClosingAnOpenLibrarysNodeClosesTheLibrary)
{
    vusk_node *libraries = child(t, outliner, root(), "Libraries");
    run(".create library \"\"\n");
    ASSERT_EQ(children(t, outliner, libraries).size(), 1u);
    vusk_node *library = vuskngn(t, outliner, libraries, 0);
    auto *open = reinterpret_cast<dep_open_library *>(*reinterpret_cast<uintptr_t *>(vuskngd(t, outliner, library)));
    // This checks the way back: from the library's pointer, read out of the node's data, the
    // search under the heading must return that same node.
    EXPECT_EQ(deoolfind(t, outliner, libraries, open), library);
    depsusuppress(host.model->session, 0, DEPSU_ANY_CODE);
    // Clearing the modified bit leaves the close with no changes to ask about. The cast is there
    // because ~ works on an int, which is wider than the 16-bit state.
    open->state &= static_cast<uint16_t>(~DEPOL_MODIFIED);
    ASSERT_EQ(deooldelete(c, host.ui, outliner, library), 0u) << std::hex << caxercode(c);
    EXPECT_EQ(children(t, outliner, libraries), std::vector<std::string>{});
}

// The question before a changed library closes is a question, not the node's error text that
// shares its number.
TEST_F(Navigator, TheQuestionBeforeAChangedLibraryClosesAsksToSaveIt)
{
    char *text = nullptr;
    uint32_t length = 0;
    // The text comes back with a separate length, so the string is built from both and does not
    // count on a terminating zero. The caller owns the text and gives it back with dep_free.
    ASSERT_EQ(depstfind(c, host.model->session, 0, deoid("ol", 2), &text, &length), 0u);
    EXPECT_EQ(std::string(text, length), "Save the changes of %s before it closes?");
    dep_free(c, text);
}

TEST_F(Navigator, DeleteWithItsQuestionSuppressedRunsAtOnceAndTheNodeGoes)
{
    run("PROCEDURE ALPHA IS BEGIN NULL; END;\n");
    run("PROCEDURE OMEGA IS BEGIN NULL; END;\n");
    depsusuppress(host.model->session, 0, DEPSU_ANY_CODE);
    ASSERT_EQ(deopudelete(host.ui, outliner, child(t, outliner, units(), "ALPHA"), 1), 0u);
    EXPECT_EQ(children(t, outliner, units()), (std::vector<std::string>{"OMEGA"}));
    // The node disappearing is not enough: this checks that the unit itself has left the session.
    EXPECT_EQ(deppufind(host.model->session, "ALPHA", DEP_KIND_ANY), nullptr);
}

// The environment hands the navigator the program-unit editor: a unit opened from its node
// shows in the shared editor window, or in one of its own.
TEST_F(Navigator, AUnitOpenedFromItsNodeShowsInTheProgramUnitEditor)
{
    // The editor's window comes from the environment's resource file, found as qdenv finds it.
    setenv("ZQNDERESDIR", DEU_RESOURCE_DIR, 1);
    // The hook takes no context, so it holds beyond this one navigator. It is set to null at the
    // end so that later tests start without an editor.
    deoseteditor(deupwopenunit);
    run("PROCEDURE SHOWN IS BEGIN NULL; END;\n");
    dep_progunit *unit = deppufind(host.model->session, "SHOWN", DEP_KIND_ANY);
    ASSERT_NE(unit, nullptr);
    ASSERT_EQ(deopuopeneditor(host.ui, unit, 0), 0u) << caxercode(c);
    EXPECT_NE(deupwfind(host.ui, 0, unit), nullptr);
    deoseteditor(nullptr);
    unsetenv("ZQNDERESDIR");
}

// The window's command 28754 opens the program unit dialog on the selected unit, and without
// a selection on a new empty unit.
TEST_F(Navigator, TheUnitDialogCommandOpensTheDialogOnTheSelectedUnitOrANewOne)
{
    setenv("ZQNDERESDIR", DEU_RESOURCE_DIR, 1);
    run("PROCEDURE PICKED IS BEGIN NULL; END;\n");
    dep_progunit *unit = deppufind(host.model->session, "PICKED", DEP_KIND_ANY);
    ASSERT_NE(unit, nullptr);
    // Sends the command as an event to the window, the way a menu choice would arrive, and then
    // gives the toolkit a turn so that the dialog exists before it is looked for.
    auto command = [&] {
        ui_event e{};
        e.word[0] = 8205;
        e.word[1] = reinterpret_cast<uintptr_t>(window);
        e.word[2] = 28754;
        uiedwn(t, window, &e);
        int quit = 0;
        uiwsrnb(t, &quit);
    };
    // The unit is selected before the command is sent, as the command works on the selection. The
    // heading selected later takes the place of this one.
    vuskns(t, outliner, child(t, outliner, units(), "PICKED"), 1, 1);
    command();
    ui_window *dialog = deupufind(host.ui, unit);
    ASSERT_NE(dialog, nullptr) << std::hex << caxercode(c);
    vuskns(t, outliner, units(), 1, 1);  // a heading: no unit is selected
    command();
    deupu_request g{};
    g.mask = 0x01;
    ui_window *fresh = nullptr;
    // pos starts at -1, which makes the first call pass 0 and each later one 1 to go on from the
    // last position, until no window is left. The dialog on PICKED is passed over, so fresh is the
    // one the second command opened.
    for (int32_t pos = -1;;) {
        ui_window *w = deucxwtraverse(host.ui, "deupu", pos < 0 ? 0 : 1, &pos);
        if (!w)
            break;
        if (w != dialog)
            fresh = w;
    }
    ASSERT_NE(fresh, nullptr) << "no selection: a dialog of its own on a new unit";
    ASSERT_EQ(deupuget(t, fresh, &g), 0u);
    EXPECT_NE(g.unit, nullptr);
    EXPECT_NE(deppuzero(c, g.unit), unit);
    // Both dialogs are cancelled, and the toolkit gets one more turn to finish that before the
    // fixture takes the window and the session down.
    deupucancel(t, fresh);
    deupucancel(t, dialog);
    int quit = 0;
    uiwsrnb(t, &quit);
    unsetenv("ZQNDERESDIR");
}

// The run command on a selected unit runs it under the modal interpreter window, which it
// never shows when the run stands at no stop; a run that fails takes its execution context
// with it as well, instead of leaving it to the session until the session ends.
TEST_F(Navigator, TheRunCommandRunsTheSelectedUnitAndReleasesItsRunEvenWhenItFails)
{
    setenv("ZQNDERESDIR", DEU_RESOURCE_DIR, 1);
    dedioregistericds(host.model->session);
    run("PROCEDURE SAYS IS BEGIN TEXT_IO.PUT_LINE('ran to its end'); END;\n");
    run("PROCEDURE FAILS IS BEGIN RAISE VALUE_ERROR; END;\n");
    auto command = [&](const char *name) {
        vuskns(t, outliner, child(t, outliner, units(), name), 1, 1);
        // The ASSERT leaves the lambda only. It makes sure that the command below has a unit to
        // run, so a wrong selection is not mistaken for a run that printed nothing.
        ASSERT_NE(deuowselectedunit(host.ui, outliner), nullptr) << name;
        ui_event e{};
        e.word[0] = 8205;
        e.word[1] = reinterpret_cast<uintptr_t>(window);
        e.word[2] = 28738;
        uiedwn(t, window, &e);
        int quit = 0;
        uiwsrnb(t, &quit);
    };
    // Searches for a part of a line, because the recorded messages may carry more than the text
    // the procedure printed.
    auto said = [&](const std::string &text) {
        for (const std::string &line : typed)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    };
    // Counts the session's execution contexts, with a missing list counted as none. The number is
    // taken once before the first run, and both runs have to come back to it.
    auto held = [&] {
        ca_list *all = dep_cx(host.model->session)->executions;
        return all ? calpnitems(c, all) : 0;
    };
    const int32_t before = held();
    command("SAYS");
    EXPECT_TRUE(said("ran to its end"));
    EXPECT_EQ(held(), before);
    depcx_request runs{};
    runs.mask0 = 1u << 6;
    ASSERT_EQ(depcxget(host.model->session, &runs), 0u);
    // Either no list or an empty list of suspended runs is accepted, since both mean that nothing
    // is left standing at a stop.
    EXPECT_TRUE(!runs.suspended || calpnitems(c, runs.suspended) == 0);
    command("FAILS");
    EXPECT_NE(std::find(reported.begin(), reported.end(), 0x191F7102u), reported.end())
        << "the unhandled exception is reported";
    EXPECT_EQ(held(), before) << "the failed run's execution context is released";
    // The window is looked up by name after both runs. It has to exist, because the runs went
    // through it, yet be neither shown nor running.
    ui_window *modal = deucxwfind(host.ui, "deuiw_modal", nullptr, 0);
    ASSERT_NE(modal, nullptr);
    deuiw_request g{};
    g.mask = 0x200000 | 0x400000;
    ASSERT_EQ(deuiwget(t, modal, &g), 0u);
    EXPECT_EQ(g.shown, 0);
    EXPECT_EQ(g.running, 0);
    unsetenv("ZQNDERESDIR");
}

// The compile messages command opens the message window over every unit of the session.
TEST_F(Navigator, TheMessagesCommandOpensTheMessageWindowOnEveryUnit)
{
    setenv("ZQNDERESDIR", DEU_RESOURCE_DIR, 1);
    run("PROCEDURE ONE IS BEGIN NULL; END;\n");
    run("PROCEDURE TWO IS BEGIN NULL; END;\n");
    ui_event e{};
    e.word[0] = 8205;
    e.word[1] = reinterpret_cast<uintptr_t>(window);
    e.word[2] = 28695;
    uiedwn(t, window, &e);
    int quit = 0;
    uiwsrnb(t, &quit);
    ui_window *messages = deucxwfind(host.ui, "deubw", nullptr, 0);
    ASSERT_NE(messages, nullptr);
    deubw_request g{};
    g.mask = 0x8 | 0x100;
    ASSERT_EQ(deubwget(t, messages, &g), 0u);
    EXPECT_EQ(g.shown, 1u);
    ASSERT_NE(g.units, nullptr);
    // Looks for the unit's pointer in the window's list. A unit the session cannot find gives
    // false, so a failed lookup cannot pass for a listed unit.
    auto listed = [&](const char *name) {
        dep_progunit *unit = deppufind(host.model->session, name, DEP_KIND_ANY);
        for (int32_t i = 0; unit && i < calpnitems(c, g.units); ++i)
            if (reinterpret_cast<dep_progunit *>(calpitem(c, g.units, i)) == unit)
                return true;
        return false;
    };
    EXPECT_TRUE(listed("ONE"));
    EXPECT_TRUE(listed("TWO"));
    // The message window is destroyed by the test itself, and the extra turn lets the toolkit
    // finish that while the unit list is still there.
    deubwdestroy(t, messages);
    uiwsrnb(t, &quit);
    unsetenv("ZQNDERESDIR");
}

// Destroying the navigator window removes it from the UI context, so a later open loads a
// new one.
TEST_F(Navigator, DestroyRemovesTheWindowAndTheNextOpenLoadsANewOne)
{
    ASSERT_EQ(deuowdestroy(t, window), 0u);
    int quit = 0;
    uiwsrnb(t, &quit);
    EXPECT_EQ(deuowfind(host.ui), nullptr);
    // window and outliner are both assigned again: TearDown hides whatever window holds, and
    // root() and units() read through outliner.
    window = deuowopen(host.ui, nullptr);
    ASSERT_NE(window, nullptr);
    outliner = deuowoutliner(t, window);
    ASSERT_NE(root(), nullptr);
    EXPECT_NE(units(), nullptr);
}

TEST_F(Navigator, ACompiledUnitOffersItsReferencesAndUsers)
{
    // LEAF comes first because CALLER's body calls it. For the same reason LEAF has no "Referenced
    // By" heading yet: at the time it compiled, nothing used it.
    run("PROCEDURE LEAF IS BEGIN NULL; END;\n");
    run("PROCEDURE CALLER IS BEGIN LEAF; END;\n");
    vusk_node *leaf = child(t, outliner, units(), "LEAF");
    EXPECT_EQ(children(t, outliner, leaf), (std::vector<std::string>{"Declaration", "References"}));
    // Its users are read when it compiles: compiled again, it shows them.
    ASSERT_EQ(deopuicompile(host.ui, outliner, leaf, 1), 0u);
    EXPECT_EQ(children(t, outliner, leaf), (std::vector<std::string>{"Declaration", "References", "Referenced By"}));
    vusk_node *users = child(t, outliner, leaf, "Referenced By");
    // The heading stands there closed, and its list is compared after it has been opened. The same
    // goes for "References" below.
    vuskese(t, outliner, users, VUSK_OPEN, 0, 0, 0, nullptr, 0, nullptr);
    EXPECT_EQ(children(t, outliner, users), (std::vector<std::string>{"CALLER"}));
    vusk_node *caller = child(t, outliner, units(), "CALLER");
    vusk_node *references = child(t, outliner, caller, "References");
    ASSERT_NE(references, nullptr);
    vuskese(t, outliner, references, VUSK_OPEN, 0, 0, 0, nullptr, 0, nullptr);
    EXPECT_EQ(children(t, outliner, references), (std::vector<std::string>{"LEAF (Procedure Body)"}));
}

// The labels come from the compiled declarations, not the typed text. X, written without a mode,
// is shown as "X IN NUMBER", and the subprograms are sorted as F, NOTHING, P although the package
// declares P first.
TEST_F(Navigator, APackagesSubprogramsAreLabelledWithTheirDeclarationsAndPasteTheirCalls)
{
    run("PACKAGE PKG IS PROCEDURE P (X NUMBER, Y OUT CHAR); FUNCTION F RETURN NUMBER; PROCEDURE NOTHING; END;\n");
    vusk_node *pkg = child(t, outliner, units(), "PKG");
    vusk_node *heading = child(t, outliner, pkg, "Subprograms");
    ASSERT_NE(heading, nullptr);
    vuskese(t, outliner, heading, VUSK_OPEN, 0, 0, 0, nullptr, 0, nullptr);
    EXPECT_EQ(children(t, outliner, heading),
              (std::vector<std::string>{"F RETURN NUMBER;", "NOTHING;", "P (X IN NUMBER, Y OUT CHAR);"}));

    // Pasting a call needs a text field to paste into. The test makes an editable one in a window
    // of its own and names it to the UI context as the current field.
    ui_window *w = host.window(300, 100);
    ui_view_attrs va{};
    va.mask = 0x10;
    va.width = 280;
    va.height = 60;
    ui_tedit_attrs ta{};
    ta.mask = 0x8;
    ta.editable = 1;
    ui_view *editor = uitec(t, uiwngc(t, w), &va, &ta);
    ASSERT_NE(editor, nullptr);
    deucx_request focus{};
    focus.mask = 0x40000;
    focus.current_field = editor;
    deucxset(host.ui, &focus);
    vusk_node *p = child(t, outliner, heading, "P (X IN NUMBER, Y OUT CHAR);");
    vusk_node *f = child(t, outliner, heading, "F RETURN NUMBER;");
    // For P with two parameters, 0x808A pastes "PKG.P(X, Y);" and 0x8089 pastes "PKG.P();". F is a
    // function without parameters, so its call has neither parentheses nor a semicolon and can
    // stand inside an expression.
    struct {
        vusk_node *node;
        uint32_t command;
        const char *text;
    } pastes[] = {{p, 0x808A, "PKG.P(X, Y);"}, {p, 0x8089, "PKG.P();"}, {f, 0x808A, "PKG.F"}};
    for (const auto &k : pastes) {
        // The field is emptied before each paste, so the text read back is the work of that one
        // command.
        ui_string empty{const_cast<char *>(""), 0, 0};
        ui_tedit_attrs clear{};
        clear.mask = 0x20;
        clear.value = empty;
        uites(t, editor, &clear);
        vuskese(t, outliner, k.node, k.command, 0, 0, 0, nullptr, 0, nullptr);
        ui_tedit_attrs got{};
        got.mask = 0x20;
        ASSERT_EQ(uiteg(t, editor, &got), 0);
        // An empty field may come back with a null text or a length below one, so both are turned
        // into an empty string before the comparison.
        EXPECT_EQ(std::string(got.value.text ? got.value.text : "", size_t(std::max(got.value.length, 0))), k.text);
        uitef(t, &got);
    }
    // The context holds a plain pointer to the field, so it is set to null before the test ends
    // and the field goes.
    focus.current_field = nullptr;
    deucxset(host.ui, &focus);
}

TEST_F(Navigator, CutAndCopyOfMixedClassesAreRefused)
{
    run("PROCEDURE ALPHA IS BEGIN NULL; END;\n");
    vusk_node *unit = child(t, outliner, units(), "ALPHA");
    vusk_node *mixed[3] = {unit, units(), nullptr};
    vusk_node *alike[2] = {unit, nullptr};
    // The three commands are tried with both selections, six cases in all. Only 0x8039 and 0x803A
    // with the mixed selection are refused: both bits of 0x5 are set in the flags and one error is
    // reported. 0x802E passes with either selection.
    for (uint32_t command : {0x8039u, 0x803Au, 0x802Eu}) {
        for (vusk_node **selection : {mixed, alike}) {
            reported.clear();
            vusk_event e{};
            e.code = VUSK_BEFORE_COMMAND;
            e.param[0] = command;
            e.selection = selection;
            // The event goes straight to the superclass named "DE" as the question before a
            // command. The command itself is not run, so the unit survives all six cases and can
            // be reused.
            vusksde(t, outliner, vusksfd(t, outliner, "DE"), &e);
            // selection and mixed are compared as pointers, which tells the two arrays apart
            // without looking at their nodes.
            const bool refused = selection == mixed && command != 0x802Eu;
            EXPECT_EQ(e.flags & 0x5, refused ? 0x5 : 0) << std::hex << command;
            EXPECT_EQ(reported, refused ? std::vector<uint32_t>{deoid("sc", 2)} : std::vector<uint32_t>{});
        }
    }
}

// The window has already set up its outliner, so these calls meet an existing superclass. A second
// call has to return the first one's pointer, and the "deops" class has to be attached to that
// same superclass.
TEST_F(Navigator, TheSuperclassIsMadeOncePerOutliner)
{
    vusk_superclass *first = deoscclasscreate(host.ui, outliner);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(deoscclasscreate(host.ui, outliner), first);
    EXPECT_EQ(vuskcgs(t, outliner, vuskcfd(t, outliner, "deops")), first);
}

TEST_F(Navigator, RelativePositionsOfAnIndex)
{
    // The starting value 9 is none of the expected ones, so a call that leaves position untouched
    // is noticed.
    uint8_t position = 9;
    EXPECT_EQ(deognrelnodepos(t, outliner, units(), 0, &position), units());
    EXPECT_EQ(position, 0);
    run("PROCEDURE A1 IS BEGIN NULL; END;\n");
    run("PROCEDURE A2 IS BEGIN NULL; END;\n");
    // With two units below the heading, index 0 stands for the heading itself and position 0, and
    // index 2 for the last unit, A2, with position 3. Index 3 is past the end and gives no node.
    EXPECT_EQ(deognrelnodepos(t, outliner, units(), 2, &position), child(t, outliner, units(), "A2"));
    EXPECT_EQ(position, 3);
    EXPECT_EQ(deognrelnodepos(t, outliner, units(), 3, &position), nullptr);
    EXPECT_EQ(deognisexpanded(t, outliner, units()), 0);
}

TEST_F(Navigator, DebugActionsFollowTheirBreakpointsThroughTheInterpretersCommands)
{
    run("PROCEDURE HELLO IS\n  X NUMBER;\nBEGIN\n  X := 1;\nEND;\n");
    vusk_node *actions = child(t, outliner, root(), "Debug Actions");
    run(".break procedure HELLO line 4\n");
    ASSERT_EQ(children(t, outliner, actions), (std::vector<std::string>{"1: breakpoint at Procedure Body HELLO, line 4"}));
    vusk_node *action = vuskngn(t, outliner, actions, 0);
    vuskese(t, outliner, action, 0x8084, 0, 0, 0, nullptr, 0, nullptr);
    EXPECT_EQ(children(t, outliner, actions), (std::vector<std::string>{"*1: breakpoint at Procedure Body HELLO, line 4"}));
    // Disabling changes the label but must keep the node, as action is used again for the two
    // commands that follow.
    EXPECT_EQ(vuskngn(t, outliner, actions, 0), action);
    vuskese(t, outliner, action, 0x8085, 0, 0, 0, nullptr, 0, nullptr);
    EXPECT_EQ(children(t, outliner, actions), (std::vector<std::string>{"1: breakpoint at Procedure Body HELLO, line 4"}));
    ASSERT_EQ(deoacdelete(host.ui, outliner, action), 0u);
    EXPECT_EQ(children(t, outliner, actions), std::vector<std::string>{});
    EXPECT_EQ(reported, std::vector<uint32_t>{});
}

// INNER is created first because OUTER calls it. The stack heading is empty until a run stands at
// a stop, and .reset empties it again by ending that run.
TEST_F(Navigator, TheStackHeadingListsTheFramesOfAStoppedRunAndEmptiesWhenItEnds)
{
    run("PROCEDURE INNER IS\n  X NUMBER;\nBEGIN\n  X := 1;\nEND;\n");
    run("PROCEDURE OUTER IS\nBEGIN\n  INNER;\nEND;\n");
    run(".break procedure INNER line 4\n");
    vusk_node *stack = child(t, outliner, root(), "Stack");
    EXPECT_EQ(children(t, outliner, stack), std::vector<std::string>{});
    deucxinterpret(host.ui, "BEGIN OUTER; END;\n");
    std::vector<std::string> frames = children(t, outliner, stack);
    // OUTER and INNER make at least two frames. The exact number is left open, since the anonymous
    // block that starts the run may add one. The innermost frame is listed last.
    ASSERT_GE(frames.size(), 2u);
    EXPECT_NE(frames.back().find("INNER, line 4"), std::string::npos) << frames.back();
    EXPECT_EQ(vusknis(t, outliner, vuskngn(t, outliner, stack, 1)), 1);
    run(".reset\n");
    EXPECT_EQ(children(t, outliner, stack), std::vector<std::string>{});
}

// A stopped frame opens on its variables with their values, read when it is first opened; a
// value edited in place that the interpreter refuses leaves the old value.
TEST_F(Navigator, AStoppedFrameShowsItsVariablesWithTheirValues)
{
    run("PROCEDURE INNER IS\n  X NUMBER := 2.5;\n  W VARCHAR2(10) := 'ab';\n  N NUMBER;\nBEGIN\n  X := X + 1;\n"
        "END;\n");
    run(".break procedure INNER line 6\n");
    deucxinterpret(host.ui, "BEGIN INNER; END;\n");
    vusk_node *stack = child(t, outliner, root(), "Stack");
    vusk_node *frame = nullptr;
    // The loop runs to the last child and keeps it. That is the innermost frame, INNER's, whose
    // variables are checked.
    for (vusk_node *n = vuskngn(t, outliner, stack, 0); n; n = vuskngn(t, outliner, n, 3))
        frame = n;
    ASSERT_NE(frame, nullptr);
    vusk_node_attrs a{};
    a.mask = 0x8;
    vusknga(t, outliner, frame, &a);
    EXPECT_EQ(a.state & 0x10, 0x10u);  // its variables not read yet
    EXPECT_EQ(children(t, outliner, frame), std::vector<std::string>{});
    vuskese(t, outliner, frame, VUSK_OPEN, 0, 0, 0, nullptr, 0, nullptr);
    // The last text item of each: the value (a null shows none, so the label stands last).
    EXPECT_EQ(children(t, outliner, frame), (std::vector<std::string>{"2.5", "ab", ""}));
    vusk_node *x = vuskngn(t, outliner, frame, 0);
    vusk_item items[VUSK_ITEMS];
    a.mask = 0x10;
    a.items = items;
    ASSERT_EQ(vusknga(t, outliner, x, &a), 0);
    ASSERT_EQ(a.item_count, 3);
    EXPECT_EQ(std::string(a.items[1].text.text), "X NUMBER");
    EXPECT_EQ(a.items[2].flags, 5u);  // shown and edited in place

    // The event carries the new text and its length to the variable's class, as an edit in place
    // would. answer starts at 1, so the 0 found afterwards must have been written by the handler
    // to refuse the value.
    vusk_event e{};
    e.code = 0x8014;
    e.node = x;
    e.answer = 1;
    const std::string wrong = "not a number";
    e.param[1] = reinterpret_cast<intptr_t>(wrong.c_str());
    e.param[2] = intptr_t(wrong.size());
    vuskcde(t, outliner, vuskngc(t, outliner, x), &e);
    EXPECT_EQ(e.answer, 0);
    EXPECT_EQ(children(t, outliner, frame).front(), "2.5");
    run(".reset\n");
}

TEST_F(Navigator, TheDatabaseHeadingReadsTheOwnersWhenOpenedAndEmptiesAtADisconnect)
{
    // The heading has three states here. Without a connection bit 0x10 is clear and there is
    // nothing to read. After the connect the bit is set but the list is empty. Opening the heading
    // then reads the owners.
    TemporaryFolder folder("navigator_db");
    vusk_node *db = child(t, outliner, root(), "Database Objects");
    ASSERT_NE(db, nullptr);
    vusk_node_attrs a{};
    a.mask = 0x8;
    vusknga(t, outliner, db, &a);
    EXPECT_EQ(a.state & 0x10, 0u);  // nothing to read without a connection
    const std::string connect = ".connect db \"navi/secret@sqlite:" + folder.file("d.db") + "\"\n";
    run(connect.c_str());
    vusknga(t, outliner, db, &a);
    EXPECT_EQ(a.state & 0x10, 0x10u);  // armed, not read
    EXPECT_EQ(children(t, outliner, db), std::vector<std::string>{});
    vuskese(t, outliner, db, VUSK_OPEN, 0, 0, 0, nullptr, 0, nullptr);
    const std::vector<std::string> owners = children(t, outliner, db);
    ASSERT_EQ(owners.size(), 1u);
    // The database may keep the user's name in another case than the one typed in the connect
    // command, so the case is ignored.
    EXPECT_TRUE(same_name_nocase(owners[0], "navi")) << owners[0];
    EXPECT_EQ(children(t, outliner, vuskngn(t, outliner, db, 0)),
              (std::vector<std::string>{"Stored Program Units", "Libraries", "Tables", "Views"}));
    run(".disconnect\n");
    EXPECT_EQ(children(t, outliner, db), std::vector<std::string>{});
    vusknga(t, outliner, db, &a);
    EXPECT_EQ(a.state & 0x10, 0u);
}

// The lines sqlite3 itself prints for a query on the database file.
std::vector<std::string> sqlite_lines(const std::string &file, const std::string &query)
{
    std::vector<std::string> out;
    // The file stands in single quotes and the query in double quotes for the shell. A query can
    // therefore hold single-quoted SQL strings, but no double quotes of its own.
    const std::string command = "sqlite3 -batch '" + file + "' \"" + query + "\"";
    FILE *p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        std::string s(line);
        // Takes off the line end, and a carriage return if there is one, so that a line compares
        // equal to a bare label.
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        out.push_back(s);
    }
    pclose(p);
    return out;
}

// Takes the list by value, so a temporary can be passed straight in and the caller's own list is
// not changed. The navigator shows the names in capitals while the database keeps them in lower
// case.
std::vector<std::string> upper(std::vector<std::string> v)
{
    for (auto &s : v)
        for (auto &ch : s)
            ch = char(std::toupper(static_cast<unsigned char>(ch)));
    return v;
}

// Members of a derived class are destroyed before those of its base, so the folder with the
// database file goes before the session does. TearDown therefore disconnects first, while the file
// is still there. file is built from folder and has to stay declared after it.
class NavigatorDatabase : public Navigator {
protected:
    TemporaryFolder folder{"navigator_schema"};
    std::string file = folder.file("s.db");
    vusk_node *owner = nullptr;

    void SetUp() override
    {
        Navigator::SetUp();
        // The tables, the view and the trigger are put in by the sqlite3 tool before the session
        // connects, so the navigator meets a database it did not make itself.
        sqlite("CREATE TABLE emp (empno INTEGER, ename VARCHAR(10), sal INTEGER);"
               "CREATE TABLE dept (deptno INTEGER, dname VARCHAR(14));"
               "CREATE VIEW rich AS SELECT ename FROM emp WHERE sal > 1000;"
               "CREATE TRIGGER emp_bu BEFORE UPDATE OF sal ON emp BEGIN SELECT 1; END;");
        const std::string connect = ".connect db \"navi/secret@sqlite:" + file + "\"\n";
        run(connect.c_str());
        vusk_node *db = child(t, outliner, root(), "Database Objects");
        ASSERT_NE(db, nullptr);
        // The owners are read when this heading opens, so owner can be fetched only after it. The
        // single owner is the first child.
        open(db);
        owner = vuskngn(t, outliner, db, 0);
        ASSERT_NE(owner, nullptr);
    }
    void TearDown() override
    {
        run(".disconnect\n");
        Navigator::TearDown();
    }
    // Changes the file from another process, behind the session's back. That lets a test show what
    // the navigator still holds until it reads again.
    void sqlite(const std::string &sql)
    {
        const std::string command = "sqlite3 -batch '" + file + "' \"" + sql + "\"";
        ASSERT_EQ(std::system(command.c_str()), 0) << sql;
    }
    void send(vusk_node *n, uint32_t code)
    {
        vuskese(t, outliner, n, code, 0, 0, 0, nullptr, 0, nullptr);
    }
    void open(vusk_node *n) { send(n, VUSK_OPEN); }
    // Returns the node's state word. The tests look at bit 0x10 in it, which is set while a
    // heading still has its list to read and clear once it has been read.
    uint32_t state(vusk_node *n)
    {
        vusk_node_attrs a{};
        a.mask = 0x8;
        vusknga(t, outliner, n, &a);
        return a.state;
    }
};

// Each heading below an owner reads its list only when opened, and shows what the database's
// own tool lists; a table carries its triggers and columns headings, a view its columns.
TEST_F(NavigatorDatabase, TablesViewsTriggersAndColumnsAreReadWhenTheirHeadingsOpen)
{
    vusk_node *tables = child(t, outliner, owner, "Tables");
    vusk_node *views = child(t, outliner, owner, "Views");
    vusk_node *units = child(t, outliner, owner, "Stored Program Units");
    ASSERT_TRUE(tables && views && units);
    EXPECT_EQ(state(tables) & 0x10, 0x10u);  // pending
    EXPECT_EQ(children(t, outliner, tables), std::vector<std::string>{});
    open(tables);
    // The bit is cleared by reading, not by finding something, so a heading with an empty list
    // counts as read too.
    EXPECT_EQ(state(tables) & 0x10, 0u);
    EXPECT_EQ(children(t, outliner, tables),
              upper(sqlite_lines(file, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")));
    vusk_node *emp = child(t, outliner, tables, "EMP");
    ASSERT_NE(emp, nullptr);
    EXPECT_EQ(children(t, outliner, emp), (std::vector<std::string>{"Triggers", "Columns"}));
    vusk_node *triggers = child(t, outliner, emp, "Triggers");
    open(triggers);
    EXPECT_EQ(children(t, outliner, triggers), std::vector<std::string>{"EMP_BU (before each row update)"});
    vusk_node *columns = child(t, outliner, emp, "Columns");
    open(columns);
    std::vector<std::string> shown = upper(children(t, outliner, columns));
    std::vector<std::string> listed = upper(sqlite_lines(file, "SELECT name FROM pragma_table_info('emp')"));
    // The tool gives the columns in table order: empno, ename, sal. Only its list is sorted here,
    // so the comparison still checks that the navigator sorts its own.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(shown, listed);

    open(views);
    EXPECT_EQ(children(t, outliner, views),
              upper(sqlite_lines(file, "SELECT name FROM sqlite_master WHERE type = 'view' ORDER BY name")));
    vusk_node *rich = child(t, outliner, views, "RICH");
    ASSERT_NE(rich, nullptr);
    EXPECT_EQ(children(t, outliner, rich), std::vector<std::string>{"Columns"});
    open(child(t, outliner, rich, "Columns"));
    EXPECT_EQ(upper(children(t, outliner, child(t, outliner, rich, "Columns"))), std::vector<std::string>{"ENAME"});

    // SQLite keeps no stored program units.
    open(units);
    EXPECT_EQ(children(t, outliner, units), std::vector<std::string>{});
    EXPECT_EQ(reported, std::vector<uint32_t>{});
}

// A second open reads the database again and the observers bring the difference; closing the
// tables heading while a table below is expanded keeps them, close all drops them and re-arms.
TEST_F(NavigatorDatabase, OpeningTwiceReadsAgainAndClosingKeepsWhatIsExpandedBelow)
{
    vusk_node *tables = child(t, outliner, owner, "Tables");
    open(tables);
    vusk_node *emp = child(t, outliner, tables, "EMP");
    // One table is added and another dropped in a single step, so the next read has to insert a
    // node and remove one, and leave EMP alone between them.
    sqlite("CREATE TABLE bonus (ename VARCHAR(10)); DROP TABLE dept;");
    EXPECT_EQ(children(t, outliner, tables), (std::vector<std::string>{"DEPT", "EMP"}));  // not read yet
    open(tables);
    EXPECT_EQ(children(t, outliner, tables), (std::vector<std::string>{"BONUS", "EMP"}));
    // Keeping the node matters because emp is used further down, and because what is expanded
    // below it would be lost with a new node.
    EXPECT_EQ(child(t, outliner, tables, "EMP"), emp);  // the same node

    vusk_node *triggers = child(t, outliner, emp, "Triggers");
    open(triggers);
    sqlite("CREATE TRIGGER emp_ai AFTER INSERT ON emp BEGIN SELECT 1; END;");
    open(triggers);
    EXPECT_EQ(children(t, outliner, triggers),
              (std::vector<std::string>{"EMP_AI (after each row insert)", "EMP_BU (before each row update)"}));

    // A trigger changed in the database is relabelled on its own node.
    vusk_node *bu = child(t, outliner, triggers, "EMP_BU (before each row update)");
    ASSERT_NE(bu, nullptr);
    // The trigger is dropped and made again under the same name with another timing and event. The
    // name decides that it is the same node, and the label follows the new definition.
    sqlite("DROP TRIGGER emp_bu; CREATE TRIGGER emp_bu AFTER DELETE ON emp BEGIN SELECT 1; END;");
    open(triggers);
    EXPECT_EQ(child(t, outliner, triggers, "EMP_BU (after each row delete)"), bu)
        << testing::PrintToString(children(t, outliner, triggers));
    vuskrf(t, outliner, 0);

    // Both the heading and EMP are expanded. That is the condition under which a plain close keeps
    // the list, while 0x8032 drops it and sets bit 0x10 again.
    vuskne(t, outliner, tables, 1);
    vuskne(t, outliner, emp, 1);
    send(tables, VUSK_CLOSE);
    EXPECT_EQ(children(t, outliner, tables), (std::vector<std::string>{"BONUS", "EMP"}));
    send(tables, 0x8032);
    EXPECT_EQ(children(t, outliner, tables), std::vector<std::string>{});
    EXPECT_EQ(state(tables) & 0x10, 0x10u);
    // A table's triggers heading unloads on a plain close.
    open(tables);
    // Close all removed the old nodes, so emp and triggers have to be looked up again after the
    // new read. The earlier pointers must not be used any more.
    emp = child(t, outliner, tables, "EMP");
    triggers = child(t, outliner, emp, "Triggers");
    open(triggers);
    send(triggers, VUSK_CLOSE);
    EXPECT_EQ(children(t, outliner, triggers), std::vector<std::string>{});
    EXPECT_EQ(reported, std::vector<uint32_t>{});
}

// A trigger's item action opens the trigger editor on it; a table dropped in the database
// takes its node with its headings away at the next read.
TEST_F(NavigatorDatabase, ATriggerOpensInTheTriggerEditorAndADroppedTableGoes)
{
    setenv("ZQNDERESDIR", DEU_RESOURCE_DIR, 1);
    vusk_node *tables = child(t, outliner, owner, "Tables");
    open(tables);
    vusk_node *emp = child(t, outliner, tables, "EMP");
    vusk_node *triggers = child(t, outliner, emp, "Triggers");
    open(triggers);
    vusk_node *bu = vuskngn(t, outliner, triggers, 0);
    ASSERT_NE(bu, nullptr);
    // A trigger node's data starts with the trigger's pointer, in the same way as a unit node's.
    // The editor window is then searched by that pointer, which proves it opened on this trigger
    // and not just on some trigger.
    auto *trigger = reinterpret_cast<dep_db_trigger *>(*reinterpret_cast<uintptr_t *>(vuskngd(t, outliner, bu)));
    send(bu, 0x8047);
    EXPECT_NE(deutgfind(host.ui, trigger, 0), nullptr);
    // Enabled (SQLite keeps no disabled triggers): the menus offer disable only.
    vusk_event e{};
    e.code = VUSK_SENSITIVITY;
    e.node = bu;
    vuskcde(t, outliner, vuskngc(t, outliner, bu), &e);
    // Two bits are masked out and only the lower one may be set, so the check fails if both are
    // offered as well as if neither is.
    EXPECT_EQ(e.param[0] & 0x6000000, 0x2000000);
    EXPECT_EQ(reported, std::vector<uint32_t>{});

    // Dropping a table in SQLite takes its triggers along, so the node that goes at the next read
    // still has an opened triggers list below it.
    sqlite("DROP TABLE emp;");
    open(tables);
    EXPECT_EQ(children(t, outliner, tables), std::vector<std::string>{"DEPT"});
    unsetenv("ZQNDERESDIR");
}

// An enabled trigger's menu offers Disable only (SQLite keeps no disabled triggers).
TEST_F(NavigatorDatabase, ATriggersMenuOffersWhatItsStateAllows)
{
    resource_files resources;
    vusk_node *tables = child(t, outliner, owner, "Tables");
    open(tables);
    vusk_node *emp = child(t, outliner, tables, "EMP");
    open(emp);
    vusk_node *triggers = child(t, outliner, emp, "Triggers");
    open(triggers);
    vusk_node *bu = vuskngn(t, outliner, triggers, 0);
    ASSERT_NE(bu, nullptr);
    EXPECT_EQ(right_click(t, window, outliner, bu), "Disable|~Enable");
    EXPECT_EQ(reported, std::vector<uint32_t>{});
}

// ---- The clipboard

// The format's name in the toolkit's own character set, as it keeps registered names.
ui_string format_name(ut_context *t)
{
    // The name has 11 characters, and its length is set to 11 again after the conversion. The
    // converted text is allocated by the toolkit, and the caller frees it with
    // uizutStringFreeInternal.
    ui_string given{const_cast<char *>("vusk_object"), 11, 0}, name{nullptr, 0, 0};
    uizutStringImport(t, &name, &given);
    name.length = 11;
    return name;
}

// Returns the raw bytes under the format's name, or an empty vector when the clipboard cannot be
// opened or does not hold that format. The read has to be ended before the clipboard is closed.
std::vector<uint8_t> clipboard_bytes(ut_context *t)
{
    ui_string name = format_name(t);
    std::vector<uint8_t> out;
    int32_t size = 0;
    if (uiclop(t, nullptr) != 0)
        return out;
    if (uiclrb(t, &name, &size) == 0) {
        out.resize(size_t(size));
        int32_t got = 0;
        uiclrf(t, out.data(), size, &got);
        // The number of bytes received may be less than the size announced, so the vector is cut
        // to what really came.
        out.resize(size_t(got));
        uiclre(t);
    }
    uiclcl(t);
    uizutStringFreeInternal(t, &name);
    return out;
}

// Replaces the whole clipboard with one item of the format: register the name, open, clear,
// announce the size, write, end, close. The steps depend on one another in that order. An empty
// vector is allowed and leaves the format without data.
void put_clipboard(ut_context *t, const std::vector<uint8_t> &bytes)
{
    ui_string name = format_name(t), type{const_cast<char *>("VUSK"), 4, 0};
    ASSERT_EQ(uiclrg(t, &name, &type, 8), 0);
    ASSERT_EQ(uiclop(t, nullptr), 0);
    uiclcr(t);
    ASSERT_EQ(uiclwb(t, &name, int32_t(bytes.size())), 0);
    ASSERT_EQ(uiclwo(t, bytes.data(), int32_t(bytes.size())), 0);
    uiclwe(t);
    uiclcl(t);
    uizutStringFreeInternal(t, &name);
}

// Reads four bytes with the lowest first: 00 FA 1E 19 gives 0x191EFA00. Each byte is widened
// before the shift, because a shift by 24 could otherwise reach the sign bit of an int. There is
// no bounds check, so the caller makes sure that four bytes are left.
uint32_t word_at(const std::vector<uint8_t> &b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
// The reverse of word_at: 0x191EFA00 is appended as 00, FA, 1E, 19.
void add_word(std::vector<uint8_t> &b, uint32_t w)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(w >> (8 * i)));
}

TEST_F(Navigator, CopiedUnitsGoToTheClipboardTaggedCountedAndLengthPrefixedAndPasteInOrder)
{
    run("PROCEDURE ONE IS BEGIN NULL; END;\n");
    run("PROCEDURE TWO IS BEGIN NULL; END;\n");
    run("PROCEDURE THREE IS BEGIN NULL; END;\n");
    // The selection is neither in sorted order nor in the order of creation, so TWO, THREE, ONE at
    // the end can only come from the selection.
    vusk_node *picked[4] = {child(t, outliner, units(), "TWO"), child(t, outliner, units(), "THREE"),
                            child(t, outliner, units(), "ONE"), nullptr};
    ASSERT_EQ(deopucopyselected(c, t, outliner, picked), 0u);
    EXPECT_EQ(deoclmatch(c, t, DEOPU_KIND), 1);
    EXPECT_EQ(deoclmatch(c, t, DEOPU_KIND + 1), 0);
    const std::vector<uint8_t> bytes = clipboard_bytes(t);
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(word_at(bytes, 0), 0x191EFA00u);
    EXPECT_EQ(word_at(bytes, 4), 3u);
    // After the 8 bytes of tag and count, each item is a 4-byte length followed by that many
    // bytes. Lengths of 10, 20 and 30 would end at 8 + 14 + 24 + 34 = 80. Ending exactly at the
    // size shows that nothing follows the last item.
    size_t at = 8;
    for (int i = 0; i < 3; ++i) {
        ASSERT_LE(at + 4, bytes.size());
        at += 4 + word_at(bytes, at);
    }
    EXPECT_EQ(at, bytes.size());

    run(".create namespace OTHER\n");
    dep_namespace *other = nullptr;
    ca_list *all = dep_cx(host.model->session)->namespaces;
    for (int32_t i = 0; i < calpnitems(c, all); ++i) {
        auto *ns = reinterpret_cast<dep_namespace *>(calpitem(c, all, i));
        if (ns->name && std::strcmp(ns->name, "OTHER") == 0)
            other = ns;
    }
    ASSERT_NE(other, nullptr);
    // The units are pasted into another namespace because ONE, TWO and THREE still exist in the
    // current one.
    ASSERT_EQ(deopupaste(c, host.ui, other), 0u);
    std::vector<std::string> pasted;
    // The namespace's own list is read here and not the outliner, which would show the units
    // sorted and hide the order of pasting.
    for (int32_t i = 0; i < calpnitems(c, other->units); ++i)
        pasted.push_back(dep_unit_name(c, reinterpret_cast<dep_progunit *>(calpitem(c, other->units, i))));
    EXPECT_EQ(pasted, (std::vector<std::string>{"TWO", "THREE", "ONE"}));
}

// Any process may write the format: what it wrote is refused whole, and nothing is made.
TEST_F(Navigator, ForeignClipboardDataIsRefusedWithoutMakingUnits)
{
    run("PROCEDURE ONE IS BEGIN NULL; END;\n");
    vusk_node *one[2] = {child(t, outliner, units(), "ONE"), nullptr};
    ASSERT_EQ(deopucopyselected(c, t, outliner, one), 0u);
    const std::vector<uint8_t> good = clipboard_bytes(t);
    // A good item is taken apart first: its length stands at offset 8, after tag and count, and
    // the unit's bytes start at offset 12. The bad cases are built from these parts, so each one
    // is wrong in a single place.
    const uint32_t item = word_at(good, 8);
    std::vector<uint8_t> body(good.begin() + 12, good.end());

    auto blob = [&](uint32_t tag, uint32_t count, uint32_t length, const std::vector<uint8_t> &bytes) {
        std::vector<uint8_t> b;
        add_word(b, tag);
        add_word(b, count);
        add_word(b, length);
        b.insert(b.end(), bytes.begin(), bytes.end());
        return b;
    };
    // Every third byte is changed but the length stays the same. The framing is then still right,
    // and the fault shows only when the unit itself is read.
    std::vector<uint8_t> corrupt = body;
    for (size_t i = 0; i < corrupt.size(); i += 3)
        corrupt[i] ^= 0xA5;
    // clipboard_error says whether the framing is at fault, in which case the error code is fixed.
    // The largest count and length are included because sums with them wrap in 32 bits: 12 +
    // 0xFFFFFFFF gives 11, which would look as if it fitted. The short tag has two of its four
    // bytes.
    struct {
        const char *what;
        std::vector<uint8_t> data;
        bool clipboard_error;
    } cases[] = {
        {"another tag", blob(0x191EFA01u, 1, item, body), true},
        {"a count past the data", blob(0x191EFA00u, 2, item, body), true},
        {"a count of 4 G", blob(0x191EFA00u, 0xFFFFFFFFu, item, body), true},
        {"a length past the data", blob(0x191EFA00u, 1, item + 100, body), true},
        {"a length of 4 GB", blob(0x191EFA00u, 1, 0xFFFFFFFFu, body), true},
        {"the tag cut short", std::vector<uint8_t>{0x00, 0xFA}, true},
        {"a corrupt unit", blob(0x191EFA00u, 1, item, corrupt), false},
    };
    dep_namespace *ns = dep_cx(host.model->session)->current;
    for (const auto &k : cases) {
        put_clipboard(t, k.data);
        const int32_t before = calpnitems(c, ns->units);
        // The error stack is emptied before the paste, so the code checked below belongs to this
        // case and not to the one before.
        caxerclear(c);
        EXPECT_NE(deopupaste(c, host.ui, ns), 0u) << k.what;
        if (k.clipboard_error) {
            EXPECT_EQ(caxercode(c), deoid("cl", 1)) << k.what;
        }
        // The number of units has to be the same as before, which also rules out a paste that made
        // something and then failed.
        EXPECT_EQ(calpnitems(c, ns->units), before) << k.what;
        caxerclear(c);
    }
}

// A right click on a unit, the unit list, a debug action or a subprogram pops up that class's
// menu; items that cannot act now are greyed: disable or enable by the action's state, the
// call pastes without a current editor.
TEST_F(Navigator, EachClassPopsUpItsMenuWithTheItemsThatCanActNow)
{
    resource_files resources;
    run("PACKAGE PKG IS PROCEDURE P (X NUMBER); END;\n");
    run("PROCEDURE HELLO IS\n  X NUMBER;\nBEGIN\n  X := 1;\nEND;\n");
    run(".break procedure HELLO line 4\n");
    // Each heading on the way is opened, so that the nodes are on display and have a place on the
    // screen that can be clicked.
    vuskese(t, outliner, units(), VUSK_OPEN, 0, 0, 0, nullptr, 0, nullptr);
    vusk_node *pkg = child(t, outliner, units(), "PKG");
    vuskese(t, outliner, pkg, VUSK_OPEN, 0, 0, 0, nullptr, 0, nullptr);
    vusk_node *subprograms = child(t, outliner, pkg, "Subprograms");
    vuskese(t, outliner, subprograms, VUSK_OPEN, 0, 0, 0, nullptr, 0, nullptr);
    vusk_node *actions = child(t, outliner, root(), "Debug Actions");
    vuskese(t, outliner, actions, VUSK_OPEN, 0, 0, 0, nullptr, 0, nullptr);
    vusk_node *action = vuskngn(t, outliner, actions, 0);
    vusk_node *call = child(t, outliner, subprograms, "P (X IN NUMBER);");
    ASSERT_NE(action, nullptr);
    ASSERT_NE(call, nullptr);

    const std::string clip = "Cut|Copy|Paste|Delete";
    EXPECT_EQ(right_click(t, window, outliner, child(t, outliner, units(), "HELLO")), clip);
    EXPECT_EQ(right_click(t, window, outliner, units()), clip);
    EXPECT_EQ(right_click(t, window, outliner, action), "Disable|~Enable");
    vuskese(t, outliner, action, 0x8084, 0, 0, 0, nullptr, 0, nullptr);
    EXPECT_EQ(right_click(t, window, outliner, action), "~Disable|Enable");
    // No field is current yet, so both paste entries are greyed. The same click after the editor
    // below has been made current shows them without the mark.
    EXPECT_EQ(right_click(t, window, outliner, call), "~Paste Call|~Paste Call with Parameter Names");

    ui_window *w = host.window(300, 100);
    ui_view_attrs va{};
    va.mask = 0x10;
    va.width = 280;
    va.height = 60;
    ui_tedit_attrs ta{};
    ta.mask = 0x8;
    ta.editable = 1;
    ui_view *editor = uitec(t, uiwngc(t, w), &va, &ta);
    ASSERT_NE(editor, nullptr);
    deucx_request focus{};
    focus.mask = 0x40000;
    focus.current_field = editor;
    deucxset(host.ui, &focus);
    EXPECT_EQ(right_click(t, window, outliner, call), "Paste Call|Paste Call with Parameter Names");
    focus.current_field = nullptr;
    deucxset(host.ui, &focus);
    EXPECT_EQ(reported, std::vector<uint32_t>{});
}

// The item chosen reaches the outliner as its menu command and runs the class's command:
// the interpreter disables the action (its label shows "*"), then enables it again.
TEST_F(Navigator, ChoosingDisableOrEnableOnADebugActionRunsTheInterpretersCommand)
{
    resource_files resources;
    run("PROCEDURE HELLO IS\n  X NUMBER;\nBEGIN\n  X := 1;\nEND;\n");
    run(".break procedure HELLO line 4\n");
    vusk_node *actions = child(t, outliner, root(), "Debug Actions");
    vuskese(t, outliner, actions, VUSK_OPEN, 0, 0, 0, nullptr, 0, nullptr);
    vusk_node *action = vuskngn(t, outliner, actions, 0);
    ASSERT_NE(action, nullptr);
    // The returned text is the menu before the choice, so Disable is still the active entry in it.
    // The effect of the choice is read from the label on the next line.
    EXPECT_EQ(right_click(t, window, outliner, action, "Disable"), "Disable|~Enable");
    EXPECT_EQ(children(t, outliner, actions), (std::vector<std::string>{"*1: breakpoint at Procedure Body HELLO, line 4"}));
    EXPECT_EQ(vuskngn(t, outliner, actions, 0), action);
    right_click(t, window, outliner, action, "Enable");
    EXPECT_EQ(children(t, outliner, actions), (std::vector<std::string>{"1: breakpoint at Procedure Body HELLO, line 4"}));
    EXPECT_EQ(reported, std::vector<uint32_t>{});
}

// Copy puts the unit on the clipboard and keeps it; Cut puts it there and deletes it; Delete
// only deletes it; Paste makes the clipboard's unit again. A command that frees the node the
// menu was shown for leaves nothing reading it (AddressSanitizer).
TEST_F(Navigator, TheClipboardItemsOfAUnitRunTheOutlinersCommandsOnIt)
{
    resource_files resources;
    // Cut and Delete would ask before they delete the unit, which would stop the test at a
    // question.
    depsusuppress(host.model->session, 0, DEPSU_ANY_CODE);
    vuskese(t, outliner, units(), VUSK_OPEN, 0, 0, 0, nullptr, 0, nullptr);
    const struct {
        const char *pick;
        bool on_clipboard, kept;
    } cases[] = {{"Copy", true, true}, {"Cut", true, false}, {"Delete", false, false}};
    for (const auto &k : cases) {
        // An empty item is put there first, so a match after the command must come from this
        // round. Without it, Delete would still find the unit that Cut left behind.
        put_clipboard(t, {});
        run("PROCEDURE ALPHA IS BEGIN NULL; END;\n");
        vusk_node *alpha = child(t, outliner, units(), "ALPHA");
        ASSERT_NE(alpha, nullptr);
        right_click(t, window, outliner, alpha, k.pick);
        EXPECT_EQ(deoclmatch(c, t, DEOPU_KIND), k.on_clipboard ? 1 : 0) << k.pick;
        if (k.on_clipboard) {
            const std::vector<uint8_t> bytes = clipboard_bytes(t);
            ASSERT_GE(bytes.size(), 12u);
            EXPECT_EQ(word_at(bytes, 0), 0x191EFA00u);
            EXPECT_EQ(word_at(bytes, 4), 1u);
            // One item makes 4 bytes of tag, 4 of count and 4 of length, then the unit, so the
            // total is 12 plus the length.
            EXPECT_EQ(bytes.size(), 12u + word_at(bytes, 8));
        }
        EXPECT_EQ(deppufind(host.model->session, "ALPHA", DEP_KIND_ANY) != nullptr, k.kept) << k.pick;
        EXPECT_EQ(children(t, outliner, units()), k.kept ? std::vector<std::string>{"ALPHA"} : std::vector<std::string>{})
            << k.pick;
        // Copy leaves ALPHA in the session. It is deleted here so that the next round can create
        // it again and start from an empty list.
        if (k.kept)
            run(".delete procedure ALPHA\n");
    }
    // Cut left ALPHA on the clipboard: Paste on the list makes it again.
    run("PROCEDURE ALPHA IS BEGIN NULL; END;\n");
    right_click(t, window, outliner, child(t, outliner, units(), "ALPHA"), "Cut");
    run("PROCEDURE OMEGA IS BEGIN NULL; END;\n");
    right_click(t, window, outliner, units(), "Paste");
    // OMEGA existed before the paste, and ALPHA still comes first, so the pasted unit was placed
    // by its name and not at the end.
    EXPECT_EQ(children(t, outliner, units()), (std::vector<std::string>{"ALPHA", "OMEGA"}));
    EXPECT_EQ(reported, std::vector<uint32_t>{});
}

// The header is valid and only the count is zero. This is no error, unlike the damaged data above:
// the paste succeeds without making anything. The match fails because there is no item whose kind
// could agree.
TEST_F(Navigator, AnEmptyClipboardItemListPastesNothingAndMatchesNothing)
{
    std::vector<uint8_t> b;
    add_word(b, 0x191EFA00u);
    add_word(b, 0);
    put_clipboard(t, b);
    EXPECT_EQ(deoclmatch(c, t, DEOPU_KIND), 0);
    EXPECT_EQ(deopupaste(c, host.ui, dep_cx(host.model->session)->current), 0u);
}

} // namespace

namespace {

// The key event is given to the outliner's key handler directly. The call has to return 1 and
// leave 1 in word[7], and the unit must be gone from the list and from the session as well.
TEST_F(Navigator, TheDeleteKeyOnASelectedUnitReachesItsClassAndTheUnitGoes)
{
    run("PROCEDURE ALPHA IS BEGIN NULL; END;\n");
    run("PROCEDURE OMEGA IS BEGIN NULL; END;\n");
    depsusuppress(host.model->session, 0, DEPSU_ANY_CODE);
    vuskns(t, outliner, child(t, outliner, units(), "ALPHA"), 1, 1);
    ui_event key{};
    key.word[0] = UIEV_KEY;
    key.word[1] = reinterpret_cast<uintptr_t>(outliner);
    key.word[3] = 46;   // Delete
    EXPECT_EQ(vuskeke(t, outliner, &key), 1);
    EXPECT_EQ(key.word[7], 1u);
    EXPECT_EQ(children(t, outliner, units()), (std::vector<std::string>{"OMEGA"}));
    EXPECT_EQ(deppufind(host.model->session, "ALPHA", DEP_KIND_ANY), nullptr);
}

}  // namespace

// ---- Stored program units, on the server that keeps them

#include "db_fixture.h"

#include <optional>

namespace {

// host is optional so that SetUp can build it late, after the database exists and the resource
// folder is set. The two requests it points to are members, so they outlive it.
class NavigatorServer : public DbTest {
protected:
    std::vector<uint32_t> reported;
    depcx_request session_request = stand_alone();
    deucx_request ui_request = [this] {
        deucx_request r{};
        r.mask = 0x800;
        r.perrors = keep_errors;
        r.perrors_data = reinterpret_cast<uintptr_t>(&reported);
        return r;
    }();
    std::optional<UiHost> host;
    ut_context *t = nullptr;
    ui_window *window = nullptr;
    ui_view *outliner = nullptr;
    vusk_node *owner = nullptr;

    void SetUp() override
    {
        DbTest::SetUp();
        // An ASSERT that fails in the base class's SetUp returns only from there. This check stops
        // here too, before anything uses a database that was not made.
        ASSERT_FALSE(HasFatalFailure());
        // The dollar signs pass through two readers. The C++ literal \\$ becomes \$, and the shell
        // turns that into a plain $ inside its double quotes, so PostgreSQL gets $$ around the
        // body.
        psql("CREATE FUNCTION add_one(n integer) RETURNS integer LANGUAGE plpgsql AS \\$\\$ BEGIN RETURN n + 1; "
             "END; \\$\\$");
        psql("CREATE PROCEDURE log_it(msg varchar) LANGUAGE sql AS 'SELECT 1'");
        setenv("ZQNDERESDIR", DEU_RESOURCE_DIR, 1);
        host.emplace(&session_request, &ui_request);
        t = host->toolkit;
        window = deuowopen(host->ui, nullptr);
        ASSERT_NE(window, nullptr);
        outliner = deuowoutliner(t, window);
        run(".connect db \"" + connect() + "\"\n");
        vusk_node *db = child(t, outliner, vuskgr(t, outliner), "Database Objects");
        ASSERT_NE(db, nullptr);
        open(db);
        owner = child(t, outliner, db, user());
        ASSERT_NE(owner, nullptr) << testing::PrintToString(children(t, outliner, db));
    }
    void TearDown() override
    {
        // host is empty when SetUp stopped early, and then there is nothing to disconnect.
        // Otherwise the session disconnects and host is destroyed before the base class takes its
        // database down.
        if (host) {
            run(".disconnect\n");
            if (window)
                deuowhide(t, window);
            host.reset();
        }
        unsetenv("ZQNDERESDIR");
        DbTest::TearDown();
    }
    void run(const std::string &line) { ASSERT_EQ(deucxinterpret(host->ui, line.c_str()), 0u) << line; }
    void open(vusk_node *n) { vuskese(t, outliner, n, VUSK_OPEN, 0, 0, 0, nullptr, 0, nullptr); }
    // Runs one statement through psql and returns each row as a bare line, without headers or
    // padding, so it can be compared with labels directly. The statement stands in double quotes
    // for the shell, so dollar signs in it have to be escaped. A failing statement is noted as a
    // test failure through the exit status.
    std::vector<std::string> psql(const std::string &sql)
    {
        std::vector<std::string> out;
        const std::string command = "psql '" + base_ + " dbname=" + pgdb_ + "' -X -q -At -c \"" + sql + "\"";
        FILE *p = popen(command.c_str(), "r");
        if (!p)
            return out;
        char line[512];
        while (std::fgets(line, sizeof line, p)) {
            std::string s(line);
            while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
                s.pop_back();
            out.push_back(s);
        }
        EXPECT_EQ(pclose(p), 0) << sql;
        return out;
    }
    // The routines psql's \df lists for the schema, named as the navigator names them.
    std::vector<std::string> routines()
    {
        // Builds the labels in SQL just as the navigator shows them: add_one becomes "ADD_ONE
        // (Function)" and log_it becomes "LOG_IT (Procedure)". Sorting by the finished label gives
        // the expected order.
        return psql("SELECT upper(p.proname) || CASE p.prokind WHEN 'p' THEN ' (Procedure)' ELSE ' (Function)' END "
                    "FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname = 'public' "
                    "ORDER BY 1");
    }
};

INSTANTIATE_TEST_SUITE_P(Server, NavigatorServer, testing::Values(Kind::postgres), kind_name);

// The owner's stored units are those the server lists, read when their heading opens; a stored
// unit's item action opens it in the stored-unit editor.
TEST_P(NavigatorServer, AnOwnersStoredUnitsAreTheServersAndOpenInTheStoredUnitEditor)
{
    vusk_node *units = child(t, outliner, owner, "Stored Program Units");
    ASSERT_NE(units, nullptr);
    EXPECT_EQ(children(t, outliner, units), std::vector<std::string>{});
    open(units);
    const std::vector<std::string> listed = routines();
    // SetUp created two routines. The number is checked so that an empty answer from the server
    // cannot match an empty heading.
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(children(t, outliner, units), listed);

    vusk_node *add_one = child(t, outliner, units, "ADD_ONE (Function)");
    ASSERT_NE(add_one, nullptr);
    auto *unit = reinterpret_cast<dep_stored_unit *>(*reinterpret_cast<uintptr_t *>(vuskngd(t, outliner, add_one)));
    vuskese(t, outliner, add_one, 0x8047, 0, 0, 0, nullptr, 0, nullptr);
    EXPECT_NE(deuswfind(host->ui, unit, 0), nullptr);
    // The errors are checked at this point because the access list opened next adds a report of
    // its own.
    EXPECT_EQ(reported, std::vector<uint32_t>{});
    // Its access rights open in the access list dialog (the server's dictionary answers no
    // grantee query, which the dialog reports).
    vuskese(t, outliner, add_one, 0x8045, 0, 0, 0, nullptr, 0, nullptr);
    EXPECT_NE(deuacfind(host->ui), nullptr);
}

// A session unit dropped on the owner's stored units is stored into the database (the connected
// user's own, so without naming the owner), and a later open of the heading shows it.
TEST_P(NavigatorServer, ASessionUnitDroppedOnTheStoredUnitsIsStoredAndShowsOnTheNextOpen)
{
    run("PROCEDURE STASHED IS BEGIN NULL; END;\n");
    vusk_node *session_units = child(t, outliner, vuskgr(t, outliner), "Program Units");
    vusk_node *stashed = child(t, outliner, session_units, "STASHED");
    ASSERT_NE(stashed, nullptr);
    vusk_node *units = child(t, outliner, owner, "Stored Program Units");
    open(units);
    vusk_node *dragged[] = {stashed, nullptr};
    EXPECT_EQ(deosocandrop(t, outliner, dragged), 1);
    vusk_node *stored[] = {child(t, outliner, units, "ADD_ONE (Function)"), nullptr};
    EXPECT_EQ(deosocandrop(t, outliner, stored), 0);  // a stored unit is no session unit

    // The drop takes the owner and not the heading, so the pointer is read from the owner node's
    // data.
    auto *o = reinterpret_cast<dep_owner *>(*reinterpret_cast<uintptr_t *>(vuskngd(t, outliner, owner)));
    ASSERT_EQ(deosodrop(host->ui, outliner, dragged, o), 0u) << std::hex << caxercode(host->c);
    // The server is asked directly, which shows that the unit is really stored there. PostgreSQL
    // keeps an unquoted name in lower case, hence 'stashed'.
    EXPECT_EQ(psql("SELECT proname FROM pg_proc WHERE proname = 'stashed'"), std::vector<std::string>{"stashed"});
    // The drop does not change the list on display by itself, so the heading is opened again to
    // read the server's new state.
    open(units);
    EXPECT_EQ(children(t, outliner, units), routines());
    EXPECT_NE(child(t, outliner, units, "STASHED (Procedure)"), nullptr);
    EXPECT_EQ(reported, std::vector<uint32_t>{});
}

// A stored unit dragged onto the session's program units is loaded from the database into the
// current namespace, through the interpreter's load command.
TEST_P(NavigatorServer, AStoredUnitDroppedOnTheSessionsUnitsIsLoadedIntoTheNamespace)
{
    vusk_node *units = child(t, outliner, owner, "Stored Program Units");
    open(units);
    vusk_node *add_one = child(t, outliner, units, "ADD_ONE (Function)");
    ASSERT_NE(add_one, nullptr);
    vusk_node *session_units = child(t, outliner, vuskgr(t, outliner), "Program Units");
    vusk_node *dragged[] = {add_one, nullptr};
    EXPECT_EQ(deopucandrop(t, outliner, dragged), 1);
    dep_session *s = host->model->session;
    ASSERT_EQ(deopudrop(host->ui, outliner, dragged, dep_cx(s)->current, session_units, 0), 0u)
        << std::hex << caxercode(host->c);
    // The unit is looked for in the session first and then as a node, so a load that works but is
    // not shown fails on its own line.
    EXPECT_NE(deppufind(s, "ADD_ONE", DEP_KIND_ANY), nullptr);
    EXPECT_NE(child(t, outliner, session_units, "ADD_ONE"), nullptr)
        << testing::PrintToString(children(t, outliner, session_units));
    EXPECT_EQ(reported, std::vector<uint32_t>{});
}

// The server's log of this test's database: the statements it was sent, in order.
// Nothing is read before a heading opens; each open of the stored units reads them again; a
// compile changed of a valid unit sends nothing, compile all sends the unit's compile line.
TEST_P(NavigatorServer, TheStoredUnitsAreReadOnlyWhenTheirHeadingOpensAndOnEveryOpen)
{
    const std::vector<std::string> dir = psql("SHOW data_directory");
    ASSERT_EQ(dir.size(), 1u);
    psql("ALTER DATABASE " + pgdb_ + " SET log_statement = 'all'");
    // A fresh connection takes the setting.
    run(".disconnect\n");
    run(".connect db \"" + connect() + "\"\n");
    vusk_node *db = child(t, outliner, vuskgr(t, outliner), "Database Objects");
    open(db);
    // Disconnecting emptied the heading, and the owner node of SetUp went with it, so the member
    // is set to the new node.
    owner = child(t, outliner, db, user());
    ASSERT_NE(owner, nullptr);
    auto log = [&] {
        // The server's own log is read through the server, at a path next to its data directory.
        std::vector<std::string> lines = psql("SELECT pg_read_file('" + dir[0] + "/../server.log')");
        // A statement's further lines follow its first after a tab.
        std::vector<std::string> mine;
        // Tells whether the last entry seen belongs to this test's database. A further line is
        // joined to that entry if it does and dropped if it does not, so another database's
        // statement cannot leak in through its later lines.
        bool continuing = false;
        for (const std::string &l : lines) {
            if (!l.empty() && l[0] == '\t') {
                if (continuing)
                    mine.back() += "\n" + l.substr(1);
                continue;
            }
            continuing = l.find(" " + pgdb_ + " [") != std::string::npos;
            if (continuing)
                mine.push_back(l);
        }
        return mine;
    };
    // Reading the log is itself a logged statement, so entries that mention pg_read_file are left
    // out and do not count themselves.
    auto count = [&](const std::string &part) {
        int n = 0;
        for (const std::string &l : log())
            if (l.find(part) != std::string::npos && l.find("pg_read_file") == std::string::npos)
                ++n;
        return n;
    };
    // The dictionary's list of an owner's stored units.
    const std::string listing = "SELECT OWNER,OBJECT_NAME,OBJECT_TYPE,STATUS";
    EXPECT_EQ(count(listing), 0);
    vusk_node *units = child(t, outliner, owner, "Stored Program Units");
    open(units);
    EXPECT_EQ(count(listing), 1);
    open(units);
    EXPECT_EQ(count(listing), 2);
    EXPECT_EQ(children(t, outliner, units), routines());

    vusk_node *add_one = child(t, outliner, units, "ADD_ONE (Function)");
    ASSERT_NE(add_one, nullptr);
    // 0x8042 is sent first, while the unit is valid, and must leave no trace in the log. 0x8044
    // then has to send its line in spite of that.
    vuskese(t, outliner, add_one, 0x8042, 0, 0, 0, nullptr, 0, nullptr);
    EXPECT_EQ(count("compile"), 0);
    vuskese(t, outliner, add_one, 0x8044, 0, 0, 0, nullptr, 0, nullptr);
    // The line goes to the server as typed (PostgreSQL itself knows no compile statement).
    std::vector<std::string> sent;
    // The server rejects this line as a syntax error, and PostgreSQL then logs it with the error
    // after "STATEMENT:" and not as an executed statement. Both forms are searched, and the text
    // after the marker is kept.
    for (const std::string &l : log())
        for (const std::string head : {"LOG:  statement: ", "STATEMENT:  "})
            if (l.find(head) != std::string::npos && l.find("compile") != std::string::npos)
                sent.push_back(l.substr(l.find(head) + head.size()));
    EXPECT_EQ(sent, std::vector<std::string>{"alter Function ADD_ONE compile"});
}

// The owner's tables and a table's triggers are those psql lists (\dt and \d emp), with a
// disabled trigger marked.
TEST_P(NavigatorServer, TablesAndTriggersAreThoseOfTheServer)
{
    // The two triggers differ in timing, event and level, and one is disabled, so each part of the
    // label is tested with two values.
    psql("CREATE TABLE emp (empno integer, sal integer)");
    psql("CREATE TABLE dept (deptno integer)");
    psql("CREATE FUNCTION emp_stamp() RETURNS trigger LANGUAGE plpgsql AS \\$\\$ BEGIN RETURN NEW; END; \\$\\$");
    psql("CREATE TRIGGER emp_bi BEFORE INSERT ON emp FOR EACH ROW EXECUTE FUNCTION emp_stamp()");
    psql("CREATE TRIGGER emp_ad AFTER DELETE ON emp FOR EACH STATEMENT EXECUTE FUNCTION emp_stamp()");
    psql("ALTER TABLE emp DISABLE TRIGGER emp_ad");
    vusk_node *tables = child(t, outliner, owner, "Tables");
    open(tables);
    EXPECT_EQ(children(t, outliner, tables),
              psql("SELECT upper(tablename) FROM pg_tables WHERE schemaname = 'public' ORDER BY 1"));
    vusk_node *emp = child(t, outliner, tables, "EMP");
    ASSERT_NE(emp, nullptr);
    vusk_node *triggers = child(t, outliner, emp, "Triggers");
    open(triggers);
    // The server's answer is checked against fixed names first. A star follows the name of the
    // disabled trigger, and the navigator's labels below have to carry it in the same place,
    // before the bracket.
    EXPECT_EQ(psql("SELECT upper(tgname) || CASE tgenabled WHEN 'D' THEN '*' ELSE '' END FROM pg_trigger "
                   "WHERE tgrelid = 'emp'::regclass AND NOT tgisinternal ORDER BY 1"),
              (std::vector<std::string>{"EMP_AD*", "EMP_BI"}));
    EXPECT_EQ(children(t, outliner, triggers),
              (std::vector<std::string>{"EMP_AD* (after statement delete)", "EMP_BI (before each row insert)"}));
    EXPECT_EQ(reported, std::vector<uint32_t>{});
}

} // namespace
