/*
 * Dumps JSON as newline-ended text and builds values for optional strings and unreadable files.
 */
#include "core/run/json_output.hpp"

namespace pellux {

std::string json_line(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string json_document(const Json& value) {
    return value.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

Json json_or_null(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

Json unreadable_file_json(const std::string& file, const std::string& reason) {
    // Each inner list is a pair led by a string, so this becomes an object, not an array.
    return Json{{"type", "unreadable-file"}, {"file", file}, {"reason", reason}};
}

} // namespace pellux
