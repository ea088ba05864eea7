// Binding strings parsed into key strokes, and stored bind tables matched through the utility
// layer's binding tables.
#include <cstring>
#include <string>
#include <vector>

#include "kolvane.h"
#include "rem_fixture.h"
#include "rem_keys.h"
#include "utt.h"
#include "ut_memory.h"

namespace {

// Checks the way from binding text to matched action: strings become key strokes, stored node
// lists, packed byte blobs and resources become binding tables, and strokes fed to those tables
// must give back the stored action numbers. The fixture's parse covers the text side and its match
// the table side, both on the context inherited from RemTest. Tables made in the tests come from
// the library and are destroyed through the same context, so they have to go before the fixture
// tears it down.
class KeyBindingTest : public RemTest {
protected:
    // Parses the text; the strokes are returned and freed here.
    int32_t parse(const char *text, std::vector<ut_key> *strokes = nullptr, rem_parse_error *error = nullptr)
    {
        ut_tkstring t{const_cast<char *>(text), -1, 1};
        ut_binding b{};
        rem_parse_error e;
        int32_t r = rem_parse_binding(ctx, &t, &b, error ? error : &e);
        // The strokes must be copied before the next line frees the key array. After a failed
        // parse neither line touches b.keys.
        if (r == 0 && strokes) strokes->assign(b.keys, b.keys + b.count);
        if (r == 0) sutmmfr(ctx, b.keys);
        return r;
    }
    // Feeds the strokes to a fresh state of the table; the action of a completed binding, or -1.
    int32_t match(ut_binding_table *table, const std::vector<ut_key> &keys)
    {
        // A fresh state per call keeps a half-finished sequence from one call out of the next. If
        // several bindings complete along the way, the last one's action is returned.
        ut_binding_state *state = utbnsc(ctx, table);
        int32_t action = -1, got = -1;
        for (const ut_key &k : keys)
            if (utbnsap(ctx, state, &k, &action) == UTBN_COMPLETE) got = action;
        utbnsd(ctx, state);
        return got;
    }
};

TEST(KeyNames, TablesAreSortedForHalvingSearch)
{
    // Neighbours are compared strictly, so a duplicate name fails just as a misplaced one does. A
    // halving search could miss names in a table that breaks this order.
    for (int i = 1; i < 61; ++i) EXPECT_LT(std::strcmp(uttkskp[i - 1].name, uttkskp[i].name), 0) << i;
    for (int i = 1; i < 28; ++i) EXPECT_LT(std::strcmp(uttkmdp[i - 1].name, uttkmdp[i].name), 0) << i;
    EXPECT_STREQ(uttkmdp[27].name, "SUPER");
}

TEST_F(KeyBindingTest, BindingStrings)
{
    uint32_t f5 = uikycfs(ctx, 22), tab = uikycfs(ctx, 2);
    // A zero code would look the same as the 0 that marks a plain character stroke, and the F5
    // cases would then prove little.
    ASSERT_NE(f5, 0u);
    struct Case {
        const char *text;
        std::vector<std::vector<uint32_t>> want;  // key code, character, modifiers per stroke
    } cases[] = {
        {"CONTROL+X CONTROL+S", {{0, 'X', 4}, {0, 'S', 4}}},
        {"control+shift+F5", {{f5, 0, 5}}},
        {"CONTROL+SHIFT+F5", {{f5, 0, 5}}},
        {"'+'", {{0, '+', 0}}},
        {"\"Page Up\"", {{uikycfs(ctx, 14), 0, 0}}},
        {"alt+tab  q", {{tab, 0, 8}, {0, 'q', 0}}},
        {"MODIFIER28+a", {{0, 'a', 1u << 27}}},
    };
    // Modifiers add up as bits: SHIFT is 1 and CONTROL 4, so CONTROL+SHIFT gives 5, and MODIFIER28
    // gives bit 27. Names match in either case, while a character keeps the case it was written
    // in. Quotes make '+' a character instead of a joiner and let a key name contain a blank.
    for (auto &k : cases) {
        std::vector<ut_key> got;
        ASSERT_EQ(parse(k.text, &got), 0) << k.text;
        // Stops here on a wrong stroke count, since the loop below indexes k.want by the strokes
        // received.
        ASSERT_EQ(got.size(), k.want.size()) << k.text;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].word[0], k.want[i][0]) << k.text << " stroke " << i;
            EXPECT_EQ(got[i].word[1], k.want[i][1]) << k.text << " stroke " << i;
            EXPECT_EQ(got[i].word[2], k.want[i][2]) << k.text << " stroke " << i;
            EXPECT_EQ(got[i].word[3], 1u);
        }
    }
    rem_parse_error e;
    // Text that yields no stroke at all, whether empty or just blanks and joiners, gives 2000. A
    // word that cannot be resolved gives 2001, and the error record then holds that word, quotes
    // included.
    EXPECT_EQ(parse("", nullptr, &e), 2000);
    EXPECT_EQ(parse("   + ", nullptr, &e), 2000);
    EXPECT_EQ(parse("CONTROL+BOGUS", nullptr, &e), 2001);
    EXPECT_EQ(e.flag, 1);
    EXPECT_STREQ(e.token, "BOGUS");
    EXPECT_EQ(parse("'ab'", nullptr, &e), 2001);
    EXPECT_STREQ(e.token, "'ab'");
    EXPECT_EQ(parse("\"No Such Key\"", nullptr, &e), 2001);
}

TEST_F(KeyBindingTest, StoredEntryListIsMatchedThroughTheBindingTable)
{
    rem_node *root = remncr(ctx);
    rem_node *list = remncl(ctx, root, "bindings");
    struct Row {
        uint16_t action;
        const char *binding;
    } rows[] = {{10, "CONTROL+X CONTROL+S"}, {11, "F5"}, {12, "NOSUCHNAME"}};
    for (auto &r : rows) {
        rem_node *item = remnct(ctx, list, "@tail");
        remnsu2(ctx, item, "action", r.action);
        remnsc(ctx, item, "binding", r.binding);
    }
    // Lands on the entry for action 12, the last one at this point. That entry is dropped for its
    // binding, description or not.
    remnss(ctx, list, "@last.description", "dropped", -1, 1);
    rem_node *no_action = remnct(ctx, list, "@tail");
    remnsc(ctx, no_action, "binding", "F6");

    ut_binding_table *table = rem_entry_list_table(ctx, list);
    ASSERT_NE(table, nullptr);
    ut_binding_desc d{1, nullptr, 0};
    ASSERT_EQ(utbntg(ctx, table, &d), 0);
    EXPECT_EQ(d.count, 2);  // the unparsable binding and the entry without action are dropped
    utbntf(ctx, &d);
    ut_key ctl_x{{0, 'X', 4, 1}}, ctl_s{{0, 'S', 4, 1}}, f5{{uikycfs(ctx, 22), 0, 0, 1}};
    EXPECT_EQ(match(table, {ctl_x, ctl_s}), 10);
    EXPECT_EQ(match(table, {f5}), 11);
    // CONTROL+S is the second stroke of a two-stroke binding, so on a fresh state it completes
    // nothing.
    EXPECT_EQ(match(table, {ctl_s}), -1);
    utbntd(ctx, table);
    remndy(ctx, root, nullptr);
}

// Appends one text block: length, cs, the bytes without a terminator, then trailing, with the
// numbers as four bytes, highest first. "Quit", 1, 4 becomes 0 0 0 4, 0 0 0 1, the four letters
// and 0 0 0 4, 16 bytes in all. A trailing value that differs from the text length lets a test
// build a mismatched block.
void block(std::vector<uint8_t> &out, const std::string &text, uint32_t cs, uint32_t trailing)
{
    auto put = [&](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
    };
    put(static_cast<uint32_t>(text.size()));
    put(cs);
    out.insert(out.end(), text.begin(), text.end());
    put(trailing);
}

TEST_F(KeyBindingTest, BindBlobs)
{
    // The blob opens with a four-byte entry count, here 2. An entry is a two-byte action followed
    // by a binding block and a description block.
    std::vector<uint8_t> blob = {0, 0, 0, 2};
    blob.insert(blob.end(), {0, 7});
    block(blob, "CONTROL+Q", 1, 9);
    block(blob, "Quit", 1, 4);
    blob.insert(blob.end(), {0, 8});
    block(blob, "CONTROL+W", 1, 3);  // lengths differ: no binding
    block(blob, "Close", 1, 5);
    ut_binding_table *table = rem_bind_blob_table(ctx, blob.data(), blob.size());
    ASSERT_NE(table, nullptr);
    ut_binding_desc d{1, nullptr, 0};
    ASSERT_EQ(utbntg(ctx, table, &d), 0);
    // The entry without strokes is handed over too; the binding table keeps only what can match.
    ASSERT_EQ(d.count, 1);
    EXPECT_EQ(d.bindings[0]->flags, 7u);
    EXPECT_EQ(d.bindings[0]->action, 7);
    // The description is compared by its stored length, and before utbntf is called on the record
    // it is read from.
    EXPECT_EQ(std::string(d.bindings[0]->description.text, d.bindings[0]->description.length), "Quit");
    utbntf(ctx, &d);
    EXPECT_EQ(match(table, {ut_key{{0, 'Q', 4, 1}}}), 7);
    utbntd(ctx, table);

    // The whole blob is 83 bytes: 4 for the count, 39 for the first entry and 40 for the second.
    // Cutting at 43 leaves the first entry complete, yet the result is still null because the
    // count promises two.
    for (size_t cut = 0; cut < blob.size(); ++cut)
        EXPECT_EQ(rem_bind_blob_table(ctx, blob.data(), cut), nullptr) << cut;
}

}  // namespace

namespace {

// Bind tables read from resources named after the terminal, family and component.
TEST_F(KeyBindingTest, BindTableResourcesOfTheTerminal)
{
    rem_file_request q{0x11, "bind.res", 0, nullptr, nullptr, 1};
    rem_resource_file *f = remfcr(ctx, &q);
    ASSERT_NE(f, nullptr);
    ut_tkstring term{const_cast<char *>("vt220"), -1, 1};
    // Sets the terminal name that becomes the first part of the resource names looked up below.
    ASSERT_EQ(uttisu(ctx, nullptr, &term), 0);

    rem_node *root = remncr(ctx);
    rem_node *list = remncl(ctx, root, "entries");
    rem_node *item = remnct(ctx, list, "@tail");
    remnsu2(ctx, item, "action", 3);
    remnss(ctx, item, "binding", "CONTROL+Q", -1, 1);
    remnss(ctx, item, "description", "Quit", -1, 1);
    // Names past 31 characters are cut: both components share one resource.
    ASSERT_EQ(remrcr(ctx, f, "vt220-forms-runtime-component-a", "bindtable"), 0);
    ASSERT_EQ(remrsc(ctx, f, "vt220-forms-runtime-component-a", "bindtable", root, "entries"), 0);
    ut_binding_table *t = nullptr;
    // The full name, vt220-forms-runtime-component-a-long, has 36 characters; its first 31 are
    // exactly the name stored above.
    ASSERT_EQ(uttbtl(ctx, f, "forms", "runtime-component-a-long", &t), 0);
    EXPECT_EQ(match(t, {ut_key{{0, 'Q', 4, 1}}}), 3);
    utbntd(ctx, t);
    EXPECT_EQ(uttbtl(ctx, f, "forms", "other", &t), 1);
    // t still held the address of the table destroyed above, so a failed load has to clear it.
    EXPECT_EQ(t, nullptr);

    rem_node *lists = remncl(ctx, root, "items");
    rem_node *one = remnct(ctx, lists, "@tail");
    remnsc(ctx, one, "name", "edit");
    // Copies the entries below the list item, so the one stored list serves both resource kinds.
    remncp(ctx, one, "bindings", root, "entries");
    ASSERT_EQ(remrcr(ctx, f, "vt220-zm2-zm2", "btlist"), 0);
    ASSERT_EQ(remrsc(ctx, f, "vt220-zm2-zm2", "btlist", root, "items"), 0);
    utt_bind_list bl;
    ASSERT_EQ(uttbtll(ctx, f, "zm2", "zm2", &bl), 0);
    ASSERT_EQ(bl.count, 1);
    EXPECT_EQ(uttbtli(ctx, &bl, "edit", &t), 0);
    EXPECT_EQ(match(t, {ut_key{{0, 'Q', 4, 1}}}), 3);
    // Names in a bind list are matched with case, unlike key names in a binding string.
    EXPECT_EQ(uttbtli(ctx, &bl, "Edit", &t), 1);
    EXPECT_EQ(uttbtlf(ctx, &bl), 0);
    EXPECT_EQ(bl.count, 0);
    remndy(ctx, root, nullptr);
    uttsd(ctx);
    EXPECT_EQ(remfcl(ctx, f), 0);
}

}  // namespace
