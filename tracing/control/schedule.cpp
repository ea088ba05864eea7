// Scheduling a collection: its definition file (VERSION, CDF_COL, the facility-file,
// process-restriction and registration-id records) and its empty data file; the sweep of
// ended collections and dead processes out of the registries; deleting a collection's files;
// listing the files and ids a definition names.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <unistd.h>

#include "core.h"
#include "epcsc.h"
#include "os_internal.h"

namespace {

// The collection record sits right after the 35-byte VERSION record.
constexpr int32_t kColOffset = 35;

bool process_alive(uint32_t pid)
{
    return int32_t(pid) > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// Creates a collection file: opened "wb+", cut, owner read and write, VERSION first.
sepcffile *create_file(const char *name)
{
    sepcffile *f = sepcffopen(name, "wb+");
    if (!f)
        return nullptr;
    if (::ftruncate(sepcffhandle(f), 0) != 0 || sepcfchmodrw(name) != 0 || epcver_write(f, nullptr) != 0) {
        sepcffclose(f);
        return nullptr;
    }
    return f;
}

bool has_text(const char *text)
{
    return text && text[0];
}

epcstatus *fail_new(sepcffile *cdf, const epcscrequest *r, bool created, int32_t code)
{
    sepcffclose(cdf);
    if (created) {
        sepcfunlink(r->cdf_name);
        sepcfunlink(epc::field_text(r->dat_name, sizeof r->dat_name).c_str());
    }
    return epcst_add(nullptr, code);
}

} // namespace

extern "C" {

epcstatus *epcsc_sched_coll(epcscrequest *r)
{
    if (!r || !has_text(r->col_name) || !has_text(r->dat_name) || !r->cdf_name || !r->facility_files ||
        !r->facility_files[0])
        return epcst_add(nullptr, 319);
    const std::string dat = epc::field_text(r->dat_name, sizeof r->dat_name);
    epccdf_col col;
    std::memset(&col, 0, sizeof col);
    sepcffile *cdf = nullptr;
    bool created = false;
    if (epccdfopen(r->cdf_name, &cdf) == 0) {
        if (!r->resubmit) {
            sepcffclose(cdf);
            return epcst_add(nullptr, 352);
        }
        void *old = sepcffseek(cdf, kColOffset, 0) == 0 ? epccdfread(cdf) : nullptr;
        int32_t type = -1;
        if (old && old != EPC_END)
            std::memcpy(&type, old, 4);
        if (type != CDF_COL || sepcffseek(cdf, kColOffset, 0) != 0) {
            if (old && old != EPC_END)
                core_free(old);
            sepcffclose(cdf);
            return epcst_add(nullptr, 68);
        }
        std::memcpy(&col, old, sizeof col);
        core_free(old);
    } else {
        r->resubmit = 0;
    }
    col.type = CDF_COL;
    epc::put_field(col.col_name, sizeof col.col_name - 1, r->col_name);
    epc::put_field(col.path, sizeof col.path - 1, dat.c_str());
    col.job_id = r->job_id;
    col.resubmit = r->resubmit;
    sepcoget_username(col.sched_by);
    col.maxcdf_filesize = r->maxcdf_filesize;
    if (!cdf) {
        cdf = create_file(r->cdf_name);
        if (!cdf)
            return epcst_add(nullptr, 65);
        created = true;
        sepcffile *data = create_file(dat.c_str());
        if (!data)
            return fail_new(cdf, r, true, 318);
        sepcffclose(data);
    }
    if (epcstatus *st = sepct_epoch_date(&col.base_time)) {
        epcst_free(st);
        return fail_new(cdf, r, created, 94);
    }
    col.base_fraction = 0;
    if (epcstatus *st = sepct_resolution(&col.units)) {
        epcst_free(st);
        return fail_new(cdf, r, created, 94);
    }
    if (const int32_t rc = epccdfwrite(&col, cdf))
        return fail_new(cdf, r, created, rc);
    if (!created) {
        sepcffclose(cdf);
        epcst_free(epcsc_sweep());
        return nullptr;
    }
    for (epccdf_ffacfil **f = r->facility_files; *f; ++f) {
        (*f)->type = CDF_FFACFIL;
        if (const int32_t rc = epccdfwrite(*f, cdf))
            return fail_new(cdf, r, true, rc);
    }
    for (epccdf_prores **p = r->process_restrictions; p && *p; ++p) {
        (*p)->type = CDF_PRORES;
        if (epccdfwrite(*p, cdf) != 0)
            return fail_new(cdf, r, true, 161);
    }
    for (epccdf_regid **g = r->regids; g && *g; ++g) {
        (*g)->type = CDF_REGID;
        if (epccdfwrite(*g, cdf) != 0)
            return fail_new(cdf, r, true, 161);
    }
    sepcffclose(cdf);
    epcst_free(epcsc_sweep());
    return nullptr;
}

epcstatus *epcsc_sweep(void)
{
    uint8_t *col = nullptr;
    for (;;) {
        epcstatus *st = epccol_next(&epcgcolcxt, &col);
        if (st) {
            if (epcst_first(st) == -1) {
                epcst_free(st);
                return nullptr;
            }
            return st;
        }
        if (epcrf_word(col + COL_STATE) != 5)
            continue;
        const uint32_t id = epcrf_word(col + COL_ID);
        bool in_use = false;
        uint8_t *pro = nullptr;
        while (!in_use) {
            epcstatus *walk = epcpro_next_used(&epcgprocxt, &pro);
            if (walk) {
                epcst_free(walk);
                break;
            }
            const uint32_t pid = epcrf_word(pro + PRO_PID);
            if (pid == 0)
                continue;
            if (!process_alive(pid)) {
                const uint32_t at = epcrf_word(pro + PRO_ID);
                if (epcstatus *freed = epcpro_delete(&epcgprocxt, pro)) {
                    epcerrlog(338, int32_t(at));
                    epcst_free(freed);
                }
                continue;
            }
            for (int i = 0; i < 5; ++i)
                if (epcrf_word(pro + PRO_COLS + 4 * i) == id)
                    in_use = true;
        }
        if (in_use)
            continue;
        if (epcstatus *freed = epcrf_free(&epcgcolcxt, col, EPC_COL_SIZE)) {
            epcerrlog(339, int32_t(id));
            if (epcst_first(freed) == -1) {
                epcst_free(freed);
                return nullptr;
            }
            epcerrlog(epcst_first(freed));
            return freed;
        }
    }
}

epcstatus *epcsdcf_del_col_files(const epcsdcfrequest *r)
{
    if (!r || !has_text(r->col_name))
        return epcst_add(nullptr, 121);
    if (!has_text(r->file_name) || std::strlen(r->file_name) > 255)
        return epcst_add(nullptr, 75);
    uint32_t id = 0;
    const uint32_t active = 3;
    uint8_t *found = nullptr;
    epcstatus *look = epccol_find(&epcgcolcxt, r->col_name, &id, &active, &found);
    epcst_free(epccol_close(&epcgcolcxt));
    if (!look)
        return epcst_add(nullptr, 62);
    if (epcst_first(look) != -1)
        return look;
    epcst_free(look);
    const std::string name = r->file_name;
    const size_t dot = name.find_last_of('.');
    const size_t slash = name.find_last_of('/');
    std::string cdf, dat;
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        cdf = name + ".cdf";
        dat = name + ".dat";
    } else if (dot + 1 == name.size() && dot != (slash == std::string::npos ? 0 : slash + 1)) {
        cdf = name + "cdf";
        dat = name + "dat";
    } else if (dot == (slash == std::string::npos ? 0 : slash + 1)) {
        return epcst_add(nullptr, 75);
    } else if (core_text_compare_nocase(name.c_str() + dot, ".cdf") != 0) {
        return epcst_add(nullptr, 75);
    } else {
        cdf = name;
        dat = name.substr(0, dot) + ".dat";
    }
    epcstatus *st = nullptr;
    if (sepcfunlink(cdf.c_str()) != 0)
        st = epcst_add(st, 169);
    if (sepcfunlink(dat.c_str()) != 0)
        st = epcst_add(st, 170);
    return st;
}

int32_t epcsc_list_files(const char *cdf_name, char **facility_files, char **restrictions, char **regids)
{
    sepcffile *cdf = nullptr;
    if (!cdf_name || epccdfopen(cdf_name, &cdf) != 0)
        return -1;
    int nf = 0, np = 0, nr = 0;
    for (;;) {
        void *record = epccdfread(cdf);
        if (!record || record == EPC_END)
            break;
        int32_t type;
        std::memcpy(&type, record, 4);
        if (type == CDF_FFACFIL)
            facility_files[nf++] = epc::copy_text(epc::field_text(static_cast<epccdf_ffacfil *>(record)->fac_file, 256));
        else if (type == CDF_PRORES)
            restrictions[np++] = epc::copy_text(epc::field_text(static_cast<epccdf_prores *>(record)->proc_res, 8));
        else if (type == CDF_REGID)
            regids[nr++] = epc::copy_text(epc::field_text(static_cast<epccdf_regid *>(record)->regid, 256));
        core_free(record);
    }
    facility_files[nf] = restrictions[np] = regids[nr] = nullptr;
    sepcffclose(cdf);
    return 1;
}

int32_t epcsc_free_files(char **facility_files, char **restrictions, char **regids)
{
    for (char **list : {facility_files, restrictions, regids})
        for (char **p = list; p && *p; ++p) {
            core_free(*p);
            *p = nullptr;
        }
    return 1;
}

} // extern "C"
