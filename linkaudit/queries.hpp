// The committer's side of the queries over a run's resolved references (--cited-by with
// --chains, --graph, --closure, --orphans): what each keeps of the checked targets, in commit
// order, and the answer it prints once the last target is checked.
#pragma once

#include "linkaudit/findings.hpp"
#include "linkaudit/reference_graph.hpp"
#include "linkaudit/reference_picture.hpp"
#include "linkaudit/registry.hpp"
#include "linkaudit/settings.hpp"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pellux::linkaudit {

class QueryAnswers {
  public:
    // Reads `settings`, `registry` and `graph`, which must outlive it.
    QueryAnswers(const CheckerSettings& settings, const Registry& registry,
                 const ReferenceGraph& graph);

    // Before the first source is registered: the head of a dot graph.
    void begin();

    // What the query keeps of one target's report (its resolved references), in commit
    // order, once the registry is complete; --graph prints its lines (in html keeps them for
    // the page).
    void take(TargetReport& report);

    // After the last target: prints the answer. False when an object the query names is not
    // registered, which has been reported.
    bool finish();

  private:
    void answer_cited_by(const std::vector<uint32_t>& asked);
    // Prints the chains of `object`; in html gives them as the items of a list.
    std::string print_chains(uint32_t object);
    void answer_closure(const std::vector<uint32_t>& roots);
    void answer_orphans();
    void answer_graph_page();
    // --graph --format html: the target's edges for the picture.
    void take_picture(const TargetReport& report);
    // The picture's node of the citing file `path`: its first registered object, or a node of
    // its own.
    size_t picture_node_of(const std::string& path);
    // The html page of the answer: `title` after the heading, its `figures`, the table of
    // `columns` whose rows are `rows_`, and `sections` after it (for --graph, its picture,
    // before it).
    void print_page(const std::string& title,
                    const std::vector<std::pair<const char*, size_t>>& figures,
                    const std::vector<const char*>& columns, const std::string& sections) const;
    bool html() const { return settings_.report.format == Format::HTML; }
    // The positions the query's objects name, each once; false when one names nothing.
    bool asked_positions(std::vector<uint32_t>& positions, bool latest) const;

    const CheckerSettings& settings_;
    const Registry& registry_;
    const ReferenceGraph& graph_;
    // The checked targets in commit order and their references (not for --graph and
    // --orphans, which need none of them afterwards).
    std::vector<std::string> citing_;
    std::vector<std::vector<ResolvedReference>> references_;
    std::vector<std::vector<FoundGraphic>> graphics_; // --closure: their graphics' files
    // --orphans: per registry position, whether another object's reference matched it.
    std::vector<bool> cited_;
    // --graph --format dot: the nodes drawn for unregistered targets, in the order met.
    std::vector<std::string> missing_lines_;
    std::unordered_set<std::string> missing_ids_;
    // In html: the rows of the page's table, and for --graph the picture's edges and the nodes
    // past the registered objects (unregistered codes and citing files), by their DOT ids.
    std::string rows_;
    std::vector<GraphPictureEdge> picture_edges_;
    std::vector<GraphPictureNode> picture_extra_;
    std::unordered_map<std::string, size_t> picture_extra_ids_;
};

} // namespace pellux::linkaudit
