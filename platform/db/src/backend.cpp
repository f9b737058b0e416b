#include "db/backend.h"

#include <mutex>

namespace db {

const Backend& sqliteBackend();
const Backend& postgresBackend();

namespace {
std::mutex& registryMutex()
{
    static std::mutex m;
    return m;
}
std::vector<const Backend*>& registry()
{
    // The library's own engines are there before anybody asks, whatever the order in which
    // the static objects of the process come to life.
    static std::vector<const Backend*> r{&sqliteBackend(), &postgresBackend()};
    return r;
}

std::string engineNumber(Dialect d) { return std::to_string(static_cast<int>(d)); }
} // namespace

Backend::~Backend() = default;

void registerBackend(const Backend& backend)
{
    std::lock_guard lock(registryMutex());
    for (const Backend* b : registry())
        if (b->dialect() == backend.dialect())
            throw UsageError("A database backend for " + b->name() + " is registered already; " + backend.name()
                             + " cannot take its place");
    registry().push_back(&backend);
}

std::vector<const Backend*> backends()
{
    std::lock_guard lock(registryMutex());
    return registry();
}

const Backend& backendFor(Dialect dialect)
{
    {
        std::lock_guard lock(registryMutex());
        for (const Backend* b : registry())
            if (b->dialect() == dialect) return *b;
    }
    if (dialect == Dialect::Oracle)
        throw UsageError("Oracle is the language of the module's statements, not an engine this library connects to");
    throw UsageError("No database backend is registered for engine number " + engineNumber(dialect)
                     + ": it cannot be connected to nor have statements written for it");
}

const Backend& backendAddressedBy(const std::string& serverName)
{
    // The embedded engine, first of all, takes any file name: an engine with an address form
    // of its own must have its say before it.
    const auto all = backends();
    for (auto b = all.rbegin(); b != all.rend(); ++b)
        if ((*b)->accepts(serverName)) return **b;
    // The name is not repeated: a connection string may hold a password.
    throw UsageError("No database backend takes this server name");
}

const Backend& backendOf(const Connection& c) { return backendFor(c.dialect()); }

} // namespace db
