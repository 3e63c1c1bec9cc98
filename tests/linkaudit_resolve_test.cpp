// Which references match the registry, what acting on the matches prints, and the three
// report forms.
#include "tests/linkaudit_fixtures.hpp"

using namespace pellux::test;
using namespace pellux::test::la;

namespace {

// Builds the whole standard error line for one invalid reference, line end included, so that
// several results can be joined into the exact text a run must print. `kind` is the wording of the
// report, such as "data module" or "pub module", and `code` is the code as the reports print it.
std::string error_line(const std::string& target, int line, const std::string& kind,
                       const std::string& code) {
    return "pellux-linkaudit: ERROR: " + target + " (Line " + std::to_string(line) +
           "): invalid reference to " + kind + " " + code + ".\n";
}

} // namespace

// Both files are sources and targets here. All registering comes before any checking, which is why
// A, checked first, can already be updated from B.
TEST(LinkauditWalkThrough, UpdateVerboseWithAReferringToB) {
    TempDir dir;
    // The reference carries a title and year (old, 1999) that differ from B's own (B, 2021), so an
    // update shows in the written file.
    std::string a = data_module(Module().info("040").title("A").year("2020").content(
        "<para>" + dm_ref("041", "", dm_items("old", "1999")) + "</para>"));
    std::string b = data_module(Module().info("041").title("B").year("2021"));
    dir.write("A.XML", a);
    dir.write("B.XML", b);
    expect_run(dir, PELLUX_LINKAUDIT_BIN, {"-u", "-v", "A.XML", "B.XML"},
               "Registering A.XML...\n"
               "Registering B.XML...\n"
               "Checking refs in A.XML...\n"
               "    Updating reference to data module " +
                   code("041") +
                   "...\n"
                   "Checking refs in B.XML...\n",
               "", 0);
    // Only the address items inside the reference change, to B's title and year. A's own title and
    // year, A and 2020, stay as they were.
    expect_written(dir, "A.XML",
                   data_module(Module().info("040").title("A").year("2020").content(
                       "<para>" + dm_ref("041", "", dm_items("B", "2021")) + "</para>")));
    // B had nothing to change and is still written back through the serializer.
    expect_written(dir, "B.XML", b);
}

// Each row puts one reference into a fresh target and lists the invalid codes. A reference need
// not give an issue or a language, but what it gives must equal what the source has.
TEST(LinkauditResolve, IssueLanguageKindAndVocabularyDecideMatches) {
    TempDir dir;
    // Issue 003 of code 040 is the only one registered. A reference to issue 002 fails, and so
    // does one to 003 with in-work number 01, because both numbers are compared.
    dir.write("DMC-S.XML", data_module(Module().info("040").issue_number("003")));
    // A publication module whose code text equals the data module code EX-...-040A-D.
    dir.write("PMC-P.XML",
              "<pm><pmAddress><pmIdent><pmCode modelIdentCode=\"EX-A-00\" pmIssuer=\"00-00\" "
              "pmNumber=\"00A\" pmVolume=\"041A-D\"/></pmIdent></pmAddress></pm>");
    // An object in the older vocabulary. It gives no language and its issno has no inwork
    // attribute, yet the rows for 042 below match it both by code alone and with issue 001.
    dir.write("DMC-OLD.XML", "<dmodule><idstatus><dmaddres><dmc>" + avee("042") +
                                 "</dmc><dmtitle><techname>Old</techname></dmtitle>"
                                 "<issno issno=\"001\"/></dmaddres></idstatus></dmodule>");
    struct Case {
        std::string ref;
        bool valid;
        // It is the reference's own code, not that of a near match: the lower-case "ex" row
        // expects its lower-case code back.
        std::string reported; // code shown when invalid
    } cases[] = {
        {dm_ref("040"), true, ""},
        {dm_ref("040", issue("003")), true, ""},
        {dm_ref("040", issue("002")), false, code("040")},
        {dm_ref("040", issue("003", "01")), false, code("040")},
        {dm_ref("040", language("en", "US")), true, ""},
        {dm_ref("040", issue("003") + language("en", "US")), true, ""},
        {dm_ref("040", language("de", "DE")), false, code("040")},
        {dm_ref("040", language("EN", "US")), false, code("040")},
        {dm_ref("040", "", "", "ex"), false, code("040", "ex")},
        // Kinds never cross, even when the code texts are equal.
        {dm_ref("041"), false, code("041")},
        // Older refdm against a current dmAddress, current dmRef against an older dmaddres.
        {"<refdm>" + avee("040") + "</refdm>", true, ""},
        {"<refdm>" + avee("040") + "<issno issno=\"002\" inwork=\"00\"/></refdm>", false,
         code("040")},
        {dm_ref("042"), true, ""},
        {dm_ref("042", issue("001")), true, ""},
        // Never selected: a refdm without child element, an externalPubRef without -e.
        {"<refdm/>", true, ""},
        {"<externalPubRef><externalPubRefIdent><externalPubCode>X</externalPubCode>"
         "</externalPubRefIdent></externalPubRef>",
         true, ""},
    };
    // The same target file is overwritten for each row, so a row's output depends on its own
    // reference alone.
    for (const Case& c : cases) {
        dir.write("DMC-T.XML", data_module(Module().info("099").content(c.ref)));
        // With -t only DMC-T.XML is checked and the other operands are only sources, so whatever
        // -l prints comes from the row's reference.
        pellux::test::Run r =
            linkaudit(dir, {"-l", "DMC-S.XML", "PMC-P.XML", "DMC-OLD.XML", "-t", "DMC-T.XML"});
        EXPECT_EQ(r.out, c.valid ? "" : c.reported + "\n") << c.ref;
        EXPECT_EQ(r.err, "");
        // An invalid reference alone leaves the status at 0, so the rows that expect a code end
        // like the valid ones.
        EXPECT_EQ(r.status, 0);
    }
}

// The same checks for a publication module. The language and issue rows show that both narrow the
// match when they stand in the reference's identification, while a language among the address
// items has no effect.
TEST(LinkauditResolve, PublicationModuleLanguageAndIssueComeFromItsIdentification) {
    TempDir dir;
    dir.write("PMC-P.XML", pub_module("00001", "Pub", "2020"));
    // The code as -l prints it: model, issuer, number and volume joined with hyphens, without the
    // issue or language that the reference asked for.
    std::string pm_code = "EX-K0378-00001-00";
    struct Case {
        std::string ref;
        std::string out;
    } cases[] = {
        {pm_ref("00001"), ""},
        {pm_ref("00001", language("en", "US")), ""},
        {pm_ref("00001", language("fr", "FR")), pm_code + "\n"},
        {pm_ref("00001", issue("002")), pm_code + "\n"},
        // A language outside the identification is not looked at for publication modules.
        {pm_ref("00001", "", "<pmRefAddressItems>" + language("fr", "FR") + "</pmRefAddressItems>"),
         ""},
        {pm_ref("00002"), "EX-K0378-00002-00\n"},
    };
    for (const Case& c : cases) {
        dir.write("DMC-T.XML", data_module(Module().content(c.ref)));
        // With -s the publication module is the only source, and the remaining operand is the
        // target.
        expect_run(dir, PELLUX_LINKAUDIT_BIN, {"-l", "-s", "PMC-P.XML", "DMC-T.XML"}, c.out, "", 0);
    }
}

// One set of invalid references is seen through the error lines, the code list of -l and the file
// list of -f. The last form names a target once however many invalid references it holds: A has
// three and gets one line each time it is given.
TEST(LinkauditReports, ErrorListAndFileForms) {
    TempDir dir;
    // The reference to 040 is A's own code and resolves, since A is a source as well as a target.
    // That leaves three findings for A, expected in document order with the two kinds mixed.
    std::string refs = dm_ref("901") + pm_ref("00009") + dm_ref("040") + dm_ref("902");
    dir.write("DMC-A.XML", data_module(Module().info("040").content(refs)));
    dir.write("DMC-B.XML", data_module(Module().info("041").content(dm_ref("903"))));
    std::string errors = error_line("DMC-A.XML", 3, "data module", code("901")) +
                         error_line("DMC-A.XML", 3, "pub module", "EX-K0378-00009-00") +
                         error_line("DMC-A.XML", 3, "data module", code("902")) +
                         error_line("DMC-B.XML", 3, "data module", code("903"));
    expect_run(dir, PELLUX_LINKAUDIT_BIN, {"DMC-A.XML", "DMC-B.XML"}, "", errors, 0);
    expect_run(dir, PELLUX_LINKAUDIT_BIN, {"-q", "DMC-A.XML", "DMC-B.XML"}, "", "", 0);
    // -q silences the error lines but not the list that -l asks for.
    expect_run(dir, PELLUX_LINKAUDIT_BIN, {"-l", "-q", "DMC-A.XML"},
               code("901") + "\nEX-K0378-00009-00\n" + code("902") + "\n", "", 0);
    // -n puts the target's name before each code, which tells the findings of several targets
    // apart.
    expect_run(dir, PELLUX_LINKAUDIT_BIN, {"-l", "-n", "DMC-A.XML", "DMC-B.XML"},
               "DMC-A.XML: " + code("901") + "\nDMC-A.XML: EX-K0378-00009-00\nDMC-A.XML: " +
                   code("902") + "\nDMC-B.XML: " + code("903") + "\n",
               "", 0);
    // -n only acts with -l.
    expect_run(dir, PELLUX_LINKAUDIT_BIN, {"-f", "-n", "DMC-A.XML", "DMC-B.XML", "DMC-A.XML"},
               "DMC-A.XML\nDMC-B.XML\nDMC-A.XML\n", "", 0);
}

// Of the three invalid references only the first, 901, may show up: neither 902 in the same file
// nor 903 in the next one is reached.
TEST(LinkauditReports, FailOnInvalidEndsTheRunAtOnce) {
    TempDir dir;
    dir.write("DMC-A.XML",
              data_module(Module().info("040").content(dm_ref("901") + dm_ref("902"))));
    dir.write("DMC-B.XML", data_module(Module().info("041").content(dm_ref("903"))));
    // The finding that ends the run is still printed before the status becomes 1.
    expect_run(dir, PELLUX_LINKAUDIT_BIN, {"-F", "-l", "DMC-A.XML", "DMC-B.XML"},
               code("901") + "\n", "", 1);
    // With -q nothing is printed at all, so the status is the only sign of the invalid reference.
    expect_run(dir, PELLUX_LINKAUDIT_BIN, {"-F", "-q", "DMC-A.XML", "DMC-B.XML"}, "", "", 1);
    expect_run(dir, PELLUX_LINKAUDIT_BIN, {"-F", "DMC-A.XML", "DMC-B.XML"}, "",
               error_line("DMC-A.XML", 3, "data module", code("901")), 1);
    // No invalid reference: -F changes nothing.
    dir.write("DMC-C.XML", data_module(Module().info("042").content(dm_ref("042"))));
    // DMC-C.XML refers to its own code, which it registers itself, so the reference resolves and
    // the status stays 0.
    expect_run(dir, PELLUX_LINKAUDIT_BIN, {"-F", "DMC-C.XML"}, "", "", 0);
}

// libxml2 keeps a node's line in 16 bits, which end at 65535, so a line beyond that has to be
// found in another way.
TEST(LinkauditReports, TrueLineNumbersPastTheSixteenBitLimit) {
    TempDir dir;
    std::string padding(70000, '\n');
    dir.write("DMC-A.XML", "<dmodule><content><para>" + dm_ref("901") + padding + "<para>" +
                               dm_ref("902") + "</para></para></content></dmodule>\n");
    expect_run(dir, PELLUX_LINKAUDIT_BIN, {"DMC-A.XML"}, "",
               error_line("DMC-A.XML", 1, "data module", code("901")) +
                   error_line("DMC-A.XML", 70001, "data module", code("902")),
               0);
}

// A reference without an issue matches every registered issue of its code. Each match rewrites the
// address items in turn, so the one registered last decides the result.
TEST(LinkauditResolve, EveryMatchActsInRegistryOrder) {
    TempDir dir;
    dir.write("DMC-I1.XML",
              data_module(Module().info("040").issue_number("001").title("One").year("2001")));
    dir.write("DMC-I2.XML",
              data_module(Module().info("040").issue_number("002").title("Two").year("2002")));
    // Builds both the input and the expected file, which therefore differ only in the address
    // items of the reference.
    auto target = [](const std::string& items) {
        return data_module(Module().info("050").content(dm_ref("040", "", items)));
    };
    dir.write("DMC-T.XML", target(dm_items("Old", "1990")));
    // The line shows the reference's code, which has no issue here, so it is the same for each
    // match. Which match came last can be seen only in the written file.
    std::string update = "    Updating reference to data module " + code("040") + "...\n";
    // Issue 001, then 002, then 001 again: three updates, the last one's items stay.
    expect_run(dir, PELLUX_LINKAUDIT_BIN,
               {"-u", "-v", "DMC-I1.XML", "DMC-I2.XML", "DMC-I1.XML", "-t", "DMC-T.XML"},
               "Registering DMC-I1.XML...\nRegistering DMC-I2.XML...\nRegistering DMC-I1.XML...\n"
               "Checking refs in DMC-T.XML...\n" +
                   update + update + update,
               "", 0);
    expect_written(dir, "DMC-T.XML", target(dm_items("One", "2001")));
    // The run above rewrote the target, so the old items are put back before the next one.
    dir.write("DMC-T.XML", target(dm_items("Old", "1990")));
    expect_run(dir, PELLUX_LINKAUDIT_BIN, {"-u", "DMC-I1.XML", "DMC-I2.XML", "-t", "DMC-T.XML"}, "",
               "", 0);
    // Now issue 002 is registered last and its items stay. Together with the run above, this shows
    // that the order of the operands decides, not the issue number.
    expect_written(dir, "DMC-T.XML", target(dm_items("Two", "2002")));
}

// External publications are registered from a file with an externalPubs root, and only with -e.
// The test first lists the invalid references, then updates the valid one, with -u and again with
// -m.
TEST(LinkauditResolve, ExternalPublicationsWithE) {
    TempDir dir;
    // The address as the publications file holds it. The reports print such a code as scheme,
    // space and code, for example XYZ ABC-2.
    auto address = [](const std::string& code, const std::string& title, const std::string& year) {
        return "<externalPubAddress><externalPubIdent><externalPubCode pubCodingScheme=\"XYZ\">" +
               code + "</externalPubCode><externalPubTitle>" + title +
               "</externalPubTitle></externalPubIdent><externalPubAddressItems>"
               "<externalPubIssueDate year=\"" +
               year +
               "\"/><security securityClassification=\"01\"/>"
               "</externalPubAddressItems></externalPubAddress>";
    };
    dir.write("pubs.xml", "<externalPubs><group>" + address("ABC-1", "First", "2001") + "</group>" +
                              address("ABC-2", "Second", "2002") + "</externalPubs>");
    // The same kind of address under another root element. It registers nothing, so the reference
    // to ABC-3 below stays invalid even with -e.
    dir.write("DMC-NOTROOT.XML", "<dmodule>" + address("ABC-3", "Third", "2003") + "</dmodule>");
    auto ref = [](const std::string& code, const std::string& title, const std::string& items) {
        return "<externalPubRef><externalPubRefIdent><externalPubCode pubCodingScheme=\"XYZ\">" +
               code + "</externalPubCode><externalPubTitle>" + title +
               "</externalPubTitle></externalPubRefIdent>" + items + "</externalPubRef>";
    };
    std::string items_old =
        "<externalPubRefAddressItems><externalPubIssueDate year=\"1990\"/>"
        "<security securityClassification=\"05\"/></externalPubRefAddressItems>";
    std::string items_new =
        "<externalPubRefAddressItems><externalPubIssueDate year=\"2002\"/>"
        "<security securityClassification=\"01\"/></externalPubRefAddressItems>";
    // Three references: ABC-2 has a match, ABC-3 has none, and the empty one has no code, which
    // the list shows as (null).
    auto target = [&](const std::string& items) {
        return data_module(Module().content(ref("ABC-2", "Old title", items) +
                                            ref("ABC-3", "T", "") + "<externalPubRef/>"));
    };
    dir.write("DMC-T.XML", target(items_old));
    expect_run(dir, PELLUX_LINKAUDIT_BIN,
               {"-e", "-l", "pubs.xml", "DMC-NOTROOT.XML", "-t", "DMC-T.XML"},
               "XYZ ABC-3\n(null)\n", "", 0);
    // Without -e the file registers nothing and no externalPubRef is looked at.
    expect_run(dir, PELLUX_LINKAUDIT_BIN, {"-l", "-v", "pubs.xml", "-t", "DMC-T.XML"},
               "Registering pubs.xml...\nChecking refs in DMC-T.XML...\n", "", 0);
    // -q keeps the errors for ABC-3 and the empty reference off standard error, while the lines of
    // -v still appear.
    expect_run(dir, PELLUX_LINKAUDIT_BIN, {"-e", "-u", "-v", "-q", "pubs.xml", "-t", "DMC-T.XML"},
               "Registering pubs.xml...\nChecking refs in DMC-T.XML...\n"
               "    Updating reference to external pub XYZ ABC-2...\n",
               "", 0);
    // The update replaces the title in the identification as well as the date and security class.
    // The two references without a match stay as they were.
    std::string expected = data_module(Module().content(
        ref("ABC-2", "Second", items_new) + ref("ABC-3", "T", "") + "<externalPubRef/>"));
    expect_written(dir, "DMC-T.XML", expected);
    // With -m an external publication reference is updated from its match, never recoded.
    dir.write("DMC-T.XML", target(items_old));
    dir.write("DMC-M.XML", data_module(Module().info("070")));
    // -m updates the target without -u being given. DMC-M.XML gets no registering line, as it is
    // not a source here.
    expect_run(dir, PELLUX_LINKAUDIT_BIN,
               {"-e", "-v", "-q", "-s", "pubs.xml", "-m", "DMC-M.XML", "-t", "DMC-T.XML"},
               "Registering pubs.xml...\nChecking refs in DMC-T.XML...\n"
               "    Updating reference to external pub XYZ ABC-2...\n",
               "", 0);
    expect_written(dir, "DMC-T.XML", expected);
}

// An object registers under one address at most. The reference to the publication module resolves
// and the one to data module 040 is listed, though the mixed file holds an address for both.
TEST(LinkauditRegistry, FirstAddressInDocumentOrderAndNoneForOtherObjects) {
    TempDir dir;
    // The pmAddress comes first, so it is the one registered, although the file name begins with
    // DMC- and a dmAddress follows.
    dir.write("DMC-MIXED.XML", "<x><pmAddress><pmIdent><pmCode modelIdentCode=\"EX\" "
                               "pmIssuer=\"K0378\" pmNumber=\"00001\" pmVolume=\"00\"/>"
                               "</pmIdent></pmAddress><dmAddress><dmIdent>" +
                                   dm_code("040") + "</dmIdent></dmAddress></x>");
    // -v prints a registering line for this file too, so that line does not mean that an entry was
    // made.
    dir.write("COM-C.XML", "<comment><commentAddress/></comment>");
    dir.write("DMC-T.XML",
              data_module(Module().info("050").content(dm_ref("040") + pm_ref("00001"))));
    expect_run(dir, PELLUX_LINKAUDIT_BIN,
               {"-v", "-l", "COM-C.XML", "DMC-MIXED.XML", "-t", "DMC-T.XML"},
               "Registering COM-C.XML...\nRegistering DMC-MIXED.XML...\n"
               "Checking refs in DMC-T.XML...\n" +
                   code("040") + "\n",
               "", 0);
}
