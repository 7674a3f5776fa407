#pragma once

#include <QWidget>

class QEventLoop;

// Modal results of a form shown with ShowModal().
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2 };

// The base of every window of the program. Its form data (frame style, stay-on-top, designed
// position, outer size) are properties, so they live in each window's .ui file.
class TForm : public QWidget {
    Q_OBJECT
    Q_PROPERTY(TBorderStyle BorderStyle READ BorderStyle WRITE setBorderStyle)
    Q_PROPERTY(TFormStyle FormStyle READ FormStyle WRITE setFormStyle)
    Q_PROPERTY(TPosition Position READ Position WRITE setPosition)
    Q_PROPERTY(int Left READ Left WRITE setLeft)
    Q_PROPERTY(int Top READ Top WRITE setTop)
    Q_PROPERTY(int OuterWidth READ OuterWidth WRITE setOuterWidth)
    Q_PROPERTY(int OuterHeight READ OuterHeight WRITE setOuterHeight)
    Q_PROPERTY(int MinOuterWidth READ MinOuterWidth WRITE setMinOuterWidth)
    Q_PROPERTY(bool ShowAtStart READ ShowAtStart WRITE setShowAtStart)

public:
    enum TBorderStyle { bsSizeable, bsNone, bsToolWindow, bsSizeToolWin, bsDialog };
    Q_ENUM(TBorderStyle)
    enum TFormStyle { fsNormal, fsStayOnTop };
    Q_ENUM(TFormStyle)
    enum TPosition { poDesigned, poMainFormCenter };
    Q_ENUM(TPosition)

    explicit TForm(QWidget *parent = nullptr);
    ~TForm() override;

    TBorderStyle BorderStyle() const { return m_borderStyle; }
    // Changing the frame of a shown window rebuilds its native window in the same place, size and
    // state, then shows and activates it.
    void setBorderStyle(TBorderStyle style);
    // The same, for a change of frame that a change to `next` follows at once: the rebuilt native
    // window is mapped in the state it goes to (frameless and maximized: full screen), not mapped
    // in the old one and changed by the window manager once it is on screen.
    void setBorderStyle(TBorderStyle style, Qt::WindowState next);
    TFormStyle FormStyle() const { return m_formStyle; }
    void setFormStyle(TFormStyle style);
    TPosition Position() const { return m_position; }
    void setPosition(TPosition position) { m_position = position; }
    int Left() const { return m_left; }
    void setLeft(int left) { m_left = left; }
    int Top() const { return m_top; }
    void setTop(int top) { m_top = top; }
    // The outer size, frame included; 0 means the client size of the .ui stands.
    int OuterWidth() const { return m_outerWidth; }
    void setOuterWidth(int width) { m_outerWidth = width; }
    int OuterHeight() const { return m_outerHeight; }
    void setOuterHeight(int height) { m_outerHeight = height; }
    int MinOuterWidth() const { return m_minOuterWidth; }
    void setMinOuterWidth(int width) { m_minOuterWidth = width; }
    // Form data: shown at the end of its creation.
    bool ShowAtStart() const { return m_visibleAtStart; }
    void setShowAtStart(bool visible) { m_visibleAtStart = visible; }

    // Outer bounds: the real ones once shown and framed, the designed ones before.
    QRect outerRect() const;
    // Where a window of outer size `own` goes when centred on `on`: halves truncated toward zero,
    // negative results become 0.
    static QPoint centeredOn(const QRect &on, const QSize &own);

    // A show command: shows and activates the window unless it is visible already.
    void Show();
    // Waits, taking no user input, until the shown window is on screen (or `ms` have passed): a
    // window manager that maps new windows in a batch of its own may otherwise map a window the
    // program showed later before it.
    void waitUntilOnScreen(int ms = 5000);
    // Shows the window modal to the whole program and returns its modal result.
    int ShowModal();
    int ModalResult() const { return m_modalResult; }
    void setModalResult(int result);

    // The window state as recorded at the last size change (follows the real window).
    Qt::WindowStates recordedState() const { return m_recordedState; }
    // Records `state` and shows the window in it, unless it is recorded already.
    void setWindowStateRecorded(Qt::WindowState state);

    // Whether stay-on-top is in force right now (the application steps it aside at times).
    void applyStayOnTop(bool onTop);

    bool isMainForm() const;

    // Hidden, the window keeps the place of its outer frame for its next showing.
    void setVisible(bool visible) override;

    // Called once after the form data are read; errors go to the error box.
    virtual void FormCreate() {}

    // Answers whether the window may close; the default allows it.
    virtual void FormCloseQuery(bool &canClose) { canClose = true; }

protected:
    virtual void FormResize() {}
    virtual void FormShow() {}

    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    bool event(QEvent *event) override;

private:
    Qt::WindowFlags flagsFor(TBorderStyle style) const;
    // The outer frame is to go to `outerTopLeft`: at once if the frame is known, else once it is.
    void placeAt(const QPoint &outerTopLeft);
    void applyFrameSizes();
    // Sets the client's geometry as the form's own, not a move of the program's.
    void setOwnGeometry(const QRect &client);
    // The outer frame's designed top-left, for a frame `frame` around the client.
    QPoint designedPlace(const QMargins &frame) const;
    void windowManagerStateChanged();
    void rememberNormalGeometry();
    // The owned windows on screen name this window's native window as their owner.
    void refreshOwners();

    TBorderStyle m_borderStyle = bsSizeable;
    TFormStyle m_formStyle = fsNormal;
    TPosition m_position = poDesigned;
    int m_left = 0;
    int m_top = 0;
    int m_outerWidth = 0;
    int m_outerHeight = 0;
    int m_minOuterWidth = 0;
    bool m_visibleAtStart = false;
    bool m_shownOnce = false;
    // Where the outer frame goes: the designed place at the first showing, the place of a move
    // by the program, or where it was left when hidden. Placing lasts until the X server has the
    // client there inside the frame the window manager has told.
    QPoint m_place;
    bool m_placeKnown = false; // a centred window without an outer size waits for its frame
    bool m_placing = false;
    int m_placeAttempts = 0;
    QMargins m_frame;              // the frame last told while on screen
    int m_ownMoves = 0;            // geometry set by the form itself: no move of the program's
    bool m_ownMovePending = false; // the move event of such geometry is still to come
    bool m_hintsToAsk = false;     // the taskbar hints, once it is framed after a showing
    bool m_firstSizing = true;     // the outer size is still to be given to the client
    bool m_rebuilding = false;
    QRect m_normalGeometry; // in the normal state, the client's last place and size
    bool m_onTopNow = false;
    int m_modalResult = mrNone;
    QEventLoop *m_modalLoop = nullptr;
    Qt::WindowStates m_recordedState = Qt::WindowNoState;
    bool m_iconifiedSinceMapped = false; // its native window may still ask to start iconified
};
