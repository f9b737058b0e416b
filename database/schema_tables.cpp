#include "database/schema_tables.h"

#include "db/error.h"
#include "db/extension.h"

#include <algorithm>

#include <cctype>

namespace db::schema {

namespace {

bool isWordChar(char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '$'; }

// Index just past the comment, quoted text or dollar-quoted body that starts at i, or i when
// none starts there.
std::size_t skipOpaque(const std::string& s, std::size_t i)
{
    if (s.compare(i, 2, "--") == 0) {
        const auto end = s.find('\n', i);
        return end == std::string::npos ? s.size() : end + 1;
    }
    if (s.compare(i, 2, "/*") == 0) {
        const auto end = s.find("*/", i + 2);
        return end == std::string::npos ? s.size() : end + 2;
    }
    if (s[i] == '\'' || s[i] == '"') {
        const char q = s[i];
        std::size_t j = i + 1;
        while (j < s.size()) {
            if (s[j] == q) {
                if (j + 1 < s.size() && s[j + 1] == q) { j += 2; continue; }
                return j + 1;
            }
            ++j;
        }
        return s.size();
    }
    if (s[i] == '$' && (i == 0 || !isWordChar(s[i - 1]))) {
        std::size_t j = i + 1;
        while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_')) ++j;
        if (j < s.size() && s[j] == '$') {
            const std::string tag = s.substr(i, j - i + 1);
            const auto end = s.find(tag, j + 1);
            return end == std::string::npos ? s.size() : end + tag.size();
        }
    }
    return i;
}

std::string trimmed(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

bool startsWordAt(const std::string& s, std::size_t i, const char* word)
{
    const std::string w(word);
    if (i > 0 && isWordChar(s[i - 1])) return false;
    if (i + w.size() > s.size() || !ext::sameName(s.substr(i, w.size()), w)) return false;
    return i + w.size() == s.size() || !isWordChar(s[i + w.size()]);
}

// "CREATE TABLE IF NOT EXISTS" with any blanks between the words; the index past it, or 0.
std::size_t createTableAt(const std::string& s, std::size_t i)
{
    for (const char* word : {"CREATE", "TABLE", "IF", "NOT", "EXISTS"}) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        if (!startsWordAt(s, i, word)) return 0;
        i += std::char_traits<char>::length(word);
    }
    return i;
}

void addItem(TableDef& table, const std::string& raw)
{
    const std::string item = trimmed(raw);
    if (item.empty()) return;
    std::size_t n = 0;
    while (n < item.size() && isWordChar(item[n])) ++n;
    const std::string first = ext::upperName(item.substr(0, n));
    for (const char* constraint : {"PRIMARY", "UNIQUE", "CHECK", "FOREIGN", "CONSTRAINT", "EXCLUDE"})
        if (first == constraint) return;
    table.columns.push_back({first, item});
}

} // namespace

std::vector<TableDef> tablesOf(const std::string& s)
{
    std::vector<TableDef> tables;
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t past = skipOpaque(s, i);
        if (past != i) { i = past; continue; }
        const std::size_t afterKeywords = startsWordAt(s, i, "CREATE") ? createTableAt(s, i) : 0;
        if (afterKeywords == 0) { ++i; continue; }
        const auto open = s.find('(', afterKeywords);
        if (open == std::string::npos) break;
        TableDef table;
        table.name = trimmed(s.substr(afterKeywords, open - afterKeywords));
        // The body up to its closing parenthesis, cut at the commas of its own level; what the
        // comments say is dropped from the definitions.
        std::string item;
        int depth = 1;
        std::size_t j = open + 1;
        while (j < s.size() && depth > 0) {
            const std::size_t skip = skipOpaque(s, j);
            if (skip != j) {
                if (s[j] == '\'' || s[j] == '"') item += s.substr(j, skip - j);
                else item += ' ';
                j = skip;
                continue;
            }
            const char ch = s[j++];
            if (ch == '(') ++depth;
            if (ch == ')' && --depth == 0) break;
            if (ch == ',' && depth == 1) {
                addItem(table, item);
                item.clear();
            } else {
                item += ch;
            }
        }
        addItem(table, item);
        tables.push_back(std::move(table));
        i = j;
    }
    return tables;
}

std::string oracleName(const std::string& scriptName)
{
    std::string name = ext::upperName(scriptName);
    if (name.rfind("PUBLIC.", 0) == 0) name.erase(0, 7);
    const auto sep = name.find("__");
    if (sep != std::string::npos) name.replace(sep, 2, ".");
    return name;
}

std::vector<std::string> addMissingColumns(const std::vector<TableDef>& tables,
                                           const std::function<std::vector<std::string>(const std::string&)>& existing,
                                           const std::function<void(const std::string&, const ColumnDef&)>& add)
{
    std::vector<std::string> added;
    for (const TableDef& t : tables) {
        const std::vector<std::string> have = existing(t.name);
        if (have.empty()) continue;
        for (const ColumnDef& col : t.columns) {
            if (std::find(have.begin(), have.end(), col.name) != have.end()) continue;
            const std::string shown = oracleName(t.name) + "." + col.name;
            try {
                add(t.name, col);
            } catch (const DatabaseError& e) {
                throw DatabaseError(e.category(),
                                    "The table " + oracleName(t.name) + " lacks the column " + col.name
                                        + ", which the screens use, and the column cannot be added to it (" + e.what()
                                        + "). Nothing was changed.",
                                    e.engineCode());
            }
            added.push_back(shown);
        }
    }
    return added;
}

void refuseNewerVersion(long long recorded)
{
    throw DatabaseError(ErrorCategory::Generic,
                        "The database holds version " + std::to_string(recorded)
                            + " of the module's objects, newer than version " + std::to_string(kVersion)
                            + ", the one this program knows. Nothing was changed: use the orbisdb of the release that"
                              " made the database.");
}

} // namespace db::schema
