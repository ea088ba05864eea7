// The import and export dialogs, one family of five members: image import ("MMII"), image
// export ("MMIE"), sound import ("MMSI"), sound export ("MMSE") and video import ("MMVI").
// Each is a modal window where the user names a file (typed, or chosen through the toolkit's
// file dialog) or fetches a location from the calling program, and picks the format and, for
// the exports, the coding; its result is an open request of the kind's media library.
//
// The lists are rebuilt from the libraries' format tables at every run: the format list first,
// then (image export) data type and compression, or (sound export) encoding, data type,
// compression and rate, each depending on the choices before it. An entry whose message text
// is missing is left out, except formats and codecs, which fall back to their descriptions.
//
// Entry points, by the members' prefixes mmii, mmie, mmsi, mmse and mmvi: create (c), destroy
// (d), set (s), get (g), free (f), no-op (u) and run (ru), as mmiic … mmiiru; mmio_describe.
#include "widgets_internal.h"

#include "kolvane_controls.h"
#include "mm_codec.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <vector>

namespace {

// The members by their prefixes, and what each adds to the family: the library whose
// formats it lists, whether it reads (import: "AUTO" first) or writes, and the lists of its
// coding choices, each a row of its window in this order.
enum Member { mmii, mmie, mmsi, mmse, mmvi };
// Selects the case in read_formats, and so which library's format table is asked.
enum Library { kImages, kSounds, kVideos };
// Each list is one bit, so that a member's set can be tested with & and its window rows counted
// with popcount.
enum Lists : unsigned { kEncodingList = 1, kDataTypeList = 2, kCompressionList = 4, kRateList = 8, kQualityList = 16 };

// One row of the table that makes the five dialogs differ. Code shared by the members asks info(d)
// for these values, or tests the member itself where a list depends on another.
struct MemberInfo {
    Member member;
    const char *tag;
    const char *title;
    Library library;
    bool import;
    unsigned lists;
    const char *file_types;  // the message text of the file dialog's filter
    const char *own_filter;  // the filter on platform code 2, or null
};
// Rows stand in the order of the Member enumerators, because info and create index the table by
// member. The assertion below stops the build if a row is moved or inserted out of step.
constexpr MemberInfo kMembers[] = {
    {mmii, "MMII", "Import Image", kImages, true, kQualityList, "MSWINIIFILETYPE", nullptr},
    {mmie, "MMIE", "Export Image", kImages, false, kDataTypeList | kCompressionList | kQualityList, "MSWINIEFILETYPE",
     nullptr},
    {mmsi, "MMSI", "Import Sound", kSounds, true, 0, "MSWINSIFILETYPE", nullptr},
    {mmse, "MMSE", "Export Sound", kSounds, false, kEncodingList | kDataTypeList | kCompressionList | kRateList,
     "MSWINSEFILETYPE", nullptr},
    {mmvi, "MMVI", "Import Video", kVideos, true, 0, "MSWINVIFILETYPE", "MooV"},
};
static_assert(kMembers[mmii].member == mmii && kMembers[mmie].member == mmie && kMembers[mmsi].member == mmsi &&
              kMembers[mmse].member == mmse && kMembers[mmvi].member == mmvi);

// One usable format, copied out of a library table that is freed right after reading. Images fill
// datatypes, sounds fill rates, formats and encodings, and video formats carry just code and text,
// with the masks left at 0.
struct Format {
    std::string code, text;
    uint32_t datatypes = 0, rates = 0, formats = 0, encodings = 0;
    std::vector<std::string> compressions;
};

// One drop-down list and its contents. values and texts run in parallel: the entry shown at
// position i stands for values[i]. view stays null when the member's window has no such row.
struct PopList {
    ui_view *view = nullptr;
    std::vector<int32_t> values;
    std::vector<std::string> texts;
    int32_t index = 0;
    // Gives -1 for an empty list as well as for an "automatic" entry, so callers treat "nothing to
    // choose" and "let the library decide" alike.
    int32_t value() const { return index >= 0 && size_t(index) < values.size() ? values[size_t(index)] : -1; }
};

using mmmw::Named;

// Runs from best to worst. build_lists presets the middle entry, which is 127 when all five texts
// are found.
constexpr Named kQualities[] = {{"QUALITY_EXCELLENT", 255}, {"QUALITY_VERYGOOD", 191}, {"QUALITY_GOOD", 127},
                                {"QUALITY_FAIR", 63},       {"QUALITY_POOR", 0}};
// The values are single bits that add_named tests against a format's datatypes mask; the order
// here is the order shown, not the numeric one.
constexpr Named kImageTypes[] = {
    {"DATATYPE_RAW", 1},         {"DATATYPE_MONOCHROME", 2},  {"DATATYPE_4BITGRAYSCALE", 8},
    {"DATATYPE_8BITGRAYSCALE", 4}, {"DATATYPE_2BITLUT", 32},  {"DATATYPE_4BITLUT", 64},
    {"DATATYPE_8BITLUT", 128},   {"DATATYPE_16BITRGB", 256},  {"DATATYPE_24BITRGB", 512},
    {"DATATYPE_24BITPLANAR", 1024}};
constexpr Named kEncodings[] = {{"ENCODING_ULAW", 1}, {"ENCODING_TWOS", 2}};

} // namespace

// The item behind every member's handle. It holds the settings made by the caller, the choices
// last accepted, and the working data of a run, which is rebuilt each time.
struct mmio_dialog {
    char tag[5];
    ut_context *ctx;
    Member member;
    mmmw_attributes common;
    ui_window *window = nullptr;
    ui_file_dialog *files = nullptr;
    // The kind record kept by the item: what its mask bits say it holds.
    uint32_t held = 0;
    std::string file_name;
    // Owned by the item: mmrpf releases the old contents before a new request is copied in, and
    // again in destroy.
    mmrp_descriptor descriptor{};
    std::string client_label;
    // Set together with release and user under MMIO_CLIENT. Whether fetch is null decides if run
    // shows the client's controls at all.
    mmio_fetch_fn fetch = nullptr;
    mmio_release_fn release = nullptr;
    void *user = nullptr;
    int32_t client_enabled = 0;
    // The last accepted choice.
    std::string code;
    // False when "AUTO" was accepted; the import requests then leave the code out of their mask.
    bool format_chosen = false;
    // 127 stands in when no quality is selected; -1 in the other three means automatic, or that
    // the member has no such list.
    int32_t quality = 127, datatype = -1, rate = -1, encoding = -1;
    uint16_t codec = 0;
    // Whether the accepted codec has a quality setting, which decides if the image export request
    // carries one.
    bool codec_quality = false;
    // A run.
    int32_t source = 1;  // 1 file, 0 client
    bool cancelled = false, fetched = false;
    // Event handlers cannot return a status to run, so they leave it here and end the run; run
    // returns it after the window's loop.
    int32_t error = 0;
    // Valid during a run only. The format list's values are positions in this vector, and the
    // compression list's values are positions in codecs.
    std::vector<Format> formats;
    std::vector<mmcm_codec_attributes> codecs;
    PopList format, qualities, datatypes, compressions, rates, encodings;
    ui_view *file_field = nullptr, *file_label = nullptr, *file_radio = nullptr, *client_radio = nullptr;
    ui_view *browse = nullptr, *client_button = nullptr, *ok = nullptr, *cancel = nullptr;
    std::vector<ui_view *> views;  // every view made, whose events must stop with the item
};

namespace {

using namespace mmmw;

const MemberInfo &info(const mmio_dialog *d)
{
    return kMembers[d->member];
}

// A negative length marks a zero-terminated text; otherwise exactly length characters are taken. A
// null text gives an empty string.
std::string text_of(const ut_tkstring &s)
{
    if (!s.text)
        return std::string();
    return s.length < 0 ? std::string(s.text) : std::string(s.text, size_t(s.length));
}

// Tells whether the message text is there and, if text is given, copies it out before the
// looked-up message is freed.
bool exists(ut_context *ctx, const char *name, std::string *text = nullptr)
{
    mmmw_text *t = mmmw_message_text(ctx, name);
    if (!t)
        return false;
    if (text)
        *text = text_of(t->text);
    mmmw_text_free(ctx, t);
    return true;
}


// Accepts a null view, so callers need not know which rows the member's window has.
void enable(mmio_dialog *d, ui_view *view, bool on)
{
    if (view)
        mmtuve_viewenable(d->ctx, view, on ? 1 : 0);
}

void show(mmio_dialog *d, ui_view *view, bool on)
{
    if (!view)
        return;
    if (on)
        uivwmp(d->ctx, view);
    else
        uivwun(d->ctx, view);
}

// Sends list.texts to the view and selects the first entry, so the caller must complete values and
// texts first and set another selection afterwards. A list without a view succeeds without doing
// anything; a toolkit failure becomes 12.
int32_t fill(mmio_dialog *d, PopList &list)
{
    if (!list.view)
        return 0;
    // The items point into list.texts instead of holding copies, so texts must not change until
    // the call below has returned.
    std::vector<ut_tkstring> items;
    for (const std::string &t : list.texts)
        items.push_back(ut_tkstring{const_cast<char *>(t.c_str()), -1, 0});
    list.index = 0;
    // An empty list is set through the item attribute alone, with no items given. This is what
    // clears the old entries from the view when no choice is left.
    if (items.empty()) {
        ui_poplist_attrs empty{};
        empty.mask = UIPLA_ITEMS;
        return uipls(d->ctx, list.view, &empty) ? 12 : 0;
    }
    return mmtups_poplistset(d->ctx, list.view, int32_t(items.size()), items.data(), 0) ? 12 : 0;
}

// Adds the names whose bit is in allowed and whose message text exists. With kImageTypes and
// allowed = 768 (256 + 512), just the 16-bit and 24-bit RGB entries are added.
void add_named(mmio_dialog *d, PopList &list, const Named *names, size_t count, uint32_t allowed)
{
    for (size_t i = 0; i < count; ++i) {
        std::string text;
        if ((uint32_t(names[i].value) & allowed) && exists(d->ctx, names[i].name, &text)) {
            list.values.push_back(names[i].value);
            list.texts.push_back(text);
        }
    }
}

// Adds an entry with the value -1, so it must come before add_named to be first and preselected.
// If its text is missing, the first real value takes that place.
void add_automatic(mmio_dialog *d, PopList &list, const char *name)
{
    std::string text;
    if (exists(d->ctx, name, &text)) {
        list.values.push_back(-1);
        list.texts.push_back(text);
    }
}

// Empties the stored contents only; the view keeps showing its old entries until fill is called.
void clear_list(PopList &list)
{
    list.values.clear();
    list.texts.clear();
    list.index = 0;
}

// Returns null for "AUTO", whose value is -1, and for a position beyond formats. The pointer goes
// stale when formats is rebuilt or cleared, so it is used within one handler and not kept.
const Format *chosen_format(const mmio_dialog *d)
{
    const int32_t i = d->format.value();
    return i >= 0 && size_t(i) < d->formats.size() ? &d->formats[size_t(i)] : nullptr;
}

// ---- the format tables of the kind's library

int32_t read_formats(mmio_dialog *d)
{
    ut_context *ctx = d->ctx;
    // The previous run's entries must go first, as the loops below append.
    d->formats.clear();
    auto text = [&](const char *code, const char *description) {
        std::string t;
        return exists(ctx, code, &t) ? t : std::string(description);
    };
    switch (info(d).library) {
    case kImages: {
        mmoi_format_table *t = mmoiftc(ctx, 0x7F);
        if (!t)
            return 12;
        for (uint16_t i = 0; i < t->count; ++i) {
            const mmoi_format_descriptor &f = t->entries[i];
            // An import lists the formats that can be read, an export those that can be written.
            if (info(d).import ? !f.read : !f.write)
                continue;
            Format out;
            // A code has at most four characters and may fill all four without a terminator, hence
            // strnlen rather than a plain string copy.
            out.code = std::string(f.code, strnlen(f.code, 4));
            out.text = text(out.code.c_str(), f.name);
            out.datatypes = f.pixel_kinds;
            // The codes lie end to end, four bytes each and without separators: number 2 takes
            // bytes 8 to 11.
            for (uint16_t c = 0; c < f.compression_count && f.compressions; ++c)
                out.compressions.emplace_back(f.compressions + 4 * c, 4);
            d->formats.push_back(out);
        }
        // Everything needed has been copied into d->formats by now, so the table can be given back
        // here.
        mmoiftd(ctx, t);
        return 0;
    }
    case kSounds: {
        mmos_format_list *t = mmosftc(ctx, 7);
        if (!t)
            return 12;
        for (uint16_t i = 0; i < t->count; ++i) {
            const mmos_format_descriptor &f = t->entries[i];
            // The same split as for images, taken from the handler's routines: open for reading,
            // write for writing.
            if (info(d).import ? !f.handler.open : !f.handler.write)
                continue;
            Format out;
            out.code = std::string(f.code, strnlen(f.code, 4));
            out.text = text(out.code.c_str(), f.description);
            out.rates = f.rates;
            out.formats = f.formats;
            out.encodings = f.encodings;
            // sound_compressions later matches these codes against the codecs' own codes.
            for (uint16_t c = 0; c < f.compression_count && f.compressions; ++c)
                out.compressions.emplace_back(f.compressions + 4 * c, 4);
            d->formats.push_back(out);
        }
        mmosftd(ctx, t);
        return 0;
    }
    case kVideos: {
        mmov_format_list *t = mmovftc(ctx, 11);
        if (!t)
            return 12;
        for (uint16_t i = 0; i < t->count; ++i) {
            const mmov_format_descriptor &f = t->entries[i];
            // There is no export test here because the one video member is an import; a format
            // without an identify routine is left out.
            if (!f.identify)
                continue;
            Format out;
            out.code = std::string(f.code, strnlen(f.code, 4));
            out.text = text(out.code.c_str(), f.description);
            d->formats.push_back(out);
        }
        mmovftd(ctx, t);
        return 0;
    }
    }
    // Reached only if a member's library is none of the three cases; run then returns 14 without
    // showing the window.
    return 14;
}

// Copies the codec table for the exports' compression lists. Removed entries are skipped here, so
// a position in d->codecs need not be the position in the library's table.
int32_t read_codecs(mmio_dialog *d)
{
    d->codecs.clear();
    mmcm_codec_table *t = mmcmctc(d->ctx, MMCM_ATTR_CODE | MMCM_ATTR_DESCRIPTION | MMCM_ATTR_KINDS | MMCM_ATTR_WORD |
                                              MMCM_ATTR_ROUTINES, 1);
    if (!t)
        return 12;
    for (uint16_t i = 0; i < t->count; ++i)
        if (t->entries[i].identifier != MMCM_REMOVED)
            d->codecs.push_back(t->entries[i]);
    mmcmctd(d->ctx, t);
    return 0;
}

// ---- the dependent lists

std::string codec_text(mmio_dialog *d, const mmcm_codec_attributes &c)
{
    std::string t;
    const std::string code(c.code, strnlen(c.code, 4));
    return exists(d->ctx, code.c_str(), &t) ? t : std::string(c.description);
}

// The quality list is usable if the member has no compression list, or if the selected codec has a
// nonzero attribute word. An empty compression list gives -1 and so disables it.
void quality_enabled(mmio_dialog *d)
{
    const int32_t i = d->compressions.value();
    const bool takes = i >= 0 && size_t(i) < d->codecs.size() && d->codecs[size_t(i)].attribute_word != 0;
    enable(d, d->qualities.view, !(info(d).lists & kCompressionList) || takes);
}

// Rebuilds the compression list from the chosen format and data type, keeping the codecs for which
// mmoikck answers 1. Without a format the list is still filled, with nothing, to clear the view.
int32_t image_compressions(mmio_dialog *d)
{
    clear_list(d->compressions);
    const Format *f = chosen_format(d);
    if (f) {
        const int32_t type = d->datatypes.value();
        // Automatic asks with all of the format's data types at once, a chosen type with its own
        // bit alone: 24-bit RGB asks with 512.
        const uint32_t kinds = type == -1 ? f->datatypes : uint32_t(type);
        for (size_t i = 0; i < d->codecs.size(); ++i)
            if (mmoikck(d->ctx, f->code.c_str(), kinds, d->codecs[i].identifier) == 1) {
                d->compressions.values.push_back(int32_t(i));
                d->compressions.texts.push_back(codec_text(d, d->codecs[i]));
            }
    }
    const int32_t status = fill(d, d->compressions);
    // Must follow fill, which moves the selection back to the first codec; the quality list has to
    // match that codec.
    quality_enabled(d);
    return status;
}

// First link of the image export chain: the format decides the data types, and these decide the
// compressions, rebuilt at the end.
int32_t image_datatypes(mmio_dialog *d)
{
    const Format *f = chosen_format(d);
    if (!f || !f->datatypes)
        return 0;
    clear_list(d->datatypes);
    add_automatic(d, d->datatypes, "DATATYPE_AUTOMATIC");
    add_named(d, d->datatypes, kImageTypes, std::size(kImageTypes), f->datatypes);
    if (int32_t status = fill(d, d->datatypes))
        return status;
    return image_compressions(d);
}

// Lists the codecs that the chosen format names and that handle the wanted sample formats. The
// entries follow the order of the codec table, not that of the format's own list.
int32_t sound_compressions(mmio_dialog *d)
{
    clear_list(d->compressions);
    const Format *f = chosen_format(d);
    if (f) {
        const int32_t type = d->datatypes.value();
        const uint32_t wanted = type == -1 ? f->formats : uint32_t(type);
        for (size_t i = 0; i < d->codecs.size(); ++i)
            for (const std::string &code : f->compressions) {
                const mmcm_codec_attributes &c = d->codecs[i];
                const std::string own(c.code, strnlen(c.code, 4));
                // A codec without a compress routine cannot be used for writing. "NONE" is exempt,
                // since it stands for samples stored without compression.
                if (own != code || !(c.kinds & wanted) || (!c.compress && own != "NONE"))
                    continue;
                d->compressions.values.push_back(int32_t(i));
                d->compressions.texts.push_back(codec_text(d, c));
            }
    }
    return fill(d, d->compressions);
}

// Rebuilds the data types from the format and the selected encoding, then the compressions, which
// depend on the data type.
int32_t sound_datatypes(mmio_dialog *d)
{
    const Format *f = chosen_format(d);
    clear_list(d->datatypes);
    add_automatic(d, d->datatypes, "DATATYPE_AUTOMATIC");
    // Mu-law samples are 8-bit.
    const uint32_t allowed = (f ? f->formats : 0) & (d->encodings.value() == MMOS_MULAW ? 0x1800u : 0x7800u);
    // For a format offering 0x7800, mu-law leaves 0x1800, so two of the four bits remain.
    // Automatic encoding, with the value -1, keeps the wider mask.
    add_named(d, d->datatypes, kSoundTypeNames, std::size(kSoundTypeNames), allowed);
    if (int32_t status = fill(d, d->datatypes))
        return status;
    return sound_compressions(d);
}

// Encodings must be filled before sound_datatypes runs, because that reads the selected encoding,
// and sound_compressions in turn reads the selected data type.
int32_t sound_format_changed(mmio_dialog *d)
{
    const Format *f = chosen_format(d);
    int32_t status = 0;
    if (f && f->encodings) {
        clear_list(d->encodings);
        add_automatic(d, d->encodings, "ENCODING_AUTOMATIC");
        add_named(d, d->encodings, kEncodings, std::size(kEncodings), f->encodings);
        status = fill(d, d->encodings);
        if (!status)
            status = sound_datatypes(d);
    }
    // Rates depend on the format alone, so they are rebuilt here and not when the encoding or data
    // type changes. If an earlier list failed, its status is the one returned.
    clear_list(d->rates);
    add_automatic(d, d->rates, "RATE_AUTOMATIC");
    add_named(d, d->rates, kRateNames, std::size(kRateNames), f ? f->rates : 0);
    return status ? status : fill(d, d->rates);
}

// Rebuilds whatever depends on the format, both when the lists are first built and when the user
// picks another format. The imports have no dependent lists.
int32_t format_changed(mmio_dialog *d)
{
    switch (d->member) {
    case mmie: return image_datatypes(d);
    case mmse: return sound_format_changed(d);
    case mmii:
    case mmsi:
    case mmvi: return 0;
    }
    return 0;
}

// Needs formats, and for the exports codecs, to be read already. The format list comes first and
// format_changed last, since the dependent lists start from the selected format.
int32_t build_lists(mmio_dialog *d)
{
    clear_list(d->format);
    if (info(d).import)
        add_automatic(d, d->format, "AUTO");
    // Values are positions in d->formats, not in the list: with "AUTO" in front, list position 2
    // has the value 1 and means formats[1].
    for (size_t i = 0; i < d->formats.size(); ++i) {
        d->format.values.push_back(int32_t(i));
        d->format.texts.push_back(d->formats[i].text);
    }
    // An import list of one entry would offer no choice.
    if (!(info(d).import && d->format.texts.size() == 1))
        if (int32_t status = fill(d, d->format))
            return status;
    if (info(d).lists & kQualityList) {
        clear_list(d->qualities);
        // add_named would not do here: it tests bits, and the value 0 of QUALITY_POOR shares no
        // bit with any mask.
        for (const Named &q : kQualities) {
            std::string text;
            if (exists(d->ctx, q.name, &text)) {
                d->qualities.values.push_back(q.value);
                d->qualities.texts.push_back(text);
            }
        }
        if (int32_t status = fill(d, d->qualities))
            return status;
        // Selects the middle entry after fill has set the first: five entries give 5 / 2 = 2,
        // which is QUALITY_GOOD. The index is stored as well as shown, because accept reads the
        // stored one.
        d->qualities.index = int32_t(d->qualities.values.size() / 2);
        if (d->qualities.view && !d->qualities.values.empty())
            mmtupsi_poplistsetindex(d->ctx, d->qualities.view, d->qualities.index);
        // Starts disabled for image export, until quality_enabled finds a codec that takes a
        // quality.
        enable(d, d->qualities.view, !(info(d).lists & kCompressionList));
    }
    return format_changed(d);
}

// ---- the window's state

void update_ok(mmio_dialog *d)
{
    // OK is enabled for a file when the field holds some text, and for the client once a request
    // has been fetched. A field that cannot be read leaves it disabled.
    bool ready = false;
    if (d->source == 1) {
        ut_tkstring text{};
        if (d->file_field && mmtufg_fieldget(d->ctx, d->file_field, &text) == 0) {
            ready = text.text && *text.text;
            // The field's text is handed over by mmtufg_fieldget and must be given back after the
            // test above, not before.
            uiapcfr(d->ctx, text.text);
        }
    } else {
        ready = d->fetched;
    }
    enable(d, d->ok, ready);
}

// Keeps the two radio buttons, the controls beside them and d->source in step. A request already
// fetched is not dropped, so switching to the file and back leaves OK enabled.
void choose_source(mmio_dialog *d, int32_t source)
{
    d->source = source;
    mmturs_radioset(d->ctx, d->file_radio, source == 1 ? 1 : 0);
    mmturs_radioset(d->ctx, d->client_radio, source == 0 ? 1 : 0);
    enable(d, d->client_button, source == 0);
    enable(d, d->file_field, source == 1);
    enable(d, d->browse, source == 1);
    // Comes last because the condition for OK depends on the source just set.
    update_ok(d);
}

// Handlers end a run by hiding the window. They set cancelled or error before this, and run reads
// both once uiwnru has returned.
void end_run(mmio_dialog *d)
{
    if (d->window)
        uiwnhi(d->ctx, d->window);
}

// Puts the chosen path into the file field and nowhere else; accept reads it from there, so typed
// and browsed names take the same path.
void browse(mmio_dialog *d)
{
    ui_file_dialog_attrs start{};
    if (d->held & MMIO_FILE_NAME) {
        start.mask = UIFDA_FILE_NAME;
        start.file_name = ut_tkstring{const_cast<char *>(d->file_name.c_str()), -1, 0};
        uifds(d->ctx, d->files, &start);
    }
    // Preset to cancelled, so the field changes only if the dialog reports a choice.
    int32_t cancelled = 1;
    if (uifdru(d->ctx, d->files, &cancelled) == 0 && !cancelled) {
        ui_file_dialog_attrs chosen{};
        chosen.mask = UIFDA_PATH;
        if (uifdg(d->ctx, d->files, &chosen) == 0) {
            mmtufs_fieldset(d->ctx, d->file_field, &chosen.path);
            // The field must be set before this, since the path belongs to the attributes freed
            // here.
            uifdf(d->ctx, &chosen);
        }
    }
    update_ok(d);
}

// Asks the calling program for a request and keeps a copy of it. The caller's own record goes back
// through release, so the item never holds on to the caller's data.
void client_fetch(mmio_dialog *d)
{
    if (!d->fetch)
        return;
    mmrp_descriptor got{};
    int32_t abandoned = 0;
    if (const int32_t code = d->fetch(d->user, &got, &abandoned)) {
        // The callback's own nonzero code becomes the result of the run.
        d->error = code;
        return end_run(d);
    }
    // The user gave up in the caller's dialog: the window stays open and a request fetched earlier
    // remains in force. A record is released only if it was filled, that is, if its kind is not 0.
    if (abandoned == 1) {
        if (got.kind != 0 && d->release)
            d->release(d->user, &got);
        return;
    }
    // The old request is freed and the descriptor emptied before the copy, so that a failed copy
    // leaves nothing in it that would be freed twice.
    mmrpf(d->ctx, &d->descriptor);
    d->descriptor = mmrp_descriptor{};
    if (mmrpcp(d->ctx, &d->descriptor, &got) != 0) {
        d->error = 12;
        if (d->release)
            d->release(d->user, &got);
        return end_run(d);
    }
    // Only after the copy, which still reads from got.
    if (d->release)
        d->release(d->user, &got);
    d->held |= MMIO_REQUEST;
    d->fetched = true;
    update_ok(d);
}

// Turns the window's state into the accepted choice. For a file it builds the request here; for
// the client the request is already in place from client_fetch.
void accept(mmio_dialog *d)
{
    if (d->source == 1) {
        ut_tkstring text{};
        // The window stays open if the field cannot be read, and the previous choice is untouched.
        if (mmtufg_fieldget(d->ctx, d->file_field, &text) != 0)
            return;
        // The path is copied because the next line frees the field's text.
        const std::string path = text.text ? text.text : "";
        uiapcfr(d->ctx, text.text);
        mmrpf(d->ctx, &d->descriptor);
        d->descriptor = mmrp_descriptor{};
        mmrp_descriptor file{};
        file.kind = MMRP_FILE;
        // file only borrows the local path, so the item keeps what mmrpcp makes of it and never
        // file itself.
        file.u.path = mm_toolkit_string{const_cast<char *>(path.c_str()), -1, 0};
        if (mmrpcp(d->ctx, &d->descriptor, &file) != 0) {
            d->error = 12;
            return end_run(d);
        }
        d->held |= MMIO_REQUEST;
    }
    // The choices are stored as values from here on, because run clears formats and codecs before
    // the caller can ask for them.
    const Format *f = chosen_format(d);
    d->format_chosen = f != nullptr;
    d->code = f ? f->code : std::string();
    // The test is for below 0, not for 0, since 0 is the valid value of QUALITY_POOR. Members
    // without a quality list get 127.
    d->quality = d->qualities.value() < 0 ? 127 : d->qualities.value();
    d->datatype = d->datatypes.value();
    d->rate = d->rates.value();
    d->encoding = d->encodings.value();
    const int32_t c = d->compressions.value();
    const bool has_codec = c >= 0 && size_t(c) < d->codecs.size();
    d->codec = has_codec ? d->codecs[size_t(c)].identifier : 0;
    d->codec_quality = has_codec && d->codecs[size_t(c)].attribute_word != 0;
    // The one place that clears the flag; a run that ends in another way counts as cancelled.
    d->cancelled = false;
    end_run(d);
}

// Finds the list an event belongs to. Rows the member lacks have a null view and are skipped, so
// they cannot match an event without a view.
PopList *list_of(mmio_dialog *d, ui_view *view)
{
    for (PopList *l : {&d->format, &d->qualities, &d->datatypes, &d->compressions, &d->rates, &d->encodings})
        if (l->view && l->view == view)
            return l;
    return nullptr;
}

// The index is stored before anything is rebuilt, because the rebuilding functions read the new
// selection through value(). For sound export, a new encoding renews the data types and then the
// compressions; quality and rate have nothing below them.
int32_t list_chosen(mmio_dialog *d, PopList *list, int32_t index)
{
    list->index = index;
    if (list == &d->format)
        return format_changed(d);
    if (d->member == mmie && list == &d->datatypes)
        return image_compressions(d);
    if (d->member == mmie && list == &d->compressions)
        quality_enabled(d);
    if (d->member == mmse && list == &d->encodings)
        return sound_datatypes(d);
    if (d->member == mmse && list == &d->datatypes)
        return sound_compressions(d);
    return 0;
}

// One handler serves the window, its content view and every control, told apart by the view in
// word 1. Events arriving before d->window is set are ignored, since the controls do not exist
// yet.
int dialog_event(ut_context *, ui_event *event, void *user)
{
    auto *d = static_cast<mmio_dialog *>(user);
    if (!d || !d->window)
        return 0;
    const uint32_t code = uint32_t(event->word[0]);
    auto *view = reinterpret_cast<ui_view *>(event->word[1]);
    switch (code) {
    case UIEV_BUTTON_PRESSED:
        if (view == d->ok)
            accept(d);
        else if (view == d->cancel)
            d->cancelled = true, end_run(d);
        else if (view == d->client_button)
            client_fetch(d);
        else if (view == d->browse)
            browse(d);
        return 0;
    case UIEV_RADIO_CHECKED:
        if (view == d->client_radio)
            choose_source(d, 0);
        else if (view == d->file_radio)
            choose_source(d, 1);
        return 0;
    case UIEV_FIELD_CHANGED:
        update_ok(d);
        return 0;
    case UIEV_POPLIST_VALUE:
        // Word 2 is the new position in the list. If a dependent list cannot be rebuilt, the run
        // ends with that status as its error.
        if (PopList *list = list_of(d, view))
            if (int32_t status = list_chosen(d, list, int32_t(event->word[2])))
                d->error = status, end_run(d);
        return 0;
    case UIEV_WIN_CREATED:
        if (d->file_field)
            uiezFocusView(d->ctx, d->file_field);
        return 0;
    // Closing the window counts as Cancel. This is the one event answered with 1.
    case UIEV_WIN_CLOSED:
        d->cancelled = true;
        end_run(d);
        return 1;
    case UIEV_WIN_HELP:
        // Help goes on to the caller's callback, with the toolkit's event attached, and leaves the
        // run as it is.
        if ((d->common.mask & MMMW_CALLBACK) && d->common.callback) {
            mmmw_event e{MMMW_EV_WINDOW, d, 0, event};
            d->common.callback(d->ctx, &e, d->common.user_data);
        }
        return 0;
    case UIEV_WIN_KEY:
        // Word 2 is the key's code, word 4 its modifiers.
        if (event->word[4] == 0 && event->word[2] == 13) {
            // Return (13) acts like OK, but only while that button is enabled; asking the button
            // applies update_ok's rule without repeating it.
            ui_view_attrs a{};
            a.mask = UIVA_ENABLED;
            if (d->ok && uivwg(d->ctx, d->ok, &a) == 0 && a.enabled)
                accept(d);
        } else if (event->word[4] == 0 && event->word[2] == 27) {
            // Escape (27) does the same as the Cancel button.
            d->cancelled = true;
            end_run(d);
        }
        return 0;
    default:
        return 0;
    }
}

// ---- the window

ui_view *make_view(mmio_dialog *d, ui_view *parent, int kind, int16_t x, int16_t y, int16_t w, int16_t h,
                   const char *text)
{
    // Every control gets the same callback and the item as its user data, which is how
    // dialog_event finds its way back to d.
    ui_view_attrs v{};
    v.mask = UIVA_CALLBACK | UIVA_POSITION | UIVA_SIZE;
    v.callback = dialog_event;
    v.user_data = d;
    v.x = x;
    v.y = y;
    v.width = w;
    v.height = h;
    const ut_tkstring label{const_cast<char *>(text ? text : ""), -1, 0};
    ui_view *made = nullptr;
    // Kind 0 is a label, 1 a push button, 2 a radio button, 3 an editable field, and anything else
    // a drop-down list.
    switch (kind) {
    case 0: {
        ui_label_attrs a{};
        a.mask = UILBA_ALIGNMENT | UILBA_LABEL;
        a.alignment = 1;
        a.label = label;
        made = uilbc(d->ctx, parent, &v, &a);
        break;
    }
    case 1: {
        ui_pushb_attrs a{};
        a.mask = UIPBA_LABEL;
        a.label = label;
        made = uipbc(d->ctx, parent, &v, &a);
        break;
    }
    case 2: {
        ui_radio_attrs a{};
        a.mask = UIRDA_LABEL;
        a.label = label;
        made = uirdc(d->ctx, parent, &v, &a);
        break;
    }
    case 3: {
        ui_field_attrs a{};
        a.mask = UIFIA_EDITABLE;
        a.editable = 1;
        made = uific(d->ctx, parent, &v, &a);
        break;
    }
    default: {
        ui_poplist_attrs a{};
        made = uiplc(d->ctx, parent, &v, &a);
        break;
    }
    }
    // Views that could not be made are not recorded; the null result is checked by make_window.
    if (made)
        d->views.push_back(made);
    return made;
}

// Builds the whole window for the member. On failure it returns false and leaves the parts already
// made in d, for create to hand to destroy.
bool make_window(mmio_dialog *d)
{
    ut_context *ctx = d->ctx;
    const unsigned lists = info(d).lists;
    // The format row is always there, plus one for each list bit. Sound export has four bits, so 5
    // rows and a height of 110 + 150 = 260; sound import has none, so 1 row and 140.
    const int rows = 1 + std::popcount(lists);
    const int16_t height = int16_t(110 + 30 * rows);
    ui_window_attrs w{};
    w.mask = UIWA_KIND | UIWA_CALLBACK | UIWA_MODALITY | UIWA_SIZE | UIWA_TITLE | UIWA_CLOSABLE | UIWA_MOVABLE;
    w.kind = 3;
    w.modality = 2;
    w.callback = dialog_event;
    w.user_data = d;
    w.width = 380;
    w.height = height;
    w.title = ut_tkstring{const_cast<char *>(info(d).title), -1, 0};
    w.closable = w.movable = 1;
    d->window = uiwnc(ctx, &w);
    ui_view *content = d->window ? uiwnzContentView(d->window) : nullptr;
    if (!content)
        return false;
    // The content view is not made by make_view and so is not in d->views; destroy has to detach
    // it separately.
    ui_view_attrs procedure{};
    procedure.mask = UIVA_CALLBACK;
    procedure.callback = dialog_event;
    procedure.user_data = d;
    uivws(ctx, content, &procedure);
    // The label and the "File" radio button share one place. run shows the label if there is no
    // client to choose, and the radio button if there is.
    d->file_label = make_view(d, content, 0, 10, 12, 70, 20, "File:");
    d->file_radio = make_view(d, content, 2, 10, 12, 70, 20, "File");
    d->client_radio = make_view(d, content, 2, 10, 42, 200, 20, "Client");
    d->client_button = make_view(d, content, 1, 270, 40, 100, 25, "Fetch...");
    d->file_field = make_view(d, content, 3, 84, 10, 180, 24, nullptr);
    d->browse = make_view(d, content, 1, 270, 10, 100, 25, "Browse...");
    int16_t y = 74;
    // Adds a caption and a list, then moves 30 down for the next row: the format row is at 74, the
    // second at 104.
    auto row = [&](PopList &list, const char *label) {
        make_view(d, content, 0, 10, int16_t(y + 2), 90, 20, label);
        list.view = make_view(d, content, 4, 104, y, 266, 24, nullptr);
        y = int16_t(y + 30);
        return list.view != nullptr;
    };
    bool ok = row(d->format, "Format:");
    const struct {
        unsigned list;
        PopList *pop;
        const char *label;
    } rows_by_list[] = {{kEncodingList, &d->encodings, "Encoding:"},
                        {kDataTypeList, &d->datatypes, "Data type:"},
                        {kCompressionList, &d->compressions, "Compression:"},
                        {kRateList, &d->rates, "Rate:"},
                        {kQualityList, &d->qualities, "Quality:"}};
    // The table's order is the order in the window. row is called before ok is tested, so a failed
    // row does not keep later ones from being made.
    for (const auto &r : rows_by_list)
        if (lists & r.list)
            ok = row(*r.pop, r.label) && ok;
    // Placed from the bottom edge so that they clear the last row: with a height of 260 they start
    // at 225, and the fifth list ends at 194 + 24 = 218.
    d->ok = make_view(d, content, 1, 170, int16_t(height - 35), 95, 25, "OK");
    d->cancel = make_view(d, content, 1, 275, int16_t(height - 35), 95, 25, "Cancel");
    uivwmt(ctx, content);
    return ok && d->file_label && d->file_radio && d->client_radio && d->client_button && d->file_field && d->browse &&
           d->ok && d->cancel;
}

// Also takes down an item that create could not finish, so the file dialog and window may still be
// null here. Callbacks are detached before the window goes, so that no event reaches an item being
// destroyed.
void destroy(ut_context *ctx, mmio_dialog *d)
{
    if (d->files)
        uifdd(ctx, d->files);
    // With the callback bit in the mask and a null callback, setting these attributes removes the
    // handler.
    ui_view_attrs none{};
    none.mask = UIVA_CALLBACK;
    for (ui_view *v : d->views)
        uivws(ctx, v, &none);
    if (d->window && uiwnzContentView(d->window))
        uivws(ctx, uiwnzContentView(d->window), &none);
    if (d->window) {
        uiwnzSetCallback(d->window, nullptr, nullptr);
        uiwnd(ctx, d->window);
    }
    mmrpf(ctx, &d->descriptor);
    // The item was built by placement new in memory from allocate, so its strings and vectors must
    // be destroyed by hand before the memory is released.
    d->~mmio_dialog();
    release(ctx, d);
}

// ---- the kind records

int32_t copy_string(ut_context *ctx, const std::string &from, ut_tkstring *to)
{
    // One byte more than the size, for the terminator copied below. The copy belongs to the
    // caller, who returns it through free_kind.
    auto *text = static_cast<char *>(mmzapcal(ctx, uint32_t(from.size() + 1)));
    if (!text)
        return 12;
    std::memcpy(text, from.c_str(), from.size() + 1);
    *to = ut_tkstring{text, -1, 0};
    return 0;
}

// Each member's kind record: the item a member's export is given must be that member's, or
// its record would be read or filled in another member's shape.
// A kind without a member of its own has no definition, and does not build.
template <class Kind> constexpr Member member_of();
template <> constexpr Member member_of<mmii_kind>() { return mmii; }
template <> constexpr Member member_of<mmie_kind>() { return mmie; }
template <> constexpr Member member_of<mmsi_kind>() { return mmsi; }
template <> constexpr Member member_of<mmse_kind>() { return mmse; }
template <> constexpr Member member_of<mmvi_kind>() { return mmvi; }

// Takes over the fields whose mask bits are set and leaves the others as they were. Null arguments
// give 102, and an item of another member gives 1 with nothing changed.
template <class Kind> int32_t set_kind(ut_context *ctx, mmio_dialog *d, const Kind *k)
{
    if (!d || !k)
        return 102;
    if (d->member != member_of<Kind>())
        return 1;
    if (k->mask & MMIO_FILE_NAME) {
        d->file_name = text_of(k->file_name);
        d->held |= MMIO_FILE_NAME;
    }
    if (k->mask & MMIO_CLIENT) {
        d->client_label = text_of(k->client_label);
        d->fetch = k->fetch;
        d->release = k->release;
        d->user = k->user;
        d->held |= MMIO_CLIENT;
        // Points at the item's own copy of the label rather than the caller's text.
        const ut_tkstring label{const_cast<char *>(d->client_label.c_str()), -1, 0};
        if (d->client_radio) {
            ui_radio_attrs a{};
            a.mask = UIRDA_LABEL;
            a.label = label;
            uirds(ctx, d->client_radio, &a);
        }
    }
    if (k->mask & MMIO_CLIENT_ENABLED) {
        d->client_enabled = k->client_enabled;
        d->held |= MMIO_CLIENT_ENABLED;
        enable(d, d->client_radio, k->client_enabled == 1);
        // The fetch button follows the source too: while the file is selected it stays disabled,
        // and choose_source enables it when the user switches.
        if (k->client_enabled == 1)
            enable(d, d->client_button, d->source == 0);
    }
    return 0;
}

// The request types keep their descriptor under different names; these overloads let get_kind and
// free_kind handle them all alike.
mmrp_descriptor &descriptor_of(mmoi_read_request &r) { return r.storage; }
mmrp_descriptor &descriptor_of(mmoi_write_request &r) { return r.storage; }
mmrp_descriptor &descriptor_of(mmos_sound_attributes &r) { return r.stream; }
mmrp_descriptor &descriptor_of(mmov_attributes &r) { return r.stream; }

// Writes five bytes, up to four characters and at least one terminator. An empty code, as after
// "AUTO", gives five zero bytes.
void put_code(char *into, const mmio_dialog *d)
{
    std::memset(into, 0, 5);
    std::memcpy(into, d->code.c_str(), std::min<size_t>(4, d->code.size()));
}

// The members' further fields of the open request.
void further(const mmio_dialog *d, mmii_kind *k)
{
    // With "AUTO" the code's bit stays out of the mask, so the request does not claim a format.
    k->request.mask = MMOI_RQ_VALID | (d->format_chosen ? MMOI_RQ_CODE : 0);
    put_code(k->request.code, d);
    // The import's quality sits beside the request, not in it. The list's values run from 0 to 255
    // and so fit the byte.
    k->quality = uint8_t(d->quality);
}
void further(const mmio_dialog *d, mmie_kind *k)
{
    // The code is always announced, since an export list has no "AUTO" entry. Quality is announced
    // only for a codec that has such a setting.
    k->request.mask = MMOI_RQ_VALID | MMOI_RQ_CODE | MMOI_WQ_CODEC | MMOI_WQ_KIND | (d->codec_quality ? MMOI_WQ_QUALITY : 0);
    put_code(k->request.code, d);
    k->request.codec = d->codec;
    k->request.kind = d->datatype;
    k->request.quality = uint8_t(d->quality);
}
void further(const mmio_dialog *d, mmsi_kind *k)
{
    k->request.mask = MMOS_ATTR_STREAM | (d->format_chosen ? MMOS_ATTR_CODE : 0);
    put_code(k->request.code, d);
}
void further(const mmio_dialog *d, mmse_kind *k)
{
    // Every coding field is announced, even when its value is -1 for automatic.
    k->request.mask = MMOS_ATTR_STREAM | MMOS_ATTR_CODE | MMOS_ATTR_ACCESS | MMOS_ATTR_RATE | MMOS_ATTR_FORMAT |
                      MMOS_ATTR_ENCODING | MMOS_ATTR_COMPRESSION;
    put_code(k->request.code, d);
    k->request.access = MMOS_CREATE;
    k->request.rate = d->rate;
    k->request.format = d->datatype;
    k->request.encoding = d->encoding;
    k->request.compression = d->codec;
}
void further(const mmio_dialog *d, mmvi_kind *k)
{
    k->request.mask = MMOV_ATTR_STREAM | (d->format_chosen ? MMOV_ATTR_CODE : 0);
    put_code(k->request.code, d);
}

// Fills the fields named by the caller's mask. The strings and the request are copies of the
// item's, to be given back with the member's free function while the mask still names them.
template <class Kind> int32_t get_kind(ut_context *ctx, mmio_dialog *d, Kind *k)
{
    if (!d || !k)
        return 102;
    if (d->member != member_of<Kind>())
        return 1;
    const uint32_t wanted = k->mask;
    if ((wanted & MMIO_FILE_NAME) && (d->held & MMIO_FILE_NAME))
        if (int32_t status = copy_string(ctx, d->file_name, &k->file_name))
            return status;
    if (wanted & MMIO_REQUEST) {
        // Cleared because further sets only some of the fields. An earlier request in the record
        // is overwritten, not freed, so a record must be freed before it is used again.
        k->request = {};
        further(d, k);
        mmrp_descriptor &into = descriptor_of(k->request);
        into = mmrp_descriptor{};
        // Before the first accepted or fetched request the descriptor is left empty, and the call
        // still succeeds.
        if ((d->held & MMIO_REQUEST) && mmrpcp(ctx, &into, &d->descriptor) != 0)
            return 12;
    }
    if (wanted & MMIO_CLIENT) {
        if (int32_t status = copy_string(ctx, d->client_label, &k->client_label))
            return status;
        k->fetch = d->fetch;
        k->release = d->release;
        k->user = d->user;
    }
    if (wanted & MMIO_CLIENT_ENABLED)
        k->client_enabled = d->client_enabled;
    return 0;
}

// Frees what the mask names, so the mask must be the one used for the get. Text pointers are set
// to null so that a second call does not free them again; the record itself stays the caller's.
template <class Kind> void free_kind(ut_context *ctx, Kind *k)
{
    if (!k)
        return;
    if ((k->mask & MMIO_FILE_NAME) && k->file_name.text)
        release(ctx, k->file_name.text), k->file_name.text = nullptr;
    if (k->mask & MMIO_REQUEST)
        mmrpf(ctx, &descriptor_of(k->request));
    if ((k->mask & MMIO_CLIENT) && k->client_label.text)
        release(ctx, k->client_label.text), k->client_label.text = nullptr;
}

// Builds the item in stages: memory, window, file dialog, then the caller's settings. Once the
// item exists, each failure goes through destroy and gives null, so the caller never receives half
// an item.
template <class Kind>
mmio_dialog *create(ut_context *ctx, Member member, const mmmw_attributes *common, const Kind *k)
{
    if (!ctx || !mmmw::state(ctx))
        return nullptr;
    void *memory = allocate(ctx, sizeof(mmio_dialog));
    if (!memory)
        return nullptr;
    auto *d = new (memory) mmio_dialog();
    // Five bytes: the four letters and the terminator.
    std::memcpy(d->tag, kMembers[member].tag, 5);
    d->ctx = ctx;
    d->member = member;
    // Only the callback is taken here; position, size, title and texts need the finished window
    // and follow at the end.
    if (common && (common->mask & MMMW_CALLBACK)) {
        d->common.mask = MMMW_CALLBACK;
        d->common.callback = common->callback;
        d->common.user_data = common->user_data;
    }
    if (!make_window(d)) {
        destroy(ctx, d);
        return nullptr;
    }
    // The file dialog, with the member's file types on this platform; a filter text missing
    // from the resource file makes no dialog.
    ui_file_dialog_attrs f{};
    f.mask = UIFDA_TYPE | UIFDA_SELECTFILE;
    f.type = 1;
    f.selectfile = 1;
    // Declared outside the branch because f.filetype points into it until uifdc has run.
    std::string types;
    if (uiapqp() == 3) {
        mmmw_text *t = mmmw_message_text(ctx, kMembers[member].file_types);
        if (!t) {
            destroy(ctx, d);
            return nullptr;
        }
        types = text_of(t->text);
        mmmw_text_free(ctx, t);
        f.mask |= UIFDA_FILETYPE;
        f.filetype = ut_tkstring{const_cast<char *>(types.c_str()), -1, 0};
    } else if (uiapqp() == 2 && kMembers[member].own_filter) {
        f.mask |= UIFDA_FILETYPE;
        f.filetype = ut_tkstring{const_cast<char *>(kMembers[member].own_filter), -1, 0};
    }
    d->files = uifdc(ctx, &f);
    if (!d->files) {
        destroy(ctx, d);
        return nullptr;
    }
    // The starting state is the file source with nothing to accept. It must be set before
    // set_kind, which looks at d->source to decide about the fetch button.
    choose_source(d, 1);
    enable(d, d->client_button, false);
    enable(d, d->ok, false);
    int32_t status = k ? set_kind(ctx, d, k) : 0;
    if (!status && common) {
        mmmw_attributes rest = *common;
        // Bits other than these are dropped, and without any of them the window keeps what
        // make_window gave it.
        rest.mask &= MMMW_POSITION | MMMW_SIZE | MMMW_TITLE | MMMW_TEXTS;
        if (rest.mask) {
            ui_window_attrs w = window_attributes(rest);
            status = uiwns(ctx, d->window, &w);
        }
    }
    if (status) {
        destroy(ctx, d);
        return nullptr;
    }
    return d;
}

// Shows the window until the user answers. A failure to prepare or run comes first in the result,
// then an error left by a handler; only without either is *cancelled written.
int32_t run(ut_context *ctx, Member member, mmio_dialog *d, int32_t *cancelled)
{
    if (!d || !d->window)
        return 102;
    if (d->member != member)
        return 1;
    // Assumes a cancel until accept says otherwise, and demands a new fetch in each run before the
    // client's request can be accepted.
    d->cancelled = true;
    d->fetched = false;
    d->error = 0;
    int32_t status = read_formats(d);
    // Only the exports have compression lists, so the imports skip the codec table.
    if (!status && !info(d).import)
        status = read_codecs(d);
    if (!status)
        status = build_lists(d);
    if (!status) {
        const bool client = d->fetch != nullptr;
        show(d, d->file_label, !client);
        show(d, d->file_radio, client);
        show(d, d->client_radio, client);
        show(d, d->client_button, client);
        // The source of the last run is kept, unless it was the client and there is no fetch
        // function any more. The call also brings the buttons and OK into line for this run.
        choose_source(d, d->source == 0 && client ? 0 : 1);
        uiwnsh(ctx, d->window);
        const int st = uiwnru(ctx, d->window);
        // A run nobody answered (no display) ends cancelled.
        if (st != 0 && st != 9)
            status = st;
        // Needed for runs that did not end through end_run, where the window may still be showing.
        uiwnhi(ctx, d->window);
    }
    // The lists keep their old positions after this, which is why chosen_format and
    // quality_enabled check against the vectors' sizes.
    d->formats.clear();
    d->codecs.clear();
    if (status)
        return status;
    if (d->error)
        return d->error;
    if (cancelled)
        *cancelled = d->cancelled ? 1 : 0;
    return 0;
}

} // namespace

// The callback lives in the item, while the remaining attributes go straight to the window. Unlike
// create, this also lets MMMW_FLAG through. Neither d nor c may be null.
int32_t mmmw::import_export_set(ut_context *ctx, mmio_dialog *d, const mmmw_attributes *c)
{
    if (c->mask & MMMW_CALLBACK) {
        d->common.callback = c->callback;
        d->common.user_data = c->user_data;
        d->common.mask |= MMMW_CALLBACK;
    }
    mmmw_attributes rest = *c;
    rest.mask &= MMMW_POSITION | MMMW_SIZE | MMMW_TITLE | MMMW_TEXTS | MMMW_FLAG;
    if (!rest.mask || !d->window)
        return 0;
    ui_window_attrs w = window_attributes(rest);
    return uiwns(ctx, d->window, &w);
}

// The counterpart: the callback comes from the item, everything else from window_get.
int32_t mmmw::import_export_get(ut_context *ctx, mmio_dialog *d, mmmw_attributes *c)
{
    if (c->mask & MMMW_CALLBACK) {
        c->callback = d->common.callback;
        c->user_data = d->common.user_data;
    }
    return window_get(ctx, d->window, c);
}

// The exported functions only fix the member for the shared code. Here it is passed by name, since
// record may be null and says nothing about the member at run time.
extern "C" mmio_dialog *mmiic(ut_context *ctx, const mmmw_attributes *common, const mmii_kind *record)
{
    return create(ctx, mmii, common, record);
}
extern "C" void mmiid(ut_context *ctx, mmio_dialog *dialog)
{
    // destroy reads the item at once, so null is caught here.
    if (dialog)
        destroy(ctx, dialog);
}
// The record's type picks the member: an item of another member gets 1 back.
extern "C" int32_t mmiis(ut_context *ctx, mmio_dialog *dialog, const mmii_kind *record)
{
    return set_kind(ctx, dialog, record);
}
extern "C" int32_t mmiig(ut_context *ctx, mmio_dialog *dialog, mmii_kind *record)
{
    return get_kind(ctx, dialog, record);
}
extern "C" void mmiif(ut_context *ctx, mmii_kind *record) { free_kind(ctx, record); }
extern "C" void mmiiu(void) {}
// There is no record here to tell the member by type, so it is passed for run to compare with the
// item's.
extern "C" int32_t mmiiru(ut_context *ctx, mmio_dialog *dialog, int32_t *cancelled)
{
    return run(ctx, mmii, dialog, cancelled);
}

extern "C" mmio_dialog *mmiec(ut_context *ctx, const mmmw_attributes *common, const mmie_kind *record)
{
    return create(ctx, mmie, common, record);
}
extern "C" void mmied(ut_context *ctx, mmio_dialog *dialog)
{
    if (dialog)
        destroy(ctx, dialog);
}
extern "C" int32_t mmies(ut_context *ctx, mmio_dialog *dialog, const mmie_kind *record)
{
    // Can be called between runs; a new file name is offered by the next browse.
    return set_kind(ctx, dialog, record);
}
extern "C" int32_t mmieg(ut_context *ctx, mmio_dialog *dialog, mmie_kind *record)
{
    return get_kind(ctx, dialog, record);
}
extern "C" void mmief(ut_context *ctx, mmie_kind *record) { free_kind(ctx, record); }
extern "C" void mmieu(void) {}
extern "C" int32_t mmieru(ut_context *ctx, mmio_dialog *dialog, int32_t *cancelled)
{
    return run(ctx, mmie, dialog, cancelled);
}

extern "C" mmio_dialog *mmsic(ut_context *ctx, const mmmw_attributes *common, const mmsi_kind *record)
{
    return create(ctx, mmsi, common, record);
}
extern "C" void mmsid(ut_context *ctx, mmio_dialog *dialog)
{
    if (dialog)
        destroy(ctx, dialog);
}
extern "C" int32_t mmsis(ut_context *ctx, mmio_dialog *dialog, const mmsi_kind *record)
{
    return set_kind(ctx, dialog, record);
}
extern "C" int32_t mmsig(ut_context *ctx, mmio_dialog *dialog, mmsi_kind *record)
{
    return get_kind(ctx, dialog, record);
}
extern "C" void mmsif(ut_context *ctx, mmsi_kind *record) { free_kind(ctx, record); }
extern "C" void mmsiu(void) {}
extern "C" int32_t mmsiru(ut_context *ctx, mmio_dialog *dialog, int32_t *cancelled)
{
    return run(ctx, mmsi, dialog, cancelled);
}

extern "C" mmio_dialog *mmsec(ut_context *ctx, const mmmw_attributes *common, const mmse_kind *record)
{
    return create(ctx, mmse, common, record);
}
extern "C" void mmsed(ut_context *ctx, mmio_dialog *dialog)
{
    if (dialog)
        destroy(ctx, dialog);
}
extern "C" int32_t mmses(ut_context *ctx, mmio_dialog *dialog, const mmse_kind *record)
{
    return set_kind(ctx, dialog, record);
}
extern "C" int32_t mmseg(ut_context *ctx, mmio_dialog *dialog, mmse_kind *record)
{
    // For sound export, rate, format and encoding come back as -1 where automatic was accepted.
    return get_kind(ctx, dialog, record);
}
extern "C" void mmsef(ut_context *ctx, mmse_kind *record) { free_kind(ctx, record); }
extern "C" void mmseu(void) {}
extern "C" int32_t mmseru(ut_context *ctx, mmio_dialog *dialog, int32_t *cancelled)
{
    return run(ctx, mmse, dialog, cancelled);
}

extern "C" mmio_dialog *mmvic(ut_context *ctx, const mmmw_attributes *common, const mmvi_kind *record)
{
    return create(ctx, mmvi, common, record);
}
extern "C" void mmvid(ut_context *ctx, mmio_dialog *dialog)
{
    if (dialog)
        destroy(ctx, dialog);
}
extern "C" int32_t mmvis(ut_context *ctx, mmio_dialog *dialog, const mmvi_kind *record)
{
    return set_kind(ctx, dialog, record);
}
extern "C" int32_t mmvig(ut_context *ctx, mmio_dialog *dialog, mmvi_kind *record)
{
    return get_kind(ctx, dialog, record);
}
extern "C" void mmvif(ut_context *ctx, mmvi_kind *record) { free_kind(ctx, record); }
extern "C" void mmviu(void) {}
extern "C" int32_t mmviru(ut_context *ctx, mmio_dialog *dialog, int32_t *cancelled)
{
    return run(ctx, mmvi, dialog, cancelled);
}

// Hands out the window and its controls, which still belong to the item and end with it. Lists the
// member does not have come back as null.
extern "C" int32_t mmio_describe(const mmio_dialog *d, mmio_view *view)
{
    if (!d || !view)
        return 102;
    *view = mmio_view{d->window, d->file_field, d->ok, d->cancel, d->browse, d->file_radio, d->client_radio,
                      d->client_button, d->format.view, d->qualities.view, d->datatypes.view, d->compressions.view,
                      d->rates.view, d->encodings.view};
    return 0;
}
