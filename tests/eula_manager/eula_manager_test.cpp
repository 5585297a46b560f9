// The agreement record: what counts as acceptance, and the exact bytes accept() writes.
#include "eula_manager/eula_manager.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>

#include "blocking_fifo.h"
#include "common/error.h"
#include "file_bytes.h"
#include "temp_env.h"

namespace velmor {
namespace {

using test::read_bytes;
using test::write_bytes;

using namespace std::chrono;

// 2026-01-05T09:30:12 UTC plus `micros`.
system_clock::time_point moment(long long micros) {
    return system_clock::time_point(seconds(1767605412)) + microseconds(micros);
}

// GoogleTest builds a new fixture for each test, so every test starts with its own support folder.
// Cases looped over inside one test share that folder and have to deal with each other's record.
class EulaManagerTest : public ::testing::Test {
protected:
    test::TempSupportDir support;
};

TEST_F(EulaManagerTest, WhatCountsAsAcceptance) {
    struct Case {
        const char* name;
        std::optional<QByteArray> record;  // nullopt: no file
        bool accepted;
    };
    // Acceptance needs a JSON object at the top level with the boolean true and the version as the
    // string "1.0". Values that merely look alike, such as 1, "true" or the number 1.0, do not
    // count.
    const Case cases[] = {
        {"missing", std::nullopt, false},
        {"valid", R"({"accepted": true, "eula_version": "1.0"})", true},
        {"extra keys ignored", R"({"fingerprint": "x", "accepted": true, "eula_version": "1.0", "n": 1})",
         true},
        {"accepted 1", R"({"accepted": 1, "eula_version": "1.0"})", false},
        {"accepted \"true\"", R"({"accepted": "true", "eula_version": "1.0"})", false},
        {"accepted false", R"({"accepted": false, "eula_version": "1.0"})", false},
        {"other version", R"({"accepted": true, "eula_version": "1.1"})", false},
        {"version as number", R"({"accepted": true, "eula_version": 1.0})", false},
        {"no version", R"({"accepted": true})", false},
        {"not JSON", "accepted=true", false},
        {"truncated", R"({"accepted": true, "eula_ver)", false},
        {"JSON array", R"([{"accepted": true, "eula_version": "1.0"}])", false},
        {"JSON string", R"("accepted")", false},
        {"empty file", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts every case back to no file, so the one without a record holds wherever it stands in
        // the table.
        QFile::remove(EulaManager::record_path());
        // An empty record is not the same as nullopt: it writes a file of zero bytes.
        if (c.record) write_bytes(EulaManager::record_path(), *c.record);
        bool accepted = false;
        // A damaged record has to read as not accepted instead of throwing.
        EXPECT_NO_THROW(accepted = EulaManager().is_accepted());
        EXPECT_EQ(accepted, c.accepted);
    }
}

TEST_F(EulaManagerTest, AcceptWritesTheCompactRecord) {
    struct Case {
        const char* name;
        long long micros;
        const char* accepted_at;
    };
    const Case cases[] = {
        {"with fraction", 123456, "2026-01-05T09:30:12.123456+00:00"},
        {"leading zeros kept", 789, "2026-01-05T09:30:12.000789+00:00"},
        {"zero fraction left out", 0, "2026-01-05T09:30:12+00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The clock is injected so that the time written is known. The lambda refers to the loop's
        // case, which outlives the manager.
        const EulaManager manager([&] { return moment(c.micros); });
        manager.accept();
        const QByteArray text = read_bytes(EulaManager::record_path());
        // Pins key order and spacing as well as values. The raw strings need the "re" delimiter
        // because the pattern itself contains a parenthesis followed by a quote, which would end a
        // plain one. The time is escaped since its dot and plus sign have a meaning in a regular
        // expression.
        const QRegularExpression shape(
            QString::fromUtf8(R"re(^\{"accepted": true, "eula_version": "1\.0", "accepted_at": "%1", )re"
                              R"re("fingerprint": "([0-9a-f]{64})"\}$)re")
                .arg(QRegularExpression::escape(c.accepted_at)));
        const auto m = shape.match(QString::fromUtf8(text));
        ASSERT_TRUE(m.hasMatch()) << text.toStdString();
        // The raw machine identifier never appears in the file.
        const QByteArray raw = QSysInfo::machineUniqueId();
        // Every byte array contains the empty one, so without this guard the check would fail on a
        // machine that reports no identifier.
        if (!raw.isEmpty()) {
            EXPECT_FALSE(text.contains(raw));
        }
        EXPECT_TRUE(manager.is_accepted());
    }
}

TEST_F(EulaManagerTest, FingerprintIsStable) {
    EulaManager().accept();
    const QByteArray first = read_bytes(EulaManager::record_path());
    EulaManager().accept();
    const QByteArray second = read_bytes(EulaManager::record_path());
    // Takes the text from the fingerprint key to the end. The two records may differ in
    // accepted_at, which stands before that key, so whole files cannot be compared.
    const auto fingerprint = [](const QByteArray& t) { return t.mid(t.indexOf("\"fingerprint\"")); };
    EXPECT_EQ(fingerprint(first), fingerprint(second));
}

TEST_F(EulaManagerTest, SubMicrosecondClockIsTruncated) {
    // 999 ns is still microsecond 0, so the fraction is left out entirely. Rounding would give
    // 12.000001 instead.
    const EulaManager manager([] { return moment(0) + nanoseconds(999); });
    manager.accept();
    EXPECT_TRUE(
        read_bytes(EulaManager::record_path()).contains("\"accepted_at\": \"2026-01-05T09:30:12+00:00\""));
}

TEST_F(EulaManagerTest, AcceptReplacesAnOldRecordAndKeepsAnUnreadableOne) {
    // JSON cut off in the middle: accept() has to write a good record and keep the damaged bytes
    // under another name, which gives the one file counted below.
    write_bytes(EulaManager::record_path(), "{\"accepted\": tr");
    EulaManager([] { return moment(1); }).accept();
    EXPECT_TRUE(EulaManager().is_accepted());
    EXPECT_EQ(QDir(support.path()).entryList({"eula.json.unreadable-*"}, QDir::Files).size(), 1);

    // A well-formed record for another version is not accepted, yet accepting again must replace
    // it.
    write_bytes(EulaManager::record_path(), R"({"accepted": true, "eula_version": "0.9"})");
    EXPECT_FALSE(EulaManager().is_accepted());
    EulaManager().accept();
    EXPECT_TRUE(EulaManager().is_accepted());
}

TEST_F(EulaManagerTest, FifoRecordIsNotAcceptedAndNotReplaced) {
    // Opening a FIFO blocks until someone opens its other end: start-up would hang for ever.
    const QString record = EulaManager::record_path();
    test::make_fifo(record);
    // Both flags start at the opposite of the expected result, so work that never ran cannot pass.
    bool accepted = true;
    bool refused = false;
    const bool prompt = test::finishes_within(record, std::chrono::seconds(5), [&] {
        accepted = EulaManager().is_accepted();
        try {
            EulaManager().accept();
        } catch (const Error&) {
            refused = true;
        }
    });
    EXPECT_TRUE(prompt) << "blocked on a FIFO";
    EXPECT_FALSE(accepted);
    EXPECT_TRUE(refused);
    EXPECT_TRUE(test::is_fifo(record));
    // The refused accept() must leave no set-aside copy or temporary file named after the record.
    // The pattern needs a further dot, so it does not match the record's own name.
    EXPECT_EQ(QDir(support.path()).entryList({"eula.json.*"}, QDir::Files).size(), 0);
}

TEST(EulaManagerFailure, UnwritableFolderThrowsOurError) {
    QTemporaryDir tmp;
    // A regular file where a parent folder should be makes the folder impossible to create, even
    // for root, who would get past mere permissions.
    write_bytes(tmp.filePath("file"), "x");
    test::ScopedEnv env("VELMOR_SUPPORT_DIR", tmp.filePath("file/Velmor").toUtf8());
    EXPECT_THROW(EulaManager().accept(), Error);
    EXPECT_FALSE(EulaManager().is_accepted());
}

}  // namespace
}  // namespace velmor
