#pragma once

class TApplication;

// Creates the program's seven windows in their fixed order; the viewer first, as main window.
void createForms(TApplication &app);
