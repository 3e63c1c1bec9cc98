/*
 * Builds the record for one cited code.
 */
#include "citations/json_report.hpp"

namespace pellux::citations {

Json citation_json(const std::string& source, const std::string& code,
                   const std::optional<std::string>* file) {
    Json record{{"source", source}, {"code", code}};
    // A null pointer leaves the key out; an empty optional still writes it.
    if (file != nullptr)
        record["file"] = json_or_null(*file);
    return record;
}

} // namespace pellux::citations
