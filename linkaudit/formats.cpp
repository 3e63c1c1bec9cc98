#include "linkaudit/formats.hpp"

#include "linkaudit/linkaudit.hpp"

namespace pellux::linkaudit {
namespace {

constexpr Reason ALL_REASONS[] = {Reason::UNKNOWN_CODE, Reason::UNREGISTERED_ISSUE,
                                  Reason::UNREGISTERED_LANGUAGE, Reason::UNKNOWN_PUBLICATION};

const char* rule_description(Reason reason) {
    switch (reason) {
    case Reason::UNKNOWN_CODE:
        return "A reference names an object of which no issue is registered.";
    case Reason::UNREGISTERED_ISSUE:
        return "A reference names an issue of an object that is not registered.";
    case Reason::UNREGISTERED_LANGUAGE:
        return "A reference names a language of an object that is not registered.";
    case Reason::UNKNOWN_PUBLICATION:
        return "A reference names an external publication that is not registered.";
    }
    return "";
}

} // namespace

std::string invalid_message(const InvalidReference& ref) {
    return std::string("invalid reference to ") + kind_word(ref.kind) + " " + ref.code + " (" +
           reason_text(ref) + ")";
}

std::string gnu_line(const InvalidReference& ref) {
    return ref.file + ":" + std::to_string(ref.line) + ": error: " + invalid_message(ref) + "\n";
}

Json invalid_json(const InvalidReference& ref) {
    return Json{{"type", "invalid-reference"},
                {"file", ref.file},
                {"line", ref.line},
                {"kind", kind_word(ref.kind)},
                {"code", ref.code},
                {"issue", json_or_null(ref.issue)},
                {"language", json_or_null(ref.language)},
                {"reason", reason_name(ref.reason)},
                {"registered", ref.registered}};
}

Json summary_json(const RunSummary& summary) {
    return Json{{"type", "summary"},
                {"objects_registered", summary.objects_registered},
                {"targets_checked", summary.targets_checked},
                {"references_checked", summary.references_checked},
                {"invalid_references", summary.invalid_references},
                {"targets_with_invalid", summary.targets_with_invalid},
                {"unreadable_files", summary.unreadable_files},
                {"files_written", summary.files_written}};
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
           figure("files written", s.files_written) + "\n";
}

SarifLog::SarifLog() : results_(Json::array()) {}

void SarifLog::add(const InvalidReference& ref) {
    Json location{{"physicalLocation",
                   {{"artifactLocation", {{"uri", file_uri(ref.file)}}},
                    {"region", {{"startLine", ref.line > 0 ? ref.line : 1}}}}}};
    results_.push_back({{"ruleId", reason_name(ref.reason)},
                        {"ruleIndex", static_cast<int>(ref.reason)},
                        {"level", "error"},
                        {"message", {{"text", invalid_message(ref)}}},
                        {"locations", Json::array({location})},
                        {"properties",
                         {{"kind", kind_word(ref.kind)},
                          {"code", ref.code},
                          {"issue", json_or_null(ref.issue)},
                          {"language", json_or_null(ref.language)},
                          {"registered", ref.registered}}}});
}

std::string SarifLog::finish(const RunSummary& summary) {
    Json rules = Json::array();
    for (Reason reason : ALL_REASONS)
        rules.push_back({{"id", reason_name(reason)},
                         {"shortDescription", {{"text", rule_description(reason)}}},
                         {"defaultConfiguration", {{"level", "error"}}}});
    Json figures = summary_json(summary);
    figures.erase("type");
    Json run{
        {"tool", {{"driver", {{"name", TOOL_NAME}, {"version", TOOL_VERSION}, {"rules", rules}}}}},
        {"columnKind", "unicodeCodePoints"},
        {"results", std::move(results_)},
        {"properties", {{"summary", figures}}}};
    results_ = Json::array();
    Json log{{"$schema", "https://json.schemastore.org/sarif-2.1.0.json"},
             {"version", "2.1.0"},
             {"runs", Json::array({run})}};
    return json_document(log);
}

std::string file_uri(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string uri = !path.empty() && path[0] == '/' ? "file://" : "";
    for (char byte : path) {
        auto c = static_cast<unsigned char>(byte);
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

} // namespace pellux::linkaudit
