// The checker's per-object work as the run does it (sources read by a worker, reported and
// registered by the committer, targets read by a worker, reported and committed): registry entries
// outside any document, and the walk over the matches going on from the reference's changed state.
#include "core/run/output.hpp"
#include "core/run/worker.hpp"
#include "core/xml/serialize.hpp"
#include "linkaudit/checker.hpp"
#include "linkaudit/reporter.hpp"
#include "tests/linkaudit_fixtures.hpp"

using namespace pellux;
using namespace pellux::linkaudit;
using namespace pellux::test;
using namespace pellux::test::la;

namespace {

CheckerSettings updating(bool verbose) {
    CheckerSettings settings;
    settings.update_refs = true;
    settings.verbose = verbose;
    return settings;
}

std::string saved(const std::string& text) {
    XmlDoc doc = parse_text(text);
    std::string out;
    EXPECT_TRUE(serialize_document(doc.get(), out));
    return out;
}

// The source phase over the files `names` of `dir`, in order; the first is the -s object
// when `first_recoded`.
void register_files(Checker& checker, Reporter& reporter, const TempDir& dir,
                    const std::vector<std::string>& names, bool first_recoded = false) {
    Worker worker;
    for (const std::string& name : names) {
        SourceRecord record = checker.read_source(worker, dir / name, first_recoded, false);
        reporter.source(record, dir / name);
        checker.register_record(record, dir / name);
        first_recoded = false;
    }
}

// The target phase for the file `name` of `dir`: read, reported, committed and, in update
// mode, written in place; returns what the committer printed on standard output.
std::string check_file(Checker& checker, Reporter& reporter, const TempDir& dir,
                       const std::string& name) {
    Worker worker;
    TargetReport report = checker.read_target(worker, dir / name);
    testing::internal::CaptureStdout();
    reporter.target(report);
    EXPECT_TRUE(checker.commit_target(report));
    checker.finish_writes();
    StandardStreams::get().flush();
    return testing::internal::GetCapturedStdout();
}

} // namespace

TEST(LinkauditChecker, RegistryEntriesBelongToNoDocumentAndStillMatch) {
    TempDir dir;
    dir.write("DMC-S.XML", data_module(Module().info("040")));
    Checker checker(updating(false));
    Reporter reporter(checker.settings(), checker.registry());
    register_files(checker, reporter, dir, {"DMC-S.XML", "missing"});
    ASSERT_EQ(checker.registry().size(), 1u);
    XmlNode entry = checker.registry().copy(0);
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(node_name(entry.get()), "dmAddress");
    EXPECT_EQ(entry->doc, nullptr);
    EXPECT_EQ(entry->parent, nullptr);

    dir.write("DMC-T.XML", data_module(Module().info("050").content(dm_ref("040", issue("001")))));
    testing::internal::CaptureStderr();
    EXPECT_EQ(check_file(checker, reporter, dir, "DMC-T.XML"), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(LinkauditChecker, WalkGoesOnFromTheChangedReference) {
    // The first entry's title holds a language element: once copied into the reference, the
    // reference names a language, and the second entry (same module, en-US) no longer matches
    // the reference's code, which still has no language part.
    TempDir dir;
    dir.write("A", "<dmodule><dmAddress><dmIdent>" + dm_code("040") + language() +
                       "</dmIdent><dmAddressItems><dmTitle><techName>Odd</techName>" + language() +
                       "</dmTitle></dmAddressItems></dmAddress></dmodule>");
    dir.write("B", data_module(Module().info("040").title("Plain")));
    dir.write("T",
              data_module(Module().info("050").content(dm_ref("040", "", dm_items("x", "1")))));
    Checker checker(updating(true));
    Reporter reporter(checker.settings(), checker.registry());
    testing::internal::CaptureStdout();
    register_files(checker, reporter, dir, {"A", "B"});
    StandardStreams::get().flush();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(check_file(checker, reporter, dir, "T"),
              "Checking refs in " + dir / "T" + "...\n    Updating reference to data module " +
                  code("040") + "...\n");
    EXPECT_NE(dir.read("T").find("Odd"), std::string::npos);
}

TEST(LinkauditChecker, RecodedReferenceMeetsTheLaterEntries) {
    TempDir dir;
    dir.write("S", data_module(Module().info("040")));
    dir.write("M", data_module(Module().info("070").title("Moved")));
    dir.write("T", data_module(Module().info("050").content(dm_ref("040"))));
    CheckerSettings settings = updating(true);
    settings.recode_object = dir / "M";
    Checker checker(settings);
    Reporter reporter(checker.settings(), checker.registry());
    testing::internal::CaptureStdout();
    register_files(checker, reporter, dir, {"S", "M"}, true);
    StandardStreams::get().flush();
    testing::internal::GetCapturedStdout();
    // Recoded to 070 by the source's match, the reference then matches 070's own entry and is
    // updated from it, which leaves it as the recoding made it.
    EXPECT_EQ(check_file(checker, reporter, dir, "T"),
              "Checking refs in " + dir / "T" +
                  "...\n"
                  "    Updating reference to data module " +
                  code("040") +
                  "...\n"
                  "      Recoding to " +
                  code("070") +
                  "...\n"
                  "    Updating reference to data module " +
                  code("070") + "...\n");
    EXPECT_EQ(dir.read("T"), saved(data_module(Module().info("050").content(dm_ref("070")))));
}

TEST(LinkauditChecker, RecodeObjectThatIsTheTargetItself) {
    TempDir dir;
    dir.write("S", data_module(Module().info("040")));
    dir.write("T", data_module(Module().info("050").content(dm_ref("040"))));
    CheckerSettings settings = updating(false);
    settings.recode_object = dir / "T";
    Checker checker(settings);
    Reporter reporter(checker.settings(), checker.registry());
    register_files(checker, reporter, dir, {"S"}, true);
    check_file(checker, reporter, dir, "T");
    EXPECT_EQ(dir.read("T"), saved(data_module(Module().info("050").content(dm_ref("050")))));
}
