// The checker's per-object work on parsed documents: registry entries outside any document,
// and the walk over the matches going on from the reference's changed state.
#include "core/xml/serialize.hpp"
#include "linkaudit/checker.hpp"
#include "tests/linkaudit_fixtures.hpp"

using namespace pellux;
using namespace pellux::linkaudit;
using namespace pellux::test;
using namespace pellux::test::la;

namespace {

XmlDoc parsed(const std::string& text) {
    XmlDoc doc = parse_text(text);
    EXPECT_TRUE(doc) << text;
    return doc;
}

CheckerSettings updating(bool verbose) {
    CheckerSettings settings;
    settings.update_refs = true;
    settings.verbose = verbose;
    return settings;
}

std::string saved(xmlDoc* doc) {
    std::string out;
    EXPECT_TRUE(serialize_document(doc, out));
    return out;
}

} // namespace

TEST(LinkauditChecker, RegistryEntriesBelongToNoDocumentAndStillMatch) {
    Checker checker{CheckerSettings{}};
    {
        XmlDoc source = parsed(data_module(Module().info("040")));
        checker.register_document(source.get(), "DMC-S.XML");
        checker.register_document(nullptr, "missing");
    }
    ASSERT_EQ(checker.registry().size(), 1u);
    xmlNode* entry = checker.registry().entry(0);
    EXPECT_STREQ(node_name(entry), "dmAddress");
    EXPECT_EQ(entry->doc, nullptr);
    EXPECT_EQ(entry->parent, checker.registry().addresses());
    EXPECT_STREQ(node_name(checker.registry().addresses()), "addresses");
    EXPECT_EQ(checker.registry().addresses()->next, nullptr);

    XmlDoc target = parsed(data_module(Module().info("050").content(dm_ref("040", issue("001")))));
    testing::internal::CaptureStderr();
    EXPECT_EQ(checker.check_document(target.get(), "DMC-T.XML", nullptr), Resolution::VALID);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(LinkauditChecker, WalkGoesOnFromTheChangedReference) {
    // The first entry's title holds a language element: once copied into the reference, the
    // reference names a language, and the second entry (same module, en-US) no longer matches
    // the reference's code, which still has no language part.
    std::string odd = "<dmodule><dmAddress><dmIdent>" + dm_code("040") + language() +
                      "</dmIdent><dmAddressItems><dmTitle><techName>Odd</techName>" + language() +
                      "</dmTitle></dmAddressItems></dmAddress></dmodule>";
    Checker checker(updating(true));
    XmlDoc first = parsed(odd);
    XmlDoc second = parsed(data_module(Module().info("040").title("Plain")));
    checker.register_document(first.get(), "A");
    checker.register_document(second.get(), "B");
    XmlDoc target =
        parsed(data_module(Module().info("050").content(dm_ref("040", "", dm_items("x", "1")))));
    testing::internal::CaptureStdout();
    EXPECT_EQ(checker.check_document(target.get(), "T", nullptr), Resolution::VALID);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Checking refs in T...\n    Updating reference to data module " + code("040") +
                  "...\n");
    EXPECT_NE(saved(target.get()).find("Odd"), std::string::npos);
}

TEST(LinkauditChecker, RecodedReferenceMeetsTheLaterEntries) {
    Checker checker(updating(true));
    XmlDoc source = parsed(data_module(Module().info("040")));
    XmlDoc moved = parsed(data_module(Module().info("070").title("Moved")));
    checker.register_document(source.get(), "S", true);
    checker.register_document(moved.get(), "M");
    XmlDoc target = parsed(data_module(Module().info("050").content(dm_ref("040"))));
    testing::internal::CaptureStdout();
    checker.check_document(target.get(), "T", moved.get());
    // Recoded to 070 by the source's match, the reference then matches 070's own entry and is
    // updated from it, which leaves it as the recoding made it.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Checking refs in T...\n"
                                                      "    Updating reference to data module " +
                                                          code("040") +
                                                          "...\n"
                                                          "      Recoding to " +
                                                          code("070") +
                                                          "...\n"
                                                          "    Updating reference to data module " +
                                                          code("070") + "...\n");
    XmlDoc expected = parsed(data_module(Module().info("050").content(dm_ref("070"))));
    EXPECT_EQ(saved(target.get()), saved(expected.get()));
}

TEST(LinkauditChecker, RecodeObjectThatIsTheTargetItself) {
    Checker checker(updating(false));
    XmlDoc source = parsed(data_module(Module().info("040")));
    checker.register_document(source.get(), "S", true);
    XmlDoc target = parsed(data_module(Module().info("050").content(dm_ref("040"))));
    EXPECT_EQ(checker.check_document(target.get(), "T", target.get()), Resolution::VALID);
    XmlDoc expected = parsed(data_module(Module().info("050").content(dm_ref("050"))));
    EXPECT_EQ(saved(target.get()), saved(expected.get()));
}
