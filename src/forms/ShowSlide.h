#pragma once

#include "TForm.h"
#include "TTimer.h"
#include "ui_ShowSlide.h"

// The slides window: the interval field, the start/stop button and the slide timer, which steps
// the playlist's selection one entry down at each tick and shows the entry.
class TForm3 : public TForm, public Ui::TForm3 {
    Q_OBJECT
public:
    TForm3();

    // The slide timer; running and stopped are its enabled flag.
    TTimer *Timer1 = nullptr;

public slots:
    void SpinEdit1Change(); // interval changed
    void Timer1Timer();     // tick
    void Button1Click();    // start/stop
};

extern TForm3 *Form3;
