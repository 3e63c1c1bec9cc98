// pellux-linkaudit -u on hostile inputs: each file ends the run normally, in bounded time and
// with no sanitizer report, with the outcome the checker gives for it. An unreadable source or
// target is skipped without a word and never written; a readable one is checked and written
// back well-formed, in its own encoding, with nothing of an external entity in it; no
// temporary file stays behind.
#include "core/xml/xml_io.hpp"
#include "core/xml/xpath.hpp"
#include "fuzz/hostile_check.hpp"
#include "fuzz/hostile_files.hpp"
#include "tests/support/cli_harness.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>

using namespace pellux;
using namespace pellux::hostile;
using pellux::test::TempDir;

namespace {

const std::string peer = "DMC-PEER.XML";

// Every object below is EX-...-040A-D unless it says otherwise; the peer refers to it.
std::string peer_module(const std::string& model = "EX", const std::string& code = "040") {
    return data_module("099", "Peer", dm_ref(model, code));
}

// The title the first dmRef of `path` carries, with its document's encoding, after the run.
struct Written {
    bool well_formed = false;
    std::string encoding;
    std::string ref_title;
};

Written written(const TempDir& dir, const std::string& name) {
    static const XPathExpr title("//dmRef//techName");
    Written w;
    XmlDoc doc =
        read_xml(dir / name, {.parser = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING})
            .doc;
    if (!doc)
        return w;
    w.well_formed = true;
    w.encoding = doc->encoding != nullptr ? reinterpret_cast<const char*>(doc->encoding) : "";
    w.ref_title = first_xpath_text(doc.get(), nullptr, title).value_or("(none)");
    return w;
}

// The run is `-u -v <file> DMC-PEER.XML` (after the case's options), or `-v -L <file>` for a
// list. A case's `check`
// looks at the files after the run; null: the hostile file is unreadable and must be left
// exactly as it was, while the peer is written back with its reference unchanged.

// "DMC-ENTITY.XML", titled "Title &x;" where x stands for "&y; text" and y for "expanded",
// and the peer, which refers to it, with `peer_prolog`.
Setup entity_in_title(std::string peer_prolog) {
    return [peer_prolog](const TempDir& d) {
        d.write(peer, data_module("099", "Peer", dm_ref("EX", "040"), peer_prolog));
        return write_named(d, "DMC-ENTITY.XML",
                           data_module("040", "Title &x;", dm_ref("EX", "099"),
                                       "<!DOCTYPE dmodule [<!ENTITY y \"expanded\">"
                                       "<!ENTITY x \"&y; text\">]>\n"));
    };
}

const std::string entity_out =
    "Registering DMC-ENTITY.XML...\nRegistering DMC-PEER.XML...\n"
    "Checking refs in DMC-ENTITY.XML...\n"
    "    Updating reference to data module EX-A-00-00-00-00A-099A-D...\n"
    "Checking refs in DMC-PEER.XML...\n"
    "    Updating reference to data module EX-A-00-00-00-00A-040A-D...\n";

void expect_expanded_title(const TempDir& d) {
    EXPECT_EQ(written(d, peer).ref_title, "Title expanded text") << d.read(peer);
    EXPECT_NE(d.read(peer).find("<techName>Title expanded text</techName>"), std::string::npos)
        << d.read(peer);
    EXPECT_EQ(written(d, "DMC-ENTITY.XML").ref_title, "Peer");
}

const std::string unreadable_out =
    "Registering DMC-PEER.XML...\nChecking refs in DMC-PEER.XML...\n";
const std::string unreadable_err = "pellux-linkaudit: ERROR: DMC-PEER.XML (Line 8): invalid "
                                   "reference to data module EX-A-00-00-00-00A-040A-D.\n";

const Case cases[] = {
    {"Empty", writes("DMC-EMPTY.XML", ""), unreadable_out, unreadable_err},
    {"BinaryGarbage", writes("DMC-GARBAGE.XML", garbage(64 * 1024)), unreadable_out,
     unreadable_err},
    {"TruncatedXml",
     writes_first_half("DMC-TRUNCATED.XML", data_module("040", "Engine", dm_ref("EX", "099"))),
     unreadable_out, unreadable_err},
    {"BillionLaughs",
     [](const TempDir& d) {
         return write_named(
             d, "DMC-LAUGHS.XML",
             data_module("040", "&lol9;", dm_ref("EX", "099"), billion_laughs_prolog()));
     },
     unreadable_out, unreadable_err},
    {"ExternalEntityNamingALocalFile",
     external_entity(old_dm_ref("&secret;", "041") + dm_ref("EX", "099")),
     "Registering DMC-EXTERNAL.XML...\nRegistering DMC-PEER.XML...\n"
     "Checking refs in DMC-EXTERNAL.XML...\n"
     "    Updating reference to data module EX-A-00-00-00-00A-099A-D...\n"
     "Checking refs in DMC-PEER.XML...\n"
     "    Updating reference to data module EX-A-00-00-00-00A-040A-D...\n",
     "pellux-linkaudit: ERROR: DMC-EXTERNAL.XML (Line 9): invalid reference to data module "
     "-A-00-00-00-00A-041A-D.\n"
     "pellux-linkaudit: ERROR: Could not write DMC-PEER.XML: the dmTitle copied into it refers "
     "to the entity &secret;, whose text is not known\n",
     false,
     [](const TempDir& d) {
         // The peer would take the title of the object whose title names the entity, whose
         // text is never read: it is not written, and nothing gets the file's content.
         for (const std::string& name : {std::string("DMC-EXTERNAL.XML"), peer}) {
             EXPECT_TRUE(written(d, name).well_formed) << name << ":\n" << d.read(name);
             EXPECT_EQ(d.read(name).find(secret), std::string::npos) << name;
         }
         EXPECT_EQ(written(d, "DMC-EXTERNAL.XML").ref_title, "Peer");
         EXPECT_EQ(d.read(peer), peer_module());
     },
     {},
     3},
    // A copied title means what it meant in its source: an entity reference in it is written
    // as the text it stands for (entities within entities too), whether the target declares
    // no such entity (it would not be well-formed) or one of its own (it would mean that).
    {"CopiedTitleWithAnEntityTheTargetLacks",
     entity_in_title(""),
     entity_out,
     "",
     false,
     [](const TempDir& d) { expect_expanded_title(d); },
     {"--keep-format"}},
    {"CopiedTitleWithAnEntityTheTargetDeclaresOtherwise",
     entity_in_title("<!DOCTYPE dmodule [<!ENTITY x \"the peer's own meaning\">]>\n"), entity_out,
     "", false, [](const TempDir& d) { expect_expanded_title(d); }},
    {"NestingDeeperThanLibxml2Allows",
     [](const TempDir& d) {
         return write_named(d, "DMC-DEEP.XML",
                            data_module("040", "Deep", dm_ref("EX", "099") + nesting(100000)));
     },
     unreadable_out, unreadable_err},
    {"TenMegabyteAttribute",
     [](const TempDir& d) {
         return write_named(d, "DMC-HUGE.XML",
                            data_module("040", "Huge", "", "", std::string(10 << 20, 'X')));
     },
     unreadable_out, unreadable_err},
    {"NineMegabyteAttributeMatchesWhole",
     [](const TempDir& d) {
         d.write(peer, peer_module(big_model()));
         return write_named(d, "DMC-LONG.XML", data_module("040", "Long", "", "", big_model()));
     },
     "Registering DMC-LONG.XML...\nRegistering DMC-PEER.XML...\n"
     "Checking refs in DMC-LONG.XML...\nChecking refs in DMC-PEER.XML...\n"
     "    Updating reference to data module <BIG>-A-00-00-00-00A-040A-D...\n",
     "", false, [](const TempDir& d) { EXPECT_EQ(written(d, peer).ref_title, "Long"); }},
    {"Utf16",
     [](const TempDir& d) {
         d.write(peer, peer_module("\u00c9X", "016"));
         return write_named(
             d, "DMC-UTF16.XML",
             utf16le(data_module("016", "V\u00e9rification \u2713", dm_ref("EX", "099"),
                                 "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n", "\u00c9X")));
     },
     "Registering DMC-UTF16.XML...\nRegistering DMC-PEER.XML...\n"
     "Checking refs in DMC-UTF16.XML...\n"
     "    Updating reference to data module EX-A-00-00-00-00A-099A-D...\n"
     "Checking refs in DMC-PEER.XML...\n"
     "    Updating reference to data module \u00c9X-A-00-00-00-00A-016A-D...\n",
     "", false,
     [](const TempDir& d) {
         Written self = written(d, "DMC-UTF16.XML");
         EXPECT_EQ(self.encoding, "UTF-16");
         EXPECT_EQ(self.ref_title, "Peer");
         EXPECT_EQ(written(d, peer).ref_title, "V\u00e9rification \u2713");
     }},
    {"Latin1",
     [](const TempDir& d) {
         d.write(peer, peer_module("\u00c9X", "088"));
         return write_named(d, "DMC-LATIN1.XML",
                            data_module("088", "Contr\xF4le", dm_ref("EX", "099"),
                                        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n",
                                        "\xC9X"));
     },
     "Registering DMC-LATIN1.XML...\nRegistering DMC-PEER.XML...\n"
     "Checking refs in DMC-LATIN1.XML...\n"
     "    Updating reference to data module EX-A-00-00-00-00A-099A-D...\n"
     "Checking refs in DMC-PEER.XML...\n"
     "    Updating reference to data module \u00c9X-A-00-00-00-00A-088A-D...\n",
     "", false,
     [](const TempDir& d) {
         Written self = written(d, "DMC-LATIN1.XML");
         EXPECT_EQ(self.encoding, "ISO-8859-1");
         EXPECT_EQ(self.ref_title, "Peer");
         EXPECT_EQ(written(d, peer).ref_title, "Contr\u00f4le");
     }},
    {"CrLfLineEnds",
     [](const TempDir& d) {
         return write_named(d, "DMC-CRLF.XML",
                            data_module("040", "Two\r\nlines", dm_ref("EX", "099"),
                                        "<?xml version=\"1.0\"?>\r\n", "EX", "\r\n"));
     },
     "Registering DMC-CRLF.XML...\nRegistering DMC-PEER.XML...\n"
     "Checking refs in DMC-CRLF.XML...\n"
     "    Updating reference to data module EX-A-00-00-00-00A-099A-D...\n"
     "Checking refs in DMC-PEER.XML...\n"
     "    Updating reference to data module EX-A-00-00-00-00A-040A-D...\n",
     "", false,
     [](const TempDir& d) {
         EXPECT_EQ(written(d, "DMC-CRLF.XML").ref_title, "Peer");
         EXPECT_EQ(written(d, peer).ref_title, "Two\nlines");
     }},
    {"DirectoryNamedLikeAnObject", directory_named("DMC-DIR.XML", data_module("040", "Inside", "")),
     unreadable_out, unreadable_err},
    {"DanglingSymbolicLinkNamedLikeAnObject", dangling_link("DMC-LINK.XML"), unreadable_out,
     unreadable_err},
    // Never waited on: no writer will ever come.
    {"FifoNamedLikeAnObject", fifo_named("DMC-FIFO.XML"), unreadable_out, unreadable_err},
    // Endless: not a regular file, so never read, with --keep-format either.
    {"KeepFormatTargetLinkedToDevUrandom",
     [](const TempDir& d) {
         EXPECT_EQ(symlink("/dev/urandom", (d / "DMC-RANDOM.XML").c_str()), 0);
         return std::string("DMC-RANDOM.XML");
     },
     "Registering DMC-PEER.XML...\n",
     "",
     false,
     nullptr,
     {"--keep-format", "-t", "DMC-RANDOM.XML"}},
    // Beyond what the parser takes from memory (INT_MAX bytes), known by its size: it is not
    // read into memory at all, but parsed from the file, which holds no document.
    {"KeepFormatSparseTargetBeyondTheParsersReach",
     [](const TempDir& d) {
         d.write("DMC-SPARSE.XML", "");
         std::filesystem::resize_file(d / "DMC-SPARSE.XML", std::uintmax_t{1} << 31);
         return std::string("DMC-SPARSE.XML");
     },
     "Registering DMC-PEER.XML...\n",
     "",
     false,
     nullptr,
     {"--keep-format", "-t", "DMC-SPARSE.XML"}},
    {"ListWithNulBytesAndVeryLongLines", hostile_list(),
     "Registering DMC-A.XML...\nRegistering DMC-B.XML...\n"
     "Checking refs in DMC-A.XML...\nChecking refs in DMC-B.XML...\n",
     "", true, [](const TempDir&) {}},
};

// Every entry of the directory (links not followed) with its bytes, or "<dir>"/"-> target",
// "<fifo>", or for a file too big to hold here its size, inode and modification time.
std::map<std::string, std::string> snapshot(const TempDir& dir) {
    std::map<std::string, std::string> files;
    for (const std::string& name : dir.list()) {
        struct stat st {};
        lstat((dir / name).c_str(), &st);
        if (S_ISLNK(st.st_mode)) {
            std::string target(256, '\0');
            ssize_t n = readlink((dir / name).c_str(), target.data(), target.size());
            files[name] = "-> " + target.substr(0, n > 0 ? static_cast<size_t>(n) : 0);
        } else if (S_ISDIR(st.st_mode)) {
            files[name] = "<dir>";
        } else if (S_ISFIFO(st.st_mode)) {
            files[name] = "<fifo>";
        } else if (st.st_size > (64 << 20)) {
            files[name] = "<" + std::to_string(st.st_size) + " bytes, inode " +
                          std::to_string(st.st_ino) + ", modified " +
                          std::to_string(st.st_mtim.tv_sec) + "." +
                          std::to_string(st.st_mtim.tv_nsec) + ">";
        } else {
            files[name] = dir.read(name);
        }
    }
    return files;
}

class LinkauditHostile : public HostileTest {};

TEST_P(LinkauditHostile, EndsWithTheCheckersOutcome) {
    const Case& c = GetParam();
    if (!c.list)
        dir.write(peer, peer_module()); // a case may write its own instead
    std::string operand = c.setup(dir);
    std::map<std::string, std::string> before = snapshot(dir);

    std::vector<std::string> args{"-v"};
    if (c.list)
        args.insert(args.end(), {"-L", operand});
    else
        args.insert(args.end(), {"-u", operand, peer});
    run_case(PELLUX_LINKAUDIT_BIN, "pellux-linkaudit", args);

    std::map<std::string, std::string> after = snapshot(dir);
    std::vector<std::string> names_before, names_after;
    for (const auto& [name, bytes] : before)
        names_before.push_back(name);
    for (const auto& [name, bytes] : after)
        names_after.push_back(name);
    EXPECT_EQ(names_after, names_before) << "files appeared or vanished";
    if (c.check) {
        c.check(dir);
        return;
    }
    EXPECT_TRUE(after[operand] == before[operand]) << operand << " was changed";
    Written w = written(dir, peer);
    EXPECT_TRUE(w.well_formed);
    EXPECT_EQ(w.ref_title, "old");
}

INSTANTIATE_TEST_SUITE_P(Files, LinkauditHostile, ::testing::ValuesIn(cases), CaseName());

// libxml2 writes a UTF-7 document wholly in UTF-7, its XML declaration too, and cannot read
// such a file back (it has no byte-order mark to tell the encoding by). Whatever the checker
// does with a UTF-7 target, the file must stay one that can be read.
TEST(LinkauditHostileEncoding, Utf7TargetStaysReadable) {
    TempDir dir;
    dir.write("DMC-UTF7.XML", data_module("040", "Plain title", dm_ref("EX", "099"),
                                          "<?xml version=\"1.0\" encoding=\"UTF-7\"?>\n"));
    dir.write(peer, peer_module());
    test::Command command{PELLUX_LINKAUDIT_BIN, {"-u", "DMC-UTF7.XML", peer}, dir.path(), "", ""};
    Measured m = run_measured(command);
    expect_bounded("pellux-linkaudit Utf7", command, m);
    EXPECT_TRUE(written(dir, "DMC-UTF7.XML").well_formed) << dir.read("DMC-UTF7.XML");
    EXPECT_TRUE(written(dir, peer).well_formed);
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"DMC-PEER.XML", "DMC-UTF7.XML"}));
}

} // namespace
