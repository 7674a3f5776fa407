#include "CommandLine.h"

#include "Index.h"
#include "ListFile.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

std::optional<int> CommandLine::parse(int argc, char **argv, QList<QByteArray> &files) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Показывает картинки, веб-страницы, файлы PDF и адреса по одному: из "
                       "списка окна Index или по очереди в слайд-шоу."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Показать эту справку и выйти."));
    parser.addOption(help);
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("файлы"),
        QStringLiteral("Файлы, которые добавляются в список; первый из них показывается. Один "
                       "файл списка (*.si) загружает этот список."),
        QStringLiteral("[файлы...]"));

    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "%s: %s\n%s\n", qPrintable(QFileInfo(arguments.value(0)).fileName()),
                     qPrintable(parser.errorText()),
                     qPrintable(QStringLiteral("Справка: %1 --help")
                                    .arg(QFileInfo(arguments.value(0)).fileName())));
        return 2;
    }
    if (parser.isSet(help)) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                    qPrintable(QCoreApplication::applicationVersion()));
        return 0;
    }
    // The names as the system gave them: the parser's decoded texts are matched back to argv in
    // order, so a name that is not valid in the locale's encoding keeps its bytes.
    int next = 1;
    for (const QString &name : parser.positionalArguments()) {
        while (next < argc && arguments[next] != name)
            ++next;
        files << (next < argc ? QByteArray(argv[next++]) : QFile::encodeName(name));
    }
    return std::nullopt;
}

namespace {
// `file` against the current folder, bytes as they are; nothing else is changed.
QByteArray absolute(const QByteArray &file) {
    if (file.startsWith('/'))
        return file;
    QByteArray folder(4096, Qt::Uninitialized);
    while (!::getcwd(folder.data(), size_t(folder.size()))) {
        if (errno != ERANGE)
            return file;
        folder.resize(folder.size() * 2);
    }
    folder.truncate(qsizetype(std::strlen(folder.constData())));
    if (!folder.endsWith('/'))
        folder += '/';
    return folder + file;
}

bool isListFile(const QByteArray &file) {
    return QFile::decodeName(file).endsWith(QLatin1String(".si"), Qt::CaseInsensitive);
}
} // namespace

void CommandLine::openAtStart(const QList<QByteArray> &files) {
    if (files.isEmpty())
        return;
    if (files.size() == 1 && isListFile(files.front())) {
        // Read before the playlist is touched: a list that cannot be read leaves it as it was.
        QByteArray text = ListFile::readBytes(absolute(files.front()));
        Form2->ListBox1->replace(
            [&](ByteList &entries) { ListFile::parse(std::move(text), entries); });
        return;
    }
    QList<QByteArray> paths;
    paths.reserve(files.size());
    for (const QByteArray &file : files)
        paths << absolute(file);
    const int first = int(Form2->ListBox1->Count());
    Form2->ListBox1->appendMany(paths);
    Form2->ListBox1->select(first);
    Form2->ListBox1Click();
}
