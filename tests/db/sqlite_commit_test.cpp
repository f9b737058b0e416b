// A COMMIT on the embedded engine: refused by the engine, nothing was saved and the error says
// what refused it; failing as the file is written (the log's sync, here), the outcome is
// unknown and the error says so. The fault comes from a file layer that passes everything to
// the engine's own and fails the log's next sync when armed.

#include "test_support.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using db::ErrorCategory;
using db::Value;
using testsupport::DemoDb;
using testsupport::errorOf;

namespace {

sqlite3_vfs* realVfs = nullptr;
bool failNextLogSync = false;

struct ShimFile {
    sqlite3_file base;
    sqlite3_file* real; // the engine's own file, allocated right after this one
    bool log;
};

sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<ShimFile*>(f)->real; }

int shimClose(sqlite3_file* f) { return real(f)->pMethods ? real(f)->pMethods->xClose(real(f)) : SQLITE_OK; }
int shimRead(sqlite3_file* f, void* p, int n, sqlite3_int64 o) { return real(f)->pMethods->xRead(real(f), p, n, o); }
int shimWrite(sqlite3_file* f, const void* p, int n, sqlite3_int64 o) { return real(f)->pMethods->xWrite(real(f), p, n, o); }
int shimTruncate(sqlite3_file* f, sqlite3_int64 n) { return real(f)->pMethods->xTruncate(real(f), n); }
int shimSync(sqlite3_file* f, int flags)
{
    if (reinterpret_cast<ShimFile*>(f)->log && failNextLogSync) {
        failNextLogSync = false;
        return SQLITE_IOERR_FSYNC;
    }
    return real(f)->pMethods->xSync(real(f), flags);
}
int shimFileSize(sqlite3_file* f, sqlite3_int64* n) { return real(f)->pMethods->xFileSize(real(f), n); }
int shimLock(sqlite3_file* f, int l) { return real(f)->pMethods->xLock(real(f), l); }
int shimUnlock(sqlite3_file* f, int l) { return real(f)->pMethods->xUnlock(real(f), l); }
int shimCheckReservedLock(sqlite3_file* f, int* r) { return real(f)->pMethods->xCheckReservedLock(real(f), r); }
int shimFileControl(sqlite3_file* f, int op, void* a) { return real(f)->pMethods->xFileControl(real(f), op, a); }
int shimSectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
int shimDeviceCharacteristics(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
int shimShmMap(sqlite3_file* f, int i, int sz, int e, void volatile** p)
{
    return real(f)->pMethods->xShmMap(real(f), i, sz, e, p);
}
int shimShmLock(sqlite3_file* f, int o, int n, int fl) { return real(f)->pMethods->xShmLock(real(f), o, n, fl); }
void shimShmBarrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
int shimShmUnmap(sqlite3_file* f, int d) { return real(f)->pMethods->xShmUnmap(real(f), d); }

// Version 2: no memory-mapped reads, which would go around the layer.
const sqlite3_io_methods kShimMethods = {
    2,           shimClose,       shimRead,     shimWrite,     shimTruncate, shimSync,
    shimFileSize, shimLock,       shimUnlock,   shimCheckReservedLock, shimFileControl, shimSectorSize,
    shimDeviceCharacteristics,    shimShmMap,   shimShmLock,   shimShmBarrier, shimShmUnmap, nullptr, nullptr,
};

int shimOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags)
{
    auto* s = reinterpret_cast<ShimFile*>(f);
    s->real = reinterpret_cast<sqlite3_file*>(s + 1);
    s->log = (flags & SQLITE_OPEN_WAL) != 0;
    s->base.pMethods = nullptr;
    const int rc = realVfs->xOpen(realVfs, name, s->real, flags, outFlags);
    if (s->real->pMethods) s->base.pMethods = &kShimMethods;
    return rc;
}

// The layer is the process's default while the test runs: the engine opens its files through
// the default, as a host's would.
class ShimAsDefault {
public:
    ShimAsDefault()
    {
        realVfs = sqlite3_vfs_find(nullptr);
        vfs_ = *realVfs;
        vfs_.zName = "orbis_failing_sync";
        vfs_.szOsFile = static_cast<int>(sizeof(ShimFile)) + realVfs->szOsFile;
        vfs_.xOpen = shimOpen;
        sqlite3_vfs_register(&vfs_, 1);
    }
    ~ShimAsDefault()
    {
        sqlite3_vfs_unregister(&vfs_);
        sqlite3_vfs_register(realVfs, 1);
    }

private:
    sqlite3_vfs vfs_{};
};

} // namespace

TEST(SqliteCommit, AFailedWriteLeavesTheOutcomeUnknownARefusalSavesNothing)
{
    ShimAsDefault shim;
    DemoDb demo;
    auto c = demo.connect();
    c->execute("CREATE TABLE ORBIS_MAT__PAI (ID INTEGER PRIMARY KEY)", {});
    c->execute("CREATE TABLE ORBIS_MAT__FILHO (ID INTEGER PRIMARY KEY, PAI INTEGER REFERENCES ORBIS_MAT__PAI (ID) "
               "DEFERRABLE INITIALLY DEFERRED)",
               {});
    auto count = [&] {
        std::vector<Value> row;
        c->query("SELECT COUNT(*) FROM ORBIS_MAT__FILHO", {})->fetch(row);
        return row.at(0).asInt();
    };

    // Refused at COMMIT by the deferred check: nothing saved, the transaction is still there
    // to roll back, and the error is the engine's.
    c->begin();
    c->execute("INSERT INTO ORBIS_MAT__FILHO VALUES (1, 99)", {});
    const db::DatabaseError refused = errorOf([&] { c->commit(); });
    EXPECT_EQ(refused.category(), ErrorCategory::ForeignKeyViolation) << refused.what();
    EXPECT_TRUE(c->inTransaction());
    c->rollback();
    EXPECT_EQ(count(), 0);

    // The log's sync fails during COMMIT.
    c->begin();
    c->execute("INSERT INTO ORBIS_MAT__PAI VALUES (1)", {});
    failNextLogSync = true;
    const db::DatabaseError unknown = errorOf([&] { c->commit(); });
    EXPECT_FALSE(failNextLogSync) << "the COMMIT synced the log";
    EXPECT_EQ(unknown.category(), ErrorCategory::OutcomeUnknown) << unknown.what();
    EXPECT_EQ(unknown.engineCode(), std::to_string(SQLITE_IOERR_FSYNC));
    EXPECT_EQ(unknown.statement(), "COMMIT");
    EXPECT_NE(std::string(unknown.what()).find("whether it was committed is unknown"), std::string::npos)
        << unknown.what();
    // The caller's rollback after it is no second error, and the session goes on.
    EXPECT_NO_THROW(c->rollback());
    EXPECT_FALSE(c->inTransaction());
    c->execute("INSERT INTO ORBIS_MAT__PAI VALUES (2)", {});

    // A savepoint set outside a transaction begins one, and its release commits it: the same
    // fault there is the same unknown. Released inside a transaction, it commits nothing.
    c->savepoint("fora");
    c->savepoint("dentro");
    c->execute("INSERT INTO ORBIS_MAT__PAI VALUES (3)", {});
    EXPECT_NO_THROW(c->releaseSavepoint("dentro"));
    failNextLogSync = true;
    const db::DatabaseError released = errorOf([&] { c->releaseSavepoint("FORA"); });
    EXPECT_FALSE(failNextLogSync);
    EXPECT_EQ(released.category(), ErrorCategory::OutcomeUnknown) << released.what();
    EXPECT_EQ(released.statement(), "RELEASE SAVEPOINT \"FORA\"");
    EXPECT_NO_THROW(c->rollback());
    c->begin();
    c->savepoint("dentro");
    c->execute("INSERT INTO ORBIS_MAT__PAI VALUES (4)", {});
    EXPECT_NO_THROW(c->releaseSavepoint("dentro"));
    c->commit();
}
