#include "inventory/inventory.hpp"

#include "core/run/frame.hpp"
#include "core/run/json_output.hpp"
#include "core/run/output.hpp"
#include "core/run/pipeline.hpp"
#include "core/run/progress.hpp"
#include "core/xml/xml_io.hpp"
#include "inventory/command_line.hpp"
#include "inventory/json_rows.hpp"
#include "inventory/rows.hpp"
#include "inventory/selection.hpp"

#include <cstdio>
#include <memory>

namespace pellux::inventory {
namespace {

Result discover(ObjectLists& lists, const std::vector<std::string>& operands,
                const DiscoveryOptions& options) {
    if (operands.empty())
        return walk_directory(lists, ".", options);
    for (const std::string& operand : operands) {
        if (Result filed = discover_operand(lists, operand, options); !filed)
            return filed;
    }
    return {};
}

// Official issues only (-I), then or else the latest issue of each object (-l). Comments
// are never filtered.
void select_objects(ObjectLists& lists, const InventorySettings& settings,
                    const PipelineLimits& limits) {
    if (settings.official_only) {
        lists.dms = official_paths(std::move(lists.dms), ObjectKind::DATA_MODULE, limits);
        lists.pms = official_paths(std::move(lists.pms), ObjectKind::PUB_MODULE, limits);
        lists.imfs = official_paths(std::move(lists.imfs), ObjectKind::ICN_METADATA, limits);
    }
    if (settings.latest_only) {
        lists.dms = keep_latest(std::move(lists.dms));
        lists.pms = keep_latest(std::move(lists.pms));
        lists.imfs = keep_latest(std::move(lists.imfs));
    }
}

// How the listing is written, chosen once per run by --format.
class ListingRenderer {
  public:
    virtual ~ListingRenderer() = default;
    // Before the first row.
    virtual void header() = 0;
    // A named file that could not be read (under --strict, reported on standard error
    // already).
    virtual void unreadable(const std::string& path, const std::string& reason) = 0;
    // Whether the row of an object that cannot be parsed needs the reason (under --strict);
    // asked by the workers.
    virtual bool needs_read_failures() const = 0;
    // One object's row (or its missing element, libxml2's messages), in the listing's order.
    virtual void row(ObjectKind kind, const ObjectRow& result) = 0;
};

// The tool's own listing: the header (-H) and a line per row.
class TextListing final : public ListingRenderer {
  public:
    explicit TextListing(const InventorySettings& settings) : settings_(settings) {}
    void header() override {
        if (settings_.show_header)
            print_header(settings_.columns);
    }
    void unreadable(const std::string&, const std::string&) override {}
    bool needs_read_failures() const override { return false; }
    void row(ObjectKind, const ObjectRow& result) override { print_row(result); }

  private:
    const InventorySettings& settings_;
};

// JSON Lines: a record per row, keyed by the columns' names, and under --strict per object
// that could not be read; no header.
class JsonListing final : public ListingRenderer {
  public:
    explicit JsonListing(const InventorySettings& settings) : settings_(settings) {}
    void header() override {}
    void unreadable(const std::string& path, const std::string& reason) override {
        print_out(json_line(unreadable_file_json(path, reason)));
    }
    bool needs_read_failures() const override { return settings_.report.strict; }
    void row(ObjectKind kind, const ObjectRow& result) override {
        print_row_messages(result);
        if (result.read_failure)
            unreadable(result.path, *result.read_failure);
        if (result.row)
            print_out(json_line(row_json(kind, settings_.columns, *result.row)));
    }

  private:
    const InventorySettings& settings_;
};

std::unique_ptr<ListingRenderer> make_renderer(const InventorySettings& settings) {
    if (settings.report.format == Format::JSON)
        return std::make_unique<JsonListing>(settings);
    return std::make_unique<TextListing>(settings);
}

// The header, then the rows of the listed kinds in their print order, each object read by
// one of the pipeline's workers and its row written in turn by `renderer`. Returns whether an
// object got no row; with --strict, a listing of no object at all is reported as "No object
// was read." and counts as one.
bool print_listing(const ObjectLists& lists, const InventorySettings& settings,
                   const PipelineLimits& limits, ListingRenderer& renderer) {
    renderer.header();
    struct Entry {
        ObjectKind kind;
        const std::string* path;
    };
    std::vector<Entry> entries;
    auto add = [&](unsigned bit, ObjectKind kind, const std::vector<std::string>& paths) {
        if (settings.object_kinds & bit) {
            for (const std::string& path : paths)
                entries.push_back({kind, &path});
        }
    };
    add(LIST_DMS, ObjectKind::DATA_MODULE, lists.dms);
    add(LIST_PMS, ObjectKind::PUB_MODULE, lists.pms);
    add(LIST_COMMENTS, ObjectKind::COMMENT, lists.comments);
    add(LIST_IMFS, ObjectKind::ICN_METADATA, lists.imfs);
    bool rowless = false;
    if (entries.empty() && settings.report.strict) {
        print_error(TOOL_NAME, "No object was read.\n");
        return true;
    }
    ProgressLine progress(TOOL_NAME, settings.report.progress);
    bool read_failures = renderer.needs_read_failures();
    run_ordered<ObjectRow>(
        entries.size(), limits,
        [&](Worker& worker, size_t i) {
            const Entry& entry = entries[i];
            // An object that cannot be parsed gets no row, only libxml2's reasons.
            ObjectRow result = read_object_row(worker, entry.kind, *entry.path, settings.columns,
                                               settings.replace_control_chars);
            if (!read_failures)
                result.read_failure.reset();
            return result;
        },
        [&](size_t i, ObjectRow& result) {
            progress.update(i + 1, entries.size(), "listing");
            rowless = rowless || !result.row;
            renderer.row(entries[i].kind, result);
            return true;
        });
    return rowless;
}

int run_inventory(int argc, char** argv) {
    CommandLine<InventorySettings> line = parse_command_line(argc, argv);
    if (line.exit_status)
        return *line.exit_status;
    const InventorySettings& settings = line.settings;
    if (settings.columns == 0)
        return 0;
    // -p asks for the control characters of titles as they are, on a terminal too.
    if (!settings.replace_control_chars)
        StandardStreams::get().keep_control_chars();
    PipelineLimits limits;
    limits.jobs = settings.jobs;
    // Rows cost so little that two batches per worker ahead of the committer stalled every
    // worker whenever one was preempted on a busy machine (as for the reference lister).
    limits.window_batches = 16;

    ObjectLists lists;
    // A full list ends the run before anything reaches standard output.
    if (Result discovered = discover(lists, line.operands, settings.discovery); !discovered) {
        print_error(TOOL_NAME, "%s\n", discovered.reason().c_str());
        return 1;
    }
    std::unique_ptr<ListingRenderer> renderer = make_renderer(settings);
    // Under --strict an operand that cannot be read is a problem, named before the listing.
    bool unreadable = settings.report.strict && !lists.unreadable.empty();
    if (settings.report.strict) {
        for (const auto& [path, reason] : lists.unreadable) {
            print_error(TOOL_NAME, "Could not read %s: %s\n", shown_on_err(path).c_str(),
                        reason.c_str());
            renderer->unreadable(path, reason);
        }
    }
    // Comments stay in the order they were found.
    sort_paths(lists.dms);
    sort_paths(lists.pms);
    sort_paths(lists.imfs);
    select_objects(lists, settings, limits);
    bool rowless = print_listing(lists, settings, limits, *renderer);
    return settings.report.strict && (rowless || unreadable) ? 1 : 0;
}

} // namespace

int inventory_main(int argc, char** argv) {
    return run_with_checked_output(TOOL_NAME, run_inventory, argc, argv);
}

} // namespace pellux::inventory
