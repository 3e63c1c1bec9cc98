// --keep-format: a target keeps its own bytes but those of the elements replaced, unchanged
// targets are not written, and the kept file means what the whole write means.
#include "core/xml/encoding.hpp"
#include "fuzz/keep_format_check.hpp"
#include "tests/linkaudit_fixtures.hpp"

#include <sys/stat.h>

#include <map>

using namespace pellux::test;
using namespace pellux::test::la;

namespace {

std::string fixture(const std::string& name) {
    return read_file(std::string(PELLUX_KEEP_FORMAT_DIR) + "/" + name);
}

// The source DMC-S.XML and the -m object DMC-N.XML, and `target` as DMC-T.XML.
void lay_out(const TempDir& dir, const std::string& target) {
    dir.write("DMC-S.XML", fixture("DMC-S.XML"));
    dir.write("DMC-N.XML", fixture("DMC-N.XML"));
    dir.write("DMC-T.XML", target);
}

struct FileId {
    ino_t inode;
    timespec modified;
};

FileId identify(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return {st.st_ino, st.st_mtim};
}

void expect_untouched(const FileId& before, const FileId& after, const std::string& name) {
    EXPECT_EQ(before.inode, after.inode) << name;
    EXPECT_EQ(before.modified.tv_sec, after.modified.tv_sec) << name;
    EXPECT_EQ(before.modified.tv_nsec, after.modified.tv_nsec) << name;
}

const char* const update_line =
    "    Updating reference to data module EX-A-00-00-00-00A-040A-D...\n";

} // namespace

// Each fixture holds one layout feature; it is compared byte for byte with the file the option
// must give, and its meaning with the whole write's.
TEST(LinkauditKeepFormat, FixturesKeepEveryByteOutsideTheReplacedElements) {
    struct Case {
        const char* name;
        bool recode;
        const char* fallback; // the reason -v gives for a whole write, or null
    } cases[] = {
        {"crlf", false, nullptr},
        {"single-quotes", false, nullptr},
        {"attributes-over-lines", false, nullptr},
        {"doctype-notations", false, nullptr},
        {"comments-in-reference", false, nullptr},
        {"no-final-newline", false, nullptr},
        {"indentation-only", false, nullptr},
        {"iso-8859-1", false, nullptr},
        {"utf-16", false, nullptr},
        {"recode", true, nullptr},
        {"entity-fallback", false, "a replaced element holds an entity reference"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string target = fixture(std::string(c.name) + ".XML");
        std::vector<std::string> args = {"-u", "-v", "-s", "DMC-S.XML", "DMC-T.XML"};
        std::string out = std::string("Registering DMC-S.XML...\nChecking refs in DMC-T.XML...\n") +
                          (c.recode ? "    Updating reference to data module "
                                      "EX-A-00-00-00-00A-040A-D_003-00_en-US...\n"
                                      "      Recoding to EX-A-00-00-00-00A-041A-D_001-00_de-DE...\n"
                                    : update_line);
        if (c.recode)
            args.insert(args.begin(), {"-m", "DMC-N.XML"});
        if (c.fallback != nullptr)
            out += std::string("    Rewriting DMC-T.XML in full: ") + c.fallback + ".\n";

        TempDir whole;
        lay_out(whole, target);
        expect_run(whole, PELLUX_LINKAUDIT_BIN, args, out.substr(0, out.rfind("    Rewriting")), "",
                   0);
        TempDir kept;
        lay_out(kept, target);
        args.insert(args.begin(), "--keep-format");
        expect_run(kept, PELLUX_LINKAUDIT_BIN, args, out, "", 0);

        std::string bytes = kept.read("DMC-T.XML");
        EXPECT_EQ(bytes, fixture(std::string(c.name) + ".expected"));
        EXPECT_EQ(pellux::keep_format_check::canonical(bytes),
                  pellux::keep_format_check::canonical(whole.read("DMC-T.XML")));
        if (c.fallback != nullptr) {
            EXPECT_EQ(bytes, whole.read("DMC-T.XML"));
        }
    }
}

// Far from the start of a file read through an encoding, places are still found exactly.
TEST(LinkauditKeepFormat, LargeFilesInOtherEncodingsAreSplicedInPlace) {
    for (std::string name : {"iso-8859-1", "utf-16"}) {
        SCOPED_TRACE(name);
        std::string pad;
        for (int i = 0; i < 4000; ++i)
            pad += "<para>" + std::to_string(i) + "</para>\n";
        std::string padding = name == "iso-8859-1" ? pad : std::string();
        for (char c : name == "utf-16" ? pad : std::string()) {
            padding += c;
            padding += '\0';
        }
        auto padded = [&](std::string text) {
            std::string mark = name == "utf-16" ? std::string("<\0p\0a\0r\0a\0", 10) : "<para";
            return text.insert(text.find(mark), padding);
        };
        TempDir dir;
        lay_out(dir, padded(fixture(name + ".XML")));
        expect_run(dir, PELLUX_LINKAUDIT_BIN,
                   {"--keep-format", "-u", "-s", "DMC-S.XML", "DMC-T.XML"}, "", "", 0);
        EXPECT_EQ(dir.read("DMC-T.XML"), padded(fixture(name + ".expected")));
    }
}

// A second update of a CSDB finds nothing to change and writes nothing: every file keeps its
// bytes, inode and times.
TEST(LinkauditKeepFormat, SecondUpdateWritesNothing) {
    TempDir dir;
    dir.copy_from(PELLUX_EXAMPLES_DIR);
    std::vector<std::string> objects = dir.list_xml();
    std::vector<std::string> args = {"-u", "-q", "-e", "--keep-format"};
    args.insert(args.end(), objects.begin(), objects.end());
    ASSERT_EQ(linkaudit(dir, args).status, 0);

    std::map<std::string, std::pair<std::string, FileId>> first;
    for (const std::string& name : objects)
        first[name] = {dir.read(name), identify(dir / name)};
    pellux::test::Run again = linkaudit(dir, args);
    EXPECT_EQ(again.status, 0) << again.err;
    for (const std::string& name : objects) {
        EXPECT_EQ(dir.read(name), first[name].first) << name;
        expect_untouched(first[name].second, identify(dir / name), name);
    }
}

TEST(LinkauditKeepFormat, UpToDateTargetIsNotWrittenAndStandardInputGetsItsBytes) {
    TempDir dir;
    std::string current = fixture("indentation-only.expected");
    lay_out(dir, current);
    FileId before = identify(dir / "DMC-T.XML");
    expect_run(dir, PELLUX_LINKAUDIT_BIN, {"--keep-format", "-u", "-s", "DMC-S.XML", "DMC-T.XML"},
               "", "", 0);
    EXPECT_EQ(dir.read("DMC-T.XML"), current);
    expect_untouched(before, identify(dir / "DMC-T.XML"), "DMC-T.XML");

    // Read from standard input, the target goes to standard output whether changed or not.
    expect_run(dir, PELLUX_LINKAUDIT_BIN, {"--keep-format", "-u", "-s", "DMC-S.XML", "-t", "-"},
               current, "", 0, current);
    expect_run(dir, PELLUX_LINKAUDIT_BIN, {"--keep-format", "-u", "-s", "DMC-S.XML", "-t", "-"},
               fixture("crlf.expected"), "", 0, fixture("crlf.XML"));
}

TEST(LinkauditKeepFormat, FailedWriteLeavesTheOriginalAndEndsWithThree) {
    TempDir dir;
    // Larger than the file size limit below (dash counts 512-byte blocks).
    std::string big = fixture("crlf.XML");
    big.insert(big.rfind("</content>"), "<para>" + std::string(8192, 'x') + "</para>");
    lay_out(dir, big);
    pellux::test::Run r = linkaudit(dir, {"--keep-format", "-u", "-s", "DMC-S.XML", "DMC-T.XML"},
                                    "", "ulimit -f 4; trap '' XFSZ;");
    EXPECT_EQ(r.err, "pellux-linkaudit: ERROR: Could not write DMC-T.XML: File too large\n");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(dir.read("DMC-T.XML"), big);
}

// A copy is laid out as the element it replaces: children that stood on lines of their own get
// lines of their own, indented as the old children were (not as in the source, which indents
// by ten spaces), with the file's line ends; children that stood on the element's line stay
// on it.
TEST(LinkauditKeepFormat, CopiesAreIndentedAsTheElementTheyReplace) {
    struct Case {
        const char* what;
        std::string unit, eol;
        bool own_lines;
    } cases[] = {
        {"tabs", "\t", "\n", true},
        {"spaces", "  ", "\n", true},
        {"CRLF", "  ", "\r\n", true},
        {"on one line", "\t", "\n", false},
    };
    const std::string code = "<dmCode modelIdentCode=\"EX\" systemDiffCode=\"A\" systemCode=\"00\" "
                             "subSystemCode=\"0\" subSubSystemCode=\"0\" assyCode=\"00\" "
                             "disassyCode=\"00\" disassyCodeVariant=\"A\" infoCode=\"040\" "
                             "infoCodeVariant=\"A\" itemLocationCode=\"D\"/>";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto in = [&](int depth) {
            std::string indent;
            for (int i = 0; i < depth; ++i)
                indent += c.unit;
            return indent;
        };
        auto target = [&](const std::string& tech, const std::string& info,
                          const std::string& year) {
            std::string title =
                c.own_lines ? in(4) + "<dmTitle>" + c.eol + in(5) + "<techName>" + tech +
                                  "</techName>" + c.eol + in(5) + "<infoName>" + info +
                                  "</infoName>" + c.eol + in(4) + "</dmTitle>" + c.eol
                            : in(4) + "<dmTitle><techName>" + tech + "</techName><infoName>" +
                                  info + "</infoName></dmTitle>" + c.eol;
            return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + c.eol + "<dmodule>" + c.eol +
                   in(1) + "<content>" + c.eol + in(2) + "<dmRef>" + c.eol + in(3) +
                   "<dmRefIdent>" + code + "</dmRefIdent>" + c.eol + in(3) + "<dmRefAddressItems>" +
                   c.eol + title + in(4) + "<issueDate year=\"" + year + "\" month=\"" +
                   (year == "2026" ? "03" : "01") + "\" day=\"" + (year == "2026" ? "14" : "01") +
                   "\"/>" + c.eol + in(3) + "</dmRefAddressItems>" + c.eol + in(2) + "</dmRef>" +
                   c.eol + in(1) + "</content>" + c.eol + "</dmodule>" + c.eol;
        };
        TempDir dir;
        lay_out(dir, target("Old", "Old description", "1990"));
        expect_run(dir, PELLUX_LINKAUDIT_BIN,
                   {"--keep-format", "-u", "-q", "-s", "DMC-S.XML", "DMC-T.XML"}, "", "", 0);
        EXPECT_EQ(dir.read("DMC-T.XML"), target("Battery pack \xE2\x80\x93 Li-ion",
                                                "Description g\xC3\xA9n\xC3\xA9rale", "2026"));
    }
}

// UTF-32 as the libxml2 in use reads it: only big-endian with no byte-order mark, declared as
// UTF-32BE or UCS-4; such a target is spliced like any other. With a byte-order mark,
// little-endian, or declared plainly as UTF-32, the file cannot be read at all: it is skipped
// as a target that is not well-formed, and left as it was.
TEST(LinkauditKeepFormat, Utf32IsSplicedWhereLibxml2ReadsIt) {
    // The Latin-1 fixture's text (read as windows-1252, which has a dash), declared as
    // `encoding` and written in `in` (with `mark`).
    auto as = [](const std::string& latin1, const std::string& encoding, const std::string& in,
                 const std::string& mark) {
        std::string text = *pellux::decode_text(latin1, "WINDOWS-1252");
        const std::string declared = "encoding=\"ISO-8859-1\"";
        text.replace(text.find(declared), declared.size(), "encoding=\"" + encoding + "\"");
        return mark + *pellux::encode_text(text, in);
    };
    const std::string big_mark("\0\0\xfe\xff", 4), little_mark("\xff\xfe\0\0", 4);
    struct Case {
        const char* encoding;
        const char* in;
        std::string mark;
        bool read;
    } cases[] = {
        {"UTF-32BE", "UTF-32BE", "", true},      {"UCS-4", "UTF-32BE", "", true},
        {"UTF-32", "UTF-32BE", big_mark, false}, {"UTF-32", "UTF-32LE", little_mark, false},
        {"UTF-32LE", "UTF-32LE", "", false},     {"UTF-32", "UTF-32BE", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.encoding) + " in " + c.in + (c.mark.empty() ? "" : " marked"));
        std::string target = as(fixture("iso-8859-1.XML"), c.encoding, c.in, c.mark);
        TempDir dir;
        lay_out(dir, target);
        FileId before = identify(dir / "DMC-T.XML");
        expect_run(dir, PELLUX_LINKAUDIT_BIN,
                   {"--keep-format", "-u", "-v", "-s", "DMC-S.XML", "DMC-T.XML"},
                   c.read
                       ? std::string("Registering DMC-S.XML...\nChecking refs in DMC-T.XML...\n") +
                             update_line
                       : "Registering DMC-S.XML...\n",
                   "", 0);
        if (c.read) {
            // The new title's dash, which Latin-1 lacks, is written as itself.
            std::string expected = fixture("iso-8859-1.expected");
            const std::string reference = "&#8211;";
            size_t at = expected.find(reference);
            expected.erase(at, reference.size());
            expected.insert(at, 1, '\x96');
            EXPECT_TRUE(dir.read("DMC-T.XML") == as(expected, c.encoding, c.in, c.mark));
        } else {
            EXPECT_TRUE(dir.read("DMC-T.XML") == target);
            expect_untouched(before, identify(dir / "DMC-T.XML"), "DMC-T.XML");
        }
    }
}
