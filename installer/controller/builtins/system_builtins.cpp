// The binding of the system built-ins: the shared type tokens made once, then every family.
#include "vantrel_builtins.h"

#include "builtin_support.h"

extern "C" void vantrel_add_system_builtins(yvmmctx *context, yvnsspace *table)
{
    vantrel::Types types{yvvlmy(context),
                         yvvlmb(context, 1),
                         yvvlma(context, nullptr),
                         yvvlmn(context, nullptr),
                         yvvlms(context, nullptr),
                         yvvlmg(context, nullptr),
                         yvvlmp(context, nullptr),
                         yvvlmr(context, nullptr),
                         yvvlml(context, nullptr),
                         yvvlmo(context)};
    vantrel::add_registry_builtins(context, table, types);
    vantrel::add_settings_builtins(context, table, types);
    vantrel::add_logging_builtins(context, table, types);
    vantrel::add_exit_database_builtins(context, table, types);
    vantrel::add_process_builtins(context, table, types);
    vantrel::add_response_builtins(context, table, types);
    vantrel::add_service_builtins(context, table, types);
    vantrel::add_drive_network_builtins(context, table, types);
    vantrel::add_client_builtins(context, table, types);
    vantrel::add_zcsm_builtins(context, table, types);
    vantrel::add_dialog_builtins(context, table, types);
}
