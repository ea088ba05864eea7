// Records of collection and facility definition files: the VERSION record's bytes as od shows
// them, old forms read back and written in their new forms, the reader's end marker, and the
// facility definition writer and reader with their order rules.
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "epcbase.h"
#include "run_command.h"
#include "temporary_folder.h"

namespace {

std::vector<uint8_t> bytes_of(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Writes the most significant byte first, whatever the machine's own order: 4242 is 0x1092 and
// becomes 00 00 10 92. The unsigned cast keeps the shift well defined for negative values.
void put_be(std::vector<uint8_t> &out, int32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(uint8_t(uint32_t(v) >> s));
}

void put_text(std::vector<uint8_t> &out, const char *text, size_t width)
{
    std::string field(text);
    field.resize(width, '\0');
    out.insert(out.end(), field.begin(), field.end());
}

void write_file(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), long(bytes.size()));
}

// Records in memory start with their type as a native four-byte integer; copying it out works for
// a record of whichever struct.
int32_t type_of(const void *record)
{
    int32_t type;
    std::memcpy(&type, record, 4);
    return type;
}

} // namespace

TEST(VersionRecord, BytesAsOdShowsThem)
{
    TemporaryFolder dir;
    const std::string name = dir.file("v.dat");
    sepcffile *f = sepcffopen(name.c_str(), "wb+");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(epcver_write(f, nullptr), 0);
    // The first record is written from a null pointer and gets default values, among them format
    // mark 1. This one sets the mark to 4096, which is 0x1000 and shows as 00 00 10 00.
    epccdf_version mark = {};
    mark.format_mark = 4096;
    ASSERT_EQ(epcver_write(f, &mark), 0);
    sepcffclose(f);
    struct stat st;
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    // One record takes 35 bytes with no padding: type, byte-order value and file version of 4
    // each, 11 for the version text, 8 for the creator and 4 for the format mark.
    EXPECT_EQ(st.st_size, 70);
    const std::string od = run_command("od -A d -t x1 -N 35 " + name);
    // The 55 characters are the seven-digit offset and 16 bytes of three characters each. The last
    // four bytes shown are the start of the text, "V7.3".
    EXPECT_EQ(od.substr(0, 55), "0000000 00 00 00 00 00 00 43 21 00 00 00 02 56 37 2e 33");
    const std::vector<uint8_t> b = bytes_of(name);
    EXPECT_EQ(std::string(b.begin() + 12, b.begin() + 20), "V7.3.3.0");
    EXPECT_EQ(b[20], 0);
    // The mark starts at byte 31 of its record, so the second one is found at 35 + 31 = 66.
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 31, b.begin() + 35), (std::vector<uint8_t>{0, 0, 0, 1}));
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 66, b.begin() + 70), (std::vector<uint8_t>{0, 0, 0x10, 0}));
    // The creator field holds the logon name as `id -un` gives it, cut to 8 characters.
    std::string user = run_command("id -un");
    user = user.substr(0, user.find('\n')).substr(0, 8);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(b.data() + 23), strnlen(reinterpret_cast<const char *>(b.data() + 23), 8)), user);

    f = sepcffopen(name.c_str(), "rb");
    epccdf_version *v = epcverread(f);
    ASSERT_NE(v, nullptr);
    ASSERT_NE(static_cast<void *>(v), EPC_END);
    // Reading turns the big-endian fields back into native integers, so the constant compares
    // directly.
    EXPECT_EQ(v->endian_val, 0x4321);
    EXPECT_EQ(v->file_version, 2);
    EXPECT_EQ(v->format_mark, 1);
    core_free(v);
    // Four bytes into the second record the reader finds 0x4321 where a type should be. It answers
    // null and not EPC_END, since there are still bytes to read.
    sepcffseek(f, 35 + 4, 0);
    EXPECT_EQ(epcverread(f), nullptr);  // a collection record is no VERSION record
    sepcffclose(f);
}

TEST(DefinitionRecords, OldFormsReadBackAndAreWrittenInTheirNewForms)
{
    TemporaryFolder dir;
    std::vector<uint8_t> old;
    // The old facility form: 4 + 4 + 4 + 20 + 11 + 20 + 256 + 4 = 323 bytes, with no comment
    // field.
    put_be(old, 8);
    put_be(old, 4242);
    put_be(old, 17);
    put_text(old, "fac", 20);
    put_text(old, "1.0", 11);
    put_text(old, "class", 20);
    put_text(old, "rastoke", 256);
    put_text(old, "VUR", 4);
    put_be(old, 11);
    put_be(old, 17);
    put_be(old, 3);
    put_text(old, "start-end", 16);
    put_text(old, "HEAD", 16);
    put_text(old, "table", 30);
    put_be(old, 12);
    for (int32_t v : {17, 5, 8, 1})
        put_be(old, v);
    put_text(old, "item", 16);
    put_text(old, "ITEM", 16);
    for (int32_t v : {10, 4, 0})
        put_be(old, v);
    put_be(old, 16);
    put_be(old, 17);
    put_be(old, 4);
    put_text(old, "point", 16);
    put_text(old, "P", 16);
    put_text(old, "ptable", 30);
    // Checks the hand-built input itself, so that a wrong field width fails here and not as a
    // puzzling error of the reader.
    ASSERT_EQ(old.size(), 323u + 74 + 64 + 74);
    const std::string in = dir.file("old.fdf"), out = dir.file("new.fdf");
    write_file(in, old);
    sepcffile *f = nullptr;
    sepcffile *w = sepcffopen(out.c_str(), "wb+");
    ASSERT_EQ(epccdfopen(in.c_str(), &f), 0);
    const int32_t memory_types[] = {8, 11, 12, 16};
    // The same four types are expected from the old file and from the new one, because code that
    // works on records in memory sees one type for both forms.
    for (int32_t expected : memory_types) {
        void *r = epccdfread(f);
        ASSERT_NE(r, nullptr);
        ASSERT_NE(r, EPC_END);
        EXPECT_EQ(type_of(r), expected);
        // The comment sits at a different offset in each struct, so the type has to pick the cast;
        // types 11 and 16 share one struct.
        const char *comment = expected == 8    ? static_cast<epcfdf_fac *>(r)->comment
                              : expected == 12 ? static_cast<epcfdf_item *>(r)->comment
                                               : static_cast<epcfdf_eve *>(r)->comment;
        EXPECT_STREQ(comment, "[Old format]");
        EXPECT_EQ(epccdfwrite(r, w), 0);
        core_free(r);
    }
    // All four records were taken with their exact lengths; a wrong length would leave the reader
    // inside a body and not at the end.
    EXPECT_EQ(epccdfread(f), EPC_END);
    sepcffclose(f);
    sepcffclose(w);
    const std::vector<uint8_t> b = bytes_of(out);
    // Each new form is 256 bytes longer than its old one, the room for the comment: 323 becomes
    // 579, 74 becomes 330 and 64 becomes 320.
    ASSERT_EQ(b.size(), 579u + 330 + 320 + 330);
    const size_t starts[] = {0, 579, 909, 1229};
    // The stored type is the memory type plus 10, so 8 is written as 18 and 16 as 26. Being below
    // 256, it is found in the last byte of the big-endian type word.
    const uint8_t stored[] = {18, 21, 22, 26};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(b[starts[i] + 3], stored[i]) << i;
    // In the facility record the comment follows the old body directly, hence offset 323.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(b.data() + 323)), "[Old format]");
    // Read again, the new forms come back as the memory types with their comment.
    ASSERT_EQ(epccdfopen(out.c_str(), &f), 0);
    for (int32_t expected : memory_types) {
        void *r = epccdfread(f);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(type_of(r), expected);
        core_free(r);
    }
    sepcffclose(f);
}

TEST(DefinitionRecords, EndMarkerShortBodiesAndTypesThatAreNoRecords)
{
    TemporaryFolder dir;
    struct Case {
        std::vector<uint8_t> bytes;
        bool end;
    };
    // A known type followed by 4 bytes only, far less than its body needs.
    std::vector<uint8_t> short_body;
    put_be(short_body, 17);
    put_be(short_body, 1);
    std::vector<uint8_t> not_a_type;
    put_be(not_a_type, 19);
    put_be(not_a_type, 0);
    std::vector<uint8_t> reserved;
    put_be(reserved, 5);
    // No bytes, or fewer than the four of a type, count as the end of the file. Once a whole type
    // has been read, a short body or a type that is no record is an error.
    const Case cases[] = {{{}, true}, {{0, 0}, true}, {short_body, false}, {not_a_type, false}, {reserved, false}};
    for (const Case &c : cases) {
        const std::string name = dir.file("r.cdf");
        write_file(name, c.bytes);
        sepcffile *f = nullptr;
        ASSERT_EQ(epccdfopen(name.c_str(), &f), 0);
        void *r = epccdfread(f);
        // The end and an error are different results, EPC_END and null, so a reading loop has to
        // test for both before it touches the record.
        EXPECT_EQ(r, c.end ? EPC_END : nullptr) << c.bytes.size();
        sepcffclose(f);
    }
    sepcffile *f = nullptr;
    EXPECT_EQ(epccdfopen(dir.file("missing").c_str(), &f), 56);
    // Type 5 and the stored-only types cannot be written.
    sepcffile *w = sepcffopen(dir.file("w").c_str(), "wb+");
    // The writer takes memory types and picks the stored form itself. A record that already
    // carries a stored type such as 18 is therefore refused with 66, like an unknown type.
    for (int32_t type : {5, 18, 21, 22, 26, 19, 40}) {
        epcfdf_eite record = {};
        record.type = type;
        EXPECT_EQ(epccdfwrite(&record, w), 66) << type;
    }
    sepcffclose(w);
}

TEST(DefinitionRecords, EventFlagsFullNamesAndInPlaceStatus)
{
    TemporaryFolder dir;
    const std::string name = dir.file("c.cdf");
    sepcffile *w = sepcffopen(name.c_str(), "wb+");
    ASSERT_EQ(epcver_write(w, nullptr), 0);
    epccdf_col col = {};
    col.type = CDF_COL;
    // Fills the name to its last byte, so a reader or writer that relied on a terminator would run
    // into the next field.
    std::memset(col.col_name, 'n', sizeof col.col_name);
    col.ns_time = {1997, 12, 31, 23, 59, 58};
    ASSERT_EQ(epccdfwrite(&col, w), 0);
    epcfdf_eventflags ev = {};
    ev.type = FDF_EVENTFLAGS;
    // The value n is the highest index in use and not a count: with 0, the flag at index 0 is
    // still written.
    ev.n = 0;
    ev.eventflag[0] = 7;
    ev.eventflag[1] = 1;  // past n: not written
    ASSERT_EQ(epccdfwrite(&ev, w), 0);
    sepcffclose(w);
    const std::vector<uint8_t> b = bytes_of(name);
    // The flags record has its full 1040 bytes even though one flag is in use.
    ASSERT_EQ(b.size(), 35u + 576 + 1040);
    // A 255-character name fills its field with no terminator; the year is big-endian.
    EXPECT_EQ(b[43], 'n');
    EXPECT_EQ(b[43 + 254], 'n');
    // The year takes two bytes, high byte first: 1997 is 7 * 256 + 205. Its odd offset, 519, shows
    // that the file format has no alignment padding.
    EXPECT_EQ(b[35 + 519], 1997 >> 8);
    EXPECT_EQ(b[35 + 520], 1997 & 255);
    // The flags record starts at 35 + 576 = 611, and the first flag is its fourth word, so the low
    // byte stands at 15. The flag past n would show at 19, and the loop below finds zero there.
    EXPECT_EQ(b[611 + 15], 7);
    for (size_t i = 611 + 16; i < b.size(); ++i)
        ASSERT_EQ(b[i], 0) << i;
    sepcffile *f = nullptr;
    ASSERT_EQ(epccdfopen(name.c_str(), &f), 0);
    // The general reader also returns the VERSION record, which has to be passed to reach the
    // collection record.
    core_free(epccdfread(f));
    auto *c = static_cast<epccdf_col *>(epccdfread(f));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->ns_time.year, 1997);
    EXPECT_EQ(c->ns_time.second, 58);
    core_free(c);
    sepcffclose(f);
}

namespace {

// A complete facility description for the writer: one item and three events, tied together by
// pointers into the object itself. A copy would point into the original and free the item flags
// twice, so it is to be used in place.
struct Definition {
    epcfdf_fac fac = {};
    epcfdf_eventflags ev = {};
    epcfdf_itemflags *it = static_cast<epcfdf_itemflags *>(std::calloc(1, sizeof(epcfdf_itemflags)));
    epcfdf_item item = {};
    // Lists of items, events and links are arrays of pointers that end with a null pointer.
    epcfdf_item *items[2] = {&item, nullptr};
    epcfdf_eve events[3] = {};
    epcfdf_eite links[3] = {};
    epcfdf_eite *point_links[2] = {&links[0], nullptr};
    epcfdf_eite *start_links[2] = {&links[1], nullptr};
    epcfdf_eite *end_links[2] = {&links[2], nullptr};
    // Each entry joins an event record with up to two lists of links. The second list stays null
    // where an event has just one.
    epcsfevent entries[3] = {};
    epcsfevent *list[4] = {&entries[0], &entries[1], &entries[2], nullptr};
    epcsffacinfo info = {};

    explicit Definition(const std::string &name)
    {
        fac.type = FDF_FAC;
        fac.fac_num = 31;
        fac.vendor = 9;
        std::strcpy(fac.fac_name, "writer");
        // Flags are indexed by event number. Indexes 1 and 2 are set and 3 is not, so the writer
        // has to skip the third event although event_count says 3.
        ev.type = FDF_EVENTFLAGS;
        ev.n = 3;
        ev.eventflag[1] = ev.eventflag[2] = 1;  // event 3 is left out
        it->type = FDF_ITEMFLAGS;
        item.type = FDF_ITEM;
        item.ite_num = 1;
        for (int i = 0; i < 3; ++i) {
            events[i].type = i == 0 ? FDF_EVE_POINT : FDF_EVE;
            events[i].eve_num = i + 1;
            entries[i].event = &events[i];
            // The link type follows the list it goes into: 13 for the point event, 14 for the
            // first list of event 2 and 15 for its second.
            links[i].type = i == 0 ? 13 : i == 1 ? 14 : 15;
            links[i].ite_num = 1;
        }
        entries[0].first = point_links;
        entries[1].first = start_links;
        entries[1].second = end_links;
        // Sharing the point event's list does no harm here, since this entry is not written.
        entries[2].first = point_links;
        info.facility = &fac;
        info.file_name = nullptr;
        info.event_flags = &ev;
        info.item_flags = it;
        info.event_count = 3;
        info.items = items;
        info.events = list;
        path = name;
        // The pointer refers to the buffer of the member string, so path has to be assigned first
        // and must not change while info is in use.
        info.file_name = path.c_str();
    }
    ~Definition() { std::free(it); }
    std::string path;
};

} // namespace

TEST(FacilityDefinition, WrittenAndReadBackWithTheFacilityNumbersFilledIn)
{
    TemporaryFolder dir;
    Definition d(dir.file("f.fdf"));
    epcstatus *st = epcsf_create_facility(&d.info);
    ASSERT_EQ(epcst_first(st), 0);
    // The sum is 5015 bytes. A third event with its link would add 330 + 20, so the size alone
    // shows that it was left out.
    const auto size = std::filesystem::file_size(d.path);
    // VERSION, FDF_FAC, flags, one item, events 1 (with its link) and 2 (with two links).
    EXPECT_EQ(size, 35u + 579 + 1040 + 2321 + 320 + 330 + 20 + 330 + 20 + 20);
    // An existing file is not overwritten: the second call reports 352 and the size stays as it
    // was.
    EXPECT_EQ(epcst_take(epcsf_create_facility(&d.info)), 352);
    EXPECT_EQ(std::filesystem::file_size(d.path), size);
    EXPECT_EQ(run_command("stat -c %a " + d.path), "600\n");
    epcsffacinfo read = {};
    // The reader needs the file name alone; it fills in the lists and counts itself.
    read.file_name = d.path.c_str();
    ASSERT_EQ(epcst_take(epcsfgf_get_fac_def(&read)), 0);
    EXPECT_EQ(read.item_count, 1);
    EXPECT_EQ(read.event_count, 2);
    EXPECT_EQ(read.facility->fac_num, 31);
    // The item was handed to the writer with facility number 0, as only the facility record had 31
    // set. The links likewise get the numbers of their facility and event.
    EXPECT_EQ(read.items[0]->fac_num, 31);
    ASSERT_NE(read.events[1]->second, nullptr);
    EXPECT_EQ(read.events[1]->second[0]->eve_num, 2);
    EXPECT_EQ(read.events[1]->second[0]->ite_position, 0);
    EXPECT_EQ(read.events[1]->first[0]->fac_num, 31);
    EXPECT_EQ(epcst_take(epcsfff_free_facinfo(&read)), 0);
    // Freeing also clears the list pointers in the caller's struct, so they do not dangle.
    EXPECT_EQ(read.events, nullptr);
    EXPECT_EQ(epcst_take(epcsfff_free_facinfo(nullptr)), 93);
}

TEST(FacilityDefinition, OrderErrorsAndFullLists)
{
    TemporaryFolder dir;
    // Builds the 35 bytes of a VERSION record by hand, so these cases do not depend on the writer.
    auto version = [] {
        std::vector<uint8_t> v;
        put_be(v, 0);
        put_be(v, 0x4321);
        put_be(v, 2);
        put_text(v, "V7.3.3.0", 11);
        put_text(v, "u", 8);
        put_be(v, 1);
        return v;
    };
    // A record with the right type and length but a body of zeros, enough for tests that look at
    // the order of types.
    auto record = [](int32_t type, size_t length) {
        std::vector<uint8_t> r;
        put_be(r, type);
        r.resize(length, 0);
        return r;
    };
    auto cat = [](std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> out;
        for (const auto &p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    // The codes are 63, the type of the record before and the type that broke the order, with -1
    // where nothing came before. In the last case the earlier record is stored as 26 but reported
    // by its memory type, 16.
    struct Case {
        std::vector<uint8_t> bytes;
        int32_t code[3];
    } cases[] = {
        {cat({version(), record(9, 1040)}), {63, 0, 9}},
        {cat({record(8, 323)}), {63, -1, 8}},
        {cat({version(), record(18, 579), record(9, 1040), record(10, 2321), record(26, 330), record(15, 20)}),
         {63, 16, 15}},
    };
    for (const Case &c : cases) {
        const std::string name = dir.file("bad.fdf");
        write_file(name, c.bytes);
        epcsffacinfo info = {};
        info.file_name = name.c_str();
        epcstatus *st = epcsfgf_get_fac_def(&info);
        ASSERT_NE(st, nullptr);
        EXPECT_EQ(st->code[0], c.code[0]);
        EXPECT_EQ(st->code[1], c.code[1]);
        EXPECT_EQ(st->code[2], c.code[2]);
        epcst_free(st);
        // The struct is released after a failure too, because the records read before the error
        // may already hang in it.
        epcsfff_free_facinfo(&info);
    }
    // 127 events fit; the 128th fails with 63 and the list-size line.
    std::vector<uint8_t> many = cat({version(), record(18, 579), record(9, 1040), record(10, 2321)});
    for (int i = 0; i < 128; ++i) {
        const auto e = record(26, 330);
        many.insert(many.end(), e.begin(), e.end());
    }
    const std::string name = dir.file("many.fdf");
    write_file(name, many);
    epcsffacinfo info = {};
    info.file_name = name.c_str();
    // The list-size line goes to standard output and not into the status list, so it is captured
    // separately.
    testing::internal::CaptureStdout();
    EXPECT_EQ(epcst_take(epcsfgf_get_fac_def(&info)), 63);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n      ERROR: Max list size exceeded");
    // The events read before the limit stay in the struct and are counted, so the caller still has
    // to free them.
    EXPECT_EQ(info.event_count, 127);
    epcsfff_free_facinfo(&info);
}
