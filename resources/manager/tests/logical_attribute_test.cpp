// The terminal context started from the window system with its terminal resource file: the
// device name refined by a "deviceclass" resource, the start-up logical attributes resolved for
// that device, the start-up bind tables; and the colour and font readers they stand on.
#include <cstring>
#include <string>

#include "rem_fixture.h"
#include "rem_internal.h"
#include "rem_values.h"
#include "utt.h"

namespace {

class StartUpTest : public RemTest {
protected:
    void SetUp() override
    {
        RemTest::SetUp();
        ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
        ASSERT_EQ(uiapst(ctx, nullptr), 0);
    }
    void TearDown() override
    {
        while (uttkbtl(ctx) || utt_scratch(ctx)) uttsd(ctx);
        if (ws_started) {
            EXPECT_EQ(uiwssh(ctx), 0);
        }
        EXPECT_EQ(uiapsh(ctx), 0);
        RemTest::TearDown();
    }
    // Starts the window system, naming a terminal resource file when one is given.
    void start_window_system(const char *file)
    {
        ui_ws_attrs ws{};
        if (file) {
            ws.mask = 0x1000;
            ws.second_text = ut_tkstring{const_cast<char *>(file), -1, 1};
        }
        ASSERT_EQ(uiwsst(ctx, &ws), 0);
        ws_started = true;
    }
    int32_t colour(uint16_t r, uint16_t g, uint16_t b)
    {
        ui_colour c{};
        c.mask = 0x2;
        c.red = r;
        c.green = g;
        c.blue = b;
        int32_t index = -1;
        EXPECT_EQ(uicoad(ctx, uiwsdp(ctx), &c, &index), 0);
        return index;
    }
    // Makes the plain nodes of a dotted path below `at`, the last one empty.
    static rem_node *plain_path(ut_context *ctx, rem_node *at, const std::string &path)
    {
        for (size_t dot = path.find('.'); dot != std::string::npos; dot = path.find('.', dot + 1))
            if (!remnfd(ctx, at, path.substr(0, dot).c_str())) remnct(ctx, at, path.substr(0, dot).c_str());
        return remnct(ctx, at, path.c_str());
    }
    static void colour_node(ut_context *ctx, rem_node *at, const char *path, uint16_t r, uint16_t g, uint16_t b)
    {
        rem_node *n = plain_path(ctx, at, path);
        remnsu2(ctx, n, "red", r);
        remnsu2(ctx, n, "green", g);
        remnsu2(ctx, n, "blue", b);
    }
    void put(rem_resource_file *f, const char *name, const char *type, rem_node *tree)
    {
        ASSERT_EQ(remrcr(ctx, f, name, type), 0);
        ASSERT_EQ(remrsc(ctx, f, name, type, tree, nullptr), 0) << name;
        remndy(ctx, tree, nullptr);
    }
    // A terminal file for the bit-mapped class "windows": its terminal definition, a
    // "deviceclass" resource whose tree holds `terminal_at`, the start-up logical attributes,
    // one bind-table list and one single logical attribute.
    void make_file(const char *terminal_at)
    {
        rem_file_request q{0x11, "term.res", 0, nullptr, nullptr, 1};
        rem_resource_file *f = remfcr(ctx, &q);
        ASSERT_NE(f, nullptr);
        rem_node *t = remncr(ctx);
        remnct(ctx, t, "terminal");
        remncl(ctx, t, "attributes");
        for (const char *a : {"normal", "bold"}) {
            rem_node *item = remnct(ctx, t, "attributes.@tail");
            remnsc(ctx, item, "attribute", a);
            remnsc(ctx, item, "encoding", "\\e[0m");
        }
        remnct(ctx, t, "uikey_standard");
        remnct(ctx, t, "uikey_modifier");
        put(f, "windows", "termdef", t);

        rem_node *d = remncr(ctx);
        std::string at = terminal_at;
        plain_path(ctx, d, at.substr(0, at.rfind('.')));
        remnsbo(ctx, d, terminal_at, 1);
        put(f, "windows", "deviceclass", d);

        rem_node *list = remncr(ctx);
        remncl(ctx, list, "items");
        rem_node *body = remnct(ctx, list, "items.@tail");
        remnsc(ctx, body, "name", "body");
        plain_path(ctx, body, "attribute.common");
        colour_node(ctx, body, "attribute.common.fgcolor", 65535, 0, 0);
        remnsc(ctx, body, "attribute.common.devat", "bold");
        remnsc(ctx, body, "attribute.common.bgpattern", "dots5");
        colour_node(ctx, body, "attribute.windows.fgcolor", 0, 0, 65535);
        rem_node *deep = remnct(ctx, list, "items.@tail");
        remnsc(ctx, deep, "name", "deep");
        colour_node(ctx, deep, "attribute.fgcolor", 65535, 0, 0);
        colour_node(ctx, deep, "attribute.windows.win32.common.bgcolor", 0, 65535, 0);
        colour_node(ctx, deep, "attribute.charmode.fgcolor", 0, 0, 65535);
        rem_node *plain = remnct(ctx, list, "items.@tail");
        remnsc(ctx, plain, "name", "plain");
        rem_node *bad = remnct(ctx, list, "items.@tail");
        remnsc(ctx, bad, "name", "badfont");
        colour_node(ctx, bad, "attribute.fgcolor", 0, 0, 65535);
        plain_path(ctx, bad, "attribute.windows.font");
        ASSERT_EQ(remrcr(ctx, f, "cm_logicals", "lalist"), 0);
        ASSERT_EQ(remrsc(ctx, f, "cm_logicals", "lalist", list, "items"), 0);
        remndy(ctx, list, nullptr);

        rem_node *b = remncr(ctx);
        remncl(ctx, b, "items");
        rem_node *item = remnct(ctx, b, "items.@tail");
        remnsc(ctx, item, "name", "edit");
        remncl(ctx, item, "bindings");
        rem_node *entry = remnct(ctx, item, "bindings.@tail");
        remnsu2(ctx, entry, "action", 5);
        remnsc(ctx, entry, "binding", "CONTROL+X");
        ASSERT_EQ(remrcr(ctx, f, "windows-zm2-zm2", "btlist"), 0);
        ASSERT_EQ(remrsc(ctx, f, "windows-zm2-zm2", "btlist", b, "items"), 0);
        remndy(ctx, b, nullptr);

        rem_node *title = remncr(ctx);
        plain_path(ctx, title, "common.font");
        remnsuw(ctx, title, "common.font.special", 2);
        put(f, "title", "logicalattr", title);
        ASSERT_EQ(remfco(ctx, f), 0);
        ASSERT_EQ(remfcl(ctx, f), 0);
    }
    bool ws_started = false;
};

// Without a terminal file the class names the terminal and the device; nothing is loaded.
TEST_F(StartUpTest, WithoutATerminalFile)
{
    start_window_system(nullptr);
    ASSERT_EQ(uttsu(ctx), 0);
    char name[32];
    ASSERT_EQ(utttdng(ctx, name), 0);
    EXPECT_STREQ(name, "windows");
    EXPECT_STREQ(utt_device_name(ctx), "windows");
    EXPECT_EQ(utttdfg(ctx), nullptr);
    EXPECT_EQ(uttkbtl(ctx), nullptr);
    utt_logical_attr a;
    EXPECT_EQ(uttcla(ctx, "body", &a), 1);
    int32_t count = -1;
    EXPECT_EQ(uttcpnl(ctx, &count), nullptr);
    EXPECT_EQ(count, 0);
    // Counted: two starts need two shut-downs.
    ASSERT_EQ(uttsu(ctx), 0);
    EXPECT_EQ(uttsd(ctx), 0);
    EXPECT_NE(utt_scratch(ctx), nullptr);
    EXPECT_EQ(uttsd(ctx), 0);
    EXPECT_EQ(utt_scratch(ctx), nullptr);
}

// The terminal file: the device name follows the node path of the terminal in the class's
// "deviceclass" resource; the start-up logical attributes resolve for that device, most
// specific variant last; the start-up bind tables are there by name.
TEST_F(StartUpTest, TerminalFileGivesDeviceAttributesAndBindTables)
{
    make_file("win32.windows");
    start_window_system("term.res");
    ASSERT_EQ(uttsu(ctx), 0) << top_error();
    EXPECT_STREQ(utt_device_name(ctx), "windows.win32.windows");
    // The file was opened for the start only.
    EXPECT_EQ(remrff(ctx, "windows", "termdef"), nullptr);

    int32_t red = colour(65535, 0, 0), green = colour(0, 65535, 0), blue = colour(0, 0, 65535);
    utt_logical_attr a;
    ASSERT_EQ(uttcla(ctx, "body", &a), 0);
    // "devat" counts only in character mode; the "windows" variant's colour wins.
    EXPECT_EQ(a.mask, 4u | 16u);
    EXPECT_EQ(a.foreground, blue);
    ASSERT_NE(a.pattern.text, nullptr);
    EXPECT_EQ(std::string(a.pattern.text, a.pattern.length), "dots5");
    EXPECT_EQ(a.pattern.charset, 1);
    // No variant for the full device name: "windows.win32" applies over the general values,
    // and the charmode variant not at all.
    ASSERT_EQ(uttcla(ctx, "deep", &a), 0);
    EXPECT_EQ(a.mask, 4u | 8u);
    EXPECT_EQ(a.foreground, red);
    EXPECT_EQ(a.background, green);
    ASSERT_EQ(uttcla(ctx, "plain", &a), 0);
    EXPECT_EQ(a.mask, 0u);
    // A font that cannot be found fails that attribute alone, keeping what was read before.
    ASSERT_EQ(uttcla(ctx, "badfont", &a), 0);
    EXPECT_EQ(a.mask, 4u);
    EXPECT_EQ(a.foreground, blue);
    EXPECT_EQ(uttcla(ctx, "nosuch", &a), 1);

    utt_termdef *d = utttdfg(ctx);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->logical_count, 4);
    EXPECT_STREQ(d->logicals[1].name, "deep");
    int32_t count = 0;
    ut_tkstring *names = uttcpnl(ctx, &count);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(names[1].text, "bold");
    EXPECT_EQ(names[1].length, -1);
    EXPECT_EQ(names[1].charset, 0);
    for (int32_t i = 0; i < count; ++i) remcfr(ctx, names[i].text);
    remcfr(ctx, names);

    ut_binding_table *table = nullptr;
    EXPECT_EQ(uttkbt(ctx, "edit", &table), 0);
    EXPECT_NE(table, nullptr);
    EXPECT_EQ(uttkbt(ctx, "query", &table), 1);

    rem_file_request q{0x03, "term.res", 0, nullptr, nullptr, 0};
    rem_resource_file *f = remfop(ctx, &q);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(uttlal(ctx, uiwsdp(ctx), f, "title", &a), 0) << top_error();
    EXPECT_EQ(a.mask, 1u);
    EXPECT_EQ(a.font, uisfga(ctx, nullptr, 0));
    EXPECT_EQ(uttlal(ctx, uiwsdp(ctx), f, "missing", &a), 1);
    utt_attr_list list;
    EXPECT_EQ(uttlall(ctx, uiwsdp(ctx), f, "missing", &list), 1);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(remfcl(ctx, f), 0);
}

// A "deviceclass" resource that does not mention the terminal fails the start and leaves
// nothing behind.
TEST_F(StartUpTest, DeviceClassWithoutTheTerminalFails)
{
    make_file("vt.vt100");
    start_window_system("term.res");
    EXPECT_EQ(uttsu(ctx), 1);
    EXPECT_EQ(utt_scratch(ctx), nullptr);
    EXPECT_EQ(remrff(ctx, "windows", "termdef"), nullptr);
}

// A terminal file that cannot be opened fails the start.
TEST_F(StartUpTest, MissingTerminalFileFails)
{
    start_window_system("absent.res");
    EXPECT_EQ(uttsu(ctx), 1);
    EXPECT_EQ(utt_scratch(ctx), nullptr);
}

// Colour and font nodes read back: components count only all three together; a missing node
// is an error; a font is one of the standard ones by "special", else found by its keys.
TEST_F(StartUpTest, ColourAndFontNodes)
{
    start_window_system(nullptr);
    rem_node *n = remncr(ctx);
    remnct(ctx, n, "c");
    remnsu2(ctx, n, "c.red", 100);
    remnsu2(ctx, n, "c.green", 200);
    remnsuw(ctx, n, "c.type", 3);
    remnsbo(ctx, n, "c.synthesized", 1);
    ui_colour c;
    ASSERT_EQ(remucla(ctx, &c, n, "c"), 0);
    EXPECT_EQ(c.mask, 0x1u | 0x10u);
    EXPECT_EQ(c.kind, 3);
    remnsu2(ctx, n, "c.blue", 300);
    ASSERT_EQ(remucla(ctx, &c, n, "c"), 0);
    EXPECT_EQ(c.mask, 0x1u | 0x2u | 0x10u);
    EXPECT_EQ(c.blue, 300);
    int32_t index = -1;
    colour_node(ctx, n, "k", 0, 0, 65535);
    ASSERT_EQ(remucld(ctx, uiwsdp(ctx), &index, n, "k"), 0);
    EXPECT_EQ(index, colour(0, 0, 65535));
    EXPECT_EQ(remucld(ctx, uiwsdp(ctx), &index, n, "none"), REM_BAD_COLOUR);
    EXPECT_EQ(top_error(), REM_BAD_COLOUR);

    struct Case {
        uint16_t special;  // 0: none
        bool keys;
        int32_t result;
    };
    const Case cases[] = {{2, false, 0}, {9, true, 0}, {0, true, 0}, {0, false, REM_BAD_FONT}, {9, false, REM_BAD_FONT}};
    for (const Case &k : cases) {
        remnct(ctx, n, "f");
        if (k.special) remnsuw(ctx, n, "f.special", k.special);
        if (k.keys) {
            remnsc(ctx, n, "f.face", "Liberation Sans");
            remnsu4(ctx, n, "f.size", 1200);
            remnsbo(ctx, n, "f.matchnearest", 1);
        }
        ui_font *font = nullptr;
        EXPECT_EQ(remunld(ctx, &font, n, "f"), k.result) << k.special << k.keys;
        if (k.special == 2) {
            EXPECT_EQ(font, uisfga(ctx, nullptr, 0));
        } else if (k.result == 0) {
            EXPECT_NE(font, nullptr);
        }
    }
    ui_font_request req;
    ASSERT_EQ(remunla(ctx, &req, n, "f"), 0);
    EXPECT_EQ(req.mask, 0u);
    remnsc(ctx, n, "f.face", "Liberation Sans");
    remnsbo(ctx, n, "f.matchnearest", 1);
    ASSERT_EQ(remunla(ctx, &req, n, "f"), 0);
    EXPECT_EQ(req.mask, 0x2u | 0x100u);
    EXPECT_EQ(std::string(req.face.text), "Liberation Sans");
    remunzFreeFont(ctx, &req);
    EXPECT_EQ(req.face.text, nullptr);
    remndy(ctx, n, nullptr);
}

}  // namespace
