#pragma once
// The connected user's insert, update and delete rights, as the server package answers them
// for the session (1 means not allowed).

#include "db/query.h"

namespace framework {

struct Permissoes {
    bool NO_Insert = false, NO_Update = false, NO_Delete = false;
};

inline Permissoes lePermissoes()
{
    db::Query q("Data_Base");
    q.setSqlText("SELECT NVL(orbis.pkg_orbis.get_NO_INSERT,0) NO_INSERT, NVL(orbis.pkg_orbis.get_NO_UPDATE,0) "
                 "NO_UPDATE, NVL(orbis.pkg_orbis.get_NO_DELETE,0) NO_DELETE from DUAL");
    q.open();
    return {q.fieldByName("NO_INSERT").asInteger() == 1, q.fieldByName("NO_UPDATE").asInteger() == 1,
            q.fieldByName("NO_DELETE").asInteger() == 1};
}

} // namespace framework
