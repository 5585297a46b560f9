// The ffmpeg command line of one clip's EBU R128 measurement, as an argument vector (never a shell
// line). Several mono channel files are joined into one multichannel stream with the layout their
// role suffixes name, or merged in file order when the suffixes name no known layout.
#pragma once

#include <QStringList>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velmor {

// Pro Tools channel-role suffix -> ffmpeg channel name. Case-sensitive: ".Lfe" has no mapping.
extern const std::map<std::string, std::string> ROLE_TO_FFMPEG;

// Set of distinct ffmpeg channel names -> the channel layout given to the join.
extern const std::map<std::set<std::string>, std::string> FFMPEG_LAYOUTS;

// Text after the last "." of the file's stem (name without extension); empty when the stem has none.
std::string ffmpeg_role_suffix(const std::string& path);

// The layout several files (sorted) are joined as, or nothing when they are merged with amerge
// (a file without a mapped role suffix, or a set of channels that is no known layout).
std::optional<std::string> ffmpeg_join_layout(const std::vector<std::string>& sorted_paths);

// The filter graph for several files (sorted), either the join or the amerge form.
QString ffmpeg_filter_graph(const std::vector<std::string>& sorted_paths);

// Every argument after the program name. `sorted_paths` in ascending order, at least one; their
// names decide the join. `inputs`, when given (one per path), are what ffmpeg opens instead of the
// paths themselves: the measurement hands it descriptors it opened ("/dev/fd/N").
QStringList ffmpeg_arguments(const std::vector<std::string>& sorted_paths, const QStringList& inputs = {});

}  // namespace velmor
