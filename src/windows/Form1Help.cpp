// The manual and the About window.
#include "Form1.h"

// Placeholders until the manual and About windows land.
void Form1::mText_Click() {}
void Form1::mVer_Click() {}
void Form1::Image1_Click() { mVer_Click(); }
