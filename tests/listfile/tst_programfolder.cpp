#include "ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {
// Run with this argument, the test program only prints the folder it finds for itself.
const char printFolder[] = "--print-program-folder";

// Runs the program at `executable` in print mode and returns what it printed.
QByteArray folderReportedBy(const QString &executable) {
    QProcess p;
    p.start(executable, {QString::fromLatin1(printFolder)});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QByteArrayLiteral("<failed>");
    return p.readAllStandardOutput();
}
} // namespace

class TestProgramFolder : public QObject {
    Q_OBJECT

private slots:
    void folderOf_data();
    void folderOf();
    void followsTheExecutable_data();
    void followsTheExecutable();
};

void TestProgramFolder::folderOf_data() {
    QTest::addColumn<QByteArray>("executable");
    QTest::addColumn<QByteArray>("folder");

    QTest::newRow("usual") << QByteArray("/usr/bin/prosmotr") << QByteArray("/usr/bin/");
    QTest::newRow("root folder") << QByteArray("/prosmotr") << QByteArray("/");
    QTest::newRow("blanks and dots") << QByteArray("/a b/c.si/x.y") << QByteArray("/a b/c.si/");
    QTest::newRow("8-bit bytes") << QByteArray("/\xD0\x9B/\xFF/p") << QByteArray("/\xD0\x9B/\xFF/");
    QTest::newRow("replaced while running")
        << QByteArray("/opt/p/prosmotr (deleted)") << QByteArray("/opt/p/");
}

void TestProgramFolder::folderOf() {
    QFETCH(QByteArray, executable);
    QFETCH(QByteArray, folder);
    QCOMPARE(ProgramFolder::folderOf(executable), folder);
}

void TestProgramFolder::followsTheExecutable_data() {
    QTest::addColumn<bool>("throughLink");

    QTest::newRow("started directly") << false;
    QTest::newRow("started through a link elsewhere") << true;
}

// A copy of this program in a folder with an awkward name reports that folder, also when it is
// started through a symbolic link in another folder.
void TestProgramFolder::followsTheExecutable() {
    QFETCH(bool, throughLink);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path() + QString::fromUtf8("/Лето #1 a?b");
    QVERIFY(QDir().mkpath(folder));
    const QString copy = folder + "/viewer";
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));
    QVERIFY(QFile::setPermissions(copy, QFile::permissions(copy) | QFile::ExeOwner));

    QString started = copy;
    if (throughLink) {
        QVERIFY(QDir().mkpath(dir.path() + "/elsewhere"));
        started = dir.path() + "/elsewhere/link";
        QVERIFY(QFile::link(copy, started));
    }
    QCOMPARE(folderReportedBy(started),
             QFile::encodeName(QFileInfo(folder).canonicalFilePath()) + '/');
    QCOMPARE(ProgramFolder::path(),
             QFile::encodeName(QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath()) +
                 '/');
}

int main(int argc, char **argv) {
    if (argc == 2 && std::strcmp(argv[1], printFolder) == 0) {
        const QByteArray folder = ProgramFolder::path();
        std::fwrite(folder.constData(), 1, size_t(folder.size()), stdout);
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestProgramFolder test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_programfolder.moc"
