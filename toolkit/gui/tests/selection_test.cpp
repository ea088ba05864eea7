// Selection transfer between the views of the active window: a named request answered through
// the owner-side calls and read back in pieces, string lists fetched and freed, a request made
// inside an answer, the paste target driving the Paste item, and the colour fields of a device
// context at the display depths the window system offers.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "gui_internal.h"
#include "menu_builder.h"
#include "toolkit_fixture.h"
#include "win_dc.h"
#include "win_menu.h"

namespace {

class Selection : public Toolkit {
protected:
    ui_window *dialog = nullptr;
    ui_view *first = nullptr, *second = nullptr;
    std::vector<uint32_t> heard;
    std::vector<std::pair<ui_view *, uint32_t>> heard_by;
    std::string answer = "hello";
    std::string form_asked;
    bool nest = false;
    uint32_t announced = 0;   // a size the owner announces in place of its answer's (0: the answer's)
    int nested_status = -1;
    std::vector<const char *> list = {"one", "two", "three"};

    static int owner_callback(ut_context *context, ui_event *event, void *user)
    {
        auto *self = static_cast<Selection *>(user);
        uint32_t code = uint32_t(event->word[0]);
        self->heard.push_back(code);
        self->heard_by.push_back({reinterpret_cast<ui_view *>(event->word[1]), code});
        if (code == 0x1010) {
            // a copy fills the clipboard, as a view holding text would
            EXPECT_EQ(uiclop(context, nullptr), 0);
            EXPECT_EQ(uiclcr(context), 0);
            EXPECT_EQ(uitxclw(context, "copied", 0, 6), 0);
            uiclcl(context);
        }
        if (code == UIEV_SELECTION_REQUEST) {
            const auto *form = reinterpret_cast<const ui_string *>(event->word[2]);
            self->form_asked = form && form->text ? form->text : "";
            if (self->nest) {
                ui_string inner{const_cast<char *>("quendal_text"), -1, 0};
                self->nested_status = uiserb(context, &inner);
            }
            EXPECT_EQ(uisepb(context, self->announced ? self->announced : uint32_t(self->answer.size()), 0), 0);
            // written in two pieces, as an owner joining texts would
            size_t half = self->answer.size() / 2;
            uisepo(context, self->answer.data(), uint32_t(half));
            uisepo(context, self->answer.data() + half, uint32_t(self->answer.size() - half));
            return uisepe(context);
        }
        if (code == UIEV_FETCH_REQUEST) {
            std::vector<ui_string> strings;
            for (const char *s : self->list)
                strings.push_back(ui_string{const_cast<char *>(s), -1, 0});
            return uisefrp(context, strings.data(), int32_t(strings.size()));
        }
        return 0;
    }

    ui_view *add_view(int x)
    {
        ui_view_attrs attrs{};
        attrs.mask = 0x1 | 0x4 | 0x10 | 0x200;
        attrs.focusable = 1;
        attrs.callback = owner_callback;
        attrs.user_data = this;
        attrs.x = int16_t(x);
        attrs.width = 20;
        attrs.height = 10;
        ui_view *view = uivwc(context, uidnvc(), uiwnzContentView(dialog), &attrs, nullptr);
        EXPECT_NE(view, nullptr);
        uivwmt(context, view);
        return view;
    }

    void SetUp() override
    {
        Toolkit::SetUp();
        ui_menu_description description = builder_.build(
            {{L | S, 0, "Edit", 0, 0, 0, 0, {{I, 0x8004, nullptr}, {I, 0x8005, nullptr}}}});
        ASSERT_EQ(uiwssm(context, &description), 0);
        dialog = uiwnzCreateDialog(context, "Owner", 200, 100);
        ASSERT_NE(dialog, nullptr);
        first = add_view(0);
        second = add_view(40);
        uivwmp(context, uiwnzContentView(dialog));
        win_set_focus(static_cast<win_window *>(ui0mgvh(context, first)));
        drain();
        ASSERT_EQ(gui::application(context)->active, dialog);
        heard.clear();
    }

    void TearDown() override
    {
        uiwnzCloseWindow(context, dialog);
        drain();
        Toolkit::TearDown();
    }

    bool paste_enabled()
    {
        ui_menu_item_record item{};
        item.mask = UIMIA_ENABLED;
        EXPECT_EQ(uiwsgi(context, 32773, &item), 0);
        return item.enabled != 0;
    }

    MenuBuilder builder_;
};

TEST_F(Selection, ANamedRequestIsAnsweredByTheOwnerAndReadInPieces)
{
    ui_string form{const_cast<char *>("quendal_text"), -1, 0};
    EXPECT_EQ(uiserb(context, &form), 1) << "no owner yet";
    EXPECT_TRUE(heard.empty());
    ASSERT_EQ(uiseta(context, first), 0);
    ASSERT_EQ(uiserb(context, &form), 0);
    EXPECT_EQ(form_asked, "quendal_text");

    char buffer[8] = {};
    uint32_t length = 99;
    ASSERT_EQ(uiserf(context, buffer, 3, &length), 0);
    EXPECT_EQ(std::string(buffer, length), "hel") << "a small buffer takes the first bytes";
    ASSERT_EQ(uiserf(context, buffer, sizeof buffer, &length), 0);
    EXPECT_EQ(std::string(buffer, length), "hello");
    EXPECT_EQ(uiserf(context, buffer, sizeof buffer, nullptr), 0) << "the length is optional";
    EXPECT_EQ(uisere(context), 0);
    EXPECT_EQ(uisere(context), 1) << "released once";
    ASSERT_EQ(uiserf(context, buffer, sizeof buffer, &length), 0);
    EXPECT_EQ(length, 0u) << "nothing left to read after the release";

    // An owner writing more than it announced is cut at what it announced.
    announced = 2;
    ASSERT_EQ(uiserb(context, &form), 0);
    ASSERT_EQ(uiserf(context, buffer, sizeof buffer, &length), 0);
    EXPECT_EQ(std::string(buffer, length), "he");
    EXPECT_EQ(uisere(context), 0);
    announced = 0;

    // An empty answer is an answer all the same.
    answer.clear();
    ASSERT_EQ(uiseta(context, second), 0);
    EXPECT_EQ(uiserb(context, &form), 0);
    ASSERT_EQ(uiserf(context, buffer, sizeof buffer, &length), 0);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(uisere(context), 0);
}

TEST_F(Selection, ARequestInsideAnAnswerIsRefusedAndTheOuterOneSurvives)
{
    ASSERT_EQ(uiseta(context, first), 0);
    nest = true;
    ui_string form{const_cast<char *>("quendal_text"), -1, 0};
    ASSERT_EQ(uiserb(context, &form), 0);
    EXPECT_EQ(nested_status, 1) << "transfers do not nest";
    char buffer[8] = {};
    uint32_t length = 0;
    ASSERT_EQ(uiserf(context, buffer, sizeof buffer, &length), 0);
    EXPECT_EQ(std::string(buffer, length), "hello");
    EXPECT_EQ(uisere(context), 0);
    // a transfer left unreleased is freed with the window system (AddressSanitizer checks it)
    nest = false;
    ASSERT_EQ(uiserb(context, &form), 0);
}

TEST_F(Selection, AFetchedListIsACopyThatTheRequesterFrees)
{
    ui_string *strings = nullptr;
    int32_t count = -1;
    EXPECT_EQ(uisefrq(context, &strings, &count), 1) << "no owner";
    ASSERT_EQ(uiseta(context, second), 0);
    ASSERT_EQ(uisefrq(context, &strings, &count), 0);
    ASSERT_EQ(count, 3);
    ASSERT_NE(strings, nullptr);
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(strings[i].text, list[size_t(i)]);
        EXPECT_NE(strings[i].text, list[size_t(i)]) << "copies, not the owner's texts";
    }
    EXPECT_EQ(uiseffr(context, strings, 0), 0) << "a count of 0 frees nothing";
    EXPECT_STREQ(strings[2].text, "three");
    EXPECT_EQ(uiseffr(context, strings, count), 0);
    EXPECT_EQ(uisefrp(context, nullptr, 0), 1) << "an answer outside a fetch goes nowhere";
}

TEST_F(Selection, ThePasteTargetEnablesPasteAndItsReleaseDisablesIt)
{
    EXPECT_EQ(uitgow(context, dialog), nullptr);
    ASSERT_EQ(uitgre(context, dialog), 0);
    EXPECT_FALSE(paste_enabled());
    ASSERT_EQ(uitgta(context, first), 0);
    EXPECT_EQ(uitgow(context, dialog), first);
    EXPECT_TRUE(paste_enabled());
    ASSERT_EQ(uitgre(context, dialog), 0);
    EXPECT_EQ(uitgow(context, dialog), nullptr);
    EXPECT_FALSE(paste_enabled());
    EXPECT_EQ(uitgow(context, nullptr), nullptr);

    // a paste target that goes leaves no window naming it
    ASSERT_EQ(uitgta(context, second), 0);
    ASSERT_EQ(uivwd(context, second), 0);
    drain();
    second = nullptr;
    EXPECT_EQ(uitgow(context, dialog), nullptr);
}

// The menu's Copy goes to the focus view, or to the view holding the window's selection when
// the focus lies inside it (as a document's pane lies inside the document), and fills the
// clipboard, after which Paste is live again for the window's paste view; Paste goes to that
// view, and to none while the window has none.
TEST_F(Selection, TheMenusCopyReachesTheSelectionsHolderAroundTheFocusAndPasteThePasteTarget)
{
    auto heard_of = [&](ui_view *view, uint32_t code) {
        return std::count(heard_by.begin(), heard_by.end(), std::make_pair(view, code));
    };
    ui_view_attrs attrs{};
    attrs.mask = 0x1 | 0x4 | 0x10;
    attrs.callback = owner_callback;
    attrs.user_data = this;
    attrs.x = 80;
    attrs.width = 60;
    attrs.height = 40;
    ui_view *holder = uivwc(context, uidnvc(), uiwnzContentView(dialog), &attrs, nullptr);
    ASSERT_NE(holder, nullptr);
    attrs.mask |= 0x200;
    attrs.focusable = 1;
    attrs.x = 5;
    attrs.width = 20;
    attrs.height = 10;
    ui_view *inside = uivwc(context, uidnvc(), holder, &attrs, nullptr);
    ASSERT_NE(inside, nullptr);
    uivwmp(context, holder);
    ui_menu_item_record on{};
    on.mask = UIMIA_ENABLED;
    on.enabled = 1;
    ASSERT_EQ(uiwssi(context, 0x8004, &on), 0);
    ASSERT_EQ(uiwsmno(context, 0x8004), 0);
    drain();
    EXPECT_EQ(heard_of(first, 0x1010), 1) << "no selection: the focus view";
    ASSERT_EQ(uiseta(context, second), 0);
    heard_by.clear();
    ASSERT_EQ(uiwsmno(context, 0x8004), 0);
    drain();
    EXPECT_EQ(heard_of(first, 0x1010), 1) << "a selection held beside the focus leaves it the focus view's";
    EXPECT_EQ(heard_of(second, 0x1010), 0);

    ASSERT_EQ(uifst(context, inside), 0);
    ASSERT_EQ(uiseta(context, holder), 0);
    ASSERT_EQ(uitgta(context, first), 0);
    ui_menu_item_record off{};
    off.mask = UIMIA_ENABLED;
    ASSERT_EQ(uiwssi(context, 32773, &off), 0);
    ASSERT_FALSE(paste_enabled());
    drain();
    heard_by.clear();
    ASSERT_EQ(uiwsmno(context, 0x8004), 0);
    drain();
    EXPECT_EQ(heard_of(holder, 0x1010), 1) << "the selection's holder, round the focus view";
    EXPECT_EQ(heard_of(inside, 0x1010), 0);
    EXPECT_TRUE(paste_enabled()) << "the copy filled the clipboard";

    heard_by.clear();
    ASSERT_EQ(uiwsmno(context, 0x8005), 0);
    drain();
    EXPECT_EQ(heard_of(first, 0x1011), 1) << "the paste target takes the paste";
    EXPECT_EQ(heard_of(inside, 0x1011) + heard_of(holder, 0x1011), 0);
    ASSERT_EQ(uitgre(context, dialog), 0);
    ASSERT_EQ(uiwssi(context, 32773, &on), 0);
    heard_by.clear();
    ASSERT_EQ(uiwsmno(context, 0x8005), 0);
    drain();
    EXPECT_EQ(heard_of(first, 0x1011) + heard_of(inside, 0x1011), 0) << "no paste target, no paste";
}

// Colour class, count and bits follow the display's depth: palette displays offer their
// system palette's cells with 6 bits a primary, direct colour 2^24 colours at 8.
TEST_F(Selection, DeviceDepthFillsTheColourFieldsOfEachDisplayDepth)
{
    struct {
        int depth;
        int32_t colour, colour_class, colours, bits, monochrome;
    } cases[] = {{1, 0, 2, 2, 0, 1}, {4, 1, 2, 16, 6, 0}, {8, 1, 2, 256, 6, 0}, {24, 1, 3, 1 << 24, 8, 0}};
    for (const auto &c : cases) {
        win_set_display_depth(c.depth);
        win_dc *dc = win_dc_create(4, 4);
        ASSERT_NE(dc, nullptr);
        ui_surface_info info{};
        info.mask = UISFI_COLOUR | UISFI_COLOUR_CLASS | UISFI_COLOURS | UISFI_COLOUR_BITS;
        ASSERT_EQ(uisezDeviceDepth(dc, &info), 0);
        EXPECT_EQ(info.colour, c.colour) << c.depth;
        EXPECT_EQ(info.colour_class, c.colour_class) << c.depth;
        EXPECT_EQ(info.colours, c.colours) << c.depth;
        EXPECT_EQ(info.red_bits, c.bits) << c.depth;
        EXPECT_EQ(info.blue_bits, c.bits) << c.depth;
        EXPECT_EQ(info.monochrome, c.monochrome) << c.depth;
        ui_surface_info none{};
        ASSERT_EQ(uisezDeviceDepth(dc, &none), 0);
        EXPECT_EQ(none.colours, 0) << "an empty mask fills nothing";
        win_dc_destroy(dc);
    }
    win_set_display_depth(24);
}

}  // namespace
