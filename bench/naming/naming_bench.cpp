// 100,000 name-server messages, half queries and half replies, each encoded and decoded: our
// ASN.1 form through the element coder against libtasn1 coding the same messages from the same
// schema (messages.asn). Both sides write every field and read every field back. Ends with
// "ratio libtasn1: X".
#include <benchmark/benchmark.h>
#include <libtasn1.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "netlayer.h"
#include "nng.h"
#include "npl.h"

namespace {

constexpr int kPairs = 50000; // a query and its reply each
// These are arrays, not pointers, so that sizeof less one gives the text length for libtasn1.
// Being static, they can also be pointed to by a message without a copy.
const char kName[] = "payroll.reports.example.com";
const char kType[] = "V1ADDR.NPD.OMD";
const char kAddress[] = "(ADDRESS=(PROTOCOL=tcp)(HOST=reports.example.com)(PORT=15210))";

// ---- ours ----

struct memory {
    std::vector<uint8_t> bytes;
    // Read position; writes append at the end and leave it alone.
    size_t at = 0;
};
// Gives all n bytes or none. With 10 bytes held and the position at 8, a request for 3 returns 9
// and the position stays at 8.
int32_t memory_read(void *user, uint8_t *out, size_t n)
{
    auto *m = static_cast<memory *>(user);
    if (m->bytes.size() - m->at < n)
        return 9;
    std::memcpy(out, m->bytes.data() + m->at, n);
    m->at += n;
    return 0;
}
// Appends to the buffer, which grows as needed, so there is no short write to report.
int32_t memory_write(void *user, const uint8_t *in, size_t n)
{
    static_cast<memory *>(user)->bytes.insert(static_cast<memory *>(user)->bytes.end(), in, in + n);
    return 0;
}
// Written bytes are already in the vector, so there is nothing to push out.
int32_t memory_flush(void *)
{
    return 0;
}

nl_global *g_global = nullptr;
nng_client *g_client = nullptr;
// Its coder is opened by main over g_memory, so whatever is put on this stream can be read back
// from the same buffer.
nng_stream g_stream;
memory g_memory;

// Makes two desired entries, the second with both a code and a name. tasn1_round writes the same
// content as three elements, code 1, code 7 and the name, so a change here needs a matching one
// there.
void fill_query(nng_msg *m)
{
    m->name = kName;
    nngtadt_add_desired_type(g_client, m)->code = 1;
    nng_desired *d = nngtadt_add_desired_type(g_client, m);
    d->code = 7;
    d->name = kType;
}

void fill_reply(nng_msg *m)
{
    // A reply repeats the query's name and desired list and then adds one answer with one record.
    fill_query(m);
    nng_object *o = nngtaob_add_object(g_client, &m->answer);
    o->name = kName;
    o->ttl = 3600;
    o->flags = 2;
    nng_rr *r = nngtarr_add_rr(g_client, o);
    r->code = 7;
    r->type_name = kType;
    r->data.syntax = NNG_ADDR;
    r->data.data = kAddress;
    r->data.rtt = 12;
}

// Builds a message, encodes it into g_memory, releases it, then decodes the bytes into a new
// message and checks that. The encoded bytes stay in g_memory afterwards, which main relies on for
// its comparison.
bool ours_round(uint16_t id, bool reply)
{
    nng_msg *m = nngtnms_new_msg(g_client, id, NNG_QUERY, 0, reply ? NNG_AUTHORITATIVE_ANSWER : NNG_REQUEST);
    if (reply)
        fill_reply(m);
    else
        fill_query(m);
    // Emptying the buffer and rewinding go together: the buffer then holds one message and
    // decoding starts at its first byte. The vector keeps its capacity, so later rounds seldom
    // allocate.
    g_memory.bytes.clear();
    g_memory.at = 0;
    const bool sent = nngtpma_put_msg_asn(g_client, &g_stream, m) == 0;
    nngtrms_release_msg(g_client, m);
    int32_t error = 0;
    uint16_t flags = 0, got_id = 0;
    nng_msg *back = sent ? nngtgma_get_msg_asn(g_client, &g_stream, &error, &flags, &got_id) : nullptr;
    // The check covers the id and the counts: two desired entries, and one answer for a reply or
    // none for a query.
    const bool ok = back && back->id == id && back->desired.size() == 2 && back->answer.items.size() == (reply ? 1u : 0u);
    nngtrms_release_msg(g_client, back);
    return ok;
}

// Each pass codes a query and a reply under the same id. The highest is 49,999, which fits the
// 16-bit id.
void BM_OursMessages(benchmark::State &state)
{
    for (auto _ : state)
        for (int i = 0; i < kPairs; ++i)
            if (!ours_round(static_cast<uint16_t>(i), false) || !ours_round(static_cast<uint16_t>(i), true)) {
                state.SkipWithError("our coder failed");
                return;
            }
}

// ---- libtasn1 ----

asn1_node g_definitions = nullptr;
// Room for one encoded message, reused by each round; only the first g_der_length bytes belong to
// the latest one.
std::vector<uint8_t> g_der(4096);
int g_der_length = 0;

bool w(asn1_node node, const char *name, const void *value, int length)
{
    return asn1_write_value(node, name, value, length) == ASN1_SUCCESS;
}
// With length 0, libtasn1 takes an integer's value as null-terminated decimal text, hence the
// conversion to a string.
bool wi(asn1_node node, const char *name, long value)
{
    const std::string text = std::to_string(value);
    return w(node, name, text.c_str(), 0);
}

bool tasn1_round(uint16_t id, bool reply)
{
    asn1_node q = nullptr;
    if (asn1_create_element(g_definitions, "Naming.Query", &q) != ASN1_SUCCESS)
        return false;
    // Writing "NEW" appends an element to a list and ?LAST then addresses it. A desired element is
    // a choice, so its alternative, code or name, must be selected before the value is written.
    // The chain stops at the first failure.
    bool ok = wi(q, "myVersion", 5) && wi(q, "lowVersion", 4) && wi(q, "id", id) && wi(q, "rcode", 0) &&
              wi(q, "flags", reply ? NNG_AUTHORITATIVE_ANSWER : NNG_REQUEST) && w(q, "name", kName, sizeof kName - 1) &&
              w(q, "desired", "NEW", 1) && w(q, "desired.?LAST", "code", 1) && wi(q, "desired.?LAST.code", 1) &&
              w(q, "desired", "NEW", 1) && w(q, "desired.?LAST", "code", 1) && wi(q, "desired.?LAST.code", 7) &&
              w(q, "desired", "NEW", 1) && w(q, "desired.?LAST", "name", 1) &&
              w(q, "desired.?LAST.name", kType, sizeof kType - 1);
    // The record's flags and cost are written as zero although fill_reply does not set them,
    // because the encoding must match ours byte for byte.
    if (ok && reply)
        ok = w(q, "answer", "NEW", 1) && w(q, "answer.?LAST.name", kName, sizeof kName - 1) &&
             wi(q, "answer.?LAST.ttl", 3600) && wi(q, "answer.?LAST.flags", 2) &&
             w(q, "answer.?LAST.records", "NEW", 1) && wi(q, "answer.?LAST.records.?LAST.code", 7) &&
             w(q, "answer.?LAST.records.?LAST.typeName", kType, sizeof kType - 1) &&
             wi(q, "answer.?LAST.records.?LAST.flags", 0) &&
             w(q, "answer.?LAST.records.?LAST.data.text", kAddress, sizeof kAddress - 1) &&
             wi(q, "answer.?LAST.records.?LAST.data.cost", 0) && wi(q, "answer.?LAST.records.?LAST.data.rtt", 12);
    // Goes in as the room in the buffer and comes back as the number of bytes written.
    int length = static_cast<int>(g_der.size());
    char error[ASN1_MAX_ERROR_DESCRIPTION_SIZE];
    ok = ok && asn1_der_coding(q, "", g_der.data(), &length, error) == ASN1_SUCCESS;
    // Deleted before the result is looked at, so a failed write or encoding does not leave the
    // structure behind.
    asn1_delete_structure(&q);
    if (!ok)
        return false;
    g_der_length = length;
    // Decoding fills an empty structure of the schema's type, so a fresh one is made.
    asn1_node back = nullptr;
    if (asn1_create_element(g_definitions, "Naming.Query", &back) != ASN1_SUCCESS)
        return false;
    ok = asn1_der_decoding(&back, g_der.data(), length, error) == ASN1_SUCCESS;
    // Read every field back, as our reader does.
    char text[256];
    int size = 0;
    auto r = [&](const char *name) {
        // The size is the room on entry and the value's length on return, so it must be reset for
        // each read. Otherwise the 1 byte of a small id would be taken as the room for the 27-byte
        // name that follows, and that read would fail.
        size = sizeof text;
        return asn1_read_value(back, name, text, &size) == ASN1_SUCCESS;
    };
    // List elements count from 1 here, and the three desired elements are those written above.
    ok = ok && r("myVersion") && r("lowVersion") && r("id") && r("rcode") && r("flags") && r("name") &&
         r("desired.?1.code") && r("desired.?2.code") && r("desired.?3.name");
    if (ok && reply)
        ok = r("answer.?1.name") && r("answer.?1.ttl") && r("answer.?1.flags") && r("answer.?1.records.?1.code") &&
             r("answer.?1.records.?1.typeName") && r("answer.?1.records.?1.flags") &&
             r("answer.?1.records.?1.data.text") && r("answer.?1.records.?1.data.cost") &&
             r("answer.?1.records.?1.data.rtt");
    asn1_delete_structure(&back);
    return ok;
}

void BM_Tasn1Messages(benchmark::State &state)
{
    for (auto _ : state)
        for (int i = 0; i < kPairs; ++i)
            if (!tasn1_round(static_cast<uint16_t>(i), false) || !tasn1_round(static_cast<uint16_t>(i), true)) {
                state.SkipWithError("libtasn1 failed");
                return;
            }
}

// One iteration is already 100,000 messages.
BENCHMARK(BM_OursMessages)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tasn1Messages)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    char error[ASN1_MAX_ERROR_DESCRIPTION_SIZE];
    // The schema is parsed once, outside the timing; tasn1_round creates its structures from this
    // tree.
    if (asn1_parser2tree(NAMING_SCHEMA, &g_definitions, error) != ASN1_SUCCESS) {
        std::fprintf(stderr, "bench_naming: schema: %s\n", error);
        return 1;
    }
    // Each step needs the one before: the global, the client made on it, its message set-up, then
    // the coder over g_memory. The first failure stops the chain.
    if (nlstdgg(&g_global, 0) != 0 || !(g_client = nng_client_new(g_global)) || nngtini_init_msg(g_client, 4) ||
        npl_open(g_global, memory_read, memory_write, memory_flush, &g_memory, &g_stream.coder)) {
        std::fprintf(stderr, "bench_naming: no coder\n");
        return 1;
    }
    // The stream is marked connected and open by hand, since its bytes go to memory and no
    // connection is made.
    g_stream.flags = NNG_CONNECTED | NNG_OPEN;
    // Both sides must write the same bytes, or the comparison means nothing.
    if (!tasn1_round(7, true) || !ours_round(7, true)) {
        std::fprintf(stderr, "bench_naming: a coder failed\n");
        return 1;
    }
    // Decoding only moved the read position, so g_memory still holds the whole reply with id 7.
    // The DER buffer has a fixed size and must be cut to its used length first.
    if (g_memory.bytes != std::vector<uint8_t>(g_der.begin(), g_der.begin() + g_der_length)) {
        std::fprintf(stderr, "bench_naming: the two coders wrote different bytes\n");
        for (uint8_t b : g_memory.bytes)
            std::fprintf(stderr, "%02x", b);
        std::fprintf(stderr, "\n");
        for (int i = 0; i < g_der_length; ++i)
            std::fprintf(stderr, "%02x", g_der[static_cast<size_t>(i)]);
        std::fprintf(stderr, "\n");
        return 1;
    }
    RatioReporter::initialise(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.ratio("libtasn1", "BM_Tasn1Messages", "BM_OursMessages");
    // The stream is closed while its client still exists, and the client is freed before the
    // global it was made from.
    nngscls_close_stream(g_client, &g_stream, 2);
    nng_client_free(g_client);
    nlstdstp(g_global);
    asn1_delete_structure(&g_definitions);
    return 0;
}
