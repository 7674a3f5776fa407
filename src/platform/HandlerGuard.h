#pragma once

// The guard of every handler that may fail. A handler runs its body in a function-try-block
// whose catch (...) calls this: the error box shows the error there, inside the slot, so no
// exception crosses Qt's signal and slot frames, and the program goes on with what the handler
// had done before the error. Errors that are not the program's (nor the standard library's) go
// on as they came.
//
//     void TFormN::Button1Click() try {
//         ...
//     } catch (...) {
//         showHandlerError();
//     }
void showHandlerError();
