// WAV read-back helpers for the demo-session tests.
#include "wav_probe.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <cstring>

namespace velmor::test {

namespace {

// Reads WAV files back in two independent ways: through libsndfile for format, samples and its
// view of the time reference, and through a hand-written walk over the RIFF chunks for the raw
// field. Both time-reference readers join a low and a high 32-bit half into one 64-bit value, so a
// test can compare them directly. Each libsndfile handle is opened and closed within a single
// call, and no state is kept between calls.
std::uint32_t le32(const char* p) {
    // The step through unsigned char matters where char is signed: a byte such as 0x80 would
    // otherwise be sign-extended and set all the higher bits.
    return static_cast<std::uint32_t>(static_cast<unsigned char>(p[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(p[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(p[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(p[3])) << 24;
}

}  // namespace

std::optional<WavFacts> wav_facts(const QString& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (file == nullptr) {
        ADD_FAILURE() << "libsndfile cannot open " << path.toStdString() << ": " << sf_strerror(nullptr);
        return std::nullopt;
    }
    sf_close(file);
    return WavFacts{info.format & SF_FORMAT_TYPEMASK, info.format & SF_FORMAT_SUBMASK, info.samplerate,
                    info.channels, info.frames};
}

std::vector<float> first_channel(const QString& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (file == nullptr) {
        ADD_FAILURE() << "libsndfile cannot open " << path.toStdString();
        return {};
    }
    // Holds whole frames with their channels side by side: 3 stereo frames give 6 floats, and the
    // first channel sits at indices 0, 2 and 4.
    std::vector<float> interleaved(static_cast<std::size_t>(info.frames * info.channels));
    const sf_count_t read = sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    // Sized by the frames actually read, so a short read gives a shorter vector instead of
    // trailing zeros.
    std::vector<float> out(static_cast<std::size_t>(read));
    for (sf_count_t n = 0; n < read; ++n)
        out[static_cast<std::size_t>(n)] = interleaved[static_cast<std::size_t>(n * info.channels)];
    return out;
}

std::optional<std::uint64_t> bext_time_reference(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray head = file.read(12);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE") return std::nullopt;
    for (;;) {
        const QByteArray chunk = file.read(8);
        if (chunk.size() < 8) return std::nullopt;
        const std::uint32_t size = le32(chunk.constData() + 4);
        if (chunk.startsWith("bext")) {
            const QByteArray body = file.read(size);
            // The high half starts at offset 342 and takes 4 bytes, so 346 is the smallest body
            // that holds both halves.
            if (body.size() < 346) return std::nullopt;
            return static_cast<std::uint64_t>(le32(body.constData() + 338)) |
                   static_cast<std::uint64_t>(le32(body.constData() + 342)) << 32;
        }
        // RIFF chunks are padded to an even length that the size field leaves out: a size of 5
        // means skipping 6 bytes. Without the pad the next header would be read one byte early.
        if (!file.seek(file.pos() + size + (size & 1u))) return std::nullopt;
    }
}

std::optional<std::uint64_t> libsndfile_time_reference(const QString& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (file == nullptr) return std::nullopt;
    SF_BROADCAST_INFO bext;
    std::memset(&bext, 0, sizeof bext);
    const bool found = sf_command(file, SFC_GET_BROADCAST_INFO, &bext, sizeof bext) == SF_TRUE;
    sf_close(file);
    if (!found) return std::nullopt;
    return static_cast<std::uint64_t>(bext.time_reference_low) |
           static_cast<std::uint64_t>(bext.time_reference_high) << 32;
}

QMap<QString, QByteArray> digest_tree(const QString& folder) {
    QMap<QString, QByteArray> digests;
    const QDir root(folder);
    // Paths are stored relative to the folder, so two trees in different places compare equal when
    // their contents match.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (file.open(QIODevice::ReadOnly)) hash.addData(&file);
        digests.insert(root.relativeFilePath(path), hash.result().toHex());
    }
    return digests;
}

}  // namespace velmor::test
