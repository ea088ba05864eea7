// Fuzz target: text to DATE under a mask (mask and text split at the first newline), the
// same mask printing a date, and seven bytes from outside taken as a date.
#include "numdate.h"

#include <cstring>
#include <string>

using namespace numdate;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    const std::string input(reinterpret_cast<const char *>(data), size);
    const size_t split = input.find('\n');
    const std::string mask = input.substr(0, split).c_str();  // up to any NUL
    const std::string text = split == std::string::npos ? std::string() : input.substr(split + 1);
    const evd_language &en = evd_english();
    uint8_t date[EVD_DATE_SIZE];
    evdfrc(date, text.data(), text.size(), mask.c_str(), en, 1997, 3);
    char out[300];
    int error = 0;
    uint8_t fixed[EVD_DATE_SIZE];
    evd_make(fixed, -4712, 1, 1, 0, 0, 0);
    evdtoc(out, sizeof out, fixed, mask.c_str(), en, &error);
    evd_make(fixed, 4712, 12, 31, 23, 59, 59);
    evdtoc(out, sizeof out, fixed, mask.c_str(), en, &error);

    if (size >= EVD_DATE_SIZE) {
        std::memcpy(date, data, EVD_DATE_SIZE);
        evdtoc(out, sizeof out, date, "SYYYY-MM-DD HH24:MI:SS J DAY YEAR DDSPTH WW", en, &error);
        uint8_t r[EVD_DATE_SIZE];
        evd_is_valid(date);
        evdadm(r, date, static_cast<int32_t>(size) - 20);
        evdlsd(r, date);
        uint8_t n[EVN_VALUE_SIZE];
        evdmbw(n, date, fixed);
        evddif(n, date, fixed);
        for (int code = 0; code <= EVD_RR; ++code) {
            evdtru(r, date, code, en);
            evdrnd(r, date, code, en);
        }
        evdunt(text.data(), text.size(), &error);
        evdnxd(r, date, text.data(), text.size(), en);
        evdiwk(date);
    }
    return 0;
}
