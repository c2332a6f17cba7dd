// The window ends cleanly on SIGTERM (the desktop session ending), SIGINT and SIGHUP:
// idle it closes; during a conversion it stops between records, as its close box does.

#include "testsupport/tempdir.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <string>

using namespace quorvex;

namespace {

// Whether the signal is set in one of the process's signal masks in Linux's
// /proc/PID/status ("SigCgt:" for a handler of its own, "SigIgn:" for ignored).
bool inSignalMask(qint64 pid, const char *mask, int signalNumber)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    const QByteArray field = QByteArray(mask) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return (line.mid(field.size()).trimmed().toULongLong(nullptr, 16) >> (signalNumber - 1)) & 1;
    }
    return false;
}

bool catches(qint64 pid, int signalNumber)
{
    return inSignalMask(pid, "SigCgt", signalNumber);
}

std::string messageText(int n)
{
    return "From: sender" + std::to_string(n) + "@example.com\r\nDate: Mon, 5 Jan 2009 09:03:07 +0000\r\n\r\nbody "
        + std::to_string(n) + "\r\n";
}

std::string recordText(int n)
{
    return "From sender" + std::to_string(n) + "@example.com Mon Jan 05 09:03:07 2009\r\n" + messageText(n) + "\r\n";
}

QProcessEnvironment offscreen()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

} // namespace

class TestSignals : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void idleWindow_closes_data();
    void idleWindow_closes();
    void signalIgnoredAtStart_staysIgnored_data();
    void signalIgnoredAtStart_staysIgnored();
    void duringARun_stopsBetweenRecords_data();
    void duringARun_stopsBetweenRecords();

private:
    // Enough small messages that a run lasts well beyond the signal (about a second).
    static constexpr int kMessages = 20000;
    test::TempDir m_sources;
};

void TestSignals::initTestCase()
{
    for (int n = 0; n < kMessages; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "Mail/%05d.eml", n);
        test::writeFile(m_sources / name, messageText(n));
    }
}

void TestSignals::idleWindow_closes_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestSignals::idleWindow_closes()
{
    QFETCH(int, signalNumber);
    // The program itself, as it starts.
    QProcess program;
    program.setProcessEnvironment(offscreen());
    program.start(QStringLiteral(QUORVEX_PROGRAM), QStringList{});
    QVERIFY(program.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(catches(program.processId(), signalNumber), 10000);
    QCOMPARE(::kill(static_cast<pid_t>(program.processId()), signalNumber), 0);
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

// Started with a signal ignored (`nohup quorvex &` ignores SIGHUP, a shell's
// background job SIGINT), the window keeps it ignored and outlives it; the others
// still close it.
void TestSignals::signalIgnoredAtStart_staysIgnored_data()
{
    idleWindow_closes_data();
}

void TestSignals::signalIgnoredAtStart_staysIgnored()
{
    QFETCH(int, signalNumber);
    static int ignoredInChild;
    ignoredInChild = signalNumber;
    const int closing = signalNumber == SIGTERM ? SIGINT : SIGTERM;
    QProcess program;
    program.setProcessEnvironment(offscreen());
    program.setChildProcessModifier([] { ::signal(ignoredInChild, SIG_IGN); });
    program.start(QStringLiteral(QUORVEX_PROGRAM), QStringList{});
    QVERIFY(program.waitForStarted());
    // Its handlers are in place once it catches the signal that closes it.
    QTRY_VERIFY_WITH_TIMEOUT(catches(program.processId(), closing), 10000);
    QVERIFY(!catches(program.processId(), signalNumber));
    QVERIFY(inSignalMask(program.processId(), "SigIgn", signalNumber));

    QCOMPARE(::kill(static_cast<pid_t>(program.processId()), signalNumber), 0);
    QVERIFY2(!program.waitForFinished(500), "the ignored signal ended the window");
    QCOMPARE(program.state(), QProcess::Running);

    QCOMPARE(::kill(static_cast<pid_t>(program.processId()), closing), 0);
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

void TestSignals::duringARun_stopsBetweenRecords_data()
{
    idleWindow_closes_data();
}

void TestSignals::duringARun_stopsBetweenRecords()
{
    QFETCH(int, signalNumber);
    test::TempDir out;
    const std::string mbox = out.path() + m_sources.path() + "/Mail/Mail.mbox";

    QProcess child;
    child.setProcessEnvironment(offscreen());
    child.start(QStringLiteral(QUORVEX_SIGNAL_CHILD),
                {QString::fromStdString(m_sources / "Mail"), QString::fromStdString(out.path())});
    QVERIFY(child.waitForStarted());
    // The signal goes as soon as the first record is there.
    QElapsedTimer waited;
    waited.start();
    while (!test::fileExists(mbox) && waited.elapsed() < 30000)
        QTest::qSleep(2);
    QVERIFY(test::fileExists(mbox));
    QCOMPARE(::kill(static_cast<pid_t>(child.processId()), signalNumber), 0);
    QVERIFY(child.waitForFinished(20000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    // No box after the folder's count: no failure report, no list of skipped files.
    QStringList boxes;
    for (const QByteArray &line : child.readAllStandardError().split('\n')) {
        if (line.startsWith("message: ") || line.startsWith("failure: "))
            boxes << QString::fromUtf8(line);
    }
    QCOMPARE(boxes, QStringList{QStringLiteral("message: %1 Files Added to List.").arg(kMessages)});

    // Whole records of the first messages, in order, and not all of them.
    const std::string written = test::readFile(mbox);
    std::size_t at = 0;
    int records = 0;
    while (at < written.size()) {
        const std::string record = recordText(records);
        QVERIFY2(written.compare(at, record.size(), record) == 0,
                 qPrintable(QStringLiteral("record %1 is torn or wrong").arg(records)));
        at += record.size();
        ++records;
    }
    QVERIFY(records >= 1);
    QVERIFY2(records < kMessages, "the run went on to the end after the signal");
}

QTEST_GUILESS_MAIN(TestSignals)
#include "tst_signals.moc"
