// The checker's html report: the page made from the example CSDB, hostile names and titles,
// the escaping of text, the picture's groups and the model identification codes. The
// browser test (html_browser_test.sh) opens the pages for real.
#include "linkaudit/html_report.hpp"
#include "tests/linkaudit_fixtures.hpp"

#include <cstdlib>

using namespace pellux::test;
using namespace pellux::test::la;
using pellux::Expected;
using pellux::linkaudit::html_text;
using pellux::linkaudit::HtmlReport;
using pellux::linkaudit::InvalidReference;
using pellux::linkaudit::Kind;

namespace {

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

std::vector<std::string> example_objects(const TempDir& dir) {
    dir.copy_from(PELLUX_EXAMPLES_DIR);
    std::vector<std::string> names{"-e", "--format=html", "--"};
    for (const std::string& name : dir.list()) {
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".XML") == 0)
            names.push_back(name);
    }
    return names;
}

// The mark of the publication tree's reference to `code`.
std::string tree_mark(const std::string& mark, const std::string& code) {
    return "<span class=\"mark\">" + mark + "</span><span class=\"code\">" + code + "</span>";
}

} // namespace

// One row per invalid reference, grouped by target; the trees mark what -u would change,
// and after the update nothing is stale any more. Nothing in the page is fetched.
TEST(LinkauditHtml, PageOfTheExamples) {
    TempDir dir;
    std::vector<std::string> args = example_objects(dir);
    pellux::test::Run r = linkaudit(dir, args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("<!DOCTYPE html>\n", 0), 0u);
    EXPECT_EQ(r.out.substr(r.out.size() - 8), "</html>\n");
    EXPECT_EQ(count_of(r.out, "<tr class=\"finding\">"), 6u);
    EXPECT_EQ(count_of(r.out, "<tbody data-target="), 6u);
    for (const char* fetch : {" src=", " href=", "url(", "@import", "<link", "<iframe"})
        EXPECT_EQ(count_of(r.out, fetch), 0u) << fetch;
    EXPECT_EQ(count_of(r.out, "<svg"), 3u); // two charts and the picture
    EXPECT_NE(r.out.find("<title>Reference check: 6 invalid references in 6 targets</title>"),
              std::string::npos);
    for (const std::string& mark :
         {tree_mark("stale date", "WREN-A-29-00-00-00A-040A-D"),
          // In the older vocabulary, which an update would write in the reference's own.
          tree_mark("valid", "WREN-A-12-10-00-00A-310A-A"),
          tree_mark("valid", "WREN-A-24-00-00-00A-040A-D"),
          tree_mark("missing", "WREN-WRN01-00003-00"), tree_mark("missing", "UN UN 38.3")})
        EXPECT_NE(r.out.find(mark), std::string::npos) << mark;

    std::vector<std::string> update(args.begin() + 3, args.end());
    update.insert(update.begin(), {"-e", "-u", "-q", "--keep-format", "--"});
    ASSERT_EQ(linkaudit(dir, update).status, 0);
    r = linkaudit(dir, args);
    EXPECT_EQ(count_of(r.out, "<span class=\"mark\">stale"), 0u);
    EXPECT_NE(r.out.find(tree_mark("valid", "WREN-A-29-00-00-00A-040A-D")), std::string::npos);
}

// Each reference of an entry is marked by what -u would change in it, and the entries nest
// as the module nests them.
TEST(LinkauditHtml, TreesMarkWhatAnUpdateWouldChange) {
    TempDir dir;
    dir.write("DMC-EX.XML", data_module(Module().title("Module").year("2020")));
    std::string entries =
        "<pmEntry><pmEntryTitle>Outer</pmEntryTitle>" +
        dm_ref("040", "", dm_items("Module", "2020")) +
        "<pmEntry><pmEntryTitle>Inner</pmEntryTitle>" + dm_ref("040", "", dm_items("Old", "2020")) +
        dm_ref("040", "", dm_items("Module", "2019")) + dm_ref("040", "", dm_items("Old", "2019")) +
        dm_ref("040") + dm_ref("099") + "</pmEntry></pmEntry>";
    dir.write("PMC-EX.XML", pub_module("00001", "Manual", "2020", entries));
    pellux::test::Run r = linkaudit(dir, {"--format=html", "DMC-EX.XML", "PMC-EX.XML"});
    ASSERT_EQ(r.status, 0) << r.err;
    size_t at = r.out.find("<section id=\"publications\">");
    ASSERT_NE(at, std::string::npos);
    std::string trees = r.out.substr(at);
    EXPECT_NE(trees.find("Manual: 2 valid, 3 stale, 1 missing"), std::string::npos) << trees;
    const std::string module = code("040");
    size_t last = 0;
    for (const std::string& mark :
         {std::string("<span class=\"entry\">Outer</span>"), tree_mark("valid", module),
          std::string("<span class=\"entry\">Inner</span>"), tree_mark("stale title", module),
          tree_mark("stale date", module), tree_mark("stale title, date", module),
          tree_mark("valid", module), tree_mark("missing", code("099"))}) {
        size_t found = trees.find(mark, last);
        EXPECT_NE(found, std::string::npos) << mark;
        last = found == std::string::npos ? last : found + 1;
    }
}

// File names, codes and titles that hold markup show as text wherever the page has them
// (findings, charts, worst targets, picture, trees): the page's one script stays its only one.
TEST(LinkauditHtml, HostileNamesAndTitlesStayText) {
    TempDir dir;
    std::string hostile_model = "&lt;b onclick=&quot;x()&quot;&gt;";
    dir.write("DMC-<script>alert(1)<script>.XML",
              data_module(Module().content(dm_ref("041", "", "", hostile_model))));
    dir.write("PMC-<img src=x onerror=alert(2)>.XML",
              pub_module("00001", "&lt;script&gt;alert(3)&lt;/script&gt;", "2020",
                         "<pmEntry><pmEntryTitle>&lt;iframe src=x&gt;</pmEntryTitle>" +
                             dm_ref("040", "", dm_items("&lt;img src=y&gt;", "2020")) +
                             dm_ref("099") + "</pmEntry>"));
    pellux::test::Run r =
        linkaudit(dir, {"--format", "html", "--", "DMC-<script>alert(1)<script>.XML",
                        "PMC-<img src=x onerror=alert(2)>.XML"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(count_of(r.out, "<script"), 1u);
    for (const char* markup : {"<img", "<iframe", "<b "})
        EXPECT_EQ(count_of(r.out, markup), 0u) << markup;
    for (const char* text :
         {"&lt;script&gt;alert(1)&lt;script&gt;.XML", "&lt;img src=x onerror=alert(2)&gt;.XML",
          "&lt;script&gt;alert(3)&lt;/script&gt;", "&lt;iframe src=x&gt;", "&lt;img src=y&gt;"})
        EXPECT_NE(r.out.find(text), std::string::npos) << text;
    // The worst targets, the findings and the picture (Graphviz escapes its own text).
    EXPECT_GE(count_of(r.out, "&lt;script&gt;alert(1)&lt;script&gt;.XML"), 3u);
    EXPECT_GE(count_of(r.out, "&lt;b onclick=&quot;x()&quot;&gt;"), 2u);
}

// The files that could not be read are named on the page with their reasons, each once, in
// the order met.
TEST(LinkauditHtml, UnreadableFilesAreNamed) {
    TempDir dir;
    dir.write("DMC-EX.XML", data_module(Module()));
    dir.write("DMC-<i>cut</i>.XML", "<dmodule><content>");
    pellux::test::Run r = linkaudit(dir, {"--format", "html", "--", "DMC-<i>cut</i>.XML",
                                          "DMC-EX.XML", "DMC-NONE.XML", "DMC-<i>cut</i>.XML"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("<dt>Files unreadable or not well-formed</dt><dd>2</dd>"),
              std::string::npos);
    size_t cut = r.out.find("<li><span class=\"code\">DMC-&lt;i&gt;cut&lt;/i&gt;.XML</span>: ");
    size_t none = r.out.find("<li><span class=\"code\">DMC-NONE.XML</span>: No such file or "
                             "directory</li>");
    EXPECT_NE(cut, std::string::npos);
    EXPECT_NE(none, std::string::npos);
    EXPECT_LT(cut, none);
    EXPECT_EQ(count_of(r.out, "DMC-&lt;i&gt;cut&lt;/i&gt;.XML"), 1u);
    EXPECT_EQ(count_of(r.out, "<i>"), 0u);
}

TEST(LinkauditHtml, TextEscapes) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain DMC-A.XML", "plain DMC-A.XML"},
        {"<a href=\"x\">'&'</a>", "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;"},
        {"tab\tline\nend", "tab\tline\nend"},
        {std::string("nul\0bell\x07\x7f", 10), "nul\xEF\xBF\xBD"
                                               "bell\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x9A\x81",
         "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x9A\x81"},
        // Latin-1, a cut sequence, an overlong slash, a surrogate, past U+10FFFF.
        {"caf\xE9", "caf\xEF\xBF\xBD"},
        {"\xE2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& [text, html] : cases)
        EXPECT_EQ(html_text(text), html) << text;
}

// Past the limit the picture draws one node per group and says so on the page.
TEST(LinkauditHtml, PictureGroupsPastItsLimit) {
    auto page = [](size_t max_nodes) {
        HtmlReport report;
        for (const char* file : {"DMC-AA-A-00-00-00-00A-040A-D_001-00_EN-US.XML",
                                 "DMC-AA-A-00-00-00-00A-041A-D_001-00_EN-US.XML",
                                 "DMC-BB-A-00-00-00-00A-040A-D_001-00_EN-US.XML"}) {
            for (const char* code : {"CC-A-00-00-00-00A-040A-D", "CC-A-00-00-00-00A-041A-D"}) {
                InvalidReference ref;
                ref.file = file;
                ref.line = 3;
                ref.kind = Kind::DATA_MODULE;
                ref.code = code;
                report.add(ref);
            }
        }
        pellux::linkaudit::RunSummary summary;
        summary.invalid_references = 6;
        summary.targets_with_invalid = 3;
        return report.finish(summary, {}, max_nodes);
    };
    // Graphviz writes each "-" of its text as "&#45;".
    const std::string drawn = ">DMC&#45;BB&#45;A&#45;00&#45;00&#45;00&#45;00A&#45;040A&#45;D_001&#"
                              "45;00_EN&#45;US.XML</text>";
    std::string whole = page(5);
    EXPECT_EQ(whole.find("only the groups are drawn"), std::string::npos);
    EXPECT_NE(whole.find(drawn), std::string::npos);
    std::string grouped = page(4);
    EXPECT_NE(grouped.find("The picture would have 5 nodes, past the 4 that can still be read: "
                           "only the groups are drawn"),
              std::string::npos);
    EXPECT_NE(grouped.find(">2 targets</text>"), std::string::npos);
    EXPECT_NE(grouped.find(">2 codes</text>"), std::string::npos);
    EXPECT_EQ(grouped.find(drawn), std::string::npos);
    EXPECT_EQ(count_of(grouped, "<tr class=\"finding\">"), 6u);
}

TEST(LinkauditHtml, ModelIdentCodes) {
    using pellux::linkaudit::model_ident_code;
    using pellux::linkaudit::target_model_ident_code;
    EXPECT_EQ(model_ident_code(Kind::DATA_MODULE, "WREN-A-00-00-00-00A-040A-D"), "WREN");
    EXPECT_EQ(model_ident_code(Kind::DATA_MODULE, "WREN-A-29-00-00-00A-040A-D-H10A"), "WREN");
    EXPECT_EQ(model_ident_code(Kind::DATA_MODULE, "WRNTR-TRN01-WREN-A-29-10-00-00A-520A-T"),
              "WREN");
    EXPECT_EQ(model_ident_code(Kind::DATA_MODULE, "WRNTR-TRN01-WREN-A-29-10-00-00A-520A-T-T12C"),
              "WREN");
    EXPECT_EQ(model_ident_code(Kind::PUB_MODULE, "WREN-WRN01-00003-00"), "WREN");
    EXPECT_EQ(model_ident_code(Kind::PUB_MODULE, "EXT-PROD-WREN-WRN01-00003-00"), "WREN");
    EXPECT_EQ(model_ident_code(Kind::EXTERNAL_PUB, "UN UN 38.3"), "external publications");
    EXPECT_EQ(model_ident_code(Kind::DATA_MODULE, "(null)"), "(null)");
    EXPECT_EQ(target_model_ident_code("a/b/DMC-WREN-A-00-00-00-00A-040A-D_002-00_EN-US.XML"),
              "WREN");
    EXPECT_EQ(
        target_model_ident_code("DME-WRNTR-TRN01-WREN-A-29-10-00-00A-520A-T-T12C_001-00_EN-US.XML"),
        "WREN");
    EXPECT_EQ(target_model_ident_code("PMC-WREN-WRN01-00002-00_001-00_EN-US.XML"), "WREN");
    EXPECT_EQ(target_model_ident_code("COM-WREN-WRN03-2026-00001-Q_EN-US.XML"), "WREN");
    EXPECT_EQ(target_model_ident_code("TEST23-Descript.XML"), "other");
    EXPECT_EQ(target_model_ident_code("DMC-.XML"), "other");
}

// The picture of the whole graph: unregistered codes dashed, invalid references red, the
// references between two nodes drawn once with their count; past the limit the groups.
TEST(LinkauditHtml, GraphPictureAndItsGroups) {
    using pellux::linkaudit::GraphPictureEdge;
    using pellux::linkaudit::GraphPictureNode;
    const std::vector<GraphPictureNode> nodes = {
        {{"AA-A-00-00-00-00A-040A-D_001-00_EN-US", "One"},
         "AA",
         "DMC-A.XML",
         Kind::DATA_MODULE,
         false},
        {{"AA-WRN01-00001-00_001-00_EN-US"}, "AA", "PMC-P.XML", Kind::PUB_MODULE, false},
        {{"BB-A-00-00-00-00A-999A-D"}, "BB", "", Kind::DATA_MODULE, true},
    };
    const std::vector<GraphPictureEdge> edges = {{1, 0, true}, {1, 0, true}, {0, 2, false}};
    bool grouped = true;
    std::string whole = pellux::linkaudit::reference_graph_dot(nodes, edges, 3, grouped);
    EXPECT_FALSE(grouped);
    for (const char* part :
         {"n0 [label=\"AA-A-00-00-00-00A-040A-D_001-00_EN-US\\nOne\", tooltip=\"DMC-A.XML\", "
          "shape=box];",
          "n1 [label=\"AA-WRN01-00001-00_001-00_EN-US\", tooltip=\"PMC-P.XML\", shape=folder];",
          "n2 [label=\"BB-A-00-00-00-00A-999A-D\", style=\"rounded,dashed\", color=\"#c0392b\"];",
          "n1 -> n0 [penwidth=1, xlabel=\"2\"", "n0 -> n2 [color=\"#c0392b\"];"})
        EXPECT_NE(whole.find(part), std::string::npos) << part;
    std::string groups = pellux::linkaudit::reference_graph_dot(nodes, edges, 2, grouped);
    EXPECT_TRUE(grouped);
    for (const char* part : {"n0 [label=\"AA\\n2 objects\", shape=box];",
                             "n1 [label=\"BB\\n1 unregistered code\", style=\"rounded,dashed\"",
                             "n0 -> n0 [penwidth=1, xlabel=\"2\"", "n0 -> n1 [color=\"#c0392b\"];"})
        EXPECT_NE(groups.find(part), std::string::npos) << part;
    EXPECT_EQ(groups.find("DMC-A.XML"), std::string::npos);
}

// The picture is laid out from its DOT alone: what was allocated and freed before (which
// differs between runs and with the number of workers) changes neither the order of its
// clusters, which stay in the order the DOT gives them, nor any coordinate. Freeing blocks
// the size of Graphviz's interned names in the order they were taken makes the next ones
// come back in falling addresses, which reordered the clusters when their numbers were made
// from those addresses.
TEST(LinkauditHtml, PictureIsLaidOutFromItsDotAlone) {
    std::string dot = "digraph g {\n";
    for (int i = 0; i < 12; ++i) {
        std::string n = std::to_string(i);
        dot += "subgraph cluster_" + n + " {\nlabel=\"group " + n + "\";\nn" + n + "a; n" + n +
               "b;\n}\n";
        if (i > 0)
            dot += "n" + std::to_string(i - 1) + "a -> n" + n + "b;\n";
    }
    dot += "}\n";
    Expected<std::string> first = pellux::linkaudit::render_svg(dot);
    ASSERT_TRUE(first) << first.reason();
    size_t at = 0;
    for (int i = 0; i < 12; ++i) {
        at = first->find("<title>cluster_" + std::to_string(i) + "</title>", at);
        ASSERT_NE(at, std::string::npos) << "cluster_" << i << " out of order";
    }
    for (size_t size : {24u, 40u, 48u, 64u, 96u}) {
        std::vector<void*> blocks(256);
        for (void*& block : blocks)
            block = std::malloc(size);
        for (void* block : blocks)
            std::free(block);
        Expected<std::string> again = pellux::linkaudit::render_svg(dot);
        ASSERT_TRUE(again) << again.reason();
        EXPECT_EQ(*again, *first) << "after blocks of " << size << " bytes";
    }
}

// A graph whose references go round through a group (c in AA cites x in BB, which cites b in
// AA twice) is drawn: Graphviz's dot frees a block twice when it lays out a labelled edge
// into a cluster on such a cycle (AddressSanitizer sees it), so the counts are external
// labels.
TEST(LinkauditHtml, GraphPictureOfACycleThroughAGroup) {
    using pellux::linkaudit::GraphPictureEdge;
    using pellux::linkaudit::GraphPictureNode;
    auto node = [](const char* code, const char* group) {
        return GraphPictureNode{
            {code}, group, std::string("DMC-") + code + ".XML", Kind::DATA_MODULE, false};
    };
    const std::vector<GraphPictureNode> nodes = {node("AA-A", "AA"), node("AA-B", "AA"),
                                                 node("AA-C", "AA"), node("BB-X", "BB")};
    const std::vector<GraphPictureEdge> edges = {
        {3, 1, true}, {3, 1, true}, {2, 1, true}, {2, 0, true}, {2, 3, true}};
    bool grouped = true;
    std::string dot = pellux::linkaudit::reference_graph_dot(nodes, edges, 10, grouped);
    EXPECT_NE(dot.find("n3 -> n1 [penwidth=1, xlabel=\"2\""), std::string::npos) << dot;
    Expected<std::string> svg = pellux::linkaudit::render_svg(dot);
    ASSERT_TRUE(svg) << svg.reason();
    EXPECT_NE(svg->find("<title>cluster_1</title>"), std::string::npos);
}
