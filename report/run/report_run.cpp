// The report's own run behind run control's output seam. In order:
//   1. the definition view is read back from the record store run control imported the
//      report's text definition file into, or else from the module run control loaded, as it
//      stands in memory (rtm_definition_read_module); a server's later job of an unchanged
//      file takes the view its first job read (rtm_definition_read_kept and _module_kept),
//      copied once by the model's build;
//   2. the run-time model is built over the run's own logon, so that ONSUCCESS and ONFAILURE
//      end the transaction the report's queries ran in;
//   3. the engine's run-time report is made; formula columns and group filters run their
//      units through the run's language environment, and one walk of the groups keeps every
//      record with its values (walk_group);
//   4. the layout instances become the formatter's layout objects, each repeating frame fed
//      by the kept records of its group (Source);
//   5. the output run of the run's mode drives the formatter in character cells and writes
//      its recorded pages: in character mode through the printer definition, in bitmap mode
//      into the PDF or HTML writer; the output takes DESNAME's place only on success.
#include "report_run.h"
#include "text_definition.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>


#include "bridge.h"
#include "buttons.h"
#include "character_writer.h"
#include "core.h"
#include "definition.h"
#include "definition_view.h"
#include "engine.h"
#include "sosd/sca_file.h"
#include "sosd/sca_leftovers.h"
#include "format.h"
#include "graphics_classes.h"
#include "graphics_display.h"
#include "hfk_objects.h"
#include "images.h"
#include "kolvane.h"
#include "layout_graphics.h"
#include "mm_image.h"
#include "ole_pictures.h"
#include "output_run.h"
#include "page.h"
#include "query_session.h"
#include "run_model.h"
#include "runctl.h"
#include "win_ansi_text.h"
#include "ut_context.h"
#include "k25_messages.h"

namespace {

// Character cells of the run: ten across and six down to the inch of 8192 layout units. Bitmap
// pages measure their texts across in tenths of the measuring printer's 72 points an inch.
constexpr int64_t kUnitsPerInch = 8192;
constexpr int64_t kCellsAcross = 10, kCellsDown = 6;
constexpr int32_t kPointsPerInch = 72, kTenthsPerInch = 720;
// How many times their size the fonts texts are measured in are realised.
constexpr int32_t kMeasuringScale = 10;
// The MODE value of character mode.
constexpr int32_t kCharacterMode = 22042;

int32_t cells_x(int64_t units) { return static_cast<int32_t>((units * kCellsAcross + kUnitsPerInch / 2) / kUnitsPerInch); }
int32_t cells_y(int64_t units) { return static_cast<int32_t>((units * kCellsDown + kUnitsPerInch / 2) / kUnitsPerInch); }

// A character of a recorded text in the run's character set: its code, its bytes and the
// cells it takes on a character page (a byte of a single-byte set, or one that starts no
// character, is a character of one cell).
struct run_char {
    uint32_t code;
    int32_t bytes, cells;
};

run_char next_run_char(run_context *rc, const char *text)
{
    const auto b = static_cast<unsigned char>(*text);
    const esv_lang *lang = rc->ca ? rc->ca->langp : nullptr;
    if (b < 0x80 || !lang || (lang->flags & ESV_LANG_SINGLE_BYTE))
        return {b, 1, 1};
    uint32_t code = 0;
    const size_t n = ls_decode_char(&code, text, strnlen(text, 4), &lang->handle, rc->ca->global.env);
    if (!n)
        return {b, 1, 1};
    return {code, static_cast<int32_t>(n), static_cast<int32_t>(ls_display_width(code, &lang->handle, rc->ca->global.env))};
}

// An ASCII run (the default language setting) takes the databases' text as the UTF-8 it is:
// its character pages hold each character's Unicode code in a 16-bit cell of its own.
bool unicode_cells(run_context *rc)
{
    const esv_lang *lang = rc->ca ? rc->ca->langp : nullptr;
    return !lang || ls_charset_id(&lang->handle) == 1;
}

// A character of a text in an ASCII run: one cell whatever its bytes; a byte that begins no
// UTF-8 character is a character of the Windows ANSI set, as a text held in that set is.
run_char next_unicode_char(const char *text)
{
    const auto b = static_cast<unsigned char>(*text);
    if (b < 0x80)
        return {b, 1, 1};
    unsigned char byte = 0;
    uint32_t code = 0;
    const size_t n = out_next_char(text, strnlen(text, 4), &byte, &code);
    return {code ? code : out_win_ansi_code_point(b), static_cast<int32_t>(n), 1};
}

// A character of a text on a character page of the run.
run_char next_cell_char(run_context *rc, const char *text)
{
    return unicode_cells(rc) ? next_unicode_char(text) : next_run_char(rc, text);
}

// Where a line of a placed text starts: at x, or, aligned in its object's box, the box's room
// less the line's cells further (half of it centred).
int32_t aligned_column(run_context *rc, const fmt_placed &p, int32_t x, const char *line)
{
    if (p.alignment != ALIGN_RIGHT && p.alignment != ALIGN_CENTRE)
        return x;
    int32_t cells = 0;
    for (const char *c = line; c && *c && *c != '\n';) {
        const run_char ch = next_cell_char(rc, c);
        cells += ch.cells;
        c += ch.bytes;
    }
    const int32_t room = std::max(0, p.box_width - cells);
    return x + (p.alignment == ALIGN_RIGHT ? room : room / 2);
}

// A Unicode cell: the code's low 16 bits in the cell, its plane (up to the fourth) in the
// attribute's length-class bits; a character of a plane beyond is "?".
void store_unicode_cell(page_buffer *page, int32_t row, int32_t column, uint32_t code, unsigned char attribute)
{
    if (code > 0x3FFFF)
        code = '?';
    const auto cell = static_cast<uint16_t>(code & 0xFFFF);
    std::memcpy(page_text_row(page, row) + 2 * column, &cell, 2);
    unsigned char &a = page_attribute_row(page, row)[column];
    a = static_cast<unsigned char>((a & ~CHR_LENGTH_CLASS) | ((code >> 11) & CHR_LENGTH_CLASS) | attribute);
}

// A character a number mask writes beside its digits: blank, group and decimal separators,
// signs, brackets and currency sign. Asked of every character of every text placed on a
// bitmap page, so asked in place rather than of the library's search of a list.
bool amount_mark(char c)
{
    return c == ' ' || c == ',' || c == '.' || c == '-' || c == '+' || c == '(' || c == ')' || c == '$' || c == '<' ||
           c == '>';
}

// A one-line text of a number mask: blanks before the amount, then only digits, group and
// decimal separators, signs, brackets and currency signs, at least one digit among them.
bool right_set_amount(const char *text)
{
    if (!text || *text != ' ')
        return false;
    bool digit = false;
    for (const char *c = text; *c; ++c) {
        if (*c >= '0' && *c <= '9')
            digit = true;
        else if (!amount_mark(*c))
            return false;
    }
    return digit;
}

// A file of the run's own in the temporary directory that the system would not take (the
// data cache's files on a full disk or past a quota) is told in one line naming the folder and
// the system's reason, as DESNAME is, not as the file layer's two bare entries: true when the
// error (its code and texts: the file, the system's reason) was told so.
bool temporary_file_failed(run_context *rc, uint32_t code, int32_t count, char *const *texts)
{
    char letters[6] = {};
    caxiddecode(code, letters);
    if ((std::strncmp(letters, "scafa", 5) != 0 && std::strncmp(letters, "scaba", 5) != 0) || count < 2 || !texts[0] ||
        !texts[1] || !*texts[1])
        return false;
    std::error_code ignored;
    const std::filesystem::path folder = std::filesystem::weakly_canonical(scabtmpdir(), ignored);
    const std::filesystem::path file = std::filesystem::weakly_canonical(texts[0], ignored);
    if (folder.empty() || file.parent_path() != folder)
        return false;
    path_report_temp_directory(rc, scabtmpdir(), texts[1]);
    return true;
}

// The model's queries keep their errors on the query session's own stack; the entry a
// failure left there moves to the run's, so that the run's message shows its texts (the
// executed statement and the database's message of a database error).
int32_t fail(run_context *rc, int32_t code, ca_context *queries = nullptr)
{
    if (queries && queries != rc->ca && caxernerrors(queries) > 0) {
        const ca_error_entry *top = caxerget(queries, -1);
        caxerpush(rc->ca, top->code, top->nparams, top->params);
        caxerclear(queries);
    }
    // The error a pending one stands for is its captured record, or else still the top of the
    // run's error stack, which its report would capture.
    const bool set = rc->pending_flags & ERR_PENDING_SET;
    const bool pending = set && !(rc->pending_flags & ERR_PENDING_SHOWN);
    run_saved_error &saved = rc->saved_error;
    const ca_error_entry *top = caxernerrors(rc->ca) > 0 ? caxerget(rc->ca, -1) : nullptr;
    bool told = false;
    if (pending && saved.marker == ERR_SAVED_CAPTURED)
        told = temporary_file_failed(rc, saved.code, saved.count, saved.texts);
    else if (top && (!set || (pending && rc->pending_kind == ERR_KIND_COMMON)))
        told = temporary_file_failed(rc, top->code, top->nparams, top->params);
    if (told) {
        err_free_saved_stack(rc, &saved);
        caxerclear(rc->ca);
        if (pending)
            rc->pending_flags |= ERR_PENDING_SHOWN;
    } else if (set) {
        err_report_pending(rc);
    } else if (top) {
        fmt_report_error_stack(rc, -1);
    }
    return code;
}

// The name start of the run's files in the temporary folder, with the process number in it:
// what killed runs left there is removed first, and a stopping signal removes this run's.
std::string run_leftover_stem()
{
    const char *folder = scabtmpdir();
    scab_leftover_settle(folder, SCAB_TAG_RUN);
    char stem[64];
    scab_leftover_stem(SCAB_TAG_RUN, stem, sizeof stem);
    return stem;
}

// The names the data cache's two files start with, in the temporary folder (scabtmpdir) and new
// to it: the cache adds a number that makes each name free and makes each file only where no
// file or link of that name is, and removes its files as it closes. A folder of the run's own
// would cost the file system more than the run's whole data cache. None when the directory is
// not there or takes no file.
struct CachePrefixes {
    std::string data, index;
    CachePrefixes()
    {
        const std::filesystem::path temporary = scabtmpdir();
        if (access(temporary.c_str(), W_OK | X_OK) != 0)
            return;
        char unique[9];
        scab_random_letters(unique, 8);
        const std::string stem = run_leftover_stem() + unique;
        data = (temporary / (stem + "-data")).string();
        index = (temporary / (stem + "-index")).string();
    }
    bool made() const { return !data.empty(); }
};

// ---- Records ----------------------------------------------------------------------------
// A group's summaries complete only once its record's children are drained, after the
// formatter would have placed the record's own fields; and a record that moves to the next
// page must give its inner records again, which the engine's walk cannot. So one walk of the
// engine keeps every record with its values, summaries as they stand once it is drained, and
// the formatter's record sources replay that tree.
//
// A large report keeps a record for every row, so a record's values are packed one after the
// other, each as its field's place in the report's list and its length with its null flag
// (both seven bits a byte, mostly one byte each), then its bytes, into blocks of whole
// records. Full blocks go to an unnamed file in the temporary folder and a few are read back
// as the formatter asks for their records, so that what the run holds does not grow with
// the report; without such a file the blocks stay in memory.
class KeptValues {
public:
    static constexpr uint64_t kNone = ~uint64_t{0};
    // A kept record's values begin with their count and their bytes' length.
    static constexpr size_t kRecordHeader = 2 * sizeof(uint32_t);

    KeptValues() : folder_(scabtmpdir()) {}
    ~KeptValues()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    KeptValues(const KeptValues &) = delete;
    KeptValues &operator=(const KeptValues &) = delete;

    // A record's packed values (`size` bytes) kept; where they begin.
    uint64_t keep(const uint8_t *packed, size_t size)
    {
        if (!size)
            return kNone;
        if (!tail_.empty() && tail_.size() + size > kBlock)
            seal();
        const uint64_t at = tail_start_ + tail_.size();
        tail_.insert(tail_.end(), packed, packed + size);
        return at;
    }
    // Where the values after those that begin at `at` begin.
    uint64_t after(uint64_t at)
    {
        const uint8_t *p = this->at(at);
        uint32_t size = 0;
        if (p)
            std::memcpy(&size, p + sizeof(uint32_t), sizeof size);
        return at + kRecordHeader + size;
    }
    // The kept bytes of the record that begins at `at`, valid until the next call.
    const uint8_t *at(uint64_t at)
    {
        if (at == kNone)
            return nullptr;
        if (at >= tail_start_)
            return tail_.data() + (at - tail_start_);
        // The formatter reads records one after the other, so most reads fall in the block
        // read last, which stays where block() put it until block() is asked again.
        if (last_block_ != ~size_t{0} && at >= starts_[last_block_] &&
            (last_block_ + 1 == starts_.size() || at < starts_[last_block_ + 1]))
            return last_bytes_ + (at - starts_[last_block_]);
        const size_t k = static_cast<size_t>(std::upper_bound(starts_.begin(), starts_.end(), at) - starts_.begin()) - 1;
        last_bytes_ = block(k);
        last_block_ = k;
        return last_bytes_ + (at - starts_[k]);
    }
    // The fields the values name by their place, those of the report being kept.
    void name_fields(rge_report *report) { report_ = report; }
    rge_cache_field *field(uint32_t place) const { return report_->fields[place].get(); }
    // A value packed at `out`, which has room for it and its two numbers at their longest
    // (packed_most); where the next begins.
    static uint8_t *pack(uint8_t *out, uint32_t field, uint8_t null, const uint8_t *bytes, uint32_t length)
    {
        uint8_t *p = put_number(out, field);
        p = put_number(p, (uint64_t{length} << 1) | (null ? 1 : 0));
        if (length)
            std::memcpy(p, bytes, length);
        return p + length;
    }
    static constexpr size_t packed_most(uint32_t length) { return 2 * kNumberMost + length; }
    // The value at p: its field's place, null flag, bytes and length; answers the next value's
    // place.
    static const uint8_t *unpack(const uint8_t *p, uint32_t *field, uint8_t *null, const uint8_t **bytes,
                                 uint32_t *length)
    {
        *field = static_cast<uint32_t>(get_number(p));
        const uint64_t told = get_number(p);
        *null = told & 1;
        *length = static_cast<uint32_t>(told >> 1);
        *bytes = p;
        return p + *length;
    }

private:
    static constexpr size_t kNumberMost = 10;  // seven bits a byte of 64
    static uint8_t *put_number(uint8_t *out, uint64_t v)
    {
        do {
            *out++ = static_cast<uint8_t>((v & 0x7f) | (v > 0x7f ? 0x80 : 0));
            v >>= 7;
        } while (v);
        return out;
    }
    static uint64_t get_number(const uint8_t *&p)
    {
        uint64_t v = 0;
        for (int shift = 0;; shift += 7) {
            const uint8_t b = *p++;
            v |= uint64_t(b & 0x7f) << shift;
            if (!(b & 0x80))
                return v;
        }
    }

    static constexpr size_t kBlock = size_t{32} << 10;
    static constexpr size_t kResident = 4;  // blocks read back and held at once

    struct Resident {
        size_t block = ~size_t{0};
        uint64_t used = 0;
        std::vector<uint8_t> bytes;
    };

    // The block being filled is full: it goes to the file, or stays in memory.
    void seal()
    {
        starts_.push_back(tail_start_);
        // The file is made with the first full block: most reports' records fit in the block
        // being filled, and each file costs the file system an inode of its own.
        if (!file_tried_) {
            file_tried_ = true;
            fd_ = open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        }
        bool written = fd_ >= 0;
        for (size_t done = 0; written && done < tail_.size();) {
            const ssize_t n = pwrite(fd_, tail_.data() + done, tail_.size() - done, static_cast<off_t>(tail_start_ + done));
            if (n <= 0)
                written = false;
            else
                done += static_cast<size_t>(n);
        }
        if (!written) {
            // Blocks written before stay readable in the file; from here on they are held.
            memory_.resize(starts_.size());
            memory_.back() = tail_;
        }
        tail_start_ += tail_.size();
        tail_.clear();
    }
    const uint8_t *block(size_t k)
    {
        if (k < memory_.size() && !memory_[k].empty())
            return memory_[k].data();
        ++clock_;
        Resident *slot = nullptr;
        for (Resident &r : resident_)
            if (r.block == k) {
                r.used = clock_;
                return r.bytes.data();
            }
        if (resident_.size() < kResident)
            slot = &resident_.emplace_back();
        else
            slot = &*std::min_element(resident_.begin(), resident_.end(),
                                      [](const Resident &x, const Resident &y) { return x.used < y.used; });
        const uint64_t end = k + 1 < starts_.size() ? starts_[k + 1] : tail_start_;
        slot->bytes.resize(static_cast<size_t>(end - starts_[k]));
        slot->block = k;
        slot->used = clock_;
        for (size_t done = 0; done < slot->bytes.size();) {
            const ssize_t n = pread(fd_, slot->bytes.data() + done, slot->bytes.size() - done,
                                    static_cast<off_t>(starts_[k] + done));
            if (n <= 0) {
                // A file that can no longer be read gives records without values rather than
                // whatever the slot held before.
                std::fill(slot->bytes.begin() + static_cast<long>(done), slot->bytes.end(), 0);
                break;
            }
            done += static_cast<size_t>(n);
        }
        return slot->bytes.data();
    }

    rge_report *report_ = nullptr;
    std::string folder_;
    bool file_tried_ = false;
    int fd_ = -1;
    std::vector<uint8_t> tail_;
    uint64_t tail_start_ = 0;
    std::vector<uint64_t> starts_;               // each sealed block's first byte
    std::vector<std::vector<uint8_t>> memory_;   // blocks the file could not take
    std::vector<Resident> resident_;
    uint64_t clock_ = 0;
    size_t last_block_ = ~size_t{0};  // the block at() found last, and its bytes
    const uint8_t *last_bytes_ = nullptr;
};

struct Node;
// A group's records under one record of its parent. Most of a report's records are of its
// innermost groups: those have no records below them and their values were kept one after
// the other, so such a list is only where its first record's values begin and how many
// there are (each next one begins where the one before ends), and a report's records take
// no memory of their own.
struct Records {
    std::vector<Node> nodes;
    uint64_t first = KeptValues::kNone;  // the place of a run's first values
    size_t run = 0;                      // the records of a run; 0: they are nodes

    size_t size() const;  // below Node, whose size the vector needs
    void close(bool in_order);
};

using Children = std::map<rge_group *, Records>;
struct Node {
    uint64_t values = KeptValues::kNone;  // where the run's KeptValues holds them
    // Most records are of the innermost group and have none: those have no map.
    std::unique_ptr<Children> kids;

    Children &children()
    {
        if (!kids)
            kids = std::make_unique<Children>();
        return *kids;
    }
    const Records *children_of(rge_group *g) const
    {
        if (!kids)
            return nullptr;
        auto it = kids->find(g);
        return it == kids->end() ? nullptr : &it->second;
    }
    // The same values, and a copy of each record below.
    Node copy(bool with_children) const;
};

size_t Records::size() const { return run ? run : nodes.size(); }

// A list whose records have none below them and values kept one after the other (each where
// the one before ended, or none at all) becomes a run.
void Records::close(bool in_order)
{
    if (nodes.empty() || !in_order)
        return;
    for (const Node &n : nodes)
        if (n.kids || (n.values == KeptValues::kNone) != (nodes.front().values == KeptValues::kNone))
            return;
    first = nodes.front().values;
    run = nodes.size();
    std::vector<Node>().swap(nodes);
}

Node Node::copy(bool with_children) const
{
    Node out;
    out.values = values;
    if (with_children && kids) {
        out.kids = std::make_unique<Children>();
        for (const auto &[group, list] : *kids) {
            Records &copies = (*out.kids)[group];
            copies.first = list.first;
            copies.run = list.run;
            copies.nodes.reserve(list.nodes.size());
            for (const Node &n : list.nodes)
                copies.nodes.push_back(n.copy(true));
        }
    }
    return out;
}

// A record's values as they are being read, kept once complete: their count and bytes come
// first, so that a record needs only its place.
struct Pending {
    static constexpr size_t kHeader = KeptValues::kRecordHeader;
    // The record's bytes are the first `used` of the room, which only grows: a walk packing one
    // record after another in it neither clears nor fills bytes it is about to write.
    std::vector<uint8_t> packed = std::vector<uint8_t>(kHeader);
    size_t used = kHeader;
    uint32_t count = 0;
    // One field's value as it is read, before it is packed: kept with the record so that a
    // walk reading one record after another reuses its room.
    std::vector<uint8_t> value;
    void keep(KeptValues &kept, Node &node)
    {
        if (count) {
            const uint32_t size = static_cast<uint32_t>(used - kHeader);
            std::memcpy(packed.data(), &count, sizeof count);
            std::memcpy(packed.data() + sizeof count, &size, sizeof size);
            node.values = kept.keep(packed.data(), used);
        }
        used = kHeader;
        count = 0;
    }
    // One more value of the record.
    void pack(uint32_t field, uint8_t null, const uint8_t *bytes, uint32_t length)
    {
        room(KeptValues::packed_most(length));
        used = static_cast<size_t>(KeptValues::pack(packed.data() + used, field, null, bytes, length) - packed.data());
        ++count;
    }
    // Room for n more bytes after those used.
    void room(size_t n)
    {
        if (packed.size() < used + n)
            packed.resize(std::max(used + n, 2 * packed.size()));
    }
    // Another kept record's values added after these.
    void add(KeptValues &kept, uint64_t values)
    {
        const uint8_t *p = kept.at(values);
        if (!p)
            return;
        uint32_t n = 0, size = 0;
        std::memcpy(&n, p, sizeof n);
        std::memcpy(&size, p + sizeof n, sizeof size);
        room(size);
        std::memcpy(packed.data() + used, p + kHeader, size);
        used += size;
        count += n;
    }
};

// The places of a group's fields in the report's list, found once for the records of a walk.
std::vector<uint32_t> fields_of(const rge_report *r, const rge_group *g)
{
    std::vector<uint32_t> own;
    for (uint32_t k = 0; k < r->fields.size(); ++k)
        if (r->fields[k]->owner == g)
            own.push_back(k);
    return own;
}

// The values of a group's fields (their places `own`) on the instance's current record, added
// to the record.
int32_t take_values(run_context *rc, rge_report *r, const std::vector<uint32_t> &own, rge_instance *instance,
                    Pending &record)
{
    std::vector<uint8_t> &bytes = record.value;
    for (const uint32_t k : own) {
        rge_cache_field *f = r->fields[k].get();
        // A record's share of its page's total is known only once the formatter has placed
        // the page.
        if (f->reset_kind == RGL_PAGE) {
            record.pack(k, 1, nullptr, 0);
            continue;
        }
        // Most values are what their fields hold for the record: packed from there.
        uint8_t null = 0;
        const uint8_t *held = nullptr;
        uint32_t length = 0;
        if (int32_t e = rgcol_value_in_place(rc, r, f, instance, &held, &length, &null))
            return e;
        if (held) {
            record.pack(k, null, held, length);
            continue;
        }
        bytes.clear();
        if (int32_t e = rgcol_get_value(rc, r, f, instance, &bytes, &null))
            return e;
        record.pack(k, null, bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    return 0;
}

int32_t walk_cross(run_context *rc, rge_report *r, KeptValues &kept, rge_group *g, rge_instance *parent,
                   Children &out, rge_instance *&x);

// A group's instance under its parent's is made once and walks the group's records under each
// of the parent's records in turn, as the engine moves an instance: an instance left behind
// under its parent would be read again by every drain of the parent (a share of a total
// reading ahead to its group's end).
int32_t walk_group(run_context *rc, rge_report *r, KeptValues &kept, rge_group *g, rge_instance *parent,
                   Records &out, rge_instance *&instance)
{
    if (!instance)
        if (int32_t e = rge_instance_create(r, g, parent, &instance))
            return e;
    std::vector<rge_group *> children;
    for (rge_group *c : r->groups)
        if (c->model && c->model->parent == g->model)
            children.push_back(c);
    std::vector<rge_instance *> below(children.size(), nullptr);
    const std::vector<uint32_t> own = fields_of(r, g);
    bool in_order = true;
    uint64_t next = KeptValues::kNone;  // where the next record's values begin when in order
    // Each record's values are packed in the same room, emptied as they are kept.
    Pending record;
    for (;;) {
        uint8_t more = 0;
        if (int32_t e = rgnext(rc, instance, &more))
            return e;
        if (!more) {
            out.nodes.shrink_to_fit();
            out.close(in_order);
            return 0;
        }
        Node node;
        for (size_t k = 0; k < children.size(); ++k) {
            rge_group *c = children[k];
            const int32_t e = c->model->kind == RTO_CROSS_GROUP
                                  ? walk_cross(rc, r, kept, c, instance, node.children(), below[k])
                                  : walk_group(rc, r, kept, c, instance, node.children()[c], below[k]);
            if (e)
                return e;
        }
        if (int32_t e = take_values(rc, r, own, instance, record))
            return e;
        const uint64_t bytes = record.count ? record.used : 0;
        record.keep(kept, node);
        if (node.values != KeptValues::kNone) {
            if (!out.nodes.empty() && node.values != next)
                in_order = false;
            next = node.values + bytes;
        }
        out.nodes.push_back(std::move(node));
    }
}

// A cross product hands out no records of its own: the engine walks its dimensions nested in
// their order, each later one again for every record of the one before. Its matrix's frames
// show each dimension's records (a column's or a row's heading and the sums along that
// dimension alone) and, under every one of them, the records of the other dimension where
// the two cross (the sums along both, the cells' records below them): so of two dimensions
// each gets a list of its own, holding the crossings in the other's order. As a group's, the
// cross product's instance under its parent's is made once, with its cells', and walks again
// under each of the parent's records.
int32_t walk_cross(run_context *rc, rge_report *r, KeptValues &kept, rge_group *g, rge_instance *parent,
                   Children &out, rge_instance *&x)
{
    const std::vector<rge_group *> &components = r->components[g];
    std::vector<rge_group *> cells;
    for (rge_group *c : r->groups)
        if (c->model && c->model->parent == g->model &&
            std::find(components.begin(), components.end(), c) == components.end())
            cells.push_back(c);
    if (!x) {
        if (int32_t e = rge_instance_create(r, g, parent, &x))
            return e;
        for (rge_group *c : cells) {
            rge_instance *instance = nullptr;
            if (int32_t e = rge_instance_create(r, c, x, &instance))
                return e;
        }
    }
    std::vector<rge_instance *> cell_instances;
    for (rge_group *c : cells)
        for (ru_tree *t = x->first_child; t; t = t->next_sibling)
            if (static_cast<rge_instance *>(t)->group == c) {
                cell_instances.push_back(static_cast<rge_instance *>(t));
                break;
            }
    std::vector<std::vector<uint32_t>> component_fields, cell_fields;
    for (rge_group *c : components)
        component_fields.push_back(fields_of(r, c));
    for (rge_group *c : cells)
        cell_fields.push_back(fields_of(r, c));
    const std::vector<uint32_t> own = fields_of(r, g);
    // One dimension's records under the record each dimension before it is on; a node of the
    // last dimension is a crossing of them all, with the cells' records.
    std::vector<Records *> firsts(components.size(), nullptr);
    std::function<int32_t(size_t, Records &)> walk = [&](size_t d, Records &list) -> int32_t {
        rge_instance *instance = rge_dimension_instance(r, x, d);
        if (!instance)
            return 0;
        if (!firsts[d])
            firsts[d] = &list;
        for (;;) {
            uint8_t more = 0;
            if (int32_t e = rgnext(rc, instance, &more))
                return e;
            if (!more)
                return 0;
            Node node;
            // The sums along the dimensions so far, before any later one is on a record.
            Pending values;
            if (int32_t e = take_values(rc, r, component_fields[d], instance, values))
                return e;
            if (int32_t e = take_values(rc, r, own, x, values))
                return e;
            values.keep(kept, node);
            if (d + 1 < components.size()) {
                if (int32_t e = walk(d + 1, node.children()[components[d + 1]]))
                    return e;
            } else {
                for (size_t c = 0; c < cells.size(); ++c)
                    for (uint8_t cell_more = 1;;) {
                        if (int32_t e = rgnext(rc, cell_instances[c], &cell_more))
                            return e;
                        if (!cell_more)
                            break;
                        Pending values;
                        if (int32_t e = take_values(rc, r, cell_fields[c], cell_instances[c], values))
                            return e;
                        Node record;
                        values.keep(kept, record);
                        node.children()[cells[c]].nodes.push_back(std::move(record));
                    }
            }
            list.nodes.push_back(std::move(node));
        }
    };
    Records &first = out[components.empty() ? g : components[0]];
    if (components.empty())
        return 0;
    if (int32_t e = walk(0, first))
        return e;
    if (components.size() != 2 || !firsts[1])
        return 0;
    // The second dimension's records, as the first pass met them, each over the crossings
    // with the first's records.
    Records &second = out[components[1]];
    for (size_t k = 0; k < firsts[1]->nodes.size(); ++k) {
        Node node = firsts[1]->nodes[k].copy(false);
        std::vector<Node> &crossings = node.children()[components[0]].nodes;
        for (const Node &row : first.nodes) {
            const Records *below = row.children_of(components[1]);
            if (!below || k >= below->nodes.size())
                continue;
            Node crossing = below->nodes[k].copy(true);
            // The row's values first, then the crossing's own.
            Pending values;
            values.add(kept, row.values);
            values.add(kept, crossing.values);
            values.keep(kept, crossing);
            crossings.push_back(std::move(crossing));
        }
        second.nodes.push_back(std::move(node));
    }
    return 0;
}

// A unit with a boolean answer, in the execution context its model made for it when there is
// one, else in one made for this run of it; 0 or the message that reported its failure.
uint32_t run_unit(run_context *rc, dep_progunit *unit, const char *name, qro_formula_run *kept, uint8_t *answer)
{
    if (kept && kept->execution)
        return qroenv_trigger_evaluate(rc, kept, unit, name, answer);
    return qroenv_run_trigger(rc, unit, name, answer);
}

// ---- Report triggers ----------------------------------------------------------------------
// The report's triggers before the report, after it and between pages, as its model compiled
// them (slots 0, 1 and 2). Each runs as a report trigger: the report package refuses what a
// report trigger may not call, and the trigger reads and sets the report-level columns. The
// report's rows are all read by the walk before the formatter starts, so the trigger before
// the report runs ahead of that walk, as it runs ahead of the engine's passes; the other two
// run from the formatter (between two pages, and once the last page is formatted).
struct ReportTriggers {
    run_context *rc = nullptr;
    const rtm_model *model = nullptr;

    // 0, or the message that reported the failure of the trigger of the slot; the answer is 1
    // when it answered TRUE or nothing, or the report has none, 0 after FALSE or a failure.
    uint32_t run(int slot, uint8_t *answer) const
    {
        *answer = 1;
        const rtm_unit_ref *ref = model ? model->trigger_refs[slot] : nullptr;
        if (!ref || !ref->code)
            return 0;
        *answer = 0;
        qro_bridge *b = qro_bridge_of(rc);
        if (!b)
            return 0;
        const int32_t kind = b->trigger_kind;
        b->trigger_kind = QRO_TRIGGERS_REPORT;
        const uint32_t failed =
            run_unit(rc, static_cast<dep_progunit *>(ref->code), ref->name.c_str(), qroenv_unit_run(ref), answer);
        b->trigger_kind = kind;
        if (failed)
            *answer = 0;
        return failed;
    }
    // The trigger before the report: FALSE stops the run with 1825; a failure stops it with
    // the message that reported the failure, which says why.
    int32_t before_report() const
    {
        if (!model || !model->trigger_refs[0])
            return 0;
        if (rc->progress)
            rc->progress(rc, -2, 0);
        uint8_t answer = 0;
        if (const uint32_t failed = run(0, &answer))
            return static_cast<int32_t>(failed);
        if (answer)
            return 0;
        caxer0push(rc->ca, 1825);
        return 1825;
    }
};

// ---- Page-level summaries ---------------------------------------------------------------
// The walk above runs before the formatter knows its pages, so a summary that the page
// resets is accumulated again as the formatter reads the records: each record read adds its
// values to the page's summaries over its group, a record given back takes its share away
// with the position it goes back to, and the page's end has the engine store the page's
// results and start them again for the next page.
struct Source;
struct PageSums {
    run_context *rc = nullptr;
    rge_report *report = nullptr;
    std::map<rge_group *, std::vector<uint16_t>> of_group;  // the page summaries a group's records add to
    std::vector<uint16_t> fields;
    // The fields worked out per record once the page is complete (a record's share of the
    // page's total), under each group whose records they belong to.
    std::map<rge_group *, std::vector<uint16_t>> per_record;
    std::map<const fmt_lobj *, const Source *> waiting;  // each such field's source of records
    int32_t page = 1;  // the page being formatted: what a page's results are stored under
    int32_t completed = 0;  // the last page whose results are stored
    int32_t reads = 0;  // records read so far: each read's key for the fields it waits with
    int32_t failure = 0;  // the first failed accumulation or store, which fails the run
    const ReportTriggers *triggers = nullptr;  // the formatter's hooks share the page's user data

    // Before the walk: a record's percentage of a page total waits for the page.
    static int32_t defer_shares(rge_report *r)
    {
        for (auto &f : r->fields)
            if (f->op == RGO_PERCENT && f->owner && f->total && f->total->kind == RTM_COL_PAGE)
                if (int32_t e = rge_defer_field_per_record(r, f.get(), nullptr))
                    return e;
        return 0;
    }

    // The summaries the page resets, each under the group whose records it adds; the running
    // values the walk left in them are dropped, and the first page is visited.
    int32_t start(run_context *context, rge_report *r)
    {
        rc = context;
        report = r;
        for (uint16_t k : r->page_restarts)
            for (rge_group *g : r->groups)
                if (g->aggregated && std::find(g->aggregated->begin(), g->aggregated->end(), k) != g->aggregated->end()) {
                    of_group[g].push_back(k);
                    fields.push_back(k);
                }
        for (auto &f : r->fields)
            if (f->reset_kind == RGL_PAGE && f->owner)
                per_record[f->owner].push_back(rge_field_index(r, f.get()));
        page = 1;
        if (int32_t e = rgsum_reset_page_fields(rc, r))
            return e;
        show();
        return rggrp_visit_level_columns(rc, r, nullptr, RGL_PAGE, static_cast<uint16_t>(page));
    }
    // A record of the group was read: its values are in its fields and columns. Its shares of
    // the page's totals are noted under the read's key.
    int32_t add(rge_group *g)
    {
        const int32_t key = ++reads;
        auto it = of_group.find(g);
        if (it != of_group.end() && !failure) {
            failure = rgcaag(rc, report, &it->second);
            show();
        }
        auto shares = per_record.find(g);
        if (shares != per_record.end())
            for (uint16_t k : shares->second)
                if (!failure)
                    failure = rgsum_register_record(rc, report, k, static_cast<uint16_t>(page), key);
        return key;
    }
    // The page's results, stored once the page's records are all placed.
    int32_t complete(int32_t number)
    {
        if (completed == number)
            return 0;
        completed = number;
        return rgsum_complete_level(rc, report, nullptr, RGL_PAGE);
    }
    // Each page summary's running state, packed into the room of a kept position's states.
    void state(std::vector<std::vector<uint8_t>> *states) const
    {
        states->resize(fields.size());
        for (size_t k = 0; k < fields.size(); ++k)
            rgacc_pack(report->fields[fields[k]]->acc, &(*states)[k]);
    }
    // Puts back the states kept with a position; one kept on an earlier page stays there, the
    // records read since were that page's.
    void put_back(int32_t kept_on, const std::vector<std::vector<uint8_t>> &states)
    {
        if (kept_on != page || states.size() != fields.size())
            return;
        for (size_t k = 0; k < fields.size(); ++k) {
            uint8_t null = 0;
            rgacc_load(report->fields[fields[k]]->acc, states[k].data(), static_cast<uint32_t>(states[k].size()), &null);
        }
        show();
    }
    // Each page summary's running value into its column, where the page's fields read it: made
    // in the column's own bytes, as every record of the page shows the totals again.
    void show() const
    {
        for (uint16_t k : fields) {
            rge_cache_field *f = report->fields[k].get();
            std::vector<uint8_t> &value = f->column->value;
            uint8_t null = 1;
            if (rgacc_result(f->acc, &value, &null) != 0)
                value.clear(), null = 1;
            f->column->value_length = static_cast<uint32_t>(value.size());
            f->column->null_indicator = null ? 255 : 0;
        }
    }
    // The page's fields took their values: its results are stored under its number and the
    // next page starts.
    static int32_t page_end(run_context *rc, void *user, int32_t page)
    {
        auto *self = static_cast<PageSums *>(user);
        if (self->failure)
            return self->failure;
        if (int32_t e = self->complete(page))
            return self->failure = e;
        self->page = page + 1;
        self->show();
        return self->failure =
                   rggrp_visit_level_columns(rc, self->report, nullptr, RGL_PAGE, static_cast<uint16_t>(self->page));
    }
    // The report triggers the formatter runs: between pages, and after the report.
    static int32_t between_pages(run_context *, void *user, uint8_t *answer)
    {
        return static_cast<int32_t>(static_cast<PageSums *>(user)->triggers->run(2, answer));
    }
    // Formatting is done: every run-time object closes what it holds open (message 1300, each
    // query its statement's cursor), so the trigger after the report finds no cursor of the
    // report's own on the tables it changes. Whatever it answers, a trigger that fails (an
    // unhandled exception) fails the run.
    static int32_t after_report(run_context *rc, void *user)
    {
        auto *self = static_cast<PageSums *>(user);
        if (self->report) {
            const std::vector<ru_object *> live = self->report->registry.live;
            for (ru_object *o : live) {
                ru_message m{};
                if (int32_t e = ru_send(rc, o, &m, 1300))
                    return fail(rc, e);
            }
        }
        uint8_t answer = 0;
        return static_cast<int32_t>(self->triggers->run(1, &answer));
    }
    // A record's share of the page, as the page's completion stored it, into its column.
    int32_t late_value(const fmt_lobj *object, int32_t number, uint64_t key)
    {
        rge_cache_field *f = object->source ? rge_field_of_column(report, object->source) : nullptr;
        if (!f || !f->owner)
            return -1;
        if (int32_t e = complete(number))
            return failure = e;
        std::vector<uint8_t> value;
        uint8_t null = 1;
        if (int32_t e = rgsum_lookup_result(rc, report, f->owner->id, rge_field_index(report, f),
                                            static_cast<uint16_t>(number), static_cast<int32_t>(key), &value, &null))
            return e;
        rtm_column *c = f->column;
        c->value = value;
        c->value_length = static_cast<uint32_t>(value.size());
        c->null_indicator = null ? 255 : 0;
        return 0;
    }
};

// The records of one repeating frame: the children, under its group, of the record current in
// the enclosing frame's source (the top records without one).
struct Source {
    fmt_records records{next, save, restore, this, release, nullptr, mark_page};
    Source *parent = nullptr;
    rge_group *group = nullptr;
    PageSums *sums = nullptr;
    KeptValues *kept = nullptr;
    int32_t key = 0;  // the current record's read, which its shares of the page wait with
    const Records *top = nullptr;
    const Records *list = nullptr;
    const Node *current = nullptr;
    size_t index = 0;
    Node of_run;  // the current record of a run, which has no node of its own
    // Every read counts, so that an inner source starts its list over when its parent's record
    // is read again (given back when it did not fit, then read on the next page).
    uint64_t reads = 0;
    uint64_t parent_reads = ~uint64_t{0};
    struct Position {
        const Records *list;
        const Node *current;
        size_t index;
        uint64_t values;
        uint64_t parent_reads;
        int32_t page;
        std::vector<std::vector<uint8_t>> sums;
        int32_t key;
    };
    // Positions saved by number; the numbers of given up ones are used again, with the room of
    // their summaries' states, so that what a source keeps does not grow with its records and a
    // position kept record after record allocates nothing.
    std::vector<Position> saved;
    std::vector<size_t> unused;

    const Records *records_now() const
    {
        if (!parent)
            return top;
        if (!parent->current)
            return nullptr;
        return parent->current->children_of(group);
    }
    static int32_t next(run_context *, void *user)
    {
        auto *self = static_cast<Source *>(user);
        const Records *now = self->records_now();
        const uint64_t parent_reads = self->parent ? self->parent->reads : 0;
        if (now != self->list || parent_reads != self->parent_reads) {
            self->list = now;
            self->index = 0;
            self->parent_reads = parent_reads;
        }
        if (!self->list || self->index >= self->list->size())
            return 0;
        if (self->list->run) {
            // A run's next record begins where the one before ended.
            uint64_t at = self->list->first;
            if (self->index > 0 && at != KeptValues::kNone)
                at = self->kept->after(self->of_run.values);
            self->of_run.values = at;
            self->current = &self->of_run;
            ++self->index;
        } else {
            self->current = &self->list->nodes[self->index++];
        }
        ++self->reads;
        self->show();
        if (self->sums)
            self->key = self->sums->add(self->group);
        return 1;
    }
    // The current record's values into the report's columns.
    void show() const
    {
        const uint8_t *p = kept->at(current->values);
        uint32_t count = 0;
        if (p) {
            std::memcpy(&count, p, sizeof count);
            p += Pending::kHeader;
        }
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t place = 0;
            uint8_t null = 0;
            const uint8_t *bytes = nullptr;
            uint32_t length = 0;
            p = KeptValues::unpack(p, &place, &null, &bytes, &length);
            rge_cache_field *field = kept->field(place);
            rtm_column *column = field->column;
            column->value.assign(bytes, bytes + length);
            column->value_length = length;
            column->null_indicator = null ? 255 : 0;
            // The record's format triggers read it as the report's bind variable.
            std::vector<uint8_t> &buffer = field->buffer;
            const size_t n = std::min<size_t>(length, buffer.size());
            std::copy(bytes, bytes + n, buffer.begin());
            field->binding.value_length = static_cast<uint32_t>(n);
            field->binding.indicator = null ? -1 : 0;
        }
    }
    static int64_t save(run_context *, void *user)
    {
        auto *self = static_cast<Source *>(user);
        size_t n = self->saved.size();
        if (self->unused.empty()) {
            self->saved.emplace_back();
        } else {
            n = self->unused.back();
            self->unused.pop_back();
        }
        Position &p = self->saved[n];
        p.list = self->list;
        p.current = self->current;
        p.index = self->index;
        p.values = self->of_run.values;
        p.parent_reads = self->parent_reads;
        p.page = self->sums ? self->sums->page : 0;
        if (self->sums)
            self->sums->state(&p.sums);
        else
            p.sums.clear();
        p.key = self->key;
        return static_cast<int64_t>(n);
    }
    static int32_t mark_page(run_context *rc, void *user)
    {
        auto *self = static_cast<Source *>(user);
        return self->sums ? rgsum_mark_page_fields(rc, self->sums->report) : 0;
    }
    static void release(run_context *, void *user, int64_t state)
    {
        auto *self = static_cast<Source *>(user);
        Position &p = self->saved[static_cast<size_t>(state)];
        std::vector<std::vector<uint8_t>> room = std::move(p.sums);
        p = Position{};
        p.sums = std::move(room);
        self->unused.push_back(static_cast<size_t>(state));
    }
    static void restore(run_context *, void *user, int64_t state)
    {
        auto *self = static_cast<Source *>(user);
        const Position &p = self->saved[static_cast<size_t>(state)];
        self->list = p.list;
        self->current = p.current;
        self->index = p.index;
        self->of_run.values = p.values;
        self->parent_reads = p.parent_reads;
        self->key = p.key;
        // Put back under its parent's record (a record walked again on the next page, its parent
        // put back first), the list goes on where it stopped rather than over.
        if (self->parent && self->list && self->list == self->records_now())
            self->parent_reads = self->parent->reads;
        // A record put back shows its own values again (a record walked again after later
        // ones were read).
        if (self->current)
            self->show();
        if (self->sums)
            self->sums->put_back(p.page, p.sums);
    }
};

// The record a field of a record's share of the page waits with: its source's current read.
uint64_t late_key(run_context *, void *user, const fmt_lobj *field)
{
    auto *sums = static_cast<PageSums *>(user);
    auto it = sums->waiting.find(field);
    return it == sums->waiting.end() || !it->second ? 0 : static_cast<uint64_t>(it->second->key);
}

int32_t late_value(run_context *, void *user, const fmt_lobj *field, int32_t page, uint64_t key)
{
    return static_cast<PageSums *>(user)->late_value(field, page, key);
}

// ---- Layout objects ---------------------------------------------------------------------

// The drawing of an OLE field's object on one record (made with the run's drawn instances).
uint32_t ole_field_picture(run_context *rc, const rti_instance &i, const uint8_t *bytes, uint32_t length,
                           vg_object **out);

struct Layout {
    run_context *rc;
    rge_report *report;
    const rtm_definition *def;
    const std::map<rge_group *, Records> &top;
    KeptValues *kept;
    const std::vector<rti_page_number> &page_numbers;
    PageSums *sums;
    std::vector<std::unique_ptr<fmt_lobj>> objects;
    std::vector<std::unique_ptr<std::vector<fmt_lobj *>>> child_lists;
    std::vector<std::unique_ptr<Source>> sources;
    std::vector<std::unique_ptr<fmask_compiled>> masks;
    std::deque<std::string> date_masks;  // date fields' masks, which the formatter reads as text
    std::vector<std::pair<txt_segment *, uint16_t>> texts;
    std::vector<std::string> names;
    // Format triggers: each object's compiled unit, run each time the object is formatted.
    struct Trigger {
        dep_progunit *unit;
        std::string name;
        qro_formula_run *kept;  // the execution context the model made for the unit
        static uint32_t run(run_context *rc, const fmt_lobj *, void *user, uint8_t *prints)
        {
            auto *self = static_cast<Trigger *>(user);
            // A failure is said where it happened, or its error is still on the stack for the
            // page loop to say: the failure alone goes back.
            uint8_t result = 0;
            if (uint32_t e = run_unit(rc, self->unit, self->name.c_str(), self->kept, &result))
                return e;
            *prints = result;
            return 0;
        }
    };
    std::vector<std::unique_ptr<Trigger>> triggers;
    // Program units of buttons: run when a button is pressed on a page, with the values its
    // columns had on the button's record put into those columns (the report's bind variables)
    // for the run, and the columns' own values put back after it, the last first.
    struct ButtonUnit {
        rge_report *report;
        dep_progunit *unit;
        std::string name;
        qro_formula_run *kept;
        static uint32_t run(run_context *rc, const fmt_lobj *button, const uint8_t *values, uint32_t length, void *user)
        {
            auto *self = static_cast<ButtonUnit *>(user);
            struct Held {
                rtm_column *column;
                rge_cache_field *field;
                std::vector<uint8_t> value;
                uint32_t length;
                uint8_t null;
                rge_value_descriptor descriptor;
            };
            std::vector<Held> held;
            for (uint16_t k = 0; k < button->action_column_count; ++k) {
                fmt_button_value v{};
                if (!fmt_button_value_at(values, length, k, &v))
                    break;
                rtm_column *c = button->action_columns[k];
                rge_cache_field *f = c ? rge_field_of_column(self->report, c) : nullptr;
                if (!f)
                    break;
                Held &h = held.emplace_back(Held{c, f, c->value, c->value_length, c->null_indicator, {}});
                rgcol_get_descriptor(rc, f, &h.descriptor);
                c->value.assign(v.bytes, v.bytes + v.length);
                c->value_length = v.length;
                c->null_indicator = v.null ? 255 : 0;
                rge_value_descriptor now{f, std::vector<uint8_t>(v.bytes, v.bytes + v.length), v.length,
                                         int8_t(v.null ? -1 : 0)};
                now.buffer.resize(std::max(now.buffer.size(), h.descriptor.buffer.size()));
                rgcol_load_cached_value(rc, now);
            }
            uint8_t answer = 0;
            const uint32_t e = run_unit(rc, self->unit, self->name.c_str(), self->kept, &answer);
            for (auto h = held.rbegin(); h != held.rend(); ++h) {
                rgcol_load_cached_value(rc, h->descriptor);
                h->column->value = std::move(h->value);
                h->column->value_length = h->length;
                h->column->null_indicator = h->null;
            }
            return e;
        }
    };
    std::vector<std::unique_ptr<ButtonUnit>> button_units;

    // A button's compiled unit: its run, and its part naming the unit and the columns it reads.
    void add_button_unit(fmt_lobj *o, const rtm_unit_ref &ref, void *graphic)
    {
        button_units.push_back(std::make_unique<ButtonUnit>(
            ButtonUnit{report, static_cast<dep_progunit *>(ref.code), ref.name, qroenv_unit_run(&ref)}));
        o->action_run = ButtonUnit::run;
        o->action_user = button_units.back().get();
        if (!graphic)
            return;
        std::vector<int32_t> columns;
        for (uint16_t k = 0; k < o->action_column_count; ++k)
            columns.push_back(o->action_columns[k] ? o->action_columns[k]->item_id : 0);
        button_output part{};
        button_store_unit(&part, ref.unit, columns.data(), uint16_t(columns.size()));
        std::memcpy(static_cast<ymbly_object *>(graphic)->block, part.part, sizeof part.part);
    }

    ~Layout()
    {
        for (auto &d : drawings)
            vg_destroy(graphics, static_cast<vg_object *>(d->graphic));
        for (auto &m : masks)
            fmask_free_compiled(rc, m.get());
        for (auto &[segments, count] : texts)
            text_free_segments(rc, segments, count);
    }

    // Takes the unit the model compiled for an object's format trigger, with the columns its
    // code reads, which the layout preparation binds for the object's group.
    void add_trigger(fmt_lobj *o, const rtm_defobj *unit)
    {
        const rtm_unit_ref *ref = unit ? model_unit(5, unit->item_id) : nullptr;
        if (!ref)
            return;
        triggers.push_back(
            std::make_unique<Trigger>(Trigger{static_cast<dep_progunit *>(ref->code), unit->name, qroenv_unit_run(ref)}));
        o->format_trigger = Trigger::run;
        o->trigger_user = triggers.back().get();
        o->has_format_trigger = 1;
        o->trigger_column_count = unit_reads(*ref, &o->trigger_columns);
    }

    // The model's compiled unit of that kind and id, or none.
    const rtm_unit_ref *model_unit(int32_t kind, uint32_t unit) const
    {
        for (const auto &r : report->model->unit_refs)
            if (r->kind == kind && r->code && r->unit == unit)
                return r.get();
        return nullptr;
    }

    // The run-time columns a compiled unit reads; their count.
    static uint16_t unit_reads(const rtm_unit_ref &ref, rtm_column *const **out)
    {
        *out = ref.reads.data();
        return static_cast<uint16_t>(std::min<size_t>(ref.reads.size(), UINT16_MAX));
    }

    std::vector<std::unique_ptr<std::vector<rtm_column *>>> display_columns;
    std::vector<std::unique_ptr<std::vector<fmt_display_pass>>> display_passes;

    // A graphics display run while its page is laid out, in bitmap mode: its parameters take
    // their columns' current values, and each query it reads from a group is a data parameter
    // whose rows are the group's records under the enclosing frame's current record, their
    // values as texts. Each placement's drawing is the graphic of an object of its own.
    struct Display {
        Layout *layout;
        const rti_instance *instance;
        Source *enclosing;
        struct Pass {
            run_context *rc;
            std::string query;
            std::unique_ptr<Source> rows;
            std::vector<rtm_column *> columns;
            std::vector<std::string> names;
            std::vector<svc_data_column> described;
            std::vector<std::string> values;
        };
        std::vector<std::unique_ptr<Pass>> passes;
        std::vector<svc_data_parameter> parameters;

        static int32_t next(void *user)
        {
            auto *p = static_cast<Pass *>(user);
            const int32_t moved = Source::next(nullptr, p->rows.get());
            p->values.clear();
            for (rtm_column *c : p->columns) {
                std::string text;
                if (c->null_indicator == 0 &&
                    rtval_to_text(p->rc, c->value.data(), c->value_length, c->value_type,
                                  0, 0, 0, &text) != 0)
                    return -1;
                p->values.push_back(text);
            }
            return moved;
        }
        static int32_t value(void *user, uint16_t column, const void **bytes, uint32_t *length, int32_t *is_null)
        {
            auto *p = static_cast<Pass *>(user);
            if (column >= p->values.size())
                return -1;
            *bytes = p->values[column].data();
            *length = uint32_t(p->values[column].size());
            *is_null = p->columns[column]->null_indicator != 0;
            return 0;
        }

        static uint32_t format(run_context *rc, const fmt_lobj *object, void *user, const fmt_extent *area, int32_t x,
                               int32_t y, int32_t *placed, int32_t *complete, fmt_extent *used, const fmt_lobj **drawn)
        {
            auto *self = static_cast<Display *>(user);
            Layout &l = *self->layout;
            const rti_instance &i = *self->instance;
            *drawn = nullptr;
            // The parameters' values as texts; a column without a value is sent as null.
            std::deque<std::string> texts;
            std::vector<gdisp_column_binding> bindings;
            for (const rti_column_map_entry &e : i.parameter_maps) {
                const rtm_column *c = e.column;
                gdisp_column_binding b{e.name.c_str(), c->value_type, nullptr, 0, c->null_indicator != 0};
                if (!b.is_null) {
                    std::string &text = texts.emplace_back();
                    if (uint32_t status = rtval_to_text(rc, c->value.data(), c->value_length, c->value_type, 0, 0, 0,
                                                        &text))
                        return status;
                    b.value = text.c_str();
                    b.length = uint32_t(text.size());
                }
                bindings.push_back(b);
            }
            std::vector<gdisp_query_binding> queries;
            for (auto &p : self->passes) {
                // Each run reads the records from the first.
                p->rows->list = nullptr;
                p->rows->parent_reads = ~uint64_t{0};
                queries.push_back({p->query.c_str(), p->query.c_str()});
            }
            gdisp_display d{i.document_file.c_str(), i.search_kind ? 1 : 0, queries.data(), int32_t(queries.size()),
                            bindings.data(), int32_t(bindings.size())};
            d.parameters = self->parameters.data();
            d.parameter_count = uint16_t(self->parameters.size());
            d.want_warnings = 1;
            gdisp_instance run{};
            run.display = &d;
            run.options = GDISP_OPTION_SERVICE_NAME | GDISP_OPTION_CONNECT;
            run.destination = 0;
            run.connect = rc->connect_string;
            run.picture = {i.line_width, int32_t(i.width), int32_t(i.height), i.horizontal_sizing, i.vertical_sizing,
                           0, 0, 0, 0, nullptr};
            run.position = {0, 0};
            run.units_per_cell[0] = int32_t(kUnitsPerInch / kCellsAcross);
            run.units_per_cell[1] = int32_t(kUnitsPerInch / kCellsDown);
            vg_object *body = nullptr;
            uint32_t status = gdisp_format_instance(rc, object, &run, area, x, y, x, y, 0, 0, placed, complete, used,
                                                    &body, l.graphics);
            // The frames' records show their own values again.
            for (Source *s = self->enclosing; s; s = s->parent)
                if (s->current)
                    s->show();
            for (auto &source : l.sources)
                if (source->current)
                    source->show();
            if (body) {
                auto copy = std::make_unique<fmt_lobj>(*object);
                copy->graphic = body;
                copy->graphic_x = copy->graphic_y = 0;
                *drawn = copy.get();
                l.drawings.push_back(std::move(copy));
            }
            return status;
        }
    };
    std::vector<std::unique_ptr<Display>> displays{};
    std::vector<std::unique_ptr<fmt_lobj>> drawings{};

    // An OLE field in bitmap mode: each record's object is the compound file its column holds,
    // drawn in the field's box as its cached presentation shows it. A record whose value is
    // null places nothing; content from the database is only ever drawn, never run.
    struct OleField {
        Layout *layout;
        const rti_instance *instance;

        static uint32_t format(run_context *rc, const fmt_lobj *object, void *user, const fmt_extent *area, int32_t x,
                               int32_t y, int32_t *placed, int32_t *complete, fmt_extent *used, const fmt_lobj **drawn)
        {
            auto *self = static_cast<OleField *>(user);
            const rti_instance &i = *self->instance;
            *drawn = nullptr;
            const rtm_column *c = i.source;
            if (c->null_indicator != 0) {
                *placed = 0;
                *complete = 1;
                *used = fmt_extent{1, x, x, y, y};
                return 0;
            }
            if (uint32_t status = inst_place_box(rc, object, area, x, y, object->width, object->height, placed,
                                                 complete, used))
                return status;
            if (!*placed)
                return 0;
            vg_object *body = nullptr;
            const uint32_t length = std::min<uint32_t>(c->value_length, uint32_t(c->value.size()));
            if (uint32_t status = ole_field_picture(rc, i, c->value.data(), length, &body))
                return status;
            if (body) {
                auto copy = std::make_unique<fmt_lobj>(*object);
                copy->graphic = body;
                copy->graphic_x = copy->graphic_y = 0;
                *drawn = copy.get();
                self->layout->drawings.push_back(std::move(copy));
            }
            return 0;
        }
    };
    std::vector<std::unique_ptr<OleField>> ole_fields{};

    void ole_field_settings(fmt_lobj *o, const rti_instance &i)
    {
        ole_fields.push_back(std::make_unique<OleField>(OleField{this, &i}));
        o->kind = LOBJ_OLE;
        o->horizontal = o->vertical = SIZE_FIXED;
        o->source_kind = SRC_COLUMN;
        o->source = i.source;
        o->display_format = &OleField::format;
        o->display_user = ole_fields.back().get();
        o->graphic_pen = i.line_width;
        std::memcpy(o->graphic_look, i.attributes, sizeof o->graphic_look);
    }
    // The pages' graphics context in bitmap mode, where displays make their drawings.
    vg_context *graphics = nullptr;
    // Bitmap mode: the font fields and boilerplate texts are measured in, as the page draws them.
    ui_font *font = nullptr;
    // Bitmap mode: the measuring font of a field or text whose display tag names an installed
    // face, which the pages then draw it in; null keeps the one font above.
    ui_font *(*own_font)(void *user, const char *object, const rti_font &face) = nullptr;
    void *own_font_user = nullptr;
    ui_font *font_for(const rti_instance &i, const rti_font &face)
    {
        ui_font *own = face.face && own_font ? own_font(own_font_user, i.name.c_str(), face) : nullptr;
        return own ? own : font;
    }

    // A graphics display's mapped columns: its parameters', and those of each group whose rows
    // it reads, which the layout preparation binds.
    void display_settings(fmt_lobj *o, const rti_instance &i, Source *enclosing)
    {
        if (graphics) {
            auto display = std::make_unique<Display>();
            display->layout = this;
            display->instance = &i;
            display->enclosing = enclosing;
            for (const auto &pass : i.data_passes) {
                auto p = std::make_unique<Display::Pass>();
                p->rc = rc;
                p->query = pass->query;
                p->rows = std::make_unique<Source>();
                for (rge_group *candidate : report->groups)
                    if (pass->cursor && candidate->model == pass->cursor->group)
                        p->rows->group = candidate;
                if (!p->rows->group)
                    continue;
                p->rows->parent = enclosing;
                p->rows->kept = kept;
                auto it = top.find(p->rows->group);
                p->rows->top = it == top.end() ? nullptr : &it->second;
                for (const rti_column_map_entry &e : pass->entries) {
                    p->columns.push_back(e.column);
                    p->names.push_back(e.name);
                }
                for (const std::string &name : p->names)
                    p->described.push_back({name.c_str(), 255, 1, 0, 0});
                display->passes.push_back(std::move(p));
            }
            for (auto &p : display->passes)
                display->parameters.push_back({p->query.c_str(), p->described.data(), uint16_t(p->described.size()),
                                               &Display::next, &Display::value, p.get()});
            o->display_format = &Display::format;
            o->display_user = display.get();
            // The drawing's frame takes the display's look.
            o->graphic_pen = i.line_width;
            std::memcpy(o->graphic_look, i.attributes, sizeof o->graphic_look);
            o->horizontal = i.horizontal_sizing;
            o->vertical = i.vertical_sizing;
            displays.push_back(std::move(display));
        }
        auto columns = [this](const std::vector<rti_column_map_entry> &entries, uint16_t *count) {
            auto list = std::make_unique<std::vector<rtm_column *>>();
            for (const rti_column_map_entry &e : entries)
                list->push_back(e.column);
            *count = static_cast<uint16_t>(std::min<size_t>(list->size(), UINT16_MAX));
            display_columns.push_back(std::move(list));
            return display_columns.back()->data();
        };
        o->display_columns = columns(i.parameter_maps, &o->display_column_count);
        auto passes = std::make_unique<std::vector<fmt_display_pass>>();
        for (const auto &pass : i.data_passes) {
            fmt_display_pass p{pass->cursor ? pass->cursor->group : nullptr, nullptr, 0};
            p.columns = columns(pass->entries, &p.column_count);
            passes->push_back(p);
        }
        o->display_passes = passes->data();
        o->display_pass_count = static_cast<uint16_t>(std::min<size_t>(passes->size(), UINT16_MAX));
        display_passes.push_back(std::move(passes));
    }

    // A repeating frame's settings from its definition: records that must share its first page
    // (MIN_WIDOWS, -1 all of them), at most so many a page (MAX_LINES, -1 no limit), the print
    // direction and, with DIRECTION's 0x1000, records that go on on the next page while the
    // frame goes on with the next ones (continuation mode 1; mode 2, where ended records are
    // not walked again, for the frames of a cross-tab's grid, whose flags byte has 0x10).
    // The innermost down frame of a cross-tab's grid (state 0x40) measures each record before
    // it places it. Of the direction codes the formatter lays out down (0), down then across
    // (2), across (6) and across then down (7); the other codes go down or across by their
    // first direction.
    static void repeating_settings(fmt_lobj *o, const rtm_defobj &d)
    {
        const int64_t minimum = d.n("MIN_WIDOWS"), maximum = d.n("MAX_LINES");
        o->all_records = minimum == -1;
        o->min_records = minimum > 1 ? static_cast<uint16_t>(std::min<int64_t>(minimum, UINT16_MAX)) : 0;
        o->max_records = maximum > 0 ? static_cast<uint16_t>(std::min<int64_t>(maximum, UINT16_MAX)) : 0;
        const uint32_t direction = static_cast<uint32_t>(d.n("DIRECTION"));
        const uint32_t low = direction & 0xFF, high = (direction >> 8) & 0xFF;
        uint16_t code = 0;
        if (low & 0x1)
            code = (high & 0x4) ? 2 : (high & 0x8) ? 1 : 0;
        else if (low & 0x2)
            code = (high & 0x4) ? 5 : (high & 0x8) ? 4 : 3;
        else if (low & 0x4)
            code = (high & 0x2) ? 8 : (high & 0x1) ? 7 : 6;
        else if (low & 0x8)
            code = (high & 0x2) ? 11 : (high & 0x1) ? 10 : 9;
        o->direction = code == 0 || code == 2 || code == 6 || code == 7 ? code : code < 6 ? 0 : 6;
        o->continuation = (direction & 0x1000) ? ((d.flags & 0x10) ? 2 : 1) : 0;
        o->measure_first = (d.state & 0x40) ? 1 : 0;
    }

    fmt_lobj *convert(const rti_instance &i, const rti_instance *parent, Source *enclosing, rtm_group *group)
    {
        auto object = std::make_unique<fmt_lobj>();
        fmt_lobj *o = object.get();
        objects.push_back(std::move(object));
        o->name = i.name.c_str();
        o->horizontal = o->vertical = SIZE_VARIABLE;
        // Across, the cells between the object's edges as each rounds: a width rounded on its
        // own may reach a cell past the right edge, where right-aligned text would end.
        o->width = std::max(1, cells_x(i.x + i.width) - cells_x(i.x));
        o->height = std::max(1, cells_y(i.height));
        o->x = parent ? std::max(0, cells_x(i.x - parent->x)) : cells_x(i.x);
        // The instance's code across: 1 left, 2 centre, 4 right (8 added for a mirrored layout).
        o->alignment = (i.alignment & 7) == ALIGN_RIGHT ? ALIGN_RIGHT : (i.alignment & 7) == ALIGN_CENTRE ? ALIGN_CENTRE : ALIGN_LEFT;
        o->text_direction = i.text_direction;
        o->group = i.type == RTI_REPEATING_FRAME ? i.group : group;
        const rtm_defobj *d = def->find(i.item_id);
        if (d && d->format_trigger)
            add_trigger(o, def->find(d->format_trigger));
        Source *inner = enclosing;
        switch (i.type) {
        case RTI_REPEATING_FRAME: {
            o->kind = LOBJ_REPEATING_FRAME;
            o->direction = i.direction;
            auto source = std::make_unique<Source>();
            for (rge_group *candidate : report->groups)
                if (candidate->model == i.group)
                    source->group = candidate;
            if (!source->group)
                return nullptr;
            source->parent = enclosing;
            source->sums = sums;
            source->kept = kept;
            auto it = top.find(source->group);
            source->top = it == top.end() ? nullptr : &it->second;
            inner = source.get();
            o->records = &source->records;
            sources.push_back(std::move(source));
            if (d)
                repeating_settings(o, *d);
            break;
        }
        case RTI_FIELD:
            o->kind = LOBJ_FIELD;
            o->horizontal = SIZE_FIXED;
            o->vertical = SIZE_VARIABLE;
            o->height = 1;
            o->font = font_for(i, i.font);
            if (i.source) {
                o->source_kind = SRC_COLUMN;
                o->source = i.source;
                o->read_from_file = i.file_source == 1 ? 1 : 0;
                // A page's summary is known once the page's records are placed, and so is a
                // record's share of it, kept with the record's read.
                rge_cache_field *f = rge_field_of_column(report, i.source);
                if (f && f->reset_kind == RGL_PAGE && f->owner) {
                    Source *s = enclosing;
                    while (s && s->group != f->owner)
                        s = s->parent;
                    o->source_kind |= SRC_LATE_PAGE;
                    sums->waiting[o] = s;
                } else if (i.source->kind == RTM_COL_PAGE) {
                    o->source_kind |= SRC_LATE;
                }
            }
            for (const rti_page_number &p : page_numbers)
                if (p.field == i.name)
                    o->source_kind = p.total ? SRC_TOTAL_PAGES : SRC_PAGE_NUMBER;
            if (d && d->t("MASK") && *d->t("MASK") && i.source && i.source->value_type == 12) {
                o->date_mask = date_masks.emplace_back(d->t("MASK")).c_str();
            } else if (d && d->t("MASK") && *d->t("MASK")) {
                auto mask = std::make_unique<fmask_compiled>();
                int32_t valid = 0;
                fmask_compile(rc, d->t("MASK"), mask.get(), &valid);
                if (valid)
                    o->mask = mask.get();
                masks.push_back(std::move(mask));
            }
            break;
        case RTI_TEXT: {
            o->kind = LOBJ_TEXT;
            o->horizontal = SIZE_FIXED;
            uint16_t count = static_cast<uint16_t>(i.lines.size());
            auto *segments = static_cast<txt_segment *>(std::calloc(count ? count : 1, sizeof(txt_segment)));
            for (uint16_t n = 0; n < count; ++n)
                txt_segment_make(rc, &segments[n], i.lines[n].text.data(), i.lines[n].text.size(),
                                 i.lines[n].runs.empty() ? font : font_for(i, i.lines[n].runs.front().font));
            o->segments = segments;
            o->segment_count = count;
            o->height = std::max<int32_t>(count, 1);
            if (i.rotation) {
                // A turned text takes the cells of its turned box; its lines fill its own box.
                o->angle = static_cast<int16_t>(i.rotation);
                o->unrotated_width = std::max(1, cells_x(i.unrotated_width));
                o->unrotated_height = std::max(1, cells_y(i.unrotated_height));
                o->height = std::max(1, cells_y(i.height));
            }
            texts.emplace_back(segments, count);
            break;
        }
        case RTI_FRAME:
            o->kind = LOBJ_FRAME;
            break;
        case RTI_BUTTON:
        case RTI_DOCUMENT:
            // Both take the room of their box; a button on a bitmap page is drawn in it, a
            // display reserves it.
            o->kind = i.type == RTI_BUTTON ? LOBJ_BUTTON : LOBJ_DISPLAY;
            o->horizontal = o->vertical = SIZE_FIXED;
            o->height = std::max(1, cells_y(i.height));
            if (i.type == RTI_DOCUMENT) {
                display_settings(o, i, enclosing);
                break;
            }
            o->action = i.action;
            if (i.source) {
                o->source_kind = BUTTON_SOURCE_COLUMN;
                o->source = i.source;
            }
            o->source_names_file = i.file_source == 64 ? 1 : 0;
            if (const rtm_unit_ref *ref = d && i.action == BUTTON_ACTION_UNIT ? model_unit(13, d->action_unit) : nullptr) {
                o->action_column_count = unit_reads(*ref, &o->action_columns);
                add_button_unit(o, *ref, i.graphic);
            }
            o->graphic = i.graphic;
            o->graphic_x = cells_x(i.x);
            o->graphic_y = cells_y(i.y);
            o->graphic_pen = i.line_width;
            std::memcpy(o->graphic_look, i.attributes, sizeof o->graphic_look);
            break;
        default:
            if (i.type == RTI_EMBEDDED && i.source && graphics) {
                ole_field_settings(o, i);
                break;
            }
            // Drawn objects take no room in character cells; on a bitmap page each placement
            // leaves a copy of the object's graphic object where it was placed.
            o->graphic = i.graphic;
            o->graphic_x = cells_x(i.x);
            o->graphic_y = cells_y(i.y);
            o->graphic_pen = i.line_width;
            std::memcpy(o->graphic_look, i.attributes, sizeof o->graphic_look);
            return o->kind = LOBJ_FRAME, o->width = 1, o->height = 0, o;
        }
        // Enclosed objects in rows: top to bottom, and left to right within a row.
        std::vector<const rti_instance *> inside;
        for (const auto &c : i.contents)
            inside.push_back(c.get());
        std::stable_sort(inside.begin(), inside.end(), [](const rti_instance *a, const rti_instance *b) {
            return cells_y(a->y) != cells_y(b->y) ? cells_y(a->y) < cells_y(b->y) : a->x < b->x;
        });
        auto list = std::make_unique<std::vector<fmt_lobj *>>();
        int32_t row = parent || i.type != RTI_FRAME ? cells_y(i.y) : 0, row_bottom = row;
        const fmt_lobj *across_in_row = nullptr;  // the last repeating frame of the row that prints across
        // The columns the row's objects take: an object that starts lower but still beside the
        // row, under none of them, belongs to the row (a break group's field beside the frame of
        // the records it heads, which rounds to a row above it).
        std::vector<std::pair<int32_t, int32_t>> row_columns;
        for (const rti_instance *c : inside) {
            fmt_lobj *child = convert(*c, &i, inner, o->group);
            if (!child)
                return nullptr;
            const int32_t top = cells_y(c->y);
            const int32_t left = cells_x(c->x), right = std::max(left + 1, cells_x(c->x + c->width));
            const bool clear_of_row = top < row_bottom && std::none_of(row_columns.begin(), row_columns.end(),
                                                                       [&](const std::pair<int32_t, int32_t> &s) {
                                                                           return left < s.second && s.first < right;
                                                                       });
            if (!list->empty() && (top == row || clear_of_row)) {
                child->beside_previous = 1;
                child->y = top - row;
                // What stands right of a frame printing across (a matrix's totals beside its
                // columns) stays right of the records it prints.
                if (across_in_row && child->x >= across_in_row->x + across_in_row->width) {
                    child->anchor_parent = across_in_row;
                    child->own_anchor[0] = EDGE_LEFT;
                    child->own_anchor[1] = EDGE_TOP;
                    child->parent_anchor[0] = EDGE_RIGHT;
                    child->parent_anchor[1] = EDGE_TOP;
                    child->parent_offset[0] = child->x - (across_in_row->x + across_in_row->width);
                }
            } else {
                child->y = std::max(0, top - row_bottom);
                row = top;
                across_in_row = nullptr;
                row_columns.clear();
            }
            row_columns.emplace_back(left, right);
            if (child->kind == LOBJ_REPEATING_FRAME && (child->direction == 6 || child->direction == 7))
                across_in_row = child;
            row_bottom = std::max(row_bottom, top + child->height);
            list->push_back(child);
        }
        o->children = list->data();
        o->child_count = static_cast<uint16_t>(list->size());
        child_lists.push_back(std::move(list));
        return o;
    }
};

// ---- Colours -------------------------------------------------------------------------------
// The report's colours by name, which format triggers name; the first is the texts' own.
struct NamedColour {
    const char *name;
    uint16_t red, green, blue;
};
constexpr NamedColour kColours[] = {
    {"black", 0, 0, 0},           {"white", 0xFFFF, 0xFFFF, 0xFFFF}, {"red", 0xFFFF, 0, 0},
    {"green", 0, 0xFFFF, 0},      {"blue", 0, 0, 0xFFFF},             {"yellow", 0xFFFF, 0xFFFF, 0},
    {"cyan", 0, 0xFFFF, 0xFFFF},  {"magenta", 0xFFFF, 0, 0xFFFF},     {"gray", 0x8000, 0x8000, 0x8000},
    {"darkred", 0x8000, 0, 0},    {"darkgreen", 0, 0x8000, 0},        {"darkblue", 0, 0, 0x8000},
    {"darkyellow", 0x8000, 0x8000, 0}, {"darkcyan", 0, 0x8000, 0x8000}, {"darkmagenta", 0x8000, 0, 0x8000},
    {"darkgray", 0x4000, 0x4000, 0x4000},
};
constexpr uint16_t kColourCount = sizeof kColours / sizeof kColours[0];
const char *const *colour_names()
{
    static const char *names[kColourCount + 1] = {};
    if (!names[0])
        for (uint16_t i = 0; i < kColourCount; ++i)
            names[i] = kColours[i].name;
    return names;
}

// ---- Pages of the output runs ------------------------------------------------------------
// The formatter records each page's texts at their cells; the output runs take pages in the
// run's form, made from the page's panel object sets: the margin's texts in the main set,
// the body's in the body set (recycled from page to page). In character mode a page is a
// page buffer with the sets' texts painted into its cells, the body's first; in bitmap mode a
// page record whose panels hold a text object per recorded text, drawn in Courier at the
// cells' places: the margin's texts in the panel group, the body's in a group of their own
// that is the panel's last member. Bitmap pages are kept in the run's page cache until the
// output run gives them up, so further copies draw the same pages again.
struct Pages {
    run_context *rc;
    const fmt_report *report = nullptr;
    int32_t width = 0, height = 0;  // cells
    int32_t last = 0;               // the last page formatted
    chr_settings settings{};
    // Bitmap mode: the run's toolkit (its store toolkit, whose application this run uses),
    // page context and its one font.
    ut_context *toolkit = nullptr;
    fmt_page_context page{};
    gctx_block_store page_blocks{};  // the page context's memory
    ui_font *font = nullptr;
    // The default printer description the page context measures its texts on: its fonts are
    // realised at the page's 72 units an inch, the units its boxes and the writers' pages
    // are in.
    ui_surface *measuring_printer = nullptr;
    page_cache *cache = nullptr;
    int32_t colours[kColourCount] = {};  // the toolkit's colour of each named colour
    std::map<std::string, ui_font *> fonts{};  // fonts format triggers asked for, by their look
    std::vector<page_record *> made{};  // bitmap pages 1, 2, ...; given up ones are null
    size_t flushed = 0;                 // pages before it are given up
    panel_set *main_set = nullptr, *body_set = nullptr;
    // A placed text's lines as the text object's create takes them, each a run pointing into
    // the placement's own text: the create copies the runs, so the placement lends them rather
    // than have them copied once more into memory the create frees again. Kept between
    // placements so the page's texts reuse one buffer.
    std::vector<vgot_attribute_run> text_runs{};
    std::vector<vgot_attribute_line> text_lines{};
    // The text object's create record, cleared once: the create reads only the fields its masks
    // name and writes none of them back, so each placed text sets its own and the rest stay as
    // every text has them. A cleared record of this size on each placement was a tenth of the
    // placement's own time.
    vgot_record text_record = [] {
        vgot_record r{};
        r.header.base.mask = 0x80;
        r.header.base.cls = VG_CLASS_TEXT;
        r.header.mask = 0x10 | 0x80;
        r.header.edge_pattern = 255;
        r.header.fill_pattern = 255;
        r.colour = -1;
        r.halign = 0;
        r.valign = 8;
        return r;
    }();

    ~Pages()
    {
        panel_set_free(rc, main_set, 0);
        panel_set_free(rc, body_set, 0);
        for (page_record *record : made)
            if (record)
                page_free_objects(rc, &page.graphics, cache, record);
        page_cache_destroy(cache);
        img_name_table_free(rc, &page.image_names);
        if (toolkit) {
            // The page context's image table goes with it, before the image library that
            // its images came from.
            vgagde(&page.graphics);
            vgfnde(&page.graphics);
            if (measuring_printer)
                uiprd(toolkit, measuring_printer);
            prt_release_graphics(rc);
        }
        gctx_store_release(&page_blocks);
    }

    // The page context the records live in, over the run's store toolkit. Its application and
    // image library (linked image files are read through it) are counted: where the runs
    // sharing that toolkit keep them started (a server's logon, prt_keep_graphics), a run finds
    // the stock fonts made and the image formats registered, and leaves them for the next.
    bool start_graphics()
    {
        if (toolkit)
            return font != nullptr;
        if (!prt_keep_graphics(rc))
            return false;
        toolkit = static_cast<ut_context *>(rc->store_context);
        fmt_page_graphics_init(&page, toolkit, rc);
        // Every placed text and drawn copy takes several blocks of the page context and gives
        // them back as its page goes, and the next page's take the same sizes again: they come
        // from a store that keeps the freed blocks for them, not through the toolkit's
        // application allocator, which passes on to the run's memory two calls later.
        page_blocks.rc = rc;
        page.graphics.util.allocate = gctx_store_alloc;
        page.graphics.util.reallocate = gctx_store_realloc;
        page.graphics.util.release = gctx_store_free;
        page.graphics.util.user_data = &page_blocks;
        // The store hands out every block cleared, as run memory does: a new object is not
        // cleared again, once for each of the thousands a page places.
        page.graphics.util.allocate_clears = 1;
        measuring_printer = uiprc(toolkit, nullptr);
        vg_set_current_surface(&page.graphics, measuring_printer);
        ui_font_request request{};
        request.mask = UIFNR_FACE | UIFNR_SIZE;
        request.face = {const_cast<char *>("Courier New"), -1, 0};
        request.size = 1000;
        font = uifnlk(toolkit, &request);
        for (uint16_t i = 0; i < kColourCount; ++i)
            colours[i] = uiwsfc(toolkit, kColours[i].red, kColours[i].green, kColours[i].blue);
        page.graphics.util.colour_values = colours;
        page.graphics.util.colour_count = kColourCount;
        return font != nullptr;
    }

    // The font of a text whose format trigger changed its face, size, style or weight: the
    // texts' own with the given ones replaced.
    ui_font *font_of(const fmt_look &look)
    {
        ui_font_request request{};
        request.mask = UIFNR_FACE | UIFNR_SIZE;
        const char *face = (look.mask & LOOK_FACE) ? look.face : "Courier New";
        request.face = {const_cast<char *>(face), -1, 0};
        request.size = (look.mask & LOOK_SIZE) ? look.size : 1000;
        if (look.mask & LOOK_STYLE) {
            request.mask |= UIFNR_STYLE;
            request.style = look.style;
        }
        if (look.mask & LOOK_WEIGHT) {
            request.mask |= UIFNR_WEIGHT;
            request.weight = look.weight;
        }
        const std::string key = std::string(face) + "/" + std::to_string(request.size) + "/" +
                                std::to_string(request.mask & 0x8 ? request.style : -1) + "/" +
                                std::to_string(request.mask & 0x10 ? request.weight : -1);
        auto known = fonts.find(key);
        if (known != fonts.end())
            return known->second;
        ui_font *made_font = uifnlk(toolkit, &request);
        fonts[key] = made_font;
        return made_font;
    }

    // The faces of the fields and texts whose display tags name one, by object; each placed
    // text asks by its object's name as it stands, with no string made for the asking.
    std::map<std::string, rti_font, std::less<>> faces{};
    // An object's look: a format trigger's changes over its own face, size, style and weight.
    fmt_look look_of(const char *object, const fmt_look *changed)
    {
        fmt_look look{};
        if (changed)
            look = *changed;
        auto own = object ? faces.find(object) : faces.end();
        if (own == faces.end())
            return look;
        const rti_font &f = own->second;
        if (!(look.mask & LOOK_FACE))
            std::snprintf(look.face, sizeof look.face, "%s", f.name.c_str());
        if (!(look.mask & LOOK_SIZE) && f.size > 0)
            look.size = f.size, look.mask |= LOOK_SIZE;
        if (!(look.mask & LOOK_STYLE))
            look.style = f.style;
        if (!(look.mask & LOOK_WEIGHT) && f.weight > 0)
            look.weight = f.weight, look.mask |= LOOK_WEIGHT;
        look.mask |= LOOK_FACE | LOOK_STYLE;
        return look;
    }
    static ui_font *own_measuring_font(void *user, const char *object, const rti_font &face)
    {
        auto *self = static_cast<Pages *>(user);
        self->faces[object] = face;
        const fmt_look look = self->look_of(object, nullptr);
        return self->measuring(self->font_of(look));
    }

    // A page font as the measuring printer realises it at kMeasuringScale times its size, which
    // lines are fitted in: the printer measures in whole points, and a tenth of a point is the
    // precision a line's width and height need (a 10-point Courier line is 11.5 points high,
    // where whole points make it 13).
    std::map<ui_font *, ui_font *> measured{};
    ui_font *measuring(ui_font *own)
    {
        if (!toolkit || !own)
            return nullptr;
        auto known = measured.find(own);
        if (known != measured.end())
            return known->second;
        ui_font_request request{};
        request.mask = UIFNR_FACE | UIFNR_SIZE | UIFNR_STYLE | UIFNR_WEIGHT;
        ui_font *made = nullptr;
        if (uifng(toolkit, own, &request) == 0) {
            request.size *= kMeasuringScale;
            request.surface = measuring_printer;
            request.mask |= UIFNR_SURFACE | UIFNR_SUBSTITUTE;
            request.substitute = 1;
            made = uifnlk(toolkit, &request);
            uifnf(toolkit, &request);
        }
        measured.emplace(own, made);
        return made;
    }
    // The texts' font as the measuring printer realises it, which their lines are fitted in.
    ui_font *measuring_font() { return measuring(font); }
    // A text's font with a format trigger's look as the measuring printer realises it.
    static ui_font *measuring_font_of(void *user, const char *object, const fmt_look *look)
    {
        auto *self = static_cast<Pages *>(user);
        // Measured as the page draws it: the object's own face under the trigger's changes.
        return self->measuring(self->font_of(self->look_of(object, look)));
    }

    // The page cache of bitmap pages: 0 or its message (reported).
    uint32_t start_cache()
    {
        return page_cache_create(rc, &page.graphics, rc->options ? rc->options->buffers : 0, &cache);
    }

    static uint32_t start(run_context *rc, void *user)
    {
        auto *self = static_cast<Pages *>(user);
        fmt_state *state = nullptr;
        // Format triggers name fill patterns as the page context knows them.
        fmt_report report = *self->report;
        if (self->toolkit) {
            report.pattern_names = self->page.graphics.util.pattern_names;
            report.pattern_count = self->page.graphics.util.pattern_count;
            // Texts wrap by their letters' widths on the measuring printer, in cells' tenths.
            report.toolkit = self->toolkit;
            report.width_scale[0] = kTenthsPerInch;
            report.width_scale[1] = kPointsPerInch * kMeasuringScale;
            report.cell_width = int32_t(kTenthsPerInch / kCellsAcross);
            // and stack by their fonts' heights there, a text taking the cells its lines reach.
            report.cell_height = int32_t(kTenthsPerInch / kCellsDown);
            report.look_font = measuring_font_of;
            report.look_font_user = self;
        }
        if (fmt_start_run(rc, 0, &report, DEST_FILE, &state) != 0)
            return uint32_t(fail(rc, 1814));
        return 0;
    }

    // Formats on until page n is complete or the report ends: pages are formatted as the output
    // run asks for them, so that only the pages between the one drawn and those the formatter
    // holds are kept. 0, or the failure (reported).
    uint32_t formatted(int32_t n)
    {
        if (n <= last)
            return 0;
        // The formatter has said why it stopped; its code is the run's result, so that whoever
        // follows the run (the server's log) finds the message that was said.
        if (uint32_t stopped = fmt_format_next_page(rc, n, &last))
            return stopped;
        if (last < n && fmt_phase(rc) != FMT_COMPLETE)
            return uint32_t(fail(rc, 1814));
        return 0;
    }
    static void finish(run_context *rc, void *)
    {
        fmt_finish_run(rc, 1);
    }

    // The page's sets: the formatter's output trees of the page, the margin's in the main set and
    // the body's in the body set, with the graphic object `make` gives each text in bitmap mode;
    // positions and sizes in cells, or in layout units in bitmap mode.
    using make_fn = uint32_t (*)(Pages *self, const fmt_placed &p, vg_object **out);
    struct Filling {
        Pages *self;
        make_fn make;
    };
    static uint32_t make_graphic(run_context *, const lout_instance *o, int32_t, int32_t, void *user, vg_object **out)
    {
        auto *f = static_cast<Filling *>(user);
        *out = nullptr;
        return o->instance ? f->make(f->self, *static_cast<const fmt_placed *>(o->instance), out) : 0;
    }
    uint32_t panel_set_build_page(int32_t n, int32_t bitmap, vg_context *ctx, make_fn make)
    {
        const uint16_t across = std::max<uint16_t>(1, report->panels_across);
        const uint16_t down = std::max<uint16_t>(1, report->panels_down);
        auto ux = [bitmap](int32_t cells) { return bitmap ? int32_t(cells * kUnitsPerInch / kCellsAcross) : cells; };
        auto uy = [bitmap](int32_t cells) { return bitmap ? int32_t(cells * kUnitsPerInch / kCellsDown) : cells; };
        if (uint32_t e = panel_set_create(rc, bitmap, ctx, nullptr, 1, across, down, ux(width), uy(height), &main_set))
            return e;
        if (uint32_t e = panel_set_create(rc, bitmap, ctx, nullptr, 1, across, down, ux(width), uy(height), &body_set))
            return e;
        // Each page is built once (a bitmap page is kept as made, a character page is asked for
        // once), so its trees are taken rather than copied: filling marks what it added, and the
        // units replace the cells.
        lout_instance *trees[2] = {};
        if (uint32_t e = fmt_take_page_outputs(rc, n, &trees[0], &trees[1]))
            return e;
        Filling filling{this, make};
        panel_set *sets[2] = {main_set, body_set};
        uint32_t e = 0;
        for (int k = 0; k < 2; ++k) {
            lout_instance *tree = trees[k];
            for (lout_instance *o = tree; o && !e; o = o->next)
                e = in_units(o, 0, 0, 0, 0, bitmap);
            for (lout_instance *o = tree; o && !e; o = o->next)
                e = panel_set_fill(rc, sets[k], o, 0, 0, make_graphic, &filling);
        }
        lout_release_all(rc, trees[0]);
        lout_release_all(rc, trees[1]);
        // On a failure the objects the sets hold are dropped by the caller.
        return e;
    }

    // An output tree in the page's units: positions and sizes of cells, or of layout units in
    // bitmap mode, each line of a text an entry of its own holding its recorded text (a text
    // whose value is still empty adds nothing). (x, y) is the parent's page position in cells,
    // (ux, uy) in the page's units.
    uint32_t in_units(lout_instance *o, int32_t x, int32_t y, int32_t px, int32_t py, int32_t bitmap)
    {
        auto ux = [bitmap](int32_t cells) { return bitmap ? int32_t(cells * kUnitsPerInch / kCellsAcross) : cells; };
        auto uy = [bitmap](int32_t cells) { return bitmap ? int32_t(cells * kUnitsPerInch / kCellsDown) : cells; };
        // Texts and drawn objects hold the placements recorded of them.
        if (o->kind == LOBJ_TEXT || o->kind == LOBJ_FIELD || o->recorded_count) {
            lout_instance *at = o;
            for (uint16_t i = 0; i < o->recorded_count; ++i) {
                if (i) {
                    lout_instance *line = nullptr;
                    if (uint32_t e = lout_copy_single(rc, o, &line))
                        return e;
                    line->parent = o->parent;
                    line->recorded_count = 0;
                    line->next = at->next;
                    at->next = line;
                    at = line;
                }
                // A text of the formatter's tree holds its first entry.
                const fmt_placed &p = i ? *fmt_placed_at(rc, o->recorded[i]) : *static_cast<const fmt_placed *>(o->instance);
                int32_t columns = 0, lines = 1, column = 0;
                if (bitmap) {
                    // A byte a cell: the widest line's bytes, found line by line.
                    for (const char *c = p.text;; ++lines) {
                        const char *end = strchrnul(c, '\n');
                        columns = std::max(columns, int32_t(end - c));
                        if (!*end)
                            break;
                        c = end + 1;
                    }
                } else {
                    for (const char *c = p.text; *c;) {
                        if (*c == '\n') {
                            ++lines, column = 0, ++c;
                            continue;
                        }
                        const run_char ch = next_cell_char(rc, c);
                        columns = std::max(columns, column += ch.cells);
                        c += ch.bytes;
                    }
                }
                at->instance = const_cast<fmt_placed *>(&p);
                at->nothing_placed = !*p.text && !p.drawn;
                at->x = ux(p.x) - px;
                at->y = uy(p.y) - py;
                at->width = ux(columns);
                at->height = uy(lines);
            }
            return 0;
        }
        const int32_t ax = x + o->x, ay = y + o->y;
        o->x = ux(ax) - px;
        o->y = uy(ay) - py;
        o->width = ux(o->width);
        o->height = uy(o->height);
        for (lout_instance *chain : {o->body, o->rows[0], o->rows[1]})
            for (lout_instance *c = chain; c; c = c->next) {
                lout_instance *next = c->next;
                if (uint32_t e = in_units(c, ax, ay, ux(ax), uy(ay), bitmap))
                    return e;
                while (c->next != next)
                    c = c->next;
            }
        return 0;
    }

    // A recorded text into the current character page at (x, y), inside the page's window,
    // with the printer codes inside its text and those its format trigger gave it around its
    // text rectangle.
    static uint32_t page_emit_object_in_rect(run_context *rc, page_buffer *page, const panel_entry *entry, int32_t x, int32_t y, void *)
    {
        const auto *p = static_cast<const fmt_placed *>(entry->instance);
        if (!p)
            return 0;  // a region's frame
        // The bold and underline of a character attribute its format trigger gave.
        unsigned char attribute = 0;
        if (p->look && (p->look->mask & LOOK_TEXT))
            attribute = static_cast<unsigned char>(((p->look->text_attribute & 1) ? CHR_BOLD : 0) |
                                                   ((p->look->text_attribute & 4) ? CHR_UNDERLINE : 0));
        // Each line of the text in the printing order of its own direction, unless the page
        // writer orders whole lines.
        std::string ordered;
        const char *text = p->text;
        const chr_settings *s = page->settings;
        const bool unicode = unicode_cells(rc);
        if (!page->wide && !unicode && s && chr_paints_printing_order(s) && !chr_writer_orders_lines(rc, s, s->nls_flags)) {
            ordered = p->text;
            std::vector<unsigned char> attributes(ordered.size());
            for (size_t start = 0; start < ordered.size();) {
                const size_t end = std::min(ordered.find('\n', start), ordered.size());
                int32_t changed = 0;
                if (uint32_t e = chr_visual_line(rc, s, reinterpret_cast<unsigned char *>(&ordered[start]), attributes.data(),
                                                 int32_t(end - start), p->direction, &changed))
                    return e;
                start = end + 1;
            }
            text = ordered.c_str();
        }
        auto line_start = [&](const char *from) { return aligned_column(rc, *p, x, from); };
        const int32_t shift = line_start(text) - x;
        int32_t row = y, column = x + shift;
        for (const char *c = text; *c && row < page->end_row;) {
            if (*c == '\n') {
                ++row, ++c;
                column = line_start(c);
                continue;
            }
            const run_char ch = unicode ? next_unicode_char(c) : next_run_char(rc, c);
            if (row >= page->first_row && column >= page->first_column && column < page->end_column) {
                if (unicode) {
                    store_unicode_cell(page, row, column, ch.code, attribute);
                } else if (page->wide) {
                    chr_store_wide_cell(reinterpret_cast<uint16_t *>(page_text_row(page, row)),
                                        page_attribute_row(page, row), ch.code, ch.cells, column, attribute,
                                        page->width + 1);
                } else {
                    page_text_row(page, row)[column] = static_cast<unsigned char>(ch.code);
                    page_attribute_row(page, row)[column] |= attribute;
                }
            }
            column += ch.cells;
            c += ch.bytes;
        }
        for (uint16_t i = 0; i < p->code_count; ++i)
            if (uint32_t e = page_insert_sorted(rc, page, p->codes[i].number, y, x + shift + p->codes[i].column, 2))
                return e;
        if (!p->look || (p->look->before_code.empty() && p->look->after_code.empty()))
            return 0;
        prcode_list *before = nullptr, *after = nullptr;
        uint32_t e = prcode_build_lists(rc, p->look->before_code.c_str(), p->look->after_code.c_str(), nullptr, nullptr,
                                        nullptr, &before, &after);
        const chr_rect rect{x, x + std::max(p->width, column - x), y, row + 1};
        if (!e)
            e = page_insert_printer_codes(rc, page, before, after, &rect);
        prcode_list_free(rc, before);
        prcode_list_free(rc, after);
        return e;
    }

    static uint32_t character_page(run_context *rc, void *user, int32_t n, page_buffer **out)
    {
        auto *self = static_cast<Pages *>(user);
        *out = nullptr;
        if (uint32_t e = self->formatted(n))
            return e;
        if (n > self->last)
            return 0;
        if (uint32_t e = self->panel_set_build_page(n, 0, nullptr, nullptr))
            return e;
        // The pages before are written: each page is asked for once.
        fmt_release_pages(rc, n - 1);
        int32_t uses = 0;
        page_buffer *page = nullptr;
        // A multibyte set's characters go into 16-bit cells, and so do an ASCII run's codes.
        const int32_t wide =
            unicode_cells(rc) || (rc->ca && rc->ca->langp && !(rc->ca->langp->flags & ESV_LANG_SINGLE_BYTE)) ? 1 : 0;
        if (uint32_t e = page_buffer_create(rc, self->width, self->height, 2, wide, fmt_vm_file(rc, &uses), &self->settings, &page))
            return e;
        const page_layout_panels layout{nullptr, self->width, self->height};
        uint32_t e = page_set_current(rc, page);
        if (!e)
            e = page_emit_panels(rc, self->body_set, page, page_emit_object_in_rect, nullptr);
        if (!e)
            e = page_emit_panels_tiled(rc, self->main_set, page, &layout, page_emit_object_in_rect, nullptr);
        if (e) {
            page_destroy(rc, page);
            return e;
        }
        *out = page;
        return 0;
    }

    static uint32_t bitmap_page(run_context *rc, void *user, int32_t n, page_record **out)
    {
        auto *self = static_cast<Pages *>(user);
        *out = nullptr;
        if (uint32_t e = self->formatted(n))
            return e;
        if (n < 1 || n > self->last)
            return 0;
        // A page asked for again is the one made before, unless the output run gave it up; a
        // previewer may ask for a late page first (the last one) and the pages before it later.
        if (size_t(n) <= self->made.size() && (self->made[size_t(n - 1)] || size_t(n) <= self->flushed)) {
            *out = self->made[size_t(n - 1)];
            return 0;
        }
        vg_context *ctx = &self->page.graphics;
        const uint32_t width = uint32_t(self->width * kUnitsPerInch / kCellsAcross);
        const uint32_t height = uint32_t(self->height * kUnitsPerInch / kCellsDown);
        if (self->made.size() < size_t(n))
            self->made.resize(size_t(n), nullptr);
        page_record *&record = self->made[size_t(n - 1)];
        if (uint32_t e = page_create(rc, ctx, self->cache, 2, 1, 1, width, height, &record))
            return e;
        uint32_t result = 0;
        for (int32_t which = 0; which < 2 && !result; ++which) {
            const char *text = nullptr;
            uint8_t type = 0;
            if (fmt_page_escape(rc, n, which, &text, &type))
                result = page_record_set_escape(rc, record, which, text, type);
        }
        const page_layout_panels layout{nullptr, int32_t(width), int32_t(height)};
        if (!result)
            result = self->panel_set_build_page(n, 1, ctx, [](Pages *pages, const fmt_placed &p, vg_object **graphic) {
                return pages->page_place_instance_objects(p, graphic);
            });
        if (!result)
            result = page_add_buffer_objects_offset(rc, ctx, self->main_set, record, &layout);
        if (!result)
            result = page_add_buffer_objects(rc, ctx, self->body_set, record);
        if (result)
            self->drop_loose_objects();
        if (!result)
            result = page_walk_graphics_objects(rc, ctx, record);
        *out = result ? nullptr : record;
        return result;
    }

    // With one copy, a page drawn is not needed again.
    static void flush_pages(run_context *rc, void *user, int32_t n)
    {
        auto *self = static_cast<Pages *>(user);
        for (; self->flushed < self->made.size() && self->flushed < size_t(n); ++self->flushed)
            if (page_record *&record = self->made[self->flushed]) {
                page_free_objects(rc, &self->page.graphics, self->cache, record);
                record = nullptr;
            }
        fmt_release_pages(rc, n);
    }

    // A placed copy of a drawn object takes its object's look with what the format trigger
    // changed over it: line width and style, colours, patterns and dash. A group (a linked
    // file's picture in its frame) gives that look to its first member, its frame, and the
    // fill colour to all its members.
    uint32_t apply_look(const fmt_lobj &o, const fmt_look *changed, vg_object *copy)
    {
        vg_context *ctx = &page.graphics;
        vg_object *target = copy;
        if (copy->cls == VG_CLASS_GROUP) {
            target = nullptr;
            if (vg_is_fatal(gob_get_group_child(rc, ctx, copy, 0, &target)))
                return 1800;
            if (!target)
                return 0;
        }
        vgoh_record r{};
        r.mask = 0x1FFF;
        if (vg_is_fatal(vg_get(ctx, target, &r, VG_CLASS_HEADER)))
            return 1800;
        const uint8_t *a = o.graphic_look;
        r.line_width = o.graphic_pen;
        r.edge_colour = a[0];
        r.edge_background = a[1];
        r.edge_pattern = a[2];
        r.fill_colour = a[3];
        r.fill_background = a[4];
        r.fill_pattern = a[5];
        r.dash = a[6];
        r.cap = a[7];
        r.join = a[8];
        r.style_3d = a[9];
        if (changed) {
            const uint32_t m = changed->mask;
            if (m & LOOK_BORDER_WIDTH)
                r.line_width = changed->border_width;
            if (m & LOOK_EDGE_COLOUR)
                r.edge_colour = changed->edge_colour;
            if (m & LOOK_EDGE_BACKGROUND)
                r.edge_background = changed->edge_background;
            if (m & LOOK_EDGE_PATTERN)
                r.edge_pattern = changed->edge_pattern;
            if (m & LOOK_FILL_COLOUR)
                r.fill_colour = changed->fill_colour;
            if (m & LOOK_FILL_BACKGROUND)
                r.fill_background = changed->fill_background;
            if (m & LOOK_FILL_PATTERN)
                r.fill_pattern = changed->fill_pattern;
        }
        r.mask = 6143;
        if (vg_is_fatal(vg_set(ctx, target, &r, VG_CLASS_HEADER)))
            return 1800;
        if (target != copy) {
            r.mask = 64;
            if (vg_is_fatal(vg_set(ctx, copy, &r, VG_CLASS_HEADER)))
                return 1800;
        }
        return 0;
    }

    // The graphic object of a recorded placement at its cells' place: for a drawn object a
    // copy of its graphic object moved there, for a text a text object in Courier (turned
    // about its box's centre when the text is turned).
    uint32_t page_place_instance_objects(const fmt_placed &p, vg_object **out)
    {
        *out = nullptr;
        vg_context *ctx = &page.graphics;
        if (p.drawn) {
            vg_object *copy = nullptr;
            if (vg_is_fatal(vg_copy(ctx, static_cast<vg_object *>(p.drawn->graphic), ctx, &copy)) || !copy)
                return 1800;
            // Moved by whole cells, the object keeps its place inside its cells.
            const vg_point by{int32_t(p.x * kUnitsPerInch / kCellsAcross) -
                                  int32_t(p.drawn->graphic_x * kUnitsPerInch / kCellsAcross),
                              int32_t(p.y * kUnitsPerInch / kCellsDown) -
                                  int32_t(p.drawn->graphic_y * kUnitsPerInch / kCellsDown)};
            if ((by.x || by.y) && vg_is_fatal(vg_move(ctx, copy, &by))) {
                vg_destroy(ctx, copy);
                return 1800;
            }
            if (uint32_t status = apply_look(*p.drawn, p.look, copy)) {
                vg_destroy(ctx, copy);
                return status;
            }
            // A button keeps the values of its record, and its layout object, for its press.
            if (p.drawn->kind == LOBJ_BUTTON) {
                const bool linked = p.links[0] || p.links[1] || p.links[2] || p.links[3];
                const uint32_t handle =
                    fmt_attach_button(&page, p.drawn, p.action_values, p.action_values_length, linked ? p.links : nullptr);
                if (!handle) {
                    vg_destroy(ctx, copy);
                    return 1800;
                }
                copy->application_handle = handle;
                *out = copy;
                return 0;
            }
            return with_links(p, copy, out);
        }
        ui_font *text_font = font;
        uint8_t colour = 0;
        const bool own_face = p.object && faces.count(p.object);
        if (p.look || own_face) {
            if (p.look && (p.look->mask & LOOK_TEXT_COLOUR))
                colour = p.look->text_colour;
            if (own_face || (p.look->mask & (LOOK_FACE | LOOK_SIZE | LOOK_STYLE | LOOK_WEIGHT)))
                text_font = font_of(look_of(p.object, p.look));
            if (!text_font)
                return 1800;
        }
        // One line to each newline, the newline kept at its line's end, as vgottc splits.
        text_runs.clear();
        text_lines.clear();
        for (const char *at = p.text; at && *at;) {
            const char *nl = std::strchr(at, '\n');
            const size_t n = nl ? size_t(nl - at) + 1 : std::strlen(at);
            text_runs.push_back({const_cast<char *>(at), text_font, uint32_t(n), colour, nullptr});
            at += n;
        }
        for (vgot_attribute_run &run : text_runs)
            text_lines.push_back({&run, 1});
        vgot_record &r = text_record;
        r.mask = 0x1 | 0x8 | 0x2 | 0x10 | 0x20 | 0x40;
        r.lines = text_lines.empty() ? nullptr : text_lines.data();
        r.line_count = uint32_t(text_lines.size());
        // A line stacked by its font's height stands that far below its cell's top.
        r.anchor = {int32_t(p.x * kUnitsPerInch / kCellsAcross),
                    int32_t(p.y * kUnitsPerInch / kCellsDown + int64_t(p.rise) * kUnitsPerInch / kTenthsPerInch)};
        // An amount stands right-justified in its mask's width: its line is justified right in
        // its box, where it already fills the box, so a writer that lets the leading blanks go
        // (HTML) still ends it at the column's right edge.
        r.justification = right_set_amount(p.text) ? 0x20 : 0;
        // A text aligned in its object's box is justified in that box: each of its lines ends
        // at the box's right edge, or stands in its middle, by the widths its letters take in
        // its font on the page, which are narrower than their cells.
        if ((p.alignment == ALIGN_RIGHT || p.alignment == ALIGN_CENTRE) && p.box_width > 0) {
            r.justification = p.alignment == ALIGN_RIGHT ? 0x20 : 0x10;
            r.mask |= 0x100 | 0x200;
            r.wrap = 1;
            r.wrap_width = int32_t(p.box_width * kUnitsPerInch / kCellsAcross);
            r.wrap_height = int32_t(std::max<size_t>(text_lines.size(), 1) * kUnitsPerInch / kCellsDown);
        }
        vg_object *o = nullptr;
        vg_status status = vg_create(ctx, &o, &r);
        // The lines are the placement's: only the record's header is the create's to free.
        r.lines = nullptr;
        vgotcf(ctx, &r);
        if (vg_is_fatal(status) || !o)
            return 1800;
        const vg_point centre{int32_t(p.centre_x * kUnitsPerInch / kCellsAcross),
                              int32_t(p.centre_y * kUnitsPerInch / kCellsDown)};
        if (p.angle && vg_is_fatal(vg_rotate(ctx, o, &centre, p.angle))) {
            vg_destroy(ctx, o);
            return 1800;
        }
        return with_links(p, o, out);
    }

    // A placed object whose format trigger gave it link texts is attached to a record holding
    // them, which the writers read when they draw it; a drawing keeps the record of its kind.
    uint32_t with_links(const fmt_placed &p, vg_object *o, vg_object **out)
    {
        if ((p.links[0] || p.links[1] || p.links[2] || p.links[3]) && !o->application_handle) {
            const uint32_t handle = fmt_attach_links(&page, p.links);
            if (!handle) {
                vg_destroy(&page.graphics, o);
                return 1800;
            }
            o->application_handle = handle;
        }
        *out = o;
        return 0;
    }

    // After a failure: the sets' text objects that no panel group took.
    void drop_loose_objects()
    {
        for (panel_set *set : {main_set, body_set}) {
            if (!set || panelset_lock(rc, set))
                continue;
            for (int32_t p = 0; p < int32_t(set->across) * set->down; ++p)
                if (panel_layer *layer = panelset_layer(set, p, 0)) {
                    auto *objects = reinterpret_cast<vg_object **>(layer->graphics.data);
                    for (int16_t i = 0; i < layer->graphics.count; ++i)
                        if (!objects[i]->parent)
                            vg_destroy(&page.graphics, objects[i]);
                    layer->graphics.count = 0;
                }
            panelset_unlock(rc, set);
        }
    }
};


// The output run of the request's mode: character mode writes the pages through the printer
// definition DESFORMAT names, bitmap mode draws them into the PDF or HTML writer DESFORMAT
// names. Run control mails the file it hands over itself, so a mailed report is a file here.
// The graphic objects of the drawn instances of the model a run builds, in the run's page
// context: each made from its boilerplate's geometry and look where the layout has it, and
// destroyed with the model. Outside a bitmap run's model no instance gets one.
struct Prototypes {
    run_context *rc;
    vg_context *ctx;
    const rtm_definition *def;
    Prototypes *outer = current;
    static thread_local Prototypes *current;

    Prototypes(run_context *run, vg_context *graphics, const rtm_definition *definition)
        : rc(run), ctx(graphics), def(definition)
    {
        current = this;
        rtinst_set_graphics_hooks({make, destroy});
    }
    ~Prototypes() { current = outer; }
    Prototypes(const Prototypes &) = delete;
    Prototypes &operator=(const Prototypes &) = delete;

    // The page context whose graphics the run's objects are made in; its image-name table is
    // the run's, so that pages freed take their images' names with them.
    fmt_page_context *page_context() const { return reinterpret_cast<fmt_page_context *>(ctx); }

    // A shape the graphics system cannot make, or a linked file that is not there or cannot
    // be read, stops the run with its code on the error stack rather than leave the page
    // without it.
    static uint32_t make(run_context *rc, const rti_instance &i, void **out)
    {
        *out = nullptr;
        const rtm_defobj *d = current && current->ctx ? current->def->find(i.item_id) : nullptr;
        if (!d)
            return 0;
        if (i.type == RTI_BUTTON)
            return make_button(rc, i, *d, out);
        // An OLE field is drawn from each record's own object as it is placed.
        if (i.type == RTI_EMBEDDED && i.source)
            return 0;
        gob_layout_def g{};
        g.x = static_cast<int32_t>(d->n("X"));
        g.y = static_cast<int32_t>(d->n("Y"));
        g.width = static_cast<int32_t>(d->n("WD"));
        g.height = static_cast<int32_t>(d->n("HT"));
        // The point block holds whole points, two words each.
        if (!d->points.empty()) {
            g.num_points = static_cast<int32_t>(d->points.size() / 2);
            g.points = d->points.data();
        }
        g.close = static_cast<uint8_t>(d->n("CLOSE"));
        g.arc_fill = static_cast<uint8_t>(d->n("ARCFILL"));
        g.arrow_style = static_cast<uint8_t>(d->n("ARROWSTYLE"));
        g.rotation = static_cast<int16_t>(d->n("ROTANGLE"));
        const uint8_t *a = i.attributes;
        g.look = {i.line_width, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9]};
        g.linked_file = d->t("LINKEDFILE");
        g.horizontal = i.horizontal_sizing;
        g.vertical = i.vertical_sizing;
        g.image_names = &current->page_context()->image_names;
        g.image = d->image.empty() ? nullptr : d->image.data();
        g.image_length = static_cast<uint32_t>(d->image.size());
        g.name = d->name.c_str();
        // A drawing group and a linked metafile or drawing file are attached to a record of their
        // kind, by which the writers know a drawing.
        uint32_t record = 0;
        if (i.type == RTI_GRAPHIC2 || i.type == RTI_LINKED2 || i.type == RTI_LINKED3) {
            record = fmt_attach_record(current->page_context(), uint16_t(i.type));
            if (!record)
                return 1800;
        }
        // An embedded object is drawn from the bitmap it caches, filling its box, or, shown as
        // another aspect than its content (an icon), in its own proportions at the box's top
        // left as the designer shows it; one that caches none is a box in its place.
        int32_t kind = i.type;
        std::vector<uint8_t> picture;
        if (i.type == RTI_EMBEDDED) {
            uint32_t shown = 1;
            kind = fmt_ole_object_picture(g.image, g.image_length, &picture, &shown) == 0 ? RTI_IMAGE : RTI_RECTANGLE;
            if (kind == RTI_IMAGE && shown != 1)
                fmt_ole_picture_box(picture, &g.width, &g.height);
            g.image = picture.empty() ? nullptr : picture.data();
            g.image_length = static_cast<uint32_t>(picture.size());
            g.num_points = 0;
            g.points = nullptr;
        }
        vg_object *o = nullptr;
        if (uint32_t status = rtobj_create_graphics_object(rc, kind, &g, record, &o, current->ctx))
            return status;
        *out = o;
        return 0;
    }
    // An OLE field's object in the field's box at the layout's origin: the bitmap its
    // presentation caches filling the box (an icon in its own proportions), or the box alone
    // when it caches none or the value is no object.
    static uint32_t ole_field(run_context *rc, const rti_instance &i, const uint8_t *bytes, uint32_t length,
                              vg_object **out)
    {
        *out = nullptr;
        if (!current || !current->ctx)
            return 0;
        gob_layout_def g{};
        g.width = static_cast<int32_t>(i.width);
        g.height = static_cast<int32_t>(i.height);
        const uint8_t *a = i.attributes;
        g.look = {i.line_width, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9]};
        g.horizontal = i.horizontal_sizing;
        g.vertical = i.vertical_sizing;
        g.image_names = &current->page_context()->image_names;
        g.name = i.name.c_str();
        std::vector<uint8_t> picture;
        uint32_t shown = 1;
        const int32_t kind = fmt_ole_object_picture(bytes, length, &picture, &shown) == 0 ? RTI_IMAGE : RTI_RECTANGLE;
        if (kind == RTI_IMAGE && shown != 1)
            fmt_ole_picture_box(picture, &g.width, &g.height);
        g.image = picture.empty() ? nullptr : picture.data();
        g.image_length = static_cast<uint32_t>(picture.size());
        return rtobj_create_graphics_object(rc, kind, &g, 0, out, current->ctx);
    }
    // A button in its box with its label (or its icon's name) in the font of its display tag,
    // carrying its action and the file it plays.
    static uint32_t make_button(run_context *rc, const rti_instance &i, const rtm_defobj &d, void **out)
    {
        vg_context *ctx = current->ctx;
        button_output button{};
        const uint16_t action = i.action;
        if (i.source && action != BUTTON_ACTION_TRIGGER) {
            button_store_column(&button, action, i.source->item_id, i.source->value_type, i.file_source == 64 ? 1 : 0);
        } else if (!i.source_file.empty()) {
            if (uint32_t status = button_store_file_name(rc, &button, action, i.source_file.data(),
                                                         static_cast<uint32_t>(i.source_file.size())))
                return status;
        } else {
            std::memcpy(button.part, &action, sizeof action);
        }
        button.iconic = d.n("ICONIC") ? 1 : 0;
        const std::string label = d.t("LOOKSTR") ? d.t("LOOKSTR") : "";
        button.label = label.c_str();
        ui_font_request request{};
        request.mask = UIFNR_FACE | UIFNR_SIZE;
        request.face = {const_cast<char *>(i.font.name.empty() ? "Arial" : i.font.name.c_str()), -1, 0};
        request.size = 1000;
        button.label_font = uifnlk(static_cast<ut_context *>(ctx->util.toolkit), &request);
        if (!button.label_font) {
            caxer0push(rc->ca, GOB_GRAPHICS_FAILURE);
            return GOB_GRAPHICS_FAILURE;
        }
        const uint8_t *a = i.attributes;
        const gob_look look{i.line_width, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9]};
        const vg_rect box{static_cast<int32_t>(d.n("X")), static_cast<int32_t>(d.n("Y")),
                          static_cast<int32_t>(d.n("WD")), static_cast<int32_t>(d.n("HT"))};
        vg_object *o = nullptr;
        if (uint32_t status = button_build_object(rc, &button, &look, &box, &o, ctx))
            return status;
        *out = o;
        return 0;
    }
    static void destroy(void *o)
    {
        if (current && current->ctx)
            vg_destroy(current->ctx, static_cast<vg_object *>(o));
    }
};
thread_local Prototypes *Prototypes::current = nullptr;

uint32_t ole_field_picture(run_context *rc, const rti_instance &i, const uint8_t *bytes, uint32_t length,
                           vg_object **out)
{
    return Prototypes::ole_field(rc, i, bytes, length, out);
}

// The run's parameter values (command line, parameter form, defaults) as the model's build
// reads them: a character value under each parameter's upper-case name.
struct RunParameters {
    struct Value {
        std::string name, text;
        ros_column entry{};
    };
    std::deque<Value> values;

    void enter(run_context *rc, defhandle *module, rtm_query_session &queries)
    {
        for (int32_t i = 0; rc->param_lists && i < calpnitems(rc->ca, rc->param_lists); ++i) {
            auto *set = reinterpret_cast<run_param_record *>(calpitem(rc->ca, rc->param_lists, i));
            if (set->module != module || !set->entries)
                continue;
            for (int32_t k = 0; k < calpnitems(rc->ca, set->entries); ++k) {
                auto *e = reinterpret_cast<run_param_entry *>(calpitem(rc->ca, set->entries, k));
                Value &v = values.emplace_back();
                v.name = rtm_upper_name(defmem_text(rc, e->name));
                v.text = e->value ? e->value : "";
                v.entry.type = ROS_TYPE_CHAR;
                v.entry.external_type = UPI_VARCHAR2;
                v.entry.name = v.name.data();
                v.entry.value = v.text.data();
                v.entry.value_length = static_cast<uint32_t>(v.text.size());
                v.entry.capacity = v.entry.value_length + 1;
                v.entry.width = v.entry.value_length;
                v.entry.indicator = e->value ? 0 : 255;
                cauplsput(queries.c, queries.values, nullptr, 0, v.entry.name, reinterpret_cast<uintptr_t>(&v.entry));
            }
        }
    }
};

int32_t output_run(run_context *rc, const run_output_request *request, Pages &pages, const fmt_report *fr,
                   int32_t width, int32_t height)
{
    // The steps before have succeeded; what their language environment left on the error stack
    // on the way (a number conversion's code) would stop the output run's file searches.
    caxerclear(rc->ca);
    pages.report = fr;
    pages.width = width;
    pages.height = height;
    out_formatter f{};
    f.start = Pages::start;
    f.finish = Pages::finish;
    f.bitmap_page = Pages::bitmap_page;
    f.character_page = Pages::character_page;
    f.user = &pages;
    out_request out{};
    out.destination = request->destype == DEST_MAIL ? OUT_DEST_FILE : request->destype;
    pages.settings.destination = out.destination;
    out.desname = request->desname;
    out.desformat = request->desformat;
    out.orientation = request->orientation == OUT_LANDSCAPE ? OUT_LANDSCAPE : OUT_PORTRAIT;
    out.copies = request->copies;
    out.first_page = 1;
    out.report_errors = 1;
    if (request->mode == kCharacterMode) {
        f.layout.panels[0][0] = f.layout.panels[0][1] = f.layout.panels[1][0] = f.layout.panels[1][1] = 1;
        f.layout.panels[2][0] = f.layout.panels[2][1] = 1;
        f.layout.panel_width = width;
        f.layout.panel_height = height;
        f.settings = &pages.settings;
        // The toolkit names the default printer of a printer destination without DESNAME.
        if (out.destination == OUT_DEST_PRINTER && (!out.desname || !*out.desname)) {
            if (!pages.start_graphics()) {
                err_report_message(rc, K25_WINDOW_SYSTEM_CANNOT_BE_STARTED, nullptr);
                return 3000;
            }
            f.page = &pages.page;
        }
        return chr_output_run(rc, &out, &f);
    }
    if (!pages.start_graphics()) {
        err_report_message(rc, K25_WINDOW_SYSTEM_CANNOT_BE_STARTED, nullptr);
        return 3000;
    }
    if (uint32_t e = pages.start_cache())
        return int32_t(e);
    f.page = &pages.page;
    f.cache = pages.cache;
    f.flush_pages = Pages::flush_pages;
    f.view = vg_view_transform{72, int32_t(kUnitsPerInch), 72, int32_t(kUnitsPerInch), 0, 0, 0};
    if (request->destype == DEST_SCREEN || request->destype == DEST_PREVIEW)
        return rc->program->preview(rc, &f, request);
    return prt_output_run(rc, &out, &f);
}

} // namespace

int32_t prt_keep_graphics(run_context *rc)
{
    auto *toolkit = static_cast<ut_context *>(rc->store_context);
    if (!toolkit)
        return 0;
    if (!toolkit->slot[UT_SLOT_APPLICATION] && ssuiapst(0x400000, 0, 1) != 0)
        return 0;
    if (uiapst(toolkit, nullptr) != 0)
        return 0;
    if (mmoist(toolkit, nullptr) != 0) {
        uiapsh(toolkit);
        return 0;
    }
    return 1;
}

void prt_release_graphics(run_context *rc)
{
    if (auto *toolkit = static_cast<ut_context *>(rc->store_context)) {
        mmoisd(toolkit);
        uiapsh(toolkit);
    }
}

void prt_install_number_masks(run_context *rc)
{
    rc->parse_number_mask = fmask_parse_number_callback;
    rc->release_number_mask = fmask_release_number_callback;
    rc->format_number_mask = fmask_format_number_callback;
}

namespace {

// The units a designer's run borrowed from its module, given back once the run's model has
// let them go: the session forgets the run's binding of bind variables, which dies with the
// run, and each unit is compiled again as the designer compiles it, its bind variables the
// report's columns, so that the interpreter and the editors find them as before the run. The
// compile is the run's own: nothing of the report is marked changed.
struct UnitsGivenBack {
    run_context *rc;
    qro_model_units &units;
    ~UnitsGivenBack()
    {
        qro_bridge *b = rc->bridge;
        if (!units.module || !rc->ui_shell || !b || !b->session)
            return;
        const int32_t kept = caxernerrors(rc->ca);
        qroenv_clear_runtime_binding(rc, b->session);
        qro_host_record *host = qroenv_host_record(b->session);
        defhandle *bound = host ? host->module : nullptr;
        for (dep_progunit *unit : units.borrowed) {
            qrounit_forget_bind_references(rc, unit);
            int32_t previous = QRO_MODE_DESIGN, ignored = 0;
            if (qroenv_switch_callbacks(rc, b->session, QRO_MODE_DESIGN, &previous) != 0)
                continue;
            qroenv_bind_module(rc, b->session, nullptr, nullptr, units.module);
            b->run_compiling = 1;
            deppucompile(rc->ca, unit);
            b->run_compiling = 0;
            qroenv_bind_module(rc, b->session, nullptr, nullptr, bound);
            qroenv_switch_callbacks(rc, b->session, previous, &ignored);
        }
        // What a compile found is the editors' to show when they compile the unit themselves.
        while (caxernerrors(rc->ca) > kept)
            caxerpop(rc->ca);
    }
};

}  // namespace

int32_t prt_report_run(run_context *rc, const run_output_request *request)
{
    // The formatter's printer and mail output and its graphics displays reach the layers
    // above it through these.
    rc->destinations = out_destination_calls();
    // The screen and the previewer show the pages of a bitmap run as they are formatted,
    // where the program has a previewer.
    run_output_request shown{};
    if (request->destype == DEST_SCREEN || request->destype == DEST_PREVIEW) {
        if (!rc->program || !rc->program->preview) {
            err_report_message(rc, K25_DESTINATION_TYPE_CANNOT_BE_USED_FOR, nullptr);
            return 549;
        }
        shown = *request;
        shown.mode = 22041;
        request = &shown;
    }
    // A DESNAME no output can take is said before the report is read and its rows fetched.
    if (int32_t e = out_refuse_desname(rc, request->destype, request->desname))
        return e;
    const CachePrefixes cache_files;
    if (!cache_files.made()) {
        path_report_temp_directory(rc, scabtmpdir(), nullptr);
        return 118;
    }
    rtm_definition def;
    // A kept view is copied once, by the model's build.
    std::shared_ptr<const rtm_definition> kept_view;
    // Run control has imported a text definition file into a store already; the store is read
    // again rather than the file imported a second time, or the view an earlier run read from
    // the same cached store is taken. Any other report is the module as loaded (from a binary
    // file or the database, or converted from character cells), or as the designer's editors
    // left it: its rows are made in memory, or the view an earlier run made of the module a
    // kept binary file loads is taken.
    if (int32_t e = request->definition_store
                        ? rtm_definition_read_kept(rc, request->definition_context, request->definition_store,
                                                   request->definition_cache, def, &kept_view)
                        : rtm_definition_read_module_kept(rc, request->module, request->definition_cache, def,
                                                          &kept_view))
        return fail(rc, e);

    // The model's queries run on the run's own logon, which the run logs off itself.
    rtm_query_session queries;
    queries.logon_area = static_cast<upi_logon_area *>(rc->database);
    RunParameters parameters;
    parameters.enter(rc, request->module, queries);

    int32_t result = 0;
    {
        // The pages' graphics context is there before the model, whose drawn instances get
        // their graphic objects in it; it goes after the model.
        Pages pages{rc};
        Prototypes prototypes{rc, request->mode != kCharacterMode ? &pages.page.graphics : nullptr, &def};
        // The model compiles the report's units in the run's language environment, which
        // starts for it.
        qro_model_units units;
        if (request->module_units)
            units.module = request->module;
        const UnitsGivenBack given_back{rc, units};
        // Under RUNDEBUG a unit stopped in its run has the callbacks in design mode, and back
        // in run mode once it goes on.
        units.debug_event = qroenv_mode_event;
        units.debug_record = [](run_context *context) -> void * {
            auto *record = static_cast<qroenv_mode_switch *>(rmem_alloc(context, sizeof(qroenv_mode_switch)));
            if (record)
                *record = qroenv_mode_switch{context, QRO_MODE_RUN, QRO_MODE_DESIGN};
            return record;
        };
        const rtm_unit_compiler compiler = qroenv_model_unit_compiler(&units);
        rtm_build_settings settings = queries.build_settings();
        settings.units = &compiler;
        settings.kept_view = std::move(kept_view);
        std::unique_ptr<rtm_model> model;
        std::unique_ptr<rge_report> report;
        KeptValues kept;
        std::map<rge_group *, Records> records;
        // The model's run-debug warnings are the formatter's to show.
        rc->warn_or_ask_cancel = fmt_warn_or_ask_cancel;
        const bool bitmap = request->mode != kCharacterMode;
        if (bitmap && !pages.start_graphics()) {
            err_report_message(rc, K25_WINDOW_SYSTEM_CANNOT_BE_STARTED, nullptr);
            result = 3000;
        } else if ((result = rtm_build_runtime_model(rc, def, settings, model)) != 0)
            result = fail(rc, result, queries.c);
        else if ((result = rge_report_create(rc, model.get(), cache_files.data.c_str(), cache_files.index.c_str(),
                                                 report)) != 0)
            result = fail(rc, result, queries.c);
        if (!result && (result = PageSums::defer_shares(report.get())) != 0)
            result = fail(rc, result, queries.c);
        kept.name_fields(report.get());
        qro_report_formulas formulas;
        qro_report_filters filters;
        ReportTriggers triggers;
        if (!result && ((result = static_cast<int32_t>(qroenv_init_runtime(rc))) != 0 ||
                        (result = static_cast<int32_t>(qroenv_attach_formulas(rc, report.get(), &formulas))) != 0 ||
                        (result = static_cast<int32_t>(qroenv_attach_filters(rc, report.get(), &filters))) != 0))
            result = fail(rc, result);
        if (!result) {
            if (rc->progress)
                rc->progress(rc, -1, 0);
            report->formula = qroenv_engine_formula;
            report->formula_data = &formulas;
            report->filter = rggrp_run_filter_trigger;
            report->filter_data = &filters;
            // The trigger before the report runs before any row is read.
            triggers = ReportTriggers{rc, model.get()};
            result = triggers.before_report();
            for (rge_group *g : report->top_groups) {
                rge_instance *top = nullptr;
                if (result || (result = g->model->kind == RTO_CROSS_GROUP
                                            ? walk_cross(rc, report.get(), kept, g, nullptr, records, top)
                                            : walk_group(rc, report.get(), kept, g, nullptr, records[g], top)) != 0)
                    break;
            }
            if (result)
                result = fail(rc, result, queries.c);
        }
        if (!result) {
            // Report-level summaries and formulas are complete after the walk; page-level ones
            // are worked out again as the formatter places each page's records.
            for (auto &f : report->fields) {
                const bool report_formula = f->op == RGO_FORMULA && f->column->owner_class == RTM_OWNER_REPORT;
                if (f->owner || f->op == RGO_COPY || (!f->source && !report_formula) || f->reset_kind == RGL_PAGE)
                    continue;
                std::vector<uint8_t> value;
                uint8_t null = 0;
                if (rgcol_get_value(rc, report.get(), f.get(), nullptr, &value, &null) == 0) {
                    f->column->value = value;
                    f->column->value_length = static_cast<uint32_t>(value.size());
                    f->column->null_indicator = null ? 255 : 0;
                }
            }
            const int32_t width = cells_x(def.layout.page_wid), height = cells_y(def.layout.page_hgt);
            PageSums sums;
            if ((result = sums.start(rc, report.get())) != 0)
                result = fail(rc, result);
            Layout layout{rc, report.get(), &def, records, &kept, model->layout.page_numbers, &sums, {}, {}, {}, {}, {}, {}, {},
                          {}, {}, {}, {}};
            layout.graphics = bitmap ? &pages.page.graphics : nullptr;
            layout.font = bitmap ? pages.measuring_font() : nullptr;
            if (bitmap) {
                layout.own_font = &Pages::own_measuring_font;
                layout.own_font_user = &pages;
            }
            fmt_report fr{};
            fmt_lobj *regions[4] = {};
            for (int k = 0; k < 4 && !result; ++k)
                if (model->layout.regions[k] && !(regions[k] = layout.convert(*model->layout.regions[k], nullptr, nullptr, nullptr)))
                    result = fail(rc, 1814);
            if (!result) {
                fr.body = regions[0];
                fr.margin = regions[1];
                // The body is centred on the page, inside the margin.
                fr.body->x = cells_x(def.layout.page_wid - def.layout.body_wid) / 2;
                fr.body->y = cells_y(def.layout.page_hgt - def.layout.body_hgt) / 2;
                fr.body->horizontal = fr.body->vertical = SIZE_FIXED;
                fr.body->width = cells_x(def.layout.body_wid);
                fr.body->height = cells_y(def.layout.body_hgt);
                fr.width = width;
                fr.height = height;
                fr.panels_across = fr.panels_down = 1;
                fr.currency = model->currency.empty() ? nullptr : model->currency.c_str();
                fr.colour_names = colour_names();
                fr.colour_count = kColourCount;
                fr.bitmap_output = request->mode != kCharacterMode;
                fr.thousands = model->thousands;
                fr.decimal = model->decimal;
                fr.user = &sums;
                sums.triggers = &triggers;
                fr.between_pages = PageSums::between_pages;
                fr.after_report = PageSums::after_report;
                fr.page_end = PageSums::page_end;
                fr.late_key = late_key;
                fr.late_value = late_value;
                // The report reads in its layout's direction, else in that of the run's language.
                pages.settings.report_direction =
                    def.layout.bidi_dir == 1 || def.layout.bidi_dir == 2 ? def.layout.bidi_dir : fmt_bidi_mode(rc);
                result = output_run(rc, request, pages, &fr, width, height);
                if (!result && sums.failure)
                    result = fail(rc, sums.failure);
            }
        }
    }
    // The run's language environment ends with the report's run, unless a shell keeps it: the
    // editors and the interpreter window of an interactive program work in that session from
    // before the run to after it, and the shell ends it when it ends.
    if (!rc->ui_shell)
        qro_bridge_destroy(rc);
    // Freeing the view's objects and their column maps is most of what the run's end costs.
    if (run_memory_left_to_exit(rc))
        static_cast<void>(new rtm_definition(std::move(def)));

    return result;
}
