#pragma once
// The module's statements are Oracle SQL and PL/SQL blocks. This turns them into what each
// engine runs, with a tokenizer that knows literals, quoted identifiers, comments and
// parameters, so that nothing inside a literal or comment is ever rewritten.

#include "db/connection.h"
#include "db/export.h"
#include "db/value.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace db::sql {

enum class TokenKind {
    Whitespace,
    LineComment,    // -- ... (up to, not including, the line end)
    BlockComment,   // /* ... */
    String,         // '...' with '' inside
    QuotedIdent,    // "..." with "" inside
    Identifier,     // unquoted word (letters, digits, _, $, #)
    Number,
    Parameter,      // :name or :1 (text holds the name without the colon)
    Operator,       // || <= >= <> != := and single characters
    Punct,          // ( ) , ; .
};

struct Token {
    TokenKind kind;
    std::string text;   // the exact source text (for Parameter: the name only)
    std::size_t offset; // byte offset in the source
};

// Splits a statement into tokens. Never fails: an unterminated literal, identifier or
// comment runs to the end of the text (the engine will then report the syntax error).
DB_EXPORT std::vector<Token> tokenize(std::string_view text);

// Text that Oracle SQL has no use for outside literals, quoted names and comments, but that
// SQLite or PostgreSQL would read as something else: [ ] and ` (quoted names on SQLite, so an
// apostrophe inside them would open a "literal" only for us), ? (a positional parameter), a
// backslash, $ or # starting a word (dollar quoting, $1, #name), and /* inside a block
// comment (PostgreSQL nests comments). An @ is refused by translate where it would reach an
// engine (SQLite reads @name as a parameter; Oracle's @ names a database link, which
// nothing here reaches); in the password of a SET ROLE it is plain text. The first such text, or nothing. Oracle names keep $
// and # after their first character.
struct ForeignText {
    std::size_t offset; // byte offset in the source
    std::string text;   // the refused character (or "/*")
};
DB_EXPORT std::optional<ForeignText> findForeignText(const std::vector<Token>& tokens);

// Parameter names in order of first appearance; a name used twice is one parameter.
// Names compare without regard to case; the spelling of the first appearance is kept.
DB_EXPORT std::vector<std::string> parameterNames(std::string_view text);

// The name inside a quoted identifier ("a""b" gives a"b).
DB_EXPORT std::string unquoteIdent(std::string_view quoted);

struct TranslatedStatement {
    std::string sql;                 // in the target dialect, placeholders positional
    std::vector<std::string> params; // parameter name for each placeholder, in order
    bool returnsRows = false;        // a SELECT (or WITH ... SELECT)
    // Values the translation binds itself, to the placeholders after those of params: what
    // the Oracle text spelled in place (the role and password of SET ROLE) and must not stand
    // in the statement text, where errors and logs would show it.
    std::vector<Value> values;
};

// One Oracle statement or anonymous block becomes one or more statements of the target
// engine (a block becomes the sequence of its statements). For Dialect::Oracle the text is
// passed on unchanged apart from the placeholders. Text holding a NUL character is refused
// (UsageError): the engines' C interfaces would cut the statement there. Text
// holding what findForeignText finds is refused (DatabaseError, Syntax), so that every engine
// reads the statement the way this tokenizer does.
DB_EXPORT std::vector<TranslatedStatement> translate(std::string_view oracleText, Dialect target);

} // namespace db::sql
