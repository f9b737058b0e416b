#pragma once
// The tables a creation script of the module makes, read from the script itself: the one
// description of the objects there is, so that an older database can be compared with it
// and completed without a second list to keep in step.

#include <string>
#include <vector>

namespace db::schema {

// The version of the module's objects this build creates. A database records the version it
// holds in the one row of ORBIS.SCHEMA_VERSAO; a database made before the version was
// recorded has no such row and counts as version 0, which `create` brings up to date.
constexpr int kVersion = 1;

struct ColumnDef {
    std::string name;       // upper case
    std::string definition; // as the script writes it, without comments: "NAME TYPE ..."
};

struct TableDef {
    std::string name; // as the script writes it
    std::vector<ColumnDef> columns;
};

// Every CREATE TABLE IF NOT EXISTS of the script, in order; table constraints are left out.
// Comments, quoted text and dollar-quoted bodies are skipped.
std::vector<TableDef> tablesOf(const std::string& script);

} // namespace db::schema

#include <functional>

namespace db::schema {

// The Oracle name of a table of either script: ORBIS_MAT__X and orbis_mat.x are both
// ORBIS_MAT.X, public.dual is DUAL.
std::string oracleName(const std::string& scriptName);

// Adds to each table of `tables` that exists the columns it lacks, and returns what was added
// ("ORBIS_MAT.X.COLUMN"). `existing` gives a table's column names in upper case, none when
// the table does not exist (the script creates it whole); `add` adds one column. A column the
// engine will not add is refused with a message that names it; the caller's transaction then
// undoes the columns added before it.
std::vector<std::string> addMissingColumns(const std::vector<TableDef>& tables,
                                           const std::function<std::vector<std::string>(const std::string&)>& existing,
                                           const std::function<void(const std::string&, const ColumnDef&)>& add);

// The refusal of a database whose recorded version is newer than this build's.
[[noreturn]] void refuseNewerVersion(long long recorded);

} // namespace db::schema
