#include "Options.h"

TForm5 *Form5 = nullptr;

TForm5::TForm5() {
    Form5 = this;
    setupUi(this);
}
