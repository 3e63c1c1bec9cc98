// The kinds of reference that --check adds: graphics, internal references, fragments,
// applicability and comment references, each case one small CSDB in a fresh folder.
#include "tests/linkaudit_fixtures.hpp"

#include <algorithm>
#include <map>

using namespace pellux::test;
using namespace pellux::test::la;

namespace {

// The start of every expected error line. finding() puts it before DMC-T.XML's findings; rows
// about another file (IMF-EX.XML) and the usage errors join it to their own text.
const std::string err_prefix = "pellux-linkaudit: ERROR: ";

// The data module DMC-<info>.XML's text with `doctype` (an internal subset, or nothing)
// after its XML declaration; its content on line 3 plus the lines of the subset.
std::string with_doctype(const std::string& module, const std::string& subset) {
    // A DOCTYPE must come after the XML declaration, so the cut is just past the first line end.
    // The module text therefore needs its declaration on a line of its own: with no line end at
    // all, npos + 1 wraps to 0 and the DOCTYPE would land in front of everything.
    size_t end = module.find('\n') + 1;
    return module.substr(0, end) + "<!DOCTYPE dmodule [" + subset + "]>\n" + module.substr(end);
}

// An unparsed entity's NDATA has to name a declared notation. entity() writes cgm whatever the
// file's extension, so this one declaration serves ICN-E.PNG as well as pic.cgm.
const std::string notation = "<!NOTATION cgm SYSTEM \"cgm\">";

// `name` is what a graphic's infoEntityIdent cites and `file` is where the entity points; the two
// need not agree. With ICN-E pointing to pic.cgm the graphic counts as found although no file is
// called ICN-E.
std::string entity(const std::string& name, const std::string& file) {
    return "<!ENTITY " + name + " SYSTEM \"" + file + "\" NDATA cgm>";
}

// The id is fixed so that an internalRef to fig1 can be tested against a real figure; a second
// call in the same module would give a duplicate id. The text has no line end, so what follows it
// stays on the same line.
std::string graphic(const std::string& icn) {
    return "<figure id=\"fig1\"><title>F</title><graphic infoEntityIdent=\"" + icn +
           "\"/></figure>";
}

// A comment COM-EX-SND01-2020-00001-Q with its commentAddress.
std::string comment(const std::string& seq) {
    // The attributes match those in comment_ref() except for seqNumber, so the number alone
    // decides whether a reference is met: with 00001 registered, 00001 is found and 00002 is
    // reported. The type is a lower-case q here and appears so in the expected finding.
    return "<?xml version=\"1.0\"?>\n<comment><identAndStatusSection><commentAddress>"
           "<commentIdent><commentCode modelIdentCode=\"EX\" senderIdent=\"SND01\" "
           "yearOfDataIssue=\"2020\" seqNumber=\"" +
           seq + "\" commentType=\"q\"/>" + language() +
           "</commentIdent></commentAddress></identAndStatusSection></comment>\n";
}

// Brings its own para, so calls can be joined one after another as content. Keep the attributes
// and the language in step with comment(), or the reference to 00001 would no longer match.
std::string comment_ref(const std::string& seq) {
    return "<para><commentRef><commentRefIdent><commentCode modelIdentCode=\"EX\" "
           "senderIdent=\"SND01\" yearOfDataIssue=\"2020\" seqNumber=\"" +
           seq + "\" commentType=\"q\"/>" + language() + "</commentRefIdent></commentRef></para>";
}

// One row of the table below: the files to lay out, the options to run with and the exact output
// to expect. The exit status is not stored but worked out from `err` and `args`.
struct KindCase {
    // `out` comes last with an empty default because only the -l row prints to standard output.
    // The order is the reverse of expect_run(), which takes standard output before standard error.
    KindCase(const char* what_, std::map<std::string, std::string> files_,
             std::vector<std::string> args_, std::string err_, std::string out_ = "")
        : what(what_), files(std::move(files_)), args(std::move(args_)), err(std::move(err_)),
          out(std::move(out_)) {}

    const char* what;
    // A map is walked in name order, so DMC-A_001.XML comes before DMC-T.XML here; the loop in the
    // test puts the target first on the command line. Names may hold a sub-folder, as
    // media/sub/ICN-M.PNG does.
    std::map<std::string, std::string> files; // beside the target DMC-T.XML, which is first
    // Also searched for "-F", which decides the expected exit status.
    std::vector<std::string> args;            // before "DMC-T.XML" and the other XML files
    std::string err;                          // standard error, the target being DMC-T.XML
    std::string out;
};

// Adds the closing full stop and line end, so `text` must have neither. A row with several
// findings joins the calls in the order in which the references stand in the target.
std::string finding(long line, const std::string& text) {
    return err_prefix + "DMC-T.XML (Line " + std::to_string(line) + "): invalid reference to " +
           text + ".\n";
}

const std::string imf =
    "<?xml version=\"1.0\"?>\n<icnMetadataFile><imfAddress><imfIdent>"
    "<imfCode imfIdentIcn=\"EX-IMF-001-01\"/><issueInfo issueNumber=\"001\" inWork=\"00\"/>"
    "</imfIdent></imfAddress></icnMetadataFile>\n";

} // namespace

// Lays out each row's files, runs the program on the XML ones and compares standard output,
// standard error and exit status. Rows that expect no error matter as much as the others: they pin
// down what must not be reported.
TEST(LinkauditKinds, EachKindFindsWhatItShould) {
    const std::string target = "DMC-T.XML";
    auto module = [](const std::string& content) {
        return data_module(Module().info("900").content(content));
    };
    // insert(6, ...) relies on dm_ref() beginning with "<dmRef", six characters, and so places the
    // attribute inside the start tag. Several rows pair a good reference with a bad one, and only
    // the bad one may appear: issue 001 has f1 and issue 002 has not; app2 is an applic and app1 a
    // para; ICN-O matches a file without extension, while ICN-N is not met by ICN-N-2.CGM.
    const KindCase cases[] = {
        {"an internal reference to a missing id",
         {{target, module("<para id=\"p1\"><internalRef internalRefId=\"p2\"/></para>")}},
         {"--check=internal"},
         finding(3, "internal id p2 (no element of the object has this id)")},
        {"an internal reference to an element of the wrong type",
         {{target, module("<para id=\"p1\"><internalRef internalRefId=\"p1\" "
                          "internalRefTargetType=\"irtt01\"/></para>")}},
         {"--check=internal"},
         finding(3, "internal id p1 (the element with this id is a para, not of target type "
                    "irtt01)")},
        {"an internal reference of the right type",
         {{target, module(graphic("ICN-X") + "<para><internalRef internalRefId=\"fig1\" "
                                             "internalRefTargetType=\"irtt01\"/></para>")}},
         {"--check=internal"},
         ""},
        {"an internal reference of a type that is not checked",
         {{target, module("<para id=\"p1\"><internalRef internalRefId=\"p1\" "
                          "internalRefTargetType=\"irtt99\"/></para>")}},
         {"--check=internal"},
         ""},
        {"an older xref",
         {{target, module("<para id=\"p1\"><xref xrefid=\"p1\" xidtype=\"figure\"/>"
                          "<xref xrefid=\"gone\"/></para>")}},
         {"--check=internal"},
         finding(3, "internal id p1 (the element with this id is a para, not of target type "
                    "figure)") +
             finding(3, "internal id gone (no element of the object has this id)")},
        {"a fragment present in one issue of the cited module and not in another",
         {{target,
           module("<para>" + dm_ref("041", issue("001")).insert(6, " referredFragment=\"f1\"") +
                  dm_ref("041", issue("002")).insert(6, " referredFragment=\"f1\"") + "</para>")},
          {"DMC-A_001.XML",
           data_module(Module().info("041").issue_number("001").content("<para id=\"f1\"/>"))},
          {"DMC-A_002.XML",
           data_module(Module().info("041").issue_number("002").content("<para id=\"f2\"/>"))}},
         {"--check=fragments"},
         finding(3, "fragment f1 of data module " + code("041") +
                        " (no element of the registered object has this id)")},
        {"a fragment of a module that is not registered is the references' to report",
         {{target,
           module("<para>" + dm_ref("042").insert(6, " referredFragment=\"f1\"") + "</para>")}},
         {"--check=fragments,references"},
         finding(3, "data module " + code("042"))},
        {"an applicability reference to nothing",
         {{target, module("<para applicRefId=\"app1\"/>")}},
         {"--check=applicability"},
         finding(3, "applicability app1 (no element of the object has this id)")},
        {"an applicability reference to an element that is no applic",
         {{target, module("<para id=\"app1\"/><para applicRefId=\"app1\"/>"
                          "<applic id=\"app2\"/><para applicRefId=\"app2\"/>")}},
         {"--check=applicability"},
         finding(3, "applicability app1 (the element with this id is a para, not an applic or "
                    "applicRef)")},
        {"a graphic found through its entity",
         {{target, with_doctype(module(graphic("ICN-E")), notation + entity("ICN-E", "pic.cgm"))},
          {"pic.cgm", ""}},
         {"--check=graphics"},
         ""},
        {"a graphic whose entity's file is missing, though a file of its name is there",
         {{target, with_doctype(module(graphic("ICN-E")), notation + entity("ICN-E", "ICN-E.PNG"))},
          {"ICN-E.CGM", ""}},
         {"--check=graphics"},
         finding(4, "graphic ICN-E (its entity's file ICN-E.PNG is missing)")},
        {"a graphic found through a file beside the target, letter case ignored",
         {{target, module(graphic("ICN-B"))}, {"icn-b.cgm", ""}},
         {"--check=graphics"},
         ""},
        {"a graphic kept in two formats",
         {{target, module(graphic("ICN-B"))}, {"ICN-B.CGM", ""}, {"ICN-B.PNG", ""}},
         {"--check=graphics"},
         ""},
        {"a graphic found through --graphics-path in a sub-folder",
         {{target, module(graphic("ICN-M"))}, {"media/sub/ICN-M.PNG", ""}},
         {"--check=graphics", "--graphics-path", "media"},
         ""},
        {"a graphic in a sub-folder without --graphics-path",
         {{target, module(graphic("ICN-M"))}, {"media/sub/ICN-M.PNG", ""}},
         {"--check=graphics"},
         finding(3, "graphic ICN-M (no file of this name beside the object or on the graphics "
                    "paths)")},
        {"a graphic not found: a longer name is another ICN",
         {{target, module(graphic("ICN-N") + "<para><symbol boardno=\"ICN-O\"/></para>")},
          {"ICN-N-2.CGM", ""},
          {"ICN-O", ""}},
         {"--check=graphics"},
         finding(3, "graphic ICN-N (no file of this name beside the object or on the graphics "
                    "paths)")},
        {"an ICN metadata file without its graphic",
         {{target, module("")}, {"IMF-EX.XML", imf}},
         {"--check=graphics"},
         err_prefix + "IMF-EX.XML (Line 2): invalid reference to graphic ICN-EX-IMF-001-01 (no "
                      "file of this name beside the object or on the graphics paths).\n"},
        {"an ICN metadata file with its graphic",
         {{target, module("")}, {"IMF-EX.XML", imf}, {"ICN-EX-IMF-001-01.CGM", ""}},
         {"--check=graphics"},
         ""},
        {"a comment reference to a comment that is not registered",
         {{target, module(comment_ref("00002") + comment_ref("00001"))},
          {"COM-EX.XML", comment("00001")}},
         {"--check=comments"},
         finding(3, "comment COM-EX-SND01-2020-00002-q (no comment of this code is "
                    "registered)")},
        {"no kind but the references by default",
         {{target, module("<para applicRefId=\"gone\"><internalRef internalRefId=\"gone\"/>" +
                          graphic("ICN-GONE") + comment_ref("00009") + "</para>")}},
         {},
         ""},
        {"-l lists the fragment with its module's code",
         {{target,
           module("<para>" + dm_ref("041").insert(6, " referredFragment=\"f9\"") + "</para>")},
          {"DMC-A_001.XML", data_module(Module().info("041"))}},
         {"--check=all", "-l"},
         "",
         code("041") + "#f9\n"},
        {"document order among the module references, with -F the first ends the run",
         {{target, module("<para>" + dm_ref("043") + "</para>\n<para applicRefId=\"gone\"/>" +
                          dm_ref("044"))}},
         {"--check=references,applicability", "-F"},
         finding(3, "data module " + code("043"))},
        {"with -F a kind's finding before the module references ends the run",
         {{target, module("<para applicRefId=\"gone\"/>\n<para>" + dm_ref("043") + "</para>")}},
         {"--check=references,applicability", "-F"},
         finding(3, "applicability gone (no element of the object has this id)")},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each row, since a graphic left over from one row could satisfy a
        // reference that the next expects to be missing.
        TempDir dir;
        // The row's options come first and the file names are appended, so c.args.size() later
        // marks where the names begin and keeps the options out of the reordering.
        std::vector<std::string> args = c.args;
        for (const auto& [name, text] : c.files) {
            dir.write(name, text);
            // Graphics are written but not passed: the program has to find them on disk itself. A
            // row with DMC-T.XML, ICN-B.CGM and ICN-B.PNG adds just one argument.
            if (name.ends_with(".XML"))
                args.push_back(name);
        }
        // The target first, the others in name order.
        std::stable_partition(args.begin() + static_cast<long>(c.args.size()), args.end(),
                              [&](const std::string& a) { return a == target; });
        // Findings alone leave the status at 0; it is 1 only when the row expects an error and
        // also passes -F. The older xref row has two findings and ends with 0, while both -F rows
        // end with 1.
        int status =
            c.err.empty() || c.args.end() == std::find(c.args.begin(), c.args.end(), "-F") ? 0 : 1;
        expect_run(dir, PELLUX_LINKAUDIT_BIN, args, c.out, c.err, status);
    }
}

// Every way a target is checked (its references recorded while registering, read again as
// -t or in update mode) finds the same.
TEST(LinkauditKinds, EveryPathThroughTheRunFindsTheSame) {
    // The five runs share this folder, so the second -u run reads whatever the first left on disk
    // and must still give the same lines.
    TempDir dir;
    dir.write("DMC-T.XML", data_module(Module().info("900").content(
                               "<para id=\"p1\"><internalRef internalRefId=\"gone\"/>" +
                               dm_ref("041").insert(6, " referredFragment=\"nope\"") + "</para>")));
    dir.write("DMC-A.XML", data_module(Module().info("041")));
    // Both findings are on the same line, so their order is that of the references within it: the
    // internalRef, then the dmRef.
    const std::string err = finding(3, "internal id gone (no element of the object has this id)") +
                            finding(3, "fragment nope of data module " + code("041") +
                                           " (no element of the registered object has this id)");
    // In the third run the first DMC-T.XML belongs to -t and the second is an object to register,
    // so the target is also part of the CSDB.
    const std::vector<std::vector<std::string>> runs = {
        {"--check=all", "DMC-T.XML", "DMC-A.XML"},
        {"--check=all", "-j", "1", "DMC-T.XML", "DMC-A.XML"},
        {"--check=all", "-t", "DMC-T.XML", "DMC-T.XML", "DMC-A.XML"},
        {"--check=all", "-u", "DMC-T.XML", "DMC-A.XML"},
        {"--check=all", "-u", "--keep-format", "DMC-T.XML", "DMC-A.XML"},
    };
    for (const std::vector<std::string>& args : runs)
        expect_run(dir, PELLUX_LINKAUDIT_BIN, args, "", err, 0);
}

TEST(LinkauditKinds, FormatsCarryKindAndReason) {
    TempDir dir;
    // The reference stands before the element that carries the id. A check that knew only the ids
    // read so far would give applicability-unknown-id instead of applicability-wrong-element.
    dir.write("DMC-T.XML", data_module(Module().info("900").content(
                               "<para applicRefId=\"a1\"/><para id=\"a1\"/>")));
    // With a format chosen, the finding goes to standard output and standard error stays empty,
    // the reverse of the plain text form.
    expect_run(dir, PELLUX_LINKAUDIT_BIN, {"--check=applicability", "--format", "gnu", "DMC-T.XML"},
               "DMC-T.XML:3: error: invalid reference to applicability a1 (the element with this "
               "id is a para, not an applic or applicRef) [applicability-wrong-element]\n",
               "", 0);
    // One JSON object to a line, with the summary last. The name of the element found is in
    // "detail", and the fields that do not apply to this kind are null rather than left out.
    expect_run(dir, PELLUX_LINKAUDIT_BIN,
               {"--check=applicability", "--format", "json", "DMC-T.XML"},
               "{\"type\":\"invalid-reference\",\"file\":\"DMC-T.XML\",\"line\":3,\"kind\":"
               "\"applicability\",\"code\":\"a1\",\"issue\":null,\"language\":null,\"reason\":"
               "\"applicability-wrong-element\",\"registered\":[],\"detail\":\"para\","
               "\"target_type\":null}\n"
               "{\"type\":\"summary\",\"objects_registered\":1,\"targets_checked\":1,"
               "\"references_checked\":1,\"invalid_references\":1,\"targets_with_invalid\":1,"
               "\"unreadable_files\":0,\"files_written\":0}\n",
               "", 0);
    expect_run(dir, PELLUX_LINKAUDIT_BIN,
               {"--check=applicability", "--format", "github", "DMC-T.XML"},
               "::error file=DMC-T.XML,line=3,title=applicability-wrong-element::invalid reference "
               "to applicability a1 (the element with this id is a para, not an applic or "
               "applicRef)\n",
               "", 0);
    // A baseline keeps the kind and the reason: the finding is known the next time.
    expect_run(dir, PELLUX_LINKAUDIT_BIN,
               {"--check=applicability", "-q", "--write-baseline", "known.jsonl", "DMC-T.XML"}, "",
               "", 0);
    // Needs known.jsonl from the run just before, so the two must stay in this order. The
    // reference is still wrong, but nothing is printed.
    expect_run(dir, PELLUX_LINKAUDIT_BIN,
               {"--check=applicability", "--baseline", "known.jsonl", "DMC-T.XML"}, "", "", 0);
    // The rules are the reasons of the kinds checked; a result's index is its rule's place.
    pellux::test::Run sarif =
        linkaudit(dir, {"--check=applicability", "--format", "sarif", "DMC-T.XML"});
    EXPECT_EQ(sarif.status, 0);
    // Indexes count from 0, so 1 is the second rule listed. The text searched for includes the
    // line end and indentation between the two keys, so a change in the layout of the SARIF output
    // fails here too.
    EXPECT_NE(sarif.out.find("\"ruleId\": \"applicability-wrong-element\",\n          "
                             "\"ruleIndex\": 1"),
              std::string::npos)
        << sarif.out;
    // This rule is listed although no result uses it, whereas unknown-code, a reason of a kind not
    // checked here, must be absent.
    EXPECT_NE(sarif.out.find("\"id\": \"applicability-unknown-id\""), std::string::npos);
    EXPECT_EQ(sarif.out.find("\"id\": \"unknown-code\""), std::string::npos);
}

TEST(LinkauditKinds, UsageErrors) {
    // DMC-T.XML is never written here: the option errors must be reported without the file being
    // needed.
    TempDir dir;
    // Each row ends with status 2. In the first, graphics is accepted and only pictures is named;
    // an empty list counts as one kind with an empty name, so its message ends in a space. In the
    // last the kind is valid, but -u cannot go with a check that leaves out references.
    const RunCase cases[] = {
        {{"--check=graphics,pictures", "DMC-T.XML"},
         "",
         err_prefix + "Unknown kind of check: pictures\n",
         2},
        {{"--check=", "DMC-T.XML"}, "", err_prefix + "Unknown kind of check: \n", 2},
        {{"--check=graphics", "-u", "DMC-T.XML"},
         "",
         err_prefix + "-u and -m update references: --check must include references.\n",
         2},
    };
    for (const RunCase& c : cases)
        expect_run(dir, PELLUX_LINKAUDIT_BIN, c.args, c.out, c.err, c.status);
}
