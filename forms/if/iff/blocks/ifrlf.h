// Relations between a master block and its detail blocks: the relation records and their
// properties, lookup by name, and the coordination that clears and populates the details when
// a step changes the master's current record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ifgc.h"

struct ifmi;

enum : int32_t { IFRL_CASCADING = 0, IFRL_ISOLATED = 1, IFRL_NON_ISOLATED = 2 };
inline constexpr uint8_t IFRL_DEFERRED = 0x1, IFRL_AUTOQUERY = 0x2, IFRL_PREVENT_MASTERLESS = 0x4;
// The detail block's persistent flag: its records belong to the master's current record.
inline constexpr uint32_t IFBK_COORDINATED = 0x200000;

struct ifrl {
    int32_t deletion_mode = IFRL_NON_ISOLATED;
    uint8_t flags = 0;
    ifrl *next = nullptr;  // of the same master block
    const char *name = nullptr;
    ifbk *master = nullptr;
    ifbk *detail = nullptr;
};
using hifrl = ifrl *;

// The coordination status of a run (ifxc::coordination_status).
enum : uint8_t { IFRLF_IDLE = 0, IFRLF_CLEARING = 1, IFRLF_POPULATING = 2, IFRLF_CLEARED = 3 };

// Relation properties by number, and the value codes the setter takes.
enum : int32_t {
    IFRLF_RELATION_NAME = 1,
    IFRLF_MASTER_NAME = 2,
    IFRLF_DETAIL_NAME = 3,
    IFRLF_DEFERRED_COORDINATION = 4,
    IFRLF_AUTOQUERY = 5,
    IFRLF_NEXT_RELATION = 6,
    IFRLF_MASTER_DELETES = 7,
    IFRLF_NEXT_DETAIL_RELATION = 8,
    IFRLF_PREVENT_MASTERLESS_OPERATION = 9,
};
enum : int32_t {
    IFRLF_VALUE_SET = 1,
    IFRLF_VALUE_CLEAR = 2,
    IFRLF_VALUE_CASCADING = 3,
    IFRLF_VALUE_ISOLATED = 4,
    IFRLF_VALUE_NON_ISOLATED = 5
};

int32_t ifrlf_find_relation(pifgc c, const char *name, size_t length, int32_t position, const iffm *form, ifbk *block,
                            hifrl *relation, int32_t *found_position, ifbk **found_block);
int32_t ifrlf_relation_property(pifgc c, const char *name, size_t length, hifrl relation, const iffm *form,
                                ifbk *block, int32_t property, char *buffer, size_t size, size_t *out_length);
int32_t ifrlf_set_relation_property(pifgc c, const char *name, size_t length, hifrl relation, const iffm *form,
                                    ifbk *block, int32_t property, int32_t value);
hifrl ifrlf_next_relation(pifgc c, hifrl relation, ifbk *block);
hifrl ifrlf_first_autoquery_relation(pifgc c, ifbk *block);
int32_t ifrlf_relation_flag(pifgc c, hifrl relation, int32_t property, int32_t wanted);
int32_t ifrlf_master_record_status(pifgc c, hifrl relation);
int32_t ifrlf_is_detail_of(pifgc c, ifbk *block, ifbk *other);
int32_t ifrlf_coordinate(pifgc c, ifxc *run, ifbk *block, ifmc *frame);
int32_t ifrlf_autoquery_detail(pifgc c, ifbk *block, ifmc *frame);
void ifrlf_append_step(pifgc c, ifmc *frame, int32_t code, const struct ifzmac_trigger_entry *trigger, int32_t mark);
