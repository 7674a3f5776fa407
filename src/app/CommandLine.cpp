#include "CommandLine.h"

#include "BoxTexts.h"
#include "Exception.h"
#include "Index.h"
#include "ListFile.h"
#include "TApplication.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include <unistd.h>

namespace {
QStringList argumentsOf(int argc, char **argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// The program's options. Qt translates its own descriptions as they are added, so this is made
// once the translations are in.
struct Reading {
    QCommandLineParser parser;
    const QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Показать эту справку и выйти.")};
    const QCommandLineOption version = parser.addVersionOption();

    Reading() {
        parser.setApplicationDescription(
            QStringLiteral("Показывает картинки, веб-страницы, файлы PDF и адреса по одному: из "
                           "списка окна Index или по очереди в слайд-шоу."));
        parser.addOption(help);
        parser.addPositionalArgument(
            QStringLiteral("файлы"),
            QStringLiteral("Файлы, которые добавляются в список; первый из них показывается. "
                           "Один файл списка (*.si) загружает этот список."),
            QStringLiteral("[файлы...]"));
    }

    bool asksForAnswer() const { return parser.isSet(help) || parser.isSet(version); }

    // The help or the version, on standard output.
    void answer() const {
        if (parser.isSet(help))
            std::fputs(qPrintable(parser.helpText()), stdout);
        else
            std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                        qPrintable(QCoreApplication::applicationVersion()));
    }
};
} // namespace

std::optional<int> CommandLine::answerAtOnce(int argc, char **argv) {
    const QStringList arguments = argumentsOf(argc, argv);
    {
        Reading first;
        if (!first.parser.parse(arguments) || !first.asksForAnswer())
            return std::nullopt;
    }
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(
        BoxTexts::titleFromFileName(QFileInfo(QCoreApplication::applicationFilePath()).fileName()));
    QCoreApplication::setApplicationVersion(QStringLiteral(PROSMOTR_VERSION));
    TApplication::installQtTranslations(app);
    Reading reading;
    reading.parser.parse(arguments);
    reading.answer();
    return 0;
}

std::optional<int> CommandLine::parse(int argc, char **argv, QList<QByteArray> &files) {
    const QStringList arguments = argumentsOf(argc, argv);
    Reading reading;
    QCommandLineParser &parser = reading.parser;
    if (!parser.parse(arguments)) {
        const QString name = QFileInfo(arguments.value(0)).fileName();
        std::fprintf(stderr, "%s: %s\n%s\n", qPrintable(name), qPrintable(parser.errorText()),
                     qPrintable(QStringLiteral("Справка: %1 --help").arg(name)));
        return 2;
    }
    if (reading.asksForAnswer()) {
        reading.answer();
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
    // Names a list file could not hold are left out, as the open command leaves them out, and
    // reported once the first of the others is shown.
    std::exception_ptr refused;
    try {
        Form2->appendFiles(paths);
    } catch (const Exception &) {
        refused = std::current_exception();
    }
    if (Form2->ListBox1->Count() > first) {
        Form2->ListBox1->select(first);
        Form2->ListBox1Click();
    }
    if (refused)
        std::rethrow_exception(refused);
}
