// The launcher's service table and main: tools integration serves if4man (and the form call
// entries) in this process and reaches the other tools' services through their programs.
#include <cstdint>


#include "fenwulk.h"
#include "jorvane.h"
#include "launcher.h"

namespace {

// Tools integration calls a service through the entry type, whose vector if4man and if4cal
// take as an untyped pointer.
template <int32_t (*service)(void *, void *, int32_t, int32_t, char **)>
int32_t run(snnl_manager_vector *vector, void *context_word, int32_t mode, int32_t argc, char **argv)
{
    return service(vector, context_word, mode, argc, argv);
}

const snnl_service_row kServices[] = {
    {"if4man", &run<&if4man>, "TAVROCK", 0x11, 0},
    {"iq4man", nullptr, "W45GEN32", 0x2, 0},
    {"zqn_yl40_run", &run<&if4man>, "TAVROCK", 0x11, 0},
    {"zqn_yl40_rund", &run<&if4man>, "TAVROCK", 0x11, 0},
    {"zqn_ym20_run", nullptr, "CARDOVIX32", 0x2, 0},
    {"zqn_ym20_batch", nullptr, "CARDOVIX32", 0x2, 0},
    {"zqn_ym20_conb", nullptr, "DUNMARR32", 0x2, 0},
    {"zqn_zb20_run", nullptr, "J25RUN32", 0x2, 0},
    {"zqn_zb20_batch", nullptr, "J25BAT32", 0x2, 0},
    {"zqn_zk21_run", nullptr, "Y22W32", 0x2, 0},
    {"zqn_ym20_run", nullptr, "CARDOVIX", 0x2, 0},
    {"zqn_ym20_batch", nullptr, "CARDOVIX", 0x2, 0},
    {"zqn_ym20_conb", nullptr, "DUNMARR", 0x2, 0},
    {"zqn_zb20_run", nullptr, "J25RUN", 0x2, 0},
    {"zqn_zb20_batch", nullptr, "J25BAT", 0x2, 0},
    {"zqn_zk21_run", nullptr, "Y22", 0x2, 0},
    {"akaf", &run<&if4cal>, "", 0x1, 0},
    {"akaf45", &run<&if4cal>, "", 0x1, 0},
    {"akaf45c", &run<&if4cal>, "", 0x1, 0},
    {"arunkvx25b", nullptr, "arunkvx25b", 0x2, 0},
    {"nnitini", reinterpret_cast<snnl_entry>(&nnitini), "", 0x1, 0},
    {"nnmsini", reinterpret_cast<snnl_entry>(&nnmsini), "", 0x1, 0},
    {"MERROW_EDITOR", reinterpret_cast<snnl_entry>(reinterpret_cast<void (*)()>(&merrow_editor)), "", 0x3, 0},
    {"", nullptr, "", 0x8000, 0},
};

}  // namespace

const snnl_service_row *ambervik_services() { return kServices; }

int32_t ambervik_main(int32_t argc, char **argv)
{
    snnl_session_context context;
    snnl_session_record record;
    snnl_interface_record interface;
    ssnnslsini(&record, &context, kServices);
    if (const int32_t status = snnslsgif(&record, &interface, 0)) return status;
    static char service[] = "if4man";
    argv[0] = service;
    snnxpcsfc(&record, nullptr, 1);
    return snnlslmai(&record, &interface, argc, argv);
}
