// Reading a CSV file back as a spreadsheet does (RFC 4180: fields in double quotes may hold
// commas, doubled quotes and line breaks; records end at CR LF), so tests check what a user's
// spreadsheet would show rather than only the bytes.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velmor::test {

using CsvRecord = std::vector<std::string>;

// The records of `text`, or nothing when it is not well-formed RFC 4180 with CR LF line ends (a
// quote inside an unquoted field, text after a closing quote, a lone LF or CR outside quotes, an
// unterminated quote, a last record without its line end).
inline std::optional<std::vector<CsvRecord>> read_csv(const std::string& text) {
    std::vector<CsvRecord> records;
    CsvRecord record;
    std::string field;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '"') {
            for (++i;; ++i) {
                if (i >= text.size()) return std::nullopt;
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field += '"';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i];
            }
        } else {
            while (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n') {
                if (text[i] == '"') return std::nullopt;
                field += text[i++];
            }
        }
        if (i < text.size() && text[i] == ',') {
            record.push_back(std::move(field));
            field.clear();
            ++i;
        } else if (text.compare(i, 2, "\r\n") == 0) {
            record.push_back(std::move(field));
            field.clear();
            records.push_back(std::move(record));
            record.clear();
            i += 2;
        } else {
            return std::nullopt;
        }
    }
    if (!record.empty() || !field.empty()) return std::nullopt;
    return records;
}

}  // namespace velmor::test
