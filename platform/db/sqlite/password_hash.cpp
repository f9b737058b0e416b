#include "sqlite/password_hash.h"

#include "db/error.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <charconv>
#include <string_view>
#include <vector>

namespace db::sqlite {

namespace {
constexpr const char* kScheme = "pbkdf2-sha256";
// The current recommendation for PBKDF2-HMAC-SHA256; a login pays it once per connection.
constexpr int kIterations = 600000;
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;

std::string toHex(const unsigned char* p, std::size_t n)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    s.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        s.push_back(digits[p[i] >> 4]);
        s.push_back(digits[p[i] & 15]);
    }
    return s;
}

bool fromHex(std::string_view s, std::vector<unsigned char>& out)
{
    if (s.size() % 2) return false;
    out.clear();
    for (std::size_t i = 0; i < s.size(); i += 2) {
        unsigned v = 0;
        auto r = std::from_chars(s.data() + i, s.data() + i + 2, v, 16);
        if (r.ec != std::errc() || r.ptr != s.data() + i + 2) return false;
        out.push_back(static_cast<unsigned char>(v));
    }
    return true;
}

std::vector<unsigned char> derive(const std::string& password, const unsigned char* salt,
                                  std::size_t saltLen, int iterations, std::size_t len)
{
    std::vector<unsigned char> out(len);
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt,
                          static_cast<int>(saltLen), iterations, EVP_sha256(),
                          static_cast<int>(len), out.data()) != 1)
        throw DatabaseError(ErrorCategory::Generic, "Password hashing failed");
    return out;
}
} // namespace

std::string hashPassword(const std::string& password)
{
    unsigned char salt[kSaltBytes];
    if (RAND_bytes(salt, sizeof salt) != 1)
        throw DatabaseError(ErrorCategory::Generic, "No random source for the password salt");
    auto hash = derive(password, salt, sizeof salt, kIterations, kHashBytes);
    std::string r = std::string(kScheme) + "$" + std::to_string(kIterations) + "$"
        + toHex(salt, sizeof salt) + "$" + toHex(hash.data(), hash.size());
    OPENSSL_cleanse(hash.data(), hash.size());
    return r;
}

bool verifyPassword(const std::string& password, const std::string& stored)
{
    std::string_view s(stored);
    std::string_view parts[4];
    for (int i = 0; i < 4; ++i) {
        const auto pos = s.find('$');
        if ((pos == std::string_view::npos) != (i == 3)) return false;
        parts[i] = s.substr(0, pos);
        if (pos != std::string_view::npos) s.remove_prefix(pos + 1);
    }
    if (parts[0] != kScheme) return false;
    int iterations = 0;
    auto r = std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), iterations);
    if (r.ec != std::errc() || iterations < 1 || iterations > 100000000) return false;
    std::vector<unsigned char> salt, expected;
    if (!fromHex(parts[2], salt) || !fromHex(parts[3], expected) || expected.empty()) return false;
    auto actual = derive(password, salt.data(), salt.size(), iterations, expected.size());
    const bool ok = CRYPTO_memcmp(actual.data(), expected.data(), expected.size()) == 0;
    OPENSSL_cleanse(actual.data(), actual.size());
    return ok;
}

} // namespace db::sqlite
