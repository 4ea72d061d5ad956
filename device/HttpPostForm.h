#pragma once
#include <cstdint>
#include <string>

// A small HTTP/1.0 client for the card's web interface: one form post per connection,
// the card closes the connection after its answer.

struct HttpUrlParts {
    std::string scheme;  // upper case, at most 19 characters
    std::string host;    // upper case, without the port, at most 255 characters
    std::string path;    // in the URL's own letter case, at most 1023 characters; "/" when empty
    int port = 80;
};

// Splits the URL the way the card's tools always have: scheme before the first ":"
// ("HTTP" when there is none), an optional "//", a host of letters, digits, "-", "."
// and ":" (a ":" introduces the decimal port), then the path.
HttpUrlParts SplitHttpUrl(const std::string& url);

struct HttpTimeouts {
    uint32_t connectMs = 5000;    // clock ms for the connection
    uint32_t responseMs = 10000;  // clock ms from the end of the request to the end of the answer
};

// Posts body to url as an "application/x-www-form-urlencoded" form. request receives
// the bytes as sent, head the response head (status line through the empty line),
// responseBody the rest. Returns true when an answer was read, false when the URL is
// not HTTP, the host cannot be resolved or reached, nothing was answered, or the
// answer did not end in time.
bool HttpPostForm(const std::string& url, const std::string& body, std::string& request, std::string& head,
                  std::string& responseBody, const HttpTimeouts& timeouts = {});
