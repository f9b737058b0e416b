#pragma once
// The translator writes SET ROLE ... IDENTIFIED BY as a call of the engine's role function
// with the password as a literal ("SELECT ORA_SET_ROLE('APP_ROLE', 'secret')"). Run like
// that, the password would stand in the statement text of an error and in any log of failed
// statements. Both backends read the call back here and bind role and password as values.

#include "db/value.h"

#include <optional>
#include <string_view>

namespace db::detail {

struct RoleCall {
    Value role;
    Value password; // null when the statement named no password
};

// The arguments of "SELECT ora_set_role('role', 'password')" (name in any case, NULL allowed
// for either literal), or nothing for any other statement.
std::optional<RoleCall> parseRoleCall(std::string_view sql);

} // namespace db::detail
