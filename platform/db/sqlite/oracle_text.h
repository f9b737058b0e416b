#pragma once
// Text rules the embedded engine shares with the Oracle functions it emulates: numbers
// written as Oracle writes them, and UTF-8 text handled by characters, not bytes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace db::sqlite {

// The longest text a function may give, in bytes: Oracle's standard VARCHAR2 limit in SQL
// (4,000, not the extended 32,767). Every text column of the schema fits in it, and it keeps
// the work of a single call small enough for a statement's time limit to hold: a function
// call cannot be interrupted half way.
constexpr std::size_t kMaxTextBytes = 4000;
inline constexpr const char* kConcatenationTooLong = "ORA-01489: result of string concatenation is too long";
inline constexpr const char* kBufferTooSmall = "ORA-06502: PL/SQL: numeric or value error: character string buffer too small";

// Oracle's plain TO_CHAR of a number: "7", "-7", "7.25", ".5" (no zero before the point).
std::string oracleNumberText(double v);
std::string oracleIntegerText(std::int64_t v);

// The decimal number a double stands for: rounded to 15 significant digits, what a double
// holds reliably, so that binary noise (0.1 + 0.2 = 0.30000000000000004) does not show.
double decimalValue(double v);

// Byte offset of every character of `s`, and one more entry with s.size(). A byte that does
// not start a valid UTF-8 sequence counts as one character of its own, so that nothing is
// lost when a text is cut.
std::vector<std::size_t> characterOffsets(std::string_view s);

// Case mapping of UTF-8 text for the Latin letters, accented ones included (á and Á, ç and Ç,
// ÿ and Ÿ, the Latin Extended-A pairs); everything else is left as it is.
std::string upperText(std::string_view s);
std::string lowerText(std::string_view s);
// Oracle's INITCAP: the first letter of every word in capitals, the others in small letters;
// words are runs of letters and digits (accented letters included).
std::string initcapText(std::string_view s);

} // namespace db::sqlite
