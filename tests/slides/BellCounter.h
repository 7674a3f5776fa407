#pragma once

// Counts the bells rung on the X server, whoever rings them, through the keyboard extension's
// bell notifications on a connection of its own. Kept apart so that Xlib's macros stay out of
// the tests.
class BellCounter {
public:
    BellCounter();
    ~BellCounter();
    BellCounter(const BellCounter &) = delete;
    BellCounter &operator=(const BellCounter &) = delete;

    bool isValid() const { return m_display; }
    // The bells rung since the last call, after waiting `msec` for late ones to arrive.
    int take(int msec = 300);

private:
    struct _XDisplay *m_display = nullptr;
    int m_event = 0;
};
