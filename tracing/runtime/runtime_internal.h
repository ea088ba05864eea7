// The per-thread runtime context and the collection states of the tracing runtime, shared by
// its files: runtime.cpp (vur_init, exit), collections.cpp (joining, starting, leaving, ad hoc
// collections), events.cpp (the event calls), contexts.cpp (contexts and cf items),
// regids.cpp (registration ids), appender.cpp (the locked appends to the collection files).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rastoke.h"

namespace vur {

constexpr int32_t kBufferSize = 32768;

// What the runtime keeps beside a facility slot of the process record: the slot's addresses
// in this process stay here, so nothing in the shared file is ever followed as a pointer.
struct Registration {
    uint8_t *slot = nullptr;          // in the shared process record; null = free
    int32_t *caller = nullptr;        // mode 1 array, or one lent by vur_collect and vur_cancel
    epcfdf_itemflag *masks = nullptr; // merged item flags, highest + 1 entries
    epcpronode *nodes = nullptr;      // further registration ids, newest first
    uint32_t regid = 0;               // registry id of the id given at vur_init

    uint32_t vendor() const { return epcrf_word(slot + PF_VENDOR); }
    uint32_t facility() const { return epcrf_word(slot + PF_FACNUM); }
    int32_t highest() const { return int32_t(epcrf_word(slot + PF_HIGHEST)); }
    int32_t *flags() const { return reinterpret_cast<int32_t *>(slot + PF_FLAGS); }
    const char *version() const { return reinterpret_cast<const char *>(slot + PF_VERSION); }
    // Entries of the flag array that mean something: 0 to n, never past 128.
    int32_t last_flag() const { return highest() > 128 ? 128 : highest(); }
};

struct Collection {
    std::string path;
    Collection *next = nullptr;
    bool active = false, started = false, cf_conditions = false;
    int32_t size_limit = 0;
    int32_t idle = 0;
    uint8_t *buffer = nullptr;
    int32_t capacity = kBufferSize, fill = 0, pending = 0;
    int64_t unsynced = 0;  // bytes appended to the data file since writeback was last started
    int64_t known_end = -1; // where the data file's whole records ended after this process's last append
    uint8_t record[EPC_COL_SIZE] = {};  // the collection record, a copy checked once
    uint32_t registry_id = 0;
    epcfdf_eventflags *event_flags[5] = {};
    epcfdf_itemflags *item_flags[5] = {};
    sepcffile *data = nullptr, *definition = nullptr;
    bool prores_loaded = false, regids_loaded = false;
    std::vector<epccdf_prores> prores;
    std::vector<epccdf_regid> regids;

    uint8_t *entry(int i) { return record + COL_FACS + i * COL_FAC_SIZE; }
    std::string cdf_path() const;
    std::string dat_path() const;
};

struct ContextRecord {
    uint32_t accumulated[6];
    int32_t cf[14];
};

struct ContextBlock {
    uint64_t used = 0;
    ContextRecord records[64] = {};
};

struct Runtime {
    uint8_t *pro = nullptr;
    uint32_t pro_id = 0;
    Registration fac[5];
    Collection *slots[5] = {};
    Collection *adhoc = nullptr;
    Collection *parked = nullptr;
    ContextBlock *blocks[64] = {};
    int32_t current_context = 0;
    int32_t writing = 0;
    int32_t open_count = 0;
    uint32_t handle_current = 0, handle_base = 0, handle_limit = 0;
    int32_t pid = 0;
    uint32_t resource_base[7] = {};
    int32_t cf[14] = {};
    char computer[16] = {};
    char os_text[32] = {};
    char nodename[64] = {};
    uint64_t dropped = 0;
};

// The calling thread's runtime context, or null when the thread is not initialised.
Runtime *runtime();
bool disabled();
Registration *find_registration(Runtime *rt, int32_t vendor, int32_t facility, const char *version);

// Collections (collections.cpp).
epcstatus *join_registered(Runtime *rt, Registration *only);
epcstatus *refresh_registered(Runtime *rt);
bool join_test(Runtime *rt, Collection *c, Registration *only, bool write);
epcstatus *start_process(Runtime *rt, Collection *c);
int32_t leave(Runtime *rt, Collection *c, int32_t status);
void close_all(Runtime *rt);
void free_collection(Collection *c);

// Appender (appender.cpp).
int32_t append_record(Runtime *rt, Collection *c, sepcffile *target, const void *p1, int32_t l1, const void *p2,
                      int32_t l2, const void *p3, int32_t l3);
int32_t flush_buffer(Runtime *rt, Collection *c, sepcffile *target);
int32_t write_fac_regid(Runtime *rt, Collection *c, Registration *reg, const uint8_t *regid_record);

// Contexts (contexts.cpp).
ContextRecord *context_record(Runtime *rt, int32_t id);
void resource_snapshot(uint32_t out[7]);

} // namespace vur
