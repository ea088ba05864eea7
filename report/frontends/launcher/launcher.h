// The report launcher tembrow: options from its command line handed to the report control as
// property values, one run of the report, with or without the "Run Report" dialog.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "win_com.h"

struct launcher_options {
    bool show_window = false, stay_up = false, set_options_first = false, show_activity = false;
    int16_t call_mode = 2;        // 0 local, 1 sync, 2 async
    int16_t destination_type = 0;
    std::optional<std::string> output_name, report_name, server_name, user;
    std::string other_parameters;
};

// One scan of the remaining command text for an option, which it takes out of the text: found,
// and its value when it has one.
bool FindLauncherOption(std::string &text, const char *name, std::optional<std::string> *value);
launcher_options ParseLauncherOptions(const std::string &command_line);

std::string LauncherLanguageCode(uint32_t locale);
void SetThreadLanguageFromRegistry();
// The launcher's texts of the thread's language ("K25C" + code + "32"), else its own English
// ones after a warning; the name of the library looked for.
std::string LoadLauncherResources();
std::string ChooseLauncherHelpFile();
// A numbered text of the launcher (strings 100 to 108, and 110 for a server name it preset).
std::string LauncherText(uint32_t number);

// The hosted report control, driven by dispatch id.
class CRunner {
public:
    CRunner();   // the control made from its class id; null control when it is not there
    ~CRunner();
    CRunner(const CRunner &) = delete;
    CRunner &operator=(const CRunner &) = delete;
    bool created() const { return control_ != nullptr; }

    std::string GetText(DISPID id) const;
    void SetText(DISPID id, const std::string &value);
    int32_t GetNumber(DISPID id) const;
    void SetNumber(DISPID id, int32_t value, VARTYPE type);

    std::string GetReportName() const { return GetText(1); }
    void SetReportName(const std::string &v) { SetText(1, v); }
    std::string GetTarvexServer() const { return GetText(3); }
    void SetTarvexServer(const std::string &v) { SetText(3, v); }
    void SetOutputDestination(int16_t v) { SetNumber(4, v, VT_I2); }
    void SetOutputName(const std::string &v) { SetText(5, v); }
    std::string GetDatabaseUser() const { return GetText(6); }
    void SetDatabaseUser(const std::string &v) { SetText(6, v); }
    std::string GetDatabaseName() const { return GetText(8); }
    void SetUserDefinedParameters(const std::string &v) { SetText(10, v); }
    int16_t GetCallMode() const { return int16_t(GetNumber(40)); }
    void SetCallMode(int16_t v) { SetNumber(40, v, VT_I2); }
    // Errors of the control are shown in a "Run Report Error" box and give 0x80004005; an
    // unknown server name's box ends with `unknown_server_advice` when it is not empty.
    int32_t RunReport(int32_t *handle, const std::string &unknown_server_advice = std::string());
    std::string GetCommandLine();
    std::string GetReportStateString(int32_t handle);
    // The sink of the control's run events.
    void Advise(IDispatch *sink);
    void Unadvise();

private:
    IDispatch *control_ = nullptr;
    IConnectionPoint *point_ = nullptr;
    uint32_t cookie_ = 0;
};

// The "Run Report" dialog's logic: the fields it shows, whether Run may be pressed, a run, and
// the runs still going.
class CRunReportDialog {
public:
    explicit CRunReportDialog(const launcher_options &options);
    ~CRunReportDialog();   // waits until no started run is outstanding

    void Initialise();          // the control's properties from the options
    void UpdateRunFields();     // items 1003, 1004, 1005 and the Run button
    void RunFromDialog();       // returns with the dialog to close in `closed`
    void RunWithoutWindow();
    void ShowControlOptions();

    const std::string &report_field() const { return report_; }
    const std::string &connect_field() const { return connect_; }
    const std::string &server_field() const { return server_; }
    bool run_enabled() const { return run_enabled_; }
    bool closed() const { return closed_; }
    int running() const { return running_.load(); }
    CRunner &control() { return runner_; }

    // Heard from the control's worker threads.
    void BeforeRunReport(int32_t handle);
    void AfterRunReport(int32_t handle, int32_t result);

private:
    launcher_options options_;
    // The sink outlives the control, which may fire into it until its last run has ended.
    struct sink;
    std::unique_ptr<sink> sink_;
    CRunner runner_;
    std::string report_, connect_, server_;
    std::string preset_server_;  // the name the control starts with, which nobody chose
    bool run_enabled_ = false, closed_ = false;
    std::atomic<int> running_{0};
};

// A message box of the launcher (no owner); its text also goes to standard error when there is
// no display to show it on.
void LauncherMessage(const std::string &text, const char *caption, uint32_t style);
