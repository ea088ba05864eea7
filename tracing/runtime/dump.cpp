// The collection file dump: every record of a collection or facility definition file in a
// fixed text form, with the file offsets that other tools store for some of them.
#include <cstdio>
#include <cstring>

#include "os_internal.h"
#include "rastoke.h"

extern "C" void epccdfdump(const char *name)
{
    sepcffile *file = nullptr;
    if (epccdfopen(name, &file) != 0)
        return;
    sepcffseek(file, 0, 0);
    int32_t n = 0;
    using epc::field_text;
    for (;;) {
        void *record = epccdfread(file);
        if (record == EPC_END || !record)
            break;
        int32_t type;
        std::memcpy(&type, record, 4);
        const int32_t at = sepcfftell(file);
        auto offset = [&](int32_t length) { return at - length; };
        switch (type) {
        case EPC_VERSION: {
            auto *r = static_cast<epccdf_version *>(record);
            std::printf("VERSION rec,type :%d\nendian_val :%d\nfile_version:%d\n", r->type, r->endian_val, r->file_version);
            std::printf("vur_version:%s\ncreated by:%s\n", field_text(r->vur_version, 11).c_str(),
                        field_text(r->created_by, 8).c_str());
            break;
        }
        case CDF_COL: {
            auto *r = static_cast<epccdf_col *>(record);
            std::printf("CDF_COL rec, col_name:%s col_status:%d\n", field_text(r->col_name, 255).c_str(), r->col_status);
            std::printf("ns_time:%d%d%d%d%d%d\n", r->ns_time.year, r->ns_time.month, r->ns_time.day, r->ns_time.hour,
                        r->ns_time.minute, r->ns_time.second);
            std::printf("e_time:%d%d%d%d%d%d\nsched_by:%s job_id:%d resubmit:%d\n", r->e_time.year, r->e_time.month,
                        r->e_time.day, r->e_time.hour, r->e_time.minute, r->e_time.second,
                        field_text(r->sched_by, 8).c_str(), r->job_id, r->resubmit);
            std::printf("maxcdf_filesize:%d\n", r->maxcdf_filesize);
            std::printf("col rec offset:%d\n", offset(576));
            break;
        }
        case CDF_FFACFIL:
            std::printf("CDF_FFACFIL rec, fac file:%s\n", field_text(static_cast<epccdf_ffacfil *>(record)->fac_file, 256).c_str());
            std::printf("fdf file rec offset:%d\n", offset(260));
            break;
        case CDF_PRORES:
            std::printf("CDF_PRORES rec, proc_res:%s\n", field_text(static_cast<epccdf_prores *>(record)->proc_res, 8).c_str());
            break;
        case CDF_REGID: {
            auto *r = static_cast<epccdf_regid *>(record);
            std::printf("CDF_REGID rec, regid:%s\n", field_text(r->regid, 256).c_str());
            std::printf("vendor: %d cf_num: %d  cf_val: %d  facnum: %d \n", r->vendor, r->cf_num, r->cf_val, r->facnum);
            std::printf("regid offset:%d\n", offset(280));
            break;
        }
        case CDF_PROCESS: {
            auto *r = static_cast<epccdf_process *>(record);
            std::printf("CDF_PROCESS rec, username:%s\n epid:%d\n", field_text(r->username, 8).c_str(), r->epid);
            std::printf("os_ver:%s\n nodename:%s\n", field_text(r->os_ver, 32).c_str(), field_text(r->nodename, 64).c_str());
            break;
        }
        case CDF_FAC_REGID: {
            auto *r = static_cast<epccdf_fac_regid *>(record);
            std::printf("CDF_FAC_REGID rec,vendor:%d fac_num:%d\n epid:%d\n", r->vendor, r->fac_num, r->epid);
            std::printf("fac_ver:%s\n regid:%s\n", field_text(r->fac_ver, 11).c_str(), field_text(r->regid, 256).c_str());
            std::printf("cfnum: %d  cf_val: %d\n", r->cfnum, r->cf_val);
            std::printf("regid offset:%d\n", offset(299));
            break;
        }
        case FDF_FAC: {
            auto *r = static_cast<epcfdf_fac *>(record);
            std::printf("FDF_FAC rec, fac_name:%s\n fac_ver:%s\n", field_text(r->fac_name, 20).c_str(),
                        field_text(r->fac_ver, 11).c_str());
            std::printf(" class:%s\n fac_num:%d\n vendor:%d\n msbProductName:%s\n,msbFacilityCode:%s\n",
                        field_text(r->class_name, 20).c_str(), r->fac_num, r->vendor,
                        field_text(r->msbProductName, 256).c_str(), field_text(r->msbFacilityCode, 4).c_str());
            std::printf(" comment: %s\n", field_text(r->comment, 256).c_str());
            break;
        }
        case FDF_EVENTFLAGS: {
            auto *r = static_cast<epcfdf_eventflags *>(record);
            std::printf("FDF_EVENTFLAGS rec, fac_num:%d\n", r->fac_num);
            n = r->n < 0 ? 0 : r->n > 256 ? 256 : r->n;
            for (int32_t e = 0; e <= n; ++e)
                if (r->eventflag[e] == 1)
                    std::printf(" eventflag[%d] = 1\n", e);
            std::printf("eventflags offset:%d\n", offset(1040));
            break;
        }
        case FDF_ITEMFLAGS: {
            auto *r = static_cast<epcfdf_itemflags *>(record);
            std::printf("FDF_ITEMFLAGS rec, fac_num:%d\n", r->fac_num);
            for (int32_t e = 0; e <= n; ++e) {
                std::printf("Event %d: resource_mask:%d", e, r->entry[e].resource_mask);
                std::printf(" cf_mask:%d", r->entry[e].cf_mask);
                std::printf(" fac_items:%d\n", r->entry[e].fac_items);
            }
            std::printf("itemflags offset:%d\n", offset(2321));
            break;
        }
        case FDF_EVE:
        case FDF_EVE_POINT: {
            auto *r = static_cast<epcfdf_eve *>(record);
            std::printf("FDF_EVE rec, eve_name:%s\n eve_num:%d\n", field_text(r->eve_name, 16).c_str(), r->eve_num);
            std::printf("fac_num:%d\n event_header:%s\n", r->fac_num, field_text(r->event_header, 16).c_str());
            std::printf("table_name: %s\n", field_text(r->table_name, 30).c_str());
            std::printf("comment: %s\n", field_text(r->comment, 256).c_str());
            break;
        }
        case FDF_ITEM: {
            auto *r = static_cast<epcfdf_item *>(record);
            std::printf("FDF_ITEM rec, ite_name:%s\n ite_num:%d\n", field_text(r->ite_name, 16).c_str(), r->ite_num);
            std::printf("fac_num:%d\n ite_header:%s\n", r->fac_num, field_text(r->ite_header, 16).c_str());
            std::printf("ite_type:%d\n ite_usage:%d\n", r->ite_type, r->ite_usage);
            std::printf("ite_width:%d\n ite_size:%d\n ite_char:%d\n", r->ite_width, r->ite_size, r->ite_char);
            std::printf("comment: %s\n", field_text(r->comment, 256).c_str());
            break;
        }
        case FDF_EITE_POINT:
        case FDF_EITE_START:
        case FDF_EITE_END: {
            auto *r = static_cast<epcfdf_eite *>(record);
            std::printf("FDF_EITE rec, type: %d\nfac_num:%d\n eve_num:%d\n", r->type, r->fac_num, r->eve_num);
            std::printf("ite_num:%d\n ite_position:%d\n", r->ite_num, r->ite_position);
            break;
        }
        case CDF_PROCESS_END:
            std::printf("CDF_PROCESS_END rec, epid:%d\n", static_cast<epccdf_process_end *>(record)->epid);
            break;
        default:
            std::printf("Bad record found, record type:%d\n", type);
            core_free(record);
            sepcffclose(file);
            std::fflush(stdout);
            return;
        }
        core_free(record);
    }
    std::fflush(stdout);
    sepcffclose(file);
}
