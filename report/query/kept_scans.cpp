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
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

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

// Text, dialect, and the character set the scanner classed the text's characters by.
using ScanKey = std::tuple<std::string, int32_t, bool, uint32_t, uint32_t>;

// The oldest scan goes first past the limit.
struct ScanStore {
    static constexpr size_t kLimit = 128;
    std::mutex lock;
    std::map<ScanKey, KeptScan> scans;
    std::list<ScanKey> order;
};

ScanStore &scan_store()
{
    static ScanStore *store = new ScanStore;
    return *store;
}

ScanKey key_of(const ca_context *context, const char *text, int32_t dialect)
{
    const esv_lang *lang = context->langp;
    return {text, dialect == 1 || dialect == 2 ? dialect : 0, lang != nullptr, lang ? lang->charset_id : 0,
            lang ? lang->flags : 0};
}

}  // namespace

ca_token_stream *qm::kept_scan(ca_context *context, const char *text, int32_t dialect, bool *kept)
{
    *kept = false;
    KeptScan scan;
    {
        ScanStore &store = scan_store();
        std::lock_guard<std::mutex> hold(store.lock);
        auto found = store.scans.find(key_of(context, text, dialect));
        if (found == store.scans.end())
            return nullptr;
        scan = found->second;
    }
    *kept = true;
    auto *stream = static_cast<ca_token_stream *>(context->allocate(context, sizeof(ca_token_stream)));
    if (!stream)
        return nullptr;
    const auto length = static_cast<uint32_t>(std::strlen(text));
    *stream = ca_token_stream{scan.state, scan.mode, nullptr, length, nullptr, 0};
    stream->text = static_cast<char *>(context->allocate(context, length + 1));
    stream->tokens = stream->text ? calpcreate(context, static_cast<int32_t>(scan.tokens.size()), nullptr) : nullptr;
    if (!stream->tokens)
        return cakpdestroy(context, stream);
    std::memcpy(stream->text, text, length + 1);
    for (const KeptToken &t : scan.tokens)
        if (cakptadd(context, stream, t.offset, t.length, t.type))
            return cakpdestroy(context, stream);
    return stream;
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
    ScanKey key = key_of(context, text, dialect);
    ScanStore &store = scan_store();
    std::lock_guard<std::mutex> hold(store.lock);
    if (!store.scans.emplace(key, std::move(scan)).second)
        return;
    store.order.push_back(std::move(key));
    if (store.order.size() > ScanStore::kLimit) {
        store.scans.erase(store.order.front());
        store.order.pop_front();
    }
}

bool qm::kept_pieces(ca_context *context, const char *text, std::vector<KeptPiece> *pieces)
{
    ScanStore &store = scan_store();
    std::lock_guard<std::mutex> hold(store.lock);
    auto found = store.scans.find(key_of(context, text, 0));
    if (found == store.scans.end() || !found->second.split)
        return false;
    *pieces = found->second.pieces;
    return true;
}

void qm::keep_pieces(ca_context *context, const char *text, std::vector<KeptPiece> pieces)
{
    ScanStore &store = scan_store();
    std::lock_guard<std::mutex> hold(store.lock);
    auto found = store.scans.find(key_of(context, text, 0));
    if (found == store.scans.end() || found->second.split)
        return;
    found->second.pieces = std::move(pieces);
    found->second.split = true;
}
