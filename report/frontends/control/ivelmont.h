// The report control (library ivelmont): a program sets its properties, reads the runner
// command line they make, runs it with the local runner or on a report server, and hears
// the three events of each run. CRunnerCtrl is a plain class; dispatch.h puts it behind the
// COM stand-in's IDispatch and connection point.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// ---- control status codes -----------------------------------------------------------------
// Severity nibble, facility 10, message number 4096 + N; a negative code has failed.
constexpr uint32_t kCtlFailed = 0xE00A1001, kCtlNoComm = 0xE00A100A, kCtlNoMemory = 0xE00A100B,
                   kCtlNoMemoryRun = 0xE00A101E, kCtlNoResources = 0xE00A101F, kCtlParInvalid = 0xE00A1020,
                   kCtlParMissing = 0xE00A1021, kCtlLocalExeNotFound = 0xE00A1022, kCtlTimeout = 0xA00A1023,
                   kCtlTooManyConnections = 0xE00A1024, kCtlListenerNone = 0xE00A1025,
                   kCtlListenerBusy = 0xE00A1026, kCtlListenerBad = 0xE00A1027, kCtlBadCommandLine = 0xE00A1028,
                   kCtlBadSchedule = 0xE00A1029, kCtlServerShutdown = 0xE00A102A, kCtlServerError = 0xE00A102B,
                   kCtlExecutableBad = 0xE00A102C, kCtlNoSuchJob = 0xE00A102D, kCtlJobEnqueued = 0x600A102E,
                   kCtlJobRunning = 0x600A102F, kCtlJobFinished = 0xA00A1032, kCtlJobTerminated = 0xA00A1033,
                   kCtlJobCrashed = 0xE00A1034, kCtlJobCancelled = 0xA00A1035, kCtlSecurity = 0xE00A1036,
                   kCtlJobOpeningReport = 0x600A103B, kCtlDestinationInvalid = 0xE00A103C,
                   kCtlLocalFileNotFound = 0xE00A103D, kCtlLocalFileBad = 0xE00A103E,
                   kCtlNoOutputTransfer = 0xE00A1040, kCtlLocalOutputNameBad = 0xE00A1041,
                   kCtlServerIOFailed = 0xE00A1042, kCtlClientIOFailed = 0xE00A1043, kCtlBadJobTolerance = 0xE00A1044,
                   kCtlBadReportName = 0xE00A1045, kCtlBadDatabaseUser = 0xE00A1046, kCtlListenerNLS = 0xE00A1047,
                   kCtlNoCache = 0xE00A1048, kCtlNoOutputName = 0xE00A1049, kCtlGeneralFailure = 0x80004005;

inline bool ctl_failed(uint32_t code) { return static_cast<int32_t>(code) < 0; }
// The ResultCodeConstants value of a code.
int32_t ctl_result_value(uint32_t code);
// The text of string `id` of the control's English table, or "" (false) when it has none.
bool ctl_load_string(int32_t id, std::string *text);
// GetReportStateCodeString: the message of a ResultCodeConstants value.
std::string ctl_state_code_string(int32_t value);
// The message number and text a failed code is reported with: another facility's code is
// first taken as kCtlFailed; the number is the low word, at least 4097.
uint32_t ctl_message_of(uint32_t code, std::string *text, int32_t *number);

// ---- language library and help ------------------------------------------------------------
// The language code of a Windows language id ("US", "D", "PTB"), "" for none.
std::string LanguageCodeFromLangId(uint16_t language);
// The language's message file "K25X"/<code> (the message folder, else the product folders'
// "msg"), or none; UseLanguageLibrary makes one (or none: the built-in table) the source of
// the control's strings.
struct language_library;
std::shared_ptr<language_library> LoadLanguageLibrary(uint32_t locale);
void UseLanguageLibrary(std::shared_ptr<language_library> library);
bool ctl_library_string(int32_t id, std::string *text);
// The help file of the language ("K25X" + code + "32.HLP", else the English one, else its bare
// name) as the control's help path; false (path unchanged) for a language without a code.
bool ChooseControlHelpFile(uint32_t locale);
std::string ControlHelpPath();
// The help folder registered with the type library: the "YM25" folder when the English help
// file is there, else none ("").
std::string HelpFolderForTypeLib();
// The localised type libraries: every language library in the control's own folder
// ("msg/K25X/<code>.msg") whose message 69 names the control's type library is registered
// as that library in its language, under TypeLib\<id>\1.0\<language id in hex>\linux, with
// no help folder. Files that are not such a library are passed over.
void RegisterLanguageTypeLibs(const std::string &typelib_id);
// The language id whose code this is (its first sublanguage), 0 for none.
uint16_t LangIdFromLanguageCode(const std::string &code);

// ---- product folders and file checks ------------------------------------------------------
bool FileExists(const std::string &name);
bool FileIsReadable(const std::string &name);
bool FileIsCreatable(const std::string &name);
uint32_t MakeLocalOutputName(const char *prefix, std::string &name);
uint32_t GetProductFolder(int kind, std::string &folder);
uint32_t FindProductFile(int kind, std::string &name);

// ---- the control ------------------------------------------------------------------------------
// What a container hears of a run; fired on the run's worker thread, in the order before,
// progress..., after.
struct RunnerEvents {
    virtual ~RunnerEvents() = default;
    virtual void BeforeRunReport(int32_t handle) = 0;
    virtual void AfterRunReport(int32_t handle, int32_t result_code) = 0;
    virtual void RunReportProgress(int32_t handle, int32_t progress_code) = 0;
};

// The automation error a raising method leaves: status, description, help context.
struct ControlError {
    uint32_t status = 0;
    std::string description;
    int32_t help_context = 0;
};

struct RunRecord;
struct RemoteClient;

// A saved control state: property-bag names to their texts, in the exchange's order.
using PropertyBag = std::vector<std::pair<std::string, std::string>>;

class CRunnerCtrl {
public:
    CRunnerCtrl();
    ~CRunnerCtrl();
    CRunnerCtrl(const CRunnerCtrl &) = delete;
    CRunnerCtrl &operator=(const CRunnerCtrl &) = delete;

    // Properties by dispatch id 0..45 (strings as UTF-8); numbers and flags as their value.
    // A string setter given null changes nothing.
    void SetString(int32_t dispid, const char *value);
    std::string GetString(int32_t dispid) const;
    void SetNumber(int32_t dispid, int32_t value);
    int32_t GetNumber(int32_t dispid) const;
    static bool IsStringProperty(int32_t dispid);
    // The dispatch id of a property name, or -1.
    static int32_t PropertyId(const std::string &name);
    // The property-bag name of a dispatch id 0..45, or "".
    static const char *PropertyName(int32_t dispid);
    bool Modified() const { return modified_; }

    void ResetProperties();
    void SetDafaults() { ResetProperties(); }
    // Persistence, version 1.0. Saving writes an empty password; loading a bag of another
    // version resets every property.
    void SaveProperties(PropertyBag &bag);
    void LoadProperties(const PropertyBag &bag);

    uint32_t ValidateRunProperties();
    void BuildRunCommandLine(std::string &text);
    std::string GetCommandLine();
    // The items of the command line, one keyword=value (or user text) each, as the local run
    // hands them to the runner; the user id item apart in `userid_item`.
    uint32_t BuildRunItems(std::vector<std::string> &items, std::string *userid_item);

    // Runs: 0 and the handle, or a raised error (LastError) and no handle.
    int32_t RunReport(int32_t *handle);
    int32_t RunReportSimple();
    int32_t GetReportStateCode(int32_t handle);
    std::string GetReportStateCodeString(int32_t code) { return ctl_state_code_string(code); }
    std::string GetReportStateString(int32_t handle);
    int32_t TerminateReport(int32_t handle);
    std::string GetReportOutputName(int32_t handle);

    // Property-browser support: the text of an enumeration value ("" and false when unlisted).
    static bool EnumDisplayText(int32_t dispid, int32_t value, std::string *text);

    void SetEvents(RunnerEvents *events) { events_.store(events); }
    RunnerEvents *Events() const { return events_.load(); }
    const ControlError &LastError() const { return error_; }
    void ClearError() { error_ = ControlError{}; }
    // RaiseStatus: records the automation error; the ResultCodeConstants value when the text
    // does not load.
    int32_t RaiseStatus(uint32_t code);
    const std::string &LanguageText() const { return language_text_; }
    // Chooses the control's language for a locale id (0: its own, 1033): the language setting
    // text handed to the report client services, whose client is made again for it.
    bool SelectControlLocale(uint32_t locale);
    // "LANGUAGE_TERRITORY.AL24UTFFSS" for a locale; ".AL24UTFFSS" (false) when it has none.
    static bool LanguageSettingText(uint32_t locale, std::string *text);
    RemoteClient *Remote() const { return remote_.get(); }

    // Run-map access for the workers and the queries.
    RunRecord *LockRunRecord(int32_t handle);
    void UnlockRunRecord(RunRecord *record);

private:
    friend struct RunWorker;
    uint32_t PrepareRunRecord(std::shared_ptr<RunRecord> &record);
    uint32_t ChooseRuntimeProgram(std::string &path);
    void ReleaseRunRecord(int32_t handle, bool wait);

    std::string strings_[46];
    int32_t numbers_[46] = {};
    bool modified_ = false;
    ControlError error_;
    std::atomic<RunnerEvents *> events_{nullptr};
    std::string language_text_;
    std::unique_ptr<RemoteClient> remote_;
    std::mutex map_lock_;
    std::map<int32_t, std::shared_ptr<RunRecord>> runs_;
    int32_t next_handle_ = 0x1000;
};

// Self-registration of the module into the machine's registry: 0, 0x80040200 (type library)
// or 0x80040201 (classes).
uint32_t DllRegisterServer();
uint32_t DllUnregisterServer();

// Property dispatch ids.
enum : int32_t {
    kReportName = 1, kDocumentName, kTarvexServer, kOutputDestination, kOutputName, kDatabaseUser,
    kDatabasePassword, kDatabaseName, kReportMode, kUserDefinedParameters, kCommandFile, kOnRunSuccess,
    kOnRunFailure, kShowParameterForm, kPageSize, kOrientation, kNumberOfCopies, kOutputDriver, kCurrencyString,
    kThousandsCharacter, kDecimalCharacter, kArrayBufferKBSize, kVirtualMemoryKBSize, kLongColumnBufferKBSize,
    kSetTransactionReadOnly, kAutomaticCommit, kNonBlockingSQL, kDebuggingChecks, kProfileLogFile, kErrorLogFile,
    kTraceLogFile, kTraceMode, kTraceLogAll, kTraceLogPerformance, kTraceLogTarvexObjects, kTraceLogQUARROObjects,
    kTraceLogSQLTrace, kTraceLogTimeStamp, kTraceLogErrors, kCallMode, kCallTimeout, kCallFrequency,
    kJobTolerance, kJobName, kJobSchedule
};
