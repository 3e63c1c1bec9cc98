#include "linkaudit/reporter.hpp"

#include "core/run/frame.hpp"
#include "core/run/json_output.hpp"
#include "core/run/output.hpp"
#include "core/write/atomic_file.hpp"
#include "core/xml/xml_io.hpp"
#include "linkaudit/checker.hpp"
#include "linkaudit/linkaudit.hpp"

#include <algorithm>

namespace pellux::linkaudit {
namespace {

// Whether the file name `path` is that of a publication module ("PMC-..." or "PME-...").
bool publication_name(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string_view name(path.c_str() + (slash == std::string::npos ? 0 : slash + 1));
    return name.starts_with("PMC-") || name.starts_with("PME-");
}

} // namespace

Reporter::Reporter(const CheckerSettings& settings, const Registry& registry)
    : settings_(settings), registry_(registry), sarif_(settings.checks),
      progress_(TOOL_NAME, settings.report.progress) {
    if (settings.excluding)
        summary_.references_excluded = 0;
    if (settings.write_baseline)
        found_.emplace();
    if (settings.targets_from)
        summary_.targets_skipped = 0;
}

bool Reporter::read_baseline() {
    if (!settings_.baseline)
        return true;
    Baseline& baseline = baseline_.emplace();
    if (Result read = baseline.read(*settings_.baseline); !read) {
        print_error(TOOL_NAME, "Could not read baseline %s: %s\n", settings_.baseline->c_str(),
                    read.reason().c_str());
        return false;
    }
    summary_.known_findings = 0;
    summary_.fixed_findings = 0;
    return true;
}

void Reporter::mark_known(TargetReport& report) {
    if (!baseline_)
        return;
    for (Finding& finding : report.findings) {
        if (finding.type == FindingType::INVALID_REFERENCE)
            finding.known = baseline_->take(
                finding_key(report.citing, explain_invalid(finding, report.path, registry_)));
    }
}

bool Reporter::may_be_publication(const std::string& path) const {
    return path != "-" && (publication_sources_.count(path) > 0 || publication_name(path));
}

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
    // Each publication module once, as first checked.
    if (settings_.report.format == Format::HTML && may_be_publication(report.path) &&
        std::find(publication_targets_.begin(), publication_targets_.end(), report.path) ==
            publication_targets_.end()) {
        publication_targets_.push_back(report.path);
        if (report.tree)
            trees_.push_back(*report.tree);
    }
    ++summary_.targets_checked;
    ++objects_read_;
    summary_.references_checked += report.references;
    if (summary_.references_excluded)
        *summary_.references_excluded += report.excluded;
    bool holds_invalid = false;
    for (const Finding& finding : report.findings) {
        if (finding.type != FindingType::INVALID_REFERENCE)
            continue;
        if (!renders_invalid() && !found_ && !finding.known) {
            holds_invalid = true;
            ++summary_.invalid_references;
            continue;
        }
        InvalidReference ref = explain_invalid(finding, report.path, registry_);
        FindingKey key = finding_key(report.citing, ref);
        if (found_)
            found_->add(key);
        if (finding.known) {
            ++*summary_.known_findings;
            continue;
        }
        holds_invalid = true;
        ++summary_.invalid_references;
        if (renders_invalid()) {
            if (settings_.fingerprints())
                ref.fingerprint = fingerprint(key);
            render(ref);
        }
    }
    if (holds_invalid)
        ++summary_.targets_with_invalid;
}

// The one place that picks the renderer of an invalid reference by --format.
void Reporter::render(const InvalidReference& ref) {
    switch (settings_.report.format) {
    case Format::GNU:
        print_out(gnu_line(ref));
        break;
    case Format::GITHUB:
        print_out(github_line(ref));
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
    case Format::DOT:
        break;
    }
}

std::vector<PublicationTree> Reporter::publication_trees() {
    // A run that writes nothing has its trees from the workers.
    if (!settings_.update_refs)
        return std::move(trees_);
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
    if (settings_.report.format == Format::HTML)
        html_.add({path, reason});
    if (settings_.report.strict) {
        StandardStreams::get().order_streams();
        print_error(TOOL_NAME, "Could not read %s: %s\n", shown_on_err(path).c_str(),
                    reason.c_str());
        record_unreadable({path, reason});
    }
}

void Reporter::unreadable_list(const std::string& path) {
    if (!unreadable_.insert(path).second)
        return;
    ++summary_.unreadable_files;
    if (settings_.report.format == Format::HTML)
        html_.add({path, "Could not read list"});
    if (settings_.report.strict)
        record_unreadable({path, "Could not read list"});
}

void Reporter::record_unreadable(const UnreadableFile& file) {
    if (settings_.report.format == Format::JSON)
        print_out(json_line(unreadable_file_json(file.file, file.reason)));
    else if (settings_.report.format == Format::SARIF)
        sarif_.add(file);
}

void Reporter::check_something_read() {
    if (!settings_.report.strict || objects_read_ > 0)
        return;
    nothing_read_ = true;
    StandardStreams::get().order_streams();
    print_error(TOOL_NAME, "No object was read.\n");
    if (settings_.report.format == Format::SARIF)
        sarif_.add_notification("No object was read.");
}

void Reporter::progress(size_t done, size_t total, const char* phase) {
    progress_.update(done, total, phase);
}

bool Reporter::fails() const {
    // A run that writes the baseline takes its invalid references as they are.
    bool invalid = summary_.invalid_references > 0 && !settings_.write_baseline;
    if (settings_.report.strict)
        return invalid || summary_.unreadable_files > 0 || nothing_read_;
    return settings_.baseline && invalid;
}

void Reporter::finish_baseline() {
    if (baseline_) {
        std::vector<FindingKey> fixed = baseline_->left();
        summary_.fixed_findings = fixed.size();
        if (settings_.verbose) {
            for (const FindingKey& key : fixed)
                print_out("Fixed: invalid reference to " + std::string(kind_word(key.kind)) + " " +
                          shown_on_out(key.code) + " in " + shown_on_out(key.citing) + " [" +
                          key.reason + "]\n");
        }
    }
    if (!found_)
        return;
    AtomicFile file(*settings_.write_baseline);
    Result written = file.write(found_->text());
    if (written)
        written = file.commit();
    if (!written) {
        baseline_write_failed_ = true;
        StandardStreams::get().order_streams();
        print_error(TOOL_NAME, "Could not write %s: %s\n", settings_.write_baseline->c_str(),
                    written.reason().c_str());
    }
}

void Reporter::finish() {
    progress_.erase();
    summary_.objects_registered = registry_.size();
    finish_baseline();
    // A query's answer owns standard output; its figures go to standard error as in text.
    switch (settings_.query == Query::NONE ? settings_.report.format : Format::TEXT) {
    case Format::JSON:
        print_out(json_line(summary_json(summary_)));
        return;
    case Format::SARIF:
        print_out(sarif_.finish(summary_, settings_.report.strict ? std::optional<bool>(!fails())
                                                                  : std::nullopt));
        return;
    case Format::HTML:
        print_out(html_.finish(summary_, publication_trees()));
        return;
    case Format::TEXT:
    case Format::GNU:
    case Format::DOT:
    case Format::GITHUB:
        break;
    }
    if (settings_.report.summary) {
        // After the report's lines where both streams reach one place.
        StandardStreams::get().order_streams();
        print_err(summary_text(summary_));
    }
}

} // namespace pellux::linkaudit
