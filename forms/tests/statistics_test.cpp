// The statistics file: records of 80 bytes written in loads of 51, decoded by Python's struct
// module as the little-endian layout they are; names are zero-padded, never followed by bytes
// from past their end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "istat.h"
#include "forms/test_host.h"

namespace {

// Answers -1 when the file cannot be examined, so a missing file stays distinct from one that
// exists but is still empty, which gives 0.
long file_size(const std::string &path)
{
    struct stat s{};
    return ::stat(path.c_str(), &s) == 0 ? long(s.st_size) : -1;
}

// Points TMP at a scratch folder before each test makes its context, so the statistics files land
// there, and puts the caller's environment back afterwards.
struct Statistics : ::testing::Test {
    forms_scratch scratch;
    std::string saved;
    // Tells an unset TMP from one set to an empty text; TearDown removes the variable in the first
    // case and restores it in the second.
    bool had = false;
    istat_caller caller{nullptr, [](void *, size_t n) { return std::calloc(1, n); }, [](void *, void *b) { std::free(b); },
                        0};
    void SetUp() override
    {
        // The value is copied before setenv runs, because the pointer getenv returns may not
        // survive a change to the same variable.
        if (const char *tmp = std::getenv("TMP")) had = true, saved = tmp;
        setenv("TMP", scratch.folder.c_str(), 1);
    }
    void TearDown() override
    {
        if (had) setenv("TMP", saved.c_str(), 1); else unsetenv("TMP");
    }
};

TEST_F(Statistics, RecordsAreWrittenInLoadsOfFiftyOne)
{
    istat_context *s = istat_create(&caller);
    ASSERT_NE(s, nullptr);
    int32_t id = 0, again = 0;
    ASSERT_TRUE(istat_declare_entry(s, ISTAT_OBJECT, "ORDERS", nullptr, nullptr, 0, 0, &id));
    ASSERT_TRUE(istat_declare_entry(s, ISTAT_OBJECT, "ORDERS", nullptr, nullptr, 0, 0, &again));
    EXPECT_EQ(again, id);
    const std::string path = scratch.path("orders.dat");
    EXPECT_STREQ(s->file_name, path.c_str());
    int32_t sequence = 0;
    EXPECT_EQ(istat_record_event(s, ISTAT_BEGIN, id, 1, "ORDERS", &sequence, 0, 0), 1);
    EXPECT_EQ(istat_record_event(s, ISTAT_BEGIN, id, 2, "OFF", &sequence, 0, 0), 1);  // position 2 is off
    // One record for the entry and one for the first event: the repeated declaration and the event
    // at position 2 add nothing, though that event's call still answers 1.
    EXPECT_EQ(s->buffered, 2u);
    EXPECT_TRUE(istat_note(s, 7, "note", "text", 8));
    EXPECT_EQ(file_size(path), 0);
    // 47 more notes make 50 records with the three already held, one short of a load, so the file
    // stays empty.
    for (int32_t i = 3; i < 50; ++i) istat_note(s, i, "n", "t", 0);
    EXPECT_EQ(file_size(path), 0);
    istat_note(s, 50, "n", "t", 0);  // the 51st
    EXPECT_EQ(file_size(path), 4080);
    istat_note(s, 1, "a", "b", 0), istat_note(s, 2, "a", "b", 0), istat_note(s, 3, "a", "b", 0);
    // The three notes after the full load are still in the buffer; closing writes them as a short
    // load of 3 * 80 = 240 bytes.
    EXPECT_EQ(istat_close(s), 1);
    EXPECT_EQ(file_size(path), 4080 + 240);
}

TEST_F(Statistics, PythonStructDecodesTheRecords)
{
    caller.options = 1;
    istat_context *s = istat_create(&caller);
    ASSERT_NE(s, nullptr);
    int32_t id = 0;
    ASSERT_TRUE(istat_declare_entry(s, ISTAT_OBJECT, "ORDERS", "two", nullptr, 0, 0, &id));
    EXPECT_EQ(id, 2);  // the global entry counts
    int32_t outer = 0, inner = 0;
    // The name is longer than its 30-byte field, so it is cut and leaves no zero padding, while
    // "inner" leaves 25 zeros.
    istat_record_event(s, ISTAT_BEGIN, id, 1, "A_VERY_LONG_EVENT_NAME_OF_FORTY_CHARACTER", &outer, 5, -6);
    istat_record_event(s, ISTAT_BEGIN, id, 1, "inner", &inner, 0, 0);
    // Each end event passes the variable its begin event filled, so both records of a pair carry
    // one sequence number: 2 for outer, 3 for inner.
    istat_record_event(s, ISTAT_END, id, 1, "inner", &inner, 0, 0);
    istat_record_event(s, ISTAT_END, id, 1, "outer", &outer, 0, 0);
    istat_close(s);
    // The script goes to the shell inside double quotes, so its own strings must use single
    // quotes.
    const std::string script =
        "import struct,sys\n"
        "d=open(sys.argv[1],'rb').read()\n"
        "assert len(d)%80==0\n"
        "for i in range(0,len(d),80):\n"
        "  r=d[i:i+80]\n"
        "  if r[0]==1:\n"
        "    name,second,third,ident,kind=struct.unpack('<32s16s16sii',r[8:80])\n"
        "    print(1,name.rstrip(b'\\0').decode(),second.rstrip(b'\\0').decode(),ident,kind)\n"
        "  elif r[0]==3:\n"
        "    name,=struct.unpack('<30s',r[8:38])\n"
        "    f=struct.unpack('<iiiiiiii',r[40:72])\n"
        "    n=name.rstrip(b'\\0')\n"
        "    print(3,n.decode(),len(name)-len(n),*f[:6],f[6]==f[7])\n";
    std::string out = forms_shell("/usr/bin/python3 -c \"" + script + "\" " + scratch.path("global.dat"));
    EXPECT_EQ(out, "1 Global  -5 -5\n"
                   "3 Total Execution Time 10 -5 1 1 1 0 0 True\n"
                   "1 ORDERS two 2 -3\n"
                   "3 A_VERY_LONG_EVENT_NAME_OF_FORT 0 2 1 1 2 5 -6 True\n"
                   "3 inner 25 2 1 1 3 0 0 True\n"
                   "3 inner 25 2 1 2 3 0 0 True\n"
                   "3 outer 25 2 1 2 2 0 0 True\n"
                   "3 Total Execution Time 10 -5 1 2 1 0 0 True");
}

}  // namespace
