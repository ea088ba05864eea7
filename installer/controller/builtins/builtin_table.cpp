// The registration routine of the installer scripts' built-ins: the namespace of 251 buckets
// with every name of the script language's vocabulary bound to its entry and its argument
// types. A name whose family this controller does not carry yet is bound to an entry that
// raises NOT_AVAILABLE naming it, so a script meets a clear signal, never an unknown function.
#include "vantrel_builtins.h"

#include "builtin_support.h"
#include "controller_builtins.h"

#include <cstring>
#include <map>
#include <string>

namespace {

// Argument types in the order a script writes them: A any, B BOOLEAN, T ATOM, N NUMBER,
// S STRING, G GROUP, P PRODUCT, R REGISTRY, L LIST; "*" makes the next type the tail.
struct Row {
    const char *name;
    const char *types;
    bool skipped_on_win95;
};

const Row kTable[] = {
    {"operating_system_version", "", false},
    {"platform", "", false},
    {"verify", "P", false},
    {"install", "P", false},
    {"deinstall", "R", false},
    {"execute", "S", false},
    {"return", "A", false},
    {"restart_installer", "", false},
    {"signal", "T*A", false},
    {"continue", "", false},
    {"break", "", false},
    {"evaluate", "A*T", false},
    {"set", "AA*T", false},
    {"unbound_variable", "", false},
    {"not", "B", false},
    {"nls", "SS", false},
    {"length", "A", false},
    {"contains", "SS", false},
    {"replace", "SSS", false},
    {"count", "SS", false},
    {"instantiate", "S", false},
    {"implode", "L*S", false},
    {"explode", "S*A", false},
    {"pathify", "S", false},
    {"directorify", "S", false},
    {"numerify", "S", false},
    {"stringify", "NB", false},
    {"directory_name", "S", false},
    {"file_name", "S", false},
    {"system_date", "", false},
    {"system_time", "", false},
    {"cons", "AL", false},
    {"list", "*A", false},
    {"empty", "L", false},
    {"first", "L", false},
    {"rest", "L", false},
    {"member", "LA", false},
    {"add", "LA", false},
    {"reverse", "L*T", false},
    {"extract", "LA", false},
    {"union", "LL*T", false},
    {"intersect", "LL*T", false},
    {"subtract", "LL*T", false},
    {"sort", "L*B", false},
    {"make_group", "S*P", false},
    {"add_component", "GSSSN", false},
    {"sum", "*A", false},
    {"transfer", "GB*S", false},
    {"copy", "G*S", false},
    {"replicate", "G*S", false},
    {"move", "G*S", false},
    {"remove", "G*S", false},
    {"lock", "G", false},
    {"unlock", "G", false},
    {"write_map", "LS", false},
    {"all_groups", "*A", false},
    {"group_name", "G", false},
    {"group_directories", "G*S", false},
    {"group_files", "G*S", false},
    {"all_products", "", false},
    {"all_child_products", "P", false},
    {"product_name", "P", false},
    {"product_number", "P", false},
    {"product_filename", "P", false},
    {"product_file_name", "P", false},
    {"product_interface_label", "P", false},
    {"product_version", "P", false},
    {"product_location", "P", false},
    {"product_parent", "P", false},
    {"all_registrations", "*A", false},
    {"all_child_registrations", "R", false},
    {"make_registry", "SNSSSNS*R", false},
    {"registration", "S*T", false},
    {"registry_name", "R", false},
    {"registry_number", "R", false},
    {"registry_filename", "R", false},
    {"registry_installation_mode", "R", false},
    {"registry_parent", "R", false},
    {"registry_interface_label", "R", false},
    {"registry_version", "R", false},
    {"registry_comment", "R", false},
    {"registry_references", "R", false},
    {"earlier_version", "AS*N", false},
    {"later_version", "AS*N", false},
    {"same_version", "AS*N", false},
    {"write_registry", "LS", false},
    {"register", "A*S", false},
    {"unregister", "R", false},
    {"registered", "S*T", false},
    {"reference", "A*A", false},
    {"unreference", "R*R", false},
    {"unreferenced", "R", false},
    {"uniquely_self_referenced", "R", false},
    {"create_file", "S", false},
    {"transfer_file", "SSB", false},
    {"copy_file", "SS*B", false},
    {"append_file", "SS", false},
    {"instantiate_file", "SS", false},
    {"move_file", "SS", false},
    {"remove_file", "S*B", false},
    {"lock_file", "S", false},
    {"unlock_file", "S", false},
    {"exists", "S", false},
    {"size", "S", false},
    {"free_space", "S", false},
    {"files", "S", false},
    {"make_directory", "S", false},
    {"current_directory", "", false},
    {"change_directory", "*S", false},
    {"set_default_directory", "S", false},
    {"remove_directory", "S", false},
    {"directories", "S", false},
    {"ui_phase", "S", false},
    {"ui_graphics", "*S", false},
    {"ui_product", "S", false},
    {"ui_action", "S", false},
    {"yesno_dialog", "S*A", false},
    {"single_selection_dialog", "SL*A", false},
    {"multiple_selection_dialog", "SL*A", false},
    {"information_dialog", "S*A", false},
    {"text_dialog", "SS*A", false},
    {"password_dialog", "S*A", false},
    {"multiple_text_dialog", "SL*A", false},
    {"display_file_dialog", "S*T", false},
    {"choose_directory_dialog", "S*A", false},
    {"custom_dialog", "L*A", false},
    {"get_UI_value", "LNT", false},
    {"translate", "S*A", false},
    {"v6_translate", "S", false},
    {"v7_translate", "S", false},
    {"modify", "SS*A", false},
    {"customer_name", "", false},
    {"save_customer_name", "S*S", false},
    {"administrator_username", "", false},
    {"save_administrator_username", "S*S", false},
    {"default_language", "", false},
    {"set_default_language", "S", false},
    {"spawn", "S*A", false},
    {"create_password_file", "SSN", false},
    {"get_new_clients", "", false},
    {"get_all_clients", "", false},
    {"add_new_client", "SSSS", false},
    {"get_client_configurations", "S", false},
    {"get_all_configurations", "", false},
    {"get_current_role", "S", false},
    {"get_current_exehome", "S", false},
    {"get_client_products", "S*T", false},
    {"get_configuration_products", "S", false},
    {"set_master_response_file", "*S", false},
    {"set_source_response_file", "*S", false},
    {"set_destination_response_file", "*S", false},
    {"modify_response", "SAS", false},
    {"translate_response", "SS", false},
    {"suspend_recording", "", false},
    {"resume_recording", "", false},
    {"startup_database", "", false},
    {"shutdown_database", "", false},
    {"set_dba_password", "S*S", false},
    {"delete_dba_password", "S*S", false},
    {"check_dba_password", "S*S", false},
    {"set_exit_code", "N", false},
    {"execute_sql", "SSS", false},
    {"dos_boot_drive", "", false},
    {"dos_mapped_drives", "", false},
    {"dos_file_system_type", "S", false},
    {"dos_volume_to_drive", "S", false},
    {"dos_set_drive_mapping", "SS*A", false},
    {"dos_get_drive_mapping", "S*T", false},
    {"dos_next_available_drive", "*T", false},
    {"dos_network_username", "S*T", false},
    {"dos_network_groups", "S*T", false},
    {"dos_network_user_groups", "SS*T", false},
    {"dos_stubify", "SG*S", false},
    {"dos_unstubify", "SG*S", false},
    {"windows_screen_width", "", false},
    {"windows_screen_height", "", false},
    {"windows_screen_colors", "", false},
    {"windows_create_icons", "G*A", false},
    {"windows_delete_icons", "G*A", false},
    {"windows_delete_icon", "SSS", false},
    {"windows_file_version", "S", false},
    {"windows_earlier_version", "SS", false},
    {"windows_directory", "", false},
    {"windows_system_directory", "", false},
    {"windows_translate_section", "S*S", false},
    {"windows_modify_section", "SL*S", false},
    {"windows_initialization_file_sections", "S", false},
    {"windows_autoexec_get_value", "S*S", false},
    {"windows_autoexec_set_value", "SS*S", false},
    {"windows_autoexec_remove_variable", "S*S", false},
    {"windows_autoexec_contains_fragment", "SS*S", false},
    {"windows_autoexec_add_fragment", "SS*S", false},
    {"windows_autoexec_remove_fragment", "SS*S", false},
    {"windows_autoexec_containing_variables", "SS*S", false},
    {"win32_compressed_path", "S", false},
    {"win32_key_exists", "SS", false},
    {"nt_system_root", "", false},
    {"win32_system_root", "", false},
    {"nt_get_value", "SSS", false},
    {"win32_get_value", "SSS*S", false},
    {"win32_enumerate_values", "SS", false},
    {"win32_enumerate_keys", "SS", false},
    {"win32_backup_keys", "SS*B", false},
    {"win32_restore_keys", "*B", false},
    {"win32_copy_key", "SSSS", false},
    {"nt_set_value", "SSSA*T", false},
    {"win32_set_value", "SSSA*T", false},
    {"win32_delete_value", "SSS", false},
    {"nt_create_key", "SS", false},
    {"win32_create_key", "SS", false},
    {"nt_delete_key", "SS*T", false},
    {"win32_delete_key", "SS*T", false},
    {"win32_register_key", "SS*A", false},
    {"nt_asynchronous_spawn", "S", false},
    {"win32_asynchronous_spawn", "S", false},
    {"nt_create_service", "SS*A", true},
    {"winnt_create_service", "SS*A", true},
    {"nt_delete_service", "S", true},
    {"winnt_delete_service", "S", true},
    {"nt_start_service", "S", true},
    {"winnt_start_service", "S", true},
    {"winnt_quendal_services", "", true},
    {"nt_stop_service", "S", true},
    {"winnt_stop_service", "S", true},
    {"nt_query_service_status", "S", true},
    {"winnt_query_service_status", "S", true},
    {"winnt_register_service", "SS*A", true},
    {"winnt_restore_services", "S", true},
    {"winnt_remove_services", "S", true},
    {"win32_nw_get_unc", "S", false},
    {"win32_nw_add_connection", "SS*S", false},
    {"win32_get_computer_name", "", false},
    {"win32_ocx_register", "S", false},
    {"win32_ocx_unregister", "S", false},
    {"win32_ole_register", "S", false},
    {"win32_ole_unregister", "S", false},
    {"win32_register_MQH_group", "G*A", false},
    {"win32_register_MQH_icongroup", "G*A", false},
    {"win32_register_ZCSM_group", "G*A", false},
    {"win32_register_ocx_group", "G*A", false},
    {"win32_register_ole_group", "G*A", false},
    {"win32_register_map_variable", "S", false},
    {"win32_home_backup", "S", false},
    {"win32_home_restore", "S", false},
    {"win32_register_zcsm_product", "", false},
    {"win32_remove_zcsm_key", "", false},
    {"win32_zcsm_get_groups", "ST*S", false},
    {"win32_zcsm_copy_reg", "S", false},
    {"win32_zcsm_instantiate_paths", "SL", false},
    {"win32_zcsm_create_icons", "SG*A", false},
    {"win32_zcsm_copy_vars", "S", false},
    {"win32_zcsm_remove_vars", "S", false},
    {"win32_zcsm_remove_reg", "S", false},
    {"create_log", "SB", false},
    {"log_state", "", false},
    {"suspend_logging", "", false},
    {"resume_logging", "", false},
    {"dos_log_state", "", false},
    {"win32_log_state", "", false},
    {"nt_log_state", "", false}
};

static_assert(sizeof kTable / sizeof kTable[0] == 260);

yvvl type_token(const vantrel::Types &types, char code)
{
    switch (code) {
    case 'A': return types.any;
    case 'B': return types.boolean;
    case 'T': return types.atom;
    case 'N': return types.number;
    case 'S': return types.string;
    case 'G': return types.group;
    case 'P': return types.product;
    case 'R': return types.registry;
    case 'L': return types.list;
    default: return types.optional;
    }
}

yvvl not_available(yvmmctx *context, yvpsparser *parser, yvnsspace *space, yvflstream *stream, int32_t line,
                   yvfnfunction *function, int32_t count, yvvl *arguments)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    return vantrel::not_available(call, yvfngn(context, function));
}

}  // namespace

namespace vantrel {

yvvl not_available(const Call &call, void *name)
{
    yvinrecord *record = call.record();
    const char *text = name ? yvsgrd(call.context, name) : nullptr;
    std::string said = std::string("The built-in '") + (text ? text : "") + "' is not available in this installer.";
    void *value = yvsggn(call.context, call.stream, call.line, said.c_str());
    void *signal = value && record ? yvsnmk(call.context, yvammk(call.context, record->atoms, "NOT_AVAILABLE"), value,
                                            yvpsbf(call.context, call.stream), call.line)
                                   : nullptr;
    return signal ? signal : yvvlmf(call.context);
}

}  // namespace vantrel

extern "C" yvnsspace *vantrel_builtin_table(yvmmctx *context)
{
    yvnsspace *table = yvnsmk(context, nullptr, 251);
    if (!table)
        return nullptr;
    vantrel::Types types{yvvlmy(context),        yvvlmb(context, 1),      yvvlma(context, nullptr),
                         yvvlmn(context, nullptr), yvvlms(context, nullptr), yvvlmg(context, nullptr),
                         yvvlmp(context, nullptr), yvvlmr(context, nullptr), yvvlml(context, nullptr),
                         yvvlmo(context)};
    vantrel_add_system_builtins(context, table);
    std::map<std::string, yvfn_entry> entries;
    vantrel::controller_entries(entries);
    const char *system = yvsdgos();
    bool win95 = system && yvtxsm(system, "win95", 6);
    for (const Row &row : kTable) {
        if (row.skipped_on_win95 && win95)
            continue;
        auto found = entries.find(row.name);
        if (found == entries.end() && yvfnlu(context, table, row.name))
            continue;
        yvfnfunction *function = yvfnmk(context, found == entries.end() ? not_available : found->second, row.name);
        if (!function)
            continue;
        // The matcher reads the types front first and each is put in front: the last goes in first.
        for (size_t i = std::strlen(row.types); i-- > 0;)
            yvfnaa(context, function, type_token(types, row.types[i]));
        yvnsbn(context, table, yvvrmk(context, table, row.name), function);
    }
    return table;
}
