// The image library's state and format registry: start and shut-down (counted, over the codec
// manager's start), registration and look-up of format descriptors, identification, the read
// and write calls, the compression check and the property calls of sources and sinks.
//
// The state lives in word 0 of the media slot record, which the codec manager's start makes;
// the library clears its word before shutting the codec manager down, so that the manager can
// release the slot record when it was the last user.
#include "handler_frame.h"

#include <algorithm>
#include <new>

using namespace mmoi;

namespace {

// One block per context, held in memory from mmzapcal. release_state frees it without running a
// destructor, so the members must stay trivially destructible.
struct LibraryState {
    // Starts not yet matched by a shut-down. It stays 0 while mmoist registers the built-in
    // formats and becomes 1 once the last of them is in.
    uint8_t use_count = 0;
    mmmm_segment_parameters *settings = nullptr;
    // Entries in use, never above capacity. They lie in registration order, which decides both
    // look-up and identification.
    uint16_t count = 0;
    uint16_t capacity = 0;
    mmoi_format_descriptor *descriptors = nullptr;
};

// Gives null for a null context, for a context without a slot record and while the library's word
// is empty; callers take null to mean that the library is not started.
LibraryState *state(ut_context *context)
{
    auto *slot = static_cast<mm_media_slot *>(context ? context->slot[UT_SLOT_MEDIA] : nullptr);
    return slot ? static_cast<LibraryState *>(slot->word[0]) : nullptr;
}

void set_state(ut_context *context, LibraryState *s)
{
    auto *slot = static_cast<mm_media_slot *>(context->slot[UT_SLOT_MEDIA]);
    if (slot)
        slot->word[0] = s;
}

// Clears the word first, so that state() can no longer hand out the block while its parts are
// being freed. The codec manager's start is not undone here; both callers do that afterwards with
// mmcmsd.
void release_state(ut_context *context, LibraryState *s)
{
    set_state(context, nullptr);
    mmzapcfr(context, s->settings);
    mmzapcfr(context, s->descriptors);
    mmzapcfr(context, s);
}

// Compares at most four characters and returns the first match, so a format registered later under
// a code already present is never found here. The result points into the descriptor array, which a
// later mmoifrg may move when it grows; use it at once or copy it.
const mmoi_format_descriptor *lookup(ut_context *context, const char *code)
{
    LibraryState *s = state(context);
    if (!s || !code)
        return nullptr;
    for (uint16_t i = 0; i < s->count; ++i)
        if (std::strncmp(s->descriptors[i].code, code, 4) == 0)
            return &s->descriptors[i];
    return nullptr;
}

// A constant row from which describe_builtin makes a full descriptor. The compressions string
// holds four-character codes end to end without separators, so its length must be a multiple of
// four.
struct Builtin {
    const char *code;
    const char *name;
    const char *header;
    const char *extension;
    uint32_t mask;
    uint32_t properties;
    mmoi_read_callback read;
    mmoi_identify_callback identify;
    uint32_t read_flags;
    mmoi_write_callback write;
    bool property_callbacks;
    const char *compressions;
    uint32_t kinds;
};

// The row order is the order in which mmoisid tries the formats. The mask column holds MMOI_FD
// bits: 127 sets all seven, 111 leaves out MMOI_FD_WRITE (16), 123 leaves out MMOI_FD_PROPERTIES
// (4) and 107 leaves out both. A row without a writer must lack the write bit, and a mask without
// the property bit makes mmoifrg zero the properties.
const Builtin kBuiltins[] = {
    {"TIFF", "TIFF - Tagged Image File Format", "TIFF", "tif", 127, 3, tiff_read, tiff_identify, 15, tiff_write,
     true, "NONELZWNLZWHPBITHFG3FXG3FXG4", kBilevel | kGrey8 | kPalette1 | kPalette8 | kRgb},
    {"JFIF", "JFIF - JPEG File Interchange Format", "JPEG", "jpg", 127, 2, jfif_read, jfif_identify, 15, jfif_write,
     true, "JPEG", kGrey8 | kRgb},
    {"BMPF", "BMP   - Windows/OS2 Bitmap", "BINA", "bmp", 127, 2, bmp_read, bmp_identify, 15, bmp_write, true,
     "NONEBRLE", kBilevel | kPalette8 | kRgb},
    {"PCXF", "PCX   - PC Paintbrush", "PCXF", "pcx", 111, 2, pcx_read, pcx_identify, 15, nullptr, false, "", 0},
    {"PICT", "PICT - Macintosh PICT", "PICT", "pct", 127, 2, pict_read, pict_identify, 15, pict_write, true, "PBIT",
     kBilevel | kPalette8 | kRgb},
    {"GIFF", "GIF   - CompuServe", "GIFF", "gif", 127, 0, gif_read, gif_identify, 15, gif_write, false, "GIFC",
     kPalette8},
    {"CALS", "CALS - CALS Type I Raster", "BINA", "cal", 127, 2, cals_read, cals_identify, 15, cals_write, true,
     "FXG4", kBilevel},
    {"RASF", "RAS  - Sun Rasterfile Format", "BINA", "ras", 123, 0, sun_read, sun_identify, 15, sun_write, false,
     "NONESRLE", kBilevel | kGrey8 | kPalette8 | kRgb},
    {"QNDL", "QNDL - Quendal Format", "QNDL", "qif", 111, 3, qndl_read, qndl_identify, 15, nullptr, false, "", 0},
    {"PCDF", "PCD  - Kodak Photo CD Format", "PCDF", "pcd", 107, 0, photo_cd_read, photo_cd_identify, 2, nullptr,
     false, "", 0},
};

void describe_builtin(const Builtin &b, mmoi_format_descriptor *d)
{
    *d = mmoi_format_descriptor{};
    d->mask = b.mask;
    // Copies four characters without a terminator; the fifth byte is already zero from the value
    // initialisation above.
    std::memcpy(d->code, b.code, 4);
    std::snprintf(d->name, sizeof d->name, "%s", b.name);
    d->properties = b.properties;
    std::snprintf(d->header_code, sizeof d->header_code, "%s", b.header);
    std::snprintf(d->extension, sizeof d->extension, "%s", b.extension);
    d->read = b.read;
    d->identify = b.identify;
    d->read_flags = b.read_flags;
    // Without a writer the write fields keep their zero values, so the compression count is 0 and
    // mmoikck finds no codec listed.
    if (b.write) {
        d->write = b.write;
        if (b.property_callbacks) {
            d->set_properties = sink_set_properties;
            d->get_properties = sink_get_properties;
        }
        // The count follows from the string length: the TIFF row has 28 characters and so 7 codes.
        // The descriptor keeps a pointer to the literal, not a copy, and that pointer stays valid
        // for the whole run.
        d->compression_count = uint16_t(std::strlen(b.compressions) / 4);
        d->compressions = b.compressions;
        d->write_flags = 15;
    }
    d->pixel_kinds = b.kinds;
}

// Copies every field whatever the mask says and then puts the caller's mask in place of the
// registered one. The compressions pointer is shared with the registered descriptor.
int copy_out(ut_context *context, const mmoi_format_descriptor &from, mmoi_format_descriptor *to, uint32_t mask)
{
    (void)context;
    *to = from;
    to->mask = mask;
    return kOk;
}

} // namespace

namespace mmoi {

// Null when the library is not started or when its first start gave no parameters. The pointer
// refers to the library's own copy, which goes away with the last shut-down.
const mmmm_segment_parameters *segment_parameters(ut_context *context)
{
    LibraryState *s = state(context);
    return s ? s->settings : nullptr;
}

} // namespace mmoi

// Each successful start must be paired with one mmoisd. The codec manager is started first because
// it makes the slot record that the state hangs on, and every failure after that point shuts it
// down again, so a failed start leaves no count behind.
extern "C" int mmoist(ut_context *context, const mmoi_start_record *start)
{
    mmcm_start_record cm{};
    if (start && (start->mask & MMOI_ST_SEGMENT_PARAMETERS) && start->segment_parameters) {
        cm.mask = 1;
        cm.segment_parameters = start->segment_parameters;
    }
    if (int st = mmcmst(context, &cm))
        return st;
    // A repeated start only raises the count. Segment parameters passed with it go to the codec
    // manager, but the library keeps the settings of its first start.
    if (LibraryState *s = state(context)) {
        // The count is a uint8_t; one more start at 255 would wrap it to 0, and the next shut-down
        // would then free a state still in use.
        if (s->use_count == 255) {
            mmcmsd(context);
            return kUnsupported;
        }
        ++s->use_count;
        return kOk;
    }
    auto *s = static_cast<LibraryState *>(mmzapcal(context, sizeof(LibraryState)));
    if (!s) {
        mmcmsd(context);
        return kNoMemory;
    }
    // Placement new applies the default member values, so count and capacity are 0 and the first
    // registration allocates the array.
    new (s) LibraryState();
    s->settings = static_cast<mmmm_segment_parameters *>(mmzapcal(context, sizeof(mmmm_segment_parameters)));
    if (!s->settings) {
        mmzapcfr(context, s);
        mmcmsd(context);
        return kNoMemory;
    }
    // The state must be in the slot before the loop below, because mmoifrg finds it through the
    // context.
    set_state(context, s);
    if (cm.mask) {
        *s->settings = *start->segment_parameters;
    } else {
        // With no parameters given the pointer is reset to null, which is how segment_parameters
        // reports that there are none.
        mmzapcfr(context, s->settings);
        s->settings = nullptr;
    }
    for (const Builtin &b : kBuiltins) {
        mmoi_format_descriptor d;
        describe_builtin(b, &d);
        if (int st = mmoifrg(context, &d)) {
            release_state(context, s);
            mmcmsd(context);
            return st;
        }
    }
    s->use_count = 1;
    return kOk;
}

// The last user frees the state, earlier ones only lower the count. The codec manager is shut down
// on each call, matching the start that each mmoist made.
extern "C" void mmoisd(ut_context *context)
{
    if (LibraryState *s = state(context)) {
        if (s->use_count <= 1)
            release_state(context, s);
        else
            --s->use_count;
    }
    mmcmsd(context);
}

// Fills in a field only when bit 1 of the mask asks for it. The pointer stays the library's
// property, so mmoif has nothing to release.
extern "C" int mmoig(ut_context *context, mmoi_attributes *record)
{
    if (record && (record->mask & 1))
        record->segment_parameters = segment_parameters(context);
    return kOk;
}

extern "C" void mmoif(ut_context *, mmoi_attributes *) {}

// Appends a copy of the descriptor after checking that it has a code and at least a reader or a
// writer. Fields whose mask bit is missing are cleared, so later code can test the callbacks
// alone. Duplicate codes are accepted, but lookup keeps returning the earlier entry.
extern "C" int mmoifrg(ut_context *context, const mmoi_format_descriptor *descriptor)
{
    LibraryState *s = state(context);
    if (!s || !descriptor)
        return kMissingFields;
    const uint32_t mask = descriptor->mask;
    if (!(mask & MMOI_FD_VALID) || !(mask & MMOI_FD_CODE) || !(mask & (MMOI_FD_READ | MMOI_FD_WRITE)))
        return kMissingFields;
    if (s->count == s->capacity) {
        // Capacity grows in steps of 16 and is kept in 16 bits. The largest value reached is
        // 65520; another step would wrap, so it is refused.
        if (s->capacity > 0xFFFF - 16)
            return kNoMemory;
        uint32_t bytes = uint32_t(s->capacity + 16) * sizeof(mmoi_format_descriptor);
        void *grown = s->descriptors ? mmzapcrl(context, s->descriptors, bytes) : mmzapcal(context, bytes);
        if (!grown)
            return kNoMemory;
        s->descriptors = static_cast<mmoi_format_descriptor *>(grown);
        s->capacity = uint16_t(s->capacity + 16);
    }
    mmoi_format_descriptor &d = s->descriptors[s->count++];
    d = *descriptor;
    // The caller's arrays may be filled to the last byte, so each string is cut off with a
    // terminator here.
    d.code[4] = 0;
    d.name[sizeof d.name - 1] = 0;
    d.header_code[4] = 0;
    d.extension[sizeof d.extension - 1] = 0;
    if (!(mask & MMOI_FD_PROPERTIES))
        d.properties = 0;
    if (!(mask & MMOI_FD_HEADER))
        d.header_code[0] = 0;
    if (!(mask & MMOI_FD_EXTENSION))
        d.extension[0] = 0;
    if (!(mask & MMOI_FD_READ)) {
        d.read = nullptr;
        d.identify = nullptr;
        d.read_flags = 0;
    }
    if (!(mask & MMOI_FD_WRITE)) {
        d.write = nullptr;
        d.set_properties = nullptr;
        d.get_properties = nullptr;
        d.compression_count = 0;
        d.compressions = nullptr;
        d.write_flags = 0;
    }
    return kOk;
}

// The mask in the caller's record is input and must be set beforehand; it is read before the copy
// overwrites the record and is then put back.
extern "C" int mmoiffg(ut_context *context, const char *code, mmoi_format_descriptor *descriptor)
{
    const mmoi_format_descriptor *d = lookup(context, code);
    if (!d || !descriptor)
        return kUnknown;
    return copy_out(context, *d, descriptor, descriptor->mask);
}

extern "C" void mmoifff(ut_context *, mmoi_format_descriptor *) {}

// Makes a snapshot that later registrations do not change; each entry carries the given mask. An
// empty registry or a library not started gives a table with count 0 and null entries, so a null
// result means that memory ran out. Release it with mmoiftd.
extern "C" mmoi_format_table *mmoiftc(ut_context *context, uint32_t mask)
{
    LibraryState *s = state(context);
    auto *t = static_cast<mmoi_format_table *>(mmzapcal(context, sizeof(mmoi_format_table)));
    if (!t)
        return nullptr;
    t->count = s ? s->count : 0;
    t->entries = nullptr;
    if (t->count) {
        t->entries = static_cast<mmoi_format_descriptor *>(
            mmzapcal(context, uint32_t(t->count) * sizeof(mmoi_format_descriptor)));
        if (!t->entries) {
            mmzapcfr(context, t);
            return nullptr;
        }
        for (uint16_t i = 0; i < t->count; ++i)
            copy_out(context, s->descriptors[i], &t->entries[i], mask);
    }
    return t;
}

extern "C" void mmoiftd(ut_context *context, mmoi_format_table *table)
{
    if (!table)
        return;
    mmzapcfr(context, table->entries);
    mmzapcfr(context, table);
}

// Asks each registered format in turn and takes the first whose identify returns exactly 1. The
// code buffer needs room for five bytes and is left untouched on failure.
extern "C" int mmoisid(ut_context *context, const mmoi_read_request *request, char *code)
{
    if (!request || !(request->mask & MMOI_RQ_VALID))
        return kMissingFields;
    LibraryState *s = state(context);
    if (!s)
        return kUnknown;
    for (uint16_t i = 0; i < s->count; ++i) {
        const mmoi_format_descriptor &d = s->descriptors[i];
        if (d.identify && d.identify(context, request) == 1) {
            std::memcpy(code, d.code, 4);
            code[4] = 0;
            return kOk;
        }
    }
    return kUnknown;
}

// A code in the request skips identification, so a mismatch between code and file is left for the
// handler to detect. Otherwise mmoisid picks the format.
extern "C" ui_image_source *mmoisc(ut_context *context, const mmoi_read_request *request)
{
    if (!request || !(request->mask & MMOI_RQ_VALID))
        return nullptr;
    char code[5] = {};
    if (request->mask & MMOI_RQ_CODE)
        std::memcpy(code, request->code, 4);
    else if (mmoisid(context, request, code) != kOk)
        return nullptr;
    const mmoi_format_descriptor *d = lookup(context, code);
    if (!d || !d->read)
        return nullptr;
    return d->read(context, request);
}

extern "C" ui_image_sink *mmoikc(ut_context *context, const mmoi_write_request *request)
{
    // Both bits are required, since a file still to be written offers nothing to identify; a mask
    // holding just one of them is refused.
    if (!request || (request->mask & (MMOI_RQ_VALID | MMOI_RQ_CODE)) != (MMOI_RQ_VALID | MMOI_RQ_CODE))
        return nullptr;
    const mmoi_format_descriptor *d = lookup(context, request->code);
    if (!d || !d->write)
        return nullptr;
    return d->write(context, request);
}

// Answers 1 when the codec's code is among the format's compressions and at least one bit of kind
// is shared by format and codec. For JFIF, a kind of kBilevel gives 0 even with the JPEG codec,
// because the format lists just kGrey8 and kRgb.
extern "C" int mmoikck(ut_context *context, const char *code, uint32_t kind, uint16_t codec)
{
    mmoi_format_descriptor d{};
    if (mmoiffg(context, code, &d) != kOk)
        return 0;
    mmcm_codec_attributes a{};
    a.mask = MMCM_ATTR_CODE | MMCM_ATTR_KINDS;
    if (mmcmcag(context, codec, &a) != 0)
        return 0;
    uint32_t codec_kinds = a.kinds;
    char codec_code[5];
    // Code and kinds are taken out before mmcmcaf releases the attribute record, as both are
    // needed afterwards.
    std::memcpy(codec_code, a.code, 5);
    mmcmcaf(context, &a);
    bool listed = false;
    // Code i starts at offset 4 * i: in NONEBRLE, i = 1 compares BRLE.
    for (uint16_t i = 0; i < d.compression_count && !listed; ++i)
        listed = std::strncmp(d.compressions + 4 * i, codec_code, 4) == 0;
    if (!listed)
        return 0;
    return (kind & d.pixel_kinds & codec_kinds) ? 1 : 0;
}

// Reads the source's tags through its own callbacks and turns them into a property record. The
// caller's record changes only when everything has succeeded; a comment returned in it is released
// with mmoitf.
extern "C" int mmoistg(ut_context *context, ui_image_source *source, mmoi_property_record *record)
{
    ui_image_source_desc d{};
    d.mask = UI_IMS_TAGS | UI_IMS_CLIENT;
    if (int st = uiimsg(context, source, &d))
        return st;
    if (!d.get_tags)
        return kUnsupported;
    ui_image_tags tags{};
    if (int st = d.get_tags(&tags, d.client_data))
        return st;
    PropertyList list;
    list.import_tags(&tags);
    // The tags are given back before the look-up, so an error from list.get cannot leave them
    // behind.
    if (d.free_tags)
        d.free_tags(&tags, d.client_data);
    mmoi_property_record r = *record;
    // The unsupported bit is held back from the list and judged at the end: a mask of 5 still
    // fills in the comment but returns kUnsupported.
    r.mask &= MMOI_PR_COMMENT | MMOI_PR_RESOLUTION;
    if (int st = list.get(context, &r))
        return st;
    *record = mmoi_property_record{record->mask, r.comment, r.comment_length, r.comment_number,
                                   r.unit, r.horizontal, r.vertical};
    return (record->mask & MMOI_PR_UNSUPPORTED) ? kUnsupported : kOk;
}

namespace {

// Finds the handler through the code kept in the writer. A sink without a writer or with an
// unregistered code gives kUnknown; a format without the callback, such as GIFF, gives
// kUnsupported.
int sink_property_call(ut_context *context, ui_image_sink *sink, mmoi_property_record *record, bool set)
{
    WriterBase *w = writer_of(context, sink);
    if (!w)
        return kUnknown;
    const mmoi_format_descriptor *d = lookup(context, w->code);
    if (!d)
        return kUnknown;
    mmoi_property_callback cb = set ? d->set_properties : d->get_properties;
    if (!cb)
        return kUnsupported;
    return cb(context, sink, record);
}

} // namespace

extern "C" int mmoikts(ut_context *context, ui_image_sink *sink, mmoi_property_record *record)
{
    return sink_property_call(context, sink, record, true);
}

extern "C" int mmoiktg(ut_context *context, ui_image_sink *sink, mmoi_property_record *record)
{
    return sink_property_call(context, sink, record, false);
}

// The comment is the one field that owns memory. Setting it to null makes a second call harmless.
extern "C" void mmoitf(ut_context *context, mmoi_property_record *record)
{
    if (record && (record->mask & MMOI_PR_COMMENT) && record->comment) {
        mmzapcfr(context, record->comment);
        record->comment = nullptr;
    }
}

extern "C" void mmoiqv(ut_context *, uint16_t *v1, uint16_t *v2, uint16_t *v3, uint16_t *v4, uint16_t *v5,
                       uint16_t *v6)
{
    const uint16_t v[6] = {2, 0, 8, 1, 0, 0};
    // Each output pointer may be null and is then skipped.
    uint16_t *out[6] = {v1, v2, v3, v4, v5, v6};
    for (int i = 0; i < 6; ++i)
        if (out[i])
            *out[i] = v[i];
}
