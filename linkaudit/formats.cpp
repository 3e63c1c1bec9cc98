/*
 * Turns the findings and counts of a run into text lines for a terminal or a GitHub workflow, into
 * JSON records and into a SARIF log. The line and record functions keep no state and return a
 * finished value for the finding or summary they are given. The SARIF log is gathered instead: its
 * constructor fixes the list of rules, the add calls collect results and notifications, and
 * finish() joins them with the summary's figures into one document. The gnu, GitHub and SARIF
 * forms share the wording of invalid_message(), and SARIF locations get their URIs from
 * file_uri().
 */
#include "linkaudit/formats.hpp"

#include "core/base/control_chars.hpp"
#include "linkaudit/linkaudit.hpp"

#include <unistd.h>

#include <cerrno>

namespace pellux::linkaudit {
namespace {

// The working directory as a file: URI ending in "/", which relative locations are
// relative to; empty when it cannot be told.
std::string working_directory_uri() {
    std::vector<char> buffer(4096);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        // ERANGE means only that the path did not fit, so the buffer is doubled and the call made
        // again; no other error is cured by more room, so each of them ends the loop with an empty
        // result.
        if (errno != ERANGE)
            return "";
        buffer.resize(buffer.size() * 2);
    }
    std::string uri = file_uri(buffer.data());
    if (uri.empty() || uri.back() != '/')
        uri += '/';
    return uri;
}

// `text` as a value of a GitHub workflow command: '%', CR and LF escaped, and in a property
// ':' and ',' too; the other control characters as gnu lines escape them.
std::string github_value(const std::string& text, bool property) {
    std::string escaped;
    // One pass over the input, so the '%' of an escape just written is never escaped again: "50%"
    // and a line feed give "50%25%0A".
    for (char c : text) {
        switch (c) {
        case '%':
            escaped += "%25";
            break;
        case '\r':
            escaped += "%0D";
            break;
        case '\n':
            escaped += "%0A";
            break;
        // A comma separates the properties of a command and "::" ends them, so both characters
        // would break a property; in the message after the "::" they can stay as they are.
        case ':':
            escaped += property ? "%3A" : ":";
            break;
        case ',':
            escaped += property ? "%2C" : ",";
            break;
        default:
            escaped += c;
            break;
        }
    }
    // Runs last, when CR and LF have already become %0D and %0A, so it meets only the remaining
    // control characters.
    return escape_control_chars(escaped);
}

} // namespace

// The text is not escaped here: the line formats escape it each in their own way, and the SARIF
// log stores it as a JSON string.
std::string invalid_message(const InvalidReference& ref) {
    return "invalid reference to " + reference_subject(ref) + " (" + reason_text(ref) + ")";
}

std::string gnu_line(const InvalidReference& ref) {
    // File name and message are escaped separately and the closing line feed is added outside, so
    // a line feed within a name cannot split the finding over two lines.
    return escape_control_chars(ref.file) + ":" + std::to_string(ref.line) +
           ": error: " + escape_control_chars(invalid_message(ref)) + " [" +
           reason_name(ref.reason) + "]\n";
}

std::string github_line(const InvalidReference& ref) {
    return "::error file=" + github_value(ref.file, true) + ",line=" + std::to_string(ref.line) +
           ",title=" + github_value(reason_name(ref.reason), true) +
           "::" + github_value(invalid_message(ref), false) + "\n";
}

Json invalid_json(const InvalidReference& ref) {
    Json record{{"type", "invalid-reference"},
                {"file", ref.file},
                {"line", ref.line},
                {"kind", kind_word(ref.kind)},
                {"code", ref.code},
                {"issue", json_or_null(ref.issue)},
                {"language", json_or_null(ref.language)},
                {"reason", reason_name(ref.reason)},
                {"registered", ref.registered}};
    // What the kinds that --check adds name besides the code.
    if (added_kind(ref.kind)) {
        // For these kinds both keys are present, null when the text is empty; for the other kinds
        // the keys are absent.
        record["detail"] = ref.detail.empty() ? Json() : Json(ref.detail);
        record["target_type"] = ref.type.empty() ? Json() : Json(ref.type);
    }
    return record;
}

Json summary_json(const RunSummary& summary) {
    Json record{{"type", "summary"},
                {"objects_registered", summary.objects_registered},
                {"targets_checked", summary.targets_checked},
                {"references_checked", summary.references_checked},
                {"invalid_references", summary.invalid_references},
                {"targets_with_invalid", summary.targets_with_invalid},
                {"unreadable_files", summary.unreadable_files},
                {"files_written", summary.files_written}};
    // The optional figures are tested for presence, not for value: a count of 0 that was set is
    // written as 0, and one that was not set leaves its key out. summary_text() follows the same
    // rule.
    if (summary.references_excluded)
        record["references_excluded"] = *summary.references_excluded;
    if (summary.targets_skipped)
        record["targets_skipped"] = *summary.targets_skipped;
    if (summary.known_findings)
        record["known_findings"] = *summary.known_findings;
    if (summary.fixed_findings)
        record["fixed_findings"] = *summary.fixed_findings;
    return record;
}

std::string summary_text(const RunSummary& s) {
    auto figure = [](const char* name, size_t value) {
        return std::string(name) + " " + std::to_string(value);
    };
    return std::string(TOOL_NAME) + ": " + figure("objects registered", s.objects_registered) +
           ", " + figure("targets checked", s.targets_checked) + ", " +
           figure("references checked", s.references_checked) + ", " +
           figure("invalid references", s.invalid_references) + ", " +
           figure("targets holding them", s.targets_with_invalid) + ", " +
           figure("files unreadable or not well-formed", s.unreadable_files) + ", " +
           figure("files written", s.files_written) +
           (s.references_excluded ? ", " + figure("references excluded", *s.references_excluded)
                                  : "") +
           (s.targets_skipped ? ", " + figure("targets skipped", *s.targets_skipped) : "") +
           (s.known_findings ? ", " + figure("known from the baseline", *s.known_findings) : "") +
           (s.fixed_findings ? ", " + figure("fixed since the baseline", *s.fixed_findings) : "") +
           "\n";
}

// rule_index_ gets an entry for each row of reason_table(), chosen or not: the rule's position in
// rules_, or -1. With three rows of which the first and third are chosen, it holds 0, -1, 1 and
// rules_ holds two reasons. add() looks entries up by the numeric value of a Reason, so the
// table's rows must stand in the order of those values.
SarifLog::SarifLog(unsigned checks) : results_(Json::array()), notifications_(Json::array()) {
    for (const ReasonInfo& info : reason_table()) {
        if ((info.check & checks) != 0) {
            rule_index_.push_back(static_cast<int>(rules_.size()));
            rules_.push_back(info.reason);
        } else {
            rule_index_.push_back(-1);
        }
    }
}

void SarifLog::add(const InvalidReference& ref) {
    // SARIF counts lines from 1, so a line that is not known to be positive is given as 1.
    Json location{{"physicalLocation",
                   {{"artifactLocation", artifact_location(ref.file)},
                    {"region", {{"startLine", ref.line > 0 ? ref.line : 1}}}}}};
    results_.push_back({{"ruleId", reason_name(ref.reason)},
                        {"ruleIndex", rule_index_[static_cast<size_t>(ref.reason)]},
                        {"level", "error"},
                        {"message", {{"text", invalid_message(ref)}}},
                        {"locations", Json::array({location})},
                        {"properties",
                         {{"kind", kind_word(ref.kind)},
                          {"code", ref.code},
                          {"issue", json_or_null(ref.issue)},
                          {"language", json_or_null(ref.language)},
                          {"registered", ref.registered}}}});
    if (added_kind(ref.kind)) {
        // The reference points into the result just pushed, so it must not be used after another
        // push_back to results_.
        Json& properties = results_.back()["properties"];
        properties["detail"] = ref.detail.empty() ? Json() : Json(ref.detail);
        properties["target_type"] = ref.type.empty() ? Json() : Json(ref.type);
    }
    // Code-scanning services follow a finding across commits by it.
    if (!ref.fingerprint.empty())
        results_.back()["partialFingerprints"] = {{SARIF_FINGERPRINT, ref.fingerprint}};
}

// An unreadable file is a notification about the run and not a result, so it has no rule, and its
// location names the file without a line.
void SarifLog::add(const UnreadableFile& file) {
    notifications_.push_back(
        {{"level", "error"},
         {"message", {{"text", "Could not read " + file.file + ": " + file.reason}}},
         {"locations", Json::array({{{"physicalLocation",
                                      {{"artifactLocation", artifact_location(file.file)}}}}})}});
}

void SarifLog::add_notification(const std::string& message) {
    notifications_.push_back({{"level", "error"}, {"message", {{"text", message}}}});
}

// Builds the whole document and empties the collected results and notifications, so findings added
// afterwards do not repeat these; the rules stay. Notifications are written only when `invocation`
// has a value.
std::string SarifLog::finish(const RunSummary& summary, std::optional<bool> invocation) {
    Json rules = Json::array();
    for (Reason id : rules_) {
        // Written in the order of rules_, which is what the ruleIndex of each result counts in.
        const ReasonInfo& reason = reason_info(id);
        rules.push_back({{"id", reason.name},
                         {"shortDescription", {{"text", reason.short_description}}},
                         {"fullDescription", {{"text", reason.full_description}}},
                         {"defaultConfiguration", {{"level", "error"}}}});
    }
    Json figures = summary_json(summary);
    // The "type" key tells a summary record from a finding's; here the figures stand under a key
    // of their own, "summary".
    figures.erase("type");
    Json run{
        {"tool", {{"driver", {{"name", TOOL_NAME}, {"version", TOOL_VERSION}, {"rules", rules}}}}},
        {"originalUriBaseIds", {{SARIF_URI_BASE, {{"uri", working_directory_uri()}}}}},
        {"columnKind", "unicodeCodePoints"},
        {"results", std::move(results_)},
        {"properties", {{"summary", figures}}}};
    // Tests whether a value was given, not whether it is true: false still writes the invocation,
    // with executionSuccessful false.
    if (invocation)
        run["invocations"] = Json::array({{{"executionSuccessful", *invocation},
                                           {"toolExecutionNotifications", notifications_}}});
    results_ = Json::array();
    notifications_ = Json::array();
    Json log{{"$schema", "https://json.schemastore.org/sarif-2.1.0.json"},
             {"version", "2.1.0"},
             {"runs", Json::array({run})}};
    return json_document(log);
}

Json artifact_location(const std::string& path) {
    std::string uri = file_uri(path);
    if (!path.empty() && path[0] == '/')
        return Json{{"uri", uri}};
    return Json{{"uri", uri}, {"uriBaseId", SARIF_URI_BASE}};
}

// Percent-encodes a path byte by byte, keeping '/' as the separator. It expects a plain path: a
// '%' already in it becomes "%25". A relative path gets no scheme, and an empty one gives an empty
// string.
std::string file_uri(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string uri = !path.empty() && path[0] == '/' ? "file://" : "";
    for (char byte : path) {
        // char may be signed; without the cast a byte above 127 could be negative and index
        // outside `hex`.
        auto c = static_cast<unsigned char>(byte);
        // A ':' is not in this set, so a relative name such as "a:b" becomes "a%3Ab" and its start
        // cannot be taken for a URI scheme.
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            // High half of the byte first, then the low half: a space, 0x20, gives "%20", and the
            // two UTF-8 bytes C3 A9 give "%C3%A9".
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

} // namespace pellux::linkaudit
