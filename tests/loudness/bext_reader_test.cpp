// The BWF TimeReference walk: found where it should be, nothing for RF64/AIFF, short or missing
// "bext" chunks, and never a read past the end whatever the chunk sizes claim.
#include "velmor/loudness/bext_reader.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <string>

#include "file_bytes.h"

namespace velmor {
namespace {

using Bytes = std::string;

// Low byte first whatever the host's byte order: 0x23456789 becomes 89 67 45 23.
Bytes le32(std::uint32_t v) {
    Bytes b(4, '\0');
    for (int i = 0; i < 4; ++i) b[i] = char((v >> (8 * i)) & 0xff);
    return b;
}

// The size field takes `claimed` when one is given, so a chunk can misstate its length while its
// body stays as it is. The pad byte follows from the real body and is not counted in the size: 3
// bytes of "junk" give 8 + 3 + 1 = 12 bytes with a size field of 3.
Bytes chunk(const char* id, const Bytes& body, std::optional<std::uint32_t> claimed = std::nullopt,
            bool pad = true) {
    Bytes out = Bytes(id, 4) + le32(claimed.value_or(std::uint32_t(body.size()))) + body;
    if (pad && body.size() % 2) out += '\0';
    return out;
}

// TimeReference fills bytes 338 to 345 as two little-endian halves, low half first, so 346 is the
// smallest body that holds it. A shorter body stays all spaces. Replacing four bytes by four keeps
// the requested length.
Bytes bext_body(std::uint64_t time_ref, std::size_t size = 602) {
    Bytes body(size, ' ');
    if (size >= 346) {
        body.replace(338, 4, le32(std::uint32_t(time_ref)));
        body.replace(342, 4, le32(std::uint32_t(time_ref >> 32)));
    }
    return body;
}

// The size counts the form and the chunks but not the 8 bytes before them. Cutting or appending to
// the result afterwards leaves it stale.
Bytes riff(const Bytes& chunks, const char* form = "WAVE", const char* magic = "RIFF") {
    return Bytes(magic, 4) + le32(std::uint32_t(4 + chunks.size())) + form + chunks;
}

const Bytes kFmt = chunk("fmt ", Bytes(16, '\1'));
const Bytes kData = chunk("data", Bytes(1000, '\0'));

std::optional<std::uint64_t> walk(const Bytes& b) {
    return bext_time_reference_of(reinterpret_cast<const unsigned char*>(b.data()), b.size());
}

TEST(BextReader, Walk) {
    const std::uint64_t ref = 0x1'2345'6789ULL;  // above 2^32: the high half counts
    struct Case {
        const char* what;
        Bytes file;
        std::optional<std::uint64_t> expected;
    };
    // The truncated bext keeps 400 of its 602 bytes, the field included, and must still give
    // nothing: a chunk has to fit in the file as a whole. The unpadded file ends after 47 bytes,
    // so the next even position, 48, is already past the end.
    const Case cases[] = {
        {"bext before fmt", riff(chunk("bext", bext_body(ref)) + kFmt + kData), ref},
        {"bext after data", riff(kFmt + kData + chunk("bext", bext_body(172800000))), 172800000},
        {"odd chunk padded before bext", riff(chunk("junk", Bytes(3, 'j')) + chunk("bext", bext_body(ref))),
         ref},
        {"exactly 346 bytes", riff(chunk("bext", bext_body(ref, 346))), ref},
        {"no bext", riff(kFmt + kData), std::nullopt},
        {"bext of 345 bytes", riff(chunk("bext", bext_body(ref, 345))), std::nullopt},
        {"RF64", riff(chunk("bext", bext_body(ref)), "WAVE", "RF64"), std::nullopt},
        {"AIFF", Bytes("FORM") + le32(100) + "AIFF" + chunk("COMM", Bytes(18, '\0')), std::nullopt},
        {"shorter than a header", Bytes("RIFF\0\0"), std::nullopt},
        {"empty", Bytes(), std::nullopt},
        {"bext truncated by the end of the file", riff(chunk("bext", bext_body(ref))).substr(0, 12 + 8 + 400),
         std::nullopt},
        {"bext claims more than the file holds", riff(chunk("bext", bext_body(ref), 0xFFFFFFF0u)),
         std::nullopt},
        {"absurd size before bext",
         riff(chunk("data", Bytes(8, '\0'), 0xFFFFFFFFu) + chunk("bext", bext_body(ref))), std::nullopt},
        {"odd last chunk without its pad", riff(kFmt + chunk("junk", Bytes(3, 'j'), std::nullopt, false)),
         std::nullopt},
        {"header cut inside a chunk id", riff(kFmt).append("be"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(walk(c.file), c.expected);
    }
}

TEST(BextReader, Files) {
    QTemporaryDir dir;
    const QString path = dir.filePath("take.wav");
    const Bytes b = riff(kFmt + chunk("bext", bext_body(48000ULL * 3600 * 10)) + kData);
    // The length is passed along because the bytes hold NULs, which would end a C string early.
    test::write_bytes(path, QByteArray(b.data(), qsizetype(b.size())));
    EXPECT_EQ(_read_bext_time_reference(path.toStdString()), 48000ULL * 3600 * 10);
    EXPECT_EQ(_read_bext_time_reference(dir.filePath("missing.wav").toStdString()), std::nullopt);
    EXPECT_EQ(_read_bext_time_reference(dir.path().toStdString()), std::nullopt);  // a folder
}

}  // namespace
}  // namespace velmor
