// Prosmotr installed: the install rules into a scratch folder, the files a desktop reads checked
// by the desktop's own validators, the Debian package built by CPack, unpacked into a scratch
// root and started once from its launcher entry.
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {
struct Result {
    int exitCode = -1;
    QString out, err;
};

Result run(const QString &program, const QStringList &args, const QString &folder = {},
           const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(),
           int ms = 120000) {
    QProcess p;
    p.setProcessEnvironment(env);
    if (!folder.isEmpty())
        p.setWorkingDirectory(folder);
    p.start(program, args);
    Result r;
    if (!p.waitForFinished(ms)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("timed out");
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

const QStringList IconSizes = {QStringLiteral("16"),  QStringLiteral("22"), QStringLiteral("24"),
                               QStringLiteral("32"),  QStringLiteral("48"), QStringLiteral("64"),
                               QStringLiteral("128"), QStringLiteral("256")};
const QString MetaInfo = QStringLiteral("share/metainfo/io.github.prosmotr.prosmotr.metainfo.xml");

// Every file an installation holds below its prefix.
QStringList installedFiles() {
    QStringList files = {
        QStringLiteral("bin/prosmotr"), QStringLiteral("share/applications/prosmotr.desktop"),
        QStringLiteral("share/icons/hicolor/scalable/apps/prosmotr.svg"), MetaInfo};
    for (const QString &size : IconSizes)
        files << QStringLiteral("share/icons/hicolor/%1x%1/apps/prosmotr.png").arg(size);
    files.sort();
    return files;
}

QStringList filesBelow(const QString &folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

QStringList xdotool(const QStringList &args) {
    return run(QStringLiteral("xdotool"), args, {}, QProcessEnvironment::systemEnvironment(), 10000)
        .out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The id of a visible window called `name` (a regular expression), waited for.
QString waitForWindow(const QString &name) {
    const QDeadlineTimer deadline(30000);
    QStringList found;
    while ((found = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                             QStringLiteral("--name"), name}))
               .isEmpty() &&
           !deadline.hasExpired())
        QTest::qWait(50);
    return found.value(0);
}

// Waits until the X server has the keyboard focus on `window`.
bool waitForFocus(const QString &window, int ms = 30000) {
    const QDeadlineTimer deadline(ms);
    while (xdotool({QStringLiteral("getwindowfocus")}).value(0) != window) {
        if (window.isEmpty() || deadline.hasExpired())
            return false;
        QTest::qWait(20);
    }
    return true;
}

// Activates `window` and types `keys` once the X server has the keyboard focus there. An
// activation the program was still answering may take the focus away again: then the window is
// activated again, as a person clicks again.
bool key(const QString &window, const QString &keys) {
    if (window.isEmpty())
        return false;
    const QDeadlineTimer deadline(30000);
    do {
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
        if (waitForFocus(window, 2000)) {
            xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
            return true;
        }
    } while (!deadline.hasExpired());
    return false;
}

// Whether the screen shows red in the upper middle of `window`, above the Index window that
// covers the viewer's centre; read from the X server.
bool showsRed(const QString &window) {
    QHash<QString, int> g;
    for (const QString &line :
         xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window}))
        g.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1).toInt());
    QProcess grab;
    grab.start(QStringLiteral("import"),
               {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")});
    grab.waitForFinished(20000);
    const QColor c =
        QImage::fromData(grab.readAllStandardOutput(), "PNG")
            .pixelColor(g.value(QStringLiteral("X")) + g.value(QStringLiteral("WIDTH")) / 2,
                        g.value(QStringLiteral("Y")) + g.value(QStringLiteral("HEIGHT")) / 10);
    return c.red() > 230 && c.green() < 30 && c.blue() < 30;
}

// The keys of a launcher entry's main group, as written.
QHash<QString, QString> desktopEntry(const QString &path) {
    QFile file(path);
    QHash<QString, QString> keys;
    if (!file.open(QIODevice::ReadOnly))
        return keys;
    bool inMain = false;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (line.startsWith(QLatin1Char('[')))
            inMain = line == QLatin1String("[Desktop Entry]");
        else if (inMain && line.contains(QLatin1Char('=')))
            keys.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    }
    return keys;
}

// Opens the list chooser from the Index window and presses Enter on its first row: "loaded" when
// that loaded a list (the chooser closed), "stayed open" when it stayed open (then closed by
// Esc), or what went wrong on the way.
QString chooseFirstList(const QString &index) {
    if (!key(index, QStringLiteral("l")))
        return QStringLiteral("the Index window never had the focus");
    const QString chooser = waitForWindow(QStringLiteral("^Выберите список$"));
    if (chooser.isEmpty())
        return QStringLiteral("no chooser");
    if (!key(chooser, QStringLiteral("Down")) || !key(chooser, QStringLiteral("Return")))
        return QStringLiteral("the chooser never had the focus");
    const QDeadlineTimer deadline(30000);
    auto open = [] {
        return !xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                         QStringLiteral("--name"), QStringLiteral("^Выберите список$")})
                    .isEmpty();
    };
    while (open() && !deadline.hasExpired())
        QTest::qWait(50);
    if (!open())
        return QStringLiteral("loaded");
    if (!key(chooser, QStringLiteral("Escape")))
        return QStringLiteral("the chooser never had the focus");
    return QStringLiteral("stayed open");
}

// How far apart two pictures of one size are: the mean difference of their channels, 0 to 255.
double difference(const QImage &a, const QImage &b) {
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    if (x.size() != y.size())
        return 255;
    double sum = 0;
    for (int j = 0; j < x.height(); ++j)
        for (int i = 0; i < x.width(); ++i) {
            const QColor p = x.pixelColor(i, j), q = y.pixelColor(i, j);
            // Colours under full transparency do not show.
            if (p.alpha() == 0 && q.alpha() == 0)
                continue;
            sum += qAbs(p.red() - q.red()) + qAbs(p.green() - q.green()) +
                   qAbs(p.blue() - q.blue()) + qAbs(p.alpha() - q.alpha());
        }
    return sum / (4.0 * x.width() * x.height());
}
} // namespace

class TestInstall : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString build = qEnvironmentVariable("PROSMOTR_BUILD_DIR");
    QString staged; // the install rules with DESTDIR and the prefix /usr
    QString package;

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        // Readable by every user: the installed program runs as another user below.
        QVERIFY(QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) |
                                                      QFile::ReadOther | QFile::ExeOther));
        QVERIFY(QFile::exists(build + QStringLiteral("/CPackConfig.cmake")));
        staged = dir.filePath(QStringLiteral("staged"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DESTDIR"), staged);
        const Result install = run(QStringLiteral("cmake"),
                                   {QStringLiteral("--install"), build, QStringLiteral("--prefix"),
                                    QStringLiteral("/usr")},
                                   {}, env);
        QVERIFY2(install.exitCode == 0, qPrintable(install.out + install.err));

        const QString out = dir.filePath(QStringLiteral("package"));
        const Result cpack =
            run(QStringLiteral("cpack"),
                {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), out,
                 QStringLiteral("--config"), build + QStringLiteral("/CPackConfig.cmake")},
                build);
        QVERIFY2(cpack.exitCode == 0, qPrintable(cpack.out + cpack.err));
        const QStringList debs =
            QDir(out).entryList({QStringLiteral("prosmotr_*.deb")}, QDir::Files);
        QCOMPARE(debs.size(), 1);
        package = QDir(out).filePath(debs.front());
    }

    void installRulesHonourPrefixAndDestdir_data() {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<bool>("destdir");
        QTest::newRow("/usr/local under DESTDIR") << "/usr/local" << true;
        QTest::newRow("a prefix of one's own") << "opt/prosmotr" << false;
    }
    void installRulesHonourPrefixAndDestdir() {
        QFETCH(QString, prefix);
        QFETCH(bool, destdir);
        QTemporaryDir target;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DESTDIR"));
        QString root = target.path() + QLatin1Char('/') + prefix;
        if (destdir) {
            env.insert(QStringLiteral("DESTDIR"), target.path());
            root = target.path() + prefix;
        } else {
            prefix = root;
        }
        const Result install =
            run(QStringLiteral("cmake"),
                {QStringLiteral("--install"), build, QStringLiteral("--prefix"), prefix}, {}, env);
        QVERIFY2(install.exitCode == 0, qPrintable(install.out + install.err));
        QCOMPARE(filesBelow(root), installedFiles());
        // Nothing went beside the prefix.
        QCOMPARE(filesBelow(target.path()).size(), installedFiles().size());
        QVERIFY(QFileInfo(root + QStringLiteral("/bin/prosmotr")).isExecutable());
    }

    void validatorsPass_data() {
        QTest::addColumn<QString>("validator");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("file");
        QTest::newRow("launcher entry")
            << "desktop-file-validate" << QStringList{} << "share/applications/prosmotr.desktop";
        QTest::newRow("AppStream metadata")
            << "appstreamcli" << QStringList{"validate", "--no-net", "--pedantic"} << MetaInfo;
    }
    void validatorsPass() {
        QFETCH(QString, validator);
        QFETCH(QStringList, args);
        QFETCH(QString, file);
        const Result r = run(validator, args << staged + QStringLiteral("/usr/") + file);
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        // desktop-file-validate passes a file with hints too; it must say nothing at all.
        if (validator == QLatin1String("desktop-file-validate"))
            QCOMPARE(r.out + r.err, QString());
        else
            QVERIFY2(r.out.contains(QStringLiteral("Validation was successful")),
                     qPrintable(r.out));
    }

    void launcherEntry() {
        const QHash<QString, QString> entry =
            desktopEntry(staged + QStringLiteral("/usr/share/applications/prosmotr.desktop"));
        QCOMPARE(entry.value(QStringLiteral("Name")), QStringLiteral("Prosmotr"));
        QCOMPARE(entry.value(QStringLiteral("Exec")), QStringLiteral("prosmotr %F"));
        QCOMPARE(entry.value(QStringLiteral("Icon")), QStringLiteral("prosmotr"));
        QCOMPARE(entry.value(QStringLiteral("Categories")), QStringLiteral("Graphics;Viewer;"));
        QVERIFY(!entry.value(QStringLiteral("Comment")).isEmpty());
        QVERIFY(!entry.value(QStringLiteral("Comment[ru]")).isEmpty());
        const QStringList types = entry.value(QStringLiteral("MimeType")).split(QLatin1Char(';'));
        for (const char *type : {"image/bmp", "image/jpeg", "image/gif", "image/png", "image/webp",
                                 "image/svg+xml", "text/html", "application/pdf"})
            QVERIFY2(types.contains(QLatin1String(type)), type);
    }

    void iconsAreTheProgramsIcon_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("size");
        for (const QString &size : IconSizes)
            QTest::newRow(qPrintable(size + QStringLiteral(" px")))
                << QStringLiteral("%1x%1/apps/prosmotr.png").arg(size) << size.toInt();
        QTest::newRow("scalable, drawn at 32 px") << "scalable/apps/prosmotr.svg" << 32;
        QTest::newRow("scalable, drawn at 256 px") << "scalable/apps/prosmotr.svg" << 256;
    }
    // Each icon shows MAINICON: its own size, and brought back to 32 px it is that picture.
    void iconsAreTheProgramsIcon() {
        QFETCH(QString, file);
        QFETCH(int, size);
        const QImage original(qEnvironmentVariable("PROSMOTR_SOURCE_DIR") +
                              QStringLiteral("/resources/MAINICON.png"));
        QCOMPARE(original.size(), QSize(32, 32));
        QString path = staged + QStringLiteral("/usr/share/icons/hicolor/") + file;
        if (path.endsWith(QLatin1String(".svg"))) {
            const QString drawn = dir.filePath(QStringLiteral("svg-%1.png").arg(size));
            const Result r = run(QStringLiteral("rsvg-convert"),
                                 {QStringLiteral("-w"), QString::number(size), QStringLiteral("-h"),
                                  QString::number(size), path, QStringLiteral("-o"), drawn});
            QVERIFY2(r.exitCode == 0, qPrintable(r.err));
            path = drawn;
        }
        const QImage icon(path);
        QCOMPARE(icon.size(), QSize(size, size));
        // Whole multiples repeat its pixels, so every n-th pixel gives it back exactly; other
        // sizes come near it smoothed to that size.
        if (size % 32 == 0) {
            QCOMPARE(difference(icon.scaled(32, 32), original), 0.0);
        } else {
            const QImage expected =
                original.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            QVERIFY2(difference(icon, expected) < 12,
                     qPrintable(QString::number(difference(icon, expected))));
        }
    }

    void packageNamesItsDependencies() {
        const Result fields = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), package});
        QCOMPARE(fields.exitCode, 0);
        QVERIFY2(fields.out.contains(QStringLiteral("Package: prosmotr\n")),
                 qPrintable(fields.out));
        QVERIFY2(fields.out.contains(QStringLiteral("Version: 0.1\n")), qPrintable(fields.out));
        QVERIFY2(fields.out.contains(QStringLiteral("Section: graphics\n")),
                 qPrintable(fields.out));
        const QString depends =
            fields.out.section(QStringLiteral("Depends: "), 1).section(QLatin1Char('\n'), 0, 0);
        for (const char *needed :
             {"libqt6webenginewidgets6", "libqt6webenginecore6 ", "libqt6webenginecore6-bin",
              "libqt6widgets6", "libqt6gui6", "qt6-qpa-plugins", "qt6-translations-l10n", "libc6"})
            QVERIFY2(depends.contains(QLatin1String(needed)), qPrintable(depends));
        qInfo("Depends: %s", qPrintable(depends));

        const Result contents = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), package});
        QCOMPARE(contents.exitCode, 0);
        QStringList files;
        for (const QString &line : contents.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (!line.startsWith(QLatin1Char('d')))
                files << line.section(QStringLiteral("./usr/"), 1);
            // Every entry belongs to root, whoever built the package.
            QVERIFY2(line.contains(QStringLiteral(" root/root ")), qPrintable(line));
        }
        files.sort();
        QCOMPARE(files, installedFiles());
    }

    // apt can resolve everything the package asks for (a simulated install, nothing changes).
    void aptCanInstallThePackage() {
        const Result r = run(QStringLiteral("apt-get"),
                             {QStringLiteral("install"), QStringLiteral("--simulate"),
                              QStringLiteral("./") + QFileInfo(package).fileName()},
                             QFileInfo(package).path());
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    }

    // Unpacked into a scratch root and started the way the launcher entry says, by a user who may
    // not write the program's folder: the picture shows and a saved list goes to the user's data
    // folder.
    void unpackedPackageRunsFromItsLauncherEntry() {
        const QString root = dir.filePath(QStringLiteral("root"));
        const Result unpack = run(QStringLiteral("dpkg"), {QStringLiteral("-x"), package, root});
        QVERIFY2(unpack.exitCode == 0, qPrintable(unpack.err));
        const bool asRoot = ::geteuid() == 0;
        if (!asRoot)
            QVERIFY(QFile::setPermissions(root + QStringLiteral("/usr/bin"),
                                          QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                              QFile::ExeGroup | QFile::ReadOther |
                                              QFile::ExeOther));
        const QString home = dir.filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(home));
        if (asRoot)
            QCOMPARE(::chown(QFile::encodeName(home).constData(), 65534, 65534), 0);
        const QString picture = dir.filePath(QStringLiteral("a red picture.png"));
        QImage red(1600, 1200, QImage::Format_RGB32);
        red.fill(Qt::red);
        QVERIFY(red.save(picture));

        const QHash<QString, QString> entry =
            desktopEntry(root + QStringLiteral("/usr/share/applications/prosmotr.desktop"));
        QStringList command = entry.value(QStringLiteral("Exec")).split(QLatin1Char(' '));
        QCOMPARE(command.takeLast(), QStringLiteral("%F"));
        command << picture;
        if (asRoot)
            command = QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"),
                                  QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                                  QStringLiteral("--")} +
                      command;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"),
                   root + QStringLiteral("/usr/bin:") + env.value(QStringLiteral("PATH")));
        env.insert(QStringLiteral("HOME"), home);
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        QProcess program;
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(home);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(command.takeFirst(), command);
        QVERIFY(program.waitForStarted());
        const QString viewer = waitForWindow(QStringLiteral("^Просмотр$"));
        QVERIFY2(!viewer.isEmpty(), "the installed program shows no viewer");
        const QString index = waitForWindow(QStringLiteral("^Index$"));
        QVERIFY(!index.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(showsRed(viewer), 60000);
        // Taskbars find the entry of a window by its class.
        const Result windowClass = run(QStringLiteral("xprop"),
                                       {QStringLiteral("-id"), viewer, QStringLiteral("WM_CLASS")});
        QCOMPARE(windowClass.out.section(QLatin1Char('"'), 3, 3),
                 entry.value(QStringLiteral("StartupWMClass")));

        // The start-up ends by activating the viewer: a key given to the Index window before that
        // may be left with a window that loses the focus to it.
        QVERIFY(waitForFocus(viewer));
        const QString lists = home + QStringLiteral("/.local/share/prosmotr");
        QVERIFY(!QFileInfo::exists(lists));
        // Before the first save the chooser has nothing to load: Enter on its first row leaves
        // it open.
        QCOMPARE(chooseFirstList(index), QStringLiteral("stayed open"));
        QVERIFY(key(index, QStringLiteral("s")));
        const QString dialog = waitForWindow(QStringLiteral("^Название$"));
        QVERIFY(!dialog.isEmpty());
        QVERIFY(key(dialog, QStringLiteral("Return")));
        const QString saved = lists + QStringLiteral("/Список.si");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(saved), 10000);
        QFile file(saved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QFile::encodeName(picture) + "\r\n");
        QCOMPARE(filesBelow(root + QStringLiteral("/usr/bin")),
                 QStringList{QStringLiteral("prosmotr")});
        // The chooser lists the same folder: its first row now loads and closes it.
        QCOMPARE(chooseFirstList(index), QStringLiteral("loaded"));

        QVERIFY(key(index, QStringLiteral("Escape")));
        QVERIFY(program.waitForFinished(15000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
