// The ASN.1 element coder against published encodings, openssl's parser and pyasn1: golden
// headers and integers, round trips, and the headers a reader must refuse before it allocates.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "netlayer.h"
#include "npl.h"
#include "run_command.h"
#include "temporary_folder.h"

namespace {

// Drives one coder over an in-memory stream: the write callback appends to `out`, and the read
// callback consumes `in` from offset `at`. Tests compare `out` with expected bytes or copy it to
// `in`, so the same coder reads back what it wrote. The fixture owns the stream, the global and
// the coder, and the coder reaches the stream through the user pointer given at open. Numeric
// results such as 311 or 415 are the coder's error codes, and the tests also check which errors
// leave it usable and which end it.
struct memory_stream {
    std::vector<uint8_t> out;
    std::vector<uint8_t> in;
    size_t at = 0;
    int flushes = 0;
};

// All or nothing: with fewer than `n` bytes left it returns the nonzero 9 and leaves `bytes` and
// `at` untouched, so running out of input reaches the coder as a failed read.
int32_t read_fn(void *user, uint8_t *bytes, size_t n)
{
    auto *s = static_cast<memory_stream *>(user);
    // Subtracting, rather than adding `n` to `at`, keeps a huge `n` from wrapping round and
    // passing the check.
    if (s->in.size() - s->at < n)
        return 9;
    std::copy(s->in.begin() + static_cast<long>(s->at), s->in.begin() + static_cast<long>(s->at + n), bytes);
    s->at += n;
    return 0;
}

int32_t write_fn(void *user, const uint8_t *bytes, size_t n)
{
    auto *s = static_cast<memory_stream *>(user);
    s->out.insert(s->out.end(), bytes, bytes + n);
    return 0;
}

int32_t flush_fn(void *user)
{
    ++static_cast<memory_stream *>(user)->flushes;
    return 0;
}

std::string hex(const std::vector<uint8_t> &bytes)
{
    std::string out;
    // Room for a space, two digits and the terminating zero.
    char b[4];
    for (uint8_t v : bytes) {
        std::snprintf(b, sizeof b, "%s%02X", out.empty() ? "" : " ", v);
        out += b;
    }
    return out;
}

std::vector<uint8_t> unhex(const std::string &text)
{
    std::vector<uint8_t> out;
    // Steps three characters per byte, two digits and a separator. "30 80" has five characters, so
    // `i` takes 0 and 3; a lone last digit would be ignored.
    for (size_t i = 0; i + 1 < text.size(); i += 3)
        out.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return out;
}

// Both mask bits are needed, because a descriptor that lacks either one is refused (303 without
// the class, 304 without the tag; see DescriptorsAreChecked).
npl_descriptor tag(uint8_t klass, uint32_t number)
{
    npl_descriptor d;
    d.mask = NPL_CLASS | NPL_TAG;
    d.klass = klass;
    d.tag = number;
    return d;
}

class ElementCoder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The global comes first because the coder is opened on it; TearDown releases them in the
        // opposite order.
        ASSERT_EQ(nlstdgg(&global_, 0), 0);
        ASSERT_EQ(npl_open(global_, read_fn, write_fn, flush_fn, &stream_, &coder_), 0);
    }
    void TearDown() override
    {
        npl_close(coder_);
        nlstdstp(global_);
    }
    // Writes a message of every kind of element, the way the name-server messages nest them.
    void write_sample()
    {
        // Numbers above 30 do not fit in the first tag octet, so 121 takes one further octet (7F
        // 79) and 200 takes two (9F 81 48). The sample thus covers the short and both longer tag
        // forms.
        const npl_descriptor request = tag(NPL_APPLICATION, 121), name = tag(NPL_CONTEXT, 0),
                             big = tag(NPL_CONTEXT, 200);
        ASSERT_EQ(npl_begin_cons(coder_, &request), 0);
        ASSERT_EQ(npl_put_uint(coder_, nullptr, 4000000000u), 0);
        ASSERT_EQ(npl_put_int(coder_, nullptr, -300), 0);
        ASSERT_EQ(npl_begin_cons(coder_, nullptr), 0);
        ASSERT_EQ(npl_put_ia5(coder_, nullptr, "srv.example.com", 15), 0);
        // The descriptor replaces the IA5String tag, so a reader must be given the same descriptor
        // to know the element.
        ASSERT_EQ(npl_put_ia5(coder_, &name, "a.smd", 5), 0);
        ASSERT_EQ(npl_end_cons(coder_, nullptr), 0);
        // 300 bytes need a length of two octets after the 82, unlike the short lengths of the
        // other primitives here.
        const std::vector<uint8_t> blob(300, 0xAB);
        ASSERT_EQ(npl_put_octets(coder_, &big, blob.data(), blob.size()), 0);
        ASSERT_EQ(npl_put_null(coder_, nullptr), 0);
        // Closed with the descriptor it was opened with. The content is 7 + 4 + 26 + 306 + 2 = 345
        // bytes.
        ASSERT_EQ(npl_end_cons(coder_, &request), 0);
        ASSERT_EQ(npl_flush(coder_), 0);
    }
    nl_global *global_ = nullptr;
    memory_stream stream_;
    npl_coder *coder_ = nullptr;
};

TEST_F(ElementCoder, HeadersAndIntegersAreWrittenAsPublished)
{
    const npl_descriptor app121 = tag(NPL_APPLICATION, 121), app7 = tag(NPL_APPLICATION, 7),
                         ctx200 = tag(NPL_CONTEXT, 200);
    struct row {
        const char *what;
        int32_t (*write)(npl_coder *, const npl_descriptor *, size_t);
        const npl_descriptor *d;
        size_t value;
        std::string prefix; // the start of what is written
    };
    const std::vector<uint8_t> bytes(65536, 1);
    // Static, so the lambda below can use it without a capture; a lambda with captures would not
    // convert to the plain function pointer in `row`.
    static const uint8_t *data = nullptr;
    data = bytes.data();
    auto octets = [](npl_coder *c, const npl_descriptor *d, size_t n) { return npl_put_octets(c, d, data, n); };
    auto uint = [](npl_coder *c, const npl_descriptor *d, size_t v) {
        return npl_put_uint(c, d, static_cast<uint32_t>(v));
    };
    // The value travels as a size_t: -5 arrives as a huge unsigned number, and the casts bring it
    // back to -5.
    auto sint = [](npl_coder *c, const npl_descriptor *d, size_t v) {
        return npl_put_int(c, d, static_cast<int32_t>(static_cast<int64_t>(v)));
    };
    // Opens and closes an empty element, which leaves just its header with length 0.
    auto cons = [](npl_coder *c, const npl_descriptor *d, size_t) {
        const int32_t e = npl_begin_cons(c, d);
        return e ? e : npl_end_cons(c, d);
    };
    // Integers are sign and magnitude, with the top bit as the sign: -5 is 85, and -300 is 012C
    // with that bit set, 81 2C. An unsigned value whose top bit is set therefore gets a leading
    // zero octet, so 128 is 00 80. Where octets follow a length, the final 01 is the first content
    // byte.
    const row rows[] = {
        {"application 121 constructed", cons, &app121, 0, "7F 79 00"},
        {"application 7 primitive", octets, &app7, 0, "47 00"},
        {"context 200", octets, &ctx200, 1, "9F 81 48 01 01"},
        {"length 127", octets, nullptr, 127, "04 7F 01"},
        {"length 200", octets, nullptr, 200, "04 81 C8 01"},
        {"length 65536", octets, nullptr, 65536, "04 83 01 00 00 01"},
        {"unsigned 0", uint, nullptr, 0, "02 01 00"},
        {"unsigned 127", uint, nullptr, 127, "02 01 7F"},
        {"unsigned 128", uint, nullptr, 128, "02 02 00 80"},
        {"unsigned 2^31", uint, nullptr, 0x80000000u, "02 05 00 80 00 00 00"},
        {"unsigned max", uint, nullptr, 0xFFFFFFFFu, "02 05 00 FF FF FF FF"},
        {"signed -5", sint, nullptr, static_cast<size_t>(-5), "02 01 85"},
        {"signed -300", sint, nullptr, static_cast<size_t>(-300), "02 02 81 2C"},
        {"signed 300", sint, nullptr, 300, "02 02 01 2C"},
    };
    for (const row &r : rows) {
        // Each row must start at offset 0, or its prefix would be compared with the first row's
        // bytes.
        stream_.out.clear();
        ASSERT_EQ(r.write(coder_, r.d, r.value), 0) << r.what;
        const std::string written = hex(stream_.out);
        EXPECT_EQ(written.substr(0, r.prefix.size()), r.prefix) << r.what;
    }
}

TEST_F(ElementCoder, WhatIsWrittenReadsBack)
{
    write_sample();
    stream_.in = stream_.out;
    const npl_descriptor request = tag(NPL_APPLICATION, 121), name = tag(NPL_CONTEXT, 0), big = tag(NPL_CONTEXT, 200);
    npl_descriptor peeked;
    // The lengths are asked for as well as the class and tag, since both are checked below.
    peeked.mask = NPL_CLASS | NPL_TAG | NPL_HEADER_LENGTH | NPL_CONTENT_LENGTH;
    // Peeking does not consume the header: npl_begin_get_cons reads the same one next.
    ASSERT_EQ(npl_peek_header(coder_, &peeked), 0);
    EXPECT_EQ(peeked.klass, NPL_APPLICATION);
    EXPECT_EQ(peeked.tag, 121u);
    // Two tag octets, 7F 79, and three length octets, 82 01 59, for 345 bytes of content.
    EXPECT_EQ(peeked.header_length, 5u);
    EXPECT_EQ(peeked.content_length + 5, stream_.in.size());
    ASSERT_EQ(npl_begin_get_cons(coder_, &request), 0);
    uint32_t u = 0;
    int32_t i = 0;
    ASSERT_EQ(npl_get_uint(coder_, nullptr, &u), 0);
    EXPECT_EQ(u, 4000000000u);
    ASSERT_EQ(npl_get_int(coder_, nullptr, &i), 0);
    EXPECT_EQ(i, -300);
    ASSERT_EQ(npl_begin_get_cons(coder_, nullptr), 0);
    // The reader supplies the block. The same pointer and capacity go into the three reads below,
    // so there is one block to free at the end.
    uint8_t *buffer = nullptr;
    size_t capacity = 0, length = 0;
    ASSERT_EQ(npl_get_ia5(coder_, nullptr, 0, 0, &capacity, &buffer, &length), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer), length), "srv.example.com");
    EXPECT_FALSE(npl_at_end(coder_));
    // The 7 bytes of the second name are still unread. This refusal does not fail the coder, as
    // the next read shows.
    EXPECT_EQ(npl_end_get_cons(coder_), 311) << "an element with bytes left stays open";
    // The two 4s place the text four bytes into the buffer; `length` still counts just the 5
    // characters.
    ASSERT_EQ(npl_get_ia5(coder_, &name, 4, 4, &capacity, &buffer, &length), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer) + 4, length), "a.smd");
    EXPECT_TRUE(npl_at_end(coder_));
    ASSERT_EQ(npl_end_get_cons(coder_), 0);
    ASSERT_EQ(npl_get_octets(coder_, &big, 0, 0, &capacity, &buffer, &length), 0);
    EXPECT_EQ(length, 300u);
    EXPECT_EQ(buffer[299], 0xAB);
    ASSERT_EQ(npl_get_null(coder_, nullptr), 0);
    ASSERT_EQ(npl_end_get_cons(coder_), 0);
    // No element is open any more, which gives a different code from one closed too early.
    EXPECT_EQ(npl_end_get_cons(coder_), 310);
    std::free(buffer);
    EXPECT_EQ(stream_.at, stream_.in.size());
}

TEST_F(ElementCoder, OpensslAndPyasn1ReadWhatIsWritten)
{
    write_sample();
    TemporaryFolder dir("quendal-npl");
    const std::string file = dir.file("sample.der");
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before openssl opens it.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char *>(stream_.out.data()),
                                                static_cast<std::streamsize>(stream_.out.size()));
    int status = -1;
    const std::string parsed = run_command("openssl asn1parse -inform DER -in '" + file + "'", &status);
    ASSERT_EQ(status, 0) << parsed;
    // openssl reads integers as two's complement too: the -300 written 81 2C shows as -7ED4.
    for (const char *seen : {"appl [ 121 ]", "INTEGER           :EE6B2800", "INTEGER           :-7ED4", "IA5STRING         :srv.example.com",
                             "cont [ 0 ]", "cont [ 200 ]", "NULL"})
        EXPECT_NE(parsed.find(seen), std::string::npos) << seen << "\n" << parsed;
    // The same layout as a pyasn1 schema: pyasn1 decodes ours and encodes one for us to read.
    const std::string script = R"(import sys
from pyasn1.codec.der import decoder, encoder
from pyasn1.type import univ, char, tag, namedtype

class Names(univ.Sequence):
    componentType = namedtype.NamedTypes(
        namedtype.NamedType('name', char.IA5String()),
        namedtype.NamedType('type', char.IA5String().subtype(
            implicitTag=tag.Tag(tag.tagClassContext, tag.tagFormatSimple, 0))))

class Sample(univ.Sequence):
    tagSet = univ.Sequence.tagSet.tagImplicitly(tag.Tag(tag.tagClassApplication, tag.tagFormatConstructed, 121))
    componentType = namedtype.NamedTypes(
        namedtype.NamedType('serial', univ.Integer()),
        namedtype.NamedType('delta', univ.Integer()),
        namedtype.NamedType('names', Names()),
        namedtype.NamedType('blob', univ.OctetString().subtype(
            implicitTag=tag.Tag(tag.tagClassContext, tag.tagFormatSimple, 200))),
        namedtype.NamedType('end', univ.Null()))

value, rest = decoder.decode(open(sys.argv[1], 'rb').read(), asn1Spec=Sample())
assert not rest
print(int(value['serial']), int(value['delta']), value['names']['name'], value['names']['type'], len(value['blob']))
reply = Sample()
reply['serial'] = 7
reply['delta'] = 300
reply['names']['name'] = 'other.example.com'
reply['names']['type'] = 'v1addr.npd.omd'
reply['blob'] = b'\x01' * 70000
reply['end'] = univ.Null('')
open(sys.argv[2], 'wb').write(encoder.encode(reply))
)";
    std::ofstream(dir.file("peer.py")) << script;
    const std::string python =
        run_command("python3 '" + dir.file("peer.py") + "' '" + file + "' '" + dir.file("reply.der") + "'", &status);
    // The script also exits with an error if bytes follow the decoded value, so status 0 means the
    // outer length matched the file.
    ASSERT_EQ(status, 0) << python;
    // pyasn1 reads integers as two's complement: the sign-and-magnitude -300 (81 2C) is -32468.
    EXPECT_EQ(python, "4000000000 -32468 srv.example.com a.smd 300\n");
    std::ifstream in(dir.file("reply.der"), std::ios::binary);
    // Nothing has been read yet in this test, so `at` is still 0 and reading starts at the reply's
    // first byte.
    stream_.in.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const npl_descriptor request = tag(NPL_APPLICATION, 121), name = tag(NPL_CONTEXT, 0), big = tag(NPL_CONTEXT, 200);
    uint32_t serial = 0;
    int32_t delta = 0;
    uint8_t *buffer = nullptr;
    size_t capacity = 0, length = 0;
    ASSERT_EQ(npl_begin_get_cons(coder_, &request), 0);
    ASSERT_EQ(npl_get_uint(coder_, nullptr, &serial), 0);
    ASSERT_EQ(npl_get_int(coder_, nullptr, &delta), 0);
    ASSERT_EQ(npl_begin_get_cons(coder_, nullptr), 0);
    ASSERT_EQ(npl_get_ia5(coder_, nullptr, 0, 0, &capacity, &buffer, &length), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer), length), "other.example.com");
    ASSERT_EQ(npl_get_ia5(coder_, &name, 0, 0, &capacity, &buffer, &length), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer), length), "v1addr.npd.omd");
    ASSERT_EQ(npl_end_get_cons(coder_), 0);
    ASSERT_EQ(npl_get_octets(coder_, &big, 0, 0, &capacity, &buffer, &length), 0);
    // 70000 is 011170 in hex, so this reads a length of three octets written by another encoder.
    EXPECT_EQ(length, 70000u);
    ASSERT_EQ(npl_get_null(coder_, nullptr), 0);
    ASSERT_EQ(npl_end_get_cons(coder_), 0);
    std::free(buffer);
    EXPECT_EQ(serial, 7u);
    // Positive 300 is 01 2C in both integer conventions, so the reply's value survives where -300
    // would not.
    EXPECT_EQ(delta, 300);
}

TEST_F(ElementCoder, AnIndefiniteLengthFailsTheCoder)
{
    // 80 as the length octet means indefinite: the content would run to the closing 00 00.
    stream_.in = unhex("30 80 02 01 05 00 00");
    EXPECT_EQ(npl_begin_get_cons(coder_, nullptr), 415);
    uint32_t u = 0;
    // The failure sticks and covers both directions: later reads and writes give 103 instead of
    // trying again.
    EXPECT_EQ(npl_get_uint(coder_, nullptr, &u), 103);
    EXPECT_EQ(npl_put_null(coder_, nullptr), 103);
}

TEST_F(ElementCoder, HeadersThatCannotBeTrustedAreRefusedBeforeAllocation)
{
    struct row {
        const char *in;
        int32_t code;
    };
    // The rows with 418 and 414 have an outer SEQUENCE that opens normally; their error comes from
    // the child's header. The other refusals come from the first header.
    const row rows[] = {
        {"30 FF", 416},
        {"30 85 01 00 00 00 00", 417},
        {"30 84 7F FF FF FF", 417},             // far over the message bound
        {"30 05 04 10 41 41 41", 418},          // the child is longer than its parent
        {"30 03 1F 81 81 01 00", 414},          // a tag of three further octets
        {"04 01 41", 309},                      // an OCTET STRING where a SEQUENCE is expected
        {"31 00", 309},                         // SET for SEQUENCE
        {"50 00", 308},                         // application class
        {"10 00", 313},                         // primitive SEQUENCE
        {"30 00", 0},
    };
    for (const row &r : rows) {
        // A refused header can leave the coder failed, and every later call would then give 103,
        // so each row gets a new one.
        npl_close(coder_);
        // Assigned in place, so the address handed to npl_open stays that of the fixture's member,
        // with `at` back at 0.
        stream_ = memory_stream{};
        stream_.in = unhex(r.in);
        ASSERT_EQ(npl_open(global_, read_fn, write_fn, flush_fn, &stream_, &coder_), 0);
        int32_t e = npl_begin_get_cons(coder_, nullptr);
        // Goes on to the child when the outer element opened. "30 00" is left out because it is
        // empty and has no child to read.
        if (e == 0 && std::string(r.in) != "30 00") {
            uint8_t *buffer = nullptr;
            size_t capacity = 0, length = 0;
            e = npl_get_octets(coder_, nullptr, 0, 0, &capacity, &buffer, &length);
            // Freeing null does nothing, so this also suits a read that failed before it set
            // `buffer`.
            std::free(buffer);
        }
        EXPECT_EQ(e, r.code) << r.in;
    }
}

TEST_F(ElementCoder, ElevenLevelsAreTooDeep)
{
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(npl_begin_cons(coder_, nullptr), 0);
    // On the writing side the refusal leaves the coder usable: the ten open levels still close
    // below.
    EXPECT_EQ(npl_begin_cons(coder_, nullptr), 301);
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(npl_end_cons(coder_, nullptr), 0);
    // Closing with nothing open is 307 for a writer; a reader gets 310.
    EXPECT_EQ(npl_end_cons(coder_, nullptr), 307);
    std::vector<uint8_t> in;
    // Builds eleven nested SEQUENCEs of two octets each, where every length counts the headers
    // inside it: 20 for the outermost, 18 for the next, 0 for the innermost.
    for (int i = 0; i < 11; ++i) {
        in.push_back(0x30);
        in.push_back(static_cast<uint8_t>(2 * (10 - i)));
    }
    stream_.in = in;
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(npl_begin_get_cons(coder_, nullptr), 0) << i;
    EXPECT_EQ(npl_begin_get_cons(coder_, nullptr), 301);
    // Unlike the writer, a reader that meets the eleventh level is failed for good.
    EXPECT_EQ(npl_check_state(coder_), 103);
}

TEST_F(ElementCoder, DescriptorsAreChecked)
{
    npl_descriptor no_class;
    no_class.mask = NPL_TAG;
    npl_descriptor no_tag;
    no_tag.mask = NPL_CLASS;
    // 16384 is 2 to the 14th, the first number that needs three octets of seven bits; 16383 is the
    // largest that fits in two. The other two are universal tags that belong to neither a null nor
    // an integer.
    const npl_descriptor huge = tag(NPL_CONTEXT, 16384), boolean = tag(NPL_UNIVERSAL, 1),
                         real = tag(NPL_UNIVERSAL, 9);
    // Each bad descriptor gets its own code rather than 103, so a refused descriptor does not fail
    // the coder.
    EXPECT_EQ(npl_put_null(coder_, &no_class), 303);
    EXPECT_EQ(npl_put_null(coder_, &no_tag), 304);
    EXPECT_EQ(npl_put_null(coder_, &huge), 302);
    EXPECT_EQ(npl_put_null(coder_, &boolean), 312);
    EXPECT_EQ(npl_put_uint(coder_, &real, 1), 312);
    // A separate pointer, so the refused open cannot disturb the fixture's coder, which TearDown
    // still has to close.
    npl_coder *none = nullptr;
    EXPECT_EQ(npl_open(global_, read_fn, nullptr, flush_fn, &stream_, &none), 102);
    EXPECT_EQ(npl_check_state(nullptr), 101);
}

} // namespace

// Uses its own global instead of the fixture because tracing is set up on the global, before the
// coder is opened.
TEST(ElementCoderTrace, TracesTheTreeItWritesAndTheHeadersItReads)
{
    nl_global *g = nullptr;
    ASSERT_EQ(nlstdgg(&g, 9), 0);
    std::FILE *trace = std::tmpfile();
    nldtset(g, trace, 9);
    memory_stream s;
    npl_coder *c = nullptr;
    ASSERT_EQ(npl_open(g, read_fn, write_fn, flush_fn, &s, &c), 0);
    npl_descriptor app{NPL_CLASS | NPL_TAG, NPL_APPLICATION, 0, 7, 0, 0};
    ASSERT_EQ(npl_begin_cons(c, nullptr), 0);
    ASSERT_EQ(npl_put_uint(c, &app, 5), 0);
    ASSERT_EQ(npl_put_octets(c, nullptr, reinterpret_cast<const uint8_t *>("abcdefghijk"), 11), 0);
    ASSERT_EQ(npl_end_cons(c, nullptr), 0);
    s.in = s.out;
    // Reads just the outer header and the first child, so the expected text ends with two header
    // lines and nothing for the octet string.
    ASSERT_EQ(npl_begin_get_cons(c, nullptr), 0);
    uint32_t value = 0;
    ASSERT_EQ(npl_get_uint(c, &app, &value), 0);
    npl_close(c);
    // The same FILE was written through the trace, and C requires a reposition before it is read.
    std::rewind(trace);
    std::string text;
    char line[512];
    while (std::fgets(line, sizeof line, trace))
        text += line;
    // 16 is 3 bytes for the integer (47 01 05) plus 13 for the octet string (two of header, eleven
    // of content). Eleven content bytes show the hex dump wrapping after ten.
    EXPECT_EQ(text, "CONS UNIV(seq), enc len 16, encoded header (hex) [ 30 10 ]\n"
                    "  Elist, #elts 2/2, 16 octets\n"
                    "    PRIM APP(7), enc len 1, encoded header (hex) [ 47 01 ]\n"
                    "      VarOctet, 1 octets (hex):\n"
                    "        05 \n\n"
                    "    PRIM UNIV(octetstr), enc len 11, encoded header (hex) [ 04 0b ]\n"
                    "      VarOctet, 11 octets (hex):\n"
                    "        61 62 63 64 65 66 67 68 69 6a \n"
                    "        6b \n\n"
                    "  CONSTRUCTED ELT ENDS\n"
                    "CONS UNIV(seq), enc len 16, encoded header (hex) [ 30 10 ]\n"
                    "PRIM APP(7), enc len 1, encoded header (hex) [ 47 01 ]\n"
                    "        \n");
    // The global still refers to the trace file, so it is released before the file is closed.
    nlstdstp(g);
    std::fclose(trace);
}
