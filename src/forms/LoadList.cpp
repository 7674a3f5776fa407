#include "LoadList.h"

TForm7 *Form7 = nullptr;

TForm7::TForm7() {
    Form7 = this;
    setupUi(this);
}
