// Collections in a traced thread: the collection states, joining registered collections and
// their refresh, the join test, starting the process in a collection (CDF_PROCESS), leaving
// it (CDF_PROCESS_END, col_status), and the ad hoc collections a program runs itself
// (vur_collect, vur_bind, vur_cancel, vur_flush, parking the idlest).
//
// A registered collection's record comes from a file other users may write: it is copied
// once, and the paths it names must lie in the administration directory's "cdf" folder
// before the runtime opens (and so may create) them.
#include <cstring>
#include <new>
#include <unistd.h>

#include "os_internal.h"
#include "runtime_internal.h"

namespace vur {

// Ad hoc collections have these fields filled from their path and registered ones from the copied
// registry record, so both kinds name their files through the same two methods.
std::string Collection::cdf_path() const
{
    return epc::field_text(reinterpret_cast<const char *>(record + COL_CDF), 256);
}

std::string Collection::dat_path() const
{
    return epc::field_text(reinterpret_cast<const char *>(record + COL_DAT), 257);
}

namespace {

// Decides on the text alone: the path must start with the directory's name, be longer than it,
// contain no "/../" and not end in "/..". For the last test the search begins three characters
// before the end, so in a path of 10 characters it starts at position 7 and can match only the
// final three.
bool inside_cdf_directory(const std::string &path)
{
    char *dir = nullptr;
    // When the directory cannot be determined the path counts as outside it, so the collection is
    // refused.
    if (epcstatus *st = sepcfget_admin_path(&dir, nullptr, "cdf", 1)) {
        epcst_free(st);
        return false;
    }
    const std::string prefix = dir;
    core_free(dir);
    return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
           path.find("/../") == std::string::npos && path.find("/..", path.size() - 3) == std::string::npos;
}

// Walks the links instead of the nodes, so removing the head needs no case of its own. A
// collection that is not on the list leaves it unchanged. The removed node's link is cleared, so a
// caller walking the list must fetch the next node first.
void unlink_from(Collection **list, Collection *c)
{
    for (Collection **at = list; *at; at = &(*at)->next)
        if (*at == c) {
            *at = c->next;
            c->next = nullptr;
            return;
        }
}

// New entries go to the tail, which keeps the list in order of arrival; park_idlest settles ties
// by that order.
void append_to(Collection **list, Collection *c)
{
    Collection **at = list;
    while (*at)
        at = &(*at)->next;
    *at = c;
    c->next = nullptr;
}

// Reads `count` consecutive records starting at `offset` in the definition file, opening it if it
// is not open yet. `ok` is set only when every one was read; callers must test it, because a short
// list comes back as it stands.
template <typename T> std::vector<T> load_records(Collection *c, uint32_t count, uint32_t offset, bool *ok)
{
    std::vector<T> out;
    *ok = false;
    if (!c->definition && epccdfopen(c->cdf_path().c_str(), &c->definition) != 0)
        return out;
    const int32_t back = sepcfftell(c->definition);
    // The count comes from the collection record, so it is bounded before the loop relies on it:
    // 1024 is accepted, 1025 is refused.
    if (count > 1024 || sepcffseek(c->definition, int32_t(offset), 0) != 0)
        return out;
    for (uint32_t i = 0; i < count; ++i) {
        void *r = epccdfread(c->definition);
        if (r == EPC_END || !r)
            break;
        T record;
        std::memcpy(&record, r, sizeof record);
        core_free(r);
        out.push_back(record);
    }
    // The handle stays with the collection and is shared with other readers, so the position found
    // on entry is put back.
    sepcffseek(c->definition, back, 0);
    *ok = out.size() == count;
    return out;
}

// ORs the flags of collection entry `index` into the registration's own, so several collections
// can ask for different events at once. The flag records are read on first need and stay with the
// collection, where leave() uses them to work out what the remaining collections still want.
// Returns null on success.
epcstatus *merge_flags(bool merge_items, Registration *reg, uint8_t *entry, Collection *c, int index)
{
    if (!c->definition && epccdfopen(c->cdf_path().c_str(), &c->definition) != 0)
        return epcst_add(epcst_add(nullptr, 56), 127);
    if (!c->event_flags[index] || !c->item_flags[index]) {
        const int32_t back = sepcfftell(c->definition);
        for (int which = 0; which < 2; ++which) {
            const uint32_t offset = epcrf_word(entry + (which == 0 ? CF_EVENTFLAGS : CF_ITEMFLAGS));
            // A record already held must stay: load_definitions may have put the caller's own
            // event flags into it, and a second read would replace them.
            if ((which == 0 ? (void *)c->event_flags[index] : (void *)c->item_flags[index]))
                continue;
            void *r = sepcffseek(c->definition, int32_t(offset), 0) == 0 ? epccdfread(c->definition) : nullptr;
            int32_t type = -1;
            // EPC_END is a marker and not a record, so it is neither read through nor freed. The
            // type then stays -1 and fails the test below.
            if (r && r != EPC_END)
                std::memcpy(&type, r, 4);
            if (type != (which == 0 ? FDF_EVENTFLAGS : FDF_ITEMFLAGS)) {
                if (r && r != EPC_END)
                    core_free(r);
                sepcffseek(c->definition, back, 0);
                return epcst_add(nullptr, 127);
            }
            if (which == 0)
                c->event_flags[index] = static_cast<epcfdf_eventflags *>(r);
            else
                c->item_flags[index] = static_cast<epcfdf_itemflags *>(r);
        }
        sepcffseek(c->definition, back, 0);
    }
    // The mask array belongs to the registration and is shared by its collections: it is allocated
    // zeroed by the first merge that needs it and added to by later ones.
    if (merge_items && !reg->masks) {
        reg->masks = static_cast<epcfdf_itemflag *>(
            core_alloc_zeroed(size_t(reg->highest() + 1) * sizeof(epcfdf_itemflag)));
        if (!reg->masks)
            return epcst_add(epcst_add(nullptr, 15), 127);
    }
    // The merge never passes the registration's own arrays: flags 0 to 128, masks 0 to n.
    int32_t n = c->event_flags[index]->n;
    // Takes the smaller of the two limits. With 128 in the collection's record and a last flag of
    // 40, only flags 0 to 40 are merged.
    if (n > reg->last_flag())
        n = reg->last_flag();
    int32_t *flags = reg->flags();
    for (int32_t e = 0; e <= n; ++e)
        flags[e] |= c->event_flags[index]->eventflag[e];
    if (merge_items) {
        // Masks are stored from event 1 on, one place lower than the flags: event 1 uses masks[0],
        // event 5 uses masks[4].
        for (int32_t e = 1; e <= n; ++e) {
            const epcfdf_itemflag &from = c->item_flags[index]->entry[e];
            reg->masks[e - 1].resource_mask |= from.resource_mask;
            reg->masks[e - 1].cf_mask |= from.cf_mask;
            reg->masks[e - 1].fac_items |= from.fac_items;
        }
        // The caller's array receives the merged result, n + 1 words counting flag 0, so it must
        // have room for that many.
        if (reg->caller)
            std::memcpy(reg->caller, flags, size_t(n + 1) * 4);
    }
    return nullptr;
}

// Writes one record for the registration's own id and one for each node's id, taking only ids
// whose state is 2. If there is none, a single record without an id is written, so the definition
// file still names the facility and its version.
int32_t write_fac_regids(Runtime *rt, Collection *c, Registration *reg)
{
    int32_t rc = 0;
    bool any = false;
    if (reg->regid) {
        const uint8_t *rid = epcrf_address(&epcgridcxt, reg->regid, EPC_RID_SIZE);
        if (rid && epcrf_word(rid + RID_STATE) == 2) {
            rc = write_fac_regid(rt, c, reg, rid);
            any = true;
        }
    }
    for (epcpronode *node = reg->nodes; node; node = node->next) {
        const uint8_t *rid = epcrf_address(&epcgridcxt, node->id, EPC_RID_SIZE);
        if (rid && epcrf_word(rid + RID_STATE) == 2) {
            rc = write_fac_regid(rt, c, reg, rid);
            any = true;
        }
    }
    if (!any)
        rc = write_fac_regid(rt, c, reg, nullptr);
    return rc;
}

// Closes an ad hoc collection's files and frees its buffer but keeps its record, flags and path,
// so that vur_bind can open it again without reading the definitions. The count of writing
// collections is not lowered, since no process end record is written here.
void park(Runtime *rt, Collection *c)
{
    // Buffered events must go out before the data file is closed. If that fails the collection is
    // left instead, which frees it: after park() a caller may not assume that `c` still exists.
    if (c->fill > 0)
        if (const int32_t rc = flush_buffer(rt, c, c->data)) {
            leave(rt, c, rc);
            return;
        }
    sepcffclose(c->data);
    sepcffclose(c->definition);
    c->data = c->definition = nullptr;
    core_free(c->buffer);
    c->buffer = nullptr;
    c->fill = 0;
    --rt->open_count;
    unlink_from(&rt->adhoc, c);
    append_to(&rt->parked, c);
}

// Only a strictly higher idle count replaces the candidate, so among equals the one longest on the
// list is parked.
void park_idlest(Runtime *rt)
{
    Collection *idlest = nullptr;
    for (Collection *c = rt->adhoc; c; c = c->next)
        if (!idlest || c->idle > idlest->idle)
            idlest = c;
    if (idlest)
        park(rt, idlest);
}

void park_idle(Runtime *rt, int32_t threshold)
{
    for (Collection *c = rt->adhoc, *next; c; c = next) {
        // Fetched first, because park() moves the collection to another list or frees it.
        next = c->next;
        if (c->idle >= threshold)
            park(rt, c);
    }
}

// Creates the collection, links it and counts it as open before any file is opened, so from here
// on a failure has to go through remove_adhoc.
Collection *new_adhoc(Runtime *rt, const char *path)
{
    auto *c = new (std::nothrow) Collection;
    if (!c)
        return nullptr;
    c->path = path;
    append_to(&rt->adhoc, c);
    // The count covers registered collections as well as ad hoc ones. A sixth raises it to 6, and
    // parking one brings it back to 5.
    if (++rt->open_count > 5)
        park_idlest(rt);
    return c;
}

// Undoes new_adhoc for a collection that did not get going. Unlike leave(), it writes no process
// end record, recomputes no flags and does not touch the count of writing collections, which stays
// with the caller.
void remove_adhoc(Runtime *rt, Collection *c)
{
    unlink_from(&rt->adhoc, c);
    sepcffclose(c->data);
    sepcffclose(c->definition);
    c->data = c->definition = nullptr;
    --rt->open_count;
    free_collection(c);
}

// Reads the definition file from its start: the facility entries, the calling facility's
// event flags (replaced by the caller's when given) and every entry's item flags.
int32_t load_definitions(Collection *c, Registration *reg, const int32_t *event_flags)
{
    // Starts from the beginning, since the callers may have read the file already or stand at its
    // end.
    if (sepcffseek(c->definition, 0, 0) != 0)
        return 68;
    bool found = false;
    int entries = 0;
    int32_t rc = 0;
    for (;;) {
        const int32_t offset = sepcfftell(c->definition);
        void *r = epccdfread(c->definition);
        if (r == EPC_END || !r)
            break;
        int32_t type;
        std::memcpy(&type, r, 4);
        // A collection record that carries a status ends the load, and that status becomes the
        // result, so the process does not start in such a collection.
        if (type == CDF_COL && static_cast<epccdf_col *>(r)->col_status != 0) {
            rc = static_cast<epccdf_col *>(r)->col_status;
            core_free(r);
            break;
        }
        if (type != FDF_FAC) {
            core_free(r);
            continue;
        }
        // A facility record is followed by its event flags and then its item flags, and the three
        // are taken together. The position is noted between the last two reads, where the item
        // flags begin.
        auto *fac = static_cast<epcfdf_fac *>(r);
        void *ev = epccdfread(c->definition);
        const int32_t item_offset = sepcfftell(c->definition);
        void *it = ev && ev != EPC_END ? epccdfread(c->definition) : nullptr;
        int32_t ev_type = -1, it_type = -1;
        if (ev && ev != EPC_END)
            std::memcpy(&ev_type, ev, 4);
        if (it && it != EPC_END)
            std::memcpy(&it_type, it, 4);
        // A missing or wrong follower means that the facility has no usable flags. What was read
        // is freed, except the end marker, and the load stops with 63.
        if (ev_type != FDF_EVENTFLAGS || it_type != FDF_ITEMFLAGS) {
            core_free(fac);
            if (ev && ev != EPC_END)
                core_free(ev);
            if (it && it != EPC_END)
                core_free(it);
            rc = 63;
            break;
        }
        // The record has room for five entries. Further facilities are still read in full, which
        // keeps the file position at a record boundary, but they are dropped; if the calling
        // facility is among them, the result is 23.
        if (entries >= 5) {
            core_free(fac);
            core_free(ev);
            core_free(it);
            continue;
        }
        uint8_t *entry = c->entry(entries);
        epcrf_set_word(entry + CF_VENDOR, uint32_t(fac->vendor));
        epcrf_set_word(entry + CF_FACNUM, uint32_t(fac->fac_num));
        epc::put_field(reinterpret_cast<char *>(entry + CF_NAME), 19, epc::field_text(fac->fac_name, 20).c_str());
        epc::put_field(reinterpret_cast<char *>(entry + CF_VERSION), 11, epc::field_text(fac->fac_ver, 11).c_str());
        // The event flags record ends where the item flags begin and takes 1040 bytes: with item
        // flags at 3040, it starts at 2000. merge_flags seeks to these offsets for whatever is not
        // held in memory.
        epcrf_set_word(entry + CF_EVENTFLAGS, uint32_t(item_offset - 1040));
        epcrf_set_word(entry + CF_ITEMFLAGS, uint32_t(item_offset));
        (void)offset;
        auto *flags = static_cast<epcfdf_eventflags *>(ev);
        if (uint32_t(fac->fac_num) == reg->facility() && uint32_t(fac->vendor) == reg->vendor() &&
            epc::field_text(fac->fac_ver, 11) == reg->version()) {
            found = true;
            const int32_t n = reg->last_flag();
            // The caller's array replaces the file's flags in memory only. It is read from 0 to
            // the last flag, so it must hold n + 1 words.
            if (event_flags)
                for (int32_t e = 0; e <= n; ++e)
                    flags->eventflag[e] = event_flags[e];
            // Lowering the record's own limit keeps later merges, and the recount in leave(),
            // within the registration's events.
            if (flags->n > n)
                flags->n = n;
            c->event_flags[entries] = flags;
        } else {
            // Another facility's event flags are not kept; if the process has that facility
            // registered too, merge_flags reads them again through the offset stored above.
            core_free(flags);
        }
        c->item_flags[entries] = static_cast<epcfdf_itemflags *>(it);
        core_free(fac);
        ++entries;
    }
    if (rc == 0 && !found)
        rc = 23;
    // Leaves the position at the end of the file. A failure here is reported only when nothing
    // failed earlier, so the first error wins.
    if (sepcffseek(c->definition, 0, 2) != 0 && rc == 0)
        rc = 68;
    return rc;
}

// The order matters: join_test looks facilities up in the entries that load_definitions fills in,
// and the facility id records it writes follow the process record. The collection becomes active
// last, and the flag recount in leave() considers only active ones.
int32_t load_and_start(Runtime *rt, Collection *c, Registration *reg, const int32_t *event_flags)
{
    if (const int32_t rc = load_definitions(c, reg, event_flags))
        return rc;
    if (epcstatus *st = start_process(rt, c))
        return epcst_take(st);
    // No single registration is named, so every registered facility the collection lists is
    // switched on, not just the caller's.
    join_test(rt, c, nullptr, true);
    c->active = true;
    return 0;
}

// Lends a caller's flag array to a registration for one call.
struct LentFlags {
    Registration *reg;
    int32_t *saved;
    LentFlags(Registration *r, int32_t *flags) : reg(r), saved(r->caller)
    {
        // A null array leaves the registration's present one in place.
        if (flags)
            reg->caller = flags;
    }
    // Runs on every way out of the call, so the registration does not keep pointing at an array
    // that the program may release afterwards.
    ~LentFlags() { reg->caller = saved; }
};

int32_t check_facility_call(Runtime *rt, int32_t facility, const char *version)
{
    if (!rt)
        return 58;
    if (facility < 1 || facility > 9999999)
        return 2;
    if (!version || !*version)
        return 7;
    // Eleven characters are accepted, twelve give 3.
    if (std::strlen(version) > 11)
        return 3;
    return 0;
}

Collection *adhoc_by_path(Collection *list, const char *path)
{
    for (Collection *c = list; c; c = c->next)
        if (c->path == path)
            return c;
    return nullptr;
}

} // namespace

// Frees only memory. Files must be closed, the list or slot cleared and the counts adjusted
// beforehand, or the handles would be lost and the lists would point at freed storage.
void free_collection(Collection *c)
{
    for (int i = 0; i < 5; ++i) {
        core_free(c->event_flags[i]);
        core_free(c->item_flags[i]);
    }
    core_free(c->buffer);
    delete c;
}

// Announces the process in the definition file and makes the event buffer ready. The definition
// file may already be open from the join test; otherwise it is opened here in append mode. Returns
// null on success.
epcstatus *start_process(Runtime *rt, Collection *c)
{
    c->started = true;
    if (!c->buffer) {
        c->buffer = static_cast<uint8_t *>(core_alloc_zeroed(size_t(c->capacity)));
        if (!c->buffer)
            return epcst_add(nullptr, 15);
        c->fill = 0;
    }
    sepcttime now;
    sepct_seconds(&now);
    epccdf_process p;
    std::memset(&p, 0, sizeof p);
    p.type = CDF_PROCESS;
    p.epid = rt->pid;
    p.seconds = now.seconds;
    p.millis = now.millis;
    std::memcpy(p.username, rt->pro + PRO_USER, 8);
    epc::put_field(p.computer, sizeof p.computer, rt->computer);
    epc::put_field(p.os_ver, sizeof p.os_ver - 1, rt->os_text);
    epc::put_field(p.nodename, sizeof p.nodename - 1, rt->nodename);
    if (rt->handle_base == 0) {
        // Chosen once per runtime and kept for later collections. The milliseconds are shifted up
        // by 22 bits and the process id by 10, leaving 1024 values: millisecond 3 and process 5
        // give 12582912 + 5120 = 12588032, with a limit of 12589056. Unsigned arithmetic lets a
        // large process id wrap instead of overflowing.
        rt->handle_base = uint32_t(now.millis) * 4194304u + uint32_t(rt->pid) * 1024u;
        rt->handle_limit = rt->handle_base + 1024u;
        rt->handle_current = rt->handle_base;
    }
    if (!c->definition) {
        c->definition = sepcffopen(c->cdf_path().c_str(), "ab+");
        if (!c->definition)
            return epcst_add(nullptr, 56);
    }
    uint8_t bytes[152];
    epccdf_encode(&p, bytes, sizeof bytes);
    // The target is the definition file, so append_record writes this at once and does not use the
    // event buffer.
    if (const int32_t rc = append_record(rt, c, c->definition, bytes, 152, nullptr, 0, nullptr, 0))
        return epcst_add(nullptr, rc);
    // Raised only after the record is written. leave() reads this count to choose between clearing
    // all flags and recomputing them.
    ++rt->writing;
    return nullptr;
}

// Tests each registration, or just `only`, against the collection's facilities, users and
// registration ids. Without `write` it merely decides, though it may open the definition file;
// with `write` it also merges the flags and writes the facility id records. The result is true
// when at least one registration is included.
bool join_test(Runtime *rt, Collection *c, Registration *only, bool write)
{
    bool included = false;
    for (Registration &reg : rt->fac) {
        if (only && &reg != only)
            continue;
        if (!reg.slot)
            continue;
        int index = -1;
        for (int i = 0; i < 5; ++i) {
            uint8_t *entry = c->entry(i);
            // Entries are filled from the front, so the first one with facility number 0 ends the
            // list.
            if (epcrf_word(entry + CF_FACNUM) == 0)
                break;
            if (epcrf_word(entry + CF_FACNUM) == reg.facility() &&
                epc::field_text(reinterpret_cast<char *>(entry + CF_VERSION), 12) == reg.version()) {
                index = i;
                break;
            }
        }
        if (index < 0)
            continue;
        const uint32_t prores_count = epcrf_word(c->record + COL_PRORES_COUNT);
        // A count of 0 means no restriction by user. Otherwise one of the listed names must equal
        // the process's user in all 8 bytes.
        if (prores_count > 0) {
            if (!c->prores_loaded) {
                bool ok = false;
                c->prores = load_records<epccdf_prores>(c, prores_count, epcrf_word(c->record + COL_PRORES_OFFSET), &ok);
                // The loaded mark stays unset after a failed read, so this registration is left
                // out and the next one tries again.
                if (!ok)
                    continue;
                c->prores_loaded = true;
            }
            bool user = false;
            for (const epccdf_prores &p : c->prores)
                if (std::memcmp(p.proc_res, rt->pro + PRO_USER, 8) == 0)
                    user = true;
            if (!user)
                continue;
        }
        const uint32_t regid_count = epcrf_word(c->record + COL_REGID_COUNT);
        if (regid_count > 0) {
            if (!c->regids_loaded) {
                bool ok = false;
                c->regids = load_records<epccdf_regid>(c, regid_count, epcrf_word(c->record + COL_REGID_OFFSET), &ok);
                if (!ok)
                    continue;
                c->regids_loaded = true;
            }
            bool met_all = true, named = false, included_now = false;
            for (const epccdf_regid &r : c->regids) {
                // A condition on a `cf_num` is not evaluated here. It is only remembered on the
                // collection and weighed once all the records have been seen.
                if (r.cf_num != 0) {
                    c->cf_conditions = true;
                    met_all = false;
                    continue;
                }
                if (r.kind == 1)
                    continue;
                // This record asks for a particular id. `named` notes that its facility is
                // registered in this process, and only an id in state 2 with equal text includes
                // the registration.
                met_all = false;
                for (Registration &other : rt->fac)
                    if (other.slot && other.facility() == uint32_t(r.facnum)) {
                        named = true;
                        if (!other.regid)
                            continue;
                        const uint8_t *rid = epcrf_address(&epcgridcxt, other.regid, EPC_RID_SIZE);
                        if (rid && epcrf_word(rid + RID_STATE) == 2 &&
                            epc::field_text(reinterpret_cast<const char *>(rid + RR_TEXT), 256) ==
                                epc::field_text(r.regid, 256))
                            included_now = true;
                    }
                if (included_now)
                    break;
            }
            // Without a matching id there are two other ways in: every record was of kind 1, or no
            // record named a registered facility and a `cf_num` condition exists. A lone `cf_num`
            // record therefore includes the registration, while a record naming a registered
            // facility under a different id excludes it.
            if (!included_now && !(met_all || (!named && c->cf_conditions)))
                continue;
        }
        if (write) {
            // A failed merge is logged and drops this registration only. A failed id record below
            // is logged too, but the registration stays included because its flags are already on.
            if (epcstatus *st = merge_flags(true, &reg, c->entry(index), c, index)) {
                epcerrlog(246, epcst_first(st));
                epcst_free(st);
                continue;
            }
            if (const int32_t rc = write_fac_regids(rt, c, &reg))
                epcerrlog(rc);
        }
        included = true;
    }
    return included;
}

// Walks the active registry records and joins those that fit, until the list ends or five
// collections are open. Both endings return null; other errors are handed to the caller.
epcstatus *join_registered(Runtime *rt, Registration *only)
{
    uint8_t *record = nullptr;
    for (;;) {
        if (rt->open_count > 5)
            return nullptr;
        epcstatus *st = epccol_next_active(&epcgcolcxt, &record);
        if (st) {
            // Status -1 is the end of the list. With five collections open, any other status is
            // dropped as well, since nothing more could be joined.
            if (epcst_first(st) == -1 || rt->open_count == 5) {
                epcst_free(st);
                return nullptr;
            }
            return st;
        }
        const uint32_t id = epcrf_word(record + COL_ID);
        bool joined = false;
        int free_slot = -1;
        for (int i = 0; i < 5; ++i) {
            // The ids in the process record tell which collections are already joined. Word i
            // belongs to slot i, and the two are set and cleared together.
            if (epcrf_word(rt->pro + PRO_COLS + 4 * i) == id)
                joined = true;
            if (!rt->slots[i] && free_slot < 0)
                free_slot = i;
        }
        if (joined || free_slot < 0)
            continue;
        auto *c = new (std::nothrow) Collection;
        if (!c)
            return epcst_add(nullptr, 15);
        std::memcpy(c->record, record, EPC_COL_SIZE);
        c->registry_id = id;
        c->path = epc::field_text(reinterpret_cast<char *>(c->record + COL_NAME), 255);
        // The order of the tests is essential: join_test may open the definition file, so both
        // paths have to pass first. The definition file is closed below because free_collection
        // does not do it.
        if (!inside_cdf_directory(c->cdf_path()) || !inside_cdf_directory(c->dat_path()) ||
            !join_test(rt, c, only, false)) {
            sepcffclose(c->definition);
            free_collection(c);
            continue;
        }
        if (epcstatus *start = start_process(rt, c)) {
            sepcffclose(c->definition);
            free_collection(c);
            return start;
        }
        c->data = sepcffopen(c->dat_path().c_str(), "ab+");
        if (!c->data) {
            sepcffclose(c->definition);
            --rt->writing;
            free_collection(c);
            return epcst_add(nullptr, 55);
        }
        // The second pass switches events on only after the process record is written and the data
        // file is open, so the buffer has a file to go to.
        join_test(rt, c, only, true);
        rt->slots[free_slot] = c;
        epcrf_set_word(rt->pro + PRO_COLS + 4 * free_slot, id);
        ++rt->open_count;
        c->active = true;
    }
}

// Leaves collections whose state is no longer 3 before looking for new ones, so the slots they
// held can be used again in the same call.
epcstatus *refresh_registered(Runtime *rt)
{
    for (Collection *c : rt->slots) {
        if (!c)
            continue;
        uint8_t *record = nullptr;
        if (epcstatus *st = epccol_get(&epcgcolcxt, c->registry_id, &record))
            return epcst_add(st, 124);
        if (epcrf_word(record + COL_STATE) != 3)
            if (const int32_t rc = leave(rt, c, 0))
                return epcst_add(nullptr, rc);
    }
    for (Registration &reg : rt->fac)
        if (reg.slot)
            if (epcstatus *st = join_registered(rt, &reg))
                return st;
    return nullptr;
}

// Takes the process out of a collection and frees it; `c` must not be used afterwards. Events are
// switched off first, then the process end record is written and the buffer flushed while the
// files are still open, and only then are the files closed and the slot or list entry removed.
int32_t leave(Runtime *rt, Collection *c, int32_t status)
{
    c->active = false;
    // No other collection is writing, so nobody else needs the flags: they are simply cleared and
    // the masks released.
    if (rt->writing <= 1) {
        for (Registration &reg : rt->fac) {
            if (!reg.slot)
                continue;
            const int32_t n = reg.last_flag();
            for (int32_t e = 1; e <= n; ++e) {
                reg.flags()[e] = 0;
                if (reg.caller)
                    reg.caller[e] = 0;
            }
            core_free(reg.masks);
            reg.masks = nullptr;
        }
    } else {
        for (Registration &reg : rt->fac) {
            if (!reg.slot)
                continue;
            const int32_t n = reg.last_flag();
            // The bits of this collection cannot just be taken out, because another may have asked
            // for the same ones. The flags are rebuilt from the others instead: if this collection
            // wanted 3 for an event and another wants 1, the flag ends up as 1.
            std::vector<int32_t> merged(size_t(n + 1), 0);
            auto add = [&](Collection *other) {
                if (other == c || !other->active)
                    return;
                for (int i = 0; i < 5; ++i) {
                    uint8_t *entry = other->entry(i);
                    if (epcrf_word(entry + CF_FACNUM) == 0)
                        break;
                    // Entries whose event flags were never loaded were not merged either, so they
                    // add nothing.
                    if (epcrf_word(entry + CF_VENDOR) == reg.vendor() &&
                        epcrf_word(entry + CF_FACNUM) == reg.facility() && other->event_flags[i])
                        for (int32_t e = 1; e <= n && e <= other->event_flags[i]->n; ++e)
                            merged[size_t(e)] |= other->event_flags[i]->eventflag[e];
                }
            };
            for (Collection *o : rt->slots)
                if (o)
                    add(o);
            for (Collection *o = rt->adhoc; o; o = o->next)
                add(o);
            for (int32_t e = 1; e <= n; ++e) {
                reg.flags()[e] = merged[size_t(e)];
                if (reg.caller)
                    reg.caller[e] = merged[size_t(e)];
            }
        }
    }
    if (c->started && c->definition) {
        sepcttime now;
        sepct_seconds(&now);
        epccdf_process_end end = {CDF_PROCESS_END, rt->pid, now.seconds, now.millis};
        uint8_t bytes[16];
        epccdf_encode(&end, bytes, sizeof bytes);
        append_record(rt, c, c->definition, bytes, 16, nullptr, 0, nullptr, 0);
    }
    if (c->fill > 0 && c->data)
        flush_buffer(rt, c, c->data);
    core_free(c->buffer);
    c->buffer = nullptr;
    c->fill = 0;
    int32_t rc = 0;
    if (status != 0 && c->definition) {
        uint8_t word[4];
        epc::put_be32(word, status);
        if (::pwrite(sepcffhandle(c->definition), word, 4, 39) != 4)
            rc = 66;
    }
    sepcffclose(c->data);
    sepcffclose(c->definition);
    c->data = c->definition = nullptr;
    bool registered = false;
    for (int i = 0; i < 5; ++i)
        if (rt->slots[i] == c) {
            rt->slots[i] = nullptr;
            epcrf_set_word(rt->pro + PRO_COLS + 4 * i, 0);
            registered = true;
        }
    // A collection found in no slot is an ad hoc one and has to come off that list before it is
    // freed.
    if (!registered)
        unlink_from(&rt->adhoc, c);
    --rt->open_count;
    if (c->started)
        --rt->writing;
    free_collection(c);
    return rc;
}

void close_all(Runtime *rt)
{
    // leave() clears the slot itself, and in the loop below it unlinks the head of the list, which
    // is what brings that loop to its end.
    for (Collection *&c : rt->slots)
        if (c)
            leave(rt, c, 0);
    while (rt->adhoc)
        leave(rt, rt->adhoc, 0);
    // Parked collections have no open files and no buffer, so freeing their memory is all that
    // remains.
    while (Collection *c = rt->parked) {
        rt->parked = c->next;
        free_collection(c);
    }
}

} // namespace vur

using namespace vur;

extern "C" {

// The returned status is always null; the outcome is in `found`. `entry` ends at the match, at the
// first empty entry, or at the fifth when all are taken by others, and `index` is set only on a
// match.
epcstatus *epccol_find_facility(uint8_t *slot, uint8_t *record, uint8_t **entry, int32_t *found, int32_t *index)
{
    *found = 0;
    for (int32_t i = 0; i < 5; ++i) {
        uint8_t *e = record + COL_FACS + i * COL_FAC_SIZE;
        *entry = e;
        if (epcrf_word(e + CF_FACNUM) == 0)
            return nullptr;
        if (epcrf_word(e + CF_FACNUM) == epcrf_word(slot + PF_FACNUM) &&
            std::strncmp(reinterpret_cast<char *>(e + CF_VERSION), reinterpret_cast<char *>(slot + PF_VERSION), 12) == 0) {
            *found = 1;
            *index = i;
            return nullptr;
        }
    }
    return nullptr;
}

epcstatus *epccol_merge_flags(int32_t merge_items, void *registration, uint8_t *entry, uint8_t *, void *state,
                              int32_t index, sepcffile **definition)
{
    auto *c = static_cast<Collection *>(state);
    if (index < 0 || index > 4)
        return epcst_add(nullptr, 127);
    // The caller's open handle is adopted only when the collection has none. Afterwards both hold
    // the collection's handle, even after a failed merge, so it must be closed just once.
    if (definition && *definition && !c->definition)
        c->definition = *definition;
    epcstatus *st = merge_flags(merge_items == 1, static_cast<Registration *>(registration), entry, c, index);
    if (definition)
        *definition = c->definition;
    return st;
}

// Starts an ad hoc collection at `path`. A definition file already there is joined when it names
// the same `fdf`; otherwise both files are made anew. Arguments are checked before the collection
// exists, so those returns have nothing to undo, while later failures collect in `rc` for the
// cleanup at the end.
int32_t vur_collect(int32_t, int32_t vendor, int32_t facility, const char *version, const int32_t *event_flags,
                    const char *path, const char *fdf, int32_t *flags, int32_t size_limit)
{
    Runtime *rt = runtime();
    if (const int32_t rc = check_facility_call(rt, facility, version))
        return rc;
    Registration *reg = find_registration(rt, vendor, facility, version);
    if (!reg)
        return 58;
    if (!path || !*path)
        return 60;
    if (!fdf || !*fdf)
        return 61;
    if (adhoc_by_path(rt->adhoc, path))
        return 62;
    // A collection path names both files; longer than its field, it would be cut in one and
    // not the other.
    if (std::strlen(path) > 250)
        return 60;
    Collection *c = new_adhoc(rt, path);
    if (!c)
        return 15;
    c->size_limit = size_limit;
    // The program's array receives merged flags during this call only.
    LentFlags lent(reg, flags);
    const std::string cdf = c->path + ".cdf", dat = c->path + ".dat";
    epc::put_field(reinterpret_cast<char *>(c->record + COL_CDF), 255, cdf.c_str());
    epc::put_field(reinterpret_cast<char *>(c->record + COL_DAT), 256, dat.c_str());
    int32_t rc = 0;
    bool reuse = false;
    // This mode does not create the file, so a missing one simply leads to the branch that makes
    // it.
    if ((c->definition = sepcffopen(cdf.c_str(), "rb+"))) {
        for (;;) {
            void *r = epccdfread(c->definition);
            if (r == EPC_END || !r)
                break;
            int32_t type;
            std::memcpy(&type, r, 4);
            // The facility file name recorded at creation decides whether the existing collection
            // can be shared.
            if (type == CDF_FFACFIL && epc::field_text(static_cast<epccdf_ffacfil *>(r)->fac_file, 256) == fdf)
                reuse = true;
            core_free(r);
            if (reuse)
                break;
        }
        // Closed here because the branch below opens the same name again and would otherwise lose
        // this handle.
        if (!reuse) {
            sepcffclose(c->definition);
            c->definition = nullptr;
        }
    }
    if (reuse) {
        if (sepcffseek(c->definition, 0, 2) != 0)
            rc = 68;
        else if (!(c->data = sepcffopen(dat.c_str(), "ab+")))
            rc = 55;
    } else {
        // Made anew: an older, longer file of that name is cut first, or its tail would stay
        // behind the new records.
        c->definition = sepcffopen(cdf.c_str(), "wb+");
        if (!c->definition)
            rc = 65;
        else if (::ftruncate(sepcffhandle(c->definition), 0) != 0 || sepcfchmodrw(cdf.c_str()) != 0)
            rc = 56;
        else if (epcver_write(c->definition, nullptr) != 0)
            rc = 90;
        if (rc == 0) {
            epccdf_col col;
            std::memset(&col, 0, sizeof col);
            col.type = CDF_COL;
            std::string name = c->path;
            // The name is the last part of the path without its extension: "/data/run.1" becomes
            // "run". The full path is stored beside it.
            const size_t slash = name.find_last_of("/\\");
            if (slash != std::string::npos)
                name = name.substr(slash + 1);
            const size_t dot = name.find_last_of('.');
            if (dot != std::string::npos)
                name = name.substr(0, dot);
            epc::put_field(col.col_name, sizeof col.col_name, name.c_str());
            epc::put_field(col.path, sizeof col.path, c->path.c_str());
            core_date_record now;
            core_current_date(&now);
            sepcttime t;
            sepct_seconds(&t);
            col.ns_time = epcdate{now.year, now.month, now.day, now.hour, now.minute, now.second};
            col.ns_fraction = t.millis;
            // At creation the end time is set equal to the start time.
            col.e_time = col.ns_time;
            col.e_fraction = t.millis;
            epcst_free(sepct_epoch_date(&col.base_time));
            col.units = 1000;
            std::memcpy(col.sched_by, rt->pro + PRO_USER, 8);
            col.maxcdf_filesize = size_limit;
            epccdf_ffacfil ff;
            std::memset(&ff, 0, sizeof ff);
            ff.type = CDF_FFACFIL;
            epc::put_field(ff.fac_file, sizeof ff.fac_file - 1, fdf);
            sepcffile *source = nullptr;
            // The facility file's name is written before its contents are copied in behind it. A
            // later vur_collect compares this name, and load_definitions finds the copied facility
            // records.
            if (epccdfwrite(&col, c->definition) != 0 || epccdfwrite(&ff, c->definition) != 0)
                rc = 66;
            else if (epcfdfopen(fdf, &source) != 0)
                rc = 67;
            else {
                rc = epcfappend(c->definition, source);
                sepcffclose(source);
            }
            if (rc == 0 && sepcffseek(c->definition, 0, 2) != 0)
                rc = 68;
        }
        if (rc == 0) {
            // The new data file must begin with a version record: the appender starts its first
            // walk over the event records at byte 35.
            c->data = sepcffopen(dat.c_str(), "wb+");
            if (!c->data)
                rc = 64;
            else if (::ftruncate(sepcffhandle(c->data), 0) != 0 || sepcfchmodrw(dat.c_str()) != 0)
                rc = 55;
            else if (epcver_write(c->data, nullptr) != 0)
                rc = 90;
        }
    }
    if (rc == 0)
        rc = load_and_start(rt, c, reg, event_flags);
    if (rc != 0) {
        if (c->started)
            --rt->writing;
        // Closes the handles and frees the collection; files created up to this point stay on
        // disk.
        remove_adhoc(rt, c);
    }
    return rc;
}

// Connects to a collection that already exists. An open one returns 0 at once, a parked one has
// its files and buffer restored, and otherwise the definition file is read and the process started
// in it.
int32_t vur_bind(int32_t, int32_t vendor, int32_t facility, const char *version, const char *path)
{
    Runtime *rt = runtime();
    if (!rt)
        return 58;
    if (!path || !*path)
        return 60;
    if (adhoc_by_path(rt->adhoc, path))
        return 0;
    Registration *reg = version ? find_registration(rt, vendor, facility, version) : nullptr;
    if (!reg)
        return 58;
    // The idle count rises by one with each vur_flush that finds the buffer empty; 20 such calls
    // make a collection ready for parking.
    park_idle(rt, 20);
    const std::string cdf = std::string(path) + ".cdf", dat = std::string(path) + ".dat";
    if (Collection *c = adhoc_by_path(rt->parked, path)) {
        // The flags and the record survived parking, so no definitions are loaded and no second
        // process record is written. Only what park() released is obtained again.
        unlink_from(&rt->parked, c);
        append_to(&rt->adhoc, c);
        ++rt->open_count;
        int32_t rc = 0;
        if (!(c->definition = sepcffopen(cdf.c_str(), "ab+")))
            rc = 56;
        else if (!(c->data = sepcffopen(dat.c_str(), "ab+")))
            rc = 55;
        else if (!(c->buffer = static_cast<uint8_t *>(core_alloc_zeroed(size_t(c->capacity)))))
            rc = 15;
        if (rc != 0) {
            if (c->started)
                --rt->writing;
            remove_adhoc(rt, c);
        }
        return rc;
    }
    if (std::strlen(path) > 250)
        return 60;
    Collection *c = new_adhoc(rt, path);
    if (!c)
        return 15;
    epc::put_field(reinterpret_cast<char *>(c->record + COL_CDF), 255, cdf.c_str());
    epc::put_field(reinterpret_cast<char *>(c->record + COL_DAT), 256, dat.c_str());
    int32_t rc = 0;
    // The definition file must exist: this mode does not create one, and a missing file gives 56.
    if (!(c->definition = sepcffopen(cdf.c_str(), "rb+")))
        rc = 56;
    else if (!(c->data = sepcffopen(dat.c_str(), "ab+")))
        rc = 55;
    else
        rc = load_and_start(rt, c, reg, nullptr);
    if (rc != 0) {
        if (c->started)
            --rt->writing;
        remove_adhoc(rt, c);
    }
    return rc;
}

// Finds only open ad hoc collections; a parked or unknown path gives 30. The caller's array is
// lent for the call, so leave() stores there the flags that remain wanted by other collections.
int32_t vur_cancel(int32_t, int32_t vendor, int32_t facility, const char *version, const char *path, int32_t *flags)
{
    Runtime *rt = runtime();
    if (!rt)
        return 58;
    if (!path || !*path)
        return 60;
    Collection *c = adhoc_by_path(rt->adhoc, path);
    if (!c)
        return 30;
    Registration *reg = version ? find_registration(rt, vendor, facility, version) : nullptr;
    if (!reg)
        return 58;
    LentFlags lent(reg, flags);
    return leave(rt, c, 0);
}

// Writes out the ad hoc collections' buffers and ages the quiet ones. A collection whose flush
// fails is left with that error, and the call still goes on and returns 0.
int32_t vur_flush(void)
{
    Runtime *rt = runtime();
    if (!rt)
        return 58;
    for (Collection *c = rt->adhoc, *next; c; c = next) {
        // Taken before the flush, since leave() frees the collection.
        next = c->next;
        if (c->fill == 0)
            ++c->idle;
        else if (const int32_t rc = flush_buffer(rt, c, c->data))
            leave(rt, c, rc);
    }
    // Parked collections age before more are parked, so none is counted twice in one call. One
    // parked at 20 reaches 100 after 80 further calls and is then freed.
    for (Collection *c = rt->parked; c; c = c->next)
        ++c->idle;
    park_idle(rt, 20);
    for (Collection **at = &rt->parked; *at;) {
        Collection *c = *at;
        if (c->idle >= 100) {
            *at = c->next;
            if (c->started)
                --rt->writing;
            free_collection(c);
        } else {
            // The link advances only past a collection that stays; after a removal it already
            // points at the next one.
            at = &c->next;
        }
    }
    return 0;
}
}
