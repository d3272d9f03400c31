// The urlencoded form body of the search postback.
#pragma once

#include <string>

#include "client/page/html_extraction.h"

namespace uainflect {

/// application/x-www-form-urlencoded body: name=value pairs joined by '&', UTF-8 bytes other than ASCII
/// letters, digits and "_.-~" as upper-case %XX, the space as '+'. Throws fetch_error (page_unreadable,
/// form_body) when the body would pass MAX_FORM_BODY_BYTES, before it is built.
std::string encode_form_body(const form_fields& fields);

}  // namespace uainflect
