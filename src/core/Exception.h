#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <exception>

// Every error the program raises derives from Exception: a message for the error box and a kind
// name for the start-up failure box. The code address where it was raised is recorded, relative to
// the load address of the module holding that code.
class Exception : public std::exception {
public:
    explicit Exception(const QString &message, const char *kind = "Exception");

    const QString &message() const { return m_message; }
    const char *kind() const { return m_kind; }
    quintptr address() const { return m_address; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
    const char *m_kind;
    quintptr m_address = 0;
};

// The kinds the program raises. Each keeps its own name for the start-up failure box.
#define PROSMOTR_EXCEPTION_KIND(Name)                                                              \
    class Name : public Exception {                                                                \
    public:                                                                                        \
        explicit Name(const QString &message) : Exception(message, #Name) {}                       \
    };

PROSMOTR_EXCEPTION_KIND(FileCreateError) // "Cannot create file %s"
PROSMOTR_EXCEPTION_KIND(FileOpenError)   // "Cannot open file %s"
PROSMOTR_EXCEPTION_KIND(WriteError)      // "Stream write error"
PROSMOTR_EXCEPTION_KIND(ListError)       // "Unable to insert a line"
PROSMOTR_EXCEPTION_KIND(EngineError)     // the web engine failed or refused a request
PROSMOTR_EXCEPTION_KIND(TimerError)      // "Not enough timers available"
PROSMOTR_EXCEPTION_KIND(FileNameError)   // a name a list file cannot hold

#undef PROSMOTR_EXCEPTION_KIND

// The texts the errors show, each built in one place, beside its kind. Paths are decoded as the
// system's names are.
FileCreateError cannotCreateFile(const QByteArray &path); // "Cannot create file <path>"
FileOpenError cannotOpenFile(const QByteArray &path);     // "Cannot open file <path>"
WriteError streamWriteError();                            // "Stream write error"
ListError unableToInsertLine();                           // "Unable to insert a line"
TimerError notEnoughTimers();                             // "Not enough timers available"
EngineError invalidUrl(const QString &text);              // "Invalid URL: <text>"
// Files whose names hold a line break, which a list file could not give back: each named, with
// its CR and LF shown as \r and \n.
FileNameError lineBreakInName(const QList<QByteArray> &names);
