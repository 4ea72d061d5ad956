#pragma once
#include <string>

// A libpq connection string (key=value or URI) as it may be shown: taken apart with
// libpq's own parser and written again as key=value pairs with the password replaced by
// "****". A string libpq cannot parse is not shown at all (its text might hold the
// password): a fixed placeholder stands in for it.
std::string MaskedConnInfo(const std::string& conninfo);

// A text that may quote the connection string (a libpq error message, say) with every
// occurrence of its password, as written and as parsed, replaced by "****".
std::string WithoutPassword(std::string text, const std::string& conninfo);
