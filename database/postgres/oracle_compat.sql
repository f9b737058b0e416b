-- Oracle built-ins that PostgreSQL lacks or that behave differently there. The translator
-- turns SUBSTR, INSTR, TO_CHAR, TO_DATE, TRUNC, || and SET ROLE into calls of these.
-- Oracle keeps no empty text: where its function would give '' these give null.

-- SUBSTR: position 0 counts as 1, a negative position counts from the end, a length below 1
-- gives null, fractions are cut off.
CREATE OR REPLACE FUNCTION public.ora_substr(s text, pos numeric, len numeric) RETURNS text
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
DECLARE
    p bigint := trunc(pos);
    n bigint;
BEGIN
    IF s IS NULL OR pos IS NULL OR len IS NULL OR trunc(len) < 1 THEN
        RETURN NULL;
    END IF;
    n := char_length(s);
    IF p = 0 THEN
        p := 1;
    ELSIF p < 0 THEN
        p := n + p + 1;
        IF p < 1 THEN
            RETURN NULL;
        END IF;
    END IF;
    IF p > n THEN
        RETURN NULL;
    END IF;
    RETURN nullif(substr(s, p::int, least(trunc(len), n)::int), '');
END
$$;

CREATE OR REPLACE FUNCTION public.ora_substr(s text, pos numeric) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
    SELECT public.ora_substr(s, pos, char_length(s) + 1)
$$;

-- INSTR: 1-based position of the occ-th occurrence, 0 when absent; a negative start searches
-- backwards from that many characters before the end.
CREATE OR REPLACE FUNCTION public.ora_instr(s text, sub text, pos numeric, occ numeric) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
DECLARE
    n int;
    m int;
    p int := trunc(pos);
    k int := trunc(occ);
    found int := 0;
    i int;
BEGIN
    IF s IS NULL OR sub IS NULL OR pos IS NULL OR occ IS NULL THEN
        RETURN NULL;
    END IF;
    IF k < 1 THEN
        RAISE EXCEPTION 'argument % is out of range', occ USING ERRCODE = '22003';
    END IF;
    n := char_length(s);
    m := char_length(sub);
    IF p = 0 OR m > n THEN
        RETURN 0;
    END IF;
    IF p > 0 THEN
        i := p;
        WHILE i <= n - m + 1 LOOP
            IF substr(s, i, m) = sub THEN
                found := found + 1;
                IF found = k THEN
                    RETURN i;
                END IF;
            END IF;
            i := i + 1;
        END LOOP;
    ELSE
        i := least(n + p + 1, n - m + 1);
        WHILE i >= 1 LOOP
            IF substr(s, i, m) = sub THEN
                found := found + 1;
                IF found = k THEN
                    RETURN i;
                END IF;
            END IF;
            i := i - 1;
        END LOOP;
    END IF;
    RETURN 0;
END
$$;

CREATE OR REPLACE FUNCTION public.ora_instr(s text, sub text, pos numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT public.ora_instr(s, sub, pos, 1) $$;

CREATE OR REPLACE FUNCTION public.ora_instr(s text, sub text) RETURNS numeric
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT public.ora_instr(s, sub, 1, 1) $$;

-- The session's date format for TO_CHAR and TO_DATE without a mask (set_nls_parameters).
CREATE OR REPLACE FUNCTION public.ora_nls_date_format() RETURNS text
LANGUAGE sql STABLE PARALLEL SAFE AS $$
    SELECT coalesce(nullif(current_setting('orbis.nls_date_format', true), ''), 'DD/MM/YYYY')
$$;

-- TO_CHAR. The masks the module uses ('DD-MM-YYYY', 'DD/MM/YYYY HH24:MI:SS', '09', ...)
-- mean the same to PostgreSQL's to_char, including the blank kept for the sign of a number.
CREATE OR REPLACE FUNCTION public.ora_to_char(d timestamp, mask text) RETURNS text
LANGUAGE sql STABLE PARALLEL SAFE AS $$ SELECT nullif(to_char(d, mask), '') $$;

CREATE OR REPLACE FUNCTION public.ora_to_char(d timestamptz, mask text) RETURNS text
LANGUAGE sql STABLE PARALLEL SAFE AS $$ SELECT nullif(to_char(d, mask), '') $$;

CREATE OR REPLACE FUNCTION public.ora_to_char(d timestamp) RETURNS text
LANGUAGE sql STABLE PARALLEL SAFE AS $$ SELECT to_char(d, public.ora_nls_date_format()) $$;

CREATE OR REPLACE FUNCTION public.ora_to_char(d timestamptz) RETURNS text
LANGUAGE sql STABLE PARALLEL SAFE AS $$ SELECT to_char(d, public.ora_nls_date_format()) $$;

CREATE OR REPLACE FUNCTION public.ora_to_char(n numeric, mask text) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT nullif(to_char(n, mask), '') $$;

-- Without a mask Oracle writes the shortest form: no trailing zeros and no zero before the
-- decimal point (0.5 -> '.5').
CREATE OR REPLACE FUNCTION public.ora_to_char(n numeric) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
    SELECT regexp_replace(trim_scale(n)::text, '^(-?)0\.', '\1.')
$$;

CREATE OR REPLACE FUNCTION public.ora_to_char(s text) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT nullif(s, '') $$;

-- TO_DATE gives a date with a time of day, which here is a timestamp. Parsed in UTC so that a
-- wall-clock time that does not exist in the session's time zone (a daylight-saving gap) is
-- still taken as written.
CREATE OR REPLACE FUNCTION public.ora_to_date(s text, mask text) RETURNS timestamp
LANGUAGE sql STABLE PARALLEL SAFE SET timezone = 'UTC' AS $$
    SELECT CASE WHEN nullif(s, '') IS NULL OR mask IS NULL THEN NULL
                ELSE to_timestamp(s, mask)::timestamp END
$$;

CREATE OR REPLACE FUNCTION public.ora_to_date(s text) RETURNS timestamp
LANGUAGE sql STABLE PARALLEL SAFE AS $$
    SELECT public.ora_to_date(s, public.ora_nls_date_format() || ' HH24:MI:SS')
$$;

-- TRUNC of a date (to the day, or to the unit of an Oracle format) and of a number.
CREATE OR REPLACE FUNCTION public.ora_trunc(d timestamp, fmt text) RETURNS timestamp
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
DECLARE
    f text := upper(btrim(fmt));
BEGIN
    IF d IS NULL OR fmt IS NULL THEN
        RETURN NULL;
    END IF;
    RETURN CASE
        WHEN f IN ('DD', 'DDD', 'J') THEN date_trunc('day', d)
        WHEN f IN ('MM', 'MON', 'MONTH', 'RM') THEN date_trunc('month', d)
        WHEN f IN ('YYYY', 'YYY', 'YY', 'Y', 'YEAR', 'SYYYY', 'SYEAR', 'RRRR', 'RR') THEN date_trunc('year', d)
        WHEN f = 'Q' THEN date_trunc('quarter', d)
        WHEN f IN ('IW') THEN date_trunc('week', d)
        WHEN f IN ('HH', 'HH12', 'HH24') THEN date_trunc('hour', d)
        WHEN f = 'MI' THEN date_trunc('minute', d)
        ELSE NULL
    END;
END
$$;

CREATE OR REPLACE FUNCTION public.ora_trunc(d timestamp) RETURNS timestamp
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT date_trunc('day', d) $$;

CREATE OR REPLACE FUNCTION public.ora_trunc(n numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT trunc(n) $$;

CREATE OR REPLACE FUNCTION public.ora_trunc(n numeric, places numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT trunc(n, trunc(places)::int) $$;

-- ||: a null operand counts as empty text, and an empty result is null.
CREATE OR REPLACE FUNCTION public.ora_concat(VARIADIC parts text[]) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
    SELECT nullif(array_to_string(parts, ''), '')
$$;

-- Stretched salted hash of a role password, in the stored format of orbis.role_senha.
CREATE OR REPLACE FUNCTION public.ora_password_hash(password text, salt bytea, rounds int) RETURNS text
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
DECLARE
    pw bytea := convert_to(coalesce(password, ''), 'UTF8');
    h bytea := sha256(salt || pw);
BEGIN
    FOR i IN 2..rounds LOOP
        h := sha256(h || salt || pw);
    END LOOP;
    RETURN 'sha256$' || rounds || '$' || encode(salt, 'hex') || '$' || encode(h, 'hex');
END
$$;

-- Whether `password` is the password of `role`. Runs with its owner's rights because the
-- hashes are readable by nobody else; a role without a stored hash has no valid password.
CREATE OR REPLACE FUNCTION public.ora_role_password_ok(role text, password text) RETURNS boolean
LANGUAGE plpgsql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    stored text;
    parts text[];
BEGIN
    SELECT senha_hash INTO stored FROM orbis.role_senha WHERE role_name = lower(role);
    IF stored IS NULL OR password IS NULL THEN
        RETURN false;
    END IF;
    parts := string_to_array(stored, '$');
    IF array_length(parts, 1) <> 4 OR parts[1] <> 'sha256' THEN
        RETURN false;
    END IF;
    RETURN public.ora_password_hash(password, decode(parts[3], 'hex'), parts[2]::int) = stored;
END
$$;

-- SET ROLE name IDENTIFIED BY password. Not a definer's-rights function: the role is set for
-- the calling session, which must be a member of it.
CREATE OR REPLACE FUNCTION public.ora_set_role(role text, password text) RETURNS void
LANGUAGE plpgsql VOLATILE AS $$
BEGIN
    IF NOT public.ora_role_password_ok(role, password) THEN
        RAISE EXCEPTION 'invalid password for role %', upper(role) USING ERRCODE = '28P01';
    END IF;
    EXECUTE format('SET ROLE %I', lower(role));
END
$$;

-- Stores the hash of a new password for a role (administration only).
CREATE OR REPLACE FUNCTION orbis.define_role_password(role text, password text) RETURNS void
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    -- 32 random bytes; gen_random_uuid draws from the server's strong random source.
    salt bytea := decode(replace(gen_random_uuid()::text || gen_random_uuid()::text, '-', ''), 'hex');
BEGIN
    IF role IS NULL OR password IS NULL OR password = '' THEN
        RAISE EXCEPTION 'a role and a password are required' USING ERRCODE = '22023';
    END IF;
    INSERT INTO orbis.role_senha (role_name, senha_hash)
    VALUES (lower(role), public.ora_password_hash(password, salt, 20000))
    ON CONFLICT (role_name) DO UPDATE SET senha_hash = excluded.senha_hash;
END
$$;
REVOKE ALL ON FUNCTION orbis.define_role_password(text, text) FROM PUBLIC;
