#pragma once
// Stored passwords of session users and roles: salted PBKDF2-HMAC-SHA256, kept as
// "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>" so that the cost can be raised later
// without invalidating what is stored.

#include <string>

namespace db::sqlite {

std::string hashPassword(const std::string& password);
// False for a malformed stored text as well; compares in constant time.
bool verifyPassword(const std::string& password, const std::string& stored);

} // namespace db::sqlite
