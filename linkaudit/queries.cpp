#include "linkaudit/queries.hpp"

#include "core/run/frame.hpp"
#include "core/run/output.hpp"
#include "linkaudit/linkaudit.hpp"

#include <deque>
#include <unordered_map>
#include <unordered_set>

namespace pellux::linkaudit {

QueryAnswers::QueryAnswers(const CheckerSettings& settings, const Registry& registry,
                           const ReferenceGraph& graph)
    : settings_(settings), graph_(graph),
      renderer_(make_query_renderer(settings, registry, graph)) {}

void QueryAnswers::begin() {
    if (settings_.query == Query::GRAPH)
        renderer_->graph_begin();
}

void QueryAnswers::take(TargetReport& report) {
    if (!report.checked)
        return;
    switch (settings_.query) {
    case Query::GRAPH:
        renderer_->graph_target(report);
        return;
    case Query::ORPHANS:
        // An object that only its own file cites is used by nothing else.
        cited_.resize(graph_.size());
        for (const ResolvedReference& ref : report.resolved) {
            for (uint32_t position : ref.cited) {
                if (graph_.node(position).file != report.path)
                    cited_[position] = true;
            }
        }
        return;
    case Query::CITED_BY:
    case Query::CLOSURE:
        citing_.push_back(report.path);
        references_.push_back(std::move(report.resolved));
        graphics_.push_back(std::move(report.graphics));
        return;
    case Query::NONE:
        return;
    }
}

bool QueryAnswers::asked_positions(std::vector<uint32_t>& positions, bool latest) const {
    bool all_found = true;
    std::vector<bool> taken(graph_.size());
    for (const std::string& object : settings_.query_objects) {
        bool without_issue = false;
        std::vector<uint32_t> found = graph_.find_object(object, without_issue);
        if (found.empty()) {
            StandardStreams::get().order_streams();
            print_error(TOOL_NAME, "No registered object is %s.\n", object.c_str());
            all_found = false;
        }
        // A delivery carries one issue of an object named without one: its latest.
        if (latest && without_issue)
            found = latest_issues(graph_, found);
        for (uint32_t position : found) {
            if (!taken[position])
                positions.push_back(position);
            taken[position] = true;
        }
    }
    return all_found;
}

bool QueryAnswers::finish() {
    std::vector<uint32_t> asked;
    bool all_found = true;
    switch (settings_.query) {
    case Query::GRAPH:
        renderer_->graph_end();
        break;
    case Query::ORPHANS:
        answer_orphans();
        break;
    case Query::CITED_BY:
        all_found = asked_positions(asked, false);
        answer_cited_by(asked);
        break;
    case Query::CLOSURE:
        all_found = asked_positions(asked, true);
        answer_closure(asked);
        break;
    case Query::NONE:
        break;
    }
    return all_found;
}

void QueryAnswers::answer_cited_by(const std::vector<uint32_t>& asked) {
    // Per asked object, the references that matched it: (target, reference) in commit order.
    std::unordered_map<uint32_t, std::vector<std::pair<size_t, size_t>>> citations;
    for (uint32_t position : asked)
        citations[position];
    for (size_t t = 0; t < references_.size(); ++t) {
        for (size_t r = 0; r < references_[t].size(); ++r) {
            for (uint32_t position : references_[t][r].cited) {
                auto found = citations.find(position);
                if (found != citations.end())
                    found->second.push_back({t, r});
            }
        }
    }
    size_t count = 0;
    for (uint32_t position : asked) {
        const GraphNode& cited = graph_.node(position);
        for (auto [t, r] : citations[position])
            renderer_->citation(t, citing_[t], references_[t][r], cited);
        count += citations[position].size();
        if (settings_.chains)
            answer_chains(position);
    }
    renderer_->cited_by_end(asked.size(), count);
}

// The chains walk the references backwards from the object, breadth first, so each
// publication module is reached by a shortest chain and a cycle ends the walk.
void QueryAnswers::answer_chains(uint32_t object) {
    // Per object, the targets whose references match it, with the line of the first one.
    std::unordered_map<uint32_t, std::vector<std::pair<size_t, long>>> citers;
    for (size_t t = 0; t < references_.size(); ++t) {
        for (const ResolvedReference& ref : references_[t]) {
            for (uint32_t position : ref.cited)
                citers[position].push_back({t, ref.line});
        }
    }
    struct Step {
        uint32_t toward; // the object this one cites on its way down to `object`
        long line;       // the line of that reference
    };
    std::unordered_map<uint32_t, Step> reached = {{object, {object, 0}}};
    std::deque<uint32_t> queue = {object};
    std::vector<uint32_t> publications;
    while (!queue.empty()) {
        uint32_t at = queue.front();
        queue.pop_front();
        for (auto [t, line] : citers[at]) {
            const std::vector<uint32_t>* objects = graph_.objects_of(citing_[t]);
            if (objects == nullptr)
                continue;
            for (uint32_t citer : *objects) {
                if (!reached.try_emplace(citer, Step{at, line}).second)
                    continue;
                if (graph_.node(citer).kind == Kind::PUB_MODULE)
                    publications.push_back(citer);
                queue.push_back(citer);
            }
        }
    }
    const GraphNode& cited = graph_.node(object);
    for (uint32_t publication : publications) {
        std::vector<std::string> chain;
        for (uint32_t at = publication; at != object; at = reached.at(at).toward)
            chain.push_back(graph_.node(at).file);
        chain.push_back(cited.file);
        renderer_->chain(chain, cited, reached.at(publication).line);
    }
}

// The closure follows the valid references of each file reached, breadth first from the
// roots; a reference that names no issue brings in the latest issue of each language it
// matches. A file is listed, and its references followed, once; the files of its graphics
// (with --check graphics) are reached with the objects it cites.
void QueryAnswers::answer_closure(const std::vector<uint32_t>& roots) {
    std::unordered_map<std::string, std::vector<size_t>> targets; // by file
    for (size_t t = 0; t < citing_.size(); ++t)
        targets[citing_[t]].push_back(t);
    std::vector<bool> reached(graph_.size());
    struct Reached {
        uint32_t position;           // an object's, unless
        const FoundGraphic* graphic; // a graphic's file
    };
    std::deque<Reached> queue;
    for (uint32_t root : roots) {
        reached[root] = true;
        queue.push_back({root, nullptr});
    }
    std::unordered_set<std::string> listed;
    std::vector<std::pair<size_t, size_t>> missing; // (target, reference)
    while (!queue.empty()) {
        Reached next = queue.front();
        queue.pop_front();
        if (next.graphic != nullptr) {
            GraphNode node;
            node.file = next.graphic->file;
            node.kind = Kind::GRAPHIC;
            node.code = next.graphic->icn;
            if (listed.insert(node.file).second)
                renderer_->object(node);
            continue;
        }
        const GraphNode& node = graph_.node(next.position);
        renderer_->object(node);
        if (!listed.insert(node.file).second)
            continue;
        for (size_t t : targets[node.file]) {
            for (size_t r = 0; r < references_[t].size(); ++r) {
                const ResolvedReference& ref = references_[t][r];
                if (ref.cited.empty())
                    missing.push_back({t, r});
                std::vector<uint32_t> brought =
                    ref.id.switches.with_issue ? ref.cited : latest_issues(graph_, ref.cited);
                for (uint32_t position : brought) {
                    if (!reached[position])
                        queue.push_back({position, nullptr});
                    reached[position] = true;
                }
            }
            for (const FoundGraphic& graphic : graphics_[t])
                queue.push_back({0, &graphic});
        }
    }
    for (auto [t, r] : missing)
        renderer_->missing(citing_[t], references_[t][r]);
    renderer_->closure_end(listed.size(), missing.size());
}

// Publication modules come last: they are usually the roots that nothing cites.
void QueryAnswers::answer_orphans() {
    cited_.resize(graph_.size());
    size_t objects = 0;
    for (bool publications : {false, true}) {
        for (size_t position = 0; position < graph_.size(); ++position) {
            const GraphNode& node = graph_.node(position);
            bool module = node.kind == Kind::DATA_MODULE || node.kind == Kind::PUB_MODULE;
            if (cited_[position] || !module || (node.kind == Kind::PUB_MODULE) != publications)
                continue;
            renderer_->object(node);
            ++objects;
        }
    }
    renderer_->orphans_end(objects);
}

} // namespace pellux::linkaudit
