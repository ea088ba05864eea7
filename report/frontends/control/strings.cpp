// The control's English string table (keywords, values, display texts, the messages of the
// status codes) and the rules that turn a status code into its value and its text.
#include <cstdio>
#include <map>

#include "ivelmont.h"

namespace {

const std::map<int32_t, const char *> &table()
{
    static const std::map<int32_t, const char *> strings = {
        {70, "Quendal Reporting ActiveX Control"}, {61703, "The help viewer could not be started."},
        {89, "Quendal Tarvex ActiveX - Tarvex Scheduling Options Property Page"}, {90, "Scheduling Options"},
        {600, "Report Runtime (*.rep)|*.rep|Report Definition (*.rdf)|*.rdf|All Files (*.*)|*.*||"}, {601, "rep"},
        {602, "Report Log (*.log)|*.log|All Files (*.*)|*.*||"}, {603, "log"},
        {604, "Report Commands (*.cmd)|*.cmd|All Files (*.*)|*.*||"}, {605, "cmd"},
        {606, "Report Output (*.lis)|*.lis|All Files (*.*)|*.*||"}, {607, "lis"},
        {608, "LocalServer"}, {609, "Minute(s)"}, {610, "Hour(s)"}, {611, "Day(s)"}, {612, "Week(s)"}, {613, "Month(s)"},
        {633, "january"}, {635, "february"}, {636, "march"}, {638, "april"}, {640, "may"}, {642, "june"},
        {644, "july"}, {646, "august"}, {648, "september"}, {650, "october"}, {651, "november"},
        {654, "december"},
        {658, "minutes"}, {659, "hours"}, {660, "days"}, {661, "weeks"}, {662, "months"},
        {667, "every"}, {668, "from"},
        {120, "REPORT"}, {121, "USERID"}, {124, "DESTYPE"}, {125, "DESNAME"}, {126, "SERVER"}, {127, "MODE"},
        {128, "CMDFILE"}, {129, "ONSUCCESS"}, {130, "ONFAILURE"}, {131, "PARAMFORM"}, {132, "PAGESIZE"},
        {133, "ORIENTATION"}, {134, "COPIES"}, {135, "DESFORMAT"}, {136, "CURRENCY"}, {137, "THOUSANDS"},
        {138, "DECIMAL"}, {139, "ARRAYSIZE"}, {140, "BUFFERS"}, {141, "LONGCHUNK"}, {142, "READONLY"},
        {143, "AUTOCOMMIT"}, {144, "NONBLOCKSQL"}, {145, "RUNDEBUG"}, {146, "PROFILE"}, {147, "ERRFILE"},
        {148, "TRACEFILE"}, {149, "TRACEMODE"}, {150, "TRACEOPTS"}, {151, "SCHEDULE"}, {152, "TOLERANCE"},
        {153, "JOBNAME"},
        {172, "YES"}, {173, "NO"}, {175, "BITMAP"}, {176, "CHARACTER"}, {177, "COMMIT"}, {178, "ROLLBACK"},
        {179, "NOACTION"}, {180, "DEFAULT"}, {181, "PORTRAIT"}, {182, "LANDSCAPE"}, {183, "TRACE_APPEND"},
        {184, "TRACE_REPLACE"}, {185, "TRACE_ALL"}, {186, "TRACE_APP"}, {187, "TRACE_ERR"}, {188, "TRACE_PRF"},
        {189, "TRACE_QRO"}, {190, "TRACE_SQL"}, {191, "TRACE_TMS"}, {192, "SCREEN"}, {193, "PREVIEW"},
        {194, "LOCALFILE"}, {195, "FILE"}, {196, "PRINTER"}, {197, "MAIL"}, {198, "CACHE"},
        {200, "8.5x11in"}, {201, "8.5x14in"}, {202, "7.25x10.5in"}, {203, "8.5x11in"}, {204, "11x17in"},
        {205, "11.69x16.54in"}, {206, "8.27x11.69in"}, {207, "5.83x8.27in"}, {208, "10.12x14.33in"},
        {209, "7.17x10.12in"}, {210, "4.13x9.5in"}, {211, "4.33x8.66in"}, {212, "3.88x7.5in"},
        {213, "80x25cu"}, {214, "80x50cu"}, {215, "132x25cu"}, {216, "132x50cu"},
        {450, "InReport"}, {451, "ToLocalFile"}, {452, "ToFile"}, {453, "ToPrinter"}, {454, "ToMail"},
        {455, "ToScreen"}, {456, "ToPreview"}, {457, "ToServerCache"},
        {460, "InReport"}, {461, "AppendLog"}, {462, "ReplaceLog"},
        {470, "CallLocal"}, {471, "CallSync"}, {472, "CallAsync"},
        {500, "InReport"}, {501, "Commit"}, {502, "Rollback"}, {503, "NoAction"},
        {510, "InReport"}, {511, "BitmapMode"}, {512, "CharacterMode"},
        {516, "Default"}, {517, "InReport"}, {519, "Portrait"}, {520, "Landscape"},
        {525, "<Size Specified in Report>"}, {526, "<Custom Size>"}, {527, "Letter (8.5x11in)"},
        {528, "Legal (8.5x14in)"}, {529, "Executive (7.25x10.5in)"}, {530, "Note (8.5x11in)"},
        {531, "Tabloid (11x17in)"}, {532, "A3 (11.69x16.54in)"}, {533, "A4 (8.27x11.69in)"},
        {534, "A5 (5.63x8.27in)"}, {535, "B4 (10.12x14.33in)"}, {536, "B5 (7.17x10.12in)"},
        {537, "Envelope#10 (4.13x9.5in)"}, {538, "EnvelopeDL (4.33x8.66in)"}, {539, "EnvelopeMonarch (3.88x7.5in)"},
        {545, "PDF"}, {546, "HTML"}, {547, "HTMLTABLE"}, {548, "HTMLCSS"}, {549, "RTF"},
        {550, "<Driver Specified in the Report>"}, {551, "<User-Defined Driver>"},
        {552, "PDF (Portable Document Format)"}, {553, "HTML (HyperText Markup Language)"},
        {554, "RTF (Rich Text Format)"}, {555, "HTMLTABLE (Table-based HTML)"},
        {556, "HTMLCSS (Cascading Style Sheets HTML)"},
        {4097, "Error occured in Quendal Tarvex OCX Control."},
        {4106, "Cannot initialize connection with  Tarvex Server. \nMake sure that network configured properly and Tarvex Server is running."},
        {4107, "Not Enough Memory."},
        {4126, "Can not run report: System Resources are exhausted: Not Enough Memory."},
        {4127, "Can not run report: System Resources are exhausted: Cannot create thread or thread synchronization object."},
        {4128, "Can not run report: Value of one or several properties is invalid. Check values of rhe control  properties and try again."},
        {4129, "Can not run report: Values of one or several mandatory properties (ReportName, DatabaseUser, TarvexServer) where not specified). \nSpecify necessary properties and try again."},
        {4130, "Can not run report: You choose to run report using local Tarvex Engine executable. Control cannot find it. \nMake sure that Quendal Tarvex is property installed. (Check System Registry and Path) . "},
        {4131, "Specified RunTimeout was reached before report run was successfully completed. Report run terminated on timeout."},
        {4132, "Can not run report: Too many active connections to Tarvex Server exists. \nTry again later."},
        {4133, "Can not run report: Tarvex Server is not answering. \nMake sure it is properly installed and running."},
        {4134, "Can not run report: Tarvex Server is busy and refuses to connect. \nTry again later."},
        {4135, "Can not run report: Cannot connect to the Tarvex Server. Network tns name of Tarvex Server is unknown or incorrectly defined. \nCheck your network setup. "},
        {4136, "Can not run report: Tarvex Server rejects passed command line. \nCheck values of control properties. "},
        {4137, "Can not run report: Tarvex Server rejects passed scheduling parameters. \nCheck values of control properties. "},
        {4138, "Can not run report: Tarvex Server is shutting down. \nTry again later."},
        {4139, "Can not run report: Error occured while  queueing report on Tarvex Server. Server resources might be exhausted. \nTry again later."},
        {4140, "Can not run report: Local Tarvex Engine executable is corrupted or has wrong binary format."},
        {4141, "Tarvex job does not exists or already finished."},
        {4142, "Report is waiting: Job is enqueued by Tarvex Server and scheduled for run."},
        {4143, "Report is running: Job is running by Tarvex Server Engine."},
        {4144, "Report is running: Tarvex Server Engine displaying report parameter form and awaits for user input."},
        {4145, "Report is running: Tarvex Server Engine displaying report preview and awaits for user input."},
        {4146, "Report run is finished with success."},
        {4147, "Report run is finished. Error(s) occured during report run."},
        {4148, "Tarvex Server Fatal Error: Tarvex Server Engine crashed while trying to run report job."},
        {4149, "Report run is finished. Report job was cancelled on user's or administrator's request."},
        {4150, "Cannot perform requested operation due to security problems - \nCheck your priveleges, userid and password strings."},
        {4151, "Communicating with Tarvex Server. Report is running..."},
        {4152, "Waiting for permission to communicate with Tarvex Server..."},
        {4153, "Preparing report run request for submission to Tarvex Server..."},
        {4154, "Running report using local Tarvex Engine..."},
        {4155, "Report is running: Tarvex Server Engine opening report definition."},
        {4156, "Can not run report: Value of report DestinationType is set to ToPreview or ToScreen. \nInteractive destination types allowed only for local report runs (i.e. local Tarvex Background Engine is used,  CallMode is Local). \nSet the correct destination and try again."},
        {4157, "Can not run report: Value of one of the properties specifies a filename which does not exist. \nCorrect the filename and try again."},
        {4158, "Can not run report: Value of one of the properties specifies a local filename which cannot be created of opened. \nCorrect the filename and try again."},
        {4159, "Report was run successfully, transferring report output from remote server to a local filesystem..."},
        {4160, "Report is finished with error: Report output is not available or cannot be transferred to a local filesystem. \nIt may be because report is still running, run was cancelled or terminated with error, or input/output/security error occured."},
        {4161, "Report run is finished with success. However, report output cannot be transferred to a local filesystem. \nIt may be because a local filename is bad or cannot be created or opened."},
        {4162, "Error: Tarvex Server detected file input/output failure. \nContact your system administrator."},
        {4163, "Error: File input/output failure on local machine. \nCheck local filesystem."},
        {4164, "Error: Unable to interprete time tolerance. \nCheck value of a JobTolerance property."},
        {4165, "Can not run report: Report name is not specified. \nCheck value of a ReportName property."},
        {4166, "Can not run report: Database logon is not specified. \nCheck value of DatabaseUser,DatabasePassword,DatabaseName properties."},
        {4167, "Can not run report: Cannot connect to the Tarvex Server. The Tarvex Server of given tns name of is using a different character set you are using, and different enough that conversion is not possible. Contact your system administrator."},
        {4168, "Can not run report: Value of report DestinationType is set to ToServerCache. \nThis destination type is not allowed for local report runs (i.e.when local Tarvex Background Engine is used - CallMode is Local). \nSet the correct destination and try again."},
        {4169, "Report output name is not available. "},
        {4556, "The date and time you specified has already past.  Please enter a later date and time."},
        {4557, "%s Tarvex Server Replied :\n%s"},
        {4558, "Unknown Error Code."},
        {4559, "File name you have specified in one of the properties is invalid: it cannot be created. Specify a "
               "valid filename."},
        {4561, "%s  Number in Tarvex Server queue: %d."},
        {4562, "%s Destination file name is \"%s\"."},
    };
    return strings;
}

} // namespace

bool ctl_load_string(int32_t id, std::string *text)
{
    // a language library in use answers first; the built-in table holds what it lacks
    if (ctl_library_string(id, text))
        return true;
    const auto at = table().find(id);
    if (at == table().end()) {
        text->clear();
        return false;
    }
    *text = at->second;
    return true;
}

int32_t ctl_result_value(uint32_t code)
{
    const uint32_t low = code & 0xffff;
    if (((code >> 16) & 0xfff) == 10 && low > 4096)
        return static_cast<int32_t>(low - 4096);
    return ctl_failed(code) ? 1 : 0;
}

std::string ctl_state_code_string(int32_t value)
{
    std::string text;
    if (!ctl_load_string(4096 + value, &text))
        ctl_load_string(4558, &text);
    return text;
}

uint32_t ctl_message_of(uint32_t code, std::string *text, int32_t *number)
{
    if (((code >> 16) & 0xfff) != 10)
        code = kCtlFailed;
    int32_t low = static_cast<int32_t>(code & 0xffff);
    if (low < 4097)
        low = 4097;
    *number = low;
    ctl_load_string(low, text);
    return code;
}

int32_t CRunnerCtrl::RaiseStatus(uint32_t code)
{
    std::string text;
    int32_t number = 0;
    const uint32_t status = ctl_message_of(code, &text, &number);
    if (text.empty())
        return ctl_result_value(code);
    error_.status = status;
    error_.description = text;
    error_.help_context = number;
    return ctl_result_value(code);
}

bool CRunnerCtrl::EnumDisplayText(int32_t dispid, int32_t value, std::string *text)
{
    struct row {
        int32_t dispid, count;
        int32_t ids[8];
    };
    static const row rows[] = {
        {kOutputDestination, 8, {450, 451, 452, 453, 454, 455, 456, 457}},
        {kTraceMode, 3, {460, 461, 462}},
        {kOnRunSuccess, 4, {500, 501, 502, 503}},
        {kOnRunFailure, 4, {500, 501, 502, 503}},
        {kReportMode, 3, {510, 511, 512}},
        {kOrientation, 4, {517, 516, 519, 520}},
        {kCallMode, 3, {470, 471, 472}},
    };
    text->clear();
    for (const row &r : rows) {
        if (r.dispid != dispid || value < 0 || value >= r.count)
            continue;
        std::string name;
        if (!ctl_load_string(r.ids[value], &name))
            return false;
        char buffer[128];
        std::snprintf(buffer, sizeof buffer, "%d - %s", value, name.c_str());
        *text = buffer;
        return true;
    }
    return false;
}
