/*
 * Writes and reads protobuf fields as raw bytes: the put functions append a key and a value to the
 * caller's string, and decode walks a message key by key into a list that find searches.
 */
#include "raw_protobuf.h"

#include <stdexcept>

namespace velmor::test::raw {

namespace {

// Puts the low seven bits first, with 0x80 set on each byte but the last: 300 becomes 0xAC 0x02,
// and 0 a single zero byte.
void append_varint(std::string& out, uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<char>((value & 0x7f) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

// Leaves pos just past the varint, so the next read can follow on; gives up after ten bytes, the
// most a 64-bit value takes.
uint64_t read_varint(std::string_view in, size_t& pos) {
    uint64_t value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        if (pos >= in.size()) throw std::runtime_error("truncated varint");
        const auto byte = static_cast<unsigned char>(in[pos++]);
        value |= static_cast<uint64_t>(byte & 0x7f) << shift;
        if (!(byte & 0x80)) return value;
    }
    throw std::runtime_error("varint too long");
}

}  // namespace

void put_varint(std::string& out, int number, uint64_t value) {
    append_varint(out, (static_cast<uint64_t>(number) << 3) | 0);
    append_varint(out, value);
}

// Number 2 with "hi" gives 0x12 0x02 0x68 0x69.
void put_bytes(std::string& out, int number, std::string_view value) {
    append_varint(out, (static_cast<uint64_t>(number) << 3) | 2);
    append_varint(out, value.size());
    out.append(value);
}

std::vector<Field> decode(std::string_view message) {
    std::vector<Field> fields;
    size_t pos = 0;
    while (pos < message.size()) {
        const uint64_t key = read_varint(message, pos);
        Field field;
        field.number = static_cast<int>(key >> 3);
        field.wire_type = static_cast<int>(key & 7);
        if (field.wire_type == 0) {
            field.varint = read_varint(message, pos);
        } else if (field.wire_type == 2) {
            const uint64_t length = read_varint(message, pos);
            // The subtraction cannot wrap, as pos never exceeds the size, whereas pos + length
            // could overflow on a huge length.
            if (length > message.size() - pos) throw std::runtime_error("truncated field");
            field.bytes = std::string(message.substr(pos, length));
            pos += length;
        } else {
            throw std::runtime_error("unexpected wire type " + std::to_string(field.wire_type));
        }
        fields.push_back(std::move(field));
    }
    return fields;
}

// The result points into the caller's vector, so it holds only while that vector lives unchanged.
const Field* find(const std::vector<Field>& fields, int number) {
    for (const Field& f : fields)
        if (f.number == number) return &f;
    return nullptr;
}

}  // namespace velmor::test::raw
