// Name-server message records and what they hold: the pool the messages come from, the arrays
// inside a message with their growth rule, data values, domain names with their rules, the
// record-type table, and the comparisons.
#include "nng.h"

#include <strings.h>

#include <cctype>
#include <cstring>
#include <new>

#include "netlayer.h"

namespace {

// Every value has room for this much payload.
constexpr size_t kValueRoom = 532;

// A value of 0 counts as no argument, so nlerrec then gets 0 in the place before it, where a real
// value, such as the byte size passed with code 1001, gets 1.
int32_t internal(nng_client *client, int32_t code, int32_t value = 0)
{
    return nlerrec(client->global, NNG_FACILITY, code, value ? 1 : 0, value, 0);
}

// Every array grows by two from empty, the first addition giving two.
template <typename T> void grow(std::vector<T> &items, uint32_t &capacity)
{
    // The separate capacity field drives the growth, not the vector's own capacity. The first
    // addition makes it 2 and reserves 3 places, the third finds 2 >= 2, makes it 4 and reserves
    // 5. Such a step moves the items, so pointers handed out earlier no longer hold.
    if (items.size() >= capacity) {
        capacity += 2;
        items.reserve(capacity + 1);
    }
    items.emplace_back();
}

// Empties the array but keeps its capacity count, so a reused message fills up again without a
// growth step. nngtfoa_free_objarr, by contrast, puts the count back to 0.
void clear_objarr(nng_objarr &array)
{
    for (nng_object &o : array.items)
        o.records.clear();
    array.items.clear();
}

// Several names share code 7, so for that code the number alone doesn't identify the type and the
// name has to travel with it.
struct record_type {
    const char *name;
    uint8_t code;
    uint8_t syntax;
};
// Rows 0 to 6 must stay in code order, because nngttnm_type_name uses the code itself as the row
// index. New names with code 7 belong after them.
constexpr record_type kRecordTypes[] = {
    {"[any]", 0, NNG_NULL},          {"a.smd", 1, NNG_ADDR},          {"cname.smd", 2, NNG_DOMAIN},
    {"meta.smd", 3, NNG_META},       {"ns.smd", 4, NNG_DOMAIN},       {"unused1.smd", 5, NNG_UNUSED1},
    {"related.smd", 6, NNG_DOMAIN},  {"", 0, NNG_NULL},               {"v1addr.npd.omd", 7, NNG_ADDR},
    {"dl.rdbms.omd", 7, NNG_NVSTR},  {"dlcr.rdbms.omd", 7, NNG_NVSTR}, {"id.smd", 7, NNG_CTEXT},
    {"tos.npd.omd", 7, NNG_CTEXT},   {"host.nm.omd", 7, NNG_TEXT},
};

bool name_char(char c)
{
    // The cast matters because isalnum is undefined for negative values, which a plain char above
    // 127 can give. The backslash is allowed so that an escaped dot can be part of a label.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '$' || c == '-' || c == '.' || c == '\\' || c == '_';
}

// A dot at i separates labels unless one backslash (not two) stands before it.
bool separator(const char *text, size_t i)
{
    if (text[i] != '.')
        return false;
    if (i >= 1 && text[i - 1] == '\\')
        return i >= 2 && text[i - 2] == '\\';
    return true;
}

} // namespace

// ---- the pool ----

int32_t nngtini_init_msg(nng_client *client, uint32_t start_size)
{
    // A second call keeps the existing pool and ignores the new start size, since messages may
    // already point into its blocks.
    if (client->pool)
        return 0;
    client->pool.reset(new (std::nothrow) nng_pool);
    if (!client->pool)
        return internal(client, 1001, static_cast<int32_t>(sizeof(nng_pool)));
    // The start size is held within 1 to 256: 0 becomes 1 and 300 becomes 256. A size of 0 would
    // give a first block without slots, and nngtnms_new_msg would find nothing to hand out.
    client->pool->start_size = start_size > 256 ? 256 : start_size == 0 ? 1 : start_size;
    return 0;
}

// Ends the life of every message of the pool, in use or not, so pointers from nngtnms_new_msg are
// dead afterwards. The messages are freed while the pool still exists, because releasing them
// lowers its counts.
void nngtdei_deinit_msg(nng_client *client)
{
    if (!client->pool)
        return;
    for (auto &block : client->pool->blocks)
        for (auto &m : block->slots)
            nngtfms_free_msg(client, m.get());
    client->pool.reset();
}

int32_t nngtims_init_msg(nng_client *client, nng_msg *m, uint8_t type, uint16_t id, uint8_t rcode, uint16_t flags)
{
    // This range test relies on the message types being consecutive, 100 to 105. It runs before
    // anything is changed, so a bad type leaves the message as it was.
    if (type < NNG_QUERY || type > NNG_SCAN)
        return internal(client, 1016);
    // A reused slot still holds the type part of its last message. It is freed here while m->type
    // still names the old type, since nngtfmt_free_msg_type picks the fields by that value; a
    // fresh slot has type 0 and skips this.
    if (m->type != 0 && m->type != type)
        nngtfmt_free_msg_type(client, m);
    m->desired.clear();
    clear_objarr(m->answer);
    for (nng_objarr &s : m->sections)
        clear_objarr(s);
    m->name.clear();
    m->id = id;
    m->type = type;
    m->flags = flags;
    m->rcode = rcode;
    return 0;
}

// Hands out the first slot not in use, making the pool on first need and adding a block when all
// slots are taken. The message belongs to the pool: callers give it back with nngtrms_release_msg
// or nngtfms_free_msg and never delete it.
nng_msg *nngtnms_new_msg(nng_client *client, uint16_t id, uint8_t type, uint8_t rcode, uint16_t flags)
{
    if (!client->pool && nngtini_init_msg(client, 2) != 0)
        return nullptr;
    nng_pool &pool = *client->pool;
    nng_msg *slot = nullptr;
    nng_pool_block *owner = nullptr;
    try {
        if (pool.capacity == 0 || pool.in_use >= pool.capacity) {
            // Only the first block has the start size, later ones have 10 slots. With the default
            // start of 2, the third message held at once finds in_use 2 >= capacity 2 and raises
            // the capacity to 12.
            const uint32_t size = pool.capacity == 0 ? pool.start_size : 10;
            auto block = std::make_unique<nng_pool_block>();
            for (uint32_t i = 0; i < size; ++i)
                block->slots.push_back(std::make_unique<nng_msg>());
            pool.blocks.push_back(std::move(block));
            pool.capacity += size;
        }
    } catch (const std::bad_alloc &) {
        internal(client, 1018);
        return nullptr;
    }
    for (auto &block : pool.blocks) {
        // Full blocks are passed over by their count, without looking at their slots, so the count
        // of each block must agree with the in-use bits.
        if (block->in_use >= block->slots.size())
            continue;
        for (auto &m : block->slots)
            if (!(m->internal & 1)) {
                slot = m.get();
                owner = block.get();
                break;
            }
        if (slot)
            break;
    }
    // The slot is marked and counted only after it has been initialised, so a failure here leaves
    // it free for the next request.
    if (!slot || nngtims_init_msg(client, slot, type, id, rcode, flags) != 0)
        return nullptr;
    // Sets both bits, in use and initialised. Releasing clears just the first; the second stays,
    // so that a later free still knows there are contents to drop.
    slot->internal = 3;
    slot->block = owner;
    ++pool.in_use;
    ++owner->in_use;
    return slot;
}

// Returns the slot without touching its contents, which are cleared at the next initialisation or
// by nngtfms_free_msg. The in-use bit guards the counts: a second release of the same message does
// nothing, as does a null one.
void nngtrms_release_msg(nng_client *client, nng_msg *m)
{
    if (!m || !(m->internal & 1) || !client->pool)
        return;
    m->internal &= static_cast<uint16_t>(~1u);
    --client->pool->in_use;
    if (m->block)
        --m->block->in_use;
}

void nngtfoa_free_objarr(nng_client *, nng_objarr *array)
{
    *array = nng_objarr{};
}

void nngtfrr_free_rr(nng_client *, nng_rr *record)
{
    record->type_name.clear();
    record->data = nng_value{};
}

void nngtfmt_free_msg_type(nng_client *client, nng_msg *m)
{
    if (!(m->internal & 2))
        return;
    switch (m->type) {
    case NNG_QUERY:
    case NNG_SCAN:
        m->desired = {};
        // The count goes back to 0 with the list, so the next addition starts the growth from two
        // again.
        m->desired_capacity = 0;
        nngtfoa_free_objarr(client, &m->answer);
        break;
    case NNG_RENAME:
        m->new_name.clear();
        m->new_ttl = 0;
        break;
    case NNG_UPDATE:
        nngtfrr_free_rr(client, &m->record);
        m->record = {};
        m->replacement = {};
        m->update_flags = m->modification = 0;
        m->ttl = 0;
        break;
    case NNG_DELETE:
    case NNG_EMPTY:
        break;
    default:
        internal(client, 1017);
    }
}

// Works on a released message too, as long as it was once initialised: the release then does
// nothing and the contents are still dropped. Unlike the release, it needs a message that is not
// null.
void nngtfms_free_msg(nng_client *client, nng_msg *m)
{
    if (!(m->internal & 2))
        return;
    nngtrms_release_msg(client, m);
    m->name.clear();
    for (nng_objarr &s : m->sections)
        nngtfoa_free_objarr(client, &s);
    nngtfmt_free_msg_type(client, m);
}

// Appends to what the message already asks for and returns the new total, so one entry present and
// two in the list give 3. When memory runs out it stops early, which shows only as a smaller
// total. The list must not be the message's own, as growing would move it during the loop.
size_t nngtcdt_copy_desired_types(nng_client *client, nng_msg *message, const std::vector<nng_desired> &list)
{
    for (const nng_desired &d : list) {
        nng_desired *copy = nngtadt_add_desired_type(client, message);
        if (!copy)
            break;
        *copy = d;
    }
    return message->desired.size();
}

void nngtcrr_copy_rr(nng_client *, nng_rr *to, const nng_rr &from)
{
    *to = from;
}

// Fills only the modification, the record's type and data, and the replacement. The name, ttl and
// update_flags are left to the caller.
void nngtfum_fill_update_msg(nng_client *client, int32_t modification, uint8_t code, const std::string &type_name,
                             const nng_value *data, const nng_value *replacement, nng_msg *m)
{
    m->modification = modification;
    m->record.code = code;
    // The name is kept for code 7 alone; for other codes the number says it all, and any name
    // passed is dropped.
    m->record.type_name = code == 7 ? type_name : std::string();
    if (data)
        nngtcpv_copy_value(client, &m->record.data, *data);
    else
        nngtnnv_new_null_value(client, &m->record.data);
    if (replacement)
        nngtcpv_copy_value(client, &m->replacement, *replacement);
    else
        nngtnnv_new_null_value(client, &m->replacement);
}

// Copies the same parts that nngtfum_fill_update_msg sets; the target keeps its own name,
// identifier, ttl and flags.
void nngtcum_copy_update_msg(nng_client *client, nng_msg *to, const nng_msg &from)
{
    to->modification = from.modification;
    nngtcrr_copy_rr(client, &to->record, from.record);
    nngtcpv_copy_value(client, &to->replacement, from.replacement);
}

// The result points into the array and holds only until an addition makes it grow, so finish with
// one object before adding the next. The same goes for the records and desired types below.
nng_object *nngtaob_add_object(nng_client *client, nng_objarr *array)
{
    try {
        grow(array->items, array->capacity);
    } catch (const std::bad_alloc &) {
        internal(client, 1010);
        return nullptr;
    }
    return &array->items.back();
}

nng_rr *nngtarr_add_rr(nng_client *client, nng_object *object)
{
    try {
        grow(object->records, object->record_capacity);
    } catch (const std::bad_alloc &) {
        internal(client, 1012);
        return nullptr;
    }
    return &object->records.back();
}

nng_desired *nngtadt_add_desired_type(nng_client *client, nng_msg *message)
{
    try {
        grow(message->desired, message->desired_capacity);
    } catch (const std::bad_alloc &) {
        internal(client, 1014);
        return nullptr;
    }
    return &message->desired.back();
}

int nngtcms_compare_msg(nng_client *client, const nng_msg *a, const nng_msg *b)
{
    // Names match regardless of case. The sizes are compared first, so the bounded comparison
    // covers both names in full. The identifier plays no part.
    if (a->type != b->type || a->name.size() != b->name.size() ||
        strncasecmp(a->name.c_str(), b->name.c_str(), a->name.size()) != 0)
        return 0;
    switch (a->type) {
    case NNG_RENAME:
        return a->new_name == b->new_name && a->new_ttl == b->new_ttl;
    case NNG_DELETE:
    case NNG_EMPTY:
        return 1;
    case NNG_UPDATE:
        if (a->modification != b->modification || !a->update_flags || !b->update_flags || !a->ttl || !b->ttl ||
            a->record.code != b->record.code)
            return 0;
        if (a->record.code == 7 && strcasecmp(a->record.type_name.c_str(), b->record.type_name.c_str()) != 0)
            return 0;
        if (!nngtcdv_compare_data_value(client, a->record.data, b->record.data))
            return 0;
        // The replacement counts only for modifications 3 and 4; for others, two messages that
        // differ just there are still equal.
        return (a->modification != 3 && a->modification != 4) ||
               nngtcdv_compare_data_value(client, a->replacement, b->replacement);
    case NNG_QUERY:
    case NNG_SCAN:
        if ((a->flags & NNG_AUTHORITY_REQUIRED) != (b->flags & NNG_AUTHORITY_REQUIRED))
            return 0;
        if (a->desired.empty())
            return 1;
        // Lists of desired types are compared only when both hold exactly one entry. With code 7
        // the names must agree as well, because many types share that code.
        if (a->desired.size() == 1 && b->desired.size() == 1)
            return a->desired[0].code == b->desired[0].code &&
                   (a->desired[0].code != 7 ||
                    strcasecmp(a->desired[0].name.c_str(), b->desired[0].name.c_str()) == 0);
        return 0;
    default:
        internal(client, 1009);
        return 0;
    }
}

// ---- values, names and record types ----

const char *nngtsnm_syntax_name(uint32_t code)
{
    // The order follows the nng_syntax values, as the code is the index. nngtsyn_syntax_by_name
    // searches the same list up to NNG_CTEXT, so a new syntax has to be added to the enum and here
    // together.
    static const char *const names[] = {"NULL", "TEXT", "OCTET", "UNUSED1", "ADDR", "META", "NVSTR", "DOMAIN", "CTEXT"};
    return code < sizeof names / sizeof *names ? names[code] : "[unknown]";
}

int nngtsyn_syntax_by_name(const char *text, size_t length)
{
    for (uint32_t i = 0; i <= NNG_CTEXT; ++i) {
        const char *name = nngtsnm_syntax_name(i);
        if (std::strlen(name) == length && strncasecmp(name, text, length) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

// Checks the name label by label; the empty name, the root, is valid. A label that is just "*" may
// stand only at the front, so "*.smd" passes and "a.*" fails.
int nngtcns_check_name_syntax(nng_client *, const char *text, size_t length)
{
    if (length == 0)
        return 1;
    if (text[0] == '.' || separator(text, length - 1))
        return 0;
    size_t label_start = 0;
    // The loop runs one step past the text so that its end closes the last label like a dot. In
    // "a..b" the dot at 1 sets label_start to 2, and the dot at 2 then finds an empty label.
    for (size_t i = 0; i <= length; ++i) {
        if (i < length && !separator(text, i))
            continue;
        if (i == label_start)
            return 0; // an empty label
        const bool star = i - label_start == 1 && text[label_start] == '*';
        if (!(star && label_start == 0))
            for (size_t k = label_start; k < i; ++k)
                if (!name_char(text[k]))
                    return 0;
        label_start = i + 1;
    }
    return 1;
}

// Null text gives the root, and length 0 means the text ends with a zero byte and is measured
// here. On a bad name the target keeps its old value.
int nngtnnm_new_name(nng_client *client, const char *text, size_t length, std::string *name)
{
    if (!text) {
        name->clear();
        return 1;
    }
    if (length == 0)
        length = std::strlen(text);
    if (!nngtcns_check_name_syntax(client, text, length))
        return 0;
    name->assign(text, length);
    return 1;
}

// Completes a name with the default domain: "db" with "world" gives "db.world". A name ending in
// an unescaped dot is already complete, so "db." becomes "db" and "." the root. Empty text gives
// the domain itself.
int nngtqnm_qualify_name(nng_client *client, const char *text, size_t length, const char *domain, std::string *name)
{
    if (length == 0)
        length = std::strlen(text);
    const size_t domain_length = domain ? std::strlen(domain) : 0;
    if (length > 0 && text[length - 1] == '.' && !(length >= 2 && text[length - 2] == '\\')) {
        if (length == 1) {
            name->clear();
            return 1;
        }
        return nngtnnm_new_name(client, text, length - 1, name);
    }
    if (domain_length == 0)
        return length == 0 ? (name->clear(), 1) : nngtnnm_new_name(client, text, length, name);
    if (length == 0)
        return nngtnnm_new_name(client, domain, domain_length, name);
    // The two extra places count against the limit along with both parts: 200 characters with a
    // domain of 53 make 255 and fit, with one of 54 they are refused.
    if (length + domain_length + 2 > 255)
        return 0;
    const std::string full = std::string(text, length) + "." + domain;
    return nngtnnm_new_name(client, full.c_str(), full.size(), name);
}

int nngtind_in_domain(const std::string &name, const std::string &domain)
{
    if (domain.empty())
        return 1;
    if (name.size() < domain.size() ||
        strcasecmp(name.c_str() + name.size() - domain.size(), domain.c_str()) != 0)
        return 0;
    // The ending must start at a label boundary: "a.b.smd" lies in "b.smd" because of the dot at
    // 1, "ab.smd" does not. The index can't fall below 0, since the name is longer than the domain
    // here.
    return name.size() == domain.size() || name[name.size() - domain.size() - 1] == '.';
}

// The result borrows the string's own buffer unless it is the root, so it holds only while the
// name lives unchanged.
const char *nngtnmt_name_text(const std::string &name)
{
    return name.empty() ? "[root]" : name.c_str();
}

uint8_t nngttbn_type_by_name(const char *text, size_t length)
{
    if (length == 0)
        return 0;
    // Row 7 has an empty name and can't match, as length 0 was answered above. A name that no row
    // has gets 7, the code that carries its name along.
    for (size_t row = 1; row <= 12; ++row) {
        const char *n = kRecordTypes[row].name;
        if (std::strlen(n) == length && strncasecmp(n, text, length) == 0)
            return kRecordTypes[row].code;
    }
    return 7;
}

const char *nngttnm_type_name(uint8_t code, const std::string &name)
{
    if (code == 7)
        return name.c_str();
    return code < 7 ? kRecordTypes[code].name : "[unknown]";
}

int nngtcnv_check_nvstr_text(nng_client *, const char *text, size_t length)
{
    // The binding is built only to learn whether the text parses, and is given up at once.
    nl_nv *binding = nullptr;
    if (nlnvcrb(text, length, &binding) != 0)
        return 0;
    nlnvdeb(binding);
    return 1;
}

int nngtcad_check_addr_text(nng_client *client, const char *text, size_t length)
{
    // Only text that starts with a parenthesis is parsed as a binding; other text is accepted as
    // it stands. The length is tested first so that text[0] is not read for empty input.
    return length == 0 || text[0] != '(' || nngtcnv_check_nvstr_text(client, text, length);
}

int nngtcnm_check_name(nng_client *client, const std::string &name)
{
    return nngtcns_check_name_syntax(client, name.data(), name.size());
}

// Resets the value before reserving its room, so nothing of the old contents survives. The size
// argument is not used; longer data makes the string grow by itself.
uint32_t nngtavr_alloc_value(nng_client *, uint8_t syntax, size_t, nng_value *value)
{
    *value = {};
    value->syntax = syntax;
    value->data.reserve(kValueRoom);
    return static_cast<uint32_t>(value->data.capacity());
}

int nngtnnv_new_null_value(nng_client *client, nng_value *value)
{
    nngtavr_alloc_value(client, NNG_NULL, 0, value);
    return 1;
}

int nngtnov_new_octet_value(nng_client *client, const uint8_t *bytes, size_t length, nng_value *value)
{
    nngtavr_alloc_value(client, NNG_OCTET, length, value);
    value->data.assign(reinterpret_cast<const char *>(bytes), length);
    return 1;
}

uint32_t nngtcpv_copy_value(nng_client *client, nng_value *to, const nng_value &from)
{
    // This clears the target first, so source and target must not be the same value.
    nngtavr_alloc_value(client, from.syntax, from.data.size(), to);
    *to = from;
    return static_cast<uint32_t>(to->data.capacity());
}

int nngtntv_new_text_value(nng_client *client, uint8_t syntax, const char *text, size_t length, nng_value *value)
{
    if (syntax != NNG_TEXT && syntax != NNG_NVSTR && syntax != NNG_CTEXT)
        return 0;
    if (length == 0)
        length = std::strlen(text);
    // The check comes before the value is touched, so on failure the caller's value is unchanged.
    if (syntax == NNG_NVSTR && !nngtcnv_check_nvstr_text(client, text, length))
        return 0;
    *value = {};
    value->syntax = syntax;
    value->data.assign(text, length);
    return 1;
}

int nngtnhv_new_hex_value(nng_client *, const char *text, size_t length, nng_value *value)
{
    if (length == 0)
        length = std::strlen(text);
    if (length < 2 || length % 2 != 0 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
        return 0;
    // Bytes are gathered apart and stored only when all digits were good. Each pair gives one
    // byte: in "0x1F" the digits 1 and 15 make 1 * 16 + 15 = 31. A bare "0x" gives an empty value.
    std::string bytes;
    for (size_t i = 2; i < length; i += 2) {
        int pair = 0;
        for (size_t k = i; k < i + 2; ++k) {
            const int c = std::tolower(static_cast<unsigned char>(text[k]));
            const int digit = std::isdigit(c) ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (digit < 0)
                return 0;
            pair = pair * 16 + digit;
        }
        bytes += static_cast<char>(pair);
    }
    *value = {};
    value->syntax = NNG_OCTET;
    value->data = bytes;
    return 1;
}

int nngtnav_new_addr_value(nng_client *client, const char *text, size_t length, nng_value *value)
{
    if (!nngtcad_check_addr_text(client, text, length))
        return 0;
    *value = {};
    value->syntax = NNG_ADDR;
    value->data.assign(text, length);
    return 1;
}

int nngtnmv_new_meta_value(nng_client *, uint8_t code, uint16_t flags, nng_value *value)
{
    // The codes 1 to 8 are the nng_syntax values other than NNG_NULL.
    if (code == 0 || code > 8)
        return 0;
    *value = {};
    value->syntax = NNG_META;
    value->meta_code = code;
    value->meta_flags = flags;
    return 1;
}

int nngtndv_new_domain_value(nng_client *client, const char *text, size_t length, nng_value *value)
{
    if (!nngtcns_check_name_syntax(client, text, length))
        return 0;
    *value = {};
    value->syntax = NNG_DOMAIN;
    value->data.assign(text, length);
    return 1;
}

int nngtcdv_compare_data_value(nng_client *client, const nng_value &a, const nng_value &b)
{
    if (a.syntax != b.syntax)
        return 0;
    switch (a.syntax) {
    case NNG_NULL:
        return 1;
    case NNG_TEXT:
    case NNG_NVSTR:
    case NNG_OCTET:
    case NNG_ADDR:
        // These match byte for byte, case included. For addresses only the text counts; round-trip
        // time and cost are ignored.
        return a.data == b.data;
    case NNG_META:
        return a.meta_code == b.meta_code && a.meta_flags == b.meta_flags;
    case NNG_DOMAIN:
    case NNG_CTEXT:
        // Equal sizes are required first, so the length of one value is a valid bound for both.
        return a.data.size() == b.data.size() && strncasecmp(a.data.data(), b.data.data(), a.data.size()) == 0;
    default:
        internal(client, 1131);
        return 0;
    }
}

// The pool is not made here but by the first message, so a new client has none.
nng_client *nng_client_new(nl_global *global)
{
    auto *client = new (std::nothrow) nng_client;
    if (client) {
        client->global = global;
        client->trace = nldtshget(global);
        client->trace_level = nldtlevel(global);
    }
    return client;
}

void nng_client_free(nng_client *client)
{
    if (!client)
        return;
    // Both calls work through the client, so they must come before it is deleted.
    nngsdei_deinit_streams(client);
    nngtdei_deinit_msg(client);
    delete client;
}
