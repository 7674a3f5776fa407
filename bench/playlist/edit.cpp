// Removing (Delete) and moving (Ctrl+Up, Ctrl+Down) one entry of a 1,000,000-entry playlist, each
// laid out and redrawn, against the same edit on a std::vector<std::string> (the bare baseline)
// and on a QStringListModel shown in a QListView (what plain Qt gives, laid out and redrawn too).
// Median of the rounds, per edit.
#include "Median.h"
#include "TListBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QListView>
#include <QStringListModel>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {
constexpr int Entries = 1000000;
// The lists lose one entry per round of a Delete row. After the three Delete rows that is 63 of
// 1,000,000, too few to change what a round costs.
constexpr int Rounds = 21;

QByteArray path(int i) {
    return QByteArray("/home/user/pictures/holiday/") + QByteArray::number(i) + ".jpg";
}

// Times each round by itself and takes the median, so a single slow round does not move the
// figure.
double medianSeconds(const std::function<void()> &edit) {
    std::vector<double> s;
    for (int r = 0; r < Rounds; ++r) {
        QElapsedTimer t;
        t.start();
        edit();
        s.push_back(double(t.nsecsElapsed()) / 1e9);
    }
    return median(s);
}

// Delivered directly and not queued: the widget has handled the key when this returns.
void key(QWidget *w, int k, Qt::KeyboardModifiers mods = {}) {
    QKeyEvent press(QEvent::KeyPress, k, mods);
    QApplication::sendEvent(w, &press);
}
} // namespace

int main(int argc, char **argv) {
    // Lets the benchmark run without a display; it has to be set before the QApplication is made.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    std::vector<std::string> bare;
    QStringList strings;
    QList<QByteArray> texts;
    bare.reserve(Entries);
    for (int i = 0; i < Entries; ++i) {
        texts << path(i);
        bare.emplace_back(texts.back().constData());
        strings << QString::fromLatin1(texts.back());
    }
    TListBox box;
    // The same size as the Qt view below, so that both have the same area to draw.
    box.resize(225, 105);
    box.appendMany(texts);
    box.show();
    QStringListModel model(strings);
    QListView view;
    // Spares the view from measuring each entry, which would weigh heavily on the Qt side with a
    // million of them.
    view.setUniformItemSizes(true);
    view.setModel(&model);
    view.resize(225, 105);
    view.show();
    // Gets the first layout and painting done before the timing starts.
    QApplication::processEvents();

    struct Edit {
        const char *name;
        std::function<int()> row; // where the edit happens, read before each round
        int key;
        Qt::KeyboardModifiers mods;
    };
    const std::vector<Edit> edits = {
        {"Delete, first entry", [] { return 0; }, Qt::Key_Delete, {}},
        {"Delete, middle entry", [&] { return int(box.Count() / 2); }, Qt::Key_Delete, {}},
        {"Delete, last entry", [&] { return int(box.Count() - 1); }, Qt::Key_Delete, {}},
        {"Ctrl+Down, first entry", [] { return 0; }, Qt::Key_Down, Qt::ControlModifier},
        {"Ctrl+Up, last entry", [&] { return int(box.Count() - 1); }, Qt::Key_Up,
         Qt::ControlModifier},
    };
    std::printf("one edit of a %d-entry playlist, laid out and redrawn; median of %d rounds\n",
                Entries, Rounds);
    std::printf("%-24s %14s %17s %14s %14s\n", "edit", "vector<string>", "QStringList view",
                "playlist", "playlist/view");
    for (const Edit &e : edits) {
        const bool remove = e.key == Qt::Key_Delete;
        const int step = e.key == Qt::Key_Down ? 1 : -1;
        const double tBare = medianSeconds([&] {
            // The row comes from the playlist's length, and the playlist is edited last. While the
            // vector's rounds delete the last entry it still has its full length, so the row is
            // held to the vector's own end: with 999,997 entries left, row 999,999 becomes
            // 999,996.
            const size_t r = size_t(std::min<int>(e.row(), int(bare.size()) - 1));
            if (remove)
                bare.erase(bare.begin() + long(r));
            else
                std::swap(bare[r], bare[size_t(long(r) + step)]);
        });
        const double tQt = medianSeconds([&] {
            // Held to the model's end for the same reason.
            const int r = std::min(e.row(), model.rowCount() - 1);
            if (remove)
                model.removeRows(r, 1);
            else
                model.moveRows(QModelIndex(), r, 1, QModelIndex(), step > 0 ? r + 2 : r - 1);
            QApplication::processEvents(); // the view lays itself out again after an edit
            view.viewport()->repaint();
        });
        const double tList = medianSeconds([&] {
            // Selects the row anew in each round, as the key acts on the selection. The selecting
            // is part of the measured time.
            box.select(std::min<int>(e.row(), int(box.Count()) - 1));
            key(&box, e.key, e.mods);
            QApplication::processEvents();
            box.viewport()->repaint();
        });
        // A ratio below 1 means that the playlist took less time than the Qt view.
        std::printf("%-24s %11.3f ms %14.3f ms %11.3f ms %13.2fx\n", e.name, tBare * 1e3, tQt * 1e3,
                    tList * 1e3, tList / tQt);
    }
    return 0;
}
