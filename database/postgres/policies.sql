-- Row-level policies. Run after packages.sql: they are built on its permission function.
-- Every statement may run again on a database that already has them.

-- Company-scoped rows are the server's to hide: whatever statement a clerk's session runs (a
-- list, a filter with a subquery, a hand-typed probe), it reads and writes only the rows of
-- companies the session user may see. The owner (the administrator's connection) and the
-- server's own definer routines are not subject to these policies.
ALTER TABLE orbis_fis.empresa ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS empresa_permitida ON orbis_fis.empresa;
CREATE POLICY empresa_permitida ON orbis_fis.empresa
    USING (orbis.permissao_empresa(codigo_empresa) = 1);
ALTER TABLE orbis_mat.nota_entrada_parametros ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS parametros_da_empresa_permitida ON orbis_mat.nota_entrada_parametros;
CREATE POLICY parametros_da_empresa_permitida ON orbis_mat.nota_entrada_parametros
    USING (orbis.permissao_empresa(codigo_empresa) = 1)
    WITH CHECK (orbis.permissao_empresa(codigo_empresa) = 1);
