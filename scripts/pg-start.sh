#!/usr/bin/env bash
# A throwaway PostgreSQL server for the tests. Source this file, then:
#   pg_start DIR   creates a cluster in DIR, starts it on a unix socket only, creates the
#                  database "orbis" and its owner role, and exports ORBIS_PG_CONNINFO
#   pg_stop        stops the server started by pg_start and removes its cluster (does
#                  nothing when none runs)
# Under root the server runs as the "postgres" system user, because initdb and the server
# refuse to run as root. Nothing listens on TCP, and the socket directory is private to the
# server's user (root can reach it anyway), so the "trust" authentication of the local
# socket is no wider than the socket's own permissions.

_orbis_pg_bin() {
    local v
    for v in 15 16 17; do
        if [ -x "/usr/lib/postgresql/$v/bin/initdb" ]; then
            echo "/usr/lib/postgresql/$v/bin"
            return 0
        fi
    done
    return 1
}

# Runs a command as the server's user.
_orbis_pg_as() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

pg_stop() {
    local data="${_ORBIS_PG_DATA:-}" bin
    [ -n "$data" ] || return 0
    bin="$(_orbis_pg_bin)" || return 0
    if [ -f "$data/postmaster.pid" ]; then
        _orbis_pg_as "$bin/pg_ctl" -D "$data" -m fast -w -t 30 stop >/dev/null 2>&1 \
            || _orbis_pg_as "$bin/pg_ctl" -D "$data" -m immediate -w -t 30 stop >/dev/null 2>&1 \
            || true
    fi
    # The cluster is worth nothing after the run; its log stays next to it for a look.
    rm -rf "$data"
    if [ -n "${_ORBIS_PG_SOCKTMP:-}" ]; then
        rm -rf "$_ORBIS_PG_SOCKTMP"
    fi
    unset _ORBIS_PG_DATA _ORBIS_PG_SOCKTMP ORBIS_PG_CONNINFO
    return 0
}

pg_start() {
    local dir="${1:?usage: pg_start DIR}" bin sock port=5432 user=postgres
    bin="$(_orbis_pg_bin)" || { echo "pg_start: PostgreSQL server binaries not found (package postgresql)" >&2; return 1; }
    if [ "$(id -u)" -eq 0 ]; then
        id postgres >/dev/null 2>&1 || { echo "pg_start: system user postgres is missing" >&2; return 1; }
    else
        user="$(id -un)"
    fi
    mkdir -p "$dir" || return 1
    dir="$(cd "$dir" && pwd)" || return 1

    # A server left running by an interrupted run in the same folder is stopped first.
    if [ -f "$dir/data/postmaster.pid" ]; then
        _orbis_pg_as "$bin/pg_ctl" -D "$dir/data" -m immediate -w -t 30 stop >/dev/null 2>&1 || true
    fi
    pg_stop
    rm -rf "${dir:?}/data" "$dir/sock" "$dir/server.log"

    # A unix socket path is limited to about 100 bytes; a deep build folder gets a short
    # private socket folder under /tmp instead.
    sock="$dir/sock"
    if [ $(( ${#sock} + 20 )) -gt 100 ]; then
        sock="$(mktemp -d /tmp/orbis-pg.XXXXXX)" || return 1
        _ORBIS_PG_SOCKTMP="$sock"
    else
        mkdir -p "$sock" || return 1
    fi
    chmod 700 "$sock"
    if [ "$(id -u)" -eq 0 ]; then
        chown postgres: "$dir" "$sock" || return 1
        if ! runuser -u postgres -- test -w "$dir"; then
            echo "pg_start: user postgres cannot write to $dir (check the permissions of its parent folders)" >&2
            return 1
        fi
    fi

    # Data safety is worthless for a server that lives as long as one test run: no fsync.
    if ! _orbis_pg_as "$bin/initdb" -D "$dir/data" -U postgres -A trust -E UTF8 --locale=C.UTF-8 \
            --no-sync >"$dir/initdb.log" 2>&1; then
        echo "pg_start: initdb failed, see $dir/initdb.log" >&2
        return 1
    fi
    cat >>"$dir/data/postgresql.conf" <<EOF
listen_addresses = ''
port = $port
unix_socket_directories = '$sock'
unix_socket_permissions = 0700
fsync = off
synchronous_commit = off
full_page_writes = off
max_connections = 40
shared_buffers = 32MB
timezone = 'UTC'
log_min_messages = warning
log_statement = 'none'
EOF
    _ORBIS_PG_DATA="$dir/data"
    if ! _orbis_pg_as "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start >/dev/null 2>&1; then
        echo "pg_start: the server did not start, see $dir/server.log" >&2
        pg_stop
        return 1
    fi

    # The test database belongs to an ordinary role: the server objects must work without
    # superuser rights. It may create roles (application users) and the tests' own databases.
    if ! "$bin/psql" -X -q -v ON_ERROR_STOP=1 -h "$sock" -p "$port" -U postgres -d postgres >/dev/null <<'EOF'
CREATE ROLE orbis_admin LOGIN CREATEROLE CREATEDB;
-- A test's database is dropped WITH (FORCE) while the backend of a clerk's session that just
-- disconnected may still be ending; ending it needs this right, not superuser.
GRANT pg_signal_backend TO orbis_admin;
CREATE DATABASE orbis OWNER orbis_admin ENCODING 'UTF8' TEMPLATE template0;
EOF
    then
        echo "pg_start: could not create the database, see $dir/server.log" >&2
        pg_stop
        return 1
    fi
    export ORBIS_PG_CONNINFO="host=$sock port=$port dbname=orbis user=orbis_admin"
    return 0
}
