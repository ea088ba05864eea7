// The codec registry. It lives in word 3 of the media slot record (slot 7 of the context),
// is created by the first mmcmst and released by the matching last mmcmsd. A codec's
// identifier is its position in the registry and never changes: removal only marks the
// entry, so identifiers held by callers stay valid for the registry's life.
#include "codec_internal.h"

#include <cstring>
#include <vector>

namespace {

// Keeps the table of codecs for a context and routes each request to the routine registered for
// its identifier. mmcmst builds the registry, publishes it in this slot word and registers the
// built-ins. Later calls find it through registry() and entry(), and estimate() and run() pick the
// routine for the direction. mmcmst and mmcmsd must be paired, since a use count decides when the
// registry is freed. Callers usually get an identifier from mmcmclk and then pass it to the
// compress, decompress or estimate calls.
constexpr int kRegistryWord = 3;

// Raw zero-filled memory from mmzapcal, so no constructor or destructor runs for it. This is why
// scratch is a pointer, created on first use and deleted by hand in release_registry.
struct Registry {
    uint8_t use_count;
    mmmm_segment_parameters *settings;
    uint16_t count;
    uint16_t capacity;
    mmcm_codec_attributes *entries;
    std::vector<uint32_t> *scratch;
};

// kinds is a bit mask that mmcmclk tests for overlap. A null compress or decompress makes run()
// answer MM_UNSUPPORTED for that direction, and a null estimate makes estimate() report an empty
// mask.
struct Builtin {
    const char *code;
    const char *description;
    uint32_t kinds;
    uint32_t attribute_word;
    uint32_t progressive;
    mmcm_estimate_routine estimate;
    mmcm_run_routine compress;
    mmcm_run_routine decompress;
};

using namespace mmcodec;

// Row order sets the identifiers, because mmcmst registers from the top into an empty registry:
// NONE gets 0, LZWN 1, HFG3 4. Codecs that serve several rows compare the identifier with
// constants such as MMCM_FXG3, so a new row belongs at the end.
const Builtin kBuiltins[] = {
    {"NONE", "No Compression", 0xFFFFFFFFu, 0, 0, nullptr, nullptr, nullptr},
    {"LZWN", "Quendal LZW", 719, 0, 0, nullptr, lzw_compress, lzw_decompress},
    {"LZWH", "Quendal LZW With Horizontal Differencing", 644, 0, 0, nullptr, lzw_compress, lzw_decompress},
    {"PBIT", "Quendal PackBits", 2047, 0, 0, packbits_estimate, packbits_compress, packbits_decompress},
    {"HFG3", "Quendal Modified Huffman", 2, 0, 0, fax_estimate, fax_compress, fax_decompress},
    {"FXG3", "Quendal CCITT Fax Group 3", 2, 0, 0, fax_estimate, fax_compress, fax_decompress},
    {"FXG4", "Quendal CCITT Fax Group 4", 2, 0, 0, fax_estimate, fax_compress, fax_decompress},
    {"JPEG", "Quendal JPEG", 516, 1, 0, mmjcesp, mmjccpp, mmjddpp},
    {"GIFC", "Quendal GIF", 132, 0, 0, lzw_estimate, lzw_compress, gif_decompress},
    {"SRLE", "Quendal Sun Raster RLE", 134, 0, 0, nullptr, sunrle_compress, sunrle_decompress},
    {"BRLE", "QUENDAL BMP RLE", 192, 0, 0, bmprle_estimate, bmprle_compress, bmprle_decompress},
    {"A1S2", "Quendal Audio Silence Two's(v1)", 2048, 0, 1, sound_estimate, nullptr, sound_decompress},
    {"A1SL", "Quendal Audio Silence Linear(v1)", 2048, 0, 1, sound_estimate, nullptr, sound_decompress},
    {"A1SU", "Quendal Audio Silence ulaw(v1)", 2048, 0, 1, sound_estimate, nullptr, sound_decompress},
    {"A1AD", "Quendal Audio ADPCM(v1)", 2048, 0, 1, sound_estimate, nullptr, sound_decompress},
    {"A1AS", "Quendal Audio ADPCM & Silence(v1)", 2048, 0, 1, sound_estimate, nullptr, sound_decompress},
    {"ADPC", "Quendal ADPCM", 2048, 0, 1, sound_estimate, nullptr, sound_decompress},
    {"MSAD", "MS ADPCM", 6144, 0, 1, nullptr, msadpcm_compress, msadpcm_decompress},
};

// mmcmcrg refuses a record that lacks even one of these bits.
constexpr uint32_t kRequiredMask = MMCM_ATTR_CODE | MMCM_ATTR_DESCRIPTION | MMCM_ATTR_KINDS | MMCM_ATTR_ROUTINES;

mm_media_slot *media_slot(ut_context *context)
{
    return static_cast<mm_media_slot *>(context->slot[UT_SLOT_MEDIA]);
}

Registry *registry(ut_context *context)
{
    mm_media_slot *slot = media_slot(context);
    return slot ? static_cast<Registry *>(slot->word[kRegistryWord]) : nullptr;
}

// Callers clear the slot word first, so the context never points at freed memory. scratch came
// from new and the other blocks from mmzapcal, hence the two ways of freeing.
void release_registry(ut_context *context, Registry *r)
{
    mmzapcfr(context, r->settings);
    mmzapcfr(context, r->entries);
    delete r->scratch;
    mmzapcfr(context, r);
}

// The slot record has other words besides the registry's, so it is freed only once words 0 to 8
// are all null.
void release_slot_when_empty(ut_context *context)
{
    mm_media_slot *slot = media_slot(context);
    if (!slot)
        return;
    for (int i = 0; i <= 8; ++i)
        if (slot->word[i])
            return;
    mmzapcfr(context, slot);
    context->slot[UT_SLOT_MEDIA] = nullptr;
}

// Looks at no more than four characters, so neither side needs a terminator after the fourth and
// anything beyond it is ignored.
bool codes_equal(const char *a, const char *b)
{
    return std::strncmp(a, b, 4) == 0;
}

// Returns null when there is no registry, the identifier is out of range or the entry was removed.
// The pointer leads into the entries array, which mmcmcrg may move when it grows, so do not hold
// it across a registration.
const mmcm_codec_attributes *entry(ut_context *context, uint16_t codec)
{
    Registry *r = registry(context);
    if (!r || codec >= r->count || r->entries[codec].identifier == MMCM_REMOVED)
        return nullptr;
    return &r->entries[codec];
}

} // namespace

namespace mmcodec {

// One buffer serves the whole context and only grows. Old contents remain between calls, and a
// later, larger request may move the buffer, so a codec must fill what it reads and not keep the
// pointer beyond its run.
uint32_t *codec_scratch(ut_context *context, size_t count)
{
    Registry *r = registry(context);
    if (!r)
        return nullptr;
    if (!r->scratch)
        r->scratch = new std::vector<uint32_t>;
    if (r->scratch->size() < count)
        r->scratch->resize(count);
    return r->scratch->data();
}

} // namespace mmcodec

extern "C" int mmcmst(ut_context *context, const mmcm_start_record *start)
{
    if (!context->slot[UT_SLOT_MEDIA]) {
        auto *slot = static_cast<mm_media_slot *>(mmzapcal(context, sizeof(mm_media_slot)));
        if (!slot)
            return MM_NO_MEMORY;
        std::memset(slot, 0, sizeof *slot);
        context->slot[UT_SLOT_MEDIA] = slot;
    }
    // A repeated start only raises the count. Its start record is ignored, so the settings of the
    // first start stay in force.
    if (Registry *r = registry(context)) {
        ++r->use_count;
        return MM_OK;
    }
    auto *r = static_cast<Registry *>(mmzapcal(context, sizeof(Registry)));
    if (!r)
        return MM_NO_MEMORY;
    // Zeroing sets count and capacity to 0 and entries to null, which makes the first mmcmcrg
    // allocate the array.
    std::memset(r, 0, sizeof *r);
    if (start && (start->mask & 1) && start->segment_parameters) {
        r->settings = static_cast<mmmm_segment_parameters *>(mmzapcal(context, sizeof(mmmm_segment_parameters)));
        if (!r->settings) {
            mmzapcfr(context, r);
            return MM_NO_MEMORY;
        }
        *r->settings = *start->segment_parameters;
    }
    // Must come before the loop, since mmcmcrg looks the registry up through this word and would
    // refuse every built-in without it.
    media_slot(context)->word[kRegistryWord] = r;
    int status = MM_OK;
    for (const Builtin &b : kBuiltins) {
        mmcm_codec_attributes a{};
        a.mask = 126;
        // Copies exactly four characters without a terminator. The zeroed record and mmcmcrg's
        // write to code[4] supply it.
        std::memcpy(a.code, b.code, 4);
        std::strncpy(a.description, b.description, sizeof a.description - 1);
        a.kinds = b.kinds;
        a.attribute_word = b.attribute_word;
        a.progressive = b.progressive;
        a.estimate = b.estimate;
        a.compress = b.compress;
        a.decompress = b.decompress;
        if (mmcmcrg(context, &a) == MMCM_REMOVED) {
            status = MM_NO_MEMORY;
            break;
        }
    }
    if (status == MM_OK)
        status = smmcmst(context);
    // The word is cleared before the registry is freed, so a later mmcmst finds none and builds a
    // new one.
    if (status != MM_OK) {
        media_slot(context)->word[kRegistryWord] = nullptr;
        release_registry(context, r);
        return status;
    }
    // Set only after everything succeeded, so the first mmcmsd brings it back to 0.
    r->use_count = 1;
    return MM_OK;
}

// Undoes one mmcmst and does nothing without a registry. The word has to be null before
// release_slot_when_empty runs, or the slot record would look occupied. After a stop that is not
// the last, the registry's own word keeps the slot alive.
extern "C" void mmcmsd(ut_context *context)
{
    Registry *r = registry(context);
    if (!r)
        return;
    if (--r->use_count == 0) {
        media_slot(context)->word[kRegistryWord] = nullptr;
        release_registry(context, r);
    }
    release_slot_when_empty(context);
}

extern "C" void mmcmqv(ut_context *context, uint16_t *v1, uint16_t *v2, uint16_t *v3, uint16_t *v4, uint16_t *v5,
                       uint16_t *v6)
{
    mmmmqv(context, v1, v2, v3, v4, v5, v6);
}

// Returns a snapshot that the caller frees with mmcmctd. Without a registry the table is empty,
// while null means an allocation failed. Removed entries are copied as well, so readers must check
// identifier. With unique set, the lowest identifier of each code is kept.
extern "C" mmcm_codec_table *mmcmctc(ut_context *context, uint32_t mask, int unique)
{
    Registry *r = registry(context);
    auto *table = static_cast<mmcm_codec_table *>(mmzapcal(context, sizeof(mmcm_codec_table)));
    if (!table)
        return nullptr;
    table->count = 0;
    table->entries = nullptr;
    uint16_t n = r ? r->count : 0;
    if (n > 0) {
        // Sized for every entry, even if unique then drops some. Only the first count elements are
        // filled.
        table->entries = static_cast<mmcm_codec_attributes *>(mmzapcal(context, n * sizeof(mmcm_codec_attributes)));
        if (!table->entries) {
            mmzapcfr(context, table);
            return nullptr;
        }
    }
    for (uint16_t i = 0; i < n; ++i) {
        const mmcm_codec_attributes &e = r->entries[i];
        if (unique) {
            bool seen = false;
            for (uint16_t j = 0; j < table->count && !seen; ++j)
                seen = codes_equal(table->entries[j].code, e.code);
            if (seen)
                continue;
        }
        table->entries[table->count] = e;
        // All fields were copied whatever the mask says. The mask is simply replaced by the
        // caller's.
        table->entries[table->count].mask = mask;
        ++table->count;
    }
    return table;
}

extern "C" void mmcmctd(ut_context *context, mmcm_codec_table *table)
{
    if (!table)
        return;
    mmzapcfr(context, table->entries);
    mmzapcfr(context, table);
}

extern "C" int mmcmcag(ut_context *context, uint16_t codec, mmcm_codec_attributes *attributes)
{
    const mmcm_codec_attributes *e = entry(context, codec);
    if (!e)
        return MM_REMOVED;
    // The caller's mask is saved because the copy of the whole entry would overwrite it.
    uint32_t mask = attributes->mask;
    *attributes = *e;
    attributes->mask = mask;
    return MM_OK;
}

// mmcmcag allocates nothing, so there is nothing to free here.
extern "C" void mmcmcaf(ut_context *, mmcm_codec_attributes *) {}

// Appends a copy of the record and returns its position as the identifier. MMCM_REMOVED is the
// failure answer for a missing registry, a missing required field, a full table or lack of memory.
extern "C" uint16_t mmcmcrg(ut_context *context, const mmcm_codec_attributes *attributes)
{
    Registry *r = registry(context);
    if (!r || (attributes->mask & kRequiredMask) != kRequiredMask)
        return MMCM_REMOVED;
    if (r->count == r->capacity) {
        // Keeps capacity within 16 bits. Growing by tens from 0, 65520 may still become 65530, but
        // 65530 is above 65524 and is refused, so the last identifier is 65529.
        if (r->capacity > 65534 - 10)
            return MMCM_REMOVED;
        uint32_t capacity = r->capacity + 10u;
        auto *grown = static_cast<mmcm_codec_attributes *>(
            r->entries ? mmzapcrl(context, r->entries, capacity * sizeof(mmcm_codec_attributes))
                       : mmzapcal(context, capacity * sizeof(mmcm_codec_attributes)));
        if (!grown)
            return MMCM_REMOVED;
        // Pointer and capacity change together, and only after the allocation succeeded.
        r->entries = grown;
        r->capacity = static_cast<uint16_t>(capacity);
    }
    uint16_t id = r->count;
    mmcm_codec_attributes &e = r->entries[id];
    e = *attributes;
    e.identifier = id;
    // The strings came from the caller, so both are terminated by force before other calls read
    // them.
    e.code[4] = 0;
    e.description[sizeof e.description - 1] = 0;
    // A field whose mask bit is unset may hold leftovers in the caller's record. It is reset to 0,
    // which matters for progressive because run() uses it to admit piecewise calls.
    if (!(e.mask & MMCM_ATTR_WORD))
        e.attribute_word = 0;
    if (!(e.mask & MMCM_ATTR_PROGRESSIVE))
        e.progressive = 0;
    ++r->count;
    return id;
}

// count stays as it is, so other identifiers do not shift and the freed position is not handed out
// again. An identifier out of range is accepted silently.
extern "C" int mmcmcur(ut_context *context, uint16_t codec)
{
    Registry *r = registry(context);
    if (r && codec < r->count) {
        std::memset(&r->entries[codec], 0, sizeof(mmcm_codec_attributes));
        // Has to follow the memset, which would wipe the mark.
        r->entries[codec].identifier = MMCM_REMOVED;
    }
    return MM_OK;
}

// Searches from the newest entry back, so a codec registered later under an existing code takes
// precedence over the built-in. One shared kinds bit is enough: GIFC has 132 = 128 + 4 and matches
// a request for 4. An entry without a routine for the direction is passed over, so compressing
// with A1SL finds none among the built-ins.
extern "C" uint16_t mmcmclk(ut_context *context, const char *code, uint32_t kinds, int direction)
{
    mmcm_codec_table *table = mmcmctc(context, 75, 0);
    if (!table)
        return MMCM_NONE;
    uint16_t found = MMCM_NONE;
    // The index is signed so that an empty table starts at -1 and skips the loop.
    for (int i = table->count - 1; i >= 0; --i) {
        const mmcm_codec_attributes &e = table->entries[i];
        if (e.identifier == MMCM_REMOVED || !codes_equal(e.code, code) || !(e.kinds & kinds))
            continue;
        if (direction == MMCM_COMPRESS ? e.compress != nullptr : e.decompress != nullptr) {
            found = e.identifier;
            break;
        }
    }
    mmcmctd(context, table);
    return found;
}

namespace {

// Reports MM_OK even for a removed or unknown codec. Callers learn that there is no estimate from
// a mask of 0.
int estimate(ut_context *context, uint16_t codec, mmcm_codec_request *request, mmcm_estimate *result,
             int direction)
{
    const mmcm_codec_attributes *e = entry(context, codec);
    if (e && e->estimate)
        e->estimate(context, codec, request, result, direction);
    else
        result->mask = 0;
    return MM_OK;
}

// Common path of the four run calls. The whole-image calls pass a null state and an amount of 0,
// so a routine must not expect state from them.
int run(ut_context *context, void **state, uint16_t codec, mmcm_codec_request *request, mmmm_segment *destination,
        uint32_t *position, uint32_t amount, int direction, bool piecewise)
{
    const mmcm_codec_attributes *e = entry(context, codec);
    if (!e)
        return MM_REMOVED;
    // Piecewise calls need a progressive codec: MSAD is admitted, while PBIT is turned away before
    // its routine is looked at.
    if (piecewise && !e->progressive)
        return MM_UNSUPPORTED;
    mmcm_run_routine routine = direction == MMCM_COMPRESS ? e->compress : e->decompress;
    if (!routine)
        return MM_UNSUPPORTED;
    return routine(context, codec, state, request, destination, position, amount);
}

} // namespace

extern "C" int mmcmecp(ut_context *context, uint16_t codec, mmcm_codec_request *request, mmcm_estimate *result)
{
    return estimate(context, codec, request, result, MMCM_COMPRESS);
}

extern "C" int mmcmedp(ut_context *context, uint16_t codec, mmcm_codec_request *request, mmcm_estimate *result)
{
    return estimate(context, codec, request, result, MMCM_DECOMPRESS);
}

extern "C" int mmcmcp(ut_context *context, uint16_t codec, mmcm_codec_request *request, mmmm_segment *destination,
                      uint32_t *position)
{
    return run(context, nullptr, codec, request, destination, position, 0, MMCM_COMPRESS, false);
}

extern "C" int mmcmdp(ut_context *context, uint16_t codec, mmcm_codec_request *request, mmmm_segment *destination,
                      uint32_t *position)
{
    return run(context, nullptr, codec, request, destination, position, 0, MMCM_DECOMPRESS, false);
}

extern "C" int mmcmpcp(ut_context *context, void **state, uint16_t codec, mmcm_codec_request *request,
                       mmmm_segment *destination, uint32_t *position, uint32_t amount)
{
    return run(context, state, codec, request, destination, position, amount, MMCM_COMPRESS, true);
}

extern "C" int mmcmpdp(ut_context *context, void **state, uint16_t codec, mmcm_codec_request *request,
                       mmmm_segment *destination, uint32_t *position, uint32_t amount)
{
    return run(context, state, codec, request, destination, position, amount, MMCM_DECOMPRESS, true);
}

// The platform's audio compression manager does not exist on this system, so the codec
// that would stand on it is never registered; the built-in MS ADPCM codec serves instead.
extern "C" int smmcmst(ut_context *)
{
    // Any other status would make mmcmst tear the new registry down and fail.
    return MM_OK;
}
