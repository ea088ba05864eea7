// lxgen: writes language data files from the data of ICU and glibc's iconv.
//   lxgen calendars FOLDER
// writes the calendar extension files: "lxecalJapanese Imperial.nlb" with the Japanese eras
// that ICU knows after the last built-in one (Heisei).
//   lxgen data FOLDER
// writes the boot file, the language, territory and character-set objects and the
// conversion tables.
#include "calendar_files.h"
#include "day_numbers.h"
#include "lxgen_data.h"

#include <unicode/ucal.h>
#include <unicode/udat.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int32_t kHeiseiFirstDay = 2447535;
constexpr int32_t kIcuHeisei = 235;
constexpr int32_t kUnixEpochDay = 2440588;

std::string era_symbol(UDateFormatSymbolType type, int32_t era)
{
    UErrorCode status = U_ZERO_ERROR;
    UDateFormat *format = udat_open(UDAT_DEFAULT, UDAT_DEFAULT, "en@calendar=japanese", nullptr, 0, nullptr, 0, &status);
    if (U_FAILURE(status))
        return "";
    UChar text[64];
    int32_t length = udat_getSymbols(format, type, era, text, 64, &status);
    udat_close(format);
    char out[128];
    int32_t out_length = 0;
    u_strToUTF8(out, sizeof out, &out_length, text, length, &status);
    return U_SUCCESS(status) ? std::string(out, size_t(out_length)) : "";
}

bool japanese_eras(const std::string &folder)
{
    UErrorCode status = U_ZERO_ERROR;
    const UChar utc[] = {'U', 'T', 'C', 0};
    UCalendar *cal = ucal_open(utc, -1, "en@calendar=japanese", UCAL_DEFAULT, &status);
    if (U_FAILURE(status)) {
        std::fprintf(stderr, "lxgen: ICU has no Japanese calendar: %s\n", u_errorName(status));
        return false;
    }
    struct Found {
        std::string name, abbreviation;
        int32_t first_day;
    };
    std::vector<Found> found;
    auto era_of = [&](int32_t day) {
        ucal_setMillis(cal, double(day - kUnixEpochDay) * 86400000.0, &status);
        return ucal_get(cal, UCAL_ERA, &status);
    };
    // ICU knows the eras by the day they begin: the days from Heisei's start to the year 9999
    // are walked a month at a time, and each change of era is narrowed to its first day.
    int32_t last_era = kIcuHeisei;
    int32_t end = ulsm::day_number(9999, 12, 31);
    for (int32_t before = kHeiseiFirstDay, day = kHeiseiFirstDay + 30; before < end && U_SUCCESS(status);
         before = day, day = std::min(day + 30, end)) {
        if (era_of(day) <= last_era)
            continue;
        int32_t low = before, high = day;   // era_of(low) <= last_era < era_of(high)
        while (high - low > 1) {
            int32_t mid = low + (high - low) / 2;
            (era_of(mid) > last_era ? high : low) = mid;
        }
        last_era = era_of(high);
        found.push_back({era_symbol(UDAT_ERA_NAMES, last_era), era_symbol(UDAT_ERAS, last_era), high});
        day = high;
    }
    if (U_FAILURE(status)) {
        std::fprintf(stderr, "lxgen: ICU's Japanese calendar failed: %s\n", u_errorName(status));
        ucal_close(cal);
        return false;
    }
    ucal_close(cal);
    std::vector<ulsm::EraRecord> eras;
    for (size_t i = 0; i < found.size(); ++i)
        eras.push_back({found[i].name.c_str(), found[i].abbreviation.c_str(), "", "", found[i].first_day,
                        i + 1 < found.size() ? found[i + 1].first_day - 1 : 0});
    std::string bytes = ulsm::calendar_file_bytes(eras.data(), eras.size(), nullptr, 0);
    std::string path = folder + "/lxecalJapanese Imperial.nlb";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "lxgen: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "calendars") == 0)
        return japanese_eras(argv[2]) ? 0 : 1;
    if (argc == 3 && std::strcmp(argv[1], "data") == 0)
        return write_language_data(argv[2]) ? 0 : 1;
    std::fprintf(stderr, "usage: lxgen calendars FOLDER\n       lxgen data FOLDER\n");
    return 2;
}
