// The card view's layout and pointer, on a view of its own: the preferred size, words that
// never break, numbered lists, a side image with the text beside it, preformatted lines, and
// the events a link, buttons and a hot region send to the view's owner.
#include "cue_fixture.h"

#include <cstring>

#include "mm_image.h"

using namespace lumbrisk;

namespace {

// Content nodes as the reader makes them (malloc'd, freed by free_nodes).
struct nodes {
    cc_node *first = nullptr, **tail = &first;
    nodes &tag(uint16_t t, std::initializer_list<std::pair<uint16_t, const char *>> strings = {},
               std::initializer_list<std::pair<uint16_t, uint16_t>> numbers = {})
    {
        auto *n = static_cast<cc_node *>(std::calloc(1, sizeof(cc_node)));
        n->tag = t;
        for (auto [code, value] : numbers) {
            auto *a = static_cast<cc_attribute *>(std::calloc(1, sizeof(cc_attribute)));
            a->code = code;
            a->value = value;
            a->next = n->attributes;
            n->attributes = a;
        }
        for (auto [code, text] : strings) {
            auto *a = static_cast<cc_attribute *>(std::calloc(1, sizeof(cc_attribute)));
            a->code = code;
            a->string = strdup(text);
            a->next = n->attributes;
            n->attributes = a;
        }
        *tail = n;
        tail = &n->next;
        return *this;
    }
    nodes &text(const char *t)
    {
        tag(CC_TAG_TEXT);
        *tail = nullptr;
        cc_node *n = first;
        while (n->next)
            n = n->next;
        n->text = strdup(t);
        return *this;
    }
    nodes &end(uint16_t t) { return tag(uint16_t(t | 0x8000)); }
};

struct sized_image {
    cc_file *file;
    image_directory *images;
    uint16_t width, height;
};

// Every image is the same small picture from a card file, reported at the size asked.
int test_loader(ut_context *cx, void *data, const char *, ui_rendered_image **image, uint16_t *w, uint16_t *h)
{
    auto *s = static_cast<sized_image *>(data);
    int status = 1;
    *image = read_image(cx, s->file, *s->images, "dot", nullptr, w, h, &status);
    *w = s->width;
    *h = s->height;
    return *image ? 0 : 1;
}

struct events {
    std::vector<ui_event> seen;
    std::vector<std::string> names;
};

int owner(ut_context *, ui_event *event, void *data)
{
    auto *e = static_cast<events *>(data);
    if (event->word[0] & 0x8000) {
        e->seen.push_back(*event);
        const auto *s = reinterpret_cast<const ui_string *>(event->word[2]);
        e->names.push_back(s && s->text ? s->text : "");
    }
    return 0;
}

class CardLayout : public CueCards {
protected:
    void SetUp() override
    {
        CueCards::SetUp();
        run_command("convert -size 4x4 xc:red " + folder.file("dot.gif"));
        const std::string path = make(R"({"entries": [], "images": [{"name": "dot", "format": "GIFF", "file": ")" +
                                      folder.file("dot.gif") + R"(", "width": 4, "height": 4}]})");
        ASSERT_EQ(read_header(path.c_str(), &header), 1);  // no card: the header is still read
        file = file_open(path.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(read_image_directory(cx, file, header.image_offset, &images), 0);
        ASSERT_EQ(register_icons(cx), 0);
        ASSERT_EQ(mmoist(cx, nullptr), 0);
        window = uiwnzCreateDialog(cx, "cardlayout", 400, 400);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override
    {
        if (window)
            uiwnd(cx, window);
        pump();
        free_directory(cx, &images);
        file_close(file);
        unregister_icons();
        mmoisd(cx);
        CueCards::TearDown();
    }
    ui_view *view(int16_t width, nodes content, int mode = 0, int16_t margin = 10)
    {
        ui_view_attrs g{};
        g.mask = 0x1 | 0x4 | 0x10;
        g.callback = owner;
        g.user_data = &heard;
        g.width = width;
        g.height = 300;
        card_view_attrs a{};
        a.mask = 0x1 | 0x2 | 0x10 | 0x1000;
        a.mode = mode;
        a.content = content.first;
        a.margin_x = a.margin_y = margin;
        a.loader = test_loader;
        a.loader_data = &image;
        ui_view *v = card_view_create(cx, uiwnzContentView(window), &g, &a);
        EXPECT_NE(v, nullptr);
        return v;
    }
    const std::vector<cc_item> &items(ui_view *v) { return card_view_items(card_view_of(cx, v)); }
    std::vector<const cc_item *> texts(ui_view *v)
    {
        std::vector<const cc_item *> out;
        for (const cc_item &it : items(v))
            if (it.kind == ITEM_TEXT)
                out.push_back(&it);
        return out;
    }

    card_header header;
    cc_file *file = nullptr;
    image_directory images;
    sized_image image{nullptr, &images, 4, 4};
    ui_window *window = nullptr;
    events heard;
};

TEST_F(CardLayout, WithoutAWidthContent200By300At200AsksForWidth316)
{
    image.file = file;
    image.width = 180;
    image.height = 270;
    // a centred image 180 wide in margins of 10: 200 wide, 5 + 270 + 5 + margins = 300 high
    ui_view *v = view(200, nodes().tag(0x0205, {{0x0406, "dot"}}, {{0x0502, 1}}).end(0x0205));
    ASSERT_EQ(items(v).size(), 1u);
    ui_size_request q{};
    ASSERT_EQ(uivwgr(cx, v, &q), 0);
    EXPECT_EQ(q.answer[0], 316);
    EXPECT_EQ(q.answer[1], 300);
    ui_size_request at{250, 0, {}};
    uivwgr(cx, v, &at);
    EXPECT_EQ(at.answer[0], 250);
    EXPECT_EQ(at.answer[1], 300);
}

TEST_F(CardLayout, AWordWiderThanTheViewStaysWholeOnItsLine)
{
    ui_view *v = view(60, nodes().text("Incomprehensibilities and more"));
    const auto t = texts(v);
    ASSERT_GE(t.size(), 2u);
    EXPECT_EQ(t[0]->text, "Incomprehensibilities ");
    EXPECT_EQ(t[0]->x, 10);
    EXPECT_GT(t[0]->width, 40);
    EXPECT_TRUE(t[1]->starts_line);
    EXPECT_GT(t[1]->y, t[0]->y);
}

TEST_F(CardLayout, ANumberedListNumbersItsItemsInBoldWithAnEmptyLineBetween)
{
    ui_view *v = view(300, nodes().tag(0x0306).tag(0x0206).text("one").tag(0x0206).text("two").end(0x0306));
    const auto t = texts(v);
    ASSERT_EQ(t.size(), 4u);
    const font_record *bold = &card_view_font(card_view_of(cx, v), 1);
    const font_record &base = card_view_font(card_view_of(cx, v), 0);
    EXPECT_EQ(t[0]->text, "1. ");
    EXPECT_EQ(t[2]->text, "2. ");
    EXPECT_EQ(t[0]->font, bold);
    EXPECT_EQ(t[2]->font, bold);
    EXPECT_EQ(t[1]->font, &base);
    EXPECT_EQ(t[0]->x, 10 + 41);
    EXPECT_GE(t[2]->y - t[0]->y, 2 * (base.leading + base.ascent + base.descent));
}

TEST_F(CardLayout, ASideImageMovesTheTwoLinesBesideItDownByHalfTheDifference)
{
    image.file = file;
    image.width = 100;
    image.height = 50;
    auto beside = [] {
        return nodes().tag(0x0205, {{0x0406, "dot"}}).end(0x0205).text("first").tag(0x0201).end(0x0201).text("second");
    };
    ui_view *plain = view(300, beside());
    ui_view *moved = view(300, beside().tag(0x0201, {}, {{0x0508, 1}}).end(0x0201).text("after"));
    const cc_item &picture = items(plain)[0];
    ASSERT_EQ(picture.kind, ITEM_IMAGE);
    EXPECT_EQ(picture.y, 15);
    // the text's height beside the image: from the image's top to the end of its last line
    const int height = card_view_content_height(card_view_of(cx, plain)) - 10 - picture.y;
    const auto p = texts(plain), m = texts(moved);
    ASSERT_EQ(m.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(m[i]->y - p[i]->y, (50 - height) / 2) << i;
        EXPECT_EQ(m[i]->x, 10 + 100 + 10);
    }
    const font_record &f = card_view_font(card_view_of(cx, moved), 0);
    const int a = f.leading + f.ascent;
    const int top = picture.y + 50 + 5;
    EXPECT_EQ(m[2]->y, top + (a + a + f.descent) / 2);
    EXPECT_EQ(m[2]->x, 10);
}

TEST_F(CardLayout, PreformattedNewlineANewlineBGivesTheLinesAAndB)
{
    ui_view *v = view(300, nodes().tag(0x0308).text("\nA\nB").end(0x0308));
    const auto t = texts(v);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0]->text, "A");
    EXPECT_EQ(t[1]->text, "B");
    EXPECT_EQ(t[0]->x, t[1]->x);
    EXPECT_GT(t[1]->y, t[0]->y);
    EXPECT_EQ(t[0]->font, &card_view_font(card_view_of(cx, v), 5));
}

TEST_F(CardLayout, PressOnALinkOffItBackOnAndReleaseSendsOneLinkEvent)
{
    ui_view *v = view(300, nodes().text("Some words ").tag(0x0203, {{0x0409, "tip"}}).text("link").end(0x0203));
    const ui_point on = centre_of(cx, v, ITEM_TEXT, "link");
    pointer(cx, v, UIEV_MOTION, on.x, on.y);
    pointer(cx, v, UIEV_BUTTON_DOWN, on.x, on.y);
    pointer(cx, v, UIEV_MOTION, 200, 200, 0, 1);
    pointer(cx, v, UIEV_MOTION, on.x, on.y, 0, 1);
    pointer(cx, v, UIEV_BUTTON_UP, on.x + 1, on.y);
    ASSERT_EQ(heard.seen.size(), 1u);
    EXPECT_EQ(heard.seen[0].word[0], uintptr_t(EV_LINK));
    EXPECT_EQ(heard.names[0], "tip");
    EXPECT_EQ(int16_t(heard.seen[0].word[3]), on.x + 1);
    EXPECT_EQ(int16_t(heard.seen[0].word[4]), on.y);
    // a pop-up view takes no part in the pointer
    ui_view *popup = view(300, nodes().tag(0x0203, {{0x0409, "tip"}}).text("link").end(0x0203), 2);
    const ui_point p = centre_of(cx, popup, ITEM_TEXT, "link");
    pointer(cx, popup, UIEV_BUTTON_DOWN, p.x, p.y);
    pointer(cx, popup, UIEV_BUTTON_UP, p.x, p.y);
    EXPECT_EQ(heard.seen.size(), 1u);
}

TEST_F(CardLayout, ButtonsActivateOnlyWhenPressedAndReleasedOnTheSameOneWithTheFirstButton)
{
    ui_view *v = view(300, nodes()
                               .tag(0x0202, {{0x0404, "A"}}).text("To A").end(0x0202)
                               .tag(0x0202, {{0x0404, "B"}}, {{0x0501, 1}}).text("To B").end(0x0202));
    std::vector<ui_point> buttons;
    for (const cc_item &it : items(v))
        if (it.kind == ITEM_BUTTON)
            buttons.push_back({int16_t(it.x + 11), int16_t(it.y + 11)});
    ASSERT_EQ(buttons.size(), 2u);
    struct row {
        const char *what;
        ui_point press, release;
        uintptr_t button;
        size_t events;
    } rows[] = {
        {"press and release on A", buttons[0], buttons[0], 1, 1},
        {"press on A, release on B", buttons[0], buttons[1], 1, 0},
        {"press outside, release on B", {250, 250}, buttons[1], 1, 0},
        {"right button on A", buttons[0], buttons[0], 4, 0},
    };
    for (const row &r : rows) {
        heard.seen.clear();
        heard.names.clear();
        pointer(cx, v, UIEV_MOTION, r.press.x, r.press.y);
        pointer(cx, v, UIEV_BUTTON_DOWN, r.press.x, r.press.y, r.button);
        pointer(cx, v, UIEV_MOTION, r.release.x, r.release.y, 0, 1);
        pointer(cx, v, UIEV_BUTTON_UP, r.release.x, r.release.y, r.button);
        pointer(cx, v, UIEV_MOTION, 250, 250);
        EXPECT_EQ(heard.seen.size(), r.events) << r.what;
    }
    EXPECT_EQ(heard.seen.size(), 0u);
    heard.names.clear();
    pointer(cx, v, UIEV_BUTTON_DOWN, buttons[1].x, buttons[1].y);
    pointer(cx, v, UIEV_BUTTON_UP, buttons[1].x, buttons[1].y);
    ASSERT_EQ(heard.seen.size(), 1u);
    EXPECT_EQ(heard.seen[0].word[0], uintptr_t(EV_TOPIC_PAGE));
    EXPECT_EQ(heard.names[0], "B");
}

TEST_F(CardLayout, RestingOnAHotRegionSendsItOnceAndLeavingEndsIt)
{
    image.file = file;
    image.width = 100;
    image.height = 60;
    ui_view *v = view(300,
                      nodes()
                          .tag(0x0205, {{0x0406, "dot"}})
                          .tag(0x0204, {{0x0408, "first"}, {0x0407, "bell.wav"}},
                               {{0x0504, 10}, {0x0505, 10}, {0x0506, 20}, {0x0507, 20}})
                          .tag(0x0204, {{0x0408, "second"}}, {{0x0504, 50}, {0x0505, 10}, {0x0506, 20}, {0x0507, 20}})
                          .end(0x0205),
                      1, 0);
    const cc_item &picture = items(v)[0];
    const int x = picture.x, y = picture.y;
    // leaving before 500 ms sends nothing
    pointer(cx, v, UIEV_MOTION, x + 15, y + 15);
    pump();
    pointer(cx, v, UIEV_MOTION, x + 90, y + 50);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    pump();
    EXPECT_EQ(heard.seen.size(), 0u);
    pointer(cx, v, UIEV_MOTION, x + 15, y + 15);
    ASSERT_TRUE(until([&] { return heard.seen.size() == 1; }, 2000));
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    pump();
    ASSERT_EQ(heard.seen.size(), 1u);
    EXPECT_EQ(heard.seen[0].word[0], uintptr_t(EV_HOT_REGION));
    EXPECT_EQ(heard.names[0], "first");
    const auto *sound = reinterpret_cast<const ui_string *>(heard.seen[0].word[3]);
    (void)sound;  // only valid during the call; its presence is what the viewer acts on
    EXPECT_NE(heard.seen[0].word[3], 0u);
    EXPECT_EQ(int16_t(heard.seen[0].word[6]), x + 10);
    EXPECT_EQ(int16_t(heard.seen[0].word[8]), 20);
    // straight onto the second region: the first ends, the second's timer starts again
    pointer(cx, v, UIEV_MOTION, x + 55, y + 15);
    ASSERT_EQ(heard.seen.size(), 2u);
    EXPECT_EQ(heard.seen[1].word[0], uintptr_t(EV_HOVER_END));
    ASSERT_TRUE(until([&] { return heard.seen.size() == 3; }, 2000));
    EXPECT_EQ(heard.names[2], "second");
    EXPECT_EQ(heard.seen[2].word[3], 0u);  // a region without a sound names none
    pointer(cx, v, UIEV_MOTION, x + 90, y + 50);
    ASSERT_EQ(heard.seen.size(), 4u);
    EXPECT_EQ(heard.seen[3].word[0], uintptr_t(EV_HOVER_END));
}

} // namespace
