// A field name is known by its whole text: one holding a NUL is not the
// name before the NUL.

#include "filters/filter_values.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FieldNameTest, KnownByItsWholeTextInAnyCase) {
    using namespace std::string_literals;
    EXPECT_EQ(valuesOfField("ip.proto").kind, ValueKind::Number);
    EXPECT_EQ(valuesOfField("IP.Proto").kind, ValueKind::Number);
    for (const std::string& name : {"ip.proto\0"s, "ip.proto\0x"s, "ip.prot"s, "ip.protocol"s}) {
        EXPECT_EQ(valuesOfField(name).kind, ValueKind::Word) << name.size();
    }
}

}  // namespace
