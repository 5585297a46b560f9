// Grouping by base stem per folder: two folders each holding "Mix.L.wav" are two clips, not one.
#include "clip_grouping.h"

#include <QDir>
#include <QFileInfo>
#include <map>
#include <set>

#include "ptsl_client/media_resolution.h"

namespace velmor {

ClipFileMap group_clip_files(const std::vector<std::string>& paths) {
    ClipFileMap clips;
    std::map<std::pair<std::string, std::string>, std::size_t> index;  // (folder, stem) -> clip
    std::set<std::string> seen;
    for (const std::string& given : paths) {
        const QFileInfo info(QString::fromStdString(given));
        const std::string path = QDir::cleanPath(info.absoluteFilePath()).toStdString();
        if (!seen.insert(path).second) continue;
        const std::string folder = info.absolutePath().toStdString();
        const std::string stem = _base_file_stem(path);
        auto [it, fresh] = index.try_emplace({folder, stem}, clips.size());
        if (fresh) clips.push_back({stem, "", {}, 0});
        clips[it->second].files.push_back(path);
    }
    std::set<std::string> names;
    for (ClipEntry& clip : clips) {
        if (!names.insert(clip.name).second) {
            clip.name = QFileInfo(QString::fromStdString(clip.files.front())).absolutePath().toStdString() +
                        "/" + clip.name;
            names.insert(clip.name);
        }
    }
    return clips;
}

}  // namespace velmor
