// A few lines of protobuf wire encoding written from the field tables by hand, so tests can
// speak to the scripting service (or play it) without trusting our own schema file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::test::raw {

struct Field {
    int number = 0;
    int wire_type = 0;   // 0 varint, 2 length-delimited (the only two the scripting wire uses)
    uint64_t varint = 0;
    std::string bytes;
};

void put_varint(std::string& out, int number, uint64_t value);
void put_bytes(std::string& out, int number, std::string_view value);

// Throws std::runtime_error on bytes that are not a well-formed message of those wire types.
std::vector<Field> decode(std::string_view message);

// First field with that number, or nullptr.
const Field* find(const std::vector<Field>& fields, int number);

}  // namespace velmor::test::raw
