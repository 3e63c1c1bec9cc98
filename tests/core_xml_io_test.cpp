#include "core/run/worker.hpp"
#include "core/write/atomic_file.hpp"
#include "core/xml/serialize.hpp"
#include "core/xml/xml_io.hpp"
#include "tests/support/cli_harness.hpp"
#include "tests/support/xml_fixture.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

using namespace pellux;
using pellux::test::TempDir;

TEST(SerializeDocument, SameBytesAsSaveFile) {
    TempDir dir;
    const char* inputs[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE dmodule>\n<dmodule "
        "xmlns:xlink=\"http://www.w3.org/1999/xlink\"><!-- c --><a x='1'>t&amp;&#233;</a>"
        "<b/>\n</dmodule>\n",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>caf\xe9</r>",
        "<r>no declaration</r>",
    };
    int i = 0;
    for (const char* input : inputs) {
        std::string name = "in" + std::to_string(i++) + ".xml";
        dir.write(name, input);
        XmlDoc doc = read_xml(dir / name, {}).doc;
        ASSERT_TRUE(doc);
        ASSERT_GE(xmlSaveFile((dir / "saved.xml").c_str(), doc.get()), 0);
        std::string ours;
        ASSERT_TRUE(serialize_document(doc.get(), ours));
        EXPECT_EQ(ours, dir.read("saved.xml")) << input;

        // The comparison without the copy agrees, and tells any other bytes apart: one
        // changed at the start, in the middle or at the end, one missing or one more. A long
        // text makes the output span several of the serializer's blocks.
        EXPECT_TRUE(serializes_to(doc.get(), ours)) << input;
        for (size_t at : {size_t{0}, ours.size() / 2, ours.size() - 1}) {
            std::string other = ours;
            other[at] = other[at] == 'x' ? 'y' : 'x';
            EXPECT_FALSE(serializes_to(doc.get(), other)) << input << " at " << at;
        }
        EXPECT_FALSE(serializes_to(doc.get(), ours.substr(0, ours.size() - 1))) << input;
        EXPECT_FALSE(serializes_to(doc.get(), ours + "\n")) << input;
    }
    XmlDoc long_text = pellux::test::parse("<r>" + std::string(20000, 'a') + "</r>");
    std::string whole;
    ASSERT_TRUE(serialize_document(long_text.get(), whole));
    EXPECT_TRUE(serializes_to(long_text.get(), whole));
    whole[whole.size() - 10] = 'b';
    EXPECT_FALSE(serializes_to(long_text.get(), whole));
}

namespace {

// A document of `count` empty elements, one a line, and then `last`.
std::string elements_on_lines(int count, const std::string& last) {
    std::string text = "<r>\n";
    for (int i = 0; i < count; ++i)
        text += "<e/>\n";
    return text + last + "\n</r>\n";
}

} // namespace

// Reading a file once for the parse and a comparison (Keep::BYTES), or with the spans of its
// elements (Keep::SPANS), gives what the plain read gives: the same document (true lines
// included), the same messages, the same failure; the bytes are kept only for a file read
// whole, and are then the file's.
TEST(ReadKeepingBytes, SameAsThePlainRead) {
    TempDir dir;
    dir.write("lines.xml", elements_on_lines(66000, "<late/>"));
    dir.write("latin.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>caf\xe9</r>");
    dir.write("broken.xml", "<r><a></r>");
    dir.write("empty.xml", "");
    dir.write("entity.xml", "<!DOCTYPE r [<!ENTITY e SYSTEM \"missing.ent\">]><r>&e;</r>");
    std::filesystem::create_directory(dir / "folder.xml");
    ASSERT_EQ(mkfifo((dir / "fifo.xml").c_str(), 0600), 0);
    struct Case {
        const char* name;
        int options;
        bool keeps_bytes;
    };
    const Case cases[] = {
        {"lines.xml", 0, true},   {"latin.xml", 0, true},
        {"broken.xml", 0, true},  {"broken.xml", XML_PARSE_NOERROR | XML_PARSE_NOWARNING, true},
        {"empty.xml", 0, true},   {"entity.xml", XML_PARSE_NOENT, true},
        {"folder.xml", 0, false}, {"missing.xml", 0, false},
        {"fifo.xml", 0, false},
    };
    for (Keep keep : {Keep::BYTES, Keep::SPANS}) {
        for (const Case& c : cases) {
            std::string path = dir / c.name;
            std::string what = std::string(c.name) + (keep == Keep::SPANS ? " (spans)" : "");
            auto read = [&](Keep how) {
                Worker worker;
                ReadDocument got =
                    worker.read(path, {.parser = c.options, .true_lines = true, .keep = how});
                return std::make_pair(std::move(got), worker.take_messages());
            };
            auto [plain, plain_messages] = read(Keep::NOTHING);
            auto [kept, kept_messages] = read(keep);
            EXPECT_EQ(kept_messages, plain_messages) << what;
            ASSERT_EQ(static_cast<bool>(kept), static_cast<bool>(plain)) << what;
            if (plain) {
                std::string a;
                std::string b;
                ASSERT_TRUE(serialize_document(plain.doc.get(), a) &&
                            serialize_document(kept.doc.get(), b));
                EXPECT_EQ(b, a) << what;
                xmlNode* late_plain = xmlLastElementChild(xmlDocGetRootElement(plain.doc.get()));
                xmlNode* late_kept = xmlLastElementChild(xmlDocGetRootElement(kept.doc.get()));
                if (late_plain != nullptr && late_kept != nullptr) {
                    EXPECT_EQ(element_line(late_kept, kept.lines),
                              element_line(late_plain, plain.lines))
                        << what;
                }
            }
            const std::string& bytes = keep == Keep::SPANS ? kept.offsets.bytes() : kept.bytes;
            EXPECT_EQ(bytes, c.keeps_bytes ? dir.read(c.name) : "") << what;
            EXPECT_EQ(plain.bytes, "") << what;
        }
    }
}

// Only a read that asks for them notes true lines, also when one worker's parser context
// reads with and without them in turn.
TEST(ElementLine, TrueLinesPastTheSixteenBitLimit) {
    TempDir dir;
    dir.write("big.xml", elements_on_lines(70000, "<late\n  a='1'/>"));
    Worker worker;
    ReadDocument tracked = worker.read(dir / "big.xml", {.true_lines = true});
    ReadDocument plain = worker.read(dir / "big.xml", {});
    ReadDocument alone = read_xml(dir / "big.xml", {.true_lines = true});
    ASSERT_TRUE(plain && tracked && alone);
    auto last = [](const ReadDocument& d) {
        return xmlLastElementChild(xmlDocGetRootElement(d.doc.get()));
    };
    EXPECT_EQ(element_line(last(plain), plain.lines), 65535);
    // The start tag ends on the line after "<late".
    EXPECT_EQ(element_line(last(tracked), tracked.lines), 70003);
    EXPECT_EQ(element_line(last(alone), alone.lines), 70003);
    // Lines are the reads' own: another document's elements are not found in them.
    EXPECT_EQ(element_line(last(plain), tracked.lines), 65535);
    xmlNode* first = xmlFirstElementChild(xmlDocGetRootElement(tracked.doc.get()));
    EXPECT_EQ(element_line(first, tracked.lines), 2);
}

TEST(AtomicFile, ReplacesWholeAndKeepsModeAndLinks) {
    TempDir dir;
    dir.write("real/DMC-A.XML", "old");
    chmod((dir / "real/DMC-A.XML").c_str(), 0640);
    ASSERT_EQ(symlink("real/DMC-A.XML", (dir / "link.XML").c_str()), 0);
    {
        AtomicFile file(dir / "link.XML");
        ASSERT_TRUE(file.write("new content"));
        Result committed = file.commit();
        ASSERT_TRUE(committed) << committed.reason();
    }
    EXPECT_EQ(dir.read("real/DMC-A.XML"), "new content");
    struct stat st;
    ASSERT_EQ(lstat((dir / "link.XML").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat((dir / "real/DMC-A.XML").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(dir.list("real"), std::vector<std::string>{"DMC-A.XML"});
}

TEST(AtomicFile, UncommittedLeavesOriginalAndNoTemporary) {
    TempDir dir;
    dir.write("DMC-A.XML", "old");
    {
        AtomicFile file(dir / "DMC-A.XML");
        ASSERT_TRUE(file.write("half"));
    }
    EXPECT_EQ(dir.read("DMC-A.XML"), "old");
    EXPECT_EQ(dir.list(), std::vector<std::string>{"DMC-A.XML"});
}

// A file with several links is written in place once the new content is durable beside it;
// when the write in place fails partway, that copy stays and the error names it.
TEST(AtomicFile, HardLinkedTargetFailingInPlaceKeepsTheNewContentBeside) {
    TempDir dir;
    dir.write("DMC-A.XML", "old");
    ASSERT_EQ(link((dir / "DMC-A.XML").c_str(), (dir / "DMC-B.XML").c_str()), 0);
    std::string content(8192, 'n');
    AtomicFile file(dir / "DMC-A.XML");
    ASSERT_TRUE(file.write(content));
    // A file size limit between the temporary's size and nothing stops the write in place
    // after its first block.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit limited = saved;
    limited.rlim_cur = 4096;
    auto old_handler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    Result committed = file.commit();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(committed);
    EXPECT_EQ(committed.reason(),
              "File too large (its new content is in " + file.temporary() + ")");
    EXPECT_EQ(pellux::test::read_file(file.temporary()), content);
    EXPECT_EQ(dir.read("DMC-B.XML"), dir.read("DMC-A.XML"));
    std::filesystem::remove(file.temporary());
}

TEST(AtomicFile, FailureReportsTheReason) {
    AtomicFile file("/nonexistent-dir/DMC-A.XML");
    Result written = file.write("x");
    EXPECT_FALSE(written);
    EXPECT_EQ(written.reason(), "No such file or directory");
    EXPECT_FALSE(file.commit());
}

// A read that gives no document says why itself, decided where it failed: the system's words
// for a name that is not there, the refusal of a FIFO, libxml2's words for a document that is
// not well-formed; a later read does not change what an earlier one said.
TEST(ReadXml, OutcomeSaysWhyThereIsNoDocument) {
    TempDir dir;
    dir.write("good.xml", "<r/>");
    dir.write("bad.xml", "<r>");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    const int quiet = XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    const struct {
        const char* name;
        const char* reason; // null: libxml2's own words
        int error;
    } cases[] = {
        {"good.xml", "", 0},
        {"missing.xml", "No such file or directory", ENOENT},
        {"good.xml/below", "Not a directory", ENOTDIR},
        {"fifo", NOT_A_REGULAR_FILE, 0},
        {"bad.xml", nullptr, 0},
    };
    std::vector<ReadDocument> reads;
    for (const auto& c : cases) {
        reads.push_back(read_xml(dir / c.name, {.parser = quiet}));
        const ReadDocument& read = reads.back();
        EXPECT_EQ(read.outcome.ok(), read.doc != nullptr) << c.name;
        EXPECT_EQ(read.outcome.error(), c.error) << c.name;
        if (c.reason != nullptr)
            EXPECT_EQ(read.outcome.reason(), c.reason) << c.name;
        else
            EXPECT_NE(read.outcome.reason().find("Premature end of data"), std::string::npos)
                << read.outcome.reason();
    }
    EXPECT_EQ(reads[1].outcome.reason(), "No such file or directory");
    EXPECT_FALSE(parse_xml("<r>", "in memory", {.parser = quiet}).outcome);
}
