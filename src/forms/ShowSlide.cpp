#include "ShowSlide.h"

TForm3 *Form3 = nullptr;

TForm3::TForm3() {
    Form3 = this;
    setupUi(this);
}
