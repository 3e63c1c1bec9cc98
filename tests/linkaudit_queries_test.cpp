// The queries over the resolved references: --cited-by (with --chains), --graph in its
// formats, --closure and --orphans, on small fixtures and, as an oracle, on the example CSDB
// and a real sample CSDB, where each answer must agree with the graph.
#include "core/run/json_output.hpp"
#include "tests/linkaudit_fixtures.hpp"

#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

using namespace pellux::test;
using namespace pellux::test::la;
using pellux::Json;

namespace {

// Reads one JSON value from each line, so every line has to be a whole record by itself. The
// newline that ends the last line gives no extra record, and empty text gives an empty vector.
std::vector<Json> json_lines(const std::string& text) {
    std::vector<Json> records;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        records.push_back(Json::parse(line));
    return records;
}

// Splits on newlines and drops them: "a\nb\n" gives two entries and not a third, empty one. An
// empty line in the middle stays as an empty string, so a stray blank line in an answer shows up
// when the vectors are compared.
std::vector<std::string> text_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Counts by searching again one character past each hit, not past its end, so overlapping hits
// count too: "aa" is found twice in "aaa". The parts searched for below cannot overlap themselves,
// so there it is a plain count.
size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// A data module EX-A-00-00-00-00A-<info>A-D of issue `number` in `lang`-`country`, titled
// "T<info>"; its content (the references) stands on line 3.
std::string module(const std::string& info, const std::string& content,
                   const std::string& number = "001", const std::string& lang = "en",
                   const std::string& country = "US") {
    return "<?xml version=\"1.0\"?>\n<dmodule><identAndStatusSection><dmAddress><dmIdent>" +
           dm_code(info) + language(lang, country) + issue(number) + "</dmIdent><dmAddressItems>" +
           date("2020") + dm_title("T" + info) +
           "</dmAddressItems></dmAddress></identAndStatusSection>\n<content>" + content +
           "</content></dmodule>\n";
}

// The same in the older vocabulary (issue 001, en-US).
std::string old_module(const std::string& info, const std::string& content) {
    return "<?xml version=\"1.0\"?>\n<dmodule><idstatus><dmaddres><dmc>" + avee(info) +
           "</dmc><dmtitle><techname>Old</techname></dmtitle><issno issno=\"001\" "
           "inwork=\"00\"/><language language=\"en\" country=\"US\"/></dmaddres></idstatus>\n"
           "<content>" +
           content + "</content></dmodule>\n";
}

// The code the reports print for the object of `info` with its issue and language.
std::string full(const std::string& info, const std::string& number = "001",
                 const std::string& variant = "en-US") {
    // The "-00" is the inwork number, the same for all objects made here. full("041", "002") is
    // code("041") followed by "_002-00_en-US".
    return code(info) + "_" + number + "-00_" + variant;
}

// "FILE (Line 3): data module reference to CODE\n".
std::string cites(const std::string& file, const std::string& cited_code) {
    // The cited code is that of the object the reference was matched to, with its issue and
    // language, even where the reference itself names neither.
    return file + " (Line 3): data module reference to " + cited_code + "\n";
}

// Code, issue and language joined as full() joins them for a data module; this is the object that
// pub_module makes for number 00001.
const std::string pm1 = "EX-K0378-00001-00_001-00_en-US";
const std::string pm2 = "EX-K0378-00002-00_001-00_en-US";

// One small set of objects and the runs made over it. The runs of a fixture share one folder, so
// no run may depend on a change made by another.
struct Fixture {
    const char* what;
    // File name, relative to the run's folder, to content. The map sorts by name, and with_files
    // passes the operands in that order, so renaming a file can change the order of the lines an
    // expected answer lists.
    std::map<std::string, std::string> files;
    std::vector<RunCase> cases; // each run with every file as operand, after the case's args
};

// Takes the options by value and appends the objects after them, so the caller's list stays as it
// was. Only names that end in ".XML", in capitals, become operands: icn-ex-00002-001-01.cgm is
// written to the folder but left for the program to find.
std::vector<std::string> with_files(std::vector<std::string> args,
                                    const std::map<std::string, std::string>& files) {
    // The objects: a graphic beside them is no operand.
    for (const auto& [name, content] : files) {
        // The size is tested first because size() - 4 would wrap round for a shorter name and
        // substr would then throw.
        if (name.size() > 4 && name.substr(name.size() - 4) == ".XML")
            args.push_back(name);
    }
    return args;
}

} // namespace

TEST(LinkauditQueries, SmallFixtures) {
    // Two issues of the same data module. The names sort by issue, so the older one is also the
    // first operand of the two.
    const std::string b1 = "DMC-B_001.XML", b2 = "DMC-B_002.XML";
    // Most answers follow from who cites whom. In the chains fixture P1 cites A and P2, P2 cites
    // B, A cites B and B cites C. The expected chains to C are P2 > B > C and then the longer P1 >
    // A > B > C; P1 > P2 > B > C is a path as well, but P1 is given one chain. The closure of P1
    // and P2 lists both starting objects first, then A, B and C, each once.
    const std::vector<Fixture> fixtures = {
        {"a reference without issue matched to two issues",
         {{"DMC-A.XML", module("040", dm_ref("041"))},
          {b1, module("041", "")},
          {b2, module("041", "", "002")}},
         {
             {{"--cited-by", b1}, cites("DMC-A.XML", full("041")), "", 0},
             {{"--cited-by", b2}, cites("DMC-A.XML", full("041", "002")), "", 0},
             // By code: without issue every issue, with one only that.
             {{"--cited-by", code("041")},
              cites("DMC-A.XML", full("041")) + cites("DMC-A.XML", full("041", "002")),
              "",
              0},
             {{"--cited-by", "DMC-" + full("041", "002")},
              cites("DMC-A.XML", full("041", "002")),
              "",
              0},
             // A delivery carries the latest issue; the oldest is used all the same.
             {{"--closure", "DMC-A.XML"}, "DMC-A.XML\n" + b2 + "\n", "", 0},
             {{"--closure", code("041")}, b2 + "\n", "", 0},
             {{"--orphans"}, "DMC-A.XML\n", "", 0},
             // An excluded reference is no part of any answer.
             {{"--cited-by", b1, "--exclude", "EX-*-041A-*"}, "", "", 0},
             {{"--orphans", "--exclude", "EX-*-041A-*"},
              "DMC-A.XML\n" + b1 + "\n" + b2 + "\n",
              "",
              0},
         }},
        {"a reference without language",
         {{"DMC-A.XML", module("040", dm_ref("041", issue("001")))},
          {"DMC-B_DE.XML", module("041", "", "001", "de", "DE")},
          {"DMC-B_EN.XML", module("041", "")}},
         {
             {{"--cited-by", "DMC-B_DE.XML", "--cited-by", "DMC-B_EN.XML"},
              cites("DMC-A.XML", full("041", "001", "de-DE")) + cites("DMC-A.XML", full("041")),
              "",
              0},
             {{"--closure", "DMC-A.XML"}, "DMC-A.XML\nDMC-B_DE.XML\nDMC-B_EN.XML\n", "", 0},
         }},
        {"an older refdm citing a current module",
         {{"DMC-A.XML", old_module("040", "<refdm>" + avee("041") + "</refdm>")},
          {"DMC-B.XML", module("041", "")}},
         {
             {{"--cited-by", "DMC-B.XML"}, cites("DMC-A.XML", full("041")), "", 0},
             {{"--closure", code("040")}, "DMC-A.XML\nDMC-B.XML\n", "", 0},
         }},
        {"a cycle of two publication modules",
         {{"PMC-P1.XML", pub_module("00001", "One", "2020", pm_ref("00002"))},
          {"PMC-P2.XML", pub_module("00002", "Two", "2020", pm_ref("00001"))}},
         {
             {{"--closure", "PMC-P1.XML"}, "PMC-P1.XML\nPMC-P2.XML\n", "", 0},
             {{"--orphans"}, "", "", 0},
             {{"--cited-by", "PMC-P1.XML", "--chains"},
              "PMC-P2.XML (Line 3): pub module reference to " + pm1 +
                  "\n    chain: PMC-P2.XML > PMC-P1.XML\n",
              "",
              0},
         }},
        {"--cited-by and --chains by file and by code",
         {{"DMC-A.XML", module("040", dm_ref("041"))},
          {"DMC-B.XML", module("041", dm_ref("042"))},
          {"DMC-C.XML", module("042", "")},
          {"PMC-P1.XML", pub_module("00001", "One", "2020", dm_ref("040") + pm_ref("00002"))},
          {"PMC-P2.XML", pub_module("00002", "Two", "2020", dm_ref("041"))}},
         {
             {{"--cited-by", "./DMC-C.XML", "--chains"},
              cites("DMC-B.XML", full("042")) +
                  "    chain: PMC-P2.XML > DMC-B.XML > DMC-C.XML\n"
                  "    chain: PMC-P1.XML > DMC-A.XML > DMC-B.XML > DMC-C.XML\n",
              "",
              0},
             {{"--cited-by", full("042"), "--chains", "--format", "gnu"},
              "DMC-B.XML:3: note: data module reference to " + full("042") +
                  "\nPMC-P2.XML:3: note: chain PMC-P2.XML > DMC-B.XML > DMC-C.XML\n"
                  "PMC-P1.XML:3: note: chain PMC-P1.XML > DMC-A.XML > DMC-B.XML > DMC-C.XML\n",
              "",
              0},
             {{"--cited-by", "DMC-C.XML", "--chains", "--format", "json"},
              "{\"type\":\"citation\",\"file\":\"DMC-B.XML\",\"line\":3,\"kind\":\"data "
              "module\",\"code\":\"" +
                  code("042") +
                  "\",\"issue\":null,\"language\":null,\"cited\":\"DMC-C.XML\",\"cited_code\":"
                  "\"" +
                  full("042") +
                  "\"}\n"
                  "{\"type\":\"chain\",\"cited\":\"DMC-C.XML\",\"cited_code\":\"" +
                  full("042") +
                  "\",\"chain\":[\"PMC-P2.XML\",\"DMC-B.XML\",\"DMC-C.XML\"]}\n"
                  "{\"type\":\"chain\",\"cited\":\"DMC-C.XML\",\"cited_code\":\"" +
                  full("042") +
                  "\",\"chain\":[\"PMC-P1.XML\",\"DMC-A.XML\",\"DMC-B.XML\",\"DMC-C.XML\"]}\n",
              "",
              0},
             {{"--closure", "PMC-P1.XML", "--closure", "PMC-P2.XML"},
              "PMC-P1.XML\nPMC-P2.XML\nDMC-A.XML\nDMC-B.XML\nDMC-C.XML\n",
              "",
              0},
             {{"--orphans"}, "PMC-P1.XML\n", "", 0},
             {{"--cited-by", "DMC-NONE.XML", "--cited-by", "DMC-A.XML"},
              "PMC-P1.XML (Line 3): data module reference to " + full("040") + "\n",
              "pellux-linkaudit: ERROR: No registered object is DMC-NONE.XML.\n",
              1},
         }},
        {"an object cited only by itself",
         {{"DMC-A.XML", module("040", dm_ref("040"))}, {"DMC-B.XML", module("041", "")}},
         {
             {{"--cited-by", "DMC-A.XML"}, cites("DMC-A.XML", full("040")), "", 0},
             {{"--orphans"}, "DMC-A.XML\nDMC-B.XML\n", "", 0},
             {{"--closure", "DMC-A.XML"}, "DMC-A.XML\n", "", 0},
         }},
        {"the graphics that --check adds",
         {{"DMC-A.XML", module("040", "<figure><graphic infoEntityIdent=\"ICN-EX-00001-001-01\"/>"
                                      "</figure><figure><graphic "
                                      "infoEntityIdent=\"ICN-EX-00002-001-01\"/><graphic "
                                      "infoEntityIdent=\"ICN-EX-00002-001-01\"/></figure>" +
                                          dm_ref("041"))},
          {"DMC-B.XML", module("041", "<figure><graphic infoEntityIdent=\"ICN-EX-00003-001-01\"/>"
                                      "<graphic infoEntityIdent=\"ICN-EX-00002-001-01\"/>"
                                      "</figure>")},
          {"icn-ex-00002-001-01.cgm", ""},
          {"art/ICN-EX-00003-001-01.PNG", ""}},
         {
             // A graphic's files are reached with the objects its module cites, each once,
             // under their own names.
             {{"--check", "references,graphics", "--graphics-path", "art", "--closure",
               "DMC-A.XML"},
              "DMC-A.XML\nDMC-B.XML\nicn-ex-00002-001-01.cgm\nart/ICN-EX-00003-001-01.PNG\n",
              "pellux-linkaudit: ERROR: DMC-A.XML (Line 3): invalid reference to graphic "
              "ICN-EX-00001-001-01.\n",
              0},
             {{"--closure", "DMC-A.XML"}, "DMC-A.XML\nDMC-B.XML\n", "", 0},
             {{"--check", "references,graphics", "--graphics-path", "art", "--closure", "DMC-B.XML",
               "--format", "json"},
              "{\"type\":\"object\",\"file\":\"DMC-B.XML\",\"kind\":\"data module\",\"code\":\"" +
                  code("041") +
                  "\",\"issue\":\"001-00\",\"language\":\"en-US\",\"title\":\"T041\"}\n"
                  "{\"type\":\"object\",\"file\":\"art/ICN-EX-00003-001-01.PNG\",\"kind\":"
                  "\"graphic\",\"code\":\"ICN-EX-00003-001-01\",\"issue\":null,\"language\":null,"
                  "\"title\":\"\"}\n"
                  "{\"type\":\"object\",\"file\":\"icn-ex-00002-001-01.cgm\",\"kind\":"
                  "\"graphic\",\"code\":\"ICN-EX-00002-001-01\",\"issue\":null,\"language\":null,"
                  "\"title\":\"\"}\n",
              "",
              0},
             // A valid graphic is no edge.
             {{"--check", "references,graphics", "--graphics-path", "art", "--graph"},
              "DMC-A.XML (Line 3): data module reference to " + full("041") +
                  " -> DMC-B.XML\n"
                  "DMC-A.XML (Line 3): invalid reference to graphic ICN-EX-00001-001-01 (no file "
                  "of this name beside the object or on the graphics paths)\n",
              "",
              0},
         }},
        {"what a closure cites that is not there",
         {{"DMC-A.XML", module("040", dm_ref("041") + dm_ref("999"))},
          {"DMC-B.XML", module("041", dm_ref("041", issue("003")))}},
         {
             {{"--closure", "DMC-A.XML"},
              "DMC-A.XML\nDMC-B.XML\n",
              "pellux-linkaudit: ERROR: DMC-A.XML (Line 3): invalid reference to data module " +
                  code("999") +
                  ".\n"
                  "pellux-linkaudit: ERROR: DMC-B.XML (Line 3): invalid reference to data module " +
                  code("041") + ".\n",
              0},
             {{"--closure", "DMC-A.XML", "-q", "--strict"}, "DMC-A.XML\nDMC-B.XML\n", "", 1},
             {{"--closure", "DMC-B.XML", "--format", "json"},
              "{\"type\":\"object\",\"file\":\"DMC-B.XML\",\"kind\":\"data module\",\"code\":\"" +
                  code("041") +
                  "\",\"issue\":\"001-00\",\"language\":\"en-US\",\"title\":\"T041\"}\n"
                  "{\"type\":\"invalid-reference\",\"file\":\"DMC-B.XML\",\"line\":3,\"kind\":"
                  "\"data module\",\"code\":\"" +
                  code("041") +
                  "\",\"issue\":\"003-00\",\"language\":null,\"reason\":\"unregistered-issue\","
                  "\"registered\":[\"001-00\"]}\n",
              "",
              0},
         }},
        {"an object that cannot be read, under --strict: in json a record among the answer's, "
         "the figures on standard error in every format",
         {{"DMC-A.XML", module("040", "")}, {"DMC-C.XML", "<dmodule>"}},
         [] {
             // The lambda is called on the spot so that the cases of this fixture can share these
             // strings inside the initializer. DMC-C.XML holds an opening tag that is never
             // closed; the words after the file name are the XML parser's own message, and the
             // json record repeats them as its reason.
             const std::string unreadable = "pellux-linkaudit: ERROR: Could not read DMC-C.XML: "
                                            "Premature end of data in tag dmodule line 1\n";
             // DMC-C.XML counts only as unreadable, not as registered or checked, and DMC-A.XML
             // has no references, which leaves the other figures at 0.
             const std::string figures =
                 "pellux-linkaudit: objects registered 1, targets checked 1, references checked "
                 "0, invalid references 0, targets holding them 0, files unreadable or not "
                 "well-formed 1, files written 0\n";
             // Each run passes --strict and expects status 1, although the query is answered in
             // full from the object that could be read. The third leaves out --summary, so its
             // standard error holds the message alone.
             return std::vector<RunCase>{
                 {{"--orphans", "--strict", "--summary"}, "DMC-A.XML\n", unreadable + figures, 1},
                 {{"--orphans", "--format", "json", "--strict", "--summary"},
                  "{\"type\":\"unreadable-file\",\"file\":\"DMC-C.XML\",\"reason\":\"Premature "
                  "end of data in tag dmodule line 1\"}\n"
                  "{\"type\":\"object\",\"file\":\"DMC-A.XML\",\"kind\":\"data module\","
                  "\"code\":\"" +
                      code("040") +
                      "\",\"issue\":\"001-00\",\"language\":\"en-US\",\"title\":\"T040\"}\n",
                  unreadable + figures,
                  1},
                 {{"--graph", "--format", "dot", "--strict"},
                  "digraph references {\n  rankdir=LR;\n  node [fontname=\"Helvetica\", "
                  "fontsize=10];\n  \"DMC-A.XML\" [label=\"" +
                      code("040") +
                      "\\n001-00 en-US\\nT040\", shape=box, tooltip=\"DMC-A.XML\"];\n}\n",
                  unreadable,
                  1},
             };
         }()},
    };
    // Runs every case of a fixture against the built program, comparing standard output, standard
    // error and status.
    for (const Fixture& fixture : fixtures) {
        // Names the fixture in the message of any check that fails inside the loop; the fixtures
        // share file names, so the command alone would not tell them apart.
        SCOPED_TRACE(fixture.what);
        // A new folder for each fixture: graphics are looked for beside the objects, so files left
        // from an earlier fixture could turn an invalid graphic reference into a valid one.
        TempDir dir;
        for (const auto& [name, content] : fixture.files)
            dir.write(name, content);
        // The operands are bare names, and the expected texts print them without a folder, which
        // is why the runs take place in the fixture's own folder.
        for (const RunCase& c : fixture.cases)
            expect_run(dir, PELLUX_LINKAUDIT_BIN, with_files(c.args, fixture.files), c.out, c.err,
                       c.status);
    }
}

// One graph in text, json and dot: DMC-A.XML cites DMC-B.XML, which is there, and 999, which no
// file holds, so each format has to show a valid and an invalid edge.
TEST(LinkauditQueries, GraphFormats) {
    TempDir dir;
    dir.write("DMC-A.XML", module("040", dm_ref("041") + dm_ref("999")));
    dir.write("DMC-B.XML", module("041", ""));
    const std::vector<std::string> files = {"DMC-A.XML", "DMC-B.XML"};
    // Puts the options before the two files. The options are a copy, so each call starts from its
    // own list.
    auto args = [&](std::vector<std::string> options) {
        options.insert(options.end(), files.begin(), files.end());
        return options;
    };
    // What dm_ref("999") cites. Text gives the reason in words, json gives a null "cited" with a
    // reason code, and dot draws a node for it although no file stands behind it.
    const std::string missing = "EX-A-00-00-00-00A-999A-D";
    // The invalid reference is part of the answer here and goes to standard output; standard error
    // stays empty and the status is 0.
    expect_run(dir, PELLUX_LINKAUDIT_BIN, args({"--graph"}),
               "DMC-A.XML (Line 3): data module reference to " + full("041") +
                   " -> DMC-B.XML\n"
                   "DMC-A.XML (Line 3): invalid reference to data module " +
                   missing + " (no object of this code is registered)\n",
               "", 0);
    // Written out key by key because the output is compared as text: the order of the keys counts
    // as much as their values.
    auto node = [](const std::string& file, const std::string& info) {
        return "{\"type\":\"node\",\"file\":\"" + file + "\",\"kind\":\"data module\",\"code\":\"" +
               code(info) + "\",\"issue\":\"001-00\",\"language\":\"en-US\",\"title\":\"T" + info +
               "\"}\n";
    };
    // All the nodes come before the first edge. "issue" and "language" are null in both edges
    // because the references name neither; "cited_code" has them, taken from the object that was
    // matched.
    expect_run(dir, PELLUX_LINKAUDIT_BIN, args({"--graph", "--format", "json"}),
               node("DMC-A.XML", "040") + node("DMC-B.XML", "041") +
                   "{\"type\":\"edge\",\"file\":\"DMC-A.XML\",\"line\":3,\"kind\":\"data "
                   "module\",\"code\":\"" +
                   code("041") +
                   "\",\"issue\":null,\"language\":null,\"cited\":\"DMC-B.XML\",\"cited_code\":\"" +
                   full("041") +
                   "\",\"valid\":true,\"reason\":null}\n"
                   "{\"type\":\"edge\",\"file\":\"DMC-A.XML\",\"line\":3,\"kind\":\"data "
                   "module\",\"code\":\"" +
                   missing +
                   "\",\"issue\":null,\"language\":null,\"cited\":null,\"cited_code\":null,"
                   "\"valid\":false,\"reason\":\"unknown-code\"}\n",
               "", 0);
    // The doubled backslash leaves the two characters \n in the dot text, which Graphviz reads as
    // a line break within the label.
    auto dot_node = [](const std::string& file, const std::string& info) {
        return "  \"" + file + "\" [label=\"" + code(info) + "\\n001-00 en-US\\nT" + info +
               "\", shape=box, tooltip=\"" + file + "\"];\n";
    };
    // -v would break the graph: dot owns standard output.
    std::string dot = "digraph references {\n  rankdir=LR;\n  node [fontname=\"Helvetica\", "
                      "fontsize=10];\n" +
                      dot_node("DMC-A.XML", "040") + dot_node("DMC-B.XML", "041") +
                      "  \"DMC-A.XML\" -> \"DMC-B.XML\";\n"
                      "  \"DMC-A.XML\" -> \"missing data module " +
                      missing + "\" [color=red];\n  \"missing data module " + missing +
                      "\" [label=\"" + missing + "\", shape=box, style=dashed, color=red];\n}\n";
    // Nodes are named by their files, so a valid edge joins two file names. The missing object has
    // no file; its node is named by kind and code, and its dashed red box is declared after the
    // edge that leads to it.
    expect_run(dir, PELLUX_LINKAUDIT_BIN, args({"--graph", "--format", "dot", "-v"}), dot, "", 0);
    // Graphviz draws it as it is.
    Command render{"/bin/sh",
                   {"-c", std::string(PELLUX_LINKAUDIT_BIN) +
                              " --graph --format dot DMC-A.XML DMC-B.XML | dot -Tsvg >graph.svg"},
                   dir.path(),
                   "",
                   ""};
    // Needs Graphviz's dot on the PATH. The status of a shell pipeline is that of its last
    // command, here dot, so a complaint from the program itself would show only on standard error,
    // which must be empty.
    expect_run(render, "", "", 0);
    // The shell creates graph.svg even when nothing is drawn, so the content is looked at and not
    // just the file.
    EXPECT_NE(dir.read("graph.svg").find("<svg"), std::string::npos);
}

// Each query's page holds one row per record of its json answer, names and titles that hold
// markup as text, and its one script; the graph's page its picture.
TEST(LinkauditQueries, PagesOfTheQueries) {
    // PMC-P.XML cites DMC-A.XML, which cites the oddly named module and 999; that module cites 999
    // too. This gives the graph four edges, two of them invalid, and leaves PMC-P.XML as the one
    // object nothing cites.
    TempDir dir;
    // A legal file name on a POSIX system that would become an element with an event handler if it
    // were written into a page unescaped.
    const std::string hostile = "DMC-<b onclick=x()>.XML";
    std::string cited = module("041", dm_ref("999"));
    // The title is escaped once so that the module stays well-formed; once parsed, its value is a
    // real script element in text, which the page has to escape again. The 4 is the length of
    // "T041", which stands in the title only.
    cited.replace(cited.find("T041"), 4, "&lt;script&gt;alert(1)&lt;/script&gt;");
    dir.write("DMC-A.XML", module("040", dm_ref("041") + dm_ref("999")));
    dir.write(hostile, cited);
    dir.write("PMC-P.XML", pub_module("00001", "One", "2020", dm_ref("040")));
    const std::vector<std::string> files = {"DMC-A.XML", hostile, "PMC-P.XML"};
    // With --chains the json answer holds "chain" records as well. Only the type named here is
    // counted, so a chain is not expected to have a row of its own.
    const struct {
        std::vector<std::string> query;
        const char* record; // the json records the rows stand for
    } cases[] = {
        {{"--graph"}, "edge"},
        {{"--cited-by", hostile, "--chains"}, "citation"},
        {{"--closure", "PMC-P.XML"}, "object"},
        {{"--orphans"}, "object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query.front());
        // Runs the same query in the given format, so that the rows of the page can be counted
        // against the json records. The "--" ends the options: whatever follows is an operand.
        auto run = [&](const char* format) {
            std::vector<std::string> args = c.query;
            args.insert(args.end(), {"--format", format, "--"});
            args.insert(args.end(), files.begin(), files.end());
            return linkaudit(dir, args);
        };
        pellux::test::Run page = run("html");
        ASSERT_EQ(page.status, 0) << page.err;
        EXPECT_EQ(page.err, "");
        // rfind from position 0 can match only at the very start, so this tests that the page
        // begins with the doctype.
        EXPECT_EQ(page.out.rfind("<!DOCTYPE html>\n", 0), 0u);
        size_t records = 0;
        // The comparison adds 1 for a record of the wanted type and 0 for another, such as the
        // nodes of a graph. For --graph the sum is 4.
        for (const Json& record : json_lines(run("json").out))
            records += record["type"] == c.record;
        // The class is left without its closing quote so that rows marked "finding invalid" are
        // counted too.
        EXPECT_EQ(count_of(page.out, "<tr class=\"finding"), records);
        // Without this, a page with no rows and an answer with no records would agree and prove
        // nothing.
        EXPECT_GT(records, 0u);
        // The page's own script is the one allowed; the module's title, if written as it is, would
        // add a second.
        EXPECT_EQ(count_of(page.out, "<script"), 1u);
        // The trailing space picks out a b element with attributes, which is what the raw file
        // name would produce.
        EXPECT_EQ(count_of(page.out, "<b "), 0u);
        // In escaped text "alert(1)" is followed by "&lt;/", so this sequence can only come from a
        // title written raw.
        EXPECT_EQ(page.out.find("alert(1)</"), std::string::npos);
    }
    // The checks above would also pass if the name and title were left out of the page; these ask
    // for their escaped forms to be there.
    pellux::test::Run graph =
        linkaudit(dir, {"--graph", "--format", "html", "--", "DMC-A.XML", hostile, "PMC-P.XML"});
    EXPECT_NE(graph.out.find("DMC-&lt;b onclick=x()&gt;.XML"), std::string::npos);
    EXPECT_NE(graph.out.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_EQ(count_of(graph.out, "<svg"), 1u);
    // The two references to 999, one from DMC-A.XML and one from the oddly named module.
    EXPECT_EQ(count_of(graph.out, "<tr class=\"finding invalid\">"), 2u);
}

// The edge records are written as json_line writes their values, also for names that need
// escapes or are no UTF-8.
TEST(LinkauditQueries, GraphRecordsOfHostileNames) {
    TempDir dir;
    // A quote, a backslash and a tab, which JSON must escape, and the byte E9, which in UTF-8
    // opens a longer sequence and is invalid before a dot. The file system has to accept such a
    // name, as those of Linux commonly do.
    const std::string odd = "DMC-\"q\\b\t\xE9.XML";
    // The odd file cites DMC-B.XML and is cited by it, so that its name appears in both the "file"
    // and the "cited" field of the edges.
    dir.write(odd, module("040", dm_ref("041") + dm_ref("999")));
    dir.write("DMC-B.XML", module("041", dm_ref("040")));
    pellux::test::Run graph = linkaudit(dir, {"--graph", "--format", "json", odd, "DMC-B.XML"});
    ASSERT_EQ(graph.status, 0) << graph.err;
    std::vector<std::string> lines = text_lines(graph.out);
    // Two nodes and three edges: the odd file to DMC-B.XML, the odd file to the missing 999, and
    // DMC-B.XML back to the odd file.
    ASSERT_EQ(lines.size(), 5u);
    // Parsing a line and writing it again must give the same bytes, which holds only if the
    // escapes, the spacing and the order of the keys are those of json_line.
    for (const std::string& line : lines)
        EXPECT_EQ(pellux::json_line(Json::parse(line)), line + "\n");
    for (size_t i = 2; i < 5; ++i) {
        Json edge = Json::parse(lines[i]);
        EXPECT_EQ(edge["type"], "edge");
        const char* field = i < 4 ? "file" : "cited";
        // The quote, backslash and tab come back unchanged from parsing. The invalid byte has
        // become EF BF BD, the UTF-8 form of the replacement character U+FFFD.
        EXPECT_EQ(edge[field], "DMC-\"q\\b\t\xEF\xBF\xBD.XML") << lines[i];
    }
}

// Each wrong combination of options ends with status 2, one message and nothing on standard
// output. The operand is a well-formed module, so the error can only come from the options.
TEST(LinkauditQueries, UsageErrors) {
    TempDir dir;
    dir.write("DMC-A.XML", module("040", ""));
    auto error = [](const std::string& message) {
        return "pellux-linkaudit: ERROR: " + message + "\n";
    };
    // A format can be refused in two ways: dot without any query "needs --graph", while dot beside
    // another query "does not go with" that query.
    const RunCase cases[] = {
        {{"--graph", "--orphans"},
         "",
         error("Only one of --cited-by, --closure, --graph and --orphans can be given."),
         2},
        {{"--cited-by", "DMC-A.XML", "--closure", "DMC-A.XML"},
         "",
         error("Only one of --cited-by, --closure, --graph and --orphans can be given."),
         2},
        {{"--chains"}, "", error("--chains needs --cited-by."), 2},
        {{"--chains", "--graph"}, "", error("--chains needs --cited-by."), 2},
        {{"--format", "dot"}, "", error("--format dot needs --graph."), 2},
        {{"--orphans", "-u"},
         "",
         error("--orphans takes none of -u, -m, -l, -f, -F, --keep-format, --baseline and "
               "--write-baseline."),
         2},
        {{"--graph", "-l"},
         "",
         error("--graph takes none of -u, -m, -l, -f, -F, --keep-format, --baseline and "
               "--write-baseline."),
         2},
        {{"--graph", "--format", "gnu"}, "", error("--format gnu does not go with --graph."), 2},
        {{"--closure", "DMC-A.XML", "--format", "dot"},
         "",
         error("--format dot does not go with --closure."),
         2},
        {{"--cited-by", "DMC-A.XML", "--format", "sarif"},
         "",
         error("--format sarif does not go with --cited-by."),
         2},
    };
    // with_files looks only at the names, so the content in this map is left empty; the file on
    // disk is the one written above.
    for (const RunCase& c : cases)
        expect_run(dir, PELLUX_LINKAUDIT_BIN, with_files(c.args, {{"DMC-A.XML", ""}}), c.out, c.err,
                   c.status);
}

namespace {

// A string field of a record; "" for null.
std::string text(const Json& value) {
    // Issue and language are null for an object or reference without them, and a null cannot be
    // converted to a string, so it is tested first.
    return value.is_null() ? std::string() : value.get<std::string>();
}

// Checks every query against the graph of the CSDB in `dir` (all of its objects, -d .).
void expect_answers_agree_with_graph(const TempDir& dir) {
    // Takes the json graph as the reference answer, derives from it by simple means what
    // --cited-by, --closure and --orphans should say, and compares. An ASSERT that fails leaves
    // this function only, so a caller should have nothing after the call that relies on it.
    Run graph = linkaudit(dir, {"--graph", "--format", "json", "-d", "."});
    ASSERT_EQ(graph.status, 0) << graph.err;
    // Kept in the order of the graph's output, which the check of --orphans at the end relies on;
    // the map by file would lose it.
    std::vector<Json> nodes;
    std::map<std::string, Json> node_of; // by file
    // Per citing file and line, the files its reference matched and whether it names an issue.
    struct Reference {
        // A reference without issue or language can match several objects. The graph then has one
        // edge record for each, and they are gathered here.
        std::vector<std::string> cited;
        bool with_issue = false;
    };
    // Keyed by file and line, which takes a line to hold one reference. Two on the same line would
    // share an entry, with their cited files together and with_issue taken from the last record.
    std::map<std::pair<std::string, long>, Reference> references;
    std::map<std::string, std::set<std::pair<std::string, long>>> citers; // by cited file
    for (const Json& record : json_lines(graph.out)) {
        if (record["type"] == "node") {
            nodes.push_back(record);
            node_of[text(record["file"])] = record;
            continue;
        }
        std::pair<std::string, long> at{text(record["file"]), record["line"].get<long>()};
        // An invalid edge makes an entry too, but with no cited files, so it adds nothing to a
        // closure.
        Reference& ref = references[at];
        ref.with_issue = !record["issue"].is_null();
        if (record["valid"] == true) {
            ref.cited.push_back(text(record["cited"]));
            citers[text(record["cited"])].insert(at);
        }
    }
    // With an empty graph the loops below would run over nothing and the test would pass without
    // having compared anything.
    ASSERT_FALSE(nodes.empty());
    ASSERT_FALSE(citers.empty());

    // Where used: exactly the edges that end at the object.
    for (const Json& node : nodes) {
        std::string file = text(node["file"]);
        Run cited_by = linkaudit(dir, {"--cited-by", file, "--format", "json", "-d", "."});
        // Sets on both sides, because a line that yields several records for the same cited file
        // counts once.
        std::set<std::pair<std::string, long>> listed;
        for (const Json& record : json_lines(cited_by.out))
            listed.insert({text(record["file"]), record["line"].get<long>()});
        // For an object nothing cites, citers[file] creates an empty set, and the query must then
        // list nothing.
        EXPECT_EQ(listed, citers[file]) << file;
    }

    // What a publication needs: the least fixed point of following the valid references, a
    // reference without issue bringing the latest issue of each language it matches.
    auto brought = [&](const Reference& ref) {
        // A reference that names its issue brings every file it matched, which can be one for each
        // language.
        if (ref.with_issue)
            return ref.cited;
        // From en-US 001-00, en-US 002-00 and de-DE 001-00 this keeps de-DE 001-00 and en-US
        // 002-00. Objects without a language share the empty key.
        std::map<std::string, std::string> latest; // language -> file
        for (const std::string& file : ref.cited) {
            std::string lang = text(node_of[file]["language"]);
            auto at = latest.find(lang);
            // Comparing issues as text puts them in the right order as long as their digits have a
            // fixed width: "001-00" < "001-01" < "002-00".
            if (at == latest.end() ||
                text(node_of[file]["issue"]) > text(node_of[at->second]["issue"]))
                latest[lang] = file;
        }
        std::vector<std::string> files;
        for (const auto& [lang, file] : latest)
            files.push_back(file);
        return files;
    };
    size_t publications = 0;
    for (const Json& node : nodes) {
        if (node["kind"] != "pub module")
            continue;
        ++publications;
        std::string root = text(node["file"]);
        std::set<std::string> closure = {root};
        // Goes over all the references again until a pass adds no file. The set only grows and the
        // files are finite, so this ends even when publications cite each other in a circle.
        for (bool grew = true; grew;) {
            grew = false;
            for (const auto& [at, ref] : references) {
                if (closure.count(at.first) == 0)
                    continue;
                // insert stands on the left so that it runs even when grew is already true; with
                // the operands turned round, a pass would add one file at most.
                for (const std::string& file : brought(ref))
                    grew = closure.insert(file).second || grew;
            }
        }
        // A publication may cite objects that are not there; -q keeps those messages away, and
        // only the file list on standard output is compared.
        Run listed = linkaudit(dir, {"--closure", root, "-q", "-d", "."});
        std::vector<std::string> lines = text_lines(listed.out);
        // Must stop here when nothing was listed, since front() of an empty vector is undefined.
        ASSERT_FALSE(lines.empty()) << root;
        EXPECT_EQ(lines.front(), root);
        // Only the place of the root is fixed; the order of the rest is left open by comparing
        // sets. A set would hide a file listed twice, which the comparison of sizes after it
        // catches.
        EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()), closure) << root;
        EXPECT_EQ(lines.size(), closure.size()) << root << ": a file listed twice";
    }
    // Makes sure the CSDB had a publication module at all, as the loop would otherwise have
    // checked no closure.
    EXPECT_GT(publications, 0u);

    // What nothing uses: the objects with no incoming edge from another file, publication
    // modules last.
    std::vector<std::string> orphans;
    // The outer loop over the kinds puts the publication modules last; within a kind the order is
    // that of the graph's nodes.
    for (const char* kind : {"data module", "pub module"}) {
        for (const Json& node : nodes) {
            std::string file = text(node["file"]);
            bool used = false;
            // A citation from the object itself does not count as use, so an object cited only by
            // itself is still an orphan.
            for (const auto& [citing, line] : citers[file])
                used = used || citing != file;
            if (node["kind"] == kind && !used)
                orphans.push_back(file);
        }
    }
    // Compared as vectors, so the order has to agree as well as the files.
    EXPECT_EQ(text_lines(linkaudit(dir, {"--orphans", "-d", "."}).out), orphans);

    // Graphviz draws the whole graph as it is.
    Command render{"/bin/sh",
                   {"-c", std::string(PELLUX_LINKAUDIT_BIN) +
                              " --graph --format dot -d . | dot -Tsvg >/dev/null"},
                   dir.path(),
                   "",
                   ""};
    // The drawing is thrown away; what counts is that dot accepts the graph, with status 0 and
    // nothing on standard error.
    expect_run(render, "", "", 0);
}

} // namespace

TEST(LinkauditQueries, AnswersAgreeWithTheGraphOfTheExampleCsdb) {
    // Works on a copy in a temporary folder, so that the runs with "-d ." see just these objects
    // and the examples stay untouched.
    TempDir dir;
    dir.copy_from(PELLUX_EXAMPLES_DIR);
    expect_answers_agree_with_graph(dir);
}

TEST(LinkauditQueries, AnswersAgreeWithTheGraphOfARealCsdb) {
    // bike-4.2 of the shared corpus; without it the test says so (and fails under CI).
    for (const std::string& folder : sample_csdbs()) {
        // Compares the last part of the path. Without a slash rfind gives npos, and npos + 1 is 0,
        // so the whole name is compared.
        if (folder.substr(folder.rfind('/') + 1) != "bike-4.2")
            continue;
        TempDir dir;
        dir.copy_from(folder);
        expect_answers_agree_with_graph(dir);
        // Ends the test once the CSDB has been checked; going on would reach the failure or the
        // skip below.
        return;
    }
    // Any value of CI counts, even an empty one. FAIL returns from the test, so the skip is
    // reached only outside CI.
    if (std::getenv("CI") != nullptr)
        FAIL() << "no bike-4.2 among the sample CSDBs";
    GTEST_SKIP() << "no bike-4.2 among the sample CSDBs";
}
