// The make-demo-session command line: what it prints and its exit codes.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Runs the built executable as a child process and checks it purely from outside: exit code,
// standard output, standard error and what is on disk. Each test passes its arguments through one
// runner and gets a plain result struct back. Exit code 0 goes with a printed path, 1 with a
// refusal and 2 with wrong usage. The initial -1 stands for a run that gave no usable code, so it
// matches none of these.
struct ToolRun {
    int exit_code = -1;
    QString out;
    QString err;
};

ToolRun run_tool(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral(MAKE_DEMO_SESSION_EXE), arguments);
    ToolRun run;
    if (!process.waitForFinished(60000)) {
        // The second wait lets the killed child end before the QProcess is destroyed.
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "make-demo-session did not finish";
        return run;
    }
    // After a crash exitCode() has no meaning, so a crashed run is reported as -1.
    run.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

TEST(MakeDemoSessionTool, PrintsTheSessionFilePath) {
    QTemporaryDir root;
    const QString out_dir = root.filePath(QStringLiteral("demo"));
    const ToolRun run = run_tool({out_dir});
    ASSERT_EQ(run.exit_code, 0) << run.err.toStdString();
    const QString expected = QDir(out_dir).filePath(QStringLiteral("Velmor Demo.json"));
    EXPECT_EQ(run.out, expected + QLatin1Char('\n'));
    EXPECT_TRUE(QFileInfo::exists(expected));
}

TEST(MakeDemoSessionTool, ExplainsARefusalAndFailsWithoutWriting) {
    QTemporaryDir root;
    QFile notes(root.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.close();
    const ToolRun run = run_tool({root.path()});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(run.err.startsWith(
        QStringLiteral("make-demo-session: Refusing to write into \"%1\"").arg(root.path())))
        << run.err.toStdString();
    // Hidden entries are listed too, so a stray dot file left by the refused run would also fail
    // the comparison.
    EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("notes.txt")});
}

TEST(MakeDemoSessionTool, WrongArgumentsShowUsage) {
    const QStringList cases[] = {{}, {QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("--bogus")}};
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        const ToolRun run = run_tool(arguments);
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("usage: make-demo-session OUT_DIR")))
            << run.err.toStdString();
    }
}

}  // namespace
