// The control's properties: defaults, the setters' trimming and cutting rules, and the saved
// state (version 1.0) in the fixed order of the property exchange.
#include <cctype>
#include <cstring>

#include "runs_internal.h"

namespace {

struct property_row {
    const char *name;
    bool text;
    int32_t initial;  // numbers and flags
    char rule;        // 't' trim, 'l' leading blanks, '1' first character, 0 stored unchanged
};

// Indexed by dispatch id; row 0 is the value property (_ReportName).
const property_row kRows[46] = {
    {"_ReportName", true, 0, 't'},        {"ReportName", true, 0, 't'},           {"DocumentName", true, 0, 't'},
    {"TarvexServer", true, 0, 't'},       {"OutputDestination", false, 0, 0},     {"OutputName", true, 0, 't'},
    {"DatabaseUser", true, 0, 't'},       {"DatabasePassword", true, 0, 0},       {"DatabaseName", true, 0, 't'},
    {"ReportMode", false, 0, 0},          {"UserDefinedParameters", true, 0, 0},  {"CommandFile", true, 0, 't'},
    {"OnRunSuccess", false, 0, 0},        {"OnRunFailure", false, 0, 0},          {"ShowParameterForm", false, 0, 0},
    {"PageSize", true, 0, 'l'},           {"Orientation", false, 0, 0},           {"NumberOfCopies", false, 1, 0},
    {"OutputDriver", true, 0, 'l'},       {"CurrencyString", true, 0, 0},         {"ThousandsCharacter", true, 0, '1'},
    {"DecimalCharacter", true, 0, '1'},   {"ArrayBufferKBSize", false, 60, 0},    {"VirtualMemoryKBSize", false, 640, 0},
    {"LongColumnBufferKBSize", false, 10, 0}, {"SetTransactionReadOnly", false, 0, 0},
    {"AutomaticCommit", false, 0, 0},     {"NonBlockingSQL", false, 1, 0},        {"DebuggingChecks", false, 0, 0},
    {"ProfileLogFile", true, 0, 't'},     {"ErrorLogFile", true, 0, 't'},         {"TraceLogFile", true, 0, 't'},
    {"TraceMode", false, 0, 0},           {"TraceLogAll", false, 1, 0},           {"TraceLogPerformance", false, 0, 0},
    {"TraceLogTarvexObjects", false, 0, 0}, {"TraceLogQUARROObjects", false, 0, 0},
    {"TraceLogSQLTrace", false, 0, 0},    {"TraceLogTimeStamp", false, 0, 0},     {"TraceLogErrors", false, 0, 0},
    {"CallMode", false, 0, 0},            {"CallTimeout", false, 10 * 60000, 0},  {"CallFrequency", false, 3000, 0},
    {"JobTolerance", false, 0, 0},        {"JobName", true, 0, 0},                {"JobSchedule", true, 0, 0},
};

// The exchange order of the saved state; DatabaseUser twice, as the layout has it.
const int32_t kExchangeOrder[] = {
    kReportName, kTarvexServer, kDatabaseUser, kOutputName, kOutputDestination, kDatabaseUser, kDatabasePassword,
    kDatabaseName, kErrorLogFile, kProfileLogFile, kTraceLogFile, kTraceMode, kDebuggingChecks, kTraceLogAll,
    kTraceLogTarvexObjects, kTraceLogErrors, kTraceLogQUARROObjects, kTraceLogPerformance, kTraceLogSQLTrace,
    kTraceLogTimeStamp, kAutomaticCommit, kNonBlockingSQL, kSetTransactionReadOnly, kOnRunSuccess, kOnRunFailure,
    kCurrencyString, kThousandsCharacter, kDecimalCharacter, kVirtualMemoryKBSize, kArrayBufferKBSize,
    kLongColumnBufferKBSize, kReportMode, kOrientation, kNumberOfCopies, kOutputDriver, kPageSize, kCommandFile,
    kUserDefinedParameters, kShowParameterForm, kCallMode, kCallTimeout, kCallFrequency, kJobTolerance, kJobName,
    kJobSchedule};

// The aliases of ReportName share its storage.
int32_t storage_of(int32_t dispid)
{
    return dispid == 0 || dispid == kDocumentName ? kReportName : dispid;
}

bool blank(char c)
{
    return c == ' ' || c == '\t';
}

// Up to the first UTF-8 character of a text.
std::string first_character(const std::string &text)
{
    if (text.empty())
        return text;
    size_t length = 1;
    while (length < text.size() && (static_cast<unsigned char>(text[length]) & 0xc0) == 0x80)
        ++length;
    return text.substr(0, length);
}

} // namespace

CRunnerCtrl::CRunnerCtrl()
{
    ResetProperties();
    modified_ = false;
    if (!SelectControlLocale(0))
        language_text_ = ".AL24UTFFSS";
}

bool CRunnerCtrl::IsStringProperty(int32_t dispid)
{
    return dispid >= 0 && dispid <= 45 && kRows[dispid].text;
}

int32_t CRunnerCtrl::PropertyId(const std::string &name)
{
    for (int32_t i = 0; i <= 45; ++i)
        if (name == kRows[i].name)
            return i;
    return -1;
}

const char *CRunnerCtrl::PropertyName(int32_t dispid)
{
    return dispid >= 0 && dispid <= 45 ? kRows[dispid].name : "";
}

void CRunnerCtrl::ResetProperties()
{
    for (int32_t i = 1; i <= 45; ++i) {
        strings_[i].clear();
        numbers_[i] = kRows[i].initial;
    }
}

void CRunnerCtrl::SetString(int32_t dispid, const char *value)
{
    if (!value || !IsStringProperty(dispid))
        return;
    std::string text = value;
    switch (kRows[dispid].rule) {
    case 't': {
        size_t start = 0, end = text.size();
        while (start < end && blank(text[start]))
            ++start;
        while (end > start && blank(text[end - 1]))
            --end;
        text = text.substr(start, end - start);
        break;
    }
    case 'l': {
        size_t start = 0;
        while (start < text.size() && blank(text[start]))
            ++start;
        text.erase(0, start);
        break;
    }
    case '1': text = first_character(text); break;
    default: break;
    }
    std::string &stored = strings_[storage_of(dispid)];
    if (stored == text)
        return;
    stored = text;
    modified_ = true;
}

std::string CRunnerCtrl::GetString(int32_t dispid) const
{
    return IsStringProperty(dispid) ? strings_[storage_of(dispid)] : std::string();
}

void CRunnerCtrl::SetNumber(int32_t dispid, int32_t value)
{
    if (dispid < 1 || dispid > 45 || kRows[dispid].text)
        return;
    if (dispid == kCallTimeout)
        value = value <= 0 ? -1 : value * 60000;
    else if (dispid == kCallFrequency)
        value = value <= 0 ? -1 : (value > 1500 ? 1500 : value) * 1000;
    else if (dispid == kShowParameterForm || (dispid >= kSetTransactionReadOnly && dispid <= kDebuggingChecks) ||
             (dispid >= kTraceLogAll && dispid <= kTraceLogErrors))
        value = value != 0;
    else if (dispid == kOutputDestination || dispid == kReportMode || dispid == kOnRunSuccess ||
             dispid == kOnRunFailure || dispid == kOrientation || dispid == kTraceMode || dispid == kCallMode)
        value = static_cast<int16_t>(value);
    if (numbers_[dispid] == value)
        return;
    numbers_[dispid] = value;
    modified_ = true;
}

int32_t CRunnerCtrl::GetNumber(int32_t dispid) const
{
    if (dispid < 1 || dispid > 45 || kRows[dispid].text)
        return 0;
    const int32_t value = numbers_[dispid];
    if (dispid == kCallTimeout)
        return value < 0 ? 0 : value / 60000;
    if (dispid == kCallFrequency)
        return value < 0 ? 0 : value / 1000;
    return value;
}

void CRunnerCtrl::SaveProperties(PropertyBag &bag)
{
    bag.clear();
    bag.emplace_back("_Version", "1.0");
    for (int32_t id : kExchangeOrder) {
        std::string value;
        if (id == kDatabasePassword)
            value.clear();  // the password never leaves the control
        else if (kRows[id].text)
            value = strings_[id];
        else
            value = std::to_string(GetNumber(id));
        bag.emplace_back(kRows[id].name, value);
    }
    modified_ = false;
}

void CRunnerCtrl::LoadProperties(const PropertyBag &bag)
{
    ResetProperties();
    if (bag.empty() || bag.front().first != "_Version" || bag.front().second != "1.0")
        return;
    for (size_t i = 1; i < bag.size(); ++i) {
        const int32_t id = PropertyId(bag[i].first);
        if (id < 1)
            continue;
        if (kRows[id].text) {
            strings_[id] = bag[i].second;
            continue;
        }
        char *end = nullptr;
        const long v = std::strtol(bag[i].second.c_str(), &end, 10);
        if (id == kCallTimeout)
            numbers_[id] = v == 0 ? -1 : static_cast<int32_t>(v * 60000);
        else if (id == kCallFrequency)
            numbers_[id] = v == 0 ? -1 : static_cast<int32_t>(v * 1000);
        else
            numbers_[id] = static_cast<int32_t>(v);
    }
}
