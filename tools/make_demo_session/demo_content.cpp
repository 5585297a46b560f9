// The demo scene and its layout. Positions follow the spoken lines' lengths, so the dialogue
// stays in sequence whatever espeak-ng's timing; everything else sits at fixed times.
#include "make_demo_session/demo_content.h"

#include <array>
#include <cmath>
#include <map>

#include "common/error.h"
#include "make_demo_session/speech.h"
#include "make_demo_session/synth.h"

namespace velmor::demo {

namespace {

// Session samples in `seconds`.
std::int64_t at(double seconds) { return frames_for(seconds, kDemoSampleRate); }

// Length on the session timeline of a file at its own rate (a 44.1 kHz file plays converted).
std::int64_t timeline_length(const MonoAudio& audio) {
    return std::llround(static_cast<double>(audio.frames()) * kDemoSampleRate / audio.sample_rate);
}

// Collects files, tracks and placements, and gives every file its bext TimeReference from where
// it first sits on the timeline.
class DemoBuilder {
public:
    explicit DemoBuilder(DemoSession& session) : session_(session) {}

    std::size_t add_track(const QString& name, const QString& format, bool selected,
                          const QString& comments) {
        session_.tracks.push_back({name, format, selected, comments, {}});
        return session_.tracks.size() - 1;
    }

    QString add_file(const QString& stem, MonoAudio audio, int bits, const QString& description) {
        const QString id = QStringLiteral("f%1").arg(session_.files.size() + 1);
        session_.files.push_back(
            {id, QStringLiteral("Audio Files/%1.wav").arg(stem), std::move(audio), bits, 0, description});
        return id;
    }

    // One mono file per channel, named clip + "." + channel, in the format's channel order.
    QStringList add_channel_files(const QString& clip, const QString& format, std::vector<MonoAudio> channels,
                                  const QString& description) {
        const QStringList names = channel_names(format);
        if (static_cast<qsizetype>(channels.size()) != names.size())
            throw Error("The demo clip " + clip.toStdString() + " has the wrong number of channels.");
        QStringList ids;
        for (qsizetype c = 0; c < names.size(); ++c)
            ids << add_file(clip + QLatin1Char('.') + names[c],
                            std::move(channels[static_cast<std::size_t>(c)]), 24,
                            description + QStringLiteral(", ") + names[c]);
        return ids;
    }

    // Places a clip over the whole length of its files; returns where it ends.
    std::int64_t place(std::size_t track, const QString& clip, std::int64_t start, std::int64_t fade_in,
                       std::int64_t fade_out, const QStringList& file_ids) {
        const std::int64_t end = start + timeline_length(file(file_ids.front()).audio);
        session_.tracks[track].clips.push_back({clip, start, end, fade_in, fade_out, file_ids});
        for (const QString& id : file_ids) note_position(id, start);
        return end;
    }

    // Records where a file sits (the earliest placement wins); called directly for a file that
    // is not on the timeline, such as an alternate take recorded for a spot.
    void note_position(const QString& file_id, std::int64_t start) {
        auto [it, inserted] = positions_.try_emplace(file_id, start);
        if (!inserted) it->second = std::min(it->second, start);
    }

    const DemoFile& file(const QString& id) const {
        for (const DemoFile& f : session_.files)
            if (f.file_id == id) return f;
        throw Error("The demo session has no file " + id.toStdString() + ".");
    }

    // TimeReference counts samples since midnight at the file's own rate, as a recorder stamps it.
    void finish() {
        for (DemoFile& f : session_.files) {
            const auto it = positions_.find(f.file_id);
            if (it == positions_.end())
                throw Error("The demo file " + f.path.toStdString() + " has no timeline position.");
            const std::int64_t since_midnight = kDemoStartSamples + it->second;
            f.time_reference = static_cast<std::uint64_t>(
                (since_midnight * f.audio.sample_rate + kDemoSampleRate / 2) / kDemoSampleRate);
        }
    }

private:
    DemoSession& session_;
    std::map<QString, std::int64_t> positions_;
};

// A dialogue take: the spoken line at about -6 dBFS peak with a little air before and after,
// at least two seconds long, over faint room tone (about -62 dBFS) so the gaps are not digital
// silence.
MonoAudio dialogue_take(const SpeechLine& line, int sample_rate, const QString& scratch_dir,
                        std::uint64_t seed) {
    MonoAudio take = speak(line, sample_rate, scratch_dir);
    scale_to_peak(std::span(&take, 1), 0.5f);
    pad(take, frames_for(0.25, sample_rate), frames_for(0.35, sample_rate));
    const std::int64_t shortest = frames_for(2.0, sample_rate);
    if (take.frames() < shortest) pad(take, 0, shortest - take.frames());
    add_noise(take, 0.0008f, seed);
    return take;
}

// Gains that fold a track format's channels into stereo (L, R): the centre and surrounds at
// -3 dB, the LFE left out, as a simple M&E fold-down does.
std::vector<std::array<float, 2>> stereo_fold(const QString& format) {
    constexpr float kHalfPower = 0.70710678f;
    if (format == QLatin1String("Mono")) return {{kHalfPower, kHalfPower}};
    if (format == QLatin1String("Stereo")) return {{1.0f, 0.0f}, {0.0f, 1.0f}};
    if (format == QLatin1String("5.1"))
        return {{1.0f, 0.0f},       {kHalfPower, kHalfPower}, {0.0f, 1.0f},
                {kHalfPower, 0.0f}, {0.0f, kHalfPower},       {0.0f, 0.0f}};
    throw Error("The demo session cannot fold the track format \"" + format.toStdString() + "\" to stereo.");
}

// Linear fade gain at `offset` samples into a clip.
float fade_gain(const DemoClip& clip, std::int64_t offset) {
    const std::int64_t length = clip.end - clip.start;
    double gain = 1.0;
    if (clip.fade_in > 0 && offset < clip.fade_in) gain *= static_cast<double>(offset) / clip.fade_in;
    if (clip.fade_out > 0 && offset >= length - clip.fade_out)
        gain *= static_cast<double>(length - offset) / clip.fade_out;
    return static_cast<float>(gain);
}

// Mixes the given tracks, fades included, into stereo over [from, from + length) of the
// timeline: what the M&E stem of those tracks holds. Sources must be at the session rate.
std::vector<MonoAudio> mix_to_stereo(const DemoSession& session, const DemoBuilder& builder,
                                     const std::vector<std::size_t>& tracks, std::int64_t from,
                                     std::int64_t length) {
    std::vector<MonoAudio> out(2);
    for (MonoAudio& side : out) side.samples.assign(static_cast<std::size_t>(length), 0.0f);
    for (std::size_t t : tracks) {
        const DemoTrack& track = session.tracks[t];
        const auto fold = stereo_fold(track.format);
        for (const DemoClip& clip : track.clips) {
            const std::int64_t first = std::max(clip.start, from);
            const std::int64_t last = std::min(clip.end, from + length);
            for (qsizetype c = 0; c < clip.file_ids.size(); ++c) {
                const MonoAudio& audio = builder.file(clip.file_ids[c]).audio;
                if (audio.sample_rate != kDemoSampleRate)
                    throw Error("The M&E stem cannot mix " + clip.name.toStdString() +
                                ": it is not at 48 kHz.");
                const std::vector<float>& src = audio.samples;
                for (std::int64_t pos = first; pos < last; ++pos) {
                    const std::int64_t offset = pos - clip.start;
                    const float s = src[static_cast<std::size_t>(offset)] * fade_gain(clip, offset);
                    for (std::size_t side = 0; side < 2; ++side)
                        out[side].samples[static_cast<std::size_t>(pos - from)] +=
                            fold[static_cast<std::size_t>(c)][side] * s;
                }
            }
        }
    }
    // Keep the stem below -1 dBFS should the sources pile up.
    if (peak_of(out) > 0.89f) scale_to_peak(out, 0.89f);
    return out;
}

// The scene: two people at night, one hears knocking.
const SpeechLine kLines[] = {
    {QStringLiteral("Did you hear that? Something moved in the hall."), QStringLiteral("en-us+m3"), 150},
    {QStringLiteral("It's just the wind. Go back to sleep."), QStringLiteral("en-gb+f3"), 150},
    {QStringLiteral("The wind doesn't knock three times."), QStringLiteral("en-us+m3"), 150},
    {QStringLiteral("Fine. I'll take a look. Stay here."), QStringLiteral("en-gb+f3"), 150},
    {QStringLiteral("Be careful. And take the torch this time."), QStringLiteral("en-us+m3"), 150},
};
const SpeechLine kAltTake = {QStringLiteral("The wind does not knock three times."),
                             QStringLiteral("en-us+m3"), 135};
const SpeechLine kGuide = {QStringLiteral("Guide track. Temp line for scene twelve."),
                           QStringLiteral("en-us+m1"), 160};

}  // namespace

DemoSession build_demo_content(const QString& scratch_dir) {
    DemoSession session;
    session.session_name = QString::fromLatin1(kDemoSessionName);
    session.sample_rate = kDemoSampleRate;
    session.bit_depth = 24;
    session.timecode_format = QString::fromLatin1(kDemoTimecodeFormat);
    session.start_timecode = QString::fromLatin1(kDemoStartTimecode);
    DemoBuilder b(session);

    const std::size_t dx = b.add_track(QStringLiteral("Dx"), QStringLiteral("Mono"), true,
                                       QStringLiteral("Scene 12 production dialogue"));
    const std::size_t guide = b.add_track(QStringLiteral("Guide"), QStringLiteral("Mono"), false,
                                          QStringLiteral("Temp guide, not for delivery"));
    const std::size_t fx =
        b.add_track(QStringLiteral("FX"), QStringLiteral("Mono"), true, QStringLiteral("Hard effects"));
    const std::size_t music =
        b.add_track(QStringLiteral("Music"), QStringLiteral("Stereo"), true, QStringLiteral("Score"));
    const std::size_t amb =
        b.add_track(QStringLiteral("Amb"), QStringLiteral("5.1"), true, QStringLiteral("Backgrounds"));
    const std::size_t mne = b.add_track(QStringLiteral("MnE"), QStringLiteral("Stereo"), true,
                                        QStringLiteral("Music and effects stem"));

    // The last line came from another recorder at 44.1 kHz; everything else is at 48 kHz.
    QStringList line_ids;
    for (std::size_t i = 0; i < std::size(kLines); ++i) {
        const int rate = i == 4 ? 44100 : kDemoSampleRate;
        line_ids << b.add_file(QStringLiteral("Dx_Line_%1").arg(i + 1, 2, 10, QLatin1Char('0')),
                               dialogue_take(kLines[i], rate, scratch_dir, 0x6478 + i), 24,
                               QStringLiteral("Scene 12 line %1").arg(i + 1));
    }
    const QString alt_id = b.add_file(QStringLiteral("Dx_Line_03_Alt"),
                                      dialogue_take(kAltTake, kDemoSampleRate, scratch_dir, 0x616C74), 24,
                                      QStringLiteral("Scene 12 line 3, alternate take"));
    const QString guide_id =
        b.add_file(QStringLiteral("Guide_Temp"), dialogue_take(kGuide, kDemoSampleRate, scratch_dir, 0x6775),
                   24, QStringLiteral("Temp guide"));
    // Library effects often come as 16-bit files.
    const QString knock_id = b.add_file(QStringLiteral("Door_Knock"), door_knocks(kDemoSampleRate, 2.0, 3),
                                        16, QStringLiteral("Door knock x3"));
    const QString wind_id = b.add_file(QStringLiteral("Wind_Gust"), wind_gust(kDemoSampleRate, 4.0), 24,
                                       QStringLiteral("Wind gust"));
    const auto chords = sustained_chords(kDemoSampleRate, 10.0);
    const QStringList music_ids = b.add_channel_files(QStringLiteral("Music_A"), QStringLiteral("Stereo"),
                                                      {chords[0], chords[1]}, QStringLiteral("Score cue A"));
    const QStringList rain_ids =
        b.add_channel_files(QStringLiteral("Amb_Rain"), QStringLiteral("5.1"), rain_5_1(kDemoSampleRate, 8.0),
                            QStringLiteral("Rain bed"));

    b.place(fx, QStringLiteral("Wind_Gust"), at(0.5), at(0.5), at(1.0), {wind_id});
    b.place(music, QStringLiteral("Music_A"), at(1.0), at(1.0), at(2.0), music_ids);
    b.place(guide, QStringLiteral("Guide_Temp"), at(2.0), 0, 0, {guide_id});
    b.place(amb, QStringLiteral("Amb_Rain"), at(9.5), at(1.5), at(1.5), rain_ids);

    std::int64_t t = at(2.0);
    t = b.place(dx, QStringLiteral("Dx_Line_01"), t, at(0.1), 0, {line_ids[0]}) + at(0.5);
    t = b.place(dx, QStringLiteral("Dx_Line_02"), t, 0, at(0.25), {line_ids[1]}) + at(0.25);
    b.place(fx, QStringLiteral("Door_Knock"), t, 0, 0, {knock_id});
    t += at(1.25);
    b.note_position(alt_id, t);  // the alternate take was recorded for this spot
    t = b.place(dx, QStringLiteral("Dx_Line_03"), t, 0, 0, {line_ids[2]}) + at(0.5);
    t = b.place(dx, QStringLiteral("Dx_Line_04"), t, at(0.05), at(0.2), {line_ids[3]}) + at(0.25);
    // The same knock clip a second time, with a fade-out of its own.
    b.place(fx, QStringLiteral("Door_Knock"), t, 0, at(0.5), {knock_id});
    t += at(1.25);
    b.place(dx, QStringLiteral("Dx_Line_05"), t, 0, at(0.3), {line_ids[4]});

    const std::int64_t stem_start = at(2.0);
    const QStringList stem_ids = b.add_channel_files(
        QStringLiteral("MnE_Stem"), QStringLiteral("Stereo"),
        mix_to_stereo(session, b, {music, fx, amb}, stem_start, at(10.0)), QStringLiteral("M&E stem"));
    b.place(mne, QStringLiteral("MnE_Stem"), stem_start, 0, 0, stem_ids);

    b.finish();
    return session;
}

}  // namespace velmor::demo
