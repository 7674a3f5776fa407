#include "ListNameDlg.h"

TForm6 *Form6 = nullptr;

TForm6::TForm6() {
    Form6 = this;
    setupUi(this);
}
