// The date and time controls: their texts, fields, typing, stepping and keys.
#include <cctype>
#include <cstdio>
#include <string>

#include "locale_edits.h"
#include "win_locale.h"

namespace {

// The locale's setting, else the fallback; the designators may be empty (a locale without them).
std::string info(uint32_t locale, int item, const char *fallback)
{
    char buffer[64];
    if (win_locale_info(locale, item, buffer, sizeof buffer))
        return buffer;
    return item == WIN_LOCALE_S1159 || item == WIN_LOCALE_S2359 ? std::string() : std::string(fallback);
}

// Characters of a UTF-8 text (each counted once, whatever its bytes).
int characters(const std::string &text)
{
    int n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx, so counting the other bytes counts the
    // characters.
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}

// The first n characters of a UTF-8 text.
std::string first_characters(const std::string &text, int n)
{
    size_t at = 0;
    for (int seen = 0; at < text.size(); ++at) {
        if ((uint8_t(text[at]) & 0xC0) != 0x80) {
            // Stopping at the lead byte of the next character keeps the trailing bytes of the n-th
            // one. A text shorter than n comes back whole.
            if (seen == n)
                break;
            ++seen;
        }
    }
    return text.substr(0, at);
}

// The first character of a UTF-8 text as a code point; 0 for an empty text.
uint32_t first_code(const std::string &text)
{
    if (text.empty())
        return 0;
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    if (p[0] < 0x80)
        return p[0];
    // The lead byte gives the number of trailing bytes, and the mask strips its length bits. The
    // bytes C3 A9 have one trailing byte, so 3 and 0x29 join to 0xE9.
    const int trail = p[0] >= 0xF0 ? 3 : p[0] >= 0xE0 ? 2 : 1;
    uint32_t code = p[0] & (0x3F >> trail);
    for (int i = 1; i <= trail && size_t(i) < text.size(); ++i)
        code = (code << 6) | (p[i] & 0x3F);
    return code;
}

// A one-digit value is padded, never shortened: 5 gives "05" or " 5". The fixed character ranges
// of the date fields rely on this width.
std::string two_or_blank(int value, bool zero)
{
    char out[16];
    std::snprintf(out, sizeof out, zero || value > 9 ? "%02d" : " %d", value);
    return out;
}

}  // namespace

// Every fourth year counts as a leap year, which agrees with the calendar from 1901 to 2099 and so
// covers the years 1970 to 2035 that stepping keeps to. A month outside 1 to 12 gives 31.
int DaysInMonth(int month, int year)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 31;
    return month == 2 && year % 4 == 0 ? 29 : days[month - 1];
}

locale_date_settings locale_date_settings::of(uint32_t locale)
{
    locale_date_settings s;
    s.separator = info(locale, WIN_LOCALE_SDATE, "/");
    const std::string order = info(locale, WIN_LOCALE_IDATE, "0");
    // 0 is month first, 1 day first and 2 year first; an unknown setting falls to 0. The value
    // indexes the table in field_at, so it must stay within 0 to 2.
    s.order = order == "1" ? 1 : order == "2" ? 2 : 0;
    s.day_zero = info(locale, WIN_LOCALE_IDAYLZERO, "1") != "0";
    s.month_zero = info(locale, WIN_LOCALE_IMONLZERO, "1") != "0";
    s.four_digit_year = info(locale, WIN_LOCALE_ICENTURY, "1") == "1";
    return s;
}

locale_time_settings locale_time_settings::of(uint32_t locale)
{
    locale_time_settings s;
    s.clock24 = info(locale, WIN_LOCALE_ITIME, "1") == "1";
    s.hour_zero = info(locale, WIN_LOCALE_ITLZERO, "1") == "1";
    // The designators are looked up only for a 12-hour clock, as the 24-hour text has no third
    // field.
    if (!s.clock24) {
        s.am = info(locale, WIN_LOCALE_S1159, "AM");
        s.pm = info(locale, WIN_LOCALE_S2359, "PM");
    }
    s.separator = info(locale, WIN_LOCALE_STIME, ":");
    return s;
}

// ---- the date ---------------------------------------------------------------------------------

CLocaleDateEdit::CLocaleDateEdit() : CLocaleDateEdit(locale_date_settings::of(win_thread_locale())) {}

// Works out once where each field stands in the text, counted in characters, with -1 as the end of
// the last field. Neighbouring fields are a blank, the separator and a blank apart, which is d + 2
// characters. With "/" and month first, the month is 0 to 2, the day 5 to 7 and the year starts at
// 10, as in "05 / 12 / 2024".
CLocaleDateEdit::CLocaleDateEdit(const locale_date_settings &settings) : settings_(settings)
{
    const int d = characters(settings_.separator), y = settings_.four_digit_year ? 4 : 2;
    auto set = [&](int which, int start, int end) {
        ranges_[which][0] = start;
        ranges_[which][1] = end;
    };
    if (settings_.order == 2) {
        set(kYear, 0, y);
        set(kMonth, y + d + 2, y + d + 4);
        set(kDay, y + 2 * d + 6, -1);
    } else {
        const int first = settings_.order == 0 ? kMonth : kDay, second = settings_.order == 0 ? kDay : kMonth;
        set(first, 0, 2);
        set(second, d + 4, d + 6);
        set(kYear, 2 * d + 8, -1);
    }
}

int CLocaleDateEdit::field_at(int place) const
{
    static const int orders[3][3] = {{kMonth, kDay, kYear}, {kDay, kMonth, kYear}, {kYear, kMonth, kDay}};
    return orders[settings_.order][place];
}

// The inverse of field_at: the position on screen of a field, or -1 when no field matches.
int CLocaleDateEdit::place_of(int which) const
{
    for (int place = 0; place < 3; ++place)
        if (field_at(place) == which)
            return place;
    return -1;
}

void CLocaleDateEdit::FieldRange(int which, int *start, int *end) const
{
    *start = which >= 0 && which <= 2 ? ranges_[which][0] : 0;
    *end = which >= 0 && which <= 2 ? ranges_[which][1] : 0;
}

void CLocaleDateEdit::SetDate(int day, int month, int year)
{
    // The values are stored as given, without a range check, and a date set by the program marks
    // the control modified just as typing does.
    day_ = day;
    month_ = month;
    year_ = year;
    modified_ = true;
    Redisplay();
}

void CLocaleDateEdit::GetDate(int *day, int *month, int *year) const
{
    *day = day_;
    *month = month_;
    *year = year_;
}

void CLocaleDateEdit::Redisplay()
{
    std::string parts[3];
    parts[kDay] = two_or_blank(day_, settings_.day_zero);
    parts[kMonth] = two_or_blank(month_, settings_.month_zero);
    // The two-digit form adds 100 before the second remainder so that a negative year cannot print
    // a minus sign: 2005 gives "05" and -1 gives "99".
    char year[16];
    if (settings_.four_digit_year)
        std::snprintf(year, sizeof year, "%d", year_);
    else
        std::snprintf(year, sizeof year, "%02d", ((year_ % 100) + 100) % 100);
    parts[kYear] = year;
    // The constructor's ranges assume exactly this joint; another number of blanks here would
    // shift the marked fields.
    const std::string joint = " " + settings_.separator + " ";
    text_ = parts[field_at(0)] + joint + parts[field_at(1)] + joint + parts[field_at(2)];
    if (!host_)
        return;
    // The text goes first, since the host may need it to resolve a range end of -1.
    host_->set_text(text_);
    if (current_ != kNone)
        host_->select(ranges_[current_][0], ranges_[current_][1]);
}

int CLocaleDateEdit::FieldFromPoint(int x) const
{
    // The border between two fields is the middle of the gap, rounded up. With "/" and month first
    // it falls after 4 and 9 characters, so the separator belongs to the field on its left. The
    // open end of the last field is never used here.
    const int k1 = (ranges_[field_at(0)][1] + ranges_[field_at(1)][0] + 1) / 2;
    if (!host_ || x < host_->text_width(first_characters(text_, k1)))
        return field_at(0);
    const int k2 = (ranges_[field_at(1)][1] + ranges_[field_at(2)][0] + 1) / 2;
    return x < host_->text_width(first_characters(text_, k2)) ? field_at(1) : field_at(2);
}

// Only the sign of by counts. The host gets the focus even when no field is current and nothing
// changes.
void CLocaleDateEdit::step(int by)
{
    if (host_)
        host_->set_focus();
    switch (current_) {
    case kDay: {
        // The day wraps within its month and leaves the month alone: after 30 April comes 1 April.
        const int last = DaysInMonth(month_, year_);
        day_ = by > 0 ? (day_ >= last ? 1 : day_ + 1) : (day_ <= 1 ? last : day_ - 1);
        break;
    }
    case kMonth:
        month_ = by > 0 ? (month_ >= 12 ? 1 : month_ + 1) : (month_ <= 1 ? 12 : month_ - 1);
        // The day is cut to the new month's length, so stepping up from 31 January 2024 gives 29
        // February. Stepping back then gives 29 January, not 31.
        day_ = std::min(day_, DaysInMonth(month_, year_));
        break;
    case kYear:
        // The year stops at its limits instead of wrapping round.
        year_ = by > 0 ? std::min(year_ + 1, 2035) : std::max(year_ - 1, 1970);
        day_ = std::min(day_, DaysInMonth(month_, year_));
        break;
    default:
        return;
    }
    modified_ = true;
    Redisplay();
}

void CLocaleDateEdit::OnChar(uint32_t c)
{
    if (c < '0' || c > '9')
        return;
    const int digit = int(c - '0');
    // The last digit of the present value becomes the tens of the new one; if that is out of
    // range, the digit stands alone. With day 1, typing 5 gives 15, and then 7 gives 7, because 57
    // is too large. A digit that fits neither way changes nothing: 0 typed on day 20.
    auto typed = [digit](int value, int lowest, int highest, int *into) {
        const int candidate = (value % 10) * 10 + digit;
        if (candidate >= lowest && candidate <= highest)
            *into = candidate;
        else if (digit >= lowest && digit <= highest)
            *into = digit;
        else
            return false;
        return true;
    };
    if (current_ == kDay) {
        if (!typed(day_, 1, DaysInMonth(month_, year_), &day_))
            return;
    } else if (current_ == kMonth) {
        if (!typed(month_, 1, 12, &month_))
            return;
        // A shorter month must not keep a day it does not have.
        day_ = std::min(day_, DaysInMonth(month_, year_));
    } else {
        return;   // the year changes by stepping only
    }
    modified_ = true;
    Redisplay();
}

void CLocaleDateEdit::OnKeyDown(uint32_t key, bool shift)
{
    if (key == kVkUp)
        return StepUp();
    if (key == kVkDown)
        return StepDown();
    const bool forward = key == kVkRight || (key == kVkTab && !shift);
    const bool backward = key == kVkLeft || (key == kVkTab && shift);
    if ((!forward && !backward) || current_ == kNone)
        return;
    const int place = place_of(current_);
    // At either end only Tab leaves for the neighbouring control; an arrow key stays on the field.
    if (forward && place == 2) {
        if (key == kVkTab && host_)
            host_->next_control(false);
        return;
    }
    if (backward && place == 0) {
        if (key == kVkTab && host_)
            host_->next_control(true);
        return;
    }
    // The move is by place on screen, as the order of the fields differs between locales.
    current_ = field_at(place + (forward ? 1 : -1));
    Redisplay();
}

void CLocaleDateEdit::OnLButtonDown(int x)
{
    // The focus is asked for before the field is chosen, because OnSetFocus makes the first field
    // current and would otherwise undo the click's choice.
    if (host_)
        host_->set_focus();
    current_ = FieldFromPoint(x);
    Redisplay();
}

void CLocaleDateEdit::OnSetFocus()
{
    current_ = field_at(0);
    Redisplay();
}

// ---- the time ---------------------------------------------------------------------------------

CLocaleTimeEdit::CLocaleTimeEdit() : CLocaleTimeEdit(locale_time_settings::of(win_thread_locale())) {}

CLocaleTimeEdit::CLocaleTimeEdit(const locale_time_settings &settings) : settings_(settings) {}

void CLocaleTimeEdit::FieldRange(int which, int *start, int *end) const
{
    // The hour and minute each take two characters, so only the separator's length shifts the
    // later fields. In "09 : 30  AM" the minute is 5 to 7 and the designator runs from 9 to the
    // end.
    const int d = characters(settings_.separator);
    *start = which == kHour ? 0 : which == kMinute ? d + 4 : d + 8;
    *end = which == kHour ? 2 : which == kMinute ? d + 6 : -1;
}

void CLocaleTimeEdit::SetTime(int hour, int minute)
{
    hour_ = hour;
    minute_ = minute;
    modified_ = true;
    Redisplay();
}

void CLocaleTimeEdit::GetTime(int *hour, int *minute) const
{
    *hour = hour_;
    *minute = minute_;
}

void CLocaleTimeEdit::Redisplay()
{
    // hour_ stays on the 24-hour scale whatever is shown: on a 12-hour clock 0 and 12 both show as
    // 12, and 13 shows as 1.
    const int shown = settings_.clock24 ? hour_ : (hour_ % 12 == 0 ? 12 : hour_ % 12);
    char hour[16], minute[16];
    std::snprintf(hour, sizeof hour, settings_.hour_zero ? "%02d" : "%d", shown);
    std::snprintf(minute, sizeof minute, "%02d", minute_);
    text_ = std::string(hour) + " " + settings_.separator + " " + minute;
    if (!settings_.clock24)
        text_ += "  " + (hour_ < 12 ? settings_.am : settings_.pm);
    // the hour always takes two characters
    if (!settings_.hour_zero && shown < 10)
        text_ = " " + text_;
    if (!host_)
        return;
    host_->set_text(text_);
    if (current_ != kNone) {
        int start = 0, end = 0;
        FieldRange(current_, &start, &end);
        host_->select(start, end);
    }
}

int CLocaleTimeEdit::FieldFromPoint(int x) const
{
    // The borders lie inside the gaps, after 4 and 8 characters for ":". On a 24-hour clock
    // everything right of the first border is the minute.
    const int d = characters(settings_.separator);
    if (!host_ || x < host_->text_width(first_characters(text_, d + 3)))
        return kHour;
    if (x < host_->text_width(first_characters(text_, d + 7)) || settings_.clock24)
        return kMinute;
    return kHalf;
}

void CLocaleTimeEdit::step(int by)
{
    if (host_)
        host_->set_focus();
    switch (current_) {
    // Adding 23 steps one hour back without going below zero, so 0 becomes 23. The minute uses 59
    // in the same way and wraps without carrying into the hour.
    case kHour: hour_ = by > 0 ? (hour_ + 1) % 24 : (hour_ + 23) % 24; break;
    case kMinute: minute_ = by > 0 ? (minute_ + 1) % 60 : (minute_ + 59) % 60; break;
    // Twelve hours either way lands on the same hour of the other half, so the direction does not
    // matter.
    case kHalf: hour_ = (hour_ + 12) % 24; break;
    default: return;
    }
    modified_ = true;
    Redisplay();
}

void CLocaleTimeEdit::OnChar(uint32_t c)
{
    if (current_ == kHalf) {
        // Matches the typed character against the first character of each designator and moves the
        // hour by 12 if the other half is meant. Typing the half already shown still counts as a
        // match but leaves the hour alone. If both designators begin alike, each press switches
        // the half.
        auto half = [&](uint32_t typed) {
            if (typed == first_code(settings_.am) && hour_ >= 12) {
                hour_ -= 12;
                return true;
            }
            if (typed == first_code(settings_.pm) && hour_ < 12) {
                hour_ += 12;
                return true;
            }
            return typed == first_code(settings_.am) || typed == first_code(settings_.pm);
        };
        bool matched = half(c);
        // The other case is tried only after the character as typed has failed, and only for ASCII
        // letters.
        if (!matched && c < 0x80 && std::isalpha(int(c)))
            matched = half(uint32_t(std::islower(int(c)) ? std::toupper(int(c)) : std::tolower(int(c))));
        if (!matched)
            return;
        modified_ = true;
        Redisplay();
        return;
    }
    if (c < '0' || c > '9')
        return;
    const int digit = int(c - '0');
    if (current_ == kHour) {
        if (settings_.clock24) {
            // With hour 1, typing 9 gives 19; typing 5 after that gives 5, since 95 is past 23.
            const int candidate = (hour_ % 10) * 10 + digit;
            hour_ = candidate <= 23 ? candidate : digit;
        } else {
            // The digits build on the hour as shown, not on hour_. At 13, shown as 1, typing 2
            // gives 12. A 0 counts only after a 1, making 10; elsewhere it is refused.
            const int candidate = ((hour_ % 12) % 10) * 10 + digit;
            const int clock = candidate >= 1 && candidate <= 12 ? candidate : digit >= 1 ? digit : -1;
            if (clock < 0)
                return;
            // The typed hour stays in the present half, and 12 becomes the half's hour zero: 0
            // before noon, 12 after.
            hour_ = hour_ < 12 ? clock % 12 : clock % 12 + 12;
        }
    } else if (current_ == kMinute) {
        // Any single digit is a valid minute, so none is refused: 35 followed by 8 gives 58, and
        // another 8 gives 8.
        const int candidate = (minute_ % 10) * 10 + digit;
        minute_ = candidate <= 59 ? candidate : digit;
    } else {
        return;
    }
    modified_ = true;
    Redisplay();
}

void CLocaleTimeEdit::OnKeyDown(uint32_t key, bool shift)
{
    if (key == kVkUp)
        return StepUp();
    if (key == kVkDown)
        return StepDown();
    const bool forward = key == kVkRight || (key == kVkTab && !shift);
    const bool backward = key == kVkLeft || (key == kVkTab && shift);
    if ((!forward && !backward) || current_ == kNone)
        return;
    // Field numbers follow the screen order here, so the last field is found by count and a move
    // is plain addition, without the date's place lookup.
    if (forward && current_ == field_count() - 1) {
        if (key == kVkTab && host_)
            host_->next_control(false);
        return;
    }
    if (backward && current_ == kHour) {
        if (key == kVkTab && host_)
            host_->next_control(true);
        return;
    }
    current_ += forward ? 1 : -1;
    Redisplay();
}

void CLocaleTimeEdit::OnLButtonDown(int x)
{
    // As with the date, the focus comes first so that the clicked field is the one left current.
    if (host_)
        host_->set_focus();
    current_ = FieldFromPoint(x);
    Redisplay();
}

void CLocaleTimeEdit::OnSetFocus()
{
    // Entering the control starts at the hour, even when another field was current before.
    current_ = kHour;
    Redisplay();
}
