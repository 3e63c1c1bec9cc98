// pellux-citations run as a program, in a fresh directory per case.
#include "citations/citations.hpp"
#include "core/base/file_system.hpp"
#include "tests/support/cli_harness.hpp"
#include "tests/support/in_process.hpp"

#include <gtest/gtest.h>

#include <libxml/parser.h>

#include <dirent.h>
#include <sys/stat.h>

#include <sstream>

using pellux::test::expect_run;
using pellux::test::TempDir;

namespace {

// Path of the program under test. It is also the name getopt puts before its own message, whereas
// the program's own errors begin with the fixed "pellux-citations: ERROR:".
const std::string bin = PELLUX_CITATIONS_BIN;

// Compared whole with standard output, so a change to the program's options or their wording has
// to be made here as well.
const char* const usage_text =
    "Usage: pellux-citations [-acflNqh?] [<object>...]\n"
    "\n"
    "Options:\n"
    "  -a         Print unmatched codes\n"
    "  -c         Only show references in content section\n"
    "  -f         Print the source filename for each reference\n"
    "  -j <n>     Use <n> workers (default: one per CPU)\n"
    "  -l         Treat input as list of CSDB objects\n"
    "  -N         Assume filenames omit issue info\n"
    "  -q         Quiet mode\n"
    "  --search <dir> Look for referenced files in <dir> too, after the working directory\n"
    "  --search-recursive <dir> The same for <dir> and its subdirectories\n"
    "  --format <f> Print text or json (one JSON object per reference)\n"
    "  --strict   Exit with status 1 after an unmatched or unreadable object\n"
    "  --no-progress Show no progress line on a terminal\n"
    "  -h -?      Show help/usage message\n"
    "  --version  Show version information\n"
    "  <object>   CSDB object to list references in\n";

// These give the code DMC-EX-A-00-00-00-00A-040A-D: subSystemCode and subSubSystemCode join into
// one "00", and each variant letter follows its number without a dash ("00" and "A" give "00A",
// "040" and "A" give "040A").
const char* const code_attrs =
    "modelIdentCode='EX' systemDiffCode='A' systemCode='00' subSystemCode='0' "
    "subSubSystemCode='0' assyCode='00' disassyCode='00' disassyCodeVariant='A' "
    "infoCode='040' infoCodeVariant='A' itemLocationCode='D'";

// A dmRef to the example code, with the issue and language parts asked for.
std::string dm_ref(bool issue, bool language) {
    // The issue part adds "_001-00" to the listed code and the language part "_en-US"; with
    // neither, the code ends at "-D".
    std::string s = std::string("<dmRef><dmRefIdent><dmCode ") + code_attrs + "/>";
    if (issue)
        s += "<issueInfo issueNumber='001' inWork='00'/>";
    if (language)
        s += "<language languageIsoCode='en' countryIsoCode='US'/>";
    return s + "</dmRefIdent></dmRef>";
}

// A data module whose status section and content hold the given references.
std::string module(const std::string& status_refs, const std::string& content_refs) {
    // The status section comes first, so its references precede those of the content in document
    // order.
    return "<dmodule><identAndStatusSection><dmStatus>" + status_refs +
           "</dmStatus></identAndStatusSection><content>" + content_refs + "</content></dmodule>\n";
}

// What dm_ref(true, true) is listed as. The language keeps the spelling of the XML, "en-US", while
// the files the tests create end in "EN-US", so an expected line shows whether the code or a
// file's name was printed.
const std::string full_code = "DMC-EX-A-00-00-00-00A-040A-D_001-00_en-US";

// The names of `dir`'s entries in the order the platform reads them.
std::vector<std::string> reading_order(const std::string& dir) {
    // Left unsorted on purpose, since the order itself is what the caller needs; "." and ".." are
    // included when the platform returns them.
    std::vector<std::string> names;
    pellux::Expected<pellux::DirHandle> d = pellux::open_directory(dir);
    // Each name is copied at once, because a later readdir call may overwrite the entry it
    // returned before.
    while (const dirent* e = readdir(d->get()))
        names.emplace_back(e->d_name);
    return names;
}

} // namespace

TEST(CitationsCli, UsageAndVersion) {
    TempDir dir;
    // After the arguments come the expected standard output, standard error and exit status, then,
    // where a case needs it, the text for standard input.
    expect_run(dir, bin, {"-h"}, usage_text, "", 0);
    // The help option is answered before any object is opened: missing.XML leaves no message.
    expect_run(dir, bin, {"-?", "missing.XML"}, usage_text, "", 0);
    // A wrong option prints the usage on standard output too, but with status 2 and the reason on
    // standard error.
    expect_run(dir, bin, {"-x"}, usage_text, bin + ": invalid option -- 'x'\n", 2);
    // Of -h and --version the one given first is answered, as this run and the next show. The
    // libxml2 version is taken from the library this test is linked with, so program and test have
    // to use the same one.
    expect_run(dir, bin, {"--version", "-h"},
               std::string("pellux-citations (pellux-tools) 1.3.1\nUsing libxml ") +
                   xmlParserVersion + "\n",
               "", 0);
    expect_run(dir, bin, {"-h", "--version"}, usage_text, "", 0);
}

TEST(CitationsCli, FindsTheFileWhoseNameBeginsWithTheCode) {
    TempDir dir;
    // The same reference twice, to show that repeated references are not merged into one line.
    dir.write("src.XML", module("", dm_ref(true, true) + dm_ref(true, true)));
    // The files are empty because only their names are matched. The code with its issue,
    // "...-D_001-00_en-US", is a prefix of this name but not of the next one, which has "_EN-US"
    // straight after "-D".
    dir.write("DMC-EX-A-00-00-00-00A-040A-D_001-00_EN-US.XML", "");
    dir.write("DMC-EX-A-00-00-00-00A-040A-D_EN-US.XML", "");
    // Letter case is ignored, the file's own name is printed, each reference gives a line.
    expect_run(dir, bin, {"src.XML"},
               "DMC-EX-A-00-00-00-00A-040A-D_001-00_EN-US.XML\n"
               "DMC-EX-A-00-00-00-00A-040A-D_001-00_EN-US.XML\n",
               "", 0);
    expect_run(dir, bin, {"-f", "src.XML"},
               "src.XML: DMC-EX-A-00-00-00-00A-040A-D_001-00_EN-US.XML\n"
               "src.XML: DMC-EX-A-00-00-00-00A-040A-D_001-00_EN-US.XML\n",
               "", 0);
    // Without the issue part only the file named without one matches.
    expect_run(dir, bin, {"-N", "src.XML"},
               "DMC-EX-A-00-00-00-00A-040A-D_EN-US.XML\nDMC-EX-A-00-00-00-00A-040A-D_EN-US.XML\n",
               "", 0);
}

TEST(CitationsCli, IssueAndLanguageDecideWhatMatches) {
    TempDir dir;
    // This reference's code is "...-D_en-US". Both files below continue with "_00" after "-D", so
    // it is a prefix of neither.
    dir.write("lang.XML", module("", dm_ref(false, true)));
    dir.write("bare.XML", module("", dm_ref(false, false)));
    dir.write("DMC-EX-A-00-00-00-00A-040A-D_001-00_EN-US.XML", "");
    dir.write("DMC-EX-A-00-00-00-00A-040A-D_002-00_EN-US.XML", "");
    // A language without an issue does not find names that carry an issue.
    expect_run(dir, bin, {"lang.XML"}, "",
               "pellux-citations: ERROR: Unmatched reference: DMC-EX-A-00-00-00-00A-040A-D_en-US\n",
               0);
    // Neither: the first entry in reading order that begins with the code.
    std::string first;
    // Which of the two files the platform returns first is not fixed, so the expected name is
    // worked out from the same directory. No file may be added between this reading and the run
    // below, or the order could change.
    for (const std::string& name : reading_order(dir.path())) {
        // rfind with position 0 can match only at the start of the name, which makes this a prefix
        // test. It may respect letter case because the files were written in capitals.
        if (name.rfind("DMC-EX-A-00-00-00-00A-040A-D", 0) == 0) {
            first = name;
            break;
        }
    }
    expect_run(dir, bin, {"bare.XML"}, first + "\n", "", 0);
}

TEST(CitationsCli, CodesQuietAndUnmatched) {
    TempDir dir;
    // Neither reference has a file in the directory, so both are unmatched.
    dir.write("src.XML",
              module("", dm_ref(true, true) + "<infoEntityRef infoEntityRefIdent='ICN-NONE'/>"));
    // Unmatched references go to standard error and leave the status at 0; only --strict changes
    // that, as JsonAndStrict checks.
    expect_run(dir, bin, {"src.XML"}, "",
               "pellux-citations: ERROR: Unmatched reference: " + full_code +
                   "\npellux-citations: ERROR: Unmatched reference: ICN-NONE\n",
               0);
    // With -f the source name goes into the error message, after "ERROR: ".
    expect_run(dir, bin, {"-f", "src.XML"}, "",
               "pellux-citations: ERROR: src.XML: Unmatched reference: " + full_code +
                   "\npellux-citations: ERROR: src.XML: Unmatched reference: ICN-NONE\n",
               0);
    expect_run(dir, bin, {"-q", "src.XML"}, "", "", 0);
    // With -a the codes themselves go to standard output, and a code without a file is no error.
    expect_run(dir, bin, {"-a", "src.XML"}, full_code + "\nICN-NONE\n", "", 0);
    expect_run(dir, bin, {"-a", "-f", "src.XML"}, "src.XML: " + full_code + "\nsrc.XML: ICN-NONE\n",
               "", 0);
}

TEST(CitationsCli, EveryKindOfReferenceInDocumentOrder) {
    TempDir dir;
    // References in both vocabularies are mixed, so that a lister handling one kind after the
    // other would give a different order from the expected one.
    dir.write("src.XML",
              "<dmodule><content><refs>"
              "<pmRef><pmRefIdent><pmCode modelIdentCode='EX' pmIssuer='K0378' "
              "pmNumber='00001' pmVolume='00'/></pmRefIdent></pmRef>"
              "<refdm><avee><modelic>EX</modelic><sdc>A</sdc><chapnum>00</chapnum>"
              "<section>0</section><subsect>0</subsect><subject>00</subject><discode>00</discode>"
              "<discodev>A</discodev><incode>040</incode><incodev>A</incodev><itemloc>D</itemloc>"
              "</avee><issno issno='001'/></refdm>"
              "<commentRef><commentRefIdent><commentCode modelIdentCode='EX' senderIdent='K' "
              "yearOfDataIssue='2026' seqNumber='00001' commentType='q'/></commentRefIdent>"
              "</commentRef>"
              "<refpm><pmc><modelic>EX</modelic><pmissuer>K</pmissuer><pmnumber>2</pmnumber>"
              "<pmvolume>0</pmvolume></pmc></refpm></refs>"
              "<figure><graphic infoEntityIdent='ICN-EX-1'/><graphic boardno='ICN-EX-2'/>"
              "</figure></content></dmodule>");
    // The older refdm has an issue number but no in-work number, and still lists as "_001-00".
    // Values are not padded or changed in case: pmnumber 2 stays "2" and comment type q stays "q".
    expect_run(dir, bin, {"-a", "src.XML"},
               "PMC-EX-K0378-00001-00\nDMC-EX-A-00-00-00-00A-040A-D_001-00\n"
               "COM-EX-K-2026-00001-q\nPMC-EX-K-2-0\nICN-EX-1\nICN-EX-2\n",
               "", 0);
    // Info entity values are looked up as they stand; a subdirectory matches like a file.
    dir.write("ICN-EX-1-001-01.CGM", "");
    // Made with mkdir because the entry has to be a directory. Its name continues past the code
    // PMC-EX-K0378-00001-00, which is enough for a match.
    mkdir((dir / "PMC-EX-K0378-00001-00_001-00_EN-US").c_str(), 0755);
    // Two of the six references have an entry now; -q hides the messages for the other four.
    expect_run(dir, bin, {"-q", "src.XML"},
               "PMC-EX-K0378-00001-00_001-00_EN-US\nICN-EX-1-001-01.CGM\n", "", 0);
    // An empty value names nothing: it is unmatched, not answered by the first entry read.
    dir.write("empty.XML", "<dmodule><graphic infoEntityIdent=''/><x boardno=''/></dmodule>");
    // The boardno attribute counts on any element, here an x. The message ends with the space
    // after the colon, since the code after it is empty. An empty code is a prefix of every name,
    // which is why it needs a rule of its own.
    expect_run(dir, bin, {"-f", "empty.XML"}, "",
               "pellux-citations: ERROR: empty.XML: Unmatched reference: \n"
               "pellux-citations: ERROR: empty.XML: Unmatched reference: \n",
               0);
}

// An object keeps each code it cites once: a code cited again is listed (or reported
// unmatched) at every place it is cited, in document order, as the stream and the tree read it.
TEST(CitationsCli, ACodeCitedAgainIsListedAtEachPlace) {
    TempDir dir;
    const std::string none = "<infoEntityRef infoEntityRefIdent='ICN-NONE'/>";
    // The references in document order are the data module, ICN-NONE, the data module, ICN-EX-1,
    // ICN-NONE and the data module: three codes cited in six places.
    std::string object = module(dm_ref(true, true), none + dm_ref(true, true) +
                                                        "<graphic infoEntityIdent='ICN-EX-1'/>" +
                                                        none + dm_ref(true, true));
    dir.write("src.XML", object);
    dir.write("DMC-EX-A-00-00-00-00A-040A-D_001-00_EN-US.XML", "");
    dir.write("ICN-EX-1-001-01.CGM", "");
    const std::string dm = "DMC-EX-A-00-00-00-00A-040A-D_001-00_EN-US.XML\n";
    const std::string unmatched = "pellux-citations: ERROR: Unmatched reference: ICN-NONE\n";
    // The same object is read once as a named file and once from standard input, and both ways
    // have to give the same result.
    for (std::string operand : {"src.XML", "-"}) {
        SCOPED_TRACE(operand);
        std::string in = operand == "-" ? object : "";
        // Four of the six places have a file and two do not. Output and errors are captured apart,
        // so the order is checked within each stream but not between them.
        expect_run(dir, bin, {operand}, dm + dm + "ICN-EX-1-001-01.CGM\n" + dm,
                   unmatched + unmatched, 0, in);
        // With -a all six places appear in one stream, so this run checks the complete order.
        expect_run(dir, bin, {"-a", operand},
                   full_code + "\nICN-NONE\n" + full_code + "\nICN-EX-1\nICN-NONE\n" + full_code +
                       "\n",
                   "", 0, in);
        // The status is 1 although -q has silenced the messages: --strict does not depend on a
        // message being printed.
        expect_run(dir, bin, {"-q", "--strict", operand}, dm + dm + "ICN-EX-1-001-01.CGM\n" + dm,
                   "", 1, in);
    }
}

TEST(CitationsCli, ContentOnlyKeepsAttributesFromAnywhere) {
    TempDir dir;
    // The status section holds one reference element and one attribute reference, because -c
    // treats the two differently.
    dir.write("src.XML", module(dm_ref(false, false) + "<graphic infoEntityIdent='ICN-S'/>",
                                "<infoEntityRef infoEntityRefIdent='ICN-C'/>"));
    dir.write("nocontent.XML", "<dmodule><dmRef/><x boardno='ICN-B'/></dmodule>");
    expect_run(dir, bin, {"-a", "src.XML"}, "DMC-EX-A-00-00-00-00A-040A-D\nICN-S\nICN-C\n", "", 0);
    // With -c the dmRef of the status section is gone, but the infoEntityIdent there is still
    // listed. The object without a content element gives its boardno, and its dmRef gives no line.
    expect_run(dir, bin, {"-a", "-c", "src.XML", "nocontent.XML"}, "ICN-S\nICN-C\nICN-B\n", "", 0);
}

TEST(CitationsCli, StandardInputAndLists) {
    TempDir dir;
    std::string object = module("", dm_ref(true, true));
    dir.write("src.XML", object);
    // A tab ends the object's name, so the title after it is ignored. The first line ends in CR LF
    // and the last has no line end; both must still name src.XML.
    dir.write("list", "src.XML\tsome title\r\nsrc.XML");
    // Without operands standard input is the object, and -f names it "-".
    expect_run(dir, bin, {"-a", "-f"}, "-: " + full_code + "\n", "", 0, object);
    // With -l standard input is a list instead, and -f gives the name read from it.
    expect_run(dir, bin, {"-a", "-f", "-l"}, "src.XML: " + full_code + "\n", "", 0, "src.XML\n");
    // A list that cannot be read is reported and the next one is still processed.
    expect_run(dir, bin, {"-a", "-l", "missing-list", "list"}, full_code + "\n" + full_code + "\n",
               "pellux-citations: ERROR: Could not read list: missing-list\n", 0);
}

TEST(CitationsCli, BadObjectsAreReportedByLibxml2AndSkipped) {
    TempDir dir;
    dir.write("bad.XML", "<a>\n");
    // The length is given because the first byte is NUL, at which a plain C string would end and
    // leave the file empty.
    dir.write("bin.XML", std::string("\x00\x01\x02\xff", 4));
    mkdir((dir / "dir.XML").c_str(), 0755);
    dir.write("ok.XML", module("", dm_ref(true, true)));
    // The empty line in the middle must not stop the reading: ok.XML after it is still listed.
    dir.write("list", "missing.XML\n\nok.XML\n");
    // The readable object comes last, so its code appears only if the four failures before it were
    // skipped. The expected texts are libxml2's own and may differ with its version.
    expect_run(dir, bin, {"-a", "missing.XML", "bad.XML", "bin.XML", "dir.XML", "ok.XML"},
               full_code + "\n",
               "I/O warning : failed to load external entity \"missing.XML\"\n"
               "bad.XML:2: parser error : Premature end of data in tag a line 1\n\n^\n"
               "bin.XML:1: parser error : Document is empty\n\n^\n"
               "I/O error : Is a directory\n"
               "dir.XML:1: parser error : Document is empty\n\n^\n",
               0);
    // An empty list line names a file nobody has.
    expect_run(dir, bin, {"-a", "-l", "list"}, full_code + "\n",
               "I/O warning : failed to load external entity \"missing.XML\"\n"
               "I/O warning : failed to load external entity \"\n\"\n",
               0);
}

TEST(CitationsCli, FilesAreReadUnderTheirOwnNameOnly) {
    // Each name names no file, but libxml2's loader would read another file for it.
    TempDir dir;
    dir.write("src A.XML", module("", dm_ref(true, true)));
    dir.write("srcA.XML", module("", dm_ref(true, true)));
    for (const std::string& name :
         {std::string("src%41.XML"), std::string("src%20A.XML"), "file://" + dir / "srcA.XML"})
        expect_run(dir, bin, {"-a", name}, "",
                   "I/O warning : failed to load external entity \"" + name + "\"\n", 0);
    // The file that has such a name is read.
    dir.write("src%41.XML", module("", ""));
    // The file just written has no references while srcA.XML has one, so the empty output proves
    // which of the two was read.
    expect_run(dir, bin, {"-a", "src%41.XML"}, "", "", 0);
}

TEST(CitationsCli, ExampleCsdbListsEveryObjectsReferences) {
    TempDir dir;
    // The examples are copied, so the run works in a directory of its own and the names it prints
    // are relative to that directory.
    dir.copy_from(PELLUX_EXAMPLES_DIR);
    std::vector<std::string> objects = dir.list_xml();
    // Stops here because without operands the program would read standard input instead of the
    // examples.
    ASSERT_FALSE(objects.empty());
    std::vector<std::string> args{"-f"};
    args.insert(args.end(), objects.begin(), objects.end());
    pellux::test::Command command{bin, args, dir.path(), "", ""};
    // Run directly rather than through expect_run, since the output depends on the examples and
    // only its form is checked.
    pellux::test::Run result = pellux::test::run(command);
    EXPECT_EQ(result.status, 0) << pellux::test::describe(command, result, dir.path());
    // Without this check an empty output would pass, as the loop below would have no line to test.
    EXPECT_NE(result.out, "") << pellux::test::describe(command, result, dir.path());
    // Every line names the object it came from and a file that exists.
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        // The first ": " separates the source from the file, so "src.XML: X.XML" splits into those
        // two names. Unmatched codes do not disturb this, as they go to standard error.
        size_t colon = line.find(": ");
        // Has to stop the test: npos + 2 wraps round to 1, and the rest of the line would be taken
        // for a file name.
        ASSERT_NE(colon, std::string::npos) << line;
        struct stat st;
        // The name is joined to the directory because the test itself runs elsewhere than the
        // program did.
        EXPECT_EQ(stat((dir / line.substr(colon + 2)).c_str(), &st), 0) << line;
    }
}

// --format json: a record per reference, unmatched ones with a null file and no message;
// --strict: status 1 after an unmatched reference, an unreadable object or list.
TEST(CitationsCli, JsonAndStrict) {
    TempDir dir;
    // The first reference has no file and the second has one, so a single object shows both forms
    // of the record.
    dir.write("src.XML",
              module("", dm_ref(true, true) + "<infoEntityRef infoEntityRefIdent='ICN-A'/>"));
    dir.write("ICN-A.CGM", "");
    dir.write("ok.XML", module("", "<infoEntityRef infoEntityRefIdent='ICN-A'/>"));
    dir.write("bad.XML", "<a>");
    std::string unmatched = "pellux-citations: ERROR: Unmatched reference: " + full_code + "\n";
    dir.write("empty.txt", "");
    std::string bad =
        "bad.XML:1: parser error : Premature end of data in tag a line 1\n<a>\n   ^\n";
    // Expected under --strict when the lists given name no object at all; it is an error of its
    // own, apart from an unreadable object.
    const std::string nothing = "pellux-citations: ERROR: No object was read.\n";
    // Each row holds the arguments, standard output, standard error and status. Rows that differ
    // only in --strict stand for the rule that the option changes the status and, in json, adds
    // the record for an unreadable file. With -a nothing counts as unmatched, so --strict gives 0
    // there.
    const pellux::test::RunCase cases[] = {
        {{"--format=json", "src.XML"},
         "{\"source\":\"src.XML\",\"code\":\"" + full_code +
             "\",\"file\":null}\n{\"source\":\"src.XML\",\"code\":\"ICN-A\",\"file\":\"ICN-A.CGM\"}"
             "\n",
         "",
         0},
        {{"--format", "json", "-a", "-f", "-q", "src.XML"},
         "{\"source\":\"src.XML\",\"code\":\"" + full_code +
             "\"}\n{\"source\":\"src.XML\",\"code\":\"ICN-A\"}\n",
         "",
         0},
        {{"--format=text", "src.XML"}, "ICN-A.CGM\n", unmatched, 0},
        {{"--format=sarif", "src.XML"}, "", "pellux-citations: ERROR: Unknown format: sarif\n", 2},
        {{"--strict", "ok.XML"}, "ICN-A.CGM\n", "", 0},
        {{"--strict", "src.XML"}, "ICN-A.CGM\n", unmatched, 1},
        {{"--strict", "-q", "src.XML"}, "ICN-A.CGM\n", "", 1},
        {{"--strict", "-a", "src.XML"}, full_code + "\nICN-A\n", "", 0},
        {{"--strict", "ok.XML", "bad.XML"}, "ICN-A.CGM\n", bad, 1},
        {{"ok.XML", "bad.XML"}, "ICN-A.CGM\n", bad, 0},
        // In json an unreadable object is a record of its own under --strict.
        {{"--strict", "--format=json", "bad.XML"},
         R"({"type":"unreadable-file","file":"bad.XML","reason":"Premature end of data in tag a line 1"})"
         "\n",
         bad,
         1},
        {{"--format=json", "bad.XML"}, "", bad, 0},
        {{"--strict", "-l", "nolist"},
         "",
         "pellux-citations: ERROR: Could not read list: nolist\n",
         1},
        // An empty list is no object to read: a problem under --strict only.
        {{"--strict", "-l", "empty.txt"}, "", nothing, 1},
        {{"--strict", "--format=json", "-l", "empty.txt"}, "", nothing, 1},
        {{"-l", "empty.txt"}, "", "", 0},
    };
    for (const pellux::test::RunCase& c : cases)
        expect_run(dir, bin, c.args, c.out, c.err, c.status);
    // Here the list itself is the empty standard input, which counts like the empty list file
    // above.
    expect_run(dir, bin, {"--strict", "-l"}, "", nothing, 1, "");
    // An empty standard input is no document.
    expect_run(dir, bin, {"--strict", "-q"}, "", "-:1: parser error : Document is empty\n\n^\n", 1,
               "");
}

// --search and --search-recursive: folders after the working directory, in the order given;
// the first folder with a match gives it, named with its folder.
TEST(CitationsCli, SearchFolders) {
    TempDir dir;
    std::string refs;
    // The codes cover a file in the working directory, one in a folder, one in a subfolder, one in
    // two folders and one nowhere.
    for (const char* icn : {"ICN-HERE", "ICN-MEDIA", "ICN-DEEP", "ICN-BOTH", "ICN-NONE"})
        refs += std::string("<infoEntityRef infoEntityRefIdent='") + icn + "'/>";
    dir.write("src.XML", module("", refs));
    dir.write("ICN-HERE.CGM", "");
    dir.write("media/ICN-MEDIA.PNG", "");
    // ICN-BOTH lies in media and in other with different extensions, so the printed name tells
    // which folder answered.
    dir.write("media/ICN-BOTH.PNG", "");
    dir.write("media/sub/ICN-DEEP.CGM", "");
    dir.write("other/ICN-BOTH.CGM", "");
    auto unmatched = [](const std::string& code) {
        return "pellux-citations: ERROR: Unmatched reference: " + code + "\n";
    };
    // The trailing slash of "media/" is not doubled in the output. Plain --search does not reach
    // media/sub, so ICN-DEEP stays unmatched there. In the third case other is given before media
    // and therefore supplies ICN-BOTH. A folder that does not exist leaves the status at 0.
    const pellux::test::RunCase cases[] = {
        {{"src.XML"},
         "ICN-HERE.CGM\n",
         unmatched("ICN-MEDIA") + unmatched("ICN-DEEP") + unmatched("ICN-BOTH") +
             unmatched("ICN-NONE"),
         0},
        {{"--search", "media/", "src.XML"},
         "ICN-HERE.CGM\nmedia/ICN-MEDIA.PNG\nmedia/ICN-BOTH.PNG\n",
         unmatched("ICN-DEEP") + unmatched("ICN-NONE"),
         0},
        {{"--search", "other", "--search-recursive", "media", "src.XML"},
         "ICN-HERE.CGM\nmedia/ICN-MEDIA.PNG\nmedia/sub/ICN-DEEP.CGM\nother/ICN-BOTH.CGM\n",
         unmatched("ICN-NONE"),
         0},
        {{"--search=missing", "-q", "src.XML"}, "ICN-HERE.CGM\n", "", 0},
    };
    for (const pellux::test::RunCase& c : cases)
        expect_run(dir, bin, c.args, c.out, c.err, c.status);
}

// On a terminal neither a name nor a code can end an error line early or drive the terminal.
TEST(CitationsCli, NamesEscapedOnATerminal) {
    TempDir dir;
    // The line feed would start a line that looks like a message of its own, and ESC [2J would
    // clear the screen.
    std::string name = "src\nFAKE: Unmatched reference: X\x1b[2J.XML";
    dir.write(name, module("", dm_ref(true, true)));
    pellux::test::PseudoTerminal pty;
    // Run inside the test process so that standard error can be the pseudo-terminal. --no-progress
    // keeps the progress line out of the text compared below.
    EXPECT_EQ(pellux::test::run_in_process(pellux::citations::citations_main, "pellux-citations",
                                           dir.path(), {"--no-progress", "-f", name}, pty.terminal),
              0);
    // The line feed comes out as the two characters \n and ESC as the four characters \x1b, so the
    // whole message stays on one line.
    EXPECT_EQ(pellux::test::drain(pty.reader),
              "pellux-citations: ERROR: src\\nFAKE: Unmatched reference: X\\x1b[2J.XML: "
              "Unmatched reference: " +
                  full_code + "\n");
}

TEST(CitationsCli, ProgressOnATerminalOnly) {
    TempDir dir;
    dir.write("src.XML", module("", dm_ref(true, true)));
    std::string unmatched = "pellux-citations: ERROR: Unmatched reference: " + full_code + "\n";
    pellux::test::PseudoTerminal pty;
    auto list = [&](std::vector<std::string> args, int err) {
        return pellux::test::run_in_process(pellux::citations::citations_main, "pellux-citations",
                                            dir.path(), std::move(args), err);
    };
    // The object is given twice to make the count reach 2/2.
    EXPECT_EQ(list({"src.XML", "src.XML"}, pty.terminal), 0);
    std::string err = pellux::test::drain(pty.reader);
    // After the last count, a carriage return and ESC [K erase the line, so no progress text
    // remains on the screen. Only this final state is looked for, not how often the line was drawn
    // before.
    EXPECT_NE(err.find("\rpellux-citations: listing 2/2\x1b[K\r\x1b[K"), std::string::npos) << err;
    // With the progress removed, the two error messages must be left whole and in order.
    EXPECT_EQ(pellux::test::without_progress(err, "pellux-citations"), unmatched + unmatched);
    EXPECT_EQ(list({"--no-progress", "src.XML"}, pty.terminal), 0);
    // The first drain has emptied the terminal, so this holds the second run alone: one message
    // and no control sequence.
    EXPECT_EQ(pellux::test::drain(pty.reader), unmatched);
}
