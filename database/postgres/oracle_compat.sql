-- Oracle built-ins that PostgreSQL lacks or that behave differently there. The translator
-- turns SUBSTR, INSTR, TO_CHAR, TO_DATE, TRUNC, ||, SET ROLE and the functions listed further
-- down into calls of these, and every binary minus into the operator -~.
-- Oracle keeps no empty text: where its function would give '' these give null.

-- The longest text a function gives, in bytes: Oracle's standard VARCHAR2 limit in SQL (4,000,
-- not the extended 32,767), as on the embedded engine. Every text column fits in it, and it
-- keeps a single call short: the server's own text functions do not look for a cancel or a
-- timeout while they work, so a call over a huge text would outlive both.
CREATE OR REPLACE FUNCTION public.ora_text_bound(t text, message text) RETURNS text
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
BEGIN
    IF octet_length(t) > 4000 THEN
        RAISE EXCEPTION '%', message USING ERRCODE = '22001';
    END IF;
    RETURN t;
END
$$;

-- A width for LPAD / RPAD, refused before anything is made when past the limit.
CREATE OR REPLACE FUNCTION public.ora_pad_width(n numeric) RETURNS int
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
BEGIN
    IF n >= 4001 THEN
        RAISE EXCEPTION 'ORA-06502: PL/SQL: numeric or value error: character string buffer too small'
            USING ERRCODE = '22001';
    END IF;
    RETURN greatest(trunc(n), -1)::int;
END
$$;

-- A TO_CHAR mask longer than any result could be is refused before it is read.
CREATE OR REPLACE FUNCTION public.ora_mask_bound(mask text, message text) RETURNS text
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
BEGIN
    IF octet_length(mask) > 4000 THEN
        RAISE EXCEPTION '%', message USING ERRCODE = '22023';
    END IF;
    RETURN mask;
END
$$;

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
LANGUAGE sql STABLE PARALLEL SAFE AS $$
    SELECT public.ora_text_bound(nullif(to_char(d, public.ora_mask_bound(mask, 'ORA-01801: date format is too long for internal buffer')), ''), 'ORA-06502: PL/SQL: numeric or value error: character string buffer too small')
$$;

CREATE OR REPLACE FUNCTION public.ora_to_char(d timestamptz, mask text) RETURNS text
LANGUAGE sql STABLE PARALLEL SAFE AS $$
    SELECT public.ora_text_bound(nullif(to_char(d, public.ora_mask_bound(mask, 'ORA-01801: date format is too long for internal buffer')), ''), 'ORA-06502: PL/SQL: numeric or value error: character string buffer too small')
$$;

CREATE OR REPLACE FUNCTION public.ora_to_char(d timestamp) RETURNS text
LANGUAGE sql STABLE PARALLEL SAFE AS $$ SELECT to_char(d, public.ora_nls_date_format()) $$;

CREATE OR REPLACE FUNCTION public.ora_to_char(d timestamptz) RETURNS text
LANGUAGE sql STABLE PARALLEL SAFE AS $$ SELECT to_char(d, public.ora_nls_date_format()) $$;

-- G and D are the group and decimal characters of the session's national settings, which are
-- ',' and '.' (as on the embedded engine); to_char would take them from the server's locale.
CREATE OR REPLACE FUNCTION public.ora_to_char(n numeric, mask text) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
    SELECT nullif(to_char(n, translate(public.ora_mask_bound(mask, 'ORA-01481: invalid number format model'), 'GgDd', ',,..')), '')
$$;

-- Without a mask Oracle writes the shortest form: no trailing zeros and no zero before the
-- decimal point (0.5 -> '.5').
CREATE OR REPLACE FUNCTION public.ora_to_char(n numeric) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
    SELECT regexp_replace(trim_scale(n)::text, '^(-?)0\.', '\1.')
$$;

-- A bigint (a bound whole number, COUNT) exactly, a double (SIGN of a whole number) as the
-- number it holds.
CREATE OR REPLACE FUNCTION public.ora_to_char(n bigint) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT n::text $$;

CREATE OR REPLACE FUNCTION public.ora_to_char(n double precision) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT public.ora_to_char(n::numeric) $$;

CREATE OR REPLACE FUNCTION public.ora_to_char(n double precision, mask text) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT public.ora_to_char(n::numeric, mask) $$;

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

-- ---------------------------------------------------------------------------------------
-- Oracle's answers where PostgreSQL's built-ins differ. The translator calls these for
-- ROUND, MOD, LPAD, RPAD, TRIM, LTRIM, RTRIM, REPLACE, TO_NUMBER, GREATEST, LEAST,
-- ADD_MONTHS, MONTHS_BETWEEN, LAST_DAY, UPPER, LOWER and INITCAP. SQL functions are inlined
-- by the planner, so a call over constants is folded and an indexed column stays usable.

-- Case mapping of the Latin letters (ASCII, Latin-1 and Latin Extended-A, as the embedded
-- engine maps them) whatever the database's ctype: a "C" database would leave 'ç' alone and
-- a Turkish one would turn 'i' into a dotted capital. Other letters follow the ctype.
CREATE OR REPLACE FUNCTION public.ora_upper(s text) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
    SELECT nullif(upper(translate(s, 'abcdefghijklmnopqrstuvwxyzàáâãäåæçèéêëìíîïðñòóôõöøùúûüýþÿāăąćĉċčďđēĕėęěĝğġģĥħĩīĭįĳĵķĺļľŀłńņňŋōŏőœŕŗřśŝşšţťŧũūŭůűųŵŷźżž', 'ABCDEFGHIJKLMNOPQRSTUVWXYZÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏÐÑÒÓÔÕÖØÙÚÛÜÝÞŸĀĂĄĆĈĊČĎĐĒĔĖĘĚĜĞĠĢĤĦĨĪĬĮĲĴĶĹĻĽĿŁŃŅŇŊŌŎŐŒŔŖŘŚŜŞŠŢŤŦŨŪŬŮŰŲŴŶŹŻŽ')), '')
$$;

CREATE OR REPLACE FUNCTION public.ora_lower(s text) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
    SELECT nullif(lower(translate(s, 'ABCDEFGHIJKLMNOPQRSTUVWXYZÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏÐÑÒÓÔÕÖØÙÚÛÜÝÞŸĀĂĄĆĈĊČĎĐĒĔĖĘĚĜĞĠĢĤĦĨĪĬĮĲĴĶĹĻĽĿŁŃŅŇŊŌŎŐŒŔŖŘŚŜŞŠŢŤŦŨŪŬŮŰŲŴŶŹŻŽ', 'abcdefghijklmnopqrstuvwxyzàáâãäåæçèéêëìíîïðñòóôõöøùúûüýþÿāăąćĉċčďđēĕėęěĝğġģĥħĩīĭįĳĵķĺļľŀłńņňŋōŏőœŕŗřśŝşšţťŧũūŭůűųŵŷźżž')), '')
$$;

-- INITCAP: a word is a run of letters and digits (accented letters included); its first
-- letter in capitals, the rest in small letters.
CREATE OR REPLACE FUNCTION public.ora_initcap(s text) RETURNS text
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
DECLARE
    r text := '';
    c text;
    cp int;
    in_word boolean := false;
BEGIN
    IF s IS NULL THEN
        RETURN NULL;
    END IF;
    FOR i IN 1..char_length(s) LOOP
        c := substr(s, i, 1);
        r := r || CASE WHEN in_word THEN public.ora_lower(c) ELSE public.ora_upper(c) END;
        cp := ascii(c);
        in_word := (cp BETWEEN 48 AND 57) OR (cp BETWEEN 65 AND 90) OR (cp BETWEEN 97 AND 122)
                   OR (cp >= 192 AND cp NOT IN (215, 247));
    END LOOP;
    RETURN nullif(r, '');
END
$$;

-- ROUND of a number (half away from zero on the decimal value) and of a date.
CREATE OR REPLACE FUNCTION public.ora_round(n numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT round(n) $$;

CREATE OR REPLACE FUNCTION public.ora_round(n numeric, places numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT round(n, trunc(places)::int) $$;

-- 'DD': noon and later is the next day; 'MM': the 16th and later is the next month;
-- 'YYYY': July and later is the next year.
CREATE OR REPLACE FUNCTION public.ora_round(d timestamp, fmt text) RETURNS timestamp
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
DECLARE
    f text := upper(btrim(fmt));
BEGIN
    IF d IS NULL OR fmt IS NULL THEN
        RETURN NULL;
    END IF;
    RETURN CASE
        WHEN f IN ('DD', 'DDD', 'J') THEN date_trunc('day', d + interval '12 hours')
        WHEN f IN ('MM', 'MON', 'MONTH', 'RM') THEN
            date_trunc('month', d) + CASE WHEN extract(day FROM d) >= 16 THEN interval '1 month' ELSE interval '0' END
        WHEN f IN ('YYYY', 'YYY', 'YY', 'Y', 'YEAR', 'SYYYY', 'SYEAR', 'RRRR', 'RR') THEN
            date_trunc('year', d) + CASE WHEN extract(month FROM d) >= 7 THEN interval '1 year' ELSE interval '0' END
        WHEN f IN ('HH', 'HH12', 'HH24') THEN date_trunc('hour', d + interval '30 minutes')
        WHEN f = 'MI' THEN date_trunc('minute', d + interval '30 seconds')
        ELSE NULL
    END;
END
$$;

CREATE OR REPLACE FUNCTION public.ora_round(d timestamp) RETURNS timestamp
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT date_trunc('day', d + interval '12 hours') $$;

-- MOD keeps the sign of the dividend (as mod does) and gives m for a divisor of 0.
CREATE OR REPLACE FUNCTION public.ora_mod(m numeric, n numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT CASE WHEN n = 0 THEN m ELSE mod(m, n) END $$;

-- LPAD / RPAD: a width below 1 gives null (lpad's '' would be text Oracle never has); a
-- number is padded as the text Oracle writes for it (LPAD(7, 3, '0') is '007').
CREATE OR REPLACE FUNCTION public.ora_lpad(s text, n numeric, fill text DEFAULT ' ') RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
    SELECT public.ora_text_bound(nullif(lpad(s, public.ora_pad_width(n), fill), ''), 'ORA-06502: PL/SQL: numeric or value error: character string buffer too small')
$$;

CREATE OR REPLACE FUNCTION public.ora_lpad(s numeric, n numeric, fill text DEFAULT ' ') RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT public.ora_lpad(public.ora_to_char(s), n, fill) $$;

CREATE OR REPLACE FUNCTION public.ora_rpad(s text, n numeric, fill text DEFAULT ' ') RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
    SELECT public.ora_text_bound(nullif(rpad(s, public.ora_pad_width(n), fill), ''), 'ORA-06502: PL/SQL: numeric or value error: character string buffer too small')
$$;

CREATE OR REPLACE FUNCTION public.ora_rpad(s numeric, n numeric, fill text DEFAULT ' ') RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT public.ora_rpad(public.ora_to_char(s), n, fill) $$;

-- TRIM, LTRIM, RTRIM: what is left of a text of blanks is null.
CREATE OR REPLACE FUNCTION public.ora_trim(s text) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT nullif(btrim(s, ' '), '') $$;

-- TRIM(side c FROM s) as ora_trim(s, c, side), side 'L', 'T' or 'B': Oracle takes exactly one
-- character to trim, where ltrim and rtrim take a set.
CREATE OR REPLACE FUNCTION public.ora_trim(s text, c text, side text) RETURNS text
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
BEGIN
    IF char_length(c) <> 1 THEN
        RAISE EXCEPTION 'ORA-30001: trim set should have only one character' USING ERRCODE = '22023';
    END IF;
    RETURN nullif(CASE side WHEN 'L' THEN ltrim(s, c) WHEN 'T' THEN rtrim(s, c) ELSE btrim(s, c) END, '');
END
$$;

-- CAST(x AS VARCHAR2(n)) / CAST(x AS CHAR(n)) as ora_cast_text(x, n, padded, in_chars): a text
-- longer than n (bytes, or characters when in_chars) is cut to the whole characters that fit,
-- as Oracle's CAST does; a number or a date whose text does not fit is Oracle's ORA-25137. A
-- CHAR is filled with blanks to n.
CREATE OR REPLACE FUNCTION public.ora_cast_text(s text, n numeric, padded int, in_chars int) RETURNS text
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
DECLARE
    size int;
BEGIN
    IF n > 4000 OR (padded = 1 AND n > 2000) THEN
        RAISE EXCEPTION 'ORA-00910: specified length too long for its datatype' USING ERRCODE = '22023';
    END IF;
    IF n < 1 THEN
        RAISE EXCEPTION 'ORA-01723: zero-length columns are not allowed' USING ERRCODE = '22023';
    END IF;
    IF s IS NULL OR s = '' THEN
        RETURN NULL;
    END IF;
    IF in_chars = 1 THEN
        s := left(s, trunc(n)::int);
    ELSE
        WHILE octet_length(s) > trunc(n) LOOP
            s := left(s, char_length(s) - greatest(1, (octet_length(s) - trunc(n)::int) / 4));
        END LOOP;
    END IF;
    size := CASE WHEN in_chars = 1 THEN char_length(s) ELSE octet_length(s) END;
    RETURN CASE WHEN padded = 1 THEN s || repeat(' ', trunc(n)::int - size) ELSE s END;
END
$$;

-- A number's or a date's text that does not fit is an error, not cut.
CREATE OR REPLACE FUNCTION public.ora_cast_text_whole(t text, n numeric, padded int, in_chars int) RETURNS text
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
DECLARE
    size int := CASE WHEN in_chars = 1 THEN char_length(t) ELSE octet_length(t) END;
BEGIN
    IF t IS NOT NULL AND n >= 1 AND n <= 4000 AND size > trunc(n) THEN
        RAISE EXCEPTION 'ORA-25137: Data value out of range' USING ERRCODE = '22001';
    END IF;
    RETURN public.ora_cast_text(t, n, padded, in_chars);
END
$$;

CREATE OR REPLACE FUNCTION public.ora_cast_text(v numeric, n numeric, padded int, in_chars int) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT public.ora_cast_text_whole(public.ora_to_char(v), n, padded, in_chars) $$;

CREATE OR REPLACE FUNCTION public.ora_cast_text(v double precision, n numeric, padded int, in_chars int) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT public.ora_cast_text_whole(public.ora_to_char(v), n, padded, in_chars) $$;

CREATE OR REPLACE FUNCTION public.ora_cast_text(v timestamp, n numeric, padded int, in_chars int) RETURNS text
LANGUAGE sql STABLE PARALLEL SAFE AS $$ SELECT public.ora_cast_text_whole(public.ora_to_char(v), n, padded, in_chars) $$;

-- LISTAGG(x, sep) WITHIN GROUP (ORDER BY ...) as ora_listagg(text of x, sep ORDER BY ...):
-- nulls are left out, and a result past Oracle's limit is refused as soon as it gets there.
CREATE OR REPLACE FUNCTION public.ora_listagg_step(acc text, v text, sep text) RETURNS text
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
BEGIN
    IF v IS NULL THEN
        RETURN acc;
    END IF;
    acc := CASE WHEN acc IS NULL THEN v ELSE acc || coalesce(sep, '') || v END;
    IF octet_length(acc) > 4000 THEN
        RAISE EXCEPTION 'ORA-01489: result of string concatenation is too long' USING ERRCODE = '22001';
    END IF;
    RETURN acc;
END
$$;
CREATE OR REPLACE AGGREGATE public.ora_listagg(text, text) (SFUNC = public.ora_listagg_step, STYPE = text);

-- ltrim and rtrim look every character up in the set one by one: a long set is first cut
-- to its distinct characters, so that a set of thousands of repeats costs what a short one does.
CREATE OR REPLACE FUNCTION public.ora_trim_set(chars text) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
    SELECT CASE WHEN octet_length(chars) <= 64 THEN chars
                ELSE (SELECT string_agg(DISTINCT c, '') FROM regexp_split_to_table(chars, '') AS c) END
$$;

CREATE OR REPLACE FUNCTION public.ora_ltrim(s text, chars text DEFAULT ' ') RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT nullif(ltrim(s, public.ora_trim_set(chars)), '') $$;

CREATE OR REPLACE FUNCTION public.ora_rtrim(s text, chars text DEFAULT ' ') RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT nullif(rtrim(s, public.ora_trim_set(chars)), '') $$;

-- REPLACE: a null search text changes nothing, a null replacement removes what is found.
CREATE OR REPLACE FUNCTION public.ora_replace(s text, search text, replacement text DEFAULT NULL) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
    SELECT CASE WHEN search IS NULL THEN s
                ELSE public.ora_text_bound(nullif(replace(s, search, coalesce(replacement, '')), ''), 'ORA-01489: result of string concatenation is too long') END
$$;

-- TO_NUMBER: blanks around the number are allowed, and with a mask its group separators;
-- anything else is Oracle's "invalid number" (NaN and Infinity included).
CREATE OR REPLACE FUNCTION public.ora_to_number(s text, mask text DEFAULT NULL) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
DECLARE
    t text := btrim(s, E' \t');
BEGIN
    IF s IS NULL THEN
        RETURN NULL;
    END IF;
    IF mask IS NOT NULL THEN
        t := replace(t, ',', '');
    END IF;
    IF t !~ '^[+-]?([0-9]+[.]?[0-9]*|[.][0-9]+)([eE][+-]?[0-9]+)?$' THEN
        RAISE EXCEPTION 'ORA-01722: invalid number' USING ERRCODE = '22P02', DETAIL = format('TO_NUMBER(%L)', s);
    END IF;
    RETURN t::numeric;
END
$$;

CREATE OR REPLACE FUNCTION public.ora_to_number(n numeric, mask text DEFAULT NULL) RETURNS numeric
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT n $$;

-- GREATEST / LEAST: null as soon as one argument is null (the built-ins skip nulls).
CREATE OR REPLACE FUNCTION public.ora_greatest(VARIADIC a anycompatiblearray) RETURNS anycompatible
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
    SELECT CASE WHEN array_position(a, NULL) IS NULL THEN (SELECT max(x) FROM unnest(a) AS x) END
$$;

CREATE OR REPLACE FUNCTION public.ora_least(VARIADIC a anycompatiblearray) RETURNS anycompatible
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
    SELECT CASE WHEN array_position(a, NULL) IS NULL THEN (SELECT min(x) FROM unnest(a) AS x) END
$$;

-- LAST_DAY keeps the time of day.
CREATE OR REPLACE FUNCTION public.ora_last_day(d timestamp) RETURNS timestamp
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
    SELECT date_trunc('month', d) + interval '1 month' - interval '1 day' + (d - date_trunc('day', d))
$$;

-- Oracle's error for a date past the years its DATE holds (ADD_MONTHS(SYSDATE, 9e18),
-- SYSDATE + 1e300), where the server would overflow an integer or an interval. Its arguments
-- are those of the call it stands in for, so that the planner never folds it into a call whose
-- arguments are constants but whose condition is not.
CREATE OR REPLACE FUNCTION public.ora_year_out_of_range(d timestamp, n numeric) RETURNS timestamp
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
BEGIN
    RAISE EXCEPTION 'ORA-01841: (full) year must be between -4713 and +9999, and not be 0'
        USING ERRCODE = '22008', DETAIL = format('%s and %s', d, n);
END
$$;

-- The whole months of ADD_MONTHS as an integer. Held within the years the check above lets
-- through: the planner works out a constant count before any check has refused it.
CREATE OR REPLACE FUNCTION public.ora_month_count(n numeric) RETURNS int
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT least(greatest(trunc(n), -120000), 120000)::int $$;

-- ADD_MONTHS: the last day of a month stays the last day (28 Feb + 1 month is 31 Mar); a day
-- the target month lacks becomes its last day, as "+ interval" already does. A month count
-- that leaves the years 1 to 9999 is refused as the embedded engine refuses it.
CREATE OR REPLACE FUNCTION public.ora_add_months(d timestamp, n numeric) RETURNS timestamp
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
    SELECT CASE
        WHEN floor((extract(year FROM d) * 12 + extract(month FROM d) - 1 + trunc(n)) / 12) NOT BETWEEN 1 AND 9999
            THEN public.ora_year_out_of_range(d, n)
        WHEN date_trunc('day', d) = date_trunc('day', public.ora_last_day(d))
            THEN public.ora_last_day(d + public.ora_month_count(n) * interval '1 month')
        ELSE d + public.ora_month_count(n) * interval '1 month'
    END
$$;

-- MONTHS_BETWEEN: whole months when both are the same day of the month or both last days;
-- otherwise the days and times of day count over a 31-day month.
CREATE OR REPLACE FUNCTION public.ora_months_between(a timestamp, b timestamp) RETURNS numeric
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
    SELECT (extract(year FROM a) - extract(year FROM b)) * 12 + extract(month FROM a) - extract(month FROM b)
        + CASE
            WHEN extract(day FROM a) = extract(day FROM b)
                 OR (date_trunc('day', a) = date_trunc('day', public.ora_last_day(a))
                     AND date_trunc('day', b) = date_trunc('day', public.ora_last_day(b))) THEN 0
            ELSE ((extract(day FROM a) + extract(epoch FROM a - date_trunc('day', a)) / 86400)
                  - (extract(day FROM b) + extract(epoch FROM b - date_trunc('day', b)) / 86400)) / 31
          END
$$;

-- Date arithmetic in days. Oracle's DATE is a timestamp here; a number added to it or taken
-- from it is a number of days (fractions are times of day).
-- More days than lie between the first and the last date Oracle holds leave its years.
CREATE OR REPLACE FUNCTION public.ora_date_plus_days(d timestamp, days numeric) RETURNS timestamp
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
    SELECT CASE WHEN abs(days) > 5373484 THEN public.ora_year_out_of_range(d, days)
                ELSE d + least(greatest(days, -5373485), 5373485) * interval '1 day' END
$$;

CREATE OR REPLACE FUNCTION public.ora_days_plus_date(days numeric, d timestamp) RETURNS timestamp
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT public.ora_date_plus_days(d, days) $$;

CREATE OR REPLACE FUNCTION public.ora_date_minus_days(d timestamp, days numeric) RETURNS timestamp
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT public.ora_date_plus_days(d, -days) $$;

CREATE OR REPLACE FUNCTION public.ora_days_between(a timestamp, b timestamp) RETURNS numeric
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT extract(epoch FROM a - b) / 86400 $$;

-- "date + n" and "n + date" resolve to these: pg_catalog has no operator for a timestamp and
-- a number, so nothing built in is shadowed. Subtraction cannot work that way: pg_catalog's
-- timestamp - timestamp (an interval) is searched first and would win. The translator writes
-- every binary minus as the operator -~ instead, which has one meaning per pair of types:
-- numbers give the built-in difference, date minus date gives days, date minus a number
-- gives a date. Operators cannot be replaced, so each is made once.
DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_operator o JOIN pg_catalog.pg_namespace n ON n.oid = o.oprnamespace
                   WHERE n.nspname = 'public' AND o.oprname = '+'
                     AND o.oprleft = 'timestamp'::regtype AND o.oprright = 'numeric'::regtype) THEN
        CREATE OPERATOR public.+ (LEFTARG = timestamp, RIGHTARG = numeric,
                                  FUNCTION = public.ora_date_plus_days, COMMUTATOR = OPERATOR(public.+));
        CREATE OPERATOR public.+ (LEFTARG = numeric, RIGHTARG = timestamp,
                                  FUNCTION = public.ora_days_plus_date, COMMUTATOR = OPERATOR(public.+));
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_operator o JOIN pg_catalog.pg_namespace n ON n.oid = o.oprnamespace
                   WHERE n.nspname = 'public' AND o.oprname = '-~') THEN
        CREATE OPERATOR public.-~ (LEFTARG = numeric, RIGHTARG = numeric, FUNCTION = pg_catalog.numeric_sub);
        CREATE OPERATOR public.-~ (LEFTARG = timestamp, RIGHTARG = timestamp, FUNCTION = public.ora_days_between);
        CREATE OPERATOR public.-~ (LEFTARG = timestamp, RIGHTARG = numeric, FUNCTION = public.ora_date_minus_days);
        CREATE OPERATOR public.-~ (LEFTARG = timestamp, RIGHTARG = interval, FUNCTION = pg_catalog.timestamp_mi_interval);
        CREATE OPERATOR public.-~ (LEFTARG = interval, RIGHTARG = interval, FUNCTION = pg_catalog.interval_mi);
    END IF;
END
$$;

-- ||: a null operand counts as empty text, and an empty result is null.
CREATE OR REPLACE FUNCTION public.ora_concat(VARIADIC parts text[]) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
    SELECT public.ora_text_bound(nullif(array_to_string(parts, ''), ''), 'ORA-01489: result of string concatenation is too long')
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
