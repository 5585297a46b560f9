// Helpers for writing session texts in tests: rows of tab-separated cells and files in a
// temporary folder.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>

#include "common/clip_table.h"

namespace velmor {

// Readable failure messages for clip tables.
inline void PrintTo(const ClipRecord& c, std::ostream* os) {
    *os << "{\"" << c.name << "\" raw \"" << c.raw_name << "\" " << c.start << "-" << c.end << "}";
}
inline void PrintTo(const TrackClips& t, std::ostream* os) {
    *os << "\n  \"" << t.track << "\": [";
    for (const ClipRecord& c : t.clips) PrintTo(c, os);
    *os << "]";
}

}  // namespace velmor

namespace velmor::test {

// Cells joined by single tabs.
inline std::string row(std::initializer_list<std::string_view> cells) {
    std::string line;
    bool first = true;
    for (std::string_view cell : cells) {
        if (!first) line += '\t';
        first = false;
        line += cell;
    }
    return line;
}

// Lines joined, each ending with `ending`.
inline std::string lines(std::initializer_list<std::string> all, std::string_view ending = "\n") {
    std::string text;
    for (const std::string& line : all) {
        text += line;
        text += ending;
    }
    return text;
}

// The usual column header row.
inline std::string header_row() { return row({"CHANNEL", "EVENT", "CLIP NAME", "START TIME", "END TIME"}); }

// A file in a temporary folder that lives as long as the object.
class TempTextFile {
public:
    explicit TempTextFile(std::string_view bytes, const char* name = "session_info_velmor.txt") {
        path_ = dir_.filePath(QString::fromUtf8(name)).toStdString();
        QFile file(QString::fromStdString(path_));
        if (file.open(QIODevice::WriteOnly)) file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    const std::string& path() const { return path_; }
    std::string folder() const { return dir_.path().toStdString(); }

private:
    QTemporaryDir dir_;
    std::string path_;
};

}  // namespace velmor::test
