#include "db/connection.h"
#include "db/backend.h"
#include "row_store.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace db {

namespace {
std::mutex& registryMutex()
{
    static std::mutex m;
    return m;
}
std::vector<const Connection*>& registry()
{
    static std::vector<const Connection*> r;
    return r;
}
} // namespace

Cursor::~Cursor() = default;

void Cursor::willRead(std::int64_t) {}

bool Cursor::fetchPacked(std::string& packed)
{
    if (!fetch(scratch_)) return false;
    packed.clear();
    for (const Value& v : scratch_) RowStore::putValue(packed, v);
    return true;
}

namespace {
thread_local CancelWatch* innermostWatch = nullptr;
} // namespace

CancelWatch::CancelWatch(std::function<bool()> cancelled)
    : cancelled_(std::move(cancelled)), outer_(innermostWatch)
{
    innermostWatch = this;
}

CancelWatch::~CancelWatch() { innermostWatch = outer_; }

bool CancelWatch::watching() { return innermostWatch != nullptr; }

bool CancelWatch::cancelRequested()
{
    CancelWatch* w = innermostWatch;
    if (!w || !w->cancelled_) return false;
    // The check may pump the user interface's events, which may open a watch of its own;
    // it answers for itself, not for this one.
    innermostWatch = w->outer_;
    struct Back {
        CancelWatch* w;
        ~Back() { innermostWatch = w; }
    } back{w};
    return w->cancelled_();
}

Connection::Connection() { Session::registerConnection(this); }
Connection::~Connection() { Session::unregisterConnection(this); }

std::unique_ptr<Connection> openConnection(const ConnectParams& params)
{
    if (params.serverName.empty())
        throw UsageError("No database server named (SERVER NAME is empty)");
    return backendAddressedBy(params.serverName).open(params);
}

void Session::registerConnection(Connection* c)
{
    std::lock_guard lock(registryMutex());
    registry().push_back(c);
}

void Session::unregisterConnection(Connection* c)
{
    std::lock_guard lock(registryMutex());
    auto& r = registry();
    r.erase(std::remove(r.begin(), r.end(), c), r.end());
}

bool Session::owns(const void* handle)
{
    if (!handle)
        return false;
    std::lock_guard lock(registryMutex());
    const auto& r = registry();
    // Compare addresses only: an unknown handle is never dereferenced.
    return std::find(r.begin(), r.end(), static_cast<const Connection*>(handle)) != r.end();
}

Connection* Session::fromHandle(const void* handle)
{
    if (!owns(handle))
        throw UsageError("The connection handle does not belong to this process's database session");
    return const_cast<Connection*>(static_cast<const Connection*>(handle));
}

} // namespace db
