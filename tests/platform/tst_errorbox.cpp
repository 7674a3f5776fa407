// Errors that escape an event handler end up in the error box, and the program goes on.
#include "Exception.h"
#include "TApplication.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

class TestErrorBox : public QObject {
    Q_OBJECT
private slots:
    void escapedErrorIsShownAndFocusComesBack_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("program's own kind") << "Cannot open file /x"
                                            << "Cannot open file /x.";
        QTest::newRow("ends in a question mark") << "Why?"
                                                 << "Why?.";
        QTest::newRow("ends in an exclamation mark") << "Stop!"
                                                     << "Stop!";
    }
    void escapedErrorIsShownAndFocusComesBack() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QWidget window;
        auto *edit = new QLineEdit(&window);
        auto *button = new QPushButton(QStringLiteral("Go"), &window);
        button->setFocusPolicy(Qt::NoFocus); // the click leaves the focus in the edit
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(edit);
        layout->addWidget(button);
        int after = 0;
        connect(button, &QPushButton::clicked, this, [&] {
            throw FileOpenError(message);
            ++after; // never reached: the handler stops at the error
        });
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        edit->setFocus();

        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        int boxes = 0;
        QTimer::singleShot(0, this, [&] {
            QTRY_VERIFY(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()));
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ++boxes;
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            QVERIFY(!window.isEnabled() || box->isModal());
            box->accept();
        });
        QTest::mouseClick(button, Qt::LeftButton); // delivered as an event, like a user click
        QCOMPARE(boxes, 1);
        QCOMPARE(title, QStringLiteral("Tst_errorbox"));
        QCOMPARE(text, shown);
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(after, 0);
        // The program goes on: the window still works and gets its focus back.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(edit));
        QTest::keyClicks(edit, QStringLiteral("ok"));
        QCOMPARE(edit->text(), QStringLiteral("ok"));
    }
};

int main(int argc, char **argv) {
    TApplication app(argc, argv);
    TestErrorBox test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_errorbox.moc"
