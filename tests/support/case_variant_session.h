// A stand-in session whose clip names differ only in letter case, for the tests that resolve
// clips to files: "DD_01" and "Dd_01" (mono, files DD_01.wav and Dd_01.wav) and "DD_02" and
// "Dd_02" (stereo, one file per channel: DD_02.L.wav, DD_02.R.wav, Dd_02.L.wav, Dd_02.R.wav),
// each on a selected track of its own. Each of the four clips must find its own files, each file
// once. Header only: the tests that use it link velmor_common, the stand-in core and Qt Network.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "common/json.h"
#include "standin_harness.h"
#include "temp_env.h"

namespace velmor::test {

struct CaseVariantClip {
    std::string track;
    std::string clip;
    std::vector<std::string> files;  // file names in "Audio Files", ascending
};

inline const std::vector<CaseVariantClip>& case_variant_clips() {
    static const std::vector<CaseVariantClip> clips = {
        {"Dx A", "DD_01", {"DD_01.wav"}},
        {"Dx B", "Dd_01", {"Dd_01.wav"}},
        {"Amb A", "DD_02", {"DD_02.L.wav", "DD_02.R.wav"}},
        {"Amb B", "Dd_02", {"Dd_02.L.wav", "Dd_02.R.wav"}},
    };
    return clips;
}

// Writes "Session.json" and the (empty) media files into `dir`; returns the session file's path.
inline QString write_case_variant_session(const QString& dir) {
    QDir(dir).mkpath(QStringLiteral("Audio Files"));
    Json files = Json::array();
    Json tracks = Json::array();
    std::int64_t at = 0;
    for (const CaseVariantClip& c : case_variant_clips()) {
        Json ids = Json::array();
        for (const std::string& name : c.files) {
            const std::string id = "f" + std::to_string(files.size() + 1);
            const std::string path = "Audio Files/" + name;
            files.push_back({{"file_id", id}, {"path", path}});
            ids.push_back(id);
            QFile(QDir(dir).filePath(QString::fromStdString(path))).open(QIODevice::WriteOnly);
        }
        tracks.push_back(
            {{"name", c.track},
             {"format", c.files.size() == 1 ? "Mono" : "Stereo"},
             {"clips",
              Json::array({{{"name", c.clip}, {"start", at}, {"end", at + 48000}, {"files", ids}}})}});
        at += 48000;
    }
    const Json doc = {{"session_name", "Letter Case"}, {"files", files}, {"tracks", tracks}};
    const QString path = QDir(dir).filePath(QStringLiteral("Session.json"));
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(QByteArray::fromStdString(doc.dump(2)));
    return path;
}

// That session served by the in-process stand-in, with a private support folder and a link over
// one real client to it.
class CaseVariantService {
public:
    explicit CaseVariantService(const standin::FaultOptions& faults = {})
        : session_(write_case_variant_session(dir_.path())) {
        server_.start(session_.toStdString(), "127.0.0.1:0", faults);
        link_ = std::make_unique<TestLink>(server_.address());
    }
    ~CaseVariantService() { server_.stop(); }

    ProToolsLink link() { return link_->link(); }
    // The absolute paths of a clip's files, as the stand-in reports them.
    std::vector<std::string> files_of(const CaseVariantClip& clip) const {
        std::vector<std::string> paths;
        for (const std::string& name : clip.files)
            paths.push_back(
                QDir(dir_.path()).filePath("Audio Files/" + QString::fromStdString(name)).toStdString());
        return paths;
    }

private:
    TempSupportDir support_;
    QTemporaryDir dir_;
    QString session_;
    standin::StandinServer server_;
    std::unique_ptr<TestLink> link_;
};

}  // namespace velmor::test
