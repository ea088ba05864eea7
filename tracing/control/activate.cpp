// Activating a collection (its facility definitions appended to the definition file, the
// collection entered in the registry as active, every running traced process told through
// the change count of its facility registrations) and cancelling it (state 5, the
// processes told again, database sessions switched off).
#include <cstring>
#include <string>
#include <vector>

#include "epcsc.h"
#include "os_internal.h"

namespace {

constexpr uint32_t kActive = 3, kEnded = 5;

void put_time(uint8_t *at, const epcdate &date, int32_t fraction)
{
    std::memset(at, 0, 12);
    std::memcpy(at, &date.year, 2);
    at[2] = date.month;
    at[3] = date.day;
    at[4] = date.hour;
    at[5] = date.minute;
    at[6] = date.second;
    std::memcpy(at + 8, &fraction, 4);
}

uint8_t *fac_entry(uint8_t *record, int index)
{
    return record + COL_FACS + index * COL_FAC_SIZE;
}

int32_t record_type(const void *record)
{
    int32_t type;
    std::memcpy(&type, record, 4);
    return type;
}

void free_state_lists(epcscstate *state)
{
    core_free(state->prores);
    core_free(state->regids);
    state->prores = nullptr;
    state->regids = nullptr;
    for (epcfdf_eventflags *&f : state->event_flags) {
        core_free(f);
        f = nullptr;
    }
}

bool same_version(const uint8_t *a, const uint8_t *b)
{
    return epc::field_text(reinterpret_cast<const char *>(a), 12) == epc::field_text(reinterpret_cast<const char *>(b), 12);
}

} // namespace

extern "C" {

sepcffile *epcsca_open_fdf(const epccdf_ffacfil *ff, epcscstate *state, uint8_t *record, int32_t index,
                           int32_t *running_size)
{
    const std::string name = epc::field_text(ff->fac_file, sizeof ff->fac_file);
    sepcffile *fdf = nullptr;
    if (epcfdfopen(name.c_str(), &fdf) != 0)
        return nullptr;
    uint8_t *entry = fac_entry(record, index);
    for (;;) {
        const int32_t at = sepcfftell(fdf);
        void *r = epcfdfread(fdf);
        if (r == EPC_END)
            break;
        if (!r) {
            epcerrlog(285, name.c_str());
            sepcffclose(fdf);
            return nullptr;
        }
        const int32_t type = record_type(r);
        if (type >= FDF_EVE) {
            core_free(r);
            break;
        }
        if (type == FDF_FAC) {
            const auto *fac = static_cast<const epcfdf_fac *>(r);
            epcrf_set_word(entry + CF_VENDOR, uint32_t(fac->vendor));
            epcrf_set_word(entry + CF_FACNUM, uint32_t(fac->fac_num));
            epc::put_field(reinterpret_cast<char *>(entry + CF_NAME), 20, fac->fac_name);
            epc::put_field(reinterpret_cast<char *>(entry + CF_VERSION), 11, fac->fac_ver);
            epcrf_set_word(entry + CF_FACFILE, uint32_t(sepcfftell(state->definition) - 260));
            if (fac->vendor == 192216243 && fac->fac_num == 5 && !state->server_fdf[0])
                epc::put_field(state->server_fdf, sizeof state->server_fdf - 1, name.c_str());
        } else if (type == FDF_EVENTFLAGS) {
            epcrf_set_word(entry + CF_EVENTFLAGS, uint32_t(*running_size + at));
            core_free(state->event_flags[index]);
            state->event_flags[index] = static_cast<epcfdf_eventflags *>(r);
            continue;
        } else if (type == FDF_ITEMFLAGS) {
            epcrf_set_word(entry + CF_ITEMFLAGS, uint32_t(*running_size + at));
        } else if (type != EPC_VERSION) {
            core_free(r);
            epcerrlog(287, name.c_str());
            sepcffclose(fdf);
            return nullptr;
        }
        core_free(r);
    }
    *running_size += epcfsize(fdf, nullptr);
    return fdf;
}

epcstatus *epcsca_read_cdf(sepcffile *cdf, epcscactivation *request, const epctdate *start, const epctdate *end,
                           uint8_t *record, epcscstate *state)
{
    int32_t running = epcfsize(cdf, nullptr);
    bool resubmit = request->resubmit != 0, rewound = false, at_copies = false, failed = false;
    int32_t first_ff = -1;
    std::vector<sepcffile *> opened;
    std::vector<epccdf_regid> regids;
    epcstatus *st = nullptr;
    auto restart = [&] {
        for (sepcffile *f : opened)
            sepcffclose(f);
        opened.clear();
        regids.clear();
        core_free(state->prores);
        state->prores = nullptr;
        state->database_regids = 0;
        epcrf_set_word(record + COL_PRORES_COUNT, 0);
        rewound = true;
        resubmit = false;
        return sepcffseek(cdf, first_ff, 0) == 0;
    };
    sepcffseek(cdf, 0, 0);
    while (!st) {
        const int32_t at = sepcfftell(cdf);
        void *r = epccdfread(cdf);
        if (r == EPC_END) {
            // A resubmission of a collection never activated before has no copies to reuse.
            if (resubmit && first_ff >= 0 && !rewound) {
                if (!restart())
                    failed = true;
                else
                    continue;
            }
            break;
        }
        if (!r) {
            failed = true;
            break;
        }
        const int32_t type = record_type(r);
        switch (type) {
        case EPC_VERSION:
            // A VERSION past the facility-file records heads the definitions an earlier
            // activation appended: they are used again, and their offsets are measured from here.
            if (first_ff >= 0 && !rewound) {
                running = at;
                if (!restart())
                    failed = true;
            }
            break;
        case CDF_COL: {
            auto *col = static_cast<epccdf_col *>(r);
            epc::put_field(reinterpret_cast<char *>(record + COL_NAME), 255, col->col_name);
            epc::put_field(reinterpret_cast<char *>(record + COL_DAT), 256, col->path);
            if (!request->resubmit) {
                col->ns_time = start->date;
                col->ns_fraction = start->fraction;
                col->e_time = end->date;
                col->e_fraction = end->fraction;
            }
            col->resubmit = request->resubmit;
            col->job_id = request->job_id;
            put_time(record + COL_START, col->ns_time, col->ns_fraction);
            put_time(record + COL_END, col->e_time, col->e_fraction);
            epcrf_set_word(record + COL_JOB, uint32_t(request->job_id));
            const int32_t after = sepcfftell(cdf);
            int32_t rc = sepcffseek(cdf, at, 0) == 0 ? epccdfwrite(col, cdf) : 68;
            sepcffflush(cdf);
            if (rc == 0 && sepcffseek(cdf, after, 0) != 0)
                rc = 68;
            if (rc)
                st = epcst_add(nullptr, rc);
            break;
        }
        case CDF_FFACFIL:
            if (first_ff < 0)
                first_ff = at;
            if (resubmit)
                break;
            if (opened.size() == 5) {
                // The registry record has room for five facilities.
                epcerrlog(284, static_cast<epccdf_ffacfil *>(r)->fac_file);
                st = epcst_add(nullptr, 162);
                break;
            }
            if (sepcffile *f = epcsca_open_fdf(static_cast<epccdf_ffacfil *>(r), state, record,
                                               int32_t(opened.size()), &running))
                opened.push_back(f);
            else {
                epcerrlog(284, static_cast<epccdf_ffacfil *>(r)->fac_file);
                st = epcst_add(nullptr, 162);
            }
            break;
        case CDF_PRORES:
            if (!state->prores) {
                state->prores = static_cast<epccdf_prores *>(core_alloc(sizeof(epccdf_prores)));
                if (state->prores)
                    std::memcpy(state->prores, r, sizeof(epccdf_prores));
                epcrf_set_word(record + COL_PRORES_OFFSET, uint32_t(at));
            }
            epcrf_set_word(record + COL_PRORES_COUNT, epcrf_word(record + COL_PRORES_COUNT) + 1);
            break;
        case CDF_REGID: {
            const auto *g = static_cast<const epccdf_regid *>(r);
            if (regids.empty())
                epcrf_set_word(record + COL_REGID_OFFSET, uint32_t(at));
            regids.push_back(*g);
            if (g->kind == 1)
                ++state->database_regids;
            break;
        }
        case FDF_FAC:
            at_copies = true;
            break;
        default:
            epcerrlog(237, type);
            st = epcst_add(nullptr, 237);
        }
        core_free(r);
        if (at_copies || failed)
            break;
    }
    if (!st && failed) {
        epcerrlog(285, request->cdf_name);
        st = epcst_add(nullptr, 161);
    }
    if (!st && !at_copies)
        for (sepcffile *f : opened)
            if (epcfappend(cdf, f) != 0) {
                epcerrlog(286, reinterpret_cast<char *>(record + COL_NAME));
                st = epcst_add(nullptr, 286);
                break;
            }
    for (sepcffile *f : opened)
        sepcffclose(f);
    if (!regids.empty()) {
        state->regids = static_cast<epccdf_regid *>(core_alloc(regids.size() * sizeof(epccdf_regid)));
        if (!state->regids)
            return st ? st : epcst_add(nullptr, 15);
        std::memcpy(state->regids, regids.data(), regids.size() * sizeof(epccdf_regid));
    }
    state->regid_count = int32_t(regids.size());
    return st;
}

epcstatus *epcsca_attach(epcscstate *state, sepcffile *, epcregcxt *processes, epcregcxt *)
{
    if (epcstatus *st = epcscdb_set_sessions(state, 1))
        return st;
    uint8_t *pro = nullptr;
    for (;;) {
        epcstatus *st = epcpro_next_used(processes, &pro);
        if (st) {
            if (epcst_first(st) == -1) {
                epcst_free(st);
                return nullptr;
            }
            return st;
        }
        // The process joins by itself at its next event once a facility's change count moves.
        bool changed = false;
        for (int i = 0; i < 5; ++i) {
            uint8_t *slot = pro + PRO_FACS + i * PRO_FAC_SIZE;
            if (epcrf_word(slot + PF_FACNUM) == 0)
                continue;
            for (int f = 0; f < 5; ++f) {
                const uint8_t *entry = fac_entry(state->record, f);
                if (epcrf_word(entry + CF_FACNUM) == 0)
                    break;
                if (epcrf_word(entry + CF_FACNUM) == epcrf_word(slot + PF_FACNUM) &&
                    epcrf_word(entry + CF_VENDOR) == epcrf_word(slot + PF_VENDOR) &&
                    same_version(entry + CF_VERSION, slot + PF_VERSION)) {
                    epcrf_set_word(slot + PF_FLAGS, epcrf_word(slot + PF_FLAGS) + 1);
                    changed = true;
                    break;
                }
            }
        }
        if (changed)
            if (epcstatus *up = epcpro_update(processes, pro))
                return up;
    }
}

epcstatus *epcsca_activate(epcscactivation *request, epcregcxt *collections, epcregcxt *processes,
                           epcregcxt *regids)
{
    sepcffile *cdf = nullptr;
    if (!request || !request->cdf_name || epccdfopen(request->cdf_name, &cdf) != 0)
        return epcst_add(nullptr, 56);
    epctdate end;
    const epcinterval duration{request->duration, 0};
    epct_add_seconds(&end, &request->start, &duration, 1, nullptr);
    auto *state = static_cast<epcscstate *>(core_alloc_zeroed(sizeof(epcscstate)));
    if (!state) {
        sepcffclose(cdf);
        return epcst_add(nullptr, 15);
    }
    state->definition = cdf;
    epcrf_set_word(state->record + COL_STATE, kActive);
    epc::put_field(reinterpret_cast<char *>(state->record + COL_CDF), 256, request->cdf_name);
    epcstatus *st = epcsca_read_cdf(cdf, request, &request->start, &end, state->record, state);
    if (!st) {
        const int32_t count = state->database_regids == state->regid_count ? 0 : state->regid_count;
        epcrf_set_word(state->record + COL_REGID_COUNT, uint32_t(count));
        uint32_t id = 0;
        uint8_t copy[EPC_COL_SIZE];
        std::memcpy(copy, state->record, EPC_COL_SIZE);
        st = epccol_add(collections, copy, &id);
        if (!st) {
            epcrf_set_word(state->record + COL_ID, id);
            st = epcsca_attach(state, cdf, processes, regids);
            if (st) {
                const epcsccancel cancel{request->job_id, reinterpret_cast<char *>(state->record + COL_NAME),
                                         request->cdf_name};
                if (epcstatus *undo = epcsccc_cancel_collection(&cancel))
                    st = epcst_add(st, epcst_take(undo));
            }
        }
    }
    sepcffclose(cdf);
    free_state_lists(state);
    core_free(state);
    return st;
}

epcstatus *epcsca_col_activate(epcscactivation *request)
{
    if (epcstatus *st = epcrid_open(&epcgridcxt))
        return epcst_add(st, 160);
    if (epcstatus *st = epcsca_activate(request, &epcgcolcxt, &epcgprocxt, &epcgridcxt))
        return epcst_add(st, 160);
    epcst_free(epcsc_close_registries(&epcgcolcxt, &epcgprocxt, &epcgridcxt));
    return nullptr;
}

epcstatus *epcsccc_unflag_process(epcregcxt *processes, uint8_t *pro, const uint8_t *record)
{
    for (int i = 0; i < 5; ++i) {
        uint8_t *slot = pro + PRO_FACS + i * PRO_FAC_SIZE;
        if (epcrf_word(slot + PF_FACNUM) == 0)
            continue;
        for (int f = 0; f < 5; ++f) {
            const uint8_t *entry = record + COL_FACS + f * COL_FAC_SIZE;
            if (epcrf_word(entry + CF_FACNUM) == 0)
                break;
            if (epcrf_word(entry + CF_FACNUM) != epcrf_word(slot + PF_FACNUM) ||
                epcrf_word(entry + CF_VENDOR) != epcrf_word(slot + PF_VENDOR) ||
                !same_version(entry + CF_VERSION, slot + PF_VERSION))
                continue;
            int32_t highest = int32_t(epcrf_word(slot + PF_HIGHEST));
            if (highest > 128)
                highest = 128;
            for (int e = 1; e <= highest; ++e)
                epcrf_set_word(slot + PF_FLAGS + 4 * e, 1);
            epcrf_set_word(slot + PF_FLAGS, epcrf_word(slot + PF_FLAGS) + 1);
            return epcpro_update(processes, pro);
        }
    }
    return nullptr;
}

epcstatus *epcsccc_unflag(epcregcxt *processes, const uint8_t *record)
{
    const uint32_t id = epcrf_word(record + COL_ID);
    epcstatus *first = nullptr;
    uint8_t *pro = nullptr;
    for (;;) {
        epcstatus *st = epcpro_next_used(processes, &pro);
        if (st) {
            if (epcst_first(st) == -1) {
                epcst_free(st);
                return first;
            }
            epcst_free(first);
            return st;
        }
        for (int i = 0; i < 5; ++i)
            if (epcrf_word(pro + PRO_COLS + 4 * i) == id) {
                epcstatus *one = epcsccc_unflag_process(processes, pro, record);
                if (one && !first)
                    first = one;
                else
                    epcst_free(one);
                break;
            }
    }
}

epcstatus *epcsccc_load_state(epcscstate **out, const uint8_t *record)
{
    *out = nullptr;
    const uint32_t count = epcrf_word(record + COL_REGID_COUNT);
    // A collection whose ids are all database ones is registered with a count of 0; its ids
    // are found by reading the definition file after its restrictions.
    const std::string cdf_name = epc::field_text(reinterpret_cast<const char *>(record + COL_CDF), 256);
    int server = -1;
    for (int f = 0; f < 5; ++f) {
        const uint8_t *entry = record + COL_FACS + f * COL_FAC_SIZE;
        if (epcrf_word(entry + CF_FACNUM) == 0)
            break;
        if (epcrf_word(entry + CF_VENDOR) == 192216243 && epcrf_word(entry + CF_FACNUM) == 5)
            server = f;
    }
    if (server < 0)
        return nullptr;
    sepcffile *cdf = nullptr;
    if (epccdfopen(cdf_name.c_str(), &cdf) != 0)
        return epcst_add(nullptr, 56);
    std::vector<epccdf_regid> regids;
    epcstatus *st = nullptr;
    for (;;) {
        void *r = epccdfread(cdf);
        if (r == EPC_END || !r)
            break;
        const int32_t type = record_type(r);
        if (type == CDF_REGID)
            regids.push_back(*static_cast<epccdf_regid *>(r));
        core_free(r);
        if (type >= FDF_FAC)
            break;
    }
    if (regids.empty()) {
        sepcffclose(cdf);
        return nullptr;
    }
    if (count != 0 && count != regids.size())
        st = epcst_add(nullptr, 109);
    epccdf_ffacfil *ff = nullptr;
    if (!st) {
        const uint32_t at = epcrf_word(record + COL_FACS + server * COL_FAC_SIZE + CF_FACFILE);
        void *r = sepcffseek(cdf, int32_t(at), 0) == 0 ? epccdfread(cdf) : nullptr;
        if (r && r != EPC_END && record_type(r) == CDF_FFACFIL)
            ff = static_cast<epccdf_ffacfil *>(r);
        else {
            if (r && r != EPC_END)
                core_free(r);
            st = epcst_add(nullptr, 68);
        }
    }
    sepcffclose(cdf);
    if (st)
        return st;
    auto *state = static_cast<epcscstate *>(core_alloc_zeroed(sizeof(epcscstate)));
    auto *list = static_cast<epccdf_regid *>(core_alloc(regids.size() * sizeof(epccdf_regid)));
    if (!state || !list) {
        core_free(state);
        core_free(list);
        core_free(ff);
        return epcst_add(nullptr, 15);
    }
    std::memcpy(state->record, record, EPC_COL_SIZE);
    std::memcpy(list, regids.data(), regids.size() * sizeof(epccdf_regid));
    state->regids = list;
    state->regid_count = int32_t(regids.size());
    epc::put_field(state->server_fdf, sizeof state->server_fdf - 1, ff->fac_file);
    core_free(ff);
    *out = state;
    return nullptr;
}

epcstatus *epcsccc_cancel(const epcsccancel *request, epcregcxt *collections, epcregcxt *processes,
                          epcregcxt *)
{
    uint32_t id = 0;
    uint8_t *record = nullptr;
    epcstatus *st = epccol_find(collections, request->col_name, &id, &kActive, &record);
    if (st) {
        if (epcst_first(st) != -1)
            return st;
        epcst_free(st);
        id = 0;
        st = epccol_find(collections, request->col_name, &id, nullptr, &record);
        if (!st)
            return epcst_add(nullptr, 149);
        if (epcst_first(st) == -1) {
            epcst_free(st);
            return epcst_add(nullptr, 30);
        }
        return st;
    }
    epcrf_set_word(record + COL_STATE, kEnded);
    uint8_t copy[EPC_COL_SIZE];
    std::memcpy(copy, record, EPC_COL_SIZE);
    st = epcsccc_unflag(processes, copy);
    epcscstate *state = nullptr;
    if (epcstatus *load = epcsccc_load_state(&state, copy)) {
        if (!st)
            st = load;
        else
            epcst_free(load);
    }
    if (state) {
        if (epcstatus *off = epcscdb_set_sessions(state, 0)) {
            if (!st)
                st = off;
            else
                epcst_free(off);
        }
        free_state_lists(state);
        core_free(state);
    }
    return st;
}

epcstatus *epcsccc_cancel_collection(const epcsccancel *request)
{
    if (!request || !request->col_name)
        return epcst_add(epcst_add(nullptr, 30), 166);
    if (epcstatus *st = epcsccc_cancel(request, &epcgcolcxt, &epcgprocxt, &epcgridcxt))
        return epcst_add(st, 166);
    epcst_free(epcsc_close_registries(&epcgcolcxt, &epcgprocxt, &epcgridcxt));
    return nullptr;
}

epcstatus *epcsc_close_registries(epcregcxt *collections, epcregcxt *processes, epcregcxt *regids)
{
    epcstatus *st = nullptr;
    for (epcstatus *one : {epccol_close(collections), epcpro_close(processes), epcrid_close(regids)}) {
        if (one && !st)
            st = one;
        else
            epcst_free(one);
    }
    return st;
}

} // extern "C"
