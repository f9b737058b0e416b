#pragma once
// One object per database engine the library speaks to. Whatever differs between engines and
// matters outside the engine's own folder is asked of it: how a connection to it is opened,
// how the module's Oracle text is written for it, and what it can do (hasFeature). Callers ask
// for a capability, never which engine they are on, so that a further engine is one more
// registered object rather than a hunt for comparisons.

#include "db/connection.h"
#include "db/export.h"

#include <memory>
#include <string>
#include <vector>

namespace db {

namespace sql {
class TranslationPolicy;
}

// What an engine may or may not do, asked as Qt's drivers are asked hasFeature.
enum class Feature {
    // SELECT ... FOR UPDATE holds the rows read until the transaction ends. Without it the
    // engine locks more than a row (the embedded one: the whole file, once it writes).
    RowLocks,
    // Every table row has a ROWID that names it for as long as it lives, as Oracle's does.
    Rowid,
    // Objects live in named schemas of the server; without them the module's SCHEMA.OBJECT
    // names are written flat (SCHEMA__OBJECT).
    Schemas,
};

class DB_EXPORT Backend {
public:
    virtual ~Backend();
    Backend(const Backend&) = delete;
    Backend& operator=(const Backend&) = delete;

    // The engine's name as a clerk or an administrator reads it ("PostgreSQL").
    virtual std::string name() const = 0;
    virtual Dialect dialect() const = 0;
    virtual bool hasFeature(Feature feature) const = 0;
    // Whether a host's SERVER NAME addresses this engine.
    virtual bool accepts(const std::string& serverName) const = 0;
    virtual std::unique_ptr<Connection> open(const ConnectParams& params) const = 0;
    // How the module's Oracle statements are written for the engine; null when nobody taught
    // the translator this engine yet, and then none of its statements is run.
    virtual const sql::TranslationPolicy* translation() const = 0;

protected:
    Backend() = default;
};

// Adds a backend (which must outlive every use of it). Backends registered later are asked
// first whether a server name is theirs; the embedded engine, which takes any file name, is
// registered first. The engines of this library are there before the first call.
DB_EXPORT void registerBackend(const Backend& backend);
// Every registered backend, the engines of this library first.
DB_EXPORT std::vector<const Backend*> backends();
// The registered backend for `dialect`. Throws DatabaseError (Usage), naming the engine, when
// none is: its statements have no translation and no connection can be opened to it.
DB_EXPORT const Backend& backendFor(Dialect dialect);
// The backend whose engine `serverName` addresses, the latest registered asked first. Throws
// DatabaseError (Usage) when none takes it.
DB_EXPORT const Backend& backendAddressedBy(const std::string& serverName);
// The backend of a connection.
DB_EXPORT const Backend& backendOf(const Connection& c);

} // namespace db
