// The transfer journal written as a transfer writes it and completed as the next start completes
// it: the files that ended, the one under way when the process died (worked out from the disk),
// a torn last line, the CSV in the destination root (or in the support folder when the root is
// gone), a journal this process still writes left alone, and one that never got its first line.
#include "velmor/sort/transfer_journal.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "file_bytes.h"
#include "temp_env.h"

using namespace velmor;
using Outcome = TransferRecord::Outcome;

namespace {

class TransferJournalTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        QDir(dir_.path()).mkpath("src");
        QDir(dir_.path()).mkpath("dest/X");
        QDir(dir_.path()).mkpath("support");
    }
    std::string path(const QString& relative) const { return (dir_.path() + "/" + relative).toStdString(); }
    QString support() const { return dir_.path() + "/support"; }
    std::string make(const QString& relative, const QByteArray& bytes) {
        test::write_bytes(dir_.path() + "/" + relative, bytes);
        return path(relative);
    }
    TransferPair pair(const QString& name) const {
        return {path("src/" + name), "X", path("dest/X"), path("dest/X/" + name)};
    }
    TransferRecord record(const QString& name, Outcome outcome, const QByteArray& bytes,
                          const std::string& detail = {}) const {
        TransferRecord r{path("src/" + name),
                         path("dest/X/" + name),
                         std::uint64_t(bytes.size()),
                         std::nullopt,
                         outcome,
                         detail};
        if (outcome == Outcome::Moved || outcome == Outcome::Copied)
            r.checksum = XXH3_64bits(bytes.constData(), std::size_t(bytes.size()));
        return r;
    }
    // Makes the journal look like another, dead process's.
    static void hand_over(const QString& journal) {
        QByteArray bytes = test::read_bytes(journal);
        bytes.replace(
            QRegularExpression("\"owner\":\"[^\"]*\"").match(QString::fromUtf8(bytes)).captured().toUtf8(),
            "\"owner\":\"a process that died\"");
        test::write_bytes(journal, bytes);
    }

    test::TempSupportDir log_dir_;  // log lines go to a throw-away folder
    QTemporaryDir dir_;
    SystemFileOperations ops_;
};

std::vector<Outcome> outcomes(const std::vector<TransferRecord>& records) {
    std::vector<Outcome> o;
    for (const TransferRecord& r : records) o.push_back(r.outcome);
    return o;
}

}  // namespace

// A move killed while its fourth file was under way: the three that ended are recorded as the
// journal has them; the fourth by what the disk holds, for each moment the kill can fall.
TEST_F(TransferJournalTest, InterruptedMoveIsCompletedIntoItsRecord) {
    struct Case {
        const char* name;
        bool at_source;
        bool at_destination;
        Outcome outcome;
        const char* detail;
    };
    const std::vector<Case> cases = {
        {"before the copy was named", true, false, Outcome::Failed,
         "the transfer stopped at this file; it is still at its source"},
        {"after the copy was named", true, true, Outcome::Copied,
         "the transfer stopped at this file before its source was removed; it is at both places"},
        {"after the source was removed", false, true, Outcome::Moved,
         "the transfer stopped at this file; it was found at its destination"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dir_.path() + "/dest/X").removeRecursively();
        QDir(dir_.path()).mkpath("dest/X");
        make("dest/X/a.wav", "a moved");
        make("dest/X/c.wav", "c moved");
        if (c.at_source) make("src/d.wav", "d under way");
        if (c.at_destination) make("dest/X/d.wav", "d under way");

        const QDateTime started(QDate(2026, 12, 17), QTime(10, 20, 30));
        QString journal_path;
        {
            TransferJournal journal(support(), {"/Sessions/Film/Film.ptx", false, path("dest"), started});
            journal_path = journal.path();
            journal.starting(pair("a.wav"));
            journal.finished(record("a.wav", Outcome::Moved, "a moved"));
            journal.finished(
                record("b.wav", Outcome::Failed, "", "the source file is missing"));  // never began
            journal.starting(pair("c.wav"));
            journal.finished(record("c.wav", Outcome::Moved, "c moved", "renamed on the same volume"));
            journal.starting(pair("d.wav"));
            // This process still writes it: recovery leaves it alone.
            EXPECT_TRUE(recover_transfer_journals(support(), ops_).empty());
            EXPECT_TRUE(QFileInfo::exists(journal_path));
        }
        hand_over(journal_path);
        QFile torn(journal_path);
        ASSERT_TRUE(torn.open(QIODevice::Append));
        torn.write("{\"source\":\"/src/e.wav\",\"destination\":\"/d");  // the kill cut this line
        torn.close();

        const std::vector<RecoveredTransfer> recovered = recover_transfer_journals(support(), ops_);
        ASSERT_EQ(recovered.size(), 1u);
        const RecoveredTransfer& run = recovered[0];
        EXPECT_EQ(run.header.session_path, "/Sessions/Film/Film.ptx");
        EXPECT_FALSE(run.header.copy);
        EXPECT_EQ(run.header.destination_root, path("dest"));
        EXPECT_EQ(run.header.started, started);
        EXPECT_EQ(outcomes(run.records),
                  (std::vector{Outcome::Moved, Outcome::Failed, Outcome::Moved, c.outcome}));
        EXPECT_EQ(run.records[1].detail, "the source file is missing");
        EXPECT_EQ(run.records[3].detail, c.detail);
        EXPECT_EQ(run.records[3].checksum.has_value(), c.outcome != Outcome::Failed);
        EXPECT_TRUE(run.error.isEmpty());
        EXPECT_EQ(run.manifest_path.toStdString(), path("dest/velmor-transfer-20261217-102030.csv"));
        EXPECT_EQ(test::read_bytes(run.manifest_path).toStdString(), transfer_manifest_csv(run.records));
        EXPECT_FALSE(QFileInfo::exists(journal_path));
        QFile::remove(run.manifest_path);
        QFile::remove(QString::fromStdString(path("src/d.wav")));
    }
}

// The destination root is gone (a drive unplugged): the record goes to the support folder. A
// journal whose first line never reached the disk is only removed.
TEST_F(TransferJournalTest, RecordWithoutItsRootAndJournalWithoutItsFirstLine) {
    QString journal_path;
    {
        TransferJournal journal(support(),
                                {"", true, path("unplugged"), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))});
        journal_path = journal.path();
        journal.finished(record("a.wav", Outcome::Copied, "a"));
    }
    hand_over(journal_path);
    test::write_bytes(support() + "/transfer-torn-1.journal", "{\"transfer\":\"vel");

    const std::vector<RecoveredTransfer> recovered = recover_transfer_journals(support(), ops_);
    ASSERT_EQ(recovered.size(), 1u);
    EXPECT_TRUE(recovered[0].header.copy);
    EXPECT_EQ(recovered[0].manifest_path, support() + "/velmor-transfer-20260102-030405.csv");
    EXPECT_EQ(outcomes(recovered[0].records), std::vector{Outcome::Copied});
    EXPECT_EQ(QDir(support()).entryList({"*.journal"}, QDir::Files), QStringList{});
}
