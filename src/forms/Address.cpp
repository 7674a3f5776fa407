#include "Address.h"

TForm4 *Form4 = nullptr;

TForm4::TForm4() {
    Form4 = this;
    setupUi(this);
}
