/*
 * Dumps JSON as newline-ended text, replacing invalid UTF-8 where the default handler would throw.
 */
#include "core/json_output.hpp"

namespace pellux {

std::string json_line(const Json& value) {
    // Indent -1 puts no line breaks between elements.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string json_document(const Json& value) {
    return value.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

Json json_or_null(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

} // namespace pellux
