// The list chooser's listing of a folder: which names it takes and their order, on real files.
#include "FolderListing.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

using FolderListing::Name;

namespace {
// Pairs each name with its keyOf key, since sort takes Name entries, and hands back only the
// bytes, so a failed comparison shows names and not keys.
QByteArrayList orderOf(const QByteArrayList &given) {
    std::vector<Name> names;
    for (const QByteArray &bytes : given)
        names.push_back({bytes, FolderListing::keyOf(bytes)});
    FolderListing::sort(names);
    QByteArrayList out;
    for (const Name &name : names)
        out << name.bytes;
    return out;
}
} // namespace

// One temporary folder, filled once by initTestCase, serves listed, countsEachName and
// missingFolderListsNothing; mask and order work on names alone. A new entry in the folder may
// change the expected rows of listed_data.
class FolderListingTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // Gives bytes, as mkfifo, symlink and FolderListing::read take them; makeFile decodes them
    // again for QFile.
    QByteArray path(const char *name) const { return QFile::encodeName(m_dir.path()) + '/' + name; }
    // Opening for writing is enough to create the file, which stays empty.
    void makeFile(const char *name) {
        QFile file(QFile::decodeName(path(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        // Every kind a folder can hold, each named so that the mask "*.si" takes it.
        makeFile("a.si");
        makeFile("B.SI");
        makeFile(".hidden.si");
        // The one name here that "*.si" does not take, so it is expected only in the "everything"
        // row.
        makeFile("notes.txt");
        makeFile("Список.si");
        QVERIFY(QDir().mkdir(QFile::decodeName(path("folder.si"))));
        // Opening a pipe for reading normally waits for a writer, so a listing that opened its
        // entries would hang here.
        QCOMPARE(::mkfifo(path("pipe.si").constData(), 0600), 0);
        // A relative target is resolved from the link's own folder, so this reaches a.si whatever
        // the current folder is. A link to a plain file is expected in the list.
        QCOMPARE(::symlink("a.si", path("link.si").constData()), 0);
        // Links are judged by what they lead to: this one ends at a folder and is expected
        // nowhere.
        QCOMPARE(::symlink("folder.si", path("folderlink.si").constData()), 0);
        // symlink succeeds although "gone" does not exist; the listing has to leave such a link
        // out.
        QCOMPARE(::symlink("gone", path("dangling.si").constData()), 0);
    }

    void mask_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<bool>("matches");
        QTest::newRow("star") << "list.si"
                              << "*" << true;
        QTest::newRow("extension") << "list.si"
                                   << "*.si" << true;
        QTest::newRow("other extension") << "list.txt"
                                         << "*.si" << false;
        // The mask must cover the whole name: after ".si" a "c" is left over.
        QTest::newRow("extension only as a prefix") << "list.sic"
                                                    << "*.si" << false;
        QTest::newRow("case") << "LIST.SI"
                              << "*.si" << true;
        QTest::newRow("mask in upper case") << "list.si"
                                            << "*.SI" << true;
        QTest::newRow("cyrillic case") << "СПИСОК.si"
                                       << "список*" << true;
        QTest::newRow("question mark is one character") << "ab.si"
                                                        << "a?.si" << true;
        // The question mark would take the dot, leaving "si" to match ".si".
        QTest::newRow("question mark is not none") << "a.si"
                                                   << "a?.si" << false;
        // "ж" is two bytes in UTF-8, so the question mark has to count characters, not bytes.
        QTest::newRow("question mark takes a cyrillic letter") << "жа.si"
                                                               << "?а.si" << true;
        QTest::newRow("star takes nothing") << ".si"
                                            << "*.si" << true;
        // A star that stopped at the first ".si" would leave the second one over; it has to go on
        // and take "a.si".
        QTest::newRow("star backtracks") << "a.si.si"
                                         << "*.si" << true;
        // The first star takes nothing, "ab" matches, the second star takes "cab" and "d" ends the
        // name.
        QTest::newRow("two stars") << "abcabd"
                                   << "*ab*d" << true;
        QTest::newRow("two stars, no end") << "abcabe"
                                           << "*ab*d" << false;
        QTest::newRow("exact") << "list.si"
                               << "list.si" << true;
        QTest::newRow("exact, longer name") << "list.si2"
                                            << "list.si" << false;
        QTest::newRow("empty mask") << "a"
                                    << "" << false;
        QTest::newRow("empty mask, empty name") << ""
                                                << "" << true;
    }
    // matchesMask gets both sides already folded: the name through keyOf, the mask here.
    // FolderListing::read is given its mask unfolded, as the "cyrillic, other case" row of
    // listed_data shows.
    void mask() {
        QFETCH(QString, name);
        QFETCH(QString, mask);
        QFETCH(bool, matches);
        QCOMPARE(FolderListing::matchesMask(FolderListing::keyOf(QFile::encodeName(name)),
                                            mask.toCaseFolded()),
                 matches);
    }

    void order_data() {
        QTest::addColumn<QByteArrayList>("names");
        QTest::addColumn<QByteArrayList>("ordered");
        QTest::newRow("without regard to case")
            << QByteArrayList{"b.si", "C.si", "a.si"} << QByteArrayList{"a.si", "b.si", "C.si"};
        // Folded, the two names are equal, so something else must decide. The expected order
        // agrees with the bytes: "X" is 0x58, "x" is 0x78. A sort that left equal names as given
        // would fail here.
        QTest::newRow("same but for case: one fixed order")
            << QByteArrayList{"x.si", "X.si"} << QByteArrayList{"X.si", "x.si"};
        QTest::newRow("same but for case, given the other way")
            << QByteArrayList{"X.si", "x.si"} << QByteArrayList{"X.si", "x.si"};
        QTest::newRow("digits before letters")
            << QByteArrayList{"a.si", "1.si"} << QByteArrayList{"1.si", "a.si"};
        // The reverse of code point order, where "z" (U+007A) comes before "я" (U+044F).
        QTest::newRow("cyrillic before latin, as Russian orders them")
            << QByteArrayList{"z.si", "я.si"} << QByteArrayList{"я.si", "z.si"};
        // "ё" is U+0451, past "я" at U+044F, so plain code points would put "ёлка" last. Read as
        // "е" it ties with "ель" up to the third letter, where "к" precedes "ь".
        QTest::newRow("ё beside е, not after я")
            << QByteArrayList{"яблоко.si", "жук.si", "ёлка.si", "ель.si"}
            << QByteArrayList{"ёлка.si", "ель.si", "жук.si", "яблоко.si"};
        QTest::newRow("ё without regard to case")
            << QByteArrayList{"Ёж.si", "ежевика.si", "Жук.si", "ёрш.si"}
            << QByteArrayList{"Ёж.si", "ежевика.si", "ёрш.si", "Жук.si"};
        // The difference between "е" and "ё" counts only when the names are otherwise the same.
        QTest::newRow("е before ё in the same word")
            << QByteArrayList{"ёлка.si", "елка.si"} << QByteArrayList{"елка.si", "ёлка.si"};
        QTest::newRow("Russian letters in their order")
            << QByteArrayList{"Щука.si", "шар.si", "Ъ.si", "эхо.si", "ы.si", "ь.si", "юг.si"}
            << QByteArrayList{"шар.si", "Щука.si", "Ъ.si", "ы.si", "ь.si", "эхо.si", "юг.si"};
        // Digits are compared one by one, not as numbers, so "10" precedes "2". "_" before "-" is
        // not ASCII order, where "-" is the lower.
        QTest::newRow("punctuation, digits, letters")
            << QByteArrayList{"b.si", "2.si", "_x.si", "10.si", "-y.si", "а.si"}
            << QByteArrayList{"_x.si", "-y.si", "10.si", "2.si", "а.si", "b.si"};
        QTest::newRow("empty") << QByteArrayList{} << QByteArrayList{};
    }
    void order() {
        QFETCH(QByteArrayList, names);
        QFETCH(QByteArrayList, ordered);
        QCOMPARE(orderOf(names), ordered);
    }

    void listed_data() {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QByteArrayList>("listed");
        QTest::newRow("lists") << "*.si" << QByteArrayList{"Список.si", "a.si", "B.SI", "link.si"};
        QTest::newRow("everything")
            << "*" << QByteArrayList{"Список.si", "a.si", "B.SI", "link.si", "notes.txt"};
        QTest::newRow("one letter") << "?.si" << QByteArrayList{"a.si", "B.SI"};
        QTest::newRow("cyrillic, other case") << "СПИСОК.SI" << QByteArrayList{"Список.si"};
        // Even a mask that spells out the hidden name does not bring it into the list.
        QTest::newRow("hidden asked for by name") << ".hidden.si" << QByteArrayList{};
        QTest::newRow("none") << "*.none" << QByteArrayList{};
    }
    // Sorts before comparing, so the test does not depend on the order in which read delivers the
    // names.
    void listed() {
        QFETCH(QString, mask);
        QFETCH(QByteArrayList, listed);
        std::vector<Name> names = FolderListing::read(QFile::encodeName(m_dir.path()), mask);
        FolderListing::sort(names);
        QByteArrayList got;
        for (const Name &name : names)
            got << name.bytes;
        QCOMPARE(got, listed);
    }

    // The callback must run once for each name taken, not for entries passed over, and its last
    // argument must be the total: with the five names "*" takes here, both end at 5.
    void countsEachName() {
        size_t calls = 0, last = 0;
        const auto names = FolderListing::read(QFile::encodeName(m_dir.path()), "*", [&](size_t n) {
            ++calls;
            last = n;
        });
        QCOMPARE(calls, names.size());
        QCOMPARE(last, names.size());
    }

    // A missing folder and a plain file given as the folder both yield an empty list, not an
    // exception.
    void missingFolderListsNothing() {
        QVERIFY(FolderListing::read(path("no such folder"), "*").empty());
        QVERIFY(FolderListing::read(path("a.si"), "*").empty());
    }
};

QTEST_GUILESS_MAIN(FolderListingTest)
#include "tst_folderlisting.moc"
