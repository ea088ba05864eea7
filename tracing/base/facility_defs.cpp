// Facility definition files: the facility-info structure that holds a whole definition, its
// writer (epcsf_create_facility), its reader with the record-order rules
// (epcsfgf_get_fac_def), the dump and the freeing of the structure.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "epcbase.h"
#include "os_internal.h"

namespace {

// Accepts the VERSION type 0 and the definition types 8 to 16. Collection types such as 1 or 17
// and the _NEW types 18 to 26 give false.
bool is_definition_type(int32_t type)
{
    return type == 0 || (type >= 8 && type <= 16);
}

template <typename T> T *copy_record(const void *record)
{
    T *copy = static_cast<T *>(core_alloc(sizeof(T)));
    if (copy)
        std::memcpy(copy, record, sizeof(T));
    return copy;
}

// Whether a record of type `type` may follow one of type `previous` (-1 at the start).
bool in_order(int32_t previous, int32_t type)
{
    // A sequence that passes is 0, 8, 9, 10, 12, 12, 11, 14, 15, 16, 13. Types 0, 8, 9 and 10 can
    // each occur only once, because each needs the one before it directly in front.
    switch (type) {
    case 0: return previous == -1;
    case 8: return previous == 0;
    case 9: return previous == 8;
    case 10: return previous == 9;
    case 12: return previous == 10 || previous == 12;
    // An event may follow the item flags directly, so a definition without items is accepted. An
    // item (12) is refused once an event has been seen, so all items come before the first event.
    case 11:
    case 16: return previous == 10 || previous == 12 || previous == 11 || previous == 16 || (previous >= 13 && previous <= 15);
    // Links are tied to their event's kind: 13 belongs to a point event (16), while 14 and 15
    // belong to an event of type 11. Once a 15 has been seen, no further 14 is accepted for that
    // event.
    case 13: return previous == 16 || previous == 13;
    case 14: return previous == 11 || previous == 14;
    case 15: return previous == 11 || previous == 14 || previous == 15;
    default: return false;
    }
}

// Stores entry at index count and a null after it, so the list stays null-ended after every
// append. On failure the entry is not stored and still belongs to the caller.
epcstatus *append_to(void ***list, int32_t *capacity, int32_t count, int32_t maximum, void *entry)
{
    // Passing count + 1 as the index asks for count + 2 places, the second for the closing null.
    // With a maximum of 128 a list therefore holds at most 127 entries.
    if (epcstatus *st = epcsfgf_grow_list(count + 1, capacity, sizeof(void *), maximum, reinterpret_cast<void **>(list)))
        return st;
    (*list)[count] = entry;
    (*list)[count + 1] = nullptr;
    return nullptr;
}

// Counts up to the closing null; a null list has length 0. The link lists of an event need this
// because epcsfevent keeps their capacities but no counts.
size_t list_length(void **list)
{
    size_t n = 0;
    while (list && list[n])
        ++n;
    return n;
}

} // namespace

extern "C" {

int32_t epcfdfopen(const char *name, sepcffile **out)
{
    *out = sepcffopen(name, "rb");
    return *out ? 0 : 67;
}

// Passes EPC_END and null through from epccdfread. A record of a type outside the definition set
// is freed here and also becomes null, so callers must test for both values before they touch the
// record.
void *epcfdfread(sepcffile *file)
{
    void *record = epccdfread(file);
    if (record == EPC_END || !record)
        return record;
    int32_t type;
    // Every record structure begins with its int32_t type, so the first four bytes tell which
    // structure to cast to.
    std::memcpy(&type, record, 4);
    if (!is_definition_type(type)) {
        core_free(record);
        return nullptr;
    }
    return record;
}

// Prints the records in file order without applying in_order, so a file that epcsfgf_get_fac_def
// refuses for its order can still be dumped.
int32_t epcfdfdump(const char *name)
{
    sepcffile *file = nullptr;
    if (epcfdfopen(name, &file) != 0)
        return 67;
    for (;;) {
        void *record = epcfdfread(file);
        if (record == EPC_END || !record)
            break;
        int32_t type;
        std::memcpy(&type, record, 4);
        using epc::field_text;
        switch (type) {
        case 0: {
            auto *r = static_cast<epccdf_version *>(record);
            std::printf("VERSION rec,type :%d\nfile_version:%d\nepc_version:%s\n", r->type, r->file_version,
                        field_text(r->vur_version, 11).c_str());
            std::printf("created by:%s\n", field_text(r->created_by, 8).c_str());
            break;
        }
        case 8: {
            auto *r = static_cast<epcfdf_fac *>(record);
            std::printf("FDF_FAC rec, fac_name:%s\n fac_ver:%s\n", field_text(r->fac_name, 20).c_str(),
                        field_text(r->fac_ver, 11).c_str());
            std::printf("class:%s\n fac_num:%d\n vendor:%d\n", field_text(r->class_name, 20).c_str(), r->fac_num, r->vendor);
            std::printf(" comment: %s\n", field_text(r->comment, 256).c_str());
            break;
        }
        case 9: std::printf("FDF_EVENTFLAGS rec, fac_num:%d\n", static_cast<epcfdf_eventflags *>(record)->fac_num); break;
        case 10: std::printf("FDF_ITEMFLAGS rec, fac_num:%d\n", static_cast<epcfdf_itemflags *>(record)->fac_num); break;
        case 11:
        case 16: {
            auto *r = static_cast<epcfdf_eve *>(record);
            std::printf("FDF_EVE rec, eve_name:%s\n eve_num:%d\n", field_text(r->eve_name, 16).c_str(), r->eve_num);
            std::printf("fac_num:%d\n event_header:%s\n", r->fac_num, field_text(r->event_header, 16).c_str());
            std::printf(" comment: %s\n", field_text(r->comment, 256).c_str());
            break;
        }
        case 12: {
            auto *r = static_cast<epcfdf_item *>(record);
            std::printf("FDF_ITEM rec, ite_name:%s\n ite_num:%d\n", field_text(r->ite_name, 16).c_str(), r->ite_num);
            std::printf("fac_num:%d\n ite_header:%s\n", r->fac_num, field_text(r->ite_header, 16).c_str());
            std::printf("ite_type:%d\n ite_usage:%d\n", r->ite_type, r->ite_usage);
            std::printf("ite_width:%d\n ite_size:%d\n ite_char:%d\n", r->ite_width, r->ite_size, r->ite_char);
            std::printf(" comment: %s\n", field_text(r->comment, 256).c_str());
            break;
        }
        // Only 13, 14 and 15 arrive here, since epcfdfread lets no other remaining type through;
        // all three share the epcfdf_eite layout.
        default: {
            auto *r = static_cast<epcfdf_eite *>(record);
            std::printf("FDF_EITE rec, type: %d\nfac_num:%d\n eve_num:%d\n", r->type, r->fac_num, r->eve_num);
            std::printf("ite_num:%d\n ite_position:%d\n", r->ite_num, r->ite_position);
            break;
        }
        }
        core_free(record);
    }
    return sepcffclose(file);
}

// Leaves *out open just behind the VERSION record on success. On each failure the handle is closed
// and *out is null, so the caller has nothing to close.
int32_t epcsf_create_fdf(const char *name, sepcffile **out)
{
    *out = sepcffopen(name, "wb+");
    if (!*out)
        return 83;
    if (sepcfchmodrw(name) != 0) {
        sepcffclose(*out);
        *out = nullptr;
        return 67;
    }
    // VERSION has to be the first record, because in_order accepts nothing but type 0 at the
    // start.
    if (const int32_t rc = epcver_write(*out, nullptr)) {
        sepcffclose(*out);
        *out = nullptr;
        return rc;
    }
    return 0;
}

// Writes the records in the order that in_order demands on reading. The caller's structures are
// changed on the way: the facility's fac_num is copied into every record written, and links also
// get their event number and position.
epcstatus *epcsf_create_facility(epcsffacinfo *info)
{
    if (!info || !info->file_name || !info->facility || !info->event_flags || !info->item_flags)
        return epcst_add(nullptr, 93);
    // Opening for reading serves as the existence test. It must come before epcsf_create_fdf,
    // whose "wb+" mode would empty an existing file.
    if (sepcffile *existing = sepcffopen(info->file_name, "rb")) {
        sepcffclose(existing);
        return epcst_add(nullptr, 352);
    }
    sepcffile *file = nullptr;
    if (epcsf_create_fdf(info->file_name, &file) != 0)
        return epcst_add(nullptr, 83);
    const int32_t fac_num = info->facility->fac_num;
    int32_t rc = epccdfwrite(info->facility, file);
    if (rc == 0) {
        info->event_flags->fac_num = fac_num;
        rc = epccdfwrite(info->event_flags, file);
    }
    if (rc == 0) {
        info->item_flags->fac_num = fac_num;
        rc = epccdfwrite(info->item_flags, file);
    }
    for (int32_t i = 0; rc == 0 && info->items && info->items[i]; ++i) {
        info->items[i]->fac_num = fac_num;
        rc = epccdfwrite(info->items[i], file);
    }
    int32_t written = 0;
    for (int32_t i = 0; rc == 0 && info->events && info->events[i] && written < info->event_count + 1; ++i) {
        epcsfevent *entry = info->events[i];
        const int32_t eve = entry->event->eve_num;
        // The flag table has 257 entries, so the range test has to precede the lookup. An event
        // whose flag is 0 is left out together with its links and does not count as written.
        if (eve < 0 || eve > 256 || info->event_flags->eventflag[eve] == 0)
            continue;
        entry->event->fac_num = fac_num;
        rc = epccdfwrite(entry->event, file);
        ++written;
        // The first list goes out before the second, since 14 may not follow 15. A point event
        // with 13 links needs an empty second list, as a 15 after a 13 is refused on reading.
        for (epcfdf_eite **list : {entry->first, entry->second}) {
            for (int32_t k = 0; rc == 0 && list && list[k]; ++k) {
                list[k]->fac_num = fac_num;
                list[k]->eve_num = eve;
                // Positions restart in each list: three links in first and two in second get 0, 1,
                // 2 and 0, 1.
                list[k]->ite_position = k;
                rc = epccdfwrite(list[k], file);
            }
        }
    }
    sepcffclose(file);
    // A partly written file left in place would make the next call for this name return 352.
    if (rc != 0) {
        sepcfunlink(info->file_name);
        return epcst_add(nullptr, rc);
    }
    return nullptr;
}

// Makes room for entry index in a list from std::realloc. A null list starts at a quarter of the
// maximum, whatever *capacity says, and grows by doubling; maximum must be at least 4, because a
// start of 0 would never grow.
epcstatus *epcsfgf_grow_list(int32_t index, int32_t *capacity, size_t entry_size, int32_t maximum, void **list)
{
    if (*list && index + 1 <= *capacity)
        return nullptr;
    int32_t wanted = *list ? *capacity * 2 : maximum / 4;
    while (wanted < index + 1)
        wanted *= 2;
    // With a maximum of 512 the sizes are 128, 256 and 512. Index 512 needs 513 places, so wanted
    // becomes 1024 and the call ends with 63, the list unchanged.
    if (wanted > maximum) {
        std::printf("\n      ERROR: Max list size exceeded");
        return epcst_add(nullptr, 63);
    }
    void *grown = std::realloc(*list, size_t(wanted) * entry_size);
    // The old block and *capacity stay valid here, so the caller can still free what it has
    // gathered.
    if (!grown)
        return epcst_add(nullptr, 234);
    // Only the added part is cleared; the entries already there are kept.
    std::memset(static_cast<char *>(grown) + size_t(*list ? *capacity : 0) * entry_size, 0,
                size_t(wanted - (*list ? *capacity : 0)) * entry_size);
    *list = grown;
    *capacity = wanted;
    return nullptr;
}

// Expects the lists in info to be null, because appending starts at index 0. On an error the
// records read so far stay in info and are released by epcsfff_free_facinfo.
epcstatus *epcsfgf_get_fac_def(epcsffacinfo *info)
{
    if (!info)
        return epcst_add(nullptr, 93);
    sepcffile *file = nullptr;
    if (epcfdfopen(info->file_name, &file) != 0)
        return epcst_add(nullptr, 67);
    int32_t previous = -1;
    epcstatus *st = nullptr;
    int32_t items = 0, events = 0;
    epcsfevent *current = nullptr;
    for (;;) {
        void *record = epcfdfread(file);
        if (record == EPC_END || !record)
            break;
        int32_t type;
        std::memcpy(&type, record, 4);
        if (!in_order(previous, type)) {
            core_free(record);
            // The two types go in as they are: a previous VERSION record is type 0.
            st = epcst_add(nullptr, 63);
            // When memory is short, epcst_add returns the fallback list with 15 first and 63
            // second. The test then keeps the types from overwriting the 63.
            if (st->code[1] == 0 && st->code[2] == 0) {
                st->code[1] = previous;
                st->code[2] = type;
            }
            break;
        }
        previous = type;
        switch (type) {
        case 0: core_free(record); break;
        case 8: info->facility = static_cast<epcfdf_fac *>(record); break;
        case 9: info->event_flags = static_cast<epcfdf_eventflags *>(record); break;
        case 10: info->item_flags = static_cast<epcfdf_itemflags *>(record); break;
        case 12:
            st = append_to(reinterpret_cast<void ***>(&info->items), &info->items_capacity, items, 512, record);
            if (!st)
                ++items;
            break;
        case 11:
        case 16: {
            auto *entry = static_cast<epcsfevent *>(std::calloc(1, sizeof(epcsfevent)));
            if (!entry) {
                st = epcst_add(nullptr, 234);
                break;
            }
            // From here the entry owns the record, and both are freed together.
            entry->event = static_cast<epcfdf_eve *>(record);
            st = append_to(reinterpret_cast<void ***>(&info->events), &info->events_capacity, events, 128, entry);
            if (st) {
                core_free(entry->event);
                std::free(entry);
                // Cleared because the cleanup below the switch would otherwise free a type 16
                // record a second time.
                record = nullptr;
                break;
            }
            ++events;
            current = entry;
            break;
        }
        default: {
            // current is set by now, since in_order admits a link only after an event or another
            // link. Type 15 goes to the second list, 13 and 14 to the first.
            const bool second = type == 15;
            epcfdf_eite ***list = second ? &current->second : &current->first;
            int32_t *capacity = second ? &current->second_capacity : &current->first_capacity;
            st = append_to(reinterpret_cast<void ***>(list), capacity, int32_t(list_length(reinterpret_cast<void **>(*list))),
                           128, record);
            break;
        }
        }
        // An item or link that append_to refused belongs to no list yet, so it is freed here.
        if (st) {
            if (record && type == 12)
                core_free(record);
            else if (record && type >= 13)
                core_free(record);
            break;
        }
    }
    sepcffclose(file);
    // The counts are stored on failure too and match the entries held in the lists.
    info->item_count = items;
    info->event_count = events;
    return st;
}

// Records go back through core_free, while the lists and event entries come from std::realloc and
// std::calloc and need std::free. The file name is left alone. Pointers, counts and capacities are
// reset, so info can be filled again.
epcstatus *epcsfff_free_facinfo(epcsffacinfo *info)
{
    if (!info)
        return epcst_add(nullptr, 93);
    core_free(info->facility);
    core_free(info->event_flags);
    core_free(info->item_flags);
    info->facility = nullptr;
    info->event_flags = nullptr;
    info->item_flags = nullptr;
    // The loops follow the closing nulls, not the counts, so the stored counts need not be right
    // for everything to be freed.
    for (int32_t i = 0; info->items && info->items[i]; ++i)
        core_free(info->items[i]);
    std::free(info->items);
    info->items = nullptr;
    info->item_count = 0;
    info->items_capacity = 0;
    for (int32_t i = 0; info->events && info->events[i]; ++i) {
        epcsfevent *entry = info->events[i];
        core_free(entry->event);
        // The links and their lists go before the entry, which holds the only pointers to them
        // here.
        for (epcfdf_eite **list : {entry->first, entry->second}) {
            for (int32_t k = 0; list && list[k]; ++k)
                core_free(list[k]);
            std::free(list);
        }
        std::free(entry);
    }
    std::free(info->events);
    info->events = nullptr;
    info->event_count = 0;
    info->events_capacity = 0;
    return nullptr;
}
}
