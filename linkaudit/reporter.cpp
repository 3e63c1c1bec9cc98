#include "linkaudit/reporter.hpp"

#include "core/frame.hpp"
#include "core/json_output.hpp"
#include "core/output.hpp"
#include "core/xml_io.hpp"
#include "linkaudit/checker.hpp"
#include "linkaudit/linkaudit.hpp"

#include <algorithm>

namespace pellux::linkaudit {

Reporter::Reporter(const CheckerSettings& settings, const Registry& registry)
    : settings_(settings), registry_(registry), progress_(TOOL_NAME, settings.report.progress) {}

namespace {

// Whether the file name `path` is that of a publication module ("PMC-..." or "PME-...").
bool publication_name(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string_view name(path.c_str() + (slash == std::string::npos ? 0 : slash + 1));
    return name.starts_with("PMC-") || name.starts_with("PME-");
}

} // namespace

void Reporter::registered(const std::string& path, const std::vector<RegistryEntry>& entries) {
    if (settings_.report.format != Format::HTML)
        return;
    for (const RegistryEntry& entry : entries) {
        if (entry.kind == Kind::PUB_MODULE)
            publication_sources_.insert(path);
    }
}

void Reporter::target(const TargetReport& report) {
    if (report.unreadable)
        unreadable(report.path, *report.unreadable);
    if (!report.checked)
        return;
    if (settings_.report.format == Format::HTML && report.path != "-" &&
        (publication_sources_.count(report.path) > 0 || publication_name(report.path)) &&
        std::find(publication_targets_.begin(), publication_targets_.end(), report.path) ==
            publication_targets_.end())
        publication_targets_.push_back(report.path);
    ++summary_.targets_checked;
    summary_.references_checked += report.references;
    bool holds_invalid = false;
    for (const Finding& finding : report.findings) {
        if (finding.type != FindingType::INVALID_REFERENCE)
            continue;
        holds_invalid = true;
        ++summary_.invalid_references;
        if (renders_invalid())
            render(finding, report.path);
    }
    if (holds_invalid)
        ++summary_.targets_with_invalid;
}

void Reporter::render(const Finding& finding, const std::string& target) {
    InvalidReference ref = explain_invalid(finding, target, registry_);
    switch (settings_.report.format) {
    case Format::GNU:
        print_out(gnu_line(ref));
        break;
    case Format::JSON:
        print_out(json_line(invalid_json(ref)));
        break;
    case Format::SARIF:
        sarif_.add(ref);
        break;
    case Format::HTML:
        html_.add(ref);
        break;
    case Format::TEXT:
        break;
    }
}

std::vector<PublicationTree> Reporter::publication_trees() const {
    std::vector<PublicationTree> trees;
    for (const std::string& path : publication_targets_) {
        XmlDoc doc = read_xml_with_lines(path, CHECKER_READ_OPTIONS);
        if (is_publication_module(doc.get()))
            trees.push_back(publication_tree(doc.get(), path, registry_, settings_));
    }
    return trees;
}

void Reporter::unreadable(const std::string& path, const std::string& reason) {
    if (!unreadable_.insert(path).second)
        return;
    ++summary_.unreadable_files;
    if (settings_.report.strict) {
        StandardStreams::get().order_streams();
        print_error(TOOL_NAME, "Could not read %s: %s\n", path.c_str(), reason.c_str());
    }
}

void Reporter::unreadable_list(const std::string& path) {
    if (unreadable_.insert(path).second)
        ++summary_.unreadable_files;
}

void Reporter::progress(size_t done, size_t total, const char* phase) {
    progress_.update(done, total, phase);
}

void Reporter::finish() {
    progress_.erase();
    summary_.objects_registered = registry_.size();
    switch (settings_.report.format) {
    case Format::JSON:
        print_out(json_line(summary_json(summary_)));
        return;
    case Format::SARIF:
        print_out(sarif_.finish(summary_));
        return;
    case Format::HTML:
        print_out(html_.finish(summary_, publication_trees()));
        return;
    case Format::TEXT:
    case Format::GNU:
        break;
    }
    if (settings_.report.summary) {
        // After the report's lines where both streams reach one place.
        StandardStreams::get().order_streams();
        print_err(summary_text(summary_));
    }
}

} // namespace pellux::linkaudit
