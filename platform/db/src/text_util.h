#pragma once
// Small text helpers shared inside the engine (the case helpers are in text_case.h).
#include "db/error.h"
#include "db/value.h"

#include <string>
#include <string_view>
#include <vector>

namespace db::detail {

// Splits at CR LF, LF or CR. A line end at the very end does not start another line.
inline std::vector<std::string> splitLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::string cur;
    bool pending = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(std::move(cur));
            cur.clear();
            pending = false;
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            cur.push_back(c);
            pending = true;
        }
    }
    if (pending) lines.push_back(std::move(cur));
    return lines;
}

inline std::string joinLinesCrLf(const std::vector<std::string>& lines)
{
    std::string r;
    for (const auto& l : lines) {
        r += l;
        r += "\r\n";
    }
    return r;
}

// The engines' C interfaces take statement text (and libpq parameter text) up to the first
// NUL: "UPDATE T SET X = 'O'\0 WHERE 1 = 0" would run as an UPDATE of every row. Blobs are
// bound with their length and may hold NULs.
inline void refuseNul(const std::string& sql, const std::vector<Value>& params)
{
    if (const auto at = sql.find('\0'); at != std::string::npos)
        throw UsageError("The statement holds a NUL character at position " + std::to_string(at + 1),
                         sql.substr(0, at));
    for (std::size_t i = 0; i < params.size(); ++i)
        if (params[i].kind() == Value::Kind::Text && params[i].asString().find('\0') != std::string::npos)
            throw UsageError("The text of parameter " + std::to_string(i + 1) + " holds a NUL character", sql);
}

} // namespace db::detail
