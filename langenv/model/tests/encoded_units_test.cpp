// Encoded program units: round trips, the caller's buffer, the refused versions, the older
// item lists read from hand-made strings, and strings cut short or lying about lengths.
#include "model_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds an encoded unit by hand, most significant byte first, so that tests can write headers and
// items the encoder itself would not produce. The calls chain on a temporary; that works because
// done() returns the bytes by value, before the temporary goes away at the end of the statement.
struct Bytes {
    std::vector<uint8_t> b;
    // Keeps only the low 16 bits of v. u32 relies on this: for 0x00012345 it passes 0x0001 and
    // then the whole value, of which 0x2345 is written.
    Bytes &u16(uint32_t v)
    {
        b.push_back(static_cast<uint8_t>(v >> 8));
        b.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    Bytes &u32(uint32_t v) { return u16(v >> 16).u16(v); }
    // A text is a four-byte length and then its bytes with no terminator, so text("null;") adds 4
    // + 5 = 9 bytes.
    Bytes &text(const std::string &t)
    {
        u32(static_cast<uint32_t>(t.size()));
        b.insert(b.end(), t.begin(), t.end());
        return *this;
    }
    // Writes the total length into the word at `at`.
    std::vector<uint8_t> done(size_t at)
    {
        // The total counts every byte, the length word itself included, so this must be the last
        // call of the chain. The word must have been written already as a placeholder: it starts
        // at byte 20 after five header words, and at 16 in version 1, whose header has no kind.
        auto n = static_cast<uint32_t>(b.size());
        b[at] = static_cast<uint8_t>(n >> 24);
        b[at + 1] = static_cast<uint8_t>(n >> 16);
        b[at + 2] = static_cast<uint8_t>(n >> 8);
        b[at + 3] = static_cast<uint8_t>(n);
        return b;
    }
};

// Makes a unit with just a main text, a name and a kind. The length comes from strlen, so the
// terminator is not counted and an empty string gives a present text of length 0, which the
// empty-text test depends on.
dep_progunit *make_unit(ModelSession &m, const char *name, const char *main_text, uint32_t kind = DEP_KIND_PROCEDURE_BODY)
{
    deppu_request r{};
    r.mask1 = 0x80000000u | 0x1 | 0x4000 | 0x10000;
    r.main_text = const_cast<char *>(main_text);
    r.main_length = static_cast<uint32_t>(std::strlen(main_text));
    r.name = const_cast<char *>(name);
    r.kind = kind;
    return deppucreate(m.context, m.session, &r);
}

// Creates a namespace directly below the session's root. The root is asked for first, because the
// new namespace needs it as its parent.
dep_namespace *child(ModelSession &m, const char *name)
{
    depcx_request q{};
    q.mask0 = DEPCX_MASK1_PRESENT;
    q.mask1 = 1u << 3;
    depcxget(m.session, &q);
    depns_request r{};
    r.mask = 0x1 | 0x4;
    r.name = const_cast<char *>(name);
    r.parent = q.root_namespace;
    return depnscreate(m.context, m.session, &r);
}

// Reads the session's current namespace, so that a test can compare it before and after a decode
// that names another target.
dep_namespace *current(ModelSession &m)
{
    depcx_request q{};
    q.mask0 = DEPCX_MASK1_PRESENT;
    q.mask1 = 1u << 1;
    depcxget(m.session, &q);
    return q.current_namespace;
}

// Passing no buffer makes depepencode allocate one and report its size. The bytes are copied into
// the vector before the allocation is released through the same context. The check is an EXPECT
// because an ASSERT cannot be used in a function that returns a value.
std::vector<uint8_t> encode(ModelSession &m, dep_progunit *u, uint32_t options = 0, uint32_t options2 = 0)
{
    uint32_t size = 0;
    uint8_t *out = depepencode(m.context, u, nullptr, &size, options, options2);
    EXPECT_NE(out, nullptr) << std::hex << caxercode(m.context);
    std::vector<uint8_t> bytes(out, out + size);
    depcxtfree(m.context, 0, out);
    return bytes;
}

std::string field(const char *text, uint32_t length) { return text ? std::string(text, length) : "<none>"; }

} // namespace

TEST(EncodedUnit, RoundTripKeepsTextsNamePlacementAndBindReferences)
{
    ModelSession m;
    dep_progunit *u = make_unit(m, "PAYROLL", "begin :total := 1; end;");
    deppu_request more{};
    more.mask1 = 0x80000000u | 0x100 | 0x400;
    more.head_text = const_cast<char *>("procedure payroll is ");
    // The trailing blank counts: 9 + 1 + 7 + 1 + 2 + 1 = 21. The round trip must bring it back.
    more.head_length = 21;
    more.tail_text = const_cast<char *>("-- end");
    more.tail_length = 6;
    // Texts beyond the main one come in through a second unit made with all fields.
    depui_request place{};
    // The set of present items must survive the trip as it is; the same four bits are expected
    // from the decoded placement below.
    place.present = 0x2 | 0x8 | 0x20 | 0x80;
    place.text = const_cast<char *>("Editor");
    place.text_length = 6;
    place.first[0] = 10;
    place.first[1] = -20;
    place.second[0] = 300;
    place.second[1] = 400;
    place.values[0] = 7;
    place.values[2] = 0x12345;  // the last value travels as 16 bits
    dep_placement *p = depuicreate(m.context, &place);
    deppu_request full{};
    full.mask1 = 0x80000000u | 0x1 | 0x100 | 0x400 | 0x1000 | 0x4000 | 0x10000;
    full.mask2 = 0x4 | 0x4000000;
    full.main_text = const_cast<char *>("x := 1;");
    full.main_length = 7;
    full.head_text = more.head_text;
    full.head_length = more.head_length;
    full.tail_text = more.tail_text;
    full.tail_length = more.tail_length;
    full.chain_text = const_cast<char *>("chain");
    full.chain_length = 5;
    full.name = const_cast<char *>("FULL");
    full.kind = DEP_KIND_FUNCTION_BODY;
    full.placement = p;
    full.host_attributes[0] = 0xCAFE;
    full.host_attributes[1] = 0xBEEF;
    dep_progunit *w = deppucreate(m.context, m.session, &full);
    ASSERT_NE(w, nullptr);
    // The list is fetched from the unit and filled afterwards, with no call that sets it back. The
    // pairs still have to appear in the encoding of w, so what deppuget hands out here is the list
    // the unit itself uses.
    deppu_request refs{};
    refs.mask1 = 0x80000000u;
    refs.mask2 = 0x2;
    deppuget(m.context, w, &refs);
    for (uint32_t n : {3u, 9u}) {
        uint32_t pair[2] = {n, n * 100};
        // A copy is inserted because pair lives for one turn of the loop only. Inserting at -2
        // must keep the order of insertion: the checks below expect {3, 300} first and {9, 900}
        // second.
        calpinsert(m.context, refs.bind_refs, -2, reinterpret_cast<uintptr_t>(depbrcopy(m.context, pair)));
    }
    (void)u;

    std::vector<uint8_t> bytes = encode(m, w);
    dep_namespace *report = child(m, "REPORT");
    // Taken after the child is created, so that the comparison below shows only what decoding
    // does. The unit is to land in REPORT without REPORT becoming the current namespace.
    dep_namespace *before = current(m);
    dep_progunit *back = depepdecode(m.context, m.session, report, bytes.data(), 0, 0);
    ASSERT_NE(back, nullptr) << std::hex << caxercode(m.context);
    EXPECT_EQ(current(m), before);

    deppu_request got{};
    got.mask1 = 0x80000000u | 0x1 | 0x100 | 0x400 | 0x1000 | 0x10000;
    got.mask2 = 0x2 | 0x4 | 0x20 | 0x800000 | 0x4000000;
    ASSERT_EQ(deppuget(m.context, back, &got), 0u);
    EXPECT_EQ(field(got.main_text, got.main_length), "x := 1;");
    EXPECT_EQ(field(got.head_text, got.head_length), "procedure payroll is ");
    EXPECT_EQ(field(got.tail_text, got.tail_length), "-- end");
    EXPECT_EQ(field(got.chain_text, got.chain_length), "chain");
    EXPECT_EQ(field(got.default_name, got.default_name_length), "FULL");
    EXPECT_EQ(got.kind, DEP_KIND_FUNCTION_BODY);
    EXPECT_EQ(got.target_namespace, report);
    EXPECT_EQ(got.host_attributes[0], 0xCAFEu);
    EXPECT_EQ(got.host_attributes[1], 0xBEEFu);
    ASSERT_NE(got.placement, nullptr);
    depui_request pg{};
    pg.mask = 0xFF;
    char text[31];
    pg.text = text;
    // The length goes in as the room in the buffer and comes back as the length of the text, here
    // 6. Giving 30 for an array of 31 leaves a byte for a terminator.
    pg.text_length = 30;
    ASSERT_EQ(depuiget(m.context, got.placement, &pg), 0u);
    EXPECT_EQ(pg.present, 0x2u | 0x8 | 0x20 | 0x80);
    EXPECT_EQ(std::string(pg.text, pg.text_length), "Editor");
    EXPECT_EQ(pg.first[0], 10);
    EXPECT_EQ(pg.first[1], -20);
    EXPECT_EQ(pg.second[0], 300);
    EXPECT_EQ(pg.second[1], 400);
    EXPECT_EQ(pg.values[0], 7);
    // 0x12345 went in; its low 16 bits are 0x2345, and the leading 1 is lost in the encoding.
    EXPECT_EQ(pg.values[2], 0x2345);
    ASSERT_NE(got.bind_refs, nullptr);
    ASSERT_EQ(calpnitems(m.context, got.bind_refs), 2);
    for (int i = 0; i < 2; ++i) {
        depbr_request br{0x3, 0, 0};
        depbrget(m.context, reinterpret_cast<dep_bindref *>(calpitem(m.context, got.bind_refs, i)), &br);
        EXPECT_EQ(br.number, i == 0 ? 3u : 9u);
        EXPECT_EQ(br.word, i == 0 ? 300u : 900u);
    }
    // Releases what deppuget put into the request, so it has to come after the last use of the
    // texts, the placement and the list.
    deppufreerequest(m.context, &got);
}

TEST(EncodedUnit, MainTextOnlyWritesTheFixedItemsNameTextAndFlags)
{
    ModelSession m;
    dep_progunit *u = make_unit(m, "P1", "null;");
    std::vector<uint8_t> bytes = encode(m, u, 0x3, 0);
    // items 0..5 (24), character set (2), default name (4 + 2), main text (4 + 5), flags (4)
    EXPECT_EQ(bytes.size(), 24u + 2 + 6 + 9 + 4);
    // The size must be asked for with the same options as the encoding, since they decide which
    // items are written. With 0x3 the bits 0x2 and 0x4 of the second mask are off, as checked
    // below, and the total is 45 bytes.
    EXPECT_EQ(depepsize(m.context, u, 0x3, 0), bytes.size());
    depep_header h{};
    h.mask = 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x20;
    ASSERT_EQ(depepget(m.context, bytes.data(), &h), 0u);
    EXPECT_EQ(h.code_version, 49u);
    EXPECT_EQ(h.format_version, 8u);
    EXPECT_EQ(h.total_length, bytes.size());
    EXPECT_EQ(h.masks[1] & (0x2u | 0x4), 0u);
    EXPECT_EQ(std::string(h.main_text, h.main_length), "null;");
    // The header's main text is an allocation that the caller has to free; the other header values
    // checked here are plain numbers.
    depcxtfree(m.context, 0, h.main_text);

    dep_progunit *back = depepdecode(m.context, m.session, nullptr, bytes.data(), 0, 0);
    ASSERT_NE(back, nullptr);
    char *name = nullptr;
    deppugname(m.context, m.session, back, &name);
    EXPECT_STREQ(name, "P1");
    depcxtfree(m.context, 0, name);
}

TEST(EncodedUnit, CallersBufferOfExactSizeWorksAndOneByteShortGivesTheNeededSize)
{
    ModelSession m;
    dep_progunit *u = make_unit(m, "P2", "begin null; end;");
    const uint32_t total = depepsize(m.context, u, 0, 0);
    ASSERT_GT(total, 0u);
    std::vector<uint8_t> buffer(total);
    // size works both ways: it holds the room on entry and the bytes needed on return. On a short
    // buffer the call returns null but still sets it, so a caller can allocate that much and try
    // again.
    uint32_t size = total;
    EXPECT_EQ(depepencode(m.context, u, buffer.data(), &size, 0, 0), buffer.data());
    EXPECT_EQ(size, total);

    // One less than the total is the largest room that must still be refused. The buffer itself
    // keeps its full size; only the stated room shrinks.
    size = total - 1;
    EXPECT_EQ(depepencode(m.context, u, buffer.data(), &size, 0, 0), nullptr);
    EXPECT_EQ(caxercode(m.context), DEPEP_ERR_SHORT);
    EXPECT_EQ(size, total);
}

TEST(EncodedUnit, FormatVersionsOutsideOneToEightAreRefused)
{
    ModelSession m;
    // 0 and 9 lie just outside the accepted range, and 0xFFFFFFFF would pass a test for "at most
    // 8" if the word were read as a signed number.
    for (uint32_t version : {0u, 9u, 0xFFFFFFFFu}) {
        // Six header words and nothing more, with a correct total of 24, so the version is the
        // thing to refuse.
        std::vector<uint8_t> b = Bytes{}.u32(49).u32(version).u32(1).u32(0).u32(0).u32(0).done(20);
        // Empties the error stack, so that the code checked below comes from this turn and not
        // from the one before.
        caxerclear(m.context);
        EXPECT_EQ(depepdecode(m.context, m.session, nullptr, b.data(), 0, 0), nullptr);
        EXPECT_EQ(caxercode(m.context), DEPEP_ERR_VERSION) << version;
        dep_encoding r;
        EXPECT_EQ(depepndget(m.context, b.data(), b.size(), &r), DEPEP_ERR_VERSION);
    }
}

TEST(EncodedUnit, OlderVersionsReadTheirOwnItemLists)
{
    ModelSession m;
    // Version 3: bind references after the placement items, no character set, no flags.
    const uint32_t m1 = 0x80000000u | 0x1 | 0x10000;
    // These two bits announce the bind references and the placement. Without them the reader would
    // not look for the items that follow the text.
    const uint32_t m2 = 0x2 | 0x4;
    std::vector<uint8_t> v3 = Bytes{}
                                  .u32(49).u32(3).u32(DEP_KIND_BLOCK).u32(m1).u32(m2).u32(0)
                                  .text("null;")
                                  .u32(0x8)                      // placement mask: pairs only
                                  .u32(1).u32(2).u32(3).u32(4)   // items 14 to 17
                                  .u32(2).u32(5).u32(50).u32(6).u32(60)
                                  .done(20);
    // depepndget fills this record without building a unit or needing a session. What it holds
    // must be released with depepddestroy before r is used again for the next string.
    dep_encoding r;
    ASSERT_EQ(depepndget(m.context, v3.data(), v3.size(), &r), 0u) << std::hex << caxercode(m.context);
    EXPECT_EQ(r.placement.present, 0x8u);
    // The four words 1, 2, 3, 4 fill the two pairs in order, so the last one ends up in second[1].
    EXPECT_EQ(r.placement.second[1], 4);
    ASSERT_NE(r.unit.bind_refs, nullptr);
    EXPECT_EQ(calpnitems(m.context, r.unit.bind_refs), 2);
    EXPECT_EQ(std::string(r.unit.main_text, r.unit.main_length), "null;");
    depepddestroy(m.context, &r);

    // Version 1 reads the kind after the compiled image.
    std::vector<uint8_t> v1 = Bytes{}.u32(49).u32(1).u32(0x80000000u | 0x1).u32(0).u32(0).text("b;")
                                  .u32(DEP_KIND_PACKAGE_BODY).done(16);
    // The kind is not among the header words here, which puts the total length at byte 16 instead
    // of 20. No compiled image is announced, so the kind comes straight after the text "b;".
    ASSERT_EQ(depepndget(m.context, v1.data(), v1.size(), &r), 0u);
    EXPECT_EQ(r.unit.kind, DEP_KIND_PACKAGE_BODY);
    depepddestroy(m.context, &r);

    // Version 4 has no character-set item: its texts are taken as they are, never converted.
    std::vector<uint8_t> v4 = Bytes{}.u32(49).u32(4).u32(2).u32(0x80000000u | 0x1).u32(0).u32(0)
                                  .text("caf\xE9").u32(0).done(20);
    // The last byte of the text, 0xE9, stands alone and is not valid UTF-8, so a conversion
    // between character sets would be likely to show in the comparison below.
    dep_progunit *u = depepdecode(m.context, m.session, nullptr, v4.data(), 0, 0);
    ASSERT_NE(u, nullptr);
    deppu_request got{};
    got.mask1 = 0x1;
    deppuget(m.context, u, &got);
    EXPECT_EQ(field(got.main_text, got.main_length), "caf\xE9");
    deppufreerequest(m.context, &got);
}

TEST(EncodedUnit, CodeOfAnotherEngineIsCompiledAgainFromTextOrRefused)
{
    // Code version 48 stands where the encoder of these tests writes 49. The two strings differ
    // only in whether the main text comes before the image, and that decides between refusal and
    // compiling.
    ModelSession m(nullptr, true);
    const uint32_t m1 = 0x80000000u | 0x10 | 0x10000;
    std::vector<uint8_t> image_only =
        Bytes{}.u32(48).u32(8).u32(2).u32(m1).u32(0).u32(0).u16(1).text("IMAGE").u32(0).done(20);
    EXPECT_EQ(depepdecode(m.context, m.session, nullptr, image_only.data(), 0, 0), nullptr);
    EXPECT_EQ(caxercode(m.context), DEPEP_ERR_OTHER_ENGINE);

    std::vector<uint8_t> with_text = Bytes{}.u32(48).u32(8).u32(2).u32(m1 | 0x1).u32(0).u32(0).u16(1)
                                         .text("null;").text("IMAGE").u32(0).done(20);
    dep_progunit *u = depepdecode(m.context, m.session, nullptr, with_text.data(), 0, 0);
    ASSERT_NE(u, nullptr) << std::hex << caxercode(m.context);
    // A count of 1 shows that the unit was compiled while decoding, and that the bytes "IMAGE"
    // were not taken as its code.
    EXPECT_EQ(deppucompilecount(u), 1);
}

TEST(EncodedUnit, EmptyMainTextIsWrittenAsZeroLengthAndReadBackTerminated)
{
    ModelSession m;
    dep_progunit *u = make_unit(m, "E", "");
    std::vector<uint8_t> bytes = encode(m, u, 0x3, 0);
    dep_encoding r;
    ASSERT_EQ(depepndget(m.context, bytes.data(), bytes.size(), &r), 0u);
    // A null pointer would mean that the unit has no main text. An empty text must come back as a
    // real pointer to a terminator with length 0.
    ASSERT_NE(r.unit.main_text, nullptr);
    EXPECT_EQ(r.unit.main_length, 0u);
    EXPECT_EQ(r.unit.main_text[0], '\0');
    depepddestroy(m.context, &r);
}

// The reader must not trust what a document says about its own lengths.
TEST(EncodedUnit, DamagedStringsAreRefusedWithoutReadingPastThem)
{
    ModelSession m;
    dep_progunit *u = make_unit(m, "CUT", "begin null; end;");
    std::vector<uint8_t> good = encode(m, u);
    // Tries each proper prefix, from no bytes up to all but the last. From 24 bytes on the header
    // is whole and still states the full length, so the reader has to compare that with the size
    // it is given.
    for (size_t n = 0; n < good.size(); ++n) {
        // Each prefix gets a vector of its own, so a read past the cut leaves the vector's
        // contents instead of finding the rest of the good string.
        std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(n));
        caxerclear(m.context);
        EXPECT_EQ(depepn00decode(m.context, m.session, nullptr, cut.data(), cut.size(), 0, 0, nullptr), nullptr)
            << n;
    }
    // A text whose length runs past the string's end, with a correct total length.
    std::vector<uint8_t> liar = Bytes{}.u32(49).u32(8).u32(2).u32(0x80000000u | 0x1).u32(0).u32(0).u16(1)
                                    .u32(0x7FFFFFF0).u32(0).done(20);
    // The string is 24 + 2 + 4 + 4 = 34 bytes long, so only 4 bytes follow a length word that
    // claims 0x7FFFFFF0.
    caxerclear(m.context);
    EXPECT_EQ(depepdecode(m.context, m.session, nullptr, liar.data(), 0, 0), nullptr);
    EXPECT_EQ(caxercode(m.context), DEPEP_ERR_DAMAGED);
    // A bind-reference count far beyond the bytes there are.
    std::vector<uint8_t> many = Bytes{}.u32(49).u32(8).u32(2).u32(0x80000000u).u32(0x2).u32(0).u16(1)
                                    .u32(0x20000000).u32(0).done(20);
    // A pair takes 8 bytes, and 0x20000000 times 8 is exactly 2^32, which is 0 in 32-bit
    // arithmetic. A check that multiplied in 32 bits would let this count through.
    caxerclear(m.context);
    EXPECT_EQ(depepdecode(m.context, m.session, nullptr, many.data(), 0, 0), nullptr);
    EXPECT_EQ(caxercode(m.context), DEPEP_ERR_DAMAGED);
    // A total length that claims more than the caller's copy holds.
    std::vector<uint8_t> longer = good;
    // Byte 23 is the lowest byte of the total length. The decoder that takes a size is needed
    // here, since depepdecode gets only the pointer and has nothing to compare the total with.
    longer[23] = static_cast<uint8_t>(longer[23] + 1);
    caxerclear(m.context);
    EXPECT_EQ(depepn00decode(m.context, m.session, nullptr, longer.data(), longer.size(), 0, 0, nullptr), nullptr);
    EXPECT_EQ(caxercode(m.context), DEPEP_ERR_DAMAGED);
}

TEST(EncodedUnit, NullBufferIsRefused)
{
    ModelSession m;
    EXPECT_EQ(depepdecode(m.context, m.session, nullptr, nullptr, 0, 0), nullptr);
    EXPECT_EQ(caxercode(m.context), DEPEP_ERR_NO_BUFFER);
}

TEST(EncodedUnit, SaveWithFallbacksReportsTheUnitThatCannotBeEncoded)
{
    ModelSession m;
    dep_progunit *u = make_unit(m, "TOO_BIG", "begin null; end;");
    uint8_t small[8];
    uint32_t size = sizeof small;
    // This entry must outlive the failed call. The stack is to hold exactly two errors afterwards:
    // this one at index 0 and the final report last, with nothing left over from attempts in
    // between.
    caxer0push(m.context, DEPNS_ERR_DUPLICATE);  // an earlier error of the caller's
    EXPECT_EQ(depepsencode(m.context, u, small, &size, 0, 0, 1), nullptr);
    EXPECT_EQ(caxercode(m.context), DEPEP_ERR_CANNOT_ENCODE);
    ASSERT_EQ(caxernerrors(m.context), 2);
    EXPECT_EQ(caxerget(m.context, 0)->code, DEPNS_ERR_DUPLICATE);
    ca_error_entry *e = caxerget(m.context, caxernerrors(m.context) - 1);
    ASSERT_EQ(e->nparams, 1);
    // The report carries the unit's name as its only parameter, so a caller saving many units can
    // tell which one failed.
    EXPECT_STREQ(e->params[0], "TOO_BIG");
    // size was passed to the failed call, so it is set anew before the call that is expected to
    // succeed.
    size = depepsize(m.context, u, 0, 0);
    std::vector<uint8_t> room(size);
    EXPECT_EQ(depepsencode(m.context, u, room.data(), &size, 0, 0, 0), room.data());
}

// Where a unit was loaded from is not part of its image: a decoded unit has the location the
// caller's overrides give it, holding a reference of its own, and none without them.
TEST(EncodedUnit, ADecodedUnitTakesItsLocationFromTheOverrides)
{
    ModelSession m;
    cael_attributes made{};
    made.mask = CAEL_ATTR_KIND | CAEL_ATTR_CLASS;
    made.kind = CAELD_DIRECTORY;
    made.element_class = DEPPU_LOCATION_LIBRARY;
    ca_element *library = caelcreate(m.context, &made);
    dep_progunit *u = make_unit(m, "LOADED", "begin null; end;");
    ASSERT_NE(u, nullptr);
    deppu_request s{};
    s.mask1 = 0x80000000u;
    s.mask2 = 0x8;
    s.location = library;
    ASSERT_EQ(deppuset(m.context, u, &s), 0u);
    std::vector<uint8_t> bytes = encode(m, u);
    // Destroying the first unit gives up its reference to the library. Otherwise the count of 2
    // expected further down would include it.
    ASSERT_EQ(deppudestroy(m.context, u), 0u);

    // Hands back the unit's own pointer. The count is still 2 right after this is used on the
    // loaded unit, so reading a location adds no reference that would have to be released.
    auto location_of = [&](dep_progunit *unit) {
        deppu_request g{};
        g.mask1 = 0x80000000u;
        g.mask2 = 0x8;
        EXPECT_EQ(deppuget(m.context, unit, &g), 0u);
        return g.location;
    };
    // No overrides are given, so the location set on the first unit must not come back through the
    // bytes.
    dep_progunit *plain = depepdecode(m.context, m.session, nullptr, bytes.data(), 0, 0);
    ASSERT_NE(plain, nullptr) << std::hex << caxercode(m.context);
    EXPECT_EQ(location_of(plain), nullptr);
    ASSERT_EQ(deppudestroy(m.context, plain), 0u);

    deppu_request overrides{};
    overrides.mask1 = 0x80000000u;
    overrides.mask2 = 0x8;
    overrides.location = library;
    dep_progunit *loaded = depep00decode(m.context, m.session, nullptr, bytes.data(), 0, 0, &overrides);
    ASSERT_NE(loaded, nullptr) << std::hex << caxercode(m.context);
    EXPECT_EQ(location_of(loaded), library);
    // One reference belongs to this test, which created the library, and one to the decoded unit.
    // Destroying the unit must bring the count back to 1 before the library itself is released.
    EXPECT_EQ(library->reference.count, 2);
    ASSERT_EQ(deppudestroy(m.context, loaded), 0u);
    EXPECT_EQ(library->reference.count, 1);
    caeldestroy(m.context, library);
}

namespace {

// Stored code of a unit that names a built-in package, which a session compiles only once a
// unit first names it: decoding the unit brings the package in, so that the code's references
// to it resolve and the stored code is taken as it is.
TEST(EncodedUnit, StoredCodeNamingAWaitingBuiltinPackageLoadsWithIt)
{
    std::vector<uint8_t> image;
    {
        // The writing session ends with this block, so the reader shares nothing with it but the
        // bytes copied into image.
        ModelSession writer(nullptr, true);
        ASSERT_EQ(dedioregistericds(writer.session), 0);
        dep_progunit *u = make_unit(writer, "SAYS", "PROCEDURE says IS BEGIN TEXT_IO.PUT_LINE('hi'); END;");
        // The unit has to be compiled before it is encoded, or there would be no stored code for
        // the reader to take.
        ASSERT_EQ(deppucompile(writer.context, u), 0u);
        uint32_t size = 0;
        uint8_t *bytes = depepencode(writer.context, u, nullptr, &size, 0, 0);
        ASSERT_NE(bytes, nullptr);
        image.assign(bytes, bytes + size);
        depcxtfree(writer.context, 0, bytes);
    }
    ModelSession reader(nullptr, true);
    // The reader needs the built-in package registered as well; the name TEXT_IO in the stored
    // code has to be resolved in this session.
    ASSERT_EQ(dedioregistericds(reader.session), 0);
    dep_progunit *u = depepdecode(reader.context, reader.session, nullptr, image.data(), 0, 0);
    ASSERT_NE(u, nullptr) << std::hex << caxercode(reader.context);
    // The count separates the two ways a decode can succeed: 0 when the stored code is used, 1
    // when the unit is compiled from its text.
    EXPECT_EQ(deppucompilecount(u), 0) << "the stored code was compiled again";
}

} // namespace
