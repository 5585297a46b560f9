// Building the measurement command. The filter runs without its true-peak mode: ffmpeg 5.1 reads
// inter-sample peaks up to 0.9 dB hot (a -6 dBFS 18 kHz sine shows -5.1 dBTP) and that mode is
// more than half of its running time; the clip analysis measures the true peak itself. The join graph tells
// ffmpeg which input is which speaker, so its BS.1770 channel weights (surrounds +1.5 dB, LFE left out)
// apply; amerge cannot know them.
#include "velmor/loudness/ffmpeg_command.h"

#include "velmor/loudness/channel_files.h"

namespace velmor {

const std::map<std::string, std::string> ROLE_TO_FFMPEG = {
    {"L", "FL"},  {"R", "FR"},   {"C", "FC"},   {"LFE", "LFE"}, {"LFE1", "LFE"}, {"Ls", "SL"},
    {"Rs", "SR"}, {"Lss", "SL"}, {"Rss", "SR"}, {"Lrs", "BL"},  {"Rrs", "BR"},
};

const std::map<std::set<std::string>, std::string> FFMPEG_LAYOUTS = {
    {{"FL", "FR"}, "stereo"},
    {{"FL", "FR", "FC"}, "3.0"},
    {{"FL", "FR", "FC", "LFE"}, "3.1"},
    {{"FL", "FR", "FC", "LFE", "SL", "SR"}, "5.1(side)"},
    {{"FL", "FR", "FC", "LFE", "BL", "BR"}, "5.1"},
    {{"FL", "FR", "FC", "LFE", "BL", "BR", "SL", "SR"}, "7.1"},
};

std::string ffmpeg_role_suffix(const std::string& path) {
    const std::string stem = file_stem(path);
    const auto dot = stem.rfind('.');
    if (dot == std::string::npos) return {};
    return stem.substr(dot + 1);
}

namespace {

// The ffmpeg channel of each file, or nothing when one has no mapped role suffix.
std::optional<std::vector<std::string>> mapped_channels(const std::vector<std::string>& sorted_paths) {
    std::vector<std::string> channels;
    for (const std::string& path : sorted_paths) {
        const auto it = ROLE_TO_FFMPEG.find(ffmpeg_role_suffix(path));
        if (it == ROLE_TO_FFMPEG.end()) return std::nullopt;
        channels.push_back(it->second);
    }
    return channels;
}

}  // namespace

std::optional<std::string> ffmpeg_join_layout(const std::vector<std::string>& sorted_paths) {
    const auto channels = mapped_channels(sorted_paths);
    if (!channels) return std::nullopt;
    const auto layout = FFMPEG_LAYOUTS.find(std::set<std::string>(channels->begin(), channels->end()));
    if (layout == FFMPEG_LAYOUTS.end()) return std::nullopt;
    return layout->second;
}

QString ffmpeg_filter_graph(const std::vector<std::string>& sorted_paths) {
    const int n = int(sorted_paths.size());
    QString labels;
    for (int i = 0; i < n; ++i) labels += QStringLiteral("[%1:a]").arg(i);
    const QString tail = QStringLiteral("[merged];[merged]ebur128[out]");
    if (const auto layout = ffmpeg_join_layout(sorted_paths)) {
        const std::vector<std::string> channels = *mapped_channels(sorted_paths);
        QStringList map;
        for (int i = 0; i < n; ++i)
            map << QStringLiteral("%1.0-%2").arg(i).arg(QString::fromStdString(channels[i]));
        return labels +
               QStringLiteral("join=inputs=%1:channel_layout=%2:map=%3")
                   .arg(n)
                   .arg(QString::fromStdString(*layout), map.join(QLatin1Char('|'))) +
               tail;
    }
    return labels + QStringLiteral("amerge=inputs=%1").arg(n) + tail;
}

QStringList ffmpeg_arguments(const std::vector<std::string>& sorted_paths, const QStringList& inputs) {
    auto input = [&](std::size_t i) {
        return qsizetype(i) < inputs.size() ? inputs[qsizetype(i)] : QString::fromStdString(sorted_paths[i]);
    };
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-nostats")};
    if (sorted_paths.size() == 1) {
        args << QStringLiteral("-i") << input(0) << QStringLiteral("-filter:a") << QStringLiteral("ebur128");
    } else {
        for (std::size_t i = 0; i < sorted_paths.size(); ++i) args << QStringLiteral("-i") << input(i);
        args << QStringLiteral("-filter_complex") << ffmpeg_filter_graph(sorted_paths)
             << QStringLiteral("-map") << QStringLiteral("[out]");
    }
    args << QStringLiteral("-f") << QStringLiteral("null") << QStringLiteral("-");
    return args;
}

}  // namespace velmor
