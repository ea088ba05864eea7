// The collector's calls from a command line, for tests that drive a registered collection from
// outside the traced processes: schedule, activate, cancel. The collection NAME keeps its two
// files in $rastoke/admin/cdf/ (NAME.cdf, NAME.dat). Each command prints the codes of the
// status list it got, one a line, and exits 0 when there was none, else 1.
//   trace_collector schedule NAME FDF... [-job N] [-resubmit] [-size BYTES]
//   trace_collector activate NAME [-job N] [-duration SECONDS] [-resubmit]
//   trace_collector cancel NAME [-job N]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "epcsc.h"

namespace {

int usage()
{
    std::fputs("usage: trace_collector schedule NAME FDF... [-job N] [-resubmit] [-size BYTES]\n"
               "       trace_collector activate NAME [-job N] [-duration SECONDS] [-resubmit]\n"
               "       trace_collector cancel NAME [-job N]\n",
               stderr);
    return 2;
}

int report(epcstatus *st)
{
    const bool failed = st != nullptr;
    for (int i = 0; st && i < 5 && st->code[i] != 0; ++i)
        std::printf("%d\n", int(st->code[i]));
    epcst_free(st);
    return failed ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3)
        return usage();
    const std::string command = argv[1], name = argv[2];
    const char *home = std::getenv("rastoke");
    if (!home || !*home || name.empty() || name.size() > 200 || name.find('/') != std::string::npos) {
        std::fputs("trace_collector: set rastoke to the product home and give a plain collection name\n", stderr);
        return 2;
    }
    const std::string cdf = std::string(home) + "/admin/cdf/" + name + ".cdf";
    const std::string dat = std::string(home) + "/admin/cdf/" + name + ".dat";
    int32_t job = 1, duration = 3600, size = 1000000;
    bool resubmit = false;
    std::vector<std::string> fdfs;
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-job" && i + 1 < argc)
            job = std::atoi(argv[++i]);
        else if (a == "-duration" && i + 1 < argc)
            duration = std::atoi(argv[++i]);
        else if (a == "-size" && i + 1 < argc)
            size = std::atoi(argv[++i]);
        else if (a == "-resubmit")
            resubmit = true;
        else if (a[0] != '-' && command == "schedule" && a.size() < sizeof(epccdf_ffacfil::fac_file))
            fdfs.push_back(a);
        else
            return usage();
    }
    if (command == "schedule") {
        if (fdfs.empty())
            return usage();
        epcscrequest r = {};
        std::snprintf(r.col_name, sizeof r.col_name, "%s", name.c_str());
        std::snprintf(r.dat_name, sizeof r.dat_name, "%s", dat.c_str());
        r.job_id = job;
        r.cdf_name = cdf.c_str();
        std::vector<epccdf_ffacfil> files(fdfs.size());
        std::vector<epccdf_ffacfil *> list;
        for (size_t i = 0; i < fdfs.size(); ++i) {
            std::snprintf(files[i].fac_file, sizeof files[i].fac_file, "%s", fdfs[i].c_str());
            list.push_back(&files[i]);
        }
        list.push_back(nullptr);
        epccdf_regid *no_regids[1] = {nullptr};
        r.facility_files = list.data();
        r.regids = no_regids;
        r.resubmit = resubmit;
        r.maxcdf_filesize = size;
        return report(epcsc_sched_coll(&r));
    }
    if (command == "activate") {
        epcscactivation a = {};
        a.job_id = job;
        a.duration = duration;
        // The collection runs from now for its duration.
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        a.start.date = {int16_t(local.tm_year + 1900), uint8_t(local.tm_mon + 1), uint8_t(local.tm_mday),
                        uint8_t(local.tm_hour), uint8_t(local.tm_min), uint8_t(local.tm_sec)};
        a.cdf_name = cdf.c_str();
        a.resubmit = resubmit;
        return report(epcsca_col_activate(&a));
    }
    if (command == "cancel") {
        const epcsccancel c{job, name.c_str(), cdf.c_str()};
        return report(epcsccc_cancel_collection(&c));
    }
    return usage();
}
