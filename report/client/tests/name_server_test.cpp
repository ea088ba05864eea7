// Name-server messages and the name-server adapter: every message type read back by openssl
// and dumpasn1, golden encodings and dumps, the pool, names and record types, the stream
// cache, the configuration's defaults and ranges, and queries with retries against name
// servers on loopback (one of them written on pyasn1 from its own schema).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "naming.h"
#include "ncr.h"
#include "netlayer.h"
#include "nng.h"
#include "nri.h"
#include "npl.h"
#include "run_command.h"
#include "tcp.h"
#include "temporary_folder.h"

namespace {

// ---- a stream over memory ----

struct memory {
    // The fixture's encode() collects written bytes in out, while decode() puts the bytes to be
    // read in in; the two never mix, so an encoded message is not read back unless a test passes
    // it on.
    std::vector<uint8_t> out, in;
    size_t at = 0;
};
// Reads are all or nothing: with fewer than n bytes left it returns 9, copies nothing and leaves
// the position where it was. The position therefore never passes the end of in, and the
// subtraction in the check cannot wrap below zero.
int32_t memory_read(void *user, uint8_t *bytes, size_t n)
{
    auto *m = static_cast<memory *>(user);
    if (m->in.size() - m->at < n)
        return 9;
    std::memcpy(bytes, m->in.data() + m->at, n);
    m->at += n;
    return 0;
}
int32_t memory_write(void *user, const uint8_t *bytes, size_t n)
{
    auto *m = static_cast<memory *>(user);
    m->out.insert(m->out.end(), bytes, bytes + n);
    return 0;
}
// There is nothing to push out, because memory_write appends at once. The loopback servers reuse
// this function, since their fd_write also sends before it returns.
int32_t memory_flush(void *)
{
    return 0;
}

// The four bytes of the buffer are exactly enough for a space, two digits and the terminating
// zero. The first byte gets no space, so {0x7F, 0x66} gives "7F 66", the form in which the golden
// strings are written.
std::string hex(const std::vector<uint8_t> &bytes)
{
    std::string out;
    char b[4];
    for (uint8_t v : bytes) {
        std::snprintf(b, sizeof b, "%s%02X", out.empty() ? "" : " ", v);
        out += b;
    }
    return out;
}

// Joins one client and one stream to a memory buffer, so that a test can encode a message, look at
// its bytes and decode them again without a socket. The messages come from the client's pool, and
// whoever gets one from full() or decode() has to release it.
class Messages : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(nlstdgg(&global_, 0), 0);
        client_ = nng_client_new(global_);
        ASSERT_NE(client_, nullptr);
        ASSERT_EQ(nngtini_init_msg(client_, 4), 0);
        open(5);
    }
    // Takes things down in the reverse order of their making: the stream's coder was opened on
    // global_ and is closed through client_, so both must still exist when the stream goes.
    void TearDown() override
    {
        nngscls_close_stream(client_, &stream_, 2);
        nng_client_free(client_);
        nlstdstp(global_);
    }
    // Also serves in the middle of a test, either to change the version or to get a usable stream
    // again after a refused message has closed it. The old stream is closed before it is
    // overwritten, and the coder is opened after the reset, which would otherwise wipe it.
    void open(uint8_t version)
    {
        nngscls_close_stream(client_, &stream_, 2);
        stream_ = nng_stream{};
        // The coder is given the address of memory_, a member that stays in place for the whole
        // test, so encode() and decode() can change its contents between messages without opening
        // the stream again.
        ASSERT_EQ(npl_open(global_, memory_read, memory_write, memory_flush, &memory_, &stream_.coder), 0);
        stream_.flags = NNG_CONNECTED | NNG_OPEN;
        stream_.version = version;
    }
    // Clearing the output first makes the result the bytes of this one message. A failed write is
    // recorded as a test failure, but the bytes collected so far are still returned.
    std::vector<uint8_t> encode(nng_msg *m)
    {
        memory_.out.clear();
        EXPECT_EQ(nngtpma_put_msg_asn(client_, &stream_, m), 0);
        return memory_.out;
    }
    // Replaces whatever input was left and starts again at its first byte, so leftovers of a
    // refused message do not reach the next call. Returns null when the reader refuses the
    // message; error, when given, is set on success too.
    nng_msg *decode(const std::vector<uint8_t> &bytes, int32_t *error = nullptr)
    {
        memory_.in = bytes;
        memory_.at = 0;
        int32_t e = 0;
        uint16_t flags = 0, id = 0;
        nng_msg *m = nngtgma_get_msg_asn(client_, &stream_, &e, &flags, &id);
        if (error)
            *error = e;
        return m;
    }
    // Builds a message with enough in it to exercise the coder: a name, one object with an address
    // record and a named text record, and then the parts that belong to the type. The types
    // without a case of their own keep just the common part.
    nng_msg *full(uint8_t type)
    {
        nng_msg *m = nngtnms_new_msg(client_, 4242, type, 0, NNG_AUTHORITATIVE_ANSWER);
        m->name = "srv.example.com";
        // Section 0 is the one that the dump prints as the Name Server section.
        nng_object *o = nngtaob_add_object(client_, &m->sections[0]);
        o->name = "ns.example.com";
        // 90061 is 86400 + 3600 + 60 + 1, so days, hours, minutes and seconds are all non-zero and
        // a dropped unit would show in the dump.
        o->ttl = 90061;
        o->flags = 2;
        nng_rr *r = nngtarr_add_rr(client_, o);
        r->code = 1;
        // The 26 is the exact length of the text, which the version 4 test finds again as the
        // length byte 1A.
        nngtnav_new_addr_value(client_, "(ADDRESS=(HOST=h)(PORT=1))", 26, &r->data);
        // The round trip time counts hundredths of a second: 150 is dumped as 1.50 seconds.
        r->data.rtt = 150;
        r->data.cost = 3;
        r = nngtarr_add_rr(client_, o);
        // Code 7 goes with a type name of its own, and the name has to travel with the record
        // because the code alone does not tell which type is meant.
        r->code = 7;
        r->type_name = "host.nm.omd";
        // A length of 0 stands for the whole string here; the dump shows the complete "a host".
        nngtntv_new_text_value(client_, NNG_TEXT, "a host", 0, &r->data);
        switch (type) {
        case NNG_QUERY:
        case NNG_SCAN: {
            nngtadt_add_desired_type(client_, m)->code = 1;
            nng_object *a = nngtaob_add_object(client_, &m->answer);
            a->name = "srv.example.com";
            nng_rr *ar = nngtarr_add_rr(client_, a);
            ar->code = 3;
            nngtnmv_new_meta_value(client_, NNG_ADDR, 0x11, &ar->data);
            break;
        }
        case NNG_RENAME:
            m->new_name = "new.example.com";
            m->new_ttl = 128;
            break;
        // An update carries one record and its replacement directly in the message, besides the
        // objects in its sections, so both have to survive the coding on their own.
        case NNG_UPDATE:
            m->update_flags = 1;
            m->ttl = 300;
            m->modification = 3;
            m->record.code = 2;
            nngtndv_new_domain_value(client_, "a.b", 3, &m->record.data);
            nngtndv_new_domain_value(client_, "c.d", 3, &m->replacement);
            break;
        default:
            break;
        }
        return m;
    }
    nl_global *global_ = nullptr;
    nng_client *client_ = nullptr;
    nng_stream stream_;
    memory memory_;
};

TEST_F(Messages, EveryTypeIsReadByOpensslAndDumpasn1AndComesBack)
{
    TemporaryFolder dir("quendal-nsmsg");
    // The type numbers follow one another without a gap, so counting from the first to the last
    // reaches every type, including any added in between.
    for (uint8_t type = NNG_QUERY; type <= NNG_SCAN; ++type) {
        SCOPED_TRACE(static_cast<int>(type));
        nng_msg *m = full(type);
        const std::vector<uint8_t> bytes = encode(m);
        const std::string file = dir.file("m" + std::to_string(type) + ".der");
        // The stream is a temporary that is destroyed at the end of this statement, which flushes
        // and closes the file before openssl opens it.
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
        int status = 0;
        const std::string parsed = run_command("openssl asn1parse -inform DER -in '" + file + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << parsed;
        // The message type is itself the application tag number of the outermost element: a query,
        // type 100, must be shown as "appl [ 100 ]".
        EXPECT_NE(parsed.find("appl [ " + std::to_string(type) + " ]"), std::string::npos) << parsed;
        // full() gives the empty message an address too, but that type is written without its
        // sections, so the text cannot be looked for there.
        if (type != NNG_EMPTY) {
            EXPECT_NE(parsed.find("OCTET STRING      :(ADDRESS=(HOST=h)(PORT=1))"), std::string::npos) << parsed;
        }
        // The -z option lets dumpasn1 accept elements of zero length, which a correct message has
        // for every empty section (A6 00).
        const std::string dumped = run_command("dumpasn1 -z '" + file + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << dumped;
        EXPECT_EQ(dumped.find("Error"), std::string::npos) << dumped;
        int32_t error = 0;
        nng_msg *back = decode(bytes, &error);
        ASSERT_NE(back, nullptr) << error;
        // The comparison returns 1 for equal messages. It must do so for the empty type as well,
        // although the message read back lacks the sections that the original holds.
        EXPECT_EQ(nngtcms_compare_msg(client_, m, back), 1);
        EXPECT_EQ(back->id, 4242);
        if (type != NNG_EMPTY) {
            ASSERT_EQ(back->sections[0].items.size(), 1u);
            const nng_object &o = back->sections[0].items[0];
            EXPECT_EQ(o.ttl, 90061u);
            ASSERT_EQ(o.records.size(), 2u);
            EXPECT_EQ(o.records[0].data.data, "(ADDRESS=(HOST=h)(PORT=1))");
            EXPECT_EQ(o.records[0].data.rtt, 150u);
            EXPECT_EQ(o.records[0].data.cost, 3u);
            EXPECT_EQ(o.records[1].type_name, "host.nm.omd");
        }
        // Both messages go back in each round. Without this the pool of four would be used up by
        // the third type and would have to grow.
        nngtrms_release_msg(client_, back);
        nngtrms_release_msg(client_, m);
    }
}

// The bytes can be read by hand: 7F 66 is application tag 102 in constructed form, and 1C
// announces 28 bytes. Five one-byte integers take 15 of them: version 5, lowest version 4,
// identifier 7, return code 0 and flags 1. The name "a.b" under tag 47 takes 5, and four empty
// sections take 8.
TEST_F(Messages, ADeleteRequestHasItsGoldenBytesAndEmptyCarriesNoSections)
{
    nng_msg *m = nngtnms_new_msg(client_, 7, NNG_DELETE, 0, NNG_REQUEST);
    m->name = "a.b";
    EXPECT_EQ(hex(encode(m)), "7F 66 1C 80 01 05 81 01 04 82 01 07 83 01 00 84 01 01 47 03 61 2E 62 "
                              "A6 00 A6 00 A6 00 A6 00");
    nngtrms_release_msg(client_, m);
    m = nngtnms_new_msg(client_, 7, NNG_EMPTY, 0, NNG_REQUEST);
    // Here the length is 11, or 17 bytes: the same 15 bytes of integers and an empty name (47 00).
    // Not even the empty section elements follow.
    EXPECT_EQ(hex(encode(m)), "7F 68 11 80 01 05 81 01 04 82 01 07 83 01 00 84 01 01 47 00");
    nngtrms_release_msg(client_, m);
}

TEST_F(Messages, ReadersRefuseWhatAMessageMayNotHold)
{
    // A request with return code 3: content error, the stream stays open for the answer.
    nng_msg *m = nngtnms_new_msg(client_, 9, NNG_DELETE, 3, NNG_REQUEST);
    // Writing does not refuse the bad combination; the check belongs to the reader, which is why
    // the test can produce the bytes with the ordinary encoder.
    std::vector<uint8_t> bytes = encode(m);
    nngtrms_release_msg(client_, m);
    memory_.in = bytes;
    memory_.at = 0;
    int32_t error = 0;
    uint16_t flags = 0, id = 0;
    // Called directly and not through decode(), because the identifier and the flags are wanted.
    // The reader reports both even when it refuses the message, so that a server can still address
    // an error answer to the right request.
    EXPECT_EQ(nngtgma_get_msg_asn(client_, &stream_, &error, &flags, &id), nullptr);
    EXPECT_EQ(error, 51);
    EXPECT_EQ(id, 9);
    EXPECT_EQ(flags, NNG_REQUEST);
    EXPECT_TRUE(stream_.flags & NNG_OPEN);
    EXPECT_EQ(client_->pool->in_use, 0u) << "the taken message is given back";

    // An element of class context closes the stream.
    EXPECT_EQ(decode({0xA1, 0x00}, &error), nullptr);
    EXPECT_EQ(error, 53);
    EXPECT_FALSE(stream_.flags & NNG_OPEN);

    // Two desired types of which one is [any].
    open(5);
    // Code 0 is [any], which already covers code 1. The flags are 0, so this is a response; the
    // rule about desired types does not depend on the message being a request.
    m = nngtnms_new_msg(client_, 1, NNG_QUERY, 0, 0);
    nngtadt_add_desired_type(client_, m)->code = 0;
    nngtadt_add_desired_type(client_, m)->code = 1;
    bytes = encode(m);
    nngtrms_release_msg(client_, m);
    EXPECT_EQ(decode(bytes, &error), nullptr);
    // The same 51 as for the request with a return code: the element is well formed, and it is its
    // content that is refused.
    EXPECT_EQ(error, 51);

    // A version outside 4 to 5.
    open(6);
    // The message itself names no version. The encoder writes that of the stream, so opening the
    // stream with 6 is enough to get a message that the reader must refuse.
    m = nngtnms_new_msg(client_, 1, NNG_DELETE, 0, NNG_REQUEST);
    bytes = encode(m);
    nngtrms_release_msg(client_, m);
    EXPECT_EQ(decode(bytes, &error), nullptr);
    EXPECT_EQ(error, 52);
    EXPECT_FALSE(stream_.flags & NNG_OPEN) << "the element's rest is not read as the next message";
}

// Version 5 writes an address as a constructed element holding the text, the cost and the round
// trip time. Version 4 has just the text, so the 150 and the 3 that full() sets are lost on the
// way and come back as 0.
TEST_F(Messages, OnAVersionFourStreamAnAddressTravelsAsText)
{
    open(4);
    nng_msg *m = full(NNG_DELETE);
    const std::vector<uint8_t> bytes = encode(m);
    // 44 is the application tag 4 without the constructed bit, 1A is the length 26 and 28 is the
    // opening parenthesis of the address.
    EXPECT_NE(hex(bytes).find("44 1A 28"), std::string::npos) << "[APPLICATION 4] primitive, 26 bytes";
    nng_msg *back = decode(bytes);
    ASSERT_NE(back, nullptr);
    const nng_rr &r = back->sections[0].items[0].records[0];
    EXPECT_EQ(r.data.data, "(ADDRESS=(HOST=h)(PORT=1))");
    EXPECT_EQ(r.data.rtt, 0u);
    EXPECT_EQ(r.data.cost, 0u);
    nngtrms_release_msg(client_, back);
    nngtrms_release_msg(client_, m);
}

TEST_F(Messages, DumpsHaveTheirGoldenText)
{
    // The first value has all units. Two full days leave no remainder, so the time of day is
    // dropped and the plural appears; less than a day gives the time alone. Zero gives an empty
    // string, which is why the dumps below have lines that end after "TTL: ".
    EXPECT_EQ(nngtott_output_ttl(90061), "1 day, 01:01:01");
    EXPECT_EQ(nngtott_output_ttl(2 * 86400), "2 days");
    EXPECT_EQ(nngtott_output_ttl(59), "00:00:59");
    EXPECT_EQ(nngtott_output_ttl(0), "");

    // This message is not taken from the pool, so the test sets its internal marks by hand: 3 is
    // both In-use and Initialized, without which the dump is refused, as the last check shows.
    // Type 99 lies below the first real type and must be printed as unknown.
    nng_msg odd;
    odd.internal = 3;
    odd.type = 99;
    client_->trace_level = 4;
    std::string text;
    // With no stream there is no peer address, hence "[unknown]". Level 4 stops after the flags,
    // so neither the sections nor the closing line of the dump appear.
    ASSERT_EQ(nngtoms_output_msg_trace(client_, nullptr, &odd, true, &text), 0);
    EXPECT_EQ(text, "----- Name Server Message Begins -----\n"
                    "SENT to:\t[unknown]\n"
                    "Message type:\t[unknown] (99)\n"
                    "Object name:\t[root]\n"
                    "Return code:\tOK (0)\n"
                    "Flags:\t\t< Response >\n");

    nng_objarr array;
    // The pointer o is reused, and the first object is filled completely before the second is
    // added; no pointer into the list is used after the list has grown.
    nng_object *o = nngtaob_add_object(client_, &array);
    o->name = "a";
    o->flags = 2;
    o = nngtaob_add_object(client_, &array);
    o->name = "b";
    o->flags = 1;
    o->ttl = 61;
    // The record's code is left unset and is shown as [any]. The mixed case of the digits checks
    // that the value is held as bytes: "0x0aFf" comes out as "0x0aff".
    nngtnhv_new_hex_value(client_, "0x0aFf", 0, &nngtarr_add_rr(client_, o)->data);
    // The flag bits show in the two objects: 2 is Authoritative, while 1 is NACK and, lacking the
    // 2, NonAuthoritative as well. The room of a list is part of the text too: 0 before the first
    // record is added, 2 after it.
    EXPECT_EQ(nngtooa_output_objarr(array), "object array of 2 objects max, 2 used\n"
                                            "    a\n    TTL: \n\tFlags: < Authoritative >\n"
                                            "    Array of 0 RRs max, 0 used\n"
                                            "    b\n    TTL: 00:01:01\n\tFlags: < NACK NonAuthoritative >\n"
                                            "    Array of 2 RRs max, 1 used\n"
                                            "\tData type [any], flags < >\n\tSyntax is OCTET: 0x0aff\n\n\n");

    nng_msg *m = full(NNG_QUERY);
    // Level 6 adds the identifier, the versions, the internal flags and every section, including
    // the empty ones.
    client_->trace_level = 6;
    text.clear();
    // The address is taken from the stream, and the argument false below turns "SENT to" into
    // "RECEIVED from".
    stream_.address = "(ADDRESS=(HOST=ns)(PORT=1575))";
    ASSERT_EQ(nngtoms_output_msg_trace(client_, &stream_, m, false, &text), 0);
    // Both versions are 0 because this message has been neither written to nor read from a stream.
    EXPECT_EQ(text, "----- Name Server Message Begins -----\n"
                    "RECEIVED from:\t(ADDRESS=(HOST=ns)(PORT=1575))\n"
                    "Message type:\tQuery (100)\n"
                    "Object name:\tsrv.example.com\n"
                    "Return code:\tOK (0)\n"
                    "Flags:\t\t< Response AuthoritativeAnswer >\n"
                    "Request ID:\t4242\n"
                    "My version:\t0\n"
                    "Low version:\t0\n"
                    "Internal flags:\t< In-use Initialized >\n"
                    "Desired type 1:\ta.smd\n"
                    "\nAnswer section: object array of 2 objects max, 1 used\n"
                    "    srv.example.com\n    TTL: \n\tFlags: < NonAuthoritative >\n"
                    "    Array of 2 RRs max, 1 used\n"
                    "\tData type meta.smd, flags < >\n\tSyntax is META: type code is ADDR (4), flags are 0x11\n\n\n"
                    "Name Server section: object array of 2 objects max, 1 used\n"
                    "    ns.example.com\n    TTL: 1 day, 01:01:01\n\tFlags: < Authoritative >\n"
                    "    Array of 2 RRs max, 2 used\n"
                    "\tData type a.smd, flags < >\n"
                    "\tSyntax is ADDR: \n\t...SRTT is 1.50 seconds\n\t...cost metric is 3\n"
                    "\t...(ADDRESS=(HOST=h)(PORT=1))\n\n"
                    "\tData type host.nm.omd, flags < >\n\tSyntax is TEXT: \"a host\"\n\n\n"
                    "Additional information section: object array of 0 objects max, 0 used\n\n"
                    "Alias dereference section: object array of 0 objects max, 0 used\n\n"
                    "Forwarding trace section: object array of 0 objects max, 0 used\n\n"
                    "----- Name Server Message Ends -----\n");
    nngtrms_release_msg(client_, m);
    // Clearing the marks makes the message look like a slot that nobody has taken, and the dump
    // answers with 1019.
    odd.internal = 0;
    EXPECT_EQ(nngtoms_output_msg_trace(client_, nullptr, &odd, true, &text), 1019);
}

// The pool starts with 3 slots, and the fourth message makes it add a block of 10, which gives 13
// slots in 2 blocks. Messages already handed out stay where they are, so their pointers remain
// valid while the pool grows.
TEST_F(Messages, ThePoolGrowsByBlocksAndReusesAReleasedSlot)
{
    nng_client *c = nng_client_new(global_);
    ASSERT_EQ(nngtini_init_msg(c, 3), 0);
    nng_msg *m[4];
    for (auto &x : m)
        x = nngtnms_new_msg(c, 1, NNG_QUERY, 0, 0);
    EXPECT_EQ(c->pool->capacity, 13u);
    EXPECT_EQ(c->pool->blocks.size(), 2u);
    // The new block still has free slots, yet the next message must get the address just released.
    // A pointer kept after its release may therefore suddenly point to somebody else's message.
    nngtrms_release_msg(c, m[2]);
    EXPECT_EQ(nngtnms_new_msg(c, 2, NNG_DELETE, 0, 0), m[2]);
    EXPECT_EQ(c->pool->in_use, 4u);
    nng_client_free(c);
}

TEST(NameRecords, NamesTypesAndValuesFollowTheirRules)
{
    struct row {
        const char *name;
        int ok;
    };
    // The rows show the rules for labels: an escaped dot belongs to the label, no label may be
    // empty, and a star is allowed just as the first label. The empty string is accepted because
    // it is the root, and a blank is refused.
    const row rows[] = {{"a.b\\.c", 1}, {"a..b", 0}, {".a", 0}, {"a.", 0}, {"*.a", 1}, {"a.*", 0}, {"", 1},
                        {"a b", 0},    {"x_$-9", 1}};
    for (const row &r : rows)
        EXPECT_EQ(nngtcns_check_name_syntax(nullptr, r.name, std::strlen(r.name)), r.ok) << r.name;
    std::string name;
    // A simple name gets the default domain appended. A dot at the end marks a name as complete:
    // the domain is left out and the dot itself is removed.
    ASSERT_EQ(nngtqnm_qualify_name(nullptr, "x", 0, "dom1.dom2", &name), 1);
    EXPECT_EQ(name, "x.dom1.dom2");
    ASSERT_EQ(nngtqnm_qualify_name(nullptr, "x.", 0, "dom1.dom2", &name), 1);
    EXPECT_EQ(name, "x");
    // Type names are looked up without regard to case. A name outside the table gives 7, the code
    // that needs the name kept beside it, and an empty name gives 0, or [any].
    EXPECT_EQ(nngttbn_type_by_name("CNAME.SMD", 9), 2);
    EXPECT_EQ(nngttbn_type_by_name("host.nm.omd", 11), 7);
    EXPECT_EQ(nngttbn_type_by_name("", 0), 0);
    nng_value a, b;
    nngtntv_new_text_value(nullptr, NNG_TEXT, "Abc", 0, &a);
    nngtntv_new_text_value(nullptr, NNG_TEXT, "aBC", 0, &b);
    // The comparison returns 0 for equal values. The two text kinds differ in the treatment of
    // case: NNG_TEXT ignores it, NNG_CTEXT does not.
    EXPECT_EQ(nngtcdv_compare_data_value(nullptr, a, b), 0);
    nngtntv_new_text_value(nullptr, NNG_CTEXT, "Abc", 0, &a);
    nngtntv_new_text_value(nullptr, NNG_CTEXT, "aBC", 0, &b);
    EXPECT_EQ(nngtcdv_compare_data_value(nullptr, a, b), 1);
    // These constructors return 1 for success and 0 for refusal, unlike the functions that return
    // an error number. No digits at all is a valid value of zero bytes, whereas an odd number of
    // digits or a character that is no hex digit is refused.
    EXPECT_EQ(nngtnhv_new_hex_value(nullptr, "0x", 0, &a), 1);
    EXPECT_EQ(a.data.size(), 0u);
    EXPECT_EQ(nngtnhv_new_hex_value(nullptr, "0x1", 0, &a), 0);
    EXPECT_EQ(nngtnhv_new_hex_value(nullptr, "0xzz", 0, &a), 0);
    // The parenthesis is never closed, and a name-value string has to be balanced.
    EXPECT_EQ(nngtntv_new_text_value(nullptr, NNG_NVSTR, "(A=", 0, &a), 0);
    // A domain matches on whole labels and without regard to case. The second name ends in the
    // same letters, but no dot stands before them, so it lies outside the domain.
    EXPECT_EQ(nngtind_in_domain("a.example.com", "EXAMPLE.com"), 1);
    EXPECT_EQ(nngtind_in_domain("aexample.com", "example.com"), 0);
}

// ---- the stream cache ----

TEST(Streams, TheLeastUsedOldestUnpinnedStreamMakesRoom)
{
    nl_global *global = nullptr;
    ASSERT_EQ(nlstdgg(&global, 0), 0);
    nng_client *c = nng_client_new(global);
    // The number asked for is cut down to the largest size of the cache, 64.
    ASSERT_EQ(nngsini_init_streams(c, 100), 0);
    EXPECT_EQ(c->streams->capacity, 64u);
    nngsdei_deinit_streams(c);
    ASSERT_EQ(nngsini_init_streams(c, 3), 0);
    // Overwrites all three entries, so that every case starts from known values. This is needed
    // because a call that makes room changes the entry it takes.
    auto fill = [&](std::vector<uint32_t> stamps, std::vector<int32_t> counts, std::vector<uint32_t> pins) {
        for (size_t i = 0; i < 3; ++i) {
            nng_stream &s = c->streams->entries[i];
            s = nng_stream{};
            s.flags = NNG_OPEN; // not connected: closing it touches no socket
            s.address = "a" + std::to_string(i);
            s.stamp = stamps[i];
            s.messages = counts[i];
            s.pins = pins[i];
        }
    };
    const std::string fourth = "a3";
    // The second stream has fewer messages than the first, 2 against 5, but its stamp is the same
    // and not lower. A stream replaces the candidate only when both values are lower, so the first
    // stays chosen.
    fill({7, 7, 7}, {5, 2, 9}, {0, 0, 0});
    nng_stream *got = nngsgts_get_stream_cache(c, &fourth);
    EXPECT_EQ(got, &c->streams->entries[0]) << "stamps must be lower too";
    // From the first entry to the last both values fall, 30, 20, 10 and 9, 5, 1, so the choice
    // moves along to the third.
    fill({30, 20, 10}, {9, 5, 1}, {0, 0, 0});
    EXPECT_EQ(nngsgts_get_stream_cache(c, &fourth), &c->streams->entries[2]);
    fill({30, 20, 10}, {9, 5, 1}, {0, 0, 0});
    const std::string second = "a1";
    EXPECT_EQ(nngsgts_get_stream_cache(c, &second), &c->streams->entries[1]) << "an open stream is reused";
    // Pins outrank the other values: with every stream pinned none may be closed, and the caller
    // gets 1 with the reason in the trace.
    fill({1, 1, 1}, {1, 1, 1}, {1, 1, 1});
    std::FILE *trace = std::tmpfile();
    c->trace = trace;
    c->trace_level = 1;
    nng_stream *none = nullptr;
    EXPECT_EQ(nngsget_get_stream(c, fourth, &none), 1);
    // The same file is written by the client and read by the test, and C requires a repositioning
    // call between writing and reading.
    std::rewind(trace);
    char line[128] = {};
    ASSERT_NE(std::fgets(line, sizeof line, trace), nullptr);
    EXPECT_STREQ(line, "no streams available, cache is full and pinned\n");
    std::fclose(trace);
    // The client outlives the file, so it must not keep the pointer for whatever it does while it
    // is freed.
    c->trace = nullptr;
    // Resets the entries made by fill(), so that the client finds neither open nor pinned streams
    // when it is freed.
    for (nng_stream &s : c->streams->entries)
        s = nng_stream{};
    // Hundredths of a second are rounded to the nearest second: 149 gives 1 and 150 gives 2.
    EXPECT_EQ(nngs_wait_seconds(149), 1u);
    EXPECT_EQ(nngs_wait_seconds(150), 2u);
    EXPECT_EQ(nngs_wait_seconds(0), 0u);
    nng_client_free(c);
    nlstdstp(global);
}

TEST(WellKnown, TablesAndTheJoinedListComeOutAsGiven)
{
    nng_client c;
    nngwk_list list;
    std::FILE *trace = std::tmpfile();
    c.trace = trace;
    // An unknown protocol is reported and left out but does not make the call fail, so two entries
    // remain of three. The nmp entry comes out first although tcp was asked for first.
    ASSERT_EQ(nngwkmwktab(&c, {"tcp", "xyz", "nmp"}, &list, 0), 0);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].protocol, "nmp");
    ASSERT_EQ(list[1].addresses.size(), 5u);
    // The five hosts are numbered from 0, so the last one ends in 4.
    EXPECT_EQ(list[1].addresses[4],
              "(DESCRIPTION=(CONNECT_DATA=(RPC=ON))(ADDRESS=(PROTOCOL=tcp)(HOST=zqnnamesrvr4)(PORT=1575)))");
    EXPECT_EQ(list[0].addresses[0],
              "(DESCRIPTION=(CONNECT_DATA=(RPC=ON))(ADDRESS=(PROTOCOL=nmp)(SERVER=ZQNNAMESRVR0)(PIPE=qnames)))");
    std::rewind(trace);
    char line[64] = {};
    ASSERT_NE(std::fgets(line, sizeof line, trace), nullptr);
    // The position in the message counts from 1: "xyz" is the second of the three protocols.
    EXPECT_STREQ(line, "bad protocol stack i = 2\n");
    std::fclose(trace);
    c.trace = nullptr;
    nngwk_list partial;
    // There is no partial address for ipc, so it gets no entry at all, not an empty one.
    ASSERT_EQ(nngwkgpad(&c, {"ipc", "tcp"}, &partial), 0);
    ASSERT_EQ(partial.size(), 1u);
    EXPECT_EQ(partial[0].addresses[0], "(ADDRESS=(PARTIAL=yes)(PROTOCOL=tcp))");
    // The addresses of all protocols are joined in the order of the list. The enclosing
    // ADDRESS_LIST appears from two addresses on; a single address is returned as it is.
    nngwk_list two = {{"tcp", {"(A=1)", "(A=2)"}}, {"nmp", {"(A=3)"}}};
    EXPECT_EQ(nngwkjal_join_address_list(two), "(ADDRESS_LIST=(A=1)(A=2)(A=3))");
    EXPECT_EQ(nngwkjal_join_address_list({{"tcp", {"(A=1)"}}}), "(A=1)");
}

// ---- name servers on loopback ----

int32_t fd_read(void *user, uint8_t *bytes, size_t n)
{
    // Collects pieces until all n bytes are there, because a socket may deliver a message in
    // parts. The five seconds apply to each wait for data, not to the whole read. Waiting too long
    // gives 12535, and a closed or failed connection gives 12537.
    const int fd = *static_cast<int *>(user);
    while (n > 0) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0)
            return 12535;
        const long got = net_tcp_recv(fd, bytes, n);
        if (got <= 0)
            return 12537;
        bytes += got;
        n -= static_cast<size_t>(got);
    }
    return 0;
}
// Anything short of a complete send counts as a failure; the rest is not sent later.
int32_t fd_write(void *user, const uint8_t *bytes, size_t n)
{
    return net_tcp_send(*static_cast<int *>(user), bytes, n) == static_cast<long>(n) ? 0 : 12547;
}

// A name server on a loopback port: each request it reads goes to the behaviour, which answers
// (or not) through `answer`.
class TestNameServer {
public:
    using answer_fn = std::function<void(nng_msg *reply)>;
    using behaviour = std::function<void(nng_client *, const nng_msg &request, const answer_fn &answer)>;
    // The socket is listening before the constructor returns, so a client may connect at once,
    // even if the thread has not yet run. Port 0 lets the system choose a free port, which is then
    // found in port_. The thread is started last because run() uses everything set up before it.
    explicit TestNameServer(behaviour b) : behaviour_(std::move(b))
    {
        EXPECT_EQ(net_tcp_listen("127.0.0.1", 0, &listen_, &port_), 0);
        nlstdgg(&global_, 0);
        client_ = nng_client_new(global_);
        nngtini_init_msg(client_, 4);
        thread_ = std::thread([this] { run(); });
    }
    // The thread must have ended before the socket and the client go, since it uses both. It looks
    // at stop_ after each wait of at most 50 milliseconds, so joining is quick unless a read is
    // under way.
    ~TestNameServer()
    {
        stop_ = true;
        thread_.join();
        net_tcp_close(listen_);
        nng_client_free(client_);
        nlstdstp(global_);
    }
    std::string address() const
    {
        return "(ADDRESS=(PROTOCOL=tcp)(HOST=127.0.0.1)(PORT=" + std::to_string(port_) + "))";
    }
    // Read by the test while the server's thread is counting, hence the atomic.
    int requests() const { return requests_; }

private:
    void run()
    {
        // The streams and descriptors are held through pointers because each coder keeps the
        // address of its descriptor, and that address must not change when the vectors grow.
        std::vector<std::unique_ptr<nng_stream>> streams;
        std::vector<std::unique_ptr<int>> fds;
        while (!stop_) {
            // Built anew in every round, since connections come and go. The listener is at index
            // 0, so stream i stands at i + 1.
            std::vector<pollfd> polls{{listen_, POLLIN, 0}};
            for (auto &s : streams)
                polls.push_back({s->fd, POLLIN, 0});
            if (poll(polls.data(), polls.size(), 50) <= 0)
                continue;
            if (polls[0].revents) {
                int fd = -1;
                if (net_tcp_accept(listen_, &fd) == 0) {
                    auto s = std::make_unique<nng_stream>();
                    fds.push_back(std::make_unique<int>(fd));
                    npl_open(global_, fd_read, fd_write, memory_flush, fds.back().get(), &s->coder);
                    s->fd = fd;
                    s->flags = NNG_CONNECTED | NNG_OPEN;
                    // Appending is harmless to the loop below: it runs over polls, which does not
                    // yet contain this stream, and the positions of the others do not change.
                    streams.push_back(std::move(s));
                }
            }
            for (size_t i = 1; i < polls.size(); ++i) {
                if (!polls[i].revents)
                    continue;
                nng_stream *s = streams[i - 1].get();
                int32_t error = 0;
                uint16_t flags = 0, id = 0;
                nng_msg *request = nngtgma_get_msg_asn(client_, s, &error, &flags, &id);
                // A refused message gets no answer here. If the reader closed the stream over it,
                // the loop further down removes the stream.
                if (!request)
                    continue;
                // Counted before the behaviour runs, so a test that has received its answer also
                // finds the request in requests().
                ++requests_;
                behaviour_(client_, *request, [&](nng_msg *reply) { nngtpma_put_msg_asn(client_, s, reply); });
                nngtrms_release_msg(client_, request);
            }
            // Closed streams are removed after the poll results have been dealt with. Doing it
            // earlier would shift the streams against their entries in polls.
            for (size_t i = 0; i < streams.size();)
                if (!(streams[i]->flags & NNG_OPEN))
                    streams.erase(streams.begin() + static_cast<long>(i));
                else
                    ++i;
        }
        for (auto &s : streams)
            nngscls_close_stream(client_, s.get(), 2);
    }
    behaviour behaviour_;
    int listen_ = -1, port_ = 0;
    nl_global *global_ = nullptr;
    nng_client *client_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
};

// A reply to a query: one object whose records are (type name, address) pairs.
nng_msg *reply_to(nng_client *c, const nng_msg &request, uint16_t id,
                  const std::vector<std::pair<std::string, std::string>> &records, uint8_t rcode = 0)
{
    // The identifier is a separate argument so that a test can send a reply that does not fit the
    // request. Name, type and desired types are repeated from the request. Without records the
    // answer section stays empty. The caller releases the message.
    nng_msg *m = nngtnms_new_msg(c, id, request.type, rcode, NNG_AUTHORITATIVE_ANSWER);
    m->name = request.name;
    m->desired = request.desired;
    if (!records.empty()) {
        nng_object *o = nngtaob_add_object(c, &m->answer);
        o->name = request.name;
        for (const auto &[type, text] : records) {
            nng_rr *r = nngtarr_add_rr(c, o);
            r->code = nngttbn_type_by_name(type.data(), type.size());
            if (r->code == 7)
                r->type_name = type;
            if (type == "host.nm.omd")
                nngtntv_new_text_value(c, NNG_TEXT, text.data(), text.size(), &r->data);
            else
                nngtnav_new_addr_value(c, text.data(), text.size(), &r->data);
        }
    }
    return m;
}

// Sends one fitting reply and gives the message back to the pool; answer() writes it at once, so
// it is not needed afterwards.
void answer_with(nng_client *c, const nng_msg &request, const TestNameServer::answer_fn &answer,
                 const std::vector<std::pair<std::string, std::string>> &records, uint8_t rcode = 0)
{
    nng_msg *m = reply_to(c, request, request.id, records, rcode);
    answer(m);
    nngtrms_release_msg(c, m);
}

const char kTarget[] = "(ADDRESS=(HOST=127.0.0.1)(PORT=15999))";

// Runs the adapter from a name to its address against servers in the same process. A test creates
// its servers, writes their addresses into the parameters with servers() and then calls resolve().
class NameServers : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both variables lead to the test's own folder, so a names file or configuration of the
        // machine cannot decide the result.
        setenv("HOME", dir_.str().c_str(), 1);
        setenv("KUB_ADMIN", dir_.str().c_str(), 1);
        ASSERT_EQ(nlstdgg(&global_, 0), 0);
    }
    void TearDown() override { nlstdstp(global_); }
    // Replaces the settings of global_ with the parsed text. It has to come before the first
    // resolve(), which sets the adapter up from them.
    void parameters(const std::string &text)
    {
        nl_params *table = nullptr;
        ASSERT_EQ(nlpaprs(text.data(), text.size(), &table), 0);
        nlstdspt(global_, table);
    }
    // Keeps the order of the list, which is the order in which the servers are tried. The time-out
    // of one second keeps the tests with silent servers short; further settings go into more, one
    // per line.
    void servers(const std::vector<const TestNameServer *> &list, const std::string &more = "")
    {
        std::string text = "names.preferred_servers = (ADDRESS_LIST=";
        for (const TestNameServer *s : list)
            text += s->address();
        parameters(text + ")\nnames.initial_retry_timeout = 1\n" + more);
    }
    // Turns both outcomes into one string, so that a test can compare an address or, for example,
    // "error 409" in the same way.
    std::string resolve(const std::string &name)
    {
        char address[4096] = {};
        const int32_t e = nnf_resolve(global_, name.c_str(), address, sizeof address);
        return e ? "error " + std::to_string(e) : std::string(address);
    }
    double seconds_since(std::chrono::steady_clock::time_point start)
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    TemporaryFolder dir_{"quendal-nameserver"};
    nl_global *global_ = nullptr;
};

TEST_F(NameServers, ASilentFirstServerCostsOneWaitOfTwiceTheRetryTimeout)
{
    TestNameServer silent([](nng_client *, const nng_msg &, const TestNameServer::answer_fn &) {});
    TestNameServer good([](nng_client *c, const nng_msg &request, const TestNameServer::answer_fn &answer) {
        answer_with(c, request, answer, {{"a.smd", kTarget}});
    });
    // With a time-out of 1 the silent server costs 2 seconds. The lower limit of 1.9 leaves room
    // for timer inaccuracy; the upper limit of 3.5 lies below the 4 seconds that a second wait
    // would bring.
    servers({&silent, &good}, "names.request_retries = 1\n");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(resolve("srv"), kTarget);
    const double took = seconds_since(start);
    EXPECT_GE(took, 1.9);
    EXPECT_LT(took, 3.5);
    EXPECT_EQ(silent.requests(), 1);
}

TEST_F(NameServers, TwoRetriesWithoutAnAnswerGive409AfterTwoRounds)
{
    TestNameServer silent([](nng_client *, const nng_msg &, const TestNameServer::answer_fn &) {});
    // Two rounds of 2 seconds make 4, checked as at least 3.9. The setting counts the rounds
    // altogether, so the server sees two requests and not three.
    servers({&silent}, "names.request_retries = 2\n");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(resolve("srv"), "error 409");
    EXPECT_GE(seconds_since(start), 3.9);
    EXPECT_EQ(silent.requests(), 2);
}

TEST_F(NameServers, RepliesThatAreNotTheAnswerAreDroppedAndTypesAreChecked)
{
    TestNameServer spoofing([](nng_client *c, const nng_msg &request, const TestNameServer::answer_fn &answer) {
        // Right in everything but the identifier, and sent first on the same connection. The
        // adapter has to read it, drop it and go on waiting on the same stream for the proper
        // reply. The cast lets 65535 + 1 wrap to 0.
        nng_msg *wrong = reply_to(c, request, static_cast<uint16_t>(request.id + 1), {{"a.smd", "(ADDRESS=(HOST=evil)(PORT=1))"}});
        answer(wrong);
        nngtrms_release_msg(c, wrong);
        answer_with(c, request, answer, {{"a.smd", kTarget}});
    });
    servers({&spoofing});
    EXPECT_EQ(resolve("srv"), kTarget);

    TestNameServer other([](nng_client *c, const nng_msg &request, const TestNameServer::answer_fn &answer) {
        // This reply fits the request and reports success, but its record is of a type that is no
        // address: 408, as opposed to the 406 for a server that answers with return code 1.
        answer_with(c, request, answer, {{"host.nm.omd", "some host"}});
    });
    TestNameServer unknown([](nng_client *c, const nng_msg &request, const TestNameServer::answer_fn &answer) {
        answer_with(c, request, answer, {}, 1);
    });
    // A fresh global makes the adapter read the new server list; otherwise it would keep what it
    // had set up for the server before.
    nlstdstp(global_);
    ASSERT_EQ(nlstdgg(&global_, 0), 0);
    servers({&other});
    EXPECT_EQ(resolve("srv"), "error 408");
    nlstdstp(global_);
    ASSERT_EQ(nlstdgg(&global_, 0), 0);
    servers({&unknown});
    EXPECT_EQ(resolve("srv"), "error 406");
}

TEST_F(NameServers, ANamesFileAnswersBeforeAnyServerIsAsked)
{
    TestNameServer good([](nng_client *c, const nng_msg &request, const TestNameServer::answer_fn &answer) {
        answer_with(c, request, answer, {{"a.smd", kTarget}});
    });
    // The file lies in the folder that SetUp names in the environment, and it is closed at the end
    // of this statement, before the first lookup.
    std::ofstream(dir_.file("kubnames.zqn")) << "srv = (ADDRESS=(HOST=file)(PORT=1))\n";
    servers({&good});
    EXPECT_EQ(resolve("srv"), "(ADDRESS=(HOST=file)(PORT=1))");
    EXPECT_EQ(good.requests(), 0);
    // A name that is missing from the file goes on to the server, so the two sources complement
    // each other.
    EXPECT_EQ(resolve("other"), kTarget);
    EXPECT_EQ(good.requests(), 1);
}

TEST_F(NameServers, WithoutConfiguredServersNoneIsAsked)
{
    // The well-known names are not tried unless names.well_known_servers turns them on; any
    // host could take those names. (Turning them on is not tried here: the tests stay on
    // loopback.)
    EXPECT_EQ(resolve("srv"), "error 406");
    // Listing the default addresses does not contact them, so this can be checked without leaving
    // the machine.
    const std::vector<std::string> known = nngwk_default_addresses(nullptr);
    ASSERT_EQ(known.size(), 5u);
    EXPECT_NE(known[0].find("(HOST=zqnnamesrvr0)(PORT=1575)"), std::string::npos);
}

TEST_F(NameServers, TheConfigurationTakesDefaultsOutsideItsRanges)
{
    struct row {
        const char *parameters;
        int32_t result;
        // The code left as the last error after the set-up. A number outside its range leaves 501
        // although the set-up succeeds with the default; a bad domain or server list makes the
        // set-up itself fail, and both values agree.
        int32_t warning;
    };
    const row rows[] = {
        {"names.initial_retry_timeout = 0\n", 0, 0},
        {"names.initial_retry_timeout = 601\n", 0, 501},
        {"names.request_retries = 6\n", 0, 501},
        {"names.message_pool_start_size = 2\n", 0, 501},
        {"names.request_retries = many\n", 0, 501},
        {"names.default_domain = dom.\n", 411, 411},
        {"names.default_domain = a..b\n", 411, 411},
        {"names.preferred_servers = (HOST=x)\n", 410, 410},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.parameters);
        // Each row needs its own global, so that neither the finished set-up nor the last error of
        // the previous row is carried over.
        nlstdstp(global_);
        ASSERT_EQ(nlstdgg(&global_, 0), 0);
        parameters(r.parameters);
        EXPECT_EQ(nncpcin_maybe_init(global_), r.result);
        int32_t facility = 0, code = 0;
        nlerlast(global_, &facility, &code);
        EXPECT_EQ(code, r.warning);
    }
}

TEST_F(NameServers, TwoAnswersMakeOneDescriptionList)
{
    const std::string a = "(ADDRESS=(HOST=127.0.0.1)(PORT=1))", b = "(ADDRESS=(HOST=127.0.0.1)(PORT=2))";
    // The behaviour runs on the server's thread and uses a and b by reference. They are declared
    // before the server and so outlive it.
    TestNameServer two([&](nng_client *c, const nng_msg &request, const TestNameServer::answer_fn &answer) {
        answer_with(c, request, answer, {{"a.smd", a}, {"a.smd", b}});
    });
    servers({&two});
    const std::string list = resolve("srv");
    EXPECT_EQ(list, "(DESCRIPTION_LIST=" + a + b + ")");
    // The 19 are the 18 characters of "(DESCRIPTION_LIST=" and the closing parenthesis, so nothing
    // else has been added to the two addresses.
    EXPECT_EQ(list.size(), 19 + a.size() + b.size());
}

TEST_F(NameServers, NumberParametersKeepToTheirRanges)
{
    struct row {
        const char *text;
        uint32_t value;
        bool warned;
    };
    // The retry time-out in seconds (1 to 600, default 15) and the retries (1 to 5, default 1).
    const row rows[] = {{"0", 15, false}, {"601", 15, true}, {"600", 600, false}, {"1", 1, false},
                        {"x", 15, true}, {"-3", 15, true}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.text);
        nlstdstp(global_);
        ASSERT_EQ(nlstdgg(&global_, 0), 0);
        parameters(std::string("names.initial_retry_timeout = ") + r.text + "\nnames.request_retries = 6\n");
        EXPECT_EQ(nngpgnp_get_number_param(global_, "names.initial_retry_timeout", 15, 1, 600, NNC_FACILITY, 501) * 100,
                  r.value * 100);
        // The last error has to be read between the two calls, because the second one leaves a 501
        // of its own: 6 retries are above the limit of 5 and give the default of 1.
        int32_t facility = 0, code = 0;
        nlerlast(global_, &facility, &code);
        EXPECT_EQ(code, r.warned ? 501 : 0);
        EXPECT_EQ(nngpgnp_get_number_param(global_, "names.request_retries", 1, 1, 5, NNC_FACILITY, 501), 1u);
        nlerlast(global_, &facility, &code);
        EXPECT_EQ(code, 501);
    }
}

TEST_F(NameServers, ParameterFailuresAreRaisedOrTakenOffTheirRecord)
{
    nl_param_error record;
    EXPECT_EQ(nngpper_raise_param_error(global_, &record), 0) << "an empty record raises nothing";
    EXPECT_EQ(nngppop_pop_param_error(&record), 0);
    // The record works as a stack. Raising reports the newest entry, 409, and leaves it in place;
    // popping returns the newest and removes it, so 409 comes before 408.
    record.entries[record.count++] = {408, NL_PARAMETER_FACILITY, 1};
    record.entries[record.count++] = {409, NL_PARAMETER_FACILITY, 1};
    EXPECT_EQ(nngpper_raise_param_error(global_, &record), 409);
    int32_t facility = 0, code = 0;
    nlerlast(global_, &facility, &code);
    EXPECT_EQ(code, 409);
    EXPECT_EQ(facility, NL_PARAMETER_FACILITY);
    EXPECT_EQ(nngppop_pop_param_error(&record), 409);
    EXPECT_EQ(nngppop_pop_param_error(&record), 408);
    EXPECT_EQ(record.count, 0u);
}

TEST_F(NameServers, WellKnownHostsComeOnlyFromTheHostDatabase)
{
    std::FILE *trace = std::tmpfile();
    // The trace goes to a file through the global, and at level 6 the failed lookup writes its
    // line there.
    nldtset(global_, trace, 6);
    nng_client *c = nng_client_new(global_);
    nngwk_list list;
    // No host of the well-known name here, and no well-known entry for "ipc" at all.
    EXPECT_EQ(nngwkmnswk(c, {"tcp", "ipc"}, &list), -1);
    EXPECT_TRUE(list.empty());
    nng_client_free(c);
    std::rewind(trace);
    char line[200];
    ASSERT_NE(std::fgets(line, sizeof line, trace), nullptr);
    EXPECT_STREQ(line, "nngwkmnswk[440]: Unable to obtain WK address\n");
    // A single line for two protocols: the one without a well-known entry passes silently.
    EXPECT_EQ(std::fgets(line, sizeof line, trace), nullptr);
    // The global lives on until TearDown, so it is detached from the file before that is closed.
    nldtset(global_, nullptr, 0);
    std::fclose(trace);
    std::string host;
    EXPECT_EQ(nsmhwk("tcp", "localhost", &host), 0);
    EXPECT_EQ(host, "localhost");
    // The host alone is not enough: localhost exists, but the lookup by host database is refused
    // for nmp.
    EXPECT_EQ(nsmhwk("nmp", "localhost", &host), 12545);
}

// A name server on the daemon side of the client services: calls of the remote-procedure form
// arrive through the client context's handler table.
class RpcNameServer {
public:
    // The stream cache is needed besides the message pool, as run() uses its first entry. The
    // handler is registered under 101 before the thread starts, so the first call already finds
    // it.
    RpcNameServer()
    {
        EXPECT_EQ(net_tcp_listen("127.0.0.1", 0, &listen_, &port_), 0);
        nlstdgg(&global_, 0);
        client_ = nng_client_new(global_);
        nngtini_init_msg(client_, 4);
        nngsini_init_streams(client_, 4);
        client_->handlers.push_back({101, answer});
        thread_ = std::thread([this] { run(); });
    }
    ~RpcNameServer()
    {
        stop_ = true;
        thread_.join();
        net_tcp_close(listen_);
        nng_client_free(client_);
        nlstdstp(global_);
    }
    // RPC=ON in the connect data makes the adapter use the remote-procedure form; the plain server
    // above leaves it out.
    std::string address() const
    {
        return "(DESCRIPTION=(CONNECT_DATA=(RPC=ON))(ADDRESS=(PROTOCOL=tcp)(HOST=127.0.0.1)(PORT=" +
               std::to_string(port_) + ")))";
    }
    // Static because the handler is a plain function that is not given the server object.
    static int calls;

private:
    // Fills a message from the pool with the arguments of the call and replies if they are the
    // expected query. Whatever happens, the call is ended and the message released; an unexpected
    // query thus gets no reply, which the test sees as a failed lookup.
    static void answer(nng_client *c, ncr_call *call, ncr_binding *, nng_stream *)
    {
        nng_msg *request = nngtnms_new_msg(c, 0, NNG_QUERY, 0, 0);
        nng_rpc_arguments in;
        in.message = request;
        in.client = c;
        // The order of the conditions matters: the message is looked at after it has been received
        // without error, and the second desired type after the count has been found to be 2.
        if (ncr_receive_request(call, nngtmrs_marshal_msg, &in) == 0 && request->name == "srv.example.com" &&
            request->desired.size() == 2 && request->desired[1].name == "V1ADDR.NPD.OMD") {
            ++calls;
            nng_msg *reply = reply_to(c, *request, request->id, {{"a.smd", kTarget}});
            nng_rpc_arguments out;
            // The type is passed beside the message because marshalling changes the type field for
            // a time; the check below makes sure that it has been put back.
            out.type = reply->type;
            out.message = reply;
            ncr_send_reply(call, nngtmrs_marshal_msg, &out);
            EXPECT_EQ(reply->type, NNG_QUERY) << "the true type comes back after marshalling";
            nngtrms_release_msg(c, reply);
        }
        ncr_end_call(call);
        nngtrms_release_msg(c, request);
    }
    void run()
    {
        // This server has one stream. A new connection takes the place of the earlier one, which
        // is closed before its entry is overwritten.
        nng_stream &s = client_->streams->entries[0];
        while (!stop_) {
            std::vector<pollfd> polls{{listen_, POLLIN, 0}};
            if (s.flags & NNG_OPEN)
                polls.push_back({s.fd, POLLIN, 0});
            if (poll(polls.data(), polls.size(), 50) <= 0)
                continue;
            if (polls[0].revents) {
                int fd = -1;
                if (net_tcp_accept(listen_, &fd) == 0) {
                    nngscls_close_stream(client_, &s, 2);
                    s = nng_stream{};
                    s.fd = fd;
                    s.flags = NNG_CONNECTED | NNG_OPEN | NNG_RPC;
                }
                // The poll results belong to the old descriptor, so the list is built again before
                // the new stream is read.
                continue;
            }
            // Poll has reported something and it was not the listener, so the stream has data
            // waiting.
            nngshdc_handle_call(client_, &s, 2);
        }
    }
    int listen_ = -1, port_ = 0;
    nl_global *global_ = nullptr;
    nng_client *client_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
};
int RpcNameServer::calls = 0;

TEST_F(NameServers, TheRemoteProcedureFormCarriesTheQueryToADaemonSideServer)
{
    RpcNameServer server;
    parameters("names.preferred_servers = " + server.address() + "\nnames.initial_retry_timeout = 5\n");
    EXPECT_EQ(resolve("srv.example.com"), kTarget);
    EXPECT_EQ(resolve("srv.example.com"), kTarget) << "the stream and its binding are used again";
    EXPECT_EQ(RpcNameServer::calls, 2);

    // A response without an open call of its identifier is not sent.
    nng_client *c = nng_client_new(global_);
    nngtini_init_msg(c, 2);
    nng_stream stream;
    stream.flags = NNG_CONNECTED | NNG_OPEN | NNG_RPC;
    // A connected pair of local sockets lets the test look at the far end and see whether anything
    // was written.
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    stream.fd = fds[0];
    nng_msg *response = nngtnms_new_msg(c, 5, NNG_DELETE, 0, 0);
    EXPECT_EQ(nngtpmr_put_msg_rpc(c, &stream, response), 1004);
    pollfd p{fds[1], POLLIN, 0};
    // A wait of 0 returns at once, and the result 0 means that the far end has nothing to read.
    EXPECT_EQ(poll(&p, 1, 0), 0) << "nothing was sent";
    nngtrms_release_msg(c, response);
    nngscls_close_stream(c, &stream, 2);
    net_tcp_close(fds[1]);
    nng_client_free(c);
}

// A name server written on pyasn1 from its own schema of the messages: it decodes our query
// and encodes the reply that the adapter reads.
TEST_F(NameServers, APyasn1NameServerAnswersTheAdapter)
{
    // The script prints its port, accepts one connection, answers one query with the address from
    // its command line and then waits in recv until the adapter hangs up.
    const std::string script = dir_.file("server.py");
    std::ofstream(script) << R"PY(
import socket, sys
from pyasn1.codec.ber import decoder, encoder
from pyasn1.type import univ, namedtype, tag

def app(n, cons=False):
    return tag.Tag(tag.tagClassApplication, tag.tagFormatConstructed if cons else tag.tagFormatSimple, n)
def ctx(n, cons=False):
    return tag.Tag(tag.tagClassContext, tag.tagFormatConstructed if cons else tag.tagFormatSimple, n)

class Name(univ.OctetString):
    tagSet = univ.OctetString.tagSet.tagImplicitly(app(7))
class Addr(univ.Sequence):
    tagSet = univ.Sequence.tagSet.tagImplicitly(app(4, True))
    componentType = namedtype.NamedTypes(
        namedtype.NamedType('text', univ.OctetString()),
        namedtype.NamedType('cost', univ.Integer()),
        namedtype.NamedType('rtt', univ.Integer()))
class Record(univ.Sequence):
    tagSet = univ.Sequence.tagSet.tagImplicitly(app(120, True))
    componentType = namedtype.NamedTypes(
        namedtype.NamedType('code', univ.Integer()),
        namedtype.OptionalNamedType('typeName', Name()),
        namedtype.NamedType('flags', univ.Integer().subtype(implicitTag=ctx(0))),
        namedtype.NamedType('data', Addr()))
class Records(univ.SequenceOf):
    tagSet = univ.SequenceOf.tagSet.tagImplicitly(ctx(1, True))
    componentType = Record()
class Object(univ.Sequence):
    tagSet = univ.Sequence.tagSet.tagImplicitly(ctx(7, True))
    componentType = namedtype.NamedTypes(
        namedtype.NamedType('name', Name()),
        namedtype.NamedType('ttl', univ.Integer().subtype(implicitTag=app(121))),
        namedtype.NamedType('flags', univ.Integer().subtype(implicitTag=ctx(0))),
        namedtype.NamedType('records', Records()))
class Objects(univ.SequenceOf):
    tagSet = univ.SequenceOf.tagSet.tagImplicitly(ctx(6, True))
    componentType = Object()
class Desired(univ.Choice):
    componentType = namedtype.NamedTypes(
        namedtype.NamedType('code', univ.Integer()),
        namedtype.NamedType('name', Name()))
class DesiredTypes(univ.SequenceOf):
    tagSet = univ.SequenceOf.tagSet.tagImplicitly(ctx(5, True))
    componentType = Desired()
class Query(univ.Sequence):
    tagSet = univ.Sequence.tagSet.tagImplicitly(app(100, True))
    componentType = namedtype.NamedTypes(*(
        [namedtype.NamedType(f, univ.Integer().subtype(implicitTag=ctx(i)))
         for i, f in enumerate(['myVersion', 'lowVersion', 'id', 'rcode', 'flags'])] +
        [namedtype.NamedType('name', Name()), namedtype.NamedType('desired', DesiredTypes())] +
        [namedtype.NamedType(s, Objects()) for s in ['answer', 'ns', 'extra', 'alias', 'trace']]))

listener = socket.socket()
listener.bind(('127.0.0.1', 0))
listener.listen(1)
print(listener.getsockname()[1], flush=True)
conn, _ = listener.accept()
data = b''
while True:
    data += conn.recv(65536)
    try:
        request, rest = decoder.decode(data, asn1Spec=Query())
        break
    except Exception:
        if len(data) > 65536:
            sys.exit(1)
types = [str(d.getComponent()) if d.getName() == 'code' else bytes(d.getComponent()).decode() for d in request['desired']]
sys.stderr.write('query %s for %s\n' % (bytes(request['name']).decode(), ','.join(types)))
reply = Query()
for f in ['myVersion', 'lowVersion']:
    reply[f] = 5 if f == 'myVersion' else 4
reply['id'] = int(request['id'])
reply['rcode'] = 0
reply['flags'] = 8
reply['name'] = request['name']
for i, d in enumerate(request['desired']):
    reply['desired'].setComponentByPosition(i, d)
record = Record()
record['code'] = 1
record['flags'] = 0
record['data']['text'] = sys.argv[1].encode()
record['data']['cost'] = 0
record['data']['rtt'] = 12
obj = Object()
obj['name'] = request['name']
obj['ttl'] = 3600
obj['flags'] = 2
obj['records'].setComponentByPosition(0, record)
reply['answer'].setComponentByPosition(0, obj)
for s in ['ns', 'extra', 'alias', 'trace']:
    empty = Objects()
    empty.clear()
    reply[s] = empty
conn.sendall(encoder.encode(reply))
conn.recv(1)
)PY";
    // The address is put in quotes because the shell would otherwise take its parentheses as
    // syntax.
    std::FILE *server = popen(("python3 '" + script + "' '" + std::string(kTarget) + "'").c_str(), "r");
    ASSERT_NE(server, nullptr);
    char line[32] = {};
    // Waits until the script prints its port, which it does after it has begun to listen, so the
    // adapter can connect at once. A script that fails early closes the pipe and gives null here.
    ASSERT_NE(std::fgets(line, sizeof line, server), nullptr);
    const int port = std::atoi(line);
    ASSERT_GT(port, 0);
    // The address has no RPC=ON, so the query goes out as a plain message, the form that the
    // script's schema describes.
    parameters("names.preferred_servers = (ADDRESS=(PROTOCOL=tcp)(HOST=127.0.0.1)(PORT=" + std::to_string(port) +
               "))\nnames.initial_retry_timeout = 5\n");
    EXPECT_EQ(resolve("srv.example.com"), kTarget);
    nlstdstp(global_); // closes the stream, which ends the server
    global_ = nullptr;
    // pclose waits for the script to end, and the script waits for the connection to close, so the
    // global has to be stopped first. The status 0 also shows that the script got through without
    // an exception.
    EXPECT_EQ(pclose(server), 0);
    // TearDown stops a global in any case, so it gets a new one.
    ASSERT_EQ(nlstdgg(&global_, 0), 0);
}

} // namespace
