// The ids a registered object holds (--check=fragments), kept in one buffer per entry: each
// id is found, and nothing else is, not even a part of one.
#include "linkaudit/registry.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace pellux;
using namespace pellux::linkaudit;

namespace {

RegistryEntry entry_with(std::vector<std::string> ids) {
    RegistryEntry entry;
    entry.kind = Kind::DATA_MODULE;
    entry.ids = std::move(ids); // sorted, each once, as the scan gives them
    return entry;
}

TEST(LinkauditRegistryIds, FindsEachIdOfItsEntryAndNoOther) {
    const std::string long_id(300, 'z');
    Registry registry;
    registry.add(entry_with({"", "a", "ab", "b", "fig-0001", "par-0001", "par-0010", long_id}));
    registry.add(entry_with({}));
    registry.add(entry_with({"only"}));
    struct Case {
        size_t position;
        std::string id;
        bool held;
    };
    const Case cases[] = {
        {0, "", true},         {0, "a", true},          {0, "ab", true},       {0, "b", true},
        {0, "fig-0001", true}, {0, "par-0001", true},   {0, "par-0010", true}, {0, long_id, true},
        {0, "par-000", false}, {0, "par-00010", false}, {0, "A", false},       {0, "c", false},
        {0, "0", false},       {0, "only", false},      {1, "a", false},       {1, "", false},
        {2, "only", true},     {2, "onl", false},       {3, "only", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(registry.holds_id(c.position, c.id), c.held) << c.position << " " << c.id;
}

} // namespace
