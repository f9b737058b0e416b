-- Schemas, application role, tables and sequence of the module's database on PostgreSQL.
-- Run as the database owner (a role with CREATEROLE). Every statement may run again on a
-- database that already has the objects: what exists is left alone.
--
-- Names are unquoted and therefore lower case: the statements of the module are Oracle text,
-- whose bare names the translator passes on unquoted, so both sides fold the same way.

-- The application role. Its rights are the module's rights; the role itself is enabled with
-- its password through ora_set_role (oracle_compat.sql). Roles belong to the whole cluster,
-- so several databases (the tests make one each) may try to create it at the same moment.
DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = 'orbis_user') THEN
        BEGIN
            CREATE ROLE orbis_user NOLOGIN;
        EXCEPTION WHEN duplicate_object OR unique_violation THEN
            NULL;
        END;
    END IF;
    -- The owner may enable the role too, as an own connection of the module does.
    IF NOT pg_catalog.pg_has_role(current_user, 'orbis_user', 'MEMBER') THEN
        BEGIN
            EXECUTE format('GRANT orbis_user TO %I', current_user);
        EXCEPTION WHEN duplicate_object OR unique_violation THEN
            NULL;
        END;
    END IF;
END
$$;

CREATE SCHEMA IF NOT EXISTS orbis;
CREATE SCHEMA IF NOT EXISTS orbis_fis;
CREATE SCHEMA IF NOT EXISTS orbis_mat;

-- Identity of the current database session: the server process and the moment it started,
-- so that a later session that happens to get the same process number is another session.
CREATE OR REPLACE FUNCTION orbis.sessao_id() RETURNS text
LANGUAGE sql STABLE PARALLEL SAFE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT pg_backend_pid()::text || '@' || extract(epoch FROM a.backend_start)::text
      FROM pg_stat_get_activity(pg_backend_pid()) a
$$;

-- Oracle's one-row table.
CREATE TABLE IF NOT EXISTS public.dual (
    dummy varchar(1) NOT NULL DEFAULT 'X' PRIMARY KEY CHECK (dummy = 'X')
);
INSERT INTO public.dual (dummy) VALUES ('X') ON CONFLICT DO NOTHING;

-- Handover of the host's connection parameters to the module.
CREATE TABLE IF NOT EXISTS orbis.orbis_session (
    name    varchar(100) NOT NULL,
    c_value varchar(2000),
    n_value numeric(10)
);
CREATE INDEX IF NOT EXISTS orbis_session_name ON orbis.orbis_session (name);

CREATE TABLE IF NOT EXISTS orbis_fis.empresa (
    codigo_empresa numeric(6)   NOT NULL PRIMARY KEY,
    razao_social   varchar(100) NOT NULL,
    nome_fantasia  varchar(60),
    cnpj           varchar(18),
    cidade         varchar(60),
    uf             varchar(2),
    logotipo       bytea          -- a stored Windows bitmap
);

-- One row; each column is a configuration key.
CREATE TABLE IF NOT EXISTS orbis.config_orbis (
    id_config                    numeric(1) NOT NULL DEFAULT 1 PRIMARY KEY CHECK (id_config = 1),
    ativa_nota_entrada_unificada numeric(1) DEFAULT 0 CHECK (ativa_nota_entrada_unificada IN (0, 1)),
    contabilizacao_online        numeric(1) DEFAULT 0 CHECK (contabilizacao_online IN (0, 1)),
    casas_decimais_quantidade    numeric(2) DEFAULT 3,
    casas_decimais_valor         numeric(2) DEFAULT 2,
    moeda_padrao                 varchar(3) DEFAULT 'BRL',
    data_implantacao             timestamp(0)
);

-- Application users and what they may do. A user is a login role whose name, in upper case,
-- is the key here; the rights are flags as the permission functions report them (1 = not
-- allowed). A user sees every company when todas_empresas is 1, otherwise those of
-- usuario_empresa. Login passwords are the server's business (the login role's own).
CREATE TABLE IF NOT EXISTS orbis.usuario (
    usuario        varchar(63) NOT NULL PRIMARY KEY CHECK (usuario = upper(usuario)),
    nome           varchar(60),
    no_insert      numeric(1)  NOT NULL DEFAULT 0 CHECK (no_insert IN (0, 1)),
    no_update      numeric(1)  NOT NULL DEFAULT 0 CHECK (no_update IN (0, 1)),
    no_delete      numeric(1)  NOT NULL DEFAULT 0 CHECK (no_delete IN (0, 1)),
    todas_empresas numeric(1)  NOT NULL DEFAULT 0 CHECK (todas_empresas IN (0, 1))
);

CREATE TABLE IF NOT EXISTS orbis.usuario_empresa (
    usuario        varchar(63) NOT NULL REFERENCES orbis.usuario ON DELETE CASCADE,
    codigo_empresa numeric(6)  NOT NULL REFERENCES orbis_fis.empresa ON DELETE CASCADE,
    PRIMARY KEY (usuario, codigo_empresa)
);

-- Salted, stretched hashes of the passwords of password-protected roles; never the password.
-- Format: sha256$<rounds>$<salt, hex>$<hash, hex>.
CREATE TABLE IF NOT EXISTS orbis.role_senha (
    role_name  varchar(63) NOT NULL PRIMARY KEY,
    senha_hash text        NOT NULL
);

-- Accounting inconsistencies recorded for the session that hit them. In a shared table every
-- session would list and delete the others' rows; each row carries its session's identity
-- and a row-level policy shows a session its own rows only. The screens read and write the
-- view orbis_fis.inconsistencia_contabilizacao (below), which has the columns the embedded
-- engine's table has and no more: "select i.*" gives the same columns on both. A database
-- made before keeps its rows: its table becomes the sessions' table.
DO $$
BEGIN
    IF EXISTS (SELECT 1 FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace
                WHERE n.nspname = 'orbis_fis' AND c.relname = 'inconsistencia_contabilizacao' AND c.relkind = 'r') THEN
        ALTER TABLE orbis_fis.inconsistencia_contabilizacao RENAME TO inconsistencia_contabilizacao_sessao;
        ALTER TABLE orbis_fis.inconsistencia_contabilizacao_sessao
            ADD COLUMN IF NOT EXISTS sessao text NOT NULL DEFAULT orbis.sessao_id();
    END IF;
END
$$;
CREATE TABLE IF NOT EXISTS orbis_fis.inconsistencia_contabilizacao_sessao (
    sessao         text          NOT NULL DEFAULT orbis.sessao_id(),
    codigo_empresa numeric(6),
    data           timestamp(0),
    chave          varchar(100),
    especie        varchar(20),
    documento      varchar(30),
    descricao_erro varchar(2000)
);

CREATE TABLE IF NOT EXISTS orbis_mat.nota_entrada_parametros (
    id_nota_entrada_parametros   numeric(10) NOT NULL PRIMARY KEY,
    codigo_empresa               numeric(6)  NOT NULL
        CONSTRAINT nota_entrada_parametros_empresa_fk REFERENCES orbis_fis.empresa,
    total_nota                   varchar(1)  DEFAULT 'I' CHECK (total_nota IN ('I', 'A', 'O')),
    ordem_compra                 varchar(1)  DEFAULT 'I' CHECK (ordem_compra IN ('I', 'A', 'O')),
    titulos                      varchar(1)  DEFAULT 'I' CHECK (titulos IN ('I', 'A', 'O')),
    itens                        varchar(1)  DEFAULT 'I' CHECK (itens IN ('I', 'A', 'O')),
    tributacao                   varchar(1)  DEFAULT 'I' CHECK (tributacao IN ('I', 'A', 'O')),
    rateio_frete                 varchar(1)  DEFAULT 'I' CHECK (rateio_frete IN ('I', 'A', 'O')),
    item_falta                   varchar(1)  DEFAULT 'I' CHECK (item_falta IN ('I', 'A', 'O')),
    item_nao_solicitado          varchar(1)  DEFAULT 'I' CHECK (item_nao_solicitado IN ('I', 'A', 'O')),
    item_quantidade              varchar(1)  DEFAULT 'I' CHECK (item_quantidade IN ('I', 'A', 'O')),
    item_valor                   varchar(1)  DEFAULT 'I' CHECK (item_valor IN ('I', 'A', 'O')),
    prazo                        varchar(1)  DEFAULT 'I' CHECK (prazo IN ('I', 'A', 'O')),
    patrimonio                   varchar(1)  DEFAULT 'I' CHECK (patrimonio IN ('I', 'A', 'O')),
    doc_referenciado             varchar(1)  DEFAULT 'I' CHECK (doc_referenciado IN ('I', 'A', 'O')),
    valor_combinado              varchar(1)  DEFAULT 'I' CHECK (valor_combinado IN ('I', 'A', 'O')),
    mascara_numero_documento     varchar(30),
    aprovacao_emissao            varchar(1)  DEFAULT 'I' CHECK (aprovacao_emissao IN ('I', 'A', 'O')),
    forma_baixar_divergencia     numeric(1)  DEFAULT 0 CHECK (forma_baixar_divergencia IN (0, 1)),
    permite_varias_ordens_compra numeric(1)  DEFAULT 1 CHECK (permite_varias_ordens_compra IN (0, 1)),
    pis_cofins                   varchar(1)  CHECK (pis_cofins IN ('I', 'A', 'O')),
    consulta_chave_acesso_sefaz  numeric(1)  DEFAULT 0 CHECK (consulta_chave_acesso_sefaz IN (0, 1)),
    utiliza_console_divergencia  numeric(1)  DEFAULT 0 CHECK (utiliza_console_divergencia IN (0, 1)),
    -- One row of parameters per company.
    CONSTRAINT nota_entrada_parametros_empresa_uk UNIQUE (codigo_empresa)
);

-- The version of these objects the database holds, in its one row, written by orbisdb
-- create: 1 is the first recorded. A database made before the version was recorded has no
-- row (version 0); create completes it and records 1, and refuses a database of a version
-- newer than its own.
CREATE TABLE IF NOT EXISTS orbis.schema_versao (
    id     numeric(1) NOT NULL PRIMARY KEY CHECK (id = 1),
    versao numeric(6) NOT NULL
);

-- Values drawn from a sequence are never handed out again, also when the transaction that
-- drew them rolls back: a cancelled new row leaves a gap, as intended.
CREATE SEQUENCE IF NOT EXISTS orbis_mat.sq_nota_entrada_parametros
    AS bigint START WITH 1 INCREMENT BY 1 NO CYCLE;

ALTER TABLE orbis_fis.inconsistencia_contabilizacao_sessao ENABLE ROW LEVEL SECURITY;
-- The owner's sessions are sessions like any other; so is the view, which reads the table
-- as its owner.
ALTER TABLE orbis_fis.inconsistencia_contabilizacao_sessao FORCE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS inconsistencia_da_sessao ON orbis_fis.inconsistencia_contabilizacao_sessao;
CREATE POLICY inconsistencia_da_sessao ON orbis_fis.inconsistencia_contabilizacao_sessao
    USING (sessao = orbis.sessao_id()) WITH CHECK (sessao = orbis.sessao_id());
-- Inserts through the view take the session's identity from the table's default.
CREATE OR REPLACE VIEW orbis_fis.inconsistencia_contabilizacao AS
    SELECT codigo_empresa, data, chave, especie, documento, descricao_erro
      FROM orbis_fis.inconsistencia_contabilizacao_sessao;

-- What the application role may do. Users, their rights and the role passwords are read only
-- through the server functions (packages.sql), never directly.
GRANT USAGE ON SCHEMA orbis, orbis_fis, orbis_mat TO orbis_user;
-- A clerk's login reaches the database, and keeps the accounting review's pending rows in a
-- temporary table of its session, through the application role: also on a server where
-- PUBLIC was denied both, as a server shared by several teams has it.
DO $$
BEGIN
    EXECUTE format('GRANT CONNECT, TEMPORARY ON DATABASE %I TO orbis_user', current_database());
END
$$;
GRANT SELECT ON public.dual TO PUBLIC;
-- "UPDATE DUAL SET DUMMY = DUMMY" marks a refreshed row as saved; the CHECK keeps the value.
GRANT UPDATE ON public.dual TO orbis_user;
GRANT SELECT, INSERT, UPDATE, DELETE ON orbis.orbis_session TO orbis_user;
GRANT SELECT ON orbis_fis.empresa, orbis.config_orbis, orbis.schema_versao TO orbis_user;
GRANT SELECT, INSERT, DELETE ON orbis_fis.inconsistencia_contabilizacao TO orbis_user;
REVOKE ALL ON orbis_fis.inconsistencia_contabilizacao_sessao FROM orbis_user;
GRANT SELECT, INSERT, UPDATE, DELETE ON orbis_mat.nota_entrada_parametros TO orbis_user;
GRANT USAGE, SELECT ON SEQUENCE orbis_mat.sq_nota_entrada_parametros TO orbis_user;
REVOKE ALL ON orbis.usuario, orbis.usuario_empresa, orbis.role_senha FROM PUBLIC;
