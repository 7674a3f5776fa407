#include "ListsFolder.h"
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
// Run with one of these arguments, the test program only prints the folder it finds for itself.
const char printFolder[] = "--print-program-folder";
const char printListsFolder[] = "--print-lists-folder";

// Runs the program at `executable` in print mode and returns what it printed.
QByteArray folderReportedBy(const QString &executable) {
    QProcess p;
    p.start(executable, {QString::fromLatin1(printFolder)});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QByteArrayLiteral("<failed>");
    return p.readAllStandardOutput();
}
// Runs a copy of this program in `folder` in lists mode with `environment`, as the user "nobody"
// when `asNobody`, and returns what it printed.
QByteArray listsFolderReportedBy(const QString &folder, const QProcessEnvironment &environment,
                                 bool asNobody) {
    const QString copy = folder + QStringLiteral("/viewer");
    if (!QFile::exists(copy) && !QFile::copy(QCoreApplication::applicationFilePath(), copy))
        return QByteArrayLiteral("<no copy>");
    QFile::setPermissions(copy, QFile::permissions(copy) | QFile::ExeOwner | QFile::ReadOther |
                                    QFile::ExeOther);
    QProcess p;
    p.setProcessEnvironment(environment);
    if (asNobody)
        p.start(QStringLiteral("setpriv"),
                {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                 QStringLiteral("--clear-groups"), copy, QString::fromLatin1(printListsFolder)});
    else
        p.start(copy, {QString::fromLatin1(printListsFolder)});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QByteArrayLiteral("<failed> ") + p.readAllStandardError();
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
    void listsFolder_data();
    void listsFolder();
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

void TestProgramFolder::listsFolder_data() {
    QTest::addColumn<bool>("writable");
    QTest::addColumn<bool>("dataHomeSet");

    QTest::newRow("program folder the user may write") << true << true;
    QTest::newRow("program folder the user may not write") << false << true;
    QTest::newRow("may not write, no data folder set") << false << false;
}

// Lists go beside the executable when its user may write there; otherwise into the user's data
// folder, as the desktop's base directories name it. Root may write anywhere, so as root the
// read-only case runs the copy as the user "nobody".
void TestProgramFolder::listsFolder() {
    QFETCH(bool, writable);
    QFETCH(bool, dataHomeSet);
    const bool root = ::geteuid() == 0;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QFile::Permissions open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                    QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                    QFile::ExeOther;
    QVERIFY(QFile::setPermissions(dir.path(), open));
    const QString folder = dir.path() + QStringLiteral("/bin");
    QVERIFY(QDir().mkpath(folder));
    const QString home = dir.path() + QStringLiteral("/home");
    QVERIFY(QDir().mkpath(home));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    const QString dataHome = dir.path() + QStringLiteral("/data");
    if (dataHomeSet)
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    else
        env.remove(QStringLiteral("XDG_DATA_HOME"));

    // Put the copy in first: as an ordinary user the folder is made read-only afterwards.
    QVERIFY(
        QFile::copy(QCoreApplication::applicationFilePath(), folder + QStringLiteral("/viewer")));
    if (!writable && !root)
        QVERIFY(QFile::setPermissions(folder, open & ~QFile::WriteOwner));
    const QByteArray reported = listsFolderReportedBy(folder, env, !writable && root);
    QFile::setPermissions(folder, open);

    QByteArray expected = QFile::encodeName(QFileInfo(folder).canonicalFilePath()) + '/';
    if (!writable)
        expected =
            QFile::encodeName(dataHomeSet ? dataHome : home + QStringLiteral("/.local/share")) +
            "/prosmotr/";
    QCOMPARE(reported, expected);
    // Finding the folder makes nothing; the first save does.
    QVERIFY(!QFileInfo::exists(dataHome));
    QVERIFY(!QFileInfo::exists(home + QStringLiteral("/.local")));
}

int main(int argc, char **argv) {
    if (argc == 2 && std::strcmp(argv[1], printListsFolder) == 0) {
        const QByteArray folder = ListsFolder::path();
        std::fwrite(folder.constData(), 1, size_t(folder.size()), stdout);
        return 0;
    }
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
