#pragma once
// Damage as a failing disk leaves it: the first page of one table of an embedded database
// file gets garbage where its cell pointers are. The file still opens (its schema page is
// whole); reading that table fails.

#include "db/admin.h"
#include "db/connection.h"

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

inline void damageTable(const std::string& path, const std::string& table)
{
    std::int64_t page = 0, pageSize = 0;
    {
        auto c = db::admin::createSqliteDatabase(path);
        std::vector<db::Value> row;
        auto cur = c->query("SELECT rootpage FROM sqlite_schema WHERE type = 'table' AND name = ?", {db::Value(table)});
        if (!cur->fetch(row)) throw std::runtime_error("no table " + table + " in " + path);
        page = row.at(0).asInt();
        cur = c->query("PRAGMA page_size", {});
        if (!cur->fetch(row)) throw std::runtime_error("no page size");
        pageSize = row.at(0).asInt();
        cur.reset();
        // Every page in the main file, none left in the log, so the damage is what is read.
        c->execute("PRAGMA wal_checkpoint(TRUNCATE)", {});
    }
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp((page - 1) * pageSize + 8);
    const std::string garbage(64, '\xff');
    f.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    if (!f) throw std::runtime_error("could not write to " + path);
}

} // namespace testsupport
