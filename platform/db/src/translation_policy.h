#pragma once
// What differs between the engines the translator writes for. The translator walks an Oracle
// statement once and asks its target's policy wherever the engines part ways: how names are
// folded, what stands in for a built-in, a sequence or SYSDATE, how a schema's objects are
// reached, what the placeholders look like, and which passes the engine needs on top.

#include "sql_rewriters.h"

#include <string>
#include <string_view>
#include <vector>

namespace db::sql {

class TranslationPolicy {
public:
    virtual ~TranslationPolicy() = default;

    // A part of a name as the engine must see it to find what Oracle would.
    virtual std::string plainName(const Token& part) const = 0;
    // A part of a sequence's name, as the engine's sequence lookup takes it.
    virtual std::string sequencePart(const Token& part) const = 0;
    virtual std::string sequenceFunction(bool next) const = 0;
    // SCHEMA.OBJECT or SCHEMA.PACKAGE.MEMBER of a schema of the module's. `tableInFrom`: a
    // two-part name read in a FROM list without an alias of its own.
    virtual void schemaObject(const std::vector<const Token*>& parts, bool tableInFrom, std::vector<Out>& out) const = 0;
    virtual void sysdate(std::vector<Out>& out) const = 0;
    // Oracle's DATE 'YYYY-MM-DD' or TIMESTAMP 'YYYY-MM-DD HH24:MI:SS' (`quoted`: the literal).
    virtual void dateLiteral(bool timestamp, const std::string& quoted, std::vector<Out>& out) const = 0;
    // The engine's function with the behaviour of the Oracle built-in `upperName`, or empty
    // when the engine's own function of that name already behaves as Oracle's.
    virtual std::string builtin(const std::string& upperName) const = 0;
    virtual std::string setRoleFunction() const = 0;
    // A string literal other than '' (which is NULL everywhere). `likePattern`: the pattern of
    // a LIKE without ESCAPE.
    virtual void stringLiteral(const std::string& quoted, bool likePattern, std::vector<Out>& out) const
    {
        static_cast<void>(likePattern);
        out.push_back({TokenKind::String, quoted});
    }
    // ROWID not called as a function, bare or qualified: an engine without a stable identity
    // for a row refuses it.
    virtual void rowid(const Token& tail, std::string_view statement) const
    {
        static_cast<void>(tail);
        static_cast<void>(statement);
    }
    // The comparison that takes null as equal to null (DECODE's search values).
    virtual std::string_view nullSafeEquals() const = 0;
    // The engine's own passes over a translated statement, before the concatenation rewrite.
    virtual std::vector<Out> adapt(std::vector<Out> out) const { return out; }
    virtual const ConcatenationRules& concatenation() const = 0;
    // The placeholder of the n-th parameter (from 1).
    virtual std::string placeholder(std::size_t n) const = 0;
};

// Oracle built-ins both engines get a function of ours for: Oracle's rules for nulls, empty
// text, rounding and month ends.
bool isEmulatedBuiltin(std::string_view upperName);

const TranslationPolicy& sqlitePolicy();
const TranslationPolicy& postgresPolicy();

} // namespace db::sql
