// Version order, manifest reading, the http/https gate and the update settings.
#include <gtest/gtest.h>

#include "temp_env.h"
#include "velmor/update/update_manifest.h"
#include "velmor/update/update_settings.h"
#include "velmor/update/version_order.h"
#include "velmor/update/web_address.h"

namespace velmor {
namespace {

// Each row parses both texts and asks only whether the remote one is newer, so equal and older
// versions share the answer false.
TEST(VersionOrder, ComparesPartByPartAndPrefersTheLongerPrefix) {
    struct Case {
        const char* remote;
        const char* local;
        bool newer;
    };
    const Case cases[] = {
        {"1.0.1", "1.0.0", true},    {"1.1", "1.0.0", true},    {"1.0.0.1", "1.0.0", true},
        {"1.0.0", "1.0.0", false},   {"0.9.9", "1.0.0", false}, {"1.10.0", "1.9.0", true},
        {"1.9.0", "1.10.0", false},  {"1.0", "1.0.0", false},   {"2", "1.99.99", true},
        {"1.0.0", "1.0.0.0", false}, {"01.0.1", "1.0.0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.remote) + " vs " + c.local);
        const auto remote = parse_version(QString::fromLatin1(c.remote));
        const auto local = parse_version(QString::fromLatin1(c.local));
        // The assertion ends the test on a failed parse, so the dereferences below never touch an
        // empty optional.
        ASSERT_TRUE(remote && local);
        EXPECT_EQ(version_newer(*remote, *local), c.newer);
    }
}

TEST(VersionOrder, RejectsPartsThatAreNotWholeNumbers) {
    // The long number does not fit in 64 bits, and the last text uses Arabic-Indic digits, which
    // count as digits in Unicode but must not be accepted here.
    for (const char* text : {"1.1.0-beta", "", "1..0", "1.0.", ".1", " 1.0", "1.0 ", "+1.0", "-1.0", "v1.0",
                             "1.0x", "99999999999999999999999.0", "١.٠"}) {
        SCOPED_TRACE(text);
        // Decoding as UTF-8 matters for the non-ASCII row; as Latin-1 its digits would turn into
        // unrelated characters and the row would test something else.
        EXPECT_FALSE(parse_version(QString::fromUtf8(text)));
    }
}

TEST(UpdateManifest, OffersOnlyANewerWellFormedRelease) {
    struct Case {
        const char* name;
        const char* body;
        bool offered;
    };
    // The malformed rows mostly carry a version above the local 1.0.0, so an offer would be made
    // if the defect were overlooked. In the last row the byte 0xff can never occur in UTF-8; the
    // escaped quote after it ends the hex escape.
    const Case cases[] = {
        {"newer", R"({"version": "1.0.1", "download_url": "https://x.test/dl"})", true},
        {"extra keys ignored",
         R"({"notes": [1, 2], "version": "1.1", "download_url": "https://x.test/dl", "z": null})", true},
        {"equal", R"({"version": "1.0.0", "download_url": "https://x.test/dl"})", false},
        {"older", R"({"version": "0.9.9", "download_url": "https://x.test/dl"})", false},
        {"pre-release", R"({"version": "1.1.0-beta", "download_url": "https://x.test/dl"})", false},
        {"no download_url", R"({"version": "2.0.0"})", false},
        {"no version", R"({"download_url": "https://x.test/dl"})", false},
        {"version not a text", R"({"version": 2, "download_url": "https://x.test/dl"})", false},
        {"url not a text", R"({"version": "2.0", "download_url": ["https://x.test/dl"]})", false},
        {"not an object", R"(["2.0", "https://x.test/dl"])", false},
        {"not JSON", "<html>404</html>", false},
        {"truncated", R"({"version": "2.0", "download_url": "https://x)", false},
        {"empty", "", false},
        {"invalid UTF-8", "{\"version\": \"2.0\xff\", \"download_url\": \"https://x.test\"}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto offer = newer_release_in_manifest(QByteArray(c.body), QStringLiteral("1.0.0"));
        EXPECT_EQ(offer.has_value(), c.offered);
    }
}

TEST(UpdateManifest, KeepsTheTextsExactlyAsReceived) {
    // The leading zero parses as 1.2 and so counts as newer than 1.0.0, yet the offer must carry
    // the text "01.2". The address keeps its capital letter, its undecoded %20 and its fragment.
    const auto offer = newer_release_in_manifest(
        QByteArray(R"({"version": "01.2", "download_url": "https://x.test/Dl?a=1&b=%20#top"})"),
        QStringLiteral("1.0.0"));
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->version, QStringLiteral("01.2"));
    EXPECT_EQ(offer->download_url, QStringLiteral("https://x.test/Dl?a=1&b=%20#top"));
}

TEST(WebAddress, AcceptsOnlyHttpAndHttpsWithAHost) {
    struct Case {
        const char* text;
        bool accepted;
    };
    const Case cases[] = {
        {"https://www.zanthral.com/velmor/download", true},
        {"http://example.com", true},
        {"HTTPS://EXAMPLE.COM/x", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com/velmor.dmg", false},
        {"smb://server/share", false},
        {"x-apple.systempreferences:com.apple.preference", false},
        {"https://", false},
        {"https:///path-only", false},
        {"//example.com/x", false},
        {"example.com", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(!web_address(QString::fromLatin1(c.text)).isEmpty(), c.accepted);
    }
}

TEST(UpdateSettings, DefaultsPointAtTheMakerAndEnvironmentOverrides) {
    {
        // An empty variable has to act like an unset one and give the defaults. The inner block
        // ends these two guards before new ones take over the same variables.
        test::ScopedEnv host("VELMOR_UPDATE_HOST", "");
        test::ScopedEnv maker("VELMOR_MAKER_URL", "");
        const UpdateSettings s = load_update_settings();
        EXPECT_EQ(UPDATE_URL(s).toString(), QStringLiteral("https://www.zanthral.com/updates/velmor.json"));
        EXPECT_FALSE(web_address(s.maker_url).isEmpty());
    }
    test::ScopedEnv host("VELMOR_UPDATE_HOST", "127.0.0.1:8443");
    test::ScopedEnv maker("VELMOR_MAKER_URL", "https://maker.test/");
    const UpdateSettings s = load_update_settings();
    // The override replaces host and port only; the https scheme and the path stay as in the
    // default address.
    EXPECT_EQ(UPDATE_URL(s).toString(), QStringLiteral("https://127.0.0.1:8443/updates/velmor.json"));
    EXPECT_EQ(s.maker_url, QStringLiteral("https://maker.test/"));
}

}  // namespace
}  // namespace velmor
