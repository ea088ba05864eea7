// Helpers shared by the statement services of the query manager: the clock of the timing
// accumulators, texts and blocks from the ca context, the database-error report, and the
// call-interface work the statement files share. Not part of the library's interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zelbrod.h"

namespace qm {

// Reads the clock only when timing is on, so that statements without timing pay nothing.
class Stopwatch {
public:
    explicit Stopwatch(bool on) : on_(on), start_(on ? guqostmu() : 0) {}
    uint32_t elapsed() const { return on_ ? guqostmu() - start_ : 0; }
    void add_to(uint32_t &accumulator) const { if (on_) accumulator += elapsed(); }
private:
    bool on_;
    uint32_t start_;
};

inline void add_time(ros_description *d, int slot, const Stopwatch &watch)
{
    if (d && d->timing)
        d->times[slot] += watch.elapsed();
}

// A zero-filled block from the context's allocator; 0x102A0010 is pushed when it fails.
void *allocate(ca_context *context, size_t size);
// The same block uncleared, for a caller that writes each byte before it reads it.
void *allocate_uncleared(ca_context *context, size_t size);
// A copy of a text (length bytes, or up to its NUL when length is negative) from the
// context's allocator; null with 0x102A0010 pushed when it fails.
char *copy_text(ca_context *context, const char *text, long length = -1);
// Releases a block through the memory record (the caller's) or else the context.
void release(ca_context *context, ro_memory *memory, void *block);
// Pushes code (and returns it).
uint32_t fail(ca_context *context, uint32_t code);
// Reports a database error as message 300 and returns 300.
uint32_t database_error(ros_session *session, ca_context *context, int32_t code,
                        upi_logon_area *logon, const char *text);

// The segment manager of the context: long values live in its memory segments.
inline void *segment_manager(ca_context *context) { return context ? context->rem_context : nullptr; }

// The banner tests of one banner (qm_banner_contains(banner, text) for each text), with the
// banner converted and cut once for all of them.
class BannerTests {
public:
    BannerTests(ca_context *context, const char *banner);
    ~BannerTests();
    BannerTests(const BannerTests &) = delete;
    BannerTests &operator=(const BannerTests &) = delete;
    uint32_t contains(const char *text);

private:
    ca_context *context_;
    char *upper_;
};

// The code the logged allocator leaves when a block it is asked to free is not its own.
inline constexpr uint32_t kFreeFailed = 0x102EC582u;

// Server kind from a banner and the version number the interface gives with it.
int32_t banner_kind(ca_context *context, const char *banner, int version);
int32_t banner_kind(BannerTests &banner, int version);

// Terminator length the data cache adds to a value of the type (1 for 1 and 8, else 0).
uint32_t terminator_length(uint8_t value_type);

// ymosins with the tokens of the description's substituted text already made by qm_tokenize
// in the description's dialect (they stay the caller's), or null to tokenize the text here.
uint32_t insert_conditions(ros_session *session, ca_context *context, ro_memory *memory,
                           upi_logon_area *logon, ros_description *d, uint16_t count,
                           const ros_condition *conditions, uint16_t column_count, ros_column **columns,
                           uint32_t column_flags, ca_list *references, ca_token_stream *tokens);

// Releases a multimedia reference list with its references (null is ignored).
void free_references(ca_context *context, ro_memory *memory, ca_list *references);

// The kept scan of a text in a dialect (the scanner as qm_tokenize sets it up, before its
// hint pass; dialect 0 is also the split of lexical references), copied into the context:
// *kept says whether one is kept, and a kept one comes back null only when the copy could
// not be made. keep_scan keeps a finished scan of the text for the process.
ca_token_stream *kept_scan(ca_context *context, const char *text, int32_t dialect, bool *kept);
void keep_scan(ca_context *context, const char *text, int32_t dialect, const ca_token_stream *stream);
// A reader that only looks at a text's tokens takes them where they are kept, with no copy:
// read_kept_tokens hands each kept token (type, offset and length in the text), first first,
// to `token` until it answers false, and is false itself when the text has no kept scan.
using kept_token_fn = bool (*)(void *user, uint32_t type, uint32_t offset, uint32_t length);
bool read_kept_tokens(ca_context *context, const char *text, int32_t dialect, kept_token_fn token, void *user);
// The lexical pieces a kept scan of a text split into (kind and text or name), kept with the
// scan once a split of it succeeded: kept_pieces is false when there are none.
struct KeptPiece {
    uint8_t kind;
    std::string text;
};
bool kept_pieces(ca_context *context, const char *text, std::vector<KeptPiece> *pieces);
void keep_pieces(ca_context *context, const char *text, std::vector<KeptPiece> pieces);

}  // namespace qm
