/*
 * Turns the answer to a query into output in the run's format. QueryAnswers makes one renderer
 * through make_query_renderer and calls it in commit order: for --graph a beginning, the targets
 * and an end, for the other queries the single results followed by a closing call with the counts.
 * The text, gnu, DOT and JSON renderers print as results arrive, keeping little beyond what they
 * need to avoid repeats. The html renderer prints nothing until that last call, because its
 * figures and sections depend on the whole answer; until then it gathers rows, list items and
 * picture edges in its fields.
 */
#include "linkaudit/query_renderer.hpp"

#include "core/run/frame.hpp"
#include "core/run/json_output.hpp"
#include "core/run/output.hpp"
#include "linkaudit/formats.hpp"
#include "linkaudit/html_report.hpp"
#include "linkaudit/linkaudit.hpp"
#include "linkaudit/reasons.hpp"
#include "linkaudit/reference_picture.hpp"

#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace pellux::linkaudit {
namespace {

// The files come in the order of the citing, from the publication module down to the object asked
// about: {"P.XML", "D.XML"} becomes "P.XML > D.XML".
std::string joined_files(const std::vector<std::string>& files) {
    std::string text;
    // An empty text is what marks the first file, so the separator goes before the later ones and
    // none is left at the end.
    for (const std::string& file : files)
        text += (text.empty() ? "" : " > ") + file;
    return text;
}

// The tool's own form: a line per citation and chain, the files of --closure and
// --orphans (each once), and the invalid references the closure meets on standard error.
class TextQueryRenderer : public QueryRenderer {
  public:
    explicit TextQueryRenderer(const CheckerSettings& settings) : settings_(settings) {}

    // The target's index, unnamed here, matters to the html page, which groups by it; a text line
    // carries the citing file itself.
    void citation(size_t, const std::string& citing, const ResolvedReference& ref,
                  const GraphNode& cited) override {
        print_out(citation_text(citing, ref.line, cited) + "\n");
    }
    // The indent sets a chain under the citation lines of its object, which answer_cited_by
    // renders just before that object's chains.
    void chain(const std::vector<std::string>& files, const GraphNode&, long) override {
        print_out("    chain: " + joined_files(files) + "\n");
    }
    void object(const GraphNode& node) override {
        // The closure announces an object before it looks whether its file was already listed, so
        // a file that holds two objects reached arrives here twice. The set keeps the second from
        // printing.
        if (listed_.insert(node.file).second)
            print_out(node.file + "\n");
    }
    void missing(const std::string& citing, const ResolvedReference& ref) override {
        // Quiet drops the message and nothing else: the closure still counts the reference, and
        // the result of finish() does not depend on it.
        if (settings_.quiet)
            return;
        // The listing goes to standard output and this message to standard error, so the streams
        // are put in order first, as asked_positions does before its own message.
        StandardStreams::get().order_streams();
        print_error(TOOL_NAME, "%s (Line %ld): invalid reference to %s %s.\n", citing.c_str(),
                    ref.line, kind_word(ref.id.kind), ref.id.bare.c_str());
    }

  private:
    // Held by reference, so the settings must outlive the renderer.
    const CheckerSettings& settings_;
    std::unordered_set<std::string> listed_; // the files named
};

// --cited-by in the gnu form: a note per citation and chain, at the citing line.
class GnuQueryRenderer final : public TextQueryRenderer {
  public:
    using TextQueryRenderer::TextQueryRenderer;

    // The file:line: note: form is the one editors and build tools parse to jump to a place. The
    // kind and the code are those of the object found, not those written in the reference.
    void citation(size_t, const std::string& citing, const ResolvedReference& ref,
                  const GraphNode& cited) override {
        print_out(citing + ":" + std::to_string(ref.line) + ": note: " + kind_word(cited.kind) +
                  " reference to " + cited.full_code + "\n");
    }
    // The line is that of the reference in the chain's first file, the publication module, to the
    // second file, so the note leads to where the chain starts. Taking front() is sound because
    // answer_chains ends each chain with the object's own file, so the list is not empty.
    void chain(const std::vector<std::string>& files, const GraphNode&, long line) override {
        print_out(files.front() + ":" + std::to_string(line) + ": note: chain " +
                  joined_files(files) + "\n");
    }
};

// --graph as one DOT graph: its head, the workers' statements, then a node for each code of
// which no object is registered.
class DotQueryRenderer final : public TextQueryRenderer {
  public:
    using TextQueryRenderer::TextQueryRenderer;

    // Opens the brace that graph_end closes; what is printed between the two must be DOT
    // statements. It runs before the first source is registered, so nothing here can depend on the
    // registry.
    void graph_begin() override {
        print_out("digraph references {\n  rankdir=LR;\n  node [fontname=\"Helvetica\", "
                  "fontsize=10];\n");
    }
    // The edges are printed at once, while the nodes of unregistered codes wait for graph_end. DOT
    // lets a node statement follow the edges that name the node, so the late lines still set its
    // look.
    void graph_target(const TargetReport& report) override {
        print_out(report.graph_lines);
        for (const ResolvedReference& ref : report.resolved) {
            // The order of the test matters: the id is noted only for a reference that matched
            // nothing. Three references to one unregistered code give one node line, kept at the
            // first of them.
            if (ref.cited.empty() && missing_ids_.insert(missing_node_id(ref)).second)
                missing_lines_.push_back(missing_node_line(ref));
        }
    }
    void graph_end() override {
        for (const std::string& line : missing_lines_)
            print_out(line);
        print_out("}\n");
    }

  private:
    // The nodes drawn for unregistered targets, in the order met.
    std::vector<std::string> missing_lines_;
    // The ids that already have a line. The lines stand in a vector beside this set because the
    // set has no stable order, and the output should follow the commit order.
    std::unordered_set<std::string> missing_ids_;
};

// JSON Lines: a record per citation, chain, object and invalid reference.
class JsonQueryRenderer final : public QueryRenderer {
  public:
    explicit JsonQueryRenderer(const Registry& registry) : registry_(registry) {}

    // Kind, code, issue and language are what the reference says; cited and cited_code tell which
    // object it matched. A reference that matches two of the objects asked about gives two records
    // that differ in those last two fields alone.
    void citation(size_t, const std::string& citing, const ResolvedReference& ref,
                  const GraphNode& cited) override {
        print_out(json_line(Json{{"type", "citation"},
                                 {"file", citing},
                                 {"line", ref.line},
                                 {"kind", kind_word(ref.id.kind)},
                                 {"code", ref.id.bare},
                                 {"issue", json_or_null(ref.id.issue)},
                                 {"language", json_or_null(ref.id.language)},
                                 {"cited", cited.file},
                                 {"cited_code", cited.full_code}}));
    }
    // The files stay a list from the publication module to the object, so a reader need not split
    // a joined text. The line of the first reference is not part of the record.
    void chain(const std::vector<std::string>& files, const GraphNode& cited, long) override {
        print_out(json_line(Json{{"type", "chain"},
                                 {"cited", cited.file},
                                 {"cited_code", cited.full_code},
                                 {"chain", files}}));
    }
    // One record per call, without the check for repeated files that the text form makes: two
    // objects in one file are two records.
    void object(const GraphNode& node) override { print_out(json_line(node_json(node, "object"))); }
    void missing(const std::string& citing, const ResolvedReference& ref) override {
        print_out(json_line(invalid_json(explain(ref, citing, registry_))));
    }

  private:
    // Needed to explain why a reference is invalid; held by reference, so it must outlive the
    // renderer.
    const Registry& registry_;
};

// The row of a registered object in the table of a query's page.
std::string object_row(const GraphNode& node) {
    // The six cells must keep the order of OBJECT_COLUMNS. An object without an issue or language
    // gets an empty cell, not a missing one, so the later cells stay under their headings.
    return "<tr class=\"finding\"><td class=\"file\">" + html_text(node.file) + "</td><td>" +
           kind_word(node.kind) + "</td><td class=\"code\">" + html_text(node.code) + "</td><td>" +
           html_text(node.issue.value_or("")) + "</td><td>" +
           html_text(node.language.value_or("")) + "</td><td>" + html_text(node.title) +
           "</td></tr>\n";
}

// Shared by --closure and --orphans. Its order is also relied on by table_style, which picks
// columns by number.
const std::vector<const char*> OBJECT_COLUMNS = {"File",  "Kind",     "Code",
                                                 "Issue", "Language", "Title"};

// The widths of the columns of each query's table, after the report page's.
const char* table_style(Query query) {
    // The selectors count columns from 1, so a change to a query's column list must be followed
    // here.
    switch (query) {
    case Query::CLOSURE:
    case Query::ORPHANS:
        // Column 1 is the file and column 3 the code. File names may break anywhere, since a long
        // name without spaces would otherwise widen the column.
        return "#findings-table th:nth-child(1) { width: 32%; }\n"
               "#findings-table th:nth-child(3) { width: 24%; }\n"
               "#findings-table td:nth-child(1) { white-space: normal; word-break: break-all; }\n";
    case Query::GRAPH:
    case Query::CITED_BY:
        // Column 6 is Cited in both tables; column 7 is State for --graph and Cited code for
        // --cited-by.
        return "#findings-table th:nth-child(6) { width: 24%; }\n"
               "#findings-table th:nth-child(7) { width: 18%; }\n"
               "tr.invalid td { color: var(--missing); }\n";
    case Query::NONE:
        break;
    }
    return "";
}

// The page's title and heading, and the name of its table's rows.
struct PageWords {
    // Used twice by print_page: as the page's heading and as the start of its title, before a
    // colon and the counts.
    const char* heading;
    const char* table; // the heading of the table
    const char* rows;
    // The option as typed, shown at the page's end together with the tool's name and --format
    // html.
    const char* option;
};

// The values fill PageWords by position: heading, table heading, name of the rows, option.
PageWords page_words(Query query) {
    switch (query) {
    case Query::GRAPH:
        return {"Reference graph", "References", "references", "--graph"};
    case Query::CITED_BY:
        return {"Where used", "Citations", "citations", "--cited-by"};
    case Query::CLOSURE:
        return {"What a publication needs", "The objects it reaches", "objects", "--closure"};
    case Query::ORPHANS:
        return {"What nothing uses", "The objects no other cites", "objects", "--orphans"};
    case Query::NONE:
        break;
    }
    // Empty strings and not null pointers, as print_page builds a std::string from some of these
    // fields, which a null pointer does not allow.
    return {"", "", "", ""};
}

// The answer as one html page, written whole at the end from the report page's pieces: its
// figures, the filtered table of its rows, and what tells more of them (the chains, what the
// closure cites that is not there, the picture of the graph).
class HtmlQueryRenderer final : public QueryRenderer {
  public:
    HtmlQueryRenderer(const CheckerSettings& settings, const Registry& registry,
                      const ReferenceGraph& graph)
        : settings_(settings), registry_(registry), graph_(graph) {}

    // For this format the target's graph_lines are rows of the table, so they join rows_ as they
    // are; the picture is built separately from the resolved references.
    void graph_target(const TargetReport& report) override {
        rows_ += report.graph_lines;
        take_picture(report);
    }
    void graph_end() override;

    // The row is finished here but kept apart from rows_, because the head of its group shows a
    // count that is known only once the group is complete. The seven cells follow the column list
    // in cited_by_end.
    void citation(size_t target, const std::string& citing, const ResolvedReference& ref,
                  const GraphNode& cited) override {
        citations_.push_back(
            {target, citing,
             "<tr class=\"finding\"><td class=\"n\">" + std::to_string(ref.line) + "</td><td>" +
                 kind_word(ref.id.kind) + "</td><td class=\"code\">" + html_text(ref.id.bare) +
                 "</td><td>" + html_text(ref.id.issue.value_or("")) + "</td><td>" +
                 html_text(ref.id.language.value_or("")) + "</td><td class=\"file\">" +
                 html_text(cited.file) + "</td><td class=\"code\">" + html_text(cited.full_code) +
                 "</td></tr>\n"});
    }
    // Chains and invalid references can share items_ because a run answers one query: --cited-by
    // fills it here, --closure through missing().
    void chain(const std::vector<std::string>& files, const GraphNode&, long) override {
        items_ += "<li><span class=\"file\">" + html_text(joined_files(files)) + "</span></li>\n";
    }
    void cited_by_end(size_t asked, size_t citations) override;

    // Each object gets a row, even when its file already has one, while the Files figure of
    // closure_end counts files. The rows can therefore outnumber that figure.
    void object(const GraphNode& node) override { rows_ += object_row(node); }
    void missing(const std::string& citing, const ResolvedReference& ref) override {
        items_ += "<li><span class=\"file\">" + html_text(citing) + "</span> (line " +
                  std::to_string(ref.line) +
                  "): " + html_text(invalid_message(explain(ref, citing, registry_))) + "</li>\n";
    }
    void closure_end(size_t files, size_t invalid) override;
    void orphans_end(size_t objects) override;

  private:
    // --graph: the target's edges for the picture.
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

    const CheckerSettings& settings_;
    const Registry& registry_;
    const ReferenceGraph& graph_;
    std::string rows_;  // the rows of the page's table
    std::string items_; // the list items of the chains, or of what the closure misses
    // --cited-by: the rows of the citations, with their targets.
    struct Citation {
        // The target's place in commit order; grouping compares this index and not the file name.
        size_t target;
        std::string citing;
        std::string row;
    };
    std::vector<Citation> citations_;
    // --graph: the picture's edges and the nodes past the registered objects (unregistered
    // codes and citing files), by their DOT ids.
    std::vector<GraphPictureEdge> picture_edges_;
    // The node at place i here has the number graph_.size() + i in the edges. This holds only
    // while the graph does not grow, which is why targets are taken once the registry is complete.
    std::vector<GraphPictureNode> picture_extra_;
    // Maps a key to that node number: "file " and the path for a citing file, the missing_node_id
    // for an unregistered code.
    std::unordered_map<std::string, size_t> picture_extra_ids_;
};

size_t HtmlQueryRenderer::picture_node_of(const std::string& path) {
    // A file that holds several objects is drawn as its first, so all its references leave from
    // that one node.
    if (const std::vector<uint32_t>* objects = graph_.objects_of(path))
        return objects->front();
    // The number is worked out before the insertion and dropped if the key exists. With 10
    // registered objects and 2 extra nodes, a new file gets 12 and must be pushed as the third
    // extra node at once, or number and place would part.
    auto [at, added] =
        picture_extra_ids_.try_emplace("file " + path, graph_.size() + picture_extra_.size());
    if (added)
        picture_extra_.push_back({{path}, target_model_ident_code(path), path, Kind::NONE, false});
    return at->second;
}

// Adds the target's references as edges between node numbers; registered objects use their
// registry position as the number.
void HtmlQueryRenderer::take_picture(const TargetReport& report) {
    // Leaving before picture_node_of keeps a file that holds no registered object and cites
    // nothing out of the picture.
    if (report.resolved.empty())
        return;
    size_t from = picture_node_of(report.path);
    for (const ResolvedReference& ref : report.resolved) {
        // A reference that matches three objects gives three edges, so the page's References
        // figure, which counts edges, can be higher than the number of references written.
        for (uint32_t position : ref.cited)
            picture_edges_.push_back({from, position, true});
        if (!ref.cited.empty())
            continue;
        // References to the same unregistered code from different files share one node, but each
        // still adds an edge of its own.
        auto [at, added] = picture_extra_ids_.try_emplace(missing_node_id(ref),
                                                          graph_.size() + picture_extra_.size());
        if (added)
            picture_extra_.push_back(
                {{ref.id.code}, model_ident_code(ref.id.kind, ref.id.bare), "", ref.id.kind, true});
        picture_edges_.push_back({from, at->second, false});
    }
}

// Expects rows_ to bring its own tbody elements, as only the table is closed here. The caller must
// have finished rows_ before the call.
void HtmlQueryRenderer::print_page(const std::string& title,
                                   const std::vector<std::pair<const char*, size_t>>& figures,
                                   const std::vector<const char*>& columns,
                                   const std::string& sections) const {
    PageWords words = page_words(settings_.query);
    std::string page = page_head(std::string(words.heading) + ": " + title, words.heading,
                                 table_style(settings_.query));
    page += "<section id=\"glance\">\n<dl class=\"figures\">\n";
    for (const auto& [name, value] : figures)
        page += page_figure(name, value);
    page += "</dl>\n</section>\n";
    // The graph's picture comes before its table; the other sections tell more of the rows.
    bool before = settings_.query == Query::GRAPH;
    if (before)
        page += sections;
    page += "<section id=\"findings\">\n<h2>" + std::string(words.table) + "</h2>\n";
    // An empty answer gets a sentence instead of a table with headings alone, which is why the
    // callers leave an empty rows_ without a tbody.
    if (rows_.empty()) {
        page += "<p>Nothing to list.</p>\n";
    } else {
        // Compared as string_view because comparing the two pointers would compare addresses. The
        // list must have at least one column.
        bool numeric = std::string_view(columns.front()) == "Line";
        page += filtered_table_head(columns, numeric, "code, file name...") + rows_ + "</table>\n";
    }
    page += "</section>\n";
    if (!before)
        page += sections;
    page += page_end(std::string(TOOL_NAME) + " " + words.option + " --format html", words.rows);
    // The page goes out in one piece, and nothing of it is printed earlier.
    print_out(page);
}

// Puts the nodes in the order that the edges' numbers assume: the registered objects by position,
// then picture_extra_. Another order would connect the wrong nodes.
void HtmlQueryRenderer::graph_end() {
    std::vector<GraphPictureNode> nodes;
    nodes.reserve(graph_.size() + picture_extra_.size());
    size_t missing = 0;
    for (size_t position = 0; position < graph_.size(); ++position) {
        const GraphNode& node = graph_.node(position);
        nodes.push_back({{node.full_code, node.title},
                         model_ident_code(node.kind, node.code),
                         node.file,
                         node.kind,
                         false});
    }
    for (const GraphPictureNode& node : picture_extra_) {
        nodes.push_back(node);
        // Adds 1 for an unregistered code and 0 for a citing file that merely has no registered
        // object, so the figure counts codes alone.
        missing += node.missing;
    }
    size_t invalid = 0;
    // Counts edges and not codes: five references to one unregistered code give 5 here and 1 in
    // missing.
    for (const GraphPictureEdge& edge : picture_edges_)
        invalid += !edge.valid;
    bool grouped = false;
    std::string picture = "<section id=\"picture\">\n<h2>The picture</h2>\n<p class=\"note\">Each "
                          "registered object in a group of its model identification code, with "
                          "an arrow to each object its references match; invalid references in "
                          "red, a dashed code is one of which no object is registered.";
    // Has to run before the note is completed, since it sets grouped when the nodes are too many
    // to draw singly.
    std::string dot = reference_graph_dot(nodes, picture_edges_, MAX_PICTURE_NODES, grouped);
    if (grouped)
        picture += " The picture would have " + std::to_string(nodes.size()) + " nodes, past the " +
                   std::to_string(MAX_PICTURE_NODES) +
                   " that can still be read: only the groups are drawn, with the number of "
                   "objects and codes in each.";
    // The parentheses are needed: + binds tighter than ?:, so without them the whole text so far
    // would become part of the condition.
    picture += "</p>\n" +
               (nodes.empty() ? std::string("<p>Nothing to draw.</p>\n") : picture_html(dot)) +
               "</section>\n";
    print_page(std::to_string(graph_.size()) + " objects, " +
                   std::to_string(picture_edges_.size()) + " references",
               {{"Objects registered", graph_.size()},
                {"References", picture_edges_.size()},
                {"Invalid references", invalid},
                {"Unregistered codes", missing}},
               {"Line", "Kind", "Code", "Issue", "Language", "Cited", "State"}, picture);
}

// Citations arrive object by object. Targets 0, 0, 2 for one object and 2, 1 for the next make
// three groups: 0 twice, 2 twice and 1 once. A target that returns after another one starts a new
// group, and the rows still tell the objects apart by their Cited cell.
void HtmlQueryRenderer::cited_by_end(size_t asked, size_t citations) {
    // Consecutive citations of one file in one group.
    for (size_t i = 0; i < citations_.size();) {
        size_t end = i;
        while (end < citations_.size() && citations_[end].target == citations_[i].target)
            ++end;
        // The head opens the tbody that is closed after the rows, and takes the number of rows in
        // the group. The loop below moves i on to end, so the outer loop has no step of its own.
        rows_ += html_group_head(citations_[i].citing, end - i);
        for (; i < end; ++i)
            rows_ += citations_[i].row;
        rows_ += "</tbody>\n";
    }
    // Stays empty without --chains, and the page then ends with its table.
    std::string sections;
    if (settings_.chains)
        sections = "<section id=\"chains\">\n<h2>Chains</h2>\n<p class=\"note\">The publication "
                   "modules through which each object is reached, each by a shortest chain.</p>\n" +
                   (items_.empty() ? std::string("<p>No publication module reaches it.</p>\n")
                                   : "<ul class=\"chains\">\n" + items_ + "</ul>\n") +
                   "</section>\n";
    print_page(std::to_string(citations) + " citations of " + std::to_string(asked) + " objects",
               {{"Objects asked", asked}, {"Citations", citations}},
               {"Line", "Kind", "Code", "Issue", "Language", "Cited", "Cited code"}, sections);
}

void HtmlQueryRenderer::closure_end(size_t files, size_t invalid) {
    // The object rows have no groups, so a single tbody takes them all.
    if (!rows_.empty())
        rows_ = "<tbody>\n" + rows_ + "</tbody>\n";
    // Unlike the chains, this section is always shown, so that a closure with nothing invalid says
    // so.
    std::string sections =
        "<section id=\"missing\">\n<h2>What it cites that is not there</h2>\n" +
        (items_.empty() ? std::string("<p>Nothing: every reference it follows is valid.</p>\n")
                        : "<ul class=\"missing\">\n" + items_ + "</ul>\n") +
        "</section>\n";
    print_page(std::to_string(files) + " files",
               {{"Files", files}, {"Invalid references", invalid}}, OBJECT_COLUMNS, sections);
}

void HtmlQueryRenderer::orphans_end(size_t objects) {
    if (!rows_.empty())
        rows_ = "<tbody>\n" + rows_ + "</tbody>\n";
    print_page(std::to_string(objects) + " objects", {{"Objects nothing uses", objects}},
               OBJECT_COLUMNS, "");
}

} // namespace

// The default for formats with nothing to add: the lines the target's report already carries are
// passed on in commit order. The DOT and html renderers replace it.
void QueryRenderer::graph_target(const TargetReport& report) {
    print_out(report.graph_lines);
}

std::unique_ptr<QueryRenderer> make_query_renderer(const CheckerSettings& settings,
                                                   const Registry& registry,
                                                   const ReferenceGraph& graph) {
    // Without a query there is no renderer. QueryAnswers may hold the null pointer because it uses
    // its renderer only in the branches of an actual query.
    if (settings.query == Query::NONE)
        return nullptr;
    switch (settings.report.format) {
    case Format::JSON:
        return std::make_unique<JsonQueryRenderer>(registry);
    case Format::HTML:
        return std::make_unique<HtmlQueryRenderer>(settings, registry, graph);
    case Format::GNU:
        return std::make_unique<GnuQueryRenderer>(settings);
    case Format::DOT:
        return std::make_unique<DotQueryRenderer>(settings);
    case Format::TEXT:
    case Format::GITHUB:
    case Format::SARIF:
        // These formats have no query form of their own and get the plain text one.
        break;
    }
    return std::make_unique<TextQueryRenderer>(settings);
}

} // namespace pellux::linkaudit
