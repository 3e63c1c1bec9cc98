#include "linkaudit/renderer.hpp"

#include "core/run/frame.hpp"
#include "core/run/json_output.hpp"
#include "core/run/output.hpp"
#include "core/xml/xml_io.hpp"
#include "linkaudit/checker.hpp"
#include "linkaudit/html_report.hpp"
#include "linkaudit/linkaudit.hpp"
#include "linkaudit/publication_tree.hpp"

#include <algorithm>
#include <set>
#include <string_view>

namespace pellux::linkaudit {
namespace {

// The --summary line on standard error, when asked for: the end of the forms that write no
// whole document.
void print_summary_line(const RunSummary& summary, bool asked) {
    if (!asked)
        return;
    // After the report's lines where both streams reach one place.
    StandardStreams::get().order_streams();
    print_err(summary_text(summary));
}

// What -l lists of a finding: its code, and for a fragment the module's code and "#" and
// the fragment's id.
std::string listed_code(const Finding& finding) {
    return finding.kind == Kind::FRAGMENT ? finding.code + "#" + finding.detail : finding.code;
}

// The tool's own form: each invalid reference among its target's lines, as the list mode
// asks for it.
class TextRenderer final : public Renderer {
  public:
    explicit TextRenderer(const CheckerSettings& settings) : settings_(settings) {}

    void in_target(const Finding& finding, const std::string& target) override {
        // On a terminal a name or code cannot end the line early (core/run/output.hpp).
        switch (settings_.list_mode) {
        case ListMode::LIST_REFS:
            if (settings_.show_filename)
                print_out(shown_on_out(target) + ": " + shown_on_out(listed_code(finding)) + "\n");
            else
                print_out(shown_on_out(listed_code(finding)) + "\n");
            break;
        case ListMode::LIST_FILES:
            print_out(shown_on_out(target) + "\n");
            break;
        case ListMode::SHOW_ERRORS:
            if (settings_.quiet)
                break;
            // Progress lines before it come first where both streams go to one log.
            StandardStreams::get().order_streams();
            if (finding.reason) {
                // The kinds that --check adds give their reason, which they know already.
                std::string message = invalid_message(explain_found(finding, target));
                print_error(TOOL_NAME, "%s (Line %ld): %s.\n", shown_on_err(target).c_str(),
                            finding.line, shown_on_err(message).c_str());
                break;
            }
            print_error(TOOL_NAME, "%s (Line %ld): invalid reference to %s %s.\n",
                        shown_on_err(target).c_str(), finding.line, kind_word(finding.kind),
                        shown_on_err(finding.code).c_str());
            break;
        }
    }

    void finish(const RunSummary& summary, std::optional<bool>) override {
        print_summary_line(summary, settings_.report.summary);
    }

  private:
    const CheckerSettings& settings_;
};

// A line per invalid reference on standard output: gnu_line or github_line.
class LineRenderer final : public Renderer {
  public:
    LineRenderer(std::string (*line)(const InvalidReference&), bool summary)
        : line_(line), summary_(summary) {}

    bool renders_invalid() const override { return true; }
    void invalid(const InvalidReference& ref) override { print_out(line_(ref)); }
    void finish(const RunSummary& summary, std::optional<bool>) override {
        print_summary_line(summary, summary_);
    }

  private:
    std::string (*line_)(const InvalidReference&);
    bool summary_;
};

// JSON Lines: a record per invalid reference and per unreadable file, and the summary's.
class JsonRenderer final : public Renderer {
  public:
    bool renders_invalid() const override { return true; }
    void invalid(const InvalidReference& ref) override { print_out(json_line(invalid_json(ref))); }
    void unreadable(const UnreadableFile& file) override {
        print_out(json_line(unreadable_file_json(file.file, file.reason)));
    }
    void finish(const RunSummary& summary, std::optional<bool>) override {
        print_out(json_line(summary_json(summary)));
    }
};

// The SARIF log, written whole at the end.
class SarifRenderer final : public Renderer {
  public:
    explicit SarifRenderer(unsigned checks) : log_(checks) {}

    bool renders_invalid() const override { return true; }
    void invalid(const InvalidReference& ref) override { log_.add(ref); }
    void unreadable(const UnreadableFile& file) override { log_.add(file); }
    void nothing_read() override { log_.add_notification("No object was read."); }
    void finish(const RunSummary& summary, std::optional<bool> verdict) override {
        print_out(log_.finish(summary, verdict));
    }

  private:
    SarifLog log_;
};

// The html page, written whole at the end, with the unreadable files and the trees of the
// publication modules among the targets.
class HtmlRenderer final : public Renderer {
  public:
    HtmlRenderer(const CheckerSettings& settings, const Registry& registry)
        : settings_(settings), registry_(registry) {}

    bool renders_invalid() const override { return true; }
    void invalid(const InvalidReference& ref) override { html_.add(ref); }
    void unreadable_named(const UnreadableFile& file) override { html_.add(file); }

    void registered(const std::string& path, const std::vector<RegistryEntry>& entries) override {
        for (const RegistryEntry& entry : entries) {
            if (entry.kind == Kind::PUB_MODULE)
                publication_sources_.insert(path);
        }
    }

    // Each publication module once, as first checked; in a run that writes nothing with the
    // tree its worker drew.
    void checked(const TargetReport& report) override {
        if (publication_candidate(report.path, publication_sources_) &&
            std::find(publication_targets_.begin(), publication_targets_.end(), report.path) ==
                publication_targets_.end()) {
            publication_targets_.push_back(report.path);
            if (report.tree)
                trees_.push_back(*report.tree);
        }
    }

    void finish(const RunSummary& summary, std::optional<bool>) override {
        print_out(html_.finish(summary, settings_.update_refs ? publication_trees() : trees_));
    }

  private:
    // With -u or -m the trees are read here, from the publication modules among the targets,
    // once the registry and every write are complete.
    std::vector<PublicationTree> publication_trees() const {
        std::vector<PublicationTree> trees;
        for (const std::string& path : publication_targets_) {
            ReadDocument read =
                read_xml(path, {.parser = CHECKER_READ_OPTIONS, .true_lines = true});
            if (is_publication_module(read.doc.get()))
                trees.push_back(
                    publication_tree(read.doc.get(), read.lines, path, registry_, settings_));
        }
        return trees;
    }

    const CheckerSettings& settings_;
    const Registry& registry_;
    HtmlReport html_;
    std::set<std::string> publication_sources_;    // sources registered as pm
    std::vector<std::string> publication_targets_; // checked targets that may be pm
    std::vector<PublicationTree> trees_;           // their trees, in a run that writes nothing
};

// A query run: its answer owns standard output and shows the invalid references itself; its
// figures go to standard error as in text. The records of unreadable files stay those of
// the format (in json, records among the answer's).
class QueryRenderer final : public Renderer {
  public:
    QueryRenderer(std::unique_ptr<Renderer> format, bool summary)
        : format_(std::move(format)), summary_(summary) {}

    void unreadable(const UnreadableFile& file) override { format_->unreadable(file); }
    void nothing_read() override { format_->nothing_read(); }
    void finish(const RunSummary& summary, std::optional<bool>) override {
        print_summary_line(summary, summary_);
    }

  private:
    std::unique_ptr<Renderer> format_;
    bool summary_;
};

// The renderer of the format alone, whatever the query.
std::unique_ptr<Renderer> format_renderer(const CheckerSettings& settings,
                                          const Registry& registry) {
    switch (settings.report.format) {
    case Format::GNU:
        return std::make_unique<LineRenderer>(gnu_line, settings.report.summary);
    case Format::GITHUB:
        return std::make_unique<LineRenderer>(github_line, settings.report.summary);
    case Format::JSON:
        return std::make_unique<JsonRenderer>();
    case Format::SARIF:
        return std::make_unique<SarifRenderer>(settings.checks);
    case Format::HTML:
        return std::make_unique<HtmlRenderer>(settings, registry);
    case Format::TEXT:
    case Format::DOT: // --graph's alone, a query's
        break;
    }
    return std::make_unique<TextRenderer>(settings);
}

} // namespace

std::unique_ptr<Renderer> make_renderer(const CheckerSettings& settings, const Registry& registry) {
    std::unique_ptr<Renderer> format = format_renderer(settings, registry);
    if (settings.query == Query::NONE)
        return format;
    return std::make_unique<QueryRenderer>(std::move(format), settings.report.summary);
}

} // namespace pellux::linkaudit
