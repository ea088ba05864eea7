// Date and time entry in the form of the user's locale: the control writes its text itself and
// keys, digits, letters, clicks and the owner's spin button change one field at a time. Each
// control is attached to an edit control of its owner's dialog (`locale_edit_host`).
#pragma once

#include <cstdint>
#include <string>

// The edit control a date or time control is attached to. Positions count characters.
class locale_edit_host {
public:
    virtual ~locale_edit_host() = default;
    virtual void set_text(const std::string &text) = 0;
    virtual void select(int from, int to) = 0;   // to -1: to the end
    virtual void set_focus() = 0;
    // The width of a text in the control's font, for the field under a click.
    virtual int text_width(const std::string &text) const = 0;
    // The dialog's focus to its next (or previous) control.
    virtual void next_control(bool previous) = 0;
};

enum { kVkTab = 0x09, kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28 };

struct locale_date_settings {
    std::string separator = "/";
    int order = 0;   // 0 month-day-year, 1 day-month-year, 2 year-month-day
    bool day_zero = true, month_zero = true, four_digit_year = true;
    static locale_date_settings of(uint32_t locale);
};

struct locale_time_settings {
    bool clock24 = false, hour_zero = false;
    std::string am = "AM", pm = "PM", separator = ":";
    static locale_time_settings of(uint32_t locale);
};

int DaysInMonth(int month, int year);

class CLocaleDateEdit {
public:
    enum field { kNone = -1, kDay = 0, kMonth = 1, kYear = 2 };
    CLocaleDateEdit();   // the settings of the thread's locale
    explicit CLocaleDateEdit(const locale_date_settings &settings);

    void Attach(locale_edit_host *host) { host_ = host; }
    void SetDate(int day, int month, int year);
    void GetDate(int *day, int *month, int *year) const;
    void StepUp() { step(1); }
    void StepDown() { step(-1); }
    bool IsModified() const { return modified_; }
    void ClearModified() { modified_ = false; }

    // What the edit control hears.
    void OnKeyDown(uint32_t key, bool shift);
    void OnChar(uint32_t character);
    void OnLButtonDown(int x);
    void OnSetFocus();

    const std::string &text() const { return text_; }
    int current() const { return current_; }
    // The field's characters in the text, `end` -1 when it runs to the end.
    void FieldRange(int which, int *start, int *end) const;
    int FieldFromPoint(int x) const;

private:
    void Redisplay();
    void step(int by);
    int field_at(int place) const;   // the field shown at place 0, 1, 2
    int place_of(int which) const;

    locale_date_settings settings_;
    locale_edit_host *host_ = nullptr;
    int day_ = 0, month_ = 0, year_ = 0;
    bool modified_ = false;
    int current_ = kNone;
    int ranges_[3][2] = {};
    std::string text_;
};

class CLocaleTimeEdit {
public:
    enum field { kNone = -1, kHour = 0, kMinute = 1, kHalf = 2 };
    CLocaleTimeEdit();
    explicit CLocaleTimeEdit(const locale_time_settings &settings);

    void Attach(locale_edit_host *host) { host_ = host; }
    void SetTime(int hour, int minute);
    void GetTime(int *hour, int *minute) const;
    void StepUp() { step(1); }
    void StepDown() { step(-1); }
    bool IsModified() const { return modified_; }
    void ClearModified() { modified_ = false; }

    void OnKeyDown(uint32_t key, bool shift);
    void OnChar(uint32_t character);
    void OnLButtonDown(int x);
    void OnSetFocus();

    const std::string &text() const { return text_; }
    int current() const { return current_; }
    void FieldRange(int which, int *start, int *end) const;
    int FieldFromPoint(int x) const;

private:
    void Redisplay();
    void step(int by);
    int field_count() const { return settings_.clock24 ? 2 : 3; }

    locale_time_settings settings_;
    locale_edit_host *host_ = nullptr;
    int hour_ = 0, minute_ = 0;
    bool modified_ = false;
    int current_ = kNone;
    std::string text_;
};
