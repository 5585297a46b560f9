// Broadcast Wave writing through libsndfile.
#include "make_demo_session/bwf_writer.h"

#include <sndfile.h>

#include <QFile>
#include <algorithm>
#include <cstring>

#include "common/error.h"

namespace velmor::demo {

namespace {

// bext text fields are fixed-width and need no terminating zero.
template <std::size_t N>
void put_text(char (&field)[N], const QByteArray& text) {
    std::memcpy(field, text.constData(), std::min<std::size_t>(N, static_cast<std::size_t>(text.size())));
}

Error write_error(const QString& path, SNDFILE* file) {
    return Error(QStringLiteral("Could not write \"%1\": %2")
                     .arg(path, QString::fromUtf8(sf_strerror(file)))
                     .toStdString());
}

}  // namespace

void write_bwf(const QString& path, const MonoAudio& audio, const BwfInfo& info) {
    if (info.bits != 16 && info.bits != 24)
        throw Error(QStringLiteral("Cannot write \"%1\" with %2 bits; only 16 and 24 are supported.")
                        .arg(path)
                        .arg(info.bits)
                        .toStdString());
    SF_INFO format{};
    format.samplerate = audio.sample_rate;
    format.channels = 1;
    format.format = SF_FORMAT_WAV | (info.bits == 16 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_24);
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &format);
    if (file == nullptr) throw write_error(path, nullptr);

    SF_BROADCAST_INFO bext;
    std::memset(&bext, 0, sizeof bext);
    put_text(bext.description, info.description.toUtf8());
    put_text(bext.originator, QByteArrayLiteral("Velmor demo"));
    put_text(bext.originator_reference, QByteArrayLiteral("VELMOR-DEMO"));
    // A fixed date and time keep the files byte-identical from run to run.
    put_text(bext.origination_date, QByteArrayLiteral("2024-01-15"));
    put_text(bext.origination_time, QByteArrayLiteral("10:00:00"));
    bext.time_reference_low = static_cast<std::uint32_t>(info.time_reference & 0xFFFFFFFFu);
    bext.time_reference_high = static_cast<std::uint32_t>(info.time_reference >> 32);
    bext.version = 1;
    // The bext chunk has to be set before the first sample is written.
    if (sf_command(file, SFC_SET_BROADCAST_INFO, &bext, sizeof bext) != SF_TRUE) {
        const Error error = write_error(path, file);
        sf_close(file);
        throw error;
    }
    // Overs clip at full scale instead of wrapping round to the opposite sign.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const sf_count_t written = sf_writef_float(file, audio.samples.data(), audio.frames());
    if (written != audio.frames()) {
        const Error error = write_error(path, file);
        sf_close(file);
        throw error;
    }
    // Closing writes the final chunk sizes; a full disk shows up here.
    const int status = sf_close(file);
    if (status != 0)
        throw Error(QStringLiteral("Could not write \"%1\": %2")
                        .arg(path, QString::fromUtf8(sf_error_number(status)))
                        .toStdString());
}

}  // namespace velmor::demo
