-- The server routines the module calls. An Oracle package routine SCHEMA.PACKAGE.NAME is the
-- function schema.package__name here; procedures are functions returning void, called by
-- SELECT. Session state that Oracle keeps in package variables lives in session settings
-- (set_config), which PostgreSQL, unlike Oracle, puts back when the transaction that changed
-- them rolls back.

-- ---------------------------------------------------------------- ORBIS.PKG_ORBIS

CREATE OR REPLACE FUNCTION orbis.pkg_orbis__set_empresa(empresa numeric) RETURNS void
LANGUAGE plpgsql VOLATILE AS $$
BEGIN
    PERFORM set_config('orbis.empresa', coalesce(empresa::text, ''), false);
END
$$;

-- Null until the session names its company.
CREATE OR REPLACE FUNCTION orbis.pkg_orbis__get_empresa() RETURNS numeric
LANGUAGE sql STABLE PARALLEL SAFE AS $$
    SELECT nullif(current_setting('orbis.empresa', true), '')::numeric
$$;

-- Rights of the user who logged in (the session user: enabling the application role changes
-- the current user, not who is working). A login that is no application user may do nothing.
CREATE OR REPLACE FUNCTION orbis.pkg_orbis__get_no_insert() RETURNS numeric
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
    SELECT coalesce((SELECT u.no_insert FROM orbis.usuario u WHERE u.usuario = upper(session_user::text)), 1)
$$;

CREATE OR REPLACE FUNCTION orbis.pkg_orbis__get_no_update() RETURNS numeric
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
    SELECT coalesce((SELECT u.no_update FROM orbis.usuario u WHERE u.usuario = upper(session_user::text)), 1)
$$;

CREATE OR REPLACE FUNCTION orbis.pkg_orbis__get_no_delete() RETURNS numeric
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
    SELECT coalesce((SELECT u.no_delete FROM orbis.usuario u WHERE u.usuario = upper(session_user::text)), 1)
$$;

-- 1 when the session user may see the company, else 0.
CREATE OR REPLACE FUNCTION orbis.permissao_empresa(empresa numeric) RETURNS numeric
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
    SELECT CASE WHEN EXISTS (SELECT 1 FROM orbis.usuario u
                              WHERE u.usuario = upper(session_user::text)
                                AND (u.todas_empresas = 1
                                     OR EXISTS (SELECT 1 FROM orbis.usuario_empresa ue
                                                 WHERE ue.usuario = u.usuario
                                                   AND ue.codigo_empresa = empresa)))
                THEN 1 ELSE 0 END::numeric
$$;

-- National settings of the session: day-month-year dates. Results keep the ISO layout, which
-- is what the engine reads.
CREATE OR REPLACE FUNCTION orbis.set_nls_parameters() RETURNS void
LANGUAGE plpgsql VOLATILE AS $$
BEGIN
    PERFORM set_config('datestyle', 'ISO, DMY', false);
    PERFORM set_config('orbis.nls_date_format', 'DD/MM/YYYY', false);
END
$$;

-- ---------------------------------------------------------------- ORBIS.PKG_ERRO

-- The line of a text that starts at character `p`, without its leading blanks and its
-- trailing blanks and full stops.
CREATE OR REPLACE FUNCTION orbis.pkg_erro__linha(t text, p int) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
    SELECT rtrim(ltrim(split_part(replace(substr(t, p), E'\r', E'\n'), E'\n', 1), ' '), ' .')
$$;

-- The column named at character `p`: TABLE.COLUMN, or Oracle's ("SCHEMA"."TABLE"."COLUMN").
CREATE OR REPLACE FUNCTION orbis.pkg_erro__coluna(t text, p int) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
    SELECT translate(regexp_replace(CASE WHEN right(l, 1) = ')' THEN left(l, -1) ELSE l END, '^.*\.', ''), '"() ', '')
      FROM (SELECT orbis.pkg_erro__linha(t, p) AS l) x
$$;

-- The message a user sees for an error, from the error's text. The text is all there is to
-- go on, so it is matched against what PostgreSQL, Oracle and the embedded engine say; the
-- embedded engine's ORBIS__PKG_ERRO__MENSAGEM_ERRO follows the same rules in the same order,
-- so one text gives one message on both.
CREATE OR REPLACE FUNCTION orbis.pkg_erro__mensagem_erro(texto text) RETURNS text
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
DECLARE
    nl constant text := E'\n';
    u text := upper(texto);
    entre text := coalesce(' (' || nullif(substring(texto FROM '(?i)constraint "([^"]*)"'), '') || ')', '');
    nome text;
    col text;
    p int;
    q int;
BEGIN
    IF texto IS NULL OR btrim(texto, E' \t\r\n') = '' THEN
        RETURN 'Ocorreu um erro não identificado no banco de dados.';
    END IF;
    IF position('O registro foi alterado ou excluído por outro usuário.' IN texto) > 0 THEN
        RETURN 'O registro foi alterado ou excluído por outro usuário.' || nl
            || 'Feche a tela e abra-a novamente para ver os dados atuais.';
    END IF;
    IF texto ~* '(duplicate key value violates unique constraint|UNIQUE constraint failed|ORA-00001)' THEN
        -- A second parameters row for a company. The server and Oracle name the constraint, the
        -- embedded engine the key's column (a longer key would go on after a comma); all three
        -- get the same message.
        IF texto ~* '(^|[^a-z0-9_$#])nota_entrada_parametros_empresa_uk([^a-z0-9_$#]|$)'
           OR texto ~* 'UNIQUE constraint failed: orbis_mat__nota_entrada_parametros\.codigo_empresa([^a-z0-9_$#,]|$)' THEN
            RETURN 'Já existe um registro de parâmetros de nota de entrada para esta empresa.' || nl
                || 'Altere o registro existente em vez de incluir outro.';
        END IF;
        RETURN 'Já existe um registro com estes dados' || entre || '.' || nl || 'Verifique os valores informados.';
    END IF;
    IF texto ~* '(update or delete on table .* violates foreign key constraint|ORA-02292)' THEN
        RETURN 'O registro não pode ser excluído ou alterado porque há outros registros ligados a ele' || entre || '.';
    END IF;
    IF texto ~* '(violates foreign key constraint|ORA-02291)' THEN
        RETURN 'O valor informado não existe no cadastro relacionado' || entre || '.' || nl
            || 'Verifique os valores informados.';
    END IF;
    -- The embedded engine does not say which way the link was broken.
    IF texto ~* 'FOREIGN KEY constraint failed' THEN
        RETURN 'O registro está relacionado a outro cadastro e a operação não pode ser concluída.' || nl
            || 'Verifique se o registro referenciado existe ou se há registros que dependem deste.';
    END IF;
    IF texto ~* '(NOT NULL constraint failed:|ORA-01400|violates not-null constraint)' THEN
        p := position('NOT NULL CONSTRAINT FAILED:' IN u);
        IF p > 0 THEN
            col := orbis.pkg_erro__coluna(texto, p + 27);
        ELSE
            p := position('ORA-01400' IN u);
            q := CASE WHEN p > 0 THEN position(' INTO ' IN substr(u, p)) ELSE 0 END;
            IF q > 0 THEN
                col := orbis.pkg_erro__coluna(texto, p + q - 1 + 6);
            ELSE
                col := substring(texto FROM '(?i)column "([^"]*)"');
            END IF;
        END IF;
        IF coalesce(col, '') <> '' THEN
            RETURN 'O campo ' || upper(col) || ' é de preenchimento obrigatório.';
        END IF;
        RETURN 'Um campo de preenchimento obrigatório não foi informado.';
    END IF;
    IF texto ~* '(CHECK constraint failed:|violates check constraint|ORA-02290)' THEN
        p := position('CHECK CONSTRAINT FAILED:' IN u);
        IF p > 0 THEN
            nome := orbis.pkg_erro__linha(texto, p + 24);
        ELSIF texto ~* 'violates check constraint' THEN
            nome := coalesce(substring(texto FROM '(?i)violates check constraint "([^"]*)"'), '');
        ELSE
            -- ORA-02290: check constraint (SCHEMA.NAME) violated
            p := position('ORA-02290' IN u);
            p := p - 1 + position('(' IN substr(texto, p));
            q := CASE WHEN position('(' IN substr(texto, position('ORA-02290' IN u))) > 0
                      THEN position(')' IN substr(texto, p)) ELSE 0 END;
            nome := CASE WHEN q > 0 THEN orbis.pkg_erro__coluna(substr(texto, 1, p + q - 2), p + 1) ELSE '' END;
        END IF;
        IF length(nome) > 4 AND upper(right(nome, 4)) = '_LEN' THEN
            RETURN 'O valor informado é maior que o permitido para o campo ' || left(nome, -4) || '.';
        END IF;
        IF length(nome) > 3 AND upper(right(nome, 3)) = '_CK' THEN
            RETURN 'O valor informado para o campo ' || left(nome, -3) || ' não é permitido.';
        END IF;
        RETURN 'Um dos valores informados não é permitido' || coalesce(' (' || nullif(nome, '') || ')', '') || '.' || nl
            || 'Verifique os valores informados.';
    END IF;
    IF texto ~* '(value too long for type|numeric field overflow|string or blob too big|value too large|ORA-12899|ORA-01438)' THEN
        RETURN 'Um dos valores informados é maior do que o campo permite.' || nl
            || 'Verifique os valores informados.';
    END IF;
    IF texto ~* '(lock timeout|could not obtain lock|database is locked|database table is locked|ORA-00054|ORA-00060|ORA-30006)' THEN
        RETURN 'O registro está em uso por outro usuário.' || nl
            || 'Aguarde alguns instantes e tente novamente.';
    END IF;
    IF texto ~* '(database or disk is full|could not extend file|no space left on device|ORA-01653|ORA-01654)' THEN
        RETURN 'Não há espaço disponível no banco de dados.' || nl
            || 'Avise o administrador do sistema.';
    END IF;
    IF texto ~* '(server closed the connection|no connection to the server|terminating connection|could not receive data from server|connection to server .* failed|connection lost|disk I/O error|unable to open database|file is not a database|disk image is malformed|ORA-03113|ORA-03114|ORA-03135|ORA-12541|ORA-12560)' THEN
        RETURN 'A conexão com o banco de dados foi perdida.' || nl
            || 'Feche o sistema e entre novamente.';
    END IF;
    IF texto ~* '(permission denied|violates row-level security policy|not authorized|login refused|prohibited|ORA-01031|ORA-01979|ORA-01017)' THEN
        RETURN 'Você não tem permissão para realizar esta operação.';
    END IF;
    RETURN 'Ocorreu um erro no banco de dados:' || nl || orbis.pkg_erro__linha(ltrim(texto, E' \t\r\n'), 1) || nl
        || 'Use "Copiar informações técnicas" e envie o texto ao suporte.';
END
$$;

-- ---------------------------------------------------------------- ORBIS_FIS.PKG_INCONSISTENCIA_CONTABIL

-- Inconsistencies found by the online accounting wait in a table of the session until they
-- are recorded (grava) or dropped (zera). The accounting code adds them through
-- registra_inconsistencia in a statement of its own: PostgreSQL has no package state that
-- would survive the rollback of the statement that then fails.
CREATE OR REPLACE FUNCTION orbis_fis.pkg_inconsistencia_contabil__pendentes_existem() RETURNS boolean
LANGUAGE sql STABLE AS $$
    SELECT to_regclass('pg_temp.orbis_inconsistencia_pendente') IS NOT NULL
$$;

CREATE OR REPLACE FUNCTION orbis_fis.pkg_inconsistencia_contabil__registra_inconsistencia(
    p_codigo_empresa numeric, p_data timestamp, p_chave text, p_especie text, p_documento text,
    p_descricao_erro text) RETURNS void
LANGUAGE plpgsql VOLATILE AS $$
BEGIN
    IF NOT orbis_fis.pkg_inconsistencia_contabil__pendentes_existem() THEN
        CREATE TEMPORARY TABLE orbis_inconsistencia_pendente (
            ordem          bigserial,
            codigo_empresa numeric(6),
            data           timestamp(0),
            chave          varchar(100),
            especie        varchar(20),
            documento      varchar(60),
            descricao_erro varchar(4000));
    END IF;
    INSERT INTO pg_temp.orbis_inconsistencia_pendente
        (codigo_empresa, data, chave, especie, documento, descricao_erro)
    VALUES (p_codigo_empresa, p_data, p_chave, p_especie, p_documento, p_descricao_erro);
END
$$;

CREATE OR REPLACE FUNCTION orbis_fis.pkg_inconsistencia_contabil__grava_inconsistencia() RETURNS void
LANGUAGE plpgsql VOLATILE AS $$
BEGIN
    IF orbis_fis.pkg_inconsistencia_contabil__pendentes_existem() THEN
        INSERT INTO orbis_fis.inconsistencia_contabilizacao
            (codigo_empresa, data, chave, especie, documento, descricao_erro)
        SELECT p.codigo_empresa, p.data, p.chave, p.especie, p.documento, p.descricao_erro
          FROM pg_temp.orbis_inconsistencia_pendente p
         ORDER BY p.ordem;
    END IF;
END
$$;

CREATE OR REPLACE FUNCTION orbis_fis.pkg_inconsistencia_contabil__zera_inconsistencia() RETURNS void
LANGUAGE plpgsql VOLATILE AS $$
BEGIN
    IF orbis_fis.pkg_inconsistencia_contabil__pendentes_existem() THEN
        DELETE FROM pg_temp.orbis_inconsistencia_pendente;
    END IF;
END
$$;

-- ---------------------------------------------------------------- rights

REVOKE ALL ON ALL FUNCTIONS IN SCHEMA orbis, orbis_fis FROM PUBLIC;
GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA orbis, orbis_fis TO orbis_user;
REVOKE ALL ON FUNCTION orbis.define_role_password(text, text) FROM orbis_user;
