// What an update takes out of a target stays alive until the target's references are all
// resolved (RemovedNodes): a reference inside a replaced element is passed over, and a
// replacement inside an element replaced after it never touches freed memory. Under the
// sanitizers a use of a freed node fails these at once; in the plain build the output does.
#include "tests/linkaudit_fixtures.hpp"

using namespace pellux::test;
using namespace pellux::test::la;

TEST(LinkauditRemovedNodes, AReferenceInsideAReplacedTitleIsPassedOver) {
    TempDir dir;
    dir.write("DMC-S.XML", data_module(Module().info("040").title("Src").year("2002")));
    // The title that the update replaces holds two more references: one to the source and
    // one to nothing. Both leave the target with the old title.
    std::string inner = dm_ref("040", "", dm_items("Inner", "1980")) + dm_ref("099");
    std::string outer = "<dmRef><dmRefIdent>" + dm_code("040") +
                        "</dmRefIdent><dmRefAddressItems><dmTitle><techName>Old" + inner +
                        "</techName></dmTitle>" + date("1990") + "</dmRefAddressItems></dmRef>";
    dir.write("DMC-T.XML", data_module(Module().info("050").content(outer + dm_ref("098"))));
    expect_run(dir, PELLUX_LINKAUDIT_BIN, {"-u", "-v", "DMC-S.XML", "DMC-T.XML"},
               "Registering DMC-S.XML...\nRegistering DMC-T.XML...\n"
               "Checking refs in DMC-S.XML...\nChecking refs in DMC-T.XML...\n"
               "    Updating reference to data module " +
                   code("040") + "...\n",
               "pellux-linkaudit: ERROR: DMC-T.XML (Line 3): invalid reference to data module " +
                   code("098") + ".\n",
               0);
    expect_written(dir, "DMC-T.XML",
                   data_module(Module().info("050").content(
                       dm_ref("040", "", dm_items("Src", "2002")) + dm_ref("098"))));
}

TEST(LinkauditRemovedNodes, ACodeInsideTheIssueElementIsRecodedBeforeTheIssueGoes) {
    TempDir dir;
    dir.write("DMC-S.XML", data_module(Module().info("040").issue_number("002")));
    dir.write("DMC-M.XML", data_module(Module().info("070").issue_number("005")));
    // The older vocabulary finds the code at any depth of the refdm: here inside its issno,
    // which the recoding replaces as well, after the code.
    dir.write("DMC-T.XML", data_module(Module().info("050").content(
                               "<refdm><issno issno=\"002\" inwork=\"00\">" + avee("040") +
                               "</issno></refdm>")));
    expect_run(dir, PELLUX_LINKAUDIT_BIN, {"-v", "-s", "DMC-S.XML", "-m", "DMC-M.XML", "DMC-T.XML"},
               "Registering DMC-S.XML...\nChecking refs in DMC-T.XML...\n"
               "    Updating reference to data module " +
                   code("040") +
                   "_002-00...\n"
                   "      Recoding to " +
                   code("070") + "_005-00...\n",
               "", 0);
    expect_written(dir, "DMC-T.XML",
                   data_module(Module().info("050").content(
                       "<refdm><issno issno=\"005\" inwork=\"00\"/></refdm>")));
}
