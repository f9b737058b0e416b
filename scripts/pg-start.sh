#!/usr/bin/env bash
# A throwaway PostgreSQL server for the tests. Source this file, then:
#   pg_start DIR   creates a cluster in a private folder under /tmp, starts it on a unix
#                  socket only, creates the database "orbis" and its owner role, and exports
#                  ORBIS_PG_CONNINFO; DIR keeps the logs and the cluster's whereabouts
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
    local base="${_ORBIS_PG_BASE:-}" bin
    [ -n "$base" ] || return 0
    if bin="$(_orbis_pg_bin)" && [ -f "$base/data/postmaster.pid" ]; then
        _orbis_pg_as "$bin/pg_ctl" -D "$base/data" -m fast -w -t 30 stop >/dev/null 2>&1 \
            || _orbis_pg_as "$bin/pg_ctl" -D "$base/data" -m immediate -w -t 30 stop >/dev/null 2>&1 \
            || true
    fi
    # The cluster is worth nothing after the run; its log is kept in the caller's folder.
    if [ -n "${_ORBIS_PG_LOGDIR:-}" ] && [ -f "$base/server.log" ]; then
        cp "$base/server.log" "$_ORBIS_PG_LOGDIR/server.log" 2>/dev/null || true
    fi
    rm -rf "$base"
    rm -f "${_ORBIS_PG_LOGDIR:-/nonexistent}/cluster"
    unset _ORBIS_PG_BASE _ORBIS_PG_LOGDIR ORBIS_PG_CONNINFO
    return 0
}

# Says why the server did not come up, with the end of the failed step's log.
_orbis_pg_fail() {
    local what="$1" log="$2"
    echo "pg_start: $what" >&2
    if [ -f "$log" ]; then
        tail -n 15 "$log" | sed 's/^/pg_start:   /' >&2
        cp "$log" "$_ORBIS_PG_LOGDIR/" 2>/dev/null || true
    fi
    pg_stop
    return 1
}

pg_start() {
    local dir="${1:?usage: pg_start DIR}" bin base sock port=5432 tmp=/tmp
    bin="$(_orbis_pg_bin)" || { echo "pg_start: PostgreSQL server binaries not found (package postgresql)" >&2; return 1; }
    if [ "$(id -u)" -eq 0 ]; then
        id postgres >/dev/null 2>&1 || { echo "pg_start: system user postgres is missing" >&2; return 1; }
    fi
    pg_stop
    mkdir -p "$dir" || return 1
    dir="$(cd "$dir" && pwd)" || return 1

    # A server left running by an interrupted run from the same folder is stopped first.
    if [ -f "$dir/cluster" ]; then
        base="$(cat "$dir/cluster")"
        case "$base" in
            /*/orbis-pg.*)
                if [ -f "$base/data/postmaster.pid" ]; then
                    _orbis_pg_as "$bin/pg_ctl" -D "$base/data" -m immediate -w -t 30 stop >/dev/null 2>&1 || true
                fi
                rm -rf "$base" ;;
        esac
        rm -f "$dir/cluster"
    fi

    # The cluster and its socket live in a private folder of the server's user, not in DIR:
    # a clone under /root or in a 0700 folder is out of the postgres user's reach, and a deep
    # build folder would make the socket's path too long (about 100 bytes at most). DIR keeps
    # only the logs.
    if [ "$(id -u)" -ne 0 ] && [ -n "${TMPDIR:-}" ] && [ ${#TMPDIR} -lt 60 ]; then tmp="$TMPDIR"; fi
    base="$(mktemp -d "$tmp/orbis-pg.XXXXXX")" || return 1
    _ORBIS_PG_BASE="$base"
    _ORBIS_PG_LOGDIR="$dir"
    echo "$base" >"$dir/cluster"
    sock="$base/sock"
    if ! mkdir -p "$sock" || ! chmod 700 "$base" "$sock"; then pg_stop; return 1; fi
    if [ "$(id -u)" -eq 0 ] && ! chown -R postgres: "$base"; then pg_stop; return 1; fi
    rm -f "$dir/initdb.log" "$dir/server.log" "$dir/setup.log"

    # Data safety is worthless for a server that lives as long as one test run: no fsync.
    if ! _orbis_pg_as "$bin/initdb" -D "$base/data" -U postgres -A trust -E UTF8 --locale=C.UTF-8 \
            --no-sync >"$base/initdb.log" 2>&1; then
        _orbis_pg_fail "initdb failed" "$base/initdb.log"
        return 1
    fi
    cat >>"$base/data/postgresql.conf" <<EOF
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
    if ! _orbis_pg_as "$bin/pg_ctl" -D "$base/data" -l "$base/server.log" -w -t 60 start >/dev/null 2>&1; then
        _orbis_pg_fail "the server did not start" "$base/server.log"
        return 1
    fi

    # The test database belongs to an ordinary role: the server objects must work without
    # superuser rights. It may create roles (application users) and the tests' own databases.
    if ! "$bin/psql" -X -q -v ON_ERROR_STOP=1 -h "$sock" -p "$port" -U postgres -d postgres \
            >"$base/setup.log" 2>&1 <<'EOF'
CREATE ROLE orbis_admin LOGIN CREATEROLE CREATEDB;
-- A test's database is dropped WITH (FORCE) while the backend of a clerk's session that just
-- disconnected may still be ending; ending it needs this right, not superuser.
GRANT pg_signal_backend TO orbis_admin;
CREATE DATABASE orbis OWNER orbis_admin ENCODING 'UTF8' TEMPLATE template0;
EOF
    then
        _orbis_pg_fail "could not create the database" "$base/setup.log"
        return 1
    fi
    export ORBIS_PG_CONNINFO="host=$sock port=$port dbname=orbis user=orbis_admin"
    return 0
}
