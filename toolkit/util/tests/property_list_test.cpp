// Property lists: typed values copied in and out, entry reuse, getting and freeing by
// descriptor, the filter chain of utplop, value equality, and the users a list holds.
#include "memory_layout.h"
#include "ut_memory.h"
#include "ut_proplist.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// The list is given a pointer to the object member and hands that same pointer to the callbacks.
// They cast it back to Counted, which is valid because object is the first member; it has to stay
// first.
struct Counted {
    ut_prop_object object;
    int references;
};

void add_reference(ut_prop_object *o)
{
    ++reinterpret_cast<Counted *>(o)->references;
}

// Counts down and frees nothing. The Counted lives on the test's stack, so its count can still be
// read after the list holding it is gone.
void release(ut_prop_object *o)
{
    --reinterpret_cast<Counted *>(o)->references;
}

// A caller allocator over malloc that counts what is live.
struct Tally {
    // Goes up by one per allocate and down by one per release, even for a null pointer. A zero at
    // the end therefore means the calls were paired, including that no release came without an
    // allocate.
    int live = 0;
    static void *allocate(void *self, size_t n)
    {
        ++static_cast<Tally *>(self)->live;
        return std::malloc(n);
    }
    static void release(void *self, void *p)
    {
        --static_cast<Tally *>(self)->live;
        std::free(p);
    }
};

// The type can be chosen separately from the payload: type 1 goes with v.u32, while the value test
// passes 40 to get a type whose payload the list doesn't know.
ut_prop_value u32(uint32_t x, uint16_t type = 1)
{
    ut_prop_value v{};
    v.type = type;
    v.v.u32 = x;
    return v;
}

// The value borrows the caller's characters. The const_cast is there for the field's type, and
// what a list stores or hands out is a copy.
ut_prop_value text(const char *t)
{
    ut_prop_value v{};
    v.type = UTPL_TEXT;
    v.v.text = const_cast<char *>(t);
    return v;
}

// A length of -1 means the text runs to its terminator; the stored copy comes back with the
// counted length, 4 for "wide".
ut_prop_value string(const char *t, int32_t charset = 1)
{
    ut_prop_value v{};
    v.type = UTPL_STRING;
    v.v.string = ut_tkstring{const_cast<char *>(t), -1, charset};
    return v;
}

// Borrows the list. A null pointer is allowed and makes a value of list type with no list in it,
// which the subset test stores and filters by.
ut_prop_value nested(ut_proplist *l)
{
    ut_prop_value v{};
    v.type = UTPL_LIST;
    v.v.list = l;
    return v;
}

// The fixture starts the quark table, not the memory manager, because property names are quarks.
// Each test must delete the lists it makes: the checks in TearDown expect the memory manager to be
// gone after the table's shut-down.
struct PropertyListTest : ::testing::Test {
    ut_context *cx = utcnc();
    Tally tally;
    // Holds one entry per call of q(), not one per distinct name, since each call takes a
    // reference of its own that has to be given back.
    std::vector<ut_quark> quarks;

    void SetUp() override { ASSERT_EQ(utqkst(cx, nullptr), 0); }
    // The order matters: quarks are released while the table is still up, and its shut-down then
    // drops the last user of the memory manager. A list that was not deleted would still hold
    // users, and the memory slot would not be null.
    void TearDown() override
    {
        for (ut_quark q : quarks)
            utqkd(cx, q);
        EXPECT_EQ(utqksh(cx), 0);
        EXPECT_EQ(cx->slot[UT_SLOT_MEMORY], nullptr);
        EXPECT_EQ(utcnd(cx), 0);
        EXPECT_EQ(tally.live, 0);
    }
    // Finds or creates the quark and records the reference for TearDown. Calling it twice with one
    // name gives the same quark twice and two entries in quarks, so tests may call it freely and
    // must not release the result themselves.
    ut_quark q(const char *name)
    {
        ut_tkstring s{const_cast<char *>(name), -1, 0};
        ut_quark out = nullptr;
        utqks2q(cx, &s, &out, 1, 1);
        quarks.push_back(out);
        return out;
    }
    // Builds a list through a properties descriptor. The two vectors are parallel, with names[i]
    // belonging to values[i], and they die on return, so the list can't keep pointers into them.
    // The caller deletes the list.
    ut_proplist *make(std::vector<std::pair<const char *, ut_prop_value>> properties = {}, bool caller = false)
    {
        std::vector<ut_quark> names;
        std::vector<ut_prop_value> values;
        for (auto &[n, v] : properties) {
            names.push_back(q(n));
            values.push_back(v);
        }
        // The allocator fields are filled in either way; the flag decides whether they are taken.
        // With caller false the list uses the default allocator and tally stays untouched.
        ut_proplist_desc d{UTPL_DESC_PROPERTIES | (caller ? uint32_t(UTPL_DESC_ALLOCATOR) : 0u), 0, values.data(),
                           names.data(), int32_t(names.size()), &tally, Tally::allocate, Tally::release};
        ut_proplist *l = nullptr;
        EXPECT_EQ(utplc(cx, &l, &d), 0);
        return l;
    }
    // Names of the list's properties in entry order.
    std::vector<std::string> names_of(ut_proplist *l)
    {
        // The descriptor asks for properties and starts empty, so a failed get leaves count at 0
        // and the loop is skipped. On success the arrays belong to the caller until utplf gives
        // them back through the same list, which must still exist then.
        ut_proplist_desc d{UTPL_DESC_PROPERTIES, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr};
        EXPECT_EQ(utplg(cx, l, &d), 0);
        std::vector<std::string> out;
        ut_tkstring s{};
        for (int32_t i = 0; i < d.count; ++i) {
            utqkq2s(cx, nullptr, &s, &d.names[i], 1);
            out.emplace_back(s.text, size_t(s.length));
            utstfre(cx, nullptr, &s);
        }
        utplf(cx, l, &d);
        return out;
    }
    // Reads the manager through the context's slot, so it may be called only between SetUp and the
    // table's shut-down in TearDown.
    int32_t memory_users() { return static_cast<quistal::mm::Manager *>(cx->slot[UT_SLOT_MEMORY])->use_count; }
};

}  // namespace

TEST_F(PropertyListTest, EveryValueTypeComesBackAsStored)
{
    // Starts at 1 for the test's own reference. Storing the object makes it 2, each copy handed
    // out adds one that freeing takes back, and deleting the list must bring it back to 1.
    Counted obj{{nullptr, add_reference, release}, 1};
    // The zero in the middle shows that the copy goes by size: one that stopped at a terminator
    // would lose the 5.
    unsigned char raw[] = {1, 2, 3, 0, 5};
    ut_prop_value bytes{};
    bytes.type = UTPL_BYTES;
    bytes.v.bytes.data = raw;
    bytes.v.bytes.size = sizeof raw;
    ut_prop_value object{};
    object.type = UTPL_OBJECT;
    object.v.object = &obj.object;
    ut_prop_value dbl{};
    dbl.type = UTPL_DOUBLE;
    dbl.v.f64 = 2.75;
    ut_prop_value mixed{};
    mixed.type = 25;
    mixed.v.mixed.u16 = 700;
    // Copies exactly the five letters; the literal's terminator would not fit the five-byte field.
    std::memcpy(mixed.v.mixed.u8x5, "abcde", 5);
    ut_prop_value small{};
    small.type = 2;
    small.v.u8 = 200;
    ut_prop_value four{};
    four.type = 18;
    four.v.u16x4[3] = 9;
    // No data with a size of 0 is a valid value and comes back with a null pointer. No data with a
    // size above 0 is refused, as the bad-argument test shows.
    ut_prop_value empty_bytes{};
    empty_bytes.type = UTPL_BYTES;
    ut_proplist *inner = make({{"x", u32(1)}});

    std::vector<std::pair<const char *, ut_prop_value>> props = {
        {"u32", u32(123456)}, {"u8", small},     {"double", dbl},        {"mixed", mixed},
        {"four", four},       {"text", text("hello")}, {"string", string("wide", 870)},
        {"bytes", bytes},     {"none", empty_bytes},   {"object", object}, {"list", nested(inner)},
        {"odd", u32(77, 40)},
    };
    // Passing true makes the list hand out copies from tally, which is what the live count further
    // down relies on.
    ut_proplist *l = make(props, true);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(obj.references, 2);
    // Deleted before anything is read back, so the nested value checked in the loop can't depend
    // on inner still being alive.
    utpld(cx, inner);  // the list holds its own copy

    for (auto &[name, stored] : props) {
        ut_quark n = q(name);
        ut_prop_value got{};
        ASSERT_EQ(utplpg(cx, l, &n, &got, 1), 0) << name;
        EXPECT_EQ(got.type, stored.type) << name;
        ut_proplist *match = nullptr;
        // The copy handed out equals what was stored: filtering by it keeps the property.
        ASSERT_EQ(utplop(cx, &match, l, UTPL_OP_ONLY_VALUE, &got, UTPL_OP_END), 0);
        std::vector<std::string> kept = names_of(match);
        // Values of a type without a known payload never compare equal.
        std::vector<std::string> expected;
        // Type 40 is the "odd" entry. Filtering by its own copy leaves an empty list, whereas each
        // other entry matches itself and gives a list of one name.
        if (stored.type != 40)
            expected.push_back(name);
        EXPECT_EQ(kept, expected) << name;
        utpld(cx, match);
        if (stored.type == UTPL_TEXT) {
            EXPECT_STREQ(got.v.text, "hello");
        }
        if (stored.type == UTPL_STRING) {
            EXPECT_EQ(std::string(got.v.string.text, size_t(got.v.string.length)), "wide");
            EXPECT_EQ(got.v.string.charset, 870);
        }
        if (stored.type == UTPL_BYTES && stored.v.bytes.size) {
            // A different address with equal bytes proves a real copy and not a pointer to the
            // test's array.
            EXPECT_NE(got.v.bytes.data, raw);
            EXPECT_EQ(std::memcmp(got.v.bytes.data, raw, sizeof raw), 0);
        }
        if (stored.type == UTPL_BYTES && !stored.v.bytes.size) {
            EXPECT_EQ(got.v.bytes.data, nullptr);
        }
        if (stored.type == UTPL_DOUBLE) {
            EXPECT_EQ(got.v.f64, 2.75);
        }
        // Copies go back through the list they came from, because its allocator made them. This
        // has to happen before the list is deleted.
        utplpf(cx, l, &got, 1);
    }
    // The list is still alive here, so a zero also shows that its own entries are not counted in
    // tally, just the copies it hands out.
    EXPECT_EQ(tally.live, 0);  // handed-out copies came from the caller's allocator
    utpld(cx, l);
    EXPECT_EQ(obj.references, 1);
}

TEST_F(PropertyListTest, SettingTwiceKeepsOneEntryAndDeletedEntriesAreReused)
{
    ut_proplist *l = make({{"a", text("first")}, {"b", u32(2)}});
    ut_quark a = q("a"), c = q("c");
    ut_prop_value second = text("second");
    // The last argument is 0, meaning don't add new names. The call succeeds because "a" is
    // already there, and the entry keeps its place ahead of "b".
    ASSERT_EQ(utplps(cx, l, &a, &second, 1, 0), 0);
    EXPECT_EQ(names_of(l), (std::vector<std::string>{"a", "b"}));
    ut_prop_value got{};
    utplpg(cx, l, &a, &got, 1);
    EXPECT_STREQ(got.v.text, "second");
    utplpf(cx, l, &got, 1);

    ASSERT_EQ(utplpd(cx, l, &a, 1), 0);
    // The same call with 0 fails for "c", which the list lacks. With 1 it is added, and it takes
    // the place "a" left: the order is c, b and not b, c.
    EXPECT_EQ(utplps(cx, l, &c, &second, 1, 0), UTPL_MISSING);
    ASSERT_EQ(utplps(cx, l, &c, &second, 1, 1), 0);
    EXPECT_EQ(names_of(l), (std::vector<std::string>{"c", "b"}));

    // Deleting stops at the first name the list lacks: "b" goes, "gone" is reported missing, and
    // "c" after it is not reached and stays.
    ut_quark order[] = {q("b"), q("gone"), c};
    EXPECT_EQ(utplpd(cx, l, order, 3), UTPL_MISSING);
    EXPECT_EQ(names_of(l), (std::vector<std::string>{"c"}));
    utpld(cx, l);
}

TEST_F(PropertyListTest, GettingMissingNamesYieldsEmptyValues)
{
    ut_proplist *l = make({{"a", u32(1)}, {"c", u32(3)}});
    ut_quark names[] = {q("a"), q("b"), q("c")};
    ut_prop_value got[3];
    // Filled with a pattern so that the zeros checked in got[1] must have been written by the
    // call. A missing name doesn't stop a get: got[2] is still filled and the result is 0.
    std::memset(got, 0xAB, sizeof got);
    ASSERT_EQ(utplpg(cx, l, names, got, 3), 0);
    EXPECT_EQ(got[0].v.u32, 1u);
    EXPECT_EQ(got[1].type, UTPL_EMPTY);
    EXPECT_EQ(got[1].v.u32x2[0], 0u);
    EXPECT_EQ(got[2].v.u32, 3u);
    utpld(cx, l);
}

TEST_F(PropertyListTest, DescriptorGetAndFree)
{
    ut_proplist_desc d{UTPL_DESC_CHARSET | UTPL_DESC_ALLOCATOR, 870, nullptr, nullptr, 0, &tally, Tally::allocate,
                       Tally::release};
    ut_proplist *l = nullptr;
    ASSERT_EQ(utplc(cx, &l, &d), 0);
    // The count starts at 5 so that the 0 read back must have been written by the call.
    ut_proplist_desc got{UTPL_DESC_CHARSET | UTPL_DESC_ALLOCATOR | UTPL_DESC_PROPERTIES, 0, nullptr, nullptr, 5,
                         nullptr, nullptr, nullptr};
    ASSERT_EQ(utplg(cx, l, &got), 0);
    EXPECT_EQ(got.charset, 870);
    EXPECT_EQ(got.allocator_context, &tally);
    EXPECT_EQ(got.count, 0);
    EXPECT_EQ(got.names, nullptr);

    ut_quark names[] = {q("s"), q("n")};
    ut_prop_value values[] = {string("str", 0), u32(5)};
    ut_proplist_desc set{UTPL_DESC_PROPERTIES, 0, values, names, 2, nullptr, nullptr, nullptr};
    // Only the properties flag is set, so the null allocator fields and the charset of 0 are
    // ignored. The list keeps 870 and tally, as the next checks show.
    ASSERT_EQ(utpls(cx, l, &set), 0);
    ASSERT_EQ(utplg(cx, l, &got), 0);
    ASSERT_EQ(got.count, 2);
    EXPECT_EQ(got.names[0], names[0]);
    EXPECT_EQ(got.values[0].v.string.charset, 870);  // the list's id replaces 0
    EXPECT_GT(tally.live, 0);
    // Frees the arrays and the values' copies in one call. The live count drops to 0 while the
    // list itself still exists.
    ASSERT_EQ(utplf(cx, l, &got), 0);
    EXPECT_EQ(tally.live, 0);
    utpld(cx, l);

    ut_proplist *plain = make();
    // Prefilled with tally's functions so that the nulls read back are known to come from the
    // call.
    ut_proplist_desc alloc{UTPL_DESC_ALLOCATOR, 0, nullptr, nullptr, 0, &tally, Tally::allocate, Tally::release};
    ASSERT_EQ(utplg(cx, plain, &alloc), 0);
    EXPECT_EQ(alloc.allocate, nullptr);  // the default allocator reads as none
    EXPECT_EQ(alloc.allocator_context, nullptr);
    utpld(cx, plain);
}

TEST_F(PropertyListTest, FilterChainsSelectAndReverse)
{
    ut_proplist *src = make({{"a", string("A")}, {"b", u32(2)}, {"c", string("C")}, {"d", u32(4)}, {"e", string("E")}});
    // Shares the name "b" with src under another value. Adding the names of this list must
    // therefore bring in x and y but not a second "b".
    ut_proplist *other = make({{"b", u32(0)}, {"x", u32(9)}, {"y", text("y")}});
    ut_prop_value four = u32(4);
    struct Case {
        const char *what;
        std::function<int(ut_proplist **)> run;
        std::vector<std::string> expected;
    };
    // The expected names run backwards because the result of utplop has its entries in reverse
    // order. The operations are variadic, so int32_t arguments are spelled out and the chain ends
    // with UTPL_OP_END. An unknown code such as 99 also ends it: the type filter after it is not
    // applied, and all five names stay.
    Case cases[] = {
        {"all", [&](ut_proplist **o) { return utplop(cx, o, src, UTPL_OP_END); }, {"e", "d", "c", "b", "a"}},
        {"strings", [&](ut_proplist **o) { return utplop(cx, o, src, UTPL_OP_ONLY_TYPE, int32_t(UTPL_STRING), UTPL_OP_END); },
         {"e", "c", "a"}},
        {"add others", [&](ut_proplist **o) { return utplop(cx, o, src, UTPL_OP_ADD_NAMES_OF, other, UTPL_OP_END); },
         {"y", "x", "e", "d", "c", "b", "a"}},
        {"without", [&](ut_proplist **o) { return utplop(cx, o, src, UTPL_OP_WITHOUT_NAMES_OF, other, UTPL_OP_END); },
         {"e", "d", "c", "a"}},
        {"only", [&](ut_proplist **o) { return utplop(cx, o, src, UTPL_OP_ONLY_NAMES_OF, other, UTPL_OP_END); }, {"b"}},
        {"by value", [&](ut_proplist **o) { return utplop(cx, o, src, UTPL_OP_ONLY_VALUE, &four, UTPL_OP_END); }, {"d"}},
        {"drop name", [&](ut_proplist **o) { return utplop(cx, o, src, UTPL_OP_WITHOUT_NAME, q("c"), UTPL_OP_END); },
         {"e", "d", "b", "a"}},
        {"chain", [&](ut_proplist **o) {
             // The operations apply from left to right. Adding gives a b c d e x y, type 1 leaves
             // b d x, dropping "b" leaves d x, and reversed that is x, d.
             return utplop(cx, o, src, UTPL_OP_ADD_NAMES_OF, other, UTPL_OP_ONLY_TYPE, int32_t(1),
                           UTPL_OP_WITHOUT_NAME, q("b"), UTPL_OP_END);
         },
         {"x", "d"}},
        {"unknown ends", [&](ut_proplist **o) { return utplop(cx, o, src, 99, UTPL_OP_ONLY_TYPE, int32_t(1)); },
         {"e", "d", "c", "b", "a"}},
    };
    for (Case &c : cases) {
        ut_proplist *out = nullptr;
        ASSERT_EQ(c.run(&out), 0) << c.what;
        EXPECT_EQ(names_of(out), c.expected) << c.what;
        utpld(cx, out);
    }
    utpld(cx, src);
    utpld(cx, other);
}

TEST_F(PropertyListTest, NestedListsCompareAsSubsets)
{
    ut_proplist *small = make({{"x", u32(1)}});
    ut_proplist *big = make({{"x", u32(1)}, {"y", u32(2)}});
    // The holder keeps its own copies, and "z" holds a null list, which is expected to match a
    // null list and nothing else.
    ut_proplist *holder = make({{"n", nested(small)}, {"m", nested(big)}, {"z", nested(nullptr)}});
    struct {
        ut_proplist *v;
        std::vector<std::string> kept;
    } cases[] = {
        {big, {"n", "m"}},  // small's properties are all in big
        {small, {"n"}},     // big has a property small lacks
        {nullptr, {"z"}},
    };
    // The filter value is the larger side: an entry stays if all its properties are found in the
    // filter's list. With small as the filter, "m" goes because its y has no match there.
    for (const auto &c : cases) {
        ut_prop_value v = nested(c.v);
        ut_proplist *out = nullptr;
        ASSERT_EQ(utplop(cx, &out, holder, UTPL_OP_ONLY_VALUE, &v, UTPL_OP_END), 0);
        std::vector<std::string> got = names_of(out);
        // Turned round because the filtered list comes out in reverse: kept n, m is expected as m,
        // n.
        std::vector<std::string> expected(c.kept.rbegin(), c.kept.rend());
        EXPECT_EQ(got, expected);
        utpld(cx, out);
    }
    utpld(cx, holder);
    utpld(cx, small);
    utpld(cx, big);
}

TEST_F(PropertyListTest, CopiesHoldAndGiveBackTheirOwnUsers)
{
    ut_proplist *l = make({{"a", text("x")}});
    // Taken after the list is made, so the users it holds are already in the number and any rise
    // comes from the copy.
    int32_t before = memory_users();
    ut_proplist *copy = nullptr;
    ASSERT_EQ(utplop(cx, &copy, l, UTPL_OP_END), 0);
    EXPECT_GT(memory_users(), before);
    utpld(cx, copy);
    EXPECT_EQ(memory_users(), before);
    utpld(cx, l);
}

TEST_F(PropertyListTest, BadArgumentsAreRefused)
{
    ut_proplist *l = make({{"a", u32(1)}});
    ut_quark a = q("a");
    ut_prop_value empty{};
    EXPECT_EQ(utplps(cx, l, &a, &empty, 1, 1), UTPL_BAD_ARGUMENT);  // an empty value is no value
    // The refused set was not without effect: "a" held 1 before the call, and its entry is gone
    // now.
    EXPECT_TRUE(names_of(l).empty());
    ut_prop_value bad_bytes{};
    bad_bytes.type = UTPL_BYTES;
    bad_bytes.v.bytes.size = 4;
    EXPECT_EQ(utplps(cx, l, &a, &bad_bytes, 1, 1), UTPL_BAD_ARGUMENT);
    EXPECT_EQ(utplps(cx, l, nullptr, nullptr, 1, 1), UTPL_BAD_ARGUMENT);
    EXPECT_EQ(utplps(cx, nullptr, &a, &empty, 1, 1), UTPL_BAD_ARGUMENT);
    EXPECT_EQ(utplpg(cx, l, nullptr, nullptr, 2), UTPL_BAD_ARGUMENT);
    EXPECT_EQ(utplpd(cx, l, nullptr, -1), UTPL_BAD_ARGUMENT);
    // A null list is refused even with a count of 0, so the list is checked whatever the count
    // says.
    EXPECT_EQ(utplpf(cx, nullptr, nullptr, 0), UTPL_BAD_ARGUMENT);
    EXPECT_EQ(utpls(cx, l, nullptr), UTPL_BAD_ARGUMENT);
    EXPECT_EQ(utplg(cx, nullptr, nullptr), UTPL_BAD_ARGUMENT);
    EXPECT_EQ(utplc(cx, nullptr, nullptr), UTPL_BAD_ARGUMENT);
    // Starts as a valid pointer so that the null checked below must have been written by the
    // failing call. l still owns the list.
    ut_proplist *out = l;
    EXPECT_EQ(utplop(cx, &out, nullptr, UTPL_OP_END), UTPL_BAD_ARGUMENT);
    EXPECT_EQ(out, nullptr);
    // A dead quark names nothing.
    ut_tkstring s{const_cast<char *>("temporary"), -1, 0};
    // Made without q() so that the quark isn't recorded in quarks and TearDown doesn't release it
    // a second time.
    ut_quark dead = nullptr;
    utqks2q(cx, &s, &dead, 1, 1);
    utqkd(cx, dead);
    ut_prop_value one = u32(1);
    // The name is missing even though the last argument allows adding: a dead quark can't become a
    // new entry.
    EXPECT_EQ(utplps(cx, l, &dead, &one, 1, 1), UTPL_MISSING);
    // Deleting a null list succeeds, unlike the other calls here, which refuse one.
    EXPECT_EQ(utpld(cx, nullptr), 0);
    utpld(cx, l);

    // A list whose making fails leaves nothing behind.
    ut_quark names[] = {a};
    ut_prop_value values[] = {empty};
    ut_proplist_desc d{UTPL_DESC_PROPERTIES, 0, values, names, 1, nullptr, nullptr, nullptr};
    // Set to a live list beforehand, so the null afterwards shows that a failed create clears the
    // caller's pointer. What was built up to the failure must be freed too, or TearDown would find
    // the memory manager still in use.
    ut_proplist *failed = l;
    EXPECT_EQ(utplc(cx, &failed, &d), UTPL_BAD_ARGUMENT);
    EXPECT_EQ(failed, nullptr);
}
