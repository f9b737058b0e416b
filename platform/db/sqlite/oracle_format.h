#pragma once
// Oracle's format models for dates and numbers, as TO_CHAR, TO_DATE and TRUNC read them.
// Errors are thrown as DatabaseError with Oracle's own message ("ORA-01861: ...").
//
// National settings are those the system's sessions run with: Brazilian Portuguese names of
// months and days, weeks starting on Sunday, "DD/MM/YYYY" as the default date format, and
// '.' as the decimal and ',' as the group character.

#include <string>
#include <string_view>

namespace db::server {

constexpr std::string_view kDefaultDateFormat = "DD/MM/YYYY";

// The languages of the names of months and days (NLS_DATE_LANGUAGE); the sessions' is
// Portuguese.
enum class DateLanguage { Portuguese, English, Spanish };
std::string formatDate(double day, std::string_view mask, DateLanguage language = DateLanguage::Portuguese);
// `mask` empty: the default format with an optional time (HH24:MI:SS), or ISO
// "YYYY-MM-DD[ HH24:MI:SS]". Fields the mask leaves out take Oracle's defaults: the current
// year and month, day 1, midnight.
double parseDate(std::string_view text, std::string_view mask);
// TRUNC(date, fmt): 'CC', 'YYYY' (and 'YEAR', 'YY', ...), 'Q', 'MM' (and 'MON', 'RM', ...),
// 'WW', 'IW', 'W', 'DD' (and 'J', 'DDD'), 'D' (start of the week), 'HH', 'MI'.
double truncDate(double day, std::string_view fmt);

// ROUND(date, fmt), the same units: 'DD' (noon and later is the next day), 'MM' (the 16th and
// later is the next month), 'Q' (the 16th of its second month), 'YYYY' (July and later is the
// next year), 'CC' (its 51st year); weeks, hours and minutes from their middle.
double roundDate(double day, std::string_view fmt);
// Oracle's month arithmetic: ADD_MONTHS keeps the day of the month, except that the last day
// of a month, or a day the target month lacks, becomes the target month's last day.
double addMonths(double day, double months);
// Whole months when both days are the same day of the month or both last days; otherwise
// the fraction counts the days and times of day over a 31-day month.
double monthsBetween(double later, double earlier);
double lastDay(double day);

// A number format model holds 9 or 0 digit positions; a date model never does.
bool isNumberMask(std::string_view mask);
// Digits 9 and 0, '.' or 'D', ',' or 'G', a leading 'FM'. Oracle's layout: one position for
// the sign in front, '#' in every position when the number does not fit.
std::string formatNumber(double v, std::string_view mask);

} // namespace db::server
