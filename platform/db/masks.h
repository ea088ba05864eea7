// Number format masks of TO_CHAR for the SQLite back end (PostgreSQL has its own; date
// masks come from the shared NUMBER and DATE library): 9 0 . , D G $ S MI FM.
#pragma once

#include <string>
#include <string_view>

namespace upi {

// Formats a decimal number text by a number mask; "#" fills a result that does not fit.
std::string format_number(std::string_view number, std::string_view mask);

}  // namespace upi
