// Fuzz target: the report server's configuration file, read whole and parsed against its
// twelve keywords, a run request split into its keywords, and the same bytes as a server
// run's command file joined to a request and split again.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "fuzz_scratch.h"
#include "runctl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 8192)
        return 0;
    static ca_context *ca = caxcreate(nullptr);
    if (!ca)
        return 0;
    FuzzScratch scratch(true);
    std::ofstream(scratch.file("srv.zqn"), std::ios::binary).write(reinterpret_cast<const char *>(data),
                                                                   static_cast<std::streamsize>(size));
    eng_server_config config;
    eng_read_server_config(ca, "srv", scratch.path().c_str(), &config);
    eng_free_server_config(ca, &config);
    std::string line(reinterpret_cast<const char *>(data), size);
    run_request_values values;
    cmdl_split_run_report_args(ca, line.c_str(), &values);
    cmdl_free_run_request(ca, &values);
    std::string joined = "report=r server=s";
    if (rsc_append_command_file(nullptr, joined, scratch.file("srv.zqn").c_str()) == 0) {
        cmdl_split_run_report_args(ca, joined.c_str(), &values);
        cmdl_free_run_request(ca, &values);
    }
    caxerclear(ca);
    return 0;
}
