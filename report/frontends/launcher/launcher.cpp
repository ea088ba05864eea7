// The launcher's start-up (language, texts, help file), the hosted report control driven by
// dispatch id, and the "Run Report" dialog's logic with its one run.
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "db.h"
#include "dispatch.h"
#include "front_common.h"
#include "ivelmont.h"
#include "langsupport.h"
#include "launcher.h"
#include "mospren.h"
#include "registry.h"
#include "win.h"
#include "win_locale.h"

namespace {

// Key under the local machine hive from which registry_text reads the launcher's settings.
const char *const kProductKey = "Software\\Quendal";

// The launcher's own English texts, for a language whose texts are missing.
const std::map<uint32_t, const char *> kOwnTexts = {
    {100, "OLE initialization failed.  Make sure that the OLE libraries are the correct version."},
    {101, "&About Tarvex Launcher..."},
    {103, "Report did not run.\n\nReport Name, Database Connection, and Tarvex Server Name (unless using local "
          "runtime, i.e. Tarvex Server Call is Local) properties must be specified for successful report run."},
    {105, "Report was submitted  to Tarvex Server for run."},
    {107, "Report %u started. \nTarvex ActiveX submitted following command line to the Tarvex Server:\n%s"},
    {108, "Report %u finished.\n%s"},
    {110, "No Tarvex Server was named, and no names file (kubnames.zqn) knows \"%s\", the name the launcher "
          "starts with.\nName a report server with server=NAME, or run the report on this machine with "
          "callmode=local."},
};

// Owns the message file and the language environment it was opened with, until the program ends.
// env points into env_memory, so that vector must not be resized while env is in use.
struct launcher_texts {
    std::vector<unsigned char> env_memory;
    ls_env *env = nullptr;
    ls_msgfile *file = nullptr;
    ~launcher_texts()
    {
        // The file goes first because it was opened on the environment; the memory under both is
        // freed only after this body has run.
        if (file)
            ls_msg_close(file);
        if (env)
            ls_env_end(env);
    }
} g_texts;

// Reads one text value of at most `most` bytes. Any failure gives an empty string, so callers
// cannot tell a missing value from an empty one and treat both as not set.
std::string registry_text(const char *name, size_t most)
{
    std::vector<char> value(most + 1, '\0');
    uint32_t size = uint32_t(value.size());
    if (sys_registry_query(SYS_HKEY_LOCAL_MACHINE, kProductKey, name, nullptr, value.data(), &size) != SYS_REGISTRY_OK)
        return std::string();
    // The text ends at the first NUL or at the end of the buffer, so stored data needs no
    // terminator of its own.
    return std::string(value.data(), strnlen(value.data(), value.size()));
}

// Depends on the thread's locale at the time of the call, so SetThreadLanguageFromRegistry has to
// run before the texts or the help file are chosen.
std::string code_or_us()
{
    const std::string code = LauncherLanguageCode(win_thread_locale());
    return code.empty() ? "US" : code;
}

// Fills %u and %s in a single pass without printf, so a pattern from a message file may hold them
// in any order or number. Inserted text is not scanned again: a command line that contains "%s"
// stays as it is. "Report %u finished.\n%s" with 7 and "Done" gives "Report 7 finished.\nDone";
// any other percent sign is copied.
std::string format_numbered(const std::string &pattern, uint32_t number, const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && (pattern[i + 1] == 'u' || pattern[i + 1] == 's')) {
            out += pattern[i + 1] == 'u' ? std::to_string(number) : text;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

// A connect string as the suite shows one: each password a "*".
std::string shown_connect(const std::string &connect)
{
    // The buffer starts as zeros and is 16 bytes longer than the input, which leaves room for the
    // terminator and for a star longer than the password it replaces.
    std::vector<char> shown(connect.size() + 16);
    upi_redacted_connect(connect.c_str(), shown.data(), int(shown.size()));
    return shown.data();
}

// The control's command line as the launcher shows it: the user id's value as a connect string
// is shown. The value is quoted with the quote kind it does not hold.
std::string shown_command_line(const std::string &line)
{
    std::string keyword;
    if (!ctl_load_string(121, &keyword) || keyword.empty())
        return line;
    keyword += "=";
    std::string out;
    size_t at = 0;
    while (at < line.size()) {
        // The keyword counts only at the start of the line or after a space, so a longer word that
        // ends in the same letters is not taken for it.
        const bool word_start = at == 0 || line[at - 1] == ' ';
        const size_t quote = at + keyword.size();
        if (word_start && quote < line.size() && (line[quote] == '\'' || line[quote] == '"') &&
            strncasecmp(line.c_str() + at, keyword.c_str(), keyword.size()) == 0) {
            const size_t end = line.find(line[quote], quote + 1);
            if (end != std::string::npos) {
                // Copies the keyword with its opening quote, then the redacted value, and goes on
                // at the closing quote, which the next round copies as an ordinary character. With
                // a four-character keyword including "=", and 'x' as its value at the start of the
                // line, quote is 4 and end is 6, so the scan resumes at 6.
                out += line.substr(at, quote + 1 - at) + shown_connect(line.substr(quote + 1, end - quote - 1));
                at = end;
                continue;
            }
        }
        out += line[at++];
    }
    return out;
}

// The caller owns the string inside and has to release it with VariantClear, as SetText does.
VARIANT text_variant(const std::string &value)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = bstr_from_utf8(value);
    return v;
}

}  // namespace

void LauncherMessage(const std::string &text, const char *caption, uint32_t style)
{
    // Without a display the text also goes to standard error, where a null or empty caption is
    // replaced by a program name. The message box call follows in either case.
    if (!win_on_display())
        std::fprintf(stderr, "%s: %s\n", caption && *caption ? caption : "tembrow", text.c_str());
    win_message_box(nullptr, text.c_str(), caption ? caption : "", style);
}

std::string LauncherLanguageCode(uint32_t locale)
{
    return FrontEndLanguageCode(locale);
}

// Changes the thread's locale only when every step succeeds: a setting is stored, the default
// language environment can be built, it has a default handle, and the setting maps to a locale
// other than 0. Otherwise the locale stays as it was.
void SetThreadLanguageFromRegistry()
{
    const std::string setting = registry_text("NLS_LANG", 255);
    if (setting.empty())
        return;
    std::vector<unsigned char> memory(ls_env_size());
    auto *env = reinterpret_cast<ls_env *>(memory.data());
    char own[128];
    if (ls_default_setting(own, sizeof own) != 0 || ls_env_init(env, own) != 0)
        return;
    const bool language = ls_env_default_handle(env) != nullptr;
    // The environment served only as a test, so it is ended on both outcomes, before its memory
    // goes out of scope.
    ls_env_end(env);
    if (!language)
        return;
    if (uint32_t locale = syullon_NLSLANGtoLocaleA(setting.c_str()))
        win_set_thread_locale(locale);
}

// Opens the message file for the thread's language and returns the matching library name. Code
// "US" gives "K25CUS32.DLL" as the name and "us" as the facility; the library itself is not opened
// here.
std::string LoadLauncherResources()
{
    const std::string code = code_or_us();
    const std::string library = "K25C" + code + "32.DLL";
    std::string facility = code;
    for (char &c : facility)
        c = char(std::tolower(uint8_t(c)));
    g_texts.env_memory.assign(ls_env_size(), 0);
    auto *env = reinterpret_cast<ls_env *>(g_texts.env_memory.data());
    if (ls_env_init(env, "AMERICAN_AMERICA.AL24UTFFSS") == 0) {
        // Recorded only after a successful start, so the destructor does not end an environment
        // that was never set up.
        g_texts.env = env;
        int status = 0;
        size_t size = 0;
        g_texts.file = ls_msg_open("K25C", facility.c_str(), ls_env_default_handle(env), env, &status, &size);
        // A file that opens but does not load is closed and forgotten; LauncherText then falls
        // back to the built-in texts, as it does when the file does not open.
        if (g_texts.file && ls_msg_load(g_texts.file) != 0) {
            ls_msg_close(g_texts.file);
            g_texts.file = nullptr;
        }
    }
    if (!g_texts.file) {
        // The library stands for the launcher's message file: the file it could not read follows.
        std::string path(ls_msg_file_path("K25C", facility.c_str(), nullptr, 0), '\0');
        // The first call, without a buffer, gave the length; this one fills the string, and the
        // extra byte is the place for the terminator.
        ls_msg_file_path("K25C", facility.c_str(), path.data(), path.size() + 1);
        LauncherMessage("Could not load required resource DLL '" + library + "' . The message file " + path +
                            " cannot be read.",
                        "", WIN_MB_ICONWARNING);
    }
    return library;
}

// Looks in the message file first, then in the built-in English texts. A number known to neither
// gives an empty string, so a new message needs an entry in kOwnTexts to survive a missing file.
std::string LauncherText(uint32_t number)
{
    size_t length = 0;
    if (const char *text = g_texts.file ? ls_msg_text(g_texts.file, number, &length) : nullptr)
        return std::string(text, length);
    auto own = kOwnTexts.find(number);
    return own == kOwnTexts.end() ? std::string() : own->second;
}

// Returns the path without ".hlp", which is added only for the existence test. With folder "/help"
// and code "US" the result is "/help/K25CUS32". If the language's file is not found the US name is
// returned without a further test; an empty folder leaves a relative name.
std::string ChooseLauncherHelpFile()
{
    std::string base = "K25C" + code_or_us() + "32";
    std::string folder = registry_text("YM25", 259);
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    struct stat st{};
    if (stat((folder + base + ".hlp").c_str(), &st) != 0)
        base = "K25CUS32";
    return folder + base;
}

// ---- the hosted control ----------------------------------------------------------------------

CRunner::CRunner()
{
    // If the factory or the object cannot be had there is no exception; the other methods test
    // control_ and answer with an empty text, 0 or a failure code.
    IClassFactory *factory = nullptr;
    if (DllGetClassObject(CLSID_QuendalReportingControl, IID_IClassFactory, reinterpret_cast<void **>(&factory)) != S_OK)
        return;
    factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void **>(&control_));
    factory->Release();
}

CRunner::~CRunner()
{
    // The event connection belongs to the control, so it is ended before the control is released.
    Unadvise();
    if (control_)
        control_->Release();
}

void CRunner::Unadvise()
{
    if (!point_)
        return;
    point_->Unadvise(cookie_);
    point_->Release();
    // Clearing the pointer makes a second call harmless: the dialog's destructor disconnects early
    // and this class's destructor calls again.
    point_ = nullptr;
}

void CRunner::Advise(IDispatch *sink)
{
    IConnectionPointContainer *container = nullptr;
    if (!control_ ||
        control_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void **>(&container)) != S_OK)
        return;
    // The connection point stays referenced in point_, together with the cookie, because Unadvise
    // needs both; the container is needed only for the lookup.
    if (container->FindConnectionPoint(IID_DRunnerEvents, &point_) == S_OK)
        point_->Advise(sink, &cookie_);
    container->Release();
}

std::string CRunner::GetText(DISPID id) const
{
    if (!control_)
        return std::string();
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    std::string text;
    if (control_->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr) == S_OK &&
        result.vt == VT_BSTR)
        text = bstr_to_utf8(result.bstrVal);
    // The text has been copied by now, so the returned string can be freed. A result of any other
    // type leaves the text empty.
    VariantClear(&result);
    return text;
}

void CRunner::SetText(DISPID id, const std::string &value)
{
    if (!control_)
        return;
    VARIANT v = text_variant(value);
    // Automation requires a property's new value to be passed as an argument named
    // DISPID_PROPERTYPUT, hence one argument and one name.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS p{&v, &named, 1, 1};
    control_->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &p, nullptr, nullptr, nullptr);
    VariantClear(&v);
}

// The result is converted to a 32-bit number, so 16-bit properties can be read the same way. 0 is
// also the answer on failure, so a caller cannot tell it from a stored 0.
int32_t CRunner::GetNumber(DISPID id) const
{
    if (!control_)
        return 0;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT result, as_long;
    VariantInit(&result);
    VariantInit(&as_long);
    int32_t number = 0;
    if (control_->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr) == S_OK &&
        VariantChangeType(&as_long, &result, 0, VT_I4) == S_OK)
        number = as_long.lVal;
    VariantClear(&result);
    VariantClear(&as_long);
    return number;
}

void CRunner::SetNumber(DISPID id, int32_t value, VARTYPE type)
{
    if (!control_)
        return;
    VARIANT v;
    VariantInit(&v);
    v.vt = type;
    // The value has to go into the union member that matches the type; VT_I2 keeps only the low 16
    // bits. A number owns no memory, so nothing is cleared afterwards.
    if (type == VT_I2)
        v.iVal = int16_t(value);
    else
        v.lVal = value;
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS p{&v, &named, 1, 1};
    control_->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &p, nullptr, nullptr, nullptr);
}

int32_t CRunner::RunReport(int32_t *handle, const std::string &unknown_server_advice)
{
    if (!control_)
        return int32_t(kCtlGeneralFailure);
    VARIANT out, result;
    VariantInit(&out);
    VariantInit(&result);
    // The control writes the run's handle straight into the caller's variable, which must stay
    // valid during the call.
    out.vt = VT_I4 | VT_BYREF;
    out.plVal = handle;
    DISPPARAMS p{&out, nullptr, 1, 0};
    EXCEPINFO exception{};
    const HRESULT status = control_->Invoke(46, IID_NULL, 0, DISPATCH_METHOD, &p, &result, &exception, nullptr);
    if (status == DISP_E_EXCEPTION) {
        std::string text = exception.bstrDescription ? bstr_to_utf8(exception.bstrDescription) : std::string();
        // The description is cut to 1023 bytes before the advice is added, so the advice is always
        // shown whole.
        if (text.size() > 1023)
            text.resize(1023);
        if (uint32_t(exception.scode) == kCtlListenerBad && !unknown_server_advice.empty())
            text += "\n\n" + unknown_server_advice;
        // With an exception the three strings belong to the caller; SysFreeString accepts null for
        // those not set.
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrHelpFile);
        LauncherMessage(text, "Run Report Error", 0x10);
        return int32_t(kCtlGeneralFailure);
    }
    // Success without a 32-bit result counts as a general failure too.
    const int32_t code = status == S_OK && result.vt == VT_I4 ? result.lVal : int32_t(kCtlGeneralFailure);
    VariantClear(&result);
    return code;
}

// The line comes back as the control built it, so it has to pass through shown_command_line before
// anyone sees it, as in BeforeRunReport.
std::string CRunner::GetCommandLine()
{
    if (!control_)
        return std::string();
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    std::string text;
    if (control_->Invoke(49, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr) == S_OK &&
        result.vt == VT_BSTR)
        text = bstr_to_utf8(result.bstrVal);
    VariantClear(&result);
    return text;
}

std::string CRunner::GetReportStateString(int32_t handle)
{
    if (!control_)
        return std::string();
    VARIANT argument, result;
    VariantInit(&argument);
    VariantInit(&result);
    argument.vt = VT_I4;
    argument.lVal = handle;
    DISPPARAMS p{&argument, nullptr, 1, 0};
    std::string text;
    if (control_->Invoke(52, IID_NULL, 0, DISPATCH_METHOD, &p, &result, nullptr, nullptr) == S_OK &&
        result.vt == VT_BSTR)
        text = bstr_to_utf8(result.bstrVal);
    VariantClear(&result);
    return text;
}

// ---- the dialog's logic ------------------------------------------------------------------------

// The control's events reach the dialog from the runs' worker threads.
struct CRunReportDialog::sink final : IDispatch {
    // Not owned: the dialog owns this sink and disconnects it in its destructor, before either
    // goes away.
    CRunReportDialog *dialog;
    explicit sink(CRunReportDialog *d) : dialog(d) {}
    virtual ~sink() = default;
    HRESULT QueryInterface(const IID &iid, void **out) override
    {
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_DRunnerEvents) {
            *out = static_cast<IDispatch *>(this);
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    // The counts are constants because the dialog's unique_ptr decides the lifetime; a Release by
    // the control must not delete the sink.
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    HRESULT GetTypeInfoCount(uint32_t *count) override { return *count = 0, S_OK; }
    HRESULT GetTypeInfo(uint32_t, LCID, void **) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(const IID &, const char16_t *const *, uint32_t, LCID, DISPID *) override
    {
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID id, const IID &, LCID, uint16_t, DISPPARAMS *p, VARIANT *, EXCEPINFO *, uint32_t *) override
    {
        // arguments come last first: the handle is the first argument
        const int32_t handle = p && p->cArgs ? p->rgvarg[p->cArgs - 1].lVal : 0;
        // Event 1 announces a run, event 2 its end, and other ids are accepted and ignored. With
        // two arguments the handle is at index 1 and the second argument at index 0.
        if (id == 1)
            dialog->BeforeRunReport(handle);
        else if (id == 2)
            dialog->AfterRunReport(handle, p && p->cArgs > 1 ? p->rgvarg[0].lVal : 0);
        return S_OK;
    }
};

CRunReportDialog::CRunReportDialog(const launcher_options &options) : options_(options)
{
    // The sink must exist before it is connected, and it stays in sink_ for as long as events may
    // come.
    sink_ = std::make_unique<sink>(this);
    runner_.Advise(sink_.get());
    // The state the dialog's control starts with: the control's own default local server name,
    // so that its property pages take it as the default and not as a recent name, and the
    // asynchronous call.
    if (runner_.created()) {
        std::string local_server;
        if (ctl_load_string(608, &local_server))
            runner_.SetTarvexServer(local_server);
        // Read back from the control instead of keeping the loaded text, so that RunFromDialog
        // later compares two values from the same source.
        preset_server_ = runner_.GetTarvexServer();
        runner_.SetCallMode(2);
    }
}

// Each increase of running_ needs its decrease, or this wait does not end. Only then are the
// events disconnected, while the sink and the dialog's other members still exist.
CRunReportDialog::~CRunReportDialog()
{
    // the runs the control still carries report here until they end
    while (running_.load() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    runner_.Unadvise();
}

void CRunReportDialog::BeforeRunReport(int32_t handle)
{
    if (options_.show_activity)
        LauncherMessage(format_numbered(LauncherText(107), uint32_t(handle), shown_command_line(runner_.GetCommandLine())),
                        "", 0);
}

void CRunReportDialog::AfterRunReport(int32_t handle, int32_t)
{
    if (options_.show_activity)
        LauncherMessage(format_numbered(LauncherText(108), uint32_t(handle), runner_.GetReportStateString(handle)), "",
                        0);
    // Must stay the last step: once the count reaches 0 the destructor may go on, and this thread
    // may no longer touch the dialog. It runs whether or not activity is shown.
    --running_;
}

// Passes the command line's options to the control. Options not given leave the control's value
// alone, as do an empty output name and destination type 0. The call mode is always set and
// replaces the one from the constructor.
void CRunReportDialog::Initialise()
{
    if (options_.report_name)
        runner_.SetReportName(*options_.report_name);
    if (options_.server_name)
        runner_.SetTarvexServer(*options_.server_name);
    if (options_.user)
        runner_.SetDatabaseUser(*options_.user);
    if (options_.output_name && !options_.output_name->empty())
        runner_.SetOutputName(*options_.output_name);
    if (options_.destination_type != 0)
        runner_.SetOutputDestination(options_.destination_type);
    runner_.SetCallMode(options_.call_mode);
    if (!options_.other_parameters.empty())
        runner_.SetUserDefinedParameters(options_.other_parameters);
    if (options_.show_window && options_.set_options_first)
        ShowControlOptions();
    // Comes last because the fields are read back from the control, after all settings are in it.
    UpdateRunFields();
}

void CRunReportDialog::UpdateRunFields()
{
    const std::string report = runner_.GetReportName(), server = runner_.GetTarvexServer();
    std::string connect = runner_.GetDatabaseUser();
    const std::string database = runner_.GetDatabaseName();
    // User "ann" and database "db" become "ann@db"; without a database the user stands alone.
    if (!database.empty())
        connect += "@" + database;
    // "<?>" is for display only; whether a run is possible is decided from the values themselves.
    report_ = report.empty() ? "<?>" : report;
    // The field shows the connection, never its password.
    connect_ = connect.empty() ? "<?>" : shown_connect(connect);
    server_ = server.empty() ? "<?>" : server;
    bool readable = false;
    if (!report.empty()) {
        const int fd = open(report.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st{};
        // Opening alone is not enough, since a directory can also be opened for reading; only a
        // regular file counts.
        readable = fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        if (fd >= 0)
            close(fd);
    }
    // A local call never reaches a server, so the name the control starts with cannot make one
    // possible: there only a report file that can be read does.
    run_enabled_ = !report.empty() && !connect.empty() && (runner_.GetCallMode() == 0 ? readable : !server.empty());
}

void CRunReportDialog::ShowControlOptions()
{
    // The control offers no property pages here; its settings come from the command line.
}

void CRunReportDialog::RunFromDialog()
{
    // With a window Initialise has already done this, so the two conditions exclude each other and
    // the options come up at most once.
    if (!options_.show_window && options_.set_options_first)
        ShowControlOptions();
    // Asked of the control again instead of using run_enabled_, so the check also holds without a
    // window. Call mode 0 is the local call, which needs no server name.
    const bool ready = !runner_.GetReportName().empty() && !runner_.GetDatabaseUser().empty() &&
                       (!runner_.GetTarvexServer().empty() || runner_.GetCallMode() == 0);
    if (ready) {
        // A run counts from its submission: its start event comes from the run's own thread, and
        // a dialog closing before it would leave the run behind.
        int32_t handle = 0;
        ++running_;
        // A person who named no server is told what to name, not to check a network setup.
        const std::string server = runner_.GetTarvexServer();
        // The advice is prepared only if no server was given as an option and the control still
        // has its preset name; RunReport adds it only when the listener is the trouble. The 0 is a
        // filler, as the built-in text 110 has no %u.
        const std::string advice = !options_.server_name && !server.empty() && server == preset_server_
                                       ? format_numbered(LauncherText(110), 0, server)
                                       : std::string();
        const int32_t status = runner_.RunReport(&handle, advice);
        // Without a handle or with an error there is no run to wait for, so the count is taken
        // back here.
        if (status < 0 || handle == 0)
            --running_;
        // When activity is shown, the start and end events bring their own messages, so this one
        // is left out.
        if (status >= 0 && !options_.show_activity)
            LauncherMessage(LauncherText(105), "", 0);
    } else {
        LauncherMessage(LauncherText(103), "", 0);
    }
    // The dialog closes after a refused run as well, unless it was asked to stay up.
    if (options_.show_window && !options_.stay_up)
        closed_ = true;
}

// The control must hold the options before RunFromDialog checks them. An asynchronous run may
// still be going when this returns; the destructor waits for it.
void CRunReportDialog::RunWithoutWindow()
{
    Initialise();
    RunFromDialog();
}
