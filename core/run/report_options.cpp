/*
 * Turns the shared reporting options into getopt_long entries, records the parsed ones in a
 * ReportOptions, and reports a bad format after the option loop. A tool builds its table first,
 * hands each returned code to take_report_option, then calls check_report_options. The two later
 * steps meet in bad_format, which stays empty unless a --format value was refused.
 */
#include "core/run/report_options.hpp"

#include <cstring>

namespace pellux {
const char* format_name(Format format) {
    switch (format) {
    case Format::TEXT:
        return "text";
    case Format::GNU:
        return "gnu";
    case Format::GITHUB:
        return "github";
    case Format::JSON:
        return "json";
    case Format::SARIF:
        return "sarif";
    case Format::DOT:
        return "dot";
    case Format::HTML:
        return "html";
    }
    // With no default case above, compilers can warn when a new Format has no name here.
    return "";
}

std::vector<struct option> report_long_options(std::initializer_list<int> options) {
    std::vector<struct option> table;
    for (int option : options) {
        switch (option) {
        case FORMAT_OPTION:
            // The null flag pointer makes getopt_long return the code itself instead of storing it
            // and returning 0.
            table.push_back({"format", required_argument, nullptr, FORMAT_OPTION});
            break;
        case SUMMARY_OPTION:
            table.push_back({"summary", no_argument, nullptr, SUMMARY_OPTION});
            break;
        case STRICT_OPTION:
            table.push_back({"strict", no_argument, nullptr, STRICT_OPTION});
            break;
        case NO_PROGRESS_OPTION:
            table.push_back({"no-progress", no_argument, nullptr, NO_PROGRESS_OPTION});
            break;
        default:
            break;
        }
    }
    return table;
}

bool take_report_option(ReportOptions& report, int option, const char* value,
                        std::initializer_list<Format> formats) {
    switch (option) {
    case FORMAT_OPTION:
        // Only the caller's formats match: given TEXT and JSON, "sarif" is refused although
        // format_name knows it.
        for (Format format : formats) {
            if (value != nullptr && std::strcmp(value, format_name(format)) == 0) {
                report.format = format;
                return true;
            }
        }
        // The first unknown value is the one reported; a later known one does not excuse it.
        if (report.bad_format.empty())
            report.bad_format = value != nullptr && *value != '\0' ? value : "\"\"";
        // True even for a refused value, since the option itself was recognised.
        return true;
    case SUMMARY_OPTION:
        report.summary = true;
        return true;
    case STRICT_OPTION:
        report.strict = true;
        return true;
    case NO_PROGRESS_OPTION:
        report.progress = false;
        return true;
    default:
        return false;
    }
}

std::optional<int> check_report_options(const ToolFrame& tool, const ReportOptions& report) {
    // An empty or null value was stored as two quote characters, so it still counts as refused
    // here.
    if (report.bad_format.empty())
        return std::nullopt;
    print_error(tool.name, "Unknown format: %s\n", report.bad_format.c_str());
    return USAGE_ERROR;
}

} // namespace pellux
