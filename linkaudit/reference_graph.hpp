// The registered objects of a run as the queries show them (file, kind, code, issue,
// language, title), indexed by registry position and by file, and the lines of --graph in
// each of its formats. The workers render the lines; the committer prints them.
#pragma once

#include "core/run/json_output.hpp"
#include "core/run/report_options.hpp"
#include "core/xml/xml_handles.hpp"
#include "linkaudit/findings.hpp"
#include "linkaudit/reasons.hpp"
#include "linkaudit/registry.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace pellux::linkaudit {

// One registered object.
struct GraphNode {
    std::string file; // the source it was registered from, named as the run got it
    Kind kind = Kind::NONE;
    std::string code;                    // without issue and language, as reports print it
    std::optional<std::string> issue;    // "001-00"; none for external publications
    std::optional<std::string> language; // "en-US"
    std::string title;
    std::string full_code; // the code with its issue and language parts
};

// The node of `entry` (prepared from `address` of the source `file`); `address` is only read.
GraphNode graph_node(const RegistryEntry& entry, xmlNode* address, const std::string& file);

class ReferenceGraph {
  public:
    // Adds the node of the next registry position.
    void add(GraphNode node);

    size_t size() const { return nodes_.size(); }
    const GraphNode& node(size_t position) const { return nodes_[position]; }
    // The positions registered from the file named `file` (as the run got it), ascending;
    // null when none was.
    const std::vector<uint32_t>* objects_of(const std::string& file) const;

    // What a query's object names: the objects registered from that file (by name, or as
    // the same file under another name), else those whose code, with the issue and language
    // parts it names, equals `object` ("DMC-" and the other prefixes of file names left
    // out). `without_issue` tells whether the match was by a code naming no issue. Empty when
    // nothing matches.
    std::vector<uint32_t> find_object(const std::string& object, bool& without_issue) const;

  private:
    std::vector<GraphNode> nodes_;
    std::unordered_map<std::string, std::vector<uint32_t>> files_;
};

// Of `positions` (entries of one code), the latest issue of each language, in their order:
// what a reference or a query object that names no issue brings into a delivery.
std::vector<uint32_t> latest_issues(const ReferenceGraph& graph,
                                    const std::vector<uint32_t>& positions);

// The record of a registered object in the json forms: `type` ("node", "object"), file,
// kind, code, issue, language, title.
Json node_json(const GraphNode& node, const char* type);

// The lines of --graph in the run's format, which the workers render: a registered
// object's (json: a "node" record; dot: a node statement; text and html: none, as they show
// the edges only) and a target's edges, one per matched object and one for an invalid
// reference (with its reason, found in `registry`); in html the rows of the page's table,
// grouped as the target's. Made once per run; its functions only read, so every worker
// shares it.
class GraphLines {
  public:
    virtual ~GraphLines() = default;
    virtual std::string node(const GraphNode& node) const;
    virtual std::string edges(const TargetReport& report, const ReferenceGraph& graph,
                              const Registry& registry) const = 0;
};

// The lines of --graph in `format` (one of those --graph writes).
std::unique_ptr<const GraphLines> make_graph_lines(Format format);

// Why the invalid `ref` of the target `file` is invalid: its finding's reason for a kind that
// --check adds, else the nearest that `registry` tells.
InvalidReference explain(const ResolvedReference& ref, const std::string& file,
                         const Registry& registry);

// The DOT identifier of the node drawn for an unregistered target of the invalid `ref`.
std::string missing_node_id(const ResolvedReference& ref);
// The DOT statement of that node: dashed, in red, labelled with the code.
std::string missing_node_line(const ResolvedReference& ref);

// "CITING (Line N): KIND reference to CODE", CODE being the cited object's code with its
// issue and language: the line of one citation in --cited-by and --graph.
std::string citation_text(const std::string& citing, long line, const GraphNode& cited);

} // namespace pellux::linkaudit
