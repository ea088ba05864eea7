// Kept scans: a statement text scans to the same tokens every time in one character set and
// dialect (and splits into the same lexical pieces), and a server runs the same reports again and again, each reading its query texts
// several times (their lexical references, their branches, the statement itself). The tokens
// of a text are therefore kept for the process after its first scan and every later reader
// takes a copy of them into its own context, which costs far less than the scan.
//
// Only a scan that needs nothing more is kept: one that stopped on a character no rule takes
// is scanned again, so its errors are pushed as before, and one holding an optimizer hint is
// too, since the hint pass of the statement parse changes such a stream while the split of
// lexical references reads it unchanged. Without hints the two readers see the same tokens.
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "kept_texts.h"
#include "qm_internal.h"

namespace {

constexpr uint32_t kStateStopped = 26;

struct KeptToken {
    uint32_t type, offset, length;
};

struct KeptScan {
    uint32_t state = 0, mode = 0;
    std::vector<KeptToken> tokens;
    // Dialect 0 only: the lexical pieces split from the tokens, once a split succeeded.
    bool split = false;
    std::vector<qm::KeptPiece> pieces;
};

// Only the scanner's dialects 1 and 2 differ from dialect 0; no limit on the texts' bytes.
KeptTexts<KeptScan> &scan_store()
{
    static auto *store = new KeptTexts<KeptScan>(128, std::numeric_limits<size_t>::max());
    return *store;
}

KeptTextKey key_of(const ca_context *context, const char *text, int32_t dialect)
{
    return kept_text_key(context, text, dialect == 1 || dialect == 2 ? dialect : 0);
}

}  // namespace

// The copy is made from the kept scan where it stands, not from a copy of it.
ca_token_stream *qm::kept_scan(ca_context *context, const char *text, int32_t dialect, bool *kept)
{
    ca_token_stream *stream = nullptr;
    *kept = scan_store().find(key_of(context, text, dialect), [&](const KeptScan &scan) {
        stream = static_cast<ca_token_stream *>(context->allocate(context, sizeof(ca_token_stream)));
        if (!stream)
            return;
        const auto length = static_cast<uint32_t>(std::strlen(text));
        *stream = ca_token_stream{scan.state, scan.mode, nullptr, length, nullptr, 0};
        stream->text = static_cast<char *>(context->allocate(context, length + 1));
        stream->tokens =
            stream->text ? calpcreate(context, static_cast<int32_t>(scan.tokens.size()), nullptr) : nullptr;
        if (!stream->tokens) {
            stream = cakpdestroy(context, stream);
            return;
        }
        std::memcpy(stream->text, text, length + 1);
        for (const KeptToken &t : scan.tokens)
            if (cakptadd(context, stream, t.offset, t.length, t.type)) {
                stream = cakpdestroy(context, stream);
                return;
            }
    });
    return stream;
}

bool qm::read_kept_tokens(ca_context *context, const char *text, int32_t dialect, kept_token_fn token, void *user)
{
    return scan_store().find(key_of(context, text, dialect), [&](const KeptScan &scan) {
        for (const KeptToken &t : scan.tokens)
            if (!token(user, t.type, t.offset, t.length))
                return;
    });
}

void qm::keep_scan(ca_context *context, const char *text, int32_t dialect, const ca_token_stream *stream)
{
    if (!stream || stream->state == kStateStopped)
        return;
    KeptScan scan;
    scan.state = stream->state;
    scan.mode = stream->mode;
    const int32_t count = stream->tokens ? stream->tokens->count : 0;
    scan.tokens.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; i++) {
        const auto *t = reinterpret_cast<const ca_token *>(stream->tokens->items[i]);
        if (t->hint || t->type == CAKA_HINT || t->type == CAKA_HINT_LINE)
            return;
        scan.tokens.push_back({t->type, t->offset, t->length});
    }
    scan_store().keep(key_of(context, text, dialect), std::move(scan));
}

bool qm::kept_pieces(ca_context *context, const char *text, std::vector<KeptPiece> *pieces)
{
    bool split = false;
    scan_store().find(key_of(context, text, 0), [&](const KeptScan &found) {
        if ((split = found.split))
            *pieces = found.pieces;
    });
    return split;
}

void qm::keep_pieces(ca_context *context, const char *text, std::vector<KeptPiece> pieces)
{
    scan_store().find(key_of(context, text, 0), [&](KeptScan &found) {
        if (found.split)
            return;
        found.pieces = std::move(pieces);
        found.split = true;
    });
}
