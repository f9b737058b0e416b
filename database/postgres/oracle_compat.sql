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

-- ---------------------------------------------------------------------------------------
-- Oracle's format masks where to_char reads them otherwise.

-- A date mask as to_char reads it. Oracle's FM switches fill mode for the rest of the mask
-- (a second FM switches it back), to_char's only for the element after it; RR and RRRR,
-- which to_char lacks, write the year as YY and YYYY do. Quoted text is kept as it is. Given
-- a date, the names of its month and day are written into the mask as quoted text in the
-- language `lang` (ora_nls_date_language), as the embedded engine writes them: to_char's own
-- follow the server's locale.
CREATE OR REPLACE FUNCTION public.ora_date_mask(mask text, d timestamp DEFAULT NULL, lang text DEFAULT NULL) RETURNS text
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
DECLARE
    r text := '';
    i int := 1;
    n int := char_length(mask);
    e text;
    written text;
    name text;
    q int;
    fm boolean := false;
BEGIN
    IF mask IS NULL THEN
        RETURN NULL;
    END IF;
    WHILE i <= n LOOP
        IF substr(mask, i, 1) = '"' THEN
            q := strpos(substr(mask, i + 1), '"');
            IF q = 0 THEN
                q := n - i + 1;
            END IF;
            r := r || substr(mask, i, q + 1);
            i := i + q + 1;
            CONTINUE;
        END IF;
        IF upper(substr(mask, i, 2)) = 'FM' THEN
            fm := NOT fm;
            i := i + 2;
            CONTINUE;
        END IF;
        e := substring(upper(substr(mask, i, 5)) FROM
             '^(SSSSS|MONTH|HH24|HH12|YYYY|IYYY|RRRR|YEAR|YYY|IYY|DDD|DAY|MON|HH|MI|SS|DD|DY|MM|YY|RR|IW|WW|IY|RM|CC|D|J|Q|W|Y|I)');
        IF e IS NULL THEN
            r := r || substr(mask, i, 1);
            i := i + 1;
            CONTINUE;
        END IF;
        written := substr(mask, i, char_length(e));
        IF d IS NOT NULL AND e IN ('MONTH', 'MON', 'DAY', 'DY') THEN
            name := public.ora_date_name(d, e, lang, fm);
            -- The case of a name follows the element: MONTH gives MARÇO, Month Março, month março.
            name := CASE WHEN written ~ '^[A-Z][A-Z]' THEN name
                         WHEN written ~ '^[A-Z]' THEN substr(name, 1, 1) || public.ora_lower(substr(name, 2))
                         ELSE public.ora_lower(name) END;
            r := r || '"' || name || '"';
        ELSE
            r := r || CASE WHEN fm THEN 'FM' ELSE '' END
                   || CASE e WHEN 'RRRR' THEN 'YYYY' WHEN 'RR' THEN 'YY' ELSE written END;
        END IF;
        i := i + char_length(e);
    END LOOP;
    RETURN r;
END
$$;

-- The name of d's month (MONTH, MON) or day (DAY, DY) in capitals; MONTH and DAY pad to the
-- language's longest name unless in fill mode.
CREATE OR REPLACE FUNCTION public.ora_date_name(d timestamp, element text, lang text, fm boolean) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
    SELECT CASE WHEN fm OR element IN ('MON', 'DY') THEN x.name ELSE rpad(x.name, x.width) END
    FROM (SELECT CASE element
            WHEN 'MONTH' THEN (CASE lang
                WHEN 'ENGLISH' THEN '{JANUARY,FEBRUARY,MARCH,APRIL,MAY,JUNE,JULY,AUGUST,SEPTEMBER,OCTOBER,NOVEMBER,DECEMBER}'::text[]
                WHEN 'SPANISH' THEN '{ENERO,FEBRERO,MARZO,ABRIL,MAYO,JUNIO,JULIO,AGOSTO,SEPTIEMBRE,OCTUBRE,NOVIEMBRE,DICIEMBRE}'::text[]
                ELSE '{JANEIRO,FEVEREIRO,MARÇO,ABRIL,MAIO,JUNHO,JULHO,AGOSTO,SETEMBRO,OUTUBRO,NOVEMBRO,DEZEMBRO}'::text[]
                END)[extract(month FROM d)::int]
            WHEN 'MON' THEN (CASE lang
                WHEN 'ENGLISH' THEN '{JAN,FEB,MAR,APR,MAY,JUN,JUL,AUG,SEP,OCT,NOV,DEC}'::text[]
                WHEN 'SPANISH' THEN '{ENE,FEB,MAR,ABR,MAY,JUN,JUL,AGO,SEP,OCT,NOV,DIC}'::text[]
                ELSE '{JAN,FEV,MAR,ABR,MAI,JUN,JUL,AGO,SET,OUT,NOV,DEZ}'::text[]
                END)[extract(month FROM d)::int]
            WHEN 'DAY' THEN (CASE lang
                WHEN 'ENGLISH' THEN '{SUNDAY,MONDAY,TUESDAY,WEDNESDAY,THURSDAY,FRIDAY,SATURDAY}'::text[]
                WHEN 'SPANISH' THEN '{DOMINGO,LUNES,MARTES,MIÉRCOLES,JUEVES,VIERNES,SÁBADO}'::text[]
                ELSE '{DOMINGO,SEGUNDA-FEIRA,TERÇA-FEIRA,QUARTA-FEIRA,QUINTA-FEIRA,SEXTA-FEIRA,SÁBADO}'::text[]
                END)[extract(dow FROM d)::int + 1]
            ELSE (CASE lang
                WHEN 'ENGLISH' THEN '{SUN,MON,TUE,WED,THU,FRI,SAT}'::text[]
                WHEN 'SPANISH' THEN '{DOM,LUN,MAR,MIÉ,JUE,VIE,SÁB}'::text[]
                ELSE '{DOM,SEG,TER,QUA,QUI,SEX,SÁB}'::text[]
                END)[extract(dow FROM d)::int + 1]
            END AS name,
            CASE WHEN element = 'MONTH' THEN CASE lang WHEN 'SPANISH' THEN 10 ELSE 9 END
                 ELSE CASE WHEN lang IN ('ENGLISH', 'SPANISH') THEN 9 ELSE 13 END
            END AS width) x
$$;

-- The language an NLS_DATE_LANGUAGE setting names in the third argument of TO_CHAR:
-- PORTUGUESE (the sessions' own, also when it names none), ENGLISH or SPANISH; Oracle's
-- error for one without names here.
CREATE OR REPLACE FUNCTION public.ora_nls_date_language(nls text) RETURNS text
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
DECLARE
    v text := upper(btrim(regexp_replace(substring(nls FROM '(?i)NLS_DATE_LANGUAGE\s*=(.*)$'), '[''"]|\s+', ' ', 'g')));
BEGIN
    IF v IS NULL OR v IN ('PORTUGUESE', 'BRAZILIAN PORTUGUESE') THEN
        RETURN 'PORTUGUESE';
    ELSIF v IN ('ENGLISH', 'AMERICAN') THEN
        RETURN 'ENGLISH';
    ELSIF v IN ('SPANISH', 'LATIN AMERICAN SPANISH', 'MEXICAN SPANISH') THEN
        RETURN 'SPANISH';
    END IF;
    RAISE EXCEPTION 'ORA-12702: invalid NLS parameter string used in SQL function' USING ERRCODE = '22023';
END
$$;

-- A number too wide for its mask: '#' in every position of the mask and in that of the sign
-- (to_char leaves the sign's blank and keeps the group separators).
CREATE OR REPLACE FUNCTION public.ora_number_overflow(r text, mask text) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
    SELECT CASE WHEN strpos(r, '#') > 0 THEN repeat('#', char_length(regexp_replace(mask, '^[Ff][Mm]', '')) + 1) ELSE r END
$$;

-- The decimal and group characters of an NLS_NUMERIC_CHARACTERS setting in the third
-- argument of TO_CHAR and TO_NUMBER ('.,' when it names none).
CREATE OR REPLACE FUNCTION public.ora_nls_numeric(nls text) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
    SELECT coalesce(substring(nls FROM '(?i)NLS_NUMERIC_CHARACTERS\s*=\s*''(..)'''), '.,')
$$;

-- TO_CHAR. The masks the module uses ('DD-MM-YYYY', 'DD/MM/YYYY HH24:MI:SS', '09', ...)
-- mean the same to PostgreSQL's to_char, including the blank kept for the sign of a number;
-- a date mask's FM and RR are first written as to_char reads them (ora_date_mask).
CREATE OR REPLACE FUNCTION public.ora_to_char(d timestamp, mask text) RETURNS text
LANGUAGE sql STABLE PARALLEL SAFE AS $$
    SELECT public.ora_text_bound(nullif(to_char(d, public.ora_date_mask(public.ora_mask_bound(mask, 'ORA-01801: date format is too long for internal buffer'), CASE WHEN mask ~* 'MON|DAY|DY' THEN d END, 'PORTUGUESE')), ''), 'ORA-06502: PL/SQL: numeric or value error: character string buffer too small')
$$;

CREATE OR REPLACE FUNCTION public.ora_to_char(d timestamptz, mask text) RETURNS text
LANGUAGE sql STABLE PARALLEL SAFE AS $$
    SELECT public.ora_text_bound(nullif(to_char(d, public.ora_date_mask(public.ora_mask_bound(mask, 'ORA-01801: date format is too long for internal buffer'), CASE WHEN mask ~* 'MON|DAY|DY' THEN d::timestamp END, 'PORTUGUESE')), ''), 'ORA-06502: PL/SQL: numeric or value error: character string buffer too small')
$$;

CREATE OR REPLACE FUNCTION public.ora_to_char(d timestamp) RETURNS text
LANGUAGE sql STABLE PARALLEL SAFE AS $$ SELECT to_char(d, public.ora_nls_date_format()) $$;

CREATE OR REPLACE FUNCTION public.ora_to_char(d timestamptz) RETURNS text
LANGUAGE sql STABLE PARALLEL SAFE AS $$ SELECT to_char(d, public.ora_nls_date_format()) $$;

-- G and D are the group and decimal characters of the session's national settings, which are
-- ',' and '.' (as on the embedded engine); to_char would take them from the server's locale.
CREATE OR REPLACE FUNCTION public.ora_to_char(n numeric, mask text) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
    SELECT public.ora_number_overflow(nullif(to_char(n, translate(public.ora_mask_bound(mask, 'ORA-01481: invalid number format model'), 'GgDd', ',,..')), ''), mask)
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
-- still taken as written. A two-digit year of YY is in the current century; one of RR (and
-- RRRR) in the century nearest to the current year, turning at 50. A year written in full
-- is taken as it is.
CREATE OR REPLACE FUNCTION public.ora_to_date(s text, mask text) RETURNS timestamp
LANGUAGE plpgsql STABLE PARALLEL SAFE SET timezone = 'UTC' AS $$
DECLARE
    element text := '(?<![YRIDAE])(RRRR|RR|YY)(?![YRAE])';
    kind text;
    d timestamp;
    written timestamp;
    y2 int;
    cur int := extract(year FROM localtimestamp)::int;
    y int;
BEGIN
    IF nullif(s, '') IS NULL OR mask IS NULL THEN
        RETURN NULL;
    END IF;
    kind := upper(substring(mask FROM '(?i)' || element));
    IF kind IS NULL THEN
        RETURN to_timestamp(s, mask)::timestamp;
    END IF;
    d := to_timestamp(s, regexp_replace(mask, element, 'YY', 'i'))::timestamp;
    -- Read again as a year of any width: a year of three or four digits stands as written.
    BEGIN
        written := to_timestamp(s, regexp_replace(mask, element, 'FMYYYY', 'i'))::timestamp;
    EXCEPTION WHEN OTHERS THEN
        written := NULL;
    END;
    IF written IS NOT NULL AND extract(year FROM written) >= 100
       AND to_char(written, 'MMDDHH24MISS') = to_char(d, 'MMDDHH24MISS') THEN
        RETURN written;
    END IF;
    y2 := extract(year FROM d)::int % 100;
    y := cur / 100 * 100 + y2;
    IF kind <> 'YY' THEN
        IF y2 < 50 AND cur % 100 >= 50 THEN
            y := y + 100;
        ELSIF y2 >= 50 AND cur % 100 < 50 THEN
            y := y - 100;
        END IF;
    END IF;
    RETURN d + make_interval(years => y - extract(year FROM d)::int);
END
$$;

CREATE OR REPLACE FUNCTION public.ora_to_date(s text) RETURNS timestamp
LANGUAGE sql STABLE PARALLEL SAFE AS $$
    SELECT public.ora_to_date(s, public.ora_nls_date_format() || ' HH24:MI:SS')
$$;

-- TRUNC of a date (to the day, or to the unit of an Oracle format) and of a number.
CREATE OR REPLACE FUNCTION public.ora_trunc(d timestamp, fmt text) RETURNS timestamp
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
BEGIN
    IF d IS NULL OR fmt IS NULL THEN
        RETURN NULL;
    END IF;
    RETURN public.ora_unit_start(d, public.ora_date_unit(fmt));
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

-- The translate above scans its 118 letters for every character of every row: a search over
-- a large table spends most of its time there. Where the server has the fixed "C.utf8"
-- locale (glibc's, whatever the database's own ctype), its simple case mapping gives the
-- same letters (ß stays ß, ÿ becomes Ÿ) at the cost of the built-in; text of ASCII alone
-- (octet length equal to character length, which costs next to nothing) takes the "C"
-- mapping, cheaper still. Both stay SQL expressions, so the planner inlines them and an
-- index on UPPER(column) stays usable. Without that locale the translate stays.
DO $$
DECLARE
    coll text;
BEGIN
    SELECT c.collname INTO coll FROM pg_catalog.pg_collation c
     WHERE c.collname IN ('C.utf8', 'C.UTF-8') AND c.collprovider = 'c'
       AND c.collencoding IN (-1, pg_catalog.pg_char_to_encoding('UTF8'))
       AND pg_catalog.current_setting('server_encoding') = 'UTF8'
     ORDER BY c.collname DESC LIMIT 1;
    IF coll IS NULL THEN
        RETURN;
    END IF;
    EXECUTE format($f$
        CREATE OR REPLACE FUNCTION public.ora_upper(s text) RETURNS text
        LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $b$
            SELECT nullif(CASE WHEN octet_length(s) = char_length(s) THEN upper(s COLLATE "C") COLLATE "default"
                               ELSE upper(s COLLATE %1$I) COLLATE "default" END, '')
        $b$;
        CREATE OR REPLACE FUNCTION public.ora_lower(s text) RETURNS text
        LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $b$
            SELECT nullif(CASE WHEN octet_length(s) = char_length(s) THEN lower(s COLLATE "C") COLLATE "default"
                               ELSE lower(s COLLATE %1$I) COLLATE "default" END, '')
        $b$;
    $f$, coll);
END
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

-- ROUND of a date to the unit of an Oracle format: calendar units go up from a fixed point
-- inside them ('DD' at noon, 'MM' on the 16th, 'Q' on the 16th of its second month, 'YYYY' in
-- July, 'CC' in its 51st year), weeks, hours and minutes from their middle.
CREATE OR REPLACE FUNCTION public.ora_round(d timestamp, fmt text) RETURNS timestamp
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
DECLARE
    u text;
    start timestamp;
    up boolean;
    nxt timestamp;
BEGIN
    IF d IS NULL OR fmt IS NULL THEN
        RETURN NULL;
    END IF;
    u := public.ora_date_unit(fmt);
    start := public.ora_unit_start(d, u);
    up := CASE u
        WHEN 'CC' THEN (extract(year FROM d)::int - 1) % 100 >= 50
        WHEN 'YYYY' THEN extract(month FROM d) >= 7
        WHEN 'Q' THEN (extract(month FROM d)::int - 1) % 3 = 2
                      OR ((extract(month FROM d)::int - 1) % 3 = 1 AND extract(day FROM d) >= 16)
        WHEN 'MM' THEN extract(day FROM d) >= 16
        WHEN 'DD' THEN d - start >= interval '12 hours'
        WHEN 'HH' THEN d - start >= interval '30 minutes'
        WHEN 'MI' THEN d - start >= interval '30 seconds'
        ELSE d - start >= interval '84 hours'
    END;
    IF NOT up THEN
        RETURN start;
    END IF;
    nxt := start + CASE u
        WHEN 'CC' THEN interval '100 years'
        WHEN 'YYYY' THEN interval '1 year'
        WHEN 'Q' THEN interval '3 months'
        WHEN 'MM' THEN interval '1 month'
        WHEN 'DD' THEN interval '1 day'
        WHEN 'HH' THEN interval '1 hour'
        WHEN 'MI' THEN interval '1 minute'
        ELSE interval '7 days'
    END;
    IF nxt >= timestamp '10000-01-01' AND u NOT IN ('DD', 'HH', 'MI') THEN
        RETURN public.ora_year_out_of_range(d, NULL);
    END IF;
    RETURN nxt;
END
$$;

CREATE OR REPLACE FUNCTION public.ora_round(d timestamp) RETURNS timestamp
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT date_trunc('day', d + interval '12 hours') $$;

-- ---------------------------------------------------------------------------------------
-- Date units of TRUNC and ROUND, TRANSLATE and CHR.

-- The unit an Oracle format names, as one canonical name: CC, YYYY, Q, MM, WW, IW, W, DD, D
-- (the week from Sunday, the sessions' territory), HH or MI. Oracle's errors otherwise: a
-- finer element, two units at once, or no format at all.
CREATE OR REPLACE FUNCTION public.ora_date_unit(fmt text) RETURNS text
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
DECLARE
    f text := upper(replace(fmt, ' ', ''));
BEGIN
    CASE
        WHEN f IN ('CC', 'SCC') THEN RETURN 'CC';
        WHEN f IN ('SYYYY', 'YYYY', 'YEAR', 'SYEAR', 'YYY', 'YY', 'Y', 'RRRR', 'RR') THEN RETURN 'YYYY';
        WHEN f = 'Q' THEN RETURN 'Q';
        WHEN f IN ('MONTH', 'MON', 'MM', 'RM') THEN RETURN 'MM';
        WHEN f IN ('WW', 'IW', 'W') THEN RETURN f;
        WHEN f IN ('DDD', 'DD', 'J') THEN RETURN 'DD';
        WHEN f IN ('DAY', 'DY', 'D') THEN RETURN 'D';
        WHEN f IN ('HH', 'HH12', 'HH24') THEN RETURN 'HH';
        WHEN f = 'MI' THEN RETURN 'MI';
        WHEN f IN ('SS', 'SSSSS', 'AM', 'PM', 'A.M.', 'P.M.', 'AD', 'BC', 'A.D.', 'B.C.', 'FF', 'TZH', 'TZM', 'TZR', 'TZD') THEN
            RAISE EXCEPTION 'ORA-01899: bad precision specifier' USING ERRCODE = '22007';
        -- Units and separators only, more than one unit: 'YYYYMM', 'DD/MM'.
        WHEN f ~ '^[-/,.;:]*((SCC|CC|SYYYY|YYYY|SYEAR|YEAR|YYY|YY|Y|RRRR|RR|Q|MONTH|MON|MM|RM|WW|IW|W|DDD|DD|J|DAY|DY|D|HH24|HH12|HH|MI|SSSSS|SS|AM|PM|AD|BC|FF)[-/,.;:]*){2,}$' THEN
            RAISE EXCEPTION 'ORA-01898: too many precision specifiers' USING ERRCODE = '22007';
        ELSE
            RAISE EXCEPTION 'ORA-01821: date format not recognized' USING ERRCODE = '22007';
    END CASE;
END
$$;

-- The first moment of the unit (a canonical name of ora_date_unit) that holds d.
CREATE OR REPLACE FUNCTION public.ora_unit_start(d timestamp, u text) RETURNS timestamp
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
    SELECT CASE u
        WHEN 'CC' THEN make_timestamp((extract(year FROM d)::int - 1) / 100 * 100 + 1, 1, 1, 0, 0, 0)
        WHEN 'YYYY' THEN date_trunc('year', d)
        WHEN 'Q' THEN date_trunc('quarter', d)
        WHEN 'MM' THEN date_trunc('month', d)
        WHEN 'WW' THEN date_trunc('year', d) + (extract(doy FROM d)::int - 1) / 7 * 7 * interval '1 day'
        WHEN 'IW' THEN date_trunc('week', d)
        WHEN 'W' THEN date_trunc('month', d) + (extract(day FROM d)::int - 1) / 7 * 7 * interval '1 day'
        WHEN 'DD' THEN date_trunc('day', d)
        WHEN 'D' THEN date_trunc('day', d) - extract(dow FROM d)::int * interval '1 day'
        WHEN 'HH' THEN date_trunc('hour', d)
        WHEN 'MI' THEN date_trunc('minute', d)
    END
$$;

-- TRANSLATE: as translate, except that an empty (null) argument gives null, so that an empty
-- replacement does not delete characters; a number is translated as the text Oracle writes.
CREATE OR REPLACE FUNCTION public.ora_translate(s text, source text, target text) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
    SELECT CASE WHEN nullif(source, '') IS NULL OR nullif(target, '') IS NULL THEN NULL
                ELSE nullif(translate(s, source, target), '') END
$$;

CREATE OR REPLACE FUNCTION public.ora_translate(s numeric, source text, target text) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT public.ora_translate(public.ora_to_char(s), source, target) $$;

-- CHR: the character whose bytes in the database's character set (UTF-8) are those of n, so
-- CHR(10) is a line feed and CHR(50089) is 'é'. Bytes that make no character, and NUL, which a
-- text cannot hold, give null.
CREATE OR REPLACE FUNCTION public.ora_chr(n numeric) RETURNS text
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
DECLARE
    v bigint;
    b bytea := ''::bytea;
BEGIN
    IF n IS NULL OR n < 1 OR n >= 4294967296 THEN
        RETURN NULL;
    END IF;
    v := trunc(n);
    WHILE v > 0 LOOP
        b := set_byte('\x00'::bytea, 0, (v % 256)::int) || b;
        v := v / 256;
    END LOOP;
    RETURN convert_from(b, 'UTF8');
EXCEPTION WHEN character_not_in_repertoire OR untranslatable_character THEN
    RETURN NULL;
END
$$;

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

-- TO_CHAR and TO_NUMBER with national settings in a third argument.
CREATE OR REPLACE FUNCTION public.ora_to_char(n numeric, mask text, nls text) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
    SELECT translate(public.ora_to_char(n, mask), '.,', public.ora_nls_numeric(nls))
$$;

-- Dates: the names of months and days in the language of NLS_DATE_LANGUAGE.
CREATE OR REPLACE FUNCTION public.ora_to_char(d timestamp, mask text, nls text) RETURNS text
LANGUAGE sql STABLE PARALLEL SAFE AS $$
    SELECT public.ora_text_bound(nullif(to_char(d, public.ora_date_mask(public.ora_mask_bound(mask, 'ORA-01801: date format is too long for internal buffer'), d, public.ora_nls_date_language(nls))), ''), 'ORA-06502: PL/SQL: numeric or value error: character string buffer too small')
$$;

CREATE OR REPLACE FUNCTION public.ora_to_number(s text, mask text, nls text) RETURNS numeric
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
    SELECT public.ora_to_number(translate(s, public.ora_nls_numeric(nls), '.,'), mask)
$$;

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

-- CONCAT of a number: the text Oracle writes for it (the text-only ora_concat above is ||'s).
CREATE OR REPLACE FUNCTION public.ora_concat(a numeric, b text) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT public.ora_concat(public.ora_to_char(a), b) $$;

CREATE OR REPLACE FUNCTION public.ora_concat(a text, b numeric) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT public.ora_concat(a, public.ora_to_char(b)) $$;

CREATE OR REPLACE FUNCTION public.ora_concat(a numeric, b numeric) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT public.ora_concat(public.ora_to_char(a), public.ora_to_char(b)) $$;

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

-- ---------------------------------------------------------------------------------------
-- Oracle converts between text and numbers wherever an operation needs the other kind: a
-- number given to LIKE or to a text function is read as its text (TO_CHAR without a mask),
-- and text in arithmetic is read as a number (TO_NUMBER, ORA-01722 when it is none). The
-- server has no such implicit casts, so the filter's LIKE on a numeric column, or UPPER of
-- it in the search dialogs, would fail. Each conversion is an overload for the number (or
-- text) side only: the calls that worked before resolve exactly as they did.

CREATE OR REPLACE FUNCTION public.ora_upper(n numeric) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT public.ora_to_char(n) $$;

CREATE OR REPLACE FUNCTION public.ora_lower(n numeric) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT public.ora_to_char(n) $$;

-- LENGTH keeps the built-in for text; only a number, which the built-in refuses, comes here.
CREATE OR REPLACE FUNCTION public.length(n numeric) RETURNS integer
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT pg_catalog.length(public.ora_to_char(n)) $$;

CREATE OR REPLACE FUNCTION public.ora_substr(n numeric, pos numeric, len numeric) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT public.ora_substr(public.ora_to_char(n), pos, len) $$;

CREATE OR REPLACE FUNCTION public.ora_substr(n numeric, pos numeric) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT public.ora_substr(public.ora_to_char(n), pos) $$;

CREATE OR REPLACE FUNCTION public.ora_like_number(n numeric, pattern text) RETURNS boolean
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT public.ora_to_char(n) LIKE pattern $$;

CREATE OR REPLACE FUNCTION public.ora_not_like_number(n numeric, pattern text) RETURNS boolean
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT public.ora_to_char(n) NOT LIKE pattern $$;

CREATE OR REPLACE FUNCTION public.ora_like_number(s text, pattern numeric) RETURNS boolean
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT s LIKE public.ora_to_char(pattern) $$;

CREATE OR REPLACE FUNCTION public.ora_not_like_number(s text, pattern numeric) RETURNS boolean
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT s NOT LIKE public.ora_to_char(pattern) $$;

CREATE OR REPLACE FUNCTION public.ora_text_plus(a text, b text) RETURNS numeric
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT public.ora_to_number(a) + public.ora_to_number(b) $$;
CREATE OR REPLACE FUNCTION public.ora_text_plus(a text, b numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT public.ora_to_number(a) + b $$;
CREATE OR REPLACE FUNCTION public.ora_text_plus(a numeric, b text) RETURNS numeric
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT a + public.ora_to_number(b) $$;

CREATE OR REPLACE FUNCTION public.ora_text_minus(a text, b text) RETURNS numeric
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT public.ora_to_number(a) - public.ora_to_number(b) $$;
CREATE OR REPLACE FUNCTION public.ora_text_minus(a text, b numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT public.ora_to_number(a) - b $$;
CREATE OR REPLACE FUNCTION public.ora_text_minus(a numeric, b text) RETURNS numeric
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT a - public.ora_to_number(b) $$;

CREATE OR REPLACE FUNCTION public.ora_text_times(a text, b text) RETURNS numeric
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT public.ora_to_number(a) * public.ora_to_number(b) $$;
CREATE OR REPLACE FUNCTION public.ora_text_times(a text, b numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT public.ora_to_number(a) * b $$;
CREATE OR REPLACE FUNCTION public.ora_text_times(a numeric, b text) RETURNS numeric
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT a * public.ora_to_number(b) $$;

CREATE OR REPLACE FUNCTION public.ora_text_divided(a text, b text) RETURNS numeric
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT public.ora_to_number(a) / public.ora_to_number(b) $$;
CREATE OR REPLACE FUNCTION public.ora_text_divided(a text, b numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT public.ora_to_number(a) / b $$;
CREATE OR REPLACE FUNCTION public.ora_text_divided(a numeric, b text) RETURNS numeric
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT a / public.ora_to_number(b) $$;

-- A comparison of text with a number compares numbers.
CREATE OR REPLACE FUNCTION public.ora_text_compare(a text, b numeric) RETURNS int
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT sign(public.ora_to_number(a) - b)::int $$;
CREATE OR REPLACE FUNCTION public.ora_text_compare(a numeric, b text) RETURNS int
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT sign(a - public.ora_to_number(b))::int $$;

CREATE OR REPLACE FUNCTION public.ora_text_eq(a text, b numeric) RETURNS boolean
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT public.ora_text_compare(a, b) = 0 $$;
CREATE OR REPLACE FUNCTION public.ora_text_eq(a numeric, b text) RETURNS boolean
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT public.ora_text_compare(a, b) = 0 $$;
CREATE OR REPLACE FUNCTION public.ora_text_ne(a text, b numeric) RETURNS boolean
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT public.ora_text_compare(a, b) <> 0 $$;
CREATE OR REPLACE FUNCTION public.ora_text_ne(a numeric, b text) RETURNS boolean
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT public.ora_text_compare(a, b) <> 0 $$;
CREATE OR REPLACE FUNCTION public.ora_text_lt(a text, b numeric) RETURNS boolean
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT public.ora_text_compare(a, b) < 0 $$;
CREATE OR REPLACE FUNCTION public.ora_text_lt(a numeric, b text) RETURNS boolean
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT public.ora_text_compare(a, b) < 0 $$;
CREATE OR REPLACE FUNCTION public.ora_text_le(a text, b numeric) RETURNS boolean
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT public.ora_text_compare(a, b) <= 0 $$;
CREATE OR REPLACE FUNCTION public.ora_text_le(a numeric, b text) RETURNS boolean
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT public.ora_text_compare(a, b) <= 0 $$;
CREATE OR REPLACE FUNCTION public.ora_text_gt(a text, b numeric) RETURNS boolean
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT public.ora_text_compare(a, b) > 0 $$;
CREATE OR REPLACE FUNCTION public.ora_text_gt(a numeric, b text) RETURNS boolean
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT public.ora_text_compare(a, b) > 0 $$;
CREATE OR REPLACE FUNCTION public.ora_text_ge(a text, b numeric) RETURNS boolean
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT public.ora_text_compare(a, b) >= 0 $$;
CREATE OR REPLACE FUNCTION public.ora_text_ge(a numeric, b text) RETURNS boolean
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT public.ora_text_compare(a, b) >= 0 $$;

-- The operators over those functions. Two text literals ('3' * '4') resolve to the text pair,
-- as the server prefers text for an untyped literal; a literal beside a number keeps the
-- server's own reading. Subtraction is the translator's -~ (see above).
DO $$
DECLARE
    op record;
BEGIN
    FOR op IN SELECT * FROM (VALUES
            ('~~', 'numeric', 'text', 'ora_like_number'), ('!~~', 'numeric', 'text', 'ora_not_like_number'),
            ('~~', 'text', 'numeric', 'ora_like_number'), ('!~~', 'text', 'numeric', 'ora_not_like_number'),
            ('+', 'text', 'text', 'ora_text_plus'), ('+', 'text', 'numeric', 'ora_text_plus'),
            ('+', 'numeric', 'text', 'ora_text_plus'),
            ('-~', 'text', 'text', 'ora_text_minus'), ('-~', 'text', 'numeric', 'ora_text_minus'),
            ('-~', 'numeric', 'text', 'ora_text_minus'),
            ('*', 'text', 'text', 'ora_text_times'), ('*', 'text', 'numeric', 'ora_text_times'),
            ('*', 'numeric', 'text', 'ora_text_times'),
            ('/', 'text', 'text', 'ora_text_divided'), ('/', 'text', 'numeric', 'ora_text_divided'),
            ('/', 'numeric', 'text', 'ora_text_divided'),
            ('=', 'text', 'numeric', 'ora_text_eq'), ('=', 'numeric', 'text', 'ora_text_eq'),
            ('<>', 'text', 'numeric', 'ora_text_ne'), ('<>', 'numeric', 'text', 'ora_text_ne'),
            ('<', 'text', 'numeric', 'ora_text_lt'), ('<', 'numeric', 'text', 'ora_text_lt'),
            ('<=', 'text', 'numeric', 'ora_text_le'), ('<=', 'numeric', 'text', 'ora_text_le'),
            ('>', 'text', 'numeric', 'ora_text_gt'), ('>', 'numeric', 'text', 'ora_text_gt'),
            ('>=', 'text', 'numeric', 'ora_text_ge'), ('>=', 'numeric', 'text', 'ora_text_ge')) AS v(name, lefttype, righttype, fn)
    LOOP
        IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_operator o JOIN pg_catalog.pg_namespace n ON n.oid = o.oprnamespace
                       WHERE n.nspname = 'public' AND o.oprname = op.name
                         AND o.oprleft = op.lefttype::regtype AND o.oprright = op.righttype::regtype) THEN
            EXECUTE format('CREATE OPERATOR public.%s (LEFTARG = %s, RIGHTARG = %s, FUNCTION = public.%I)',
                           op.name, op.lefttype, op.righttype, op.fn);
        END IF;
    END LOOP;
END
$$;

-- GREATEST and LEAST compare in the type of their first argument, as Oracle does: after a
-- text the others are read as text (GREATEST('10', 9) is '9'), after a number as numbers.
-- Text compares by its characters' codes, as Oracle's binary comparison does.
CREATE OR REPLACE FUNCTION public.ora_text_extreme(a text, rest text[], highest boolean) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
    SELECT CASE WHEN a IS NOT NULL AND array_position(rest, NULL) IS NULL THEN
        (SELECT CASE WHEN highest THEN max(x COLLATE "C") ELSE min(x COLLATE "C") END FROM unnest(a || rest) AS x) END
$$;

CREATE OR REPLACE FUNCTION public.ora_numbers_as_text(n numeric[]) RETURNS text[]
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
    SELECT array_agg(public.ora_to_char(x) ORDER BY i) FROM unnest(n) WITH ORDINALITY AS u(x, i)
$$;

CREATE OR REPLACE FUNCTION public.ora_texts_as_numbers(t text[]) RETURNS numeric[]
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
    SELECT array_agg(public.ora_to_number(x) ORDER BY i) FROM unnest(t) WITH ORDINALITY AS u(x, i)
$$;

CREATE OR REPLACE FUNCTION public.ora_greatest(a text, VARIADIC rest text[]) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT public.ora_text_extreme(a, rest, true) $$;
CREATE OR REPLACE FUNCTION public.ora_greatest(a text, VARIADIC rest numeric[]) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT public.ora_text_extreme(a, public.ora_numbers_as_text(rest), true) $$;
CREATE OR REPLACE FUNCTION public.ora_greatest(a numeric, VARIADIC rest text[]) RETURNS numeric
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT public.ora_greatest(VARIADIC a || public.ora_texts_as_numbers(rest)) $$;

CREATE OR REPLACE FUNCTION public.ora_least(a text, VARIADIC rest text[]) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT public.ora_text_extreme(a, rest, false) $$;
CREATE OR REPLACE FUNCTION public.ora_least(a text, VARIADIC rest numeric[]) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT public.ora_text_extreme(a, public.ora_numbers_as_text(rest), false) $$;
CREATE OR REPLACE FUNCTION public.ora_least(a numeric, VARIADIC rest text[]) RETURNS numeric
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT public.ora_least(VARIADIC a || public.ora_texts_as_numbers(rest)) $$;
