// Writing JSON with nlohmann-json: one record per line (JSON Lines) or a whole document.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace pellux {

// A JSON value whose object keys keep the order they were written in, so that the output
// shows the documented fields in the documented order.
using Json = nlohmann::ordered_json;

// The compact text of `value` and a line end: one line of JSON Lines. Text that is not valid
// UTF-8 (a file name in another encoding) has each bad byte replaced by U+FFFD; nothing throws.
std::string json_line(const Json& value);

// The text of `value` indented by two spaces, and a line end: a whole JSON document.
std::string json_document(const Json& value);

// `text` as a JSON string, or null when it is absent.
Json json_or_null(const std::optional<std::string>& text);

// The JSON Lines record of a named file that could not be read, which every tool writes
// under --strict: type "unreadable-file", file, reason.
Json unreadable_file_json(const std::string& file, const std::string& reason);

} // namespace pellux
