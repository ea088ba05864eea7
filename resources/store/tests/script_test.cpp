// Store scripts: the reader's literal values and error codes, the writer's forms, and a dump
// of a store with every field type that loads into a new store and dumps to the same text
// (compared with diff), and a read that runs out of memory.
#include "refusing_new.h"
#include "store_fixture.h"

namespace {

// Each test starts with a new page-file store in st, loads script text into it through rosgpr, and
// then checks the result code, the stored records or a dump of them. The round-trip tests load a
// dump into a second store, dump that one too and compare the two texts. fresh() keeps each store
// it opens in stores, and TearDown closes them, so a test must not close one itself. An error's
// text stays with the store rather than the script, which is why error_text() still works once
// load() has ended its script.
class ScriptTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        st = fresh("a.ros");
        ASSERT_NE(st, nullptr);
    }
    void TearDown() override
    {
        // The stores go before the base fixture is torn down, because roscls is still given its
        // ctx.
        for (ros_store *s : stores) roscls(ctx, s);
        StoreTest::TearDown();
    }
    // Creates the page file and then opens it, giving nullptr if either step fails. The caller
    // borrows the store; TearDown closes it.
    ros_store *fresh(const std::string &name)
    {
        if (create(path(name), true, false) != 1) return nullptr;
        // Scripts keep their classes and keywords in the named-entry table.
        ros_options o{};
        // The options hold a bare pointer into this string, so it has to live until rosopn has
        // returned.
        std::string file = path(name);
        // The mask names the four members set below; the others stay zero from the initializer.
        o.mask = rosOPT_FLAGS | rosOPT_FILENAME | rosOPT_OPENMODE | rosOPT_STORAGEKIND;
        o.flags = rosBE_FILE | rosBE_NAMED;
        o.filename = file.c_str();
        o.openmode = "w";
        o.storagekind = "TS";
        ros_store *s = rosopn(ctx, &o);
        if (s) stores.push_back(s);
        return s;
    }
    void write(const std::string &name, const std::string &text)
    {
        // Binary mode keeps the line ends as given, and trunc replaces an earlier file of the same
        // name. The temporary stream closes at the end of the statement, so the text is complete
        // on disk before a script opens it.
        std::ofstream(path(name), std::ios::binary | std::ios::trunc) << text;
    }
    // Reads script text into the store; returns rosgpr's result.
    int32_t load(ros_store *s, const std::string &text, int32_t threshold = -4, const std::string &name = "in.txt")
    {
        write(name, text);
        ros_script *sc = rosgin(ctx, s, threshold, 1);
        // EXPECT is used here because the ASSERT macros only work in functions that return void.
        EXPECT_NE(sc, nullptr);
        EXPECT_EQ(rosgfop(ctx, sc, path(name).c_str(), "r"), 1);
        int32_t r = rosgpr(ctx, sc, threshold, nullptr);
        EXPECT_EQ(rosgfcl(ctx, sc), 1);
        rosgtm(ctx, sc);
        return r;
    }
    std::string error_text(ros_store *s)
    {
        // The buffer starts empty and is copied into the returned string.
        int32_t status = 0, detail = 0;
        char text[300] = "";
        roserr(ctx, s, &status, &detail, text, sizeof text);
        return text;
    }
    // Dumps the mappings, then the named classes with all their records.
    std::string dump(ros_store *s, const std::vector<std::string> &classes, const std::string &name)
    {
        // The dump goes to a file that is left in place, so that a test can compare it with diff
        // as well as use the returned text.
        ros_script *sc = rosgin(ctx, s, -4, 1);
        EXPECT_EQ(rosgfoh(ctx, sc, path(name).c_str(), "w", "test dump"), 1);
        rosgsm(ctx, sc);
        for (const std::string &c : classes) {
            rosStrcD *bd = nullptr;
            // With no descriptor passed in, rosgds hands one back in bd, and the fetch and the
            // release of the records below use that same one.
            EXPECT_EQ(rosgds(ctx, sc, c.c_str(), nullptr, &bd), 1) << c;
            rosQDesc all{0, 0, nullptr};
            rosRArr *arr = nullptr;
            EXPECT_EQ(rosfet(ctx, s, c.c_str(), &arr, bd, &all), 1) << c;
            for (long i = 0; arr && i < arr->count; i++) EXPECT_EQ(rosgdf(ctx, sc, arr->recP[i], nullptr, c.c_str()), 1);
            if (arr) rosmaf(ctx, s, arr, bd);
        }
        // The file is closed before it is read back, so that buffered output is in it.
        EXPECT_EQ(rosgfcl(ctx, sc), 1);
        rosgtm(ctx, sc);
        auto bytes = slurp(path(name));
        return std::string(bytes.begin(), bytes.end());
    }
    // The first record of a class, as the store's dictionary describes it.
    std::vector<uint8_t> first(ros_store *s, const char *cls, rosStrcD **bd_out, rosRArr **arr_out)
    {
        // The results come back through the two out pointers. The array holds all records of the
        // class, not just one, and the caller releases it with rosmaf and then the descriptor with
        // roscbf.
        EXPECT_EQ(roscbd(ctx, s, cls, "FILE", bd_out), 1);
        rosQDesc all{0, 0, nullptr};
        EXPECT_EQ(rosfet(ctx, s, cls, arr_out, *bd_out, &all), 1);
        return {};
    }

    // The store each test begins with. It is in stores as well.
    ros_store *st = nullptr;
    // Every store to be closed in TearDown; one opened without fresh() has to be added by hand.
    std::vector<ros_store *> stores;
};

// Two records in one define, separated by a comma: the first fills every field, the second uses
// zeros and NULLP. len:raw makes len the byte count of raw. The number before a VARCHAR or VARCBIN
// quote limits what is taken, so 5 <<"hello world">> keeps hello. mid takes its constants from the
// mapping KIND, tied to it under MAP_USAGE. The version line inside the opening comment matters
// too: with it, hexadecimal digits are read in byte order.
const char *every_type = R"(/* every field type the language has
#ROS Script Version 2.2.5.0.0 - Production */
DESCRIBE  ALLTYPES
BEGIN
  UB4       id
  BOOLEAN   flag
  UB1       small
  UB2       mid
  SB1       tiny
  SB2       short_one
  SB4       long_one
  FLOAT     f
  DOUBLE    d
  CHAR      c
  TEXT      name
  DATE      when
  ZQNDATE   stamp
  VARCHAR   vc
  VARCBIN   vb
  UB2       len
  BINARY    len:raw
  BLONG     bl
  TLONG     tl
  PRIMARY KEY(id)
END

DESCRIBE MAPPING KIND
BEGIN
   BOLD = 0x00000001
   ITALIC = 0x00000002
   UNDER = 0x00000004
END

DESCRIBE MAP_USAGE
BEGIN
  ALLTYPES.mid KIND
END

define ALLTYPES
{
   id = 1  flag = 1  small = 200  mid = BOLD | UNDER  tiny = -5  short_one = -300  long_one = -70000
   f = 1.5  d = 2.25  c = <<"x">>  name = <<"first">>  when = <<"17-MAY-96">>
   stamp = <<"1996.05.17 10:30:00">>
   vc = 5 <<"hello world">>   vb = 3 <<"abcdef">>
   len = 6 raw = (BINARY) <<"
01020304 0506
">>
   bl = (BLONG) <<"
0a0b0c0d 0e0f1011 12
">>
   tl = (TLONG) <<"line one
line two">>
},
{
   id = 2  flag = 0  small = 0  mid = 0  tiny = 0  short_one = 0  long_one = 0  f = 0  d = 0
   c = <<" ">>  name = NULLP  when = NULLP  stamp = <<"2001.01.02 03:04:05">>  vc = (VARCHAR) NULLP
   vb = NULLP  len = 0  raw = (BINARY) NULLP  bl = (BLONG) NULLP  tl = (TLONG) NULLP
}
)";

TEST_F(ScriptTest, ReadsTheLiteralValuesOfEveryType)
{
    ASSERT_EQ(load(st, every_type), 1) << error_text(st);
    rosStrcD *bd = nullptr;
    rosRArr *arr = nullptr;
    first(st, "ALLTYPES", &bd, &arr);
    ASSERT_NE(arr, nullptr);
    ASSERT_EQ(arr->count, 2);
    const uint8_t *r = static_cast<const uint8_t *>(arr->recP[0]);
    // Looks a field up by name. An unknown name records a failure and gives field 0, so the
    // reference is still valid and the test can go on.
    auto field = [&](const char *n) -> const rosFldD & {
        for (int i = 0; i < bd->sdnflds; i++)
            if (std::strcmp(bd->sdfldsP[i].fdnameP, n) == 0) return bd->sdfldsP[i];
        ADD_FAILURE() << n;
        return bd->sdfldsP[0];
    };
    // Pointer fields keep an address in the record; this reads the one at the field's offset.
    auto ptr = [&](const char *n) { return static_cast<const uint8_t *>(ros::get_ptr(r, field(n).fdoffs)); };
    uint16_t mid;
    // The record is plain bytes, so values are copied out instead of read through a cast pointer,
    // which could break alignment or aliasing rules.
    std::memcpy(&mid, r + field("mid").fdoffs, 2);
    EXPECT_EQ(mid, 5);  // BOLD | UNDER
    int32_t l;
    std::memcpy(&l, r + field("long_one").fdoffs, 4);
    EXPECT_EQ(l, -70000);
    // The stamp is seven bytes, with the year split in two: 1996 becomes 19 and 96, followed by
    // month 5, day 17, hour 10, minute 30 and second 0.
    EXPECT_EQ(std::vector<uint8_t>(r + field("stamp").fdoffs, r + field("stamp").fdoffs + 7),
              (std::vector<uint8_t>{19, 96, 5, 17, 10, 30, 0}));
    // VARCHAR 5 of "hello world": the length 5 and the five bytes of hello.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(ptr("vc")), 7), std::string("\x05\x00hello", 7));
    // Six bytes of BINARY in the order of the digits.
    EXPECT_EQ(std::vector<uint8_t>(ptr("raw"), ptr("raw") + 6), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_STREQ(reinterpret_cast<const char *>(ptr("name")), "first");
    // The record holds only a four-byte number for each long value; roslen and roslrd use it to
    // reach the bytes.
    int32_t bl, tl;
    std::memcpy(&bl, r + field("bl").fdoffs, 4);
    std::memcpy(&tl, r + field("tl").fdoffs, 4);
    char buf[64] = {};
    // The digits make two words of four bytes and one single byte, so 9.
    ASSERT_EQ(roslen(ctx, st, nullptr, 0, bl), 9);
    ASSERT_EQ(roslrd(ctx, st, nullptr, 0, bl, 0, 9, buf, nullptr), 1);
    EXPECT_EQ(std::string(buf, 9), "\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12");
    // Two lines of 8 characters and the line break between them make 17.
    ASSERT_EQ(roslen(ctx, st, nullptr, 0, tl), 17);
    ASSERT_EQ(roslrd(ctx, st, nullptr, 0, tl, 0, 17, buf, nullptr), 1);
    EXPECT_EQ(std::string(buf, 17), "line one\nline two");
    // The records are released first because rosmaf still needs the descriptor.
    rosmaf(ctx, st, arr, bd);
    roscbf(ctx, st, bd);
}

TEST_F(ScriptTest, DumpLoadDumpGivesTheSameText)
{
    ASSERT_EQ(load(st, every_type), 1) << error_text(st);
    std::string a = dump(st, {"ALLTYPES"}, "a.txt");
    EXPECT_NE(a.find("#ROS Script Version 2.2.5.0.0"), std::string::npos);
    // This script sets no extension page, and the dump then leaves the section out.
    EXPECT_EQ(a.find("EXTENSIONPAGE"), std::string::npos);
    // Flags are written as the constants of their set bits, joined by a bar and a line break.
    EXPECT_NE(a.find("   mid              = BOLD |\n                      UNDER\n"), std::string::npos) << a;
    // The writer fills the last word up with zeros, so the six bytes appear as 01020304 05060000.
    // The len of 6 written before it tells a reader that the last two bytes are not part of the
    // value.
    EXPECT_NE(a.find("   len              = 6\n   raw              = (BINARY)\n<<\"\n01020304 05060000 \n\">>\n"),
              std::string::npos) << a;
    EXPECT_NE(a.find("   stamp            = <<\"1996.05.17 10:30:00\">>\n"), std::string::npos);
    EXPECT_NE(a.find("  SB2       short_one\n"), std::string::npos);

    ros_store *b = fresh("b.ros");
    ASSERT_NE(b, nullptr);
    // This reads the dumped file itself, where load() would first write its text to a new one.
    ros_script *sc = rosgin(ctx, b, -4, 1);
    ASSERT_EQ(rosgfop(ctx, sc, path("a.txt").c_str(), "r"), 1);
    ASSERT_EQ(rosgpr(ctx, sc, -4, nullptr), 1) << error_text(b);
    rosgfcl(ctx, sc);
    rosgtm(ctx, sc);
    dump(b, {"ALLTYPES"}, "b.txt");
    // diff prints nothing and succeeds on equal files, so the output is exactly "same". Otherwise
    // the differing lines show up in the failure message.
    std::string diff = run_command("diff " + path("a.txt") + " " + path("b.txt") + " && echo same");
    EXPECT_EQ(diff, "same\n");
}

// One script, the threshold it is read with, and what the read must give.
struct ErrorCase {
    const char *script;
    int32_t threshold;
    // The code rosgpr returns; 1 is success and errors are negative.
    int32_t result;
    // A part of the expected message, not the whole of it.
    const char *text;
};

TEST_F(ScriptTest, ReportsErrorsWithTheirLines)
{
    // The threshold decides whether a problem ends the read. A benign mismatch has code -3: at
    // threshold -4 the script goes on and returns 1, though the warning text is still left in the
    // store, while at -2 the same script stops with -3. The integer cases sit just outside their
    // types: 256 is one above a UB1, -32769 one below an SB2. An empty file is an error, but a
    // file holding just a comment is not.
    const ErrorCase cases[] = {
        {"", -4, -500, ""},
        {"/* only a comment */\n", -4, 1, ""},
        {"DESCRIBE K { UB4 id PRIMARY KEY(id) }\nDEFINE K { id = 1 }\nDEFINE K { id = 1 }\n", -4, -47,
         "line 3: Error: duplicate object encountered."},
        {"DESCRIBE K\nBEGIN\n  NUMBER x\nEND\n", -4, -8, "line 3: Error: Unknown type."},
        {"\nFROB\n", -4, -29, "in.txt\", 2: Error: Unknown identifier."},
        {"/* open\n\n", -4, -5, "in.txt\", 2: Error: Comment not closed."},
        {"DESCRIBE K { UB4 id }\nDEFINE K { id = <<\"x\">> }\n", -4, -26, "Error: Integer expected but not found."},
        {"DESCRIBE K { UB4 w }\nDEFINE K { w = 99999999999999999999 }\n", -4, -26,
         "in.txt\", 2: Error: Integer expected but not found."},
        {"DESCRIBE K { UB1 b }\nDEFINE K { b = 256 }\n", -4, -26, "in.txt\", 2: Error: Integer expected but not found."},
        {"DESCRIBE K { SB2 s }\nDEFINE K { s = -32769 }\n", -4, -26, "in.txt\", 2: Error: Integer expected but not found."},
        {"DESCRIBE K { UB4 id }\nDEFINE K { nope = 1 }\n", -4, -22, "Error: Unknown attribute name."},
        {"DESCRIBE K { UB4 id TEXT t }\nDEFINE K { id = 1 }\n", -4, -28,
         "line 2: Error: Attribute described in class, but not defined in instance."},
        {"DESCRIBE K { UB4 id }\nDEFINE K { id = NULLP }\n", -4, -44, "Error: NULLP is allowed only for pointer types."},
        {"DESCRIBE K { UB1 b }\ndefine K { b = (UB4) 7 }\n", -4, 1, "Warning: Benign mismatch"},
        {"DESCRIBE K { UB1 b }\nDefine K { b = (UB4) 7 }\n", -2, -3, "Warning: Benign mismatch"},
        {"DESCRIBE K { UB1 b }\nDEFINE K { b = (TEXT) 7 }\n", -4, -23, "Illegal mismatch"},
        {"DESCRIBE K { BINARY n:b }\n", -4, -40, "Length attribute is not part of a structure."},
        {"DESCRIBE K { TEXT n BINARY n:b }\n", -4, -39, "Length attribute of a binary is not numeric."},
        {"DESCRIBE K { UB2 n BINARY n:b }\nDEFINE K { n = 9 b = (BINARY) <<\"\n01020304\n\">> }\n", -4, -37,
         "Unable to read length"},
        {"#\n", -4, -45, "#directive invalid."},
        {"DEFINE NOCLASS { a = 1 }\n", -4, -27, "Cannot obtain Bind Descriptor"},
    };
    int n = 0;
    for (const ErrorCase &c : cases) {
        // The cases reuse the class name K, so each gets its own store: e0.ros, e1.ros and so on.
        ros_store *s = fresh("e" + std::to_string(n++) + ".ros");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(load(s, c.script, c.threshold), c.result) << c.script;
        // An empty expected text is found in any message, so those cases check the code alone.
        EXPECT_NE(error_text(s).find(c.text), std::string::npos) << c.script << " -> " << error_text(s);
    }
}

// A long value kept in the record is written with the long-field casts; read back, the block
// is the field's own bytes, and its length field may not promise more than the block held.
TEST_F(ScriptTest, LongValuesInTheRecordReadBackFromTheirBlocks)
{
    // The memory layout of a record, which the descriptor below maps to attributes. The member
    // text is the attribute words.
    struct Row {
        uint32_t id;
        uint16_t len;
        uint8_t *bytes;
        char *text;
    };
    rosFldD fields[] = {
        {"id", offsetof(Row, id), rosTYPE_UB4, 0, 4, 0, 0},
        {"len", offsetof(Row, len), rosTYPE_UB2, 0, 2, 0, 0},
        {"bytes", offsetof(Row, bytes), rosTYPE_LBINARYP, 0, 1, 0, 0},
        {"words", offsetof(Row, text), rosTYPE_LTEXTP, 0, 1, 0, 0},
    };
    // The descriptor points at the local fields array, so both must outlive every call that takes
    // it.
    rosStrcD bd = {"LONGS", 4, sizeof(Row), fields};
    // Unlike load(), this passes a descriptor to rosgpr, since the scripts here define LONGS
    // without describing it. The class must already have been made with rostcr.
    const auto read = [&](ros_store *s, const std::string &text) {
        write("l.txt", text);
        ros_script *sc = rosgin(ctx, s, -4, 1);
        EXPECT_EQ(rosgfop(ctx, sc, path("l.txt").c_str(), "r"), 1);
        int32_t r = rosgpr(ctx, sc, -4, &bd);
        rosgfcl(ctx, sc);
        rosgtm(ctx, sc);
        return r;
    };
    ASSERT_EQ(rostcr(ctx, st, "LONGS", "", &bd), 1);
    // Without a version line a script's hexadecimal words are in machine order.
    ASSERT_EQ(read(st, "DEFINE LONGS { id = 1 len = 3 bytes = (BLONG) <<\"\n00636261 \n\">> "
                       "words = (TLONG) <<\"abc\">> }\n"), 1) << error_text(st);
    rosRArr *arr = nullptr;
    rosQDesc none{0, 0, nullptr};
    ASSERT_EQ(rosfet(ctx, st, "LONGS", &arr, &bd, &none), 1);
    const Row *row = static_cast<const Row *>(arr->recP[0]);
    ASSERT_NE(row->bytes, nullptr);
    // On a little-endian machine the word 00636261 lies in memory as 61 62 63 00, and len = 3 cuts
    // that to abc.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(row->bytes), row->len), "abc");
    ASSERT_NE(row->text, nullptr);
    EXPECT_EQ(std::string(row->text, 3), "abc");
    rosmaf(ctx, st, arr, &bd);

    ros_store *b = fresh("longs.ros");
    ASSERT_EQ(rostcr(ctx, b, "LONGS", "", &bd), 1);
    // The block holds three bytes while len claims 9, so the read must fail with -37.
    EXPECT_EQ(read(b, "DEFINE LONGS { id = 1 len = 9 bytes = (BLONG) <<\"\n616263\n\">> words = (TLONG) NULLP }\n"),
              -37);
}

TEST_F(ScriptTest, BenignCastStoresTheRecord)
{
    ASSERT_EQ(load(st, "DESCRIBE K { UB1 b }\nDEFINE K { b = (UB4) 7 }\n", -4), 1);
    rosStrcD *bd = nullptr;
    rosRArr *arr = nullptr;
    first(st, "K", &bd, &arr);
    ASSERT_NE(arr, nullptr);
    ASSERT_EQ(arr->count, 1);
    // b is the only field, so its byte is the first of the record.
    EXPECT_EQ(*static_cast<uint8_t *>(arr->recP[0]), 7);
    rosmaf(ctx, st, arr, bd);
    roscbf(ctx, st, bd);
}

// An instance's assignments may come in any order, and an attribute assigned again keeps the
// later value.
TEST_F(ScriptTest, AssignmentsInAnyOrderStoreTheSameRecord)
{
    // The last body assigns a twice, first 9 and then 2, and must end with 2 like the others.
    const char *bodies[] = {"id = 1 a = 2 b = 3", "b = 3 a = 2 id = 1", "id = 1 b = 3 a = 2", "id = 1 a = 9 b = 3 a = 2"};
    for (size_t n = 0; n < std::size(bodies); n++) {
        SCOPED_TRACE(bodies[n]);
        // Every body defines id 1 in class T, so a shared store would meet a duplicate key.
        ros_store *s = fresh("order" + std::to_string(n) + ".ros");
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(load(s, std::string("DESCRIBE T { UB4 id UB2 a UB2 b PRIMARY KEY(id) }\nDEFINE T { ") + bodies[n] + " }\n"),
                  1)
            << error_text(s);
        rosStrcD *bd = nullptr;
        rosRArr *arr = nullptr;
        first(s, "T", &bd, &arr);
        ASSERT_NE(arr, nullptr);
        ASSERT_EQ(arr->count, 1);
        uint32_t id = 0;
        uint16_t a = 0, b = 0;
        // The descriptor's fields follow the DESCRIBE order: 0 is id, 1 is a, 2 is b.
        std::memcpy(&id, static_cast<uint8_t *>(arr->recP[0]) + bd->sdfldsP[0].fdoffs, 4);
        std::memcpy(&a, static_cast<uint8_t *>(arr->recP[0]) + bd->sdfldsP[1].fdoffs, 2);
        std::memcpy(&b, static_cast<uint8_t *>(arr->recP[0]) + bd->sdfldsP[2].fdoffs, 2);
        EXPECT_EQ(id, 1u);
        EXPECT_EQ(a, 2);
        EXPECT_EQ(b, 3);
        rosmaf(ctx, s, arr, bd);
        roscbf(ctx, s, bd);
    }
}

TEST_F(ScriptTest, VaryingTextLongerThanItsQuoteKeepsOnlyTheText)
{
    ASSERT_EQ(load(st, "DESCRIBE V { UB4 id VARCHAR v PRIMARY KEY(id) }\nDEFINE V { id = 1 v = 50 <<\"abc\">> }\n"), 1)
        << error_text(st);
    rosStrcD *bd = nullptr;
    rosRArr *arr = nullptr;
    first(st, "V", &bd, &arr);
    ASSERT_NE(arr, nullptr);
    auto *v = static_cast<const char *>(ros::get_ptr(arr->recP[0], bd->sdfldsP[1].fdoffs));
    ASSERT_NE(v, nullptr);
    // The script asks for 50, but the stored length is the 3 characters present, low byte first.
    // The literal is split because a, b and c are hexadecimal digits and would otherwise be taken
    // into the \x00 escape.
    EXPECT_EQ(std::string(v, 5), std::string("\x03\x00" "abc", 5));
    rosmaf(ctx, st, arr, bd);
    roscbf(ctx, st, bd);
}

TEST_F(ScriptTest, QuoteDelimitersFollowTheAttributeInstance)
{
    // The new delimiters apply from the statement after the A_ROSGATTR instance, which is itself
    // still quoted the old way. Inside [[ and ]] the old marks are ordinary text.
    const char *script = "DESCRIBE A_ROSGATTR { TEXT begq TEXT endq }\n"
                         "DESCRIBE T { UB4 id TEXT name PRIMARY KEY(id) }\n"
                         "DEFINE A_ROSGATTR { begq = <<\"[[\">> endq = <<\"]]\">> }\n"
                         "DEFINE T { id = 1 name = [[a <<\"b\">> c]] }\n";
    ASSERT_EQ(load(st, script), 1) << error_text(st);
    // A_ROSGATTR has to be dumped before T, so that loading the dump switches the delimiters
    // before T's text is reached.
    std::string a = dump(st, {"A_ROSGATTR", "T"}, "q.txt");
    EXPECT_NE(a.find("   name             = [[a <<\"b\">> c]]\n"), std::string::npos) << a;
    ros_store *b = fresh("q.ros");
    // The loaded copy gets its own name, so q.txt remains the writer's own output for the
    // comparison.
    ASSERT_EQ(load(b, a, -4, "q-in.txt"), 1) << error_text(b);
    dump(b, {"A_ROSGATTR", "T"}, "q2.txt");
    EXPECT_EQ(run_command("diff " + path("q.txt") + " " + path("q2.txt") + " && echo same"), "same\n");
}

TEST_F(ScriptTest, ExtensionPagesAndIncludesRoundTrip)
{
    std::string page = "/* #ROS Script Version 2.2.5.0.0 */\nEXTENSIONPAGE\nBEGIN\n<<\"\n";
    // The page is 1024 words of four bytes, 4096 in all, written eight to a line. The first four
    // are zero and each later one differs from its neighbours, so a shifted or swapped word would
    // show.
    for (int w = 0; w < 1024; w++) {
        char b[16];
        std::snprintf(b, sizeof b, "%08x%s", w < 4 ? 0 : 0x01020304 + w, w % 8 == 7 ? "\n" : " ");
        page += b;
    }
    page += "\">>\nEND\n";
    write("inner.txt", page);
    ASSERT_EQ(load(st, "#include <<\"" + path("inner.txt") + "\">>\n"), 1) << error_text(st);
    // With no classes named, only what rosgsm writes is dumped.
    std::string a = dump(st, {}, "x.txt");
    ASSERT_NE(a.find("EXTENSIONPAGE\nBEGIN\n"), std::string::npos);
    // These are words 4, 5 and 6: 0x01020304 + 4 gives 01020308.
    EXPECT_NE(a.find("01020308 01020309 0102030a"), std::string::npos) << a.substr(0, 1000);
    ros_store *b = fresh("x.ros");
    ASSERT_EQ(load(b, a, -4, "x-in.txt"), 1) << error_text(b);
    dump(b, {}, "x2.txt");
    EXPECT_EQ(run_command("diff " + path("x.txt") + " " + path("x2.txt") + " && echo same"), "same\n");
    // A file that includes itself stops at the nesting limit instead of running out of stack.
    write("self.txt", "#include <<\"" + path("self.txt") + "\">>\n");
    EXPECT_EQ(load(st, "#include <<\"" + path("self.txt") + "\">>\n", -4, "top.txt"), 1);
}

TEST_F(ScriptTest, FragmentReadStopsAtTheLongValueLimit)
{
    std::string big = "/*CBEG(\"big\")*/\n";
    // Each line is 99 letters and a line break, so the fragment is 40000 bytes, well past the
    // limit of 16384 checked below.
    for (int i = 0; i < 400; i++) big += std::string(99, 'a' + i % 26) + "\n";
    big += "/*CEND*/\n";
    write("frag.c", big);
    std::string script = "DESCRIBE F { UB4 id TLONG t PRIMARY KEY(id) }\nDEFINE F { id = 1 t = (TLONG) <<\"@FRAG=(" +
                         path("frag.c") + ") big\">> }\n";
    ASSERT_EQ(load(st, script), 1) << error_text(st);
    rosStrcD *bd = nullptr;
    rosRArr *arr = nullptr;
    first(st, "F", &bd, &arr);
    ASSERT_NE(arr, nullptr);
    int32_t lf;
    std::memcpy(&lf, static_cast<uint8_t *>(arr->recP[0]) + bd->sdfldsP[1].fdoffs, 4);
    EXPECT_EQ(roslen(ctx, st, nullptr, 0, lf), 16384);
    rosmaf(ctx, st, arr, bd);
    roscbf(ctx, st, bd);

    // One byte more than the long value limit.
    std::vector<char> room(16385);
    char *p = room.data();
    long n = 0;
    // The x before the opening marker and the marker lines themselves are not part of the
    // fragment.
    write("small.c", "x\n/*CBEG(\"f\")*/\none\ntwo\n/*CEND*/\n");
    // The path stands without parentheses here, while the script above has them; both forms are
    // accepted.
    std::string ref = "@FRAG=" + path("small.c") + " f";
    EXPECT_EQ(roslur(ctx, st, ref.c_str(), &n, &p, nullptr), 1);
    EXPECT_EQ(std::string(room.data(), n), "one\ntwo\n");
}

// Temporary stores take the registrations of a script they have seen before as a copy of the
// state those registrations made (the import of text definition files registers the same
// classes in every fresh store). Whatever the order of scripts, each temporary store reads
// and dumps as a store on disk that read the same script: same load result, same class
// numbers, same text.
TEST_F(ScriptTest, TemporaryStoresReadEachScriptAsAStoreOnDiskDoes)
{
    const std::string head = "/*\n#ROS Script Version 2.2.5.0.0 - Production */\n";
    const std::string a = "DESCRIBE A\nBEGIN\n  UB4 id\n  TEXT name\nEND\n";
    const std::string b = "DESCRIBE B\nBEGIN\n  UB4 id\n  SB2 level\n  VARCHAR note\nEND\n";
    const std::string b_wider = "DESCRIBE B\nBEGIN\n  UB4 id\n  SB2 level\n  VARCHAR note\n  UB1 extra\nEND\n";
    const std::string c = "DESCRIBE C\nBEGIN\n  UB2 n\n  DOUBLE x\nEND\n";
    // Makes n instances with ids 0 to n-1; fields is the text that follows each id.
    auto rows = [](const char *cls, int n, const char *fields) {
        std::string text;
        for (int i = 0; i < n; i++)
            text += std::string("define ") + cls + "\n{\n   id = " + std::to_string(i) + fields + "\n}\n";
        return text;
    };
    const std::string a_rows = rows("A", 40, "  name = <<\"a row\">>");
    const std::string b_rows = rows("B", 30, "  level = -3  note = 4 <<\"note\">>");
    const std::string c_rows = "define C\n{\n   n = 7  x = 2.5\n}\n";
    struct Case {
        const char *what;
        std::string script;
        std::vector<std::string> classes;
    };
    const Case whole{"three classes", head + a + b + c + a_rows + b_rows + c_rows, {"A", "B", "C"}};
    // The order matters, as each script is read after the ones before it have been seen. whole
    // comes twice at the start so that its second read can use the kept state, and again after
    // each kind of variation. b_wider keeps the name B but adds a field, and another order gives
    // the classes in a different sequence, so state kept for whole would not fit either.
    const std::vector<Case> cases = {
        whole,
        whole,
        {"one class changed", head + a + b_wider + c + a_rows + b_rows + c_rows, {"A", "B", "C"}},
        whole,
        {"another order", head + c + a + c_rows + a_rows, {"C", "A"}},
        {"a prefix", head + a + b + a_rows + b_rows, {"A", "B"}},
        {"a class twice", head + a + a + a_rows, {"A"}},
        whole,
        {"rows between the classes", head + a + a_rows + b + b_rows + c + c_rows, {"A", "B", "C"}},
        whole,
    };
    for (size_t n = 0; n < cases.size(); n++) {
        const Case &k = cases[n];
        SCOPED_TRACE(k.what);
        const std::string id = std::to_string(n);
        ros_store *disk = fresh("disk" + id + ".ros");
        ASSERT_NE(disk, nullptr);
        const std::string temp_path = path("temp" + id + ".ros");
        // fresh() sets no file attribute, so the temporary store is created and opened here with
        // its own options.
        ros_options o{};
        o.mask = rosOPT_FLAGS | rosOPT_FILENAME | rosOPT_SHADOW | rosOPT_FILEATTR;
        o.flags = rosBE_FILE | rosBE_NAMED;
        o.filename = temp_path.c_str();
        o.shadowing = 0;
        o.fileattr = rosFATTR_TEMPORARY;
        ASSERT_EQ(roscre(ctx, &o), 1);
        ros_store *temp = rosopn(ctx, &o);
        ASSERT_NE(temp, nullptr);
        // Added by hand so that TearDown closes it.
        stores.push_back(temp);
        const int32_t loaded = load(disk, k.script);
        // The store on disk sets the expected result, even when that is an error code.
        EXPECT_EQ(load(temp, k.script), loaded) << error_text(temp);
        ASSERT_EQ(roscmt(ctx, disk), 1);
        ASSERT_EQ(roscmt(ctx, temp), 1);
        for (const std::string &cls : k.classes) EXPECT_EQ(rostfd(ctx, temp, cls.c_str()), rostfd(ctx, disk, cls.c_str())) << cls;
        // After a failed load only the codes and class numbers are compared, not the dumps.
        if (loaded != 1) continue;
        EXPECT_EQ(dump(temp, k.classes, "temp" + id + ".txt"), dump(disk, k.classes, "disk" + id + ".txt"));
    }
}

// Every allocation of a read refused in turn: the read stops with the allocation message's
// code instead of throwing, and whatever it held is given back (the sanitizer checks for leaks).
TEST_F(ScriptTest, RunningOutOfMemoryStopsTheReadWithItsCode)
{
    const std::string script = "DESCRIBE K { UB1 b TEXT t }\nDEFINE K { b = 7 t = <<\"seven\">> }\n";
    write("in.txt", script);
    // Each round lets one more allocation through than the last, and the loop ends at the first
    // round in which none is refused.
    for (long n = 0;; n++) {
        // Keeps the test from running forever if some allocation is refused in every round.
        ASSERT_LT(n, 100000) << "the read never ran with every allocation granted";
        // A new store each round, so nothing a stopped read left behind, such as the class K,
        // affects the next one.
        ros_store *s = fresh("oom" + std::to_string(n) + ".ros");
        ASSERT_NE(s, nullptr);
        ros_script *sc = rosgin(ctx, s, -4, 1);
        ASSERT_NE(sc, nullptr);
        ASSERT_EQ(rosgfop(ctx, sc, path("in.txt").c_str(), "r"), 1);
        int32_t r = 0;
        bool threw = false;
        // Refusal starts only after the script is set up and its file opened, so n counts the
        // allocations of rosgpr alone.
        refuse_allocations_after(n);
        try {
            r = rosgpr(ctx, sc, -4, nullptr);
        } catch (...) {
            // Only noted here, because reporting a failure needs memory too.
            threw = true;
        }
        // Must come before the clean-up and the assertions, which may allocate.
        grant_all_allocations();
        rosgfcl(ctx, sc);
        rosgtm(ctx, sc);
        ASSERT_FALSE(threw) << "allocation " << n;
        if (!allocation_was_refused()) {
            // With nothing refused the read has to succeed, which shows that the failures before
            // came from the refusals.
            EXPECT_EQ(r, 1);
            return;
        }
        EXPECT_LT(r, 0) << "allocation " << n;
    }
}

}  // namespace
