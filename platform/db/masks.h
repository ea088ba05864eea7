// Date and number format masks of TO_CHAR, TO_DATE and TO_NUMBER for the SQLite back end
// (PostgreSQL has its own): YYYY YY RR RRRR MM MON MONTH DD DY DAY HH HH12 HH24 MI SS AM PM,
// "quoted text", FM, punctuation; numbers 9 0 . , D G $ S MI FM.
#pragma once

#include <string>
#include <string_view>

#include "value_convert.h"

namespace upi {

std::string format_date(const DateTime &dt, std::string_view mask);
// Reads text by mask; fields the mask lacks take the first day of the current month at
// midnight, as the database does. False when the text does not match.
bool parse_date(std::string_view text, std::string_view mask, DateTime &out);
// Formats a decimal number text by a number mask; "#" fills a result that does not fit.
std::string format_number(std::string_view number, std::string_view mask);

}  // namespace upi
