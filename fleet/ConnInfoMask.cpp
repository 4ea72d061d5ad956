/*
 * Hides the password of a libpq connection string in two ways. MaskedConnInfo rebuilds the string
 * from libpq's parsed options, writing each set option as key=value with the password value
 * swapped for the mask. WithoutPassword keeps the given text and replaces each candidate password
 * in it. Candidates come from libpq's parse, the URI authority and a hand scan of key=value text,
 * so a string libpq refuses still has its password found.
 */
#include "fleet/ConnInfoMask.h"

#include <libpq-fe.h>

#include <memory>
#include <string_view>
#include <vector>

namespace {

constexpr const char kMask[] = "****";
constexpr const char kUnparsable[] = "(a connection string that does not parse)";

struct OptionsDeleter {
    void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};
using Options = std::unique_ptr<PQconninfoOption, OptionsDeleter>;

Options Parse(const std::string& conninfo) {
    char* error = nullptr;
    Options options(PQconninfoParse(conninfo.c_str(), &error));
    // Failure shows only as a null result; the message is dropped so it never reaches any output.
    PQfreemem(error);  // its text may quote the string
    return options;
}

// A value as key=value writes it: quoted when it is empty or holds a space, a quote or a
// backslash.
std::string Quoted(const std::string& value) {
    // Examples: abc stays abc, an empty value becomes '', a b becomes 'a b', and it's becomes
    // 'it\'s', with each quote and backslash escaped by a backslash.
    if (!value.empty() && value.find_first_of(" \t\n\r\f\v'\\") == std::string::npos) return value;
    std::string out = "'";
    for (char c : value) {
        if (c == '\'' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('\'');
    return out;
}

void ReplaceAll(std::string& text, const std::string& secret) {
    if (secret.empty()) return;
    // The search resumes just past the inserted mask. Example: secret * in text * becomes ****,
    // and the next search from 4 finds nothing; restarting at the same place would find the mask's
    // own stars forever.
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + sizeof kMask - 1))
        text.replace(at, secret.size(), kMask);
}

// The password as a URI writes it: what stands between the user's ':' and the '@'.
std::string UriPassword(const std::string& conninfo) {
    const size_t scheme = conninfo.find("://");
    if (scheme == std::string::npos) return {};
    const size_t authorityEnd = conninfo.find_first_of("/?", scheme + 3);
    const std::string authority =
        conninfo.substr(scheme + 3, authorityEnd == std::string::npos ? std::string::npos : authorityEnd - scheme - 3);
    const size_t at = authority.rfind('@');
    if (at == std::string::npos) return {};
    const size_t colon = authority.find(':');
    // A colon after the @ belongs to the host's port, not to a password.
    if (colon == std::string::npos || colon > at) return {};
    return authority.substr(colon + 1, at - colon - 1);
}

// Every value written after a "password =" in the text, found without libpq's parser,
// for a string it refuses (an unclosed quote further on, say).
std::vector<std::string> KeyValuePasswords(const std::string& conninfo) {
    std::vector<std::string> found;
    constexpr std::string_view kKey = "password";
    // Every occurrence of the word counts, also inside a longer key; one not followed by '=' after
    // blanks is skipped.
    for (size_t at = conninfo.find(kKey); at != std::string::npos; at = conninfo.find(kKey, at + 1)) {
        size_t from = conninfo.find_first_not_of(" \t", at + kKey.size());
        if (from == std::string::npos || conninfo[from] != '=') continue;
        from = conninfo.find_first_not_of(" \t", from + 1);
        if (from == std::string::npos) continue;
        std::string value;
        if (conninfo[from] == '\'') {
            // A quoted value runs to the next unescaped quote, or to the end when unclosed. Each
            // backslash is dropped and the character after it kept.
            for (size_t k = from + 1; k < conninfo.size() && conninfo[k] != '\''; ++k) {
                if (conninfo[k] == '\\' && k + 1 < conninfo.size()) ++k;
                value.push_back(conninfo[k]);
            }
        } else {
            const size_t end = conninfo.find_first_of(" \t", from);
            value = conninfo.substr(from, end == std::string::npos ? std::string::npos : end - from);
        }
        found.push_back(value);
    }
    return found;
}

}  // namespace

std::string MaskedConnInfo(const std::string& conninfo) {
    const Options options = Parse(conninfo);
    // Nothing of an unparsable string is echoed.
    if (!options) return kUnparsable;
    std::string out;
    // libpq returns every option it knows, ending with a null keyword; unset ones have a null
    // value and are left out.
    for (const PQconninfoOption* option = options.get(); option->keyword != nullptr; ++option) {
        if (option->val == nullptr) continue;
        if (!out.empty()) out.push_back(' ');
        out += option->keyword;
        out.push_back('=');
        out += std::string(option->keyword) == "password" ? std::string(kMask) : Quoted(option->val);
    }
    return out;
}

std::string WithoutPassword(std::string text, const std::string& conninfo) {
    std::vector<std::string> secrets;
    if (const Options options = Parse(conninfo)) {
        for (const PQconninfoOption* option = options.get(); option->keyword != nullptr; ++option) {
            if (option->val != nullptr && std::string(option->keyword) == "password") secrets.emplace_back(option->val);
        }
    }
    // With no URI password this pushes an empty string, which ReplaceAll ignores.
    secrets.push_back(UriPassword(conninfo));
    for (std::string& secret : KeyValuePasswords(conninfo)) secrets.push_back(std::move(secret));
    for (const std::string& secret : secrets) ReplaceAll(text, secret);
    return text;
}
