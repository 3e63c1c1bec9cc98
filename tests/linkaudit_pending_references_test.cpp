// The references a record keeps for the complete registry (fragments and comment references)
// come back from their packed bytes as they were added, in order.
#include "linkaudit/findings.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace pellux;
using namespace pellux::linkaudit;

namespace {

std::string describe(const PendingReference& ref) {
    const ReferenceIdentity& id = ref.id;
    return std::to_string(static_cast<int>(id.kind)) + " " +
           std::to_string(static_cast<int>(id.vocabulary)) + " " +
           std::to_string(id.switches.with_issue) + std::to_string(id.switches.with_language) +
           " [" + id.code + "] [" + id.bare + "] " + id.issue.value_or("(none)") + " " +
           id.language.value_or("(none)") + " #" + ref.fragment + " " + std::to_string(ref.line);
}

TEST(LinkauditPendingReferences, GiveBackWhatWasAdded) {
    std::vector<PendingReference> added(4);
    added[0].id = {Kind::DATA_MODULE,
                   Vocabulary::CURRENT,
                   {true, true},
                   "EX-A-00_001-00_EN-US",
                   "EX-A-00",
                   "001-00",
                   "EN-US"};
    added[0].fragment = "par-0001";
    added[0].line = 70000;
    // The older vocabulary, a reported code that does not begin the compared one, a code and a
    // line past a byte of their sizes, an empty issue told from none.
    added[1].id = {Kind::PUB_MODULE,      Vocabulary::OLDER, {true, false},
                   std::string(300, 'P'), "other",           "",
                   std::nullopt};
    added[1].fragment.assign(1, 'f');
    added[1].line = 12345678;
    added[2].id = {
        Kind::COMMENT, Vocabulary::CURRENT, {false, true}, "COM-1_EN-US",
        "COM-1",       std::nullopt,        std::nullopt}; // a comment reference: no fragment
    added[3].line = -1;                                    // nothing at all
    PendingReferences pending;
    for (const PendingReference& ref : added)
        pending.add(ref);
    pending.shrink();
    ASSERT_EQ(pending.size(), added.size());
    std::vector<PendingReference> back = pending.all();
    ASSERT_EQ(back.size(), added.size());
    for (size_t i = 0; i < added.size(); ++i)
        EXPECT_EQ(describe(back[i]), describe(added[i])) << i;
    EXPECT_TRUE(PendingReferences().all().empty());
}

} // namespace
